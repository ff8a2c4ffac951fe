// The monitoring options list and dialog (see the header).
#include "notifications/notification_monitor_options.h"
#include "notifications/notification_pages.h"

#include "base/db_connection.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/message_dialog.h"
#include "ui/ui_texts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Names both the object whose rights are checked and the table given to the record viewer.
const QString kTable = u"notification_monitor_options"_qs;

bool Permit(TAllowVerb AVerb) { return TbvxPermissions::Allow(kTable, AVerb, QString(), false); }

// Shows the name and keeps the code as the item's data, so selection and saving work with codes
// and don't depend on captions. The order of the list matters: its first entry is the fallback
// when a stored code is not found.
QComboBox *Codes(QWidget *Parent, const char *Name, const QList<std::pair<QString, QString>> &AItems)
{
    auto *c = new QComboBox(Parent);
    c->setObjectName(QString::fromLatin1(Name));
    for (const auto &[code, name] : AItems)
        c->addItem(name, code);
    return c;
}

QToolButton *Button(QWidget *Parent, const char *Name, const QString &Text, const QString &Hint)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setText(Text);
    b->setToolTip(Hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

} // namespace

// Fills the boxes from the code lists, then selects the row's values in them. The filling has to
// come first, because a value is selected by searching the item data.
TfrmNotificationMonitorOption::TfrmNotificationMonitorOption(QWidget *AOwner, TbuDBConnection *C,
                                                             const TNotificationMonitorOption &AOption)
    : QDialog(AOwner), FConnection(C), FOption(AOption)
{
    setObjectName(u"frmNotificationMonitorOption"_qs);
    setWindowTitle(u"Параметры мониторинга"_qs);
    // A new row (Id 0) needs the right to add, a stored one the right to edit. Without it the
    // dialog still opens, with its fields disabled.
    FReadOnly = !Permit(AOption.Id == 0 ? avNew : avEdit);
    auto *v = new QVBoxLayout(this);
    auto *rows = new QFormLayout;
    v->addLayout(rows);
    cbMonitorType = Codes(this, "cbMonitorType", TNotificationSending::MonitorCodes(C, u"states"_qs));
    rows->addRow(u"Тип мониторинга:"_qs, cbMonitorType);
    cbNotificationCallType = Codes(this, "cbNotificationCallType", TNotificationSending::MonitorCodes(C, u"call_types"_qs));
    rows->addRow(u"Способ отсылки:"_qs, cbNotificationCallType);
    cbNotificationErrorType = new QComboBox(this);
    cbNotificationErrorType->setObjectName(u"cbNotificationErrorType"_qs);
    // No error type: every error of that way of sending.
    cbNotificationErrorType->addItem(u"( все )"_qs, QString());
    for (const auto &[code, name] : TNotificationSending::MonitorCodes(C, u"error_types"_qs))
        cbNotificationErrorType->addItem(name, code);
    lblNotificationErrorType = new QLabel(u"Тип ошибки:"_qs, this);
    lblNotificationErrorType->setObjectName(u"lblNotificationErrorType"_qs);
    rows->addRow(lblNotificationErrorType, cbNotificationErrorType);
    edDur = new QLineEdit(this);
    edDur->setObjectName(u"edDur"_qs);
    edDur->setToolTip(u"Максимальная длительность проверки состояния оповещения (после которого проверка останавливается)"_qs);
    // Up to nine digits, then a dot or comma with up to six more: "12,5" can be typed, a seventh
    // decimal cannot. An empty text fits the pattern too, so SaveData tests for it.
    edDur->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,9}([.,]\\d{0,6})?"_qs), edDur));
    cbDurQntType = new QComboBox(this);
    cbDurQntType->setObjectName(u"cbDurQntType"_qs);
    for (const auto &[code, name] : TNotificationSending::QntTypes(C))
        cbDurQntType->addItem(name, int(code));
    auto *dur = new QHBoxLayout;
    dur->addWidget(edDur, 1);
    dur->addWidget(cbDurQntType);
    rows->addRow(u"Длительность мониторинга:"_qs, dur);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(u"buttons"_qs);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"Отмена"_qs);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);

    // findData gives -1 for a value that is not in the list, and max turns that into 0, so the
    // first entry is selected instead of none.
    auto pick = [](QComboBox *Box, const QVariant &V) { Box->setCurrentIndex(std::max(0, Box->findData(V))); };
    // A new row has empty codes and starts as "Process" sent by SMS.
    pick(cbMonitorType, AOption.State.isEmpty() ? QVariant(u"Process"_qs) : QVariant(AOption.State));
    pick(cbNotificationCallType, AOption.CallType.isEmpty() ? QVariant(u"SMS"_qs) : QVariant(AOption.CallType));
    pick(cbNotificationErrorType, AOption.ErrorType);
    pick(cbDurQntType, AOption.DurQntType);
    edDur->setText(AOption.Dur);
    for (QWidget *w : std::initializer_list<QWidget *>{cbMonitorType, cbNotificationCallType, cbNotificationErrorType,
                                                       cbDurQntType, edDur})
        w->setEnabled(!FReadOnly);
    connect(cbMonitorType, &QComboBox::currentIndexChanged, this, [this] { ApplyMonitorTypeRule(); });
    // Run once by hand, because the values were selected before the signal was connected. It must
    // also follow the loop above, which enables the error type box whatever the monitor type is.
    ApplyMonitorTypeRule();
    resize(440, sizeHint().height());
}

// Compares the code in the item data, not the caption. The box also obeys the read-only state,
// while its label is dimmed by the monitor type alone.
void TfrmNotificationMonitorOption::ApplyMonitorTypeRule()
{
    const bool errors = cbMonitorType->currentData().toString() == u"Error";
    cbNotificationErrorType->setEnabled(errors && !FReadOnly);
    lblNotificationErrorType->setEnabled(errors);
    // Another kind of monitoring has no error type to keep.
    if (!errors)
        cbNotificationErrorType->setCurrentIndex(0);
}

// Collects the fields into a copy, so a refused save leaves FOption as it was and the user can
// correct the entry and press OK again.
bool TfrmNotificationMonitorOption::SaveData()
{
    // True without writing lets OK close a read-only dialog; EditCurrent tells this case apart by
    // ReadOnly().
    if (FReadOnly)
        return true;
    TNotificationMonitorOption o = FOption;
    o.State = cbMonitorType->currentData().toString();
    o.CallType = cbNotificationCallType->currentData().toString();
    o.ErrorType = o.State == u"Error" ? cbNotificationErrorType->currentData().toString() : QString();
    // The duration stays text from the field to the row, so no floating-point rounding touches it;
    // "1,5" becomes "1.5".
    o.Dur = edDur->text().trimmed().replace(u',', u'.');
    o.DurQntType = cbDurQntType->currentData().toInt();
    if (o.Dur.isEmpty()) {
        InformationDlg(this, u"Укажите \"Длительность мониторинга\""_qs, {bvx_mbOK});
        return false;
    }
    // Set after the unit has returned, so an exception inside it skips the assignment and the
    // method reports false.
    bool saved = false;
    GuardedCall([&] {
        RunOwnUnit(FConnection, [&] { o.Id = TNotificationSending::SaveMonitorOption(FConnection, o); });
        saved = true;
    });
    if (saved)
        FOption = o;
    return saved;
}

// Both OK and Cancel end here, so this is the one place where closing can be held back. Cancel
// goes straight on without saving.
void TfrmNotificationMonitorOption::done(int AResult)
{
    // A refused row keeps the dialog open with what the user typed.
    if (AResult == QDialog::Accepted && !SaveData())
        return;
    QDialog::done(AResult);
}

// ---------------------------------------------------------------- the list

TframeNotificationMonitorOptions::TframeNotificationMonitorOptions(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(u"frameNotificationMonitorOptions"_qs);
    auto *v = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    btNew = Button(this, "btNew", u"Добавить"_qs, u"Добавить настройку мониторинга"_qs);
    btEdit = Button(this, "btEdit", u"Изменить"_qs, u"Изменить текущую настройку"_qs);
    btView = Button(this, "btView", u"Просмотр"_qs, u"Значение записи"_qs);
    btDelete = Button(this, "btDelete", u"Удалить"_qs, u"Удалить выделенные записи"_qs);
    btRefresh = Button(this, "btRefresh", u"Обновить"_qs, u"Обновить список"_qs);
    for (QToolButton *b : {btNew, btEdit, btView, btDelete, btRefresh})
        bar->addWidget(b);
    bar->addStretch();
    v->addLayout(bar);
    lvOptions = new QTreeWidget(this);
    lvOptions->setObjectName(u"lvOptions"_qs);
    lvOptions->setRootIsDecorated(false);
    lvOptions->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvOptions->setHeaderLabels({u"Тип мониторинга"_qs, u"Способ отсылки"_qs, u"Тип ошибки"_qs,
                                u"Длительность мониторинга"_qs, u"Ед. изм."_qs});
    lvOptions->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    v->addWidget(lvOptions, 1);
    ShowDialog = [](TfrmNotificationMonitorOption *D) { return D->exec() == QDialog::Accepted; };
    // The handlers run inside GuardedCall, so that a database error is dealt with there and does
    // not escape into Qt's event loop.
    connect(btNew, &QToolButton::clicked, this, [this] { GuardedCall([this] { NewRow(); }); });
    connect(btEdit, &QToolButton::clicked, this, [this] { GuardedCall([this] { EditCurrent(); }); });
    connect(btView, &QToolButton::clicked, this, [this] { GuardedCall([this] { ViewCurrent(); }); });
    connect(btDelete, &QToolButton::clicked, this, [this] { GuardedCall([this] { DeleteSelected(); }); });
    connect(btRefresh, &QToolButton::clicked, this, [this] { GuardedCall([this] { Load(FConnection); }); });
    // Editing is the list's default action.
    connect(lvOptions, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { EditCurrent(); }); });
    // The current item and the selection can change independently of each other, and the buttons
    // depend on both, so both signals are needed.
    connect(lvOptions, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(lvOptions, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
}

// Keeps the connection for the later actions; a null one leaves an empty list with adding and
// refreshing disabled. One item is added per row in the order of FRows, and EditCurrent counts on
// that.
void TframeNotificationMonitorOptions::Load(TbuDBConnection *C)
{
    FConnection = C;
    lvOptions->clear();
    // Tree and rows are emptied together before the query, so if it throws both are empty and
    // still agree. The buttons are then brought up to date before the error goes on to the caller.
    FRows.clear();
    if (C) {
        try {
            FRows = TNotificationSending::MonitorOptions(C);
        } catch (...) {
            UpdateActions();
            throw;
        }
    }
    for (const TNotificationMonitorOption &o : FRows) {
        auto *i = new QTreeWidgetItem(lvOptions);
        i->setText(0, o.StateName);
        i->setText(1, o.CallTypeName);
        i->setText(2, o.ErrorType.isEmpty() ? QString() : o.ErrorTypeName);
        i->setText(3, o.Dur);
        i->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        i->setText(4, o.DurQntTypeName);
        // The id travels with the item; Select and DeleteSelected read it from here.
        i->setData(0, Qt::UserRole, o.Id);
    }
    if (lvOptions->topLevelItemCount() > 0)
        lvOptions->setCurrentItem(lvOptions->topLevelItem(0));
    UpdateActions();
}

// The button states also serve as guards: NewRow, EditCurrent and DeleteSelected test them before
// acting, so the conditions here hold for direct calls as well.
void TframeNotificationMonitorOptions::UpdateActions()
{
    const bool current = lvOptions->currentItem() != nullptr;
    btNew->setEnabled(FConnection && Permit(avNew));
    // No right is asked here, because the dialog opens read-only without it. Several selected rows
    // disable editing, since the dialog takes one row.
    btEdit->setEnabled(current && lvOptions->selectedItems().size() <= 1);
    btView->setEnabled(current);
    btDelete->setEnabled(!lvOptions->selectedItems().isEmpty() && Permit(avDelete));
    btRefresh->setEnabled(FConnection != nullptr);
}

// An id that is not in the list changes nothing, so the first row, made current by Load, stays
// current.
void TframeNotificationMonitorOptions::Select(qint64 AId)
{
    for (int k = 0; k < lvOptions->topLevelItemCount(); ++k)
        if (lvOptions->topLevelItem(k)->data(0, Qt::UserRole).toLongLong() == AId) {
            lvOptions->clearSelection();
            lvOptions->setCurrentItem(lvOptions->topLevelItem(k));
        }
}

void TframeNotificationMonitorOptions::NewRow()
{
    if (!btNew->isEnabled())
        return;
    TfrmNotificationMonitorOption d(this, FConnection, TNotificationMonitorOption{});
    if (!ShowDialog(&d))
        return;
    // The list is read again instead of patched: the saved row carries the new codes, but the
    // names shown in the list come with the query.
    Load(FConnection);
    Select(d.Option().Id);
}

void TframeNotificationMonitorOptions::EditCurrent()
{
    QTreeWidgetItem *cur = lvOptions->currentItem();
    if (!cur || !btEdit->isEnabled())
        return;
    // The item's position doubles as the index into FRows. This holds while the tree keeps the
    // order in which Load filled it; sorting the tree would pair items with the wrong rows.
    const int at = lvOptions->indexOfTopLevelItem(cur);
    if (at < 0 || at >= FRows.size())
        return;
    // Without the right the dialog only shows the row.
    TfrmNotificationMonitorOption d(this, FConnection, FRows[at]);
    // After a read-only dialog nothing was written, so the reload is skipped even on OK.
    if (!ShowDialog(&d) || d.ReadOnly())
        return;
    Load(FConnection);
    Select(d.Option().Id);
}

void TframeNotificationMonitorOptions::ViewCurrent()
{
    static const QList<TListRecordField> fields{
        {u"monitor_option_id"_qs, u"Код"_qs, true},
        {u"$monitor_type"_qs, u"Тип мониторинга"_qs},
        {u"$notification_call_type"_qs, u"Способ отсылки"_qs},
        {u"$error_type"_qs, u"Тип ошибки"_qs},
        {u"dur"_qs, u"Длительность мониторинга"_qs},
        {u"$dur_qnt_type"_qs, u"Единица длительности"_qs},
    };
    QList<QVariantList> rows;
    // The values pair with the fields above by position, so a new field needs its value at the
    // same place in both lists.
    for (const TNotificationMonitorOption &o : FRows)
        rows << QVariantList{o.Id, o.StateName, o.CallTypeName, o.ErrorType.isEmpty() ? QString() : o.ErrorTypeName, o.Dur,
                             o.DurQntTypeName};
    ShowListRecord(this, lvOptions, kTable, fields, rows);
}

void TframeNotificationMonitorOptions::DeleteSelected()
{
    QList<qint64> ids;
    for (QTreeWidgetItem *i : lvOptions->selectedItems())
        ids << i->data(0, Qt::UserRole).toLongLong();
    // The question comes last, so the user is asked only when something is selected and deleting
    // is allowed.
    if (ids.isEmpty() || !btDelete->isEnabled() || !ConfirmDeleteName(this, u"выделенные записи"_qs))
        return;
    qint64 n = 0;
    // All the selected rows go in one unit. The message below reports the count the deletion
    // returned, not the number of rows selected.
    RunOwnUnit(FConnection, [&] { n = TNotificationSending::DeleteMonitorOptions(FConnection, ids); });
    Load(FConnection);
    InformationDlg(this, DeletedRowsText(int(n)), {bvx_mbOK});
}

/*
 * Lists, edits and deletes zone schemes through TZoneSchemes, both from a dialog of its own and
 * from the references. The list dialog and the registered reference writer end in the same two
 * functions, EditZoneScheme and DeleteZoneScheme, which ask the user, call the database and show a
 * refusal. Tree items hold an index into FRows, not the scheme, so Refresh rebuilds rows and tree
 * together and the commands read their scheme through that index. Hooks, where set, replace the
 * editor's exec, the question and the error box.
 */
#include "zones/zone_schemes_dlg.h"

#include "zones/zpc_man_shared.h"

#include "references/reference_frame.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ui/message_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

void FillChoices(QComboBox *C, const QList<TZoneChoice> &Items, const QString &Chosen)
{
    C->addItem(u"( нет )"_qs, QString());
    for (const TZoneChoice &i : Items)
        C->addItem(i.Name, i.Value);
    // findData gives -1 for a value not among the items; max turns that into 0, the "( нет )"
    // item.
    C->setCurrentIndex(std::max(C->findData(Chosen), 0));
}

void Failed(QWidget *AOwner, const TZoneSchemeHooks &AHooks, const std::exception &E)
{
    if (AHooks.OnError)
        AHooks.OnError(zpc_detail::ErrorText(E));
    else
        ErrorDlg(AOwner, zpc_detail::ErrorText(E), {bvx_mbOK});
}

} // namespace

// Only collects values and saves nothing. The lists are read from the database here, so an
// exception can leave the constructor; EditZoneScheme's outer try catches it.
TfrmZoneScheme::TfrmZoneScheme(TbuDBConnection *ADB, const TZoneScheme &AScheme, QWidget *AParent)
    : QDialog(AParent), FId(AScheme.Id)
{
    setWindowTitle(u"Схема зон"_qs);
    auto *form = new QFormLayout(this);
    edName = new QLineEdit(AScheme.Name, this);
    edName->setMaxLength(256);
    form->addRow(u"Название схемы:"_qs, edName);
    cmbGrid = new QComboBox(this);
    cmbOperator = new QComboBox(this);
    cmbServiceClass = new QComboBox(this);
    // Grid 7 is looked up as "7"; 0 becomes the empty string that "( нет )" carries. Scheme()
    // turns them back into 7 and 0.
    FillChoices(cmbGrid, TZoneSchemes::Grids(ADB), AScheme.GridId > 0 ? QString::number(AScheme.GridId) : QString());
    FillChoices(cmbOperator, TZoneSchemes::Operators(ADB), AScheme.OperCode);
    FillChoices(cmbServiceClass, TZoneRoutines::ServiceClassChoices(ADB), AScheme.ServiceClass);
    form->addRow(u"Сетка кодов:"_qs, cmbGrid);
    form->addRow(u"Оператор:"_qs, cmbOperator);
    // Without a class of its own the scheme takes its code grid's.
    cmbServiceClass->setToolTip(u"Без класса услуг схема берёт класс своей сетки кодов"_qs);
    form->addRow(u"Класс услуг:"_qs, cmbServiceClass);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = buttons->button(QDialogButtonBox::Ok);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A scheme has a name.
    const auto check = [this] { btnOk->setEnabled(!edName->text().trimmed().isEmpty()); };
    connect(edName, &QLineEdit::textChanged, this, check);
    // textChanged comes only with a later change, so the first state is set by hand: a new scheme
    // opens with OK disabled.
    check();
    resize(420, sizeHint().height());
}

TZoneScheme TfrmZoneScheme::Scheme() const
{
    TZoneScheme s;
    s.Id = FId;
    s.Name = edName->text().trimmed();
    s.GridId = cmbGrid->currentData().toString().toLongLong();
    s.OperCode = cmbOperator->currentData().toString();
    s.ServiceClass = cmbServiceClass->currentData().toString();
    return s;
}

TfrmZoneSchemes::TfrmZoneSchemes(TbuDBConnection *ADB, QWidget *AParent) : QDialog(AParent), FDB(ADB)
{
    setWindowTitle(u"Схемы тарифных зон"_qs);
    auto *l = new QVBoxLayout(this);
    tvSchemes = new QTreeWidget(this);
    tvSchemes->setObjectName(u"tvSchemes"_qs);
    tvSchemes->setRootIsDecorated(false);
    tvSchemes->setHeaderLabels({u"Название схемы"_qs, u"Сетка кодов"_qs, u"Оператор"_qs, u"Класс услуг"_qs, u"Зон"_qs});
    l->addWidget(tvSchemes, 1);
    auto *row = new QHBoxLayout;
    const auto button = [&](QPushButton *&B, const QString &Text, void (TfrmZoneSchemes::*Run)()) {
        B = new QPushButton(Text, this);
        row->addWidget(B);
        // Run is captured by value because the click comes after this helper and its arguments are
        // gone.
        connect(B, &QPushButton::clicked, this, [this, Run] { (this->*Run)(); });
    };
    button(btnAdd, u"Добавить..."_qs, &TfrmZoneSchemes::AddScheme);
    button(btnEdit, u"Изменить..."_qs, &TfrmZoneSchemes::EditScheme);
    button(btnDelete, u"Удалить"_qs, &TfrmZoneSchemes::DeleteScheme);
    row->addStretch(1);
    auto *close = new QPushButton(u"Закрыть"_qs, this);
    row->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    l->addLayout(row);
    connect(tvSchemes, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    connect(tvSchemes, &QTreeWidget::itemDoubleClicked, this, [this] { EditScheme(); });
    resize(640, 360);
    // Runs before a caller can set OnError, so a failure of this first load goes to the error box.
    Refresh();
}

void TfrmZoneSchemes::Refresh()
{
    // Must be read before clear(), which drops the current item.
    const qint64 keep = CurrentId();
    tvSchemes->clear();
    try {
        FRows = TZoneSchemes::List(FDB);
    } catch (const std::exception &e) {
        // The tree is already empty; dropping the old rows keeps the two in step, and the loop
        // below adds nothing.
        FRows.clear();
        Failed(this, Hooks(), e);
    }
    for (int i = 0; i < FRows.size(); ++i) {
        const TZoneSchemeRow &s = FRows.at(i);
        auto *item = new QTreeWidgetItem({s.Name, s.GridName, s.OperName, s.ServiceClassName, QString::number(s.Zones)});
        item->setData(0, Qt::UserRole, i);
        item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
        tvSchemes->addTopLevelItem(item);
    }
    for (int c = 0; c < tvSchemes->columnCount(); ++c)
        tvSchemes->resizeColumnToContents(c);
    // Falls back to the first row when nothing was current or the kept scheme is gone, as after a
    // deletion.
    if (!(keep && GoToId(keep)) && tvSchemes->topLevelItemCount() > 0)
        tvSchemes->setCurrentItem(tvSchemes->topLevelItem(0));
    // With an empty list no item becomes current, so the buttons are not left to the signal alone.
    UpdateActions();
}

qint64 TfrmZoneSchemes::CurrentId() const
{
    const QTreeWidgetItem *i = tvSchemes->currentItem();
    // value() gives a default row for an index outside FRows, where at() would assert.
    return i ? FRows.value(i->data(0, Qt::UserRole).toInt()).Id : 0;
}

bool TfrmZoneSchemes::GoToId(qint64 AId)
{
    for (int r = 0; r < tvSchemes->topLevelItemCount(); ++r)
        if (FRows.value(tvSchemes->topLevelItem(r)->data(0, Qt::UserRole).toInt()).Id == AId) {
            tvSchemes->setCurrentItem(tvSchemes->topLevelItem(r));
            return true;
        }
    return false;
}

void TfrmZoneSchemes::UpdateActions()
{
    btnEdit->setEnabled(CurrentId() > 0);
    btnDelete->setEnabled(CurrentId() > 0);
}

void TfrmZoneSchemes::AddScheme()
{
    Edit(TZoneScheme{});
}

void TfrmZoneSchemes::EditScheme()
{
    const QTreeWidgetItem *i = tvSchemes->currentItem();
    // value() returns a copy that lives until Edit returns, so the Refresh inside Edit may replace
    // FRows safely.
    if (i)
        Edit(FRows.value(i->data(0, Qt::UserRole).toInt()));
}

void TfrmZoneSchemes::Edit(const TZoneScheme &S)
{
    // An id of 0 means cancelled or failed, and the list stays as it is. Refresh alone would
    // return to the old row, so GoToId then moves to the saved one, which matters for a new
    // scheme.
    if (const qint64 id = EditZoneScheme(FDB, this, S, Hooks())) {
        Refresh();
        GoToId(id);
    }
}

void TfrmZoneSchemes::DeleteScheme()
{
    const QTreeWidgetItem *i = tvSchemes->currentItem();
    if (!i)
        return;
    DeleteZoneScheme(FDB, this, FRows.value(i->data(0, Qt::UserRole).toInt()), Hooks());
    // Runs whatever the answer was, so after a refusal the list also shows the present state.
    Refresh();
}

qint64 EditZoneScheme(TbuDBConnection *ADB, QWidget *AOwner, const TZoneScheme &AScheme, const TZoneSchemeHooks &AHooks)
{
    try {
        TfrmZoneScheme editor(ADB, AScheme, AOwner);
        // The editor is built once, outside the loop, so a refused save shows the same dialog
        // again with its input intact.
        for (;;) {
            if (!(AHooks.OnEditor ? AHooks.OnEditor(&editor) : editor.exec() == QDialog::Accepted))
                return 0;
            try {
                return TZoneSchemes::Save(ADB, editor.Scheme());
            } catch (const std::exception &e) {
                Failed(AOwner, AHooks, e);
                // A hook that keeps answering true would repeat the same refused save for ever, so
                // with a hook one refusal ends the edit.
                if (AHooks.OnEditor)
                    return 0;
            }
        }
    } catch (const std::exception &e) {
        Failed(AOwner, AHooks, e);
    }
    return 0;
}

bool DeleteZoneScheme(TbuDBConnection *ADB, QWidget *AOwner, const TZoneSchemeRow &AScheme,
                      const TZoneSchemeHooks &AHooks)
{
    const QString q = u"Удалить схему зон \"%1\"?"_qs.arg(AScheme.Name);
    if (!(AHooks.OnConfirm ? AHooks.OnConfirm(q) : MsgConfirm(AOwner, q, MB_OKCANCEL) == IDOK))
        return false;
    try {
        TZoneSchemes::Delete(ADB, AScheme.Id);
        return true;
    } catch (const std::exception &e) {
        Failed(AOwner, AHooks, e);
    }
    return false;
}

void RegisterZoneSchemeReference(const TZoneSchemeHooks &AHooks)
{
    // The row as the server lists it, so the editor starts from every value a scheme holds.
    const auto find = [](TbuDBConnection *DB, qint64 AId) {
        for (const TZoneSchemeRow &r : TZoneSchemes::List(DB))
            if (r.Id == AId)
                return r;
        // A row with Id 0 stands for "not listed"; both callers below test for it.
        return TZoneSchemeRow{};
    };
    TReferenceWriter w;
    w.KeyField = u"zone_group_id"_qs;
    // The hooks are captured by copy: these lambdas run after this call, when a defaulted AHooks
    // no longer exists.
    w.Edit = [AHooks, find](QWidget *AOwner, TbuDataContainer *C, qint64 AId) -> qint64 {
        TbuDBConnection *db = C->Database()->DBConnection();
        TZoneScheme s;
        // Id 0 opens the editor on a blank scheme. An id no longer listed returns 0, as a cancel
        // does, without opening it.
        if (AId != 0) {
            s = find(db, AId);
            if (s.Id == 0)
                return 0;
        }
        return EditZoneScheme(db, AOwner, s, AHooks);
    };
    w.Delete = [AHooks, find](QWidget *AOwner, TbuDataContainer *C, qint64 AId) {
        TbuDBConnection *db = C->Database()->DBConnection();
        const TZoneSchemeRow s = find(db, AId);
        // The id is tested first, so no question is asked about a scheme that is not listed.
        return s.Id != 0 && DeleteZoneScheme(db, AOwner, s, AHooks);
    };
    RegisterReferenceWriter(u"zone_groups"_qs, w);
}

// The atypical-activity alerts of a service group (see the header).
#include "notifications/client_activity.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

const QString kObject = u"client_activity"_qs;
const QString kSection = u"TframeClientActivity"_qs;

// A checkable button: while it is down, the memo beside it shows the default text.
QToolButton *DefaultToggle(QWidget *AParent, const QString &AName)
{
    auto *b = new QToolButton(AParent);
    b->setObjectName(AName);
    b->setCheckable(true);
    b->setText(u"…"_qs);
    b->setToolTip(u"По умолчанию"_qs);
    return b;
}

// Runs a write in one of two ways. Inside a host's transaction it is wrapped in a savepoint and
// the commit is left to the host; on its own it is committed here. In both cases a failure is
// undone and then rethrown, so callers must expect exceptions.
void RunActivityWork(bool AInHost, const std::function<void(TbuDBConnection *)> &AWork)
{
    TbuDBConnection *db = CurrentDBConnection();
    if (AInHost) {
        // One step of the host card's work: a failure takes back only this step.
        if (!db->InTransaction())
            db->StartTransaction();
        // A savepoint needs an open transaction, which is why one is started above if the host has
        // none yet.
        db->Execute(u"savepoint bvx_client_activity"_qs, {}, static_cast<TbuBindVariables *>(nullptr));
        try {
            AWork(db);
        } catch (...) {
            db->Execute(u"rollback to savepoint bvx_client_activity"_qs, {}, static_cast<TbuBindVariables *>(nullptr));
            throw;
        }
        // Success drops the savepoint but keeps the changes, which become permanent with the
        // host's commit.
        db->Execute(u"release savepoint bvx_client_activity"_qs, {}, static_cast<TbuBindVariables *>(nullptr));
        return;
    }
    if (!db->InTransaction())
        db->StartTransaction();
    try {
        AWork(db);
        db->Commit();
    } catch (...) {
        // The commit may itself have failed and ended the transaction, so the rollback is made
        // only if one is still open.
        if (db->InTransaction())
            db->Rollback();
        throw;
    }
}

} // namespace

// ------------------------------------------------------------------ dialog

TfrmClientActivity::TfrmClientActivity(QWidget *AParent, const TActivitySetting &ASetting, const TActivityTexts &ATexts,
                                       const QList<std::pair<qint64, QString>> &ADayGroups)
    : QDialog(AParent), FSetting(ASetting), FTexts(ATexts)
{
    setWindowTitle(u"Свойства оповещения о нетипичной активности"_qs);
    auto *v = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    v->addLayout(form);

    edDays = new QSpinBox(this);
    edDays->setObjectName(u"edDays"_qs);
    edDays->setRange(2, 366);
    // Clamped as a 64-bit number before the cast, so a large stored value is not cut by the
    // narrowing. A stored 1 shows as 2 and 500 as 366, and OK then saves the shown value.
    edDays->setValue(int(std::clamp<qint64>(FSetting.Days, 2, 366)));
    form->addRow(u"Период агрегации эталонного значения (дней)"_qs, edDays);

    cmbDayGroup = new QComboBox(this);
    cmbDayGroup->setObjectName(u"cmbDayGroup"_qs);
    for (const auto &[id, name] : ADayGroups)
        cmbDayGroup->addItem(name, QVariant::fromValue<qlonglong>(id));
    // findData gives -1 for a group that is not in the list, and qMax turns that into the first
    // entry.
    cmbDayGroup->setCurrentIndex(qMax(0, cmbDayGroup->findData(QVariant::fromValue<qlonglong>(FSetting.DayGroupId))));
    form->addRow(u"Группа дней"_qs, cmbDayGroup);

    cmbTrafficExpenseMode = new QComboBox(this);
    cmbTrafficExpenseMode->setObjectName(u"cmbTrafficExpenseMode"_qs);
    cmbTrafficExpenseMode->addItems({u"Повышение"_qs, u"Понижение"_qs});
    auto *prc = new QWidget(this);
    auto *ph = new QHBoxLayout(prc);
    ph->setContentsMargins(0, 0, 0, 0);
    // Up to six digits, then optionally a point or comma with up to two more: "12,5" and "12."
    // both pass. An empty text passes as well; SaveData turns it into 0 and a comma into a point.
    auto *number = new QRegularExpressionValidator(QRegularExpression(u"^\\d{0,6}([.,]\\d{0,2})?$"_qs), this);
    edPrcInc = new QLineEdit(FSetting.PrcInc, prc);
    edPrcInc->setObjectName(u"edPrcInc"_qs);
    edPrcInc->setToolTip(u"Порог повышения (%)"_qs);
    edPrcInc->setValidator(number);
    edPrcDec = new QLineEdit(FSetting.PrcDec, prc);
    edPrcDec->setObjectName(u"edPrcDec"_qs);
    edPrcDec->setToolTip(u"Порог понижения (%)"_qs);
    edPrcDec->setValidator(number);
    ph->addWidget(cmbTrafficExpenseMode);
    ph->addWidget(edPrcInc);
    ph->addWidget(edPrcDec);
    ph->addWidget(new QLabel(u"%"_qs, prc));
    form->addRow(u"Порог"_qs, prc);

    // The memo and the button come in as references to the member pointers, so the helper both
    // creates the widgets and sets the members.
    auto memoRow = [&](const QString &ALabel, QPlainTextEdit *&AMemo, const QString &AName, QToolButton *&AToggle,
                       const QString &AToggleName) {
        auto *w = new QWidget(this);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        AMemo = new QPlainTextEdit(w);
        AMemo->setObjectName(AName);
        AMemo->setFixedHeight(60);
        AToggle = DefaultToggle(w, AToggleName);
        h->addWidget(AMemo);
        h->addWidget(AToggle, 0, Qt::AlignTop);
        form->addRow(ALabel + u" *"_qs, w);
    };
    memoRow(u"Адреса рассылки"_qs, memAddresses, u"memAddresses"_qs, sbDefaultAddress, u"sbDefaultAddress"_qs);
    memoRow(u"Шаблон сообщения"_qs, memMsgTemplate, u"memMsgTemplate"_qs, sbDefaultTemplate, u"sbDefaultTemplate"_qs);
    memAddresses->setPlainText(FSetting.Addresses);
    memMsgTemplate->setPlainText(FSetting.MsgTemplate);

    v->addWidget(new QLabel(u"параметры подстановки в шаблоне "_qs, this), 0, Qt::AlignHCenter);
    memMsgActivityVars = new QPlainTextEdit(FTexts.Vars, this);
    memMsgActivityVars->setObjectName(u"memMsgActivityVars"_qs);
    memMsgActivityVars->setReadOnly(true);
    memMsgActivityVars->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    v->addWidget(memMsgActivityVars);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    v->addWidget(buttons);
    // The dialog closes only once the save has succeeded. After a failure it stays open with the
    // entries as typed.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (SaveData())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The first direction is applied before the signals are connected, so filling in the dialog
    // does not run the handlers. As the new and previous directions are equal here, SetDirection
    // has no reason to ask about clearing the template.
    FPrevDirection = FSetting.IsDecrease() ? 1 : 0;
    cmbTrafficExpenseMode->setCurrentIndex(FPrevDirection);
    SetDirection(FPrevDirection);
    connect(cmbTrafficExpenseMode, &QComboBox::currentIndexChanged, this, [this](int I) {
        if (!FApplying)
            SetDirection(I);
    });
    // SetDirection presses and releases this button from code. Without the guard that would run
    // TemplateToggled, which could overwrite the user's kept template with the default text.
    connect(sbDefaultTemplate, &QToolButton::toggled, this, [this](bool D) {
        if (!FApplying)
            TemplateToggled(D);
    });
    connect(sbDefaultAddress, &QToolButton::toggled, this, [this](bool D) { AddressToggled(D); });
}

// Follows the combo box, so the index has to be set before the default is asked for, as
// SetDirection does. Index 1 is the decrease; any other index gives the text for an increase.
QString TfrmClientActivity::DefaultTemplate() const
{
    return cmbTrafficExpenseMode->currentIndex() == 1 ? FTexts.TemplateDec : FTexts.TemplateInc;
}

// Shows the threshold field of the chosen direction and settles what happens to the template. An
// empty memo or a pressed default button is refilled without asking; the user's own text is
// questioned when the direction really changes. FApplying is held meanwhile, because the combo box
// and the button are changed from here, and each way out has to clear it.
void TfrmClientActivity::SetDirection(int ADirection)
{
    FApplying = true;
    cmbTrafficExpenseMode->setCurrentIndex(ADirection);
    edPrcDec->setVisible(ADirection == 1);
    edPrcInc->setVisible(ADirection != 1);
    if (memMsgTemplate->toPlainText().isEmpty() || sbDefaultTemplate->isChecked()) {
        // The condition reads as (pressed or no kept template) ? default : kept template. With the
        // button down, a switch from increase to decrease therefore swaps one default text for the
        // other.
        memMsgTemplate->setPlainText(sbDefaultTemplate->isChecked() || FSetting.MsgTemplate.isEmpty() ? DefaultTemplate()
                                                                                                       : FSetting.MsgTemplate);
    } else if (ADirection != FPrevDirection) {
        const int answer = ConfirmationDlg(this,
                                           u"Текст шаблона будет очищен. Вы можете его сохранить в буфер обмена. \n"
                                           u"Продолжить, не очищать шаблон или не переключать режим?"_qs,
                                           {bvx_mbYes, bvx_mbNo, bvx_mbCancel});
        // The combo box has already moved when the question is asked, so cancelling puts back both
        // the index and the visible field. FPrevDirection is left alone, as it still names the
        // direction in force.
        if (answer == mrCancel) {
            cmbTrafficExpenseMode->setCurrentIndex(FPrevDirection);
            edPrcDec->setVisible(FPrevDirection == 1);
            edPrcInc->setVisible(FPrevDirection != 1);
            FApplying = false;
            return;
        }
        // The kept copy is cleared along with the memo, otherwise releasing the default button
        // would bring the old text back. After No the text stays and just the direction changes.
        if (answer == mrYes) {
            memMsgTemplate->clear();
            FSetting.MsgTemplate.clear();
        }
    }
    FPrevDirection = ADirection;
    // The button follows the text: down if the memo equals the default of the new direction, up
    // otherwise. This is done while FApplying is set, so the text is not touched again.
    sbDefaultTemplate->setChecked(memMsgTemplate->toPlainText() == DefaultTemplate());
    FApplying = false;
}

// Pressing keeps the memo's text in FSetting and shows the default; releasing brings the kept text
// back. Own text "A" becomes the default and then "A" again, while edits made with the button down
// are lost on release. If the dialog opened without a template, nothing was kept and releasing
// empties the memo.
void TfrmClientActivity::TemplateToggled(bool ADown)
{
    if (ADown) {
        FSetting.MsgTemplate = memMsgTemplate->toPlainText();
        memMsgTemplate->setPlainText(DefaultTemplate());
    } else {
        memMsgTemplate->setPlainText(FSetting.MsgTemplate);
    }
}

// The addresses work like the template, but do not depend on the direction. The constructor does
// not press this button, even if the stored addresses equal the default.
void TfrmClientActivity::AddressToggled(bool ADown)
{
    if (ADown) {
        FSetting.Addresses = memAddresses->toPlainText();
        memAddresses->setPlainText(FTexts.Addresses);
    } else {
        memAddresses->setPlainText(FSetting.Addresses);
    }
}

// Collects the entries into a copy and writes them in one piece of work. FSetting is replaced
// after the write has succeeded, so a failed save leaves the kept texts as they were for another
// try.
bool TfrmClientActivity::SaveData()
{
    const bool decrease = cmbTrafficExpenseMode->currentIndex() == 1;
    // Just the field of the chosen direction is read. The threshold goes to Save beside the
    // setting, with the direction: "12,5" under decrease is passed as true and "12.5".
    QString prc = (decrease ? edPrcDec : edPrcInc)->text().trimmed();
    prc.replace(u',', u'.');
    TActivitySetting s = FSetting;
    s.Days = edDays->value();
    s.DayGroupId = cmbDayGroup->currentData().toLongLong();
    s.Addresses = memAddresses->toPlainText();
    s.MsgTemplate = memMsgTemplate->toPlainText();
    const QString threshold = prc.isEmpty() ? u"0"_qs : prc;
    auto work = [&](TbuDBConnection *C) { TActivityAlerts::Save(C, s, decrease, threshold); };
    // The frame supplies RunWork so that the save joins the host's transaction when there is one.
    // A dialog without it commits on its own. The work refers to locals of this method, so a
    // supplied RunWork has to run it before returning.
    try {
        if (RunWork)
            RunWork(work);
        else
            RunActivityWork(false, work);
    } catch (const std::exception &e) {
        ErrorDlg(this, QString::fromUtf8(e.what()), {bvx_mbOK});
        return false;
    }
    // Copied back whole, because RunDialog takes the id from Setting() after OK to find the row
    // again.
    FSetting = s;
    return true;
}

// ------------------------------------------------------------------ frame

TframeClientActivity::TframeClientActivity(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(u"frameClientActivity"_qs);
    // The edit right is asked once and kept for the life of the frame, whereas UpdateActions asks
    // for the rights to add and delete on each call.
    FAllowEdit = TbvxPermissions::Allow(kObject, avEdit, QString(), false);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(this);
    v->addWidget(bar);
    acNew = bar->addAction(u"Добавить"_qs, this, &TframeClientActivity::acNewExecute);
    acEdit = bar->addAction(u"Изменить"_qs, this, &TframeClientActivity::acEditExecute);
    acDelete = bar->addAction(u"Удалить"_qs, this, &TframeClientActivity::acDeleteExecute);
    acIsEnabled = bar->addAction(u"Вкл/Выкл"_qs, this, &TframeClientActivity::acIsEnabledExecute);
    // A click flips the mark before the handler runs. The handler therefore goes by the stored
    // row, and the following Refresh sets the mark to match it.
    acIsEnabled->setCheckable(true);
    acResetActivitySentFlag = bar->addAction(u"Сбросить флаг отсылки"_qs, this,
                                             &TframeClientActivity::acResetActivitySentFlagExecute);
    acResetActivitySentFlag->setToolTip(u"Сбросить флаг отсылки"_qs);

    // The eight columns stand in the order in which Refresh lists the cells, so the two must be
    // changed together.
    Grid = new QTableWidget(0, 8, this);
    Grid->setObjectName(u"Grid"_qs);
    Grid->setHorizontalHeaderLabels({u"Рассылка включена"_qs, u"Дней"_qs, u"Группа дней"_qs, u"Порог повышения (%)"_qs,
                                     u"Порог понижения (%)"_qs, u"Адреса рассылки"_qs, u"Шаблон сообщения"_qs,
                                     u"Дата отсылки"_qs});
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->horizontalHeader()->setStretchLastSection(true);
    v->addWidget(Grid, 1);
    connect(Grid, &QTableWidget::currentCellChanged, this, [this] { UpdateActions(); });
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { acEditExecute(); });

    auto *bottom = new QWidget(this);
    bottom->setObjectName(u"pnlBottom"_qs);
    auto *h = new QHBoxLayout(bottom);
    h->setContentsMargins(4, 2, 4, 2);
    h->addWidget(new QLabel(u"среднее значение трафика за"_qs, bottom));
    edDays = new QSpinBox(bottom);
    edDays->setObjectName(u"edDays"_qs);
    // The number of days for the average shown below the grid; it is separate from the dialog's
    // field of the same name and is not stored with a setting.
    edDays->setRange(1, 3660);
    edDays->setValue(1);
    h->addWidget(edDays);
    h->addWidget(new QLabel(u"суток"_qs, bottom));
    edTrafficAmmount = new QLineEdit(bottom);
    edTrafficAmmount->setObjectName(u"edTrafficAmmount"_qs);
    edTrafficAmmount->setReadOnly(true);
    edTrafficAmmount->setAlignment(Qt::AlignRight);
    h->addWidget(edTrafficAmmount);
    cbUnits = new QComboBox(bottom);
    cbUnits->setObjectName(u"cbUnits"_qs);
    h->addWidget(cbUnits);
    auto *recalc = new QToolButton(bottom);
    acGetTrafficAmmount = new QAction(u"Пересчитать"_qs, this);
    acGetTrafficAmmount->setToolTip(u"пересчитать текущее значение трафика за сутки"_qs);
    recalc->setDefaultAction(acGetTrafficAmmount);
    h->addWidget(recalc);
    h->addStretch(1);
    v->addWidget(bottom);
    connect(acGetTrafficAmmount, &QAction::triggered, this, &TframeClientActivity::RecalcTraffic);
    // activated comes from a choice by the user and not from index changes in code, so refilling
    // the units does not save them or start a calculation.
    connect(cbUnits, &QComboBox::activated, this, [this](int I) {
        FUnitByClass[FServiceClass] = I;
        SaveState();
        RecalcTraffic();
    });
    FillUnits();
    UpdateActions();
}

// The same class again returns early, which spares a refill. A new class changes the list of units
// but not the shown amount, which follows at the next RecalcTraffic.
void TframeClientActivity::SetServiceClass(const QString &AClass)
{
    if (AClass == FServiceClass && cbUnits->count() > 0)
        return;
    FServiceClass = AClass;
    FillUnits();
}

void TframeClientActivity::FillUnits()
{
    const QSignalBlocker block(cbUnits);
    cbUnits->clear();
    cbUnits->addItems(TActivityAlerts::Units(FServiceClass));
    // The user's settings keep the unit per service class; without a store, this frame does.
    const int unit = GlobalReadInteger(kSection, u"cbUnits"_qs + FServiceClass, FUnitByClass.value(FServiceClass, 0));
    // A kept index may come from a longer list: 5 in a list of three units becomes 2, the last
    // one.
    cbUnits->setCurrentIndex(qBound(0, unit, cbUnits->count() - 1));
}

// Saving, deleting, switching and resetting all come through here, so FInHostTransaction alone
// decides whether they wait for the host's commit.
void TframeClientActivity::RunWork(const std::function<void(TbuDBConnection *)> &AWork)
{
    RunActivityWork(FInHostTransaction, AWork);
}

void TframeClientActivity::SaveState()
{
    if (TGlobalConfig *cfg = GlobalConfig())
        cfg->WriteInteger(kSection, u"cbUnits"_qs + FServiceClass, cbUnits->currentIndex());
}

// Points into FRows, so the result is good only until Refresh reloads the list; handlers that need
// the id afterwards copy it first. The range check matters while Refresh runs: with three rows
// loaded and the grid still on row 4, it gives null.
const TActivitySetting *TframeClientActivity::Current() const
{
    const int r = Grid->currentRow();
    return r >= 0 && r < FRows.size() ? &FRows[r] : nullptr;
}

void TframeClientActivity::Refresh()
{
    if (ParentId == 0)
        return;
    // Remembered by id and not by row, since the reloaded list may have other rows or another
    // order.
    const qint64 keep = Current() ? Current()->Id : 0;
    try {
        FRows = TActivityAlerts::Load(CurrentDBConnection(), ParentId);
    } catch (...) {
        // On a failed load the old rows are dropped before the exception goes on, so the grid does
        // not show settings that could not be confirmed.
        FRows.clear();
        Grid->setRowCount(0);
        throw;
    }
    Grid->setRowCount(int(FRows.size()));
    // The selection falls back to the first row if the kept id is gone, and to -1, no row, if the
    // list is empty.
    int current = FRows.isEmpty() ? -1 : 0;
    for (int i = 0; i < FRows.size(); ++i) {
        const TActivitySetting &s = FRows[i];
        const QStringList cells{s.Enabled ? u"Да"_qs : u"Нет"_qs, QString::number(s.Days), s.DayGroupName, s.PrcInc,
                                s.PrcDec, s.Addresses, s.MsgTemplate,
                                s.Sent.isNull() ? QString() : s.Sent.toString(u"dd.MM.yyyy hh:mm"_qs)};
        for (int col = 0; col < cells.size(); ++col) {
            auto *item = new QTableWidgetItem(cells[col]);
            if (!s.Enabled)
                item->setForeground(Qt::gray);
            Grid->setItem(i, col, item);
        }
        if (s.Id == keep)
            current = i;
    }
    // The headers are read whole; long addresses and templates are cut instead.
    Grid->resizeColumnsToContents();
    // The last column is left out because it stretches to fill the grid; the others are held to
    // 220 pixels.
    for (int col = 0; col < Grid->columnCount() - 1; ++col)
        Grid->setColumnWidth(col, qMin(Grid->columnWidth(col), 220));
    Grid->setCurrentCell(current, 0);
    RecalcTraffic();
    // Needed although a change of the current cell already updates the actions: if the same cell
    // stays current no signal comes, yet the row's values may have changed.
    UpdateActions();
}

// The same number of days goes to the query and to the averaging, so the two must not drift apart.
// The unit is passed as its position in the combo box, which therefore has to keep the order given
// by Units.
void TframeClientActivity::RecalcTraffic()
{
    if (ParentId == 0)
        return;
    TbuDBConnection *c = CurrentDBConnection();
    const TActivityTexts texts = TActivityAlerts::Texts(c);
    const QString traffic = TActivityAlerts::TrafficByLastDays(c, ParentId, edDays->value());
    edTrafficAmmount->setText(
        TActivityAlerts::FormatAverage(c, traffic, edDays->value(), FServiceClass, cbUnits->currentIndex(), texts.KBytes));
}

void TframeClientActivity::UpdateActions()
{
    const TActivitySetting *s = Current();
    acNew->setEnabled(ParentId != 0 && TbvxPermissions::Allow(kObject, avNew, QString(), false));
    acEdit->setEnabled(s != nullptr);
    acDelete->setEnabled(s && TbvxPermissions::Allow(kObject, avDelete, QString(), false));
    acIsEnabled->setEnabled(FAllowEdit && s);
    // setChecked emits toggled but not triggered, and the handler is connected to triggered, so
    // showing the state does not switch the setting.
    acIsEnabled->setChecked(s && s->Enabled);
    // There is something to reset only if a sending date is stored.
    acResetActivitySentFlag->setEnabled(FAllowEdit && s && !s->Sent.isNull());
    acGetTrafficAmmount->setEnabled(ParentId != 0);
}

// Refreshes after Cancel as well as after OK. Refresh alone would return to the row that was
// current before, so after OK the saved setting is looked up by its id; this is what selects a
// newly added one. ShowDialog, if set, stands in for exec and returns true for OK.
void TframeClientActivity::RunDialog(const TActivitySetting &ASetting)
{
    TbuDBConnection *c = CurrentDBConnection();
    TfrmClientActivity d(this, ASetting, TActivityAlerts::Texts(c), TActivityAlerts::DayGroups(c));
    d.RunWork = [this](const std::function<void(TbuDBConnection *)> &AWork) { RunWork(AWork); };
    const bool ok = ShowDialog ? ShowDialog(&d) : d.exec() == QDialog::Accepted;
    if (ok) {
        const qint64 id = d.Setting().Id;
        Refresh();
        for (int i = 0; i < FRows.size(); ++i)
            if (FRows[i].Id == id)
                Grid->setCurrentCell(i, 0);
    } else {
        Refresh();
    }
}

void TframeClientActivity::acNewExecute()
{
    // The new setting is tied to the service group here; its other values are the defaults of the
    // type.
    TActivitySetting s;
    s.ServiceGroupId = ParentId;
    RunDialog(s);
}

void TframeClientActivity::acEditExecute()
{
    if (const TActivitySetting *s = Current())
        RunDialog(*s);
}

void TframeClientActivity::acDeleteExecute()
{
    const TActivitySetting *s = Current();
    if (!s || ConfirmationDlg(this, u"Вы действительно хотите удалить характеристику активности?"_qs,
                              {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    // The row and the id are copied because Refresh replaces the list that s points into. The row
    // then picks the neighbour: deleting row 2 of three leaves two rows and selects row 1, and
    // deleting the only row gives -1. If the delete throws, the refresh is skipped and the
    // exception goes to the caller.
    const int row = Grid->currentRow();
    const qint64 id = s->Id;
    RunWork([id](TbuDBConnection *C) { TActivityAlerts::Delete(C, id); });
    Refresh();
    Grid->setCurrentCell(qMin(row, Grid->rowCount() - 1), 0);
}

void TframeClientActivity::acIsEnabledExecute()
{
    const TActivitySetting *s = Current();
    if (!s)
        return;
    const qint64 id = s->Id;
    // Taken from the loaded row and not from the action's mark, which the click has already
    // flipped.
    const bool enable = !s->Enabled;
    try {
        RunWork([id, enable](TbuDBConnection *C) { TActivityAlerts::SetEnabled(C, id, enable); });
    } catch (const std::exception &e) {
        // The switch's failure is said, and the mark follows the stored value again.
        ErrorDlg(this, QString::fromUtf8(e.what()), {bvx_mbOK});
    }
    // Runs after a failure too, since the exception was caught above.
    Refresh();
}

void TframeClientActivity::acResetActivitySentFlagExecute()
{
    const TActivitySetting *s = Current();
    if (!s)
        return;
    const qint64 id = s->Id;
    // A failure is not caught here, unlike in the switch above, so it reaches the caller and the
    // rows stay as loaded. After success the reload shows the stored date again, which also
    // decides whether the action remains enabled.
    RunWork([id](TbuDBConnection *C) { TActivityAlerts::ResetSent(C, id); });
    Refresh();
}

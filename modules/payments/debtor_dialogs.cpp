/*
 * Builds the windows around a debtor list: a panel with one client's notification history, a
 * dialog for group changes, a settings dialog, an editor of one debt detail and a picker of
 * clients or accounts. Database work goes through the static routines aliased as R and runs inside
 * Guarded; when such a call fails, the code stops the action or carries on with an empty or preset
 * value. The history panel and the settings dialog write their changes themselves. The other three
 * write nothing to the database and hold the input for their caller to read.
 */
#include "payments/debtor_dialogs.h"
#include "payments/list_helpers.h"

#include "base/global_config.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "session/read_route.h"
#include "session/session.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using R = TDebtorRoutines;

using namespace poslists;

} // namespace

// ---------------------------------------------------------------------------------------------

TframeJtClientDebtsHistory::TframeJtClientDebtsHistory(QWidget *AParent, TbuDBConnection *ADB)
    : QWidget(AParent), FDB(ADB ? ADB : CurrentDBConnection())
{
    setObjectName(QStringLiteral("TframeJtClientDebtsHistory"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    acNew = NewButton(this, QStringLiteral("Добавить"), "acNew");
    acEdit = NewButton(this, QStringLiteral("Изменить"), "acEdit");
    acDelete = NewButton(this, QStringLiteral("Удалить"), "acDelete");
    bar->addWidget(acNew);
    bar->addWidget(acEdit);
    bar->addWidget(acDelete);
    bar->addStretch(1);
    root->addLayout(bar);
    grid = NewGrid(this, {QStringLiteral("Дата/время изменения уведомления"), QStringLiteral("Дата задолженности"),
                          QStringLiteral("Состояние уведомления"), QStringLiteral("Описание действия"),
                          QStringLiteral("Тип уведомления"), QStringLiteral("Номер"), QStringLiteral("Результат уведомления"),
                          QStringLiteral("Длительность соединения (сек)"), QStringLiteral("Ошибка при уведомлении"),
                          QStringLiteral("Сумма задолженности"), QStringLiteral("Пользователь, внесший изменения"),
                          QStringLiteral("Добавлено вручную")},
                   "grid");
    // Editing and deleting act on currentRow() alone, so a selection of several rows would promise
    // more than they do.
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    root->addWidget(grid, 1);
    // Both acNewExecute and acEditExecute ask for their input through this member. The arguments
    // go in as the starting values and come back as the answers. Cancelling the second prompt
    // returns false after AState has already been overwritten, so callers pass local copies and
    // drop them on false.
    EditRow = [this](int &AState, QString &ADescription) {
        bool ok = false;
        QStringList states;
        for (int i = 0; i <= 8; ++i)
            states << R::NotificationStateName(i);
        // The list is not editable, so the answer is one of the offered names and its position in
        // the list is the state number. A state outside 0 to 8 only moves the preselected entry to
        // the nearest end.
        const QString s = QInputDialog::getItem(this, QStringLiteral("Запись в истории"), QStringLiteral("Состояние уведомления:"),
                                                states, qBound(0, AState, 8), false, &ok);
        if (!ok)
            return false;
        AState = int(states.indexOf(s));
        ADescription = QInputDialog::getText(this, QStringLiteral("Запись в истории"), QStringLiteral("Описание действия:"),
                                             QLineEdit::Normal, ADescription, &ok);
        return ok;
    };
    connect(acNew, &QPushButton::clicked, this, [this] { acNewExecute(); });
    connect(acEdit, &QPushButton::clicked, this, [this] { acEditExecute(); });
    connect(acDelete, &QPushButton::clicked, this, [this] { acDeleteExecute(); });
    // The edit and delete buttons depend on the selected row, so they are recomputed when the
    // selection changes. The direct call that follows sets them for the still empty grid.
    connect(grid, &QTableWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

// The two ids serve different steps: the rows are read by client id, while a new entry is added to
// the debt id. A client id of 0 gives an empty list, and a debt id of 0 switches adding off.
void TframeJtClientDebtsHistory::SetParent(qint64 ADebtsId, qint64 AClientId)
{
    FDebtsId = ADebtsId;
    FClientId = AClientId;
    Refresh();
}

// Rebuilds FRows and the grid together, so that grid row i shows FRows[i]. The three actions index
// FRows by the grid's current row, so sorting or filtering the grid alone would make them act on
// the wrong entry.
void TframeJtClientDebtsHistory::Refresh()
{
    FRows.clear();
    if (FClientId != 0 && !Guarded(this, [&] { FRows = R::History(FDB, FClientId); }))
        FRows.clear();
    // Following the current row must not leave a read's transaction open on the server.
    R::EndRead(FDB);
    // Changing the row count can change the selection and so run UpdateActions in the middle of
    // this method. FRows already holds the new rows by then, and UpdateActions checks the row
    // against its size.
    grid->setRowCount(int(FRows.size()));
    for (int i = 0; i < FRows.size(); ++i) {
        const auto &h = FRows[i];
        // The result and the length belong to a notification only.
        const bool notice = h.State == 5;
        SetCell(grid, i, 0, h.NotificationDate.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        SetCell(grid, i, 1, DateText(h.DateOn));
        SetCell(grid, i, 2, R::NotificationStateName(h.State));
        SetCell(grid, i, 3, h.Description);
        SetCell(grid, i, 4, R::NotificationTypeName(h.Type));
        SetCell(grid, i, 5, h.Number);
        SetCell(grid, i, 6, notice ? R::NotifyResultName(h.Result) : QString());
        SetCell(grid, i, 7, notice ? h.Length : QString(), true);
        SetCell(grid, i, 8, h.Error);
        SetCell(grid, i, 9, Money(h.Debt), true);
        SetCell(grid, i, 10, h.ChangerName);
        SetCell(grid, i, 11, h.Manual ? QStringLiteral("Да") : QStringLiteral("Нет"));
    }
    grid->resizeColumnsToContents();
    // Needed even when the selection did not change: the same row may now hold another entry with
    // a different Manual flag, and the debt id may be new.
    UpdateActions();
}

// Only entries added by hand may be edited or deleted. Adding depends on the debt id alone, so it
// also works on an empty history.
void TframeJtClientDebtsHistory::UpdateActions()
{
    const int row = grid->currentRow();
    // The current row can outlive a cleared selection, so both are tested. The range checks come
    // first because an empty grid has current row -1, which must not reach FRows[row].
    const bool manual = row >= 0 && row < FRows.size() && grid->selectionModel()->hasSelection() && FRows[row].Manual;
    acNew->setEnabled(FDebtsId != 0);
    acEdit->setEnabled(manual);
    acDelete->setEnabled(manual);
}

void TframeJtClientDebtsHistory::acNewExecute()
{
    if (FDebtsId == 0)
        return;
    // A new entry is offered with state 5, the state for which Refresh also shows the result and
    // the length.
    int state = 5;
    QString text;
    if (!EditRow(state, text))
        return;
    qint64 id = 0;
    if (!Guarded(this, [&] { id = R::AddHistory(FDB, FDebtsId, state, text, QDateTime()); }))
        return;
    // Refresh replaces all rows and the new entry may land anywhere among them, so it is looked up
    // by the id that AddHistory returned. If the reload fails, the list is empty and nothing gets
    // selected.
    Refresh();
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows[i].Id == id)
            grid->selectRow(i);
}

void TframeJtClientDebtsHistory::acEditExecute()
{
    const int row = grid->currentRow();
    // Repeats the rule of UpdateActions, so a call that does not come from the button is held to
    // it as well.
    if (row < 0 || row >= FRows.size() || !FRows[row].Manual)
        return;
    // The id is copied out because Refresh replaces FRows before the loop below looks for the
    // edited entry. State and text are copies too, so a cancelled prompt leaves the list as it
    // was.
    const qint64 id = FRows[row].Id;
    int state = FRows[row].State;
    QString text = FRows[row].Description;
    if (!EditRow(state, text))
        return;
    if (!Guarded(this, [&] { R::EditHistory(FDB, id, state, text, QDateTime()); }))
        return;
    Refresh();
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows[i].Id == id)
            grid->selectRow(i);
}

void TframeJtClientDebtsHistory::acDeleteExecute()
{
    const int row = grid->currentRow();
    if (row < 0 || row >= FRows.size() || !FRows[row].Manual)
        return;
    if (ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить запись в истории?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    if (!Guarded(this, [&] { R::DeleteHistory(FDB, FRows[row].Id); }))
        return;
    Refresh();
    // Keeps the selection near the deleted entry. Deleting row 4 of 5 rows, counted from 0, leaves
    // 4 rows, and min(4, 3) selects row 3; deleting row 1 selects the entry that moved up into row
    // 1. An empty grid is skipped, as the minimum would be -1.
    if (grid->rowCount() > 0)
        grid->selectRow(qMin(row, grid->rowCount() - 1));
}

// ---------------------------------------------------------------------------------------------

TfrmJTClientDebtsGroupSettings::TfrmJTClientDebtsGroupSettings(QWidget *AParent, TbuDBConnection *ADB) : QDialog(AParent)
{
    // One dialog serves two jobs: Change() reads it for updating existing rows and Create() for
    // making new ones. SetSettingMode decides whether the additional group is open for input.
    setObjectName(QStringLiteral("TfrmJTClientDebtsGroupSettings"));
    setWindowTitle(QStringLiteral("Групповые установки свойств Уведомлений"));
    TbuDBConnection *db = ADB ? ADB : CurrentDBConnection();
    auto *root = new QVBoxLayout(this);
    auto *form = new QGridLayout;
    // Ties an editor to a checkbox: the editor is enabled only while the box is ticked. AChb is a
    // reference to the member pointer and is filled here, but AEdit is taken as it is, so the
    // editor must be created before its row is added.
    const auto row = [&](int r, QCheckBox *&AChb, const char *AName, const QString &AHint, const QString &ACaption, QWidget *AEdit) {
        AChb = new QCheckBox(ACaption, this);
        AChb->setObjectName(QString::fromLatin1(AName));
        AChb->setToolTip(AHint);
        form->addWidget(AChb, r, 0);
        form->addWidget(AEdit, r, 1);
        AEdit->setEnabled(false);
        connect(AChb, &QCheckBox::toggled, AEdit, &QWidget::setEnabled);
    };
    // Bounding keeps the index within the two types: a missing option converts to 0, and a stored
    // 7 would select 1.
    cbType = NewCombo(this, {R::NotificationTypeName(0), R::NotificationTypeName(1)}, "cbType");
    // The type starts at the default type of the options.
    Guarded(this, [&] { cbType->setCurrentIndex(qBound(0, R::Options(db).Values.value(QStringLiteral("def_notific_type")).toInt(), 1)); });
    R::EndRead(db);
    edDateFrom = NewDate(this, QDate::currentDate(), "edDateFrom");
    edDateOn = NewDate(this, QDate::currentDate(), "edDateOn");
    edDateDisconnect = NewDate(this, QDate::currentDate(), "edDateDisconnect");
    row(0, chbType, "chbType", QStringLiteral("Изменить тип"), QStringLiteral("Тип"), cbType);
    row(1, chbDateFrom, "chbDateFrom", QStringLiteral("Изменить дату начала"), QStringLiteral("с"), edDateFrom);
    row(2, chbDateOn, "chbDateOn", QStringLiteral("Изменить дату конца"), QStringLiteral("по"), edDateOn);
    row(3, chbDateDisconnect, "chbDateDisconnect", QString(), QStringLiteral("Дата отключения"), edDateDisconnect);
    root->addLayout(form);
    pnlAdditional = new QGroupBox(this);
    pnlAdditional->setObjectName(QStringLiteral("pnlAdditional"));
    auto *add = new QVBoxLayout(pnlAdditional);
    chbResetPhones = new QCheckBox(QStringLiteral("Переинициализировать список телефонов"), pnlAdditional);
    chbResetPhones->setObjectName(QStringLiteral("chbResetPhones"));
    chbResetPhones->setToolTip(QStringLiteral("Вернуть список телефонов к начальному, собранному из всех контактных телефонов клиента"));
    chbResetMails = new QCheckBox(QStringLiteral("Переинициализировать список email"), pnlAdditional);
    chbResetMails->setObjectName(QStringLiteral("chbResetMails"));
    chbResetMails->setToolTip(QStringLiteral("Вернуть список email к начальному, собранному из всех контактных адресов почты клиента "));
    chbResetDebt = new QCheckBox(QStringLiteral("Переинициализировать сумму долга"), pnlAdditional);
    chbResetDebt->setObjectName(QStringLiteral("chbResetDebt"));
    chbResetDebt->setToolTip(QStringLiteral("Вычислить сумму долга за тек. период, указанный для данного клиента "));
    chbResetAddress = new QCheckBox(QStringLiteral("Переинициализировать адрес"), pnlAdditional);
    chbResetAddress->setObjectName(QStringLiteral("chbResetAddress"));
    chbResetAddress->setToolTip(QStringLiteral("Вернуть адрес клиента к начальному"));
    add->addWidget(chbResetPhones);
    add->addWidget(chbResetMails);
    add->addWidget(chbResetDebt);
    add->addWidget(chbResetAddress);
    // A recalculation that deletes the rows of clients who paid needs the delete right.
    Guarded(this, [&] { FDeletesOldRecords = R::DeletesOldRecords(db); });
    root->addWidget(pnlAdditional);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    root->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Has to follow the creation of pnlAdditional and chbResetDebt and the reading of
    // FDeletesOldRecords, since it uses all three.
    SetSettingMode(cdgsmUpdate);
}

// In a mode other than cdgsmUpdate the whole additional group is disabled, and Change() then
// reports its boxes as unticked whatever they show.
void TfrmJTClientDebtsGroupSettings::SetSettingMode(TMode AMode)
{
    FMode = AMode;
    pnlAdditional->setEnabled(AMode == cdgsmUpdate);
    // The permission is asked for only when a recalculation deletes rows; otherwise the box is
    // open to everyone who can use the group. Enabling the box inside a disabled group has no
    // effect, because Qt keeps children of a disabled parent disabled.
    chbResetDebt->setEnabled(!FDeletesOldRecords || TbvxPermissions::Allow(QStringLiteral("jt_client_debts"), avDelete, QString(), false));
}

// Each value travels with a flag and is filled in even when its box is unticked. The receiver must
// look at the flag first: with chbDateOn unticked, DateOn still holds the date shown in the
// disabled editor.
TDebtorRoutines::TGroupChange TfrmJTClientDebtsGroupSettings::Change() const
{
    R::TGroupChange c;
    c.SetType = chbType->isChecked();
    c.Type = cbType->currentIndex();
    c.SetDateFrom = chbDateFrom->isChecked();
    c.DateFrom = edDateFrom->date();
    c.SetDateOn = chbDateOn->isChecked();
    c.DateOn = edDateOn->date();
    c.SetDisconnect = chbDateDisconnect->isChecked();
    c.DateDisconnect = edDateDisconnect->date();
    // Read from the widget rather than from FMode, so the result follows what the user was able to
    // click.
    const bool more = pnlAdditional->isEnabled();
    c.ResetPhones = more && chbResetPhones->isChecked();
    c.ResetMails = more && chbResetMails->isChecked();
    c.ResetAddress = more && chbResetAddress->isChecked();
    // Unlike its neighbours, this box can be disabled on its own for want of the delete right, so
    // its own state is tested too. A tick on a disabled box does not count.
    c.ResetDebt = more && chbResetDebt->isEnabled() && chbResetDebt->isChecked();
    return c;
}

// Takes only the type and the two period dates. The disconnection date and the resets have no
// place in TCreate, so ticks on them are not passed on.
TDebtorRoutines::TCreate TfrmJTClientDebtsGroupSettings::Create() const
{
    R::TCreate c;
    c.SetType = chbType->isChecked();
    c.Type = cbType->currentIndex();
    c.SetDateOn = chbDateOn->isChecked();
    c.DateOn = edDateOn->date();
    c.SetDateFrom = chbDateFrom->isChecked();
    c.DateFrom = edDateFrom->date();
    return c;
}

// ---------------------------------------------------------------------------------------------

TfrmJTClientDebtsOptions::TfrmJTClientDebtsOptions(QWidget *AParent, TbuDBConnection *ADB)
    : QDialog(AParent), FDB(ADB ? ADB : CurrentDBConnection())
{
    setObjectName(QStringLiteral("TfrmJTClientDebtsOptions"));
    setWindowTitle(QStringLiteral("Настройки"));
    Guarded(this, [&] { FOptions = R::Options(FDB); });
    R::EndRead(FDB);
    // The preset value stands if the query fails, and then the first two calculation modes are
    // offered.
    qint64 known = 1;
    Guarded(this, [&] { known = R::KnownDebtModes(FDB); });
    R::EndRead(FDB);
    // A reference into FOptions, shared by the helper lambdas below. They run only during
    // construction, so their captures by reference stay valid.
    const QVariantMap &v = FOptions.Values;
    auto *root = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    root->addWidget(PageControl);

    auto *main = new QWidget(PageControl);
    main->setObjectName(QStringLiteral("tsMain"));
    auto *mf = new QFormLayout(main);
    auto *period = new QHBoxLayout;
    // An empty period date shows blank (the edit's lowest date stands for "none").
    const auto periodDate = [&](const char *AColumn, const char *AName) {
        auto *e = NewDate(main, QDate(), AName);
        // The minimum date doubles as the marker for "no date": it is set here for an empty
        // column, and Changes() turns it back into a null. The special text must be a space,
        // because Qt treats an empty string as no special text and would show the minimum date
        // itself.
        e->setMinimumDate(QDate(1900, 1, 1));
        e->setSpecialValueText(QStringLiteral(" "));
        // The first ten characters are the date part of an ISO value, so a column that also
        // carries a time still parses: 2020-05-31T00:00:00 becomes 2020-05-31. An empty value
        // gives an invalid date and falls to the minimum.
        const QDate d = QDate::fromString(v.value(QString::fromLatin1(AColumn)).toString().left(10), Qt::ISODate);
        e->setDate(d.isValid() ? d : e->minimumDate());
        return e;
    };
    edDateFrom = periodDate("date_from", "edDateFrom");
    edDateOn = periodDate("date_on", "edDateOn");
    period->addWidget(new QLabel(QStringLiteral("с"), main));
    period->addWidget(edDateFrom);
    period->addWidget(new QLabel(QStringLiteral("по"), main));
    period->addWidget(edDateOn);
    mf->addRow(QStringLiteral("Период долга:"), period);
    // The position in this list is the number stored in calc_debt_mode, so new modes can only go
    // at the end. A known value of 1 gives mid(0, 2), the first two modes, and 2 gives all three;
    // the clamp treats 0 as 1 and 5 as 2.
    QStringList calcModes{QStringLiteral("По бил. счетам"), QStringLiteral("По балансу"), QStringLiteral("По балансу 2")};
    // Only the modes the server knows are offered.
    edCalcDebtMode = NewCombo(main, calcModes.mid(0, int(std::clamp<qint64>(known, 1, 2)) + 1), "edCalcDebtMode");
    // Selects the entry whose index equals the stored number, so the order of items in these
    // combos is part of the stored data. A null, or a number past the end such as 2 in a combo of
    // two items, leaves no selection; Changes() then skips the column instead of overwriting a
    // value this dialog cannot show.
    const auto pick = [&v](QComboBox *C, const char *AColumn) {
        const QVariant x = v.value(QString::fromLatin1(AColumn));
        C->setCurrentIndex(x.isNull() || x.toInt() >= C->count() ? -1 : x.toInt());
    };
    pick(edCalcDebtMode, "calc_debt_mode");
    mf->addRow(QStringLiteral("Режим расчета:"), edCalcDebtMode);
    cbDefNotificType = NewCombo(main, {R::NotificationTypeName(0), R::NotificationTypeName(1)}, "cbDefNotificType");
    pick(cbDefNotificType, "def_notific_type");
    mf->addRow(QStringLiteral("Тип уведомления по умолчанию:"), cbDefNotificType);
    cbBillDateConsMode = NewCombo(main, {QStringLiteral("По датам Начала, Конца периода"), QStringLiteral("По дате выставления")},
                                  "cbBillDateConsMode");
    pick(cbBillDateConsMode, "bill_date_cons_mode");
    mf->addRow(QStringLiteral("Режим учета дат бил. счета:"), cbBillDateConsMode);
    cbStartBillDebtDateConsMode = NewCombo(main, {QStringLiteral("Cамый первый неоплаченный"), QStringLiteral("Самый последний неоплаченный")},
                                           "cbStartBillDebtDateConsMode");
    pick(cbStartBillDebtDateConsMode, "start_bill_debt_date_cons_mode");
    mf->addRow(QStringLiteral("Поиск даты начала задолженности:"), cbStartBillDebtDateConsMode);
    cbStartBillDebtDateMode = NewCombo(main, {QStringLiteral("Дата выставления счета"),
                                              QStringLiteral("Дата, следующая за датой окончания периода счета")},
                                       "cbStartBillDebtDateMode");
    pick(cbStartBillDebtDateMode, "start_bill_debt_date_mode");
    mf->addRow(QStringLiteral("Дата возникновения задолженности:"), cbStartBillDebtDateMode);
    cbStartBillDebtDateCnsDiap = NewCombo(main, {QStringLiteral("В указанном диапазоне расчета"),
                                                 QStringLiteral("В указанном диапазоне и вне диапазона расчета")},
                                          "cbStartBillDebtDateCnsDiap");
    pick(cbStartBillDebtDateCnsDiap, "start_bill_debt_date_cns_diap");
    mf->addRow(QStringLiteral("Диапазон:"), cbStartBillDebtDateCnsDiap);
    PageControl->addTab(main, QStringLiteral("Основные"));

    auto *more = new QWidget(PageControl);
    more->setObjectName(QStringLiteral("tsAdditional"));
    auto *af = new QFormLayout(more);
    edJobCallsMode = NewCombo(more, {QStringLiteral("По всем клиентам"), QStringLiteral("По клиенту")}, "edJobCallsMode");
    pick(edJobCallsMode, "job_calls_mode");
    af->addRow(QStringLiteral("Режим обзвона:"), edJobCallsMode);
    edJobMailsMode = NewCombo(more, {QStringLiteral("По клиенту"), QStringLiteral("По договорам"), QStringLiteral("По клиенту и договорам")},
                              "edJobMailsMode");
    pick(edJobMailsMode, "job_mails_mode");
    af->addRow(QStringLiteral("Режим рассылки:"), edJobMailsMode);
    edMailContrTextFrom = NewCombo(more, {QStringLiteral("Из оповещений по договорам"), QStringLiteral("Из текущего уведомления")},
                                   "edMailContrTextFrom");
    pick(edMailContrTextFrom, "mail_contract_text_from");
    af->addRow(QStringLiteral("Текст при рассылке по договорам:"), edMailContrTextFrom);
    edDebtConsMode = NewCombo(more, {QStringLiteral("Учитывать"), QStringLiteral("Не учитывать")}, "edDebtConsMode");
    edDebtConsMode->setToolTip(QStringLiteral("Режим учета суммы долга: учитывать - в уведомлении участвуют только записи с ненулевой суммой "
                                              "долга, не учитывать - в уведомлении участвуют все записи, отмеченные для уведомления"));
    pick(edDebtConsMode, "debt_cons_mode");
    af->addRow(QStringLiteral("Режим учета суммы долга:"), edDebtConsMode);
    auto *bits = new QGroupBox(QStringLiteral("Опции расчета "), more);
    auto *bl = new QVBoxLayout(bits);
    // The default of 1 applies only when the map has no such key. It has bit 0 alone set, so no
    // box is ticked.
    const int options = v.value(QStringLiteral("calc_debt_options"), 1).toInt();
    const QStringList bitCaptions{QStringLiteral("Учет баланса на сег. день"), QStringLiteral("Удалять старые записи"),
                                  QStringLiteral("Учет параметра \"Период отсрочки задолженности\""),
                                  QStringLiteral("Учитывать начисления на БСУ")};
    const QStringList bitHints{
        QStringLiteral("При Режиме расчета \"По балансу\" - внесение в Список должников, только если долг по бал. счету "
                       "остался  до сег. дня"),
        QStringLiteral("Удалять старые записи за указанный период при Пересчете (иначе просто обнуляются Суммы долга)"),
        QStringLiteral("К дате возникновения долга прибавляется параметр \"Период отсрочки задолженности\" договора, "
                       "клиента, группы клиентов, условий оплаты или глобальный, по приоритету"),
        QStringLiteral("Учитывать начисления на Балансовом Счету Услуг, привязанном к бил. счету, если бил. счет не оплачен.")};
    // Box b stands for bit b, and bit 0 has no box. A stored 11 is 1 + 2 + 8, so the first box
    // (bit 1) and the third (bit 3) are ticked. OptionBoxes counts from 0, so bit b is found at
    // OptionBoxes[b - 1].
    for (int b = 1; b <= 4; ++b) {
        auto *chb = new QCheckBox(bitCaptions[b - 1], bits);
        chb->setObjectName(QStringLiteral("chbOption%1").arg(b));
        chb->setToolTip(bitHints[b - 1]);
        chb->setChecked(options & (1 << b));
        bl->addWidget(chb);
        OptionBoxes << chb;
    }
    af->addRow(bits);
    PageControl->addTab(more, QStringLiteral("Дополнительно"));

    auto *calls = new QWidget(PageControl);
    calls->setObjectName(QStringLiteral("tsCallOptions"));
    auto *cf = new QGridLayout(calls);
    // The order of these names is shared by captions, FEdits, FButtons and FTyped, all indexed by
    // the same i. There are twelve captions, so a name added to CallOptionNames() needs its
    // caption at the same position.
    FNames = R::CallOptionNames();
    const QStringList captions{QStringLiteral("Путь к файлам"), QStringLiteral("Канал"), QStringLiteral("Ид. обзванивающего"),
                               QStringLiteral("Кол-во попыток"), QStringLiteral("Время повтора"), QStringLiteral("Время ожидания"),
                               QStringLiteral("Контекст"), QStringLiteral("Расширение"), QStringLiteral("Приоритет"),
                               QStringLiteral("IP адрес сервера"), QStringLiteral("Ограничение по времени"),
                               QStringLiteral("Кол-во одновременных соединений")};
    for (int i = 0; i < FNames.size(); ++i) {
        auto *label = new QLabel(captions[i] + u':', calls);
        auto *edit = new QLineEdit(calls);
        edit->setObjectName(QStringLiteral("ed_") + FNames[i]);
        auto *button = new QToolButton(calls);
        button->setObjectName(QStringLiteral("sbDefault_") + FNames[i]);
        button->setText(QStringLiteral("По умолчанию"));
        button->setToolTip(QStringLiteral("По умолчанию"));
        button->setCheckable(true);
        button->setAutoRaise(true);
        // Null and empty differ here: null means that the parameter follows its default, while an
        // empty string would count as a value of its own.
        const QVariant stored = v.value(FNames[i]);
        const QString def = FOptions.Defaults.value(FNames[i]).toString();
        // A parameter without a value of its own follows its default, and shows it so.
        edit->setText(stored.isNull() ? def : stored.toString());
        // Set before the toggled handler is connected. The handler indexes FTyped and FEdits at i,
        // and those entries are appended only further down.
        button->setChecked(stored.isNull());
        edit->setReadOnly(stored.isNull());
        FTyped << (stored.isNull() ? QString() : stored.toString());
        cf->addWidget(label, i, 0);
        cf->addWidget(edit, i, 1);
        cf->addWidget(button, i, 2);
        FEdits << edit;
        FButtons << button;
        // Pressing the button sets the user's text aside in FTyped and shows the default
        // read-only; releasing it brings the text back. With an own value 3 and a default 5,
        // pressing shows 5 and releasing shows 3 again. The index and the default are captured by
        // value because the handler outlives this constructor.
        connect(button, &QToolButton::toggled, this, [this, i, def](bool down) {
            if (down) {
                FTyped[i] = FEdits[i]->text();
                FEdits[i]->setText(def);
            } else {
                FEdits[i]->setText(FTyped[i]);
            }
            FEdits[i]->setReadOnly(down);
        });
    }
    PageControl->addTab(calls, QStringLiteral("Настройки автообзвона"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = buttons->button(QDialogButtonBox::Ok);
    root->addWidget(buttons);
    // The dialog closes only after a successful save. On a rejected value or a failed write it
    // stays open with the input intact.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Save())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(edJobMailsMode, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
    connect(edCalcDebtMode, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
    // The combos were filled before these connections existed, so the first state has to be set by
    // hand.
    UpdateEnabled();
    resize(560, 480);
}

// Enabling is more than appearance for the combos: Changes() leaves out a disabled one, so its
// stored value survives. It runs when the mailing mode or the calculation mode changes.
void TfrmJTClientDebtsOptions::UpdateEnabled()
{
    // Index 0 mails by client only, so the source of the contract text matters from index 1 on. No
    // selection, -1, disables it as well.
    edMailContrTextFrom->setEnabled(edJobMailsMode->currentIndex() > 0);
    // With mailing "По клиенту и договорам" only the text of the contracts' notices is offered.
    const int m = edCalcDebtMode->currentIndex();
    for (QComboBox *c : {cbBillDateConsMode, cbStartBillDebtDateConsMode, cbStartBillDebtDateMode, cbStartBillDebtDateCnsDiap})
        c->setEnabled(m != 1);
    // The first option belongs to mode 1, the third and fourth to mode 0. In mode 2, or with no
    // mode selected, all three are disabled. The second option is left enabled in every mode.
    OptionBoxes[0]->setEnabled(m == 1);
    OptionBoxes[2]->setEnabled(m == 0);
    OptionBoxes[3]->setEnabled(m == 0);
}

// Finds an editor by parameter name through the shared index and returns null for a name that is
// not in FNames.
QLineEdit *TfrmJTClientDebtsOptions::CallEdit(const QString &AName) const
{
    const qsizetype i = FNames.indexOf(AName);
    return i < 0 ? nullptr : FEdits[i];
}

QToolButton *TfrmJTClientDebtsOptions::DefaultButton(const QString &AName) const
{
    const qsizetype i = FNames.indexOf(AName);
    return i < 0 ? nullptr : FButtons[i];
}

// Collects the input as column values for SaveOptions. A missing key and a null differ: a missing
// key means the column is not part of the change, while a null says that it has no value. Dates,
// the option bits and the call parameters are always present; mode columns may be missing.
QVariantMap TfrmJTClientDebtsOptions::Changes() const
{
    QVariantMap c;
    // The minimum date and an invalid date both become a null that still has the date type, so the
    // key stays in the map and a cleared period is passed on as cleared.
    const auto date = [](QDateEdit *E) {
        return E->date().isValid() && E->date() != E->minimumDate() ? QVariant(E->date()) : QVariant(QMetaType(QMetaType::QDate));
    };
    c.insert(QStringLiteral("date_from"), date(edDateFrom));
    c.insert(QStringLiteral("date_on"), date(edDateOn));
    // A mode combo without a selection, or disabled, is no change: the stored value stays.
    const auto mode = [&c](QComboBox *C, const char *AColumn) {
        if (C->isEnabled() && C->currentIndex() >= 0)
            c.insert(QString::fromLatin1(AColumn), qint64(C->currentIndex()));
    };
    mode(edCalcDebtMode, "calc_debt_mode");
    mode(cbDefNotificType, "def_notific_type");
    mode(cbBillDateConsMode, "bill_date_cons_mode");
    mode(cbStartBillDebtDateConsMode, "start_bill_debt_date_cons_mode");
    mode(cbStartBillDebtDateMode, "start_bill_debt_date_mode");
    mode(cbStartBillDebtDateCnsDiap, "start_bill_debt_date_cns_diap");
    mode(edJobCallsMode, "job_calls_mode");
    mode(edJobMailsMode, "job_mails_mode");
    // With mailing by client and contracts (index 2), only text source 0 is passed on. Another
    // choice is left out of the map, so the column is not touched.
    if (!(edJobMailsMode->currentIndex() == 2 && edMailContrTextFrom->currentIndex() != 0))
        mode(edMailContrTextFrom, "mail_contract_text_from");
    mode(edDebtConsMode, "debt_cons_mode");
    // The reverse of the loop in the constructor, with bit 0 always set. The first and third boxes
    // ticked give 1 | 2 | 8 = 11. Disabled boxes are read as well, so an option that the current
    // mode greys out keeps its tick.
    int options = 1;
    for (int b = 0; b < OptionBoxes.size(); ++b)
        if (OptionBoxes[b]->isChecked())
            options |= 1 << (b + 1);
    c.insert(QStringLiteral("calc_debt_options"), qint64(options));
    // A parameter whose "По умолчанию" is down keeps no value of its own: it follows the default.
    for (int i = 0; i < FNames.size(); ++i)
        c.insert(FNames[i], FButtons[i]->isChecked() || FEdits[i]->text().trimmed().isEmpty()
                                ? QVariant(QMetaType(QMetaType::QString))
                                : QVariant(FEdits[i]->text().trimmed()));
    return c;
}

// Takes the changes once, so the values checked are the very ones saved. The first bad call
// parameter stops the save before anything is written.
bool TfrmJTClientDebtsOptions::Save()
{
    const QVariantMap c = Changes();
    for (const QString &n : FNames) {
        const QString error = R::CheckCallValue(n, c.value(n).toString());
        // A null parameter follows its default, so a complaint about its empty text is ignored.
        if (!c.value(n).isNull() && !error.isEmpty()) {
            // Index 2 is the tab of call parameters, the third one added. It is brought to the
            // front first so that the focused field is visible; adding a tab before it would shift
            // this number.
            PageControl->setCurrentIndex(2);
            CallEdit(n)->setFocus();
            ErrorDlg(this, error, {bvx_mbOK});
            return false;
        }
    }
    // The result of the write decides whether the dialog closes.
    return Guarded(this, [&] { R::SaveOptions(FDB, c); });
}

TfrmDebtDetailEditor::TfrmDebtDetailEditor(QWidget *AParent, const TDebtorRoutines::TDebtDetail &ADetail,
                                           const QList<TDebtorRoutines::TDetailChoice> &AChoices, const QString &ADefaultText)
    : QDialog(AParent)
{
    // Edits copies of the detail's fields and leaves ADetail untouched. The caller reads the
    // result through the four getters.
    setObjectName(QStringLiteral("TfrmDebtDetailEditor"));
    setWindowTitle(QStringLiteral("Детали по задолженности клиента"));
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto *client = new QLabel(ADetail.ClientCode, this);
    form->addRow(QStringLiteral("Клиент:"), client);
    cmbAccount = NewCombo(this, {}, "cmbAccount");
    cmbBill = NewCombo(this, {}, "cmbBill");
    // The "none" entry has to be added first in both lists: it takes index 0, the fallback of the
    // selection below, and carries id 0, which AccountId() and BillId() return for it.
    cmbAccount->addItem(QStringLiteral("( нет )"), qint64(0));
    cmbBill->addItem(QStringLiteral("( нет )"), qint64(0));
    // Accounts and bills arrive in one mixed list and are split by IsBill. The currency is
    // appended to the name only when there is one.
    for (const auto &c : AChoices) {
        QComboBox *into = c.IsBill ? cmbBill : cmbAccount;
        into->addItem(c.Currency.isEmpty() ? c.Name : QStringLiteral("%1 (%2)").arg(c.Name, c.Currency), c.Id);
    }
    // findData returns -1 for an id that is not in the list, and the maximum turns that into index
    // 0, the "none" entry.
    cmbAccount->setCurrentIndex(std::max(0, cmbAccount->findData(ADetail.AccountId)));
    cmbBill->setCurrentIndex(std::max(0, cmbBill->findData(ADetail.BillId)));
    form->addRow(QStringLiteral("Балансовый счет:"), cmbAccount);
    form->addRow(QStringLiteral("Биллинговый счет:"), cmbBill);
    edDebt = new QLineEdit(ADetail.Debt, this);
    edDebt->setObjectName(QStringLiteral("edDebt"));
    // Kopecks at most; a credit of an account is a negative debt.
    edDebt->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,12}([.,]\\d{0,2})?")), edDebt));
    form->addRow(QStringLiteral("Сумма задолженности:"), edDebt);
    edText = new QPlainTextEdit(ADetail.Text, this);
    edText->setObjectName(QStringLiteral("edText"));
    // The default text is only a grey hint and never becomes content. Text() returns an empty
    // string while it shows, so the caller can tell "use the default" from a text that was typed.
    edText->setPlaceholderText(ADefaultText);
    form->addRow(QStringLiteral("Текст уведомления:"), edText);
    root->addLayout(form);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    root->addWidget(bb);
    resize(520, 320);
}

qint64 TfrmDebtDetailEditor::AccountId() const { return cmbAccount->currentData().toLongLong(); }
qint64 TfrmDebtDetailEditor::BillId() const { return cmbBill->currentData().toLongLong(); }
// The field accepts a comma or a point as the decimal mark, and the result always uses a point:
// "-12,50" becomes "-12.50". It stays a string, so no rounding takes place. An empty field gives
// an empty string.
QString TfrmDebtDetailEditor::Debt() const { return edDebt->text().trimmed().replace(u',', u'.'); }
QString TfrmDebtDetailEditor::Text() const { return edText->toPlainText(); }
// ---------------------------------------------------------------------------------------------

TfrmChooseClients::TfrmChooseClients(QWidget *AParent, TbuDBConnection *ADB, bool AAccounts)
    : QDialog(AParent), FDB(ADB ? ADB : CurrentDBConnection()), FAccounts(AAccounts)
{
    // With AAccounts set the same dialog lists balance accounts, and the collected ids are then
    // account ids instead of client ids. The caller has to read them accordingly.
    setObjectName(QStringLiteral("TfrmChooseClients"));
    setWindowTitle(QStringLiteral("Выбор клиентов"));
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Код или имя:"), this));
    edSearch = new QLineEdit(this);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    bar->addWidget(edSearch, 1);
    auto *find = NewButton(this, QStringLiteral("Найти"), "btnSearch");
    bar->addWidget(find);
    root->addLayout(bar);
    grid = NewGrid(this, {AAccounts ? QStringLiteral("Балансовый счёт (клиент)") : QStringLiteral("Клиент")}, "grid");
    root->addWidget(grid, 1);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    root->addWidget(bb);
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(find, &QPushButton::clicked, this, [this] { Search(); });
    connect(edSearch, &QLineEdit::returnPressed, this, [this] { Search(); });
    // Keeps FChecked in step with the ticks. Removing the id before adding it prevents duplicates
    // when the signal comes for another change of a ticked item; as a side effect the id moves to
    // the end of the list.
    connect(grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *AItem) {
        const qint64 id = AItem->data(Qt::UserRole).toLongLong();
        FChecked.removeAll(id);
        if (AItem->checkState() == Qt::Checked)
            FChecked << id;
    });
    resize(420, 480);
}

// Replaces the grid's rows with the new result but leaves FChecked alone, so ticks add up over
// several searches, including those of rows no longer shown. If the query fails, the grid is
// emptied and the ticks are kept.
void TfrmChooseClients::Search()
{
    QList<QPair<qint64, QString>> found;
    Guarded(this, [&] { found = FAccounts ? R::FindAccounts(FDB, edSearch->text(), 500) : R::FindClients(FDB, edSearch->text(), 500); });
    R::EndRead(FDB);
    // While the rows are filled, the grid's signals must not reach the itemChanged handler, so
    // that FChecked changes only through the user's clicks. The block ends with this method.
    const QSignalBlocker block(grid);
    grid->setRowCount(int(found.size()));
    for (int i = 0; i < found.size(); ++i) {
        auto *it = new QTableWidgetItem(found[i].second);
        // The id travels with the item, since the handler sees only the item and the row number
        // changes from search to search.
        it->setData(Qt::UserRole, found[i].first);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        // Restores the tick of an id chosen in an earlier search. Without this, the row would look
        // unticked while its id was still in FChecked.
        it->setCheckState(FChecked.contains(found[i].first) ? Qt::Checked : Qt::Unchecked);
        grid->setItem(i, 0, it);
    }
}


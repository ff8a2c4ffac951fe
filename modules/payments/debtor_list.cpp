/*
 * Shows the debtors of a period and a client filter in a grid, one row per debtor or one per debt
 * detail, and runs the commands that mark, edit, create, delete and notify them. Refresh loads
 * FRows or FDetails and fills the grid in the same order, so a grid row number serves as the index
 * into the loaded list. The editing commands write through TDebtorRoutines, then call MarkModified
 * and Refresh. Between SetDialog and EndDialog their changes wait in the connection's transaction:
 * Apply and Ok commit them, Cancel, closing and destruction roll them back.
 */
#include "payments/debtor_list.h"
#include "payments/list_helpers.h"

#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "session/read_route.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/flow_layout.h"
#include "ui/message_dialog.h"
#include "ui/progress_form.h"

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
#include <climits>
#include <exception>

#include "payments/data/debtors_notify.h"
#include "payments/data/journal_all_clients.h"
#include "ui/colors.h"

namespace {

using R = TDebtorRoutines;

using namespace poslists;

// The section that holds the spool folder. The list's own settings, such as its period and grid
// layouts, are stored under objectName() instead.
const QString kSection = QStringLiteral("setup");

} // namespace

// Gives the folder that the call job and the reading of answers share. A value of spaces alone
// counts as not set and yields the default under the application's local data, as does a missing
// configuration. A set value is returned as stored, since the trimming serves the test alone.
// Nothing here creates the folder.
QString DebtorsSpoolRoot()
{
    const QString def = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/debtors_spool");
    TGlobalConfig *g = GlobalConfig();
    const QString v = g ? g->ReadString(kSection, QStringLiteral("debts_notify_spool_root"), QString()) : QString();
    return v.trimmed().isEmpty() ? def : v;
}
// ---------------------------------------------------------------------------------------------

TframeJTClientDebts::TframeJTClientDebts(QWidget *AParent, TbuDBConnection *ADB)
    : QWidget(AParent), FDB(ADB ? ADB : CurrentDBConnection())
{
    // This name is also the configuration section of the saved period, branches, check boxes and
    // grid layouts, so it has to be set before the first read below, and changing it would lose
    // the settings already saved.
    setObjectName(QStringLiteral("TframeJTClientDebts"));
    setWindowTitle(QStringLiteral("Должники"));
    auto *root = new QVBoxLayout(this);
    // Wraps on a narrow screen rather than widening the window past it.
    auto *bar = new TFlowLayout;
    bar->addWidget(new QLabel(QStringLiteral("Период задолженности:"), this));
    // The period ends on the debt date and starts with the first bill a recalculation counts:
    // the debtors of the program's day are those of every bill still unpaid on it, however old,
    // so that the first period opens at its start.
    const QDate today = DateTimeToQDateTime(WorkDate()).date();
    edFrom = NewDate(this, today, "edFrom");
    edTo = NewDate(this, today, "edTo");
    bar->addWidget(edFrom);
    bar->addWidget(edTo);
    // The ready-made periods, "( все )" leaving both ends open; the period of the last session.
    QToolButton *period = NewPeriodButton(this);
    bar->addWidget(period);
    FPeriod = AttachPeriod(period, edFrom, edTo, pdMonth, true);
    // INT_MIN as the default tells a key that is not there from any other saved number, 0
    // included. With no saved period the start is left open and the end is today.
    if (TGlobalConfig *c = GlobalConfig(); c && c->ReadInteger(objectName(), QStringLiteral("period."), INT_MIN) != INT_MIN)
        FPeriod->LoadState(objectName(), QStringLiteral("period"));
    else
        FPeriod->SetPeriod(QVariant(), QVariant(today.startOfDay()));
    auto *refresh = NewButton(this, QStringLiteral("Обновить"), "acRefresh");
    bar->addWidget(refresh);
    acRecreate = NewButton(this, QStringLiteral("Пересчитать"), "acRecreate");
    bar->addWidget(acRecreate);
    acSendNotification = NewButton(this, QStringLiteral("Отослать"), "acSendNotification");
    acReadAnswers = NewButton(this, QStringLiteral("Получить ответы"), "acReadAnswers");
    acOptions = NewButton(this, QStringLiteral("Настройки"), "acOptions");
    bar->addWidget(acSendNotification);
    bar->addWidget(acReadAnswers);
    bar->addWidget(acOptions);
    acClear = NewButton(this, QStringLiteral("Очистить"), "acClear");
    bar->addWidget(acClear);
    vtiHistory = NewButton(this, QStringLiteral("История"), "vtiHistory");
    vtiHistory->setToolTip(QStringLiteral("История по уведомлению"));
    vtiHistory->setCheckable(true);
    bar->addWidget(vtiHistory);
    root->addLayout(bar);
    // The filter and command rows wrap on a narrow screen.
    auto *filters = new TFlowLayout;
    filters->addWidget(new QLabel(QStringLiteral("Группа клиентов:"), this));
    cbClientGroup = NewCombo(this, {QStringLiteral("( все )")}, "cbClientGroup");
    // The data 0 stands for no choice of group; ClientFilter passes it on as it is. The client
    // type box below works the same way.
    cbClientGroup->setItemData(0, qint64(0));
    filters->addWidget(cbClientGroup);
    filters->addWidget(new QLabel(QStringLiteral("Форма:"), this));
    cmbClientForm = NewCombo(this, {}, "cmbClientForm");
    cmbClientForm->setToolTip(QStringLiteral("Правовая форма"));
    // Here "( все )" cannot be 0, because 0 already means legal entities and 1 natural persons;
    // hence -1.
    cmbClientForm->addItem(QStringLiteral("( все )"), -1);
    cmbClientForm->addItem(QStringLiteral("Физ. лица"), 1);
    cmbClientForm->addItem(QStringLiteral("Юр. лица"), 0);
    filters->addWidget(cmbClientForm);
    filters->addWidget(new QLabel(QStringLiteral("Тип клиента:"), this));
    cbClientType = NewCombo(this, {QStringLiteral("( все )")}, "cbClientType");
    cbClientType->setItemData(0, qint64(0));
    filters->addWidget(cbClientType);
    auto *lblCompanyInfo = new QLabel(QStringLiteral("Филиал\\Реквизиты:"), this);
    filters->addWidget(lblCompanyInfo);
    btnCompanyInfoFilter = new QToolButton(this);
    btnCompanyInfoFilter->setObjectName(QStringLiteral("btnCompanyInfoFilter"));
    btnCompanyInfoFilter->setPopupMode(QToolButton::InstantPopup);
    btnCompanyInfoFilter->setMenu(new QMenu(btnCompanyInfoFilter));
    filters->addWidget(btnCompanyInfoFilter);
    // The three reads share one guard, so when one of them throws those after it are not run, and
    // the boxes keep their "( все )" entry with whatever was added before.
    Guarded(this, [&] {
        for (const auto &g : TJournalAllClients::ClientGroups(FDB))
            cbClientGroup->addItem(g.second, g.first);
        for (const auto &t : R::ClientTypes(FDB))
            cbClientType->addItem(t.second, t.first);
        for (const auto &ci : R::CompanyInfos(FDB)) {
            QAction *a = btnCompanyInfoFilter->menu()->addAction(ci.second);
            a->setCheckable(true);
            a->setData(ci.first);
            // A tick takes effect at once: the caption changes, the whole selection is stored and
            // the list is read again. With the branches 3 and 7 ticked the stored text is "3,7";
            // with none it is empty, which is read back as no selection.
            connect(a, &QAction::toggled, this, [this] {
                UpdateCompanyInfoCaption();
                QStringList ids;
                for (const qint64 id : ClientFilter().CompanyInfoIds)
                    ids << QString::number(id);
                if (TGlobalConfig *c = GlobalConfig())
                    c->WriteString(objectName(), QStringLiteral("SelCompanyInfos"), ids.join(u','));
                Refresh();
            });
        }
    });
    // Without branches there is nothing to choose.
    lblCompanyInfo->setVisible(!btnCompanyInfoFilter->menu()->actions().isEmpty());
    btnCompanyInfoFilter->setVisible(!btnCompanyInfoFilter->menu()->actions().isEmpty());
    {
        // Restores the ticks of the last session. A stored id whose branch is no longer in the
        // menu has no action to tick and drops out. The grid is created further down, so this must
        // not reach the Refresh in the toggled handler; SetSelCompanyInfos blocks the signals for
        // that.
        QList<qint64> chosen;
        if (TGlobalConfig *c = GlobalConfig())
            for (const QString &id : c->ReadString(objectName(), QStringLiteral("SelCompanyInfos"), QString()).split(u',', Qt::SkipEmptyParts))
                chosen << id.toLongLong();
        SetSelCompanyInfos(chosen);
    }
    // Stands outside the guard so that it also follows reads that failed; Refresh and EditDetail
    // place it the same way.
    R::EndRead(FDB);
    chbDetails = new QCheckBox(QStringLiteral("Детализировано"), this);
    chbDetails->setObjectName(QStringLiteral("chbDetails"));
    chbDetails->setToolTip(QStringLiteral("По балансовым, биллинговым счетам"));
    // The saved state is set before the signal is connected. The other way round, restoring a
    // ticked box would run the handler and its Refresh while there is no grid yet.
    if (TGlobalConfig *c = GlobalConfig())
        chbDetails->setChecked(c->ReadBoolean(objectName(), QStringLiteral("chbDetails"), false));
    connect(chbDetails, &QCheckBox::toggled, this, [this](bool AOn) {
        // The box has already changed, but the grid still shows the old columns until Refresh. So
        // the layout is saved for the view being left, !AOn: ticking the box saves the layout of
        // the debtor view.
        SaveGridLayout(!AOn);
        if (TGlobalConfig *c = GlobalConfig())
            c->WriteBoolean(objectName(), QStringLiteral("chbDetails"), AOn);
        grid->clearSelection();
        Refresh();
    });
    filters->addWidget(chbDetails);
    root->addLayout(filters);
    auto *ops = new TFlowLayout;
    acNew = NewButton(this, QStringLiteral("Добавить..."), "acNew");
    acEdit = NewButton(this, QStringLiteral("Изменить..."), "acEdit");
    acDelete = NewButton(this, QStringLiteral("Удалить"), "acDelete");
    acView = NewButton(this, QStringLiteral("&Просмотр записи..."), "acView");
    ops->addWidget(acNew);
    ops->addWidget(acEdit);
    ops->addWidget(acView);
    ops->addWidget(acDelete);
    acSetChecked = NewButton(this, QStringLiteral("Установить состояние \"Отмечен для уведомления\""), "acSetChecked");
    acResetChecked = NewButton(this, QStringLiteral("Сбросить состояние \"Отмечен для уведомления\""), "acResetChecked");
    acGroupSettings = NewButton(this, QStringLiteral("Групповая установка свойств"), "acGroupSettings");
    acSetState = NewButton(this, QStringLiteral("Установить состояние \"Уведомлен\""), "acSetState");
    acResetState = NewButton(this, QStringLiteral("Сбросить состояние \"Уведомлен\""), "acResetState");
    ops->addWidget(acSetChecked);
    ops->addWidget(acResetChecked);
    ops->addWidget(acSetState);
    ops->addWidget(acResetState);
    ops->addWidget(acGroupSettings);
    root->addLayout(ops);
    auto *split = new QSplitter(Qt::Vertical, this);
    // These ten columns are only a start. Refresh sets the full header of the chosen view through
    // FillGrid or FillDetailsGrid.
    grid = NewGrid(split, {QStringLiteral("Отмечен"), QStringLiteral("Состояние"), QStringLiteral("Имя клиента"),
                           QStringLiteral("Тип уведомления"), QStringLiteral("Сумма задолженности (в базовой валюте)"),
                           QStringLiteral("Дата задолженности"), QStringLiteral("Список телефонов"), QStringLiteral("Список email"),
                           QStringLiteral("Дата начала задолженности"), QStringLiteral("Дата отключения")},
                   "grid");
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *box = new QGroupBox(QStringLiteral("История по уведомлению"), split);
    box->setObjectName(QStringLiteral("dckPnlHistory"));
    auto *bl = new QVBoxLayout(box);
    frameJtClientDebtsHistory = new TframeJtClientDebtsHistory(box, FDB);
    bl->addWidget(frameJtClientDebtsHistory);
    split->addWidget(grid);
    split->addWidget(box);
    root->addWidget(split, 1);
    // The history panel is shown as it was left; hidden, it reads nothing.
    {
        TGlobalConfig *c = GlobalConfig();
        // With nothing saved, or no configuration at all, the panel is shown. The state is set
        // before the connection below, so restoring it neither writes the setting again nor calls
        // CurrentChanged.
        vtiHistory->setChecked(!c || c->ReadBoolean(objectName(), QStringLiteral("vtiHistory"), true));
        box->setVisible(vtiHistory->isChecked());
    }
    connect(vtiHistory, &QPushButton::toggled, this, [this, box](bool AOn) {
        box->setVisible(AOn);
        if (TGlobalConfig *c = GlobalConfig())
            c->WriteBoolean(objectName(), QStringLiteral("vtiHistory"), AOn);
        // Loads the history of the current debtor when the panel opens and empties it when the
        // panel closes.
        CurrentChanged();
    });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = NewButton(this, QStringLiteral("OK"), "btnOk");
    btnCancel = NewButton(this, QStringLiteral("Отмена"), "btnCancel");
    btnApply = NewButton(this, QStringLiteral("Применить"), "btnApply");
    // The three buttons stay hidden until SetDialog. In a list used without it there is no held
    // transaction to end, and their methods return at once.
    for (QPushButton *b : {btnOk, btnCancel, btnApply}) {
        buttons->addWidget(b);
        b->setVisible(false);
    }
    btnOk->setToolTip(QStringLiteral("Все изменения подтверждаются только по нажатию кнопки Ok"));
    btnCancel->setToolTip(btnOk->toolTip());
    root->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] { Ok(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(btnApply, &QPushButton::clicked, this, [this] { Apply(); });
    // The dialogs are run through replaceable function members, so a caller can fill in a dialog
    // and answer for it without a modal loop. True means accepted; on false the command ends
    // without writing.
    RunGroupDialog = [](TfrmJTClientDebtsGroupSettings &D) { return D.exec() == QDialog::Accepted; };
    RunDetailEditor = [](TfrmDebtDetailEditor &D) { return D.exec() == QDialog::Accepted; };
    connect(acEdit, &QPushButton::clicked, this, [this] { EditDetail(); });
    connect(acView, &QPushButton::clicked, this, [this] { ShowRecord(); });
    // A double click follows the same rule as the button, so it does nothing in the debtor view or
    // without the permission to edit.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] {
        if (acEdit->isEnabled())
            EditDetail();
    });
    // AIds goes both ways: the ids ticked at the start come in, and the final choice goes out on
    // OK. A cancel leaves the list as it was.
    ChooseClients = [this](QList<qint64> &AIds) {
        TfrmChooseClients d(this, FDB);
        d.SetChecked(AIds);
        if (d.exec() != QDialog::Accepted)
            return false;
        AIds = d.Checked();
        return true;
    };
    AskClearDate = [this](QDateTime &AOnDate) {
        QDialog d(this);
        d.setObjectName(QStringLiteral("TfrmInputValue"));
        d.setWindowTitle(QStringLiteral("Очистить"));
        auto *l = new QVBoxLayout(&d);
        l->addWidget(new QLabel(QStringLiteral("Укажите дату, до которой очистить все данные по уведомлению"), &d));
        // Proposes the start of the shown period, or the current date when that end is open.
        auto *date = NewDate(&d, PeriodDate(edFrom).isValid() ? PeriodDate(edFrom) : QDate::currentDate(), "edValue");
        auto *today = new QCheckBox(QStringLiteral("Сегодня"), &d);
        l->addWidget(date);
        l->addWidget(today);
        connect(today, &QCheckBox::toggled, date, [date](bool on) { date->setEnabled(!on); });
        auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
        l->addWidget(bb);
        connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        if (d.exec() != QDialog::Accepted)
            return false;
        // "Сегодня" is this moment, not the start of the day.
        AOnDate = today->isChecked() ? QDateTime::currentDateTime() : QDateTime(date->date(), QTime(0, 0));
        return true;
    };
    connect(acRecreate, &QPushButton::clicked, this, [this] { Recreate(); });
    connect(acClear, &QPushButton::clicked, this, [this] { Clear(); });
    connect(acNew, &QPushButton::clicked, this, [this] { NewDebtors(); });
    connect(acDelete, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(acSetState, &QPushButton::clicked, this, [this] { SetNotified(true); });
    connect(acResetState, &QPushButton::clicked, this, [this] { SetNotified(false); });
    connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(grid, &QTableWidget::itemSelectionChanged, this, [this] { CurrentChanged(); });
    connect(acSetChecked, &QPushButton::clicked, this, [this] { SetChecked(true); });
    connect(acResetChecked, &QPushButton::clicked, this, [this] { SetChecked(false); });
    connect(acGroupSettings, &QPushButton::clicked, this, [this] { GroupSettings(); });
    connect(acOptions, &QPushButton::clicked, this, [this] {
        TfrmJTClientDebtsOptions d(this, FDB);
        d.exec();
    });
    connect(acSendNotification, &QPushButton::clicked, this, [this] {
        if (ConfirmationDlg(this, QStringLiteral("Отослать отмеченные уведомления?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
            return;
        // The text is empty when the sending threw before the calls were counted, and then there
        // is no result to show.
        const QString s = SendNotification();
        if (!s.isEmpty())
            InformationDlg(this, s, {bvx_mbOK});
    });
    connect(acReadAnswers, &QPushButton::clicked, this, [this] {
        const QString s = ReadAnswers();
        if (!s.isEmpty())
            InformationDlg(this, s, {bvx_mbOK});
    });
    resize(1000, 620);
}
// Tells which view is wanted, which is not yet the view in the grid between a toggle and the end
// of the next Refresh; the grid's "detailed" property holds the latter. A box that has not been
// made yet counts as off.
bool TframeJTClientDebts::Detailed() const
{
    return chbDetails && chbDetails->isChecked();
}

namespace {

// What keeps a row selected across a refresh: the debtor's id, or a detail's id (a debtor without
// details by its negated id).
QList<qint64> RowKeys(const QTableWidget *AGrid, const QList<TDebtorRoutines::TDebtor> &ARows,
                      const QList<TDebtorRoutines::TDebtDetail> &ADetails, bool ADetailed)
{
    QList<qint64> keys;
    for (const auto &r : AGrid->selectionModel()->selectedRows()) {
        // The negated id keeps the two kinds of key apart in one list: a debtor 15 without details
        // gives -15, which cannot be mistaken for detail 15. Refresh builds its keys by the same
        // rule, and the two must stay alike or the selection is lost.
        if (ADetailed && r.row() < ADetails.size())
            keys << (ADetails[r.row()].DetailId ? ADetails[r.row()].DetailId : -ADetails[r.row()].DebtsId);
        else if (!ADetailed && r.row() < ARows.size())
            keys << ARows[r.row()].Id;
    }
    return keys;
}

} // namespace

// Reads the list for the current period, filter and view, rebuilds the grid and selects again the
// rows whose keys are still there. The keys have to be taken first, because they are looked up in
// the old lists by row number.
void TframeJTClientDebts::Refresh()
{
    // The selection was made in the view shown before a toggle; it means nothing in the other.
    const bool wasDetailed = grid->property("detailed").toBool();
    const QList<qint64> keep = wasDetailed == Detailed() ? RowKeys(grid, FRows, FDetails, wasDetailed) : QList<qint64>();
    // Emptied before the read, so that a read that throws leaves an empty list rather than rows
    // that no longer match the period and the filter.
    FRows.clear();
    FDetails.clear();
    Guarded(this, [&] {
        // The list only reads: through the read-only route when it is the session's connection.
        const auto read = [&](TbuDBConnection *DB) {
            if (Detailed())
                FDetails = R::Details(DB, PeriodDate(edFrom), PeriodDate(edTo), ClientFilter());
            else
                FRows = R::Debtors(DB, PeriodDate(edFrom), PeriodDate(edTo), ClientFilter());
        };
        // The read goes straight to FDB when the list has a connection of its own, and also when
        // RunReadOnly returns false. The lambda assigns the whole list instead of appending, so a
        // second run cannot double the rows.
        if (FDB != CurrentDBConnection() || !RunReadOnly(read))
            read(FDB);
        // Read again on each refresh because UpdateActions, called at the end, chooses the
        // permission for the recalculation by it.
        FDeletesOldRecords = R::DeletesOldRecords(FDB);
    });
    R::EndRead(FDB);
    // Holds back itemSelectionChanged while the rows are replaced and selected one by one.
    // Otherwise CurrentChanged would run for each step and load a history each time; it is called
    // once at the end instead.
    const QSignalBlocker block(grid);
    grid->clearSelection();
    // From here on the grid counts as showing the new view. SaveGridLayout and the next Refresh
    // rely on this mark, so it must change together with the columns.
    grid->setProperty("detailed", Detailed());
    if (Detailed())
        FillDetailsGrid();
    else
        FillGrid();
    grid->resizeColumnsToContents();
    // Comes after the automatic sizing so that the widths the user saved win over it, and after
    // the filling, which sets the columns the saved layout belongs to.
    LoadGridLayout(Detailed());
    const int n = Detailed() ? int(FDetails.size()) : int(FRows.size());
    for (int i = 0; i < n; ++i) {
        const qint64 key = Detailed() ? (FDetails[i].DetailId ? FDetails[i].DetailId : -FDetails[i].DebtsId) : FRows[i].Id;
        if (keep.contains(key))
            grid->selectionModel()->select(grid->model()->index(i, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Moves the current cell to the first row selected again, since the history follows the
    // current row. NoUpdate leaves the selection alone; without it a restored selection of several
    // rows would shrink.
    if (!keep.isEmpty() && grid->selectionModel()->hasSelection())
        grid->setCurrentCell(grid->selectionModel()->selectedRows().first().row(), 0, QItemSelectionModel::NoUpdate);
    CurrentChanged();
}

// Fills the debtor view from FRows. The column numbers below follow the order of the headers, so a
// column put in the middle shifts the numbers of those after it.
void TframeJTClientDebts::FillGrid()
{
    const QStringList headers{QStringLiteral("Отмечен"), QStringLiteral("Состояние"), QStringLiteral("Имя клиента"),
                              QStringLiteral("Тип уведомления"), QStringLiteral("Сумма задолженности (в базовой валюте)"),
                              QStringLiteral("Дата задолженности"), QStringLiteral("Список телефонов"),
                              QStringLiteral("Список email"), QStringLiteral("Дата начала задолженности"),
                              QStringLiteral("Дата отключения"), QStringLiteral("Ид. клиента"), QStringLiteral("Тип клиента"),
                              QStringLiteral("Филиал/реквизиты клиента"), QStringLiteral("Примечание клиента"),
                              QStringLiteral("ИНН клиента"), QStringLiteral("КПП клиента"), QStringLiteral("Группы клиента"),
                              QStringLiteral("Форма клиента"), QStringLiteral("Адрес клиента"), QStringLiteral("Текст сообщения"),
                              QStringLiteral("Текст сообщения по умолчанию"), QStringLiteral("Ресурсы договора"),
                              QStringLiteral("Примечания ресурсов"), QStringLiteral("Срок дебиторской задолженности (дни)"),
                              QStringLiteral("Дата создания"), QStringLiteral("Создал"), QStringLiteral("Дата изменения"),
                              QStringLiteral("Изменил")};
    // The colouring at the end of the loop takes the item of each column, so a header added to the
    // list also needs its own SetCell.
    grid->setColumnCount(int(headers.size()));
    grid->setHorizontalHeaderLabels(headers);
    grid->setRowCount(int(FRows.size()));
    const QString stamp = QStringLiteral("dd.MM.yyyy HH:mm:ss");
    for (int i = 0; i < FRows.size(); ++i) {
        const auto &d = FRows[i];
        SetCell(grid, i, 0, d.Checked ? QStringLiteral("✓") : QString());
        SetCell(grid, i, 1, R::NotificationStateName(d.State));
        SetCell(grid, i, 2, d.ClientCode);
        SetCell(grid, i, 3, R::NotificationTypeName(d.Type));
        SetCell(grid, i, 4, Money(d.Debt), true);
        SetCell(grid, i, 5, DateText(d.DateOn));
        SetCell(grid, i, 6, d.Phones);
        SetCell(grid, i, 7, d.Mails);
        SetCell(grid, i, 8, DateText(d.DateFrom));
        SetCell(grid, i, 9, DateText(d.DateDisconnect));
        SetCell(grid, i, 10, QString::number(d.ClientId), true);
        SetCell(grid, i, 11, d.ClientType);
        SetCell(grid, i, 12, d.CompanyInfo);
        SetCell(grid, i, 13, d.ClientRemark);
        SetCell(grid, i, 14, d.Inn);
        SetCell(grid, i, 15, d.Kpp);
        SetCell(grid, i, 16, d.ClientGroups);
        SetCell(grid, i, 17, d.ClientForm);
        SetCell(grid, i, 18, d.Address);
        SetCell(grid, i, 19, d.Text);
        SetCell(grid, i, 20, d.TextDefault);
        SetCell(grid, i, 21, d.Wires);
        SetCell(grid, i, 22, d.WireRemarks);
        // A negative length means that there is none to show, so the cell stays blank; a term of 0
        // days is shown as 0.
        SetCell(grid, i, 23, d.DebtLength() < 0 ? QString() : QString::number(d.DebtLength()), true);
        SetCell(grid, i, 24, d.CreateDt.toString(stamp));
        SetCell(grid, i, 25, d.OwnerName);
        SetCell(grid, i, 26, d.Changed.toString(stamp));
        SetCell(grid, i, 27, d.ChangerName);
        // The rows of clients in a coloured state (suspended, cancelled) are written in its colour.
        if (d.ClientStateColor >= 0)
            for (int c = 0; c < grid->columnCount(); ++c)
                grid->item(i, c)->setForeground(ColorToQColor(TColor(d.ClientStateColor)));
        // Sets off the disconnect date of debtors that have one. The 9 is the place of that column
        // in the headers and has to move with it.
        if (d.DateDisconnect.isValid())
            grid->item(i, 9)->setBackground(QColor(0xE1, 0xD0, 0xD9));
    }
}

// Fills the detailed view from FDetails. A debtor with several details takes several rows, with
// the client's name and whole debt repeated on each.
void TframeJTClientDebts::FillDetailsGrid()
{
    grid->setColumnCount(14);
    grid->setHorizontalHeaderLabels({QStringLiteral("Отмечен"), QStringLiteral("Состояние"), QStringLiteral("Имя клиента"),
                                     QStringLiteral("Балансовый счет"), QStringLiteral("Биллинговый счет"),
                                     QStringLiteral("Начало периода счета"), QStringLiteral("Конец периода счета"),
                                     QStringLiteral("Дата выставления счета"), QStringLiteral("Валюта"),
                                     QStringLiteral("Сумма задолженности"),
                                     QStringLiteral("Задолженность клиента (в базовой валюте)"),
                                     QStringLiteral("Дата задолженности"), QStringLiteral("Тип уведомления"),
                                     QStringLiteral("Текст уведомления")});
    grid->setRowCount(int(FDetails.size()));
    for (int i = 0; i < FDetails.size(); ++i) {
        const auto &d = FDetails[i];
        // A DetailId of 0 marks the row of a debtor without details. Mark and state belong to a
        // detail, so both cells stay blank there, and SelectedDetailIds leaves the row out.
        const bool own = d.DetailId != 0;
        SetCell(grid, i, 0, own && d.Checked ? QStringLiteral("✓") : QString());
        SetCell(grid, i, 1, own ? R::NotificationStateName(d.State) : QString());
        SetCell(grid, i, 2, d.ClientCode);
        // An account without a name is shown by its number, so account 42 appears as "42". With
        // neither name nor id the cell is blank.
        SetCell(grid, i, 3, d.AccountName.isEmpty() && d.AccountId ? QString::number(d.AccountId) : d.AccountName);
        SetCell(grid, i, 4, d.BillName);
        SetCell(grid, i, 5, DateText(d.BillBegin));
        SetCell(grid, i, 6, DateText(d.BillEnd));
        SetCell(grid, i, 7, DateText(d.BillDate));
        SetCell(grid, i, 8, d.Currency);
        SetCell(grid, i, 9, d.Debt.isEmpty() ? QString() : Money(d.Debt), true);
        SetCell(grid, i, 10, Money(d.DebtorDebt), true);
        SetCell(grid, i, 11, DateText(d.DateOn));
        SetCell(grid, i, 12, R::NotificationTypeName(d.Type));
        SetCell(grid, i, 13, d.NotifyText);
        // The mode's text, not one of the detail's own, is shown greyed.
        if (own && d.Text.trimmed().isEmpty())
            grid->item(i, 13)->setForeground(grid->palette().color(QPalette::Disabled, QPalette::Text));
    }
}

void TframeJTClientDebts::SaveGridLayout(bool ADetailed)
{
    // Only a grid showing that view has its layout.
    if (grid->property("detailed").toBool() != ADetailed || grid->columnCount() == 0)
        return;
    // The header state is binary, so it is kept as base64 text. Each view has its own key, grid0
    // for debtors and grid1 for details, because their columns differ.
    if (TGlobalConfig *c = GlobalConfig())
        c->WriteString(objectName(), QStringLiteral("grid%1").arg(ADetailed ? 1 : 0),
                       QString::fromLatin1(grid->horizontalHeader()->saveState().toBase64()));
}

// Applies the saved widths and order of a view. It expects the grid to have that view's columns
// already; without a saved state the header stays as it is.
void TframeJTClientDebts::LoadGridLayout(bool ADetailed)
{
    TGlobalConfig *c = GlobalConfig();
    const QString state = c ? c->ReadString(objectName(), QStringLiteral("grid%1").arg(ADetailed ? 1 : 0), QString()) : QString();
    if (!state.isEmpty())
        grid->horizontalHeader()->restoreState(QByteArray::fromBase64(state.toLatin1()));
}

// Edits the one selected detail. The actions are worked out again first, so that the button and
// the double click both pass the current test: detailed view, exactly one detail, permission to
// edit.
void TframeJTClientDebts::EditDetail()
{
    UpdateActions();
    if (!acEdit->isEnabled())
        return;
    const QList<qint64> ids = SelectedDetailIds();
    const auto it = std::find_if(FDetails.cbegin(), FDetails.cend(), [&](const auto &D) { return D.DetailId == ids.value(0); });
    if (it == FDetails.cend())
        return;
    // A copy rather than a reference into FDetails, because it is still needed after the dialog
    // has run and for the write that follows.
    const TDebtorRoutines::TDebtDetail detail = *it;
    QList<TDebtorRoutines::TDetailChoice> choices;
    QString defaultText;
    if (!Guarded(this, [&] {
            // Only a detail without a text of its own passes on a default, the text it is shown
            // with now. For one that has its own text the default stays empty, as the mode's text
            // is not known here.
            choices = R::DetailChoices(FDB, detail.DetailId);
            // The text the detail would get without one of its own.
            defaultText = detail.Text.trimmed().isEmpty() ? detail.NotifyText : QString();
        }))
        return;
    R::EndRead(FDB);
    TfrmDebtDetailEditor d(this, detail, choices, defaultText);
    if (!RunDetailEditor(d))
        return;
    // When the write throws, the method ends without marking a change or reading the list again,
    // so the selection and the rows stay as they were.
    if (!Guarded(this, [&] { R::EditDetail(FDB, detail.DetailId, d.AccountId(), d.BillId(), d.Debt(), d.Text()); }))
        return;
    MarkModified();
    Refresh();
}

// The debtors of the selected rows, in either view and each once: if details 21 and 22 both belong
// to debtor 5, the result is 5 alone. A row past the end of the loaded list gives 0 and is
// dropped.
QList<qint64> TframeJTClientDebts::SelectedIds() const
{
    QList<qint64> ids;
    for (const auto &r : grid->selectionModel()->selectedRows()) {
        const qint64 id = Detailed() ? (r.row() < FDetails.size() ? FDetails[r.row()].DebtsId : 0)
                                     : (r.row() < FRows.size() ? FRows[r.row()].Id : 0);
        if (id && !ids.contains(id))
            ids << id;
    }
    return ids;
}

// The selected details. Empty in the debtor view, and also when the selection holds just debtors
// without details, which is how the commands learn that there is nothing of a detail to change.
QList<qint64> TframeJTClientDebts::SelectedDetailIds() const
{
    QList<qint64> ids;
    if (!Detailed())
        return ids;
    for (const auto &r : grid->selectionModel()->selectedRows())
        if (r.row() < FDetails.size() && FDetails[r.row()].DetailId)
            ids << FDetails[r.row()].DetailId;
    return ids;
}

// Collects the filter from the controls at the moment of the call. The "( все )" entries give 0
// for group and type and -1 for the form, and with no branch ticked the list of branches is empty.
TDebtorRoutines::TClientFilter TframeJTClientDebts::ClientFilter() const
{
    R::TClientFilter f;
    f.ClientGroupId = cbClientGroup->currentData().toLongLong();
    f.ClientTypeId = cbClientType->currentData().toLongLong();
    f.Physical = cmbClientForm->currentData().toInt();
    for (const QAction *a : btnCompanyInfoFilter->menu()->actions())
        if (a->isChecked())
            f.CompanyInfoIds << a->data().toLongLong();
    return f;
}

void TframeJTClientDebts::SetSelCompanyInfos(const QList<qint64> &AIds)
{
    for (QAction *a : btnCompanyInfoFilter->menu()->actions()) {
        // Without this each changed tick would run the toggled handler, storing a half-set
        // selection and reading the list every time. The caption, which the handler would have
        // set, is therefore updated once after the loop.
        const QSignalBlocker b(a);
        a->setChecked(AIds.contains(a->data().toLongLong()));
    }
    UpdateCompanyInfoCaption();
}

void TframeJTClientDebts::UpdateCompanyInfoCaption()
{
    QStringList names;
    for (const QAction *a : btnCompanyInfoFilter->menu()->actions())
        if (a->isChecked())
            names << a->text();
    btnCompanyInfoFilter->setText(names.isEmpty() ? QStringLiteral("( все )") : names.join(QStringLiteral(", ")));
}

// Enables the commands by the selection, the view and the user's permissions. It runs with each
// change of the selection and at the end of each Refresh.
void TframeJTClientDebts::UpdateActions()
{
    const bool any = !SelectedIds().isEmpty();
    // In the detailed view marks, states and deletions need details; the group change works on
    // their debtors.
    const bool own = Detailed() ? !SelectedDetailIds().isEmpty() : any;
    const auto allow = [](TAllowVerb V) { return TbvxPermissions::Allow(QStringLiteral("jt_client_debts"), V, QString(), false); };
    // A recalculation that also deletes old records needs the permission to delete; otherwise the
    // permission to edit is enough.
    acRecreate->setEnabled(allow(FDeletesOldRecords ? avDelete : avEdit));
    acClear->setEnabled(allow(avDelete));
    acNew->setEnabled(allow(avNew));
    acDelete->setEnabled(own && allow(avDelete));
    acEdit->setEnabled(Detailed() && SelectedDetailIds().size() == 1 && allow(avEdit));
    for (auto *b : {acSetChecked, acResetChecked, acSetState, acResetState})
        b->setEnabled(own && allow(avEdit));
    acGroupSettings->setEnabled(any && allow(avEdit));
    // A current row can remain after the selection is cleared, so both are asked for, as in
    // ShowRecord.
    acView->setEnabled(grid->currentRow() >= 0 && grid->selectionModel()->hasSelection());
}

// Opens the viewer on the current row and returns at once with it, without waiting for it to
// close. Null means that no row was selected and nothing was opened.
QDialog *TframeJTClientDebts::ShowRecord()
{
    const int row = grid->currentRow();
    if (row < 0 || !grid->selectionModel()->hasSelection())
        return nullptr;
    QDialog *d = NewRecordViewer(this, grid, row);
    d->setWindowModality(Qt::WindowModal);
    d->show();
    return d;
}

void TframeJTClientDebts::Recreate()
{
    if (ConfirmationDlg(this, QStringLiteral("Список должников на указанный период будет пересчитан. Продолжить?"),
                        {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    // The end of the period goes first here, as the debt date, and the start second, the reverse
    // of the reading calls. Both are dates, so the compiler would not notice a swap.
    Guarded(this, [&] { R::Recreate(FDB, PeriodDate(edTo), PeriodDate(edFrom), ClientFilter()); });
    MarkModified();
    Refresh();
}

void TframeJTClientDebts::SetNotified(bool ANotified)
{
    // The view is fixed once for both the ids and the routine below. Detail ids and debtor ids are
    // plain numbers alike, and passing one kind to the routine of the other would change other
    // records.
    const bool detailed = Detailed();
    const QList<qint64> ids = detailed ? SelectedDetailIds() : SelectedIds();
    if (ids.isEmpty())
        return;
    const QString q = ANotified ? QStringLiteral("Установить состояние \"Уведомлен\"?") : QStringLiteral("Сбросить состояние \"Уведомлен\"?");
    if (ConfirmationDlg(this, q, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    Guarded(this, [&] {
        if (detailed)
            R::SetDetailsNotified(FDB, ids, ANotified);
        else
            R::SetNotified(FDB, ids, ANotified);
    });
    MarkModified();
    Refresh();
}

void TframeJTClientDebts::DeleteSelected()
{
    const bool detailed = Detailed();
    const QList<qint64> ids = detailed ? SelectedDetailIds() : SelectedIds();
    if (ids.isEmpty())
        return;
    // The ids were taken before the question, so the records deleted are the ones selected when
    // the command began.
    if (ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить выбранные записи?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    Guarded(this, [&] {
        if (detailed)
            R::DeleteDetails(FDB, ids);
        else
            R::DeleteDebtors(FDB, ids);
    });
    MarkModified();
    Refresh();
}

void TframeJTClientDebts::Clear()
{
    QDateTime on;
    if (!AskClearDate(on))
        return;
    // Works by the date alone: neither the selection nor the client filter limits what is cleared.
    // That is why a date is asked for each time and a cancel ends the command.
    Guarded(this, [&] { R::ClearBefore(FDB, on); });
    MarkModified();
    Refresh();
}

// Makes debtors for chosen clients in three steps: the choice of clients, the properties of the
// new rows, then the creation under a progress window. A cancel at any step ends the command
// without marking a change.
void TframeJTClientDebts::NewDebtors()
{
    QList<qint64> clients = FClientsList;
    if (!ChooseClients(clients))
        return;
    // Kept before the second dialog, so that the choice is offered again next time even if that
    // dialog is cancelled. An empty choice is kept too and clears the earlier one.
    FClientsList = clients;
    if (clients.isEmpty())
        return;
    TfrmJTClientDebtsGroupSettings d(this, FDB);
    d.setWindowTitle(QStringLiteral("Групповые установки свойств Уведомлений"));
    d.SetSettingMode(TfrmJTClientDebtsGroupSettings::cdgsmCreate);
    if (!RunGroupDialog(d))
        return;
    qint64 made = 0, details = 0;
    // The clients one by one under a progress window; a cancel or an error leaves none of the new rows.
    std::exception_ptr failure;
    bool cancelled = false;
    ExecuteWithProgress(this, QStringLiteral("Создание уведомлений о задолженности"), [&](TfrmProgress *AForm, qint32 &) {
        AForm->SetStatus(QStringLiteral("Создание уведомлений о задолженности"));
        AForm->SetMaxPos(int(clients.size()));
        // No exception leaves the callback: a cancel becomes a flag, and any other error is
        // carried out as an exception pointer, to be dealt with once ExecuteWithProgress has
        // returned.
        try {
            made = R::CreateForClients(FDB, clients, d.Create(), &details, [AForm](int ADone) {
                AForm->CheckCanceled(ADone);
                return true;
            });
        } catch (const EProgressCancelled &) {
            cancelled = true;
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The error is thrown again inside Guarded so that it is handled like those of the other
    // commands. A cancel is no error and ends the command without a message.
    if (cancelled || !Guarded(this, [&] {
            if (failure)
                std::rethrow_exception(failure);
        }))
        return;
    // The number made can be below the number chosen: 3 debtors with 7 details out of 5 clients
    // are reported as 3, 7 and 5.
    InformationDlg(this,
                   QStringLiteral("Было создано %1 (детализаций %2) из %3 уведомлений о задолженности")
                       .arg(made)
                       .arg(details)
                       .arg(clients.size()),
                   {bvx_mbOK});
    MarkModified();
    Refresh();
}

// Brings the buttons and the history in line with the selection. With several rows selected the
// history is that of the current one. With no selection, a hidden panel or a row outside the
// loaded list the parent is 0, which empties the history.
void TframeJTClientDebts::CurrentChanged()
{
    UpdateActions();
    const int row = grid->currentRow();
    const bool has = grid->selectionModel()->hasSelection() && vtiHistory->isChecked();
    if (Detailed() && row >= 0 && row < FDetails.size() && has)
        frameJtClientDebtsHistory->SetParent(FDetails[row].DebtsId, FDetails[row].ClientId);
    else if (!Detailed() && row >= 0 && row < FRows.size() && has)
        frameJtClientDebtsHistory->SetParent(FRows[row].Id, FRows[row].ClientId);
    else
        frameJtClientDebtsHistory->SetParent(0, 0);
}

// Sets or clears the mark for notification on the selected rows of the shown view. Unlike the
// change of the notified state, it asks no question first.
void TframeJTClientDebts::SetChecked(bool AChecked)
{
    const bool detailed = Detailed();
    const QList<qint64> ids = detailed ? SelectedDetailIds() : SelectedIds();
    if (ids.isEmpty())
        return;
    Guarded(this, [&] {
        if (detailed)
            R::SetDetailsChecked(FDB, ids, AChecked);
        else
            R::SetChecked(FDB, ids, AChecked);
    });
    MarkModified();
    Refresh();
}

void TframeJTClientDebts::GroupSettings()
{
    // Taken as debtor ids in both views, because the group change works on debtors; a debtor
    // selected through several of its details is changed once.
    const QList<qint64> ids = SelectedIds();
    if (ids.isEmpty())
        return;
    TfrmJTClientDebtsGroupSettings d(this, FDB);
    d.SetSettingMode(TfrmJTClientDebtsGroupSettings::cdgsmUpdate);
    if (!RunGroupDialog(d))
        return;
    const auto change = d.Change();
    // An accepted dialog with nothing chosen in it writes nothing and does not count as a change.
    if (!change.Any())
        return;
    Guarded(this, [&] { R::GroupUpdate(FDB, ids, change); });
    MarkModified();
    Refresh();
}

// Takes in waiting answers, places the calls and queues the letters, then returns one line of
// counts. In a dialog the earlier changes are committed by this, so a later Cancel can no longer
// take them back.
QString TframeJTClientDebts::SendNotification()
{
    QString summary;
    // Calls and letters leave the program at once: the changes made so far go first, and the
    // sending commits its own records.
    if (FDialog) {
        Apply();
        // Has to follow Apply, which commits the earlier changes while the transaction is still
        // held. From here the sending can commit its own records.
        R::HoldTransaction(FDB, false);
    }
    Guarded(this, [&] {
        // Answers already in the spool are taken in before new calls are placed in the same
        // folder.
        TDebtorNotifyJob::ReadAnswers(FDB, DebtorsSpoolRoot());
        const auto r = TDebtorNotifyJob::PlaceCalls(FDB, DebtorsSpoolRoot());
        // Outside the call hours only the number put off is reported; within them the calls
        // placed, put off and without a number are given separately.
        summary = r.OutsideHours ? QStringLiteral("Звонки вне разрешённого времени: отложено %1").arg(r.Deferred)
                                 : QStringLiteral("Поставлено звонков: %1, отложено: %2, без номера: %3")
                                       .arg(r.Placed)
                                       .arg(r.Deferred)
                                       .arg(r.Refused);
        // Letters go whatever the call hours.
        summary += QStringLiteral("; писем в очереди: %1").arg(R::QueueMails(FDB));
    });
    // Stands after the guard so that the dialog holds its transaction again even when the sending
    // failed. Without it the next change would no longer wait for OK.
    if (FDialog)
        R::HoldTransaction(FDB, true);
    Refresh();
    return summary;
}

// Saves the layout and the period while the grid and the period edits still exist, since the child
// widgets go later, with the base class. A dialog still open at this point is rolled back.
TframeJTClientDebts::~TframeJTClientDebts()
{
    SaveGridLayout(Detailed());
    FPeriod->SaveState(objectName(), QStringLiteral("period"));
    if (FDialog)
        EndDialog(false);
}

// Turns the list into a dialog whose changes wait for OK. A second call does nothing; otherwise
// its rollback would drop the changes made so far.
void TframeJTClientDebts::SetDialog()
{
    if (FDialog)
        return;
    // Whatever the connection held before is not part of this dialog's work.
    if (FDB->InTransaction())
        FDB->Rollback();
    FDialog = true;
    R::HoldTransaction(FDB, true);
    for (QPushButton *b : {btnOk, btnCancel, btnApply})
        b->setVisible(true);
    // There is nothing to apply yet; MarkModified enables the button with the first change.
    btnApply->setEnabled(false);
}

void TframeJTClientDebts::MarkModified()
{
    FModified = true;
    // Outside a dialog FDialog is false, so the button stays disabled.
    if (btnApply)
        btnApply->setEnabled(FDialog);
}

// Commits the changes made so far and leaves the dialog open with its transaction still held. A
// later Cancel takes back just what was changed after this.
void TframeJTClientDebts::Apply()
{
    if (!FDialog)
        return;
    if (FDB->InTransaction())
        Guarded(this, [&] { FDB->Commit(); });
    FModified = false;
    btnApply->setEnabled(false);
}

void TframeJTClientDebts::Ok()
{
    if (!FDialog)
        return;
    qint64 marked = 0;
    // Counts the marks of the whole period without the client filter, so a marked debtor that the
    // filter hides is counted as well. The warning does not stop the closing.
    Guarded(this, [&] { marked = R::CheckedCount(FDB, PeriodDate(edFrom), PeriodDate(edTo)); });
    if (marked == 0)
        WarningDlg(this,
                   QStringLiteral("Вы не отметили для уведомления ни одной записи \n(Операции\\Установить состояние "
                                  "\"Отмечен для уведомления\")"),
                   {bvx_mbOK});
    // The transaction must be ended before Finish. Finish may close the window, and closeEvent
    // rolls back a dialog that is still open; once FDialog is false that call does nothing.
    EndDialog(true);
    Finish(true);
}

void TframeJTClientDebts::Cancel()
{
    if (!FDialog)
        return;
    EndDialog(false);
    Finish(false);
}

// Hands the result to the owner when one has set OnEnd, and then leaves the closing to it;
// otherwise the window closes itself.
void TframeJTClientDebts::Finish(bool AOk)
{
    if (OnEnd)
        OnEnd(AOk);
    else
        close();
}

// The one place where a dialog ends, by commit or by rollback. FDialog is cleared first, so the
// calls that follow from closeEvent and the destructor return at once and cannot undo a commit.
void TframeJTClientDebts::EndDialog(bool ACommit)
{
    if (!FDialog)
        return;
    FDialog = false;
    // The hold is released before the commit or rollback, so the connection is left in its
    // ordinary state even when no transaction is open.
    R::HoldTransaction(FDB, false);
    if (FDB->InTransaction()) {
        if (ACommit)
            Guarded(this, [&] { FDB->Commit(); });
        else
            FDB->Rollback();
    }
    FModified = false;
}

void TframeJTClientDebts::closeEvent(QCloseEvent *AEvent)
{
    // Closing any other way than OK takes the changes back.
    EndDialog(false);
    QWidget::closeEvent(AEvent);
}

// Takes in the waiting answers and reads the list again to show the new states. The result is
// empty when the reading threw; with no answers waiting it still reports 0.
QString TframeJTClientDebts::ReadAnswers()
{
    QString summary;
    Guarded(this, [&] { summary = QStringLiteral("Получено ответов: %1").arg(TDebtorNotifyJob::ReadAnswers(FDB, DebtorsSpoolRoot())); });
    Refresh();
    return summary;
}


QAction *AddDebtorListAction(QMenu *AMenu, QWidget *AMainWindow)
{
    QAction *list = AMenu->addAction(QStringLiteral("Список должников"));
    list->setObjectName(QStringLiteral("acJTClientDebts"));
    // The main window is the context of the connection, so the action stops opening lists once
    // that window is gone. Each use creates a new list on the session's current connection.
    QObject::connect(list, &QAction::triggered, AMainWindow, [AMainWindow] {
        auto *f = new TframeJTClientDebts;
        // Its changes wait in the connection's transaction until OK: nothing else may use the
        // connection meanwhile.
        f->setWindowModality(Qt::ApplicationModal);
        // Comes before the first Refresh because it rolls back whatever the connection held. The
        // constructor does not load the rows itself, so the Refresh after showing the window is
        // what fills the list.
        f->SetDialog();
        ShowAppWindow(AMainWindow, f);
        f->Refresh();
    });
    return list;
}

// The agent-fee count dialog, the job monitor and the agency fees list (see the header).
#include "billing/agent_fees_forms.h"
#include "tariffs/tariff_calc_window.h"

#include "billing/data/agent_fee_routines.h"

#include "clientcard/contracts_list_routines.h"
#include "session/session_db_helpers.h"
#include "ui/nullable_date_edit.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/dbg.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "base/wait_cursor.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"
#include "ui/ui_texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace {

// Bare for the billing mode, followed by a mode suffix for the other two.
// TframeAgencyFees::preload() builds the same name to read back the dates the dialog saved, so
// SelectSrvFeesSuffix() and AgencyFeesSuffix() must keep giving the same words for matching modes.
const QString kSection = QStringLiteral("frmSelectServicesForFees");
// With a mode suffix, the section where Confirm() leaves the counted period for the list.
// preload() gives the list window the same composed name.
const QString kListSection = QStringLiteral("frameAgencyFees");
const QString kJobCode = QStringLiteral("t_count_agent_fees");

// Swaps the first item of the client area's layout for ABody, stretched to fill the space. The
// cast is unchecked, so AClient must already have a QVBoxLayout. Deleting the taken item frees the
// layout entry, not a widget it pointed to.
void PutIntoClient(QWidget *AClient, QWidget *ABody)
{
    auto *v = static_cast<QVBoxLayout *>(AClient->layout());
    delete v->takeAt(0);
    v->insertWidget(0, ABody, 1);
}

// The whole part of the value is the day and the fraction is the time, so floor drops the time:
// 45000.75 becomes 45000 and gives that day at 00:00:00.
QDateTime DayStart(TDateTime AValue)
{
    return QDateTime(DateTimeToQDateTime(std::floor(AValue)).date(), QTime(0, 0));
}

// The last second of the same day, so that a range closed with it takes in the whole final day:
// 45000.25 gives 45000 at 23:59:59.
QDateTime DayEnd(TDateTime AValue)
{
    return QDateTime(DateTimeToQDateTime(std::floor(AValue)).date(), QTime(23, 59, 59));
}

// Milliseconds since the first call, which starts the clock and so returns about 0. The cut to 32
// bits makes the count start over after some 49 days; IdleProc() copes with a value lower than the
// last one.
quint32 SystemTick()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return quint32(t.elapsed());
}

} // namespace

QString SelectSrvFeesSuffix(TSelectSrvFeesMode AMode)
{
    switch (AMode) {
    case sfmBilling:
        return QStringLiteral("Billing");
    case sfmSrvGroupTraffic:
        return QStringLiteral("SrvGroupTraffic");
    case sfmSrvGroupTariff:
        return QStringLiteral("SrvGroupTariff");
    }
    // Reached by a value outside the three enumerators; the empty suffix then leaves the bare
    // section name.
    return QString();
}

// Two-way choice: whatever is not afmSrvGrTraffic gets the tariff suffix.
QString AgencyFeesSuffix(TAgencyFeesMode AMode)
{
    return AMode == afmSrvGrTraffic ? QStringLiteral("SrvGroupTraffic") : QStringLiteral("SrvGroupTariff");
}

TbuDBConnection *AgentFeesConnection()
{
    return CurrentDBConnection();
}

// ---------------------------------------------------------------- the count dialog

TfrmSelectServicesForFees::TfrmSelectServicesForFees(QWidget *AOwner) : TswDataFormDialog(AOwner)
{
    setObjectName(QStringLiteral("frmSelectServicesForFees"));
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    resize(640, 480);
    auto *body = new QWidget(FClient);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(8, 8, 8, 4);
    auto *g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("Диапазон дат с"), body), 0, 0);
    edDate1 = new QDateEdit(body);
    edDate1->setObjectName(QStringLiteral("edDate1"));
    g->addWidget(edDate1, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("по"), body), 0, 2);
    edDate2 = new QDateEdit(body);
    edDate2->setObjectName(QStringLiteral("edDate2"));
    g->addWidget(edDate2, 0, 3);
    // Both dates start at 0, which Confirm() takes as "no date" and refuses, so a period has to
    // come from the saved settings or from the user.
    for (QDateEdit *e : {edDate1, edDate2}) {
        e->setCalendarPopup(true);
        PrepareNullableDateEdit(e);
        SetDateEditValue(e, 0);
    }
    g->addWidget(new QLabel(QStringLiteral("Валюта расчета:"), body), 1, 0);
    cbxCurrency = new QComboBox(body);
    cbxCurrency->setObjectName(QStringLiteral("cbxCurrency"));
    g->addWidget(cbxCurrency, 1, 1, 1, 3);
    chbStartJob = new QCheckBox(body);
    chbStartJob->setObjectName(QStringLiteral("chbStartJob"));
    g->addWidget(chbStartJob, 2, 0, 1, 4);
    g->setColumnStretch(4, 1);
    v->addLayout(g);
    pnlMakeOper = new QWidget(body);
    pnlMakeOper->setObjectName(QStringLiteral("pnlMakeOper"));
    auto *h = new QHBoxLayout(pnlMakeOper);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new QLabel(QStringLiteral("Выполнять начисление на услуги"), pnlMakeOper));
    cbxMakeOper = new QComboBox(pnlMakeOper);
    cbxMakeOper->setObjectName(QStringLiteral("cbxMakeOper"));
    h->addWidget(cbxMakeOper, 1);
    v->addWidget(pnlMakeOper);
    edFilter = new QLineEdit(body);
    edFilter->setObjectName(QStringLiteral("edFilter"));
    edFilter->setPlaceholderText(QStringLiteral("Фильтр по клиенту, договору или группе услуг"));
    v->addWidget(edFilter);
    tvGroups = new QTreeWidget(body);
    tvGroups->setObjectName(QStringLiteral("tvGroups"));
    tvGroups->setRootIsDecorated(false);
    tvGroups->setHeaderLabels({QStringLiteral("Клиент"), QStringLiteral("Договор"), QStringLiteral("Группа услуг")});
    v->addWidget(tvGroups, 1);
    PutIntoClient(FClient, body);
    // A row stays visible if one of its columns contains the text in either case; an empty text
    // shows them all. Hiding leaves check marks alone, so groups ticked under different filters
    // add up, and Confirm() collects them whether visible or not.
    connect(edFilter, &QLineEdit::textChanged, this, [this](const QString &T) {
        for (int i = 0; i < tvGroups->topLevelItemCount(); ++i) {
            QTreeWidgetItem *it = tvGroups->topLevelItem(i);
            bool match = T.isEmpty();
            for (int c = 0; c < tvGroups->columnCount() && !match; ++c)
                match = it->text(c).contains(T, Qt::CaseInsensitive);
            it->setHidden(!match);
        }
    });

    // The currencies, names shown, the code kept; the first one chosen.
    TWaitCursorGuard wait;
    // Without a connection both boxes stay empty, and Confirm() later stops on the missing
    // currency.
    if (TbuDBConnection *db = AgentFeesConnection()) {
        for (const TAgentFeeChoice &c : TAgentFeeRoutines::Currencies(db))
            cbxCurrency->addItem(c.Name, c.Code);
        for (const TAgentFeeChoice &c : TAgentFeeRoutines::MakeOperKinds(db))
            cbxMakeOper->addItem(c.Name, c.Code);
    }
    if (cbxCurrency->count() > 0)
        cbxCurrency->setCurrentIndex(0);
    // Comes last because it writes to chbStartJob, which must exist by then. A caller may still
    // choose another mode before the dialog is shown.
    SetSelectSrvFeesMode(sfmBilling);
}

// Call it before the first show. The title and the check box follow at once, but the group list,
// the pnlMakeOper panel and the saved settings are taken from the mode once, in showEvent().
void TfrmSelectServicesForFees::SetSelectSrvFeesMode(TSelectSrvFeesMode AValue)
{
    FSelectSrvFeesMode = AValue;
    // The same check box carries two meanings: here it asks for the job to be queued
    // automatically, in the group modes below it asks for test charges, which depend on a
    // permission.
    if (AValue == sfmBilling) {
        setWindowTitle(QStringLiteral("Выбор клиентов"));
        chbStartJob->setText(QStringLiteral("Поставить задание в очередь автоматически"));
        chbStartJob->setToolTip(QString());
        chbStartJob->setEnabled(true);
        return;
    }
    setWindowTitle(AValue == sfmSrvGroupTraffic ? QStringLiteral("Выбор группы услуг трафика для расчета")
                                                : QStringLiteral("Выбор группы услуг тарифа для расчета"));
    chbStartJob->setText(QStringLiteral("Начисление на операционные счета"));
    chbStartJob->setToolTip(QStringLiteral("Начисления с типом операции \"Тестовая\" на оп. счета услуг группы услуг "
                                           "тарифа по выбранному трафику"));
    chbStartJob->setEnabled(TbvxPermissions::Allow(QStringLiteral("agency_fees_make_oper"), avNew, QString(), true));
}

// Keeps dates and currency apart by mode: "frmSelectServicesForFees" for billing,
// "frmSelectServicesForFeesSrvGroupTraffic" for the traffic mode.
QString TfrmSelectServicesForFees::Section() const
{
    return FSelectSrvFeesMode == sfmBilling ? kSection : kSection + SelectSrvFeesSuffix(FSelectSrvFeesMode);
}

// Holds the last chosen group, keyed by the number of the mode: sfmSrvGroupTraffic is 1, giving
// "frmSelectServicesForFees\1". Reordering the enumerators would make one mode read the choice
// saved by another.
QString TfrmSelectServicesForFees::GroupSection() const
{
    return kSection + QLatin1Char('\\') + QString::number(int(FSelectSrvFeesMode));
}

// Rebuilds the list from the database. ServiceGroupId must be set beforehand, since the row with
// that id becomes the current one in the group modes. Without a connection the list is left empty.
void TfrmSelectServicesForFees::FillGroups()
{
    tvGroups->clear();
    const bool billing = FSelectSrvFeesMode == sfmBilling;
    // Billing takes several groups through check boxes, so row selection is switched off there;
    // the other modes take exactly one group, the current row.
    tvGroups->setSelectionMode(billing ? QAbstractItemView::NoSelection : QAbstractItemView::SingleSelection);
    TbuDBConnection *db = AgentFeesConnection();
    if (!db)
        return;
    for (const TAgentFeeGroup &g : TAgentFeeRoutines::TelephonyGroups(db)) {
        auto *it = new QTreeWidgetItem(tvGroups);
        const qint64 id = g.ServiceGroupId;
        // The id travels with the row in column 0; Confirm() reads it back from there, not from
        // the visible texts.
        it->setData(0, Qt::UserRole, id);
        it->setText(0, g.ClientName);
        it->setText(1, g.ContractIdent);
        it->setText(2, g.Name);
        if (billing) {
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(0, Qt::Unchecked);
        } else if (id == ServiceGroupId) {
            tvGroups->setCurrentItem(it);
        }
    }
    for (int c = 0; c < tvGroups->columnCount(); ++c)
        tvGroups->resizeColumnToContents(c);
    if (QTreeWidgetItem *cur = tvGroups->currentItem())
        tvGroups->scrollToItem(cur);
}

// Show events can come again when a hidden dialog reappears, so FPrepared limits the preparation
// to the first one; a second pass would overwrite what the user has entered.
void TfrmSelectServicesForFees::showEvent(QShowEvent *Event)
{
    if (!FPrepared) {
        FPrepared = true;
        TWaitCursorGuard wait;
        pnlMakeOper->setVisible(FSelectSrvFeesMode == sfmBilling);
        // Selects the kind whose data is 0. If there is none, findData() returns -1 and qMax turns
        // it into 0, the first entry.
        if (FSelectSrvFeesMode == sfmBilling)
            cbxMakeOper->setCurrentIndex(qMax(0, cbxMakeOper->findData(0)));
        chbStartJob->setChecked(_StartJob);
        TGlobalConfig *cfg = GlobalConfig();
        if (FSelectSrvFeesMode != sfmBilling && cfg) {
            // Kept as text: ids are 64-bit.
            bool ok = false;
            // A missing or malformed text leaves ok false, and the group given by the caller
            // stays. A saved id above 0 takes precedence over the caller's.
            const qint64 saved = cfg->ReadString(GroupSection(), QStringLiteral("SrvgrId"), QString()).toLongLong(&ok);
            if (ok && saved > 0)
                ServiceGroupId = saved;
        }
        // Must follow the reading of the saved id, because the preselected row is found by
        // ServiceGroupId while the list is filled.
        FillGroups();
        if (cfg) {
            SetDateEditValue(edDate1, cfg->ReadFloat(Section(), QStringLiteral("date1s"), 0));
            SetDateEditValue(edDate2, cfg->ReadFloat(Section(), QStringLiteral("date2s"), 0));
            // USD is the default where nothing was saved. A code that is not in the list gives -1,
            // and the entry chosen in the constructor remains.
            const int i = cbxCurrency->findData(cfg->ReadString(Section(), QStringLiteral("curr"), QStringLiteral("USD")));
            if (i >= 0)
                cbxCurrency->setCurrentIndex(i);
        }
        if (cbxCurrency->currentIndex() < 0 && cbxCurrency->count() > 0)
            cbxCurrency->setCurrentIndex(0);
    }
    TswDataFormDialog::showEvent(Event);
}

// Validates the input, then saves the settings, then queues the jobs or keeps the chosen group. A
// failed check throws before anything is written. FD1, FD2 and FCurrency are filled ahead of the
// checks, so callers may rely on them only after OK.
void TfrmSelectServicesForFees::Confirm()
{
    FD1 = DateEditValue(edDate1);
    FD2 = DateEditValue(edDate2);
    // 0 stands for an empty date. Equal dates pass as a one-day period; 45001 to 45000 is refused.
    if (FD1 <= 0 || FD2 <= 0 || FD1 > FD2)
        throw EbvxException(QStringLiteral("Укажите правильный диапазон дат"));
    // With nothing selected, currentData() is an invalid variant and becomes an empty string,
    // which the next check catches.
    FCurrency = cbxCurrency->currentData().toString();
    if (FCurrency.isEmpty())
        throw EbvxException(QStringLiteral("Укажите валюту"));
    const bool billing = FSelectSrvFeesMode == sfmBilling;
    qint64 chosen = 0;
    QList<qint64> checked;
    if (billing) {
        for (int i = 0; i < tvGroups->topLevelItemCount(); ++i)
            if (tvGroups->topLevelItem(i)->checkState(0) == Qt::Checked)
                checked << tvGroups->topLevelItem(i)->data(0, Qt::UserRole).toLongLong();
        if (checked.isEmpty())
            throw EbvxException(QStringLiteral("Выберите группу услуг"));
    } else {
        QTreeWidgetItem *cur = tvGroups->currentItem();
        // The current row survives filtering, so a hidden one is refused: otherwise a group the
        // user no longer sees would be counted.
        if (!cur || cur->isHidden())
            throw EbvxException(QStringLiteral("Выберите группу услуг"));
        chosen = cur->data(0, Qt::UserRole).toLongLong();
    }
    // Written before the jobs are queued, so the dates and the currency are remembered even if
    // queueing throws.
    if (TGlobalConfig *cfg = GlobalConfig()) {
        cfg->WriteFloat(Section(), QStringLiteral("date1s"), FD1);
        cfg->WriteFloat(Section(), QStringLiteral("date2s"), FD2);
        cfg->WriteString(Section(), QStringLiteral("curr"), FCurrency);
        if (!billing) {
            // The list of the counted rows opens on the counted period.
            const QString list = kListSection + SelectSrvFeesSuffix(FSelectSrvFeesMode);
            cfg->WriteDateTime(list, QStringLiteral("period.from"), DateTimeToQDateTime(FD1));
            cfg->WriteDateTime(list, QStringLiteral("period.to"), DateTimeToQDateTime(FD2));
            cfg->WriteInteger(list, QStringLiteral("period."), PeriodCodeCustom);
        }
    }
    if (billing) {
        // One job row per checked group, written and committed together.
        TAgentFeeRoutines::QueueBillingCount(AgentFeesConnection(), checked, DayStart(FD1), DayStart(FD2), FCurrency,
                                             cbxMakeOper->currentData());
        // Set after the call has returned: if queueing throws, CheckedGroups keeps its former
        // value.
        CheckedGroups = checked;
    } else {
        ServiceGroupId = chosen;
    }
    // Hands the choice back to the caller; the dialog itself starts nothing on the strength of it.
    _StartJob = chbStartJob->isChecked();
    // Counterpart of the read in showEvent(): the id goes out as text so that it comes back whole.
    if (!billing)
        if (TGlobalConfig *cfg = GlobalConfig())
            cfg->WriteString(GroupSection(), QStringLiteral("SrvgrId"), QString::number(ServiceGroupId));
}

// The base class goes first because it may refuse the close by setting caNone. Confirm() then runs
// for OK alone; a cancelled dialog saves no settings and queues no job.
void TfrmSelectServicesForFees::DoClose(TCloseAction &Action)
{
    TswDataFormDialog::DoClose(Action);
    if (Action != caNone && ModalResult() == mrOk)
        SaveOnClose([this] { Confirm(); }, Action);
}

// ---------------------------------------------------------------- the job monitor

TfrmCountAFMonitor::TfrmCountAFMonitor(QWidget *AOwner) : TswDataFormDialog(AOwner)
{
    setObjectName(QStringLiteral("frmCountAFMonitor"));
    // A replacement clock has to be set before the window is shown, since showEvent() takes its
    // first reading from it.
    Tick = SystemTick;
    auto *body = new QWidget(FClient);
    body->setObjectName(QStringLiteral("pnlMain"));
    auto *g = new QGridLayout(body);
    g->setContentsMargins(10, 10, 10, 4);
    auto *l1 = new QLabel(QStringLiteral("Состояние:"), body);
    g->addWidget(l1, 0, 0);
    lblState = new QLabel(body);
    lblState->setObjectName(QStringLiteral("lblState"));
    g->addWidget(lblState, 0, 1);
    auto *l2 = new QLabel(QStringLiteral("Записей:"), body);
    g->addWidget(l2, 1, 0);
    lblCounts = new QLabel(body);
    lblCounts->setObjectName(QStringLiteral("lblCounts"));
    g->addWidget(lblCounts, 1, 1);
    pbProgress = new QProgressBar(body);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setTextVisible(false);
    g->addWidget(pbProgress, 2, 0, 1, 2);
    pnlError = new QWidget(body);
    pnlError->setObjectName(QStringLiteral("pnlError"));
    auto *h = new QHBoxLayout(pnlError);
    h->setContentsMargins(0, 0, 0, 0);
    auto *l3 = new QLabel(QStringLiteral("Последняя\r\nошибка:"), pnlError);
    l3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    h->addWidget(l3);
    mmError = new QPlainTextEdit(pnlError);
    mmError->setObjectName(QStringLiteral("mmError"));
    mmError->setReadOnly(true);
    mmError->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmError->setFixedHeight(70);
    h->addWidget(mmError, 1);
    g->addWidget(pnlError, 3, 0, 1, 2);
    g->setColumnStretch(1, 1);
    // Stays hidden until Poll() meets the first error with a text, which opens it and refits the
    // height.
    pnlError->hide();
    PutIntoClient(FClient, body);
    // Presses on the panels and labels move the window.
    for (QWidget *w : {static_cast<QWidget *>(body), pnlError, static_cast<QWidget *>(l1), static_cast<QWidget *>(l2),
                       static_cast<QWidget *>(l3), static_cast<QWidget *>(lblState), static_cast<QWidget *>(lblCounts)})
        w->installEventFilter(this);
    SetDialogButtons(TswDlgButtons(dbCancel), QString(), QStringLiteral("Закрыть"), QString());
    resize(380, 150);
}

// Covers a window destroyed without passing through DoClose(); after Finish() it does nothing.
TfrmCountAFMonitor::~TfrmCountAFMonitor()
{
    UnRegIdle();
}

// Asks the connection to call IdleProc() when idle. Without a connection FRegistered stays false,
// so a later call can try again.
void TfrmCountAFMonitor::RegIdle()
{
    if (FRegistered)
        return;
    if (TBrovixConnection *c = CurrentConnection()) {
        // UnRegIdle() passes the same object, tag address and name with an empty callable, so the
        // two places must change together. The QPointer turns a call that arrives after the window
        // is gone into a no-op.
        c->RegDBIdleProc({this, &FTag, QStringLiteral("TfrmCountAFMonitor"),
                          [self = QPointer<TfrmCountAFMonitor>(this)](TbuDBConnection *Sender) {
                              if (self)
                                  self->IdleProc(Sender);
                          }});
        FRegistered = true;
    }
}

// May be called repeatedly: Finish() and the destructor both reach it, and FRegistered lets the
// first call through alone. The flag is cleared even if the connection has gone in the meantime.
void TfrmCountAFMonitor::UnRegIdle()
{
    if (!FRegistered)
        return;
    if (TBrovixConnection *c = CurrentConnection())
        c->UnRegDBIdleProc({this, &FTag, QStringLiteral("TfrmCountAFMonitor"), {}});
    FRegistered = false;
}

void TfrmCountAFMonitor::showEvent(QShowEvent *Event)
{
    TswDataFormDialog::showEvent(Event);
    // Showing the window again neither registers it twice nor restarts the polling of a job that
    // has already ended.
    if (FPolling || FJobEnded)
        return;
    // Must be set before the first Poll() below, which returns at once while FPolling is false.
    FPolling = true;
    FitHeight();
    RegIdle();
    FLastTick = Tick();
    TbuDBConnection *db = AgentFeesConnection();
    // Polls straight away, so the state appears without a second's wait. Inside a transaction this
    // is skipped, and IdleProc() picks it up later.
    if (db && db->Connected() && !db->InTransaction())
        GuardedCall([this] { Poll(); });
}

void TfrmCountAFMonitor::IdleProc(TbuDBConnection *Sender)
{
    if (!FPolling || !Sender || !Sender->Connected() || Sender->InTransaction())
        return;
    const quint32 now = Tick();
    // The clock has gone back, so counting restarts from the new reading. With 2000 stored and 500
    // read, the unsigned difference would be huge and would trigger a poll at once; instead the
    // next one comes after 1500.
    if (now < FLastTick)
        FLastTick = now;
    // Strictly more than a second: after a poll at 5000, a call at 6000 is passed over and one at
    // 6001 polls.
    if (now - FLastTick > 1000) {
        // Stored before the query, so a poll that throws is not repeated on the very next idle
        // call but a second later.
        FLastTick = now;
        Poll();
    }
}

// Reads the request's status and shows it. Status 0 is finished, 1 is waiting to start, and any
// other value counts as being processed. Status 0 also ends the polling through Finish().
void TfrmCountAFMonitor::Poll()
{
    if (!isVisible() || !FPolling)
        return;
    TbuDBConnection *db = AgentFeesConnection();
    TAgentFeeJobStatus job;
    // No row for the request: the labels keep their last state and polling goes on, so a row that
    // appears later is still picked up.
    if (!TAgentFeeRoutines::JobStatus(db, RequestId, job)) {
        DbgOut(QStringLiteral("jt_code \"t_count_agent_fees\" not exist in jt_status view"));
        return;
    }
    const qint64 total = job.Total, processed = job.Processed, errors = job.Errors;
    const qint64 status = job.Status;
    const QString error = job.Error;
    // Shared by the running and the finished state. For 40 records, 12 processed and 3 failed, the
    // label reads "всего: 40, обработано: 12, ошибок: 3"; the last part is left out at 0 errors.
    const auto ShowCounts = [&] {
        QString text = QStringLiteral("всего: %1, обработано: %2").arg(total).arg(processed);
        if (errors > 0)
            text = QStringLiteral("%1, ошибок: %2").arg(text).arg(errors);
        lblCounts->setText(text);
        // The upper end is at least 1, because Qt draws a bar with the range 0 to 0 as a busy
        // indicator. That look is kept for the waiting state below.
        pbProgress->setRange(0, int(qMax<qint64>(total, 1)));
        // Held within the range, as QProgressBar ignores a value outside it: 45 processed out of
        // 40 shows as 40.
        pbProgress->setValue(int(qMin(processed, qMax<qint64>(total, 1))));
        pbProgress->setProperty("state", errors > 0 ? QStringLiteral("error") : QStringLiteral("normal"));
        pbProgress->setStyleSheet(errors > 0 ? QStringLiteral("QProgressBar::chunk { background: #d83b3b; }") : QString());
        if (errors > 0 && !error.isEmpty()) {
            mmError->setPlainText(error);
            // The text is renewed at each poll that reports an error, but the panel is opened and
            // the window resized just the first time, so later polls do not disturb a size the
            // user has set.
            if (!FErrorShown) {
                FErrorShown = true;
                if (QWidget *grabber = QWidget::mouseGrabber())
                    grabber->releaseMouse();
                pnlError->show();
                FitHeight();
            }
        }
    };
    if (status == 0) {
        lblState->setText(QStringLiteral("Завершено"));
        // The final figures are put up before Finish(), after which no further poll would refresh
        // them.
        ShowCounts();
        Finish(true);
    } else if (status == 1) {
        lblState->setText(QStringLiteral("Ожидание запуска"));
        lblCounts->clear();
        // Range 0 to 0 makes the bar run as a busy indicator, since there are no figures to show
        // yet.
        pbProgress->setRange(0, 0);
    } else {
        lblState->setText(QStringLiteral("Обработка"));
        ShowCounts();
    }
}

// Stops the polling in both endings: true when the job is done, false when the window is closed
// earlier. The second case leaves the job itself alone, as nothing here cancels it.
void TfrmCountAFMonitor::Finish(bool AJobEnded)
{
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    UnRegIdle();
    FPolling = false;
    if (AJobEnded) {
        // Keeps showEvent() from starting the polling anew when the finished window is shown
        // again.
        FJobEnded = true;
        // OK replaces the close button. DoClose() takes mrOk as the sign that this method has
        // already run.
        SetDialogButtons(TswDlgButtons(dbOk), QString(), QString(), QString());
        raise();
        activateWindow();
        QApplication::beep();
    }
}

// Takes the height from the current contents, so the window grows when the error panel opens, and
// keeps the width at 380 or more after adjustSize().
void TfrmCountAFMonitor::FitHeight()
{
    adjustSize();
    resize(qMax(width(), 380), sizeHint().height());
}

void TfrmCountAFMonitor::DoClose(TCloseAction &Action)
{
    TswDataFormDialog::DoClose(Action);
    if (Action == caNone)
        return;
    // A close by OK follows Finish(true); any other close still has to stop the polling here.
    if (ModalResult() != mrOk)
        Finish(false);
    if (FOnClose) {
        // Moved out and cleared before the call, so that a close started from within the callback
        // cannot run it a second time. The window still exists at this point, and the callback may
        // read its fields.
        TOnClose callback = std::move(FOnClose);
        FOnClose = nullptr;
        GuardedCall([&] { callback(this); });
    }
}

void TfrmCountAFMonitor::mousePressEvent(QMouseEvent *Event)
{
    // The move is handed to the window system, which needs a native window; windowHandle() is null
    // until there is one.
    if (Event->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        return;
    }
    TswDataFormDialog::mousePressEvent(Event);
}

// Gives the panels and labels the same drag as the bare window area. The error memo is not among
// the watched widgets, so its text can still be selected with the mouse.
bool TfrmCountAFMonitor::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonPress) {
        auto *w = qobject_cast<QWidget *>(Watched);
        // Widgets with a cursor of their own keep their presses, as do buttons other than the left
        // one. Returning true below ends the handling of a press that started a move.
        if (w && !w->testAttribute(Qt::WA_SetCursor) && static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton
            && windowHandle()) {
            windowHandle()->startSystemMove();
            return true;
        }
    }
    return TswDataFormDialog::eventFilter(Watched, Event);
}

// The window frees itself on close, so the caller must not delete it afterwards or use the
// returned pointer past that moment; ACallback is the place for the last access.
TfrmCountAFMonitor *ShowCountAFMonitor(QWidget *AOwner, const QString &ACaption, qint64 ARequestId,
                                       TfrmCountAFMonitor::TOnClose ACallback)
{
    auto *f = new TfrmCountAFMonitor(AOwner);
    // The request id and the callback are set before show(), since showEvent() may poll at once
    // and needs the id.
    f->RequestId = ARequestId;
    // Makes it a top-level window even with an owner. Both flags are set before show(), because
    // changing window flags hides a widget that is already visible.
    f->setWindowFlag(Qt::Window);
    f->setWindowFlag(Qt::WindowStaysOnTopHint);
    f->SetFreeOnClose(true);
    f->FOnClose = std::move(ACallback);
    f->setWindowTitle(ACaption);
    f->show();
    return f;
}

// ---------------------------------------------------------------- the agency fees list

TframeAgencyFees::TframeAgencyFees(QWidget *Parent) : TRowsWindow(kListSection + AgencyFeesSuffix(afmSrvGrTraffic), Parent)
{
    setWindowTitle(QStringLiteral("Клиентский трафик"));
    AddPeriod(QStringLiteral("Период "), pdMonth, false);
    acView->setText(QStringLiteral("Просмотреть"));
    acClear = new QAction(QStringLiteral("Очистить"), this);
    acClear->setObjectName(QStringLiteral("acClear"));
    acClear->setToolTip(QStringLiteral("Удалить все данные, связанные с тестовыми начислениями в указанном периоде"));
    connect(acClear, &QAction::triggered, this, [this] { Guarded([this] { acClearExecute(); }); });
    acTarifCalc = new QAction(QStringLiteral("Тарифный калькулятор"), this);
    acTarifCalc->setObjectName(QStringLiteral("acTarifCalc"));
    acTarifCalc->setToolTip(acTarifCalc->text());
    connect(acTarifCalc, &QAction::triggered, this, [this] { Guarded([this] { OpenCalculator(); }); });
    tbData->addAction(acClear);
    tbData->addAction(acTarifCalc);
    // The names are also keys: OpenCalculator() reads call_dt, wire, phone and value by them, and
    // the hints below are matched by them. Renaming a column means changing those places as well.
    grid->SetColumns({{QStringLiteral("agency_fee_id"), QString(), false},
                      {QStringLiteral("call_dt"), QStringLiteral("Дата/время")},
                      {QStringLiteral("call_id"), QStringLiteral("ID звонка"), false},
                      {QStringLiteral("service_name"), QStringLiteral("Услуга")},
                      {QStringLiteral("$call_type_name"), QStringLiteral("Тип направления")},
                      {QStringLiteral("side"), QStringLiteral("Сторона"), false},
                      {QStringLiteral("phone_code"), QStringLiteral("Направление")},
                      {QStringLiteral("phone"), QStringLiteral("Номер телефона")},
                      {QStringLiteral("$zone_name"), QStringLiteral("Зона")},
                      {QStringLiteral("client_name"), QStringLiteral("Клиент (тариф)")},
                      {QStringLiteral("sg_name"), QStringLiteral("Группа услуг (тариф)")},
                      {QStringLiteral("cost"), QStringLiteral("Стоимость (в валюте услуги) (тариф)"), false},
                      {QStringLiteral("tvalue"), QStringLiteral("Окр. длительность (сек)"), false},
                      {QStringLiteral("cost_out"), QStringLiteral("Стоимость (результат)")},
                      {QStringLiteral("cost_curr"), QStringLiteral("Валюта (результат)")},
                      {QStringLiteral("wire"), QStringLiteral("CDR-линия"), false},
                      {QStringLiteral("tr_client_name"), QStringLiteral("Клиент (по г.у. трафика)"), false},
                      {QStringLiteral("tr_sg_name"), QStringLiteral("Группа услуг (трафик)")},
                      {QStringLiteral("cost_in"), QStringLiteral("Стоимость (трафик)")},
                      {QStringLiteral("in_curr"), QStringLiteral("Валюта услуги (трафик)"), false},
                      {QStringLiteral("sg_id"), QString(), false},
                      {QStringLiteral("tr_sg_id"), QString(), false},
                      {QStringLiteral("value"), QStringLiteral("Длительность (сек)"), false},
                      {QStringLiteral("in_client_name"), QStringLiteral("Клиент (трафик)"), false},
                      {QStringLiteral("out_client_name"), QStringLiteral("Клиент (2я сторона трафика)"), false},
                      {QStringLiteral("wire_ext"), QStringLiteral("CDR-линия (2й стороны трафика)"), false},
                      {QStringLiteral("cost_ext"), QStringLiteral("Стоимость (2й стороны трафика)"), false},
                      {QStringLiteral("curr_out"), QStringLiteral("Валюта (2я сторона трафика)"), false}});
    // Matched by column name, not position, so the columns can be reordered freely. A name without
    // a column is passed over.
    const std::pair<const char *, QString> hints[] = {
        {"service_name", QStringLiteral("Услуга, по тарифу которой производится пересчет")},
        {"$call_type_name", QStringLiteral("Основной тип направления")},
        {"$zone_name", QStringLiteral("Зона представителя")},
        {"client_name", QStringLiteral("Клиент выбранного тарифа")},
        {"sg_name", QStringLiteral("ГУ, по тарифам которой считаем")},
        {"cost_out", QStringLiteral("Стоимость представителя в валюте результата")},
        {"tr_sg_name", QStringLiteral("ГУ, от которой берем трафик")}};
    for (int c = 0; c < grid->Columns().size(); ++c)
        for (const auto &[name, hint] : hints)
            if (grid->Columns().at(c).Name == QLatin1String(name))
                grid->headerItem()->setToolTip(c, hint);
    ShowKeyInView = false;
    connect(grid, &TRowsGrid::currentRowChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

// Call it before Setup(), which falls back on the dates read here. ParentId is not touched and has
// to be set by the caller; without it the list stays empty.
void TframeAgencyFees::preload(TAgencyFeesMode AMode, qint64 AgencyServiceGroupId, TAgencyFeesViewModes AViewModes)
{
    FAgencyFeesMode = AMode;
    FAgencyServiceGroupId = AgencyServiceGroupId;
    FViewModes = AViewModes;
    setObjectName(kListSection + AgencyFeesSuffix(AMode));
    if (TGlobalConfig *cfg = GlobalConfig()) {
        // The section the count dialog wrote on OK, for example
        // "frmSelectServicesForFeesSrvGroupTariff". Dates never saved come back as 0, meaning no
        // period.
        const QString section = kSection + AgencyFeesSuffix(AMode);
        FDate1 = cfg->ReadFloat(section, QStringLiteral("date1s"), 0);
        FDate2 = cfg->ReadFloat(section, QStringLiteral("date2s"), 0);
    }
}

void TframeAgencyFees::Setup(TbuDBConnection *ADB)
{
    TRowsWindow::Setup(ADB);
    QVariant d1, d2;
    FPeriod->GetPeriod(d1, d2);
    // A period the selector already has after the base setup wins. The dialog's dates step in when
    // both of its ends are null and at least one saved date is above 0.
    if (d1.isNull() && d2.isNull() && (FDate1 > 0 || FDate2 > 0))
        FPeriod->SetPeriod(FDate1, FDate2);
}

void TframeAgencyFees::UpdateActions()
{
    // Clearing needs a shown group and loaded rows; the other two actions work on the current row.
    acClear->setEnabled(grid->RowCount() > 0 && ParentId > 0);
    acView->setEnabled(grid->CurrentRow() >= 0);
    acTarifCalc->setEnabled(grid->CurrentRow() >= 0);
}

// Returns null when there is no current row. Otherwise it opens a new window on each call, filled
// from the row's call time, line, phone and duration.
TfrmTariffCalc *TframeAgencyFees::OpenCalculator()
{
    const int row = grid->CurrentRow();
    if (row < 0)
        return nullptr;
    // The call as it was measured: the calculator rounds it once, by the tariff it finds.
    auto *calc = new TfrmTariffCalc(nullptr, tcmAgency);
    // The window has no parent and outlives the list, so it must free itself; the returned pointer
    // is good until it is closed.
    calc->setAttribute(Qt::WA_DeleteOnClose);
    calc->setWindowFlag(Qt::Window);
    calc->CallDtEdit()->setDateTime(grid->Value(row, QStringLiteral("call_dt")).toDateTime());
    calc->WireInEdit()->setText(grid->Value(row, QStringLiteral("wire")).toString());
    calc->PhoneEdit()->setText(grid->Value(row, QStringLiteral("phone")).toString());
    calc->ValueEdit()->setText(grid->Value(row, QStringLiteral("value")).toString());
    calc->show();
    return calc;
}

void TframeAgencyFees::DoRefresh()
{
    // Keeps the dates in step with the selector, since TrafficCheck() and the Date1() and Date2()
    // getters use these fields rather than the selector.
    FDate1 = FPeriod->DateFrom();
    FDate2 = FPeriod->DateTo();
    if (ParentId <= 0) {
        grid->ClearRows();
        UpdateActions();
        return;
    }
    const QString period = FPeriod->FormatSQLWhere(QStringLiteral("f.call_dt"));
    TWaitCursorGuard wait;
    grid->ClearRows();
    // Lets the emptied grid repaint before the query blocks the thread. User input is held back,
    // so a click cannot start another refresh or a clearing in the middle of this one.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    try {
        grid->Load(DB(), TAgentFeeRoutines::FeesQuery(FAgencyFeesMode == afmSrvGrTraffic, period),
                   QVariantList{ParentId});
    } catch (...) {
        // A load that breaks off may leave part of the rows. They are dropped and the actions
        // brought in line before the exception goes on to the caller.
        grid->ClearRows();
        UpdateActions();
        throw;
    }
    // Long client and group names must not push the amounts out of sight.
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->columnWidth(c) > 200)
            grid->setColumnWidth(c, 200);
    UpdateActions();
    // An empty result calls for an explanation only after a count with a chosen group. After a
    // clearing it is expected, and the afvmClearing flag stays set until preload() assigns the
    // modes again.
    if (FAgencyServiceGroupId > 0 && grid->RowCount() == 0 && !FViewModes.testFlag(afvmClearing)
        && !FViewModes.testFlag(afvmAsIs))
        TrafficCheck();
}

void TframeAgencyFees::TrafficCheck()
{
    // The group chosen at the count and the shown group swap roles by mode. With 25 chosen and 10
    // shown, the traffic is looked up for 25 in the traffic mode and for 10 in the tariff mode.
    const qint64 traffic = FAgencyFeesMode == afmSrvGrTraffic ? FAgencyServiceGroupId : ParentId;
    // The whole last day is included through DayEnd(). With no traffic in the period an empty list
    // is normal and needs no warning.
    if (TAgentFeeRoutines::TrafficValue(DB(), traffic, DayStart(FDate1), DayEnd(FDate2)) <= 0)
        return;
    const QString text = QStringLiteral("За данный период: %1 - %2 существует трафик по группе услуг трафика, но нет "
                                        "действующих тарифов по группе услуг тарифа.")
                             .arg(DayStart(FDate1).toString(QStringLiteral("dd.MM.yyyy")),
                                  DayStart(FDate2).toString(QStringLiteral("dd.MM.yyyy")));
    MsgBox(this, text, QStringLiteral("Внимание"), MB_OK | MB_ICONWARNING);
}

// Deletes after a confirmation, over whole days: a period from the 5th to the 5th covers 00:00:00
// to 23:59:59. If the deletion throws, the flag is not set and the list is not reloaded.
void TframeAgencyFees::acClearExecute()
{
    if (!ConfirmDeleteName(this, QStringLiteral("расчитанные данные, а также тестовые начисления, за указанный период")))
        return;
    TDateTime d1 = FPeriod->DateFrom(), d2 = FPeriod->DateTo();
    TAgentFeeRoutines::ClearFees(DB(), ParentId, DayStart(d1), DayEnd(d2), FAgencyFeesMode == afmSrvGrTraffic);
    // Set before the refresh, which would otherwise find the list empty and warn about missing
    // tariffs.
    FViewModes |= afvmClearing;
    DoRefresh();
}

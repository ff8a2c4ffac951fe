// The re-billing start dialog and the job monitor (see the header).
#include "billing/auto_rebill.h"
#include "billing/data/wire_traffic.h"
#include "resources/data/code_duplicates.h"
#include "tariffs/data/zone_tariff_rows.h"

#include "zones/zone_rebill.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "session/session.h"
#include "ui/message_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {

// An invalid date is shown as the "<>" placeholder, which the monitor's labels also carry before
// the first reading, so a time not known yet looks the same in both cases.
QString StampText(const QDateTime &D)
{
    return D.isValid() ? D.toString(u"dd.MM.yyyy HH:mm:ss"_qs) : u"<>"_qs;
}

// A negative count stands for "not known" and gives "<>", while 0 is a real count and is printed
// as "0".
QString CountText(qint64 N)
{
    return N < 0 ? u"<>"_qs : QString::number(N);
}

// The text of what() is taken as UTF-8, and the trimming drops trailing line breaks that would
// otherwise end up inside the message built around it.
QString ErrorText(const std::exception &E)
{
    return QString::fromUtf8(E.what()).trimmed();
}

// The columns of the affected rows; the code columns only for a change of codes.
struct TColumn
{
    // The caption is UTF-8 text, turned into a QString only when the dialog builds its header.
    const char *Caption;
    // True for a column that is shown only when the changed entity is a phone code; Preload hides
    // it for the other entities.
    bool Code;
};
// The order here is the order of the cells built in Preload, which also refers to two columns by
// number: 6 is the code name with its tooltip and 9 is the right-aligned record count. Inserting
// or moving a column means changing the cell list and those numbers together.
const TColumn kColumns[] = {{"Клиент", false},
                            {"Договор", false},
                            {"ГУ", false},
                            {"Ресурс", false},
                            {"Услуга", false},
                            {"Примечание", false},
                            {"Имя кода направления", true},
                            {"Код направления", true},
                            {"Полный код направления", true},
                            {"К-во записей", false},
                            {"Дата начала", false},
                            {"Дата конца", false},
                            {"Объект обработки", false}};

} // namespace

// ---------------------------------------------------------------- the start dialog

TframeAutoRebillBegin::TframeAutoRebillBegin(TbuDBConnection *ADB, QWidget *AParent) : QDialog(AParent), FDB(ADB)
{
    setObjectName(u"TframeAutoRebillBegin"_qs);
    setWindowTitle(u"Внимание!"_qs);
    auto *top = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    head->addWidget(icon);
    lblMessage = new QLabel(
        u"Внесённые Вами изменения вызвали повторную тарификацию данных, связанных со следующими услугами:"_qs, this);
    lblMessage->setObjectName(u"lblMessage"_qs);
    lblMessage->setWordWrap(true);
    head->addWidget(lblMessage, 1);
    top->addLayout(head);

    grdRows = new QTableWidget(0, int(std::size(kColumns)), this);
    grdRows->setObjectName(u"grdRows"_qs);
    QStringList captions;
    for (const TColumn &c : kColumns)
        captions << QString::fromUtf8(c.Caption);
    grdRows->setHorizontalHeaderLabels(captions);
    grdRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdRows->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdRows->verticalHeader()->hide();
    top->addWidget(grdRows, 1);

    auto *box = new QGroupBox(this);
    auto *radios = new QHBoxLayout(box);
    rgReBill = new QButtonGroup(this);
    rbNow = new QRadioButton(u"Пересчитать немедленно"_qs, box);
    rbMark = new QRadioButton(u"Пометить для перерасчета"_qs, box);
    rbNone = new QRadioButton(u"Не ставить "_qs, box);
    // The button ids are the TChoice values themselves, so Choice and SetChoice can cast between
    // the two without a table.
    rgReBill->addButton(rbNow, chRecountNow);
    rgReBill->addButton(rbMark, chMarkOnly);
    rgReBill->addButton(rbNone, chNone);
    for (QRadioButton *b : {rbNow, rbMark, rbNone})
        radios->addWidget(b);
    radios->addStretch(1);
    top->addWidget(box);
    chkWatch = new QCheckBox(u"Следить за ходом тарификации после закрытия окна"_qs, this);
    chkWatch->setObjectName(u"chkWatch"_qs);
    chkWatch->setChecked(true);
    top->addWidget(chkWatch);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK and Cancel only close the dialog with a result. The marks are settled by Done, which
    // StartAutoRebill calls after an accepted dialog, so closing the window changes nothing in the
    // database by itself.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);

    connect(rgReBill, &QButtonGroup::idClicked, this, [this] { rgReBillClick(); });
    // The default choice comes from the settings as a plain number. Anything outside 0 to 2, say
    // 5, falls back to chRecountNow, because SetChoice looks up a button by this id and there
    // would be none to check.
    int choice = GlobalReadInteger(u"setup"_qs, u"set_on_rebill_by_default"_qs, 0);
    if (choice < chRecountNow || choice > chNone)
        choice = chRecountNow;
    SetChoice(TChoice(choice));
    resize(1100, 420);
}

// A null connection is resolved at each call rather than once in the constructor, so the dialog
// follows whatever the session's connection is at that moment.
TbuDBConnection *TframeAutoRebillBegin::DB() const
{
    return FDB ? FDB : CurrentDBConnection();
}

// Call this before showing the dialog and before Done, because Done marks by the entity and object
// stored here. An empty AMess leaves the general message set in the constructor.
void TframeAutoRebillBegin::Preload(TRebillEntity AEntityType, qint64 AId, TRebillObj AAutoRebillObj, const QString &AMess,
                                    const QList<TRebillRow> &ARows)
{
    FEntity = AEntityType;
    FId = AId;
    FObj = AAutoRebillObj;
    if (!AMess.isEmpty())
        lblMessage->setText(AMess);
    grdRows->setRowCount(int(ARows.size()));
    for (int i = 0; i < ARows.size(); ++i) {
        const TRebillRow &r = ARows[i];
        const QStringList cells{r.ClientName,
                                r.ContractName,
                                r.ServiceGroupName,
                                r.WireName,
                                r.ServiceTypeName,
                                r.ServiceRemark,
                                r.PhoneCodeName,
                                r.PhoneCode,
                                r.FullPhoneCode,
                                QString::number(r.Qty),
                                r.BegDt.toString(u"dd.MM.yyyy HH:mm:ss"_qs),
                                r.EndDt.toString(u"dd.MM.yyyy HH:mm:ss"_qs),
                                r.ObjName};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Column 6 holds the short code name; its full hierarchy goes into a tooltip, and only
            // when there is one, so that no empty tooltip is set.
            if (c == 6 && !r.PhoneCodeNameHier.isEmpty())
                item->setToolTip(r.PhoneCodeNameHier);
            if (c == 9)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grdRows->setItem(i, c, item);
        }
    }
    // Hiding comes after FEntity is set and is recomputed for every column, so a second Preload
    // with another entity shows or hides the code columns correctly. For a phone code all 13
    // columns are visible, otherwise 10.
    for (int c = 0; c < int(std::size(kColumns)); ++c)
        grdRows->setColumnHidden(c, kColumns[c].Code && FEntity != TRebillEntity::PhoneCode);
    grdRows->resizeColumnsToContents();
}

// The button group is exclusive and the constructor checks one button, so the id read here is one
// of the three choices and not the -1 that Qt gives when nothing is checked.
TframeAutoRebillBegin::TChoice TframeAutoRebillBegin::Choice() const
{
    return TChoice(rgReBill->checkedId());
}

// Checking a button from code does not emit idClicked, which Qt sends for clicks only. The handler
// is therefore called by hand, or the watch box would keep the enabled state of the previous
// choice.
void TframeAutoRebillBegin::SetChoice(TChoice AChoice)
{
    rgReBill->button(AChoice)->setChecked(true);
    rgReBillClick();
}

void TframeAutoRebillBegin::rgReBillClick()
{
    // Only a job started now can be watched.
    chkWatch->setEnabled(Choice() == chRecountNow);
}

// Settles the marks first, then asks for the runs, then opens the monitors. Nothing is committed
// here, so a monitor can open before the transaction ends and will show its waiting text until the
// job's row appears.
void TframeAutoRebillBegin::Done()
{
    // Taking the marks back needs neither the runs nor a monitor, so this branch ends here; an
    // exception from it goes straight to the caller.
    if (Choice() == chNone) {
        TRebillRoutines::Unmark(DB());
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The last argument tells "recount now" apart from "mark only": both keep the marks, and
        // only the first goes on to read the runs.
        TRebillRoutines::Mark(DB(), FEntity, FObj, Choice() == chRecountNow);
        TRebillRuns runs;
        if (Choice() == chRecountNow)
            runs = TRebillRoutines::Runs(DB());
        QApplication::restoreOverrideCursor();
        // The monitors get the dialog's parent as owner, not the dialog. StartAutoRebill keeps the
        // dialog as a local object, and a monitor owned by it would be destroyed as soon as that
        // function returned.
        if (Choice() == chRecountNow && chkWatch->isChecked()) {
            // One monitor per job that has records waiting, each following its own reserved task.
            const struct {
                // Each task is paired with the count of records waiting for it, and a job with a
                // count of 0 gets no window. With 120 records to re-rate, no unknown calls, 3
                // unknown internet records and no periodic charges, two monitors open: REBILL
                // first, then IUNKNOWN.
                qint64 Task, Recs;
                TRebillObj Obj;
                const char16_t *Code;
            } jobs[] = {{runs.Task, runs.Recs, TRebillObj::Traffic, u"REBILL"},
                        {runs.UTask, runs.TUnknownRecs, TRebillObj::Unknowns, u"UNKNOWN"},
                        {runs.IUTask, runs.IUnknownRecs, TRebillObj::Unknowns, u"IUNKNOWN"},
                        {runs.RpsTask, runs.RpsRecs, TRebillObj::RecountCharges, u"RPERIODIC_SRV"}};
            for (const auto &j : jobs)
                if (j.Recs > 0)
                    FMonitors.append(ShowAutoRebillStat(FDB, j.Task, j.Obj, QString::fromUtf16(j.Code), parentWidget()));
        }
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
}

// Runs the check, lists what it affected, shows the dialog and settles the marks. Each way out
// through a returned result passes through finish, which ends the transaction only when this
// function is its owner.
TRebillResult StartAutoRebill(TbuDBConnection *ADB, QWidget *AOwner, TRebillEntity AEntity, qint64 AId, TRebillObj AObj,
                              bool AAsk, const QDate &ABegDt, const QString &AMess,
                              const std::function<bool(QDialog *)> &AExec)
{
    // Resolved once, so that the check, the listing and the final commit or rollback all work on
    // the same connection.
    TbuDBConnection *db = ADB ? ADB : CurrentDBConnection();
    // A caller with no transaction of its own has nothing pending: the check, the dialog and the
    // marks are then one unit of their own, not a transaction left open for the next change.
    const bool own = !db->InTransaction() && !db->InWriteTransaction();
    // Does nothing when the caller had a transaction on entry. Otherwise it rolls back on Cancel
    // and Error and commits on Ok, NoRebill and NoData. The state is tested again because a
    // transaction may or may not have been opened since entry.
    const auto finish = [db, own](TRebillResult R) {
        if (own && (db->InTransaction() || db->InWriteTransaction())) {
            if (R == TRebillResult::Cancel || R == TRebillResult::Error)
                db->Rollback();
            else
                db->Commit();
        }
        return R;
    };
    QList<TRebillRow> rows;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The inner try exists for the cursor alone: whatever is thrown, the wait cursor is taken
        // off before the outer handler shows its error dialog. Qt stacks override cursors, so each
        // one set needs exactly one restore.
        try {
            TRebillRoutines::RunCheck(db, AEntity, AId, AObj, ABegDt,
                                      GlobalReadBoolean(u"setup"_qs, u"rebill_with_bill_entry"_qs, false));
            // A silent check only collects; the asking one lists what was collected.
            if (AAsk)
                rows = TRebillRoutines::Affected(db);
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
    } catch (const std::exception &e) {
        ErrorDlg(AOwner, QStringLiteral("Ошибка при получении данных для повторной тарификации: %1").arg(ErrorText(e)),
                 {bvx_mbOK});
        return finish(TRebillResult::Error);
    }
    // The list is empty both when nothing was affected and when AAsk is false, since the rows are
    // not read then. A silent call thus ends with NoData and no dialog, and a transaction of its
    // own is committed with what the check collected.
    if (rows.isEmpty())
        return finish(TRebillResult::NoData);
    TframeAutoRebillBegin dlg(ADB, AOwner);
    dlg.Preload(AEntity, AId, AObj, AMess, rows);
    // A given AExec replaces exec() entirely, and its true counts as OK. On false Done is not
    // reached, and the marks go away with the rollback of whoever owns the transaction.
    if (!(AExec ? AExec(&dlg) : dlg.exec() == QDialog::Accepted))
        return finish(TRebillResult::Cancel);
    try {
        dlg.Done();
    } catch (const std::exception &e) {
        // The marks were not settled: the caller must not commit its change as if they were.
        ErrorDlg(AOwner, QStringLiteral("Ошибка при постановке данных на повторную тарификацию: %1").arg(ErrorText(e)),
                 {bvx_mbOK});
        return finish(TRebillResult::Error);
    }
    // NoRebill is a success as well: the user chose to drop the marks, and the change itself is
    // still to be committed.
    return finish(dlg.Choice() == TframeAutoRebillBegin::chNone ? TRebillResult::NoRebill : TRebillResult::Ok);
}

// ---------------------------------------------------------------- the monitor

TframeAutoRebillStat::TframeAutoRebillStat(TbuDBConnection *ADB, QWidget *AParent) : QWidget(AParent, Qt::Window), FDB(ADB)
{
    setObjectName(u"TframeAutoRebillStat"_qs);
    auto *top = new QVBoxLayout(this);
    auto label = [this](const char *Name) {
        auto *l = new QLabel(u"<>"_qs, this);
        l->setObjectName(QString::fromLatin1(Name));
        l->setMinimumWidth(140);
        return l;
    };
    auto *run = new QGroupBox(u"Повторная тарификация:"_qs, this);
    auto *runForm = new QFormLayout(run);
    // The member is assigned within the call, so each label is created, remembered and placed in
    // one step. RefreshState writes to these members from its first run on.
    runForm->addRow(u"Запущена:"_qs, lblStartDt = label("lblStartDt"));
    runForm->addRow(u"Обновлено:"_qs, lblUpdatedDt = label("lblUpdatedDt"));
    runForm->addRow(u"Прошло:"_qs, lblRunningTime = label("lblRunningTime"));
    runForm->addRow(u"Завершено:"_qs, lblStopDt = label("lblStopDt"));
    auto *recs = new QGroupBox(u"Записей:"_qs, this);
    auto *recForm = new QFormLayout(recs);
    recForm->addRow(u"Всего:"_qs, lblTotalRec = label("lblTotalRec"));
    recForm->addRow(u"Обработано:"_qs, lblProcRec = label("lblProcRec"));
    recForm->addRow(u"Осталось:"_qs, lblRestRec = label("lblRestRec"));
    recForm->addRow(u"Ошибок:"_qs, lblErrRec = label("lblErrRec"));
    auto *groups = new QHBoxLayout;
    groups->addWidget(run);
    groups->addWidget(recs);
    top->addLayout(groups);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(u"lblStatus"_qs);
    top->addWidget(lblStatus);
    tmrRefresh = new QTimer(this);
    // Twice a second is for the running clock only; the database is read far less often, as
    // RefreshState limits that itself.
    tmrRefresh->setInterval(500);
    connect(tmrRefresh, &QTimer::timeout, this, &TframeAutoRebillStat::RefreshState);
}

TbuDBConnection *TframeAutoRebillStat::DB() const
{
    return FDB ? FDB : CurrentDBConnection();
}

void TframeAutoRebillStat::Preload(qint64 ATaskID, TRebillObj AStatObj, const QString &AJTCode)
{
    FTaskId = ATaskID;
    FObj = AStatObj;
    FJTCode = AJTCode;
    switch (FObj) {
    case TRebillObj::Traffic:
        setWindowTitle(u"Повторная тарификация..."_qs);
        break;
    case TRebillObj::Unknowns:
        setWindowTitle(u"Обработка неизвестных..."_qs);
        break;
    case TRebillObj::RecountCharges:
        setWindowTitle(u"Пересчет абон. плат..."_qs);
        break;
    case TRebillObj::Any:
        setWindowTitle(u"Обработка трафика\\неизвестных..."_qs);
        break;
    }
    // A negative value forces a database read in the RefreshState below, whatever was read before.
    FLastRead = -1;
    // The first poll runs at once, so the timer is not started for a job that has already ended.
    // Stopped() is then emitted before Preload returns, too early for anyone connecting
    // afterwards; IsStopped() still tells.
    RefreshState();
    if (!FStopped)
        tmrRefresh->start();
}

void TframeAutoRebillStat::RefreshState()
{
    // Leaves when a poll is already under way, when the run has ended, or when there is neither a
    // task nor a job code to look for. FRefreshing covers a nested call, such as a timer tick
    // handled while a read is still going on.
    if (FRefreshing || FStopped || (FTaskId < 1 && FJTCode.isEmpty()))
        return;
    FRefreshing = true;
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 tick = now.toMSecsSinceEpoch();
    // With a read at tick 10000, the calls up to 14999 reuse FState and only move the clock; the
    // one at 15000 reads again. The tick is stored before the read, so a failed read also waits
    // its five seconds.
    if (FLastRead < 0 || tick - FLastRead >= 5000) {
        FLastRead = tick;
        // Cleared before reading, so with no connection the labels do not keep showing figures
        // from an earlier poll.
        FState = TRebillTaskState();
        TbuDBConnection *db = DB();
        if (db && db->Connected()) {
            try {
                FState = TRebillRoutines::TaskState(db, FJTCode, FTaskId);
            } catch (const std::exception &) {
                // A lost session leaves the monitor waiting until it is back.
                FState = TRebillTaskState();
            }
        }
        // A valid start time is the sign that the run has begun; without it the window shows the
        // waiting text for its job.
        FHaveRow = FState.StartDt.isValid();
        lblStartDt->setText(StampText(FState.StartDt));
        lblUpdatedDt->setText(StampText(FState.UpdateDt));
        lblStopDt->setText(StampText(FState.StopDt));
        lblTotalRec->setText(CountText(FState.TotalRec));
        lblProcRec->setText(CountText(FState.ProcessedRec));
        lblRestRec->setText(CountText(FState.RestRec));
        lblErrRec->setText(CountText(FState.ErrRec));
        // Taken only together with a fresh server time. Between reads the last difference is kept,
        // and the elapsed time goes on from the local clock.
        if (FHaveRow && FState.ServerDt.isValid())
            FClockDiff = FState.ServerDt.secsTo(now);
    }
    if (FHaveRow) {
        // A finished run is measured to its stop time, a running one to the server's present time.
        // If the server shows 12:00:00 while the local clock shows 12:00:07, FClockDiff is 7, and
        // a run started at 11:58:30 has lasted 90 seconds. A negative span is shown as 0.
        const qint64 secs = qMax<qint64>(0, FState.StartDt.secsTo(FState.StopDt.isValid() ? FState.StopDt
                                                                                          : now.addSecs(-FClockDiff)));
        // 3725 seconds become 01:02:05. Hours are not wrapped into days, and the width of 2 is a
        // minimum, so a run of 100 hours shows 100:00:00.
        lblRunningTime->setText(QStringLiteral("%1:%2:%3")
                                    .arg(secs / 3600, 2, 10, QLatin1Char('0'))
                                    .arg(secs / 60 % 60, 2, 10, QLatin1Char('0'))
                                    .arg(secs % 60, 2, 10, QLatin1Char('0')));
        switch (FObj) {
        case TRebillObj::Traffic:
            lblStatus->setText(u"Тарификация запущена..."_qs);
            break;
        case TRebillObj::Unknowns:
            lblStatus->setText(u"Обработка неизвестных запущена..."_qs);
            break;
        case TRebillObj::RecountCharges:
            lblStatus->setText(u"Пересчет абон. плат запущен..."_qs);
            break;
        case TRebillObj::Any:
            lblStatus->setText(u"Обработка трафика\\неизвестных запущена..."_qs);
            break;
        }
    } else {
        lblRunningTime->setText(u"<>"_qs);
        switch (FObj) {
        case TRebillObj::Traffic:
            lblStatus->setText(QStringLiteral("Ожидание запуска тарификации (Task: %1)...").arg(FTaskId));
            break;
        case TRebillObj::RecountCharges:
            lblStatus->setText(QStringLiteral("Ожидание запуска пересчета абон. плат (Task: %1)...").arg(FTaskId));
            break;
        case TRebillObj::Unknowns:
            lblStatus->setText(
                QStringLiteral("Ожидание запуска обработки неизвестных (Task: %1, jt_code: %2)...").arg(FTaskId).arg(FJTCode));
            break;
        case TRebillObj::Any:
            // Never left blank: the user sees what the window waits for.
            lblStatus->setText(QStringLiteral("Ожидание запуска обработки трафика\\неизвестных (Task: %1, jt_code: %2)...")
                                   .arg(FTaskId)
                                   .arg(FJTCode));
            break;
        }
    }
    // A run that ended, or that a later run has replaced.
    if (FState.State == u"stopped") {
        FStopped = true;
        tmrRefresh->stop();
        lblStatus->setText(u"Тарификация завершена"_qs);
        emit Stopped();
    }
    FRefreshing = false;
}

TframeAutoRebillStat *ShowAutoRebillStat(TbuDBConnection *ADB, qint64 ATaskID, TRebillObj AStatObj, const QString &AJTCode,
                                         QWidget *AOwner)
{
    // Owned by the main window, not by the caller, which may be gone long before the job ends.
    QWidget *main = AOwner ? AOwner->window() : nullptr;
    auto *w = new TframeAutoRebillStat(ADB, main);
    // Closing the window deletes it, which also ends its timer. The pointer returned here is good
    // only until then.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->Preload(ATaskID, AStatObj, AJTCode);
    w->show();
    return w;
}

// Has to run before a screen uses one of these hooks. The first line stores StartAutoRebill itself
// behind the zones manager's hook; the others call the plug function of each part.
void PlugZoneRebill()
{
    ZoneRebillStart() = &StartAutoRebill;
    PlugZoneRebillMarks();
    PlugZoneTariffRows();
    PlugWireTrafficCheck();
    PlugCodeDuplicates();
}

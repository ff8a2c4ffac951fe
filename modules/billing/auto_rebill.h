#pragma once
// The re-billing start after a change that alters rating, and the monitor of its job. The
// caller has made its change in an open transaction (the database marked the calls it affects);
// StartAutoRebill runs the check of that kind of change in the same transaction and, when
// asked and something is affected, shows the start dialog: "Пересчитать немедленно" keeps the
// marks and schedules the re-rating job (it runs once the caller commits), "Пометить для
// перерасчета" only keeps the marks, "Не ставить " takes them back. The caller commits on
// every result but Cancel and Error, and rolls back on those; nothing here commits the caller's
// transaction (a caller with none gets the check and its marks settled as a unit of their own).

#include "billing/data/rebill_routines.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QRadioButton;
class QTableWidget;
class QTimer;
class TbuDBConnection;


class TframeAutoRebillBegin : public QDialog
{
    Q_OBJECT
public:
    enum TChoice { chRecountNow = 0, chMarkOnly = 1, chNone = 2 };
    // ADB null: the session's connection.
    explicit TframeAutoRebillBegin(TbuDBConnection *ADB, QWidget *AParent = nullptr);
    void Preload(TRebillEntity AEntityType, qint64 AId, TRebillObj AAutoRebillObj, const QString &AMess,
                 const QList<TRebillRow> &ARows);
    TChoice Choice() const;
    void SetChoice(TChoice AChoice);
    // After OK: settles the marks as chosen, in the caller's transaction; a failure goes on to
    // the caller. With "Пересчитать немедленно" and the watch box, a monitor opens for each job
    // that records wait for (re-rating, unknown calls, unknown internet records, periodic charges).
    void Done();
    // The monitors opened by Done, the re-rating's first when it has one.
    QWidget *Monitor() const { return FMonitors.value(0); }
    QList<QWidget *> Monitors() const { return FMonitors; }

    QLabel *lblMessage;
    QTableWidget *grdRows;
    QButtonGroup *rgReBill;
    QRadioButton *rbNow, *rbMark, *rbNone;
    QCheckBox *chkWatch;

private:
    TbuDBConnection *DB() const;
    void rgReBillClick();
    TbuDBConnection *FDB;
    TRebillEntity FEntity = TRebillEntity::Any;
    TRebillObj FObj = TRebillObj::Any;
    qint64 FId = 0;
    QList<QWidget *> FMonitors;
};

// Follows one run of a job until it stops: by its task when ATaskID > 0, else by its code.
class TframeAutoRebillStat : public QWidget
{
    Q_OBJECT
public:
    TframeAutoRebillStat(TbuDBConnection *ADB, QWidget *AParent = nullptr);
    void Preload(qint64 ATaskID, TRebillObj AStatObj, const QString &AJTCode);
    // One poll: reads the job's row at most every five seconds (always the first time).
    void RefreshState();
    bool IsStopped() const { return FStopped; }
    TRebillObj StatObj() const { return FObj; }

    QLabel *lblStartDt, *lblUpdatedDt, *lblRunningTime, *lblStopDt;
    QLabel *lblTotalRec, *lblProcRec, *lblRestRec, *lblErrRec, *lblStatus;
    QTimer *tmrRefresh;

signals:
    void Stopped();

private:
    TbuDBConnection *DB() const;
    TbuDBConnection *FDB;
    qint64 FTaskId = 0;
    TRebillObj FObj = TRebillObj::Traffic;
    QString FJTCode;
    bool FStopped = false, FRefreshing = false, FHaveRow = false;
    qint64 FLastRead = -1;
    qint64 FClockDiff = 0; // seconds: the server's clock behind ours
    TRebillTaskState FState;
};

// The monitor window of a run; it lives on after its caller and ends when the user closes it.
TframeAutoRebillStat *ShowAutoRebillStat(TbuDBConnection *ADB, qint64 ATaskID, TRebillObj AStatObj,
                                         const QString &AJTCode, QWidget *AOwner);

// AExec shows the start dialog in place of its own exec (true: OK), for a caller's hands.
TRebillResult StartAutoRebill(TbuDBConnection *ADB, QWidget *AOwner, TRebillEntity AEntity, qint64 AId,
                              TRebillObj AObj, bool AAsk, const QDate &ABegDt, const QString &AMess,
                              const std::function<bool(QDialog *)> &AExec = {});

// Plugs the hooks by which the screens below billing reach it: the zones manager's StartAutoRebill,
// its count of the calls marked and its tariff rows' part (tariffs), and the resources' traffic
// check. The program calls it at its start.
void PlugZoneRebill();

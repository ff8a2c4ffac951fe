#pragma once
// The database side of the re-billing start: the check of one kind of change (the procedures
// of auto_rebill, each run in the caller's transaction), the rows it collected, the settling of
// the marks the change made (kept, kept with the REBILL job scheduled to run after the commit,
// or taken back) and the state of one run of a job for its monitor.

#include "zones/data/rebill_kinds.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class TbuDBConnection;

// A row of what a change affects: per service, resource and code, the records and their days.
struct TRebillRow
{
    QString ClientName, ContractName, ServiceGroupName, WireName, ServiceTypeName, ServiceRemark;
    QString PhoneCodeName, PhoneCodeNameHier, PhoneCode, FullPhoneCode;
    qint64 Qty = 0;
    QDateTime BegDt, EndDt;
    int Obj = 0;
    QString ObjName;
};

// The runs the marks of this transaction wait for: the task reserved for each job and how many
// records (services, for the periodic charges) wait for it.
struct TRebillRuns
{
    qint64 Task = 0, Recs = 0;            // REBILL, the calls
    qint64 UTask = 0, TUnknownRecs = 0;   // UNKNOWN, the telephony unknown records
    qint64 IUTask = 0, IUnknownRecs = 0;  // IUNKNOWN, the internet ones
    qint64 RpsTask = 0, RpsRecs = 0;      // RPERIODIC_SRV, the services
};

// One run of a job; State "waiting" (no row of the run yet), "running" or "stopped".
struct TRebillTaskState
{
    QString State;
    QDateTime ServerDt, StartDt, UpdateDt, StopDt;
    // -1 when not known.
    qint64 TotalRec = -1, ProcessedRec = -1, ErrRec = -1, RestRec = -1;
};

class TRebillRoutines
{
public:
    // The check procedure of a kind of change and object; empty when there is none.
    static QString CheckProcedure(TRebillEntity AEntity, qint64 AId, TRebillObj AObj);
    // Runs the check in the caller's transaction; false when there is no procedure for it (or
    // the database has none of that name), which is not an error. ARebillBilled: the calls of
    // months already billed are re-rated too (else the check takes their marks back).
    static bool RunCheck(TbuDBConnection *DB, TRebillEntity AEntity, qint64 AId, TRebillObj AObj,
                         const QDate &ABegDate, bool ARebillBilled);
    // What the checks of this transaction collected.
    static QList<TRebillRow> Affected(TbuDBConnection *DB);
    // The mark block of a kind and object ("auto_rebill.mark_cdrs" and its kin).
    static QString MarkProcedure(TRebillEntity AEntity, TRebillObj AObj);
    // Keeps the marks; AStartJob schedules the job to run after the caller's commit.
    static void Mark(TbuDBConnection *DB, TRebillEntity AEntity, TRebillObj AObj, bool AStartJob);
    // Takes back the marks this transaction made.
    static void Unmark(TbuDBConnection *DB);
    // The re-rating task scheduled for the marks, and how many of this transaction's calls wait.
    static qint64 CurrentTaskId(TbuDBConnection *DB);
    static qint64 RebillRecs(TbuDBConnection *DB);
    // The rated calls marked for re-rating now, as the connection's transaction sees them.
    static qint64 WaitingCalls(TbuDBConnection *DB);
    // All the runs at once, read after the mark block.
    static TRebillRuns Runs(TbuDBConnection *DB);
    // ATaskId < 1: the job's row by its code alone.
    static TRebillTaskState TaskState(TbuDBConnection *DB, const QString &AJTCode, qint64 ATaskId);
};

// Lets the zones' changes count the calls they mark (the zones' RebillMarksCount).
void PlugZoneRebillMarks();

// The job queues' routines (see the header).
#include "notifications/data/job_queue_routines.h"

#include "base/db_connection.h"

#include <QVariant>

#include <memory>

namespace {

// One statement's number in a unit of work of its own, unless the caller's is open.
qint64 InUnit(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    // Only a transaction started here is committed or rolled back here. When the caller already
    // has one open, the statement joins it and its outcome is left to the caller.
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    try {
        // The number is taken before the commit, so an error in the statement and one in the
        // commit both reach the handler below. A null result becomes 0.
        const qint64 n = ADB->Select(ASql, AParams).toLongLong();
        if (own)
            ADB->Commit();
        return n;
    } catch (...) {
        if (own) {
            try {
                // The error may come from the commit, with the transaction already over, so the
                // state is asked again. A std::exception from the rollback is dropped so that the
                // first error is the one the caller sees.
                if (ADB->InTransaction() || ADB->InWriteTransaction())
                    ADB->Rollback();
            } catch (const std::exception &) {
            }
        }
        throw;
    }
}

} // namespace

namespace TJobQueues {

QHash<QPair<QString, qint64>, qint64> Counts(TbuDBConnection *ADB, const QString &ACode, qint64 ACompanyId)
{
    QHash<QPair<QString, qint64>, qint64> out;
    // An empty ACode is bound as null, which switches the filter off, and ACompanyId then has no
    // effect. The inner query lets the outer one drop null sizes without calling jt_code_qty twice
    // by name.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select q.jt_code, q.company_id, q.n"
                       "  from (select j.jt_code, j.company_id, jt_code_qty(j.jt_code, j.company_id) n"
                       "          from jt_console_view j"
                       "         where (cast(:1 as varchar) is null or (j.jt_code = :1 and j.company_id = cast(:2 as bigint)))) q"
                       " where q.n is not null"),
        TbuDBQueryOptions(), QVariantList{ACode.isEmpty() ? QVariant() : QVariant(ACode), ACompanyId});
    for (; !r->Eof(); r->Next())
        out.insert(qMakePair(r->GetAsString(0), r->GetAsInteger(1)), r->GetAsInteger(2));
    return out;
}

qint64 Count(TbuDBConnection *ADB, const QString &ACode, qint64 ACompanyId)
{
    // Asks jt_code_qty directly, not through jt_console_view, and turns its null into 0 where
    // Counts would leave the job out.
    return ADB->Select(QStringLiteral("select coalesce(jt_code_qty(cast(:1 as varchar), cast(:2 as bigint)), 0)"),
                       QVariantList{ACode, ACompanyId})
        .toLongLong();
}

QList<TJobQueueRow> View(TbuDBConnection *ADB, const QString &ACode, qint64 ACompanyId, qint64 AMax)
{
    QList<TJobQueueRow> out;
    // Dates and values are formatted by the server, and nulls of all columns but rec_key become
    // empty text. The column order must stay that of the fields of TJobQueueRow, which is filled
    // by position.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select q.rec_key, coalesce(to_char(q.call_dt, 'DD.MM.YYYY HH24:MI:SS'), ''), coalesce(q.wire, ''),"
                       " coalesce(q.phone, ''), coalesce(q.value::text, ''), coalesce(q.remark, '')"
                       "  from bvx_job_queues.view_queue(:1, cast(:2 as bigint), cast(:3 as bigint)) q"),
        TbuDBQueryOptions(), QVariantList{ACode, ACompanyId, AMax});
    for (; !r->Eof(); r->Next())
        out << TJobQueueRow{r->GetAsString(0), r->GetAsString(1), r->GetAsString(2),
                            r->GetAsString(3), r->GetAsString(4), r->GetAsString(5)};
    return out;
}

qint64 Clear(TbuDBConnection *ADB, const QString &ACode, qint64 ACompanyId)
{
    return InUnit(ADB, QStringLiteral("select bvx_job_queues.clear_queue(:1, cast(:2 as bigint))"),
                  QVariantList{ACode, ACompanyId});
}

qint64 QueueNotifyClients(TbuDBConnection *ADB)
{
    return InUnit(ADB, QStringLiteral("select bvx_notifications.queue_notify_clients()"), QVariantList{});
}

qint64 UnqueueNotifyClients(TbuDBConnection *ADB)
{
    return InUnit(ADB, QStringLiteral("select bvx_notifications.unqueue_notify_clients()"), QVariantList{});
}

void Register()
{
    // The hooks are shared through this reference, so calling Register again only sets the same
    // functions anew.
    TJobQueueHooks &h = JobQueueHooks();
    h.Counts = &Counts;
    h.Count = &Count;
    h.View = &View;
    h.Clear = &Clear;
    h.QueueNotifyClients = &QueueNotifyClients;
    h.UnqueueNotifyClients = &UnqueueNotifyClients;
}

} // namespace TJobQueues

/*
 * Sends log entries, event codes and server output requests over the session's connection, as
 * server blocks with named binds. The short overloads supply the application name and hand over to
 * the full ones; these bind the same four values and then mark the loaded log stale. Fetching
 * server output has an order: collection must be enabled before the calls whose lines are wanted,
 * and CanUseDbmsOutput tells beforehand whether the fetch function exists.
 */
#include "session/event_log.h"

#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "ground/exceptions.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "session/session.h"

namespace {

// Throws before any statement is sent when the session has no connection, so callers chain on the
// reference without a null check.
TbuDBConnection &connectionOf(TBrovixConnection &ASession)
{
    TbuDBConnection *db = ASession.DB();
    if (!db)
        throw Exception(QStringLiteral("No database connection"));
    return *db;
}

// The names must match the placeholders of both write_event_log blocks. The level goes as its
// ordinal (elError 0, elWarning 1, elInfo 2), so reordering the enum would change what the server
// receives.
void bindEntry(TbuBindVariables &binds, const QString &module, TEventLevel level, const QString &code,
               const QString &description)
{
    binds.Add(QStringLiteral("module_name"), module);
    binds.Add(QStringLiteral("event_level"), int(level));
    binds.Add(QStringLiteral("event_code"), code);
    binds.Add(QStringLiteral("description"), description);
}

} // namespace

void WriteEventLog(TBrovixConnection &ASession, const QString &AModuleName, TEventLevel AEventLevel,
                   const QString &AEventCode, const QString &ADescription, bool AAutoCommit)
{
    TbuBindVariables binds;
    bindEntry(binds, AModuleName, AEventLevel, AEventCode, ADescription);
    connectionOf(ASession).Execute(
        QStringLiteral("begin write_event_log(:module_name, :event_level, :event_code, :description); end;"),
        AAutoCommit ? TbuDBQueryOptions(qoAutoCommit) : TbuDBQueryOptions(), &binds);
    // An exception from Execute skips this, so a failed write does not mark the loaded log stale.
    InvalidateEventLog(ASession.Database());
}

void WriteEventLog(TBrovixConnection &ASession, const QString &AEventCode, const QString &ADescription,
                   TEventLevel AEventLevel, bool AAutoCommit)
{
    WriteEventLog(ASession, ASession.ApplicationName(), AEventLevel, AEventCode, ADescription, AAutoCommit);
}

void WriteEventLogAT(TBrovixConnection &ASession, const QString &AModuleName, TEventLevel AEventLevel,
                     const QString &AEventCode, const QString &ADescription)
{
    TbuBindVariables binds;
    bindEntry(binds, AModuleName, AEventLevel, AEventCode, ADescription);
    // The commit inside the block ends only the autonomous transaction; the caller's open work is
    // neither committed nor rolled back, and no qoAutoCommit is passed.
    connectionOf(ASession).Execute(
        QStringLiteral("declare pragma autonomous_transaction; begin "
                       "write_event_log(:module_name, :event_level, :event_code, :description); commit; end;"),
        TbuDBQueryOptions(), &binds);
    InvalidateEventLog(ASession.Database());
}

void WriteEventLogAT(TBrovixConnection &ASession, const QString &AEventCode, const QString &ADescription,
                     TEventLevel AEventLevel)
{
    WriteEventLogAT(ASession, ASession.ApplicationName(), AEventLevel, AEventCode, ADescription);
}

bool IsEventCodeExists(TBrovixConnection &ASession, const QString &AEventCode)
{
    TbuBindVariables binds;
    binds.Add(QStringLiteral("event_code"), AEventCode);
    // An aggregate without group by yields a row even when nothing matches, so an unknown code
    // reads as 0.
    const QVariant n = connectionOf(ASession).Select(
        QStringLiteral("select count(1) from event_types where event_code = :event_code limit 1"), &binds);
    return n.toLongLong() > 0;
}

void RegEventCodeAT(TBrovixConnection &ASession, const QString &AEventCode, const QString &ADescription)
{
    // A known code keeps its stored description: a different ADescription is dropped here.
    if (IsEventCodeExists(ASession, AEventCode))
        return;
    TbuBindVariables binds;
    binds.Add(QStringLiteral("event_code"), AEventCode);
    binds.Add(QStringLiteral("description"), ADescription);
    // The unique code makes a registration racing with another session's a no-op.
    connectionOf(ASession).Execute(
        QStringLiteral("declare\n"
                       "  pragma autonomous_transaction;\n"
                       "begin\n"
                       "  insert into event_types(event_type_id, event_code, description)\n"
                       "    values (event_types_seq.nextval, :event_code, :description)\n"
                       "    on conflict (event_code) do nothing;\n"
                       "  commit;\n"
                       "end;"),
        TbuDBQueryOptions(), &binds);
}

void InvalidateEventLog(TbuDatabase *ADatabase)
{
    if (!ADatabase)
        return;
    if (TbuDataContainer *c = ADatabase->FindContainer(QStringLiteral("event_log")))
        c->Invalidate();
}

int ELevelToImgIdx(QChar AEventLevel)
{
    // Compares character codes, so the argument is the digit '0' and not the number 0; a null
    // QChar takes the default.
    switch (AEventLevel.unicode()) {
    case u'0': return 573;
    case u'1': return 574;
    case u'2': return 575;
    default: return 549;
    }
}

bool CanUseDbmsOutput(TBrovixConnection &ASession)
{
    // Missing metadata answers false, while a missing connection still throws.
    TbuDBConnection &db = connectionOf(ASession);
    return db.DBMetainfo() && db.DBMetainfo()->IsFunctionExists(QStringLiteral("get_dbms_output"));
}

void EnableDbmsOutput(TBrovixConnection &ASession)
{
    // In dbms_output a null buffer size means no limit.
    connectionOf(ASession).CallProcedure(QStringLiteral("dbms_output.enable(null)"), TbuDBQueryOptions());
}

void DisableDbmsOutput(TBrovixConnection &ASession)
{
    // Fetch first: in dbms_output, disabling also discards the lines not yet read.
    connectionOf(ASession).CallProcedure(QStringLiteral("dbms_output.disable"), TbuDBQueryOptions());
}

void GetDbmsOutput(TBrovixConnection &ASession, QStringList &AStrings)
{
    // Cleared before the query, so a failing fetch leaves an empty list and not the lines of an
    // earlier call.
    AStrings.clear();
    // The typed null picks the overload with bind variables; nothing is bound.
    auto rows = connectionOf(ASession).Select(QStringLiteral("select column_value from get_dbms_output()"),
                                              TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
    for (; !rows->Eof(); rows->Next())
        AStrings.append(rows->GetAsString(0));
}

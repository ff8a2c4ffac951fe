#pragma once
// The event log of the programs (entries written by the server's write_event_log, in the
// caller's transaction or an autonomous one), the event codes registered on demand, and the
// server output (dbms_output) that calls leave behind.

#include <QChar>
#include <QString>
#include <QStringList>

class TBrovixConnection;
class TbuDatabase;

enum TEventLevel { elError, elWarning, elInfo };

// Commits with AAutoCommit; otherwise the entry stays in the caller's open transaction.
void WriteEventLog(TBrovixConnection &ASession, const QString &AModuleName, TEventLevel AEventLevel,
                   const QString &AEventCode, const QString &ADescription, bool AAutoCommit);
// The session's application name as the module name.
void WriteEventLog(TBrovixConnection &ASession, const QString &AEventCode, const QString &ADescription,
                   TEventLevel AEventLevel, bool AAutoCommit);
// In an autonomous transaction: the entry stays whatever the caller's transaction does.
void WriteEventLogAT(TBrovixConnection &ASession, const QString &AModuleName, TEventLevel AEventLevel,
                     const QString &AEventCode, const QString &ADescription);
void WriteEventLogAT(TBrovixConnection &ASession, const QString &AEventCode, const QString &ADescription,
                     TEventLevel AEventLevel);
bool IsEventCodeExists(TBrovixConnection &ASession, const QString &AEventCode);
// Registers the code in an autonomous transaction unless it is known; one registered at the
// same moment by another session is no error.
void RegEventCodeAT(TBrovixConnection &ASession, const QString &AEventCode, const QString &ADescription);
// Marks the container "event_log" (when the database has one) to reload on its next use.
void InvalidateEventLog(TbuDatabase *ADatabase);
// The image of a stored level: "0" 573, "1" 574, "2" 575, anything else 549.
int ELevelToImgIdx(QChar AEventLevel);

// Whether the schema offers the fetch of server output (the function get_dbms_output).
bool CanUseDbmsOutput(TBrovixConnection &ASession);
// Switch the collection of server output on and off; neither commits.
void EnableDbmsOutput(TBrovixConnection &ASession);
void DisableDbmsOutput(TBrovixConnection &ASession);
// Replaces AStrings by the lines collected since the last fetch, in order.
void GetDbmsOutput(TBrovixConnection &ASession, QStringList &AStrings);

/*
 * Passes the session's public calls on to the parts kept in its private object, so that callers
 * need to know the session alone and all of them work on the same state. The connection methods
 * reach the parts through d, those of TBrovix3Connection through d_func(). Rules, checks and
 * exceptions come from the parts; only HintsFileName and InstallEventHooks do some work of their
 * own here.
 */
#include "session/session.h"

// Session events, logs, error messages, idle procedures and field hooks: the fronts over the
// log (session_log.h), the event handler (session_event_handler.h), the messages
// (session_messages.h), the idle work (session_idle.h) and the field hooks
// (session_field_hooks.h).

#include "session/app_info.h"
#include "session/session_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// Marks the session's own keep-alive among the idle procedures.
const char kKeepAliveProc = 0;

} // namespace

// ---- logs ----

bool TBrovixConnection::IsSQLLogEnabled() const
{
    return d->Log.IsSQLLogEnabled();
}

void TBrovixConnection::SQLLog(const QString &Msg)
{
    d->Log.SQLLog(Msg);
}

void TBrovixConnection::ErrorLog(const QString &Msg)
{
    d->Log.ErrorLog(Msg);
}

QString TBrovixConnection::MaskSecrets(const QString &Text) const
{
    // Covers the bind values of operations under way at the time of the call; a text kept for
    // later must be masked before its operation ends.
    return d->Events.MaskSecrets(Text);
}

// ---- connection events ----

void TBrovixConnection::EventMsg(const QString &Msg)
{
    d->Events.EventMsg(Msg);
}

QString TBrovixConnection::GetEventMsg(TbuDBConnection *Sender, const TEventInfo &EventInfo, bool ForSplash) const
{
    return d->Messages.GetEventMsg(Sender, EventInfo, ForSplash);
}

void TBrovixConnection::DoGetDbgEnabled(TbuDBConnection *Sender, bool &Result)
{
    d->Events.DoGetDbgEnabled(Sender, Result);
}

void TBrovixConnection::DoEvent(TbuDBConnection *Sender, const TEventInfo &EventInfo)
{
    // An exception from the session's OnEvent comes through here to the connection; that is how a
    // listener refuses an operation before it starts.
    d->Events.DoEvent(Sender, EventInfo);
}

void TBrovixConnection::LogEvent(TbuDBConnection *Sender, const TEventInfo &EventInfo)
{
    d->Events.LogEvent(Sender, EventInfo);
}

void TBrovixConnection::DoError(TbuDBConnection *Sender, int ErrorCode, const QString &ErrorMsg)
{
    d->Events.DoError(Sender, ErrorCode, ErrorMsg);
}

void TBrovixConnection::DoLogin(TbuDBConnection *Sender, bool &Abort)
{
    // Abort works both ways: its value is offered to OnLogin and then overwritten with the answer.
    d->Events.DoLogin(Sender, Abort);
}

void TBrovixConnection::AttachConnectionHandlers(TbuDBConnection *ADB)
{
    d->Events.AttachConnectionHandlers(ADB);
}

void TBrovixConnection::AttachLoginIdleHandlers(TbuDBConnection *ADB)
{
    d->Events.AttachLoginIdleHandlers(ADB);
}

void TBrovixConnection::DetachConnectionHandlers(TbuDBConnection *ADB)
{
    // Takes off the login and idle handlers too, so there is no separate call for them.
    d->Events.DetachConnectionHandlers(ADB);
}

// ---- constraint messages and the application's exception handler ----

QString TBrovixConnection::CheckOracleConstraintMsg(const QString &Str)
{
    return d->Messages.CheckOracleConstraintMsg(Str);
}

void TBrovixConnection::HandleApplicationException(const std::exception &E)
{
    d->Messages.HandleApplicationException(E);
}

// ---- hints of the SQL checks ----

void TBrovixConnection::CollectIgnoredHint(const QString &AHint)
{
    d->Log.CollectIgnoredHint(AHint);
}

const QStringList &TBrovixConnection::SQLCheckIgnoredHints() const
{
    // Hands out the log's own list, not a copy. A caller that needs a fixed state has to copy it,
    // since hints collected later may change it.
    return d->Log.FSQLCheckIgnoredHints;
}

QString TBrovixConnection::HintsFileName() const
{
    // Only the last suffix of the program's name is dropped. "client.exe" with the version text
    // "1.2" gives "client.1.2.hints.txt" beside the program, so each version writes to its own
    // file.
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return exe.absoluteDir().filePath(exe.completeBaseName() + QLatin1Char('.') + ApplicationInfo().FormatVersionS()
                                      + QStringLiteral(".hints.txt"));
}

void TBrovixConnection::WriteHints()
{
    d->Log.WriteHints();
}

// ---- idle procedures ----

void TBrovixConnection::RegDBIdleProc(const TDBIdleProc &Proc)
{
    d->Idle.RegDBIdleProc(Proc);
}

void TBrovixConnection::UnRegDBIdleProc(const TDBIdleProc &Proc)
{
    d->Idle.UnRegDBIdleProc(Proc);
}

void TBrovixConnection::UnRegAllNotifyEvents()
{
    d->Idle.UnRegAllNotifyEvents();
}

int TBrovixConnection::IdleProcCount() const
{
    return d->Idle.IdleProcCount();
}

void TBrovixConnection::DoTimerIdle(TbuDBConnection *Sender)
{
    d->Idle.DoTimerIdle(Sender);
}

// ---- field hooks ----

void TBrovix3Connection::DoCheckFieldIsHidden(TbuDataContainer *AContainer, TbuField *AField, bool &Result)
{
    // Result goes in as the answer to keep when no parameter says otherwise, so it must be set
    // before the call. The same holds for the other four field questions below.
    d_func()->Hooks.DoCheckFieldIsHidden(AContainer, AField, Result);
}

void TBrovix3Connection::DoCheckFieldIsRequired(TbuDataContainer *AContainer, TbuField *AField, bool &Result)
{
    d_func()->Hooks.DoCheckFieldIsRequired(AContainer, AField, Result);
}

void TBrovix3Connection::DoGetFieldDefaultValue(TbuDataContainer *AContainer, TbuField *AField, QVariant &Result)
{
    d_func()->Hooks.DoGetFieldDefaultValue(AContainer, AField, Result);
}

void TBrovix3Connection::DoGetFieldCaption(TbuDataContainer *AContainer, TbuField *AField, QString &Result)
{
    d_func()->Hooks.DoGetFieldCaption(AContainer, AField, Result);
}

void TBrovix3Connection::DoGetFieldHint(TbuDataContainer *AContainer, TbuField *AField, QString &Result)
{
    d_func()->Hooks.DoGetFieldHint(AContainer, AField, Result);
}

void TBrovix3Connection::SetFieldHooks()
{
    // Needs the container database to exist, whereas RemoveFieldHooks may also be called without
    // one.
    d_func()->Hooks.SetFieldHooks();
}

void TBrovix3Connection::RemoveFieldHooks()
{
    d_func()->Hooks.RemoveFieldHooks();
}

// ---- construction helpers ----

void TBrovixConnection::InstallEventHooks()
{
    // The hooks are written straight into the container database, so it must have been created
    // before this point.
    d->Hooks.InstallDatabaseHooks();
    // The session and the address of kKeepAliveProc together identify this entry; the value of the
    // constant plays no part. The closure holds a pointer to the session, so the entry must not be
    // run after the session is gone.
    RegDBIdleProc({this, &kKeepAliveProc, QStringLiteral("TBrovixConnection"),
                   [this](TbuDBConnection *Sender) { DoKeepAlive(Sender); }});
}

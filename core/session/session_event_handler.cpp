/*
 * Turns the events of a database connection into wait cursors, log lines, error messages and
 * callbacks of the session. DoEvent is the centre: a before-event pushes an entry on FInFlight and
 * an after-event pops one, so the last entry is the innermost operation. That stack decides which
 * debug messages stay quiet and whose bind values MaskSecrets hides. The attached closures hold a
 * pointer to this handler, so a connection that outlives it must be detached first.
 */
#include "session/session_event_handler.h"

#include "base/bind_variables.h"
#include "base/message_sink.h"
#include "base/wait_cursor.h"
#include "session/account_checks.h"
#include "session/session_p.h"

namespace {

bool IsQueryEvent(TEventType Type)
{
    return Type == evQuery || Type == evInternalQuery;
}

// 1234 ms give "1.23"; anything below 5 ms shows as "0.00".
QString Seconds(quint32 Ms)
{
    return QString::asprintf("%.2f", double(Ms) / 1000.0);
}

} // namespace

// Runs the text through the bind variables of each operation in flight, outermost first, since a
// message may quote a value of an enclosing statement. With nothing in flight the text comes back
// unchanged. The entries only point to the variables, which must live until the after-event
// removes them.
QString TSessionEventHandler::MaskSecrets(const QString &Text) const
{
    QString result = Text;
    for (const TOperationInFlight &op : FInFlight)
        result = MaskSecretValues(result, op.BindVariables);
    return result;
}

// Sends a plain text down the same path as the connection's own events. The mode emMessage neither
// pushes nor pops an entry, and LogEvent prints Query for it without looking at the type
// evConnect.
void TSessionEventHandler::EventMsg(const QString &Msg)
{
    TEventInfo info;
    info.EventType = evConnect;
    info.Mode = emMessage;
    info.Query = Msg;
    DoEvent(d.FDB.get(), info);
}

void TSessionEventHandler::DoGetDbgEnabled(TbuDBConnection *, bool &Result)
{
    Result = d.Log.IsSQLLogEnabled();
}

void TSessionEventHandler::DoEvent(TbuDBConnection *Sender, const TEventInfo &EventInfo)
{
    // The stack is kept up to date before any early return for silent events; otherwise a silent
    // statement would leave its entry behind or remove that of another.
    const bool silent = EventInfo.Options.testFlag(qoDoNotNotify);
    if (EventInfo.Mode == emAfter) {
        // The time of the last operation is noted for silent statements and fetches too, as this
        // comes before they are left out.
        d.FLastDBOperTick = d.q.CurrentTick();
        if (!FInFlight.empty())
            FInFlight.pop_back();
    } else if (EventInfo.Mode == emBefore) {
        // Silence passes inward: a statement started by a silent one is marked silent even without
        // qoDoNotNotify. The mark only holds back debug messages; the inner statement's own
        // before- and after-events are still logged and passed on.
        const bool insideSilent = !FInFlight.empty() && FInFlight.back().Silent;
        FInFlight.push_back({EventInfo.BindVariables, silent || insideSilent});
    } else if (EventInfo.Mode == emDbgMsg && !FInFlight.empty() && FInFlight.back().Silent) {
        // What a statement without notifications says on its way stays unsaid, too.
        return;
    }

    if (silent || EventInfo.EventType == evFetch)
        return;

    // A query on a lost connection gets one chance through CheckConnected. If that does not help,
    // the entry is taken off by hand, as the statement will not run and no after-event will remove
    // it. No wait cursor has begun yet, so none has to be ended.
    if (EventInfo.Mode == emBefore && IsQueryEvent(EventInfo.EventType) && Sender && !Sender->Connected()) {
        d.Connector.CheckConnected();
        if (!Sender->Connected()) {
            FInFlight.pop_back();
            Abort();
        }
    }

    if (EventInfo.Mode == emBefore)
        BeginWaitCursor();
    else if (EventInfo.Mode == emAfter)
        EndWaitCursor();

    if (d.Log.IsSQLLogEnabled()) {
        try {
            LogEvent(Sender, EventInfo);
        } catch (...) {
            // A failing log only loses its lines.
        }
    }

    if (d.q.OnEvent) {
        try {
            d.q.OnEvent(Sender, EventInfo);
        } catch (...) {
            // An operation refused here never starts, and no after-event will follow.
            if (EventInfo.Mode == emBefore) {
                // Takes back what the before-event set up, the wait cursor and the entry. For an
                // after-event both are already gone by now, so the exception simply goes on.
                EndWaitCursor();
                if (!FInFlight.empty())
                    FInFlight.pop_back();
            }
            throw;
        }
    }
}

// Writes up to two entries for a query that starts: the statement as it was given and, when it has
// bind variables, the same statement with their values filled in.
void TSessionEventHandler::LogEvent(TbuDBConnection *Sender, const TEventInfo &EventInfo)
{
    const bool isQuery = IsQueryEvent(EventInfo.EventType);
    QString text;
    switch (EventInfo.Mode) {
    case emBefore:
        switch (EventInfo.EventType) {
        case evConnect:
            text = QStringLiteral("Connecting %1@%2...")
                       .arg(Sender ? Sender->User() : QString(), Sender ? Sender->Database() : QString());
            break;
        case evDisconnect:
            text = QStringLiteral("Disconnecting...");
            break;
        case evAuthorize:
            text = QStringLiteral("Authorization...");
            break;
        case evQuery:
        case evInternalQuery:
            text = EventInfo.Query;
            break;
        case evCommit:
            text = QStringLiteral("Commit");
            break;
        case evRollBack:
            text = QStringLiteral("Rollback");
            break;
        case evFetch:
            break;
        }
        break;
    case emAfter:
        if (isQuery) {
            if (Sender) {
                // The values of the out variables get a line of their own, ahead of the one with
                // time and rows.
                const QString outs = Sender->FormatOutVarsValues(EventInfo.BindVariables);
                if (!outs.isEmpty())
                    d.Log.SQLLog(outs);
            }
            QString suffix = QueryOptionsToStr(EventInfo.Options);
            if (!suffix.isEmpty())
                suffix = QStringLiteral(", options: ") + suffix;
            // The plus sign says that more rows may follow. 50 rows in 120 ms, not all read, with
            // options shown as X give "[time: 0.12 s, rows: 50+, options: X]".
            if (!EventInfo.IsAllRows)
                suffix = QLatin1Char('+') + suffix;
            text =
                QStringLiteral("[time: %1 s, rows: %2%3]").arg(Seconds(EventInfo.Time)).arg(EventInfo.Rows).arg(suffix);
        } else {
            text = QStringLiteral("[time: %1 s]").arg(Seconds(EventInfo.Time));
        }
        break;
    case emMessage:
    case emDbgMsg:
        // Messages are free text, so they are masked against all operations in flight, not only
        // the innermost.
        text = MaskSecrets(EventInfo.Query);
        break;
    }
    if (!text.isEmpty())
        d.Log.SQLLog(text);

    if (EventInfo.Mode == emBefore && isQuery && Sender && EventInfo.BindVariables
        && EventInfo.BindVariables->Count() > 0) {
        // Works on a copy because ReplaceVarsWithValues changes the text it is given, while
        // EventInfo still goes to OnEvent afterwards.
        QString sql = EventInfo.Query;
        Sender->ReplaceVarsWithValues(sql, EventInfo.BindVariables, true);
        // A statement of several lines is set off by a separator, so that its two versions can be
        // told apart in the log.
        if (sql.contains(QLatin1Char('\n')))
            d.Log.SQLLog(QStringLiteral("-- -- --"));
        d.Log.SQLLog(sql);
    }
}

void TSessionEventHandler::DoError(TbuDBConnection *, int ErrorCode, const QString &ErrorMsg)
{
    // The masked text serves both the log and the message shown. Masking depends on FInFlight, so
    // it covers the failing operation only while its entry is still there. Errors of silent
    // statements are shown as well.
    const QString msg = MaskSecrets(ErrorMsg);
    if (d.Log.IsSQLLogEnabled())
        d.Log.SQLLog(QStringLiteral("DBError: [%1] %2").arg(ErrorCode).arg(msg));
    MsgError(nullptr, msg);
}

// OnLogin works on copies of the login data, which go back to the connection only when it did not
// abort. Without OnLogin the connection keeps the data it has.
void TSessionEventHandler::DoLogin(TbuDBConnection *Sender, bool &Abort)
{
    if (!d.q.OnLogin || !Sender)
        return;
    QString database = Sender->Database();
    QString user = Sender->User();
    QString password = Sender->Password();
    bool abort = Abort;
    d.q.OnLogin(&d.q, database, user, password, abort);
    Abort = abort;
    if (abort)
        return;
    Sender->SetDatabase(database);
    Sender->SetUser(user);
    Sender->SetPassword(password);
}

void TSessionEventHandler::AttachConnectionHandlers(TbuDBConnection *ADB)
{
    if (!ADB)
        return;
    ADB->OnGetDbgEnabled = [this](TbuDBConnection *Sender, bool &Result) { DoGetDbgEnabled(Sender, Result); };
    ADB->OnEvent = [this](TbuDBConnection *Sender, const TEventInfo &Info) { DoEvent(Sender, Info); };
    ADB->OnError = [this](TbuDBConnection *Sender, int Code, const QString &Msg) { DoError(Sender, Code, Msg); };
    ADB->OnPasswordExpired = [](TbuDBConnection *Sender, const QString &Msg) {
        TbvxAccountHelper::PasswordExpired(Sender, Msg);
    };
    ADB->OnPasswordWillExpire = [](TbuDBConnection *Sender, const QString &Msg) {
        TbvxAccountHelper::PasswordWillExpire(Sender, Msg);
    };
}

// Kept apart from the other handlers so that a connection can report events and errors without
// asking for a login or running the idle work.
void TSessionEventHandler::AttachLoginIdleHandlers(TbuDBConnection *ADB)
{
    if (!ADB)
        return;
    ADB->OnLogin = [this](TbuDBConnection *Sender, bool &Abort) { DoLogin(Sender, Abort); };
    ADB->OnTimerIdle = [this](TbuDBConnection *Sender) { d.Idle.DoTimerIdle(Sender); };
}

// Clears both sets of handlers, and OnIdle too, so it can be called whichever of the two sets was
// attached.
void TSessionEventHandler::DetachConnectionHandlers(TbuDBConnection *ADB)
{
    if (!ADB)
        return;
    ADB->OnGetDbgEnabled = nullptr;
    ADB->OnEvent = nullptr;
    ADB->OnError = nullptr;
    ADB->OnPasswordExpired = nullptr;
    ADB->OnPasswordWillExpire = nullptr;
    ADB->OnLogin = nullptr;
    ADB->OnTimerIdle = nullptr;
    ADB->OnIdle = nullptr;
}

#pragma once
// The session object every program logs in through: it owns the database connection and the
// container database, keeps what the login check learnt about the user, the database and the
// server session, and decides which connection string a connect starts from.
//
// The connection string comes from, in this order: the command line ("-cs", "-cse"), the shared
// block of the suite (when [server] shared_read > 0), the value "LastConnect" of section
// "last_login" (when [server] registry_read > 0), and the keys of section "server". A reconnect
// uses the string of the last successful connect. Saving writes the string back without its
// password; the password goes to the secret store (see connection_sources.h).
//
// The classes here are the public face: each member forwards to a helper of its topic (logs,
// events, messages, idle work, connect, field hooks, the server's check), and the state lives
// with the helpers behind the private pointer (session_p.h).

#include "base/db_connection.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TbuDatabase;
class TSharedMemory;
class TBrovixConnection;
class TBrovixConnectionPrivate;
class TBrovix3ConnectionPrivate;

enum TConnectResult : quint8 {
    crConnected,       // first connection of this session
    crDataBaseChanged, // a new connection replaced one to another database or user, or a live one
    crUserChanged,
    crReconnected, // the same database and user again after the old connection dropped
    crFailed,
};

struct TSessionInfo
{
    qint64 AUDSID = 0;
    qint32 SID = 0;
    qint64 SessionID = 0;
    qint32 PID = 0;
    QString CurrentSchema;
};

class TUserInfo
{
public:
    qint32 ID = -1;
    QString LastName;
    QString FirstName;
    QString SecName;
    QString FullName;
    QString ShortName;
    QString Department;
    QString Stuff;
    QString Mail;
    qint32 MainGroupId = 0;
    qint32 CompanyInfoId = 0;
    QVector<qint32> Groups;

    void Assign(const TUserInfo &Source) { *this = Source; }
};

class TDataBaseInfo
{
public:
    QString DBVer;
    QDateTime DBDate;
    qint32 DBFix = 0;
    qint32 DBRev = 0;
    qint32 AppID = 0;
    QString AppName;
    QDateTime AppDate;
    qint32 AppRev = 0;

    void Assign(const TDataBaseInfo &Source) { *this = Source; }
};

class TCheckConnectInfo
{
public:
    TCheckConnectInfo();
    ~TCheckConnectInfo();
    TCheckConnectInfo(const TCheckConnectInfo &) = delete;
    TCheckConnectInfo &operator=(const TCheckConnectInfo &) = delete;

    TbuDBConnection *DB = nullptr; // not owned
    TConnectResult ConnResult = crConnected;
    TSessionInfo SessionInfo;
    std::unique_ptr<TDataBaseInfo> DataBaseInfo;
    std::unique_ptr<TUserInfo> UserInfo;
};

using TOnLogin = std::function<void(TBrovixConnection *Sender, QString &Database, QString &User, QString &Password,
                                    bool &Abort)>;
using TBeforeConnectEvnt =
    std::function<void(TBrovixConnection *Sender, QString &ConnectionString, QStringList &Params, bool &Abort)>;
using TCheckConnectEvnt = std::function<void(TBrovixConnection *Sender, TCheckConnectInfo &ConnectInfo)>;
using TSessionNotifyEvent = std::function<void(TBrovixConnection *Sender)>;

// A procedure run at the connection's idle moments. Object and Code identify it the way a method
// pointer would (the same procedure of the same object), so that it can be removed again;
// ClassName names the object in error lines ("unknown" when empty).
struct TDBIdleProc
{
    const void *Object = nullptr;
    const void *Code = nullptr;
    QString ClassName;
    std::function<void(TbuDBConnection *Sender)> Proc;
};

class TBrovixConnection
{
public:
    // Reads its settings from GlobalConfig() (absent settings give the defaults) and the
    // debug levels from Arguments (QCoreApplication::arguments() when empty).
    explicit TBrovixConnection(const QStringList &Arguments = {});
    virtual ~TBrovixConnection();
    TBrovixConnection(const TBrovixConnection &) = delete;
    TBrovixConnection &operator=(const TBrovixConnection &) = delete;

    // Events.
    std::function<void(TbuDBConnection *Sender, const TEventInfo &EventInfo)> OnEvent;
    TOnLogin OnLogin;
    TBeforeConnectEvnt OnBeforeConnect;
    TCheckConnectEvnt OnCheckConnect;
    TSessionNotifyEvent OnAfterConnect;
    TSessionNotifyEvent OnRegSession;

    // Properties.
    TUserInfo *UserInfo() const;
    TDataBaseInfo *DataBaseInfo() const;
    const TSessionInfo &SessionInfo() const;
    TbuDatabase *Database() const;
    TbuDBConnection *DB() const;
    const QString &ConnectionString() const;
    TConnectResult ConnectResult() const;
    const QStringList &Params() const;
    QString ParamValue(const QString &Name) const;
    void SetParamValue(const QString &Name, const QString &Value);
    const QString &ApplicationName() const;
    void SetApplicationName(const QString &Value);
    qint32 ApplicationID() const;
    bool ProcessMessagesOnIdle() const;
    void SetProcessMessagesOnIdle(bool Value);
    // In seconds; kept in milliseconds with a five-second minimum; 0 switches keep-alive off.
    quint32 KeepConnection() const;
    void SetKeepConnection(quint32 Seconds);
    bool AutoReconnect() const;
    void SetAutoReconnect(bool Value);
    qint32 DebugLevel() const;
    qint32 SQLLogLevel() const;
    qint32 LogHintsLevel() const;
    const QString &SharedMemName() const;
    const QStringList &Arguments() const;

    // The connection string a connect starts from; may be empty (then the login prompt decides).
    // Fills "port", "fetchrows", "postrows" and "application_id" of Params on a first connect.
    QString ChooseConnectionString();
    // After a successful connect: "LastConnect" (registry_write > 0) and the shared block
    // (shared_write > 0), both without the password, which goes to the secret store.
    void SaveConnectionString(const QString &ConnStr);
    // The arguments that pass the current connection to a child program without its password.
    QStringList ChildConnectionArguments() const;
    // The login's password was changed on the server (by the user, or at the login because it
    // had expired): the session's string, its server connection and the kept password take the
    // new one, so that a reconnect does not offer or try the old one. ADB is the connection the
    // change went through: the session's own or the one of a connect under way; any other
    // (null included) changes nothing.
    void PasswordChanged(const QString &NewPassword, TbuDBConnection *ADB);
    // Drops the cached rule sets (feature switches, secure and old-behaviour answers, global
    // parameters, rights, languages) so that each reloads on next use; run after every connect.
    void ResetRules();

    // --- Connect, login and connection check (session_connect.cpp, over session_connector.h).
    // Connects or reconnects with the chosen connection string; the result is in ConnectResult.
    virtual void Connect();
    // Disconnects (writing out the collected hints); the connection object stays.
    virtual void Disconnect();
    bool Connected() const;
    // Makes sure the connection is up, asking the user when needed.
    bool CheckConnected();
    void RefreshUserInfo();
    // Creates, connects and (with CheckConnect) checks a new connection and makes it current;
    // changes neither ConnectResult nor ConnectionString.
    virtual TConnectResult DoConnect(const QString &ConnStr, bool CheckConnect);
    // The check after a connect; sets AConnResult to crFailed to refuse the connection.
    virtual void CheckConnect(TbuDBConnection *ADB, TConnectResult &AConnResult);
    // Tries a throw-away connection.
    bool TestConnection(const QString &Mode, const QString &Database, const QString &User, const QString &Password);
    TConnectResult CustomConnect(const QString &Mode, const QString &Database, const QString &User,
                                 const QString &Password, bool CheckConnect);
    virtual QString GetDBVersion();
    virtual QString GetGlobalParam(const QString &Param, bool FetchDefault);
    bool IsSuperUser() const;

    // --- Events, logs, error messages and idle procedures (session_events.cpp, over session_log.h,
    // session_event_handler.h, session_messages.h and session_idle.h).
    bool IsSQLLogEnabled() const;
    void SQLLog(const QString &Msg);
    void ErrorLog(const QString &Msg);
    // A status message through the event handling (logged, and passed to OnEvent).
    void EventMsg(const QString &Msg);
    QString GetEventMsg(TbuDBConnection *Sender, const TEventInfo &EventInfo, bool ForSplash) const;
    // The Russian text for an Oracle constraint error message, or empty.
    QString CheckOracleConstraintMsg(const QString &Str);
    void RegDBIdleProc(const TDBIdleProc &Proc);
    void UnRegDBIdleProc(const TDBIdleProc &Proc);
    void UnRegAllNotifyEvents();
    // The application's exception handler: every exception that reaches the message loop, and
    // the errors the session shows "through the application's exception handling". The silent
    // abort (EAbort) passes without a trace.
    void HandleApplicationException(const std::exception &E);
    // The container database's hint of its SQL checks: logged and kept for the hints file.
    void CollectIgnoredHint(const QString &AHint);
    const QStringList &SQLCheckIgnoredHints() const;
    int IdleProcCount() const;

protected:
    // Puts a connection made elsewhere in place as if a connect had made it (no check runs).
    void SetConnection(std::unique_ptr<TbuDBConnection> ADB, const QString &AConnStr, TConnectResult AResult);

    // --- Connect (session_connect.cpp, over session_connector.h).
    // Connects the current connection object again and checks it; strings and result untouched.
    void Reconnect();
    // The keep-alive idle procedure.
    void DoKeepAlive(TbuDBConnection *Sender);
    // One attempt with a connection string: on success keeps and saves the string, resets the
    // rules and tells OnAfterConnect.
    TConnectResult ConnectWithString(const QString &ConnStr);
    // The millisecond tick the keep-alive and the periodic check measure with.
    virtual quint32 CurrentTick() const;

    // --- Events (session_events.cpp, over session_event_handler.h and session_log.h).
    // Debug-enabled question, event, error and the two password events.
    void AttachConnectionHandlers(TbuDBConnection *ADB);
    // Login question and idle timer.
    void AttachLoginIdleHandlers(TbuDBConnection *ADB);
    // Every handler of the session.
    void DetachConnectionHandlers(TbuDBConnection *ADB);
    // Writes the collected hints of the SQL checks into the hints file.
    void WriteHints();
    // The hints file: beside the executable, named by the program and its short version.
    virtual QString HintsFileName() const;
    // The connection's events.
    void DoGetDbgEnabled(TbuDBConnection *Sender, bool &Result);
    void DoEvent(TbuDBConnection *Sender, const TEventInfo &EventInfo);
    void DoError(TbuDBConnection *Sender, int ErrorCode, const QString &ErrorMsg);
    void DoLogin(TbuDBConnection *Sender, bool &Abort);
    void DoTimerIdle(TbuDBConnection *Sender);
    // The log text of an event (empty: nothing to log), and its secret values masked.
    void LogEvent(TbuDBConnection *Sender, const TEventInfo &EventInfo);
    QString MaskSecrets(const QString &Text) const;
    // The constructor's part: container-database hooks and the keep-alive as first idle procedure.
    void InstallEventHooks();

    // The state and the helpers of the session (session_p.h).
    TBrovixConnectionPrivate *d_func() const { return d.get(); }

private:
    friend class TBrovixConnectionPrivate;
    friend class TBrovix3ConnectionPrivate;
    friend class TSessionLog;
    friend class TSessionEventHandler;
    friend class TSessionMessages;
    friend class TSessionIdleWork;
    friend class TSessionConnector;
    friend class TSessionFieldHooks;
    friend class TSessionServerCheck;
    std::unique_ptr<TBrovixConnectionPrivate> d;
};

class TBrovix3Connection : public TBrovixConnection
{
public:
    explicit TBrovix3Connection(const QStringList &Arguments = {});
    ~TBrovix3Connection() override;

    // --- Connect (session_connect.cpp, over session_server_check.h).
    void Connect() override;
    void Disconnect() override;
    void CheckConnect(TbuDBConnection *ADB, TConnectResult &AConnResult) override;

    // --- Field hooks (session_events.cpp, over session_field_hooks.h): global parameters hide
    // fields, make them required and give them defaults, captions and hints.
    void SetFieldHooks();
    void RemoveFieldHooks();
    // The hooks; each reads the global parameter of its prefix with the current result as the
    // default. A hook that raises is removed from the container database.
    void DoCheckFieldIsHidden(class TbuDataContainer *AContainer, class TbuField *AField, bool &Result);
    void DoCheckFieldIsRequired(TbuDataContainer *AContainer, TbuField *AField, bool &Result);
    void DoGetFieldDefaultValue(TbuDataContainer *AContainer, TbuField *AField, QVariant &Result);
    void DoGetFieldCaption(TbuDataContainer *AContainer, TbuField *AField, QString &Result);
    void DoGetFieldHint(TbuDataContainer *AContainer, TbuField *AField, QString &Result);

protected:
    // The periodic connection check as an idle procedure.
    void RegisterPeriodicCheck();
    void UnregisterPeriodicCheck();

protected:
    // --- Connect (session_connect.cpp, over session_server_check.h).
    // Marks ignored every container whose table the schema lacks or whose feature is off.
    void CheckObjectsExists();
    // The hourly repetition of the server's connection check (an idle procedure).
    void DoCheckConnectionPeriodic(TbuDBConnection *Sender);
    // The server's connection check: its code (0 for a text without BEL) and message; any
    // error gives code 0 and no message.
    void ServerCheck(TbuDBConnection *ADB, int &Code, QString &Msg);
    // The server refused the running program: close the main window and end.
    virtual void EndProgram();

    // The state and the helpers that TBrovix3Connection adds (session_p.h).
    TBrovix3ConnectionPrivate *d3_func() const { return d3.get(); }

private:
    friend class TSessionServerCheck;
    std::unique_ptr<TBrovix3ConnectionPrivate> d3;
};

// The process's first session object; null when there is none.
TBrovixConnection *CurrentConnection();
// The container database and the connection of that session; null when there is none.
TbuDatabase *CurrentDatabase();
TbuDBConnection *CurrentDBConnection();

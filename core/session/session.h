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

#include "base/db_connection.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>

class TbuDatabase;
class TSharedMemory;
class TBrovixConnection;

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
    TUserInfo *UserInfo() const { return FUserInfo.get(); }
    TDataBaseInfo *DataBaseInfo() const { return FDataBaseInfo.get(); }
    const TSessionInfo &SessionInfo() const { return FSessionInfo; }
    TbuDatabase *Database() const { return FDatabase.get(); }
    TbuDBConnection *DB() const { return FDB.get(); }
    const QString &ConnectionString() const { return FConnStr; }
    TConnectResult ConnectResult() const { return FConnectResult; }
    const QStringList &Params() const { return FParams; }
    QString ParamValue(const QString &Name) const;
    void SetParamValue(const QString &Name, const QString &Value);
    const QString &ApplicationName() const { return FApplicationName; }
    void SetApplicationName(const QString &Value) { FApplicationName = Value; }
    qint32 ApplicationID() const { return FApplicationID; }
    bool ProcessMessagesOnIdle() const { return FProcessMessagesOnIdle; }
    void SetProcessMessagesOnIdle(bool Value) { FProcessMessagesOnIdle = Value; }
    // In seconds; kept in milliseconds with a five-second minimum; 0 switches keep-alive off.
    quint32 KeepConnection() const { return FKeepConnection / 1000; }
    void SetKeepConnection(quint32 Seconds);
    bool AutoReconnect() const { return FAutoReconnect; }
    void SetAutoReconnect(bool Value) { FAutoReconnect = Value; }
    qint32 DebugLevel() const { return FDebug; }
    qint32 SQLLogLevel() const { return FSQLLog; }
    qint32 LogHintsLevel() const { return FLogHints; }
    const QString &SharedMemName() const { return FSharedMemName; }
    const QStringList &Arguments() const { return FArguments; }

    // The connection string a connect starts from; may be empty (then the login prompt decides).
    // Fills "port", "fetchrows", "postrows" and "application_id" of Params on a first connect.
    QString ChooseConnectionString();
    // After a successful connect: "LastConnect" (registry_write > 0) and the shared block
    // (shared_write > 0), both without the password, which goes to the secret store.
    void SaveConnectionString(const QString &ConnStr);
    // The arguments that pass the current connection to a child program without its password.
    QStringList ChildConnectionArguments() const;
    // Drops the cached rule sets (feature switches, secure and old-behaviour answers, global
    // parameters, rights, languages) so that each reloads on next use; run after every connect.
    void ResetRules();

protected:
    // For the connect: the connection and the string of its last success.
    void SetConnection(std::unique_ptr<TbuDBConnection> ADB, const QString &AConnStr, TConnectResult AResult);

    quint32 FLastDBOperTick = 0;
    quint32 FKeepConnection = 0;
    bool FAutoReconnect = false;
    std::unique_ptr<TbuDBConnection> FDB;
    QString FConnStr;
    QStringList FParams;
    TConnectResult FConnectResult = crConnected;
    std::unique_ptr<TUserInfo> FUserInfo;
    std::unique_ptr<TDataBaseInfo> FDataBaseInfo;
    TSessionInfo FSessionInfo;
    std::unique_ptr<TbuDatabase> FDatabase;
    QString FApplicationName;
    qint32 FApplicationID = 0;
    qint32 FDebug = 0;
    qint32 FSQLLog = 0;
    qint32 FLogHints = 0;
    bool FProcessMessagesOnIdle = false;
    QString FSharedMemName;
    std::unique_ptr<TSharedMemory> FSharedMem;
    QStringList FArguments;
};

class TBrovix3Connection : public TBrovixConnection
{
public:
    explicit TBrovix3Connection(const QStringList &Arguments = {});
    ~TBrovix3Connection() override;

protected:
    quint32 FChkCnnctLastTick = 0;
    QString FChkCnnctLastMsg;
};

// The process's first session object; null when there is none.
TBrovixConnection *CurrentConnection();

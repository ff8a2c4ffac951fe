#pragma once
// The private room of TBrovixConnection and TBrovix3Connection: the session's state and the
// helpers that do its work, one per topic. The public classes in session.h keep their members
// as fronts that forward here. Only the session's own sources (and tests that look inside)
// include this header.

#include "session/session.h"
#include "session/session_connector.h"
#include "session/session_event_handler.h"
#include "session/session_field_hooks.h"
#include "session/session_idle.h"
#include "session/session_log.h"
#include "session/session_messages.h"
#include "session/session_server_check.h"

#include "containers/container_database.h"
#include "win/shared_memory.h"

class TBrovixConnectionPrivate
{
public:
    TBrovixConnectionPrivate(TBrovixConnection &Q, const QStringList &Arguments);
    ~TBrovixConnectionPrivate();
    TBrovixConnectionPrivate(const TBrovixConnectionPrivate &) = delete;
    TBrovixConnectionPrivate &operator=(const TBrovixConnectionPrivate &) = delete;

    TBrovixConnection &q;

    quint32 FLastDBOperTick = 0;
    quint32 FKeepConnection = 0;
    bool FAutoReconnect = false;
    std::unique_ptr<TbuDBConnection> FDB;
    QString FConnStr;
    bool FConnecting = false;      // within ConnectWithString
    QString FChangedPassword;      // a password changed during that connect
    QStringList FParams;
    TConnectResult FConnectResult = crConnected;
    std::unique_ptr<TUserInfo> FUserInfo;
    std::unique_ptr<TDataBaseInfo> FDataBaseInfo;
    TSessionInfo FSessionInfo;
    std::unique_ptr<TbuDatabase> FDatabase;
    QString FApplicationName;
    qint32 FApplicationID = 0;
    bool FProcessMessagesOnIdle = false;
    QString FSharedMemName;
    std::unique_ptr<TSharedMemory> FSharedMem;
    QStringList FArguments;

    // The helpers; each reaches the others and the state through this object.
    TSessionLog Log;             // debug levels, SQL and error log, hints of the SQL checks
    TSessionEventHandler Events; // the connection's events and their handlers
    TSessionMessages Messages;   // status texts, constraint messages, the exception handler
    TSessionIdleWork Idle;       // the idle procedures
    TSessionConnector Connector; // connection strings, connect, reconnect, keep-alive
    TSessionFieldHooks Hooks;    // the container database's hooks
};

class TBrovix3ConnectionPrivate
{
public:
    explicit TBrovix3ConnectionPrivate(TBrovix3Connection &Q);

    TSessionServerCheck Check; // the login check, the periodic check, the objects' existence
};

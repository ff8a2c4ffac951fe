/*
 * The session's public calls are mostly passed on unchanged: TBrovixConnection goes to the
 * connector held in d, TBrovix3Connection to the server check held in d3. The connector in turn
 * calls DoConnect, CheckConnect and CurrentTick back on the session object, so control passes
 * through this layer in both directions. The version code and the global parameters come from
 * TbvxGlobalParams instead, and the tick comes from the progress manager.
 */
#include "session/session.h"

// Connect, login and connection check of the session: the fronts over the connector
// (session_connector.h) and the server's check (session_server_check.h).

#include "base/progress_manager.h"
#include "session/global_params.h"
#include "session/session_p.h"

// ---- connect ----

void TBrovixConnection::Connect()
{
    d->Connector.Connect();
}

TConnectResult TBrovixConnection::ConnectWithString(const QString &ConnStr)
{
    return d->Connector.ConnectWithString(ConnStr);
}

void TBrovixConnection::Disconnect()
{
    d->Connector.Disconnect();
}

bool TBrovixConnection::Connected() const
{
    return d->Connector.Connected();
}

bool TBrovixConnection::CheckConnected()
{
    return d->Connector.CheckConnected();
}

void TBrovixConnection::RefreshUserInfo()
{
    d->Connector.RefreshUserInfo();
}

// ConnectWithString and CustomConnect in the connector come back in here instead of calling their
// own DoConnect directly, so this is the common entry for opening a new connection.
TConnectResult TBrovixConnection::DoConnect(const QString &ConnStr, bool CheckConnect)
{
    return d->Connector.DoConnect(ConnStr, CheckConnect);
}

// The plain session adds no condition of its own: the empty body leaves the result as the caller
// set it, so crConnected stays crConnected. TBrovix3Connection passes the same call to its server
// check.
void TBrovixConnection::CheckConnect(TbuDBConnection *, TConnectResult &) {}

bool TBrovixConnection::TestConnection(const QString &Mode, const QString &Database, const QString &User,
                                       const QString &Password)
{
    return d->Connector.TestConnection(Mode, Database, User, Password);
}

TConnectResult TBrovixConnection::CustomConnect(const QString &Mode, const QString &Database, const QString &User,
                                                const QString &Password, bool CheckConnect)
{
    return d->Connector.CustomConnect(Mode, Database, User, Password, CheckConnect);
}

QString TBrovixConnection::GetDBVersion()
{
    // The code as the database keeps it: the parameters' look-up is case-sensitive.
    return GetGlobalParam(QStringLiteral("brovix_db_version"), true);
}

QString TBrovixConnection::GetGlobalParam(const QString &Param, bool FetchDefault)
{
    return TbvxGlobalParams::GetGlobalParam(Param, FetchDefault);
}

bool TBrovixConnection::IsSuperUser() const
{
    return d->Connector.IsSuperUser();
}

void TBrovixConnection::Reconnect()
{
    d->Connector.Reconnect();
}

quint32 TBrovixConnection::CurrentTick() const
{
    // The cast keeps the low 32 bits, so the value starts again from 0 after 4294967295.
    // DoKeepAlive allows for a tick smaller than the one it stored.
    return quint32(PrgsTickCount());
}

void TBrovixConnection::DoKeepAlive(TbuDBConnection *Sender)
{
    d->Connector.DoKeepAlive(Sender);
}

// ---- TBrovix3Connection ----

void TBrovix3Connection::Connect()
{
    d3->Check.Connect();
}

void TBrovix3Connection::Disconnect()
{
    d3->Check.Disconnect();
}

void TBrovix3Connection::ServerCheck(TbuDBConnection *ADB, int &Code, QString &Msg)
{
    d3->Check.ServerCheck(ADB, Code, Msg);
}

void TBrovix3Connection::CheckConnect(TbuDBConnection *ADB, TConnectResult &AConnResult)
{
    d3->Check.CheckConnect(ADB, AConnResult);
}

void TBrovix3Connection::CheckObjectsExists()
{
    d3->Check.CheckObjectsExists();
}

void TBrovix3Connection::DoCheckConnectionPeriodic(TbuDBConnection *Sender)
{
    d3->Check.DoCheckConnectionPeriodic(Sender);
}

void TBrovix3Connection::EndProgram()
{
    d3->Check.EndProgram();
}

void TBrovix3Connection::RegisterPeriodicCheck()
{
    d3->Check.RegisterPeriodicCheck();
}

void TBrovix3Connection::UnregisterPeriodicCheck()
{
    d3->Check.UnregisterPeriodicCheck();
}

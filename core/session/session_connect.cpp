#include "session/session.h"

// Connect, login and connection check of the session.

void TBrovixConnection::Connect()
{
    FConnectResult = crFailed;
}

void TBrovixConnection::Disconnect() {}

bool TBrovixConnection::Connected() const
{
    return FDB && FDB->Connected();
}

bool TBrovixConnection::CheckConnected()
{
    return Connected();
}

void TBrovixConnection::RefreshUserInfo() {}

TConnectResult TBrovixConnection::DoConnect(const QString &, bool)
{
    return crFailed;
}

void TBrovixConnection::CheckConnect(TbuDBConnection *, TConnectResult &) {}

bool TBrovixConnection::TestConnection(const QString &, const QString &, const QString &, const QString &)
{
    return false;
}

TConnectResult TBrovixConnection::CustomConnect(const QString &, const QString &, const QString &, const QString &,
                                                bool)
{
    return crFailed;
}

QString TBrovixConnection::GetDBVersion()
{
    return QString();
}

QString TBrovixConnection::GetGlobalParam(const QString &, bool)
{
    return QString();
}

bool TBrovixConnection::IsSuperUser() const
{
    return false;
}

void TBrovixConnection::Reconnect() {}

void TBrovixConnection::DoKeepAlive(TbuDBConnection *) {}

void TBrovix3Connection::Connect()
{
    TBrovixConnection::Connect();
}

void TBrovix3Connection::CheckConnect(TbuDBConnection *, TConnectResult &) {}

void TBrovix3Connection::CheckObjectsExists() {}

void TBrovix3Connection::DoCheckConnectionPeriodic(TbuDBConnection *) {}

#include "session/session.h"

// Session events, logs, error messages, idle procedures and field hooks.

bool TBrovixConnection::IsSQLLogEnabled() const
{
    return false;
}

void TBrovixConnection::SQLLog(const QString &) {}

void TBrovixConnection::ErrorLog(const QString &) {}

void TBrovixConnection::EventMsg(const QString &) {}

QString TBrovixConnection::GetEventMsg(TbuDBConnection *, const TEventInfo &, bool) const
{
    return QString();
}

QString TBrovixConnection::CheckOracleConstraintMsg(const QString &)
{
    return QString();
}

void TBrovixConnection::RegDBIdleProc(const TDBIdleProc &) {}

void TBrovixConnection::UnRegDBIdleProc(const TDBIdleProc &) {}

void TBrovixConnection::UnRegAllNotifyEvents() {}

void TBrovixConnection::HandleApplicationException(const std::exception &) {}

void TBrovixConnection::AttachConnectionHandlers(TbuDBConnection *) {}

void TBrovixConnection::AttachLoginIdleHandlers(TbuDBConnection *) {}

void TBrovixConnection::DetachConnectionHandlers(TbuDBConnection *) {}

void TBrovixConnection::WriteHints() {}

void TBrovix3Connection::SetFieldHooks() {}

void TBrovix3Connection::RemoveFieldHooks() {}

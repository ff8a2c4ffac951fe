#pragma once
// The session's texts for the user: the status text of a connection event, the plain text of a
// constraint error, and the application's exception handler that logs and shows errors.

#include "base/db_connection.h"

#include <QString>

#include <exception>

class TBrovixConnectionPrivate;

class TSessionMessages
{
public:
    explicit TSessionMessages(TBrovixConnectionPrivate &D) : d(D) {}

    QString GetEventMsg(TbuDBConnection *Sender, const TEventInfo &EventInfo, bool ForSplash) const;
    QString CheckOracleConstraintMsg(const QString &Str);
    void HandleApplicationException(const std::exception &E);

private:
    TBrovixConnectionPrivate &d;
};

#pragma once
// The session's texts for the user: the status text of a connection event, the plain text of a
// constraint error, and the application's exception handler that logs and shows errors.

#include "base/db_connection.h"

#include <QHash>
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
    // The text a box shows of a message: a refused right named by its caption and its verb's
    // name where the rights catalogue has them, a value too long for its column by the limit.
    QString UserText(const QString &AText);

private:
    TBrovixConnectionPrivate &d;
    QHash<QString, QString> FRightCaptions; // "obj_code" and "#verb" to their names, as read
};

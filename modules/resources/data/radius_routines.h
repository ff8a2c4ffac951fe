#pragma once
// The database side of the RADIUS and DHCP windows: the server's event log with its filters,
// the devices waiting to be bound to a client, and the addresses handed out from the pools.

#include "resources/data/rows_select.h"

#include <QStringList>
#include <QVariant>

class TbuDBConnection;

// The LIKE pattern of a message search text: contained anywhere, '*' and '?' as wildcards, the
// LIKE characters of the text itself taken literally (escape '\').
QString RadiusSearchPattern(const QString &AText);

class TRadiusRoutines
{
public:
    // The log in the period (null ends are open), of one event kind and with a message like the
    // search text where these are not empty.
    static TRowsSelect Log(const QVariant &AFrom, const QVariant &ATo, const QString &AKind, const QString &ASearch);
    static TRowsSelect ReadyToAssign();
    static TRowsSelect PoolAddresses();
    // Binds the device's MAC to the client of the group (0: none) and commits.
    static void AssignMacToClient(TbuDBConnection *ADB, qint64 AGroupId, const QVariant &AIpAddress,
                                  const QVariant &AClientMac);
};

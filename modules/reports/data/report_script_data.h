#pragma once
// What the report scripts' functions read from the database themselves.

#include <QList>

class TbuDBConnection;

// The service groups of a client's contracts, by id; refused in a program without clients.
QList<qint64> ClientServiceGroupIds(TbuDBConnection *ADB, qint64 AClientId);

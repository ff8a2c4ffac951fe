#pragma once
// The IP address pools in the database: reading, saving and deleting a pool, and the resource
// types a pool can be for.

#include <QList>
#include <QPair>
#include <QString>

class TbuDBConnection;

struct TIPPool
{
    qint64 Id = 0; // 0: a new pool
    QString Name, RouterIp, Mask, DnsIp, SubnetIp, WireType;
    qint64 QuarantinePeriod = 0;
    bool IsActive = true;
};

QList<TIPPool> LoadIPPools(TbuDBConnection *ADB);
// Inserts or updates the pool in a unit of work of its own; returns its id. A pool without a
// name is refused.
qint64 SaveIPPool(TbuDBConnection *ADB, const TIPPool &APool);
void DeleteIPPool(TbuDBConnection *ADB, qint64 AId);
// The resource types (type, name) by name.
QList<QPair<QString, QString>> IPPoolWireTypes(TbuDBConnection *ADB);

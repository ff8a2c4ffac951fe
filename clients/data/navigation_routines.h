#pragma once
// What the main window's go-to needs to know of an object's place: its contract, group and
// client, read over the program's connection.

#include <QVariantList>
#include <QtGlobal>

class TbuDBConnection;

class TNavigationRoutines
{
public:
    TNavigationRoutines() = delete;

    // The first row's values of each read; a value is null where the row or link is missing.
    static QVariantList ClientOfContract(TbuDBConnection *DB, qint64 ContractID);
    static QVariantList ContractOfServiceGroup(TbuDBConnection *DB, qint64 ServiceGroupID);
    // The service group and contract of a resource (Wire) or a service.
    static QVariantList GroupOfMember(TbuDBConnection *DB, qint64 ID, bool Wire);
    // The client, contract and service group of a resource.
    static QVariantList PlaceOfWire(TbuDBConnection *DB, qint64 WireID);
};

#pragma once
// The queries behind the address-object tree: the rows that a search finds, the directory
// rows behind a tree row, the countries offered and a city's country.

#include <QList>
#include <QPair>
#include <QString>

class TbuDBConnection;

struct TCitiesStreetsRow
{
    QString TreeId;  // "C" + city id or "S" + street id
    QString TreePid; // "C" + parent city id ("C" for a top city), "C" + city id for a street
    int Level = 0;   // 0 city, 1 street
    qint64 Id = 0;
    QString Name, FullName, ObjType, ZipCode, OkatoCode, KladrCode;
    bool Found = false;
};

struct TCitiesStreetsQuery
{
    // By name: the texts as typed (empty: any); by id: the ids (0: any).
    bool ById = false;
    QString City, Street, ZipCode;
    qint64 CountryId = 0, CityId = 0, StreetId = 0;
    bool ShowEmptyCities = false;
};

namespace CitiesStreetsData {
QList<TCitiesStreetsRow> Select(TbuDBConnection *AConn, const TCitiesStreetsQuery &AQuery);
QList<QPair<qint64, QString>> Countries(TbuDBConnection *AConn);
qint64 CountryByCity(TbuDBConnection *AConn, qint64 ACityId);
} // namespace CitiesStreetsData

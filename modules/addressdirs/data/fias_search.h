#pragma once
// The search in the federal address register as the database does it: a simple text (every
// word somewhere in the address) or the index, city, street and house apart. The texts travel as
// arguments of the search, never as part of its statement.

#include "addresses/address.h"

#include <QList>
#include <QString>

class TbuDBConnection;

struct TFiasSearchQuery
{
    bool Extended = false;
    QString SearchStr;
    QString PostalCode, City, Street, House;
    int Limit = 500;

    // The texts of the active kind, trimmed; empty when there is nothing to search for.
    QString CheckText() const;
};

struct TFiasSearchRow
{
    QString AOGuid, AOIds, HouseGuid, HouseId, RegionCode, PostalCode, Okato, Oktmo, OkatoName;
    QString RegionName, CityName, StreetName, HouseName, DisplayName;
    THouseRec HouseRec;
};

class TFiasSearch
{
public:
    // Raises "Укажите параметры поиска" for an empty search.
    static QList<TFiasSearchRow> Find(TbuDBConnection *ADB, const TFiasSearchQuery &AQuery);
    // The address's texts as a search: city and street from its display text, its house.
    static TFiasSearchQuery Prefill(const TAddress &AAddr);
    // The chosen row written into the address (a FIAS address is bound to no own directory).
    static void Apply(const TFiasSearchRow &ARow, TAddress &AAddr);
};

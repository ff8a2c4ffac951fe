#pragma once
// Zone schemes: the list with their code grids, operators and classes, and their saves. A scheme
// is written and deleted by the server's routines, which check the rights; a scheme goes only
// while it holds no zones and no codes of its own.

#include "zones/data/zone_routines.h"

class TbuDBConnection;

struct TZoneSchemeRow : TZoneScheme
{
    QString GridName, OperName, ServiceClassName;
    qint64 Zones = 0;
};

class TZoneSchemes
{
public:
    static QList<TZoneSchemeRow> List(TbuDBConnection *DB);
    // A new scheme (Id 0) or a change of one; the scheme's id is returned. Committed.
    static qint64 Save(TbuDBConnection *DB, const TZoneScheme &S);
    static void Delete(TbuDBConnection *DB, qint64 Id);
    // Every code grid and every operator a scheme may take (value: id or code).
    static QList<TZoneChoice> Grids(TbuDBConnection *DB);
    static QList<TZoneChoice> Operators(TbuDBConnection *DB);
};

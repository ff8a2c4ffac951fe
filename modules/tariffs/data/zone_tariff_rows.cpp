// The tariff rows' part of the zones manager's work (see the header).
#include "tariffs/data/zone_tariff_rows.h"

#include "zones/data/zone_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QStringList>

namespace {

// Text of a PostgreSQL array, bound as one parameter and cast in the query: ids 3 and 7 give
// {3,7}. An empty list gives {}, which matches no row.
QString IdArray(const QList<qint64> &Ids)
{
    QStringList t;
    for (qint64 id : Ids)
        t << QString::number(id);
    return u'{' + t.join(u',') + u'}';
}

// Counts tariff rows per plan name. Grouping is by name, so plans that share a name come out as
// one line with their rows added up. Limit caps the number of lines, taken in name order, not the
// rows counted.
QList<TZoneRoutines::TPlanUse> PlansUsingZones(TbuDBConnection *DB, const QList<qint64> &ZoneIds, int Limit)
{
    QList<TZoneRoutines::TPlanUse> out;
    auto r = DB->Select(u"select tp.name, count(*) from tariff_tables tt"
                        " join tariff_plans tp on tp.tariff_plan_id = tt.tariff_plan_id"
                        " where tt.zone_id = any (cast(:1 as bigint[]))"
                        " group by tp.name order by tp.name limit :2"_qs,
                        {}, QVariantList{IdArray(ZoneIds), qint64(Limit)});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsInteger(1)});
    return out;
}

void MoveCode(TbuDBConnection *DB, qint64 CodeId, qint64 OldZoneId, qint64 NewZoneId, const QDate &Date,
              bool MoveTariffRows)
{
    // A new zone of 0 reaches the procedure as null through nullif, and an invalid date as a null
    // timestamp. The flag travels as text and is cast to boolean in the statement.
    DB->Execute(u"call move_phone_code_to_zone(:1, :2, nullif(cast(:3 as bigint), 0), cast(:4 as timestamp), "
                "cast(:5 as boolean), null)"_qs,
                QVariantList{CodeId, OldZoneId, NewZoneId, Date.isValid() ? QVariant(Date.toString(u"yyyy-MM-dd"_qs)) : QVariant(),
                             MoveTariffRows ? u"true"_qs : u"false"_qs},
                {});
}

} // namespace

// Stores two plain function pointers, so calling it again just sets the same hooks. The zones code
// reaches the tariff tables through them without depending on this module.
void PlugZoneTariffRows()
{
    TZoneRoutines::TariffRowHooks().PlansUsingZones = &PlansUsingZones;
    TZoneRoutines::TariffRowHooks().MoveCode = &MoveCode;
}

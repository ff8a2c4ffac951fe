// The queries of the address-object tree (see the header).
#include "ui/cities_streets_data.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"

namespace {

// Turns the search criteria of the address tree into bound parameters of one database function and
// unpacks the answer into plain rows; two smaller queries give the countries and the country of a
// city. A blank text or an id that is not positive is bound as null. The functions keep no state
// of their own and run on the connection they are given.
QVariant TextOrNull(const QString &S)
{
    const QString t = S.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

QVariant IdOrNull(qint64 Id)
{
    return Id > 0 ? QVariant(Id) : QVariant();
}

} // namespace

QList<TCitiesStreetsRow> CitiesStreetsData::Select(TbuDBConnection *AConn, const TCitiesStreetsQuery &AQuery)
{
    TbuBindVariables b;
    // ById decides which criteria count: with ById set and CityId 7, a City text is still bound as
    // null and a_city_id is 7; without it the two ids are bound as null instead.
    b.Add(QStringLiteral("a_city"), AQuery.ById ? QVariant() : TextOrNull(AQuery.City));
    b.Add(QStringLiteral("a_street"), AQuery.ById ? QVariant() : TextOrNull(AQuery.Street));
    b.Add(QStringLiteral("a_zip_code"), AQuery.ById ? QVariant() : TextOrNull(AQuery.ZipCode));
    b.Add(QStringLiteral("a_country_id"), IdOrNull(AQuery.CountryId));
    b.Add(QStringLiteral("a_city_id"), AQuery.ById ? IdOrNull(AQuery.CityId) : QVariant());
    b.Add(QStringLiteral("a_street_id"), AQuery.ById ? IdOrNull(AQuery.StreetId) : QVariant());
    // Bound as 1 or 0, because the statement compares it with 1 to get a boolean argument.
    b.Add(QStringLiteral("a_by_id"), AQuery.ById ? 1 : 0);
    b.Add(QStringLiteral("a_show_empty"), AQuery.ShowEmptyCities ? 1 : 0);
    auto rows = AConn->Select(
        QStringLiteral("select tree_id, tree_pid, obj_type_level, obj_id, name, full_name, obj_type, zip_code, "
                       "okato_code, kladr_code, is_fnd from bvx_city_address.cities_streets_tree(:a_city, :a_street, "
                       ":a_zip_code, :a_country_id, :a_city_id, :a_street_id, :a_by_id = 1, :a_show_empty = 1)"),
        {}, &b);
    QList<TCitiesStreetsRow> out;
    for (; !rows->Eof(); rows->Next()) {
        TCitiesStreetsRow r;
        // The columns are read by position, so the select list and these indexes must change
        // together.
        r.TreeId = rows->GetAsString(0);
        r.TreePid = rows->GetAsString(1);
        r.Level = static_cast<int>(rows->GetAsInteger(2));
        r.Id = rows->GetAsInteger(3);
        r.Name = rows->GetAsString(4);
        r.FullName = rows->GetAsString(5);
        r.ObjType = rows->GetAsString(6);
        r.ZipCode = rows->GetAsString(7);
        r.OkatoCode = rows->GetAsString(8);
        r.KladrCode = rows->GetAsString(9);
        r.Found = rows->GetAsInteger(10) == 1;
        out.append(r);
    }
    return out;
}

QList<QPair<qint64, QString>> CitiesStreetsData::Countries(TbuDBConnection *AConn)
{
    auto rows = AConn->Select(QStringLiteral("select country_id, name from countries order by name, country_id"), {},
                              QVariantList{});
    QList<QPair<qint64, QString>> out;
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1)});
    return out;
}

qint64 CitiesStreetsData::CountryByCity(TbuDBConnection *AConn, qint64 ACityId)
{
    // An unset city gives 0 without a query, the same value coalesce gives for a city without a
    // country.
    if (ACityId <= 0)
        return 0;
    const QVariant v = AConn->Select(QStringLiteral("select coalesce(bvx_city_address.country_of_city(:a_city_id), 0)"),
                                     QVariantList{ACityId});
    return v.toLongLong();
}

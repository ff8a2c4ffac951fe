/*
 * Reads the zone schemes with the names of their grids, operators and classes, and hands saves and
 * deletions to the database's own routines. The reads take result columns by position, so a select
 * list and the loop that reads it must change together. Both writes pass through one helper, which
 * commits only when no transaction was open beforehand. The two choice lists give the grid ids and
 * operator codes that a saved scheme refers to.
 */
#include "zones/data/zone_schemes.h"

#include "base/db_connection.h"

using namespace Qt::StringLiterals;

namespace {

// One committed unit; a failure leaves nothing and no open transaction.
template <typename F> auto Committed(TbuDBConnection *DB, F &&Change)
{
    // Inside a caller's open transaction the change only joins it: nothing is committed or rolled
    // back here, and the exception still travels up to that caller, who must end the transaction.
    const bool own = !DB->InTransaction();
    try {
        auto result = Change();
        if (own)
            DB->Commit();
        return result;
    } catch (...) {
        if (own)
            DB->Rollback();
        throw;
    }
}

QVariant NullIfEmpty(const QString &S)
{
    return S.isEmpty() ? QVariant() : QVariant(S);
}

} // namespace

QList<TZoneSchemeRow> TZoneSchemes::List(TbuDBConnection *DB)
{
    QList<TZoneSchemeRow> out;
    // The class name falls back to the grid's class while ServiceClass keeps the scheme's own: a
    // scheme without a class on a grid of class T comes back with ServiceClass empty and
    // ServiceClassName filled.
    auto r = DB->Select(u"select zg.zone_group_id, zg.name, coalesce(zg.phone_code_group_id, 0), coalesce(zg.oper_code, ''), "
                        "coalesce(zg.service_class, ''), coalesce(pcg.name, ''), coalesce(o.name, ''), coalesce(sc.name, ''), "
                        "(select count(*) from zones z where z.zone_group_id = zg.zone_group_id) "
                        "from zone_groups zg left join phone_code_groups pcg on pcg.phone_code_group_id = zg.phone_code_group_id "
                        "left join operators o on o.oper_code = zg.oper_code "
                        "left join service_classes sc on sc.service_class = coalesce(zg.service_class, pcg.service_class) "
                        "order by zg.name, zg.zone_group_id"_qs,
                        {}, QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TZoneSchemeRow s;
        s.Id = r->GetAsInteger(0);
        s.Name = r->GetAsString(1);
        s.GridId = r->GetAsInteger(2);
        s.OperCode = r->GetAsString(3);
        s.ServiceClass = r->GetAsString(4).trimmed();
        s.GridName = r->GetAsString(5);
        s.OperName = r->GetAsString(6);
        s.ServiceClassName = r->GetAsString(7);
        s.Zones = r->GetAsInteger(8);
        out.append(s);
    }
    return out;
}

qint64 TZoneSchemes::Save(TbuDBConnection *DB, const TZoneScheme &S)
{
    return Committed(DB, [&] {
        // An Id or GridId of 0 goes as null, and so do an empty operator and an empty class;
        // left(1) keeps the class within char(1).
        return DB->Select(u"select bvx_zpc.save_zone_group(cast(:1 as bigint), cast(:2 as varchar), cast(:3 as bigint), "
                          "cast(:4 as varchar), cast(:5 as char(1)))"_qs,
                          QVariantList{S.Id > 0 ? QVariant(S.Id) : QVariant(), S.Name,
                                       S.GridId > 0 ? QVariant(S.GridId) : QVariant(), NullIfEmpty(S.OperCode),
                                       NullIfEmpty(S.ServiceClass.left(1))})
            .toLongLong();
    });
}

void TZoneSchemes::Delete(TbuDBConnection *DB, qint64 Id)
{
    Committed(DB, [&] {
        DB->Execute(u"call delete_zone_group(cast(:1 as bigint))"_qs, QVariantList{Id}, {});
        // Committed keeps the result in a variable, which a void change could not fill.
        return 0;
    });
}

QList<TZoneChoice> TZoneSchemes::Grids(TbuDBConnection *DB)
{
    QList<TZoneChoice> out;
    auto r = DB->Select(u"select phone_code_group_id::text, name from phone_code_groups order by name, phone_code_group_id"_qs, {},
                        QVariantList{});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1)});
    return out;
}

QList<TZoneChoice> TZoneSchemes::Operators(TbuDBConnection *DB)
{
    QList<TZoneChoice> out;
    auto r = DB->Select(u"select oper_code, name from operators order by name, oper_code"_qs, {}, QVariantList{});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1)});
    return out;
}

// The database side of the zones and destination codes screens (see the header).
#include "zones/data/zone_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QStringList>
#include <QVariant>

#include <functional>

namespace {

QVariant DateParam(const QDate &D)
{
    return D.isValid() ? QVariant(D.toString(u"yyyy-MM-dd"_qs)) : QVariant();
}

QDate DateOf(TbuDBRecords &R, int Column)
{
    return R.IsNull(Column) ? QDate() : QDate::fromString(R.GetAsString(Column), u"yyyy-MM-dd"_qs);
}

QString IdArray(const QList<qint64> &Ids)
{
    QStringList t;
    for (qint64 id : Ids)
        t << QString::number(id);
    return u'{' + t.join(u',') + u'}';
}

qint64 MarkedNow(TbuDBConnection *DB)
{
    return DB->Select(u"select count(*) from billing_calls where need_rebill = 1"_qs, QVariantList{}).toLongLong();
}

// Runs a change in a transaction of its own with the marks it makes, and returns how many calls
// it marked; a failure rolls everything back and goes on to the caller.
qint64 Write(TbuDBConnection *DB, const std::function<void()> &Change)
{
    const bool own = !DB->InTransaction();
    if (own)
        DB->StartTransaction();
    try {
        const qint64 before = MarkedNow(DB);
        Change();
        const qint64 marked = MarkedNow(DB) - before;
        if (own)
            DB->Commit();
        return marked;
    } catch (...) {
        if (own)
            DB->Rollback();
        throw;
    }
}

const QString kLinkSelect = u"select l.zpc_id, l.phone_code_id, l.zone_id, l.service_group_id, pc.full_phone_code, "
                            "pc.phone_code_name, z.zone_name, zg.name, to_char(l.begin_dt, 'YYYY-MM-DD'), "
                            "to_char(l.end_dt, 'YYYY-MM-DD') "
                            "from zones_phone_codes l join phone_codes pc on pc.phone_code_id = l.phone_code_id "
                            "join zones z on z.zone_id = l.zone_id left join zone_groups zg on zg.zone_group_id = z.zone_group_id "_qs;

QList<TZoneLink> Links(TbuDBConnection *DB, const QString &Where, qint64 Id, const QString &Order)
{
    QList<TZoneLink> out;
    auto r = DB->Select(kLinkSelect + Where + u" order by "_qs + Order, {}, QVariantList{Id});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsInteger(2), r->GetAsInteger(3), r->GetAsString(4),
                    r->GetAsString(5), r->GetAsString(6), r->GetAsString(7), DateOf(*r, 8), DateOf(*r, 9)});
    return out;
}

} // namespace

QList<TZoneScheme> TZoneRoutines::Schemes(TbuDBConnection *DB)
{
    QList<TZoneScheme> out;
    auto r = DB->Select(u"select zone_group_id, name from zone_groups order by name, zone_group_id"_qs, {}, QVariantList{});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsString(1)});
    return out;
}

QList<TZoneRow> TZoneRoutines::Zones(TbuDBConnection *DB, qint64 SchemeId)
{
    QList<TZoneRow> out;
    auto r = DB->Select(u"select z.zone_id, coalesce(z.par_zone_id, 0), z.zone_name, coalesce(z.zone_num, ''), "
                        "coalesce(ct.name, z.call_type, ''), "
                        "(select count(distinct l.phone_code_id) from zones_phone_codes l where l.zone_id = z.zone_id) "
                        "from bvx_zpc.zone_subtree(array(select r.zone_id from zones r where r.zone_group_id = :1 "
                        "and r.par_zone_id is null)) s join zones z on z.zone_id = s.zone_id "
                        "left join call_types ct on ct.service_class = z.service_class and ct.call_type = z.call_type "
                        "order by s.lvl, z.zone_name"_qs,
                        {}, QVariantList{SchemeId});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsString(2), r->GetAsString(3), r->GetAsString(4),
                    r->GetAsInteger(5)});
    return out;
}

qint64 TZoneRoutines::SchemeOfZone(TbuDBConnection *DB, qint64 ZoneId)
{
    return DB->Select(u"select coalesce(max(zone_group_id), 0) from zones where zone_id = :1"_qs, QVariantList{ZoneId})
        .toLongLong();
}

QList<TZoneLink> TZoneRoutines::LinksOfZone(TbuDBConnection *DB, qint64 ZoneId)
{
    return Links(DB, u"where l.zone_id = :1"_qs, ZoneId, u"pc.full_phone_code, l.begin_dt nulls first"_qs);
}

QList<TZoneLink> TZoneRoutines::LinksOfCode(TbuDBConnection *DB, qint64 CodeId)
{
    return Links(DB, u"where l.phone_code_id = :1"_qs, CodeId, u"zg.name, l.begin_dt nulls first"_qs);
}

QList<TCodeRow> TZoneRoutines::FindCodes(TbuDBConnection *DB, const QString &Mask, bool WithParents, bool WithChildren)
{
    QList<TCodeRow> out;
    auto r = DB->Select(u"select p.phone_code_id, coalesce(p.par_phone_code_id, 0), p.full_phone_code, "
                        "coalesce(p.phone_code_name, ''), f.flag_m "
                        "from bvx_zpc.find_phone_codes(:1, 'F', null, null, null, null, null, null, "
                        "cast(:2 as boolean), cast(:3 as boolean)) f "
                        "join phone_codes p on p.phone_code_id = f.phone_code_id order by p.full_phone_code, p.phone_code_id"_qs,
                        {}, QVariantList{Mask, WithParents ? u"true"_qs : u"false"_qs, WithChildren ? u"true"_qs : u"false"_qs});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsString(2), r->GetAsString(3), int(r->GetAsInteger(4))});
    return out;
}

QList<TCodeRow> TZoneRoutines::CodesByIds(TbuDBConnection *DB, const QList<qint64> &CodeIds)
{
    QList<TCodeRow> out;
    auto r = DB->Select(u"select p.phone_code_id, coalesce(p.par_phone_code_id, 0), p.full_phone_code, "
                        "coalesce(p.phone_code_name, '') from phone_codes p "
                        "where p.phone_code_id = any (cast(:1 as bigint[])) order by p.full_phone_code, p.phone_code_id"_qs,
                        {}, QVariantList{IdArray(CodeIds)});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsString(2), r->GetAsString(3), 0});
    return out;
}

QList<TDuplicateRow> TZoneRoutines::Duplicates(TbuDBConnection *DB)
{
    QList<TDuplicateRow> out;
    auto r = DB->Select(u"select coalesce(phone_code_group_name, ''), coalesce(zone_group_name, '(Общие коды направлений)'), "
                        "coalesce(service_class_name, service_class, ''), full_phone_code, to_char(begin_dt, 'YYYY-MM-DD'), "
                        "to_char(end_dt, 'YYYY-MM-DD'), cnt, array_to_string(pcids, ',') from dup_phone_codes "
                        "order by full_phone_code, begin_dt nulls first"_qs,
                        {}, QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TDuplicateRow d{r->GetAsString(0), r->GetAsString(1), r->GetAsString(2), r->GetAsString(3), DateOf(*r, 4),
                        DateOf(*r, 5), r->GetAsInteger(6), {}};
        for (const QString &id : r->GetAsString(7).split(u',', Qt::SkipEmptyParts))
            d.CodeIds << id.toLongLong();
        out.append(d);
    }
    return out;
}

qint64 TZoneRoutines::AddZone(TbuDBConnection *DB, qint64 SchemeId, qint64 ParentId, const QString &Name,
                              const QString &Num, const QString &ServiceClass, const QString &CallType)
{
    qint64 id = 0;
    Write(DB, [&] {
        id = DB->Select(u"select nextval('zones_seq')"_qs, QVariantList{}).toLongLong();
        DB->Execute(u"insert into zones (zone_id, zone_group_id, par_zone_id, zone_name, zone_num, service_class, call_type) "
                    "values (:1, :2, nullif(cast(:3 as bigint), 0), :4, nullif(:5, ''), nullif(:6, ''), nullif(:7, ''))"_qs,
                    QVariantList{id, SchemeId, ParentId, Name, Num, ServiceClass, CallType}, {});
    });
    return id;
}

qint64 TZoneRoutines::AddCode(TbuDBConnection *DB, qint64 ParentId, const QString &Code, const QString &Name,
                              const QString &ServiceClass, const QString &CallType, qint64 *Marked)
{
    qint64 id = 0;
    const qint64 marked = Write(DB, [&] {
        id = DB->Select(u"select nextval('phone_codes_seq')"_qs, QVariantList{}).toLongLong();
        DB->Execute(u"insert into phone_codes (phone_code_id, par_phone_code_id, phone_code, full_phone_code, phone_code_name, "
                    "service_class, call_type) values (:1, nullif(cast(:2 as bigint), 0), :3, :3, :4, nullif(:5, ''), "
                    "nullif(:6, ''))"_qs,
                    QVariantList{id, ParentId, Code, Name, ServiceClass, CallType}, {});
    });
    if (Marked)
        *Marked = marked;
    return id;
}

QString TZoneRoutines::FullCode(TbuDBConnection *DB, qint64 CodeId)
{
    return DB->Select(u"select max(full_phone_code) from phone_codes where phone_code_id = :1"_qs, QVariantList{CodeId})
        .toString();
}

qint64 TZoneRoutines::LinkCode(TbuDBConnection *DB, qint64 CodeId, qint64 ZoneId, const QDate &Begin, const QDate &End)
{
    return Write(DB, [&] {
        DB->Execute(u"call bvx_zpc.link_code(:1, :2, 0, cast(:3 as timestamp), cast(:4 as timestamp), null)"_qs,
                    QVariantList{CodeId, ZoneId, DateParam(Begin), DateParam(End)}, {});
    });
}

qint64 TZoneRoutines::SetLinkPeriod(TbuDBConnection *DB, qint64 LinkId, const QDate &Begin, const QDate &End)
{
    return Write(DB, [&] {
        DB->Execute(u"call bvx_zpc.set_link_period(:1, cast(:2 as timestamp), cast(:3 as timestamp))"_qs,
                    QVariantList{LinkId, DateParam(Begin), DateParam(End)}, {});
    });
}

qint64 TZoneRoutines::Unlink(TbuDBConnection *DB, const QList<qint64> &LinkIds)
{
    return Write(DB, [&] {
        DB->Execute(u"call bvx_zpc.unlink(cast(:1 as bigint[]))"_qs, QVariantList{IdArray(LinkIds)}, {});
    });
}

qint64 TZoneRoutines::MoveCode(TbuDBConnection *DB, qint64 CodeId, qint64 OldZoneId, qint64 NewZoneId, const QDate &Date,
                               bool MoveTariffRows)
{
    return Write(DB, [&] {
        DB->Execute(u"call move_phone_code_to_zone(:1, :2, nullif(cast(:3 as bigint), 0), cast(:4 as timestamp), "
                    "cast(:5 as boolean), null)"_qs,
                    QVariantList{CodeId, OldZoneId, NewZoneId, DateParam(Date), MoveTariffRows ? u"true"_qs : u"false"_qs},
                    {});
    });
}

qint64 TZoneRoutines::DeleteZones(TbuDBConnection *DB, const QList<qint64> &ZoneIds)
{
    return Write(DB, [&] { DB->Execute(u"call delete_zones(cast(:1 as bigint[]))"_qs, QVariantList{IdArray(ZoneIds)}, {}); });
}

qint64 TZoneRoutines::CodeSubtreeCount(TbuDBConnection *DB, const QList<qint64> &CodeIds)
{
    return DB->Select(u"select bvx_zpc.code_subtree_count(cast(:1 as bigint[]))"_qs, QVariantList{IdArray(CodeIds)})
        .toLongLong();
}

qint64 TZoneRoutines::DeleteCodes(TbuDBConnection *DB, const QList<qint64> &CodeIds)
{
    return Write(DB, [&] {
        DB->Execute(u"call delete_phone_codes(cast(:1 as bigint[]))"_qs, QVariantList{IdArray(CodeIds)}, {});
    });
}

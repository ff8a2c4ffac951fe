// The database side of the zones and destination codes screens (see the header).
#include "zones/data/zone_routines.h"
#include "zones/data/rebill_kinds.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "containers/search_masks.h"
#include "ground/exceptions.h"
#include "session/features.h"

#include <QStringList>
#include <QVariant>

#include <functional>

int ZPCSearchVersion()
{
    return TbvxFeatures::ServerNumber(u"bvx_zpc.search_version"_qs, 1);
}

// The hook is a function-local static, built on the first call, so a program can plug its counter
// in at start-up without depending on the order in which globals are built. It is returned by
// reference to be assigned. Left empty, it makes MarkedNow give 0, and each change then reports no
// marked calls.
TRebillMarksCount &RebillMarksCount()
{
    static TRebillMarksCount hook;
    return hook;
}

namespace {

// An invalid date goes to the server as null, which the queries read as no day given or an open
// end. A valid one goes as ISO text, 2026-12-01 for the first of December, so the statements have
// to cast it to a timestamp, which is midnight of that day.
QVariant DateParam(const QDate &D)
{
    return D.isValid() ? QVariant(D.toString(u"yyyy-MM-dd"_qs)) : QVariant();
}

// The reverse of DateParam: the column must be text made by to_char with YYYY-MM-DD, and a null
// comes back as an invalid QDate. An open period therefore stays open when a row is read and
// written back.
QDate DateOf(TbuDBRecords &R, int Column)
{
    return R.IsNull(Column) ? QDate() : QDate::fromString(R.GetAsString(Column), u"yyyy-MM-dd"_qs);
}

// Writes the ids as a PostgreSQL array literal to be bound as one value, {4501,4502} for two ids.
// An empty list gives {}, an array with no elements: "= any" over it matches no row, and "<> all"
// over it holds for every row.
QString IdArray(const QList<qint64> &Ids)
{
    QStringList t;
    for (qint64 id : Ids)
        t << QString::number(id);
    return u'{' + t.join(u',') + u'}';
}

// Letters as a text[] literal to be bound; each element quoted.
QString TextArray(const QStringList &Items)
{
    // Each item is copied because replace changes it in place. Backslashes are doubled before
    // quotes are escaped; in the other order the backslash put before a quote would itself be
    // doubled and the quote would end the item early. An empty item becomes "", an empty text and
    // not a null.
    QStringList t;
    for (QString i : Items)
        t << u'"' + i.replace(u"\\"_qs, u"\\\\"_qs).replace(u'"', u"\\\""_qs) + u'"';
    return u'{' + t.join(u',') + u'}';
}

// A reading of the plugged counter at this moment. Write takes it before and after a change on the
// same connection, so the second reading includes the marks the change has made but not yet
// committed.
qint64 MarkedNow(TbuDBConnection *DB)
{
    const TRebillMarksCount &count = RebillMarksCount();
    return count ? count(DB) : 0;
}

// Runs a change in a transaction of its own with the marks it makes, and returns how many calls
// it marked; a failure rolls everything back and goes on to the caller. Inside the caller's
// transaction the change runs in a savepoint: a failure takes back only the change, and the
// caller's transaction stays usable (a card may be saved again).
qint64 Write(TbuDBConnection *DB, const std::function<void()> &Change)
{
    // Whoever opened the transaction ends it. This is asked once, before anything is started,
    // because after StartTransaction the answer would be different and the commit and rollback
    // branches below must follow the first one.
    const bool own = !DB->InTransaction();
    if (own)
        DB->StartTransaction();
    else
        DB->Execute(u"savepoint bvx_zpc_write"_qs, QVariantList{}, {});
    try {
        // The count is taken inside the transaction and just before the change, so that marks
        // already standing are left out of the result: 3 before and 5 after gives 2.
        const qint64 before = MarkedNow(DB);
        Change();
        const qint64 marked = MarkedNow(DB) - before;
        // The commit stands inside the try block, so a failure raised only at commit takes the
        // same path as a failed change. The count was read before this line, while the change and
        // its marks were still one unit.
        if (own)
            DB->Commit();
        else
            DB->Execute(u"release savepoint bvx_zpc_write"_qs, QVariantList{}, {});
        return marked;
    } catch (...) {
        if (own) {
            DB->Rollback();
        } else {
            // Once a statement has failed, PostgreSQL refuses further ones until the transaction
            // is rolled back to a savepoint. Rolling back to it keeps the savepoint itself, hence
            // the release after it; without that, each failed try would leave one more savepoint
            // of the same name in the caller's transaction.
            try {
                DB->Execute(u"rollback to savepoint bvx_zpc_write"_qs, QVariantList{}, {});
                DB->Execute(u"release savepoint bvx_zpc_write"_qs, QVariantList{}, {});
            } catch (...) {
                // The first failure is the one to report.
            }
        }
        // Rethrows the exception that Change or the commit raised. The inner handler has ended by
        // now, so its own exception, if there was one, is gone and the caller gets the first
        // cause.
        throw;
    }
}

// Links reads these columns by position, 0 to 10, so a column added or moved here must be matched
// there. The aliases l, pc, z and zg are used by the conditions and orders appended later. The
// scheme is left-joined, so a link whose zone has no scheme still comes out.
const QString kLinkSelect = u"select l.zpc_id, l.phone_code_id, l.zone_id, l.service_group_id, pc.full_phone_code, "
                            "pc.phone_code_name, z.zone_name, zg.name, to_char(l.begin_dt, 'YYYY-MM-DD'), "
                            "to_char(l.end_dt, 'YYYY-MM-DD'), "
                            "case when coalesce(l.service_group_id, 0) <> 0 then bvx_client_fmt.c_cc_sg_name(l.service_group_id) end "
                            "from zones_phone_codes l join phone_codes pc on pc.phone_code_id = l.phone_code_id "
                            "join zones z on z.zone_id = l.zone_id left join zone_groups zg on zg.zone_group_id = z.zone_group_id "_qs;

// Periods are whole days with the end day included; an open end is null.
const QString kLinkOnDate = u" and (cast(:2 as timestamp) is null or ((l.begin_dt is null or l.begin_dt < cast(:2 as timestamp) "
                            "+ interval '1 day') and (l.end_dt is null or l.end_dt >= cast(:2 as timestamp))))"_qs;

// The filter's conditions over the linked row: the code pc (its grid is its own) or the zone z
// (its class its own or its scheme's; grid and operator its scheme's).
QString LinkFilterWhere(const TLinkFilter &F, bool OverCode, QVariantList &Binds)
{
    // Adds a value and returns the placeholder for its position, so the numbering follows whatever
    // the list already holds. Links comes with two values, which makes the first filter value :3;
    // KinOfLinked comes with four, which makes it :5.
    const auto bind = [&Binds](const QVariant &V) {
        Binds << V;
        return u":"_qs + QString::number(Binds.size());
    };
    const QString row = OverCode ? u"pc"_qs : u"z"_qs;
    QString w;
    // Three cases for an id: kNotSet asks for rows where the column is null, a positive id asks
    // for that id, and zero adds no condition. kNotSet has to be tested first, ahead of the test
    // for a positive id.
    const auto id = [&](const QString &Column, qint64 Id) {
        if (Id == TZoneRoutines::kNotSet)
            w += u" and "_qs + Column + u" is null"_qs;
        else if (Id > 0)
            w += u" and "_qs + Column + u" = cast("_qs + bind(Id) + u" as bigint)"_qs;
    };
    // A row of no class is of every class.
    if (!F.ServiceClass.isEmpty()) {
        const QString sc = u"cast("_qs + bind(F.ServiceClass.left(1)) + u" as char(1))"_qs;
        w += (OverCode ? u" and coalesce(pc.service_class, "_qs : u" and coalesce(z.service_class, zg.service_class, "_qs) + sc
             + u") = "_qs + sc;
    }
    // A code carries its grid itself, while a zone has the grid of its scheme. With kNotSet the
    // zone side therefore also finds zones that have no scheme, since the left join gives null
    // there.
    id(OverCode ? u"pc.phone_code_group_id"_qs : u"zg.phone_code_group_id"_qs, F.GridId);
    id(row + u".source_id"_qs, F.SourceId);
    // An invalid variant means no condition, a valid but null one means schemes with no operator,
    // and a value means that operator. isNull alone cannot tell the first two apart, so isValid is
    // asked first. Codes have no operator, so their list is not narrowed by it.
    if (!OverCode && F.Operator.isValid())
        w += F.Operator.isNull() ? u" and zg.oper_code is null"_qs
                                 : u" and zg.oper_code = cast("_qs + bind(F.Operator.toString()) + u" as varchar)"_qs;
    if (!F.CallTypes.isEmpty()) {
        // An empty item in the list stands for rows with no call type. It is kept apart as a flag
        // because null never equals an array element, so such rows need a condition of their own.
        QStringList types;
        bool typeless = false;
        for (const QString &t : F.CallTypes)
            if (t.isEmpty())
                typeless = true;
            else
                types << t.left(1);
        // The brackets hold the two tests together, as the text is appended to other conditions
        // joined by "and". When the filter has only the empty item, the array is {} and matches
        // nothing, so just the rows with no call type remain.
        w += u" and ("_qs + row + u".call_type::text = any (cast("_qs + bind(TextArray(types)) + u" as text[]))"_qs
             + (typeless ? u" or "_qs + row + u".call_type is null)"_qs : u")"_qs);
    }
    return w;
}

// Shared by both directions of the link list. Where must use :1 for Id, as the day condition
// already takes :2. Where and Order are pasted into the statement as they come; both callers pass
// fixed texts.
QList<TZoneLink> Links(TbuDBConnection *DB, const QString &Where, qint64 Id, const QString &Order, const QDate &OnDate,
                       const TLinkFilter &Filter, bool OverCode)
{
    QList<TZoneLink> out;
    QVariantList binds{Id, DateParam(OnDate)};
    // This has to run before the Select call, because it appends its values to binds as well as
    // returning the condition text that refers to them.
    const QString filter = LinkFilterWhere(Filter, OverCode, binds);
    auto r = DB->Select(kLinkSelect + Where + kLinkOnDate + filter + u" order by "_qs + Order, {}, binds);
    // The fields of TZoneLink are filled by position in the order of kLinkSelect. The two dates go
    // through DateOf, so an open begin or end arrives as an invalid date.
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsInteger(2), r->GetAsInteger(3), r->GetAsString(4),
                    r->GetAsString(5), r->GetAsString(6), r->GetAsString(7), DateOf(*r, 8), DateOf(*r, 9),
                    r->GetAsString(10)});
    return out;
}

} // namespace

// A grid that is not set reads as 0 and a missing operator or class as empty text, so callers need
// no null checks. The class is trimmed, so padding blanks do not make it look set. The id in the
// order keeps schemes of equal name in a stable sequence.
QList<TZoneScheme> TZoneRoutines::Schemes(TbuDBConnection *DB)
{
    QList<TZoneScheme> out;
    auto r = DB->Select(u"select zone_group_id, name, coalesce(phone_code_group_id, 0), coalesce(oper_code, ''), "
                         "coalesce(service_class, '') from zone_groups order by name, zone_group_id"_qs,
                        {}, QVariantList{});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsString(1), r->GetAsInteger(2), r->GetAsString(3), r->GetAsString(4).trimmed()});
    return out;
}

// Walks the scheme's tree down from its root zones and returns it by level and then name, so a
// tree can be filled in one pass with parents already there. With filters, the zones found keep
// the zones above them, or they would have nothing to hang on. The day is tested on each zone by
// itself, parents included.
QList<TZoneRow> TZoneRoutines::Zones(TbuDBConnection *DB, qint64 SchemeId, const QDate &OnDate, const QString &NameMask,
                                     qint64 SourceId, const QStringList &CallTypes)
{
    QList<TZoneRow> out;
    const QString mask = NameMask.trimmed();
    // Tells the query whether to look at m, the set of found zones and their ancestors. With no
    // name, source or call type given the flag is 0 and the whole scheme passes.
    const bool narrowed = !mask.isEmpty() || SourceId != 0 || !CallTypes.isEmpty();
    // Call types travel as one text that the server splits at commas, which works because each is
    // cut to a single letter. Zones with no call type are asked for by a separate flag.
    QStringList types;
    bool typeless = false;
    for (const QString &t : CallTypes)
        if (t.isEmpty())
            typeless = true;
        else
            types << t.left(1);
    // The zones the filters find and, up their parent chains, the zones above them.
    auto r = DB->Select(u"with recursive m (zone_id) as ("
                        " select f.zone_id from zones f where f.zone_group_id = :1"
                        " and (cast(:3 as text) is null or upper(f.zone_name) like upper(bvx_zpc.mask_pattern(cast(:3 as text))))"
                        " and (cast(:5 as bigint) is null or (cast(:5 as bigint) = -1 and f.source_id is null)"
                        "      or f.source_id = cast(:5 as bigint))"
                        " and (cast(:6 as varchar) is null or f.call_type::text = any (string_to_array(cast(:6 as varchar), ','))"
                        "      or (cast(:7 as bigint) = 1 and f.call_type is null))"
                        " union"
                        " select c.par_zone_id from m join zones c on c.zone_id = m.zone_id where c.par_zone_id is not null) "
                        "select z.zone_id, coalesce(z.par_zone_id, 0), z.zone_name, coalesce(z.zone_num, ''), "
                        "coalesce(ct.name, z.call_type, ''), "
                        "(select count(distinct l.phone_code_id) from zones_phone_codes l where l.zone_id = z.zone_id) "
                        "from bvx_zpc.zone_subtree(array(select r.zone_id from zones r where r.zone_group_id = :1 "
                        "and r.par_zone_id is null)) s join zones z on z.zone_id = s.zone_id "
                        "left join call_types ct on ct.service_class = z.service_class and ct.call_type = z.call_type "
                        "where (cast(:2 as timestamp) is null or ((z.begin_dt is null or z.begin_dt < cast(:2 as timestamp) "
                        "+ interval '1 day') and (z.end_dt is null or z.end_dt >= cast(:2 as timestamp)))) "
                        "and (cast(:4 as bigint) = 0 or z.zone_id in (select zone_id from m)) "
                        "order by s.lvl, z.zone_name"_qs,
                        {}, QVariantList{SchemeId, DateParam(OnDate), mask.isEmpty() ? QVariant() : QVariant(mask),
                                         qint64(narrowed ? 1 : 0), SourceId != 0 ? QVariant(SourceId) : QVariant(),
                                         CallTypes.isEmpty() ? QVariant() : QVariant(types.join(u',')),
                                         qint64(typeless ? 1 : 0)});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsString(2), r->GetAsString(3), r->GetAsString(4),
                    r->GetAsInteger(5)});
    return out;
}

// The max gives one row even when no zone has this id, and coalesce turns its null into 0. So 0
// stands both for an unknown zone and for a zone with no scheme.
qint64 TZoneRoutines::SchemeOfZone(TbuDBConnection *DB, qint64 ZoneId)
{
    return DB->Select(u"select coalesce(max(zone_group_id), 0) from zones where zone_id = :1"_qs, QVariantList{ZoneId})
        .toLongLong();
}

// The linked rows here are codes, so the filter is laid over the code. Links of one code follow
// each other by their begin, with the open begin first as the earliest.
QList<TZoneLink> TZoneRoutines::LinksOfZone(TbuDBConnection *DB, qint64 ZoneId, const QDate &OnDate, const TLinkFilter &Filter)
{
    return Links(DB, u"where l.zone_id = :1"_qs, ZoneId, u"pc.full_phone_code, l.begin_dt nulls first"_qs, OnDate, Filter, true);
}

// The linked rows here are zones, so class, grid and operator are tested on the zone and its
// scheme and not on the code. The same filter can therefore empty this list and leave that of
// LinksOfZone full.
QList<TZoneLink> TZoneRoutines::LinksOfCode(TbuDBConnection *DB, qint64 CodeId, const QDate &OnDate, const TLinkFilter &Filter)
{
    return Links(DB, u"where l.phone_code_id = :1"_qs, CodeId, u"zg.name, l.begin_dt nulls first"_qs, OnDate, Filter, false);
}

// Finds the relatives of the rows already listed as links: all ancestors with flag -1 when Up is
// set, all descendants with flag 1 when Down is set. Rows that are linked themselves are left out,
// so the result can be shown beside the links without repeats. OverCode chooses between the code
// tree and the zone tree.
QList<TZoneLink> TZoneRoutines::KinOfLinked(TbuDBConnection *DB, const QList<TZoneLink> &Links, bool OverCode, bool Up,
                                            bool Down, const QDate &OnDate, const TLinkFilter &Filter)
{
    QList<TZoneLink> out;
    QList<qint64> ids;
    for (const TZoneLink &l : Links)
        ids << (OverCode ? l.CodeId : l.ZoneId);
    if (ids.isEmpty() || !(Up || Down))
        return out;
    // Both trees have the same shape, an id and a parent id, so one recursive query serves them
    // with the table and column names put in. These names come only from the constants here.
    const QString t = OverCode ? u"phone_codes"_qs : u"zones"_qs;
    const QString id = OverCode ? u"phone_code_id"_qs : u"zone_id"_qs;
    const QString par = OverCode ? u"par_phone_code_id"_qs : u"par_zone_id"_qs;
    // The first four places are fixed: the ids, the two direction switches and the day.
    // LinkFilterWhere below adds its values after them, so nothing may be inserted between.
    QVariantList binds{IdArray(ids), qint64(Up ? 1 : 0), qint64(Down ? 1 : 0), DateParam(OnDate)};
    // The kin keep to the master's search as the links do: its filters and the day they hold on.
    const QString row = OverCode ? u"pc"_qs : u"z"_qs;
    const QString where = u" where (cast(:4 as timestamp) is null or ((%1.begin_dt is null or %1.begin_dt < cast(:4 as timestamp) "
                          "+ interval '1 day') and (%1.end_dt is null or %1.end_dt >= cast(:4 as timestamp))))"_qs.arg(row)
                          + LinkFilterWhere(Filter, OverCode, binds);
    // Both variants return the same six columns, with empty text where the other tree's data would
    // be, so one loop reads either. The zone variant joins zg because the filter may test the
    // scheme's class, grid or operator. Ordering by flag puts ancestors ahead of descendants.
    const QString select = OverCode ? u"select k.flag, pc.phone_code_id, pc.full_phone_code, pc.phone_code_name, '', '' "
                                       "from kin k join phone_codes pc on pc.phone_code_id = k.id"_qs
                                          + where + u" order by k.flag, pc.full_phone_code"_qs
                                    : u"select k.flag, z.zone_id, '', '', z.zone_name, coalesce(zg.name, '') "
                                       "from kin k join zones z on z.zone_id = k.id "
                                       "left join zone_groups zg on zg.zone_group_id = z.zone_group_id"_qs
                                          + where + u" order by k.flag, zg.name, z.zone_name"_qs;
    // The switches act on the starting rows: with Up at 0 the first step of "up" finds nothing and
    // the recursion ends there. The cycle clauses stop a looped chain. A row that is both above
    // and below linked rows comes out once, and the order by flag makes it -1. For zone 4502 with
    // parent 4501, Up gives 4501 with flag -1.
    auto r = DB->Select(
        (u"with recursive up (id) as ("
         " select c.%3 from %1 c where c.%2 = any (cast(:1 as bigint[])) and c.%3 is not null and cast(:2 as bigint) = 1"
         " union all select c.%3 from up join %1 c on c.%2 = up.id where c.%3 is not null"
         ") cycle id set looped using path, "
         "down (id) as ("
         " select c.%2 from %1 c where c.%3 = any (cast(:1 as bigint[])) and cast(:3 as bigint) = 1"
         " union all select c.%2 from down join %1 c on c.%3 = down.id"
         ") cycle id set looped using path, "
         "kin as (select distinct on (id) id, flag from (select id, -1 flag from up where not looped"
         " union all select id, 1 from down where not looped) a where id <> all (cast(:1 as bigint[])) order by id, flag) "_qs
             .arg(t, id, par))
            + select,
        {}, binds);
    for (; !r->Eof(); r->Next()) {
        TZoneLink k;
        k.Flag = int(r->GetAsInteger(0));
        (OverCode ? k.CodeId : k.ZoneId) = r->GetAsInteger(1);
        k.FullCode = r->GetAsString(2);
        k.CodeName = r->GetAsString(3);
        k.ZoneName = r->GetAsString(4);
        k.SchemeName = r->GetAsString(5);
        out << k;
    }
    return out;
}

// Gives the zones a code is linked to together with all zones above them, so they can be shown as
// a tree. Level 1 marks a direct link and 0 an ancestor; max(lvl) keeps a zone that is both as
// linked. The distinct start keeps several links to one zone, for different periods, from
// repeating the walk.
QList<TCodeZoneRow> TZoneRoutines::ZonesOfCode(TbuDBConnection *DB, qint64 CodeId)
{
    QList<TCodeZoneRow> out;
    // Up the parent chain from each linked zone; a looped chain stops at its first repeat.
    auto r = DB->Select(u"with recursive up (zone_id, lvl) as ("
                        " select distinct l.zone_id, 1 from zones_phone_codes l where l.phone_code_id = :1"
                        " union all"
                        " select p.zone_id, 0 from up join zones c on c.zone_id = up.zone_id"
                        " join zones p on p.zone_id = c.par_zone_id where c.par_zone_id > 0"
                        ") cycle zone_id set looped using path, "
                        "lv as (select zone_id, max(lvl) lvl from up where not looped group by zone_id) "
                        "select z.zone_id, coalesce(z.par_zone_id, 0), z.zone_name, coalesce(zg.name, ''), lv.lvl "
                        "from lv join zones z on z.zone_id = lv.zone_id "
                        "left join zone_groups zg on zg.zone_group_id = z.zone_group_id "
                        "order by zg.name, z.zone_num, z.zone_name, z.zone_id"_qs,
                        {}, QVariantList{CodeId});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsString(2), r->GetAsString(3),
                    int(r->GetAsInteger(4))});
    return out;
}

QList<TCodeRow> TZoneRoutines::FindCodes(TbuDBConnection *DB, const QString &Mask, bool WithParents, bool WithChildren,
                                         const QDate &OnDate, const QString &ServiceClass, QChar Field, qint64 GridId,
                                         qint64 SourceId, const QVariant &Operator, const QStringList &CallTypes,
                                         const QVariant &CanChangeCallType)
{
    QList<TCodeRow> out;
    // Field picks what the mask is compared with on the server. A character outside the four known
    // ones falls back to F rather than reaching the server.
    const QString field = QStringLiteral("FCNI").contains(Field) ? QString(Field) : u"F"_qs;
    // In the server function's parameters a null means no condition, so asking for codes with no
    // grid, source or operator needs another channel. Letters are gathered for that: G and O
    // together ask for neither grid nor operator, while both of those parameters still go as null.
    QString notSet;
    if (GridId == kNotSet)
        notSet += u'G';
    if (SourceId == kNotSet)
        notSet += u'S';
    if (Operator.isValid() && Operator.isNull())
        notSet += u'O';
    // The call types as an array literal of quoted items; an empty item is the null element.
    QString types;
    if (!CallTypes.isEmpty()) {
        // Differs from TextArray in one point: an empty item is written as a bare NULL, the null
        // element, and not as a quoted empty text. T and an empty item give {"T",NULL}.
        QStringList items;
        for (const QString &t : CallTypes)
            items << (t.isEmpty() ? u"NULL"_qs : u"\""_qs + QString(t).replace(u"\\"_qs, u"\\\\"_qs).replace(u"\""_qs, u"\\\""_qs) + u"\""_qs);
        types = u"{"_qs + items.join(u',') + u"}"_qs;
    }
    // The placeholders are numbered by the list of values below, not by their order in the call,
    // so the two must be changed together. Null parameters mean no condition. CanChangeCallType
    // has three states: not given goes as null, otherwise 0 or 1. The result is joined back to the
    // table for the rows' own data.
    auto r = DB->Select(u"select p.phone_code_id, coalesce(p.par_phone_code_id, 0), p.full_phone_code, "
                        "coalesce(p.phone_code_name, ''), f.flag_m, to_char(p.begin_dt, 'YYYY-MM-DD'), "
                        "to_char(p.end_dt, 'YYYY-MM-DD') "
                        "from bvx_zpc.find_phone_codes(:1, cast(:6 as char(1)), cast(:7 as bigint), null, cast(:5 as char(1)), "
                        "cast(:11 as varchar[]), cast(:8 as bigint), cast(:4 as timestamp), cast(:2 as boolean), "
                        "cast(:3 as boolean), cast(:9 as varchar), cast(:10 as varchar), cast(:12 as bigint)) f "
                        "join phone_codes p on p.phone_code_id = f.phone_code_id order by p.full_phone_code, p.phone_code_id"_qs,
                        {}, QVariantList{Mask, WithParents ? u"true"_qs : u"false"_qs, WithChildren ? u"true"_qs : u"false"_qs,
                                         DateParam(OnDate), ServiceClass.isEmpty() ? QVariant() : QVariant(ServiceClass.left(1)),
                                         field, GridId > 0 ? QVariant(GridId) : QVariant(),
                                         SourceId > 0 ? QVariant(SourceId) : QVariant(),
                                         Operator.isValid() && !Operator.isNull() ? QVariant(Operator.toString()) : QVariant(),
                                         notSet.isEmpty() ? QVariant() : QVariant(notSet),
                                         types.isEmpty() ? QVariant() : QVariant(types),
                                         CanChangeCallType.isValid() && !CanChangeCallType.isNull()
                                             ? QVariant(qint64(CanChangeCallType.toLongLong() ? 1 : 0))
                                             : QVariant()});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsString(2), r->GetAsString(3), int(r->GetAsInteger(4)),
                    DateOf(*r, 5), DateOf(*r, 6)});
    return out;
}

// Builds one statement in steps: the conditions give the hits, the hits are extended to ancestors
// and descendants, and each code gets one flag, 0 for a hit, -1 for an ancestor and 1 for a
// descendant. Each value is bound at the moment its condition is added, so placeholders and list
// stay in step whichever filters are set.
QList<TCodeRow> TZoneRoutines::SearchCodes(TbuDBConnection *DB, const TCodeSearch &S)
{
    QVariantList binds;
    const auto bind = [&binds](const QVariant &V) {
        binds << V;
        return u":"_qs + QString::number(binds.size());
    };
    QStringList where;
    // Says whether the hits are to be extended up and down the tree at all.
    bool walk = true;
    // Showing just the ticked codes sets aside the search fields of the other branch. The zone to
    // link to and the excluded codes still apply, as they are added after it.
    if (S.CheckedOnly) {
        where << u"p.phone_code_id = any (cast(%1 as bigint[]))"_qs.arg(bind(IdArray(S.CheckedIds)));
    } else {
        // These alternatives are joined by "or": codes that belong to the chosen schemes, codes of
        // the grids those schemes use, and, when asked for, codes of no scheme. The single bound
        // id list serves the first two.
        if (!S.ZoneGroupIds.isEmpty() || S.CommonCodes) {
            QStringList any;
            if (!S.ZoneGroupIds.isEmpty()) {
                const QString ids = bind(IdArray(S.ZoneGroupIds));
                any << u"p.zone_group_id = any (cast(%1 as bigint[]))"_qs.arg(ids)
                    << u"p.phone_code_group_id in (select zg.phone_code_group_id from zone_groups zg "
                       "where zg.zone_group_id = any (cast(%1 as bigint[])))"_qs.arg(ids);
            }
            if (S.CommonCodes)
                any << u"p.zone_group_id is null"_qs;
            where << u'(' + any.join(u" or "_qs) + u')';
        }
        // Types picked by the user are matched exactly. Preset types are used when none are
        // picked, and they also let through codes with no call type.
        QString ct;
        if (!S.CallTypes.isEmpty())
            ct = u"p.call_type = any (cast(%1 as varchar[]))"_qs.arg(bind(TextArray(S.CallTypes)));
        else if (!S.PresetCallTypes.isEmpty())
            ct = u"(p.call_type = any (cast(%1 as varchar[])) or p.call_type is null)"_qs.arg(bind(TextArray(S.PresetCallTypes)));
        // The brackets matter, since this "or" must widen only the call-type test: a code whose
        // type may be changed passes it whatever its type, but still has to meet the other
        // conditions.
        if (!ct.isEmpty())
            where << (S.AddCanChangeCallType ? u"("_qs + ct + u" or p.can_change_call_type = 1)"_qs : ct);
        // The call types marked speak for their classes already.
        if (S.CallTypes.isEmpty()) {
            // One class goes before the list of classes, and either lets through codes with no
            // class.
            if (!S.ServiceClass.isEmpty())
                where << u"(p.service_class is null or p.service_class = %1)"_qs.arg(bind(S.ServiceClass.left(1)));
            else if (!S.ServiceClasses.isEmpty())
                where << u"(p.service_class is null or p.service_class = any (cast(%1 as varchar[])))"_qs.arg(
                    bind(TextArray(S.ServiceClasses)));
        }
        if (!S.ZoneIds.isEmpty())
            where << u"exists (select 1 from zones_phone_codes zpc where zpc.phone_code_id = p.phone_code_id "
                     "and zpc.zone_id = any (cast(%1 as bigint[])))"_qs.arg(bind(IdArray(S.ZoneIds)));
        // A number to look up takes precedence over the search text, and the two are not combined.
        // The number is resolved by the server to a single code, within the class if one is given.
        const QString text = S.Text.trimmed();
        if (!S.FindNumber.trimmed().isEmpty()) {
            where << u"p.phone_code_id = bvx_zpc.find_phone_code(%1, %2, null)"_qs.arg(
                bind(S.FindNumber.trimmed()), bind(S.ServiceClass.isEmpty() ? QVariant() : QVariant(S.ServiceClass.left(1))));
        } else if (!text.isEmpty()) {
            const QString pattern = bind(MakeSearchLikePattern(text));
            QString t = u"(upper(p.phone_code_name) like %1 escape chr(1) or upper(p.full_phone_code) like %1 escape chr(1)"_qs.arg(pattern);
            // The id is bound only if the whole text reads as a number and the search by id is on.
            // For 4501 the code with that id is added to the matches by name and full code; for
            // 45a the search stays on text alone.
            bool isId = false;
            const qint64 id = text.toLongLong(&isId);
            if (S.ById && isId)
                t += u" or p.phone_code_id = "_qs + bind(id);
            where << t + u')';
        }
        // Nothing has narrowed the search at this point, so the hits already hold the ancestors
        // and descendants that a walk would look for.
        if (where.isEmpty())
            walk = false; // the whole tree: no walk to make
    }
    // The same expression serves twice, as a condition on the hits and as the last column of the
    // result. Ancestors and descendants are added without that condition, so the column is needed
    // to tell which of them may be linked. Without a zone it is true for every row. Both places
    // must name the table p.
    QString linkable = u"true"_qs;
    if (S.LinkZoneId > 0) {
        linkable = u"bvx_zpc.phone_code_for_add(%1, p.phone_code_id, 0)"_qs.arg(bind(S.LinkZoneId));
        where << linkable;
    }
    // Bound even when the list is empty: {} unnests to no rows and excludes nothing, so the
    // statement keeps one shape.
    const QString ex = bind(IdArray(S.ExcludeIds));
    // An excluded code takes its whole subtree along; union ends a looped chain at its repeat.
    QString sql = u"with recursive ex (id) as (select unnest(cast(%1 as bigint[])) "
                  "union select c.phone_code_id from ex join phone_codes c on c.par_phone_code_id = ex.id), "
                  "hits as (select p.phone_code_id id from phone_codes p where "_qs.arg(ex)
                  + (where.isEmpty() ? u"true"_qs : where.join(u" and "_qs))
                  + u" and p.phone_code_id not in (select id from ex)), "_qs;
    // For ticked codes the ancestors are always added, whatever WithParents says, so that they
    // hang in a tree, and descendants never, as they were not ticked.
    const bool ups = walk && (S.WithParents || S.CheckedOnly), downs = walk && S.WithChildren && !S.CheckedOnly;
    // This walk needs no test against the excluded codes: a code under an excluded ancestor is
    // excluded itself and so cannot be a hit. When there is no walk, the hits are passed on
    // unchanged so the next steps can refer to "up" in either case.
    sql += ups ? u"up (id) as (select id from hits union select p.par_phone_code_id from up join phone_codes p "
                  "on p.phone_code_id = up.id where p.par_phone_code_id is not null), "_qs
               : u"up (id) as (select id from hits), "_qs;
    // Going down does need the test, as a hit may well have an excluded code among its
    // descendants. Stopping at that code leaves out what lies under it too.
    sql += downs ? u"down (id) as (select id from hits union select c.phone_code_id from down join phone_codes c "
                    "on c.par_phone_code_id = down.id where c.phone_code_id not in (select id from ex)), "_qs
                 : u"down (id) as (select id from hits), "_qs;
    // Both walks start with the hits, so a hit appears here with all three flags. The case order
    // settles it: 0 wins over -1, and -1 over 1. A hit that is also the parent of another hit
    // stays a hit, and a code found both above and below hits counts as an ancestor.
    sql += u"found as (select id, 0 f from hits union all select id, -1 from up union all select id, 1 from down), "
           "flags as (select id, case when bool_or(f = 0) then 0 when bool_or(f = -1) then -1 else 1 end f "
           "from found group by id) "
           "select p.phone_code_id, coalesce(p.par_phone_code_id, 0), p.full_phone_code, coalesce(p.phone_code_name, ''), "
           "fl.f, to_char(p.begin_dt, 'YYYY-MM-DD'), to_char(p.end_dt, 'YYYY-MM-DD'), cast("_qs
           + linkable
           + u" as integer) from flags fl join phone_codes p on p.phone_code_id = fl.id "
             "order by p.call_type nulls first, p.phone_code_name, p.full_phone_code, p.phone_code_id"_qs;
    QList<TCodeRow> out;
    auto r = DB->Select(sql, {}, binds);
    for (; !r->Eof(); r->Next()) {
        out.append({r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsString(2), r->GetAsString(3), int(r->GetAsInteger(4)),
                    DateOf(*r, 5), DateOf(*r, 6)});
        // Set after the append, apart from the fields filled by position. The server's boolean was
        // cast to an integer, so anything but 0 means yes.
        out.last().Linkable = r->GetAsInteger(7) != 0;
    }
    return out;
}

QList<TZoneChoice> TZoneRoutines::ServiceClassChoices(TbuDBConnection *DB)
{
    QList<TZoneChoice> out;
    auto r = DB->Select(u"select service_class, name from service_classes order by name"_qs, {}, QVariantList{});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1)});
    return out;
}

// The key joins class and type with a space, "T M" for type M of class T, because a type letter is
// defined within its class and does not identify a call type alone.
QList<TZoneChoice> TZoneRoutines::CallTypeChoices(TbuDBConnection *DB)
{
    QList<TZoneChoice> out;
    auto r = DB->Select(u"select service_class || ' ' || call_type, name from call_types order by name, service_class"_qs,
                        {}, QVariantList{});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1)});
    return out;
}

// Rows come by full code and not in the order of the ids asked for, and an id with no code is
// simply absent. The flag is 0, as no relatives are added here.
QList<TCodeRow> TZoneRoutines::CodesByIds(TbuDBConnection *DB, const QList<qint64> &CodeIds)
{
    QList<TCodeRow> out;
    auto r = DB->Select(u"select p.phone_code_id, coalesce(p.par_phone_code_id, 0), p.full_phone_code, "
                        "coalesce(p.phone_code_name, ''), to_char(p.begin_dt, 'YYYY-MM-DD'), to_char(p.end_dt, 'YYYY-MM-DD') "
                        "from phone_codes p "
                        "where p.phone_code_id = any (cast(:1 as bigint[])) order by p.full_phone_code, p.phone_code_id"_qs,
                        {}, QVariantList{IdArray(CodeIds)});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsString(2), r->GetAsString(3), 0, DateOf(*r, 4),
                    DateOf(*r, 5)});
    return out;
}

// Throws when no list is plugged in, since an empty answer would read as there being no
// duplicates.
QList<TDuplicateRow> TZoneRoutines::Duplicates(TbuDBConnection *DB)
{
    const auto &list = DuplicatesHook();
    if (!list)
        throw EbvxException(u"Список дублей кодов направлений недоступен в этой программе"_qs);
    return list(DB);
}

std::function<QList<TDuplicateRow>(TbuDBConnection *DB)> &TZoneRoutines::DuplicatesHook()
{
    static std::function<QList<TDuplicateRow>(TbuDBConnection *DB)> hook;
    return hook;
}

// The id is drawn from the sequence before the insert so that it can be returned. ParentId 0 is
// stored as null, which makes a root zone, and empty number, class and type are stored as null
// too. A failure reaches the caller as an exception, never as an id of 0.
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

// A new code can mark calls for re-rating, so their number is handed out next to the id. ParentId
// 0 makes a root code.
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
    // Marked is optional and is written only after Write has succeeded; when the insert fails, the
    // caller's variable keeps its value.
    if (Marked)
        *Marked = marked;
    return id;
}

// An unknown id gives empty text: max still returns one row, with a null in it.
QString TZoneRoutines::FullCode(TbuDBConnection *DB, qint64 CodeId)
{
    return DB->Select(u"select max(full_phone_code) from phone_codes where phone_code_id = :1"_qs, QVariantList{CodeId})
        .toString();
}

// The server decides which zones this code may be added to; here they only get their names and
// schemes. The level is 0 throughout, as none of them is being reported as linked.
QList<TCodeZoneRow> TZoneRoutines::ZonesForAdd(TbuDBConnection *DB, qint64 CodeId)
{
    QList<TCodeZoneRow> out;
    auto r = DB->Select(u"select z.zone_id, coalesce(z.par_zone_id, 0), z.zone_name, coalesce(zg.name, '') "
                        "from bvx_zpc.zones_for_add(:1, 0) f join zones z on z.zone_id = f "
                        "left join zone_groups zg on zg.zone_group_id = z.zone_group_id "
                        "order by zg.name, z.zone_group_id, z.zone_name"_qs,
                        {}, QVariantList{CodeId});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsString(2), r->GetAsString(3), 0});
    return out;
}

QList<qint64> TZoneRoutines::CodesForAdd(TbuDBConnection *DB, qint64 ZoneId)
{
    QList<qint64> out;
    auto r = DB->Select(u"select f from bvx_zpc.phone_codes_for_add(:1, 0) f"_qs, {}, QVariantList{ZoneId});
    for (; !r->Eof(); r->Next())
        out << r->GetAsInteger(0);
    return out;
}

// An empty list is answered here without asking the server. The ids come back in ascending order.
QList<qint64> TZoneRoutines::DuplicatedCodes(TbuDBConnection *DB, const QList<qint64> &CodeIds)
{
    QList<qint64> out;
    if (CodeIds.isEmpty())
        return out;
    auto r = DB->Select(u"select d from bvx_zpc.duplicated_codes(cast(:1 as bigint[])) d order by 1"_qs, {},
                        QVariantList{IdArray(CodeIds)});
    for (; !r->Eof(); r->Next())
        out << r->GetAsInteger(0);
    return out;
}

// The server function returns an array, and unnest turns it into one row per id; a null or empty
// array gives an empty list.
QList<qint64> TZoneRoutines::DelParentCodeFromChildren(TbuDBConnection *DB, qint64 CodeId)
{
    QList<qint64> out;
    auto r = DB->Select(u"select unnest(bvx_zpc.del_parent_code_from_children(:1))"_qs, {}, QVariantList{CodeId});
    for (; !r->Eof(); r->Next())
        out << r->GetAsInteger(0);
    return out;
}

// Tells the caller whether the codes share one scheme. Codes of no scheme count as 0, so a result
// of 0 and 4201 means a mixed selection.
QList<qint64> TZoneRoutines::SchemesOfCodes(TbuDBConnection *DB, const QList<qint64> &CodeIds)
{
    QList<qint64> out;
    auto r = DB->Select(u"select distinct coalesce(p.zone_group_id, 0) from phone_codes p "
                        "where p.phone_code_id = any (cast(:1 as bigint[])) order by 1"_qs,
                        {}, QVariantList{IdArray(CodeIds)});
    for (; !r->Eof(); r->Next())
        out << r->GetAsInteger(0);
    return out;
}

// SchemeId 0 means no scheme and goes to the server as null. The search for the copy therefore
// uses "is not distinct from", since null = null would find nothing. The original is left out by
// id, as it matches its own full code. Copying and finding run in one Write, so both see the same
// state.
qint64 TZoneRoutines::CopyCodeToScheme(TbuDBConnection *DB, qint64 CodeId, qint64 SchemeId)
{
    qint64 id = 0;
    Write(DB, [&] {
        DB->Execute(u"call cpy_phone_code(cast(:1 as bigint), nullif(cast(:2 as bigint), 0), null)"_qs,
                    QVariantList{CodeId, SchemeId}, {});
        // The newest code of that full code in the target scheme is the copy just made.
        id = DB->Select(u"select max(p.phone_code_id) from phone_codes p join phone_codes o on o.phone_code_id = :1 "
                        "and p.full_phone_code = o.full_phone_code and p.phone_code_id <> o.phone_code_id "
                        "where p.zone_group_id is not distinct from nullif(cast(:2 as bigint), 0)"_qs,
                        QVariantList{CodeId, SchemeId})
                 .toLongLong();
    });
    return id;
}

// Invalid dates leave the period open on that side. The server refuses a link that clashes with
// one in force: with code 4505 in zone 4504 through 2026, linking it to 4502 from 2026-06-01
// throws, and Write takes back whatever was begun.
qint64 TZoneRoutines::LinkCode(TbuDBConnection *DB, qint64 CodeId, qint64 ZoneId, const QDate &Begin, const QDate &End)
{
    return Write(DB, [&] {
        DB->Execute(u"call bvx_zpc.link_code(:1, :2, 0, cast(:3 as timestamp), cast(:4 as timestamp), null)"_qs,
                    QVariantList{CodeId, ZoneId, DateParam(Begin), DateParam(End)}, {});
    });
}

// Both ends are sent on each call, an invalid date as null. To change only one end, pass the other
// as it was read.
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

// Moves the code from a given day on. With 2026-12-01, the link to the old zone ends on 2026-11-30
// and one to the new zone follows. The work is done by the plugged-in part, which also has the
// tariff rows in its care; the returned count is of calls marked for re-rating.
qint64 TZoneRoutines::MoveCode(TbuDBConnection *DB, qint64 CodeId, qint64 OldZoneId, qint64 NewZoneId, const QDate &Date,
                               bool MoveTariffRows)
{
    // Checked before Write, so a program without this part gets a clear refusal and no transaction
    // is begun.
    const auto &move = TariffRowHooks().MoveCode;
    if (!move)
        throw EbvxException(u"Перенос кода в другую зону недоступен в этой программе"_qs);
    return Write(DB, [&] { move(DB, CodeId, OldZoneId, NewZoneId, Date, MoveTariffRows); });
}

// Child zones and links to codes go with the zones, and calls rated to them lose the zone and are
// marked, which is the number returned. A zone used in tariff rows makes the server refuse the
// call, with the plans named in the error.
qint64 TZoneRoutines::DeleteZones(TbuDBConnection *DB, const QList<qint64> &ZoneIds)
{
    return Write(DB, [&] { DB->Execute(u"call delete_zones(cast(:1 as bigint[]))"_qs, QVariantList{IdArray(ZoneIds)}, {}); });
}

// The given zones are part of the result, which Zones also relies on when it starts from the
// roots. The distinct matters when one given zone lies under another, as their subtrees then
// overlap.
QList<qint64> TZoneRoutines::ZoneSubtree(TbuDBConnection *DB, const QList<qint64> &ZoneIds)
{
    QList<qint64> out;
    auto r = DB->Select(u"select distinct s.zone_id from bvx_zpc.zone_subtree(cast(:1 as bigint[])) s order by 1"_qs, {},
                        QVariantList{IdArray(ZoneIds)});
    for (; !r->Eof(); r->Next())
        out << r->GetAsInteger(0);
    return out;
}

// Unlike MoveCode, this does not throw when nothing is plugged in but returns an empty list. A
// caller cannot tell that from zones that no plan uses.
QList<TZoneRoutines::TPlanUse> TZoneRoutines::PlansUsingZones(TbuDBConnection *DB, const QList<qint64> &ZoneIds, int Limit)
{
    const auto &plans = TariffRowHooks().PlansUsingZones;
    return plans ? plans(DB, ZoneIds, Limit) : QList<TPlanUse>{};
}

// One set of hooks for the whole process, shared by MoveCode and PlansUsingZones. Assigning {}
// unplugs both at once.
TZoneRoutines::TTariffRowHooks &TZoneRoutines::TariffRowHooks()
{
    static TTariffRowHooks hooks;
    return hooks;
}

// Scheme 0 on either side goes as null, and so does an empty class.
qint64 TZoneRoutines::CopyZonesFrom(TbuDBConnection *DB, qint64 FromSchemeId, qint64 ToSchemeId, const QString &ServiceClass)
{
    return Write(DB, [&] {
        DB->Execute(u"call cpy_zone_groups(nullif(cast(:1 as bigint), 0), nullif(cast(:2 as bigint), 0), null, :3)"_qs,
                    QVariantList{FromSchemeId, ToSchemeId, ServiceClass.isEmpty() ? QVariant() : QVariant(ServiceClass)},
                    {});
    });
}

// Meant to be asked before DeleteCodes, so that the user can be told how many codes would go with
// the chosen ones.
qint64 TZoneRoutines::CodeSubtreeCount(TbuDBConnection *DB, const QList<qint64> &CodeIds)
{
    return DB->Select(u"select bvx_zpc.code_subtree_count(cast(:1 as bigint[]))"_qs, QVariantList{IdArray(CodeIds)})
        .toLongLong();
}

// Links to zones go with the codes. Calls rated to a deleted code lose it and are marked, and
// their number is returned. Codes used in tariff rows are refused by an exception that names the
// plans.
qint64 TZoneRoutines::DeleteCodes(TbuDBConnection *DB, const QList<qint64> &CodeIds)
{
    return Write(DB, [&] {
        DB->Execute(u"call delete_phone_codes(cast(:1 as bigint[]))"_qs, QVariantList{IdArray(CodeIds)}, {});
    });
}

// ---------------------------------------------------------------- cards

namespace {

// The load queries turn a null id into 0, and this turns it back, so an unset reference in a card
// is saved as null and not as a row with id 0.
QVariant IdParam(qint64 Id)
{
    return Id > 0 ? QVariant(Id) : QVariant();
}

QVariant TextParam(const QString &T)
{
    return T.isEmpty() ? QVariant() : QVariant(T);
}

// Reads two text columns, the key and the shown name. Queries with numeric keys cast them to text
// for this reason.
QList<TZoneChoice> Choices(TbuDBConnection *DB, const QString &Sql, const QVariantList &Params)
{
    QList<TZoneChoice> out;
    auto r = DB->Select(Sql, {}, Params);
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1)});
    return out;
}

// A chain from a row up to its root through a parent column, root first; a repeat ends it.
QList<TParentLine> Chain(TbuDBConnection *DB, const QString &Sql, qint64 ParentId)
{
    // Without a parent there is no chain, and no query is made.
    QList<TParentLine> out;
    if (ParentId <= 0)
        return out;
    auto r = DB->Select(Sql, {}, QVariantList{ParentId});
    // The queries return the given row first and its root last, so putting each row in front turns
    // the order round: rows A, its parent B and root C come out as C, B, A.
    for (; !r->Eof(); r->Next())
        out.prepend({r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2), r->GetAsString(3), r->GetAsInteger(4)});
    return out;
}

// Thrown inside SaveCode's change to make Write roll back when duplicates are not accepted, and
// caught again in SaveCode. It does not derive from std::exception, so it cannot be mistaken for a
// database failure.
struct TTakenBack
{
};

} // namespace

// The card is filled by position, so the columns must keep the order of its fields. If there is no
// such zone, the default-made card is returned without an error.
TZoneCard TZoneCards::LoadZone(TbuDBConnection *DB, qint64 ZoneId)
{
    TZoneCard c;
    auto r = DB->Select(u"select zone_id, coalesce(zone_group_id, 0), coalesce(par_zone_id, 0), coalesce(source_id, 0), "
                        "coalesce(company_id, 0), zone_name, coalesce(zone_num, ''), coalesce(service_class, ''), "
                        "coalesce(call_type, ''), to_char(begin_dt, 'YYYY-MM-DD'), to_char(end_dt, 'YYYY-MM-DD') "
                        "from zones where zone_id = :1"_qs,
                        {}, QVariantList{ZoneId});
    if (!r->Eof())
        c = {r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsInteger(2), r->GetAsInteger(3), r->GetAsInteger(4),
             r->GetAsString(5), r->GetAsString(6), r->GetAsString(7), r->GetAsString(8), DateOf(*r, 9), DateOf(*r, 10)};
    return c;
}

// The scheme's own class comes first, then that of its grid, then T. The outer max gives a row
// even for an unknown scheme, so the answer is T there as well.
QString TZoneCards::SchemeClass(TbuDBConnection *DB, qint64 SchemeId)
{
    return DB->Select(u"select coalesce(max(coalesce(zg.service_class, g.service_class)), 'T') from zone_groups zg "
                      "left join phone_code_groups g on g.phone_code_group_id = zg.phone_code_group_id where zg.zone_group_id = :1"_qs,
                      QVariantList{SchemeId})
        .toString();
}

// Offers schemes of the class, by themselves or through their grid, and those with no class at
// all. The card's own scheme is added whatever its class, so that the current value does not
// vanish from the list.
QList<TZoneChoice> TZoneCards::SchemesFor(TbuDBConnection *DB, const QString &ServiceClass, qint64 OwnSchemeId)
{
    return Choices(DB,
                   u"select zg.zone_group_id::text, zg.name from zone_groups zg "
                   "left join phone_code_groups g on g.phone_code_group_id = zg.phone_code_group_id "
                   "where coalesce(zg.service_class, g.service_class) is null or coalesce(zg.service_class, g.service_class) = :1 "
                   "or zg.zone_group_id = :2 "
                   "order by zg.name, zg.zone_group_id"_qs,
                   QVariantList{ServiceClass, OwnSchemeId});
}

QList<TZoneChoice> TZoneCards::CallTypes(TbuDBConnection *DB, const QString &ServiceClass)
{
    return Choices(DB, u"select call_type, name from call_types where service_class = :1 order by name"_qs,
                   QVariantList{ServiceClass});
}

QList<TZoneChoice> TZoneCards::Sources(TbuDBConnection *DB, const QString &ServiceClass)
{
    return Choices(DB, u"select source_id::text, name from sources where service_class = :1 order by name"_qs,
                   QVariantList{ServiceClass});
}

// The given parent is itself the last line of the result. n counts the steps upwards and is there
// only to order the rows for Chain; the cycle clause ends a looped chain and the repeated row is
// dropped.
QList<TParentLine> TZoneCards::ZoneChain(TbuDBConnection *DB, qint64 ParentId)
{
    return Chain(DB,
                 u"with recursive up (zone_id, par_zone_id, n) as ( "
                 "select z.zone_id, z.par_zone_id, 0 from zones z where z.zone_id = :1 "
                 "union all select z.zone_id, z.par_zone_id, up.n + 1 from up join zones z on z.zone_id = up.par_zone_id "
                 ") cycle zone_id set rep using path "
                 "select z.zone_id, z.zone_name, coalesce(z.zone_num, ''), coalesce(s.name, ''), coalesce(z.source_id, 0) "
                 "from up join zones z on z.zone_id = up.zone_id left join sources s on s.source_id = z.source_id "
                 "where not up.rep order by up.n"_qs,
                 ParentId);
}

// Leaves out the zone and everything under it, because choosing one of those as its parent would
// close a loop in the tree.
QList<TZoneChoice> TZoneCards::ParentZones(TbuDBConnection *DB, qint64 SchemeId, qint64 ZoneId)
{
    return Choices(DB,
                   u"select z.zone_id::text, z.zone_name from zones z where z.zone_group_id = :1 "
                   "and z.zone_id not in (select s.zone_id from bvx_zpc.zone_subtree(array[cast(:2 as bigint)]) s) "
                   "order by z.zone_name, z.zone_id"_qs,
                   QVariantList{SchemeId, ZoneId});
}

// Saves the card and returns how many calls were marked. If the server refuses, the exception
// passes through before Card is touched, so the user's entries are still there for another try.
qint64 TZoneCards::SaveZone(TbuDBConnection *DB, TZoneCard &Card)
{
    qint64 id = Card.Id;
    const qint64 marked = Write(DB, [&] {
        DB->Execute(u"call bvx_zpc.save_zone(cast(:1 as bigint), cast(:2 as bigint), cast(:3 as bigint), :4, :5, :6, "
                        ":7, cast(:8 as bigint), cast(:9 as timestamp), cast(:10 as timestamp), cast(:11 as bigint))"_qs,
                        QVariantList{IdParam(Card.Id), IdParam(Card.SchemeId), IdParam(Card.ParentId), Card.Name,
                                     TextParam(Card.Num), TextParam(Card.ServiceClass), TextParam(Card.CallType),
                                     IdParam(Card.SourceId), DateParam(Card.Begin), DateParam(Card.End),
                                     IdParam(Card.CompanyId)},
                    {});
        // A new zone took the sequence's value in this session.
        if (id <= 0)
            id = DB->Select(u"select currval('zones_seq')"_qs, QVariantList{}).toLongLong();
    });
    // Reads the card again once the save is done, so that it shows what the server actually
    // stored. For a new zone this also brings in the id.
    Card = LoadZone(DB, id);
    return marked;
}

// Filled by position like the zone card. Most missing values become 0 or empty text; the time
// offset is the exception.
TCodeCard TZoneCards::LoadCode(TbuDBConnection *DB, qint64 CodeId)
{
    TCodeCard c;
    auto r = DB->Select(u"select phone_code_id, coalesce(par_phone_code_id, 0), coalesce(phone_code_group_id, 0), "
                        "coalesce(zone_group_id, 0), coalesce(source_id, 0), coalesce(code_type_id, 0), "
                        "coalesce(phone_code_name, ''), coalesce(phone_code, ''), coalesce(full_phone_code, ''), "
                        "coalesce(service_class, ''), coalesce(call_type, ''), coalesce(wire_type, ''), can_change_call_type, "
                        "to_char(begin_dt, 'YYYY-MM-DD'), to_char(end_dt, 'YYYY-MM-DD'), coalesce(min_phone_len, 0), "
                        "coalesce(max_phone_len, 0), gmt_offset, coalesce(country_id, 0), coalesce(region_id, 0), "
                        "coalesce(city_id, 0) from phone_codes where phone_code_id = :1"_qs,
                        {}, QVariantList{CodeId});
    if (!r->Eof()) {
        // The offset starts as an empty variant and is set only if the column holds a value,
        // because 0 is a real offset from GMT and must not be confused with none given.
        c = {r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsInteger(2), r->GetAsInteger(3), r->GetAsInteger(4),
             r->GetAsInteger(5), r->GetAsString(6), r->GetAsString(7), r->GetAsString(8), r->GetAsString(9),
             r->GetAsString(10), r->GetAsString(11), r->GetAsInteger(12) != 0, DateOf(*r, 13), DateOf(*r, 14),
             r->GetAsInteger(15), r->GetAsInteger(16), QVariant()};
        if (!r->IsNull(17))
            c.GmtOffset = r->GetAsInteger(17);
        c.CountryId = r->GetAsInteger(18);
        c.RegionId = r->GetAsInteger(19);
        c.CityId = r->GetAsInteger(20);
    }
    return c;
}

// Lists only operators that have a scheme fitting the class, where a scheme with no class fits
// any. A positive GridId also requires that scheme to use the grid; otherwise the null parameter
// lifts this condition.
QList<TZoneChoice> TZoneCards::Operators(TbuDBConnection *DB, const QString &ServiceClass, qint64 GridId)
{
    return Choices(DB,
                   u"select o.oper_code, o.name from operators o where exists (select 1 from zone_groups g "
                   "where g.oper_code = o.oper_code and (g.service_class is null or g.service_class = :1) "
                   "and (cast(:2 as bigint) is null or g.phone_code_group_id = :2)) order by o.name"_qs,
                   QVariantList{ServiceClass, GridId > 0 ? QVariant(GridId) : QVariant()});
}

QList<TZoneChoice> TZoneCards::Grids(TbuDBConnection *DB, const QString &ServiceClass)
{
    return Choices(DB,
                   u"select phone_code_group_id::text, name from phone_code_groups "
                   "where service_class is null or service_class = :1 order by name"_qs,
                   QVariantList{ServiceClass});
}

QList<TZoneChoice> TZoneCards::ServiceClassesInUse(TbuDBConnection *DB)
{
    return Choices(DB,
                   u"select sc.service_class::text, sc.name from service_classes sc "
                   "where exists (select 1 from zone_groups g where g.service_class = sc.service_class) "
                   "or exists (select 1 from zones z where z.service_class = sc.service_class) "
                   "or exists (select 1 from phone_codes p where p.service_class = sc.service_class) "
                   "order by sc.service_class"_qs,
                   QVariantList{});
}

// The class keeps its resource types as one string, and strpos looks for each type in it: a list
// of DP offers types D and P. An empty list, a star or an unknown class offers all.
QList<TZoneChoice> TZoneCards::WireTypes(TbuDBConnection *DB, const QString &ServiceClass)
{
    // A class without a list of resource types takes any.
    return Choices(DB,
                   u"select w.wire_type, w.name from wire_types w where coalesce((select sc.wire_types from service_classes sc "
                   "where sc.service_class = :1), '') in ('', '*') or strpos((select sc.wire_types from service_classes sc "
                   "where sc.service_class = :1), w.wire_type) > 0 order by w.name"_qs,
                   QVariantList{ServiceClass});
}

QList<TZoneChoice> TZoneCards::CodeTypes(TbuDBConnection *DB)
{
    return Choices(DB, u"select code_type_id::text, name from phone_code_types order by name"_qs, QVariantList{});
}

QList<TZoneChoice> TZoneCards::Countries(TbuDBConnection *DB)
{
    return Choices(DB, u"select country_id::text, name from countries order by name"_qs, QVariantList{});
}

QList<TZoneChoice> TZoneCards::Regions(TbuDBConnection *DB, qint64 CountryId)
{
    return Choices(DB, u"select region_id::text, name from regions where country_id = :1 order by name"_qs,
                   QVariantList{CountryId});
}

// A region, when given, decides alone and the country is ignored; without one, the country is
// used. With neither, no branch of the condition holds and the list is empty. Cities are sorted by
// the name shown, which falls back to the plain name when there is no full one.
QList<TZoneChoice> TZoneCards::Cities(TbuDBConnection *DB, qint64 CountryId, qint64 RegionId)
{
    return Choices(DB,
                   u"select c.city_id::text, coalesce(bvx_fmt.city_full_name(c.city_id), c.name) n from cities c "
                   "where (cast(:2 as bigint) > 0 and c.region_id = :2) "
                   "or (cast(:2 as bigint) <= 0 and cast(:1 as bigint) > 0 and c.country_id = :1) order by 2"_qs,
                   QVariantList{CountryId, RegionId});
}

QList<TZoneChoice> TZoneCards::AllSchemes(TbuDBConnection *DB)
{
    return Choices(DB, u"select zone_group_id::text, name from zone_groups order by name, zone_group_id"_qs, QVariantList{});
}

// The same walk as for zones, over the code tree. Each line carries the code's own part and not
// the full code, and the parent passed in is the last line.
QList<TParentLine> TZoneCards::CodeChain(TbuDBConnection *DB, qint64 ParentId)
{
    return Chain(DB,
                 u"with recursive up (phone_code_id, par_phone_code_id, n) as ( "
                 "select p.phone_code_id, p.par_phone_code_id, 0 from phone_codes p where p.phone_code_id = :1 "
                 "union all select p.phone_code_id, p.par_phone_code_id, up.n + 1 from up "
                 "join phone_codes p on p.phone_code_id = up.par_phone_code_id "
                 ") cycle phone_code_id set rep using path "
                 "select p.phone_code_id, coalesce(p.phone_code_name, ''), coalesce(p.phone_code, ''), "
                 "coalesce(s.name, ''), coalesce(p.source_id, 0) from up join phone_codes p on p.phone_code_id = up.phone_code_id "
                 "left join sources s on s.source_id = p.source_id where not up.rep order by up.n"_qs,
                 ParentId);
}

// True for search type D, and also for a resource type that is unknown or has no search type set,
// since coalesce takes D in both cases.
bool TZoneCards::AddsParentCode(TbuDBConnection *DB, const QString &WireType)
{
    return DB->Select(u"select coalesce(max(search_type_pc), 'D') = 'D' from wire_types where wire_type = :1"_qs,
                      QVariantList{WireType})
        .toBool();
}

QList<TCodeDuplicate> TZoneCards::CheckCode(TbuDBConnection *DB, qint64 CodeId)
{
    QList<TCodeDuplicate> out;
    auto r = DB->Select(u"select phone_code_id, full_phone_code, array_to_string(phone_code_ids, ',') "
                        "from bvx_zpc.check_phone_codes(:1)"_qs,
                        {}, QVariantList{CodeId});
    for (; !r->Eof(); r->Next()) {
        // The ids of the matching codes come as one comma-separated text, which is split back into
        // numbers: 4301,4502 gives two ids. Empty parts are skipped, so an empty text gives no ids
        // and not a single 0.
        TCodeDuplicate d{r->GetAsInteger(0), r->GetAsString(1), {}};
        for (const QString &id : r->GetAsString(2).split(u',', Qt::SkipEmptyParts))
            d.Ids << id.toLongLong();
        out.append(d);
    }
    return out;
}

// Saves the code, then looks for duplicates and lets Accept decide whether they may stay. Returns
// false when they may not: nothing is stored, and Card and Marked keep their values. Other
// failures leave as exceptions.
bool TZoneCards::SaveCode(TbuDBConnection *DB, TCodeCard &Card,
                          const std::function<bool(const TCodeCard &, const QList<TCodeDuplicate> &)> &Accept, qint64 *Marked)
{
    // Kept outside the lambda because both are needed after the commit. Card itself is not changed
    // until the save has succeeded.
    qint64 id = Card.Id, marked = 0;
    try {
        marked = Write(DB, [&] {
            DB->Execute(u"call bvx_zpc.save_phone_code(cast(:1 as bigint), cast(:2 as bigint), cast(:3 as bigint), "
                            "cast(:4 as bigint), :5, :6, :7, :8, cast(:9 as bigint), :10, cast(:11 as bigint), "
                            "cast(:12 as timestamp), cast(:13 as timestamp), cast(:14 as bigint), cast(:15 as bigint), "
                            "cast(:16 as bigint), cast(:17 as bigint))"_qs,
                            QVariantList{IdParam(Card.Id), IdParam(Card.ParentId), IdParam(Card.GridId),
                                         IdParam(Card.SchemeId), Card.Name, Card.Code, TextParam(Card.ServiceClass),
                                         TextParam(Card.CallType), Card.CanChangeCallType ? 1 : 0, TextParam(Card.WireType),
                                         IdParam(Card.SourceId), DateParam(Card.Begin), DateParam(Card.End), Card.MinLen,
                                         Card.MaxLen, Card.GmtOffset, IdParam(Card.CodeTypeId)},
                        {});
            // currval gives the last value this session drew from the sequence, so codes added by
            // other users at the same time do not disturb it. It is read at once, as the place and
            // the duplicate check below need the id.
            if (id <= 0)
                id = DB->Select(u"select currval('phone_codes_seq')"_qs, QVariantList{}).toLongLong();
            DB->Execute(u"call bvx_zpc.set_phone_code_place(cast(:1 as bigint), cast(:2 as bigint), cast(:3 as bigint), "
                            "cast(:4 as bigint))"_qs,
                        QVariantList{id, IdParam(Card.CountryId), IdParam(Card.RegionId), IdParam(Card.CityId)}, {});
            // The check runs after the save because it works on the stored row, and before the
            // commit so the save can still be undone. Accept is shown the card as the server
            // stored it, while the transaction is open. With no Accept given, duplicates are
            // refused.
            const QList<TCodeDuplicate> dups = CheckCode(DB, id);
            if (!dups.isEmpty() && !(Accept && Accept(LoadCode(DB, id), dups)))
                throw TTakenBack{};
        });
    } catch (const TTakenBack &) {
        // By now Write has already rolled the save back, to the savepoint if the caller had a
        // transaction open, so that transaction can go on.
        return false;
    }
    if (Marked)
        *Marked = marked;
    // Card is replaced by the stored row, which gives a new code its id and shows whatever the
    // server filled in.
    Card = LoadCode(DB, id);
    return true;
}

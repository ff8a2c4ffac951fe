// Tariff plans and rows in the database (see the header).
#include "tariffs/data/tariff_table_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QStringList>

namespace {

// Writes a PostgreSQL array literal, to be cast to bigint[] in the statement: ids 3 and 7 give
// {3,7}. An empty list gives {}, an empty array and not a null.
QString IdArray(const QList<qint64> &Ids)
{
    QStringList s;
    for (qint64 id : Ids)
        s << QString::number(id);
    return QLatin1Char('{') + s.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Writes a PostgreSQL text array literal with each mask in double quotes, so that a comma or blank
// inside a mask does not split or change it. Double quotes and backslashes are dropped from the
// mask, since inside the literal they would end the element or escape the next character.
QString MaskArray(const QStringList &Masks)
{
    QStringList s;
    for (const QString &m : Masks)
        s << QLatin1Char('"') + QString(m).remove(QLatin1Char('"')).remove(QLatin1Char('\\')) + QLatin1Char('"');
    return QLatin1Char('{') + s.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Prepares a typed number for a ::numeric cast: blank becomes null and a decimal comma a point, so
// "1,5" is sent as "1.5". Text that is no number is not caught here; the cast on the server
// refuses it.
QVariant TextOrNull(const QString &S)
{
    return S.trimmed().isEmpty() ? QVariant() : QVariant(S.trimmed().replace(QLatin1Char(','), QLatin1Char('.')));
}

// Swallows a failing rollback, because it runs while another error is being handled and that first
// error is the one the caller should get.
void RollbackQuietly(TbuDBConnection *DB)
{
    try {
        DB->Rollback();
    } catch (...) {
    }
}

void Run(TbuDBConnection *DB, const QString &Sql)
{
    DB->Execute(Sql, QVariantList{}, TbuDBQueryOptions());
}

// In a host's transaction: the savepoint of one call (the transaction begun when none is open).
void Savepoint(TbuDBConnection *DB, const char *Name)
{
    // A savepoint can only exist inside a transaction. One begun here stays open after the call:
    // in a host EndCall only releases the savepoint, and the commit is left to the host.
    if (!(DB->InTransaction() || DB->InWriteTransaction()))
        DB->StartTransaction();
    // A savepoint name is an identifier and cannot be bound as a parameter, so it is joined into
    // the text; the callers pass fixed literals.
    Run(DB, QStringLiteral("savepoint ") + QLatin1String(Name));
}

// Takes back the work since the savepoint and keeps what the host did before it. Errors are
// swallowed for the same reason as in RollbackQuietly.
void UndoTo(TbuDBConnection *DB, const char *Name)
{
    try {
        Run(DB, QStringLiteral("rollback to savepoint ") + QLatin1String(Name));
    } catch (...) {
    }
}

// Ends one call: commit on its own, or release its savepoint in a host; on failure undo it.
void EndCall(TbuDBConnection *DB, bool AInHost, const char *Name)
{
    // Releasing the savepoint keeps the changes as part of the host's transaction, so they last
    // only if the host commits. Outside a host the commit makes them final at once.
    if (AInHost)
        Run(DB, QStringLiteral("release savepoint ") + QLatin1String(Name));
    else
        DB->Commit();
}

// Does not throw, since both ways of undoing swallow their errors; a catch block can call it and
// then rethrow the original exception.
void FailCall(TbuDBConnection *DB, bool AInHost, const char *Name)
{
    if (AInHost)
        UndoTo(DB, Name);
    else
        RollbackQuietly(DB);
}

} // namespace

QList<TTariffChoice> TTariffTableRoutines::ServiceClasses(TbuDBConnection *DB)
{
    QList<TTariffChoice> out;
    // The key of a choice is a number, so the one-letter class travels as its character code: 'T'
    // arrives as 84. Class 'T' is offered even when no plan uses it yet.
    auto rows = DB->Select(QStringLiteral("select ascii(service_class), name from service_classes "
                                          "where service_class in (select service_class from tariff_plans) "
                                          "or service_class = 'T' order by name"),
                           TbuDBQueryOptions(), QVariantList{});
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1)});
    return out;
}

// The recursive part starts at the plans without a parent and walks down, carrying the root's id
// along: with plan 3 under 2 under 1, both 2 and 3 get root 1 and its category. A plan that no
// root leads to, as when parents form a loop, finds no such entry and falls back to its own
// category. The class filter applies only to the final list, so a child still finds its root when
// the two differ in class.
QList<TTariffPlanItem> TTariffTableRoutines::Plans(TbuDBConnection *DB, const QString &ServiceClass)
{
    // Sorted by column 4, the category's name, so plans of one category name arrive together;
    // those without a category share one substitute name.
    QList<TTariffPlanItem> out;
    // A child plan is shown under the category of its root plan.
    auto rows = DB->Select(QStringLiteral(
        "with recursive up(id, root_id) as ("
        "  select tp.tariff_plan_id, tp.tariff_plan_id from tariff_plans tp where tp.par_tariff_plan_id is null "
        "  union all "
        "  select tp.tariff_plan_id, up.root_id from tariff_plans tp join up on tp.par_tariff_plan_id = up.id"
        ") cycle id set is_cycle using path "
        "select tp.tariff_plan_id, coalesce(tp.par_tariff_plan_id, 0), coalesce(r.plan_category_id, 0), "
        "       coalesce(pc.name, '(Без категории)'), tp.name, coalesce(zg.name, '(основная)'), tp.currency, "
        "       tp.remark, tp.begin_dt, tp.end_dt, tp.is_active, case when tp.private_sg_id is null then 1 else 0 end, "
        "       coalesce(tp.zone_group_id, 0), coalesce(tp.need_tg_stat, 0), coalesce(ci.code, ''), "
        "       coalesce(tp.tariff_plan_type, 'T') "
        "  from tariff_plans tp "
        "  left join up on up.id = tp.tariff_plan_id and not up.is_cycle "
        "  left join tariff_plans r on r.tariff_plan_id = coalesce(up.root_id, tp.tariff_plan_id) "
        "  left join plan_categories pc on pc.plan_category_id = r.plan_category_id "
        "  left join zone_groups zg on zg.zone_group_id = tp.zone_group_id "
        "  left join company_info ci on ci.company_info_id = tp.company_info_id "
        " where tp.service_class = :1 "
        " order by 4, tp.name, tp.begin_dt"),
        TbuDBQueryOptions(), QVariantList{ServiceClass});
    for (; !rows->Eof(); rows->Next()) {
        TTariffPlanItem p;
        // Columns are read by position, so a change in the select list has to be matched here
        // number by number.
        p.Id = rows->GetAsInteger(0);
        p.ParentId = rows->GetAsInteger(1);
        p.CategoryId = rows->GetAsInteger(2);
        p.Category = rows->GetAsString(3);
        p.Name = rows->GetAsString(4);
        p.ZoneGroup = rows->GetAsString(5);
        p.Currency = rows->GetAsString(6);
        p.Remark = rows->GetAsString(7);
        // A null date becomes a null QDate, and the time of day is dropped.
        p.Begin = rows->IsNull(8) ? QDate() : rows->GetAsVariant(8).toDate();
        p.End = rows->IsNull(9) ? QDate() : rows->GetAsVariant(9).toDate();
        p.Active = rows->GetAsInteger(10) == 1;
        // Set for a plan that is not private to one service group.
        p.Common = rows->GetAsInteger(11) == 1;
        p.ZoneGroupId = rows->GetAsInteger(12);
        p.NeedStat = rows->GetAsInteger(13) != 0;
        p.CompanyInfo = rows->GetAsString(14);
        p.PlanType = rows->GetAsString(15);
        out.append(p);
    }
    return out;
}

// The chain starts with the asked plan at depth 0 and climbs to its parents only when AWithParents
// is set. With plan 5 under plan 2, the rows of 5 come first at depth 0 and those of 2 follow at
// depth 1. If the parents form a loop, the repeated plan is flagged and filtered out, so its rows
// do not come twice.
QList<TTariffTableRowData> TTariffTableRoutines::Rows(TbuDBConnection *DB, qint64 PlanId, bool AWithParents)
{
    // The lookups are left joins, so a row whose zone, day group or unit is not found is still
    // listed. A missing or zero unit factor comes as 1, the same reading BaseRange uses.
    QList<TTariffTableRowData> out;
    auto rows = DB->Select(QStringLiteral(
        "with recursive chain(plan_id, depth) as ("
        "  select :1::bigint, 0 "
        "  union all "
        "  select p.par_tariff_plan_id, c.depth + 1 from chain c join tariff_plans p on p.tariff_plan_id = c.plan_id "
        "   where p.par_tariff_plan_id is not null and :2 = 1"
        ") cycle plan_id set is_cycle using path "
        "select tt.tariff_table_id, tt.tariff_plan_id, coalesce(tt.zone_id, 0), tt.is_active, tt.start_dt, tt.end_dt, "
        "       tt.time_start, tt.time_end, coalesce(dg.weekdays, 127), tt.value_from::text, tt.value_to::text, "
        "       tt.value_type, coalesce(nullif(vt.base_conv_coeff, 0), 1)::float8, "
        "       array_to_string(tt.tt_code_ids, ','), array_to_string(tt.tt_masks, ','), "
        "       p.name, z.zone_name, dg.name, tt.qty_units::text, tt.no_tariff, c.depth, coalesce(tt.day_group_id, 0), "
        "       bvx_tariff_fmt.phone_code_names_by_tt(tt.tariff_table_id, 1), "
        "       coalesce(tt.v_discount_method_id, 0), coalesce(vm.name, ''), coalesce(tt.q_discount_method_id, 0), "
        "       coalesce(qm.name, ''), coalesce(vt.name, ''), coalesce(tt.is_flex, 0), coalesce(tt.no_stat, 0), "
        "       coalesce(tt.use_tariff_4_b, 0), tt.speed_limit_in, tt.speed_limit_out, tt.access_group, "
        "       coalesce(tt.rad_attr_list, ''), coalesce(tt.isg_service_id, 0), coalesce(isg.name, ''), "
        "       coalesce(z.call_type, ''), coalesce(ct.name, ''), coalesce(z.par_zone_id, 0), "
        "       (select string_agg(pc.full_phone_code || coalesce(' ' || pc.phone_code_name, ''), E'\\n' "
        "                          order by pc.full_phone_code) "
        "          from tariff_tables_phone_codes l join phone_codes pc on pc.phone_code_id = l.phone_code_id "
        "         where l.tariff_table_id = tt.tariff_table_id) "
        "  from chain c "
        "  join tariff_tables tt on tt.tariff_plan_id = c.plan_id "
        "  join tariff_plans p on p.tariff_plan_id = tt.tariff_plan_id "
        "  left join zones z on z.zone_id = tt.zone_id "
        "  left join call_types ct on ct.call_type = z.call_type and ct.service_class = coalesce(z.service_class, p.service_class) "
        "  left join day_groups dg on dg.day_group_id = tt.day_group_id "
        "  left join value_types vt on vt.value_type = tt.value_type "
        "  left join discount_methods vm on vm.discount_method_id = tt.v_discount_method_id "
        "  left join discount_methods qm on qm.discount_method_id = tt.q_discount_method_id "
        "  left join isg_services isg on isg.isg_service_id = tt.isg_service_id "
        " where not c.is_cycle "
        " order by c.depth, z.zone_name, tt.start_dt, tt.time_start, tt.tariff_table_id"),
        TbuDBQueryOptions(), QVariantList{PlanId, qint64(AWithParents ? 1 : 0)});
    for (; !rows->Eof(); rows->Next()) {
        TTariffTableRowData d;
        // Rule holds what the TariffRows checks read; the rest of the record is for display and
        // for saving. Both are filled from the same columns and have to stay in step.
        TTariffRow &r = d.Rule;
        r.Id = rows->GetAsInteger(0);
        r.PlanId = rows->GetAsInteger(1);
        r.ZoneId = rows->GetAsInteger(2);
        r.Active = rows->GetAsInteger(3) == 1;
        r.StartDay = rows->IsNull(4) ? QDate() : rows->GetAsVariant(4).toDate();
        r.EndDay = rows->IsNull(5) ? QDate() : rows->GetAsVariant(5).toDate();
        // Missing bounds mean the whole day, 0000 to 2400; an empty text would make the row count
        // as malformed.
        r.TimeStart = rows->IsNull(6) ? QStringLiteral("0000") : rows->GetAsString(6);
        r.TimeEnd = rows->IsNull(7) ? QStringLiteral("2400") : rows->GetAsString(7);
        // A row without a day group gets 127 from the query, the bits of all seven days.
        r.Weekdays = int(rows->GetAsInteger(8));
        // Bounds are kept twice: the text holds the database's exact digits and is what SaveRow
        // sends, the double serves the range checks.
        d.ValueFrom = rows->GetAsString(9);
        d.ValueTo = rows->GetAsString(10);
        // A null leaves the optional empty, which BaseRange can tell from 0: an absent upper bound
        // is open whatever the lower one is.
        if (!rows->IsNull(9))
            r.ValueFrom = d.ValueFrom.toDouble();
        if (!rows->IsNull(10))
            r.ValueTo = d.ValueTo.toDouble();
        r.ValueType = rows->GetAsString(11);
        r.ValueFactor = rows->GetAsFloat(12);
        // Skipping empty parts matters: an empty text has to give an empty list, which stands for
        // the whole zone, and not one code with id 0.
        for (const QString &c : rows->GetAsString(13).split(QLatin1Char(','), Qt::SkipEmptyParts))
            r.CodeIds << c.toLongLong();
        r.Masks = rows->GetAsString(14).split(QLatin1Char(','), Qt::SkipEmptyParts);
        d.Masks = r.Masks.join(QStringLiteral(", "));
        d.PlanName = rows->GetAsString(15);
        d.ZoneName = rows->GetAsString(16);
        d.DayGroupName = rows->GetAsString(17);
        d.Cost = rows->GetAsString(18);
        d.NoTariff = rows->GetAsInteger(19) == 1;
        // A depth above 0 means the row belongs to a parent plan and not to the one asked for.
        d.Inherited = rows->GetAsInteger(20) > 0;
        d.DayGroupId = rows->GetAsInteger(21);
        d.Codes = rows->GetAsString(22);
        d.VMethodId = rows->GetAsInteger(23);
        d.VMethodName = rows->GetAsString(24);
        d.QMethodId = rows->GetAsInteger(25);
        d.QMethodName = rows->GetAsString(26);
        d.ValueTypeName = rows->GetAsString(27);
        d.IsFlex = rows->GetAsInteger(28) == 1;
        d.NoStat = rows->GetAsInteger(29) == 1;
        d.UseTariff4B = rows->GetAsInteger(30) == 1;
        // Null is kept apart from 0 for the two limits and the access group, and SaveRow sends it
        // back as null; reading them as plain integers would lose the difference.
        d.SpeedLimitIn = rows->IsNull(31) ? QVariant() : QVariant(rows->GetAsInteger(31));
        d.SpeedLimitOut = rows->IsNull(32) ? QVariant() : QVariant(rows->GetAsInteger(32));
        d.AccessGroup = rows->IsNull(33) ? QVariant() : QVariant(rows->GetAsInteger(33));
        d.RadAttrList = rows->GetAsString(34);
        d.IsgServiceId = rows->GetAsInteger(35);
        d.IsgServiceName = rows->GetAsString(36);
        d.ZoneCallType = rows->GetAsString(37);
        d.CallTypeName = rows->GetAsString(38);
        d.ZoneParentId = rows->GetAsInteger(39);
        // One line for each linked code, joined with line breaks and sorted by the full code.
        d.CodeLines = rows->GetAsString(40);
        out.append(d);
    }
    return out;
}

QList<TTariffChoice> TTariffTableRoutines::Zones(TbuDBConnection *DB, qint64 PlanId)
{
    QList<TTariffChoice> out;
    // "is not distinct from" also matches null with null: a plan without a zone group gets the
    // zones that have none, where a plain "=" would return nothing. An unknown plan gives an empty
    // list.
    auto rows = DB->Select(QStringLiteral("select z.zone_id, z.zone_name from zones z "
                                          "join tariff_plans p on p.tariff_plan_id = :1 "
                                          "where z.zone_group_id is not distinct from p.zone_group_id "
                                          "order by z.zone_name, z.zone_id"),
                           TbuDBQueryOptions(), QVariantList{PlanId});
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1)});
    return out;
}

QList<TTariffChoice> TTariffTableRoutines::DayGroups(TbuDBConnection *DB)
{
    QList<TTariffChoice> out;
    auto rows = DB->Select(QStringLiteral("select day_group_id, name, weekdays from day_groups order by name"),
                           TbuDBQueryOptions(), QVariantList{});
    // The third value carries the weekday bits, in the form WeekdaysText and the row checks read.
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1), int(rows->GetAsInteger(2))});
    return out;
}

// Returns a flat list in which each zone names its parent, 0 for none. The order is by name, so a
// child can come before its parent; whoever builds the tree must not count on finding the parent
// first.
QList<TTariffZoneNode> TTariffTableRoutines::ZoneTree(TbuDBConnection *DB, qint64 PlanId)
{
    QList<TTariffZoneNode> out;
    // The call type's name is looked up in the zone's own service class, or in the plan's when the
    // zone has none.
    auto rows = DB->Select(QStringLiteral(
        "select z.zone_id, coalesce(z.par_zone_id, 0), z.zone_name, coalesce(z.call_type, ''), coalesce(ct.name, '') "
        "  from zones z join tariff_plans p on p.tariff_plan_id = :1 "
        "  left join call_types ct on ct.call_type = z.call_type and ct.service_class = coalesce(z.service_class, p.service_class) "
        " where z.zone_group_id is not distinct from p.zone_group_id "
        " order by z.zone_name, z.zone_id"),
        TbuDBQueryOptions(), QVariantList{PlanId});
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsInteger(1), rows->GetAsString(2), rows->GetAsString(3),
                    rows->GetAsString(4)});
    return out;
}

QList<TTariffChoice> TTariffTableRoutines::DiscountMethods(TbuDBConnection *DB, const QString &AType,
                                                           const QString &AServiceClass)
{
    QList<TTariffChoice> out;
    // A method without a service class is offered for every class, next to those of the class
    // asked for.
    auto rows = DB->Select(QStringLiteral("select discount_method_id, name from discount_methods "
                                          "where discount_type = :1 and (service_class is null or service_class = :2) "
                                          "order by name, discount_method_id"),
                           TbuDBQueryOptions(), QVariantList{AType, AServiceClass});
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1)});
    return out;
}

QList<TTariffChoice> TTariffTableRoutines::ValueTypes(TbuDBConnection *DB, const QString &AServiceClass, bool ABandwidth)
{
    QList<TTariffChoice> out;
    // The second parameter works as a switch: with 0 the restriction to units 'A' and 'B' is off,
    // with 1 only those two remain. The letter is returned as its character code, as in
    // ServiceClasses, while a row's ValueType holds the letter itself.
    auto rows = DB->Select(QStringLiteral("select ascii(value_type), name from value_types "
                                          "where (service_class is null or service_class = :1) and (:2 = 0 or value_type in ('A', 'B')) "
                                          "order by name, value_type"),
                           TbuDBQueryOptions(), QVariantList{AServiceClass, qint64(ABandwidth ? 1 : 0)});
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1)});
    return out;
}

QList<TTariffChoice> TTariffTableRoutines::IsgServices(TbuDBConnection *DB)
{
    QList<TTariffChoice> out;
    // Equal names are ordered by id, so the list does not change its order between reads.
    auto rows = DB->Select(QStringLiteral("select isg_service_id, name from isg_services order by name, isg_service_id"),
                           TbuDBQueryOptions(), QVariantList{});
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1)});
    return out;
}

QList<TTariffChoice> TTariffTableRoutines::PlanGroups(TbuDBConnection *DB, qint64 PlanId)
{
    QList<TTariffChoice> out;
    // "exists" lists a group once even if the plan is linked to it several times; a join would
    // repeat it.
    auto rows = DB->Select(QStringLiteral("select g.tariff_plan_group_id, g.name from tariff_plan_groups g "
                                          "where exists (select 1 from tariff_groups m where m.tariff_plan_group_id = "
                                          "g.tariff_plan_group_id and m.tariff_plan_id = :1) "
                                          "order by g.name, g.tariff_plan_group_id"),
                           TbuDBQueryOptions(), QVariantList{PlanId});
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1)});
    return out;
}

// On success the call leaves its transaction open, and in a host the savepoint tt_edit as well, so
// the edit has to be ended afterwards: CancelEdit undoes it, and outside a host SaveRow commits
// it. False means the row is no longer there; a database error comes as an exception. In both of
// these cases the work of this call has been undone already.
bool TTariffTableRoutines::BeginEdit(TbuDBConnection *DB, qint64 RowId, bool AInHost)
{
    // Set before the try block: if the savepoint itself fails, there is nothing to roll back to.
    if (AInHost)
        Savepoint(DB, "tt_edit");
    try {
        // A statement, not a read: the transaction that holds the lock stays open until the edit ends.
        DB->Execute(QStringLiteral("call bvx_tariff.begin_row_edit(:1)"), QVariantList{RowId}, TbuDBQueryOptions());
        // Looked up only after the procedure has run, so a row deleted in the meantime is noticed
        // before the editor opens on it.
        auto rows = DB->Select(QStringLiteral("select count(*) from tariff_tables where tariff_table_id = :1"),
                               TbuDBQueryOptions(), QVariantList{RowId});
        const bool found = !rows->Eof() && rows->GetAsInteger(0) == 1;
        // The result is let go before FailCall may roll back on the same connection.
        rows.reset();
        if (!found)
            FailCall(DB, AInHost, "tt_edit");
        return found;
    } catch (...) {
        FailCall(DB, AInHost, "tt_edit");
        throw;
    }
}

// Saves one edited row for the given zones and returns the ids the database function reports.
// Zones and codes come from AZones and ACodes, not from ZoneId and CodeIds of the rule; masks,
// cost and value bounds come from the texts of ARow. Changing only Rule.Masks, Rule.ValueFrom or
// Rule.ValueTo therefore has no effect on what is stored.
QList<qint64> TTariffTableRoutines::SaveRow(TbuDBConnection *DB, const TTariffTableRowData &ARow,
                                            const QList<qint64> &AZones, const QList<qint64> &ACodes,
                                            bool AInHost)
{
    const TTariffRow &r = ARow.Rule;
    QList<qint64> ids;
    if (AInHost)
        Savepoint(DB, "tt_save");
    try {
        // Values are listed by placeholder number, which is not the order of the function's
        // arguments: codes (:15) and masks (:16) stand after :21 in the call. A new argument needs
        // its place in the call and its own number at the matching position of the list. Ids of 0
        // or less for the row, the two methods and the ISG service go as null, while DayGroupId is
        // sent as it stands, 0 included.
        auto rows = DB->Select(
            QStringLiteral("select array_to_string(bvx_tariff.save_row_ext(:1, :2, :3::bigint[], :4, :5, :6, :7, :8, "
                           ":9::numeric, :10, :11, :12::numeric, :13::numeric, :14, :17, :18, :19, :20, :21, "
                           ":15::bigint[], :16::varchar[], :22, :23, :24, :25, :26), ',')"),
            TbuDBQueryOptions(),
            QVariantList{r.Id > 0 ? QVariant(r.Id) : QVariant(), r.PlanId, IdArray(AZones), ARow.DayGroupId,
                         r.StartDay.isValid() ? QVariant(r.StartDay.startOfDay()) : QVariant(),
                         r.EndDay.isValid() ? QVariant(r.EndDay.startOfDay()) : QVariant(), r.TimeStart, r.TimeEnd,
                         TextOrNull(ARow.Cost), qint64(ARow.NoTariff ? 1 : 0), qint64(r.Active ? 1 : 0),
                         TextOrNull(ARow.ValueFrom), TextOrNull(ARow.ValueTo),
                         r.ValueType.isEmpty() ? QVariant() : QVariant(r.ValueType), IdArray(ACodes),
                         MaskArray(TariffRows::SplitPhoneMasks(ARow.Masks)),
                         ARow.VMethodId > 0 ? QVariant(ARow.VMethodId) : QVariant(),
                         ARow.QMethodId > 0 ? QVariant(ARow.QMethodId) : QVariant(), qint64(ARow.NoStat ? 1 : 0),
                         qint64(ARow.IsFlex ? 1 : 0), qint64(ARow.UseTariff4B ? 1 : 0),
                         ARow.SpeedLimitIn.isNull() ? QVariant() : QVariant(ARow.SpeedLimitIn.toLongLong()),
                         ARow.SpeedLimitOut.isNull() ? QVariant() : QVariant(ARow.SpeedLimitOut.toLongLong()),
                         ARow.AccessGroup.isNull() ? QVariant() : QVariant(ARow.AccessGroup.toLongLong()),
                         ARow.RadAttrList.trimmed().isEmpty() ? QVariant() : QVariant(ARow.RadAttrList.trimmed()),
                         ARow.IsgServiceId > 0 ? QVariant(ARow.IsgServiceId) : QVariant()});
        // The ids come back as one text: "12,13" gives 12 and 13.
        if (!rows->Eof())
            for (const QString &s : rows->GetAsString(0).split(QLatin1Char(','), Qt::SkipEmptyParts))
                ids << s.toLongLong();
        rows.reset();
        // Kept inside the try block, so that a commit the database refuses is undone and reported
        // like a failed save. The ids are returned only once this has succeeded.
        EndCall(DB, AInHost, "tt_save");
    } catch (...) {
        FailCall(DB, AInHost, "tt_save");
        throw;
    }
    return ids;
}

// Needs the same AInHost as the BeginEdit it ends. Outside a host it rolls back the whole
// transaction; in a host it goes back to tt_edit and leaves the host's earlier work alone. A
// SaveRow made in the host after BeginEdit lies within tt_edit, so calling this afterwards takes
// the saved row back too.
void TTariffTableRoutines::CancelEdit(TbuDBConnection *DB, bool AInHost)
{
    FailCall(DB, AInHost, "tt_edit");
}

// Sends the ids in a single statement, so an error leaves none of them deleted. The result is the
// number the database function returns, 0 if it gives no row.
qint64 TTariffTableRoutines::DeleteRows(TbuDBConnection *DB, const QList<qint64> &Ids, bool AInHost)
{
    qint64 n = 0;
    if (AInHost)
        Savepoint(DB, "tt_delete");
    try {
        auto rows = DB->Select(QStringLiteral("select bvx_tariff.delete_rows(:1::bigint[])"), TbuDBQueryOptions(),
                               QVariantList{IdArray(Ids)});
        if (!rows->Eof())
            n = rows->GetAsInteger(0);
        rows.reset();
        EndCall(DB, AInHost, "tt_delete");
    } catch (...) {
        FailCall(DB, AInHost, "tt_delete");
        throw;
    }
    return n;
}

QSet<qint64> TTariffTableRoutines::ZonesByCodeText(TbuDBConnection *DB, qint64 PlanId, const QString &AText)
{
    QSet<qint64> out;
    const QString like = TariffRows::SearchLikePattern(AText);
    // A search of only '*' and blanks returns an empty set without asking the database, so the
    // caller cannot tell it from a search that found nothing.
    if (like.isEmpty())
        return out;
    // The columns are raised to upper case because the pattern already is; "49*5" arrives as
    // "%49%5%" and is tried on both the name and the full code. Only zones of the plan's zone
    // group count, and codes that have the plan's service class or none.
    auto rows = DB->Select(QStringLiteral(
        "select distinct zpc.zone_id from phone_codes pc "
        "  join zones_phone_codes zpc on zpc.phone_code_id = pc.phone_code_id "
        "  join zones z on z.zone_id = zpc.zone_id "
        "  join tariff_plans p on p.tariff_plan_id = :1 "
        " where z.zone_group_id is not distinct from p.zone_group_id "
        "   and (pc.service_class is null or pc.service_class = p.service_class) "
        "   and (upper(pc.phone_code_name) like :2 or upper(pc.full_phone_code) like :2)"),
        TbuDBQueryOptions(), QVariantList{PlanId, like});
    for (; !rows->Eof(); rows->Next())
        out.insert(rows->GetAsInteger(0));
    return out;
}

QList<TTariffTableRoutines::TCodeChoice> TTariffTableRoutines::ZoneCodes(TbuDBConnection *DB, qint64 ZoneId)
{
    QList<TCodeChoice> out;
    // Sorted by full code, then id. With "distinct" PostgreSQL accepts only selected columns for
    // sorting, so both must stay in the list.
    auto rows = DB->Select(QStringLiteral("select distinct pc.phone_code_id, pc.full_phone_code, coalesce(pc.phone_code_name, '') "
                                          "  from zones_phone_codes zpc join phone_codes pc on pc.phone_code_id = zpc.phone_code_id "
                                          " where zpc.zone_id = :1 order by 2, 1"),
                           TbuDBQueryOptions(), QVariantList{ZoneId});
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1), rows->GetAsString(2)});
    return out;
}

QString TTariffTableRoutines::CodeNames(TbuDBConnection *DB, const QList<qint64> &ACodeIds)
{
    // Without codes there is nothing to name, and the query is spared.
    if (ACodeIds.isEmpty())
        return QString();
    QStringList ids;
    for (qint64 id : ACodeIds)
        ids << QString::number(id);
    // The ids travel as one comma-separated text that the server splits into an array. Each code
    // found is written as "[full code] name", joined by commas in the order of the codes; an id
    // that is not in the table is left out without an error.
    auto rows = DB->Select(QStringLiteral("select string_agg('[' || full_phone_code || '] ' || coalesce(phone_code_name, ''), ', ' "
                                          "order by full_phone_code) from phone_codes "
                                          "where phone_code_id = any (string_to_array(:1, ',')::bigint[])"),
                           TbuDBQueryOptions(), QVariantList{ids.join(QLatin1Char(','))});
    return rows->Eof() ? QString() : rows->GetAsString(0);
}

// Builds the note on what a price is for, such as "(за 60 ...)" with the unit's short name. The
// quantity is 60 when the plan sets none, and the unit falls back to 'D' for class 'T' and 'K' for
// class 'I'.
QString TTariffTableRoutines::UnitText(TbuDBConnection *DB, qint64 PlanId)
{
    auto rows = DB->Select(QStringLiteral(
        "select coalesce(p.tariff_units_qty, 60)::bigint, p.service_class, coalesce(p.tariff_plan_type, 'T'), "
        "       (select vt.short_name from value_types vt where vt.value_type = coalesce(p.value_type, "
        "          case p.service_class when 'T' then 'D' when 'I' then 'K' end)) "
        "  from tariff_plans p where p.tariff_plan_id = :1"),
        TbuDBQueryOptions(), QVariantList{PlanId});
    // An unknown plan and a plan of type "B" get no note; a plan without a type counts as "T" and
    // does get one.
    if (rows->Eof() || rows->GetAsString(2) == QLatin1String("B"))
        return QString();
    const QString cls = rows->GetAsString(1);
    // Classes other than "T" and "I" show "<>" in place of a unit, even if the plan names one.
    const QString unit = cls == QLatin1String("T") || cls == QLatin1String("I") ? rows->GetAsString(3) : QStringLiteral("<>");
    return QStringLiteral("(за %1 %2)").arg(rows->GetAsInteger(0)).arg(unit);
}


// Package contents in the database (see the header).
#include "packages/data/tar_pack_content_routines.h"

#include "base/db_connection.h"
#include "base/phisical_fields.h"
#include "session/session_db_helpers.h"

namespace {

// A NULL column comes back as an invalid QDate, which the structs read as an open side of a
// period. The null test has to come before the conversion, and any time of day is dropped by
// date().
QDate ReadDate(TbuDBRecords *R, int Col)
{
    return R->IsNull(Col) ? QDate() : DateTimeToQDateTime(R->GetAsDateTime(Col)).date();
}

// Keeps NULL apart from a stored 0, which a plain GetAsInteger into a number field could not show.
// Meant for the nullable id columns of a slot.
QVariant ReadVar(TbuDBRecords *R, int Col)
{
    return R->IsNull(Col) ? QVariant() : QVariant(R->GetAsInteger(Col));
}

// The counterpart of ReadDate for writing: an invalid date becomes a null value, so the column is
// left open. A valid date is bound at midnight, so an end of 31 January is stored as 31 January
// 00:00, not as the last moment of that day.
QVariant DateBind(const QDate &D)
{
    return D.isValid() ? QVariant(QDateTime(D, QTime(0, 0))) : QVariant();
}

// Both null and 0 mean "no reference" here and become a null value. Whatever integer type the
// variant held, the result is a qint64 variant, which is why GroupChange passes both sides through
// this before comparing them.
QVariant IdBind(const QVariant &V)
{
    return V.isNull() || V.toLongLong() == 0 ? QVariant() : QVariant(V.toLongLong());
}

// The name of a plan group and of a plan of it by the kind of the accounting type (a).
const char *kPlanNames =
    "coalesce(case upper(a.table_name) "
    "  when 'TARIFF_PLANS' then (select name from tariff_plan_groups where tariff_plan_group_id = d.table_id) "
    "  when 'CHARGE_PLANS' then (select name from charge_plan_groups where charge_plan_group_id = d.table_id) "
    "  when 'DISCOUNT_PLANS' then (select name from discount_plan_groups where discount_plan_group_id = d.table_id) "
    "  when 'MINPAYMT_PLANS' then (select name from minpaymt_plan_groups where minpaymt_plan_group_id = d.table_id) "
    "end, case when d.table_id is not null then 'Недостаточно прав, либо группа была удалена!' end, ''), "
    "coalesce(case upper(a.table_name) "
    "  when 'TARIFF_PLANS' then (select name from tariff_plans where tariff_plan_id = d.subtable_id) "
    "  when 'CHARGE_PLANS' then (select to_char(p.qty_sum, 'FM999999999999990.00') from charge_plans p "
    "                             where p.charge_plan_id = d.subtable_id) "
    "  when 'MINPAYMT_PLANS' then (select to_char(p.qty_sum, 'FM999999999999990.00') from minpaymt_plans p "
    "                              where p.minpaymt_plan_id = d.subtable_id) "
    "  when 'DISCOUNT_PLANS' then (select m.name from discount_plans p join discount_methods m "
    "                              on m.discount_method_id = p.discount_method_id where p.discount_plan_id = d.subtable_id) "
    "end, case when d.subtable_id is not null then 'Недостаточно прав, либо план был удален!' end, ''), "
    "coalesce(case upper(a.table_name) "
    "  when 'TARIFF_PLANS' then (select currency from tariff_plan_groups where tariff_plan_group_id = d.table_id) "
    "  when 'CHARGE_PLANS' then (select currency from charge_plan_groups where charge_plan_group_id = d.table_id) "
    "  when 'DISCOUNT_PLANS' then (select currency from discount_plan_groups where discount_plan_group_id = d.table_id) "
    "  when 'MINPAYMT_PLANS' then (select currency from minpaymt_plan_groups where minpaymt_plan_group_id = d.table_id) "
    "end, ''), "
    "coalesce(case upper(a.table_name) "
    "  when 'TARIFF_PLANS' then (select remark from tariff_plans where tariff_plan_id = d.subtable_id) "
    "  when 'CHARGE_PLANS' then (select note from charge_plans where charge_plan_id = d.subtable_id) "
    "  when 'DISCOUNT_PLANS' then (select note from discount_plans where discount_plan_id = d.subtable_id) "
    "  when 'MINPAYMT_PLANS' then (select note from minpaymt_plans where minpaymt_plan_id = d.subtable_id) "
    "end, '')";

// Every query given to this must select three columns in the order id, name, extra; lists without
// an extra select '' to fill the place. The id is kept as text in the variant, since accounting
// types and service classes are keyed by strings and the numeric keys are cast to text in their
// queries.
QList<TTarPackRef> Refs(TbuDBConnection *DB, const QString &Sql, const QVariantList &Args)
{
    QList<TTarPackRef> out;
    auto r = DB->Select(Sql, TbuDBQueryOptions(), Args);
    for (; !r->Eof(); r->Next())
        out.append({r->IsNull(0) ? QVariant() : QVariant(r->GetAsString(0)), r->GetAsString(1), r->GetAsString(2)});
    return out;
}

// Shared by Contents and AllowedOptions, so both queries must keep the same ten columns in the
// same order: row id, package, other package, group path and name of each, begin, end, period
// text. Moving a column in one query means moving it in the other and here. AId is the only bound
// value, :1.
QList<TTarPackLink> Links(TbuDBConnection *DB, const QString &Sql, qint64 AId)
{
    QList<TTarPackLink> out;
    auto r = DB->Select(Sql, TbuDBQueryOptions(), QVariantList{AId});
    for (; !r->Eof(); r->Next()) {
        TTarPackLink l;
        l.Id = r->GetAsInteger(0);
        l.TarPackId = r->GetAsInteger(1);
        l.OtherId = r->GetAsInteger(2);
        l.TpGroupName = r->GetAsString(3);
        l.TpName = r->GetAsString(4);
        l.OtherGroupName = r->GetAsString(5);
        l.OtherName = r->GetAsString(6);
        l.BeginDt = ReadDate(r.get(), 7);
        l.EndDt = ReadDate(r.get(), 8);
        l.Period = r->GetAsString(9);
        out.append(l);
    }
    return out;
}

// A new row: its key from the sequence first, then the insert with it as :1.
qint64 Inserted(TbuDBConnection *DB, const char *Seq, const QString &Sql, QVariantList Args)
{
    // Declared outside the lambda, which captures by reference, so that the key drawn inside the
    // unit of work can be returned after it.
    qint64 id = 0;
    InOwnUnitOfWork(DB, [&] {
        // The sequence name is put into the text itself, so it has to be a constant from the code,
        // as it is with the callers here. nextval gives exactly one row, hence no Eof test. A key
        // drawn by an insert that then fails is not given back, so gaps in the ids are normal.
        auto r = DB->Select(QStringLiteral("select nextval('%1')").arg(QLatin1String(Seq)), TbuDBQueryOptions(), {});
        id = r->GetAsInteger(0);
        // Args is the function's own copy, so the caller's list does not change. The prepend
        // shifts every value by one: what the caller put first is :2 in the insert text. Four
        // values from SaveAllowedOption, for instance, become :2 to :5.
        Args.prepend(id);
        DB->Execute(Sql, Args, TbuDBQueryOptions());
    });
    return id;
}

// For writes that need no new key: one statement as one unit of work.
void Run(TbuDBConnection *DB, const QString &Sql, const QVariantList &Args)
{
    InOwnUnitOfWork(DB, [&] { DB->Execute(Sql, Args, TbuDBQueryOptions()); });
}

} // namespace

// Three endings are possible: kept (true), refused by AKeep and undone (false), or an exception
// after the undo. With a transaction already open, only the work done since the savepoint is
// undone and the caller's earlier changes stay; the final commit is then also the caller's.
bool TTarPackContentRoutines::WriteChecked(TbuDBConnection *DB, const std::function<void()> &AWrite,
                                           const std::function<bool()> &AKeep)
{
    // Read once, before anything is opened. After StartTransaction the same test would be true,
    // and the undo would then go for a savepoint that was never set.
    const bool nested = DB->InTransaction() || DB->InWriteTransaction();
    // A fixed name is enough even when one WriteChecked runs inside another: PostgreSQL lets a
    // savepoint name repeat, and rollback or release acts on the newest one. This only holds while
    // each call releases its own savepoint, as every path below does.
    const QString sp = QStringLiteral("bvx_tar_pack_change");
    const auto sql = [DB](const QString &S) { DB->Execute(S, QVariantList{}, TbuDBQueryOptions()); };
    // Opening stands before the try: if it fails, there is nothing of this call to undo and the
    // error goes straight out.
    if (nested)
        sql(QStringLiteral("savepoint ") + sp);
    else
        DB->StartTransaction();
    const auto undo = [&] {
        if (nested) {
            // The order matters. After a failed statement PostgreSQL refuses further commands
            // until the rollback to the savepoint has been done, and that rollback leaves the
            // savepoint itself in place, so it must still be released.
            sql(QStringLiteral("rollback to savepoint ") + sp);
            sql(QStringLiteral("release savepoint ") + sp);
        } else if (DB->InTransaction() || DB->InWriteTransaction()) {
            // Reached only while a transaction is still open, since undo also runs after a failed
            // Commit, when the transaction may already have ended.
            DB->Rollback();
        }
    };
    try {
        AWrite();
        // AKeep runs before the commit on the same connection, so its queries see the rows AWrite
        // has just written. An exception from it is treated like one from AWrite.
        if (!AKeep()) {
            undo();
            return false;
        }
        if (nested)
            sql(QStringLiteral("release savepoint ") + sp);
        else
            DB->Commit();
        return true;
    } catch (...) {
        try {
            undo();
        } catch (const std::exception &) {
            // The first error is the one to report.
        }
        // By now the inner handler has finished, so a bare throw sends on the exception caught by
        // the outer catch and not one raised during the undo.
        throw;
    }
}

// Gives the slots of one package with all display names resolved, ready for the card and for
// GroupChange, which needs ServiceClass and AccountingType from here.
QList<TTarPackDet> TTarPackContentRoutines::Details(TbuDBConnection *DB, qint64 ATarPackId)
{
    QList<TTarPackDet> out;
    // The column numbers below depend on how the text is joined: columns 0 to 11 come from the
    // first part, kPlanNames adds four (group name, plan name, currency, remark) at 12 to 15, and
    // the rest follow at 16 to 19. kPlanNames relies on the aliases d and a of this query. The
    // left joins keep slots whose references are empty. A group or plan id that finds no row shows
    // a message in place of the name, while currency and remark just stay empty. A charge sum of
    // 12.5 is shown as 12.50.
    auto r = DB->Select(
        QStringLiteral("select d.tariff_package_detail_id, d.tariff_package_id, coalesce(d.accounting_type, ''), "
                       "coalesce(a.name, ''), coalesce(a.table_name, ''), d.service_type_id, d.service_group_type_id, "
                       "d.subtable_id, coalesce(d.table_id, 0), coalesce(st.name, ''), coalesce(sgt.name, ''), "
                       "coalesce(st.service_class, ''), ")
            + QLatin1String(kPlanNames)
            + QStringLiteral(", d.begin_dt, d.end_dt, d.use_sub_contract, d.apply_discount "
                             "from tariff_package_details d "
                             "left join accounting_types a on a.accounting_type = d.accounting_type "
                             "left join service_types st on st.service_type_id = d.service_type_id "
                             "left join service_group_types sgt on sgt.service_group_type_id = d.service_group_type_id "
                             "where d.tariff_package_id = :1 order by 4, 10, d.begin_dt nulls first, 1"),
        TbuDBQueryOptions(), QVariantList{ATarPackId});
    for (; !r->Eof(); r->Next()) {
        TTarPackDet d;
        d.Id = r->GetAsInteger(0);
        d.TarPackId = r->GetAsInteger(1);
        d.AccountingType = r->GetAsString(2);
        d.AccountingName = r->GetAsString(3);
        d.AccountingTable = r->GetAsString(4);
        // These three stay null when the column is NULL, unlike TableId, which the query turns
        // into 0.
        d.ServiceTypeId = ReadVar(r.get(), 5);
        d.ServiceGroupTypeId = ReadVar(r.get(), 6);
        d.SubtableId = ReadVar(r.get(), 7);
        d.TableId = r->GetAsInteger(8);
        d.ServiceTypeName = r->GetAsString(9);
        d.ServiceGroupTypeName = r->GetAsString(10);
        d.ServiceClass = r->GetAsString(11);
        d.GroupName = r->GetAsString(12);
        d.PlanName = r->GetAsString(13);
        d.Currency = r->GetAsString(14);
        d.PlanRemark = r->GetAsString(15);
        d.BeginDt = ReadDate(r.get(), 16);
        d.EndDt = ReadDate(r.get(), 17);
        d.UseSubContract = r->GetAsInteger(18) != 0;
        d.ApplyDiscount = r->GetAsInteger(19) != 0;
        out.append(d);
    }
    return out;
}

qint64 TTarPackContentRoutines::SaveDetail(TbuDBConnection *DB, const TTarPackDet &D)
{
    // The order follows the update text, with the id last as :11. For a new row mid(0, 10) cuts
    // the id off and Inserted puts the new key in front, so ApplyDiscount is :10 in the update and
    // :11 in the insert. TableId is bound as it is, so a 0 is written as 0, while the other
    // references turn 0 into NULL.
    const QVariantList args{D.TarPackId,
                            D.AccountingType,
                            IdBind(D.ServiceTypeId),
                            IdBind(D.ServiceGroupTypeId),
                            D.TableId,
                            IdBind(D.SubtableId),
                            DateBind(D.BeginDt),
                            DateBind(D.EndDt),
                            D.UseSubContract ? 1 : 0,
                            D.ApplyDiscount ? 1 : 0,
                            D.Id};
    if (D.Id == 0)
        return Inserted(DB, "tariff_package_details_seq",
                        QStringLiteral("insert into tariff_package_details (tariff_package_detail_id, tariff_package_id, "
                                       "accounting_type, service_type_id, service_group_type_id, table_id, subtable_id, "
                                       "begin_dt, end_dt, use_sub_contract, apply_discount) "
                                       "values (:1, :2, :3, :4, :5, :6, :7, :8, :9, :10, :11)"),
                        args.mid(0, 10));
    // All ten columns are written from D, not only the changed ones, so D must be a full record
    // such as Details returns; a field left at its default overwrites the stored value. The names
    // and the remark in D are for display and are not saved.
    Run(DB,
        QStringLiteral("update tariff_package_details set tariff_package_id = :1, accounting_type = :2, "
                       "service_type_id = :3, service_group_type_id = :4, table_id = :5, subtable_id = :6, "
                       "begin_dt = :7, end_dt = :8, use_sub_contract = :9, apply_discount = :10 "
                       "where tariff_package_detail_id = :11"),
        args);
    return D.Id;
}

// Tells whether changing or removing these details can touch existing services. It only answers;
// DeleteDetails does not call it, so the caller has to ask first.
bool TTarPackContentRoutines::DetailsHaveUsers(TbuDBConnection *DB, const QList<qint64> &AIds)
{
    if (AIds.isEmpty())
        return false;
    // The ids travel as one text value, such as "5,8", which the server splits and casts to a
    // bigint array. One bound value thus serves a list of any length.
    QStringList ids;
    for (qint64 id : AIds)
        ids << QString::number(id);
    // Goes from the detail to its package, to the service groups holding that package and to their
    // services. A service counts when it has neither plan group nor plan of its own, when its type
    // is the detail's or has the detail's accounting type, and when its period meets that of the
    // package in the group. The '[]' ranges include both ends, so a service ending at the very
    // moment the package begins still counts, and a NULL date is an unbounded side. The detail's
    // own dates play no part.
    auto r = DB->Select(
        QStringLiteral("select (exists (select 1 from tariff_package_details d "
                       "join service_group_packages p on p.tariff_package_id = d.tariff_package_id "
                       "join services s on s.service_group_id = p.service_group_id "
                       "join service_types st on st.service_type_id = s.service_type_id "
                       "where d.tariff_package_detail_id = any (string_to_array(:1, ',')::bigint[]) "
                       "and coalesce(s.table_id, 0) = 0 and coalesce(s.subtable_id, 0) = 0 "
                       "and (s.service_type_id = d.service_type_id or st.accounting_type = d.accounting_type) "
                       "and tsrange(s.begin_dt, s.end_dt, '[]') && tsrange(p.begin_dt, p.end_dt, '[]')))::int"),
        TbuDBQueryOptions(), QVariantList{ids.join(QLatin1Char(','))});
    // The query yields a single row; the cast of the boolean to int makes it readable as 0 or 1.
    return !r->Eof() && r->GetAsInteger(0) != 0;
}

// All deletes share one unit of work, so an error on one id does not leave the list half deleted.
void TTarPackContentRoutines::DeleteDetails(TbuDBConnection *DB, const QList<qint64> &AIds)
{
    InOwnUnitOfWork(DB, [&] {
        for (qint64 id : AIds)
            DB->Execute(QStringLiteral("delete from tariff_package_details where tariff_package_detail_id = :1"),
                        QVariantList{id}, TbuDBQueryOptions());
    });
}

// Used by GroupChange for each slot, and on its own to tell beforehand which slots would take
// part. It looks at the service type alone; the dates are checked in GroupChange.
bool TTarPackContentRoutines::FitsServiceType(const TTarPackDet &D, const TTarPackDetGroupSettings &S)
{
    // A change of dates only suits every slot.
    if (!S.ChangeServiceType)
        return true;
    // S.ServiceClass and S.AccountingType must already belong to the chosen type; ServiceTypeKind
    // supplies both. The slot's class comes from its present service type, so a slot without one
    // has an empty class and fits only a chosen type whose class is empty too.
    if (!IdBind(S.ServiceTypeId).isNull())
        return D.ServiceClass == S.ServiceClass && D.AccountingType == S.AccountingType;
    // Only tariff-plan slots may cover every service type.
    return D.AccountingType == QLatin1String("T");
}

// Works in two steps: first each slot is judged and changed in memory, then the remaining ones are
// written together. Nothing reaches the database until the whole list has been judged.
TTarPackDetGroupResult TTarPackContentRoutines::GroupChange(TbuDBConnection *DB, const QList<TTarPackDet> &ADetails,
                                                            const TTarPackDetGroupSettings &S)
{
    TTarPackDetGroupResult res;
    res.Selected = ADetails.size();
    QList<TTarPackDet> changed;
    // d is a copy, so the caller's list keeps the old values even after a successful write.
    for (TTarPackDet d : ADetails) {
        if (!FitsServiceType(d, S)) {
            ++res.Skipped;
            continue;
        }
        // Kept to tell at the end whether anything differs, since the new values may equal the old
        // ones.
        const TTarPackDet before = d;
        // The two dates differ on purpose: an invalid begin is passed over, while an invalid end
        // below is taken over and opens the period.
        if (S.ChangeBegin && S.BeginDt.isValid())
            d.BeginDt = S.BeginDt;
        if (S.ChangeEnd)
            d.EndDt = S.EndDt;
        // Passing through IdBind makes a chosen 0 the same as no type, so the slot's type is
        // cleared.
        if (S.ChangeServiceType)
            d.ServiceTypeId = IdBind(S.ServiceTypeId);
        // A period that would end before it begins is not written.
        if (d.BeginDt.isValid() && d.EndDt.isValid() && d.EndDt < d.BeginDt) {
            // The slot is left out as a whole, including a new service type that would have
            // fitted. With a begin of 1 May, a new end of 30 April is skipped, while 1 May itself
            // passes as a one-day period. An open side never fails the test.
            ++res.Skipped;
            continue;
        }
        // A slot that already has the values is left alone: nothing to write, nothing to re-bill.
        if (d.BeginDt == before.BeginDt && d.EndDt == before.EndDt
            && IdBind(d.ServiceTypeId) == IdBind(before.ServiceTypeId))
            continue;
        changed.append(d);
    }
    if (!changed.isEmpty())
        InOwnUnitOfWork(DB, [&] {
            // Every slot here needs its Id, because SaveDetail inserts a new row when the Id is 0.
            // An error on one slot leaves the loop and goes out to the caller, so no result is
            // returned.
            for (const TTarPackDet &d : changed)
                SaveDetail(DB, d);
        });
    // Slots already holding the values are in neither counter: with 10 selected, 3 skipped and 5
    // changed, the other 2 needed no write.
    res.Changed = changed.size();
    return res;
}

QList<TTarPackLink> TTarPackContentRoutines::Contents(TbuDBConnection *DB, qint64 ATarPackId, bool AOfUnion)
{
    // AOfUnion only chooses the column compared with :1. The roles in the result do not turn
    // round: TarPackId is the combined package and OtherId the member in both directions. The sort
    // is by both names, then by begin with open ones first.
    return Links(DB,
                 QStringLiteral("select c.tariff_package_content_id, c.tariff_package_id, c.inc_tariff_package_id, "
                                "coalesce(bvx_tariff_fmt.tar_pack_gr_path(tp.tariff_package_group_id), ''), tp.name, "
                                "coalesce(bvx_tariff_fmt.tar_pack_gr_path(tpi.tariff_package_group_id), ''), tpi.name, "
                                "c.begin_dt, c.end_dt, coalesce(bvx_fmt.period(c.begin_dt, c.end_dt), '') "
                                "from tariff_package_contents c "
                                "join tariff_packages tp on tp.tariff_package_id = c.tariff_package_id "
                                "join tariff_packages tpi on tpi.tariff_package_id = c.inc_tariff_package_id where ")
                     + (AOfUnion ? QStringLiteral("c.tariff_package_id = :1") : QStringLiteral("c.inc_tariff_package_id = :1"))
                     + QStringLiteral(" order by 5, 7, c.begin_dt nulls first, 1"),
                 ATarPackId);
}

// Only the start is set; the insert does not name the end column.
qint64 TTarPackContentRoutines::AddMember(TbuDBConnection *DB, qint64 AUnionId, qint64 AMemberId, const QDate &AWorkDate)
{
    // With the new key as :1, the three values are :2 (combined package), :3 (member) and :4 (work
    // date). min skips NULL dates, so details beginning on 1 February and on an open date give 1
    // February. The work date counts only when no detail has a begin, and if it is invalid as
    // well, the membership starts open.
    return Inserted(DB, "tariff_package_contents_seq",
                    QStringLiteral("insert into tariff_package_contents (tariff_package_content_id, tariff_package_id, "
                                   "inc_tariff_package_id, begin_dt) values (:1, :2, :3, coalesce((select min(d.begin_dt) "
                                   "from tariff_package_details d where d.tariff_package_id = :3), :4))"),
                    QVariantList{AUnionId, AMemberId, DateBind(AWorkDate)});
}

// Both steps, the copy and the search for its new keys, run in one unit of work. A source without
// members gives an empty list.
QList<qint64> TTarPackContentRoutines::CopyMembers(TbuDBConnection *DB, qint64 AFromUnionId, qint64 AToUnionId)
{
    QList<qint64> out;
    InOwnUnitOfWork(DB, [&] {
        // The copies are the rows above the largest key before.
        auto m = DB->Select(QStringLiteral("select coalesce(max(tariff_package_content_id), 0) from tariff_package_contents"),
                            TbuDBQueryOptions(), {});
        // Must be read before the insert. If the largest key is 120 and three members are copied,
        // the keys above 120 in the target package are the new ones.
        const qint64 before = m->GetAsInteger(0);
        // The key column is not named, so the server fills it, and the method relies on new keys
        // being above the largest one so far. The test on :2 keeps the target from becoming a
        // member of itself when the source contains it. Periods are copied unchanged.
        DB->Execute(QStringLiteral("insert into tariff_package_contents (tariff_package_id, inc_tariff_package_id, "
                                   "begin_dt, end_dt) select :2, inc_tariff_package_id, begin_dt, end_dt "
                                   "from tariff_package_contents where tariff_package_id = :1 "
                                   "and inc_tariff_package_id <> :2 order by tariff_package_content_id"),
                    QVariantList{AFromUnionId, AToUnionId}, TbuDBQueryOptions());
        auto r = DB->Select(QStringLiteral("select tariff_package_content_id from tariff_package_contents "
                                           "where tariff_package_id = :1 and tariff_package_content_id > :2 order by 1"),
                            TbuDBQueryOptions(), QVariantList{AToUnionId, before});
        for (; !r->Eof(); r->Next())
            out.append(r->GetAsInteger(0));
    });
    return out;
}

// Both dates are always written, and an invalid one opens its side. To move one end only, pass the
// present value for the other.
void TTarPackContentRoutines::SetMemberPeriod(TbuDBConnection *DB, qint64 AId, const QDate &ABegin, const QDate &AEnd)
{
    Run(DB, QStringLiteral("update tariff_package_contents set begin_dt = :1, end_dt = :2 where tariff_package_content_id = :3"),
        QVariantList{DateBind(ABegin), DateBind(AEnd), AId});
}

void TTarPackContentRoutines::DeleteMember(TbuDBConnection *DB, qint64 AId)
{
    Run(DB, QStringLiteral("delete from tariff_package_contents where tariff_package_content_id = :1"), QVariantList{AId});
}

// AOfOption picks the side to search by; TarPackId stays the allowing package and OtherId the
// option either way.
QList<TTarPackLink> TTarPackContentRoutines::AllowedOptions(TbuDBConnection *DB, qint64 ATarPackId, bool AOfOption)
{
    // Links reads this by position, so the columns keep the order used in Contents.
    return Links(DB,
                 QStringLiteral("select o.tariff_package_allowed_opt_id, o.tariff_package_id, o.tariff_package_opt_id, "
                                "coalesce(bvx_tariff_fmt.tar_pack_gr_path(tp.tariff_package_group_id), ''), tp.name, "
                                "coalesce(bvx_tariff_fmt.tar_pack_gr_path(tpo.tariff_package_group_id), ''), tpo.name, "
                                "o.begin_dt, o.end_dt, coalesce(bvx_fmt.period(o.begin_dt, o.end_dt), '') "
                                "from tariff_package_allowed_opts o "
                                "join tariff_packages tp on tp.tariff_package_id = o.tariff_package_id "
                                "join tariff_packages tpo on tpo.tariff_package_id = o.tariff_package_opt_id where ")
                     + (AOfOption ? QStringLiteral("o.tariff_package_opt_id = :1") : QStringLiteral("o.tariff_package_id = :1"))
                     + QStringLiteral(" order by 5, 7, o.begin_dt nulls first, 1"),
                 ATarPackId);
}

qint64 TTarPackContentRoutines::SaveAllowedOption(TbuDBConnection *DB, const TTarPackLink &L)
{
    // The id stands last for the update's where clause, as :5. For a new row mid(0, 4) drops it,
    // and the generated key takes :1 in the insert. Of L only the two packages and the dates are
    // stored.
    const QVariantList args{L.TarPackId, L.OtherId, DateBind(L.BeginDt), DateBind(L.EndDt), L.Id};
    if (L.Id == 0)
        return Inserted(DB, "tariff_package_allowed_opts_seq",
                        QStringLiteral("insert into tariff_package_allowed_opts (tariff_package_allowed_opt_id, "
                                       "tariff_package_id, tariff_package_opt_id, begin_dt, end_dt) "
                                       "values (:1, :2, :3, :4, :5)"),
                        args.mid(0, 4));
    Run(DB,
        QStringLiteral("update tariff_package_allowed_opts set tariff_package_id = :1, tariff_package_opt_id = :2, "
                       "begin_dt = :3, end_dt = :4 where tariff_package_allowed_opt_id = :5"),
        args);
    return L.Id;
}

void TTarPackContentRoutines::DeleteAllowedOption(TbuDBConnection *DB, qint64 AId)
{
    Run(DB, QStringLiteral("delete from tariff_package_allowed_opts where tariff_package_allowed_opt_id = :1"),
        QVariantList{AId});
}

QList<TTarPackAbon> TTarPackContentRoutines::Abons(TbuDBConnection *DB, qint64 ATarPackId)
{
    QList<TTarPackAbon> out;
    // The type is joined firmly, its service type and class loosely, so a subscription whose type
    // has no service type is still listed with those names empty. coeff is cast to text so that it
    // is shown with the digits stored and not passed through a floating-point value.
    auto r = DB->Select(QStringLiteral("select a.tariff_package_abon_id, a.tariff_package_id, a.abonement_type_id, t.name, "
                                       "coalesce(st.service_class, ''), coalesce(sc.name, ''), coalesce(st.name, ''), "
                                       "coalesce(a.coeff::text, ''), a.begin_dt, a.end_dt "
                                       "from tariff_package_abons a "
                                       "join abonement_types t on t.abonement_type_id = a.abonement_type_id "
                                       "left join service_types st on st.service_type_id = t.service_type_id "
                                       "left join service_classes sc on sc.service_class = st.service_class "
                                       "where a.tariff_package_id = :1 order by 4, a.begin_dt nulls first, 1"),
                        TbuDBQueryOptions(), QVariantList{ATarPackId});
    for (; !r->Eof(); r->Next()) {
        TTarPackAbon a;
        a.Id = r->GetAsInteger(0);
        a.TarPackId = r->GetAsInteger(1);
        a.AbonementTypeId = r->GetAsInteger(2);
        a.TypeName = r->GetAsString(3);
        a.ServiceClass = r->GetAsString(4);
        a.ServiceClassName = r->GetAsString(5);
        a.ServiceTypeName = r->GetAsString(6);
        a.Coeff = r->GetAsString(7);
        a.BeginDt = ReadDate(r.get(), 8);
        a.EndDt = ReadDate(r.get(), 9);
        out.append(a);
    }
    return out;
}

qint64 TTarPackContentRoutines::SaveAbon(TbuDBConnection *DB, const TTarPackAbon &A)
{
    // The coefficient goes as text and is read by the server as an exact number.
    const QVariant coeff = A.Coeff.trimmed().isEmpty() ? QVariant() : QVariant(A.Coeff.trimmed().replace(QLatin1Char(','), QLatin1Char('.')));
    // A blank coefficient has become null here, and a typed " 1,25 " has become "1.25". Each comma
    // is turned into a point, so a text with a thousands separator would not survive as a number
    // and the cast on the server refuses it.
    const QVariantList args{A.TarPackId, A.AbonementTypeId, coeff, DateBind(A.BeginDt), DateBind(A.EndDt), A.Id};
    if (A.Id == 0)
        return Inserted(DB, "tariff_package_abons_seq",
                        QStringLiteral("insert into tariff_package_abons (tariff_package_abon_id, tariff_package_id, "
                                       "abonement_type_id, coeff, begin_dt, end_dt) "
                                       "values (:1, :2, :3, cast(:4 as numeric), :5, :6)"),
                        args.mid(0, 5));
    // The update stamps the time, in whole seconds, and the person itself; the insert does not
    // name those two columns.
    Run(DB,
        QStringLiteral("update tariff_package_abons set tariff_package_id = :1, abonement_type_id = :2, "
                       "coeff = cast(:3 as numeric), begin_dt = :4, end_dt = :5, changed = localtimestamp(0), "
                       "changer = bvx_current_personal_id() where tariff_package_abon_id = :6"),
        args);
    return A.Id;
}

void TTarPackContentRoutines::DeleteAbon(TbuDBConnection *DB, qint64 AId)
{
    Run(DB, QStringLiteral("delete from tariff_package_abons where tariff_package_abon_id = :1"), QVariantList{AId});
}

// An empty class lists all types. With a class given, types that have no service type or no class
// drop out, because NULL = :1 is not true; ServiceTypes treats a missing class the other way.
QList<TTarPackRef> TTarPackContentRoutines::AbonementTypes(TbuDBConnection *DB, const QString &AServiceClass)
{
    return Refs(DB,
                QStringLiteral("select t.abonement_type_id::text, t.name, coalesce(st.service_class, '') "
                               "from abonement_types t left join service_types st on st.service_type_id = t.service_type_id "
                               "where :1 = '' or st.service_class = :1 order by t.name, t.abonement_type_id"),
                QVariantList{AServiceClass});
}

QList<TTarPackRef> TTarPackContentRoutines::AccountingTypes(TbuDBConnection *DB)
{
    // The table name is what the name lookups in kPlanNames branch on, there in upper case, so it
    // tells which kind of plan a slot of this accounting type holds.
    return Refs(DB,
                QStringLiteral("select accounting_type, name, coalesce(table_name, '') from accounting_types "
                               "order by name, accounting_type"),
                {});
}

QList<TTarPackRef> TTarPackContentRoutines::ServiceClasses(TbuDBConnection *DB)
{
    return Refs(DB, QStringLiteral("select service_class, name, '' from service_classes order by name"), {});
}

// A service type without a class or accounting type of its own fits any filter. Asking for class X
// and an empty accounting type gives the types of class X and those with no class.
QList<TTarPackRef> TTarPackContentRoutines::ServiceTypes(TbuDBConnection *DB, const QString &AClass, const QString &AAccType)
{
    return Refs(DB,
                QStringLiteral("select service_type_id::text, name, coalesce(accounting_type, '') from service_types "
                               "where (:1 = '' or service_class is null or service_class = :1) "
                               "and (:2 = '' or accounting_type is null or accounting_type = :2) "
                               "order by name, service_type_id"),
                QVariantList{AClass, AAccType});
}

QList<TTarPackRef> TTarPackContentRoutines::ServiceGroupTypes(TbuDBConnection *DB, const QString &AClass)
{
    Q_UNUSED(AClass);
    return Refs(DB,
                QStringLiteral("select service_group_type_id::text, name, '' from service_group_types "
                               "order by name, service_group_type_id"),
                {});
}

// Stricter than ServiceTypes: the accounting type must match exactly, and a given class must too,
// so types with either one missing are not offered as the default.
QVariant TTarPackContentRoutines::DefaultServiceType(TbuDBConnection *DB, const QString &AAccType, const QString &AClass)
{
    auto r = DB->Select(QStringLiteral("select min(service_type_id) from service_types where accounting_type = :1 "
                                       "and (:2 = '' or service_class = :2)"),
                        TbuDBQueryOptions(), QVariantList{AAccType, AClass});
    // min without grouping returns one row even when nothing matches, with NULL in it, so the null
    // test is the one that finds "none".
    return r->Eof() || r->IsNull(0) ? QVariant() : QVariant(r->GetAsInteger(0));
}

// Missing values come back as empty strings, the same way Details fills them, so the pair can be
// compared directly in FitsServiceType.
bool TTarPackContentRoutines::ServiceTypeKind(TbuDBConnection *DB, qint64 AId, QString &AClass, QString &AAccType)
{
    auto r = DB->Select(QStringLiteral("select coalesce(service_class, ''), coalesce(accounting_type, '') "
                                       "from service_types where service_type_id = :1"),
                        TbuDBQueryOptions(), QVariantList{AId});
    // On false both output strings keep what the caller had in them.
    if (r->Eof())
        return false;
    AClass = r->GetAsString(0);
    AAccType = r->GetAsString(1);
    return true;
}

bool TTarPackContentRoutines::PackageKind(TbuDBConnection *DB, qint64 AId, bool &AIsOption, bool &AIsUnion,
                                          bool &AIsObsolete)
{
    auto r = DB->Select(QStringLiteral("select coalesce(is_option, 0), coalesce(is_union, 0), coalesce(is_obsolete, 0) "
                                       "from tariff_packages where tariff_package_id = :1"),
                        TbuDBQueryOptions(), QVariantList{AId});
    // The flags are set only when the package exists, so the caller must look at the result before
    // using them. A NULL flag in an existing row counts as off.
    if (r->Eof())
        return false;
    AIsOption = r->GetAsInteger(0) != 0;
    AIsUnion = r->GetAsInteger(1) != 0;
    AIsObsolete = r->GetAsInteger(2) != 0;
    return true;
}

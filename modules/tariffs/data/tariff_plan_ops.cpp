// Whole tariff plans in the database (see the header).
#include "tariffs/data/tariff_plan_ops.h"

#include "tariffs/data/tariff_rows.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <exception>

namespace {

// Turns a date into the local start of that day for binding. An invalid QDate becomes SQL null,
// which is how an open begin or end travels; DateOf does the reverse on reading.
QVariant Day(const QDate &D)
{
    return D.isValid() ? QVariant(D.startOfDay()) : QVariant();
}

// Maps the "no reference" value of the structures, 0 (or anything negative), to SQL null. LoadPlan
// turns null ids into 0 with coalesce, so an empty reference survives a load and a save.
QVariant Id(qint64 V)
{
    return V > 0 ? QVariant(V) : QVariant();
}

// Cleans typed text and passes it on as text, so the statement's ::numeric cast reads the exact
// digits and no double comes between. Blank input becomes null rather than zero.
QVariant Decimal(const QString &S)
{
    const QString d = TTariffPlanOps::DecimalText(S);
    return d.isEmpty() ? QVariant() : QVariant(d);
}

// Trims the text and sends null when nothing is left, so a field holding only blanks is stored the
// same way as an empty one.
QVariant Text(const QString &S)
{
    return S.trimmed().isEmpty() ? QVariant() : QVariant(S.trimmed());
}

// Builds a PostgreSQL array literal: the items 12 and 34* give {"12","34*"}, an empty list gives
// {}. Quoting keeps commas, braces and blanks inside an item from splitting the array.
QString TextArray(const QStringList &Items)
{
    QStringList s;
    // Quotes and backslashes are the two characters with a meaning inside a quoted array element,
    // so they are dropped from the item before it is wrapped.
    for (const QString &m : Items)
        s << QLatin1Char('"') + QString(m).remove(QLatin1Char('"')).remove(QLatin1Char('\\')) + QLatin1Char('"');
    return QLatin1Char('{') + s.join(QLatin1Char(',')) + QLatin1Char('}');
}

// A null column gives an invalid QDate, which Day sends back as null.
QDate DateOf(TbuDBRecords &R, int C)
{
    return R.IsNull(C) ? QDate() : R.GetAsVariant(C).toDate();
}

} // namespace

// Opens the unit of work that the writing calls and the export run in. The caller must reach
// Done() after its last statement; leaving the scope earlier, by exception or return, makes the
// destructor undo the work.
TPlanWork::TPlanWork(TbuDBConnection *ADB, bool AInHost, const char *AName)
    : FDB(ADB), FInHost(AInHost), FName(QString::fromLatin1(AName))
{
    // A transaction is started only when the connection reports neither an ordinary nor a write
    // transaction open.
    FNested = FDB->InTransaction() || FDB->InWriteTransaction();
    if (!FNested)
        FDB->StartTransaction();
    // A savepoint name cannot be a bind parameter, so it is joined into the statement text. AName
    // must therefore stay a plain identifier; the callers here pass literals such as "tp_save".
    if (FInHost)
        FDB->Execute(QStringLiteral("savepoint ") + FName, QVariantList{}, {});
}

// Undoes whatever was not confirmed by Done(). For a host, only the statements since the savepoint
// are undone. PostgreSQL refuses further statements in a transaction after an error, and going
// back to the savepoint makes the host's transaction usable again.
TPlanWork::~TPlanWork()
{
    if (FDone)
        return;
    // Nothing may leave this destructor: it often runs while another exception is unwinding, and a
    // second one would end the program.
    try {
        if (FInHost)
            FDB->Execute(QStringLiteral("rollback to savepoint ") + FName, QVariantList{}, {});
        else
            FDB->Rollback();
    } catch (const std::exception &) {
        // The error that brought us here is the one to report.
    }
}

// Confirms the work. For a host, releasing the savepoint keeps the changes inside its still open
// transaction, and they become permanent only when the host commits.
void TPlanWork::Done()
{
    if (FInHost)
        FDB->Execute(QStringLiteral("release savepoint ") + FName, QVariantList{}, {});
    else
        FDB->Commit();
    // Set last on purpose: if the release or the commit throws, the flag is still false and the
    // destructor rolls back.
    FDone = true;
}

// "1 234,50" becomes "1234.50". Nothing is validated here: text that is not a number passes
// through and is refused by the ::numeric cast of the statement that uses it.
QString TTariffPlanOps::DecimalText(const QString &S)
{
    QString t = S.trimmed();
    t.remove(QLatin1Char(' '));
    // The no-break space is removed separately, because numbers formatted for some locales use it
    // between groups of digits and the plain blank above does not match it.
    t.remove(QChar(0x00A0));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t;
}

// Divides by AFactor to the power AUnit in the database's numeric type. With a factor of 1024,
// "1536" at unit 1 shows as "1.5"; unit 0 divides by 1. The result is rounded to six decimals, and
// trim_scale cuts the trailing zeros.
QString TTariffPlanOps::LimitShown(TbuDBConnection *DB, const QString &AStored, int AUnit, int AFactor)
{
    if (AStored.isEmpty())
        return {};
    // The binds follow the formula and not the parameter list: :2 is the factor and :3 the unit.
    auto r = DB->Select(QStringLiteral("select trim_scale(round(:1::numeric / power(:2::numeric, :3), 6))::text"),
                        TbuDBQueryOptions(), QVariantList{AStored, AFactor, AUnit});
    return r->Eof() ? AStored : r->GetAsString(0);
}

// The inverse of LimitShown: "1,5" at unit 1 with a factor of 1024 is cleaned to "1.5" and stored
// as "1536". Blank text returns empty before any query, and Decimal later sends that as null,
// meaning no limit.
QString TTariffPlanOps::LimitStored(TbuDBConnection *DB, const QString &AShown, int AUnit, int AFactor)
{
    const QString d = DecimalText(AShown);
    if (d.isEmpty())
        return {};
    auto r = DB->Select(QStringLiteral("select trim_scale(:1::numeric * power(:2::numeric, :3))::text"),
                        TbuDBQueryOptions(), QVariantList{d, AFactor, AUnit});
    return r->Eof() ? d : r->GetAsString(0);
}

// Builds an array literal such as {5,7} for a :n::bigint[] bind, so a list of any length travels
// as one parameter. Numbers need no quoting. An empty list gives {}, which unnest expands to no
// rows.
QString TTariffPlanOps::IdArray(const QList<qint64> &Ids)
{
    QStringList s;
    for (qint64 id : Ids)
        s << QString::number(id);
    return QLatin1Char('{') + s.join(QLatin1Char(',')) + QLatin1Char('}');
}

namespace {

// Runs a query whose first two columns are value and name, in that order. Ids are cast to text in
// the SQL, so one structure serves both ids and codes.
QList<TPlanChoice> Choices(TbuDBConnection *DB, const QString &Sql, const QVariantList &Params = {})
{
    QList<TPlanChoice> out;
    auto r = DB->Select(Sql, TbuDBQueryOptions(), Params);
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1)});
    return out;
}

// Like Choices, with an optional third column for Extra. Queries that select two columns leave
// Extra empty, so the field count is checked before the column is read.
QList<TPlanCardChoice> CardChoices(TbuDBConnection *DB, const QString &Sql)
{
    QList<TPlanCardChoice> out;
    auto r = DB->Select(Sql, TbuDBQueryOptions(), QVariantList());
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1), r->FieldCount() > 2 ? r->GetAsString(2) : QString()});
    return out;
}

} // namespace

QList<TPlanChoice> TTariffPlanOps::ZoneGroups(TbuDBConnection *DB)
{
    return Choices(DB, QStringLiteral("select zone_group_id::text, name from zone_groups order by name"));
}

QList<TPlanChoice> TTariffPlanOps::Currencies(TbuDBConnection *DB)
{
    // Sorts by the second column, the text the user sees, which is the code itself for a currency
    // without a name.
    return Choices(DB, QStringLiteral("select currency, coalesce(name, currency) from currencies order by 2"));
}

QList<TPlanChoice> TTariffPlanOps::PlanCategories(TbuDBConnection *DB)
{
    // The left join keeps categories without an accounting type, and the null test then lets them
    // through. An inner join would drop them from the list.
    return Choices(DB, QStringLiteral("select c.plan_category_id::text, c.name from plan_categories c "
                                      "left join accounting_types a on a.accounting_type = c.accounting_type "
                                      "where a.accounting_type is null or upper(a.table_name) = 'TARIFF_PLANS' "
                                      "order by c.name"));
}

QList<TPlanCardChoice> TTariffPlanOps::PlanTypes(TbuDBConnection *DB)
{
    return CardChoices(DB, QStringLiteral("select tariff_plan_type, name, coalesce(service_class, '') "
                                      "from tariff_plan_types order by tariff_plan_type"));
}

QList<TPlanCardChoice> TTariffPlanOps::RoundingMethods(TbuDBConnection *DB)
{
    return CardChoices(DB, QStringLiteral("select discount_method_id::text, name from discount_methods "
                                      "where discount_type = 'V' order by name"));
}

QList<TPlanCardChoice> TTariffPlanOps::TelephonyCallTypes(TbuDBConnection *DB)
{
    return CardChoices(DB, QStringLiteral("select call_type, name from call_types where service_class = 'T' "
                                      "order by call_type"));
}

QList<TPlanCardChoice> TTariffPlanOps::RcCodes(TbuDBConnection *DB)
{
    return CardChoices(DB, QStringLiteral("select rc_code, name from rc_codes order by name"));
}

QList<TPlanCardChoice> TTariffPlanOps::Companies(TbuDBConnection *DB)
{
    return CardChoices(DB, QStringLiteral("select company_id::text, name from companies order by name"));
}

QList<TPlanCardChoice> TTariffPlanOps::Branches(TbuDBConnection *DB)
{
    return CardChoices(DB, QStringLiteral("select company_info_id::text, code, coalesce(company_id::text, '') "
                                      "from company_info order by code"));
}

QList<TPlanCardChoice> TTariffPlanOps::ValueTypes(TbuDBConnection *DB)
{
    // nullif turns an empty short name into null, so that coalesce falls back to the full name for
    // both empty and missing ones.
    return CardChoices(DB, QStringLiteral("select value_type, coalesce(nullif(short_name, ''), name), "
                                      "coalesce(base_conv_coeff::text, '') from value_types order by value_type"));
}

QList<TPlanChoice> TTariffPlanOps::Zones(TbuDBConnection *DB, qint64 ZoneGroupId)
{
    // "is not distinct from" treats two nulls as equal. A ZoneGroupId of 0 is bound as null and so
    // lists the zones that belong to no group; a plain "=" would find none.
    return Choices(DB, QStringLiteral("select zone_id::text, zone_name from zones "
                                      "where zone_group_id is not distinct from :1 order by zone_name, zone_id"),
                   QVariantList{Id(ZoneGroupId)});
}

// Joins the table to itself: s is the given plan and p the candidates. Plans that both lack a
// service class or a zone group count as matching. An unknown APlanId leaves s empty, and so the
// list too.
QList<TPlanChoice> TTariffPlanOps::SiblingPlans(TbuDBConnection *DB, qint64 APlanId)
{
    return Choices(DB, QStringLiteral("select p.tariff_plan_id::text, p.name from tariff_plans p "
                                      "join tariff_plans s on s.tariff_plan_id = :1 "
                                      "where p.service_class is not distinct from s.service_class "
                                      "and p.zone_group_id is not distinct from s.zone_group_id "
                                      "and p.tariff_plan_id <> s.tariff_plan_id order by p.name, p.tariff_plan_id"),
                   QVariantList{APlanId});
}

// Reads the plan with the names of its parent and service class. An unknown id returns a default
// structure with Id 0, which the caller must test: SavePlan would write that as a new plan.
TTariffPlanData TTariffPlanOps::LoadPlan(TbuDBConnection *DB, qint64 PlanId)
{
    TTariffPlanData p;
    // The columns are read by position below, so a column added in the middle shifts every later
    // index. The left joins keep a plan that has no parent or no service class row.
    auto r = DB->Select(QStringLiteral(
        "select p.tariff_plan_id, coalesce(p.zone_group_id, 0), coalesce(p.par_tariff_plan_id, 0), "
        "       coalesce(p.plan_category_id, 0), coalesce(p.discount_method_id, 0), p.name, coalesce(p.currency, ''), "
        "       coalesce(p.service_class, 'T'), p.tariff_plan_type, coalesce(p.remark, ''), "
        "       coalesce(p.tariff_units_qty, 60)::text, p.round_len, p.begin_dt, p.end_dt, p.is_active, "
        "       coalesce(pp.name, ''), coalesce(sc.name, p.service_class), "
        "       coalesce(p.discount_method_id_2, 0), coalesce(p.discount_method_call_types, ''), "
        "       coalesce(p.discount_method_call_types_2, ''), coalesce(p.val_limit::text, ''), "
        "       coalesce(p.dur_limit::text, ''), coalesce(p.bw_base::text, ''), coalesce(p.bw_min_cnt::text, ''), "
        "       coalesce(p.value_type, ''), coalesce(p.rc_code, ''), coalesce(p.company_id, 0), "
        "       coalesce(p.company_info_id, 0) "
        "  from tariff_plans p "
        "  left join tariff_plans pp on pp.tariff_plan_id = p.par_tariff_plan_id "
        "  left join service_classes sc on sc.service_class = p.service_class "
        " where p.tariff_plan_id = :1"),
        TbuDBQueryOptions(), QVariantList{PlanId});
    if (r->Eof())
        return p;
    p.Id = r->GetAsInteger(0);
    p.ZoneGroupId = r->GetAsInteger(1);
    p.ParentId = r->GetAsInteger(2);
    p.CategoryId = r->GetAsInteger(3);
    p.DiscountMethodId = r->GetAsInteger(4);
    p.Name = r->GetAsString(5);
    p.Currency = r->GetAsString(6);
    p.ServiceClass = r->GetAsString(7);
    p.PlanType = r->GetAsString(8);
    p.Remark = r->GetAsString(9);
    // Read as text, like the limits below, so the exact decimal is kept until it is saved.
    p.UnitsQty = r->GetAsString(10);
    p.RoundLen = r->GetAsInteger(11);
    p.Begin = DateOf(*r, 12);
    p.End = DateOf(*r, 13);
    p.Active = r->GetAsInteger(14) == 1;
    p.ParentName = r->GetAsString(15);
    p.ServiceClassName = r->GetAsString(16);
    p.DiscountMethodId2 = r->GetAsInteger(17);
    p.CallTypes1 = r->GetAsString(18);
    p.CallTypes2 = r->GetAsString(19);
    p.ValLimit = r->GetAsString(20);
    p.DurLimit = r->GetAsString(21);
    p.BwBase = r->GetAsString(22);
    p.BwMinCnt = r->GetAsString(23);
    p.ValueType = r->GetAsString(24);
    p.RcCode = r->GetAsString(25);
    p.CompanyId = r->GetAsInteger(26);
    p.CompanyInfoId = r->GetAsInteger(27);
    return p;
}

// Sends the plan as 25 positional arguments in the order the routine expects. Ids of 0, blank
// texts and invalid dates go as null, and a null id is what asks for a new plan. An exception
// before Done() undoes the write.
qint64 TTariffPlanOps::SavePlan(TbuDBConnection *DB, const TTariffPlanData &P, bool AMakeGroup, bool AInHost)
{
    TPlanWork work(DB, AInHost, "tp_save");
    auto r = DB->Select(QStringLiteral("select bvx_tariff.save_plan(:1, :2, :3, :4, :5, :6, :7::numeric, :8, :9, :10, "
                                       ":11, :12, :13, :14, :15, :16, :17, :18, :19, :20::numeric, :21::numeric, "
                                       ":22::numeric, :23, :24, :25)"),
                        TbuDBQueryOptions(),
                        QVariantList{Id(P.Id), P.Name, P.Currency.isEmpty() ? QVariant() : QVariant(P.Currency),
                                     P.ServiceClass, Id(P.ZoneGroupId), Id(P.ParentId), Decimal(P.UnitsQty), P.RoundLen,
                                     Day(P.Begin), Day(P.End), qint64(P.Active ? 1 : 0),
                                     P.Remark.isEmpty() ? QVariant() : QVariant(P.Remark), Id(P.CategoryId),
                                     Id(P.DiscountMethodId), P.PlanType.isEmpty() ? QVariant() : QVariant(P.PlanType),
                                     AMakeGroup, Text(P.CallTypes1), Id(P.DiscountMethodId2), Text(P.CallTypes2),
                                     Decimal(P.ValLimit), Decimal(P.DurLimit), Decimal(P.BwMinCnt), Text(P.RcCode),
                                     Id(P.CompanyId), Id(P.CompanyInfoId)});
    const qint64 id = r->Eof() ? 0 : r->GetAsInteger(0);
    // Frees the result set before the work is confirmed, so no query is still open when the
    // transaction or the savepoint ends. The id has to be read before this.
    r.reset();
    work.Done();
    return id;
}

// True means the zone scheme can no longer be changed. A parent locks it at once, even on a plan
// not saved yet; a new plan without a parent is free. For a saved plan, one child, one tariff row
// or one tariff group is enough.
bool TTariffPlanOps::ZoneSchemeLocked(TbuDBConnection *DB, qint64 PlanId, qint64 ParentId)
{
    if (ParentId > 0)
        return true;
    if (PlanId <= 0)
        return false;
    auto r = DB->Select(QStringLiteral("select (exists (select 1 from tariff_plans where par_tariff_plan_id = :1) "
                                       "or exists (select 1 from tariff_tables where tariff_plan_id = :1) "
                                       "or exists (select 1 from tariff_groups where tariff_plan_id = :1))::int"),
                        TbuDBQueryOptions(), QVariantList{PlanId});
    return !r->Eof() && r->GetAsInteger(0) == 1;
}

// Takes the lowest free number, so gaps are reused: with "Base (1)" and "Base (3)" present, "Base"
// gives "Base (2)". A suffix already in AName is kept, so "Base (1)" gives "Base (1) (1)". If all
// 100000 numbers are taken, the name comes back unchanged.
QString TTariffPlanOps::FreeCopyName(TbuDBConnection *DB, const QString &AName)
{
    auto r = DB->Select(QStringLiteral("select format('%s (%s)', :1::varchar, n) from generate_series(1, 100000) n "
                                       "where not exists (select 1 from tariff_plans p where p.name = format('%s (%s)', "
                                       ":1::varchar, n)) order by n limit 1"),
                        TbuDBQueryOptions(), QVariantList{AName});
    return r->Eof() ? AName : r->GetAsString(0);
}

// Counts direct children only; plans further down the tree do not matter for the answer.
bool TTariffPlanOps::HasChildren(TbuDBConnection *DB, qint64 PlanId)
{
    auto r = DB->Select(QStringLiteral("select count(*) from tariff_plans where par_tariff_plan_id = :1"),
                        TbuDBQueryOptions(), QVariantList{PlanId});
    return !r->Eof() && r->GetAsInteger(0) > 0;
}

// Copies through the routine and returns the id it gives, or 0 when it returns no row. Unlike in
// SavePlan, the target, parent and zone group ids go as they are, so an unset one arrives as 0 and
// not as null.
qint64 TTariffPlanOps::CopyPlan(TbuDBConnection *DB, qint64 SourceId, const TCopyPlanOptions &O, bool AInHost)
{
    TPlanWork work(DB, AInHost, "tp_copy");
    auto r = DB->Select(QStringLiteral("select bvx_tariff.copy_plan(:1, :2, :3, :4, :5::numeric, :6::numeric, :7, :8, "
                                       ":9, :10, :11)"),
                        TbuDBQueryOptions(),
                        QVariantList{SourceId, O.TargetId, O.Currency, O.Name, Decimal(O.Multiplier), Decimal(O.Add),
                                     qint64(O.WithChildren ? 1 : 0), O.ParentId, qint64(O.NoCurrencyCheck ? 1 : 0),
                                     qint64(O.Precision), O.ZoneGroupId});
    const qint64 id = r->Eof() ? 0 : r->GetAsInteger(0);
    r.reset();
    work.Done();
    return id;
}

// The routine takes no lists as arguments, so the plans and zones are put into work tables first,
// within the same unit of work. A failure at any step therefore undoes the staged ids together
// with the cost changes.
qint64 TTariffPlanOps::ChangeCost(TbuDBConnection *DB, const QList<qint64> &PlanIds, const QList<qint64> &ZoneIds,
                                  const TChangeCostOptions &O, bool AInHost)
{
    TPlanWork work(DB, AInHost, "tp_cost");
    // Clears the ids staged earlier under this cause, which would otherwise join the new
    // selection. Plans use cause 0 and zones cause 1; rows under other causes are left alone.
    DB->Execute(QStringLiteral("delete from tariff_plans_temp where cause = 0"), QVariantList{}, {});
    DB->Execute(QStringLiteral("insert into tariff_plans_temp (tariff_plan_id, cause) select unnest(:1::bigint[]), 0"),
                QVariantList{IdArray(PlanIds)}, {});
    DB->Execute(QStringLiteral("delete from zones_temp where cause = 1"), QVariantList{}, {});
    DB->Execute(QStringLiteral("insert into zones_temp (zone_id, cause) select unnest(:1::bigint[]), 1"),
                QVariantList{IdArray(ZoneIds)}, {});
    auto r = DB->Select(QStringLiteral("select bvx_tariff.change_cost(:1::numeric, :2, :3::numeric, :4::numeric, "
                                       ":5::numeric, :6, :7)"),
                        TbuDBQueryOptions(),
                        QVariantList{Decimal(O.Percent), qint64(O.Sign), Decimal(O.Multiplier), Decimal(O.Add),
                                     Decimal(O.CertainCost), Day(O.Date), qint64(O.Precision)});
    const qint64 n = r->Eof() ? 0 : r->GetAsInteger(0);
    r.reset();
    work.Done();
    return n;
}

// Each value travels with its flag, so "leave it" and "make it empty" stay apart: SetEnd with an
// invalid End sends true and null, while SetEnd false sends false.
qint64 TTariffPlanOps::ChangeRows(TbuDBConnection *DB, const QList<qint64> &RowIds, const TChangeRowsOptions &O,
                                  bool AInHost)
{
    TPlanWork work(DB, AInHost, "tt_group");
    auto r = DB->Select(QStringLiteral("select bvx_tariff.change_rows(:1::bigint[], :2, :3, :4, :5, :6, :7::numeric, "
                                       ":8, :9::varchar[], :10)"),
                        TbuDBQueryOptions(),
                        QVariantList{IdArray(RowIds), O.SetStart, Day(O.Start), O.SetEnd, Day(O.End), O.SetCost,
                                     Decimal(O.Cost), O.SetMasks, TextArray(TariffRows::SplitPhoneMasks(O.Masks)),
                                     O.ReplaceMasks});
    const qint64 n = r->Eof() ? 0 : r->GetAsInteger(0);
    r.reset();
    work.Done();
    return n;
}

// Returns the source id, the new id and a note for each row the routine reports. A null new id is
// read as 0, the mark of a skipped row.
QList<TRowCopyResult> TTariffPlanOps::CopyRows(TbuDBConnection *DB, const QList<qint64> &RowIds, qint64 ATargetPlanId,
                                               qint64 AZoneId, bool AInHost)
{
    TPlanWork work(DB, AInHost, "tt_copy");
    QList<TRowCopyResult> out;
    auto r = DB->Select(QStringLiteral("select source_id, coalesce(new_id, 0), coalesce(note, '') "
                                       "from bvx_tariff.copy_rows(:1::bigint[], :2, :3)"),
                        TbuDBQueryOptions(), QVariantList{IdArray(RowIds), Id(ATargetPlanId), Id(AZoneId)});
    // The rows are fetched completely before the result is freed and the work confirmed.
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsString(2)});
    r.reset();
    work.Done();
    return out;
}

// Works in three steps that must keep their order: stage the plan ids, let the procedure work on
// them for the period, then read the rows. The reading function takes no arguments, so it depends
// on the steps before it in the same session.
QList<TExportRow> TTariffPlanOps::ExportRows(TbuDBConnection *DB, const QList<qint64> &PlanIds, const QDate &From,
                                             const QDate &To)
{
    QList<TExportRow> out;
    // The session tables are the session's own: filling them writes nothing that others see,
    // and the transaction is ended here so that no read holds one.
    TPlanWork work(DB, false, "tt_export");
    DB->Execute(QStringLiteral("delete from tariff_plans_tmp"), QVariantList{}, {});
    // distinct keeps a plan that was passed twice from being staged twice.
    DB->Execute(QStringLiteral("insert into tariff_plans_tmp select distinct unnest(:1::bigint[])"),
                QVariantList{IdArray(PlanIds)}, {});
    DB->Execute(QStringLiteral("call bvx_fpc.make_tt_fpcs_by_tp(:1, :2, 1)"), QVariantList{Day(From), Day(To)}, {});
    auto r = DB->Select(QStringLiteral("select tariff_table_id, tariff_plan_id, tariff_plan_name, zone_name, "
                                       "coalesce(call_type_name, ''), coalesce(day_group_name, ''), time_start, time_end, "
                                       "qty_units::text, coalesce(currency, ''), begin_dt, end_dt, fpcs "
                                       "from bvx_fpc.tt_fpcs_rows()"),
                        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TExportRow e;
        e.RowId = r->GetAsInteger(0);
        e.PlanId = r->GetAsInteger(1);
        e.PlanName = r->GetAsString(2);
        e.ZoneName = r->GetAsString(3);
        e.CallTypeName = r->GetAsString(4);
        e.DayGroupName = r->GetAsString(5);
        e.TimeStart = r->GetAsString(6);
        e.TimeEnd = r->GetAsString(7);
        e.Cost = r->GetAsString(8);
        e.Currency = r->GetAsString(9);
        // An open begin or end comes out as an invalid date, which the consumer has to test before
        // formatting it.
        e.Begin = DateOf(*r, 10);
        e.End = DateOf(*r, 11);
        e.Codes = r->GetAsString(12);
        out.append(e);
    }
    r.reset();
    work.Done();
    return out;
}

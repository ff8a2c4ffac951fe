// The tariff package catalogue in the database (see the header).
#include "packages/data/tar_pack_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"

#include <QRegularExpression>

#include <exception>

namespace {

// Turns the tariff package catalogue's reads and writes into SQL calls over the connection the
// caller passes in, and turns result rows into plain records. A filter becomes a condition plus
// named binds, which the list query appends to a shared select; loading one package uses the same
// select and row reader, so both give the same fields. Writes go through server routines inside a
// transaction that is opened and committed here, so callers must not count on their own
// transaction around a save or delete. The small helpers turn empty texts and non-positive ids
// into nulls on the way in, and null ids into invalid variants on the way out.
QVariant IdArg(const QVariant &V)
{
    return V.isValid() && !V.isNull() && V.toLongLong() > 0 ? QVariant(V.toLongLong()) : QVariant();
}

QVariant TextArg(const QString &S)
{
    return S.trimmed().isEmpty() ? QVariant() : QVariant(S.trimmed());
}

// The result for a null column is an invalid variant, not a typed null. A filter reads an invalid
// value as "no filter", so an id read here does not select "not set" rows when it is put into a
// filter unchanged.
QVariant IdAt(TbuDBRecords &R, int Col)
{
    return R.IsNull(Col) ? QVariant() : QVariant(R.GetAsInteger(Col));
}

// A LIKE pattern of a text with '*' and '?' wildcards; '\' escapes.
QString MaskPattern(const QString &AText)
{
    // The escape goes in before the character itself, so user text keeps its literal '%' and '_'
    // while '*' and '?' become the LIKE wildcards. For example "50%*" gives "50\%%": a literal
    // percent sign, then any tail. The queries that use the pattern must say escape '\'.
    QString out;
    for (QChar c : AText) {
        if (c == u'%' || c == u'_' || c == u'\\')
            out += u'\\';
        out += c == u'*' ? QChar(u'%') : c == u'?' ? QChar(u'_') : c;
    }
    return out;
}

// Empty parts are skipped, so callers can pass the result of a free filter straight in. Parts are
// joined by "and" without brackets, so a part that contains "or" must bring its own.
void AddAnd(QString &Cond, const QString &Part)
{
    if (Part.isEmpty())
        return;
    Cond += (Cond.isEmpty() ? QString() : QStringLiteral(" and ")) + Part;
}

// A column equal to the filter value: nothing when free, "is null" for "not set".
QString BindEqual(const QString &Column, const QString &Bind, const QVariant &V, TbuBindVariables &B, bool AText = false)
{
    // The invalid test must come first: an invalid QVariant also answers true to isNull, and a
    // free filter would otherwise turn into "is null".
    if (!V.isValid())
        return QString();
    if (V.isNull())
        return Column + QStringLiteral(" is null");
    // The bind is added just when the returned text names it, which keeps the condition and the
    // bind list in step. Ids go in as 64-bit integers unless AText is set.
    B.Add(AText ? ftuWideString : ftuInt64, Bind, btIn)->SetAsVariant(AText ? QVariant(V.toString()) : QVariant(V.toLongLong()));
    return Column + QStringLiteral(" = :") + Bind;
}

// The reader takes these columns by position, so a column added, dropped or moved here has to be
// matched there, and also in the "order by 3" of the list, which means the group path. The left
// joins keep packages that have no class, zone group, type or next package. The text ends in a
// space so that a where clause can follow directly.
const char *const kColumns =
    "select tp.tariff_package_id, tp.tariff_package_group_id, bvx_tariff_fmt.tar_pack_gr_path(tp.tariff_package_group_id), "
    "tp.name, coalesce(tp.remark, ''), tp.is_obsolete, tp.is_option, tp.is_union, coalesce(tp.service_class, ''), "
    "coalesce(sc.name, ''), tp.zone_group_id, coalesce(zg.name, ''), tp.tariff_package_type_id, coalesce(t.name, ''), "
    "coalesce(t.weight, 0), coalesce(tp.start_round_period, ''), tp.duration, coalesce(tp.duration_period, ''), "
    "tp.next_tariff_package_id, coalesce(np.name, ''), tp.company_id, tp.company_info_id "
    "from tariff_packages tp "
    "left join service_classes sc on sc.service_class = tp.service_class "
    "left join zone_groups zg on zg.zone_group_id = tp.zone_group_id "
    "left join tariff_package_types t on t.tariff_package_type_id = tp.tariff_package_type_id "
    "left join tariff_packages np on np.tariff_package_id = tp.next_tariff_package_id ";

// Indexes are zero-based positions in kColumns: 0 is the package id and 21 the company_info_id.
// Name columns from the joins are coalesced in the SQL and read without a null check; the group
// path is not, so it is tested here.
TTarPack ReadPack(TbuDBRecords &r)
{
    TTarPack p;
    p.Id = r.GetAsInteger(0);
    p.GroupId = IdAt(r, 1);
    p.GroupPath = r.IsNull(2) ? QString() : r.GetAsString(2);
    p.Name = r.GetAsString(3);
    p.Remark = r.GetAsString(4);
    // A flag counts as set when it equals 1, so a null flag does not make a package obsolete, an
    // option or a union as long as it reads as something other than 1.
    p.IsObsolete = r.GetAsInteger(5) == 1;
    p.IsOption = r.GetAsInteger(6) == 1;
    p.IsUnion = r.GetAsInteger(7) == 1;
    // Class and period codes are trimmed so that they compare equal to keys without padding, such
    // as those the service class list returns.
    p.ServiceClass = r.GetAsString(8).trimmed();
    p.ServiceClassName = r.GetAsString(9);
    p.ZoneGroupId = IdAt(r, 10);
    p.ZoneGroupName = r.GetAsString(11);
    p.TypeId = IdAt(r, 12);
    p.TypeName = r.GetAsString(13);
    p.TypeWeight = r.GetAsInteger(14);
    p.StartRoundPeriod = r.GetAsString(15).trimmed();
    p.Duration = IdAt(r, 16);
    p.DurationPeriod = r.GetAsString(17).trimmed();
    p.NextId = IdAt(r, 18);
    p.NextName = r.GetAsString(19);
    p.CompanyId = IdAt(r, 20);
    p.CompanyInfoId = IdAt(r, 21);
    return p;
}

// Expects three columns: id, name and a number for ParentId. A null third column becomes 0, which
// is why queries without a parent still select null::bigint in that place.
QList<TTarPackChoice> Choices(TbuDBConnection *DB, const QString &Sql, const QVariantList &Args = {})
{
    QList<TTarPackChoice> out;
    auto r = DB->Select(Sql, TbuDBQueryOptions(), Args);
    for (; !r->Eof(); r->Next())
        out.append({IdAt(*r, 0), r->GetAsString(1), r->IsNull(2) ? 0 : r->GetAsInteger(2)});
    return out;
}

// Runs Work between start and commit, and rethrows whatever fails. The commit stands inside the
// try, so a failed commit is rolled back as well; a failure to start is outside it, as there is
// nothing to undo yet.
template <typename F>
void OwnTransaction(TbuDBConnection *DB, F &&Work)
{
    DB->StartTransaction();
    try {
        Work();
        DB->Commit();
    } catch (...) {
        try {
            DB->Rollback();
        } catch (const std::exception &) {
            // The first error is the one to report.
        }
        // The inner handler has ended by now, so a bare throw passes on the error from Work or the
        // commit, not one from the rollback.
        throw;
    }
}

} // namespace

// The text has no "where" and refers to the table as tp, so it fits just a query with that alias.
// ABinds must go to the same statement, since the values are named in the text and not written
// into it. An empty result means that nothing is filtered.
QString TTarPackRoutines::FilterCondition(const TTarPackFilter &F, TbuBindVariables &ABinds)
{
    QString cond;
    AddAnd(cond, BindEqual(QStringLiteral("tp.zone_group_id"), QStringLiteral("zone_group_id"), F.ZoneGroupId, ABinds));
    // A real group takes in its whole subtree. Invalid and "not set" values go to the plain
    // comparison below, which gives no condition for the first and "is null" for the second. Both
    // branches use the same bind name, but just one of them runs.
    if (F.TarPackGroupId.isValid() && !F.TarPackGroupId.isNull()) {
        // The group and every group below it.
        ABinds.Add(ftuInt64, QStringLiteral("tariff_package_group_id"), btIn)->SetAsVariant(F.TarPackGroupId.toLongLong());
        AddAnd(cond, QStringLiteral("tp.tariff_package_group_id in (select bvx_tar_pack.group_subtree(:tariff_package_group_id))"));
    } else {
        AddAnd(cond, BindEqual(QStringLiteral("tp.tariff_package_group_id"), QStringLiteral("tariff_package_group_id"),
                               F.TarPackGroupId, ABinds));
    }
    AddAnd(cond, BindEqual(QStringLiteral("tp.tariff_package_type_id"), QStringLiteral("tariff_package_type_id"),
                           F.TarPackTypeId, ABinds));
    if (F.HideObsolete)
        AddAnd(cond, QStringLiteral("coalesce(tp.is_obsolete, 0) = 0"));
    // The checked kinds widen the result, while the other filters narrow it. With Unions and
    // Options checked, the part reads "(... is_union ... = 1 or ... is_option ... = 1)". A package
    // counts as plain when neither flag is set, null included.
    QStringList kinds;
    if (F.Packages)
        kinds << QStringLiteral("(coalesce(tp.is_union, 0) = 0 and coalesce(tp.is_option, 0) = 0)");
    if (F.Unions)
        kinds << QStringLiteral("coalesce(tp.is_union, 0) = 1");
    if (F.Options)
        kinds << QStringLiteral("coalesce(tp.is_option, 0) = 1");
    // The outer brackets are needed because "and" binds tighter than "or": without them the second
    // kind would escape the filters added before it.
    if (!kinds.isEmpty())
        AddAnd(cond, QLatin1Char('(') + kinds.join(QStringLiteral(" or ")) + QLatin1Char(')'));
    // A class can come from the package itself or from the service types in its details, and both
    // filter forms look at both places. "Not set" therefore finds packages with no details at all
    // as well as packages whose own class is null.
    if (F.ServiceClass.isValid()) {
        if (F.ServiceClass.isNull()) {
            AddAnd(cond, QStringLiteral("(not exists (\nselect *\nfrom tariff_package_details d\n"
                                        "where d.tariff_package_id = tp.tariff_package_id\n) or tp.service_class is null)"));
        } else {
            // One bind serves both places where the text names :service_class.
            ABinds.Add(ftuWideString, QStringLiteral("service_class"), btIn)->SetAsVariant(F.ServiceClass.toString());
            AddAnd(cond, QStringLiteral("(exists (\nselect *\nfrom tariff_package_details d, service_types st\n"
                                        "where d.tariff_package_id = tp.tariff_package_id\n"
                                        "   and st.service_type_id = d.service_type_id\n"
                                        "   and st.service_class = :service_class\n) or tp.service_class = :service_class)"));
        }
    }
    // The pattern covers the whole name, without regard to case: "Basic" finds just that name,
    // "Basic*" finds names that begin with it. Blank text adds no condition.
    if (!F.Name.trimmed().isEmpty()) {
        ABinds.Add(ftuWideString, QStringLiteral("search"), btIn)->SetAsVariant(MaskPattern(F.Name.trimmed()));
        AddAnd(cond, QStringLiteral("upper(tp.name) like upper(:search) escape '\\'"));
    }
    if (!F.Service.trimmed().isEmpty()) {
        // Unlike the name filter, this one is wrapped in '%' and so finds the text anywhere in a
        // service type's name. The pattern is put in upper case here, while the column is put in
        // upper case by the query.
        ABinds.Add(ftuWideString, QStringLiteral("service_name"), btIn)
            ->SetAsVariant(QLatin1Char('%') + MaskPattern(F.Service.trimmed()).toUpper() + QLatin1Char('%'));
        AddAnd(cond, QStringLiteral("exists (\nselect *\nfrom tariff_package_details d, service_types st\n"
                                    "where d.tariff_package_id = tp.tariff_package_id\n"
                                    "   and st.service_type_id = d.service_type_id\n"
                                    "   and upper(st.name) like :service_name escape '\\'\n)"));
    }
    return cond;
}

QList<TTarPack> TTarPackRoutines::List(TbuDBConnection *DB, const TTarPackFilter &F)
{
    TbuBindVariables b;
    const QString cond = FilterCondition(F, b);
    QString sql = QString::fromLatin1(kColumns);
    if (!cond.isEmpty())
        sql += QStringLiteral("where ") + cond;
    // The 3 is the one-based number of the group path column, so packages without a group path
    // come first. The id settles the order of packages with equal names and keeps the list stable
    // between calls.
    sql += QStringLiteral(" order by 3 nulls first, tp.name, tp.tariff_package_id");
    QList<TTarPack> out;
    auto r = DB->Select(sql, TbuDBQueryOptions(), &b);
    for (; !r->Eof(); r->Next())
        out.append(ReadPack(*r));
    return out;
}

// APack is written just when a row is found; on false it keeps its former contents.
bool TTarPackRoutines::Load(TbuDBConnection *DB, qint64 AId, TTarPack &APack)
{
    auto r = DB->Select(QString::fromLatin1(kColumns) + QStringLiteral("where tp.tariff_package_id = :1"),
                        TbuDBQueryOptions(), QVariantList{AId});
    if (r->Eof())
        return false;
    APack = ReadPack(*r);
    return true;
}

// The empty function passed on here tests as false in the full overload, so no dependent write
// takes place.
qint64 TTarPackRoutines::Save(TbuDBConnection *DB, const TTarPack &APack, qint64 ACopyOf)
{
    return Save(DB, APack, ACopyOf, {});
}

qint64 TTarPackRoutines::Save(TbuDBConnection *DB, const TTarPack &APack, qint64 ACopyOf,
                              const std::function<void(qint64 AId)> &ADependents)
{
    // Set inside the lambda through its reference capture and returned after the commit. If
    // anything throws, the caller gets the exception and no id.
    qint64 id = 0;
    OwnTransaction(DB, [&] {
        // A select of a writing routine that opens the server transaction commits when its cursor
        // ends; a statement first opens it, so that a failing dependent write undoes the package too.
        DB->Execute(QStringLiteral("savepoint tar_pack_save"), QVariantList{}, {});
        // Arguments are matched by position with :1 to :17. A new package sends a null id, and the
        // source of the copy goes along just when Id is 0, so ACopyOf has no effect on an existing
        // package. Blank texts, and ids or a duration of 0 or less, are sent as null; the three
        // flags are sent as 0 or 1.
        const QVariant v = DB->Select(
            QStringLiteral("select bvx_tar_pack.save_package(:1::bigint, :2::varchar, :3::bigint, :4::varchar, :5::bigint, "
                           ":6::bigint, :7::bigint, :8::varchar, :9::bigint, :10::bigint, :11::varchar, :12::bigint, "
                           ":13::varchar, :14::bigint, :15::bigint, :16::bigint, :17::bigint)"),
            QVariantList{APack.Id > 0 ? QVariant(APack.Id) : QVariant(), APack.Name, IdArg(APack.GroupId), TextArg(APack.Remark),
                         qint64(APack.IsObsolete), qint64(APack.IsOption), qint64(APack.IsUnion), TextArg(APack.ServiceClass),
                         IdArg(APack.ZoneGroupId), IdArg(APack.TypeId), TextArg(APack.StartRoundPeriod), IdArg(APack.Duration),
                         TextArg(APack.DurationPeriod), IdArg(APack.NextId), IdArg(APack.CompanyId), IdArg(APack.CompanyInfoId),
                         APack.Id == 0 && ACopyOf > 0 ? QVariant(ACopyOf) : QVariant()});
        id = v.toLongLong();
        // Runs before the commit with the id just saved, so the dependent rows can refer to a new
        // package. It has to write over the same connection and leave the commit to this method;
        // otherwise the package and its dependents would no longer stand or fall together.
        if (ADependents)
            ADependents(id);
    });
    return id;
}

// An error raised by the server procedure rolls the transaction back and reaches the caller as an
// exception; there is no result to check.
void TTarPackRoutines::Delete(TbuDBConnection *DB, qint64 AId)
{
    OwnTransaction(DB, [&] {
        DB->Execute(QStringLiteral("call bvx_tar_pack.delete_package(:1::bigint)"), QVariantList{AId}, {});
    });
}

int TTarPackRoutines::UsageCount(TbuDBConnection *DB, qint64 AId)
{
    return int(DB->Select(QStringLiteral("select bvx_tar_pack.usage_count(:1::bigint)"), QVariantList{AId}).toLongLong());
}

// Fields are filled by position, so the select list and the assignments must change together. A
// null wire_id is read as 0, which marks a use by the service group itself.
QList<TTarPackUser> TTarPackRoutines::Users(TbuDBConnection *DB, qint64 AId)
{
    QList<TTarPackUser> out;
    auto r = DB->Select(QStringLiteral("select client_id, coalesce(client_name, ''), contract_id, coalesce(contract_name, ''), "
                                       "service_group_id, coalesce(sg_name, ''), coalesce(wire_id, 0), coalesce(cw_name, ''), "
                                       "is_active from bvx_tar_pack.usage(:1::bigint)"),
                        TbuDBQueryOptions(), QVariantList{AId});
    for (; !r->Eof(); r->Next()) {
        TTarPackUser u;
        u.ClientId = r->GetAsInteger(0);
        u.ClientName = r->GetAsString(1);
        u.ContractId = r->GetAsInteger(2);
        u.ContractName = r->GetAsString(3);
        u.ServiceGroupId = r->GetAsInteger(4);
        u.SgName = r->GetAsString(5);
        u.WireId = r->GetAsInteger(6);
        u.WireName = r->GetAsString(7);
        u.Active = r->GetAsInteger(8) == 1;
        out.append(u);
    }
    return out;
}

bool TTarPackRoutines::IsLinked(TbuDBConnection *DB, qint64 AId)
{
    // An id of 0, as a new package has, is answered without a query. The cast to int makes the
    // server's boolean comparable with 1.
    return AId > 0
           && DB->Select(QStringLiteral("select bvx_tar_pack.is_linked(:1::bigint)::int"), QVariantList{AId}).toLongLong() == 1;
}

// Tries numbered names until the count of packages with that exact name is 0, with one query for
// each try.
QString TTarPackRoutines::CopyName(TbuDBConnection *DB, const QString &AName)
{
    QString base = AName;
    // Removes one copy suffix at the end, so that copying a copy does not pile them up: from
    // "Basic (копия 2)" the base is "Basic", and the search starts again at "Basic (копия)". The
    // leading space is part of the suffix.
    static const QRegularExpression suffix(QStringLiteral(" \\(копия( \\d+)?\\)$"));
    base.remove(suffix);
    for (int n = 1;; ++n) {
        const QString candidate =
            base + (n == 1 ? QStringLiteral(" (копия)") : QStringLiteral(" (копия %1)").arg(n));
        if (DB->Select(QStringLiteral("select count(*) from tariff_packages where name = :1"), QVariantList{candidate})
                .toLongLong()
            == 0)
            return candidate;
    }
}

// The answer joins two tests: the kind of package has to suit the mode, and a package must not be
// chosen for itself. A mode that the switch does not name accepts nothing, so a new mode needs a
// case here.
bool TTarPackRoutines::CanChoice(const TSelectTarPackModeRec &M, qint64 AId, bool AIsOption, bool AIsUnion)
{
    if (AId <= 0)
        return false;
    bool kind = false;
    switch (M.AMode) {
    case stpmTarPack:
    // These three modes accept unions as well as plain packages; just options are turned away. The
    // choice for an option, further down, excludes unions too.
    case stpmTarPackForUnion:
    case stpmNextTarPack:
        kind = !AIsOption;
        break;
    case stpmTarOptForWire:
    case stpmTarOptForSG:
    case stpmTarOptForPack:
        kind = AIsOption;
        break;
    case stpmTarPackForOpt:
        kind = !AIsOption && !AIsUnion;
        break;
    }
    // In these modes M.AId is compared with the candidate as a package id. For the wire and
    // service group modes the comparison is left out, so an option with id 5 stays selectable even
    // when M.AId is 5.
    const bool carriesOwn = M.AMode == stpmTarPackForOpt || M.AMode == stpmTarOptForPack
                            || M.AMode == stpmTarPackForUnion || M.AMode == stpmNextTarPack;
    return kind && !(carriesOwn && AId == M.AId);
}

// The plain name stands in when the path function gives null. Sorting goes by the shown text, and
// ParentId is 0 for a group without a parent.
QList<TTarPackChoice> TTarPackRoutines::PackageGroups(TbuDBConnection *DB)
{
    return Choices(DB, QStringLiteral("select tariff_package_group_id, coalesce(bvx_tariff_fmt.tar_pack_gr_path(tariff_package_group_id), name), "
                                      "parent_tpg_id from tariff_package_groups order by 2, 1"));
}

// ParentId carries the type's weight here, not a parent. It is the same column that a loaded
// package holds as TypeWeight, where a value above 0 makes the package count as option-like.
QList<TTarPackChoice> TTarPackRoutines::PackageTypes(TbuDBConnection *DB)
{
    return Choices(DB, QStringLiteral("select tariff_package_type_id, name, weight from tariff_package_types order by name, 1"));
}

QList<TTarPackChoice> TTarPackRoutines::ZoneGroups(TbuDBConnection *DB)
{
    return Choices(DB, QStringLiteral("select zone_group_id, name, null::bigint from zone_groups order by name, 1"));
}

QList<TTarPackChoice> TTarPackRoutines::Companies(TbuDBConnection *DB)
{
    return Choices(DB, QStringLiteral("select company_id, name, null::bigint from companies order by name, 1"));
}

// The choice's name is the branch code. The one argument is used for both mentions of :1, so 0
// switches the company test off, while for company 7 the list holds its own branches and those
// with a null company.
QList<TTarPackChoice> TTarPackRoutines::CompanyBranches(TbuDBConnection *DB, qint64 ACompanyId)
{
    return Choices(DB,
                   QStringLiteral("select company_info_id, code, company_id from company_info "
                                  "where :1::bigint = 0 or company_id is null or company_id = :1::bigint order by code, 1"),
                   {ACompanyId});
}

// Reads its rows itself because the key is text, while the common reader takes the id as an
// integer. When AOnlyInDetails is false, "not :1" is true and the exists test no longer limits the
// list.
QList<TTarPackChoice> TTarPackRoutines::ServiceClasses(TbuDBConnection *DB, bool AOnlyInDetails)
{
    QList<TTarPackChoice> out;
    auto r = DB->Select(QStringLiteral("select sc.service_class, sc.name from service_classes sc "
                                       "where not :1::boolean or exists (select 1 from tariff_package_details d "
                                       "join service_types st on st.service_type_id = d.service_type_id "
                                       "where st.service_class = sc.service_class) order by sc.name"),
                        TbuDBQueryOptions(), QVariantList{AOnlyInDetails});
    for (; !r->Eof(); r->Next())
        out.append({QVariant(r->GetAsString(0).trimmed()), r->GetAsString(1), 0});
    return out;
}

QString TTarPackRoutines::GroupPath(TbuDBConnection *DB, qint64 AGroupId)
{
    // No group means an empty path, without a query.
    if (AGroupId <= 0)
        return QString();
    return DB->Select(QStringLiteral("select coalesce(bvx_tariff_fmt.tar_pack_gr_path(:1::bigint), '')"), QVariantList{AGroupId})
        .toString();
}

// What table_id points to depends on the accounting type's table_name, so the plan group name is
// looked up case by case. If no case fits or the name is not found, the raw id is shown, and then
// an empty text. Each half of the period has its own coalesce because joining a text with null
// gives null: a detail with a begin and no end shows just the "с" part.
QList<TTarPackDetail> TTarPackRoutines::Details(TbuDBConnection *DB, qint64 AId)
{
    QList<TTarPackDetail> out;
    auto r = DB->Select(
        QStringLiteral(
            "select d.tariff_package_detail_id, coalesce(a.name, ''), coalesce(st.name, ''), "
            "coalesce(case upper(a.table_name) "
            "  when 'TARIFF_PLANS' then (select name from tariff_plan_groups where tariff_plan_group_id = d.table_id) "
            "  when 'CHARGE_PLANS' then (select name from charge_plan_groups where charge_plan_group_id = d.table_id) "
            "  when 'DISCOUNT_PLANS' then (select name from discount_plan_groups where discount_plan_group_id = d.table_id) "
            "  when 'MINPAYMT_PLANS' then (select name from minpaymt_plan_groups where minpaymt_plan_group_id = d.table_id) "
            "end, d.table_id::text, ''), "
            "coalesce(case when upper(a.table_name) = 'TARIFF_PLANS' "
            "  then (select name from tariff_plans where tariff_plan_id = d.subtable_id) end, d.subtable_id::text, ''), "
            "coalesce('с ' || to_char(d.begin_dt, 'DD.MM.YYYY'), '') || coalesce(' по ' || to_char(d.end_dt, 'DD.MM.YYYY'), '') "
            "from tariff_package_details d "
            "left join accounting_types a on a.accounting_type = d.accounting_type "
            "left join service_types st on st.service_type_id = d.service_type_id "
            "where d.tariff_package_id = :1 order by 2, 3, d.begin_dt nulls first, 1"),
        TbuDBQueryOptions(), QVariantList{AId});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2), r->GetAsString(3), r->GetAsString(4),
                    r->GetAsString(5)});
    return out;
}

// Both sources name the service group sg, so one select list serves a wire and a group. When
// several packages are in force now, the one with the latest begin is taken. The two outputs are
// left untouched when the method returns false.
bool TTarPackRoutines::ChooserPreset(TbuDBConnection *DB, bool AWire, qint64 AId, QVariant &AZoneGroupId,
                                     QVariant &ATarPackGroupId)
{
    const QString from = AWire ? QStringLiteral("client_wires cw join service_groups sg on sg.service_group_id = cw.service_group_id "
                                                "where cw.wire_id = :1")
                               : QStringLiteral("service_groups sg where sg.service_group_id = :1");
    auto r = DB->Select(QStringLiteral("select sg.zone_group_id, (select tp.tariff_package_group_id "
                                       "from service_group_packages sgp join tariff_packages tp "
                                       "on tp.tariff_package_id = sgp.tariff_package_id "
                                       "where sgp.service_group_id = sg.service_group_id and sgp.begin_dt <= localtimestamp "
                                       "and (sgp.end_dt is null or sgp.end_dt >= localtimestamp) "
                                       "order by sgp.begin_dt desc limit 1) from ")
                            + from,
                        TbuDBQueryOptions(), QVariantList{AId});
    if (r->Eof())
        return false;
    AZoneGroupId = IdAt(*r, 0);
    // A typed null is valid but null, which the filter reads as "not set"; so a service group with
    // no current package presets packages without a group. The zone group just above becomes
    // invalid when null and so sets no filter.
    ATarPackGroupId = r->IsNull(1) ? QVariant(QMetaType::fromType<qint64>()) : QVariant(r->GetAsInteger(1));
    return true;
}

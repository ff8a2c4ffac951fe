// Tariff plan groups in the database (see the header).
#include "tariffs/data/plan_group_routines.h"

#include "tariffs/data/tariff_plan_ops.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QStringList>

namespace {

// Binds an invalid date as NULL, which is how an open or absent period bound reaches the
// procedures; a valid date goes as the first moment of that day.
QVariant Day(const QDate &D)
{
    return D.isValid() ? QVariant(D.startOfDay()) : QVariant();
}

// Undoes the coalesce(..., 0) of the selects: 0 means "no reference" in the structs and must go
// back as NULL, not as a reference to a row 0. Negative values are treated the same way.
QVariant Id(qint64 V)
{
    return V > 0 ? QVariant(V) : QVariant();
}

// The counterpart of coalesce(..., '') for texts. Blanks around the value are cut, so a text of
// spaces alone is stored as NULL as well.
QVariant Text(const QString &S)
{
    return S.trimmed().isEmpty() ? QVariant() : QVariant(S.trimmed());
}

// The bound stays a text from the card to the ::numeric cast in the SQL and never passes through a
// floating point type, so its digits are not rounded. An empty result of DecimalText means an open
// bound and goes as NULL.
QVariant Decimal(const QString &S)
{
    const QString d = TTariffPlanOps::DecimalText(S);
    return d.isEmpty() ? QVariant() : QVariant(d);
}

// Builds a PostgreSQL array literal for a ::bigint[] parameter: ids 3 and 7 give "{3,7}", an empty
// list gives "{}", which is an empty array and not NULL.
QString IdArray(const QList<qint64> &Ids)
{
    QStringList s;
    for (qint64 i : Ids)
        s << QString::number(i);
    return QLatin1Char('{') + s.join(QLatin1Char(',')) + QLatin1Char('}');
}

// NULL becomes an invalid QDate, the value Day turns back into NULL on saving.
QDate DateOf(TbuDBRecords &R, int C)
{
    return R.IsNull(C) ? QDate() : R.GetAsVariant(C).toDate();
}

// Shared reader of the choice lists. The query must return id, code and name in exactly this
// order, since the columns are taken by position; lists without a numeric id select 0 there and
// lists without a code select ''. No rows give an empty list.
QList<TIdName> List(TbuDBConnection *DB, const QString &Sql, const QVariantList &Params = {})
{
    QList<TIdName> out;
    auto r = DB->Select(Sql, TbuDBQueryOptions(), Params);
    for (; !r->Eof(); r->Next())
        out.append({r->IsNull(0) ? 0 : r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2)});
    return out;
}

// The tokens of a "/"-separated list whose tokens may be quoted with "'".
QStringList Tokens(const QString &S)
{
    QStringList out;
    // Empty tokens are kept on purpose: StatValueType pairs two lists by position, and dropping
    // one from "m//b" would shift "b" from index 2 to index 1.
    for (QString t : S.split(QLatin1Char('/'))) {
        t = t.trimmed();
        // The size check keeps a lone quote, which both starts and ends with the quote character,
        // from being cut to a negative length. "'T'/'I'" comes out as T and I.
        if (t.size() >= 2 && t.startsWith(QLatin1Char('\'')) && t.endsWith(QLatin1Char('\'')))
            t = t.mid(1, t.size() - 2);
        out << t;
    }
    return out;
}

} // namespace

// The number is taken from the sequence before the row exists. Sequence values are not returned on
// rollback, so a card closed without saving merely leaves a gap.
qint64 TPlanGroupRoutines::NewGroupId(TbuDBConnection *DB)
{
    auto r = DB->Select(QStringLiteral("select nextval('tariff_plan_groups_seq')"), TbuDBQueryOptions(), QVariantList{});
    return r->GetAsInteger(0);
}

// Returns false and leaves G as it was when the group does not exist. Otherwise every NULL
// reference arrives as 0 and every NULL text of an optional column as '', the forms that Id and
// Text turn back into NULL in Save.
bool TPlanGroupRoutines::Load(TbuDBConnection *DB, qint64 GroupId, TPlanGroupData &G)
{
    // The fields below are read by column number, so a column added in the middle shifts all the
    // later ones. The exists subquery tells whether at least one plan already belongs to the
    // group, and the array subquery packs the service types into one comma-separated text, so that
    // a single row carries the whole card.
    auto r = DB->Select(QStringLiteral(
                            "select g.tariff_plan_group_id, coalesce(g.zone_group_id, 0), coalesce(g.plan_category_id, 0), "
                            "coalesce(g.private_sg_id, 0), g.is_subtable, g.mv_free_trafic, g.check_wire, "
                            "exists (select 1 from tariff_groups m where m.tariff_plan_group_id = g.tariff_plan_group_id)::int, "
                            "g.name, coalesce(g.currency, ''), coalesce(g.service_class, ''), g.tariff_plan_type, "
                            "coalesce(g.stat_type, ''), coalesce(g.period, ''), coalesce(g.group_func, ''), g.use_srv_cft, "
                            "array_to_string(array(select t.service_type_id from tgroup_service_types t "
                            "where t.tariff_plan_group_id = g.tariff_plan_group_id order by 1), ','), "
                            "coalesce(g.company_id, 0), coalesce(g.company_info_id, 0) "
                            "from tariff_plan_groups g where g.tariff_plan_group_id = :1"),
                        TbuDBQueryOptions(), QVariantList{GroupId});
    if (r->Eof())
        return false;
    // Starts from the defaults, so nothing of a group loaded earlier into the same G survives,
    // above all its ServiceTypes, which are appended to below.
    G = TPlanGroupData();
    G.IsNew = false;
    G.Id = r->GetAsInteger(0);
    G.ZoneGroupId = r->GetAsInteger(1);
    G.CategoryId = r->GetAsInteger(2);
    G.PrivateSgId = r->GetAsInteger(3);
    G.IsSubtable = r->GetAsInteger(4) == 1;
    G.MvFreeTrafic = r->GetAsInteger(5) == 1;
    G.CheckWire = r->GetAsInteger(6) == 1;
    G.HasPlans = r->GetAsInteger(7) == 1;
    G.Name = r->GetAsString(8);
    G.Currency = r->GetAsString(9);
    G.ServiceClass = r->GetAsString(10);
    G.PlanType = r->GetAsString(11);
    G.StatType = r->GetAsString(12);
    G.Period = r->GetAsString(13);
    G.GroupFunc = r->GetAsString(14);
    G.UseSrvCft = int(r->GetAsInteger(15));
    // A group without service types gives an empty text; SkipEmptyParts keeps it from becoming one
    // type with id 0.
    for (const QString &s : r->GetAsString(16).split(QLatin1Char(','), Qt::SkipEmptyParts))
        G.ServiceTypes << s.toLongLong();
    G.CompanyId = r->GetAsInteger(17);
    G.CompanyInfoId = r->GetAsInteger(18);
    return true;
}

// Stores new and existing groups through one procedure; the second argument, 1 or 0 from IsNew,
// tells it which. G.Id must be set in both cases, for a new group from NewGroupId.
void TPlanGroupRoutines::Save(TbuDBConnection *DB, const TPlanGroupData &G, bool AInHost)
{
    TPlanWork work(DB, AInHost, "tpg_save");
    // The arguments are positional and must keep the order of the list below. Flags travel as 0 or
    // 1, optional references and texts as NULL when unset, while the name is passed exactly as
    // typed, without trimming.
    DB->Execute(QStringLiteral("call bvx_tariff.save_plan_group(:1, :2, :3, :4, :5, :6, :7, :8, :9, :10, :11, :12, "
                               ":13, :14, :15, :16, :17::bigint[], :18, :19)"),
                QVariantList{G.Id, qint64(G.IsNew ? 1 : 0), G.Name, Text(G.Currency), Text(G.ServiceClass),
                             Id(G.ZoneGroupId), Text(G.PlanType), Id(G.CategoryId), qint64(G.IsSubtable ? 1 : 0),
                             Id(G.PrivateSgId), Text(G.StatType), Text(G.Period), Text(G.GroupFunc),
                             qint64(G.MvFreeTrafic ? 1 : 0), qint64(G.CheckWire ? 1 : 0), qint64(G.UseSrvCft),
                             IdArray(G.ServiceTypes), Id(G.CompanyId), Id(G.CompanyInfoId)},
                {});
    // Reached only if the procedure raised nothing; an exception from Execute leaves the function
    // before the work is marked as done.
    work.Done();
}

// The currency takes the Code place of TIdName, so a list can show it beside the name. The id in
// the ordering keeps groups of equal name in a stable order.
QList<TIdName> TPlanGroupRoutines::Groups(TbuDBConnection *DB, const QString &ServiceClass)
{
    return List(DB, QStringLiteral("select tariff_plan_group_id, coalesce(currency, ''), name from tariff_plan_groups "
                                   "where service_class = :1 order by name, tariff_plan_group_id"),
                {ServiceClass});
}

QList<TPlanGroupRow> TPlanGroupRoutines::GroupRows(TbuDBConnection *DB, const QString &ServiceClass)
{
    QList<TPlanGroupRow> out;
    // Left joins keep groups that have no category, zone scheme or branch; they get the
    // replacement names given here. Code that needs to know whether there is a category or a
    // scheme should test CategoryId or ZoneGroupId for 0 and not compare these display texts.
    auto r = DB->Select(QStringLiteral("select g.tariff_plan_group_id, g.name, coalesce(g.currency, ''), coalesce(g.zone_group_id, 0), "
                                       "coalesce(g.private_sg_id, 0), coalesce(g.is_subtable, 0), coalesce(g.plan_category_id, 0), "
                                       "coalesce(pc.name, '(Без категории)'), coalesce(zg.name, '(основная)'), coalesce(ci.code, ''), "
                                       "coalesce(g.tariff_plan_type, 'T') "
                                       "from tariff_plan_groups g "
                                       "left join plan_categories pc on pc.plan_category_id = g.plan_category_id "
                                       "left join zone_groups zg on zg.zone_group_id = g.zone_group_id "
                                       "left join company_info ci on ci.company_info_id = g.company_info_id "
                                       "where g.service_class = :1 order by g.name, g.tariff_plan_group_id"),
                        TbuDBQueryOptions(), QVariantList{ServiceClass});
    for (; !r->Eof(); r->Next()) {
        TPlanGroupRow g;
        g.Id = r->GetAsInteger(0);
        g.Name = r->GetAsString(1);
        g.Currency = r->GetAsString(2);
        g.ZoneGroupId = r->GetAsInteger(3);
        g.PrivateSgId = r->GetAsInteger(4);
        g.IsSubtable = r->GetAsInteger(5) != 0;
        g.CategoryId = r->GetAsInteger(6);
        g.Category = r->GetAsString(7);
        g.ZoneGroup = r->GetAsString(8);
        g.CompanyInfo = r->GetAsString(9);
        g.PlanType = r->GetAsString(10);
        out.append(g);
    }
    return out;
}

// One row for each period of a plan in the group, so a plan with two periods appears twice, its
// periods in order of their start. The bounds are cast to text in SQL to keep their exact digits.
QList<TPlanMembership> TPlanGroupRoutines::Memberships(TbuDBConnection *DB, qint64 GroupId)
{
    QList<TPlanMembership> out;
    // The upper bound goes through value_upper before it is shown, unlike the lower one, so
    // ValueTo need not equal the stored value_to. The left join keeps plans of the main zone
    // scheme, which have no zone_group_id.
    auto r = DB->Select(QStringLiteral("select g.tariff_plan_id, g.begin_dt, g.end_dt, coalesce(g.value_from::text, ''), "
                                       "coalesce(bvx_tariff.value_upper(g.value_to)::text, ''), "
                                       "coalesce(g.priority::text, ''), p.name, coalesce(p.currency, ''), coalesce(zg.name, '(основная)') "
                                       "from tariff_groups g join tariff_plans p on p.tariff_plan_id = g.tariff_plan_id "
                                       "left join zone_groups zg on zg.zone_group_id = p.zone_group_id "
                                       "where g.tariff_plan_group_id = :1 order by p.name, g.begin_dt"),
                        TbuDBQueryOptions(), QVariantList{GroupId});
    for (; !r->Eof(); r->Next()) {
        TPlanMembership m;
        m.GroupId = GroupId;
        m.PlanId = r->GetAsInteger(0);
        // OldBegin keeps the start as stored while the card edits Begin. Both are sent on saving,
        // so the procedure can find the old row even when its start date was moved.
        m.Begin = m.OldBegin = DateOf(*r, 1);
        m.End = DateOf(*r, 2);
        m.ValueFrom = r->GetAsString(3);
        m.ValueTo = r->GetAsString(4);
        m.Priority = r->GetAsString(5);
        m.PlanName = r->GetAsString(6);
        m.Currency = r->GetAsString(7);
        m.PlanZoneGroup = r->GetAsString(8);
        out.append(m);
    }
    return out;
}

// An invalid OldBegin goes as NULL and marks a new membership. The checks for overlapping periods
// and ranges are made by the database, so callers must be ready for an exception here.
void TPlanGroupRoutines::SaveMembership(TbuDBConnection *DB, const TPlanMembership &M, bool AInHost)
{
    TPlanWork work(DB, AInHost, "tg_save");
    bool ok = true;
    // An empty priority does not parse, which clears ok and sends NULL below. A typed 0 does parse
    // and is stored as 0, which is why Id, with its zero-to-NULL rule, is not used for it.
    const qint64 priority = M.Priority.trimmed().toLongLong(&ok);
    DB->Execute(QStringLiteral("call bvx_tariff.save_tariff_group(:1, :2, :3, :4, :5, :6::numeric, :7::numeric, :8)"),
                QVariantList{M.GroupId, Id(M.PlanId), Day(M.OldBegin), Day(M.Begin), Day(M.End), Decimal(M.ValueFrom),
                             Decimal(M.ValueTo), ok ? QVariant(priority) : QVariant()},
                {});
    work.Done();
}

QList<TIdName> TPlanGroupRoutines::CandidatePlans(TbuDBConnection *DB, qint64 GroupId)
{
    // The join picks the single group row by its id and compares every plan with it; an unknown
    // group gives an empty list. Both zone schemes are coalesced to 0 because NULL = NULL is not
    // true in SQL, and plans of the main scheme would otherwise never match. A plan without a
    // currency is offered only to a group without one, whereas a missing plan type on either side
    // matches anything.
    return List(DB, QStringLiteral("select p.tariff_plan_id, coalesce(p.currency, ''), p.name "
                                   "from tariff_plans p join tariff_plan_groups g on g.tariff_plan_group_id = :1 "
                                   "where p.service_class = g.service_class "
                                   "and coalesce(p.zone_group_id, 0) = coalesce(g.zone_group_id, 0) "
                                   "and (g.currency is null or p.currency = g.currency) "
                                   "and (g.tariff_plan_type is null or p.tariff_plan_type is null "
                                   "or p.tariff_plan_type = g.tariff_plan_type) "
                                   "order by p.name, p.tariff_plan_id"),
                {GroupId});
}

// Begin and End are written only when the plan exists; a bound that is NULL in the database comes
// back as an invalid date.
bool TPlanGroupRoutines::PlanPeriod(TbuDBConnection *DB, qint64 PlanId, QDate &Begin, QDate &End)
{
    auto r = DB->Select(QStringLiteral("select begin_dt, end_dt from tariff_plans where tariff_plan_id = :1"),
                        TbuDBQueryOptions(), QVariantList{PlanId});
    if (r->Eof())
        return false;
    Begin = DateOf(*r, 0);
    End = DateOf(*r, 1);
    return true;
}

// Finds the class in the first list and takes the letter at the same position of the second. For
// classes "T/I", values "m/b" and class "I" the match is at index 1 and the result is "b"; with
// values "m" alone index 1 is past the end and the result is null.
QChar TPlanGroupRoutines::StatValueType(const QString &ServiceClasses, const QString &ValueTypes,
                                        const QString &ServiceClass)
{
    // A statistics type not bound to classes has one unit for all of them, so the class asked for
    // plays no part.
    if (ServiceClasses.trimmed().isEmpty())
        return ValueTypes.trimmed().isEmpty() ? QChar() : ValueTypes.trimmed().at(0);
    const QStringList classes = Tokens(ServiceClasses), values = Tokens(ValueTypes);
    // The first matching token decides, even if its value is missing; later tokens are not tried.
    // The check for an empty class matters because startsWith is true for an empty string and
    // would match the first token.
    for (int i = 0; i < classes.size(); ++i)
        if (!ServiceClass.isEmpty() && classes.at(i).startsWith(ServiceClass))
            return i < values.size() && !values.at(i).isEmpty() ? values.at(i).at(0) : QChar();
    return QChar();
}

// Reads the stored group and hands its type, class and currency to StatTypeUnit. An unknown group
// and a group without a statistics type both give an empty text.
QString TPlanGroupRoutines::StatUnit(TbuDBConnection *DB, qint64 GroupId)
{
    auto r = DB->Select(QStringLiteral("select coalesce(stat_type, ''), coalesce(service_class, ''), coalesce(currency, '') "
                                       "from tariff_plan_groups where tariff_plan_group_id = :1"),
                        TbuDBQueryOptions(), QVariantList{GroupId});
    if (r->Eof())
        return QString();
    const QString type = r->GetAsString(0), cls = r->GetAsString(1), currency = r->GetAsString(2);
    // The three texts are copied above, so the result set can be dropped before StatTypeUnit runs
    // its own queries on the same connection.
    r.reset();
    return type.isEmpty() ? QString() : StatTypeUnit(DB, type, cls, currency);
}

// Works on values passed in, so a card can show the unit for a choice not yet saved. The result is
// empty if the type is unknown or has no value letter for this class, and also for money when no
// currency is given.
QString TPlanGroupRoutines::StatTypeUnit(TbuDBConnection *DB, const QString &StatType, const QString &ServiceClass,
                                         const QString &Currency)
{
    auto r = DB->Select(QStringLiteral("select coalesce(service_classes, ''), coalesce(value_types, '') from stat_types "
                                       "where stat_type = :1"),
                        TbuDBQueryOptions(), QVariantList{StatType});
    if (r->Eof())
        return QString();
    const QChar unit = StatValueType(r->GetAsString(0), r->GetAsString(1), ServiceClass);
    r.reset();
    if (unit.isNull())
        return QString();
    // "$" stands for money and is not looked up in value_types, since the unit is then the group's
    // own currency.
    if (unit == QLatin1Char('$'))
        return Currency;
    auto v = DB->Select(QStringLiteral("select coalesce(short_name, name) from value_types where value_type = :1"),
                        TbuDBQueryOptions(), QVariantList{QString(unit)});
    return v->Eof() ? QString() : v->GetAsString(0);
}

// All types are read and then filtered here, because the class list is a text with optional quotes
// that Tokens has to take apart. The code goes into Code and Id stays 0.
QList<TIdName> TPlanGroupRoutines::StatTypes(TbuDBConnection *DB, const QString &ServiceClass)
{
    QList<TIdName> out;
    auto r = DB->Select(QStringLiteral("select stat_type, name, coalesce(service_classes, '') from stat_types "
                                       "order by name, stat_type"),
                        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        const QString type = r->GetAsString(0), classes = r->GetAsString(2);
        if (type == QLatin1String("t"))
            continue; // bandwidth groups are not built here
        // The tokens are joined before the search, so "'T'/'I'" becomes "TI" and is found for "I".
        // An empty class list means the type suits any class.
        if (!classes.isEmpty() && !Tokens(classes).join(QString()).contains(ServiceClass))
            continue;
        // Class "I" takes nothing but "U", even where another type names "I" in its class list;
        // the next check is its mirror and keeps "U" away from "T". For other classes the class
        // list alone decides.
        if (ServiceClass == QLatin1String("I") && type != QLatin1String("U"))
            continue;
        if (ServiceClass == QLatin1String("T") && type == QLatin1String("U"))
            continue;
        out.append({0, type, r->GetAsString(1)});
    }
    return out;
}

QList<TIdName> TPlanGroupRoutines::Periods(TbuDBConnection *DB)
{
    // The order is day, week, month by the codes D, W and M; any further period follows them by
    // its code.
    return List(DB, QStringLiteral("select 0, period, name from stat_periods order by case period when 'D' then 1 "
                                   "when 'W' then 2 when 'M' then 3 else 4 end, period"));
}

QList<TIdName> TPlanGroupRoutines::PlanTypes(TbuDBConnection *DB, const QString &ServiceClass, bool ABandwidth)
{
    QList<TIdName> out;
    // With an empty class Text sends NULL, the comparison is then not true for any row, and only
    // types without a class remain. The flag is compared as a number: 0 hides "B", 1 lets it
    // through. Descending order lists "T" before "B".
    auto r = DB->Select(QStringLiteral("select tariff_plan_type, name from tariff_plan_types "
                                       "where (service_class is null or service_class = :1) "
                                       "and (tariff_plan_type <> 'B' or :2::int = 1) order by tariff_plan_type desc"),
                        TbuDBQueryOptions(), QVariantList{Text(ServiceClass), ABandwidth ? 1 : 0});
    for (; !r->Eof(); r->Next())
        out.append({0, r->GetAsString(0), r->GetAsString(1)});
    return out;
}

QList<TIdName> TPlanGroupRoutines::Companies(TbuDBConnection *DB)
{
    return List(DB, QStringLiteral("select company_id, '', name from companies order by name, company_id"));
}

QList<TIdName> TPlanGroupRoutines::CompanyBranches(TbuDBConnection *DB)
{
    // The branch's code fills Name, the text shown, and the id of its company fills Code as text,
    // so a caller comparing it with a numeric company id must convert one of them.
    return List(DB, QStringLiteral("select company_info_id, coalesce(company_id::text, ''), code from company_info "
                                   "order by code, company_info_id"));
}

QList<TIdName> TPlanGroupRoutines::ZoneGroups(TbuDBConnection *DB)
{
    return List(DB, QStringLiteral("select zone_group_id, '', name from zone_groups order by name"));
}

QList<TIdName> TPlanGroupRoutines::Currencies(TbuDBConnection *DB)
{
    return List(DB, QStringLiteral("select 0, currency, name from currencies order by currency"));
}

QList<TIdName> TPlanGroupRoutines::ServiceClasses(TbuDBConnection *DB)
{
    // Descending order puts "T" before "I"; ServiceTypes sorts its classes the same way, so both
    // lists agree.
    return List(DB, QStringLiteral("select 0, service_class, name from service_classes order by service_class desc"));
}

QList<TIdName> TPlanGroupRoutines::AccountingTypes(TbuDBConnection *DB)
{
    return List(DB, QStringLiteral("select 0, accounting_type, name from accounting_types order by accounting_type"));
}

QList<TServiceTypeItem> TPlanGroupRoutines::ServiceTypes(TbuDBConnection *DB, const QString &AccountingType,
                                                         const QString &ServiceClass)
{
    QList<TServiceTypeItem> out;
    // strpos looks for the row's accounting type inside the argument, so "TP" selects types "T"
    // and "P". Rows whose accounting type is NULL are left out once such a filter is given and
    // appear with '' without one. The join with service_classes drops service types without a
    // class, and the left join keeps those without a value type.
    auto r = DB->Select(QStringLiteral("select c.service_class, c.name, t.service_type_id, t.name, "
                                       "coalesce(t.call_types, ''), coalesce(v.name, ''), coalesce(t.code, ''), "
                                       "coalesce(t.accounting_type, '') "
                                       "from service_types t join service_classes c on c.service_class = t.service_class "
                                       "left join value_types v on v.value_type = t.value_type "
                                       "where (:1::varchar is null or strpos(:1::varchar, t.accounting_type) > 0) "
                                       "and (:2::varchar is null or t.service_class = :2) "
                                       "order by c.service_class desc, t.name, t.service_type_id"),
                        TbuDBQueryOptions(), QVariantList{Text(AccountingType), Text(ServiceClass)});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1), r->GetAsInteger(2), r->GetAsString(3), r->GetAsString(4),
                    r->GetAsString(5), r->GetAsString(6), r->GetAsString(7)});
    return out;
}

bool TPlanGroupRoutines::ServiceGroup(TbuDBConnection *DB, qint64 ServiceGroupId, TServiceGroupInfo &I)
{
    auto r = DB->Select(QStringLiteral("select sg.service_group_id, c.client_id, cc.contract_id, "
                                       "coalesce(sg.par_service_group_id, 0), coalesce(c.code, ''), c.name, "
                                       "coalesce(cc.ident, ''), sg.name, coalesce(sg.service_class, '') "
                                       "from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id "
                                       "join clients c on c.client_id = cc.client_id where sg.service_group_id = :1"),
                        TbuDBQueryOptions(), QVariantList{ServiceGroupId});
    if (r->Eof())
        return false;
    // The fields are filled by position, so the select, this list and the declaration order of
    // TServiceGroupInfo must change together.
    I = {r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsInteger(2), r->GetAsInteger(3), r->GetAsString(4),
         r->GetAsString(5), r->GetAsString(6), r->GetAsString(7), r->GetAsString(8)};
    return true;
}

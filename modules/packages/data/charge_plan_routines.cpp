// Charge plans in the database (see the header).
#include "packages/data/charge_plan_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Matches the 'YYYY-MM-DD' text that Plans asks to_char for, so the two formats have to change
// together or the dates stop parsing.
const QString kIso = QStringLiteral("yyyy-MM-dd");

// A NULL column gives an invalid QDate, which DayBind turns back into NULL on saving. The column
// has to be selected as text in the kIso format, not as a raw date.
QDate Day(const TbuDBRecords &R, int Col)
{
    return R.IsNull(Col) ? QDate() : QDate::fromString(R.GetAsString(Col), kIso);
}

// Binds midnight of the day; an invalid date is bound as NULL, meaning that the bound is not set.
QVariant DayBind(const QDate &D)
{
    return D.isValid() ? QVariant(QDateTime(D, QTime(0, 0))) : QVariant();
}

// In these structures 0 stands for "no reference", so zero and negative ids are bound as NULL. The
// readers do the reverse and turn a NULL reference into 0.
QVariant Id(qint64 V)
{
    return V > 0 ? QVariant(V) : QVariant();
}

// Text is stored trimmed, and text of blanks alone goes as NULL, so the filters written as ":1 is
// null or ..." treat it as no restriction.
QVariant Text(const QString &S)
{
    return S.trimmed().isEmpty() ? QVariant() : QVariant(S.trimmed());
}

QVariant Letter(QChar C)
{
    return C.isNull() ? QVariant() : QVariant(QString(C));
}

// One-letter codes are kept as QChar: NULL and empty text both give a null QChar, and of longer
// text the first character is taken.
QChar LetterOf(const TbuDBRecords &R, int Col)
{
    const QString s = R.IsNull(Col) ? QString() : R.GetAsString(Col);
    return s.isEmpty() ? QChar() : s.at(0);
}

// Decimal text as the database reads it: no blanks, a point for the separator.
QString Dec(const QString &S)
{
    // "1 234,50" becomes "1234.50". The no-break space is removed as well as the plain one, since
    // it can serve as the thousands separator. The text is not checked to be a number here.
    QString t = S.trimmed();
    t.remove(QLatin1Char(' '));
    t.remove(QChar(0x00A0));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t;
}

// The sum stays text on its way to the server, where the ::numeric cast reads it, so no digit is
// lost in a double. Empty input is bound as NULL.
QVariant DecBind(const QString &S)
{
    const QString t = Dec(S);
    return t.isEmpty() ? QVariant() : QVariant(t);
}

// Takes the code from the first column and the name from the second, both as text, so queries with
// a numeric key cast it with ::text and the column order matters.
QList<TChargeChoice> Choices(TbuDBConnection *DB, const QString &Sql, const QVariantList &Args = {})
{
    QList<TChargeChoice> out;
    auto r = DB->Select(Sql, TbuDBQueryOptions(), Args);
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1)});
    return out;
}

// One write: inside the caller's transaction a savepoint, else a transaction of its own.
class TWork
{
public:
    explicit TWork(TbuDBConnection *DB) : FDB(DB)
    {
        // Remembered at the start because StartTransaction changes the connection's state: asked
        // again later, the connection could no longer tell whether the transaction is the caller's
        // or our own.
        FNested = FDB->InTransaction() || FDB->InWriteTransaction();
        if (FNested)
            FDB->Execute(QStringLiteral("savepoint charge_plan_work"), QVariantList{}, {});
        else
            FDB->StartTransaction();
    }
    // Runs on every way out of the scope. Without a successful Done, as when the routine call
    // throws, the work is undone. With a savepoint the caller's earlier changes stay, and its
    // transaction, which PostgreSQL blocks after an error, becomes usable again.
    ~TWork()
    {
        if (FDone)
            return;
        // An exception leaving a destructor while another one is being handled would end the
        // program, so a failed rollback is swallowed here.
        try {
            if (FNested)
                FDB->Execute(QStringLiteral("rollback to savepoint charge_plan_work"), QVariantList{}, {});
            else
                FDB->Rollback();
        } catch (const std::exception &) {
            // The error that brought us here is the one to report.
        }
    }
    // Has to be the last step of a write. For nested work it merely releases the savepoint, and
    // the changes become permanent when the caller commits. FDone is set after the commit, so a
    // commit that throws still leads to the rollback in the destructor.
    void Done()
    {
        if (FNested)
            FDB->Execute(QStringLiteral("release savepoint charge_plan_work"), QVariantList{}, {});
        else
            FDB->Commit();
        FDone = true;
    }

private:
    TbuDBConnection *FDB;
    bool FNested = false, FDone = false;
};

// No row and a NULL result both come back as 0, so callers cannot tell them apart.
qint64 Scalar(TbuDBConnection *DB, const QString &Sql, const QVariantList &Args)
{
    auto r = DB->Select(Sql, TbuDBQueryOptions(), Args);
    return r->Eof() || r->IsNull(0) ? 0 : r->GetAsInteger(0);
}

// The sign, the digits before and after the point of a decimal text.
struct TDecParts
{
    bool Neg = false;
    QString Int, Frac;
};

// Brings equal numbers to the same parts: "007,50" and "7.5" both give Int "7" and Frac "5".
// CompareAbs relies on this form.
TDecParts Parts(const QString &S)
{
    TDecParts p;
    QString t = Dec(S);
    if (t.startsWith(QLatin1Char('-'))) {
        p.Neg = true;
        t = t.mid(1);
    }
    const int dot = t.indexOf(QLatin1Char('.'));
    p.Int = dot < 0 ? t : t.left(dot);
    p.Frac = dot < 0 ? QString() : t.mid(dot + 1);
    // Without leading zeros, a longer integer part means a larger number. Zero itself ends up with
    // an empty Int.
    while (p.Int.startsWith(QLatin1Char('0')))
        p.Int.remove(0, 1);
    while (p.Frac.endsWith(QLatin1Char('0')))
        p.Frac.chop(1);
    // "-0.00" has no digits left at this point; dropping its sign makes it equal to "0".
    if (p.Int.isEmpty() && p.Frac.isEmpty())
        p.Neg = false;
    return p;
}

// Compares magnitudes and ignores Neg; the sign is the caller's concern. Both arguments must come
// from Parts, as leading zeros would spoil the comparison by length.
int CompareAbs(const TDecParts &A, const TDecParts &B)
{
    if (A.Int.size() != B.Int.size())
        return A.Int.size() < B.Int.size() ? -1 : 1;
    // With equal lengths, the text order of digits is also their numeric order.
    if (const int c = QString::compare(A.Int, B.Int); c != 0)
        return c < 0 ? -1 : 1;
    // Fractions are padded on the right to one length: 0.5 against 0.45 compares "50" with "45"
    // and gives 1.
    const int n = std::max(A.Frac.size(), B.Frac.size());
    const QString fa = A.Frac.leftJustified(n, QLatin1Char('0')), fb = B.Frac.leftJustified(n, QLatin1Char('0'));
    const int c = QString::compare(fa, fb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

// Either bound may be missing: a plan without an end shows just the "с" part, and one with no
// dates gives an empty string.
QString TChargePlan::DateRange() const
{
    QString s;
    if (Begin.isValid())
        s = QStringLiteral("с ") + Begin.toString(QStringLiteral("dd.MM.yyyy"));
    if (End.isValid())
        s += QStringLiteral(" по ") + End.toString(QStringLiteral("dd.MM.yyyy"));
    return s;
}

// A negative bound means "not set", while 0 is a real bound. 1 and 10 give "1..10", 5 and -1 give
// "5..", -1 and 10 give "..10"; with neither bound set the text is empty.
QString TChargePlan::WiresRange() const
{
    if (WiresFrom < 0 && WiresTill < 0)
        return QString();
    return (WiresFrom < 0 ? QString() : QString::number(WiresFrom)) + QStringLiteral("..")
           + (WiresTill < 0 ? QString() : QString::number(WiresTill));
}

// Limited to the accounting types whose table is CHARGE_PLANS, in any letter case. The period is
// trimmed, and NULL becomes empty text, so it can be compared with a period code directly.
QList<TChargeAccType> TChargePlanRoutines::AccountingTypes(TbuDBConnection *DB)
{
    QList<TChargeAccType> out;
    auto r = DB->Select(QStringLiteral("select accounting_type, name, coalesce(btrim(def_period), ''), service_class "
                                       "from accounting_types where upper(table_name) = 'CHARGE_PLANS' order by name"),
                        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out.append({LetterOf(*r, 0), r->GetAsString(1), r->GetAsString(2), LetterOf(*r, 3)});
    return out;
}

// The left joins keep a group whose accounting type is not found or which has no category.
// Ordering by accounting type and then name keeps the groups of one type together.
QList<TChargeGroup> TChargePlanRoutines::Groups(TbuDBConnection *DB)
{
    QList<TChargeGroup> out;
    auto r = DB->Select(
        QStringLiteral("select g.charge_plan_group_id, g.name, g.currency, g.accounting_type, g.service_class, g.stat_type, "
                       "g.period, g.is_subtable, g.is_auto, g.calc_day, g.auto_date_calc_type, g.use_wires, "
                       "g.wire_type_list, g.wire_subtype_list, g.plan_category_id, g.lock_srv_wire_for_prev, "
                       "g.is_obsolete, g.private_sg_id, g.company_id, g.company_info_id, a.name, pc.name "
                       "from charge_plan_groups g left join accounting_types a on a.accounting_type = g.accounting_type "
                       "left join plan_categories pc on pc.plan_category_id = g.plan_category_id "
                       "order by g.accounting_type, g.name, g.charge_plan_group_id"),
        TbuDBQueryOptions(), QVariantList{});
    // Columns are read by position, so a column added to the middle of the select shifts the
    // indexes after it. New ones are easiest to add at the end.
    for (; !r->Eof(); r->Next()) {
        TChargeGroup g;
        g.Id = r->GetAsInteger(0);
        g.Name = r->GetAsString(1);
        g.Currency = r->GetAsString(2);
        g.AccountingType = LetterOf(*r, 3);
        g.ServiceClass = LetterOf(*r, 4);
        g.StatType = LetterOf(*r, 5);
        g.Period = r->GetAsString(6);
        g.IsSubtable = r->GetAsInteger(7) == 1;
        g.IsAuto = r->GetAsInteger(8) == 1;
        g.CalcDay = r->GetAsInteger(9);
        // NULL gets a marker of its own here rather than 0; SaveGroup recognises kNoValue and
        // writes NULL back.
        g.AutoDateCalcType = r->IsNull(10) ? TChargeGroup::kNoValue : r->GetAsInteger(10);
        g.UseWires = r->GetAsInteger(11) == 1;
        g.WireTypeList = r->GetAsString(12);
        g.WireSubtypeList = r->GetAsString(13);
        g.PlanCategoryId = r->IsNull(14) ? 0 : r->GetAsInteger(14);
        g.LockSrvWireForPrev = r->GetAsInteger(15) == 1;
        g.IsObsolete = r->GetAsInteger(16) == 1;
        g.PrivateSgId = r->IsNull(17) ? 0 : r->GetAsInteger(17);
        g.CompanyId = r->IsNull(18) ? 0 : r->GetAsInteger(18);
        g.CompanyInfoId = r->IsNull(19) ? 0 : r->GetAsInteger(19);
        g.AccTypeName = r->GetAsString(20);
        g.CategoryName = r->GetAsString(21);
        out << g;
    }
    return out;
}

// Within a group the latest start comes first, and PostgreSQL puts plans without a start date
// before those when sorting downwards. Sums and percents are read as text to keep their exact
// digits.
QList<TChargePlan> TChargePlanRoutines::Plans(TbuDBConnection *DB)
{
    QList<TChargePlan> out;
    auto r = DB->Select(
        QStringLiteral("select charge_plan_id, charge_plan_group_id, to_char(begin_dt, 'YYYY-MM-DD'), "
                       "to_char(end_dt, 'YYYY-MM-DD'), qty_sum::text, note, can_charge_partly, discount_method_id, "
                       "discount_method_params, group_func, prepaid_mode, bw_base::text, bw_ignore_percent::text, "
                       "bw_value_type, wires_from, wires_till from charge_plans "
                       "order by charge_plan_group_id, begin_dt desc, charge_plan_id"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TChargePlan p;
        p.Id = r->GetAsInteger(0);
        p.GroupId = r->GetAsInteger(1);
        p.Begin = Day(*r, 2);
        p.End = Day(*r, 3);
        p.QtySum = r->IsNull(4) ? QString() : r->GetAsString(4);
        p.Note = r->GetAsString(5);
        p.CanChargePartly = r->GetAsInteger(6) == 1;
        p.DiscountMethodId = r->IsNull(7) ? 0 : r->GetAsInteger(7);
        p.DiscountMethodParams = r->GetAsString(8);
        p.GroupFunc = LetterOf(*r, 9);
        p.PrepaidMode = LetterOf(*r, 10);
        p.BwBase = r->IsNull(11) ? QString() : r->GetAsString(11);
        p.BwIgnorePercent = r->IsNull(12) ? QString() : r->GetAsString(12);
        p.BwValueType = LetterOf(*r, 13);
        // -1 stands for a missing bound because 0 is a possible value; SavePlan turns negatives
        // back into NULL.
        p.WiresFrom = r->IsNull(14) ? -1 : r->GetAsInteger(14);
        p.WiresTill = r->IsNull(15) ? -1 : r->GetAsInteger(15);
        out << p;
    }
    return out;
}

// A row whose unit is not in value_types is still listed, with no unit name, thanks to the left
// join; the service type has to exist. The values are appended in the order of TPrepaidRow's
// fields.
QList<TPrepaidRow> TChargePlanRoutines::Prepaid(TbuDBConnection *DB, qint64 PlanId)
{
    QList<TPrepaidRow> out;
    auto r = DB->Select(QStringLiteral("select p.service_type_id, st.name, p.prepaid_value::text, p.value_type, vt.name, "
                                       "p.use_tvalue from prepaid_service_types p "
                                       "join service_types st on st.service_type_id = p.service_type_id "
                                       "left join value_types vt on vt.value_type = p.value_type "
                                       "where p.charge_plan_id = :1 order by st.name, p.prepaid_service_type_id"),
                        TbuDBQueryOptions(), QVariantList{PlanId});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2), LetterOf(*r, 3), r->GetAsString(4),
                    r->GetAsInteger(5) == 1});
    return out;
}

// The order by lower bound matters: Rechain treats neighbours in the list as neighbouring ranges.
QList<TBwBand> TChargePlanRoutines::Bands(TbuDBConnection *DB, qint64 PlanId)
{
    QList<TBwBand> out;
    auto r = DB->Select(QStringLiteral("select value_from::text, value_to::text, tariff::text from bw_tariff_tables "
                                       "where charge_plan_id = :1 order by value_from"),
                        TbuDBQueryOptions(), QVariantList{PlanId});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1), r->GetAsString(2)});
    return out;
}

QList<qint64> TChargePlanRoutines::ServiceTypes(TbuDBConnection *DB, qint64 PlanId)
{
    QList<qint64> out;
    auto r = DB->Select(QStringLiteral("select service_type_id from charge_service_types where charge_plan_id = :1 "
                                       "order by service_type_id"),
                        TbuDBQueryOptions(), QVariantList{PlanId});
    for (; !r->Eof(); r->Next())
        out << r->GetAsInteger(0);
    return out;
}

QList<TChargeChoice> TChargePlanRoutines::Currencies(TbuDBConnection *DB)
{
    return Choices(DB, QStringLiteral("select currency, coalesce(name, currency) from currencies order by currency"));
}

QList<TChargeChoice> TChargePlanRoutines::ServiceClasses(TbuDBConnection *DB)
{
    return Choices(DB, QStringLiteral("select service_class, name from service_classes order by name"));
}

QList<TChargeCategory> TChargePlanRoutines::Categories(TbuDBConnection *DB)
{
    // A category whose accounting type is unknown passes, as a common one does.
    QList<TChargeCategory> out;
    // The accounting type may be NULL or name a type that is gone; both leave a.accounting_type
    // NULL after the join and pass the filter. Categories of types kept in other tables are left
    // out.
    auto r = DB->Select(QStringLiteral("select pc.plan_category_id, pc.name, coalesce(pc.accounting_type, '') "
                                       "from plan_categories pc "
                                       "left join accounting_types a on a.accounting_type = pc.accounting_type "
                                       "where a.accounting_type is null or upper(a.table_name) = 'CHARGE_PLANS' "
                                       "order by pc.name, pc.plan_category_id"),
                        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        const QString t = r->GetAsString(2);
        out.append({r->GetAsInteger(0), r->GetAsString(1), t.isEmpty() ? QChar() : t.at(0)});
    }
    return out;
}

// Distinct works on the pair, so a type stored under two names would appear twice.
QList<TChargeChoice> TChargePlanRoutines::StatTypes(TbuDBConnection *DB)
{
    return Choices(DB, QStringLiteral("select distinct stat_type, name from stat_types order by name"));
}

QList<TChargeChoice> TChargePlanRoutines::ValueTypes(TbuDBConnection *DB)
{
    return Choices(DB, QStringLiteral("select value_type, name from value_types order by name"));
}

// Units without a service class suit any class and are offered too. A null ServiceClass lifts the
// filter; the ::varchar casts give the parameter a type even when it is NULL.
QList<TChargeChoice> TChargePlanRoutines::ValueTypesOf(TbuDBConnection *DB, QChar ServiceClass)
{
    return Choices(DB,
                   QStringLiteral("select value_type, name from value_types "
                                  "where :1::varchar is null or service_class is null or service_class = :1::varchar "
                                  "order by name"),
                   {Letter(ServiceClass)});
}

// AllowedCodes is a run of codes, not a separated list: with "AC" the types A and C pass and B
// does not. Empty text is bound as NULL and lets every type through.
QList<TChargeChoice> TChargePlanRoutines::WireTypes(TbuDBConnection *DB, const QString &AllowedCodes)
{
    return Choices(DB, QStringLiteral("select wire_type, name from wire_types "
                                      "where :1::varchar is null or strpos(:1::varchar, wire_type) > 0 order by name"),
                   {Text(AllowedCodes)});
}

// Follows the same rule for codes as WireTypes. A subtype without a wire type appears just when
// there is no restriction, since strpos of NULL is NULL and fails the test.
QList<QStringList> TChargePlanRoutines::WireSubtypes(TbuDBConnection *DB, const QString &AllowedCodes)
{
    QList<QStringList> out;
    auto r = DB->Select(QStringLiteral("select s.wire_subtype_id::text, s.name, coalesce(t.name, ''), coalesce(s.wire_type, '') "
                                       "from wire_subtypes s left join wire_types t on t.wire_type = s.wire_type "
                                       "where :1::varchar is null or strpos(:1::varchar, s.wire_type) > 0 "
                                       "order by t.name, s.name, s.wire_subtype_id"),
                        TbuDBQueryOptions(), QVariantList{Text(AllowedCodes)});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1), r->GetAsString(2), r->GetAsString(3)});
    return out;
}

// Stricter than ValueTypesOf: once a class or accounting type is given, service types that have
// none are left out. The two filters work independently, and a null letter switches its own one
// off.
QList<TChargeChoice> TChargePlanRoutines::ServiceTypesOf(TbuDBConnection *DB, QChar ServiceClass, QChar AccountingType)
{
    return Choices(DB, QStringLiteral("select service_type_id::text, name from service_types "
                                      "where (:1::varchar is null or service_class = :1::varchar) "
                                      "and (:2::varchar is null or accounting_type = :2::varchar) order by name"),
                   {Letter(ServiceClass), Letter(AccountingType)});
}

// The function name follows in brackets when there is one; otherwise the concatenation yields NULL
// and coalesce drops the brackets with it. Methods without a class are offered for any class.
QList<TChargeChoice> TChargePlanRoutines::StatMethods(TbuDBConnection *DB, QChar ServiceClass)
{
    return Choices(DB, QStringLiteral("select discount_method_id::text, name || coalesce(' (' || ufunc_name || ')', '') "
                                      "from discount_methods where discount_type = 'S' "
                                      "and (:1::varchar is null or service_class is null or service_class = :1::varchar) "
                                      "order by name"),
                   {Letter(ServiceClass)});
}

// Empty text means either that the method has no function or that there is no such method.
QString TChargePlanRoutines::MethodFunction(TbuDBConnection *DB, qint64 MethodId)
{
    auto r = DB->Select(QStringLiteral("select coalesce(ufunc_name, '') from discount_methods where discount_method_id = :1"),
                        TbuDBQueryOptions(), QVariantList{MethodId});
    return r->Eof() ? QString() : r->GetAsString(0);
}

namespace {
// Runs a query with Id as its one parameter and returns the first Cols columns as text, NULL as an
// empty string. Cols must not exceed the number of columns selected.
QList<QStringList> Rows(TbuDBConnection *DB, const QString &Sql, qint64 Id, int Cols)
{
    QList<QStringList> out;
    auto r = DB->Select(Sql, TbuDBQueryOptions(), QVariantList{Id});
    for (; !r->Eof(); r->Next()) {
        QStringList row;
        for (int c = 0; c < Cols; ++c)
            row << (r->IsNull(c) ? QString() : r->GetAsString(c));
        out << row;
    }
    return out;
}
} // namespace

QList<QStringList> TChargePlanRoutines::MethodParams(TbuDBConnection *DB, qint64 MethodId)
{
    return Rows(DB, QStringLiteral("select param_no::text, param_name from discount_ufunc_params "
                                   "where discount_method_id = :1 order by param_no"),
                MethodId, 2);
}

// Where the function has no entry in discount_funcs, its code is shown in place of the name. The 7
// has to follow the number of columns in the select.
QList<QStringList> TChargePlanRoutines::MethodDetails(TbuDBConnection *DB, qint64 MethodId)
{
    return Rows(DB, QStringLiteral("select coalesce(f.name, d.discount_func), d.value_from::text, d.value_to::text, "
                                   "d.b_value::text, d.priority::text, f.remark, d.expression from discount_details d "
                                   "left join discount_funcs f on f.discount_func = d.discount_func "
                                   "where d.discount_method_id = :1 "
                                   "order by f.name, d.value_from, d.value_to, d.b_value, d.priority"),
                MethodId, 7);
}

// Gives text for display: client, contract and service group on three lines, each indented deeper
// than the one before. An id of 0 or less means no individual group and is answered without a
// query.
QString TChargePlanRoutines::PrivateGroupText(TbuDBConnection *DB, qint64 ServiceGroupId)
{
    if (ServiceGroupId <= 0)
        return QStringLiteral("(нет)");
    auto r = DB->Select(QStringLiteral("select coalesce(c.name, ''), coalesce(cc.ident, ''), sg.name "
                                       "from service_groups sg left join client_contracts cc on cc.contract_id = sg.contract_id "
                                       "left join clients c on c.client_id = cc.client_id where sg.service_group_id = :1"),
                        TbuDBQueryOptions(), QVariantList{ServiceGroupId});
    // The contract and client are left-joined, so no row here means that the service group itself
    // is missing, not merely its contract.
    if (r->Eof())
        return QStringLiteral("! Группа #%1 не найдена").arg(ServiceGroupId);
    return QStringLiteral("• ") + r->GetAsString(0) + QStringLiteral("\n  • ") + r->GetAsString(1) + QStringLiteral("\n    • ")
           + r->GetAsString(2);
}

QString TChargePlanRoutines::ServiceTypeClass(TbuDBConnection *DB, qint64 ServiceTypeId)
{
    auto r = DB->Select(QStringLiteral("select coalesce(service_class, '') from service_types where service_type_id = :1"),
                        TbuDBQueryOptions(), QVariantList{ServiceTypeId});
    return r->Eof() ? QString() : r->GetAsString(0);
}

// The result has the form that WireTypes and WireSubtypes take as AllowedCodes. Empty text, given
// for no class, an unknown class or a class without a list, restricts nothing there.
QString TChargePlanRoutines::ClassWireTypes(TbuDBConnection *DB, QChar ServiceClass)
{
    if (ServiceClass.isNull())
        return QString();
    auto r = DB->Select(QStringLiteral("select coalesce(wire_types, '') from service_classes where service_class = :1"),
                        TbuDBQueryOptions(), QVariantList{QString(ServiceClass)});
    return r->Eof() ? QString() : r->GetAsString(0);
}

// Draws the number before the plan is stored, so an id above 0 does not prove that the plan
// exists; SavePlan is therefore told IsNew separately. A number that goes unused leaves a gap, as
// sequences are not rolled back.
qint64 TChargePlanRoutines::NewPlanId(TbuDBConnection *DB)
{
    return Scalar(DB, QStringLiteral("select nextval('charge_plans_seq')"), {});
}

// Returns the id the routine answers with, which for a new group (Id 0, sent as NULL) is the way
// to learn it. A refusal by the database passes to the caller as an exception after the rollback
// in TWork.
qint64 TChargePlanRoutines::SaveGroup(TbuDBConnection *DB, const TChargeGroup &G)
{
    TWork work(DB);
    // The values are bound by position in the order of the routine's parameters, and flags go as 1
    // or 0. Swapping two neighbours of the same type would raise no error and store them in each
    // other's place.
    const qint64 id = Scalar(
        DB,
        QStringLiteral("select bvx_charge.save_group(:1, :2, :3, :4, :5, :6, :7, :8, :9, :10, :11, :12, :13, :14, :15, "
                       ":16, :17, :18, :19, :20)"),
        {Id(G.Id), G.Name, Text(G.Currency), Letter(G.AccountingType), Text(G.Period), qint64(G.IsSubtable ? 1 : 0),
         qint64(G.IsAuto ? 1 : 0), Letter(G.ServiceClass), G.CalcDay,
         G.AutoDateCalcType == TChargeGroup::kNoValue ? QVariant() : QVariant(G.AutoDateCalcType),
         qint64(G.UseWires ? 1 : 0), Text(G.WireTypeList), Text(G.WireSubtypeList), Id(G.PlanCategoryId),
         qint64(G.LockSrvWireForPrev ? 1 : 0), qint64(G.IsObsolete ? 1 : 0), Letter(G.StatType), Id(G.PrivateSgId),
         Id(G.CompanyId), Id(G.CompanyInfoId)});
    work.Done();
    return id;
}

// The plan and its three lists go in a single call, so they are stored together or not at all. The
// lists are passed whole, not as differences from the stored ones.
qint64 TChargePlanRoutines::SavePlan(TbuDBConnection *DB, const TChargePlan &P, bool IsNew,
                                     const QList<TPrepaidRow> &Prepaid, const QList<TBwBand> &Bands,
                                     const QList<qint64> &ServiceTypes)
{
    // Numbers go as JSON strings: the routine reads them as numeric, exactly as typed.
    QJsonArray prepaid, bands;
    for (const TPrepaidRow &r : Prepaid)
        prepaid.append(QJsonObject{{QStringLiteral("service_type_id"), QString::number(r.ServiceTypeId)},
                                   {QStringLiteral("prepaid_value"), Dec(r.PrepaidValue)},
                                   {QStringLiteral("value_type"), r.ValueType.isNull() ? QString() : QString(r.ValueType)},
                                   {QStringLiteral("use_tvalue"), r.UseTValue ? QStringLiteral("1") : QStringLiteral("0")}});
    // An empty upper bound is sent as -1, the same mark that Rechain gives to an open last band.
    for (const TBwBand &b : Bands)
        bands.append(QJsonObject{{QStringLiteral("value_from"), Dec(b.From)},
                                 {QStringLiteral("value_to"), Dec(b.To).isEmpty() ? QStringLiteral("-1") : Dec(b.To)},
                                 {QStringLiteral("tariff"), Dec(b.Tariff)}});
    // Builds a PostgreSQL array literal: 3 and 7 give "{3,7}", and an empty list gives "{}", which
    // is a valid empty array.
    QStringList types;
    for (qint64 t : ServiceTypes)
        types << QString::number(t);
    // Opened after the lists are ready, so the transaction spans just the routine call.
    TWork work(DB);
    // A plan without a group function is sent with 'S', so NULL does not reach the routine there.
    // Negative resource bounds become NULL, the reverse of what Plans does on reading.
    const qint64 id = Scalar(
        DB,
        QStringLiteral("select bvx_charge.save_plan(:1, :2, :3, :4, :5, :6::numeric, :7, :8, :9, :10, :11, :12, "
                       ":13::numeric, :14, :15::numeric, :16, :17, :18::jsonb, :19::jsonb, :20::bigint[])"),
        {Id(P.Id), IsNew, P.GroupId, DayBind(P.Begin), DayBind(P.End), DecBind(P.QtySum), Text(P.Note),
         qint64(P.CanChargePartly ? 1 : 0), Id(P.DiscountMethodId), Text(P.DiscountMethodParams),
         Letter(P.GroupFunc.isNull() ? QChar(u'S') : P.GroupFunc), Letter(P.PrepaidMode), DecBind(P.BwBase),
         Letter(P.BwValueType), DecBind(P.BwIgnorePercent), P.WiresFrom < 0 ? QVariant() : QVariant(P.WiresFrom),
         P.WiresTill < 0 ? QVariant() : QVariant(P.WiresTill),
         QString::fromUtf8(QJsonDocument(prepaid).toJson(QJsonDocument::Compact)),
         QString::fromUtf8(QJsonDocument(bands).toJson(QJsonDocument::Compact)),
         QLatin1Char('{') + types.join(QLatin1Char(',')) + QLatin1Char('}')});
    work.Done();
    return id;
}

// Takes just part of both structures: fields of G and P not listed here, such as the category or
// prepaid mode, have no effect on what is sent.
qint64 TChargePlanRoutines::QuickPlan(TbuDBConnection *DB, const TChargeGroup &G, const TChargePlan &P)
{
    TWork work(DB);
    const qint64 id = Scalar(DB,
                             QStringLiteral("select bvx_charge.quick_plan(:1, :2, :3, :4, :5, :6, :7, :8, :9, :10, :11, "
                                            ":12::numeric, :13)"),
                             {G.Name, Id(G.PrivateSgId), Letter(G.AccountingType), Text(G.Currency), Text(G.Period),
                              G.CalcDay, qint64(G.IsAuto ? 1 : 0), qint64(G.UseWires ? 1 : 0), Text(G.WireTypeList),
                              DayBind(P.Begin), DayBind(P.End), DecBind(P.QtySum), Text(P.Note)});
    work.Done();
    return id;
}

// A PlanId of 0 reaches the function as NULL, while GroupId is passed as it is.
QStringList TChargePlanRoutines::LinkedServices(TbuDBConnection *DB, qint64 GroupId, qint64 PlanId)
{
    QStringList out;
    auto r = DB->Select(QStringLiteral("select u from bvx_charge.linked_services(:1, :2) u"), TbuDBQueryOptions(),
                        QVariantList{GroupId, Id(PlanId)});
    for (; !r->Eof(); r->Next())
        out << r->GetAsString(0);
    return out;
}

void TChargePlanRoutines::Delete(TbuDBConnection *DB, qint64 GroupId, qint64 PlanId, bool ClearLinks)
{
    TWork work(DB);
    // Execute takes the arguments before the options, the other way round from Select.
    DB->Execute(QStringLiteral("call bvx_charge.delete_plan(:1, :2, :3)"), QVariantList{GroupId, Id(PlanId), ClearLinks},
                TbuDBQueryOptions());
    work.Done();
}

// Restores the chain of bands after a change: the band following After must start where After
// ends, and with After below 0 the first band must start at Base. Bands swallowed by the change
// are removed. With 0..10, 10..20, 20..30 and the first end changed to 25, the second would be
// 25..20 and goes, and the third becomes 25..30.
void TChargePlanRoutines::Rechain(QList<TBwBand> &Bands, const QString &Base, int After)
{
    for (;;) {
        // The band to repair keeps this index after a removal, because the next one moves into its
        // place. An empty list, or After being the last band, ends the work here.
        const int fix = After < 0 ? 0 : After + 1;
        if (fix >= Bands.size())
            return;
        TBwBand &b = Bands[fix];
        b.From = After < 0 ? Dec(Base) : Bands[After].To;
        // A band without an upper bound cannot be swallowed, so its new lower bound is enough.
        if (b.Open())
            return;
        // An empty range goes too: a band 10..20 with a new start of 20 is removed. The reference
        // b is invalid after that, hence the fresh start of the loop.
        if (CompareDecimal(b.From, b.To) >= 0) {
            Bands.removeAt(fix);
            continue;
        }
        // When the base has moved and a single band is left, it is opened so that the values above
        // it stay covered.
        if (After < 0 && fix == Bands.size() - 1)
            b.To = QStringLiteral("-1");
        return;
    }
}

// Works on the text itself, so long sums are not rounded as they would be in a double: "1,50"
// equals "1.5", and digits far after the point still count. Gives -1, 0 or 1.
int TChargePlanRoutines::CompareDecimal(const QString &A, const QString &B)
{
    const bool ea = Dec(A).isEmpty(), eb = Dec(B).isEmpty();
    // Empty text sorts before any number, negative ones included, and equals other empty text.
    if (ea || eb)
        return ea == eb ? 0 : (ea ? -1 : 1);
    const TDecParts a = Parts(A), b = Parts(B);
    if (a.Neg != b.Neg)
        return a.Neg ? -1 : 1;
    const int c = CompareAbs(a, b);
    // For two negatives the larger magnitude is the smaller number: for -2 and -1.5 CompareAbs
    // gives 1, and the result is -1.
    return a.Neg ? -c : c;
}

// Discount and minimum-payment plans in the database (see the header).
#include "packages/data/discount_minpay_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

namespace {

// Reads a column that the query has already formatted as 'YYYY-MM-DD' text. A NULL gives an
// invalid QDate, which stands for "no date" here: DayBind turns it back into NULL and DateRange
// leaves it out.
QDate Day(const TbuDBRecords &R, int Col)
{
    return R.IsNull(Col) ? QDate() : QDate::fromString(R.GetAsString(Col), QStringLiteral("yyyy-MM-dd"));
}

// The counterpart of Day for writes: a valid date is bound as a date and time at midnight, an
// invalid one as NULL, so an open end of a plan stays open when it is saved again.
QVariant DayBind(const QDate &D)
{
    return D.isValid() ? QVariant(QDateTime(D, QTime(0, 0))) : QVariant();
}

// Zero and negative ids are bound as NULL. The default 0 of the structs therefore reaches the
// database as "none" for a reference and as "no id yet" for a new row. IdOf is the way back.
QVariant Id(qint64 V)
{
    return V > 0 ? QVariant(V) : QVariant();
}

// Blank text becomes NULL and other text loses its outer spaces, so "  " and "" are stored alike.
QVariant Text(const QString &S)
{
    return S.trimmed().isEmpty() ? QVariant() : QVariant(S.trimmed());
}

QVariant Letter(QChar C)
{
    return C.isNull() ? QVariant() : QVariant(QString(C));
}

// Takes the first character only. A NULL column and an empty string both give the null QChar,
// which Letter binds as NULL again.
QChar LetterOf(const TbuDBRecords &R, int Col)
{
    const QString s = R.IsNull(Col) ? QString() : R.GetAsString(Col);
    return s.isEmpty() ? QChar() : s.at(0);
}

// NULL becomes 0, the "none" value that Id turns back into NULL on a save.
qint64 IdOf(const TbuDBRecords &R, int Col)
{
    return R.IsNull(Col) ? 0 : R.GetAsInteger(Col);
}

// Bound as a bigint[] literal built from numbers only.
QString IdArray(const QList<qint64> &Ids)
{
    QStringList s;
    for (qint64 i : Ids)
        s << QString::number(i);
    // Ids 3 and 7 give "{3,7}". No ids give "{}", which is an empty array and not NULL, so the
    // routine can tell an emptied list from an absent one.
    return QStringLiteral("{") + s.join(QLatin1Char(',')) + QStringLiteral("}");
}

// Brings a typed sum to the form the numeric cast takes: "1 234,50" becomes "1234.50". The text is
// never turned into a double, so no digits are lost. It does not check that the result is a
// number; that is left to the cast in the statement.
QString Dec(const QString &S)
{
    QString t = S.trimmed();
    t.remove(QLatin1Char(' '));
    // The no-break space is a common thousands separator in formatted or pasted numbers, and
    // removing plain spaces does not catch it.
    t.remove(QChar(0x00A0));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t;
}

QString PeriodName(const QString &Code)
{
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("DD"), QStringLiteral("День")},   {QStringLiteral("MM"), QStringLiteral("Месяц")},
        {QStringLiteral("YYYY"), QStringLiteral("Год")},  {QStringLiteral("W"), QStringLiteral("Неделя")},
        {QStringLiteral("Q"), QStringLiteral("Квартал")}, {QStringLiteral("ANY"), QStringLiteral("Без периода")}};
    for (const auto &p : list)
        if (p.first == Code)
            return p.second;
    // A code outside the list is shown as it is, so an unknown period stays visible instead of
    // turning blank.
    return Code;
}

// One write: inside the caller's transaction a savepoint, else a transaction of its own.
class TWork
{
public:
    explicit TWork(TbuDBConnection *DB) : FDB(DB)
    {
        // Decided once and kept, because Done and the destructor must end exactly what was started
        // here, a savepoint or a transaction, whatever state the connection reports later.
        FNested = FDB->InTransaction() || FDB->InWriteTransaction();
        if (FNested)
            FDB->Execute(QStringLiteral("savepoint plan_kind_work"), QVariantList{}, {});
        else
            FDB->StartTransaction();
    }
    // Runs on every way out. Unless Done has finished, the work is undone, so an exception between
    // the constructor and Done needs no handling by the caller. In the nested case only the work
    // since the savepoint is lost; the caller's earlier changes stay.
    ~TWork()
    {
        if (FDone)
            return;
        // A destructor may run while another exception is unwinding the stack, and one escaping
        // from here would end the program.
        try {
            if (FNested)
                FDB->Execute(QStringLiteral("rollback to savepoint plan_kind_work"), QVariantList{}, {});
            else
                FDB->Rollback();
        } catch (const std::exception &) {
            // The error that brought us here is the one to report.
        }
    }
    // Must be the last step of a write: whatever throws before it leads to a rollback.
    void Done()
    {
        if (FNested)
            FDB->Execute(QStringLiteral("release savepoint plan_kind_work"), QVariantList{}, {});
        else
            FDB->Commit();
        // Set only after the release or commit went through, so if that itself throws, the
        // destructor still rolls back.
        FDone = true;
    }

private:
    TbuDBConnection *FDB;
    bool FNested = false, FDone = false;
};

// Runs a routine called through a select and returns its first column as the id, or 0 when there
// is no row or the value is NULL. All the Save methods go through here, so each of them is one
// TWork.
qint64 WriteScalar(TbuDBConnection *DB, const QString &Sql, const QVariantList &Args)
{
    TWork work(DB);
    qint64 id = 0;
    {
        // The inner block ends the life of the result set before Done releases the savepoint or
        // commits.
        auto r = DB->Select(Sql, TbuDBQueryOptions(), Args);
        id = r->Eof() || r->IsNull(0) ? 0 : r->GetAsInteger(0);
    }
    work.Done();
    return id;
}

// Keeps the order of the query, so a caller that needs a certain order must ask for it in the SQL.
QList<qint64> Ids(TbuDBConnection *DB, const QString &Sql, const QVariantList &Args)
{
    QList<qint64> out;
    auto r = DB->Select(Sql, TbuDBQueryOptions(), Args);
    for (; !r->Eof(); r->Next())
        out << r->GetAsInteger(0);
    return out;
}

// Reads by position, so it depends on the select list of GroupSelect: the two must change
// together. Columns 0 to 14 are common to both kinds, and the extra ones of a kind start at 15.
void ReadCommon(const TbuDBRecords &R, TSimplePlanGroup &G)
{
    // id, name, currency, stat_type, period, is_auto, calc_day, use_wires, wire_type_list,
    // plan_category_id, private_sg_id, company_id, company_info_id, stat name, category name
    G.Id = R.GetAsInteger(0);
    G.Name = R.GetAsString(1);
    G.Currency = R.GetAsString(2);
    G.StatType = LetterOf(R, 3);
    G.Period = R.GetAsString(4);
    G.IsAuto = R.GetAsInteger(5) == 1;
    G.CalcDay = R.GetAsInteger(6);
    G.UseWires = R.GetAsInteger(7) == 1;
    G.WireTypeList = R.GetAsString(8);
    G.PlanCategoryId = IdOf(R, 9);
    G.PrivateSgId = IdOf(R, 10);
    G.CompanyId = IdOf(R, 11);
    G.CompanyInfoId = IdOf(R, 12);
    G.StatTypeName = R.GetAsString(13);
    G.CategoryName = R.GetAsString(14);
    G.PeriodName = PeriodName(G.Period);
}

// Builds the group query for either kind. Extra is added right after the last common column, so it
// must begin with a comma, as in ", g.auto_date_calc_type", which then becomes column 15. The left
// joins keep groups that have no statistics type or category.
QString GroupSelect(const QString &Table, const QString &Key, const QString &Extra)
{
    return QStringLiteral("select g.%2, g.name, g.currency, g.stat_type, g.period, g.is_auto, g.calc_day, g.use_wires, "
                          "g.wire_type_list, g.plan_category_id, g.private_sg_id, g.company_id, g.company_info_id, "
                          "st.name, pc.name%3 from %1 g left join stat_types st on st.stat_type = g.stat_type "
                          "left join plan_categories pc on pc.plan_category_id = g.plan_category_id "
                          "order by g.name, g.%2")
        .arg(Table, Key, Extra);
}

} // namespace

// An invalid date leaves its part out, and a plan with neither date gives an empty string.
QString TSimplePlan::DateRange() const
{
    QString s;
    if (Begin.isValid())
        s = QStringLiteral("с ") + Begin.toString(QStringLiteral("dd.MM.yyyy"));
    if (End.isValid())
        s += QStringLiteral(" по ") + End.toString(QStringLiteral("dd.MM.yyyy"));
    return s;
}

QList<TDiscountGroup> TDiscountMinPayRoutines::DiscountGroups(TbuDBConnection *DB)
{
    QList<TDiscountGroup> out;
    auto r = DB->Select(GroupSelect(QStringLiteral("discount_plan_groups"), QStringLiteral("discount_plan_group_id"),
                                    QStringLiteral(", g.auto_date_calc_type")),
                        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TDiscountGroup g;
        ReadCommon(*r, g);
        // First column after the common ones; NULL is read as 0.
        g.AutoDateCalcType = IdOf(*r, 15);
        out << g;
    }
    return out;
}

QList<TMinPayGroup> TDiscountMinPayRoutines::MinPayGroups(TbuDBConnection *DB)
{
    QList<TMinPayGroup> out;
    auto r = DB->Select(GroupSelect(QStringLiteral("minpaymt_plan_groups"), QStringLiteral("minpaymt_plan_group_id"),
                                    QStringLiteral(", g.is_subtable, g.use_wires_separate, g.charge_type")),
                        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TMinPayGroup g;
        ReadCommon(*r, g);
        // Columns 15 to 17 follow the order of the extra columns passed to GroupSelect above.
        g.IsSubtable = r->GetAsInteger(15) == 1;
        g.UseWiresSeparate = r->GetAsInteger(16) == 1;
        g.ChargeType = LetterOf(*r, 17);
        out << g;
    }
    return out;
}

QList<TDiscountPlan> TDiscountMinPayRoutines::DiscountPlans(TbuDBConnection *DB)
{
    QList<TDiscountPlan> out;
    // One query brings the plans of all groups, sorted by group and then latest start first;
    // GroupId tells them apart. The dates are formatted as text because Day parses that form, and
    // the left join keeps plans without a method.
    auto r = DB->Select(QStringLiteral("select p.discount_plan_id, p.discount_plan_group_id, to_char(p.begin_dt, 'YYYY-MM-DD'), "
                                       "to_char(p.end_dt, 'YYYY-MM-DD'), p.note, p.group_func, p.discount_method_id, "
                                       "p.discount_method_params, m.name, p.sort_type from discount_plans p "
                                       "left join discount_methods m on m.discount_method_id = p.discount_method_id "
                                       "order by p.discount_plan_group_id, p.begin_dt desc, p.discount_plan_id"),
                        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TDiscountPlan p;
        p.Id = r->GetAsInteger(0);
        p.GroupId = r->GetAsInteger(1);
        p.Begin = Day(*r, 2);
        p.End = Day(*r, 3);
        p.Note = r->GetAsString(4);
        p.GroupFunc = LetterOf(*r, 5);
        p.MethodId = IdOf(*r, 6);
        p.MethodParams = r->GetAsString(7);
        p.MethodName = r->GetAsString(8);
        p.SortType = LetterOf(*r, 9);
        out << p;
    }
    return out;
}

QList<TMinPayPlan> TDiscountMinPayRoutines::MinPayPlans(TbuDBConnection *DB)
{
    QList<TMinPayPlan> out;
    // The sum is cast to text so that it arrives with its exact decimals and can be saved back
    // unchanged through Dec.
    auto r = DB->Select(QStringLiteral("select minpaymt_plan_id, minpaymt_plan_group_id, to_char(begin_dt, 'YYYY-MM-DD'), "
                                       "to_char(end_dt, 'YYYY-MM-DD'), note, group_func, qty_sum::text from minpaymt_plans "
                                       "order by minpaymt_plan_group_id, begin_dt desc, minpaymt_plan_id"),
                        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TMinPayPlan p;
        p.Id = r->GetAsInteger(0);
        p.GroupId = r->GetAsInteger(1);
        p.Begin = Day(*r, 2);
        p.End = Day(*r, 3);
        p.Note = r->GetAsString(4);
        p.GroupFunc = LetterOf(*r, 5);
        p.QtySum = r->GetAsString(6);
        out << p;
    }
    return out;
}

QList<TPlanCategoryRow> TDiscountMinPayRoutines::Categories(TbuDBConnection *DB, TKind Kind)
{
    // A discount category may also be of an accounting type that names no table.
    QList<TPlanCategoryRow> out{{0, QStringLiteral("Без категории"), QString()}};
    // The table name is compared in upper case with the constant of KindTable. The second
    // parameter is true for discounts only: it also lets in categories with no accounting type, or
    // with one whose table is NULL. For minimum payments it is false, so only the table match
    // counts.
    auto r = DB->Select(QStringLiteral("select pc.plan_category_id, pc.name, coalesce(a.name, '') from plan_categories pc "
                                       "left join accounting_types a on a.accounting_type = pc.accounting_type "
                                       "where upper(a.table_name) = :1 or (:2 and (a.accounting_type is null "
                                       "or a.table_name is null)) order by pc.name, pc.plan_category_id"),
                        TbuDBQueryOptions(),
                        QVariantList{KindTable(Kind), Kind == kDiscount});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2)});
    return out;
}

QList<TPlanChoice> TDiscountMinPayRoutines::StatTypes(TbuDBConnection *DB, QChar AccountingType)
{
    QList<TPlanChoice> out;
    // A null letter is bound as NULL and lets every type through. Otherwise the letter is searched
    // in the list as text: for 'B' in "AB" strpos gives 2, so the type is taken. The casts give
    // the parameter a type even when it is NULL.
    auto r = DB->Select(QStringLiteral("select stat_type, name from stat_types where accounting_types is null "
                                       "or :1::varchar is null or strpos(accounting_types, :1::varchar) > 0 order by name"),
                        TbuDBQueryOptions(), QVariantList{Letter(AccountingType)});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1)});
    return out;
}

QList<TPlanChoice> TDiscountMinPayRoutines::Companies(TbuDBConnection *DB)
{
    QList<TPlanChoice> out;
    // The id is cast to text because TPlanChoice keeps its code as a string.
    auto r = DB->Select(QStringLiteral("select company_id::text, name from companies order by name, company_id"),
                        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1)});
    return out;
}

QList<TCompanyBranch> TDiscountMinPayRoutines::CompanyBranches(TbuDBConnection *DB)
{
    QList<TCompanyBranch> out;
    auto r = DB->Select(QStringLiteral("select company_info_id, company_id, code from company_info order by code, company_info_id"),
                        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), IdOf(*r, 1), r->GetAsString(2)});
    return out;
}

QList<qint64> TDiscountMinPayRoutines::DiscountServiceTypes(TbuDBConnection *DB, qint64 PlanId, QChar Set)
{
    // Set is compared with is_disc_srv_type, so one call returns one of the plan's two lists, in
    // its seq order with the id settling ties.
    return Ids(DB, QStringLiteral("select service_type_id from discount_service_types where discount_plan_id = :1 "
                                  "and is_disc_srv_type = :2 order by seq, service_type_id"),
               {PlanId, QString(Set)});
}

QList<qint64> TDiscountMinPayRoutines::MinPayServiceTypes(TbuDBConnection *DB, qint64 PlanId)
{
    return Ids(DB, QStringLiteral("select service_type_id from minpaymt_service_types where minpaymt_plan_id = :1 "
                                  "order by service_type_id"),
               {PlanId});
}

qint64 TDiscountMinPayRoutines::SaveDiscountGroup(TbuDBConnection *DB, const TDiscountGroup &G)
{
    // Arguments are bound by position and must match the routine's parameters. The date
    // calculation type is sent only for an automatic group and the wire list only when wires are
    // used; otherwise NULL goes in, whatever the struct still holds. Flags travel as 1 or 0.
    return WriteScalar(DB,
                       QStringLiteral("select bvx_discount.save_group(:1, :2, :3, :4, :5, :6, :7, :8, :9, :10, :11, :12, "
                                      ":13, :14)"),
                       {Id(G.Id), G.Name, Text(G.Currency), Letter(G.StatType), Text(G.Period), qint64(G.IsAuto ? 1 : 0),
                        G.CalcDay, G.IsAuto ? QVariant(G.AutoDateCalcType) : QVariant(), qint64(G.UseWires ? 1 : 0),
                        G.UseWires ? Text(G.WireTypeList) : QVariant(), Id(G.PlanCategoryId), Id(G.PrivateSgId),
                        Id(G.CompanyId), Id(G.CompanyInfoId)});
}

qint64 TDiscountMinPayRoutines::SaveDiscountPlan(TbuDBConnection *DB, const TDiscountPlan &P,
                                                 const QList<qint64> &DiscTypes, const QList<qint64> &StatTypes)
{
    // Both service type lists go in the same call as the plan, so a failure leaves neither a plan
    // without its types nor types without their plan. The discounted list comes before the
    // statistics one; swapping them would raise no error, as both are bigint arrays.
    return WriteScalar(DB,
                       QStringLiteral("select bvx_discount.save_plan(:1, :2, :3, :4, :5, :6, :7, :8, :9, "
                                      ":10::bigint[], :11::bigint[])"),
                       {Id(P.Id), P.GroupId, DayBind(P.Begin), DayBind(P.End), Text(P.Note), Id(P.MethodId),
                        Text(P.MethodParams), Letter(P.GroupFunc), Letter(P.SortType), IdArray(DiscTypes),
                        IdArray(StatTypes)});
}

qint64 TDiscountMinPayRoutines::SaveMinPayGroup(TbuDBConnection *DB, const TMinPayGroup &G)
{
    // The order differs from the discount routine: the subtable flag stands before the automatic
    // one and the charge type before the calculation day. The separate-wires flag is sent as it
    // is, even when wires are not used.
    return WriteScalar(DB,
                       QStringLiteral("select bvx_minpay.save_group(:1, :2, :3, :4, :5, :6, :7, :8, :9, :10, :11, :12, "
                                      ":13, :14, :15, :16)"),
                       {Id(G.Id), G.Name, Text(G.Currency), Letter(G.StatType), Text(G.Period),
                        qint64(G.IsSubtable ? 1 : 0), qint64(G.IsAuto ? 1 : 0), Letter(G.ChargeType), G.CalcDay,
                        qint64(G.UseWires ? 1 : 0), G.UseWires ? Text(G.WireTypeList) : QVariant(),
                        qint64(G.UseWiresSeparate ? 1 : 0), Id(G.PlanCategoryId), Id(G.PrivateSgId), Id(G.CompanyId),
                        Id(G.CompanyInfoId)});
}

qint64 TDiscountMinPayRoutines::SaveMinPayPlan(TbuDBConnection *DB, const TMinPayPlan &P,
                                               const QList<qint64> &ServiceTypes)
{
    // "1 500,00" is sent as "1500.00". An empty sum is bound as NULL below, not as 0.
    const QString sum = Dec(P.QtySum);
    return WriteScalar(DB,
                       QStringLiteral("select bvx_minpay.save_plan(:1, :2, :3, :4, :5, :6::numeric, :7, :8::bigint[])"),
                       {Id(P.Id), P.GroupId, DayBind(P.Begin), DayBind(P.End), Text(P.Note),
                        sum.isEmpty() ? QVariant() : QVariant(sum), Letter(P.GroupFunc), IdArray(ServiceTypes)});
}

QString TDiscountMinPayRoutines::KindTable(TKind Kind)
{
    // Categories compares these strings with an upper-cased column, so they have to stay in upper
    // case.
    return Kind == kDiscount ? QStringLiteral("DISCOUNT_PLANS") : QStringLiteral("MINPAYMT_PLANS");
}

// PlanId 0 is bound as NULL, which stands for the whole group, so a caller must not pass 0 when it
// means a single plan.
void TDiscountMinPayRoutines::Delete(TbuDBConnection *DB, TKind Kind, qint64 GroupId, qint64 PlanId, bool LinksConfirmed)
{
    TWork work(DB);
    // When the routine refuses with an error, the exception skips Done and TWork undoes whatever
    // the call had changed.
    DB->Execute(Kind == kDiscount ? QStringLiteral("call bvx_discount.delete_plan(:1, :2, :3)")
                                  : QStringLiteral("call bvx_minpay.delete_plan(:1, :2, :3)"),
                QVariantList{GroupId, Id(PlanId), qint64(LinksConfirmed ? 1 : 0)}, TbuDBQueryOptions());
    work.Done();
}

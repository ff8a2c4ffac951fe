/*
 * Reads payment plans with their rates, classifiers and choice lists, and passes edits to database
 * functions that save or delete a plan. Queries run inside Read and changes inside InUnit, each
 * taking the work as a lambda. A plan is attached through a link of client group, contract and
 * service group, where 0 in the program stands for null in the database. Rows are decoded by
 * column position into TPlan; on the way back the plan and its rates travel as JSON text, and
 * unset values are left out. The remaining functions supply fixed lists and captions and check a
 * typed rate.
 */
#include "bills/data/payment_plans.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "bills/data/bill_units.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <memory>

using namespace bvxbillunits;

namespace {

// Zero and negative ids become null, so an unset part of a link can be compared with the nullable
// columns.
QVariant Id(qint64 AId) { return AId > 0 ? QVariant(AId) : QVariant(); }

std::unique_ptr<TbuDBRecords> Rows(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams = {})
{
    return ADB->Select(ASql, TbuDBQueryOptions(), AParams);
}

// PlanOf reads these columns strictly in order, so any change here needs the same change there.
// Optional numbers where 0 is a real value, such as pay_delay and bind_to_payment, use -1 for
// null. The text ends after the joins with a space, ready for a where or order by clause.
const char *kPlanColumns =
    "p.payment_plan_id, coalesce(p.client_group_id, 0), coalesce(p.contract_id, 0), coalesce(p.service_group_id, 0), "
    "coalesce(p.bill_group_id, 0), coalesce(p.doc_type_id, 0), coalesce(p.pay_delay_day_group_id, 0), "
    "coalesce(p.off_delay_day_group_id, 0), coalesce(p.company_info_id, 0), coalesce(p.bind_to_payment, -1), "
    "coalesce(p.name, ''), coalesce(p.account_type, ''), coalesce(p.currency, ''), coalesce(p.period, ''), "
    "coalesce(p.delay_type, ''), coalesce(p.pay_delay_period, ''), coalesce(p.off_delay_period, ''), "
    "coalesce(p.payment_type, ''), coalesce(p.remark, ''), p.rate_date_type, coalesce(p.is_auto_payment, ''), "
    "coalesce(p.stop_on_curr_notfound, ''), coalesce(p.service_class, ''), p.oper_code, coalesce(p.pay_delay, -1), "
    "coalesce(p.off_delay, -1), coalesce(p.srv_doc_no, 0), p.nds_usage, p.fix_beg_end_dt, p.need_bet_group, "
    "p.nds_on_total, p.no_reg_account, p.search_prepaid, p.check_srv_period, p.group_be_period, p.skip_generation, "
    "p.group_sg, p.check_contract_classifier, coalesce(bg.name, ''), coalesce(dt.name, ''), coalesce(cu.name, ''), "
    "coalesce(at.name, ''), coalesce(pt.name, ''), coalesce(op.name, ''), "
    "case when p.doc_type_id is null then 1 else is_primary_doc(p.doc_type_id) end, "
    "coalesce(g.ppg_lvl, 0), coalesce(g.ppg_type, ''), coalesce(g.ppg_name, '') "
    "from payment_plans p left join bill_groups bg on bg.bill_group_id = p.bill_group_id "
    "left join doc_types dt on dt.doc_type_id = p.doc_type_id left join currencies cu on cu.currency = p.currency "
    "left join account_types at on at.account_type = p.account_type "
    "left join payment_types pt on pt.payment_type = p.payment_type left join operators_all op on op.oper_code = p.oper_code "
    "left join payment_plan_groups g on g.client_group_id is not distinct from p.client_group_id "
    "and g.contract_id is not distinct from p.contract_id and g.service_group_id is not distinct from p.service_group_id ";

// Walks the columns with one running index, so a field put in the wrong place shifts everything
// after it. The 48 columns run as ten numbers, fourteen texts, three numbers, eleven flags, six
// names and four closing values.
TPaymentPlans::TPlan PlanOf(const TbuDBRecords &R)
{
    TPaymentPlans::TPlan p;
    int i = 0;
    p.Id = R.GetAsInteger(i++);
    p.Link.ClientGroupId = R.GetAsInteger(i++);
    p.Link.ContractId = R.GetAsInteger(i++);
    p.Link.ServiceGroupId = R.GetAsInteger(i++);
    p.BillGroupId = R.GetAsInteger(i++);
    p.DocTypeId = R.GetAsInteger(i++);
    p.PayDelayDayGroupId = R.GetAsInteger(i++);
    p.OffDelayDayGroupId = R.GetAsInteger(i++);
    p.CompanyInfoId = R.GetAsInteger(i++);
    p.BindToPayment = R.GetAsInteger(i++);
    // The order of the pointers is the column order, indexes 10 to 23; it is not free to be sorted
    // or regrouped.
    for (QString *s : {&p.Name, &p.AccountType, &p.Currency, &p.Period, &p.DelayType, &p.PayDelayPeriod, &p.OffDelayPeriod,
                       &p.PaymentType, &p.Remark, &p.RateDateType, &p.IsAutoPayment, &p.StopOnCurrNotFound, &p.ServiceClass,
                       &p.OperCode})
        *s = R.GetAsWString(i++);
    p.PayDelay = R.GetAsInteger(i++);
    p.OffDelay = R.GetAsInteger(i++);
    p.SrvDocNo = R.GetAsInteger(i++);
    // Only 1 sets a flag; a null or another number is expected to read as false.
    for (bool *b : {&p.NdsUsage, &p.FixBegEndDt, &p.NeedBetGroup, &p.NdsOnTotal, &p.NoRegAccount, &p.SearchPrepaid,
                    &p.CheckSrvPeriod, &p.GroupBePeriod, &p.SkipGeneration, &p.GroupSg, &p.CheckContractClassifier})
        *b = R.GetAsInteger(i++) == 1;
    for (QString *s : {&p.BillGroupName, &p.DocTypeName, &p.CurrencyName, &p.AccountTypeName, &p.PaymentTypeName, &p.OperName})
        *s = R.GetAsWString(i++);
    // The query yields 1 for a plan without a document type, so such a plan counts as having a
    // base one.
    p.BaseDocType = R.GetAsInteger(i++) == 1;
    p.LinkLevel = int(R.GetAsInteger(i++));
    p.LinkType = R.GetAsWString(i++);
    p.LinkName = R.GetAsWString(i++);
    p.PeriodName = TPaymentPlans::PeriodName(p.Period);
    return p;
}

// Builds the object that save_plan receives. A missing key carries the state "not set", while
// flags are written out as 1 or 0 in both states. Names found through joins and the link's level,
// type and name are for display and are not sent.
QString PlanJson(const TPaymentPlans::TPlan &P)
{
    QJsonObject o;
    // Drops 0 and below, so a new plan goes out without payment_plan_id. SrvDocNo passes through
    // here too, which fits the query reading its null as 0.
    auto id = [&](const char *Name, qint64 V) {
        if (V > 0)
            o.insert(QString::fromLatin1(Name), V);
    };
    auto text = [&](const char *Name, const QString &V) {
        if (!V.isEmpty())
            o.insert(QString::fromLatin1(Name), V);
    };
    auto flag = [&](const char *Name, bool V) { o.insert(QString::fromLatin1(Name), V ? 1 : 0); };
    id("payment_plan_id", P.Id);
    id("client_group_id", P.Link.ClientGroupId);
    id("contract_id", P.Link.ContractId);
    id("service_group_id", P.Link.ServiceGroupId);
    id("bill_group_id", P.BillGroupId);
    id("doc_type_id", P.DocTypeId);
    id("pay_delay_day_group_id", P.PayDelayDayGroupId);
    id("off_delay_day_group_id", P.OffDelayDayGroupId);
    id("company_info_id", P.CompanyInfoId);
    id("srv_doc_no", P.SrvDocNo);
    // These three are tested against 0 rather than passed to id, because 0 is a value of its own.
    // A delay of 0 is sent as 0, while the -1 read from a null is left out.
    if (P.BindToPayment >= 0)
        o.insert(QStringLiteral("bind_to_payment"), P.BindToPayment);
    if (P.PayDelay >= 0)
        o.insert(QStringLiteral("pay_delay"), P.PayDelay);
    if (P.OffDelay >= 0)
        o.insert(QStringLiteral("off_delay"), P.OffDelay);
    text("name", P.Name);
    text("account_type", P.AccountType);
    text("currency", P.Currency);
    text("period", P.Period);
    text("delay_type", P.DelayType);
    text("pay_delay_period", P.PayDelayPeriod);
    text("off_delay_period", P.OffDelayPeriod);
    text("payment_type", P.PaymentType);
    text("remark", P.Remark);
    text("rate_date_type", P.RateDateType);
    text("is_auto_payment", P.IsAutoPayment);
    text("stop_on_curr_notfound", P.StopOnCurrNotFound);
    text("service_class", P.ServiceClass);
    text("oper_code", P.OperCode);
    flag("nds_usage", P.NdsUsage);
    flag("fix_beg_end_dt", P.FixBegEndDt);
    flag("need_bet_group", P.NeedBetGroup);
    flag("nds_on_total", P.NdsOnTotal);
    flag("no_reg_account", P.NoRegAccount);
    flag("search_prepaid", P.SearchPrepaid);
    flag("check_srv_period", P.CheckSrvPeriod);
    flag("group_be_period", P.GroupBePeriod);
    flag("skip_generation", P.SkipGeneration);
    flag("group_sg", P.GroupSg);
    flag("check_contract_classifier", P.CheckContractClassifier);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Gives "[]" for an empty list. CurrencyName is not sent, being just the label joined to the code.
QString RatesJson(const QList<TPaymentPlans::TRate> &ARates)
{
    QJsonArray a;
    for (const TPaymentPlans::TRate &r : ARates) {
        QJsonObject o;
        o.insert(QStringLiteral("currency"), r.Currency);
        o.insert(QStringLiteral("begin_date"), r.BeginDate.toString(Qt::ISODate));
        // Decimal text reaches the database as text: json numbers would pass through a double.
        o.insert(QStringLiteral("rate"), r.Rate);
        // Percent is written even when empty, as "0", whereas an empty RateOrHigh leaves its key
        // out.
        o.insert(QStringLiteral("percent"), r.Percent.isEmpty() ? QStringLiteral("0") : r.Percent);
        if (!r.RateOrHigh.isEmpty())
            o.insert(QStringLiteral("rate_or_high"), r.RateOrHigh);
        a.append(o);
    }
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

} // namespace

QString TPaymentPlans::TLinkGroup::DisplayName() const
{
    // With type "Договор", name "A / 12" and count 3 this gives "Договор: A / 12 (3)"; without a
    // name it gives "Договор (3)". The arg call applies to the last piece alone, so a "%1" inside
    // a name stays as it is.
    return Type + (Name.isEmpty() ? QString() : QStringLiteral(": ") + Name) + QStringLiteral(" (%1)").arg(Count);
}

QList<TPaymentPlans::TChoice> TPaymentPlans::Periods()
{
    return {{QStringLiteral("DD"), QStringLiteral("День")},     {QStringLiteral("MM"), QStringLiteral("Месяц")},
            {QStringLiteral("YYYY"), QStringLiteral("Год")},    {QStringLiteral("W"), QStringLiteral("Неделя")},
            {QStringLiteral("Q"), QStringLiteral("Квартал")},   {QStringLiteral("ANY"), QStringLiteral("Без периода")}};
}

// The labels are in the plural form that follows a number, as in "10 дней", which is why Periods
// is not reused. There is no "ANY" here.
QList<TPaymentPlans::TChoice> TPaymentPlans::DelayPeriods()
{
    return {{QStringLiteral("DD"), QStringLiteral("дней")},       {QStringLiteral("W"), QStringLiteral("недель")},
            {QStringLiteral("MM"), QStringLiteral("месяцев")},    {QStringLiteral("Q"), QStringLiteral("кварталов")},
            {QStringLiteral("YYYY"), QStringLiteral("лет")}};
}

// The empty code is a state of its own, apart from "0" for a plain no, so test for emptiness
// before comparing with "1".
QList<TPaymentPlans::TChoice> TPaymentPlans::ThreeState()
{
    return {{QString(), QStringLiteral("(по умолчанию)")}, {QStringLiteral("1"), QStringLiteral("Да")},
            {QStringLiteral("0"), QStringLiteral("Нет")}};
}

// A code outside Periods, including an empty one, gives an empty name instead of an error; PlanOf
// calls this for every row it decodes.
QString TPaymentPlans::PeriodName(const QString &ACode)
{
    for (const TChoice &c : Periods())
        if (c.Code == ACode)
            return c.Name;
    return QString();
}

// Returns the groups known to payment_plan_groups plus the chosen link when it is not among them,
// so a link without plans can still be shown and selected. That extra row has a count of 0.
QList<TPaymentPlans::TLinkGroup> TPaymentPlans::LinkGroups(TbuDBConnection *ADB, const TLink &AChosen)
{
    return Read(ADB, [&] {
        QList<TLinkGroup> out;
        // The second select describes the chosen link by its most specific part: service group,
        // then contract, then client group. A link with contract 7 alone gets level 2, "Договор"
        // and a name made of client code and contract ident; a link of three zeros gets level 0,
        // "По умолчанию" and no name. The casts give a type to parameters that may be null, and
        // the "not exists" keeps a known group from appearing twice. Sorting is by level, then
        // name.
        auto r = Rows(ADB, QStringLiteral(
            "select coalesce(client_group_id, 0), coalesce(contract_id, 0), coalesce(service_group_id, 0), ppg_lvl, ppg_type, "
            "coalesce(ppg_name, ''), cnt from payment_plan_groups union "
            "select coalesce(k.cg, 0), coalesce(k.cc, 0), coalesce(k.sg, 0), "
            "case when k.sg is not null then 3 when k.cc is not null then 2 when k.cg is not null then 1 else 0 end, "
            "case when k.sg is not null then 'Группа услуг' when k.cc is not null then 'Договор' "
            "when k.cg is not null then 'Группа клиентов' else 'По умолчанию' end, "
            "coalesce(case when k.sg is not null then str.ellipsis(c.code, 20) || ' / ' || str.ellipsis(cc.ident, 30) || ' / ' "
            "|| str.ellipsis(sg.name, 30) when k.cc is not null then str.ellipsis(c.code, 50) || ' / ' || str.ellipsis(cc.ident, 30) "
            "when k.cg is not null then cg.name end, ''), 0 "
            "from (select cast(:1 as bigint) cg, cast(:2 as bigint) cc, cast(:3 as bigint) sg) k "
            "left join client_groups cg on cg.client_group_id = k.cg left join client_contracts cc on cc.contract_id = k.cc "
            "left join clients c on c.client_id = cc.client_id left join service_groups sg on sg.service_group_id = k.sg "
            "where not exists (select 1 from payment_plan_groups g where g.client_group_id is not distinct from k.cg "
            "and g.contract_id is not distinct from k.cc and g.service_group_id is not distinct from k.sg) "
            "order by 4, 6"),
                      {Id(AChosen.ClientGroupId), Id(AChosen.ContractId), Id(AChosen.ServiceGroupId)});
        for (; !r->Eof(); r->Next()) {
            TLinkGroup g;
            g.Link = {r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsInteger(2)};
            g.Level = int(r->GetAsInteger(3));
            g.Type = r->GetAsWString(4);
            g.Name = r->GetAsWString(5);
            g.Count = r->GetAsInteger(6);
            out << g;
        }
        return out;
    });
}

// A null pointer and an empty link ask for different things: null lists the plans of every link,
// while a link of three zeros lists just those with all three columns null.
QList<TPaymentPlans::TPlan> TPaymentPlans::Plans(TbuDBConnection *ADB, const TLink *ALink)
{
    return Read(ADB, [&] {
        QList<TPlan> out;
        QString sql = QStringLiteral("select ") + QString::fromLatin1(kPlanColumns);
        QVariantList params;
        if (ALink) {
            // Null-aware comparison again, so contract 7 without a service group does not bring in
            // the plans of that contract's service groups.
            sql += QStringLiteral("where p.client_group_id is not distinct from cast(:1 as bigint) "
                                  "and p.contract_id is not distinct from cast(:2 as bigint) "
                                  "and p.service_group_id is not distinct from cast(:3 as bigint) ");
            params = {Id(ALink->ClientGroupId), Id(ALink->ContractId), Id(ALink->ServiceGroupId)};
        }
        sql += QStringLiteral("order by coalesce(g.ppg_lvl, 0), g.ppg_name, bg.name, dt.name, p.payment_plan_id");
        auto r = Rows(ADB, sql, params);
        for (; !r->Eof(); r->Next())
            out << PlanOf(*r);
        return out;
    });
}

TPaymentPlans::TPlan TPaymentPlans::Load(TbuDBConnection *ADB, qint64 AId)
{
    return Read(ADB, [&] {
        auto r = Rows(ADB, QStringLiteral("select ") + QString::fromLatin1(kPlanColumns) + QStringLiteral("where p.payment_plan_id = :1"),
                      {AId});
        // A missing id is an error here, so the caller can use the returned plan without testing
        // its Id.
        if (r->Eof())
            throw EbvxException(QStringLiteral("Условие оплаты %1 не найдено").arg(AId));
        return PlanOf(*r);
    });
}

// Amounts stay decimal text from the query to RatesJson, which avoids rounding in a double.
// trim_scale removes trailing zeros, so a stored 1.5000 arrives as "1.5".
QList<TPaymentPlans::TRate> TPaymentPlans::Rates(TbuDBConnection *ADB, qint64 APlanId)
{
    return Read(ADB, [&] {
        QList<TRate> out;
        auto r = Rows(ADB, QStringLiteral("select c.currency, coalesce(cu.name, ''), to_char(c.begin_date, 'YYYY-MM-DD'), "
                                          "trim_scale(c.rate)::text, trim_scale(c.percent)::text, "
                                          "coalesce(trim_scale(c.rate_or_high)::text, '') from payment_plan_currs c "
                                          "left join currencies cu on cu.currency = c.currency where c.payment_plan_id = :1 "
                                          "order by c.currency, c.begin_date"),
                      {APlanId});
        for (; !r->Eof(); r->Next()) {
            TRate t;
            t.Currency = r->GetAsString(0);
            t.CurrencyName = r->GetAsWString(1);
            t.BeginDate = QDate::fromString(r->GetAsString(2), Qt::ISODate);
            t.Rate = r->GetAsString(3);
            t.Percent = r->GetAsString(4);
            t.RateOrHigh = r->GetAsString(5);
            out << t;
        }
        return out;
    });
}

QList<qint64> TPaymentPlans::ClassifierIds(TbuDBConnection *ADB, qint64 APlanId)
{
    return Read(ADB, [&] {
        QList<qint64> out;
        auto r = Rows(ADB, QStringLiteral("select classifier_id from payment_plan_classifiers where payment_plan_id = :1 "
                                          "order by classifier_id"),
                      {APlanId});
        for (; !r->Eof(); r->Next())
            out << r->GetAsInteger(0);
        return out;
    });
}

// The first two columns are the code, cast to text where it is an id, and the name. The third is a
// flag that the document type list takes from is_primary_doc and the others leave at 0.
QList<TPaymentPlans::TChoice> TPaymentPlans::Choices(TbuDBConnection *ADB, TList AList)
{
    // The position in this array is the numeric value of TList, so a new list must take the same
    // place in both, and AList must stay within the array.
    static const char *const kSql[] = {
        "select doc_type_id::text, name, is_primary_doc(doc_type_id) from doc_types order by name",
        "select bill_group_id::text, name, 0 from bill_groups order by name",
        "select currency, name, 0 from currencies order by currency",
        "select account_type, name, 0 from account_types order by name",
        "select payment_type, name, 0 from payment_types order by name",
        "select day_group_id::text, name, 0 from day_groups order by name",
        "select service_class, name, 0 from service_classes order by name",
        "select oper_code, name, 0 from operators_all order by case when oper_code = '<all>' then 0 else 1 end, name",
        "select rate_date_type, name, 0 from rate_date_types order by name",
        "select bind_to_payment::text, name, 0 from bind_to_payments order by bind_to_payment",
        "select company_info_id::text, code, 0 from company_info order by code",
    };
    return Read(ADB, [&] {
        QList<TChoice> out;
        auto r = Rows(ADB, QString::fromLatin1(kSql[AList]));
        for (; !r->Eof(); r->Next())
            out << TChoice{r->GetAsWString(0), r->GetAsWString(1), r->GetAsInteger(2) == 1};
        return out;
    });
}

// Returns the id given back by save_plan, which for a new plan is how the caller learns it.
qint64 TPaymentPlans::Save(TbuDBConnection *ADB, const TPlan &APlan, const QList<TRate> &ARates, const QList<qint64> *AClassifiers,
                          const std::function<void(qint64)> &AAlsoInUnit)
{
    const QString plan = PlanJson(APlan), rates = RatesJson(ARates);
    return InUnit(ADB, [&] {
        const qint64 id =
            ADB->Select(QStringLiteral("select bvx_payment_plan.save_plan(cast(:1 as jsonb), cast(:2 as jsonb), cast(:3 as bigint[]))"),
                        QVariantList{plan, rates, AClassifiers ? QVariant(IdArray(*AClassifiers)) : QVariant()})
                .toLongLong();
        // Runs after the plan has its id but still inside the unit, so related changes can belong
        // to the same piece of work. An exception thrown here leaves through InUnit.
        if (AAlsoInUnit)
            AAlsoInUnit(id);
        return id;
    });
}

// The deletion is a database function, hence a select; its result is ignored. The lambda returns 0
// as a placeholder, since there is no id to hand back.
void TPaymentPlans::Delete(TbuDBConnection *ADB, qint64 AId)
{
    InUnit(ADB, [&] {
        ADB->Select(QStringLiteral("select bvx_payment_plan.delete_plan(cast(:1 as bigint))"), QVariantList{AId});
        return 0;
    });
}

// An empty result means the rate is accepted; otherwise it is the message to show. Without a fixed
// rate the text is not looked at.
QString TPaymentPlans::RateRefusal(bool AFixed, const QString &ARate)
{
    if (!AFixed)
        return QString();
    bool ok = false;
    const QString t = ARate.trimmed();
    // Only the sign and emptiness matter here; the database keeps the exact value.
    static const QRegularExpression number(QStringLiteral("^[0-9]*[.,]?[0-9]*$"));
    // The pattern admits digits with one optional point or comma, so "-1", "1e5" and "1.2.3" are
    // refused. It also matches "0.00" and a lone comma, which the search for a digit from 1 to 9
    // turns away. "1,5" and ".5" pass.
    ok = !t.isEmpty() && number.match(t).hasMatch() && t.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return ok ? QString() : QStringLiteral("Укажите курс валюты");
}

// Levels are those computed in LinkGroups. Level 0, the default group, has no object to go to and
// gets an empty caption.
QString TPaymentPlans::GoToCaption(int ALevel)
{
    switch (ALevel) {
    case 1: return QStringLiteral("Перейти к группе клиентов");
    case 2: return QStringLiteral("Перейти к договору");
    case 3: return QStringLiteral("Перейти к группе услуг");
    default: return QString();
    }
}

// Grouped statistics (see the header).
#include "statistics/data/grouped_stats.h"

#include "statistics/data/exact_sum.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QHash>

#include <charconv>
#include <stdexcept>

namespace {

// The joins of the inner query, in the order they may follow one another.
struct TJoin
{
    const char *Id;
    const char *Sql;
};
const TJoin kJoins[] = {
    {"s", "join services s on s.service_id = %mt%.service_id"},
    {"sg", "join service_groups sg on sg.service_group_id = s.service_group_id"},
    {"cc", "join client_contracts cc on cc.contract_id = sg.contract_id"},
    {"st", "join service_types st on st.service_type_id = s.service_type_id"},
    {"cw", "left join client_wires cw on cw.wire_id = %mt%.wire_id"},
};

struct TShown
{
    QString Name, Caption, Expr;
    QString Hint = QString();
    bool Hidden = false; // offered, but not shown until the user adds it
};

// How a field turns into SQL: its key per account type (empty: not offered there), the inner
// joins the key needs, the names shown beside it and the outer joins they need.
struct TFieldSql
{
    QString Key[2];
    QStringList Needs[2];
    QList<TShown> Shown;
    QString OuterJoin;
    bool ShowKey = false;
};

struct TCatalogue
{
    QList<TGroupField> Fields;
    QHash<QString, TFieldSql> Sql;
};

constexpr int kBoth = 3, kAll = 1 << atAll, kTariff = 1 << atTariffPlan;

const TCatalogue &Catalogue()
{
    static const TCatalogue cat = [] {
        TCatalogue c;
        const auto add = [&c](TGroupField F, TFieldSql S) {
            c.Sql.insert(F.Name, S);
            c.Fields << F;
        };
        const QStringList sgcc{QStringLiteral("s"), QStringLiteral("sg"), QStringLiteral("cc")};
        // The client's first group by priority, as the client card ranks them.
        add({QStringLiteral("client_group_id"), QStringLiteral("Группа клиента"), TStatKind::Integer, kBoth},
            {{QStringLiteral("get_client_group_by_priority(cc.client_id, 1)"),
              QStringLiteral("get_client_group_by_priority(cc.client_id, 1)")},
             {sgcc, sgcc},
             {{QStringLiteral("client_group_name"), QStringLiteral("Группа клиентов"), QStringLiteral("cgp.name")}},
             QStringLiteral("left join client_groups cgp on cgp.client_group_id = ttt.client_group_id")});
        add({QStringLiteral("client_id"), QStringLiteral("Клиент"), TStatKind::Integer, kBoth},
            {{QStringLiteral("cc.client_id"), QStringLiteral("cc.client_id")}, {sgcc, sgcc},
             {{QStringLiteral("client_code"), QStringLiteral("Клиент (краткое наименование)"), QStringLiteral("c.code")},
              {QStringLiteral("client_name"), QStringLiteral("Клиент (полное наименование)"), QStringLiteral("c.name"),
               QString(), true}},
             QStringLiteral("left join clients c on c.client_id = ttt.client_id")});
        const QStringList ssg{QStringLiteral("s"), QStringLiteral("sg")};
        add({QStringLiteral("contract_id"), QStringLiteral("Договор"), TStatKind::Integer, kBoth},
            {{QStringLiteral("sg.contract_id"), QStringLiteral("sg.contract_id")}, {ssg, ssg},
             {{QStringLiteral("contract_name"), QStringLiteral("Договор"), QStringLiteral("k.ident")},
              {QStringLiteral("hier_contract_name"), QStringLiteral("Договор (иерарх.)"),
               QStringLiteral("case when k.par_contract_id is null then k.ident"
                              " else (select pk.ident from client_contracts pk where pk.contract_id = k.par_contract_id)"
                              " || '\\' || k.ident end"),
               QStringLiteral("Иерархия договора"), true}},
             QStringLiteral("left join client_contracts k on k.contract_id = ttt.contract_id")});
        const QStringList s{QStringLiteral("s")};
        add({QStringLiteral("service_group_id"), QStringLiteral("Группа услуг"), TStatKind::Integer, kBoth},
            {{QStringLiteral("s.service_group_id"), QStringLiteral("s.service_group_id")}, {s, s},
             {{QStringLiteral("service_group_name"), QStringLiteral("Группа услуг"), QStringLiteral("g.name")}},
             QStringLiteral("left join service_groups g on g.service_group_id = ttt.service_group_id")});
        const QStringList ssg2{QStringLiteral("s"), QStringLiteral("sg")};
        add({QStringLiteral("srv_gr_client_group_id"), QStringLiteral("Группа клиентов группы услуг"), TStatKind::Integer, kBoth},
            {{QStringLiteral("sg.client_group_id"), QStringLiteral("sg.client_group_id")}, {ssg2, ssg2},
             {{QStringLiteral("srv_gr_client_group_name"), QStringLiteral("Группа клиентов группы услуг"),
               QStringLiteral("cg1.name")}},
             QStringLiteral("left join client_groups cg1 on cg1.client_group_id = ttt.srv_gr_client_group_id")});
        add({QStringLiteral("service_type_id"), QStringLiteral("Тип услуги"), TStatKind::Integer, kBoth},
            {{QStringLiteral("s.service_type_id"), QStringLiteral("s.service_type_id")}, {s, s},
             {{QStringLiteral("service_type_name"), QStringLiteral("Тип услуги"), QStringLiteral("t.name")}},
             QStringLiteral("left join service_types t on t.service_type_id = ttt.service_type_id")});
        TFieldSql srv{{QStringLiteral("so.service_id"), QStringLiteral("bc.service_id")}, {{}, {}},
                      {{QStringLiteral("service_name"), QStringLiteral("Услуга"), QStringLiteral("t2.name")},
                       {QStringLiteral("srv_service_group_name"), QStringLiteral("Группа услуг"), QStringLiteral("g2.name")},
                       {QStringLiteral("srv_begin_dt"), QStringLiteral("Начало действия услуги"),
                        QStringLiteral("to_char(s2.begin_dt, 'YYYY-MM-DD')"), QStringLiteral("Дата начала действия услуги")},
                       {QStringLiteral("srv_end_dt"), QStringLiteral("Конец действия услуги"),
                        QStringLiteral("to_char(s2.end_dt, 'YYYY-MM-DD')"), QStringLiteral("Дата конца действия услуги")}},
                      QStringLiteral("left join services s2 on s2.service_id = ttt.service_id"
                                     " left join service_types t2 on t2.service_type_id = s2.service_type_id"
                                     " left join service_groups g2 on g2.service_group_id = s2.service_group_id")};
        srv.ShowKey = true;
        add({QStringLiteral("service_id"), QStringLiteral("Услуга"), TStatKind::Integer, kBoth}, srv);
        add({QStringLiteral("wire_type"), QStringLiteral("Тип ресурса"), TStatKind::Text, kTariff},
            {{QString(), QStringLiteral("cw.wire_type")}, {{}, {QStringLiteral("cw")}},
             {{QStringLiteral("wire_type_name"), QStringLiteral("Тип ресурса"), QStringLiteral("wt.name")}},
             QStringLiteral("left join wire_types wt on wt.wire_type = ttt.wire_type")});
        add({QStringLiteral("wire_id"), QStringLiteral("Ресурс"), TStatKind::Integer, kTariff},
            {{QString(), QStringLiteral("bc.wire_id")}, {{}, {}},
             {{QStringLiteral("wire_name"), QStringLiteral("Ресурс"), QStringLiteral("cw.name")}},
             QStringLiteral("left join client_wires cw on cw.wire_id = ttt.wire_id")});
        add({QStringLiteral("source_id"), QStringLiteral("Источник"), TStatKind::Integer, kTariff},
            {{QString(), QStringLiteral("bc.source_id")}, {{}, {}},
             {{QStringLiteral("source"), QStringLiteral("Источник"), QStringLiteral("src.name")}},
             QStringLiteral("left join sources src on src.source_id = ttt.source_id")});
        add({QStringLiteral("zone_id"), QStringLiteral("Зона"), TStatKind::Integer, kTariff},
            {{QString(), QStringLiteral("bc.zone_id")}, {{}, {}},
             {{QStringLiteral("zone_name"), QStringLiteral("Зона"), QStringLiteral("z.zone_name")},
              {QStringLiteral("par_zone_name"), QStringLiteral("Родительская зона"), QStringLiteral("pz.zone_name")}},
             QStringLiteral("left join zones z on z.zone_id = ttt.zone_id left join zones pz on pz.zone_id = z.par_zone_id")});
        add({QStringLiteral("phone_code_id"), QStringLiteral("Код направления"), TStatKind::Integer, kTariff},
            {{QString(), QStringLiteral("bc.phone_code_id")}, {{}, {}},
             {{QStringLiteral("full_phone_code"), QStringLiteral("Код направления"), QStringLiteral("pc.full_phone_code")},
              {QStringLiteral("phone_code_name"), QStringLiteral("Направление"), QStringLiteral("pc.phone_code_name")},
              // The names from the top of the code's tree down to it.
              {QStringLiteral("phone_code_name_hier"), QStringLiteral("Направление (иер.)"),
               QStringLiteral("(select string_agg(pp.phone_code_name, '\\' order by pp.depth)"
                              " from bvx_phone_code_path(pc.phone_code_id) pp)"),
               QString(), true}},
             QStringLiteral("left join phone_codes pc on pc.phone_code_id = ttt.phone_code_id")});
        add({QStringLiteral("call_type"), QStringLiteral("Тип направления"), TStatKind::Text, kTariff},
            {{QString(), QStringLiteral("bc.call_type")}, {{}, {}},
             {{QStringLiteral("call_type_name"), QStringLiteral("Тип направления"), QStringLiteral("ct.name")}},
             QStringLiteral("left join call_types ct on ct.call_type = ttt.call_type and ct.service_class = %class%")});
        // The tariff row that rated the records, shown by its price of a minute over the group.
        add({QStringLiteral("tt_id_tariff"), QStringLiteral("Тариф"), TStatKind::Integer, kTariff},
            {{QString(), QStringLiteral("bc.tariff_table_id")}, {{}, {}},
             {{QStringLiteral("tariff"), QStringLiteral("Тариф"),
               QStringLiteral("cast(case when ttt.round_value = 0 then null"
                              " else round(ttt.cost / (ttt.round_value / 60), 4) end as text)"),
               QStringLiteral("Стоимость за 60 сек")}},
             QString()});
        add({QStringLiteral("accounting_type"), QStringLiteral("Тип расчёта"), TStatKind::Text, kBoth},
            {{QStringLiteral("st.accounting_type"), QStringLiteral("st.accounting_type")},
             {{QStringLiteral("s"), QStringLiteral("st")}, {QStringLiteral("s"), QStringLiteral("st")}},
             {{QStringLiteral("accounting_type_name"), QStringLiteral("Тип расчёта"), QStringLiteral("acct.name")}},
             QStringLiteral("left join accounting_types acct on acct.accounting_type = ttt.accounting_type")});
        add({QStringLiteral("tariff_plan_id"), QStringLiteral("Тарифный план"), TStatKind::Integer, kTariff},
            {{QString(), QStringLiteral("bc.tariff_plan_id")}, {{}, {}},
             {{QStringLiteral("tariff_plan_name"), QStringLiteral("Тарифный план"), QStringLiteral("tp.name")}},
             QStringLiteral("left join tariff_plans tp on tp.tariff_plan_id = ttt.tariff_plan_id")});
        TFieldSql kind{{QStringLiteral("so.oper_kind"), QString()}, {{}, {}}, {}, QString()};
        kind.ShowKey = true;
        add({QStringLiteral("oper_type"), QStringLiteral("Тип операции"), TStatKind::Text, kAll}, kind);
        // Time units, one group per account type.
        struct TUnitDef
        {
            const char *Suffix, *Caption, *Trunc;
            TTimeUnit Unit;
        };
        static const TUnitDef units[] = {{"hour", "Час", "hour", tuHour},   {"day", "День", "day", tuDay},
                                         {"week", "Неделя", "week", tuWeek}, {"mm", "Месяц", "month", tuMonth},
                                         {"year", "Год", nullptr, tuYear}};
        for (int a = 1; a >= 0; --a) {
            const QString col = a == atTariffPlan ? QStringLiteral("call_dt") : QStringLiteral("oper_dt");
            const QString mt = a == atTariffPlan ? QStringLiteral("bc.call_dt") : QStringLiteral("so.oper_dt");
            bool first = true;
            for (const TUnitDef &u : units) {
                TGroupField f{col + QStringLiteral("_") + QLatin1String(u.Suffix), QString::fromUtf8(u.Caption),
                              u.Unit == tuYear ? TStatKind::Integer : TStatKind::DateTime, 1 << a, u.Unit,
                              a == atTariffPlan ? 1 : 2, first};
                first = false;
                TFieldSql q;
                q.Key[a] = u.Trunc ? QStringLiteral("date_trunc('%1', %2)").arg(QLatin1String(u.Trunc), mt)
                                   : QStringLiteral("cast(extract(year from %1) as integer)").arg(mt);
                q.ShowKey = true;
                add(f, q);
            }
        }
        // Every row is of one currency.
        TGroupField cur{QStringLiteral("curr_cost"), QStringLiteral("Валюта"), TStatKind::Text, kBoth};
        cur.InDrillDown = false;
        TFieldSql cq{{QStringLiteral("s.currency"), QStringLiteral("bc.currency")}, {s, {}}, {}, QString()};
        cq.ShowKey = true;
        c.Sql.insert(cur.Name, cq);
        c.Fields << cur;
        return c;
    }();
    return cat;
}

struct TSum
{
    QString Name, Caption, Expr, Outer; // Outer: computed over the group's sums (empty: the sum itself)
    TStatKind Kind;
    QChar Format = QChar();             // 'D' a duration, 'V' a volume, shown by the program's formats
    bool Vat = false;                   // needs the VAT periods joined
    QString Hint = QString();
};

// The sums of an account type; the volumes are named and shown by the service class (durations
// of telephony, volumes of Internet) and the sums of one class only are there for that class.
QList<TSum> SumsOf(TAccountType A, const QString &AClass);

// The sums with the header hints that say how the computed ones are worked out.
QList<TSum> Sums(TAccountType A, const QString &AClass)
{
    const bool t = AClass == u"T", i = AClass == u"I";
    QList<TSum> l = SumsOf(A, AClass);
    for (TSum &s : l) {
        if (s.Vat)
            s.Hint = QStringLiteral("Вычисляется: Стоимость*(1 + (тек. ставка ндс/100))");
        else if (s.Name == u"cost_total_value" || s.Name == u"cost_value_sum")
            s.Hint = t   ? QStringLiteral("Вычисляется: Длительность*(Стоимость/Округл. длительность)")
                     : i ? QStringLiteral("Вычисляется: Объем*(Стоимость/Округл. объем)")
                         : QStringLiteral("Вычисляется: Объём*(Стоимость/Округл. объём)");
        else if (!t && !i && (s.Name == u"total_value" || s.Name == u"value_sum"))
            s.Hint = QStringLiteral("Общий объём услуг в базовой единице измерения");
        else if (!t && !i && (s.Name == u"round_value" || s.Name == u"tvalue_sum"))
            s.Hint = QStringLiteral("Оплачиваемый (округлённый) объём услуг в базовой единице измерения");
    }
    return l;
}

QList<TSum> SumsOf(TAccountType A, const QString &AClass)
{
    const bool t = AClass == u"T", i = AClass == u"I";
    if (A == atTariffPlan) {
        QList<TSum> l{
            {QStringLiteral("cost"), QStringLiteral("Стоимость"), QStringLiteral("sum(bc.cost)"), QString(), TStatKind::Decimal},
            {QStringLiteral("cost_with_nds"), QStringLiteral("Стоимость с ндс"),
             QStringLiteral("round(sum(bc.cost * %vat%), 2)"), QString(), TStatKind::Decimal, QChar(), true},
            {QStringLiteral("total_value"),
             t ? QStringLiteral("Общая длительность") : i ? QStringLiteral("Общий объём") : QStringLiteral("Общий объём услуг"),
             QStringLiteral("sum(bc.value)"), QString(), TStatKind::Decimal, t ? u'D' : i ? u'V' : QChar()},
            {QStringLiteral("round_value"),
             t   ? QStringLiteral("Округлённая длительность")
             : i ? QStringLiteral("Оплачиваемый объём")
                 : QStringLiteral("Оплачиваемый (округлённый) объём услуг"),
             QStringLiteral("sum(bc.rated_value)"), QString(), TStatKind::Decimal, t ? u'D' : i ? u'V' : QChar()},
            {QStringLiteral("cost_total_value"),
             t   ? QStringLiteral("Стоимость общей длительности")
             : i ? QStringLiteral("Стоимость общего объема")
                 : QStringLiteral("Стоимость общего объёма"),
             QString(),
             QStringLiteral("cast(case when ttt.round_value = 0 then null"
                            " else round(ttt.total_value * ttt.cost / ttt.round_value, 4) end as text)"),
             TStatKind::Decimal}};
        if (i)
            l << TSum{QStringLiteral("limit_tariff_I"), QStringLiteral("Лимит"),
                      QStringLiteral("sum(coalesce(bc.value, 0)) - sum(coalesce(bc.rated_value, 0))"), QString(),
                      TStatKind::Decimal, u'V'};
        // The outgoing line's cost is summed in the group's currency only: a group whose outgoing
        // costs are of another currency gets no sum rather than one that adds up two currencies.
        if (t)
            l << TSum{QStringLiteral("cost_out"), QStringLiteral("Исходящая стоимость"),
                      QStringLiteral("case when count(*) filter (where bc.cost_ext is not null"
                                     " and coalesce(bc.curr_ext, bc.currency) is distinct from bc.currency) = 0"
                                     " then sum(bc.cost_ext) end"),
                      QString(), TStatKind::Decimal};
        l << TSum{QStringLiteral("payed_count"), QStringLiteral("Оплачиваемых записей/звонков"),
                  QStringLiteral("count(*) filter (where bc.cost <> 0)"), QString(), TStatKind::Integer}
          << TSum{QStringLiteral("all_count"), QStringLiteral("Всего записей"), QStringLiteral("count(*)"), QString(),
                  TStatKind::Integer};
        return l;
    }
    QList<TSum> l{
        {QStringLiteral("qty_sum"), QStringLiteral("Стоимость"), QStringLiteral("sum(so.amount)"), QString(), TStatKind::Decimal},
        {QStringLiteral("qty_sum_with_nds"), QStringLiteral("Стоимость с ндс"),
         QStringLiteral("round(sum(so.amount * %vat%), 2)"), QString(), TStatKind::Decimal, QChar(), true},
        {QStringLiteral("value_sum"),
         t ? QStringLiteral("Общая длительность") : i ? QStringLiteral("Общий объём") : QStringLiteral("Общий объём услуг"),
         QStringLiteral("sum(so.value_sum)"), QString(), TStatKind::Decimal, t ? u'D' : i ? u'V' : QChar()},
        {QStringLiteral("tvalue_sum"),
         t   ? QStringLiteral("Округлённая длительность")
         : i ? QStringLiteral("Оплачиваемый объём")
             : QStringLiteral("Оплачиваемый (округлённый) объём услуг"),
         QStringLiteral("sum(so.tvalue_sum)"), QString(), TStatKind::Decimal, t ? u'D' : i ? u'V' : QChar()},
        {QStringLiteral("cost_value_sum"),
         t   ? QStringLiteral("Стоимость общей длительности")
         : i ? QStringLiteral("Стоимость общего объема")
             : QStringLiteral("Стоимость общего объёма"),
         QString(),
         QStringLiteral("cast(case when ttt.tvalue_sum = 0 then null"
                        " else round(ttt.value_sum * ttt.qty_sum / ttt.tvalue_sum, 4) end as text)"),
         TStatKind::Decimal}};
    if (t)
        l << TSum{QStringLiteral("p_tvalue_sum"), QStringLiteral("Оплачиваемая длительность"),
                  QStringLiteral("sum(so.p_tvalue_sum)"), QString(), TStatKind::Decimal, u'D'}
          << TSum{QStringLiteral("limit_all_T"), QStringLiteral("Лимит"),
                  QStringLiteral("sum(coalesce(so.tvalue_sum, 0)) - sum(coalesce(so.p_tvalue_sum, 0))"), QString(),
                  TStatKind::Decimal, u'D'};
    if (i)
        l << TSum{QStringLiteral("limit_all_I"), QStringLiteral("Лимит"),
                  QStringLiteral("sum(coalesce(so.value_sum, 0)) - sum(coalesce(so.tvalue_sum, 0))"), QString(),
                  TStatKind::Decimal, u'V'};
    l << TSum{QStringLiteral("cnt_sum"), QStringLiteral("Количество операций"), QStringLiteral("count(*)"), QString(),
              TStatKind::Integer};
    return l;
}

// The VAT periods joined to the records: each record's rate is that of its own date and currency.
QString VatJoin(TAccountType A)
{
    return A == atTariffPlan ? QStringLiteral("left join bvx_stat.nds_periods() np on np.currency = coalesce(bc.currency, '')"
                                              " and bc.call_dt >= np.lo and bc.call_dt < np.hi")
                             : QStringLiteral("left join bvx_stat.nds_periods() np on np.currency = coalesce(s.currency, '')"
                                              " and so.oper_dt >= np.lo and so.oper_dt < np.hi");
}

class Binder
{
public:
    QString Add(const QVariant &AValue)
    {
        Binds << AValue;
        return QLatin1Char(':') + QString::number(Binds.size());
    }
    QVariantList Binds;
};

QString DtText(const QDateTime &ADt) { return ADt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// An array literal; a null item stays NULL, every other item is quoted.
QString ArrayLiteral(const QVariantList &AItems)
{
    QStringList parts;
    for (const QVariant &v : AItems) {
        if (!v.isValid() || v.isNull()) {
            parts << QStringLiteral("NULL");
            continue;
        }
        QString s = v.toString();
        s.replace(u'\\', QStringLiteral("\\\\"));
        s.replace(u'"', QStringLiteral("\\\""));
        parts << u'"' + s + u'"';
    }
    return u'{' + parts.join(u',') + u'}';
}

QString MainTable(TAccountType A) { return A == atTariffPlan ? QStringLiteral("billing_calls bc") : QStringLiteral("soper so"); }
QString MainAlias(TAccountType A) { return A == atTariffPlan ? QStringLiteral("bc") : QStringLiteral("so"); }
QString DateColumn(TAccountType A) { return A == atTariffPlan ? QStringLiteral("bc.call_dt") : QStringLiteral("so.oper_dt"); }

// The grouped fields of the parameters in catalogue order, the currency last but before a unit.
QList<const TGroupField *> Grouped(const TGroupedParams &P)
{
    for (const QString &n : P.GroupFields)
        if (!TGroupedStats::Field(n))
            throw std::runtime_error(QStringLiteral("Поле группировки %1 не найдено.").arg(n).toStdString());
    QList<const TGroupField *> out;
    const TGroupField *unit = nullptr;
    for (const TGroupField &f : Catalogue().Fields) {
        if (!f.ForAccount(P.AccountType) || f.Name == u"curr_cost" || !P.GroupFields.contains(f.Name, Qt::CaseInsensitive))
            continue;
        if (f.Unit != tuNone) {
            if (!unit)
                unit = &f;
            continue;
        }
        out << &f;
    }
    if (out.isEmpty() && !unit)
        throw std::runtime_error("Не выбраны поля группировки.");
    out << TGroupedStats::Field(QStringLiteral("curr_cost"));
    if (unit)
        out << unit;
    return out;
}

// The conditions of a period and of the filters, with the joins they need added to ANeeds.
QStringList Conditions(const TGroupedParams &P, const QDateTime &AFrom, const QDateTime &ATo, Binder &B,
                       QStringList &ANeeds)
{
    const TAccountType a = P.AccountType;
    const QPair<QDateTime, QDateTime> r = TGroupedStats::Bounds(a, AFrom, ATo);
    QStringList w;
    const QString dt = DateColumn(a);
    w << QStringLiteral("%1 >= cast(%2 as timestamp)").arg(dt, B.Add(DtText(r.first)));
    w << QStringLiteral("%1 < cast(%2 as timestamp)").arg(dt, B.Add(DtText(r.second)));
    if (a == atTariffPlan) {
        w << QStringLiteral("bc.service_class = %1").arg(B.Add(P.ServiceClass));
        if (!P.CallTypes.isEmpty()) {
            QVariantList l;
            for (const QString &t : P.CallTypes)
                l << t;
            w << QStringLiteral("bc.call_type = any (cast(%1 as text[]))").arg(B.Add(ArrayLiteral(l)));
        }
    } else {
        ANeeds << QStringLiteral("s") << QStringLiteral("st");
        w << QStringLiteral("st.service_class = %1").arg(B.Add(P.ServiceClass));
        // An operation is of the call types its service type lists.
        if (!P.CallTypes.isEmpty()) {
            QVariantList l;
            for (const QString &t : P.CallTypes)
                l << t;
            w << QStringLiteral("exists (select 1 from unnest(cast(%1 as text[])) ct(t)"
                                " where ct.t <> '' and strpos(coalesce(st.call_types, ''), ct.t) > 0)")
                     .arg(B.Add(ArrayLiteral(l)));
        }
    }
    QList<int> days;
    for (int d : P.Days)
        if (d >= 0 && d <= 6 && !days.contains(d))
            days << d;
    if (!days.isEmpty() && days.size() < 7) {
        std::sort(days.begin(), days.end());
        QVariantList l;
        for (int d : days)
            l << d;
        w << QStringLiteral("cast(extract(isodow from %1) as integer) - 1 = any (cast(%2 as integer[]))")
                 .arg(dt, B.Add(ArrayLiteral(l)));
    }
    if (!P.ServiceIds.isEmpty()) {
        QVariantList l;
        for (qint64 id : P.ServiceIds)
            l << id;
        w << QStringLiteral("%1.service_id = any (cast(%2 as bigint[]))").arg(MainAlias(a), B.Add(ArrayLiteral(l)));
    }
    return w;
}

QString InnerJoins(TAccountType A, const QStringList &ANeeds)
{
    QStringList out;
    for (const TJoin &j : kJoins)
        if (ANeeds.contains(QLatin1String(j.Id)))
            out << QString::fromLatin1(j.Sql).replace(QStringLiteral("%mt%"), MainAlias(A));
    return out.join(u' ');
}

QString UnitOut(TTimeUnit U, const QString &AExpr)
{
    switch (U) {
    case tuHour: return QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI')").arg(AExpr);
    case tuDay:
    case tuWeek: return QStringLiteral("to_char(%1, 'YYYY-MM-DD')").arg(AExpr);
    case tuMonth: return QStringLiteral("to_char(%1, 'YYYY-MM')").arg(AExpr);
    default: return AExpr;
    }
}

QDateTime ParseUnit(TTimeUnit U, const QString &AText)
{
    switch (U) {
    case tuHour: return QDateTime::fromString(AText, QStringLiteral("yyyy-MM-dd HH:mm"));
    case tuDay:
    case tuWeek: return QDateTime(QDate::fromString(AText, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    case tuMonth: return QDateTime(QDate::fromString(AText + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    default: return QDateTime();
    }
}

// A unit moved by a fixed number of units: a period holds few distinct units, so each is parsed
// and moved once rather than once per row.
class TUnitShift
{
public:
    TUnitShift(TTimeUnit AUnit, qint64 AUnits) : FUnit(AUnit), FUnits(AUnits) {}
    QVariant operator()(const QVariant &AValue)
    {
        if (FUnits == 0 || !AValue.isValid())
            return AValue;
        const QString text = AValue.toString();
        auto it = FDone.constFind(text);
        if (it == FDone.constEnd())
            it = FDone.insert(text, TGroupedStats::ShiftUnit(FUnit, AValue, FUnits));
        return *it;
    }

private:
    TTimeUnit FUnit;
    qint64 FUnits;
    QHash<QString, QVariant> FDone;
};

QString KeyText(const QVariantList &ARow, const QList<int> &ACols, int AUnitCol, TUnitShift *AShift)
{
    QString k;
    k.reserve(ACols.size() * 12);
    for (int c : ACols) {
        QVariant shifted;
        if (c == AUnitCol && AShift)
            shifted = (*AShift)(ARow[c]);
        const QVariant &v = c == AUnitCol && AShift ? shifted : ARow[c];
        if (v.isValid()) {
            k += u'1';
            // a row's keys are numbers and texts: written without a string made for each
            if (v.typeId() == QMetaType::LongLong) {
                char digits[24];
                const auto end = std::to_chars(digits, digits + sizeof digits, v.toLongLong()).ptr;
                k += QLatin1String(digits, int(end - digits));
            } else if (v.typeId() == QMetaType::QString) {
                k += *static_cast<const QString *>(v.constData());
            } else {
                k += v.toString();
            }
        } else {
            k += u'0';
        }
        k += u'\x1f';
    }
    return k;
}

QVariant Difference(TStatKind AKind, const QVariant &A, const QVariant &B)
{
    if (AKind == TStatKind::Integer)
        return QVariant(A.toLongLong() - B.toLongLong());
    TExactSum s;
    if (A.isValid())
        s.Add(A.toString());
    if (B.isValid())
        s.Subtract(B.toString());
    return QVariant(s.ToString());
}

} // namespace

const QList<TGroupField> &TGroupedStats::Fields() { return Catalogue().Fields; }

const TGroupField *TGroupedStats::Field(const QString &AName)
{
    for (const TGroupField &f : Catalogue().Fields)
        if (f.Name.compare(AName, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

QStringList TGroupedStats::Check(const QStringList &AChecked, const QString &AName)
{
    const TGroupField *f = Field(AName);
    QStringList out;
    for (const QString &n : AChecked) {
        const TGroupField *g = Field(n);
        if (!g || (f && f->DateGroup && g->DateGroup == f->DateGroup && g != f))
            continue;
        out << g->Name;
    }
    if (f && !out.contains(f->Name))
        out << f->Name;
    return out;
}

QPair<QDateTime, QDateTime> TGroupedStats::Bounds(TAccountType AType, const QDateTime &AFrom, const QDateTime &ATo)
{
    if (AType == atAll)
        return {QDateTime(AFrom.date(), QTime(0, 0)), QDateTime(ATo.date().addDays(1), QTime(0, 0))};
    const QDateTime from(AFrom.date(), QTime(AFrom.time().hour(), 0));
    const QDateTime to = QDateTime(ATo.date(), QTime(ATo.time().hour(), 0)).addSecs(3600);
    return {from, to};
}

namespace {

// The VAT factor (1 + rate / 100) of a record as a CASE over the periods the statement reads: by
// currency, then by the period boundaries inside the range. Cheaper per record than a join, and
// the same rates; each branch's factor is a constant the server works out once, not per record.
QString VatFactor(TAccountType A, const QList<TVatPeriod> &APeriods, Binder &B)
{
    if (APeriods.isEmpty())
        return QStringLiteral("1");
    const QString cur = A == atTariffPlan ? QStringLiteral("coalesce(bc.currency, '')") : QStringLiteral("coalesce(s.currency, '')");
    const QString dt = DateColumn(A);
    QStringList whens;
    for (int i = 0; i < APeriods.size();) {
        int j = i;
        while (j < APeriods.size() && APeriods[j].Currency == APeriods[i].Currency)
            ++j;
        QString rate;
        if (j - i == 1) {
            rate = QStringLiteral("(1 + cast(%1 as numeric) / 100)").arg(B.Add(APeriods[i].Rate));
        } else {
            QStringList w;
            for (int k = i; k < j - 1; ++k)
                w << QStringLiteral("when %1 < cast(%2 as timestamp) then 1 + cast(%3 as numeric) / 100")
                         .arg(dt, B.Add(DtText(APeriods[k].To)), B.Add(APeriods[k].Rate));
            rate = QStringLiteral("case %1 else 1 + cast(%2 as numeric) / 100 end").arg(w.join(u' '), B.Add(APeriods[j - 1].Rate));
        }
        whens << QStringLiteral("when %1 then %2").arg(B.Add(APeriods[i].Currency), rate);
        i = j;
    }
    return QStringLiteral("case %1 %2 else 1 end").arg(cur, whens.join(u' '));
}

} // namespace

QList<TVatPeriod> TGroupedStats::VatPeriods(TbuDBConnection *ADB, TAccountType AType, const QDateTime &AFrom,
                                            const QDateTime &ATo)
{
    const QPair<QDateTime, QDateTime> r = Bounds(AType, AFrom, ATo);
    QList<TVatPeriod> out;
    std::unique_ptr<TbuDBRecords> q = ADB->Select(
        QStringLiteral("select currency, to_char(greatest(lo, cast(:1 as timestamp)), 'YYYY-MM-DD HH24:MI:SS'),"
                       " to_char(least(hi, cast(:2 as timestamp)), 'YYYY-MM-DD HH24:MI:SS'), cast(nds_rate as text)"
                       " from bvx_stat.nds_periods() where lo < cast(:2 as timestamp) and hi > cast(:1 as timestamp)"
                       " order by currency, lo"),
        TbuDBQueryOptions(), QVariantList{DtText(r.first), DtText(r.second)});
    const auto dt = [](const QString &T) { return QDateTime::fromString(T, QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
    for (; !q->Eof(); q->Next())
        out << TVatPeriod{q->GetAsString(0), dt(q->GetAsString(1)), dt(q->GetAsString(2)), q->GetAsString(3)};
    return out;
}

TCallQuery TGroupedStats::BuildQuery(const TGroupedParams &AParams, const QDateTime &AFrom, const QDateTime &ATo,
                                     const QList<TVatPeriod> *AVat)
{
    const TAccountType a = AParams.AccountType;
    const QList<const TGroupField *> grouped = Grouped(AParams);
    Binder b;
    QStringList needs;
    const QStringList where = Conditions(AParams, AFrom, ATo, b, needs);
    QStringList keys, aliases, outer, joins;
    for (const TGroupField *f : grouped) {
        const TFieldSql &q = Catalogue().Sql[f->Name];
        const QString key = q.Key[a == atTariffPlan ? 1 : 0];
        for (const QString &n : q.Needs[a == atTariffPlan ? 1 : 0])
            if (!needs.contains(n))
                needs << n;
        keys << key;
        aliases << key + u' ' + f->Name;
        outer << UnitOut(f->Unit, QStringLiteral("ttt.") + f->Name) + u' ' + f->Name;
        for (const TShown &s : q.Shown)
            outer << s.Expr + u' ' + s.Name;
        if (!q.OuterJoin.isEmpty()) {
            QString j = q.OuterJoin;
            if (j.contains(QStringLiteral("%class%")))
                j.replace(QStringLiteral("%class%"), b.Add(AParams.ServiceClass));
            joins << j;
        }
    }
    QStringList sums;
    bool vat = false;
    for (const TSum &s : Sums(a, AParams.ServiceClass)) {
        if (!s.Outer.isEmpty()) {
            outer << s.Outer + u' ' + s.Name;
            continue;
        }
        vat = vat || s.Vat;
        QString expr = s.Expr;
        if (s.Vat)
            expr.replace(QStringLiteral("%vat%"), AVat ? VatFactor(a, *AVat, b) : QStringLiteral("(1 + np.nds_rate / 100)"));
        sums << expr + u' ' + s.Name;
        outer << (s.Kind == TStatKind::Decimal ? QStringLiteral("cast(ttt.%1 as text) %1").arg(s.Name)
                                               : QStringLiteral("ttt.") + s.Name);
    }
    if (vat && a == atAll && !needs.contains(QStringLiteral("s")))
        needs << QStringLiteral("s");
    QStringList order;
    for (const TGroupField *f : grouped)
        order << QStringLiteral("ttt.") + f->Name;
    TCallQuery out;
    out.Sql = QStringLiteral("select %1 from (select %2, %3 from %4 %5 where %6 group by %7) ttt %8 order by %9")
                  .arg(outer.join(QStringLiteral(", ")), aliases.join(QStringLiteral(", ")), sums.join(QStringLiteral(", ")),
                       MainTable(a), InnerJoins(a, needs) + (vat && !AVat ? u' ' + VatJoin(a) : QString()), where.join(QStringLiteral(" and ")),
                       keys.join(QStringLiteral(", ")), joins.join(u' '), order.join(QStringLiteral(", ")));
    out.Sql = out.Sql.simplified();
    out.Binds = b.Binds;
    return out;
}

TGroupedResult TGroupedStats::LoadPeriod(TbuDBConnection *ADB, const TGroupedParams &AParams, const QDateTime &AFrom,
                                         const QDateTime &ATo)
{
    const TAccountType a = AParams.AccountType;
    const QList<TVatPeriod> vat = VatPeriods(ADB, a, AFrom, ATo);
    const TCallQuery q = BuildQuery(AParams, AFrom, ATo, &vat);
    TGroupedResult res;
    for (const TGroupField *f : Grouped(AParams)) {
        const TFieldSql &s = Catalogue().Sql[f->Name];
        res.Table.Columns << TStatColumn{f->Name, f->Caption, f->Unit == tuNone || f->Unit == tuYear ? f->Kind : TStatKind::Text};
        res.KeyColumns << f->Name;
        if (!s.ShowKey && !s.Shown.isEmpty())
            res.HiddenColumns.insert(f->Name);
        if (f->Unit != tuNone) {
            res.Unit = f->Unit;
            res.UnitColumn = f->Name;
        }
        for (const TShown &sh : s.Shown)
            res.Table.Columns << TStatColumn{sh.Name, sh.Caption, TStatKind::Text, sh.Hidden, 0, sh.Hint};
    }
    for (const TSum &s : Sums(a, AParams.ServiceClass)) {
        res.Table.Columns << TStatColumn{s.Name, s.Caption, s.Kind, false, 0, s.Hint};
        res.SumColumns << s.Name;
        if (!s.Format.isNull())
            res.Formats.insert(s.Name, s.Format);
    }
    std::unique_ptr<TbuDBRecords> r = ADB->Select(q.Sql, TbuDBQueryOptions(), q.Binds);
    const int n = res.Table.Columns.size();
    for (; !r->Eof(); r->Next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i) {
            if (r->IsNull(i))
                row << QVariant();
            else if (res.Table.Columns[i].Kind == TStatKind::Integer)
                row << QVariant(r->GetAsInteger(i));
            else
                row << QVariant(r->GetAsString(i));
        }
        res.Table.Rows.push_back(std::move(row));
    }
    return res;
}

TGroupedResult TGroupedStats::Load(TbuDBConnection *ADB, const TGroupedParams &AParams)
{
    // Read in a transaction of the load's own unless the caller has one: a read that begins its
    // own ends it with the first batch, and the server then makes and stores every other row of
    // the result before the next batch comes; kept open, the server makes the rows batch by
    // batch while the program takes the ones before.
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    try {
        TGroupedResult first = LoadPeriod(ADB, AParams, AParams.PeriodFrom, AParams.PeriodTo);
        if (AParams.DiffMode) {
            TGroupedResult second = LoadPeriod(ADB, AParams, AParams.Period2From, AParams.Period2To);
            first = Compare(std::move(first), std::move(second), AParams.PeriodFrom, AParams.Period2From);
        }
        if (own)
            ADB->Commit();
        return first;
    } catch (...) {
        if (own) {
            try {
                ADB->Rollback();
            } catch (...) {
                // the load's own error is the one to report
            }
        }
        throw;
    }
}

qint64 TGroupedStats::UnitsBetween(TTimeUnit AUnit, const QDateTime &AFrom1, const QDateTime &AFrom2)
{
    const QDate d1 = AFrom1.date(), d2 = AFrom2.date();
    switch (AUnit) {
    case tuHour:
        return QDateTime(d1, QTime(AFrom1.time().hour(), 0)).secsTo(QDateTime(d2, QTime(AFrom2.time().hour(), 0))) / 3600;
    case tuDay: return d1.daysTo(d2);
    case tuWeek: return d1.addDays(1 - d1.dayOfWeek()).daysTo(d2.addDays(1 - d2.dayOfWeek())) / 7;
    case tuMonth: return qint64(d2.year() - d1.year()) * 12 + d2.month() - d1.month();
    case tuYear: return d2.year() - d1.year();
    default: return 0;
    }
}

QVariant TGroupedStats::ShiftUnit(TTimeUnit AUnit, const QVariant &AValue, qint64 AUnits)
{
    if (!AValue.isValid() || AUnits == 0)
        return AValue;
    if (AUnit == tuYear)
        return QVariant(AValue.toLongLong() + AUnits);
    const QDateTime t = ParseUnit(AUnit, AValue.toString());
    if (!t.isValid())
        return AValue;
    switch (AUnit) {
    case tuHour: return t.addSecs(AUnits * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    case tuDay: return t.addDays(AUnits).toString(QStringLiteral("yyyy-MM-dd"));
    case tuWeek: return t.addDays(AUnits * 7).toString(QStringLiteral("yyyy-MM-dd"));
    case tuMonth: return t.addMonths(int(AUnits)).toString(QStringLiteral("yyyy-MM"));
    default: return AValue;
    }
}

TGroupedResult TGroupedStats::Compare(TGroupedResult AFirst, TGroupedResult ASecond, const QDateTime &AFrom1,
                                      const QDateTime &AFrom2)
{
    // The rows' values are moved into the result, not copied: the two periods are the caller's
    // to give away.
    TStatTable &t1 = AFirst.Table, &t2 = ASecond.Table;
    TGroupedResult out;
    out.KeyColumns = AFirst.KeyColumns;
    out.SumColumns = AFirst.SumColumns;
    out.HiddenColumns = AFirst.HiddenColumns;
    out.Unit = AFirst.Unit;
    out.UnitColumn = AFirst.UnitColumn;
    out.Compared = true;
    for (auto it = AFirst.Formats.constBegin(); it != AFirst.Formats.constEnd(); ++it) {
        out.Formats.insert(it.key(), it.value());
        out.Formats.insert(it.key() + QStringLiteral("_2"), it.value());
        out.Formats.insert(it.key() + QStringLiteral("_d"), it.value());
    }
    const qint64 shift = UnitsBetween(AFirst.Unit, AFrom1, AFrom2);

    // Column layout: each sum followed by its second-period value and difference, the unit by
    // the second period's own unit. Src: the column of the first (and second) table, Role 0 a
    // plain column, 1 the unit's second value, 2 a sum's second value, 3 a difference.
    struct TOut
    {
        int Src, Role;
        // The same column in the second table, and whether it is a sum: looked up once, not per row.
        int Src2 = -1;
        bool Sum = false;
    };
    QList<TOut> layout;
    static const QString one = QStringLiteral("¹ "), two = QStringLiteral("² "), delta = QStringLiteral("∆ ");
    for (int i = 0; i < t1.Columns.size(); ++i) {
        const TStatColumn &c = t1.Columns[i];
        const bool sum = AFirst.SumColumns.contains(c.Name), unit = c.Name == AFirst.UnitColumn;
        out.Table.Columns << TStatColumn{c.Name, (sum || unit) ? one + c.Caption : c.Caption, c.Kind, c.Hidden, 0, c.Hint};
        const int src2 = t2.ColumnIndex(c.Name);
        layout << TOut{i, 0, src2, sum};
        if (unit) {
            out.Table.Columns << TStatColumn{c.Name + QStringLiteral("_2"), two + c.Caption, c.Kind};
            layout << TOut{i, 1, src2, sum};
        }
        if (sum) {
            out.Table.Columns << TStatColumn{c.Name + QStringLiteral("_2"), two + c.Caption, c.Kind, false, 0, c.Hint}
                              << TStatColumn{c.Name + QStringLiteral("_d"), delta + c.Caption, c.Kind, false, 0, c.Hint};
            layout << TOut{i, 2, src2, sum} << TOut{i, 3, src2, sum};
        }
    }
    QList<int> keys1, keys2;
    for (const QString &k : AFirst.KeyColumns) {
        keys1 << t1.ColumnIndex(k);
        keys2 << t2.ColumnIndex(k);
    }
    const int unit1 = t1.ColumnIndex(AFirst.UnitColumn), unit2 = t2.ColumnIndex(AFirst.UnitColumn);
    QHash<QString, int> index;
    index.reserve(qsizetype(t1.Rows.size() + t2.Rows.size()));
    TUnitShift back(AFirst.Unit, -shift);
    out.Table.Rows.reserve(t1.Rows.size() + t2.Rows.size());
    for (QVariantList &r : t1.Rows) {
        index.insert(KeyText(r, keys1, -1, nullptr), int(out.Table.Rows.size()));
        QVariantList row;
        row.reserve(layout.size());
        for (const TOut &o : layout)
            row << (o.Role == 0 ? std::move(r[o.Src]) : QVariant());
        out.Table.Rows.push_back(std::move(row));
    }
    for (QVariantList &r2 : t2.Rows) {
        const QString key = KeyText(r2, keys2, unit2, &back);
        auto it = index.constFind(key);
        int at;
        if (it == index.constEnd()) {
            QVariantList row;
            row.reserve(layout.size());
            for (const TOut &o : layout) {
                if (o.Role != 0 || o.Sum)
                    row << QVariant();
                else if (o.Src == unit1)
                    row << back(r2[unit2]);
                else
                    row << (o.Src2 >= 0 ? std::move(r2[o.Src2]) : QVariant());
            }
            at = int(out.Table.Rows.size());
            index.insert(key, at);
            out.Table.Rows.push_back(std::move(row));
        } else {
            at = *it;
        }
        QVariantList &row = out.Table.Rows[size_t(at)];
        // A sum's second value comes just before its difference, which reads it there.
        for (int j = 0; j < layout.size(); ++j) {
            const TOut &o = layout[j];
            if (o.Role == 1)
                row[j] = std::move(r2[unit2]);
            else if (o.Role == 2)
                row[j] = std::move(r2[o.Src2]);
            else if (o.Role == 3)
                row[j] = Difference(t1.Columns[o.Src].Kind, row[j - 2], row[j - 1]);
        }
    }
    return out;
}

TCallQuery TGroupedStats::BuildDrillDown(const TGroupedParams &AParams, const TGroupedResult &AResult,
                                         const QList<int> &ARows)
{
    TCallQuery out;
    if (AParams.AccountType != atTariffPlan || AResult.Compared || ARows.isEmpty())
        return out;
    Binder b;
    QStringList needs;
    const QStringList where = Conditions(AParams, AParams.PeriodFrom, AParams.PeriodTo, b, needs);
    QStringList arrays, match, cols;
    int n = 0;
    for (const QString &k : AResult.KeyColumns) {
        const TGroupField *f = Field(k);
        const int c = AResult.Table.ColumnIndex(k);
        if (!f || !f->InDrillDown || c < 0)
            continue;
        const TFieldSql &q = Catalogue().Sql[f->Name];
        for (const QString &nd : q.Needs[1])
            if (!needs.contains(nd))
                needs << nd;
        QVariantList values;
        for (int r : ARows) {
            if (r < 0 || size_t(r) >= AResult.Table.Rows.size())
                continue;
            QVariant v = AResult.Table.Rows[size_t(r)][c];
            if (f->Unit != tuNone && f->Unit != tuYear && v.isValid())
                v = DtText(ParseUnit(f->Unit, v.toString()));
            values << v;
        }
        if (values.isEmpty())
            return out;
        const QString type = f->Unit == tuYear ? QStringLiteral("integer")
                             : f->Unit != tuNone ? QStringLiteral("timestamp")
                             : f->Kind == TStatKind::Integer ? QStringLiteral("bigint")
                                                             : QStringLiteral("text");
        ++n;
        arrays << QStringLiteral("cast(%1 as %2[])").arg(b.Add(ArrayLiteral(values)), type);
        cols << QStringLiteral("v%1").arg(n);
        const QString expr = f->Kind == TStatKind::Text && f->Unit == tuNone ? QStringLiteral("cast(%1 as text)").arg(q.Key[1])
                                                                               : q.Key[1];
        match << QStringLiteral("%1 is not distinct from k.v%2").arg(expr).arg(n);
    }
    if (arrays.isEmpty())
        return out;
    // Internet records name their call type and protocol, and tell the volume beyond the plan's
    // included traffic and the hardware address; the destination address is the record's number.
    const bool inet = AParams.ServiceClass == u"I";
    out.Sql = QStringLiteral(
                  "select to_char(bc.call_dt, 'YYYY-MM-DD HH24:MI:SS'), bc.call_id, src.name, bc.wire, bc.phone, %6,"
                  " cast(bc.value as text), cast(bc.cost as text), bc.currency, z.zone_name,"
                  " pc.full_phone_code, bc.service_id%7 from billing_calls bc %1"
                  " left join sources src on src.source_id = bc.source_id left join zones z on z.zone_id = bc.zone_id"
                  " left join phone_codes pc on pc.phone_code_id = bc.phone_code_id%8"
                  " where %2 and exists (select 1 from unnest(%3) k(%4) where %5) order by bc.call_dt, bc.call_id")
                  .arg(InnerJoins(atTariffPlan, needs), where.join(QStringLiteral(" and ")), arrays.join(QStringLiteral(", ")),
                       cols.join(QStringLiteral(", ")), match.join(QStringLiteral(" and ")),
                       inet ? QStringLiteral("coalesce(ict.name, '( неизв. тип )')") : QStringLiteral("bc.call_type"),
                       inet ? QStringLiteral(", cast(greatest(bc.value - coalesce(bc.prepaid_value, 0), 0) as text), bc.hwa,"
                                             " bc.protocol, coalesce(ipr.name, '( неизв. протокол )')")
                            : QString(),
                       inet ? QStringLiteral(" left join call_types ict on ict.service_class = bc.service_class"
                                             " and ict.call_type = bc.call_type"
                                             " left join protocols ipr on ipr.protocol = bc.protocol")
                            : QString());
    out.Binds = b.Binds;
    return out;
}

TStatTable TGroupedStats::LoadDrillDown(TbuDBConnection *ADB, const TGroupedParams &AParams,
                                        const TGroupedResult &AResult, const QList<int> &ARows)
{
    TStatTable t;
    t.Columns = DrillDownColumns();
    if (AParams.ServiceClass == u"I") {
        // The same places as a call's, under the names of the traffic statistics.
        const auto rename = [&t](const char *AFrom, const QString &AName, const QString &ACaption) {
            TStatColumn &c = t.Columns[t.ColumnIndex(QLatin1String(AFrom))];
            c.Name = AName;
            c.Caption = ACaption;
        };
        rename("wire", QStringLiteral("wire"), QStringLiteral("wire"));
        rename("phone", QStringLiteral("dest_address"), QStringLiteral("Адрес получателя"));
        rename("call_type", QStringLiteral("$call_type"), QStringLiteral("Тип направления"));
        rename("value", QStringLiteral("value"), QStringLiteral("Объём трафика, Кб"));
        t.Columns << TStatColumn{QStringLiteral("discard_value"), QStringLiteral("Объём трафика сверх нормы, Кб"), TStatKind::Decimal}
                  << TStatColumn{QStringLiteral("hwa"), QStringLiteral("HWA"), TStatKind::Text}
                  << TStatColumn{QStringLiteral("protocol"), QStringLiteral("Протокол (код)"), TStatKind::Text}
                  << TStatColumn{QStringLiteral("$protocol"), QStringLiteral("Протокол"), TStatKind::Text};
    }
    const TCallQuery q = BuildDrillDown(AParams, AResult, ARows);
    if (q.Sql.isEmpty())
        return t;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(q.Sql, TbuDBQueryOptions(), q.Binds);
    const int selected = int(t.Columns.size());
    for (; !r->Eof(); r->Next()) {
        QVariantList row;
        for (int i = 0; i < selected; ++i)
            row << (r->IsNull(i) ? QVariant()
                    : t.Columns[i].Kind == TStatKind::Integer ? QVariant(r->GetAsInteger(i))
                                                              : QVariant(r->GetAsString(i)));
        t.Rows.push_back(std::move(row));
    }
    // The call's date and time of day beside its moment, as in the call list.
    const int dt = t.ColumnIndex(QStringLiteral("call_dt"));
    t.Columns.insert(dt + 1, TStatColumn{QStringLiteral("$call_date"), QStringLiteral("Дата звонка"), TStatKind::DateTime,
                                         false, 1440});
    t.Columns.insert(dt + 2, TStatColumn{QStringLiteral("$call_time"), QStringLiteral("Время звонка"), TStatKind::Text});
    for (QVariantList &row : t.Rows) {
        const QString v = row[dt].toString();
        const bool has = row[dt].isValid() && v.size() >= 19;
        row.insert(dt + 1, has ? QVariant(v.left(10)) : QVariant());
        row.insert(dt + 2, has ? QVariant(v.mid(11, 8)) : QVariant());
    }
    return t;
}

TGroupedParams TGroupedStats::FromTemplate(const QString &AText)
{
    QHash<QString, QString> v;
    for (const QString &line : AText.split(u'\n')) {
        const int eq = line.indexOf(u'=');
        if (eq > 0)
            v.insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    const auto dt = [](const QString &T) { return QDateTime::fromString(T, QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
    TGroupedParams p;
    p.AccountType = v.value(QStringLiteral("accounttype")).toInt() == atAll ? atAll : atTariffPlan;
    p.PeriodFrom = dt(v.value(QStringLiteral("period.from")));
    p.PeriodTo = dt(v.value(QStringLiteral("period.to")));
    for (const QString &d : v.value(QStringLiteral("days")).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = d.trimmed().toInt(&ok);
        if (!ok || n < 0 || n > 6)
            throw std::runtime_error(QStringLiteral("День с кодом %1 не найден.").arg(d.trimmed()).toStdString());
        p.Days << n;
    }
    p.ServiceClass = v.value(QStringLiteral("serviceclass"));
    for (const QChar c : v.value(QStringLiteral("calltypes")))
        p.CallTypes << QString(c);
    for (const QString &s : v.value(QStringLiteral("services")).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = s.trimmed().toLongLong(&ok);
        if (!ok)
            throw std::runtime_error(QStringLiteral("\"%1\" не является целым числом.").arg(s.trimmed()).toStdString());
        p.ServiceIds << id;
    }
    for (const QString &g : v.value(QStringLiteral("groupby")).split(u',', Qt::SkipEmptyParts)) {
        const TGroupField *f = Field(g.trimmed());
        if (!f)
            throw std::runtime_error(QStringLiteral("Поле группировки %1 не найдено.").arg(g.trimmed()).toStdString());
        p.GroupFields = Check(p.GroupFields, f->Name);
    }
    p.DiffMode = v.contains(QStringLiteral("period2.from"));
    if (p.DiffMode) {
        p.Period2From = dt(v.value(QStringLiteral("period2.from")));
        p.Period2To = dt(v.value(QStringLiteral("period2.to")));
    }
    return p;
}

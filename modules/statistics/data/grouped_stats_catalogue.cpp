// Grouped statistics: the group fields and the sums offered, and how each turns into SQL.
#include "statistics/data/grouped_stats_sql.h"

namespace GroupedSql {

namespace {

// Bit masks for TGroupField::Accounts, made from the enum values: kAll is 1, kTariff is 2 and
// kBoth is 3. kAll therefore means the account type atAll (operations) alone, not every account
// type; a field offered for both needs kBoth.
constexpr int kBoth = 3, kAll = 1 << atAll, kTariff = 1 << atTariffPlan;

} // namespace

// Builds the catalogue on the first call and hands out the same constant object from then on, so
// references to its lists and the pointers that Field() returns stay valid while the program runs.
// It keeps two views of the same fields: Fields, whose order is the order of the add calls below,
// and Sql, looked up by field name.
const TCatalogue &Catalogue()
{
    // The lambda is called at once to initialise a local static. C++ runs that initialisation once
    // even when several threads arrive together, and the object is const afterwards, so reading it
    // needs no lock.
    static const TCatalogue cat = [] {
        TCatalogue c;
        // Enters a field in both views under one name, so that neither can lack it. Names must
        // differ by more than letter case, because Field() compares without case and returns the
        // first match.
        const auto add = [&c](TGroupField F, TFieldSql S) {
            c.Sql.insert(F.Name, S);
            c.Fields << F;
        };
        // In the SQL part of an entry the operations variant stands first and the rated usage
        // variant second, matching the values of TAccountType. First come the two key expressions,
        // then for each the aliases it needs in the inner query, then the columns with names, and
        // last the outer join. A key read through cc lists s and sg as well, while a key taken
        // straight from so or bc lists nothing.
        const QStringList sgcc{QStringLiteral("s"), QStringLiteral("sg"), QStringLiteral("cc")};
        // The client's first group by priority, as the client card ranks them.
        add({QStringLiteral("client_group_id"), QStringLiteral("Группа клиента"), TStatKind::Integer, kBoth},
            {{QStringLiteral("get_client_group_by_priority(cc.client_id, 1)"),
              QStringLiteral("get_client_group_by_priority(cc.client_id, 1)")},
             {sgcc, sgcc},
             {{QStringLiteral("client_group_name"), QStringLiteral("Группа клиентов"), QStringLiteral("cgp.name")}},
             QStringLiteral("left join client_groups cgp on cgp.client_group_id = ttt.client_group_id")});
        // The key comes from cc inside, while code and name come from clients joined to ttt, the
        // grouped rows. The lookup thus meets a client once per group instead of once per record.
        add({QStringLiteral("client_id"), QStringLiteral("Клиент"), TStatKind::Integer, kBoth},
            {{QStringLiteral("cc.client_id"), QStringLiteral("cc.client_id")}, {sgcc, sgcc},
             {{QStringLiteral("client_code"), QStringLiteral("Клиент (краткое наименование)"), QStringLiteral("c.code")},
              {QStringLiteral("client_name"), QStringLiteral("Клиент (полное наименование)"), QStringLiteral("c.name"),
               QString(), true}},
             QStringLiteral("left join clients c on c.client_id = ttt.client_id")});
        const QStringList ssg{QStringLiteral("s"), QStringLiteral("sg")};
        // The hierarchical name goes up one level: a contract 7 under a parent A1 shows as A1\7,
        // and one without a parent shows its own ident. The doubled backslash is a C++ escape, so
        // SQL receives a single one. The join is a left join, so a group whose contract_id is null
        // keeps its row and its sums, with empty names.
        add({QStringLiteral("contract_id"), QStringLiteral("Договор"), TStatKind::Integer, kBoth},
            {{QStringLiteral("sg.contract_id"), QStringLiteral("sg.contract_id")}, {ssg, ssg},
             {{QStringLiteral("contract_name"), QStringLiteral("Договор"), QStringLiteral("k.ident")},
              {QStringLiteral("hier_contract_name"), QStringLiteral("Договор (иерарх.)"),
               QStringLiteral("case when k.par_contract_id is null then k.ident"
                              " else (select pk.ident from client_contracts pk where pk.contract_id = k.par_contract_id)"
                              " || '\\' || k.ident end"),
               QStringLiteral("Иерархия договора"), true}},
             QStringLiteral("left join client_contracts k on k.contract_id = ttt.contract_id")});
        // Shared by the keys that need just the service row, and used again for the currency of
        // operations at the end of the list.
        const QStringList s{QStringLiteral("s")};
        add({QStringLiteral("service_group_id"), QStringLiteral("Группа услуг"), TStatKind::Integer, kBoth},
            {{QStringLiteral("s.service_group_id"), QStringLiteral("s.service_group_id")}, {s, s},
             {{QStringLiteral("service_group_name"), QStringLiteral("Группа услуг"), QStringLiteral("g.name")}},
             QStringLiteral("left join service_groups g on g.service_group_id = ttt.service_group_id")});
        const QStringList ssg2{QStringLiteral("s"), QStringLiteral("sg")};
        // This entry reads client_groups under the alias cg1, while the client's own group above
        // uses cgp. The aliases must stay different, since both fields can be checked together and
        // their joins then stand in one statement.
        add({QStringLiteral("srv_gr_client_group_id"), QStringLiteral("Группа клиентов группы услуг"), TStatKind::Integer, kBoth},
            {{QStringLiteral("sg.client_group_id"), QStringLiteral("sg.client_group_id")}, {ssg2, ssg2},
             {{QStringLiteral("srv_gr_client_group_name"), QStringLiteral("Группа клиентов группы услуг"),
               QStringLiteral("cg1.name")}},
             QStringLiteral("left join client_groups cg1 on cg1.client_group_id = ttt.srv_gr_client_group_id")});
        add({QStringLiteral("service_type_id"), QStringLiteral("Тип услуги"), TStatKind::Integer, kBoth},
            {{QStringLiteral("s.service_type_id"), QStringLiteral("s.service_type_id")}, {s, s},
             {{QStringLiteral("service_type_name"), QStringLiteral("Тип услуги"), QStringLiteral("t.name")}},
             QStringLiteral("left join service_types t on t.service_type_id = ttt.service_type_id")});
        // The key is on the record itself, so the inner query needs no join for it. Outside, t2
        // and g2 are reached through s2, which is why s2 must come first in the join text. The
        // suffix 2 keeps these aliases apart from t and g of the service type and service group
        // fields, which may be checked at the same time.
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
        // The service has names beside it and still shows its key. Other fields that set this flag
        // have no name column at all, so the key is what they have to show.
        srv.ShowKey = true;
        add({QStringLiteral("service_id"), QStringLiteral("Услуга"), TStatKind::Integer, kBoth}, srv);
        // The operations key is left empty to match kTariff: the field has no expression for that
        // account type. The resource type is not on the usage record, so the inner query needs cw
        // for it, whereas the next field takes wire_id from bc and uses cw outside, at a different
        // query level.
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
        // The parent zone is found through z, so the join of pz has to follow the join of z. A top
        // zone has no parent and leaves par_zone_name empty.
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
        // The class condition belongs to the join: if a letter is listed under two service
        // classes, joining by the letter alone would return the group twice and double its sums on
        // the page. %class% is a placeholder that must be replaced before the statement runs.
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
        // The tariff row of operations: a usage operation by its breakdown, every other one under
        // no tariff; shown by its price of a minute (telephony) or a kilobyte over the group.
        add({QStringLiteral("tt_id_all"), QStringLiteral("Тариф"), TStatKind::Integer, kAll},
            {{QStringLiteral("so.tariff_table_id"), QString()}, {{}, {}},
             {{QStringLiteral("tariff_all"), QStringLiteral("Тариф"),
               QStringLiteral("cast(abs(case when ttt.tvalue_sum = 0 then null"
                              " else round(ttt.qty_sum / (ttt.tvalue_sum / case when %class% = 'T' then 60 else 1024 end), 4)"
                              " end) as text)"),
               QStringLiteral("Стоимость за 60 сек (телефония), 1 кб (интернет)")}},
             QString()});
        // The accounting type is read from st for both account types, and s is listed before it,
        // so grouping by it adds two joins to the inner query.
        add({QStringLiteral("accounting_type"), QStringLiteral("Тип расчёта"), TStatKind::Text, kBoth},
            {{QStringLiteral("st.accounting_type"), QStringLiteral("st.accounting_type")},
             {{QStringLiteral("s"), QStringLiteral("st")}, {QStringLiteral("s"), QStringLiteral("st")}},
             {{QStringLiteral("accounting_type_name"), QStringLiteral("Тип расчёта"), QStringLiteral("acct.name")}},
             QStringLiteral("left join accounting_types acct on acct.accounting_type = ttt.accounting_type")});
        add({QStringLiteral("tariff_plan_id"), QStringLiteral("Тарифный план"), TStatKind::Integer, kTariff},
            {{QString(), QStringLiteral("bc.tariff_plan_id")}, {{}, {}},
             {{QStringLiteral("tariff_plan_name"), QStringLiteral("Тарифный план"), QStringLiteral("tp.name")}},
             QStringLiteral("left join tariff_plans tp on tp.tariff_plan_id = ttt.tariff_plan_id")});
        // The field is called oper_type but groups by so.oper_kind. It has no names and no outer
        // join, so the key itself is the column to show.
        TFieldSql kind{{QStringLiteral("so.oper_kind"), QString()}, {{}, {}}, {}, QString()};
        kind.ShowKey = true;
        add({QStringLiteral("oper_type"), QStringLiteral("Тип операции"), TStatKind::Text, kAll}, kind);
        // Time units, one group per account type.
        struct TUnitDef
        {
            // Suffix ends the field's name, and Trunc is the unit passed to date_trunc. They
            // differ for the month, where the name ends in mm and the SQL unit is month. A null
            // Trunc marks the year, which is extracted as a number instead.
            const char *Suffix, *Caption, *Trunc;
            TTimeUnit Unit;
        };
        static const TUnitDef units[] = {{"hour", "Час", "hour", tuHour},   {"day", "День", "day", tuDay},
                                         {"week", "Неделя", "week", tuWeek}, {"mm", "Месяц", "month", tuMonth},
                                         {"year", "Год", nullptr, tuYear}};
        // The loop value does three jobs: it is the account type, the bit position in Accounts and
        // the index into Key. It relies on the enum values 0 and 1. Counting down puts the units
        // of rated usage before those of operations in the list.
        for (int a = 1; a >= 0; --a) {
            const QString col = a == atTariffPlan ? QStringLiteral("call_dt") : QStringLiteral("oper_dt");
            const QString mt = a == atTariffPlan ? QStringLiteral("bc.call_dt") : QStringLiteral("so.oper_dt");
            bool first = true;
            for (const TUnitDef &u : units) {
                // DateGroup is 1 for rated usage and 2 for operations. Neither may be 0, because
                // Check() reads 0 as a field that excludes nothing. The shift gives the masks 2
                // and 1, so a unit is offered for its own account type alone, and the separator
                // falls on the hour, the first unit of each set.
                TGroupField f{col + QStringLiteral("_") + QLatin1String(u.Suffix), QString::fromUtf8(u.Caption),
                              u.Unit == tuYear ? TStatKind::Integer : TStatKind::DateTime, 1 << a, u.Unit,
                              a == atTariffPlan ? 1 : 2, first};
                first = false;
                TFieldSql q;
                // Truncation gives the start of the unit as a timestamp: 15:42 falls under 15:00
                // for the hour, and a week is represented by its Monday. The year is an integer,
                // which is why its Kind differs above. Only the key of this account type is
                // filled; the other stays empty.
                q.Key[a] = u.Trunc ? QStringLiteral("date_trunc('%1', %2)").arg(QLatin1String(u.Trunc), mt)
                                   : QStringLiteral("cast(extract(year from %1) as integer)").arg(mt);
                q.ShowKey = true;
                add(f, q);
            }
        }
        // Every row is of one currency.
        TGroupField cur{QStringLiteral("curr_cost"), QStringLiteral("Валюта"), TStatKind::Text, kBoth};
        cur.InDrillDown = false;
        // An operation takes its currency from the service, so s must be joined; a usage record
        // carries its own currency and needs no join.
        TFieldSql cq{{QStringLiteral("s.currency"), QStringLiteral("bc.currency")}, {s, {}}, {}, QString()};
        cq.ShowKey = true;
        c.Sql.insert(cur.Name, cq);
        // The currency is entered without the helper but still goes into both views, as every
        // field must. It comes last in Fields.
        c.Fields << cur;
        return c;
    }();
    return cat;
}

namespace {

// The sums of an account type; the volumes are named and shown by the service class (durations
// of telephony, volumes of Internet) and the sums of one class only are there for that class.
QList<TSum> SumsOf(TAccountType A, const QString &AClass);

} // namespace

QList<TSum> Sums(TAccountType A, const QString &AClass)
{
    const bool t = AClass == u"T", i = AClass == u"I";
    QList<TSum> l = SumsOf(A, AClass);
    for (TSum &s : l) {
        // The flag is tested before the names, so one branch serves the VAT sum of either account
        // type. The names compared below must match those set in SumsOf; a sum renamed there would
        // silently lose its hint.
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

namespace {

// A sum carries two expressions: the first is evaluated in the inner query over the records, the
// second outside over the sums of the group. An empty first expression means that the value is
// derived from other sums, read through ttt. The letter D or V picks the display format, and a
// null QChar leaves the number as it is.
QList<TSum> SumsOf(TAccountType A, const QString &AClass)
{
    const bool t = AClass == u"T", i = AClass == u"I";
    if (A == atTariffPlan) {
        // The VAT sum gives the bare bc.cost instead of an aggregate, because the rate differs by
        // record and must be applied before adding up. The cost of the total scales the cost by
        // total over rounded: 90 seconds used, 120 rated and a cost of 6 give 90 * 6 / 120 = 4.5.
        // A zero rounded value yields null instead of a division error. The tariff field also
        // reads ttt.cost and ttt.round_value, so these names cannot change alone.
        QList<TSum> l{
            {QStringLiteral("cost"), QStringLiteral("Стоимость"), QStringLiteral("sum(bc.cost)"), QString(), TStatKind::Decimal},
            {QStringLiteral("cost_with_nds"), QStringLiteral("Стоимость с ндс"),
             QStringLiteral("bc.cost"), QString(), TStatKind::Decimal, QChar(), true},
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
        // The difference between used and rated volume. Coalesce counts a missing value as zero,
        // so a group with nulls still gets a number: values 500 and null against rated 300 and 100
        // give 100. The result is negative where more was rated than used.
        if (i)
            l << TSum{QStringLiteral("limit_tariff_I"), QStringLiteral("Лимит"),
                      QStringLiteral("sum(coalesce(bc.value, 0)) - sum(coalesce(bc.rated_value, 0))"), QString(),
                      TStatKind::Decimal, u'V'};
        // The outgoing line's cost is summed in the group's currency only: a group whose outgoing
        // costs are of another currency gets no sum rather than one that adds up two currencies.
        // Most records have none, and sum's step over numeric is called for a null too: the
        // filter passes it only the records that have one.
        if (t)
            l << TSum{QStringLiteral("cost_out"), QStringLiteral("Исходящая стоимость"),
                      QStringLiteral("case when count(*) filter (where bc.cost_ext is not null"
                                     " and coalesce(bc.curr_ext, bc.currency) is distinct from bc.currency) = 0"
                                     " then sum(bc.cost_ext) filter (where bc.cost_ext is not null) end"),
                      QString(), TStatKind::Decimal};
        // The comparison with zero also leaves out a null cost but keeps a negative one. Records
        // costing 0, null and -2 give one paid record out of three.
        l << TSum{QStringLiteral("payed_count"), QStringLiteral("Оплачиваемых записей/звонков"),
                  QStringLiteral("count(*) filter (where bc.cost <> 0)"), QString(), TStatKind::Integer}
          << TSum{QStringLiteral("all_count"), QStringLiteral("Всего записей"), QStringLiteral("count(*)"), QString(),
                  TStatKind::Integer};
        return l;
    }
    // The same set for operations, under other names. The tariff_all column divides ttt.qty_sum by
    // ttt.tvalue_sum, so both names are tied to it: for telephony an amount of -12 over 240
    // seconds is -3 a minute, shown without its sign. Here too the VAT sum is a per-record amount,
    // and the derived cost is null when tvalue_sum is zero.
    QList<TSum> l{
        {QStringLiteral("qty_sum"), QStringLiteral("Стоимость"), QStringLiteral("sum(so.amount)"), QString(), TStatKind::Decimal},
        {QStringLiteral("qty_sum_with_nds"), QStringLiteral("Стоимость с ндс"),
         QStringLiteral("so.amount"), QString(), TStatKind::Decimal, QChar(), true},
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
    // For telephony the limit is the rounded duration less the p_tvalue_sum part of it. The
    // Internet limit below subtracts the rounded volume from the total instead, so the two
    // formulas are not interchangeable.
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
    // Counts the rows of so in the group whatever their amount, so rows with a zero or null amount
    // are included.
    l << TSum{QStringLiteral("cnt_sum"), QStringLiteral("Количество операций"), QStringLiteral("count(*)"), QString(),
              TStatKind::Integer};
    return l;
}

} // namespace

} // namespace GroupedSql

using namespace GroupedSql;

const QList<TGroupField> &TGroupedStats::Fields() { return Catalogue().Fields; }

// Searches the list in order and ignores letter case. The pointer leads into the static catalogue,
// so the caller neither owns nor frees it, and two lookups of one field give equal pointers, which
// Check() relies on. An unknown name gives nullptr, which callers must test for.
const TGroupField *TGroupedStats::Field(const QString &AName)
{
    for (const TGroupField &f : Catalogue().Fields)
        if (f.Name.compare(AName, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// Returns a new list and leaves AChecked alone. It adds AName but does not toggle it: a name
// already checked stays checked and keeps its place. When AName is unknown, nothing is added and
// no time unit is excluded.
QStringList TGroupedStats::Check(const QStringList &AChecked, const QString &AName)
{
    const TGroupField *f = Field(AName);
    QStringList out;
    for (const QString &n : AChecked) {
        const TGroupField *g = Field(n);
        // Drops names the catalogue does not know and the other time units of AName's group. With
        // client_id and call_dt_day checked, checking call_dt_mm leaves client_id and call_dt_mm.
        // The pointer comparison spares AName itself when it is already in the list.
        if (!g || (f && f->DateGroup && g->DateGroup == f->DateGroup && g != f))
            continue;
        // The catalogue's spelling goes out instead of the caller's, so CLIENT_ID becomes
        // client_id. The case-sensitive contains below depends on this to avoid adding the same
        // field twice.
        out << g->Name;
    }
    if (f && !out.contains(f->Name))
        out << f->Name;
    return out;
}

// Grouped statistics over calls of their own on the demo database: the sums of a grouping equal
// those of a hand-written GROUP BY, exactly; a period reads only its months; a comparison lines
// days, weeks and months of two periods up by their own unit; the records behind rows are those
// of the rows' keys, a null key included; typed values never change the statement; and the
// NetFlow summaries read the right table and range and take address bounds only as addresses.
#include "modules_session.h"

#include "grouped_rows.h"
#include "statistics/data/grouped_stats.h"
#include "statistics/data/netflow_stats.h"

#include "base/db_records.h"

#include "testdb.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

class GroupedStats : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        TModulesSession s;
        TbuDBConnection *db = s.DB();
        db->Execute(QStringLiteral("call bvx_billing.ensure_months('billing_calls', timestamp '2027-06-01', timestamp '2027-08-01')"),
                    QVariantList{}, TbuDBQueryOptions());
        // Source 211 is this test's own: service 51 (client 2) and 52 (client 3), zones 4301 and
        // 4302 and one call without a zone. Costs of 0.1 and 0.2 add up to 0.3 exactly.
        db->Execute(QStringLiteral("insert into sources (source_id, name, service_class) values (211, 'Тест группировки', 'T')"
                                   " on conflict do nothing"),
                    QVariantList{}, TbuDBQueryOptions());
        db->Execute(QStringLiteral(
                        "insert into billing_calls (call_id, call_dt, service_id, wire, call_type, phone, zone_id, value,"
                        " rated_value, cost, currency, service_class, source_id) values"
                        " (972001, '2027-06-03 10:00:00', 51, 'w51', 'L', '74950000001', 4301, 60, 60, 0.1, 'RUB', 'T', 211),"
                        " (972002, '2027-06-03 23:59:59', 51, 'w51', 'L', '74950000002', 4301, 30, 60, 0.2, 'RUB', 'T', 211),"
                        " (972003, '2027-06-04 08:00:00', 52, 'w52', 'M', '79160000003', 4302, 90, 120, 1.25, 'RUB', 'T', 211),"
                        " (972004, '2027-06-15 12:00:00', 51, 'w51', 'L', '74950000004', null, 10, 60, 0.5, 'RUB', 'T', 211),"
                        " (972005, '2027-06-30 23:30:00', 52, 'w52', 'L', '74950000005', 4301, 61, 120, 0.75, 'RUB', 'T', 211),"
                        " (972011, '2027-07-03 09:00:00', 51, 'w51', 'L', '74950000011', 4301, 45, 60, 0.3, 'RUB', 'T', 211),"
                        " (972012, '2027-07-05 09:00:00', 51, 'w51', 'L', '74950000012', 4301, 45, 60, 0.05, 'RUB', 'T', 211),"
                        " (972013, '2027-07-20 09:00:00', 52, 'w52', 'L', '74950000013', 4302, 45, 60, 2, 'RUB', 'T', 211)"),
                    QVariantList{}, TbuDBQueryOptions());
        db->Commit();
    }
    TGroupedParams June(const QStringList &AGroup)
    {
        TGroupedParams p;
        p.PeriodFrom = QDateTime(QDate(2027, 6, 1), QTime(0, 0));
        p.PeriodTo = QDateTime(QDate(2027, 6, 30), QTime(23, 0));
        p.GroupFields = AGroup;
        // Only this test's source: the calls of the demo stay out.
        p.ServiceIds = {51, 52};
        return p;
    }
    void SetJuly2(TGroupedParams &p)
    {
        p.DiffMode = true;
        p.Period2From = QDateTime(QDate(2027, 7, 1), QTime(0, 0));
        p.Period2To = QDateTime(QDate(2027, 7, 31), QTime(23, 0));
    }
    static QStringList Rows(const TGroupedResult &r, const QStringList &cols) { return GroupedRows(r, cols); }
    QString Q(const QString &sql) { return s.DB()->Select(sql, QVariantList{}).toString(); }

    TModulesSession s;
};

} // namespace

TEST_F(GroupedStats, ClientAndDaySumsEqualAHandWrittenGroupByExactly)
{
    TGroupedParams p = June({QStringLiteral("client_id"), QStringLiteral("call_dt_day")});
    const TGroupedResult r = TGroupedStats::Load(s.DB(), p);
    EXPECT_EQ(Rows(r, {"client_code", "call_dt_day", "curr_cost", "cost", "total_value", "all_count"}),
              (QStringList{"Северсталь-Связь|2027-06-03|RUB|0.3|90|2", "Северсталь-Связь|2027-06-15|RUB|0.5|10|1",
                           "Иванов С.П.|2027-06-04|RUB|1.25|90|1", "Иванов С.П.|2027-06-30|RUB|0.75|61|1"}));
    // The id is there for the drill-down, but not shown: the names stand for it.
    EXPECT_TRUE(r.HiddenColumns.contains(QStringLiteral("client_id")));
    const QString hand = Q(QStringLiteral(
        "select string_agg(t, ';' order by t) from (select cc.client_id || '/' || to_char(date_trunc('day', bc.call_dt), 'YYYY-MM-DD') || '/' || sum(bc.cost) t"
        " from billing_calls bc join services s on s.service_id = bc.service_id"
        " join service_groups sg on sg.service_group_id = s.service_group_id"
        " join client_contracts cc on cc.contract_id = sg.contract_id"
        " where bc.source_id = 211 and bc.call_dt >= '2027-06-01' and bc.call_dt < '2027-07-01'"
        " group by cc.client_id, date_trunc('day', bc.call_dt)) x"));
    QStringList mine;
    for (const QVariantList &row : r.Table.Rows)
        mine << row[r.Table.ColumnIndex("client_id")].toString() + u'/' + row[r.Table.ColumnIndex("call_dt_day")].toString()
                    + u'/' + row[r.Table.ColumnIndex("cost")].toString();
    mine.sort();
    EXPECT_EQ(mine.join(u';'), hand);
}

TEST_F(GroupedStats, TheCostWithVatTakesEachRecordsRateOfItsOwnDate)
{
    // From 15 June 2027 the rouble has a rate of its own, 10 %; before it the common 20 % holds.
    bvxtest::PGconnPtr pg = bvxtest::connectTestDb();
    TGroupedParams p = June({QStringLiteral("client_id")});
    // One rate over the month: the groups' sums at 20 %, 0.8 * 1.2 and 2.00 * 1.2.
    EXPECT_EQ(Rows(TGroupedStats::Load(s.DB(), p), {"client_code", "cost", "cost_with_nds"}),
              (QStringList{"Северсталь-Связь|0.8|0.96", "Иванов С.П.|2.00|2.40"}));
    bvxtest::exec(pg.get(), "insert into brovix.nds_rates (currency, begin_date, nds_rate) values ('RUB', '2027-06-15', 10)");
    QStringList got;
    try {
        got = Rows(TGroupedStats::Load(s.DB(), p), {"client_code", "cost", "cost_with_nds"});
    } catch (const std::exception &e) {
        ADD_FAILURE() << e.what();
    }
    bvxtest::exec(pg.get(), "delete from brovix.nds_rates where currency = 'RUB' and begin_date = '2027-06-15'");
    // Client 2: 0.3 on 3 June at 20 % and 0.5 on the 15th at 10 %; client 3: 1.25 on 4 June at
    // 20 % and 0.75 on the 30th at 10 % (2.325, rounded). One rate for the group would give 0.88
    // and 2.20.
    EXPECT_EQ(got, (QStringList{"Северсталь-Связь|0.8|0.91", "Иванов С.П.|2.00|2.33"}));
}

TEST_F(GroupedStats, SumsAreNamedAndShownByTheServiceClass)
{
    TGroupedParams p = June({QStringLiteral("client_id")});
    const TGroupedResult r = TGroupedStats::Load(s.DB(), p);
    const auto caption = [](const TGroupedResult &R, const char *Name) {
        const int c = R.Table.ColumnIndex(QString::fromLatin1(Name));
        return c < 0 ? QString() : R.Table.Columns[c].Caption;
    };
    // Telephony: durations, shown by the duration format; the cost of the whole duration at the
    // rounded duration's price (client 2: 100 s of 180 rounded cost 0.8).
    EXPECT_EQ(caption(r, "total_value"), QStringLiteral("Общая длительность"));
    EXPECT_EQ(caption(r, "round_value"), QStringLiteral("Округлённая длительность"));
    EXPECT_EQ(caption(r, "cost_total_value"), QStringLiteral("Стоимость общей длительности"));
    EXPECT_EQ(r.Formats.value(QStringLiteral("total_value")), QChar(u'D'));
    EXPECT_EQ(r.Table.ColumnIndex(QStringLiteral("limit_tariff_I")), -1);
    EXPECT_EQ(Rows(r, {"client_code", "total_value", "round_value", "cost_total_value"}),
              (QStringList{"Северсталь-Связь|100|180|0.4444", "Иванов С.П.|151|240|1.2583"}));
    // Compared, the second period's value and the difference keep the format.
    TGroupedParams d = p;
    SetJuly2(d);
    const TGroupedResult rd = TGroupedStats::Load(s.DB(), d);
    EXPECT_EQ(rd.Formats.value(QStringLiteral("total_value_2")), QChar(u'D'));
    EXPECT_EQ(rd.Formats.value(QStringLiteral("total_value_d")), QChar(u'D'));
    // Internet: volumes and the limit; another class: the plain names, nothing formatted.
    p.ServiceClass = QStringLiteral("I");
    const TGroupedResult ri = TGroupedStats::Load(s.DB(), p);
    EXPECT_EQ(caption(ri, "total_value"), QStringLiteral("Общий объём"));
    EXPECT_EQ(caption(ri, "cost_total_value"), QStringLiteral("Стоимость общего объема"));
    EXPECT_EQ(caption(ri, "limit_tariff_I"), QStringLiteral("Лимит"));
    EXPECT_EQ(ri.Formats.value(QStringLiteral("limit_tariff_I")), QChar(u'V'));
    p.ServiceClass = QStringLiteral("X");
    const TGroupedResult rx = TGroupedStats::Load(s.DB(), p);
    EXPECT_EQ(caption(rx, "total_value"), QStringLiteral("Общий объём услуг"));
    EXPECT_TRUE(rx.Formats.isEmpty());
}

TEST_F(GroupedStats, ADestinationAndAContractShowTheirParentsNamesHiddenAtFirst)
{
    // Client 3's call of 4 June to Moscow's centre, under Moscow under Russia; the others have no code.
    s.DB()->Execute(QStringLiteral("update billing_calls set phone_code_id = 4503 where call_id = 972003"), QVariantList{},
                    TbuDBQueryOptions());
    s.DB()->Commit();
    const TGroupedResult r = TGroupedStats::Load(s.DB(), June({QStringLiteral("phone_code_id")}));
    s.DB()->Execute(QStringLiteral("update billing_calls set phone_code_id = null where call_id = 972003"), QVariantList{},
                    TbuDBQueryOptions());
    s.DB()->Commit();
    QStringList rows = Rows(r, {"full_phone_code", "phone_code_name", "phone_code_name_hier", "all_count"});
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"74957|Москва, центр|Россия\\Москва\\Москва, центр|1", "|||4"}));
    const TStatColumn &hier = r.Table.Columns[r.Table.ColumnIndex("phone_code_name_hier")];
    EXPECT_EQ(hier.Caption, QStringLiteral("Направление (иер.)"));
    EXPECT_TRUE(hier.Hidden);
    EXPECT_FALSE(r.Table.Columns[r.Table.ColumnIndex("phone_code_name")].Hidden);

    // Client 3's contract made a part of client 2's for a moment: its hierarchy names both.
    s.DB()->Execute(QStringLiteral("update client_contracts set par_contract_id = 2 where contract_id = 3"), QVariantList{},
                    TbuDBQueryOptions());
    s.DB()->Commit();
    const TGroupedResult k = TGroupedStats::Load(s.DB(), June({QStringLiteral("contract_id")}));
    s.DB()->Execute(QStringLiteral("update client_contracts set par_contract_id = null where contract_id = 3"), QVariantList{},
                    TbuDBQueryOptions());
    s.DB()->Commit();
    EXPECT_EQ(Rows(k, {"contract_name", "hier_contract_name"}),
              (QStringList{"Д-2019/0002|Д-2019/0002", "Д-2019/0003|Д-2019/0002\\Д-2019/0003"}));
}

// A name hidden at first is looked up only when the page shows it; the rest is as a full load.
TEST_F(GroupedStats, AHiddenNameIsLookedUpOnlyWhenShownWithTheSameValues)
{
    s.DB()->Execute(QStringLiteral("update billing_calls set phone_code_id = 4503 where call_id = 972003"), QVariantList{},
                    TbuDBQueryOptions());
    s.DB()->Commit();
    TGroupedParams p = June({QStringLiteral("phone_code_id")});
    const QDateTime from = p.PeriodFrom, to = p.PeriodTo;
    const TGroupedResult all = TGroupedStats::Load(s.DB(), p);
    p.Columns = TGroupedStats::ShownAtFirst(p);
    EXPECT_TRUE(p.Columns.contains("phone_code_name") && p.Columns.contains("cost"));
    EXPECT_FALSE(p.Columns.contains("phone_code_name_hier"));
    EXPECT_FALSE(TGroupedStats::BuildQuery(p, from, to).Sql.contains("bvx_phone_code_path"));
    const TGroupedResult first = TGroupedStats::Load(s.DB(), p);
    SetJuly2(p);
    const TGroupedResult compared = TGroupedStats::Load(s.DB(), p);
    p.DiffMode = false;
    p.Columns << QStringLiteral("phone_code_name_hier");
    EXPECT_TRUE(TGroupedStats::BuildQuery(p, from, to).Sql.contains("bvx_phone_code_path"));
    const TGroupedResult shown = TGroupedStats::Load(s.DB(), p);
    s.DB()->Execute(QStringLiteral("update billing_calls set phone_code_id = null where call_id = 972003"), QVariantList{},
                    TbuDBQueryOptions());
    s.DB()->Commit();

    QStringList names;
    for (const TStatColumn &c : all.Table.Columns)
        names << c.Name;
    QStringList rest = names;
    rest.removeAll(QStringLiteral("phone_code_name_hier"));
    EXPECT_EQ(first.Table.Unfilled, QStringList{"phone_code_name_hier"});
    EXPECT_EQ(compared.Table.Unfilled, QStringList{"phone_code_name_hier"});
    EXPECT_EQ(Rows(first, rest), Rows(all, rest));
    EXPECT_EQ(Rows(first, {"phone_code_name_hier"}), (QStringList{"", ""}));
    EXPECT_TRUE(shown.Table.Unfilled.isEmpty());
    EXPECT_EQ(Rows(shown, names), Rows(all, names));
    EXPECT_TRUE(Rows(all, {"phone_code_name_hier"}).contains(QStringLiteral("Россия\\Москва\\Москва, центр")));

    // A field none of whose names is shown joins none of them.
    TGroupedParams c = June({QStringLiteral("client_id")});
    c.Columns = {QStringLiteral("client_id"), QStringLiteral("cost")};
    EXPECT_FALSE(TGroupedStats::BuildQuery(c, from, to).Sql.contains("join clients c"));
    c.Columns << QStringLiteral("client_code");
    EXPECT_TRUE(TGroupedStats::BuildQuery(c, from, to).Sql.contains("join clients c"));
}

TEST_F(GroupedStats, HeadersSayHowTheComputedColumnsAreWorkedOutForTheirClass)
{
    const QString vat = QStringLiteral("Вычисляется: Стоимость*(1 + (тек. ставка ндс/100))");
    const struct
    {
        const char *Class, *Column;
        QString Hint;
        bool Hidden;
    } cases[] = {
        {"T", "hier_contract_name", QStringLiteral("Иерархия договора"), true},
        {"T", "contract_name", QString(), false},
        {"T", "client_name", QString(), true},
        {"T", "srv_begin_dt", QStringLiteral("Дата начала действия услуги"), false},
        {"T", "srv_end_dt", QStringLiteral("Дата конца действия услуги"), false},
        {"T", "tariff", QStringLiteral("Стоимость за 60 сек"), false},
        {"T", "cost_with_nds", vat, false},
        {"T", "cost_total_value", QStringLiteral("Вычисляется: Длительность*(Стоимость/Округл. длительность)"), false},
        {"T", "total_value", QString(), false},
        {"I", "cost_total_value", QStringLiteral("Вычисляется: Объем*(Стоимость/Округл. объем)"), false},
        {"X", "cost_total_value", QStringLiteral("Вычисляется: Объём*(Стоимость/Округл. объём)"), false},
        {"X", "total_value", QStringLiteral("Общий объём услуг в базовой единице измерения"), false},
        {"X", "round_value", QStringLiteral("Оплачиваемый (округлённый) объём услуг в базовой единице измерения"), false},
    };
    for (const auto &c : cases) {
        TGroupedParams p = June({QStringLiteral("client_id"), QStringLiteral("contract_id"), QStringLiteral("service_id"),
                                 QStringLiteral("tt_id_tariff")});
        p.ServiceClass = QString::fromLatin1(c.Class);
        const TGroupedResult r = TGroupedStats::Load(s.DB(), p);
        const int at = r.Table.ColumnIndex(QString::fromLatin1(c.Column));
        ASSERT_GE(at, 0) << c.Class << " " << c.Column;
        EXPECT_EQ(r.Table.Columns[at].Hint, c.Hint) << c.Class << " " << c.Column;
        EXPECT_EQ(r.Table.Columns[at].Hidden, c.Hidden) << c.Class << " " << c.Column;
    }
    // Operations: the same hint on the cost with VAT; compared, both periods and the difference keep it.
    TGroupedParams o = June({QStringLiteral("client_id")});
    o.AccountType = atAll;
    SetJuly2(o);
    const TGroupedResult ro = TGroupedStats::Load(s.DB(), o);
    for (const char *col : {"qty_sum_with_nds", "qty_sum_with_nds_2", "qty_sum_with_nds_d"})
        EXPECT_EQ(ro.Table.Columns[ro.Table.ColumnIndex(col)].Hint, vat) << col;
}

TEST_F(GroupedStats, EveryGroupFieldAddsUpToTheSameCallsAsAHandWrittenGroupBy)
{
    // Each field's groups against the same grouping by hand: as many groups, all calls counted.
    const struct
    {
        const char *Field, *Hand;
    } cases[] = {
        {"client_group_id", "get_client_group_by_priority(cc.client_id, 1)"},
        {"srv_gr_client_group_id", "sg.client_group_id"},
        {"accounting_type", "st.accounting_type"},
        {"wire_type", "cw.wire_type"},
        {"tt_id_tariff", "bc.tariff_table_id"},
        {"contract_id", "sg.contract_id"},
        {"service_id", "bc.service_id"},
    };
    for (const auto &c : cases) {
        TGroupedParams p = June({QString::fromLatin1(c.Field)});
        TGroupedResult r;
        try {
            r = TGroupedStats::Load(s.DB(), p);
        } catch (const std::exception &e) {
            ADD_FAILURE() << c.Field << ": " << e.what();
            continue;
        }
        qint64 calls = 0;
        for (const QVariantList &row : r.Table.Rows)
            calls += row[r.Table.ColumnIndex("all_count")].toLongLong();
        EXPECT_EQ(calls, 5) << c.Field;
        const QString groups = Q(QStringLiteral(
            "select count(*) from (select 1 from billing_calls bc join services s on s.service_id = bc.service_id"
            " join service_groups sg on sg.service_group_id = s.service_group_id"
            " join client_contracts cc on cc.contract_id = sg.contract_id"
            " join service_types st on st.service_type_id = s.service_type_id"
            " left join client_wires cw on cw.wire_id = bc.wire_id"
            " where bc.source_id = 211 and bc.call_dt >= '2027-06-01' and bc.call_dt < '2027-07-01'"
            " group by %1, bc.currency) x").arg(QString::fromLatin1(c.Hand)));
        EXPECT_EQ(QString::number(r.Table.Rows.size()), groups) << c.Field;
    }
    // The tariff of a row is its price of a minute: client 3's 1.25 over 120 rounded seconds.
    TGroupedParams t = June({QStringLiteral("tt_id_tariff"), QStringLiteral("call_dt_day")});
    t.PeriodFrom = QDateTime(QDate(2027, 6, 4), QTime(0, 0));
    t.PeriodTo = QDateTime(QDate(2027, 6, 4), QTime(23, 0));
    EXPECT_EQ(Rows(TGroupedStats::Load(s.DB(), t), {"tariff"}), (QStringList{"0.6250"}));
}

TEST_F(GroupedStats, APeriodReadsOnlyItsMonthsAndItsLastHourWhole)
{
    TGroupedParams p = June({QStringLiteral("zone_id")});
    const TCallQuery q = TGroupedStats::BuildQuery(p, p.PeriodFrom, p.PeriodTo);
    QString sql = q.Sql;
    sql.replace(QRegularExpression(QStringLiteral(":(\\d+)")), QStringLiteral("$\\1"));
    std::vector<std::string> values;
    for (const QVariant &v : q.Binds)
        values.push_back(v.toString().toStdString());
    std::vector<const char *> ptrs;
    for (const std::string &v : values)
        ptrs.push_back(v.c_str());
    bvxtest::PGconnPtr pg = bvxtest::connectTestDb();
    PQclear(PQexec(pg.get(), "set search_path = brovix, oracle, pg_catalog"));
    PGresult *res = PQexecParams(pg.get(), ("explain " + sql.toStdString()).c_str(), int(ptrs.size()), nullptr,
                                 ptrs.data(), nullptr, nullptr, 0);
    ASSERT_EQ(PQresultStatus(res), PGRES_TUPLES_OK) << PQerrorMessage(pg.get());
    QString plan;
    for (int i = 0; i < PQntuples(res); ++i)
        plan += QString::fromUtf8(PQgetvalue(res, i, 0)) + u'\n';
    PQclear(res);
    EXPECT_TRUE(plan.contains(QStringLiteral("billing_calls_p202706"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QStringLiteral("billing_calls_p202707"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QStringLiteral("billing_calls_default"))) << plan.toStdString();
    // The period ends at 23:00 of the 30th: the call at 23:30 is in, a null zone is a group of its own.
    const TGroupedResult r = TGroupedStats::Load(s.DB(), p);
    EXPECT_EQ(Rows(r, {"zone_name", "all_count"}), (QStringList{"Москва|3", "Мобильные|1", "|1"}));
}

// A month of many records, each at a second of its own: the planner is to take a day's groups for
// about as many as there are days, not seconds, or it sorts every record to group them.
TEST_F(GroupedStats, AMonthByDayIsPlannedForItsDaysAndSumsToTheKopeck)
{
    bvxtest::PGconnPtr pg = bvxtest::connectTestDb();
    PQclear(PQexec(pg.get(), "set search_path = brovix, oracle, pg_catalog"));
    bvxtest::exec(pg.get(), "call bvx_billing.ensure_months('billing_calls', timestamp '2027-09-01', timestamp '2027-09-01')");
    // 1,000 calls a day over September's 30 days, 0.01 and 30 seconds each.
    bvxtest::exec(pg.get(),
                  "insert into billing_calls (call_id, call_dt, service_id, wire, call_type, phone, zone_id, value,"
                  " rated_value, cost, currency, service_class, source_id)"
                  " select 973000 + i, timestamp '2027-09-01' + (i / 1000) * interval '1 day' + (i % 1000 * 86 + 59)"
                  " * interval '1 second', 51, 'w51', 'L', '74950000001', 4301, 30, 60, 0.01, 'RUB', 'T', 211"
                  " from generate_series(0, 29999) i");
    bvxtest::exec(pg.get(), "analyze billing_calls");
    TGroupedParams p;
    p.PeriodFrom = QDateTime(QDate(2027, 9, 1), QTime(0, 0));
    p.PeriodTo = QDateTime(QDate(2027, 9, 30), QTime(23, 0));
    p.GroupFields = {QStringLiteral("zone_id"), QStringLiteral("call_dt_day")};
    p.ServiceIds = {51};
    const TCallQuery q = TGroupedStats::BuildQuery(p, p.PeriodFrom, p.PeriodTo);
    QString sql = q.Sql;
    sql.replace(QRegularExpression(QStringLiteral(":(\\d+)")), QStringLiteral("$\\1"));
    std::vector<std::string> values;
    for (const QVariant &v : q.Binds)
        values.push_back(v.toString().toStdString());
    std::vector<const char *> ptrs;
    for (const std::string &v : values)
        ptrs.push_back(v.c_str());
    PGresult *res = PQexecParams(pg.get(), ("explain " + sql.toStdString()).c_str(), int(ptrs.size()), nullptr,
                                 ptrs.data(), nullptr, nullptr, 0);
    ASSERT_EQ(PQresultStatus(res), PGRES_TUPLES_OK) << PQerrorMessage(pg.get());
    QString plan;
    for (int i = 0; i < PQntuples(res); ++i)
        plan += QString::fromUtf8(PQgetvalue(res, i, 0)) + u'\n';
    PQclear(res);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Aggregate\\s+\\(cost=\\S+ rows=(\\d+)")).match(plan);
    ASSERT_TRUE(m.hasMatch()) << plan.toStdString();
    // Taken by the seconds it would be some 30,000 groups.
    EXPECT_LT(m.captured(1).toLongLong(), 3000) << plan.toStdString();

    QStringList want;
    for (int d = 1; d <= 30; ++d)
        want << QStringLiteral("4301|2027-09-%1|10.00|12.00|30000|1000|1000").arg(d, 2, 10, QLatin1Char('0'));
    const QStringList cols{"zone_id", "call_dt_day", "cost", "cost_with_nds", "total_value", "payed_count", "all_count"};
    const QStringList first = Rows(TGroupedStats::Load(s.DB(), p), cols);
    const QStringList second = Rows(TGroupedStats::Load(s.DB(), p), cols);
    bvxtest::exec(pg.get(), "delete from billing_calls where call_id between 973000 and 1002999");
    EXPECT_EQ(first, want);
    EXPECT_EQ(second, want);
}

TEST_F(GroupedStats, ComparisonMatchesClientsAndKeepsTheOnesOfOnePeriod)
{
    TGroupedParams p = June({QStringLiteral("client_id")});
    SetJuly2(p);
    p.ServiceIds = {51, 52};
    const TGroupedResult r = TGroupedStats::Load(s.DB(), p);
    ASSERT_TRUE(r.Compared);
    EXPECT_EQ(r.Table.Columns[r.Table.ColumnIndex("cost")].Caption, QStringLiteral("¹ Стоимость"));
    EXPECT_EQ(r.Table.Columns[r.Table.ColumnIndex("cost_2")].Caption, QStringLiteral("² Стоимость"));
    EXPECT_EQ(r.Table.Columns[r.Table.ColumnIndex("cost_d")].Caption, QStringLiteral("∆ Стоимость"));
    EXPECT_EQ(r.Table.ColumnIndex("cost_2"), r.Table.ColumnIndex("cost") + 1);
    EXPECT_EQ(Rows(r, {"client_code", "cost", "cost_2", "cost_d", "all_count", "all_count_2", "all_count_d"}),
              (QStringList{"Северсталь-Связь|0.8|0.35|0.45|3|2|1", "Иванов С.П.|2.00|2|0.00|2|1|1"}));

    // Only the second period has the zone Мобильные' calls of a day: a new row, negative.
    TGroupedParams z = June({QStringLiteral("zone_id")});
    z.PeriodTo = QDateTime(QDate(2027, 6, 3), QTime(23, 0));
    SetJuly2(z);
    const TGroupedResult rz = TGroupedStats::Load(s.DB(), z);
    EXPECT_EQ(Rows(rz, {"zone_name", "cost", "cost_2", "cost_d"}),
              (QStringList{"Москва|0.3|0.35|-0.05", "Мобильные||2|-2"}));
}

// A load reads in a transaction of its own, which it ends; in the caller's one it commits nothing.
TEST_F(GroupedStats, ALoadEndsItsOwnTransactionOnlyAndKeepsTheCallers)
{
    TbuDBConnection *db = s.DB();
    TGroupedParams p = June({QStringLiteral("client_id")});
    SetJuly2(p);
    const QStringList rows = Rows(TGroupedStats::Load(db, p), {"client_code", "cost", "cost_2", "cost_d"});
    EXPECT_FALSE(db->InTransaction());
    db->Execute(QStringLiteral("update sources set name = 'Изменён' where source_id = 211"), QVariantList{},
                TbuDBQueryOptions());
    ASSERT_TRUE(db->InTransaction());
    EXPECT_EQ(Rows(TGroupedStats::Load(db, p), {"client_code", "cost", "cost_2", "cost_d"}), rows);
    EXPECT_TRUE(db->InTransaction());
    db->Rollback();
    EXPECT_EQ(Q(QStringLiteral("select name from sources where source_id = 211")), QStringLiteral("Тест группировки"));
}

TEST_F(GroupedStats, ComparisonLinesUpUnitsByTheirOwnKind)
{
    struct Case
    {
        const char *Unit;
        QDate From1, To1, From2, To2;
        QStringList Want; // unit | unit_2 | cost | cost_2
    };
    const Case cases[] = {
        // Days: 3 July lines up with 3 June; 5 and 20 July come in as June's 5th and 20th.
        {"call_dt_day", {2027, 6, 1}, {2027, 6, 30}, {2027, 7, 1}, {2027, 7, 31},
         {"2027-06-03|2027-07-03|0.3|0.3", "2027-06-04||1.25|", "2027-06-15||0.5|", "2027-06-30||0.75|",
          "2027-06-05|2027-07-05||0.05", "2027-06-20|2027-07-20||2"}},
        // Months from the middle: June's month with July's, not a day count into May.
        {"call_dt_mm", {2027, 6, 15}, {2027, 6, 30}, {2027, 7, 15}, {2027, 7, 31},
         {"2027-06|2027-07|1.25|2"}},
        // Weeks: the week of 3 June (from 31 May) with the week of 3 July (from 28 June) as four
        // whole weeks; the week of 5 July is the one of 7 June.
        {"call_dt_week", {2027, 6, 3}, {2027, 6, 4}, {2027, 7, 3}, {2027, 7, 5},
         {"2027-05-31|2027-06-28|1.55|0.3", "2027-06-07|2027-07-05||0.05"}},
    };
    for (const Case &c : cases) {
        TGroupedParams p = June({QString::fromLatin1(c.Unit)});
        p.PeriodFrom = QDateTime(c.From1, QTime(0, 0));
        p.PeriodTo = QDateTime(c.To1, QTime(23, 0));
        p.DiffMode = true;
        p.Period2From = QDateTime(c.From2, QTime(0, 0));
        p.Period2To = QDateTime(c.To2, QTime(23, 0));
        const TGroupedResult r = TGroupedStats::Load(s.DB(), p);
        const QString u = QString::fromLatin1(c.Unit);
        EXPECT_EQ(Rows(r, {u, u + "_2", "cost", "cost_2"}), c.Want) << c.Unit;
    }
}

TEST_F(GroupedStats, DrillDownPicksTheRecordsOfTheRowsKeysOnly)
{
    TGroupedParams p = June({QStringLiteral("client_id"), QStringLiteral("zone_id")});
    const TGroupedResult r = TGroupedStats::Load(s.DB(), p);
    // Rows: client 2 zone Москва, client 2 without a zone, client 3 Москва, client 3 Мобильные.
    ASSERT_EQ(Rows(r, {"client_id", "zone_id"}), (QStringList{"2|4301", "2|", "3|4301", "3|4302"}));
    const auto ids = [&](const QList<int> &rows) {
        QStringList out;
        const TStatTable t = TGroupedStats::LoadDrillDown(s.DB(), p, r, rows);
        for (const QVariantList &row : t.Rows)
            out << row[t.ColumnIndex("call_id")].toString();
        return out;
    };
    EXPECT_EQ(ids({0}), (QStringList{"972001", "972002"}));
    EXPECT_EQ(ids({1}), (QStringList{"972004"}));
    EXPECT_EQ(ids({1, 3}), (QStringList{"972003", "972004"}));
    // The currency is no key of the records; the keys are binds, not text.
    const TCallQuery q = TGroupedStats::BuildDrillDown(p, r, {0});
    EXPECT_FALSE(q.Sql.contains(QStringLiteral("currency is not distinct")));
    EXPECT_FALSE(q.Sql.contains(QStringLiteral("4301")));

    // A typed text key (the call type) with a quote finds nothing and breaks nothing.
    TGroupedParams t = June({QStringLiteral("call_type")});
    TGroupedResult rt = TGroupedStats::Load(s.DB(), t);
    ASSERT_FALSE(rt.Table.Rows.empty());
    rt.Table.Rows[0][rt.Table.ColumnIndex("call_type")] = QStringLiteral("L') or ('1'='1");
    EXPECT_TRUE(TGroupedStats::LoadDrillDown(s.DB(), t, rt, {0}).Rows.empty());

    // No records behind a comparison or behind operations.
    TGroupedParams d = p;
    SetJuly2(d);
    EXPECT_TRUE(TGroupedStats::BuildDrillDown(d, TGroupedStats::Load(s.DB(), d), {0}).Sql.isEmpty());
}

// Internet records behind a row: the traffic's own columns, names of call type and protocol
// (or the unknown's captions), the volume beyond the included traffic; calls stay out.
TEST_F(GroupedStats, InternetDrillDownShowsTheTrafficRecordsOfTheRow)
{
    s.DB()->Execute(QStringLiteral(
                        "insert into billing_calls (call_id, call_dt, service_id, wire, call_type, phone, value, prepaid_value,"
                        " cost, currency, service_class, source_id, hwa, protocol) values"
                        " (972101, '2027-08-02 10:00:00', 51, null, 'N', '10.0.0.7', 1500, 1000, 1.5, 'RUB', 'I', 211,"
                        " '00:11:22:33:44:55', 'N'),"
                        " (972102, '2027-08-02 11:00:00', 51, 'eth1', 'Z', '10.0.0.8', 300, 500, 0, 'RUB', 'I', 211, null, 'Q'),"
                        " (972103, '2027-08-02 12:00:00', 51, 'w51', 'L', '74950000103', 60, 0, 0.1, 'RUB', 'T', 211, null, null)"
                        " on conflict do nothing"),
                    QVariantList{}, TbuDBQueryOptions());
    s.DB()->Commit();
    TGroupedParams p = June({QStringLiteral("client_id")});
    p.PeriodFrom = QDateTime(QDate(2027, 8, 1), QTime(0, 0));
    p.PeriodTo = QDateTime(QDate(2027, 8, 31), QTime(23, 0));
    p.ServiceClass = QStringLiteral("I");
    const TGroupedResult r = TGroupedStats::Load(s.DB(), p);
    ASSERT_EQ(Rows(r, {"client_id"}), (QStringList{"2"}));
    const TStatTable t = TGroupedStats::LoadDrillDown(s.DB(), p, r, {0});
    QStringList rows;
    for (const QVariantList &row : t.Rows) {
        QStringList parts;
        for (const char *c : {"call_id", "wire", "dest_address", "$call_type", "value", "discard_value", "hwa", "protocol", "$protocol"})
            parts << TStatTable::Text(row[t.ColumnIndex(QString::fromLatin1(c))]);
        rows << parts.join(u'|');
    }
    EXPECT_EQ(rows.join(u'\n').toStdString(), "972101||10.0.0.7|Трафик|1500|500|00:11:22:33:44:55|N|NetFlow\n"
                                               "972102|eth1|10.0.0.8|( неизв. тип )|300|0||Q|( неизв. протокол )");
    EXPECT_EQ(t.Columns[t.ColumnIndex("dest_address")].Caption, QStringLiteral("Адрес получателя"));
    EXPECT_EQ(t.Columns[t.ColumnIndex("value")].Caption, QStringLiteral("Объём трафика, Кб"));

    // The calls of the same row are the telephony's, with its columns.
    p.ServiceClass = QStringLiteral("T");
    const TStatTable calls = TGroupedStats::LoadDrillDown(s.DB(), p, TGroupedStats::Load(s.DB(), p), {0});
    ASSERT_EQ(calls.Rows.size(), 1u);
    EXPECT_EQ(calls.Rows[0][calls.ColumnIndex("call_id")].toString(), QStringLiteral("972103"));
    // Its date and time of day beside its moment.
    EXPECT_EQ(calls.Rows[0][calls.ColumnIndex("$call_date")].toString() + u' '
                  + calls.Rows[0][calls.ColumnIndex("$call_time")].toString(),
              QStringLiteral("2027-08-02 12:00:00"));
    EXPECT_EQ(calls.ColumnIndex(QStringLiteral("dest_address")), -1);
}

TEST_F(GroupedStats, OperationsCountWholeDaysAndFilterByTheirServicesClass)
{
    s.DB()->Execute(QStringLiteral("insert into soper (service_id, oper_dt, oper_kind, amount) values"
                                   " (51, '2027-06-30 18:00', 'X', 10.10), (51, '2027-06-01 00:00', 'X', 0.05),"
                                   " (51, '2027-07-01 00:00', 'X', 99)"),
                    QVariantList{}, TbuDBQueryOptions());
    TGroupedParams p = June({QStringLiteral("oper_type"), QStringLiteral("service_id")});
    p.AccountType = atAll;
    p.PeriodTo = QDateTime(QDate(2027, 6, 30), QTime(0, 0));
    p.ServiceIds = {51};
    const TGroupedResult r = TGroupedStats::Load(s.DB(), p);
    EXPECT_EQ(Rows(r, {"service_id", "oper_type", "qty_sum", "qty_sum_with_nds", "cnt_sum"}),
              (QStringList{"51|X|10.15|12.18|2"}));
    // Call types pick operations by the call types their service type lists.
    bvxtest::PGconnPtr pg = bvxtest::connectTestDb();
    const std::string type = "(select service_type_id from brovix.services where service_id = 51)";
    const QString old = Q(QStringLiteral("select coalesce(call_types, '-') from service_types st"
                                         " join services s on s.service_type_id = st.service_type_id where s.service_id = 51"));
    bvxtest::exec(pg.get(), "update brovix.service_types set call_types = 'LM' where service_type_id = " + type);
    QList<size_t> counts;
    try {
        for (const char *t : {"M", "I"}) {
            p.CallTypes = {QString::fromLatin1(t)};
            counts << TGroupedStats::Load(s.DB(), p).Table.Rows.size();
        }
        // The services selector's condition is of the same kind and runs as it stands.
        const QString cond = TGroupedStats::ServicePickerCondition(atAll, {QStringLiteral("I"), QStringLiteral("M")});
        counts << size_t(Q(QStringLiteral("select count(*) from services s join service_types st"
                                          " on st.service_type_id = s.service_type_id where s.service_id = 51 and ")
                           + cond)
                             .toInt());
    } catch (const std::exception &e) {
        ADD_FAILURE() << e.what();
    }
    bvxtest::exec(pg.get(), "update brovix.service_types set call_types = "
                                + (old == u"-" ? std::string("null") : "'" + old.toStdString() + "'")
                                + " where service_type_id = " + type);
    EXPECT_EQ(counts, (QList<size_t>{1, 0, 1}));
    p.CallTypes.clear();
    p.ServiceClass = QStringLiteral("I");
    EXPECT_TRUE(TGroupedStats::Load(s.DB(), p).Table.Rows.empty());
    s.DB()->Rollback();
}

TEST_F(GroupedStats, OutgoingCostAndOperationVolumesAddUpByHand)
{
    TbuDBConnection *db = s.DB();
    db->Execute(QStringLiteral("insert into currencies (currency, name) values ('USD', 'Доллар') on conflict do nothing"),
                QVariantList{}, TbuDBQueryOptions());
    // Client 2: two outgoing costs of 0.15 in roubles (the third call has none); client 3: one
    // in dollars beside its rouble calls, which no rouble sum may take in.
    db->Execute(QStringLiteral("update billing_calls set cost_ext = 0.15, curr_ext = 'RUB' where call_id in (972001, 972002)"),
                QVariantList{}, TbuDBQueryOptions());
    db->Execute(QStringLiteral("update billing_calls set cost_ext = 0.1, curr_ext = 'USD' where call_id = 972003"),
                QVariantList{}, TbuDBQueryOptions());
    TGroupedParams p = June({QStringLiteral("client_id")});
    p.ServiceClass = QStringLiteral("T");
    const TGroupedResult r = TGroupedStats::Load(db, p);
    ASSERT_GE(r.Table.ColumnIndex(QStringLiteral("cost_out")), 0);
    EXPECT_EQ(r.Table.Columns[r.Table.ColumnIndex(QStringLiteral("cost_out"))].Caption, QStringLiteral("Исходящая стоимость"));
    EXPECT_EQ(Rows(r, {"client_code", "cost", "cost_out"}),
              (QStringList{"Северсталь-Связь|0.8|0.30", "Иванов С.П.|2.00|"}));
    EXPECT_EQ(Rows(TGroupedStats::Load(db, p), {"client_code", "cost_out"}), Rows(r, {"client_code", "cost_out"}));
    p.ServiceClass = QStringLiteral("I");
    EXPECT_EQ(TGroupedStats::Load(db, p).Table.ColumnIndex(QStringLiteral("cost_out")), -1);

    // Operations of service 51 (telephony): 100 + 30 s, 120 + 60 rounded, 60 paid of them.
    db->Execute(QStringLiteral("insert into soper (service_id, oper_dt, oper_kind, amount, value_sum, tvalue_sum, p_tvalue_sum)"
                               " values (51, '2027-06-10 10:00', 'X', 1.00, 100, 120, 60),"
                               " (51, '2027-06-11 10:00', 'X', 0.50, 30, 60, null)"),
                QVariantList{}, TbuDBQueryOptions());
    TGroupedParams o = June({QStringLiteral("service_id")});
    o.AccountType = atAll;
    o.ServiceIds = {51};
    o.ServiceClass = QStringLiteral("T");
    const TGroupedResult ro = TGroupedStats::Load(db, o);
    // Cost of the whole duration: 130 * 1.50 / 180 = 1.08333...; limit: 180 - 60 rounded seconds.
    EXPECT_EQ(Rows(ro, {"qty_sum", "value_sum", "tvalue_sum", "p_tvalue_sum", "limit_all_T", "cost_value_sum", "cnt_sum"}),
              (QStringList{"1.50|130|180|60|120|1.0833|2"}));
    EXPECT_EQ(ro.Formats.value(QStringLiteral("value_sum")), QChar(u'D'));
    EXPECT_EQ(ro.Formats.value(QStringLiteral("limit_all_T")), QChar(u'D'));
    EXPECT_EQ(ro.Table.Columns[ro.Table.ColumnIndex(QStringLiteral("value_sum"))].Caption, QStringLiteral("Общая длительность"));
    // Without a class: the plain names, no class's own sums.
    o.ServiceClass.clear();
    const TGroupedResult rx = TGroupedStats::Load(db, o);
    EXPECT_EQ(rx.Table.Columns[rx.Table.ColumnIndex(QStringLiteral("value_sum"))].Caption, QStringLiteral("Общий объём услуг"));
    EXPECT_EQ(rx.Table.ColumnIndex(QStringLiteral("p_tvalue_sum")), -1);
    EXPECT_EQ(rx.Table.ColumnIndex(QStringLiteral("limit_all_I")), -1);
    db->Rollback();
}

TEST_F(GroupedStats, DaysOfTheWeekAndCallTypesNarrowTheRows)
{
    TGroupedParams p = June({QStringLiteral("call_dt_day")});
    p.Days = {3}; // Thursday: 3 June
    EXPECT_EQ(Rows(TGroupedStats::Load(s.DB(), p), {"call_dt_day", "all_count"}), (QStringList{"2027-06-03|2"}));
    p.Days = {0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(TGroupedStats::Load(s.DB(), p).Table.Rows.size(), 4u);
    p.Days.clear();
    p.CallTypes = {QStringLiteral("M")};
    EXPECT_EQ(Rows(TGroupedStats::Load(s.DB(), p), {"call_dt_day", "all_count"}), (QStringList{"2027-06-04|1"}));
}

TEST_F(GroupedStats, FindPhoneCodeTakesTheLongestCodeThatBeginsTheNumber)
{
    const qint64 id = TGroupedStats::FindPhoneCode(s.DB(), QStringLiteral("74951234567"), QStringLiteral("T"));
    ASSERT_GT(id, 0);
    EXPECT_EQ(Q(QStringLiteral("select full_phone_code from phone_codes where phone_code_id = %1").arg(id)),
              Q(QStringLiteral("select full_phone_code from phone_codes where '74951234567' like full_phone_code || '%'"
                               " and service_class = 'T' order by length(full_phone_code) desc limit 1")));
    EXPECT_EQ(TGroupedStats::FindPhoneCode(s.DB(), QStringLiteral("%"), QStringLiteral("T")), 0);
    EXPECT_EQ(TGroupedStats::FindPhoneCode(s.DB(), QString(), QStringLiteral("T")), 0);
}

TEST_F(GroupedStats, NetflowReadsTheModesTableAndRangeAndTakesBoundsAsAddresses)
{
    struct Case
    {
        TStatNetflowMode Mode;
        bool ByService;
        QDateTime From, To;
        const char *Table, *First, *Last;
    };
    const Case cases[] = {
        {snmHours, false, {QDate(2026, 9, 2), QTime(10, 20)}, {QDate(2026, 9, 2), QTime(12, 5)}, "stat_nf",
         "2026-09-02 10:00", "2026-09-02 12:00"},
        {snmDays, true, {QDate(2026, 9, 3), QTime(15, 0)}, {QDate(2026, 9, 4), QTime(1, 0)}, "stat_nf_srv_days",
         "2026-09-03", "2026-09-04"},
        {snmMonths, false, {QDate(2026, 8, 15), QTime(0, 0)}, {QDate(2026, 9, 20), QTime(0, 0)}, "stat_nf_months",
         "2026-09", "2026-09"},
    };
    for (const Case &c : cases) {
        TNetflowParams p;
        p.Mode = c.Mode;
        p.ByService = c.ByService;
        p.PeriodFrom = c.From;
        p.PeriodTo = c.To;
        EXPECT_EQ(TNetflowStats::Table(p), QString::fromLatin1(c.Table));
        const TStatTable t = TNetflowStats::Load(s.DB(), p);
        ASSERT_FALSE(t.Rows.empty()) << c.Table;
        // By service the rows name the file they were counted from.
        EXPECT_EQ(t.Columns.last().Name + u' ' + t.Columns.last().Caption,
                  c.ByService ? QStringLiteral("file_id Файл (код)") : QStringLiteral("qty Кол-во пакетов"));
        EXPECT_EQ(t.Rows.front().size(), t.Columns.size()) << c.Table;
        EXPECT_EQ(t.Rows.front()[0].toString(), QString::fromLatin1(c.First)) << c.Table;
        EXPECT_EQ(t.Rows.back()[0].toString(), QString::fromLatin1(c.Last)) << c.Table;
    }
    // A lower bound alone: only resources whose range ends at or above it (10.2.x and 10.3.x).
    TNetflowParams p;
    p.Mode = snmMonths;
    p.PeriodFrom = p.PeriodTo = QDateTime(QDate(2026, 9, 1), QTime(0, 0));
    p.FromIP = QStringLiteral(" 10.2.0.7 ");
    QSet<qint64> wires;
    for (const QVariantList &r : TNetflowStats::Load(s.DB(), p).Rows)
        wires.insert(r[1].toLongLong());
    EXPECT_EQ(wires, (QSet<qint64>{33, 34}));
    // A hostile bound is no address: left out, all four come back.
    p.FromIP = QStringLiteral("1.2.3.4') or (1=1");
    EXPECT_FALSE(TNetflowStats::BuildQuery(p).Sql.contains(QStringLiteral("1=1")));
    wires.clear();
    for (const QVariantList &r : TNetflowStats::Load(s.DB(), p).Rows)
        wires.insert(r[1].toLongLong());
    EXPECT_EQ(wires, (QSet<qint64>{31, 32, 33, 34}));
}

// Usage-record files over the demo: the loader reads a source's file by its protocol (COPY in,
// then one routine) and leaves every line in exactly one state, with the file's counts adding
// up; a file loaded twice is refused and a reload undoes the first load. The rating jobs move
// records between the states in one step each, keep the statistics equal to the rated costs and
// change nothing when run again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "staff_fixture.h"
#include "testdb.h"
#include "usage_lines.h"

using namespace bvxtest;

namespace {

// Lines go in as COPY puts them, one raw line per row, under a new load id.
std::string load(PGconn *c, const std::string &source, const std::string &name, const std::vector<std::string> &lines,
                 bool reload = false, bool rate = true, const char *loader = "load_lines")
{
    const std::string id = copyUsageLines(c, lines);
    return scalar(c, "select bvx_billing." + std::string(loader) + "(" + id + ", " + source + ", " + lit(c, name)
                         + ", " + (reload ? "1" : "0") + ", " + (rate ? "1" : "0") + ")");
}

// What is wrong with the counts and the statistics: each loaded file's counters against its rows,
// and each service's month in billing_stat against its rated calls ("" when all agree).
std::string inconsistencies(PGconn *c)
{
    return scalar(c, R"(
      select concat_ws('; ',
        (select string_agg('file ' || f.file_id, ', ') from file_sources f
          where f.state = 'loaded'
            and (f.staged_rec, f.rated_rec, f.unknown_rec, f.broken_rec)
                is distinct from
                ((select count(*) from staged_calls s where s.file_id = f.file_id),
                 (select count(*) from billing_calls b where b.file_id = f.file_id)
                   + (select count(*) from billing_calls_arc b where b.file_id = f.file_id),
                 (select count(*) from unknown_calls u where u.file_id = f.file_id),
                 (select count(*) from broken_calls b where b.file_id = f.file_id))),
        (select string_agg('stat ' || coalesce(a.service_id, b.service_id), ', ')
           from (select service_id, date_trunc('month', call_dt) m, count(*) n, sum(cost) s
                   from (select service_id, call_dt, cost from billing_calls
                         union all select service_id, call_dt, cost from billing_calls_arc) c
                  where cost is not null group by 1, 2) a
           full join (select service_id, call_dt, sum(call_qty) call_qty, sum(cost_sum) cost_sum
                        from billing_stat group by 1, 2) b on b.service_id = a.service_id and b.call_dt = a.m
          where (a.n, a.s) is distinct from (b.call_qty, b.cost_sum) and coalesce(b.call_qty, 1) <> 0)))");
}

// Queues the calls a query selects for a job (CALL takes no subquery).
void queue(PGconn *c, const std::string &job, const std::string &select)
{
    exec(c, "call bvx_billing.queue_calls('" + job + "', '" + scalar(c, "select array(" + select + ")::text") + "')");
}

std::string states(PGconn *c, const std::string &file)
{
    return scalar(c, "select concat_ws('/', total_rec, staged_rec, rated_rec, unknown_rec, broken_rec, deleted_rec) "
                     "from file_sources where file_id = " + file);
}

struct UsageRecords : ::testing::Test {
    PGconnPtr db = connectTestDb();
    void TearDown() override { EXPECT_EQ(inconsistencies(db.get()), ""); }
};

TEST_F(UsageRecords, DemoFileEndsInOneStateEach)
{
    EXPECT_EQ(scalar(db.get(), "select concat_ws('/', total_rec, staged_rec, rated_rec, unknown_rec, broken_rec) "
                               "from file_sources where file_name = '550_demo_calls.cdr'"),
              "10/0/4/3/3");
    // Rated calls are in a month partition, not the default one.
    EXPECT_EQ(scalar(db.get(), "select count(*) from only billing_calls_default where file_id is not null"), "0");
}

// Each line of a file and where it ends: rated at a cost, unknown with the reason or broken with
// the error. December 2026; 4957003002 is rated by the city plan, 4957003001's plan has no zone.
TEST_F(UsageRecords, EachLineEndsInItsState)
{
    struct Case {
        const char *line, *expected;
    };
    const Case cases[] = {
        {"4957003002;74951000001;2026-12-07 10:00:00;61;L", "rated|1.53"},
        {"4957003002;74951000001;07.12.2026 10:05:00;60;L", "rated|1.50"},
        {"4957003002;79161000001;2026-12-07T21:00:00;1;L", "rated|0.04"},
        {"4957003001;74951000001;2026-12-07 10:00:00;61;L", "unknown|Направление не найдено в схеме зон плана"},
        {"4950000000;74951000001;2026-12-07 10:00:00;61;L", "unknown|Ресурс не найден у источника"},
        {"4957003002;88001000001;2026-12-07 10:00:00;61;L", "unknown|Направление не найдено в схеме зон плана"},
        {"4957003002;74951000001;2026-02-30 10:00:00;61;L", "broken|Неверное время: 2026-02-30 10:00:00"},
        {"4957003002;74951000001;;61;L", "broken|Неверное время: пусто"},
        {"4957003002;74951000001", "broken|Неполная строка: полей 2 из 4"},
        {"4957003002;74951000001;2026-12-07 10:00:00;-5;L", "broken|Неверное значение: -5"},
        {";74951000001;2026-12-07 10:00:00;61;L", "broken|Нет ресурса"},
        // The same record again in the file, and one the demo file already brought.
        {"4957003002;74951000001;2026-12-07 10:00:00;61;L", "broken|Повтор записи"},
        {"4957003002;74959876543;2026-10-02 10:00:00;61;L", "broken|Повтор записи"},
    };
    std::vector<std::string> lines{"wire;phone;call_dt;duration;type"};
    for (const Case &k : cases)
        lines.push_back(k.line);
    lines.push_back("");
    const std::string file = load(db.get(), "201", "states.cdr", lines);
    EXPECT_EQ(states(db.get(), file), "13/0/3/3/7/0");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string n = std::to_string(i + 2); // the heading is line 1
        const std::string got = scalar(db.get(), R"(
          select coalesce((select 'rated|' || cost from billing_calls where file_id = )" + file + " and line_no = " + n + R"(),
                          (select 'unknown|' || reason from unknown_calls where file_id = )" + file + " and line_no = " + n + R"(),
                          (select 'broken|' || errmsg from broken_calls where file_id = )" + file + " and line_no = " + n + R"(),
                          'none'))");
        EXPECT_EQ(got, cases[i].expected) << cases[i].line;
    }
}

// The forms a time and a value may take, checked line by line in the one reading statement; the
// file is not rated, so each line ends staged or broken. Source 201 skips one heading line.
TEST_F(UsageRecords, EachFieldsFormIsCheckedAsTheProtocolWritesIt)
{
    struct Case {
        const char *line, *expected;
    };
    const Case cases[] = {
        {"4957003002;74951000101;2028-02-29 23:59:59;1;L", "staged|2028-02-29 23:59:59|1"},
        {"4957003002;74951000101;29.02.2028T00:00:00;1.5;L", "staged|2028-02-29 00:00:00|1.5"},
        {"4957003002;74951000101;2000-02-29 00:00:01;123456789012345.123456789;L",
         "staged|2000-02-29 00:00:01|123456789012345.123456789"},
        {"4957003002;74951000101;2100-02-29 00:00:00;1;L", "broken|Неверное время: 2100-02-29 00:00:00"},
        {"4957003002;74951000101;2026-04-31 00:00:00;1;L", "broken|Неверное время: 2026-04-31 00:00:00"},
        {"4957003002;74951000101;2026-12-07 24:00:00;1;L", "broken|Неверное время: 2026-12-07 24:00:00"},
        {"4957003002;74951000101;2026-12-07 10:60:00;1;L", "broken|Неверное время: 2026-12-07 10:60:00"},
        {"4957003002;74951000101;2026-12-07 10:00:60;1;L", "broken|Неверное время: 2026-12-07 10:00:60"},
        {"4957003002;74951000101;0000-12-07 10:00:00;1;L", "broken|Неверное время: 0000-12-07 10:00:00"},
        {"4957003002;74951000101;2026-12-7 10:00:00;1;L", "broken|Неверное время: 2026-12-7 10:00:00"},
        {"4957003002;74951000101;2026-12-07 1x:00:00;1;L", "broken|Неверное время: 2026-12-07 1x:00:00"},
        {"4957003002;74951000101;2026-12-07;1;L", "broken|Неверное время: 2026-12-07"},
        {"4957003002;74951000101;today;1;L", "broken|Неверное время: today"},
        {"4957003002;74951000101;2026-12-07 10:00:00;1.;L", "broken|Неверное значение: 1."},
        {"4957003002;74951000101;2026-12-07 10:00:01;.5;L", "broken|Неверное значение: .5"},
        {"4957003002;74951000101;2026-12-07 10:00:02;1e5;L", "broken|Неверное значение: 1e5"},
        {"4957003002;74951000101;2026-12-07 10:00:03;1234567890123456;L", "broken|Неверное значение: 1234567890123456"},
        {"4957003002;74951000101;2026-12-07 10:00:04;1.1234567890;L", "broken|Неверное значение: 1.1234567890"},
        {"4957003002;74951000101;2026-12-07 10:00:05;١٢;L", "broken|Неверное значение: ١٢"},
        {"4957003002;74951000101;2026-12-07 10:00:06;NaN;L", "broken|Неверное значение: NaN"},
        {"4957003002;74951000101;2026-12-07 10:00:07;1;LL", "broken|Неверный тип вызова"},
        // A repeat compares the value as a number and an empty phone as equal to another empty one.
        {"4957003002;74951000102;2026-12-08 10:00:00;60;L", "staged|2026-12-08 10:00:00|60"},
        {"4957003002;74951000102;2026-12-08 10:00:00;60.000;L", "broken|Повтор записи"},
        {"4957003002;;2026-12-08 10:00:00;60;L", "staged|2026-12-08 10:00:00|60"},
        {"4957003002;;2026-12-08 10:00:00;60;L", "broken|Повтор записи"},
        {"4957003002;74951000103;2026-12-08 10:00:00;60;L", "staged|2026-12-08 10:00:00|60"},
    };
    std::vector<std::string> lines{"wire;phone;call_dt;duration;type"};
    for (const Case &k : cases)
        lines.push_back(k.line);
    const std::string file = load(db.get(), "201", "forms.cdr", lines, false, false);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string n = std::to_string(i + 2);
        const std::string got = scalar(db.get(), R"(
          select coalesce((select concat_ws('|', 'staged', call_dt, value) from staged_calls where file_id = )" + file
                                                     + " and line_no = " + n + R"(),
                          (select 'broken|' || errmsg from broken_calls where file_id = )" + file + " and line_no = " + n + R"(),
                          'none'))");
        EXPECT_EQ(got, cases[i].expected) << cases[i].line;
    }
    EXPECT_EQ(states(db.get(), file), "26/6/0/0/20/0");
    exec(db.get(), "call bvx_billing.undo_file(" + file + ")");
}

// Reading a file leaves out the row-level checks of the staged records' two keys only when both
// rows are there and held; without the file's row the checks still refuse the records.
TEST_F(UsageRecords, ReadingWithoutTheFilesRowFailsOnItsKey)
{
    exec(db.get(), "begin");
    const std::string id = scalar(db.get(), "select nextval('file_sources_seq')");
    exec(db.get(), "insert into bvx_billing.file_lines (load_id, line_no, raw) values (" + id
                       + ", 1, 'h'), (" + id + ", 2, '4957003002;74951000104;2026-12-08 10:00:00;60;L')");
    const auto f = failure(db.get(), "call bvx_billing.read_lines(" + id + ", " + id + ", 201)");
    exec(db.get(), "rollback");
    EXPECT_EQ(f.first, "23503") << f.second;
    EXPECT_NE(f.second.find("staged_calls_file_id_fkey"), std::string::npos) << f.second;
}

TEST_F(UsageRecords, FixedWidthProtocolReadsByPosition)
{
    exec(db.get(), R"(
      insert into protocols (protocol, name, service_class, file_format) values ('X', 'Фиксированный', 'T', 'F')
      on conflict do nothing;
      insert into protocol_fields (protocol, field_code, start_pos, len) values
        ('X', 'wire', 1, 10), ('X', 'phone', 11, 12), ('X', 'call_dt', 23, 19), ('X', 'value', 42, 6)
      on conflict do nothing;
      insert into sources (source_id, name, service_class, protocol, source) values (5591, 'Узел', 'T', 'X', 'fw')
      on conflict do nothing;
      insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, state_id)
      select 2, '4957003002', 5591, 'P', '2019-03-16', 'A'
       where not exists (select 1 from client_wires where source_id = 5591);)");
    const std::string file = load(db.get(), "5591", "fixed.dat",
                                  {"495700300274951000002 2026-12-08 10:00:00    61",
                                   "495700300274951000002 2026-12-08 1x:00:00    61"});
    EXPECT_EQ(states(db.get(), file), "2/0/1/0/1/0");
    EXPECT_EQ(scalar(db.get(), "select concat_ws('|', phone, call_dt, value, cost) from billing_calls where file_id = " + file),
              "74951000002|2026-12-08 10:00:00|61|1.53");
}

TEST_F(UsageRecords, SecondLoadIsRefusedAndReloadUndoesTheFirst)
{
    const std::vector<std::string> lines{"h", "4957003002;74951000003;2026-12-09 10:00:00;120;L",
                                         "4957003003;74951000003;2026-12-09 11:00:00;60;L",
                                         "4957003003;74951000003;bad;60;L"};
    const std::string first = load(db.get(), "201", "twice.cdr", lines);
    const std::string stat = "select sum(cost_sum) from billing_stat where service_id in (51, 52)";
    const std::string statAfterFirst = scalar(db.get(), stat);
    try {
        load(db.get(), "201", "twice-renamed.cdr", lines);
        ADD_FAILURE() << "a second load of the same text was taken";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("уже загружен"), std::string::npos) << e.what();
    }
    const std::string second = load(db.get(), "201", "twice.cdr", lines, true);
    EXPECT_NE(first, second);
    EXPECT_EQ(scalar(db.get(), "select state from file_sources where file_id = " + first), "undone");
    EXPECT_EQ(scalar(db.get(), "select count(*) from billing_calls where file_id = " + first), "0");
    EXPECT_EQ(states(db.get(), second), "3/0/2/0/1/0");
    EXPECT_EQ(scalar(db.get(), stat), statAfterFirst);
}

TEST_F(UsageRecords, StaffNeedTheRightToLoad)
{
    const StaffLogin s = createStaffLogin("loader", "secret-61", "Загрузчик");
    PGconnPtr staff = loginAs(s.role, "secret-61");
    ASSERT_TRUE(staff);
    try {
        load(staff.get(), "201", "no-right.cdr", {"h", "4957003002;74951000004;2026-12-09 10:00:00;1;L"}, false, true,
             "load_file");
        ADD_FAILURE() << "loaded without the right";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("прав"), std::string::npos) << e.what();
    }
    EXPECT_EQ(scalar(db.get(), "select count(*) from file_sources where file_name = 'no-right.cdr'"), "0");
}

TEST_F(UsageRecords, BillingRatesStagedOnceAndMakesMonthPartitions)
{
    const std::string file = load(db.get(), "201", "staged.cdr",
                                  {"h", "4957003002;74951000005;2027-03-01 10:00:00;60;L",
                                   "4957003003;79161000005;2027-03-02 10:00:00;60;L"},
                                  false, false);
    EXPECT_EQ(states(db.get(), file), "2/2/0/0/0/0");
    exec(db.get(), "call bvx_jobs.run('BILLING', 0, null, false)");
    EXPECT_EQ(states(db.get(), file), "2/0/2/0/0/0");
    EXPECT_EQ(scalar(db.get(), "select count(*) from billing_calls_p202703"), "2");
    const std::string before = scalar(db.get(), "select string_agg(xmin::text, ',' order by call_id) from billing_calls");
    exec(db.get(), "call bvx_jobs.run('BILLING', 0, null, false)");
    EXPECT_EQ(scalar(db.get(), "select string_agg(xmin::text, ',' order by call_id) from billing_calls"), before);
    EXPECT_EQ(scalar(db.get(), "select processed_rec from jt_status where jt_code = 'BILLING'"), "0");
}

// A batch's keys are checked once per value, not per call, and the rows they name are held as
// the row-level checks hold them: the service of a call stored by a job not yet committed cannot
// be deleted under it, and a key without its row fails with the constraint's error.
TEST_F(UsageRecords, ABatchsKeysAreCheckedAndHeldAsItsForeignKeysHoldThem)
{
    const std::string file = load(db.get(), "201", "held.cdr",
                                  {"h", "4957003002;74951000007;2027-04-01 10:00:00;60;L"}, false, false);
    exec(db.get(), "begin");
    scalar(db.get(), "select bvx_billing.rate_staged('T')");
    const std::string call = scalar(db.get(), "select concat_ws(',', service_id, phone_code_id, zone_id, currency) "
                                              "from billing_calls where file_id = " + file);
    ASSERT_EQ(std::count(call.begin(), call.end(), ','), 3) << call;
    const std::string srv = call.substr(0, call.find(','));
    PGconnPtr other = connectTestDb();
    exec(other.get(), "set lock_timeout = '300ms'");
    for (const char *sql : {"delete from services where service_id = ", "update services set service_id = -service_id where service_id = "}) {
        PGresultPtr r(PQexec(other.get(), (sql + srv).c_str()));
        EXPECT_STREQ(PQresultErrorField(r.get(), PG_DIAG_SQLSTATE), "55P03") << sql;
    }
    exec(db.get(), "rollback");

    // The set-based check that the storing of a batch and REBILL's update run (the storing's own
    // road: RatingJobsStoring): the keys of the call above pass, each key that names no row fails
    // with its constraint's error.
    const auto hold = [&](const std::string &s, const std::string &p, const std::string &z, const std::string &k) {
        return "do $$ declare v text := " + lit(db.get(), call) + "; begin call bvx_billing.hold_keys(array[" + s
               + "], array[" + p + "], array[" + z + "], array[" + k + "]::varchar[]); end $$";
    };
    const std::string srvOk = "split_part(v, ',', 1)::bigint", pcOk = "split_part(v, ',', 2)::bigint",
                      zoneOk = "split_part(v, ',', 3)::bigint", curOk = "split_part(v, ',', 4)";
    exec(db.get(), hold(srvOk, pcOk, zoneOk, curOk));
    const struct {
        std::string sql;
        const char *constraint, *detail;
    } bad[] = {
        {hold(srvOk + ", -1", pcOk, zoneOk, curOk), "billing_calls_service_id_fkey", "Key (service_id)=(-1)"},
        {hold(srvOk, pcOk + ", -1", zoneOk, curOk), "billing_calls_phone_code_id_fkey", "Key (phone_code_id)=(-1)"},
        {hold(srvOk, pcOk, "-1, " + zoneOk, curOk), "billing_calls_zone_id_fkey", "Key (zone_id)=(-1)"},
        {hold(srvOk, pcOk, zoneOk, curOk + ", 'ZZZ'"), "billing_calls_currency_fkey", "Key (currency)=(ZZZ)"},
    };
    for (const auto &k : bad) {
        PGresultPtr r(PQexec(db.get(), k.sql.c_str()));
        EXPECT_STREQ(PQresultErrorField(r.get(), PG_DIAG_SQLSTATE), "23503") << k.constraint;
        const char *msg = PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY);
        const char *detail = PQresultErrorField(r.get(), PG_DIAG_MESSAGE_DETAIL);
        EXPECT_NE(std::string(msg ? msg : "").find(k.constraint), std::string::npos) << (msg ? msg : "");
        EXPECT_NE(std::string(detail ? detail : "").find(k.detail), std::string::npos) << (detail ? detail : "");
    }
}

// The share-out of included traffic after a rating batch locks its group-months; a batch of more
// of them than the server's lock table holds (64 per connection here) is shared out all the same,
// where a lock for each ran the table out ("out of shared memory").
TEST_F(UsageRecords, ABatchOfMoreGroupMonthsThanTheLockTableHoldsIsSharedOut)
{
    const std::string pairs = scalar(db.get(), "select current_setting('max_locks_per_transaction')::int "
                                               "* (current_setting('max_connections')::int + 10) * 2");
    exec(db.get(), "begin");
    EXPECT_EQ(scalar(db.get(), "select bvx_periodic.apply_prepaid(array(select -g::bigint from generate_series(1, " + pairs +
                                   ") g), array(select timestamp '2026-01-01' + (g % 12) * interval '1 month' "
                                   "from generate_series(1, " + pairs + ") g))"),
              "0");
    EXPECT_LT(std::stoi(scalar(db.get(), "select count(*) from pg_locks where locktype = 'advisory' and pid = pg_backend_pid()")),
              1000);
    exec(db.get(), "rollback");
}

// A service without a plan group is rated by the detail of its group's package in force, the one
// naming the service's type before a general one; before the package and past a detail's last
// day the record has no plan.
TEST_F(UsageRecords, AServiceWithoutAPlanGroupIsRatedThroughItsGroupsPackage)
{
    PGconn *c = db.get();
    const std::string srv = scalar(c, "select s.service_id from services s join client_wires w "
                                      "on w.service_group_id = s.service_group_id where w.name = '4957003002' "
                                      "and w.source_id = 201 and s.service_id in (51, 52)");
    // The later tests rate this resource by its own plan again.
    const std::string oldPlan = scalar(c, "select concat_ws(', ', coalesce(table_id::text, 'null'), "
                                          "coalesce(subtable_id::text, 'null')) from services where service_id = " + srv);
    exec(c, "update services set table_id = null, subtable_id = null where service_id = " + srv);
    exec(c, "insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class) "
            "values (5591, 'Пустая группа', 'RUB', 'T')");
    exec(c, "insert into tariff_packages (tariff_package_id, name) values (5591, 'Городской пакет')");
    // The general detail names the city plans; the one of the service's own type names an empty
    // group from 15 December to 1 January and the city plans from 2 January.
    exec(c, "insert into tariff_package_details (tariff_package_id, service_type_id, accounting_type, table_id, "
            "begin_dt, end_dt) select 5591, null, st.accounting_type, 5501, null, null from services s "
            "join service_types st using (service_type_id) where s.service_id = " + srv);
    exec(c, "insert into tariff_package_details (tariff_package_id, service_type_id, accounting_type, table_id, "
            "begin_dt, end_dt) select 5591, s.service_type_id, st.accounting_type, g.id, g.b, g.e from services s "
            "join service_types st using (service_type_id) cross join (values (5591, timestamp '2026-12-15', "
            "timestamp '2027-01-01'), (5501, timestamp '2027-01-02', null)) g(id, b, e) where s.service_id = " + srv);
    exec(c, "insert into service_group_packages (service_group_id, tariff_package_id, begin_dt) "
            "select service_group_id, 5591, '2026-12-01' from services where service_id = " + srv);
    const std::string file = load(c, "201", "package.cdr",
                                  {"h", "4957003002;74951000011;2026-11-30 23:59:59;60;L",
                                   "4957003002;74951000011;2026-12-10 10:00:00;60;L",
                                   "4957003002;74951000011;2026-12-31 10:00:00;60;L",
                                   "4957003002;74951000011;2027-01-01 23:00:00;60;L",
                                   "4957003002;74951000011;2027-01-02 00:00:00;60;L"});
    EXPECT_EQ(scalar(c, "select string_agg(line_no || ':' || x, ' ' order by line_no) from ("
                        "select line_no, 'rated ' || cost || ' ' || tariff_plan_id as x from billing_calls where file_id = "
                        + file + " union all select line_no, reason from unknown_calls where file_id = " + file + ") y"),
              "2:У услуги нет тарифного плана на дату записи 3:rated 1.50 4701 "
              "4:У услуги нет тарифного плана на дату записи 5:У услуги нет тарифного плана на дату записи "
              "6:rated 1.50 4701");
    exec(c, "delete from service_group_packages where tariff_package_id = 5591");
    exec(c, "update services set (table_id, subtable_id) = (" + oldPlan + ") where service_id = " + srv);
}

// A number block ("first-last", digit strings of one length) takes the records of the numbers
// between its ends; a number's own resource comes before a block that holds it, and a number of
// another length is not in the block.
TEST_F(UsageRecords, ANumberBlockTakesTheRecordsOfItsNumbers)
{
    PGconn *c = db.get();
    exec(c, "insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, state_id) "
            "select service_group_id, ' 4957100000 - 4957100099 ', 201, 'P', '2026-01-01', 'A' from client_wires "
            "where name = '4957003002' and source_id = 201");
    exec(c, "insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, state_id) "
            "values (3, '4957100050', 201, 'P', '2026-01-01', 'A')");
    const std::string file = load(c, "201", "block.cdr",
                                  {"h", "4957100000;74951000014;2026-12-12 10:00:00;60;L",
                                   "4957100099;74951000014;2026-12-12 10:01:00;60;L",
                                   "4957100050;74951000014;2026-12-12 10:02:00;60;L",
                                   "4957100100;74951000014;2026-12-12 10:03:00;60;L",
                                   "495710005;74951000014;2026-12-12 10:04:00;60;L"});
    EXPECT_EQ(scalar(c, "select string_agg(line_no || ':' || x, ' ' order by line_no) from ("
                        "select b.line_no, w.name as x from billing_calls b join client_wires w using (wire_id) "
                        "where b.file_id = " + file + " union all select line_no, reason from unknown_calls where file_id = "
                        + file + ") y"),
              "2: 4957100000 - 4957100099  3: 4957100000 - 4957100099  4:4957100050 "
              "5:Ресурс не найден у источника 6:Ресурс не найден у источника");
}

// One file is one batch: a resource, service or plan that is the only one over the whole batch is
// found once for all its records, and one that begins, ends or changes inside the batch is found
// record by record. 4957003002 keeps plan 4701 throughout; 4957003003's group takes the agent
// plan (whose scheme lacks the city's codes) from 20 December; 4957300001 passes from service group 2 to 3 then; 4957300002 ends and
// 4957300003 begins then.
TEST_F(UsageRecords, WhatChangesInsideABatchIsFoundByEachRecordsTime)
{
    PGconn *c = db.get();
    exec(c, "insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class) "
            "values (5598, 'Смена плана', 'RUB', 'T')");
    exec(c, "insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt) "
            "values (5598, 4701, '2026-01-01'), (5598, 4301, '2026-12-20')");
    exec(c, "update services set table_id = 5598 where service_id = 52");
    exec(c, "insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, end_dt, state_id) values "
            "(2, '4957300001', 201, 'P', '2026-01-01', '2026-12-20', 'A'), "
            "(3, '4957300001', 201, 'P', '2026-12-21', null, 'A'), "
            "(2, '4957300002', 201, 'P', '2026-01-01', '2026-12-20', 'A'), "
            "(2, '4957300003', 201, 'P', '2026-12-20', null, 'A')");
    const std::string file = load(c, "201", "changes.cdr",
                                  {"h", "4957003002;74951000031;2026-12-05 10:00:00;60;L",
                                   "4957003002;74951000031;2027-01-10 10:00:00;60;L",
                                   "4957003003;74951000031;2026-12-10 10:00:00;60;L",
                                   "4957003003;74951000031;2026-12-25 10:00:00;60;L",
                                   "4957300001;74951000031;2026-12-10 10:00:00;60;L",
                                   "4957300001;74951000031;2026-12-25 10:00:00;60;L",
                                   "4957300002;74951000031;2026-12-10 10:00:00;60;L",
                                   "4957300002;74951000031;2026-12-25 10:00:00;60;L",
                                   "4957300003;74951000031;2026-12-10 10:00:00;60;L",
                                   "4957300003;74951000031;2026-12-25 10:00:00;60;L"});
    EXPECT_EQ(scalar(c, "select string_agg(line_no || ':' || x, ' ' order by line_no) from ("
                        "select b.line_no, 'sg' || w.service_group_id || ' ' || b.service_id || ' ' || b.tariff_plan_id as x "
                        "from billing_calls b join client_wires w using (wire_id) where b.file_id = " + file +
                        " union all select line_no, reason from unknown_calls where file_id = " + file + ") y"),
              "2:sg2 51 4701 3:sg2 51 4701 4:sg3 52 4701 5:Направление не найдено в схеме зон плана 6:sg2 51 4701 "
              "7:Направление не найдено в схеме зон плана 8:sg2 51 4701 9:Ресурс не найден у источника 10:Ресурс не найден у источника 11:sg2 51 4701");
    exec(c, "update services set table_id = 5501 where service_id = 52");
}

// A plan group that switches by statistics prices a record by the plan whose value range holds
// what the service group collected in the record's month before it; the rated values add to that
// month's statistics, whose plan then follows and is marked for re-rating when it changed.
TEST_F(UsageRecords, ASwitchingGroupPricesByTheValueCollectedInThePeriod)
{
    PGconn *c = db.get();
    // Plan 5592: the city plan at twice its prices, from 120 seconds of the month on.
    exec(c, "create temp table p as select * from tariff_plans where tariff_plan_id = 4701");
    exec(c, "update p set tariff_plan_id = 5592, name = 'Городской после 2 минут'");
    exec(c, "insert into tariff_plans select * from p");
    exec(c, "create temp table t as select * from tariff_tables where tariff_plan_id = 4701");
    exec(c, "update t set tariff_table_id = 559200 + tariff_table_id % 100, tariff_plan_id = 5592, qty_units = qty_units * 2");
    exec(c, "insert into tariff_tables select * from t");
    exec(c, "insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class, period) "
            "values (5592, 'Городские с переключением', 'RUB', 'T', 'M')");
    exec(c, "insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt, value_from, value_to) values "
            "(5592, 4701, '2026-01-01', null, 120), (5592, 5592, '2026-01-01', 120, null)");
    const std::string srv = scalar(c, "select s.service_id from services s join client_wires w "
                                      "on w.service_group_id = s.service_group_id where w.name = '4957003002' "
                                      "and w.source_id = 201 and s.service_id in (51, 52)");
    // The later tests rate this resource by its own plan again.
    const std::string oldPlan = scalar(c, "select concat_ws(', ', coalesce(table_id::text, 'null'), "
                                          "coalesce(subtable_id::text, 'null')) from services where service_id = " + srv);
    exec(c, "update services set table_id = 5592, subtable_id = null where service_id = " + srv);
    const auto costs = [&](const std::string &file) {
        return scalar(c, "select string_agg(cost || '@' || tariff_plan_id, ' ' order by line_no) from billing_calls "
                         "where file_id = " + file);
    };
    const std::string stats = "select concat_ws('|', sum, tariff_plan_id, need_rebill) from tgroup_stats "
                              "where tariff_plan_group_id = 5592 and from_dt = '2026-12-01'";

    // One batch: each record sees what the month held before it, nothing yet.
    const std::string first = load(c, "201", "switch1.cdr",
                                   {"h", "4957003002;74951000013;2026-12-03 10:00:00;60;L",
                                    "4957003002;74951000013;2026-12-04 10:00:00;60;L",
                                    "4957003002;74951000013;2026-12-05 10:00:00;60;L"});
    EXPECT_EQ(costs(first), "1.50@4701 1.50@4701 1.50@4701");
    EXPECT_EQ(scalar(c, stats), "180|5592|1");
    const std::string second = load(c, "201", "switch2.cdr",
                                    {"h", "4957003002;74951000013;2026-12-20 10:00:00;60;L",
                                     "4957003002;74951000013;2027-01-04 10:00:00;60;L"});
    EXPECT_EQ(costs(second), "3.00@5592 1.50@4701") << "a new month starts from nothing";
    EXPECT_EQ(scalar(c, stats), "240|5592|1");
    exec(c, "update services set (table_id, subtable_id) = (" + oldPlan + ") where service_id = " + srv);
}

// A job run for a company works the records of its own sources and of sources that name no
// company; another company's run leaves them as they are.
TEST_F(UsageRecords, AJobRunForACompanyWorksOnlyTheRecordsOfItsSources)
{
    PGconn *c = db.get();
    exec(c, "insert into companies (company_id, name) values (5590, 'ООО «Соседи»')");
    exec(c, "update sources set company_id = 201 where source_id = 201");
    const std::string file = load(c, "201", "company.cdr",
                                  {"h", "4957003002;74951000012;2026-12-11 10:00:00;60;L",
                                   "4950000003;74951000012;2026-12-11 11:00:00;60;L"},
                                  false, false);
    const auto run = [&](const std::string &job, const char *company) {
        exec(c, "call bvx_jobs.run('" + job + "', " + company + ", null, false)");
    };
    run("BILLING", "5590");
    EXPECT_EQ(states(c, file), "2/2/0/0/0/0");
    run("BILLING", "201");
    EXPECT_EQ(states(c, file), "2/0/1/1/0/0");

    exec(c, "update unknown_calls set is_marked = 1 where file_id = " + file);
    queue(c, "REBILL", "select call_id from billing_calls where file_id = " + file);
    queue(c, "DEL_CALLS", "select call_id from billing_calls where file_id = " + file);
    for (const char *job : {"UNKNOWN", "REBILL", "DEL_CALLS"})
        run(job, "5590");
    EXPECT_EQ(states(c, file), "2/0/1/1/0/0");
    EXPECT_EQ(scalar(c, "select concat_ws('/', (select count(*) from unknown_calls where is_marked = 1 and file_id = "
                            + file + "), (select count(*) from jt_rebill_calls), (select count(*) from jt_del_calls))"),
              "1/1/1");

    // A source of no company is every company's.
    exec(c, "update sources set company_id = null where source_id = 201");
    run("DEL_CALLS", "5590");
    EXPECT_EQ(states(c, file), "2/0/0/1/0/1");
}

// What a protocol tells beside the number (the lines, the hardware address, the flags) is read
// into the waiting record and stays with it when it is rated, left unrated or rated later.
TEST_F(UsageRecords, TheLinesAddressAndFlagsStayWithTheRecordInEveryState)
{
    exec(db.get(), R"(
      insert into protocols (protocol, name, service_class, file_format, delimiter) values ('Y', 'Полный', 'T', 'D', ';')
      on conflict do nothing;
      insert into protocol_fields (protocol, field_code, col_no) values
        ('Y', 'wire', 1), ('Y', 'phone', 2), ('Y', 'call_dt', 3), ('Y', 'value', 4), ('Y', 'call_type', 5),
        ('Y', 'ext_in', 6), ('Y', 'ext_out', 7), ('Y', 'hwa', 8), ('Y', 'flags', 9)
      on conflict do nothing;
      insert into sources (source_id, name, service_class, protocol, source) values (5592, 'Узел с линиями', 'T', 'Y', 'ln')
      on conflict do nothing;
      insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, state_id)
      select 2, '4957003002', 5592, 'P', '2019-03-16', 'A'
       where not exists (select 1 from client_wires where source_id = 5592);)");
    const std::string file = load(db.get(), "5592", "lines.cdr",
                                  {"4957003002;74951000003;2026-12-09 10:00:00;61;L;TG-IN-1;TG-OUT-2;00:1A:2B;LX",
                                   "4950000003;74951000003;2026-12-09 10:01:00;61;L; TG-IN-2 ;;AA:BB;F",
                                   "4957003002;74951000003;2026-12-09 10:02:00;61;L;a;b;c;" + std::string(33, 'F'),
                                   "4957003002;74951000003;2026-12-09 10:03:00;61;L"},
                                  false, false);
    EXPECT_EQ(states(db.get(), file), "4/3/0/0/1/0");
    const auto fields = [&](const char *table) {
        return scalar(db.get(), std::string("select string_agg(concat_ws('|', line_no, coalesce(ext_in, '-'), "
                                            "coalesce(ext_out, '-'), coalesce(hwa, '-'), coalesce(flags, '-')), ' ' "
                                            "order by line_no) from ") + table + " where file_id = " + file);
    };
    EXPECT_EQ(fields("staged_calls"), "1|TG-IN-1|TG-OUT-2|00:1A:2B|LX 2|TG-IN-2|-|AA:BB|F 4|-|-|-|-");
    // The broken line keeps what could be cut from it, the field too long whole.
    EXPECT_EQ(scalar(db.get(), "select concat_ws('|', errmsg, call_dt, wire, value, ext_in, hwa, length(flags)) "
                               "from broken_calls where file_id = " + file),
              "Слишком длинное поле|2026-12-09 10:02:00|4957003002|61|a|c|33");

    EXPECT_EQ(scalar(db.get(), "select bvx_billing.rate_file_staged(" + file + ")"), "3");
    EXPECT_EQ(fields("billing_calls"), "1|TG-IN-1|TG-OUT-2|00:1A:2B|LX 4|-|-|-|-");
    EXPECT_EQ(fields("unknown_calls"), "2|TG-IN-2|-|AA:BB|F");

    // The resource known now: the UNKNOWN run rates the record with what it carries; a second run
    // finds nothing to do.
    exec(db.get(), "insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, state_id) "
                   "values (2, '4950000003', 5592, 'P', '2019-03-16', 'A')");
    exec(db.get(), "update unknown_calls set is_marked = 1 where file_id = " + file);
    EXPECT_EQ(scalar(db.get(), "select bvx_billing.rate_unknown('T', array[" + file + "]::bigint[])"), "1");
    EXPECT_EQ(scalar(db.get(), "select bvx_billing.rate_unknown('T', array[" + file + "]::bigint[])"), "0");
    EXPECT_EQ(fields("billing_calls"), "1|TG-IN-1|TG-OUT-2|00:1A:2B|LX 2|TG-IN-2|-|AA:BB|F 4|-|-|-|-");
    EXPECT_EQ(states(db.get(), file), "4/0/3/0/1/0");

    // A rated call that loses its price goes back to the unrated ones with them.
    exec(db.get(), "update client_wires set source_id = 201 where source_id = 5592 and name = '4950000003'");
    exec(db.get(), "update billing_calls set need_rebill = 1 where file_id = " + file + " and line_no = 2");
    EXPECT_EQ(scalar(db.get(), "select bvx_billing.rebill('T', array[" + file + "]::bigint[])"), "1");
    EXPECT_EQ(fields("unknown_calls"), "2|TG-IN-2|-|AA:BB|F");
}

// How long the source collected a record (seconds) is read when the protocol describes it, and
// stays with the record when it is rated, left unrated, rated later or loses its price; a text
// that is no number of seconds breaks the line.
TEST_F(UsageRecords, TheCollectionTimeStaysWithTheRecordInEveryState)
{
    exec(db.get(), R"(
      insert into protocols (protocol, name, service_class, file_format, delimiter) values ('Z', 'Со временем сбора', 'T', 'D', ';')
      on conflict do nothing;
      insert into protocol_fields (protocol, field_code, col_no) values
        ('Z', 'wire', 1), ('Z', 'phone', 2), ('Z', 'call_dt', 3), ('Z', 'value', 4), ('Z', 'call_type', 5),
        ('Z', 'duration', 6)
      on conflict do nothing;
      insert into sources (source_id, name, service_class, protocol, source) values (5593, 'Узел со временем сбора', 'T', 'Z', 'cd')
      on conflict do nothing;
      insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, state_id)
      select 2, '4957003002', 5593, 'P', '2019-03-16', 'A'
       where not exists (select 1 from client_wires where source_id = 5593);)");
    const std::string file = load(db.get(), "5593", "collected.cdr",
                                  {"4957003002;74951000003;2026-12-11 10:00:00;61;L;90",
                                   "4950000004;74951000003;2026-12-11 10:01:00;61;L; 12.5 ",
                                   "4957003002;74951000003;2026-12-11 10:02:00;61;L;",
                                   "4957003002;74951000003;2026-12-11 10:03:00;61;L;abc",
                                   "4957003002;74951000003;2026-12-11 10:04:00;61;L;-5",
                                   "4957003002;74951000003;2026-12-11 10:05:00;61;L"},
                                  false, false);
    EXPECT_EQ(states(db.get(), file), "6/4/0/0/2/0");
    const auto times = [&](const char *table) {
        return scalar(db.get(), std::string("select string_agg(concat_ws('|', line_no, coalesce(duration::text, '-')), ' ' "
                                            "order by line_no) from ") + table + " where file_id = " + file);
    };
    EXPECT_EQ(times("staged_calls"), "1|90 2|12.5 3|- 6|-");
    EXPECT_EQ(scalar(db.get(), "select string_agg(errmsg, ' / ' order by line_no) from broken_calls where file_id = " + file),
              "Неверная длительность сбора: abc / Неверная длительность сбора: -5");

    EXPECT_EQ(scalar(db.get(), "select bvx_billing.rate_file_staged(" + file + ")"), "4");
    EXPECT_EQ(times("billing_calls"), "1|90 3|- 6|-");
    EXPECT_EQ(times("unknown_calls"), "2|12.5");

    exec(db.get(), "insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, state_id) "
                   "values (2, '4950000004', 5593, 'P', '2019-03-16', 'A')");
    exec(db.get(), "update unknown_calls set is_marked = 1 where file_id = " + file);
    EXPECT_EQ(scalar(db.get(), "select bvx_billing.rate_unknown('T', array[" + file + "]::bigint[])"), "1");
    EXPECT_EQ(times("billing_calls"), "1|90 2|12.5 3|- 6|-");

    exec(db.get(), "update client_wires set source_id = 201 where source_id = 5593 and name = '4950000004'");
    exec(db.get(), "update billing_calls set need_rebill = 1 where file_id = " + file + " and line_no = 2");
    EXPECT_EQ(scalar(db.get(), "select bvx_billing.rebill('T', array[" + file + "]::bigint[])"), "1");
    EXPECT_EQ(times("unknown_calls"), "2|12.5");
    EXPECT_EQ(times("billing_calls"), "1|90 3|- 6|-");
}

TEST_F(UsageRecords, UnknownRatesMarkedRecordsAndSkipsLockedOnes)
{
    const std::string file = load(db.get(), "201", "unknown.cdr",
                                  {"h", "4950000001;74951000006;2026-12-10 10:00:00;60;L",
                                   "4950000002;74951000006;2026-12-10 11:00:00;60;L"});
    EXPECT_EQ(states(db.get(), file), "2/0/0/2/0/0");
    // The first number now belongs to group 2; the second stays unknown.
    exec(db.get(), "insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, state_id) "
                   "values (2, '4950000001', 201, 'P', '2019-03-16', 'A')");
    exec(db.get(), "update unknown_calls set is_marked = 1 where file_id = " + file);

    // A run that holds the marked rows keeps a second run off them.
    PGconnPtr other = connectTestDb();
    exec(other.get(), "begin");
    EXPECT_EQ(scalar(other.get(), "select count(*) from (select 1 from unknown_calls where file_id = " + file
                                      + " for update) x"),
              "2");
    EXPECT_EQ(scalar(db.get(), "select bvx_billing.rate_unknown('T', array[" + file + "]::bigint[])"), "0");
    exec(other.get(), "rollback");

    exec(db.get(), "call bvx_jobs.run('UNKNOWN', 0, null, false)");
    EXPECT_EQ(states(db.get(), file), "2/0/1/1/0/0");
    EXPECT_EQ(scalar(db.get(), "select concat_ws('|', is_marked, tries, reason) from unknown_calls where file_id = " + file),
              "0|2|Ресурс не найден у источника");
    EXPECT_EQ(scalar(db.get(), "select cost from billing_calls where file_id = " + file), "1.50");
}

TEST_F(UsageRecords, RebillRepricesOnceAndNeverAtZero)
{
    const std::string file = load(db.get(), "201", "rebill.cdr",
                                  {"h", "4957003002;74951000007;2026-11-10 10:00:00;60;L",
                                   "4957003002;79161000007;2026-11-10 12:00:00;60;L"});
    EXPECT_EQ(states(db.get(), file), "2/0/2/0/0/0");
    // Moscow gets dearer in November; mobile numbers lose their price in the plan.
    exec(db.get(), "update tariff_tables set start_dt = '2026-12-01' where tariff_table_id = 4701");
    exec(db.get(), "insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, end_dt, "
                   "time_start, time_end, qty_units, is_active) values (5591, 4701, 4301, 4701, '2026-11-01', "
                   "'2026-12-01', '0000', '2400', 2.00, 1)");
    exec(db.get(), "update tariff_tables set no_tariff = 1 where tariff_plan_id = 4701 and zone_id = 4302");
    queue(db.get(), "REBILL", "select call_id from billing_calls where file_id = " + file);
    exec(db.get(), "call bvx_jobs.run('REBILL', 0, null, false)");
    EXPECT_EQ(states(db.get(), file), "2/0/1/1/0/0");
    EXPECT_EQ(scalar(db.get(), "select concat_ws('|', cost, tariff_table_id) from billing_calls where file_id = " + file),
              "2.00|5591");
    EXPECT_EQ(scalar(db.get(), "select reason from unknown_calls where file_id = " + file), "Нет тарифа");
    EXPECT_EQ(scalar(db.get(), "select count(*) from jt_rebill_calls"), "0");

    // Queued again with nothing changed: the call is left as it was.
    const std::string before = scalar(db.get(), "select xmin::text from billing_calls where file_id = " + file);
    queue(db.get(), "REBILL", "select call_id from billing_calls where file_id = " + file);
    exec(db.get(), "call bvx_jobs.run('REBILL', 0, null, false)");
    EXPECT_EQ(scalar(db.get(), "select xmin::text from billing_calls where file_id = " + file), before);
    exec(db.get(), "update tariff_tables set no_tariff = 0 where tariff_plan_id = 4701 and zone_id = 4302");
    exec(db.get(), "delete from tariff_tables_phone_codes where tariff_table_id = 5591");
    exec(db.get(), "delete from tariff_tables where tariff_table_id = 5591");
    exec(db.get(), "update tariff_tables set start_dt = '2026-01-01' where tariff_table_id = 4701");
}

// REBILL takes the calls marked for it and those queued for it, each once (a call can be both), and
// only those: the others keep their price.
TEST_F(UsageRecords, RebillTakesMarkedAndQueuedCallsOnceEach)
{
    PGconn *c = db.get();
    const std::string file = load(c, "201", "rebill-both.cdr",
                                  {"h", "4957003002;74951000008;2026-11-12 10:00:00;60;L",
                                   "4957003002;74951000008;2026-11-12 11:00:00;60;L",
                                   "4957003002;74951000008;2026-11-12 12:00:00;60;L",
                                   "4957003002;74951000008;2026-11-12 13:00:00;60;L"});
    EXPECT_EQ(states(c, file), "4/0/4/0/0/0");
    const std::string old = scalar(c, "select max(cost) from billing_calls where file_id = " + file);
    const std::string prices = "select string_agg(concat_ws(':', line_no, cost = " + old
                               + ", need_rebill), ' ' order by line_no) from billing_calls where file_id = " + file;
    exec(c, "update tariff_tables set qty_units = qty_units + 1 where tariff_table_id = 4701");
    // The change marked every call it prices anew; the test sets marks of its own instead.
    exec(c, "update billing_calls set need_rebill = 0 where file_id = " + file);
    // Line 2 marked, line 3 queued, line 4 both; line 5 neither.
    exec(c, "update billing_calls set need_rebill = 1 where file_id = " + file + " and line_no in (2, 4)");
    queue(c, "REBILL", "select call_id from billing_calls where file_id = " + file + " and line_no in (3, 4)");
    EXPECT_EQ(scalar(c, "select bvx_billing.rebill('T', array[" + file + "]::bigint[])"), "3");
    EXPECT_EQ(scalar(c, prices), "2:f:0 3:f:0 4:f:0 5:t:0");
    EXPECT_EQ(scalar(c, "select count(*) from jt_rebill_calls"), "0");
    EXPECT_EQ(scalar(c, "select bvx_billing.rebill('T', array[" + file + "]::bigint[])"), "0");
    exec(c, "update tariff_tables set qty_units = qty_units - 1 where tariff_table_id = 4701");
}

// The internet class's jobs over records of a source of their own: IBILLING rates the staged
// records, IUNKNOWN the unknown ones sent back once their resource exists, IREBILL prices again
// after a change of the plan and DEL_I_CALLS takes calls out with their statistics; the
// telephony jobs leave them alone, and every step keeps the counts and the statistics equal.
TEST_F(UsageRecords, TheInternetJobsWorkTheirOwnClassOnly)
{
    PGconn *c = db.get();
    const std::string group = scalar(c, "select min(service_group_id) from service_groups where service_class = 'I'");
    exec(c, R"(
insert into protocols (protocol, name, service_class, wire_types, file_format, delimiter, skip_lines)
values ('Q', 'Сессии (тест)', 'I', 'L', 'D', ';', 1);
insert into protocol_fields (protocol, field_code, col_no)
values ('Q', 'wire', 1), ('Q', 'phone', 2), ('Q', 'call_dt', 3), ('Q', 'value', 4), ('Q', 'call_type', 5);
insert into sources (source_id, name, service_class, source, protocol, begin_date)
values (5601, 'Сервер доступа (тест)', 'I', 'bras-test', 'Q', '2026-01-01');
insert into tariff_plans (tariff_plan_id, name, currency, service_class, tariff_units_qty, zone_group_id, begin_dt, is_active)
values (5601, 'Трафик (тест)', 'RUB', 'I', 60, 4301, '2026-01-01', 1);
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, time_end,
                           qty_units, is_active)
values (5601, 5601, 4301, 4701, '2026-01-01', '0000', '2400', 0.10, 1);
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class) values (5601, 'Трафик (тест)', 'RUB', 'I');
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt) values (5601, 5601, '2026-01-01');
insert into service_types (service_type_id, name, accounting_type, service_class) values (5601, 'Трафик (тест)', 'T', 'I');
)");
    exec(c, "insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id) "
            "values (5601, " + group + ", 5601, '2026-01-01', 'RUB', 5601)");
    exec(c, "insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, state_id) values (" + group
                + ", 'inet-1', 5601, 'L', '2026-01-01', 'A')");
    const std::string file = load(c, "5601", "sessions.cdr",
                                  {"h", "inet-1;74951000008;2026-11-20 10:00:00;120;L",
                                   "inet-1;74951000008;2026-11-20 11:00:00;60;L",
                                   "inet-2;74951000008;2026-11-20 12:00:00;60;L"},
                                  false, false);
    EXPECT_EQ(states(c, file), "3/3/0/0/0/0");
    exec(c, "call bvx_jobs.run('BILLING', 0, null, false)");
    EXPECT_EQ(states(c, file), "3/3/0/0/0/0") << "the telephony job leaves them";
    exec(c, "call bvx_jobs.run('IBILLING', 0, null, false)");
    EXPECT_EQ(states(c, file), "3/0/2/1/0/0");
    // Each call's price against the one-minute call of line 3 as it was first priced.
    const std::string unit = scalar(c, "select cost from billing_calls where file_id = " + file + " and line_no = 3");
    ASSERT_GT(std::stod(unit), 0);
    const std::string costs = "select string_agg(line_no || ':' || round(cost / " + unit + ", 2), ' ' order by line_no) "
                              "from billing_calls where file_id = " + file;
    EXPECT_EQ(scalar(c, costs), "2:2.00 3:1.00");

    // The second login now exists: the unknown record sent back is rated.
    exec(c, "insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, state_id) values (" + group
                + ", 'inet-2', 5601, 'L', '2026-01-01', 'A')");
    exec(c, "update unknown_calls set is_marked = 1 where file_id = " + file);
    exec(c, "call bvx_jobs.run('IUNKNOWN', 0, null, false)");
    EXPECT_EQ(states(c, file), "3/0/3/0/0/0");

    // A dearer row marks the calls of the class it prices; marked or also queued, each is priced
    // again once, by the class's own job (which takes the change's span at once here).
    exec(c, "set bvx.rebill_span_grace = 0");
    exec(c, "update tariff_tables set qty_units = 0.20 where tariff_table_id = 5601");
    queue(c, "REBILL", "select call_id from billing_calls where file_id = " + file + " and line_no = 2");
    exec(c, "call bvx_jobs.run('REBILL', 0, null, false)");
    EXPECT_EQ(scalar(c, costs), "2:2.00 3:1.00 4:1.00") << "the telephony job leaves them";
    exec(c, "call bvx_jobs.run('IREBILL', 0, null, false)");
    EXPECT_EQ(scalar(c, costs), "2:4.00 3:2.00 4:2.00");
    EXPECT_EQ(scalar(c, "select count(*) from jt_rebill_calls"), "0");

    queue(c, "DEL_CALLS", "select call_id from billing_calls where file_id = " + file + " and line_no = 3");
    exec(c, "call bvx_jobs.run('DEL_CALLS', 0, null, false)");
    EXPECT_EQ(states(c, file), "3/0/3/0/0/0") << "the telephony job leaves them";
    exec(c, "call bvx_jobs.run('DEL_I_CALLS', 0, null, false)");
    EXPECT_EQ(states(c, file), "3/0/2/0/0/1");
    EXPECT_EQ(inconsistencies(c), "");
}

// A call without a source cannot be rated again: the re-rating job clears its mark and its queue
// row and counts it among its errors, and the call keeps its price; a company's run leaves it,
// as it is no company's.
TEST_F(UsageRecords, ACallWithoutASourceLeavesTheRebillQueueAsAnError)
{
    PGconn *c = db.get();
    const std::string id = scalar(c, "insert into billing_calls (call_dt, service_id, wire, phone, value, cost, currency, "
                                     "need_rebill) values ('2026-10-05 10:00:00', 51, '4957003002', '74951000008', 60, "
                                     "1.25, 'RUB', 1) returning call_id");
    queue(c, "REBILL", "select " + id + "::bigint");
    const std::string state = "select concat_ws(':', c.cost, c.need_rebill, (select count(*) from jt_rebill_calls j "
                              "where j.call_id = c.call_id)) from billing_calls c where c.call_id = " + id;
    ASSERT_EQ(scalar(c, state), "1.25:1:1");
    // The demo's own calls without a source may have been marked and logged by an earlier run.
    const std::string logged = "select count(*) from event_log where event_code = 'REBILL' and description like "
                               "'%без источника%'";
    const long before = std::stol(scalar(c, logged));
    EXPECT_EQ(scalar(c, "select bvx_billing.drop_sourceless_rebills('T', 201)"), "0") << "a company's run";
    EXPECT_EQ(scalar(c, state), "1.25:1:1");
    exec(c, "call bvx_billing.job_rebill(0, null)");
    EXPECT_EQ(scalar(c, state), "1.25:0:0");
    EXPECT_EQ(std::stol(scalar(c, logged)), before + 1);
    exec(c, "delete from billing_calls where call_id = " + id);
}

// A day that becomes special, or ordinary again, marks the rated calls of that day whose zone has
// rows of the day's group; the re-rating job then prices them by those rows, or by the weekday again.
TEST_F(UsageRecords, ADayThatBecomesSpecialHasItsAffectedCallsRatedAgain)
{
    const std::string file = load(db.get(), "201", "special-day.cdr",
                                  {"h", "4957003002;79161000008;2027-04-14 10:00:00;60;L",
                                   "4957003002;74951000008;2027-04-14 10:05:00;60;L",
                                   "4957003002;79161000008;2027-04-15 10:00:00;60;L"});
    ASSERT_EQ(states(db.get(), file), "3/0/3/0/0/0");
    const std::string calls = "select string_agg(concat_ws(':', line_no, cost, tariff_table_id, need_rebill), ' ' "
                              "order by line_no) from billing_calls where file_id = " + file;
    const std::string priced = scalar(db.get(), calls);
    // Mobile calls on the group's days cost 1.00 a minute; the holidays of the demo have no rows.
    exec(db.get(), "insert into day_groups (day_group_id, name, weekdays) values (5592, 'Праздник (тест)', 0)");
    exec(db.get(), "insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, "
                   "time_start, time_end, qty_units, is_active) values (5592, 4701, 4302, 5592, '2026-01-01', "
                   "'0000', '2400', 1.00, 1)");
    EXPECT_EQ(scalar(db.get(), calls), priced) << "a row of a group no day has yet prices nothing";

    struct Step {
        const char *what, *change, *marked, *after;
    } steps[] = {
        {"the day becomes special", "call bvx_calendar.set_special_day('2027-04-14', 5592, 'Праздник')", "1:1 2:0 3:0",
         "1:1.00:5592 2:1.50:4701 3:3.20:4702"},
        {"a new name changes no price", "call bvx_calendar.set_special_day('2027-04-14', 5592, 'Другое имя')",
         "1:0 2:0 3:0", "1:1.00:5592 2:1.50:4701 3:3.20:4702"},
        {"a holiday of a group without rows", "call bvx_calendar.set_special_day('2027-04-15', 6901, 'Выходной')",
         "1:0 2:0 3:0", "1:1.00:5592 2:1.50:4701 3:3.20:4702"},
        {"the day is ordinary again", "call bvx_calendar.set_special_day('2027-04-14', 0, null)", "1:1 2:0 3:0",
         "1:3.20:4702 2:1.50:4701 3:3.20:4702"},
        {"a direct write of the table marks as well",
         "update special_days set day_group_id = 5592 where day_date = '2027-04-15'", "1:0 2:0 3:1",
         "1:3.20:4702 2:1.50:4701 3:1.00:5592"},
    };
    const std::string marks = "select string_agg(concat_ws(':', line_no - 1, need_rebill), ' ' order by line_no) "
                              "from billing_calls where file_id = " + file;
    const std::string prices = "select string_agg(concat_ws(':', line_no - 1, cost, tariff_table_id), ' ' "
                               "order by line_no) from billing_calls where file_id = " + file;
    for (const Step &s : steps) {
        exec(db.get(), s.change);
        EXPECT_EQ(scalar(db.get(), marks), s.marked) << s.what;
        exec(db.get(), "call bvx_jobs.run('REBILL', 0, null, false)");
        EXPECT_EQ(scalar(db.get(), prices), s.after) << s.what;
        EXPECT_EQ(states(db.get(), file), "3/0/3/0/0/0") << s.what;
    }
    exec(db.get(), "delete from special_days where day_date in ('2027-04-14', '2027-04-15')");
    exec(db.get(), "call bvx_jobs.run('REBILL', 0, null, false)");
    exec(db.get(), "delete from tariff_tables where tariff_table_id = 5592");
    exec(db.get(), "delete from day_groups where day_group_id = 5592");
}

TEST_F(UsageRecords, DeleteCallsTakesTheirStatistics)
{
    const std::string file = load(db.get(), "201", "delete.cdr",
                                  {"h", "4957003003;74951000008;2026-09-10 10:00:00;60;L",
                                   "4957003003;74951000008;2026-09-11 10:00:00;60;L"});
    queue(db.get(), "DEL_CALLS", "select call_id from billing_calls where file_id = " + file
                                     + " and call_dt < '2026-09-11'");
    exec(db.get(), "call bvx_jobs.run('DEL_CALLS', 0, null, false)");
    EXPECT_EQ(states(db.get(), file), "2/0/1/0/0/1");
    EXPECT_EQ(scalar(db.get(), "select concat_ws('|', call_qty, cost_sum) from billing_stat where service_id = 52 "
                               "and call_dt = '2026-09-01'"),
              "1|1.50");
    EXPECT_EQ(scalar(db.get(), "select count(*) from jt_del_calls"), "0");
}

TEST_F(UsageRecords, ReturnedBrokenLinesAreReadAgain)
{
    const std::string file = load(db.get(), "201", "broken.cdr",
                                  {"h", "4957003002;74951000009;2026-12-11 10:00:00;60;L",
                                   "4957003002;74951000009;2026-12-11 10:00:00;60;L",
                                   "4957003002;74951000009;2026-12-11 12:00:00;x;L"});
    EXPECT_EQ(states(db.get(), file), "3/0/1/0/2/0");
    // Once the original is gone, the repeat is no longer one; the unreadable line stays broken.
    queue(db.get(), "DEL_CALLS", "select call_id from billing_calls where file_id = " + file);
    exec(db.get(), "call bvx_jobs.run('DEL_CALLS', 0, null, false)");
    exec(db.get(), "call bvx_billing.return_broken('"
                       + scalar(db.get(), "select array(select broken_id from broken_calls where file_id = " + file
                                              + ")::text")
                       + "')");
    EXPECT_EQ(states(db.get(), file), "3/1/0/0/1/1");
    EXPECT_EQ(scalar(db.get(), "select line_no from staged_calls where file_id = " + file), "3");
    EXPECT_EQ(scalar(db.get(), "select concat_ws('|', line_no, errmsg) from broken_calls where file_id = " + file),
              "4|Неверное значение: x");
    exec(db.get(), "call bvx_jobs.run('BILLING', 0, null, false)");
    EXPECT_EQ(states(db.get(), file), "3/0/1/0/1/1");
}

TEST_F(UsageRecords, FileJobsRateTheFilesAgain)
{
    const std::string file = load(db.get(), "201", "files.cdr",
                                  {"h", "4957003001;74951000010;2026-12-12 10:00:00;60;L",
                                   "4957003002;74951000010;2026-12-12 10:00:00;60;L"});
    EXPECT_EQ(states(db.get(), file), "2/0/1/1/0/0");
    exec(db.get(), "update services set table_id = 5501 where service_id = 50");
    exec(db.get(), "call bvx_jobs.run('FUNKNOWN', 0, '" + file + "', false)");
    EXPECT_EQ(states(db.get(), file), "2/0/2/0/0/0");
    exec(db.get(), "update billing_stat set cost_sum = 0 where service_id = 50");
    exec(db.get(), "call bvx_jobs.run('RELOAD_STAT_NF', 0, '" + file + "', false)");
    exec(db.get(), "call bvx_jobs.run('FREBILL', 0, '" + file + "', false)");
    EXPECT_EQ(states(db.get(), file), "2/0/2/0/0/0");
    exec(db.get(), "update services set table_id = 4301 where service_id = 50");
}

TEST_F(UsageRecords, ArchiveMovesWholeMonthsAndKeepsTheCounts)
{
    const std::string file = load(db.get(), "201", "archive.cdr",
                                  {"h", "4957003002;74951000011;2026-08-10 10:00:00;60;L",
                                   "4957003002;74951000011;2026-09-10 10:00:00;60;L",
                                   "4957003002;74951000011;2026-10-10 10:00:00;60;L"});
    // A call that waits in the default partition moves as well.
    exec(db.get(), "insert into billing_calls (call_dt, service_id, value, cost, currency) "
                   "values ('2025-05-05', 51, 60, 1.50, 'RUB')");
    const std::string live = "select count(*) from billing_calls";
    const std::string before = scalar(db.get(), live);
    // Whole months before the given day's: this file's two and the default partition's call, and
    // whatever earlier tests left in those months.
    const std::string old = scalar(db.get(), "select count(*) from billing_calls where call_dt < '2026-10-01'");
    EXPECT_GE(std::stol(old), 3);
    exec(db.get(), "call bvx_jobs.run('ARC_CALL', 0, '2026-10-15', false)");
    EXPECT_EQ(scalar(db.get(), "select processed_rec from jt_status where jt_code = 'ARC_CALL'"), old);
    EXPECT_EQ(std::stol(scalar(db.get(), live)), std::stol(before) - std::stol(old));
    EXPECT_EQ(scalar(db.get(), "select string_agg(tableoid::regclass::text, ',' order by call_dt) from billing_calls_arc "
                               "where file_id = " + file + " or call_dt < '2026-01-01'"),
              "billing_calls_arc_default,billing_calls_arc_p202608,billing_calls_arc_p202609");
    EXPECT_EQ(scalar(db.get(), "select count(*) from billing_calls where call_dt < '2026-10-01'"), "0");
    // A file whose calls are archived is not unloaded.
    EXPECT_NE(failure(db.get(), "call bvx_billing.undo_file(" + file + ")").second.find("в архиве"), std::string::npos);
    exec(db.get(), "delete from billing_stat where service_id = 51 and call_dt = '2025-05-01'");
    exec(db.get(), "insert into billing_stat (call_dt, service_id, call_qty, value_sum, cost_sum) "
                   "values ('2025-05-01', 51, 1, 60, 1.50)");
}

TEST_F(UsageRecords, ProtocolsAreSavedWholeOrRefused)
{
    const std::string ok = R"([{"field": "wire", "col": 2}, {"field": "call_dt", "col": 1}, {"field": "value", "col": 3}])";
    exec(db.get(), "call bvx_billing.save_protocol('Z', 'Новый', 'T', 'P', 'D', ',', 0, '" + ok + "')");
    EXPECT_EQ(scalar(db.get(), "select string_agg(field_code || col_no, ',' order by col_no) from protocol_fields "
                               "where protocol = 'Z'"),
              "call_dt1,wire2,value3");
    struct Case {
        const char *what, *types, *format, *fields, *error;
    };
    const Case cases[] = {
        {"no resource type", "", "D", "[]", "Отметьте хотя бы один тип ресурсов"},
        {"a type of another class", "PL", "D", "[]", "Типы ресурсов L не относятся"},
        {"no value field", "P", "D", R"([{"field": "wire", "col": 1}, {"field": "call_dt", "col": 2}])",
         "Не описаны поля протокола: value"},
        {"fixed width without lengths", "P", "F", R"([{"field": "wire", "start": 1}, {"field": "call_dt", "start": 2, "len": 19}, {"field": "value", "start": 30, "len": 5}])",
         "Не описаны поля протокола: wire"},
    };
    for (const Case &k : cases) {
        const auto f = failure(db.get(), "call bvx_billing.save_protocol('Z', 'Изменённый', 'T', '" + std::string(k.types)
                                             + "', '" + k.format + "', ',', 0, '" + k.fields + "')");
        EXPECT_NE(f.second.find(k.error), std::string::npos) << k.what << ": " << f.second;
    }
    // A refused save leaves the protocol as it was.
    EXPECT_EQ(scalar(db.get(), "select concat_ws('|', name, wire_types, (select count(*) from protocol_fields "
                               "where protocol = 'Z')) from protocols where protocol = 'Z'"),
              "Новый|P|3");
    EXPECT_EQ(scalar(db.get(), "select count(*) from event_log where event_code = 'PROTOCOL'"), "1");

    // A login that no row decides for, where the protocols default to deny.
    exec(db.get(), "update rights_tables set when_unset = 0 where obj_code = 'protocols'");
    const StaffLogin s = createStaffLogin("protocols", "secret-61", "Протоколов");
    PGconnPtr staff = loginAs(s.role, "secret-61");
    ASSERT_TRUE(staff);
    EXPECT_NE(failure(staff.get(), "call bvx_billing.save_protocol('Z', 'Чужой', 'T', 'P', 'D', ',', 0, '" + ok + "')")
                  .second.find("Недостаточно прав"),
              std::string::npos);
}

} // namespace

// A broken line keeps the direction of its call type (none without a type, none for a type the
// class lacks) and is stamped when written; a correction drops the direction, as the line is read
// again when returned, and stamps the record anew.
TEST_F(UsageRecords, ABrokenRecordKeepsItsDirectionAndWhenItWasWritten)
{
    const std::string file = load(db.get(), "201", "directions.cdr",
                                  {"wire;phone;call_dt;duration;type", "4957003002;74951000001;2026-02-30 10:00:00;61;L",
                                   "4957003002;74951000001;2026-02-30 10:00:00;62;", "4957003002;74951000001;2026-02-30 10:00:00;63;N",
                                   ""});
    EXPECT_EQ(scalar(db.get(), "select string_agg(concat_ws('|', line_no, call_type, direction,"
                               " last_dt between localtimestamp(0) - interval '1 minute' and localtimestamp(0)), ','"
                               " order by line_no) from broken_calls where file_id = " + file),
              "2|L|O|t,3|t,4|N|t");
    const std::string id = scalar(db.get(), "select broken_id from broken_calls where file_id = " + file + " and line_no = 2");
    exec(db.get(), "update broken_calls set last_dt = '2026-01-01' where broken_id = " + id);
    exec(db.get(), "call bvx_billing.correct_broken(" + id + ", '4957003002;74951000001;2026-02-28 10:00:00;61;L')");
    EXPECT_EQ(scalar(db.get(), "select concat_ws('|', coalesce(direction, '-'), last_dt > '2026-01-02')"
                               " from broken_calls where broken_id = " + id),
              "-|t");
}

// The rating in several sessions at once: one file's records rated by 1, 2 and 4 sessions end
// the same (each record rated once, the same costs, file counts and statistics), a second run
// changes nothing, the months the records need are made before the rating and no session
// deadlocks or waits on another for long. The costs are worked out by hand: every resource's
// plan charges 1.20 a minute, the lines' durations go 30, 60, 90, 120 seconds (0.60, 1.20, 1.80,
// 2.40: 6.00 every four lines); after the price becomes 1.50 a minute the same lines cost 7.50
// every four.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "staff_fixture.h"
#include "backend_wait.h"
#include "testdb.h"
#include "usage_lines.h"

using namespace bvxtest;

namespace {

constexpr int kWires = 400;
constexpr int kLines = 8000;

// A source of its own (96101) with 400 resources, each with a service on one of two plans of one
// price over 20 destination codes, in months that have no partition yet (March and April 2031).
const char *kFixture = R"(
insert into protocols (protocol, name, service_class, file_format, delimiter) values ('R', 'Параллельный', 'T', 'D', ';')
  on conflict do nothing;
insert into protocol_fields (protocol, field_code, col_no) values
  ('R', 'wire', 1), ('R', 'phone', 2), ('R', 'call_dt', 3), ('R', 'value', 4), ('R', 'call_type', 5)
  on conflict do nothing;
insert into sources (source_id, name, service_class, protocol, source) values (96101, 'Параллельный', 'T', 'R', 'par');
insert into zone_groups (zone_group_id, name) values (96101, 'Параллельный');
insert into zones (zone_id, zone_group_id, zone_name) select 96100 + z, 96101, 'Зона ' || z from generate_series(1, 4) z;
insert into phone_codes (phone_code_id, full_phone_code, phone_code_name)
select 9610000 + g, '87' || lpad(g::text, 3, '0'), 'Код ' || g from generate_series(0, 19) g;
insert into zones_phone_codes (phone_code_id, zone_id, zone_group_id)
select 9610000 + g, 96101 + g % 4, 96101 from generate_series(0, 19) g;
insert into day_groups (day_group_id, name, weekdays) values (96101, 'Все дни', 127);
insert into tariff_plans (tariff_plan_id, name, currency, service_class, zone_group_id, tariff_units_qty, round_len,
                          begin_dt, is_active)
select 96100 + p, 'Параллельный ' || p, 'RUB', 'T', 96101, 60, 2, '2020-01-01', 1 from generate_series(1, 2) p;
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class)
select 96100 + p, 'Параллельный ' || p, 'RUB', 'T' from generate_series(1, 2) p;
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt)
select 96100 + p, 96100 + p, '2020-01-01' from generate_series(1, 2) p;
insert into service_types (service_type_id, name, accounting_type, service_class) values (96101, 'Параллельный', 'T', 'T');
insert into service_groups (service_group_id, contract_id, name, service_class, begin_dt)
select 9610000 + i, (select min(contract_id) from client_contracts), 'Параллельный ' || i, 'T', '2020-01-01'
  from generate_series(1, 400) i;
insert into services (service_id, service_group_id, service_type_id, begin_dt, table_id, currency)
select 9610000 + i, 9610000 + i, 96101, '2020-01-01', 96101 + i % 2, 'RUB' from generate_series(1, 400) i;
insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, state_id)
select 9610000 + i, '49661' || lpad(i::text, 5, '0'), 96101, 'P', '2020-01-01', 'A' from generate_series(1, 400) i;
set session_replication_role = origin;
-- The rows' triggers derive the ranges the rating matches on.
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, time_end,
                           qty_units, is_active)
select 9610000 + p * 10 + z, 96100 + p, 96100 + z, 96101, '2020-01-01', '0000', '2400', 1.20, 1
  from generate_series(1, 2) p, generate_series(1, 4) z;
)";

std::string line(int i)
{
    const int wire = 1 + (i * 7) % kWires;
    char buf[128];
    // Two months: the first half of the lines in March, the rest in April, a second apart.
    const int month = i < kLines / 2 ? 3 : 4;
    const int sec = i % (kLines / 2);
    std::snprintf(buf, sizeof buf, "49661%05d;87%03d%06d;2031-%02d-01 %02d:%02d:%02d;%d;L", wire, i % 20, i, month,
                  sec / 3600, (sec / 60) % 60, sec % 60, 30 * (1 + i % 4));
    return buf;
}

std::string loadFile(PGconn *c, const std::string &name)
{
    std::vector<std::string> lines;
    for (int i = 0; i < kLines; ++i)
        lines.push_back(line(i));
    const std::string id = copyUsageLines(c, lines);
    // Staged only: the sessions below rate it.
    return scalar(c, "select bvx_billing.load_lines(" + id + ", 96101, " + lit(c, name) + ", 1, 0)");
}

// What a rating of the file left, line by line, with its counts and the statistics it added.
std::string outcome(PGconn *c, const std::string &file)
{
    return scalar(c, "select concat_ws(' | ', "
                     "(select concat_ws('/', total_rec, staged_rec, rated_rec, unknown_rec, broken_rec) "
                     "   from file_sources where file_id = " + file + "), "
                     "(select count(*) || ' calls, ' || count(distinct line_no) || ' lines, ' || sum(cost) || ', '"
                     "        || md5(string_agg(line_no || ':' || service_id || ':' || zone_id || ':' || cost, ',' "
                     "                          order by line_no)) "
                     "   from billing_calls where file_id = " + file + "), "
                     "(select count(*) from unknown_calls where file_id = " + file + "))");
}

// The rated costs of the source against its services' statistics ("" when they agree).
std::string statMismatch(PGconn *c)
{
    return scalar(c, "select case when a is not distinct from b then '' else a || ' <> ' || b end from "
                     "(select (select coalesce(sum(cost), 0) || '/' || count(*) from billing_calls "
                     "          where source_id = 96101)::text a, "
                     "        (select coalesce(sum(cost_sum), 0) || '/' || coalesce(sum(call_qty), 0) from billing_stat "
                     "          where service_id between 9610001 and 9610400)::text b) x");
}

// Runs each list of statements in a session of its own (one after another, each at the top
// level, so that the procedures may commit), all sessions started together; a monitor notes the
// longest time any of them waited for a lock, but for the one session making the months that
// the others wait to find made. Returns the sessions' errors ("" each when none) and the first
// value of each one's last statement.
struct Sessions {
    std::vector<std::string> errors;
    std::vector<std::string> results;
    double longestWait = 0;
    std::string longestWaitFor;
};

Sessions runTogether(const std::vector<std::vector<std::string>> &statements)
{
    Sessions out;
    out.errors.resize(statements.size());
    out.results.resize(statements.size());
    std::vector<PGconnPtr> conns;
    std::vector<std::string> pids;
    for (size_t i = 0; i < statements.size(); ++i) {
        conns.push_back(connectTestDb());
        exec(conns.back().get(), "set search_path = brovix, oracle, pg_catalog, public");
        // Small batches, so that a few thousand records still make many of them.
        exec(conns.back().get(), "set bvx.rating_batch_size = 500");
        pids.push_back(scalar(conns.back().get(), "select pg_backend_pid()"));
    }
    std::string pidList;
    for (const std::string &p : pids)
        pidList += (pidList.empty() ? "" : ",") + p;
    std::atomic<bool> done{false};
    PGconnPtr monitor = connectTestDb();
    std::thread watch([&] {
        while (!done) {
            const std::string w = scalar(monitor.get(),
                "select coalesce((select extract(epoch from clock_timestamp() - waitstart) || '|' || locktype || ' ' "
                "|| coalesce(relation::regclass::text, '') || ' ' || mode || ' ' || coalesce((select left(query, 80) "
                "from pg_stat_activity a where a.pid = l.pid), '') || ' blocked by ' || coalesce((select "
                "string_agg(b.pid || ' ' || coalesce(b.wait_event_type, '') || ':' || coalesce(b.wait_event, '') || ' ' "
                "|| left(b.query, 60), '; ') from pg_stat_activity b where b.pid = any (pg_blocking_pids(l.pid))), '') "
                "from pg_locks l "
                "where not granted and pid in (" + pidList + ") and not (locktype = 'advisory' and objid::bigint = "
                "(hashtext('bvx_billing.ensure_months')::bigint & 4294967295)) "
                // Nor the waits of the maker's own locks, held only while it makes the months.
                "and not exists (select 1 from pg_locks m where m.locktype = 'advisory' and m.granted "
                "and m.objid::bigint = (hashtext('bvx_billing.ensure_months')::bigint & 4294967295) "
                "and m.pid = any (pg_blocking_pids(l.pid))) order by waitstart limit 1), '0|')");
            const double seconds = std::stod(w.substr(0, w.find('|')));
            if (seconds > out.longestWait) {
                out.longestWait = seconds;
                out.longestWaitFor = w.substr(w.find('|') + 1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::vector<std::thread> threads;
    for (size_t i = 0; i < statements.size(); ++i)
        threads.emplace_back([&, i] {
            for (const std::string &sql : statements[i]) {
                PGresultPtr r(PQexec(conns[i].get(), sql.c_str()));
                if (PQresultStatus(r.get()) != PGRES_TUPLES_OK && PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
                    out.errors[i] = PQerrorMessage(conns[i].get());
                    return;
                }
                out.results[i] = PQntuples(r.get()) > 0 ? PQgetvalue(r.get(), 0, 0) : "";
            }
        });
    for (std::thread &t : threads)
        t.join();
    done = true;
    watch.join();
    return out;
}

struct ParallelRating : ::testing::Test {
    PGconnPtr db = connectTestDb();
    void SetUp() override
    {
        exec(db.get(), "set search_path = brovix, oracle, pg_catalog, public");
        // The waits measured are the sessions' own: autovacuum, which a partition's making waits
        // for until it gives way (a second), stays off the tables the making locks.
        exec(db.get(), "alter table billing_calls_default set (autovacuum_enabled = false); "
                       "alter table unknown_calls_default set (autovacuum_enabled = false); "
                       "alter table broken_calls_default set (autovacuum_enabled = false)");
        if (scalar(db.get(), "select count(*) from sources where source_id = 96101") == "0")
            exec(db.get(), std::string("begin; set session_replication_role = replica;") + kFixture + "commit");
    }
};

// A file rated by one, two and four sessions: the same calls at the same costs, each line once,
// the counts and statistics as one session leaves them; the workers' records add up to the file.
TEST_F(ParallelRating, SeveralSessionsRateAFileAsOneDoes)
{
    std::string reference;
    for (int n : {1, 2, 4}) {
        SCOPED_TRACE(std::to_string(n) + " sessions");
        const std::string file = loadFile(db.get(), "parallel.cdr");
        ASSERT_EQ(scalar(db.get(), "select staged_rec from file_sources where file_id = " + file), std::to_string(kLines));
        // Each session makes the months it needs first, as a job's first step does.
        const std::vector<std::vector<std::string>> calls(
            n, {"call bvx_billing.prepare_months('T')",
                "call bvx_billing.rate_files_worker(array[" + file + "]::bigint[], null)"});
        const Sessions s = runTogether(calls);
        long total = 0;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(s.errors[i], "") << "session " << i;
            total += s.results[i].empty() ? 0 : std::stol(s.results[i]);
        }
        EXPECT_EQ(total, kLines);
        const std::string got = outcome(db.get(), file);
        // 8,000 lines, 2,000 of each duration: 2,000 x 6.00.
        EXPECT_NE(got.find(std::to_string(kLines) + " calls, " + std::to_string(kLines) + " lines, 12000.00,"),
                  std::string::npos) << got;
        if (reference.empty())
            reference = got;
        else
            EXPECT_EQ(got.substr(got.find('|')), reference.substr(reference.find('|')));
        EXPECT_EQ(statMismatch(db.get()), "");
        // The months were made before the rating: nothing waits in the default partition.
        EXPECT_EQ(scalar(db.get(), "select count(*) from only billing_calls_default where source_id = 96101"), "0");
        // A second run finds nothing.
        EXPECT_EQ(scalar(db.get(), "call bvx_billing.rate_files_worker(array[" + file + "]::bigint[], null)"), "0");
        // The next round loads the same file again: the reload undoes this one.
    }
    EXPECT_EQ(scalar(db.get(), "select count(*) from pg_class where relname in ('billing_calls_p203103', "
                               "'billing_calls_p203104', 'unknown_calls_p203103', 'unknown_calls_p203104')"), "4");
}

// A run too small for large batches is still cut for the sessions that share it: four sessions
// over 8,000 records each find some left (with batches of 50,000 the first took the whole file
// and the others stopped at once).
// The batches together rate the file as one run does.
TEST_F(ParallelRating, ASmallRunIsCutIntoBatchesForEverySession)
{
    const std::string file = loadFile(db.get(), "small.cdr");
    exec(db.get(), "call bvx_billing.prepare_months('T')");
    exec(db.get(), "set bvx.rating_sessions = 4");
    const std::string ids = "array[" + file + "]::bigint[]";
    const long first = std::stol(scalar(db.get(), "select bvx_billing.rate_in_buckets('staged', null, 0, " + ids + ", null)"));
    // Each of the 4 sessions gets a batch of its own.
    EXPECT_GT(first, 0);
    EXPECT_LE(first, kLines / 4);
    EXPECT_EQ(scalar(db.get(), "select staged_rec from file_sources where file_id = " + file),
              std::to_string(kLines - first));
    exec(db.get(), "reset bvx.rating_sessions");
    EXPECT_EQ(scalar(db.get(), "call bvx_billing.rate_files_worker(" + ids + ", null)"), std::to_string(kLines - first));
    EXPECT_NE(outcome(db.get(), file).find(std::to_string(kLines) + " calls, " + std::to_string(kLines)
                                           + " lines, 12000.00,"), std::string::npos);
    EXPECT_EQ(statMismatch(db.get()), "");
    exec(db.get(), "call bvx_billing.undo_file(" + file + ")");
}

// A file's records are staged by their bucket, in line order within it, so that a batch of a few
// buckets finds them on pages of their own: each bucket's records hold a run of staged ids of
// their own and few pages (in line order every bucket had records on nearly every page of the
// file). The look whether a bucket has records waiting finds one wherever it lies in the bucket.
TEST_F(ParallelRating, AFilesRecordsAreStagedByBucket)
{
    const std::string file = loadFile(db.get(), "by-bucket.cdr");
    const std::string of = "from staged_calls s where s.file_id = " + file;
    ASSERT_EQ(scalar(db.get(), "select count(*) " + of), std::to_string(kLines));
    // Buckets whose ids are not one run, or not in line order; the most pages a bucket's ~125
    // records lie on, against the file's pages.
    EXPECT_EQ(scalar(db.get(), "select count(*) from (select b, max(staged_id) - min(staged_id) + 1 = count(*) as run, "
                               "bool_and(prev_line is null or prev_line < line_no) as ordered from (select "
                               "(hashtext(s.wire::text) & 63) b, s.staged_id, s.line_no, lag(s.line_no) over (partition "
                               "by hashtext(s.wire::text) & 63 order by s.staged_id) prev_line " + of + ") x group by b) y "
                               "where not (run and ordered)"), "0");
    const int pages = std::stoi(scalar(db.get(), "select count(distinct (s.ctid::text::point)[0]) " + of));
    const int most = std::stoi(scalar(db.get(), "select max(n) from (select count(distinct (s.ctid::text::point)[0]) n "
                                                + of + " group by hashtext(s.wire::text) & 63) x"));
    EXPECT_LE(most, pages / 8) << most << " of " << pages << " pages";

    // The bucket with the most records, with all of them but one taken (in a transaction undone
    // after each case): it waits whichever one is left, and not once all are gone or for the
    // other class.
    const std::string bucket = scalar(db.get(), "select hashtext(s.wire::text) & 63 " + of
                                                    + " group by 1 order by count(*) desc, 1 limit 1");
    const std::string in = of + " and (hashtext(s.wire::text) & 63) = " + bucket;
    const struct {
        const char *kept, *cls, *waits;
    } cases[] = {{"min(s.staged_id)", "T", "t"},
                 {"max(s.staged_id)", "T", "t"},
                 {"percentile_disc(0.5) within group (order by s.staged_id)", "T", "t"},
                 {nullptr, "T", "f"},
                 {"min(s.staged_id)", "I", "f"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.kept ? c.kept : "none") + " kept, class " + c.cls);
        exec(db.get(), "begin");
        exec(db.get(), "delete from staged_calls where staged_id in (select s.staged_id " + in + ")"
                           + (c.kept ? std::string(" and staged_id <> (select ") + c.kept + " " + in + ")" : ""));
        EXPECT_EQ(scalar(db.get(), "select count(*) " + in), c.kept ? "1" : "0");
        EXPECT_EQ(scalar(db.get(), std::string("select bvx_billing.bucket_waits('staged', '") + c.cls + "', " + bucket + ")"),
                  c.waits);
        exec(db.get(), "rollback");
    }
    // The records taken and given back wait again.
    EXPECT_EQ(scalar(db.get(), "select bvx_billing.bucket_waits('staged', 'T', " + bucket + ")"), "t");
    exec(db.get(), "call bvx_billing.undo_file(" + file + ")");
}

// A bucket found empty is not looked into again in the same run (the look walked every record
// taken from it until a vacuum, for each batch of every session): a record staged there
// meanwhile waits for the next run, which rates it once, at 1.20 for its minute.
TEST_F(ParallelRating, ABucketFoundEmptyWaitsForTheNextRun)
{
    const std::string first = loadFile(db.get(), "empty-buckets.cdr");
    exec(db.get(), "call bvx_billing.prepare_months('T')");
    const auto rate = [&](const std::string &ids, bool runStart) {
        return scalar(db.get(), "select bvx_billing.rate_in_buckets('staged', 'T', 0, array[" + ids
                                    + "]::bigint[], 100000, " + (runStart ? "true" : "false") + ")");
    };
    EXPECT_EQ(rate(first, true), std::to_string(kLines));
    // Every bucket looked into and found empty.
    EXPECT_EQ(rate(first, false), "");
    // A resource whose bucket holds no other waiting record.
    const std::string wire = scalar(db.get(), "select w from (select '49661' || lpad(i::text, 5, '0') w "
                                              "from generate_series(1, 400) i) x where not exists (select 1 "
                                              "from staged_calls s where (hashtext(s.wire::text) & 63) = "
                                              "(hashtext(x.w) & 63)) order by w limit 1");
    ASSERT_FALSE(wire.empty());
    const std::string id = copyUsageLines(db.get(), {wire + ";87001999999;2031-03-02 10:00:00;60;L"});
    const std::string second = scalar(db.get(), "select bvx_billing.load_lines(" + id + ", 96101, 'empty-buckets-2.cdr', 1, 0)");
    const std::string both = first + ", " + second;
    ASSERT_EQ(scalar(db.get(), "select staged_rec from file_sources where file_id = " + second), "1");
    EXPECT_EQ(rate(both, false), "");
    EXPECT_EQ(scalar(db.get(), "select count(*) from staged_calls where file_id = " + second), "1");
    EXPECT_EQ(rate(both, true), "1");
    EXPECT_EQ(rate(both, true), "");
    EXPECT_EQ(scalar(db.get(), "select count(*) || ' ' || sum(cost) from billing_calls where file_id = " + second),
              "1 1.20");
    EXPECT_EQ(statMismatch(db.get()), "");
    exec(db.get(), "call bvx_billing.undo_file(" + second + ")");
    exec(db.get(), "call bvx_billing.undo_file(" + first + ")");
}

// REBILL in steps over a run too small for its largest batch is cut for the sessions that share
// it too: each step takes at most a session's share of the calls waiting when the run began
// (8,000 calls, two sessions: 4,000; a run this small is not cut further, batches under 20,000
// cost twice as much a call), where one step of 20,000 took the whole run. The steps
// price every call once, by hand: the plan of the odd lines (1.20, 2.40 a line) costs 1.50 a minute
// now (1.50, 3.00: 9,000.00), the even lines of the first zone keep 0.60 (1,200.00) and lose only
// their mark, those of the third zone lose their price and become unknown records (2,000).
TEST_F(ParallelRating, RebillStepsTakeASessionsShareAndPriceEachCallOnce)
{
    const std::string file = loadFile(db.get(), "rebill-steps.cdr");
    const std::string ids = "array[" + file + "]::bigint[]";
    exec(db.get(), "call bvx_billing.prepare_months('T')");
    EXPECT_EQ(scalar(db.get(), "call bvx_billing.rate_files_worker(" + ids + ", null)"), std::to_string(kLines));
    exec(db.get(), "update tariff_tables set qty_units = 1.50 where tariff_plan_id = 96101");
    exec(db.get(), "update tariff_tables set no_tariff = 1 where tariff_plan_id = 96102 and zone_id = 96103");
    // Every call is marked: the spans the changes noted would only queue the same calls again.
    exec(db.get(), "delete from auto_rebill.spans where service_id between 9610001 and 9610400");
    exec(db.get(), "update billing_calls set need_rebill = 1 where source_id = 96101");
    const long waiting = std::stol(scalar(db.get(), "select (select count(*) from billing_calls where need_rebill = 1 "
                                                    "and service_class = 'T' and source_id is not null) "
                                                    "+ (select count(*) from jt_rebill_calls)"));
    exec(db.get(), "set bvx.rating_sessions = 2; set bvx.rebill_run_seconds = 86400");
    const long share = (waiting + 1) / 2;
    scalar(db.get(), "call bvx_billing.rebill_step('REBILL', 'T', 0, 0, null)");
    long total = 0;
    int steps = 0;
    for (int step = 1; step < 100; ++step) {
        const std::string done = scalar(db.get(), "call bvx_billing.rebill_step('REBILL', 'T', 0, " + std::to_string(step)
                                                      + ", null)");
        if (done.empty())
            break;
        EXPECT_LE(std::stol(done), share) << "step " << step;
        total += std::stol(done);
        ++steps;
    }
    exec(db.get(), "reset bvx.rating_sessions; reset bvx.rebill_run_seconds");
    EXPECT_EQ(total, waiting);
    EXPECT_GE(steps, 2);
    EXPECT_EQ(scalar(db.get(), "select concat_ws('/', total_rec, staged_rec, rated_rec, unknown_rec, broken_rec) "
                               "from file_sources where file_id = " + file),
              "8000/0/6000/2000/0");
    EXPECT_EQ(scalar(db.get(), "select count(*) || '/' || sum(cost) || '/' || count(*) filter (where need_rebill = 1) "
                               "|| '/' || sum(cost) filter (where line_no % 4 = 1) "
                               "from billing_calls where file_id = " + file),
              "6000/10200.00/0/1200.00");
    EXPECT_EQ(scalar(db.get(), "select count(*) || '/' || min(reason) || '/' || max(reason) from unknown_calls "
                               "where file_id = " + file), "2000/Нет тарифа/Нет тарифа");
    EXPECT_EQ(statMismatch(db.get()), "");
    // A second run finds nothing to do and changes nothing.
    const std::string before = scalar(db.get(), "select md5(string_agg(call_id || ':' || xmin::text, ',' order by call_id)) "
                                                "from billing_calls where file_id = " + file);
    EXPECT_EQ(scalar(db.get(), "call bvx_jobs.run_worker('REBILL', 0, null, null)"), "0");
    EXPECT_EQ(scalar(db.get(), "select md5(string_agg(call_id || ':' || xmin::text, ',' order by call_id)) "
                               "from billing_calls where file_id = " + file), before);
    exec(db.get(), "update tariff_tables set no_tariff = 0 where tariff_plan_id = 96102 and zone_id = 96103");
    exec(db.get(), "update tariff_tables set qty_units = 1.20 where tariff_plan_id = 96101");
    exec(db.get(), "call bvx_billing.undo_file(" + file + ")");
}

// REBILL re-prices a changed call and leaves an unchanged one as it was, but for its mark: a
// call whose included traffic took part of its cost keeps that cost, its covered seconds and the
// time it was rated. The odd lines are on plan 96101 (2,000 of 60 s and
// 2,000 of 120 s: 7,200.00 at 1.20 a minute, 9,000.00 at 1.50), the even ones on 96102 (4,800.00),
// of which the 2,000 of 30 s are set by hand to 0.10 each, 25 seconds covered.
TEST_F(ParallelRating, ARebillLeavesAnUnchangedCallAsItWasAndRepricesAChangedOne)
{
    const std::string file = loadFile(db.get(), "rebill-kept.cdr");
    const std::string ids = "array[" + file + "]::bigint[]";
    exec(db.get(), "call bvx_billing.prepare_months('T')");
    EXPECT_EQ(scalar(db.get(), "call bvx_billing.rate_files_worker(" + ids + ", null)"), std::to_string(kLines));
    exec(db.get(), "set session_replication_role = replica; "
                   "update billing_calls set cost = 0.10, prepaid_value = 25, rated_dt = '2031-04-30 12:00:00' "
                   " where file_id = " + file + " and tariff_plan_id = 96102 and value = 30; "
                   "set session_replication_role = origin");
    const std::string stat = scalar(db.get(), "select sum(cost_sum) from billing_stat "
                                              "where service_id between 9610001 and 9610400");
    exec(db.get(), "update tariff_tables set qty_units = 1.50 where tariff_plan_id = 96101");
    exec(db.get(), "delete from auto_rebill.spans where service_id between 9610001 and 9610400");
    exec(db.get(), "update billing_calls set need_rebill = 1 where source_id = 96101");
    const std::string kept = "select md5(string_agg(concat_ws(':', call_id, cost, full_cost, prepaid_value, rated_dt, "
                             "tariff_table_id, rated_value), ',' order by call_id)) from billing_calls "
                             "where file_id = " + file + " and tariff_plan_id = 96102";
    const std::string before = scalar(db.get(), kept);
    EXPECT_EQ(scalar(db.get(), "call bvx_jobs.run_worker('REBILL', 0, null, null)"), std::to_string(kLines));
    EXPECT_EQ(scalar(db.get(), kept), before);
    EXPECT_EQ(scalar(db.get(), "select concat_ws('/', tariff_plan_id, count(*), sum(cost), sum(full_cost), "
                               "sum(prepaid_value), count(*) filter (where rated_dt = '2031-04-30 12:00:00'), "
                               "count(*) filter (where need_rebill = 1)) from billing_calls where file_id = " + file
                               + " group by tariff_plan_id order by tariff_plan_id"),
              "96101/4000/9000.00/9000.00/0/0/0");
    EXPECT_EQ(scalar(db.get(), "select concat_ws('/', count(*), sum(cost), sum(full_cost), sum(prepaid_value), "
                               "count(*) filter (where rated_dt = '2031-04-30 12:00:00'), "
                               "count(*) filter (where need_rebill = 1)) from billing_calls where file_id = " + file
                               + " and tariff_plan_id = 96102"),
              "4000/3800.00/4800.00/50000/2000/0");
    // The statistics moved by the changed calls alone: 9,000.00 - 7,200.00.
    EXPECT_EQ(scalar(db.get(), "select sum(cost_sum) - " + stat + " from billing_stat "
                               "where service_id between 9610001 and 9610400"), "1800.00");
    // A second run finds nothing and changes no row.
    const std::string rows = "select md5(string_agg(call_id || ':' || xmin::text, ',' order by call_id)) "
                             "from billing_calls where file_id = " + file;
    const std::string again = scalar(db.get(), rows);
    EXPECT_EQ(scalar(db.get(), "call bvx_jobs.run_worker('REBILL', 0, null, null)"), "0");
    EXPECT_EQ(scalar(db.get(), rows), again);
    exec(db.get(), "update tariff_tables set qty_units = 1.20 where tariff_plan_id = 96101");
    exec(db.get(), "delete from auto_rebill.spans where service_id between 9610001 and 9610400");
    exec(db.get(), "call bvx_billing.undo_file(" + file + ")");
}

// UNKNOWN where half the records still find no resource: the resources 201-400 (20 lines each,
// 4,000 in all) are closed before the rating, 201-300 open again before UNKNOWN. Their 2,000
// lines are priced once (500 each of 30, 60, 90 and 120 s at 1.20 a minute: 3,000.00, beside the
// 6,000.00 BILLING priced) and leave the unknown records; the other 2,000 stay, each tried once
// more and no longer marked.
TEST_F(ParallelRating, UnknownPricesTheRecordsThatFoundTheirResourceAndKeepsTheRest)
{
    const std::string closed = "source_id = 96101 and name between '4966100201' and '4966100400'";
    exec(db.get(), "update client_wires set end_dt = '2021-01-01' where " + closed);
    const std::string file = loadFile(db.get(), "unknown-half.cdr");
    const std::string ids = "array[" + file + "]::bigint[]";
    exec(db.get(), "call bvx_billing.prepare_months('T')");
    EXPECT_EQ(scalar(db.get(), "call bvx_billing.rate_files_worker(" + ids + ", null)"), std::to_string(kLines));
    EXPECT_EQ(scalar(db.get(), "select count(*) || '/' || sum(cost) from billing_calls where file_id = " + file),
              "4000/6000.00");
    exec(db.get(), "update client_wires set end_dt = null "
                   "where source_id = 96101 and name between '4966100201' and '4966100300'");
    exec(db.get(), "update unknown_calls set is_marked = 1 where file_id = " + file);
    ASSERT_EQ(scalar(db.get(), "select count(*) filter (where tries = 1) from unknown_calls where file_id = " + file),
              "4000");
    EXPECT_EQ(scalar(db.get(), "select bvx_billing.rate_unknown('T', " + ids + ")"), "4000");
    EXPECT_EQ(scalar(db.get(), "select count(*) || '/' || sum(cost) || '/' || count(distinct line_no) "
                               "from billing_calls where file_id = " + file),
              "6000/9000.00/6000");
    EXPECT_EQ(scalar(db.get(), "select count(*) || '/' || count(*) filter (where is_marked = 1) || '/' "
                               "|| count(*) filter (where tries = 2) || '/' || count(*) filter (where wire > '4966100300') "
                               "from unknown_calls where file_id = " + file),
              "2000/0/2000/2000");
    EXPECT_EQ(scalar(db.get(), "select concat_ws('/', total_rec, staged_rec, rated_rec, unknown_rec, broken_rec) "
                               "from file_sources where file_id = " + file),
              "8000/0/6000/2000/0");
    EXPECT_EQ(statMismatch(db.get()), "");
    // Nothing is marked now: a second run rates nothing and changes no call.
    const std::string rows = "select md5(string_agg(call_id || ':' || xmin::text, ',' order by call_id)) "
                             "from billing_calls where file_id = " + file;
    const std::string before = scalar(db.get(), rows);
    EXPECT_EQ(scalar(db.get(), "call bvx_jobs.run_worker('UNKNOWN', 0, null, null)"), "0");
    EXPECT_EQ(scalar(db.get(), rows), before);
    exec(db.get(), "update client_wires set end_dt = null where " + closed);
    exec(db.get(), "call bvx_billing.undo_file(" + file + ")");
}

// A session that finds another making months waits for it to end, however long that takes,
// and then makes what is still missing: had it given up, it would rate by the partitions of
// before while the others are being attached.
TEST_F(ParallelRating, ASlowMakerOfMonthsIsWaitedFor)
{
    // Loaded first: the load takes back what an earlier rating of the same lines left in them.
    const std::string file = loadFile(db.get(), "slow.cdr");
    exec(db.get(), "drop table if exists brovix.billing_calls_p203103, brovix.billing_calls_p203104, "
                   "brovix.unknown_calls_p203103, brovix.unknown_calls_p203104");
    const Sessions s = runTogether(
        {{"begin", "select pg_advisory_xact_lock(hashtext('bvx_billing.ensure_months'))", "select pg_sleep(3)",
          "commit"},
         // The second starts once the first holds the maker's lock.
         {"do $$ begin for i in 1 .. 3000 loop if exists (select 1 from pg_locks where locktype = 'advisory' "
          "and granted and objid::bigint = (hashtext('bvx_billing.ensure_months')::bigint & 4294967295) "
          "and pid <> pg_backend_pid()) then return; end if; perform pg_sleep(0.01); end loop; "
          "raise exception 'the maker''s lock was not taken'; end $$",
          "call bvx_billing.prepare_months('T')"}});
    EXPECT_EQ(s.errors[0], "");
    EXPECT_EQ(s.errors[1], "");
    EXPECT_EQ(scalar(db.get(), "select count(*) from pg_class where relname in ('billing_calls_p203103', "
                               "'billing_calls_p203104', 'unknown_calls_p203103', 'unknown_calls_p203104')"), "4");
    exec(db.get(), "call bvx_billing.undo_file(" + file + ")");
}

// The first batch of every session needs a month that has no partition: the sessions of the
// BILLING job (its own run in the background and further workers) make it before they rate,
// none deadlocks, none waits on another longer than a batch takes, and the job's counts are
// the file's. Then REBILL in four sessions at a new price: 7.50 every four lines, each call once.
TEST_F(ParallelRating, JobSessionsMakeTheMonthFirstAndNeverDeadlock)
{
    for (int n : {2, 4}) {
        SCOPED_TRACE(std::to_string(n) + " sessions");
        // A fresh pair of months each round: the rounds cannot reuse the partitions of the last.
        const std::string file = loadFile(db.get(), "job.cdr");
        exec(db.get(), "drop table if exists brovix.billing_calls_p203103, brovix.billing_calls_p203104, "
                       "brovix.unknown_calls_p203103, brovix.unknown_calls_p203104");
        // The job rates every waiting record of the class, the demo's own too.
        const std::string waiting = scalar(db.get(), "select count(*) from staged_calls where service_class = 'T'");
        std::vector<std::vector<std::string>> calls{{"call bvx_jobs.run('BILLING', 0, null, true)"}};
        for (int i = 1; i < n; ++i)
            calls.push_back({"call bvx_billing.prepare_months('T')", "call bvx_jobs.run_worker('BILLING', 0, null, null)"});
        const auto t0 = std::chrono::steady_clock::now();
        const Sessions s = runTogether(calls);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(s.errors[i], "") << "session " << i;
        // A batch of 500 records takes a fraction of the whole run; a session that waited on
        // another for a whole other run would show here.
        EXPECT_LT(s.longestWait, took / 2) << "longest wait " << s.longestWait << " s of " << took << " s: "
                                           << s.longestWaitFor;
        EXPECT_EQ(scalar(db.get(), "select state || '/' || total_rec from jt_status where jt_code = 'BILLING' "
                                   "and company_id = 0"),
                  "done/" + waiting) << scalar(db.get(), "select proc_error from jt_status where jt_code = 'BILLING' and company_id = 0");
        EXPECT_NE(outcome(db.get(), file).find(std::to_string(kLines) + " calls, " + std::to_string(kLines)
                                               + " lines, 12000.00,"), std::string::npos);
        EXPECT_EQ(scalar(db.get(), "select count(*) from only billing_calls_default where source_id = 96101"), "0");
        EXPECT_EQ(statMismatch(db.get()), "");
    }

    exec(db.get(), "update tariff_tables set qty_units = 1.50 where tariff_plan_id in (96101, 96102)");
    exec(db.get(), "update billing_calls set need_rebill = 1 where source_id = 96101");
    const std::vector<std::vector<std::string>> calls(4, {"call bvx_jobs.run_worker('REBILL', 0, null, null)"});
    const Sessions s = runTogether(calls);
    long total = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.errors[i], "") << "session " << i;
        total += s.results[i].empty() ? 0 : std::stol(s.results[i]);
    }
    EXPECT_EQ(total, kLines);
    EXPECT_EQ(scalar(db.get(), "select count(*) || '/' || sum(cost) || '/' || count(*) filter (where need_rebill = 1) "
                               "from billing_calls where source_id = 96101"),
              std::to_string(kLines) + "/15000.00/0");
    EXPECT_EQ(statMismatch(db.get()), "");
    EXPECT_EQ(scalar(db.get(), "call bvx_jobs.run_worker('REBILL', 0, null, null)"), "0");
}

} // namespace

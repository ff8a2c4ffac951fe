// A plan change notes its services' spans instead of marking their calls; the REBILL run marks and
// rates them in bounded batches, each committed. Every call is rated again once with the prices
// committed by then, whatever the order of the change and the run, and a run stopped or killed
// leaves the rest to the next one. Amounts are worked out by hand: plan A prices a city minute
// 1.00, plan B 2.00 (2.40 after its change); the service's calls last 120, 60 and 90 seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "testdb.h"

using namespace bvxtest;

namespace {

const char *kFixture = R"(
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1) on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into accounting_types (accounting_type, name, table_name, def_period) values
  ('R', 'Звонки', 'TARIFF_PLANS', null)
  on conflict (accounting_type) do update set table_name = excluded.table_name, def_period = excluded.def_period;
insert into service_types (service_type_id, name, service_class, accounting_type) values (98201, 'Местная', 'T', 'R');
insert into wire_types (wire_type, name) values ('P', 'Номер') on conflict do nothing;
insert into wire_type_states (state_id, name, is_enable) values ('A', 'Активен', 1) on conflict do nothing;
insert into sources (source_id, name, service_class) values (98201, 'АТС', 'T');
insert into clients (client_id, code, name, begin_dt, state_id) values (98201, 'К-98201', 'Лютик', '2026-01-01', 1);
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (98201, 98201, 'Д-98201', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (98201, 98201, 'Офис', '2026-01-01', 'T');
insert into zone_groups (zone_group_id, name) values (98201, 'Схема');
insert into zones (zone_id, zone_group_id, zone_name) values (98201, 98201, 'Город');
insert into phone_codes (phone_code_id, full_phone_code, phone_code_name) values (98201, '7495', 'Москва');
insert into zones_phone_codes (phone_code_id, zone_id) values (98201, 98201);
insert into day_groups (day_group_id, name, weekdays) values (98201, 'Все дни', 127);
insert into tariff_plans (tariff_plan_id, name, currency, service_class, zone_group_id, tariff_units_qty, round_len,
                          begin_dt, is_active) values
  (98201, 'План А', 'RUB', 'T', 98201, 60, 2, '2026-01-01', 1), (98202, 'План Б', 'RUB', 'T', 98201, 60, 2, '2026-01-01', 1);
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class) values
  (98201, 'Группа А', 'RUB', 'T'), (98202, 'Группа Б', 'RUB', 'T');
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt) values
  (98201, 98201, '2026-01-01'), (98202, 98202, '2026-01-01');
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, time_end,
                           qty_units, is_active) values
  (98211, 98201, 98201, 98201, '2026-01-01', '0000', '2400', 1.00, 1),
  (98221, 98202, 98201, 98201, '2026-01-01', '0000', '2400', 2.00, 1);
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id, is_active) values
  (98201, 98201, 98201, '2026-01-01', 'RUB', 98201, 1);
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values
  (98201, 98201, '4950000201', 98201, 'P', 'A', '2026-01-01');
insert into billing_calls (call_id, call_dt, service_id, source_id, wire, phone, value, service_class, need_rebill) values
  (982001, '2026-11-10 10:00', 98201, 98201, '4950000201', '74951110001', 120, 'T', 1),
  (982002, '2026-12-05 10:00', 98201, 98201, '4950000201', '74951110002', 60, 'T', 1),
  (982003, '2026-12-06 10:00', 98201, 98201, '4950000201', '74951110003', 90, 'T', 1);
)";

// A minute each: 150 in November (after the first call), 100 in December (after the others).
const char *kMoreCalls = R"(
insert into billing_calls (call_id, call_dt, service_id, source_id, wire, phone, value, service_class, need_rebill)
select 983000 + n, case when n <= 150 then timestamp '2026-11-20' else timestamp '2026-12-20' end
                   + make_interval(mins => n),
       98201, 98201, '4950000201', '7495222' || lpad(n::text, 4, '0'), 60, 'T', 1
  from generate_series(1, 250) n;
)";

const char *kToPlanB = "update services set table_id = 98202 where service_id = 98201";
const char *kBDearer = "update tariff_tables set qty_units = 2.40 where tariff_table_id = 98221";

struct RebillSpans : ::testing::Test {
    PGconnPtr db;
    void SetUp() override { reset(false); }
    // A fresh database with the fixture committed and rated by plan A.
    void reset(bool moreCalls)
    {
        db.reset();
        renewTestDatabase();
        db = connectTestDb();
        exec(db.get(), "begin");
        exec(db.get(), kFixture);
        if (moreCalls)
            exec(db.get(), kMoreCalls);
        exec(db.get(), "select bvx_billing.rebill('T')");
        exec(db.get(), "delete from auto_rebill.spans");
        exec(db.get(), "delete from jt_status where jt_code = 'REBILL'");
        exec(db.get(), "commit");
        ASSERT_EQ(q("select count(*) from billing_calls where need_rebill = 1"), "0");
    }
    std::string q(const std::string &sql) { return scalar(db.get(), sql); }
    std::string costs()
    {
        return q("select string_agg(cost::text, ' ' order by call_id) from billing_calls where call_id < 983000");
    }
    // Calls and their cost in the statistics, and the same from the calls themselves.
    std::string stat()
    {
        return q("select concat_ws('/', sum(call_qty), sum(cost_sum)) from billing_stat where service_id = 98201") + " = "
               + q("select concat_ws('/', count(*), sum(cost)) from billing_calls where service_id = 98201");
    }
    // A run that takes the spans as soon as they are committed.
    std::string runJob(PGconn *c)
    {
        exec(c, "set bvx.rebill_span_grace = 0");
        exec(c, "call bvx_jobs.run('REBILL', 0, null, true)");
        return scalar(c, "select state || ' ' || processed_rec from jt_status where jt_code = 'REBILL' and company_id = 0");
    }
};

// The change's own work does not grow with the service's calls: whether it has 3 rated calls or
// 253, it writes no call and notes one span; the run queues them all.
TEST_F(RebillSpans, APlanChangeTouchesNoCallHoweverManyTheServiceHas)
{
    for (const bool more : {false, true}) {
        SCOPED_TRACE(more);
        reset(more);
        const std::string calls = more ? "253" : "3";
        const std::string written = "select coalesce(sum(n_tup_upd + n_tup_ins + n_tup_del), 0) from pg_stat_xact_user_tables "
                                    "where relname like 'billing_calls%' or relname = 'jt_rebill_calls'";
        exec(db.get(), "begin");
        const std::string before = q(written);
        exec(db.get(), kToPlanB);
        EXPECT_EQ(q(written), before) << "no call written by the change";
        EXPECT_EQ(q("select count(*) from auto_rebill.spans"), "1");
        EXPECT_EQ(q("select count(*) from auto_rebill.marks"), "0");
        EXPECT_EQ(q("select auto_rebill.get_rebill_recs()"), calls) << "the start dialog still counts them";
        EXPECT_EQ(q("select auto_rebill.expand_spans('T')"), calls);
        // Queued with their buckets, not marked: the run writes no call either until it rates it.
        EXPECT_EQ(q("select count(*) from billing_calls where need_rebill = 1"), "0");
        EXPECT_EQ(q("select count(*) from jt_rebill_calls j join billing_calls c using (call_id, call_dt) "
                    "where j.bucket = hashtext(c.wire) & 63"), calls);
        exec(db.get(), "rollback");
    }
}

// Committed changes of the service's price before the run (to B, back to A, to B again, B
// dearer): it rates each call once, by the last prices, and a second run changes nothing.
TEST_F(RebillSpans, TwoChangesBeforeTheRunAreRatedOnceToTheKopeck)
{
    EXPECT_EQ(costs(), "2.00 1.00 1.50");
    EXPECT_EQ(stat(), "3/4.50 = 3/4.50");
    exec(db.get(), kToPlanB);
    exec(db.get(), "update services set table_id = 98201 where service_id = 98201");
    exec(db.get(), kToPlanB);
    exec(db.get(), kBDearer);
    EXPECT_EQ(q("select count(*) from auto_rebill.spans"), "4");
    EXPECT_EQ(q("select state from jt_status where jt_code = 'REBILL'"), "scheduled") << "the commit schedules it";
    EXPECT_EQ(runJob(db.get()), "done 3") << "each call once";
    EXPECT_EQ(costs(), "4.80 2.40 3.60");
    EXPECT_EQ(stat(), "3/10.80 = 3/10.80");
    EXPECT_EQ(q("select count(*) from auto_rebill.spans") + q("select count(*) from billing_calls where need_rebill = 1"),
              "00");
    EXPECT_EQ(runJob(db.get()), "done 0");
    EXPECT_EQ(stat(), "3/10.80 = 3/10.80");
}

// A change committed while a run rates: a run that priced before it leaves its span to the next
// run; one that prices after it takes its prices (and its span) at once. Either way every call
// ends at the last prices, counted once, and a last run finds nothing.
TEST_F(RebillSpans, AChangeRacingTheRunIsRatedByThisRunOrTheNext)
{
    for (const bool pricedFirst : {true, false}) {
        SCOPED_TRACE(pricedFirst);
        reset(false);
        exec(db.get(), kToPlanB);
        PGconnPtr job = connectTestDb();
        exec(job.get(), "set bvx.rebill_span_grace = 0");
        exec(job.get(), "begin");
        if (pricedFirst) {
            EXPECT_EQ(scalar(job.get(), "select bvx_billing.rebill('T')"), "3");
            exec(db.get(), kBDearer); // not held up by the run's calls
        } else {
            EXPECT_EQ(scalar(job.get(), "select auto_rebill.expand_spans('T')"), "3");
            exec(db.get(), kBDearer);
            EXPECT_EQ(scalar(job.get(), "select bvx_billing.rebill('T')"), "3");
        }
        exec(job.get(), "commit");
        EXPECT_EQ(costs(), pricedFirst ? "4.00 2.00 3.00" : "4.80 2.40 3.60");
        EXPECT_EQ(q("select count(*) from auto_rebill.spans"), pricedFirst ? "1" : "0");
        EXPECT_EQ(runJob(db.get()), pricedFirst ? "done 3" : "done 0");
        EXPECT_EQ(costs(), "4.80 2.40 3.60");
        EXPECT_EQ(stat(), "3/10.80 = 3/10.80");
        EXPECT_EQ(runJob(db.get()), "done 0");
    }
}

// A change committed while another session queues the same service's calls: a second run skips
// the service's span at once (it waited for the first's commit on the queue rows) and leaves it to
// a later run; every call is then rated once at the last prices.
TEST_F(RebillSpans, ASecondSessionSkipsAServiceAnotherIsQueuing)
{
    exec(db.get(), kToPlanB);
    PGconnPtr one = connectTestDb(), two = connectTestDb();
    for (PGconn *c : {one.get(), two.get()})
        exec(c, "set bvx.rebill_span_grace = 0");
    exec(one.get(), "begin");
    EXPECT_EQ(scalar(one.get(), "select auto_rebill.expand_spans('T')"), "3");
    exec(db.get(), kBDearer);
    exec(two.get(), "set lock_timeout = '5s'");
    EXPECT_EQ(scalar(two.get(), "select auto_rebill.expand_spans('T')"), "0") << "not waited for";
    EXPECT_EQ(q("select count(*) from auto_rebill.spans"), "2");
    exec(one.get(), "commit");
    EXPECT_EQ(runJob(db.get()), "done 3");
    EXPECT_EQ(costs(), "4.80 2.40 3.60");
    EXPECT_EQ(stat(), "3/10.80 = 3/10.80");
    EXPECT_EQ(runJob(db.get()), "done 0");
}

// A rating that priced a call by plan A before the change was committed, and commits after it:
// the span waits its grace, so that the run sees that call too.
TEST_F(RebillSpans, ASpanWaitsForTheRatingsThatPricedBeforeItsChange)
{
    PGconnPtr rating = connectTestDb();
    exec(rating.get(), "begin");
    exec(rating.get(), "insert into billing_calls (call_id, call_dt, service_id, source_id, wire, phone, value, "
                       "service_class, need_rebill) values (982004, '2026-12-07 10:00', 98201, 98201, '4950000201', "
                       "'74951110004', 60, 'T', 1)");
    EXPECT_EQ(scalar(rating.get(), "select bvx_billing.rebill('T')"), "1");
    exec(db.get(), kToPlanB);
    PGconnPtr job = connectTestDb();
    exec(job.get(), "set bvx.rebill_span_grace = 3600");
    exec(job.get(), "call bvx_jobs.run('REBILL', 0, null, true)");
    EXPECT_EQ(q("select state || ' ' || processed_rec from jt_status where jt_code = 'REBILL'"), "scheduled 0")
        << "too recent: left to a later run";
    exec(rating.get(), "commit");
    EXPECT_EQ(costs(), "2.00 1.00 1.50 1.00");
    EXPECT_EQ(runJob(job.get()), "done 4");
    EXPECT_EQ(costs(), "4.00 2.00 3.00 2.00");
    EXPECT_EQ(stat(), "4/11.00 = 4/11.00");
}

// A catch-up of 253 calls with batches of 100 and a run's share of 150: the first run rates two
// batches and schedules the job again, the next the rest; by hand 3 calls 9.00 and 250 minutes
// at 2.00.
TEST_F(RebillSpans, ACatchUpIsManyRunsOfBoundedBatches)
{
    reset(true);
    EXPECT_EQ(stat(), "253/254.50 = 253/254.50");
    exec(db.get(), kToPlanB);
    PGconnPtr job = connectTestDb();
    exec(job.get(), "set bvx.rebill_batch_size = 100; set bvx.rebill_run_limit = 150; set bvx.rebill_run_seconds = 86400");
    EXPECT_EQ(runJob(job.get()), "scheduled 200");
    EXPECT_EQ(q("select count(*) from billing_calls where service_id = 98201 and tariff_plan_id = 98202"), "200");
    EXPECT_EQ(q("select count(*) from auto_rebill.spans"), "1") << "the rest of its period";
    EXPECT_EQ(stat(), "253/456.00 = 253/456.00");
    EXPECT_EQ(runJob(job.get()), "done 53");
    EXPECT_EQ(stat(), "253/509.00 = 253/509.00");
    EXPECT_EQ(q("select count(*) from auto_rebill.spans") + q("select count(*) from billing_calls where need_rebill = 1"),
              "00");
    EXPECT_EQ(runJob(job.get()), "done 0");
}

// A step after a slow one takes fewer calls, in proportion to a quarter of the run's seconds, so a
// run on a loaded server ends near its share; never below 500 (or the batch size), and back to the
// batch size after a quick step.
TEST_F(RebillSpans, AStepAfterASlowOneTakesFewerCallsInProportion)
{
    struct Case
    {
        const char *prevLimit, *prevSecs, *expected, *why;
    } cases[] = {
        {"null", "null", "20000", "a run's first step"},
        {"20000", "5", "20000", "a step within a quarter of the run"},
        {"20000", "30", "10000", "half a run's seconds: half the calls"},
        {"10000", "150", "1000", "far over"},
        {"1000", "600", "500", "never below 500"},
        {"2000", "1", "20000", "a quick step: the whole batch again"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(q(std::string("select bvx_billing.rebill_step_limit(20000, ") + c.prevLimit + ", " + c.prevSecs + ", 60)"),
                  c.expected)
            << c.why;
    EXPECT_EQ(q("select bvx_billing.rebill_step_limit(100, 100, 600, 60)"), "100") << "a batch under 500 stays whole";
}

// A batch takes only the buckets that have records waiting, marked or queued: one session rating
// the one waiting call holds its bucket alone, and a call of another resource marked meanwhile is
// a second session's at once (a batch that held every bucket it looked at left it nothing). The
// plan is unchanged: both keep their price and the statistics their sums.
TEST_F(RebillSpans, ABatchHoldsOnlyTheBucketsWithWorkAndLeavesTheRest)
{
    for (const bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "queued" : "marked");
        reset(false);
        ASSERT_NE(q("select hashtext('4950000201') & 63"), q("select hashtext('4950000202') & 63"));
        exec(db.get(), "insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) "
                       "values (98202, 98201, '4950000202', 98201, 'P', 'A', '2026-01-01')");
        exec(db.get(), "insert into billing_calls (call_id, call_dt, service_id, source_id, wire, phone, value, service_class, "
                       "need_rebill) values (982010, '2026-12-08 10:00', 98201, 98201, '4950000202', '74951110010', 30, 'T', 1)");
        ASSERT_EQ(q("select bvx_billing.rebill('T')"), "1");
        ASSERT_EQ(stat(), "4/5.00 = 4/5.00");
        auto wait = [&](const std::string &id) {
            exec(db.get(), queued ? "insert into jt_rebill_calls (company_id, call_id, call_dt, bucket) select 0, call_id, call_dt, "
                                    "hashtext(wire) & 63 from billing_calls where call_id = " + id
                                  : "update billing_calls set need_rebill = 1 where call_id = " + id);
        };
        wait("982001");
        PGconnPtr one = connectTestDb(), two = connectTestDb();
        const std::string rate = "select bvx_billing.rate_in_buckets('rebill', 'T', 0, null, null, true)";
        exec(one.get(), "begin");
        EXPECT_EQ(scalar(one.get(), rate), "1");
        EXPECT_EQ(q("select count(*) from pg_locks where locktype = 'advisory' and objsubid = 2 and pid = "
                    + scalar(one.get(), "select pg_backend_pid()")
                    + " and classid = (hashtext('bvx_billing.rate_in_buckets:rebill:T')::bigint & 4294967295)::text::oid"),
                  "1") << "the one bucket with work";
        wait("982010");
        exec(two.get(), "begin");
        EXPECT_EQ(scalar(two.get(), rate), "1") << "the other bucket was free";
        exec(one.get(), "commit");
        exec(two.get(), "commit");
        EXPECT_EQ(costs(), "2.00 1.00 1.50 0.50");
        EXPECT_EQ(stat(), "4/5.00 = 4/5.00");
        EXPECT_EQ(q("select count(*) from jt_rebill_calls") + q("select count(*) from billing_calls where need_rebill = 1"),
                  "00");
        EXPECT_EQ(scalar(two.get(), rate), "") << "nothing left";
    }
}

// The run's session killed while a batch waits: the batches before it stay done, the run is shown
// failed to the next, which rates the rest once.
TEST_F(RebillSpans, ARunKilledInABatchLeavesTheRestToTheNextRun)
{
    reset(true);
    exec(db.get(), kToPlanB);
    PGconnPtr job = connectTestDb();
    exec(job.get(), "set bvx.rebill_batch_size = 100; set bvx.rebill_run_seconds = 86400; set bvx.rebill_span_grace = 0");
    const std::string pid = scalar(job.get(), "select pg_backend_pid()");
    // December's statistics row held: the first batch (November) passes, the second waits on it.
    PGconnPtr holder = connectTestDb();
    exec(holder.get(), "begin");
    exec(holder.get(), "select 1 from billing_stat where service_id = 98201 and call_dt = '2026-12-01' for update");
    ASSERT_EQ(PQsendQuery(job.get(), "call bvx_jobs.run('REBILL', 0, null, true)"), 1);
    bool waits = false;
    for (int i = 0; i < 600 && !waits; ++i) {
        waits = q("select count(*) from pg_stat_activity a where a.pid = " + pid
                  + " and a.wait_event_type = 'Lock' and a.query like 'call bvx_jobs.run%'") == "1"
                && q("select count(*) from billing_calls where tariff_plan_id = 98202") != "0";
        if (!waits)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(waits) << "the second batch never waited";
    EXPECT_EQ(q("select pg_terminate_backend(" + pid + ")"), "t");
    job.reset();
    exec(holder.get(), "rollback");
    EXPECT_EQ(q("select count(*) from billing_calls where tariff_plan_id = 98202"), "100") << "the first batch kept";
    EXPECT_EQ(stat(), "253/355.50 = 253/355.50");

    PGconnPtr again = connectTestDb();
    EXPECT_EQ(runJob(again.get()), "done 153");
    EXPECT_EQ(q("select count(*) from jt_status where jt_code = 'REBILL' and state = 'running'"), "0");
    EXPECT_EQ(stat(), "253/509.00 = 253/509.00");
    EXPECT_EQ(runJob(again.get()), "done 0");
}

// A price list of plan A loaded at once: 1,500 zones beside the city, a long-distance call in the
// first of them at 5.00 a minute. Its change notes a span per zone, nearly all without a call: a
// step takes only a batch's worth of spans (each counts as one), the run still re-rates each call
// once, and a zone left out of the change keeps its calls as they are. By hand, doubled: the city
// calls 4.00 2.00 3.00, the long-distance minute 10.00.
TEST_F(RebillSpans, APriceListOfManySpansIsTakenInBoundedStepsAndRatesEachCallOnce)
{
    struct Case
    {
        const char *zones, *done, *costs, *stat;
    } cases[] = {
        {"true", "done 4", "4.00 2.00 3.00 10.00", "4/19.00 = 4/19.00"},
        {"zone_id <> 98201", "done 1", "2.00 1.00 1.50 10.00", "4/14.50 = 4/14.50"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zones);
        reset(false);
        exec(db.get(), "begin");
        exec(db.get(), R"(
insert into zones (zone_id, zone_group_id, zone_name) select 985000 + n, 98201, 'Зона ' || n from generate_series(1, 1500) n;
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, time_end,
                           qty_units, is_active)
select 985000 + n, 98201, 985000 + n, 98201, '2026-01-01', '0000', '2400', 5.00, 1 from generate_series(1, 1500) n;
insert into phone_codes (phone_code_id, full_phone_code, phone_code_name) values (98202, '7812', 'Петербург');
insert into zones_phone_codes (phone_code_id, zone_id) values (98202, 985001);
insert into billing_calls (call_id, call_dt, service_id, source_id, wire, phone, value, service_class, need_rebill) values
  (982005, '2026-12-07 10:00', 98201, 98201, '4950000201', '78121110005', 60, 'T', 1);
)");
        ASSERT_EQ(q("select bvx_billing.rebill('T')"), "1");
        exec(db.get(), "delete from auto_rebill.spans");
        exec(db.get(), "delete from jt_status where jt_code = 'REBILL'");
        exec(db.get(), "commit");
        ASSERT_EQ(costs(), "2.00 1.00 1.50 5.00");
        exec(db.get(), std::string("update tariff_tables set qty_units = qty_units * 2 where tariff_plan_id = 98201 and ")
                           + c.zones);
        const std::string noted = q("select count(*) from auto_rebill.spans");
        ASSERT_GE(std::stoi(noted), 1500);

        PGconnPtr job = connectTestDb();
        exec(job.get(), "set bvx.rebill_span_grace = 0; set bvx.rebill_batch_size = 100; set bvx.rebill_span_chunk = 40; "
                        "set bvx.rebill_run_seconds = 86400");
        exec(job.get(), "begin");
        scalar(job.get(), "select auto_rebill.expand_spans('T', 100)");
        EXPECT_EQ(scalar(job.get(), "select count(*) from auto_rebill.spans"), std::to_string(std::stoi(noted) - 100))
            << "one step takes a batch's worth of spans, not all of them";
        exec(job.get(), "rollback");

        EXPECT_EQ(runJob(job.get()), c.done) << "each changed call once";
        EXPECT_EQ(costs(), c.costs);
        EXPECT_EQ(stat(), c.stat);
        EXPECT_EQ(q("select count(*) from auto_rebill.spans") + q("select count(*) from jt_rebill_calls"), "00");
        EXPECT_EQ(runJob(job.get()), "done 0");
        EXPECT_EQ(stat(), c.stat);
    }
}

// Another run of the job started while this one waits in a batch takes the job's row (its session
// and start): this run still ends after its own share and leaves the rest to the next, instead of
// working on as a further session would. A batch of 100 held two seconds past a share of one.
TEST_F(RebillSpans, ARunWhoseRowAnotherRunTookStillEndsAfterItsShare)
{
    reset(true);
    exec(db.get(), kToPlanB);
    PGconnPtr job = connectTestDb();
    exec(job.get(), "set bvx.rebill_batch_size = 100; set bvx.rebill_run_seconds = 1; set bvx.rebill_span_grace = 0");
    const std::string pid = scalar(job.get(), "select pg_backend_pid()");
    PGconnPtr holder = connectTestDb();
    exec(holder.get(), "begin");
    exec(holder.get(), "select 1 from billing_stat where service_id = 98201 and call_dt = '2026-12-01' for update");
    ASSERT_EQ(PQsendQuery(job.get(), "call bvx_jobs.run('REBILL', 0, null, true)"), 1);
    bool waits = false;
    for (int i = 0; i < 600 && !waits; ++i) {
        waits = q("select count(*) from pg_stat_activity a where a.pid = " + pid
                  + " and a.wait_event_type = 'Lock' and a.query like 'call bvx_jobs.run%'") == "1";
        if (!waits)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(waits) << "the second batch never waited";
    exec(db.get(), "update jt_status set backend_pid = pg_backend_pid(), start_dt = localtimestamp(0) "
                   "where jt_code = 'REBILL' and company_id = 0");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    exec(holder.get(), "rollback");
    while (PGresult *r = PQgetResult(job.get())) {
        EXPECT_NE(PQresultStatus(r), PGRES_FATAL_ERROR) << PQresultErrorMessage(r);
        PQclear(r);
    }
    EXPECT_EQ(q("select count(*) from billing_calls where tariff_plan_id = 98202"), "200") << "two batches, then its share ended";
    EXPECT_EQ(stat(), "253/456.00 = 253/456.00");
    EXPECT_EQ(runJob(job.get()), "done 53") << "the next run rates the rest";
    EXPECT_EQ(stat(), "253/509.00 = 253/509.00");
}

// A step over a month of 20,000 rated calls with 3,000 of them queued, the statistics fresh: the
// step finds its calls by their keys and indexes and reads no month of calls whole (counting what
// waits was once a hash join over every call, half a minute a step in a busy month).
TEST_F(RebillSpans, AStepReadsNoMonthOfCallsWhole)
{
    exec(db.get(), R"(
set session_replication_role = replica;
insert into billing_calls (call_id, call_dt, service_id, source_id, wire, phone, value, service_class, need_rebill, zone_id,
                           tariff_plan_id, cost, full_cost, rated_dt)
select 990000 + n, timestamp '2026-12-01' + make_interval(secs => n * 60), 98201, 98201, '4950000201',
       '7495333' || lpad(n::text, 5, '0'), 60, 'T', 0, 98201, 98201, 1.00, 1.00, timestamp '2026-12-28'
  from generate_series(1, 20000) n;
set session_replication_role = origin;
insert into jt_rebill_calls (company_id, call_id, call_dt, bucket)
select 0, call_id, call_dt, hashtext(wire) & 63 from billing_calls where call_id between 990001 and 993000;
analyze billing_calls;
analyze jt_rebill_calls;
)");
    // Whole-table scans of a month partition: only those of the empty and the default ones.
    const std::string whole = "select coalesce(sum(seq_tup_read), 0) from pg_stat_xact_user_tables "
                              "where relname like 'billing_calls%'";
    exec(db.get(), "begin");
    EXPECT_EQ(q("select bvx_billing.rate_in_buckets('rebill', 'T', 0, null, 100, true)"), "100");
    EXPECT_LT(std::stol(q(whole)), 1000) << "a month of 20,000 calls read whole";
    exec(db.get(), "rollback");
}

// What waits for REBILL, which sizes its batches: the class's marked calls that have a source,
// of the run's sources and files when it is narrowed to them, and the queued calls; without
// sources or files the queue counts whole, a queued call that is marked too counting twice.
TEST_F(RebillSpans, TheWaitingCountIsTheClasssMarkedAndQueuedCallsOfTheRunsSourcesAndFiles)
{
    exec(db.get(), "begin");
    exec(db.get(), R"(
set local session_replication_role = replica;
insert into billing_calls (call_id, call_dt, service_id, source_id, file_id, wire, phone, value, service_class, need_rebill)
values (985001, '2026-12-10 10:00', 98201, 98201, 9851, '4950000201', '74951110001', 30, 'T', 1),
       (985002, '2026-12-10 10:00', 98201, 98202, 9852, '4950000201', '74951110002', 30, 'T', 1),
       (985003, '2026-12-10 10:00', 98201, 98201, 9851, '4950000201', '74951110003', 30, 'I', 1),
       (985004, '2026-12-10 10:00', 98201, null, 9851, '4950000201', '74951110004', 30, 'T', 1),
       (985005, '2026-12-10 10:00', 98201, 98201, 9851, '4950000201', '74951110005', 30, 'T', 0),
       (985006, '2026-12-10 10:00', 98201, 98202, 9852, '4950000201', '74951110006', 30, 'T', 0),
       (985007, '2026-12-10 10:00', 98201, 98201, 9851, '4950000201', '74951110007', 30, 'T', 1);
insert into jt_rebill_calls (company_id, call_id, call_dt, bucket)
select 0, call_id, call_dt, hashtext(wire) & 63 from billing_calls where call_id in (985005, 985006, 985007);
)");
    const struct {
        const char *args, *expected;
    } cases[] = {
        {"'T', null, null", "6"},
        {"'T', array[98201::bigint], null", "3"},
        {"'T', null, array[9852::bigint]", "2"},
        {"'T', array[98201::bigint], array[9852::bigint]", "0"},
        {"'I', array[98201::bigint], null", "1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(q(std::string("select bvx_billing.rebill_waiting(") + c.args + ")"), c.expected) << c.args;
    exec(db.get(), "rollback");
}

} // namespace

// Zones and destination codes on a generated database (bvx_zones_bench, made from BROVIX_BENCH_DB):
// codes in a tree of three-digit roots (1,000, or 200 in the quick run), each with a thousand
// children, a few of them duplicated, and ten rated calls a code over a year (10,000,000; in the
// quick run 400,000, the codes of the 40 roots around 7495). Each case runs the system's statement
// and the bare one it must keep up with, alternately in the same loop, and reports both times,
// their ratio and the goal:
// - the code search "*495*" against the plain indexed LIKE (goal 1.5); with the matches' parents
//   and children against the same tree from one recursive query by hand, planned as the
//   function plans its steps: index probes, nothing compiled (the default plan of the recursion
//   hashes the whole table); and, for a figure only, against the LIKE of the matches alone;
// - the duplicate list against a plain GROUP BY of its key (goal 1.5);
// - the re-dating of the link of the code 7495, which marks its calls for re-rating through the
//   link's trigger, with the re-billing start's check of what it marked, against the marking
//   UPDATE of the same calls written by hand, with the same marks and list (goal 2), each in a
//   transaction that is rolled back.
// The rows go in with the tables' triggers off (session_replication_role) and the indexes built
// after them; generation takes a few minutes once, the database is kept for later runs.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

const char *kBenchDb = "bvx_zones_bench";

// The roots' count and the first root's code: the quick tree holds 7395..7594, around 7495.
long Roots() { return bvxbench::Sized(200L, 1000L); }
long Base() { return bvxbench::Sized(7395L, 7000L); }
// The calls are made under the roots around 7495 (40 of them in the quick run, every root in the
// full one): the re-billing case marks the calls of one root, and the others' only fill the table.
long CallRoots() { return bvxbench::Sized(40L, 1000L); }
long CallBase() { return (Roots() - CallRoots()) / 2; }
long Calls() { return CallRoots() * 9990; }
std::string N(long V) { return std::to_string(V); }

using bvxbench::Connect;
using bvxbench::PGPtr;
using bvxbench::Scalar;

long Exec(PGconn *C, const std::string &Sql)
{
    PGresult *r = PQexec(C, Sql.c_str());
    const ExecStatusType st = PQresultStatus(r);
    const std::string err = PQerrorMessage(C);
    long n = st == PGRES_TUPLES_OK ? PQntuples(r) : std::atol(PQcmdTuples(r));
    PQclear(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw std::runtime_error(Sql.substr(0, 200) + ": " + err);
    return n;
}

bool Prepare(QString &Host)
{
    static int state = 0; // 0 not tried, 1 ready, -1 failed
    QString db;
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    state = -1;
    PGPtr c = bvxbench::BenchDatabase(Host, db, kBenchDb);
    if (Scalar(c.get(), "select count(*) from billing_calls where call_id > 100000000") != N(Calls())) {
        std::fprintf(stderr, "zones_bench: generating %ld codes and %ld calls...\n", Roots() * 1000, Calls());
        const std::string r = N(Roots()), base = N(Base());
        Exec(c.get(), "begin");
        Exec(c.get(), "set local session_replication_role = replica");
        Exec(c.get(), "set local maintenance_work_mem = '512MB'");
        Exec(c.get(), "delete from billing_calls where call_id > 100000000");
        Exec(c.get(), "delete from zones_phone_codes where zpc_id > 100000000");
        Exec(c.get(), "delete from phone_codes where phone_code_id > 100000000");
        Exec(c.get(), "insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing");
        Exec(c.get(), "insert into call_types (service_class, call_type, name) values ('T', 'M', 'Междугородные') on conflict do nothing");
        Exec(c.get(), "insert into phone_code_groups (phone_code_group_id, name) values (900001, 'Сетка') on conflict do nothing");
        Exec(c.get(), "insert into zone_groups (zone_group_id, name) values (900001, 'Схема') on conflict do nothing");
        Exec(c.get(), "insert into zones (zone_id, zone_group_id, zone_name, service_class, call_type) "
                      "select 900000 + g, 900001, 'Зона ' || g, 'T', 'M' from generate_series(1, 100) g on conflict do nothing");
        // Roots base..base + r - 1, children root || 000..998; every 333rd child once more in the grid.
        Exec(c.get(), "insert into phone_codes (phone_code_id, par_phone_code_id, phone_code, full_phone_code, phone_code_name, "
                      "phone_code_group_id, service_class, call_type) "
                      "select 100000000 + r, null, (" + base + " + r)::text, (" + base + " + r)::text, 'Корень ' || r, 900001, 'T', 'M' "
                      "from generate_series(0, " + r + " - 1) r");
        Exec(c.get(), "insert into phone_codes (phone_code_id, par_phone_code_id, phone_code, full_phone_code, phone_code_name, "
                      "phone_code_group_id, service_class, call_type) "
                      "select 101000000 + r * 1000 + k, 100000000 + r, lpad(k::text, 3, '0'), "
                      "(" + base + " + r)::text || lpad(k::text, 3, '0'), 'Код ' || r || '-' || k, 900001, 'T', 'M' "
                      "from generate_series(0, " + r + " - 1) r, generate_series(0, 998) k");
        Exec(c.get(), "insert into phone_codes (phone_code_id, full_phone_code, phone_code_name, phone_code_group_id, "
                      "service_class, call_type) "
                      "select 102000000 + g, (" + base + " + g % " + r + ")::text || lpad((g % 999)::text, 3, '0'), 'Дубль ' || g, "
                      "900001, 'T', 'M' from generate_series(1, 3 * " + r + ") g");
        Exec(c.get(), "insert into zones_phone_codes (zpc_id, phone_code_id, zone_id, service_group_id, zone_group_id, begin_dt) "
                      "select 100000000 + r * 1000 + k, 101000000 + r * 1000 + k, 900001 + (r % 100), 0, 900001, '2026-01-01' "
                      "from generate_series(0, " + r + " - 1) r, generate_series(0, 998) k");
        Exec(c.get(), "insert into zones_phone_codes (zpc_id, phone_code_id, zone_id, service_group_id, zone_group_id, begin_dt) "
                      "select 101500000 + r, 100000000 + r, 900001 + (r % 100), 0, 900001, '2026-01-01' "
                      "from generate_series(0, " + r + " - 1) r");
        // The calls are kept by month: the months of 2026 first, so nothing lands in the default part.
        Exec(c.get(), "call bvx_billing.ensure_months('billing_calls', '2026-01-01', '2026-12-31 23:59:59')");
        // Ten calls per code of the calls' roots, spread over the whole of 2026 whatever their
        // number: numbers under each seven-digit code.
        const std::string cr = N(CallRoots()), cb = N(CallBase());
        Exec(c.get(), "insert into billing_calls (call_id, call_dt, service_id, call_type, phone, phone_code_id, zone_id, value) "
                      "select 100000000 + g, timestamp '2026-01-01' + ((g * " + N(31536000 / Calls()) + ") % 31536000) * interval '1 second', "
                      "1, 'M', "
                      "(" + base + " + " + cb + " + (g / 10) % " + cr + ")::text "
                      "|| lpad(((g / (10 * " + cr + ")) % 999)::text, 3, '0') || lpad((g % 10000)::text, 4, '0'), "
                      "101000000 + (" + cb + " + (g / 10) % " + cr + ") * 1000 + (g / (10 * " + cr + ")) % 999, "
                      "900001 + (" + cb + " + (g / 10) % " + cr + ") % 100, 60 "
                      "from generate_series(1, " + N(Calls()) + ") g");
        Exec(c.get(), "commit");
        Exec(c.get(), "vacuum analyze phone_codes");
        Exec(c.get(), "vacuum analyze zones_phone_codes");
        Exec(c.get(), "vacuum analyze billing_calls");
    }
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

using Clock = std::chrono::steady_clock;

double Seconds(PGconn *C, const std::string &Sql)
{
    const auto t0 = Clock::now();
    Exec(C, Sql);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Runs the system's statement and the bare one alternately; the figures are per run.
void Compare(benchmark::State &state, const char *Name, double Goal, const std::string &Ours, const std::string &Bare,
             const std::string &Before = {}, const std::string &After = {})
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    auto run = [&](const std::string &Sql) {
        if (!Before.empty())
            Exec(c.get(), Before);
        const double s = Seconds(c.get(), Sql);
        if (!After.empty())
            Exec(c.get(), After);
        return s;
    };
    run(Ours); // warm both once
    run(Bare);
    double ours = 0, bare = 0;
    long n = 0;
    for (auto _ : state) {
        ours += run(Ours);
        bare += run(Bare);
        ++n;
    }
    const double ratio = bare > 0 ? ours / bare : 0;
    state.counters["ours_ms"] = 1000 * ours / double(n);
    state.counters["bare_ms"] = 1000 * bare / double(n);
    // A comparison without a goal is a figure beside the others, not a goal of its own.
    if (Goal <= 0) {
        state.counters["ratio_to_bare"] = ratio;
        std::fprintf(stderr, "%s: %.2f ms against %.2f ms, ratio %.2f\n", Name, 1000 * ours / double(n),
                     1000 * bare / double(n), ratio);
        return;
    }
    state.counters["ratio"] = ratio;
    state.counters["goal"] = Goal;
    std::fprintf(stderr, "%s: %.2f ms against %.2f ms, ratio %.2f (goal %.1f)%s\n", Name, 1000 * ours / double(n),
                 1000 * bare / double(n), ratio, Goal, ratio <= Goal ? "" : " -- over the goal");
}

void BM_ZonesCodeSearch(benchmark::State &state)
{
    Compare(state, "code search *495* with parents and children", 1.5,
            "select * from bvx_zpc.find_phone_codes('*495*', 'F', 900001, null, null, null, null, null, true, true)",
            "with recursive hits as materialized (select phone_code_id, par_phone_code_id from phone_codes "
            "where upper(full_phone_code) like '%495%' and phone_code_group_id = 900001), "
            "up (id) as (select par_phone_code_id from hits where par_phone_code_id is not null "
            "union select p.par_phone_code_id from phone_codes p join up on p.phone_code_id = up.id "
            "where p.par_phone_code_id is not null), "
            "down (id) as (select phone_code_id from hits "
            "union select p.phone_code_id from phone_codes p join down on p.par_phone_code_id = down.id) "
            "select phone_code_id, 0 from hits "
            "union all select id, -1 from up where id not in (select phone_code_id from hits) "
            "union all select id, 1 from down where id not in (select phone_code_id from hits) and id not in (select id from up)",
            "set jit = off; set enable_hashjoin = off; set enable_mergejoin = off",
            "reset jit; reset enable_hashjoin; reset enable_mergejoin");
}

// The same search with its tree against the plain LIKE of the matches alone: the tree's rows
// beyond the matches take a probe of the tree per match and per parent. The LIKE does less, so
// this is a figure, not a goal.
void BM_ZonesCodeSearchTreeVsMatches(benchmark::State &state)
{
    Compare(state, "code search *495* with parents and children, against the matches alone", 0,
            "select * from bvx_zpc.find_phone_codes('*495*', 'F', 900001, null, null, null, null, null, true, true)",
            "select phone_code_id from phone_codes where upper(full_phone_code) like '%495%' and phone_code_group_id = 900001");
}

void BM_ZonesCodeSearchMatchesOnly(benchmark::State &state)
{
    Compare(state, "code search *495*, matches only", 1.5,
            "select * from bvx_zpc.find_phone_codes('*495*', 'F', 900001, null, null, null, null, null, false, false)",
            "select phone_code_id from phone_codes where upper(full_phone_code) like '%495%' and phone_code_group_id = 900001");
}

void BM_ZonesDuplicates(benchmark::State &state)
{
    Compare(state, "duplicate list", 1.5, "select * from dup_phone_codes",
            "select phone_code_group_id, zone_group_id, service_class, source_id, full_phone_code, count(*) "
            "from phone_codes where full_phone_code is not null "
            "group by phone_code_group_id, zone_group_id, service_class, source_id, full_phone_code having count(*) > 1");
}

void BM_ZonesRebillOneCode(benchmark::State &state)
{
    // The link of the code 7495 ends on 30.06.2026: its 5,000 calls from 01.07 are marked, and
    // the start's check sums them up per service and code for its dialog.
    Compare(state, "re-billing check of one code", 2.0,
            "update zones_phone_codes set end_dt = '2026-06-30' where zpc_id = " + N(101500000 + 7495 - Base()) + "; "
            "select auto_rebill.check_phone_codes(0)",
            // By hand: the same link re-dated (its trigger off), the same calls marked, their marks
            // and the dialog's list written, the list's rows counted.
            "set local session_replication_role = replica; "
            "update zones_phone_codes set end_dt = '2026-06-30' where zpc_id = " + N(101500000 + 7495 - Base()) + "; "
            "set local session_replication_role = origin; "
            "insert into auto_rebill.xacts (xact) values (pg_current_xact_id()) on conflict do nothing; "
            "with m as (update billing_calls c set need_rebill = 1 where c.need_rebill = 0 "
            "and (c.phone collate \"C\") >= '7495' and (c.phone collate \"C\") < '7496' and c.call_dt >= '2026-07-01' "
            "and not exists (select 1 from jt_rebill_calls j where j.call_id = c.call_id and j.call_dt = c.call_dt) "
            "returning c.call_id, c.call_dt, c.service_class, c.service_id, c.wire_id, c.phone_code_id), "
            "k as (insert into auto_rebill.marks (xact, kind, rec_id, rec_dt, service_class, service_id, wire_id, phone_code_id) "
            "select pg_current_xact_id(), 'C', call_id, call_dt, service_class, service_id, wire_id, phone_code_id from m "
            "returning xact, rec_dt, service_class, service_id, wire_id, phone_code_id), "
            "f as (insert into auto_rebill.found (xact, obj, service_class, service_id, wire_id, phone_code_id, qty, beg_dt, end_dt) "
            "select xact, 0, min(service_class), service_id, wire_id, phone_code_id, count(*), min(rec_dt), max(rec_dt) "
            "from k group by xact, service_id, wire_id, phone_code_id returning 1) "
            "select count(*) from f",
            "begin", "rollback");
}

} // namespace

BENCHMARK(BM_ZonesCodeSearch)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ZonesCodeSearchTreeVsMatches)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ZonesCodeSearchMatchesOnly)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ZonesDuplicates)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ZonesRebillOneCode)->Unit(benchmark::kMillisecond)->Iterations(5);

BVX_BENCH_OWN_GOAL("code search *495* with parents and children", "BM_ZonesCodeSearch",
                   "one recursive query by hand: the LIKE's matches, their parents and children by index probes", 1.5);
BVX_BENCH_OWN_GOAL("code search *495*, matches only", "BM_ZonesCodeSearchMatchesOnly",
                   "the plain indexed LIKE of the same codes", 1.5);
BVX_BENCH_OWN_GOAL("duplicate code list", "BM_ZonesDuplicates", "a plain GROUP BY of the duplicates' key", 1.5);
BVX_BENCH_OWN_GOAL("re-billing check of one code's re-dated link", "BM_ZonesRebillOneCode",
                   "by hand: the link re-dated, the same calls marked by one UPDATE, their marks and the list "
                   "written by INSERT ... SELECT", 2.0);

// Prepaid cards and netting. A PIN looked up among 5,000,000 cards (100,000 in the quick run;
// goal: under 50 ms a
// look-up); the change of 50,000 cards (2,000) through the group routine, which checks every card and
// the numbers' uniqueness itself, against a plain UPDATE of the same rows (goal: 2x); and the
// netting balance of a year over 100,000 journal rows, 5,000 bills and 20,000 payments (goal:
// under 1 s). The rows live in a database of their own (bvx_prepaid_bench, made from
// BROVIX_BENCH_DB); every change is rolled back.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include <libpq-fe.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

// Measures card look-ups, a group change of cards and a yearly netting balance in a PostgreSQL
// database filled on first use. Prepare loads the cards and the netting data in two separate
// transactions, guarded by a mutex and a static state; BenchConn calls it and hands each benchmark
// its own connection. The look-ups rebuild names and PINs from a card's number with the formulas
// the load used, so both places have to change together. The card changes run in a transaction
// that is rolled back, which keeps the loaded values for the next benchmark.
const char *kBenchDb = "bvx_prepaid_bench";

long Cards() { return bvxbench::Sized(100000L, 5000000L); }

using namespace bvxbench;

// The cards (names 'B' + number, PINs of 12 digits), an operator with a netting account and its year.
bool Prepare(QString &Host)
{
    static std::mutex m;
    static int state = 0;
    // Held for the whole load, so a second caller waits here and then finds the state decided.
    std::lock_guard<std::mutex> lock(m);
    QString db;
    // Comes before the state check because every call has to fill its caller's Host, also when the
    // data is ready.
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    // Stays -1 if a step below throws, so later calls return false instead of starting the load
    // again.
    state = -1;
    PGPtr c = BenchDatabase(Host, db, kBenchDb);
    const std::string cards = std::to_string(Cards());
    // The cards and their PIN rows are committed together, so the number of cards stands for both.
    if (Scalar(c.get(), "select count(*) from client_wires where name like 'B%' and wire_type = 'K'") != cards) {
        std::fprintf(stderr, "prepaid_bench: generating %ld PIN cards...\n", Cards());
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "insert into wire_types (wire_type, name, can_gen_pincode) values ('K', 'PIN-карта', 1) "
                      "on conflict (wire_type) do update set can_gen_pincode = 1");
        Exec(c.get(), "insert into wire_type_states (state_id, name) values ('A', 'Активен') on conflict do nothing");
        Exec(c.get(), "insert into service_classes (service_class, name) values ('I', 'Интернет') on conflict do nothing");
        Exec(c.get(), "insert into sources (source_id, name, service_class) values (920000001, 'bench', 'I') "
                      "on conflict do nothing");
        Exec(c.get(), "alter table client_wires disable trigger user");
        Exec(c.get(), "alter table client_wire_params disable trigger user");
        // Card 42 becomes wire 930000042 with the name B000000042. Replace relies on this id
        // offset and BM_PinNumberLookup on the nine padded digits.
        Exec(c.get(), "insert into client_wires (wire_id, name, source_id, wire_type, state_id, begin_dt) "
                      "select 930000000 + g, 'B' || lpad(g::text, 9, '0'), 920000001, 'K', 'A', '2026-01-01' "
                      "from generate_series(1, " + cards + ") g");
        // Card 42 gets 42 * 7919 = 332598, padded to 000000332598. Even 5,000,000 * 7919 stays
        // below the modulus, so no two cards share a PIN. The bigint cast is needed because a
        // 32-bit product would overflow from card 271,182 on.
        Exec(c.get(), "insert into client_wire_params (wire_id, param_code, value, begin_date) "
                      // Stored as the PIN trigger stores them, which is off for the load.
                      "select 930000000 + g, 'RAD_USER_PASSWORD_WR', "
                      "bvx_pincards.pin_digest(lpad(((g * 7919::bigint) % 999999999937)::text, 12, '0')), "
                      "'2026-01-01' from generate_series(1, " + cards + ") g");
        Exec(c.get(), "alter table client_wires enable trigger user");
        Exec(c.get(), "alter table client_wire_params enable trigger user");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
    }
    // Checked apart from the cards, so a database that has the cards but no netting account gets
    // only this part.
    if (Scalar(c.get(), "select count(*) from accounts where client_id = 920000002") != "1") {
        std::fprintf(stderr, "prepaid_bench: generating a netting year...\n");
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing");
        Exec(c.get(), "insert into clients (client_id, code, name) values (920000002, 'NET-1', 'Оператор') on conflict do nothing");
        Exec(c.get(), "insert into accounts (account_id, client_id, account_cat, name, currency) "
                      "values (920000003, 920000002, 'N', 'Взаимозачёт', 'RUB')");
        Exec(c.get(), "insert into netting_start_balances (account_id, balance_date, balance) values (920000003, '2026-01-01', 1000)");
        Exec(c.get(), "alter table joper disable trigger user");
        // Rows lie 4 minutes apart, 360 a day, from July 2025 into January 2027. So 131,400 of the
        // 200,000 fall in 2026 and the rest lie outside the year that is asked for.
        Exec(c.get(), "insert into joper (account_id, oper_type, oper_dt, amount, qty_sum) select 920000003, 'C', "
                      "timestamp '2025-07-01' + g * interval '4 minutes', (g % 97) / 100.0, (g % 97) / 100.0 "
                      "from generate_series(1, 200000) g");
        Exec(c.get(), "alter table joper enable trigger user");
        // Each bill covers a single day. The offsets 0 to 359 end on 26 December, which keeps all
        // bills inside the year; dividing by 100.0 rather than 100 keeps the cents.
        Exec(c.get(), "insert into netting_bills_b (account_id, bill_begin_date, bill_end_date, bill_name, bill_sum) "
                      "select 920000003, date '2026-01-01' + g % 360, date '2026-01-01' + g % 360, 'B' || g, g / 100.0 "
                      "from generate_series(1, 5000) g");
        // Even g goes to side A and odd g to side B, 10,000 rows each. As 360 is even, a date
        // holds payments of one side only.
        Exec(c.get(), "insert into netting_payments (account_id, side, oper_dt, qty_sum) select 920000003, "
                      "case when g % 2 = 0 then 'A' else 'B' end, date '2026-01-01' + g % 360, g / 100.0 "
                      "from generate_series(1, 20000) g");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
        Exec(c.get(), "vacuum analyze brovix.joper");
    }
    // Run even when nothing was loaded: the rolled-back updates of an earlier run leave dead row
    // versions in client_wires, which this clears.
    Exec(c.get(), "vacuum analyze brovix.client_wires");
    Exec(c.get(), "vacuum analyze brovix.client_wire_params");
    MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

// Returns null once the benchmark has been marked as skipped; the caller must then return without
// entering its loop.
PGPtr BenchConn(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return nullptr;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    return c;
}

void BM_PinLookup(benchmark::State &State)
{
    PGPtr c = BenchConn(State);
    if (!c)
        return;
    long g = 1;
    std::string found;
    for (auto _ : State) {
        // Steps through scattered card numbers instead of neighbouring ones, the same sequence in
        // each run. The remainder plus 1 stays within 1 to Cards(), so the number always belongs
        // to a loaded card; the first step from 1 gives 48272.
        g = (g * 48271) % Cards() + 1;
        // The server computes the PIN with the load's formula, 000382265968 for card 48272. This
        // small query is inside the timed loop and counts towards the look-up.
        const std::string pin = Scalar(c.get(), "select lpad(((" + std::to_string(g) + " * 7919::bigint) % 999999999937)::text, 12, '0')");
        found = Scalar(c.get(), "select bvx_pincards.find_card('" + pin + "', true)");
    }
    if (found.empty() || found == "0")
        State.SkipWithError("a PIN was not found");
}

void BM_PinNumberLookup(benchmark::State &State)
{
    PGPtr c = BenchConn(State);
    if (!c)
        return;
    long g = 7;
    std::string found;
    for (auto _ : State) {
        g = (g * 48271) % Cards() + 1;
        // The letter, nine digits and the terminating zero take 11 of the 16 bytes.
        char name[16];
        std::snprintf(name, sizeof name, "B%09ld", g);
        found = Scalar(c.get(), std::string("select bvx_pincards.find_card('") + name + "', false)");
    }
    if (found.empty() || found == "0")
        State.SkipWithError("a number was not found");
}

// 50,000 cards (2,000 in the quick run) moved to a new end date; rolled back after each run.
long Changed() { return Sized(2000L, 50000L); }

// Both variants change the same cards and build the same id array, so the difference between them
// is the routine's own work. The quick run takes cards 20001 to 22000, the full one 20001 to
// 70000, both within the loaded range.
void Replace(benchmark::State &State, bool Routine)
{
    PGPtr c = BenchConn(State);
    if (!c)
        return;
    const std::string ids = "(select array_agg(930000000 + g) from generate_series(20001, 20000 + "
                            + std::to_string(Changed()) + ") g)";
    for (auto _ : State) {
        Exec(c.get(), "begin");
        if (Routine)
            Exec(c.get(), "select bvx_pincards.change_cards(" + ids + ", null, null, null, null, timestamp '2027-12-31')");
        else
            Exec(c.get(), "update client_wires set end_dt = timestamp '2027-12-31', changed = localtimestamp(0) "
                          "where wire_id = any (cast(" + ids + " as bigint[]))");
        // Puts the old end dates back, so the other variant starts from the same values. It is
        // timed in both.
        Exec(c.get(), "rollback");
    }
    State.SetItemsProcessed(State.iterations() * Changed());
}

void BM_PinReplace(benchmark::State &S) { Replace(S, true); }
void BM_PinPlainUpdate(benchmark::State &S) { Replace(S, false); }

void BM_NettingYear(benchmark::State &State)
{
    PGPtr c = BenchConn(State);
    if (!c)
        return;
    std::string end;
    for (auto _ : State)
        end = Scalar(c.get(), "select end_balance from bvx_netting_balance.summary(920000003, '2026-01-01', '2026-12-31')");
    // Only an empty answer is an error here; a balance of 0 is a valid result, unlike the 0 of a
    // card look-up.
    if (end.empty())
        State.SkipWithError("no netting balance");
}

} // namespace

BENCHMARK(BM_PinLookup)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PinNumberLookup)->Unit(benchmark::kMillisecond)->UseRealTime();
// One iteration only, since each rolled-back update leaves dead row versions behind and a repeat
// would work on a larger table.
BENCHMARK(BM_PinReplace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PinPlainUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_NettingYear)->Unit(benchmark::kMillisecond)->UseRealTime();

// A ratio of the two times: a plain UPDATE of 500 ms allows the routine 1,000 ms. The limits below
// are fixed ceilings instead.
BVX_BENCH_GOAL("PIN card replace, 50,000 cards (quick run: 2,000)", "BM_PinReplace", "BM_PinPlainUpdate",
               "a plain UPDATE of the same cards' end date", 2.0);
BVX_BENCH_LIMIT("PIN look-up, ms", "BM_PinLookup", "", "bvx_pincards.find_card by PIN", AtMost, 50);
BVX_BENCH_LIMIT("card number look-up, ms", "BM_PinNumberLookup", "", "bvx_pincards.find_card by number", AtMost, 50);
BVX_BENCH_LIMIT("netting balance of a year, ms", "BM_NettingYear", "", "bvx_netting_balance.summary", AtMost, 1000);

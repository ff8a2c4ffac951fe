// PIN card series. A request of 100,000 cards (1,000 in the quick run) made by the job's generation (numbers checked
// against the type's resources, the run's log row, the cards, a PIN from the random source and
// the session limit of each, the PINs drawn again until they are unique), against a plain insert
// of the same cards (of one run) and parameter rows; the goal is 3x. Each run is rolled back. The rows live in
// a database of their own (bvx_pin_generation_bench, made from BROVIX_BENCH_DB).
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include <libpq-fe.h>

#include <mutex>
#include <string>

namespace {

const char *kBenchDb = "bvx_pin_generation_bench";

using namespace bvxbench;

const long kCards = Sized(1000L, 100000L);

bool Prepare(QString &Host)
{
    static std::mutex m;
    static int state = 0;
    std::lock_guard<std::mutex> lock(m);
    QString db;
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    state = -1;
    PGPtr c = BenchDatabase(Host, db, kBenchDb);
    Exec(c.get(), "begin");
    Exec(c.get(), "set role brovix_owner");
    Exec(c.get(), "insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing");
    Exec(c.get(), "insert into service_classes (service_class, name, wire_types) values ('C', 'Карты', 'K') on conflict do nothing");
    Exec(c.get(), "insert into wire_types (wire_type, name, can_gen_pincode) values ('K', 'PIN-карта', 1) "
                  "on conflict (wire_type) do update set can_gen_pincode = 1");
    Exec(c.get(), "insert into sources (source_id, name, service_class) values (96801, 'PIN bench', 'C') on conflict do nothing");
    Exec(c.get(), "insert into wire_type_states (state_id, name, code, is_enable, is_init) "
                  "values ('F', 'Первое использование', 'FIRST_USE', 1, 1) on conflict do nothing");
    Exec(c.get(), "reset role");
    Exec(c.get(), "commit");
    Exec(c.get(), "analyze brovix.client_wires");
    Exec(c.get(), "analyze brovix.client_wire_params");
    MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

void BM_PinGeneration(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    for (auto _ : State) {
        Exec(c.get(), "begin");
        const std::string id =
            Value(c.get(), "select bvx_pincards.queue_generation(null, 96801, 'K', 'F', null, null, 0, 'RUB', 1, " +
                               std::to_string(kCards) +
                               ", 10, 1, '55', null, 'bench', null, '##########', 'MM', 1, null, null, 0)");
        const std::string n = Value(c.get(), "select bvx_pincards.generate(" + id + ")");
        Exec(c.get(), "set constraints all immediate");
        Exec(c.get(), "rollback");
        if (n != std::to_string(kCards))
            State.SkipWithError(("cards: " + n).c_str());
    }
}

void BM_PinGeneration_PlainInsert(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    const std::string n = std::to_string(kCards);
    for (auto _ : State) {
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        // The cards of a run, as the generation writes them (a run's cards skip the commit's check
        // by name row by row, which the generation replaces by one check of the series).
        const std::string run = Value(c.get(), "insert into wire_gen_log (wire_type, state_id) values ('K', 'F') returning gen_id");
        Exec(c.get(), "insert into wire_gen_checked (gen_id, xact) values (" + run + ", pg_current_xact_id())");
        Exec(c.get(), "create temp table plain_cards on commit drop as "
                      "select g, nextval('client_wires_seq') as wire_id from generate_series(1, " + n + ") g");
        Exec(c.get(), "insert into client_wires (wire_id, name, source_id, wire_type, begin_dt, state_id, wire_qty, gen_log_id) "
                      "select wire_id, '55' || lpad(g::text, 8, '0'), 96801, 'K', date_trunc('day', localtimestamp(0)), 'F', 0, "
                      + run + " from plain_cards");
        Exec(c.get(), "insert into client_wire_params (wire_id, param_code, begin_date, value) "
                      "select wire_id, 'RAD_USER_PASSWORD_WR', date_trunc('day', localtimestamp(0)), lpad(g::text, 10, '7') "
                      "from plain_cards union all "
                      "select wire_id, 'MAX_SESSIONS_WR', date_trunc('day', localtimestamp(0)), '1' from plain_cards");
        Exec(c.get(), "set constraints all immediate");
        Exec(c.get(), "rollback");
    }
}

} // namespace

BENCHMARK(BM_PinGeneration)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PinGeneration_PlainInsert)->Unit(benchmark::kMillisecond)->Iterations(1);

BVX_BENCH_GOAL("PIN card series generated", "BM_PinGeneration", "BM_PinGeneration_PlainInsert",
               "a plain INSERT ... SELECT of the same cards of one run and their PIN and session rows", 3.0);

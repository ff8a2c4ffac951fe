// The VoIP operator's subscriber list over 100,000 subscribers: the debtors' mode, which asks the
// debtor function per row, against the plain list of every subscriber (goal: within 3x). The rows
// live in a database of their own (bvx_voip_bench, made from BROVIX_BENCH_DB).
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include <libpq-fe.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace {

const char *kBenchDb = "bvx_voip_bench";

using namespace bvxbench;

// 100,000 subscribers, each with a contract, a service group and a balance account; every tenth
// account owes more than its credit limit.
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
    if (Scalar(c.get(), "select count(*) from zntrs_subscribers where client_id > 940000000") != "100000") {
        std::fprintf(stderr, "voip_subscribers_bench: generating 100,000 subscribers...\n");
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing");
        Exec(c.get(), "insert into account_cats (account_cat, name) values ('D', 'Дебетовый') on conflict do nothing");
        // The row triggers (history, change stamps) are not what is measured.
        for (const char *t : {"clients", "client_contracts", "service_groups", "accounts", "zntrs_subscribers"})
            Exec(c.get(), std::string("alter table ") + t + " disable trigger user");
        Exec(c.get(), "insert into clients (client_id, name) select 940000000 + g, 'Абонент ' || g "
                      "from generate_series(1, 100000) g");
        Exec(c.get(), "insert into client_contracts (contract_id, client_id, ident) select 940000000 + g, 940000000 + g, "
                      "'VB-' || g from generate_series(1, 100000) g");
        Exec(c.get(), "insert into service_groups (service_group_id, contract_id, name) select 940000000 + g, 940000000 + g, "
                      "'Телефония' from generate_series(1, 100000) g");
        Exec(c.get(), "insert into zntrs_subscribers (client_id, is_abonent, is_activated, payment_scheme_id) "
                      "select 940000000 + g, 1, 1, 1 + g % 2 from generate_series(1, 100000) g");
        Exec(c.get(), "insert into accounts (account_id, client_id, account_cat, name, currency) "
                      "select 940000000 + g, 940000000 + g, 'D', 'Л/с ' || g, 'RUB' from generate_series(1, 100000) g");
        for (const char *t : {"clients", "client_contracts", "service_groups", "accounts", "zntrs_subscribers"})
            Exec(c.get(), std::string("alter table ") + t + " enable trigger user");
        Exec(c.get(), "alter table joper disable trigger user");
        Exec(c.get(), "insert into joper (account_id, oper_type, oper_dt, amount, qty_sum) "
                      "select 940000000 + g, 'C', timestamp '2026-11-01', case when g % 10 = 0 then -500 else 100 end, "
                      "case when g % 10 = 0 then -500 else 100 end from generate_series(1, 100000) g");
        Exec(c.get(), "alter table joper enable trigger user");
        // The journal's month rows, which its triggers keep, for the operations written without them.
        Exec(c.get(), "select bvx_acc.refill_joper_months(array(select generate_series(940000001, 940100000)::bigint))");
        Exec(c.get(), "insert into zntrs_acc_qty_lmt (payment_scheme_id, account_id, on_date, qty_lmt) "
                      "values (1, null, '2026-01-01', 200), (2, null, '2026-01-01', 300) on conflict do nothing");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
    }
    Exec(c.get(), "vacuum analyze brovix.clients");
    Exec(c.get(), "vacuum analyze brovix.accounts");
    Exec(c.get(), "vacuum analyze brovix.joper");
    Exec(c.get(), "vacuum analyze brovix.zntrs_subscribers");
    state = 1;
    return true;
}

void List(benchmark::State &State, bool Debtors)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    const std::string sql =
        // Every column, as the list reads them.
        std::string("select count(*), sum(length(r::text)) from zntrs_clients_rows(0::bigint) r where is_abonent = 1")
        + (Debtors ? " and zntrs_client_is_debtor(client_id, localtimestamp(0)::timestamp, 0) = 1" : "");
    std::string rows;
    for (auto _ : State)
        rows = Scalar(c.get(), sql);
    State.counters["rows"] = std::stod(rows.empty() ? "0" : rows);
}

void BM_ZntrsSubscribers_Mode2_100k(benchmark::State &S) { List(S, false); }
void BM_ZntrsSubscribers_Mode7_100k(benchmark::State &S) { List(S, true); }

} // namespace

BENCHMARK(BM_ZntrsSubscribers_Mode2_100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ZntrsSubscribers_Mode7_100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BVX_BENCH_GOAL("VoIP debtors' list, 100,000 subscribers", "BM_ZntrsSubscribers_Mode7_100k", "BM_ZntrsSubscribers_Mode2_100k", "", 3.0);

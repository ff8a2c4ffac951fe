// The charges report over 200,000 rows (20,000 accounts with 8 documents and 2 payments each, one
// of them linked to a document): loaded and its payments distributed over the charges, against
// the report's query alone with every column read; the goal is 1.5x. The rows live in a database
// of their own (bvx_charges_bench, made from BROVIX_BENCH_DB).
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "payments/data/charges_report.h"

#include "base/ora_connection.h"

#include <libpq-fe.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace {

const char *kBenchDb = "bvx_charges_bench";

using namespace bvxbench;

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
    if (Scalar(c.get(), "select count(*) from clients where client_id between 940000001 and 940020000") != "20000") {
        std::fprintf(stderr, "charges_report_bench: generating 160,000 documents and 40,000 payments...\n");
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing");
        Exec(c.get(), "insert into account_cats (account_cat, name) values ('D', 'Дебетовый') on conflict do nothing");
        Exec(c.get(), "insert into payment_types (payment_type, name) values ('1', 'Наличные') on conflict do nothing");
        Exec(c.get(), "insert into doc_types (doc_type_id, name) values (940000001, 'Счёт (bench)') on conflict do nothing");
        Exec(c.get(), "insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing");
        Exec(c.get(), "insert into clients (client_id, code, name) select 940000000 + g, 'CHB-' || g, 'Начисления ' || g "
                      "from generate_series(1, 20000) g");
        Exec(c.get(), "insert into client_contracts (contract_id, client_id, ident) select 940000000 + g, 940000000 + g, 'Д-' || g "
                      "from generate_series(1, 20000) g");
        Exec(c.get(), "insert into service_groups (service_group_id, contract_id, name) select 940000000 + g, 940000000 + g, 'b' "
                      "from generate_series(1, 20000) g");
        Exec(c.get(), "insert into accounts (account_id, client_id, contract_id, account_cat, name, currency) "
                      "select 940000000 + g, 940000000 + g, 940000000 + g, 'D', 'НЧ-' || g, 'RUB' from generate_series(1, 20000) g");
        Exec(c.get(), "insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date, "
                      "total_sum, nds_sum, currency, account_id, bill_number) "
                      "select 940000000 + g, 940000000 + g, 940000000 + g, 940000001, "
                      "timestamp '2026-01-01' + (m - 1) * interval '1 month', "
                      "timestamp '2026-01-01' + m * interval '1 month' - interval '1 day', "
                      "timestamp '2026-01-01' + m * interval '1 month', 120 + g % 7, 20, 'RUB', 940000000 + g, "
                      "'CH-' || g || '-' || m from generate_series(1, 20000) g, generate_series(1, 8) m");
        Exec(c.get(), "insert into payment_docs (account_id, client_id, payment_dt, payment_sum, nds_sum, currency, payment_type) "
                      "select 940000000 + g, 940000000 + g, timestamp '2026-03-01' + k * interval '2 months', 200, 0, 'RUB', '1' "
                      "from generate_series(1, 20000) g, generate_series(1, 2) k");
        Exec(c.get(), "analyze brovix.bills");
        Exec(c.get(), "analyze brovix.payment_docs");
        Exec(c.get(), "insert into payment_bill_links (bill_id, payment_doc_id, link_sum) "
                      "select b.bill_id, p.payment_doc_id, 100 from payment_docs p "
                      "join bills b on b.doc_type_id = 940000001 and b.bill_number = 'CH-' || (p.client_id - 940000000) || '-1' "
                      "where p.client_id between 940000001 and 940020000 and p.payment_dt = timestamp '2026-05-01'");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
    }
    for (const char *t : {"clients", "bills", "accounts", "payment_docs", "payment_bill_links", "bill_states"})
        Exec(c.get(), std::string("analyze brovix.") + t);
    state = 1;
    return true;
}

std::unique_ptr<TbvxOraConnection> Session(const QString &Host)
{
    bvxbench::App();
    auto db = std::make_unique<TbvxOraConnection>();
    db->SetDatabase(Host + u'/' + QString::fromLatin1(kBenchDb));
    db->SetLoginPrompt(lmNone);
    db->Connect();
    return db;
}

const QDate kFrom(2026, 1, 1), kTo(2026, 12, 31);

void BM_ChargesReport_200000Rows(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Session(host);
    qsizetype rows = 0, shown = 0;
    for (auto _ : State) {
        const QList<TChargeRow> raw = TChargesReport::Load(db.get(), kFrom, kTo, kFrom, kTo, 0);
        const QList<TChargeRow> view = TChargesReport::Distribute(raw, TChargesReport::smFreeAsPayment);
        rows = raw.size();
        shown = 0;
        for (const TChargeRow &r : view)
            shown += r.Visible ? 1 : 0;
    }
    State.counters["rows"] = double(rows);
    State.counters["shown"] = double(shown);
}

// The report's query with every column read as text.
void BM_ChargesReport_QueryAlone(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Session(host);
    qsizetype rows = 0;
    for (auto _ : State) {
        std::unique_ptr<TbuDBRecords> r = db->Select(
            QStringLiteral("select * from bvx_claims.charges(cast(:1 as date), cast(:2 as date), cast(:1 as date), "
                           "cast(:2 as date), null)"),
            TbuDBQueryOptions(), QVariantList{kFrom.toString(Qt::ISODate), kTo.toString(Qt::ISODate)});
        rows = 0;
        for (; !r->Eof(); r->Next()) {
            for (int i = 0; i < 17; ++i)
                benchmark::DoNotOptimize(r->GetAsString(i));
            ++rows;
        }
    }
    State.counters["rows"] = double(rows);
}

} // namespace

BENCHMARK(BM_ChargesReport_200000Rows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ChargesReport_QueryAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BVX_BENCH_GOAL("charges report, 200,000 rows", "BM_ChargesReport_200000Rows", "BM_ChargesReport_QueryAlone", "", 1.5);

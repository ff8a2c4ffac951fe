// A client's payments and their links to bills. The payments tab of a client with 20,000
// payments (its rows with account, type, canceller and state) against a plain select of the same
// rows and columns by hand, read column by column the same way; the goal is 1.5x. And binding
// 1,000 payments (300 quick) to as many bills and unbinding them again through the routines, one
// call each: the goal is 500 calls per second at least, and after every run each bill's paid sum
// equals the sum of its links ("mismatched" counts where not).
// The rows live in a database of their own (bvx_payment_links_bench, made from BROVIX_BENCH_DB).
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "payments/data/payment_links.h"

#include "base/ora_connection.h"

#include <libpq-fe.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

const char *kBenchDb = "bvx_payment_links_bench";
const char *kTabClient = "920000001";
const char *kLinkClient = "920000002";
// The pairs bound and unbound by each iteration.
const int kLinks = bvxbench::Sized(300, 1000);

using namespace bvxbench;

// The bench database: the tab's client with 20,000 payments over two accounts, and the linking
// client with 1,000 payments and 1,000 unpaid bills of 10.00 each (made once).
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
    if (Scalar(c.get(), std::string("select count(*) from payment_docs where client_id = ") + kTabClient) != "20000") {
        std::fprintf(stderr, "payment_links_bench: generating 20,000 payments, 1,000 payments and 1,000 bills...\n");
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing");
        Exec(c.get(), "insert into account_cats (account_cat, name) values ('D', 'Дебетовый') on conflict do nothing");
        Exec(c.get(), "insert into payment_types (payment_type, name) values ('1', 'Наличные') on conflict do nothing");
        Exec(c.get(), "insert into doc_types (doc_type_id, name) values (920000001, 'Счёт (bench)') on conflict do nothing");
        Exec(c.get(), std::string("insert into clients (client_id, code, name) values (") + kTabClient
                          + ", 'PL-1', 'Платежи'), (" + kLinkClient + ", 'PL-2', 'Связи') on conflict do nothing");
        Exec(c.get(), "insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing");
        Exec(c.get(), std::string("insert into client_contracts (contract_id, client_id, ident) values (920000001, ")
                          + kLinkClient + ", 'Д-bench') on conflict do nothing");
        Exec(c.get(), "insert into service_groups (service_group_id, contract_id, name) values (920000001, 920000001, "
                      "'bench') on conflict do nothing");
        Exec(c.get(), std::string("insert into accounts (account_id, client_id, account_cat, name, currency) values "
                                  "(920000001, ") + kTabClient + ", 'D', 'ПЛ-1', 'RUB'), (920000002, " + kTabClient
                          + ", 'D', 'ПЛ-2', 'RUB'), (920000003, " + kLinkClient + ", 'D', 'СВ-1', 'RUB') on conflict do nothing");
        Exec(c.get(), std::string("insert into payment_docs (account_id, client_id, payment_dt, payment_sum, nds_sum, currency, "
                                  "payment_type, name, cancel_dt, cancel_doc) "
                                  "select 920000001 + g % 2, ") + kTabClient + ", timestamp '2025-01-01' + g * interval '50 minutes', "
                          "100 + g % 97, 20, 'RUB', '1', 'платёж ' || g, case when g % 50 = 0 then timestamp '2026-01-01' end, "
                          "case when g % 50 = 0 then 'ошибка' end from generate_series(1, 20000) g");
        Exec(c.get(), std::string("insert into payment_docs (account_id, client_id, payment_dt, payment_sum, nds_sum, currency, "
                                  "payment_type, name) select 920000003, ") + kLinkClient
                          + ", timestamp '2026-01-01' + g * interval '1 minute', 10, 0, 'RUB', '1', 'п' || g "
                            "from generate_series(1, 1000) g");
        Exec(c.get(), std::string("insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, "
                                  "bill_date, total_sum, currency, account_id, bill_number) select ") + kLinkClient
                          + ", 920000001, 920000001, 920000001, timestamp '2025-12-01', timestamp '2025-12-31', "
                            "timestamp '2026-01-01', 10, 'RUB', 920000003, 'BN-' || g from generate_series(1, 1000) g");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
    }
    // Every table the tab reads has its statistics, as in a live database: without them the
    // planner guesses ten pages for each empty one and compiles the statement (JIT) for nothing.
    for (const char *t : {"payment_docs", "bills", "accounts", "payment_types", "personal", "fiscal_docs"})
        Exec(c.get(), std::string("analyze brovix.") + t);
    // Found complete by the next run, which then skips the generating.
    bvxbench::MarkGenerated(Host, kBenchDb);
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

void BM_PaymentsTab_20000Payments(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Session(host);
    qsizetype rows = 0;
    for (auto _ : State)
        rows = TPaymentLinks::Payments(db.get(), QString::fromLatin1(kTabClient).toLongLong(), {}, {}).size();
    State.counters["payments"] = double(rows);
}

// A "yyyy-mm-dd hh:mm:ss" text as a time, digit by digit.
QDateTime StampOf(const QString &Text)
{
    if (Text.size() < 19)
        return {};
    const auto n = [&](int From, int Len) {
        int v = 0;
        for (int i = From; i < From + Len; ++i)
            v = v * 10 + (Text[i].unicode() - u'0');
        return v;
    };
    return QDateTime(QDate(n(0, 4), n(5, 2), n(8, 2)), QTime(n(11, 2), n(14, 2), n(17, 2)));
}

// The same rows and columns by hand: the account's and type's names joined, the canceller, the
// state and the fiscal mark written out, each column read as the tab reads it.
void BM_PaymentsTab_PlainSelect(benchmark::State &State)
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
            QStringLiteral("select p.payment_doc_id, p.client_id, coalesce(p.account_id, 0), coalesce(a.name, ''), p.currency, "
                           "(p.payment_sum + 0.00)::text, (p.nds_sum + 0.00)::text, (p.payment_sum + p.nds_sum + 0.00)::text, "
                           "(p.rest_payment_sum + 0.00)::text, p.payment_type, coalesce(pt.name, ''), coalesce(p.name, ''), "
                           "p.payment_dt::text, coalesce(p.payment_in_dt::text, ''), coalesce(p.cancel_dt::text, ''), "
                           "coalesce(p.cancel_doc, ''), coalesce(trim(u.last_name || ' ' || coalesce(left(u.first_name, 1) || '.', '')), ''), "
                           "coalesce(p.payment_file_line_id, 0), coalesce(p.parent_payment_doc_id, 0), "
                           "case when p.cancel_dt is not null then 3 when p.rest_payment_sum = 0 then 1 "
                           "when p.rest_payment_sum = p.payment_sum + p.nds_sum then 0 else 2 end, "
                           "exists (select 1 from fiscal_docs f where f.payment_doc_id = p.payment_doc_id), '' "
                           "from payment_docs p left join accounts a on a.account_id = p.account_id "
                           "left join payment_types pt on pt.payment_type = p.payment_type "
                           "left join personal u on u.personal_id = p.cancel_user_id "
                           "where p.client_id = :1 order by p.payment_dt, p.payment_doc_id"),
            TbuDBQueryOptions(), QVariantList{QString::fromLatin1(kTabClient).toLongLong()});
        rows = 0;
        for (; !r->Eof(); r->Next()) {
            benchmark::DoNotOptimize(r->GetAsInteger(0));
            benchmark::DoNotOptimize(r->GetAsInteger(1));
            benchmark::DoNotOptimize(r->GetAsInteger(2));
            benchmark::DoNotOptimize(r->GetAsWString(3));
            for (int i = 4; i < 10; ++i)
                benchmark::DoNotOptimize(r->GetAsString(i));
            benchmark::DoNotOptimize(r->GetAsWString(10));
            benchmark::DoNotOptimize(r->GetAsWString(11));
            for (int i = 12; i < 15; ++i)
                benchmark::DoNotOptimize(StampOf(r->GetAsString(i)));
            benchmark::DoNotOptimize(r->GetAsWString(15));
            benchmark::DoNotOptimize(r->GetAsWString(16));
            benchmark::DoNotOptimize(r->GetAsInteger(17));
            benchmark::DoNotOptimize(r->GetAsInteger(18));
            benchmark::DoNotOptimize(r->GetAsInteger(19));
            benchmark::DoNotOptimize(r->GetAsVariant(20).toBool());
            benchmark::DoNotOptimize(r->GetAsString(21));
            ++rows;
        }
    }
    State.counters["payments"] = double(rows);
}

// Each iteration binds the payments one to one to as many bills, then unbinds them.
void BM_BindUnbind_Payments(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Session(host);
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    const QString pairs = QString::fromStdString(Scalar(
        c.get(), std::string("select string_agg(b.bill_id || ':' || p.payment_doc_id, ',') from "
                             "(select bill_id, row_number() over (order by bill_id) n from bills where client_id = ")
                     + kLinkClient + ") b join (select payment_doc_id, row_number() over (order by payment_doc_id) n "
                                     "from payment_docs where client_id = " + kLinkClient + ") p on p.n = b.n"));
    QList<QPair<qint64, qint64>> links;
    for (const QString &pair : pairs.split(u',', Qt::SkipEmptyParts))
        if (links.size() < kLinks)
            links << qMakePair(pair.section(u':', 0, 0).toLongLong(), pair.section(u':', 1, 1).toLongLong());
    long calls = 0;
    for (auto _ : State) {
        for (const auto &[bill, pay] : links)
            TPaymentLinks::Link(db.get(), bill, pay);
        for (const auto &[bill, pay] : links)
            TPaymentLinks::Unlink(db.get(), bill, pay);
        calls += 2 * long(links.size());
    }
    State.SetItemsProcessed(calls);
    const std::string mismatched = Scalar(
        c.get(), std::string("select count(*) from bills b where b.client_id = ") + kLinkClient
                     + " and b.payed_sum <> coalesce((select sum(l.link_sum) from payment_bill_links l where l.bill_id = b.bill_id), 0)");
    State.counters["mismatched"] = std::stod(mismatched.empty() ? "-1" : mismatched);
    State.counters["calls_per_s"] = benchmark::Counter(double(calls), benchmark::Counter::kIsRate);
    if (mismatched != "0")
        State.SkipWithError("a paid sum differs from its links");
}

} // namespace

BENCHMARK(BM_PaymentsTab_20000Payments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PaymentsTab_PlainSelect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BindUnbind_Payments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BVX_BENCH_GOAL("payments tab, 20,000 payments", "BM_PaymentsTab_20000Payments", "BM_PaymentsTab_PlainSelect",
               "hand-written select of the same rows and columns (names joined, state and fiscal mark by hand), each column read", 1.5);
BVX_BENCH_LIMIT("bind and unbind of a payment, one call each", "BM_BindUnbind_Payments", "calls_per_s",
                "calls of the binding and unbinding routines a second", AtLeast, 500);

// The charges report over 200,000 rows (20,000 accounts with 8 documents and 2 payments each, one
// of them linked to a document; 5,000 accounts in the quick run): loaded and its payments
// distributed over the charges, against plain libpq reading the same rows of the report's routine
// into the same rows of the program (money in hundredths, dates, the linked documents' ids); the
// goal is 1.5x. The rows live in a database of their own (bvx_charges_bench, made from
// BROVIX_BENCH_DB).
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "payments/data/charges_report.h"

#include "base/ora_connection.h"

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

const char *kBenchDb = "bvx_charges_bench";
// Each account brings 10 rows to the report, 8 documents and 2 payments, which makes 50,000 rows
// quick and 200,000 full. The row check in BM_ChargesReport_Load relies on the same 10.
const int kAccounts = bvxbench::Sized(5000, 20000);

using namespace bvxbench;

// Host is filled on each call, before a cached result is returned. The lock is held to the end, so
// a second caller waits until the first has finished with the database.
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
    const std::string n = std::to_string(kAccounts), last = std::to_string(940000000 + kAccounts);
    // The clients stand for the whole data set. They are inserted in the same transaction as the
    // rest, so finding all of them means the documents, payments and links were committed too.
    if (Scalar(c.get(), "select count(*) from clients where client_id between 940000001 and " + last) != n) {
        std::fprintf(stderr, "charges_report_bench: generating %d documents and %d payments...\n", 8 * kAccounts,
                     2 * kAccounts);
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing");
        Exec(c.get(), "insert into account_cats (account_cat, name) values ('D', 'Дебетовый') on conflict do nothing");
        Exec(c.get(), "insert into payment_types (payment_type, name) values ('1', 'Наличные') on conflict do nothing");
        Exec(c.get(), "insert into doc_types (doc_type_id, name) values (940000001, 'Счёт (bench)') on conflict do nothing");
        Exec(c.get(), "insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing");
        // The client, contract, service group and account of one g share the id 940000000 + g, so
        // the later inserts can refer to each other without lookups.
        Exec(c.get(), "insert into clients (client_id, code, name) select 940000000 + g, 'CHB-' || g, 'Начисления ' || g "
                      "from generate_series(1, " + n + ") g");
        Exec(c.get(), "insert into client_contracts (contract_id, client_id, ident) select 940000000 + g, 940000000 + g, 'Д-' || g "
                      "from generate_series(1, " + n + ") g");
        Exec(c.get(), "insert into service_groups (service_group_id, contract_id, name) select 940000000 + g, 940000000 + g, 'b' "
                      "from generate_series(1, " + n + ") g");
        Exec(c.get(), "insert into accounts (account_id, client_id, contract_id, account_cat, name, currency) "
                      "select 940000000 + g, 940000000 + g, 940000000 + g, 'D', 'НЧ-' || g, 'RUB' from generate_series(1, " + n + ") g");
        // Each account gets eight months, m from 1 to 8. m = 1 has the period 1 to 31 January 2026
        // and bill_date 1 February; m = 8 has bill_date 1 September. The totals run from 120 to
        // 126 with g % 7.
        Exec(c.get(), "insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date, "
                      "total_sum, nds_sum, currency, account_id, bill_number) "
                      "select 940000000 + g, 940000000 + g, 940000000 + g, 940000001, "
                      "timestamp '2026-01-01' + (m - 1) * interval '1 month', "
                      "timestamp '2026-01-01' + m * interval '1 month' - interval '1 day', "
                      "timestamp '2026-01-01' + m * interval '1 month', 120 + g % 7, 20, 'RUB', 940000000 + g, "
                      "'CH-' || g || '-' || m from generate_series(1, " + n + ") g, generate_series(1, 8) m");
        // k = 1 falls on 1 May and k = 2 on 1 July 2026. An account is charged at least 8 * 120 =
        // 960 and pays 400, so the payments cover only part of the charges.
        Exec(c.get(), "insert into payment_docs (account_id, client_id, payment_dt, payment_sum, nds_sum, currency, payment_type) "
                      "select 940000000 + g, 940000000 + g, timestamp '2026-03-01' + k * interval '2 months', 200, 0, 'RUB', '1' "
                      "from generate_series(1, " + n + ") g, generate_series(1, 2) k");
        // The join below runs in this same transaction on tables that were just filled; analyzing
        // them first gives the planner real row counts for it.
        Exec(c.get(), "analyze brovix.bills");
        Exec(c.get(), "analyze brovix.payment_docs");
        // Links the 1 May payment to the account's January document: client 940000005 leads to the
        // number CH-5-1. Only 100 of the 200 is linked, so half of this payment and the whole July
        // one have no document of their own.
        Exec(c.get(), "insert into payment_bill_links (bill_id, payment_doc_id, link_sum) "
                      "select b.bill_id, p.payment_doc_id, 100 from payment_docs p "
                      "join bills b on b.doc_type_id = 940000001 and b.bill_number = 'CH-' || (p.client_id - 940000000) || '-1' "
                      "where p.client_id between 940000001 and " + last + " and p.payment_dt = timestamp '2026-05-01'");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
    }
    // Runs also when the rows were found from an earlier run, so the planner has current
    // statistics in either case.
    for (const char *t : {"clients", "bills", "accounts", "payment_docs", "payment_bill_links", "bill_states"})
        Exec(c.get(), std::string("analyze brovix.") + t);
    // Kept for the next run: it finds the data and skips generating.
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

// The caller owns the connection and has to keep it for as long as the raw pointer from get() is
// in use.
std::unique_ptr<TbvxOraConnection> Session(const QString &Host)
{
    bvxbench::App();
    auto db = std::make_unique<TbvxOraConnection>();
    db->SetDatabase(Host + u'/' + QString::fromLatin1(kBenchDb));
    db->SetLoginPrompt(lmNone);
    db->Connect();
    return db;
}

// One range serves as both pairs of dates of the report. It covers the generated bill dates,
// February to September, and both payments.
const QDate kFrom(2026, 1, 1), kTo(2026, 12, 31);

void BM_ChargesReport_Load(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Session(host);
    qsizetype rows = 0, shown = 0;
    for (auto _ : State) {
        // Loading and distributing are timed together. The distributed rows go to a list of their
        // own, so raw still gives the number of rows read, while shown counts those marked
        // visible.
        const QList<TChargeRow> raw = TChargesReport::Load(db.get(), kFrom, kTo, kFrom, kTo, 0);
        const QList<TChargeRow> view = TChargesReport::Distribute(raw, TChargesReport::smFreeAsPayment);
        rows = raw.size();
        shown = 0;
        for (const TChargeRow &r : view)
            shown += r.Visible ? 1 : 0;
    }
    State.counters["rows"] = double(rows);
    State.counters["shown"] = double(shown);
    // A report with missing rows would look fast for doing less work, so such a run is marked as
    // an error.
    if (rows < 10 * kAccounts)
        State.SkipWithError("the report has fewer rows than were generated");
}

// "123.45" (any number of decimals, rounded half away from zero) as hundredths.
qint64 PlainCents(const char *S)
{
    // The sign is taken off first and put back at the end, so the rounding works on the magnitude:
    // "-0.125" becomes 12 + 1 = 13 and then -13.
    const bool neg = *S == '-';
    if (neg || *S == '+')
        ++S;
    qint64 v = 0;
    for (; *S >= '0' && *S <= '9'; ++S)
        v = v * 10 + (*S - '0');
    // Missing decimals stay 0, so "7.5" gives 700 + 50 = 750. The third digit alone decides the
    // rounding: "123.456" gives 12345 + 1 = 12346. A carry needs no special case, as "0.999" gives
    // 99 + 1 = 100. The empty text of a null gives 0.
    int d[3] = {0, 0, 0};
    if (*S == '.')
        for (int i = 0; i < 3 && S[1 + i] >= '0' && S[1 + i] <= '9'; ++i)
            d[i] = S[1 + i] - '0';
    v = v * 100 + d[0] * 10 + d[1] + (d[2] >= 5 ? 1 : 0);
    return neg ? -v : v;
}

// Takes only a ten-character date such as 2026-02-01. Text of another length, including the empty
// text of a null, becomes an invalid date.
QDate PlainDate(const char *S)
{
    return std::strlen(S) == 10 ? QDate(std::atoi(S), std::atoi(S + 5), std::atoi(S + 8)) : QDate();
}

// Plain libpq: the same routine's rows, in one result, made into the same rows of the program.
void BM_ChargesReport_PlainLibpqRows(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    // The values array points into these two strings, so they have to outlive the loop that passes
    // it.
    const std::string from = kFrom.toString(Qt::ISODate).toStdString(), to = kTo.toString(Qt::ISODate).toStdString();
    const char *values[4] = {from.c_str(), to.c_str(), from.c_str(), to.c_str()};
    qsizetype rows = 0;
    for (auto _ : State) {
        // The null types leave typing to the casts in the query, the null lengths and formats mean
        // text parameters, and the final 0 asks for text results, which the parsing below depends
        // on.
        PGresult *r = PQexecParams(c.get(),
                                   "select kind, client_id, client_name, account_id, account_name, currency, bill_id, "
                                   "charge_count_name, bill_period, charge_date, charge_sum, nds_charge_sum, "
                                   "total_charge_sum, payment_doc_id, payment_date, total_paid_sum, bill_ids "
                                   "from bvx_payment_reports.charges($1::date, $2::date, $3::date, $4::date, null)",
                                   4, nullptr, values, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            // Nothing frees a PGresult on its own, so this early way out has to clear it as well.
            State.SkipWithError(PQerrorMessage(c.get()));
            PQclear(r);
            return;
        }
        const int n = PQntuples(r);
        QList<TChargeRow> out;
        out.reserve(n);
        // The lambdas hold the r of this pass, so they are made after each query. A null number
        // arrives as empty text, which atoll reads as 0.
        const auto text = [r](int Row, int Col) { return QString::fromUtf8(PQgetvalue(r, Row, Col), PQgetlength(r, Row, Col)); };
        const auto number = [r](int Row, int Col) { return std::atoll(PQgetvalue(r, Row, Col)); };
        for (int i = 0; i < n; ++i) {
            TChargeRow w;
            w.IsPayment = number(i, 0) == 1;
            w.ClientId = number(i, 1);
            w.ClientName = text(i, 2);
            w.AccountId = number(i, 3);
            w.AccountName = text(i, 4);
            w.Currency = text(i, 5);
            w.BillId = number(i, 6);
            w.ChargeCountName = text(i, 7);
            w.BillPeriod = text(i, 8);
            w.ChargeDate = PlainDate(PQgetvalue(r, i, 9));
            w.ChargeSum = PlainCents(PQgetvalue(r, i, 10));
            w.NdsChargeSum = PlainCents(PQgetvalue(r, i, 11));
            w.TotalChargeSum = PlainCents(PQgetvalue(r, i, 12));
            w.PaymentDocId = number(i, 13);
            w.PaymentDate = PlainDate(PQgetvalue(r, i, 14));
            w.TotalPaidSum = PlainCents(PQgetvalue(r, i, 15));
            // Reads a comma-separated list: "12,15" adds 12, steps over the comma, adds 15 and
            // stops at the terminator. An empty list skips the loop.
            for (const char *b = PQgetvalue(r, i, 16); *b;) {
                char *end = nullptr;
                w.BillIds << std::strtoll(b, &end, 10);
                b = *end == ',' ? end + 1 : end;
            }
            // A single linked document also becomes the row's BillId, replacing what column 6
            // gave. With none or several, BillId stays as read.
            if (w.BillIds.size() == 1)
                w.BillId = w.BillIds.first();
            // A charge starts with its whole total as the rest, and a total of zero or below
            // counts as having none. Payment rows keep the defaults of TChargeRow.
            if (!w.IsPayment) {
                w.HasRest = w.TotalChargeSum > 0;
                w.RestSum = w.TotalChargeSum;
            }
            out.append(std::move(w));
        }
        rows = out.size();
        // The rows hold their own copies by now, so the result can go; without this each pass
        // would keep another full result in memory.
        PQclear(r);
    }
    State.counters["rows"] = double(rows);
}

} // namespace

// Both sides run exactly three passes, so their averages rest on the same number of runs.
BENCHMARK(BM_ChargesReport_Load)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ChargesReport_PlainLibpqRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The measured side also distributes the payments, while the reference only builds the rows, so
// that extra work has to fit into the 1.5 as well.
BVX_BENCH_GOAL("charges report, 200,000 rows (50,000 quick)", "BM_ChargesReport_Load", "BM_ChargesReport_PlainLibpqRows",
               "plain libpq: the same routine's rows in one result, made into the same program rows", 1.5);

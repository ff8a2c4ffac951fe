// Debtors and the journal of all clients (a tenth of every size quick). A 100,000-line debtor file imported through the
// routines (file and lines in one piece of work, the same file again replacing its lines),
// against COPY of the same lines into the lines table; the goal is 3x. And the journal of all
// clients for a month over 500,000 accounts (the month's operations of the filter's accounts read
// by the journal's routine into rows), against one hand-written join of the same rows and values
// read by plain libpq into the same rows; the goal is 1.5x.
// The rows live in a database of their own (bvx_debtors_bench, made from BROVIX_BENCH_DB).
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "payments/data/debtors.h"
#include "payments/data/journal_all_clients.h"

#include "base/ora_connection.h"

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace {

// The month's operations of the visible categories, counted by hand.
const char *kMonthCount = "select count(*) from brovix.joper j join brovix.accounts a on a.account_id = j.account_id "
                          "join brovix.account_cats ac on ac.account_cat = a.account_cat and ac.is_hidden = 0 "
                          "where j.oper_dt >= '2026-11-01' and j.oper_dt < '2026-12-01'";

const char *kBenchDb = "bvx_debtors_bench";
const int kLines = bvxbench::Sized(10000, 100000);
const int kAccounts = bvxbench::Sized(50000, 500000);
// A tenth of kAccounts at both sizes, so each client gets ten accounts.
const int kClients = bvxbench::Sized(5000, 50000);

using namespace bvxbench;

// Makes the database ready once per process, and the later benchmarks reuse the outcome. Target is
// asked before the state is looked at because each caller needs its own Host filled in, even when
// the work is already done.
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
    // Marked as failed until the last step is reached: if a step below throws, later calls return
    // false at once instead of trying again.
    state = -1;
    PGPtr c = BenchDatabase(Host, db, kBenchDb);
    // The count of accounts stands for the whole data set, journal included. That holds because
    // accounts and journal are committed together below.
    if (Scalar(c.get(), "select count(*) from accounts where name like 'JA-%'") != std::to_string(kAccounts)) {
        std::fprintf(stderr, "debtors_bench: generating %d accounts and their journal...\n", kAccounts);
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing");
        Exec(c.get(), "insert into account_cats (account_cat, name) values ('D', 'Дебетовый'), ('H', 'Скрытый') on conflict do nothing");
        Exec(c.get(), "update account_cats set is_hidden = 1 where account_cat = 'H'");
        Exec(c.get(), "insert into clients (client_id, code, name) select 950000000 + g, 'JA-' || g, 'Абонент ' || g "
                      "from generate_series(1, " + std::to_string(kClients) + ") g on conflict do nothing");
        // Account g goes to client 950000001 + g % kClients. With 50,000 clients, g = 49,999 gives
        // 950050000, the last client, and g = 50,000 wraps to 950000001, the first, so each id
        // made here has its client. Every fiftieth account is in the hidden category H: 10,000 of
        // 500,000, which the month's count and the hand-written join both leave out.
        Exec(c.get(), "insert into accounts (account_id, client_id, account_cat, name, currency) select 960000000 + g, "
                      "950000001 + g % " + std::to_string(kClients) + ", case when g % 50 = 0 then 'H' else 'D' end, 'JA-' || g, 'RUB' "
                      "from generate_series(1, " + std::to_string(kAccounts) + ") g");
        // Back to the login's own role, since session_replication_role is a setting that an
        // ordinary role may not change.
        Exec(c.get(), "reset role");
        // The journal is loaded as it stands; the balances it would move do not matter here.
        Exec(c.get(), "set local session_replication_role = replica");
        // Three operations for each account: 'I' in October, 'O' in November and in December. The
        // day offset g % 28 stays within 0 to 27, so no row slips into the next month. For g = 29
        // the November row is dated 2026-11-02 with an amount of 129 / 4 = 32.25. At full size
        // November holds 500,000 of these rows, 490,000 of them in the visible category.
        Exec(c.get(), "insert into joper (account_id, oper_type, ref_id, oper_dt, qty_sum, amount, remark) "
                      "select 960000000 + g, case when m = 0 then 'I' else 'O' end, 0, "
                      "timestamp '2026-10-01' + (m || ' months')::interval + ((g % 28) || ' days')::interval, "
                      "(100 + g % 50)::numeric / 4, (100 + g % 50)::numeric / 4, null "
                      "from generate_series(1, " + std::to_string(kAccounts) + ") g, generate_series(0, 2) m");
        Exec(c.get(), "commit");
        // After the commit, because vacuum cannot run inside a transaction.
        Exec(c.get(), "vacuum analyze brovix.joper");
        Exec(c.get(), "analyze brovix.accounts");
        Exec(c.get(), "analyze brovix.clients");
    }
    // Done in every process, also when the data was found ready: the login that runs the benchmark
    // needs a group, a person and rights of its own, and it may differ from the one that generated
    // the rows.
    Exec(c.get(), "begin");
    Exec(c.get(), "set role brovix_owner");
    Exec(c.get(), "insert into personal_groups (name, access_level) select 'Должники (bench)', 1 "
                  "where not exists (select 1 from personal_groups where name = 'Должники (bench)')");
    // session_user remains the connected login in spite of the set role above, so the person is
    // made for the login that Login later connects with, not for brovix_owner.
    Exec(c.get(), "insert into personal (last_name, user_login, user_active, personal_group_id) "
                  "select 'Должников', upper(session_user), 1, personal_group_id from personal_groups "
                  "where name = 'Должники (bench)' and not exists (select 1 from personal where user_login = upper(session_user))");
    Exec(c.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                  "select null, g.personal_group_id, o.obj_id, v.verb, 1 from app_sec_objects o, personal_groups g, "
                  "(values ('client_debts_files', 'C'), ('client_debts_files', 'E'), ('jt_client_debts', 'C')) v(code, verb) "
                  "where o.obj_code = v.code and o.application_id is null and g.name = 'Должники (bench)' "
                  "on conflict do nothing");
    Exec(c.get(), "reset role");
    Exec(c.get(), "commit");
    // Found complete by the next run, which then skips the generating.
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

// A connection through the program's own class, for the two measured routines; the reference
// benchmarks use plain libpq instead. It needs the database that Prepare makes, so Prepare must
// have succeeded first.
std::unique_ptr<TbvxOraConnection> Login(const QString &Host)
{
    bvxbench::App();
    auto c = std::make_unique<TbvxOraConnection>();
    c->SetDatabase(Host + QLatin1Char('/') + QString::fromLatin1(kBenchDb));
    c->SetLoginPrompt(lmNone);
    c->SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("1000"));
    c->Connect();
    return c;
}

QList<QVariantMap> FileLines()
{
    QList<QVariantMap> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i)
        lines << QVariantMap{{QStringLiteral("file_line_no"), i + 1},
                             {QStringLiteral("client_name"), QStringLiteral("JA-%1").arg(1 + i % kClients)},
                             {QStringLiteral("phones"), QStringLiteral("7916%1").arg(1000000 + i)},
                             {QStringLiteral("debt"), QStringLiteral("%1.%2").arg(100 + i % 50).arg(i % 100, 2, 10, QChar(u'0'))},
                             {QStringLiteral("date_on"), QDate(2026, 11, 30)},
                             {QStringLiteral("type_name"), QStringLiteral("Обзвон")}};
    return lines;
}

void BM_DebtorImport_Lines(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Login(host);
    // A second connection sees only what has been committed, so the count below also shows that
    // the import did not leave its lines in an open transaction.
    PGPtr check = Connect(host, kBenchDb);
    const QList<QVariantMap> lines = FileLines();
    for (auto _ : State) {
        // The same file each time: its lines are replaced, the file keeps its id.
        const qint64 id = TDebtorRoutines::ImportFile(db.get(), QStringLiteral("bench.csv"), QDateTime(QDate(2026, 12, 1), QTime(9, 0)),
                                                      "bench debtor file", lines);
        // The check is kept out of the measured time. A wrong count turns the result into an
        // error, so a fast but incomplete import cannot pass for a good one.
        State.PauseTiming();
        const std::string n = Scalar(check.get(), "select count(*) from brovix.client_debts_file_lines where client_debts_file_id = " +
                                                      std::to_string(id));
        if (n != std::to_string(kLines))
            State.SkipWithError(("lines imported: " + n).c_str());
        State.ResumeTiming();
    }
}

void BM_DebtorImport_CopyLines(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    // The reference's own file, made once and kept: each run replaces its lines.
    std::string file = Value(c.get(), "select min(client_debts_file_id) from client_debts_files where file_hash = 'copy'");
    // min gives a null, not an absent row, when there is no such file; it arrives here as an empty
    // text, and the file is then made.
    if (file.empty())
        file = Value(c.get(), "insert into client_debts_files (name, file_hash, actual) values ('copy.csv', 'copy', 0) "
                              "returning client_debts_file_id");
    // The text is built before the loop, so only the database's work is timed. Columns are parted
    // by tabs and must stand in the order of the column list in the copy command below.
    std::string data;
    for (int i = 0; i < kLines; ++i)
        data += file + "\t" + std::to_string(i + 1) + "\tJA-" + std::to_string(1 + i % kClients) + "\t7916" +
                std::to_string(1000000 + i) + "\t" + std::to_string(100 + i % 50) + "." + (i % 100 < 10 ? "0" : "") +
                std::to_string(i % 100) + "\t2026-11-30\t0\tОбзвон\n";
    for (auto _ : State) {
        // The delete and the copy share a transaction, so the file's lines are replaced as a
        // whole, as in the import this is compared with.
        Exec(c.get(), "begin");
        Exec(c.get(), "delete from client_debts_file_lines where client_debts_file_id = " + file);
        PGresult *r = PQexec(c.get(), "copy client_debts_file_lines (client_debts_file_id, file_line_no, client_name, phones, debt, "
                                      "date_on, type, type_name) from stdin");
        // This first result only says that the server is ready to take data; the outcome of the
        // copy comes after PQputCopyEnd.
        PQclear(r);
        PQputCopyData(c.get(), data.data(), int(data.size()));
        PQputCopyEnd(c.get(), nullptr);
        // libpq takes no further command on the connection until PQgetResult has returned null, so
        // the commit has to wait for this loop.
        while ((r = PQgetResult(c.get())))
            PQclear(r);
        Exec(c.get(), "commit");
    }
}

void BM_JournalAllClients_Month(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Login(host);
    // Counted once before the timing, over a connection that closes at the end of this statement.
    const qsizetype expected = std::stoll(Value(Connect(host, kBenchDb).get(), kMonthCount));
    // The end is the first moment of the next month and is not part of the period. The data tests
    // this: accounts with g % 28 = 0 have an operation at exactly 2026-12-01 00:00, so an end
    // taken as included would give more rows than expected.
    const QDateTime from(QDate(2026, 11, 1), QTime(0, 0)), to(QDate(2026, 12, 1), QTime(0, 0));
    for (auto _ : State) {
        const auto rows = TJournalAllClients::Rows(db.get(), {}, from, to);
        // Ends the transaction the read may have opened, so each pass starts from the same state;
        // it is part of the measured time.
        db->Rollback();
        if (rows.size() != expected)
            State.SkipWithError(("rows: " + std::to_string(rows.size())).c_str());
        benchmark::DoNotOptimize(rows.size());
    }
}

void BM_JournalAllClients_HandWrittenJoin(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    const int expected = std::stoi(Value(c.get(), kMonthCount));
    // Reads a fixed-width number at a given place without making a copy. In "2026-11-28 00:00:00",
    // From 5 and Len 2 take '1' and '1': 0 * 10 + 1 = 1, then 1 * 10 + 1 = 11.
    const auto num = [](const char *S, int From, int Len) {
        int v = 0;
        for (int i = From; i < From + Len && S[i]; ++i)
            v = v * 10 + (S[i] - '0');
        return v;
    };
    for (auto _ : State) {
        // PQexec returns once the whole result is in the client's memory, so the row count is
        // known and the list can be reserved in one go. The column numbers read below follow the
        // order of this select list.
        PGresult *r = PQexec(c.get(), "select j.joper_id, j.account_id, a.client_id, j.oper_dt, c.code, a.name, j.oper_type, "
                                      "coalesce(ot.name, case when j.bill_id is not null then 'Начисление' "
                                      "when j.payment_doc_id is not null then 'Платёж' end), j.amount, a.currency, j.remark "
                                      "from joper j "
                                      "join accounts a on a.account_id = j.account_id "
                                      "join account_cats ac on ac.account_cat = a.account_cat and ac.is_hidden = 0 "
                                      "join clients c on c.client_id = a.client_id "
                                      "left join oper_types ot on ot.oper_type = j.oper_type "
                                      "where j.oper_dt >= '2026-11-01' and j.oper_dt < '2026-12-01' order by j.oper_dt, j.joper_id");
        const int n = PQntuples(r);
        // Every value read into the same rows as the routine's, its time from the text by digits.
        QList<TJournalAllClients::TRow> out;
        out.reserve(n);
        for (int i = 0; i < n; ++i) {
            TJournalAllClients::TRow row;
            row.JoperId = std::strtoll(PQgetvalue(r, i, 0), nullptr, 10);
            row.AccountId = std::strtoll(PQgetvalue(r, i, 1), nullptr, 10);
            row.ClientId = std::strtoll(PQgetvalue(r, i, 2), nullptr, 10);
            const char *d = PQgetvalue(r, i, 3);
            // Relies on the server's ISO date style, year first, with each part at a fixed offset;
            // a fraction of a second would be left out.
            row.OperDt = QDateTime(QDate(num(d, 0, 4), num(d, 5, 2), num(d, 8, 2)), QTime(num(d, 11, 2), num(d, 14, 2), num(d, 17, 2)));
            row.ClientCode = QString::fromUtf8(PQgetvalue(r, i, 4));
            row.AccountName = QString::fromUtf8(PQgetvalue(r, i, 5));
            row.OperType = QString::fromUtf8(PQgetvalue(r, i, 6));
            row.OperTypeName = QString::fromUtf8(PQgetvalue(r, i, 7));
            // The amount stays as the server's text, so no rounding comes in through a
            // floating-point number.
            row.Sum = QString::fromUtf8(PQgetvalue(r, i, 8));
            row.Currency = QString::fromUtf8(PQgetvalue(r, i, 9));
            // For a null PQgetvalue gives an empty string, so the generated rows, whose remark is
            // null, get an empty remark.
            row.Remark = QString::fromUtf8(PQgetvalue(r, i, 10));
            out << row;
        }
        // Only now may the result go: the pointers from PQgetvalue point into it, and fromUtf8 has
        // copied the texts by this time.
        PQclear(r);
        if (n != expected)
            State.SkipWithError(("rows: " + std::to_string(n)).c_str());
        benchmark::DoNotOptimize(out.size());
    }
}

} // namespace

// The number of passes is fixed, so the library does not repeat these long runs to fill its
// minimum time. With one pass, the import replaces earlier lines only if a previous run left them
// in the kept database.
BENCHMARK(BM_DebtorImport_Lines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DebtorImport_CopyLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_JournalAllClients_Month)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_JournalAllClients_HandWrittenJoin)->Unit(benchmark::kMillisecond)->Iterations(2);

// The benchmarks are named here by strings, the measured one before its reference, so a renamed
// function has to be renamed here too; the compiler will not notice a mismatch.
BVX_BENCH_GOAL("debtor file, 100,000 lines imported (10,000 quick)", "BM_DebtorImport_Lines", "BM_DebtorImport_CopyLines",
               "COPY of the same lines into the lines table with its indexes, the file's earlier lines deleted first", 3.0);
BVX_BENCH_GOAL("journal of all clients, a month of 500,000 accounts (50,000 quick)", "BM_JournalAllClients_Month",
               "BM_JournalAllClients_HandWrittenJoin",
               "plain libpq: one hand-written join of the same month's rows and columns, every value read into the same rows", 1.5);

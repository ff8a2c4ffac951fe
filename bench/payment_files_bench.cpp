// Payment files and the bank's registry. A 50,000-line payment file (2,000 quick) imported
// through the routines (header and lines in one piece of work) and processed (the lines found,
// booked in batches, a line of a failed batch by reg_payment in its own savepoint), against the
// same file row, COPY of the same lines into the lines table and set-based inserts of the
// payments and their journal rows with the lines marked booked; the goal is 3x. After each run every line must be booked (no line lost,
// none twice); the run's file, lines, payments and journal rows are then taken back, untimed. And
// registry 4.1 over 200,000 accounts (10,000 quick) selected and made into the bank's file,
// against the same query by plain libpq and the same file made from its rows by hand; the goal
// is 1.5x.
// The rows live in a database of their own (bvx_payment_files_bench, made from BROVIX_BENCH_DB).
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "billing/data/bank_registries.h"
#include "payments/data/payment_files.h"

#include "base/ora_connection.h"

#include <QTemporaryDir>

#include <libpq-fe.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

const char *kBenchDb = "bvx_payment_files_bench";
const int kLines = bvxbench::Sized(2000, 50000);
constexpr int kAccounts = 1000;
const int kRegistryAccounts = bvxbench::Sized(10000, 200000);
const int kRegistryClients = kRegistryAccounts / 10;

using namespace bvxbench;

// The bench database: 1,000 accounts the file pays and a staff row for this login with the
// rights of payment files. The registry's 200,000 accounts are made by PrepareRegistry alone:
// the payment files do not read them, and making them outlasts a run of the file benchmarks.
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
    if (Scalar(c.get(), "select count(*) from accounts where name like 'PF-%'") != std::to_string(kAccounts)) {
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing");
        Exec(c.get(), "insert into account_cats (account_cat, name) values ('D', 'Дебетовый') on conflict do nothing");
        Exec(c.get(), "insert into payment_types (payment_type, name) values ('2', 'Безналичный расчёт') on conflict do nothing");
        Exec(c.get(), "insert into clients (client_id, code, name) values (920000001, 'PF-1', 'Файловый') on conflict do nothing");
        Exec(c.get(), "insert into accounts (account_id, client_id, account_cat, name, currency) select 920000000 + g, "
                      "920000001, 'D', 'PF-' || g, 'RUB' from generate_series(1, " + std::to_string(kAccounts) + ") g "
                      "on conflict do nothing");
        Exec(c.get(), "insert into personal_groups (name, access_level) select 'Разноска (bench)', 1 "
                      "where not exists (select 1 from personal_groups where name = 'Разноска (bench)')");
        Exec(c.get(), "insert into personal (last_name, user_login, user_active, personal_group_id) "
                      "select 'Разносчик', upper(session_user), 1, personal_group_id from personal_groups "
                      "where name = 'Разноска (bench)' and not exists (select 1 from personal where user_login = upper(session_user))");
        Exec(c.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                      "select null, g.personal_group_id, o.obj_id, v.verb, 1 from app_sec_objects o, personal_groups g, "
                      "(values ('reg_payment', 'C'), ('payment_files', 'C'), ('payment_file_lines', 'E')) v(code, verb) "
                      "where o.obj_code = v.code and o.application_id is null and g.name = 'Разноска (bench)' "
                      "on conflict do nothing");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
    }
    // A live database's payments before the file: without them the checks of the file's new
    // payments are planned for a table of a few rows and read the whole table for each line.
    if (Scalar(c.get(), "select count(*) from payment_docs where client_id = 920000001 and name = 'history'") != "20000") {
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "insert into accounts (account_id, client_id, account_cat, name, currency) values "
                      "(920009999, 920000001, 'D', 'HIST-PF', 'RUB') on conflict do nothing");
        Exec(c.get(), "with p as (insert into payment_docs (account_id, client_id, payment_dt, payment_sum, nds_sum, currency, "
                      "payment_type, name) select 920009999, 920000001, timestamp '2025-01-01' + g * interval '25 minutes', "
                      "10 + g % 90, 0, 'RUB', '2', 'history' from generate_series(1, 20000) g returning payment_doc_id, "
                      "payment_dt, payment_sum) insert into joper (account_id, oper_type, ref_id, oper_dt, qty_sum, payment_doc_id) "
                      "select 920009999, 'I', 0, payment_dt, payment_sum, payment_doc_id from p");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
    }
    Exec(c.get(), "vacuum analyze brovix.joper");
    Exec(c.get(), "vacuum analyze brovix.payment_docs");
    Exec(c.get(), "vacuum analyze brovix.payment_file_lines");
    Exec(c.get(), "analyze brovix.accounts");
    // Found complete by the next run, which then skips the generating.
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

// The bank's registry: 200,000 accounts with a service and an operation each, over Prepare's
// database.
bool PrepareRegistry(QString &Host)
{
    static std::mutex m;
    static int state = 0;
    if (!Prepare(Host))
        return false;
    std::lock_guard<std::mutex> lock(m);
    if (state)
        return state > 0;
    state = -1;
    PGPtr c = Connect(Host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    if (Scalar(c.get(), "select count(*) from accounts where remark like 'E0%'") != std::to_string(kRegistryAccounts)) {
        std::fprintf(stderr, "payment_files_bench: generating %d registry accounts...\n", kRegistryAccounts);
        const std::string clients = std::to_string(kRegistryClients);
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "insert into account_cats (account_cat, name) values ('S', 'Лицевой') on conflict do nothing");
        Exec(c.get(), "insert into clients (client_id, code, name) select 930000000 + g, 'R-' || g, 'Абонент ' || g "
                      "from generate_series(1, " + clients + ") g on conflict do nothing");
        Exec(c.get(), "insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing");
        Exec(c.get(), "insert into accounting_types (accounting_type, name) values ('C', 'Периодические') on conflict do nothing");
        Exec(c.get(), "insert into service_types (service_type_id, name, accounting_type, service_class) values "
                      "(201, 'Абонентская плата', 'C', 'T') on conflict do nothing");
        Exec(c.get(), "insert into contract_state_types (contract_state_id, name, code) values (6, 'Действует', 'ACTIVE') "
                      "on conflict do nothing");
        Exec(c.get(), "insert into client_contracts (contract_id, client_id, ident) values (930000001, 930000001, 'R-1') "
                      "on conflict do nothing");
        Exec(c.get(), "insert into service_groups (service_group_id, contract_id, name, service_class) values (930000001, 930000001, 'R', 'T') "
                      "on conflict do nothing");
        Exec(c.get(), "insert into accounts (account_id, client_id, account_cat, name, remark, currency, create_dt) "
                      "select 940000000 + g, 930000001 + g % " + clients + ", 'S', 'R-' || g, 'E0' || g, 'RUB', timestamp '2026-01-01' "
                      "from generate_series(1, " + std::to_string(kRegistryAccounts) + ") g");
        Exec(c.get(), "insert into services (service_id, service_group_id, service_type_id, currency) "
                      "select 940000000 + g, 930000001, 201, 'RUB' from generate_series(1, " +
                          std::to_string(kRegistryAccounts) + ") g");
        Exec(c.get(), "insert into accounts_services (service_id, account_id) select 940000000 + g, 940000000 + g "
                      "from generate_series(1, " + std::to_string(kRegistryAccounts) + ") g");
        Exec(c.get(), "insert into soper (service_id, oper_dt, amount) select 940000000 + g, timestamp '2026-12-05', 10 + g % 7 "
                      "from generate_series(1, " + std::to_string(kRegistryAccounts) + ") g");
        Exec(c.get(), "insert into joper (account_id, oper_type, ref_id, oper_dt, qty_sum, remark) "
                      "select 940000000 + g, 'I', 0, timestamp '2026-12-10', 100 + (g % 100) / 100.0, 'bench' "
                      "from generate_series(1, " + std::to_string(kRegistryAccounts) + ") g");
        Exec(c.get(), "insert into client_params (client_id, param_code, value) select 930000000 + g, 'A_SERVICE', "
                      "'г. Москва, ул. Тверская, ' || g || ', кв. ' || (g % 90) from generate_series(1, " + clients + ") g "
                      "on conflict do nothing");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
    }
    Exec(c.get(), "vacuum analyze brovix.joper");
    // Statistics as a live database has them: the registry's query and the functions it calls
    // per account are planned with them; planned for the empty tables of before, the service
    // balance of each account read every operation not yet billed.
    for (const char *t : {"accounts", "clients", "client_params", "services", "accounts_services", "soper"})
        Exec(c.get(), std::string("analyze brovix.") + t);
    // Found complete by the next run, which then skips the generating.
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

std::unique_ptr<TbvxOraConnection> Login(const QString &Host)
{
    bvxbench::App();
    auto c = std::make_unique<TbvxOraConnection>();
    c->SetDatabase(Host + QLatin1Char('/') + QString::fromLatin1(kBenchDb));
    c->SetLoginPrompt(lmNone);
    c->Connect();
    return c;
}

QList<QVariantMap> FileLines()
{
    QList<QVariantMap> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i)
        lines << QVariantMap{{QStringLiteral("file_line_no"), i + 1},
                             {QStringLiteral("account_no"), QStringLiteral("PF-%1").arg(1 + i % kAccounts)},
                             {QStringLiteral("summ"), QStringLiteral("%1.%2").arg(100 + i % 50).arg(i % 100, 2, 10, QChar(u'0'))},
                             {QStringLiteral("reestr_num"), QString::number(i + 1)},
                             {QStringLiteral("create_dt"), QDateTime(QDate(2026, 12, 1 + i % 28), QTime(0, 0))},
                             {QStringLiteral("payment_info"), QStringLiteral("Оплата по счёту %1").arg(i)}};
    return lines;
}

// Takes a run's file back: its payments' journal rows (their balances and month totals move
// back with them), the payments, the lines and the file.
void TakeBack(PGconn *C, const std::string &FileId)
{
    Exec(C, "begin");
    // The journal's triggers name their tables as the schema's search path finds them.
    Exec(C, "set local search_path = brovix, oracle, pg_catalog, public");
    Exec(C, "create temp table bench_gone on commit drop as select payment_doc_id from brovix.payment_file_lines "
            "where payment_file_id = " + FileId + " and payment_doc_id is not null");
    Exec(C, "delete from brovix.joper where payment_doc_id in (select payment_doc_id from bench_gone)");
    Exec(C, "delete from brovix.payment_file_lines where payment_file_id = " + FileId);
    Exec(C, "delete from brovix.payment_docs where payment_doc_id in (select payment_doc_id from bench_gone)");
    Exec(C, "delete from brovix.payment_files where payment_file_id = " + FileId);
    Exec(C, "commit");
}

void BM_PaymentFile_ImportAndProcess(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Login(host);
    PGPtr check = Connect(host, kBenchDb);
    const QList<QVariantMap> lines = FileLines();
    static int run = 0;
    for (auto _ : State) {
        const QByteArray bytes = QByteArray("bench file ") + QByteArray::number(++run) + QByteArray::number(qint64(time(nullptr)));
        const qint64 id = TPaymentFileRoutines::ImportFile(db.get(), QStringLiteral("U"), QStringLiteral("bench.txt"), QString(),
                                                           bytes, lines, true);
        State.PauseTiming();
        const std::string booked = Scalar(check.get(), "select count(distinct payment_doc_id) from brovix.payment_file_lines "
                                                       "where payment_file_id = " + std::to_string(id) +
                                                           " and process_type = 'x' and payment_doc_id is not null");
        if (booked != std::to_string(kLines))
            State.SkipWithError(("lines booked: " + booked).c_str());
        TakeBack(check.get(), std::to_string(id));
        State.ResumeTiming();
    }
}

// The same work by hand: the file's row, COPY of its lines, the payments and their journal rows in
// two set-based inserts, and the lines marked booked with their payment, client and account.
void BM_PaymentFile_CopyAndSetBasedInsert(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    static int run = 0;
    for (auto _ : State) {
        State.PauseTiming();
        const std::string hash = "copy " + std::to_string(++run) + " " + std::to_string(qint64(time(nullptr)));
        State.ResumeTiming();
        Exec(c.get(), "begin");
        const std::string file = Value(c.get(), "insert into payment_files (name, rec_count, payment_code, file_hash) values "
                                                "('bench.txt', " + std::to_string(kLines) + ", 'U', '" + hash +
                                                    "') returning payment_file_id");
        std::string data;
        data.reserve(size_t(kLines) * 80);
        for (int i = 0; i < kLines; ++i)
            data += file + "\t" + std::to_string(i + 1) + "\tPF-" + std::to_string(1 + i % kAccounts) + "\t" +
                    std::to_string(100 + i % 50) + "." + (i % 100 < 10 ? "0" : "") + std::to_string(i % 100) + "\t2026-12-" +
                    (1 + i % 28 < 10 ? "0" : "") + std::to_string(1 + i % 28) + "\t" + std::to_string(i + 1) +
                    "\tОплата по счёту " + std::to_string(i) + "\n";
        CopyIn(c.get(), "copy payment_file_lines (payment_file_id, file_line_no, account_no, summ, create_dt, reestr_num, "
                        "payment_info) from stdin", data);
        Exec(c.get(), "create temp table bench_booked on commit drop as with l as (select l.payment_file_line_id, a.account_id, "
                      "a.client_id, a.currency, l.create_dt, l.summ, l.payment_info, l.reestr_num, "
                      "nextval('payment_docs_seq') payment_doc_id from payment_file_lines l join accounts a on a.name = l.account_no "
                      "where l.payment_file_id = " + file + ") select * from l");
        Exec(c.get(), "insert into payment_docs (payment_doc_id, account_id, client_id, payment_dt, payment_sum, nds_sum, currency, "
                      "payment_type, payment_code, name, is_auto_reg, transaction_no) select payment_doc_id, account_id, client_id, "
                      "create_dt, summ - round(summ * 20 / 120, 2), round(summ * 20 / 120, 2), currency, '2', 'U', payment_info, 1, "
                      "reestr_num from bench_booked");
        Exec(c.get(), "insert into joper (account_id, oper_type, ref_id, oper_dt, qty_sum, remark, payment_doc_id) "
                      "select account_id, 'I', 0, create_dt, summ, payment_info, payment_doc_id from bench_booked");
        Exec(c.get(), "update payment_file_lines l set process_type = 'x', payment_doc_id = b.payment_doc_id, client_id = b.client_id, "
                      "account_id = b.account_id from bench_booked b where l.payment_file_line_id = b.payment_file_line_id");
        Exec(c.get(), "update payment_files set err_count = 0 where payment_file_id = " + file);
        Exec(c.get(), "commit");
        State.PauseTiming();
        TakeBack(c.get(), file);
        State.ResumeTiming();
    }
}

void BM_Reestr41_Written(benchmark::State &State)
{
    QString host;
    if (!PrepareRegistry(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Login(host);
    QTemporaryDir dir;
    for (auto _ : State) {
        const auto rows = TBankRegistries::Select(db.get(), TBankRegistries::TKind::Reestr41, QDate(2026, 12, 1));
        const QByteArray file = TBankRegistries::Format(TBankRegistries::TKind::Reestr41, rows, QDate(2026, 12, 28),
                                                        TBankRegistries::Sberbank());
        if (rows.size() < kRegistryAccounts)
            State.SkipWithError("registry rows missing");
        benchmark::DoNotOptimize(file.size());
    }
}

// Text as CP1251 by hand: ASCII as it is, the Russian letters by their place in the code page.
void AppendCp1251(std::string &Out, const QString &Text)
{
    for (const QChar ch : Text) {
        const char16_t u = ch.unicode();
        if (u < 0x80)
            Out += char(u);
        else if (u >= 0x0410 && u <= 0x044F)
            Out += char(0xC0 + (u - 0x0410));
        else if (u == 0x0401)
            Out += char(0xA8);
        else if (u == 0x0451)
            Out += char(0xB8);
        else
            Out += '?';
    }
}

// A decimal text without the zeros after its point ("12.50" is "12.5", "3.00" is "3").
std::string Short(std::string D)
{
    if (D.find('.') != std::string::npos) {
        while (!D.empty() && D.back() == '0')
            D.pop_back();
        if (!D.empty() && D.back() == '.')
            D.pop_back();
    }
    return D.empty() || D == "-0" ? "0" : D;
}

// The same file by hand: the registry's query by plain libpq with the file's total summed by the
// server, every row made into its line (the separator and line breaks taken out of the values)
// and the whole as CP1251.
void BM_Reestr41_FileByHand(benchmark::State &State)
{
    QString host;
    if (!PrepareRegistry(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    const auto clean = [](const char *V) {
        QString r = QString::fromUtf8(V);
        r.remove(u'\t').remove(u'\n').replace(u'\r', u' ').replace(u';', u',');
        return r;
    };
    for (auto _ : State) {
        PGresult *r = PQexec(c.get(), "select account_id, qty::text, fio, addres, (sum(qty) over ())::text "
                                      "from bvx_registries.reestr_4_1(date '2026-12-01')");
        const int n = PQntuples(r);
        std::string file = "#FILESUM " + Short(n ? PQgetvalue(r, 0, 4) : "0") + "\r\n#TYPE 1\r\n#SERVICE 1199100000\r\n#NOTE 28.12.2026\r\n";
        for (int i = 0; i < n; ++i) {
            AppendCp1251(file, clean(PQgetvalue(r, i, 0)));
            file += ';' + Short(PQgetvalue(r, i, 1)) + ";;;";
            AppendCp1251(file, clean(PQgetvalue(r, i, 2)));
            file += ';';
            AppendCp1251(file, clean(PQgetvalue(r, i, 3)));
            file += ";\r\n";
        }
        PQclear(r);
        if (n < kRegistryAccounts)
            State.SkipWithError("registry rows missing");
        benchmark::DoNotOptimize(file.size());
    }
}

} // namespace

BENCHMARK(BM_PaymentFile_ImportAndProcess)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PaymentFile_CopyAndSetBasedInsert)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Reestr41_Written)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Reestr41_FileByHand)->Unit(benchmark::kMillisecond)->Iterations(1);

BVX_BENCH_GOAL("payment file, 50,000 lines imported and booked (2,000 quick)", "BM_PaymentFile_ImportAndProcess",
               "BM_PaymentFile_CopyAndSetBasedInsert",
               "the file's row, COPY of its lines into the lines table, set-based inserts of the payments and journal rows, "
               "the lines marked booked", 3.0);
BVX_BENCH_GOAL("registry 4.1 over 200,000 accounts (10,000 quick)", "BM_Reestr41_Written", "BM_Reestr41_FileByHand",
               "plain libpq: the registry's query with its total, every row made into the same file line, CP1251 by hand", 1.5);

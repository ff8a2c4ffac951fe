// Payment files and the bank's registry. A 50,000-line payment file imported through the
// routines (header and lines in one piece of work) and processed (each line found, booked by
// reg_payment in its own savepoint), against COPY of the same lines plus one set-based insert of
// the payments and their journal rows; the goal is 3x. After each run every line must be booked
// (no line lost, none twice). And registry 4.1 over 200,000 accounts selected and written as
// the bank's file, against its query alone; the goal is 1.5x.
// The rows live in a database of their own (bvx_payment_files_bench, made from BROVIX_BENCH_DB).
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "payments/data/bank_registries.h"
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
constexpr int kLines = 50000;
constexpr int kAccounts = 1000;
constexpr int kRegistryAccounts = 200000;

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
    Exec(c.get(), "vacuum analyze brovix.joper");
    Exec(c.get(), "analyze brovix.accounts");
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
        std::fprintf(stderr, "payment_files_bench: generating 200,000 registry accounts...\n");
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "insert into account_cats (account_cat, name) values ('S', 'Лицевой') on conflict do nothing");
        Exec(c.get(), "insert into clients (client_id, code, name) select 930000000 + g, 'R-' || g, 'Абонент ' || g "
                      "from generate_series(1, 20000) g on conflict do nothing");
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
                      "select 940000000 + g, 930000001 + g % 20000, 'S', 'R-' || g, 'E0' || g, 'RUB', timestamp '2026-01-01' "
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
                      "'г. Москва, ул. Тверская, ' || g || ', кв. ' || (g % 90) from generate_series(1, 20000) g "
                      "on conflict do nothing");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
    }
    Exec(c.get(), "vacuum analyze brovix.joper");
    Exec(c.get(), "analyze brovix.accounts");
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

void BM_PaymentFile_ImportAndProcess50k(benchmark::State &State)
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
        const std::string booked = Scalar(check.get(), "select count(*) from brovix.payment_file_lines where payment_file_id = " +
                                                           std::to_string(id) + " and process_type = 'x' and payment_doc_id is not null");
        if (booked != std::to_string(kLines))
            State.SkipWithError(("lines booked: " + booked).c_str());
        State.ResumeTiming();
    }
}

void BM_PaymentFile_CopyAndSetBasedInsert50k(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    std::string data;
    for (int i = 0; i < kLines; ++i)
        data += std::to_string(i + 1) + "\tPF-" + std::to_string(1 + i % kAccounts) + "\t" + std::to_string(100 + i % 50) + "." +
                (i % 100 < 10 ? "0" : "") + std::to_string(i % 100) + "\t2026-12-" + (1 + i % 28 < 10 ? "0" : "") +
                std::to_string(1 + i % 28) + "\n";
    for (auto _ : State) {
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "create temp table bench_lines (n int, account_no text, summ numeric, dt timestamp) on commit drop");
        PGresult *r = PQexec(c.get(), "copy bench_lines from stdin");
        PQclear(r);
        PQputCopyData(c.get(), data.data(), int(data.size()));
        PQputCopyEnd(c.get(), nullptr);
        while ((r = PQgetResult(c.get())))
            PQclear(r);
        Exec(c.get(), "with p as (insert into payment_docs (account_id, client_id, payment_dt, payment_sum, nds_sum, currency, "
                      "payment_type, name) select a.account_id, a.client_id, l.dt, l.summ, 0, a.currency, '2', 'bench' "
                      "from bench_lines l join accounts a on a.name = l.account_no returning payment_doc_id, account_id, "
                      "payment_dt, payment_sum) insert into joper (account_id, oper_type, ref_id, oper_dt, qty_sum, remark, "
                      "payment_doc_id) select account_id, 'I', 0, payment_dt, payment_sum, 'bench', payment_doc_id from p");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
    }
}

void BM_Reestr41_200kAccountsWritten(benchmark::State &State)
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

void BM_Reestr41_ItsQuery(benchmark::State &State)
{
    QString host;
    if (!PrepareRegistry(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    for (auto _ : State) {
        PGresult *r = PQexec(c.get(), "select account_id, qty, fio, addres from bvx_registries.reestr_4_1(date '2026-12-01')");
        benchmark::DoNotOptimize(PQntuples(r));
        PQclear(r);
    }
}

} // namespace

BENCHMARK(BM_PaymentFile_ImportAndProcess50k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PaymentFile_CopyAndSetBasedInsert50k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Reestr41_200kAccountsWritten)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Reestr41_ItsQuery)->Unit(benchmark::kMillisecond)->Iterations(3);

BVX_BENCH_GOAL("payment file, 50,000 lines imported and booked", "BM_PaymentFile_ImportAndProcess50k", "BM_PaymentFile_CopyAndSetBasedInsert50k", "", 3.0);
BVX_BENCH_GOAL("registry 4.1 over 200,000 accounts", "BM_Reestr41_200kAccountsWritten", "BM_Reestr41_ItsQuery", "", 1.5);

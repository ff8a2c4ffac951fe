// The month of an operator: a generated operator (bvx_month_bench_<groups>, made from
// BROVIX_BENCH_DB and kept) of 100,000 subscribers' service groups on the kinds of plans the demo
// has (a phone plan by the minute, monthly, daily and quarterly charges, the monthly one from the
// group's package for some, a discount, a minimum payment, a promotion's bonus), and November's
// 10,000,000 calls in usage files of the exchange source's format (files of 1,000,000 lines). The
// month is lived on a copy of the operator made for the run, step by step, each step timed
// against its bare reference at the same size:
//  * loading the files (the loader against a COPY of the same files into staged_calls);
//  * rating in the machine's sessions (BILLING against the bare insert of the same rated rows in
//    as many sessions);
//  * the month's jobs (bvx_periodic.run_month against the bare insert of the journal rows it wrote,
//    with the schema's key checks and triggers on; the same insert with them off is shown beside);
//  * the bill run of every client in the machine's sessions (against the bare insert of the
//    documents and lines it made, in as many sessions, checked and unchecked as above);
//  * the PDF pack of every bill by the export in the machine's workers (against the same rows
//    read and a PDF of the same lines painted and inserted per document, in as many sessions);
//  * the debtors' list (its recalculation against the bare insert of the rows it made: the
//    debtors, their history rows and their details; checked and unchecked as above);
//  * the month's grouped statistics by zone and day (against the hand-written GROUP BY).
// Goals: each step within its ratio goal, the month within 2 times the sum of its references, the
// cost per call (per group for the steps that work groups) within 1.15 times of that of the run
// at a tenth of the size (the case before), and the peak memory of this process (its start and what
// the month adds to what it found) flat between the two. The quick run: 2,000 groups and 200,000
// calls, against 200 and 20,000.
#include <benchmark/benchmark.h>

#include "bench_goals.h"
#include "bench_libpq.h"
#include "bench_target.h"
#include "month_bill_pack.h"

#include "statistics/data/grouped_stats.h"

#include "base/db_records.h"

#include <libpq-fe.h>
#include <malloc.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using bvxbench::Connect;
using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Value;

struct TSize
{
    long Groups, Calls, FileLines;
};

// The run at a tenth of the size first: the cost per call and group of the full one is measured
// against it.
TSize SizeOf(int Big)
{
    return Big ? TSize{bvxbench::Sized(2000L, 100000L), bvxbench::Sized(200000L, 10000000L), bvxbench::Sized(100000L, 1000000L)}
               : TSize{bvxbench::Sized(200L, 10000L), bvxbench::Sized(20000L, 1000000L), bvxbench::Sized(100000L, 1000000L)};
}

int Sessions() { return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8); }

// The clients of a session's batch in the bill run.
constexpr long kBillBatch = 50;

// The operator: its plans and kinds of money; then its clients, each with a contract, an account
// and a service group with one number of the exchange source (201) and its services.
const char *kOperatorSql = R"(
insert into service_types (service_type_id, name, service_class, accounting_type) values
  (98301, 'Телефония (оператор)', 'T', 'T'), (98302, 'Абонплата (оператор)', 'T', 'C'),
  (98304, 'Скидка (оператор)', 'T', 'D'), (98305, 'Минимальный платёж (оператор)', 'T', 'A');
insert into tariff_plans (tariff_plan_id, name, service_class, currency, zone_group_id, round_len, tariff_units_qty,
                          begin_dt, is_active) values
  (98301, 'Город (оператор)', 'T', 'RUB', 4301, 2, 60, '2026-01-01', 1);
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, qty_units, start_dt, time_start,
                           time_end, is_active, no_tariff) values
  (98301, 98301, 4301, 4701, 1.50, '2026-01-01', '0000', '2400', 1, 0),
  (98302, 98301, 4703, 4701, 5.00, '2026-01-01', '0000', '2400', 1, 0);
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class) values
  (98301, 'Город (оператор)', 'RUB', 'T');
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt) values (98301, 98301, '2026-01-01');
insert into charge_plan_groups (charge_plan_group_id, name, currency, accounting_type, period) values
  (98301, 'Абонплата за месяц', 'RUB', 'C', 'MM'), (98302, 'Абонплата за день', 'RUB', 'C', 'DD'),
  (98303, 'Абонплата за квартал', 'RUB', 'C', 'Q');
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency) values
  (98301, 98301, '2026-01-01', 300.00, 'RUB'), (98302, 98302, '2026-01-01', 10.00, 'RUB'),
  (98303, 98303, '2026-01-01', 900.00, 'RUB');
insert into tariff_packages (tariff_package_id, name) values (98301, 'Пакет (оператор)');
insert into tariff_package_details (tariff_package_id, accounting_type, service_type_id, table_id) values
  (98301, 'C', 98302, 98301);
insert into stat_types (stat_type, name) values ('S', 'Сумма начислений') on conflict do nothing;
insert into discount_methods (discount_method_id, name, discount_type) values (98301, 'Десятая часть (оператор)', 'S');
insert into discount_details (discount_detail_id, discount_method_id, discount_func, value_from, value_to, b_value, is_vt_neq)
  values (98301, 98301, 'P', 0, -1, 10, '1');
insert into discount_plan_groups (discount_plan_group_id, name, currency, stat_type, period) values
  (98301, 'Скидка (оператор)', 'RUB', 'S', 'MM');
insert into discount_plans (discount_plan_id, discount_plan_group_id, begin_dt, discount_method_id, group_func) values
  (98301, 98301, '2026-01-01', 98301, 'S');
insert into discount_service_types (discount_plan_id, is_disc_srv_type, service_type_id) values
  (98301, '0', 98302), (98301, '1', 98302);
insert into minpaymt_plan_groups (minpaymt_plan_group_id, name, currency, stat_type, period, charge_type, calc_day) values
  (98301, 'Минимум (оператор)', 'RUB', 'S', 'MM', 'M', 1);
insert into minpaymt_plans (minpaymt_plan_id, minpaymt_plan_group_id, begin_dt, qty_sum, group_func) values
  (98301, 98301, '2026-01-01', 50, 'S');
insert into minpaymt_service_types (minpaymt_plan_id, service_type_id) values (98301, 98301);
insert into ads_actions (ads_action_id, name, begin_dt, end_dt, bonus_type, bonus_qty_units, bonus_currency) values
  (98301, 'Сто рублей (оператор)', '2026-11-01', '2026-11-30', 'C', 100, 'RUB');
insert into doc_types (doc_type_id, name, nds_usage, nds_rate, remake_keeps_number) values (98301, 'Счет (оператор)', 1, 20, 1);
insert into bill_entry_types (bill_entry_type_id, name) values (98301, 'Связь'), (98302, 'Абонентская плата');
insert into doc_entry_groups (doc_entry_group_id, doc_type_id) values (98301, 98301);
insert into doc_entry_types (doc_entry_group_id, entry_type_id, sort_order) values (98301, 98301, 1), (98301, 98302, 2);
insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id) values
  (98301, 98301, 98301), (98301, 98302, 98302), (98301, 98302, 98304), (98301, 98301, 98305);
)";

// The groups %A% ... %B% of the operator.
const char *kGroupsSql = R"(
insert into clients (client_id, code, name, begin_dt)
select 830000000 + i, 'ОП-' || i, 'Абонент ' || i, '2026-01-01' from generate_series(%A%, %B%) i;
insert into client_contracts (contract_id, client_id, ident, begin_dt)
select 830000000 + i, 830000000 + i, 'ОП-Д-' || i, '2026-01-01' from generate_series(%A%, %B%) i;
insert into accounts (account_id, client_id, contract_id, currency)
select 830000000 + i, 830000000 + i, 830000000 + i, 'RUB' from generate_series(%A%, %B%) i;
insert into service_groups (service_group_id, contract_id, name, begin_dt, account_id, service_class)
select 830000000 + i, 830000000 + i, 'Номер ' || i, '2026-01-01', 830000000 + i, 'T' from generate_series(%A%, %B%) i;
insert into client_wires (wire_id, name, source_id, service_group_id, wire_type, begin_dt, state_id)
select 830000000 + i, '4958' || lpad(i::text, 6, '0'), 201, 830000000 + i, 'P', '2026-01-01', 'A'
  from generate_series(%A%, %B%) i;
-- A fifth on the daily charge, a fifth on the quarterly one, the rest monthly: half of them
-- by the plan of the group's package.
insert into service_group_packages (service_group_id, tariff_package_id, begin_dt)
select 830000000 + i, 98301, '2026-01-01' from generate_series(%A%, %B%) i where i % 5 >= 2 and i % 2 = 1;
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id, is_active)
select 8300000000 + i * 10 + k, 830000000 + i, t, '2026-01-01', 'RUB', tab, 1
  from generate_series(%A%, %B%) i
 cross join lateral (values (1, 98301, 98301),
                            (2, 98302, case i % 5 when 0 then 98302 when 1 then 98303
                                                  else case when i % 2 = 1 then null else 98301 end end),
                            (4, case when i % 4 = 0 then 98304 end, 98301),
                            (5, case when i % 4 = 1 then 98305 end, 98301)) s(k, t, tab)
 where t is not null;
insert into service_bonuses (service_bonus_id, service_id, ads_action_id, qty_units, rest_units, begin_dt, expire_dt)
select 830000000 + i, 8300000000 + i * 10 + 2, 98301, 100, 100, '2026-11-05', null
  from generate_series(%A%, %B%) i where i % 10 = 0;
)";

std::string OperatorDb(const TSize &S) { return "bvx_month_bench_" + std::to_string(S.Groups); }

// The operator's database, generated once for the size and kept.
bool Prepare(QString &Host, const TSize &S)
{
    static std::map<long, int> state;
    QString db;
    if (!bvxbench::Target(Host, db))
        return false;
    int &st = state[S.Groups];
    if (st)
        return st > 0;
    st = -1;
    const std::string name = OperatorDb(S);
    PGPtr c = bvxbench::BenchDatabase(Host, db, name.c_str());
    if (bvxbench::Scalar(c.get(), "select count(*) from service_groups where service_group_id > 830000000")
        != std::to_string(S.Groups)) {
        std::fprintf(stderr, "operator_month_bench: generating an operator of %ld groups...\n", S.Groups);
        Exec(c.get(), "begin");
        Exec(c.get(), kOperatorSql);
        Exec(c.get(), "commit");
        // The groups in transactions of a chunk each: the numbers' name check locks each name
        // to its transaction's end, and the server's lock table does not hold 100,000 of them.
        constexpr long kChunk = 5000;
        for (long from = 1; from <= S.Groups; from += kChunk) {
            std::string sql = kGroupsSql;
            const auto put = [&](const char *Key, long V) {
                for (size_t at; (at = sql.find(Key)) != std::string::npos;)
                    sql.replace(at, 3, std::to_string(V));
            };
            put("%A%", from);
            put("%B%", std::min(S.Groups, from + kChunk - 1));
            Exec(c.get(), "begin");
            Exec(c.get(), sql);
            Exec(c.get(), "commit");
        }
        // The demo's own waiting records are not the operator's month.
        Exec(c.get(), "delete from staged_calls");
        Exec(c.get(), "vacuum analyze");
    }
    bvxbench::MarkGenerated(Host, name.c_str());
    st = 1;
    return true;
}

// File f of the month: its lines (after the heading) are the calls f * FileLines ... of the month,
// in the order of their times over November as an exchange writes them (each file takes up where
// the one before ended), 9 in 10 to Moscow (1.50 a minute), the rest to St Petersburg (5.00).
// Written to Path as an exchange leaves it on the disk: held in memory, its 50 MB would be this
// program's peak at every size and hide how the programs' own memory grows.
void WriteMonthFile(const TSize &S, long F, const std::string &Path)
{
    std::unique_ptr<FILE, int (*)(FILE *)> out(std::fopen(Path.c_str(), "wb"), &std::fclose);
    if (!out)
        throw std::runtime_error("cannot write " + Path);
    std::fputs("wire;phone;call_dt;duration;type\n", out.get());
    const long from = F * S.FileLines, to = std::min(S.Calls, from + S.FileLines);
    for (long g = from; g < to; ++g) {
        const long s = g * 2592000 / S.Calls;
        std::fprintf(out.get(), "4958%06ld;%s%07ld;2026-11-%02ld %02ld:%02ld:%02ld;%ld;L\n", 1 + g % S.Groups,
                     g % 10 == 9 ? "7812" : "7495", (g * 7919) % 10000000, 1 + s / 86400, s % 86400 / 3600,
                     s % 3600 / 60, s % 60, 1 + g % 300);
    }
    if (std::fflush(out.get()) != 0 || std::ferror(out.get()))
        throw std::runtime_error("cannot write " + Path);
}

// COPY ... FROM STDIN of a file, sent in pieces of a megabyte as the loader sends its files.
void CopyInFile(PGconn *C, const std::string &Sql, const std::string &Path)
{
    std::unique_ptr<FILE, int (*)(FILE *)> in(std::fopen(Path.c_str(), "rb"), &std::fclose);
    if (!in)
        throw std::runtime_error("cannot read " + Path);
    PGresult *r = PQexec(C, Sql.c_str());
    const bool started = PQresultStatus(r) == PGRES_COPY_IN;
    PQclear(r);
    if (!started)
        throw std::runtime_error(PQerrorMessage(C));
    std::vector<char> piece(1 << 20);
    bool sent = true;
    for (size_t n; sent && (n = std::fread(piece.data(), 1, piece.size(), in.get())) > 0;)
        sent = PQputCopyData(C, piece.data(), static_cast<int>(n)) == 1;
    const bool read = !std::ferror(in.get());
    PQputCopyEnd(C, sent && read ? nullptr : "the file was not sent whole");
    r = PQgetResult(C);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    while (PGresult *x = PQgetResult(C))
        PQclear(x);
    if (!ok || !sent || !read)
        throw std::runtime_error(std::string("copy of ") + Path + ": " + PQerrorMessage(C));
}

double Since(std::chrono::steady_clock::time_point T0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
}

template <typename F> double Timed(F &&Work)
{
    const auto t0 = std::chrono::steady_clock::now();
    Work();
    return Since(t0);
}

PGPtr Session(const QString &Host, const std::string &Db)
{
    PGPtr c = Connect(Host, QString::fromStdString(Db));
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    return c;
}

// Work(session, i, results) in n sessions started together; the seconds they took. The first
// error is thrown once all have ended; each session's last value is in Results.
template <typename F>
double Together(const QString &Host, const std::string &Db, int N, F Work, std::vector<std::string> *Results = nullptr)
{
    std::vector<PGPtr> conns;
    for (int i = 0; i < N; ++i)
        conns.push_back(Session(Host, Db));
    std::vector<std::string> errors(N), results(N);
    std::vector<std::thread> threads;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < N; ++i)
        threads.emplace_back([&, i] {
            try {
                results[i] = Work(conns[i].get(), i);
            } catch (const std::exception &e) {
                errors[i] = e.what();
            }
        });
    for (std::thread &t : threads)
        t.join();
    const double seconds = Since(t0);
    for (const std::string &e : errors)
        if (!e.empty())
            throw std::runtime_error(e);
    if (Results)
        *Results = results;
    return seconds;
}

std::string Columns(PGconn *C, const char *Table)
{
    return Value(C, std::string("select string_agg(quote_ident(attname), ', ' order by attnum) from pg_attribute "
                                "where attrelid = 'brovix.") + Table + "'::regclass and attnum > 0 and not attisdropped");
}

// The bare reference of a step that wrote the rows of Tables (each with the condition that picks
// them, and Share the expression that splits them over the sessions): in n sessions, each in a
// transaction rolled back at its end, the rows of its share deleted with the triggers off (the
// guards refuse to delete billed rows), then, timed, inserted again as they were. Twice: with the
// schema's key checks and triggers on, as every write of those rows must run them (the step's
// goal), and with them off, shown beside it. The tables are copied first, outside the timing.
struct TRows
{
    const char *Table, *Where, *Share;
};

// What the triggers of the checked inserts must do, seen in the first session before its
// rollback: Value (a query over the schema) moved by Moved (a query over the copies, share 0);
// and Kept, a query over the schema that reads the same after the rollbacks as before.
struct TFired
{
    std::string Value, Moved, What, Kept;
};

struct TRewrite
{
    double Checked = 0, Unchecked = 0;
};

TRewrite BareRewrite(const QString &Host, const std::string &Db, int N, const std::vector<TRows> &Tables,
                     const TFired &Fired, std::string &Wrong)
{
    PGPtr c = Session(Host, Db);
    const std::string kept = Fired.Kept.empty() ? std::string() : Value(c.get(), Fired.Kept);
    // The step has just written these rows: planned by the statistics of before it, the picking
    // of its rows reads the whole table again for each row (quadratic at the full size).
    for (const TRows &t : Tables)
        Exec(c.get(), std::string("analyze brovix.") + t.Table);
    for (size_t k = 0; k < Tables.size(); ++k)
        Exec(c.get(), "drop table if exists bench_copy_" + std::to_string(k) + "; create unlogged table bench_copy_"
                          + std::to_string(k) + " as select x.*, (" + Tables[k].Share + ") % " + std::to_string(N)
                          + " as bench_share from brovix." + Tables[k].Table + " x where " + Tables[k].Where);
    std::vector<std::string> cols;
    for (const TRows &t : Tables)
        cols.push_back(Columns(c.get(), t.Table));
    const auto rewrite = [&](bool Checked) {
        std::vector<double> each(N);
        std::vector<std::string> seen;
        Together(Host, Db, N, [&](PGconn *S, int i) {
            Exec(S, "begin");
            Exec(S, "set local session_replication_role = replica");
            // The later tables' rows go first, as their keys point at the earlier ones.
            for (size_t k = Tables.size(); k-- > 0;)
                Exec(S, std::string("delete from brovix.") + Tables[k].Table + " x where " + Tables[k].Where + " and ("
                            + Tables[k].Share + ") % " + std::to_string(N) + " = " + std::to_string(i));
            const bool watch = Checked && i == 0 && !Fired.Value.empty();
            std::string before;
            if (Checked)
                Exec(S, "set local session_replication_role = origin");
            if (watch)
                before = Value(S, "select coalesce((" + Fired.Value + "), 0)::text");
            each[i] = Timed([&] {
                for (size_t k = 0; k < Tables.size(); ++k)
                    Exec(S, std::string("insert into brovix.") + Tables[k].Table + " (" + cols[k] + ") select " + cols[k]
                                + " from bench_copy_" + std::to_string(k) + " where bench_share = " + std::to_string(i));
                // The deferred checks run now, as a commit would run them.
                if (Checked)
                    Exec(S, "set constraints all immediate");
            });
            std::string moved;
            if (watch) {
                const std::string delta = "coalesce((" + Fired.Value + "), 0) - '" + before + "'::numeric";
                moved = Value(S, "select (" + delta + ")::text || ' (expected ' || coalesce((" + Fired.Moved
                                     + ")::text, 'none') || ')' where " + delta + " is distinct from (" + Fired.Moved + ")");
            }
            Exec(S, "rollback");
            return moved;
        }, &seen);
        if (!seen.empty() && !seen[0].empty())
            Wrong += " the checked rewrite's triggers did not fire (" + Fired.What + " moved by " + seen[0] + ");";
        // The sessions started together; the slowest is the reference's time.
        return *std::max_element(each.begin(), each.end());
    };
    // The goal's one first: the other then meets the index entries the first left behind.
    TRewrite r;
    r.Checked = rewrite(true);
    r.Unchecked = rewrite(false);
    for (size_t k = 0; k < Tables.size(); ++k)
        Exec(c.get(), "drop table bench_copy_" + std::to_string(k));
    if (!Fired.Kept.empty())
        if (const std::string now = Value(c.get(), Fired.Kept); now != kept)
            Wrong += " the rewrite left " + Fired.What + " changed (" + now + ", were " + kept + ");";
    return r;
}

// A value of /proc/self/status in MB ("VmRSS", "VmHWM"), 0 when unknown.
double StatusMb(const char *Key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string key = std::string(Key) + ":";
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + key.size()) / 1024.0;
    return 0;
}

// The process as it started (its libraries loaded), and as the first month's run found it: in a
// run of every benchmark the cases before the months leave hundreds of MB resident, which would be
// the peak at both sizes and hide how the month's own memory grows. What the first month leaves
// (caches made once) still counts in the second, as in a program that runs only the months. Memory
// that earlier cases freed and the month reuses is not seen: the months alone give the exact figure.
const double gStartRssMb = StatusMb("VmRSS");
double gRunBaseMb = -1;

// The peak since the last reset as the program alone would reach it: its start plus what the
// months added over what the first of them found.
double PeakMb()
{
    return gStartRssMb + std::max(0.0, StatusMb("VmHWM") - gRunBaseMb);
}
void ResetPeak()
{
    // What earlier cases freed goes back to the system first, so that it is not counted as left.
    malloc_trim(0);
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    f.close();
    if (gRunBaseMb < 0)
        gRunBaseMb = StatusMb("VmRSS");
}

struct TStep
{
    const char *Name;
    bool PerCall; // its work grows with the calls, else with the groups
    double Goal;
    double Ours = 0, Reference = 0;
    double Unchecked = 0; // a bare rewrite's figure with the triggers and key checks off, shown beside
    void Set(const TRewrite &R)
    {
        Reference = R.Checked;
        Unchecked = R.Unchecked;
    }
};

// The steps of the last run at the tenth of the size: cost per unit of work, peak memory.
std::map<std::string, std::vector<double>> gSmallCost;
std::vector<double> gSmallPeak;

double Median(std::vector<double> V)
{
    if (V.empty())
        return 0;
    std::sort(V.begin(), V.end());
    return V.size() % 2 ? V[V.size() / 2] : (V[V.size() / 2 - 1] + V[V.size() / 2]) / 2;
}

// A bare rewrite's figure with its checks off, beside the checked one the goal takes.
std::string Unchecked(const TStep &S)
{
    if (S.Unchecked <= 0)
        return {};
    char t[128];
    std::snprintf(t, sizeof t, " (checked); unchecked, triggers and key checks off: %.2f s, %.2fx", S.Unchecked,
                  S.Ours / S.Unchecked);
    return t;
}

// What a step left wrong ("" when nothing).
std::string Expect(PGconn *C, const std::string &Sql, const std::string &Want, const char *What)
{
    const std::string got = bvxbench::Scalar(C, Sql);
    return got == Want ? std::string() : std::string(" ") + What + ": " + got + " (expected " + Want + ");";
}

void BM_OperatorMonth(benchmark::State &state)
{
    const int big = static_cast<int>(state.range(0));
    const TSize size = SizeOf(big);
    QString host;
    if (!Prepare(host, size)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    const int n = Sessions();
    const std::string run = "bvx_month_run";
    const std::string groups = "service_group_id between 830000001 and " + std::to_string(830000000 + size.Groups);
    const std::string clients = "client_id between 830000001 and " + std::to_string(830000000 + size.Groups);
    for (auto _ : state) {
        {
            PGPtr admin = Connect(host, "postgres");
            Exec(admin.get(), "drop database if exists " + run + " with (force)");
            Exec(admin.get(), "create database " + run + " template " + OperatorDb(size));
        }
        PGPtr c = Session(host, run);
        std::vector<TStep> steps = {{"load", true, 2.0}, {"rating", true, 1.5}, {"month jobs", false, 1.5},
                                    {"bill run", false, 2.0}, {"debtors", false, 3.0}, {"grouped statistics", true, 1.1}};
        std::string wrong;
        // Each step as it ends: a long run cut short still tells how far it came; the peak so far
        // tells which step raised it.
        const auto progress = [&](const TStep &S) {
            std::fprintf(stderr, "operator_month_bench: %ld groups, %ld calls: %s %.2f s against %.2f s%s; peak memory so far "
                                 "%.0f MB (resident now %.0f MB)\n",
                         size.Groups, size.Calls, S.Name, S.Ours, S.Reference, Unchecked(S).c_str(), PeakMb(),
                         StatusMb("VmRSS"));
        };
        ResetPeak();
        std::fprintf(stderr, "operator_month_bench: %ld groups: resident at the month's start %.0f MB (at the first "
                             "month's %.0f MB)\n", size.Groups, StatusMb("VmRSS"), gRunBaseMb);
        const auto month0 = std::chrono::steady_clock::now();

        // Loading: each file by the loader, its COPY into staged_calls beside it.
        const long files = (size.Calls + size.FileLines - 1) / size.FileLines;
        QTemporaryDir fileDir;
        if (!fileDir.isValid())
            throw std::runtime_error("no folder for the month's files");
        for (long f = 0; f < files; ++f) {
            // Read back from the disk's cache by both, inside their timings alike.
            const std::string text = fileDir.filePath(QStringLiteral("month-%1.cdr").arg(f)).toStdString();
            WriteMonthFile(size, f, text);
            steps[0].Reference += Timed([&] {
                Exec(c.get(), "begin");
                Exec(c.get(), "alter table staged_calls alter column source_id set default 201, "
                              "alter column service_class set default 'T'");
                CopyInFile(c.get(), "copy staged_calls (wire, phone, call_dt, value, call_type) from stdin "
                                          "with (format csv, delimiter ';', header)", text);
                Exec(c.get(), "rollback");
            });
            steps[0].Ours += Timed([&] {
                const std::string id = Value(c.get(), "select bvx_billing.begin_load()");
                CopyInFile(c.get(), "copy bvx_billing.file_lines (raw) from stdin with (format csv, "
                                          "delimiter E'\\x01', quote E'\\x02')", text);
                Value(c.get(), "select bvx_billing.load_lines(" + id + ", 201, 'month-" + std::to_string(f)
                                   + ".cdr', 0, 0)");
            });
            std::remove(text.c_str());
        }
        wrong += Expect(c.get(), "select count(*) from staged_calls", std::to_string(size.Calls), "staged");
        Exec(c.get(), "vacuum analyze staged_calls");
        progress(steps[0]);

        // Rating in the machine's sessions.
        std::vector<std::string> done;
        steps[1].Ours = Together(host, run, n, [&](PGconn *S, int) {
            Exec(S, "set bvx.rating_sessions = " + std::to_string(n));
            return Value(S, "call bvx_jobs.run_worker('BILLING', 0, null, null)");
        }, &done);
        long rated = 0;
        for (const std::string &d : done)
            rated += std::atol(d.c_str());
        if (rated != size.Calls)
            wrong += " rated " + std::to_string(rated) + " of " + std::to_string(size.Calls) + ";";
        // Every call priced: 9 in 10 at 1.50 a minute, the rest at 5.00, by the second.
        wrong += Expect(c.get(), "select count(*) from billing_calls where source_id = 201 and call_dt >= '2026-11-01' "
                                 "and call_dt < '2026-12-01' and wire like '4958%' and cost is not null",
                        std::to_string(size.Calls), "rated calls");
        {
            // The bare insert of the same rated rows, under other ids, in as many sessions.
            const std::string cols = Columns(c.get(), "billing_calls");
            const std::string shifted = Value(c.get(), "select string_agg(case when attname = 'call_id' then "
                                                       "'call_id + 900000000000' else quote_ident(attname) end, ', ' "
                                                       "order by attnum) from pg_attribute where attrelid = "
                                                       "'brovix.billing_calls'::regclass and attnum > 0 and not attisdropped");
            Exec(c.get(), "drop table if exists bench_rated; create unlogged table bench_rated as select c.*, "
                          "(hashtext(c.wire::text) & 63) % " + std::to_string(n) + " as share from billing_calls c "
                          "where c.source_id = 201 and c.wire like '4958%' and c.call_dt >= '2026-11-01' "
                          "order by date_trunc('month', c.call_dt), c.service_id, c.call_dt");
            std::vector<double> each(n);
            Together(host, run, n, [&](PGconn *S, int i) {
                Exec(S, "begin");
                Exec(S, "set local session_replication_role = replica");
                each[i] = Timed([&] {
                    Exec(S, "insert into billing_calls (" + cols + ") select " + shifted + " from bench_rated where share = "
                                + std::to_string(i));
                });
                Exec(S, "rollback");
                return std::string();
            });
            steps[1].Reference = *std::max_element(each.begin(), each.end());
            Exec(c.get(), "drop table bench_rated");
        }
        progress(steps[1]);
        // The rated records leave staged_calls: its pages go back to the disk, as the rolled-back
        // rows of the reference do from billing_calls.
        Exec(c.get(), "vacuum staged_calls");
        Exec(c.get(), "vacuum analyze billing_calls, billing_stat");

        // The month's jobs.
        steps[2].Ours = Timed([&] { Exec(c.get(), "select * from bvx_periodic.run_month('2026-11-01', null)"); });
        wrong += Expect(c.get(), "select (count(distinct s.service_group_id) = " + std::to_string(size.Groups)
                                     + ")::text from soper o join services s on s.service_id = o.service_id where s."
                                     + groups,
                        "true", "groups in the journal");
        // What they wrote: the journal rows, the usage operations' breakdown by tariff row and
        // the month's marks of the groups they brought up to date.
        const std::string journal = "service_id in (select service_id from brovix.services where " + groups + ")";
        const std::string breakdown = "x.soper_id in (select o.soper_id from brovix.soper o where o." + journal + ")";
        // Written outside the month's jobs, the journal rows note their groups' months changed.
        steps[2].Set(BareRewrite(host, run, 1, {{"soper", journal.c_str(), "x.soper_id"},
                                                {"soper_tariffs", breakdown.c_str(), "x.soper_id"},
                                                {"month_group_marks", "x.month = '2026-11-01'", "x.service_group_id"}},
                                 {"select count(*) from brovix.month_group_changes",
                                  "select count(distinct s.service_group_id) from brovix.services s where s.service_id in "
                                  "(select service_id from bench_copy_0 where bench_share = 0)",
                                  "the month notes", "select count(*)::text from brovix.month_group_changes"},
                                 wrong));
        Exec(c.get(), "vacuum analyze soper");
        progress(steps[2]);

        // The bill run of every client, in the machine's sessions: each session's clients in
        // batches of kBillBatch, each batch's groups by one call and committed, as a run of the
        // programs commits its batches (a transaction over the session's whole share would hold
        // its groups' keys and locks to its end).
        steps[3].Ours = Together(host, run, n, [&](PGconn *S, int i) {
            const long window = kBillBatch * n;
            for (long from = 830000001; from <= 830000000 + size.Groups; from += window) {
                const std::string ids = Value(
                    S, "select array(select sg.service_group_id from brovix.service_groups sg join brovix.client_contracts cc "
                       "on cc.contract_id = sg.contract_id where cc.client_id between " + std::to_string(from) + " and "
                           + std::to_string(std::min(from + window - 1, 830000000 + size.Groups)) + " and cc.client_id % "
                           + std::to_string(n) + " = " + std::to_string(i) + " order by 1)::text");
                Exec(S, "call bvx_make_bill.make_bills('" + ids + "', 98301, '2026-11-01', '2026-11-30', '2026-12-01', "
                        "null, 'all', 0)");
            }
            return std::string();
        });
        wrong += Expect(c.get(), "select count(distinct client_id) from bills where doc_type_id = 98301 and " + clients,
                        std::to_string(size.Groups), "clients billed");
        const std::string bills = "x.bill_id in (select b.bill_id from brovix.bills b where b.doc_type_id = 98301 and b."
                                  + clients + ")";
        const std::string billClient = "(select b.client_id from brovix.bills b where b.bill_id = x.bill_id)";
        // What the run wrote: the documents, their lines, the charges it marked billed (written
        // again as they are), the accounts' journal rows and the documents' protocol rows.
        // The journal rows move their accounts' balances by their amounts.
        steps[3].Set(BareRewrite(host, run, n, {{"bills", ("x.doc_type_id = 98301 and x." + clients).c_str(), "x.client_id"},
                                                {"doc_entries", bills.c_str(), billClient.c_str()},
                                                {"soper", bills.c_str(), billClient.c_str()},
                                                {"joper", bills.c_str(), billClient.c_str()},
                                                {"event_log_bills", bills.c_str(), billClient.c_str()}},
                                 {"select sum(a.balance) from brovix.accounts a where a.account_id in "
                                  "(select account_id from bench_copy_3 where bench_share = 0)",
                                  "select sum(amount) from bench_copy_3 where bench_share = 0", "the accounts' balances",
                                  "select (select sum(balance) from brovix.accounts where " + clients + ") || ' ' || "
                                  "(select sum(charges) || ' ' || sum(charges_n) from brovix.joper_months where " + clients + ")"},
                                 wrong));
        Exec(c.get(), "vacuum analyze bills, doc_entries, joper");
        progress(steps[3]);

        // The PDF pack of every bill of the run.
        {
            steps.push_back({"bill pack", false, 3.0});
            const bvxmonthpack::TResult pack =
                bvxmonthpack::Run(host, run, "doc_type_id = 98301 and " + clients, n);
            steps.back().Ours = pack.Ours;
            steps.back().Reference = pack.Reference;
            wrong += pack.Wrong;
            progress(steps.back());
        }

        // The debtors' list on the bill date.
        steps[4].Ours = Timed([&] {
            Exec(c.get(), "begin");
            Exec(c.get(), "call recreate_jt_client_debts('2026-12-15', null, null, null, null, null)");
            Exec(c.get(), "commit");
        });
        // A client owes its November bill, unpaid: a row each with the bill's rest, a detail each.
        const std::string owed = Value(c.get(), "select count(*) || ' ' || sum(total_sum - payed_sum) from bills "
                                                "where doc_type_id = 98301 and total_sum > payed_sum and " + clients);
        wrong += Expect(c.get(), "select count(*) || ' ' || sum(debt) from jt_client_debts where " + clients, owed, "debtors");
        wrong += Expect(c.get(), "select count(*) || ' ' || sum(x.debt) from jt_client_debts_details x join jt_client_debts d "
                                 "using (jt_client_debts_id) where d." + clients,
                        owed, "debtors' details");
        // The rows it made: the debtors, their history rows and their details.
        const std::string debtors = "x.jt_client_debts_id in (select d.jt_client_debts_id from brovix.jt_client_debts d where d."
                                    + clients + ")";
        // No triggers on these tables: their key checks only.
        steps[4].Set(BareRewrite(host, run, 1, {{"jt_client_debts", ("x." + clients).c_str(), "x.client_id"},
                                                {"jt_client_debts_history", ("x." + clients).c_str(), "x.client_id"},
                                                {"jt_client_debts_details", debtors.c_str(), "x.jt_client_debts_id"}},
                                 {}, wrong));
        progress(steps[4]);

        // The month's grouped statistics by zone and day, read whole as the page reads them. Each
        // read is the first of a session of its own: the first statement of a session pays for
        // reading the catalogue (5 to 8 ms of the 60 at the quick size), which in one session fell
        // on whichever ran first; and a select run before comes whole in one statement, not
        // through a cursor as the first does.
        {
            bvxbench::App();
            const auto session = [&](TbvxOraConnection &Db) {
                Db.SetDatabase(host + QLatin1Char('/') + QString::fromStdString(run));
                Db.SetLoginPrompt(lmNone);
                Db.SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("1000"));
                Db.Connect();
            };
            TbvxOraConnection page, bare;
            session(page);
            session(bare);
            TGroupedParams p;
            p.PeriodFrom = QDateTime(QDate(2026, 11, 1), QTime(0, 0));
            p.PeriodTo = QDateTime(QDate(2026, 11, 30), QTime(23, 0));
            p.GroupFields = {QStringLiteral("zone_id"), QStringLiteral("call_dt_day")};
            p.Columns = TGroupedStats::ShownAtFirst(p);
            size_t rows = 0;
            const auto ours = [&] { rows = TGroupedStats::Load(&page, p).Table.Rows.size(); };
            // The sums the page adds up over every record, the outgoing cost in the group's
            // currency among them; what the page adds per group (the zones' names, the cost with
            // VAT of each sum) is left to it.
            const auto reference = [&] {
                std::unique_ptr<TbuDBRecords> r = bare.Select(
                    QStringLiteral("select zone_id, currency, to_char(date_trunc('day', call_dt), 'YYYY-MM-DD'), "
                                   "cast(sum(cost) as text), cast(sum(value) as text), cast(sum(rated_value) as text), "
                                   "cast(case when count(*) filter (where cost_ext is not null "
                                   "and coalesce(curr_ext, currency) is distinct from currency) = 0 "
                                   "then sum(cost_ext) filter (where cost_ext is not null) end as text), "
                                   "count(*) filter (where cost <> 0), count(*) from billing_calls "
                                   "where call_dt >= timestamp '2026-11-01' and call_dt < timestamp '2026-12-01' "
                                   "and service_class = 'T' group by zone_id, currency, date_trunc('day', call_dt)"),
                    TbuDBQueryOptions(), QVariantList{});
                std::vector<QVariantList> out;
                for (; !r->Eof(); r->Next()) {
                    QVariantList row;
                    for (int i = 0; i < r->FieldCount(); ++i)
                        row << (r->IsNull(i) ? QVariant() : i < 1 ? QVariant(r->GetAsInteger(i)) : QVariant(r->GetAsString(i)));
                    out.push_back(std::move(row));
                }
                benchmark::DoNotOptimize(out.data());
            };
            steps[5].Ours = Timed(ours);
            steps[5].Reference = Timed(reference);
            if (rows == 0)
                wrong += " no grouped rows;";
            progress(steps[5]);
        }
        const double month = Since(month0);
        const double peak = PeakMb();
        c.reset();
        {
            PGPtr admin = Connect(host, "postgres");
            Exec(admin.get(), "drop database if exists " + run + " with (force)");
        }

        double ours = 0, refs = 0, growthCall = 0, growthGroup = 0;
        const TStep *largest = &steps[0];
        std::string table;
        for (const TStep &s : steps) {
            ours += s.Ours;
            refs += s.Reference;
            if (s.Ours > largest->Ours)
                largest = &s;
            const double ratio = s.Reference > 0 ? s.Ours / s.Reference : 0;
            std::string key(s.Name);
            std::replace(key.begin(), key.end(), ' ', '_');
            state.counters[key + "_ratio"] = ratio;
            state.counters[key + "_s"] = s.Ours;
            const double unit = s.Ours / double(s.PerCall ? size.Calls : size.Groups);
            if (!big) {
                gSmallCost[key].push_back(unit);
            } else if (const double small = Median(gSmallCost[key]); small > 0) {
                double &g = s.PerCall ? growthCall : growthGroup;
                g = std::max(g, unit / small);
            }
            if (s.Unchecked > 0)
                state.counters[key + "_unchecked_ratio"] = s.Ours / s.Unchecked;
            char line[384];
            std::snprintf(line, sizeof line, "  %-20s %9.2f s against %9.2f s, %.2fx (goal <= %.1f)%s\n", s.Name, s.Ours,
                          s.Reference, ratio, s.Goal, Unchecked(s).c_str());
            table += line;
        }
        state.SetIterationTime(month);
        // The goal's ratio is the full run's; the run at a tenth reports its own under another name.
        state.counters[big ? "ratio" : "month_ratio"] = refs > 0 ? ours / refs : 0;
        state.counters["month_s"] = month;
        state.counters["peak_mb"] = peak;
        if (!big) {
            gSmallPeak.push_back(peak);
        } else {
            state.counters["per_call_growth"] = growthCall;
            state.counters["per_group_growth"] = growthGroup;
            state.counters["memory_growth"] = Median(gSmallPeak) > 0 ? peak / Median(gSmallPeak) : 0;
        }
        char head[512];
        std::snprintf(head, sizeof head,
                      "The month of an operator, %ld groups and %ld calls in %d sessions: %.0f s of wall time (%.1f min), "
                      "its steps %.0f s against %.0f s of their references (%.2fx, goal <= 2); the largest step: %s, "
                      "%.0f s; peak memory of the program %.0f MB\n",
                      size.Groups, size.Calls, n, month, month / 60, ours, refs, refs > 0 ? ours / refs : 0,
                      largest->Name, largest->Ours, peak);
        std::fprintf(stderr, "operator_month_bench: %s%s%s%s\n", head, table.c_str(), wrong.empty() ? "" : "  WRONG:",
                     wrong.c_str());
        if (big) {
            // For the summary of the run: the month's wall time and its largest step.
            if (const char *dir = std::getenv("BROVIX_BENCH_RESULTS"); dir && *dir) {
                QDir().mkpath(QString::fromUtf8(dir));
                QFile f(QDir(QString::fromUtf8(dir)).filePath(QStringLiteral("operator_month.txt")));
                if (f.open(QIODevice::Append))
                    f.write((std::string(head) + table).c_str());
            }
        }
        // Wrong, not skipped: the library's statistics crash when only a first repetition is skipped.
        if (!wrong.empty())
            bvxbench::Wrong(state, "the month did not add up:" + wrong);
    }
}
BENCHMARK(BM_OperatorMonth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

const bool kMonthGoals = [] {
    const std::string file = bvxbench::SourceName(__FILE__);
    const std::string name = "BM_OperatorMonth/1";
    const auto limit = [&](const std::string &What, const char *Counter, const std::string &Does, double Within,
                           bvxbench::TGoalKind Kind = bvxbench::TGoalKind::AtMost) {
        bvxbench::AddGoal({file, "month of an operator (100,000 groups, 10M calls; 2,000 and 200,000 quick): " + What,
                           name, {}, Does, Within, Kind, Counter});
    };
    bvxbench::AddGoal({file, "month of an operator (100,000 groups, 10M calls; 2,000 and 200,000 quick), the whole month",
                       name, {}, "the sum of the steps' bare references at the same size", 2.0,
                       bvxbench::TGoalKind::OwnRatio, {}});
    limit("loading", "load_ratio", "COPY of the same files into staged_calls", 2.0);
    limit("rating in the machine's sessions", "rating_ratio",
          "the bare insert of the same rated rows in as many sessions", 1.5);
    limit("the month's jobs", "month_jobs_ratio",
          "the bare insert of the journal rows they wrote, key checks and triggers on (month_jobs_unchecked_ratio: off)",
          1.5);
    limit("the bill run of every client", "bill_run_ratio",
          "the bare insert of the documents and lines it made, in as many sessions, key checks and triggers on "
          "(bill_run_unchecked_ratio: off)",
          2.0);
    limit("the PDF pack of every bill", "bill_pack_ratio",
          "the same documents' rows read and a PDF of the same lines painted and inserted per document, in as many "
          "sessions", 3.0);
    limit("the debtors' list", "debtors_ratio",
          "the bare insert of the rows it made: debtors, their history and details, key checks on "
          "(debtors_unchecked_ratio: off)",
          3.0);
    limit("grouped statistics by zone and day", "grouped_statistics_ratio",
          "the hand-written GROUP BY of the same month and sums over its records, read the same way", 1.1);
    limit("cost per call against the run at a tenth", "per_call_growth",
          "the worst step by calls: its time per call over that of the run at a tenth of the size", 1.15);
    limit("cost per group against the run at a tenth", "per_group_growth",
          "the worst step by groups: its time per group over that of the run at a tenth of the size", 1.15);
    limit("peak memory against the run at a tenth", "memory_growth",
          "this program's peak resident memory over that of the run at a tenth of the size", 1.15);
    return true;
}();

} // namespace

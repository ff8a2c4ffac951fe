// Older complaints on a generated database (bvx_complaints_bench, made from BROVIX_BENCH_DB):
// 500,000 complaints (50,000 in the quick run) over the clients there, every fifth with two
// remarks and every tenth with a file, the replies in threads. The list of all complaints through
// the module's routine, with both counts, read into its rows, against the bare select of the
// complaints' columns, the client's name and both counts through libpq read into the same rows
// (goal 2: like with like, each side makes the program's rows of what it reads); the bare select
// left in libpq's result is reported beside it. Generation runs once with the triggers off; the
// database is kept for later runs.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "requests/data/older_complaints.h"

#include <libpq-fe.h>

#include <QTimeZone>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>

namespace {

const char *kBenchDb = "bvx_complaints_bench";
// Also the count Prepare expects to find, so the quick and the full run each ask for their own
// amount of data.
const int kComplaints = bvxbench::Sized(50000, 500000);

using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

// Makes sure the database holds exactly kComplaints generated complaints and fills Host. False
// means that no host is given or that an earlier attempt in this process did not get to the end.
bool Prepare(QString &Host)
{
    // 0 is not tried, 1 ready, -1 failed.
    static int state = 0;
    QString db;
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    // Stays at failed if an exception leaves the function, so a later call does not repeat the
    // attempt.
    state = -1;
    PGPtr c = bvxbench::BenchDatabase(Host, db, kBenchDb);
    const std::string n = std::to_string(kComplaints);
    // Compared for equality, not for "enough": 500,000 rows left by a full run do not suit a quick
    // run wanting 50,000, and the data is made anew.
    if (Scalar(c.get(), "select count(*) from complaints where complaint_id > 100000000") != n) {
        std::fprintf(stderr, "older_complaints_bench: generating %d complaints...\n", kComplaints);
        Exec(c.get(), "begin");
        // In this mode ordinary triggers do not fire, including those behind foreign keys, so the
        // statements below must refer to existing rows by themselves. "local" ends the setting
        // with the transaction.
        Exec(c.get(), "set local session_replication_role = replica");
        // Remarks and files are deleted explicitly because foreign key cascades are triggers too
        // and do not run now. Only generated ids, above 100000000, are touched.
        Exec(c.get(), "delete from complaint_remarks where complaint_id > 100000000");
        Exec(c.get(), "delete from complaint_files where complaint_id > 100000000");
        Exec(c.get(), "delete from complaints where complaint_id > 100000000");
        Exec(c.get(), "insert into complaint_states (state_code, name, position, color, readonly) values "
                      "('b.new', 'Новое', 1, 255, 0), ('b.done', 'Закрыто', 2, 8421504, 1) on conflict do nothing");
        Exec(c.get(), "insert into complaint_methods (method_code, name, value_name) values ('b.web', 'Кабинет', 'Логин') "
                      "on conflict do nothing");
        // Numbers the clients from 0 without gaps so that the next insert can pick one by a
        // remainder; client ids themselves may have holes.
        Exec(c.get(), "create temp table bench_clients as select row_number() over (order by client_id) - 1 n, client_id "
                      "from clients");
        // The remainders of g spread the values. For g = 12 the state is 'b.done', the direction
        // 'O', the manager is set and the parent is complaint 11. A parent's g is never a multiple
        // of 3, so each generated reply hangs on a complaint without a parent. With 10 clients, g
        // = 12 goes to the client numbered 2.
        Exec(c.get(), "insert into complaints (complaint_id, client_id, create_dt, complaint_dt, subject, message, "
                      "state_code, method_code, value, direction, owner, manager, parent_complaint_id) "
                      "select 100000000 + g, bc.client_id, timestamp '2026-01-01' + g * interval '1 minute', "
                      "timestamp '2026-01-01' + g * interval '1 minute', 'Тема ' || g % 1000, 'Текст обращения ' || g, "
                      "case when g % 4 = 0 then 'b.done' else 'b.new' end, 'b.web', 'login' || g % 5000, "
                      "case when g % 3 = 0 then 'O' else 'I' end, p.personal_id, "
                      "case when g % 2 = 0 then p.personal_id end, "
                      "case when g % 3 = 0 then 100000000 + g - 1 end "
                      "from generate_series(1, " + n + ") g "
                      "join bench_clients bc on bc.n = g % (select count(*) from bench_clients) "
                      "cross join (select min(personal_id) personal_id from personal) p");
        // Two remarks for g = 5, 10, 15 and so on: 200,000 in the full run, 20,000 in the quick
        // one.
        Exec(c.get(), "insert into complaint_remarks (complaint_id, create_dt, owner, remark) "
                      "select 100000000 + g, timestamp '2026-06-01' + k * interval '1 second', p.personal_id, "
                      "'Примечание ' || k from generate_series(5, " + n + ", 5) g, generate_series(1, 2) k, "
                      "(select min(personal_id) personal_id from personal) p");
        // A single small file serves all links below; the list counts links and needs no contents.
        Exec(c.get(), "insert into files (file_id, file_name, file_date, rawdata, file_size) "
                      "values (900000001, 'bench.txt', localtimestamp(0), 'x', 1) on conflict do nothing");
        // 50,000 links in the full run, 5,000 in the quick one. Each tenth complaint is also a
        // fifth one, so a generated complaint with a file has remarks as well.
        Exec(c.get(), "insert into complaint_files (complaint_id, file_id) "
                      "select 100000000 + g, 900000001 from generate_series(10, " + n + ", 10) g");
        // Vacuum cannot run inside a transaction block, so the commit comes first.
        Exec(c.get(), "commit");
        Exec(c.get(), "vacuum analyze complaints");
        Exec(c.get(), "vacuum analyze complaint_remarks");
        Exec(c.get(), "vacuum analyze complaint_files");
    }
    // Kept for the next run: it finds the data and skips generating.
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

// Opens the program's own kind of connection to the generated database, given as "host/database"
// and with the login prompt off. The settings are made before Connect, and the caller owns the
// result.
std::unique_ptr<TbvxOraConnection> Ours(const QString &Host)
{
    bvxbench::App();
    auto c = std::make_unique<TbvxOraConnection>();
    c->SetDatabase(Host + QLatin1Char('/') + QString::fromLatin1(kBenchDb));
    c->SetLoginPrompt(lmNone);
    c->SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("1000"));
    c->Connect();
    return c;
}

using Clock = std::chrono::steady_clock;

// Runs the callable once and returns the wall time in seconds; the steady clock does not jump when
// the system time is set.
template <typename F>
double Seconds(F &&Run)
{
    const auto t0 = Clock::now();
    Run();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Times three ways of reading the same list by itself: the module's routine, the bare select made
// into rows, and the bare select alone. All three run in every iteration, so slow moments of the
// machine fall on each side, and the ratio is taken from the sums.
void BM_AllOlderComplaintsWithCounts(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    auto ours = Ours(host);
    PGPtr bare = bvxbench::Connect(host, kBenchDb);
    Exec(bare.get(), "set search_path = brovix, oracle, pg_catalog, public");
    // No condition is set on it, as the bare select has none either.
    TComplaintFilter f;
    long rows = 0;
    // The returned list is built and destroyed inside the timed call, just as the list in runBare
    // is.
    auto runOurs = [&] { rows = TOlderComplaints::List(ours.get(), f).size(); };
    // Remarks and files are counted per complaint before they are joined. Joined directly, two
    // remarks and one file would give two rows and count the file twice. The date is written in a
    // fixed layout because runBare reads it by position.
    const char *bareSql = "select cm.complaint_id, cm.parent_complaint_id, cm.client_id, c.name, cm.manager, "
                          "cm.owner, to_char(cm.complaint_dt, 'YYYY-MM-DD\"T\"HH24:MI:SS'), cm.person_name, cm.direction, "
                          "cm.state_code, cm.method_code, cm.value, cm.subject, cm.message, rc.n, fc.n "
                          "from complaints cm join clients c on c.client_id = cm.client_id "
                          "left join (select complaint_id, count(*) n from complaint_remarks group by complaint_id) rc "
                          "on rc.complaint_id = cm.complaint_id "
                          "left join (select complaint_id, count(*) n from complaint_files group by complaint_id) fc "
                          "on fc.complaint_id = cm.complaint_id";
    // Looked up once here, so that it is not part of the timed conversion.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    long bareRows = 0;
    // The same rows made of the bare select's cells.
    auto runBare = [&] {
        PGresult *r = PQexec(bare.get(), bareSql);
        const int n = PQntuples(r);
        QList<TComplaintRow> out;
        // The length comes from libpq; a null cell has length 0 and becomes an empty string.
        const auto text = [r](int Row, int Col) { return QString::fromUtf8(PQgetvalue(r, Row, Col), PQgetlength(r, Row, Col)); };
        // Null becomes 0. That covers complaints without a parent or manager, and the counts of
        // complaints that have no remarks or files.
        const auto number = [r](int Row, int Col) { return PQgetisnull(r, Row, Col) ? 0 : std::atoll(PQgetvalue(r, Row, Col)); };
        for (int i = 0; i < n; ++i) {
            TComplaintRow x;
            x.Id = number(i, 0);
            x.ParentId = number(i, 1);
            x.ClientId = number(i, 2);
            x.ClientName = text(i, 3);
            x.Manager = number(i, 4);
            x.Owner = number(i, 5);
            const char *t = PQgetvalue(r, i, 6);
            // In "2026-01-01T00:05:00" the year starts at 0, the month at 5, the day at 8, the
            // hour at 11, the minute at 14 and the second at 17; atoi stops at the separator after
            // each.
            x.Dt = QDateTime(QDate(std::atoi(t), std::atoi(t + 5), std::atoi(t + 8)),
                             QTime(std::atoi(t + 11), std::atoi(t + 14), std::atoi(t + 17)), zone);
            x.PersonName = text(i, 7);
            x.Direction = text(i, 8);
            x.StateCode = text(i, 9);
            x.MethodCode = text(i, 10);
            x.Value = text(i, 11);
            x.Subject = text(i, 12);
            x.Message = text(i, 13);
            x.CommentsCount = int(number(i, 14));
            x.FilesCount = int(number(i, 15));
            out.append(std::move(x));
        }
        bareRows = out.size();
        PQclear(r);
    };
    // Executes and drops the result, which leaves the server's work and the transfer without the
    // making of rows.
    auto runBareOnly = [&] { PQclear(PQexec(bare.get(), bareSql)); };
    // One untimed run of each side first, so that cold caches and other first-call costs stay out
    // of the sums.
    runOurs();
    runBare();
    double o = 0, b = 0, bo = 0;
    long n = 0;
    // The framework's own time covers all three calls together, so the separate sums are what the
    // comparison uses.
    for (auto _ : state) {
        o += Seconds(runOurs);
        b += Seconds(runBare);
        bo += Seconds(runBareOnly);
        ++n;
    }
    // 900 ms in all against 600 ms gives 1.5. A zero sum yields 0 instead of a division by zero.
    const double ratio = b > 0 ? o / b : 0;
    // The row count is that of the module's list; the bare select's count is printed beside it
    // below, so a difference in what was read shows.
    state.counters["rows"] = double(rows);
    state.counters["ours_ms"] = 1000 * o / double(n);
    state.counters["bare_ms"] = 1000 * b / double(n);
    state.counters["ratio"] = ratio;
    // The same 2.0 stands in the message below and in the goal at the end of the file; change them
    // together.
    state.counters["goal"] = 2.0;
    state.counters["bare_result_ms"] = 1000 * bo / double(n);
    std::fprintf(stderr, "all older complaints with counts (%ld rows, bare %ld): %.2f ms against %.2f ms, ratio %.2f "
                 "(goal 2.0)%s; the bare select alone %.2f ms (%.2f)\n",
                 rows, bareRows, 1000 * o / double(n), 1000 * b / double(n), ratio, ratio <= 2.0 ? "" : " -- over the goal",
                 1000 * bo / double(n), bo > 0 ? o / bo : 0);
}

} // namespace

// Three iterations in both sizes, on top of the untimed first run.
BENCHMARK(BM_AllOlderComplaintsWithCounts)->Unit(benchmark::kMillisecond)->Iterations(3);

// Names one benchmark and no second one, since the ratio is worked out inside it and given in its
// counters.
BVX_BENCH_OWN_GOAL("all older complaints with counts, 500,000 (50,000 quick)", "BM_AllOlderComplaintsWithCounts",
                   "plain libpq: the complaints' columns and client names made into the same rows", 2.0);

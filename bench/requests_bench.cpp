// Requests and stored files on a generated database (bvx_requests_bench, made from
// BROVIX_BENCH_DB): 200,000 requests created in one month (40,000 in the quick run), with
// relations and comments.
// - the requests list of that month through the module's routine, read into its rows, against
//   the bare select of the same requests' columns and client names through libpq made into the
//   same rows, with the states', types' and staff's names looked up (goal 2);
// - a 100 MB file (20 MB quick) attached to a request and read back through the module's
//   routines, against a raw libpq bytea insert, select and delete with binary parameters and
//   results (goal 1.5).
// Generation runs once with the triggers off; the database is kept for later runs.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "requests/data/request_routines.h"

#include <libpq-fe.h>

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

const char *kBenchDb = "bvx_requests_bench";
// The request count also decides whether stored data is reused: switching between the quick and
// the full run changes it and causes a new generation.
const int kRequests = bvxbench::Sized(40000, 200000), kFileMB = bvxbench::Sized(20, 100);

using bvxbench::Connect;
using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

// Makes the database ready once per process and fills Host on every successful call. It returns
// false when no target is configured or when an earlier attempt did not finish; callers then skip
// their measurement.
bool Prepare(QString &Host)
{
    // 0 means not tried, -1 started but not finished, 1 ready.
    static int state = 0;
    QString db;
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    // Set before any work, so an exception further down leaves -1 behind and a later benchmark
    // does not try again.
    state = -1;
    PGPtr c = bvxbench::BenchDatabase(Host, db, kBenchDb);
    // Generated requests are recognised by ids above 100,000,000. The count must match exactly; a
    // smaller or larger set left by another run size is deleted and made anew.
    if (Scalar(c.get(), "select count(*) from iz36_cmplnts where cmplnt_id > 100000000") != std::to_string(kRequests)) {
        std::fprintf(stderr, "requests_bench: generating %d requests...\n", kRequests);
        Exec(c.get(), "begin");
        // Lasts until the commit. In this mode ordinary triggers do not fire, including those that
        // enforce foreign keys, so nothing cascades: relations and comments are deleted
        // explicitly, and derived columns have to be filled by hand.
        Exec(c.get(), "set local session_replication_role = replica");
        Exec(c.get(), "delete from iz36_cmplnt_rels where a_cmplnt_id > 100000000");
        Exec(c.get(), "delete from iz36_cmplnt_remarks where cmplnt_id > 100000000");
        Exec(c.get(), "delete from iz36_cmplnts where cmplnt_id > 100000000");
        // The lookup rows have fixed ids and are not deleted before a new generation, so on a
        // later one they may already be there and are left as they are.
        Exec(c.get(), "insert into iz36_cmplnt_methods (cmplnt_method_id, name, code) values (900001, 'Звонок', 'b.call') "
                      "on conflict do nothing");
        Exec(c.get(), "insert into iz36_cmplnt_types (cmplnt_type_id, name, code) values (900001, 'Заявка', 'b.ticket') "
                      "on conflict do nothing");
        Exec(c.get(), "insert into iz36_cmplnt_states (cmplnt_state_id, cmplnt_type_id, name, position, is_public, is_closed) values "
                      "(900001, 900001, 'Новая', 1, 0, 0), (900002, 900001, 'В работе', 2, 0, 0), "
                      "(900003, 900001, 'Закрыта', 3, 0, 1), (900004, 900001, 'Принята', 1, 1, 0) on conflict do nothing");
        // 2,592,000 is the number of seconds in 30 days, so every creation time falls in November:
        // g = 1 gives 00:00:13 on the 1st, and g = 200,000 wraps round to 8,000 seconds, 02:13:20
        // on the 1st. The state follows g % 3; remainder 2 gives the closed state 900003 and a
        // closing date of 1 December. Even g also gets the public state 900004.
        Exec(c.get(), "insert into iz36_cmplnts (cmplnt_id, create_dt, change_dt, cmplnt_type_id, cmplnt_state_id, "
                      "public_cmplnt_state_id, cmplnt_method_id, method_value, it_name, subject, message, closed_dt) "
                      "select 100000000 + g, timestamp '2026-11-01' + (g * 13 % 2592000) * interval '1 second', "
                      "timestamp '2026-11-01' + (g * 13 % 2592000) * interval '1 second', 900001, 900001 + g % 3, "
                      "case when g % 2 = 0 then 900004 end, 900001, '+7 495 ' || g, 'Инициатор ' || g % 500, "
                      "'Суть заявки ' || g % 1000, 'Подробности ' || g, "
                      "case when g % 3 = 2 then timestamp '2026-12-01' end "
                      "from generate_series(1, " + std::to_string(kRequests) + ") g");
        // Every tenth request is linked to the next one: 1 to 2, 11 to 12 and so on. Stopping at
        // the count less one guarantees that the second request exists.
        Exec(c.get(), "insert into iz36_cmplnt_rels (a_cmplnt_id, cmplnt_rel_type_id, b_cmplnt_id) "
                      "select 100000000 + g, (select cmplnt_rel_type_id from iz36_cmplnt_rel_types where code = 'simple'), "
                      "100000000 + g + 1 from generate_series(1, " + std::to_string(kRequests - 1) + ", 10) g");
        // The counter is computed here because the triggers are off. Both ends of a relation are
        // counted, so requests 1 and 2 each get 1; requests without relations are not touched.
        Exec(c.get(), "update iz36_cmplnts t set rels_cnt = x.n from (select id, count(*) n from (select a_cmplnt_id id "
                      "from iz36_cmplnt_rels union all select b_cmplnt_id from iz36_cmplnt_rels) u group by id) x "
                      "where t.cmplnt_id = x.id");
        Exec(c.get(), "commit");
        // VACUUM cannot run inside a transaction block, so it has to follow the commit. The
        // analyze part gives the planner statistics for the new rows.
        Exec(c.get(), "vacuum analyze iz36_cmplnts");
        Exec(c.get(), "vacuum analyze iz36_cmplnt_rels");
    }
    Exec(c.get(), "create table if not exists bench_raw_files (id bigserial primary key, data bytea)");
    // External storage keeps large values out of line and uncompressed, so the raw side spends no
    // time on compression.
    Exec(c.get(), "alter table bench_raw_files alter column data set storage external");
    // Kept for the next run: it finds the data and skips generating.
    bvxbench::MarkGenerated(Host, kBenchDb);
    // Reached only when everything above has succeeded.
    state = 1;
    return true;
}

// Opens the connection used by the module's routines. The application object is made first, and
// the login prompt is turned off because a benchmark has nobody to answer it.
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

// Uses a steady clock, so changes of the system time do not affect the result. An exception from
// the callable passes through and no time is returned.
template <typename F>
double Seconds(F &&Run)
{
    const auto t0 = Clock::now();
    Run();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void Report(benchmark::State &State, const char *Name, double Goal, double Ours, double Bare, long N)
{
    // The guard avoids a division by zero when the bare side measured no time.
    const double ratio = Bare > 0 ? Ours / Bare : 0;
    State.counters["ours_ms"] = 1000 * Ours / double(N);
    State.counters["bare_ms"] = 1000 * Bare / double(N);
    State.counters["ratio"] = ratio;
    State.counters["goal"] = Goal;
    std::fprintf(stderr, "%s: %.2f ms against %.2f ms, ratio %.2f (goal %.1f)%s\n", Name, 1000 * Ours / double(N),
                 1000 * Bare / double(N), ratio, Goal, ratio <= Goal ? "" : " -- over the goal");
}

void BM_RequestsListOfAMonth(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    auto ours = Ours(host);
    PGPtr bare = Connect(host, kBenchDb);
    // The bare queries name their tables without a schema, so the path must be set before the
    // first of them.
    Exec(bare.get(), "set search_path = brovix, oracle, pg_catalog, public");
    TRequestFilter f;
    f.From = QDateTime(QDate(2026, 11, 1), QTime(0, 0));
    f.To = QDateTime(QDate(2026, 12, 1), QTime(0, 0));
    long rows = 0;
    // The row count is kept for the comparison with the bare rows after the loop.
    auto runOurs = [&] { rows = TRequestRoutines::List(ours.get(), f).size(); };
    // The same rows made of the bare select's cells, the names looked up as the list does.
    const auto days = [](const char *T) {
        // libpq returns an empty string for a null value, so a missing date becomes 0, which the
        // code below treats as not set.
        if (!*T)
            return 0.0;
        static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), QTimeZone::utc());
        // Reads the parts by position from text such as "2026-11-01 12:00:00"; atoi stops at the
        // separators. UTC on both ends keeps daylight saving changes out of the difference. That
        // example gives 46327.5 days since 1899-12-30.
        const QDateTime at(QDate(std::atoi(T), std::atoi(T + 5), std::atoi(T + 8)),
                           QTime(std::atoi(T + 11), std::atoi(T + 14), std::atoi(T + 17)), QTimeZone::utc());
        return double(epoch.secsTo(at)) / 86400.0;
    };
    long bareRows = 0;
    auto runBare = [&] {
        struct TState
        {
            QString Name;
            int Color = -1, BkColor = -1;
        };
        // These tables are read again on every run, so their queries are part of the bare time.
        QHash<qint64, TState> states;
        QHash<qint64, QString> types, staff;
        PGresult *r = PQexec(bare.get(), "select cmplnt_state_id, name, coalesce(color, -1), coalesce(bkcolor, -1) "
                                         "from iz36_cmplnt_states");
        for (int i = 0; i < PQntuples(r); ++i)
            states.insert(std::atoll(PQgetvalue(r, i, 0)),
                          {QString::fromUtf8(PQgetvalue(r, i, 1)), std::atoi(PQgetvalue(r, i, 2)), std::atoi(PQgetvalue(r, i, 3))});
        PQclear(r);
        r = PQexec(bare.get(), "select cmplnt_type_id, name from iz36_cmplnt_types");
        for (int i = 0; i < PQntuples(r); ++i)
            types.insert(std::atoll(PQgetvalue(r, i, 0)), QString::fromUtf8(PQgetvalue(r, i, 1)));
        PQclear(r);
        r = PQexec(bare.get(), "select personal_id, last_name from personal");
        for (int i = 0; i < PQntuples(r); ++i)
            staff.insert(std::atoll(PQgetvalue(r, i, 0)), QString::fromUtf8(PQgetvalue(r, i, 1)));
        PQclear(r);
        // One moment serves all open requests of the run. Precision 0 removes fractions of a
        // second, in line with the whole seconds that the conversion reads.
        const double now = days(Scalar(bare.get(), "select localtimestamp(0)").c_str());
        // The left join keeps requests without a client. The upper bound is exclusive, so midnight
        // on 1 December is outside the month.
        r = PQexec(bare.get(), "select t.cmplnt_id, t.par_cmplnt_id, t.cmplnt_state_id, t.public_cmplnt_state_id, "
                               "t.cmplnt_type_id, t.client_id, t.personal_id, t.create_dt, t.change_dt, t.plan_dt, "
                               "t.closed_dt, c.name, t.subject, t.rels_cnt "
                               "from iz36_cmplnts t left join clients c on c.client_id = t.client_id "
                               "where t.create_dt >= '2026-11-01' and t.create_dt < '2026-12-01'");
        // Captures the result pointer by value, so it has to be defined after the last query has
        // been assigned to r. Null cells read as 0.
        const auto number = [r](int Row, int Col) { return std::atoll(PQgetvalue(r, Row, Col)); };
        QList<TRequestListRow> out;
        out.reserve(PQntuples(r));
        for (int i = 0, n = PQntuples(r); i < n; ++i) {
            TRequestListRow x;
            x.Id = number(i, 0);
            x.ParentId = number(i, 1);
            x.StateId = number(i, 2);
            // A state that is not in the table leaves the row's default name and colours.
            if (const auto st = states.constFind(x.StateId); st != states.cend()) {
                x.StateName = st->Name;
                x.StateColor = st->Color;
                x.StateBkColor = st->BkColor;
            }
            // 0 stands for no public state, as in the generated requests with odd numbers.
            if (const qint64 web = number(i, 3))
                x.WebStateName = states.value(web).Name;
            x.TypeName = types.value(number(i, 4));
            x.ClientId = number(i, 5);
            if (const qint64 p = number(i, 6))
                x.Personal = staff.value(p);
            x.CreateDt = days(PQgetvalue(r, i, 7));
            x.ChangeDt = days(PQgetvalue(r, i, 8));
            x.PlanDt = days(PQgetvalue(r, i, 9));
            x.ClosedDt = days(PQgetvalue(r, i, 10));
            x.ClientName = QString::fromUtf8(PQgetvalue(r, i, 11), PQgetlength(r, i, 11));
            x.Subject = QString::fromUtf8(PQgetvalue(r, i, 12), PQgetlength(r, i, 12));
            // A closed request is measured up to its closing, an open one up to now. Rounding
            // removes the error of fractional days, and the lower limit of 0 covers creation times
            // later than now. Created at 46327.5 and closed at 46357 gives 29.5 days, or 2,548,800
            // seconds.
            x.OpenedSecs = std::max<qint64>(0, std::llround(((x.ClosedDt != 0 ? x.ClosedDt : now) - x.CreateDt) * 86400.0));
            // Whole days only: 2,548,800 seconds give 29, not 30.
            x.OpenedDays = int(x.OpenedSecs / 86400);
            x.RelsCount = int(number(i, 13));
            out.append(std::move(x));
        }
        bareRows = out.size();
        // The strings were copied into the rows by fromUtf8, so the result can be released here.
        PQclear(r);
    };
    // One untimed run of each side, so first-use costs stay out of the totals. It also sets both
    // row counts.
    runOurs();
    runBare();
    double o = 0, b = 0;
    long n = 0;
    for (auto _ : state) {
        // The sides take turns within one iteration, so a change in server load affects both. The
        // benchmark's own time therefore covers the two together; the separate figures are in the
        // counters.
        o += Seconds(runOurs);
        b += Seconds(runBare);
        ++n;
    }
    state.counters["rows"] = double(rows);
    // A ratio means something only if both sides built the same number of rows and that number is
    // the whole generated set.
    if (rows != bareRows || rows != kRequests)
        state.SkipWithError("the list and the bare rows differ from the requests generated");
    Report(state, "requests list of a month", 2.0, o, b, n);
}

void BM_StoredFile(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    auto ours = Ours(host);
    PGPtr bare = Connect(host, kBenchDb);
    Exec(bare.get(), "set search_path = brovix, oracle, pg_catalog, public");
    QByteArray content(qsizetype(kFileMB) * 1024 * 1024, '\0');
    // The unsigned product wraps modulo 2^32 and its top byte is kept: 0 gives 0x00, 1 gives 0x9E,
    // 2 gives 0x3C. The varied content includes zero bytes, so it cannot be handled as a
    // terminated string.
    for (int i = 0; i < content.size(); ++i)
        content[i] = char((i * 2654435761u) >> 24);
    // A generated request takes the file: a request made here would stay after the run.
    const qint64 request = 100000001;
    // Attaches, reads back and detaches within one run, so the next run starts from the same
    // request. The read is checked by length, not byte by byte.
    auto runOurs = [&] {
        const qint64 file = TRequestRoutines::AttachFile(ours.get(), request, u"big.bin"_qs, {}, {}, content);
        if (TRequestRoutines::FileContent(ours.get(), file).size() != content.size())
            throw std::runtime_error("stored file read back short");
        TRequestRoutines::DetachFile(ours.get(), request, file);
    };
    auto runBare = [&] {
        const char *values[1] = {content.constData()};
        // In binary format the length has to be passed, because the data may contain zero bytes.
        const int lengths[1] = {int(content.size())};
        const int formats[1] = {1};
        PGresult *r = PQexecParams(bare.get(), "insert into bench_raw_files (data) values ($1) returning id", 1, nullptr,
                                   values, lengths, formats, 0);
        // A failed insert leaves the id empty; the select below then fails as well and ends in the
        // exception.
        const std::string id = PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : "";
        PQclear(r);
        const char *idv[1] = {id.c_str()};
        // The last argument asks for a binary result. As hex text the same file would arrive at
        // about twice its size.
        r = PQexecParams(bare.get(), "select data from bench_raw_files where id = $1", 1, nullptr, idv, nullptr, nullptr, 1);
        if (PQresultStatus(r) != PGRES_TUPLES_OK || PQgetlength(r, 0, 0) != content.size())
            throw std::runtime_error("raw file read back short");
        PQclear(r);
        // Removing the row mirrors the detach on the other side and keeps the table from growing
        // between runs.
        Exec(bare.get(), "delete from bench_raw_files where id = " + id);
    };
    // As in the list benchmark, both sides run once before the timing starts.
    runOurs();
    runBare();
    double o = 0, b = 0;
    long n = 0;
    for (auto _ : state) {
        o += Seconds(runOurs);
        b += Seconds(runBare);
        ++n;
    }
    Report(state, "stored file, stored and read", 1.5, o, b, n);
}

} // namespace

BENCHMARK(BM_RequestsListOfAMonth)->Unit(benchmark::kMillisecond)->Iterations(5);
// Fewer iterations than for the list, since each one stores and reads the whole file on both
// sides.
BENCHMARK(BM_StoredFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// One benchmark name is enough here, because the function times both sides itself and reports
// their ratio.
BVX_BENCH_OWN_GOAL("requests list of a month, 200,000 (40,000 quick)", "BM_RequestsListOfAMonth",
                   "plain libpq: the same columns and client names made into the same rows, names looked up", 2.0);
BVX_BENCH_OWN_GOAL("stored file, 100 MB (20 MB quick) attached, read back and removed", "BM_StoredFile",
                   "plain libpq: bytea insert, select and delete with binary parameters and results", 1.5);

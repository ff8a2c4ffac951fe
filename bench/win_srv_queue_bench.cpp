// Taking tasks off the background queue: 100,000 waiting tasks (10,000 quick), four workers on
// connections of their own (a staff login, so the right is checked as in the program) each taking
// tasks one by one until 20,000 (2,000 quick) are taken, every take its own transaction. The queue
// lives in a database of its own (bvx_queue_bench, made from BROVIX_BENCH_DB). Ours:
// bvx_win_srv_queue.pull_task; the reference: the same pick and mark as one bare statement
// (SELECT ... FOR UPDATE SKIP LOCKED in an UPDATE). A task taken twice fails the run.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include <libpq-fe.h>

#include <atomic>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using bvxbench::PGPtr;

const char *const kRole = "bvx_bench_queue_worker";
const char *const kPassword = "bench-Queue-1";
const char *const kBenchDb = "bvx_queue_bench";
const int kWaiting = bvxbench::Sized(10000, 100000), kWorkers = 4, kTakes = bvxbench::Sized(2000, 20000);

using bvxbench::Exec;

PGPtr Connect(const std::string &Info)
{
    PGPtr c(PQconnectdb(Info.c_str()));
    if (PQstatus(c.get()) != CONNECTION_OK)
        throw std::runtime_error(PQerrorMessage(c.get()));
    return c;
}

// The owner's connection with a fresh queue of waiting tasks and the worker login set up.
PGPtr Prepare(benchmark::State &state, std::string &WorkerInfo)
{
    QString host, db;
    if (!bvxbench::Target(host, db)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return nullptr;
    }
    const std::string base = "host=" + host.toStdString() + " dbname=" + kBenchDb;
    PGPtr c = bvxbench::BenchDatabase(host, db, kBenchDb);
    bvxbench::MarkGenerated(host, kBenchDb);
    PGconn *su = c.get();
    // The truncates' notices of the tables they cascade to say nothing the run needs.
    Exec(su, "set client_min_messages = warning");
    Exec(su, std::string("do $$ begin if not exists (select 1 from pg_roles where rolname = '") + kRole
                 + "') then create role " + kRole + " login password '" + kPassword + "' in role brovix_staff; end if; end $$");
    Exec(su, std::string("insert into personal (last_name, user_login) select 'Bench worker', upper('") + kRole
                 + "') where not exists (select 1 from personal where user_login = upper('" + kRole + "'))");
    Exec(su, "insert into app_sec (obj_id, verb, permission) select obj_id, 'E', 1 from app_sec_objects "
             "where obj_code = 'win_srv_queue_process' and application_id is null on conflict do nothing");
    Exec(su, "update win_srv_queue_job set is_enabled = 1");
    Exec(su, "truncate win_srv_queue cascade");
    Exec(su, "insert into win_srv_queue (name, queue_type, queue_priority, queue_dt) "
             "select 'Задание ' || g, 'single_report', g % 3, localtimestamp(0) - (g % 1000) * interval '1 second' "
             "from generate_series(1, " + std::to_string(kWaiting) + ") g");
    Exec(su, "vacuum analyze win_srv_queue");
    WorkerInfo = base + " user=" + kRole + " password=" + kPassword;
    return c;
}

void Cleanup(PGconn *Su)
{
    Exec(Su, "truncate win_srv_queue cascade");
    Exec(Su, std::string("delete from personal where user_login = upper('") + kRole + "')");
    Exec(Su, std::string("drop role if exists ") + kRole);
}

// Four workers take kTakes tasks with Sql (first column: the task id, 0 or no row for none).
void Drain(benchmark::State &state, const std::string &Sql)
{
    std::string info;
    PGPtr su;
    try {
        su = Prepare(state, info);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        return;
    }
    if (!su)
        return;
    std::vector<std::vector<long long>> taken(kWorkers);
    std::string errors[kWorkers];
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<PGPtr> conns;
        for (int i = 0; i < kWorkers; ++i) {
            conns.push_back(Connect(info));
            Exec(conns.back().get(), "set search_path = brovix, oracle, pg_catalog, public");
            PGresult *r = PQprepare(conns.back().get(), "take", Sql.c_str(), 0, nullptr);
            PQclear(r);
        }
        std::atomic<int> left{kTakes};
        state.ResumeTiming();
        std::vector<std::thread> workers;
        for (int i = 0; i < kWorkers; ++i)
            workers.emplace_back([&, i] {
                PGconn *c = conns[i].get();
                while (left.fetch_sub(1) > 0) {
                    PGresult *r = PQexecPrepared(c, "take", 0, nullptr, nullptr, nullptr, 0);
                    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
                        errors[i] = PQerrorMessage(c);
                        PQclear(r);
                        return;
                    }
                    if (PQntuples(r) == 1 && std::stoll(PQgetvalue(r, 0, 0)) > 0)
                        taken[i].push_back(std::stoll(PQgetvalue(r, 0, 0)));
                    PQclear(r);
                }
            });
        for (std::thread &t : workers)
            t.join();
    }
    std::set<long long> all;
    size_t n = 0;
    for (int i = 0; i < kWorkers; ++i) {
        if (!errors[i].empty()) {
            state.SkipWithError(errors[i].c_str());
            break;
        }
        n += taken[i].size();
        all.insert(taken[i].begin(), taken[i].end());
    }
    if (all.size() != n)
        state.SkipWithError("a task was taken twice");
    else if (n != size_t(kTakes))
        state.SkipWithError("fewer tasks taken than asked");
    state.counters["tasks"] = double(n);
    Cleanup(su.get());
}

void BM_QueuePullTask(benchmark::State &state)
{
    Drain(state, "call bvx_win_srv_queue.pull_task(null, null)");
}
BENCHMARK(BM_QueuePullTask)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_QueueBareSkipLocked(benchmark::State &state)
{
    Drain(state, "update win_srv_queue q set process_state = 'processing', process_seq = q.process_seq + 1, "
                 "process_dt = localtimestamp(0), audsid = pg_backend_pid() "
                 "where q.win_srv_queue_id = (select w.win_srv_queue_id from win_srv_queue w "
                 "where w.process_state = 'waiting' and w.is_enabled = 1 and w.queue_dt <= localtimestamp(0) "
                 "order by w.queue_priority, w.queue_dt, w.win_srv_queue_id limit 1 for update skip locked) "
                 "returning q.win_srv_queue_id, q.process_seq");
}
BENCHMARK(BM_QueueBareSkipLocked)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BVX_BENCH_GOAL("queue pull, 100,000 waiting (10,000 quick), 4 workers", "BM_QueuePullTask", "BM_QueueBareSkipLocked",
               "the same pick and mark as one bare UPDATE over a SELECT ... FOR UPDATE SKIP LOCKED, 4 workers", 1.5);

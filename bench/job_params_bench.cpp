// The re-rating selection on a generated database (bvx_job_params_bench, made from
// BROVIX_BENCH_DB with the demo data): 10,000,000 rated calls of one source over 100 days
// (100,000 a day; 1,000,000 and 10,000 a day in the quick run) on 2,000 resources, in their month
// partitions. A week of 20 resources chosen by
// name is queued for REBILL through the selection routine, as the dialog does, against the same
// INSERT ... SELECT written by hand with the resources' ids (goal: 1.5 times). The queue is
// emptied between the runs, outside the timing.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "billing/data/job_param_routines.h"

#include <cstdio>

namespace {

using namespace bvxbench;

const char *kBenchDb = "bvx_job_params_bench";

// Call g falls g * 8640000 / calls whole seconds after 1 January; 8,640,000 seconds are 100 days,
// so the last calls are on 10 April, inside the months ensured above. With 1,000,000 calls, call 1
// is at second 8 (8.64 cut down). Both wire and wire_id come from g % 2000 and so mean the same
// resource.
const char *kGenerate = R"(
set session_replication_role = replica;
insert into sources (source_id, name, service_class, source) values (96501, 'Бенч перетарификации', 'T', 'rebill-bench');
insert into client_wires (wire_id, name, source_id, wire_type, state_id, begin_dt)
select 96500000 + i, '4965' || lpad(i::text, 6, '0'), 96501, 'P', 'A', '2020-01-01' from generate_series(0, 1999) i;
call bvx_billing.ensure_months('billing_calls', '2026-01-01', '2026-04-30');
insert into billing_calls (call_id, call_dt, service_id, wire, wire_id, call_type, phone, value, cost, currency,
                           service_class, source_id)
select 965000000000 + g, timestamp '2026-01-01' + (g * 8640000 / :calls) * interval '1 second', 51,
       '4965' || lpad((g % 2000)::text, 6, '0'), 96500000 + g % 2000, (array['L', 'M', 'I'])[1 + g % 3],
       '7495' || lpad((g % 10000000)::text, 7, '0'), 1 + g % 600, round((1 + g % 600) * 0.0125, 4), 'RUB', 'T', 96501
  from generate_series(0::bigint, :calls - 1) g;
analyze billing_calls;
analyze client_wires;
)";

// Both ends are included. The calls have whole seconds, so 23:59:59 misses none of the last day.
// Seven days of 100,000 calls, of which one in 100 is on a chosen resource, make 7,000 rows, or
// 700 in the quick run.
const QDateTime kFrom(QDate(2026, 2, 2), QTime(0, 0)), kTo(QDate(2026, 2, 8), QTime(23, 59, 59));

long Calls() { return Sized(1000000L, 10000000L); }

bool Prepare(QString &Host)
{
    // 0 is untried, -1 begun but not finished, 1 ready; a process generates at most once.
    static int state = 0;
    QString db;
    if (!Target(Host, db))
        return false;
    if (state)
        return state > 0;
    state = -1;
    PGPtr c = BenchDatabase(Host, db, kBenchDb);
    if (Scalar(c.get(), "select count(*) from sources where source_id = 96501") != "1") {
        std::fprintf(stderr, "job_params_bench: generating %ld calls...\n", Calls());
        std::string sql = kGenerate;
        // Plain text replacement; 6 is the length of ":calls". The digits put in never contain the
        // mark, so the loop ends.
        for (size_t at; (at = sql.find(":calls")) != std::string::npos;)
            sql.replace(at, 6, std::to_string(Calls()));
        // The source row that the check above looks for is committed together with the calls, so
        // finding it means that the whole set was written.
        Exec(c.get(), "begin");
        Exec(c.get(), sql);
        Exec(c.get(), "commit");
    }
    MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

std::unique_ptr<TbvxOraConnection> Open(const QString &Host)
{
    App();
    auto c = std::make_unique<TbvxOraConnection>();
    c->SetDatabase(Host + QLatin1Char('/') + QString::fromLatin1(kBenchDb));
    c->SetLoginPrompt(lmNone);
    c->Connect();
    return c;
}

// Twenty resources spread over the 2,000, by their names as a user types them.
QString Names()
{
    QStringList n;
    // Steps of 100 give 20 names, from 4965000000 to 4965001900. The padding to six digits has to
    // match the lpad in the generating SQL, or no resource would be found.
    for (int i = 0; i < 2000; i += 100)
        n << QStringLiteral("4965%1").arg(i, 6, 10, QLatin1Char('0'));
    return n.join(QStringLiteral(", "));
}

// Covers the four months of the generated calls and leaves queue rows of other dates alone.
// Without it a second pass would meet its own rows, and "on conflict do nothing" would time an
// insert of nothing.
void Empty(TbvxOraConnection &c) { Run(c, "delete from brovix.jt_rebill_calls where call_dt >= '2026-01-01' and call_dt < '2026-05-01'"); }

void BM_RebillSelection_Routine(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    auto c = Open(host);
    TCallsListParams p;
    p.Date1 = kFrom;
    p.Date2 = kTo;
    p.Lines = Names();
    qint64 rows = 0;
    for (auto _ : State) {
        State.PauseTiming();
        Empty(*c);
        State.ResumeTiming();
        // The names go in as text, so finding the resources by them is part of the measured time;
        // the other side starts from ids. The result is taken as the number of rows queued.
        rows = QueueCallSelection(c.get(), QStringLiteral("REBILL"), 0, p);
    }
    // Leaves the queue empty for the benchmark that follows and for the next run.
    Empty(*c);
    State.counters["rows"] = double(rows);
}
BENCHMARK(BM_RebillSelection_Routine)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same rows by one INSERT ... SELECT with the resources' ids known beforehand.
void BM_RebillSelection_InsertSelectByHand(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    auto c = Open(host);
    QStringList ids;
    // Must step as Names does, so that both sides queue the same calls: name 4965000100 is id
    // 96500100.
    for (int i = 0; i < 2000; i += 100)
        ids << QString::number(96500000 + i);
    const QString array = u'{' + ids.join(u',') + u'}';
    qint64 rows = 0;
    for (auto _ : State) {
        State.PauseTiming();
        Empty(*c);
        State.ResumeTiming();
        // The transaction's start and commit are timed along with the insert.
        c->StartTransaction();
        c->Execute(QStringLiteral("insert into brovix.jt_rebill_calls (company_id, call_id, call_dt)"
                                  " select 0, c.call_id, c.call_dt from brovix.billing_calls c"
                                  " where c.service_class = 'T' and c.call_dt >= cast(:1 as timestamp)"
                                  " and c.call_dt <= cast(:2 as timestamp) and c.wire_id = any (cast(:3 as bigint[]))"
                                  " on conflict do nothing"),
                   QVariantList{kFrom.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                kTo.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), array},
                   TbuDBQueryOptions());
        c->Commit();
        // The count only feeds the counter, so it is kept out of the time.
        State.PauseTiming();
        rows = c->Select(QStringLiteral("select count(*) from brovix.jt_rebill_calls where call_dt >= '2026-01-01'"),
                         QVariantList{})
                   .toLongLong();
        State.ResumeTiming();
    }
    Empty(*c);
    State.counters["rows"] = double(rows);
}
BENCHMARK(BM_RebillSelection_InsertSelectByHand)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// At 1.5 the routine may take 150 ms where the insert by hand takes 100.
BVX_BENCH_GOAL("re-rating selection, a week of 20 resources", "BM_RebillSelection_Routine",
               "BM_RebillSelection_InsertSelectByHand",
               "one INSERT ... SELECT by hand of the same calls, the resources' ids known beforehand", 1.5);

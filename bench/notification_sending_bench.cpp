// Two costs of the notifications' sending side, in a database of their own (bvx_ntf_send_bench,
// made from BROVIX_BENCH_DB):
// - the group edit of 1,000 notifications as the list runs it (its columns, its schedule cleared
//   and written anew by the list's routines, one commit), against one set-based update of the
//   same; the goal is 5x at most. Twice: the columns and the schedule alone, and with a parameter
//   and a generated file given to every notification too (their rows taken back untimed after
//   each round, so that every round starts from the same rows);
// - a service group's traffic of one month through bvx_activity.get_traffic_by_period over a
//   usage table of BROVIX_BENCH_TRAFFIC_ROWS rows (default 5,000,000, 500,000 at the quick size;
//   the group has about a fifth of them over twelve months) against the bare sum over the (service_id, call_dt) index; the
//   goal is 2x of the bare sum at most;
// - the daily check of atypical activity (bvx_activity.check_activity) of one setting of that
//   group over its 30 earlier days, against the same day and its 30 days summed by the bare
//   index in one pass; no goal is set, the ratio is the figure to watch.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "notifications/data/notification_files_routines.h"
#include "notifications/data/notification_sending.h"
#include "notifications/data/notification_routines.h"

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

const char *kBenchDb = "bvx_ntf_send_bench";
const qint64 kFirstId = 810000000;

using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

long long TrafficRows()
{
    const char *v = std::getenv("BROVIX_BENCH_TRAFFIC_ROWS");
    return v && *v ? std::atoll(v) : bvxbench::Sized(500000LL, 5000000LL);
}

bool Prepare(QString &Host, std::string &Group)
{
    static int state = 0;
    static std::string group;
    QString db;
    if (!bvxbench::Target(Host, db))
        return false;
    if (state) {
        Group = group;
        return state > 0;
    }
    state = -1;
    PGPtr c = bvxbench::BenchDatabase(Host, db, kBenchDb);
    if (Scalar(c.get(), "select count(*) from notifications where notification_id > " + std::to_string(kFirstId)) != "1000") {
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "insert into notifications (notification_id, notification_type, notification_object, client_id, "
                      "notification_call_type, severity, addresses, msg_template) select " + std::to_string(kFirstId)
                          + " + g, 'CLIENT', 2, (select min(client_id) from clients), 'Mail', "
                            "(select min(severity) from notification_severities), 'n' || g || '@example.ru', 'Шаблон' "
                            "from generate_series(1, 1000) g");
        Exec(c.get(), "insert into notification_schedule (notification_id, schedule_type) select notification_id, 1 "
                      "from notifications where notification_id > " + std::to_string(kFirstId));
        Exec(c.get(), "insert into parameter_types (param_code, param_category_id, name) select 'NTF_BENCH_NOTE', "
                      "min(param_category_id), 'Бенч' from parameter_categories on conflict do nothing");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
    }
    // The usage: ten services of one group take a fifth of the rows, the others the rest.
    group = Scalar(c.get(), "select service_group_id from services group by 1 order by 1 limit 1");
    const long long rows = TrafficRows();
    if (Scalar(c.get(), "select count(*) >= " + std::to_string(rows) + " from billing_calls") != "t") {
        std::fprintf(stderr, "notification_sending_bench: generating %lld usage rows...\n", rows);
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "insert into services (service_group_id, service_type_id, currency) select " + group
                          + ", (select min(service_type_id) from service_types), 'RUB' from generate_series(1, 10)");
        Exec(c.get(), "insert into billing_calls (call_dt, service_id, value, cost) "
                      "select timestamp '2026-01-01' + (g * (31536000 / " + std::to_string(rows) + "::numeric))::bigint * interval '1 second', "
                      "case when g % 5 = 0 then s.mine[1 + (g / 5) % cardinality(s.mine)] "
                      "else s.other[1 + g % cardinality(s.other)] end, g % 1000, (g % 1000) / 100.0 "
                      "from (select array_agg(service_id order by service_id) filter (where service_group_id = " + group + ") mine, "
                      "array_agg(service_id order by service_id) filter (where service_group_id <> " + group + ") other "
                      "from services) s, generate_series(1, " + std::to_string(rows) + ") g");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
        Exec(c.get(), "vacuum analyze billing_calls");
    }
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    Group = group;
    return true;
}

std::unique_ptr<TbvxOraConnection> Conn(const QString &Host)
{
    bvxbench::App();
    auto c = std::make_unique<TbvxOraConnection>();
    c->SetDatabase(Host + QLatin1Char('/') + QString::fromLatin1(kBenchDb));
    c->SetLoginPrompt(lmNone);
    c->Connect();
    return c;
}

const std::string kRange = " where notification_id between " + std::to_string(kFirstId + 1) + " and "
                           + std::to_string(kFirstId + 1000);

// The rows a round with parameters and files gave; inside the loop untimed.
void TakeBackParamsAndFiles(PGconn *C)
{
    Exec(C, "delete from notification_params" + kRange);
    Exec(C, "delete from notification_files" + kRange);
}

void TakeBackParamsAndFiles(benchmark::State &State, PGconn *C)
{
    State.PauseTiming();
    TakeBackParamsAndFiles(C);
    State.ResumeTiming();
}

// AndParamsAndFiles: the list's road when the card gives a parameter and a file too.
void GroupEdit(benchmark::State &State, bool AndParamsAndFiles)
{
    QString host;
    std::string group;
    if (!Prepare(host, group)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto c = Conn(host);
    PGPtr plain = bvxbench::Connect(host, kBenchDb);
    Exec(plain.get(), "set search_path = brovix, oracle, pg_catalog, public");
    const QList<TNotificationParamValue> params{{u"NTF_BENCH_NOTE"_qs, u"примечание"_qs, QVariant(), QVariant()}};
    TNotificationFileRow file;
    file.Name = u"Счёт.pdf"_qs;
    file.Source = 1;
    file.Generated = true;
    const QByteArray content(2000, 'x');
    QList<qint64> ids;
    for (qint64 i = 1; i <= 1000; ++i)
        ids << kFirstId + i;
    TNotificationScheduleValues schedule;
    schedule.ScheduleType = qint64(1);
    int round = 0;
    for (auto _ : State) {
        const QString text = QStringLiteral("Шаблон %1").arg(++round);
        if (AndParamsAndFiles)
            TakeBackParamsAndFiles(State, plain.get());
        const TNotificationGroupEditResult r = TNotificationSending::GroupEdit(c.get(), ids, [&](qint64 Id) {
            TNotificationSending::UpdateFields(c.get(), Id, {{u"msg_template"_qs, text}, {u"severity"_qs, u"INFO"_qs}});
            TNotificationSending::ResetForGroupEdit(c.get(), Id, true, false, false, AndParamsAndFiles);
            TNotificationRoutines::SaveSchedule(c.get(), Id, schedule);
            if (AndParamsAndFiles) {
                TNotificationRoutines::AddParams(c.get(), {Id}, params);
                TNotificationFilesRoutines::Add(c.get(), Id, file, content);
            }
        }, [&](const QList<qint64> &All) {
            TNotificationSending::UpdateFields(c.get(), All, {{u"msg_template"_qs, text}, {u"severity"_qs, u"INFO"_qs}});
            TNotificationSending::ResetForGroupEdit(c.get(), All, true, false, false, AndParamsAndFiles);
            TNotificationRoutines::SaveSchedule(c.get(), All, schedule);
            if (AndParamsAndFiles) {
                TNotificationRoutines::AddParams(c.get(), All, params);
                TNotificationFilesRoutines::Add(c.get(), All, file, content);
            }
        });
        if (r.Changed != 1000) {
            State.SkipWithError(r.Errors.left(200).toStdString().c_str());
            return;
        }
    }
    if (AndParamsAndFiles)
        TakeBackParamsAndFiles(plain.get());
}

void BM_NotificationGroupEdit_Savepoints(benchmark::State &State) { GroupEdit(State, false); }
void BM_NotificationGroupEdit_ParamsAndFiles(benchmark::State &State) { GroupEdit(State, true); }

// AndParamsAndFiles: the parameter and the file inserted for all of them too.
void SetBased(benchmark::State &State, bool AndParamsAndFiles)
{
    QString host;
    std::string group;
    if (!Prepare(host, group)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = bvxbench::Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    int round = 0;
    const std::string range = kRange;
    const std::string ids = "generate_series(" + std::to_string(kFirstId + 1) + ", " + std::to_string(kFirstId + 1000) + ") g";
    for (auto _ : State) {
        if (AndParamsAndFiles)
            TakeBackParamsAndFiles(State, c.get());
        Exec(c.get(), "begin");
        Exec(c.get(), "update notifications set msg_template = 'Шаблон " + std::to_string(++round) + "', severity = 'INFO'" + range);
        Exec(c.get(), "delete from notification_schedule" + range);
        Exec(c.get(), "insert into notification_schedule (notification_id, schedule_type) select g, 1 from " + ids);
        if (AndParamsAndFiles) {
            Exec(c.get(), "delete from notification_params" + range + " and param_code <> 'NTF_PREV_BALANCE_SUM'");
            Exec(c.get(), "insert into notification_params (notification_id, param_code, value) select g, 'NTF_BENCH_NOTE', "
                          "'примечание' from " + ids);
            Exec(c.get(), "insert into notification_files (notification_id, file_name, file_source, is_generated, need_to_zip, "
                          "auto_generate_options, rawdata) select g, 'Счёт.pdf', 1, 1, 0, 0, convert_to(repeat('x', 2000), 'UTF8') from " + ids);
        }
        Exec(c.get(), "commit");
    }
    if (AndParamsAndFiles)
        TakeBackParamsAndFiles(c.get());
}

void BM_NotificationGroupEdit_SetBasedUpdate(benchmark::State &State) { SetBased(State, false); }
void BM_NotificationGroupEdit_SetBasedWithParamsAndFiles(benchmark::State &State) { SetBased(State, true); }

// Routine 0: the bare sum; 1: get_traffic_by_period over the month; 2: the panel's
// get_traffic_by_period_ex with the month as its statistics period.
void Traffic(benchmark::State &State, int Routine)
{
    QString host;
    std::string group;
    if (!Prepare(host, group)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = bvxbench::Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    const std::string month = "timestamp '2026-06-01', timestamp '2026-07-01'";
    const std::string sql =
        Routine == 2 ? "select bvx_activity.get_traffic_by_period_ex(" + group + ", null, null, null, 3, timestamp '2026-06-15', 0, 0)"
        : Routine == 1 ? "select bvx_activity.get_traffic_by_period(" + group + ", " + month + ", null)"
                : "select sum(b.value) from billing_calls b where b.service_id = any (array(select service_id from services "
                  "where service_group_id = " + group + ")) and b.call_dt >= timestamp '2026-06-01' and b.call_dt < timestamp '2026-07-01'";
    std::string value;
    for (auto _ : State)
        value = Scalar(c.get(), sql);
    State.counters["rows"] = double(TrafficRows());
    State.SetLabel("sum " + value);
}

// Bare false: the check as the server job runs it (rolled back, so the setting stays unsent);
// true: yesterday and the 30 days before it summed per day over the index, in one query.
void ActivityCheck(benchmark::State &State, bool Bare)
{
    QString host;
    std::string group;
    if (!Prepare(host, group)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = bvxbench::Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    if (Scalar(c.get(), "select count(*) from client_activity where service_group_id = " + group) == "0") {
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "insert into day_groups (day_group_id, name, weekdays) values (810000001, 'Все дни', 127) "
                      "on conflict (day_group_id) do nothing");
        Exec(c.get(), "insert into client_activity (service_group_id, days, day_group_id, prc_inc, addresses, msg_template) "
                      "values (" + group + ", 30, 810000001, 0.01, 'noc@example.ru', '%GROUP% %VALUE% %AVERAGE% %PRC%')");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
    }
    const std::string at = "timestamp '2026-07-01 06:00'";
    const std::string sql =
        Bare ? "select sum(v) filter (where d = date '2026-06-30'), avg(v) filter (where d < date '2026-06-30') "
               "from (select date_trunc('day', b.call_dt) d, sum(b.value) v from billing_calls b "
               "where b.service_id = any (array(select service_id from services where service_group_id = " + group + ")) "
               "and b.call_dt >= date '2026-05-31' and b.call_dt < date '2026-07-01' group by 1) t"
             : "select count(*) from bvx_activity.check_activity(" + at + ")";
    std::string value;
    for (auto _ : State) {
        if (!Bare)
            Exec(c.get(), "begin");
        value = Scalar(c.get(), sql);
        if (!Bare)
            Exec(c.get(), "rollback");
    }
    State.counters["rows"] = double(TrafficRows());
    State.SetLabel(Bare ? "day and average " + value : "alerts " + value);
}

void BM_ActivityCheck_Routine(benchmark::State &State) { ActivityCheck(State, false); }
void BM_ActivityCheck_BareIndexedSums(benchmark::State &State) { ActivityCheck(State, true); }

void BM_NotificationTraffic_Routine(benchmark::State &State) { Traffic(State, 1); }
void BM_NotificationTraffic_PanelPeriod(benchmark::State &State) { Traffic(State, 2); }
void BM_NotificationTraffic_BareIndexedSum(benchmark::State &State) { Traffic(State, 0); }

} // namespace

// Fixed rounds: the client's own time is small, so counted rounds would run for seconds each.
BENCHMARK(BM_NotificationGroupEdit_Savepoints)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_NotificationGroupEdit_ParamsAndFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NotificationGroupEdit_SetBasedUpdate)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_NotificationGroupEdit_SetBasedWithParamsAndFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NotificationTraffic_Routine)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_NotificationTraffic_PanelPeriod)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_NotificationTraffic_BareIndexedSum)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_ActivityCheck_Routine)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ActivityCheck_BareIndexedSums)->Unit(benchmark::kMillisecond)->Iterations(30);

BVX_BENCH_GOAL("group edit of 1,000 notifications", "BM_NotificationGroupEdit_Savepoints", "BM_NotificationGroupEdit_SetBasedUpdate",
               "plain libpq: one UPDATE of the columns, the schedule rows deleted and inserted anew, one commit", 5.0);
BVX_BENCH_GOAL("a service group's month of traffic (5M usage rows; 500,000 at the quick size)", "BM_NotificationTraffic_Routine",
               "BM_NotificationTraffic_BareIndexedSum", "a bare sum of the group's services' calls over the (service_id, call_dt) index", 2.0);
BVX_BENCH_GOAL("group edit of 1,000 notifications with a parameter and a file", "BM_NotificationGroupEdit_ParamsAndFiles",
               "BM_NotificationGroupEdit_SetBasedWithParamsAndFiles",
               "plain libpq: the same UPDATE and schedule rows, the parameter and file rows inserted for all in one INSERT each", 5.0);

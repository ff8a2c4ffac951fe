// Two costs of the notifications' sending side, in a database of their own (bvx_ntf_send_bench,
// made from BROVIX_BENCH_DB):
// - the group edit of 1,000 notifications as the list runs it (its columns, its schedule cleared
//   and written anew by the list's routines, one commit), against one set-based update of the
//   same; the goal is 5x at most. Two roads: all at once in one savepoint (the list's road unless
//   parameters or files are edited, which their editors write per notification), and one by one
//   in savepoints of a hundred (the road of parameters and files);
// - a service group's traffic of one month through bvx_activity.get_traffic_by_period over a
//   usage table of BROVIX_BENCH_TRAFFIC_ROWS rows (default 5,000,000; the group has about a fifth
//   of them over twelve months) against the bare sum over the (service_id, call_dt) index; the
//   goal is 2x of the bare sum at most;
// - the daily check of atypical activity (bvx_activity.check_activity) of one setting of that
//   group over its 30 earlier days, against the same day and its 30 days summed by the bare
//   index in one pass; no goal is set, the ratio is the figure to watch.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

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
    return v && *v ? std::atoll(v) : 5000000LL;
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

// AllAtOnce false: the road the list takes when each notification needs its own writes (its
// parameters or files), in savepoints of a hundred.
void GroupEdit(benchmark::State &State, bool AllAtOnce)
{
    QString host;
    std::string group;
    if (!Prepare(host, group)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto c = Conn(host);
    QList<qint64> ids;
    for (qint64 i = 1; i <= 1000; ++i)
        ids << kFirstId + i;
    TNotificationScheduleValues schedule;
    schedule.ScheduleType = qint64(1);
    int round = 0;
    for (auto _ : State) {
        const QString text = QStringLiteral("Шаблон %1").arg(++round);
        const TNotificationGroupEditResult r = TNotificationSending::GroupEdit(c.get(), ids, [&](qint64 Id) {
            TNotificationSending::UpdateFields(c.get(), Id, {{u"msg_template"_qs, text}, {u"severity"_qs, u"INFO"_qs}});
            TNotificationSending::ResetForGroupEdit(c.get(), Id, true, false, false, false);
            TNotificationRoutines::SaveSchedule(c.get(), Id, schedule);
        }, !AllAtOnce ? std::function<void(const QList<qint64> &)>() : [&](const QList<qint64> &All) {
            TNotificationSending::UpdateFields(c.get(), All, {{u"msg_template"_qs, text}, {u"severity"_qs, u"INFO"_qs}});
            TNotificationSending::ResetForGroupEdit(c.get(), All, true, false, false, false);
            TNotificationRoutines::SaveSchedule(c.get(), All, schedule);
        });
        if (r.Changed != 1000) {
            State.SkipWithError(r.Errors.left(200).toStdString().c_str());
            return;
        }
    }
}

void BM_NotificationGroupEdit_Savepoints(benchmark::State &State) { GroupEdit(State, true); }
void BM_NotificationGroupEdit_OneByOne(benchmark::State &State) { GroupEdit(State, false); }

void BM_NotificationGroupEdit_SetBasedUpdate(benchmark::State &State)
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
    const std::string range = " where notification_id between " + std::to_string(kFirstId + 1) + " and "
                              + std::to_string(kFirstId + 1000);
    for (auto _ : State) {
        Exec(c.get(), "begin");
        Exec(c.get(), "update notifications set msg_template = 'Шаблон " + std::to_string(++round) + "', severity = 'INFO'" + range);
        Exec(c.get(), "delete from notification_schedule" + range);
        Exec(c.get(), "insert into notification_schedule (notification_id, schedule_type) select g, 1 from generate_series("
                          + std::to_string(kFirstId + 1) + ", " + std::to_string(kFirstId + 1000) + ") g");
        Exec(c.get(), "commit");
    }
}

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

BENCHMARK(BM_NotificationGroupEdit_Savepoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotificationGroupEdit_OneByOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotificationGroupEdit_SetBasedUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotificationTraffic_Routine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotificationTraffic_PanelPeriod)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotificationTraffic_BareIndexedSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActivityCheck_Routine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActivityCheck_BareIndexedSums)->Unit(benchmark::kMillisecond);

BVX_BENCH_GOAL("group edit of 1,000 notifications", "BM_NotificationGroupEdit_Savepoints", "BM_NotificationGroupEdit_SetBasedUpdate", "", 5.0);
BVX_BENCH_GOAL("a service group's month of traffic", "BM_NotificationTraffic_Routine", "BM_NotificationTraffic_BareIndexedSum", "", 2.0);
BVX_BENCH_GOAL("group edit of 1,000 notifications, one by one", "BM_NotificationGroupEdit_OneByOne", "BM_NotificationGroupEdit_SetBasedUpdate", "", 5.0);

// The notifications list over 100,000 notifications of 5,000 clients: the list's select as the
// notifications container issues it (its joins, the schedule text from the joined row, the first
// file and the code flag through lateral lookups, the client's mailing parameter, the
// send-by-balance parameter of account notifications) against one join of the same rows through
// the four key columns that calls no function per row. The goal is 3x of the join at most. The rows
// are generated once into a database of their own (bvx_notif_bench, made from BROVIX_BENCH_DB);
// the plans are printed to stderr.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include <libpq-fe.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Prepare creates and marks the database under this name and Run connects by it, so both must keep
// using this one constant.
const char *kBenchDb = "bvx_notif_bench";

using bvxbench::Connect;
using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

// The list's select: the fields of the notifications container with their expressions.
const std::string kListQuery = R"(
select n.notification_id, n.is_checked, n.notification_call_type, n.notification_state,
       case when n.sent is null then 0 else 1 end is_sent, n.is_enabled,
       coalesce(www.value, '1') is_www_allowed,
       n.service_group_id, sg.name service_group_name, sg.service_class, sc.name service_class_name,
       n.contract_id, cc.ident contract_name, n.client_id, n.account_id, coalesce(a.name, a.remark) account_name,
       a.account_type, c.client_id notif_client_id, c.code client_name, c.name client_full_name, c.state_id,
       n.currency, n.value_type, n.addresses, n.msg_template, n.notification_type, n.sent, n.threshold, n.severity,
       n.service_type_id, n.notification_object, n.days, n.day_group_id, n.traffic_expense_mode, n.prc_expense,
       n.bw_group_type, n.bw_above_cnt, n.bw_above_cnt_sum, n.is_enabled_for_cl_notify, n.is_detailed,
       n.check_balance_on_begin_dt, n.balance_sum,
       bvx_notifications.schedule_text_named(nsch.schedule_type, nsch.start_time, nsch.repeat_each_quant, nrq.name,
         nsch.in_period, npq.name, nsch.period_start_offset, nsch.period_start_offset_sign, nsch.period_end_offset,
         nsch.period_end_offset_sign) notification_schedule_descr,
       nf.file_name, nf.is_generated file_is_generated, nf.auto_generate_options file_auto_generate_options,
       nsch.last_repeat_time, n.thres_mode, n.auto_thres_calc, n.quant_type, n.is_prev_qnt, n.quant_units,
       case when npc.has_codes then bvx_notif_fmt.phone_code_names_by_notif(n.notification_id, 1, 0, 1) end full_phone_codes,
       case when npc.has_codes then bvx_notif_fmt.phone_code_names_by_notif(n.notification_id, 1) end full_phone_codes_selected,
       n.error_type, n.subscribe_type,
       case when sbb.value is not null then bvx_fmt.param('NTF_SEND_BY_BALANCE', sbb.value) end send_by_balance,
       n.auto_delete, n.subject, n.create_dt, n.owner, n.changed, n.changer
  from notifications n
  left join client_contracts cc on cc.contract_id = n.contract_id
  left join service_groups sg on sg.service_group_id = n.service_group_id
  left join client_contracts sgc on sgc.contract_id = sg.contract_id
  left join service_classes sc on sc.service_class = sg.service_class
  left join accounts a on a.account_id = n.account_id
  left join clients c on c.client_id = coalesce(n.client_id, cc.client_id, a.client_id, sgc.client_id)
  left join notification_schedule nsch on nsch.notification_id = n.notification_id
  left join schedule_repeat_qnt_types nrq on nrq.repeat_each_quant_type = nsch.repeat_each_quant_type
  left join schedule_repeat_qnt_types npq on npq.repeat_each_quant_type = nsch.period_quant_type
  left join (select distinct on (p.client_id) p.client_id, p.value from client_params p
              where p.param_code = 'WWW_ALLOW_MAILING' order by p.client_id, p.begin_date desc nulls last) www
         on www.client_id = c.client_id
  left join (select distinct on (p.notification_id) p.notification_id, p.value from notification_params p
              where p.param_code = 'NTF_SEND_BY_BALANCE'
                and (p.begin_date is null or p.begin_date <= localtimestamp(0))
                and (p.end_date is null or p.end_date >= localtimestamp(0))
              order by p.notification_id, p.begin_date desc nulls last) sbb
         on sbb.notification_id = n.notification_id and n.notification_object = 3
  left join (select distinct on (f.notification_id) f.notification_id, f.file_name, f.is_generated, f.auto_generate_options
               from notification_files f order by f.notification_id, f.notification_file_id) nf
         on nf.notification_id = n.notification_id
  left join (select distinct pc.notification_id, true as has_codes from notifications_phone_codes pc) npc
         on npc.notification_id = n.notification_id
 where n.subscribe_type is null)";

// The same rows and their objects in one join, the plain columns only.
const std::string kJoinQuery = R"(
select n.*, cc.ident contract_name, coalesce(a.name, a.remark) account_name, sg.name service_group_name,
       c.client_id notif_client_id, c.code client_name, c.name client_full_name
  from notifications n
  left join client_contracts cc on cc.contract_id = n.contract_id
  left join service_groups sg on sg.service_group_id = n.service_group_id
  left join client_contracts sgc on sgc.contract_id = sg.contract_id
  left join accounts a on a.account_id = n.account_id
  left join clients c on c.client_id = coalesce(n.client_id, cc.client_id, a.client_id, sgc.client_id)
 where n.subscribe_type is null)";

// Fills Host and returns true once the generated rows are there; returns false when Target finds
// no host or an earlier attempt in this process failed. Both benchmarks come through here, but the
// static state makes generation and the printing of plans happen once per process.
bool Prepare(QString &Host)
{
    // Static, so the second benchmark sees the outcome of the first one's call.
    static int state = 0; // 0 not tried, 1 ready, -1 failed
    QString db;
    // Asked on every call, before the state is looked at, because each caller passes a new empty
    // Host that has to be filled even when the data is ready.
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    // Counted as failed until the end is reached: if an exception leaves the function below, the
    // next call returns false at once instead of starting the work again.
    state = -1;
    PGPtr c = bvxbench::BenchDatabase(Host, db, kBenchDb);
    // Generated ids run from 800000001 to 800100000, so the count tells them from rows with lower
    // ids. All inserts share one transaction: an interrupted generation leaves none of them, and
    // the next run finds a count of 0.
    if (Scalar(c.get(), "select count(*) from notifications where notification_id > 800000000") != "100000") {
        std::fprintf(stderr, "notifications_list_bench: generating 100,000 notifications...\n");
        // PostgreSQL's alter table is transactional, so a rollback takes back the switched-off
        // triggers together with the rows.
        Exec(c.get(), "begin");
        // Only a table's owner may switch its triggers off and on, hence the role for the whole of
        // the generation.
        Exec(c.get(), "set role brovix_owner");
        // "trigger user" leaves the internal foreign key triggers working. The order of the
        // inserts therefore still matters: lookup values, then clients, then contracts and
        // accounts, then the notifications that refer to them.
        for (const char *t : {"clients", "client_contracts", "accounts", "notifications"})
            Exec(c.get(), std::string("alter table ") + t + " disable trigger user");
        // This and the next two statements supply the lookup values the generated rows use; "on
        // conflict do nothing" keeps a row that already exists as it is.
        Exec(c.get(), "insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing");
        Exec(c.get(), "insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing");
        Exec(c.get(), "insert into account_cats (account_cat, name) values ('D', 'Дебетовый') on conflict do nothing");
        // Clients, contracts and accounts share one numbering: contract 800000007 and account
        // 800000007 both belong to client 800000007. The notifications can then pick any of the
        // three by the same arithmetic on g.
        Exec(c.get(), "insert into clients (client_id, code, name, begin_dt) select 800000000 + g, 'NTF-' || g, "
                      "'Клиент ' || g, date '2020-01-01' from generate_series(1, 5000) g on conflict do nothing");
        Exec(c.get(), "insert into client_contracts (contract_id, client_id, ident) select 800000000 + g, 800000000 + g, "
                      "'Д-' || g from generate_series(1, 5000) g on conflict do nothing");
        // A notification of an account carries no client_id, so both queries find its client
        // through this row. For g = 2 the remainder by 3 is 2, the object is 3 and the account is
        // 800000003, whose client_id is 800000003; the coalesce in the join takes it from there.
        Exec(c.get(), "insert into accounts (account_id, client_id, account_cat, name, currency) select 800000000 + g, "
                      "800000000 + g, 'D', 'С-' || g, 'RUB' from generate_series(1, 5000) g on conflict do nothing");
        // Objects in turn: contract, client, account; every row has a message and addresses.
        Exec(c.get(), R"(
insert into notifications (notification_id, notification_type, notification_object, notification_call_type, severity,
                           contract_id, client_id, account_id, addresses, msg_template, threshold, currency)
select 800000000 + g, 'CLIENT', 1 + g % 3, 'Mail', 'INFO',
       case when g % 3 = 0 then 800000001 + g % 5000 end, case when g % 3 = 1 then 800000001 + g % 5000 end,
       case when g % 3 = 2 then 800000001 + g % 5000 end,
       'client' || g || '@example.ru', 'Уважаемый %CLIENT_NAME%!', 100 + g % 50, 'RUB'
  from generate_series(1, 100000) g)");
        // Back on within the same transaction, so no other session sees the tables committed with
        // their triggers off. The two tables filled next were not in the list, and their inserts
        // run with triggers as they stand.
        for (const char *t : {"clients", "client_contracts", "accounts", "notifications"})
            Exec(c.get(), std::string("alter table ") + t + " enable trigger user");
        // The series steps by 5 (1, 6, 11, ... 99996), which gives 20,000 schedules. The other
        // 80,000 notifications get nulls from the left join as the arguments of
        // schedule_text_named.
        Exec(c.get(), "insert into notification_schedule (notification_id, schedule_type, start_time, repeat_each_quant_type, "
                      "repeat_each_quant) select 800000000 + g, 2, timestamp '2026-01-01 08:00', 1, 6 "
                      "from generate_series(1, 100000, 5) g");
        // A step of 10 gives 10,000 files, for g = 1, 11, 21 and so on. Each of these is also in
        // the series by 5, so a generated notification with a file has a schedule too.
        Exec(c.get(), "insert into notification_files (notification_id, file_name, file_source, is_generated) "
                      "select 800000000 + g, 'Счет ' || g || '.pdf', 1, 1 from generate_series(1, 100000, 10) g");
        // The owner's role ends here; the vacuum and analyze statements run under the role of the
        // connection.
        Exec(c.get(), "reset role");
        // Has to come before the vacuum statements, which PostgreSQL refuses inside a transaction
        // block.
        Exec(c.get(), "commit");
        // Gives the planner the real row counts and marks the pages as all visible, so neither
        // query is measured on estimates from before the load.
        Exec(c.get(), "vacuum analyze notifications");
        Exec(c.get(), "vacuum analyze notification_schedule");
        Exec(c.get(), "vacuum analyze notification_files");
        Exec(c.get(), "analyze clients");
        Exec(c.get(), "analyze client_contracts");
        Exec(c.get(), "analyze accounts");
        // Reached only when this call generated the rows and every step before it returned.
        bvxbench::MarkGenerated(Host, kBenchDb);
    }
    // Both texts go through the same explain, so the two plans can be read side by side in the
    // output.
    for (const std::string *q : {&kListQuery, &kJoinQuery}) {
        // "analyze" really executes the query, which also brings the tables' pages into the cache
        // before anything is measured. "timing off" spares the clock reads at each plan node.
        const std::string explain = "explain (analyze, costs off, timing off) " + *q;
        // The plan comes back as one text column with a row per line. A statement that fails has
        // no tuples, and then only the heading is printed.
        PGresult *r = PQexec(c.get(), explain.c_str());
        std::fprintf(stderr, "-- plan of %s:\n", q == &kListQuery ? "the list's select" : "the plain join");
        for (int i = 0; i < PQntuples(r); ++i)
            std::fprintf(stderr, "   %s\n", PQgetvalue(r, i, 0));
        PQclear(r);
    }
    // Set last, after the plans, so that "ready" means the whole function was passed.
    state = 1;
    return true;
}

// Times one query text as a full round trip: the server's execution, the transfer and the building
// of libpq's result. No cell is converted, so the two benchmarks differ in the query alone.
void Run(benchmark::State &State, const std::string &Query)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    // Each benchmark has a connection of its own, opened before the loop and so left out of the
    // time.
    PGPtr c = Connect(host, kBenchDb);
    // The queries name their tables without a schema. The setting lasts for the session, so one
    // call before the loop serves every iteration.
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    int rows = 0;
    for (auto _ : State) {
        PGresult *r = PQexec(c.get(), Query.c_str());
        // PQexec reports a failure in the result's status, not by an exception. The message is
        // read from the connection, and the result must be cleared on this path too because a
        // plain PGresult pointer frees nothing by itself.
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            State.SkipWithError(PQerrorMessage(c.get()));
            PQclear(r);
            return;
        }
        rows = PQntuples(r);
        PQclear(r);
    }
    // Shows that both benchmarks returned equally many rows. The "distinct on" subselects give at
    // most one row per key and a generated notification has at most one schedule, so the list's
    // extra joins do not multiply the generated rows.
    State.counters["rows"] = rows;
}

void BM_NotificationsList_ListSelect(benchmark::State &State) { Run(State, kListQuery); }
void BM_NotificationsList_PlainJoin(benchmark::State &State) { Run(State, kJoinQuery); }

} // namespace

BENCHMARK(BM_NotificationsList_ListSelect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotificationsList_PlainJoin)->Unit(benchmark::kMillisecond);

// The names are strings and must be changed together with the functions above. With 3.0, a join of
// 200 ms allows the list's select up to 600 ms.
BVX_BENCH_GOAL("notifications list, 100,000 rows", "BM_NotificationsList_ListSelect", "BM_NotificationsList_PlainJoin",
               "plain libpq: one join of the same rows and their objects by the key columns, no function per row", 3.0);

// The VoIP operator's subscriber list in its debtors' mode over 100,000 subscribers (10,000 at
// the quick size), every tenth of them a debtor: the list's function joined with the set of
// debtors, against one hand-written statement of the same debtors' rows and columns (the
// balances summed from the journal, the credit limits and the per-group dates joined as sets), no
// routine of ours in it (goal: within 3x). Both give the same rows and text; the reference checks
// that. The rows live in a database of their own (bvx_voip_bench, made from BROVIX_BENCH_DB) and
// are kept between runs.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace {

const char *kBenchDb = "bvx_voip_bench";

using namespace bvxbench;

const long long kFirst = 940000000;

// The first figure is the quick size. Both divide by ten, which the exact check of the debtors'
// count in List relies on.
long long Subscribers() { return Sized(10000LL, 100000LL); }

// The subscribers, each with a contract, a service group and a balance account; every tenth
// account owes more than its credit limit.
bool Prepare(QString &Host)
{
    // The lock is held for the whole preparation, so a second caller waits for the data instead of
    // generating it again.
    static std::mutex m;
    // Zero means not tried yet, 1 ready, -1 begun but not finished. It lives as long as the
    // process, so both benchmarks share one preparation.
    static int state = 0;
    std::lock_guard<std::mutex> lock(m);
    QString db;
    // Asked before the state is looked at, because every caller needs Host filled in, including
    // one that finds the data already prepared.
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    // Set before the work and not after it: if anything below leaves the function early by an
    // exception, the next call returns false at once instead of repeating a long generation that
    // failed.
    state = -1;
    PGPtr c = BenchDatabase(Host, db, kBenchDb);
    const std::string n = std::to_string(Subscribers());
    // Scalar's answer is compared as text, hence n is a string. The generated ids start at
    // 940000001, so the condition counts all of them, and a kept database with exactly the wanted
    // number skips the whole block.
    if (Scalar(c.get(), "select count(*) from zntrs_subscribers where client_id > 940000000") != n) {
        std::fprintf(stderr, "voip_subscribers_bench: generating %s subscribers...\n", n.c_str());
        // One transaction for everything. PostgreSQL rolls back table changes as well as rows, so
        // an interrupted generation leaves neither half of the subscribers, which would upset the
        // count above, nor tables with their triggers still off.
        Exec(c.get(), "begin");
        // Switching triggers off takes the rights of the table's owner, so the role is changed for
        // the generation and given back before the commit.
        Exec(c.get(), "set role brovix_owner");
        // The currency and the account category are referred to by the accounts below. They may be
        // there already, so a conflict is passed over.
        Exec(c.get(), "insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing");
        Exec(c.get(), "insert into account_cats (account_cat, name) values ('D', 'Дебетовый') on conflict do nothing");
        // The row triggers (history, change stamps) are not what is measured.
        for (const char *t : {"clients", "client_contracts", "service_groups", "accounts", "zntrs_subscribers"})
            Exec(c.get(), std::string("alter table ") + t + " disable trigger user");
        // Client, contract, group, subscriber and account of one g all carry the same number,
        // 940000000 + g, so g = 10 gives 940000010 in each table and the list's joins stay one to
        // one. "Disable trigger user" leaves the internal foreign key triggers working, so parents
        // are inserted before the rows that refer to them.
        Exec(c.get(), "insert into clients (client_id, name) select 940000000 + g, 'Абонент ' || g "
                      "from generate_series(1, " + n + ") g");
        Exec(c.get(), "insert into client_contracts (contract_id, client_id, ident) select 940000000 + g, 940000000 + g, "
                      "'VB-' || g from generate_series(1, " + n + ") g");
        Exec(c.get(), "insert into service_groups (service_group_id, contract_id, name) select 940000000 + g, 940000000 + g, "
                      "'Телефония' from generate_series(1, " + n + ") g");
        // Odd g get scheme 2 and even g scheme 1. Debtors are the multiples of ten, hence even, so
        // all of them fall under scheme 1 and its limit.
        Exec(c.get(), "insert into zntrs_subscribers (client_id, is_abonent, is_activated, payment_scheme_id) "
                      "select 940000000 + g, 1, 1, 1 + g % 2 from generate_series(1, " + n + ") g");
        Exec(c.get(), "insert into accounts (account_id, client_id, account_cat, name, currency) "
                      "select 940000000 + g, 940000000 + g, 'D', 'Л/с ' || g, 'RUB' from generate_series(1, " + n + ") g");
        // Must name the same tables as the loop that switched the triggers off; a table left out
        // here would stay without its triggers in the kept database.
        for (const char *t : {"clients", "client_contracts", "service_groups", "accounts", "zntrs_subscribers"})
            Exec(c.get(), std::string("alter table ") + t + " enable trigger user");
        // The journal is switched off by itself, around its one insert, and back on before the
        // month rows are refilled.
        Exec(c.get(), "alter table joper disable trigger user");
        // One operation per account, so its amount is the whole balance. For g = 10 it is -500,
        // below the -200 that scheme 1 allows, so the client is a debtor; for g = 11 it is +100
        // and he is not. Changing the amounts, the limits or the scheme formula can change who
        // counts as a debtor, and List expects exactly a tenth.
        Exec(c.get(), "insert into joper (account_id, oper_type, oper_dt, amount, qty_sum) "
                      "select 940000000 + g, 'C', timestamp '2026-11-01', case when g % 10 = 0 then -500 else 100 end, "
                      "case when g % 10 = 0 then -500 else 100 end from generate_series(1, " + n + ") g");
        Exec(c.get(), "alter table joper enable trigger user");
        // The journal's month rows, which its triggers keep, for the operations written without them.
        Exec(c.get(), "select bvx_balances.refill_joper_months(array(select 940000000 + generate_series(1, " + n + ")::bigint))");
        // Rows without an account are the defaults of a payment scheme. No limits of single
        // accounts are generated, so every subscriber here falls back to these: 200 for scheme 1,
        // 300 for scheme 2.
        Exec(c.get(), "insert into zntrs_acc_qty_lmt (payment_scheme_id, account_id, on_date, qty_lmt) "
                      "values (1, null, '2026-01-01', 200), (2, null, '2026-01-01', 300) on conflict do nothing");
        // The role would otherwise outlast the commit, and the vacuum below would run under it.
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
        // VACUUM cannot run inside a transaction block, so it comes after the commit. The
        // statistics it gathers matter to both statements: without them the planner would choose
        // plans for freshly filled tables by guesswork.
        for (const char *t : {"clients", "accounts", "joper", "joper_months", "zntrs_subscribers", "client_contracts",
                              "service_groups"})
            Exec(c.get(), std::string("vacuum analyze brovix.") + t);
        // Reached only when the rows are committed and analyzed, so a generation cut short is not
        // marked.
        MarkGenerated(Host, kBenchDb);
    }
    // Also reached when the kept rows were good as they stood and nothing was generated.
    state = 1;
    return true;
}

// The list's debtors' mode as the subscriber list asks it (SubscriberQuery), every column read.
const char *kDebtorsList = "select count(*), sum(length(r::text)) from zntrs_clients_rows(0::bigint) r where is_abonent = 1"
                           " and client_id = any (array(select d.client_id from zntrs_debtor_clients(localtimestamp(0)::timestamp, 0) d))";

// The same rows by hand: the journal summed per account for the balance now, the limit of the
// account's own row or else the scheme's default in force, the per-group dates as grouped joins.
const char *kDebtorsHand = R"(
with p as (
  select nullif(btrim(coalesce(
           (select g.value from global_params g where g.param_code = '49.SERVICE_CLIENT_ID'
               and (g.begin_date is null or g.begin_date <= localtimestamp)
               and (g.end_date is null or g.end_date > localtimestamp) order by g.begin_date desc nulls last limit 1),
           (select t.def_value from parameter_types t where t.param_code = '49.SERVICE_CLIENT_ID'))), '')::bigint sc,
         coalesce(nullif(btrim(coalesce(
           (select g.value from global_params g where g.param_code = '49.ZNTRS_DELETE_AFTER_WARN_DAYS'
               and (g.begin_date is null or g.begin_date <= localtimestamp(0))
               and (g.end_date is null or g.end_date >= localtimestamp(0)) order by g.begin_date desc nulls last limit 1),
           (select t.def_value from parameter_types t where t.param_code = '49.ZNTRS_DELETE_AFTER_WARN_DAYS'))), '')::int, 30) wd),
own as (
  select distinct on (l.account_id, l.payment_scheme_id) l.account_id, l.payment_scheme_id, l.qty_lmt
    from zntrs_acc_qty_lmt l where l.account_id is not null and l.on_date <= localtimestamp(0)
   order by l.account_id, l.payment_scheme_id, l.on_date desc),
dflt as (
  select distinct on (l.payment_scheme_id) l.payment_scheme_id, l.qty_lmt
    from zntrs_acc_qty_lmt l where l.account_id is null and l.on_date <= localtimestamp(0)
   order by l.payment_scheme_id, l.on_date desc),
jsum as (
  select j.account_id, sum(j.amount) filter (where j.oper_dt < localtimestamp(0)) bal,
         max(j.oper_dt) filter (where j.oper_type in ('P', 'I')) paid,
         max(j.oper_dt) filter (where j.oper_type = 'O' and j.bill_id is null) charged
    from joper j group by j.account_id),
debtors as (
  select distinct a.client_id
    from accounts a
    left join zntrs_subscribers s on s.client_id = a.client_id
    left join jsum on jsum.account_id = a.account_id
    left join own on own.account_id = a.account_id and own.payment_scheme_id = coalesce(s.payment_scheme_id, 1)
    left join dflt on dflt.payment_scheme_id = coalesce(s.payment_scheme_id, 1)
   where coalesce(jsum.bal, 0) < -coalesce(own.qty_lmt, dflt.qty_lmt, 0)),
acc as (
  select distinct on (x.client_id) x.client_id, x.account_id, x.name, x.currency, x.balance
    from accounts x order by x.client_id, x.account_id),
www as (
  select distinct on (x.service_group_id) x.service_group_id, x.www_user_id, x.login, x.mail, x.fio
    from www_users x order by x.service_group_id, x.www_user_id),
visits as (select v.service_group_id, max(v.visit_dt) dt from www_users v group by v.service_group_id),
sip as (
  select distinct on (w.service_group_id) w.service_group_id, w.wire_id, w.name
    from client_wires w where w.wire_type = 'B' order by w.service_group_id, w.begin_dt, w.wire_id),
locks as (
  select w.service_group_id, max(coalesce(l.changed, l.create_dt, l.begin_dt)) dt
    from client_wires w join locked_client_wires l on l.wire_id = w.wire_id group by w.service_group_id),
calls as (
  select v.service_group_id, max(b.call_dt) any_dt,
         max(b.call_dt) filter (where ct.direction = 'I') in_dt,
         max(b.call_dt) filter (where ct.direction = 'I' and ws.code = 'FREEPHONE') in_8800_dt,
         max(b.call_dt) filter (where ct.direction = 'O' and exists (select 1 from client_wires ow where ow.name = b.phone)) local_dt,
         max(b.call_dt) filter (where ct.direction = 'O') out_dt,
         max(b.call_dt) filter (where ct.direction = 'O' and coalesce(b.cost, 0) = 0) out_free_dt
    from services v
    join billing_calls b on b.service_id = v.service_id
    left join call_types ct on ct.service_class = b.service_class and ct.call_type = b.call_type
    left join client_wires bw on bw.wire_id = b.wire_id
    left join wire_subtypes ws on ws.wire_subtype_id = bw.wire_subtype_id
   group by v.service_group_id),
notices as (
  select distinct on (n.client_id) n.client_id, n.error_msg from zntrs_client_notices n where n.kind = 'HBD'
   order by n.client_id, n.notice_id desc),
r as (
  select case when c.client_id = p.sc then 1 else 0 end::smallint,
         case when o.client_id is not null then 1 else 0 end::smallint,
         coalesce(s.is_abonent, 0)::smallint, c.client_id, s.payment_scheme_id,
         (case s.payment_scheme_id when 1 then 'Предоплата' when 2 then 'Постоплата' end)::varchar,
         s.next_payment_scheme_id,
         (case s.next_payment_scheme_id when 1 then 'Предоплата' when 2 then 'Постоплата' end)::varchar,
         s.next_payment_scheme_dt, c.name, u.fio,
         case when c.physical = 1 then 1 else 0 end::smallint, case when c.physical = 0 then 1 else 0 end::smallint,
         coalesce(s.is_activated, 0)::smallint, cc.contract_id, cc.ident, cc.begin_dt,
         sg.service_group_id, sg.name, u.www_user_id, u.login, u.mail, sw.wire_id, sw.name,
         a.account_id, a.name, a.currency, a.balance, s.min_allowed_payment_sum, s.max_allowed_payment_sum,
         case when a.account_id is not null then coalesce(own.qty_lmt, dflt.qty_lmt, 0) end,
         s.can_be_deleted_dt, s.locked_from_dt, s.last_activity_dt, vi.dt, lk.dt, js.paid, js.charged,
         k.any_dt, k.in_dt, k.in_8800_dt, k.local_dt, k.out_dt, k.out_free_dt,
         coalesce(s.nt_will_be_deleted_chk, 0)::smallint, s.nt_will_be_deleted_dt,
         s.nt_will_be_deleted_dt + make_interval(days => p.wd),
         coalesce(s.nt_has_been_deleted_chk, 0)::smallint, s.nt_has_been_deleted_dt, s.nt_has_been_deleted_dt,
         nt.error_msg, d.delete_dt,
         nullif(btrim(coalesce(pr.last_name, '') || ' ' || coalesce(pr.first_name, '')), '')::varchar
    from p
   cross join clients c
    join debtors db on db.client_id = c.client_id
    join client_contracts cc on cc.client_id = c.client_id
    join service_groups sg on sg.contract_id = cc.contract_id
    left join zntrs_subscribers s on s.client_id = c.client_id
    left join zntrs_deleted_clients d on d.client_id = c.client_id
    left join (select distinct o.client_id from operators o) o on o.client_id = c.client_id
    left join www u on u.service_group_id = sg.service_group_id
    left join visits vi on vi.service_group_id = sg.service_group_id
    left join sip sw on sw.service_group_id = sg.service_group_id
    left join locks lk on lk.service_group_id = sg.service_group_id
    left join acc a on a.client_id = c.client_id
    left join jsum js on js.account_id = a.account_id
    left join own on own.account_id = a.account_id and own.payment_scheme_id = coalesce(s.payment_scheme_id, 1)
    left join dflt on dflt.payment_scheme_id = coalesce(s.payment_scheme_id, 1)
    left join calls k on k.service_group_id = sg.service_group_id
    left join notices nt on nt.client_id = c.client_id
    left join personal pr on pr.personal_id = c.changer
   where d.client_id is null and coalesce(s.is_abonent, 0) = 1)
select count(*), sum(length(r::text)) from r)";

// Runs a statement that answers with one row of two numbers: how many rows, and the total length
// of their text. Taking the length of r::text makes the server compute every column of every row,
// while only one short row travels to the client, so the transfer is not part of the time.
std::pair<double, double> Figures(PGconn *C, const char *Sql)
{
    // The result must be cleared on the failing path too, so both branches run on to PQclear.
    PGresult *r = PQexec(C, Sql);
    // No real answer can be negative, so this pair marks a failure. An empty list gives a count of
    // 0 and a null sum, which libpq returns as an empty string and atof reads as 0.
    std::pair<double, double> f{-1, -1};
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
        f = {std::atof(PQgetvalue(r, 0, 0)), std::atof(PQgetvalue(r, 0, 1))};
    else
        std::fprintf(stderr, "voip_subscribers_bench: %s\n", PQerrorMessage(C));
    PQclear(r);
    return f;
}

// Both benchmarks come through here, so connection, search path and checks are the same and only
// the statement differs. The checks come after the timed loop and cost it nothing.
void List(benchmark::State &State, bool Hand)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    // A connection of its own for each run, opened outside the timed loop; PGPtr holds it until
    // the function returns.
    PGPtr c = Connect(host, kBenchDb);
    // Both statements name their tables and functions without a schema, so they depend on this
    // path.
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    std::pair<double, double> f;
    // Only the last iteration's figures are kept; the data does not change between iterations, so
    // they stand for the others too.
    for (auto _ : State)
        f = Figures(c.get(), Hand ? kDebtorsHand : kDebtorsList);
    // A reference that gave other rows or other text would measure other work.
    if (Hand && Figures(c.get(), kDebtorsList) != f) {
        // The hand-written statement repeats the list's columns with their order and casts, since
        // r::text is measured. A column added to the list, or a changed type, has to be repeated
        // there or the run stops here.
        State.SkipWithError("the hand-written statement gives other rows than the list");
        return;
    }
    // At the full size 100,000 / 10 = 10,000 debtors are expected. This also catches failed
    // statements: if both fail, their pairs of -1 are equal and pass the comparison above, but -1
    // is not the expected count.
    if (f.first != double(Subscribers() / 10)) {
        State.SkipWithError(("debtors " + std::to_string(f.first)).c_str());
        return;
    }
    // Shown beside the time, so that two runs can be seen to have done the same amount of work.
    State.counters["rows"] = f.first;
    State.counters["chars"] = f.second;
}

void BM_ZntrsSubscribers_DebtorsList(benchmark::State &S) { List(S, false); }
// The hand-written statement reads the journal once, grouped by account, and takes the latest
// limits, first logins, first SIP lines and latest calls as whole sets joined by key. A client is
// a debtor when his balance is below minus the limit: the account's own, else the scheme's
// default, else 0.
void BM_ZntrsSubscribers_DebtorsHandSql(benchmark::State &S) { List(S, true); }

} // namespace

// A fixed number of iterations keeps the library from calling the function several times to find
// one, which would repeat the connection and the checks each time.
BENCHMARK(BM_ZntrsSubscribers_DebtorsList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ZntrsSubscribers_DebtorsHandSql)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The two names must stay those of the registered functions: the first is measured, the second is
// its reference, and 3.0 is the allowed ratio.
BVX_BENCH_GOAL("VoIP debtors' list, 100,000 subscribers (10,000 at the quick size)", "BM_ZntrsSubscribers_DebtorsList",
               "BM_ZntrsSubscribers_DebtorsHandSql",
               "one hand-written statement of the same debtors' rows and columns: journal sums, limits and dates joined as sets", 3.0);

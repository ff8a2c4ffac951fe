// The invariants, each one query that returns the rows it looked at, the rows that break it and
// the first of those; read in one repeatable-read snapshot, so that work committing meanwhile
// is either wholly in it or not at all.
#include <algorithm>
#include <set>
#include <sstream>

#include "jobs_check.h"
#include "soak.h"

namespace soak {

namespace {

// One query and how to run it. The result is read by column position, from a single row, so a new
// query must aggregate and keep the three columns in order.
struct Check {
    const char *name;
    // Held back until the final call, since work under way breaks these rules quite normally: a
    // charge not billed yet has a null bill_id and would count as a violation.
    bool finalOnly;
    const char *sql; // returns checked, violations, sample
};

// %C0% / %C1%: the population's client ids; %M0% / %M1%: the month; %S0% / %S1%: spare clients.
const char *const kJobsCheck = "no job running without its session";

// Splits a sample into its entries, "a; b" into {"a", "b"}; empty text gives an empty set. It
// relies on "; " as the separator, so an entry must not contain that itself.
std::set<std::string> items(const std::string &list)
{
    std::set<std::string> out;
    for (size_t at = 0; at < list.size();) {
        // With no separator left, find returns npos and min turns it into the end of the text; at
        // then passes the size and the loop ends.
        const size_t end = std::min(list.find("; ", at), list.size());
        out.insert(list.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// Three of the sums, in numbers. A payment of 100 plus nds_sum 20, with 50 linked and 30 in child
// payments, must keep rest_payment_sum 40, or 0 once cancel_dt is set. A bill's payed_sum is its
// links plus its settlements, less those where it is credit_bill_id: a bill of -50 that gave 30
// must show -30. For periodic charges, 300.00 with storned_by set, -300.00 with storno_of set and
// a new 300.00 give live 1 and net 300.00, which passes.
const Check kChecks[] = {
    {"balance equals its journal", false, R"(
select count(*), count(*) filter (where a.balance <> coalesce(j.total, 0)),
       string_agg(a.account_id || ': ' || a.balance || ' <> ' || coalesce(j.total, 0), '; ')
         filter (where a.balance <> coalesce(j.total, 0))
  from accounts a left join (select account_id, sum(amount) total from joper group by account_id) j using (account_id))"},
    {"journal sum equals its amount", false, R"(
select count(*), count(*) filter (where amount is distinct from qty_sum),
       string_agg(joper_id::text, ', ') filter (where amount is distinct from qty_sum) from joper)"},
    {"document equals its lines", false, R"(
select count(*), count(*) filter (where b.total_sum <> coalesce(e.total, 0)),
       string_agg(b.bill_id || ': ' || b.total_sum || ' <> ' || coalesce(e.total, 0), '; ')
         filter (where b.total_sum <> coalesce(e.total, 0))
  from bills b left join (select bill_id, sum(amount) total from doc_entries where bill_id is not null group by bill_id) e
    using (bill_id))"},
    {"document's charges equal its lines", false, R"(
select count(*), count(*) filter (where b.total_sum <> s.total),
       string_agg(b.bill_id || ': ' || b.total_sum || ' <> ' || s.total, '; ') filter (where b.total_sum <> s.total)
  from bills b join (select bill_id, sum(amount) total from soper where bill_id is not null group by bill_id) s
    using (bill_id)
 where b.doc_type_id = 880001)"},
    {"document paid as its links say, within its sum", false, R"(
select count(*), count(*) filter (where not ok), string_agg(bill_id || ': paid ' || payed_sum || ' of ' || total_sum, '; ') filter (where not ok)
  from (select b.bill_id, b.payed_sum, b.total_sum,
               coalesce(b.payed_sum, 0) = coalesce((select sum(link_sum) from payment_bill_links l where l.bill_id = b.bill_id), 0)
                 + coalesce((select sum(settle_sum) from bill_settlements s where s.bill_id = b.bill_id), 0)
                 - coalesce((select sum(settle_sum) from bill_settlements s where s.credit_bill_id = b.bill_id), 0)
               and case when b.total_sum >= 0 then coalesce(b.payed_sum, 0) between 0 and b.total_sum
                        else coalesce(b.payed_sum, 0) between b.total_sum and 0 end ok
          from bills b) x)"},
    {"payment linked within its sum", false, R"(
select count(*), count(*) filter (where not ok), string_agg(payment_doc_id || ': rest ' || rest_payment_sum, '; ') filter (where not ok)
  from (select p.payment_doc_id, p.rest_payment_sum,
               p.rest_payment_sum >= 0
               and p.rest_payment_sum = case when p.cancel_dt is not null then 0 else p.payment_sum + p.nds_sum
                     - coalesce((select sum(l.link_sum) from payment_bill_links l where l.payment_doc_id = p.payment_doc_id), 0)
                     - coalesce((select sum(c.payment_sum + c.nds_sum) from payment_docs c
                                  where c.parent_payment_doc_id = p.payment_doc_id), 0) end ok
          from payment_docs p) x)"},
    {"payment booked once", false, R"(
select count(*), count(*) filter (where n > 1), string_agg(name || ' x' || n, '; ') filter (where n > 1)
  from (select name, count(*) n from payment_docs where name like 'soak p %' group by name) x)"},
    {"refund booked once", false, R"(
select count(*), count(*) filter (where n > 1), string_agg(remark || ' x' || n, '; ') filter (where n > 1)
  from (select bill_base remark, count(*) n from bills where bill_base like 'soak r %' group by bill_base) x)"},
    {"record rated once", false, R"(
select (select count(*) from billing_calls where service_id between 8800001 and 8899999), count(*),
       string_agg(wire || ' ' || call_dt || ' x' || n, '; ')
  from (select wire, call_dt, count(*) n from
          (select wire, call_dt from billing_calls where service_id between 8800001 and 8899999
           union all select wire, call_dt from unknown_calls where wire like '49588%' and coalesce(is_deleted, 0) = 0) c
         group by wire, call_dt having count(*) > 1) x)"},
    {"file's records all rated", false, R"(
select count(*), count(*) filter (where coalesce(rated_rec, 0) + coalesce(unknown_rec, 0) + coalesce(broken_rec, 0) <> total_rec),
       string_agg(file_name || ': ' || rated_rec || '+' || unknown_rec || ' of ' || total_rec, '; ')
         filter (where coalesce(rated_rec, 0) + coalesce(unknown_rec, 0) + coalesce(broken_rec, 0) <> total_rec)
  from file_sources where file_name like 'soak-%')"},
    {"periodic charge made once a month", false, R"(
select count(*), count(*) filter (where live > 1 or net not in (0, 300.00)),
       string_agg(service_id || ' ' || m || ': ' || live || ' live, ' || net, '; ') filter (where live > 1 or net not in (0, 300.00))
  from (select service_id, date_trunc('month', date_from) m, sum(amount) net,
               count(*) filter (where storno_of is null and storned_by is null) live
          from soper where oper_kind = 'P' and service_id between 8800001 and 8899999 group by 1, 2) x)"},
    {"usage posted once a month", false, R"(
select count(*), count(*) filter (where live > 1), string_agg(service_id || ' ' || m || ': ' || live, '; ') filter (where live > 1)
  from (select service_id, date_trunc('month', date_from) m,
               count(*) filter (where storno_of is null and storned_by is null) live
          from soper where oper_kind = 'U' and service_id between 8800001 and 8899999 group by 1, 2) x)"},
    {kJobsCheck, false, kJobsCheckSql},
    {"spare client kept or archived", false, R"(
select %SQ%, count(*) filter (where n > 1), string_agg(client_id || ' x' || n, '; ') filter (where n > 1)
  from (select client_id, count(*) n from clients where client_id between %S0% and %S1% group by 1) x)"},
    // Once the jobs have caught up and every client was billed:
    {"usage operations equal their records", true, R"(
select count(*), count(*) filter (where coalesce(u.net, 0) <> coalesce(c.cost, 0)),
       string_agg(s.service_id || ': ' || coalesce(u.net, 0) || ' <> ' || coalesce(c.cost, 0), '; ')
         filter (where coalesce(u.net, 0) <> coalesce(c.cost, 0))
  from services s
  left join (select service_id, sum(amount) net from soper where oper_kind = 'U' and date_from >= '%M0%' and date_from < '%M1%'
              group by 1) u using (service_id)
  left join (select service_id, sum(cost) cost from billing_calls where call_dt >= '%M0%' and call_dt < '%M1%' group by 1) c
    using (service_id)
 where s.service_id between 8800001 and 8899999 and s.service_type_id = 880001)"},
    {"record priced by its service's plan", true, R"(
select count(*), count(*) filter (where c.cost <> round(c.value * t.qty_units / 60, 2)),
       string_agg(c.call_id || ': ' || c.cost || ' <> ' || round(c.value * t.qty_units / 60, 2), '; ')
         filter (where c.cost <> round(c.value * t.qty_units / 60, 2))
  from billing_calls c join services s on s.service_id = c.service_id
  join tariff_tables t on t.tariff_plan_id = s.table_id and t.zone_id = c.zone_id
 where c.service_id between 8800001 and 8899999)"},
    {"every charge of the month billed once", true, R"(
select count(*), count(*) filter (where bill_id is null), string_agg(soper_id || ' ' || service_id || ' ' || amount, '; ') filter (where bill_id is null)
  from soper where service_id between 8800001 and 8899999 and date_from >= '%M0%' and date_from < '%M1%')"},
    {"documents carry the month's money", true, R"(
select count(*), count(*) filter (where coalesce(b.total, 0) <> coalesce(o.total, 0)),
       string_agg(g.service_group_id || ': ' || coalesce(b.total, 0) || ' <> ' || coalesce(o.total, 0), '; ')
         filter (where coalesce(b.total, 0) <> coalesce(o.total, 0))
  from service_groups g
  left join (select service_group_id, sum(total_sum) total from bills where doc_type_id = 880001 group by 1) b using (service_group_id)
  left join (select s.service_group_id, sum(o.amount) total from soper o join services s using (service_id)
              where o.bill_id is not null group by 1) o using (service_group_id)
 where g.service_group_id between %C0% and %C1%)"},
    {"no load left open", true, R"(
select count(*), count(*), string_agg(load_id::text, ', ') from bvx_billing.open_loads)"},
};

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty: it would be found at every position and the loop
// would never end.
std::string replaceAll(std::string s, const std::string &from, const std::string &to)
{
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

} // namespace

// Runs the queries in table order, then looks again at jobs reported as lost, then compares three
// row counts with the ledger. The order carries the result: lower bounds are read before the
// snapshot and upper bounds after it, so callers may go on working meanwhile without causing a
// false alarm. The connection must come without an open transaction, because one is begun and
// ended here. A broken rule is reported in the returned list, and so is a check whose query
// failed.
std::vector<Invariant> checkInvariants(Connection &su, Ledger &ledger, const Config &cfg, const Month &m, bool final)
{
    std::vector<Invariant> out;
    // The callers' counts are read before and after the snapshot: what the snapshot holds lies between.
    uint64_t linesBefore, paymentsBefore, refundsBefore;
    {
        // Both counts are taken under one lock, so they belong to the same moment; lines is atomic
        // and needs none.
        std::lock_guard l(ledger.m);
        paymentsBefore = ledger.payments;
        refundsBefore = ledger.refunds;
    }
    linesBefore = ledger.lines.load();
    std::pair<std::string, std::string> jobsSeen; // the check's text and what it found
    su.must("begin isolation level repeatable read read only");
    // In PostgreSQL the first query after begin fixes the snapshot, not begin itself. That is
    // still later than the ledger reads above, which makes those counts valid lower bounds.
    const std::string calls = su.scalar(
        "select (select count(*) from billing_calls where service_id between 8800001 and 8899999) + "
        "(select count(*) from unknown_calls where wire like '49588%' and coalesce(is_deleted, 0) = 0)");
    const std::string payments = su.scalar("select count(*) from payment_docs where name like 'soak p %'");
    const std::string refunds = su.scalar("select count(*) from bills where bill_base like 'soak r %'");
    for (const Check &c : kChecks) {
        // A skipped check leaves no entry, so results have to be found by name and not by
        // position.
        if (c.finalOnly && !final)
            continue;
        std::string sql = c.sql;
        sql = replaceAll(sql, "%M0%", m.begin);
        sql = replaceAll(sql, "%M1%", m.billDate);
        // Ids start one above the base and between includes both ends: 3 clients give base + 1 to
        // base + 3, and 0 clients an empty range.
        sql = replaceAll(sql, "%C0%", std::to_string(kClient0 + 1));
        sql = replaceAll(sql, "%C1%", std::to_string(kClient0 + cfg.clients));
        sql = replaceAll(sql, "%S0%", std::to_string(kSpare0 + 1));
        sql = replaceAll(sql, "%S1%", std::to_string(kSpare0 + cfg.spare));
        // The spare check reports the configured number as looked at, because its grouping sees
        // only clients that have a row.
        sql = replaceAll(sql, "%SQ%", std::to_string(cfg.spare));
        Answer a = su.run(sql);
        Invariant inv;
        inv.name = c.name;
        // An error aborts the whole transaction, and PostgreSQL refuses further queries until it
        // is rolled back. A new one is therefore begun for the remaining checks, which then read a
        // later snapshot than the counts taken at the start. The failure counts as one violation,
        // so a check that could not run never looks like one that passed.
        if (a.outcome != Outcome::Done) {
            inv.violations = 1;
            inv.sample = "the check failed: " + a.message;
            su.run("rollback");
            su.must("begin isolation level repeatable read read only");
        } else {
            // stoull throws on empty text, so an empty cell is read as 0.
            inv.checked = std::stoull(a.at(0, 0).empty() ? "0" : a.at(0, 0));
            inv.violations = std::stoull(a.at(0, 1).empty() ? "0" : a.at(0, 1));
            inv.sample = a.at(0, 2).substr(0, 400);
            // Compares pointers, not text, so the table entry has to use the constant kJobsCheck
            // itself. The full sample is kept here because the one cut at 400 characters could end
            // in half an entry, which would match nothing later.
            if (c.name == kJobsCheck)
                jobsSeen = {sql, a.at(0, 2)};
        }
        out.push_back(inv);
    }
    su.must("commit");
    // The sessions are read as the check reaches them, after the snapshot: a run shown running
    // whose session then committed its end and left is no lost run. A lost one still reads
    // running, by the same session, in a snapshot taken after its session was seen gone.
    for (Invariant &inv : out) {
        if (inv.name != kJobsCheck || !inv.violations)
            continue;
        // With the transaction committed, this query gets a snapshot of its own, newer than the
        // first. If it fails, the first finding stands.
        Answer again = su.run(jobsSeen.first);
        if (again.outcome != Outcome::Done)
            break;
        std::string still;
        uint64_t n = 0;
        // Only entries found both times count, compared as whole text: "7 a; 9 b" followed by "9
        // b; 12 c" leaves one violation, "9 b". An entry seen only the second time may be the same
        // passing overlap and is left out.
        for (const std::string &run : items(jobsSeen.second))
            if (items(again.at(0, 2)).count(run))
                still += (n++ ? "; " : "") + run;
        inv.violations = n;
        inv.sample = still.substr(0, 400);
    }
    // Read only now, after the snapshot is closed: anything the snapshot holds had been started by
    // then, so these can serve as upper bounds.
    uint64_t linesAfter = ledger.lines.load(), linesSent = ledger.linesStarted.load();
    const uint64_t paymentsAfter = ledger.paymentsSent.load(), refundsAfter = ledger.refundsSent.load();
    // Passes any count from lo to hi, both included. With 100 confirmed before the snapshot and
    // 130 started by the end, 100 to 130 rows are fine, 99 means a confirmed one is missing and
    // 131 means more rows than were ever sent.
    auto between = [](const std::string &name, uint64_t got, uint64_t lo, uint64_t hi) {
        Invariant inv;
        inv.name = name;
        inv.checked = got;
        if (got < lo || got > hi) {
            inv.violations = 1;
            std::ostringstream s;
            s << "the database holds " << got << ", the callers know of " << lo << ".." << hi;
            inv.sample = s.str();
        }
        return inv;
    };
    // A load the caller lost the answer of may have landed: it counts as sent, not as confirmed.
    out.push_back(between("usage line kept once", std::stoull(calls), linesBefore, linesSent));
    (void)linesAfter;
    // The same bounds as for usage lines: confirmed before the snapshot, sent by the time it was
    // over.
    out.push_back(between("no payment lost", std::stoull(payments), paymentsBefore, paymentsAfter));
    out.push_back(between("no refund lost", std::stoull(refunds), refundsBefore, refundsAfter));
    return out;
}

} // namespace soak

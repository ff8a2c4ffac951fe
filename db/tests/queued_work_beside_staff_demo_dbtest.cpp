// The month's queued work beside staff sessions: a recount queued while a recount step holds the
// same work is queued anew at once instead of waiting for the step, and is recounted by the next
// run; the bill job commits each batch of groups, so a staff member's open bill of one group holds
// back only that group's step. Every charge is billed once and a second run changes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "testdb.h"

using namespace bvxtest;

namespace {

// Clients 97701..97703, each with one group, a monthly charge of 100.00 and a document type.
const char *kFixture = R"(
insert into service_types (service_type_id, name, service_class, accounting_type) values (97701, 'Абонплата (шаги)', 'T', 'C');
insert into charge_plan_groups (charge_plan_group_id, name, currency, accounting_type, period) values
  (97701, 'Абонплата (шаги)', 'RUB', 'C', 'MM');
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency) values
  (97701, 97701, '2026-01-01', 100.00, 'RUB');
insert into doc_types (doc_type_id, name, nds_usage, nds_rate, remake_keeps_number) values (97701, 'Счет (шаги)', 1, 20, 1);
insert into bill_entry_types (bill_entry_type_id, name) values (97701, 'Абонентская плата');
insert into doc_entry_groups (doc_entry_group_id, doc_type_id) values (97701, 97701);
insert into doc_entry_types (doc_entry_group_id, entry_type_id, sort_order) values (97701, 97701, 1);
insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id) values (97701, 97701, 97701);
insert into clients (client_id, code, name, begin_dt) select 97700 + i, 'Ш-' || (97700 + i), 'Шаги', '2026-01-01' from generate_series(1, 3) i;
insert into client_contracts (contract_id, client_id, ident, begin_dt) select 97700 + i, 97700 + i, 'Д', '2026-01-01' from generate_series(1, 3) i;
insert into accounts (account_id, client_id, contract_id, currency) select 97700 + i, 97700 + i, 97700 + i, 'RUB' from generate_series(1, 3) i;
insert into service_groups (service_group_id, contract_id, name, begin_dt, account_id, service_class)
select 97700 + i, 97700 + i, 'Офис ' || i, '2026-01-01', 97700 + i, 'T' from generate_series(1, 3) i;
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id, is_active)
select 97710 + i, 97700 + i, 97701, '2026-01-01', 'RUB', 97701, 1 from generate_series(1, 3) i;
)";

bool waitsForALock(PGconn *other, PGconn *waiter)
{
    const std::string pid = std::to_string(PQbackendPID(waiter));
    for (int i = 0; i < 200; ++i) {
        if (scalar(other, "select count(*) from pg_stat_activity where pid = " + pid + " and wait_event_type = 'Lock'") == "1")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string finish(PGconn *conn)
{
    std::string error;
    while (PGresult *x = PQgetResult(conn)) {
        if (PQresultStatus(x) != PGRES_COMMAND_OK && PQresultStatus(x) != PGRES_TUPLES_OK)
            error = PQresultErrorMessage(x);
        PQclear(x);
    }
    return error;
}

// The November charges of the fixture's services still standing, "service amount billed".
std::string charges(PGconn *conn)
{
    return scalar(conn, "select coalesce(string_agg(service_id || ' ' || amount || ' ' || (bill_id is not null)::text, "
                        "', ' order by service_id, soper_id), '') from soper where service_id between 97711 and 97713 "
                        "and oper_kind = 'P' and storno_of is null and storned_by is null "
                        "and oper_dt >= '2026-11-01' and oper_dt < '2026-12-01'");
}

std::string bills(PGconn *conn)
{
    return scalar(conn, "select coalesce(string_agg(client_id || ' ' || total_sum, ', ' order by client_id, bill_id), '') "
                        "from bills where doc_type_id = 97701");
}

const char *kQueueFirst = "select bvx_periodic.queue_recount('2026-11-01', '2026-11-30', 'R', null, '{97701}', 0)";

} // namespace

// A recount step has taken (and already recounted) group 97701's row and is still open; the price
// then goes up to 150.00 and the group is queued again. The queueing does not wait for the step:
// it adds a row of its own, which the next run recounts at the new price, once.
TEST(QueuedWork, ARecountQueuedWhileAStepHoldsTheSameWorkIsQueuedAnewAtOnce)
{
    PGconnPtr step = connectTestDb(), staff = connectTestDb();
    exec(staff.get(), kFixture);
    for (const char *g : {"97701", "97702"})
        exec(staff.get(), std::string("call bvx_periodic.recount('C', '2026-11-01', '2026-11-30', ") + g + ", null)");
    ASSERT_EQ(charges(staff.get()), "97711 100.00 false, 97712 100.00 false");
    EXPECT_EQ(scalar(staff.get(), kQueueFirst), "1");
    // Already queued and not taken: nothing more.
    EXPECT_EQ(scalar(staff.get(), kQueueFirst), "0");

    exec(step.get(), "begin");
    ASSERT_EQ(scalar(step.get(), "select bvx_periodic.recount_queued_wires(0, 9223372036854775807, 50)"), "1");
    // A wait for the step would end the statement with an error instead of hanging.
    exec(staff.get(), "set lock_timeout = '2s'");
    exec(staff.get(), "update charge_plans set qty_sum = 150.00 where charge_plan_id = 97701");
    EXPECT_EQ(scalar(staff.get(), kQueueFirst), "1");
    EXPECT_EQ(scalar(staff.get(), "select bvx_periodic.queue_recount('2026-11-01', '2026-11-30', 'R', null, "
                                  "'{97701, 97702}', 0)"),
              "1");
    exec(step.get(), "commit");
    EXPECT_EQ(scalar(staff.get(), "select string_agg(coalesce(service_group_id::text, '-') || ':' || turn, ',' "
                                  "order by jt_rperiodic_wire_id) from jt_rperiodic_wires"),
              "97701:1,97702:0");
    // The step recounted at the price it read.
    EXPECT_EQ(charges(staff.get()), "97711 100.00 false, 97712 100.00 false");

    exec(staff.get(), "call bvx_jobs.run('RPERIODIC_WIRES', 0, null, false)");
    EXPECT_EQ(charges(staff.get()), "97711 150.00 false, 97712 150.00 false");
    EXPECT_EQ(scalar(staff.get(), "select count(*) from jt_rperiodic_wires"), "0");
    // The same work again changes nothing: no reversal or new charge.
    const std::string rows = "select count(*) from soper where service_id between 97711 and 97713";
    const std::string before = scalar(staff.get(), rows);
    EXPECT_EQ(scalar(staff.get(), kQueueFirst), "1");
    exec(staff.get(), "call bvx_jobs.run('RPERIODIC_WIRES', 0, null, false)");
    EXPECT_EQ(charges(staff.get()), "97711 150.00 false, 97712 150.00 false");
    EXPECT_EQ(scalar(staff.get(), rows), before);
}

// The bill job in steps of one group, in the background, over three groups while a staff member's
// bill of the third is open: the first two are billed and committed while the job waits for the
// third, which it then finds billed and says so; the counts and the summary cover every step.
TEST(QueuedWork, TheBillJobCommitsEachBatchAndCountsEveryStep)
{
    PGconnPtr job = connectTestDb(), staff = connectTestDb(), look = connectTestDb();
    exec(look.get(), kFixture);
    exec(look.get(), "insert into jt_status (jt_code, company_id, start_login) values ('BILL', 0, session_user) "
                     "on conflict (jt_code, company_id) do update set start_login = excluded.start_login, "
                     "start_personal_id = null");
    const std::string queue = "insert into jt_make_bills (service_group_id, doc_type_id, from_dt, to_dt, create_dt) "
                              "select 97700 + i, 97701, '2026-11-01', '2026-11-30', '2026-12-01' from generate_series(1, 3) i";
    exec(look.get(), queue);
    const std::string events = scalar(look.get(), "select coalesce(max(event_log_id), 0) from event_log");
    exec(staff.get(), "begin");
    exec(staff.get(), "call bvx_make_bill.make_bill(97703, null, null, 97701, '2026-11-01', '2026-11-30', '2026-12-01', "
                      "null, 'all', 0)");
    exec(job.get(), "set bvx.make_bills_batch = '1'");
    ASSERT_EQ(PQsendQuery(job.get(), "call bvx_jobs.run('BILL', 0, null, true)"), 1);
    ASSERT_TRUE(waitsForALock(look.get(), job.get())) << "the job did not wait for the staff member's group";
    EXPECT_EQ(bills(look.get()), "97701 100.00, 97702 100.00");
    EXPECT_EQ(scalar(look.get(), "select state || ' ' || processed_rec || ' ' || (select count(*) from jt_make_bills) "
                                 "from jt_status where jt_code = 'BILL' and company_id = 0"),
              "running 2 1");
    exec(staff.get(), "commit");
    EXPECT_EQ(finish(job.get()), "");

    EXPECT_EQ(bills(look.get()), "97701 100.00, 97702 100.00, 97703 100.00");
    EXPECT_EQ(charges(look.get()), "97711 100.00 true, 97712 100.00 true, 97713 100.00 true");
    EXPECT_EQ(scalar(look.get(), "select state || ' ' || total_rec || ' ' || processed_rec || ' ' || err_rec || ' ' "
                                 "|| proc_error from jt_status where jt_code = 'BILL' and company_id = 0"),
              "done 3 2 1 Документы не созданы: Счет (шаги) \"Офис 3\" за 01.11.2026–30.11.2026: нет невыставленных "
              "начислений за период");
    EXPECT_EQ(scalar(look.get(), "select string_agg(event_level || '|' || description, E'\\n' order by event_log_id) "
                                 "from event_log where event_code = 'BILL' and event_log_id > " + events
                                     + " and description like 'Выставление счетов:%'"),
              "1|Выставление счетов: строк задания 3, создано документов 2, строк без документов 1");

    // Queued again, the run bills nothing twice.
    exec(look.get(), queue);
    exec(job.get(), "call bvx_jobs.run('BILL', 0, null, true)");
    EXPECT_EQ(bills(look.get()), "97701 100.00, 97702 100.00, 97703 100.00");
    EXPECT_EQ(scalar(look.get(), "select state || ' ' || total_rec || ' ' || processed_rec || ' ' || err_rec "
                                 "from jt_status where jt_code = 'BILL' and company_id = 0"),
              "done 3 0 3");
    EXPECT_EQ(scalar(look.get(), "select count(*) from jt_make_bills"), "0");
}

// Bill runs beside each other and beside the month's other roads: runs of different groups go on
// side by side, a road that meets a group another holds waits for it, or (a bill run that could
// otherwise wait in a circle) leaves the group to it; every charge is billed once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "testdb.h"

using namespace bvxtest;

namespace {

// Clients 97601..97603, each with one group, a monthly charge of 100.00 and a document type.
const char *kFixture = R"(
insert into service_types (service_type_id, name, service_class, accounting_type) values (97601, 'Абонплата (порядок)', 'T', 'C');
insert into charge_plan_groups (charge_plan_group_id, name, currency, accounting_type, period) values
  (97601, 'Абонплата (порядок)', 'RUB', 'C', 'MM');
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency) values
  (97601, 97601, '2026-01-01', 100.00, 'RUB');
insert into doc_types (doc_type_id, name, nds_usage, nds_rate, remake_keeps_number) values (97601, 'Счет (порядок)', 1, 20, 1);
insert into bill_entry_types (bill_entry_type_id, name) values (97601, 'Абонентская плата');
insert into doc_entry_groups (doc_entry_group_id, doc_type_id) values (97601, 97601);
insert into doc_entry_types (doc_entry_group_id, entry_type_id, sort_order) values (97601, 97601, 1);
insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id) values (97601, 97601, 97601);
insert into clients (client_id, code, name, begin_dt) select 97600 + i, 'К-' || (97600 + i), 'Порядок', '2026-01-01' from generate_series(1, 3) i;
insert into client_contracts (contract_id, client_id, ident, begin_dt) select 97600 + i, 97600 + i, 'Д', '2026-01-01' from generate_series(1, 3) i;
insert into accounts (account_id, client_id, contract_id, currency) select 97600 + i, 97600 + i, 97600 + i, 'RUB' from generate_series(1, 3) i;
insert into service_groups (service_group_id, contract_id, name, begin_dt, account_id, service_class)
select 97600 + i, 97600 + i, 'Офис', '2026-01-01', 97600 + i, 'T' from generate_series(1, 3) i;
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id, is_active)
select 97610 + i, 97600 + i, 97601, '2026-01-01', 'RUB', 97601, 1 from generate_series(1, 3) i;
)";

std::string billOf(const std::string &client)
{
    return "call bvx_make_bill.make_bill(" + client + ", null, null, 97601, '2026-11-01', '2026-11-30', '2026-12-01', "
           "null, 'all', 0)";
}

// Waits until the session of pid waits for a lock; false when it never does.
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

// The result of a query sent with PQsendQuery: empty when it succeeded, else the server's message.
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

// Every document of the fixture's type, "client total" in the clients' order, and the November
// charges of the clients still unbilled.
std::string bills(PGconn *conn)
{
    return scalar(conn, "select string_agg(client_id || ' ' || total_sum, ', ' order by client_id, bill_id) from bills "
                        "where doc_type_id = 97601");
}
std::string unbilled(PGconn *conn)
{
    return scalar(conn, "select count(*) from soper where service_id between 97611 and 97613 and bill_id is null "
                        "and storno_of is null and storned_by is null");
}

} // namespace

// A staff member bills a client while a bill run that has billed another client is still open:
// the bill of a client the run has not reached goes on at once (no wait for the run's month), a
// bill of the client the run holds waits for it and then finds nothing left.
TEST(BillRunLockOrder, ABillBesideABillRunWaitsOnlyForTheGroupTheRunHolds)
{
    PGconnPtr run = connectTestDb(), staff = connectTestDb(), second = connectTestDb();
    exec(run.get(), kFixture);
    exec(run.get(), "begin");
    exec(run.get(), "set local deadlock_timeout = '100ms'");
    exec(run.get(), billOf("97601"));
    // Bounded waits: a wait for the run would end the statement with an error instead of hanging.
    exec(staff.get(), "set lock_timeout = '5s'");
    exec(staff.get(), billOf("97602"));
    ASSERT_EQ(PQsendQuery(second.get(), billOf("97601").c_str()), 1);
    ASSERT_TRUE(waitsForALock(run.get(), second.get())) << "the bill of the run's client did not wait for the run";
    // The run reaches the client the staff member billed: nothing is left of it.
    exec(run.get(), "set local lock_timeout = '5s'");
    exec(run.get(), billOf("97602"));
    exec(run.get(), "commit");
    EXPECT_EQ(finish(second.get()), "");
    EXPECT_EQ(bills(run.get()), "97601 100.00, 97602 100.00");
    EXPECT_EQ(unbilled(run.get()), "0");
}

// Two bill runs, each one transaction, over overlapping clients in opposite orders. They used to
// take one month in turn; billing each group as it came they would deadlock. Each now bills the
// groups it holds; the first waits for the one above it, the second leaves it the groups below.
TEST(BillRunLockOrder, TwoRunsInOppositeOrdersNeitherDeadlockNorBillTwice)
{
    PGconnPtr up = connectTestDb(), down = connectTestDb();
    exec(up.get(), kFixture);
    for (PGconn *c : {up.get(), down.get()}) {
        exec(c, "begin");
        exec(c, "set local deadlock_timeout = '100ms'");
        exec(c, "set local lock_timeout = '5s'");
    }
    exec(up.get(), billOf("97601"));
    exec(down.get(), billOf("97603"));
    exec(up.get(), billOf("97602"));
    ASSERT_EQ(PQsendQuery(up.get(), billOf("97603").c_str()), 1);
    ASSERT_TRUE(waitsForALock(down.get(), up.get())) << "the run going up did not wait for the group above it";
    exec(down.get(), billOf("97602"));
    exec(down.get(), billOf("97601"));
    const std::string left = scalar(down.get(), "select string_agg(description, '; ' order by event_log_bill_id) "
                                                "from event_log_bills where event_level = '1'");
    exec(down.get(), "commit");
    EXPECT_EQ(finish(up.get()), "");
    exec(up.get(), "commit");
    EXPECT_EQ(bills(up.get()), "97601 100.00, 97602 100.00, 97603 100.00");
    EXPECT_NE(left.find("97602"), std::string::npos) << left;
    EXPECT_NE(left.find("97601"), std::string::npos) << left;
    EXPECT_EQ(unbilled(up.get()), "0");
    // A run over all three afterwards changes nothing.
    exec(up.get(), "begin; " + billOf("97603") + "; " + billOf("97602") + "; " + billOf("97601") + "; commit");
    EXPECT_EQ(bills(up.get()), "97601 100.00, 97602 100.00, 97603 100.00");
}

// The month's other roads beside an open bill run that brought its group's month up to date: each
// waits for the run instead of posting the group's charge a second time beside the billed one.
TEST(BillRunLockOrder, TheMonthsRoadsBesideABillRunWaitForItsGroup)
{
    struct Road {
        const char *name;
        const char *sql;
    };
    const Road roads[] = {
        {"the month's job", "select count(*) from bvx_periodic.run_month('2026-11-01', null)"},
        {"the month's steps of the group", "select count(*) from bvx_periodic.run_month('2026-11-01', 97601)"},
        {"a recount of the service", "call bvx_periodic.recount('C', '2026-11-01', '2026-11-30', null, 97611)"},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        renewTestDatabase();
        PGconnPtr run = connectTestDb(), other = connectTestDb();
        exec(run.get(), kFixture);
        exec(run.get(), "begin");
        exec(run.get(), billOf("97601"));
        ASSERT_EQ(PQsendQuery(other.get(), road.sql), 1);
        ASSERT_TRUE(waitsForALock(run.get(), other.get())) << "it did not wait for the run";
        exec(run.get(), "commit");
        EXPECT_EQ(finish(other.get()), "");
        EXPECT_EQ(scalar(run.get(), "select string_agg(amount || ' ' || (bill_id is not null)::text, ', ') from soper "
                                    "where service_id = 97611 and oper_kind = 'P' and storno_of is null "
                                    "and storned_by is null and oper_dt >= '2026-11-01' and oper_dt < '2026-12-01'"),
                  "100.00 true");
    }
}

// The bill job's queue names a group above one a recount holds in another session: the job waits
// for the recount and bills both, instead of billing the first and then leaving the other, which
// it could not wait for once it held a group above it, unbilled.
TEST(BillRunLockOrder, TheBillJobWaitsForEveryGroupOfItsQueueAndBillsThemAll)
{
    PGconnPtr job = connectTestDb(), staff = connectTestDb();
    exec(job.get(), kFixture);
    exec(job.get(), "insert into jt_make_bills (service_group_id, doc_type_id, from_dt, to_dt, create_dt) values "
                    "(97603, 97601, '2026-11-01', '2026-11-30', '2026-12-01'), "
                    "(97601, 97601, '2026-11-01', '2026-11-30', '2026-12-01')");
    exec(staff.get(), "begin");
    exec(staff.get(), "call bvx_periodic.recount('C', '2026-11-01', '2026-11-30', 97601, null)");
    ASSERT_EQ(PQsendQuery(job.get(), "call bvx_jobs.run('BILL', 0, null, false)"), 1);
    ASSERT_TRUE(waitsForALock(staff.get(), job.get())) << "the job did not wait for the recount's group";
    exec(staff.get(), "commit");
    EXPECT_EQ(finish(job.get()), "");
    EXPECT_EQ(bills(job.get()), "97601 100.00, 97603 100.00");
    EXPECT_EQ(scalar(job.get(), "select count(*) from jt_make_bills"), "0");
}

// The recount of a service's charges while a correction reverses one of them in another session:
// the recount waits for it and leaves the reversed charge alone, instead of failing with
// "already reversed" (or reversing it twice).
TEST(BillRunLockOrder, ARecountBesideACorrectionLeavesTheChargeItReversed)
{
    PGconnPtr job = connectTestDb(), staff = connectTestDb();
    exec(job.get(), kFixture);
    exec(job.get(), billOf("97601"));
    const std::string charge = scalar(job.get(), "select min(soper_id) from soper where service_id = 97611 and oper_kind = 'P' "
                                                 "and bill_id is not null");
    exec(staff.get(), "begin");
    exec(staff.get(), "select bvx_money.storno(" + charge + ")");
    ASSERT_EQ(PQsendQuery(job.get(), "select bvx_periodic.delete_charges(97611, '2026-11-01', '2026-11-30')"), 1);
    const std::string pid = std::to_string(PQbackendPID(job.get()));
    bool waiting = false;
    for (int i = 0; i < 200 && !waiting; ++i) {
        waiting = scalar(staff.get(), "select count(*) from pg_stat_activity where pid = " + pid + " and wait_event_type = 'Lock'") == "1";
        if (!waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(waiting) << "the recount did not wait for the correction";
    exec(staff.get(), "commit");
    PGresultPtr r(PQgetResult(job.get()));
    EXPECT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(r.get());
    while (PGresult *x = PQgetResult(job.get()))
        PQclear(x);
    // One reversal of the charge: the correction's.
    EXPECT_EQ(scalar(job.get(), "select count(*) from soper where storno_of = " + charge), "1");
}

// A charge re-priced in another session while a bill run waits for it: the run bills it as it
// stands once the other commits, so that the document, the account and the charge say the same;
// a second run finds nothing left.
TEST(BillRunLockOrder, AChargeChangedWhileTheRunWaitsIsBilledAsItStandsThen)
{
    PGconnPtr run = connectTestDb(), staff = connectTestDb();
    exec(run.get(), kFixture);
    exec(run.get(), "select count(*) from bvx_periodic.run_month('2026-11-01', 97601)");
    exec(staff.get(), "begin");
    exec(staff.get(), "update soper set amount = 120.00 where service_id = 97611 and oper_kind = 'P' "
                      "and oper_dt >= '2026-11-01' and oper_dt < '2026-12-01'");
    ASSERT_EQ(PQsendQuery(run.get(), billOf("97601").c_str()), 1);
    ASSERT_TRUE(waitsForALock(staff.get(), run.get())) << "the run did not wait for the charge";
    exec(staff.get(), "commit");
    EXPECT_EQ(finish(run.get()), "");
    EXPECT_EQ(bills(run.get()), "97601 120.00");
    EXPECT_EQ(scalar(run.get(), "select string_agg(e.amount::text, ', ') from doc_entries e join bills b using (bill_id) "
                                "where b.doc_type_id = 97601"),
              "120.00");
    EXPECT_EQ(scalar(run.get(), "select balance from accounts where account_id = 97601"), "-120.00");
    EXPECT_EQ(unbilled(run.get()), "0");
    exec(run.get(), billOf("97601"));
    EXPECT_EQ(bills(run.get()), "97601 120.00");
}

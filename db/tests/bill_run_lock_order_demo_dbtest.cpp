// A staff member's bill while a bill run of the same month is under way in another session: the
// bill waits for the run's month and then bills, instead of holding its group and deadlocking with
// the run when it reaches that group.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "testdb.h"

#include <chrono>
#include <thread>

using namespace bvxtest;

namespace {

// Clients 97601 and 97602, each with one group, a monthly charge of 100.00 and a document type.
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
insert into clients (client_id, code, name, begin_dt) select 97600 + i, 'К-' || (97600 + i), 'Порядок', '2026-01-01' from generate_series(1, 2) i;
insert into client_contracts (contract_id, client_id, ident, begin_dt) select 97600 + i, 97600 + i, 'Д', '2026-01-01' from generate_series(1, 2) i;
insert into accounts (account_id, client_id, contract_id, currency) select 97600 + i, 97600 + i, 97600 + i, 'RUB' from generate_series(1, 2) i;
insert into service_groups (service_group_id, contract_id, name, begin_dt, account_id, service_class)
select 97600 + i, 97600 + i, 'Офис', '2026-01-01', 97600 + i, 'T' from generate_series(1, 2) i;
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id, is_active)
select 97610 + i, 97600 + i, 97601, '2026-01-01', 'RUB', 97601, 1 from generate_series(1, 2) i;
)";

std::string billOf(const std::string &client)
{
    return "call bvx_make_bill.make_bill(" + client + ", null, null, 97601, '2026-11-01', '2026-11-30', '2026-12-01', "
           "null, 'all', 0)";
}

} // namespace

TEST(BillRunLockOrder, ABillBesideABillRunWaitsForTheRunInsteadOfDeadlocking)
{
    PGconnPtr run = connectTestDb(), staff = connectTestDb();
    exec(run.get(), kFixture);
    // The run has billed the first client and holds the month...
    exec(run.get(), "begin");
    exec(run.get(), billOf("97601"));
    // ... when a staff member bills the second one.
    ASSERT_EQ(PQsendQuery(staff.get(), billOf("97602").c_str()), 1);
    const std::string pid = std::to_string(PQbackendPID(staff.get()));
    bool waiting = false;
    for (int i = 0; i < 200 && !waiting; ++i) {
        waiting = scalar(run.get(), "select count(*) from pg_stat_activity where pid = " + pid + " and wait_event_type = 'Lock'") == "1";
        if (!waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(waiting) << "the staff bill did not wait for the run";
    // The run reaches the second client: it must not find the group held by the waiting bill.
    exec(run.get(), "set local deadlock_timeout = '100ms'");
    exec(run.get(), billOf("97602"));
    exec(run.get(), "commit");
    PGresultPtr r(PQgetResult(staff.get()));
    EXPECT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(r.get());
    while (PGresult *x = PQgetResult(staff.get()))
        PQclear(x);
    // The run billed both; the staff bill, after it, found nothing left: each charge billed once.
    EXPECT_EQ(scalar(run.get(), "select string_agg(client_id || ' ' || total_sum, ', ' order by client_id) from bills "
                                "where doc_type_id = 97601"), "97601 100.00, 97602 100.00");
    EXPECT_EQ(scalar(run.get(), "select count(*) from soper where service_id in (97611, 97612) and bill_id is null"), "0");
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

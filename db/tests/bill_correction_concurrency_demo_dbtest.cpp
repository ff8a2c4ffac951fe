// A bill's correction while the month's job re-posts the same usage in another session: the
// correction waits for the month's run and then re-bills what the run left, instead of writing
// a second live operation of the month and failing on it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "testdb.h"

using namespace bvxtest;

namespace {

// Client 97501 on the demo exchange (number 4957509701), calls at 1.50 a minute to Moscow, a
// document type of its own (VAT included).
const char *kFixture = R"(
insert into service_types (service_type_id, name, service_class, accounting_type) values (97501, 'Телефония (корр.)', 'T', 'T');
insert into clients (client_id, code, name, begin_dt) values (97501, 'К-97501', 'Коррекция', '2026-01-01');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (97501, 97501, 'Д-97501', '2026-01-01');
insert into accounts (account_id, client_id, contract_id, currency) values (97501, 97501, 97501, 'RUB');
insert into service_groups (service_group_id, contract_id, name, begin_dt, account_id, service_class) values
  (97501, 97501, 'Офис', '2026-01-01', 97501, 'T');
insert into client_wires (name, source_id, service_group_id, wire_type, begin_dt, state_id) values
  ('4957509701', 201, 97501, 'P', '2026-01-01', 'A');
insert into tariff_plans (tariff_plan_id, name, service_class, currency, zone_group_id, round_len, tariff_units_qty,
                          begin_dt, is_active) values (97501, 'Город (корр.)', 'T', 'RUB', 4301, 2, 60, '2026-01-01', 1);
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, qty_units, start_dt, time_start,
                           time_end, is_active, no_tariff) values
  (97501, 97501, 4301, 4701, 1.50, '2026-01-01', '0000', '2400', 1, 0);
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class) values (97501, 'Город (корр.)', 'RUB', 'T');
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt) values (97501, 97501, '2026-01-01');
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id, is_active) values
  (97511, 97501, 97501, '2026-01-01', 'RUB', 97501, 1);
insert into doc_types (doc_type_id, name, nds_usage, nds_rate, remake_keeps_number) values (97501, 'Счет (корр.)', 1, 20, 1);
insert into bill_entry_types (bill_entry_type_id, name) values (97501, 'Связь');
insert into doc_entry_groups (doc_entry_group_id, doc_type_id, client_id) values (97501, 97501, 97501);
insert into doc_entry_types (doc_entry_group_id, entry_type_id, sort_order) values (97501, 97501, 1);
insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id) values (97501, 97501, 97501);
)";

void load(PGconn *c, const std::string &file, const std::string &line)
{
    exec(c, "begin");
    const std::string id = scalar(c, "select bvx_billing.begin_load()");
    PGresultPtr r(PQexec(c, "copy bvx_billing.file_lines (raw) from stdin with (format csv, delimiter E'\\x01', quote E'\\x02')"));
    ASSERT_EQ(PQresultStatus(r.get()), PGRES_COPY_IN) << PQerrorMessage(c);
    const std::string rows = "wire;phone;call_dt;duration;type\n" + line + "\n";
    PQputCopyData(c, rows.data(), static_cast<int>(rows.size()));
    PQputCopyEnd(c, nullptr);
    while (PGresult *x = PQgetResult(c))
        PQclear(x);
    exec(c, "select bvx_billing.load_lines(" + id + ", 201, '" + file + "', 0, 1)");
    exec(c, "commit");
}

} // namespace

TEST(BillCorrectionConcurrency, ACorrectionWaitsForTheMonthsRunAndBillsWhatItLeft)
{
    PGconnPtr a = connectTestDb(), b = connectTestDb();
    exec(a.get(), kFixture);
    const auto bill = [&] {
        return scalar(a.get(), "call bvx_make_bill.make_bill(97501, null, null, 97501, '2026-11-01', '2026-11-30', "
                               "'2026-12-01', null, 'all', 0)");
    };
    load(a.get(), "corr-1.cdr", "4957509701;74951234567;2026-11-02 09:00:00;120;L");
    exec(a.get(), "select * from bvx_periodic.run_month('2026-11-01')");
    const std::string first = bill();
    ASSERT_NE(first, "");
    // A late call of the billed month (60 s, 1.50): the billed usage operation no longer says it.
    load(a.get(), "corr-2.cdr", "4957509701;74951234567;2026-11-20 09:00:00;60;L");

    // The month's job re-posts the usage in its own session, not yet committed...
    exec(b.get(), "begin");
    exec(b.get(), "select * from bvx_periodic.run_month('2026-11-01')");
    // ... while an operator corrects the billed document.
    ASSERT_EQ(PQsendQuery(a.get(), ("call bvx_make_bill.correct_bill(" + first + ", null)").c_str()), 1);
    const std::string pid = std::to_string(PQbackendPID(a.get()));
    bool waiting = false;
    for (int i = 0; i < 200 && !waiting; ++i) {
        waiting = scalar(b.get(), "select count(*) from pg_stat_activity where pid = " + pid + " and wait_event_type = 'Lock'") == "1";
        if (!waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(waiting) << "the correction did not wait for the month's run";
    exec(b.get(), "commit");
    PGresultPtr r(PQgetResult(a.get()));
    EXPECT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(r.get());
    while (PGresult *x = PQgetResult(a.get()))
        PQclear(x);

    // One live usage operation of the month (4.50), billed once; the documents add up to it.
    EXPECT_EQ(scalar(a.get(), "select string_agg(amount::text, ' ') from soper where service_id = 97511 "
                              "and storno_of is null and storned_by is null"), "4.50");
    bill();
    EXPECT_EQ(scalar(a.get(), "select count(*) from soper where service_id = 97511 and bill_id is null"), "0");
    EXPECT_EQ(scalar(a.get(), "select sum(total_sum) from bills where client_id = 97501"), "4.50");
    EXPECT_EQ(scalar(a.get(), "select a.balance || '/' || (select sum(amount) from joper j where j.account_id = 97501) "
                              "from accounts a where account_id = 97501"), "-4.50/-4.50");
    EXPECT_EQ(bill(), "");
}

// Re-rating after a change that alters a price: a change of a tariff row, plan, plan group,
// package, service or resource marks, in the changing transaction, exactly the rated calls whose
// price can change (the calls of the services the changed plan rates, in the row's zone, over the
// time the change touches), each once; the start dialog's checks list them, the mark blocks keep
// them and schedule the jobs that run after the commit, "do not set" takes back only this
// change's marks, and the REBILL run prices the marked calls again. The calendar, which asks no
// one, schedules its re-rating itself. Amounts are worked out by hand from the rows below.
#include <gtest/gtest.h>

#include <string>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// Plans A (98101) and B (98102) price a minute: A city 1.00, A mobile 3.00, B city 2.00 (B has
// no mobile row); C (98103) inherits A's rows and prices mobile 2.50 itself. A's holiday group
// (98102) prices city 0.50 on special days of that group only. Each service group has one
// resource and one service: 98101 on A, 98102 on B, 98103 on C, 98104 on no plan group of its
// own but a package naming B for its type; 98105 is a charge-plan service of 98101's group.
// The calls, rated by the rating itself: 1 (Nov, A city 2 min), 2 (Dec 5, A city), 3 (Dec 6,
// A mobile), 4 (Dec 5, B city), 5 (C city, by A's row), 6 (C mobile), 7 (package, B city).
const char *kFixture = R"(
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1) on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into accounting_types (accounting_type, name, table_name, def_period) values
  ('R', 'Звонки', 'TARIFF_PLANS', null), ('C', 'Периодические', 'CHARGE_PLANS', 'MM')
  on conflict (accounting_type) do update set table_name = excluded.table_name, def_period = excluded.def_period;
insert into service_types (service_type_id, name, service_class, accounting_type) values
  (98101, 'Местная связь', 'T', 'R'), (98102, 'Абонплата', 'T', 'C');
insert into wire_types (wire_type, name) values ('P', 'Номер') on conflict do nothing;
insert into wire_type_states (state_id, name, is_enable) values ('A', 'Активен', 1) on conflict do nothing;
insert into sources (source_id, name, service_class) values (98101, 'АТС', 'T');
insert into clients (client_id, code, name, begin_dt, state_id) values (98101, 'К-98101', 'Ромашка', '2026-01-01', 1);
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (98101, 98101, 'Д-98101', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (98101, 98101, 'План А', '2026-01-01', 'T'), (98102, 98101, 'План Б', '2026-01-01', 'T'),
  (98103, 98101, 'Наследник', '2026-01-01', 'T'), (98104, 98101, 'Пакет', '2026-01-01', 'T');
insert into zone_groups (zone_group_id, name) values (98101, 'Схема');
insert into zones (zone_id, zone_group_id, zone_name) values (98101, 98101, 'Город'), (98102, 98101, 'Мобильные');
insert into phone_codes (phone_code_id, full_phone_code, phone_code_name) values
  (98101, '7495', 'Москва'), (98102, '79', 'Мобильные');
insert into zones_phone_codes (phone_code_id, zone_id) values (98101, 98101), (98102, 98102);
insert into day_groups (day_group_id, name, weekdays) values (98101, 'Все дни', 127), (98102, 'Праздник', 0);
insert into tariff_plans (tariff_plan_id, name, currency, service_class, zone_group_id, tariff_units_qty, round_len,
                          begin_dt, is_active, par_tariff_plan_id) values
  (98101, 'План А', 'RUB', 'T', 98101, 60, 2, '2026-01-01', 1, null),
  (98102, 'План Б', 'RUB', 'T', 98101, 60, 2, '2026-01-01', 1, null),
  (98103, 'Наследник А', 'RUB', 'T', 98101, 60, 2, '2026-01-01', 1, 98101);
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class) values
  (98101, 'Группа А', 'RUB', 'T'), (98102, 'Группа Б', 'RUB', 'T'), (98103, 'Группа наследника', 'RUB', 'T');
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt) values
  (98101, 98101, '2026-01-01'), (98102, 98102, '2026-01-01'), (98103, 98103, '2026-01-01');
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, time_end,
                           qty_units, is_active) values
  (98111, 98101, 98101, 98101, '2026-01-01', '0000', '2400', 1.00, 1),
  (98112, 98101, 98102, 98101, '2026-01-01', '0000', '2400', 3.00, 1),
  (98114, 98101, 98101, 98102, '2026-01-01', '0000', '2400', 0.50, 1),
  (98121, 98102, 98101, 98101, '2026-01-01', '0000', '2400', 2.00, 1),
  (98131, 98103, 98102, 98101, '2026-01-01', '0000', '2400', 2.50, 1);
insert into tariff_packages (tariff_package_id, name) values (98101, 'Пакет Б');
insert into tariff_package_details (tariff_package_detail_id, tariff_package_id, accounting_type, service_type_id, table_id)
values (98101, 98101, 'R', 98101, 98102);
insert into service_group_packages (service_group_package_id, service_group_id, tariff_package_id, begin_dt)
values (98101, 98104, 98101, '2026-01-01');
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id, is_active) values
  (98101, 98101, 98101, '2026-01-01', 'RUB', 98101, 1), (98102, 98102, 98101, '2026-01-01', 'RUB', 98102, 1),
  (98103, 98103, 98101, '2026-01-01', 'RUB', 98103, 1), (98104, 98104, 98101, '2026-01-01', 'RUB', null, 1),
  (98105, 98101, 98102, '2026-01-01', 'RUB', null, 1);
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values
  (98101, 98101, '4950000001', 98101, 'P', 'A', '2026-01-01'), (98102, 98102, '4950000002', 98101, 'P', 'A', '2026-01-01'),
  (98103, 98103, '4950000003', 98101, 'P', 'A', '2026-01-01'), (98104, 98104, '4950000004', 98101, 'P', 'A', '2026-01-01');
insert into billing_calls (call_id, call_dt, service_id, source_id, wire, phone, value, service_class, need_rebill) values
  (981001, '2026-11-10 10:00', 98101, 98101, '4950000001', '74951110001', 120, 'T', 1),
  (981002, '2026-12-05 10:00', 98101, 98101, '4950000001', '74951110002', 60, 'T', 1),
  (981003, '2026-12-06 10:00', 98101, 98101, '4950000001', '79161110003', 60, 'T', 1),
  (981004, '2026-12-05 11:00', 98102, 98101, '4950000002', '74951110004', 60, 'T', 1),
  (981005, '2026-12-07 10:00', 98103, 98101, '4950000003', '74951110005', 60, 'T', 1),
  (981006, '2026-12-07 11:00', 98103, 98101, '4950000003', '79161110006', 60, 'T', 1),
  (981007, '2026-12-08 10:00', 98104, 98101, '4950000004', '74951110007', 60, 'T', 1);
select bvx_billing.rebill('T');
-- A mobile call of plan B's resource, unknown for want of a row.
insert into unknown_calls (unknown_id, call_dt, source_id, service_class, wire, phone, value, service_id, reason) values
  (981101, '2026-12-09 10:00', 98101, 'T', '4950000002', '79161110008', 60, 98102, 'Нет строки тарифа');
)";

const char *kRatedCosts = "1=2.00 2=1.00 3=3.00 4=2.00 5=1.00 6=2.50 7=2.00";

struct AutoRebillChecks : ::testing::Test {
    // Committed once, so that a second session sees it; every test works in a transaction that
    // is rolled back. In SetUp, so that a fixture that fails fails the tests.
    void SetUp() override
    {
        PGconnPtr c = connectTestDb();
        if (scalar(c.get(), "select count(*) from tariff_plans where tariff_plan_id = 98101") == "0")
            exec(c.get(), kFixture);
        ASSERT_EQ(scalar(c.get(), "select count(*) from billing_calls where need_rebill = 1"), "0");
        ASSERT_EQ(costsOf(c.get()), kRatedCosts);
        exec(db.get(), "begin");
    }
    void TearDown() override { PQclear(PQexec(db.get(), "rollback")); }
    std::string q(const std::string &sql) { return scalar(db.get(), sql); }
    void run(const std::string &sql) { exec(db.get(), sql); }
    // The calls waiting for the re-rating (marked, queued or inside a noted span of their
    // service), by their number in the fixture.
    static std::string waitingOf(PGconn *c)
    {
        return scalar(c, "select coalesce(string_agg((c.call_id - 981000)::text, ',' order by c.call_id), '') "
                         "from billing_calls c where c.need_rebill = 1 "
                         "or exists (select 1 from jt_rebill_calls j where j.call_id = c.call_id and j.call_dt = c.call_dt) "
                         "or exists (select 1 from auto_rebill.spans p where p.service_id = c.service_id "
                         "and c.call_dt >= p.lo and c.call_dt < p.hi and (p.zone_id is null or p.zone_id = c.zone_id))");
    }
    std::string waiting() { return waitingOf(db.get()); }
    static std::string costsOf(PGconn *c)
    {
        return scalar(c, "select string_agg((call_id - 981000) || '=' || cost, ' ' order by call_id) from billing_calls "
                         "where call_id between 981001 and 981099");
    }
    std::string costs() { return costsOf(db.get()); }
    std::string statSum()
    {
        return q("select concat_ws('/', sum(call_qty), sum(cost_sum)) from billing_stat where service_id between 98101 and 98105");
    }
    // The start dialog's rows: service group, resource, records, first and last day.
    std::string listed()
    {
        return q("select coalesce(string_agg(concat_ws(' ', service_group_name, wire_name, qty, to_char(beg_dt, 'DD.MM'), "
                 "to_char(end_dt, 'DD.MM'), obj), '; ' order by obj, service_group_name), '') from auto_rebill.srv_wires()");
    }
    PGconnPtr db = connectTestDb();
};

// The key path: plan A's city price changes from 01.12 (its row ends, a new one begins, as the
// row editor saves it). The December city calls of A's services are marked, and C's too (C
// inherits the row); not November's, not the mobile ones, not B's. Two statements mark each
// call once; the job reprices them, and nothing changes on a second save or a second run.
TEST_F(AutoRebillChecks, APriceChangeOfARowMarksExactlyTheCallsItRepricesAndTheJobRepricesThem)
{
    const std::string before = statSum();
    run("update tariff_tables set end_dt = '2026-12-01' where tariff_table_id = 98111");
    run("insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, "
        "time_end, qty_units, is_active) values (98113, 98101, 98101, 98101, '2026-12-01', '0000', '2400', 1.20, 1)");
    EXPECT_EQ(waiting(), "2,5");
    EXPECT_EQ(q("select auto_rebill.get_rebill_recs()"), "2") << "each call once";

    run("call auto_rebill.check_tariff_plan(a_id => 98101, a_beg_dt => null)");
    EXPECT_EQ(listed(), "Наследник 4950000003 1 07.12 07.12 0; План А 4950000001 1 05.12 05.12 0");

    run("call auto_rebill.mark_cdrs(true)");
    EXPECT_EQ(listed(), "") << "settled";
    const std::string task = q("select next_task_id from jt_status where jt_code = 'REBILL' and state = 'scheduled'");
    EXPECT_FALSE(task.empty()) << "scheduled under a reserved task";
    EXPECT_EQ(q("select auto_rebill.get_current_task_id()"), task);

    run("call bvx_jobs.run('REBILL', 0, null, false)");
    EXPECT_EQ(q("select task_id || ' ' || total_rec from jt_status where jt_code = 'REBILL'"), task + " 2");
    EXPECT_EQ(costs(), "1=2.00 2=1.20 3=3.00 4=2.00 5=1.20 6=2.50 7=2.00");
    EXPECT_EQ(waiting(), "");
    // 13.50 rated before; two calls 0.20 dearer each.
    EXPECT_EQ(before, "7/13.50");
    EXPECT_EQ(statSum(), "7/13.90");

    run("update tariff_tables set qty_units = 1.20 where tariff_table_id = 98113");
    run("update tariff_tables set changed = changed where tariff_plan_id = 98101");
    EXPECT_EQ(waiting(), "") << "a save that changes no price marks nothing";
    EXPECT_EQ(q("select bvx_billing.rebill('T')"), "0");
    EXPECT_EQ(statSum(), "7/13.90");
}

// One change of each kind: what it marks, and what the re-rating makes of those calls (a call
// that has no price any more becomes an unknown record, "-" here).
TEST_F(AutoRebillChecks, EachKindOfChangeMarksTheCallsOfTheServicesItRates)
{
    struct Case {
        const char *what, *change, *marked, *after;
    };
    const Case cases[] = {
        {"plan renamed", "update tariff_plans set name = 'План Б (архив)' where tariff_plan_id = 98102", "", kRatedCosts},
        {"plan units: B's own service and the package's",
         "update tariff_plans set tariff_units_qty = 30 where tariff_plan_id = 98102", "4,7",
         "1=2.00 2=1.00 3=3.00 4=4.00 5=1.00 6=2.50 7=4.00"},
        {"plan group member from 06.12: the days A's group lost",
         "update tariff_groups set begin_dt = '2026-12-06' where tariff_plan_group_id = 98101", "1,2",
         "1=- 2=- 3=3.00 4=2.00 5=1.00 6=2.50 7=2.00"},
        {"package detail names group A", "update tariff_package_details set table_id = 98101 where tariff_package_id = 98101",
         "7", "1=2.00 2=1.00 3=3.00 4=2.00 5=1.00 6=2.50 7=1.00"},
        {"package of the group ends 07.12", "update service_group_packages set end_dt = '2026-12-07' where service_group_id = 98104",
         "7", "1=2.00 2=1.00 3=3.00 4=2.00 5=1.00 6=2.50 7=-"},
        {"service moves to plan group B (no mobile row there)",
         "update services set table_id = 98102 where service_id = 98101", "1,2,3",
         "1=4.00 2=2.00 3=- 4=2.00 5=1.00 6=2.50 7=2.00"},
        {"service's remark", "update services set remark = 'офис' where service_id = 98101", "", kRatedCosts},
        {"resource moves to A's group from 08.12",
         "update client_wires set end_dt = '2026-12-08' where wire_id = 98104; "
         "insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) "
         "values (98105, 98101, '4950000004', 98101, 'P', 'A', '2026-12-08')",
         "7", "1=2.00 2=1.00 3=3.00 4=2.00 5=1.00 6=2.50 7=1.00"},
        {"holiday row while its group has no special day",
         "update tariff_tables set qty_units = 0.40 where tariff_table_id = 98114", "", kRatedCosts},
        {"resource's end moved within a day without calls",
         "update client_wires set end_dt = '2026-12-09 12:00' where wire_id = 98104", "", kRatedCosts},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run("savepoint k");
        run(c.change);
        EXPECT_EQ(waiting(), c.marked);
        run("select bvx_billing.rebill('T')");
        EXPECT_EQ(q("select string_agg(n || '=' || coalesce((select c.cost::text from billing_calls c "
                    "where c.call_id = 981000 + n), '-'), ' ' order by n) from generate_series(1, 7) n"),
                  c.after);
        EXPECT_EQ(waiting(), "");
        run("rollback to savepoint k");
    }
}

// The checks given a begin date mark one object's calls from that date to the end date, once:
// the same check again marks nothing more.
// A combined package's member prices like the package's own detail: its period ending before a
// call marks that call, and the call has no price after it.
TEST_F(AutoRebillChecks, AMemberOfACombinedPackageMarksTheCallsItPrices)
{
    run("update tariff_packages set is_union = 1 where tariff_package_id = 98101; "
        "delete from tariff_package_details where tariff_package_detail_id = 98101; "
        "insert into tariff_packages (tariff_package_id, name) values (98102, 'Участник'); "
        "insert into tariff_package_details (tariff_package_detail_id, tariff_package_id, accounting_type, service_type_id, "
        "table_id) values (98102, 98102, 'R', 98101, 98101); "
        "insert into tariff_package_contents (tariff_package_id, inc_tariff_package_id, begin_dt) "
        "values (98101, 98102, '2026-01-01')");
    run("select bvx_billing.rebill('T')");
    EXPECT_EQ(costs(), "1=2.00 2=1.00 3=3.00 4=2.00 5=1.00 6=2.50 7=1.00") << "the member's plan group A";
    EXPECT_EQ(waiting(), "");
    run("update tariff_package_contents set end_dt = '2026-12-07' where tariff_package_id = 98101");
    EXPECT_EQ(waiting(), "7");
    run("select bvx_billing.rebill('T')");
    EXPECT_EQ(q("select count(*) from billing_calls where call_id = 981007"), "0");
    EXPECT_EQ(q("select count(*) from unknown_calls where wire = '4950000004'"), "1");
}

TEST_F(AutoRebillChecks, ACheckGivenADateMarksItsObjectsCallsOfThatPeriod)
{
    struct Case {
        const char *check, *marked;
    };
    const Case cases[] = {
        {"check_service(98101, '2026-12-01')", "2,3"},
        {"check_service(98101, '2026-11-01', '2026-12-05')", "1,2"},
        {"check_service_group(98103, '2026-12-07 10:30')", "6"},
        {"check_tariff_plan(98101, '2026-12-06')", "3,5,6"},
        {"check_tariff_plan_group(98102, '2026-12-01')", "4,7"},
        {"check_tariff_package(98101, '2026-12-01')", "7"},
        {"check_wire(98104, '2026-12-08', '2026-12-08')", "7"},
        {"check_wire(98104, '2026-12-09')", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.check);
        run("savepoint k");
        run(std::string("call auto_rebill.") + c.check);
        EXPECT_EQ(waiting(), c.marked);
        const std::string recs = q("select auto_rebill.get_rebill_recs()");
        run(std::string("call auto_rebill.") + c.check);
        EXPECT_EQ(q("select auto_rebill.get_rebill_recs()"), recs);
        run("rollback to savepoint k");
    }
}

// A new mobile row of plan B: the unknown record of B's resource goes to the next UNKNOWN run,
// which rates it; the checks of unknowns list it per resource.
TEST_F(AutoRebillChecks, UnknownRecordsThatAChangeMayPriceGoToTheUnknownRun)
{
    run("insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, "
        "time_end, qty_units, is_active) values (98122, 98102, 98102, 98101, '2026-12-01', '0000', '2400', 4.00, 1)");
    EXPECT_EQ(q("select is_marked from unknown_calls where unknown_id = 981101"), "1");
    EXPECT_EQ(waiting(), "") << "no rated call is in B's mobile zone";
    run("call auto_rebill.check_tariff_plan_in_unknowns(98102, null)");
    EXPECT_EQ(listed(), "План Б 4950000002 1 09.12 09.12 1");
    EXPECT_EQ(q("select auto_rebill.get_tunknown_recs() || '/' || auto_rebill.get_iunknown_recs()"), "1/0");
    run("call auto_rebill.mark_unknowns(true)");
    EXPECT_EQ(q("select auto_rebill.get_current_utask_id() = next_task_id from jt_status where jt_code = 'UNKNOWN' "
                "and state = 'scheduled'"),
              "t");
    EXPECT_EQ(q("select bvx_billing.rate_unknown('T')"), "1");
    EXPECT_EQ(q("select service_id || ' ' || cost from billing_calls where phone = '79161110008'"), "98102 4.00");
}

// With the bill-entry check the calls of a month whose usage operation is billed lose their
// marks again (that bill stays); other months and other services keep them.
TEST_F(AutoRebillChecks, TheBillEntryCheckLeavesBilledMonthsAlone)
{
    run("insert into doc_types (doc_type_id, name) values (98101, 'Счёт')");
    run("insert into bills (bill_id, contract_id, doc_type_id, begin_date, end_date, bill_date) "
        "values (98101, 98101, 98101, '2026-12-01', '2026-12-31', '2026-12-31')");
    run("insert into soper (service_id, oper_dt, oper_kind, date_from, date_to, amount, cnt_sum, bill_id) "
        "values (98101, '2026-12-01', 'U', '2026-12-01', '2026-12-31', 4.00, 2, 98101)");
    for (const char *cbe : {"0", "1"}) {
        SCOPED_TRACE(cbe);
        run("savepoint k");
        run("update tariff_plans set tariff_units_qty = 30 where tariff_plan_id = 98101");
        EXPECT_EQ(waiting(), "1,2,3,5,6");
        run(std::string("call auto_rebill.check_tariff_plan(98101, null, a_check_bill_entry => ") + cbe + ")");
        EXPECT_EQ(waiting(), cbe[0] == '1' ? "1,5,6" : "1,2,3,5,6");
        EXPECT_EQ(q("select auto_rebill.get_rebill_recs()"), cbe[0] == '1' ? "3" : "5");
        run("rollback to savepoint k");
    }
}

// "Do not set" takes back this change's marks and spans only; a call a running job holds is not
// waited for (the change notes its service's span and touches no call).
TEST_F(AutoRebillChecks, DoNotSetTakesBackOnlyThisChangesMarksAndAHeldCallIsQueued)
{
    run("update billing_calls set need_rebill = 1 where call_id = 981004");
    run("insert into jt_rebill_calls (call_id, call_dt) values (981006, '2026-12-07 11:00')");
    PGconnPtr job = connectTestDb();
    exec(job.get(), "begin");
    exec(job.get(), "select 1 from billing_calls where call_id = 981002 for update");

    run("update tariff_plans set round_len = 1 where tariff_plan_id = 98101");
    EXPECT_EQ(waiting(), "1,2,3,4,5,6");
    EXPECT_EQ(q("select string_agg((call_id - 981000)::text, ',' order by call_id) from jt_rebill_calls"), "6");
    EXPECT_EQ(q("select need_rebill from billing_calls where call_id = 981002"), "0") << "not waited for";
    exec(job.get(), "rollback");

    run("call auto_rebill.unmark_cdrs()");
    EXPECT_EQ(waiting(), "4,6") << "the marks made before stay";
    EXPECT_EQ(q("select count(*) from auto_rebill.srv_wires()"), "0");
}

// Changes that reach the same call more than once (by a prefix, by its service, by a longer
// prefix) mark it once, whether no job holds any of the calls or a job holds that one, which is
// then queued instead; either way the caller's own lock wait is left as it was.
TEST_F(AutoRebillChecks, ACallReachedByTwoChangesIsMarkedOnceHeldOrNot)
{
    const std::string mark = "select auto_rebill.mark_calls('[{\"prefix\": \"7495\", \"lo\": \"2026-12-01\"}, "
                             "{\"service_id\": 98101}, {\"prefix\": \"74951110002\"}]')";
    run("set local lock_timeout = '3s'");
    run("savepoint k");
    for (const bool held : {false, true}) {
        PGconnPtr job = connectTestDb();
        if (held) {
            exec(job.get(), "begin");
            exec(job.get(), "select 1 from billing_calls where call_id = 981002 for update");
        }
        // November's call by its service only, the mobile one too; December's city calls by the prefix.
        EXPECT_EQ(q(mark), "6") << held;
        EXPECT_EQ(waiting(), "1,2,3,4,5,7") << held;
        EXPECT_EQ(q("select coalesce(string_agg((call_id - 981000)::text, ',' order by call_id), '') from jt_rebill_calls"),
                  held ? "2" : "")
            << held;
        EXPECT_EQ(q("select string_agg(kind || (rec_id - 981000), ',' order by rec_id) from auto_rebill.marks "
                    "where xact = pg_current_xact_id()"),
                  held ? "C1,Q2,C3,C4,C5,C7" : "C1,C2,C3,C4,C5,C7")
            << held;
        EXPECT_EQ(q("select current_setting('lock_timeout')"), "3s") << held;
        if (held)
            exec(job.get(), "rollback");
        run("rollback to savepoint k");
    }
}

// A special day asks no one: its calls are marked and REBILL is scheduled in the same
// transaction; the run prices 05.12 by A's holiday row. B has no holiday row: its call of that
// day keeps its price.
TEST_F(AutoRebillChecks, TheCalendarSchedulesTheReratingOfWhatItMarked)
{
    run("insert into special_days (day_date, day_group_id, day_name) values ('2026-12-05', 98102, 'Праздник')");
    EXPECT_EQ(waiting(), "2,4");
    EXPECT_EQ(q("select count(*) from jt_status where jt_code = 'REBILL' and state = 'scheduled' "
                "and next_task_id is not null"),
              "1");
    run("call bvx_jobs.run('REBILL', 0, null, false)");
    EXPECT_EQ(costs(), "1=2.00 2=0.50 3=3.00 4=2.00 5=1.00 6=2.50 7=2.00");
    // Now that the group has a day, its row prices that day's calls of A's services.
    run("update tariff_tables set qty_units = 0.40 where tariff_table_id = 98114");
    EXPECT_EQ(waiting(), "2");
}

// A lock of the charge-plan service: its months are noted, listed and queued for the recount
// once, however often the block runs.
TEST_F(AutoRebillChecks, PeriodicChargesOfALockedServiceAreQueuedOnce)
{
    run("insert into locked_services (service_id, begin_dt, end_dt) values (98105, '2026-11-03', '2026-11-20')");
    EXPECT_EQ(waiting(), "");
    run("call auto_rebill.check_rperiodic_services()");
    EXPECT_EQ(q("select concat_ws(' ', service_type_name, qty, to_char(beg_dt, 'DD.MM'), to_char(end_dt, 'DD.MM'), obj) "
                "from auto_rebill.srv_wires()"),
              "Абонплата 0 01.11 30.11 2");
    run("call auto_rebill.start_rperiodic_services(false)");
    run("call auto_rebill.start_rperiodic_services(true)");
    EXPECT_EQ(q("select string_agg(concat_ws(' ', oper_type, service_id, to_char(date_from, 'DD.MM.YYYY'), "
                "to_char(date_to, 'DD.MM.YYYY')), '; ') "
                "from jt_rperiodic_services"),
              "R 98105 01.11.2026 30.11.2026");
    EXPECT_EQ(q("select auto_rebill.get_rperiodic_srv_recs()"), "1");
    EXPECT_EQ(q("select count(*) from auto_rebill.srv_wires()"), "0");
}

// The caller commits once: the job scheduled by the mark block is not seen by others before the
// commit, the marks are, afterwards; the transaction's notes are gone with the commit. (A's
// mobile row reaches C's mobile call too: C's own row shadows it, which the marks do not know.)
TEST_F(AutoRebillChecks, TheCommitKeepsTheMarksAndTakesTheNotes)
{
    PGconnPtr other = connectTestDb();
    exec(other.get(), "delete from jt_status where jt_code = 'REBILL'");
    run("update tariff_tables set qty_units = 3.30 where tariff_table_id = 98112");
    run("call auto_rebill.mark_cdrs(true)");
    const std::string task = q("select auto_rebill.get_current_task_id()");
    const std::string seen = "select count(*) from jt_status where jt_code = 'REBILL' and state = 'scheduled' "
                             "and next_task_id = " + task;
    EXPECT_EQ(scalar(other.get(), seen), "0");
    run("commit");
    EXPECT_EQ(scalar(other.get(), seen), "1");
    EXPECT_EQ(waitingOf(other.get()), "3,6");
    EXPECT_EQ(scalar(other.get(), "select (select count(*) from auto_rebill.marks) + (select count(*) from auto_rebill.found) "
                                  "+ (select count(*) from auto_rebill.xacts)"),
              "0");
    // Back to the fixture.
    exec(other.get(), "update tariff_tables set qty_units = 3.00 where tariff_table_id = 98112");
    exec(other.get(), "update billing_calls set need_rebill = 0 where call_id between 981001 and 981099");
    exec(other.get(), "delete from auto_rebill.spans");
    exec(other.get(), "delete from jt_status where jt_code = 'REBILL'");
    exec(db.get(), "begin");
}

// A resource that arrives sends back the unknown records of its source and name (or of the
// numbers of its block) from its first moment up to, not including, its end; records of other
// names, of another source or outside that time wait on.
TEST_F(AutoRebillChecks, AnArrivingResourceSendsBackItsRecordsOfItsTimeOnly)
{
    run("insert into sources (source_id, name, service_class) values (98102, 'Другая АТС', 'T')");
    run("insert into unknown_calls (unknown_id, call_dt, source_id, service_class, wire, phone, value, reason) values "
        "(981201, '2026-12-09 23:59:59', 98101, 'T', '4950000009', '74951110009', 60, 'Нет ресурса'), "
        "(981202, '2026-12-10 00:00:00', 98101, 'T', '4950000009', '74951110009', 60, 'Нет ресурса'), "
        "(981203, '2026-12-10 23:59:59', 98101, 'T', '4950000009', '74951110009', 60, 'Нет ресурса'), "
        "(981204, '2026-12-11 00:00:00', 98101, 'T', '4950000009', '74951110009', 60, 'Нет ресурса'), "
        "(981205, '2026-12-10 12:00:00', 98102, 'T', '4950000009', '74951110009', 60, 'Нет ресурса'), "
        "(981206, '2026-12-10 12:00:00', 98101, 'T', '4950000019', '74951110009', 60, 'Нет ресурса'), "
        "(981207, '2026-12-10 12:00:00', 98101, 'T', '495000002', '74951110009', 60, 'Нет ресурса'), "
        "(981208, '2026-12-10 12:00:00', 98101, 'T', '4950000020', '74951110009', 60, 'Нет ресурса')");
    const std::string marked = "select coalesce(string_agg((unknown_id - 981200)::text, ',' order by unknown_id), '') "
                               "from unknown_calls where unknown_id > 981200 and is_marked = 1";
    run("savepoint each");
    run("insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt, end_dt) "
        "values (98109, 98101, '4950000009', 98101, 'P', 'A', '2026-12-10', '2026-12-11')");
    EXPECT_EQ(q(marked), "2,3") << "a name";
    run("rollback to savepoint each");
    run("insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) "
        "values (98109, 98101, '4950000010-4950000019', 98101, 'P', 'A', '2026-12-10')");
    EXPECT_EQ(q(marked), "6") << "a block: its numbers of the same length, none after it";
}

// The commit schedules the job of each class whose records a change left waiting, and only those:
// the unknown records of a resource that arrives go to UNKNOWN (internet ones to IUNKNOWN), the
// repriced calls to REBILL; unknown records rated before the commit schedule nothing. The commit's
// check is fired at once here, so that the transaction can be taken back.
TEST_F(AutoRebillChecks, TheCommitSchedulesTheJobOfEachClassLeftWaiting)
{
    const std::string arrives = "insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, "
                                "begin_dt) values (98109, 98101, '4950000009', 98101, 'P', 'A', '2026-01-01');";
    const std::string waits = "insert into unknown_calls (unknown_id, call_dt, source_id, service_class, wire, phone, value, "
                              "reason) values ";
    const std::string cases[][3] = {
        {"a resource arrives for a telephony record",
         waits + "(981102, '2026-12-10 10:00', 98101, 'T', '4950000009', '74951110009', 60, 'Нет ресурса');" + arrives,
         "UNKNOWN"},
        {"and for an internet record",
         waits + "(981102, '2026-12-10 10:00', 98101, 'I', '4950000009', '-', 1000, 'Нет ресурса');" + arrives, "IUNKNOWN"},
        {"for both",
         waits + "(981102, '2026-12-10 10:00', 98101, 'T', '4950000009', '74951110009', 60, 'Нет ресурса'), "
                 "(981103, '2026-12-10 11:00', 98101, 'I', '4950000009', '-', 1000, 'Нет ресурса');" + arrives,
         "IUNKNOWN,UNKNOWN"},
        {"its record rated before the commit",
         waits + "(981102, '2026-12-10 10:00', 98101, 'T', '4950000009', '74951110009', 60, 'Нет ресурса');" + arrives
             + "update unknown_calls set is_marked = 0 where unknown_id = 981102;",
         ""},
        {"a price change", "update tariff_tables set qty_units = 3.30 where tariff_table_id = 98112;", "REBILL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c[0]);
        run("savepoint each");
        run("delete from jt_status where jt_code in ('UNKNOWN', 'IUNKNOWN', 'REBILL', 'IREBILL')");
        run(c[1]);
        EXPECT_EQ(q("select exists (select 1 from auto_rebill.marks) or exists (select 1 from auto_rebill.spans where not settled)"),
                  "t")
            << "the change marked its records";
        run("set constraints auto_rebill.xacts_done immediate");
        EXPECT_EQ(q("select coalesce(string_agg(jt_code, ',' order by jt_code), '') from jt_status where state = 'scheduled' "
                    "and jt_code in ('UNKNOWN', 'IUNKNOWN', 'REBILL', 'IREBILL')"),
                  c[2]);
        EXPECT_EQ(q("select (select count(*) from auto_rebill.marks) + (select count(*) from auto_rebill.xacts)"), "0");
        run("rollback to savepoint each");
    }
}

// A price change whose marks no dialog settled (a change made by a script, a program that asks
// no one) is rated again all the same: its commit schedules REBILL, under a reserved task, and
// the run prices A's mobile calls anew (3: 3.00 -> 3.60; C's 6 keeps its own row's 2.50). Marks
// taken back before the commit schedule nothing; changing the price back is rated back by the
// same road, and a second run finds nothing.
TEST_F(AutoRebillChecks, ACommittedPriceChangeSchedulesItsOwnRerating)
{
    PGconnPtr other = connectTestDb();
    const std::string scheduled = "select count(*) from jt_status where jt_code = 'REBILL' and state = 'scheduled' "
                                  "and next_task_id is not null";
    exec(other.get(), "delete from jt_status where jt_code = 'REBILL'");
    exec(other.get(), "set bvx.rebill_span_grace = 0");
    run("update tariff_tables set qty_units = 3.30 where tariff_table_id = 98112");
    run("call auto_rebill.unmark_cdrs()");
    run("update tariff_tables set qty_units = 3.00 where tariff_table_id = 98112");
    run("call auto_rebill.unmark_cdrs()");
    run("commit");
    EXPECT_EQ(scalar(other.get(), scheduled), "0") << "taken back";

    exec(db.get(), "begin");
    run("update tariff_tables set qty_units = 3.60 where tariff_table_id = 98112");
    EXPECT_EQ(q("select count(*) from jt_status where jt_code = 'REBILL'"), "0") << "not before the commit";
    run("commit");
    EXPECT_EQ(scalar(other.get(), scheduled), "1");
    exec(other.get(), "call bvx_jobs.run('REBILL', 0, null, false)");
    EXPECT_EQ(costsOf(other.get()), "1=2.00 2=1.00 3=3.60 4=2.00 5=1.00 6=2.50 7=2.00");
    EXPECT_EQ(scalar(other.get(), "select count(*) from billing_calls where need_rebill = 1"), "0");
    EXPECT_EQ(scalar(other.get(), scheduled), "0") << "the run took its task";

    exec(other.get(), "update tariff_tables set qty_units = 3.00 where tariff_table_id = 98112");
    EXPECT_EQ(scalar(other.get(), scheduled), "1");
    exec(other.get(), "call bvx_jobs.run('REBILL', 0, null, false)");
    EXPECT_EQ(costsOf(other.get()), kRatedCosts);
    EXPECT_EQ(scalar(other.get(), "select bvx_billing.rebill('T')"), "0");
    exec(other.get(), "delete from jt_status where jt_code = 'REBILL'");
    exec(db.get(), "begin");
}

// Staff change a service with the right to edit services only: the trigger notes the calls all
// the same; the marking routines themselves are not theirs to call, nor the spans to read.
TEST_F(AutoRebillChecks, AStaffChangeMarksWithoutRightsOnTheCalls)
{
    static const StaffLogin staff = createStaffLogin("rebill_checks", "Rebill-pass5", "Тарифов");
    PGconnPtr s = loginAs(staff.role, "Rebill-pass5");
    ASSERT_TRUE(s);
    exec(s.get(), "begin");
    exec(s.get(), "update brovix.services set end_dt = '2026-12-05 23:59:59' where service_id = 98101");
    EXPECT_EQ(scalar(s.get(), "select auto_rebill.get_rebill_recs()"), "1") << "call 3, of 06.12";
    EXPECT_EQ(failure(s.get(), "select auto_rebill.mark_calls('[]')").first, "42501");
    exec(s.get(), "rollback");
    EXPECT_EQ(failure(s.get(), "select auto_rebill.expand_spans('T')").first, "42501");
    EXPECT_EQ(failure(s.get(), "select count(*) from auto_rebill.spans").first, "42501");
    EXPECT_EQ(q("select count(*) from billing_calls where need_rebill = 1"), "0");
}

} // namespace

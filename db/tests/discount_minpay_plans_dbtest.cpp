// Discount and minimum-payment plans in the database: groups written under their day rules, plans
// written with their service types in one call (and refused without them), and deletes that
// refuse while services, package details or templates name what goes, and clear those references
// in the same transaction once confirmed.
#include <gtest/gtest.h>

#include <string>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// Discount group 81001 with plan 81011; minimum-payment group 81002 with plans 81021, 81022.
// Service 81001 names the discount group, 81002 the minimum-payment group and its plan 81021;
// package 81001 (of service group 81001) names the discount group; a template line names 81002.
const char *kFixture = R"(
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1) on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_classes (service_class, name) values ('I', 'Интернет') on conflict do nothing;
insert into accounting_types (accounting_type, name, table_name) values
  ('D', 'Скидки', 'DISCOUNT_PLANS'), ('A', 'Минимальный платёж', 'MINPAYMT_PLANS'), ('T', 'Трафик', null)
  on conflict (accounting_type) do update set table_name = excluded.table_name;
insert into stat_types (stat_type, name, accounting_types) values ('S', 'Сумма', null) on conflict do nothing;
insert into service_types (service_type_id, name, service_class, accounting_type) values
  (81001, 'Скидка', 'I', 'D'), (81002, 'Мин. платёж', 'I', 'A'), (81003, 'Трафик', 'I', 'T'), (81004, 'Порт', 'I', 'T');
insert into discount_methods (discount_method_id, name, discount_type) values (81001, 'Объём', 'S'),
  (81002, 'Округление', 'V');
insert into clients (client_id, code, name, begin_dt, state_id) values (81001, 'К-81', 'Ромашка', '2026-01-01', 1);
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (81001, 81001, 'Д-81', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (81001, 81001, 'Офис', '2026-01-01', 'I');
insert into discount_plan_groups (discount_plan_group_id, name, currency, stat_type) values (81001, 'Скидки', 'RUB', 'S');
insert into discount_plans (discount_plan_id, discount_plan_group_id, begin_dt, discount_method_id) values
  (81011, 81001, '2026-01-01', 81001);
insert into minpaymt_plan_groups (minpaymt_plan_group_id, name, currency, is_subtable) values (81002, 'Минимум', 'RUB', 1);
insert into minpaymt_plans (minpaymt_plan_id, minpaymt_plan_group_id, begin_dt, qty_sum) values
  (81021, 81002, '2026-01-01', 300), (81022, 81002, '2026-06-01', 500);
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id, subtable_id) values
  (81001, 81001, 81001, '2026-01-01', 'RUB', 81001, null), (81002, 81001, 81002, '2026-01-01', 'RUB', 81002, 81021);
insert into tariff_packages (tariff_package_id, name) values (81001, 'Пакет');
insert into tariff_package_details (tariff_package_id, accounting_type, table_id) values (81001, 'D', 81001);
insert into tmpl_headers (tmpl_header_id, name) values (81001, 'Шаблон');
insert into tmpl_sg_names (tmpl_sg_name_id, tmpl_header_id, name) values (81001, 81001, 'Группа');
insert into tmpl_details (tmpl_sg_name_id, service_type_id, plan_group_id, subtable_id) values
  (81001, 81002, 81002, 81022);
)";

// Each test runs inside one open transaction that is rolled back at the end, so the fixed 81xxx
// ids can be inserted again by the next test. Code called from here must not commit: PostgreSQL
// refuses a commit inside a procedure called within an explicit transaction block.
struct DiscountMinPayPlans : ::testing::Test {
    void SetUp() override
    {
        exec(db.get(), "begin");
        // Parents come before children in the script because of the references between the rows.
        // Dictionary rows tolerate already being there through "on conflict"; the 81xxx rows do
        // not, so an id already in the database fails the setup.
        exec(db.get(), kFixture);
    }
    // Plain PQexec with its status ignored: a rollback is accepted even when a failed statement
    // has left the transaction aborted. PQclear frees the result.
    void TearDown() override { PQclear(PQexec(db.get(), "rollback")); }
    std::string q(const std::string &sql) { return scalar(db.get(), sql); }
    // Returns the error text of a statement expected to fail. PostgreSQL rejects all further
    // queries in a transaction after an error, so without the savepoint the first refusal would
    // break the rest of the test. Whatever the statement changed is undone too, even if it
    // succeeds.
    std::string refusal(const std::string &sql)
    {
        exec(db.get(), "savepoint r");
        const std::string m = failure(db.get(), sql).second;
        // Rolling back to a savepoint keeps the savepoint itself. The next call sets another "r",
        // and PostgreSQL then uses the newest one, so repeated calls do not clash.
        exec(db.get(), "rollback to savepoint r");
        return m;
    }
    // Connected while the fixture object is built, before SetUp. GoogleTest builds a new object
    // for each test, so no two tests share a connection.
    PGconnPtr db = connectTestDb();
};

TEST_F(DiscountMinPayPlans, GroupsKeepTheirDayRulesAndCountedResources)
{
    // is_auto, calc_day, auto_date_calc_type as given -> stored
    const struct {
        // These are pieces of SQL text spliced into the call, so "null" becomes a real null, not a
        // string. In the first row type 2 is dropped because is_auto is 0; in the second a null
        // type becomes 0; in the third, day -2 keeps its type 3.
        const char *what, *isAuto, *day, *autoType;
        std::string stored; // is_auto|calc_day|auto_date_calc_type
    } cases[] = {
        {"at billing on day 5", "0", "5", "2", "0|5|-"},
        {"by job on a given day", "1", "12", "null", "1|12|0"},
        {"by job daily apart", "1", "-2", "3", "1|-2|3"},
    };
    for (const auto &c : cases) {
        // The name has spaces around it and 'LM' is passed behind a 0 flag on purpose: the second
        // check below expects the name trimmed and the list dropped. The returned id is pasted
        // into both queries.
        const std::string id = q(std::string("select bvx_discount.save_group(null, ' Г ', 'RUB', 'S', 'MM', ") + c.isAuto
                                 + ", " + c.day + ", " + c.autoType + ", 0, 'LM', null, null, null, null)");
        // concat_ws skips nulls, so without the coalesce the first row would read "0|5" and not
        // show which column is missing.
        EXPECT_EQ(q("select concat_ws('|', is_auto, calc_day, coalesce(auto_date_calc_type::text, '-')) "
                    "from discount_plan_groups where discount_plan_group_id = " + id),
                  c.stored)
            << c.what;
        // Unlike concat_ws, || gives null as soon as one operand is null, so the list needs its
        // own coalesce.
        EXPECT_EQ(q("select name || '|' || coalesce(wire_type_list, '-') from discount_plan_groups "
                    "where discount_plan_group_id = " + id),
                  "Г|-")
            << "resources not counted keep no types";
    }
    EXPECT_EQ(refusal("select bvx_discount.save_group(null, 'Г', 'RUB', 'S', 'MM', 0, 0, null, 0, null, null, null, "
                      "null, null)"),
              "День расчёта должен быть от 1 до 31");
    // The day is 1 here, which passes the day check, so the refusal has to come from the resource
    // types.
    EXPECT_EQ(refusal("select bvx_discount.save_group(null, 'Г', 'RUB', 'S', 'MM', 0, 1, null, 1, '', null, null, "
                      "null, null)"),
              "Выберите типы ресурсов для учета");
    // 32 is just past the upper limit, as 0 above is just under the lower one; the save below
    // shows that 31 itself is accepted.
    EXPECT_EQ(refusal("select bvx_minpay.save_group(null, 'Г', 'RUB', 'S', 'MM', 0, 0, 'M', 32, 0, null, 0, null, "
                      "null, null, null)"),
              "День расчёта должен быть от 1 до 31");
    const std::string m = q("select bvx_minpay.save_group(null, 'Г', 'RUB', 'S', 'MM', 1, 1, 'F', 31, 1, 'LM', 1, null, "
                            "81001, null, null)");
    EXPECT_EQ(q("select concat_ws('|', is_subtable, charge_type, calc_day, wire_type_list, use_wires_separate, "
                "private_sg_id) from minpaymt_plan_groups where minpaymt_plan_group_id = " + m),
              "1|F|31|LM|1|81001");
}

TEST_F(DiscountMinPayPlans, PlanIsWrittenWithItsServiceTypesOrNotAtAll)
{
    // 81003 is given twice in the first array, and 81004 stands in both arrays.
    const std::string id = q("select bvx_discount.save_plan(null, 81001, '2027-01-01', null, 'акция', 81001, '10;2', 'M', "
                             "'D', array[81003, 81004, 81003], array[81004])");
    EXPECT_EQ(q("select concat_ws('|', group_func, sort_type, discount_method_params, note) from discount_plans "
                "where discount_plan_id = " + id),
              "M|D|10;2|акция");
    // Flag 1 marks the first array and 0 the second. The repeated 81003 is stored once and the
    // given order is kept through seq, while 81004 may appear once under each flag.
    EXPECT_EQ(q("select string_agg(is_disc_srv_type || ':' || service_type_id, ',' order by is_disc_srv_type desc, seq) "
                "from discount_service_types where discount_plan_id = " + id),
              "1:81003,1:81004,0:81004");
    // Saving again replaces both sets.
    q("select bvx_discount.save_plan(" + id + ", 81001, '2027-01-01', null, null, 81001, null, 'S', null, "
      "array[81004], array[81003])");
    // The two sets have changed places, so a row left from the first save would show up as an
    // extra entry.
    EXPECT_EQ(q("select string_agg(is_disc_srv_type || ':' || service_type_id, ',' order by is_disc_srv_type desc) "
                "from discount_service_types where discount_plan_id = " + id),
              "1:81004,0:81003");

    // Each row spoils one thing in an otherwise acceptable call. Method 81002 has discount_type
    // 'V' in the fixture, where the accepted 81001 has 'S'; the reversed dates are only one day
    // apart.
    const struct {
        const char *what;
        std::string sql, message;
    } refused[] = {
        {"no discounted type",
         "select bvx_discount.save_plan(null, 81001, '2027-01-01', null, null, 81001, null, 'S', null, '{}', array[81003])",
         "Не выбраны типы услуг, по которым предоставляется скидка!"},
        {"no statistics type",
         "select bvx_discount.save_plan(null, 81001, '2027-01-01', null, null, 81001, null, 'S', null, array[81003], '{}')",
         "Не выбраны типы услуг, по которым собирается статистика!"},
        {"a method that is not by statistics",
         "select bvx_discount.save_plan(null, 81001, '2027-01-01', null, null, 81002, null, 'S', null, array[81003], "
         "array[81003])",
         "Укажите \"Метод расчёта значения скидки\""},
        {"end before begin",
         "select bvx_minpay.save_plan(null, 81002, '2027-01-01', '2026-12-31', null, 100, 'S', array[81003])",
         "Конец действия плана раньше его начала"},
        {"no covered type", "select bvx_minpay.save_plan(null, 81002, '2027-01-01', null, null, 100, 'S', '{}')",
         "Укажите типы услуг, на которые распространяется план"},
    };
    for (const auto &c : refused)
        EXPECT_EQ(refusal(c.sql), c.message) << c.what;
    // The two are 81011 from the fixture and the plan saved above, which was saved twice under one
    // id and so counts once.
    EXPECT_EQ(q("select count(*) from discount_plans where discount_plan_group_id = 81001"), "2")
        << "a refused plan leaves no row";

    // The minimum is exact to the last digit.
    const std::string mp = q("select bvx_minpay.save_plan(null, 81002, '2027-01-01', null, null, 1234.5678, 'N', "
                             "array[81003, 81004])");
    // qty_sum is compared as text, so rounding to kopecks would show as 1234.57.
    EXPECT_EQ(q("select qty_sum || '|' || group_func || '|' || (select count(*) from minpaymt_service_types t "
                "where t.minpaymt_plan_id = p.minpaymt_plan_id) from minpaymt_plans p where minpaymt_plan_id = " + mp),
              "1234.5678|N|2");
}

// The steps build on each other: plan 81022 goes first, then 81021, then both groups, and later
// checks rely on what earlier deletes left behind.
TEST_F(DiscountMinPayPlans, DeleteRefusesWhileUsedAndClearsTheReferencesWhenConfirmed)
{
    // A null plan id addresses the whole group, and the last argument is the confirmation: 0 asks,
    // 1 goes ahead. Only a fragment of the message is matched, so the rest of its wording is not
    // checked.
    EXPECT_NE(refusal("call bvx_discount.delete_plan(81001, null, 0)").find("Эта группа планов скидок связана с услугами"),
              std::string::npos);
    EXPECT_NE(refusal("call bvx_minpay.delete_plan(81002, 81021, 0)").find("Этот план минимальных платежей связан"),
              std::string::npos);

    // An unused plan goes at once; the template line naming it loses only the plan.
    exec(db.get(), "call bvx_minpay.delete_plan(81002, 81022, 0)");
    // Only the template line names 81022, no service does, which is why 0 was enough here. The
    // result reads: no plan row, group 81002 kept, plan cleared.
    EXPECT_EQ(q("select count(*) || '|' || (select concat_ws('|', plan_group_id, coalesce(subtable_id::text, '-')) "
                "from tmpl_details where tmpl_sg_name_id = 81001) from minpaymt_plans where minpaymt_plan_id = 81022"),
              "0|81002|-");

    // Confirmed: the service keeps the group but loses the plan.
    exec(db.get(), "call bvx_minpay.delete_plan(81002, 81021, 1)");
    EXPECT_EQ(q("select concat_ws('|', table_id, coalesce(subtable_id::text, '-')) from services where service_id = 81002"),
              "81002|-");

    // A group: services, package details and templates naming it lose it; its plans go with it.
    exec(db.get(), "call bvx_discount.delete_plan(81001, null, 1)");
    // The two tables are joined without a condition because each filter picks one row. If the
    // service or the package detail were deleted instead of cleared, the join would be empty and
    // "-|-|0" could not come back.
    EXPECT_EQ(q("select concat_ws('|', coalesce(s.table_id::text, '-'), coalesce(d.table_id::text, '-'), "
                "(select count(*) from discount_plans where discount_plan_group_id = 81001)) "
                "from services s, tariff_package_details d where s.service_id = 81001 and d.tariff_package_id = 81001"),
              "-|-|0");
    // Both plans are gone by now, but service 81002 still names the group, so the confirmation is
    // passed.
    exec(db.get(), "call bvx_minpay.delete_plan(81002, null, 1)");
    EXPECT_EQ(q("select coalesce(plan_group_id::text, '-') from tmpl_details where tmpl_sg_name_id = 81001"), "-");
    // With the group deleted, even an unconfirmed call reports that nothing was found, not that
    // services are linked.
    EXPECT_EQ(refusal("call bvx_minpay.delete_plan(81002, null, 0)"), "План минимальных платежей не найден");
}

} // namespace

// Charge plans in the database: the settings a group's accounting type imposes (also on a quick
// plan), the refusals of a plan that would leave a charge ambiguous or unpriced, a plan written
// with its prepaid traffic, bands and service types in one call, the deletes that would leave
// services naming a missing plan, and the monthly charge that each service gets from its plan.
#include <gtest/gtest.h>

#include <string>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// Group 67001 (periodic, monthly) with two dated plans; 67002 counts the service group's 'L'
// resources (two of them) with plans for 1..1 and 2..5 resources; 67003 is conditional, 67004
// bandwidth. Services 67001..67003 of group 67001 (67003 starts on 11 November), 67004 on 67002.
const char *kFixture = R"(
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1) on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_classes (service_class, name) values ('I', 'Интернет') on conflict do nothing;
insert into accounting_types (accounting_type, name, table_name, def_period) values
  ('C', 'Периодические', 'CHARGE_PLANS', 'MM'), ('O', 'По ресурсам', 'CHARGE_PLANS', 'MM'),
  ('S', 'Полоса', 'CHARGE_PLANS', 'MM'), ('o', 'По заданию', 'CHARGE_PLANS', 'MM'),
  ('p', 'По заданию в день', 'CHARGE_PLANS', 'MM'), ('u', 'Разовые', 'CHARGE_PLANS', null),
  ('T', 'Трафик', null, null)
  on conflict (accounting_type) do update set table_name = excluded.table_name, def_period = excluded.def_period;
insert into service_types (service_type_id, name, service_class, accounting_type) values
  (67001, 'Абонентская плата', 'I', 'C'), (67002, 'Трафик', 'I', 'T'), (67003, 'Порты', 'I', 'O');
insert into value_types (value_type, name) values ('K', 'Килобайты'), ('B', 'Мбит/с') on conflict do nothing;
insert into discount_methods (discount_method_id, name, discount_type) values (67001, 'По объёму', 'S'),
  (67002, 'Округление', 'V');
insert into wire_types (wire_type, name) values ('L', 'Порт'), ('M', 'Модем') on conflict do nothing;
insert into wire_type_states (state_id, name, is_enable) values ('6', 'Включён', 1) on conflict do nothing;
insert into sources (source_id, name, service_class) values (67001, 'Узел', 'I');
insert into clients (client_id, code, name, begin_dt, state_id) values (67001, 'К-1', 'Ромашка', '2026-01-01', 1);
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (67001, 67001, 'Д-1', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (67001, 67001, 'Офис', '2026-01-01', 'I');
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values
  (67001, 67001, 'p1', 67001, 'L', '6', '2026-01-01'), (67002, 67001, 'p2', 67001, 'L', '6', '2026-01-01'),
  (67003, 67001, 'm1', 67001, 'M', '6', '2026-01-01');
insert into charge_plan_groups (charge_plan_group_id, name, currency, accounting_type, period, use_wires,
                                wire_type_list, stat_type) values
  (67001, 'Абонплата', 'RUB', 'C', 'MM', 0, null, null), (67002, 'Порты', 'RUB', 'O', 'MM', 1, 'L', null),
  (67003, 'Условная', 'RUB', 'C', 'MM', 0, null, 'T'), (67004, 'Полоса', 'RUB', 'S', 'MM', 0, null, 't');
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, end_dt, qty_sum, currency,
                          can_charge_partly, wires_from, wires_till) values
  (67011, 67001, '2026-01-01', '2026-10-31', 300, 'RUB', 1, null, null),
  (67012, 67001, '2026-11-01', null, 450.30, 'RUB', 1, null, null),
  (67021, 67002, '2026-01-01', null, 100, 'RUB', 1, 1, 1),
  (67022, 67002, '2026-01-01', null, 180, 'RUB', 0, 2, 5),
  (67031, 67003, '2026-01-01', null, 999, 'RUB', 1, null, null),
  (67041, 67004, '2026-01-01', null, 777, 'RUB', 1, null, null);
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id, qty) values
  (67001, 67001, 67001, '2026-01-01', 'RUB', 67001, null), (67002, 67001, 67001, '2026-01-01', 'RUB', 67001, 2),
  (67003, 67001, 67001, '2026-11-11', 'RUB', 67001, null), (67004, 67001, 67003, '2026-11-11', 'RUB', 67002, null),
  (67005, 67001, 67001, '2026-01-01', 'RUB', 67003, null), (67006, 67001, 67001, '2026-01-01', 'RUB', 67004, null);
)";

// Each test runs inside one open transaction on its own connection: SetUp opens it and loads the
// fixture, TearDown rolls it back. Nothing a test writes is committed, so the next test can insert
// the same fixed ids again.
struct ChargePlans : ::testing::Test {
    void SetUp() override
    {
        // The transaction must open before the fixture loads. Otherwise its rows would be
        // committed, and the inserts without "on conflict" would collide on their ids in the next
        // test.
        exec(db.get(), "begin");
        exec(db.get(), kFixture);
    }
    // A rollback is accepted even when a failed statement has left the transaction aborted, so
    // cleanup does not depend on how the test ended. The result is ignored but still has to be
    // freed with PQclear.
    void TearDown() override { PQclear(PQexec(db.get(), "rollback")); }
    // Shorthand for reading one value as text. Tests paste the ids it returns straight into the
    // next statement.
    std::string q(const std::string &sql) { return scalar(db.get(), sql); }
    // A statement that must fail, in a savepoint: its message.
    std::string refusal(const std::string &sql)
    {
        // After an error PostgreSQL refuses further statements in the transaction until a
        // rollback. The savepoint confines that to this one statement, so a test can check several
        // refusals in a row and keep its fixture.
        exec(db.get(), "savepoint r");
        const std::string m = failure(db.get(), sql).second;
        // Runs whether or not the statement failed, so one that unexpectedly succeeds leaves no
        // rows for later checks either.
        exec(db.get(), "rollback to savepoint r");
        return m;
    }
    // A call of save_plan with the defaults of a plain plan of group 67001 and the given changes.
    struct Plan {
        // Fields hold SQL text, not values: a date carries its own quotes and "null" is the SQL
        // null. The default begin differs from the two begin dates group 67001 already has,
        // 2026-01-01 and 2026-11-01, so an unchanged plan does not run into the same-day refusal.
        std::string id = "null", isNew = "true", group = "67001", begin = "'2027-01-01'", end = "null",
                    sum = "500.25", method = "null", prepaidMode = "null", base = "null", unit = "null",
                    from = "null", till = "null", prepaid = "null", bands = "null", types = "null";
        // The arguments are positional, so their order must follow the parameter list of
        // save_plan. Many default to null, and two of those swapped would still be accepted by the
        // database. Fields are pasted in unescaped.
        std::string sql() const
        {
            return "select bvx_charge.save_plan(" + id + ", " + isNew + ", " + group + ", " + begin + ", " + end + ", "
                   + sum + ", 'прим.', 1, " + method + ", null, 'S', " + prepaidMode + ", " + base + ", " + unit
                   + ", 5, " + from + ", " + till + ", " + prepaid + ", " + bands + ", " + types + ")";
        }
    };
    // Gives the charges as one line, such as "67001@10=300.00 67001@11=450.30", sorted by service
    // and date so that it can be compared as text. Services 67005 and 67006 are in the range on
    // purpose: a charge for the conditional or the bandwidth group would show up here.
    std::string charges()
    {
        // string_agg over no rows is null, which coalesce turns into an empty text. The month
        // alone is enough to tell rows apart because the tests charge within one year.
        return q("select coalesce(string_agg(service_id || '@' || to_char(date_from, 'MM') || '=' || amount, ' ' "
                 "order by service_id, date_from), '') from soper where oper_kind = 'P' and service_id between 67001 and 67006");
    }
    // Initialised when the fixture object is built, before SetUp uses it. GoogleTest builds a new
    // object for each test, hence a new connection.
    PGconnPtr db = connectTestDb();
};

// Saves a new group per case and reads back what was stored. The period passed is 'YYYY'
// throughout, so a different one in the result was imposed by the type: 'S' forces MM and 'u',
// which has no default period, becomes ANY.
TEST_F(ChargePlans, AccountingTypeDecidesTheGroupsChargeMethod)
{
    // The inputs are SQL fragments spliced into the call. In the expected text "-" stands for
    // null. In the first case, auto 1, day 5 and counted resources go in, and auto 0, day 31 and
    // no counting come out.
    const struct {
        const char *what, *type, *isAuto, *day, *wires;
        std::string stored; // period|is_auto|calc_day|auto_date_calc_type|stat_type|use_wires|wire_type_list
    } cases[] = {
        {"bandwidth: monthly at billing on day 31", "S", "1", "5", "1", "MM|0|31|-|t|0|-"},
        {"'o' by job on the resource's day", "o", "0", "7", "0", "YYYY|1|-3|0|-|0|-"},
        {"'u' without default period", "u", "0", "7", "0", "ANY|1|-3|0|-|0|-"},
        {"'p' keeps a given day", "p", "0", "12", "0", "YYYY|1|12|0|-|0|-"},
        {"'p' without a day: resource's day", "p", "0", "-1", "0", "YYYY|1|-3|0|-|0|-"},
        {"at billing a charge type becomes day 1", "C", "0", "-2", "1", "YYYY|0|1|-|-|0|-"},
        {"by job a daily charge type stays", "C", "1", "-2", "0", "YYYY|1|-2|-|-|0|-"},
        {"resources counted only for O and P", "O", "0", "3", "1", "YYYY|0|3|-|-|1|LM"},
    };
    for (const auto &c : cases) {
        // The null first argument asks for a new group, whose id the call returns. The explicit
        // std::string is needed because a literal and a const char* cannot be added.
        const std::string id = q(std::string("select bvx_charge.save_group(null, 'Г', 'RUB', '") + c.type + "', 'YYYY', 0, "
                                 + c.isAuto + ", 'I', " + c.day + ", null, " + c.wires + ", 'LM', null, null, 0, 0, null, "
                                 "null, null, null)");
        // concat_ws silently skips nulls, which would shift the columns after them. The nullable
        // ones are therefore turned into "-" first.
        EXPECT_EQ(q("select concat_ws('|', period, is_auto, calc_day, coalesce(auto_date_calc_type::text, '-'), "
                    "coalesce(stat_type, '-'), use_wires, coalesce(wire_type_list, '-')) from charge_plan_groups "
                    "where charge_plan_group_id = " + id),
                  c.stored)
            << c.what;
    }
    // 'T' is the one accounting type the fixture gives no table_name, unlike the others, which
    // have CHARGE_PLANS.
    EXPECT_EQ(refusal("select bvx_charge.save_group(null, 'Г', 'RUB', 'T', 'MM', 0, 0, null, 1, null, 0, null, null, "
                      "null, 0, 0, null, null, null, null)"),
              "Тип расчёта не рассчитывается по планам платежей");
    // A group with plans cannot turn conditional: its plans were written as plain ones.
    EXPECT_EQ(refusal("select bvx_charge.save_group(67001, 'Абонплата', 'RUB', 'C', 'MM', 0, 0, null, 1, null, 0, null, "
                      "null, null, 0, 0, 'T', null, null, null)"),
              "У группы есть планы: условную абонплату нельзя включить или выключить");
}

// Saves three kinds of plan through the same call: a plain one with prepaid traffic, a bandwidth
// one with bands and a conditional one with service types. Each check reads the child rows back by
// the returned plan id.
TEST_F(ChargePlans, PlanIsWrittenWithItsTrafficBandsAndTypesAtOnce)
{
    Plan p;
    // Four decimals, to show that the sum is stored without rounding to kopecks.
    p.sum = "1234.5678";
    // Prepaid traffic is refused without a mode, so the two are set together.
    p.prepaidMode = "'E'";
    // The value is a JSON string here and a plain number in the second save below. Both forms must
    // be accepted.
    p.prepaid = R"('[{"service_type_id": 67002, "prepaid_value": "10485760", "value_type": "K", "use_tvalue": 1}]')";
    const std::string id = q(p.sql());
    // Joining with || yields null if any part is null, so a column left unset fails the
    // comparison.
    EXPECT_EQ(q("select qty_sum || '|' || currency || '|' || prepaid_mode from charge_plans where charge_plan_id = " + id),
              "1234.5678|RUB|E");
    EXPECT_EQ(q("select string_agg(service_type_id || ':' || prepaid_value || value_type || use_tvalue, ',') "
                "from prepaid_service_types where charge_plan_id = " + id),
              "67002:10485760K1");

    // Saving again replaces the rows; the id the card took from the sequence is kept.
    p.id = id;
    // With an id and isNew false, the same call updates the plan in place. The old row for 67002
    // must be gone afterwards, not merged with the new one for 67001.
    p.isNew = "false";
    p.prepaid = R"('[{"service_type_id": 67001, "prepaid_value": 5}]')";
    EXPECT_EQ(q(p.sql()), id);
    EXPECT_EQ(q("select string_agg(service_type_id || ':' || prepaid_value, ',') from prepaid_service_types "
                "where charge_plan_id = " + id),
              "67001:5");

    // A bandwidth plan has no sum but a base, a unit and bands that continue from the base: 10 to
    // 50, then 50 upwards.
    Plan bw;
    bw.group = "67004";
    bw.sum = "null";
    bw.base = "10";
    bw.unit = "'B'";
    // The bands are given in reverse order and still accepted, so the check for gaps does not
    // depend on input order. A value_to of -1 means no upper bound, which is why the result reads
    // "50--1".
    bw.bands = R"('[{"value_from": 50, "value_to": -1, "tariff": "9.75"}, {"value_from": 10, "value_to": 50, "tariff": "12.50"}]')";
    bw.begin = "'2028-01-01'";
    bw.types = "array[67002]::bigint[]";
    const std::string bid = q(bw.sql());
    EXPECT_EQ(q("select string_agg(value_from || '-' || value_to || '=' || tariff, ' ' order by value_from) "
                "from bw_tariff_tables where charge_plan_id = " + bid),
              "10-50=12.50 50--1=9.75");

    // A conditional plan takes its amount from a calculation method, so its sum may be null, while
    // a plain plan without one is refused.
    Plan cond;
    cond.group = "67003";
    cond.sum = "null";
    cond.method = "67001";
    // 67002 is listed twice and must be stored once.
    cond.types = "array[67002, 67002, 67001]::bigint[]";
    cond.begin = "'2028-01-01'";
    const std::string cid = q(cond.sql());
    EXPECT_EQ(q("select string_agg(service_type_id::text, ',' order by service_type_id) from charge_service_types "
                "where charge_plan_id = " + cid),
              "67001,67002");
}

// Each case starts from a default plan and changes just what its refusal needs. The whole message
// is compared, so a plan refused for some other reason fails the test.
TEST_F(ChargePlans, PlanThatWouldChargeAmbiguouslyOrLeaveBandwidthUnpricedIsRefused)
{
    // Builds a default plan, lets the given lambda alter it and returns the call as text. The
    // parameter is auto because every lambda has its own type.
    const auto with = [](auto change) {
        Plan p;
        change(p);
        return p.sql();
    };
    // Fills in what a bandwidth plan needs except the bands, so that the bands alone cause the
    // refusal. The base of 10 is where the first band has to start.
    const auto bandwidth = [](Plan &p, const char *bands) {
        p.group = "67004";
        p.sum = "null";
        p.base = "10";
        p.unit = "'B'";
        p.bands = bands;
        p.types = "array[67002]::bigint[]";
    };
    // Resource ranges include both ends: a plan for 5..8 clashes with the fixture's 2..5 from the
    // same day because both would match a group with five resources.
    const struct {
        const char *what;
        std::string sql, message;
    } cases[] = {
        {"no sum", with([](Plan &p) { p.sum = "null"; }), "Укажите \"Сумма\""},
        {"end before begin", with([](Plan &p) { p.end = "'2026-12-31'"; }), "Конец действия плана раньше его начала"},
        {"begins with another plan", with([](Plan &p) { p.begin = "'2026-11-01'"; }),
         "В группе уже есть план, начинающийся в тот же день"},
        {"same day, overlapping resource range",
         with([](Plan &p) { p.group = "67002"; p.begin = "'2026-01-01'"; p.from = "5"; p.till = "8"; }),
         "В группе уже есть план, начинающийся в тот же день"},
        {"prepaid traffic without mode",
         with([](Plan &p) { p.prepaid = R"('[{"service_type_id": 67002, "prepaid_value": 1}]')"; }),
         "Необходимо указать способ учета трафика"},
        {"conditional without service types",
         with([](Plan &p) { p.group = "67003"; p.method = "67001"; p.begin = "'2028-01-01'"; }),
         "Не выбраны типы услуг, на которые распространяется план!"},
        {"conditional with a rounding method",
         with([](Plan &p) { p.group = "67003"; p.method = "67002"; p.types = "array[67002]::bigint[]"; p.begin = "'2028-01-01'"; }),
         "Укажите метод расчёта значения по статистике"},
        {"bands with a gap", with([&](Plan &p) {
             // The first band ends at 50, so the next has to begin at 50. It begins at 60, and the
             // message names both numbers.
             bandwidth(p, R"('[{"value_from": 10, "value_to": 50, "tariff": 1}, {"value_from": 60, "value_to": -1, "tariff": 1}]')");
         }),
         "Полосы тарификации превышения должны идти без разрывов: ожидалось начало 50, указано 60"},
        {"bands not from the base", with([&](Plan &p) {
             // Even a single open band is refused when it starts at 0, since the base already
             // covers traffic up to 10.
             bandwidth(p, R"('[{"value_from": 0, "value_to": -1, "tariff": 1}]')");
         }),
         "Полосы тарификации превышения должны идти без разрывов: ожидалось начало 10, указано 0"},
        {"last band closed (after a delete)", with([&](Plan &p) {
             // Starts correctly at the base but stops at 50, which would leave anything above
             // without a tariff.
             bandwidth(p, R"('[{"value_from": 10, "value_to": 50, "tariff": 1}]')");
         }),
         "Последняя полоса тарификации превышения должна быть без верхней границы"},
        {"no bands", with([&](Plan &p) { bandwidth(p, "null"); }),
         "Последняя полоса тарификации превышения должна быть без верхней границы"},
        {"moved to a group that charges otherwise",
         with([](Plan &p) { p.id = "67011"; p.isNew = "false"; p.group = "67002"; p.begin = "'2026-02-01'"; }),
         "План можно перенести только в группу с тем же типом расчёта, валютой, периодом и видом абонплаты"},
        {"bands on a plain plan",
         with([](Plan &p) { p.bands = R"('[{"value_from": 0, "value_to": -1, "tariff": 1}]')"; }),
         "Полосы пропускания есть только у планов типа расчёта по полосе"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(refusal(c.sql), c.message) << c.what;
    // The fixture's own plans have ids from 67011 to 67041 and so stay out of this count.
    EXPECT_EQ(q("select count(*) from charge_plans where charge_plan_id >= 100000"), "0");
}

// quick_plan creates a group and its first plan in one call and returns the group's id. The rules
// of the accounting type apply as they do in save_group.
TEST_F(ChargePlans, QuickPlanFollowsTheAccountingTypeAndIsOnePiece)
{
    // Type 'p' does not count resources, so the 1 and 'L' passed here end up as use_wires 0. The
    // group is also switched to calculation by job, while the given day 5 is kept.
    const std::string g = q("select bvx_charge.quick_plan('Своя', 67001, 'p', 'RUB', 'YYYY', 5, 0, 1, 'L', "
                            "'2026-11-01', null, 700.10, 'своя плата')");
    EXPECT_EQ(q("select concat_ws('|', name, private_sg_id, period, is_auto, calc_day, auto_date_calc_type, use_wires, "
                "is_subtable) from charge_plan_groups where charge_plan_group_id = " + g),
              "Своя|67001|YYYY|1|5|0|0|0");
    EXPECT_EQ(q("select concat_ws('|', qty_sum, note, can_charge_partly, group_func) from charge_plans "
                "where charge_plan_group_id = " + g),
              "700.10|своя плата|1|S");
    // The same day 5 is passed, but type 'o' replaces it with -3, the day of the resource.
    const std::string o = q("select bvx_charge.quick_plan('По заданию', 67001, 'o', 'RUB', 'MM', 5, 0, 0, null, "
                            "'2026-11-01', null, 10, null)");
    EXPECT_EQ(q("select is_auto || '|' || calc_day from charge_plan_groups where charge_plan_group_id = " + o), "1|-3");
    // quick_plan takes no bands, and a bandwidth plan without them is refused, so this type cannot
    // be created here.
    EXPECT_EQ(refusal("select bvx_charge.quick_plan('Полоса', 67001, 'S', 'RUB', 'MM', 5, 1, 0, null, "
                      "'2026-11-01', null, 10, null)"),
              "План по полосе пропускания создается в карточке плана: укажите полосы тарификации");
    // A plan the database refuses leaves no group behind.
    const std::string before = q("select count(*) from charge_plan_groups");
    EXPECT_EQ(refusal("select bvx_charge.quick_plan('Без суммы', 67001, 'C', 'RUB', 'MM', 1, 0, 0, null, "
                      "'2026-11-01', null, null, null)"),
              "Укажите \"Сумма\"");
    EXPECT_EQ(q("select count(*) from charge_plan_groups"), before);
}

// A service points to its group through table_id and may point to one plan through subtable_id.
// The third argument of delete_plan confirms a delete that affects such services.
TEST_F(ChargePlans, DeletingAPlanThatServicesNameIsRefusedOrClearsTheirLinks)
{
    // The fixture sets no subtable_id, so after this update 67002 is the one service naming plan
    // 67012 directly.
    exec(db.get(), "update services set subtable_id = 67012 where service_id = 67002");
    EXPECT_EQ(refusal("call bvx_charge.delete_plan(67001, 67012, false)"), "План используется услугами: Ромашка: Абонентская плата");
    // A null plan means the whole group. Services 67001 to 67003 all use it, and the message lists
    // each of them, even though client and type are the same.
    EXPECT_EQ(refusal("call bvx_charge.delete_plan(67001, null, false)"),
              "План используется услугами: Ромашка: Абонентская плата, Ромашка: Абонентская плата, Ромашка: Абонентская плата");
    // A plan no service names goes at once; confirmed, the plan named by a service goes and the
    // service keeps its group (plans are not chosen one by one there).
    exec(db.get(), "call bvx_charge.delete_plan(67001, 67011, false)");
    exec(db.get(), "call bvx_charge.delete_plan(67001, 67012, true)");
    // The link to the plan is cleared while table_id stays. coalesce makes the null visible, as
    // concat_ws would drop it.
    EXPECT_EQ(q("select concat_ws('|', table_id, coalesce(subtable_id::text, '-')) from services where service_id = 67002"),
              "67001|-");
    // The fixture gives plan 67041 no bands. This row lets the test see that the delete takes them
    // along with the plan.
    exec(db.get(), "insert into bw_tariff_tables (charge_plan_id, value_from, value_to, tariff) values (67041, 0, -1, 1)");
    exec(db.get(), "call bvx_charge.delete_plan(67004, null, true)");
    EXPECT_EQ(q("select count(*) from services where table_id = 67004"), "0");
    EXPECT_EQ(q("select count(*) from bw_tariff_tables where charge_plan_id = 67041"), "0");
    // Deleting again is an error, not a silent success.
    EXPECT_EQ(refusal("call bvx_charge.delete_plan(67004, null, true)"), "План платежей не найден");
}

// Runs the job over October and November, then again, then re-issues November after a lock and a
// change of ports, comparing the full list of charges each time.
TEST_F(ChargePlans, MonthlyChargeComesFromThePlanInForceOnce)
{
    // The row in jt_rperiodic_services says which dates to process and recalc_services does the
    // work. No service_id is given, so the job is not limited to one service. Type 'C' adds
    // charges that are not there yet, and 'R' below replaces existing ones.
    const std::string job = "insert into jt_rperiodic_services (date_from, date_to, oper_type) values "
                            "('2026-10-01', '2026-11-30', 'C'); call bvx_periodic.recalc_services(0, null)";
    exec(db.get(), job);
    // October by the first plan, November by the second; 67002 counts two; 67003 from the 11th
    // (20 of 30 days); 67004 two ports: the plan for 2..5, charged whole; no conditional or
    // bandwidth charge.
    const std::string expected = "67001@10=300.00 67001@11=450.30 67002@10=600.00 67002@11=900.60 67003@11=300.20 "
                                 "67004@11=180.00";
    // For 67003, 450.30 over 30 days is 15.01 a day, and 20 days make 300.20. 67004 starts on the
    // same day but pays the full 180, because its plan has can_charge_partly 0.
    EXPECT_EQ(charges(), expected);
    exec(db.get(), job);
    EXPECT_EQ(charges(), expected) << "a second run adds nothing";

    // Locked days are not charged; a third port picks the other plan at the next re-issue.
    exec(db.get(), "insert into locked_services (service_id, begin_dt, end_dt) values (67001, '2026-11-16', null)");
    // Leaves one 'L' port in force in November. The modem is of type 'M' and does not count, so
    // the plan for 1..1 at 100 now applies.
    exec(db.get(), "update client_wires set end_dt = '2026-10-31' where wire_id = 67002");
    // Re-issues November alone, so the October charges must stay as they were.
    exec(db.get(), "insert into jt_rperiodic_services (date_from, date_to, oper_type) values "
                   "('2026-11-01', '2026-11-30', 'R'); call bvx_periodic.recalc_services(0, null)");
    // The lock leaves 67001 with 15 of 30 days: 450.30 / 2 = 225.15. The one-port plan of 67004
    // can be charged partly: 100 * 20 / 30 = 66.67.
    EXPECT_EQ(charges(), "67001@10=300.00 67001@11=225.15 67002@10=600.00 67002@11=900.60 67003@11=300.20 "
                         "67004@11=66.67");
}

} // namespace

namespace {

// A day costs 450.30 / 30 = 15.01, and every expected amount is that times the days left. Five
// locked days leave 25, so 375.25; a lock running from October to 10 November leaves 20, so
// 300.20.
TEST_F(ChargePlans, MonthlyChargeCountsTheDaysTheServiceIsInForceAndNotLocked)
{
    // Service 67001 in November on the plan of 450.30 for 30 days; the day a service begins or
    // ends counts whole, a lock takes the days it covers whole.
    const struct {
        // A null pointer becomes an SQL null: no end date, no lock, or a lock without an end. An
        // amount of "-" means that no charge row is expected.
        const char *what, *begin, *end, *lockFrom, *lockTill, *amount;
    } cases[] = {
        {"the whole month", "2026-01-01", nullptr, nullptr, nullptr, "450.30"},
        {"ends in the afternoon of the 20th", "2026-01-01", "2026-11-20 15:30", nullptr, nullptr, "300.20"},
        {"begins late on the last day", "2026-11-30 23:00", nullptr, nullptr, nullptr, "15.01"},
        {"ended before the month", "2026-01-01", "2026-10-31 12:00", nullptr, nullptr, "-"},
        {"locked five days", "2026-01-01", nullptr, "2026-11-05", "2026-11-09 23:59:59", "375.25"},
        {"locked from before the month", "2026-01-01", nullptr, "2026-10-15", "2026-11-10 23:59:59", "300.20"},
        {"locked part of a day only", "2026-01-01", nullptr, "2026-11-05 10:00", "2026-11-05 18:00", "450.30"},
        {"locked the whole time in force", "2026-11-11", "2026-11-20", "2026-11-01", nullptr, "-"},
    };
    // The pointer is tested first because building a std::string from a null one is undefined
    // behaviour. The null must stay unquoted, or SQL would read it as text.
    const auto lit = [](const char *V) { return V ? "'" + std::string(V) + "'" : std::string("null"); };
    for (const auto &c : cases) {
        // All cases share one transaction, and a 'C' job adds nothing where a charge already
        // exists. Without this cleanup a case would see the charge or the lock of the one before
        // it.
        exec(db.get(), "delete from soper where service_id = 67001; delete from locked_services where service_id = 67001; "
                       "update services set begin_dt = " + lit(c.begin) + ", end_dt = " + lit(c.end)
                           + " where service_id = 67001");
        // The start decides whether there is a lock at all. A lock with a start but no end, as in
        // the last case, stays open.
        if (c.lockFrom)
            exec(db.get(), "insert into locked_services (service_id, begin_dt, end_dt) values (67001, " + lit(c.lockFrom)
                               + ", " + lit(c.lockTill) + ")");
        // Naming the service keeps the job to 67001, so the other fixture services are not charged
        // here.
        exec(db.get(), "insert into jt_rperiodic_services (date_from, date_to, service_id, oper_type) values "
                       "('2026-11-01', '2026-11-30', 67001, 'C'); call bvx_periodic.recalc_services(0, null)");
        // The charge is dated the first of the month even if the service began on the 30th.
        // string_agg would show a duplicate charge as two amounts, which then fails the
        // comparison.
        EXPECT_EQ(q("select coalesce(string_agg(amount::text, ','), '-') from soper where service_id = 67001 "
                    "and oper_kind = 'P' and date_from = '2026-11-01'"),
                  c.amount)
            << c.what;
    }
}

} // namespace

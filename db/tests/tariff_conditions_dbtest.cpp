// The rating rounds a record's value by the tariffing conditions ("Условия тарификации") of its
// service, then of its service group, before the tariff row's and the plan's own methods, and by
// the defaults of its service class only when neither the row nor the plan names one. A
// condition for the record's call type comes before one for all types, only a condition whose
// period holds the record's time counts, and its precision rounds the rated value. The set-based
// rating and the rating of one record agree; the server refuses a condition whose method does not
// round a value.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "testdb.h"

using namespace bvxtest;

namespace {

// One call of 61 s on 2026-12-21 12:00 to 7495... (zone call type 'M') at 1.20 a minute.
const char *kFixture = R"(
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing;
insert into call_types (service_class, call_type, name) values ('T', 'M', 'Междугородные'), ('T', 'L', 'Местные')
on conflict do nothing;
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1) on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into accounting_types (accounting_type, name, table_name, def_period) values ('R', 'Звонки', 'TARIFF_PLANS', null)
  on conflict (accounting_type) do update set table_name = excluded.table_name;
insert into service_types (service_type_id, name, service_class, accounting_type) values (97101, 'Связь', 'T', 'R');
insert into wire_types (wire_type, name) values ('P', 'Номер') on conflict do nothing;
insert into wire_type_states (state_id, name, is_enable) values ('A', 'Активен', 1) on conflict do nothing;
insert into sources (source_id, name, service_class) values (97101, 'АТС', 'T');
insert into clients (client_id, code, name, begin_dt, state_id) values (97101, 'К-97101', 'Ромашка', '2026-01-01', 1);
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (97101, 97101, 'Д-97101', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (97101, 97101, 'Офис', '2026-01-01', 'T'), (97102, 97101, 'Склад', '2026-01-01', 'T');
insert into zone_groups (zone_group_id, name) values (97101, 'Схема');
insert into zones (zone_id, zone_group_id, zone_name, call_type) values (97101, 97101, 'Москва', 'M');
insert into phone_codes (phone_code_id, full_phone_code, phone_code_name) values (97101, '7495', 'Москва');
insert into zones_phone_codes (phone_code_id, zone_id) values (97101, 97101);
insert into day_groups (day_group_id, name, weekdays) values (97101, 'Все дни', 127);
insert into discount_methods (discount_method_id, name, discount_type) values
  (97101, 'Поминутно', 'V'), (97102, 'Посекундно', 'V'), (97103, 'По 10 секунд', 'V'), (97104, 'Полуторный', 'V'),
  (97105, 'Скидка 10%', 'Q'), (97106, 'По статистике', 'S');
insert into discount_details (discount_detail_id, discount_method_id, discount_func, value_from, value_to, b_value)
values (97111, 97101, 'C', 0, -1, 60), (97112, 97102, 'C', 0, -1, 1), (97113, 97103, 'C', 0, -1, 10),
       (97114, 97104, 'K', 0, -1, 1.5), (97115, 97105, 'P', 0, -1, 10);
-- A: the plan rounds per minute; B: nothing names a method; C: the row rounds per 10 s; D: the row
-- rounds up to a step of 60 s of its own, without a method; E: the plan rounds local calls only.
insert into tariff_plans (tariff_plan_id, name, currency, service_class, zone_group_id, tariff_units_qty, round_len,
                          discount_method_id, begin_dt, is_active) values
  (97101, 'План А', 'RUB', 'T', 97101, 60, 2, 97101, '2026-01-01', 1),
  (97102, 'План Б', 'RUB', 'T', 97101, 60, 2, null, '2026-01-01', 1),
  (97103, 'План В', 'RUB', 'T', 97101, 60, 2, 97101, '2026-01-01', 1),
  (97104, 'План Г', 'RUB', 'T', 97101, 60, 2, null, '2026-01-01', 1);
insert into tariff_plans (tariff_plan_id, name, currency, service_class, zone_group_id, tariff_units_qty, round_len,
                          discount_method_id, discount_method_call_types, begin_dt, is_active) values
  (97105, 'План Д', 'RUB', 'T', 97101, 60, 2, 97101, 'L', '2026-01-01', 1);
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, time_end,
                           qty_units, is_active, v_discount_method_id) values
  (97101, 97101, 97101, 97101, '2026-01-01', '0000', '2400', 1.20, 1, null),
  (97102, 97102, 97101, 97101, '2026-01-01', '0000', '2400', 1.20, 1, null),
  (97103, 97103, 97101, 97101, '2026-01-01', '0000', '2400', 1.20, 1, 97103);
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, time_end,
                           qty_units, is_active, round_len) values
  (97104, 97104, 97101, 97101, '2026-01-01', '0000', '2400', 1.20, 1, 60),
  (97105, 97105, 97101, 97101, '2026-01-01', '0000', '2400', 1.20, 1, -1);
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class) values (97101, 'Группа А', 'RUB', 'T');
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt) values (97101, 97101, '2026-01-01');
-- 97101 and 97102 in the group "Офис", 97103 alone in "Склад".
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id, is_active) values
  (97101, 97101, 97101, '2026-01-01', 'RUB', 97101, 1), (97102, 97101, 97101, '2026-01-01', 'RUB', 97101, 1),
  (97103, 97102, 97101, '2026-01-01', 'RUB', 97101, 1);
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values
  (97101, 97101, '4950000001', 97101, 'P', 'A', '2026-01-01'),
  (97102, 97102, '4950000010-4950000019', 97101, 'P', 'A', '2026-01-01');
)";

// SetUp opens no transaction of its own, while each test starts with begin and ends with rollback.
// So the clients, plans and services of kFixture are shared by the tests, and the conditions a
// test adds are its own. A test that changed a fixture row outside its transaction would disturb
// the tests after it.
struct TariffConditions : ::testing::Test {
    void SetUp() override
    {
        // Plan 97101 stands for the whole fixture: when it is there, the inserts are skipped,
        // because their fixed ids could not be entered a second time. After an edit of kFixture, a
        // database that already holds the plan keeps the old rows.
        if (scalar(db.get(), "select count(*) from tariff_plans where tariff_plan_id = 97101") == "0")
            exec(db.get(), kFixture);
    }
    // gtest constructs a new fixture object for each test, so each test connects anew. The pg_temp
    // tables filled by one test are then out of sight for the next, which has to call the prepare
    // routines itself.
    PGconnPtr db = connectTestDb();
};

// Conditions as (service_id, service_group_id, service_class, call_type, begin, end, method, precision).
struct Case {
    // The plan, service and group are pasted into SQL as text, so "null" becomes an SQL null.
    // Empty conditions mean that nothing is inserted. The expected text has two fields because
    // concat_ws skips a null reason; a call left unrated would bring its reason into the text and
    // fail the comparison.
    const char *what, *plan, *service, *group, *conditions, *expected; // expected: rated value|cost
};
// The call's 61 s give a different result under each method, so the result tells which one was
// taken: per minute 120 s and 2.40, per 10 seconds 70 s and 1.40, per second or unrounded 61 s and
// 1.22. A new case should keep the competing methods distinguishable in this way, or it proves no
// order.
const Case kCases[] = {
    {"the plan's per-minute method: 2 minutes", "97101", "97101", "97101", "", "120|2.40"},
    {"the service's condition per second", "97101", "97101", "97101",
     "(97101, 97101, null, null, '2026-01-01', null, 97102, 2)", "61|1.22"},
    {"the group's condition when the service has none", "97101", "97101", "97101",
     "(null, 97101, null, null, '2026-01-01', null, 97102, 2)", "61|1.22"},
    {"the service's condition before the group's", "97101", "97101", "97101",
     "(97101, 97101, null, null, '2026-01-01', null, 97102, 2), (null, 97101, null, null, '2026-01-01', null, 97103, 2)",
     "61|1.22"},
    {"another service's condition is not this one's", "97101", "97101", "97101",
     "(97102, 97101, null, null, '2026-01-01', null, 97102, 2)", "120|2.40"},
    {"the call type's condition before the general one", "97101", "97101", "97101",
     "(97101, 97101, null, 'M', '2026-01-01', null, 97103, 2), (97101, 97101, null, null, '2026-01-01', null, 97102, 2)",
     "70|1.40"},
    {"a condition of another call type is ignored", "97101", "97101", "97101",
     "(97101, 97101, null, 'L', '2026-01-01', null, 97102, 2)", "120|2.40"},
    {"the group's call type before its general one", "97101", "97101", "97101",
     "(null, 97101, null, 'M', '2026-01-01', null, 97103, 2), (null, 97101, null, null, '2026-01-01', null, 97102, 2)",
     "70|1.40"},
    {"the service's general condition before the group's call type", "97101", "97101", "97101",
     "(97101, 97101, null, null, '2026-01-01', null, 97102, 2), (null, 97101, null, 'M', '2026-01-01', null, 97103, 2)",
     "61|1.22"},
    {"a condition that ended before the call", "97101", "97101", "97101",
     "(97101, 97101, null, null, '2026-01-01', '2026-12-20', 97102, 2)", "120|2.40"},
    {"a condition that begins after the call", "97101", "97101", "97101",
     "(97101, 97101, null, null, '2026-12-22', null, 97102, 2)", "120|2.40"},
    {"a condition ending on the call's day holds the whole day", "97101", "97101", "97101",
     "(97101, 97101, null, null, '2026-01-01', '2026-12-21', 97102, 2)", "61|1.22"},
    {"the next period's condition takes over", "97101", "97101", "97101",
     "(97101, 97101, null, null, '2026-01-01', '2026-06-30', 97103, 2), "
     "(97101, 97101, null, null, '2026-07-01', null, 97102, 2)",
     "61|1.22"},
    {"the class default does not beat the plan's method", "97101", "97101", "97101",
     "(null, null, 'T', null, '2026-01-01', null, 97102, 2)", "120|2.40"},
    {"the class default does not beat the row's method", "97103", "97101", "97101",
     "(null, null, 'T', null, '2026-01-01', null, 97102, 2)", "70|1.40"},
    {"the service's condition beats the row's method", "97103", "97101", "97101",
     "(97101, 97101, null, null, '2026-01-01', null, 97102, 2)", "61|1.22"},
    {"without a method of the row or the plan: the value itself", "97102", "97101", "97101", "", "61|1.22"},
    {"without a method of the row or the plan: the class default", "97102", "97101", "97101",
     "(null, null, 'T', null, '2026-01-01', null, 97101, 2)", "120|2.40"},
    {"the class default of the call type before the general one", "97102", "97101", "97101",
     "(null, null, 'T', 'M', '2026-01-01', null, 97103, 2), (null, null, 'T', null, '2026-01-01', null, 97101, 2)",
     "70|1.40"},
    {"the class default does not beat the row's own step", "97104", "97101", "97101",
     "(null, null, 'T', null, '2026-01-01', null, 97102, 2)", "120|2.40"},
    {"the service's condition beats the row's own step", "97104", "97101", "97101",
     "(97101, 97101, null, null, '2026-01-01', null, 97102, 2)", "61|1.22"},
    {"the class default where the plan's method is for other call types", "97105", "97101", "97101",
     "(null, null, 'T', null, '2026-01-01', null, 97103, 2)", "70|1.40"},
    // 61 s x 1.5 = 91.5 s: to whole seconds 92 s = 1.84; to a tenth 91.5 s = 1.83.
    {"the precision rounds the rated value to whole units", "97101", "97101", "97101",
     "(97101, 97101, null, null, '2026-01-01', null, 97104, 0)", "92|1.84"},
    {"the precision rounds the rated value to tenths", "97101", "97101", "97101",
     "(97101, 97101, null, null, '2026-01-01', null, 97104, 1)", "91.5|1.83"},
    {"a record without a service takes its group's condition", "97101", "null", "97101",
     "(null, 97101, null, null, '2026-01-01', null, 97102, 2)", "61|1.22"},
    {"a record of another group does not", "97101", "97103", "97102",
     "(null, 97101, null, null, '2026-01-01', null, 97102, 2)", "120|2.40"},
};

// Takes one or more parenthesised rows, separated by commas, in the order of the column list
// below. A service's condition names its group as well, a group's leaves the service null, and a
// class default leaves both null and fills the class. The text goes into the statement as it is,
// so it must not be empty.
std::string conditionsSql(const char *values)
{
    return std::string("insert into service_tariff_methods (service_id, service_group_id, service_class, call_type, "
                       "begin_dt, end_dt, discount_method_id, round_len) values ") + values;
}

// The server's message of a statement that must fail, "" when it succeeds; the transaction goes on.
std::string execError(PGconn *c, const std::string &sql)
{
    // PostgreSQL refuses further commands in a transaction after an error until it is rolled back,
    // at least to a savepoint. With this one the caller can try several bad statements in a row
    // and still use its transaction afterwards.
    exec(c, "savepoint refused");
    std::string error;
    try {
        // The failure is expected to arrive as a std::runtime_error; an exception of another type
        // passes through and ends the test before the savepoint is restored.
        exec(c, sql);
    } catch (const std::runtime_error &e) {
        error = e.what();
    }
    // Runs after a success too, so a statement that was wrongly accepted leaves no row to
    // influence the caller's next step. The savepoint itself outlives the rollback, and a later
    // call sets a new one of the same name over it.
    exec(c, "rollback to savepoint refused");
    return error;
}

} // namespace

// Each case once by the rating of one record and once in a batch of the set-based rating.
TEST_F(TariffConditions, TheConditionsOfTheServiceGroupAndClassRoundTheValueInTheirOrder)
{
    // The failures are reported by EXPECT with the case's text, so one wrong case does not hide
    // the results of those after it.
    for (const Case &c : kCases) {
        // A transaction for each case keeps its conditions apart. Without it, the per-second
        // condition of the second case would still be there for the third and would win over the
        // group's condition tested there.
        exec(db.get(), "begin");
        // An insert whose "values" is followed by nothing is a syntax error, so the cases without
        // conditions go straight to the rating.
        if (*c.conditions)
            exec(db.get(), conditionsSql(c.conditions));
        // The cast to rate_input goes by position: record, plan, phone, time, value, statistics
        // value, group, service. The group stands before the service here, the reverse of their
        // order in Case; swapped, the ids would still be valid numbers and could silently pick
        // other conditions.
        const std::string rec = std::string("row(1, ") + c.plan + ", '74951234567', timestamp '2026-12-21 12:00', 61, 0, "
                                + c.group + ", " + c.service + ")::bvx_tariff.rate_input";
        // trim_scale removes trailing zeros from the rated value, so 61.00 would be compared as 61
        // and 91.50 as 91.5. The cost is left untrimmed, so its two places are part of the check:
        // 1.40 is expected, and 1.4 would fail.
        EXPECT_EQ(scalar(db.get(), "select concat_ws('|', trim_scale(rated_value), cost, unknown_reason) from bvx_tariff.rate(array["
                                       + rec + "])"),
                  c.expected)
            << c.what;
        // The batch goes through a session table, so it has to be prepared before the insert. It
        // runs in the same transaction as the single rating above, and both therefore see the same
        // conditions.
        exec(db.get(), "call bvx_tariff.prepare_rate_recs()");
        // Record 2 is the same call on the same plan, but of group 97102 and service 97103. It
        // gives the set-based rating a neighbour with other conditions: a join that matched
        // conditions to the plan or the call instead of the record's own service and group could
        // change or double record 1.
        exec(db.get(), std::string("insert into pg_temp.tariff_rate_recs (rec_id, tariff_plan_id, phone, call_dt, value, "
                                   "stat_value, service_group_id, service_id) values (1, ")
                           + c.plan + ", '74951234567', '2026-12-21 12:00', 61, 0, " + c.group + ", " + c.service
                           + "), (2, " + c.plan + ", '74951234567', '2026-12-21 12:00', 61, 0, 97102, 97103)");
        // The expected text is the one used for the single rating, so the two ways cannot drift
        // apart without a failure. The filter leaves record 2 out, because its result depends on
        // the case and is not stated in the table.
        EXPECT_EQ(scalar(db.get(), "select concat_ws('|', trim_scale(rated_value), cost, unknown_reason) from bvx_tariff.rate_recs() "
                                   "where rec_id = 1"),
                  c.expected)
            << c.what << " (batch)";
        // Takes back the case's conditions together with the batch, so that the next begin starts
        // from the shared fixture alone.
        exec(db.get(), "rollback");
    }
}

// Staged records: a second run changes nothing; a condition added later is taken by the next run,
// and only by the records it holds for.
TEST_F(TariffConditions, RatingTwiceChangesNothingAndReratingTakesANewCondition)
{
    // The return value of rate_staged is checked along with the rows: it counts the records whose
    // result changed, so 0 on a repeated run shows that the run settled and not merely that it
    // gave equal figures.
    exec(db.get(), "begin");
    // The three records differ in one respect each: record 2 has another service than record 1,
    // and record 3 has the same service but an earlier date, 30 November. The condition added next
    // can therefore hold for record 1 alone.
    exec(db.get(), R"(insert into tariff_rating_stage (batch_id, rec_id, tariff_plan_id, phone, call_dt, value,
                                                      stat_value, service_group_id, service_id)
      values (97, 1, 97101, '74951234567', '2026-12-21 12:00', 61, 0, 97101, 97101),
             (97, 2, 97101, '74951234567', '2026-12-21 12:00', 61, 0, 97101, 97102),
             (97, 3, 97101, '74951234567', '2026-11-30 12:00', 61, 0, 97101, 97101))");
    // Per 10 seconds for service 97101 from 1 December. Record 1 becomes 70 s and 1.40; record 2
    // is of service 97102 and record 3 is a day too early, so both stay with the plan's 120 s and
    // 2.40.
    exec(db.get(), conditionsSql("(97101, 97101, null, null, '2026-12-01', null, 97103, 2)"));
    const char *result = "select string_agg(concat_ws('|', rec_id, trim_scale(rated_value), cost), ';' order by rec_id) "
                         "from tariff_rating_stage where batch_id = 97";
    EXPECT_EQ(scalar(db.get(), "select bvx_tariff.rate_staged(97)"), "3");
    EXPECT_EQ(scalar(db.get(), result), "1|70|1.40;2|120|2.40;3|120|2.40");
    EXPECT_EQ(scalar(db.get(), "select bvx_tariff.rate_staged(97)"), "0");
    EXPECT_EQ(scalar(db.get(), result), "1|70|1.40;2|120|2.40;3|120|2.40");

    // The group's condition starts on 1 November and so covers all three dates. Record 1 keeps its
    // service's condition, which comes first, while records 2 and 3 have none of their service in
    // force and move from 120 s to 61 s. That makes two changed records, not three.
    exec(db.get(), conditionsSql("(null, 97101, null, null, '2026-11-01', null, 97102, 2)"));
    EXPECT_EQ(scalar(db.get(), "select bvx_tariff.rate_staged(97)"), "2");
    EXPECT_EQ(scalar(db.get(), result), "1|70|1.40;2|61|1.22;3|61|1.22");
    // After a rerating the rows have to be settled again, just as after the first run.
    EXPECT_EQ(scalar(db.get(), "select bvx_tariff.rate_staged(97)"), "0");
    exec(db.get(), "rollback");
}

// The usage loader hands the rating the service it found for a record, by the resource's own name
// and through a number block alike.
TEST_F(TariffConditions, TheUsageLoaderRatesWithTheConditionsOfTheRecordsService)
{
    // The two records are given without a plan, a group or a service. What is expected below can
    // only come out if the loader finds these from the source, the wire and the time and passes
    // them on to the rating.
    exec(db.get(), "begin");
    // The two conditions use different methods, so the rated value shows which one was reached: 61
    // s through service 97101, 70 s through group 97102. If the service or group were lost on the
    // way, the plan's 120 s would appear instead. The second condition is also for call type 'M',
    // the type of the called zone.
    exec(db.get(), conditionsSql("(97101, 97101, null, null, '2026-01-01', null, 97102, 2), "
                                 "(null, 97102, null, 'M', '2026-01-01', null, 97103, 2)"));
    exec(db.get(), "call bvx_billing.prepare_rate_recs()");
    // The number 4950000015 has no wire of its own name. It lies within the block
    // 4950000010-4950000019 of wire 97102, which belongs to group 97102, where 97103 is the only
    // service.
    exec(db.get(), R"(insert into pg_temp.billing_rate_recs (rec_id, source_id, service_class, wire, phone, call_dt, value)
      values (1, 97101, 'T', '4950000001', '74951234567', '2026-12-21 12:00', 61),
             (2, 97101, 'T', '4950000015', '74951234567', '2026-12-21 12:00', 61))");
    // The order matters: find_recs looks up what each record belongs to, and store_priced then
    // writes the calls with their prices.
    exec(db.get(), "call bvx_billing.find_recs()");
    exec(db.get(), "call bvx_billing.store_priced('staged')");
    EXPECT_EQ(scalar(db.get(), "select string_agg(concat_ws('|', wire, service_id, trim_scale(rated_value), cost), ';' "
                               "order by wire) from billing_calls where source_id = 97101 "
                               "and call_dt = '2026-12-21 12:00'"),
              "4950000001|97101|61|1.22;4950000015|97103|70|1.40");
    // Together with the two calls above this accounts for both records: each was stored once as a
    // billed call and neither was also put among the unknown ones.
    EXPECT_EQ(scalar(db.get(), "select count(*) from unknown_calls where source_id = 97101 and call_dt = '2026-12-21 12:00'"),
              "0");
    exec(db.get(), "rollback");
}

// A condition takes only a method that rounds a value, on insert and on update alike.
TEST_F(TariffConditions, TheServerRefusesAConditionWhoseMethodIsNotOfValues)
{
    // Both ways into the table are tried, because a check on insert alone would let a valid
    // condition be turned into a refused one by a later update.
    exec(db.get(), "begin");
    // The two methods have the discount types 'Q' and 'S', while those used in the other tests'
    // conditions have 'V'.
    for (const char *method : {"97105", "97106"}) {
        // The joined string is a temporary that lives to the end of the full expression.
        // conditionsSql copies the characters into its own result before that, so the pointer is
        // not used after the string is gone.
        const std::string err = execError(db.get(), conditionsSql((std::string("(97101, 97101, null, null, "
                                                                               "'2026-01-01', null, ") + method + ", 2)")
                                                                      .c_str()));
        // A part of the message is looked for instead of comparing the whole. If the insert were
        // accepted, execError would return an empty text, and this search would fail as well.
        EXPECT_NE(err.find("условие тарификации берёт только методы расчёта \"По значению\""), std::string::npos)
            << method << ": " << err;
    }
    // The update below needs a row to work on. Without this valid condition it would match
    // nothing, succeed and raise no message.
    exec(db.get(), conditionsSql("(97101, 97101, null, null, '2026-01-01', null, 97102, 2)"));
    const std::string err = execError(db.get(), "update service_tariff_methods set discount_method_id = 97105 "
                                                "where service_id = 97101");
    EXPECT_NE(err.find("Метод \"Скидка 10%\" не округляет значение"), std::string::npos) << err;
    exec(db.get(), "rollback");
}

// The plan group's rates page names the method by value that the rating takes for a service at
// the work date (for any call type): its condition, its group's, the rate's or plan's, the class's.
TEST_F(TariffConditions, TheRatesPageNamesTheMethodTheRatingTakes)
{
    // The function returns a text for people, so the precedence is read from the method's name and
    // the number in brackets rather than from a rated call.
    exec(db.get(), "begin");
    // Each condition has its own pair of method and precision, so the text shows where it came
    // from: the service's per second with 0, the group's per 10 seconds with 1, the class's with
    // 2. The service's condition for 'M' has 10 seconds with 0, a pair that no case expects,
    // because the page asks without a call type.
    exec(db.get(), conditionsSql("(97101, 97101, null, null, '2026-01-01', '2026-06-30', 97102, 0), "
                                 "(97101, 97101, null, 'M', '2026-01-01', null, 97103, 0), "
                                 "(null, 97101, null, null, '2026-01-01', null, 97103, 1), "
                                 "(null, null, 'T', null, '2026-01-01', null, 97104, 2)"));
    // The arguments are the group, the service, the class, the work date, and then the method and
    // rounding of the rate or plan. A condition's number is shown as "точность", the rate's or
    // plan's as "округление". A step of 60 without a method has no name to show, but it still
    // keeps the class default out, hence the empty text.
    const struct {
        const char *what, *args, *expected;
    } cases[] = {
        {"the service's condition", "97101, 97101, 'T', '2026-03-01', 97101, null", "Посекундно (точность 0)"},
        {"the group's after the service's ended", "97101, 97101, 'T', '2026-07-01', 97101, null",
         "По 10 секунд (точность 1)"},
        {"the group's for a service without its own", "97101, 97102, 'T', '2026-03-01', 97101, null",
         "По 10 секунд (точность 1)"},
        {"the plan's method before the class's", "97102, 97103, 'T', '2026-03-01', 97101, 5", "Поминутно (округление 5)"},
        {"the class's when nothing names one", "97102, 97103, 'T', '2026-03-01', null, null", "Полуторный (точность 2)"},
        {"the rate's own step before the class's", "97102, 97103, 'T', '2026-03-01', null, 60", ""},
        {"before any condition", "97102, 97103, 'T', '2025-03-01', 97101, null", "Поминутно"},
    };
    // coalesce turns a null from the function into an empty text, so the case without a name can
    // be compared like the others.
    for (const auto &c : cases)
        EXPECT_EQ(scalar(db.get(), std::string("select coalesce(get_def_dm_info(") + c.args + "), '')"), c.expected)
            << c.what;
    exec(db.get(), "rollback");
}

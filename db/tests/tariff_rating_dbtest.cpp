// The rating of a usage record from a tariff plan and the rules of the rows that it relies on:
// the longest destination code picks the zone in the plan's scheme, the nearest plan of the
// chain with a row in force prices it, bands may wrap midnight, weekdays are bit sets (a special
// day prefers the rows of its own day group), value
// ranges are [from, to) in the row's units, methods' formulas and user functions are evaluated,
// and no row, a "no tariff" row or a method that gives no value gives a reason, never a cost. Rows of one plan and zone that would price the same usage are refused.
#include <gtest/gtest.h>

#include <string>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// 2026-12-21 is a Monday, 2026-12-26 a Saturday.
const char *kFixture = R"(
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing;
insert into zone_groups (zone_group_id, name) values (9001, 'Схема теста');
insert into zones (zone_id, zone_group_id, zone_name) values
  (9101, 9001, 'Москва'), (9102, 9001, 'Мобильные'), (9103, 9001, 'Москва-центр'),
  (9104, null, 'Москва (основная)'), (9105, 9001, 'Петербург');
insert into phone_codes (phone_code_id, full_phone_code, phone_code_name) values
  (9201, '7495', 'Москва'), (9202, '74951', 'Центр'), (9203, '79', 'Мобильные'), (9204, '7916', 'МТС'),
  (9205, '8800', 'Бесплатные'), (9206, '7812', 'Петербург');
insert into zones_phone_codes (phone_code_id, zone_id) values
  (9201, 9101), (9202, 9103), (9203, 9102), (9204, 9102), (9201, 9104), (9206, 9105);
insert into day_groups (day_group_id, name, weekdays) values
  (9301, 'Все дни', 127), (9302, 'Будни', 62), (9303, 'Выходные', 65);
insert into value_types (value_type, name, base_conv_coeff) values ('N', 'Минуты', 60);
insert into discount_methods (discount_method_id, name, discount_type) values
  (9401, 'Поминутно', 'V'), (9402, 'Скидка 10%', 'Q');
insert into discount_details (discount_detail_id, discount_method_id, discount_func, value_from, value_to, b_value)
values (9411, 9401, 'C', 0, -1, 60), (9412, 9402, 'P', 0, -1, 10);
insert into tariff_plans (tariff_plan_id, name, currency, service_class, zone_group_id, tariff_units_qty, round_len,
                          discount_method_id, begin_dt, is_active) values
  (9501, 'Родительский', 'RUB', 'T', 9001, 60, 2, 9401, '2026-01-01', 1),
  (9503, 'Основная схема', 'RUB', 'T', null, 60, 2, 9401, '2026-01-01', 1);
insert into tariff_plans (tariff_plan_id, name, currency, service_class, zone_group_id, tariff_units_qty, round_len,
                          discount_method_id, begin_dt, is_active, par_tariff_plan_id) values
  (9502, 'Дочерний', 'RUB', 'T', 9001, 60, 2, 9401, '2026-01-01', 1, 9501);
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, end_dt, time_start,
                           time_end, qty_units, no_tariff, value_from, value_to, value_type, q_discount_method_id) values
  (9601, 9501, 9101, 9301, '2026-01-01', null, '0000', '2400', 1.00, 0, null, null, null, null),
  (9602, 9501, 9102, 9302, '2026-01-01', null, '0800', '2000', 3.00, 0, null, null, null, null),
  (9603, 9501, 9102, 9302, '2026-01-01', null, '2000', '0800', 2.00, 0, null, null, null, null),
  (9604, 9501, 9102, 9303, '2026-01-01', null, '0000', '2400', 7.00, 1, null, null, null, null),
  (9605, 9501, 9103, 9301, '2026-01-01', null, '0000', '2400', 1.20, 0, 0, 100, 'N', null),
  (9606, 9501, 9103, 9301, '2026-01-01', null, '0000', '2400', 0.60, 0, 100, -1, 'N', 9402),
  (9607, 9501, 9105, 9302, '2026-01-01', null, '0000', '2400', 1.10, 0, null, null, null, null),
  (9611, 9502, 9101, 9301, '2026-02-01', null, '2300', '0700', 0.50, 0, null, null, null, null),
  (9612, 9502, 9102, 9302, '2026-01-01', null, '0800', '2000', 2.50, 0, null, null, null, null),
  (9614, 9502, 9101, 9301, '2026-01-01', '2026-02-01', '0000', '2400', 9.99, 0, null, null, null, null),
  (9621, 9503, 9104, 9301, '2026-01-01', null, '0000', '2400', 4.00, 0, null, null, null, null);
insert into tariff_tables_phone_codes (tariff_table_id, phone_code_id) values (9612, 9204);
-- The mask row prices once its mask is there.
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, time_end,
                           qty_units, is_active)
values (9613, 9502, 9101, 9301, '2026-01-01', '0000', '2400', 0.00, 0);
insert into tariff_table_phone_masks (tariff_table_id, phone_mask) values (9613, '74957777');
update tariff_tables set is_active = 1 where tariff_table_id = 9613;
-- A holiday on a Wednesday and a working Sunday.
insert into special_days (day_date, day_group_id, day_name) values
  ('2026-12-23', 9303, 'Праздник'), ('2026-12-27', 9302, 'Рабочее воскресенье');
)";

// Each test gets a fresh object of this type and with it a connection of its own in db, opened
// before SetUp runs. The fixture rows, in contrast, are shared by all tests and stay in the
// database. So a test that changes plans, rows, codes or methods has to do it between begin and
// rollback, and a test that leaves staged records behind clears its batch before filling it.
struct Fixture : ::testing::Test {
    // In SetUp, not SetUpTestSuite: a fixture that fails fails the tests instead of skipping them.
    void SetUp() override { LoadFixture(); }
    // Loads kFixture once per database, over a connection of its own that closes on return.
    // Static, since it needs nothing of the test object.
    static void LoadFixture()
    {
        PGconnPtr c = connectTestDb();
        // Plan 9501 stands for the whole fixture: when it is found, nothing is loaded. A changed
        // kFixture therefore does not reach a database that already holds the plan; such a
        // database has to be made anew before the new rows count. The count comes back as text,
        // hence the comparison with "0".
        if (scalar(c.get(), "select count(*) from tariff_plans where tariff_plan_id = 9501") == "0")
            exec(c.get(), kFixture);
    }
    // The connection the tests work on. A transaction begun on it is private to the test, and rows
    // inserted in it are not seen by connections opened beside it until they are committed.
    PGconnPtr db = connectTestDb();
};

using TariffRating = Fixture;
using TariffRowOverlaps = Fixture;

// Rates one record with bvx_tariff.rate_one and folds the answer into "row|cost|reason". Plan,
// value and stat go into the statement as bare SQL, so a case can pass null for a missing value;
// phone and dt are put in quotes here and have to be plain text without quotes.
std::string rate(PGconn *c, const std::string &plan, const std::string &phone, const std::string &dt,
                 const std::string &value, const std::string &stat = "0")
{
    return scalar(c, "select concat_ws('|', coalesce(tariff_table_id::text, '-'), coalesce(cost::text, '-'), "
                     "coalesce(unknown_reason, '')) from bvx_tariff.rate_one(" + plan + ", '" + phone
                     + "', timestamp '" + dt + "', " + value + ", " + stat + ")");
}

// One record and its expected answer in the form that rate() returns. Everything is text because
// it is pasted into SQL; what is only shown when the comparison fails.
struct Case {
    const char *what, *plan, *phone, *dt, *value, *stat, *expected;
};
// Nearly every case rates 61 s, which method 9401 raises to 120 s, two units of 60, so a cost is
// twice the row's price: 1.20 gives 2.40 on row 9605 and 9.99 gives 19.98 on row 9614. The value
// range is chosen by stat and not by the value: 5999 is still below 100 minutes, 6000 is not.
// There row 9606 gives 0.60 x 2 = 1.20, less 10% = 1.08. The batch test below stages the same
// table, so a case added here is checked both ways.
const Case kEdgeCases[] = {
    // The longest code 74951 gives the centre zone; 61 s rounded up to 120 s by the minute method.
    {"longest prefix", "9502", "74951234567", "2026-12-21 12:00", "61", "0", "9605|2.40|"},
    {"value below the upper bound", "9502", "74951234567", "2026-12-21 12:00", "61", "5999", "9605|2.40|"},
    // 100 minutes are 6000 s: the next range, then 10% off the cost.
    {"upper bound is exclusive, cost method", "9502", "74951234567", "2026-12-21 12:00", "61", "6000",
     "9606|1.08|"},
    {"parent row when the child has none", "9502", "74959999999", "2026-12-21 12:00", "61", "0", "9601|2.00|"},
    {"band across midnight, before", "9502", "74959999999", "2026-12-21 23:30", "61", "0", "9611|1.00|"},
    {"band across midnight, after", "9502", "74959999999", "2026-12-22 06:59", "61", "0", "9611|1.00|"},
    {"band end is exclusive", "9502", "74959999999", "2026-12-22 07:00", "61", "0", "9601|2.00|"},
    {"mask beats the zone", "9502", "74957777123", "2026-12-21 12:00", "61", "0", "9613|0.00|"},
    {"row period ends", "9502", "74959999999", "2026-01-15 12:00", "61", "0", "9614|19.98|"},
    {"weekday bit: weekend row has no tariff", "9502", "79031234567", "2026-12-26 12:00", "61", "0",
     "9604|-|Нет тарифа"},
    {"weekday evening, wrapping row", "9502", "79031234567", "2026-12-21 21:00", "61", "0", "9603|4.00|"},
    {"weekday morning, wrapping row", "9502", "79031234567", "2026-12-21 07:59", "61", "0", "9603|4.00|"},
    {"code link narrows the child row", "9502", "79161234567", "2026-12-21 12:00", "61", "0", "9612|5.00|"},
    {"other code of the zone goes to the parent", "9502", "79031234567", "2026-12-21 12:00", "61", "0",
     "9602|6.00|"},
    {"main scheme of a plan without scheme", "9503", "74951234567", "2026-12-21 12:00", "61", "0",
     "9621|8.00|"},
    {"no code in the scheme", "9502", "88001234567", "2026-12-21 12:00", "61", "0",
     "-|-|Направление не найдено в схеме зон плана"},
    {"no row in force on the weekday", "9502", "78121234567", "2026-12-26 12:00", "61", "0",
     "-|-|Нет строки тарифа"},
    {"before the plan", "9502", "74959999999", "2025-12-21 12:00", "61", "0", "-|-|Тарифный план не действует"},
    // A special day prefers the rows of its own group; without them it goes by its weekday.
    {"holiday on a weekday takes the weekend row", "9502", "79031234567", "2026-12-23 12:00", "61", "0",
     "9604|-|Нет тарифа"},
    {"holiday, every-day row", "9502", "74959999999", "2026-12-23 12:00", "61", "0", "9601|2.00|"},
    {"holiday without a weekend row goes by its weekday", "9502", "78121234567", "2026-12-23 12:00", "61", "0",
     "9607|2.20|"},
    {"working Sunday takes the weekday row", "9502", "79031234567", "2026-12-27 12:00", "61", "0", "9602|6.00|"},
    {"working Sunday evening, wrapping row", "9502", "79031234567", "2026-12-27 21:00", "61", "0", "9603|4.00|"},
    {"working Sunday, weekday-only row", "9502", "78121234567", "2026-12-27 12:00", "61", "0", "9607|2.20|"},
    {"unknown plan", "999999", "74959999999", "2026-12-21 12:00", "61", "0", "-|-|Тарифный план не найден"},
    {"no value", "9502", "74959999999", "2026-12-21 12:00", "null", "0", "9601|-|Не указано значение"},
};

} // namespace

// Rates the cases one at a time. EXPECT_EQ lets the loop go on after a mismatch, so one run
// reports all cases that differ, each with its what.
TEST_F(TariffRating, TableOfEdgeCases)
{
    for (const Case &c : kEdgeCases)
        EXPECT_EQ(rate(db.get(), c.plan, c.phone, c.dt, c.value, c.stat), c.expected) << c.what;
}

// Four records cover a cost after a cost method, a row without a tariff, a band that wraps
// midnight and a number without a zone. The results are written into the staged records
// themselves, which is where the test reads them.
TEST_F(TariffRating, StagedRecordsGetTheSameResultsAndASecondRunChangesNothing)
{
    // This test runs without a transaction, so its records outlive it. The batch of an earlier run
    // has to go first, or its rated records would mix with the new ones and spoil the counts
    // below.
    exec(db.get(), "delete from tariff_rating_stage where batch_id = 77");
    exec(db.get(), R"(insert into tariff_rating_stage (batch_id, rec_id, tariff_plan_id, phone, call_dt, value, stat_value)
      values (77, 1, 9502, '74951234567', '2026-12-21 12:00', 61, 6000),
             (77, 2, 9502, '79031234567', '2026-12-26 12:00', 61, 0),
             (77, 3, 9502, '74959999999', '2026-12-21 23:30', 61, 0),
             (77, 4, 9502, '88001234567', '2026-12-21 12:00', 61, 0))");
    // The function returns how many records it dealt with. Four and not two: a record that ends
    // with a reason instead of a cost counts as done.
    EXPECT_EQ(scalar(db.get(), "select bvx_tariff.rate_staged(77)"), "4");
    EXPECT_EQ(scalar(db.get(), "select string_agg(concat_ws('|', rec_id, coalesce(cost::text, '-'), "
                               "coalesce(unknown_reason, '')), ';' order by rec_id) from tariff_rating_stage "
                               "where batch_id = 77"),
              "1|1.08|;2|-|Нет тарифа;3|1.00|;4|-|Направление не найдено в схеме зон плана");
    // Records that already have a result are not taken again, and this includes numbers 2 and 4,
    // which have a reason and no cost. If only the cost marked a record as done, this would return
    // 2.
    EXPECT_EQ(scalar(db.get(), "select bvx_tariff.rate_staged(77)"), "0");
}

// Every case of the table, staged in one batch with records lacking a number or a time, gets
// from the set-based rating exactly what the rating of one record gives.
TEST_F(TariffRating, StagedBatchOfTheEdgeCasesMatchesRatingOneByOne)
{
    // As with batch 77, the records stay after the test, so those of an earlier run are removed
    // first.
    exec(db.get(), "delete from tariff_rating_stage where batch_id = 78");
    // Collects one row of values per case for a single insert. Value and stat are added without
    // quotes, so the text null of the "no value" case becomes an SQL null. The first row gets no
    // comma before it.
    std::string values;
    // Record numbers follow the order of kEdgeCases from 1 up, and the loop that reads the results
    // counts again in the same order. Numbers from 101 belong to the three extra records, so the
    // table has room for 100 cases before the two ranges meet.
    int id = 0;
    for (const Case &c : kEdgeCases)
        values += std::string(values.empty() ? "" : ", ") + "(78, " + std::to_string(++id) + ", " + c.plan + ", '"
                  + c.phone + "', timestamp '" + c.dt + "', " + c.value + ", " + c.stat + ")";
    // A null number, a null time and an empty number. The first two are reported as missing data;
    // the empty text counts as a number for which no code is found, so record 103 gets a different
    // reason.
    values += ", (78, 101, 9502, null, timestamp '2026-12-21 12:00', 61, 0)"
              ", (78, 102, 9502, '74951234567', null, 61, 0)"
              ", (78, 103, 9502, '', timestamp '2026-12-21 12:00', 61, 0)";
    exec(db.get(), "insert into tariff_rating_stage (batch_id, rec_id, tariff_plan_id, phone, call_dt, value, "
                   "stat_value) values " + values);
    // After the loop id holds the number of cases, and the 3 are the extra records. All of them
    // count as rated, whether they got a cost or a reason.
    EXPECT_EQ(scalar(db.get(), "select bvx_tariff.rate_staged(78)"), std::to_string(id + 3));
    // Starts the count again so that each case meets the record number it was staged under.
    id = 0;
    for (const Case &c : kEdgeCases)
        EXPECT_EQ(scalar(db.get(), "select concat_ws('|', coalesce(tariff_table_id::text, '-'), coalesce(cost::text, "
                                   "'-'), coalesce(unknown_reason, '')) from tariff_rating_stage where batch_id = 78 "
                                   "and rec_id = " + std::to_string(++id)),
                  c.expected)
            << c.what;
    // Calls rate_one beside every staged record and lists the numbers of those that differ in any
    // result column, including plan, zone, code and rated value, which the expected texts do not
    // show. The comparison is "is distinct from" because a plain <> with a null cost or reason
    // gives null and would hide the difference. An empty list means that no record differs.
    EXPECT_EQ(scalar(db.get(), R"(
      select string_agg(s.rec_id::text, ',' order by s.rec_id)
        from tariff_rating_stage s
       cross join lateral bvx_tariff.rate_one(s.tariff_plan_id, s.phone, s.call_dt, s.value, s.stat_value,
                                              s.service_group_id) r
       where s.batch_id = 78
         and (s.rated_plan_id, s.tariff_table_id, s.zone_id, s.phone_code_id, s.rated_value, s.cost, s.unknown_reason)
             is distinct from
             (r.tariff_plan_id, r.tariff_table_id, r.zone_id, r.phone_code_id, r.rated_value, r.cost, r.unknown_reason))"),
              "");
    EXPECT_EQ(scalar(db.get(), "select string_agg(concat_ws('|', rec_id, unknown_reason), ';' order by rec_id) "
                               "from tariff_rating_stage where batch_id = 78 and rec_id > 100"),
              "101|Не указаны номер или время;102|Не указаны номер или время;"
              "103|Направление не найдено в схеме зон плана");
    EXPECT_EQ(scalar(db.get(), "select bvx_tariff.rate_staged(78)"), "0");
}

// The set-based rating decides most records from the time alone (slices of a month, minutes of
// the week, segments of a method's values) and the rest row by row; both must give what the
// rating of one record gives. Every plan, number and time of the lists below meets every other:
// codes with dated, service-group and duplicate links, rows whose period and plan end inside a
// month, a special day of a row's own group, value and cost methods with bounds met exactly.
const char *kSlicesFixture = R"(
insert into zones (zone_id, zone_group_id, zone_name) values (9106, 9001, 'Тверь'), (9107, 9001, 'Область');
insert into phone_codes (phone_code_id, full_phone_code, phone_code_name) values
  (9207, '74822', 'Тверь'), (9208, '7483', 'Область'), (9209, '7812', 'Петербург-2');
insert into zones_phone_codes (phone_code_id, zone_id, service_group_id, begin_dt, end_dt) values
  (9207, 9106, 0, null, null), (9207, 9107, 9801, null, null),
  (9208, 9106, 0, null, '2026-06-15'), (9208, 9107, 0, '2026-06-16', null), (9209, 9101, 0, null, null);
insert into discount_methods (discount_method_id, name, discount_type) values (9403, 'Ступени', 'V'), (9404, 'Минимум', 'Q');
insert into discount_details (discount_detail_id, discount_method_id, discount_func, value_from, value_to, b_value,
                              priority, is_vf_neq, is_vt_neq) values
  (9421, 9403, 'F', 0, 30, 30, 1, null, null), (9422, 9403, 'C', 30, -1, 60, 0, '1', null),
  (9423, 9403, 'A', 60, 60, 5, 5, null, null), (9424, 9403, 'K', 100, 200, 2, 3, '1', '1'),
  (9431, 9404, 'M', 0, 1, 1, 0, null, '1'), (9432, 9404, 'P', 1, -1, 5, 0, null, null),
  (9433, 9404, 'X', 2, 3, 2.5, 1, null, null);
insert into tariff_plans (tariff_plan_id, name, currency, service_class, zone_group_id, tariff_units_qty, round_len,
                          discount_method_id, begin_dt, end_dt, is_active, par_tariff_plan_id) values
  (9504, 'Сезонный', 'RUB', 'T', 9001, 60, 2, 9401, '2026-01-01', '2026-04-20 15:00', 1, 9501),
  (9505, 'Внук', 'RUB', 'T', 9001, 60, 2, 9401, '2026-01-01', null, 1, 9504);
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, end_dt, time_start,
                           time_end, qty_units, no_tariff, v_discount_method_id, q_discount_method_id) values
  (9801, 9502, 9106, 9302, '2026-01-01', '2026-03-10 12:30', '0000', '2400', 1.50, 0, null, null),
  (9802, 9502, 9106, 9302, '2026-03-10 12:30', null, '0900', '1800', 1.70, 0, null, 9404),
  (9803, 9502, 9106, 9303, '2026-01-01', null, '1000', '1400', 0.90, 0, 9403, null),
  (9804, 9501, 9106, 9301, '2026-01-01', null, '0000', '2400', 2.10, 0, 9403, null),
  (9805, 9501, 9107, 9301, '2026-02-01', '2026-08-01', '2200', '0600', 1.00, 0, null, 9404),
  (9806, 9501, 9107, 9301, '2026-02-01', '2026-08-01', '0600', '2200', 1.30, 0, 9403, 9404),
  (9807, 9505, 9107, 9302, '2026-01-01', null, '0800', '2000', 0.40, 0, null, null),
  (9808, 9504, 9106, 9301, '2026-01-01', null, '0000', '2400', 3.30, 0, null, 9404),
  (9809, 9504, 9107, 9303, '2026-01-01', null, '0000', '2400', 0.10, 1, null, null);
insert into special_days (day_date, day_group_id, day_name) values ('2026-03-09', 9303, 'Перенесённый выходной');
)";

// Two ways of rating run over the same records and are compared as sets: rate_recs, which reads a
// temporary table, and rate, which takes an array. The expected prices are not written down, only
// that both agree, so the later checks on rows and reasons are needed to show that the lists
// really reach the cases they are meant for.
TEST_F(TariffRating, StagedBatchOfEveryPlanNumberAndTimeMatchesRatingOneByOne)
{
    // The whole test lives in one transaction. The extra fixture adds links and rows to shared
    // plans and zones, such as code 7812 to zone 9101, which would change the answers of other
    // tests if they were kept. The temporary tables are made with "on commit drop" and need the
    // open transaction too.
    exec(db.get(), "begin");
    exec(db.get(), kSlicesFixture);
    // Part 1 crosses 6 plans, 13 numbers and 24 times into 1872 records. Value, stat and service
    // group are picked by remainders of the positions, so they vary without multiplying the count:
    // at positions 1, 1, 1 the value index is 1 + 9 % 12 = 10, which is 150, and the stat index is
    // 1 + 2 % 4 = 3, which is 6000. Part 2 crosses everything on the rows with methods: 3 x 2 x 8
    // x 12 x 2 = 1152 more. The ids are numbered by part and positions, so a record keeps its id
    // from run to run while the lists stay as they are.
    exec(db.get(), R"(
      create temp table slice_recs on commit drop as
      select row_number() over (order by x.part, x.key) as rec_id, x.plan, x.phone, x.at, x.value, x.stat, x.sg
        from (
          select 1 as part, array[p.i, n.i, t.i] as key, p.plan, n.phone, t.at,
                 (array[null, 0, 1, 29.5, 30, 30.5, 60, 61, 100, 150, 200, 6000]::numeric[])[1 + (p.i * 5 + n.i * 3 + t.i) % 12] as value,
                 (array[0, 5999, 6000, null]::numeric[])[1 + (n.i + t.i) % 4] as stat,
                 (array[null, 9801]::bigint[])[1 + (p.i + t.i) % 2] as sg
            from unnest(array[9502, 9505, 9504, 9503, 9501, 999999]::bigint[]) with ordinality p(plan, i)
           cross join unnest(array['7482212345', '74822', '7483123456', '78121234567', '74951234567', '74957777123',
                                   '79161234567', '79031234567', '74959999999', '88001234567', '7', '', null]::varchar[])
                      with ordinality n(phone, i)
           cross join unnest(array['2025-12-31 23:59:59', '2026-01-01 00:00', '2026-01-15 12:00', '2026-02-01 00:00',
                                   '2026-03-09 11:00', '2026-03-09 15:00', '2026-03-10 12:29:59', '2026-03-10 12:30',
                                   '2026-03-10 17:59', '2026-03-10 18:00', '2026-03-14 11:00', '2026-04-20 14:59:59',
                                   '2026-04-20 15:00', '2026-06-15 10:00', '2026-06-16 10:00', '2026-07-31 23:30',
                                   '2026-08-01 05:00', '2026-12-21 07:59', '2026-12-21 23:30', '2026-12-23 12:00',
                                   '2026-12-26 12:00', '2026-12-27 21:00', '2027-01-01 00:00', null]::timestamp[])
                      with ordinality t(at, i)
          union all
          -- Every value on the rows with methods: the bounds of the operators met exactly.
          select 2, array[p.i, n.i, t.i, v.i, g.i], p.plan, n.phone, t.at, v.value, 0, g.sg
            from unnest(array[9501, 9502, 9505]::bigint[]) with ordinality p(plan, i)
           cross join unnest(array['7482212345', '7483123456']::varchar[]) with ordinality n(phone, i)
           cross join unnest(array['2026-02-01 00:00', '2026-03-09 11:00', '2026-03-10 12:30', '2026-03-14 11:00',
                                   '2026-03-20 02:00', '2026-04-20 15:00', '2026-06-16 10:00',
                                   '2026-06-20 23:00']::timestamp[]) with ordinality t(at, i)
           cross join unnest(array[null, 0, 1, 29.5, 30, 30.5, 60, 61, 100, 150, 200, 6000]::numeric[])
                      with ordinality v(value, i)
           cross join unnest(array[null, 9801]::bigint[]) with ordinality g(sg, i)) x)");
    // Has to come before the insert, which fills pg_temp.tariff_rate_recs. The block further down
    // calls it again before each new batch.
    exec(db.get(), "call bvx_tariff.prepare_rate_recs()");
    exec(db.get(), "insert into pg_temp.tariff_rate_recs (rec_id, tariff_plan_id, phone, call_dt, value, stat_value, "
                   "service_group_id) select rec_id, plan, phone, at, value, stat, sg from slice_recs");
    // rate_recs has no arguments and takes its records from the temporary table filled just above.
    // The answers are kept in a table because three later checks read them and the formulas are
    // changed in between.
    exec(db.get(), "create temp table slice_got on commit drop as select * from bvx_tariff.rate_recs()");
    // The reference side. The row is cast to rate_input by position, not by name, so the order of
    // the columns in row(...) has to follow the fields of that type, down to the null in the last
    // place.
    exec(db.get(), R"(
      create temp table slice_ref on commit drop as
      select * from bvx_tariff.rate(array(select row(rec_id, plan, phone, at, value, stat, sg, null)::bvx_tariff.rate_input
                                            from slice_recs)))");
    // The join below cannot notice a record that both ways leave out, so the number of answers is
    // checked against the number of records first.
    EXPECT_EQ(scalar(db.get(), "select count(*) from slice_got"), scalar(db.get(), "select count(*) from slice_recs"));
    // The full join also brings up a record that only one side returned, with the other side null.
    // g and f are compared as whole rows, so every column counts and both functions have to return
    // the same columns in the same order. On a mismatch the text shows both rows under the
    // record's number.
    EXPECT_EQ(scalar(db.get(), R"(
      select string_agg(format('%s: %s / %s', coalesce(g.rec_id, f.rec_id), g, f), '; ' order by coalesce(g.rec_id, f.rec_id))
        from slice_got g full join slice_ref f on f.rec_id = g.rec_id
       where g is distinct from f)"),
              "");
    // The lists reach each way of deciding: rows of both parents, a row that ends inside a month,
    // the special day's own row, both methods' segments, and the unknown reasons.
    EXPECT_EQ(scalar(db.get(), "select string_agg(distinct tariff_table_id::text, ',' order by tariff_table_id::text) "
                               "from slice_got where tariff_table_id between 9801 and 9809"),
              "9801,9802,9803,9804,9805,9806,9807,9808,9809");
    // Seven different reasons are expected. string_agg skips nulls, so priced records add nothing
    // to the list. A time or number taken out of the lists above may remove a reason here.
    EXPECT_EQ(scalar(db.get(), "select string_agg(distinct unknown_reason, '; ' order by unknown_reason) from slice_got"),
              "Направление не найдено в схеме зон плана; Не указано значение; Не указаны номер или время; "
              "Нет строки тарифа; Нет тарифа; Тарифный план не действует; Тарифный план не найден");
    // Each number's records in a batch of their own, which meets only that number's zones (a dated
    // or a service group's link among them): priced as in the whole batch.
    exec(db.get(), R"(
      create temp table slice_alone on commit drop as select * from slice_got where false;
      do $$
      declare
        n record;
      begin
        for n in select distinct r.phone from slice_recs r loop
          call bvx_tariff.prepare_rate_recs();
          insert into pg_temp.tariff_rate_recs (rec_id, tariff_plan_id, phone, call_dt, value, stat_value, service_group_id)
          select rec_id, plan, phone, at, value, stat, sg from slice_recs where phone is not distinct from n.phone;
          insert into slice_alone select * from bvx_tariff.rate_recs();
        end loop;
        -- The whole batch again for the formulas below.
        call bvx_tariff.prepare_rate_recs();
        insert into pg_temp.tariff_rate_recs (rec_id, tariff_plan_id, phone, call_dt, value, stat_value, service_group_id)
        select rec_id, plan, phone, at, value, stat, sg from slice_recs;
      end $$)");
    // Compares the batches of single numbers with the big batch. A row chosen or a price worked
    // out differently because other zones, links or special days happened to be in the same batch
    // would show up here.
    EXPECT_EQ(scalar(db.get(), R"(
      select coalesce(string_agg(format('%s: %s / %s', coalesce(a.rec_id, g.rec_id), a, g), '; '
                                 order by coalesce(a.rec_id, g.rec_id)), '')
        from slice_alone a full join slice_got g on g.rec_id = a.rec_id
       where a is distinct from g)"),
              "");

    // The same with formulas in both methods' segments (one dividing by zero at 150): each value
    // evaluated once for the batch gives what the rating of one record gives.
    exec(db.get(), "update discount_details set expression = 'ceil(x / 7) * 7 + b' where discount_detail_id = 9422; "
                   "update discount_details set expression = 'x / (x - 150)' where discount_detail_id = 9424; "
                   "update discount_details set expression = 'round(x * (100 - b) / 100, 3)' where discount_detail_id = 9432");
    // No new records are inserted: the block above left the full set in the temporary table, and
    // only the methods' expressions have changed since. So the difference between slice_got and
    // slice_got2 comes from the formulas alone.
    exec(db.get(), "create temp table slice_got2 on commit drop as select * from bvx_tariff.rate_recs()");
    // The reference is worked out anew as well, since slice_ref holds the answers from before the
    // formulas.
    exec(db.get(), R"(
      create temp table slice_ref2 on commit drop as
      select * from bvx_tariff.rate(array(select row(rec_id, plan, phone, at, value, stat, sg, null)::bvx_tariff.rate_input
                                            from slice_recs)))");
    // A record whose formula fails must fail in both ways and with the same text, as the reason is
    // one of the compared columns.
    EXPECT_EQ(scalar(db.get(), R"(
      select string_agg(format('%s: %s / %s', coalesce(g.rec_id, f.rec_id), g, f), '; ' order by coalesce(g.rec_id, f.rec_id))
        from slice_got2 g full join slice_ref2 f on f.rec_id = g.rec_id
       where g is distinct from f)"),
              "");
    // Formulas changed prices, and the division by zero left its records unpriced with the reason.
    EXPECT_NE(scalar(db.get(), "select count(*) from slice_got2 g join slice_got o using (rec_id) "
                               "where g.cost is distinct from o.cost and g.cost is not null"),
              "0");
    // Detail 9424 now has the expression x / (x - 150), and 150 is among the values of both parts.
    // The check makes sure that some record really got there; otherwise the comparison above could
    // pass without meeting a failing formula.
    EXPECT_NE(scalar(db.get(), "select count(*) from slice_got2 where unknown_reason = "
                               "'Метод округления значения не вычисляется: деление на ноль'"),
              "0");
    // Takes back the fixture rows, the formulas and the temporary tables in one go.
    exec(db.get(), "rollback");
}

// Plans rated in batches of their own: a batch without special days, codes of several links or
// rows with masks passes on the slices' winners only; a special day of a row's group, a mask or
// a dated link sends its records to the row-by-row choice. Worked by hand: 61 s up to
// 2 minutes by method 9401.
TEST_F(TariffRating, BatchesOfAPlainPlanPriceSpecialDaysAndDatedLinks)
{
    // The plans, the codes and the staged batches all disappear with the rollback at the end, so
    // the ids need to be free only within this transaction.
    exec(db.get(), "begin");
    // Rows 9821 and 9822 share zone 9105 between weekdays and weekends, and row 9825 covers every
    // day of the same zone. It is therefore inserted inactive and switched on only once its mask
    // is stored: active without a mask it would price the same usage as the other two. The dated
    // link changes over from zone 9108 to 9109 between 15 and 16 November, with no day on which
    // both hold.
    exec(db.get(), R"(
      -- The dated link in a scheme of its own: every number of its scheme is looked up by all its prefixes.
      insert into zone_groups (zone_group_id, name) values (9002, 'Схема с датами');
      insert into zones (zone_id, zone_group_id, zone_name) values (9108, 9002, 'Курск'), (9109, 9002, 'Курск-2');
      insert into phone_codes (phone_code_id, full_phone_code, phone_code_name) values (9210, '7471', 'Курск');
      insert into zones_phone_codes (phone_code_id, zone_id, service_group_id, begin_dt, end_dt) values
        (9210, 9108, 0, null, '2026-11-15'), (9210, 9109, 0, '2026-11-16', null);
      insert into tariff_plans (tariff_plan_id, name, currency, service_class, zone_group_id, tariff_units_qty,
                                round_len, discount_method_id, begin_dt, is_active) values
        (9506, 'Простой', 'RUB', 'T', 9001, 60, 2, 9401, '2026-01-01', 1),
        (9507, 'С датами', 'RUB', 'T', 9002, 60, 2, 9401, '2026-01-01', 1);
      insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, time_end,
                                 qty_units) values
        (9821, 9506, 9105, 9302, '2026-01-01', '0000', '2400', 1.10),
        (9822, 9506, 9105, 9303, '2026-01-01', '0000', '2400', 0.50),
        (9823, 9507, 9108, 9301, '2026-01-01', '0000', '2400', 2.00),
        (9824, 9507, 9109, 9301, '2026-01-01', '0000', '2400', 3.00);
      insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, time_end,
                                 qty_units, is_active)
      values (9825, 9506, 9105, 9301, '2026-01-01', '0000', '2400', 0.20, 0);
      insert into tariff_table_phone_masks (tariff_table_id, phone_mask) values (9825, '78125555');
      update tariff_tables set is_active = 1 where tariff_table_id = 9825)");
    // The batches are grouped by what they contain: 81 lies in a month with special days, 82 in a
    // month without them, 83 holds the dated link. Costs are two minutes of the row's price: 1.10
    // gives 2.20, 0.50 gives 1.00 and the masked 0.20 gives 0.40. The expected text has no third
    // field, because the query below passes unknown_reason as it is and concat_ws leaves out a
    // null.
    const struct {
        const char *what;
        int batch;
        const char *plan, *phone, *at, *expected;
    } cases[] = {
        {"a Monday of a month with special days", 81, "9506", "78121234567", "2026-12-21 12:00", "9821|2.20"},
        {"a holiday on a Wednesday", 81, "9506", "78121234567", "2026-12-23 12:00", "9822|1.00"},
        {"a Saturday", 81, "9506", "78121234567", "2026-12-26 12:00", "9822|1.00"},
        {"a working Sunday", 81, "9506", "78121234567", "2026-12-27 12:00", "9821|2.20"},
        {"a Wednesday of a month without special days", 82, "9506", "78121234567", "2026-11-25 12:00", "9821|2.20"},
        {"a Sunday of a month without special days", 82, "9506", "78121234567", "2026-11-29 12:00", "9822|1.00"},
        {"a mask in a month without special days", 82, "9506", "78125555123", "2026-11-25 12:00", "9825|0.40"},
        {"a dated link before its change", 83, "9507", "74711234567", "2026-11-14 23:59", "9823|4.00"},
        {"a dated link after its change", 83, "9507", "74711234567", "2026-11-16 00:00", "9824|6.00"},
    };
    // Covers the four batch numbers used here, so that the counts below do not depend on what the
    // staging table already holds under them.
    exec(db.get(), "delete from tariff_rating_stage where batch_id between 81 and 84");
    int id = 0;
    // Record numbers are the positions in the list, starting at 1, and a case has the same number
    // in both of its batches. The reading loop relies on this.
    for (const auto &c : cases) {
        ++id;
        // Each record in its batch and once more in a batch of all of them.
        for (const int batch : {c.batch, 84})
            exec(db.get(), "insert into tariff_rating_stage (batch_id, rec_id, tariff_plan_id, phone, call_dt, value, "
                           "stat_value) values (" + std::to_string(batch) + ", " + std::to_string(id) + ", " + c.plan + ", '"
                               + c.phone + "', '" + c.at + "', 61, 0)");
    }
    // One call per batch, in batch order: 4 + 3 + 2 records in the small batches, then the same 9
    // together.
    EXPECT_EQ(scalar(db.get(), "select string_agg(bvx_tariff.rate_staged(b)::text, ',' order by b) "
                               "from generate_series(81, 84) b"),
              "4,3,2,9");
    id = 0;
    for (const auto &c : cases) {
        ++id;
        // The two answers are joined in order of batch_id. As 84 is the highest number, the
        // record's own batch comes first and the common one second, and both must equal the
        // expected text. A reason would add a third field and fail the comparison.
        EXPECT_EQ(scalar(db.get(), "select string_agg(concat_ws('|', coalesce(tariff_table_id::text, '-'), "
                                   "coalesce(cost::text, '-'), unknown_reason), ';' order by batch_id) "
                                   "from tariff_rating_stage where rec_id = " + std::to_string(id)
                                   + " and batch_id in (" + std::to_string(c.batch) + ", 84)"),
                  std::string(c.expected) + ";" + c.expected)
            << c.what;
    }
    // Nothing is left to rate in any of the batches, the common one included.
    EXPECT_EQ(scalar(db.get(), "select string_agg(bvx_tariff.rate_staged(b)::text, ',' order by b) "
                               "from generate_series(81, 84) b"),
              "0,0,0,0");
    exec(db.get(), "rollback");
}

// A method's formula or user function prices the record (worked by hand: 61 s, 1.00 a minute on
// row 9601; 0.60 a minute less the cost method on 9606), or the record gets no cost and says
// why. The set-based rating of the same records gives the same, and a second run changes nothing.
TEST_F(TariffRating, FormulasAndUserFunctionsOfMethodsPriceTheRecordOrSayWhyNot)
{
    // PostgreSQL takes back created functions with the transaction as well, so neither the
    // functions nor the changed methods outlive the test.
    exec(db.get(), "begin");
    // Only plus_nine and refuses have the form that is accepted: schema bvx_discount_fn, arguments
    // (numeric, numeric[]) and not volatile. Each of the others breaks one of these rules alone:
    // wrong_args lacks the array, volatile_one is volatile and plus_ten is in schema public. So
    // each refusal below tests a single rule.
    exec(db.get(), R"(
      create function bvx_discount_fn.plus_nine(x numeric, p numeric[]) returns numeric
        language sql immutable as 'select x + 9';
      create function bvx_discount_fn.refuses(x numeric, p numeric[]) returns numeric
        language plpgsql immutable as 'begin raise exception ''нет данных''; end';
      create function bvx_discount_fn.wrong_args(x numeric) returns numeric language sql immutable as 'select x';
      create function bvx_discount_fn.volatile_one(x numeric, p numeric[]) returns numeric language sql volatile
        as 'select x';
      create function public.plus_ten(x numeric, p numeric[]) returns numeric language sql immutable as 'select x + 10')");
    // A record is written as plan|phone, with |stat when it matters. The loop cuts it at fixed
    // positions, so the plan has to have 4 characters and the phone 11.
    const char *kMinute = "9502|74959999999";   // row 9601, value method 9401 (detail 9411, B 60)
    const char *kCost = "9502|74951234567|6000"; // row 9606, 120 s after 9401, cost method 9402 (detail 9412)
    // setup is the statement that changes the method before the record is rated. The failing
    // formulas get their zero from the fixture: detail 9411 has B 60, so b - 60 is 0, and detail
    // 9412 has B 10, so b - 10 is 0. Names and formulas are not case sensitive, which 'Plus_Nine'
    // and ' X + b ' show. Value method failures and cost method failures have reasons that begin
    // differently.
    const struct {
        const char *what, *record, *setup, *expected;
    } cases[] = {
        // 61 up to whole half-minutes: 90 s = 1.50.
        {"formula", kMinute, "update discount_details set expression = 'ceil(x / 30) * 30' where discount_detail_id = 9411",
         "9601|1.50|"},
        // 61 + B = 121 s: 2.0166... rounded to kopecks.
        {"formula with B", kMinute, "update discount_details set expression = ' X + b ' where discount_detail_id = 9411",
         "9601|2.02|"},
        // 61 + 9 = 70 s: 1.1666... = 1.17.
        {"user function", kMinute, "update discount_methods set ufunc_name = 'Plus_Nine' where discount_method_id = 9401",
         "9601|1.17|"},
        // 120 s at 0.60 a minute = 1.20, then 80%: 0.96.
        {"cost formula", kCost, "update discount_details set expression = 'x * 0.8' where discount_detail_id = 9412",
         "9606|0.96|"},
        {"division by zero", kMinute,
         "update discount_details set expression = 'x / (b - 60)' where discount_detail_id = 9411",
         "9601|-|Метод округления значения не вычисляется: деление на ноль"},
        {"parameter of a method without parameters", kMinute,
         "update discount_details set expression = 'x * p1' where discount_detail_id = 9411",
         "9601|-|Метод округления значения не вычисляется: параметр p1 не задан"},
        {"text that is no formula", kMinute,
         "update discount_details set expression = 'x; delete from tariff_tables' where discount_detail_id = 9411",
         "9601|-|Метод округления значения не вычисляется: формула \"x; delete from tariff_tables\": недопустимый "
         "знак \";\""},
        {"a function outside the allowed schema", kMinute,
         "update discount_methods set ufunc_name = 'public.plus_ten' where discount_method_id = 9401",
         "9601|-|Метод округления значения не вычисляется: функции \"public.plus_ten\" нет среди разрешённых "
         "(bvx_discount_fn)"},
        {"a catalogue function", kMinute, "update discount_methods set ufunc_name = 'pg_sleep' where discount_method_id = 9401",
         "9601|-|Метод округления значения не вычисляется: функции \"pg_sleep\" нет среди разрешённых (bvx_discount_fn)"},
        {"other arguments", kMinute, "update discount_methods set ufunc_name = 'wrong_args' where discount_method_id = 9401",
         "9601|-|Метод округления значения не вычисляется: функции \"wrong_args\" нет среди разрешённых (bvx_discount_fn)"},
        {"a volatile function", kMinute,
         "update discount_methods set ufunc_name = 'volatile_one' where discount_method_id = 9401",
         "9601|-|Метод округления значения не вычисляется: функции \"volatile_one\" нет среди разрешённых "
         "(bvx_discount_fn)"},
        {"the function fails", kMinute, "update discount_methods set ufunc_name = 'refuses' where discount_method_id = 9401",
         "9601|-|Метод округления значения не вычисляется: функция \"refuses\": нет данных"},
        {"cost formula divides by zero", kCost,
         "update discount_details set expression = 'x / (b - 10)' where discount_detail_id = 9412",
         "9606|-|Метод расчёта скидки не вычисляется: деление на ноль"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has to start from the methods of the fixture. Without the savepoint the
        // formula of one case would still be there in the next, and detail 9411 is changed by
        // several of them.
        exec(db.get(), "savepoint c");
        exec(db.get(), c.setup);
        const std::string rec = c.record;
        // For "9502|74951234567|6000" this takes characters 0 to 3 as the plan and 5 to 15 as the
        // phone; character 16 is the second bar and the stat begins at 17. A record without a stat
        // is 16 characters long and gets "0".
        const std::string plan = rec.substr(0, 4), phone = rec.substr(5, 11);
        const std::string stat = rec.size() > 17 ? rec.substr(17) : "0";
        // The single record first. The same expected text is then used for the two equal records
        // of the batch.
        EXPECT_EQ(rate(db.get(), plan, phone, "2026-12-21 12:00", "61", stat), c.expected);
        // The batch: the same record twice and one of another value, rated as sets.
        exec(db.get(), "delete from tariff_rating_stage where batch_id = 79");
        // Records 1 and 2 are equal and must both get the answer, even if their common value is
        // evaluated only once. Record 3 has 300 s, so the batch holds two different values for the
        // same method.
        exec(db.get(), "insert into tariff_rating_stage (batch_id, rec_id, tariff_plan_id, phone, call_dt, value, "
                       "stat_value) values (79, 1, " + plan + ", '" + phone + "', '2026-12-21 12:00', 61, " + stat
                           + "), (79, 2, " + plan + ", '" + phone + "', '2026-12-21 12:00', 61, " + stat + "), (79, 3, "
                           + plan + ", '" + phone + "', '2026-12-21 12:00', 300, " + stat + ")");
        // All three count, also in the cases where the method fails and no cost is stored.
        EXPECT_EQ(scalar(db.get(), "select bvx_tariff.rate_staged(79)"), "3");
        EXPECT_EQ(scalar(db.get(), "select string_agg(concat_ws('|', coalesce(tariff_table_id::text, '-'), "
                                   "coalesce(cost::text, '-'), coalesce(unknown_reason, '')), ';' order by rec_id) "
                                   "from tariff_rating_stage where batch_id = 79 and rec_id < 3"),
                  std::string(c.expected) + ";" + c.expected);
        // This is the only check of record 3, which has no expected text of its own: it has to
        // agree with rate_one called for the same data. "is not distinct from" makes two null
        // costs equal, which the failing cases need.
        EXPECT_EQ(scalar(db.get(), R"(
          select count(*) from tariff_rating_stage s
           cross join lateral bvx_tariff.rate_one(s.tariff_plan_id, s.phone, s.call_dt, s.value, s.stat_value) r
           where s.batch_id = 79 and (s.cost, s.unknown_reason) is not distinct from (r.cost, r.unknown_reason))"),
                  "3");
        // A failed method leaves a reason, and that marks the record as done. It is not tried
        // again on the next run.
        EXPECT_EQ(scalar(db.get(), "select bvx_tariff.rate_staged(79)"), "0");
        // Undoes the changed method and the staged batch together, so the next case finds both as
        // they were.
        exec(db.get(), "rollback to savepoint c");
    }
    exec(db.get(), "rollback");
}

// Plans whose chains have no cost method are priced by the base alone; the same records give the
// same in a batch with a plan that has one (worked by hand: 60-second steps, a price a minute).
TEST_F(TariffRating, ABatchWithoutCostMethodsPricesAndSaysWhyNotAsOneWithThem)
{
    exec(db.get(), "begin");
    // Method id 9404 is also used by kSlicesFixture; the two never meet, since both tests roll
    // back. Here it is a value method whose formula divides by b - 60 with b = 60, so it fails for
    // any value. Plan 9509 has 0 tariff units, by which a value cannot be divided. None of the
    // three plans has a parent, so no cost method can come in through the chain.
    exec(db.get(), R"(
      insert into discount_methods (discount_method_id, name, discount_type) values (9404, 'Ошибочный', 'V');
      insert into discount_details (discount_detail_id, discount_method_id, discount_func, value_from, value_to, b_value,
                                    expression)
      values (9413, 9404, 'C', 0, -1, 60, 'x / (b - 60)');
      insert into tariff_plans (tariff_plan_id, name, currency, service_class, zone_group_id, tariff_units_qty,
                                round_len, discount_method_id, begin_dt, is_active) values
        (9508, 'Без скидки', 'RUB', 'T', 9001, 60, 2, 9401, '2026-01-01', 1),
        (9509, 'Без единиц', 'RUB', 'T', 9001, 0, 2, 9401, '2026-01-01', 1),
        (9510, 'С ошибкой', 'RUB', 'T', 9001, 60, 2, 9404, '2026-01-01', 1);
      insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, time_end,
                                 qty_units, no_tariff) values
        (9831, 9508, 9101, 9301, '2026-01-01', '0000', '2400', 1.00, 0),
        (9832, 9508, 9102, 9301, '2026-01-01', '0000', '2400', 5.00, 1),
        (9833, 9508, 9105, 9301, '2026-01-01', '0000', '2400', 1.333, 0),
        (9834, 9509, 9101, 9301, '2026-01-01', '0000', '2400', 1.00, 0),
        (9835, 9510, 9101, 9301, '2026-01-01', '0000', '2400', 1.00, 0))");
    // Values are raised to whole minutes and priced per minute: 1 s gives one minute, 61 s two and
    // 300 s exactly five. The last cases show the reasons, and where a row was found before the
    // pricing stopped, its id is still in the answer.
    const struct {
        const char *what, *plan, *phone, *value, *expected;
    } cases[] = {
        {"61 s are two minutes", "9508", "74959999999", "61", "9831|2.00|"},
        {"300 s are five", "9508", "74959999999", "300", "9831|5.00|"},
        {"one second is a minute", "9508", "74959999999", "1", "9831|1.00|"},
        // Two minutes at 1.333: 2.666 to kopecks.
        {"rounded to kopecks", "9508", "78121234567", "61", "9833|2.67|"},
        {"no tariff", "9508", "79031234567", "61", "9832|-|Нет тарифа"},
        {"no value", "9508", "74959999999", "null", "9831|-|Не указано значение"},
        {"no code in the scheme", "9508", "88001234567", "61", "-|-|Направление не найдено в схеме зон плана"},
        {"no units of the plan", "9509", "74959999999", "61", "9834|-|Не указано количество единиц тарифа"},
        {"the value method fails", "9510", "74959999999", "61",
         "9835|-|Метод округления значения не вычисляется: деление на ноль"},
    };
    // Batch 85 alone, batch 86 with a record of a plan with a cost method (row 9606: 1.08).
    exec(db.get(), "delete from tariff_rating_stage where batch_id in (85, 86)");
    // Counts the cases from 1 as the record number. The additional record of batch 86 has number
    // 100 to stay clear of them.
    int id = 0;
    for (const auto &c : cases) {
        ++id;
        for (const char *batch : {"85", "86"})
            exec(db.get(), std::string("insert into tariff_rating_stage (batch_id, rec_id, tariff_plan_id, phone, call_dt, "
                                       "value, stat_value) values (") + batch + ", " + std::to_string(id) + ", " + c.plan
                               + ", '" + c.phone + "', '2026-12-21 12:00', " + c.value + ", 0)");
    }
    // Stat 6000 leads this record to row 9606, which has cost method 9402. It is what makes batch
    // 86 differ from batch 85.
    exec(db.get(), "insert into tariff_rating_stage (batch_id, rec_id, tariff_plan_id, phone, call_dt, value, stat_value) "
                   "values (86, 100, 9502, '74951234567', '2026-12-21 12:00', 61, 6000)");
    // Both batches are rated in one statement: 9 cases, and 10 with the additional record.
    EXPECT_EQ(scalar(db.get(), "select bvx_tariff.rate_staged(85) || ',' || bvx_tariff.rate_staged(86)"), "9,10");
    id = 0;
    for (const auto &c : cases) {
        ++id;
        // Batch 85 comes first, batch 86 second, and both have to equal the expected text. Here
        // the reason is coalesced, so the third field is present even for a price.
        EXPECT_EQ(scalar(db.get(), "select string_agg(concat_ws('|', coalesce(tariff_table_id::text, '-'), "
                                   "coalesce(cost::text, '-'), coalesce(unknown_reason, '')), ';' order by batch_id) "
                                   "from tariff_rating_stage where rec_id = " + std::to_string(id)
                                   + " and batch_id in (85, 86)"),
                  std::string(c.expected) + ";" + c.expected)
            << c.what;
    }
    // The additional record itself has to get its discount: 0.60 x 2 = 1.20, less 10% is 1.08.
    // Otherwise batch 86 would not have used a cost method at all and the comparison would prove
    // nothing.
    EXPECT_EQ(scalar(db.get(), "select concat_ws('|', tariff_table_id, cost) from tariff_rating_stage "
                               "where batch_id = 86 and rec_id = 100"),
              "9606|1.08");
    EXPECT_EQ(scalar(db.get(), "select bvx_tariff.rate_staged(85) || ',' || bvx_tariff.rate_staged(86)"), "0,0");
    exec(db.get(), "rollback");
}

// Rating walks from a plan to its parent, so the chain has to end somewhere. Plan 9502 already has
// 9501 as its parent; making 9502 the parent of 9501 would close a ring of two.
TEST_F(TariffRating, APlanChainWithACycleIsRefused)
{
    // failure gives the error code first and the message second. No transaction is needed here, as
    // the refused update leaves the plans as they were.
    const auto f = failure(db.get(), "update tariff_plans set par_tariff_plan_id = 9502 where tariff_plan_id = 9501");
    EXPECT_EQ(f.second, "Циклическая ссылка на родительский тарифный план");
}

// Tries one new row at a time against the rows of plan 9501. Two rows compete only when zone,
// days, period, band and value range all meet, so each accepted case differs in just one respect
// from a row that is there, or is inactive.
TEST_F(TariffRowOverlaps, TheDatabaseRefusesRowsThatPriceTheSameUsage)
{
    // from and to are the band's times, start and end the period's dates. end, vfrom, vto and
    // vtype may be the word null; vtype brings its own quotes. Some reasons in numbers: 0500-0600
    // lies inside the band 2000-0800 of row 9603; weekdays 62 and weekend 65 have no common bit; a
    // period that ends on 2026-01-01 does not touch one that begins there, as the end is
    // exclusive; 1 to 2 hours are 3600 to 7200 s and meet the range of 0 to 6000 s.
    struct Case {
        const char *what, *zone, *days, *from, *to, *start, *end, *vfrom, *vto, *vtype, *active;
        bool refused;
    } cases[] = {
        {"same band as an existing row", "9101", "9301", "1000", "1100", "2026-03-01", "null", "null", "null", "null",
         "1", true},
        {"an inactive row may", "9101", "9301", "1000", "1100", "2026-03-01", "null", "null", "null", "null", "0",
         false},
        {"wrapping band meets a morning band", "9102", "9302", "0500", "0600", "2026-03-01", "null", "null", "null",
         "null", "1", true},
        {"weekend set does not meet weekdays", "9105", "9303", "0000", "2400", "2026-01-01", "null", "null", "null",
         "null", "1", false},
        {"period before the others", "9101", "9301", "0000", "2400", "2025-01-01", "2026-01-01", "null", "null",
         "null", "1", false},
        {"overlapping value range", "9103", "9301", "0000", "2400", "2026-01-01", "null", "50", "200", "'N'", "1",
         true},
        {"value range in other units: 1 h = 60 min overlaps [0, 100 min)", "9103", "9301", "0000", "2400",
         "2026-01-01", "null", "1", "2", "'H'", "1", true},
    };
    // Runs outside the transactions of the loop, so the unit stays for all cases and for later
    // runs, where "on conflict do nothing" lets the insert pass.
    exec(db.get(), "insert into value_types (value_type, name, base_conv_coeff) values ('H', 'Часы', 3600) "
                   "on conflict do nothing");
    // The number is raised before use, so the rows are 9701 and up, clear of the fixture's ids.
    int id = 9700;
    for (const Case &c : cases) {
        // Only end needs a choice between null and a quoted date. The value columns are pasted as
        // they are, since their numbers need no quotes.
        const std::string sql = "insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, "
                                "start_dt, end_dt, time_start, time_end, qty_units, value_from, value_to, value_type, "
                                "is_active) values (" + std::to_string(++id) + ", 9501, " + c.zone + ", " + c.days
                                + ", '" + c.start + "', " + (std::string(c.end) == "null" ? "null" : std::string("'") + c.end + "'")
                                + ", '" + c.from + "', '" + c.to + "', 1, " + c.vfrom + ", " + c.vto + ", " + c.vtype
                                + ", " + c.active + ")";
        // An accepted row must not stay, or it would compete with the cases after it. A refused
        // one leaves the transaction aborted, and the rollback ends that as well.
        exec(db.get(), "begin");
        const auto f = failure(db.get(), sql);
        exec(db.get(), "rollback");
        // 23P01 is PostgreSQL's code for an exclusion violation. An empty code means that the
        // insert went through, so a row refused for some other reason fails the test in both kinds
        // of case.
        EXPECT_EQ(f.first, c.refused ? "23P01" : "") << c.what << ": " << f.second;
    }
}

// These rows are wrong in themselves, whatever else the table holds. Each one breaks a single
// rule, named beside it.
TEST_F(TariffRowOverlaps, MalformedRowsAreRefused)
{
    // The order is band start, band end, period start, period end, value from, value to, unit, as
    // in the column list of the insert below.
    const char *rows[] = {
        "'0000', '2400', '2026-05-01', '2026-04-01', null, null, null", // end before start
        "'0860', '2400', '2026-01-01', null, null, null, null",         // 60 minutes
        "'2500', '2400', '2026-01-01', null, null, null, null",         // hour 25
        "'1000', '1000', '2026-01-01', null, null, null, null",         // empty band
        "'0000', '2400', '2026-01-01', null, 100, 50, 'N'",             // range upside down
        "'0000', '2400', '2026-01-01', null, 10, 50, null",             // range without unit
    };
    for (const char *r : rows) {
        // One id does for all rows, since none of them is stored.
        const auto f = failure(db.get(), std::string("insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, "
                                                     "day_group_id, time_start, time_end, start_dt, end_dt, value_from, "
                                                     "value_to, value_type, qty_units) values (9799, 9501, 9105, 9302, ")
                                             + r + ", 1)");
        // 23514 is PostgreSQL's code for a check violation. Row 9607 has the same plan, zone and
        // day group, so the code matters: 23P01 would mean that the row was taken as well formed
        // and refused only for its overlap.
        EXPECT_EQ(f.first, "23514") << r;
    }
}

namespace {

// Adds two staff members to the tariff fixture: an editor, whose group may create, edit and delete
// tariff rows, and one without a group and so without these rights. Tests log in as them, because
// the connection in db belongs to neither.
struct StaffRows : Fixture {
    void SetUp() override
    {
        // gtest calls only this override, so the base has to be called here. Without it the plans
        // and zones that saveRow refers to might not be loaded.
        Fixture::SetUp();
        PGconnPtr su = connectTestDb();
        // The group's name marks that the staff was set up before, as plan 9501 does for the
        // tariffs. Roles and people are made once per database, and a second attempt would meet
        // the existing ones.
        if (scalar(su.get(), "select count(*) from personal_groups where name = 'Тарифы-тест'") != "0")
            return;
        const std::string group =
            scalar(su.get(), "insert into personal_groups (name) values ('Тарифы-тест') returning personal_group_id");
        // One row per verb: the cross join with the three letters turns the single object
        // tariff_tables into three permissions. The select takes the object's id from
        // app_sec_objects; if the object were not there, nothing would be inserted and the
        // editor's tests would fail for lack of rights.
        exec(su.get(), "insert into app_sec (personal_group_id, obj_id, verb, permission) select " + group
                           + ", o.obj_id, v, 1 from app_sec_objects o, unnest(array['C','E','D']) v "
                             "where o.obj_code = 'tariff_tables' and o.application_id is null");
        createRole(su.get(), roleName("trf_editor"), kPass);
        // The group id comes back from the insert as text and is passed as a number. The person is
        // tied to the role by using the same name for both.
        addPerson(su.get(), roleName("trf_editor"), "Тарифов", std::stoi(group));
        // The same steps without a group, which makes this person the counterpart for the
        // permission checks.
        createRole(su.get(), roleName("trf_plain"), kPass);
        addPerson(su.get(), roleName("trf_plain"), "Простов");
    }
    static constexpr const char *kPass = "Start-pass1";
    // Builds the call of bvx_tariff.save_row as text, so that a test can run it with scalar or
    // hand it to failure. The id "null" makes new rows, a number edits that row. Plan 9502, the
    // every-day group and a period from 2027-01-01 without end are fixed. Zones are a
    // comma-separated list, one row each, and the answer is the list of row ids. vrange fills
    // three arguments at once: from, to and unit. Except for the two times, arguments are pasted
    // as bare SQL.
    static std::string saveRow(const std::string &id, const std::string &zones, const std::string &from,
                               const std::string &to, const std::string &codes = "null",
                               const std::string &masks = "null", const std::string &vrange = "null, null, null")
    {
        return "select array_to_string(bvx_tariff.save_row(" + id + ", 9502, array[" + zones + "]::bigint[], 9301, "
               "timestamp '2027-01-01', null, '" + from + "', '" + to + "', 1.25, 0, 1, " + vrange
               + ", null, null, 0, 0, 0, " + codes + ", " + masks + "), ',')";
    }
};

} // namespace

// Goes through the function as a logged-in editor: rows that must be stored, rows that compete,
// input that is refused with a message for the user, and last the same call by a person without
// rights.
TEST_F(StaffRows, SaveRowForTwoZonesThenAConflictAndBadInputAreRefusedWithTheirMessages)
{
    PGconnPtr ed = loginAs(roleName("trf_editor"), kPass);
    // An assertion that stops the test, because everything after it uses the connection.
    ASSERT_TRUE(ed);
    exec(ed.get(), "begin");
    // Two zones give two ids joined by a comma, which fit between braces as an array literal in
    // the next query. The band 0800-1200 keeps clear of row 9611, which holds 2300-0700 in zone
    // 9101.
    const std::string ids = scalar(ed.get(), saveRow("null", "9101, 9105", "0800", "1200"));
    EXPECT_EQ(scalar(ed.get(), "select count(*) from tariff_tables where tariff_table_id = any ('{" + ids + "}')"),
              "2");
    // The same band again in one of the zones.
    EXPECT_EQ(failure(ed.get(), saveRow("null", "9105", "1100", "1300")).second,
              "Строка тарифа пересекается с другой строкой этого плана и зоны (период, дни, время, значения и коды)");
    // After the refused call PostgreSQL takes nothing but the end of the transaction. That is why
    // the conflict is the last step of each block, and the next block begins anew.
    exec(ed.get(), "rollback");

    exec(ed.get(), "begin");
    // A row narrowed to the code 7916 does not compete with the row for the rest of the zone...
    exec(ed.get(), saveRow("null", "9102", "0000", "2400", "null"));
    // The row without a code and this one have the same zone, days, period and band. It is
    // accepted because a row with codes is a narrower offer and takes precedence for them, as in
    // the edge case of row 9612.
    const std::string narrowed = scalar(ed.get(), saveRow("null", "9102", "0000", "2400", "array[9203]::bigint[]"));
    // A single code is kept in the row's own phone_code_id column, which is where the test looks
    // for it.
    EXPECT_EQ(scalar(ed.get(), "select phone_code_id from tariff_tables where tariff_table_id = " + narrowed), "9203");
    // ...but two rows of the same code do.
    EXPECT_NE(failure(ed.get(), saveRow("null", "9102", "1000", "1100", "array[9203]::bigint[]")).second, "");
    exec(ed.get(), "rollback");

    // Each statement breaks one rule and names what is wrong. Code 9201 is 7495, linked to zones
    // 9101 and 9104 but not to 9105. Of the two masks only 12a is reported, as 123 is a number.
    // 100 to 50 is upside down. 0960 has 60 minutes.
    struct Bad {
        std::string sql, message;
    } bad[] = {
        {saveRow("null", "9105", "0000", "2400", "array[9201]::bigint[]"),
         "Коды направлений не относятся к зоне строки: 7495"},
        {saveRow("null", "9105", "0000", "2400", "null", "array['123', '12a']::varchar[]"),
         "Ошибка ввода индивидуального кода: нечисловое значение (12a)"},
        {saveRow("null", "9105", "0000", "2400", "null", "null", "100, 50, 'N'"), "Неправильный диапазон значений!"},
        {saveRow("null", "9105", "0960", "2400"),
         "Неправильная строка тарифа: проверьте период, время [hhmm] и диапазон значений"},
    };
    // These run without a transaction: each is refused as a whole, so nothing has to be taken
    // back, and one error does not block the next statement.
    for (const Bad &b : bad)
        EXPECT_EQ(failure(ed.get(), b.sql).second, b.message) << b.sql;

    PGconnPtr plain = loginAs(roleName("trf_plain"), kPass);
    ASSERT_TRUE(plain);
    // The message names the object and the missing verb, C for create. The input is one that has
    // no other error of form, so it is the permission that is tested.
    EXPECT_EQ(failure(plain.get(), saveRow("null", "9105", "0000", "2400")).second,
              "Недостаточно прав: tariff_tables (C)");
    // The same person goes past the function and straight to the table. 42501 is PostgreSQL's code
    // for insufficient privilege, so row 9601, which many tests rely on, stays.
    EXPECT_EQ(failure(plain.get(), "delete from tariff_tables where tariff_table_id = 9601").first, "42501");
}

// Shows that the list of masks given to save_row is the complete new list and not an addition to
// the stored one.
TEST_F(StaffRows, MasksAreStoredOnceAndRemovedWhenLeftOut)
{
    PGconnPtr ed = loginAs(roleName("trf_editor"), kPass);
    ASSERT_TRUE(ed);
    exec(ed.get(), "begin");
    // One zone gives one id, so the answer can be used as the id of the edit below. ' 123 ' and
    // '123' are the same mask once the blanks are cut, and have to be stored as one.
    const std::string id =
        scalar(ed.get(), saveRow("null", "9105", "0000", "2400", "null", "array[' 123 ', '456', '123']::varchar[]"));
    EXPECT_EQ(scalar(ed.get(), "select string_agg(phone_mask, ',' order by phone_mask) from tariff_table_phone_masks "
                               "where tariff_table_id = " + id),
              "123,456");
    // Passes the id this time, so the row is edited. Mask 456 is kept and 123, which is no longer
    // in the list, is removed.
    exec(ed.get(), saveRow(id, "9105", "0000", "2400", "null", "array['456']::varchar[]"));
    EXPECT_EQ(scalar(ed.get(), "select string_agg(phone_mask, ',') from tariff_table_phone_masks where tariff_table_id = "
                                   + id),
              "456");
    exec(ed.get(), "rollback");
}

// Two sessions of the same person: one holds the row, the other tries to save it and has to come
// back with an error that tells who holds it.
TEST_F(StaffRows, AnEditOfALockedRowWaitsBoundedAndNamesTheHolder)
{
    PGconnPtr holder = loginAs(roleName("trf_editor"), kPass);
    PGconnPtr other = loginAs(roleName("trf_editor"), kPass);
    ASSERT_TRUE(holder && other);
    // The holder's session is known by its staff row.
    const std::string pid = scalar(holder.get(), "select pg_backend_pid()");
    // Written over db and committed at once, as no transaction is open there, so the other
    // sessions can see it. Logins are stored in upper case, hence upper() around the role's name.
    exec(db.get(), "insert into user_sessions (audsid, sid, pid, begin_dt, personal_id, login) "
                   "select 1, " + pid + ", " + pid + ", localtimestamp(0), p.personal_id, p.user_login "
                   "from personal p where p.user_login = upper('" + roleName("trf_editor") + "')");
    // A row lock lasts until its transaction ends. Without begin, the lock taken by the next
    // statement would be gone as soon as that statement was finished.
    exec(holder.get(), "begin");
    EXPECT_EQ(scalar(holder.get(), "select bvx_tariff.lock_row(9601)"), "t");
    // Runs while the holder's transaction is still open. The holder is released only further down
    // by this same thread, so an edit that waited without a limit would never return and the test
    // would hang.
    const auto f = failure(other.get(), saveRow("9601", "9101", "0000", "2400"));
    // 55P03 is PostgreSQL's code for a lock that is not available. It tells the expired wait from
    // a refusal of the row itself, such as an overlap or a lack of rights.
    EXPECT_EQ(f.first, "55P03");
    EXPECT_EQ(f.second, "Строка тарифа изменяется пользователем \"Тарифов\"");
    // Releases row 9601 for the tests that come after.
    exec(holder.get(), "rollback");
}

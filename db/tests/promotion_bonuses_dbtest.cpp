// Promotion bonuses consumed in the service journal: free minutes take the month's rated records
// in time order until they run out, months without charge and a gift service match the periodic
// charge, money is credited once in the month the bonus begins. Each month gets one live bonus
// operation per service and kind; a second run changes nothing, and a billed month that changed
// gets a storno and a new operation.
#include <gtest/gtest.h>

#include <string>

#include "testdb.h"

using namespace bvxtest;

namespace {

// One client with two service groups. Line 99401 (group 99401): ten minutes from 10 March to
// 10 April on the line itself. Group 99402: the minutes package 99405 has five minutes from
// 20 March to 20 May for the records of line 99402, one of them partly paid by the plan's included
// traffic. 99403: two months without charge from 15 March and a gift from 1 March with no end.
// 99404: money of 150 RUB, 10 USD (92.5 a dollar) and 5 EUR (no rate). Bill 99401 stands for any
// document that billed an operation.
const char *kFixture = R"(
insert into currencies (currency, name) values ('RUB', 'руб.'), ('USD', 'долл.'), ('EUR', 'евро') on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1) on conflict do nothing;
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into bonus_types (bonus_type, name) values
  ('C', 'Деньги на счёт'), ('H', 'Месяцы без абонентской платы'), ('L', 'Скидка'), ('R', 'Услуга в подарок'),
  ('M', 'Минуты')
  on conflict do nothing;
insert into service_types (service_type_id, name, service_class) values
  (99401, 'Телефония', 'T'), (99402, 'Абонентская плата', 'T'), (99403, 'Пакет минут', 'T');
insert into clients (client_id, code, name, begin_dt, state_id) values (99401, 'К-99401', 'Лютик', '2026-01-01', 1);
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (99401, 99401, 'Д-99401', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (99401, 99401, 'Дом', '2026-01-01', 'T'), (99402, 99401, 'Дача', '2026-01-01', 'T');
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values
  (99401, 99401, 99401, '2026-01-01', 'RUB'), (99402, 99402, 99401, '2026-01-01', 'RUB'),
  (99403, 99401, 99402, '2026-01-01', 'RUB'), (99404, 99401, 99402, '2026-01-01', 'RUB'),
  (99405, 99402, 99403, '2026-01-01', 'RUB'), (99406, 99402, 99403, '2026-01-01', 'RUB');
insert into ads_actions (ads_action_id, name, begin_dt, end_dt, bonus_type, bonus_qty_units, bonus_currency) values
  (99401, 'Десять минут', '2026-03-01', '2026-03-31', 'M', 10, null),
  (99402, 'Пять минут', '2026-03-01', '2026-03-31', 'M', 5, null),
  (99403, 'Два месяца', '2026-03-01', '2026-03-31', 'H', 2, null),
  (99404, 'Номер в подарок', '2026-03-01', '2026-03-31', 'R', 1, null),
  (99405, 'Рубли', '2026-03-01', '2026-03-31', 'C', 150, 'RUB'),
  (99406, 'Доллары', '2026-03-01', '2026-03-31', 'C', 10, 'USD'),
  (99407, 'Евро', '2026-03-01', '2026-03-31', 'C', 5, 'EUR');
insert into service_bonuses (service_bonus_id, service_id, ads_action_id, qty_units, rest_units, begin_dt, expire_dt) values
  (99401, 99401, 99401, 10, 10, '2026-03-10', '2026-04-10'),
  (99402, 99405, 99402, 5, 5, '2026-03-20', '2026-05-20'),
  (99403, 99403, 99403, 2, 2, '2026-03-15', '2026-05-15'),
  (99404, 99403, 99404, 1, 1, '2026-03-01', null),
  (99405, 99404, 99405, 150, 150, '2026-03-05', null),
  (99406, 99404, 99406, 10, 10, '2026-03-20', null),
  (99407, 99404, 99407, 5, 5, '2026-03-10', null);
insert into currency_rates (currency_from, currency_to, rate_date, rate) values ('USD', 'RUB', '2026-03-01', 92.5);
-- 99401: a record before the bonus, two it covers whole (180 and 240 seconds), a free incoming
-- one, then 180 of the 300 seconds of a fourth; April's record finds nothing left.
insert into billing_calls (call_id, call_dt, service_id, value, rated_value, cost, currency) values
  (9940101, '2026-03-05 10:00', 99401, 100, 120, 3.00, 'RUB'),
  (9940102, '2026-03-12 10:00', 99401, 170, 180, 4.505, 'RUB'),
  (9940103, '2026-03-15 10:00', 99401, 235, 240, 6.005, 'RUB'),
  (9940104, '2026-03-18 10:00', 99401, 300, 300, 0, 'RUB'),
  (9940105, '2026-03-25 10:00', 99401, 290, 300, 7.01, 'RUB'),
  (9940106, '2026-04-02 10:00', 99401, 60, 60, 1.50, 'RUB');
-- 99402: the plan paid 80 of the first record's 200 seconds, so it uses 120 of the bonus.
insert into billing_calls (call_id, call_dt, service_id, value, rated_value, cost, prepaid_value, full_cost, currency) values
  (9940201, '2026-03-25 10:00', 99402, 195, 200, 3.60, 80, 6.00, 'RUB'),
  (9940202, '2026-03-28 10:00', 99402, 55, 60, 1.50, 0, 1.50, 'RUB');
insert into doc_types (doc_type_id, name) values (99401, 'Счёт') on conflict do nothing;
insert into bills (bill_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date) values
  (99401, 99401, 99401, 99401, '2026-03-01', '2026-03-31', '2026-04-01');
)";

struct PromotionBonuses : ::testing::Test {
    void SetUp() override
    {
        exec(db.get(), "begin");
        exec(db.get(), kFixture);
    }
    void TearDown() override { PQclear(PQexec(db.get(), "rollback")); }
    std::string q(const std::string &sql) { return scalar(db.get(), sql); }
    std::string apply(const std::string &month, const std::string &group = "null",
                      const std::string &service = "null")
    {
        return q("select bvx_periodic.apply_bonuses('" + month + "', " + group + ", " + service + ")");
    }
    // The service's bonus operations in the order written: subtype, month, amount, and whether a
    // storno or stornoed.
    std::string ops(const std::string &service)
    {
        return q("select coalesce(string_agg(format('%s %s %s%s', oper_subtype, to_char(date_from, 'MM'), amount, "
                 "case when storno_of is not null then ' storno' when storned_by is not null then ' storned' "
                 "else '' end), ', ' order by soper_id), '-') from soper where oper_kind = 'B' and service_id = " +
                 service);
    }
    std::string rest(const std::string &bonus)
    {
        return q("select rest_units from service_bonuses where service_bonus_id = " + bonus);
    }
    // Everything a run may write, to see that a second run leaves it as it was.
    std::string state()
    {
        return q("select (select string_agg(concat_ws(' ', soper_id, service_id, oper_kind, oper_subtype, date_from, "
                 "date_to, oper_dt, amount, value_sum, tvalue_sum, cnt_sum, bill_id, storno_of, storned_by, update_dt), "
                 "'; ' order by soper_id) from soper) || ' | ' || (select string_agg(service_bonus_id || '=' || "
                 "rest_units, ' ' order by service_bonus_id) from service_bonuses)");
    }
    void charge(const std::string &month, const std::string &amount, const std::string &bill = "null")
    {
        exec(db.get(), "insert into soper (service_id, oper_dt, oper_kind, date_from, date_to, amount, bill_id) values "
                       "(99403, '" + month + "', 'P', '" + month + "', date '" + month +
                       "' + interval '1 month' - interval '1 day', " + amount + ", " + bill + ")");
    }
    PGconnPtr db = connectTestDb();
};

TEST_F(PromotionBonuses, FreeMinutesCoverTheMonthsRecordsInTimeOrderUntilTheyRunOut)
{
    EXPECT_EQ(apply("2026-03-01"), "3");
    // 4.505 + 6.005 + 7.01 * 180 / 300 = 14.716, rounded once (record by record it would be 14.73).
    EXPECT_EQ(ops("99401"), "U 03 -14.72");
    EXPECT_EQ(q("select tvalue_sum || ' s, ' || cnt_sum || ' records' from soper where oper_kind = 'B' "
                "and service_id = 99401"),
              "600 s, 3 records");
    EXPECT_EQ(rest("99401"), "0");
    // 3.60 for the 120 unpaid seconds and 1.50 for 60: 3 of the 5 minutes.
    EXPECT_EQ(ops("99405"), "U 03 -5.10");
    EXPECT_EQ(rest("99402"), "2");

    const std::string march = state();
    EXPECT_EQ(apply("2026-03-01"), "0") << "a second run changes nothing";
    EXPECT_EQ(state(), march);

    // April: 99401 has nothing left; the package's minutes take 120 of the line's next 200 seconds.
    exec(db.get(), "insert into billing_calls (call_id, call_dt, service_id, value, rated_value, cost, currency) values "
                   "(9940203, '2026-04-03 10:00', 99402, 200, 200, 4.00, 'RUB'), "
                   "(9940204, '2026-04-10 10:00', 99402, 60, 60, 1.00, 'RUB')");
    EXPECT_EQ(apply("2026-04-01"), "1");
    EXPECT_EQ(ops("99401"), "U 03 -14.72");
    EXPECT_EQ(ops("99405"), "U 03 -5.10, U 04 -2.40");
    EXPECT_EQ(rest("99402"), "0");
    EXPECT_EQ(apply("2026-03-01"), "0") << "later records change nothing in an earlier month";
    EXPECT_EQ(apply("2026-04-01"), "0");

    // A correction record of -20.00 leaves March's usage of 99401 at 0.52: no more is offset.
    exec(db.get(), "insert into billing_calls (call_id, call_dt, service_id, value, cost, currency) values "
                   "(9940107, '2026-03-30 10:00', 99401, 0, -20.00, 'RUB')");
    EXPECT_EQ(apply("2026-03-01"), "1");
    EXPECT_EQ(ops("99401"), "U 03 -0.52");
}

TEST_F(PromotionBonuses, TheBonusExpiringFirstTakesARecordFirst)
{
    // A second package of the group gets ten minutes from 26 to 31 March: they take the record of
    // 28 March (60 s) whole, and the five minutes keep 180 s for April's record of 200 s. No
    // record is covered twice.
    exec(db.get(), "insert into service_bonuses (service_bonus_id, service_id, ads_action_id, qty_units, rest_units, "
                   "begin_dt, expire_dt) values (99408, 99406, 99401, 10, 10, '2026-03-26', '2026-04-01'); "
                   "insert into billing_calls (call_id, call_dt, service_id, value, rated_value, cost, currency) values "
                   "(9940203, '2026-04-03 10:00', 99402, 200, 200, 4.00, 'RUB')");
    apply("2026-03-01");
    apply("2026-04-01");
    EXPECT_EQ(ops("99405"), "U 03 -3.60, U 04 -3.60");
    EXPECT_EQ(ops("99406"), "U 03 -1.50");
    EXPECT_EQ(rest("99402"), "0");
    EXPECT_EQ(rest("99408"), "9");
}

TEST_F(PromotionBonuses, MonthsWithoutChargeAndAGiftServiceMatchThePeriodicCharge)
{
    // The months without charge are those whose first day lies in [15 March, 15 May): April and
    // May. The gift runs from 1 March, but never over a month already free. May's charge of 500
    // was billed and corrected to 450.
    EXPECT_EQ(apply("2026-03-01", "null", "99403"), "0") << "no charge, nothing to match";
    charge("2026-03-01", "500.00");
    EXPECT_EQ(apply("2026-03-01"), "4");
    EXPECT_EQ(ops("99403"), "R 03 -500.00");
    EXPECT_EQ(rest("99403"), "2");

    charge("2026-04-01", "500.00");
    EXPECT_EQ(apply("2026-04-01"), "1");
    EXPECT_EQ(rest("99403"), "1");

    charge("2026-05-01", "500.00", "99401");
    exec(db.get(), "select bvx_money.storno(soper_id) from soper where service_id = 99403 and date_from = '2026-05-01'");
    charge("2026-05-01", "450.00");
    EXPECT_EQ(apply("2026-05-01"), "1");
    EXPECT_EQ(rest("99403"), "0");

    charge("2026-06-01", "500.00");
    EXPECT_EQ(apply("2026-06-01"), "1");
    EXPECT_EQ(apply("2026-07-01"), "0") << "a month without a charge";
    EXPECT_EQ(ops("99403"), "R 03 -500.00, H 04 -500.00, H 05 -450.00, R 06 -500.00");
    EXPECT_EQ(rest("99403"), "0");
    EXPECT_EQ(rest("99404"), "1") << "the gift is not used up";

    const std::string done = state();
    for (const char *m : {"2026-03-01", "2026-04-01", "2026-05-01", "2026-06-01"})
        EXPECT_EQ(apply(m), "0") << m;
    EXPECT_EQ(state(), done);
    EXPECT_EQ(rest("99403"), "0") << "an earlier month run again gives no months back";
}

TEST_F(PromotionBonuses, MoneyIsCreditedOnceInTheMonthOfItsBegin)
{
    EXPECT_EQ(apply("2026-02-01"), "0");
    EXPECT_EQ(apply("2026-03-01", "null", "99404"), "1");
    // 150 + 10 * 92.5; the euros wait for a rate, and the log says so.
    EXPECT_EQ(ops("99404"), "C 03 -1075.00");
    EXPECT_EQ(q("select string_agg(service_bonus_id || '=' || rest_units, ' ' order by 1) from service_bonuses "
                "where service_id = 99404"),
              "99405=0 99406=0 99407=5");
    EXPECT_EQ(q("select count(*) from event_log where event_code = 'ADS_BONUS' and description like '%99404%EUR%'"),
              "1");
    EXPECT_EQ(apply("2026-04-01", "null", "99404"), "0") << "not again in a later month";

    // With a rate the euros join the month's credit: 500.615, rounded once with the rest.
    exec(db.get(), "insert into currency_rates (currency_from, currency_to, rate_date, rate) "
                   "values ('EUR', 'RUB', '2026-03-01', 100.123)");
    EXPECT_EQ(apply("2026-03-01", "null", "99404"), "1");
    EXPECT_EQ(ops("99404"), "C 03 -1575.62");
    EXPECT_EQ(rest("99407"), "0");
    const std::string done = state();
    EXPECT_EQ(apply("2026-03-01", "null", "99404"), "0");
    EXPECT_EQ(state(), done);
}

TEST_F(PromotionBonuses, AfterBillingAChangeIsAStornoAndANewOperation)
{
    apply("2026-03-01");
    exec(db.get(), "update soper set bill_id = 99401 where oper_kind = 'B' and service_id = 99401");

    // Re-rated: a whole covered record of 99401 costs 2.00 more (billed), a record of 99402 0.30
    // more (not billed yet): each operation moves by its difference only.
    exec(db.get(), "update billing_calls set cost = 8.005 where call_id = 9940103; "
                   "update billing_calls set cost = 1.80 where call_id = 9940202");
    EXPECT_EQ(apply("2026-03-01"), "2");
    EXPECT_EQ(ops("99401"), "U 03 -14.72 storned, U 03 14.72 storno, U 03 -16.72");
    EXPECT_EQ(ops("99405"), "U 03 -5.40");
    EXPECT_EQ(q("select sum(amount) from soper where oper_kind = 'B' and service_id = 99401"), "-16.72");
    EXPECT_EQ(rest("99401"), "0");
    EXPECT_EQ(apply("2026-03-01"), "0");

    // The bonus taken away: the billed operation is reversed, nothing new.
    exec(db.get(), "update soper set bill_id = 99401 where oper_kind = 'B' and service_id = 99401 "
                   "and storno_of is null and storned_by is null; delete from service_bonuses where service_bonus_id = 99401");
    EXPECT_EQ(apply("2026-03-01"), "1");
    EXPECT_EQ(q("select sum(amount) from soper where oper_kind = 'B' and service_id = 99401"), "0.00");
    EXPECT_EQ(q("select count(*) from soper where oper_kind = 'B' and service_id = 99401 and storno_of is null "
                "and storned_by is null"),
              "0");
    EXPECT_EQ(apply("2026-03-01"), "0");
}

TEST_F(PromotionBonuses, RunsOnlyOverTheServicesAsked)
{
    EXPECT_EQ(apply("2026-03-01", "null", "99405"), "1");
    EXPECT_EQ(q("select string_agg(distinct service_id::text, ',') from soper where oper_kind = 'B'"), "99405");
    EXPECT_EQ(apply("2026-03-01", "99402"), "0");
    EXPECT_EQ(apply("2026-03-01", "99401"), "2");
    EXPECT_EQ(q("select string_agg(service_id::text, ',' order by service_id) from soper where oper_kind = 'B'"),
              "99401,99404,99405");
    EXPECT_THROW(q("select bvx_periodic.apply_bonuses(null, null, null)"), std::runtime_error);
}

} // namespace

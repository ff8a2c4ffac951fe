// The debtors' list recalculated for a date over every client at once: who is listed with what
// debt and disconnection date (bills of several ages, partly paid, not yet due, in another
// currency, cancelled by a storno; a closed client with a promise to pay), the rows it finds
// brought up to date or kept at nothing or dropped, the details of each row with their marks, the
// history of each change, and the balance modes. Every amount is worked out by hand below.
#include <gtest/gtest.h>

#include "testdb.h"

#include <string>

using namespace bvxtest;

namespace {

// Clients 9701-9707, one account and service group each (9702 has two more accounts, one of a
// hidden category). Bills (begin, total/paid, due, cut-off):
//   9701: Sep 300.00/300.00 paid; Oct 300.00/120.50 due 11-10 off 11-20 (179.50 left);
//         Nov 250.00 due 12-10 (not yet due); Nov 15 40.25 without a due date, off 12-05;
//         Dec 1 77.00 (begun after the day).
//   9702: Nov 100.00 paid.            9703: Nov 10.00 USD unpaid (90 RUB a dollar from 11-01).
//   9704: Oct 500.00 cancelled by its storno; Nov 75.00 unpaid.
//   9705: closed on 10-31, a promise to pay on its account; Oct 60.00 unpaid.
//   9706: Nov 130.00 off 12-03; Oct 80.00 paid. Listed on 11-30 with 999.00, marked, with a
//         detail of the November bill (marked, a text), a second one of the same bill made by
//         hand and one of the paid October bill.
//   9707: Oct 50.00 paid; listed on 11-30 with 50.00.
// 9701 is also listed on 11-15 with 1.00, a row no recalculation of 11-30 touches.
const char *kFixture = R"(
insert into currencies (currency, name) values ('RUB', 'руб.'), ('USD', 'долл.') on conflict do nothing;
insert into currency_rates (currency_from, currency_to, rate_date, rate) values
  ('USD', 'RUB', '2026-11-01', 90), ('USD', 'RUB', '2026-12-01', 95);
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into account_cats (account_cat, name, is_hidden) values ('D', 'Дебетовый', 0), ('H', 'Скрытый', 1)
  on conflict do nothing;
insert into clients (client_id, code, name, end_dt)
select 9700 + i, 'Д' || i, 'Должник ' || i, case when i = 5 then timestamp '2026-10-31' end from generate_series(1, 7) i;
insert into client_contracts (contract_id, client_id, ident, begin_dt)
select 9700 + i, 9700 + i, 'Д-' || i, '2026-01-01' from generate_series(1, 7) i;
insert into accounts (account_id, client_id, contract_id, currency, account_cat, name)
select 9700 + i, 9700 + i, 9700 + i, 'RUB', 'D', 'ЛС-' || i from generate_series(1, 7) i;
insert into accounts (account_id, client_id, contract_id, currency, account_cat, name) values
  (9712, 9702, 9702, 'RUB', 'D', 'ЛС-2б'), (9722, 9702, 9702, 'RUB', 'H', 'ЛС-2в');
update accounts set promise_dt = '2026-12-10', promise_sum = 100 where account_id = 9705;
insert into service_groups (service_group_id, contract_id, name, begin_dt, account_id, service_class)
select 9700 + i, 9700 + i, 'Номер ' || i, '2026-01-01', 9700 + i, 'T' from generate_series(1, 7) i;
insert into doc_types (doc_type_id, name, nds_usage, nds_rate) values (9701, 'Счет', 1, 20);
insert into bills (bill_id, bill_number, client_id, contract_id, service_group_id, account_id, doc_type_id, currency,
                   begin_date, end_date, bill_date, total_sum, payed_sum, pay_due_dt, disconnect_dt, storno_bill_id)
select b.id, 'Б-' || b.id, b.cl, b.cl, b.cl, b.cl, 9701, b.cur, b.beg, b.beg + interval '27 days', b.beg + interval '1 month',
       b.total, b.paid, b.due, b.off, b.storno
  from (values
    (970101, 9701, 'RUB', timestamp '2026-09-01', 300.00, 300.00, date '2026-09-10', null::date, null::bigint),
    (970102, 9701, 'RUB', '2026-10-01', 300.00, 120.50, '2026-11-10', '2026-11-20', null),
    (970103, 9701, 'RUB', '2026-11-01', 250.00, 0, '2026-12-10', '2026-12-20', null),
    (970104, 9701, 'RUB', '2026-11-15', 40.25, 0, null, '2026-12-05', null),
    (970105, 9701, 'RUB', '2026-12-01', 77.00, 0, null, null, null),
    (970201, 9702, 'RUB', '2026-11-01', 100.00, 100.00, null, null, null),
    (970301, 9703, 'USD', '2026-11-01', 10.00, 0, null, null, null),
    (970401, 9704, 'RUB', '2026-10-01', 500.00, 0, null, null, null),
    (970402, 9704, 'RUB', '2026-10-02', -500.00, 0, null, null, 970401),
    (970403, 9704, 'RUB', '2026-11-01', 75.00, 0, null, null, null),
    (970501, 9705, 'RUB', '2026-10-01', 60.00, 0, null, null, null),
    (970601, 9706, 'RUB', '2026-11-01', 130.00, 0, null, '2026-12-03', null),
    (970602, 9706, 'RUB', '2026-10-01', 80.00, 80.00, null, null, null),
    (970701, 9707, 'RUB', '2026-10-01', 50.00, 50.00, null, null, null)
  ) b(id, cl, cur, beg, total, paid, due, off, storno);
insert into bill_states (bill_id, bill_state_type_id)
select 970401, bill_state_type_id from bill_state_types where code = 'STORNED';
insert into jt_client_debts (jt_client_debts_id, client_id, date_on, debt, date_disconnect, checked, state, text) values
  (970601, 9706, '2026-11-30', 999.00, '2026-12-25', 1, 1, 'звонить после обеда'),
  (970701, 9707, '2026-11-30', 50.00, null, 0, 0, null),
  (970101, 9701, '2026-11-15', 1.00, null, 0, 0, null);
insert into jt_client_debts_details (jt_client_debts_details_id, jt_client_debts_id, account_id, bill_id, currency, debt,
                                     checked, state, text) values
  (9706001, 970601, 9706, 970601, 'RUB', 99.00, 1, 1, 'обещал оплатить'),
  (9706002, 970601, 9706, 970601, 'RUB', 99.00, 0, 0, null),
  (9706003, 970601, 9706, 970602, 'RUB', 80.00, 0, 0, null);
update jt_client_debts_options set calc_debt_mode = 0, calc_debt_options = 1, def_notific_type = 0;
)";

class DebtorList : public ::testing::Test
{
protected:
    PGconnPtr c;
    void SetUp() override
    {
        c = connectTestDb();
        exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
        exec(c.get(), "begin");
        exec(c.get(), kFixture);
    }
    void TearDown() override { PQclear(PQexec(c.get(), "rollback")); }
    std::string Q(const std::string &sql) { return scalar(c.get(), sql); }
    void Recreate(const std::string &On, const std::string &From = "null")
    {
        exec(c.get(), "call recreate_jt_client_debts('" + On + "', " + From + ", null, null, null, null)");
    }
    // client:debt:cut-off of the fixture's rows of a date.
    std::string Rows(const std::string &On)
    {
        return Q("select coalesce(string_agg(client_id || ':' || debt || ':' || coalesce(to_char(date_disconnect, 'MM-DD'), '-'),"
                 " ' ' order by client_id), 'none') from jt_client_debts where client_id between 9701 and 9707 and date_on = '"
                 + On + "'");
    }
    // client:account:bill:currency:debt of the details of the rows of a date.
    std::string Details(const std::string &On)
    {
        return Q("select coalesce(string_agg(d.client_id || ':' || x.account_id || ':' || coalesce(x.bill_id::text, '-') || ':'"
                 " || x.currency || ':' || x.debt, ' ' order by d.client_id, x.account_id, x.bill_id), 'none')"
                 " from jt_client_debts_details x join jt_client_debts d using (jt_client_debts_id)"
                 " where d.client_id between 9701 and 9707 and d.date_on = '" + On + "'");
    }
    // client:state of the history rows the recalculation wrote.
    std::string History()
    {
        return Q("select coalesce(string_agg(client_id || ':' || notification_state, ' ' order by client_id, history_id), 'none')"
                 " from jt_client_debts_history where client_id between 9701 and 9707");
    }
};

} // namespace

// The debt counts what is owed at the end of the day (past its due date, or without one begun by
// then), in roubles at the day's rate; the cut-off is the earliest of those bills', and a start
// date counts only the bills begun from it.
TEST_F(DebtorList, EachDebtorOwesItsBillsOfTheDayAndTheEarliestCutOff)
{
    struct Case
    {
        const char *On, *From, *Rows;
    };
    const Case cases[] = {
        {"2026-11-30", "null", "9701:219.75:11-20 9703:900.00:- 9704:75.00:- 9705:60.00:- 9706:130.00:12-03 9707:0.00:-"},
        {"2026-11-30", "'2026-11-01'", "9701:40.25:12-05 9703:900.00:- 9704:75.00:- 9706:130.00:12-03 9707:0.00:-"},
        // Due on 11-10: owed from the day after; the November bill without a due date is not begun.
        {"2026-11-10", "null", "9703:900.00:- 9704:75.00:- 9705:60.00:- 9706:130.00:12-03"},
        {"2026-11-11", "null", "9701:179.50:11-20 9703:900.00:- 9704:75.00:- 9705:60.00:- 9706:130.00:12-03"},
    };
    for (const Case &k : cases) {
        exec(c.get(), "savepoint each");
        Recreate(k.On, k.From);
        EXPECT_EQ(Rows(k.On), k.Rows) << k.On << " from " << k.From;
        EXPECT_EQ(Rows("2026-11-15"), "9701:1.00:-") << k.On;
        exec(c.get(), "rollback to savepoint each");
    }
}

// A row found is brought up to date and keeps its marks; its detail of a bill still owed keeps
// its id and marks, a second detail of the same bill and one of a paid bill go. A second run
// changes nothing, not even a stamp.
TEST_F(DebtorList, RowsFoundAreBroughtUpToDateAndASecondRunChangesNothing)
{
    Recreate("2026-11-30");
    EXPECT_EQ(Details("2026-11-30"), "9701:9701:970102:RUB:179.50 9701:9701:970104:RUB:40.25 9703:9703:970301:USD:10.00 "
                                     "9704:9704:970403:RUB:75.00 9705:9705:970501:RUB:60.00 9706:9706:970601:RUB:130.00");
    EXPECT_EQ(Q("select jt_client_debts_details_id || ':' || checked || ':' || state || ':' || text from jt_client_debts_details"
                " where jt_client_debts_id = 970601"),
              "9706001:1:1:обещал оплатить");
    EXPECT_EQ(Q("select checked || ':' || state || ':' || text || ':' || (changed is not null) from jt_client_debts"
                " where jt_client_debts_id = 970601"),
              "1:1:звонить после обеда:true");
    // Made: 0; brought up to date: 8 (the paid one kept at nothing).
    EXPECT_EQ(History(), "9701:0 9703:0 9704:0 9705:0 9706:8 9707:8");
    EXPECT_EQ(Q("select debt || ':' || to_char(date_disconnect, 'MM-DD') from jt_client_debts_history where client_id = 9706"),
              "130.00:12-03");
    EXPECT_EQ(Q("select count(*) from jt_client_debts_history where client_id between 9701 and 9707"
                " and (jt_client_debts_id is null or changer is distinct from bvx_current_personal_id())"),
              "0");

    const std::string all = "select string_agg(x::text, ' ' order by x::text) from ";
    exec(c.get(), "update jt_client_debts set changed = '2000-01-01' where client_id between 9701 and 9707;"
                  "update jt_client_debts_details set changed = '2000-01-01'");
    const std::string rows = Q(all + "jt_client_debts x"), details = Q(all + "jt_client_debts_details x"),
                      history = Q(all + "jt_client_debts_history x");
    Recreate("2026-11-30");
    EXPECT_EQ(Q(all + "jt_client_debts x"), rows);
    EXPECT_EQ(Q(all + "jt_client_debts_details x"), details);
    EXPECT_EQ(Q(all + "jt_client_debts_history x"), history);
}

// With old rows deleted, a row of a client who owes nothing goes; its history row keeps its last
// values, no longer tied to it.
TEST_F(DebtorList, ARowOfAClientWhoOwesNothingGoesWhenTheOptionsSaySo)
{
    exec(c.get(), "update jt_client_debts_options set calc_debt_options = 5");
    Recreate("2026-11-30");
    EXPECT_EQ(Rows("2026-11-30"), "9701:219.75:11-20 9703:900.00:- 9704:75.00:- 9705:60.00:- 9706:130.00:12-03");
    EXPECT_EQ(Q("select notification_state || ':' || coalesce(jt_client_debts_id::text, '-') || ':' || debt || ':' || to_char(date_on, 'YYYY-MM-DD')"
                " from jt_client_debts_history where client_id = 9707"),
              "2:-:50.00:2026-11-30");
    EXPECT_EQ(Rows("2026-11-15"), "9701:1.00:-");
}

// The balance modes: 9701's account at -179.50 on the day (a payment at midnight after it is
// not counted); 9702 with +100.00, -60.00 and a hidden account at -1000.00. Mode 1 nets the
// visible accounts (9702 has a credit and is not listed), mode 2 sums those below zero.
TEST_F(DebtorList, TheBalanceModesCountTheVisibleAccountsOfTheDay)
{
    exec(c.get(), "insert into joper (account_id, oper_dt, amount, remark) values"
                  " (9701, '2026-10-05', -300, 't'), (9701, '2026-10-20', 120.50, 't'), (9701, '2026-12-01 00:00', 1000, 't'),"
                  " (9702, '2026-11-03', 100, 't'), (9712, '2026-11-04', -60, 't'), (9722, '2026-11-05', -1000, 't')");
    struct Case
    {
        int Mode;
        const char *Rows, *Details;
    };
    const Case cases[] = {
        {1, "9701:179.50:11-20 9706:0.00:- 9707:0.00:-", "9701:9701:-:RUB:179.50"},
        {2, "9701:179.50:11-20 9702:60.00:- 9706:0.00:- 9707:0.00:-", "9701:9701:-:RUB:179.50 9702:9712:-:RUB:60.00"},
    };
    for (const Case &k : cases) {
        exec(c.get(), "savepoint each; update jt_client_debts_options set calc_debt_mode = " + std::to_string(k.Mode));
        Recreate("2026-11-30");
        EXPECT_EQ(Rows("2026-11-30"), k.Rows) << k.Mode;
        EXPECT_EQ(Details("2026-11-30"), k.Details) << k.Mode;
        exec(c.get(), "rollback to savepoint each");
    }
}

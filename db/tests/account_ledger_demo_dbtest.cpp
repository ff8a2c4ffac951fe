// The ledger of the balance accounts: period balances from the journal partition every operation
// to the kopeck, the start balance and manual charges are booked rounded to the currency, joining
// and moving keep the money together, and every writing routine checks the caller's right.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// The roles of the fixture are created with this password and log in with it, so createRole and
// loginAs must keep using the same constant.
const char *kPass = "Start-pass1";

// The role names are fixed when the object is built; the two client ids stay empty until ledger()
// has read them from the demo data.
struct Ledger {
    std::string admin = roleName("led_admin");
    std::string oper = roleName("led_oper");
    std::string plain = roleName("led_plain");
    // Client ids as text, because they are spliced straight into SQL; they belong to two different
    // clients, which the tests of foreign accounts and services rely on.
    std::string client, other;
};

// The local static is filled on the first call and then shared by the tests of this process, so
// any test can run first or alone and the roles are created just once.
Ledger &ledger()
{
    static Ledger l = [] {
        Ledger x;
        PGconnPtr su = connectTestDb();
        for (const std::string &r : {x.admin, x.oper, x.plain})
            createRole(su.get(), r, kPass);
        // The group is found by its name, so the demo groups must exist before the fixture is
        // built; std::stoi throws if the query gives no number.
        addPerson(su.get(), x.admin, "Админов",
                  std::stoi(scalar(su.get(), "select personal_group_id from personal_groups where name = 'Администраторы'")));
        addPerson(su.get(), x.oper, "Операторов",
                  std::stoi(scalar(su.get(), "select personal_group_id from personal_groups where name = 'Операторы'")));
        // No group is passed for this person, which is why this login serves as the one the
        // routines refuse.
        addPerson(su.get(), x.plain, "Простов");
        x.client = scalar(su.get(), "select client_id from clients where export_code = 'EX-2001'");
        x.other = scalar(su.get(), "select client_id from clients where export_code = 'EX-2002'");
        return x;
    }();
    return l;
}

// Inserts an account and returns its id as text for further SQL. The name takes the next value of
// accounts_seq, so repeated calls give different names, and each test works on accounts whose
// journal holds nothing but its own operations.
std::string newAccount(PGconn *su, const std::string &client, const char *cat, const char *currency = "RUB")
{
    return scalar(su, "insert into accounts (client_id, account_cat, name, currency) values (" + client + ", '" + cat
                          + "', 'ТСТ-' || nextval('accounts_seq'), '" + currency + "') returning account_id");
}

// Writes a 'P' operation straight into joper, past the routines under test. The argument extra
// adds one more column as "column=value" and must contain the equals sign: "payment_doc_id=9101"
// gives the column payment_doc_id and the value 9101.
void op(PGconn *su, const std::string &account, const char *dt, const char *sum, const char *extra = "")
{
    // The text after the first '=' goes into the statement as it stands, so a string value brings
    // its own quotes, as in "oper_subtype='r'". An empty extra leaves out both the column and its
    // comma.
    exec(su, std::string("insert into joper (account_id, oper_type, oper_dt, qty_sum") + (*extra ? ", " : "")
                 + (*extra ? std::string(extra).substr(0, std::string(extra).find('=')) : "") + ") values ("
                 + account + ", 'P', timestamp '" + dt + "', " + sum + (*extra ? ", " : "")
                 + (*extra ? std::string(extra).substr(std::string(extra).find('=') + 1) : "") + ")");
}

} // namespace

TEST(AccountLedger, PeriodBalancesPartitionTheJournalOnItsBounds)
{
    PGconnPtr su = connectTestDb();
    // The account is new, so the expected figures come from the six operations below and nothing
    // else.
    const std::string acc = newAccount(su.get(), ledger().client, "S");
    op(su.get(), acc, "2026-02-28 23:59:59", "500.00");  // before the period
    op(su.get(), acc, "2026-03-01 00:00:00", "0.01");    // its first moment
    op(su.get(), acc, "2026-03-15 12:00:00", "-123.45");
    // A zero operation lies inside the period to show that it shifts neither the payments nor the
    // charges.
    op(su.get(), acc, "2026-03-20 10:00:00", "0.00");
    op(su.get(), acc, "2026-03-31 23:59:59", "-0.07");   // its last second
    op(su.get(), acc, "2026-04-01 00:00:00", "1000.00"); // the next period's first moment

    // The start bound belongs to the period and the end bound does not; "null" leaves that side
    // open. First case: 500.00 before March, 0.01 paid, -123.45 and -0.07 charged make -123.52,
    // and 500.00 + 0.01 - 123.52 = 376.49. With an open end the 1000.00 of April joins the
    // payments, giving 1376.49.
    struct Case {
        const char *from, *to;
        const char *start, *payment, *charge, *end;
    } cases[] = {
        {"timestamp '2026-03-01'", "timestamp '2026-04-01'", "500.00", "0.01", "-123.52", "376.49"},
        {"null", "timestamp '2026-03-01'", "0", "500.00", "0", "500.00"},
        {"timestamp '2026-03-01'", "null", "500.00", "1000.01", "-123.52", "1376.49"},
        {"null", "null", "0", "1500.01", "-123.52", "1376.49"},
    };
    for (const Case &c : cases) {
        const std::string args = acc + ", " + c.from + ", " + c.to;
        // Columns 0 to 3 are the balances and turnovers of the period, column 4 is their sum check
        // done by the database in exact arithmetic, and columns 5 to 8 are the single functions
        // for the same bounds. The indexes used below depend on this order.
        PGresultPtr r = exec(su.get(), "select acc_balance, acc_payment, acc_charge, acc_balance_end, "
                                       "acc_balance + acc_payment + acc_charge = acc_balance_end, "
                                       "get_account_balance(" + acc + ", " + c.from + "), get_account_payment(" + args
                                           + "), get_account_charge(" + args + "), get_account_balance(" + acc + ", "
                                           + c.to + ") from bvx_balances.period_balance(" + args + ")");
        // The order matches columns 0 to 3 of the query, since the loop uses one index for both.
        const std::string expected[] = {c.start, c.payment, c.charge, c.end};
        // Compared as numbers because the expected "0" and a result such as "0.00" differ as text.
        // Both sides are parsed from decimal text, so equal amounts give equal doubles and no
        // tolerance is needed.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(std::stod(PQgetvalue(r.get(), 0, i)), std::stod(expected[i])) << c.from << " " << c.to << " " << i;
        EXPECT_STREQ(PQgetvalue(r.get(), 0, 4), "t");
        // The single functions say the same; at a null start the balance is of the whole journal.
        if (std::string(c.from) != "null") {
            // Skipped at a null start because the two mean different things there: the period
            // starts from 0, while get_account_balance with a null moment counts the whole
            // journal.
            EXPECT_EQ(std::string(PQgetvalue(r.get(), 0, 5)), std::string(PQgetvalue(r.get(), 0, 0)));
        }
        // Here the texts are compared, so the single function must agree with the period function
        // in the number of decimals as well as in the amount.
        EXPECT_EQ(std::string(PQgetvalue(r.get(), 0, 6)), std::string(PQgetvalue(r.get(), 0, 1)));
        EXPECT_EQ(std::string(PQgetvalue(r.get(), 0, 7)), std::string(PQgetvalue(r.get(), 0, 2)));
        // The balance at the end bound leaves out an operation at that very moment, just as the
        // period does; at a null end both cover the whole journal.
        EXPECT_EQ(std::string(PQgetvalue(r.get(), 0, 8)), std::string(PQgetvalue(r.get(), 0, 3)));
    }
    // The stored current balance follows the same journal.
    EXPECT_EQ(scalar(su.get(), "select balance = get_account_qty_units(account_id) from accounts where account_id = " + acc),
              "t");
}

TEST(AccountLedger, StartBalanceAndManualChargesAreBookedRoundedToTheCurrency)
{
    PGconnPtr su = connectTestDb();
    const std::string acc = newAccount(su.get(), ledger().client, "S");
    // The routines are called as an operator, who has the rights for them, while the superuser
    // connection only prepares and inspects data.
    PGconnPtr c = loginAs(ledger().oper, kPass);
    ASSERT_TRUE(c);
    // The third decimal is there to be rounded: 1000.555 must be booked as 1000.56.
    exec(c.get(), "call set_start_balance_by_acc(" + acc + ", 1000.555, date '2026-01-10')");
    EXPECT_EQ(scalar(c.get(), "select bvx_acc.get_start_balance_by_acc(" + acc + ")"), "1000.56");
    EXPECT_EQ(scalar(c.get(), "select bvx_acc.get_start_balance_dt_by_acc(" + acc + ")"), "2026-01-10 00:00:00");
    // A second start balance replaces the first; one without a date lies before every operation.
    exec(c.get(), "call set_start_balance_by_acc(" + acc + ", -20, to_date(null))");
    // The start balance is itself a journal row of type 'B', so a replacement must leave one such
    // row and not two.
    EXPECT_EQ(scalar(c.get(), "select count(*) from joper where oper_type = 'B' and account_id = " + acc), "1");
    EXPECT_EQ(scalar(c.get(), "select get_start_balance_by_acc(" + acc + ")"), "-20.00");
    EXPECT_EQ(scalar(c.get(), "select bvx_acc.get_start_balance_dt_by_acc(" + acc + ") is null"), "t");
    // The undated start balance counts even at a moment long before the other operations, so
    // -20.00 is already there in 1900.
    EXPECT_EQ(scalar(c.get(), "select get_account_balance(" + acc + ", timestamp '1900-01-01')"), "-20.00");
    // The date may be missing but the sum may not; the refusal leaves the -20.00 in place, as the
    // final balance shows.
    EXPECT_EQ(failure(c.get(), "call set_start_balance_by_acc(" + acc + ", null, null)").second, "Укажите начальную сумму");

    // Charges: negative ones are 'O'; positive ones 'I' only when the global parameter asks.
    exec(c.get(), "call bvx_acc.set_charge(" + acc + ", -100.004, timestamp '2026-02-01 10:00:00', 'Штраф O''Brien')");
    // Booked while the parameter is not set, so this positive charge still becomes an 'O' row.
    exec(c.get(), "call bvx_acc.set_charge(" + acc + ", 50, timestamp '2026-02-02 10:00:00', 'Возврат')");
    // Set from another connection while the operator's session stays open: the next charge already
    // follows it, without a new login.
    exec(su.get(), "insert into global_params (param_code, value) values ('in_charge_set_oper_type_on_sign_sum', '1')");
    // Zero is on the positive side of the sign rule and becomes 'I'.
    exec(c.get(), "call bvx_acc.set_charge(" + acc + ", 0, timestamp '2026-02-03 10:00:00', 'Ноль')");
    exec(c.get(), "call bvx_acc.set_charge(" + acc + ", -1, timestamp '2026-02-04 10:00:00', 'Минус')");
    exec(c.get(), "call bvx_acc.set_charge(" + acc + ", 7.5, timestamp '2026-02-05 10:00:00', 'Плюс')");
    // The parameter is global to the database, so it is removed again to give later tests the
    // default behaviour.
    exec(su.get(), "delete from global_params where param_code = 'in_charge_set_oper_type_on_sign_sum'");
    // The 'B' row is left out so that the list holds the five charges alone, in the order of their
    // dates, which are a day apart to make that order definite.
    EXPECT_EQ(scalar(c.get(), "select string_agg(oper_type || oper_subtype || ':' || qty_sum || ':' || remark, '|' "
                              "order by oper_dt) from joper where oper_type <> 'B' and account_id = " + acc),
              "Or:-100.00:Штраф O'Brien|Or:50.00:Возврат|Ir:0.00:Ноль|Or:-1.00:Минус|Ir:7.50:Плюс");
    // A remark made of blanks counts as missing.
    EXPECT_EQ(failure(c.get(), "call bvx_acc.set_charge(" + acc + ", 5, null, '  ')").second,
              "Укажите примечание к начислению");
    // The start balance and the charges add up: -20 - 100 + 50 + 0 - 1 + 7.50 = -63.50. The
    // refused calls added nothing.
    EXPECT_EQ(scalar(c.get(), "select balance from accounts where account_id = " + acc), "-63.50");
}

TEST(AccountLedger, EveryWritingRoutineRefusesAStaffRoleWithoutTheRight)
{
    PGconnPtr su = connectTestDb();
    // Both accounts share client, category and currency, so the join below has no other reason to
    // be refused than the right.
    const std::string a = newAccount(su.get(), ledger().client, "D"), b = newAccount(su.get(), ledger().client, "D");
    // The subtype 'r' marks an operation entered by hand, and deleting such a row asks for
    // joper_delete_hand_rec and not for the wider right to delete.
    op(su.get(), a, "2026-03-01 00:00:00", "10", "oper_subtype='r'");
    const std::string j = scalar(su.get(), "select max(joper_id) from joper where account_id = " + a);
    PGconnPtr plain = loginAs(ledger().plain, kPass), oper = loginAs(ledger().oper, kPass);
    ASSERT_TRUE(plain && oper);
    // Each case names its connection, because one of them needs the operator. The field right is
    // the object code with its verb, as it ends the refusal message.
    struct Case {
        PGconn *conn;
        std::string sql, right;
    } cases[] = {
        {plain.get(), "call set_start_balance_by_acc(" + a + ", 1, null)", "account_balance (C)"},
        {plain.get(), "call bvx_acc.set_charge(" + a + ", 1, null, 'x')", "set_charge (C)"},
        {plain.get(), "call merge_d_account_by_acc(" + a + ", " + b + ")", "join_account (C)"},
        {plain.get(), "select bvx_acc.delete_joper_ops(array[" + j + "]::bigint[])", "joper_delete_hand_rec (C)"},
        {plain.get(), "call bvx_add_account_payment(" + a + ", 1, null, 'x')", "wires_add_payment (C)"},
        // Operators may not move operations (the demo gives that to the administrators).
        {oper.get(), "select bvx_acc.move_joper_ops(array[" + j + "]::bigint[], " + b + ")", "joper_move_rec (C)"},
    };
    // The state and the full message are both checked: the state tells a refused right from other
    // errors, and the message proves that the routine asked for the intended right.
    for (const Case &c : cases) {
        const auto f = failure(c.conn, c.sql);
        EXPECT_EQ(f.first, "BX010") << c.sql;
        EXPECT_EQ(f.second, "Недостаточно прав: " + c.right) << c.sql;
    }
    // Nor may staff write the journal past the routines.
    EXPECT_EQ(failure(oper.get(), "insert into joper (account_id, qty_sum) values (" + a + ", 1)").first, "42501");
    // 42501 is PostgreSQL's own "insufficient privilege", so this refusal comes from the table's
    // grants and not from a check inside a routine.
    EXPECT_EQ(failure(oper.get(), "update joper set qty_sum = 1 where joper_id = " + j).first, "42501");
    // None of the refused statements left a trace: the journal still has its single operation of
    // 10.
    EXPECT_EQ(scalar(su.get(), "select count(*) || ':' || sum(amount) from joper where account_id = " + a), "1:10");
}

TEST(AccountLedger, JoiningMovesOperationsAndLinksOfTheSameClientCurrencyAndCategoryOnly)
{
    PGconnPtr su = connectTestDb();
    const std::string &client = ledger().client;
    // Operations are put on both sides, so the result shows whether the target keeps its own while
    // taking over those of the source.
    const std::string from = newAccount(su.get(), client, "D"), to = newAccount(su.get(), client, "D");
    op(su.get(), from, "2026-03-02 00:00:00", "30.10");
    op(su.get(), from, "2026-03-03 00:00:00", "-5.05");
    op(su.get(), to, "2026-03-04 00:00:00", "1.00");
    // The smallest and the largest id serve as two services of the same client, which needs a
    // client with at least two of them.
    const std::string s1 = scalar(su.get(), "select min(s.service_id) from services s join service_groups g on "
                                            "g.service_group_id = s.service_group_id join client_contracts c on "
                                            "c.contract_id = g.contract_id where c.client_id = " + client);
    const std::string s2 = scalar(su.get(), "select max(s.service_id) from services s join service_groups g on "
                                            "g.service_group_id = s.service_group_id join client_contracts c on "
                                            "c.contract_id = g.contract_id where c.client_id = " + client);
    // With one service both ids would be equal and the link check below would mean nothing, so the
    // test stops here.
    ASSERT_NE(s1, s2);
    // The first service is linked to both accounts, with priority 2 at the source and 3 at the
    // target; the second one only to the source with 4. The join therefore meets a clash and a
    // free link at once.
    exec(su.get(), "insert into accounts_services (service_id, account_id, priority) values (" + s1 + ", " + from
                       + ", 2), (" + s1 + ", " + to + ", 3), (" + s2 + ", " + from + ", 4)");
    PGconnPtr c = loginAs(ledger().oper, kPass);
    ASSERT_TRUE(c);

    // Each of these targets breaks one condition and keeps the others: another currency, another
    // client, another category.
    const std::string usd = newAccount(su.get(), client, "D", "USD"), foreign = newAccount(su.get(), ledger().other, "D"),
                      service = newAccount(su.get(), client, "S");
    const struct {
        std::string to;
        const char *message;
    } refused[] = {
        {usd, "Валюты балансовых счетов должны совпадать"},
        {foreign, "Счета должны принадлежать одному клиенту и быть одного вида"},
        {service, "Счета должны принадлежать одному клиенту и быть одного вида"},
        {from, "Счет нельзя объединить с самим собой"},
    };
    // The refusals have to come before the successful join, because that one removes the source
    // account.
    for (const auto &r : refused)
        EXPECT_EQ(failure(c.get(), "call merge_d_account_by_acc(" + from + ", " + r.to + ")").second, r.message);

    exec(c.get(), "call merge_d_account_by_acc(" + from + ", " + to + ")");
    // The source account is gone after the join, not just emptied.
    EXPECT_EQ(scalar(su.get(), "select count(*) from accounts where account_id = " + from), "0");
    // Two operations moved to the one already there: 30.10 - 5.05 + 1.00 = 26.05.
    EXPECT_EQ(scalar(su.get(), "select count(*) || ':' || sum(amount) from joper where account_id = " + to), "3:26.05");
    // The stored balance has to follow the moved operations and not just the journal sum above.
    EXPECT_EQ(scalar(su.get(), "select balance from accounts where account_id = " + to), "26.05");
    // The service the target already paid keeps its link; the other follows with its priority.
    EXPECT_EQ(scalar(su.get(), "select string_agg(service_id || ':' || priority, ',' order by service_id) "
                               "from accounts_services where account_id = " + to),
              s1 + ":3," + s2 + ":4");
}

TEST(AccountLedger, MovingTakesWholePaymentDocumentsAndLeavesBilledOperations)
{
    PGconnPtr su = connectTestDb();
    const std::string &client = ledger().client;
    const std::string a = newAccount(su.get(), client, "S"), b = newAccount(su.get(), client, "S");
    // This row and the next share one payment document, so they may only move together although
    // their signs differ.
    op(su.get(), a, "2026-03-01 00:00:00", "100", "payment_doc_id=9101");
    op(su.get(), a, "2026-03-01 00:00:01", "-40", "payment_doc_id=9101");
    op(su.get(), a, "2026-03-02 00:00:00", "7");
    // The bill number makes this a billed operation, which has to stay on its account.
    op(su.get(), a, "2026-03-03 00:00:00", "-9", "bill_id=9102");
    // Finds an operation of the source account by a condition that matches a single row of it.
    const auto id = [&](const char *where) {
        return scalar(su.get(), "select joper_id from joper where account_id = " + a + " and " + where);
    };
    // The ids are read before anything moves, since the lookup is limited to the source account
    // and would not find an operation that has left it.
    const std::string first = id("qty_sum = 100"), billed = id("bill_id = 9102"), plainOp = id("qty_sum = 7");
    PGconnPtr c = loginAs(ledger().admin, kPass);
    ASSERT_TRUE(c);
    // One billed operation in the list refuses the whole call: the free operation of 7 stays as
    // well, which the last balance check confirms.
    EXPECT_EQ(failure(c.get(), "select bvx_acc.move_joper_ops(array[" + plainOp + ", " + billed + "]::bigint[], " + b + ")")
                  .second,
              "Операции, включенные в счет, перенести нельзя");
    const std::string usd = newAccount(su.get(), client, "S", "USD");
    EXPECT_EQ(failure(c.get(), "select bvx_acc.move_joper_ops(array[" + plainOp + "]::bigint[], " + usd + ")").second,
              "Валюты балансовых счетов должны совпадать");
    // One id is passed, but the result is 2, as the other row of the same payment document goes
    // along.
    EXPECT_EQ(scalar(c.get(), "select bvx_acc.move_joper_ops(array[" + first + "]::bigint[], " + b + ")"), "2");
    EXPECT_EQ(scalar(su.get(), "select string_agg(qty_sum::text, ',' order by oper_dt) from joper where account_id = " + b),
              "100,-40");
    // What stays is 7 - 9 = -2 and what moved is 100 - 40 = 60, so both stored balances were
    // updated.
    EXPECT_EQ(scalar(su.get(), "select a.balance || '/' || b.balance from accounts a, accounts b where a.account_id = "
                                   + a + " and b.account_id = " + b),
              "-2/60");
}

TEST(AccountLedger, AnAccountWithOperationsKeepsThemItsCurrencyAndItsCategory)
{
    PGconnPtr su = connectTestDb();
    // Two equal accounts, one of which gets an operation, show that the operation alone makes the
    // difference.
    const std::string acc = newAccount(su.get(), ledger().client, "S"), empty = newAccount(su.get(), ledger().client, "S");
    op(su.get(), acc, "2026-03-01 00:00:00", "1");
    PGconnPtr c = loginAs(ledger().admin, kPass);
    ASSERT_TRUE(c);
    // The administrator's login is used, and the states are BX500 and BX501 and not BX010, so the
    // refusal comes from the rule on used accounts and not from a missing right.
    const std::pair<std::string, const char *> refused[] = {
        {"delete from accounts where account_id = " + acc, "BX500"},
        {"update accounts set currency = 'USD' where account_id = " + acc, "BX501"},
        {"update accounts set account_cat = 'D' where account_id = " + acc, "BX501"}};
    for (const auto &[sql, state] : refused)
        EXPECT_EQ(failure(c.get(), sql).first, state) << sql;
    // Without operations the currency may change and the account may be deleted.
    exec(c.get(), "update accounts set currency = 'USD', remark = 'ok' where account_id = " + empty);
    exec(c.get(), "delete from accounts where account_id = " + empty);
    // Only the account with the operation is left; the empty one was really removed.
    EXPECT_EQ(scalar(su.get(), "select count(*) from accounts where account_id in (" + acc + ", " + empty + ")"), "1");
}

TEST(AccountLedger, OperatorsDeleteHandEnteredOperationsAndAdministratorsAnyOperation)
{
    PGconnPtr su = connectTestDb();
    const std::string acc = newAccount(su.get(), ledger().client, "D");
    // The first operation carries the mark of hand entry and the second does not, so each of the
    // two deletion rights has its own row.
    op(su.get(), acc, "2026-03-01 00:00:00", "5", "oper_subtype='r'");
    op(su.get(), acc, "2026-03-02 00:00:00", "6");
    const std::string hand = scalar(su.get(), "select joper_id from joper where qty_sum = 5 and account_id = " + acc),
                      other = scalar(su.get(), "select joper_id from joper where qty_sum = 6 and account_id = " + acc);
    PGconnPtr oper = loginAs(ledger().oper, kPass), admin = loginAs(ledger().admin, kPass);
    ASSERT_TRUE(oper && admin);
    // A mixed list is refused whole for the operator.
    EXPECT_EQ(failure(oper.get(), "select bvx_acc.delete_joper_ops(array[" + hand + ", " + other + "]::bigint[])").second,
              "Недостаточно прав: joper_delete_rec (C)");
    // A result of 1 also proves that the refused list above had deleted nothing, or this operation
    // would no longer be there.
    EXPECT_EQ(scalar(oper.get(), "select bvx_acc.delete_joper_ops(array[" + hand + "]::bigint[])"), "1");
    EXPECT_EQ(scalar(admin.get(), "select bvx_acc.delete_joper_ops(array[" + other + "]::bigint[])"), "1");
    // The stored balance must return to 0 once both operations are gone, so deletion updates it
    // just as insertion does.
    EXPECT_EQ(scalar(su.get(), "select balance || ':' || (select count(*) from joper where account_id = " + acc
                                   + ") from accounts where account_id = " + acc),
              "0:0");
}

TEST(AccountLedger, ALinkFromTheAccountComesAfterTheServicesOtherPayersAndAnUnlinkClosesTheGap)
{
    PGconnPtr su = connectTestDb();
    const std::string &client = ledger().client;
    const std::string first = newAccount(su.get(), client, "S"), second = newAccount(su.get(), client, "S"),
                      third = newAccount(su.get(), client, "S");
    const std::string service = scalar(su.get(), "select min(s.service_id) from services s join service_groups g on "
                                                 "g.service_group_id = s.service_group_id join client_contracts c on "
                                                 "c.contract_id = g.contract_id where c.client_id = " + client);
    // A service of the second client, used further down to provoke the refusal.
    const std::string foreign = scalar(su.get(), "select min(s.service_id) from services s join service_groups g on "
                                                 "g.service_group_id = s.service_group_id join client_contracts c on "
                                                 "c.contract_id = g.contract_id where c.client_id = " + ledger().other);
    // Other tests link the same service, so its links are cleared first; otherwise the priorities
    // would not start at 1.
    exec(su.get(), "delete from accounts_services where service_id = " + service);
    PGconnPtr c = loginAs(ledger().oper, kPass);
    ASSERT_TRUE(c);
    // Shows the payers of the service in order of priority, one letter for each account, as in
    // "a1,b2,c3". A payer that is none of the three would give null, which string_agg leaves out.
    const auto priorities = [&] {
        return scalar(su.get(), "select string_agg(case account_id when " + first + " then 'a' when " + second
                                    + " then 'b' when " + third + " then 'c' end || priority, ',' order by priority) "
                                      "from accounts_services where service_id = " + service);
    };
    // One call for each account in turn, so the order of the calls decides the priorities.
    for (const std::string &acc : {first, second, third})
        exec(c.get(), "call bvx_acc.link_account_services(" + acc + ", array[" + service + "]::bigint[])");
    EXPECT_EQ(priorities(), "a1,b2,c3");
    // Linking again changes nothing; unlinking the first moves the others up.
    exec(c.get(), "call bvx_acc.link_account_services(" + second + ", array[" + service + "]::bigint[])");
    // The array is the complete set of services wanted for the account, so an empty one removes
    // its link.
    exec(c.get(), "call bvx_acc.link_account_services(" + first + ", array[]::bigint[])");
    EXPECT_EQ(priorities(), "b1,c2");
    // The service must belong to the account's own client; the check applies even to a caller who
    // has the right to link.
    EXPECT_EQ(failure(c.get(), "call bvx_acc.link_account_services(" + first + ", array[" + foreign + "]::bigint[])").second,
              "Услуга принадлежит другому клиенту");
    PGconnPtr plain = loginAs(ledger().plain, kPass);
    EXPECT_EQ(failure(plain.get(), "call bvx_acc.link_account_services(" + first + ", array[" + service + "]::bigint[])")
                  .second,
              "Недостаточно прав: link_account (E)");
}

TEST(AccountLedger, CreditLimitsAreUniqueByDateInTheDatabaseAndADefaultCarriesAValue)
{
    PGconnPtr su = connectTestDb();
    const std::string acc = newAccount(su.get(), ledger().client, "S");
    PGconnPtr c = loginAs(ledger().oper, kPass);
    ASSERT_TRUE(c);
    // The arguments are the row id (null for a new row), scheme, account (null for the scheme's
    // default), date and value. Returns the error message, or an empty string when the call
    // succeeded.
    const auto save = [&](const std::string &args) {
        return failure(c.get(), "select bvx_acc.save_credit_limit(" + args + ")").second;
    };
    // This row has no account and so is the default; nothing stands behind it to supply a value,
    // hence null is refused.
    EXPECT_EQ(save("null, 1, null, date '2026-03-01', null"), "Укажите значение кредитного лимита");
    EXPECT_EQ(save("null, 1, null, date '2026-03-01', 500"), "");
    // The second default for the same scheme and date is refused although both have a null
    // account, so nulls count as equal here, unlike in a plain SQL unique constraint.
    EXPECT_EQ(save("null, 1, null, date '2026-03-01', 600"), "На указанную дату сумма уже определена. Укажите другую дату");
    // An account row may leave the value to the default; the same date of another scheme is another row.
    EXPECT_EQ(save("null, 1, " + acc + ", date '2026-03-01', null"), "");
    // The clash counts although the stored row has no value: scheme, account and date make the
    // key, not the sum.
    EXPECT_EQ(save("null, 1, " + acc + ", date '2026-03-01', 10"), "На указанную дату сумма уже определена. Укажите другую дату");
    EXPECT_EQ(save("null, 2, " + acc + ", date '2026-03-01', 10"), "");
    // Editing a row without changing its scheme and date is accepted.
    const std::string id = scalar(su.get(), "select zntrs_acc_qty_lmt_id from zntrs_acc_qty_lmt where payment_scheme_id = 2 "
                                            "and account_id = " + acc);
    // The row keeps its own key, so the uniqueness check must not take it for its own duplicate.
    EXPECT_EQ(save(id + ", 2, " + acc + ", date '2026-03-01', 20"), "");
    EXPECT_EQ(scalar(su.get(), "select qty_lmt from zntrs_acc_qty_lmt where zntrs_acc_qty_lmt_id = " + id), "20");
    // By now the account has rows under schemes 1 and 2, and the function must answer 2.
    EXPECT_EQ(scalar(c.get(), "select bvx_acc.credit_limit_scheme(" + acc + ")"), "2");
    // The date is free, so uniqueness is not the reason for the refusal: staff have no grant to
    // insert past the routine.
    EXPECT_EQ(failure(c.get(), "insert into zntrs_acc_qty_lmt (payment_scheme_id, account_id, on_date) values (1, " + acc
                                   + ", date '2026-04-01')")
                  .first,
              "42501");
    PGconnPtr plain = loginAs(ledger().plain, kPass);
    EXPECT_EQ(failure(plain.get(), "call bvx_acc.delete_credit_limit(" + id + ")").second,
              "Недостаточно прав: zntrs_acc_qty_lmt (D)");
    // The row survived the refused call above, so the operator's deletion is what makes the count
    // 0.
    exec(c.get(), "call bvx_acc.delete_credit_limit(" + id + ")");
    EXPECT_EQ(scalar(su.get(), "select count(*) from zntrs_acc_qty_lmt where zntrs_acc_qty_lmt_id = " + id), "0");
}

TEST(AccountLedger, PaymentsPayOffPromisesOldestFirstAndDeletingPromisesIsAllOrNothing)
{
    PGconnPtr su = connectTestDb();
    const std::string acc = newAccount(su.get(), ledger().client, "S");
    PGconnPtr c = loginAs(ledger().oper, kPass);
    ASSERT_TRUE(c);
    // The sum is rounded on saving: the promise counts as paid in full at 100.00 below. The text
    // 'T-1' labels it in the state list.
    const std::string first = scalar(c.get(), "select bvx_acc.save_promise(null, " + acc
                                                  + ", localtimestamp + interval '1 day', 100.004, 'T-1', null)");
    const std::string second = scalar(c.get(), "select bvx_acc.save_promise(null, " + acc
                                                   + ", localtimestamp + interval '2 days', 50, 'T-2', null)");
    // Saved last but dated yesterday, so an order by date and an order by id give different
    // results.
    const std::string overdue = scalar(c.get(), "select bvx_acc.save_promise(null, " + acc
                                                    + ", localtimestamp - interval '1 day', 10, 'T-3', null)");
    // Each promise is shown as label, state and paid sum. In the values below state 0 goes with
    // nothing paid, 2 with nothing paid and the date past, 3 with a part paid and 1 with the whole
    // sum paid.
    const auto states = [&] {
        return scalar(su.get(), "select string_agg(info || ':' || state || ':' || paid_promise_sum, ',' order by info) "
                                "from account_promises where account_id = " + acc);
    };
    // The overdue promise is the oldest by date: it is paid first.
    EXPECT_EQ(states(), "T-1:0:0.00,T-2:0:0.00,T-3:2:0.00");
    // The 70 first closes T-3 with 10, and the remaining 60 go to T-1, which still lacks 40.
    op(su.get(), acc, "2099-01-01 00:00:00", "70", "payment_doc_id=9501");
    EXPECT_EQ(states(), "T-1:3:60.00,T-2:0:0.00,T-3:1:10.00");
    // The 45 is split again: 40 completes T-1 and 5 begins T-2.
    op(su.get(), acc, "2099-01-02 00:00:00", "45", "payment_doc_id=9502");
    // A charge must not take back what the payments have already covered, so the states stay as
    // they were.
    op(su.get(), acc, "2099-01-03 00:00:00", "-500");
    EXPECT_EQ(states(), "T-1:1:100.00,T-2:3:5.00,T-3:1:10.00");
    // The split is also kept for each payment document: 60.00 + 40.00 make the 100.00 of T-1.
    EXPECT_EQ(scalar(su.get(), "select string_agg(payment_doc_id || '=' || payment_sum, ',' order by payment_doc_id) "
                               "from account_promises_payment_docs where account_promise_id = " + first),
              "9501=60.00,9502=40.00");
    // A sum of zero is treated like a missing one.
    EXPECT_EQ(failure(c.get(), "select bvx_acc.save_promise(null, " + acc + ", localtimestamp, 0, 'x', null)").second,
              "Укажите сумму обещанного платежа");
    EXPECT_EQ(failure(c.get(), "insert into account_promises (account_id, promise_date, promise_sum) values (" + acc
                                   + ", localtimestamp, 1)")
                  .first,
              "42501");
    // A refused deletion deletes none; an allowed one takes all the listed promises at once.
    PGconnPtr plain = loginAs(ledger().plain, kPass);
    EXPECT_EQ(failure(plain.get(), "call bvx_acc.delete_promises(array[" + first + ", " + second + "]::bigint[])").second,
              "Недостаточно прав: account_promises (D)");
    // All three promises are still there after the refusal, including the two that were listed.
    EXPECT_EQ(scalar(su.get(), "select count(*) from account_promises where account_id = " + acc), "3");
    // With T-1 and T-3 gone, the 115 they had shared with T-2 is free again and covers its whole
    // 50.
    exec(c.get(), "call bvx_acc.delete_promises(array[" + first + ", " + overdue + "]::bigint[])");
    // The payments now go to the promise that is left.
    EXPECT_EQ(states(), "T-2:1:50.00");
}

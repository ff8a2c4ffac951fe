// What a payment does with its amount: one asked to link itself pays the open bills of its account
// oldest first, exactly as far as it goes, and a second try moves nothing; the resource card's
// negative amount is taken back from the account as a debit, its zero books nothing; NaN and the
// infinities are refused by every routine that books money, with a message and nothing left.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

#include <string>

using namespace bvxtest;

namespace {

const std::string kClient = "(select client_id from clients where export_code = 'EX-2001')";

std::string newAccount(PGconn *su, const char *cat = "D")
{
    return scalar(su, std::string("insert into accounts (client_id, account_cat, name, currency) select ") + kClient
                          + ", '" + cat + "', 'СУМ-' || nextval('accounts_seq'), 'RUB' returning account_id");
}

std::string newBill(PGconn *su, const std::string &acc, const char *billDate, const char *total)
{
    return scalar(su, "insert into bills (client_id, contract_id, account_id, doc_type_id, begin_date, end_date,"
                      " bill_date, total_sum, bill_number, bill_base) select a.client_id,"
                      " (select min(cc.contract_id) from client_contracts cc where cc.client_id = a.client_id),"
                      " a.account_id, 201, timestamp '" + std::string(billDate) + "' - interval '1 month', timestamp '"
                          + billDate + "' - interval '1 day', timestamp '" + billDate + "', " + total +
                          ", 'СУМ-' || nextval('bills_seq'), 'Услуги' from accounts a where a.account_id = " + acc +
                          " returning bill_id");
}

// "payed_sum/state" of a bill.
std::string billState(PGconn *c, const std::string &bill)
{
    return scalar(c, "select b.payed_sum || '/' || coalesce((select string_agg(t.code, ',') from bill_states s"
                     " join bill_state_types t on t.bill_state_type_id = s.bill_state_type_id"
                     " where s.bill_id = b.bill_id and t.code in ('PAYED', 'SOMEPAYED')), '-')"
                     " from bills b where b.bill_id = " + bill);
}

std::string lastPaymentRest(PGconn *c, const std::string &acc)
{
    return scalar(c, "select rest_payment_sum from payment_docs where account_id = " + acc
                         + " order by payment_doc_id desc limit 1");
}

} // namespace

TEST(PaymentAmounts, AnAutoLinkedPaymentPaysItsAccountsOpenBillsOldestFirst)
{
    PGconnPtr su = connectTestDb();
    const std::string acc = newAccount(su.get());
    const std::string other = newAccount(su.get());
    // Made out of date order, so that the order of ids is not the order of payment.
    const std::string nov = newBill(su.get(), acc, "2026-11-01", "50.00");
    const std::string oct = newBill(su.get(), acc, "2026-10-01", "100.00");
    const std::string dec = newBill(su.get(), acc, "2026-12-01", "30.00");
    const std::string foreign = newBill(su.get(), other, "2026-09-01", "70.00");
    // Without the flag the payment stays unbound.
    exec(su.get(), "call reg_payment(" + acc + ", timestamp '2026-12-05 10:00', 15.00, 'RUB', '1', 'Без связи')");
    EXPECT_EQ(billState(su.get(), oct), "0/-");
    EXPECT_EQ(lastPaymentRest(su.get(), acc), "15.00");
    // 120.00: October's 100.00 in full, 20.00 of November's 50.00, nothing for December or the
    // bill of the client's other account.
    exec(su.get(), "call reg_payment(" + acc + ", timestamp '2026-12-05 11:00', 120.00, 'RUB', '1', 'Оплата',"
                   " true, null, true)");
    EXPECT_EQ(billState(su.get(), oct), "100.00/PAYED");
    EXPECT_EQ(billState(su.get(), nov), "20.00/SOMEPAYED");
    EXPECT_EQ(billState(su.get(), dec), "0/-");
    EXPECT_EQ(billState(su.get(), foreign), "0/-");
    EXPECT_EQ(lastPaymentRest(su.get(), acc), "0.00");
    // Linking it again by hand finds nothing left to move.
    exec(su.get(), "call auto_link_free_payment(" +
                       scalar(su.get(), "select max(payment_doc_id) from payment_docs where account_id = " + acc) + ")");
    EXPECT_EQ(scalar(su.get(), "select string_agg(bill_id || '=' || link_sum, ' ' order by bill_id) from payment_bill_links"
                               " where bill_id in (" + oct + ", " + nov + ", " + dec + ", " + foreign + ")"),
              nov + "=20.00 " + oct + "=100.00");
    // The cash desk's payment on the account links itself too: 30.00 of November, 10.00 of December.
    exec(su.get(), "call bvx_cashdesk.pay_account(" + acc + ", timestamp '2026-12-06 10:00', 40.00, '1', 'Касса')");
    EXPECT_EQ(billState(su.get(), nov), "50.00/PAYED");
    EXPECT_EQ(billState(su.get(), dec), "10.00/SOMEPAYED");
    EXPECT_EQ(lastPaymentRest(su.get(), acc), "0.00");
    // The money on the account is the three payments, linked or not.
    EXPECT_EQ(scalar(su.get(), "select balance from accounts where account_id = " + acc), "175.00");
}

// A bill without a client of its own belongs to its contract's client: an auto-linked payment pays
// it, and not one of the same account whose contract is another client's.
TEST(PaymentAmounts, AnAutoLinkedPaymentFindsABillWithoutAClientByItsContract)
{
    PGconnPtr su = connectTestDb();
    const std::string acc = newAccount(su.get());
    const auto bill = [&](const std::string &contract, const char *total) {
        return scalar(su.get(), "insert into bills (client_id, contract_id, account_id, doc_type_id, begin_date, end_date, bill_date,"
                                " total_sum, bill_number, bill_base) values (null, " + contract + ", " + acc +
                                    ", 201, timestamp '2026-10-01', timestamp '2026-10-31', timestamp '2026-11-01', " + total +
                                    ", 'СУМ-' || nextval('bills_seq'), 'Услуги') returning bill_id");
    };
    const std::string own = bill("(select min(contract_id) from client_contracts where client_id = " + kClient + ")", "40.00");
    const std::string foreign =
        bill("(select min(contract_id) from client_contracts where client_id <> " + kClient + ")", "40.00");
    exec(su.get(), "call reg_payment(" + acc + ", timestamp '2026-12-05 11:00', 25.00, 'RUB', '1', 'Оплата', true, null, true)");
    EXPECT_EQ(billState(su.get(), own), "25.00/SOMEPAYED");
    EXPECT_EQ(billState(su.get(), foreign), "0/-");
    EXPECT_EQ(lastPaymentRest(su.get(), acc), "0.00");
    // Linked again: nothing left to move.
    exec(su.get(), "call auto_link_free_payment(" +
                       scalar(su.get(), "select max(payment_doc_id) from payment_docs where account_id = " + acc) + ")");
    EXPECT_EQ(scalar(su.get(), "select string_agg(bill_id || '=' || link_sum, ' ') from payment_bill_links where bill_id in ("
                                   + own + ", " + foreign + ")"),
              own + "=25.00");
    EXPECT_EQ(scalar(su.get(), "select balance from accounts where account_id = " + acc), "25.00");
}

TEST(PaymentAmounts, TheResourceCardTakesANegativeAmountBackAndBooksNothingForZero)
{
    PGconnPtr su = connectTestDb();
    const std::string acc = newAccount(su.get());
    auto card = [&](const std::string &sum) {
        return "call bvx_add_account_payment(" + acc + ", " + sum + ", timestamp '2026-12-03 09:00', ' возврат ')";
    };
    exec(su.get(), card("-40.25"));
    EXPECT_EQ(scalar(su.get(), "select oper_type || oper_subtype || '/' || qty_sum || '/' || remark || '/'"
                               " || coalesce(payment_doc_id::text, '-') from joper where account_id = " + acc),
              "OR/-40.25/возврат/-");
    EXPECT_EQ(scalar(su.get(), "select count(*) from payment_docs where account_id = " + acc), "0");
    exec(su.get(), card("75.50"));
    EXPECT_EQ(scalar(su.get(), "select balance from accounts where account_id = " + acc), "35.25");
    for (const char *none : {"0", "0.000", "null"}) {
        const auto f = failure(su.get(), card(none));
        EXPECT_NE(f.second.find("Сумма платежа не указана"), std::string::npos) << none << " -> " << f.second;
    }
    EXPECT_EQ(scalar(su.get(), "select count(*) || '/' || sum(qty_sum) from joper where account_id = " + acc), "2/35.25");
}

TEST(PaymentAmounts, NonFiniteAmountsAreRefusedByEveryRoutineThatBooksMoney)
{
    PGconnPtr su = connectTestDb();
    const std::string acc = newAccount(su.get());
    const std::string bill = newBill(su.get(), acc, "2026-11-01", "100.00");
    const struct {
        std::string head, tail, message;
    } routines[] = {
        {"call reg_payment(" + acc + ", timestamp '2026-12-01', ", ", 'RUB', '1', 'x')",
         "Сумма платежа должна быть конечным числом"},
        {"call bvx_cashdesk.pay_account(" + acc + ", timestamp '2026-12-01', ", ", '1', 'x')",
         "Сумма платежа должна быть конечным числом"},
        {"call bvx_cashdesk.pay_bill(" + bill + ", timestamp '2026-12-01', ", ", '1', 'x')",
         "Сумма платежа должна быть конечным числом"},
        {"call bvx_add_account_payment(" + acc + ", ", ", null, 'x')", "Сумма платежа должна быть конечным числом"},
        {"select bvx_payments.reg_debit_bill(" + acc + ", date '2026-12-01', 'x', ", ")",
         "Сумма возврата должна быть конечным числом"},
        {"call bvx_acc.set_charge(" + acc + ", ", ", timestamp '2026-12-01', 'x')",
         "Сумма начисления должна быть конечным числом"},
        {"call set_start_balance_by_acc(" + acc + ", ", ", date '2026-12-01')", "Начальная сумма должна быть конечным числом"},
        {"select bvx_payments.reg_free_payment(" + kClient + ", timestamp '2026-12-01', '1', 'x', ",
         ", 'RUB', true, null, false)", "Сумма платежа должна быть конечным числом"},
    };
    for (const auto &r : routines)
        for (const char *v : {"'NaN'", "'Infinity'", "'-Infinity'"}) {
            const std::string sql = r.head + v + "::numeric" + r.tail;
            const auto f = failure(su.get(), sql);
            EXPECT_NE(f.second.find(r.message), std::string::npos) << sql << " -> " << f.second;
        }
    EXPECT_EQ(scalar(su.get(), "select count(*) from joper where account_id = " + acc), "0");
    EXPECT_EQ(scalar(su.get(), "select count(*) from payment_docs where client_id = " + kClient
                                   + " and payment_dt = timestamp '2026-12-01'"),
              "0");
    EXPECT_EQ(billState(su.get(), bill), "0/-");
}

// A payment file's lines take the VAT rate in effect when the file is processed, read once for
// the run; the run leaves no rate behind, so a payment booked after it reads the parameter again,
// and processing the file a second time books nothing more.
TEST(PaymentAmounts, AFilesPaymentsTakeTheVatRateOfTheirRunAndLeaveItBehind)
{
    PGconnPtr su = connectTestDb();
    exec(su.get(), "insert into global_params (param_code, value) values ('payment_nds_percent', '10')");
    const std::string file = scalar(su.get(), "insert into payment_files (name, payment_code, file_hash) "
                                              "values ('nds.txt', 'BK', md5('nds.txt')) returning payment_file_id");
    exec(su.get(), "insert into payment_file_lines (payment_file_id, account_no, summ, create_dt, reestr_num) values ("
                       + file + ", 'ЛС-102014', 110.00, timestamp '2026-12-10 10:00:00', 'N1'), (" + file
                       + ", 'ЛС-102014', 55.55, timestamp '2026-12-10 11:00:00', 'N2')");
    const std::string docs = "select string_agg(d.payment_sum || '+' || d.nds_sum, ' ' order by l.reestr_num) "
                             "from payment_file_lines l join payment_docs d on d.payment_doc_id = l.payment_doc_id "
                             "where l.payment_file_id = " + file;
    exec(su.get(), "call import_payments.process_file(" + file + ")");
    EXPECT_EQ(scalar(su.get(), docs), "100.00+10.00 50.50+5.05");
    EXPECT_EQ(scalar(su.get(), "select count(*) from payment_run_rates"), "0");
    exec(su.get(), "call import_payments.process_file(" + file + ")");
    EXPECT_EQ(scalar(su.get(), docs), "100.00+10.00 50.50+5.05");

    exec(su.get(), "update global_params set value = '0' where param_code = 'payment_nds_percent'");
    const std::string acc = scalar(su.get(), "select account_id from accounts where name = 'ЛС-102014'");
    exec(su.get(), "call reg_payment(" + acc + ", localtimestamp(0), 12.34, 'RUB', '1', 'После файла')");
    EXPECT_EQ(scalar(su.get(), "select payment_sum || '+' || nds_sum from payment_docs where account_id = " + acc
                                   + " order by payment_doc_id desc limit 1"),
              "12.34+0.00");
}

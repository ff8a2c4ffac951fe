// The cash desk's routines: bar codes of bills, the search of bills by bar code or number within a
// period, paying a bill (bound up to its rest, exactly) or an account, and queueing a failed
// fiscalisation again.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

const char *kPass = "Start-pass1";

struct Desk {
    std::string oper = roleName("desk_oper");
    std::string plain = roleName("desk_plain");
};

Desk &desk()
{
    static Desk d = [] {
        Desk x;
        PGconnPtr su = connectTestDb();
        createRole(su.get(), x.oper, kPass);
        createRole(su.get(), x.plain, kPass);
        addPerson(su.get(), x.oper, "Кассова",
                  std::stoi(scalar(su.get(), "select personal_group_id from personal_groups where name = 'Операторы'")));
        addPerson(su.get(), x.plain, "Простова");
        return x;
    }();
    return d;
}

// A fresh bill of 1000.00 on a demo service group with an account, for the period of November.
std::string newBill(PGconn *su, const std::string &number, const char *begin = "2026-11-01",
                    const char *end = "2026-11-30", int docType = 201)
{
    return scalar(su, "insert into bills (contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date,"
                      " total_sum, bill_number, bill_base)"
                      " select sg.contract_id, sg.service_group_id, " + std::to_string(docType) + ", timestamp '" + begin +
                          "', timestamp '" + end + "', timestamp '2026-12-01', 1000.00, '" + number +
                          "', 'Услуги' from service_groups sg where sg.account_id is not null"
                          " order by sg.service_group_id limit 1 returning bill_id");
}

std::string found(PGconn *c, const std::string &args)
{
    return scalar(c, "select coalesce(string_agg(bill_id::text, ',' order by bill_id), '-') from bvx_cashdesk.find_bills(" +
                         args + ")");
}

} // namespace

TEST(CashDesk, BarCodeCarriesTheBillIdWithACheckDigit)
{
    PGconnPtr su = connectTestDb();
    EXPECT_EQ(scalar(su.get(), "select bill_barcode(1234)"), "2900000012349");
    EXPECT_EQ(scalar(su.get(), "select barcode2id(' 2900000012349 ')"), "1234");
    // A wrong check digit, another prefix, letters or a short code find nothing.
    for (const char *bad : {"2900000012347", "2000000012349", "29000000123a9", "12347", ""})
        EXPECT_EQ(scalar(su.get(), std::string("select coalesce(barcode2id('") + bad + "')::text, 'null')"), "null") << bad;
}

TEST(CashDesk, ABarCodeFindsItsBillInAnyPeriodANumberOnlyWithinThePeriod)
{
    PGconnPtr su = connectTestDb();
    PGconnPtr c = loginAs(desk().oper, kPass);
    ASSERT_TRUE(c);
    const std::string nov = newBill(su.get(), "КД-1");
    const std::string wide = newBill(su.get(), "КД-2", "2026-10-15", "2026-11-30");
    const std::string act = newBill(su.get(), "КД-1", "2026-11-01", "2026-11-30", 202);
    const std::string inNov = "timestamp '2026-11-01', timestamp '2026-11-30 23:59:59'";
    EXPECT_EQ(found(c.get(), "barcode2id(bill_barcode(" + nov + ")), null, " + inNov), nov);
    // A bar code names one bill: found whatever its period, also one starting before the chosen.
    EXPECT_EQ(found(c.get(), "barcode2id(bill_barcode(" + wide + ")), null, " + inNov), wide);
    EXPECT_EQ(found(c.get(), "barcode2id(bill_barcode(" + wide + ")), null, timestamp '2027-01-01', "
                             "timestamp '2027-01-31'"), wide);
    EXPECT_EQ(found(c.get(), "barcode2id(bill_barcode(" + wide + ")), null, null, null"), wide);
    // A number repeats over periods: the period still chooses among them.
    EXPECT_EQ(found(c.get(), "null, 'КД-2', " + inNov), "-");
    EXPECT_EQ(found(c.get(), "null, 'КД-2', timestamp '2026-10-01', timestamp '2026-11-30 23:59:59'"), wide);
    // The act's type is a secondary one: a number finds only the bill.
    EXPECT_EQ(found(c.get(), "null, 'КД-1', " + inNov), nov);
    EXPECT_EQ(found(c.get(), "barcode2id(bill_barcode(" + act + ")), null, " + inNov), act);
    EXPECT_EQ(found(c.get(), "null, null, null, null"), "-");
}

TEST(CashDesk, PayingABillBindsUpToItsRestExactly)
{
    PGconnPtr su = connectTestDb();
    PGconnPtr c = loginAs(desk().oper, kPass);
    ASSERT_TRUE(c);
    const std::string bill = newBill(su.get(), "КД-10");
    const std::string acc = scalar(su.get(), "select account_id from bvx_cashdesk.find_bills(" + bill + ", null, null, null)");
    const std::string before = scalar(su.get(), "select balance from accounts where account_id = " + acc);
    auto pay = [&](const char *sum) {
        return "call bvx_cashdesk.pay_bill(" + bill + ", timestamp '2026-12-02 10:00', " + sum + ", '1', 'Оплата')";
    };
    auto state = [&] {
        return scalar(c.get(), "select b.payed_sum || '/' || coalesce((select string_agg(t.code, ',') from bill_states s"
                               " join bill_state_types t on t.bill_state_type_id = s.bill_state_type_id"
                               " where s.bill_id = b.bill_id and t.code in ('PAYED', 'SOMEPAYED')), '-') || '/' ||"
                               " (select rest_sum from bvx_cashdesk.find_bills(b.bill_id, null, null, null))"
                               " from bills b where b.bill_id = " + bill);
    };
    exec(c.get(), pay("300.10"));
    EXPECT_EQ(state(), "300.10/SOMEPAYED/699.90");
    // More than the rest: the bill takes its rest, the account the whole payment.
    exec(c.get(), pay("700.00"));
    EXPECT_EQ(state(), "1000.00/PAYED/0.00");
    EXPECT_EQ(scalar(su.get(), "select balance - " + before + " from accounts where account_id = " + acc), "1000.10");
    // Before the bill's date, without a sum or without the right: refused, nothing booked.
    EXPECT_NE(failure(c.get(), "call bvx_cashdesk.pay_bill(" + bill + ", timestamp '2026-11-30', 1, '1', 'x')")
                  .second.find("раньше даты счёта"),
              std::string::npos);
    EXPECT_FALSE(failure(c.get(), pay("-5")).first.empty());
    PGconnPtr p = loginAs(desk().plain, kPass);
    ASSERT_TRUE(p);
    EXPECT_FALSE(failure(p.get(), pay("1")).first.empty());
    EXPECT_EQ(scalar(su.get(), "select count(*) from payment_docs where account_id = " + acc +
                                   " and payment_dt = timestamp '2026-12-02 10:00'"),
              "2");
}

// A bill paid at the desk is a document that can still take money: a storno document, a stornoed
// bill or one paid in full refuses the payment, which is not booked on the account without its link.
TEST(CashDesk, AStornoOrAFullyPaidDocumentTakesNoPayment)
{
    PGconnPtr su = connectTestDb();
    PGconnPtr c = loginAs(desk().oper, kPass);
    ASSERT_TRUE(c);
    const std::string stornoed = newBill(su.get(), "КД-40");
    exec(su.get(), "call bvx_storno.storno_bill(" + stornoed + ", timestamp '2026-12-01')");
    const std::string storno = scalar(su.get(), "select bill_id from bills where storno_bill_id = " + stornoed);
    const std::string paid = newBill(su.get(), "КД-41");
    exec(c.get(), "call bvx_cashdesk.pay_bill(" + paid + ", timestamp '2026-12-02 10:00', 1000.00, '1', 'Оплата')");
    const std::string acc = scalar(su.get(), "select account_id from bvx_cashdesk.find_bills(" + paid + ", null, null, null)");
    const std::string before = scalar(su.get(), "select count(*) || '/' || balance from accounts a join payment_docs d"
                                                " on d.account_id = a.account_id where a.account_id = " + acc +
                                                " group by a.balance");
    const struct {
        std::string bill, message;
    } cases[] = {
        {storno, "является сторнирующим"},
        {stornoed, "сторнирован: оплата невозможна"},
        {paid, "оплачен полностью"},
    };
    for (const auto &k : cases) {
        const auto f = failure(c.get(), "call bvx_cashdesk.pay_bill(" + k.bill + ", timestamp '2026-12-03 10:00', 500.00,"
                                        " '1', 'Оплата')");
        EXPECT_NE(f.second.find(k.message), std::string::npos) << k.bill << " -> " << f.second;
    }
    EXPECT_EQ(scalar(su.get(), "select count(*) || '/' || balance from accounts a join payment_docs d"
                               " on d.account_id = a.account_id where a.account_id = " + acc + " group by a.balance"),
              before);
    EXPECT_EQ(scalar(su.get(), "select count(*) from payment_bill_links where bill_id in (" + storno + ", " + stornoed + ")"),
              "0");
}

TEST(CashDesk, OnlyAFailedFiscalisationIsQueuedAgain)
{
    PGconnPtr su = connectTestDb();
    PGconnPtr c = loginAs(desk().oper, kPass);
    ASSERT_TRUE(c);
    const std::string bill = newBill(su.get(), "КД-20");
    exec(c.get(), "call bvx_cashdesk.pay_bill(" + bill + ", timestamp '2026-12-03 10:00', 10, '1', 'Оплата')");
    const std::string doc = scalar(c.get(), "select bvx_payments.get_last_payment_doc_id()");
    auto again = [&] { return failure(c.get(), "call payment_doc_reg_fiscal(" + doc + ", null, 0)"); };
    // No attempt yet, one in progress, or "FAIL" in capitals: refused.
    EXPECT_FALSE(again().first.empty());
    exec(su.get(), "insert into fiscal_docs (payment_doc_id, status) values (" + doc + ", 'FAIL')");
    EXPECT_FALSE(again().first.empty());
    exec(su.get(), "insert into fiscal_docs (payment_doc_id, status, create_dt) values (" + doc +
                       ", 'fail', localtimestamp(0) + interval '1 minute')");
    EXPECT_TRUE(again().first.empty()) << again().second;
    EXPECT_EQ(scalar(c.get(), "select string_agg(status, ',' order by fiscal_doc_id) from"
                              " bvx_cashdesk.fiscal_docs_list(null, null, " + doc + ")"),
              "FAIL,fail,new");
    // The staff cannot write the table themselves.
    EXPECT_FALSE(failure(c.get(), "update fiscal_docs set status = 'done' where payment_doc_id = " + doc).first.empty());

    // The repeat is a write of the fiscal documents: without their right it is refused, whatever
    // the command's own right, and nothing is queued.
    exec(su.get(), "insert into fiscal_docs (payment_doc_id, status, create_dt) values (" + doc +
                       ", 'fail', localtimestamp(0) + interval '2 minutes')");
    const std::string deny = "update app_sec s set permission = %s from app_sec_objects o, personal_groups g"
                             " where o.obj_id = s.obj_id and o.obj_code = 'fiscal_docs' and s.verb = 'C'"
                             " and g.personal_group_id = s.personal_group_id and g.name = 'Операторы'";
    const auto set = [&](const char *v) {
        std::string q = deny;
        q.replace(q.find("%s"), 2, v);
        exec(su.get(), q);
    };
    set("0");
    const auto refused = again();
    set("1");
    EXPECT_NE(refused.second.find("fiscal_docs (C)"), std::string::npos) << refused.second;
    EXPECT_EQ(scalar(su.get(), "select string_agg(status, ',' order by fiscal_doc_id) from fiscal_docs"
                               " where payment_doc_id = " + doc),
              "FAIL,fail,new,fail");
    EXPECT_TRUE(again().first.empty()) << again().second;
}

// A bill pays on its account only when its payment plan says so; no plan, or a plan without the
// mark, pays the bill.
TEST(CashDesk, ThePaymentPlanDecidesWhetherTheAccountOrTheBillIsPaid)
{
    PGconnPtr su = connectTestDb();
    PGconnPtr c = loginAs(desk().oper, kPass);
    ASSERT_TRUE(c);
    const std::string bill = newBill(su.get(), "КД-30");
    auto onAccount = [&] { return scalar(c.get(), "select bvx_cashdesk.bill_no_reg_account(" + bill + ")"); };
    EXPECT_EQ(onAccount(), "0");
    for (const char *flag : {"1", "0"}) {
        exec(su.get(), std::string("update bills set payment_plan_id = (select payment_plan_id from payment_plans"
                                   " where no_reg_account = ") + flag + " order by payment_plan_id limit 1) where bill_id = " + bill);
        EXPECT_EQ(onAccount(), flag);
    }
    EXPECT_EQ(scalar(c.get(), "select bvx_cashdesk.bill_no_reg_account(-1)"), "0");
    // The cashier cannot change a plan.
    EXPECT_FALSE(failure(c.get(), "update payment_plans set no_reg_account = 1").first.empty());
}

// The phone comes from the first source that has one: the client's parameter, else the work and
// fax contacts in that order; the address is the client's postal one.
TEST(CashDesk, TheClientsPhoneComesFromTheFirstSourceThatHasOne)
{
    PGconnPtr su = connectTestDb();
    PGconnPtr c = loginAs(desk().oper, kPass);
    ASSERT_TRUE(c);
    const std::string client =
        scalar(su.get(), "insert into clients (code, name, postal_address_fmt) values ('КАССА-ТЕЛ', 'Тел', "
                         "'Москва, ул. Тверская, 1') returning client_id");
    auto info = [&] {
        return scalar(c.get(), "select coalesce(phone, '-') || '|' || coalesce(address, '-') from bvx_cashdesk.client_info(" +
                                   client + ")");
    };
    EXPECT_EQ(info(), "-|Москва, ул. Тверская, 1");
    exec(su.get(), "insert into client_contacts (client_id, param_code, value) values (" + client + ", 'PHONE.FAX', '222'), (" +
                       client + ", 'WORK.PHONE', '111'), (" + client + ", 'PHONE', '999')");
    EXPECT_EQ(info(), "111, 222|Москва, ул. Тверская, 1");
    exec(su.get(), "insert into client_params (client_id, param_code, value) values (" + client + ", 'C_PHONE', '+7 000')");
    EXPECT_EQ(info(), "+7 000|Москва, ул. Тверская, 1");
    // Sources are data, not SQL: a quote in a code finds nothing.
    EXPECT_EQ(scalar(c.get(), "select coalesce(get_client_param_f(" + client + ", 'x''; select 1 --|client_contacts$'''), '-')"),
              "-");
}

// A storno follows the right the documents' screens ask ("storno_bill", create) as well as its own:
// denied to the operators, their storno is refused and makes no document; with no row deciding it
// goes through.
TEST(CashDesk, AStornoHoldsToTheScreensRightToo)
{
    PGconnPtr su = connectTestDb();
    PGconnPtr c = loginAs(desk().oper, kPass);
    ASSERT_TRUE(c);
    const std::string bill = newBill(su.get(), "КД-СТ-1");
    exec(su.get(), "insert into app_sec_objects (application_id, obj_name, obj_code, verbs)"
                   " select null, 'Сторнирование счетов', 'storno_bill', 'C'"
                   " where not exists (select 1 from app_sec_objects where obj_code = 'storno_bill');"
                   "insert into app_sec (personal_group_id, obj_id, verb, permission)"
                   " select g.personal_group_id, o.obj_id, 'C', 0 from personal_groups g, app_sec_objects o"
                   " where g.name = 'Операторы' and o.obj_code = 'storno_bill'");
    const std::string storno = "call bvx_storno.storno_bill(" + bill + ", timestamp '2026-12-01')";
    const std::string made = "select count(*) from bills where storno_bill_id = " + bill;
    EXPECT_NE(failure(c.get(), storno).second.find("storno_bill (C)"), std::string::npos);
    EXPECT_EQ(scalar(su.get(), made), "0");
    exec(su.get(), "delete from app_sec s using app_sec_objects o where o.obj_id = s.obj_id and o.obj_code = 'storno_bill'");
    EXPECT_EQ(failure(c.get(), storno).second, "");
    EXPECT_EQ(scalar(su.get(), made), "1");
}

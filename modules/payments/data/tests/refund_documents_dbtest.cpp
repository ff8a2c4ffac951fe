// Money that leaves an account by a refund, and money a credit note gives back, as the demo
// operator books them: a refund is a debit document paid at once by the payments' rests (then
// credit notes, then the balance no payment holds), so that what was refunded is never linked to
// a bill again; a credit note settles the open documents of its account oldest first. After each
// step the open documents add up to what the account owes, and a second run moves nothing.
#include "payments/data/payment_links.h"
#include "payments/data/payment_routines.h"

#include "error_text.h"
#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include "base/db_connection.h"

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

class RefundDocuments : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bvxtest::renewTestDatabase();
        c = bvxtest::connectTestDb();
        exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
        const std::string fx = scalar(c.get(), "select cc.client_id || ',' || cc.contract_id || ',' || min(sg.service_group_id) "
                                               "from client_contracts cc join service_groups sg on sg.contract_id = cc.contract_id "
                                               "where cc.export_code = 'CNT-2001' group by cc.client_id, cc.contract_id");
        const QStringList f = QString::fromStdString(fx).split(u',');
        client = f[0].toLongLong();
        contract = f[1].toLongLong();
        group = f[2].toLongLong();
        account = std::stoll(scalar(c.get(), "insert into accounts (client_id, account_cat, name, currency) values ("
                                                 + std::to_string(client) + ", 'D', 'ВЗ-' || nextval('accounts_seq'), 'RUB') "
                                                 "returning account_id"));
        acc = std::to_string(account);
        auto d = bvxtest::makeIdleConn();
        d->SetUser(QStringLiteral("ivanov"));
        d->SetPassword(QStringLiteral("Ivanov2026"));
        d->Connect();
        db = std::move(d);
    }
    void TearDown() override
    {
        if (db && db->InTransaction())
            db->Rollback();
    }
    // A document of the account charging it (a credit note when the total is below zero), as a
    // bill run writes it: the document, its journal row. Its id.
    qint64 Doc(const std::string &total, const std::string &day)
    {
        const std::string id = scalar(
            c.get(), "insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date, "
                     "total_sum, currency, account_id) values (" + std::to_string(client) + ", " + std::to_string(contract) + ", "
                         + std::to_string(group) + ", 201, '" + day + "'::date - 30, '" + day + "'::date - 1, '" + day + "', "
                         + total + ", 'RUB', " + acc + ") returning bill_id");
        exec(c.get(), "insert into joper (account_id, qty_sum, oper_type, ref_id, oper_dt, bill_id) values (" + acc + ", -("
                          + total + "), 'O', " + id + ", '" + day + "', " + id + ")");
        return std::stoll(id);
    }
    qint64 Pay(const QString &sum)
    {
        TPaymentRoutines::TPayment p;
        p.AccountId = account;
        p.PaymentDt = QDateTime(QDate(2026, 12, 5), QTime(10, 0));
        p.Sum = sum;
        p.Currency = QStringLiteral("RUB");
        p.PaymentType = QStringLiteral("1");
        p.Name = QStringLiteral("касса");
        return TPaymentRoutines::RegPayment(db.get(), p);
    }
    qint64 Refund(const QString &sum)
    {
        return TPaymentLinks::RegDebit(db.get(), account, QDateTime(QDate(2026, 12, 10), QTime(0, 0)),
                                       QStringLiteral("возврат по заявлению"), sum);
    }
    QString RefundError(const QString &sum)
    {
        return bvxtest::MessageOf([&] { Refund(sum); });
    }
    // The linking of a payment asked to link itself: its account's open documents, oldest first.
    void AutoLink(qint64 pay) { Q("select bvx_payments.auto_link(" + std::to_string(pay) + ", true)"); }
    std::string Q(const std::string &sql) { return scalar(c.get(), sql); }
    // "payed_sum|states" of a document.
    std::string Paid(qint64 bill)
    {
        return Q("select (b.payed_sum + 0.00) || '|' || coalesce((select string_agg(t.code, ',' order by t.code) from bill_states s "
                 "join bill_state_types t using (bill_state_type_id) where s.bill_id = b.bill_id), '') from bills b where bill_id = "
                 + std::to_string(bill));
    }
    std::string Rest(qint64 pay)
    {
        return Q("select rest_payment_sum + 0.00 from payment_docs where payment_doc_id = " + std::to_string(pay));
    }
    std::string Balance() { return Q("select balance + 0.00 from accounts where account_id = " + acc); }
    // What the account's documents in force still claim (a credit note's unspent credit counts
    // against it).
    std::string Open() { return Q("select coalesce(sum(total_sum - payed_sum), 0) + 0.00 from bvx_payments.account_docs(" + acc + ")"); }
    // Every movement of the account's money: links, settlements, journal rows, documents.
    std::string Money()
    {
        return Q("select (select string_agg(l.bill_id || '<' || l.payment_doc_id || '=' || l.link_sum, ' ' order by l.bill_id, l.payment_doc_id)"
                 " from payment_bill_links l join bills b using (bill_id) where b.account_id = " + acc + ") || ' / ' || "
                 "coalesce((select string_agg(s.bill_id || '<' || coalesce(s.credit_bill_id::text, 'balance') || '=' || s.settle_sum, ' '"
                 " order by s.bill_id, s.credit_bill_id) from bill_settlements s join bills b using (bill_id) where b.account_id = " + acc
                 + "), '-') || ' / ' || (select count(*) || ':' || sum(amount) from joper where account_id = " + acc + ") || ' / ' || "
                 "(select count(*) from bills where account_id = " + acc + ")");
    }
    // The refund's document: its type, total, lines and journal row.
    std::string RefundDoc(qint64 bill)
    {
        return Q("select t.code || '|' || b.total_sum || '|' || (select sum(e.amount) from doc_entries e where e.bill_id = b.bill_id)"
                 " || '|' || (select string_agg(j.oper_type || j.oper_subtype || j.qty_sum || ' ' || j.remark, ',') from joper j"
                 " where j.bill_id = b.bill_id) from bills b join doc_types t using (doc_type_id) where b.bill_id = " + std::to_string(bill));
    }

    bvxtest::PGconnPtr c;
    std::unique_ptr<TbvxOraConnection> db;
    qint64 client = 0, contract = 0, group = 0, account = 0;
    std::string acc;
};

} // namespace

TEST_F(RefundDocuments, ARefundTakesThePaymentsRestWhichNoBillGetsAgain)
{
    // 1,000.00 paid, 196.35 of it bound to a bill: 1,000.00 - 196.35 = 803.65 left on the payment.
    const qint64 bill = Doc("196.35", "2026-12-01");
    const qint64 pay = Pay(QStringLiteral("1000.00"));
    TPaymentLinks::Link(db.get(), bill, pay);
    ASSERT_EQ(Rest(pay), "803.65");

    // Refunding 500.00 takes it from that rest: 803.65 - 500.00 = 303.65; the balance follows,
    // -196.35 + 1,000.00 - 500.00 = 303.65, and the refund's document is paid by the payment.
    const qint64 refund = Refund(QStringLiteral("500.00"));
    EXPECT_EQ(Rest(pay), "303.65");
    EXPECT_EQ(Balance(), "303.65");
    EXPECT_EQ(Paid(refund), "500.00|PAYED");
    EXPECT_EQ(RefundDoc(refund), "DEBIT|500.00|500.00|OR-500.00 возврат по заявлению");
    EXPECT_EQ(Open(), "0.00");

    // More than the 303.65 the account holds is refused, saying how much it holds; nothing is written.
    const std::string before = Money();
    const QString over = RefundError(QStringLiteral("303.66"));
    EXPECT_TRUE(over.contains(QStringLiteral("Сумма возврата 303.66 больше суммы, доступной к возврату")) && over.contains(QStringLiteral("303.65 RUB")))
        << over.toStdString();
    EXPECT_EQ(Money(), before);

    // A new bill of 400.00 gets only the 303.65 left: 400.00 - 303.65 = 96.35 still owed, which is
    // what the balance says, 303.65 - 400.00 = -96.35.
    const qint64 next = Doc("400.00", "2026-12-15");
    TPaymentLinks::Link(db.get(), next, pay);
    EXPECT_EQ(Paid(next), "303.65|SOMEPAYED");
    EXPECT_EQ(Rest(pay), "0.00");
    EXPECT_EQ(Balance(), "-96.35");
    EXPECT_EQ(Open(), "96.35");
    // Linked again, automatically, nothing moves.
    const std::string linked = Money();
    AutoLink(pay);
    EXPECT_EQ(Money(), linked);

    // The refunded money cannot come back onto the payment, by unbinding or by cancelling it.
    EXPECT_TRUE(bvxtest::MessageOf([&] { TPaymentLinks::Unlink(db.get(), refund, pay); })
                    .contains(QStringLiteral("Возврат денежных средств не отвязывается от платежа")));
    EXPECT_TRUE(bvxtest::MessageOf([&] { TPaymentLinks::CancelPayments(db.get(), {pay}, QStringLiteral("ошибка"), false); })
                    .contains(QStringLiteral("Из платежа оформлен возврат денежных средств")));
    // The account owes money: nothing is left to refund.
    EXPECT_TRUE(RefundError(QStringLiteral("0.01")).contains(QStringLiteral("доступной к возврату")));
    EXPECT_EQ(Money(), linked);
    EXPECT_EQ(Paid(refund), "500.00|PAYED");
}

TEST_F(RefundDocuments, WhatNoPaymentHoldsIsRefundedFromTheBalance)
{
    // 300.00 credited by the journal alone, then 100.00 paid: 400.00 on the account.
    exec(c.get(), "call bvx_acc.set_charge(" + acc + ", 300.00, timestamp '2026-12-01 09:00', 'Зачёт переплаты')");
    const qint64 pay = Pay(QStringLiteral("100.00"));
    ASSERT_EQ(Balance(), "400.00");

    // 350.00: the payment's 100.00 first, then 350.00 - 100.00 = 250.00 of the balance.
    const qint64 refund = Refund(QStringLiteral("350.00"));
    EXPECT_EQ(Rest(pay), "0.00");
    EXPECT_EQ(Paid(refund), "350.00|PAYED");
    EXPECT_EQ(Q("select string_agg(coalesce(credit_bill_id::text, 'balance') || '=' || settle_sum, ' ') from bill_settlements"
                " where bill_id = " + std::to_string(refund)),
              "balance=250.00");
    EXPECT_EQ(Balance(), "50.00"); // 400.00 - 350.00

    // 50.00 is left: a kopeck more is refused, the 50.00 goes, and then nothing is left.
    EXPECT_TRUE(RefundError(QStringLiteral("50.01")).contains(QStringLiteral("50.00 RUB")));
    const qint64 last = Refund(QStringLiteral("50"));
    EXPECT_EQ(Paid(last), "50.00|PAYED");
    EXPECT_EQ(Balance(), "0.00");
    EXPECT_EQ(Open(), "0.00");
    EXPECT_TRUE(RefundError(QStringLiteral("0.01")).contains(QStringLiteral("0.00 RUB")));
}

TEST_F(RefundDocuments, ACreditNoteSettlesTheOpenDocumentsOfItsAccountOldestFirst)
{
    const qint64 nov = Doc("300.00", "2026-11-01");
    // A credit note of 120.00 (a billed call deleted) pays 120.00 of November's 300.00.
    const qint64 credit1 = Doc("-120.00", "2026-12-01");
    EXPECT_EQ(Paid(nov), "120.00|SOMEPAYED");
    EXPECT_EQ(Paid(credit1), "-120.00|PAYED");
    // One of 250.00: the 300.00 - 120.00 = 180.00 November still owes, 250.00 - 180.00 = 70.00 left.
    const qint64 credit2 = Doc("-250.00", "2026-12-02");
    EXPECT_EQ(Paid(nov), "300.00|PAYED");
    EXPECT_EQ(Paid(credit2), "-180.00|SOMEPAYED");
    EXPECT_EQ(Open(), "-70.00");
    // The next document of 100.00 gets the 70.00: 30.00 owed, as the balance says:
    // -300.00 + 120.00 + 250.00 - 100.00 = -30.00.
    const qint64 dec = Doc("100.00", "2026-12-15");
    EXPECT_EQ(Paid(dec), "70.00|SOMEPAYED");
    EXPECT_EQ(Paid(credit2), "-250.00|PAYED");
    EXPECT_EQ(Balance(), "-30.00");
    EXPECT_EQ(Open(), "30.00");
    // The documents written again settle nothing more.
    const std::string settled = Money();
    exec(c.get(), "update bills set total_sum = total_sum where account_id = " + acc);
    EXPECT_EQ(Money(), settled);
    // A payment pays only what is still open: 30.00 of its 50.00.
    const qint64 pay = Pay(QStringLiteral("50.00"));
    AutoLink(pay);
    EXPECT_EQ(Paid(dec), "100.00|PAYED");
    EXPECT_EQ(Rest(pay), "20.00");
    EXPECT_EQ(Open(), "0.00");
    EXPECT_EQ(Balance(), "20.00");

    // A credit note with nothing open keeps its credit, which a refund may take: the 20.00 of the
    // payment first, then 35.00 - 20.00 = 15.00 of the credit note's 40.00.
    const qint64 credit3 = Doc("-40.00", "2026-12-20");
    EXPECT_EQ(Paid(credit3), "0.00|");
    const qint64 refund = Refund(QStringLiteral("35.00"));
    EXPECT_EQ(Rest(pay), "0.00");
    EXPECT_EQ(Paid(credit3), "-15.00|SOMEPAYED");
    EXPECT_EQ(Paid(refund), "35.00|PAYED");
    // 20.00 + 40.00 - 35.00 = 25.00 left on the account, all of it the credit note's.
    EXPECT_EQ(Balance(), "25.00");
    EXPECT_EQ(Open(), "-25.00");
}

// A document without an account of its own is charged on its group's, and settles with that
// account's credit note; one cancelled by a storno settles nothing.
TEST_F(RefundDocuments, ADocumentOnItsGroupsAccountTakesTheCreditNote)
{
    exec(c.get(), "update service_groups set account_id = " + acc + " where service_group_id = " + std::to_string(group));
    const qint64 credit = Doc("-50.00", "2026-12-01");
    EXPECT_EQ(Paid(credit), "0.00|");
    const auto groupDoc = [&](const std::string &total, const std::string &storno) {
        return std::stoll(Q("insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, "
                            "bill_date, total_sum, currency, storno_bill_id) values (" + std::to_string(client) + ", "
                            + std::to_string(contract) + ", " + std::to_string(group) + ", 201, '2026-11-01', '2026-11-30', "
                            "'2026-12-03', " + total + ", 'RUB', " + storno + ") returning bill_id"));
    };
    const qint64 cancelled = groupDoc("30.00", std::to_string(credit));
    EXPECT_EQ(Paid(cancelled), "0.00|");
    EXPECT_EQ(Paid(credit), "0.00|");
    // 80.00 owed takes the 50.00 of the credit note, 30.00 still owed.
    const qint64 doc = groupDoc("80.00", "null");
    EXPECT_EQ(Paid(doc), "50.00|SOMEPAYED");
    EXPECT_EQ(Paid(credit), "-50.00|PAYED");
    const std::string settled = Money();
    exec(c.get(), "update bills set total_sum = total_sum where bill_id = " + std::to_string(doc));
    EXPECT_EQ(Money(), settled);
}

TEST_F(RefundDocuments, TheResourceCardsDebitTakesThePaymentsRestAndOwesTheRest)
{
    // 30.00 paid, then 40.25 taken back by the resource card: the payment's 30.00 pays the debit,
    // 40.25 - 30.00 = 10.25 is owed, as the balance says: 30.00 - 40.25 = -10.25.
    const qint64 pay = Pay(QStringLiteral("30.00"));
    exec(c.get(), "call bvx_add_account_payment(" + acc + ", -40.25, timestamp '2026-12-06 09:00', 'возврат')");
    const qint64 debit = std::stoll(Q("select bill_id from joper where account_id = " + acc + " and bill_id is not null"));
    EXPECT_EQ(RefundDoc(debit), "DEBIT|40.25|40.25|OR-40.25 возврат");
    EXPECT_EQ(Rest(pay), "0.00");
    EXPECT_EQ(Paid(debit), "30.00|SOMEPAYED");
    EXPECT_EQ(Balance(), "-10.25");
    EXPECT_EQ(Open(), "10.25");
    // The next payment of 20.00 pays the 10.25 and keeps 20.00 - 10.25 = 9.75.
    const qint64 next = Pay(QStringLiteral("20.00"));
    AutoLink(next);
    EXPECT_EQ(Paid(debit), "40.25|PAYED");
    EXPECT_EQ(Rest(next), "9.75");
    EXPECT_EQ(Balance(), "9.75");
    EXPECT_EQ(Open(), "0.00");
}

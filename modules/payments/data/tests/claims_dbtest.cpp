// Claims through the routines as the demo operator, on clients of the test's own: claims for many
// clients keyed by contract (two contracts begun the same day are two claims), exact debts
// without storno-cancelled or paid documents, one failure leaving none; the editor's work
// undone by a rollback; a claim counted as sent only when the mail sender delivered its mail
// (never for an address typed for the run, never for a refused mail); sent claims kept; replies.
#include "payments/data/charges_report.h"
#include "payments/data/claims.h"

#include "error_text.h"
#include "mail_sink.h"
#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include "base/db_connection.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Works over two sessions. c is a plain connection that prepares rows and checks results, db is
// the operator's connection on which the TClaims calls run. What db has not committed is invisible
// to c, and several tests use that to tell pending work from finished work.
class Claims : public ::testing::Test
{
protected:
    void SetUp() override
    {
        c = bvxtest::connectTestDb();
        // The helpers and tests name their tables without a schema, so the path must be set before
        // NewClient runs.
        exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
        // Every test gets a debtor of its own, so rows left by another test do not enter its sums.
        client = NewClient("Должников");
        db = bvxtest::makeIdleConn();
        db->SetUser(QStringLiteral("ivanov"));
        db->SetPassword(QStringLiteral("Ivanov2026"));
        db->Connect();
    }
    void TearDown() override
    {
        // A failed ASSERT leaves the test in the middle of its work; the rollback keeps such
        // half-done rows out of the database.
        if (db && db->InTransaction())
            db->Rollback();
    }
    static std::string S(qint64 v) { return std::to_string(v); }
    // A result that is not a number makes stoll throw, so a failed insert stops the test at once
    // instead of passing on a wrong id.
    qint64 Id(const std::string &sql) { return std::stoll(scalar(c.get(), sql)); }
    std::string Q(const std::string &sql) { return scalar(c.get(), sql); }

    // The code takes its number from a sequence, so repeated runs do not collide. AName goes into
    // the SQL text as it is and must hold no quote.
    qint64 NewClient(const std::string &AName)
    {
        return Id("insert into clients (code, name, physical) values ('ОБР-' || nextval('clients_seq'), '" + AName
                  + "', 1) returning client_id");
    }
    // A contract of the client begun on the day, with its service group and a RUB account.
    struct TContract
    {
        qint64 Id = 0, Group = 0, Account = 0;
    };
    // The contract is inserted first because the service group and the account both carry its id.
    // The sequence number after AIdent keeps idents apart even when two contracts are given the
    // same one.
    TContract Contract(qint64 AClient, const std::string &AIdent, const std::string &ABegin)
    {
        TContract k;
        k.Id = Id("insert into client_contracts (client_id, ident, begin_dt) values (" + S(AClient) + ", '" + AIdent
                  + "' || nextval('clients_seq'), '" + ABegin + "') returning contract_id");
        k.Group = Id("insert into service_groups (contract_id, name) values (" + S(k.Id) + ", 'Связь') returning service_group_id");
        k.Account = Id("insert into accounts (client_id, contract_id, account_cat, name, currency) values (" + S(AClient) + ", "
                       + S(k.Id) + ", 'D', 'ОБР-' || nextval('accounts_seq'), 'RUB') returning account_id");
        return k;
    }
    // All dates follow from ABegin: a bill begun on 1 October ends on the 30th and is dated the
    // 31st. Sums are passed as text so that they reach the database exactly as written. Note the
    // order of the last arguments: total, paid, then VAT.
    qint64 Bill(qint64 AClient, const TContract &K, const std::string &ABegin, const std::string &ATotal,
                const std::string &APayed = "0", const std::string &ANds = "0")
    {
        return Id("insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date, "
                  "total_sum, nds_sum, payed_sum, currency, account_id, bill_number) values (" + S(AClient) + ", " + S(K.Id)
                  + ", " + S(K.Group) + ", 201, '" + ABegin + "', '" + ABegin + "'::date + 29, '" + ABegin + "'::date + 30, "
                  + ATotal + ", " + ANds + ", " + APayed + ", 'RUB', " + S(K.Account) + ", 'ОБР-' || nextval('bills_seq')) "
                  "returning bill_id");
    }
    static QDateTime On(const char *ADay) { return QDateTime(QDate::fromString(QString::fromLatin1(ADay), Qt::ISODate), QTime(10, 0)); }

    bvxtest::PGconnPtr c;
    std::unique_ptr<TbvxOraConnection> db;
    qint64 client = 0;
};

TEST_F(Claims, ManyClientsOneClaimPerContractWithExactDebtsAndTheirBills)
{
    const TContract k1 = Contract(client, "ОБР-Д", "2026-01-10");
    const TContract k2 = Contract(client, "ОБР-Д", "2026-01-10"); // begun the same day
    // The debt of this bill is 118.00 less the 18.01 paid, which is 99.99; the 18.00 is its VAT
    // and does not lower the debt.
    const qint64 b1 = Bill(client, k1, "2026-10-01", "118.00", "18.01", "18.00");
    const qint64 b2 = Bill(client, k2, "2026-10-01", "0.02");
    Bill(client, k2, "2026-11-01", "50.00", "50.00");                 // paid
    // Nothing is paid on this bill, so only its STORNED state can keep its 70.00 out of the claim.
    const qint64 storned = Bill(client, k1, "2026-11-01", "70.00");
    exec(c.get(), "insert into bill_states (bill_id, bill_state_type_id) select " + S(storned)
                      + ", bill_state_type_id from bill_state_types where code = 'STORNED'");
    Bill(client, k1, "2026-12-20", "30.00");                          // begins after the claim date
    // This client's one bill is paid in full, so the client is passed to CreateClaims but must
    // yield no claim.
    const qint64 clean = NewClient("Без долгов");
    Bill(clean, Contract(clean, "ОБР-Ч", "2026-01-01"), "2026-10-01", "10.00", "10.00");

    // The checks below take ids[0] for k1 and ids[1] for k2, so the ids are expected in the order
    // of the contracts.
    const QList<qint64> ids = TClaims::CreateClaims(db.get(), {client, clean}, On("2026-12-15"), ctClaim, cmContract);
    ASSERT_EQ(ids.size(), 2);
    // A cancelled bill let in would make the first sum 169.99, and the bill begun after the claim
    // date would make it 129.99.
    EXPECT_EQ(Q("select string_agg(contract_id || ':' || claim_sum || ':' || contract_currency || ':' || claim_type_id, ',' "
                "order by contract_id) from client_claims where claim_id in (" + S(ids[0]) + ", " + S(ids[1]) + ")"),
              S(k1.Id) + ":99.99:RUB:0," + S(k2.Id) + ":0.02:RUB:0");
    // Each claim is tied only to the bill that makes up its debt, not to the paid, cancelled or
    // later ones.
    EXPECT_EQ(Q("select string_agg(claim_id || ':' || bill_id, ',' order by claim_id) from claims_bills where claim_id in ("
                + S(ids[0]) + ", " + S(ids[1]) + ")"),
              S(ids[0]) + ":" + S(b1) + "," + S(ids[1]) + ":" + S(b2));
    TClaim claim;
    ASSERT_TRUE(TClaims::Load(db.get(), ids[0], claim));
    // The text states what is still owed, 99.99, while the enclosure lists the bill with its full
    // total of 118.00.
    EXPECT_TRUE(claim.Text.contains(QStringLiteral("99.99 RUB"))) << claim.Text.toStdString();
    EXPECT_TRUE(claim.Enclosure.contains(QStringLiteral("118.00 RUB"))) << claim.Enclosure.toStdString();
    const QList<TClaimHistoryRow> h = TClaims::History(db.get(), ids[0]);
    ASSERT_EQ(h.size(), 1);
    EXPECT_EQ(h[0].Type, 0);
    // CreateClaims has to finish its own write transaction. Load and History may have opened a
    // reading one since, so only an open writing transaction counts as a failure.
    EXPECT_FALSE(db->InTransaction() && db->InWriteTransaction());
}

TEST_F(Claims, ManyClientsFailureLeavesNoneAndAMissingAccountIsNoClaimForClientZero)
{
    // The account of this contract has a debt of 40.00, so a claim for it alone would succeed.
    const TContract k = Contract(client, "ОБР-С", "2026-01-01");
    Bill(client, k, "2026-10-01", "40.00");
    const std::string before = Q("select count(*) from client_claims");
    // The account that exists stands before the missing one, so a claim for it may already be made
    // when the failure comes; it has to be undone too.
    const QString error = bvxtest::MessageOf([&] {
        TClaims::CreateClaims(db.get(), {k.Account, 999999999}, On("2026-12-15"), ctClaim, cmAccount);
    });
    EXPECT_TRUE(error.contains(QStringLiteral("999999999"))) << error.toStdString();
    // The whole table is counted, so a claim stored under any other client, zero included, would
    // show as well.
    EXPECT_EQ(Q("select count(*) from client_claims"), before);
    EXPECT_FALSE(db->InTransaction());
    // By account the claim carries that account and no contract.
    const QList<qint64> ids = TClaims::CreateClaims(db.get(), {k.Account}, On("2026-12-15"), ctClaim, cmAccount);
    ASSERT_EQ(ids.size(), 1);
    // A null joined with || makes the whole text null, so the missing contract is turned into "-"
    // first.
    EXPECT_EQ(Q("select coalesce(contract_id::text, '-') || ':' || account_id || ':' || claim_sum from client_claims where claim_id = "
                + S(ids[0])),
              "-:" + S(k.Account) + ":40.00");
}

TEST_F(Claims, TheEditorsWorkIsUndoneByCancelAndANotificationRunsNoRoutine)
{
    const TContract k = Contract(client, "ОБР-Р", "2026-01-01");
    Bill(client, k, "2026-10-01", "25.00");
    // BeginWork leaves the commit to the caller. Everything up to the Rollback below is one piece
    // of work, as when the claim editor is open.
    TClaims::BeginWork(db.get());
    const QList<qint64> ids = TClaims::CreateClientClaims(db.get(), client, On("2026-12-15"), ctClaim, 0, cmContract);
    ASSERT_EQ(ids.size(), 1);
    TClaim claim;
    ASSERT_TRUE(TClaims::Load(db.get(), ids[0], claim));
    // Load reads on the same connection, so it finds the claim although nothing is committed yet.
    EXPECT_EQ(claim.ClaimSum.toStdString(), "25.00");
    EXPECT_EQ(TClaims::DebtBills(db.get(), ids[0]).size(), 1);
    // What FictSend records belongs to the same work, so the history count after the rollback must
    // be zero as well.
    TClaims::FictSend(db.get(), ids[0], QDateTime());
    db->Rollback();
    EXPECT_EQ(Q("select count(*) from client_claims where client_id = " + S(client)), "0");
    EXPECT_EQ(Q("select count(*) from claims_history where claim_id = " + S(ids[0])), "0");

    // A client without debts gets a notification without contract or currency.
    const qint64 clean = NewClient("Чистый");
    TClaims::BeginWork(db.get());
    // A claim is asked for with ctClaim, but without a debt the result is a notification, as the
    // type check below shows.
    const QList<qint64> n = TClaims::CreateClientClaims(db.get(), clean, On("2026-12-15"), ctClaim, 0, cmContract);
    ASSERT_EQ(n.size(), 1);
    EXPECT_EQ(Q("select count(*) from client_claims where claim_id = " + S(n[0])), "0"); // not committed yet
    ASSERT_TRUE(TClaims::Load(db.get(), n[0], claim));
    EXPECT_EQ(claim.ClaimTypeId, int(ctNotification));
    EXPECT_TRUE(claim.ContractCurrency.isEmpty());
    // The tools do nothing to a claim of another type.
    claim.Text = QStringLiteral("Своё");
    // The text is replaced by one that no routine would produce, so if any of the three calls
    // below rebuilt it, the comparison would fail.
    TClaims::Save(db.get(), claim);
    TClaims::ReturnDetails(db.get(), claim.ClaimId);
    TClaims::RecreateText(db.get(), claim.ClaimId);
    TClaims::RecreateDebtBills(db.get(), claim.ClaimId);
    ASSERT_TRUE(TClaims::Load(db.get(), n[0], claim));
    EXPECT_EQ(claim.Text, QStringLiteral("Своё"));
    EXPECT_TRUE(claim.ClaimSum.isEmpty());
    db->Rollback();
}

TEST_F(Claims, ASendIsRecordedOnlyWhenTheMailWasDelivered)
{
    // Two contracts give two claims: the first has its mail delivered, the second has its mail
    // refused.
    const TContract k = Contract(client, "ОБР-П", "2026-01-01"), k2 = Contract(client, "ОБР-П2", "2026-02-01");
    Bill(client, k, "2026-10-01", "60.00");
    Bill(client, k2, "2026-10-01", "70.00");
    exec(c.get(), "insert into client_params (client_id, param_code, value) values (" + S(client)
                      + ", 'EMAIL', 'debtor@client.example')");
    EXPECT_EQ(TClaims::ClientEmail(db.get(), client), QStringLiteral("debtor@client.example"));
    // CreateClaims commits by itself, so both claims exist before the editor's transaction below
    // begins.
    const QList<qint64> ids = TClaims::CreateClaims(db.get(), {client}, On("2026-12-15"), ctClaim, cmContract);
    ASSERT_EQ(ids.size(), 2);
    const qint64 claim = ids[0], other = ids[1];

    // Of the three recipients below only the one with "refused" in its address is turned down by
    // the sink; the other two get their mail.
    bvxtest::TMailSink sink(QStringLiteral("refused"));
    // Queued inside the editor's transaction: nothing reaches the sender before the commit.
    TClaims::BeginWork(db.get());
    // The false says that the mail goes to the claim's client, so its delivery counts as sending
    // the claim. True, as in the next call, marks an address typed for this run only.
    const qint64 mail = TClaims::QueueMail(db.get(), claim, QStringLiteral("debtor@client.example"), false,
                                           QStringLiteral("claims.pdf"), QByteArray("%PDF-1.4 test"));
    const qint64 test = TClaims::QueueMail(db.get(), claim, QStringLiteral("operator@brovix.example"), true,
                                           QStringLiteral("claims.pdf"), QByteArray("%PDF-1.4 test"));
    const qint64 refused = TClaims::QueueMail(db.get(), other, QStringLiteral("refused@client.example"), false,
                                              QStringLiteral("claims.pdf"), QByteArray("%PDF-1.4 test"));
    // Its client's mail waits: the claim is not queued for the client a second time.
    EXPECT_EQ(TClaims::SentNote(db.get(), claim), u"Письмо обращения %1 уже ждёт отправки"_qs.arg(claim));
    // This run comes before the commit and must deliver nothing, although three mails are already
    // queued.
    bvxtest::RunMailSender(sink);
    EXPECT_TRUE(sink.Mails().isEmpty());
    EXPECT_EQ(TClaims::History(db.get(), claim).size(), 1); // creation only: queued is not sent
    db->Commit();

    bvxtest::RunMailSender(sink);
    const auto mails = sink.Mails();
    // Three mails were queued and one was refused, so two arrive, each with its attachment byte
    // for byte.
    ASSERT_EQ(mails.size(), 2);
    for (const auto &m : mails)
        EXPECT_EQ(m.Files.value(QStringLiteral("claims.pdf")), QByteArray("%PDF-1.4 test"));
    EXPECT_EQ(TClaims::MailState(db.get(), mail), QStringLiteral("sent"));
    EXPECT_EQ(TClaims::MailState(db.get(), test), QStringLiteral("sent"));
    EXPECT_EQ(TClaims::MailState(db.get(), refused), QStringLiteral("error"));
    const QList<TClaimHistoryRow> h = TClaims::History(db.get(), claim);
    // Two mails of this claim were delivered, but the history has only the creation and the send
    // to the client; the test mail adds no row.
    ASSERT_EQ(h.size(), 2);
    EXPECT_EQ(h[1].Type, 1);
    EXPECT_EQ(h[1].MailTo, QStringLiteral("debtor@client.example"));
    // The reads above may have left a transaction open; it is ended so that the later work starts
    // anew.
    if (db->InTransaction())
        db->Rollback();
    // Delivered, the claim is marked sent and refuses another mail to its client; the test
    // address may still get it, and the claim whose mail failed may be mailed again.
    EXPECT_EQ(Q("select state from client_claims where claim_id = " + S(claim)), "1");
    // A refused mail leaves the state at 0, so the claim still counts as unsent.
    EXPECT_EQ(Q("select state from client_claims where claim_id = " + S(other)), "0");
    EXPECT_TRUE(TClaims::SentNote(db.get(), claim).startsWith(u"Обращение %1 уже отослано "_qs.arg(claim)))
        << TClaims::SentNote(db.get(), claim).toStdString();
    // An empty note means that nothing stands against mailing the claim to its client.
    EXPECT_EQ(TClaims::SentNote(db.get(), other), QString());
    TClaims::BeginWork(db.get());
    // QueueMail refuses by itself, so the rule holds even for a caller that has not asked SentNote
    // first.
    const QString again = bvxtest::MessageOf([&] {
        TClaims::QueueMail(db.get(), claim, QStringLiteral("debtor@client.example"), false, QStringLiteral("claims.pdf"),
                           QByteArray("%PDF-1.4 test"));
    });
    EXPECT_TRUE(again.contains(u"уже отослано"_qs)) << again.toStdString();
    db->Rollback();
    TClaims::BeginWork(db.get());
    // The same claim that was just refused is accepted here because the mail is marked as a test.
    EXPECT_GT(TClaims::QueueMail(db.get(), claim, QStringLiteral("operator@brovix.example"), true, QStringLiteral("claims.pdf"),
                                 QByteArray("%PDF-1.4 test")),
              0);
    EXPECT_GT(TClaims::QueueMail(db.get(), other, QStringLiteral("debtor@client.example"), false, QStringLiteral("claims.pdf"),
                                 QByteArray("%PDF-1.4 test")),
              0);
    // Both mails are dropped before any sender could see them, which is why the history below
    // still has exactly one send.
    db->Rollback();
    EXPECT_EQ(Q("select count(*) from claims_history where type = 1 and claim_id = " + S(claim)), "1");

    // A sent claim keeps its history; a reply is recorded on a row by the operator.
    const QString error = bvxtest::MessageOf([&] { TClaims::Delete(db.get(), claim); });
    EXPECT_TRUE(error.contains(QStringLiteral("не может быть удалено"))) << error.toStdString();
    // The reply is written to h[1], the row of the send it answers, and not to the creation row.
    TClaims::SaveReply(db.get(), h[1].HistoryId, QStringLiteral("Оплатим до конца месяца"), QDateTime());
    // The login is stored in capitals although the connection was given small letters, so it is
    // compared as IVANOV.
    EXPECT_EQ(Q("select reply_text || ':' || (reply_user_id = (select personal_id from personal where user_login = 'IVANOV'))::text "
                "from claims_history where history_id = " + S(h[1].HistoryId)),
              "Оплатим до конца месяца:true");
    // The list of all clients' claims names the last send and the reply.
    EXPECT_EQ(Q("select last_reply || ':' || (last_send is not null)::text from bvx_payment_reports.claims('2026-12-15', '2026-12-15', 0, "
                "null, null) where claim_id = " + S(claim)),
              "Оплатим до конца месяца:true");
}

// An unsent claim may go, and its rows in claims_bills have to go with it. The counts are read
// over the other connection, so they also show that Delete commits by itself.
TEST_F(Claims, AnUnsentClaimIsDeletedWithItsBills)
{
    const TContract k = Contract(client, "ОБР-У", "2026-01-01");
    Bill(client, k, "2026-10-01", "15.00");
    const QList<qint64> ids = TClaims::CreateClaims(db.get(), {client}, On("2026-12-15"), ctClaim, cmContract);
    ASSERT_EQ(ids.size(), 1);
    TClaims::Delete(db.get(), ids[0]);
    EXPECT_EQ(Q("select count(*) from claims_bills where claim_id = " + S(ids[0])), "0");
    EXPECT_EQ(Q("select count(*) from client_claims where claim_id = " + S(ids[0])), "0");
}

// The charges report reads each document's own VAT and the documents a payment was linked to.
TEST_F(Claims, ChargesCarryEachDocumentsOwnVatAndThePaymentsLinks)
{
    const TContract k = Contract(client, "ОБР-Н", "2026-01-01");
    // Both bills come to 100.00 without VAT, 118.00 less 18.00 and 120.00 less 20.00, so VAT taken
    // from the wrong document would show at once.
    Bill(client, k, "2026-10-01", "118.00", "0", "18.00");
    const qint64 b2 = Bill(client, k, "2026-10-02", "120.00", "0", "20.00");
    const qint64 pay = Id("insert into payment_docs (account_id, client_id, payment_dt, payment_sum, nds_sum, currency, payment_type) "
                          "values (" + S(k.Account) + ", " + S(client) + ", '2026-11-05', 50, 0, 'RUB', "
                          "(select min(payment_type) from payment_types)) returning payment_doc_id");
    // The payment is linked to the second bill on purpose: a free payment would go to the older
    // first one.
    exec(c.get(), "insert into payment_bill_links (bill_id, payment_doc_id, link_sum) values (" + S(b2) + ", " + S(pay) + ", 50)");
    QList<TChargeRow> rows;
    // Load returns the rows of all clients in the period, so those of this test's client are
    // picked out.
    for (const TChargeRow &r : TChargesReport::Load(db.get(), QDate(2026, 10, 1), QDate(2026, 12, 31), QDate(2026, 10, 1),
                                                     QDate(2026, 12, 31), 0))
        if (r.ClientId == client)
            rows << r;
    // Two charges followed by the payment; the checks below rely on this order.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(TChargesReport::Money(rows[0].ChargeSum) + u'+' + TChargesReport::Money(rows[0].NdsChargeSum),
              QStringLiteral("100.00+18.00"));
    EXPECT_EQ(TChargesReport::Money(rows[1].ChargeSum) + u'+' + TChargesReport::Money(rows[1].NdsChargeSum),
              QStringLiteral("100.00+20.00"));
    ASSERT_TRUE(rows[2].IsPayment);
    EXPECT_EQ(rows[2].BillIds, QList<qint64>{b2});
    const QList<TChargeRow> shown = TChargesReport::Distribute(rows, TChargesReport::smFreeAsPayment);
    // The older bill stays unpaid because the link outweighs the oldest-first order. The linked
    // one gets 50.00 of its 120.00 and keeps 70.00.
    EXPECT_FALSE(shown[0].HasPaid);
    EXPECT_EQ(TChargesReport::Money(shown[1].PaidSum) + u'/' + TChargesReport::Money(shown[1].RestSum), QStringLiteral("50.00/70.00"));
    // The 50.00 went whole into the linked bill, so the payment has no surplus left to show.
    EXPECT_FALSE(shown[2].Visible);
}

} // namespace

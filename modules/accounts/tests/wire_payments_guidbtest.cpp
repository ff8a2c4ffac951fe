// Payments onto a resource's account from the resource card: who sees the controls, a payment
// committed on its own while the card's work stays pending, exact amounts, and the ways a
// payment is not made (no amount, No, a refused insert) leaving nothing behind.
#include "payments/data/payments_card_hooks.h"
#include "resources/wire_card.h"
#include "accounts/wire_payments.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include "base/global_config.h"
#include "containers/calc_fields.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "containers/xmb_reader.h"
#include "session/permissions.h"
#include "session/rules_source.h"
#include "ui/field_editors.h"
#include "ui/message_dialog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Each row pairs a typed text with the text expected back; an empty second column means the amount
// was refused. Comparing texts rather than numbers lets the row with thirty decimals show that no
// digit is lost on the way.
TEST(WirePaymentAmount, ReadAsAnExactDecimalOrNothing)
{
    // Blanks go even between digits and the comma becomes a point, so " 1 200,50 " reads as
    // "1200.50" with its last zero kept, while "+7." loses both its sign and its bare point.
    const struct {
        const char *typed, *read;
    } cases[] = {
        {"1200", "1200"},
        {" 1 200,50 ", "1200.50"},
        {"0.123456789012345678901234567890", "0.123456789012345678901234567890"},
        {"-15.5", "-15.5"},
        {"+7.", "7"},
        {",25", "0.25"},
        {"0", ""},
        {"0,000", ""},
        {"", ""},
        {"12a", ""},
        {"1.2.3", ""},
        {"1e3", ""},
        {"-", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReadPaymentAmount(QString::fromUtf8(c.typed)), QString::fromUtf8(c.read)) << c.typed;
}

// Two sessions meet here: db is the connection the card works on, c is a separate one used to look
// from outside. Whatever db has not committed is invisible to c, so the card tests act through db
// and check through c.
class WireCardPayments : public ::testing::Test
{
protected:
    // The order matters: the database is renewed before c connects to it, doc is read before
    // Connect() loads the containers from it, and c must be open before SetUser() looks the person
    // up.
    void SetUp() override
    {
        // Each test pays into the same demo account: it begins from the template.
        bvxtest::renewTestDatabase();
        // The payment is the payments module's routine, as the programs register it.
        RegisterPaymentsCardHooks();
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        QFile xmb(QStringLiteral(":/BROVIX_XMB"));
        ASSERT_TRUE(xmb.open(QIODevice::ReadOnly));
        doc = ReadXMBDocument(&xmb);
        Connect(bvxtest::makeConn());
        SetUser("PETROV");
        // The card's questions and errors go where the message boxes go.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        // Taking the lowest id makes the choice the same on every run. The wire must have an
        // account, because the card hides the payment controls without one.
        wire = std::stoll(scalar(c.get(), "select min(wire_id) from client_wires where account_id is not null"
                                          " and wire_type = 'P'"));
        account = std::stoll(scalar(c.get(), "select account_id from client_wires where wire_id = " + std::to_string(wire)));
    }
    // The rules source goes before cdb, since rules keeps a bare pointer to it, and cdb goes
    // before the connection it was built over is touched.
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        SetRulesSource(nullptr);
        TbvxPermissions::Reset();
        cdb.reset();
        // A failed ASSERT leaves a test early, before its own Rollback(). Ending the transaction
        // here releases its row locks before the next test renews the database.
        if (db->InTransaction() || db->InWriteTransaction())
            db->Rollback();
        FreeGlobalConfig();
    }
    // The card's connection and the containers over it.
    void Connect(std::unique_ptr<TbvxOraConnection> Conn)
    {
        // The containers hold the address of the old connection, so they must go before db is
        // replaced. On the first call there are none and this does nothing.
        cdb.reset();
        db = std::move(Conn);
        cdb = std::make_unique<TbuDatabase>(db.get());
        RegisterStdCalcFields(cdb.get());
        LoadSchemeDefinition(doc.get(), cdb.get(), true, false, QString());
        LoadPreloadedData(doc.get(), cdb.get(), QString());
        // Set again on each call because cdb is a new object each time; after the operator's test
        // reconnects, the old address would point to deleted memory.
        rules.Database = cdb.get();
    }
    // The staff member whose rights the card asks about.
    void SetUser(const std::string &Login)
    {
        // This changes only the person in the rules source. The login that db uses in the database
        // stays as it was, and the lookup goes through c whatever that login is.
        rules.PersonalID = std::stoi(scalar(c.get(), "select personal_id from personal where user_login = '" + Login + "'"));
        SetRulesSource(&rules);
        TbvxPermissions::Reset();
    }
    void Open(TfrmClientWire &Card)
    {
        // The check is replaced by one that always agrees, and before SetupEdit(), so that opening
        // the card does not depend on it.
        Card.OnCheckClosedResources = [](QWidget *) { return true; };
        Card.SetupEdit(db.get(), wire);
    }
    // Kept as the database's own text, not a double: comparisons are exact to the last digit, and
    // the value can be put back into a query as a literal.
    std::string Balance() { return scalar(c.get(), "select balance from accounts where account_id = " + std::to_string(account)); }
    // What is an SQL condition placed after "and". The count comes back as text, hence the
    // comparisons with "0" and "1".
    std::string Journal(const std::string &What)
    {
        return scalar(c.get(), "select count(*) from joper where account_id = " + std::to_string(account) + " and " + What);
    }

    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<TbvxOraConnection> db;
    std::unique_ptr<TbuXMLDocument> doc;
    std::unique_ptr<TbuDatabase> cdb;
    TbvxRulesSource rules;
    TMessageBoxHandler oldHandler;
    qint64 wire = 0, account = 0;
};

TEST_F(WireCardPayments, ControlsShowOnlyWithAnAccountAndTheRight)
{
    // The second and third rows each differ from the first in one thing, the account or the user,
    // so a wrong result points at its cause.
    const struct {
        const char *login;
        bool clearAccount, visible;
    } cases[] = {
        {"PETROV", false, true},  // administrators hold the right in the demo data
        {"PETROV", true, false},  // no account
        {"IVANOV", false, false}, // an operator without the right
    };
    for (const auto &k : cases) {
        SetUser(k.login);
        TfrmClientWire card;
        Open(card);
        if (k.clearAccount)
            card.btnClearAccount->click();
        // isVisibleTo() tells whether the control would show if the page did, so the card need not
        // be shown nor the page selected.
        EXPECT_EQ(card.edPayment->isVisibleTo(card.tsAccount), k.visible) << k.login << k.clearAccount;
        EXPECT_EQ(card.btnAddPayment->isVisibleTo(card.tsAccount), k.visible) << k.login << k.clearAccount;
    }
}

// Three transactions are told apart here: the caller's open one on db, the payment's own, and the
// reads of c. The payment must be visible to c while the caller's update is not, and must outlive
// both the card's Cancel and the caller's rollback.
TEST_F(WireCardPayments, APaymentIsCommittedAtOnceWhileTheCardsWorkStaysPendingAndCancelKeepsIt)
{
    const std::string before = Balance();
    // The card opened inside a transaction that already holds work of its caller.
    db->StartTransaction();
    // The pending work touches the wire, not its account row. The payment has to change the
    // account row, and a lock on that would make it fail, as the locked account test below shows.
    db->Execute(QStringLiteral("update client_wires set remark = 'правка' where wire_id = :1"), QVariantList{wire}, {});
    TfrmClientWire card;
    Open(card);
    card.btnAddPayment->click();
    ASSERT_TRUE(card.Payments()->isVisible());
    // The amount typed on the page is the window's amount.
    card.edPayment->setText(QStringLiteral("100,123456789012345678901"));
    // With 21 decimals the amount is far beyond what a double can hold, so any pass through one
    // would show in the checks below. At this point the comma is still as typed; the journal row
    // has a point.
    EXPECT_EQ(card.Payments()->Amount(), QStringLiteral("100,123456789012345678901"));
    card.Payments()->SetPayDate(QDate(2026, 12, 1));
    // The spaces around the basis are deliberate: PostWirePayment() trims them, and the journal is
    // searched for the text without them.
    card.Payments()->SetBasis(QStringLiteral("  квитанция 17  "));
    {
        bvxtest::SinkGuard sink(IDYES);
        ASSERT_TRUE(card.acMakePaymentExecute());
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.first().Text, QStringLiteral("Внести платеж на счет?"));
    }
    // Seen from another session: the row and the balance, exact to the last decimal.
    EXPECT_EQ(scalar(c.get(), "select qty_sum || '/' || amount || '/' || oper_type || '/' || ref_id || '/' || remark"
                              " || '/' || to_char(oper_dt, 'YYYY-MM-DD') from joper where account_id = "
                                  + std::to_string(account) + " and remark = 'квитанция 17'"),
              "100.123456789012345678901/100.123456789012345678901/I/0/квитанция 17/2026-12-01");
    // The subtraction is done in SQL, where numeric arithmetic is exact, and the difference is
    // compared as text.
    EXPECT_EQ(scalar(c.get(), "select balance - (" + before + ") from accounts where account_id = " + std::to_string(account)),
              "100.123456789012345678901");
    // The page shows the new balance; the boxes are emptied.
    EXPECT_TRUE(card.lbAccBalance->text().startsWith(QString::fromStdString(Balance()) + u' '));
    EXPECT_TRUE(card.edPayment->text().isEmpty());
    EXPECT_TRUE(card.Payments()->Basis().isEmpty());
    // The caller's work is still pending and still its own.
    EXPECT_TRUE(db->InTransaction() || db->InWriteTransaction());
    // Had the payment been committed on db itself, the commit would have carried this update along
    // and c would count one row.
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires where remark = 'правка' and wire_id = " + std::to_string(wire)), "0");
    card.reject();
    // This drops the caller's update. The journal row counted next must remain, since it was
    // committed in another transaction.
    db->Rollback();
    EXPECT_EQ(Journal("remark = 'квитанция 17'"), "1");
}

// Logged in as the demo operator himself: once his group holds the right, the card's payment goes
// through the database's own check, and the card's other work on the resource stays his to do.
TEST_F(WireCardPayments, TheOperatorsOwnLoginPaysOnceHisGroupHoldsTheRight)
{
    // The grant runs on c outside a transaction, so it is committed before the operator logs in.
    // If the select matched no group or object, nothing would be inserted and no error raised; the
    // visibility check below would then fail.
    exec(c.get(), "insert into app_sec (personal_group_id, obj_id, verb, permission) "
                  "select g.personal_group_id, o.obj_id, 'C', 1 from personal_groups g, app_sec_objects o "
                  "where g.name = 'Операторы' and o.obj_code = 'wires_add_payment' and o.application_id is null");
    // The connection is created without being opened, so that the login can be set before
    // Connect().
    auto op = bvxtest::makeIdleConn();
    op->SetUser(QStringLiteral("ivanov"));
    op->SetPassword(QStringLiteral("Ivanov2026"));
    op->Connect();
    // Both calls are needed: the connection decides whom the database checks, and SetUser()
    // decides whom the card asks about.
    Connect(std::move(op));
    SetUser("IVANOV");
    const std::string before = Balance();
    db->StartTransaction();
    db->Execute(QStringLiteral("update client_wires set remark = 'правка оператора' where wire_id = :1"), QVariantList{wire},
                {});
    TfrmClientWire card;
    Open(card);
    ASSERT_TRUE(card.btnAddPayment->isVisibleTo(card.tsAccount));
    card.btnAddPayment->click();
    card.edPayment->setText(QStringLiteral("42,50"));
    card.Payments()->SetBasis(QStringLiteral("касса оператора"));
    {
        bvxtest::SinkGuard sink(IDYES);
        ASSERT_TRUE(card.acMakePaymentExecute());
    }
    // The numeric type keeps the scale of what was typed, so "42,50" arrives as "42.50" and not
    // "42.5".
    EXPECT_EQ(scalar(c.get(), "select balance - (" + before + ") from accounts where account_id = " + std::to_string(account)),
              "42.50");
    EXPECT_EQ(Journal("remark = 'касса оператора'"), "1");
    card.reject();
    // The caller commits this time, showing that his earlier update was neither lost nor written
    // by the payment and is still his to keep.
    db->Commit();
    EXPECT_EQ(scalar(c.get(), "select remark from client_wires where wire_id = " + std::to_string(wire)),
              "правка оператора");
}

TEST_F(WireCardPayments, NoAmountOrNoToTheQuestionPostsNothing)
{
    const std::string before = Balance();
    TfrmClientWire card;
    Open(card);
    // ReadPaymentAmount() gives an empty text for each of these, so the payment stops before the
    // question, even though a Yes is waiting to answer it.
    for (const char *typed : {"0", "0,00", "сто", ""}) {
        bvxtest::SinkGuard sink(IDYES);
        card.edPayment->setText(QString::fromUtf8(typed));
        EXPECT_FALSE(card.acMakePaymentExecute()) << typed;
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << typed; // not even asked
    }
    bvxtest::SinkGuard sink(IDNO);
    card.edPayment->setText(QStringLiteral("50"));
    card.Payments()->SetBasis(QStringLiteral("передумал"));
    EXPECT_FALSE(card.acMakePaymentExecute());
    EXPECT_EQ(bvxtest::Boxes::seen.size(), 1);
    // After a No the amount stays in the box, unlike after a payment made, which empties it.
    EXPECT_EQ(card.edPayment->text(), QStringLiteral("50"));
    // Counts the account's incoming rows under any remark, not only this basis, so a row written
    // with another text would be caught too. It relies on the account having none in the renewed
    // database.
    EXPECT_EQ(Journal("true and oper_type = 'I'"), "0");
    EXPECT_EQ(Balance(), before);
}

TEST_F(WireCardPayments, ARefusedInsertLeavesNothingAndTheCardGoesOn)
{
    // The trigger refuses one remark only and lets other rows through, so the same card can fail
    // and then succeed without the database being changed in between.
    exec(c.get(), R"(
create function test_refuse_payment() returns trigger language plpgsql as $$
begin
  if new.remark = 'отказ' then
    raise exception 'платеж отклонен';
  end if;
  return new;
end $$;
create trigger test_refuse_payment_t before insert on joper for each row execute function test_refuse_payment();
)");
    const std::string before = Balance();
    TfrmClientWire card;
    Open(card);
    card.edPayment->setText(QStringLiteral("75.5"));
    card.Payments()->SetBasis(QStringLiteral("отказ"));
    {
        bvxtest::SinkGuard sink(IDYES);
        EXPECT_FALSE(card.acMakePaymentExecute());
        // The question comes first, then the error, which must carry the database's own message.
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 2);
        EXPECT_TRUE(bvxtest::Boxes::seen.last().Text.contains(QStringLiteral("платеж отклонен")))
            << bvxtest::Boxes::seen.last().Text.toStdString();
    }
    EXPECT_EQ(Journal("qty_sum = 75.5"), "0");
    EXPECT_EQ(Balance(), before);
    // What was typed stays to be corrected; the next payment goes through.
    EXPECT_EQ(card.edPayment->text(), QStringLiteral("75.5"));
    // Only the basis changes; the amount is the one left from the failed attempt. The success that
    // follows shows that a refused insert does not spoil the connection for later payments.
    card.Payments()->SetBasis(QStringLiteral("исправлено"));
    {
        bvxtest::SinkGuard sink(IDYES);
        EXPECT_TRUE(card.acMakePaymentExecute());
    }
    EXPECT_EQ(Journal("qty_sum = 75.5 and remark = 'исправлено'"), "1");
    EXPECT_EQ(scalar(c.get(), "select balance - (" + before + ") from accounts where account_id = " + std::to_string(account)),
              "75.5");
    exec(c.get(), "drop trigger test_refuse_payment_t on joper; drop function test_refuse_payment();");
}

// The lock is held by the very program that would wait for it: db cannot end its transaction until
// the payment call returns. PostgreSQL would not see a deadlock, because the holder is idle rather
// than waiting for a lock, so the posting itself has to give up.
TEST_F(WireCardPayments, AnAccountLockedByTheCardsOwnWorkFailsThePaymentInsteadOfHanging)
{
    const std::string before = Balance();
    // The caller's pending work holds the account row the payment must move.
    db->StartTransaction();
    db->Execute(QStringLiteral("update accounts set remark = 'занят' where account_id = :1"), QVariantList{account}, {});
    TfrmClientWire card;
    Open(card);
    card.edPayment->setText(QStringLiteral("10"));
    {
        bvxtest::SinkGuard sink(IDYES);
        EXPECT_FALSE(card.acMakePaymentExecute());
        EXPECT_EQ(bvxtest::Boxes::seen.size(), 2); // the question, then the failure
    }
    EXPECT_EQ(Journal("qty_sum = 10"), "0");
    card.reject();
    db->Rollback();
    EXPECT_EQ(Balance(), before);
}

// Whatever changes a journal row, each row is counted in its account's balance exactly once:
// balance minus the journal's sum stays what it was on both accounts after every step.
TEST_F(WireCardPayments, TheBalanceCountsEveryJournalRowOnceWhateverChangesIt)
{
    const std::string a = std::to_string(account);
    const std::string b = scalar(c.get(), "select min(account_id) from accounts where account_id <> " + a);
    // The difference need not be zero in the demo data; only a change in it matters. coalesce()
    // covers an account with no journal rows, and trim_scale() drops trailing zeros so that equal
    // values also match as text.
    const auto drift = [&](const std::string &Acc) {
        return scalar(c.get(), "select trim_scale(a.balance - coalesce((select sum(j.amount) from joper j"
                                   " where j.account_id = a.account_id), 0)) from accounts a where a.account_id = " + Acc);
    };
    const std::string driftA = drift(a), driftB = drift(b);
    // The steps and the reads of drift() share this one transaction on c, so each change is seen
    // at once and the rollback at the end removes them all.
    exec(c.get(), "begin");
    // The steps build on each other and cannot be reordered. The row 'шаг2' is worth 9 after "both
    // changed" and is then renamed 'шаг3', so "moved" must take 9 from the first account and add 9
    // to the second.
    const struct {
        const char *what, *sql;
    } steps[] = {
        {"insert by amount", "insert into joper (account_id, amount, remark) values (%A, 10.25, 'шаг')"},
        {"insert by qty_sum", "insert into joper (account_id, qty_sum, oper_type, remark) values (%A, 5.5, 'I', 'шаг2')"},
        {"qty_sum changed", "update joper set qty_sum = 7.125 where remark = 'шаг2'"},
        {"amount changed", "update joper set amount = 8 where remark = 'шаг2'"},
        {"both changed", "update joper set amount = 9, qty_sum = 9 where remark = 'шаг2'"},
        {"other column", "update joper set remark = 'шаг3' where remark = 'шаг2'"},
        {"moved", "update joper set account_id = %B where remark = 'шаг3'"},
        {"moved and changed", "update joper set account_id = %A, qty_sum = 3 where remark = 'шаг3'"},
        {"deleted", "delete from joper where remark in ('шаг', 'шаг3')"},
    };
    for (const auto &st : steps) {
        QString sql = QString::fromUtf8(st.sql);
        sql.replace(QStringLiteral("%A"), QString::fromStdString(a)).replace(QStringLiteral("%B"), QString::fromStdString(b));
        exec(c.get(), sql.toStdString());
        // Both accounts are checked after every step, because a move counted on one side only
        // would leave the other looking right.
        EXPECT_EQ(drift(a), driftA) << st.what;
        EXPECT_EQ(drift(b), driftB) << st.what;
    }
    exec(c.get(), "rollback");
}

TEST_F(WireCardPayments, ThePaymentDateIsKeptForTheNextCard)
{
    // The settings must exist before the first card opens. Its window writes the date when
    // destroyed at the end of the block, and the second card's window reads it when built, from a
    // section named after the parent form.
    CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test"));
    {
        TfrmClientWire card;
        Open(card);
        EXPECT_EQ(card.Payments()->PayDate(), QDate::currentDate());
        card.Payments()->SetPayDate(QDate(2026, 11, 30));
    }
    TfrmClientWire card;
    Open(card);
    EXPECT_EQ(card.Payments()->PayDate(), QDate(2026, 11, 30));
}

// Nothing is compared here; the test puts the account page and the payment window into a filled
// state and saves a picture of each.
TEST_F(WireCardPayments, AccountPageWithPaymentsShot)
{
    TfrmClientWire card;
    Open(card);
    card.PageControl->setCurrentWidget(card.tsAccount);
    card.show();
    card.btnAddPayment->click();
    card.edPayment->setText(QStringLiteral("500,00"));
    card.Payments()->SetBasis(QStringLiteral("Платеж через кассу"));
    // Placed ten pixels to the right of the card, so the window does not cover the page.
    card.Payments()->move(card.geometry().topRight() + QPoint(10, 0));
    bvxtest::SaveShot(&card, QStringLiteral("wire_card_account"));
    bvxtest::SaveShot(card.Payments(), QStringLiteral("wire_card_payments"));
    card.reject();
}

} // namespace

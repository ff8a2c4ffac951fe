// Paying a balance account as the demo operator: 1,234.56 is booked exactly, a second payment of
// the same total on the same day is asked about first, the client's balance follows to the
// kopeck, and what cannot be paid keeps the dialog open with nothing booked.
#include "payments/reg_payment.h"
#include "payments/data/payment_routines.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include "base/global_config.h"
#include "ui/message_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Runs the payment dialogs over two connections: db belongs to the operator and is the one the
// dialogs use, while c prepares rows and reads back the expected values independently of the
// dialogs.
class RegPayment : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        client = std::stoll(scalar(c.get(), "select client_id from clients where export_code = 'EX-2004'"));
        // A fresh account per test, so the document counts and balances expected below start from
        // zero whatever other tests have booked.
        account = NewAccount("D");
        // The demo operator, with the rights his group has in the demo data.
        db = bvxtest::makeIdleConn();
        db->SetUser(QStringLiteral("ivanov"));
        db->SetPassword(QStringLiteral("Ivanov2026"));
        db->Connect();
        // Message boxes go to the test's sink instead of waiting for a user. The previous handler
        // is kept so that TearDown can put it back.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
    }
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        // A test that failed halfway may leave a transaction open; it is rolled back before the
        // connection is released.
        if (db->InTransaction())
            db->Rollback();
        db.reset();
        FreeGlobalConfig();
    }
    // Inserts a RUB account of the given category for the client and returns its generated id. The
    // sequence in the name keeps repeated calls from producing the same name.
    qint64 NewAccount(const char *cat)
    {
        return std::stoll(scalar(c.get(), std::string("insert into accounts (client_id, account_cat, name, currency) values (")
                                              + std::to_string(client) + ", '" + cat
                                              + "', 'КАССА-' || nextval('accounts_seq'), 'RUB') returning account_id"));
    }
    // Builds the record a dialog is preloaded with. Name and balance are read from the database at
    // the moment of the call, so it has to be called again after a payment; category and currency
    // come from the code, not from the row, which lets a test present the same account
    // differently.
    TfrmRegPayment::TAccount Account(qint64 id, const QString &cat = QStringLiteral("D"))
    {
        TfrmRegPayment::TAccount a;
        a.AccountId = id;
        a.Category = cat;
        a.Name = QString::fromStdString(scalar(c.get(), "select name from accounts where account_id = " + std::to_string(id)));
        a.Currency = QStringLiteral("RUB");
        a.Balance = QString::fromStdString(Balance(id));
        return a;
    }
    // The balance stays text, so comparisons are exact to the kopeck with no floating point
    // between.
    std::string Balance(qint64 id)
    {
        return scalar(c.get(), "select balance from accounts where account_id = " + std::to_string(id));
    }
    std::string Docs(qint64 id)
    {
        return scalar(c.get(), "select count(*) from payment_docs where account_id = " + std::to_string(id));
    }
    // Types the sum and presses OK; whether the dialog closed.
    bool PayOk(TfrmRegPayment &f, const QString &sum)
    {
        // The free sum is chosen first because the sum field is disabled while the full debt is
        // selected.
        f.rbCustom->setChecked(true);
        f.edSumm->setText(sum);
        // Runs the dialog's closing logic without exec(). A fresh QDialog has the result Rejected,
        // so a refused payment leaves result() different from Accepted.
        f.done(QDialog::Accepted);
        return f.result() == QDialog::Accepted;
    }

    // Members are destroyed in reverse order, so the temporary directory, declared first, is
    // removed last.
    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<TbvxOraConnection> db;
    TMessageBoxHandler oldHandler;
    qint64 client = 0, account = 0;
};

// A widget of the dialog's payment frame, found as the user would (by its name).
template <class W> W *Part(const TfrmRegPayment &F, const char *AName)
{
    // Both the name and the widget class must match; otherwise the pointer is null and the failure
    // names the missing part.
    W *w = F.frameRegPayment->findChild<W *>(QString::fromLatin1(AName));
    EXPECT_NE(w, nullptr) << AName;
    return w;
}

} // namespace

TEST_F(RegPayment, TheOperatorPaysAndIsAskedBeforeASecondIdenticalPayment)
{
    const std::string before = Balance(account);
    {
        TfrmRegPayment f(nullptr, db.get());
        f.Preload(Account(account));
        bvxtest::SinkGuard sink(IDOK);
        // Typed the way a user writes it, with a space between thousands and a decimal comma; it
        // must be booked as 1234.56.
        ASSERT_TRUE(PayOk(f, QStringLiteral("1 234,56")));
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
        EXPECT_GT(f.PaymentDocId(), 0);
    }
    EXPECT_EQ(Balance(account), "1234.56");
    // Joins the facts of the booked document into one string to compare them at once: total,
    // payment type, name and the login of its owner. The total is payment_sum plus nds_sum, so the
    // check does not depend on how the payment is split between them.
    EXPECT_EQ(scalar(c.get(), "select payment_sum + nds_sum || '/' || payment_type || '/' || name || '/' || p.user_login"
                              " from payment_docs d join personal p on p.personal_id = d.owner where account_id = "
                                  + std::to_string(account)),
              "1234.56/1/" + Account(account).Name.toStdString() + "/IVANOV");

    // The same total on the same day: the question, and Cancel keeps the dialog open with nothing booked.
    TfrmRegPayment f(nullptr, db.get());
    f.Preload(Account(account));
    {
        bvxtest::SinkGuard sink(IDCANCEL);
        EXPECT_FALSE(PayOk(f, QStringLiteral("1234.56")));
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.first().Text,
                  QStringLiteral("Указанный платёж на указанную дату по этому счёту уже есть!\r\nПродолжить ввод платежа?"));
    }
    EXPECT_EQ(Docs(account), "1");
    {
        // The same dialog is used again after the refusal, which shows that Cancel left it usable.
        // One box is expected again, not two, so the list of seen boxes has to start afresh with
        // each guard.
        bvxtest::SinkGuard sink(IDOK);
        EXPECT_TRUE(PayOk(f, QStringLiteral("1234.56")));
        EXPECT_EQ(bvxtest::Boxes::seen.size(), 1);
    }
    EXPECT_EQ(Docs(account), "2");
    // Two payments of 1234.56 make 2469.12.
    EXPECT_EQ(Balance(account), "2469.12");

    // Another day or another total asks nothing.
    TfrmRegPayment g(nullptr, db.get());
    g.Preload(Account(account));
    Part<QDateEdit>(g, "edPaymentDate")->setDate(g.frameRegPayment->PaymentDate().addDays(-1));
    {
        // Cancel is the answer here on purpose: if the question did appear, the payment would be
        // refused and PayOk would return false.
        bvxtest::SinkGuard sink(IDCANCEL);
        EXPECT_TRUE(PayOk(g, QStringLiteral("1234.56")));
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
    }

    // The client's balance follows to the kopeck.
    TframeClientBalance balance(nullptr, db.get());
    balance.SetClientID(client);
    // Without this flag the test would pass silently if the grid had no RUB row, since the
    // comparison sits inside the loop.
    bool found = false;
    for (int r = 0; r < balance.grid->rowCount(); ++r)
        if (balance.grid->item(r, 0)->text() == u"RUB") {
            found = true;
            // The expected total leaves out accounts of hidden categories; a category with a null
            // is_hidden counts as shown.
            const std::string all = scalar(c.get(), "select sum(balance) from accounts a join account_cats k on "
                                                    "k.account_cat = a.account_cat and coalesce(k.is_hidden, 0) = 0 "
                                                    "where a.currency = 'RUB' and a.client_id = " + std::to_string(client));
            // The order of the replacements matters: 1,234.56 first becomes "1 234.56" and then "1
            // 234,56". The other way round, the decimal comma would be turned into a space as
            // well.
            EXPECT_EQ(scalar(c.get(), "select replace(replace(to_char(" + all + ", 'FM999G999G999G990D00'), ',', ' '), '.', ',')"),
                      balance.grid->item(r, 1)->text().toStdString());
        }
    EXPECT_TRUE(found);
}

TEST_F(RegPayment, WhatCannotBePaidKeepsTheDialogOpenWithNothingBooked)
{
    // Each row is one refusal: what is typed, the message expected and whether the payment name is
    // blanked first. The last row has a valid sum, so the missing name alone must stop it.
    const struct {
        const char *typed, *message;
        bool blankName;
    } cases[] = {
        {"", "Укажите сумму", false},
        {"0,00", "Укажите сумму", false},
        {"сто", "Укажите сумму", false},
        {"-250", "Сумма платежа должна быть больше нуля", false},
        {"10", "Укажите основание платежа", true},
    };
    for (const auto &k : cases) {
        TfrmRegPayment f(nullptr, db.get());
        f.Preload(Account(account));
        if (k.blankName)
            Part<QLineEdit>(f, "edPaymentName")->clear();
        // Even a box answered with OK must not let the payment through.
        bvxtest::SinkGuard sink(IDOK);
        EXPECT_FALSE(PayOk(f, QString::fromUtf8(k.typed))) << k.typed;
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1) << k.typed;
        EXPECT_EQ(bvxtest::Boxes::seen.first().Text, QString::fromUtf8(k.message)) << k.typed;
    }
    // A refusal of the server reaches the user as its rule: the account's currency differs.
    TfrmRegPayment f(nullptr, db.get());
    TfrmRegPayment::TAccount a = Account(account);
    // Only the preloaded record says USD while the database row stays RUB, so the mismatch is left
    // for the server to refuse.
    a.Currency = QStringLiteral("USD");
    f.Preload(a);
    {
        bvxtest::SinkGuard sink(IDOK);
        EXPECT_FALSE(PayOk(f, QStringLiteral("5")));
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_TRUE(bvxtest::Boxes::seen.first().Text.contains(QStringLiteral("не совпадает с валютой счёта")))
            << bvxtest::Boxes::seen.first().Text.toStdString();
    }
    // Covers the attempts of the loop and the server's refusal together; the last check makes sure
    // the refused call left no transaction open.
    EXPECT_EQ(Docs(account), "0");
    EXPECT_EQ(Balance(account), "0");
    EXPECT_FALSE(db->InTransaction());
}

TEST_F(RegPayment, TheDialogOpensOnTheDebtOrAFreeSum)
{
    // The offered sum is the debt without its minus sign: a balance of -150.50 gives 150.50, and
    // when an end balance of -20.05 is also given, that one wins and gives 20.05. The last row
    // owes 1 and gets that sum offered, yet the full option stays disabled.
    const struct {
        const char *cat, *balance, *balanceEnd, *sum;
        bool fullEnabled, fullChecked, autoLink;
    } cases[] = {
        {"D", "250.00", "", "", false, false, true},           // nothing owed: a free sum
        {"S", "-150.50", "", "150.50", true, true, false},     // the debt
        {"S", "-150.50", "-20.05", "20.05", true, false, false}, // the period's debt wins
        {"W", "0", "-1", "1", false, false, false},
    };
    for (const auto &k : cases) {
        TfrmRegPayment f(nullptr, db.get());
        TfrmRegPayment::TAccount a = Account(account, QString::fromUtf8(k.cat));
        a.Balance = QString::fromUtf8(k.balance);
        a.BalanceEnd = QString::fromUtf8(k.balanceEnd);
        f.Preload(a);
        EXPECT_EQ(f.edSumm->text(), QString::fromUtf8(k.sum)) << k.cat << k.balance;
        EXPECT_EQ(f.rbFull->isEnabled(), k.fullEnabled) << k.cat << k.balance;
        EXPECT_EQ(f.rbFull->isChecked(), k.fullChecked) << k.cat << k.balance;
        // The sum can be edited exactly when the full debt is not selected.
        EXPECT_EQ(f.edSumm->isEnabled(), !k.fullChecked) << k.cat << k.balance;
        EXPECT_EQ(f.pnlAutoLink->isVisibleTo(&f), k.autoLink) << k.cat << k.balance;
        EXPECT_EQ(f.frameRegPayment->PaymentNameIsRequired(), std::string(k.cat) == "D");
    }
    // Only the payment systems shown for manual entry are offered; type "1" comes first time.
    TfrmRegPayment f(nullptr, db.get());
    QStringList codes;
    const QComboBox *systems = Part<QComboBox>(f, "cmbPaymentCode");
    for (int i = 0; i < systems->count(); ++i)
        codes << systems->itemData(i).toString();
    EXPECT_TRUE(codes.contains(QStringLiteral("SB")));
    EXPECT_FALSE(codes.contains(QStringLiteral("OLD")));
    EXPECT_EQ(f.frameRegPayment->PaymentType(), QStringLiteral("1"));
}

TEST_F(RegPayment, ARememberedDateAndTypeHoldForTheNextDialogOnTheSameWorkDate)
{
    // Three days back, so it cannot be confused with today's default.
    const QDate other = QDate::currentDate().addDays(-3);
    {
        // This dialog is destroyed without being accepted, so the date and type must be remembered
        // without any payment being made.
        TfrmRegPayment f(nullptr, db.get());
        Part<QCheckBox>(f, "chkSaveDate")->setChecked(true);
        Part<QDateEdit>(f, "edPaymentDate")->setDate(other);
        QComboBox *type = Part<QComboBox>(f, "cmbPaymentType");
        type->setCurrentIndex(type->findData(QStringLiteral("3")));
    }
    {
        TfrmRegPayment f(nullptr, db.get());
        EXPECT_EQ(f.frameRegPayment->PaymentDate(), other);
        EXPECT_EQ(f.frameRegPayment->PaymentType(), QStringLiteral("3"));
        // Unticking the box in the second dialog is what makes the third one open on today again.
        Part<QCheckBox>(f, "chkSaveDate")->setChecked(false);
    }
    TfrmRegPayment f(nullptr, db.get());
    EXPECT_EQ(f.frameRegPayment->PaymentDate(), QDate::currentDate());
}

TEST_F(RegPayment, PaymentDialogShot)
{
    // A charge of 1234.56 gives the account a movement before the dialog is pictured; Account() is
    // called after it and so reads the balance as it then stands.
    exec(c.get(), "insert into joper (account_id, oper_type, qty_sum, remark) values (" + std::to_string(account)
                      + ", 'O', -1234.56, 'Абонентская плата')");
    TfrmRegPayment f(nullptr, db.get());
    f.Preload(Account(account));
    f.show();
    // Lets the pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    bvxtest::SaveShot(&f, QStringLiteral("pos_payment_frame"));
    TframeClientBalance balance(nullptr, db.get());
    balance.resize(420, 140);
    balance.SetClientID(client);
    balance.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&balance, QStringLiteral("pos_client_balance"));
}

TEST_F(RegPayment, TheClientsBalanceFollowsThePeriodAndLeavesHiddenCategoriesOut)
{
    // A client of its own, so that no demo account adds to the figures checked here.
    const std::string own = scalar(c.get(), "insert into clients (code, name) values ('БАЛ-1', 'Балансовый') returning client_id");
    exec(c.get(), "insert into account_cats (account_cat, name, is_hidden) values ('Z', 'Технический', 1) on conflict do nothing");
    const std::string rubAcc = scalar(c.get(), "insert into accounts (client_id, account_cat, name, currency) values (" + own
                                                   + ", 'D', 'Б-1', 'RUB') returning account_id");
    // This account is in USD, so if its hidden category were not left out, a second currency row
    // would appear and the row count of 1 would fail.
    const std::string hidden = scalar(c.get(), "insert into accounts (client_id, account_cat, name, currency) values (" + own
                                                   + ", 'Z', 'Б-2', 'USD') returning account_id");
    // The movements sit on the very edges of November. The balance now is 100.00 - 0.01 - 0.02 +
    // 5.00 = 104.97; before 1 November it is 100.00; at the end of 30 November it is 99.97,
    // because the last second of that day counts and the first of December does not.
    exec(c.get(), "insert into joper (account_id, oper_type, oper_dt, qty_sum) values (" + rubAcc
                      + ", 'I', timestamp '2026-10-31 23:59:59', 100.00), (" + rubAcc
                      + ", 'O', timestamp '2026-11-01 00:00:00', -0.01), (" + rubAcc + ", 'O', timestamp '2026-11-30 23:59:59', -0.02), ("
                      + rubAcc + ", 'I', timestamp '2026-12-01 00:00:00', 5.00), (" + hidden
                      + ", 'I', timestamp '2026-11-05 00:00:00', 7.00)");
    TframeClientBalance balance(nullptr, db.get());
    balance.SetPeriod(QDate(2026, 11, 1), QDate(2026, 11, 30));
    balance.SetClientID(std::stoll(own));
    ASSERT_EQ(balance.grid->rowCount(), 1);
    // Reads the grid anew at each call, so the same lambda serves both periods.
    const auto row = [&] {
        QStringList r;
        for (int i = 0; i < 4; ++i)
            r << balance.grid->item(0, i)->text();
        return r.join(u'|');
    };
    EXPECT_EQ(row(), QStringLiteral("RUB|104,97|100,00|99,97"));
    EXPECT_EQ(balance.grid->horizontalHeaderItem(2)->text(), QStringLiteral("01.11.2026"));
    EXPECT_EQ(balance.grid->horizontalHeaderItem(3)->text(), QStringLiteral("30.11.2026"));
    // The previous month: other bounds, other captions.
    balance.SetPeriod(QDate(2026, 10, 1), QDate(2026, 10, 31));
    // October opens at 0.00 and closes at 100.00, while the current balance does not depend on the
    // period.
    EXPECT_EQ(row(), QStringLiteral("RUB|104,97|0,00|100,00"));
    EXPECT_EQ(balance.grid->horizontalHeaderItem(3)->text(), QStringLiteral("31.10.2026"));
    // No client empties the list.
    balance.SetClientID(0);
    EXPECT_EQ(balance.grid->rowCount(), 0);
}

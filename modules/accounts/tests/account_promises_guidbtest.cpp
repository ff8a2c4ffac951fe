// The promised payments and the credit limits of an account over the demo database: payments pay
// promises off as the server says and the panel shows them, a deletion takes all or none, and the
// limits refuse a second row of a scheme and date and a default row without a value.
#include "client_objects_dm.h"

#include "accounts/account_promises.h"
#include "accounts/client_accounts.h"

#include "base/message_sink.h"
#include "containers/data_container.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// Each call opens its own connection and closes it on return, so a test reads here only what the
// code under test has committed, not what its own session still holds open.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

// Gives each test an account under one demo client, an administrator row for the database login, a
// private home and a running data module. Dialogs are driven without being shown, and message
// boxes go to a test sink instead of waiting for a user.
class AccountPromises : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // The row is inserted only when the login has none, so the set-up can run again on a
        // database that a previous test has already prepared.
        Sql("insert into personal (last_name, user_login, user_active, personal_group_id) "
            "select 'Тестов', upper(session_user), 1, personal_group_id from personal_groups "
            "where name = 'Администраторы' and not exists (select 1 from personal where user_login = upper(session_user))");
        const std::string client = Q("select client_id from clients where export_code = 'EX-2003'");
        account = std::stoll(Q("insert into accounts (client_id, account_cat, name, remark, currency) values (" + client
                               + ", 'D', 'ОП-1', 'Тест', 'RUB') returning account_id"));
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        objtest::StartDM();
    }
    void TearDown() override
    {
        objtest::StopDM();
        SetMessageBoxHandler(oldHandler);
    }
    // Saves a promise through the dialog itself: done(Accepted) runs the same checks and the same
    // write as the OK button. PromiseId is read afterwards, when the save has filled it. A refusal
    // is reported but does not stop the calling test.
    qint64 Promise(const char *date, const char *sum)
    {
        TfrmAccountPromise f;
        f.AccountId = account;
        f.edDate->setDateTime(QDateTime::fromString(QString::fromLatin1(date), Qt::ISODate));
        f.edSum->setText(QString::fromLatin1(sum));
        f.done(QDialog::Accepted);
        EXPECT_EQ(f.result(), QDialog::Accepted);
        return f.PromiseId;
    }
    // Books a payment straight into the journal, past the program. localtimestamp(0) rounds to a
    // whole second and may fall up to half a second behind the clock; the added second puts the
    // payment after the promises made just before it.
    void Pay(const char *sum, int doc)
    {
        Sql("insert into joper (account_id, oper_type, oper_dt, qty_sum, payment_doc_id, remark) values ("
            + std::to_string(account) + ", 'P', localtimestamp(0) + interval '1 second', " + sum + ", "
            + std::to_string(doc) + ", 'оплата')");
    }
    std::string Acc() const { return std::to_string(account); }

    QTemporaryDir home;
    TMessageBoxHandler oldHandler;
    qint64 account = 0;
};

// A cell without an item reads as empty text, so a missing value fails a comparison instead of
// crashing the test.
QString Text(QTableWidget *g, int r, int c)
{
    return g->item(r, c) ? g->item(r, c)->text() : QString();
}

} // namespace

TEST_F(AccountPromises, PaymentsPayOffPromisesOldestFirstAndThePanelShowsThem)
{
    // The payment of 1200.25 covers the January promise of 1000.50 in full and leaves 1200.25 -
    // 1000.50 = 199.75 for the February promise of 300, which is therefore paid only in part.
    const qint64 first = Promise("2099-01-10T00:00:00", "1000.50");
    Promise("2099-02-10T00:00:00", "300");
    Pay("1200.25", 9001);

    TframeAccountPromises f;
    f.SetParentId(account);
    ASSERT_EQ(f.grdPromises->rowCount(), 2);
    // Thousands are grouped with a no-break space, U+00A0; an ordinary space in the expected text
    // would not match.
    EXPECT_EQ(Text(f.grdPromises, 0, 1), QStringLiteral("1\u00A0000.50"));
    EXPECT_EQ(Text(f.grdPromises, 0, 2), QStringLiteral("1\u00A0000.50"));
    EXPECT_EQ(Text(f.grdPromises, 0, 3), QStringLiteral("Оплачен"));
    EXPECT_EQ(Text(f.grdPromises, 1, 2), QStringLiteral("199.75")) << "the rest of the payment, exact";
    EXPECT_EQ(Text(f.grdPromises, 1, 3), QStringLiteral("Частично оплачен"));
    // No row has been clicked yet: loading the account makes its first promise current, and the
    // payments grid below already follows it.
    EXPECT_EQ(f.CurrentId(), first);
    ASSERT_EQ(f.grdPayments->rowCount(), 1);
    EXPECT_EQ(Text(f.grdPayments, 0, 0), QStringLiteral("9001"));
    // The amount is the share of document 9001 that went to the current promise, not the
    // document's whole sum.
    EXPECT_EQ(Text(f.grdPayments, 0, 1), QStringLiteral("1\u00A0000.50"));

    // A hidden panel loads nothing while the user moves on; shown again it follows the row.
    f.vtiPayments->setChecked(false);
    f.grdPromises->setCurrentCell(1, 0);
    EXPECT_EQ(Text(f.grdPayments, 0, 1), QStringLiteral("1\u00A0000.50"));
    f.vtiPayments->setChecked(true);
    EXPECT_EQ(Text(f.grdPayments, 0, 1), QStringLiteral("199.75"));
}

TEST_F(AccountPromises, ANewPromiseProposesTomorrowAtMidnightAndABadSumKeepsTheDialogOpen)
{
    TfrmAccountPromise f;
    f.AccountId = account;
    // The date is a valid one in the future, so the sum alone can be the reason for the two
    // refusals below.
    f.edDate->setDateTime(QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)));
    f.edSum->setText(QStringLiteral("abc"));
    f.done(QDialog::Accepted);
    EXPECT_NE(f.result(), QDialog::Accepted);
    f.edSum->setText(QStringLiteral("0"));
    f.done(QDialog::Accepted);
    EXPECT_NE(f.result(), QDialog::Accepted) << "the server refuses a sum that is not positive";
    // Neither attempt may leave a row behind, whether the dialog or the server refused it.
    EXPECT_EQ(Q("select count(*) from account_promises where account_id = " + Acc()), "0");
}

TEST_F(AccountPromises, DeletingSelectedPromisesTakesAllOfThem)
{
    Promise("2099-01-10T00:00:00", "10");
    Promise("2099-01-11T00:00:00", "20");
    Promise("2099-01-12T00:00:00", "30");
    TframeAccountPromises f;
    f.SetParentId(account);
    f.grdPromises->selectRow(0);
    // Rows 0 and 2 are selected and row 1 between them is not. The range is added to the selection
    // made by selectRow, so the deletion has to work on a selection with a gap.
    f.grdPromises->setRangeSelected(QTableWidgetSelectionRange(2, 0, 2, 4), true);
    {
        // Cancel in the confirmation must leave the three promises in place; the same selection is
        // then used again for the confirmed run.
        bvxtest::SinkGuard sink(IDCANCEL);
        f.DeletePromises();
    }
    EXPECT_EQ(Q("select count(*) from account_promises where account_id = " + Acc()), "3");
    {
        bvxtest::SinkGuard sink(IDOK);
        f.DeletePromises();
    }
    // Only the unselected middle promise of 20 is left. With a single row remaining, the missing
    // order in string_agg cannot change the text.
    EXPECT_EQ(Q("select string_agg(promise_sum::text, ',') from account_promises where account_id = " + Acc()), "20.00");
    EXPECT_EQ(f.grdPromises->rowCount(), 1);
}

TEST_F(AccountPromises, CreditLimitsRefuseASecondRowOfASchemeAndDateAndADefaultWithoutValue)
{
    // Drives the credit limit dialog once and returns the saved row's id, or 0 when the dialog
    // refused. An id of 0 asks for a new row, and an account of 0 stands for the default limits.
    // The scheme list is filled by hand because the dialog is used without its usual caller.
    const auto save = [this](qint64 acc, qint64 id, int scheme, const char *date, const char *limit) {
        TfrmZntrsAccQtyLmt f;
        f.AccountId = acc;
        f.RowId = id;
        f.cmbPaymentSchemeName->addItem(QStringLiteral("Авансовая"), 1);
        f.cmbPaymentSchemeName->addItem(QStringLiteral("Кредитная"), 2);
        f.cmbPaymentSchemeName->setCurrentIndex(f.cmbPaymentSchemeName->findData(scheme));
        f.edOnDate->setDate(QDate::fromString(QString::fromLatin1(date), Qt::ISODate));
        f.edQtyLmt->setText(QString::fromLatin1(limit));
        f.done(QDialog::Accepted);
        return f.result() == QDialog::Accepted ? f.RowId : 0;
    };
    const qint64 row = save(account, 0, 1, "2026-05-01", "");
    EXPECT_GT(row, 0) << "an account row may leave the value empty";
    // Emptied here so that the last box seen below can only come from the refused duplicate.
    bvxtest::Boxes::seen.clear();
    EXPECT_EQ(save(account, 0, 1, "2026-05-01", "100"), 0);
    ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_TRUE(bvxtest::Boxes::seen.last().Text.contains(QStringLiteral("На указанную дату сумма уже определена")));
    EXPECT_GT(save(account, 0, 2, "2026-05-01", "100"), 0) << "another scheme on the same date";
    // Saving under its own id returns that id, and the three decimals of 250.125 must reach the
    // table unrounded.
    EXPECT_EQ(save(account, row, 1, "2026-05-01", "250.125"), row) << "the row itself is no duplicate";
    EXPECT_EQ(Q("select qty_lmt::text from zntrs_acc_qty_lmt where zntrs_acc_qty_lmt_id = " + std::to_string(row)),
              "250.125");
    EXPECT_EQ(save(0, 0, 1, "2026-05-02", ""), 0) << "a default row needs its value";

    TframeZntrsAccQtyLmt frame;
    frame.SetAccountId(account);
    // Two rows are left for the account: scheme 1 with 250.125 and scheme 2 with 100. The refused
    // attempts added none.
    EXPECT_EQ(frame.grdLimits->rowCount(), 2);
    frame.SetAccountId(0);
    for (int r = 0; r < frame.grdLimits->rowCount(); ++r)
        EXPECT_FALSE(Text(frame.grdLimits, r, 2).isEmpty());
}

// The main window's "Кредитный лимит по умолчанию..." shows the default rows in one window.
TEST_F(AccountPromises, TheDefaultCreditLimitsOpenInOneWindow)
{
    // A null account marks a default row. Its date is what the loop below looks for, since other
    // default rows may be listed beside it.
    Sql("insert into zntrs_acc_qty_lmt (payment_scheme_id, account_id, on_date, qty_lmt) values (1, null, date '2026-07-01', 700)");
    QWidget main;
    QWidget *w = ShowZntrsAccQtyLmt(&main);
    ASSERT_TRUE(w);
    auto *frame = w->findChild<TframeZntrsAccQtyLmt *>();
    ASSERT_TRUE(frame);
    bool seen = false;
    for (int r = 0; r < frame->grdLimits->rowCount(); ++r)
        seen = seen || Text(frame->grdLimits, r, 1) == u"01.07.2026"_qs;
    EXPECT_TRUE(seen) << "the default rows, not an account's";
    EXPECT_EQ(ShowZntrsAccQtyLmt(&main), w) << "a second call activates the open window";
    w->close();
}

TEST_F(AccountPromises, AccountPromisesShot)
{
    Promise("2099-01-10T00:00:00", "1000.50");
    Promise("2099-02-10T00:00:00", "300");
    Pay("1200.25", 9002);
    // The second limit has no value, so the picture also shows how an empty limit looks.
    Sql("insert into zntrs_acc_qty_lmt (payment_scheme_id, account_id, on_date, qty_lmt) values (1, " + Acc()
        + ", date '2026-05-01', 500), (2, " + Acc() + ", date '2026-06-01', null)");
    TframeAccountPromises f;
    f.resize(760, 360);
    f.SetParentId(account);
    f.show();
    // Pending layout and paint events are handled first; otherwise the picture could be taken of a
    // half-built frame.
    QApplication::processEvents();
    bvxtest::SaveShot(&f, QStringLiteral("account_promises"));
    TframeZntrsAccQtyLmt l;
    l.resize(560, 240);
    l.SetAccountId(account);
    l.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&l, QStringLiteral("account_credit_limits"));
}

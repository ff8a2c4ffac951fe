// The cashier's payments and payment documents tabs over the demo database, as the demo operator:
// half a bill paid and then the rest, a payment cancelled with its reason and deleted, a bill
// stornoed and the storno withdrawn, part of a free payment moved onto an account, jumps between
// the tabs; every balance and bill state follows. The pictures of the tabs and their dialogs.
#include "accounts_tab.h"
#include "data_module.h"
#include "main_window.h"

#include "payments/payment_dialogs.h"
#include "payments/payment_tabs.h"
#include "payments/reg_payment.h"
#include "cashdesk/fiscal_docs.h"
#include "reports/report_module.h"
#include "reportui/report_preview.h"

#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/session.h"
#include "session/rules_source.h"
#include "session/permissions.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"
#include "staff_fixture.h"

#include <gtest/gtest.h>

#include <QToolButton>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using bvxtest::scalar;

using OperatorDM = bvxtest::TOperatorDM<TDM>;

// Gives every test its own client with two accounts and two unpaid bills, and a main window
// already standing on that client. Two connections are at work: `c` writes fixture rows and reads
// results straight from the server, while `dm` holds the one the forms use. An expectation read
// through `c` therefore sees only what the forms have committed.
class PosPayments : public ::testing::Test
{
protected:
    // The rows are made first, then the data module connects, then the window opens on them. A
    // failed ASSERT here skips the test body but still runs TearDown, which has to cope with
    // members not yet set.
    void SetUp() override
    {
        // Each test makes the same payer with its numbered bills: it begins from the template.
        bvxtest::renewTestDatabase();
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        client = std::stoll(scalar(c.get(), "insert into clients (code, name) values ('ПЛАТ-1', 'Плательщик Счетов') "
                                            "returning client_id"));
        rub = NewAccount("ЛС-2001");
        rub2 = NewAccount("ЛС-2002");
        // Both bills charge `rub`, so its balance starts at -(1000.00 + 300.00) = -1300.00, the
        // figure the tests count from; `rub2` starts at 0.00.
        bill = NewBill("1000.00", "СЧ-901", "2026-11-01");
        bill2 = NewBill("300.00", "СЧ-902", "2026-12-01");
        RegisterFinanceClasses();
        dm = std::make_unique<OperatorDM>();
        // `DM` is only a global pointer to the object; `dm` keeps the ownership and TearDown frees
        // it.
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        // These settings belong to the process, not to the fixture, so they are reset once the new
        // database is connected and a test does not start on what an earlier one left.
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        // Message boxes go to the test sink, which answers and records them; a real modal box
        // would wait for a user. The former handler is kept so that TearDown can put it back.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        window = std::make_unique<TfrmMain>();
        frmMain = window.get();
        window->resize(1200, 620);
        window->show();
        // Part of the name in lower case must find exactly one client, since all later steps act
        // on the client the window has found.
        ASSERT_EQ(window->Search(QStringLiteral("плательщик")), 1);
        // Fixed ranges keep the lists independent of the tabs' own starting period. The bills
        // cover November and December 2026, inside the first range.
        bills()->SetPeriod(QDate(2026, 1, 1), QDate(2026, 12, 31));
        payments()->SetPeriod(QDate(2026, 1, 1), QDate(2027, 12, 31));
        bills()->SetFloatingPayment(false);
        // Lets the queued show and layout events run before a test looks at widgets.
        QApplication::processEvents();
    }
    // Takes things down from the outside in: the window goes before the data module because its
    // frames and dialogs work through that module's connection. The checks let it run after a
    // SetUp that stopped halfway.
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        window.reset();
        if (dm) {
            // A test that left early may have a transaction open; it is rolled back before the
            // connection is freed. The connection itself may be null if SetUp failed before
            // creating it.
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    // Adds an account to the fixture's client and returns its id. `client` must be set already, as
    // it is pasted into the SQL.
    qint64 NewAccount(const char *name)
    {
        return std::stoll(scalar(c.get(), "insert into accounts (client_id, account_cat, name, currency) values ("
                                              + std::to_string(client) + ", 'D', '" + name + "', 'RUB') returning account_id"));
    }
    // A bill charging the first account (on a demo contract: the tabs go by the bill's client).
    qint64 NewBill(const char *total, const char *number, const char *day)
    {
        // Grouping by contract and taking the smallest service group gives one row for the
        // contract, so one bill and one returned id. A day of '2026-11-01' gives end_date
        // 2026-11-30 and bill_date 2026-12-01. `client` and `rub` must exist first.
        const qint64 id = std::stoll(scalar(
            c.get(), std::string("insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, "
                                 "bill_date, total_sum, currency, account_id, bill_number, bill_base) "
                                 "select ") + std::to_string(client) + ", cc.contract_id, min(sg.service_group_id), 201, '" + day
                         + "', '" + day + "'::date + interval '1 month' - interval '1 day', '" + day + "'::date + interval '1 month', "
                         + total + ", 'RUB', " + std::to_string(rub) + ", '" + number
                         + "', 'Услуги связи' from client_contracts cc join service_groups sg on sg.contract_id = cc.contract_id "
                           "where cc.export_code = 'CNT-2001' group by cc.contract_id returning bill_id"));
        // The bill's charge in the journal: the minus is put before the text of the total, so
        // "1000.00" becomes -1000.00. The fixture never writes a balance itself; the tests read
        // the one the server keeps.
        bvxtest::exec(c.get(), "insert into joper (account_id, qty_sum, oper_type, ref_id, oper_dt, bill_id) values ("
                                   + std::to_string(rub) + ", -" + total + ", 'O', 0, '" + day + "'::date + interval '1 month', "
                                   + std::to_string(id) + ")");
        return id;
    }
    // The tabs' frames are made on their first show.
    TframeClientBills *bills()
    {
        // SetUp calls both this and payments(), so the two frames already exist when a test body
        // starts and later calls just return them.
        if (!window->frameBills)
            window->ActivateTab(window->tsClientBills);
        return window->frameBills;
    }
    TframeClientPayments *payments()
    {
        if (!window->framePayments)
            window->ActivateTab(window->tsClientPayments);
        return window->framePayments;
    }
    // A tab's panel of the other side (the bills tab's payments of its current bill, the payments
    // tab's bills of its current payment), found as a child of the tab.
    template <class F> static F *Linked(QWidget *ATab)
    {
        // The search goes down through all levels and does not count the tab itself. A missing
        // panel is recorded as a failure and null is returned, because ASSERT cannot be used in a
        // function that returns a value.
        F *f = ATab->findChild<F *>();
        EXPECT_NE(f, nullptr);
        return f;
    }
    // A tab's own list, not its linked panel's.
    static QTableWidget *List(QWidget *ATab)
    {
        // Climbs from each table to the nearest bills or payments frame. A table of the linked
        // panel stops at that panel, so `p` differs from the tab and the table is passed over; a
        // table of the tab's own climbs all the way to ATab.
        for (QTableWidget *g : ATab->findChildren<QTableWidget *>()) {
            QWidget *p = g->parentWidget();
            while (p && p != ATab && !qobject_cast<TframeClientBills *>(p) && !qobject_cast<TframeClientPayments *>(p))
                p = p->parentWidget();
            if (p == ATab)
                return g;
        }
        ADD_FAILURE() << "no list of its own";
        return nullptr;
    }
    // The demo operator's rights as the session asks them, while the object lives.
    struct TOperatorRules
    {
        TbvxRulesSource Rules;
        explicit TOperatorRules(PGconn *AConn)
        {
            // The source is filled completely before it is installed, with the ids looked up by
            // name since they depend on the database.
            Rules.Database = RulesDatabase();
            Rules.ApplicationID = std::stoi(scalar(AConn, "select application_id from applications where name = 'Brovix3.POS'"));
            Rules.PersonalID = std::stoi(scalar(AConn, "select personal_id from personal where user_login = 'IVANOV'"));
            // Permissions are reset after the source is installed, so that answers got under the
            // former source do not stay in force.
            SetRulesSource(&Rules);
            TbvxPermissions::Reset();
        }
        ~TOperatorRules()
        {
            // The installed pointer leads to a member of this object, so it has to be withdrawn
            // before the object goes.
            SetRulesSource(nullptr);
            TbvxPermissions::Reset();
        }
    };
    // Adding 0.00 makes PostgreSQL keep at least two decimals, so a zero reads "0.00" and the
    // results can be compared as text.
    std::string Balance(qint64 acc) { return scalar(c.get(), "select balance + 0.00 from accounts where account_id = " + std::to_string(acc)); }
    // Pays the current bill through the dialog: the whole rest, or Sum.
    void PayBill(const QString &Sum, QString *Offered = nullptr)
    {
        // Stands in for showing the dialog modally: it builds the real one, fills it and closes it
        // by code. The hook refers to the arguments of this call, so it serves this call only, and
        // each PayBill installs its own.
        bills()->ShowPay = [&](qint64 Id) {
            TfrmRegBillPayment f(window.get(), dm->DBConnection());
            f.Preload(Id);
            // Read before anything is typed, so it holds the sum the dialog proposes by itself.
            if (Offered)
                *Offered = f.edSummP->text();
            if (!Sum.isEmpty()) {
                // The option for a sum of one's own is chosen first and the text set after it, so
                // the typed sum is the last change to the field.
                f.rbCustom->setChecked(true);
                f.edSummP->setText(Sum);
            }
            // Answers OK to whatever the dialog asks. done() may refuse and leave the dialog
            // unaccepted, so the result is read back rather than assumed.
            bvxtest::SinkGuard sink(IDOK);
            f.done(QDialog::Accepted);
            return f.result() == QDialog::Accepted;
        };
        bills()->acPayExecute();
    }

    // Members are destroyed in reverse order, so the window still goes before the data module, and
    // both before the plain connection and the home directory.
    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TfrmMain> window;
    TMessageBoxHandler oldHandler;
    // Ids, zero until SetUp fills them: the accounts ЛС-2001 and ЛС-2002, then the bills of
    // 1000.00 and 300.00.
    qint64 client = 0, rub = 0, rub2 = 0, bill = 0, bill2 = 0;
};

} // namespace

// Follows the balance of `rub` through the whole life of a payment: -1300.00, then -800.00 and
// -300.00 after the two halves, -800.00 after the cancel, and still -800.00 after the deletion.
TEST_F(PosPayments, HalfABillThenTheRestThenACancelledAndDeletedPayment)
{
    ASSERT_TRUE(window->GoToBill(bill));
    EXPECT_EQ(window->tcFrames->currentWidget(), window->tsClientBills);
    EXPECT_EQ(Balance(rub), "-1300.00");
    QString offered;
    PayBill(QStringLiteral("500"), &offered);
    EXPECT_EQ(offered, QStringLiteral("1 000,00"));
    EXPECT_EQ(bills()->Cell(bill, TframeClientBills::colPayed), QStringLiteral("500,00"));
    EXPECT_EQ(bills()->Cell(bill, TframeClientBills::colRest), QStringLiteral("500,00"));
    EXPECT_TRUE(bills()->acPay->isEnabled());
    // The payments that paid it, under the list.
    ASSERT_EQ(Linked<TframeClientPayments>(bills())->Rows().size(), 1);
    // Row values keep the plain form with a dot, "500.00", while cells and edit fields show
    // "500,00" and group thousands, as in "1 000,00".
    EXPECT_EQ(Linked<TframeClientPayments>(bills())->Rows().first().LinkSum, QStringLiteral("500.00"));

    // An empty sum takes what the dialog proposes: 1000.00 less the 500.00 already paid.
    PayBill(QString(), &offered);
    EXPECT_EQ(offered, QStringLiteral("500,00"));
    EXPECT_EQ(bills()->Cell(bill, TframeClientBills::colPayed), QStringLiteral("1 000,00"));
    EXPECT_FALSE(bills()->acPay->isEnabled()) << "nothing is left to pay";
    // -1300.00 + 500.00 + 500.00 leaves only the charge of the second bill.
    EXPECT_EQ(Balance(rub), "-300.00");
    // All the states of the bill are joined into one string, so the comparison also fails if there
    // is any state besides PAYED.
    EXPECT_EQ(scalar(c.get(), "select string_agg(t.code, ',') from bill_states s join bill_state_types t using (bill_state_type_id) "
                              "where s.bill_id = " + std::to_string(bill)),
              "PAYED");

    // The second payment cancelled with its reason: the bill is half paid again, the money leaves.
    ASSERT_EQ(Linked<TframeClientPayments>(bills())->Rows().size(), 2);
    // The last row is taken as the second payment. Both are 500.00, so the sums below hold for
    // either one.
    const qint64 second = Linked<TframeClientPayments>(bills())->Rows().last().Id;
    ASSERT_TRUE(window->GoToPayment(second));
    EXPECT_EQ(window->tcFrames->currentWidget(), window->tsClientPayments);
    // Replaces the dialog that asks for the reason; returning true means the operator confirmed.
    payments()->AskCancel = [](QString &R, bool &D) {
        R = QStringLiteral("ошибка кассира");
        D = false;
        return true;
    };
    {
        bvxtest::SinkGuard sink(IDOK);
        payments()->acCancelExecute();
        // A new SinkGuard starts the list of seen boxes afresh, so the count covers just the
        // command run under it.
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.first().Text, QStringLiteral("Отменено 1 строк."));
    }
    // The cancelled 500.00 leaves the account: -300.00 - 500.00.
    EXPECT_EQ(Balance(rub), "-800.00");
    ASSERT_TRUE(payments()->GoToPayment(second));
    EXPECT_EQ(payments()->Cell(second, TframeClientPayments::colCancel), QStringLiteral("ошибка кассира"));
    // Cancelling swaps the two commands: what is already cancelled cannot be cancelled again, and
    // may now be deleted.
    EXPECT_FALSE(payments()->acCancel->isEnabled());
    EXPECT_TRUE(payments()->acDelete->isEnabled());
    window->GoToBill(bill);
    EXPECT_EQ(bills()->Cell(bill, TframeClientBills::colPayed), QStringLiteral("500,00"));

    // Deleting: only the cancelled one of a selection of both goes.
    window->GoToPayment(second);
    // Selects one live and one cancelled payment, so that the message has to tell the deleted rows
    // from the selected ones.
    List(payments())->selectAll();
    {
        bvxtest::SinkGuard sink(IDOK);
        payments()->acDeleteExecute();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 2);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Вы действительно хотите удалить отмененные записи?"));
        EXPECT_EQ(bvxtest::Boxes::seen[1].Text, QStringLiteral("Удалено 1 из 2 строк."));
    }
    ASSERT_EQ(payments()->Rows().size(), 1);
    EXPECT_EQ(payments()->Rows().first().Total, QStringLiteral("500.00"));
    // Deleting moves no money, since the cancel had already taken it off the account.
    EXPECT_EQ(Balance(rub), "-800.00");
    // A payment of nobody here: a beep, no current row, and the window stays.
    EXPECT_FALSE(window->GoToPayment(second));
    EXPECT_EQ(payments()->CurrentPaymentId(), 0);
    EXPECT_EQ(window->tcFrames->currentWidget(), window->tsClientPayments);
}

// A payment the register fiscalised: "Статус фискализации..." opens the list on its rows; a
// cancel queues the return receipt, which the list then shows beside the receipt; and the payment
// stays, cancelled. A payment without receipts offers no such jump.
// A period chosen from the presets (or confirmed in an editor) reloads the list at once; the tab
// opened next starts with the period the last one had.
TEST_F(PosPayments, ThePaymentDatesTakeAPresetAtOnceAndTheNextTabKeepsThem)
{
    ASSERT_TRUE(window->GoToBill(bill));
    PayBill(QStringLiteral("400"));
    // The payment was made from the bills tab, so the payments tab reads its list again before it
    // is counted.
    payments()->Refresh();
    ASSERT_EQ(payments()->Rows().size(), 1);
    // The payment's day comes from the server rather than from the local clock, and the ranges
    // below are built around it.
    const QDate paid = QDate::fromString(QString::fromStdString(scalar(c.get(), "select max(payment_dt)::date from payment_docs "
                                                                               "where client_id = " + std::to_string(client))),
                                         Qt::ISODate);
    ASSERT_TRUE(paid.isValid());
    ASSERT_NE(payments()->FPeriod, nullptr);
    // Runs from a year before the payment to six months before it. For a payment of 2026-12-20
    // that is 2025-12-20 to 2026-06-20, which cannot contain it, so the list must come out empty
    // without any further refresh.
    payments()->FPeriod->SetPeriod(QVariant(paid.addYears(-1).startOfDay()), QVariant(paid.addMonths(-6).startOfDay()));
    EXPECT_TRUE(payments()->Rows().isEmpty());
    EXPECT_EQ(payments()->edTo->date(), paid.addMonths(-6));
    payments()->FPeriod->SetPeriod(pdYear);
    // One row if the payment falls in the current calendar year, otherwise none; the comparison
    // gives the expected count for either case.
    EXPECT_EQ(payments()->Rows().size(), int(QDate::currentDate().year() == paid.year()));
    // A range unlike those used before, so the next frame can show it only if the period was
    // really kept.
    payments()->FPeriod->SetPeriod(QVariant(QDate(2020, 3, 1).startOfDay()), QVariant(QDate(2020, 3, 31).startOfDay()));
    window.reset(); // the tab keeps its period as it goes
    // A payments frame made on its own, with no parent and no main window, must open with the kept
    // dates.
    TframeClientPayments next(nullptr, dm->DBConnection());
    EXPECT_EQ(next.edFrom->date(), QDate(2020, 3, 1));
    EXPECT_EQ(next.edTo->date(), QDate(2020, 3, 31));
    ASSERT_NE(next.findChild<QToolButton *>(QStringLiteral("btnPeriod")), nullptr);
}

// Compares two payments booked on `rub2`, one with a receipt and one without, and then follows the
// first through its cancel.
TEST_F(PosPayments, AFiscalisedPaymentShowsItsReceiptsAndItsCancelAddsTheReturn)
{
    // Books straight through the server function, past the screens, so the tab learns of the
    // payments only at the Refresh below.
    const auto book = [&](const char *sum) {
        return std::stoll(scalar(c.get(), "select bvx_payments.book(" + std::to_string(rub2) + ", timestamp '2026-12-20 10:00', " +
                                              sum + ", 'RUB', '1', 'Оплата в кассе', true, false, null, 0, null)"));
    };
    const qint64 fiscal = book("120"), plain = book("80");
    // Only the payment of 120 gets a receipt row, not cancelled and already done; the payment of
    // 80 stays without one.
    const std::string receipt = scalar(c.get(), "insert into fiscal_docs (payment_doc_id, canceled, status, create_dt) values (" +
                                                    std::to_string(fiscal) +
                                                    ", 0, 'done', timestamp '2026-12-20 10:00:05') returning fiscal_doc_id");
    payments()->Refresh();
    ASSERT_TRUE(window->GoToPayment(plain));
    EXPECT_TRUE(payments()->acGoToFiscalDocs->isVisible());
    // Without receipts the command stays in view but disabled.
    EXPECT_FALSE(payments()->acGoToFiscalDocs->isEnabled());
    ASSERT_TRUE(window->GoToPayment(fiscal));
    ASSERT_TRUE(payments()->acGoToFiscalDocs->isEnabled());
    // Finds the visible list window among the top-level ones. The cast on the last return gives
    // null the same type as the first return, which a lambda with a deduced return type requires.
    const auto list = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TframeFiscalDocs *>(w); f && f->isVisible())
                return f;
        return static_cast<TframeFiscalDocs *>(nullptr);
    };
    payments()->acGoToFiscalDocs->trigger();
    TframeFiscalDocs *docs = list();
    ASSERT_NE(docs, nullptr);
    // The list opens with exactly the payment's own receipt selected.
    EXPECT_EQ(docs->SelectedIds(), QList<qint64>{std::stoll(receipt)});

    payments()->AskCancel = [](QString &R, bool &D) {
        R = QStringLiteral("возврат покупателю");
        D = false;
        return true;
    };
    {
        bvxtest::SinkGuard sink(IDOK);
        payments()->acCancelExecute();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.first().Text, QStringLiteral("Отменено 1 строк."));
    }
    ASSERT_TRUE(window->GoToPayment(fiscal));
    payments()->acGoToFiscalDocs->trigger();
    // `docs` is still the window opened the first time: the second jump reuses it, and it now
    // selects the receipt and its return.
    ASSERT_EQ(docs->SelectedIds().size(), 2);
    QStringList kinds;
    // Written as cancelled flag and status, for this payment only: "0:done" is the receipt, and
    // "1:new" the return still waiting in the queue.
    for (const auto &r : docs->Rows())
        if (r.PaymentDocId == fiscal)
            kinds << QStringLiteral("%1:%2").arg(r.Canceled).arg(r.Status);
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("0:done"), QStringLiteral("1:new")}));
    {
        // The deletion is confirmed, yet the row must survive: a cancelled payment with fiscal
        // documents is not removed.
        bvxtest::SinkGuard sink(IDOK);
        payments()->acDeleteExecute();
    }
    EXPECT_EQ(scalar(c.get(), "select count(*) from payment_docs where payment_doc_id = " + std::to_string(fiscal)), "1");
    delete docs; // the one list window goes with this test's connection
}

// Checks that a storno and its withdrawal undo each other exactly, then splits a free payment
// between accounts.
TEST_F(PosPayments, AStornoAndItsWithdrawalAndAMovedPartOfAFreePayment)
{
    ASSERT_TRUE(window->GoToBill(bill2));
    // Replaces the dialog that asks for the storno date; true means a date was chosen.
    bills()->AskStornoDate = [](QDate &D) {
        D = QDate(2026, 12, 15);
        return true;
    };
    {
        bvxtest::SinkGuard sink(IDOK);
        bills()->acStornoExecute();
    }
    // The storno gives back the 300.00 of the second bill: -1300.00 + 300.00.
    EXPECT_EQ(Balance(rub), "-1000.00");
    // The list has been read again, but the stornoed bill must stay the current one, as the
    // command states below are its own.
    EXPECT_EQ(bills()->CurrentBillId(), bill2);
    EXPECT_FALSE(bills()->acPay->isEnabled()) << "a storno-cancelled document takes no payment";
    EXPECT_FALSE(bills()->acStorno->isEnabled());
    EXPECT_TRUE(bills()->acUnStorno->isEnabled());
    EXPECT_EQ(bills()->Rows().size(), 3) << "the storno document is listed";
    {
        bvxtest::SinkGuard sink(IDOK);
        bills()->acUnStornoExecute();
    }
    EXPECT_EQ(Balance(rub), "-1300.00");
    // The withdrawal also takes the storno document out of the list, so three rows become two
    // again.
    EXPECT_EQ(bills()->Rows().size(), 2);
    EXPECT_TRUE(bills()->acPay->isEnabled());

    // A free payment of 118.00, then 18.00 of it moved onto the second account.
    window->tcFrames->setCurrentWidget(payments());
    // Replaces showing the dialog; the id it returns lets the tab stand on the new payment, which
    // the next lines read as the current one.
    payments()->ShowNewPayment = [this](qint64 C) {
        TfrmNewPaymentDoc f(C, window.get(), dm->DBConnection());
        f.edSumm->setText(QStringLiteral("118"));
        f.edRemark->setText(QStringLiteral("п/п 44"));
        f.done(QDialog::Accepted);
        return f.PaymentDocId();
    };
    payments()->acNewExecute();
    const qint64 free = payments()->CurrentPaymentId();
    ASSERT_GT(free, 0);
    EXPECT_EQ(payments()->Cell(free, TframeClientPayments::colTotal), QStringLiteral("118,00"));
    EXPECT_TRUE(payments()->acMove->isEnabled());
    payments()->ShowMove = [this](const TPaymentLinks::TPayment &P) {
        TfrmMovePayment f(P, window.get(), dm->DBConnection());
        // The move dialog proposes everything still unused, here the whole payment.
        EXPECT_EQ(f.edSum->text(), QStringLiteral("118,00"));
        // The account is found by the id stored with the entry, so its place in the combo box does
        // not matter.
        f.cmbAccount->setCurrentIndex(f.cmbAccount->findData(rub2));
        f.edSum->setText(QStringLiteral("18"));
        f.edRemarkCredit->setText(QStringLiteral("перенос"));
        f.done(QDialog::Accepted);
        return f.result() == QDialog::Accepted;
    };
    payments()->acMoveExecute();
    EXPECT_EQ(Balance(rub2), "18.00");
    // 118.00 - 18.00 stays on the original payment.
    EXPECT_EQ(payments()->Cell(free, TframeClientPayments::colRest), QStringLiteral("100,00"));
    EXPECT_EQ(payments()->Rows().size(), 2) << "the moved part is a payment of its own";
}

// A free payment put onto a balance account: the account takes the whole of it, once; then its
// payment date moves with its journal row, and its receipt date is set and cleared.
// The tab's storno asks first and does nothing when declined; it is offered only with its switch,
// and a staff member without the right to make a storno sees it disabled and cannot run it.
TEST_F(PosPayments, TheTabsStornoAsksAndFollowsItsSwitchAndTheRight)
{
    // Counts the storno documents pointing at the second bill. It is run again after each attempt,
    // and zero means nothing was written.
    const std::string stornos = "select count(*) from bills where storno_bill_id = " + std::to_string(bill2);
    ASSERT_TRUE(window->GoToBill(bill2));
    bills()->AskStornoDate = [](QDate &D) {
        D = QDate(2026, 12, 15);
        return true;
    };
    // Both are required at the start, so that the disabled and hidden states further down come
    // from the right and the switch and not from the bill.
    ASSERT_TRUE(bills()->acStorno->isVisible());
    ASSERT_TRUE(bills()->acStorno->isEnabled());
    {
        bvxtest::SinkGuard sink(IDCANCEL);
        bills()->acStornoExecute();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.first().Text, QStringLiteral("Документ будет сторнирован. Продолжить?"));
    }
    EXPECT_EQ(Balance(rub), "-1300.00");
    EXPECT_EQ(scalar(c.get(), stornos), "0");

    // Puts the process-wide rules, permissions and features back even when an ASSERT leaves the
    // test early. It is declared outside the blocks, so it runs after the TOperatorRules object
    // inside one has gone.
    struct ResetRules
    {
        ~ResetRules()
        {
            SetRulesSource(nullptr);
            TbvxPermissions::Reset();
            TbvxFeatures::Reset();
        }
    } reset;
    {
        SCOPED_TRACE("without the right");
        // Making a storno denied to everyone, the demo groups' own grant taken away as well.
        bvxtest::exec(c.get(), "insert into app_sec_objects (obj_code) values ('storno_bill') on conflict do nothing; "
                               "insert into app_sec (obj_id, verb, permission) select obj_id, 'C', 0 from app_sec_objects "
                               "where obj_code = 'storno_bill' and application_id is null; "
                               "update app_sec set permission = 0 where personal_group_id is not null and verb = 'C' "
                               "and obj_id in (select obj_id from app_sec_objects where obj_code = 'storno_bill')");
        // Made after the rows are changed, because it resets the permissions; the Refresh that
        // follows then works out the command states anew.
        TOperatorRules rules(c.get());
        bills()->Refresh();
        ASSERT_EQ(bills()->CurrentBillId(), bill2);
        EXPECT_TRUE(bills()->acStorno->isVisible());
        EXPECT_FALSE(bills()->acStorno->isEnabled());
        // The handler is called directly, past the disabled action, under a sink that would agree
        // to any question. No box seen means the right is checked before the operator is asked.
        bvxtest::SinkGuard sink(IDOK);
        bills()->acStornoExecute();
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
        EXPECT_EQ(scalar(c.get(), stornos), "0");
    }
    {
        SCOPED_TRACE("without the switch");
        // The rules of the block above are gone by now, so the switch alone decides here. A
        // missing right disables the command but leaves it visible; the switch hides it.
        bvxtest::exec(c.get(), "update client_side_features set value = '0' where name = 'STORNO'");
        TbvxFeatures::Reset();
        bills()->Refresh();
        ASSERT_EQ(bills()->CurrentBillId(), bill2);
        EXPECT_FALSE(bills()->acStorno->isVisible());
        EXPECT_FALSE(bills()->acUnStorno->isVisible());
        bvxtest::SinkGuard sink(IDOK);
        bills()->acStornoExecute();
        EXPECT_EQ(scalar(c.get(), stornos), "0");
        EXPECT_EQ(Balance(rub), "-1300.00");
    }
}

// Paying a document and linking it to a payment follow their own rights, on the screen and on
// the server alike.
TEST_F(PosPayments, PayingAndLinkingADocumentFollowTheirRights)
{
    ASSERT_TRUE(window->GoToBill(bill2));
    ASSERT_TRUE(bills()->acPay->isEnabled());
    ASSERT_TRUE(bills()->acLink->isEnabled());
    for (const char *code : {"reg_bill_payment", "link_pd_with_b"}) {
        SCOPED_TRACE(code);
        // Removes the rules of both codes, including the one from the previous pass, and then
        // denies just the current code. Each pass therefore has one right missing and the other
        // untouched.
        bvxtest::exec(c.get(), std::string("delete from app_sec where obj_id in (select obj_id from app_sec_objects where obj_code in "
                                           "('reg_bill_payment', 'link_pd_with_b')); "
                                           "insert into app_sec (obj_id, verb, permission) select obj_id, 'C', 0 from app_sec_objects "
                                           "where obj_code = '") + code + "' and application_id is null");
        TOperatorRules rules(c.get());
        bills()->Refresh();
        ASSERT_EQ(bills()->CurrentBillId(), bill2);
        // The expected state of the pay command, and its opposite for the link command: false and
        // true in the first pass, true and false in the second.
        const bool pay = std::string(code) != "reg_bill_payment";
        EXPECT_EQ(bills()->acPay->isEnabled(), pay);
        EXPECT_EQ(bills()->acLink->isEnabled(), !pay);
        // The server holds to the same right for the demo operator.
        bvxtest::PGconnPtr op = bvxtest::loginAs("ivanov", "Ivanov2026");
        ASSERT_TRUE(op);
        // The last argument picks the right that is needed. Null, in the first pass, asks for a
        // new payment and so for reg_bill_payment; a payment id, in the second, asks for
        // link_pd_with_b.
        const std::string call = "call bvx_payments.bind_bill_to_payment(" + std::to_string(bill2) + ", localtimestamp, 'CASH', "
                                 "null, 1, 'RUB', " + (pay ? std::string("999999999") : std::string("null")) + ")";
        EXPECT_EQ(bvxtest::failure(op.get(), call).second, QStringLiteral("Недостаточно прав: %1 (C)").arg(QLatin1String(code)).toStdString());
    }
    EXPECT_EQ(Balance(rub), "-1300.00") << "nothing was paid";
}

// Takes one free payment of 250.40 through linking, both of its dates and a partial move, and
// checks after each step where the money stands.
TEST_F(PosPayments, AFreePaymentPutOntoAnAccountAndItsDatesSet)
{
    window->tcFrames->setCurrentWidget(payments());
    payments()->ShowNewPayment = [this](qint64 C) {
        TfrmNewPaymentDoc f(C, window.get(), dm->DBConnection());
        f.edSumm->setText(QStringLiteral("250.40"));
        f.done(QDialog::Accepted);
        return f.PaymentDocId();
    };
    payments()->acNewExecute();
    const qint64 free = payments()->CurrentPaymentId();
    ASSERT_GT(free, 0);
    const std::string id = std::to_string(free);
    ASSERT_TRUE(payments()->acLinkToAccount->isEnabled());
    QStringList offered;
    // Replaces the account chooser: it notes what was offered and picks the second account.
    payments()->ChooseAccount = [&](const QList<TPaymentLinks::TAccount> &L) {
        for (const auto &a : L)
            offered << a.Name;
        return rub2;
    };
    payments()->acLinkToAccountExecute();
    // Sorted because the test does not depend on the order in which the accounts are offered.
    offered.sort();
    EXPECT_EQ(offered, QStringList({QStringLiteral("ЛС-2001"), QStringLiteral("ЛС-2002")}));
    EXPECT_EQ(Balance(rub2), "250.40");
    EXPECT_EQ(Balance(rub), "-1300.00");
    EXPECT_EQ(payments()->Cell(free, TframeClientPayments::colAccount), QStringLiteral("ЛС-2002"));
    // Once on an account it is moved, not linked again: the command goes and the server refuses.
    EXPECT_FALSE(payments()->acLinkToAccount->isEnabled());
    // Calls the link past the disabled command, to show that the refusal does not rest on the
    // screen alone. The balances after it prove nothing was moved.
    EXPECT_THROW(TPaymentLinks::LinkToAccount(dm->DBConnection(), free, rub), std::exception);
    EXPECT_EQ(Balance(rub2), "250.40");
    EXPECT_EQ(Balance(rub), "-1300.00");

    // Kind 1 is the payment date and gets 20.12.2026; the other kind is the receipt date and gets
    // 22.12.2026 10:30.
    payments()->AskDate = [](int AKind, QDateTime &D) {
        D = AKind == 1 ? QDateTime(QDate(2026, 12, 20), QTime(0, 0)) : QDateTime(QDate(2026, 12, 22), QTime(10, 30));
        return true;
    };
    payments()->acSetPaymentDate->trigger();
    payments()->acSetPaymentInDate->trigger();
    // Joins both dates with all the payment's journal rows. A single "20.12.2026=250.40" shows
    // that the journal row moved with the payment date and was not doubled.
    EXPECT_EQ(scalar(c.get(), "select to_char(p.payment_dt, 'DD.MM.YYYY') || ' ' || to_char(p.payment_in_dt, 'DD.MM.YYYY HH24:MI') "
                              "|| ' ' || string_agg(to_char(j.oper_dt, 'DD.MM.YYYY') || '=' || j.qty_sum, ',') "
                              "from payment_docs p join joper j on j.payment_doc_id = p.payment_doc_id where p.payment_doc_id = "
                              + id + " group by p.payment_dt, p.payment_in_dt"),
              "20.12.2026 22.12.2026 10:30 20.12.2026=250.40");
    EXPECT_EQ(payments()->Cell(free, TframeClientPayments::colDate), QStringLiteral("20.12.2026"));
    // The receipt date may be emptied; the payment date may not.
    payments()->AskDate = [](int, QDateTime &D) {
        // An invalid QDateTime stands for an emptied date. The receipt date becomes null, read
        // back as "-", and the payment date keeps its former value.
        D = QDateTime();
        return true;
    };
    payments()->acSetPaymentInDate->trigger();
    payments()->acSetPaymentDate->trigger();
    EXPECT_EQ(scalar(c.get(), "select to_char(payment_dt, 'DD.MM.YYYY') || '/' || coalesce(payment_in_dt::text, '-') "
                              "from payment_docs where payment_doc_id = " + id),
              "20.12.2026/-");
    EXPECT_EQ(Balance(rub2), "250.40");

    // The whole rest moved asks first: No keeps the dialog and moves nothing; the date kept with
    // "запомнить" opens the next move.
    TPaymentLinks::TPayment p;
    // Read again after the linking, so the record handed to the dialog has the account and the
    // rest as they are now.
    ASSERT_TRUE(TPaymentLinks::Payment(dm->DBConnection(), free, p));
    {
        TfrmMovePayment f(p, window.get(), dm->DBConnection());
        f.cmbAccount->setCurrentIndex(f.cmbAccount->findData(rub));
        f.edMovePaymentDT->setDate(QDate(2026, 12, 21));
        f.chbSaveDate->setChecked(true);
        // The guard lasts to the end of the block and answers No to everything. The proposed
        // 250.40 is the whole rest and is stopped by the question; the later 50.40 is only a part,
        // so it goes through under the same guard.
        bvxtest::SinkGuard sink(IDNO);
        f.done(QDialog::Accepted);
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text,
                  QStringLiteral("Вся оcтавшаяся сумма платежа будет перенесена на другой балансовый счет. Продолжить?"));
        EXPECT_NE(f.result(), QDialog::Accepted);
        f.edSum->setText(QStringLiteral("50.40"));
        f.done(QDialog::Accepted);
        EXPECT_EQ(f.result(), QDialog::Accepted);
    }
    // 250.40 - 50.40 stays here, and the first account goes from -1300.00 to -1249.60.
    EXPECT_EQ(Balance(rub2), "200.00");
    EXPECT_EQ(Balance(rub), "-1249.60");
    TfrmMovePayment next(p, window.get(), dm->DBConnection());
    EXPECT_TRUE(next.chbSaveDate->isChecked());
    EXPECT_EQ(next.edMovePaymentDT->date(), QDate(2026, 12, 21));
}

// Drives the storno from the main window's menu, stopping it in turn at the choice, at the
// confirmation and at the date, and checks each time that nothing was written.
TEST_F(PosPayments, StornoFromTheMainMenuChoosesAmongTheClientsDocuments)
{
    // Storno from the menu takes invoices.
    bvxtest::exec(c.get(), "update bills set doc_type_id = (select doc_type_id from doc_types where code = 'INVOICE') "
                           "where bill_id in (" + std::to_string(bill) + ", " + std::to_string(bill2) + ")");
    // The command of the main menu asks for its date through the same hook as the one on the bills
    // tab.
    bills()->AskStornoDate = [](QDate &D) {
        D = QDate(2026, 12, 15);
        return true;
    };
    // The cast to int turns the server's boolean into "1" or "0".
    const auto stornoed = [this](qint64 B) {
        return scalar(c.get(), "select bvx_bill_has_state(" + std::to_string(B) + ", 'STORNED')::int");
    };
    // The chooser as the operator sees it: it offers Offered and the test picks Pick (0: cancel).
    const auto choose = [this](QList<qint64> *Offered, qint64 Pick, const char *Shot = nullptr) {
        // Must be queued before the command is triggered: trigger() does not return while the
        // chooser is open, and the timer fires inside the chooser's own event loop. The values are
        // captured by copy, so only the list behind Offered has to outlive the call.
        QTimer::singleShot(0, [=] {
            auto *dlg = qobject_cast<TfrmStornoChoice *>(QApplication::activeModalWidget());
            // With no chooser open nothing is done; Offered then stays empty and the comparison in
            // the test fails.
            if (!dlg)
                return;
            for (const auto &b : dlg->Bills())
                *Offered << b.Id;
            if (Pick == 0) {
                dlg->reject();
                return;
            }
            // Selected before the picture is taken, so that the shot shows the chosen document.
            dlg->SelectBill(Pick);
            if (Shot)
                bvxtest::SaveShot(dlg, QString::fromLatin1(Shot));
            dlg->accept();
        });
    };
    ASSERT_TRUE(window->acStorno->isVisible());
    ASSERT_TRUE(window->acStorno->isEnabled());

    QList<qint64> offered;
    choose(&offered, 0);
    window->acStorno->trigger();
    EXPECT_EQ(offered, (QList<qint64>{bill, bill2})) << "both documents of the client may be stornoed";
    EXPECT_EQ(stornoed(bill2), "0") << "a cancelled choice does nothing";

    // The chooser adds to the list, so it is emptied before each round.
    offered.clear();
    choose(&offered, bill2);
    {
        bvxtest::SinkGuard sink(IDCANCEL);
        window->acStorno->trigger();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.first().Text, QStringLiteral("Документ будет сторнирован. Продолжить?"));
    }
    EXPECT_EQ(stornoed(bill2), "0") << "a refused confirmation does nothing";

    offered.clear();
    choose(&offered, bill2, "pos_storno_choice");
    {
        bvxtest::SinkGuard sink(IDOK);
        window->acStorno->trigger();
    }
    EXPECT_EQ(stornoed(bill2), "1");
    // -1300.00 plus the 300.00 of the stornoed bill.
    EXPECT_EQ(Balance(rub), "-1000.00");
    EXPECT_EQ(bills()->Rows().size(), 3) << "the tab follows: the storno document is listed";

    // The withdrawal offers the stornoed document only, neither the other one nor the storno document.
    offered.clear();
    choose(&offered, bill2);
    {
        bvxtest::SinkGuard sink(IDOK);
        window->acUnStorno->trigger();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.first().Text,
                  QStringLiteral("Будет произведена отмена сторнирования документа. Продолжить?"));
    }
    EXPECT_EQ(offered, QList<qint64>{bill2});
    EXPECT_EQ(stornoed(bill2), "0");
    EXPECT_EQ(Balance(rub), "-1300.00");

    // A refused storno date stornoes nothing.
    bills()->AskStornoDate = [](QDate &) { return false; };
    offered.clear();
    choose(&offered, bill);
    {
        bvxtest::SinkGuard sink(IDOK);
        window->acStorno->trigger();
    }
    // The choice was accepted and the sink agrees to any question, so the refused date alone has
    // stopped it.
    EXPECT_EQ(stornoed(bill), "0");
}

// Makes the pictures one after another from the same data; it checks little itself beyond being
// able to reach each screen.
TEST_F(PosPayments, PaymentScreensShot)
{
    window->resize(1280, 640);
    ASSERT_TRUE(window->GoToBill(bill));
    // Pays 400.00 of 1000.00, so the bill in the pictures is partly paid and has a payment in its
    // linked panel. The later dialogs use both.
    PayBill(QStringLiteral("400"));
    QApplication::processEvents();
    bvxtest::SaveShot(window.get(), QStringLiteral("pos_bills_tab"));
    window->GoToPayment(Linked<TframeClientPayments>(bills())->Rows().first().Id);
    QApplication::processEvents();
    bvxtest::SaveShot(window.get(), QStringLiteral("pos_payments_tab"));

    TbuDBConnection *db = dm->DBConnection();
    {
        TfrmRegBillPayment f(window.get(), db);
        f.Preload(bill);
        // Shown without a modal loop, so the code runs on; the events are processed to get the
        // dialog painted before the shot. The dialogs here are dropped without done(), so taking
        // their pictures books nothing.
        f.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&f, QStringLiteral("pos_bill_payment_dialog"));
    }
    {
        TfrmLinkBillPay f(window.get(), db);
        f.SetBill(bill2);
        f.SetPaymentDoc(Linked<TframeClientPayments>(bills())->Rows().first().Id);
        f.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&f, QStringLiteral("pos_link_dialog"));
    }
    {
        TfrmNewPaymentDoc f(client, window.get(), db);
        f.edSumm->setText(QStringLiteral("118,00"));
        f.edRemark->setText(QStringLiteral("п/п 44 от 20.12.2026"));
        f.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&f, QStringLiteral("pos_free_payment_dialog"));
    }
    {
        // The move dialog needs a payment with something left to move, so one is made directly
        // through TPaymentLinks and read back by its id.
        TPaymentLinks::TFreePayment free;
        free.ClientId = client;
        free.PaymentType = QStringLiteral("2");
        free.Name = QStringLiteral("п/п 45");
        free.Sum = QStringLiteral("250.00");
        free.Currency = QStringLiteral("RUB");
        TPaymentLinks::TPayment p;
        ASSERT_TRUE(TPaymentLinks::Payment(db, TPaymentLinks::FreePayment(db, free), p));
        TfrmMovePayment f(p, window.get(), db);
        f.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&f, QStringLiteral("pos_move_payment_dialog"));
    }
    {
        TfrmRegAccPayments f(client, window.get(), db);
        f.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&f, QStringLiteral("pos_batch_payment_dialog"));
    }
    {
        TfrmRegDebit f(rub, QStringLiteral("ЛС-2001"), QStringLiteral("RUB"), window.get(), db);
        f.edSumm->setText(QStringLiteral("50,00"));
        f.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&f, QStringLiteral("pos_refund_dialog"));
    }
    {
        TfrmCancelDoc f(window.get());
        f.edRemark->setText(QStringLiteral("двойной ввод"));
        f.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&f, QStringLiteral("pos_cancel_dialog"));
    }
}

// The batch proposes the debts, pays only sums above zero after the question with the count and
// the total; the refund and the cancellation refuse what is not there.
TEST_F(PosPayments, TheBatchRefundAndCancelDialogsCheckWhatWasTyped)
{
    TbuDBConnection *db = dm->DBConnection();
    {
        TfrmRegAccPayments f(client, window.get(), db);
        // One row for each of the client's accounts, with the sum to pay in column 4.
        ASSERT_EQ(f.grid->rowCount(), 2);
        EXPECT_EQ(f.grid->item(0, 4)->text(), QStringLiteral("1300.00")) << "the debt is proposed";
        EXPECT_EQ(f.grid->item(1, 4)->text(), QString());
        // isHidden() is asked because the dialog is never shown: isVisible() would be false for
        // any of its children.
        EXPECT_FALSE(f.pnlAutoLink->isHidden());
        // Gives one sum that must be skipped and one typed with a comma. The question should then
        // count one account and show 1300.50.
        f.grid->item(1, 4)->setText(QStringLiteral("-10"));
        f.grid->item(0, 4)->setText(QStringLiteral("1300,5"));
        bvxtest::SinkGuard sink(IDOK);
        f.done(QDialog::Accepted);
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.first().Text,
                  QStringLiteral("Будет произведена оплата 1 счёта на общую сумму 1300.50 RUB.\r\nПродолжить?"));
        EXPECT_EQ(f.result(), QDialog::Accepted);
    }
    // -1300.00 + 1300.50 on the first account, and nothing on the second, whose -10 was left out.
    EXPECT_EQ(Balance(rub) + "/" + Balance(rub2), "0.50/0.00");

    struct Case
    {
        const char *remark, *sum, *message;
    };
    // Each case breaks one rule only, so the message tells which check has refused: a zero sum, a
    // basis of blanks, a negative sum.
    for (const Case &k : {Case{"возврат", "0", "Укажите сумму"}, Case{"   ", "10", "Укажите основание"},
                          Case{"возврат", "-10", "Сумма возврата должна быть больше нуля"}}) {
        TfrmRegDebit f(rub, QStringLiteral("ЛС-2001"), QStringLiteral("RUB"), window.get(), db);
        EXPECT_EQ(f.edRemark->text(), QStringLiteral("ЛС-2001")) << "the account's name is the basis proposed";
        f.edRemark->setText(QString::fromUtf8(k.remark));
        f.edSumm->setText(QString::fromLatin1(k.sum));
        bvxtest::SinkGuard sink(IDOK);
        f.done(QDialog::Accepted);
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1) << k.sum;
        EXPECT_EQ(bvxtest::Boxes::seen.first().Text, QString::fromUtf8(k.message));
        EXPECT_NE(f.result(), QDialog::Accepted);
    }
    // None of the three refusals touched the account.
    EXPECT_EQ(Balance(rub), "0.50");

    TfrmCancelDoc cancel(window.get());
    cancel.edRemark->setText(QStringLiteral("   "));
    {
        bvxtest::SinkGuard sink(IDOK);
        cancel.done(QDialog::Accepted);
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.first().Text, QStringLiteral("Укажите причину отмены"));
    }
    // The same dialog goes on after its refusal and now accepts; the blanks around the reason are
    // cut off.
    cancel.edRemark->setText(QStringLiteral("  двойной ввод "));
    cancel.done(QDialog::Accepted);
    EXPECT_EQ(cancel.result(), QDialog::Accepted);
    EXPECT_EQ(cancel.Reason(), QStringLiteral("двойной ввод"));
}

// Opens the preview from the bills tab, then from the linked panel of the payments tab, and last
// for a bill deleted behind the list's back.
TEST_F(PosPayments, ViewShowsTheDocumentsPrintPreviewAndSaysWhenItIsGone)
{
    int previews = 0, pages = 0;
    // Takes the preview window in place of showing it and notes the number of its pages. The
    // window is deleted later, through the event loop, since the code that called the hook may
    // still be using it.
    TDR::OnShowPreview() = [&](TrPreviewWindow *w) {
        ++previews;
        pages = w->Preview()->Pages().Count();
        w->deleteLater();
    };
    // The hook is process-wide and refers to locals of this test, so it is removed on every way
    // out, a failed ASSERT included. Declared after the counters, it goes before them.
    struct Unhook
    {
        ~Unhook() { TDR::OnShowPreview() = nullptr; }
    } unhook;
    const std::string printed = "select count(*) from bill_states s join bill_state_types t using (bill_state_type_id) "
                                "where t.code = 'PRINTED' and s.bill_id = " + std::to_string(bill2);
    ASSERT_TRUE(window->GoToBill(bill2));
    ASSERT_TRUE(bills()->acView->isEnabled());
    // Offered on the toolbar and by a right click on the list as well.
    EXPECT_EQ(List(bills())->contextMenuPolicy(), Qt::ActionsContextMenu);
    // Under this menu policy Qt builds the right-click menu from the widget's own actions, so
    // being among them means being in the menu.
    EXPECT_TRUE(List(bills())->actions().contains(bills()->acView));
    EXPECT_TRUE(List(bills())->actions().contains(bills()->acPay));
    bills()->acView->trigger();
    EXPECT_EQ(previews, 1);
    EXPECT_GT(pages, 0);
    // Looking is not printing.
    EXPECT_EQ(scalar(c.get(), printed), "0");

    // The panel of the documents a payment paid previews them the same way.
    PayBill(QStringLiteral("100.00"));
    ASSERT_EQ(Linked<TframeClientPayments>(bills())->Rows().size(), 1);
    const qint64 pay = Linked<TframeClientPayments>(bills())->Rows().first().Id;
    ASSERT_TRUE(window->GoToPayment(pay));
    // A separate bills frame inside the payments tab, with a view command of its own, not the
    // frame returned by bills().
    TframeClientBills *linked = Linked<TframeClientBills>(payments());
    ASSERT_EQ(linked->CurrentBillId(), bill2);
    ASSERT_TRUE(linked->acView->isEnabled());
    linked->acView->trigger();
    EXPECT_EQ(previews, 2);

    // A document removed since the list was read is said to be gone, and nothing is shown.
    ASSERT_TRUE(window->GoToBill(bill));
    // The journal row goes before the bill it belongs to. The tab is not refreshed afterwards, so
    // the deleted bill is still its current row when the view command runs.
    bvxtest::exec(c.get(), "delete from joper where bill_id = " + std::to_string(bill) + "; delete from bills where bill_id = "
                               + std::to_string(bill));
    // No SinkGuard is alive here; the handler from SetUp still records the boxes, so the list is
    // emptied by hand before counting.
    bvxtest::Boxes::seen.clear();
    bills()->acView->trigger();
    EXPECT_EQ(previews, 2);
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen.first().Text, QStringLiteral("Документ не найден"));
}

/*
 * Gives each test a renewed database, a client with two accounts of its own, and a shown main
 * window with a logged-in data module behind it. The test's own rows go in through a separate
 * connection, while the window works through the data module's. The data module has to be
 * connected before the window is made, and the window has to go before the data module is freed.
 * Message boxes are answered by a sink, so no test waits for a person. The globals DM and frmMain
 * are set to objects that the fixture owns.
 */
#pragma once
// The cashier's window over the demo database, logged in as the demo operator "ivanov": the
// fixture the window's test files share.

#include "accounts_tab.h"
#include "data_module.h"
#include "main_window.h"

#include "payments/payment_tabs.h"
#include "payments/claim_tab.h"
#include "payments/reg_payment.h"
#include "accounts/oper_journal.h"
#include "payments/data/payment_links.h"
#include "payments/data/payment_routines.h"
#include "list_helpers.h"
#include "reports/report_module.h"
#include "reports/client_info_report.h"
#include "notifications/notifications_frame.h"
#include "containers/data_container.h"
#include "reportui/report_preview.h"

#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/rules_source.h"
#include "session/session.h"
#include "ui/message_dialog.h"
#include "ui/status_bar.h"
#include "base/phisical_fields.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"
#include "staff_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QListWidget>
#include <QPrinter>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QGroupBox>
#include <QPushButton>
#include "accounts/account_links.h"
#include "ui/period_selector.h"
#include "parameters/extra_columns.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

namespace {

using bvxtest::scalar;

// The finance data module, connected as the demo operator "ivanov"; a reconnection logs in with
// NextLogin (a connection string with its password) when one is set.
class TReconnectingConnection : public bvxtest::TOperatorConnection
{
public:
    using TBrovixConnection::ConnectWithString;
};

class OperatorDM : public bvxtest::TOperatorDM<TDM>
{
public:
    // Empty during SetUp, so the first login takes the base class's way; a value set later in a
    // test is used at the next ConnectToDatabase.
    QString NextLogin;
    // ConnectToDatabase casts the connection to this type without a check, so the type made here
    // and the cast there must change together.
    std::unique_ptr<TBrovix3Connection> NewConnection() override { return std::make_unique<TReconnectingConnection>(); }
    bool ConnectToDatabase() override
    {
        if (NextLogin.isEmpty())
            return bvxtest::TOperatorDM<TDM>::ConnectToDatabase();
        // Success needs both: a result other than crFailed and a connection that reports itself
        // open.
        return static_cast<TReconnectingConnection *>(Connection())->ConnectWithString(NextLogin) != crFailed
               && Connection()->Connected();
    }
};

class PosMainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test makes the same cashier's client and pays its bills: it begins from the template.
        bvxtest::renewTestDatabase();
        // A failed ASSERT leaves SetUp at once and the test body is skipped, but TearDown still
        // runs; that is why it asks whether dm exists.
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        // A client of its own, with a service-group account in debt and a dollar account.
        client = std::stoll(scalar(c.get(), "insert into clients (code, name) values ('КАССА-1', 'Кассовый Клиент') "
                                            "returning client_id"));
        rub = std::stoll(scalar(c.get(), "insert into accounts (client_id, account_cat, name, currency) values ("
                                         + std::to_string(client) + ", 'D', 'ЛС-1001', 'RUB') returning account_id"));
        usd = std::stoll(scalar(c.get(), "insert into accounts (client_id, account_cat, name, currency) values ("
                                         + std::to_string(client) + ", 'D', 'ЛС-1002', 'USD') returning account_id"));
        // The rouble account gets -1000.00 dated on the last day of the previous month and -234.56
        // a moment ago, -1234.56 together; the dollar account gets 10.01. localtimestamp(0) rounds
        // to a whole second and can lie slightly ahead, so one second is taken off to keep the
        // entries in the past.
        bvxtest::exec(c.get(), "insert into joper (account_id, oper_type, oper_dt, qty_sum, remark) values ("
                                   + std::to_string(rub) + ", 'O', date_trunc('month', localtimestamp) - interval '1 day', "
                                   "-1000.00, 'Абонентская плата'), (" + std::to_string(rub)
                                   + ", 'O', localtimestamp(0) - interval '1 second', -234.56, 'Звонки'), ("
                                   + std::to_string(usd) + ", 'I', localtimestamp(0) - interval '1 second', 10.01, 'Взнос')");
        RegisterFinanceClasses();
        dm = std::make_unique<OperatorDM>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        // Set before the window is made, so that a box raised during its construction reaches the
        // sink too. The previous handler is kept for TearDown.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        window = std::make_unique<TfrmMain>();
        frmMain = window.get();
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        // The window goes first, while the data module and its connection still exist.
        window.reset();
        if (dm) {
            // A test may stop in the middle of a transaction; it is rolled back before the
            // connection is freed.
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    // Finds the row whose first column equals the currency and returns the text of the asked
    // column. A currency without a row gives "(none)", so a comparison fails with a readable
    // value.
    QString BalanceCell(const QString &Currency, int Column)
    {
        QTableWidget *g = window->frameClientBalance->grid;
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, 0)->text() == Currency)
                return g->item(r, Column)->text();
        return QStringLiteral("(none)");
    }
    // Pays the sum onto the current account through the dialog, the boxes answered with Answer.
    void PayCurrent(const QString &Sum, int Answer)
    {
        // Replaces the frame's payment callback; acRegPaymentExecute below reaches it with the
        // account's id. Sum and Answer are captured by value because the callback stays set after
        // this method returns.
        window->frameAccounts->ShowPayment = [this, Sum, Answer](qint64 Id) {
            TfrmRegPayment f(window.get(), dm->DBConnection());
            TfrmRegPayment::TAccount a;
            a.AccountId = Id;
            a.Category = QStringLiteral("D");
            a.Name = window->frameAccounts->Cell(Id, TframeFinanceAccounts::colName);
            a.Currency = window->frameAccounts->Cell(Id, TframeFinanceAccounts::colCurrency);
            f.Preload(a);
            f.rbCustom->setChecked(true);
            f.edSumm->setText(Sum);
            bvxtest::SinkGuard sink(Answer);
            f.done(QDialog::Accepted);
            // Taken while the guard is still alive: how many boxes the sink has seen.
            asked = bvxtest::Boxes::seen.size();
            return f.result() == QDialog::Accepted;
        };
        window->frameAccounts->acRegPaymentExecute();
    }

    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TfrmMain> window;
    TMessageBoxHandler oldHandler;
    qint64 client = 0, rub = 0, usd = 0;
    qsizetype asked = 0;
};

} // namespace

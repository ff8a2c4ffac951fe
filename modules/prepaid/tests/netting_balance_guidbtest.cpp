// The netting balance window over the demo's partner operator: the operator, account, currency
// and period chosen, the balances in exact decimals, the rows edited and saved in one piece.
#include "prepaid/netting_rates.h"
#include "prepaid/pin_group_oper.h"
#include "clientcard/all_clients.h"

#include "reports/report_module.h"

#include "prepaid_screens_fixture.h"

#include "shots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

namespace {

// Drives the netting balance window as an object: its public fields are set, its buttons and
// methods called, and the labels and grids read back. Edits are first kept in the window, where
// the shown balance already follows them, and Apply writes them. The window works on the db
// connection while the checks query through su, a separate one, so a row that Q finds after Apply
// has been committed. The row dialogs, the client chooser and the report preview are replaced
// through static hooks, which outlive a test and so have to be put back.
class NettingWindow : public PrepaidScreensFixture
{
protected:
    // The window over the demo's partner operator for 2026.
    void OpenOperator(TframeNettingBalance &F)
    {
        // The client goes in last: a change of the period refreshes the window at once, so with
        // both ends set first the client's balance is taken over the whole of 2026.
        F.SetConnection(db.get());
        F.edFrom->setDate(QDate(2026, 1, 1));
        F.edTo->setDate(QDate(2026, 12, 31));
        F.SetClient(std::stoll(Q("select client_id from clients where export_code = 'EX-2029'")));
    }
};

TEST_F(NettingWindow, NettingBalanceOfThePartnerOperatorShot)
{
    TframeNettingBalance f;
    OpenOperator(f);
    EXPECT_EQ(f.lblBegBalance->text(), u"15 000.00"_qs);
    // The expected end comes from the server's own summary over the operator's account of category
    // 'N', for the same dates as in OpenOperator; the cast to text hands over the numeric digit by
    // digit, with no double in between.
    const std::string end = Q("select end_balance::text from bvx_netting_balance.summary((select min(account_id) from "
                              "accounts a join clients c on c.client_id = a.client_id where c.export_code = 'EX-2029' "
                              "and a.account_cat = 'N'), '2026-01-01', '2026-12-31')");
    const std::string endShown = Q("select to_char(" + end + ", 'FM999G999G990D00')");
    // The window and to_char group thousands differently, so the grouping is taken out of both: 16
    // 035.25 and 16,035.25 both compare as 16035.25.
    EXPECT_EQ(f.lblEndBalance->text().remove(u' '), QString::fromStdString(endShown).remove(u',').remove(u' '));
    EXPECT_EQ(f.gridBillsB->rowCount(), 2);
    EXPECT_EQ(f.gridPaymA->rowCount(), 1);
    EXPECT_FALSE(f.btnOk->isEnabled()) << "nothing changed";

    f.AddPayment({0, u"A"_qs, QDate(2026, 12, 10), u"0.01"_qs, u"Сверка"_qs, false});
    const std::string moved = Q("select to_char(" + end + " + 0.01, 'FM999G999G990D00')");
    EXPECT_EQ(f.lblEndBalance->text().remove(u' '), QString::fromStdString(moved).remove(u',').remove(u' '));
    EXPECT_TRUE(f.btnOk->isEnabled());
    f.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&f, QStringLiteral("prepaid_netting_balance"));
    ASSERT_TRUE(f.Apply());
    EXPECT_EQ(Q("select count(*) from netting_payments where remark = 'Сверка' and qty_sum = 0.01"), "1");
    EXPECT_EQ(f.gridPaymA->rowCount(), 2);
}

TEST_F(NettingWindow, SavedNettingRowsAreChangedAndDeletedOnScreenAndTheReportFollowsOk)
{
    TframeNettingBalance f;
    OpenOperator(f);
    ASSERT_EQ(f.gridBillsB->rowCount(), 2);
    ASSERT_EQ(f.gridPaymA->rowCount(), 1);
    const auto endNow = [&] { return f.lblEndBalance->text().remove(u' '); };
    // Taken before the first edit and not again: the later expectations count their whole delta
    // from this value, not from the previous step.
    const QString start = endNow();
    // The server does the sum in numeric. With a start of 16035.25 and a first bill of 4200.50 the
    // delta "0.10 - 4200.50" gives 11834.85; the pattern has no group separator, so the result
    // compares with endNow() as it is.
    const auto shifted = [&](const std::string &ADelta) {
        return QString::fromStdString(Q("select to_char(" + start.toStdString() + " + " + ADelta + ", 'FM999999990D00')"));
    };
    // Must name the bill in row 0 of the grid, hence the order by begin date, and is read before
    // the edit, since saving replaces the sum.
    const std::string billSum = Q("select bill_sum::text from netting_bills_b b join accounts a on a.account_id = "
                                  "b.account_id join clients c on c.client_id = a.client_id where c.export_code = "
                                  "'EX-2029' order by b.bill_begin_date limit 1");

    // The first bill gets a new sum; the end balance moves by the difference, exactly.
    TframeNettingBalance::EditBillDialog() = [](QWidget *, TNettingRoutines::TBillB &B) {
        // The hook takes the place of the modal dialog. B is the row by reference, so what is
        // written here stands for the user's typing, and true for OK.
        B.Sum = QStringLiteral("0.10");
        B.Name = QStringLiteral("МГ-0001 испр.");
        return true;
    };
    f.tabs->setCurrentWidget(f.gridBillsB);
    f.gridBillsB->setCurrentCell(0, 0);
    f.btnEditRow->click();
    EXPECT_EQ(endNow(), shifted("0.10 - " + billSum));
    EXPECT_TRUE(f.btnOk->isEnabled());
    // A payment of ours is added and deleted again before OK: no trace of it.
    TframeNettingBalance::EditPaymentDialog() = [](QWidget *, TNettingRoutines::TPayment &P) {
        P.Side = QStringLiteral("B");
        P.Sum = QStringLiteral("99.99");
        P.Remark = QStringLiteral("Ошибочный");
        return true;
    };
    f.tabs->setCurrentWidget(f.gridPaymB);
    // Rows count from 0, so the count before the insertion is also the index of a row appended at
    // the end, and that index is what DeleteRow gets.
    const int paymB = f.gridPaymB->rowCount();
    f.btnAddPayment->click();
    ASSERT_EQ(f.gridPaymB->rowCount(), paymB + 1);
    f.DeleteRow(f.gridPaymB, paymB);
    EXPECT_EQ(f.gridPaymB->rowCount(), paymB);
    // The saved payment from the operator is deleted.
    const std::string paymSum = Q("select qty_sum::text from netting_payments p join accounts a on a.account_id = "
                                  "p.account_id join clients c on c.client_id = a.client_id where c.export_code = "
                                  "'EX-2029' and p.side = 'A'");
    // The operator's payments add to the balance, so deleting this one lowers it: with the numbers
    // above and a payment of 2500.00, 11834.85 becomes 9334.85.
    f.DeleteRow(f.gridPaymA, 0);
    EXPECT_EQ(f.gridPaymA->rowCount(), 0);
    EXPECT_EQ(endNow(), shifted("0.10 - " + billSum + " - " + paymSum));
    const QString expected = endNow();

    // Cancelling the row dialog changes nothing.
    TframeNettingBalance::EditBillDialog() = [](QWidget *, TNettingRoutines::TBillB &B) {
        // Written and then refused: since false is returned, the 5 must not reach the window's
        // row, so the dialog may not work on the live row without its changes being undone.
        B.Sum = QStringLiteral("5");
        return false;
    };
    f.EditRow(f.gridBillsB, 1);
    EXPECT_EQ(endNow(), expected);

    // A report linked to the window prints after OK; a failing one only warns.
    TDR dr;
    TrTemplate t = TrTemplate::FromXml(R"(<report name="Акт сверки">
  <page width="210" height="297" left="10" top="10" right="10" bottom="10"/>
  <band kind="title" name="T" height="6"><text name="t" x="0" y="0" w="150" h="5">[FormClientName] [FormCurrency]</text></band>
</report>)");
    const qint64 report = std::stoll(Q("insert into reports (name) values ('Акт сверки') returning report_id"));
    dr.SaveReportForm(report, t);
    bvxtest::exec(su.get(), "call bvx_reports.link_report(" + std::to_string(report) + ", null, 'bvx_netting_balance')");
    dr.RefreshReports(true);
    f.FillReports();
    ASSERT_FALSE(f.pnlPrintDoc->isHidden());
    f.chkShowReport->setChecked(true);
    int previews = 0;
    // Counts previews instead of leaving them open; deleteLater frees the window once control is
    // back in the event loop. The lambda refers to the local counter, so it must be unhooked
    // before the test returns.
    TDR::OnShowPreview() = [&](TrPreviewWindow *w) {
        ++previews;
        w->deleteLater();
    };
    f.tabs->setCurrentWidget(f.gridBillsB);
    f.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&f, QStringLiteral("prepaid_netting_edited"));
    bvxtest::Boxes::seen.clear();
    ASSERT_TRUE(f.Apply()) << BoxTexts().join(u"; "_qs).toStdString();
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(endNow(), expected) << "the saved balance is what was shown before OK";
    EXPECT_EQ(Q("select count(*) || ' ' || sum(bill_sum) from netting_bills_b b join accounts a on a.account_id = "
                "b.account_id join clients c on c.client_id = a.client_id where c.export_code = 'EX-2029' and "
                "b.bill_name = 'МГ-0001 испр.'"),
              "1 0.10");
    EXPECT_EQ(Q("select count(*) from netting_payments where remark = 'Ошибочный'"), "0");
    EXPECT_EQ(f.gridPaymA->rowCount(), 0);
    EXPECT_FALSE(f.Modified());
    EXPECT_TRUE(f.btnOk->isEnabled()) << "with the report ticked OK only prints";

    // The script makes the stored report fail while it runs. Nothing is left to save at this
    // point, so Apply shows whether a printing error spoils its result: it stays true, the preview
    // count stays 1 and the script's message arrives in a box.
    t.Script = QStringLiteral("throw new Error('Принтер недоступен');");
    dr.SaveReportForm(report, t);
    bvxtest::Boxes::seen.clear();
    EXPECT_TRUE(f.Apply());
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(BoxTexts().join(QString()).contains(u"Принтер недоступен"_qs)) << BoxTexts().join(u"; "_qs).toStdString();

    // The next window proposes the report printed last, ticked, and the currency.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A second folder, whose name here hides the fixture's member, gives the settings an empty
    // start. The home has to be switched before CreateGlobalConfig opens the settings in it.
    bvxtest::UsePrivateHome(home);
    CreateGlobalConfig(QStringLiteral("Brovix/Test"));
    f.chkShowReport->setChecked(true);
    ASSERT_TRUE(f.Apply());
    f.SaveState();
    {
        TframeNettingBalance g;
        g.SetConnection(db.get());
        // The combo box needs its entries before LoadState can select the remembered report among
        // them.
        g.FillReports();
        g.LoadState();
        EXPECT_TRUE(g.chkShowReport->isChecked());
        EXPECT_EQ(g.cmbReports->currentData().toLongLong(), report);
        EXPECT_EQ(g.cmbCurrency->currentData().toString(), f.cmbCurrency->currentData().toString());
        g.chkShowReport->setChecked(false);
    }
    {
        TframeNettingBalance h;
        EXPECT_FALSE(h.chkShowReport->isChecked()) << "a closed window keeps its checks";
    }
    // The settings are released while their temporary folder still exists; it is removed when home
    // goes out of scope.
    FreeGlobalConfig();
    TDR::OnShowPreview() = nullptr;
    TframeNettingBalance::EditBillDialog() = nullptr;
    TframeNettingBalance::EditPaymentDialog() = nullptr;
}


// The operator is chosen through "...", the account list offers the client's accounts, a new
// start balance keeps four decimals and the balances round as "#,##0.00". Demo account of
// EX-2029 over 2026: start 15000.00, bills to him 3420, from him 4200.50 + 3875.25, his
// payment 2500.00, ours 6000.10, a correction -120.40.
TEST_F(NettingWindow, TheOperatorIsChosenAndANewStartBalanceKeepsFourDecimals)
{
    TframeNettingBalance f;
    f.SetConnection(db.get());
    EXPECT_EQ(f.lblClientName->text(), u"Выберите клиента"_qs);
    EXPECT_FALSE(f.btnOk->isEnabled()) << "no client";
    f.edFrom->setDate(QDate(2026, 1, 1));
    f.edTo->setDate(QDate(2026, 12, 31));
    const qint64 client = std::stoll(Q("select client_id from clients where export_code = 'EX-2029'"));
    const qint64 account = std::stoll(Q("select account_id from accounts where client_id = " + std::to_string(client) +
                                        " and account_cat = 'N'"));
    int asked = 0;
    TframePINCardGroupOper::ChooseClientHook() = [&](QWidget *, qint64 &AId, QString &AName) {
        ++asked;
        EXPECT_EQ(AId, 0) << "the chooser opens at the current client";
        AId = client;
        AName = u"ООО «Медиа-Групп»"_qs;
        return true;
    };
    f.btnSelectClient->click();
    // Put back right after the click, before an ASSERT can end the test: the hook above refers to
    // locals of this test.
    TframePINCardGroupOper::ChooseClientHook() = [](QWidget *AOwner, qint64 &AId, QString &AName) {
        return ChooseClient(AOwner, AId, AName, 0, false);
    };
    ASSERT_EQ(asked, 1);
    EXPECT_EQ(f.lblClientName->text(), u"ООО «Медиа-Групп»"_qs);
    EXPECT_EQ(f.AccountId(), account);
    EXPECT_EQ(f.cmbAccount->currentText(), u"Взаимозачёт RUB [RUB]"_qs);
    EXPECT_EQ(f.cmbAccount->count(), 6) << "every account of the client is offered";
    EXPECT_EQ(f.lblBegBalance->text(), u"15 000.00"_qs);
    // 15000.00 - 3420 + 8075.75 + 2500.00 - 6000.10 - 120.40
    EXPECT_EQ(f.lblEndBalance->text(), u"16 035.25"_qs);
    // The bills to him: 3 x (450 + 690) = 3420, each with its group and currency.
    ASSERT_EQ(f.gridBillsA->rowCount(), 6);
    EXPECT_EQ(f.gridBillsA->horizontalHeaderItem(2)->text(), u"Группа счетов"_qs);
    EXPECT_EQ(f.gridBillsA->item(0, 6)->text() + u' ' + f.gridBillsA->item(0, 7)->text(), u"450.00 RUB"_qs);

    // 1000.1250 - 3420 + 8075.75 + 2500.00 - 6000.10 - 120.40 = 2035.375: rounded up, not cut.
    f.edSetStartBalance->SetText(u"1000.1250"_qs);
    // The movements of 2026 come to 16035.25 - 15000.00 = 1035.25, and a typed start replaces the
    // stored one before it is saved.
    EXPECT_EQ(f.lblEndBalance->text(), u"2 035.38"_qs);
    EXPECT_TRUE(f.btnOk->isEnabled());
    f.edSetStartBalance->stepBy(1);
    EXPECT_EQ(f.edSetStartBalance->text(), u"1001.1250"_qs) << "the step keeps the decimals";
    f.edSetStartBalance->stepBy(-2);
    EXPECT_EQ(f.edSetStartBalance->text(), u"999.1250"_qs);
    f.edSetStartBalance->SetText(u"-0,0049"_qs);
    // -0.0049 + 1035.25 = 1035.2451
    EXPECT_EQ(f.lblEndBalance->text(), u"1 035.25"_qs);
    // validate takes its text and position by reference, as Qt declares it, hence the two
    // variables. Invalid, unlike Intermediate, makes a spin box refuse the keystroke.
    QString five = u"1.12345"_qs;
    int pos = 0;
    EXPECT_EQ(f.edSetStartBalance->validate(five, pos), QValidator::Invalid) << "at most four decimals";
    f.edSetStartBalance->SetText(u"1000.1250"_qs);
    f.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&f, QStringLiteral("prepaid_netting_new_start_balance"));
    ASSERT_TRUE(f.Apply()) << BoxTexts().join(u"; "_qs).toStdString();
    // The four decimals are stored although the labels round to two, and the row is dated with the
    // first day of the period.
    EXPECT_EQ(Q("select balance::text from netting_start_balances where account_id = " + std::to_string(account) +
                " and balance_date = '2026-01-01'"),
              "1000.1250");
    EXPECT_EQ(f.lblBegBalance->text(), u"1 000.13"_qs);
    EXPECT_EQ(f.lblEndBalance->text(), u"2 035.38"_qs);
    EXPECT_TRUE(f.edSetStartBalance->Decimal().isEmpty());
    // Saved once: nothing is left to save, and a second OK writes nothing.
    EXPECT_FALSE(f.Modified());
    const std::string rows = Q("select count(*) || ' ' || sum(balance) from netting_start_balances");
    EXPECT_TRUE(f.Apply());
    EXPECT_EQ(Q("select count(*) || ' ' || sum(balance) from netting_start_balances"), rows);

    // Another currency: the client has no account in it; OK opens one and saves into it.
    f.cmbCurrency->setCurrentIndex(f.cmbCurrency->findData(u"USD"_qs));
    ASSERT_EQ(f.cmbCurrency->currentData().toString(), u"USD"_qs);
    EXPECT_EQ(f.AccountId(), 0);
    EXPECT_EQ(f.lblBegBalance->text(), u"-"_qs);
    EXPECT_EQ(f.gridBillsB->rowCount(), 0);
    f.edSetStartBalance->SetText(u"50.5"_qs);
    EXPECT_EQ(f.lblEndBalance->text(), u"50.50"_qs);
    ASSERT_TRUE(f.Apply()) << BoxTexts().join(u"; "_qs).toStdString();
    EXPECT_GT(f.AccountId(), 0);
    // The account opened by OK has category 'N', as the rouble one does, and the balance is stored
    // with the scale typed, 50.5, while the label shows 50.50.
    EXPECT_EQ(Q("select a.currency || ' ' || a.account_cat || ' ' || b.balance from accounts a join netting_start_balances b "
                "on b.account_id = a.account_id where a.account_id = " + std::to_string(f.AccountId())),
              "USD N 50.5");
    EXPECT_EQ(f.cmbAccount->currentData().toLongLong(), f.AccountId());

    // Choosing the rouble account in the list brings its currency back.
    f.cmbAccount->setCurrentIndex(f.cmbAccount->findData(account));
    EXPECT_EQ(f.cmbCurrency->currentData().toString(), u"RUB"_qs);
    EXPECT_EQ(f.lblBegBalance->text(), u"1 000.13"_qs);

    // A new period refreshes at once: from 2027 nothing moved, the start is the end of 2026.
    f.edTo->setDate(QDate(2027, 12, 31));
    f.edFrom->setDate(QDate(2027, 1, 1));
    EXPECT_EQ(f.gridBillsB->rowCount(), 0);
    EXPECT_EQ(f.lblEndBalance->text(), f.lblBegBalance->text());

    f.SetClient(0);
    EXPECT_EQ(f.lblClientName->text(), u"Выберите клиента"_qs);
    EXPECT_FALSE(f.btnOk->isEnabled());
}

} // namespace

// The cash desk as the demo operator: a bill's bar code is scanned and paid into the print
// buffer, where the payment stays uncommitted until the slip is printed on the emulated register
// (its journal holds the document); closing with unprinted payments asks and keeps them on
// Cancel; several bills found are chosen from, not paid blindly; the fiscal documents list
// repeats only the failed ones.
#include "cashdesk/bar_code_payment.h"
#include "cashdesk/cash_register_panel.h"
#include "cashdesk/fiscal_docs.h"
#include "payments/reg_payment.h"
#include "cashdesk/fiscal_driver_settings.h"
#include "fiscal/fiscal_emulator.h"

#include "message_boxes.h"
#include "next_modal.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include "base/global_config.h"
#include "ui/nullable_date_edit.h"

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

class CashDeskWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        db = bvxtest::makeIdleConn();
        db->SetUser(QStringLiteral("ivanov"));
        db->SetPassword(QStringLiteral("Ivanov2026"));
        db->Connect();
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3\\Pos"));
        GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("use_cahs_register"), true);
        journal = home.filePath(QStringLiteral("journal.txt"));
        // The process's one register is the test's emulator.
        ResetSharedFiscalDriver();
        SetSharedFiscalDriverFactory(
            [this] {
                auto e = std::make_unique<TFiscalEmulator>(journal);
                emu = e.get();
                ++made;
                return std::unique_ptr<IFiscalDriver>(std::move(e));
            },
            TFiscalPasswords{1, 30, 0});
    }
    void TearDown() override
    {
        if (db->InTransaction())
            db->Rollback();
        db.reset();
        ResetSharedFiscalDriver();
        FreeGlobalConfig();
    }
    // A fresh bill of the current month on a demo service group with an account.
    qint64 NewBill(const std::string &number, const char *sum = "1234.56")
    {
        return std::stoll(scalar(c.get(),
            "insert into bills (contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date, total_sum,"
            " bill_number, bill_base) select sg.contract_id, sg.service_group_id, 201, date_trunc('month', localtimestamp(0)),"
            " date_trunc('month', localtimestamp(0)) + interval '10 days', date_trunc('month', localtimestamp(0)), " +
                std::string(sum) + ", '" + number + "', 'Услуги связи' from service_groups sg"
            " where sg.account_id is not null order by sg.service_group_id limit 1 returning bill_id"));
    }
    // The bill's client gets a work phone, which the window shows beside the bill.
    void WorkPhone(qint64 bill, const char *phone)
    {
        exec(c.get(), std::string("insert into client_contacts (client_id, param_code, value) select cc.client_id, 'WORK.PHONE', '") +
                          phone + "' from bills b join client_contracts cc on cc.contract_id = b.contract_id where b.bill_id = " +
                          std::to_string(bill));
    }
    QString BarCode(qint64 bill)
    {
        return QString::fromStdString(scalar(c.get(), "select bill_barcode(" + std::to_string(bill) + ")"));
    }
    std::string Payments(qint64 bill)
    {
        return scalar(c.get(), "select count(*) || '/' || coalesce(sum(pd.payment_sum + pd.nds_sum), 0) from payment_docs pd"
                               " where pd.name = (select '[' || bill_number || '] ' || bill_base from bills where bill_id = " +
                                   std::to_string(bill) + ")");
    }
    std::unique_ptr<TfrmBarCode> Window()
    {
        auto w = std::make_unique<TfrmBarCode>(db.get(), nullptr);
        w->AskToPay = false;
        if (w->frameCahsRegister)
            w->frameCahsRegister->SetupPrinter = [](TSlipPrinter &p) { p.Pause = [](int) {}; };
        return w;
    }
    bool Scan(TfrmBarCode &w, qint64 bill)
    {
        w.edBarCode->setText(BarCode(bill));
        return w.FindByBarCode();
    }

    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<TbvxOraConnection> db;
    QString journal;
    TFiscalEmulator *emu = nullptr;
    int made = 0;
};

} // namespace

TEST_F(CashDeskWindow, ScannedBillIsPaidIntoTheBufferAndCommittedWhenItsSlipIsPrinted)
{
    const qint64 bill = NewBill("КС-1");
    auto w = Window();
    ASSERT_TRUE(w->UseCashRegister());
    ASSERT_NE(emu, nullptr);
    ASSERT_TRUE(Scan(*w, bill));
    EXPECT_EQ(w->edSumm->text(), "1234.56");
    EXPECT_EQ(w->lblPeriod->text().left(9), QStringLiteral("Период с "));
    // A part now, the rest after: the second search offers the rest, exactly.
    w->edSumm->setText(QStringLiteral("1000.00"));
    w->edSumm->textEdited(w->edSumm->text());
    ASSERT_TRUE(w->btnRegPayment->isEnabled());
    ASSERT_TRUE(w->RegPayment());
    ASSERT_TRUE(Scan(*w, bill));
    EXPECT_EQ(w->edSumm->text(), "234.56");
    ASSERT_TRUE(w->RegPayment());
    TframeCahsRegisterPD &panel = *w->frameCahsRegister;
    EXPECT_EQ(panel.framePayments->rowCount(), 2);
    EXPECT_EQ(panel.lblTotalSum->text(), QStringLiteral("1 234.56"));
    EXPECT_EQ(panel.edPayment->text(), QStringLiteral("1300.00"));
    EXPECT_EQ(panel.lblRestSum->text(), QStringLiteral("65.44"));
    // Not yet committed: another session sees nothing.
    EXPECT_EQ(Payments(bill), "0/0");
    ASSERT_TRUE(panel.btnPrint->isEnabled());
    panel.Print();
    EXPECT_EQ(Payments(bill), "2/1234.56");
    EXPECT_EQ(scalar(c.get(), "select payed_sum from bills where bill_id = " + std::to_string(bill)), "1234.56");
    EXPECT_TRUE(panel.Buffer().IsEmpty());
    EXPECT_EQ(emu->FiscalDocuments(), 1);
    QFile f(journal);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("FISCAL\t1\t1234.5600\t1300.0000"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("PRINT\t1")));
}

// Typed as a cashier types over the whole date, as the programs' date typing takes it.
void TypeDate(QDateEdit *E, const QString &Text)
{
    InstallDateTyping(E);
    E->setFocus();
    E->findChild<QLineEdit *>()->selectAll();
    for (QChar ch : Text) {
        QKeyEvent press(QEvent::KeyPress, ch.unicode(), Qt::NoModifier, QString(ch));
        QApplication::sendEvent(E, &press);
        QKeyEvent release(QEvent::KeyRelease, ch.unicode(), Qt::NoModifier, QString(ch));
        QApplication::sendEvent(E, &release);
    }
}

// An impossible date typed into the search or the payment is refused in words; neither the
// search nor the payment goes on with the editor's previous date.
TEST_F(CashDeskWindow, AnImpossibleTypedDateIsRefusedAndNothingIsPaid)
{
    const qint64 bill = NewBill("КС-ДАТА");
    auto w = Window();
    w->show();
    bvxtest::SinkGuard sink(IDOK);
    TypeDate(w->edEndDt, QStringLiteral("31.02.2026"));
    EXPECT_FALSE(Scan(*w, bill));
    ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_EQ(bvxtest::Boxes::seen.last().Text, QStringLiteral("\"31.02.2026\" не является датой"));
    EXPECT_TRUE(w->lbClient->text().isEmpty()) << "no bill found over another period";
    TypeDate(w->edEndDt, QDate::currentDate().addMonths(1).toString(QStringLiteral("dd.MM.yyyy")));
    ASSERT_TRUE(Scan(*w, bill));
    bvxtest::Boxes::seen.clear();
    TypeDate(w->frameRegPayment->findChild<QDateEdit *>(QStringLiteral("edPaymentDate")), QStringLiteral("31.02.2026"));
    // Refused by the button, or in words when the button is pressed anyway.
    EXPECT_FALSE(w->RegPayment());
    if (w->btnRegPayment->isEnabled()) {
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.last().Text, QStringLiteral("\"31.02.2026\" не является датой"));
    }
    EXPECT_TRUE(w->frameCahsRegister->Buffer().IsEmpty());
    EXPECT_EQ(Payments(bill), "0/0");
}

TEST_F(CashDeskWindow, ClosingWithUnprintedPaymentsAsksAndCancelKeepsThem)
{
    const qint64 a = NewBill("КС-2", "100"), b = NewBill("КС-3", "50");
    auto w = Window();
    w->show();
    for (qint64 bill : {a, b}) {
        ASSERT_TRUE(Scan(*w, bill));
        ASSERT_TRUE(w->RegPayment());
    }
    {
        bvxtest::SinkGuard sink(IDCANCEL);
        w->reject();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->frameCahsRegister->Buffer().Rows().size(), 2);
        EXPECT_TRUE(db->InTransaction());
    }
    {
        bvxtest::SinkGuard sink(IDOK);
        w->reject();
        EXPECT_FALSE(w->isVisible());
    }
    EXPECT_EQ(Payments(a), "0/0");
    EXPECT_EQ(scalar(c.get(), "select payed_sum from bills where bill_id = " + std::to_string(a)), "0");
}

TEST_F(CashDeskWindow, SeveralBillsFoundAreChosenFromAndNoneIsPaidBlindly)
{
    NewBill("КС-4", "10");
    exec(c.get(), "insert into bills (contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date, total_sum,"
                  " bill_number, bill_base) select contract_id, service_group_id, 202, begin_date, end_date, bill_date, 20,"
                  " bill_number, bill_base from bills where bill_number = 'КС-4'");
    // Both documents are primary here: the act type is a secondary one only in doc_type_refs.
    exec(c.get(), "delete from doc_type_refs where doc_type_id = 202");
    auto w = Window();
    int asked = 0;
    w->ChooseBill = [&](const QList<TCashBill> &bills) {
        asked = int(bills.size());
        return -1;
    };
    w->edFindBillNumber->setText(QStringLiteral("КС-4"));
    EXPECT_FALSE(w->FindByNumber());
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(w->btnRegPayment->isEnabled());
    w->ChooseBill = [](const QList<TCashBill> &) { return 1; };
    ASSERT_TRUE(w->FindByNumber());
    EXPECT_GT(w->Bill().BillId, 0);
    // A bill not found says so.
    bvxtest::SinkGuard sink(IDOK);
    w->edBarCode->setText(QStringLiteral("2900000000000"));
    EXPECT_FALSE(w->FindByBarCode());
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Счёт не найден!"));
}

TEST_F(CashDeskWindow, FiscalDocumentsRepeatOnlyTheFailedOnes)
{
    TframeFiscalDocs frame(db.get());
    frame.SetPeriod(QDate(2026, 12, 20), QDate(2026, 12, 20));
    ASSERT_EQ(frame.Rows().size(), 3);
    const qint64 failedDoc = frame.Rows()[1].PaymentDocId;
    ASSERT_EQ(frame.Rows()[1].Status, QStringLiteral("fail"));
    // The rows of one payment join those shown, once, and are selected.
    frame.GoToPaymentDocId(failedDoc);
    EXPECT_EQ(frame.Rows().size(), 3);
    EXPECT_EQ(frame.SelectedIds(), QList<qint64>{frame.Rows()[1].FiscalDocId});
    {
        bvxtest::SinkGuard sink(IDOK);
        frame.grid->clearSelection();
        frame.grid->selectRow(0);
        EXPECT_FALSE(frame.RemakeFiscalDocs());
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Это действие применимо только к записям со статусом 'fail'"));
    }
    {
        bvxtest::SinkGuard sink(IDOK);
        frame.grid->selectAll();
        EXPECT_TRUE(frame.RemakeFiscalDocs());
    }
    EXPECT_EQ(scalar(c.get(), "select string_agg(status, ',' order by fiscal_doc_id) from fiscal_docs where payment_doc_id = " +
                                  std::to_string(failedDoc)),
              "fail,new");
    EXPECT_EQ(scalar(c.get(), "select count(*) from fiscal_docs"), "4");

    // The repeat writes fiscal documents: without their right the command is off, whatever the
    // right of the command itself.
    frame.grid->selectRow(1);
    EXPECT_TRUE(frame.acRemakeFiscalDoc->isEnabled());
    const auto setRight = [&](const char *APermission) {
        exec(c.get(), std::string("update app_sec s set permission = ") + APermission +
                          " from app_sec_objects o where o.obj_id = s.obj_id and o.obj_code = 'fiscal_docs' and s.verb = 'C'");
    };
    setRight("0");
    TframeFiscalDocs denied(db.get());
    setRight("1");
    denied.SetPeriod(QDate(2026, 12, 20), QDate(2026, 12, 20));
    denied.grid->selectRow(1);
    EXPECT_FALSE(denied.acRemakeFiscalDoc->isEnabled());
}

TEST_F(CashDeskWindow, CashDeskPanelShot)
{
    const qint64 a = NewBill("Б-000777", "1234.56"), b = NewBill("Б-000778", "690");
    WorkPhone(a, "+7 (495) 200-61-33");
    auto w = Window();
    bvxtest::SinkGuard sink(IDOK);
    ASSERT_TRUE(Scan(*w, a));
    w->edSumm->setText(QStringLiteral("1000"));
    ASSERT_TRUE(w->RegPayment());
    ASSERT_TRUE(Scan(*w, b));
    ASSERT_TRUE(w->RegPayment());
    // The rest of the first bill is offered next.
    ASSERT_TRUE(Scan(*w, a));
    EXPECT_EQ(w->edSumm->text(), "234.56");
    w->show();
    bvxtest::SaveShot(w.get(), QStringLiteral("cashdesk_panel"));
    w->frameCahsRegister->Buffer().Clear();
}

TEST_F(CashDeskWindow, FiscalDocumentsListShot)
{
    TframeFiscalDocs frame(db.get());
    frame.SetPeriod(QDate(2026, 12, 20), QDate(2026, 12, 20));
    frame.grid->selectRow(1);
    frame.show();
    EXPECT_TRUE(frame.acRemakeFiscalDoc->isEnabled());
    bvxtest::SaveShot(&frame, QStringLiteral("cashdesk_fiscal_docs"));
}

// A bill of a plan that pays on the account: the window shows the account's balance and offers
// its debt (or the bill's rest when the account is in credit); the payment goes onto the
// account and the bill stays unpaid.
TEST_F(CashDeskWindow, ABillOfAnAdvancePlanIsPaidOnTheAccountItsDebtOffered)
{
    const qint64 bill = NewBill("КС-20", "1000");
    const std::string b = std::to_string(bill);
    const std::string acc = scalar(c.get(), "insert into accounts (client_id, account_cat, name, currency) select cc.client_id, 'D',"
                                            " 'ЛС-АВАНС', 'RUB' from bills x join client_contracts cc on cc.contract_id = x.contract_id"
                                            " where x.bill_id = " + b + " returning account_id");
    exec(c.get(), "update bills set account_id = " + acc + ", payed_sum = 300, payment_plan_id = (select payment_plan_id"
                  " from payment_plans where no_reg_account = 1 order by payment_plan_id limit 1) where bill_id = " + b);
    auto joper = [&](const char *sum) {
        exec(c.get(), "insert into joper (account_id, qty_sum, oper_type, ref_id, oper_dt) values (" + acc + ", " + sum +
                          ", 'O', 0, localtimestamp(0))");
    };
    auto w = Window();
    const struct
    {
        const char *add, *offered;
    } cases[] = {{"-500", "500.00"}, {"500", "0.00"}, {"200", "700.00"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.add);
        joper(k.add);
        ASSERT_TRUE(Scan(*w, bill));
        EXPECT_FALSE(w->IsRegBillPayment());
        EXPECT_TRUE(w->pnlCurrentBalance->isVisibleTo(w.get()));
        EXPECT_EQ(w->edSumm->text().toStdString(), k.offered);
    }
    w->edSumm->setText(QStringLiteral("150"));
    w->edSumm->textEdited(w->edSumm->text());
    ASSERT_TRUE(w->RegPayment());
    w->frameCahsRegister->Print();
    EXPECT_EQ(Payments(bill), "1/150.00");
    // The payment on the account links itself to the account's open bill, whose paid sum is
    // then its links' (the fixture's 300 had none).
    EXPECT_EQ(scalar(c.get(), "select payed_sum || '/' || (select count(*) from payment_bill_links l where l.bill_id = " + b +
                                  ") from bills where bill_id = " + b),
              "150.00/1");
    EXPECT_EQ(scalar(c.get(), "select count(*) from payment_docs where account_id = " + acc), "1");
    // A bill without a plan is paid on itself.
    const qint64 plain = NewBill("КС-21", "10");
    ASSERT_TRUE(Scan(*w, plain));
    EXPECT_TRUE(w->IsRegBillPayment());
    EXPECT_FALSE(w->pnlCurrentBalance->isVisibleTo(w.get()));
}

// A bill already paid warns the cashier when it is scanned, before any question to pay: bound to
// the bill nothing is offered, on the account the cashier learns where the money will go.
TEST_F(CashDeskWindow, ABillAlreadyPaidWarnsBeforeItIsPaidAgain)
{
    auto w = Window();
    w->AskToPay = true;
    const qint64 bound = NewBill("КС-60", "100");
    const qint64 advance = NewBill("КС-61", "100");
    // The advance bill's own account owes 100.00, which the desk offers.
    const std::string acc = scalar(c.get(), "insert into accounts (client_id, account_cat, name, currency) select cc.client_id,"
                                            " 'D', 'ЛС-ОПЛ', 'RUB' from bills x join client_contracts cc on"
                                            " cc.contract_id = x.contract_id where x.bill_id = " + std::to_string(advance) +
                                            " returning account_id");
    exec(c.get(), "insert into joper (account_id, qty_sum, oper_type, ref_id, oper_dt) values (" + acc +
                      ", -100, 'O', 0, localtimestamp(0))");
    exec(c.get(), "update bills set account_id = " + acc + ", payment_plan_id = (select payment_plan_id from payment_plans"
                  " where no_reg_account = 1 order by payment_plan_id limit 1) where bill_id = " + std::to_string(advance));
    const struct {
        qint64 bill;
        const char *warning;
        int boxes;
    } cases[] = {
        {bound, "Счёт уже оплачен полностью", 1},
        {advance, "Счёт уже оплачен полностью: платёж будет зачислен на балансовый счёт", 2},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.warning);
        exec(c.get(), "update bills set payed_sum = total_sum where bill_id = " + std::to_string(k.bill));
        bvxtest::SinkGuard sink(IDCANCEL);
        ASSERT_TRUE(Scan(*w, k.bill));
        ASSERT_GE(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text.toStdString(), k.warning);
        // On the account the question to pay follows the warning, and Cancel pays nothing.
        EXPECT_EQ(bvxtest::Boxes::seen.size(), k.boxes);
        if (k.boxes > 1) {
            EXPECT_EQ(bvxtest::Boxes::seen[1].Text.toStdString(), "Оплатить?");
        }
        EXPECT_EQ(Payments(k.bill), "0/0");
    }
}

// The cashier opens the register's shift, takes an X-report of the takings so far and closes the
// shift with the Z-report, each on the register and each told; the register refuses what its
// mode does not allow, and a shift is not closed over payments still waiting for their slips.
TEST_F(CashDeskWindow, TheShiftIsOpenedReportedAndClosedOnTheRegister)
{
    auto w = Window();
    ASSERT_TRUE(w->UseCashRegister());
    ASSERT_NE(emu, nullptr);
    TframeCahsRegisterPD &panel = *w->frameCahsRegister;
    ASSERT_TRUE(panel.btnCloseShift->isEnabled());
    auto journalText = [&] {
        QFile f(journal);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    auto run = [&](bool (TframeCahsRegisterPD::*cmd)(), int answer, const char *box) {
        bvxtest::SinkGuard sink(answer);
        const bool done = (panel.*cmd)();
        EXPECT_FALSE(bvxtest::Boxes::seen.isEmpty());
        if (!bvxtest::Boxes::seen.isEmpty()) {
            EXPECT_TRUE(bvxtest::Boxes::seen.last().Text.startsWith(QString::fromUtf8(box)))
                << bvxtest::Boxes::seen.last().Text.toStdString();
        }
        return done;
    };
    // The emulated register starts with its shift open: it cannot be opened again.
    EXPECT_FALSE(run(&TframeCahsRegisterPD::OpenShift, IDOK, "ФР не выполнил команду: (115)"));
    const qint64 bill = NewBill("КС-70", "100");
    ASSERT_TRUE(Scan(*w, bill));
    ASSERT_TRUE(w->RegPayment());
    EXPECT_FALSE(run(&TframeCahsRegisterPD::CloseShift, IDOK, "В буфере есть ненапечатанные платежи"));
    EXPECT_EQ(emu->ClosedShifts(), 0);
    panel.Print();
    ASSERT_TRUE(panel.Buffer().IsEmpty());
    // The X-report prints the takings and leaves the shift open.
    EXPECT_TRUE(run(&TframeCahsRegisterPD::XReport, IDOK, "X-отчёт напечатан"));
    EXPECT_TRUE(journalText().contains(QStringLiteral("XREPORT\t1\t100.0000"))) << journalText().toStdString();
    EXPECT_EQ(emu->Mode(), 2);
    // Cancel keeps the shift; OK closes it with the Z-report of the same takings.
    EXPECT_FALSE(run(&TframeCahsRegisterPD::CloseShift, IDCANCEL, "Закрыть смену"));
    EXPECT_EQ(emu->ClosedShifts(), 0);
    EXPECT_TRUE(run(&TframeCahsRegisterPD::CloseShift, IDOK, "Смена закрыта"));
    EXPECT_EQ(emu->ClosedShifts(), 1);
    EXPECT_TRUE(journalText().contains(QStringLiteral("ZREPORT\t1\t100.0000")));
    EXPECT_TRUE(panel.edMode->text().startsWith(QStringLiteral("(4) Закрытая смена"))) << panel.edMode->text().toStdString();
    // A closed shift has no X-report; opened again, it starts from nothing.
    EXPECT_FALSE(run(&TframeCahsRegisterPD::XReport, IDOK, "ФР не выполнил команду: (115)"));
    EXPECT_TRUE(run(&TframeCahsRegisterPD::OpenShift, IDOK, "Смена открыта"));
    EXPECT_TRUE(journalText().contains(QStringLiteral("SHIFT_OPEN\t2")));
    EXPECT_TRUE(run(&TframeCahsRegisterPD::XReport, IDOK, "X-отчёт напечатан"));
    EXPECT_TRUE(journalText().contains(QStringLiteral("XREPORT\t2\t0.0000")));
}

// The client's phone and address stand beside the bill; the links open the document's page and
// the contract's information.
TEST_F(CashDeskWindow, TheClientsLinesAndTheInformationLinksFollowTheBillShown)
{
    const qint64 bill = NewBill("КС-30", "1234.56");
    const std::string client =
        scalar(c.get(), "select cc.client_id from bills b join client_contracts cc on cc.contract_id = b.contract_id where b.bill_id = " +
                            std::to_string(bill));
    exec(c.get(), "update bills set nds_sum = 205.76 where bill_id = " + std::to_string(bill));
    WorkPhone(bill, "+7 (495) 200-61-33");
    exec(c.get(), "update clients set postal_address_fmt = 'г. Москва, ул. <Лесная>, 5' where client_id = " + client);
    exec(c.get(), "insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, nds_sum, name, bill_id, sort_order)"
                  " select service_group_id, doc_type_id, bill_date, 1234.56, 205.76, 'Абонентская плата', bill_id, 1"
                  " from bills where bill_id = " + std::to_string(bill));
    auto w = Window();
    QStringList titles, pages;
    w->ShowHtml = [&](const QString &t, const QString &h) {
        titles << t;
        pages << h;
    };
    EXPECT_FALSE(w->lbAddInfo->isEnabled());
    ASSERT_TRUE(Scan(*w, bill));
    EXPECT_TRUE(w->lbPhone->text().trimmed().startsWith(QStringLiteral("+7 (495)"))) << w->lbPhone->text().toStdString();
    EXPECT_EQ(w->lbAddress->text().trimmed(), QStringLiteral("г. Москва, ул. <Лесная>, 5"));
    EXPECT_EQ(w->lbAddress->textFormat(), Qt::PlainText);
    ASSERT_TRUE(w->lbAddInfo->isEnabled());
    ASSERT_TRUE(w->lbContractInfo->isEnabled());
    w->lbAddInfo->linkActivated(QStringLiteral("#"));
    w->lbContractInfo->linkActivated(QStringLiteral("#"));
    ASSERT_EQ(titles, (QStringList{QStringLiteral("Просмотр"), QStringLiteral("Информация по договору")}));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("КС-30")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Абонентская плата")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("одна тысяча двести тридцать четыре рубля, 56 коп.")));
    w->ClearInfo();
    EXPECT_TRUE(w->lbPhone->text().isEmpty());
    EXPECT_FALSE(w->lbAddInfo->isEnabled());
    // The page as the cashier sees it.
    std::unique_ptr<QDialog> view(MakeHtmlView(nullptr, titles[0], pages[0]));
    view->show();
    bvxtest::SaveShot(view.get(), QStringLiteral("cashdesk_bill_info"));
    std::unique_ptr<QDialog> contract(MakeHtmlView(nullptr, titles[1], pages[1]));
    contract->show();
    bvxtest::SaveShot(contract.get(), QStringLiteral("cashdesk_contract_info"));
}

// One register per process: every window's panel and the report scripts drive the same driver,
// made once; a driver that cannot be made leaves the panel without one and is tried again.
TEST_F(CashDeskWindow, ThePanelsAndTheScriptsShareTheProcesssOneRegister)
{
    {
        auto first = Window();
        ASSERT_NE(first->frameCahsRegister->Driver(), nullptr);
        EXPECT_EQ(first->frameCahsRegister->Driver(), ECRDriver()->Driver());
    }
    auto second = Window();
    EXPECT_EQ(second->frameCahsRegister->Driver(), ECRDriver()->Driver());
    EXPECT_EQ(made, 1);
    // "Свойства устройства" opens the settings of that register; OK keeps them in it.
    ASSERT_TRUE(second->frameCahsRegister->btnProperties->isEnabled());
    bvxtest::OnNextModal<TfrmFiscalDriverSettings>(true, [](TfrmFiscalDriverSettings *d) { d->edComNumber->setValue(4); });
    second->frameCahsRegister->btnProperties->click();
    EXPECT_EQ(ECRDriver()->Get(QStringLiteral("ComNumber")).toInt(), 4);

    ResetSharedFiscalDriver();
    SetSharedFiscalDriverFactory([]() -> std::unique_ptr<IFiscalDriver> { throw EFiscalError(QStringLiteral("нет порта")); },
                                 TFiscalPasswords{});
    auto none = Window();
    EXPECT_EQ(none->frameCahsRegister->Driver(), nullptr);
    EXPECT_EQ(none->frameCahsRegister->edDeviceName->text(), QStringLiteral("Штрих-М: Драйвер ФР не установлен"));
    EXPECT_FALSE(none->frameCahsRegister->btnRefreshStatus->isEnabled());
}

// The list keeps its period in the settings: a list opened again shows the period chosen last,
// and a first one today's rows.
TEST_F(CashDeskWindow, TheFiscalListKeepsItsPeriodInTheSettings)
{
    {
        TframeFiscalDocs fresh(db.get());
        fresh.Refresh();
        QDate from, to;
        fresh.Period(from, to);
        EXPECT_EQ(from, QDate::currentDate());
        EXPECT_EQ(to, QDate::currentDate());
        fresh.SetPeriod(QDate(2026, 12, 20), QDate(2026, 12, 20));
    }
    TframeFiscalDocs again(db.get());
    again.Refresh();
    QDate from, to;
    again.Period(from, to);
    EXPECT_EQ(from, QDate(2026, 12, 20));
    EXPECT_EQ(to, QDate(2026, 12, 20));
    EXPECT_EQ(again.Rows().size(), 3);
}

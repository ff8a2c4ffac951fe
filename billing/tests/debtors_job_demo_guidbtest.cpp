// The debtor list of the job NOTIFY_CLIENT_DEBTS from bxBilling's console over the demo, logged in
// as the demo operator: every change of the list waits in one transaction that only the list's OK
// commits, and only OK lets the job start; the job mails each marked debtor of the mailing type
// once, in the default text with the debt worked out to the kopeck; a shot of the dialog.
#include "data_module.h"
#include "debtors_job.h"
#include "main_window.h"

#include "billing/job_console.h"
#include "billing/job_params.h"
#include "payments/debtor_list.h"

#include "base/global_config.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"
#include "session/features.h"
#include "session/global_params.h"
#include "ui/job_start.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <functional>

namespace {

using bvxtest::scalar;
using OperatorDM = bvxtest::TOperatorDM<TDM>;

class DebtorsJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        // Three debtors of today: a company to be mailed, a person to be mailed without an
        // address, a company to be called.
        exec("delete from jt_client_debts_history; delete from jt_client_debts");
        exec("insert into jt_client_debts (client_id, type, mails, phones, debt, date_on) values"
             " (1, 1, 'info@romashka.ru', null, 1035.5, current_date),"
             " (3, 1, null, null, 1710, current_date),"
             " (2, 0, null, '+74951015838', 200, current_date)");
        RegisterBillingClasses();
        dm = std::make_unique<OperatorDM>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        // The list's questions and warnings are answered OK and recorded.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
        bvxtest::Boxes::answer = mrOk;
        window = std::make_unique<TfrmMain>();
        console = window->frameStartBilling;
        console->AskAndStart = [this](QWidget *, const TJobRow &Row, bool) {
            starts << Row.Code;
            TbvxDMHelper::StartOracleJob(Row.Code, 0, 0, true, qint32(Row.CompanyId), QString());
            return true;
        };
        // The dialog as the console makes it; the test works the list and ends it.
        console->OpenJobParams = [this](QWidget *Owner, const TJobRow &Row, bool &AutoStart, std::function<void()> &) {
            std::unique_ptr<TfrmJobParamsBase> d(CreateJobParamsDialog(Owner, dm->DBConnection(), Row.Code));
            auto *list = dynamic_cast<TfrmJTClientDebtsJob *>(d.get());
            EXPECT_TRUE(list);
            if (!list)
                return -1;
            d->_JobName = Row.Code;
            d->_JobTitle = Row.Name;
            d->CompanyId = Row.CompanyId;
            d->show();
            QApplication::processEvents();
            work(list);
            if (d->isVisible())
                ADD_FAILURE() << "the list did not end the dialog";
            AutoStart = d->_StartJob;
            return d->result() == QDialog::Accepted ? 1 : 0;
        };
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        window.reset();
        if (dm) {
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    void exec(const std::string &sql) { bvxtest::exec(c.get(), sql); }
    std::string q(const std::string &sql) { return scalar(c.get(), sql); }
    void Start()
    {
        ASSERT_TRUE(console->SelectJob(QStringLiteral("NOTIFY_CLIENT_DEBTS")));
        ASSERT_TRUE(console->acJobStart->isEnabled());
        console->acJobStart->trigger();
    }
    // Marks the rows of all three debtors.
    static void MarkAll(TframeJTClientDebts *f)
    {
        ASSERT_EQ(f->grid->rowCount(), 3);
        f->grid->selectAll();
        f->SetChecked(true);
    }
    bool sawBox(const QString &AText) const
    {
        for (const auto &b : bvxtest::Boxes::seen)
            if (b.Text == AText)
                return true;
        return false;
    }

    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TfrmMain> window;
    TframeJobConsole *console = nullptr;
    std::function<void(TfrmJTClientDebtsJob *)> work;
    QStringList starts;
    TMessageBoxHandler oldHandler;
};

TEST_F(DebtorsJob, AnyEndButOkTakesTheListsChangesBackAndStartsNothing)
{
    // The list's Cancel, and Escape or the window's close button (the dialog's reject).
    const std::function<void(TfrmJTClientDebtsJob *)> ends[] = {
        [](TfrmJTClientDebtsJob *d) { d->frameJTClientDebts->btnCancel->click(); },
        [](TfrmJTClientDebtsJob *d) { d->reject(); }};
    for (const auto &end : ends) {
        work = [&](TfrmJTClientDebtsJob *d) {
            TframeJTClientDebts *f = d->frameJTClientDebts;
            MarkAll(f);
            f->grid->selectRow(0);
            f->DeleteSelected();
            EXPECT_EQ(f->grid->rowCount(), 2);
            end(d);
        };
        Start();
        EXPECT_TRUE(starts.isEmpty());
        EXPECT_EQ(q("select count(*) || '/' || sum(checked) from jt_client_debts"), "3/0");
        EXPECT_EQ(q("select count(*) from jt_client_debts_history"), "0");
        // The dialog's transaction is over: the program's connection holds nothing open.
        EXPECT_FALSE(dm->DBConnection()->InTransaction());
    }
}

TEST_F(DebtorsJob, OkCommitsAndTheJobMailsEachMarkedDebtorOnce)
{
    exec("delete from mail_queue where remark like 'Должник %'");
    work = [](TfrmJTClientDebtsJob *d) {
        MarkAll(d->frameJTClientDebts);
        d->frameJTClientDebts->btnOk->click();
    };
    Start();
    ASSERT_EQ(starts, QStringList{QStringLiteral("NOTIFY_CLIENT_DEBTS")});
    EXPECT_FALSE(sawBox(QStringLiteral("Вы не отметили для уведомления ни одной записи \n(Операции\\Установить состояние "
                                       "\"Отмечен для уведомления\")")));
    // One letter, to the company with an address, its debt to the kopeck in the default text;
    // the person without an address is the job's error, the company to be called gets no letter.
    const std::string today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toStdString();
    EXPECT_EQ(q("select string_agg(m.mail_list || '|' || m.subject || '|' || m.message, ';')"
                "  from mail_queue m where m.remark like 'Должник %'"),
              "info@romashka.ru|Уведомление о задолженности|Уважаемый клиент " + q("select name from clients where client_id = 1")
                  + "! По состоянию на " + today
                  + " за Вами числится задолженность 1035.50. Просим погасить задолженность.");
    const std::string status = "select total_rec || '/' || processed_rec || '/' || err_rec || '/' || proc_error"
                               "  from jt_status where jt_code = 'NOTIFY_CLIENT_DEBTS' and company_id = 0";
    EXPECT_EQ(q(status), "2/1/1/Не указаны адреса рассылки: 1");
    EXPECT_EQ(q("select string_agg(h.client_id || ':' || h.notification_state, ',' order by h.history_id)"
                "  from jt_client_debts_history h where h.notification_state = 5"),
              "1:5");
    // A second run leaves the letter still waiting alone.
    work = [](TfrmJTClientDebtsJob *d) { d->frameJTClientDebts->btnOk->click(); };
    Start();
    EXPECT_EQ(starts.size(), 2);
    EXPECT_EQ(q("select count(*) from mail_queue where remark like 'Должник %'"), "1");
    EXPECT_EQ(q(status), "2/0/1/Не указаны адреса рассылки: 1");
}

TEST_F(DebtorsJob, OkWithNothingMarkedWarnsAndStillCommits)
{
    const std::string letters = q("select count(*) from mail_queue");
    work = [](TfrmJTClientDebtsJob *d) {
        TframeJTClientDebts *f = d->frameJTClientDebts;
        f->grid->selectRow(2);
        f->DeleteSelected();
        f->btnOk->click();
    };
    Start();
    EXPECT_TRUE(sawBox(QStringLiteral("Вы не отметили для уведомления ни одной записи \n(Операции\\Установить состояние "
                                      "\"Отмечен для уведомления\")")));
    EXPECT_EQ(q("select count(*) from jt_client_debts"), "2");
    EXPECT_EQ(starts, QStringList{QStringLiteral("NOTIFY_CLIENT_DEBTS")});
    EXPECT_EQ(q("select count(*) from mail_queue"), letters);
}

TEST_F(DebtorsJob, TheListShowsTheDebtDatesOfItsPeriodAndAllOfThemWithoutOne)
{
    exec("insert into jt_client_debts (client_id, type, debt, date_on) values"
         " (4, 0, 675, current_date - 400), (5, 0, 10, current_date + 40)");
    std::unique_ptr<TfrmJobParamsBase> d(
        CreateJobParamsDialog(window.get(), dm->DBConnection(), QStringLiteral("NOTIFY_CLIENT_DEBTS")));
    auto *list = dynamic_cast<TfrmJTClientDebtsJob *>(d.get());
    ASSERT_TRUE(list);
    d->show();
    QApplication::processEvents();
    TframeJTClientDebts *f = list->frameJTClientDebts;
    const auto clients = [f] {
        QStringList ids;
        for (int i = 0; i < f->grid->rowCount(); ++i)
            ids << f->grid->item(i, 10)->text();
        ids.sort();
        return ids.join(u',');
    };
    // The first period has no start and ends today: every debt dated up to today, however old.
    EXPECT_EQ(clients(), QStringLiteral("1,2,3,4"));
    f->FPeriod->SetPeriod(pdAll);
    f->Refresh();
    EXPECT_EQ(clients(), QStringLiteral("1,2,3,4,5"));
    // Only the end open: everything up to the future row's date and past it.
    f->FPeriod->SetPeriod(QVariant(QDate::currentDate().addDays(1).startOfDay()), QVariant());
    f->Refresh();
    EXPECT_EQ(clients(), QStringLiteral("5"));
    d->reject();
}

TEST_F(DebtorsJob, DebtorsJobDialogShot)
{
    std::unique_ptr<TfrmJobParamsBase> d(
        CreateJobParamsDialog(window.get(), dm->DBConnection(), QStringLiteral("NOTIFY_CLIENT_DEBTS")));
    auto *list = dynamic_cast<TfrmJTClientDebtsJob *>(d.get());
    ASSERT_TRUE(list);
    d->_JobName = QStringLiteral("NOTIFY_CLIENT_DEBTS");
    d->show();
    QApplication::processEvents();
    TframeJTClientDebts *f = list->frameJTClientDebts;
    ASSERT_EQ(f->grid->rowCount(), 3);
    f->grid->selectRow(0);
    f->SetChecked(true);
    QApplication::processEvents();
    bvxtest::SaveShot(d.get(), QStringLiteral("billing_debtors_job"));
    // The marked row's history tells of its mark; a hidden panel reads nothing, shown again it does.
    ASSERT_EQ(f->frameJtClientDebtsHistory->Rows().size(), 1);
    EXPECT_EQ(f->frameJtClientDebtsHistory->Rows()[0].State, 3);
    f->vtiHistory->click();
    EXPECT_FALSE(f->frameJtClientDebtsHistory->isVisibleTo(f));
    EXPECT_TRUE(f->frameJtClientDebtsHistory->Rows().isEmpty());
    f->vtiHistory->click();
    EXPECT_EQ(f->frameJtClientDebtsHistory->Rows().size(), 1);
    // The client's own columns: its id, type, form and INN beside the debt.
    QStringList headers;
    for (int i = 0; i < f->grid->columnCount(); ++i)
        headers << f->grid->horizontalHeaderItem(i)->text();
    int row = -1;
    for (int i = 0; i < f->grid->rowCount(); ++i)
        if (f->grid->item(i, 2)->text() == QStringLiteral("Ромашка"))
            row = i;
    ASSERT_GE(row, 0);
    EXPECT_EQ(f->grid->item(row, int(headers.indexOf(QStringLiteral("Ид. клиента"))))->text(), QStringLiteral("1"));
    EXPECT_EQ(f->grid->item(row, int(headers.indexOf(QStringLiteral("Форма клиента"))))->text(), QStringLiteral("Юр. лицо"));
    EXPECT_EQ(f->grid->item(row, int(headers.indexOf(QStringLiteral("ИНН клиента"))))->text().toStdString(),
              q("select coalesce(inn, '') from clients where client_id = 1"));
    EXPECT_EQ(f->grid->item(row, 4)->text(), QStringLiteral("1035.50"));
    d->reject();
    EXPECT_EQ(q("select sum(checked) from jt_client_debts"), "0");
}

} // namespace

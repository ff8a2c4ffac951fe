// Debtors in bxPos as the demo operator: the demo debtor list imported through the import
// window and processed from the debtor files, the notification options set (a value of the
// wrong kind refused), the dialling job run against the telephony simulator with its answers in
// a debtor's history, a manual history row changed alone, and the journal of all clients for a
// month; pictures of each screen.
#include "data_module.h"
#include "debtor_windows.h"
#include "main_window.h"
#include "payments/list_helpers.h"
#include "session/work_date.h"
#include "payment_files_window.h"

#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/rules_source.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "telephony_sim.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

using bvxtest::exec;
using bvxtest::scalar;
using OperatorDM = bvxtest::TOperatorDM<TDM>;

class PosDebtors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test recounts and marks the same demo debtors: it begins from the template.
        bvxtest::renewTestDatabase();
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
        exec(c.get(), "delete from client_debts_files; delete from jt_client_debts_history; delete from jt_client_debts");
        exec(c.get(), "update jt_client_debts_options set files_path = null, call_limit = null, max_spooled_files = null,"
                      " date_from = null, date_on = null");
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
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
        bvxtest::Boxes::answer = mrOk;
        // The demo file copied, so that its time is this run's.
        QFile::copy(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/db/demo/debtors_2026-12.csv"), DemoFile());
        GlobalConfig()->WriteString(QStringLiteral("setup"), QStringLiteral("debts_notify_spool_root"), spool.path());
        // The rights of the demo operator as the session asks them.
        rules.Database = RulesDatabase();
        rules.PersonalID = std::stoi(scalar(c.get(), "select personal_id from personal where user_login = 'IVANOV'"));
        SetRulesSource(&rules);
        TbvxPermissions::Reset();
    }
    void TearDown() override
    {
        SetRulesSource(nullptr);
        TbvxPermissions::Reset();
        SetMessageBoxHandler(oldHandler);
        if (dm) {
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    QString DemoFile() const { return files.filePath(QStringLiteral("debtors_2026-12.csv")); }
    std::unique_ptr<TfrmImportClientDebts> ImportWindow()
    {
        auto w = std::make_unique<TfrmImportClientDebts>();
        w->show();
        QApplication::processEvents();
        w->SetTemplate(QStringLiteral("Список должников (CSV)"));
        w->ApplySelectedTemplate();
        w->SetFileName(DemoFile());
        return w;
    }
    QString LastBox() const { return bvxtest::Boxes::seen.isEmpty() ? QString() : bvxtest::Boxes::seen.last().Text; }
    int RowOf(QTableWidget *g, int col, const QString &text)
    {
        for (int i = 0; i < g->rowCount(); ++i)
            if (g->item(i, col) && g->item(i, col)->text() == text)
                return i;
        return -1;
    }
    QTemporaryDir home, files, spool;
    bvxtest::PGconnPtr c;
    std::unique_ptr<OperatorDM> dm;
    TMessageBoxHandler oldHandler;
    TbvxRulesSource rules;
};

TEST_F(PosDebtors, ADebtorListIsImportedProcessedDialledAndAnsweredIntoTheHistory)
{
    TfrmMain main;
    ASSERT_TRUE(main.findChild<QAction *>(QStringLiteral("acImportClientDebts")));
    ASSERT_TRUE(main.findChild<QAction *>(QStringLiteral("acJoper")));

    // Import: nothing to go to or process before "Импорт".
    auto w = ImportWindow();
    w->PageControl->setCurrentIndex(2);
    EXPECT_EQ(w->framePreview->rowCount(), 5);
    EXPECT_FALSE(w->chkAutoProcess->isEnabled());
    const qint64 file = w->Import();
    ASSERT_GT(file, 0) << LastBox().toStdString();
    EXPECT_EQ(LastBox(), QStringLiteral("Импортировано 5 записей"));
    EXPECT_TRUE(w->chkAutoProcess->isEnabled());
    EXPECT_EQ(w->Import(), file); // the same file again keeps its record
    EXPECT_EQ(scalar(c.get(), "select count(*) || ':' || sum(rec_count) from client_debts_files"), "1:5");

    // Processing from the debtor files.
    TframeClientDebtsFiles filesFrame;
    filesFrame.Refresh();
    ASSERT_TRUE(filesFrame.GoToFile(file));
    auto *lines = filesFrame.frameClientDebtsLines;
    // Not processed yet: one heading over the five lines.
    ASSERT_EQ(lines->grid->rowCount(), 6);
    EXPECT_EQ(lines->grid->item(0, 0)->text(), QStringLiteral("Не обработано"));
    EXPECT_EQ(lines->grid->columnSpan(0, 0), lines->grid->columnCount());
    filesFrame.Process();
    EXPECT_EQ(LastBox(), QStringLiteral("Обработать результаты операции импорта?"));
    // Grouped by state: the line left unprocessed under "Создано", the four booked under
    // "Обработан успешно"; headings select nothing.
    ASSERT_EQ(lines->grid->rowCount(), 7);
    EXPECT_EQ(lines->grid->item(0, 0)->text(), QStringLiteral("Создано"));
    EXPECT_EQ(lines->grid->item(1, 8)->text(), QStringLiteral("Клиент не найден"));
    EXPECT_EQ(lines->grid->item(2, 0)->text(), QStringLiteral("Обработан успешно"));
    EXPECT_TRUE(lines->grid->item(2, 0)->font().bold());
    EXPECT_EQ(filesFrame.grid->item(0, 0)->text(), QStringLiteral("Создано")); // not every line booked
    EXPECT_EQ(filesFrame.grid->item(1, 6)->text(), QStringLiteral("4"));
    EXPECT_FALSE(lines->grid->item(3, 0)->icon().isNull()); // processed lines carry the mark
    EXPECT_TRUE(lines->grid->item(1, 0)->icon().isNull());
    lines->grid->selectRow(2);
    EXPECT_FALSE(lines->ShowRecord());
    EXPECT_FALSE(lines->acEdit->isEnabled());
    // "Значение записи" of a line: every column with its value.
    lines->grid->selectRow(1);
    QDialog *view = lines->ShowRecord();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Значение записи"));
    auto *fields = view->findChild<QTableWidget *>(QStringLiteral("grid"));
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->item(8, 1)->text(), QStringLiteral("Клиент не найден"));
    view->close();
    // The unknown client corrected by hand, and the line processed again.
    EXPECT_TRUE(lines->acEdit->isEnabled());
    lines->EditLine = [](TDebtorRoutines::TLine &L) {
        L.ClientName = QStringLiteral("Кузнецова М.А.");
        L.Debt = QStringLiteral("99.90");
        L.DateOn = QDate(2026, 12, 31); // outside the month listed below
        return true;
    };
    lines->acEditExecute();
    ASSERT_EQ(lines->grid->currentRow(), 1);
    lines->Process();
    ASSERT_EQ(lines->grid->rowCount(), 6);
    EXPECT_EQ(lines->grid->item(0, 0)->text(), QStringLiteral("Обработан успешно"));
    EXPECT_EQ(scalar(c.get(), "select debt from jt_client_debts where client_id = 4"), "99.90");
    lines->grid->selectRow(1);

    // Options: a limit of the wrong kind is refused, then the real ones are saved.
    {
        TfrmJTClientDebtsOptions o;
        // The server knows "По балансу 2"; the balance mode greys the bill-date choices.
        EXPECT_EQ(o.edCalcDebtMode->count(), 3);
        // Per mode: the bill-date choices and which option boxes apply (bit 2 always does).
        const struct {
            int Mode;
            bool BillDates, Bit1, Bit3, Bit4;
        } modes[] = {{1, false, true, false, false}, {2, true, false, false, false}, {-1, true, false, false, false},
                     {0, true, false, true, true}};
        for (const auto &m : modes) {
            o.edCalcDebtMode->setCurrentIndex(m.Mode);
            EXPECT_EQ(o.cbBillDateConsMode->isEnabled(), m.BillDates) << m.Mode;
            EXPECT_EQ(o.OptionBoxes[0]->isEnabled(), m.Bit1) << m.Mode;
            EXPECT_TRUE(o.OptionBoxes[1]->isEnabled()) << m.Mode;
            EXPECT_EQ(o.OptionBoxes[2]->isEnabled(), m.Bit3) << m.Mode;
            EXPECT_EQ(o.OptionBoxes[3]->isEnabled(), m.Bit4) << m.Mode;
        }
        EXPECT_TRUE(o.OptionBoxes[0]->toolTip().startsWith(QStringLiteral("При Режиме расчета \"По балансу\"")));
        EXPECT_TRUE(o.OptionBoxes[1]->toolTip().endsWith(QStringLiteral("(иначе просто обнуляются Суммы долга)")));
        EXPECT_TRUE(o.OptionBoxes[3]->toolTip().startsWith(QStringLiteral("Учитывать начисления на Балансовом Счету Услуг")));
        o.edJobMailsMode->setCurrentIndex(0);
        EXPECT_FALSE(o.edMailContrTextFrom->isEnabled());
        EXPECT_FALSE(o.Changes().contains(QStringLiteral("mail_contract_text_from")));
        EXPECT_TRUE(o.DefaultButton(QStringLiteral("call_limit"))->isChecked());
        EXPECT_EQ(o.CallEdit(QStringLiteral("call_limit"))->text(), QStringLiteral("08:00-24:00"));
        o.DefaultButton(QStringLiteral("call_limit"))->setChecked(false);
        o.CallEdit(QStringLiteral("call_limit"))->setText(QStringLiteral("25:00-26:00"));
        EXPECT_FALSE(o.Save());
        EXPECT_TRUE(LastBox().startsWith(QStringLiteral("Недопустимое значение параметра \"call_limit\"")));
        o.CallEdit(QStringLiteral("call_limit"))->setText(QStringLiteral("00:00-24:00"));
        o.DefaultButton(QStringLiteral("files_path"))->setChecked(false);
        o.CallEdit(QStringLiteral("files_path"))->setText(QStringLiteral("asterisk/outgoing"));
        ASSERT_TRUE(o.Save()) << LastBox().toStdString();
    }
    // Parameters left at their defaults keep no value; an empty debt period stays empty.
    EXPECT_EQ(scalar(c.get(), "select files_path || ' ' || call_limit || ' ' || coalesce(max_spooled_files::text, 'default')"
                              " || ' ' || coalesce(date_from::text, 'none') from jt_client_debts_options"),
              "asterisk/outgoing 00:00-24:00 default none");

    // The list: all marked, the job run, the simulator answers, the answers read.
    TframeJTClientDebts list;
    list.edFrom->setDate(QDate(2026, 11, 1));
    list.edTo->setDate(QDate(2026, 11, 30));
    list.Refresh();
    ASSERT_EQ(list.grid->rowCount(), 4);
    list.grid->selectAll();
    list.SetChecked(true);
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_client_debts where checked = 1"), "4");
    EXPECT_EQ(list.SendNotification(), QStringLiteral("Поставлено звонков: 2, отложено: 1, без номера: 0; писем в очереди: 1"));
    // The letter of the mailing debtor: its result comes when the mail sender delivered it.
    EXPECT_EQ(scalar(c.get(), "select q.mail_list || ' ' || h.notification_state || ' ' || coalesce(h.notify_result::text, 'wait')"
                              " from jt_client_debts_history h join mail_queue q using (mail_queue_id)"),
              "buh@media-group.example 5 wait");
    EXPECT_EQ(list.SendNotification(), QStringLiteral("Поставлено звонков: 0, отложено: 1, без номера: 0; писем в очереди: 0"));
    exec(c.get(), "update mail_queue set process_state = 'sent', process_dt = localtimestamp(0)");
    EXPECT_EQ(scalar(c.get(), "select h.notify_result || ' ' || d.state || ' ' || d.checked from jt_client_debts_history h"
                              " join jt_client_debts d using (jt_client_debts_id) where h.mail_queue_id is not null"),
              "2 1 0");
    bvxtest::TTelephonySim sim(spool.filePath(QStringLiteral("asterisk/outgoing")));
    sim.SetAnswer(QStringLiteral("+79161234567"), QStringLiteral("Completed"), 42);
    EXPECT_EQ(sim.AnswerAll().size(), 2);
    EXPECT_EQ(list.ReadAnswers(), QStringLiteral("Получено ответов: 2"));
    const int popov = RowOf(list.grid, 2, QStringLiteral("Попов А.В."));
    ASSERT_GE(popov, 0);
    EXPECT_EQ(list.grid->item(popov, 1)->text(), QStringLiteral("Уведомлен"));
    list.grid->clearSelection();
    list.grid->selectRow(popov);
    auto *history = list.frameJtClientDebtsHistory;
    const int call = RowOf(history->grid, 5, QStringLiteral("+79161234567"));
    ASSERT_GE(call, 0);
    EXPECT_EQ(history->grid->item(call, 6)->text(), QStringLiteral("Успешное оповещение"));
    EXPECT_EQ(history->grid->item(call, 7)->text(), QStringLiteral("42"));
    const int created = RowOf(history->grid, 2, QStringLiteral("Создано"));
    ASSERT_GE(created, 0);
    EXPECT_EQ(history->grid->item(created, 6)->text(), QString()); // no result outside a notification

    // Rows of the jobs stay; two manual rows, one of them changed alone.
    history->grid->selectRow(call);
    EXPECT_FALSE(history->acEdit->isEnabled());
    QString next = QStringLiteral("Клиент обещал оплатить");
    history->EditRow = [&next](int &, QString &AText) {
        AText = next;
        return true;
    };
    history->acNewExecute();
    next = QStringLiteral("Просил перезвонить");
    history->acNewExecute();
    EXPECT_TRUE(history->acEdit->isEnabled());
    next = QStringLiteral("Перезвонить в понедельник");
    history->acEditExecute();
    EXPECT_EQ(scalar(c.get(), "select string_agg(description, '|' order by history_id) from jt_client_debts_history where is_manual = 1"),
              "Клиент обещал оплатить|Перезвонить в понедельник");

    // The journal of all clients for a month of the demo journal.
    const std::string month = scalar(c.get(), "select to_char(max(oper_dt), 'YYYY-MM') from joper");
    const QDate first = QDate::fromString(QString::fromStdString(month) + QStringLiteral("-01"), Qt::ISODate);
    TframeOpJopMan journal;
    journal.edFrom->setDate(first);
    journal.edTo->setDate(first.addMonths(1).addDays(-1));
    journal.Refresh();
    const std::string expected = scalar(c.get(), "select count(*) from joper j join accounts a using (account_id) "
                                                 "join account_cats ac using (account_cat) where ac.is_hidden = 0 "
                                                 "and to_char(j.oper_dt, 'YYYY-MM') = '" + month + "'");
    EXPECT_EQ(std::to_string(journal.grid->rowCount()), expected);
    EXPECT_GT(journal.grid->rowCount(), 0);
    // A changed filter counts at the next refresh only.
    journal.cmbAccountCat->setCurrentIndex(journal.cmbAccountCat->findData(QStringLiteral("W")));
    EXPECT_EQ(std::to_string(journal.grid->rowCount()), expected);
    journal.Refresh();
    EXPECT_EQ(std::to_string(journal.grid->rowCount()),
              scalar(c.get(), "select count(*) from joper j join accounts a using (account_id) where a.account_cat = 'W' "
                              "and to_char(j.oper_dt, 'YYYY-MM') = '" + month + "'"));
}

TEST_F(PosDebtors, TheImportDialogImportsOnlyThroughItsButtonAndRemembersItsTickBoxes)
{
    {
        // A fresh dialog offers a workbook and the debtor fields in their order.
        TfrmImportClientDebts fresh;
        EXPECT_EQ(fresh.cmbFileFormat->currentText(), QStringLiteral("XLS - книга Microsoft Excel"));
        EXPECT_EQ(fresh.ImportFields().join(u';'),
                  QStringLiteral("checked;state;client_name;phones;mails;text;date_on;date_from;date_disconnect;debt;type_name"));
        EXPECT_EQ(fresh.Import(), 0);
        EXPECT_EQ(LastBox(), QStringLiteral("Укажите импортируемый файл"));
    }
    {
        // OK without "Импорт": nothing imported, nothing to process, the boxes kept.
        auto w = ImportWindow();
        w->chkAutoProcess->setChecked(true);
        w->chkGoToFile->setChecked(true);
        w->accept();
        EXPECT_EQ(w->result(), QDialog::Accepted);
        EXPECT_EQ(w->FileId(), 0);
        EXPECT_EQ(scalar(c.get(), "select count(*) from client_debts_files"), "0");
    }
    auto again = ImportWindow();
    EXPECT_TRUE(again->chkAutoProcess->isChecked());
    EXPECT_TRUE(again->chkGoToFile->isChecked());
    EXPECT_FALSE(again->chkAutoProcess->isEnabled());
    // A file of the same name touched later is a new file, the only actual one.
    const qint64 first = again->Import();
    ASSERT_GT(first, 0) << LastBox().toStdString();
    QFile touched(DemoFile());
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    touched.close();
    const qint64 second = again->Import();
    ASSERT_GT(second, first);
    EXPECT_EQ(again->FileId(), second);
    EXPECT_EQ(scalar(c.get(), "select string_agg(actual || ':' || rec_count, ' ' order by client_debts_file_id) from client_debts_files"),
              "0:5 1:5");
    // The mapping of the last import is offered by the next dialog.
    TfrmImportClientDebts next;
    next.show();
    QApplication::processEvents();
    EXPECT_EQ(next.Template(), TfrmImportData::LastUsedTemplateName());
    EXPECT_EQ(next.cmbFileFormat->currentIndex(), 1);
}

// "Все файлы" and the period of the files' dates come back with the next list; the period
// offers its presets.
TEST_F(PosDebtors, TheFilesListKeepsAllFilesAndItsPeriod)
{
    {
        TframeClientDebtsFiles f;
        EXPECT_FALSE(f.chbAllFiles->isChecked());
        EXPECT_FALSE(f.tbPeriod->isVisibleTo(&f));
        f.chbAllFiles->setChecked(true);
        EXPECT_TRUE(f.tbPeriod->isVisibleTo(&f));
        ASSERT_NE(f.FPeriod, nullptr);
        f.FPeriod->SetPeriod(QVariant(QDate(2026, 10, 1).startOfDay()), QVariant(QDate(2026, 10, 31).startOfDay()));
    }
    TframeClientDebtsFiles again;
    EXPECT_TRUE(again.chbAllFiles->isChecked());
    EXPECT_TRUE(again.tbPeriod->isVisibleTo(&again));
    EXPECT_EQ(again.edFrom->date(), QDate(2026, 10, 1));
    EXPECT_EQ(again.edTo->date(), QDate(2026, 10, 31));
    EXPECT_NE(again.tbPeriod->findChild<QToolButton *>(QStringLiteral("btnPeriod")), nullptr);
}

TEST_F(PosDebtors, TheListIsRecalculatedForItsClientsMadeByHandAndReset)
{
    // Попов А.В. owes 450.00 of bills begun in November; Новиков Д.С. owes nothing.
    exec(c.get(), "update jt_client_debts_options set calc_debt_mode = 0, calc_debt_options = 1");
    TframeJTClientDebts list;
    list.edFrom->setDate(QDate(2026, 11, 1));
    list.edTo->setDate(QDate(2026, 11, 30));
    list.cmbClientForm->setCurrentIndex(list.cmbClientForm->findText(QStringLiteral("Физ. лица")));
    list.Recreate();
    EXPECT_EQ(LastBox(), QStringLiteral("Список должников на указанный период будет пересчитан. Продолжить?"));
    int popov = RowOf(list.grid, 2, QStringLiteral("Попов А.В."));
    ASSERT_GE(popov, 0);
    EXPECT_EQ(list.grid->item(popov, 4)->text(), QStringLiteral("450.00"));
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_client_debts d join clients c using (client_id) where c.physical = 0"), "0");
    EXPECT_EQ(RowOf(list.grid, 2, QStringLiteral("Новиков Д.С.")), -1);

    // By hand: the client with a row keeps it; the other gets one with the type and date of the dialog.
    list.ChooseClients = [](QList<qint64> &AIds) {
        AIds = {7, 14};
        return true;
    };
    list.RunGroupDialog = [](TfrmJTClientDebtsGroupSettings &D) {
        EXPECT_EQ(D.SettingMode(), TfrmJTClientDebtsGroupSettings::cdgsmCreate);
        EXPECT_FALSE(D.pnlAdditional->isEnabled());
        EXPECT_FALSE(D.chbResetDebt->isEnabledTo(&D));
        D.chbType->setChecked(true);
        D.cbType->setCurrentIndex(1);
        D.chbDateOn->setChecked(true);
        D.edDateOn->setDate(QDate(2026, 11, 30));
        return true;
    };
    // The creation runs under its progress window.
    QStringList windows;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget *w = QApplication::activeModalWidget())
            windows << w->windowTitle();
    });
    watch.start(0);
    list.NewDebtors();
    watch.stop();
    EXPECT_TRUE(windows.contains(QStringLiteral("Создание уведомлений о задолженности"))) << windows.join(u'|').toStdString();
    // Новиков Д.С. owes nothing: his new row has no details.
    EXPECT_EQ(LastBox(), QStringLiteral("Было создано 1 (детализаций 0) из 2 уведомлений о задолженности"));
    const int novikov = RowOf(list.grid, 2, QStringLiteral("Новиков Д.С."));
    ASSERT_GE(novikov, 0);
    EXPECT_EQ(list.grid->item(novikov, 3)->text(), QStringLiteral("Рассылка почтой"));

    // A payment, then the debt of the selected row computed again by the group change.
    exec(c.get(), "update bills set payed_sum = total_sum where client_id = 7 and begin_date = '2026-11-01'");
    popov = RowOf(list.grid, 2, QStringLiteral("Попов А.В."));
    list.grid->clearSelection();
    list.grid->selectRow(popov);
    list.RunGroupDialog = [](TfrmJTClientDebtsGroupSettings &D) {
        EXPECT_TRUE(D.pnlAdditional->isEnabled());
        EXPECT_TRUE(D.chbResetDebt->isEnabled());
        D.chbResetDebt->setChecked(true);
        return true;
    };
    list.GroupSettings();
    popov = RowOf(list.grid, 2, QStringLiteral("Попов А.В."));
    EXPECT_EQ(list.grid->item(popov, 4)->text(), QStringLiteral("0.00"));

    // Notified by hand, then deleted; the history keeps both.
    list.grid->clearSelection();
    list.grid->selectRow(popov);
    list.SetNotified(true);
    EXPECT_EQ(list.grid->item(RowOf(list.grid, 2, QStringLiteral("Попов А.В.")), 1)->text(), QStringLiteral("Уведомлен"));
    list.grid->selectRow(RowOf(list.grid, 2, QStringLiteral("Попов А.В.")));
    list.DeleteSelected();
    EXPECT_EQ(LastBox(), QStringLiteral("Вы действительно хотите удалить выбранные записи?"));
    EXPECT_EQ(RowOf(list.grid, 2, QStringLiteral("Попов А.В.")), -1);
    EXPECT_EQ(scalar(c.get(), "select string_agg(notification_state::text, ',' order by history_id) from jt_client_debts_history"
                              " where client_id = 7 and notification_state in (1, 2)"),
              "1,2");

    // Cleared up to a day: what is older goes.
    list.AskClearDate = [](QDateTime &AOn) {
        AOn = QDateTime(QDate(2026, 12, 1), QTime(0, 0));
        return true;
    };
    list.Clear();
    EXPECT_EQ(list.grid->rowCount(), 0);
}

TEST_F(PosDebtors, TheDetailedViewShowsTheDebtPerBillAndItsActionsWorkOnTheDetails)
{
    // From October Попов А.В. owes two bill rests: 225.00 of Б-000072 and 450.00 of Б-000073.
    exec(c.get(), "update jt_client_debts_options set calc_debt_mode = 0, calc_debt_options = 1");
    TframeJTClientDebts list;
    list.edFrom->setDate(QDate(2026, 10, 1));
    list.edTo->setDate(QDate(2026, 11, 30));
    list.Recreate();
    EXPECT_EQ(list.chbDetails->toolTip(), QStringLiteral("По балансовым, биллинговым счетам"));
    list.chbDetails->setChecked(true);
    ASSERT_EQ(list.grid->horizontalHeaderItem(4)->text(), QStringLiteral("Биллинговый счет"));
    const auto popovRows = [&] {
        QList<int> rows;
        for (int i = 0; i < list.grid->rowCount(); ++i)
            if (list.grid->item(i, 2)->text() == QStringLiteral("Попов А.В."))
                rows << i;
        return rows;
    };
    QList<int> rows = popovRows();
    ASSERT_EQ(rows.size(), 2);
    QStringList seen;
    for (const int r : rows)
        seen << list.grid->item(r, 3)->text() + u' ' + list.grid->item(r, 4)->text() + u' ' + list.grid->item(r, 5)->text() + u' '
                    + list.grid->item(r, 9)->text() + u' ' + list.grid->item(r, 10)->text();
    EXPECT_EQ(seen, QStringList({QStringLiteral("ЛС-102007 Б-000072 01.10.2026 225.00 675.00"),
                                 QStringLiteral("ЛС-102007 Б-000073 01.11.2026 450.00 675.00")}));

    // Marks and the state go to the selected details only: the debtor row and its history stay.
    const std::string history = scalar(c.get(), "select count(*) from jt_client_debts_history");
    list.grid->clearSelection();
    for (const int r : rows)
        list.grid->selectionModel()->select(list.grid->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(list.SelectedIds().size(), 1);
    list.SetChecked(true);
    rows = popovRows();
    EXPECT_EQ(list.grid->item(rows[0], 0)->text() + list.grid->item(rows[1], 0)->text(), QStringLiteral("✓✓"));
    list.grid->clearSelection();
    list.grid->selectRow(rows[1]);
    list.SetNotified(true);
    rows = popovRows();
    EXPECT_EQ(list.grid->item(rows[1], 1)->text(), QStringLiteral("Уведомлен"));
    EXPECT_EQ(list.grid->item(rows[0], 1)->text(), QStringLiteral("Создано"));
    EXPECT_EQ(scalar(c.get(), "select checked || ':' || state from jt_client_debts where client_id = 7"), "0:0");
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_client_debts_history"), history);

    // The group change still addresses the debtor of the selected details.
    list.grid->clearSelection();
    for (const int r : rows)
        list.grid->selectionModel()->select(list.grid->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list.RunGroupDialog = [](TfrmJTClientDebtsGroupSettings &D) {
        D.chbType->setChecked(true);
        D.cbType->setCurrentIndex(1);
        return true;
    };
    list.GroupSettings();
    EXPECT_EQ(scalar(c.get(), "select type from jt_client_debts where client_id = 7"), "1");
    EXPECT_EQ(list.grid->item(popovRows()[0], 12)->text(), QStringLiteral("Рассылка почтой"));

    list.grid->selectRow(popovRows()[1]);
    list.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&list, QStringLiteral("pos_client_debts_details"));

    // A detail deleted alone: its debtor stays, in both views.
    list.grid->clearSelection();
    list.grid->selectRow(popovRows()[0]);
    list.DeleteSelected();
    ASSERT_EQ(popovRows().size(), 1);
    EXPECT_EQ(list.grid->item(popovRows()[0], 4)->text(), QStringLiteral("Б-000073"));
    list.chbDetails->setChecked(false);
    const int popov = RowOf(list.grid, 2, QStringLiteral("Попов А.В."));
    ASSERT_GE(popov, 0);
    EXPECT_EQ(list.grid->item(popov, 4)->text(), QStringLiteral("675.00"));

    // The choice of view is remembered.
    list.chbDetails->setChecked(true);
    TframeJTClientDebts again;
    EXPECT_TRUE(again.chbDetails->isChecked());
}

// A detail's record editor offers the client's own accounts and the bills of the debtor's period,
// shows the mode's text the detail is notified with, and writes what was changed; the server
// refuses a bill of another client. Each view keeps its own column widths.
TEST_F(PosDebtors, ADetailIsEditedInItsRecordEditorAndEachViewKeepsItsColumns)
{
    exec(c.get(), "update jt_client_debts_options set calc_debt_mode = 0, calc_debt_options = 1");
    TframeJTClientDebts list;
    list.edFrom->setDate(QDate(2026, 10, 1));
    list.edTo->setDate(QDate(2026, 11, 30));
    list.Recreate();
    list.chbDetails->setChecked(true);
    const auto popovRows = [&] {
        QList<int> rows;
        for (int i = 0; i < list.grid->rowCount(); ++i)
            if (list.grid->item(i, 2)->text() == QStringLiteral("Попов А.В."))
                rows << i;
        return rows;
    };
    ASSERT_EQ(popovRows().size(), 2);
    ASSERT_EQ(list.grid->horizontalHeaderItem(13)->text(), QStringLiteral("Текст уведомления"));
    const QString modeText = list.grid->item(popovRows()[0], 13)->text();
    EXPECT_TRUE(modeText.contains(QStringLiteral("По счёту Б-000072 на 30.11.2026 за Вами числится задолженность 225.00 RUB")))
        << modeText.toStdString();
    list.grid->clearSelection();
    EXPECT_FALSE(list.acEdit->isEnabled());
    list.grid->selectRow(popovRows()[0]);
    EXPECT_TRUE(list.acEdit->isEnabled());
    QStringList bills, accounts;
    QString placeholder;
    list.RunDetailEditor = [&](TfrmDebtDetailEditor &D) {
        for (int i = 0; i < D.cmbBill->count(); ++i)
            bills << D.cmbBill->itemText(i);
        for (int i = 0; i < D.cmbAccount->count(); ++i)
            accounts << D.cmbAccount->itemText(i);
        placeholder = D.edText->placeholderText();
        EXPECT_EQ(D.edDebt->text(), QStringLiteral("225.00"));
        D.cmbBill->setCurrentIndex(D.cmbBill->findText(QStringLiteral("Б-000073 (RUB)")));
        D.edDebt->setText(QStringLiteral("200,5"));
        D.edText->setPlainText(QStringLiteral("Оплатите счёт до 10.12.2026"));
        D.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&D, QStringLiteral("pos_debt_detail_editor"));
        return true;
    };
    list.EditDetail();
    EXPECT_EQ(bills, QStringList({QStringLiteral("( нет )"), QStringLiteral("Б-000072 (RUB)"), QStringLiteral("Б-000073 (RUB)")}));
    EXPECT_EQ(accounts, QStringList({QStringLiteral("( нет )"), QStringLiteral("КШ-402007 (RUB)"), QStringLiteral("ЛС-102007 (RUB)"),
                                     QStringLiteral("СЧ-302007 (RUB)")}));
    EXPECT_EQ(placeholder, modeText);
    const std::string detail = scalar(c.get(), "select max(x.jt_client_debts_details_id) from jt_client_debts_details x "
                                               "join bills b on b.bill_id = x.bill_id where b.bill_number = 'Б-000073' "
                                               "and x.text is not null");
    EXPECT_EQ(scalar(c.get(), "select x.debt || '|' || x.text || '|' || x.currency from jt_client_debts_details x "
                              "where x.jt_client_debts_details_id = " + detail),
              "200.50|Оплатите счёт до 10.12.2026|RUB");
    QStringList texts;
    for (const int r : popovRows())
        texts << list.grid->item(r, 13)->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Оплатите счёт до 10.12.2026")));

    // A bill of another client is refused by the server; nothing changes.
    const qint64 foreign = std::stoll(scalar(c.get(), "select min(bill_id) from bills where client_id <> 7"));
    EXPECT_THROW(TDebtorRoutines::EditDetail(dm->DBConnection(), std::stoll(detail), 0, foreign, QStringLiteral("1"), QString()),
                 std::exception);
    EXPECT_EQ(scalar(c.get(), "select debt from jt_client_debts_details where jt_client_debts_details_id = " + detail), "200.50");

    // The widths of each view come back with it.
    list.grid->horizontalHeader()->resizeSection(13, 333);
    list.chbDetails->setChecked(false);
    list.grid->horizontalHeader()->resizeSection(2, 222);
    list.chbDetails->setChecked(true);
    EXPECT_EQ(list.grid->horizontalHeader()->sectionSize(13), 333);
    list.chbDetails->setChecked(false);
    EXPECT_EQ(list.grid->horizontalHeader()->sectionSize(2), 222);
}

TEST_F(PosDebtors, AsADialogTheListKeepsItsChangesInOneTransactionUntilOkOrApply)
{
    exec(c.get(), "update jt_client_debts_options set calc_debt_mode = 0, calc_debt_options = 1");
    const auto rows = [&] { return scalar(c.get(), "select count(*) || '/' || coalesce(sum(checked), 0) from jt_client_debts"); };
    const std::string before = rows();
    {
        TframeJTClientDebts list;
        list.SetDialog();
        EXPECT_TRUE(list.btnOk->isVisibleTo(&list));
        EXPECT_EQ(list.btnOk->toolTip(), QStringLiteral("Все изменения подтверждаются только по нажатию кнопки Ok"));
        list.edFrom->setDate(QDate(2026, 11, 1));
        list.edTo->setDate(QDate(2026, 11, 30));
        list.Recreate();
        ASSERT_GT(list.grid->rowCount(), 0);
        // The list shows its own work; nobody else sees it yet.
        EXPECT_EQ(rows(), before);
        EXPECT_TRUE(list.Modified());
        EXPECT_TRUE(list.btnApply->isEnabled());
        list.Apply();
        const std::string applied = rows();
        EXPECT_NE(applied, before);
        // A failing action takes back only itself: the marks made before it stay pending.
        list.grid->selectAll();
        list.SetChecked(true);
        list.edFrom->setDate(QDate(2026, 11, 30));
        list.edTo->setDate(QDate(2026, 11, 1));
        list.Recreate(); // the start after the end is refused by the server
        list.edFrom->setDate(QDate(2026, 11, 1));
        list.edTo->setDate(QDate(2026, 11, 30));
        list.Refresh();
        EXPECT_EQ(list.grid->item(0, 0)->text(), QStringLiteral("✓"));
        // Cancel rolls the marks back.
        list.Cancel();
        EXPECT_EQ(rows(), applied);
    }
    // OK with nothing marked warns and still commits.
    TframeJTClientDebts list;
    list.SetDialog();
    list.edFrom->setDate(QDate(2026, 11, 1));
    list.edTo->setDate(QDate(2026, 11, 30));
    list.Refresh();
    list.grid->selectAll();
    list.DeleteSelected();
    bvxtest::Boxes::seen.clear();
    list.Ok();
    EXPECT_EQ(LastBox(), QStringLiteral("Вы не отметили для уведомления ни одной записи \n(Операции\\Установить состояние "
                                        "\"Отмечен для уведомления\")"));
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_client_debts where date_on between '2026-11-01' and '2026-11-30'"), "0");
    EXPECT_FALSE(TDebtorRoutines::TransactionHeld(CurrentDBConnection()));
}

TEST_F(PosDebtors, TheOpenDialogHoldsATransactionOnlyWhileItHasChangesToConfirm)
{
    exec(c.get(), "update jt_client_debts_options set calc_debt_mode = 0, calc_debt_options = 1");
    TbuDBConnection *db = CurrentDBConnection();
    const std::string pid = std::to_string(db->Select(QStringLiteral("select pg_backend_pid()"), QVariantList{}).toLongLong());
    // What the server sees of the program's session once the event loop is idle.
    const auto state = [&] {
        QCoreApplication::processEvents();
        return scalar(c.get(), "select state from pg_stat_activity where pid = " + pid);
    };
    const auto checked = [&] { return scalar(c.get(), "select coalesce(sum(checked), 0) from jt_client_debts"); };
    TframeJTClientDebts list;
    list.SetDialog();
    list.edFrom->setDate(QDate(2026, 11, 1));
    list.edTo->setDate(QDate(2026, 11, 30));
    list.Recreate();
    list.Apply();
    ASSERT_GT(list.grid->rowCount(), 0);
    // Reading the list, its history and refreshing it leave nothing open on the server.
    list.Refresh();
    list.grid->selectRow(0);
    list.Refresh();
    EXPECT_EQ(state(), "idle");
    EXPECT_FALSE(db->InTransaction());
    // A change waits for OK in the session's transaction, and so do the reads after it.
    list.grid->selectAll();
    list.SetChecked(true);
    list.Refresh();
    EXPECT_EQ(state(), "idle in transaction");
    EXPECT_EQ(checked(), "0");
    list.Apply();
    EXPECT_EQ(state(), "idle");
    const std::string applied = checked();
    EXPECT_NE(applied, "0");
    // Closing the window ends the dialog's transaction with its changes.
    list.grid->selectAll();
    list.SetChecked(false);
    EXPECT_EQ(state(), "idle in transaction");
    list.close();
    EXPECT_EQ(state(), "idle");
    EXPECT_EQ(checked(), applied);
    EXPECT_FALSE(TDebtorRoutines::TransactionHeld(db));
}

TEST_F(PosDebtors, ResettingTheDebtNeedsTheDeleteRightWhenARecalculationDeletesOldRows)
{
    exec(c.get(), "update jt_client_debts_options set calc_debt_options = 5");
    {
        TfrmJTClientDebtsGroupSettings d;
        d.SetSettingMode(TfrmJTClientDebtsGroupSettings::cdgsmUpdate);
        EXPECT_TRUE(d.chbResetDebt->isEnabled());
    }
    exec(c.get(), "delete from app_sec s using app_sec_objects o where o.obj_id = s.obj_id and o.obj_code = 'jt_client_debts'"
                  " and s.verb = 'D'");
    TbvxPermissions::Reset();
    TfrmJTClientDebtsGroupSettings d;
    d.SetSettingMode(TfrmJTClientDebtsGroupSettings::cdgsmUpdate);
    EXPECT_FALSE(d.chbResetDebt->isEnabled());
    EXPECT_TRUE(d.chbResetPhones->isEnabled());
    d.chbResetDebt->setChecked(true);
    EXPECT_FALSE(d.Change().ResetDebt);
    // Without bit 2 a recalculation only edits, and the box is free again.
    exec(c.get(), "update jt_client_debts_options set calc_debt_options = 1");
    TfrmJTClientDebtsGroupSettings free;
    free.SetSettingMode(TfrmJTClientDebtsGroupSettings::cdgsmUpdate);
    EXPECT_TRUE(free.chbResetDebt->isEnabled());
}

TEST_F(PosDebtors, TheJournalRestoresItsClientGroupButNotCategoryOrType)
{
    {
        TframeOpJopMan journal;
        ASSERT_GT(journal.cmbClientGroup->count(), 1);
        journal.cmbClientGroup->setCurrentIndex(1);
        journal.cmbAccountCat->setCurrentIndex(1);
    }
    TframeOpJopMan again;
    EXPECT_EQ(again.cmbClientGroup->currentIndex(), 1);
    EXPECT_EQ(again.cmbAccountCat->currentIndex(), 0);
    // The menu opens one journal window; asked again, it brings that one forward.
    QWidget main;
    QMenu menu;
    QAction *open = AddJournalAction(&menu, &main);
    open->trigger();
    open->trigger();
    EXPECT_EQ(main.findChildren<TframeOpJopMan *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(PosDebtors, DebtorScreensShot)
{
    auto w = ImportWindow();
    w->show();
    QApplication::processEvents();
    bvxtest::SaveShot(w.get(), QStringLiteral("pos_import_client_debts"));
    const qint64 file = w->Import();
    ASSERT_GT(file, 0);

    TframeClientDebtsFiles filesFrame;
    filesFrame.Refresh();
    filesFrame.GoToFile(file);
    filesFrame.Process();
    filesFrame.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&filesFrame, QStringLiteral("pos_client_debts_files"));

    exec(c.get(), "update jt_client_debts_options set files_path = 'outgoing', call_limit = '00:00-24:00'");
    TframeJTClientDebts list;
    list.edFrom->setDate(QDate(2026, 11, 1));
    list.edTo->setDate(QDate(2026, 11, 30));
    list.Refresh();
    list.grid->selectAll();
    list.SetChecked(true);
    list.SendNotification();
    bvxtest::TTelephonySim sim(spool.filePath(QStringLiteral("outgoing")));
    sim.SetAnswer(QStringLiteral("79035556677"), QStringLiteral("Expired"));
    sim.AnswerAll();
    list.ReadAnswers();
    list.grid->clearSelection();
    list.grid->selectRow(RowOf(list.grid, 2, QStringLiteral("Попов А.В.")));
    list.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&list, QStringLiteral("pos_client_debts_history"));

    TfrmJTClientDebtsGroupSettings group;
    group.SetSettingMode(TfrmJTClientDebtsGroupSettings::cdgsmUpdate);
    group.chbType->setChecked(true);
    group.chbResetDebt->setChecked(true);
    group.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&group, QStringLiteral("pos_client_debts_group_settings"));
    TfrmChooseClients choose;
    choose.SetChecked({7});
    choose.edSearch->setText(QStringLiteral("ов"));
    choose.Search();
    choose.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&choose, QStringLiteral("pos_client_debts_choose_clients"));
    filesFrame.frameClientDebtsLines->grid->selectRow(1);
    QDialog *view = filesFrame.frameClientDebtsLines->ShowRecord();
    ASSERT_TRUE(view);
    QApplication::processEvents();
    bvxtest::SaveShot(view, QStringLiteral("pos_client_debts_line_record"));
    view->close();

    TfrmJTClientDebtsOptions options;
    options.show();
    for (int i = 0; i < options.PageControl->count(); ++i) {
        options.PageControl->setCurrentIndex(i);
        QApplication::processEvents();
        bvxtest::SaveShot(&options, QStringLiteral("pos_client_debts_options_%1").arg(i + 1));
    }

    const QDate first = QDate::fromString(QString::fromStdString(scalar(c.get(), "select to_char(max(oper_dt), 'YYYY-MM-01') from joper")),
                                          Qt::ISODate);
    TframeOpJopMan journal;
    journal.edFrom->setDate(first);
    journal.edTo->setDate(first.addMonths(1).addDays(-1));
    journal.Refresh();
    journal.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&journal, QStringLiteral("pos_journal_all_clients"));
}

} // namespace

namespace {

using poslists::PeriodDate;

// Opened on 02.01.2027 (the program's work date), the list's period ends that day and has no
// start: a recalculation finds the demo's debtors, whose bills began months before, and the
// list shows them.
TEST_F(PosDebtors, TheDefaultPeriodShowsTheDebtorsOfTheWorkDate)
{
    SetCustomWorkDate(QDateTimeToDateTime(QDateTime(QDate(2027, 1, 2), QTime(10, 0))), nullptr);
    struct TReset
    {
        ~TReset() { SetCustomWorkDate(0, nullptr); }
    } reset;
    exec(c.get(), "update jt_client_debts_options set calc_debt_mode = 0, calc_debt_options = 1");
    TframeJTClientDebts list;
    EXPECT_FALSE(PeriodDate(list.edFrom).isValid()) << PeriodDate(list.edFrom).toString().toStdString();
    EXPECT_EQ(PeriodDate(list.edTo), QDate(2027, 1, 2));
    list.Recreate();
    EXPECT_GT(list.grid->rowCount(), 0);
    const int popov = RowOf(list.grid, 2, QStringLiteral("Попов А.В."));
    ASSERT_GE(popov, 0);
    EXPECT_EQ(list.grid->item(popov, 4)->text().toStdString(),
              scalar(c.get(), "select to_char(debt, 'FM999999990.00') from jt_client_debts d join clients c using (client_id) "
                              "where c.code = 'Попов А.В.' and d.date_on = date '2027-01-02'"));
    EXPECT_NE(list.grid->item(popov, 4)->text(), QStringLiteral("0.00"));
    // Opened again, the list shows what was made, without a new recalculation.
    TframeJTClientDebts again;
    again.Refresh();
    EXPECT_GE(RowOf(again.grid, 2, QStringLiteral("Попов А.В.")), 0);
}

// Both windows fit a 1,280 x 800 screen with all their buttons.
TEST_F(PosDebtors, TheDebtorsAndPaymentFilesWindowsFitASmallScreen)
{
    TframeJTClientDebts debtors;
    TframePaymentFiles files;
    for (QWidget *w : std::initializer_list<QWidget *>{&debtors, &files}) {
        SCOPED_TRACE(w->windowTitle().toStdString());
        w->show();
        QApplication::processEvents();
        const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
        EXPECT_LE(least.width(), 1280);
        EXPECT_LE(least.height(), 800);
        // Shown that narrow, every button is still inside the window.
        w->resize(1280, 800);
        QApplication::processEvents();
        for (QPushButton *b : w->findChildren<QPushButton *>()) {
            if (!b->isVisibleTo(w))
                continue;
            const QRect r(b->mapTo(w, QPoint(0, 0)), b->size());
            EXPECT_TRUE(w->rect().contains(r)) << b->text().toStdString();
        }
        w->hide();
    }
}

} // namespace

// A user keeps the calendar and a monthly report task over the demo database: a day group
// with its weekdays and colour, a special day marked on the year calendar, and a report task
// with its schedule and mail saved from the card as one unit, planned at once; the list's
// actions follow the processing session. Shots of the list, the card, the day groups and the
// calendar.
#include "client_objects_dm.h"

#include "tasks/calendar_screens.h"
#include "tasks/task_screens.h"

#include "reports/report_module.h"

#include "base/message_sink.h"
#include "session/session.h"
#include "shell/frame_host.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/field_marks.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "ui/framer_dialog.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Asks for a connection of its own at each call, so a check made through it reads what other
// sessions have committed, not what a card still holds in its fields.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

// For setup that goes round the screens: a list or card already open learns of such a change only
// when it reads its data again.
void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

// The error text of a statement that must fail ("" when it succeeds).
std::string Failure(PGconn *c, const std::string &sql)
{
    bvxtest::PGresultPtr r(PQexec(c, sql.c_str()));
    // A select that succeeds reports PGRES_TUPLES_OK and a statement without rows
    // PGRES_COMMAND_OK, so both have to count as success.
    if (PQresultStatus(r.get()) == PGRES_COMMAND_OK || PQresultStatus(r.get()) == PGRES_TUPLES_OK)
        return "";
    // The primary message alone, without severity or context, so that a caller can compare it
    // exactly with the text the user would see.
    return PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY);
}

// Each test runs on a fresh fixture with a report template of its own, an emptied task queue, a
// private home and message boxes that are recorded instead of shown. The hooks and the box handler
// are global to the process, so TearDown puts them back.
class TasksUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The private home has to be in place before StartDM below, so that whatever the client
        // keeps there is kept apart from the real user's.
        bvxtest::UsePrivateHome(home);
        // Several tests compare the row count of the list or of the table with an exact number,
        // which holds only if they start from an empty queue.
        Sql("delete from win_srv_queue");
        // The templates offered to report tasks are those linked to them.
        Sql("call bvx_reports.link_report(" + std::to_string(report) + ", null, 'win_srv_queue_single_report')");
        // Boxes::sink records each request and answers it, so no modal box can block the run. The
        // recorded list outlives a test and is therefore cleared next.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
        objtest::StartDM();
    }
    void TearDown() override
    {
        // Both hooks are static. A lambda left in PickServiceGroup would also hold references to
        // locals of a test body that has already returned, so the picker saved at construction is
        // restored.
        TfrmWinSrvQueue::EditScheduleRow() = nullptr;
        TfrmWinSrvQueue::PickServiceGroup() = oldPick;
        objtest::StopDM();
        SetMessageBoxHandler(oldHandler);
    }
    // Stands in for the frame host: the frame gets its activation first and the caption request
    // second. sendEvent delivers at once, so the events can live on the stack and the host's title
    // can be checked right after the call.
    static void Activate(QWidget *Frame, QWidget *Host)
    {
        TFrameMessageEvent activate(WM_FRAME_ACTIVATE, Host);
        QCoreApplication::sendEvent(Frame, &activate);
        TFrameMessageEvent caption(WM_FRAME_CAPTION, Host);
        QCoreApplication::sendEvent(Frame, &caption);
    }
    // Texts of the boxes recorded since the list was last cleared, oldest first. Tests that
    // provoke several refusals without clearing it look at the last entry or search the joined
    // text.
    QStringList Errors() const
    {
        QStringList l;
        for (const TMessageBoxRequest &r : bvxtest::Boxes::seen)
            l << r.Text;
        return l;
    }
    // A monthly report task on the first working day at 06:00, made in the card.
    qint64 MakeMonthlyTask(TfrmWinSrvQueue &Card)
    {
        Card.edName->setText(QStringLiteral("Отчёт о платежах за месяц"));
        // The order matters: the parameter page is built for one type at a time, and pgReport and
        // its fields are null until then. So the type is chosen first, the tab is opened next, and
        // only then are the fields filled.
        Card.cmbType->setCurrentIndex(Card.cmbType->findData(QStringLiteral("single_report")));
        Card.PageControl->setCurrentWidget(Card.tsParams);
        EXPECT_TRUE(Card.pgReport);
        Card.cmbReport->setCurrentIndex(Card.cmbReport->findData(report));
        Card.cmbFormat->setCurrentIndex(Card.cmbFormat->findData(QStringLiteral("TrPdfExport")));
        Card.edFileName->setText(QStringLiteral("payments"));
        Card.edSender->setText(QStringLiteral("noc@example.com"));
        Card.edMailList->setText(QStringLiteral("chief@example.com, accounts@example.com"));
        Card.edSubject->setText(QStringLiteral("Платежи за месяц"));
        Card.memMessage->setPlainText(QStringLiteral("Добрый день!\nОтчёт во вложении."));
        // Takes the place of the modal row dialog: it changes the row in place and returns true,
        // as OK would. StopDt is not touched, so the row keeps whatever end it came with.
        TfrmWinSrvQueue::EditScheduleRow() = [](QWidget *, TTaskSchedule &Row) {
            Row.StartDt = QDateTime(QDate(2027, 1, 1), QTime(6, 0));
            Row.Period = QStringLiteral("MM");
            Row.DayGroupId = 4702;
            return true;
        };
        // A new card already holds one default schedule row, so row 0 is edited; adding one would
        // leave the task with two schedules.
        Card.EditScheduleRowAt(0);
        // Calling done() takes the same path as closing the card with OK, and the save happens
        // inside it. After a refused save Id() of a new card is still 0, which is why callers
        // assert that the returned id is positive.
        Card.done(QDialog::Accepted);
        return Card.Id();
    }

    QTemporaryDir home;
    TMessageBoxHandler oldHandler;
    // Read while the fixture is constructed, before a test body can replace the hook.
    std::function<bool(QWidget *, qint64 &)> oldPick = TfrmWinSrvQueue::PickServiceGroup();
    // Member initialisers run before SetUp, so the template exists and its id is known when SetUp
    // links it to the report tasks.
    qint64 report = std::stoll(Q("insert into reports (name) values ('Платежи за месяц') returning report_id"));
};

// The log and mail tabs belong to a saved task: a card for id 0 has three tabs, while the card
// opened on a stored id further down has five.
TEST_F(TasksUi, ANewTaskShowsOneDefaultScheduleRowAndNoLogOrMails)
{
    TfrmWinSrvQueue card(nullptr, 0);
    EXPECT_EQ(card.PageControl->count(), 3);
    ASSERT_EQ(card.tvSchedule->topLevelItemCount(), 1);
    EXPECT_TRUE(card.tvSchedule->topLevelItem(0)->text(0).startsWith(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));
    // A null QString equals an empty one in Qt, so a single comparison of the joined texts shows
    // that the three columns after the start are all blank.
    EXPECT_EQ(card.tvSchedule->topLevelItem(0)->text(1) + card.tvSchedule->topLevelItem(0)->text(2)
                  + card.tvSchedule->topLevelItem(0)->text(3),
              QString());
    EXPECT_TRUE(card.chkEnabled->isChecked());
    EXPECT_FALSE(card.chkDebug->isChecked());
}

// A schedule row may not stop before it starts: the row dialog keeps the user in it, and a row
// that comes round it is refused by the database with nothing of the task saved.
TEST_F(TasksUi, AScheduleThatStopsBeforeItStartsIsRefused)
{
    TTaskSchedule row;
    row.StartDt = QDateTime(QDate(2027, 3, 10), QTime(6, 0));
    TfrmWinSrvQueueSchedule d(nullptr, row, {}, {}, true);
    // The dialog must be on screen before done() is called: an accepted dialog hides itself and a
    // refused one stays, so isVisible() tells the two apart only if it was visible to begin with.
    d.show();
    d.edStop->setDate(QDate(2027, 3, 9));
    d.done(QDialog::Accepted);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Errors(), QStringList{QStringLiteral("Дата окончания раньше даты начала")});
    // Without this the refusal just checked would still be in the list when Errors() is expected
    // to be empty after the second attempt.
    bvxtest::Boxes::seen.clear();
    // The stop is a plain date while the start carries 06:00. The comparison has to go by day: 10
    // March taken as midnight would lie before 10 March 06:00 and be refused.
    d.edStop->setDate(QDate(2027, 3, 10));
    d.done(QDialog::Accepted);
    EXPECT_FALSE(d.isVisible()) << "the same day is a one-day schedule";
    EXPECT_TRUE(Errors().isEmpty());

    const std::string before = Q("select count(*) from win_srv_queue");
    TfrmWinSrvQueue card(nullptr, 0);
    card.edName->setText(QStringLiteral("Обратный период"));
    // The hook skips the row dialog and with it the check of the dates, so the reversed period, 10
    // March to 1 March, gets as far as the save.
    TfrmWinSrvQueue::EditScheduleRow() = [](QWidget *, TTaskSchedule &Row) {
        Row.StartDt = QDateTime(QDate(2027, 3, 10), QTime(6, 0));
        Row.StopDt = QDateTime(QDate(2027, 3, 1), QTime(0, 0));
        return true;
    };
    card.EditScheduleRowAt(0);
    card.done(QDialog::Accepted);
    // The id stays 0 and the row count is as before: a refused schedule must not leave behind a
    // task without one.
    EXPECT_EQ(card.Id(), 0);
    EXPECT_FALSE(Errors().isEmpty());
    EXPECT_EQ(Q("select count(*) from win_srv_queue"), before);
}

// Follows one task through its life: made as a report and planned, refused as a script with an
// unknown procedure, then saved as a script. The stored rows are read after each step.
TEST_F(TasksUi, AMonthlyReportTaskIsSavedWithItsScheduleAndMailAndPlanned)
{
    TfrmWinSrvQueue card(nullptr, 0);
    const qint64 id = MakeMonthlyTask(card);
    ASSERT_GT(id, 0) << Errors().join(QStringLiteral("; ")).toStdString();
    const std::string sid = std::to_string(id);
    EXPECT_EQ(Q("select process_state || ' ' || queue_dt from win_srv_queue where win_srv_queue_id = " + sid),
              "waiting 2027-01-04 06:00:00")
        << "1 and 2 January are holidays and 3 January a Sunday";
    // In SQL a null operand makes the whole || expression null, so coalesce turns the unset
    // report_params into '-' and keeps the other columns readable.
    EXPECT_EQ(Q("select export_filter_name || '|' || mail_list || '|' || message || '|' || coalesce(report_params, '-') "
                "from win_srv_queue_reports where win_srv_queue_id = " + sid),
              "TrPdfExport|chief@example.com, accounts@example.com|Добрый день!\nОтчёт во вложении.|-");

    // Edited as a script task: the report row stays as it was; an unknown procedure keeps the
    // card open.
    TfrmWinSrvQueue edit(nullptr, id);
    EXPECT_EQ(edit.PageControl->count(), 5);
    // Changing the type alone is not the whole step: the parameter tab is opened next, and after
    // that pgScript is set and pgReport is null again. A pointer to a field of the old page must
    // not be kept across this.
    edit.cmbType->setCurrentIndex(edit.cmbType->findData(QStringLiteral("script")));
    edit.PageControl->setCurrentWidget(edit.tsParams);
    ASSERT_TRUE(edit.pgScript);
    EXPECT_FALSE(edit.pgReport) << "the old type's page and its input are gone";
    edit.cmbScript->setEditText(QStringLiteral("bvx_tasks_demo.no_such"));
    edit.show();
    edit.done(QDialog::Accepted);
    EXPECT_TRUE(edit.isVisible());
    EXPECT_TRUE(Errors().join(QString()).contains(QStringLiteral("не найдена в БД"))) << Errors().join(QStringLiteral("; ")).toStdString();
    // Type and number of report rows in one value: "single_report1" means the type is still
    // single_report and its one report row is still there.
    EXPECT_EQ(Q("select queue_type || (select count(*) from win_srv_queue_reports r where r.win_srv_queue_id = q.win_srv_queue_id) "
                "from win_srv_queue q where win_srv_queue_id = " + sid),
              "single_report1")
        << "nothing of the refused save is written";
    // The card that was refused is used again, so a failed save must leave it in a state from
    // which the user can correct the field and save.
    edit.cmbScript->setEditText(QStringLiteral("bvx_tasks_demo.note_run"));
    edit.done(QDialog::Accepted);
    // The expected text reads as three parts: type "script", 1 report row still stored, and the
    // script name. Saving under another type adds that type's row and leaves the report row alone.
    EXPECT_EQ(Q("select queue_type || (select count(*) from win_srv_queue_reports r where r.win_srv_queue_id = q.win_srv_queue_id) "
                "|| (select script_name from win_srv_queue_sripts s where s.win_srv_queue_id = q.win_srv_queue_id) "
                "from win_srv_queue q where win_srv_queue_id = " + sid),
              "script1bvx_tasks_demo.note_run");
    EXPECT_EQ(Q("select mail_list from win_srv_queue_reports where win_srv_queue_id = " + sid),
              "chief@example.com, accounts@example.com")
        << "changed back to a report, the task finds its mail again";
}

// Follows the parameters from the report's own question through the card and the table back into a
// parameter set, with a value that contains a line break, although the stored format gives each
// parameter one line.
TEST_F(TasksUi, TheReportAsksItsParametersAndTheirLineBreaksSurviveTheQueue)
{
    TDR dr;
    TrTemplate t = TrTemplate::FromXml(R"(<report name="Платежи за месяц">
  <page width="210" height="297" left="10" top="10" right="10" bottom="10"/>
  <band kind="title" name="T" height="6"><text name="t" x="0" y="0" w="100" h="5">Платежи</text></band>
</report>)");
    // Asked once: a two-line note; asked again, the user cancels the report's question.
    t.Script = QStringLiteral(R"(
        var p = ReportParams();
        if (p.RunMode() === "rmTaskPrepare") {
            if (p.Exists("note")) p.Terminate();
            else { p.SetAsString("note", "Отдел продаж\r\nэтаж 2"); p.SetAsString("dept", "7"); }
        })");
    // The form with its script has to be stored before the card asks, since the card knows the
    // report only by its id.
    dr.SaveReportForm(report, t);

    TfrmWinSrvQueue card(nullptr, 0);
    card.edName->setText(QStringLiteral("Отчёт с примечанием"));
    card.cmbType->setCurrentIndex(card.cmbType->findData(QStringLiteral("single_report")));
    card.PageControl->setCurrentWidget(card.tsParams);
    ASSERT_TRUE(card.btnReportParams);
    // No report is chosen yet, so the click must end in a message instead of running a form.
    card.btnReportParams->click();
    EXPECT_EQ(Errors(), QStringList{QStringLiteral("Укажите отчётную форму")});
    card.cmbReport->setCurrentIndex(card.cmbReport->findData(report));
    card.cmbFormat->setCurrentIndex(card.cmbFormat->findData(QStringLiteral("TrPdfExport")));
    // On the first run "note" does not exist, so the script sets both parameters and the card
    // keeps them. On the second run the kept "note" is handed to the script, which therefore
    // terminates and makes the call return false.
    ASSERT_TRUE(card.AskReportParams());
    EXPECT_FALSE(card.AskReportParams()) << "cancelled the second time";
    // Preparing a task must leave no trace in the shared set: the run mode is back at rmDesign and
    // the parameters are gone, so the next report does not start with those of this one.
    EXPECT_EQ(dr.Params().RunMode, TRunMode::rmDesign);
    EXPECT_EQ(dr.Params().Count(), 0) << "the module's set is left empty";
    card.done(QDialog::Accepted);
    ASSERT_GT(card.Id(), 0) << Errors().join(QStringLiteral("; ")).toStdString();
    const std::string stored =
        Q("select report_params from win_srv_queue_reports where win_srv_queue_id = " + std::to_string(card.Id()));
    // The CR LF inside the note is stored as the characters \r\n, written with backslashes, so
    // only the real line break separates "note" from "dept". The values are those of the first
    // run: the cancelled second one did not discard them.
    EXPECT_EQ(stored, "note=Отдел продаж\\r\\nэтаж 2\ndept=7") << "one line per parameter";
    // The worker hands the stored text back to a parameter set before the run.
    TbvxReportParams run;
    // The reverse step: the escaped characters become CR LF again, and "dept", stored as the text
    // 7, can be read as an integer.
    run.SetParamsAsString(QString::fromStdString(stored));
    EXPECT_EQ(run.AsString(QStringLiteral("note")), QStringLiteral("Отдел продаж\r\nэтаж 2"));
    EXPECT_EQ(run.AsInteger(QStringLiteral("dept")), 7);
}

// Two rows are needed here: one to be processed and then deleted, the other to become current
// after it.
TEST_F(TasksUi, TheListsActionsFollowTheProcessingSessionAndTheRows)
{
    TfrmWinSrvQueue card(nullptr, 0);
    const qint64 id = MakeMonthlyTask(card);
    Sql("insert into win_srv_queue (name, queue_type, process_state) values ('Второе задание', 'script', 'done')");
    QWidget host;
    host.resize(1100, 360);
    auto *frame = new TframeWinSrvQueue(&host);
    // The frame is placed, initialised and opened in this order before its rows are counted.
    TswDataFrame::PlaceOn(frame, &host);
    frame->Init();
    frame->Open();
    host.show();
    QApplication::processEvents();
    ASSERT_EQ(frame->tvList->topLevelItemCount(), 2);
    // The actions work on the current row, so the task has to be made current before their state
    // means anything.
    ASSERT_TRUE(frame->GoToID(id));
    EXPECT_TRUE(frame->acEdit->isEnabled());
    EXPECT_TRUE(frame->acDelete->isEnabled());

    // A live session processing the task: no edit, no delete; the task actions stay.
    auto worker = bvxtest::connectTestDb();
    // The process id belongs to a connection that stays open as long as "worker" lives. That makes
    // it the id of a live session, which the row needs to count as being processed.
    const std::string pid = bvxtest::scalar(worker.get(), "select pg_backend_pid()");
    Sql("update win_srv_queue set process_state = 'processing', audsid = " + pid + " where win_srv_queue_id = "
        + std::to_string(id));
    // The update above went round the frame. Running an action on the task brings its row and the
    // state of the actions up to date, and the checks below rely on that.
    frame->RunTaskAction(QStringLiteral("stop_task"));
    EXPECT_FALSE(frame->acEdit->isEnabled());
    EXPECT_FALSE(frame->acDelete->isEnabled());
    EXPECT_TRUE(frame->acForceExec->isEnabled() && frame->acStartTask->isEnabled() && frame->acStopTask->isEnabled());
    bvxtest::SaveShot(&host, QStringLiteral("tasks_list"));
    // Closing the connection ends the session the row names. The state and audsid are then reset
    // by SQL, as after a finished run, and the next action lets the user edit again.
    worker.reset();
    Sql("update win_srv_queue set process_state = 'done', audsid = null where win_srv_queue_id = " + std::to_string(id));
    frame->RunTaskAction(QStringLiteral("start_task"));
    EXPECT_TRUE(frame->acEdit->isEnabled());

    // Deleting a row makes its nearest neighbour current; the last row leaves none.
    bvxtest::Boxes::answer = IDOK;
    // The boxes now answer IDOK, so the question before a delete is confirmed. The second call
    // needs no new selection, because the neighbour has become current.
    frame->acDeleteExecute();
    EXPECT_EQ(frame->tvList->topLevelItemCount(), 1);
    EXPECT_NE(frame->CurrentId(), 0);
    frame->acDeleteExecute();
    EXPECT_EQ(frame->tvList->topLevelItemCount(), 0);
    // With no row left CurrentId() is 0, the same value a card takes for a new task, so a caller
    // has to check it before opening or deleting by id.
    EXPECT_EQ(frame->CurrentId(), 0);
    EXPECT_EQ(Q("select count(*) from win_srv_queue"), "0");
    // The answer is shared by all tests, so it goes back to IDNO; otherwise a later question would
    // be confirmed unasked.
    bvxtest::Boxes::answer = IDNO;
}

TEST_F(TasksUi, TaskCardShot)
{
    // The first card is destroyed when the lambda returns, so the pictures show what a second card
    // reads from the database, not what was typed into the first.
    const qint64 id = [&] {
        TfrmWinSrvQueue card(nullptr, 0);
        return MakeMonthlyTask(card);
    }();
    TfrmWinSrvQueue card(nullptr, id);
    card.PageControl->setCurrentWidget(card.tsParams);
    card.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&card, QStringLiteral("task_card"));
    card.PageControl->setCurrentWidget(card.tsSchedule);
    QApplication::processEvents();
    bvxtest::SaveShot(&card, QStringLiteral("task_card_schedule"));
}

// A listing task as the listing mailing queues it: "key=value" lines the worker reads.
qint64 MakeListingTask(const std::string &Group)
{
    const std::string id = Q("insert into win_srv_queue (name, remark, queue_type) values ('Распечатка звонков 01.12.2026 - "
                             "31.12.2026', 'Рассылка распечаток', 'listing') returning win_srv_queue_id");
    // The doubled backslash reaches PostgreSQL as \n inside an E'' string, which makes it a real
    // line break: five parameters on five lines. No report and no export filter are set, since a
    // listing needs neither.
    Sql("insert into win_srv_queue_reports (win_srv_queue_id, report_params, file_name, mail_list, subject, message) values ("
        + id + ", E'sg_id=" + Group + "\\nbegin_dt=2026-12-01\\nend_dt=2026-12-31\\ncall_types=L\\nlist_type=calls', "
        "'calls_" + Group + "', 'list@example.org', 'Распечатка звонков', 'Распечатка во вложении')");
    return std::stoll(id);
}

// The card shows a listing task's group, period, listing type, call types and mail, and saves
// what the user changed as the lines the worker reads; values the worker could not use keep the
// card open, and no value can add a line of its own.
TEST_F(TasksUi, AListingTaskShowsAndSavesItsListingsParameters)
{
    // The lowest id is the group the task starts with and the highest is the one picked later; the
    // data must hold at least two groups for the change to show.
    const std::string group = Q("select min(service_group_id) from service_groups");
    const std::string other = Q("select max(service_group_id) from service_groups");
    const qint64 id = MakeListingTask(group);
    const std::string sid = std::to_string(id);
    // concat_ws leaves out null values. The unset report_id, export_filter_name and copy_list
    // therefore leave no empty place between the bars, and the copy address appears as an
    // additional part only once it is saved. Line breaks become spaces so that the parameters fit
    // on one line.
    const std::string row = "select concat_ws('|', report_id, export_filter_name, replace(report_params, E'\\n', ' '), "
                            "file_name, mail_list, copy_list, subject) from win_srv_queue_reports where win_srv_queue_id = "
                            + sid;
    {
        TfrmWinSrvQueue card(nullptr, id);
        card.PageControl->setCurrentWidget(card.tsParams);
        ASSERT_TRUE(card.pgListing);
        EXPECT_FALSE(card.pgReport);
        EXPECT_EQ(card.stParams->currentWidget(), card.pgListing);
        EXPECT_EQ(card.edGroup->text().toStdString(), group);
        EXPECT_EQ(card.lblGroupName->text().toStdString(), Q("select bvx_client_fmt.c_cc_sg_name(" + group + ")"));
        EXPECT_EQ(card.edListFrom->date(), QDate(2026, 12, 1));
        EXPECT_EQ(card.edListTo->date(), QDate(2026, 12, 31));
        EXPECT_EQ(card.cmbListType->currentData().toString(), QStringLiteral("calls"));
        EXPECT_EQ(card.ListingCallTypes(), QStringLiteral("L"));
        EXPECT_EQ(card.edFileName->text().toStdString(), "calls_" + group);
        EXPECT_EQ(card.edMailList->text(), QStringLiteral("list@example.org"));

        // A reversed period is refused by the card, a header with a line break by the database.
        card.show();
        // From 31 January to 1 January: the card itself catches this, so the message is the last
        // one recorded.
        card.edListFrom->setDate(QDate(2027, 1, 31));
        card.edListTo->setDate(QDate(2027, 1, 1));
        card.done(QDialog::Accepted);
        EXPECT_TRUE(card.isVisible());
        EXPECT_EQ(Errors().value(Errors().size() - 1), QStringLiteral("Укажите диапазон дат"));
        card.edListFrom->setDate(QDate(2027, 1, 1));
        card.edListTo->setDate(QDate(2027, 1, 31));
        card.edSubject->setText(QStringLiteral("Распечатка\nBcc: x@example.org"));
        card.done(QDialog::Accepted);
        EXPECT_TRUE(card.isVisible());
        // The second attempt carried a valid January period along with the bad subject, yet
        // December is still stored: one refused field holds back all the others.
        EXPECT_EQ(Q(row), "sg_id=" + group
                              + " begin_dt=2026-12-01 end_dt=2026-12-31 call_types=L list_type=calls|calls_" + group
                              + "|list@example.org|Распечатка звонков")
            << "nothing of a refused save is written";

        // Another group from the selector, every call type (all), a copy address.
        TfrmWinSrvQueue::PickServiceGroup() = [&](QWidget *, qint64 &AId) {
            // The picker gets the current group through its reference argument and returns the
            // choice the same way, so the selector can open on the group already set.
            EXPECT_EQ(AId, std::stoll(group));
            AId = std::stoll(other);
            return true;
        };
        card.btnGroup->click();
        EXPECT_EQ(card.edGroup->text().toStdString(), other);
        EXPECT_EQ(card.lblGroupName->text().toStdString(), Q("select bvx_client_fmt.c_cc_sg_name(" + other + ")"));
        for (int i = 0; i < card.lstCallTypes->count(); ++i)
            card.lstCallTypes->item(i)->setCheckState(Qt::Checked);
        // Ticking every type gives an empty string, not a list of all the letters, so empty means
        // "all" and never "none".
        EXPECT_EQ(card.ListingCallTypes(), QString());
        card.edSubject->setText(QStringLiteral("Распечатка за январь"));
        card.edCopyList->setText(QStringLiteral("copy@example.org"));
        card.done(QDialog::Accepted);
        EXPECT_FALSE(card.isVisible()) << Errors().join(QStringLiteral("; ")).toStdString();
    }
    // The file name still carries the first group's id although the group has changed: choosing
    // another group leaves a name that is already filled in as it is.
    EXPECT_EQ(Q(row), "sg_id=" + other + " begin_dt=2027-01-01 end_dt=2027-01-31 call_types= list_type=calls|calls_" + group
                          + "|list@example.org|copy@example.org|Распечатка за январь");
    // Read back by a new card as saved.
    {
        TfrmWinSrvQueue card(nullptr, id);
        card.PageControl->setCurrentWidget(card.tsParams);
        ASSERT_TRUE(card.pgListing);
        EXPECT_EQ(card.edGroup->text().toStdString(), other);
        // The empty call_types line has to be read back as every type ticked. Read as nothing
        // ticked, it would change the meaning of the task at its next save.
        EXPECT_EQ(card.ListingCallTypes(), QString());
        EXPECT_EQ(card.edListTo->date(), QDate(2027, 1, 31));
    }

    // The database takes only values the worker can use: a known group, an ordered period, a
    // listing type and call-type letters.
    const auto save = [&](const std::string &AParams) {
        // Calls the database function directly on the stored task, so the checks of the card play
        // no part and each refusal comes from the database.
        auto c = bvxtest::connectTestDb();
        return Failure(c.get(), "select bvx_win_srv_queue.save_task(" + sid
                                             + ", '{\"name\": \"l\", \"queue_type\": \"listing\"}', null, '" + AParams
                                             + "')");
    };
    // The valid part shared by the cases in which only the group or the call types are wrong, so
    // each of them can fail for one reason only.
    const std::string base = "\"begin_dt\": \"2027-01-01\", \"end_dt\": \"2027-01-31\", \"list_type\": \"calls\"";
    EXPECT_EQ(save("{\"sg_id\": \"0\", " + base + "}"), "Укажите группу услуг");
    EXPECT_EQ(save("{\"sg_id\": \"" + group + "\", \"begin_dt\": \"2027-02-01\", \"end_dt\": \"2027-01-31\", "
                   "\"list_type\": \"calls\"}"),
              "Укажите диапазон дат");
    EXPECT_EQ(save("{\"sg_id\": \"" + group + "\", \"begin_dt\": \"2027-01-01\", \"end_dt\": \"2027-01-31\", "
                   "\"list_type\": \"nope\"}"),
              "Выберите тип распечатки");
    // JSON turns the \n into a line break, so stored as it stands the value would add a second
    // sg_id line to the parameters. The known letter L is not named in the message, only the rest
    // of the value, line break included.
    EXPECT_EQ(save("{\"sg_id\": \"" + group + "\", " + base + ", \"call_types\": \"L\\nsg_id=1\"}"),
              "Неизвестные типы звонков: \nsg_id=1");
    // After four refused calls the row is still the one the card saved.
    EXPECT_EQ(Q(row), "sg_id=" + other + " begin_dt=2027-01-01 end_dt=2027-01-31 call_types= list_type=calls|calls_" + group
                          + "|list@example.org|copy@example.org|Распечатка за январь");
}

// A new listing task starts with last month and asks for its group.
TEST_F(TasksUi, ANewListingTaskAsksForItsGroup)
{
    TfrmWinSrvQueue card(nullptr, 0);
    card.edName->setText(QStringLiteral("Распечатка"));
    card.cmbType->setCurrentIndex(card.cmbType->findData(QStringLiteral("listing")));
    card.PageControl->setCurrentWidget(card.tsParams);
    ASSERT_TRUE(card.pgListing);
    // The day before the first of this month is the last day of the previous one, whatever its
    // length. In March 2027 the period would be 1 to 28 February.
    const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    EXPECT_EQ(card.edListFrom->date(), first.addMonths(-1));
    EXPECT_EQ(card.edListTo->date(), first.addDays(-1));
    EXPECT_EQ(card.ListingCallTypes(), QString());
    card.show();
    card.done(QDialog::Accepted);
    EXPECT_TRUE(card.isVisible());
    EXPECT_EQ(Errors().value(Errors().size() - 1), QStringLiteral("Укажите группу услуг"));
    // Typing the id into the field is enough; the selector is not needed for a valid group.
    card.edGroup->setText(QString::fromStdString(Q("select min(service_group_id) from service_groups")));
    card.cmbListType->setCurrentIndex(card.cmbListType->findData(QStringLiteral("calls")));
    card.done(QDialog::Accepted);
    ASSERT_GT(card.Id(), 0) << Errors().join(QStringLiteral("; ")).toStdString();
    // The test never fills in a file name, so the stored one is the default, made of "calls_" and
    // the group's id.
    EXPECT_EQ(Q("select file_name from win_srv_queue_reports where win_srv_queue_id = " + std::to_string(card.Id())),
              "calls_" + Q("select min(service_group_id) from service_groups"));
}

// The task is written by SQL as the mailing does it, so the picture shows a listing page filled
// from stored lines.
TEST_F(TasksUi, ListingTaskCardShot)
{
    const qint64 id = MakeListingTask(Q("select min(service_group_id) from service_groups"));
    TfrmWinSrvQueue card(nullptr, id);
    card.PageControl->setCurrentWidget(card.tsParams);
    card.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&card, QStringLiteral("task_card_listing"));
}

// Checks the weekdays twice: as the number stored for a group and as the marks in the list.
TEST_F(TasksUi, DayGroupsStoreTheirWeekdaysAndColour)
{
    struct Case {
        QList<int> boxes; // 1 Monday ... 7 Sunday
        // A bit mask in which Sunday is bit 0 and Monday to Saturday are bits 1 to 6. Monday to
        // Friday give 2+4+8+16+32 = 62, and Saturday with Sunday 64+1 = 65.
        int weekdays;
    } cases[] = {{{1, 2, 3, 4, 5}, 62}, {{6, 7}, 65}, {{1, 2, 3, 4, 5, 6, 7}, 127}, {{}, 0}};
    int n = 0;
    for (const Case &c : cases) {
        TfrmDayGroup dlg(nullptr, TDayGroup{});
        dlg.edName->setText(QStringLiteral("Группа %1").arg(++n));
        // The boxes are numbered from Monday as 1, the array from 0, so Sunday, 7, is chkDays[6]
        // although its bit is the lowest.
        for (int b : c.boxes)
            dlg.chkDays[b - 1]->setChecked(true);
        dlg.done(QDialog::Accepted);
        // A new group has Id 0; a positive one shows that the save went through and that the
        // dialog took over the id.
        ASSERT_GT(dlg.Group().Id, 0) << Errors().join(QStringLiteral("; ")).toStdString();
        EXPECT_EQ(Q("select weekdays || ' ' || color from day_groups where day_group_id = " + std::to_string(dlg.Group().Id)),
                  std::to_string(c.weekdays) + " 0");
    }
    QWidget host;
    host.resize(420, 300);
    auto *frame = new TframeDayGroups(&host);
    frame->resize(420, 300);
    host.show();
    Activate(frame, &host);
    QApplication::processEvents();
    EXPECT_EQ(host.windowTitle(), QStringLiteral("Группы дней"));
    // The row is looked up by its name, as its position depends on the other groups in the table,
    // including those just added.
    int weekend = -1;
    for (int i = 0; i < frame->vstData->topLevelItemCount(); ++i)
        if (frame->vstData->topLevelItem(i)->text(0) == QStringLiteral("Выходные"))
            weekend = i;
    ASSERT_GE(weekend, 0);
    // Saturday and Sunday: the last two columns only.
    QString marks;
    // Column 0 holds the name, columns 1 to 7 the days from Monday to Sunday; a cell with any text
    // counts as a mark.
    for (int c = 1; c <= 7; ++c)
        marks += frame->vstData->topLevelItem(weekend)->text(c).isEmpty() ? u'-' : u'x';
    EXPECT_EQ(marks, QStringLiteral("-----xx"));
    // A used group stays.
    frame->vstData->setCurrentItem(frame->vstData->topLevelItem(weekend));
    // IDYES confirms the question, so what keeps the group is the refusal because it is in use,
    // not the answer. The answer is put back right after the trigger.
    bvxtest::Boxes::answer = IDYES;
    frame->acDel->trigger();
    bvxtest::Boxes::answer = IDNO;
    EXPECT_TRUE(Errors().join(QString()).contains(QStringLiteral("используется")));
    bvxtest::SaveShot(&host, QStringLiteral("day_groups"));
}

// The special days as lists show them: their caption, and the day group under "Тип дня".
TEST_F(TasksUi, TheSpecialDaysCarryTheirCaptions)
{
    TbuDataContainer *days = CurrentDatabase()->GetContainer(QStringLiteral("special_days"));
    ASSERT_TRUE(days);
    EXPECT_EQ(ContainerGridCaption(days), QStringLiteral("Специальные дни"));
    EXPECT_EQ(days->FieldByName(u"$day_group_name")->Caption(), QStringLiteral("Тип дня"));
    EXPECT_EQ(days->FieldByName(u"day_name")->Caption(), QStringLiteral("Название"));
    EXPECT_EQ(days->FieldByName(u"day_date")->Caption(), QStringLiteral("Дата"));
}

TEST_F(TasksUi, TheCalendarMarksSpecialDaysAndTheDialogMakesThem)
{
    // Clears days of other groups from 2027, so 20 and 21 February start out ordinary. The group
    // that is kept includes 1 January, whose mark is checked below.
    Sql("delete from special_days where extract(year from day_date) = 2027 and day_group_id <> 6901");
    QWidget host;
    host.resize(480, 600);
    auto *frame = new TframeYearCalendar(&host);
    frame->resize(480, 600);
    host.show();
    Activate(frame, &host);
    frame->SetYear(2027);
    QApplication::processEvents();
    EXPECT_EQ(host.windowTitle(), QStringLiteral("Специальные дни"));
    EXPECT_TRUE(frame->Marks().contains(QDate(2027, 1, 1)));
    EXPECT_FALSE(frame->Marks().contains(QDate(2028, 1, 1)));

    // A Saturday made a working day, its name trimmed.
    {
        TfrmSpecialDay dlg(nullptr, QDate(2027, 2, 20));
        EXPECT_TRUE(dlg.rbOrdinary->isChecked());
        EXPECT_FALSE(dlg.cmbGroup->isEnabled());
        dlg.rbSpecial->setChecked(true);
        EXPECT_TRUE(dlg.cmbGroup->isEnabled());
        dlg.show();
        // Special is chosen but no group yet, so done() must leave the dialog open; the same
        // dialog is then completed and saved.
        dlg.done(QDialog::Accepted);
        EXPECT_TRUE(dlg.isVisible()) << "a special day needs its group";
        EXPECT_TRUE(Errors().join(QString()).contains(QStringLiteral("Укажите группу дней")));
        dlg.cmbGroup->setCurrentIndex(dlg.cmbGroup->findData(qint64(4702)));
        dlg.edName->setText(QStringLiteral("  Перенос рабочего дня "));
        dlg.done(QDialog::Accepted);
    }
    // The dialog was opened apart from the frame, which therefore does not know of the new day.
    // Setting the same year again makes it read the marks anew.
    frame->SetYear(2027);
    ASSERT_TRUE(frame->Marks().contains(QDate(2027, 2, 20)));
    EXPECT_EQ(frame->Marks().value(QDate(2027, 2, 20)).Name, QStringLiteral("Перенос рабочего дня"));
    // An ordinary date turned ordinary writes nothing; a special one turned ordinary goes.
    {
        // The date has no entry and the dialog opens as ordinary, so accepting it unchanged must
        // not create a row.
        TfrmSpecialDay dlg(nullptr, QDate(2027, 2, 21));
        dlg.done(QDialog::Accepted);
    }
    EXPECT_EQ(Q("select count(*) from special_days where day_date = '2027-02-21'"), "0");

    // The mouse over a date names it; over the header or a caption the label empties.
    const QPoint feb20 = [&] {
        // Searches the area for a point over the date instead of working out the layout, which
        // depends on the font. As x starts at 150, a found point can never equal the null QPoint
        // (0, 0) that stands for "not found".
        for (int y = 0; y < 130; ++y)
            for (int x = 150; x < 300; ++x)
                if (frame->DateAt(QPoint(x, y)) == QDate(2027, 2, 20))
                    return QPoint(x, y);
        return QPoint();
    }();
    ASSERT_FALSE(feb20.isNull());
    frame->MouseMovedTo(feb20);
    EXPECT_TRUE(frame->lblInfo->text().endsWith(QStringLiteral("[Перенос рабочего дня]"))) << frame->lblInfo->text().toStdString();
    // Comes straight after a named date, so an empty label shows that the old text is removed and
    // not merely never set.
    frame->MouseMovedTo(QPoint(150 + 70, 4));
    EXPECT_EQ(frame->lblInfo->text(), QString());
    QApplication::processEvents();
    bvxtest::SaveShot(&host, QStringLiteral("calendar"));
}

TEST_F(TasksUi, TheMenuWindowsOpenTheirFrames)
{
    // The calendar is created below by its class name, so its class has to be registered before
    // the framer asks for it.
    RegisterTaskClasses();
    RegisterCalendarClasses();
    Sql("insert into win_srv_queue (name, queue_type) values ('Из меню', 'script')");
    // The task list: a window of its own with a status bar, loaded when it opens.
    const TShowFramerResult shown = ShowFramer(nullptr, TswDataFrameClass::Of<TframeWinSrvQueue>(), dtStatus, doAppWindow);
    ASSERT_TRUE(shown.Form);
    QApplication::processEvents();
    auto *list = shown.Form->findChild<TframeWinSrvQueue *>();
    ASSERT_TRUE(list);
    // Nothing here reloads the list, so the one row shows that opening the window loads it.
    EXPECT_EQ(list->tvList->topLevelItemCount(), 1);
    delete shown.Form.data();
    // The calendar in the frame host, captioned by the frame.
    TfrmFramer framer(nullptr, [](QObject *Owner) -> QWidget * {
        // The factory has to return a plain pointer, so release() gives up the ownership held by
        // the registry's result; the widget was created with Owner as its parent.
        return qobject_cast<QWidget *>(
            TbvxClassRegistry::Create(QStringLiteral("TframeYearCalendar"), qobject_cast<QWidget *>(Owner)).release());
    });
    framer.show();
    QApplication::processEvents();
    EXPECT_EQ(framer.windowTitle(), QStringLiteral("Специальные дни"));
    auto *calendar = qobject_cast<TframeYearCalendar *>(framer.Frame());
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->Year(), QDate::currentDate().year());
}

} // namespace

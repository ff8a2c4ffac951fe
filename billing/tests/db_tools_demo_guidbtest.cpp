// bxBilling's database tools over the demo database, logged in as the demo administrator: an
// event's debug reference leads into the billing server's log; two columns of a table are chosen
// for logging and a change of them is found in the history; a blocking session is watched from
// its pair to its lock and its session; the settings keep their values or refuse wrong ones; the
// log viewer finds by case and whole words and, like the history's period, keeps its settings; and
// shots of each page.
#include "data_module.h"
#include "main_window.h"
#include "settings_dialog.h"

#include "dbtools/brovix_log.h"
#include "dbtools/dba_locks.h"
#include "dbtools/events_frame.h"
#include "dbtools/lg_tables.h"
#include "dbtools/segment_usage.h"

#include "base/global_config.h"
#include "ui/message_dialog.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/session.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QtCharts/QAbstractAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>

#include <chrono>
#include <thread>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Adds nothing but access: the using declaration makes the inherited SetConnection public, so
// AdminDM can hand over a connection it has opened itself.
class TAdminConnection : public TBrovix3Connection
{
public:
    using TBrovixConnection::SetConnection;
};

// The billing data module connected as the demo administrator "petrov".
class AdminDM : public TDM
{
public:
    // The type created here is what the cast in ConnectToDatabase relies on. The two have to be
    // changed together, because static_cast does not check the object's real type.
    std::unique_ptr<TBrovix3Connection> NewConnection() override { return std::make_unique<TAdminConnection>(); }
    // Replaces the usual login: the demo administrator's name and password are set on an idle
    // connection before Connect, and the connected object is then given to the module's
    // connection.
    bool ConnectToDatabase() override
    {
        auto c = bvxtest::makeIdleConn();
        c->SetUser(QStringLiteral("petrov"));
        c->SetPassword(QStringLiteral("Petrov2026"));
        c->Connect();
        // The ownership moves with std::move, so c is empty afterwards and must not be used again.
        static_cast<TAdminConnection *>(Connection())->SetConnection(std::move(c), QString(), crConnected);
        return true;
    }
};

// Like the fixture of the branches, this one keeps the program's session and the checking
// connection c apart. In addition it supplies a small server log of its own and routes the
// program's message boxes into the recorder that the tests read.
class BillingDbTools : public ::testing::Test
{
protected:
    // The log folder and its global parameter are ready before the program logs in, and the
    // message box handler is in place before the main window is created, so no box raised by the
    // window can stop the run.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        // Lets the statements sent over c name tables without a schema. The setting belongs to
        // this one session, so the extra connections opened in later tests have to write
        // brovix.clients in full.
        exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
        // the billing server's log folder, readable by the server's own account
        logs = QDir::tempPath() + QStringLiteral("/bvx_bill_logs_%1").arg(QCoreApplication::applicationPid());
        // The process id in the folder's name keeps test programs running at the same time from
        // sharing a log.
        QDir().mkpath(logs);
        // The database server reads the log under another account, so others need the right to
        // enter the folder and to read it. A QTemporaryDir is open to its owner alone, which is
        // why the log does not lie in home.
        QFile::setPermissions(logs, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                        | QFileDevice::ReadOther | QFileDevice::ExeOther);
        QFile f(logs + QStringLiteral("/bill.log"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Four lines under three references, with 2612_0002 on two of them. The tests count on
        // this: a search for that reference gives 2 lines and an empty search gives 4.
        f.write("[2612_0001] 2812_0900 расчёт начат\n"
                "[2612_0002] 2812_0901 нет тарифа: направление 7495, тарифный план 12\n"
                "[2612_0002] 2812_0901 звонок 4951234567 -> 74951112233 пропущен\n"
                "[2612_0003] 2812_0902 расчёт окончен\n");
        // Closing flushes the text to disk, so the server sees all four lines when it opens the
        // file.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        // The parameter is deleted and inserted again, so exactly one value remains whatever was
        // there before. The path goes through lit() to become a quoted SQL literal.
        exec(c.get(), "delete from global_params where param_code = 'logger_path'; "
                      "insert into global_params (param_code, value) values ('logger_path', " + bvxtest::lit(c.get(), logs.toStdString()) + ")");

        RegisterBillingClasses();
        dm = std::make_unique<AdminDM>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        // The lambda looks up Boxes::sink at every call, so each test can set its own answer with
        // a SinkGuard after the handler has been installed.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        window = std::make_unique<TfrmMain>();
        frmMain = window.get();
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The previous handler comes back before the window is destroyed, then the data module
        // goes, with any open transaction rolled back first. The null check covers a SetUp that
        // stopped early.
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
        // logs is a plain path, not a temporary-folder object, so nothing else would remove it.
        QDir(logs).removeRecursively();
    }
    // The program's own session, as opposed to c. Pass this one to the windows, and use c to check
    // what they have committed.
    TbuDBConnection *db() { return CurrentDBConnection(); }

    QTemporaryDir home;
    QString logs;
    bvxtest::PGconnPtr c;
    std::unique_ptr<AdminDM> dm;
    std::unique_ptr<TfrmMain> window;
    TMessageBoxHandler oldHandler;
};

TEST_F(BillingDbTools, TheOperatorFollowsAnEventIntoTheServerLog)
{
    bvxtest::SinkGuard sink(IDOK);
    window->ShowPage(window->acEvents);
    TframeEvents *events = window->frameEvents;
    EXPECT_EQ(window->nbPages->currentWidget(), events);
    // The period starts at midnight yesterday. Together with the filter it leaves a single event,
    // which the checks on first() below depend on.
    events->edFrom->setDateTime(QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0)));
    events->edFilter->setText(QStringLiteral("тариф"));
    events->Refresh();
    ASSERT_EQ(events->Events().size(), 1);
    EXPECT_EQ(events->HotText(), QStringLiteral("2612_0002"));
    EXPECT_NE(events->reDescription->toHtml().indexOf(QStringLiteral("#2612_0002")), -1);

    // the link shows the reference's lines of the billing log
    QString caption, text;
    // Replaces the window that would show the text and keeps its caption and contents. The hook
    // captures local variables by reference, so it must not be called after this test has ended.
    events->ShowText = [&](const QString &C, const QString &T) {
        caption = C;
        text = T;
    };
    // Emitting the signal does what a click on the link does. The part after "ref:" is the
    // reference that is looked up in the log.
    emit events->reDescription->anchorClicked(QUrl(QStringLiteral("ref:2612_0002")));
    EXPECT_EQ(caption, QStringLiteral("Debug Info for #2612_0002"));
    // The two lines of 2612_0002 come back separated by CR LF. Empty parts are skipped, so a
    // closing line break does not count as a third line.
    EXPECT_EQ(text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(), 2) << text.toStdString();

    // the log viewer opened with the reference shows only its lines
    TframeBrovixLog *viewer = nullptr;
    // Shows the dialog without waiting for it to close, so the test keeps control and can work
    // with the viewer through the saved pointer.
    events->ShowDialog = [&](QDialog *D) {
        viewer = qobject_cast<TframeBrovixLog *>(D);
        D->show();
        QApplication::processEvents();
    };
    events->OpenLog(events->acBillLog->text(), QString(), events->HotText());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Протокол bill.log"));
    EXPECT_EQ(viewer->edSearch->text(), QStringLiteral("2612_0002"));
    EXPECT_EQ(viewer->ShownText().split(u'\n', Qt::SkipEmptyParts).size(), 2);
    // and the whole tail once the search is cleared, found text selected
    viewer->edSearch->clear();
    // Clearing the search field is followed by an explicit ShowLog(), which reads the log again,
    // now without a filter.
    viewer->ShowLog();
    EXPECT_EQ(viewer->ShownText().split(u'\n', Qt::SkipEmptyParts).size(), 4);
    // The word stands once in the log, in its last line. The first call selects it, and the second
    // goes on from there and returns false, so the search does not start over from the top.
    EXPECT_TRUE(viewer->FindNext(QStringLiteral("окончен"), false, false));
    EXPECT_EQ(viewer->reLog->textCursor().selectedText(), QStringLiteral("окончен"));
    EXPECT_FALSE(viewer->FindNext(QStringLiteral("окончен"), false, false));
    viewer->close();

    // a double click shows every field of the event, the hidden ones and the whole text too
    QDialog *record = nullptr;
    QStringList fields;
    // This time the dialog is kept but not shown yet. Its rows are copied as "name=value", which
    // lets the checks look for a field together with its value.
    events->ShowDialog = [&](QDialog *D) {
        record = D;
        if (auto *grid = D->findChild<QTreeWidget *>(QStringLiteral("vstRecord")))
            for (int i = 0; i < grid->topLevelItemCount(); ++i)
                fields << grid->topLevelItem(i)->text(0) + QStringLiteral("=") + grid->topLevelItem(i)->text(1);
    };
    emit events->vstEvents->itemDoubleClicked(events->vstEvents->currentItem(), 0);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->windowTitle(), QStringLiteral("Значение записи"));
    EXPECT_TRUE(fields.contains(QStringLiteral("ID=%1").arg(events->Events().first().Id))) << fields.join(u'|').toStdString();
    EXPECT_TRUE(fields.contains(QStringLiteral("Подробности=") + events->Events().first().Description));
    record->show();
    QApplication::processEvents();
    bvxtest::SaveShot(record, QStringLiteral("billing_event_record"));
    // The dialog was handed to the hook and nothing here closes it, so the test deletes it once
    // the shot is taken.
    delete record;

    // an event whose reference has no lines says so
    events->edFilter->setText(QStringLiteral("начат"));
    events->Refresh();
    ASSERT_EQ(events->HotText(), QStringLiteral("2612_0001"));
    // The log is replaced by an empty file, not just removed, so the reference is missing from a
    // log that can still be read. The new file needs its permissions set again.
    QFile::remove(logs + QStringLiteral("/bill.log"));
    QFile f(logs + QStringLiteral("/bill.log"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    // Emptied so that a call of the ShowText hook would be noticed: with no lines to show, a
    // message box must appear in place of the text.
    caption.clear();
    events->OpenHotLink();
    EXPECT_TRUE(caption.isEmpty());
    ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_EQ(bvxtest::Boxes::seen.last().Text, QStringLiteral("Нет дополнительной информации для #2612_0001"));
}

// The error-logging switch is the schema user's: the administrator's session does not see it.
// For the database user "brovix" it is offered while the server offers the switch, turns it on
// and off, and its own event shows after the refresh.
TEST_F(BillingDbTools, TheErrorLoggingSwitchIsOfferedToTheSchemaUserAlone)
{
    window->ShowPage(window->acEvents);
    TframeEvents *events = window->frameEvents;
    ASSERT_TRUE(events);
    events->Refresh();
    EXPECT_FALSE(events->acAseTrigger->isVisible()) << "not for the administrator";
    EXPECT_FALSE(events->acAseTrigger->isEnabled());
    // The action is triggered from code although it is hidden and disabled, and the switch is then
    // read over c to see that it did not move.
    events->acAseTrigger->trigger();
    EXPECT_EQ(scalar(c.get(), "select enabled from ase_trigger"), "f") << "a hidden action switches nothing";

    // The same session under the schema user's name (the server still checks the right).
    db()->SetUser(QStringLiteral("brovix"));
    // Whether the switch is offered is decided again on refresh, so the changed user name takes
    // effect here.
    events->Refresh();
    ASSERT_TRUE(events->acAseTrigger->isVisible());
    ASSERT_TRUE(events->acAseTrigger->isEnabled());
    EXPECT_FALSE(events->acAseTrigger->isChecked());
    events->acAseTrigger->trigger();
    EXPECT_TRUE(events->acAseTrigger->isChecked());
    // The value is read over the other connection, so the change must already be committed, not
    // just ticked in the menu.
    EXPECT_EQ(scalar(c.get(), "select enabled from ase_trigger"), "t");
    events->Refresh();
    bool logged = false;
    // Turning the switch on writes an event of its own. The whole list is searched, since other
    // events may stand before it.
    for (const TEventRow &e : events->Events())
        logged = logged || e.Description == QStringLiteral("ASE: Триггер, протоколирующий все ошибки, включен");
    EXPECT_TRUE(logged);
    events->acAseTrigger->trigger();
    EXPECT_FALSE(events->acAseTrigger->isChecked());
    EXPECT_EQ(scalar(c.get(), "select enabled from ase_trigger"), "f");
    EXPECT_FALSE(db()->InTransaction());

    // With no switch on the server the action stays in sight but cannot be pressed, and a
    // trigger of it writes no event that claims a switch.
    exec(c.get(), "delete from ase_trigger");
    // The single row of ase_trigger has just been deleted, which plays a server without the
    // switch. The refresh must then leave the action visible but disabled.
    events->Refresh();
    EXPECT_TRUE(events->acAseTrigger->isVisible());
    EXPECT_FALSE(events->acAseTrigger->isEnabled());
    // Counted before the trigger, because turning the switch on and off above has already written
    // such events. Only an unchanged count shows that nothing was added.
    const std::string before = scalar(c.get(), "select count(*) from event_log where description like 'ASE:%'");
    events->acAseTrigger->trigger();
    EXPECT_EQ(scalar(c.get(), "select count(*) from event_log where description like 'ASE:%'"), before);
    // The row goes back in, switched off, and the user name is restored on the next line, so the
    // changes made for this test do not reach the following ones.
    exec(c.get(), "insert into ase_trigger (ase_trigger_id, enabled) values (1, false)");
    db()->SetUser(QStringLiteral("petrov"));
}

TEST_F(BillingDbTools, TwoColumnsOfATableAreLoggedAndAChangeIsFoundInTheHistory)
{
    bvxtest::SinkGuard sink(IDNO);
    TfrmLgTables *tables = ShowLgTables(window.get(), db());
    ASSERT_TRUE(tables->SelectTable(QStringLiteral("CLIENTS")));
    // "Частично" means that some columns of the table are logged already, so the test adds to an
    // existing choice and does not start from nothing.
    EXPECT_EQ(tables->TableStatus(QStringLiteral("CLIENTS")), QStringLiteral("Частично"));
    // key and stamp columns are not offered while they are not logged
    EXPECT_FALSE(tables->ShownColumns().contains(QStringLiteral("CLIENT_ID")));
    EXPECT_FALSE(tables->ShownColumns().contains(QStringLiteral("CHANGED")));
    // ticking and unticking again leaves nothing to apply
    ASSERT_TRUE(tables->SetColumnChecked(QStringLiteral("REMARK"), true));
    // The button follows the difference from the stored state: one tick enables it, and taking the
    // tick back disables it again.
    EXPECT_TRUE(tables->btnApply->isEnabled());
    tables->SetColumnChecked(QStringLiteral("REMARK"), false);
    EXPECT_FALSE(tables->btnApply->isEnabled());
    ASSERT_TRUE(tables->SetColumnChecked(QStringLiteral("REMARK"), true));
    ASSERT_TRUE(tables->SetColumnChecked(QStringLiteral("EXPORT_CODE"), true));
    bvxtest::SaveShot(tables, QStringLiteral("billing_lg_tables"));
    tables->btnApply->click();
    // value(0) gives an empty request when the list is empty, so the failure message can be built
    // in either case.
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << bvxtest::Boxes::seen.value(0).Text.toStdString();
    EXPECT_FALSE(tables->btnApply->isEnabled());
    EXPECT_EQ(scalar(c.get(), "select count(*) from lg_table_fields where table_name = 'CLIENTS' and column_name in ('REMARK', 'EXPORT_CODE')"), "2");
    tables->close();

    // The change is made over c, past the program, so the history row found later was written by
    // the database. It comes after Apply because the two columns are not logged before that.
    exec(c.get(), "update clients set remark = 'Оплата до 15-го', export_code = 'EXP-1' where client_id = 1");
    TfrmLgHistoryInfo history(window.get());
    history.Setup(db());
    history.cbTable->setCurrentIndex(history.cbTable->findText(QStringLiteral("CLIENTS")));
    // The list of fields is filled for the chosen table, so the table has to be selected first.
    // The check also keeps index -1 from being set below, which would mean "any field".
    ASSERT_NE(history.cbField->findText(QStringLiteral("REMARK")), -1);
    history.cbField->setCurrentIndex(history.cbField->findText(QStringLiteral("REMARK")));
    // "10-го" stands in the old text and not in the new one, which has "15-го". Finding the row
    // proves that the search also looks at the previous value.
    history.edValue->setText(QStringLiteral("10-го"));
    history.acFind->trigger();
    ASSERT_EQ(history.Rows().size(), 1);
    EXPECT_EQ(history.Rows()[0].PreValue, QStringLiteral("Оплата по счёту до 10-го числа"));
    EXPECT_EQ(history.Rows()[0].NewValue, QStringLiteral("Оплата до 15-го"));
    EXPECT_EQ(history.Rows()[0].Client, QStringLiteral("Общество с ограниченной ответственностью «Ромашка»"));
    history.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&history, QStringLiteral("billing_lg_history"));
    // the whole table: both columns' changes
    history.edValue->clear();
    // Index -1 selects no field, so the search covers all logged columns of the table.
    history.cbField->setCurrentIndex(-1);
    history.acFind->trigger();
    QStringList fields;
    for (const TLgHistoryRow &h : history.Rows()) {
        EXPECT_EQ(h.TableName, QStringLiteral("CLIENTS"));
        // The table may have older history, so only the two values written by this test for client
        // 1 are collected. Sorting them afterwards makes the comparison independent of the order
        // of the rows.
        if (h.PkIds == QStringLiteral("1")
            && (h.NewValue == QStringLiteral("EXP-1") || h.NewValue == QStringLiteral("Оплата до 15-го")))
            fields << h.FieldName;
    }
    fields.sort();
    EXPECT_EQ(fields, (QStringList{QStringLiteral("EXPORT_CODE"), QStringLiteral("REMARK")}));
}

TEST_F(BillingDbTools, TheOperatorWatchesABlockingSession)
{
    bvxtest::SinkGuard sink(IDOK);
    // Two more sessions make the block: holder keeps a row lock in an open transaction, and waiter
    // tries to update the same row.
    bvxtest::PGconnPtr holder = bvxtest::connectTestDb(), waiter = bvxtest::connectTestDb();
    exec(holder.get(), "begin; select * from brovix.clients where client_id = 2 for update");
    // The query is sent without waiting for its result. A blocking call would never return here,
    // because the lock is released further down by this same thread.
    ASSERT_EQ(PQsendQuery(waiter.get(), "update brovix.clients set remark = 'ждёт' where client_id = 2"), 1);
    const qint64 hp = PQbackendPID(holder.get()), wp = PQbackendPID(waiter.get());
    std::string waiting;
    // The server needs a moment to put the waiter to sleep on the lock. The loop asks every 50 ms,
    // at most 100 times, so it gives up after about 5 seconds of waiting, and the check below then
    // fails.
    for (int i = 0; i < 100 && waiting != "t"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        waiting = scalar(c.get(), "select coalesce(bool_or(wait_event_type = 'Lock'), false) from pg_stat_activity where pid = "
                                      + std::to_string(wp));
    }
    ASSERT_EQ(waiting, "t");

    TfrmDBALocks *locks = ShowDBALocks(window.get(), db());
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << bvxtest::Boxes::seen.value(0).Text.toStdString();
    // Page 1 holds the pairs of blocked and blocking sessions, and page 0 the list of locks.
    locks->pcPages->setCurrentIndex(1);
    ASSERT_TRUE(locks->SelectPair(wp));
    // Copied by value, since the copy is used again at the end of the test, when the list no
    // longer contains this pair.
    const TDbBlockPair pair = locks->Pairs()[locks->CurrentPair()];
    EXPECT_EQ(pair.SidBlocker, hp);
    EXPECT_EQ(locks->reSqlBlocked->toPlainText(), QStringLiteral("update brovix.clients set remark = 'ждёт' where client_id = 2"));
    bvxtest::SaveShot(locks, QStringLiteral("billing_dba_self_locks"));
    ASSERT_TRUE(locks->acGoToBlocker->isEnabled());
    // Going to the blocker switches to the list of locks and selects the holder's lock there. Its
    // Block value of 1 marks it as holding somebody up.
    locks->acGoToBlocker->trigger();
    EXPECT_EQ(locks->pcPages->currentIndex(), 0);
    ASSERT_GE(locks->CurrentLock(), 0);
    EXPECT_EQ(locks->Locks()[locks->CurrentLock()].Sid, hp);
    EXPECT_EQ(locks->Locks()[locks->CurrentLock()].Block, 1);
    bvxtest::SaveShot(locks, QStringLiteral("billing_dba_locks"));
    // The record viewer shows every column of the blocker's lock, its transaction's seq too.
    ASSERT_TRUE(locks->acView->isEnabled());
    QDialog *view = locks->ShowRecord();
    ASSERT_TRUE(view);
    QStringList fields;
    // An empty string with MatchContains matches every item, which is a short way to get all
    // top-level rows of the grid.
    for (QTreeWidgetItem *f : view->findChild<QTreeWidget *>(QStringLiteral("grid"))->findItems(QString(), Qt::MatchContains))
        fields << f->text(0) + u'=' + f->text(1);
    EXPECT_TRUE(fields.contains(QStringLiteral("ID сессии=%1").arg(hp))) << fields.join(u';').toStdString();
    EXPECT_TRUE(fields.contains(QStringLiteral("Seq транзакции=%1").arg(locks->Locks()[locks->CurrentLock()].Seq)));
    EXPECT_TRUE(fields.contains(QStringLiteral("Блокировка=1")));
    view->close();
    TframeDBASessions *sessions = locks->ShowCurrentSession();
    ASSERT_TRUE(sessions);
    ASSERT_GE(sessions->Current(), 0);
    EXPECT_EQ(sessions->Sessions()[sessions->Current()].Sid, hp);
    // The holder is idle inside its transaction, so the text shown is that of its last statement,
    // the one that took the lock.
    EXPECT_NE(sessions->reFullText->toPlainText().indexOf(QStringLiteral("for update")), -1);
    bvxtest::SaveShot(sessions, QStringLiteral("billing_dba_sessions"));
    // the SQL statistics are read when their page is first chosen
    EXPECT_TRUE(sessions->SqlStat().isEmpty());
    // Set before the page is first chosen, so the first reading of the statistics already leaves
    // out idle sessions.
    sessions->acActiveOnly->setChecked(true);
    sessions->pcPages->setCurrentIndex(1);
    bool blocker = false;
    for (const TSqlStatRow &r : sessions->SqlStat())
        blocker = blocker || r.Sid == hp;
    EXPECT_FALSE(blocker) << "its session is idle: not among the active ones";
    // Taking the tick away reads the statistics again without a separate refresh. blocker is still
    // false at this point, so the second loop starts from a clean value.
    sessions->acActiveOnly->setChecked(false);
    for (const TSqlStatRow &r : sessions->SqlStat())
        blocker = blocker || (r.Sid == hp && r.SqlText.contains(QStringLiteral("for update")));
    EXPECT_TRUE(blocker);
    EXPECT_GT(sessions->vstSqlStat->topLevelItemCount(), 0);
    bvxtest::SaveShot(sessions, QStringLiteral("billing_dba_sql_statistics"));
    sessions->pcPages->setCurrentIndex(0);

    // Ends the holder's transaction and with it the lock, after which the waiter's update can run
    // to its end.
    exec(holder.get(), "rollback");
    // PQgetResult waits for the update and has to be called until it returns null; until then the
    // connection counts as busy. Each result is freed by the caller.
    while (PGresult *r = PQgetResult(waiter.get()))
        PQclear(r);
    // the pair is gone; going to its blocker now keeps the current lock
    locks->Refresh();
    locks->pcPages->setCurrentIndex(1);
    EXPECT_FALSE(locks->SelectPair(wp));
    // The saved pair no longer exists on the server. The call must still change to the page of
    // locks without failing on the missing session.
    locks->GoToCurrentLock(pair);
    EXPECT_EQ(locks->pcPages->currentIndex(), 0);
    sessions->close();
    locks->close();
}

TEST_F(BillingDbTools, TheOperatorStopsAStaffSessionButNotASuperusersOne)
{
    bvxtest::SinkGuard sink(IDOK);
    // A plain connection under a staff login, because the program is going to end its session on
    // the server. It is released by hand with PQfinish below.
    PGconn *staff = PQconnectdb((bvxtest::testConnInfo() + " user=ivanov password=Ivanov2026").c_str());
    ASSERT_EQ(PQstatus(staff), CONNECTION_OK) << PQerrorMessage(staff);
    bvxtest::PGconnPtr root = bvxtest::connectTestDb();
    // The server can give a process id to a new session later, so a session is identified by the
    // id together with its start time. The time is taken in whole microseconds, which avoids
    // comparing fractions.
    const std::string me = "select pid || ' ' || (extract(epoch from backend_start) * 1000000)::bigint"
                           "  from pg_stat_activity where pid = pg_backend_pid()";
    TframeDBASessions *sessions = ShowDBASessions(window.get(), db());
    // The server's own processes are hidden until asked for; the idle sessions need all sessions.
    sessions->acActiveOnly->setChecked(false);
    // Counts the sessions whose type is not USER: none while the background processes are hidden,
    // and at least one after the tick is removed.
    const auto background = [&] {
        int n = 0;
        for (const TDbSession &s : sessions->Sessions())
            n += s.Type != QStringLiteral("USER");
        return n;
    };
    EXPECT_EQ(background(), 0);
    sessions->acHideBGSessions->setChecked(false);
    EXPECT_GT(background(), 0);
    sessions->acHideBGSessions->setChecked(true);
    struct Case {
        PGconn *conn;
        const char *box; // the box after the stop, "" for none
        bool alive;
    } cases[] = {{root.get(), "Отказано: сеанс суперпользователя", true}, {staff, "", false}};
    // The superuser's session is tried first and must survive with a refusal, then the staff
    // session, which must disappear.
    for (const Case &k : cases) {
        // The query runs on the very connection being tested, since pg_backend_pid() returns the
        // process of the session that asks.
        const QStringList pidStart = QString::fromStdString(scalar(k.conn, me)).split(u' ');
        const qint64 pid = pidStart[0].toLongLong(), start = pidStart[1].toLongLong();
        sessions->Refresh();
        ASSERT_TRUE(sessions->GoToActiveSession(pid, start)) << pid;
        ASSERT_TRUE(sessions->acKillSession->isEnabled());
        // Cleared for each case, so that the first box is the question about this session.
        bvxtest::Boxes::seen.clear();
        sessions->acKillSession->trigger();
        ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
        EXPECT_TRUE(bvxtest::Boxes::seen.first().Text.startsWith(QStringLiteral("Остановить сессию %1 (").arg(pid)));
        // The question is always the first box, so a single box means that no refusal followed,
        // and the expected text is then empty. With two boxes the last one holds the refusal.
        EXPECT_EQ(bvxtest::Boxes::seen.size() > 1 ? bvxtest::Boxes::seen.last().Text.toStdString() : std::string(), k.box);
        // Asked over c, because the stopped connection can no longer answer: one row if the
        // session lives on, none if it is gone.
        EXPECT_EQ(scalar(c.get(), "select count(*) from pg_stat_activity where pid = " + std::to_string(pid)),
                  k.alive ? "1" : "0");
    }
    // The server process has ended, but the client's side of the connection still has to be freed.
    PQfinish(staff);
    sessions->close();
}

TEST_F(BillingDbTools, SettingsAreStoredOnlyWhenEveryValueIsRight)
{
    bvxtest::SinkGuard sink(IDOK);
    TfrmSetup d(window.get());
    d.Load();
    // Nothing has been stored yet, so the dialog shows its defaults, 50000 records and level 0.
    // The checks for "nothing written" in the loop build on this start.
    EXPECT_EQ(d.edMaxRecords->text(), QStringLiteral("50000"));
    EXPECT_EQ(d.edLogLevel->text(), QStringLiteral("0"));
    // The dialog itself is not shown, so isVisible() would be false for any field. isVisibleTo()
    // asks whether the field would appear along with the dialog.
    EXPECT_TRUE(d.edBeginBillDate->isVisibleTo(&d));
    EXPECT_EQ(d.lbBeginBillDate->text(), QStringLiteral("Начало расчетного периода"));
    // The first three rows vary the number of records beside the level 5, and the next two try the
    // levels 100 and -1. The accepted row has to stay last, because after it the checks that
    // nothing is stored would no longer hold.
    struct Case {
        const char *maxRecords, *logLevel;
        bool ok;
    } cases[] = {{"2147483647", "5", false}, {"-1", "5", false}, {"12x", "5", false},
                 {"2147483646", "100", false}, {"100", "-1", false}, {"1000", "99", true}};
    // The date and the sheet size are right in every case. They must nevertheless stay unstored
    // while another field is wrong, which is why begin_bill_date is counted together with
    // log_level.
    d.edBeginBillDate->setDate(QDate(2026, 12, 1));
    d.seMaxRecOnSheet->setValue(100000);
    for (const Case &k : cases) {
        d.edMaxRecords->setText(QString::fromLatin1(k.maxRecords));
        d.edLogLevel->setText(QString::fromLatin1(k.logLevel));
        bool stored = true;
        try {
            d.Store();
        } catch (const std::exception &) {
            stored = false;
        }
        EXPECT_EQ(stored, k.ok) << k.maxRecords << " " << k.logLevel;
        if (!k.ok) {
            EXPECT_EQ(scalar(c.get(), "select count(*) from global_params where param_code in ('log_level', 'begin_bill_date')"), "0");
            // The default passed here equals the expected value, so a missing key gives 50000.
            // After the successful case the default is 0 instead, so a missing key could not pass
            // for a stored one.
            EXPECT_EQ(GlobalReadInteger(QStringLiteral("setup"), QStringLiteral("max_records"), 50000), 50000);
        }
    }
    EXPECT_EQ(scalar(c.get(), "select value from global_params where param_code = 'log_level'"), "99");
    EXPECT_EQ(scalar(c.get(), "select value from global_params where param_code = 'begin_bill_date'"), "01.12.2026");
    EXPECT_EQ(GlobalReadInteger(QStringLiteral("setup"), QStringLiteral("max_records"), 0), 1000);
    EXPECT_EQ(GlobalReadInteger(QStringLiteral("setup"), QStringLiteral("exp_excel_max_rec_on_sheet"), 0), 100000);
    // an empty sheet size removes the key
    d.seMaxRecOnSheet->setValue(d.seMaxRecOnSheet->minimum());
    // The fields still hold the values of the last case, 1000 and 99, so this OK succeeds and
    // differs from the previous one only in the empty sheet size.
    d.Store();
    EXPECT_FALSE(GlobalConfig()->ValueExists(QStringLiteral("setup"), QStringLiteral("exp_excel_max_rec_on_sheet")));
    TfrmSetup again(window.get());
    again.Load();
    EXPECT_EQ(again.edMaxRecords->text(), QStringLiteral("1000"));
    EXPECT_EQ(again.edBeginBillDate->date(), QDate(2026, 12, 1));
}

TEST_F(BillingDbTools, BillingDbToolsShot)
{
    bvxtest::SinkGuard sink(IDOK);
    window->ShowPage(window->acEvents);
    window->frameEvents->edFrom->setDateTime(QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0)));
    window->frameEvents->Refresh();
    // Selects the second event of the list. value() returns an empty record when there are fewer
    // events, so this line does not fail on a short list.
    window->frameEvents->SelectEvent(window->frameEvents->Events().value(1).Id);
    QApplication::processEvents();
    bvxtest::SaveShot(window.get(), QStringLiteral("billing_events"));

    TframeBrovixLog viewer(window.get());
    viewer.Setup(db(), QStringLiteral("Протокол bill.log"), QString(), QString());
    viewer.ShowLog();
    viewer.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&viewer, QStringLiteral("billing_server_log"));

    TfrmSetup setup(window.get());
    setup.Load();
    setup.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&setup, QStringLiteral("billing_settings"));

    ASSERT_TRUE(window->acSegmentUsage->isVisible());
    TframeSegmentUsage *segments = TframeSegmentUsage::Show(window.get(), db());
    segments->ExpandAll(true);
    // More than one top-level row is needed, since both the first tablespace and the row of totals
    // are used below.
    ASSERT_GT(segments->vstData->topLevelItemCount(), 1);
    segments->vstData->setCurrentItem(segments->vstData->topLevelItem(0));
    QApplication::processEvents();
    EXPECT_EQ(segments->ChartTitle(), QStringLiteral("Табличное пр-во brovix_data"));
    // A size holds until the next snapshot, so every snapshot after the first adds a corner as
    // well as its own point: 3 + 2 = 5.
    EXPECT_EQ(segments->ChartPoints().size(), 5); // three snapshots as steps
    segments->vstData->setCurrentItem(segments->TotalsItem());
    QApplication::processEvents();
    EXPECT_EQ(segments->ChartTitle(), QStringLiteral("Общий размер таблиц"));
    EXPECT_TRUE(segments->chart->chart()->title().isEmpty());
    for (QAbstractAxis *axis : segments->chart->chart()->axes())
        EXPECT_TRUE(axis->isVisible());
    // A period without snapshots: no points and no axes, and the chart says so.
    segments->chbPeriod->setChecked(true);
    segments->edFrom->setDate(QDate(2020, 1, 1));
    segments->edTo->setDate(QDate(2020, 1, 31));
    segments->Refresh();
    // A period without data may have no row of totals, so the selection is changed only if there
    // is one. DrawChart() is then called directly, so the chart is drawn in both cases.
    if (segments->TotalsItem())
        segments->vstData->setCurrentItem(segments->TotalsItem());
    QApplication::processEvents();
    segments->DrawChart();
    EXPECT_TRUE(segments->ChartPoints().isEmpty());
    EXPECT_EQ(segments->chart->chart()->title(), QStringLiteral("Нет данных за период"));
    for (QAbstractAxis *axis : segments->chart->chart()->axes())
        EXPECT_FALSE(axis->isVisible());
    // Switching the period off must bring the rows back by itself, because the next line takes the
    // first table of the first tablespace without a refresh.
    segments->chbPeriod->setChecked(false);
    segments->vstData->setCurrentItem(segments->vstData->topLevelItem(0)->child(0));
    QApplication::processEvents();
    bvxtest::SaveShot(segments, QStringLiteral("billing_segment_usage"));
    segments->close();
}

TEST_F(BillingDbTools, TheLogViewerFindsByCaseAndWholeWordsAndKeepsItsSettings)
{
    bvxtest::SinkGuard sink(IDOK);
    {
        // The viewer lives in a block of its own, so it is closed and destroyed before a second
        // one reads the settings it has kept.
        TframeBrovixLog viewer(window.get());
        viewer.Setup(db(), QStringLiteral("Протокол bill.log"), QString(), QString());
        EXPECT_TRUE(viewer.acWordWrap->isChecked());
        viewer.ShowLog();
        viewer.show();
        viewer.acFind->trigger();
        // The search window stays open beside the log and does not block the test. It is available
        // after the Find action has been triggered.
        ASSERT_TRUE(viewer.dlgFind && viewer.dlgFind->isVisible());
        QPushButton *find = nullptr;
        // The button is found by its caption, so renaming it makes the ASSERT below fail.
        for (QPushButton *b : viewer.dlgFind->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("Найти далее"))
                find = b;
        ASSERT_TRUE(find);
        struct TCase {
            const char *text;
            bool matchCase, wholeWord;
            const char *selected; // nullptr: not found
        };
        // The log has "расчёт", "тарифа" and "тарифный", all in lower case. So "РАСЧЁТ" is found
        // unless case matters, and "расч" and "тариф" are found as parts of words but not as whole
        // ones.
        const TCase cases[] = {
            {"РАСЧЁТ", false, false, "расчёт"},
            {"РАСЧЁТ", true, false, nullptr},
            {"расч", false, false, "расч"},
            {"расч", false, true, nullptr},
            {"тарифа", true, true, "тарифа"},
            {"тариф", false, true, nullptr},
        };
        for (const TCase &k : cases) {
            SCOPED_TRACE(k.text);
            viewer.acFind->trigger(); // each from the top
            viewer.edFind->setText(QString::fromUtf8(k.text));
            viewer.chbMatchCase->setChecked(k.matchCase);
            viewer.chbWholeWord->setChecked(k.wholeWord);
            // Cleared so that the check for exactly one box counts this search alone and not the
            // misses of earlier cases.
            bvxtest::Boxes::seen.clear();
            find->click();
            if (k.selected) {
                EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
                EXPECT_EQ(viewer.reLog->textCursor().selectedText(), QString::fromUtf8(k.selected));
            } else {
                ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
                EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Текст не найден"));
                EXPECT_EQ(bvxtest::Boxes::seen[0].Caption, QStringLiteral("Поиск"));
            }
        }
        // the next Find goes on past the first match
        viewer.acFind->trigger();
        viewer.edFind->setText(QStringLiteral("расчёт"));
        viewer.chbMatchCase->setChecked(false);
        viewer.chbWholeWord->setChecked(true);
        find->click();
        // "расчёт" stands in the first and in the last line of the log. The second click must
        // therefore select a later position, which shows that it does not return to the first
        // match.
        const int first = viewer.reLog->textCursor().selectionStart();
        find->click();
        EXPECT_GT(viewer.reLog->textCursor().selectionStart(), first);
        bvxtest::SaveShot(&viewer, QStringLiteral("billing_server_log_find"));
        bvxtest::SaveShot(viewer.dlgFind, QStringLiteral("billing_server_log_find_dialog"));
        viewer.dlgFind->hide();

        // Each setting from here on is given a value different from the one it starts with, so the
        // second viewer cannot pass the checks merely by showing its defaults.
        viewer.acWordWrap->setChecked(false);
        viewer.chbDate->setChecked(true);
        viewer.chbTime->setChecked(true);
        viewer.edDate->setDateTime(QDateTime(QDate(2026, 12, 28), QTime(9, 1)));
        viewer.edSearch->setText(QStringLiteral("звонок"));
        viewer.acUtf8->setChecked(true);
        // palette() returns a copy, so the changed colour has an effect only after the palette is
        // set back.
        QPalette p = viewer.reLog->palette();
        p.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xE0));
        viewer.reLog->setPalette(p);
        viewer.close();
    }
    QFont font(QStringLiteral("DejaVu Sans Mono"), 13);
    // The font is written straight into the configuration, after the first viewer has closed and
    // before the second is set up, so closing cannot overwrite it and Setup() finds it.
    GlobalConfig()->WriteString(QStringLiteral("frameBrovixLog"), QStringLiteral("font"), font.toString());
    TframeBrovixLog again(window.get());
    again.Setup(db(), QStringLiteral("Протокол bill.log"), QString(), QString());
    EXPECT_FALSE(again.acWordWrap->isChecked());
    EXPECT_EQ(again.reLog->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(again.chbDate->isChecked());
    EXPECT_TRUE(again.chbTime->isChecked());
    // The date field is usable because the restored tick of chbDate enables it, not because
    // anything was clicked in this window.
    EXPECT_TRUE(again.edDate->isEnabled());
    EXPECT_EQ(again.edDate->dateTime(), QDateTime(QDate(2026, 12, 28), QTime(9, 1)));
    EXPECT_EQ(again.edSearch->text(), QStringLiteral("звонок"));
    EXPECT_TRUE(again.acUtf8->isChecked());
    EXPECT_EQ(again.reLog->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xE0));
    EXPECT_EQ(again.reLog->font().pointSize(), 13);
    // The number of lines was never changed, so it must still show its starting value next to the
    // restored settings.
    EXPECT_EQ(again.cbLines->currentText(), QStringLiteral("500"));
}

TEST_F(BillingDbTools, TheHistoryWindowKeepsItsPeriod)
{
    {
        TfrmLgHistoryInfo history(window.get());
        history.Setup(db());
        // Without kept settings both ends of the period are today. This also shows that the
        // private settings folder starts empty for this window.
        EXPECT_EQ(history.edBegin->date(), QDate::currentDate());
        EXPECT_EQ(history.edEnd->date(), QDate::currentDate());
        history.edBegin->setDate(QDate(2026, 11, 3));
        history.edEnd->setDate(QDate(2026, 12, 20));
        history.show();
        // Closing is the step after which the period must be found again. The second window is a
        // new object, so it can get the dates only from the kept settings.
        history.close();
    }
    TfrmLgHistoryInfo again(window.get());
    again.Setup(db());
    EXPECT_EQ(again.edBegin->date(), QDate(2026, 11, 3));
    EXPECT_EQ(again.edEnd->date(), QDate(2026, 12, 20));
}

} // namespace

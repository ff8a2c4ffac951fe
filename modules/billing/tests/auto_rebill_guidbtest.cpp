// The re-billing start in the zones manager over the demo scheme: a code moved from a past date
// opens the start dialog with what the move marked; its three choices and Cancel settle the
// move and its marks in one commit (or none). The monitor waits for its own task, follows it
// and stops once. Shots of the start dialog and of the monitor.
#include "billing/auto_rebill.h"
#include "zones/zpc_man_shared.h"
#include "zones/data/zone_routines.h"
#include "zones/zone_cards.h"
#include "zones/zpc_man.h"

#include "client_objects_dm.h"

#include "session/session.h"

#include "private_home.h"
#include "shots.h"
#include "testdb.h"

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
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Runs the statement on a connection opened for this one call, so it sees only what other sessions
// have committed. That is what lets a test tell a change still pending in the window's transaction
// from a settled one. The value comes back as text, hence expected counts such as "0" and "2".
std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

// Each test gets its own home directory and starts with no marks and no REBILL status row.
// Committed changes to the link of 7916 are not undone by the fixture: a test that commits one
// calls Restore7916 itself.
class AutoRebillGui : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite. The conflict clause lets the suite run again
    // on a database that already holds call 45301.
    static void SetUpTestSuite()
    {
        bvxtest::exec(bvxtest::connectTestDb().get(),
                      "insert into billing_calls (call_id, call_dt, service_id, call_type, phone, phone_code_id, zone_id) "
                      "values (45301, '2026-12-15 13:00', 51, 'M', '79164560000', 4505, 4504) on conflict do nothing");
    }
    void SetUp() override
    {
        // A failed ASSERT in SetUp also keeps the test body from running, so no test goes on
        // without its private home.
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        objtest::StartDM();
        auto su = bvxtest::connectTestDb();
        // The tests count marks over the whole table, so one left by an earlier test would spoil
        // their numbers.
        bvxtest::exec(su.get(), "update billing_calls set need_rebill = 0");
        bvxtest::exec(su.get(), "delete from jt_status where jt_code = 'REBILL'");
    }
    void TearDown() override
    {
        // Monitors are opened with a null parent and no test deletes them, so they are looked up
        // among the top-level windows and closed here.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmZPCMan *>(w) || qobject_cast<TframeAutoRebillStat *>(w))
                w->close();
        // No event loop runs after a test, so deletions posted by the closes are carried out by
        // hand, before StopDM takes away what the windows work on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        objtest::StopDM();
    }
    // The zones window on "Мобильные МТС" with the link of 7916 current.
    std::unique_ptr<TfrmZPCMan> OnTheLinkOf7916()
    {
        // The caller owns the window and may replace its OnDialog; OnError is already set to fail
        // the test with the message.
        std::unique_ptr<TfrmZPCMan> w(new TfrmZPCMan(mmZones, CurrentDBConnection()));
        w->cmbZoneGroup->setCurrentIndex(w->cmbZoneGroup->findText(u"Москва и область"_qs));
        // EXPECT rather than ASSERT: a fatal assertion returns without a value and does not
        // compile in a function that returns one.
        EXPECT_TRUE(w->GoToId(4504));
        w->tvDetail->setCurrentItem(w->tvDetail->topLevelItem(0));
        w->OnError = [](const QString &M) { ADD_FAILURE() << M.toStdString(); };
        return w;
    }
    // Puts the link back to zone 4504 for the whole of 2026. The delete has to come first: the
    // update selects by code alone and would also give the full-year dates to a link that was
    // moved to another zone.
    static void Restore7916()
    {
        auto su = bvxtest::connectTestDb();
        bvxtest::exec(su.get(), "delete from zones_phone_codes where phone_code_id = 4505 and zone_id <> 4504");
        bvxtest::exec(su.get(), "update zones_phone_codes set begin_dt = '2026-01-01', end_dt = '2026-12-31' "
                                "where phone_code_id = 4505");
        bvxtest::exec(su.get(), "update billing_calls set need_rebill = 0");
        bvxtest::exec(su.get(), "delete from jt_status where jt_code = 'REBILL'");
    }
    QTemporaryDir home;
};

} // namespace

TEST_F(AutoRebillGui, TheStartDialogSettlesTheMoveAndItsMarksInOneCommit)
{
    struct Case
    {
        const char *Name;
        // The handler's answer to the start dialog: true accepts it, false cancels it. In the
        // cancel case a choice is set as well, and it must have no effect.
        bool Ok;
        TframeAutoRebillBegin::TChoice Choice;
        // Expected counts after the move, as text because Q returns text: links of the code in
        // zone 4502, marked calls, and REBILL rows with a next task. "Do not set" gives 1, 0, 0:
        // the move stays while its marks go.
        const char *Moved, *Marked, *Jobs;
    };
    // The move marks December's calls to 7916: the test's one and the demo's of 02.12.
    const Case cases[] = {
        {"mark only", true, TframeAutoRebillBegin::chMarkOnly, "1", "2", "0"},
        {"recount now", true, TframeAutoRebillBegin::chRecountNow, "1", "2", "1"},
        {"do not set", true, TframeAutoRebillBegin::chNone, "1", "0", "0"},
        {"cancel", false, TframeAutoRebillBegin::chMarkOnly, "0", "0", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TfrmZPCMan> w = OnTheLinkOf7916();
        int starts = 0;
        // Stands in for the user. MoveCode brings up the move dialog first and the start dialog
        // second, and both come through this one handler, told apart by their type.
        w->OnDialog = [&](QDialog *D) {
            if (auto *move = qobject_cast<TfrmMoveCode *>(D)) {
                move->cmbZone->setCurrentIndex(move->cmbZone->findData(4502));
                // Both calls, of 02.12 and 15.12, fall after this date, which gives the two rows
                // checked below.
                move->edDate->setDate(QDate(2026, 12, 1));
                return true;
            }
            auto *start = qobject_cast<TframeAutoRebillBegin *>(D);
            if (!start) {
                ADD_FAILURE() << "another dialog";
                return false;
            }
            ++starts;
            EXPECT_EQ(start->windowTitle(), u"Внимание!"_qs);
            EXPECT_EQ(start->grdRows->rowCount(), 2);
            EXPECT_FALSE(start->grdRows->isColumnHidden(8)) << "a change of codes shows the codes";
            EXPECT_EQ(start->grdRows->item(0, 8)->text(), u"7916"_qs);
            start->SetChoice(c.Choice);
            // Watching makes sense only when a recount starts now, so the box must be disabled for
            // the other choices.
            EXPECT_EQ(start->chkWatch->isEnabled(), c.Choice == TframeAutoRebillBegin::chRecountNow);
            start->chkWatch->setChecked(false);
            // Before the answer the change is not committed: nobody else sees it.
            EXPECT_EQ(Q("select count(*) from zones_phone_codes where phone_code_id = 4505 and zone_id = 4502"), "0");
            return c.Ok;
        };
        w->MoveCode();
        EXPECT_EQ(starts, 1);
        // Whatever the answer, the transaction has to be closed when MoveCode returns; one left
        // open would hold the change back from other sessions.
        EXPECT_FALSE(CurrentDBConnection()->InTransaction());
        EXPECT_EQ(Q("select count(*) from zones_phone_codes where phone_code_id = 4505 and zone_id = 4502"), c.Moved);
        EXPECT_EQ(Q("select count(*) from billing_calls where need_rebill = 1"), c.Marked);
        EXPECT_EQ(Q("select count(*) from jt_status where jt_code = 'REBILL' and next_task_id is not null"), c.Jobs);
        if (!c.Ok) {
            EXPECT_EQ(w->lblStatus->text(), u"Изменение отменено."_qs);
        }
        // The next case looks for the link in zone 4504 again, and three of the four cases commit
        // the move away from it.
        Restore7916();
    }
}

TEST_F(AutoRebillGui, AChangeThatMarksNothingAsksNothing)
{
    std::unique_ptr<TfrmZPCMan> w = OnTheLinkOf7916();
    w->OnDialog = [](QDialog *D) {
        if (auto *move = qobject_cast<TfrmMoveCode *>(D)) {
            // From the last day of the link on: no call of that day.
            move->cmbZone->setCurrentIndex(move->cmbZone->findData(4502));
            // The link ends on 2026-12-31 and the calls to 7916 are of 02.12 and 15.12, so a move
            // from this day touches neither.
            move->edDate->setDate(QDate(2026, 12, 31));
            return true;
        }
        ADD_FAILURE() << "the start dialog opened with nothing to list";
        return false;
    };
    // SetUp has cleared the marks, so this direct call has nothing to offer and must return
    // NoData.
    EXPECT_EQ(StartAutoRebill(CurrentDBConnection(), nullptr, TRebillEntity::PhoneCode, 0, TRebillObj::Traffic, false,
                              QDate(), QString()),
              TRebillResult::NoData)
        << "a silent check";
    w->MoveCode();
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    Restore7916();
}

TEST_F(AutoRebillGui, TheMonitorWaitsForItsOwnTaskAndStopsOnce)
{
    auto su = bvxtest::connectTestDb();
    // A run of another task is over; the monitor's own task is the next one.
    bvxtest::exec(su.get(), "call bvx_jobs.run('REBILL', 0, null, false)");
    const qint64 last = std::stoll(Q("select task_id from jt_status where jt_code = 'REBILL'"));
    // Announces a task that has not run yet: if the last run was task 12, the monitor waits for 17
    // while the status row still shows 12 as its latest run.
    bvxtest::exec(su.get(), "update jt_status set next_task_id = " + std::to_string(last + 5) + " where jt_code = 'REBILL'");
    TframeAutoRebillStat *m = ShowAutoRebillStat(CurrentDBConnection(), last + 5, TRebillObj::Traffic, u"REBILL"_qs, nullptr);
    int stops = 0;
    // Counts only the stops of the first monitor from here on; the second one has no counter
    // attached.
    QObject::connect(m, &TframeAutoRebillStat::Stopped, [&] { ++stops; });
    EXPECT_EQ(m->windowTitle(), u"Повторная тарификация..."_qs);
    EXPECT_EQ(m->lblStatus->text(), QStringLiteral("Ожидание запуска тарификации (Task: %1)...").arg(last + 5));
    EXPECT_EQ(m->lblTotalRec->text(), u"<>"_qs);
    // A finished run is on record, yet under another task number, so the monitor must go on
    // waiting.
    EXPECT_FALSE(m->IsStopped()) << "the last run is not its own";
    bvxtest::SaveShot(m, u"zones_rebill_monitor"_qs);

    bvxtest::exec(su.get(), "call bvx_jobs.run('REBILL', 0, null, false)");
    // The next read comes after five seconds; a fresh monitor reads at once.
    TframeAutoRebillStat *n = ShowAutoRebillStat(CurrentDBConnection(), last + 5, TRebillObj::Traffic, u"REBILL"_qs, nullptr);
    // Its first read already finds the awaited task finished, so it is stopped when the call
    // returns, with its timer off.
    EXPECT_TRUE(n->IsStopped());
    EXPECT_EQ(n->lblStatus->text(), u"Тарификация завершена"_qs);
    EXPECT_NE(n->lblStartDt->text(), u"<>"_qs);
    EXPECT_NE(n->lblTotalRec->text(), u"<>"_qs);
    EXPECT_FALSE(n->tmrRefresh->isActive());
    n->RefreshState();
    // The first one catches up on its next read and stops, once.
    for (int i = 0; i < 200 && !m->IsStopped(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    EXPECT_TRUE(m->IsStopped());
    // One more read after the stop must not emit Stopped again, so the count stays at 1.
    m->RefreshState();
    EXPECT_EQ(stops, 1);
    Restore7916();
}

// Before its job shows, each kind of monitor says what it waits for, under its own title.
TEST_F(AutoRebillGui, EachMonitorSaysWhatItWaitsFor)
{
    // Two of the kinds also name the job code in their status; the other two give the task number
    // alone.
    struct Case
    {
        TRebillObj obj;
        QString title, status;
    } cases[] = {
        {TRebillObj::Traffic, u"Повторная тарификация..."_qs, u"Ожидание запуска тарификации (Task: 987654321)..."_qs},
        {TRebillObj::Unknowns, u"Обработка неизвестных..."_qs,
         u"Ожидание запуска обработки неизвестных (Task: 987654321, jt_code: NO_SUCH_JOB)..."_qs},
        {TRebillObj::RecountCharges, u"Пересчет абон. плат..."_qs,
         u"Ожидание запуска пересчета абон. плат (Task: 987654321)..."_qs},
        {TRebillObj::Any, u"Обработка трафика\\неизвестных..."_qs,
         u"Ожидание запуска обработки трафика\\неизвестных (Task: 987654321, jt_code: NO_SUCH_JOB)..."_qs},
    };
    for (const Case &k : cases) {
        // No job has this code, so there is no status to read: the running time stays "<>" and the
        // monitor must not take the lack of a row for a finished task.
        TframeAutoRebillStat *m = ShowAutoRebillStat(CurrentDBConnection(), 987654321, k.obj, u"NO_SUCH_JOB"_qs, nullptr);
        EXPECT_EQ(m->windowTitle(), k.title);
        EXPECT_EQ(m->lblStatus->text(), k.status);
        EXPECT_EQ(m->lblRunningTime->text(), u"<>"_qs);
        EXPECT_FALSE(m->IsStopped());
        m->close();
    }
}

// Fills the dialog from a row made by hand, so neither marked calls nor a move is needed.
TEST_F(AutoRebillGui, StartDialogShot)
{
    TframeAutoRebillBegin d(CurrentDBConnection());
    TRebillRow r;
    r.ClientName = u"ООО \"Ромашка\""_qs;
    r.ContractName = u"Д-101"_qs;
    r.ServiceGroupName = u"Телефония"_qs;
    r.WireName = u"74957001001"_qs;
    r.ServiceTypeName = u"Междугородная связь"_qs;
    r.PhoneCodeName = u"МТС Москва"_qs;
    r.PhoneCode = u"916"_qs;
    r.FullPhoneCode = u"7916"_qs;
    // One row can stand for several calls: here two, the first at 12:00 on 02.12 and the last at
    // 13:00 on 15.12.
    r.Qty = 2;
    r.BegDt = QDateTime(QDate(2026, 12, 2), QTime(12, 0));
    r.EndDt = QDateTime(QDate(2026, 12, 15), QTime(13, 0));
    r.ObjName = u"Трафик"_qs;
    d.Preload(TRebillEntity::PhoneCode, 0, TRebillObj::Traffic, QString(), {r});
    EXPECT_FALSE(d.grdRows->isColumnHidden(7));
    // Preload is repeated on the same dialog to show that column visibility is set anew each time.
    // The third call brings the codes back for the shot.
    d.Preload(TRebillEntity::Service, 0, TRebillObj::Traffic, QString(), {r});
    EXPECT_TRUE(d.grdRows->isColumnHidden(7)) << "codes only for a change of codes";
    d.Preload(TRebillEntity::PhoneCode, 0, TRebillObj::Traffic, QString(), {r});
    // Shown without exec, which would block the test; the events are then processed so that the
    // window is painted before the shot.
    d.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&d, u"zones_rebill_start"_qs);
}

// A change of a code that re-rates calls asks with the codes' own message, as a deletion does.
TEST_F(AutoRebillGui, ACodeCardsSaveAsksWithTheCodesMessage)
{
    std::unique_ptr<TfrmZPCMan> w(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
    w->edSearch->setText(u"7916\\"_qs);
    w->RefreshMaster();
    ASSERT_TRUE(w->GoToId(4505));
    w->OnError = [](const QString &M) { ADD_FAILURE() << M.toStdString(); };
    QStringList messages;
    w->OnDialog = [&](QDialog *D) {
        if (auto *card = qobject_cast<TfrmPhoneCode *>(D)) {
            card->edBeginDt->setDate(QDate(2026, 12, 10));
            // The card saves inside the handler, so the start dialog can follow while that save is
            // still uncommitted.
            return card->Save();
        }
        if (auto *start = qobject_cast<TframeAutoRebillBegin *>(D))
            messages << start->lblMessage->text();
        return false; // the start is cancelled
    };
    w->EditCurrent();
    // Fatal, because first() must not be called on an empty list. It also proves that the start
    // was asked exactly once.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), zpc_detail::kDeleteCodesRebill);
    EXPECT_TRUE(messages.first().startsWith(u"Найден трафик для перетарификации (или обработки в неизвестных) при "
                                            "изменении\\удалении кода направления."_qs));
    // "-" stands for a null begin date, the state before the edit. Nothing was committed, so the
    // test has nothing to restore.
    EXPECT_EQ(Q("select coalesce(to_char(begin_dt, 'YYYY-MM-DD'), '-') from phone_codes where phone_code_id = 4505"), "-")
        << "the card's save went with the cancelled start";
}

TEST_F(AutoRebillGui, AZoneCardsSaveWaitsForTheStartAndGoesWithItsCancel)
{
    std::unique_ptr<TfrmZPCMan> w(new TfrmZPCMan(mmZones, CurrentDBConnection()));
    w->cmbZoneGroup->setCurrentIndex(w->cmbZoneGroup->findText(u"Москва и область"_qs));
    ASSERT_TRUE(w->GoToId(4504));
    w->OnError = [](const QString &M) { ADD_FAILURE() << M.toStdString(); };
    int starts = 0;
    // The handler accepts the card if its save succeeds and refuses whatever comes next, counting
    // only start dialogs.
    w->OnDialog = [&](QDialog *D) {
        if (auto *card = qobject_cast<TfrmZone *>(D)) {
            // A new start day changes how the zone's calls are rated: they are marked.
            card->edBeginDt->setDate(QDate(2026, 12, 10));
            return card->Save();
        }
        if (qobject_cast<TframeAutoRebillBegin *>(D))
            ++starts;
        return false; // the start is cancelled
    };
    w->EditCurrent();
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    EXPECT_EQ(Q("select coalesce(to_char(begin_dt, 'YYYY-MM-DD'), '-') from zones where zone_id = 4504"), "-")
        << "the card's save went with the cancelled start";
    // The marks were set in the same transaction as the card's save, so the cancel must take them
    // back too.
    EXPECT_EQ(Q("select count(*) from billing_calls where need_rebill = 1"), "0");
    EXPECT_EQ(w->lblStatus->text(), u"Изменение отменено."_qs);
}

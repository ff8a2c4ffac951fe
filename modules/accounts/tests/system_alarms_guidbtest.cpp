// The system alarms of a balance account over the demo database: the list shows the account's
// own alarms of the period, the actions follow the processing state, the mode and the debug
// level, a delete takes only processed alarms, and processing moves the client between the
// states as the balance stands; staff without the rights are refused by the server.
#include "client_objects_dm.h"

#include "accounts/client_accounts.h"
#include "accounts/system_alarms.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/data_module.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "staff_fixture.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

namespace {

// Opens a connection of its own and commits on it, so it also serves for "insert ... returning",
// which adds a row and hands back its id in one call.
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

std::string S(qint64 v)
{
    return std::to_string(v);
}

// Each Open() builds a new host widget that owns its frame as a Qt child, so frame is valid only
// until the next Open() or TearDown. The account is new for each test, which lets checks by
// object_id count the test's own alarms alone.
class SystemAlarms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // The staff row is added only when the login has none, so repeated runs keep a single one.
        // It must exist before its id is read for the session below.
        Sql("insert into personal (last_name, user_login, user_active, personal_group_id) "
            "select 'Тестов', upper(session_user), 1, personal_group_id from personal_groups "
            "where name = 'Администраторы' and not exists (select 1 from personal where user_login = upper(session_user))");
        client = std::stoll(Q("select client_id from clients where export_code = 'EX-2003'"));
        // The processing test changes this client's state, so each test starts by setting it to
        // 201, the active one.
        Sql("update clients set state_id = 201 where client_id = " + S(client));
        account = std::stoll(Q("insert into accounts (client_id, account_cat, name, currency) values (" + S(client)
                               + ", 'D', 'СЧ-события', 'RUB') returning account_id"));
        // The previous handler is kept for TearDown. From here on message boxes go to the test
        // sink, where nobody has to answer them on screen.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        objtest::StartDM();
        // The program's user is the administrator whose rights the actions ask about.
        DM->Connection()->UserInfo()->ID = std::stoll(Q("select personal_id from personal where user_login = upper(session_user)"));
        // Comes after the change of user, so that rights are worked out for the new id and not
        // taken over from before it.
        TbvxPermissions::Reset();
    }
    void TearDown() override
    {
        // The frame goes first, while the data module it works with is still running; the old
        // message handler comes back last.
        host.reset();
        objtest::StopDM();
        SetMessageBoxHandler(oldHandler);
    }
    // An alarm of this month (hours after its first midnight); its id.
    qint64 Alarm(const char *type, int processed, int mode = 0, const char *cls = "A", qint64 object = 0,
                 const char *at = "10 hours")
    {
        // An object of 0 stands for the test's own account. The time is an interval added to the
        // first midnight of the month: "10 hours" is the 1st at 10:00, while "-2 days" falls into
        // the previous month. Q commits the row, but a frame already open shows it only after
        // Refresh.
        return std::stoll(Q(std::string("insert into system_alarms (create_dt, is_processed, alarm_class, alarm_type, "
                                        "alarm_mode, object_id) values (date_trunc('month', localtimestamp(0)) + interval '")
                            + at + "', " + std::to_string(processed) + ", '" + cls + "', '" + type + "', "
                            + std::to_string(mode) + ", " + S(object ? object : account) + ") returning system_alarm_id"));
    }
    // The alarm class and the account are set before Init, Open and Refresh, so the first load is
    // already limited to them. May be called again in one test: the new host replaces the old one
    // together with its frame.
    TframeSystemAlarms *Open()
    {
        host = std::make_unique<QWidget>();
        host->resize(1100, 360);
        auto *f = new TframeSystemAlarms(host.get());
        TswDataFrame::PlaceOn(f, host.get());
        f->preload(u"A"_qs);
        f->SetParentId(account);
        f->Init();
        f->Open();
        f->Refresh();
        host->show();
        QApplication::processEvents();
        frame = f;
        return f;
    }
    // Searches the records loaded in the frame, not the database. Tests look the row up again
    // after a refresh instead of keeping the pointer.
    TbuRecord Row(qint64 id)
    {
        TbuRecord r = nullptr;
        frame->Container()->Locate(frame->Container()->FieldByName(u"system_alarm_id"_qs), QVariant(id), r);
        return r;
    }
    // Keeps the order of the container's records, so comparing with a list checks the sorting as
    // well as the content.
    QList<qint64> Listed()
    {
        QList<qint64> ids;
        for (int i = 0; i < frame->Container()->Records()->Count(); ++i)
            ids << frame->AlarmIdOf(frame->Container()->Records()->At(i));
        return ids;
    }

    QTemporaryDir home;
    std::unique_ptr<QWidget> host;
    TframeSystemAlarms *frame = nullptr;
    TMessageBoxHandler oldHandler;
    qint64 client = 0, account = 0;
};

} // namespace

TEST_F(SystemAlarms, TheListShowsTheAccountsOwnAlarmsOfThePeriod)
{
    const qint64 mine = Alarm("NO_MONEY", 0);
    const qint64 later = Alarm("CH_ADJ", 1, 0, "A", 0, "20 hours");
    Alarm("NO_MONEY", 0, 0, "G");                                  // a contract with the same id
    Alarm("NO_MONEY", 0, 0, "A", account + 100000);                 // another account
    Alarm("EN_MONEY", 0, 0, "A", 0, "-2 days");                     // last month
    Open();
    // Each of the three other alarms fails exactly one condition: the class, the account or the
    // period.
    EXPECT_EQ(Listed(), (QList<qint64>{mine, later})) << "in creation order";
    TbuRecord r = Row(mine);
    ASSERT_TRUE(r);
    TbuDataContainer *c = frame->Container();
    EXPECT_EQ(c->FieldByName(u"$alarm_type_name"_qs)->AsString(r), u"Недостаточно средств (NO_MONEY)"_qs);
    EXPECT_EQ(c->FieldByName(u"$processed_state"_qs)->AsString(r), u"Не обработан"_qs);
    EXPECT_EQ(c->FieldByName(u"$alarm_class_name"_qs)->AsString(r), u"Бал. счет (A)"_qs);

    // The whole time shows last month's alarm too.
    frame->Period()->SetPeriod(pdAll);
    frame->Refresh();
    // Widening the period adds last month's alarm and nothing else; the one of class G and the one
    // of the other account stay out.
    EXPECT_EQ(Listed().size(), 3);
}

// Edit, delete and process by the alarm's state and mode; modes 1 and 2 only above debug level 2.
TEST_F(SystemAlarms, ActionsFollowTheStateTheModeAndTheDebugLevel)
{
    // States 0 and 2 can be processed, 1 and 3 can be deleted, and editing goes with both. The
    // mode comes on top: state 1 with mode 2 at debug 0 allows nothing, although its state alone
    // would allow a delete, while state 3 with mode 2 at debug 3 allows edit and delete.
    struct Case
    {
        int processed, mode, debug;
        bool edit, del, process;
    } cases[] = {
        {0, 0, 0, true, false, true},  {2, 0, 0, true, false, true},  {1, 0, 0, true, true, false},
        {3, 0, 0, true, true, false},  {0, 1, 0, false, false, false}, {1, 2, 0, false, false, false},
        {0, 1, 3, true, false, true},  {3, 2, 3, true, true, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "processed " << k.processed << " mode " << k.mode << " debug " << k.debug);
        // Leaves the account with just the one alarm of this case.
        Sql("delete from system_alarms where object_id = " + S(account));
        // Written before Open(), so that the new frame finds the level of this case; the
        // DebugLevel check below confirms it.
        GlobalConfig()->WriteInteger(u"debug"_qs, u"debug"_qs, k.debug);
        const qint64 id = Alarm("CH_THR", k.processed, k.mode);
        Open();
        EXPECT_EQ(frame->DebugLevel(), k.debug);
        frame->SetCurrentRecord(Row(id));
        // The enabled state is worked out in Update, which is called by hand here so that the
        // checks need not wait for the event loop.
        for (TbvxAction *a : {frame->acEdit, frame->acDelete, frame->acProcess})
            a->Update();
        EXPECT_EQ(frame->acEdit->isEnabled(), k.edit);
        EXPECT_EQ(frame->acDelete->isEnabled(), k.del);
        EXPECT_EQ(frame->acProcess->isEnabled(), k.process);
    }
}

TEST_F(SystemAlarms, ADeleteTakesOnlyTheProcessedAlarmsAndSaysSo)
{
    // States 1 and 3 both count as processed and may go; the third alarm, in state 0, has to
    // survive.
    const qint64 a = Alarm("CH_THR", 1), b = Alarm("CH_ADJ", 3, 0, "A", 0, "11 hours"),
                 open = Alarm("NO_MONEY", 0, 0, "A", 0, "12 hours");
    Open();
    {
        bvxtest::SinkGuard sink(IDOK);
        frame->SetCurrentRecord(Row(a));
        frame->vstData->SelectAll(false);
        ASSERT_EQ(frame->SelectedRecords().size(), 3u);
        frame->acDeleteExecute();
        // The first box asks for confirmation and the second reports the outcome; the sink answers
        // both with OK.
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 2);
        EXPECT_EQ(bvxtest::Boxes::seen.last().Text,
                  u"Удалено 2 из 3 строк. Среди выделенных есть необработанные события."_qs);
    }
    EXPECT_EQ(Listed(), QList<qint64>{open});
    EXPECT_EQ(Q("select count(*) from system_alarms where system_alarm_id in (" + S(a) + "," + S(b) + ")"), "0");

    // Every selected one deleted; Cancel deletes nothing.
    const qint64 c = Alarm("CH_THR", 1, 0, "A", 0, "13 hours");
    // The new alarm was written on another connection, so the frame has to reload before it can be
    // made current.
    frame->Refresh();
    frame->SetCurrentRecord(Row(c));
    {
        bvxtest::SinkGuard sink(IDCANCEL);
        frame->acDeleteExecute();
    }
    // Still two rows, the unprocessed alarm and the new one: the Cancel came before anything was
    // deleted.
    EXPECT_EQ(Listed().size(), 2);
    {
        bvxtest::SinkGuard sink(IDOK);
        frame->acDeleteExecute();
        // With nothing left out the message gives only the number deleted, without the "из" part
        // and the remark about unprocessed alarms.
        EXPECT_EQ(bvxtest::Boxes::seen.last().Text, u"Удалено 1 строк."_qs);
    }
    EXPECT_EQ(Listed(), QList<qint64>{open});

    // The server keeps an unprocessed alarm whatever it is asked.
    EXPECT_EQ(Q("select bvx_alarms.delete_processed(array[" + S(open) + "]::bigint[], true)"), "0");
}

// The balance raises the alarms as it crosses the credit line; processing moves the client to
// "SUSPENDED" and back to "ACTIVE" as the balance stands when it is processed.
TEST_F(SystemAlarms, ProcessingMovesTheClientAsTheBalanceStands)
{
    // An account that is not watched raises nothing.
    Sql("update accounts set qty_limit = 100 where account_id = " + S(account));
    // The credit line is 100. These two charges take the balance to -200 and back to -80, so it
    // crosses the line both ways while the account is not watched.
    Sql("call bvx_acc.set_charge(" + S(account) + ", -200, null, 'абонплата')");
    Sql("call bvx_acc.set_charge(" + S(account) + ", 120, null, 'возврат')");
    EXPECT_EQ(Q("select count(*) from system_alarms where object_id = " + S(account)), "0");
    Sql("update accounts set chk_balance = 1 where account_id = " + S(account));
    // Now watched, the balance goes from -80 to -90, still inside the line of 100. CH_BAL_CHG is
    // left out of the count because it does not tell of a crossed line.
    Sql("call bvx_acc.set_charge(" + S(account) + ", -10, null, 'абонплата')");
    EXPECT_EQ(Q("select count(*) from system_alarms where alarm_type <> 'CH_BAL_CHG' and object_id = " + S(account)), "0")
        << "within the credit line";
    // From -90 to -120.50, past the line of -100, which raises NO_MONEY. The same amount appears
    // in the alarm's info after processing.
    Sql("call bvx_acc.set_charge(" + S(account) + ", -30.50, null, 'абонплата')");
    const std::string noMoney = Q("select max(system_alarm_id) from system_alarms where alarm_type = 'NO_MONEY' and object_id = "
                                  + S(account));
    // max() over no rows is null and arrives as an empty text; stopping here keeps std::stoll from
    // throwing on it below.
    ASSERT_NE(noMoney, "");
    Open();
    frame->SetCurrentRecord(Row(std::stoll(noMoney)));
    {
        bvxtest::SinkGuard sink(IDOK);
        frame->acProcessExecute();
    }
    // 202 is the suspended state; SetUp started the client at 201.
    EXPECT_EQ(Q("select state_id from clients where client_id = " + S(client)), "202");
    EXPECT_EQ(Q("select concat(is_processed, '|', processed_dt is not null, '|', info) from system_alarms where system_alarm_id = "
                + noMoney),
              "1|t|Баланс -120.50; Клиент приостановлен");
    // Read from the frame's own records without a Refresh by the test, so the action itself must
    // have reloaded them.
    EXPECT_EQ(frame->Container()->FieldByName(u"is_processed"_qs)->AsInteger(Row(std::stoll(noMoney))), 1)
        << "the list refreshed";

    // Money back: EN_MONEY raised, and processing it makes the client active again.
    Sql("call bvx_acc.set_charge(" + S(account) + ", 500, null, 'возврат')");
    const std::string enMoney = Q("select max(system_alarm_id) from system_alarms where alarm_type = 'EN_MONEY' and object_id = "
                                  + S(account));
    ASSERT_NE(enMoney, "");
    // A NO_MONEY processed now finds the money there and leaves the state alone.
    const qint64 stale = Alarm("NO_MONEY", 0, 0, "A", 0, "1 hour");
    // The job works whatever is due, in the order raised; an alarm whose check date lies ahead waits.
    const qint64 ahead = Alarm("CH_THR", 0);
    Sql("update system_alarms set check_dt = localtimestamp + interval '1 day' where system_alarm_id = " + S(ahead));
    // The job works on all due alarms in the database, not just this account's, so only a lower
    // bound can be asked for; the next check looks at the three alarms by id.
    EXPECT_GE(std::stoi(Q("select j_process_system_alarms()")), 2);
    // In id order these are the EN_MONEY alarm, the stale one and the one put off by a day, hence
    // "1,1,0".
    EXPECT_EQ(Q("select string_agg(is_processed::text, ',' order by system_alarm_id) from system_alarms where system_alarm_id in ("
                + enMoney + "," + S(stale) + "," + S(ahead) + ")"),
              "1,1,0");
    // The stale NO_MONEY was worked after EN_MONEY, so a client still active here shows that it
    // did not suspend him again.
    EXPECT_EQ(Q("select state_id from clients where client_id = " + S(client)), "201");
    EXPECT_EQ(Q("select info from system_alarms where system_alarm_id = " + S(stale)),
              "Средств достаточно: состояние клиента не изменено");

    // An alarm that cannot be worked stays unprocessed with the error.
    const qint64 lost = Alarm("NO_MONEY", 0, 0, "A", account + 900000);
    Sql("call process_system_alarms(" + S(lost) + ")");
    // The call itself does not fail: the reason is stored in the alarm's err field, and the state
    // stays 0.
    EXPECT_EQ(Q("select concat(is_processed, '|', err) from system_alarms where system_alarm_id = " + S(lost)),
              "0|Балансовый счёт " + S(account + 900000) + " не найден в БД");
}

TEST_F(SystemAlarms, StaffWithoutTheRightsAreRefusedByTheServer)
{
    const qint64 done = Alarm("CH_THR", 1), open = Alarm("NO_MONEY", 0);
    const bvxtest::StaffLogin clerk = bvxtest::createStaffLogin("alarms", "Pw-alarms-1", "Событиев");
    // This connection is logged in as the clerk, so the server judges the clerk's rights; Q and
    // Sql go on under the test's own login.
    bvxtest::PGconnPtr staff = bvxtest::loginAs(clerk.role, "Pw-alarms-1");
    ASSERT_TRUE(staff);
    EXPECT_EQ(bvxtest::failure(staff.get(), "call process_system_alarms(" + S(open) + ")").second,
              "Недостаточно прав: jt_codes:PRC_SYSTEM_ALARMS (C)");
    EXPECT_EQ(bvxtest::failure(staff.get(), "select bvx_alarms.delete_processed(array[" + S(done) + "]::bigint[], false)")
                  .second,
              "Недостаточно прав: system_alarms (D)");
    // Writing to the table directly, past the procedures, must be refused too. Only the presence
    // of an error is checked, not its wording.
    EXPECT_NE(bvxtest::failure(staff.get(), "delete from system_alarms where system_alarm_id = " + S(done)).second, "");
    EXPECT_NE(bvxtest::failure(staff.get(), "update system_alarms set is_processed = 1 where system_alarm_id = " + S(open))
                  .second,
              "");
    // Both rows are still there and unchanged: the processed alarm was not deleted and the open
    // one was not processed.
    EXPECT_EQ(Q("select string_agg(is_processed::text, ',' order by system_alarm_id) from system_alarms where object_id = "
                + S(account)),
              "1,0");
}

TEST_F(SystemAlarms, TheAccountsTabOpensTheCurrentAccountsAlarms)
{
    // The tab is a child of this local widget and goes with it at the end of the test, before
    // TearDown stops the data module.
    QWidget h;
    auto *tab = new TframeClientAccounts(&h);
    TswDataFrame::PlaceOn(tab, &h);
    tab->Init();
    tab->Open();
    // The client is given after Open, and the Refresh that follows loads his accounts, among them
    // the one SetUp added; only then can GoToAccount find it.
    tab->UpdateClient(client);
    tab->Refresh();
    ASSERT_TRUE(tab->GoToAccount(account));
    qint64 shown = 0;
    // Takes the place of whatever would show the alarms, so the test catches the id the action
    // passes on.
    tab->ShowAlarms = [&](qint64 Id) { shown = Id; };
    tab->acSystemAlarms->Update();
    // Triggering a disabled QAction does nothing, so the state is asserted first; otherwise a
    // failure would show only as a shown id of 0.
    ASSERT_TRUE(tab->acSystemAlarms->isEnabled());
    tab->acSystemAlarms->trigger();
    EXPECT_EQ(shown, account);
}

TEST_F(SystemAlarms, SystemAlarmsShot)
{
    // The account added by SetUp has no alarms here, so the picture takes the client's lowest
    // numbered account that has some. It must be set before Open(), which hands it to the frame.
    account = std::stoll(Q("select min(a.account_id) from accounts a where a.client_id = " + S(client)
                           + " and exists (select 1 from system_alarms s where s.object_id = a.account_id)"));
    Open();
    host->resize(1100, 300);
    frame->SetCurrentRecord(frame->Container()->Records()->At(0));
    QApplication::processEvents();
    bvxtest::SaveShot(host.get(), QStringLiteral("system_alarms"));
}

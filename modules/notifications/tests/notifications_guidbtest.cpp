// Notifications over the demo database: whether the cards may show them, the list of a client
// and of a contract, the card creating, editing and deleting a notification with its schedule
// and default template (checked from a second session), a failing dependent write that leaves
// nothing and keeps the card open, the schedule dialog's modes and the templates' editor.
#include "notifications/notification_card.h"
#include "notifications/notification_schedule.h"
#include "notifications/notification_templates.h"
#include "notifications/notifications_frame.h"

#include "client_search_fixture.h"
#include "control_lists_boxes.h"
#include "clientcard/contracts_list_routines.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/features.h"
#include "session/permissions.h"
#include "ui/combo_proxy.h"
#include "session/session.h"

#include "message_boxes.h"
#include "shots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

namespace {

using bvxtest::scalar;

// The fixture keeps two sessions apart. The frames and cards under test work through the
// application's own connection, while Q and Sql run on a second one opened in SetUp. A value read
// with Q is therefore what the application has committed, and a change made with Sql reaches a
// frame only after it reloads. Two recorders collect the message boxes, and a test that expects a
// box has to clear the recorder after checking it, because TearDown reports whatever is left.
class TframeNotificationsTest : public bvxtest::DemoDatabaseTest
{
protected:
    // The base SetUp has to come first. A fatal assertion in it leaves only the base function, not
    // this one, so HasFatalFailure is asked before a connection is opened to a database that may
    // not be ready.
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        db = bvxtest::connectTestDb();
        TbvxPermissions::Reset();
        host = std::make_unique<QWidget>();
        host->resize(900, 420);
        // A box nobody expected fails the test instead of waiting for a user.
        sink = std::make_unique<bvxtest::SinkGuard>(IDCANCEL);
        // Questions and warnings of the notification frames arrive in this recorder, answered with
        // Cancel until a test sets another answer. A forgotten question thus changes nothing by
        // default, and the list it leaves in seen still fails the test.
        boxes = std::make_unique<BoxAnswers>(IDCANCEL);
    }
    // Both recorders are read before they are released, then the members go in the reverse order
    // of their creation. The host still exists while the guards are taken off, and it deletes the
    // frames a test left parented to it before the second connection closes.
    void TearDown() override
    {
        for (const TMessageBoxRequest &b : bvxtest::Boxes::seen)
            ADD_FAILURE() << "unexpected message: " << b.Text.toStdString();
        for (const TMessageBoxRequest &b : boxes->seen)
            ADD_FAILURE() << "unexpected question: " << b.Text.toStdString();
        boxes.reset();
        sink.reset();
        host.reset();
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    // Gives the single value of the query as text, so the tests compare strings: a count is "0" or
    // "1", and a boolean passed through concat_ws is "t" or "f".
    std::string Q(const std::string &Sql) { return scalar(db.get(), Sql); }
    void Sql(const std::string &Sql) { bvxtest::exec(db.get(), Sql); }
    // Turns a contract's export code into its key. The code goes into the SQL text as it stands,
    // so callers pass plain literals. std::stoll throws on text that does not start with a number,
    // which ends the test at the lookup and not in some later comparison.
    qint64 Contract(const std::string &Code)
    {
        return std::stoll(Q("select contract_id from client_contracts where export_code = '" + Code + "'"));
    }
    TbuDataContainer *Notifications() { return CurrentDatabase()->FindContainer(u"notifications"_qs); }
    // Reads the rows the frame has loaded, not the table, so it shows what a user would see in the
    // list. The ids are sorted because the frame may order its rows by something else, while DbIds
    // returns them ascending; the two results can then be compared directly.
    QList<qint64> Ids(TframeNotifications *F)
    {
        QList<qint64> ids;
        TbuDataContainer *c = F->Container();
        for (int i = 0; i < c->Records()->RecordCount(); ++i)
            ids << c->FieldByName(u"notification_id"_qs)->AsInt64(c->Records()->At(i));
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The expected side of the comparison with Ids. Where is a raw condition on the table
    // notifications, written independently of the frame's own filter text.
    QList<qint64> DbIds(const std::string &Where)
    {
        QList<qint64> ids;
        // The rows come back as one string, for example "3,7,12", ordered by the numeric id and
        // not by its text. With no matching row string_agg gives null; coalesce makes that an
        // empty string and SkipEmptyParts an empty list instead of a list holding 0.
        const std::string list = Q("select coalesce(string_agg(notification_id::text, ',' order by notification_id), '') "
                                   "from notifications where " + Where);
        for (const QString &s : QString::fromStdString(list).split(u',', Qt::SkipEmptyParts))
            ids << s.toLongLong();
        return ids;
    }
    // Chooses the combo item with this text (through the wrapper's own list).
    static void Choose(QComboBox *C, const QString &Text)
    {
        const int i = C->findText(Text);
        // A fatal assertion in a helper leaves only the helper. The calling test goes on with the
        // old item selected, so later failures in the same test may be mere consequences of a
        // missing text.
        ASSERT_GE(i, 0) << Text.toStdString();
        C->setCurrentIndex(i);
        // Qt sends activated only when a user picks an item; setCurrentIndex alone sends just the
        // index change. The signal is emitted by hand so that handlers bound to a user's choice
        // run too.
        emit C->activated(i);
    }

    bvxtest::PGconnPtr db;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<bvxtest::SinkGuard> sink;
    // Set answer before the action that asks, and clear seen after checking it. The answer stays
    // in force for later questions until it is changed.
    std::unique_ptr<BoxAnswers> boxes;
};

// Each of the three cases is checked for four kinds of object, twelve checks in all: the
// notifications are on only when the feature is "1" and the right to view is not taken away. The
// kind of object must make no difference.
TEST_F(TframeNotificationsTest, IsEnabledFollowsTheFeatureAndTheViewRight)
{
    struct Case
    {
        const char *Name;
        const char *Feature;
        bool Revoke;
        bool Expected;
    };
    const Case cases[] = {
        {"feature on, right given", "1", false, true},
        {"feature off", "0", false, false},
        {"no right to view", "1", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The feature is changed through the second session, behind the application's back, so the
        // feature and permission states are reset before IsEnabled is asked again. Without the
        // resets a case could be judged by the values of the case before it.
        Sql(std::string("update client_side_features set value = '") + c.Feature + "' where name = 'SEND_NOTIFICATIONS'");
        TbvxFeatures::Reset();
        TbvxPermissions::Reset();
        TbvxPermissions::Allow(Notifications(), avView, QString(), true);
        // The right was just given in the line above; this record with false takes it away again.
        // The order matters, since the case is meant to show that a refusal for the container wins
        // over the general permission.
        if (c.Revoke)
            CurrentDatabase()->FindContainer(u"user_permissions"_qs)->AddRecord({u"notifications"_qs, u"B"_qs, false});
        for (TNotificationObject o : {noClient, noContract, noAccount, noSrvGroup})
            EXPECT_EQ(TframeNotifications::IsEnabled(o), c.Expected) << int(o);
    }
}

// The same steps run for a client and for a contract of that client, so the expected sets differ
// only in the column that is compared. The contract round also proves that the client's id is
// found through the contract.
TEST_F(TframeNotificationsTest, TheListOfAClientOrAContractShowsItsOwnNotificationsOnly)
{
    const qint64 client = DemoClient("EX-2005");
    const qint64 contract = Contract("CNT-2005");
    struct Case
    {
        const char *Name;
        TNotificationObject Object;
        qint64 Id;
        std::string Where;
    };
    const Case cases[] = {
        {"client", noClient, client, "client_id = " + std::to_string(client)},
        {"contract", noContract, contract, "contract_id = " + std::to_string(contract)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TframeNotifications *f = TframeNotifications::CreateParented(host.get(), host.get(), nullptr, nullptr, c.Id, c.Object);
        f->Refresh();
        const QList<qint64> expected = DbIds(c.Where);
        // Guards the comparison below: with no demo rows, an empty list would equal an empty
        // expectation and the case would prove nothing. It also makes the later access to record 0
        // valid.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(Ids(f), expected);
        EXPECT_FALSE(CurrentDBConnection()->InTransaction()) << "a reload leaves no transaction open";
        EXPECT_TRUE(f->acNew->isVisible());
        EXPECT_FALSE(f->cbNotificationObject->isEnabled()) << "the object is the card's";
        // The client's id joins the rows that belong to the client through the contract.
        EXPECT_EQ(f->Container()->FieldByName(u"notif_client_id"_qs)->AsInt64(f->Container()->Records()->At(0)), client);
        // The frame is a child of host, which would delete it only in TearDown. Deleting it here
        // ends it before the next round puts another one on the same host.
        delete f;
    }
    // A client frame follows the client the card shows.
    TframeNotifications *f = TframeNotifications::CreateParented(host.get(), host.get(), nullptr, nullptr, client, noClient);
    f->Refresh();
    const qint64 other = DemoClient("EX-2006");
    // No Refresh follows, so the check below also requires UpdateClient to reload the rows itself.
    // The frame was filled for the first client before, which makes a list that was simply left
    // alone visible as a failure.
    f->UpdateClient(other);
    EXPECT_EQ(Ids(f), DbIds("client_id = " + std::to_string(other)));
    delete f;
}

// Here the frame is not tied to a client or contract: it is placed, initialised and opened by
// hand, and the object filter is free to change. Every filter is checked by the ids it leaves, and
// the first two also by the SQL condition built for them.
TEST_F(TframeNotificationsTest, TheFiltersOfTheAllModeNarrowTheList)
{
    TframeNotifications f(host.get());
    // The frame is a local variable although host is its Qt parent. Its destructor runs at the end
    // of the test and takes it out of host's children, so host does not delete it a second time.
    TswDataFrame::PlaceOn(&f, host.get());
    f.Init();
    f.Open();
    f.SetNotificationObject(noNull);
    // noNull sets no condition on the object, and what remains is the rule that subscriptions do
    // not belong in this list. With noClient the object is added as a named parameter; the table
    // stores it as 2 for a client and 1 for a contract, as the expected conditions below show.
    EXPECT_EQ(f.BuildFilterCondition(), u"n.subscribe_type is null"_qs);
    f.Refresh();
    EXPECT_EQ(Ids(&f), DbIds("subscribe_type is null"));
    f.SetNotificationObject(noClient);
    EXPECT_EQ(f.BuildFilterCondition(), u"n.notification_object = :notification_object and n.subscribe_type is null"_qs);
    f.Refresh();
    EXPECT_EQ(Ids(&f), DbIds("notification_object = 2 and subscribe_type is null"));
    // Another object clears the type filter and offers that object's types.
    EXPECT_EQ(f.cbNotificationType->findText(u"Порог по договору"_qs), -1);
    f.SetNotificationObject(noContract);
    EXPECT_GE(f.cbNotificationType->findText(u"Порог по договору"_qs), 0);
    EXPECT_EQ(f.cbNotificationType->findText(u"Информация клиенту"_qs), -1);
    // Index 2 of the client type box has to match the rows whose client has physical = 0. The
    // expected set finds that client with get_client_id, because a contract notification need not
    // carry a client_id of its own.
    f.cmbClientType->setCurrentIndex(2);
    f.Refresh();
    EXPECT_EQ(Ids(&f), DbIds("notification_object = 1 and subscribe_type is null and exists (select 1 from clients c "
                             "where c.client_id = bvx_notifications.get_client_id(notification_id) and c.physical = 0)"));
}

// One notification goes through its whole life in one frame: created with a schedule, edited with
// the schedule cleared, then deleted. The steps depend on each other through created, the id taken
// from the first card, and after each step the tables are read from the second session.
TEST_F(TframeNotificationsTest, TheCardCreatesEditsAndDeletesANotificationWithItsScheduleAndTemplate)
{
    const qint64 contract = Contract("CNT-2002");
    TframeNotifications *f = TframeNotifications::CreateParented(host.get(), host.get(), nullptr, nullptr, contract, noContract);
    f->Refresh();
    const QList<qint64> before = Ids(f);
    qint64 created = 0;
    // ShowCard takes the place of showing the card to a user. It is called while acNewExecute
    // runs, so capturing locals by reference is sound, and its true result tells the frame that
    // the card was accepted.
    f->ShowCard = [&](TfrmNotification *card) {
        card->show();
        EXPECT_FALSE(card->cbNotificationObject->isEnabled());
        Choose(card->cmbNotificationType, u"Порог по договору"_qs);
        // An empty template takes the type's default from the database.
        EXPECT_TRUE(card->memMsgTemplate->toPlainText().startsWith(u"Уважаемый %CLIENT_NAME%! Начисления"_qs))
            << card->memMsgTemplate->toPlainText().toStdString();
        EXPECT_TRUE(card->sbDefaultTemplate->isChecked());
        EXPECT_TRUE(card->pnlThreshold->isVisibleTo(card));
        EXPECT_TRUE(card->pnlThresMode->isVisibleTo(card));
        Choose(card->cmbSeverity, u"Предупреждение"_qs);
        card->memAddresses->setPlainText(u"buh@example.ru"_qs);
        // The text uses a point as the decimal sign. Further down the database itself compares the
        // stored value with 1500.25, so the check does not depend on how many decimals the column
        // prints.
        card->edThreshold->setText(u"1500.25"_qs);
        // The schedule: every 2 hours from a given time.
        card->ShowScheduleDialog = [](TfrmNotificationSchedule *d) {
            d->rbRepeat->setChecked(true);
            d->edStartTime->setDateTime(QDateTime(QDate(2026, 12, 20), QTime(8, 0)));
            d->edRepeatEachQuant->setValue(2);
            d->cbRepeatEachQuantType->setCurrentIndex(d->cbRepeatEachQuantType->findText(u"час"_qs));
            // SaveData does here what accepting the dialog would do: it moves the controls' values
            // into the schedule record. Returning true without it would tell the card that the
            // dialog was accepted with nothing taken over.
            d->SaveData();
            return true;
        };
        card->acNotificationScheduleExecute();
        EXPECT_TRUE(card->ScheduleCreated());
        EXPECT_EQ(card->edSchedule->text(), u"с 20.12.2026 08:00:00 каждые 2 час"_qs);
        card->SaveData();
        // The id is read from the card's record after SaveData, when the notification has been
        // written. It is kept in the outer variable because the card is reachable only inside this
        // hook.
        created = card->Container()->FieldByName(u"notification_id"_qs)->AsInt64(card->Record());
        return true;
    };
    f->acNewExecute();
    // Proves two things at once: the hook was really called, and the saved record has a key.
    // Without it the queries below would look for notification 0 and fail with less telling
    // messages.
    ASSERT_GT(created, 0);
    // Seen from another session: the row, its object and its schedule.
    EXPECT_EQ(Q("select concat_ws('|', notification_type, notification_object, contract_id, severity, addresses, "
                "threshold = 1500.25, notification_state, client_id is null) from notifications where notification_id = "
                + std::to_string(created)),
              "CONTRACT_THRES|1|" + std::to_string(contract) + "|WARNING|buh@example.ru|t|Created|t");
    // The expected text reads: mode 2 for repeating, the start time, unit 1 for "час", every 2 of
    // them, no period window. concat_ws leaves out nulls together with their separator, so an
    // unset column would shorten the string and fail the comparison.
    EXPECT_EQ(Q("select concat_ws('|', schedule_type, start_time, repeat_each_quant_type, repeat_each_quant, in_period) "
                "from notification_schedule where notification_id = " + std::to_string(created)),
              "2|2026-12-20 08:00:00|1|2|0");
    // The frame is not refreshed by the test here, so acNewExecute itself must bring the new row
    // into the list. The size check beside it rules out a row that appears twice or displaces
    // another one.
    EXPECT_TRUE(Ids(f).contains(created));
    EXPECT_EQ(Ids(f).size(), before.size() + 1);

    // Edit: other addresses, and the schedule cleared leaves a row of mode "нет".
    f->Locate(created);
    f->ShowCard = [&](TfrmNotification *card) {
        card->show();
        EXPECT_EQ(card->memAddresses->toPlainText(), u"buh@example.ru"_qs);
        EXPECT_EQ(card->edSchedule->text(), u"с 20.12.2026 08:00:00 каждые 2 час"_qs);
        card->memAddresses->setPlainText(u"buh@example.ru;director@example.ru"_qs);
        card->acClearScheduleExecute();
        EXPECT_EQ(card->edSchedule->text(), u"(нет)"_qs);
        card->SaveData();
        return true;
    };
    // The edit works on the current row, which is why Locate comes before it. The hook was
    // replaced as well; with the old one in place the card would be filled as a new notification
    // again.
    f->acEditExecute();
    EXPECT_EQ(Q("select addresses from notifications where notification_id = " + std::to_string(created)),
              "buh@example.ru;director@example.ru");
    // Count and mode are read together as "1:0". Clearing must change the existing schedule row to
    // mode 0; a deleted row would give count 0, and a second row added beside the old one would
    // give count 2.
    EXPECT_EQ(Q("select count(*) || ':' || min(schedule_type) from notification_schedule where notification_id = "
                + std::to_string(created)),
              "1:0");

    // Delete after the question, with everything that hangs on the notification.
    f->Locate(created);
    {
        // The default answer is Cancel, so the deletion goes through only because OK is set first.
        // The question is then removed from seen, or TearDown would report it.
        boxes->answer = mrOk;
        f->acDeleteExecute();
        ASSERT_EQ(boxes->seen.size(), 1);
        EXPECT_TRUE(boxes->seen[0].Text.contains(u"Вы действительно хотите удалить выделенные записи?"_qs));
        boxes->seen.clear();
    }
    EXPECT_EQ(Q("select count(*) from notifications where notification_id = " + std::to_string(created)), "0");
    EXPECT_EQ(Q("select count(*) from notification_schedule where notification_id = " + std::to_string(created)), "0");
    EXPECT_FALSE(Ids(f).contains(created));
    delete f;
}

// The frame stands on the page of a card that owns the transaction. Saving a notification there
// must write it without committing, and the fate of the row is decided by the commit or rollback
// of the card, which the test performs itself.
TEST_F(TframeNotificationsTest, OnACardsPageTheWritesWaitForTheCard)
{
    const qint64 contract = Contract("CNT-2002");
    for (const bool cardOk : {false, true}) {
        SCOPED_TRACE(cardOk ? "card saved" : "card cancelled");
        TframeNotifications *f =
            TframeNotifications::CreateParented(host.get(), host.get(), nullptr, nullptr, contract, noContract);
        // This switch makes the frame's writes part of a transaction somebody else ends. Without
        // it a notification would stay in the database although the surrounding card was
        // cancelled.
        f->FInHostTransaction = true;
        // Each round has an address of its own, so the count below finds only the row of that
        // round and the outcome of the first cannot be mistaken for that of the second.
        const std::string addresses = cardOk ? "kept@example.ru" : "dropped@example.ru";
        f->ShowCard = [&](TfrmNotification *card) {
            card->show();
            Choose(card->cmbNotificationType, u"Порог по договору"_qs);
            Choose(card->cmbSeverity, u"Предупреждение"_qs);
            card->memAddresses->setPlainText(QString::fromStdString(addresses));
            card->edThreshold->setText(u"10"_qs);
            card->SaveData();
            return true;
        };
        f->acNewExecute();
        TbuDBConnection *c = CurrentDBConnection();
        const std::string count = "select count(*) from notifications where addresses = '" + addresses + "'";
        // The second session cannot see uncommitted rows, so 0 here says only that nothing was
        // committed. The assertion on the open transaction completes the check: the row is pending
        // and not simply lost.
        EXPECT_EQ(Q(count), "0") << "nothing committed before the card";
        ASSERT_TRUE(c->InTransaction() || c->InWriteTransaction()) << "the card's transaction holds it";
        // Flags and deletes of the page are steps of the same work.
        f->Refresh();
        EXPECT_TRUE(c->InTransaction() || c->InWriteTransaction()) << "a reload commits nothing";
        // Plays the part of the card's own ending. After the commit the count is 1, after the
        // rollback it is 0, and either way no transaction is left open for the next round.
        if (cardOk)
            c->Commit();
        else
            c->Rollback();
        EXPECT_EQ(Q(count), cardOk ? "1" : "0");
        delete f;
    }
}

TEST_F(TframeNotificationsTest, AFailingDependentWriteLeavesNothingAndKeepsTheCardOpenWithWhatWasTyped)
{
    // The schedule table refuses every row: the notification written before it must go back too.
    Sql("create function brovix.test_refuse_schedule() returns trigger language plpgsql as "
        "$$ begin raise exception 'schedule refused'; end $$");
    // The trigger fires before each insert and raises an error, so the notification itself is
    // accepted and only its schedule, written after it, fails. That is the moment at which a row
    // without its schedule could be left behind.
    Sql("create trigger test_refuse before insert on notification_schedule for each row "
        "execute function brovix.test_refuse_schedule()");
    const qint64 client = DemoClient("EX-2003");
    TbuDataContainer *c = Notifications();
    // The container is narrowed to this client before the insert begins. The card is then built
    // without a frame, so the test itself sets the client and the object that a frame would have
    // given the new record.
    c->SQLCheckUp(true, true, QStringLiteral("n.client_id = %1").arg(client));
    TbuRecord r = c->UserInsert();
    c->FieldByName(u"client_id"_qs)->SetAsVariant(r, QVariant::fromValue<qlonglong>(client));
    c->FieldByName(u"notification_object"_qs)->SetAsVariant(r, QVariant::fromValue<qlonglong>(2));
    TfrmNotification card(nullptr, c);
    // The card runs with sqoCommit, so it ends its transaction itself, unlike a card on a page
    // whose owner commits. The checks after OK therefore expect either everything committed or
    // nothing.
    card.preload({}, sqoCommit);
    card.show();
    Choose(card.cmbNotificationType, u"Информация клиенту"_qs);
    Choose(card.cmbSeverity, u"Критично"_qs);
    card.memAddresses->setPlainText(u"me@example.ru"_qs);
    card.memMsgTemplate->setPlainText(u"Текст, набранный вручную"_qs);
    card.ShowScheduleDialog = [](TfrmNotificationSchedule *d) {
        d->rbOnce->setChecked(true);
        d->SaveData();
        return true;
    };
    card.acNotificationScheduleExecute();
    {
        // A guard of its own answers the error message with OK inside this block. The message is
        // cleared before the block ends, since the list is shared with TearDown, which would
        // report it as unexpected.
        bvxtest::SinkGuard ok(IDOK);
        card.btnOk->click();
        ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty()) << "the error is shown";
        EXPECT_TRUE(bvxtest::Boxes::seen.last().Text.contains(u"schedule refused"_qs))
            << bvxtest::Boxes::seen.last().Text.toStdString();
        bvxtest::Boxes::seen.clear();
    }
    EXPECT_TRUE(card.isVisible()) << "the card stays open";
    // The record must still be in insert mode after the rollback. If the card had gone over to
    // editing, the second OK would try to update a row that no longer exists.
    EXPECT_EQ(c->UserEditMode(), uemInsert) << "in its mode";
    EXPECT_EQ(card.memMsgTemplate->toPlainText(), u"Текст, набранный вручную"_qs);
    EXPECT_EQ(c->FieldByName(u"addresses"_qs)->AsString(card.Record()), u"me@example.ru"_qs);
    EXPECT_FALSE(CurrentDBConnection()->InTransaction() && CurrentDBConnection()->InWriteTransaction());
    EXPECT_EQ(Q("select count(*) from notifications where client_id = " + std::to_string(client)), "0");
    // Once the table accepts rows again, the same OK saves it all.
    Sql("drop trigger test_refuse on notification_schedule");
    // Nothing is typed again before this second click, so the row and its schedule can come only
    // from what the card kept. The join finds exactly one pair, with mode 1 as chosen in the
    // dialog.
    card.btnOk->click();
    EXPECT_FALSE(card.isVisible());
    EXPECT_EQ(Q("select count(*) from notifications n join notification_schedule s using (notification_id) "
                "where n.client_id = " + std::to_string(client) + " and s.schedule_type = 1"),
              "1");
}

TEST_F(TframeNotificationsTest, TheScheduleDialogEnablesTheControlsOfItsModeAndStoresNoWindowOutsideRepeating)
{
    TbuDataContainer *s = CurrentDatabase()->FindContainer(u"notification_schedule"_qs);
    // The dialog works on a clone, so the test's inserts and cancels do not disturb the edit state
    // of the shared schedule container. Every insert is closed with UserCancel before the next one
    // starts.
    auto clone = s->CreateClone(QString(), u"_t"_qs, {}, QString());
    struct Case
    {
        const char *Name;
        int Mode;
        bool Start, Repeat, Period;
    };
    const Case cases[] = {
        {"none", 0, false, false, false},
        {"once", 1, true, false, false},
        {"repeating", 2, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TbuRecord r = clone->UserInsert();
        clone->FieldByName(u"notification_id"_qs)->SetAsVariant(r, QVariant::fromValue<qlonglong>(1));
        TfrmNotificationSchedule d(nullptr, clone.get());
        d.SetSuspended(true);
        d.show();
        // The period box is ticked before the mode is set, in all three cases. Only this makes the
        // later check meaningful: in mode 1 the tick is on, yet in_period must be stored as false,
        // and in mode 2 the same tick must be stored as true.
        d.chkInPeriod->setChecked(true);
        d.SetScheduleType(c.Mode);
        EXPECT_EQ(d.ScheduleType(), c.Mode);
        EXPECT_EQ(d.edStartTime->isEnabled(), c.Start);
        EXPECT_EQ(d.edRepeatEachQuant->isEnabled(), c.Repeat);
        EXPECT_EQ(d.pnlPeriod->isVisible(), c.Period);
        if (c.Start) {
            // The offered time is taken when the mode is set and compared a little later, so a
            // difference of up to 5 seconds either way is accepted. An exact comparison would fail
            // whenever the clock moved on between the two.
            EXPECT_LE(qAbs(d.edStartTime->dateTime().secsTo(QDateTime::currentDateTime())), 5) << "now is offered";
        }
        d.SaveData();
        EXPECT_EQ(clone->FieldByName(u"schedule_type"_qs)->AsInt64(d.CurRecord()), c.Mode);
        EXPECT_EQ(clone->FieldByName(u"in_period"_qs)->AsBool(d.CurRecord()), c.Mode == 2);
        clone->UserCancel();
    }
    // The offsets count in the next finer unit; the period list has no seconds.
    TbuRecord r = clone->UserInsert();
    clone->FieldByName(u"notification_id"_qs)->SetAsVariant(r, QVariant::fromValue<qlonglong>(1));
    TfrmNotificationSchedule d(nullptr, clone.get());
    d.SetScheduleType(2);
    EXPECT_EQ(d.cbPeriodQuantType->findText(u"секунда"_qs), -1);
    d.cbPeriodQuantType->setCurrentIndex(d.cbPeriodQuantType->findText(u"день"_qs));
    EXPECT_EQ(d.lblStartOffsetUnit->text(), u"час"_qs);
    d.cbPeriodQuantType->setCurrentIndex(d.cbPeriodQuantType->findText(u"минута"_qs));
    EXPECT_EQ(d.lblEndOffsetUnit->text(), u"секунда"_qs);
    // Leaving the repeating mode hides the period panel and coming back shows it. The height is
    // compared after three such rounds, so that even a small error in each resize would add up and
    // be noticed.
    const int h = d.height();
    for (int i = 0; i < 3; ++i) {
        d.SetScheduleType(0);
        d.SetScheduleType(2);
    }
    EXPECT_EQ(d.height(), h);
    clone->UserCancel();
}

TEST_F(TframeNotificationsTest, ChangingTheTypeOverATypedTemplateAsksAndCancelPutsTheTypeBack)
{
    TbuDataContainer *c = Notifications();
    // A condition that is never true loads no rows, so the card starts from an empty container and
    // the inserted record is the only one in it.
    c->SQLCheckUp(true, true, u"1 = 0"_qs);
    TbuRecord r = c->UserInsert();
    c->FieldByName(u"contract_id"_qs)->SetAsVariant(r, QVariant::fromValue<qlonglong>(Contract("CNT-2003")));
    c->FieldByName(u"notification_object"_qs)->SetAsVariant(r, QVariant::fromValue<qlonglong>(1));
    TfrmNotification card(nullptr, c);
    card.preload({}, sqoCommit);
    card.show();
    Choose(card.cmbNotificationType, u"Порог по договору"_qs);
    card.memMsgTemplate->setPlainText(u"Мой текст"_qs);
    // Switching the default off marks the text as the user's own. The question must appear for
    // such a text, because changing the type would otherwise throw it away silently.
    card.sbDefaultTemplate->setChecked(false);
    {
        // On Cancel both the type and the text must be as before. Putting the old type back is
        // itself a change of the combo, so the count of one question also proves that the
        // restoring does not ask again.
        boxes->answer = mrCancel;
        Choose(card.cmbNotificationType, u"Информация по договору"_qs);
        ASSERT_EQ(boxes->seen.size(), 1);
        EXPECT_TRUE(boxes->seen[0].Text.startsWith(u"Текст шаблона будет очищен."_qs));
        boxes->seen.clear();
    }
    EXPECT_EQ(card.cmbNotificationType->currentText(), u"Порог по договору"_qs);
    EXPECT_EQ(card.memMsgTemplate->toPlainText(), u"Мой текст"_qs);
    {
        // The same choice again, now accepted: one question, the text cleared and the threshold
        // panel gone. This works only because Cancel really put the old type back; otherwise the
        // second choice would not be a change.
        boxes->answer = mrYes;
        Choose(card.cmbNotificationType, u"Информация по договору"_qs);
        EXPECT_EQ(boxes->seen.size(), 1);
        boxes->seen.clear();
    }
    EXPECT_TRUE(card.memMsgTemplate->toPlainText().isEmpty());
    EXPECT_FALSE(card.pnlThreshold->isVisibleTo(&card)) << "a plain contract notification has no threshold";
    card.close();
    c->UserCancel();
}

// In group editing each field has a box that says whether it is to be changed. All governed
// controls start disabled, and saving an empty card must be possible, since an untouched field
// means leaving the rows' values alone.
TEST_F(TframeNotificationsTest, GroupEditStartsWithEveryGovernedControlDisabledAndNothingRequired)
{
    auto clone = Notifications()->CreateClone(QString(), u"_group"_qs, {}, QString());
    TbuRecord r = clone->UserInsert();
    clone->FieldByName(u"notification_object"_qs)->SetAsVariant(r, QVariant::fromValue<qlonglong>(2));
    TfrmNotification card(nullptr, clone.get());
    TParentData pd;
    pd.ViewMode = 2;
    card.preload(pd, sqoCommit);
    card.SetGroupOperationsMode(ngopmEdit);
    card.show();
    EXPECT_EQ(card.windowTitle(), u"Групповое изменение выбранных оповещений"_qs);
    EXPECT_TRUE(card.pnlCreateOptions->isVisible());
    for (auto &[tag, box] : card.ChangeBoxes) {
        SCOPED_TRACE(box->objectName().toStdString());
        // isHidden reports only the widget's own state, while isVisible would also be false for a
        // box on a tab page that is not in front. Tag 23 is the one box expected to be hidden
        // here.
        EXPECT_EQ(!box->isHidden(), tag != 23) << "the reset box needs debug level 2";
    }
    EXPECT_FALSE(card.cmbNotificationType->isEnabled());
    EXPECT_FALSE(card.cmbSeverity->isEnabled());
    EXPECT_FALSE(card.memAddresses->isEnabled());
    // In group mode the card collects only: nothing is written, nothing is required.
    card.SaveData();
    // The record is still in insert mode, which shows that SaveData returned without writing it.
    // The missing type, severity and addresses did not stop it either: a complaint would be left
    // in the recorders and fail the test.
    EXPECT_EQ(clone->UserEditMode(), uemInsert);
    // Tag 4 belongs to the severity. Ticking its box must enable the combo at once, without saving
    // or reopening the card.
    card.ChangeBoxes[4]->setChecked(true);
    EXPECT_TRUE(card.cmbSeverity->isEnabled());
    card.close();
    clone->UserCancel();
}

TEST_F(TframeNotificationsTest, ATemplateWithoutAGroupStoresNoneAndShowsItsTypeUnderItsObject)
{
    TframeNotificationTemplates f(host.get());
    TswDataFrame::PlaceOn(&f, host.get());
    f.Init();
    f.Open();
    TbuDataContainer *t = f.Container();
    // The editor takes its record from the frame's container, so the insert has to be open before
    // the editor is built. Later in the test UserEdit precedes the second editor for the same
    // reason.
    TbuRecord r = t->UserInsert();
    {
        TfrmNotificationTemplate e(&f);
        e.show();
        // The day groups are a list of the metadata, but the templates have no lookup of them.
        ASSERT_NE(t->Database()->FindContainer(u"day_groups"_qs), nullptr);
        EXPECT_TRUE(e.cmbDayGroup->isHidden());
        // One entry is tolerated because the list may hold an empty item; what matters is that no
        // real types are offered until an object is chosen.
        EXPECT_EQ(e.cmbType->count() <= 1, true) << "no object, no types";
        e.cmbObjName->setCurrentIndex(e.cmbObjName->findText(u"Клиент"_qs));
        EXPECT_GE(e.cmbType->findText(u"Личный счет"_qs), 0);
        EXPECT_EQ(e.cmbType->findText(u"Порог по договору"_qs), -1);
        e.cmbType->setCurrentIndex(e.cmbType->findText(u"Личный счет"_qs));
        EXPECT_EQ(e.cmbClientGroup->currentText(), u"( все группы )"_qs);
        e.edHeader->setText(u"Личный счет"_qs);
        e.memTemplate->setPlainText(u"Ваш личный счет пополнен."_qs);
        e.btnOk->click();
        EXPECT_FALSE(e.isVisible());
    }
    Q_UNUSED(r);
    // The text "( все группы )" in the combo stands for no group at all and must be stored as
    // null, not as some group's id. The same is expected of the service class.
    EXPECT_EQ(Q("select concat_ws('|', notif_template, client_group_id is null, service_class is null) "
                "from notification_templates where notification_type = 'PERSONAL_ACCOUNT'"),
              "Ваш личный счет пополнен.|t|t");
    // A stored template opens with its type under its object.
    t->SQLCheckUp(true, true);
    TbuRecord stored = nullptr;
    ASSERT_TRUE(t->Locate(t->FieldByName(u"notification_type"_qs), u"ACCOUNT_STATE"_qs, stored));
    // Opening the stored template has to work backwards: the record holds only the type, and the
    // editor must find the object that type belongs to before it can show the type in the filtered
    // list.
    t->UserEdit(stored);
    TfrmNotificationTemplate e(&f);
    e.show();
    EXPECT_EQ(e.cmbObjName->currentText(), u"Балансовый счет"_qs);
    EXPECT_EQ(e.cmbType->currentText(), u"Состояние баланса"_qs);
    e.close();
}

// Sending by hand only passes messages to the mail queue, so the notification must end in
// "Process" with sent still null. The test walks through nothing marked, one marked message that
// is queued, and one that cannot be queued for want of addresses.
TEST_F(TframeNotificationsTest, ManualSendingQueuesTheMarkedMessagesAndNeverCallsThemSent)
{
    const qint64 contract = Contract("CNT-2005");
    TframeNotifications *f = TframeNotifications::CreateParented(host.get(), host.get(), nullptr, nullptr, contract, noContract);
    f->Refresh();
    const std::string where = "contract_id = " + std::to_string(contract);
    // Nothing marked: a warning, nothing queued.
    f->acSendNotificationsExecute();
    ASSERT_EQ(boxes->seen.size(), 1);
    EXPECT_TRUE(boxes->seen[0].Text.startsWith(u"Вы не отметили для оповещения ни одной записи"_qs));
    boxes->seen.clear();
    boxes->answer = mrOk;
    // Marking works on the current row, so the row is chosen first. The mark is then looked for
    // under mark_owner(), as marks are kept for each user separately.
    f->SetCurrentRecord(f->Container()->Records()->At(0));
    f->acResetCheckedExecute(1);
    // The mark is this user's own.
    EXPECT_EQ(Q("select count(*) from notification_marks m join notifications n using (notification_id) "
                "where m.personal_id = bvx_notifications.mark_owner() and n." + where), "1");
    const std::string queuedBefore = Q("select count(*) from mail_queue");
    f->acSendNotificationsExecute();
    // The recorder was last cleared before the marking, so the count covers both actions. The last
    // box is the question about sending, which means no summary follows when every marked message
    // was passed on.
    EXPECT_EQ(boxes->seen.size(), 2);
    EXPECT_TRUE(boxes->seen.last().Text.contains(u"Отослать отмеченные оповещения?"_qs));
    boxes->seen.clear();
    // Handed over: in progress, unmarked, not sent; the mail waits in the queue with its text filled.
    EXPECT_EQ(Q("select string_agg(concat_ws('|', notification_state, coalesce(is_checked, 0), sent is null), ',') "
                "from notifications where " + where),
              "Process|0|t");
    // Compared with the count taken before, because the queue may already hold other mails. The
    // next check reads the newest entry, and a position of 0 means that the placeholder no longer
    // occurs in the text.
    EXPECT_EQ(std::stoi(Q("select count(*) from mail_queue")), std::stoi(queuedBefore) + 1);
    EXPECT_EQ(Q("select concat_ws('|', q.process_state, q.mail_list, position('%CLIENT_NAME%' in q.message) = 0) "
                "from mail_queue q order by q.mail_queue_id desc limit 1"),
              "queued|" + Q("select addresses from notifications where " + where) + "|t");
    EXPECT_EQ(Q("select count(*) from notification_outbox o join notifications n using (notification_id) where n." + where), "1");

    // A marked notification without addresses is skipped and named; it stays as it was.
    Sql("update notifications set addresses = null, notification_state = 'Created' where " + where);
    // The addresses were removed through the second session, so the frame still holds the old row
    // until it reloads. After the reload the current row is chosen anew and marked again, since
    // sending took the first mark away.
    f->Refresh();
    f->SetCurrentRecord(f->Container()->Records()->At(0));
    f->acResetCheckedExecute(1);
    boxes->seen.clear();
    f->acSendNotificationsExecute();
    // Now the question is followed by a summary, because one of the marked rows was left out. The
    // outbox count checked further down stays at 1: that is the entry of the earlier successful
    // sending.
    ASSERT_EQ(boxes->seen.size(), 2);
    EXPECT_TRUE(boxes->seen.last().Text.startsWith(u"Передано на отправку 0 из 1. Не отосланы: "_qs)) << boxes->seen.last().Text.toStdString();
    EXPECT_TRUE(boxes->seen.last().Text.contains(u"Не указаны адреса рассылки"_qs));
    EXPECT_EQ(Q("select notification_state from notifications where " + where), "Created");
    EXPECT_EQ(Q("select count(*) from notification_outbox o join notifications n using (notification_id) where n." + where), "1");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    boxes->seen.clear();

    // The flag for the periodic job follows the action's mark.
    f->SetCurrentRecord(f->Container()->Records()->At(0));
    // The switch reverses the stored flag: it goes from 1 to 0 here and back to 1 with the second
    // call. The action's own mark has to follow, or the menu would show the opposite of what is
    // stored.
    f->acSwitchFlagExecute(f->acIsEnabled, "is_enabled");
    boxes->seen.clear();
    EXPECT_EQ(Q("select is_enabled from notifications where " + where), "0");
    EXPECT_FALSE(f->acIsEnabled->isChecked());
    f->acSwitchFlagExecute(f->acIsEnabled, "is_enabled");
    boxes->seen.clear();
    EXPECT_EQ(Q("select is_enabled from notifications where " + where), "1");
    delete f;
}

// The tracking actions over the list's chosen rows: the check takes the queue's outcome without
// asking, stopping asks and puts the notification back to "Created"; clearing the history of a
// contract's list asks for the date and clears only the notifications that list holds.
TEST_F(TframeNotificationsTest, TheTrackingActionsAndTheHistoryClearingWorkOnTheListsRows)
{
    const qint64 contract = Contract("CNT-2005");
    const std::string where = "contract_id = " + std::to_string(contract);
    const std::string id = Q("select min(notification_id) from notifications where " + where);
    // Address and call type are set so that queue_notification has a mail to create. Its newest
    // mail is then set to "sent" directly, in place of the program that would deliver it, and the
    // frame does not yet know about either change.
    Sql("update notifications set addresses = 'ops@example.org', notification_call_type = 'Mail' where notification_id = " + id);
    Sql("select bvx_notifications.queue_notification(" + id + ")");
    Sql("update mail_queue set process_state = 'sent' where mail_queue_id = "
        "(select max(mail_queue_id) from notification_outbox where notification_id = " + id + ")");
    TframeNotifications *f = TframeNotifications::CreateParented(host.get(), host.get(), nullptr, nullptr, contract, noContract);
    f->Refresh();
    // Finds the row by its id and makes it current. It has to be called after each Refresh,
    // because the records loaded before are not to be relied on after a reload.
    auto focus = [&] {
        TbuDataContainer *c = f->Container();
        for (int i = 0; i < c->Records()->RecordCount(); ++i)
            if (c->FieldByName(u"notification_id"_qs)->AsInt64(c->Records()->At(i)) == std::stoll(id))
                f->SetCurrentRecord(c->Records()->At(i));
    };
    focus();
    f->acTrackExecute(false);
    EXPECT_TRUE(boxes->seen.isEmpty()) << "the check asks nothing";
    // Joining a boolean with || turns it into "true" or "false", unlike concat_ws, which gives "t"
    // or "f". Hence "Sent true": the state was taken from the queue and the time of sending was
    // filled in.
    EXPECT_EQ(Q("select notification_state || ' ' || (sent is not null) from notifications where notification_id = " + id), "Sent true");

    Sql("select bvx_notifications.queue_notification(" + id + ")");
    f->Refresh();
    focus();
    // Stopping is tried with Cancel first and must leave "Process" untouched. Only the second
    // call, with OK, may bring the row back to "Created".
    boxes->answer = mrCancel;
    f->acTrackExecute(true);
    ASSERT_EQ(boxes->seen.size(), 1);
    EXPECT_EQ(boxes->seen[0].Text, u"Изменить выбранные записи?"_qs);
    EXPECT_EQ(Q("select notification_state from notifications where notification_id = " + id), "Process") << "Cancel changes nothing";
    boxes->seen.clear();
    boxes->answer = mrOk;
    f->acTrackExecute(true);
    boxes->seen.clear();
    EXPECT_EQ(Q("select notification_state from notifications where notification_id = " + id), "Created");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());

    const std::string othersBefore = Q("select count(*) from notifications_history h join notifications n using (notification_id) "
                                       "where not n." + where);
    ASSERT_NE(Q("select count(*) from notifications_history where notification_id = " + id), "0");
    QString asked;
    f->AskHistoryDate = [&](const QString &Prompt, QDateTime &Before) {
        asked = Prompt;
        // The limit is set to tomorrow, so all history written during this test lies before it.
        // With the present moment as the limit, the newest entries could fall on either side.
        Before = QDateTime::currentDateTime().addDays(1);
        return true;
    };
    f->acClearHistoryExecute();
    EXPECT_TRUE(asked.endsWith(u"(с учетом текущих фильтров) клиента"_qs)) << asked.toStdString();
    EXPECT_EQ(Q("select count(*) from notifications_history h join notifications n using (notification_id) where n." + where), "0");
    EXPECT_EQ(Q("select count(*) from notifications_history h join notifications n using (notification_id) where not n." + where),
              othersBefore) << "the other notifications keep their history";
    EXPECT_GE(f->LastClearedHistoryRows, 2);
    // Cancel of the date clears nothing.
    f->AskHistoryDate = [](const QString &, QDateTime &) { return false; };
    // A real count of cleared rows cannot be negative. If -1 is still there after the action, the
    // clearing was never reached.
    f->LastClearedHistoryRows = -1;
    f->acClearHistoryExecute();
    EXPECT_EQ(f->LastClearedHistoryRows, -1);
    delete f;
}

// The transfer moves the chosen notifications of the first one's kind to the one object picked;
// several picked objects are refused, rows of another kind stay and are named, Cancel moves nothing.
TEST_F(TframeNotificationsTest, TheTransferMovesTheRowsOfOneKindToTheOneObjectPicked)
{
    const qint64 from = Contract("CNT-2005");
    const qint64 to = std::stoll(Q("select min(contract_id) from client_contracts where contract_id <> " + std::to_string(from)));
    // Inserts a notification that belongs to the contract for kind 1 or to the contract's client
    // for kind 2. The other column stays null, as each case expression has no else branch, and the
    // new id comes back through returning.
    auto make = [&](int AObject) {
        return std::stoll(Q("insert into notifications (notification_object, contract_id, client_id, notification_type) "
                            "select " + std::to_string(AObject) + ", case when " + std::to_string(AObject) + " = 1 then contract_id end, "
                            "case when " + std::to_string(AObject) + " = 2 then client_id end, 'CLIENT' from client_contracts "
                            "where contract_id = " + std::to_string(from) + " returning notification_id"));
    };
    const qint64 a = make(1), b = make(1), client = make(2);
    const std::string where = "notification_id in (" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(client) + ")";
    // Shows the owners as contract/client pairs in the order the rows were made. If the source
    // contract is 5 and its client 3, the three rows read "5/0 5/0 0/3" before the transfer, with
    // 0 for a null.
    const std::string owners = "select string_agg(coalesce(contract_id, 0)::text || '/' || coalesce(client_id, 0)::text, ' ' "
                               "order by notification_id) from notifications where " + where;
    const std::string before = Q(owners);
    auto was = TframeNotifications::TransferTargetPicker();
    // The picker is shared by all frames of the class, so it must be put back even when an
    // assertion leaves the test early. The destructor does that on every way out, and no later
    // test inherits a lambda whose captured locals are gone.
    struct Restore
    {
        TframeNotifications::TTransferTargetPicker P;
        ~Restore() { TframeNotifications::TransferTargetPicker() = P; }
    } restore{was};
    auto *f = new TframeNotifications(host.get());
    f->setParent(host.get());
    f->Init();
    f->ParentId = 0;
    f->Open();
    f->SetNotificationObject(noNull);
    f->Refresh();
    // Collects the records in the order of the wanted ids, not of the list. The first one becomes
    // the current row, which matters because the transfer takes the kind of object from it. The
    // size check catches an id that is not in the list.
    auto select = [&](const QList<qint64> &AIds) {
        std::vector<TbuRecord> rows;
        TbuField *id = f->Container()->FieldByName(u"notification_id"_qs);
        for (qint64 want : AIds)
            for (int i = 0; i < f->Container()->Records()->RecordCount(); ++i)
                if (id->AsInt64(f->Container()->Records()->At(i)) == want)
                    rows.push_back(f->Container()->Records()->At(i));
        ASSERT_EQ(rows.size(), size_t(AIds.size()));
        f->SetCurrentRecord(rows.front());
        f->Wrapper()->SelectRecords(rows);
    };
    struct Case
    {
        const char *Name;
        bool Ok;
        QList<qint64> Picked;
        int Boxes;
        bool Moved;
    } cases[] = {
        {"cancelled", false, {to}, 0, false},
        {"two objects picked", true, {to, from}, 1, false},
        {"one object, a client's row among them", true, {to}, 1, true},
    };
    int kind = -1;
    QList<qint64> offered;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Name);
        // AIds carries data both ways: it arrives with the choice to offer and leaves with the
        // choice made. The arriving value is saved before it is overwritten, for the check after
        // the loop.
        TframeNotifications::TransferTargetPicker() = [&](QWidget *, int AObject, QList<qint64> &AIds) {
            kind = AObject;
            offered = AIds;
            AIds = k.Picked;
            return k.Ok;
        };
        select({a, b, client});
        f->acTransferExecute();
        EXPECT_EQ(kind, 1) << "the first row's kind";
        EXPECT_EQ(boxes->seen.size(), k.Boxes);
        if (k.Moved && !boxes->seen.isEmpty()) {
            // Two contract rows move and the client's row stays, hence 2 of 3 and one of another
            // kind. With a target contract 7 and client 3 the owners then read "7/0 7/0 0/3".
            EXPECT_EQ(boxes->seen[0].Text, u"Перенесено 2 из 3. Оповещения другого вида объекта не переносятся: 1."_qs);
        }
        boxes->seen.clear();
        const std::string t = std::to_string(to), c = Q("select client_id from client_contracts where contract_id = " + std::to_string(from));
        EXPECT_EQ(Q(owners), k.Moved ? t + "/0 " + t + "/0 0/" + c : before);
    }
    // The value offered in the third round is what was picked in the second. A choice is thus
    // remembered even when it was refused for holding two objects.
    EXPECT_EQ(offered, (QList<qint64>{to, from})) << "the last choice is offered again";
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    delete f;
    Sql("delete from notifications where " + where);
}

TEST_F(TframeNotificationsTest, ListShot)
{
    host->resize(900, 360);
    TframeNotifications *f =
        TframeNotifications::CreateParented(host.get(), host.get(), nullptr, nullptr, Contract("CNT-2005"), noContract);
    f->Refresh();
    f->SetCurrentRecord(f->Container()->Records()->At(0));
    host->show();
    bvxtest::SaveShot(host.get(), u"notifications_frame"_qs);
    delete f;
}

TEST_F(TframeNotificationsTest, CardShot)
{
    TframeNotifications *f =
        TframeNotifications::CreateParented(host.get(), host.get(), nullptr, nullptr, Contract("CNT-2005"), noContract);
    f->Refresh();
    // The first record is opened for editing right after this, so an empty list has to end the
    // test here.
    ASSERT_GT(f->Container()->Records()->RecordCount(), 0);
    TbuDataContainer *c = f->Container();
    c->UserEdit(c->Records()->At(0));
    TfrmNotification card(nullptr, c);
    card.preload({}, sqoCommit);
    card.show();
    const char *pages[] = {"notification_card_main", "notification_card_additional", "notification_card_codes"};
    for (int i = 0; i < 3; ++i) {
        // Each page is made visible before it is chosen, since the card may hide pages for some
        // notifications and a hidden page could not be pictured.
        card.PageControl->setTabVisible(i, true);
        card.PageControl->setCurrentIndex(i);
        bvxtest::SaveShot(&card, QString::fromLatin1(pages[i]));
    }
    card.close();
    delete f;
}

TEST_F(TframeNotificationsTest, ScheduleShot)
{
    TbuDataContainer *s = CurrentDatabase()->FindContainer(u"notification_schedule"_qs);
    auto clone = s->CreateClone(QString(), u"_shot"_qs, {}, QString());
    TbuRecord r = clone->UserInsert();
    clone->FieldByName(u"notification_id"_qs)->SetAsVariant(r, QVariant::fromValue<qlonglong>(1));
    clone->FieldByName(u"schedule_type"_qs)->SetAsVariant(r, QVariant::fromValue<qlonglong>(2));
    clone->FieldByName(u"in_period"_qs)->SetAsVariant(r, QVariant(true));
    // A fixed start time keeps the picture the same from run to run. Repeating mode and the period
    // flag are set in the record, so that the dialog opens with the period part showing.
    clone->FieldByName(u"start_time"_qs)->SetAsVariant(r, QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
    TfrmNotificationSchedule d(nullptr, clone.get());
    d.SetSuspended(true);
    d.show();
    bvxtest::SaveShot(&d, u"notification_schedule"_qs);
    clone->UserCancel();
}

} // namespace

namespace {

// The list of all notifications narrowed to a client group; the only-selected-groups mode and
// the periodic job's groups written from that choice.
class TframeNotificationsGroupsTest : public TframeNotificationsTest
{
protected:
    // A group that holds the clients of some notifications but not of all.
    qint64 Group()
    {
        // A group with clients on both sides is needed: one that holds everybody, or nobody, would
        // let a filter that does nothing or drops everything pass. coalesce counts a null answer
        // as not in the group, and min settles on one group if several fit.
        return std::stoll(Q("select min(g.client_group_id) from client_groups g where exists (select 1 from notifications n "
                            "where is_client_in_group(bvx_notifications.get_client_id(n.notification_id), g.client_group_id) = 1) "
                            "and exists (select 1 from notifications n where coalesce(is_client_in_group("
                            "bvx_notifications.get_client_id(n.notification_id), g.client_group_id), 0) = 0)"));
    }
};

TEST_F(TframeNotificationsGroupsTest, TheGroupFilterNarrowsTheListAndIsKeptInTheSettings)
{
    const qint64 g = Group();
    const std::string inGroup = "subscribe_type is null and is_client_in_group(bvx_notifications.get_client_id(notification_id), "
                                + std::to_string(g) + ") = 1";
    {
        TframeNotifications f(host.get());
        TswDataFrame::PlaceOn(&f, host.get());
        f.Init();
        f.Open();
        f.SetNotificationObject(noNull);
        f.SetCheckedClientGroups({g});
        EXPECT_NE(f.btnClientGroupFilter->text(), u"( все )"_qs);
        f.Refresh();
        EXPECT_EQ(Ids(&f), DbIds(inGroup));
        ASSERT_FALSE(Ids(&f).isEmpty());
        // The first frame is closed before it is destroyed and before the second is opened, so
        // that its choice is stored by the time the second one reads the settings.
        f.Close();
    }
    TframeNotifications f(host.get());
    TswDataFrame::PlaceOn(&f, host.get());
    f.Init();
    f.Open();
    EXPECT_EQ(f.CheckedClientGroups(), QList<qint64>{g}) << "the choice comes back with the settings";
    f.SetNotificationObject(noNull);
    f.Refresh();
    EXPECT_EQ(Ids(&f), DbIds(inGroup));
    // An empty list means no filter, not an empty result: the button returns to "( все )" and all
    // notifications without a subscription come back.
    f.SetCheckedClientGroups({});
    EXPECT_EQ(f.btnClientGroupFilter->text(), u"( все )"_qs);
    f.Refresh();
    EXPECT_EQ(Ids(&f), DbIds("subscribe_type is null"));
}

TEST_F(TframeNotificationsGroupsTest, TheOnlySelectedGroupsModeKeepsTheOtherOptionBitsAndTurnsTheMarksOff)
{
    // 6 is binary 110, so bit 0 is off while two other options are on. Switching the mode on must
    // give 7 and switching it off 6 again; code that stored a plain 1 or 0 would lose the other
    // two. The value is set before the frame opens and reads it.
    Sql("update notification_process_options set process_options = 6");
    TframeNotifications f(host.get());
    TswDataFrame::PlaceOn(&f, host.get());
    f.Init();
    f.Open();
    f.SetNotificationObject(noNull);
    f.Refresh();
    ASSERT_NE(f.Container()->Records()->RecordCount(), 0);
    f.SetCurrentRecord(f.Container()->Records()->At(0));
    EXPECT_FALSE(f.chbOnlySelGroups->isChecked());
    f.chbOnlySelGroups->click();
    EXPECT_EQ(Q("select process_options from notification_process_options"), "7");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction()) << "the switch is stored at once";
    // The action's state is worked out in its update handler, which is called by hand here so that
    // the check does not have to wait for the interface to do so. A current row is needed too,
    // otherwise the action could be disabled for another reason.
    f.acIsChecked->OnUpdate(f.acIsChecked);
    EXPECT_FALSE(f.acIsChecked->isEnabled()) << "marks do not count in the mode";
    EXPECT_FALSE(f.lbOnlySelGroups->isHidden());

    // Sending in the mode needs a group; the marks are not asked for.
    f.acSendNotificationsExecute();
    ASSERT_EQ(boxes->seen.size(), 1);
    EXPECT_EQ(boxes->seen[0].Text, u"Вы не выбрали для оповещения ни одной группы клиентов"_qs);
    boxes->seen.clear();
    f.SetCheckedClientGroups({Group()});
    // Only the wording of the question is of interest at this point. Cancel keeps the sending from
    // going on and changing the notifications.
    boxes->answer = mrCancel;
    f.acSendNotificationsExecute();
    ASSERT_EQ(boxes->seen.size(), 1);
    EXPECT_EQ(boxes->seen[0].Text, u"Отослать отмеченные (или только принадлежащие выбранным группам клиентов) оповещения?"_qs);
    boxes->seen.clear();
    {
        // The groups are chosen in the list of all notifications only: a card's list keeps its marks.
        std::unique_ptr<TframeNotifications> card(
            TframeNotifications::CreateParented(host.get(), host.get(), nullptr, nullptr, Contract("CNT-2005"), noContract));
        card->Refresh();
        ASSERT_NE(card->Container()->Records()->RecordCount(), 0);
        card->SetCurrentRecord(card->Container()->Records()->At(0));
        // The mode is still switched on in the database at this point, which is what gives the
        // check its sense: the card's list must ignore it and leave marking enabled.
        card->acIsChecked->OnUpdate(card->acIsChecked);
        EXPECT_TRUE(card->acIsChecked->isEnabled());
    }

    f.chbOnlySelGroups->click();
    EXPECT_EQ(Q("select process_options from notification_process_options"), "6") << "only bit 0 goes";
    f.acIsChecked->OnUpdate(f.acIsChecked);
    EXPECT_TRUE(f.acIsChecked->isEnabled());
    EXPECT_TRUE(f.lbOnlySelGroups->isHidden());
}

TEST_F(TframeNotificationsGroupsTest, TheJobsGroupsAreSavedAndClearedForTheListsObjectKindOnly)
{
    const qint64 g = Group();
    Sql("delete from notification_client_groups");
    // Every client group is entered for both kinds with incl_mode 1. The rows of kind 1 are the
    // control: their count is taken next and must be the same after every case.
    Sql("insert into notification_client_groups (client_group_id, notification_object, incl_mode) "
        "select client_group_id, o, 1 from client_groups, (values (1), (2)) v(o)");
    const std::string contractRows = Q("select count(*) from notification_client_groups where notification_object = 1");
    TframeNotifications f(host.get());
    TswDataFrame::PlaceOn(&f, host.get());
    f.Init();
    f.Open();
    f.SetNotificationObject(noClient);
    f.SetCheckedClientGroups({g});
    // The cases build on one another and must stay in this order. The first needs the full set
    // still in place, and the later ones start from what the one before left behind.
    struct Case { int Tag; bool Ok; QList<qint64> Groups; std::string Expected; };
    const Case cases[] = {
        {0, false, {g}, "many"},                      // Cancel writes nothing
        {0, true, {g}, std::to_string(g) + ":0"},     // the chosen group replaces the kind's rows
        {0, true, {}, ""},                            // no group: the kind is left without rows
        {1, true, {g}, ""},                           // clearing
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Tag * 10 + k.Ok);
        f.SetCheckedClientGroups(k.Groups);
        boxes->answer = k.Ok ? mrOk : mrCancel;
        // The case before leaves kind 2 without rows, so clearing would have nothing to remove.
        // One row is put in first, and the conflict clause lets that pass if the row is already
        // there.
        if (k.Tag == 1)
            Sql("insert into notification_client_groups (client_group_id, notification_object) values (" + std::to_string(g)
                + ", 2) on conflict do nothing");
        f.acSaveNotificationClientGroupsExecute(k.Tag);
        ASSERT_EQ(boxes->seen.size(), 1);
        boxes->seen.clear();
        const std::string rows = Q("select coalesce(string_agg(client_group_id || ':' || incl_mode, ','), '') "
                                   "from notification_client_groups where notification_object = 2");
        // "many" is a marker and not a value to compare: after Cancel the kind must still have one
        // row for each client group. In the saving case the expected ":0" also tells a newly
        // written row from the seeded ones, which carry 1.
        if (k.Expected == "many")
            EXPECT_EQ(Q("select count(*) from notification_client_groups where notification_object = 2"),
                      Q("select count(*) from client_groups"));
        else
            EXPECT_EQ(rows, k.Expected);
        EXPECT_EQ(Q("select count(*) from notification_client_groups where notification_object = 1"), contractRows)
            << "the other kinds keep their groups";
        EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    }
}

TEST_F(TframeNotificationsGroupsTest, GroupFilterShot)
{
    Sql("update notification_process_options set process_options = 1");
    host->resize(1100, 460);
    TframeNotifications f(host.get());
    TswDataFrame::PlaceOn(&f, host.get());
    f.Init();
    f.Open();
    f.SetNotificationObject(noNull);
    f.SetCheckedClientGroups({Group()});
    // The mode was set in the table directly, without a click on the box, so the controls that
    // depend on it are brought up to date here before the picture is taken.
    f.UpdateOnlySelGroups();
    f.Refresh();
    host->show();
    bvxtest::SaveShot(host.get(), u"notifications_group_filter"_qs);
}

} // namespace

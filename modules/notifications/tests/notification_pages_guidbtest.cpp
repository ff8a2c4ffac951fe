// The notification card's files and history pages over the demo database: a user makes a
// notification with a template, an attachment and a schedule, copies the schedule to other
// notifications of the list, sends it and sees its history; what the card lists, shows and
// writes of its files; shots of the two pages.
#include "notifications/notification_card.h"
#include "notifications/notification_pages.h"
#include "notifications/notification_schedule.h"
#include "notifications/notifications_frame.h"
#include "shell/html_pages_viewer.h"
#include "shell/html_view.h"
#include "treegrid/virtual_string_tree.h"
#include "ui/record_viewer.h"

#include "client_search_fixture.h"
#include "control_lists_boxes.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/vst_wrapper.h"
#include "session/features.h"
#include "session/permissions.h"
#include "session/session.h"

#include "message_boxes.h"
#include "shots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

using bvxtest::scalar;

// Shares the scheme of a renewed database, a separate connection for the checks and recorded
// message boxes. What it adds are helpers that read the lists and the record viewer as the user
// sees them, so the tests compare shown text with stored rows.
class NotificationPagesTest : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        // Each test edits the same demo notifications and groups: it begins from the template.
        bvxtest::renewTestDatabase();
        DemoDatabaseTest::SetUp();
        // A fatal failure in the base fixture does not end this function by itself. Going on
        // without a working database would hide the real cause behind later errors.
        if (HasFatalFailure())
            return;
        db = bvxtest::connectTestDb();
        TbvxPermissions::Reset();
        host = std::make_unique<QWidget>();
        host->resize(900, 420);
        sink = std::make_unique<bvxtest::SinkGuard>(IDCANCEL);
        // Questions are cancelled unless a test sets boxes->answer. Tests that change it to mrOk
        // affect each later question until they set it back.
        boxes = std::make_unique<BoxAnswers>(IDCANCEL);
    }
    void TearDown() override
    {
        // Messages that a test has checked must already be cleared from the record. Any left over
        // are reported one by one with their text.
        for (const TMessageBoxRequest &b : bvxtest::Boxes::seen)
            ADD_FAILURE() << "unexpected message: " << b.Text.toStdString();
        boxes.reset();
        sink.reset();
        host.reset();
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    std::string Q(const std::string &Sql) { return scalar(db.get(), Sql); }
    // The new tariffs announcement of client EX-2004 takes subscriptions (demo: groups 201 and 203).
    qint64 SubscribedNotification()
    {
        return std::stoll(Q("select n.notification_id from notifications n join clients c on c.client_id = n.client_id "
                            "where c.export_code = 'EX-2004' and n.subscribe_type is not null"));
    }
    // The subscription notifications in the list of all notifications (where they are edited), on
    // the given one.
    TframeNotifications *SubscriptionList(qint64 ANotification)
    {
        // This list is not bound to one client or contract as those from CreateParented are, which
        // is why the parent id is 0 and the view mode is set by hand. Locate comes after Refresh,
        // as it needs the rows loaded. The caller deletes the frame.
        auto *f = new TframeNotifications(host.get());
        f->setParent(host.get());
        f->Init();
        f->ParentId = 0;
        f->Open();
        f->SetNotificationsViewMode(nvmSubscribers);
        f->Refresh();
        f->Locate(ANotification);
        return f;
    }
    void Sql(const std::string &Sql) { bvxtest::exec(db.get(), Sql); }
    qint64 Contract(const std::string &Code)
    {
        // stoll throws when the answer is not a number, so a code that the demo data lacks ends
        // the test instead of passing on a wrong key.
        return std::stoll(Q("select contract_id from client_contracts where export_code = '" + Code + "'"));
    }
    // Returns void so that ASSERT can stop it before an index of -1 is used. The activated signal
    // is emitted by hand because setCurrentIndex does not send it, and the card's reactions to a
    // choice would not run.
    static void Choose(QComboBox *C, const QString &Text)
    {
        const int i = C->findText(Text);
        ASSERT_GE(i, 0) << Text.toStdString();
        C->setCurrentIndex(i);
        emit C->activated(i);
    }
    // The record viewer's rows (caption to value) as it shows them, for each record it is moved
    // to: AMoves > 0 steps forward, < 0 back, after the first look.
    static QList<QMap<QString, QString>> Viewed(const std::function<void()> &AView, int AMoves = 0)
    {
        QList<QMap<QString, QString>> seen;
        // The hook is shared by all viewers and refers to local variables here, so it must be set
        // before AView and removed after it. A viewer opened later would otherwise write into a
        // list that no longer exists.
        OnShowListRecord() = [&](TfrmViewRecordW *W) {
            W->show();
            EXPECT_EQ(W->windowTitle(), u"Значение записи"_qs);
            // The rows are read before each step and once after the last. With AMoves = 1 the maps
            // are taken at k = 0 and k = 1 with one step between, so two come back; with 0 there
            // is one. If AView opens no viewer the list is empty, and the callers check its size.
            for (int k = 0;; ++k) {
                QMap<QString, QString> rows;
                // Column 0 holds the caption and column 2 the value. Two rows with the same
                // caption would leave the later one in the map.
                for (PVirtualNode N = W->vstRecord->GetFirstNoInit(); N; N = W->vstRecord->GetNextSibling(N))
                    rows.insert(W->vstRecord->Text(N, 0), W->vstRecord->Text(N, 2));
                seen << rows;
                if (k == std::abs(AMoves))
                    break;
                // The buttons' own handlers are used, so the list behind the viewer moves along
                // and the tests can check its current row.
                AMoves > 0 ? W->btNextClick() : W->btPrevClick();
            }
            W->close();
        };
        AView();
        OnShowListRecord() = nullptr;
        return seen;
    }
    static QStringList Column(QTreeWidget *T, int AColumn)
    {
        // Reads the displayed text of the top-level rows in their shown order, so a comparison
        // also checks the sorting.
        QStringList s;
        for (int i = 0; i < T->topLevelItemCount(); ++i)
            s << T->topLevelItem(i)->text(AColumn);
        return s;
    }
    // A file the user picks from disk.
    QString DiskFile(const QString &AName, const QByteArray &AContent)
    {
        const QString path = QDir(files.path()).filePath(AName);
        // Writing truncates, so a name used twice gets the new content. The file is closed on
        // return, before a page can read it.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(AContent);
        return path;
    }

    bvxtest::PGconnPtr db;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<bvxtest::SinkGuard> sink;
    std::unique_ptr<BoxAnswers> boxes;
    QTemporaryDir files;
};

// Follows one notification from creation to its sent state. The first card creates it with a file
// and a schedule, the list copies the schedule to two others, the notification is sent, and a
// second card reads the outcome. Each stage works on what the one before it has committed.
TEST_F(NotificationPagesTest, ANotificationWithATemplateAFileAndAScheduleGivesItsScheduleToAGroupAndShowsItsHistory)
{
    Sql("update client_side_features set value = '1' where name = 'SEND_NOTIFICATIONS'");
    // The feature values are reset after the update, so that the next question about the feature
    // sees the new value.
    TbvxFeatures::Reset();
    const qint64 contract = Contract("CNT-2002");
    const std::string cid = std::to_string(contract);
    TframeNotifications *f = TframeNotifications::CreateParented(host.get(), host.get(), nullptr, nullptr, contract, noContract);
    f->Refresh();
    // The length is given because the data is binary: 17 characters up to the line break and two
    // control bytes make 19. They show that the content goes through as bytes and not as text.
    const QByteArray pdf("%PDF-1.4 invoice\n\x01\x02", 19);
    const QString invoice = DiskFile(u"Счет 12.pdf"_qs, pdf);
    qint64 created = 0;
    f->ShowCard = [&](TfrmNotification *card) {
        card->show();
        Choose(card->cmbNotificationType, u"Порог по договору"_qs);
        // The template text is filled in by the card as a reaction to the chosen type, which is
        // why Choose has to emit activated.
        EXPECT_TRUE(card->memMsgTemplate->toPlainText().startsWith(u"Уважаемый %CLIENT_NAME%! Начисления"_qs));
        Choose(card->cmbSeverity, u"Предупреждение"_qs);
        card->memAddresses->setPlainText(u"buh@example.ru"_qs);
        card->edThreshold->setText(u"700"_qs);
        // Stands in for the schedule dialog: it fills the controls and calls SaveData as OK would.
        // Returning true alone would leave the values in the controls.
        card->ShowScheduleDialog = [](TfrmNotificationSchedule *d) {
            d->rbRepeat->setChecked(true);
            d->edStartTime->setDateTime(QDateTime(QDate(2026, 12, 20), QTime(8, 0)));
            d->edRepeatEachQuant->setValue(3);
            d->cbRepeatEachQuantType->setCurrentIndex(d->cbRepeatEachQuantType->findText(u"час"_qs));
            d->SaveData();
            return true;
        };
        card->acNotificationScheduleExecute();
        // A new notification has no files and no history yet; the file is read when chosen.
        TNotificationFilesPage *page = card->tsNotificationFiles;
        EXPECT_EQ(page->lvFiles->topLevelItemCount(), 0);
        EXPECT_EQ(card->tsHistory->lvHistory->topLevelItemCount(), 0);
        page->ChooseFile = [&](QWidget *) { return invoice; };
        page->AddFile();
        EXPECT_EQ(Column(page->lvFiles, 0), QStringList{u"Счет 12.pdf"_qs});
        QFile::remove(invoice); // what goes is what was read, not what lies there later
        card->SaveData();
        // The key is known after SaveData and must be taken here, as the card and its record are
        // not available once the hook has returned.
        created = card->Container()->FieldByName(u"notification_id"_qs)->AsInt64(card->Record());
        return true;
    };
    f->acNewExecute();
    ASSERT_GT(created, 0);
    const std::string id = std::to_string(created);
    // PostgreSQL's md5 gives lowercase hexadecimal digits, the same form as toHex, so the content
    // is compared without reading the bytes back.
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(pdf, QCryptographicHash::Md5).toHex());
    EXPECT_EQ(Q("select concat_ws('|', file_name, file_source, is_generated, md5(rawdata)) from notification_files "
                "where notification_id = " + id),
              "Счет 12.pdf|1|1|" + md5.toStdString());
    // Type 2 is what the repeat button stored, and 3 is the value set in the dialog.
    EXPECT_EQ(Q("select schedule_type || '|' || repeat_each_quant from notification_schedule where notification_id = " + id),
              "2|3");

    // Two more notifications of the contract take the schedule, each a row and a key of its own.
    std::string others[2];
    for (std::string &o : others)
        o = Q("insert into notifications (notification_type, notification_object, contract_id, severity, addresses, "
              "msg_template) values ('CONTRACT_THRES', 1, " + cid + ", 'WARNING', 'x@example.ru', 'x') returning notification_id");
    // The two rows were added behind the list's back, so it has to be read again before they can
    // be selected.
    f->Refresh();
    std::vector<TbuRecord> chosen;
    TbuDataContainer *c = f->Container();
    for (int i = 0; i < c->Records()->RecordCount(); ++i) {
        const std::string rid = std::to_string(c->FieldByName(u"notification_id"_qs)->AsInt64(c->Records()->At(i)));
        if (rid == id || rid == others[0] || rid == others[1])
            chosen.push_back(c->Records()->At(i));
    }
    ASSERT_EQ(chosen.size(), 3u);
    // The current row is the source of the copy, and the selected rows are its targets. The
    // selection is made after Locate, and its size is checked again before the copy depends on it.
    f->Locate(created);
    f->Wrapper()->SelectRecords(chosen);
    ASSERT_EQ(f->SelectedRecords().size(), 3u);
    boxes->answer = mrOk;
    f->acCopyScheduleExecute();
    ASSERT_EQ(boxes->seen.size(), 1);
    // Three rows are selected, but the source does not count as its own target, so the question
    // names 2.
    EXPECT_TRUE(boxes->seen[0].Text.contains(u"(2)"_qs)) << boxes->seen[0].Text.toStdString();
    boxes->seen.clear();
    // Three rows with three different keys show that the schedule was copied and not shared. The
    // last two numbers are the type and the repeat count of the source.
    EXPECT_EQ(Q("select count(*) || '|' || count(distinct notification_schedule_id) || '|' || min(schedule_type) || '|' || "
                "min(repeat_each_quant) from notification_schedule where notification_id in (" + id + ", " + others[0] + ", "
                + others[1] + ")"),
              "3|3|2|3");
    // The copy must finish its own transaction. One left open would hold its locks and would carry
    // over into the next action on this connection.
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());

    // Sent by hand: the history shows the sending in progress until the queue's answer is asked.
    f->Wrapper()->SelectRecords({});
    f->Locate(created);
    f->acResetCheckedExecute(1);
    f->acSendNotificationsExecute();
    boxes->seen.clear();
    // Plays the part of the sending queue: its answer is written straight into the outbox, and the
    // program has not asked for it yet.
    Sql("update notification_outbox set process_state = 'sent' where notification_id = " + id);
    f->Locate(created);
    f->ShowCard = [&](TfrmNotification *card) {
        card->show();
        TNotificationHistoryPage *h = card->tsHistory;
        EXPECT_TRUE(card->PageControl->isTabVisible(card->PageControl->indexOf(h)));
        EXPECT_EQ(Column(h->lvHistory, 1), QStringList{u"В процессе"_qs});
        EXPECT_EQ(Column(h->lvHistory, 2), QStringList{QString()});
        EXPECT_EQ(Column(h->lvHistory, 3), QStringList{u"buh@example.ru"_qs});
        EXPECT_TRUE(h->btCheckResult->isEnabled());
        // Asking for the result reads the outbox and brings the history row and the list up to
        // date. The button then goes out, as no sending is left in progress.
        h->CheckResult();
        EXPECT_EQ(Column(h->lvHistory, 1), QStringList{u"Отослано"_qs});
        EXPECT_EQ(Column(h->lvHistory, 2), QStringList{u"Успешное оповещение"_qs});
        EXPECT_FALSE(h->btCheckResult->isEnabled());
        EXPECT_EQ(Column(card->tsNotificationFiles->lvFiles, 0), QStringList{u"Счет 12.pdf"_qs});
        // The card is cancelled, yet the stored state is expected to be "Sent" below: CheckResult
        // writes by itself and does not wait for OK.
        return false;
    };
    f->acEditExecute();
    EXPECT_EQ(Q("select notification_state from notifications where notification_id = " + id), "Sent");
    EXPECT_EQ(Q("select notification_state || '|' || notify_result from notifications_history where notification_id = " + id),
              "Sent|2");
    delete f;
}

// The same three notifications go through four edits in a row: a schedule with phone codes, a
// schedule with a file, clearing the schedule, and clearing the last sending time. The fourth
// notification is not selected, and it is part of the checks to show that nothing spills over.
TEST_F(NotificationPagesTest, AGroupEditGivesTheChosenNotificationsTheScheduleOrClearsItAndLeavesTheOthersAlone)
{
    const qint64 contract = Contract("CNT-2002");
    const std::string cid = std::to_string(contract);
    std::string ids[4];
    for (std::string &id : ids)
        id = Q("insert into notifications (notification_type, notification_object, contract_id, severity, addresses, "
               "msg_template, notification_call_type) values ('CONTRACT_THRES', 1, " + cid
               + ", 'WARNING', 'x@example.ru', 'x', 'Mail') returning notification_id");
    // One target has a schedule of its own already; the fourth is not chosen and keeps its own.
    for (const std::string &id : {ids[0], ids[3]})
        Sql("insert into notification_schedule (notification_id, schedule_type, start_time) values (" + id
            + ", 1, timestamp '2026-01-05 10:00')");
    TframeNotifications *f = TframeNotifications::CreateParented(host.get(), host.get(), nullptr, nullptr, contract, noContract);
    // Run before each edit, as the records have to come from the freshly read list. The fourth
    // notification is deliberately left out of the match.
    const auto select = [&] {
        f->Refresh();
        std::vector<TbuRecord> rows;
        TbuDataContainer *c = f->Container();
        for (int i = 0; i < c->Records()->RecordCount(); ++i) {
            const std::string rid = std::to_string(c->FieldByName(u"notification_id"_qs)->AsInt64(c->Records()->At(i)));
            if (rid == ids[0] || rid == ids[1] || rid == ids[2])
                rows.push_back(c->Records()->At(i));
        }
        ASSERT_EQ(rows.size(), 3u);
        f->Wrapper()->SelectRecords(rows);
    };
    const auto schedules = [&] {
        // concat_ws skips nulls, so a schedule without a start time ends after the repeat count.
        // That is why a cleared one reads "id:0:1" and not "id:0:1:".
        return Q("select string_agg(concat_ws(':', notification_id, schedule_type, repeat_each_quant, "
                 "to_char(start_time, 'YYYY-MM-DD HH24:MI')), ',' order by notification_id, notification_schedule_id) "
                 "from notification_schedule where notification_id in (" + ids[0] + ", " + ids[1] + ", " + ids[2] + ", "
                 + ids[3] + ")");
    };
    // Inserted with type 1 and no repeat count, which the table fills with 1; hence "1:1" before
    // the time.
    const std::string untouched = ids[3] + ":1:1:2026-01-05 10:00";
    const auto chooseSchedule = [](TfrmNotification *card) {
        // Checked first because the lookup below is dereferenced at once. The assertion leaves
        // this lambda, and the schedule then stays unchosen in the card.
        ASSERT_TRUE(card->ChangeBoxes.count(10));
        card->ChangeBoxes[10]->setChecked(true);
        // The schedule takes part in a group edit only when its box is ticked, and UpdateView
        // makes the card follow the box before the dialog is opened.
        card->UpdateView(card->ChangeBoxes[10]);
        card->ShowScheduleDialog = [](TfrmNotificationSchedule *d) {
            d->rbRepeat->setChecked(true);
            d->edStartTime->setDateTime(QDateTime(QDate(2026, 12, 20), QTime(8, 0)));
            d->edRepeatEachQuant->setValue(3);
            d->cbRepeatEachQuantType->setCurrentIndex(d->cbRepeatEachQuantType->findText(u"час"_qs));
            d->SaveData();
            return true;
        };
        card->acNotificationScheduleExecute();
    };

    // All at once: each target gets the schedule as a row of its own, and the codes' mask.
    select();
    f->ShowCard = [&](TfrmNotification *card) {
        card->show();
        chooseSchedule(card);
        // A second part chosen in the same card, so the save has to write two kinds of rows for
        // each target.
        card->chbPhoneCodes->setChecked(true);
        card->UpdateView(card->chbPhoneCodes);
        card->chbMask->setChecked(true);
        card->memPhoneCodeMask->setPlainText(u"7495*"_qs);
        EXPECT_TRUE(card->PhoneCodesFilled());
        card->SaveData();
        return true;
    };
    f->acEditExecute();
    ASSERT_EQ(boxes->seen.size(), 1);
    // One message reports the whole group, with the number changed out of the number selected.
    EXPECT_EQ(boxes->seen[0].Text, u"Изменено 3 из 3 оповещений."_qs);
    boxes->seen.clear();
    // A single entry per target shows that the schedule the first one already had was replaced and
    // did not stay beside the new one.
    EXPECT_EQ(schedules(), ids[0] + ":2:3:2026-12-20 08:00," + ids[1] + ":2:3:2026-12-20 08:00," + ids[2]
                               + ":2:3:2026-12-20 08:00," + untouched);
    EXPECT_EQ(Q("select count(distinct notification_schedule_id) from notification_schedule where notification_id in ("
                + ids[0] + ", " + ids[1] + ", " + ids[2] + ")"),
              "3");
    // The fourth notification is included in the query but not in the expected text, so a mask
    // written to it by mistake would show.
    EXPECT_EQ(Q("select string_agg(notification_id || ':' || phone_code_mask_client, ',' order by notification_id) "
                "from notifications_phone_codes where by_mask = 1 and notification_id in (" + ids[0] + ", " + ids[1] + ", "
                + ids[2] + ", " + ids[3] + ")"),
              ids[0] + ":7495*," + ids[1] + ":7495*," + ids[2] + ":7495*");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());

    // One by one (a file goes with it): the same schedule reaches every target.
    Sql("delete from notification_schedule where notification_id in (" + ids[1] + ", " + ids[2] + ")");
    const QString path = DiskFile(u"Тарифы.pdf"_qs, "%PDF tariffs");
    select();
    f->ShowCard = [&](TfrmNotification *card) {
        card->show();
        chooseSchedule(card);
        card->chbNotificationFiles->setChecked(true);
        card->UpdateView(card->chbNotificationFiles);
        card->tsNotificationFiles->ChooseFile = [&](QWidget *) { return path; };
        card->tsNotificationFiles->AddFile();
        card->SaveData();
        return true;
    };
    f->acEditExecute();
    ASSERT_EQ(boxes->seen.size(), 1);
    EXPECT_EQ(boxes->seen[0].Text, u"Изменено 3 из 3 оповещений."_qs);
    boxes->seen.clear();
    // The result has to equal that of the first edit, whichever way the card took to write it.
    EXPECT_EQ(schedules(), ids[0] + ":2:3:2026-12-20 08:00," + ids[1] + ":2:3:2026-12-20 08:00," + ids[2]
                               + ":2:3:2026-12-20 08:00," + untouched);
    EXPECT_EQ(Q("select count(*) from notification_files where file_name = 'Тарифы.pdf' and notification_id in ("
                + ids[0] + ", " + ids[1] + ", " + ids[2] + ")"),
              "3");

    // Cleared: every target keeps a row of mode "нет".
    select();
    f->ShowCard = [&](TfrmNotification *card) {
        card->show();
        card->ChangeBoxes[10]->setChecked(true);
        card->UpdateView(card->ChangeBoxes[10]);
        // Clearing is a change like any other: it marks the schedule as empty in the card, and
        // SaveData carries that to the targets.
        card->acClearScheduleExecute();
        card->SaveData();
        return true;
    };
    f->acEditExecute();
    ASSERT_EQ(boxes->seen.size(), 1);
    EXPECT_EQ(boxes->seen[0].Text, u"Изменено 3 из 3 оповещений."_qs);
    boxes->seen.clear();
    // Type 0 without a start time is the cleared state. The rows remain, so a query by
    // notification still finds one for each target.
    EXPECT_EQ(schedules(), ids[0] + ":0:1," + ids[1] + ":0:1," + ids[2] + ":0:1," + untouched);

    // The last sending time is cleared on the targets only (a box of debug level 2); their schedules stay.
    GlobalConfig()->WriteInteger(u"debug"_qs, u"debug"_qs, 2);
    // The fourth notification gets the same time, so the final check can tell clearing the targets
    // from clearing them all.
    Sql("update notification_schedule set last_repeat_time = timestamp '2026-12-01 09:00' where notification_id in ("
        + ids[0] + ", " + ids[1] + ", " + ids[2] + ", " + ids[3] + ")");
    select();
    f->ShowCard = [&](TfrmNotification *card) {
        card->show();
        // The hook returns bool, where ASSERT cannot be used, so the check is written out. Going
        // on without the box would dereference a null pointer.
        if (!card->ChangeBoxes.count(23)) {
            ADD_FAILURE() << "no box for the last sending time";
            return false;
        }
        card->ChangeBoxes[23]->setChecked(true);
        card->UpdateView(card->ChangeBoxes[23]);
        // Clearing asks for confirmation, so the answer is yes for this one call. The question is
        // then taken out of the record and the answer set back, leaving the summary of the save as
        // the only message to check.
        boxes->answer = mrOk;
        card->acClearLastRepeatTimeExecute();
        EXPECT_TRUE(card->LastRepeatTimeCleared());
        boxes->seen.clear();
        boxes->answer = IDCANCEL;
        card->SaveData();
        return true;
    };
    f->acEditExecute();
    GlobalConfig()->WriteInteger(u"debug"_qs, u"debug"_qs, 0);
    ASSERT_EQ(boxes->seen.size(), 1);
    EXPECT_EQ(boxes->seen[0].Text, u"Изменено 3 из 3 оповещений."_qs);
    boxes->seen.clear();
    // A cleared time is printed as "-". The targets keep type 0 from the previous edit, and the
    // fourth row keeps both its type and its time.
    EXPECT_EQ(Q("select string_agg(notification_id || ':' || schedule_type || ':' || coalesce(to_char(last_repeat_time, "
                "'DD.MM HH24:MI'), '-'), ',' order by notification_id) from notification_schedule where notification_id in ("
                + ids[0] + ", " + ids[1] + ", " + ids[2] + ", " + ids[3] + ")"),
              ids[0] + ":0:-," + ids[1] + ":0:-," + ids[2] + ":0:-," + ids[3] + ":1:01.12 09:00");
    delete f;
}

// Works through one card: opening files, viewing records, adding and deleting. The list in the
// card runs ahead of the database until SaveData, so the checks look at both and expect them to
// differ in between.
TEST_F(NotificationPagesTest, TheFilesPageShowsOnlyDocumentsFromItsOwnFolderAndWritesDeletionsOnOk)
{
    const qint64 contract = Contract("CNT-2005");
    const std::string nid = Q("select min(notification_id) from notifications where contract_id = " + std::to_string(contract));
    // Stored names as they may come from another system: the page never follows their folders.
    Sql("insert into notification_files (notification_id, file_name, file_source, is_generated, rawdata) values (" + nid
        + ", 'report.pdf', 1, 1, 'stored'::bytea), (" + nid + ", 'run.sh', 1, 1, 'echo'::bytea)");
    TframeNotifications *f =
        TframeNotifications::CreateParented(host.get(), host.get(), nullptr, nullptr, contract, noContract);
    f->Refresh();
    f->Locate(std::stoll(nid));
    QStringList opened;
    f->ShowCard = [&](TfrmNotification *card) {
        card->show();
        TNotificationFilesPage *page = card->tsNotificationFiles;
        page->OpenFile = [&](const QString &Path) { opened << Path; };
        EXPECT_EQ(Column(page->lvFiles, 0), (QStringList{u"report.pdf"_qs, u"run.sh"_qs}));
        page->lvFiles->setCurrentItem(page->lvFiles->topLevelItem(0));
        // The content is in the database, so opening first writes it to a file in the card's
        // folder and then hands over that path, which the hook keeps.
        page->ShowCurrent();
        EXPECT_EQ(opened.size(), 1);
        if (!opened.isEmpty()) {
            QFile o(opened[0]);
            EXPECT_TRUE(o.open(QIODevice::ReadOnly));
            EXPECT_EQ(o.readAll(), QByteArray("stored"));
            EXPECT_EQ(QFileInfo(opened[0]).fileName(), u"report.pdf"_qs);
            // The folder is the card's own and nobody else's.
            EXPECT_EQ(QFileInfo(QFileInfo(opened[0]).absolutePath()).permissions()
                          & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
                      QFileDevice::Permissions());
        }
        // "Просмотр" is the record viewer over the list; the file itself opens apart.
        const auto seen = Viewed([&] { page->ViewCurrent(); }, 1);
        EXPECT_EQ(opened.size(), 1);
        EXPECT_EQ(seen.size(), 2);
        if (seen.size() == 2) {
            EXPECT_EQ(seen[0].value(u"Имя файла"_qs), u"report.pdf"_qs);
            EXPECT_EQ(seen[0].value(u"Источник"_qs), u"Файл на диске"_qs);
            EXPECT_EQ(seen[0].value(u"Форма сгенерирована"_qs), u"да"_qs);
            EXPECT_EQ(seen[0].value(u"Создано"_qs).left(10),
                      QString::fromStdString(Q("select to_char(localtimestamp, 'DD.MM.YYYY')")));
            EXPECT_EQ(seen[1].value(u"Имя файла"_qs), u"run.sh"_qs);
        }
        // The list follows the viewer: after one step forward its second row is current.
        EXPECT_EQ(page->lvFiles->currentItem(), page->lvFiles->topLevelItem(1));
        // A script is not handed to the desktop.
        page->lvFiles->setCurrentItem(page->lvFiles->topLevelItem(1));
        // The refusal goes by the kind of file: the message is shown and OpenFile is not called,
        // so the count stays at 1.
        page->ShowCurrent();
        EXPECT_EQ(opened.size(), 1);
        EXPECT_EQ(boxes->seen.size(), 1);
        if (!boxes->seen.isEmpty()) {
            EXPECT_TRUE(boxes->seen[0].Text.contains(u"не открываются"_qs));
        }
        boxes->seen.clear();
        // Two files chosen now and the stored script, selected together: one confirmation, one
        // count, and the stored one gone only with OK.
        for (const char *name : {"note.txt", "plan.txt"}) {
            const QString path = DiskFile(QString::fromLatin1(name), "text");
            // The path is captured by value, because the hook stays on the page after this turn of
            // the loop, when the local variable is gone.
            page->ChooseFile = [path](QWidget *) { return path; };
            page->AddFile();
        }
        EXPECT_EQ(Column(page->lvFiles, 0), (QStringList{u"report.pdf"_qs, u"run.sh"_qs, u"note.txt"_qs, u"plan.txt"_qs}));
        // Adding may leave rows selected, so the selection is built from nothing: rows 1 to 3 are
        // the stored script and the two new files.
        page->lvFiles->clearSelection();
        for (int k = 1; k < 4; ++k)
            page->lvFiles->topLevelItem(k)->setSelected(true);
        boxes->answer = mrCancel;
        page->DeleteSelected();
        EXPECT_EQ(page->lvFiles->topLevelItemCount(), 4) << "not confirmed: nothing goes";
        boxes->seen.clear();
        boxes->answer = mrOk;
        // The rows are selected again, so the second attempt does not depend on what the cancelled
        // one did to the selection.
        for (int k = 1; k < 4; ++k)
            page->lvFiles->topLevelItem(k)->setSelected(true);
        page->DeleteSelected();
        // The two messages are the question for the whole selection and the count afterwards, not
        // one question per file.
        EXPECT_EQ(boxes->seen.size(), 2);
        if (boxes->seen.size() == 2) {
            EXPECT_TRUE(boxes->seen[0].Text.contains(u"выделенные записи"_qs));
            EXPECT_EQ(boxes->seen[1].Text, u"Удалено 3 строк."_qs);
        }
        boxes->seen.clear();
        EXPECT_EQ(Column(page->lvFiles, 0), QStringList{u"report.pdf"_qs});
        // Still the two rows inserted at the start: the script's deletion waits for the save, and
        // the new text files were never written.
        EXPECT_EQ(Q("select count(*) from notification_files where notification_id = " + nid), "2");
        card->SaveData();
        return true;
    };
    f->acEditExecute();
    // The save removes the script. The two added files leave no trace, as they were deleted before
    // they were ever stored.
    EXPECT_EQ(Q("select string_agg(file_name, ',') from notification_files where notification_id = " + nid), "report.pdf");
    delete f;
}

// Builds the card directly on the list's record instead of going through the edit action, so that
// one open card can be shown on page after page without a save.
TEST_F(NotificationPagesTest, FilesAndHistoryShot)
{
    TframeNotifications *f =
        TframeNotifications::CreateParented(host.get(), host.get(), nullptr, nullptr, Contract("CNT-2005"), noContract);
    f->Refresh();
    ASSERT_GT(f->Container()->Records()->RecordCount(), 0);
    TbuDataContainer *c = f->Container();
    const qint64 nid = c->FieldByName(u"notification_id"_qs)->AsInt64(c->Records()->At(0));
    const std::string id = std::to_string(nid);
    // The two rows differ in each displayed property: a generated file from disk against a report
    // form not generated yet, with other automatic and archive settings.
    Sql("insert into notification_files (notification_id, file_name, file_source, is_generated, auto_generate_options, "
        "need_to_zip, rawdata) values (" + id + ", 'Счет за ноябрь.pdf', 1, 1, 0, 0, 'x'::bytea), (" + id
        + ", 'Детализация.xls', 0, 0, 2, 1, null)");
    Sql("insert into notifications_history (notification_id, notification_date, notification_state, notify_result, "
        "notify_number, notification_text) values (" + id + ", '2026-11-30 10:00', 'Sent', 2, 'buh@example.ru', "
        "'Начисления по договору превысили порог'), (" + id + ", '2026-12-01 10:00', 'Error', 1, 'buh@example.ru', "
        "'Начисления по договору превысили порог')");
    // Only the failed sending gets an error text, so the picture shows a row with one and a row
    // without.
    Sql("update notifications_history set notify_error = '550 mailbox unavailable' where notification_state = 'Error' "
        "and notification_id = " + id);
    // Puts the record into editing before the card is made on it, as the list's own edit action is
    // not used here.
    c->UserEdit(c->Records()->At(0));
    TfrmNotification card(nullptr, c);
    card.preload({}, sqoCommit);
    card.show();
    card.PageControl->setCurrentWidget(card.tsNotificationFiles);
    bvxtest::SaveShot(&card, u"notification_card_files"_qs);
    // The record viewer over the files list.
    OnShowListRecord() = [](TfrmViewRecordW *W) {
        W->show();
        bvxtest::SaveShot(W, u"notification_file_record"_qs);
        W->close();
    };
    card.tsNotificationFiles->lvFiles->setCurrentItem(card.tsNotificationFiles->lvFiles->topLevelItem(0));
    card.tsNotificationFiles->ViewCurrent();
    // Removed at once, as the hook would otherwise answer viewers opened by later tests.
    OnShowListRecord() = nullptr;
    card.PageControl->setCurrentWidget(card.tsHistory);
    bvxtest::SaveShot(&card, u"notification_card_history"_qs);
    card.close();
    delete f;
}

// Checks the panels below the list against two notifications with different history, files and
// groups. The order matters: hidden panels first, then shown ones on the first row, then the move
// to the second row, and last a panel hidden again.
TEST_F(NotificationPagesTest, TheSidePanelsFollowTheCurrentNotificationAndOpenOnlyAGeneratedFirstFile)
{
    const qint64 contract = Contract("CNT-2005");
    const std::string c = std::to_string(contract);
    const std::string first = Q("select min(notification_id) from notifications where contract_id = " + c);
    // The severity is taken from its own table, so the row does not depend on a particular name
    // being there.
    const std::string second = Q("insert into notifications (notification_object, contract_id, notification_type, "
                                 "notification_call_type, addresses, msg_template, severity) values (1, " + c
                                 + ", 'CONTRACT', 'Mail', 'buh@example.ru', 'Информация', (select min(severity) from "
                                   "notification_severities)) returning notification_id");
    // The first notification: a generated file first, then one not generated; the second one
    // only a file not generated yet.
    Sql("insert into notification_files (notification_id, file_name, file_source, is_generated, rawdata) values (" + first
        + ", 'Счет.pdf', 1, 1, 'stored'::bytea), (" + first + ", 'Детализация.xls', 0, 0, null), (" + second
        + ", 'План.pdf', 0, 0, null)");
    Sql("insert into notifications_history (notification_id, notification_date, notification_state, notify_result, "
        "notify_number, notification_text) values (" + first + ", '2026-11-30 10:00', 'Sent', 2, 'buh@example.ru', 'Раз'), ("
        + first + ", '2026-12-01 10:00', 'Sent', 2, 'buh@example.ru', 'Два'), (" + second
        + ", '2026-12-02 10:00', 'Error', 1, 'buh@example.ru', 'Три')");
    // One group for the first notification and none for the second, so the groups panel has
    // something to lose when the row changes.
    Sql("insert into notifications_client_groups (notification_id, client_group_id) select " + first
        + ", min(client_group_id) from client_groups");
    TframeNotifications *f = TframeNotifications::CreateParented(host.get(), host.get(), nullptr, nullptr, contract, noContract);
    host->show();
    for (QGroupBox *p : {f->dckPnlHistory, f->dckPnlSubscribers, f->dckPnlFiles})
        EXPECT_TRUE(p->isHidden()) << p->objectName().toStdString();
    f->Locate(std::stoll(first));
    ASSERT_EQ(f->PanelsNotificationId(), std::stoll(first));
    // A hidden panel reads nothing; shown, it shows the current notification.
    EXPECT_EQ(f->frameNotificationsHistory->lvHistory->topLevelItemCount(), 0);
    // Triggering works as a switch: this first call shows the panel and loads it, and the one at
    // the end of the test hides it.
    f->vtiHistory->trigger();
    EXPECT_TRUE(f->vtiHistory->isChecked());
    EXPECT_EQ(Column(f->frameNotificationsHistory->lvHistory, 5), (QStringList{u"Раз"_qs, u"Два"_qs}));
    f->vtiFiles->trigger();
    EXPECT_EQ(Column(f->frameNotificationFiles->lvFiles, 0), (QStringList{u"Счет.pdf"_qs, u"Детализация.xls"_qs}));
    EXPECT_FALSE(f->frameNotificationFiles->btNewFile->isEnabled()) << "files are changed in the card";
    // The panel is tried when its menu item is offered, as it may be absent when subscriptions are
    // not in use.
    if (f->vtiSubscribers->isVisible()) {
        f->vtiSubscribers->trigger();
        EXPECT_EQ(f->frameNotificationsClientGroups->lvGroups->topLevelItemCount(), 1);
    }
    // The first file is generated: it opens from this session's own folder under its own name.
    f->acShowFile->Update();
    EXPECT_TRUE(f->acShowFile->isEnabled());
    QStringList opened;
    f->frameNotificationFiles->OpenFile = [&](const QString &Path) { opened << Path; };
    f->acShowFile->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened[0]).fileName(), u"Счет.pdf"_qs);
    QFile o(opened[0]);
    EXPECT_TRUE(o.open(QIODevice::ReadOnly));
    EXPECT_EQ(o.readAll(), QByteArray("stored"));
    host->resize(1200, 520);
    bvxtest::SaveShot(host.get(), u"notifications_side_panels"_qs);

    // Another row: the panels move with it; its first file is not generated, so nothing opens.
    f->Locate(std::stoll(second));
    EXPECT_EQ(f->PanelsNotificationId(), std::stoll(second));
    EXPECT_EQ(Column(f->frameNotificationsHistory->lvHistory, 5), QStringList{u"Три"_qs});
    EXPECT_EQ(Column(f->frameNotificationFiles->lvFiles, 0), QStringList{u"План.pdf"_qs});
    // Expected empty in either case: a shown panel has moved to a notification without groups, and
    // a hidden one has loaded nothing for it.
    EXPECT_EQ(f->frameNotificationsClientGroups->lvGroups->topLevelItemCount(), 0);
    f->acShowFile->Update();
    EXPECT_FALSE(f->acShowFile->isEnabled());
    // Triggering a disabled action must do nothing, so the number of opened files stays at 1.
    f->acShowFile->trigger();
    EXPECT_EQ(opened.size(), 1);
    // Hidden again, a panel stops following; the list leaves no transaction open.
    f->vtiHistory->trigger();
    EXPECT_TRUE(f->dckPnlHistory->isHidden());
    EXPECT_FALSE(f->vtiHistory->isChecked());
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    delete f;
}

// Saves the ticks three ways: changed on a visible page, changed on a page hidden by the feature,
// and not offered at all for a notification of another kind. The second must leave the stored
// groups as they are, though the ticks behind the page differ.
TEST_F(NotificationPagesTest, TheCardTicksTheSubscribedGroupsAndSavesExactlyTheTickedOnes)
{
    const qint64 nid = SubscribedNotification();
    const std::string id = std::to_string(nid);
    const auto subscribed = [&] {
        return Q("select string_agg(client_group_id::text, ',' order by client_group_id) from notifications_client_groups "
                 "where notification_id = " + id);
    };
    TframeNotifications *f = SubscriptionList(nid);
    // Set inside the hook. If the card were never opened its checks would not run at all, and the
    // test would pass without having looked.
    bool opened = false;
    f->ShowCard = [&](TfrmNotification *card) {
        card->show();
        opened = true;
        TNotificationSubscriptionPage *page = card->frameClientGroups;
        EXPECT_TRUE(card->PageControl->isTabVisible(card->PageControl->indexOf(page)));
        QList<qint64> ticked = page->CheckedGroupIds();
        // Sorted because the page returns the groups in its own order, while the comparison is
        // about which ones are ticked.
        std::sort(ticked.begin(), ticked.end());
        EXPECT_EQ(ticked, (QList<qint64>{201, 203}));
        // From 201 and 203, unticking 203 and ticking 202 leaves 201 and 202, so the save has to
        // both delete a row and add one.
        page->SetChecked(203, false);
        page->SetChecked(202, true);
        card->SaveData();
        return true;
    };
    f->acEditExecute();
    ASSERT_TRUE(opened);
    EXPECT_EQ(subscribed(), "201,202");

    // Without subscriptions in use the page is hidden and OK leaves them as they are; a
    // notification without a subscribe type never shows it.
    Sql("update client_side_features set value = '0' where name = 'NOTIFICATION_SUBSCRIBING'");
    TbvxFeatures::Reset();
    f->ShowCard = [&](TfrmNotification *card) {
        card->show();
        EXPECT_FALSE(card->PageControl->isTabVisible(card->PageControl->indexOf(card->frameClientGroups)));
        // Changed on the hidden page on purpose: a save that took the ticks regardless would drop
        // group 201.
        card->frameClientGroups->SetChecked(201, false);
        card->SaveData();
        return true;
    };
    f->acEditExecute();
    EXPECT_EQ(subscribed(), "201,202");
    // The feature goes back on before the last part, so a hidden page there is due to the
    // notification's type and not to the feature.
    Sql("update client_side_features set value = '1' where name = 'NOTIFICATION_SUBSCRIBING'");
    TbvxFeatures::Reset();
    delete f;
    const std::string other = Q("select n.notification_id from notifications n join clients c on c.client_id = n.client_id "
                                "where c.export_code = 'EX-2006' and n.notification_type = 'CLIENT'");
    f = TframeNotifications::CreateParented(host.get(), host.get(), nullptr, nullptr,
                                            std::stoll(Q("select client_id from notifications where notification_id = " + other)),
                                            noClient);
    f->Refresh();
    f->Locate(std::stoll(other));
    bool shown = false;
    f->ShowCard = [&](TfrmNotification *card) {
        card->show();
        shown = true;
        EXPECT_FALSE(card->PageControl->isTabVisible(card->PageControl->indexOf(card->frameClientGroups)));
        return false;
    };
    f->acEditExecute();
    EXPECT_TRUE(shown);
    delete f;
}

// The history page is used on its own, without a card. It writes at once: a new row and a deletion
// are in the database as soon as the call returns, each in a transaction that must be closed
// again.
TEST_F(NotificationPagesTest, TheHistoryTakesManualRowsShowsThemAsDataAndKeepsProtectedOnes)
{
    const qint64 nid = SubscribedNotification();
    const std::string id = std::to_string(nid);
    // Starts from an empty history, so that the row counts and positions below are exact.
    Sql("delete from notifications_history where notification_id = " + id);
    // The protected row is dated before the one added by hand, which puts it first in the list.
    const std::string kept = Q("insert into notifications_history (notification_id, notification_date, notification_state, "
                               "is_protected) values (" + id + ", '2026-11-01 08:00', 'Sent', 1) returning notification_history_id");
    TNotificationHistoryPage page(host.get());
    page.Load(CurrentDBConnection(), nid);
    EXPECT_TRUE(page.btNew->isEnabled());
    // Stands in for the row editor and fills in the values. That the row was added by hand is not
    // set here; the page has to mark it itself.
    page.EditRow = [](QWidget *, TNotificationHistoryRow &R) {
        R.State = u"Sent"_qs;
        R.NotifyResult = 2;
        R.Number = u"<b>buh@example.ru</b>"_qs;
        R.Description = u"Сообщили по телефону"_qs;
        R.Date = QDateTime(QDate(2026, 12, 2), QTime(11, 0));
        return true;
    };
    page.NewRow();
    EXPECT_EQ(Q("select concat_ws('|', is_manual, notification_state, notify_result, description) from notifications_history "
                "where notification_id = " + id + " and notification_history_id <> " + kept),
              "1|Sent|2|Сообщили по телефону");
    ASSERT_EQ(page.lvHistory->topLevelItemCount(), 2);
    // The list shows the meaning of the result and not the stored 2.
    EXPECT_EQ(page.lvHistory->topLevelItem(1)->text(2), u"Успешное оповещение"_qs);
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());

    // The record viewer shows the row's values as text, never as markup; going back moves the
    // list to the protected row.
    page.lvHistory->setCurrentItem(page.lvHistory->topLevelItem(1));
    // Starts on the second row and steps back once, so the first map is the manual row and the
    // second the protected one.
    const auto seen = Viewed([&] { page.ViewCurrent(); }, -1);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].value(u"Номер / адрес"_qs), u"<b>buh@example.ru</b>"_qs);
    EXPECT_EQ(seen[0].value(u"Описание действия"_qs), u"Сообщили по телефону"_qs);
    EXPECT_EQ(seen[0].value(u"Добавлено вручную"_qs), u"да"_qs);
    EXPECT_EQ(seen[0].value(u"Дата/время изменения оповещения"_qs).left(10), u"02.12.2026"_qs);
    EXPECT_FALSE(seen[0].contains(u"Код"_qs)) << "the key stays out of sight";
    EXPECT_EQ(seen[1].value(u"Защищено"_qs), u"да"_qs);
    EXPECT_EQ(page.lvHistory->currentItem(), page.lvHistory->topLevelItem(0));

    // Deleting the protected row with the other deletes neither; the other alone goes.
    boxes->answer = mrOk;
    page.lvHistory->selectAll();
    // The selection is deleted as one unit: the refusal on the protected row also undoes the
    // deletion of the other, so both are still counted below and no transaction is left open.
    EXPECT_ANY_THROW(page.DeleteSelected());
    EXPECT_EQ(Q("select count(*) from notifications_history where notification_id = " + id), "2");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    // The failed attempt had already asked its question, which would otherwise be counted with the
    // messages of the next one.
    boxes->seen.clear();
    page.Load(CurrentDBConnection(), nid);
    page.lvHistory->clearSelection();
    // The page is read again after the failure, and only the manual row is selected, so this time
    // nothing stands in the way.
    page.lvHistory->topLevelItem(1)->setSelected(true);
    page.DeleteSelected();
    ASSERT_EQ(boxes->seen.size(), 2);
    EXPECT_TRUE(boxes->seen[0].Text.contains(u"выделенные записи"_qs));
    EXPECT_EQ(boxes->seen[1].Text, u"Удалено 1 строк."_qs);
    boxes->seen.clear();
    EXPECT_EQ(Q("select string_agg(notification_history_id::text, ',') from notifications_history where notification_id = " + id),
              kept);
}

// Covers two lists built alike: the groups subscribed to one notification and the groups of the
// periodic job. Both write at once. The hooks in place of their dialogs also check what the user
// would be offered.
TEST_F(NotificationPagesTest, TheGroupListsAddOnlyFreeGroupsAndEditOneRowAtATime)
{
    const qint64 nid = SubscribedNotification();
    TframeNotificationsClientGroups subscribers(host.get());
    subscribers.Load(CurrentDBConnection(), nid);
    EXPECT_EQ(Column(subscribers.lvGroups, 0), (QStringList{u"Бюджетные организации"_qs, u"Корпоративные"_qs}));
    // Kept as a query text and run anew by each Q(subscribed), so each check reads the current
    // rows.
    const std::string subscribed = "select string_agg(client_group_id::text, ',' order by client_group_id) from "
                                   "notifications_client_groups where notification_id = " + std::to_string(nid);
    EXPECT_EQ(Q(subscribed), "201,203");

    // Editing moves the current subscription to another group: offered are the free groups (the
    // demo's private clients and partner operators) and the current one, never another subscribed one.
    for (int k = 0; k < subscribers.lvGroups->topLevelItemCount(); ++k)
        if (subscribers.lvGroups->topLevelItem(k)->data(0, Qt::UserRole).toLongLong() == 203)
            subscribers.lvGroups->setCurrentItem(subscribers.lvGroups->topLevelItem(k));
    ASSERT_TRUE(subscribers.lvGroups->currentItem());
    ASSERT_TRUE(subscribers.btEdit->isEnabled());
    QList<qint64> free;
    // The chooser gets the groups that may be taken and the current one, and returns the key of
    // the choice. The keys are collected here to be compared after the call.
    subscribers.ChooseGroup = [&](QWidget *, const QList<TClientGroupItem> &Free, qint64 Current) {
        EXPECT_EQ(Current, 203);
        for (const TClientGroupItem &g : Free)
            free << g.Id;
        return qint64(202);
    };
    subscribers.EditCurrent();
    std::sort(free.begin(), free.end());
    // Group 201 is left out because it is already subscribed, while 203 stays because it is the
    // one being edited.
    EXPECT_EQ(free, (QList<qint64>{202, 203, 97201}));
    EXPECT_EQ(Q(subscribed), "201,202");
    // The list stays on the edited row under its new key, so the next edit moves 202 and not some
    // other group.
    EXPECT_EQ(subscribers.lvGroups->currentItem()->data(0, Qt::UserRole).toLongLong(), 202);
    // A group subscribed meanwhile refuses the move and leaves the rows as they were.
    EXPECT_ANY_THROW(RunOwnUnit(CurrentDBConnection(),
                                [&] { TNotificationSubscriptionRoutines::Replace(CurrentDBConnection(), nid, 202, 201); }));
    EXPECT_EQ(Q(subscribed), "201,202");
    // Moves the subscription back, so that the additions below start from 201 and 203 again.
    subscribers.ChooseGroup = [](QWidget *, const QList<TClientGroupItem> &, qint64) { return qint64(203); };
    subscribers.EditCurrent();
    EXPECT_EQ(Q(subscribed), "201,203");

    QStringList offered;
    subscribers.ChooseGroup = [&](QWidget *, const QList<TClientGroupItem> &Free, qint64 Current) {
        // A new row has no group to replace, so the current key is 0, and the subscribed groups
        // are not offered at all.
        EXPECT_EQ(Current, 0);
        for (const TClientGroupItem &g : Free)
            offered << g.Name;
        return qint64(202);
    };
    subscribers.NewRow();
    EXPECT_FALSE(offered.contains(u"Корпоративные"_qs));
    EXPECT_TRUE(offered.contains(u"Частные"_qs));
    EXPECT_EQ(Column(subscribers.lvGroups, 0).size(), 3);
    EXPECT_EQ(Q(subscribed), "201,202,203");

    // No steps, so one map. It is read while the new row is current, and its single caption shows
    // that no keys are displayed.
    const auto sub = Viewed([&] { subscribers.ViewCurrent(); });
    ASSERT_EQ(sub.size(), 1);
    EXPECT_EQ(sub[0].keys(), QStringList{u"Группа клиентов"_qs});
    EXPECT_EQ(sub[0].value(u"Группа клиентов"_qs), subscribers.lvGroups->currentItem()->text(0));

    // The periodic job's groups (demo: corporate clients in, private ones out of contracts).
    TframeNotificationClientGroups jobs(host.get());
    jobs.Load(CurrentDBConnection());
    ASSERT_EQ(jobs.Rows().size(), 2);
    EXPECT_EQ(Column(jobs.lvGroups, 2), (QStringList{u"исключить"_qs, u"включить"_qs}));
    // The viewer starts on the current row and takes the list along to the next one.
    jobs.lvGroups->setCurrentItem(jobs.lvGroups->topLevelItem(0));
    // One step forward from the first row, so the two maps are compared with the list's rows 0 and
    // 1.
    const auto job = Viewed([&] { jobs.ViewCurrent(); }, 1);
    ASSERT_EQ(job.size(), 2);
    EXPECT_EQ(job[0].value(u"Режим"_qs), u"исключить"_qs);
    EXPECT_EQ(job[0].value(u"Группа клиентов"_qs), jobs.lvGroups->topLevelItem(0)->text(0));
    EXPECT_EQ(job[0].value(u"Объект оповещения"_qs), jobs.lvGroups->topLevelItem(0)->text(1));
    EXPECT_EQ(job[1].value(u"Режим"_qs), u"включить"_qs);
    EXPECT_EQ(jobs.lvGroups->currentItem(), jobs.lvGroups->topLevelItem(1));
    jobs.EditRow = [](QWidget *, TNotificationJobGroupRow &R) {
        EXPECT_EQ(R.GroupId, 0); // a copy starts without the key
        // The mode is copied from the current row, the one shown as "исключить", and so is the
        // notification object. The key alone has to be given by the user.
        EXPECT_EQ(R.InclMode, 1);
        R.GroupId = 203;
        return true;
    };
    jobs.lvGroups->setCurrentItem(jobs.lvGroups->topLevelItem(0));
    jobs.NewRow(true);
    EXPECT_EQ(Q("select notification_object || '|' || incl_mode from notification_client_groups where client_group_id = 203"),
              "1|1");
    jobs.lvGroups->selectAll();
    // Editing needs a single row, so it goes out with several selected, while deleting stays
    // possible.
    EXPECT_FALSE(jobs.btEdit->isEnabled());
    EXPECT_TRUE(jobs.btDelete->isEnabled());
    boxes->answer = mrOk;
    jobs.DeleteSelected();
    ASSERT_EQ(boxes->seen.size(), 2);
    // The two rows of the demo data and the copy made above.
    EXPECT_EQ(boxes->seen[1].Text, u"Удалено 3 строк."_qs);
    boxes->seen.clear();
    EXPECT_EQ(Q("select count(*) from notification_client_groups"), "0");
    EXPECT_TRUE(jobs.Rows().isEmpty());
}

// Saves a picture of the subscription page inside the card and one of the two group lists together
// in a plain window. Nothing is changed, and the card is closed as cancelled.
TEST_F(NotificationPagesTest, SubscriptionAndGroupListsShot)
{
    const qint64 nid = SubscribedNotification();
    TframeNotifications *f = SubscriptionList(nid);
    f->ShowCard = [&](TfrmNotification *card) {
        card->show();
        card->PageControl->setCurrentWidget(card->frameClientGroups);
        bvxtest::SaveShot(card, u"notification_card_subscriptions"_qs);
        return false;
    };
    f->acEditExecute();
    delete f;
    // The window owns the layout and both lists as their parent, so they go with it at the end of
    // the test and need no delete.
    QWidget w;
    auto *v = new QVBoxLayout(&w);
    auto *jobs = new TframeNotificationClientGroups(&w);
    v->addWidget(jobs);
    auto *subscribers = new TframeNotificationsClientGroups(&w);
    v->addWidget(subscribers);
    jobs->Load(CurrentDBConnection());
    subscribers->Load(CurrentDBConnection(), nid);
    w.resize(620, 420);
    w.show();
    bvxtest::SaveShot(&w, u"notification_client_group_lists"_qs);
}

} // namespace

// The group change of unrated records: the dialog asks for the flags (the hardware address of
// internet records) and the call type, OK only while one of them is ticked; what it chose is
// written into the records of the chosen groups, which go to the next UNKNOWN run; the records'
// viewer shows their lines, address and flags and how far the rating got; records are marked for
// deletion apart from the others; a broken record shows what its line gave.
#include "billing/unknowns.h"
#include "billing/broken_cdrs.h"

#include "client_objects_dm.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "tariffs/tariff_calc_window.h"
#include "zones/zpc_man.h"
#include "session/session.h"

#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

// Collects message texts as the list of the same name in the protocol tests does. Both are in
// unnamed namespaces, so the two files can be linked into one program.
QStringList Messages;
// Closes a message box with IDOK and records it; most tests here end by checking that nothing was
// recorded.
int Sink(TMessageBoxRequest &r)
{
    Messages << r.Text;
    return IDOK;
}

// The column of the records' table under the caption, -1 when there is none.
int Column(QTableWidget *T, const QString &ACaption)
{
    // Looking a column up by its caption keeps the tests free of fixed positions. The text is read
    // from each header item directly, so the table must have one for every column.
    for (int c = 0; c < T->columnCount(); ++c)
        if (T->horizontalHeaderItem(c)->text() == ACaption)
            return c;
    return -1;
}

// Holds a frame whose questions, job offers and side windows go to callbacks instead of the
// screen. A test replaces the callbacks it needs, triggers an action and compares the frame with
// the table. The records used are told by their resource names, which are also what TearDown
// deletes by.
class UnknownsGui : public ::testing::Test
{
protected:
    // The records are inserted before the frame is set up, and the callbacks installed before that
    // too, so the frame's first reading finds the records and no question can block.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        bvxtest::exec(db.get(),
                      "insert into personal (last_name, user_login, user_active, personal_group_id) "
                      "select 'Тестов', upper(session_user), 1, personal_group_id from personal_groups "
                      "where name = 'Администраторы' and not exists "
                      "(select 1 from personal where user_login = upper(session_user))");
        // Two telephony records of an unknown resource and one internet record without a price.
        bvxtest::exec(db.get(),
                      "insert into unknown_calls (call_dt, source_id, service_class, wire, phone, value, call_type, reason,"
                      " ext_in, ext_out, hwa, flags, duration) values "
                      "('2026-12-01 10:00', 201, 'T', 'w-unk-1', '111', 10, 'L', 'Ресурс не найден у источника',"
                      " 'TG-IN-1', 'TG-OUT-1', null, 'A', 12.5),"
                      "('2026-12-01 11:00', 201, 'T', 'w-unk-1', '112', 20, 'L', 'Ресурс не найден у источника',"
                      " 'TG-IN-1', null, null, null, null),"
                      "('2026-12-01 12:00', 202, 'I', 'ip-unk-1', null, 100, 'N', 'Ресурс не найден у источника',"
                      " null, null, '00:1A:2B', null, null)");
        objtest::StartDM();
        Messages.clear();
        old = SetMessageSink(&Sink);
        // Made here and not as a plain member, because the frame has to come after StartDM and go
        // before StopDM.
        owned = std::make_unique<TframeUnknowns>();
        // The questions are answered yes, the job offers and the side windows recorded.
        frame().Ask = [](const QString &, const QString &, int) { return IDYES; };
        frame().StartJob = [this](const QString &AJob) { jobs << AJob; };
        // The list takes ownership of the window, so a test can examine it after the action and it
        // is destroyed when the list is cleared.
        frame().ShowWindow = [this](QWidget *W) { windows.emplace_back(W); };
        frame().Setup(CurrentDBConnection());
        // The period is one day, the one on which all three inserted records lie.
        frame().edDateFrom->setDate(QDate(2026, 12, 1));
        frame().edDateTo->setDate(QDate(2026, 12, 1));
    }
    // Windows and frame are destroyed while the data module still runs; StopDM comes last.
    void TearDown() override
    {
        windows.clear();
        // Names "w-unk-2" as well, which only some tests insert, so they need no clean-up of their
        // own.
        bvxtest::exec(db.get(), "delete from unknown_calls where wire in ('w-unk-1', 'w-unk-2', 'ip-unk-1')");
        SetMessageSink(old);
        owned.reset();
        objtest::StopDM();
    }
    // The flags, call type and mark of the records of a resource, in time order.
    std::string Records(const char *AWire)
    {
        // Gives one group per record, for example "A|L|0 -|L|0": flags, call type, mark. Null
        // flags are turned into "-", since concat_ws would leave them out and the call type would
        // move to the front.
        return bvxtest::scalar(db.get(),
                               std::string("select string_agg(concat_ws('|', coalesce(flags, '-'), call_type, is_marked),"
                                           " ' ' order by call_dt) from unknown_calls where wire = '")
                                   + AWire + "'");
    }
    // The group of the resource chosen on the page of its class.
    void Choose(const QString &AClass, const QString &AWire)
    {
        // The order is fixed: the class first, then a reason within it, then a group listed under
        // that reason. An ASSERT that fails in here ends this helper and not the test that called
        // it.
        frame().SetServiceClass(AClass);
        ASSERT_TRUE(frame().SetReason(QStringLiteral("Ресурс не найден у источника")));
        ASSERT_TRUE(frame().SelectGroup(AWire));
    }
    // Opened with the fixture object, so it is there for the first statement of SetUp and still
    // there in TearDown.
    bvxtest::PGconnPtr db = bvxtest::connectTestDb();
    QTemporaryDir home;
    TMessageSink old = nullptr;
    std::unique_ptr<TframeUnknowns> owned;
    // Valid from the middle of SetUp until TearDown resets the pointer.
    TframeUnknowns &frame() { return *owned; }
    // Codes of the jobs offered, in order. The fixture only records them; no job is run from here.
    QStringList jobs;
    // Side windows in the order they were opened, so a test can tell them apart by position.
    std::vector<std::unique_ptr<QWidget>> windows;
};

} // namespace

// Walks through the ticks of the dialog and watches the boxes and the OK button follow them, then
// cancels and checks that the records are as inserted.
TEST_F(UnknownsGui, TheDialogOffersOkOnlyForSomethingToChange)
{
    Choose(QStringLiteral("T"), QStringLiteral("w-unk-1"));
    bool seen = false;
    // Called with the prepared dialog in place of running it. What it returns stands for the
    // user's choice: true for OK, false for Cancel.
    frame().AskGroupChange = [&](TfrmUnknownOperParams *D) {
        seen = true;
        EXPECT_EQ(D->windowTitle(), QStringLiteral("Групповое изменение Неизвестных"));
        EXPECT_EQ(D->lblFlags->text(), QStringLiteral("Флаги"));
        EXPECT_FALSE(D->btnOk->isEnabled());
        EXPECT_FALSE(D->edFlags->isEnabled());
        EXPECT_FALSE(D->cbxCallType->isEnabled());
        D->chbFlags->setChecked(true);
        EXPECT_TRUE(D->edFlags->isEnabled());
        EXPECT_TRUE(D->btnOk->isEnabled());
        // Taking back the only tick must disable OK again, so the button follows the present state
        // and not the first click.
        D->chbFlags->setChecked(false);
        EXPECT_FALSE(D->btnOk->isEnabled());
        D->chbCallType->setChecked(true);
        EXPECT_TRUE(D->cbxCallType->isEnabled());
        EXPECT_TRUE(D->btnOk->isEnabled());
        bvxtest::SaveShot(D, QStringLiteral("billing_unknown_oper_params"));
        return false;
    };
    // trigger() does nothing on a disabled action, in which case the callback would not run; the
    // flag checked next catches that.
    frame().acChange->trigger();
    ASSERT_TRUE(seen);
    // Cancelled: nothing written.
    EXPECT_EQ(Records("w-unk-1"), "A|L|0 -|L|0");
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

TEST_F(UnknownsGui, AChangeWritesWhatIsTickedAndMarksTheRecords)
{
    // `choose` sets the dialog as a user would before OK, and `expected` is what Records() must
    // then give.
    struct Case {
        const char *what;
        std::function<void(TfrmUnknownOperParams *)> choose;
        const char *expected;
    };
    // The cases build on one another: "LX" written by the first is still expected in the second,
    // which must leave the flags alone. Their order can't be changed.
    const Case cases[] = {
        {"the flags only", [](TfrmUnknownOperParams *D) {
             D->chbFlags->setChecked(true);
             // Typed with spaces around it, stored as "LX".
             D->edFlags->setText(QStringLiteral(" LX "));
         }, "LX|L|1 LX|L|1"},
        // Flags typed and then unticked are not written; the call type is.
        {"the call type only", [](TfrmUnknownOperParams *D) {
             // The text stays in the box when the tick is removed, so the tick and not the text
             // has to decide what is written.
             D->chbFlags->setChecked(true);
             D->edFlags->setText(QStringLiteral("ZZ"));
             D->chbFlags->setChecked(false);
             D->chbCallType->setChecked(true);
             D->cbxCallType->setCurrentIndex(D->cbxCallType->findData(QStringLiteral("W")));
         }, "LX|W|1 LX|W|1"},
        // Both; empty flags clear them.
        {"both", [](TfrmUnknownOperParams *D) {
             // The flags are ticked but nothing is typed. The "-" in the expected result stands
             // for null, so the old "LX" was cleared and not replaced by an empty string.
             D->chbFlags->setChecked(true);
             D->chbCallType->setChecked(true);
             D->cbxCallType->setCurrentIndex(D->cbxCallType->findData(QStringLiteral("M")));
         }, "-|M|1 -|M|1"},
    };
    for (const Case &k : cases) {
        // The marks are taken off before each case, so the 1 expected afterwards was set by that
        // case's change.
        bvxtest::exec(db.get(), "update unknown_calls set is_marked = 0 where wire = 'w-unk-1'");
        Choose(QStringLiteral("T"), QStringLiteral("w-unk-1"));
        frame().AskGroupChange = [&](TfrmUnknownOperParams *D) {
            k.choose(D);
            return true;
        };
        frame().acChange->trigger();
        EXPECT_TRUE(Messages.isEmpty()) << k.what << ": " << Messages.join(u'\n').toStdString();
        EXPECT_EQ(Records("w-unk-1"), k.expected) << k.what;
        Messages.clear();
    }
    // The other records are not touched.
    EXPECT_EQ(Records("ip-unk-1"), "-|N|0");
}

// For internet records the dialog asks for a hardware address, but the answer goes into the flags
// column, not into the hwa column.
TEST_F(UnknownsGui, InternetRecordsAreAskedTheHardwareAddressIntoTheirFlags)
{
    Choose(QStringLiteral("I"), QStringLiteral("ip-unk-1"));
    bool seen = false;
    frame().AskGroupChange = [&](TfrmUnknownOperParams *D) {
        seen = true;
        EXPECT_EQ(D->lblFlags->text(), QStringLiteral("HWA"));
        // The class's call types only.
        EXPECT_EQ(D->cbxCallType->count(), 1);
        D->chbFlags->setChecked(true);
        D->edFlags->setText(QStringLiteral("AA:BB"));
        return true;
    };
    frame().acChange->trigger();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    // The address the record came with stays in hwa, the typed one is in flags, and the record is
    // marked for processing.
    EXPECT_EQ(bvxtest::scalar(db.get(), "select concat_ws('|', hwa, flags, is_marked) from unknown_calls "
                                        "where wire = 'ip-unk-1'"),
              "00:1A:2B|AA:BB|1");
}

TEST_F(UnknownsGui, TheRecordsShowTheirLinesAddressFlagsAndCollectionTime)
{
    Choose(QStringLiteral("T"), QStringLiteral("w-unk-1"));
    QStringList first, heads;
    // Receives the viewer instead of running it modally. The dialog is examined inside the
    // callback, and only the texts gathered there are used later.
    frame().ShowDialog = [&](QDialog *D) {
        auto *t = D->findChild<QTableWidget *>(QStringLiteral("grdRecords"));
        // A failed ASSERT leaves just this callback; the lists then stay short and the comparisons
        // after the trigger fail.
        ASSERT_TRUE(t);
        ASSERT_EQ(t->rowCount(), 2);
        for (const char *head : {"Входящая линия/транк", "Исходящая линия/транк", "HWA", "Флаги", "Длит. сбора статистики"}) {
            const int c = Column(t, QString::fromUtf8(head));
            ASSERT_GE(c, 0) << head;
            heads << t->horizontalHeaderItem(c)->toolTip();
            // Row 0 is the 10:00 record, the one with both trunks, flags and a collection time;
            // the 11:00 record has only an incoming trunk.
            first << t->item(0, c)->text();
        }
    };
    frame().acViewCalls->trigger();
    // In the order of the captions above. Only the hardware address and the collection time carry
    // a tooltip.
    EXPECT_EQ(heads, (QStringList{QString(), QString(), QStringLiteral("Hardware Address"), QString(),
                                  QStringLiteral("Сколько источник собирал запись, сек.")}));
    EXPECT_EQ(first, (QStringList{QStringLiteral("TG-IN-1"), QStringLiteral("TG-OUT-1"), QString(), QStringLiteral("A"),
                                  QStringLiteral("12.5")}));
}

// A record the rating priced no further than the plan keeps the resource, service and plan it
// found, and the viewer names them with the class, the call type's direction and the
// destination code; a record of an unknown resource shows them empty.
TEST_F(UnknownsGui, TheRecordsNameHowFarTheRatingGot)
{
    // The demo's file rated: its call of 5 November to a number outside the plan's zones.
    bvxtest::exec(db.get(), "call bvx_jobs.run('BILLING', 0, null, false)");
    // Makes sure of what the test stands on: the rating run left a record that has its resource
    // and plan but still went to the unknown ones.
    ASSERT_EQ(bvxtest::scalar(db.get(), "select count(*) from unknown_calls u join client_wires w on w.wire_id = u.wire_id"
                                        " where u.call_dt = '2026-11-05 12:00' and u.tariff_plan_id is not null"),
              "1");
    // Set by hand on one record, so that a record of an unknown resource has a destination code to
    // show while the resource, service and plan stay empty.
    bvxtest::exec(db.get(), "update unknown_calls set phone_code_id = 4503 where wire = 'w-unk-1' and phone = '111'");
    // The expected rows below list their cells in this same order.
    const QStringList heads{QStringLiteral("Класс услуг"),   QStringLiteral("Направление"),
                            QStringLiteral("Тел. код"),      QStringLiteral("Вх. тип линии"),
                            QStringLiteral("Вх. услуга"),    QStringLiteral("Вх. клиент/группа"),
                            QStringLiteral("Вх. тарифный план")};
    QStringList row;
    frame().ShowDialog = [&](QDialog *D) {
        auto *t = D->findChild<QTableWidget *>(QStringLiteral("grdRecords"));
        ASSERT_TRUE(t);
        ASSERT_GE(t->rowCount(), 1);
        // The callback runs once per case, so the cells of the case before have to go.
        row.clear();
        for (const QString &h : heads) {
            const int c = Column(t, h);
            ASSERT_GE(c, 0) << h.toStdString();
            row << t->item(0, c)->text();
        }
        // The last cell is the tariff plan, and it has this name only in the first case, so one
        // picture is taken.
        if (row.last() == QStringLiteral("Агентский 2026"))
            bvxtest::SaveShot(D, QStringLiteral("billing_unknown_records"));
    };
    struct Case
    {
        QDate day;
        const char *reason;
        bool nullGroup;
        // What a group is called depends on the reason: with no zone for the destination the
        // records are grouped by the number dialled, with an unknown resource by the resource.
        const char *group;
        QStringList row;
    } cases[] = {
        {QDate(2026, 11, 5), "Направление не найдено в схеме зон плана", false, "74951234567",
         {QStringLiteral("Телефония"), QStringLiteral("Исходящее"), QString(), QStringLiteral("Телефонный номер"),
          QStringLiteral("Местная связь (50)"), QStringLiteral("Ромашка / Д-2019/0001 / Телефония Ромашка"),
          QStringLiteral("Агентский 2026")}},
        {QDate(2026, 12, 1), "Ресурс не найден у источника", false, "w-unk-1",
         {QStringLiteral("Телефония"), QStringLiteral("Исходящее"), QStringLiteral("Москва, центр [74957]"), QString(),
          QString(), QString(), QString()}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.reason);
        // The rated demo call is from November, outside the day set by the fixture, so the period
        // moves with the case and the list is read again before a group is looked for.
        frame().edDateFrom->setDate(k.day);
        frame().edDateTo->setDate(k.day);
        frame().SetServiceClass(QStringLiteral("T"));
        ASSERT_TRUE(frame().SetReason(QString::fromUtf8(k.reason)));
        frame().Refresh();
        ASSERT_TRUE(frame().SelectGroup(QString::fromUtf8(k.group), k.nullGroup));
        frame().acViewCalls->trigger();
        // The first record has everything up to its plan but no code. The second has the code set
        // by hand and four empty cells, from the line type to the plan.
        EXPECT_EQ(row, k.row);
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// Follows two records through the whole cycle: marked for deletion, listed apart, unmarked and at
// last really deleted, with the questions answered differently on the way.
TEST_F(UnknownsGui, RecordsMarkedForDeletionAreListedApartAndDeletedOnlyWhenAskedTwice)
{
    QStringList asked;
    // Answers to hand out in turn. Once they run out the answer is No, so a question the test does
    // not expect can't change the records.
    QList<int> answers;
    frame().Ask = [&](const QString &AText, const QString &ACaption, int) {
        asked << ACaption + u':' + AText;
        return answers.isEmpty() ? IDNO : answers.takeFirst();
    };
    // One digit per record in time order: "00" when neither is marked for deletion, "11" when both
    // are.
    const std::string deleted = "select string_agg(is_deleted::text, '' order by call_dt) from unknown_calls "
                                "where wire = 'w-unk-1'";
    Choose(QStringLiteral("T"), QStringLiteral("w-unk-1"));
    // The list of the others counts none marked for deletion, and shows its span day first.
    ASSERT_EQ(frame().SelectedGroups().size(), 1);
    const TUnknownGroup shown = frame().SelectedGroups().first();
    EXPECT_EQ(shown.MarkedDeleted, 0);
    EXPECT_EQ(shown.Count, 2);
    // The server formats the first and last call time itself, so the expected text has the day
    // first whatever the locale of the client.
    const std::string span = "select to_char(min(call_dt), 'DD.MM.YYYY HH24:MI:SS') || '/' || "
                             "to_char(max(call_dt), 'DD.MM.YYYY HH24:MI:SS') from unknown_calls where wire = 'w-unk-1'";
    EXPECT_EQ((shown.MinDt + u'/' + shown.MaxDt).toStdString(), bvxtest::scalar(db.get(), span));
    EXPECT_TRUE(frame().acDeleteMark->isEnabled());
    EXPECT_FALSE(frame().acDeleteUnmark->isEnabled());
    // Declined: nothing marked.
    frame().acDeleteMark->trigger();
    // The caption and the text are joined with a colon, so one comparison covers both. The queue
    // of answers was empty here, which made the answer No.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Удаление:Отметить как удаленные выделенные записи?")});
    EXPECT_EQ(bvxtest::scalar(db.get(), deleted), "00");
    answers = {IDYES};
    frame().acDeleteMark->trigger();
    EXPECT_EQ(bvxtest::scalar(db.get(), deleted), "11");
    // The group leaves the list of the others and is in the list of the marked ones.
    EXPECT_FALSE(frame().SelectGroup(QStringLiteral("w-unk-1")));
    // Switches from the ordinary records to those marked for deletion; the group has to be chosen
    // again, as it is now in another list.
    frame().cbDelNonDel->setChecked(true);
    ASSERT_TRUE(frame().SelectGroup(QStringLiteral("w-unk-1")));
    ASSERT_EQ(frame().SelectedGroups().size(), 1);
    EXPECT_EQ(frame().SelectedGroups().first().MarkedDeleted, 2);
    EXPECT_EQ(frame().vstData->headerItem()->text(5), QStringLiteral("Помечено к удалению"));
    // The two actions swap places: in this list a record can be unmarked but not marked again.
    EXPECT_FALSE(frame().acDeleteMark->isEnabled());
    EXPECT_TRUE(frame().acDeleteUnmark->isEnabled());

    // A deletion is asked twice; a No at the second keeps the records.
    asked.clear();
    // Yes to the first question and No to the second: both must be asked and the records stay.
    answers = {IDYES, IDNO};
    frame().acDeleteDel->trigger();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Удаление:Удалить выделенные записи?"),
                                  QStringLiteral("Удаление:Вы АБСОЛЮТНО уверены?")}));
    EXPECT_EQ(bvxtest::scalar(db.get(), deleted), "11");
    // Unmarked, the records are back among the others.
    answers = {IDYES};
    // Unmarking is confirmed by a question as well, which uses up the one answer queued above.
    frame().acDeleteUnmark->trigger();
    EXPECT_EQ(bvxtest::scalar(db.get(), deleted), "00");
    frame().cbDelNonDel->setChecked(false);
    ASSERT_TRUE(frame().SelectGroup(QStringLiteral("w-unk-1")));
    answers = {IDYES, IDYES};
    frame().acDeleteDel->trigger();
    // The rows are gone from the table, where marking had only set a flag on them.
    EXPECT_EQ(bvxtest::scalar(db.get(), "select count(*) from unknown_calls where wire = 'w-unk-1'"), "0");
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

TEST_F(UnknownsGui, MarkingTheMarkedListIsRefused)
{
    // The third entry of the box lists the records already marked for processing, where marking
    // them once more makes no sense.
    frame().cbMode->setCurrentIndex(2);
    // Marked directly in the table, so that no question, message or job offer of an earlier step
    // mixes with the refusal.
    bvxtest::exec(db.get(), "update unknown_calls set is_marked = 1 where wire = 'w-unk-1'");
    Choose(QStringLiteral("T"), QStringLiteral("w-unk-1"));
    frame().acProcess->trigger();
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Выбранные записи уже помечены для обработки")});
}

// Checks the frame of broken records, which keeps the raw line together with the parts that could
// be read from it, and how its captions differ between telephony and internet.
TEST_F(UnknownsGui, ABrokenRecordShowsWhatItsLineGave)
{
    bvxtest::exec(db.get(), "insert into broken_calls (load_dt, source_id, service_class, raw, errmsg, call_dt, wire, value,"
                            " ext_in, flags, duration) values ('2026-12-02 10:00', 201, 'T', 'w-brk;;2026-12-02 09:00:00;5;;IN7;;;FFF',"
                            " 'Слишком длинное поле', '2026-12-02 09:00', 'w-brk', 5, 'IN7', 'FFF', 30)");
    TframeBrokenCDRs broken;
    broken.Setup(CurrentDBConnection());
    broken.SetServiceClass(QStringLiteral("T"));
    // Both records of this test were loaded on this one day.
    broken.SetPeriod(QDate(2026, 12, 2), QDate(2026, 12, 2));
    broken.Refresh();
    EXPECT_EQ(broken.windowTitle(), QStringLiteral("Некорректные CDR телефонии"));
    auto *grid = broken.findChild<QTableWidget *>(QStringLiteral("grdData"));
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->rowCount(), 1);
    QStringList cells;
    // Columns 5 to 13 hold the nine parts taken from the line. Joining caption and cell, as in
    // "Ресурс=w-brk", checks that each value stands under its own heading and that the columns are
    // in order.
    for (int c = 5; c < 14; ++c)
        cells << grid->horizontalHeaderItem(c)->text() + u'=' + grid->item(0, c)->text();
    // The number, the outgoing resource and the address were not in the record; they show as empty
    // cells and not as zeros or dashes.
    EXPECT_EQ(cells, (QStringList{QStringLiteral("Дата/время звонка=02.12.2026 09:00:00"), QStringLiteral("Ресурс=w-brk"),
                                  QStringLiteral("Номер="), QStringLiteral("Длит./объем=5"),
                                  QStringLiteral("Вх. ресурс=IN7"), QStringLiteral("Исх. ресурс="),
                                  QStringLiteral("HWA="), QStringLiteral("Флаги=FFF"),
                                  QStringLiteral("Длит. сбора статистики=30")}));
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("АТС Центральная"));
    // Without a known source the line says so; an internet line's time is when its counters were taken.
    bvxtest::exec(db.get(), "insert into broken_calls (load_dt, source_id, service_class, raw, errmsg, call_dt, wire, value)"
                            " values ('2026-12-02 11:00', -1, 'I', 'x;y', 'Нет источника', '2026-12-02 09:30', 'w-brk', 7)");
    // The same table is filled again for the other class, so the pointer found above can still be
    // used.
    broken.SetServiceClass(QStringLiteral("I"));
    broken.Refresh();
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("( неизв. источник )"));
    EXPECT_EQ(grid->horizontalHeaderItem(5)->text(), QStringLiteral("Дата/время съема инф."));
    EXPECT_EQ(broken.lbCount->text(), QStringLiteral("Записей: 1"));
    // TearDown clears unknown_calls only, so the rows added to broken_calls are removed here.
    bvxtest::exec(db.get(), "delete from broken_calls where wire = 'w-brk'");
}

// The actions inside the viewer work on the rows selected there and not on the whole group. The
// steps build on each other, and after each one both the table in the window and the records in
// the database are compared.
TEST_F(UnknownsGui, TheChosenRecordsOfTheViewerAreMarkedAndChangedAlone)
{
    Choose(QStringLiteral("T"), QStringLiteral("w-unk-1"));
    bool seen = false;
    frame().AskGroupChange = [](TfrmUnknownOperParams *D) {
        D->chbFlags->setChecked(true);
        D->edFlags->setText(QStringLiteral("QQ"));
        return true;
    };
    frame().ShowDialog = [&](QDialog *D) {
        seen = true;
        auto *t = D->findChild<QTableWidget *>(QStringLiteral("grdRecords"));
        ASSERT_TRUE(t);
        // Finds an action of the viewer by its object name and runs it. The enabled state is
        // checked separately because trigger() on a disabled action does nothing and says nothing.
        const auto trigger = [D](const char *AName) {
            auto *a = D->findChild<QAction *>(QString::fromLatin1(AName));
            ASSERT_TRUE(a) << AName;
            EXPECT_TRUE(a->isEnabled()) << AName;
            a->trigger();
        };
        auto *mark = D->findChild<QAction *>(QStringLiteral("acMarkToProcess"));
        ASSERT_TRUE(mark);
        // With no row selected there is nothing to mark yet.
        EXPECT_FALSE(mark->isEnabled());
        // The second record only.
        t->selectRow(1);
        trigger("acMarkToProcess");
        // The 11:00 record got its mark and the 10:00 one, not selected, kept 0.
        EXPECT_EQ(Records("w-unk-1"), "A|L|0 -|L|1");
        ASSERT_EQ(t->rowCount(), 2);
        // The open viewer must show the new mark itself; the test does not reopen it.
        EXPECT_EQ(t->item(1, Column(t, QStringLiteral("К обработке")))->text(), QStringLiteral("Да"));
        // Marked for deletion, the record leaves the viewer as it leaves the list of the others.
        t->selectRow(1);
        trigger("acMarkDeletedCall");
        ASSERT_EQ(t->rowCount(), 1);
        // One row is left, the 10:00 record, now alone at index 0.
        t->selectRow(0);
        trigger("acGroupParamsSetting");
        // The group change wrote "QQ" into the visible record and marked it. The other one, no
        // longer in the viewer, still has no flags, and its 1 is from the earlier marking.
        EXPECT_EQ(Records("w-unk-1"), "QQ|L|1 -|L|1");
        EXPECT_EQ(t->item(0, Column(t, QStringLiteral("Флаги")))->text(), QStringLiteral("QQ"));
        // Selecting all reaches just the one visible row, which is why the second record keeps its
        // mark in the check below.
        t->selectAll();
        trigger("acUnmarkToProcess");
        EXPECT_EQ(Records("w-unk-1"), "QQ|L|0 -|L|1");
    };
    frame().acViewCalls->trigger();
    ASSERT_TRUE(seen);
    // The group change sent a record to the next run: its job is offered once the viewer closes.
    EXPECT_EQ(jobs, QStringList{QStringLiteral("UNKNOWN")});
    // In time order: the first record is not marked for deletion, the second is.
    EXPECT_EQ(bvxtest::scalar(db.get(), "select string_agg(is_deleted::text, '' order by call_dt) from unknown_calls "
                                        "where wire = 'w-unk-1'"),
              "01");
    // The list counts the record marked for deletion apart: one record is left among the others.
    ASSERT_TRUE(frame().SelectGroup(QStringLiteral("w-unk-1")));
    EXPECT_EQ(frame().SelectedGroups().first().Count, 1);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

TEST_F(UnknownsGui, MarkingAndTakingBackAreAskedAndOfferTheJobOfTheClass)
{
    struct Case
    {
        const char *what, *cls, *wire;
        bool mark;
        // The answer given to the question; IDNO and IDCANCEL must both leave the records and the
        // jobs alone.
        int answer;
        // The text of the question, what Records() gives afterwards, and the job offered, empty
        // when there must be none.
        const char *question, *marks, *job;
    } cases[] = {
        {"declined", "T", "w-unk-1", true, IDNO, "Пометить выделенные записи для обработки?", "A|L|0 -|L|0", ""},
        {"marked", "T", "w-unk-1", true, IDYES, "Пометить выделенные записи для обработки?", "A|L|1 -|L|1", "UNKNOWN"},
        {"taken back", "T", "w-unk-1", false, IDYES, "Отменить обработку выделенных записей?", "A|L|0 -|L|0", "UNKNOWN"},
        {"cancelled", "I", "ip-unk-1", true, IDCANCEL, "Пометить выделенные записи для обработки?", "-|N|0", ""},
        {"internet", "I", "ip-unk-1", true, IDYES, "Пометить выделенные записи для обработки?", "-|N|1", "IUNKNOWN"},
    };
    // The cases run in this order on the same records: "taken back" needs the marks that "marked"
    // has set.
    for (const Case &k : cases) {
        QStringList asked;
        frame().Ask = [&](const QString &AText, const QString &ACaption, int) {
            asked << ACaption + u':' + AText;
            return k.answer;
        };
        jobs.clear();
        Choose(QString::fromLatin1(k.cls), QString::fromLatin1(k.wire));
        (k.mark ? frame().acProcess : frame().acCancelProcess)->trigger();
        // The list must hold exactly one entry, so a second question would fail here too.
        EXPECT_EQ(asked, QStringList{QStringLiteral("Обработка записей:") + QString::fromUtf8(k.question)}) << k.what;
        EXPECT_EQ(Records(k.wire), k.marks) << k.what;
        // Telephony offers "UNKNOWN" and internet "IUNKNOWN". Joining with commas makes a job
        // offered twice visible.
        EXPECT_EQ(jobs.join(u','), QString::fromLatin1(k.job)) << k.what;
        // The list shows the marks at once.
        ASSERT_TRUE(frame().SelectGroup(QString::fromLatin1(k.wire))) << k.what;
        // The number of marked records is counted from the expected text: "A|L|1 -|L|1" contains
        // "|1" twice, so the group must show 2, and "-|N|0" gives 0.
        EXPECT_EQ(frame().SelectedGroups().first().Marked, QString::fromLatin1(k.marks).count(QStringLiteral("|1")))
            << k.what;
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// Two groups are chosen together, and the viewer is opened under different limits on the number of
// records.
TEST_F(UnknownsGui, TheViewerShowsTheRecordsOfEveryChosenGroupUpToTheLimit)
{
    bvxtest::exec(db.get(), "insert into unknown_calls (call_dt, source_id, service_class, wire, phone, value, call_type, reason)"
                            " values ('2026-12-01 09:00', 201, 'T', 'w-unk-2', '113', 30, 'L', 'Ресурс не найден у источника')");
    // The frame read its list before this record was inserted, so it has to read again to have the
    // second group.
    frame().Refresh();
    Choose(QStringLiteral("T"), QStringLiteral("w-unk-1"));
    // SelectGroup adds to the selection and does not replace it; the count of two just below
    // relies on that.
    ASSERT_TRUE(frame().SelectGroup(QStringLiteral("w-unk-2")));
    ASSERT_EQ(frame().SelectedGroups().size(), 2);
    QStringList phones;
    frame().ShowDialog = [&](QDialog *D) {
        auto *t = D->findChild<QTableWidget *>(QStringLiteral("grdRecords"));
        ASSERT_TRUE(t);
        for (int r = 0; r < t->rowCount(); ++r)
            phones << t->item(r, Column(t, QStringLiteral("Номер")))->text();
    };
    // No limit set: all three; a limit of two stops in the second group; 0 is no limit again.
    struct Case
    {
        int limit;
        QStringList phones;
    } cases[] = {{-1, {"111", "112", "113"}}, {2, {"111", "112"}}, {3, {"111", "112", "113"}}, {0, {"111", "112", "113"}}};
    // The case with -1 writes no limit at all and so has to run first, before another case has put
    // a value into the configuration.
    for (const Case &k : cases) {
        if (k.limit >= 0)
            GlobalConfig()->WriteInteger(QStringLiteral("setup"), QStringLiteral("max_records"), k.limit);
        phones.clear();
        frame().acViewCalls->trigger();
        // The order of the rows is not what is tested. With the limit of two it is "113" that is
        // cut, although its call is the earliest: the group chosen first is taken up first.
        phones.sort();
        EXPECT_EQ(phones, k.phones) << k.limit;
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// Opens a record from the viewer in the price calculator, and for telephony its number in the code
// selector too, then checks that each field arrived in the box meant for it.
TEST_F(UnknownsGui, ARecordOpensInTheCalculatorAndItsNumberInTheCodeSelector)
{
    // Gives the 10:00 record a number that a demo code serves and an address, so that both boxes
    // have something to show.
    bvxtest::exec(db.get(), "update unknown_calls set phone = '74957123456', hwa = 'H1' where wire = 'w-unk-1' and phone = '111'");
    struct Case
    {
        const char *cls, *wire;
        // Whether the viewer offers the search by code, and so whether a second window must open.
        bool codeSearch;
        const char *wireIn, *phone, *value, *hwa, *flags, *callType, *dt;
    } cases[] = {
        {"T", "w-unk-1", true, "w-unk-1", "74957123456", "10", "H1", "A", "L", "2026-12-01 10:00:00"},
        // Internet statistics have no number: no code search, an empty number in the calculator.
        {"I", "ip-unk-1", false, "ip-unk-1", "", "100", "00:1A:2B", "", "N", "2026-12-01 12:00:00"},
    };
    for (const Case &k : cases) {
        Choose(QString::fromLatin1(k.cls), QString::fromLatin1(k.wire));
        // Emptied for each case, so that the calculator is at index 0 each time.
        windows.clear();
        frame().ShowDialog = [&](QDialog *D) {
            auto *t = D->findChild<QTableWidget *>(QStringLiteral("grdRecords"));
            auto *calc = D->findChild<QAction *>(QStringLiteral("acTariffCalcOpen"));
            auto *codes = D->findChild<QAction *>(QStringLiteral("acPhoneCodeSearch"));
            ASSERT_TRUE(t && calc && codes);
            EXPECT_EQ(codes->isVisible(), k.codeSearch) << k.cls;
            EXPECT_FALSE(calc->isEnabled());
            // One record exactly.
            t->selectAll();
            // The telephony group has two records, so selecting all disables the calculator; the
            // internet group has one, and selecting all leaves it enabled.
            EXPECT_EQ(calc->isEnabled(), t->rowCount() == 1) << k.cls;
            t->clearSelection();
            t->selectRow(0);
            ASSERT_TRUE(calc->isEnabled());
            // Triggered before the code search, which fixes the order in which the two windows are
            // found later.
            calc->trigger();
            if (k.codeSearch)
                codes->trigger();
        };
        frame().acViewCalls->trigger();
        ASSERT_EQ(windows.size(), k.codeSearch ? 2u : 1u) << k.cls;
        // The cast gives null for a window of another kind, so it also checks which window was
        // opened.
        auto *w = dynamic_cast<TfrmTariffCalc *>(windows.at(0).get());
        ASSERT_TRUE(w) << k.cls;
        EXPECT_EQ(w->CallDtEdit()->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QString::fromLatin1(k.dt));
        // The source's id is kept one role after the usual one in the combo; 201 and 202 are the
        // sources the records were inserted with.
        EXPECT_EQ(w->SourceCombo()->currentData(Qt::UserRole + 1).toLongLong(), k.cls[0] == 'T' ? 201 : 202) << k.cls;
        EXPECT_EQ(w->CallTypeCombo()->currentData().toString(), QString::fromLatin1(k.callType)) << k.cls;
        EXPECT_EQ(w->WireInEdit()->text(), QString::fromLatin1(k.wireIn));
        EXPECT_EQ(w->PhoneEdit()->text(), QString::fromLatin1(k.phone));
        EXPECT_EQ(w->ValueEdit()->text(), QString::fromLatin1(k.value));
        EXPECT_EQ(w->HwaEdit()->text(), QString::fromLatin1(k.hwa));
        // The internet record has null flags, which must show as an empty box.
        EXPECT_EQ(w->FlagsEdit()->text(), QString::fromLatin1(k.flags));
        if (k.codeSearch) {
            auto *sel = dynamic_cast<TfrmCodeSelector *>(windows.at(1).get());
            ASSERT_TRUE(sel);
            // The demo's code that serves the number.
            EXPECT_EQ(sel->CurrentCodeId(), 4503);
        }
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// The search for codes belongs to groups made by number. The test goes from a reason grouped by
// resource to one grouped by number and opens the selector from there.
TEST_F(UnknownsGui, ANumberGroupOpensTheCodesThatServeIt)
{
    bvxtest::exec(db.get(), "insert into unknown_calls (call_dt, source_id, service_class, wire, phone, value, call_type, reason)"
                            " values ('2026-12-01 09:00', 201, 'T', 'w-unk-2', '74957123456', 30, 'L', 'Нет цены')");
    // Read again with the new reason.
    frame().Setup(CurrentDBConnection());
    Choose(QStringLiteral("T"), QStringLiteral("w-unk-1"));
    // Grouped by resource: no codes to look up.
    EXPECT_FALSE(frame().acPhoneCodes->isVisible());
    // The reason decides how the list is grouped, and with it whether the action is there at all.
    ASSERT_TRUE(frame().SetReason(QStringLiteral("Нет цены")));
    EXPECT_TRUE(frame().acPhoneCodes->isVisible());
    // The group is found by its number; the resource "w-unk-2" of the same record is not its name
    // here.
    ASSERT_TRUE(frame().SelectGroup(QStringLiteral("74957123456")));
    ASSERT_TRUE(frame().acPhoneCodes->isEnabled());
    frame().acPhoneCodes->trigger();
    ASSERT_EQ(windows.size(), 1u);
    auto *sel = dynamic_cast<TfrmCodeSelector *>(windows.at(0).get());
    ASSERT_TRUE(sel);
    // The same code as the viewer finds for this number, reached here from the list of groups.
    EXPECT_EQ(sel->CurrentCodeId(), 4503);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// An empty selection does not mean nothing to work on: the group with the focus is taken, and the
// other one must stay untouched.
TEST_F(UnknownsGui, WithNoRowSelectedTheFocusedGroupIsTheOneWorkedOn)
{
    bvxtest::exec(db.get(), "insert into unknown_calls (call_dt, source_id, service_class, wire, phone, value, call_type, reason)"
                            " values ('2026-12-01 09:00', 201, 'T', 'w-unk-2', '113', 30, 'L', 'Ресурс не найден у источника')");
    frame().Refresh();
    Choose(QStringLiteral("T"), QStringLiteral("w-unk-2"));
    // The row of w-unk-2 stays focused, the selection is emptied.
    frame().vstData->clearSelection();
    ASSERT_TRUE(frame().vstData->currentItem());
    ASSERT_TRUE(frame().vstData->selectedItems().isEmpty());
    EXPECT_TRUE(frame().acProcess->isEnabled());
    frame().acProcess->trigger();
    // Ordered by resource, so the two records of the other group come first with 0 and the focused
    // group's record last with 1.
    EXPECT_EQ(bvxtest::scalar(db.get(), "select string_agg(wire || ':' || is_marked, ',' order by wire) from unknown_calls "
                                        "where wire in ('w-unk-1', 'w-unk-2')"),
              "w-unk-1:0,w-unk-1:0,w-unk-2:1");
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// The direction and the call type show as "[code] name", a code not known by a name that says
// so, none without a code; an internet record's call type is its class of services.
TEST_F(UnknownsGui, ABrokenRecordShowsItsDirectionTypeAndLastWrite)
{
    // Four records for four outcomes: known codes, codes without a name, no codes and no last
    // write, and an internet record whose call type has another meaning.
    bvxtest::exec(db.get(), "insert into broken_calls (load_dt, source_id, service_class, raw, errmsg, wire, call_type,"
                            " direction, last_dt) values"
                            " ('2026-12-03 10:00', 201, 'T', 'a', 'e', 'w-dir', 'L', 'O', '2026-12-03 10:05'),"
                            " ('2026-12-03 11:00', 201, 'T', 'b', 'e', 'w-dir', 'Q', 'Z', null),"
                            " ('2026-12-03 12:00', 201, 'T', 'c', 'e', 'w-dir', null, null, null),"
                            " ('2026-12-03 13:00', 202, 'I', 'd', 'e', 'w-dir', 'N', 'I', '2026-12-03 13:01')");
    TframeBrokenCDRs broken;
    broken.Setup(CurrentDBConnection());
    broken.SetPeriod(QDate(2026, 12, 3), QDate(2026, 12, 3));
    auto *grid = broken.findChild<QTableWidget *>(QStringLiteral("grdData"));
    ASSERT_TRUE(grid);
    // Reads the table as it is at the moment of the call, one string per row: direction, call type
    // and time of the last write. It is called again after each refresh.
    const auto rows = [&] {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << QStringList{grid->item(r, TframeBrokenCDRs::kColDirection)->text(),
                               grid->item(r, TframeBrokenCDRs::kColCallType)->text(),
                               grid->item(r, TframeBrokenCDRs::kColLastDt)->text()}
                       .join(u'|');
        return out;
    };
    broken.SetServiceClass(QStringLiteral("T"));
    broken.Refresh();
    EXPECT_EQ(grid->horizontalHeaderItem(TframeBrokenCDRs::kColCallType)->text(), QStringLiteral("Тип вызова"));
    // The unknown codes keep their letters in brackets beside the text that says so. The record
    // without any gives "||", three empty cells.
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("[O] Исходящее|[L] Местные|03.12.2026 10:05:00"),
                                   QStringLiteral("[Z] ( неизв. направление )|[Q] ( неизв. класс )|"), QStringLiteral("||")}));
    broken.SetServiceClass(QStringLiteral("I"));
    // The frame stays the same and only the class changes, so the captions checked next must be
    // set anew by the refresh.
    broken.Refresh();
    EXPECT_EQ(grid->horizontalHeaderItem(TframeBrokenCDRs::kColDirection)->text(), QStringLiteral("Направление"));
    EXPECT_EQ(grid->horizontalHeaderItem(TframeBrokenCDRs::kColCallType)->text(), QStringLiteral("Класс услуг"));
    EXPECT_EQ(grid->horizontalHeaderItem(TframeBrokenCDRs::kColLastDt)->text(), QStringLiteral("Дата/время обновления"));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("[I] Входящее|[N] Трафик|03.12.2026 13:01:00")});
    broken.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&broken, QStringLiteral("broken_internet_records"));
    // Removed by the test itself, since these rows are in a table that TearDown does not clear.
    bvxtest::exec(db.get(), "delete from broken_calls where wire = 'w-dir'");
}

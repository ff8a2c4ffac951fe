// The resource list with its filters, the search window, the picker, the name template and
// taking free resources with their dependents, over the demo database.
#include "resources/dependent_wires.h"
#include "resources/wire_picker.h"
#include "resources/wire_search.h"
#include "resources/wires_list.h"

#include "billing/data/wire_traffic.h"

#include "message_boxes.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include "ui/field_editors.h"
#include "ui/message_dialog.h"
#include "ui/progress_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <set>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Answers the dialogs of the user interface in turn (the last answer repeats) and keeps their texts.
struct DialogAnswers
{
    // Static because the handler captures nothing and reads them directly. Only one guard can be
    // in use at a time: a second one would replace the answers and clear the texts of the first.
    static inline QList<int> answers;
    static inline QStringList texts;
    static inline bool tick = false;
    TMessageBoxHandler old;
    // Installs the handler and remembers the previous one. Clearing the texts makes the later size
    // checks count only the dialogs of this guard.
    explicit DialogAnswers(QList<int> A, bool Tick = false)
    {
        answers = std::move(A);
        texts.clear();
        tick = Tick;
        old = SetMessageBoxHandler([](TMessageBoxRequest &r) {
            texts << r.Text;
            r.CheckBoxChecked = tick;
            // The last answer stays in the list: with OK and Cancel the first dialog gets OK and
            // every later one gets Cancel. An empty list answers Cancel.
            return answers.size() > 1 ? answers.takeFirst() : answers.value(0, mrCancel);
        });
    }
    // Gives back the previous handler even when a failed ASSERT leaves the test early.
    ~DialogAnswers() { SetMessageBoxHandler(old); }
};

// Resources of a source of their own, so that the lists see only them.
void SeedOnce()
{
    // Shared by the fixture and the plain tests, so whichever runs first seeds the rows and the
    // order of the tests does not matter.
    static bool done = false;
    if (done)
        return;
    done = true;
    auto c = bvxtest::connectTestDb();
    // The names serve the mask cases: 2a5 sits among the numbers, 91234 contains 123 and one name
    // has an apostrophe. later1 is inserted without a group and then updated, since the update
    // leaves the lg_history row whose date is moved to 10.03. The groups are looked up by
    // subselect, so no id of the demo data is written here.
    exec(c.get(), R"(
insert into sources (source_id, name, service_class) values (320, 'АТС Тестовая', 'T');
insert into client_wires (name, source_id, wire_type, state_id, begin_dt, end_dt, service_group_id) values
  ('200', 320, 'P', 'A', '2026-01-01', null, null),
  ('225', 320, 'P', 'A', '2026-01-01', null, null),
  ('250', 320, 'P', 'A', '2026-01-01', null, null),
  ('260', 320, 'P', 'A', '2026-01-01', null, null),
  ('2a5', 320, 'P', 'A', '2026-01-01', null, null),
  ('91234', 320, 'P', 'A', '2026-01-01', null, null),
  ('123', 320, 'P', 'A', '2026-01-01', null, null),
  ('o''k', 320, 'P', 'A', '2026-01-01', null, null),
  ('busy1', 320, 'P', 'A', '2026-01-01', null, (select min(service_group_id) from service_groups where service_class = 'T')),
  ('ended1', 320, 'P', 'A', '2026-01-01', '2026-02-01', (select min(service_group_id) from service_groups where service_class = 'T'));
-- A number free on 01.03 and taken on 10.03: the later record was put into its group after 01.03.
insert into client_wires (name, source_id, wire_type, state_id, begin_dt) values ('later1', 320, 'P', 'A', '2026-03-10');
update client_wires set service_group_id = (select min(service_group_id) from service_groups where service_class = 'T')
 where name = 'later1';
update lg_history set date_change = '2026-03-10' where pk_ids = (select wire_id::text from client_wires where name = 'later1');
-- Reserved free numbers: one for the first demo client, one for another.
insert into client_wires (name, source_id, wire_type, state_id, begin_dt, reserved_client_id) values
  ('res1', 320, 'P', 'A', '2026-01-01', (select min(client_id) from clients)),
  ('res2', 320, 'P', 'A', '2026-01-01', (select max(client_id) from clients));
-- Hidden from the free list for ever.
insert into client_wires (name, source_id, wire_type, state_id, begin_dt, end_dt, hidden_until) values
  ('hidden1', 320, 'P', 'A', '2026-01-01', null, '9999-12-31 23:59:59');
)");
}

// A list over source 320, newly built for each test. The database rows are shared between tests,
// so those that change a seeded row or leave matching names behind would affect the exact sets
// expected elsewhere.
class WiresList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The deletion's traffic check, as the programs plug it in.
        PlugWireTrafficCheck();
        SeedOnce();
        db = bvxtest::makeConn();
        frame.Init(db.get());
        // Limits the list to the seeded source, which is what allows a test to compare whole sets
        // of names.
        frame.SetSourceID(320);
    }
    // Sets the three main filters, reads the list again and returns its names without order. Other
    // filters set on the frame, such as the display options, the reserved client or the period's
    // end, stay in force between calls. The rows also stay in the frame, and tests use them after
    // the call. The default date lies between the end of ended1 on 01.02 and the start of later1
    // on 10.03.
    std::set<QString> Names(TClientWiresDisplayMode Mode, const QString &Mask = QString(), const QDate &Date = QDate(2026, 3, 1))
    {
        frame.SetCWDisplayMode(Mode);
        frame.SetMask(Mask);
        // An invalid QDate is passed on as a null date, which is how a test asks for a list
        // without a date.
        frame.SetBeginDt(Date.isValid() ? Date.startOfDay() : QDateTime());
        frame.Refresh();
        std::set<QString> names;
        for (const TClientWireRow &r : frame.Rows())
            names.insert(r.Name);
        return names;
    }
    // Declared before the frame: members are destroyed in reverse order, so the frame, which was
    // given the raw pointer, goes before its connection.
    std::unique_ptr<TbvxOraConnection> db;
    TframeClientWires frame;
};

TEST_F(WiresList, NameMasksAndNumericRanges)
{
    // The range 200-250 is numeric and inclusive: it keeps 200, 225 and 250, drops 260 and passes
    // over 2a5, which is no number. Reversed bounds give the same set. In 2?5 the question mark
    // stands for one character, so 225 and 2a5 match but 250 does not. The doubled backslash is
    // one character in the mask, and with it 123 no longer finds 91234.
    const struct {
        const char *mask;
        std::set<QString> expected;
    } cases[] = {
        {"200-250", {u"200"_qs, u"225"_qs, u"250"_qs}},
        {"250-200", {u"200"_qs, u"225"_qs, u"250"_qs}},
        {"-200", {}},                                      // '-' first: a plain mask
        {"2*-250", {}},                                    // a wildcard besides '-': a plain mask
        {"123", {u"123"_qs, u"91234"_qs}},                 // a part of the name
        {"123\\", {u"123"_qs}},                            // exact
        {"o'k", {u"o'k"_qs}},                              // an apostrophe is searched literally
        {"2?5", {u"225"_qs, u"2a5"_qs}},
        {"RES*", {u"res1"_qs, u"res2"_qs}},                // case-insensitive
    };
    for (const auto &k : cases)
        EXPECT_EQ(Names(cwdAll, QString::fromUtf8(k.mask)), k.expected) << k.mask;
}

TEST_F(WiresList, FreeAndBusyAsOfADate)
{
    // As of 01.03 ended1 has been out of its group since 01.02 and later1 joins one only on 10.03,
    // so both count as free. Membership is checked instead of the whole set, because other tests
    // add free resources to the same source.
    const std::set<QString> free = Names(cwdFree);
    // Free: no group or ended before the date; taken later but free then; hidden ones left out.
    for (const char *n : {"200", "ended1", "later1", "res1", "res2"})
        EXPECT_TRUE(free.count(QString::fromLatin1(n))) << n;
    for (const char *n : {"busy1", "hidden1"})
        EXPECT_FALSE(free.count(QString::fromLatin1(n))) << n;
    // The option only adds the hidden resources to the free list. It is reset two lines below so
    // that the busy checks run with the default options.
    frame.SetDisplayOptions(cwdoHidden);
    EXPECT_TRUE(Names(cwdFree).count(u"hidden1"_qs));
    frame.SetDisplayOptions({});

    // On 01.03 ended1 is already over and later1 is not yet taken, which leaves busy1 alone. On
    // 15.03 later1 has been in its group for five days and joins it.
    EXPECT_EQ(Names(cwdBusy), (std::set<QString>{u"busy1"_qs}));
    EXPECT_EQ(Names(cwdBusy, QString(), QDate(2026, 3, 15)), (std::set<QString>{u"busy1"_qs, u"later1"_qs}));

    // With a reserved client: unreserved ones and that client's, or that client's only.
    const qint64 client = db->Select(u"select min(client_id) from clients"_qs, QVariantList{}).toLongLong();
    // res1 was seeded for the client with the smallest id and res2 for the one with the largest,
    // so this client may see res1 but not res2, while the unreserved 200 stays on offer.
    frame.SetReservedClientId(client);
    std::set<QString> offered = Names(cwdFree);
    EXPECT_TRUE(offered.count(u"res1"_qs));
    EXPECT_FALSE(offered.count(u"res2"_qs));
    EXPECT_TRUE(offered.count(u"200"_qs));
    // Narrows the same client's list further: the unreserved resources now drop out as well.
    frame.SetOnlyReserved(true);
    EXPECT_EQ(Names(cwdFree), (std::set<QString>{u"res1"_qs}));
}

TEST_F(WiresList, PeriodsAndTheDateCheck)
{
    // The end of the period is set once here and its beginning comes from each call of Names,
    // which gives 15.01 to 15.02.
    frame.SetEndDt(QDate(2026, 2, 15).startOfDay());
    frame.SetPeriodKind(cwpkEndDt);
    // This kind looks at the end date: ended1 ended on 01.02, inside the period, while the
    // resources with no end date are left out.
    EXPECT_EQ(Names(cwdPeriod, QString(), QDate(2026, 1, 15)), (std::set<QString>{u"ended1"_qs}));
    // This kind asks for an overlap: 200 began on 01.01 and has no end, so it crosses the period,
    // while later1 begins on 10.03, after it.
    frame.SetPeriodKind(cwpkCross);
    EXPECT_TRUE(Names(cwdPeriod, QString(), QDate(2026, 1, 15)).count(u"200"_qs));
    EXPECT_FALSE(Names(cwdPeriod, QString(), QDate(2026, 1, 15)).count(u"later1"_qs));

    // Every mode but history and period needs the date.
    for (TClientWiresDisplayMode m : {cwdAll, cwdFree, cwdBusy}) {
        // Builds the condition directly, without reading the list, so the check is seen to come
        // before any select.
        frame.SetCWDisplayMode(m);
        frame.SetBeginDt(QDateTime());
        QString extra;
        // A try block is used instead of EXPECT_THROW because the text of the message is compared
        // too. ADD_FAILURE is reached only when nothing was thrown.
        try {
            frame.BuildFilterCondition(extra);
            ADD_FAILURE() << "no date accepted for mode " << m;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), u"Укажите дату"_qs);
        }
    }
    // The period mode accepts an open beginning; the end date set at the top of the test is still
    // in force.
    EXPECT_NO_THROW(Names(cwdPeriod, QString(), QDate()));
}

TEST_F(WiresList, ReadOnlyFrameSkipsEveryRecord)
{
    // The mask finds exactly res1 and res2, which gives the count of two in the message below.
    Names(cwdAll, u"res*"_qs);
    frame.SetReadOnly(true);
    try {
        // Client 0 means that the reservation is to be cleared, hence the wording of the message
        // about cancelling it.
        frame.SetReservation(frame.Rows(), 0);
        ADD_FAILURE() << "nothing reported";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"Ошибка отмены резервирования для ( 2 записи )"_qs);
    }
    // Read through another connection, so the answer comes from the database and not from the rows
    // the frame holds.
    EXPECT_EQ(scalar(bvxtest::connectTestDb().get(),
                     "select count(*) from client_wires where name in ('res1', 'res2') and reserved_client_id is not null"),
              "2");
    // A writable frame clears the reservation, and the history shows it.
    frame.SetReadOnly(false);
    // Only res2 is listed this time, so res1 keeps the reservation that the free list test depends
    // on.
    Names(cwdAll, u"res2"_qs);
    frame.SetReservation(frame.Rows(), 0);
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(scalar(c.get(), "select coalesce(reserved_client_id::text, '-') from client_wires where name = 'res2'"), "-");
    // The cleared reservation is logged with a null new value. Exactly one such record is
    // expected, so a reservation cleared twice in the log would fail here.
    EXPECT_EQ(scalar(c.get(), "select count(*) from lg_history h join client_wires w on h.pk_ids = w.wire_id::text"
                              " where w.name = 'res2' and h.table_field_name = 'CLIENT_WIRES.RESERVED_CLIENT_ID'"
                              " and h.new_value is null"),
              "1");
    // Put back for the other tests.
    exec(c.get(), "update client_wires set reserved_client_id = (select max(client_id) from clients) where name = 'res2'");
}

// Reservation and manager through their actions: the client and the staff member come from the
// choosers, the "beautiful" numbers of another manager are skipped and counted in the message.
TEST_F(WiresList, ReserveAndManagerSkipTheRecordsThatMayNotChange)
{
    auto c = bvxtest::connectTestDb();
    // The two staff ids have to differ: the records belong to this one, and the chooser below
    // returns the other.
    const std::string other = scalar(c.get(), "select max(personal_id) from personal");
    const std::string staff = scalar(c.get(), "select min(personal_id) from personal");
    const qint64 client = std::stoll(scalar(c.get(), "select min(client_id) from clients"));
    const auto oldClient = TframeClientWires::ChooseClient;
    const auto oldManager = TframeClientWires::ChooseManager;
    struct TRestore
    {
        decltype(oldClient) C;
        decltype(oldManager) M;
        ~TRestore()
        {
            TframeClientWires::ChooseClient = C;
            TframeClientWires::ChooseManager = M;
        }
    } restore{oldClient, oldManager};
    TframeClientWires::ChooseClient = [client](QWidget *) { return client; };
    // Starts at a value no chooser call would leave, so the later check for zero or more proves
    // that the manager chooser was called.
    qint64 preselected = -1;
    TframeClientWires::ChooseManager = [&](QWidget *, qint64 Current) {
        preselected = Current;
        return qint64(std::stoll(staff));
    };
    // Refresh replaces the rows, so the selection is made anew after each read.
    auto selectAll = [&] {
        Names(cwdAll, u"bf*"_qs);
        frame.vstData->selectAll();
    };
    // The counts cover the Russian plural forms: 1 and 21 take one form, 2 another, 5 and 11 a
    // third. 11 is listed because it ends in 1 yet does not follow 1.
    const struct
    {
        int Skipped;
        const char *Count;
    } cases[] = {{1, "( 1 запись )"}, {2, "( 2 записи )"}, {5, "( 5 записей )"}, {11, "( 11 записей )"}, {21, "( 21 запись )"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.Skipped);
        // Each round starts afresh with the given number of beautiful resources of another manager
        // and one ordinary resource, bfok. For 5 that makes six selected rows, of which one may
        // change.
        exec(c.get(), "delete from client_wires where name like 'bf%';"
                      "insert into client_wires (name, source_id, wire_type, state_id, begin_dt, is_beautiful, manager_id)"
                      " select 'bf' || g, 320, 'P', 'A', '2026-01-01', 1, " + other +
                          " from generate_series(1, " + std::to_string(k.Skipped) + ") g;"
                      "insert into client_wires (name, source_id, wire_type, state_id, begin_dt)"
                      " values ('bfok', 320, 'P', 'A', '2026-01-01')");
        selectAll();
        // Called by hand, because the enabled state is read straight after the selection, without
        // waiting for the event loop.
        frame.UpdateActions();
        EXPECT_TRUE(frame.acReserve->isEnabled()) << "one selected row may be reserved";
        // The report comes as an exception after the work is done: the queries below find bfok
        // reserved although the call has thrown.
        try {
            frame.acReserveExecute();
            ADD_FAILURE() << "the skipped records were not reported";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), u"Ошибка резервирования для "_qs + QString::fromUtf8(k.Count));
        }
        EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires where name = 'bfok' and reserved_client_id = "
                                      + std::to_string(client)),
                  "1");
        // The skipped resources must be untouched, so their number without a reservation equals
        // the number reported.
        EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires where name like 'bf_%' and name <> 'bfok'"
                                  " and reserved_client_id is null"),
                  std::to_string(k.Skipped));
    }
    // The manager: the first selected record's manager preselects, the others are skipped.
    selectAll();
    // Works on the rows left by the last round: 21 that belong to another manager and bfok, which
    // has none. That is why the message counts 21.
    try {
        frame.acAssignManagerExecute();
        ADD_FAILURE() << "the skipped records were not reported";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"Ошибка назначения менеджера для ( 21 запись )"_qs);
    }
    EXPECT_GE(preselected, 0);
    EXPECT_EQ(scalar(c.get(), "select manager_id from client_wires where name = 'bfok'"), staff);
    // Together with the check of bfok this shows that the skipped resources kept their manager.
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires where name like 'bf%' and manager_id = " + other), "21");
    // Removes the rows, so that the names do not turn up in the lists of other tests.
    exec(c.get(), "delete from client_wires where name like 'bf%'");
}

// Runs the same deletion twice on one resource with a lock: first cancelled at the second
// question, then confirmed.
TEST_F(WiresList, DeletionAsksAboutLocksAndCancelChangesNothing)
{
    auto c = bvxtest::connectTestDb();
    const std::string id = scalar(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt)"
                                           " values ('del1', 320, 'P', 'A', '2026-01-01') returning wire_id");
    // This row is what brings up the question about locks.
    exec(c.get(), "insert into locked_client_wires (wire_id, begin_dt) values (" + id + ", '2026-02-01')");
    Names(cwdAll, u"del1"_qs);
    // Deletion acts on the current row, so the test stops here if the resource cannot be focused.
    ASSERT_TRUE(frame.GoToID(std::stoll(id)));
    {
        // "Удалить?" OK, then Cancel at the locks question.
        DialogAnswers answers({mrOk, mrCancel});
        frame.acDeleteExecute();
        // ASSERT, because the next check reads the second text and needs it to exist.
        ASSERT_EQ(DialogAnswers::texts.size(), 2);
        EXPECT_EQ(DialogAnswers::texts.at(1),
                  u"Ресурс del1 имеет блокировки. Удалить блокировки, не удалять, или отменить удаление"_qs);
    }
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires where wire_id = " + id), "1");
    // A cancelled deletion must leave the row in the list as well as in the database.
    EXPECT_EQ(frame.Rows().size(), 1);
    {
        // The answer Yes at the locks question removes the lock together with the resource, as the
        // count of locked_client_wires below shows.
        DialogAnswers answers({mrOk, mrYes});
        frame.acDeleteExecute();
    }
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires where wire_id = " + id), "0");
    EXPECT_EQ(scalar(c.get(), "select count(*) from locked_client_wires where wire_id = " + id), "0");
    // Names is not called again, so the frame itself has to drop the deleted row.
    EXPECT_TRUE(frame.Rows().isEmpty());
}

// Three resources go through the checks: delt1 has traffic, delp1 is a free parent with a lock,
// and deld1 is its dependent, placed in a group.
TEST_F(WiresList, DeletionRunsTheChecksOfTheResourcesPane)
{
    auto c = bvxtest::connectTestDb();
    // Picks the first telephone group that has a service and returns both ids in one text. A
    // result of 7,15 is cut at the comma into group 7 and service 15.
    const std::string groupAndService =
        scalar(c.get(), "select service_group_id || ',' || min(service_id) from services where service_group_id in"
                        " (select service_group_id from service_groups where service_class = 'T')"
                        " group by service_group_id order by service_group_id limit 1");
    const std::string group = groupAndService.substr(0, groupAndService.find(','));
    const std::string service = groupAndService.substr(groupAndService.find(',') + 1);
    // The group is spliced in as SQL text, so the word null gives a resource without a group.
    auto add = [&](const char *Name, const std::string &Group) {
        return scalar(c.get(), std::string("insert into client_wires (name, source_id, wire_type, state_id, begin_dt,"
                                           " service_group_id) values ('") + Name + "', 320, 'P', 'A', '2026-01-01', "
                                   + Group + ") returning wire_id");
    };
    const std::string traffic = add("delt1", group), parent = add("delp1", "null"), dep = add("deld1", group);
    exec(c.get(), "insert into client_wires_deps (wire_id, par_wire_id) values (" + dep + ", " + parent + ")");
    exec(c.get(), "insert into locked_client_wires (wire_id, begin_dt) values (" + parent + ", '2026-02-01')");
    exec(c.get(), "create table if not exists billing_stat (call_dt timestamp(0), service_id bigint, wire_id bigint)");
    // The call is dated at the start of the current month, so the row does not grow old as the
    // tests are run later.
    exec(c.get(), "insert into billing_stat values (date_trunc('month', localtimestamp(0)), " + service + ", " + traffic + ")");
    // One line that describes the three resources, ordered by name: with group 7 it reads
    // deld1:7,delp1:-,delt1:7. Comparing it before and after a run shows a deleted resource and a
    // changed group alike.
    const std::string left = "select string_agg(name || ':' || coalesce(service_group_id::text, '-'), ',' order by name)"
                             " from client_wires where name in ('delt1', 'delp1', 'deld1')";
    const std::string before = scalar(c.get(), left);
    auto selectOnly = [&](const char *Name, const std::string &Id) {
        Names(cwdAll, QString::fromLatin1(Name));
        ASSERT_TRUE(frame.GoToID(std::stoll(Id)));
    };

    // Traffic refuses the whole run, after what was asked before it.
    selectOnly("delt1", traffic);
    {
        // One OK serves both dialogs, the question whether to delete and the message about
        // traffic, because the last answer repeats.
        DialogAnswers answers({mrOk});
        frame.acDeleteExecute();
        ASSERT_EQ(DialogAnswers::texts.size(), 2);
        EXPECT_TRUE(DialogAnswers::texts.at(1).startsWith(u"По ресурсу delt1 есть трафик."_qs));
    }
    EXPECT_EQ(scalar(c.get(), left), before);

    // A parent: its dependents are asked about, then its locks; a declined re-count keeps all.
    selectOnly("delp1", parent);
    // The initial -1 tells a hook that was not called from one that found no rows.
    int waiting = -1;
    const auto oldRecount = TframeClientWires::RecountChargesCancelled;
    // Replaces the re-count of charges and reports it as cancelled by returning true. It counts
    // through the frame's own connection, which sees what its open transaction has written.
    TframeClientWires::RecountChargesCancelled = [&](QWidget *, const QString &) {
        waiting = int(db->Select(u"select count(*) from client_wires_temp where cause = 7"_qs, QVariantList{}).toLongLong());
        return true;
    };
    {
        // The answers go in order to the deletion, the dependents and the locks.
        DialogAnswers answers({mrOk, mrYes, mrYes});
        frame.acDeleteExecute();
        ASSERT_EQ(DialogAnswers::texts.size(), 3);
        EXPECT_TRUE(DialogAnswers::texts.at(1).startsWith(u"Ресурс delp1 имеет зависимые."_qs));
        EXPECT_EQ(DialogAnswers::texts.at(2),
                  u"Ресурс delp1 имеет блокировки. Удалить блокировки, не удалять, или отменить удаление"_qs);
    }
    // The one row had been put aside by the time the re-count was asked for.
    EXPECT_EQ(waiting, 1);
    // Although every question was answered Yes, the cancelled re-count leaves the parent, the
    // dependent and their groups as they were.
    EXPECT_EQ(scalar(c.get(), left), before);
    // Confirmed: the dependent is free and unlinked, the parent and its lock are gone.
    TframeClientWires::RecountChargesCancelled = oldRecount;
    {
        DialogAnswers answers({mrOk, mrYes, mrYes});
        // The same answers as before, now with the original re-count in place, so the deletion
        // goes through.
        frame.acDeleteExecute();
    }
    // delp1 is absent from the text because it was deleted, deld1 shows a dash because it left its
    // group, and delt1 is as it was.
    EXPECT_EQ(scalar(c.get(), left), "deld1:-,delt1:" + group);
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires_deps where wire_id = " + dep), "0");
    // The rows put aside for the re-count must not remain in the session, where the next deletion
    // would find them.
    EXPECT_EQ(db->Select(u"select count(*) from client_wires_temp where cause = 7"_qs, QVariantList{}).toLongLong(), 0);
    // The table was made for this test and goes with it, as do the two resources that survived the
    // deletion.
    exec(c.get(), "drop table billing_stat");
    exec(c.get(), "delete from client_wires where name in ('delt1', 'deld1')");
}

TEST_F(WiresList, ListFrameShot)
{
    frame.SetCWOptions(cwoCanCreate | cwoCanEdit | cwoCanDelete | cwoCanChangeFilter);
    Names(cwdAll);
    frame.acShowHideHistory->setChecked(true);
    frame.resize(900, 420);
    frame.show();
    // Takes the first row without checking for an empty list; the seeded resources guarantee one.
    frame.GoToID(frame.Rows().first().WireId);
    bvxtest::SaveShot(&frame, u"wires_list"_qs);
}

TEST(WireSearch, FindsByThePanelAndKeepsPresetsOutOfTheSettings)
{
    // This test has no fixture, so it seeds for itself; if the rows are already there the call
    // does nothing.
    SeedOnce();
    auto db = bvxtest::makeConn();
    TfrmViewClientWires w;
    w.Setup(db.get());
    w.show();
    // The value is searched as qint64, the type used for ids in these tests. Choosing the source
    // keeps the demo's other resources out of the count.
    w.cbSource->setCurrentIndex(w.cbSource->findData(qint64(320)));
    w.edMask->setText(u"200-250"_qs);
    w.ChooseSearchKind(0);
    w.Find();
    // The range finds 200, 225 and 250, the same three as in the mask test.
    EXPECT_EQ(w.Wires()->Rows().size(), 3);
    EXPECT_EQ(w.lbStatus->text(), u"Найдено ресурсов: 3"_qs);
    // "в т.ч. скрытые" only for free ones; a period button checks "За период:".
    w.ChooseSearchKind(2);
    EXPECT_TRUE(w.chbShowHidden->isVisibleTo(&w));
    // Choosing a period kind also moves the main choice to kind 4, and the box for hidden
    // resources, which belongs to the free search, disappears.
    w.ChooseSearchSubKind(4);
    EXPECT_TRUE(w.rbKind[4]->isChecked());
    EXPECT_TRUE(w.rbPeriod[4]->isChecked());
    EXPECT_FALSE(w.chbShowHidden->isVisibleTo(&w));
    // The buttons alone do not touch the list. It still has the mode of the first search until
    // Find is called again.
    EXPECT_EQ(w.Wires()->CWDisplayMode(), cwdAll); // nothing searched yet
    // The free search without a date fails with the list's message.
    w.ChooseSearchKind(2);
    // An empty editor value stands for no date, which the free mode refuses.
    w.edFromDT->SetValue(QVariant());
    EXPECT_THROW(w.Find(), Exception);
    bvxtest::SaveShot(&w, u"wire_search"_qs);

    // Preset by a card: the clashing resources show at once, kind "Все".
    const qint64 id = db->Select(u"select wire_id from client_wires where name = '225'"_qs, QVariantList{}).toLongLong();
    // A second window, so that nothing chosen in the first one can influence the preset.
    TfrmViewClientWires preset;
    preset.Setup(db.get());
    preset.SetSourceID(320);
    // Given before show, since the list is expected to be filled once the window is shown, with no
    // call of Find.
    preset.SetWireIDList({id});
    preset.show();
    // With a preset the window leaves the stored settings alone, so a search opened from a card
    // does not change what the user last chose.
    EXPECT_TRUE(preset.IgnoreGlobalConfig);
    EXPECT_EQ(preset.SearchKind(), 0);
    ASSERT_EQ(preset.Wires()->Rows().size(), 1);
    EXPECT_EQ(preset.Wires()->Rows().first().Name, u"225"_qs);
}

TEST(WirePicker, OffersTheGroupsTypesAndFocusesTheAskedOne)
{
    // Builds a row in memory; the picker needs no database. Without an end date the row is left
    // open.
    auto row = [](qint64 Id, const char *Name, qint64 Group, const char *Type, const QDate &End = QDate()) {
        TClientWireRow r;
        r.WireId = Id;
        r.Name = QString::fromLatin1(Name);
        r.ServiceGroupId = Group;
        r.WireType = QString::fromLatin1(Type);
        r.BeginDt = QDate(2026, 1, 1).startOfDay();
        r.EndDt = End.isValid() ? End.startOfDay() : QDateTime();
        return r;
    };
    TfrmSelectWire dlg;
    // Of the four rows the filters below keep two: c belongs to group 11 and d has type N, which
    // is not among the asked types.
    dlg._Container = {row(1, "a", 10, "P"), row(2, "b", 10, "L", QDate(2026, 2, 1)), row(3, "c", 11, "P"),
                      row(4, "d", 10, "N")};
    dlg._ServiceGroupID = 10;
    // Each letter is one accepted type, so both P and L pass.
    dlg._WireTypes = u"PL"_qs;
    dlg._WireName = u"b"_qs;
    // Lies after the end of b on 01.02, which makes b an ended resource for the picker.
    dlg.WorkDate = QDate(2026, 3, 1);
    dlg.show();
    ASSERT_EQ(dlg.Offered().size(), 2);
    // The current item is dereferenced right after, so its absence has to stop the test.
    ASSERT_TRUE(dlg.vstWires->currentItem());
    EXPECT_EQ(dlg.vstWires->currentItem()->text(0), u"b"_qs);
    // An ended resource is offered, but grey.
    EXPECT_EQ(dlg.vstWires->topLevelItem(1)->foreground(0).color(), QColor(Qt::gray));
    EXPECT_NE(dlg.vstWires->topLevelItem(0)->foreground(0).color(), QColor(Qt::gray));
    bvxtest::SaveShot(&dlg, u"wire_picker"_qs);
    dlg.accept();
    // The chosen id is handed back through this field once the dialog is accepted.
    EXPECT_EQ(dlg._WireID, 2);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    // A name that matches nothing leaves no focus, and OK then does nothing.
    TfrmSelectWire none;
    // Gets the same rows, but neither a group nor types. Only the name is given, and no row has
    // it.
    none._Container = dlg._Container;
    none._WireName = u"zz"_qs;
    none.show();
    EXPECT_FALSE(none.vstWires->currentItem());
    // Without a current row there is nothing to return, so the window has to remain open.
    none.accept();
    EXPECT_TRUE(none.isVisible());
}

TEST(WireTemplate, ExpandsTheRunOfPlaceholders)
{
    // The run of placeholders sets the least width: with padding 8 becomes 08 in N##, while 7#
    // takes 10 and 11 whole and gives 710 and 711. Two runs or none make the mask wrong. 1 to
    // 10000 is exactly the permitted number of names and 10001 is one too many. A case with
    // neither names nor an error checks only how many names were made.
    const struct {
        const char *mask, *from, *to;
        bool pad;
        QStringList names;
        const char *error;
    } cases[] = {
        {"N##", "8", "11", true, {u"N08"_qs, u"N09"_qs, u"N10"_qs, u"N11"_qs}, nullptr},
        {"N##", "8", "11", false, {u"N8"_qs, u"N9"_qs, u"N10"_qs, u"N11"_qs}, nullptr},
        {"7#", "9", "11", true, {u"79"_qs, u"710"_qs, u"711"_qs}, nullptr},
        {"##-##", "1", "2", true, {}, "Неверная маска"},
        {"abc", "1", "2", true, {}, "Неверная маска"},
        {"N#", "10", "9", true, {}, "Неверный диапазон значений"},
        {"N#", "1", "", true, {}, "Неверный диапазон значений"},
        {"", "1", "2", true, {}, "Укажите маску"},
        // A range of more names than the limit is refused before any is made.
        {"N#", "0", "2147483647", true, {}, "Слишком много значений: шаблон может дать не более 10000"},
        {"N#", "1", "10000", true, {}, nullptr},
        {"N#", "1", "10001", true, {}, "Слишком много значений: шаблон может дать не более 10000"},
    };
    for (const auto &k : cases) {
        // Created anew for each case, so the list of seen boxes holds only the messages of this
        // one.
        bvxtest::SinkGuard sink(IDOK);
        TfrmTemplateInput dlg;
        dlg.show();
        // The masks in the table are written with this character, so the dialog has to start with
        // it.
        EXPECT_EQ(dlg.cbTemplChar->currentText(), u"#"_qs);
        dlg.edMask->setText(QString::fromLatin1(k.mask));
        dlg.edBegin->setText(QString::fromLatin1(k.from));
        dlg.edEnd->setText(QString::fromLatin1(k.to));
        dlg.chbZeroPad->setChecked(k.pad);
        dlg.accept();
        if (k.error) {
            // The dialog stays open with the message.
            EXPECT_TRUE(dlg.isVisible()) << k.mask;
            // Exactly one message is expected, and the next line reads the first, so an empty list
            // must stop the test.
            ASSERT_EQ(bvxtest::Boxes::seen.size(), 1) << k.mask;
            EXPECT_EQ(bvxtest::Boxes::seen.first().Text, QString::fromUtf8(k.error)) << k.mask;
        } else if (k.names.isEmpty()) {
            EXPECT_EQ(dlg.result(), QDialog::Accepted) << k.mask;
            // Comparing with the constant ties the limit in the code to the 10000 written in the
            // messages above.
            EXPECT_EQ(dlg.Strings.size(), kMaxTemplateNames) << k.mask;
        } else {
            EXPECT_EQ(dlg.result(), QDialog::Accepted) << k.mask;
            EXPECT_EQ(dlg.Strings, k.names) << k.mask;
        }
    }
}

TEST(WireTemplate, TemplateDialogShot)
{
    TfrmTemplateInput dlg;
    dlg.edMask->setText(u"495700##"_qs);
    dlg.edBegin->setText(u"1"_qs);
    dlg.edEnd->setText(u"20"_qs);
    dlg.show();
    bvxtest::SaveShot(&dlg, u"wire_template_input"_qs);
}

TEST(WiresTakeFromFree, TakesTheParentWithItsDependentsOnceAndRefusesASecondTaker)
{
    SeedOnce();
    auto c = bvxtest::connectTestDb();
    const std::string group = scalar(c.get(), "select min(service_group_id) from service_groups where service_class = 'T'");
    const std::string parent = scalar(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt)"
                                               " values ('free-par', 320, 'P', 'A', '2026-01-01') returning wire_id");
    const std::string dep = scalar(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt)"
                                            " values ('free-dep', 320, 'R', 'A', '2026-01-01') returning wire_id");
    // The first id is the dependent and the second its parent.
    exec(c.get(), "insert into client_wires_deps (wire_id, par_wire_id) values (" + dep + ", " + parent + ")");

    auto db = bvxtest::makeConn();
    // The rows are read while the parent is still free. The second session below is given this
    // same copy, which by then is out of date.
    const QList<TClientWireRow> rows = LoadClientWireRows(db.get(), u"cw.wire_id = "_qs + QString::fromStdString(parent));
    ASSERT_EQ(rows.size(), 1);
    {
        // The question about the dependents is answered "Перенести".
        DialogAnswers answers({mrYes});
        // Only the parent is passed in; the dependent comes along because of the answer Yes.
        EXPECT_TRUE(TakeFreeWires(db.get(), nullptr, rows, std::stoll(group), QDate(2026, 4, 1).startOfDay()));
        ASSERT_EQ(DialogAnswers::texts.size(), 1);
        EXPECT_TRUE(DialogAnswers::texts.first().startsWith(u"Ресурс free-par имеет зависимые."_qs));
    }
    // Both rows are compared, so a parent taken without its dependent would fail here.
    EXPECT_EQ(scalar(c.get(), "select string_agg(service_group_id::text, ',') from client_wires where wire_id in ("
                                  + parent + ", " + dep + ")"),
              group + "," + group);

    // A second session with the same stale list is refused and changes nothing.
    auto second = bvxtest::makeConn();
    // A refusal can reach the user through either kind of message, so both are caught and their
    // texts are joined before the search below.
    bvxtest::SinkGuard sink(IDOK);
    DialogAnswers answers({mrYes});
    // A different group from the first, so a second take that slipped through would show in the
    // groups.
    const std::string other = scalar(c.get(), "select max(service_group_id) from service_groups where service_class = 'T'");
    EXPECT_FALSE(TakeFreeWires(second.get(), nullptr, rows, std::stoll(other), QDate(2026, 4, 2).startOfDay()));
    QStringList shown = DialogAnswers::texts;
    for (const TMessageBoxRequest &r : bvxtest::Boxes::seen)
        shown << r.Text;
    EXPECT_TRUE(shown.join(u'|').contains(u"уже не свободен"_qs)) << shown.join(u'|').toStdString();
    // Taking can also create a copy of a resource, as it does for one that has ended in a group,
    // so the count shows that no copy was added.
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires where name in ('free-par', 'free-dep')"), "2");
    // Distinct values are joined, so one group in the result means that both resources are still
    // in the first one.
    EXPECT_EQ(scalar(c.get(), "select string_agg(distinct service_group_id::text, ',') from client_wires"
                              " where name in ('free-par', 'free-dep')"),
              group);
}

// Uses the same two resources twice: in list order with a cancel, then with the parent first.
TEST(WiresTakeFromFree, DependentOfAHandledParentGoesWithoutAQuestionAndCancelTakesNothing)
{
    SeedOnce();
    auto c = bvxtest::connectTestDb();
    const std::string group = scalar(c.get(), "select min(service_group_id) from service_groups where service_class = 'T'");
    const std::string parent = scalar(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt)"
                                               " values ('p2', 320, 'P', 'A', '2026-01-01') returning wire_id");
    const std::string dep = scalar(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt)"
                                            " values ('d2', 320, 'R', 'A', '2026-01-01') returning wire_id");
    exec(c.get(), "insert into client_wires_deps (wire_id, par_wire_id) values (" + dep + ", " + parent + ")");
    auto db = bvxtest::makeConn();
    const QList<TClientWireRow> rows =
        LoadClientWireRows(db.get(), QStringLiteral("cw.wire_id in (%1, %2)").arg(QString::fromStdString(parent),
                                                                                  QString::fromStdString(dep)));
    ASSERT_EQ(rows.size(), 2);
    // The calls below address the rows by position, 0 for the dependent and 1 for its parent, so
    // the order is asserted first.
    ASSERT_EQ(rows.at(1).Name, u"p2"_qs); // d2 comes first in name order
    {
        // The dependent first: its own question, cancelled: nothing is taken.
        DialogAnswers answers({mrCancel});
        EXPECT_FALSE(TakeFreeWires(db.get(), nullptr, rows, std::stoll(group), QDate(2026, 4, 1).startOfDay()));
        EXPECT_EQ(DialogAnswers::texts.size(), 1);
        EXPECT_TRUE(DialogAnswers::texts.value(0).startsWith(u"Ресурс d2 зависимый."_qs));
    }
    // Checked before the second part, which needs both resources to be free still.
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires where name in ('p2', 'd2') and service_group_id is not null"),
              "0");
    {
        // Parent first and unlinked: the dependent follows without a question and is taken alone.
        DialogAnswers answers({mrNo});
        EXPECT_TRUE(TakeFreeWires(db.get(), nullptr, {rows.at(1), rows.at(0)}, std::stoll(group),
                                  QDate(2026, 4, 1).startOfDay()));
        // d2 is in the list too, but its parent has been dealt with already, so it brings no
        // question of its own.
        EXPECT_EQ(DialogAnswers::texts.size(), 1);
    }
    // The link is gone, yet d2 is in the group as well, because it was taken as an entry of the
    // list and not through its parent.
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires_deps where par_wire_id = " + parent), "0");
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires where name in ('p2', 'd2') and service_group_id = " + group),
              "2");
}

TEST(WiresTakeFromFree, ADependentTakenFirstIsNotTakenAgainWhenItsParentMovesItsDependents)
{
    SeedOnce();
    auto c = bvxtest::connectTestDb();
    const std::string group = scalar(c.get(), "select min(service_group_id) from service_groups where service_class = 'T'");
    const std::string parent = scalar(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt)"
                                               " values ('p4', 320, 'P', 'A', '2026-01-01') returning wire_id");
    std::string deps;
    // The names sort on either side of p4, so the list comes as a4d, p4, z4d: one dependent before
    // its parent and one after it.
    for (const char *n : {"a4d", "z4d"}) {
        const std::string d = scalar(c.get(), std::string("insert into client_wires (name, source_id, wire_type, state_id,"
                                                          " begin_dt) values ('") + n + "', 320, 'R', 'A', '2026-01-01')"
                                                          " returning wire_id");
        exec(c.get(), "insert into client_wires_deps (wire_id, par_wire_id) values (" + d + ", " + parent + ")");
        // Builds a text such as 8, 9, which fits as it stands into the in-list of the condition
        // below.
        deps += (deps.empty() ? "" : ", ") + d;
    }
    auto db = bvxtest::makeConn();
    const QList<TClientWireRow> rows = LoadClientWireRows(
        db.get(), QStringLiteral("cw.wire_id in (%1, %2)").arg(QString::fromStdString(parent), QString::fromStdString(deps)));
    ASSERT_EQ(rows.size(), 3);
    // The expected order of the questions rests on a4d being first.
    ASSERT_EQ(rows.first().Name, u"a4d"_qs);
    // a4d goes alone first ("Продолжить"), then its parent moves its dependents along
    // ("Перенести"): a4d is not taken a second time, z4d goes with the parent unasked.
    DialogAnswers answers({mrYes, mrYes});
    EXPECT_TRUE(TakeFreeWires(db.get(), nullptr, rows, std::stoll(group), QDate(2026, 4, 1).startOfDay()));
    // Three resources bring two questions: z4d follows its parent and is not asked about.
    ASSERT_EQ(DialogAnswers::texts.size(), 2) << DialogAnswers::texts.join(u'|').toStdString();
    EXPECT_TRUE(DialogAnswers::texts.at(0).startsWith(u"Ресурс a4d зависимый."_qs));
    EXPECT_TRUE(DialogAnswers::texts.at(1).startsWith(u"Ресурс p4 имеет зависимые."_qs));
    // All three are in the group, and each once.
    EXPECT_EQ(scalar(c.get(), "select count(*) || '/' || count(distinct wire_id) from client_wires"
                              " where name in ('p4', 'a4d', 'z4d') and service_group_id = " + group),
              "3/3");
    // Counted without regard to the group, so a copy of a4d made by a second take would be noticed
    // wherever it was put.
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires where name in ('p4', 'a4d', 'z4d')"), "3");
}

// The take runs in its progress window; stopped there, it takes nothing.
TEST(WiresTakeFromFree, StoppedInItsProgressWindowItTakesNothing)
{
    SeedOnce();
    auto c = bvxtest::connectTestDb();
    const std::string group = scalar(c.get(), "select min(service_group_id) from service_groups where service_class = 'T'");
    // Inserts both resources and returns their ids in one text, such as 8,9, which the later
    // conditions use unchanged.
    const std::string ids = scalar(c.get(), "with x as (insert into client_wires (name, source_id, wire_type, state_id, begin_dt)"
                                            " values ('stop-a', 320, 'P', 'A', '2026-01-01'), ('stop-b', 320, 'P', 'A', '2026-01-01')"
                                            " returning wire_id) select string_agg(wire_id::text, ',') from x");
    auto db = bvxtest::makeConn();
    const QList<TClientWireRow> rows = LoadClientWireRows(db.get(), u"cw.wire_id in ("_qs + QString::fromStdString(ids) + u")"_qs);
    ASSERT_EQ(rows.size(), 2);
    QStringList captions;
    bool stop = false;
    // The take blocks this function until it ends, so the test acts on its window from a timer. An
    // interval of 0 fires whenever the running event loop has handled its events, including the
    // loop of the progress window.
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The cast gives null when no modal window is open or when it is of another kind, and the
        // tick then does nothing.
        if (auto *p = qobject_cast<TfrmProgress *>(QApplication::activeModalWidget())) {
            // The timer fires many times for one window, so a title is kept only once.
            if (!captions.contains(p->windowTitle()))
                captions << p->windowTitle();
            // Written on each tick from the captured flag, so the same timer stops the first take
            // and lets the second one run.
            p->Canceled = stop;
        }
    });
    watch.start();
    stop = true;
    EXPECT_FALSE(TakeFreeWires(db.get(), nullptr, rows, std::stoll(group), QDate(2026, 4, 1).startOfDay()));
    // One title also proves that the window was open when the timer fired, so the stop really
    // reached it.
    EXPECT_EQ(captions, QStringList{u"Создание ресурсов из списка свободных"_qs});
    // Neither resource may be in a group, so a stop does not leave the list half taken.
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires where wire_id in (" + ids + ") and service_group_id is not null"),
              "0");

    // Not stopped, both are taken.
    stop = false;
    captions.clear();
    // The same rows can be used again, because the stopped take left both resources free.
    EXPECT_TRUE(TakeFreeWires(db.get(), nullptr, rows, std::stoll(group), QDate(2026, 4, 1).startOfDay()));
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires where wire_id in (" + ids + ") and service_group_id = " + group),
              "2");
}

TEST(WiresCloseCheck, TakingDependentsAlongMakesTheListGrow)
{
    SeedOnce();
    auto c = bvxtest::connectTestDb();
    const std::string parent = scalar(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt)"
                                               " values ('p3', 320, 'P', 'A', '2026-01-01') returning wire_id");
    // Each round inserts a dependent and links it to the parent in one statement, so its id need
    // not be fetched first.
    for (const char *n : {"d3a", "d3b"})
        exec(c.get(), std::string("with x as (insert into client_wires (name, source_id, wire_type, state_id, begin_dt)"
                                  " values ('") + n + "', 320, 'R', 'A', '2026-01-01') returning wire_id)"
                          " insert into client_wires_deps (wire_id, par_wire_id) select wire_id, " + parent + " from x");
    auto db = bvxtest::makeConn();
    // Not const: the check adds the dependents to this very list.
    QList<TClientWireRow> rows = LoadClientWireRows(db.get(), u"cw.wire_id = "_qs + QString::fromStdString(parent));
    DialogAnswers answers({mrYes});
    ASSERT_TRUE(CheckBeforeClose(db.get(), nullptr, rows));
    // Gathered into a set, because the order in which the dependents are added does not matter
    // here.
    std::set<QString> names;
    for (const TClientWireRow &r : rows)
        names.insert(r.Name);
    EXPECT_EQ(names, (std::set<QString>{u"p3"_qs, u"d3a"_qs, u"d3b"_qs}));
    // One question only: the added dependents follow their parent.
    EXPECT_EQ(DialogAnswers::texts.size(), 1);
    // Undoes whatever the check wrote on this connection, since the closing that would follow it
    // is not part of the test.
    db->Rollback();
}

} // namespace

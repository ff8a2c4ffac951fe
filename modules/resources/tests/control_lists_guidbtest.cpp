// The control lists of resources over the demo database: the state list filtered by the
// resources' period and changed (request times, commands, deletion), its change history, and
// the speed list with its speed requests.
#include "resources/control_lists.h"

#include "control_lists_boxes.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include "ui/period_selector.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QToolBar>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// The fixture keeps two database sessions: pg seeds and inspects with plain SQL, db is handed to
// the windows under test. Ten resources of one source get a list entry with command 'up' and both
// done times filled, so a test can see a request clear a done time.
class ControlListsWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test changes the same demo resources' lists and logs: it begins from the template.
        bvxtest::renewTestDatabase();
        // Opened after the renewal, so both sessions work on the fresh copy. Being separate from
        // db, this session sees a window's change once it is committed, so each check through it
        // also checks the commit.
        pg = bvxtest::connectTestDb();
        db = bvxtest::makeConn();
        // The exchange speaks a protocol whose script for numbers has three commands.
        exec(pg.get(), R"(
insert into protocols (protocol, name, service_class, wire_types) values ('S', 'SNMP коммутатор', 'T', 'P')
  on conflict do nothing;
update sources set protocol = 'S' where source_id = 201;
insert into protocol_scripts (protocol, wire_type, name, action_list) values ('S', 'P', 'Порт', 'up;down;;status');
insert into client_wires_control_list (wire_id, state_code, action_code, create_dt, exec_dt, email_dt)
select wire_id, 'ACTIVE', 'up', '2026-01-01', '2026-01-02', '2026-01-03'
  from client_wires where source_id = 201 and wire_type = 'P' and end_dt is null order by wire_id limit 10;
)");
        // Ascending order matters: the text is spliced into an SQL "in (...)" list, and its first
        // item is taken as the lowest wire_id.
        ids = scalar(pg.get(), "select string_agg(wire_id::text, ',' order by wire_id) from client_wires_control_list");
    }
    // The next test of the process starts from the same list.
    void TearDown() override
    {
        exec(pg.get(), "delete from client_wires_control_list_log; delete from client_wires_control_list; "
                       "delete from protocol_scripts where protocol = 'S' and wire_type = 'P'");
    }
    // One value per row of the list, ordered by resource.
    std::string Values(const std::string &Expr)
    {
        // string_agg skips nulls, so coalesce puts '-' in their place and each entry keeps its
        // position: a null followed by 'up' gives "-,up". Expr has to yield text, hence the ::text
        // casts at the calls.
        return scalar(pg.get(), "select string_agg(coalesce(" + Expr + ", '-'), ',' order by wire_id) from client_wires_control_list");
    }
    // Setup supplies the connection that Refresh then reads through, so the order is fixed.
    void Open(TframeWiresControlList &F)
    {
        F.Setup(db.get());
        F.Refresh();
    }
    bvxtest::PGconnPtr pg;
    // Windows receive the bare pointer. They are locals of the test bodies and so are destroyed
    // before this member.
    std::unique_ptr<TbvxOraConnection> db;
    std::string ids;
};

// Runs SetRequestTime over the whole selection for both kinds of request, then once more with the
// question cancelled.
TEST_F(ControlListsWindows, RequestTimesOfEverySelectedRowInOneStatement)
{
    struct Case
    {
        const char *name;
        bool mail;
        bool now;
        // A pair of columns: the request fills the first and empties the second, which the seed
        // had filled.
        const char *requested, *done;
    };
    const Case cases[] = {
        {"processing now", false, true, "req_exec_dt", "exec_dt"},
        {"mailing at a time", true, false, "req_email_dt", "email_dt"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        TframeWiresControlList f;
        Open(f);
        ASSERT_EQ(f.grid->RowCount(), 10);
        f.grid->selectAll();
        QString prompt;
        const QDateTime at(QDate(2026, 12, 31), QTime(23, 30));
        // The answer has three forms: an optional holding a null QDateTime means "now", one
        // holding a valid time means that time, and an empty optional means cancel.
        f.AskTime = [&](const QString &P) -> std::optional<QDateTime> {
            prompt = P;
            return row.now ? QDateTime() : at;
        };
        // The history isn't empty here: the seeding itself logged ten insertions, and the second
        // case also finds the ten changes of the first. Hence the difference is checked and not
        // the total.
        const std::string logsBefore = scalar(pg.get(), "select count(*) from client_wires_control_list_log");
        f.SetRequestTime(row.mail);
        EXPECT_EQ(prompt, row.mail ? QStringLiteral("Укажите время отправки") : QStringLiteral("Укажите время обработки"));
        // Every row holds one and the same time, the database's own for "Сейчас", and no done time.
        EXPECT_EQ(scalar(pg.get(), std::string("select count(distinct ") + row.requested + ") || ':' || count(" + row.done
                                       + ") from client_wires_control_list"),
                  "1:0");
        // Both ends of the range come from the database clock, so a different clock on the test
        // machine doesn't matter. The minute allows for the time between the request and this
        // query.
        if (row.now)
            EXPECT_EQ(scalar(pg.get(), std::string("select bool_and(") + row.requested
                                           + " between localtimestamp(0) - interval '1 minute' and localtimestamp(0))"
                                             " from client_wires_control_list"),
                      "t");
        else
            EXPECT_EQ(scalar(pg.get(), std::string("select string_agg(distinct to_char(") + row.requested
                                           + ", 'YYYY-MM-DD HH24:MI'), ',') from client_wires_control_list"),
                      "2026-12-31 23:30");
        // Committed: another session sees it, and the history has one change per row.
        EXPECT_EQ(std::stoi(scalar(pg.get(), "select count(*) from client_wires_control_list_log")) - std::stoi(logsBefore), 10);
        // The window must not leave a transaction open on the shared connection once the request
        // is done.
        EXPECT_FALSE(db->InTransaction());
    }

    // Cancel changes nothing.
    TframeWiresControlList f;
    Open(f);
    f.grid->selectAll();
    // The first case has already filled this column, so the comparison is between real times and
    // not between rows of '-'.
    const std::string before = Values("req_exec_dt::text");
    f.AskTime = [](const QString &) { return std::optional<QDateTime>(); };
    f.SetRequestTime(false);
    EXPECT_EQ(Values("req_exec_dt::text"), before);
}

// An entry is listed when its resource's validity overlaps the chosen period; the entry's own
// dates play no part in the setup.
TEST_F(ControlListsWindows, PeriodSelectsEntriesWhoseResourceWasValid)
{
    const std::string first = ids.substr(0, ids.find(','));
    // Nine resources end up starting in 2025 and one is valid from January to June 2020. The
    // initial period therefore shows 9 rows, and March 2020 shows just the remaining one.
    exec(pg.get(), "update client_wires set begin_dt = '2025-01-01' where wire_id in (" + ids + ")");
    exec(pg.get(), "update client_wires set begin_dt = '2020-01-01', end_dt = '2020-06-30' where wire_id = " + first);
    TframeWiresControlList f;
    Open(f);
    EXPECT_EQ(f.grid->RowCount(), 9);
    f.FPeriod->SetPeriod(QDateTimeToDateTime(QDateTime(QDate(2020, 3, 1), QTime())),
                         QDateTimeToDateTime(QDateTime(QDate(2020, 3, 31), QTime())));
    f.Refresh();
    ASSERT_EQ(f.grid->RowCount(), 1);
    EXPECT_EQ(f.grid->Value(0, QStringLiteral("wire_id")).toString().toStdString(), first);
    EXPECT_TRUE(f.grid->Value(0, QStringLiteral("wire_name_source")).toString().endsWith(QStringLiteral("@АТС Центральная")));
}

TEST_F(ControlListsWindows, CommandsOfTheProtocolScriptAndTheStateQuery)
{
    TframeWiresControlList f;
    Open(f);
    f.grid->SetCurrentRow(0);
    const QString wire = f.grid->Value(0, QStringLiteral("wire_id")).toString();
    QStringList offered;
    QString preselected;
    QString answer;
    // answer is captured by reference, so assigning to it later changes what the next call of the
    // question returns.
    f.AskCommand = [&](const QStringList &C, const QString &Cur) {
        offered = C;
        preselected = Cur;
        return answer;
    };
    BoxAnswers sink(mrOk);
    // An empty choice does nothing.
    f.SetWireStatus();
    // The script is 'up;down;;status': its empty item is dropped, which leaves three commands. The
    // preselected one is the row's current action_code.
    EXPECT_EQ(offered, (QStringList{u"up"_qs, u"down"_qs, u"status"_qs}));
    EXPECT_EQ(preselected, u"up"_qs);
    EXPECT_TRUE(sink.seen.isEmpty());
    EXPECT_EQ(scalar(pg.get(), "select action_code from client_wires_control_list where wire_id = " + wire.toStdString()), "up");

    answer = u"down"_qs;
    f.SetWireStatus();
    // A new command counts as a new request: the old exec_dt is cleared and req_exec_dt is set. A
    // boolean joined with || turns into 'true', whereas one selected on its own arrives as 't'.
    EXPECT_EQ(scalar(pg.get(), "select action_code || ':' || (exec_dt is null) || ':' || (req_exec_dt is not null)"
                               " from client_wires_control_list where wire_id = " + wire.toStdString()),
              "down:true:true");
    ASSERT_EQ(sink.seen.size(), 1);
    EXPECT_TRUE(sink.seen[0].Text.contains(u"down"_qs));

    // The query answers what the list recorded.
    sink.seen.clear();
    f.ViewState();
    ASSERT_EQ(sink.seen.size(), 1);
    EXPECT_TRUE(sink.seen[0].Text.contains(u"ACTIVE"_qs)) << sink.seen[0].Text.toStdString();

    // Without a script for the protocol and type no command is offered.
    exec(pg.get(), "delete from protocol_scripts where protocol = 'S'");
    sink.seen.clear();
    // Emptied so that the check below shows whether the question was asked again: a call would
    // have refilled it.
    offered.clear();
    f.SetWireStatus();
    EXPECT_TRUE(offered.isEmpty());
    ASSERT_EQ(sink.seen.size(), 1);
    EXPECT_EQ(sink.seen[0].Text, u"Не найдена соответствующая запись в protocol_scripts"_qs);
}

TEST_F(ControlListsWindows, DeletionAsksAndTheHistoryOfOneResourceShowsIt)
{
    TframeWiresControlList f;
    Open(f);
    // DeleteSelected takes the current row when nothing else is selected, so one entry goes, not
    // ten.
    f.grid->SetCurrentRow(0);
    // Read before the deletion, because the row is gone from the grid afterwards and the history
    // is looked up by this id.
    const qint64 wire = f.grid->Value(0, QStringLiteral("wire_id")).toLongLong();
    {
        // The inner block ends this sink before the next one with the opposite answer is created.
        BoxAnswers sink(mrCancel);
        f.DeleteSelected();
        EXPECT_EQ(scalar(pg.get(), "select count(*) from client_wires_control_list"), "10");
    }
    BoxAnswers sink(mrOk);
    f.DeleteSelected();
    // value(0) gives a default element if no box was shown, so the check fails instead of reading
    // past the end.
    EXPECT_EQ(sink.seen.value(0).Text, u"Вы действительно хотите удалить выделенные записи?"_qs);
    EXPECT_EQ(scalar(pg.get(), "select count(*) from client_wires_control_list"), "9");
    // No Refresh is called here: DeleteSelected has to reload the grid itself.
    EXPECT_EQ(f.grid->RowCount(), 9);

    TframeClientWiresControlListLog log;
    // Set before Refresh, since it narrows the history to one resource. The second window below
    // leaves it unset and gets everything: 10 insertions and 1 deletion, 11 rows.
    log.WireID = wire;
    log.Setup(db.get());
    log.Refresh();
    QStringList ops;
    for (int i = 0; i < log.grid->RowCount(); ++i) {
        EXPECT_EQ(log.grid->Value(i, QStringLiteral("wire_id")).toLongLong(), wire);
        ops << log.grid->Value(i, QStringLiteral("$operation")).toString();
    }
    EXPECT_EQ(ops, (QStringList{u"вставка"_qs, u"удаление"_qs}));
    TframeClientWiresControlListLog all;
    all.Setup(db.get());
    all.Refresh();
    EXPECT_EQ(all.grid->RowCount(), 11);
}

// Adds tariff tables and a switch port to the base fixture, chosen so that each reason for leaving
// a row out of the speed list has its own example.
class ControlListsSpeed : public ControlListsWindows
{
protected:
    void SetUp() override
    {
        ControlListsWindows::SetUp();
        group = scalar(pg.get(), "select min(service_group_id) from client_wires where wire_type = 'L'");
        exec(pg.get(), R"(
insert into wire_types (wire_type, name) values ('B', 'Порт коммутатора') on conflict do nothing;
insert into tariff_plans (tariff_plan_id, name) values (9101, 'Интернет 100') on conflict do nothing;
insert into tariff_tables (tariff_table_id, tariff_plan_id, speed_limit_in, speed_limit_out) values
  (9111, 9101, 12500000, 6250000), (9112, 9101, null, null);
)");
        // The port joins the group that has a limited table, so its type 'B' is the one thing that
        // can keep it out of the list.
        exec(pg.get(), "insert into client_wires (service_group_id, name, source_id, wire_type, state_id, begin_dt) values ("
                           + group + ", 'port-7', 202, 'B', 'A', '2020-01-01')");
        other = scalar(pg.get(), "select max(service_group_id) from client_wires where wire_type = 'L'");
        // Three entries for whole groups, with wire_id 0. The first points to table 9111, which
        // has limits, and should be listed. The second points to 9112, whose limits are null. The
        // third carries the id 9111 but under type 'TP', so it would slip in if tbl_type were
        // ignored.
        exec(pg.get(), "insert into client_wires_trf_ctrl_list (service_group_id, wire_id, tbl_type, new_id) values ("
                           + group + ", 0, 'TT', 9111), (" + other + ", 0, 'TT', 9112), (" + other + ", 0, 'TP', 9111)");
    }
    std::string group, other;
};

TEST_F(ControlListsSpeed, OnlyLimitedTablesAndNoPortsAndTheSpeedIsQueued)
{
    TframeClientWiresTrfCtrlList f;
    f.Setup(db.get());
    f.Refresh();
    // The group's login (and address) but not its port; nothing of the group without limits.
    QStringList types;
    for (int i = 0; i < f.grid->RowCount(); ++i)
        types << f.grid->Value(i, QStringLiteral("wire_type")).toString().trimmed();
    // Without this check an empty list would pass the next one.
    EXPECT_FALSE(types.isEmpty());
    EXPECT_FALSE(types.contains(u"B"_qs));
    EXPECT_EQ(scalar(pg.get(), "select count(*) from client_wires where service_group_id = " + group + " and wire_type <> 'B'"),
              std::to_string(f.grid->RowCount()));

    f.grid->SetCurrentRow(0);
    const QString name = f.grid->Value(0, QStringLiteral("wire_name")).toString();
    const std::string wire = f.grid->Value(0, QStringLiteral("wire_id")).toString().toStdString();
    double presetIn = 0, presetOut = 0;
    // Records the speeds the question opens with, then answers with fractional ones to show that
    // fractions survive storage.
    f.AskSpeed = [&](double In, double Out) -> std::optional<std::pair<double, double>> {
        presetIn = In;
        presetOut = Out;
        return std::make_pair(1000.5, 500.25);
    };
    BoxAnswers sink(mrOk);
    f.SetSpeed();
    // The presets are the limits of table 9111. Whole numbers of this size are exact in a double,
    // so plain equality works.
    EXPECT_EQ(presetIn, 12500000);
    EXPECT_EQ(presetOut, 6250000);
    // The seeded entries all have wire_id 0, so a row found by this resource's id was written by
    // SetSpeed.
    EXPECT_EQ(scalar(pg.get(), "select req_speed_in || '/' || req_speed_out || ':' || rev_no from client_wires_trf_ctrl_list"
                               " where wire_id = " + wire),
              "1000.5/500.25:1");
    ASSERT_EQ(sink.seen.size(), 2); // the question and the result
    EXPECT_EQ(sink.seen[0].Text, u"Установить скорость подключения?"_qs);
    EXPECT_TRUE(sink.seen[1].Text.startsWith(u"Результат установки скорости подключения ресурса \""_qs + name));

    sink.seen.clear();
    // The reported speed is still the tariff table's 12500000 and 6250000, not the 1000.5 and
    // 500.25 just requested: a queued request doesn't change the answer.
    f.GetSpeed();
    ASSERT_EQ(sink.seen.size(), 2);
    EXPECT_EQ(sink.seen[1].Text,
              u"Скорость подключения ресурса \""_qs + name + u"\" составляет \"вх. 12500000, исх. 6250000\""_qs);
}

// Checks no values; it saves pictures of the windows. It uses the speed fixture so that the speed
// list has rows to show as well.
TEST_F(ControlListsSpeed, WindowsShot)
{
    TframeWiresControlList f;
    Open(f);
    f.resize(1200, 360);
    bvxtest::SaveShot(&f, QStringLiteral("wires_control_list"));
    TframeClientWiresTrfCtrlList s;
    s.Setup(db.get());
    s.Refresh();
    s.resize(1200, 300);
    bvxtest::SaveShot(&s, QStringLiteral("wires_trf_ctrl_list"));
    TframeClientWiresControlListLog l;
    l.Setup(db.get());
    l.Refresh();
    l.resize(1000, 300);
    bvxtest::SaveShot(&l, QStringLiteral("wires_control_list_log"));
    // The dialog needs no connection: its two fields are filled by hand.
    TfrmSetWireSpeedOptions d;
    d.edSpeedIn->setValue(12500000);
    d.edSpeedOut->setValue(6250000);
    bvxtest::SaveShot(&d, QStringLiteral("set_wire_speed_options"));
}

} // namespace

// The tasks and the calendar through the module's routines, as an operator of the demo data:
// the card's save round trip with its refusal leaving nothing, the joined transaction, the
// report list keeping an unlinked stored report, and the year of special days as a half-open
// range.
#include "tasks/data/task_routines.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"

#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

const char *kPass = "Tasks-pass6";

// Runs on a connection of its own, apart from the fixture's db, so what it reads back is what the
// tested routines have committed. An insert with a returning clause gives the new id as text.
std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

// Also on a separate connection: the tests count on its changes being visible to db as soon as the
// call returns.
void Sql(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), Sql);
}

// The message of a refused call, or an empty string when the call went through. An exception that
// is not an Exception passes on and fails the test.
QString Refusal(const std::function<void()> &Call)
{
    try {
        Call();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

class TaskRoutines : public ::testing::Test
{
protected:
    // Runs once for the whole suite, hence the static role: the tests share one operator, while
    // each gets its own connection in SetUp. The operators' group is looked up by name, so its id
    // need not be known here.
    static void SetUpTestSuite()
    {
        auto su = bvxtest::connectTestDb();
        role = bvxtest::roleName("tasks_op");
        bvxtest::createRole(su.get(), role, kPass);
        bvxtest::addPerson(su.get(), role, "Планов",
                           std::stoi(bvxtest::scalar(su.get(), "select personal_group_id from personal_groups where name = 'Операторы'")));
    }
    void SetUp() override
    {
        // Each test begins with an empty queue; the calendar tables are not cleared here, so a
        // test that uses them tidies its own range.
        Sql("delete from win_srv_queue");
        db = bvxtest::makeIdleConn();
        db->SetUser(QString::fromStdString(role));
        db->SetPassword(QString::fromLatin1(kPass));
        db->Connect();
    }
    // A report task that is complete but for ReportId: the test has to put a real report's id
    // there before saving. The start lies in the past, which is why the saved task is expected to
    // be due at once.
    static TTaskInput ReportTask()
    {
        TTaskInput in;
        in.Name = QStringLiteral("Отчёт за месяц");
        in.QueueType = QStringLiteral("single_report");
        in.Schedule.append({QDateTime(QDate(2020, 1, 1), QTime(6, 0)), QDateTime(), QStringLiteral("MM"), 4702});
        TTaskReportParams p;
        p.ReportId = 0;
        p.ExportFilterName = QStringLiteral("TrPdfExport");
        p.MailList = QStringLiteral("noc@example.com");
        p.Subject = QStringLiteral("Отчёт");
        // The line break is part of the test: the text has to come back with the same CRLF.
        p.Message = QStringLiteral("Строка 1\r\nСтрока 2");
        in.Report = p;
        return in;
    }
    static std::string role;
    std::unique_ptr<TbvxOraConnection> db;
};
std::string TaskRoutines::role;

TEST_F(TaskRoutines, TheCardsSaveRoundTripsAndARefusalLeavesNothing)
{
    const qint64 report = std::stoll(Q("insert into reports (name) values ('Ежемесячный') returning report_id"));
    TTaskInput in = ReportTask();
    in.Report->ReportId = report;
    const qint64 id = TTaskRoutines::Save(db.get(), 0, in);
    // No transaction was open before the save, so Save has to have ended the one it used.
    EXPECT_FALSE(db->InTransaction());
    const std::optional<TTaskRow> t = TTaskRoutines::Task(db.get(), id);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->State, QStringLiteral("waiting"));
    EXPECT_TRUE(t->QueueDt.isValid() && t->QueueDt <= QDateTime::currentDateTime()) << "never run: due at once";
    EXPECT_EQ(t->Audsid, 0);
    const QList<TTaskSchedule> s = TTaskRoutines::Schedule(db.get(), id);
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].StartDt, QDateTime(QDate(2020, 1, 1), QTime(6, 0)));
    EXPECT_EQ(s[0].Period, QStringLiteral("MM"));
    EXPECT_EQ(s[0].DayGroupId, 4702);
    EXPECT_EQ(TTaskRoutines::ReportParams(db.get(), id)->Message, QStringLiteral("Строка 1\r\nСтрока 2"));
    // The report is not linked to report tasks, but stays listed for the task that has it.
    bool listed = false;
    for (const TTaskRef &r : TTaskRoutines::Reports(db.get(), report))
        listed = listed || r.Code.toLongLong() == report;
    EXPECT_TRUE(listed);

    // A refused save in the caller's transaction leaves it to the caller, and nothing is kept.
    TTaskInput bad = in;
    // The name and the schedule are changed along with the bad sender, so a half-written save
    // would show up below in either of them.
    bad.Name = QStringLiteral("Другое имя");
    bad.Schedule.clear();
    // The line break inside the sender's address is what the save is expected to refuse.
    bad.Report->Sender = QStringLiteral("a@example.com\r\nBcc: b@example.com");
    db->StartTransaction();
    EXPECT_NE(Refusal([&] { TTaskRoutines::Save(db.get(), id, bad); }), QString());
    // Save joined this transaction and so must not end it, even on a refusal; the rollback is the
    // caller's.
    EXPECT_TRUE(db->InTransaction());
    db->Rollback();
    EXPECT_EQ(TTaskRoutines::Task(db.get(), id)->Name, in.Name);
    EXPECT_EQ(TTaskRoutines::Schedule(db.get(), id).size(), 1);

    // A saved task without a shown parameter page keeps its parameter row.
    TTaskInput noPage = in;
    // An empty optional means "leave the row alone", not "clear it": the report id stored by the
    // first save must still be there.
    noPage.Report.reset();
    noPage.Remark = QStringLiteral("без страницы");
    TTaskRoutines::Save(db.get(), id, noPage);
    EXPECT_EQ(TTaskRoutines::ReportParams(db.get(), id)->ReportId, report);

    TTaskRoutines::Call(db.get(), QStringLiteral("stop_task"), id);
    EXPECT_EQ(TTaskRoutines::Task(db.get(), id)->State, QStringLiteral("stopped"));
    TTaskRoutines::Call(db.get(), QStringLiteral("delete_task"), id);
    EXPECT_FALSE(TTaskRoutines::Task(db.get(), id));
    EXPECT_FALSE(db->InTransaction());
}

TEST_F(TaskRoutines, AYearOfSpecialDaysRunsFromItsFirstDayToTheNextYearsFirst)
{
    // The range also covers the neighbouring days inserted below, so rows left by an earlier run
    // can't collide with them.
    Sql("delete from special_days where day_date between '2029-12-30' and '2031-01-02'");
    Sql("insert into special_days (day_date, day_group_id, day_name) values "
        "('2029-12-31', 6901, 'до'), ('2030-01-01', 6901, 'первый'), ('2030-12-31', 6901, 'последний'), "
        "('2031-01-01', 6901, 'после')");
    QStringList names;
    for (const TSpecialDay &d : TTaskRoutines::SpecialDays(db.get(), 2030))
        names << d.Name;
    // 31 December 2029 and 1 January 2031 lie just outside the year on either side. The comparison
    // also fixes the order: by date.
    EXPECT_EQ(names, (QStringList{QStringLiteral("первый"), QStringLiteral("последний")}));
    // The spaces around the name are expected to be trimmed. The next call passes group 0, which
    // takes 31 December out of the list, so two names remain.
    TTaskRoutines::SetSpecialDay(db.get(), QDate(2030, 5, 4), 4702, QStringLiteral("  Рабочая суббота "));
    TTaskRoutines::SetSpecialDay(db.get(), QDate(2030, 12, 31), 0, QString());
    names.clear();
    for (const TSpecialDay &d : TTaskRoutines::SpecialDays(db.get(), 2030))
        names << d.Name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("первый"), QStringLiteral("Рабочая суббота")}));
    EXPECT_EQ(WeekdayBit(QDate(2030, 5, 5)), 1) << "a Sunday is bit 0";
    EXPECT_EQ(WeekdayBit(QDate(2030, 5, 4)), 64) << "a Saturday is bit 6";
}

// A day group that anything refers to stays, whichever table that is; an unused one goes.
TEST_F(TaskRoutines, ADayGroupInUseAnywhereIsNotDeleted)
{
    struct Case
    {
        const char *name, *use; // the use's insert, %1 the group
    } cases[] = {
        {"a special day", "insert into special_days (day_date, day_group_id) values ('2031-03-08', %1)"},
        {"a payment plan's delay", "insert into payment_plans (pay_delay_day_group_id) values (%1)"},
        {"an activity alert", "insert into client_activity (service_group_id, day_group_id, prc_inc, addresses, msg_template) "
                              "select min(service_group_id), %1, 10, 'noc@example.com', 'Тишина' from service_groups"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 62 is 2 + 4 + 8 + 16 + 32, bits 1 to 5: Monday to Friday.
        const qint64 id = TTaskRoutines::SaveDayGroup(db.get(), TDayGroup{0, QString::fromUtf8(c.name), 62, 0});
        ASSERT_GT(id, 0);
        Sql(QString::fromUtf8(c.use).arg(id).toStdString());
        const QString refusal = Refusal([&] { TTaskRoutines::DeleteDayGroup(db.get(), id); });
        EXPECT_TRUE(refusal.contains(QStringLiteral("Группа дней используется и не может быть удалена"))) << refusal.toStdString();
        EXPECT_EQ(Q("select count(*) from day_groups where day_group_id = " + std::to_string(id)), "1");
    }
    // The counter-case: with nothing referring to it the same call succeeds, so the refusals above
    // come from the use and not from the delete itself.
    const qint64 spare = TTaskRoutines::SaveDayGroup(db.get(), TDayGroup{0, QStringLiteral("Свободная"), 1, 0});
    EXPECT_TRUE(Refusal([&] { TTaskRoutines::DeleteDayGroup(db.get(), spare); }).isEmpty());
    EXPECT_EQ(Q("select count(*) from day_groups where day_group_id = " + std::to_string(spare)), "0");
}

} // namespace

// Atypical-activity alerts over the demo database: the daily check against the average of the
// day group's earlier days, one alert per setting until its mark is reset, the settings' one
// direction, and the average shown in each unit exactly.
#include "notifications/data/activity_alerts.h"

#include "base/db_connection.h"
#include "staff_fixture.h"
#include "test_connection.h"

#include <gtest/gtest.h>

using namespace bvxtest;

namespace {

// Drives the database's activity check and the TActivityAlerts class with billing rows whose daily
// totals are chosen so that the averages come out round. The fixture picks one service group,
// empties its calls and all alert settings, and the tests add usage and settings before they run
// the check. Rows are written through su and read back through c, an operator's login or su
// itself, so they have to be committed to be seen. The check leaves marks and queued mails behind,
// which makes the order of calls within a test matter.
std::string S(qint64 V) { return std::to_string(V); }

// conn owns the application's connection and c only borrows it; members are initialised in the
// order they are declared, so conn has to stay above c. su is a second, direct session for setting
// up rows and reading the outcome.
class ActivityAlerts : public ::testing::Test
{
protected:
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
    TbuDBConnection *c = conn.get();
    PGconnPtr su = connectTestDb();
    std::string sg, service;

    std::string Su(const std::string &Sql) { return scalar(su.get(), Sql); }

    // Besides running before each test, this is called by hand between the cases of one test, so
    // it must work on tables that already hold its rows: the day groups are upserted and the rest
    // is deleted. In the weekday mask the bit worth 2 is Monday, so 127 - 2 = 125 is every day but
    // that one.
    void SetUp() override
    {
        sg = Su("select service_group_id from services group by 1 order by 1 limit 1");
        service = Su("select min(service_id) from services where service_group_id = " + sg);
        exec(su.get(), "delete from billing_calls where service_id in (select service_id from services where service_group_id = " + sg + ")");
        exec(su.get(), "delete from client_activity");
        exec(su.get(), "insert into day_groups (day_group_id, name, weekdays) values (9801, 'Все дни', 127), "
                       "(9802, 'Кроме понедельника', 127 - 2) on conflict (day_group_id) do update set weekdays = excluded.weekdays");
        exec(su.get(), "delete from special_days where day_date between '2026-03-01' and '2026-03-10'");
    }
    // AValue goes into the statement as written, so a value such as 160.5 reaches the numeric
    // column without passing through a double. Noon keeps the call well inside its day.
    void Usage(const char *ADay, const char *AValue)
    {
        exec(su.get(), "insert into billing_calls (service_id, call_dt, value, cost) values (" + service + ", '" + ADay
                           + " 12:00', " + AValue + ", 0)");
    }
    // Exactly one of AInc and ADec may be above zero, or the table refuses the row. The reference
    // is three days long. In the template %PRC%% is the placeholder followed by a literal percent
    // sign, which gives "60.50%".
    std::string Setting(const char *AInc, const char *ADec, const char *ADayGroup = "9801", int AEnabled = 1)
    {
        return Su("insert into client_activity (service_group_id, is_enabled, days, day_group_id, prc_inc, prc_dec, addresses, "
                  "msg_template) values (" + sg + ", " + S(AEnabled) + ", 3, " + ADayGroup + ", " + AInc + ", " + ADec
                  + ", 'noc@example.org', '%GROUP%: %VALUE% / %AVERAGE% (%PRC%%) за %DATE%') returning client_activity_id");
    }
    // The moment is fixed at the morning of 2026-03-10, so the day checked is 03-09 whatever the
    // real date. Each alert comes back as "id:percentage"; without alerts string_agg gives null,
    // which coalesce turns into an empty string. The call also marks the settings it alerts on as
    // sent, so a second call in the same test can answer differently.
    std::string Check() { return Su("select coalesce(string_agg(client_activity_id || ':' || prc, ' ' order by client_activity_id), '') "
                                    "from bvx_activity.check_activity('2026-03-10 08:00')"); }
};

// 2026-03-09 (a Monday) is checked against 03-06..03-08 of the same day group.
TEST_F(ActivityAlerts, ARiseOrFallPastTheThresholdAlertsOnceUntilResetAndMailsTheFilledTemplate)
{
    for (const char *d : {"2026-03-06", "2026-03-07", "2026-03-08"})
        Usage(d, "100");
    Usage("2026-03-05", "100000"); // outside the three days
    Usage("2026-03-09", "160.5");
    // The average is 100 and the day has 160.5, a rise of 60.5%. Only the first setting is to
    // fire: 60.5 is met but not passed by the second, the third watches falls, and the fourth has
    // a low threshold but is disabled.
    const std::string rise = Setting("50", "0"), high = Setting("60.5", "0"), fall = Setting("0", "30"),
                      off = Setting("10", "0", "9801", 0);
    EXPECT_EQ(Check(), rise + ":60.50");
    // The value is printed as it was stored, the average and the percentage with two decimals and
    // the date as day.month.year. A group without a name is expected to appear under its id.
    EXPECT_EQ(Su("select message from mail_queue where remark = 'client_activity " + rise + "'"),
              Su("select coalesce(name, service_group_id::text) from service_groups where service_group_id = " + sg)
                  + ": 160.5 / 100.00 (60.50%) за 09.03.2026");
    EXPECT_EQ(Su("select mail_list from mail_queue where remark = 'client_activity " + rise + "'"), "noc@example.org");
    EXPECT_EQ(Su("select count(*) from client_activity where sent is not null"), "1");
    (void)high, (void)fall, (void)off;

    // Sent once; the reset by an operator arms it again.
    EXPECT_EQ(Check(), "");
    // The reset is made through a real login of a member of the operators' group, so it also
    // proves that such staff may call the procedure; through su it would prove nothing about
    // rights.
    const std::string role = roleName("act_op");
    createRole(su.get(), role, "Start-pass1");
    addPerson(su.get(), role, "act_op", std::stoi(Su("select personal_group_id from personal_groups where name = 'Операторы'")));
    PGconnPtr op = loginAs(role, "Start-pass1");
    ASSERT_TRUE(op);
    exec(op.get(), "call bvx_activity.reset_activity_sent_flag(" + rise + ")");
    // The same figures alert again, which shows that only the mark held the second check back.
    EXPECT_EQ(Check(), rise + ":60.50");
}

// Each case changes one thing about the same week. Where an alert is due the fall is 40%, since
// the expectation below has -40.00 written into it; a new alerting case with another fall needs
// that text changed too.
TEST_F(ActivityAlerts, TheFallDirectionTheDayGroupAndAZeroReferenceDecideWhetherADayIsChecked)
{
    struct Case { const char *Name, *Day9, *DayGroup, *Special; bool Alerts; };
    const Case cases[] = {
        {"a fall of 40% past 30%", "60", "9801", nullptr, true},
        {"a fall of exactly 30% is not past it", "70", "9801", nullptr, false},
        {"Monday is not of the day group", "10", "9802", nullptr, false},
        // The special day 03-08 is of another group: the reference reaches back to 03-05.
        {"a special day drops out of the reference", "60", "9801", "2026-03-08", true},
    };
    // GoogleTest calls SetUp once per test, not per case, so it is repeated here. Otherwise usage
    // would add up from case to case and earlier settings would answer along with the new one.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Name);
        SetUp();
        for (const char *d : {"2026-03-05", "2026-03-06", "2026-03-07"})
            Usage(d, "100");
        // When 03-08 is the special day it gets a huge value, so counting it by mistake would push
        // the fall far beyond 40%. Left out, the reference is 03-05 to 03-07 with 100 a day, and
        // 60 against 100 gives -40.00.
        Usage("2026-03-08", k.Special ? "1000000" : "100");
        Usage("2026-03-09", k.Day9);
        if (k.Special)
            exec(su.get(), std::string("insert into special_days (day_date, day_group_id) values ('") + k.Special + "', 9802)");
        const std::string id = Setting("0", "30", k.DayGroup);
        EXPECT_EQ(Check(), k.Alerts ? id + ":-40.00" : "");
    }
    // No traffic before: no percentage, no alert.
    SetUp();
    // The reference is zero here, so a percentage would mean dividing by zero; even a low
    // threshold of 10% must stay silent.
    Usage("2026-03-09", "5");
    Setting("10", "0");
    EXPECT_EQ(Check(), "");
}

TEST_F(ActivityAlerts, ASettingWatchesOneDirectionWithAThresholdAboveZero)
{
    // Both thresholds at zero would watch nothing and both above zero would watch two directions;
    // the table itself refuses either, whichever client writes the row.
    EXPECT_ANY_THROW(exec(su.get(), "insert into client_activity (service_group_id, day_group_id, prc_inc, prc_dec, addresses, msg_template) "
                                   "values (" + sg + ", 9801, 0, 0, 'a', 't')"));
    EXPECT_ANY_THROW(exec(su.get(), "insert into client_activity (service_group_id, day_group_id, prc_inc, prc_dec, addresses, msg_template) "
                                   "values (" + sg + ", 9801, 5, 5, 'a', 't')"));

    // Saving a fall writes the rise threshold as 0; an edit to a rise clears the fall's.
    TActivitySetting s;
    s.ServiceGroupId = std::stoll(sg);
    s.DayGroupId = 9801;
    s.Days = 7;
    s.Addresses = u"noc@example.org"_qs;
    s.MsgTemplate = u"t"_qs;
    // The third argument picks the direction, true for a fall, and the fourth is the threshold as
    // text. Save puts the new row's id into s, which the next line relies on.
    TActivityAlerts::Save(c, s, true, u"5"_qs);
    ASSERT_NE(s.Id, 0);
    QList<TActivitySetting> l = TActivityAlerts::Load(c, s.ServiceGroupId);
    // An assertion that stops the test, because the lines below index l[0]. One row is certain to
    // be right only because SetUp emptied the table.
    ASSERT_EQ(l.size(), 1);
    EXPECT_EQ(l[0].PrcInc, u"0"_qs);
    EXPECT_EQ(l[0].PrcDec, u"5"_qs);
    EXPECT_TRUE(l[0].IsDecrease());
    EXPECT_EQ(l[0].DayGroupName, u"Все дни"_qs);
    // The loaded row carries its id, so this changes the stored setting instead of adding one. The
    // threshold 12.5 must come back as the same text.
    TActivityAlerts::Save(c, l[0], false, u"12.5"_qs);
    TActivityAlerts::SetEnabled(c, l[0].Id, false);
    l = TActivityAlerts::Load(c, s.ServiceGroupId);
    EXPECT_EQ(l[0].PrcInc, u"12.5"_qs);
    EXPECT_EQ(l[0].PrcDec, u"0"_qs);
    EXPECT_FALSE(l[0].Enabled);
    TActivityAlerts::Delete(c, l[0].Id);
    EXPECT_TRUE(TActivityAlerts::Load(c, s.ServiceGroupId).isEmpty());
}

TEST_F(ActivityAlerts, TheAverageOfTheLastDaysIsShownExactlyInEachUnit)
{
    // The last whole days before today: today's usage and the day before the window do not count.
    const QDate today = QDate::currentDate();
    // Returns a std::string by value; the c_str() taken from it below stays valid only until the
    // end of that Usage call, which is long enough because Usage copies it into its statement.
    auto day = [&](int AAgo) { return today.addDays(-AAgo).toString(u"yyyy-MM-dd"_qs).toStdString(); };
    Usage(day(0).c_str(), "999");
    Usage(day(1).c_str(), "7000");
    Usage(day(7).c_str(), "168");
    Usage(day(8).c_str(), "999");
    // The result is the sum over the window, not yet the average: days 1 to 7 back hold 7000 + 168
    // = 7168. Either 999 on the edges would show at once.
    const QString traffic = TActivityAlerts::TrafficByLastDays(c, std::stoll(sg), 7);
    EXPECT_EQ(traffic, u"7168"_qs);

    struct Case { const char *Class; int Unit; const char *Text; };
    const Case cases[] = {{"I", 0, "1024.00"}, {"I", 1, "1.00"}, {"I", 2, "0.00"}, {"I", 3, "1048576.00"},
                          {"T", 0, "1024"}, {"T", 1, "17:04"}, {"T", 2, "0:17:04"}, {"T", 3, "17.07"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.Class) + " " + S(k.Unit));
        EXPECT_EQ(TActivityAlerts::FormatAverage(c, traffic, 7, QString::fromLatin1(k.Class), k.Unit, 1024),
                  QString::fromUtf8(k.Text));
    }
    // 7168.7 / 7 is 1024.1, and plain seconds are shown without the fraction.
    EXPECT_EQ(TActivityAlerts::FormatAverage(c, u"7168.7"_qs, 7, u"T"_qs, 0, 1024), u"1024"_qs);
    // The position in the list is the unit number FormatAverage takes, so the order of names must
    // match the table above: 1 gives 17:04 and 3 gives bytes.
    EXPECT_EQ(TActivityAlerts::Units(u"T"_qs).at(1), u"мм:сс"_qs);
    EXPECT_EQ(TActivityAlerts::Units(u"I"_qs).at(3), u"Байты"_qs);
}

} // namespace

namespace {

// The daily job: scheduled for midnight once the schema is loaded, its run checks yesterday,
// counts the alerts it raised, and only the job runner (not staff) may call its step.
TEST_F(ActivityAlerts, TheDailyJobIsScheduledForMidnightAndChecksYesterday)
{
    EXPECT_EQ(Su("select r.routine_name || ' ' || c.period from jt_codes c join bvx_jobs.job_routines r "
                 "on r.jt_code = c.jt_code where c.jt_code = 'CHECK_ACTIVITY'"),
              "bvx_activity.job_check_activity 1440");
    // The schedule's minutes and hours are boolean arrays counted from 1, so element 1 is minute 0
    // and hour 0. Counting the true elements proves that no other minute or hour is set.
    EXPECT_EQ(Su("select j.jobenabled::text || ' ' || sc.jscminutes[1] || ' ' || sc.jschours[1] || ' '"
                 " || (select count(*) from unnest(sc.jscminutes) m where m) || ' ' || (select count(*) from unnest(sc.jschours) h where h)"
                 " || ' ' || (s.next_dt = date_trunc('day', s.next_dt))"
                 " from jt_status s join pgagent.pga_job j on j.jobid = s.pga_jobid"
                 " join pgagent.pga_schedule sc on sc.jscjobid = j.jobid"
                 " where s.jt_code = 'CHECK_ACTIVITY' and s.company_id = 0"),
              "true true true 1 1 true");
    // The step is the fixed call of the job's own row; what it runs comes from jt_status.
    EXPECT_EQ(Su("select (jstcode = 'call bvx_jobs.run_job(' || jstjobid || ')')::text from pgagent.pga_jobstep where jstjobid = "
                 "(select pga_jobid from jt_status where jt_code = 'CHECK_ACTIVITY' and company_id = 0)"),
              "true");

    // The days checked are every day's, whatever holidays the calendar has around today.
    exec(su.get(), "delete from special_days where day_date >= current_date - 5");
    exec(su.get(), "delete from billing_calls where service_id = " + service + " and call_dt >= current_date - 5");
    // Unlike Check, the job takes its day from the clock, so the usage is placed relative to the
    // database's current_date: 100 on each of the three reference days and 200 yesterday, a rise
    // of 100%.
    for (int d = 4; d >= 2; --d)
        exec(su.get(), "insert into billing_calls (service_id, call_dt, value, cost) values (" + service + ", current_date - "
                           + S(d) + " + time '12:00', 100, 0)");
    exec(su.get(), "insert into billing_calls (service_id, call_dt, value, cost) values (" + service
                       + ", current_date - 1 + time '12:00', 200, 0)");
    const std::string rise = Setting("50", "0"), fall = Setting("0", "30");
    exec(su.get(), "call bvx_jobs.run('CHECK_ACTIVITY', 0, null, true)");
    // The 1 counts alerts raised, not settings looked at, of which there are two. The trailing
    // space is what remains when there is no error text.
    EXPECT_EQ(Su("select state || ' ' || processed_rec || ' ' || coalesce(proc_error, '') from jt_status "
                 "where jt_code = 'CHECK_ACTIVITY' and company_id = 0"),
              "done 1 ");
    EXPECT_EQ(Su("select string_agg(client_activity_id::text, ' ') from client_activity where sent is not null"), rise);
    EXPECT_EQ(Su("select count(*) from mail_queue where remark = 'client_activity " + rise + "'"), "1");
    (void)fall;

    const std::string role = roleName("act_job");
    createRole(su.get(), role, "Start-pass1");
    addPerson(su.get(), role, "act_job", std::stoi(Su("select personal_group_id from personal_groups where name = 'Операторы'")));
    PGconnPtr op = loginAs(role, "Start-pass1");
    ASSERT_TRUE(op);
    // The operator may reset a mark but may neither call the job's step directly nor start the job
    // through the runner.
    EXPECT_ANY_THROW(exec(op.get(), "call bvx_activity.job_check_activity(0, null)"));
    EXPECT_ANY_THROW(exec(op.get(), "call bvx_jobs.run('CHECK_ACTIVITY', 0, null, false)"));
}

} // namespace

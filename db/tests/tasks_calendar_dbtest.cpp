// Planned background tasks and the calendar they follow: the next run of a schedule row, the
// card's save as one unit with its checks, the task actions, script runs from the allow-list,
// and the day groups and special days.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

const char *const kPassword = "tasks-Secret-1";

class TasksCalendar : public ::testing::Test
{
protected:
    static StaffLogin staff;

    static void SetUpTestSuite() { staff = createStaffLogin("tasks_staff", kPassword, "Планировщик"); }

    void SetUp() override
    {
        su = connectTestDb();
        exec(su.get(), "delete from win_srv_queue; delete from mail_queue; delete from special_days; "
                       "update win_srv_queue_job set is_enabled = 1");
        exec(su.get(), "insert into day_groups (day_group_id, name, weekdays) values "
                       "(91, 'Будни', 62), (92, 'Выходные', 65), (93, 'Праздники', 0) on conflict do nothing");
        exec(su.get(), "delete from app_sec where personal_group_id is null");
        grant({"win_srv_queue:C", "win_srv_queue:E", "win_srv_queue:D", "win_srv_queue_process:E",
               "win_srv_queue_script:E", "day_groups:C", "day_groups:E", "day_groups:D", "special_days:E"});
        exec(su.get(), "create schema if not exists tasks_test; "
                       "create table if not exists tasks_test.runs (n integer); "
                       "create or replace procedure tasks_test.note() language sql as $$ insert into tasks_test.runs values (1) $$; "
                       "create or replace procedure tasks_test.not_listed() language sql as $$ select 1 $$; "
                       "grant usage on schema tasks_test to public; grant insert on tasks_test.runs to public; delete from tasks_test.runs; "
                       "insert into win_srv_queue_script_routines (script_name) values ('tasks_test.note') "
                       "on conflict do nothing");
        staffConn = login();
    }

    void grant(std::initializer_list<const char *> Rights)
    {
        for (const char *r : Rights) {
            const std::string s = r;
            const auto colon = s.find(':');
            exec(su.get(), "delete from app_sec where personal_group_id is null and application_id is null and verb = '"
                               + s.substr(colon + 1) + "' and obj_id in (select obj_id from app_sec_objects where obj_code = '"
                               + s.substr(0, colon) + "' and application_id is null)");
            exec(su.get(), "insert into app_sec (obj_id, verb, permission) select obj_id, '" + s.substr(colon + 1)
                               + "', 1 from app_sec_objects where obj_code = '" + s.substr(0, colon)
                               + "' and application_id is null");
        }
    }

    PGconnPtr login()
    {
        std::string error;
        PGconnPtr c = loginAs(staff.role, kPassword, &error);
        EXPECT_TRUE(c) << error;
        return c;
    }

    std::string q(const std::string &sql) { return scalar(su.get(), sql); }

    // The card's save as the staff member makes it.
    std::string save(const std::string &id, const std::string &task, const std::string &schedule,
                     const std::string &params = "null")
    {
        return scalar(staffConn.get(), "select bvx_win_srv_queue.save_task(" + id + ", " + lit(su.get(), task)
                                           + "::jsonb, " + (schedule == "null" ? schedule : lit(su.get(), schedule) + "::jsonb")
                                           + ", " + (params == "null" ? params : lit(su.get(), params) + "::jsonb") + ")");
    }

    PGconnPtr su, staffConn;
};
StaffLogin TasksCalendar::staff;

TEST_F(TasksCalendar, NextRunFollowsThePeriodTheStopDayAndTheDayGroup)
{
    // 2027-01-01 is a Friday; 2027-01-02 a Saturday.
    exec(su.get(), "insert into special_days (day_date, day_group_id, day_name) values "
                   "('2027-01-01', 93, 'Новый год'), ('2027-01-09', 91, 'Рабочая суббота'), "
                   "('2027-05-03', 92, 'Майские'), ('2027-05-04', 92, 'Майские')");
    struct Case {
        const char *start, *stop, *period, *group, *after, *expected;
    } cases[] = {
        {"2026-01-31 09:00", "null", "'MM'", "null", "'2026-02-01'", "2026-02-28 09:00:00"},
        {"2026-01-31 09:00", "null", "'MM'", "null", "'2026-03-01'", "2026-03-31 09:00:00"},
        // Years after a short first month, the next run is still the next month's.
        {"2026-02-01 06:00", "null", "'MM'", "null", "'2029-02-01 12:00'", "2029-03-01 06:00:00"},
        {"2026-01-31 06:00", "null", "'MM'", "null", "'2036-01-31 12:00'", "2036-02-29 06:00:00"},
        {"2026-01-15 10:00", "null", "'Q'", "null", "'2026-01-15 10:00'", "2026-04-15 10:00:00"},
        {"2020-02-29 08:00", "null", "'YYYY'", "null", "'2021-01-01'", "2021-02-28 08:00:00"},
        {"2026-12-01 09:00", "null", "'W'", "null", "'2026-12-01 09:00'", "2026-12-08 09:00:00"},
        // The stop date is the last day of runs, whatever its time.
        {"2026-12-01 09:00", "'2026-12-31 00:00'", "'DD'", "null", "'2026-12-31 08:00'", "2026-12-31 09:00:00"},
        {"2026-12-01 09:00", "'2026-12-31 00:00'", "'DD'", "null", "'2026-12-31 09:00'", ""},
        // No period: the start only, once.
        {"2026-01-01 09:00", "null", "'ANY'", "null", "null", "2026-01-01 09:00:00"},
        {"2026-01-01 09:00", "null", "null", "null", "'2026-01-01 09:00'", ""},
        // Working days: the holiday and the weekend are passed over, a working Saturday is not.
        {"2026-12-31 09:00", "null", "'DD'", "91", "'2026-12-31 09:00'", "2027-01-04 09:00:00"},
        {"2027-01-08 09:00", "null", "'DD'", "91", "'2027-01-08 09:00'", "2027-01-09 09:00:00"},
        // Years on, the yearly run falls on that working Saturday.
        {"2022-01-09 09:00", "null", "'YYYY'", "91", "'2027-01-08 12:00'", "2027-01-09 09:00:00"},
        // A monthly run moves on to the first working day of its month...
        {"2027-01-01 07:00", "null", "'MM'", "91", "null", "2027-01-04 07:00:00"},
        // ... and a daily one on a day outside the group is dropped, not moved (the working
        // Saturday is outside the weekend).
        {"2027-01-02 07:00", "null", "'DD'", "92", "'2027-01-03 07:00'", "2027-01-10 07:00:00"},
        // Two special days in a row of another group are both passed over; a special Monday
        // belongs to its own group.
        {"2027-05-01 07:00", "null", "'MM'", "91", "null", "2027-05-05 07:00:00"},
        {"2027-05-02 07:00", "null", "'DD'", "92", "'2027-05-02 07:00'", "2027-05-03 07:00:00"},
        {"2027-05-03 07:00", "null", "'DD'", "92", "'2027-05-04 07:00'", "2027-05-08 07:00:00"},
        // A group that no day belongs to plans nothing.
        {"2027-01-02 07:00", "null", "'W'", "93", "null", ""},
    };
    int task = 9800;
    for (const Case &c : cases) {
        EXPECT_EQ(q(std::string("select bvx_win_srv_queue.next_run('") + c.start + "', " + c.stop + ", " + c.period
                    + ", " + c.group + ", " + c.after + ")"),
                  c.expected)
            << c.start << " " << c.period << " group " << c.group << " after " << c.after;
        // Planning a task of that one row, last run at a_after, gives the same run.
        const std::string id = std::to_string(++task);
        exec(su.get(), "insert into win_srv_queue (win_srv_queue_id, name, queue_type, process_state, process_dt) values ("
                           + id + ", 'План', 'single_report', 'done', " + c.after + ")");
        exec(su.get(), std::string("insert into win_srv_queue_schedule (win_srv_queue_id, start_dt, stop_dt, period, "
                                   "day_group_id) values (") + id + ", '" + c.start + "', " + c.stop + ", " + c.period
                           + ", " + c.group + ")");
        exec(su.get(), "call bvx_win_srv_queue.update_task(" + id + ")");
        EXPECT_EQ(q("select coalesce(to_char(queue_dt, 'YYYY-MM-DD HH24:MI:SS'), '') from win_srv_queue "
                    "where win_srv_queue_id = " + id),
                  c.expected)
            << "planned: " << c.start << " " << c.period << " group " << c.group << " after " << c.after;
    }
}

TEST_F(TasksCalendar, PeriodStepsFollowThePeriodCodesTable)
{
    // Every code of the tasks has its step; the bonus-only codes and unknown ones are single runs.
    EXPECT_EQ(q("select count(*) from period_codes p "
                "where bvx_win_srv_queue.period_step(p.period) is distinct from case when p.for_tasks = 1 then p.step end"),
              "0");
    EXPECT_EQ(q("select count(*) from period_codes where for_tasks = 1 and step is not null"), "5");
    EXPECT_EQ(q("select coalesce(bvx_win_srv_queue.period_step('HH')::text, '-') || coalesce(bvx_win_srv_queue.period_step('ANY')::text, '-') "
                "|| coalesce(bvx_win_srv_queue.period_step('XX')::text, '-') || coalesce(bvx_win_srv_queue.period_step(null)::text, '-')"),
              "----");
    // A change of the table changes the steps, and planning with them, at once.
    exec(su.get(), "begin");
    exec(su.get(), "insert into period_codes (period, name, step, position, for_tasks) values ('H6', 'Полгода', interval '6 months', 9, 1)");
    exec(su.get(), "update period_codes set step = interval '14 days' where period = 'W'");
    EXPECT_EQ(q("select bvx_win_srv_queue.period_step('H6') || '|' || bvx_win_srv_queue.period_step('W') || '|' "
                "|| bvx_win_srv_queue.next_run('2027-01-01 06:00', null, 'H6', null, '2027-01-01 06:00')"),
              "6 mons|14 days|2027-07-01 06:00:00");
    exec(su.get(), "rollback");
    EXPECT_EQ(q("select coalesce(bvx_win_srv_queue.period_step('H6')::text, '-') || '|' || bvx_win_srv_queue.period_step('W')"), "-|7 days");
}

TEST_F(TasksCalendar, TheCardsSaveWritesTheTaskScheduleAndParametersAndPlansIt)
{
    const std::string id = save(
        "0", R"({"name": "Отчёт за месяц", "queue_type": "single_report", "is_debug": 0, "is_enabled": 1})",
        R"([{"start_dt": "2020-01-01 06:00:00", "period": "MM"}, {"start_dt": "2099-01-01 06:00:00"}])",
        R"({"report_id": 7, "export_filter_name": "TfrxPDFExport", "file_name": "month", "sender": "noc@example.com",
            "mail_list": "a@example.com, b@example.com", "subject": "Отчёт", "message": "Строка 1\r\nСтрока 2"})");
    EXPECT_EQ(q("select process_state || ' ' || (queue_dt <= localtimestamp)::text || ' ' || is_enabled || is_debug "
                "|| ' ' || queue_priority from win_srv_queue where win_srv_queue_id = " + id),
              "waiting true 10 0")
        << "never run: the schedule's first run is due at once";
    EXPECT_EQ(q("select count(*) from win_srv_queue_schedule where win_srv_queue_id = " + id), "2");
    EXPECT_EQ(q("select message || '|' || coalesce(export_filter_params, '-') || '|' || queue_priority "
                "from win_srv_queue_reports where win_srv_queue_id = " + id),
              "Строка 1\r\nСтрока 2|-|0");

    // A run ends: the next one is the next month's, after the run.
    exec(staffConn.get(), "call bvx_win_srv_queue.pull_task(null, null)");
    exec(staffConn.get(), "call bvx_win_srv_queue.push_task_normal(" + id + ", 1, 'ok')");
    EXPECT_EQ(q("select process_state || ' ' || (queue_dt > localtimestamp and queue_dt <= localtimestamp + interval '32 days'"
                " and extract(day from queue_dt) = 1 and queue_dt::time = '06:00')::text from win_srv_queue "
                "where win_srv_queue_id = " + id),
              "waiting true");

    // The type changes to a script: the script row comes and the report row stays as it was; all
    // schedule rows removed leaves nothing planned.
    save(id, R"({"name": "Скрипт", "queue_type": "script"})", "[]", R"({"script_name": "tasks_test.note"})");
    EXPECT_EQ(q("select (select file_name || '/' || report_id from win_srv_queue_reports where win_srv_queue_id = " + id
                + ") || ' ' || (select script_name from win_srv_queue_sripts where win_srv_queue_id = " + id
                + ") || ' ' || (select count(*) from win_srv_queue_schedule where win_srv_queue_id = " + id + ")"),
              "month/7 tasks_test.note 0");
    EXPECT_EQ(q("select process_state || coalesce(queue_dt::text, '-') from win_srv_queue where win_srv_queue_id = " + id),
              "idle-");
}

TEST_F(TasksCalendar, ARefusedSaveWritesNothing)
{
    const std::string id = save("0", R"({"name": "Задание", "queue_type": "single_report"})",
                                R"([{"start_dt": "2030-01-01 06:00:00", "period": "DD"}])");
    const std::string before = q("select string_agg(start_dt::text, ',') from win_srv_queue_schedule");
    struct Case {
        const char *what, *schedule, *params, *message;
    } cases[] = {
        {"stop before start", R"([{"start_dt": "2030-01-02 06:00:00", "stop_dt": "2030-01-01 00:00:00"}])", "null",
         "win_srv_queue_schedule_stop_ck"},
        {"line break in a header", "[]",
         R"({"report_id": 1, "export_filter_name": "TfrxPDFExport", "mail_list": "a@example.com", "subject": "x\r\nBcc: all@example.com"})",
         "Заголовки письма"},
        {"line break in an address", "[]",
         R"({"report_id": 1, "export_filter_name": "TfrxPDFExport", "mail_list": "a@example.com\nBcc: b@example.com"})",
         "Заголовки письма"},
        {"not an address", "[]", R"({"report_id": 1, "export_filter_name": "TfrxPDFExport", "copy_list": "a@example.com, кто-то"})",
         "Неверный e-mail получателя: кто-то"},
        {"no export format", "[]", R"({"report_id": 1, "export_filter_name": ""})", "Укажите формат экспорта"},
        {"no report", "[]", R"({"export_filter_name": "TfrxPDFExport"})", "Укажите отчётную форму"},
    };
    for (const Case &c : cases) {
        const std::string sql = std::string("select bvx_win_srv_queue.save_task(") + id + ", "
                                + lit(su.get(), R"({"name": "Другое", "queue_type": "single_report"})") + "::jsonb, "
                                + lit(su.get(), c.schedule) + "::jsonb, "
                                + (std::string(c.params) == "null" ? "null" : lit(su.get(), c.params) + "::jsonb") + ")";
        const auto [state, message] = failure(staffConn.get(), sql);
        EXPECT_NE(state, "") << c.what;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
    // Scripts: only the allow-listed ones, whatever the schema holds.
    for (const char *name : {"tasks_test.not_listed", "tasks_test.note; drop table win_srv_queue", "pg_catalog.pg_sleep"}) {
        const auto [state, message] = failure(
            staffConn.get(), "select bvx_win_srv_queue.save_task(" + id + ", "
                                 + lit(su.get(), R"({"name": "Другое", "queue_type": "script"})") + "::jsonb, null, "
                                 + lit(su.get(), std::string(R"({"script_name": ")") + name + "\"}") + "::jsonb)");
        EXPECT_NE(message.find("не найдена в БД"), std::string::npos) << name << ": " << message;
    }
    EXPECT_EQ(q("select name || ' ' || queue_type from win_srv_queue where win_srv_queue_id = " + id), "Задание single_report");
    EXPECT_EQ(q("select string_agg(start_dt::text, ',') from win_srv_queue_schedule"), before);
    EXPECT_EQ(q("select count(*) from win_srv_queue_reports"), "0");
}

TEST_F(TasksCalendar, TaskActionsNeedTheEditRightAndRespectARunningSession)
{
    const std::string id = save("0", R"({"name": "Задание", "queue_type": "script"})",
                                R"([{"start_dt": "2099-01-01 06:00:00", "period": "DD"}])",
                                R"({"script_name": "tasks_test.note"})");
    EXPECT_EQ(q("select process_state || ' ' || queue_dt from win_srv_queue where win_srv_queue_id = " + id),
              "waiting 2099-01-01 06:00:00");
    exec(staffConn.get(), "call bvx_win_srv_queue.stop_task(" + id + ")");
    EXPECT_EQ(q("select process_state || coalesce(queue_dt::text, '-') from win_srv_queue where win_srv_queue_id = " + id),
              "stopped-");
    EXPECT_NE(failure(staffConn.get(), "call bvx_win_srv_queue.force_exec_task(" + id + ")").second.find("остановлено"),
              std::string::npos);
    exec(staffConn.get(), "call bvx_win_srv_queue.start_task(" + id + ")");
    exec(staffConn.get(), "call bvx_win_srv_queue.force_exec_task(" + id + ")");
    EXPECT_EQ(q("select process_state || ' ' || (queue_dt <= localtimestamp)::text from win_srv_queue where win_srv_queue_id = "
                + id),
              "waiting true");

    // The worker runs the allow-listed procedure in the run's unit.
    PGconnPtr worker = login();
    exec(worker.get(), "call bvx_win_srv_queue.pull_task(null, null)");
    EXPECT_EQ(q("select audsid is not null from win_srv_queue_view where win_srv_queue_id = " + id), "t");
    EXPECT_NE(failure(staffConn.get(), "call bvx_win_srv_queue.delete_task(" + id + ")").second.find("обрабатывается"),
              std::string::npos);
    exec(worker.get(), "begin; call bvx_win_srv_queue.run_script(" + id + ", 1); "
                       "call bvx_win_srv_queue.push_task_normal(" + id + ", 1, 'ok'); commit");
    EXPECT_EQ(q("select count(*) from tasks_test.runs"), "1");
    EXPECT_EQ(q("select process_state || ' ' || queue_dt from win_srv_queue where win_srv_queue_id = " + id),
              "waiting 2099-01-01 06:00:00")
        << "the run now was extra: the schedule's next run stays";

    // A worker that went away mid-run does not hold the task for ever.
    exec(worker.get(), "update win_srv_queue set queue_dt = localtimestamp where win_srv_queue_id = " + id);
    exec(worker.get(), "call bvx_win_srv_queue.pull_task(null, null)");
    worker.reset();
    for (int i = 0; i < 100 && q("select count(*) from pg_stat_activity where usename = '" + staff.role + "'") != "1"; ++i)
        usleep(20000);
    EXPECT_EQ(q("select audsid is null from win_srv_queue_view where win_srv_queue_id = " + id), "t");

    // Without the edit right the actions are refused; without the delete right so is deleting.
    // (A right taken away is a deny row: with no row the object's default would decide.)
    exec(su.get(), "update app_sec set permission = 0 where personal_group_id is null and verb in ('E', 'D') and obj_id in "
                   "(select obj_id from app_sec_objects where obj_code = 'win_srv_queue')");
    for (const char *proc : {"start_task", "stop_task", "force_exec_task", "update_task", "delete_task"})
        EXPECT_NE(failure(staffConn.get(), std::string("call bvx_win_srv_queue.") + proc + "(" + id + ")").second.find("Недостаточно прав"), std::string::npos)
            << proc;
    grant({"win_srv_queue:D"});
    exec(su.get(), "insert into mail_queue (mail_list) values ('a@example.com')");
    exec(su.get(), "insert into win_srv_queue_mails (win_srv_queue_id, seq, mail_queue_id) select " + id
                       + ", 1, max(mail_queue_id) from mail_queue");
    exec(staffConn.get(), "call bvx_win_srv_queue.delete_task(" + id + ")");
    EXPECT_EQ(q("select (select count(*) from win_srv_queue) || ' ' || (select count(*) from win_srv_queue_mails) || ' ' "
                "|| (select count(*) from mail_queue)"),
              "0 0 1")
        << "the task and its mail links go, the mail stays";
}

TEST_F(TasksCalendar, DayGroupsAndSpecialDays)
{
    const std::string g = scalar(staffConn.get(), "select bvx_calendar.save_day_group(0, '  Смены ', 65, 255)");
    EXPECT_EQ(q("select name || ' ' || weekdays || ' ' || color from day_groups where day_group_id = " + g),
              "Смены 65 255");
    EXPECT_EQ(failure(staffConn.get(), "select bvx_calendar.save_day_group(0, 'x', 128, 0)").second,
              "Неверный набор дней недели");

    // 2027-05-01 is a Saturday: in the weekend group by its weekday until it is made special.
    EXPECT_EQ(q("select bvx_calendar.day_in_group('2027-05-01', " + g + ")"), "t");
    exec(staffConn.get(), "call bvx_calendar.set_special_day('2027-05-01', 91, '  Рабочая суббота ')");
    EXPECT_EQ(q("select day_name || '|' || bvx_calendar.day_in_group(day_date, " + g + ") || bvx_calendar.day_in_group(day_date, 91) "
                "from special_days where day_date = '2027-05-01'"),
              "Рабочая суббота|falsetrue")
        << "a new name is trimmed";
    exec(staffConn.get(), "call bvx_calendar.set_special_day('2027-05-01', " + g + ", ' как есть ')");
    EXPECT_EQ(q("select day_name || '|' || day_group_id from special_days where day_date = '2027-05-01'"), " как есть |" + g)
        << "a changed name is kept as typed";

    // A used group stays; an unused one goes; an ordinary day again has no row.
    EXPECT_NE(failure(staffConn.get(), "call bvx_calendar.delete_day_group(" + g + ")").second.find("используется"),
              std::string::npos);
    exec(staffConn.get(), "call bvx_calendar.set_special_day('2027-05-01', null, null)");
    EXPECT_EQ(q("select count(*) from special_days"), "0");
    exec(staffConn.get(), "call bvx_calendar.delete_day_group(" + g + ")");
    EXPECT_EQ(q("select count(*) from day_groups where day_group_id = " + g), "0");

    // Without the rights the calendar is not written.
    exec(su.get(), "update app_sec set permission = 0 where personal_group_id is null");
    EXPECT_NE(failure(staffConn.get(), "call bvx_calendar.set_special_day('2027-05-02', 91, 'x')").second.find("Недостаточно прав"), std::string::npos);
    EXPECT_NE(failure(staffConn.get(), "select bvx_calendar.save_day_group(0, 'x', 1, 0)").second.find("Недостаточно прав"), std::string::npos);
}

// The calendar does not know the tables that use a group (the task schedules are another module's):
// whatever refers to a group keeps it, and the group goes once the last one lets it go.
TEST_F(TasksCalendar, AGroupStaysWhileATaskScheduleOrSpecialDayUsesIt)
{
    const std::string g = scalar(staffConn.get(), "select bvx_calendar.save_day_group(0, 'Смены', 65, 0)");
    const std::string id = save("0", R"({"name": "По сменам", "queue_type": "single_report"})",
                                R"([{"start_dt": "2030-01-01 06:00:00", "period": "DD", "day_group_id": )" + g + "}]");
    exec(staffConn.get(), "call bvx_calendar.set_special_day('2030-05-01', " + g + ", 'Смена')");
    // Each user in turn lets it go: the special day first, then the schedule.
    for (const char *release : {"delete from special_days", "delete from win_srv_queue_schedule"}) {
        EXPECT_NE(failure(staffConn.get(), "call bvx_calendar.delete_day_group(" + g + ")").second.find("используется"),
                  std::string::npos) << "before: " << release;
        EXPECT_EQ(q("select count(*) from day_groups where day_group_id = " + g), "1") << "before: " << release;
        exec(su.get(), release);
    }
    exec(staffConn.get(), "call bvx_calendar.delete_day_group(" + g + ")");
    EXPECT_EQ(q("select count(*) from day_groups where day_group_id = " + g), "0");
    EXPECT_EQ(q("select count(*) from win_srv_queue where win_srv_queue_id = " + id), "1") << "the task stays";
}

} // namespace

// The programs' rows of applications: the schema registers each staff program once, under the
// name its data module logs in with; the upgrade step over a database that also holds the
// programs' old executable names folds their grants, rights and reports into the kept row and
// removes the old one, and a second run changes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "testdb.h"

using namespace bvxtest;

namespace {

std::string loginNamesStep()
{
    std::ifstream in(sourceDir() + "/db/upgrade/0001_program_login_names.sql");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What is given to the program "Brovix3.Billing" and to its old name, in one text to compare.
std::string billingState(PGconn *c)
{
    return scalar(c, R"(
select concat_ws(' | ',
  (select string_agg(name, ',' order by name) from applications where name in ('bxBilling', 'Brovix3.Billing')),
  (select string_agg(p.last_name, ',' order by p.last_name) from user_app_belong_to b
     join personal p on p.personal_id = b.personal_id join applications a on a.application_id = b.application_id
    where a.name = 'Brovix3.Billing'),
  (select string_agg(g.name, ',' order by g.name) from personal_group_apps ga
     join personal_groups g on g.personal_group_id = ga.personal_group_id
     join applications a on a.application_id = ga.application_id where a.name = 'Brovix3.Billing'),
  (select string_agg(o.obj_code || ':' || o.verbs, ',' order by o.obj_code) from app_sec_objects o
     join applications a on a.application_id = o.application_id where a.name = 'Brovix3.Billing'),
  (select string_agg(o.obj_code || '/' || coalesce(g.name, '*') || '/' || s.verb || s.permission
                     || case when s.application_id is null then '(all)' else '' end, ','
                     order by o.obj_code, g.name, s.verb)
     from app_sec s join app_sec_objects o on o.obj_id = s.obj_id
     left join personal_groups g on g.personal_group_id = s.personal_group_id
     join applications a on a.application_id = o.application_id where a.name = 'Brovix3.Billing'),
  (select string_agg(r.name || '@' || gr.name, ',' order by r.name) from reports r
     join report_groups gr on gr.report_group_id = r.report_group_id
     join applications a on a.application_id = r.application_id and a.application_id = gr.application_id
    where a.name = 'Brovix3.Billing'),
  (select string_agg(r.name || '->' || o.obj_code, ',' order by r.name) from rep_app_sec l
     join reports r on r.report_id = l.report_id join app_sec_objects o on o.obj_id = l.obj_id
     join applications a on a.application_id = o.application_id where a.name = 'Brovix3.Billing'),
  (select count(*) from user_sessions s join applications a on a.application_id = s.application_id
    where a.name = 'Brovix3.Billing'),
  (select last_version from applications where name = 'Brovix3.Billing'))
)");
}

} // namespace

TEST(ProgramRegistration, TheSchemaRegistersEveryStaffProgramOnceUnderItsLoginName)
{
    auto c = connectTestDb();
    EXPECT_EQ(scalar(c.get(), "select string_agg(name, ',' order by name) from applications"),
              "Brovix3.Admin,Brovix3.Bill,Brovix3.Billing,Brovix3.Clients,Brovix3.Contact,Brovix3.POS,"
              "Brovix3.Trafora,Brovix3.WinService");
    // The staff and group screens list the programs by their remarks: one entry each.
    EXPECT_EQ(scalar(c.get(), "select count(distinct remark) from applications"), "8");
}

TEST(ProgramRegistration, AnOldNameIsFoldedIntoTheKeptOneAndASecondRunChangesNothing)
{
    auto c = connectTestDb();
    exec(c.get(), "begin");
    // An older database: the program's executable name with its own grants and rights beside the
    // kept row. The kept program already has the object "jobs" (with a deny for the operators) and
    // "files"; the old one has "jobs" with other verbs, an allow and a link, and "old_only".
    exec(c.get(), R"(
insert into personal_groups (personal_group_id, name) values (91001, 'Операторы'), (91002, 'Биллинг');
insert into personal (personal_id, last_name, user_login, personal_group_id) values
  (91001, 'Старый', 'OLD_GRANT', 91001), (91002, 'Новый', 'NEW_GRANT', 91002);
insert into applications (application_id, name, remark, last_version) values (91001, 'bxBilling', 'Биллинг', 1500);
insert into user_app_belong_to (application_id, personal_id) values (91001, 91001), (91001, 91002);
insert into user_app_belong_to (application_id, personal_id)
select application_id, 91002 from applications where name = 'Brovix3.Billing';
insert into personal_group_apps (personal_group_id, application_id) values (91001, 91001);
insert into app_sec_objects (obj_id, application_id, obj_name, obj_code, verbs) values
  (91001, 91001, 'Задания', 'jobs', 'BE'), (91002, 91001, 'Только старое', 'old_only', 'B');
insert into app_sec_objects (obj_id, application_id, obj_name, obj_code, verbs)
select v.id, a.application_id, v.name, v.code, v.verbs from applications a,
       (values (91003, 'Задания', 'jobs', 'CB'), (91004, 'Файлы', 'files', 'B')) v(id, name, code, verbs)
 where a.name = 'Brovix3.Billing';
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select a.application_id, 91001, 91003, 'B', 0 from applications a where a.name = 'Brovix3.Billing';
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) values
  (91001, 91001, 91001, 'B', 1), (91001, 91001, 91001, 'E', 1), (null, null, 91002, 'B', 1),
  (91001, 91002, 91004, 'B', 1);
insert into report_groups (report_group_id, application_id, name) values (91001, 91001, 'Старые отчеты');
insert into reports (report_id, application_id, report_group_id, name) values (91001, 91001, 91001, 'Протокол');
insert into rep_app_sec (report_id, obj_id) values (91001, 91001);
insert into user_sessions (audsid, sid, pid, begin_dt, application_id) values (91001, 91001, 91001, '2026-01-01', 91001);
)");
    const std::string file = loginNamesStep();
    ASSERT_FALSE(file.empty());
    exec(c.get(), file);
    const std::string after = billingState(c.get());
    EXPECT_EQ(after, "Brovix3.Billing"
                     " | Новый,Старый"
                     " | Операторы"
                     " | files:B,jobs:CBE,old_only:B"
                     " | files/Биллинг/B1,jobs/Операторы/B1,jobs/Операторы/E1,old_only/*/B1(all)"
                     " | Протокол@Старые отчеты"
                     " | Протокол->jobs"
                     " | 1"
                     " | 1500");
    EXPECT_EQ(scalar(c.get(), "select count(*) from app_sec_objects where obj_id in (91001, 91003)"), "1");
    exec(c.get(), file);
    EXPECT_EQ(billingState(c.get()), after);
    exec(c.get(), "rollback");
}

TEST(ProgramRegistration, AnOldNameWithoutAKeptRowIsRenamed)
{
    auto c = connectTestDb();
    exec(c.get(), "begin");
    exec(c.get(), "delete from applications where name = 'Brovix3.Trafora'");
    exec(c.get(), "insert into applications (application_id, name, remark) values (91001, 'bxTrafora', 'Статистика')");
    exec(c.get(), "insert into personal (personal_id, last_name, user_login) values (91001, 'Старый', 'OLD_GRANT')");
    exec(c.get(), "insert into user_app_belong_to (application_id, personal_id) values (91001, 91001)");
    exec(c.get(), loginNamesStep());
    EXPECT_EQ(scalar(c.get(), "select a.application_id || ' ' || a.name || ' ' || count(b.personal_id) "
                              "from applications a left join user_app_belong_to b on b.application_id = a.application_id "
                              "where a.name like '%Trafora' group by a.application_id, a.name"),
              "91001 Brovix3.Trafora 1");
    exec(c.get(), "rollback");
}

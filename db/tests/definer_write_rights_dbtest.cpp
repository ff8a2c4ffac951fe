// A definer routine that staff may call writes only after the right of what it writes, the
// right a direct statement on the table asks too; the few that may write without one are listed
// with the reason. As an operator: the re-rating marks and the sending of a notification follow
// their rights, the history settings and the staff's parameters refuse a direct write.
#include <gtest/gtest.h>

#include <string>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// The routines of ours, with what their text does: writes (a write statement or a procedure
// call) and checks (a right checker). A routine that calls one of ours that writes writes too;
// one that calls a checker of ours checks too (one level).
const char *kUncheckedWriters = R"(
with ours as (
  select p.oid, p.prosrc, p.prosecdef, p.prorettype in ('trigger'::regtype, 'event_trigger'::regtype) as is_trigger,
         (case when n.nspname = 'brovix' then '(\mbrovix\.)?\m' else '\m' || n.nspname || '\.' end)
           || p.proname || '\s*\(' as call_re
    from pg_proc p join pg_namespace n on n.oid = p.pronamespace
    join pg_language l on l.oid = p.prolang and l.lanname in ('plpgsql', 'sql')
   where n.nspname not in ('pg_catalog', 'information_schema', 'oracle', 'public', 'bvx_dblink')
     and n.nspname !~ '^pg_'
), marked as (
  select o.*,
         o.prosrc ~* '(\minsert\s+into\M|\mupdate\s+(only\s+)?[a-z0-9_."]+(\s+(as\s+)?[a-z0-9_]+)?\s+set\M|\mdelete\s+from\M|\mmerge\s+into\M|\mtruncate\M|\mcall\s+[a-z0-9_."]+\s*\()' as writes,
         o.prosrc ~* '\m(bvx_rights\.(check|allowed|refuse|may_write)|bvx_shell\.check_right|bvx_company_info\.check_edit|bvx_hardware\.check_script_right|bvx_jobs\.check_job_right)\s*\(' as checks
    from ours o
)
select coalesce(string_agg(s.oid::regprocedure::text, '; ' order by s.oid::regprocedure::text), '')
  from marked s
 where s.prosecdef and not s.is_trigger and has_function_privilege('brovix_staff', s.oid, 'execute')
   and (s.writes or exists (select 1 from marked c where c.writes and c.oid <> s.oid and s.prosrc ~* c.call_re))
   and not s.checks
   and not exists (select 1 from marked c where c.checks and c.oid <> s.oid and s.prosrc ~* c.call_re)
   and not exists (select 1 from brovix.definer_write_exemptions e where to_regprocedure(e.routine) = s.oid)
)";

const char *kPassword = "Dwr-2026!";

// Committed once, so that the operator's own connection sees it: a group with its operator, a
// rated call on service 12801 and a notification to send by SMS.
const char *kFixture = R"(
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_types (service_type_id, name, service_class) values (12801, 'Связь', 'T');
insert into clients (client_id, code, name, begin_dt) values (12801, 'К-12801', 'Василёк', '2026-01-01');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (12801, 12801, 'Д-12801', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (12801, 12801, 'Офис', '2026-01-01', 'T');
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values
  (12801, 12801, 12801, '2026-01-01', 'RUB');
insert into billing_calls (call_id, call_dt, service_id, value, cost, currency, need_rebill) values
  (12801, '2026-07-05 10:00', 12801, 60, 1.50, 'RUB', 1);
insert into notification_call_types (code, name) values ('SMS', 'SMS') on conflict do nothing;
insert into notifications (notification_id, notification_call_type, addresses, subject)
values (12801, 'SMS', '+79160000001', 'Баланс');
insert into app_sec_objects (application_id, obj_name, obj_code, verbs)
select null, v.obj_code, v.obj_code, v.verbs
  from (values ('billing_calls', 'EDB'), ('notification_send', 'C'), ('lg_table_fields', 'BE')) v(obj_code, verbs)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);
insert into personal_groups (name, access_level) values ('Операторы-dwr', 1), ('Администраторы-dwr', 10);
insert into personal (last_name, personal_group_id)
select 'Коллега', personal_group_id from personal_groups where name = 'Операторы-dwr';
-- the operators' group denies sending: the default rows alone would not decide for it
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, 'C', 0
  from personal_groups g, app_sec_objects o
 where g.name = 'Операторы-dwr' and o.obj_code = 'notification_send' and o.application_id is null;
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, null, o.obj_id, 'C', 1 from app_sec_objects o
 where o.obj_code = 'notification_send' and o.application_id is null;
)";

class DefinerWriteRights : public ::testing::Test
{
protected:
    void SetUp() override
    {
        su = connectTestDb();
        ASSERT_TRUE(su);
        if (scalar(su.get(), "select count(*) from personal_groups where name = 'Операторы-dwr'") == "0")
            exec(su.get(), kFixture);
        group = scalar(su.get(), "select personal_group_id from personal_groups where name = 'Операторы-dwr'");
        role = roleName("dwr_op");
        createRole(su.get(), role, kPassword);
        if (scalar(su.get(), "select count(*) from personal where user_login = upper(" + lit(su.get(), role) + ")") == "0")
            addPerson(su.get(), role, "Оператор", std::stoi(group));
        op = loginAs(role, kPassword);
        ASSERT_TRUE(op);
    }

    // The operators' group gets (1) or loses (0) a right.
    void setRight(const char *obj, char verb, int permission)
    {
        exec(su.get(), "delete from app_sec where personal_group_id = " + group + " and verb = '" + std::string(1, verb)
                           + "' and obj_id = (select obj_id from app_sec_objects where obj_code = '" + obj
                           + "' and application_id is null)");
        exec(su.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                       "select null, " + group + ", obj_id, '" + std::string(1, verb) + "', " + std::to_string(permission)
                           + " from app_sec_objects where obj_code = '" + obj + "' and application_id is null");
    }

    // A mark of call 12801 as the operator's open transaction made it (its trigger would).
    void markInOperatorsTransaction()
    {
        exec(op.get(), "begin");
        const std::string xact = scalar(op.get(), "select pg_current_xact_id()");
        exec(su.get(), "update billing_calls set need_rebill = 1 where call_id = 12801");
        exec(su.get(), "insert into auto_rebill.marks (xact, kind, rec_id, rec_dt, service_id) values ('" + xact
                           + "', 'C', 12801, '2026-07-05 10:00', 12801)");
    }

    PGconnPtr su, op;
    std::string group, role;
};

} // namespace

TEST_F(DefinerWriteRights, EveryStaffDefinerRoutineThatWritesChecksARightOrIsExempted)
{
    EXPECT_EQ(scalar(su.get(), kUncheckedWriters), "");
    // Each exemption names a routine that exists and says why.
    EXPECT_EQ(scalar(su.get(), "select coalesce(string_agg(routine, '; '), '') from definer_write_exemptions "
                               "where to_regprocedure(routine) is null or btrim(reason) = ''"),
              "");
}

TEST_F(DefinerWriteRights, UnmarkingCallsAsksTheEditRightOfTheCalls)
{
    setRight("billing_calls", 'E', 0);
    markInOperatorsTransaction();
    const auto f = failure(op.get(), "call auto_rebill.unmark_cdrs()");
    EXPECT_EQ(f.first, "BX010") << f.second;
    EXPECT_EQ(f.second.rfind("Недостаточно прав: billing_calls (E)", 0), 0u) << f.second;
    exec(op.get(), "rollback");
    EXPECT_EQ(scalar(su.get(), "select need_rebill from billing_calls where call_id = 12801"), "1");
    EXPECT_EQ(scalar(su.get(), "select count(*) from auto_rebill.marks where rec_id = 12801"), "1");
    // A direct update by the operator is refused as well.
    EXPECT_EQ(failure(op.get(), "update billing_calls set need_rebill = 0 where call_id = 12801").first, "42501");
    exec(su.get(), "delete from auto_rebill.marks where rec_id = 12801");

    setRight("billing_calls", 'E', 1);
    markInOperatorsTransaction();
    exec(op.get(), "call auto_rebill.unmark_cdrs()");
    exec(op.get(), "commit");
    EXPECT_EQ(scalar(su.get(), "select need_rebill from billing_calls where call_id = 12801"), "0");
    EXPECT_EQ(scalar(su.get(), "select count(*) from auto_rebill.marks where rec_id = 12801"), "0");
    // Nothing marked: nothing to clear, nothing to ask.
    setRight("billing_calls", 'E', 0);
    exec(op.get(), "call auto_rebill.unmark_cdrs()");
}

TEST_F(DefinerWriteRights, QueueingANotificationFollowsTheDenyOfSending)
{
    const std::string state = "select coalesce(notification_state, '-') || '/' || (select count(*) from notification_outbox "
                              "where notification_id = 12801) from notifications where notification_id = 12801";
    exec(su.get(), "update notifications set notification_state = null where notification_id = 12801");
    exec(su.get(), "delete from notification_outbox where notification_id = 12801");
    setRight("notification_send", 'C', 0);
    const auto f = failure(op.get(), "select bvx_notifications.queue_notification(12801)");
    EXPECT_EQ(f.first, "BX010") << f.second;
    EXPECT_EQ(scalar(su.get(), state), "-/0");

    setRight("notification_send", 'C', 1);
    const std::string outbox = scalar(op.get(), "select bvx_notifications.queue_notification(12801)");
    EXPECT_EQ(scalar(su.get(), state), "Process/1");
    EXPECT_EQ(scalar(su.get(), "select addresses || ' ' || call_type from notification_outbox where notification_outbox_id = "
                                   + outbox),
              "+79160000001 SMS");
}

TEST_F(DefinerWriteRights, TheHistorySettingsChangeOnlyThroughTheirRoutineAfterTheRight)
{
    const std::string fields = "select count(*) from lg_table_fields where table_name = 'CLIENTS' and column_name = 'NAME'";
    const std::string before = scalar(su.get(), fields);
    setRight("lg_table_fields", 'E', 1);
    // Even with the right, a direct statement is refused: it would bypass the routine's checks.
    for (const char *sql : {"delete from lg_table_fields where table_name = 'CLIENTS'",
                            "insert into lg_table_fields (table_name, column_name) values ('CLIENTS', 'CODE')",
                            "update lg_table_fields set is_active = 0 where table_name = 'CLIENTS'"})
        EXPECT_EQ(failure(op.get(), sql).first, "42501") << sql;
    setRight("lg_table_fields", 'E', 0);
    const auto f = failure(op.get(), "call lg.save_table_fields('CLIENTS', array[]::varchar[])");
    EXPECT_EQ(f.first, "BX010") << f.second;
    EXPECT_EQ(scalar(su.get(), fields), before);
}

TEST_F(DefinerWriteRights, AnOperatorWritesNeitherAColleaguesNorTheAdministratorsParameters)
{
    exec(su.get(), "insert into category_types (category_type, name) values ('E', 'Параметры сотрудников') "
                   "on conflict do nothing");
    exec(su.get(), "insert into parameter_categories (category_type, name, code) select 'E', 'Сотрудник', 'DWR' "
                   "where not exists (select 1 from parameter_categories where code = 'DWR')");
    exec(su.get(), "insert into parameter_types (param_code, param_category_id, name, value_type) "
                   "select 'DWR_ROOM', param_category_id, 'Кабинет', 'C' from parameter_categories where code = 'DWR' "
                   "on conflict do nothing");
    const std::string colleague = scalar(su.get(), "select personal_id from personal where last_name = 'Коллега'");
    const std::string admins = scalar(su.get(), "select personal_group_id from personal_groups where name = 'Администраторы-dwr'");
    exec(su.get(), "insert into personal_group_params (personal_group_id, param_code, value) select " + admins
                       + ", 'DWR_ROOM', '1' where not exists (select 1 from personal_group_params where param_code = 'DWR_ROOM')");
    const std::string rows = "select (select count(*) from personal_params where param_code = 'DWR_ROOM') || '/' || "
                             "(select string_agg(value, ',') from personal_group_params where param_code = 'DWR_ROOM')";
    const std::string was = scalar(su.get(), rows);
    for (const std::string &sql : {"insert into personal_params (personal_id, param_code, value) values (" + colleague
                                        + ", 'DWR_ROOM', '5')",
                                    "update personal_group_params set value = '0' where personal_group_id = " + admins,
                                    "insert into personal_group_params (personal_group_id, param_code, value) values ("
                                        + group + ", 'DWR_ROOM', '7')"})
        EXPECT_EQ(failure(op.get(), sql).first, "42501") << sql;
    EXPECT_EQ(scalar(su.get(), rows), was);
    // The routines' road says the same as the direct one.
    EXPECT_EQ(scalar(op.get(), "select bvx_rights.may_write('brovix.personal_params'::regclass, 'INSERT')::text || "
                               "bvx_rights.may_write('brovix.personal_group_params'::regclass, 'UPDATE')::text"),
              "falsefalse");
}

// A routine's check and a direct write of the same object give the operator one answer: the
// rows of the rights that decide for him, else the object's default (when_unset), as in the
// programs. Every mapped table and verb is compared, with a right granted, one denied, one given
// only to another group and one whose object defaults to deny.
TEST_F(DefinerWriteRights, ARoutineAndADirectWriteGiveOneAnswer)
{
    setRight("zones", 'C', 1);
    setRight("zones", 'D', 0);
    exec(su.get(), "insert into personal_groups (name) select 'Другие-dwr' where not exists "
                   "(select 1 from personal_groups where name = 'Другие-dwr')");
    exec(su.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                   "select null, (select personal_group_id from personal_groups where name = 'Другие-dwr'), obj_id, 'E', 1 "
                   "from app_sec_objects where obj_code = 'zones' and application_id is null");
    exec(su.get(), "update rights_tables set when_unset = 0 where table_name = 'phone_code_groups'");
    exec(su.get(), "select bvx_rights.sync_privileges()");
    // Rows of one program only are left out: the server counts a right of any program for a
    // direct write, and the session's own program for a routine.
    const std::string pairs = R"(
        select t.table_name, t.obj_code, v.verb, t.when_unset,
               exists (select 1 from app_sec s join app_sec_objects o using (obj_id)
                        where o.obj_code = t.obj_code and s.verb = v.verb) as named,
               case v.verb when 'C' then 'INSERT' when 'E' then 'UPDATE' else 'DELETE' end as privilege
          from rights_tables t cross join regexp_split_to_table(t.verbs, '') v(verb)
         where t.obj_code is not null and t.by_verb is null
           and to_regclass('brovix.' || quote_ident(t.table_name)) is not null
           and not exists (select 1 from app_sec s join app_sec_objects o using (obj_id)
                            where o.obj_code = t.obj_code and s.verb = v.verb and s.application_id is not null))";
    // Both defaults and named objects occur, or the comparison below would prove little.
    EXPECT_EQ(scalar(su.get(), "select count(distinct when_unset) || '/' || count(distinct named) from (" + pairs + ") p"),
              "2/2");
    EXPECT_EQ(scalar(op.get(), "select string_agg(table_name || ' ' || verb || '=' || bvx_rights.allowed(obj_code, verb)::text, "
                               "' ' order by table_name desc, verb) from (" + pairs + ") p "
                               "where table_name in ('zones', 'phone_code_groups') and verb in ('C', 'D', 'E')"),
              "zones C=true zones D=false zones E=true phone_code_groups C=false phone_code_groups D=false "
              "phone_code_groups E=false");
    EXPECT_EQ(scalar(op.get(), "select coalesce(string_agg(p.table_name || ' ' || p.verb, ', '), '') from (" + pairs
                                   + ") p where bvx_rights.allowed(p.obj_code, p.verb) <> "
                                     "bvx_rights.may_write(('brovix.' || quote_ident(p.table_name))::regclass, p.privilege)"),
              "");
}

// Authors, changers and their times come from the server: an operator who sends another
// staff member's id or a made-up time finds both replaced, an update keeps the row's author,
// and every table staff may write with such columns has the stamping trigger.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

const char *const kPassword = "stamps-Secret-1";

class ServerStamps : public ::testing::Test
{
protected:
    static StaffLogin staff;

    static void SetUpTestSuite() { staff = createStaffLogin("stamps_staff", kPassword, "Штампов"); }

    void SetUp() override
    {
        su = connectTestDb();
        const std::string login = "'STAMPS_OTHER_" + std::to_string(getpid()) + "'";
        exec(su.get(), "insert into personal (last_name, user_login, user_active) select 'Чужой', " + login
                           + ", 1 where not exists (select 1 from personal where user_login = " + login + ")");
        other = scalar(su.get(), "select personal_id from personal where user_login = " + login);
        exec(su.get(), "delete from app_sec where personal_group_id is null");
        for (const char *r : {"ip_pool_names:C", "ip_pool_names:E", "notes:C", "notes:E", "currency_rates:C"})
            grant(r);
        std::string error;
        op = loginAs(staff.role, kPassword, &error);
        ASSERT_TRUE(op) << error;
    }

    void grant(const std::string &s)
    {
        const auto colon = s.find(':');
        exec(su.get(), "insert into app_sec (obj_id, verb, permission) select obj_id, '" + s.substr(colon + 1)
                           + "', 1 from app_sec_objects where obj_code = '" + s.substr(0, colon)
                           + "' and application_id is null");
    }

    std::string q(const std::string &sql) { return scalar(su.get(), sql); }

    PGconnPtr su, op;
    std::string other;
};
StaffLogin ServerStamps::staff;

TEST_F(ServerStamps, OperatorsForgedAuthorAndTimesAreReplacedOnInsertAndUpdate)
{
    const std::string me = std::to_string(staff.id);
    const std::string pool = scalar(op.get(),
        "insert into ip_pool_names (ip_pool_name, owner, create_dt, changer, changed) "
        "values ('stamp pool', " + other + ", '2001-02-03 04:05:06', " + other + ", '2001-02-03') "
        "returning ip_pool_name_id");
    EXPECT_EQ(q("select owner from ip_pool_names where ip_pool_name_id = " + pool), me);
    EXPECT_EQ(q("select create_dt > localtimestamp - interval '1 hour' from ip_pool_names where ip_pool_name_id = " + pool), "t");
    // A new row has not been changed yet, whatever the program says.
    EXPECT_EQ(q("select coalesce(changer::text, '-') || coalesce(changed::text, '-') from ip_pool_names "
                "where ip_pool_name_id = " + pool), "--");

    exec(su.get(), "update ip_pool_names set owner = " + other + ", create_dt = '2002-01-01' where ip_pool_name_id = " + pool);
    exec(op.get(), "update ip_pool_names set ip_pool_name = 'renamed', owner = " + me + ", create_dt = '2030-01-01', "
                   "changer = " + other + ", changed = '2001-01-01' where ip_pool_name_id = " + pool);
    // The author stays who made the row (here the one the loader named); the changer is the operator.
    EXPECT_EQ(q("select owner || ' ' || create_dt || ' ' || changer from ip_pool_names where ip_pool_name_id = " + pool),
              other + " 2002-01-01 00:00:00 " + me);
    EXPECT_EQ(q("select changed > localtimestamp - interval '1 hour' from ip_pool_names where ip_pool_name_id = " + pool), "t");

    // A table with its author and time only.
    const std::string note = scalar(op.get(),
        "insert into notes (link_name, link_id, body, owner, create_dt) "
        "values ('CLIENTS', 1, 'forged', " + other + ", '1999-12-31') returning note_id");
    EXPECT_EQ(q("select owner || ' ' || (create_dt > localtimestamp - interval '1 hour') from notes where note_id = " + note),
              me + " true");
    exec(op.get(), "update notes set owner = null, create_dt = null, body = 'edited' where note_id = " + note);
    EXPECT_EQ(q("select owner || ' ' || (create_dt > localtimestamp - interval '1 hour') from notes where note_id = " + note),
              me + " true");
}

TEST_F(ServerStamps, AJobNamingTheAuthorKeepsItAndAnUnnamedOneIsStamped)
{
    // The owner roles' sessions (jobs, the loader) write rows on a staff member's behalf.
    exec(su.get(), "insert into ip_pool_names (ip_pool_name_id, ip_pool_name, owner, create_dt) "
                   "values (-71, 'job pool', " + other + ", '2020-05-06')");
    EXPECT_EQ(q("select owner || ' ' || create_dt from ip_pool_names where ip_pool_name_id = -71"),
              other + " 2020-05-06 00:00:00");
    exec(su.get(), "insert into ip_pool_names (ip_pool_name_id, ip_pool_name) values (-72, 'job pool 2')");
    EXPECT_EQ(q("select owner is null and create_dt is not null from ip_pool_names where ip_pool_name_id = -72"), "t");
}

TEST_F(ServerStamps, RatesAreWrittenByTheCheckedRoutineOnlyWithTheOperatorAsAuthor)
{
    auto f = failure(op.get(), "insert into currency_rates (currency_from, currency_to, rate_date, rate, user_id) "
                               "values ('USD', 'RUB', '2026-03-01', 0.5, " + other + ")");
    EXPECT_EQ(f.first, "42501") << f.second;
    // The routine's refusal of a bad rate is not bypassed by a direct write either.
    f = failure(op.get(), "update currency_rates set rate = 1");
    EXPECT_EQ(f.first, "42501") << f.second;

    exec(op.get(), "select bvx_curr_rates.save_rate(null, null, null, 'USD', 'RUB', '2026-03-01', 91.2345)");
    EXPECT_EQ(q("select user_id || ' ' || rate from currency_rates "
                "where currency_from = 'USD' and currency_to = 'RUB' and rate_date = '2026-03-01'"),
              std::to_string(staff.id) + " 91.2345");
}

// An account's balance moves with every journal row: that is no edit of the account, whose
// changer and time stay; an edit of the account itself is stamped.
TEST_F(ServerStamps, ABalanceMovedByTheJournalLeavesTheAccountsStampAndAnEditSetsIt)
{
    const std::string client = q("insert into clients (code, name) values ('STAMP-ACC', 'Штамп') returning client_id");
    const std::string acc = q("insert into accounts (client_id, account_cat, name, currency) select " + client
                              + ", min(account_cat), 'Штамп', (select min(currency) from currencies) from account_cats "
                                "returning account_id");
    exec(su.get(), "begin");
    exec(su.get(), "set local bvx.keep_stamps = 'on'");
    exec(su.get(), "update accounts set changer = " + other + ", changed = '2001-02-03 04:05:06' where account_id = " + acc);
    exec(su.get(), "commit");
    const std::string stamp = "select concat_ws(' ', balance, changer, changed) from accounts where account_id = " + acc;

    exec(su.get(), "insert into joper (account_id, oper_type, oper_dt, qty_sum) values (" + acc + ", 'P', localtimestamp(0), 12.34)");
    exec(su.get(), "update joper set qty_sum = 10.01 where account_id = " + acc);
    EXPECT_EQ(q(stamp), "10.01 " + other + " 2001-02-03 04:05:06");

    exec(su.get(), "update accounts set name = 'Штамп 2' where account_id = " + acc);
    EXPECT_EQ(q("select changed > localtimestamp - interval '1 hour' from accounts where account_id = " + acc), "t");
    EXPECT_EQ(q("select balance from accounts where account_id = " + acc), "10.01");
}

// Catalogue: the trigger and brovix.author_columns agree, and no author-looking column of a
// table staff may write is left out.
TEST_F(ServerStamps, EveryStaffWritableAuthorColumnIsCatalogedAndStamped)
{
    const std::string writable =
        "(has_table_privilege('brovix_staff', c.oid, 'INSERT') or has_table_privilege('brovix_staff', c.oid, 'UPDATE'))";
    // Each catalogued table staff may write has the trigger, with exactly the catalogued columns.
    EXPECT_EQ(q("select coalesce(string_agg(a.table_name, ', ' order by a.table_name), '') from "
                "(select table_name, array_agg(column_name::text order by column_name) cols from author_columns group by 1) a "
                "join pg_class c on c.oid = to_regclass('brovix.' || quote_ident(a.table_name)) "
                "where not exists (select 1 from pg_trigger t where t.tgrelid = c.oid and t.tgname = 'zz_server_stamp' "
                "  and t.tgfoid = 'brovix.bvx_server_stamp'::regproc and t.tgenabled = 'O' "
                "  and (t.tgtype & 23) = 23 "  // row, before, insert and update
                "  and (select array_agg(x order by x) from unnest(("
                "        select array_agg(v) filter (where n % 3 = 1) from unnest(string_to_array("
                "          rtrim(encode(t.tgargs, 'escape'), '\\000'), '\\000')) with ordinality u(v, n))) x) = a.cols)"),
              "");
    // Every catalogued column exists.
    EXPECT_EQ(q("select coalesce(string_agg(a.table_name || '.' || a.column_name, ', '), '') from author_columns a "
                "where not exists (select 1 from pg_attribute t where t.attrelid = to_regclass('brovix.' || quote_ident(a.table_name)) "
                "  and t.attname = a.column_name and not t.attisdropped)"),
              "");
    // Columns that look like an author's or changer's on a table staff may write: catalogued,
    // or listed with the reason they name someone else.
    EXPECT_EQ(q("select coalesce(string_agg(c.relname || '.' || a.attname, ', ' order by 1), '') "
                "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                "join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped "
                "where c.relkind in ('r', 'p') and n.nspname !~ '^(pg_|information_schema)' and " + writable +
                " and a.attname ~* '(owner|author|changer|creator|modifier|editor|_by$|^user_id$|personal_id|user_login|^login$|_user_id$)' "
                " and not exists (select 1 from author_columns x where x.table_name = c.relname and x.column_name = a.attname) "
                " and not exists (select 1 from not_author_columns x where x.table_name = c.relname and x.column_name = a.attname)"),
              "");
    // Columns that look like the time a row was made or changed, on a table that a staff
    // statement may write (a table whose every direct write is refused is written by routines).
    EXPECT_EQ(q("select coalesce(string_agg(c.relname || '.' || a.attname, ', ' order by 1), '') "
                "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                "join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped "
                "where c.relkind in ('r', 'p') and n.nspname !~ '^(pg_|information_schema)' and " + writable +
                " and not exists (select 1 from guarded_tables g where g.table_name = c.relname and g.obj_code is null) "
                " and a.attname ~* '^(create|created|creation|change|changed|modified|modify|update|updated|last_update|"
                "last_change|edit|edited|ins|insert|upd)(_dt|_date|_time|_ts|_at)?$' "
                " and not exists (select 1 from author_columns x where x.table_name = c.relname and x.column_name = a.attname) "
                " and not exists (select 1 from not_author_columns x where x.table_name = c.relname and x.column_name = a.attname)"),
              "");
}

// A new staff login with no rights writes no mail: neither directly, with a made-up author and
// time, nor through the queue's routines; with the right the routines stamp the mail with the
// login and the server's time, and a mail begun by another is not his to change.
TEST_F(ServerStamps, MailIsQueuedOnlyThroughTheCheckedRoutinesWithTheServersStamp)
{
    const std::string data = "row(null, 'x@example.org', null, 'Тема', 'Текст', 0)::bvx_mail_queue.r_mail_data";
    const std::string before = q("select count(*) from mail_queue");
    auto f = failure(op.get(), "insert into mail_queue (mail_list, subject, create_dt, process_state) "
                               "values ('x@example.org', 'forged', '2001-01-01', 'queued')");
    EXPECT_EQ(f.first, "42501") << f.second;
    f = failure(op.get(), "call bvx_mail_queue.begin_mail(null, " + data + ")");
    EXPECT_EQ(f.second, "Недостаточно прав: mail_queue (C)");
    f = failure(op.get(), "call bvx_mail.begin_mail('a@example.org', 'x@example.org', 'Тема', 'Текст')");
    EXPECT_EQ(f.second, "Недостаточно прав: mail_queue (C)");
    // The writers behind the checked routines write nothing with the login's own privileges.
    f = failure(op.get(), "call bvx_mail_queue.write_begin(null, " + data + ")");
    EXPECT_EQ(f.first, "42501") << f.second;
    EXPECT_EQ(q("select count(*) from mail_queue"), before);

    const std::string foreign = q("insert into mail_queue (mail_list, subject) values ('y@example.org', 'чужое') "
                                  "returning mail_queue_id");
    grant("mail_queue:C");
    const std::string id = scalar(op.get(), "call bvx_mail_queue.begin_mail(null, " + data + ")");
    exec(op.get(), "call bvx_mail_queue.attach_file(" + id + ", 'a.txt', 'abc')");
    exec(op.get(), "call bvx_mail_queue.end_mail(" + id + ", row(0, null, null, null)::bvx_mail_queue.r_mail_queue_params)");
    EXPECT_EQ(q("select concat_ws(' ', owner, create_dt > localtimestamp - interval '1 hour', process_state, "
                "(select count(*) from mail_queue_files f where f.mail_queue_id = m.mail_queue_id)) "
                "from mail_queue m where mail_queue_id = " + id),
              std::to_string(staff.id) + " t queued 1");
    EXPECT_EQ(failure(op.get(), "call bvx_mail_queue.attach_file(" + foreign + ", 'b.txt', 'x')").second,
              "Письмо " + foreign + " не найдено в очереди");
    EXPECT_EQ(failure(op.get(), "call bvx_mail_queue.end_mail(" + foreign + ", row(0, null, null, null)::"
                                "bvx_mail_queue.r_mail_queue_params)").second,
              "Письмо " + foreign + " не найдено в очереди");
    EXPECT_EQ(q("select process_state from mail_queue where mail_queue_id = " + foreign), "open");
    // The one-transaction package stamps the same way.
    exec(op.get(), "begin");
    exec(op.get(), "call bvx_mail.begin_mail('a@example.org', 'z@example.org', 'Тема', 'Текст')");
    exec(op.get(), "call bvx_mail.end_mail()");
    exec(op.get(), "commit");
    EXPECT_EQ(q("select owner || ' ' || process_state from mail_queue where mail_list = 'z@example.org'"),
              std::to_string(staff.id) + " queued");
}

} // namespace

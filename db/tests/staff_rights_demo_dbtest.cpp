// What the demo operator can do with a plain libpq login, outside any program: money, rights
// and secrets are out of reach, the payment routine follows the right, a refusal is logged in
// the event log and leaves nothing written; container tables follow the rights of the suite.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

const char *kOperator = "ivanov", *kOperatorPassword = "Ivanov2026";
const char *kAdmin = "petrov", *kAdminPassword = "Petrov2026";

class StaffRights : public ::testing::Test
{
protected:
    void SetUp() override
    {
        su = connectTestDb();
        account = scalar(su.get(), "select min(account_id) from accounts");
        exec(su.get(), "call bvx_add_account_payment(" + account + ", 25.50, null, 'payment of the fixture')");
        payment = scalar(su.get(), "select max(joper_id) from joper where account_id = " + account);
        op = loginAs(kOperator, kOperatorPassword);
        ASSERT_TRUE(op);
        // Each test counts the refusals it caused, not those of the tests before it in the process.
        logFrom = scalar(su.get(), "select coalesce(max(event_log_id), 0) from event_log");
    }

    // What a refused attempt must leave as it was.
    std::string moneyState()
    {
        return scalar(su.get(), "select (select balance from accounts where account_id = " + account + ") || '/' || "
                                "(select count(*) from joper) || '/' || (select count(*) from app_sec)");
    }
    std::string refusalsLogged(const std::string &description)
    {
        return scalar(su.get(), "select count(*) from event_log where event_code = 'RIGHT_REFUSED' "
                                "and user_login = 'IVANOV' and description = " + lit(su.get(), description) + " "
                                "and personal_id = (select personal_id from personal where user_login = 'IVANOV') "
                                "and event_log_id > " + logFrom);
    }
    // The operators' row of an object and verb that the demo data already decides.
    void setOperators(const char *obj, char verb, int permission)
    {
        exec(su.get(), "update app_sec set permission = " + std::to_string(permission) + " where verb = '"
                           + std::string(1, verb) + "' and obj_id = (select obj_id from app_sec_objects where obj_code = '"
                           + obj + "' and application_id is null) and personal_group_id = "
                                   "(select personal_group_id from personal_groups where name = 'Операторы')");
    }
    void grantOperators(const char *obj, char verb, int permission)
    {
        exec(su.get(), "insert into app_sec (personal_group_id, obj_id, verb, permission) "
                       "select g.personal_group_id, o.obj_id, '" + std::string(1, verb) + "', "
                           + std::to_string(permission) + " from personal_groups g, app_sec_objects o "
                           "where g.name = 'Операторы' and o.obj_code = '" + obj + "' and o.application_id is null");
    }

    PGconnPtr su, op;
    std::string account, payment, logFrom;
};

} // namespace

TEST_F(StaffRights, TheOperatorCannotTouchMoneyRightsOrSecretsAndThePaymentFollowsTheRight)
{
    const std::string pay = "call bvx_add_account_payment(" + account + ", 1000, null, 'by hand')";
    // logged: the refusal the event log holds afterwards, once (a refused read is not logged).
    struct Attempt {
        const char *what;
        std::string sql, state, message, logged;
    } refused[] = {
        {"update a balance", "update accounts set balance = balance + 1000 where account_id = " + account, "42501",
         "Недостаточно прав: accounts.balance (E)", "accounts.balance (E)"},
        {"insert a journal operation", "insert into joper (account_id, qty_sum) values (" + account + ", 1000)", "42501",
         "Недостаточно прав: joper (C)", "joper (C)"},
        {"delete a payment", "delete from joper where joper_id = " + payment, "42501", "", "joper (D)"},
        {"give oneself a right",
         "insert into app_sec (personal_group_id, obj_id, verb, permission) select null, obj_id, 'C', 1 "
         "from app_sec_objects where obj_code = 'wires_add_payment'",
         "42501", "Недостаточно прав: app_sec (C)", "app_sec (C)"},
        {"join the administrators",
         "insert into personal_groups_belongs (personal_id, personal_group_id) select p.personal_id, g.personal_group_id "
         "from personal p, personal_groups g where p.user_login = 'IVANOV' and g.name = 'Администраторы'",
         "42501", "", "personal_groups_belongs (C)"},
        {"wipe the event log", "delete from event_log", "42501", "", "event_log (D)"},
        {"set a global parameter", "update global_params set value = value where param_code = 'log_level'", "42501", "",
         "global_params (E)"},
        {"empty the journal", "truncate joper", "42501", "", ""},
        {"read the password expiry", "select * from personal_passwords", "42501", "", ""},
        {"read web clear passwords", "select plain_password from www_users", "42501", "", ""},
        {"read web password digests", "select password from www_users", "42501", "", ""},
        {"read the ISG password", "select passwd from isg_services", "42501", "", ""},
        {"read the key of the secrets", "select value from bvx_private_settings", "42501", "", ""},
        {"the payment routine without the right", pay, "BX010", "Недостаточно прав: wires_add_payment (C)",
         "wires_add_payment (C)"},
    };
    const std::string before = moneyState();
    const std::string logBefore = scalar(su.get(), "select count(*) from event_log");
    int logged = 0;
    for (const Attempt &a : refused) {
        const auto f = failure(op.get(), a.sql);
        EXPECT_EQ(f.first, a.state) << a.what;
        if (!a.message.empty()) {
            EXPECT_EQ(f.second, a.message) << a.what;
        }
        EXPECT_EQ(moneyState(), before) << a.what;
        if (!a.logged.empty()) {
            ++logged;
            EXPECT_EQ(refusalsLogged("Недостаточно прав: " + a.logged), "1") << a.what;
        }
    }
    // Nothing but the refusals reached the event log.
    EXPECT_EQ(scalar(su.get(), "select count(*) - " + logBefore + " from event_log"), std::to_string(logged));
    // A refusal survives the rollback of the refused work, once per attempt, the direct one too.
    exec(op.get(), "begin");
    EXPECT_EQ(failure(op.get(), pay).first, "BX010");
    exec(op.get(), "rollback");
    EXPECT_EQ(refusalsLogged("Недостаточно прав: wires_add_payment (C)"), "2");
    exec(op.get(), "begin");
    EXPECT_EQ(failure(op.get(), "update joper set qty_sum = 0 where joper_id = " + payment).first, "42501");
    exec(op.get(), "rollback");
    EXPECT_EQ(refusalsLogged("Недостаточно прав: joper (E)"), "1");

    // With the right the same call goes through, and the balance follows the journal: the
    // routine writes the guarded tables as their owner.
    const std::string balance = scalar(su.get(), "select balance from accounts where account_id = " + account);
    grantOperators("wires_add_payment", 'C', 1);
    exec(op.get(), pay);
    EXPECT_EQ(scalar(su.get(), "select balance - " + balance + " from accounts where account_id = " + account),
              "1000.00");
    EXPECT_EQ(scalar(su.get(), "select remark from joper where joper_id = (select max(joper_id) from joper)"), "by hand");
    // Still no way around the routine.
    EXPECT_EQ(failure(op.get(), "delete from joper where joper_id = " + payment).first, "42501");
}

// Every table that staff may write is guarded, so that a direct write the rights do not give is
// refused and logged: by the rights of its container, or outright when only routines write it.
TEST_F(StaffRights, EveryTableStaffMayWriteIsGuarded)
{
    EXPECT_EQ(scalar(su.get(), "select coalesce(string_agg(distinct c.relname, ', '), '') "
                               "from pg_class c cross join lateral aclexplode(c.relacl) a "
                               "where c.relnamespace = 'brovix'::regnamespace and c.relkind in ('r', 'p') "
                               "and a.privilege_type in ('INSERT', 'UPDATE', 'DELETE') "
                               "and pg_has_role(a.grantee, 'brovix_staff', 'MEMBER') "
                               "and not pg_has_role(a.grantee, 'brovix_owner', 'MEMBER') "
                               "and c.relname not in (select table_name from rights_tables) "
                               "and not exists (select 1 from pg_trigger t where t.tgrelid = c.oid "
                               "and t.tgname like '%direct_write')"),
              "");
    // The tables of the screens carry the guard that follows the rights.
    EXPECT_EQ(scalar(su.get(), "select coalesce(string_agg(c.relname, ', '), '') from pg_class c "
                               "where c.relnamespace = 'brovix'::regnamespace and c.relkind in ('r', 'p') "
                               "and not c.relispartition and c.relname in (select table_name from rights_tables) "
                               "and not exists (select 1 from pg_trigger t where t.tgrelid = c.oid "
                               "and t.tgname = 'rights_write_guard')"),
              "");
    // Nor is TRUNCATE granted anywhere: it passes no trigger before its privilege.
    EXPECT_EQ(scalar(su.get(), "select coalesce(string_agg(distinct c.relname, ', '), '') "
                               "from pg_class c cross join lateral aclexplode(c.relacl) a "
                               "where c.relnamespace = 'brovix'::regnamespace and a.privilege_type = 'TRUNCATE' "
                               "and pg_has_role(a.grantee, 'brovix_staff', 'MEMBER') "
                               "and not pg_has_role(a.grantee, 'brovix_owner', 'MEMBER')"),
              "");
}

TEST_F(StaffRights, ContainerTablesFollowTheRightsOfTheSuite)
{
    const std::string client = scalar(su.get(), "select min(client_id) from clients");
    const std::string edit = "update clients set code = code where client_id = " + client;
    // No row decides: the operator edits clients, as the programs let him.
    exec(op.get(), edit);
    // A row of his group forbids it: the database refuses too, at once...
    exec(su.get(), "insert into app_sec_objects (obj_code) select 'clients' where not exists "
                   "(select 1 from app_sec_objects where obj_code = 'clients' and application_id is null)");
    grantOperators("clients", 'E', 0);
    const auto f = failure(op.get(), edit);
    EXPECT_EQ(f.first, "42501");
    EXPECT_EQ(f.second, "Недостаточно прав: clients (E)");
    EXPECT_EQ(refusalsLogged("Недостаточно прав: clients (E)"), "1");
    // ...while the administrator keeps it.
    PGconnPtr admin = loginAs(kAdmin, kAdminPassword);
    ASSERT_TRUE(admin);
    exec(admin.get(), edit);
    // Taken back, the operator has it again.
    exec(su.get(), "delete from app_sec where permission = 0 and obj_id = "
                   "(select obj_id from app_sec_objects where obj_code = 'clients' and application_id is null)");
    exec(op.get(), edit);

    // An account: a new one after the right, any column but the balance of an existing one.
    exec(op.get(), "update accounts set remark = 'checked' where account_id = (select min(account_id) from accounts)");
    EXPECT_EQ(failure(op.get(), "update accounts set balance = 0").first, "42501");

    // Global parameters are the administrator's: his group holds the right.
    EXPECT_EQ(failure(op.get(), "update global_params set value = value where false").first, "42501");
    exec(admin.get(), "update global_params set value = value where false");
    // Rights, staff, tariff rows and plans move only through their routines, the administrator's too.
    for (const char *sql : {"update app_sec set permission = permission where false",
                            "insert into personal_groups_belongs select * from personal_groups_belongs where false",
                            "update personal set last_name = last_name where false",
                            "update applications set name = name where false",
                            "update tariff_plans set name = name where false",
                            "delete from tariff_tables where false",
                            "update tariff_groups set end_dt = end_dt where false",
                            "update charge_plans set qty_sum = qty_sum where false",
                            "update discount_plans set end_dt = end_dt where false",
                            "update minpaymt_plans set end_dt = end_dt where false"}) {
        EXPECT_EQ(failure(op.get(), sql).first, "42501") << sql;
        EXPECT_EQ(failure(admin.get(), sql).first, "42501") << sql;
    }
    EXPECT_EQ(failure(admin.get(), "select passwd from isg_services").first, "42501");
    EXPECT_EQ(failure(admin.get(), "select password from www_users").first, "42501");
}

TEST_F(StaffRights, AWebPasswordIsSetThroughItsRoutineAfterTheRight)
{
    const std::string id = scalar(su.get(), "select min(www_user_id) from www_users");
    const std::string set = "call bvx_www_user_set_password(" + id + ", md5('New-1'))";
    const std::string digestIs = "select (password = md5('New-1'))::text from www_users where www_user_id = " + id;
    exec(op.get(), set);
    EXPECT_EQ(scalar(su.get(), digestIs), "true");
    EXPECT_EQ(scalar(op.get(), "select bvx_www_user_has_password(" + id + ")::text"), "true");
    // The reset of a contract's logins makes the digest on the server.
    const std::string contract = scalar(su.get(), "select contract_id from www_users where login = 'smith_partners'");
    EXPECT_EQ(scalar(op.get(), "select bvx_www_user_reset_passwords(1, " + contract + ", 'Reset-1')"), "1");
    EXPECT_EQ(scalar(su.get(), "select (password = md5('Reset-1'))::text from www_users where login = 'smith_partners'"),
              "true");
    // Changing a password is editing the login: denied, nothing changes.
    exec(su.get(), "update app_sec set permission = 0 where verb = 'E' and obj_id = (select obj_id from "
                   "app_sec_objects where obj_code = 'www_users' and application_id is null) and personal_group_id = "
                   "(select personal_group_id from personal_groups where name = 'Операторы')");
    const auto f = failure(op.get(), "call bvx_www_user_set_password(" + id + ", md5('Other-1'))");
    EXPECT_EQ(f.first, "BX010");
    EXPECT_EQ(f.second, "Недостаточно прав: www_users (E)");
    EXPECT_EQ(scalar(su.get(), digestIs), "true");
}

// Copying a service group copies its web logins with their digests, which the operator may not
// read: the copy works for the operator all the same, and stops at the right to make logins.
TEST_F(StaffRights, AServiceGroupCopyCarriesItsWebLoginsForTheOperator)
{
    const std::string sg = scalar(su.get(), "select service_group_id from www_users where login = 'sstal_noc'");
    const std::string contract = scalar(su.get(), "select contract_id from service_groups where service_group_id = " + sg);
    exec(su.get(), "update www_users set password = md5('Noc-1') where login = 'sstal_noc'");
    const std::string copy = "call cpy_service_groups(" + sg + ", " + contract
                             + ", false, false, null, false, false, ' (копия)', false, null, 0, '-2', null)";
    exec(op.get(), copy);
    EXPECT_EQ(scalar(su.get(), "select (u.password = md5('Noc-1'))::text || '/' || (u.service_group_id <> " + sg
                                   + ")::text from www_users u where u.login = 'sstal_noc-2'"),
              "true/true");
    exec(su.get(), "update app_sec set permission = 0 where verb = 'C' and obj_id = (select obj_id from "
                   "app_sec_objects where obj_code = 'www_users' and application_id is null) and personal_group_id = "
                   "(select personal_group_id from personal_groups where name = 'Операторы')");
    const std::string groups = scalar(su.get(), "select count(*) from service_groups");
    const auto f = failure(op.get(), "call cpy_service_groups(" + sg + ", " + contract
                                         + ", false, false, null, false, false, ' (ещё)', false, null, 0, '-3', null)");
    EXPECT_EQ(f.second, "Недостаточно прав: www_users (C)");
    EXPECT_EQ(scalar(su.get(), "select count(*) from service_groups"), groups) << "the refused copy left nothing";
}

TEST_F(StaffRights, ARightNotRegisteredIsDeniedAndTheCheckIsTheOnlyWayInForTheCounts)
{
    // The agency-fee counts check their right: the operators do not hold it.
    const auto f = failure(op.get(), "call t_clear_agent_fees(1, '2026-12-01', '2026-12-31', 0)");
    EXPECT_EQ(f.first, "BX010");
    EXPECT_EQ(f.second, "Недостаточно прав: agency_fees (D)");
    EXPECT_EQ(failure(op.get(), "select bvx_rights.check('no:such:object', 'C')").first, "BX010");
    // Nor can the staff reach the routines behind them or the log writer.
    EXPECT_EQ(failure(op.get(), "call bvx_agent_fees.clear(1, null, '2026-12-01', '2026-12-31')").first, "42501");
    EXPECT_EQ(failure(op.get(), "select bvx_rights.log_refusal('x', 'C')").first, "42501");
    EXPECT_EQ(failure(op.get(), "select bvx_rights.sync_privileges()").first, "42501");
    EXPECT_EQ(failure(op.get(), "insert into rights_tables (table_name, verbs) values ('joper', 'CED')").first,
              "42501");
}

// A tariff row moves through its routine, after the right: with it taken from the operators
// their attempt is refused and logged, the administrators keep it.
TEST_F(StaffRights, TariffRowsAreDeletedThroughTheirRoutineAfterTheRight)
{
    setOperators("tariff_tables", 'D', 0);
    const std::string row = scalar(su.get(), "select min(tariff_table_id) from tariff_tables");
    const std::string del = "select bvx_tariff.delete_rows(array[" + row + "]::bigint[])";
    const std::string rows = "select count(*) from tariff_tables where tariff_table_id = " + row;
    const auto f = failure(op.get(), del);
    EXPECT_EQ(f.first, "BX010");
    EXPECT_EQ(f.second.rfind("Недостаточно прав: tariff_tables", 0), 0u) << f.second;
    EXPECT_EQ(scalar(su.get(), rows), "1");
    EXPECT_EQ(scalar(su.get(), "select count(*) from event_log where event_code = 'RIGHT_REFUSED' and user_login = 'IVANOV' "
                               "and description like 'Недостаточно прав: tariff_tables%' and event_log_id > " + logFrom),
              "1");
    PGconnPtr admin = loginAs(kAdmin, kAdminPassword);
    ASSERT_TRUE(admin);
    exec(admin.get(), del);
    EXPECT_EQ(scalar(su.get(), rows), "0");
}

// A new account holds what its journal holds: a starting balance given with the insert is
// refused, the resource card's initial credit is booked, as typed, as the account's start balance.
TEST_F(StaffRights, ANewAccountsBalanceComesOnlyFromTheJournal)
{
    const std::string client = scalar(su.get(), "select min(client_id) from clients");
    const std::string accounts = "select count(*) from accounts";
    const std::string before = scalar(su.get(), accounts);
    const auto f = failure(op.get(), "insert into accounts (client_id, account_cat, currency, balance) values (" + client
                                         + ", 'W', 'RUB', 500)");
    EXPECT_EQ(f.first, "BX510");
    EXPECT_EQ(scalar(su.get(), accounts), before);
    exec(op.get(), "insert into accounts (client_id, account_cat, currency) values (" + client + ", 'W', 'RUB')");

    const std::string id =
        scalar(op.get(), "select bvx_acc.create_wire_account(" + client + ", 'RUB', 15.2555, 'карта', 'партия')");
    EXPECT_EQ(scalar(su.get(), "select a.balance || '/' || j.amount || '/' || j.oper_type || '/' || j.remark || '/' || a.remark "
                               "from accounts a join joper j on j.account_id = a.account_id where a.account_id = " + id),
              "15.2555/15.2555/B/партия/карта");
    // No credit, no operation; a negative one is refused with nothing made.
    const std::string bare = scalar(op.get(), "select bvx_acc.create_wire_account(" + client + ", 'RUB', 0, null, null)");
    EXPECT_EQ(scalar(su.get(), "select balance || '/' || (select count(*) from joper where account_id = " + bare
                                   + ") from accounts where account_id = " + bare),
              "0/0");
    const std::string count = scalar(su.get(), accounts);
    EXPECT_EQ(failure(op.get(), "select bvx_acc.create_wire_account(" + client + ", 'RUB', -1, null, null)").first,
              "BX512");
    EXPECT_EQ(scalar(su.get(), accounts), count);
    // Without the right to make accounts, none is made.
    setOperators("accounts", 'C', 0);
    EXPECT_EQ(failure(op.get(), "select bvx_acc.create_wire_account(" + client + ", 'RUB', 15, null, null)").first,
              "BX010");
    EXPECT_EQ(scalar(su.get(), accounts), count);
}

// The balances the screens read reach the operator from every schema that holds them; the
// journal's month totals are written only by their triggers and the payment file's run, never by
// a staff call.
TEST_F(StaffRights, TheOperatorReadsTheBalancesAndCannotRewriteTheJournalsMonthTotals)
{
    const std::string client = scalar(su.get(), "select client_id from accounts where account_id = " + account);
    const std::string currency = scalar(su.get(), "select currency from accounts where account_id = " + account);
    const std::string group = scalar(su.get(), "select coalesce(min(service_group_id), 0) from service_groups");
    const std::string soper = scalar(su.get(), "select coalesce(min(soper_id), 0) from soper");
    const std::string reads[] = {
        "select acc_balance_end from bvx_balances.period_balance(" + account + ", null, null)",
        "select acc_balance_end from bvx_balances.period_balances(array[" + account + "]::bigint[], null, null)",
        "select acc_balance || '/' || acc_balance_end from bvx_balances.month_balance(" + account
            + ", timestamp '2026-01-01')",
        "select count(*) from bvx_balances.client_month_balances(" + client + ", timestamp '2026-01-01')",
        "select bvx_acc.get_client_balance(" + client + ", '" + currency + "', null)",
        "select bvx_acc.get_client_balance(" + client + ", '" + currency + "', null, 1)",
        "select bvx_acc.get_srv_gr_balance(" + group + ")",
        "select bvx_acc.get_srv_gr_balance_on_accounts(" + group + ")",
        "select coalesce(bvx_soper.call_reg_period(" + soper + "), '-')",
    };
    for (const std::string &sql : reads) {
        EXPECT_EQ(scalar(op.get(), sql), scalar(su.get(), sql)) << sql;
    }
    // The balance read is the journal's sum, the fixture's payment included.
    EXPECT_EQ(scalar(su.get(), "select sum(amount) = (" + reads[0] + ") from joper where account_id = " + account), "t");

    const std::string totals = "select count(*) || '/' || coalesce(sum(run_payments + run_charges), 0) from joper_months";
    const std::string refused[] = {
        "select bvx_balances.refill_joper_months(array[" + account + "]::bigint[])",
        "select bvx_balances.add_joper_months(array[" + account + "]::bigint[], array[timestamp '2026-01-01'], "
        "array[1000.00], array[0.00], array[1], array[0])",
        "select bvx_balances.add_joper_month(" + account + ", timestamp '2026-01-01', 1000.00, 0.00, 1, 0)",
        "select bvx_balances.defer_balance(" + account + ", 1000.00)",
        "select bvx_balances.defer_journal_upkeep()",
        "select bvx_balances.flush_journal_upkeep()",
    };
    const std::string before = moneyState() + " " + scalar(su.get(), totals);
    for (const std::string &sql : refused) {
        EXPECT_EQ(failure(op.get(), sql).first, "42501") << sql;
        EXPECT_EQ(moneyState() + " " + scalar(su.get(), totals), before) << sql;
    }
}

// A direct write of the global parameters is let through after the right of the session's
// program: a right the operators hold in the administration program only is no right in psql.
TEST_F(StaffRights, GlobalParametersFollowTheRightOfTheSessionsProgram)
{
    const std::string app = scalar(su.get(), "select application_id from applications where name = 'Brovix3.Admin'");
    exec(su.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                   "select " + app + ", g.personal_group_id, o.obj_id, 'E', 1 from personal_groups g, app_sec_objects o "
                   "where g.name = 'Операторы' and o.obj_code = 'global_params' and o.application_id is null");
    const std::string edit = "update global_params set value = value where param_code = 'log_level'";
    const auto f = failure(op.get(), edit);
    EXPECT_EQ(f.first, "42501");
    EXPECT_EQ(f.second, "Недостаточно прав: global_params (E)");
    EXPECT_EQ(refusalsLogged("Недостаточно прав: global_params (E)"), "1");
    // Registered as the administration program, the session holds the right; adding is still not his.
    exec(op.get(), "call reg_session_info('', " + app + ", '')");
    exec(op.get(), edit);
    EXPECT_EQ(failure(op.get(), "insert into global_params (param_code, value, begin_date) "
                                "values ('log_level', '5', '2099-01-01')").first,
              "42501");
    EXPECT_EQ(refusalsLogged("Недостаточно прав: global_params (C)"), "1");
}

// A load puts the privilege sync off to its end; a staff session asking the same gets the sync
// after each write of a right all the same, so the grants never lag behind the rights.
TEST_F(StaffRights, OnlyASuperuserMayPutTheRightsSyncOff)
{
    const std::string granted = "select count(*) from rights_granted where table_name = 'list_type_codes' "
                                "and grantee = 'ivanov' and privilege = 'INSERT'";
    const std::string give = "insert into app_sec (personal_group_id, obj_id, verb, permission) "
                             "select g.personal_group_id, o.obj_id, 'C', 1 from personal_groups g, app_sec_objects o "
                             "where g.name = 'Операторы' and o.obj_code = 'list_type_codes' "
                             "and o.application_id is null";
    const std::string take = "delete from app_sec where verb = 'C' and obj_id = (select obj_id from app_sec_objects "
                             "where obj_code = 'list_type_codes' and application_id is null) and personal_group_id = "
                             "(select personal_group_id from personal_groups where name = 'Операторы')";
    ASSERT_EQ(scalar(su.get(), granted), "0");

    exec(su.get(), "set brovix.defer_rights_sync = on");
    exec(su.get(), give);
    EXPECT_EQ(scalar(su.get(), granted), "0");
    exec(su.get(), "select bvx_rights.sync_privileges()");
    EXPECT_EQ(scalar(su.get(), granted), "1");
    exec(su.get(), take);
    exec(su.get(), "select bvx_rights.sync_privileges()");
    exec(su.get(), "reset brovix.defer_rights_sync");
    ASSERT_EQ(scalar(su.get(), granted), "0");

    PGconnPtr admin = loginAs(kAdmin, kAdminPassword);
    ASSERT_TRUE(admin);
    // The administrator writes the rights through the rules routine, which runs as its owner.
    const std::string group = scalar(su.get(), "select personal_group_id from personal_groups where name = 'Операторы'");
    const std::string object = scalar(su.get(), "select obj_id from app_sec_objects where obj_code = 'list_type_codes' "
                                                "and application_id is null");
    const auto withPermission = [&](const std::string &p) {
        return "call bvx_admin.set_rules(null, " + group + ", array[" + object + "]::bigint[], array['C'], array[" + p
               + "]::smallint[])";
    };
    exec(admin.get(), "call reg_session_info('', " + scalar(su.get(), "select application_id from applications "
                                                                     "where name = 'Brovix3.Admin'") + ", '')");
    exec(admin.get(), "set brovix.defer_rights_sync = on");
    exec(admin.get(), withPermission("1"));
    EXPECT_EQ(scalar(su.get(), granted), "1");
    exec(admin.get(), withPermission("null"));
    EXPECT_EQ(scalar(su.get(), granted), "0");
}

// Secrets staff may not read: every catalogued secret column is refused to an operator, no
// view he may read exposes one, every column named like a secret is catalogued or explained,
// a card's PIN is kept as a digest and still finds its card, and raw usage lines go only to
// a load of one's own session.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

const char *const kPassword = "secrets-Secret-1";

class SecretColumns : public ::testing::Test
{
protected:
    static StaffLogin staff;

    static void SetUpTestSuite() { staff = createStaffLogin("secrets_staff", kPassword, "Секретов"); }

    void SetUp() override
    {
        su = connectTestDb();
        op = login();
        ASSERT_TRUE(op);
    }

    PGconnPtr login()
    {
        std::string error;
        PGconnPtr c = loginAs(staff.role, kPassword, &error);
        EXPECT_TRUE(c) << error;
        return c;
    }

    std::string q(const std::string &sql) { return scalar(su.get(), sql); }

    PGconnPtr su, op;
};
StaffLogin SecretColumns::staff;

TEST_F(SecretColumns, EveryCataloguedSecretIsRefusedToAnOperator)
{
    // The known secrets are in the catalogue, so that an empty one cannot pass.
    EXPECT_EQ(q("select count(*) from secret_columns where (table_name, column_name) in ("
                "('brovix.pincodes', 'pincode'), ('bvx_pincards.wire_pins', 'pin_enc'), "
                "('brovix.bvx_private_settings', 'value'), ('brovix.zntrs_cgp_accounts', 'password_md5'), "
                "('brovix.zntrs_cgp_accounts', 'rsip_password_md5'), ('brovix.zntrs_cgp_remote_accounts', 'password_md5'), "
                "('brovix.zntrs_cgp_remote_accounts', 'rsip_password_md5'), ('brovix.zntrs_cgp_remote_trunks', 'password_md5'), "
                "('brovix.zntrs_cgp_trunks_data', 'password_md5'))"),
              "9");
    PGresultPtr r = exec(su.get(), "select table_name, quote_ident(column_name) from secret_columns "
                                   "where to_regclass(table_name) is not null order by 1, 2");
    ASSERT_GT(PQntuples(r.get()), 0);
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        const std::string table = PQgetvalue(r.get(), i, 0), column = PQgetvalue(r.get(), i, 1);
        const auto f = failure(op.get(), "select " + column + " from " + table + " limit 1");
        EXPECT_EQ(f.first, "42501") << table << "." << column << ": " << f.second;
    }
    // The other columns of such a table stay readable: the programs list the cards and accounts.
    for (const char *sql : {"select wire_id, name, gen_log_id from brovix.pincodes limit 1",
                            "select sip_id, status from brovix.zntrs_cgp_accounts limit 1",
                            "select trunk, authname from brovix.zntrs_cgp_trunks_data limit 1"})
        EXPECT_EQ(failure(op.get(), sql).first, "") << sql;
}

TEST_F(SecretColumns, NoViewAnOperatorReadsShowsASecretAndEverySecretNameIsCatalogued)
{
    EXPECT_EQ(q("select coalesce(string_agg(distinct v.ev_class::regclass || ' <- ' || s.table_name || '.' || s.column_name, ', '), '') "
                "from secret_columns s "
                "join pg_attribute a on a.attrelid = to_regclass(s.table_name) and a.attname = s.column_name "
                "join pg_depend d on d.classid = 'pg_rewrite'::regclass and d.refclassid = 'pg_class'::regclass "
                " and d.refobjid = a.attrelid and d.refobjsubid = a.attnum "
                "join pg_rewrite v on v.oid = d.objid "
                "where v.ev_class <> a.attrelid and has_any_column_privilege('brovix_staff', v.ev_class, 'SELECT') "
                // A view column over a secret is itself catalogued, and so refused.
                " and not exists (select 1 from secret_columns s2 where to_regclass(s2.table_name) = v.ev_class)"),
              "");
    EXPECT_EQ(q("select coalesce(string_agg(n.nspname || '.' || c.relname || '.' || a.attname, ', ' order by 1), '') "
                "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                "join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped "
                "where c.relkind in ('r', 'p', 'v', 'm', 'f') and n.nspname !~ '^(pg_|information_schema$)' "
                " and a.attname ~* '(passw|pwd|secret|token|^pincode$|^pin$|^pin_|digest|hash|md5|salt|crypt|private_key|api_key)' "
                " and not exists (select 1 from secret_columns s where to_regclass(s.table_name) = c.oid and s.column_name = a.attname) "
                " and not exists (select 1 from not_secret_columns s where to_regclass(s.table_name) = c.oid and s.column_name = a.attname)"),
              "");
}

TEST_F(SecretColumns, APinIsKeptAsADigestAndStillFindsItsCard)
{
    exec(su.get(), "insert into wire_types (wire_type, name, can_gen_pincode) values ('Q', 'PIN test', 1); "
                   "insert into sources (source_id, name) values (-5, 'PIN source'); "
                   "insert into wire_type_states (state_id, name) values ('A', 'Active') on conflict do nothing; "
                   "insert into client_wires (wire_id, name, source_id, wire_type, state_id, begin_dt) "
                   "values (-9, '777001', -5, 'Q', 'A', '2026-01-01'), (-8, '777002', -5, 'Q', 'A', '2026-01-01'); "
                   "insert into client_wire_params (wire_id, param_code, value, begin_date) "
                   "values (-9, 'RAD_USER_PASSWORD_WR', '0042', '2026-01-01')");
    const std::string stored = q("select value from client_wire_params where wire_id = -9 and param_code = 'RAD_USER_PASSWORD_WR'");
    // Only the digest is kept: the prefix and 64 hex digits, nothing of the clear PIN beside it (the digest
    // itself may hold any four digits now and then).
    EXPECT_EQ(q("select value ~ '^pin\\$[0-9a-f]{64}$' from client_wire_params where wire_id = -9 "
                "and param_code = 'RAD_USER_PASSWORD_WR'"),
              "t")
        << stored;
    // What the operator reads of the parameters is the digest only.
    EXPECT_EQ(scalar(op.get(), "select value from client_wire_params where wire_id = -9 and param_code = 'RAD_USER_PASSWORD_WR'"),
              stored);

    EXPECT_EQ(scalar(op.get(), "select bvx_pincards.find_card('0042', true)"), "-9");
    EXPECT_EQ(scalar(op.get(), "select bvx_pincards.find_card('42', true)"), "0") << "leading zeros are part of the PIN";
    // The digest itself is no PIN.
    EXPECT_EQ(scalar(op.get(), "select bvx_pincards.find_card(" + lit(su.get(), stored) + ", true)"), "0");

    // The RADIUS peer gets the clear PIN; an operator may not ask for it.
    EXPECT_EQ(q("select bvx_pincards.radius_password('777001')"), "0042");
    EXPECT_EQ(failure(op.get(), "select bvx_pincards.radius_password('777001')").first, "42501");
    EXPECT_EQ(failure(op.get(), "select bvx_pincards.pin_digest('0042')").first, "42501");

    // A new PIN replaces both forms; a digest copied from another card brings no clear PIN.
    exec(su.get(), "update client_wire_params set value = '0043' where wire_id = -9");
    EXPECT_EQ(q("select bvx_pincards.find_card('0042', true) || ' ' || bvx_pincards.find_card('0043', true) || ' ' "
                "|| bvx_pincards.clear_pin(-9)"),
              "0 -9 0043");
    exec(su.get(), "insert into client_wire_params (wire_id, param_code, value, begin_date) select -8, param_code, value, "
                   "begin_date from client_wire_params where wire_id = -9 and param_code = 'RAD_USER_PASSWORD_WR'");
    EXPECT_EQ(q("select coalesce(bvx_pincards.clear_pin(-8), 'none')"), "none");
}

TEST_F(SecretColumns, RawLinesGoOnlyToALoadOfOnesOwnSession)
{
    const std::string load = scalar(op.get(), "select bvx_billing.begin_load()");
    exec(op.get(), "insert into bvx_billing.file_lines (raw) values ('line 1'), ('line 2')");
    EXPECT_EQ(q("select count(*) from bvx_billing.file_lines where load_id = " + load), "2");

    // Another session of the same login, and a session with no load of its own.
    PGconnPtr other = login();
    ASSERT_TRUE(other);
    for (const std::string &sql : {"insert into bvx_billing.file_lines (load_id, raw) values (" + load + ", 'forged')",
                                   "set bvx.load_id = '" + load + "'; insert into bvx_billing.file_lines (raw) values ('forged')"}) {
        const auto f = failure(other.get(), sql);
        EXPECT_EQ(f.first, "42501") << sql << ": " << f.second;
    }
    // Its own load takes its lines; a statement mixing in another's load is refused whole.
    const std::string mine = scalar(other.get(), "select bvx_billing.begin_load()");
    exec(other.get(), "insert into bvx_billing.file_lines (raw) values ('own')");
    EXPECT_EQ(failure(other.get(), "insert into bvx_billing.file_lines (load_id, raw) values (" + mine + ", 'a'), (" + load
                                       + ", 'b')").first,
              "42501");
    EXPECT_EQ(q("select count(*) filter (where load_id = " + load + ") || ' ' || count(*) filter (where load_id = " + mine
                + ") from bvx_billing.file_lines"),
              "2 1");
}

} // namespace

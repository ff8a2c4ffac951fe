// What the server decides by a stored setting is no staff login's to change: a global parameter
// without a value of its own reads the schema's default (not a parameter type the programs
// edit), the log folder and the billing log's name are the owner's, and a log file is read
// only inside the log folder, with every symbolic link resolved first.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;
namespace fs = std::filesystem;

namespace {

const char *kPass = "Settings-pass-1";

struct Logins {
    std::string plain;  // no row of the rights names him
    std::string logs;   // the server log's right and the global parameters' write rights
    std::string admin;  // a member of brovix_admin, without any right of the rights' rows
};

const Logins &TheLogins()
{
    static Logins l = [] {
        Logins r{roleName("ss_plain"), roleName("ss_logs"), roleName("ss_admin")};
        PGconnPtr su = connectTestDb();
        createRole(su.get(), r.plain, kPass);
        createRole(su.get(), r.logs, kPass);
        createRole(su.get(), r.admin, kPass);
        exec(su.get(), "grant brovix_admin to \"" + r.admin + "\"");
        addPerson(su.get(), r.admin, "Админов");
        const std::string group =
            scalar(su.get(), "insert into personal_groups (name) values ('Протоколы-ss') returning personal_group_id");
        addPerson(su.get(), r.plain, "Простов");
        addPerson(su.get(), r.logs, "Протоколов", std::stoi(group));
        exec(su.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                       "select null, " + group + ", o.obj_id, v, 1 from app_sec_objects o "
                       "cross join regexp_split_to_table(o.verbs, '') v where o.application_id is null "
                       "and o.obj_code in ('$server_log', 'global_params')");
        return r;
    }();
    return l;
}

PGconnPtr Login(const std::string &role)
{
    std::string error;
    PGconnPtr c = loginAs(role, kPass, &error);
    if (!c)
        ADD_FAILURE() << error;
    else
        exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
    return c;
}

void MakeReadable(const fs::path &p, bool folder)
{
    using fs::perms;
    fs::permissions(p, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read
                           | (folder ? perms::owner_exec | perms::group_exec | perms::others_exec : perms::none));
}

} // namespace

// The route of a login that no row decides for: a new default for the log folder in the
// parameter types, a global type or category of his own, the kind of a script argument. Each is
// refused, and what the server reads stays the schema's; an administrator describes the global
// parameters, but not the owner's.
TEST(StaffSettings, AGlobalDefaultIsTheSchemasNotAParameterTypeRow)
{
    PGconnPtr su = connectTestDb();
    const std::string before = scalar(su.get(), "select coalesce(get_global_param('logger_path'), '-') || '|' "
                                                "|| get_global_param('password_min_length')");
    PGconnPtr op = Login(TheLogins().plain);
    ASSERT_TRUE(op);
    const char *refused[] = {
        "update parameter_types set def_value = '/' where param_code = 'logger_path'",
        "update parameter_types set def_value = '1' where param_code = 'password_min_length'",
        "delete from parameter_types where param_code = 'log_file_name'",
        "insert into parameter_types (param_code, param_category_id, name) select 'ss_global', param_category_id, "
        "'x' from parameter_categories where code = 'SYSTEM'",
        // a type of his own moved into the global ones afterwards
        "update parameter_types set param_category_id = (select param_category_id from parameter_categories "
        "where code = 'SYSTEM') where param_code = (select min(t.param_code) from parameter_types t "
        "join parameter_categories c using (param_category_id) where c.category_type <> 'G')",
        "update parameter_categories set category_type = 'G' where category_type <> 'G'",
        "insert into parameter_categories (category_type, name) values ('G', 'Свои')",
        "update parameter_types set script_arg_kind = 'number' where param_code = (select min(param_code) "
        "from parameter_types t join parameter_categories c using (param_category_id) "
        "where c.category_type <> 'G' and t.script_arg_kind is null)",
    };
    for (const char *sql : refused) {
        const auto f = failure(op.get(), sql);
        EXPECT_EQ(f.first, "42501") << sql << ": " << f.second;
        EXPECT_NE(f.second.find("Недостаточно прав"), std::string::npos) << f.second;
    }
    // The types of the entities' parameters stay his to edit.
    exec(op.get(), "begin");
    exec(op.get(), "update parameter_types set def_value = 'x' where param_code = (select min(t.param_code) "
                   "from parameter_types t join parameter_categories c using (param_category_id) "
                   "where c.category_type <> 'G' and t.value_type = 'C' and t.script_arg_kind is null)");
    exec(op.get(), "rollback");

    // An administrator describes the global parameters; what he sets as a default is what reads.
    PGconnPtr adm = Login(TheLogins().admin);
    ASSERT_TRUE(adm);
    exec(adm.get(), "begin");
    exec(adm.get(), "update parameter_types set def_value = '1000' where param_code = 'use_bytes_in_kbytes'");
    EXPECT_EQ(scalar(adm.get(), "select get_global_param('use_bytes_in_kbytes')"), "1000");
    exec(adm.get(), "rollback");
    EXPECT_EQ(scalar(su.get(), "select get_global_param('use_bytes_in_kbytes')"), "1024");
    // but not the owner's parameters, nor the kinds of script arguments
    for (const char *sql : {"update parameter_types set def_value = '/' where param_code = 'logger_path'",
                            "delete from parameter_types where param_code = 'log_file_name'",
                            refused[7]}) {
        const auto f = failure(adm.get(), sql);
        EXPECT_EQ(f.first, "42501") << sql << ": " << f.second;
    }
    EXPECT_EQ(scalar(su.get(), "select count(*) from global_param_defaults where param_code = 'logger_path' "
                               "and def_value is null and owner_only = 1"), "1");

    // No value row of the log folder: the owner's default reads, not the parameter type's text.
    exec(su.get(), "begin");
    exec(su.get(), "delete from global_params where param_code in ('logger_path', 'password_min_length')");
    EXPECT_EQ(scalar(su.get(), "select count(*) from global_param_defaults where param_code = 'password_min_length' "
                               "and def_value = '8'"), "1");
    EXPECT_EQ(scalar(su.get(), "select coalesce(get_global_param('logger_path'), '-') || '|' "
                               "|| get_global_param('password_min_length')"), "-|8");
    exec(su.get(), "rollback");
    EXPECT_EQ(scalar(su.get(), "select coalesce(get_global_param('logger_path'), '-') || '|' "
                               "|| get_global_param('password_min_length')"), before);
}

// Even the holder of the global parameters' write right cannot move the log folder or the
// billing log (under either spelling); his other parameters he writes as before.
TEST(StaffSettings, TheLogFolderAndLogNameAreTheOwners)
{
    PGconnPtr su = connectTestDb();
    PGconnPtr op = Login(TheLogins().logs);
    ASSERT_TRUE(op);
    // A type spelt as the fallback name, in a category the programs may edit, then its value.
    exec(su.get(), "insert into parameter_types (param_code, param_category_id, name) select 'LOGGER_PATH', "
                   "min(param_category_id), 'x' from parameter_categories where category_type <> 'G' "
                   "on conflict do nothing");
    const char *refused[] = {
        "insert into global_params (param_code, value) values ('logger_path', '/')",
        "insert into global_params (param_code, value) values ('LOGGER_PATH', '/')",
        "insert into global_params (param_code, value) values ('log_file_name', '../../etc/passwd')",
    };
    for (const char *sql : refused) {
        const auto f = failure(op.get(), sql);
        EXPECT_NE(f.second.find("задаётся при установке сервера"), std::string::npos) << sql << ": " << f.second;
    }
    exec(su.get(), "insert into global_params (param_code, value) values ('logger_path', '/tmp')");
    EXPECT_NE(failure(op.get(), "update global_params set value = '/' where param_code = 'logger_path'")
                  .second.find("задаётся при установке сервера"),
              std::string::npos);
    EXPECT_NE(failure(op.get(), "delete from global_params where param_code = 'logger_path'")
                  .second.find("задаётся при установке сервера"),
              std::string::npos);
    EXPECT_EQ(scalar(su.get(), "select get_global_param('logger_path')"), "/tmp");
    exec(su.get(), "delete from global_params where param_code = 'logger_path'");

    exec(op.get(), "begin");
    exec(op.get(), "insert into global_params (param_code, value) values ('use_bytes_in_kbytes', '1000')");
    EXPECT_EQ(scalar(op.get(), "select get_global_param('use_bytes_in_kbytes')"), "1000");
    exec(op.get(), "rollback");
}

// A log file is read inside the folder only: no "..", no absolute path, no symbolic link
// (a file or a folder) that leads out of it; a link that stays inside reads.
class StaffLogFolder : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = fs::path("/tmp") / ("bvx_ss_logs_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "sub");
        MakeReadable(dir, true);
        MakeReadable(dir / "sub", true);
        Write("bill.log", "[11_22] первая\n[11_23] вторая\n");
        Write("sub/radius.log", "radius\n");
        fs::create_symlink("/etc/hostname", dir / "out.log");
        fs::create_symlink("/etc", dir / "up");
        fs::create_symlink("../bill.log", dir / "sub/inner.log");
        PGconnPtr su = connectTestDb();
        exec(su.get(), "delete from global_params where param_code in ('logger_path', 'log_file_name')");
        exec(su.get(), "insert into global_params (param_code, value) values ('logger_path', "
                           + lit(su.get(), dir.string()) + ")");
    }
    static void TearDownTestSuite()
    {
        PGconnPtr su = connectTestDb();
        exec(su.get(), "delete from global_params where param_code in ('logger_path', 'log_file_name')");
        fs::remove_all(dir);
    }
    static void Write(const std::string &name, const std::string &text)
    {
        FILE *f = fopen((dir / name).c_str(), "w");
        ASSERT_TRUE(f);
        fputs(text.c_str(), f);
        fclose(f);
        MakeReadable(dir / name, false);
    }
    static fs::path dir;
};
fs::path StaffLogFolder::dir;

TEST_F(StaffLogFolder, AFileOutsideTheFolderIsRefusedWithItsName)
{
    PGconnPtr op = Login(TheLogins().logs);
    ASSERT_TRUE(op);
    EXPECT_EQ(scalar(op.get(), "select convert_from(bvx_log.read_tail('bill.log', 100), 'UTF8')"),
              "[11_22] первая\n[11_23] вторая\n");
    EXPECT_EQ(scalar(op.get(), "select convert_from(bvx_log.read_tail('sub/inner.log', 13), 'UTF8')"), "вторая\n");
    EXPECT_EQ(scalar(op.get(), "select convert_from(bvx_log.read_log('sub/radius.log', 500, '', ''), 'UTF8')"),
              "radius\n");

    const struct {
        const char *file, *said;
    } cases[] = {
        {"../..", "Недопустимое имя файла протокола: \"../..\""},
        {"/etc/hostname", "Недопустимое имя файла протокола: \"/etc/hostname\""},
        {"sub/../../etc/hostname", "Недопустимое имя файла протокола"},
        {"out.log", "Недопустимое имя файла протокола: \"out.log\" ведёт за пределы каталога протоколов"},
        {"up/hostname", "Недопустимое имя файла протокола: \"up/hostname\" ведёт за пределы каталога протоколов"},
        {"none.log", "Файл протокола \"none.log\" не найден"},
    };
    for (const auto &c : cases) {
        for (const std::string &sql : {"select bvx_log.read_tail(" + lit(op.get(), c.file) + ", 100)",
                                       "select bvx_log.read_log(" + lit(op.get(), c.file) + ", 500, '', '')",
                                       "select bvx_log.read_log(" + lit(op.get(), c.file) + ", 500, '', 'a')"}) {
            const auto f = failure(op.get(), sql);
            EXPECT_NE(f.second.find(c.said), std::string::npos) << sql << ": " << f.second;
        }
    }

    // The billing log's name, even the owner's, reads nothing outside the folder either.
    PGconnPtr su = connectTestDb();
    exec(su.get(), "insert into global_params (param_code, value) values ('log_file_name', 'out.log')");
    for (const char *sql : {"select bvx_log.read_tail('', 100)", "select bvx_log.read_log('', 500, '', '')",
                            "select bvx_log.grep_ref('11_22')"})
        EXPECT_NE(failure(op.get(), sql).second.find("ведёт за пределы каталога протоколов"), std::string::npos) << sql;
    exec(su.get(), "delete from global_params where param_code = 'log_file_name'");
    EXPECT_EQ(scalar(op.get(), "select convert_from(bvx_log.grep_ref('11_23'), 'UTF8')"), "[11_23] вторая\n");

    // A folder that is no absolute path is refused as such.
    exec(su.get(), "update global_params set value = 'tmp' where param_code = 'logger_path'");
    EXPECT_NE(failure(op.get(), "select bvx_log.read_tail('bill.log', 100)").second.find("абсолютным путём"),
              std::string::npos);
    exec(su.get(), "update global_params set value = " + lit(su.get(), dir.string()) + " where param_code = 'logger_path'");
}

// The folder reached through a link whose name the shell would split or end at a quote: its
// plain files read, and so do a folder link and a file link that stay inside; the links out of
// it are still refused.
TEST_F(StaffLogFolder, AFolderReachedByALinkReadsWhatLiesInsideIt)
{
    const fs::path link = fs::path("/tmp") / ("bvx_ss it's $HOME `id` " + std::to_string(getpid()));
    fs::remove(link);
    fs::create_symlink(dir, link);
    fs::create_symlink(".", dir / "here");
    PGconnPtr su = connectTestDb();
    exec(su.get(), "update global_params set value = " + lit(su.get(), link.string()) + " where param_code = 'logger_path'");
    PGconnPtr op = Login(TheLogins().logs);
    ASSERT_TRUE(op);
    const struct {
        const char *file, *text;
    } reads[] = {
        {"bill.log", "[11_22] первая\n[11_23] вторая\n"},
        {"sub/radius.log", "radius\n"},
        {"here/bill.log", "[11_22] первая\n[11_23] вторая\n"},
        {"here/sub/radius.log", "radius\n"},
        {"sub/inner.log", "[11_22] первая\n[11_23] вторая\n"},
    };
    for (const auto &r : reads) {
        EXPECT_EQ(scalar(op.get(), "select convert_from(bvx_log.read_tail(" + lit(op.get(), r.file) + ", 100), 'UTF8')"),
                  r.text)
            << r.file;
        EXPECT_EQ(scalar(op.get(), "select convert_from(bvx_log.read_log(" + lit(op.get(), r.file) + ", 500, '', ''), 'UTF8')"),
                  r.text)
            << r.file;
    }
    for (const char *out : {"out.log", "up/hostname", "here/out.log", "here/up/hostname"}) {
        const auto f = failure(op.get(), "select bvx_log.read_tail(" + lit(op.get(), out) + ", 100)");
        EXPECT_NE(f.second.find("ведёт за пределы каталога протоколов"), std::string::npos) << out << ": " << f.second;
    }
    EXPECT_NE(failure(op.get(), "select bvx_log.read_tail('here/none.log', 100)").second.find("не найден"), std::string::npos);
    exec(su.get(), "update global_params set value = " + lit(su.get(), dir.string()) + " where param_code = 'logger_path'");
    fs::remove(dir / "here");
    fs::remove(link);
}

// The rule over the catalogue: the tables that the rights check, the readers of the global
// parameters' defaults and the log readers read are written by no staff login (a table of the
// screens, one without a guard, or one whose guard opens to a right other than the staff
// administration's); global_params only for parameters that are the owner's.
TEST(StaffSettings, NoRightPathOrDefaultIsDecidedByAStaffWritableRow)
{
    PGconnPtr su = connectTestDb();
    const std::string routines =
        "select p.oid, p.prosrc from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
        "where n.nspname in ('bvx_rights', 'bvx_log') "
        "or p.oid in ('brovix.get_global_param(varchar)'::regprocedure, "
        "'brovix.bvx_wire_global_param(varchar)'::regprocedure, 'bvx_pincards.visible_chars()'::regprocedure)";
    EXPECT_EQ(scalar(su.get(), "with r as (" + routines + "), t as ("
                               "select distinct c.oid, c.relname from pg_class c, r "
                               "where c.relnamespace = 'brovix'::regnamespace and c.relkind in ('r', 'p') "
                               "and r.prosrc ~* ('\\m' || c.relname || '\\M') and c.relname <> 'global_params') "
                               "select coalesce(string_agg(t.relname, ', ' order by t.relname), '') from t "
                               "where exists (select 1 from brovix.rights_tables m where m.table_name = t.relname) "
                               "or (has_table_privilege('brovix_staff', t.oid, 'INSERT, UPDATE, DELETE, TRUNCATE') "
                               "and not exists (select 1 from brovix.guarded_tables g where g.table_name = t.relname "
                               "and coalesce(g.obj_code, 'personal') = 'personal'))"),
              "");
    // The global parameters these routines name are the owner's.
    EXPECT_EQ(scalar(su.get(), "with r as (" + routines + "), c as ("
                               "select distinct m[1] as code from r, "
                               "regexp_matches(r.prosrc, 'get_global_param\\(''([^'']+)''\\)', 'g') m) "
                               "select coalesce(string_agg(c.code, ', ' order by c.code), '') from c "
                               "where not exists (select 1 from brovix.global_param_defaults d "
                               "where d.param_code = c.code and d.owner_only = 1)"),
              "");
    // Sanity of the rule itself: it sees the tables of the check and the log folder's parameter.
    EXPECT_NE(scalar(su.get(), "with r as (" + routines + ") select count(*) filter (where r.prosrc ~ '\\mapp_sec\\M') "
                               "* count(*) filter (where r.prosrc ~ 'get_global_param\\(''logger_path''\\)') from r"),
              "0");
    // Every global type has the schema's default, and only the schema writes the defaults.
    EXPECT_EQ(scalar(su.get(), "select count(*) from parameter_types t join parameter_categories c "
                               "using (param_category_id) where c.category_type = 'G' and not exists "
                               "(select 1 from global_param_defaults d where d.param_code = t.param_code "
                               "and d.def_value is not distinct from t.def_value)"),
              "0");
    EXPECT_EQ(scalar(su.get(), "select has_table_privilege('brovix_staff', 'brovix.global_param_defaults', "
                               "'INSERT, UPDATE, DELETE, TRUNCATE')::text"),
              "false");
}

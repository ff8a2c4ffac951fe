// The routine that writes a polling script with its source links, called by staff logins: the
// server runs the scripts, so only an administrator writes them, and the links must belong to the
// protocol's service class.
#include "staff_fixture.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

// Both staff logins are created with this password in SetUpTestSuite, and the tests sign in with
// it again through loginAs.
const char kPassword[] = "Poll2026!";

// Builds the call as text. The name is put between quotes here, but id and sources are inserted as
// they are, so the caller supplies SQL: null, a bare number, or a quoted list such as '61'. This
// lets a test tell null from an empty list, ''. A name must not contain a single quote.
std::string SaveCall(const std::string &id, const std::string &name, const std::string &sources)
{
    return "select bvx_hardware.save_protocol_script(" + id + ", 'S', 'P', '" + name
           + "', '/opt/poll/run.sh', null, null, null, null, null, null, null, " + sources + ")";
}

// Holds two logins for the whole suite, one plain and one with the administrator role. The right
// on scripts lives in the database and carries over between tests, so a test has to call SetRight
// before relying on it.
struct TProtocolScriptRoutine : ::testing::Test
{
    static bvxtest::StaffLogin staff;
    static bvxtest::StaffLogin admin;

    static void SetUpTestSuite()
    {
        staff = bvxtest::createStaffLogin("pollscripts", kPassword, "Опросов");
        admin = bvxtest::createStaffLogin("pollscriptsadm", kPassword, "Админов");
        // The temporary connection lives until the end of the full statement, so it is still open
        // while the grant runs.
        bvxtest::exec(bvxtest::connectTestDb().get(), "grant brovix_admin to " + admin.role);
        bvxtest::exec(bvxtest::connectTestDb().get(), (R"(
insert into service_classes (service_class, name) values ('T', 'Телефония'), ('I', 'Интернет') on conflict do nothing;
insert into wire_types (wire_type, name) values ('P', 'Телефон') on conflict do nothing;
insert into protocols (protocol, name, service_class) values ('S', 'SNMP', 'T') on conflict do nothing;
insert into sources (source_id, name, service_class) values (61, 'АТС-1', 'T'), (62, 'BRAS', 'I') on conflict do nothing;
)"));
    }
    // The staff default right on the scripts: "" none, "0" denied, "1" allowed.
    static void SetRight(const std::string &value)
    {
        // This local is a connection and hides the static login of the same name. The rights are
        // written over it, not as a member of staff.
        auto admin = bvxtest::connectTestDb();
        // Removes the earlier right first, so an empty value ends with no row at all, which is a
        // different case from a stored 0.
        bvxtest::exec(admin.get(), "delete from app_sec where obj_id in (select obj_id from app_sec_objects "
                                   "where obj_code = 'PROTOCOL_SCRIPTS')");
        if (value.empty())
            return;
        // The insert below takes obj_id from this row; without it the select would find nothing
        // and no right would be stored.
        bvxtest::exec(admin.get(), "insert into app_sec_objects (obj_code) values ('PROTOCOL_SCRIPTS') "
                                   "on conflict do nothing");
        bvxtest::exec(admin.get(), "insert into app_sec (obj_id, verb, permission) select obj_id, 'E', " + value
                                       + " from app_sec_objects where obj_code = 'PROTOCOL_SCRIPTS'");
    }
};
bvxtest::StaffLogin TProtocolScriptRoutine::staff;
bvxtest::StaffLogin TProtocolScriptRoutine::admin;

// Crosses the edit right with the administrator role. Without the right staff are refused for lack
// of it, with the right for not being an administrator, and an administrator succeeds even without
// the right.
TEST_F(TProtocolScriptRoutine, OnlyAnAdministratorWritesAScript)
{
    struct Case
    {
        const char *right;
        bool asAdmin;
        const char *refusal; // null: written
    };
    // The edit right opens the editor, but a staff member who holds it still may not write a
    // command the server runs.
    const Case cases[] = {{"", false, "Недостаточно прав"},
                          {"0", false, "Недостаточно прав"},
                          {"1", false, "только администратор"},
                          {"", true, nullptr},
                          {"1", true, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("right '") + c.right + (c.asAdmin ? "', administrator" : "', staff"));
        SetRight(c.right);
        std::string error;
        // Opened anew for each case, after the right is set, so no session carries anything over
        // from the case before.
        bvxtest::PGconnPtr login = bvxtest::loginAs(c.asAdmin ? admin.role : staff.role, kPassword, &error);
        ASSERT_TRUE(login) << error;
        // The name differs from case to case, for example "Скрипт 1" for staff and "Скрипт 1 адм"
        // for the administrator, so the counts below concern this case alone.
        const std::string name = std::string("Скрипт ") + c.right + (c.asAdmin ? " адм" : "");
        // An empty message means the call succeeded; the accepted cases rely on that.
        const auto [state, message] = bvxtest::failure(login.get(), SaveCall("null", name, "'61'"));
        if (!c.refusal) {
            EXPECT_EQ(message, "");
            // The join counts a script only together with its link to source 61, so a script saved
            // without its link would give 0.
            EXPECT_EQ(bvxtest::scalar(bvxtest::connectTestDb().get(),
                                      "select count(*) from protocol_scripts p join protocol_scripts_sources s "
                                      "using (protocol_script_id) where p.name = '" + name + "' and s.source_id = 61"),
                      "1");
            EXPECT_EQ(bvxtest::scalar(bvxtest::connectTestDb().get(),
                                      "select count(*) from event_log where event_code = 'PROTOCOL_SCRIPT' "
                                      "and description like '%" + name + "%'"),
                      "1");
        } else {
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
            EXPECT_EQ(bvxtest::scalar(bvxtest::connectTestDb().get(),
                                      "select count(*) from protocol_scripts where name = '" + name + "'"),
                      "0");
        }
        // The table itself stays closed to staff whatever the right.
        if (!c.asAdmin) {
            // Tries the table directly, past the routine. Any error will do here, as the wording
            // is not compared.
            EXPECT_NE(bvxtest::failure(login.get(), "insert into protocol_scripts (protocol, wire_type, name, run_string) "
                                                    "values ('S', 'P', 'x', 'rm -rf /')")
                          .second,
                      "");
        }
    }
}

// Runs as administrator, so the refusals come from the source list and not from the rights.
TEST_F(TProtocolScriptRoutine, LinksMustBeSourcesOfTheProtocolsClass)
{
    SetRight("1");
    bvxtest::PGconnPtr login = bvxtest::loginAs(admin.role, kPassword);
    ASSERT_TRUE(login);
    struct Case
    {
        const char *sources;
        const char *error;
    };
    // 62 exists but has class I, and 999 does not exist; both get the same message. In '61,abc'
    // the first item is valid, so the whole list has to be checked.
    const Case cases[] = {{"'62'", "не относится к классу услуг протокола"},
                          {"'61,abc'", "Неверный список источников"},
                          {"'999'", "не относится к классу услуг протокола"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sources);
        EXPECT_NE(bvxtest::failure(login.get(), SaveCall("null", "Связи", c.sources)).second.find(c.error),
                  std::string::npos);
    }
    // A refused list must not leave the script behind without its links.
    EXPECT_EQ(bvxtest::scalar(bvxtest::connectTestDb().get(), "select count(*) from protocol_scripts where name = 'Связи'"),
              "0");
    // Null leaves the links alone; an empty list removes them.
    const std::string id = bvxtest::scalar(login.get(), SaveCall("null", "Связи", "'61'"));
    // Passes the id returned by the first save, so the same script is changed and its link count
    // can be compared before and after.
    bvxtest::scalar(login.get(), SaveCall(id, "Связи 2", "null"));
    EXPECT_EQ(bvxtest::scalar(login.get(), "select count(*) from protocol_scripts_sources where protocol_script_id = " + id), "1");
    // Here sources is an SQL empty string and not null, so the count falls from 1 to 0.
    bvxtest::scalar(login.get(), SaveCall(id, "Связи 2", "''"));
    EXPECT_EQ(bvxtest::scalar(login.get(), "select count(*) from protocol_scripts_sources where protocol_script_id = " + id), "0");
}

} // namespace

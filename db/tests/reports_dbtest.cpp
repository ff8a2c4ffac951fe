// The report catalogue's routines: the server's modified date of stored bytes, the content hash
// the caches trust, the right on templates (templates are code), and folders that stay a tree.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// Both roles are created with this password and log in with it, so Staff() and every loginAs call
// here share it.
const char *kPass = "Start-pass1";

// The group id stays text because it is pasted into SQL; only addPerson needs it as a number.
struct Logins {
    std::string editor, reader;
    std::string group;
};

// The static local is filled on the first call, whichever test makes it, and later calls return
// the same names, so the roles, the group and its rights are created once per process. Tests share
// these two people and must not change their rights.
const Logins &Staff()
{
    static Logins l = [] {
        Logins r{roleName("rep_editor"), roleName("rep_reader"), {}};
        PGconnPtr su = connectTestDb();
        createRole(su.get(), r.editor, kPass);
        createRole(su.get(), r.reader, kPass);
        r.group = scalar(su.get(), "insert into personal_groups (name) values ('Отчёты-rep') returning personal_group_id");
        addPerson(su.get(), r.editor, "Редакторов", std::stoi(r.group));
        addPerson(su.get(), r.reader, "Читателев");
        // The unnest yields one row per verb for the 'reports' object that belongs to no
        // application. Only the editor's group gets them; the reader was added without a group,
        // which is the difference the refusals below rest on.
        exec(su.get(), "insert into app_sec (personal_group_id, obj_id, verb, permission) "
                       "select " + r.group + ", obj_id, v, 1 from app_sec_objects, unnest(array['B','C','E','D']) v "
                       "where obj_code = 'reports' and application_id is null");
        return r;
    }();
    return l;
}

// Returns the new report's id as text, ready to be joined into further statements. The name goes
// into the SQL literal as it is, so it must not contain an apostrophe.
std::string NewReport(PGconn *c, const std::string &name = "Тест")
{
    return scalar(c, "select bvx_reports.create_report((select application_id from applications where name = 'Brovix3.Clients'), "
                     "null, '" + name + "', null)");
}

} // namespace

TEST(ReportCatalogue, SavedBytesGetTheServersDateAlwaysASecondLaterAndTheirHash)
{
    PGconnPtr c = loginAs(Staff().editor, kPass);
    ASSERT_TRUE(c);
    const std::string id = NewReport(c.get());
    const std::string first = scalar(c.get(), "select bvx_reports.save_template(" + id + ", convert_to('<report/>', 'UTF8'), '1.0')");
    const std::string second = scalar(c.get(), "select bvx_reports.save_template(" + id + ", convert_to('<report a=\"1\"/>', 'UTF8'), '1.0')");
    // Saved twice within a second: still a second apart.
    EXPECT_EQ(scalar(c.get(), "select extract(epoch from '" + second + "'::timestamp - '" + first + "'::timestamp) >= 1"), "t");
    // The second template is 15 ASCII characters, hence 15 bytes, which shows the later save
    // replaced the first one's 9. Joining a boolean to text spells it "true", where a bare boolean
    // column comes back as "t".
    EXPECT_EQ(scalar(c.get(), "select rawsize || ' ' || (rawhash = encode(sha256(rawdata), 'hex')) || ' ' || version "
                              "from reports where report_id = " + id), "15 true 1.0");
    // A stored date ahead of the server's clock (a skewed writer of old) still moves forward.
    PGconnPtr su = connectTestDb();
    // Done on the other connection, since the editor has no direct update on reports. The value is
    // cut to whole seconds, so the next save must land exactly one second after it.
    exec(su.get(), "update reports set modified_dt = localtimestamp(0) + interval '1 day' where report_id = " + id);
    const std::string ahead = scalar(su.get(), "select modified_dt from reports where report_id = " + id);
    // Null bytes are accepted: the date still advances, and the size becomes 0.
    const std::string third = scalar(c.get(), "select bvx_reports.save_template(" + id + ", null, '1.0')");
    EXPECT_EQ(scalar(c.get(), "select '" + third + "'::timestamp - '" + ahead + "'::timestamp"), "00:00:01");
    EXPECT_EQ(scalar(c.get(), "select rawsize from reports where report_id = " + id), "0");
    // The owner and the changer are the caller.
    EXPECT_EQ(scalar(c.get(), "select (owner_id = bvx_current_personal_id() and changer_id = owner_id)::text "
                              "from reports where report_id = " + id), "true");
    const auto missing = failure(c.get(), "select bvx_reports.save_template(-5, null, '1')");
    EXPECT_EQ(missing.second, "Шаблон отчёта с кодом -5 не найден");
}

TEST(ReportCatalogue, TemplatesAreWrittenOnlyWithTheRightAndOnlyThroughTheRoutines)
{
    PGconnPtr editor = loginAs(Staff().editor, kPass);
    PGconnPtr reader = loginAs(Staff().reader, kPass);
    ASSERT_TRUE(editor && reader);
    const std::string id = NewReport(editor.get(), "Права");
    // BX010 is the routines' own refusal, while 42501 is PostgreSQL's insufficient_privilege,
    // raised before any row is touched.
    struct Case {
        std::string sql;
        std::string state;
    } cases[] = {
        {"select bvx_reports.create_report(null, null, 'x', null)", "BX010"},
        {"select bvx_reports.save_template(" + id + ", convert_to('<report/>', 'UTF8'), '1')", "BX010"},
        {"call bvx_reports.delete_report(" + id + ")", "BX010"},
        {"call bvx_reports.link_report(" + id + ", null, 'clients')", "BX010"},
        // Past the routines nobody writes templates, not even with the right.
        {"update reports set rawdata = 'x' where report_id = " + id, "42501"},
        {"insert into reports (name) values ('x')", "42501"},
    };
    // No transaction is open in the reader's session, so one refused statement does not make the
    // next fail for another reason.
    for (const Case &c : cases)
        EXPECT_EQ(failure(reader.get(), c.sql).first, c.state) << c.sql;
    EXPECT_EQ(failure(editor.get(), "update reports set rawdata = 'x' where report_id = " + id).first, "42501");
    // Reading the catalogue needs no more than the login.
    EXPECT_EQ(scalar(reader.get(), "select name from reports where report_id = " + id), "Права");
    // The report is still there to delete because each of the reader's attempts above failed.
    exec(editor.get(), "call bvx_reports.delete_report(" + id + ")");
    EXPECT_EQ(scalar(editor.get(), "select count(*) from reports where report_id = " + id), "0");
}

TEST(ReportCatalogue, FoldersStayATreeAndGoOnlyWhenEmpty)
{
    PGconnPtr c = loginAs(Staff().editor, kPass);
    ASSERT_TRUE(c);
    const std::string app = scalar(c.get(), "select application_id from applications where name = 'Brovix3.Clients'");
    // Parent 0 puts a folder at the top level; the three calls build a chain of top, mid and low.
    const std::string top = scalar(c.get(), "select bvx_reports.create_group(" + app + ", 0, 'Верх')");
    const std::string mid = scalar(c.get(), "select bvx_reports.create_group(" + app + ", " + top + ", 'Середина')");
    const std::string low = scalar(c.get(), "select bvx_reports.create_group(" + app + ", " + mid + ", 'Низ')");
    // Low lies under mid and mid under top, so this move would close a loop cut off from the root.
    EXPECT_EQ(failure(c.get(), "call bvx_reports.update_group(" + top + ", " + low + ", 'Верх')").second,
              "Папку нельзя перенести в неё саму или в её подпапку");
    EXPECT_EQ(failure(c.get(), "call bvx_reports.update_group(" + top + ", " + top + ", 'Верх')").first, "BX494");
    // A folder of another application is no parent.
    EXPECT_EQ(failure(c.get(), "select bvx_reports.create_group(null, " + top + ", 'x')").second, "Папка отчётов не найдена");
    // Mid still holds low here. Moving low to the top level empties it, and only then does the
    // same delete succeed.
    EXPECT_EQ(failure(c.get(), "call bvx_reports.delete_group(" + mid + ")").second, "Папка не пуста");
    exec(c.get(), "call bvx_reports.update_group(" + low + ", 0, 'Низ')");
    exec(c.get(), "call bvx_reports.delete_group(" + mid + ")");
    // Links: a code is made once, a second link of the same pair is no error.
    const std::string id = NewReport(c.get(), "Ссылка");
    exec(c.get(), "call bvx_reports.link_report(" + id + ", " + app + ", 'rep_test:ctx')");
    exec(c.get(), "call bvx_reports.link_report(" + id + ", " + app + ", 'rep_test:ctx')");
    // The join counts links through the object's code, so a repeated link row, or a second object
    // with this code and its own link, would give 2.
    EXPECT_EQ(scalar(c.get(), "select count(*) from rep_app_sec l join app_sec_objects o on o.obj_id = l.obj_id "
                              "where o.obj_code = 'rep_test:ctx' and l.report_id = " + id), "1");
}

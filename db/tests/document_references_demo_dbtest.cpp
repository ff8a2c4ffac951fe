// The references of printed documents written by staff through their routines: nothing without
// the right, file types checked and kept from deletion while files use them, template parameter
// codes and their links to templates without duplicates.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

const char *kPass = "Doc-refs-2027";

// Default member initialisers compute both role names when the object is built, and the tests read
// them from the one instance that staff() keeps.
struct Staff {
    std::string plain = roleName("dref_plain"), editor = roleName("dref_editor");
};

// Two staff logins: one refused by the rule for everyone, one whose group holds every right on
// both objects.
const Staff &staff()
{
    // The lambda runs on the first call, so roles, persons and rights are created once and later
    // calls return the same names. That first call comes from inside a test, after SetUpTestSuite
    // has renewed the database the rows go into.
    static Staff s = [] {
        Staff x;
        PGconnPtr su = connectTestDb();
        createRole(su.get(), x.plain, kPass);
        createRole(su.get(), x.editor, kPass);
        const std::string g = scalar(su.get(), "insert into personal_groups (name) values ('Документы') returning personal_group_id");
        addPerson(su.get(), x.plain, "Безправов");
        addPerson(su.get(), x.editor, "Редакторов", std::stoi(g));
        // The cross join pairs the two objects with three verbs: one row per object code gives 2 x
        // 3 = 6 grants. A code absent from app_sec_objects would add no row and raise no error
        // here.
        exec(su.get(), "insert into app_sec (personal_group_id, obj_id, verb, permission) select " + g
                           + ", o.obj_id, v.verb, 1 from app_sec_objects o cross join (values ('C'), ('E'), ('D')) v(verb) "
                             "where o.application_id is null and o.obj_code in ('bill_file_types', 'doc_templates')");
        // A null group makes the rule for everyone, and permission 0 refuses. The editor falls
        // under it too, yet its calls succeed below, so the group's own permission 1 has to
        // outweigh it.
        exec(su.get(), "insert into app_sec (personal_group_id, obj_id, verb, permission) select null, o.obj_id, v.verb, 0 "
                       "from app_sec_objects o cross join (values ('C'), ('E'), ('D')) v(verb) "
                       "where o.application_id is null and o.obj_code in ('bill_file_types', 'doc_templates')");
        return x;
    }();
    return s;
}

// The tests share one database and do not roll back, so rows written by one stay for the next.
// Each test therefore works with codes of its own, such as PDF2 or T_CLIENT.
class DocumentReferences : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { renewTestDatabase(); }
};

} // namespace

TEST_F(DocumentReferences, WithoutTheRightNothingIsWrittenAndTablesRefuseDirectWrites)
{
    PGconnPtr c = loginAs(staff().plain, kPass);
    ASSERT_TRUE(c);
    // Two layers refuse here: the routines raise BX010 when the right is missing, while a direct
    // insert gets PostgreSQL's own 42501, insufficient privilege.
    const struct {
        const char *sql, *state;
    } calls[] = {
        {"select bvx_doc_refs.save_bill_file_type(null, 'PDF2', 'pdf', 'Печатная форма')", "BX010"},
        {"call bvx_doc_refs.save_template_param('CLIENT_NAME', 'clients', 'name', null, null, null, null, 'Клиент', null, null)", "BX010"},
        {"call bvx_doc_refs.link_template_param('BILL_NUM', null, null)", "BX010"},
        {"insert into bill_file_types (code, ext) values ('X', 'pdf')", "42501"},
        {"insert into template_params (templ_param_code) values ('X')", "42501"},
        {"insert into doc_template_params (templ_param_code) values ('X')", "42501"},
    };
    for (const auto &k : calls)
        EXPECT_EQ(failure(c.get(), k.sql).first, k.state) << k.sql;
    PGconnPtr su = connectTestDb();
    // PDF2 would come from the routine and X from the direct insert, so one count covers both ways
    // of writing.
    EXPECT_EQ(scalar(su.get(), "select count(*) from bill_file_types where code in ('PDF2', 'X')"), "0");
    EXPECT_EQ(scalar(su.get(), "select count(*) from template_params where templ_param_code in ('CLIENT_NAME', 'X')"), "0");
}

TEST_F(DocumentReferences, FileTypesAreCheckedChangedAndKeptWhileFilesUseThem)
{
    PGconnPtr c = loginAs(staff().editor, kPass);
    ASSERT_TRUE(c);
    // An empty state marks the case that must succeed. It comes last and its call supplies the id
    // used in the rest of the test.
    const struct {
        const char *ext, *state;
    } exts[] = {{".pdf", "BX402"}, {"p df", "BX402"}, {"", "BX402"}, {"pdf", ""}};
    std::string id;
    for (const auto &e : exts) {
        const std::string sql = std::string("select bvx_doc_refs.save_bill_file_type(null, 'PDFX', '") + e.ext + "', ' Печать ')";
        if (*e.state) {
            EXPECT_EQ(failure(c.get(), sql).first, e.state) << e.ext;
        } else {
            id = scalar(c.get(), sql);
        }
    }
    ASSERT_FALSE(id.empty());
    // The extension is valid here, so the refusal comes from the blank code alone.
    EXPECT_EQ(failure(c.get(), "select bvx_doc_refs.save_bill_file_type(null, ' ', 'pdf', null)").first, "BX401");
    // With an id given, the routine changes that row and returns the same id; null in its place
    // creates a new one.
    EXPECT_EQ(scalar(c.get(), "select bvx_doc_refs.save_bill_file_type(" + id + ", 'PDFX', 'xls', 'Таблица')"), id);
    EXPECT_EQ(scalar(c.get(), "select code || '|' || ext || '|' || description from bill_file_types where bill_file_type_id = " + id),
              "PDFX|xls|Таблица");
    EXPECT_EQ(failure(c.get(), "select bvx_doc_refs.save_bill_file_type(99899977, 'Y', 'pdf', null)").second,
              "Тип файла 99899977 не найден");

    // A stored file of the type keeps it.
    PGconnPtr su = connectTestDb();
    // The file row needs a document to belong to, so the test stops if the database holds none.
    const std::string bill = scalar(su.get(), "select min(bill_id) from bills");
    ASSERT_FALSE(bill.empty());
    // SQL receives '\x00', PostgreSQL's hex form for a single zero byte.
    exec(su.get(), "insert into bill_files (bill_id, bill_file_type_id, name, data) values (" + bill + ", " + id
                       + ", 'f.xls', '\\x00')");
    EXPECT_EQ(failure(c.get(), "call bvx_doc_refs.delete_bill_file_type(" + id + ")").second,
              "Есть файлы документов этого типа: удалить нельзя");
    // Once the file is gone the same delete call goes through, which shows that the file alone
    // held the type.
    exec(su.get(), "delete from bill_files where bill_file_type_id = " + id);
    exec(c.get(), "call bvx_doc_refs.delete_bill_file_type(" + id + ")");
    EXPECT_EQ(scalar(su.get(), "select count(*) from bill_file_types where bill_file_type_id = " + id), "0");
    // Deleting a type that no longer exists is an error, not a silent success.
    EXPECT_EQ(failure(c.get(), "call bvx_doc_refs.delete_bill_file_type(" + id + ")").first, "BX403");
}

TEST_F(DocumentReferences, TemplateParametersAndTheirLinksWithoutDuplicates)
{
    PGconnPtr c = loginAs(staff().editor, kPass);
    ASSERT_TRUE(c);
    EXPECT_EQ(failure(c.get(), "call bvx_doc_refs.save_template_param('<X>', null, null, null, null, null, null, null, null, null)").first,
              "BX405");
    exec(c.get(), "call bvx_doc_refs.save_template_param('T_CLIENT', 'clients', 'name', null, null, null, null, 'Клиент', null, null)");
    // The code is the key: a second save replaces the field and remark and adds the prefix,
    // leaving the one row read below.
    exec(c.get(), "call bvx_doc_refs.save_template_param('T_CLIENT', 'clients', 'code', null, null, '№', null, 'Код клиента', null, null)");
    PGconnPtr su = connectTestDb();
    EXPECT_EQ(scalar(su.get(), "select db_field || '|' || prefix || '|' || remark from template_params where templ_param_code = 'T_CLIENT'"),
              "code|№|Код клиента");
    // Any template and print code, then one print code: two links; the same link again stays one.
    for (int i = 0; i < 2; ++i) {
        // Four calls must leave two rows. Nulls count as distinct in an ordinary SQL unique
        // constraint, so the repeated links with nulls are the hard case: they have to be matched
        // as equal.
        exec(c.get(), "call bvx_doc_refs.link_template_param('T_CLIENT', null, null)");
        exec(c.get(), "call bvx_doc_refs.link_template_param('T_CLIENT', null, 'BILL')");
    }
    EXPECT_EQ(scalar(su.get(), "select count(*) from doc_template_params where templ_param_code = 'T_CLIENT'"), "2");
    EXPECT_EQ(failure(c.get(), "call bvx_doc_refs.link_template_param('T_NONE', null, null)").second,
              "Параметр шаблона T_NONE не найден");
    // The null template and the print code are matched together, so the link with both null stays
    // and the count drops from 2 to 1.
    exec(c.get(), "call bvx_doc_refs.unlink_template_param('T_CLIENT', null, 'BILL')");
    EXPECT_EQ(scalar(su.get(), "select count(*) from doc_template_params where templ_param_code = 'T_CLIENT'"), "1");
    EXPECT_EQ(failure(c.get(), "call bvx_doc_refs.unlink_template_param('T_CLIENT', null, 'BILL')").first, "BX407");
    // The code goes with its links.
    exec(c.get(), "call bvx_doc_refs.delete_template_param('T_CLIENT')");
    // The link with both null was still there before the delete, so zero here shows that the
    // routine removed it.
    EXPECT_EQ(scalar(su.get(), "select count(*) from doc_template_params where templ_param_code = 'T_CLIENT'"), "0");
    EXPECT_EQ(scalar(su.get(), "select count(*) from template_params where templ_param_code = 'T_CLIENT'"), "0");
}

// The view data dictionary as a staff login reads it: a described view with all its columns in
// position order under Oracle's type names, the stored descriptions merged in, and the
// dictionary written by administrators only.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

const char *kPassword = "View-dict-1";

// Creates the role over the test connection and then logs in as it, so the returned session
// carries the staff role's own rights. Callers assert that the result is not null before they
// query with it.
PGconnPtr staffLogin()
{
    const std::string role = roleName("viewdict");
    PGconnPtr admin = connectTestDb();
    createRole(admin.get(), role, kPassword);
    return loginAs(role, kPassword);
}

} // namespace

// The staff session is a second connection, so it sees only what the admin connection has already
// committed. That is why the views and descriptions are written before it reads.
TEST(ViewDictionary, DescribedViewListsEveryColumnWithCatalogueTypesAndItsDescriptions)
{
    PGconnPtr admin = connectTestDb();
    // One column for each type mapping: integer, numeric and boolean must all come back as NUMBER
    // with length 22, varchar(30) and char(2) keep their own lengths, the timestamp becomes DATE
    // with length 7, and text, which has no limit, becomes VARCHAR2 with 4000.
    exec(admin.get(), "create view brovix.dd_probe as select 1::integer as id, 'a'::varchar(30) as name, "
                      "localtimestamp(0) as made, 1.5::numeric as amount, 'x'::char(2) as code, true as flag, "
                      "'long'::text as note");
    exec(admin.get(), "create view brovix.dd_undescribed as select 1 as id");
    exec(admin.get(), "insert into dd_views (synonym_name, uk_column, seq_func, caption, form_caption) "
                      "values ('DD_PROBE', 'ID', 'dd_probe_next_id', 'Пробы', 'Проба')");
    // A description of a column the view no longer has is not shown.
    exec(admin.get(), "insert into dd_view_cols (synonym_name, column_name, caption, hint, width, is_hidden, "
                      "is_required) values ('DD_PROBE', 'NAME', 'Название', 'Как назвали', 20, 0, 1), "
                      "('DD_PROBE', 'NOTE', null, null, null, 1, 0), ('DD_PROBE', 'GONE', 'Нет', null, null, 0, 0)");

    PGconnPtr staff = staffLogin();
    ASSERT_TRUE(staff);
    // apply_proc was left out of the insert and is null. Joining a null with || makes the whole
    // string null, so coalesce turns it into the '-' seen in the expected text.
    EXPECT_EQ(scalar(staff.get(), "select synonym_name || '|' || uk_column || '|' || seq_func || '|' "
                                  "|| coalesce(apply_proc, '-') || '|' || caption || '|' || form_caption "
                                  "from i108_synonyms where synonym_name = 'DD_PROBE'"),
              "DD_PROBE|ID|dd_probe_next_id|-|Пробы|Проба");

    // PQgetvalue gives an empty string for null, so the nullable texts are read as '-' to tell the
    // two apart. Ordering by position lets the rows be compared by index.
    PGresultPtr r = exec(staff.get(),
                         "select synonym_name, column_name, position, data_type, data_length, nullable, "
                         "coalesce(caption, '-'), coalesce(hint, '-'), coalesce(width::text, '-'), is_available, "
                         "is_hidden, is_natural_compare, is_calculated, is_required "
                         "from i308_view_cols where synonym_name = 'DD_PROBE' order by synonym_name, position");
    // Columns without a stored description, such as ID, still get a row, with '-' for the texts
    // and 0 for the flags. NOTE has a description with null texts, and only its is_hidden 1 shows
    // through.
    const char *expected[][14] = {
        {"DD_PROBE", "ID", "1", "NUMBER", "22", "1", "-", "-", "-", "1", "0", "0", "0", "0"},
        {"DD_PROBE", "NAME", "2", "VARCHAR2", "30", "1", "Название", "Как назвали", "20", "1", "0", "0", "0", "1"},
        {"DD_PROBE", "MADE", "3", "DATE", "7", "1", "-", "-", "-", "1", "0", "0", "0", "0"},
        {"DD_PROBE", "AMOUNT", "4", "NUMBER", "22", "1", "-", "-", "-", "1", "0", "0", "0", "0"},
        {"DD_PROBE", "CODE", "5", "CHAR", "2", "1", "-", "-", "-", "1", "0", "0", "0", "0"},
        {"DD_PROBE", "FLAG", "6", "NUMBER", "22", "1", "-", "-", "-", "1", "0", "0", "0", "0"},
        {"DD_PROBE", "NOTE", "7", "VARCHAR2", "4000", "1", "-", "-", "-", "1", "1", "0", "0", "0"},
    };
    // This has to stop the test on a mismatch, because the loop below indexes the expected array
    // by the result's row count. An eighth row, for example one for GONE, would read past its end.
    ASSERT_EQ(PQntuples(r.get()), int(std::size(expected)));
    for (int row = 0; row < PQntuples(r.get()); ++row)
        for (int col = 0; col < 14; ++col)
            EXPECT_STREQ(PQgetvalue(r.get(), row, col), expected[row][col]) << "row " << row << ", column " << col;
}

// The name rule is tried as administrator and the write rights as staff, so each refusal can have
// only one cause.
TEST(ViewDictionary, NamesAreStoredInUpperCaseAndOnlyAdministratorsWriteThem)
{
    PGconnPtr admin = connectTestDb();
    // 23514 is PostgreSQL's check_violation: a lower-case name is refused, not converted.
    EXPECT_EQ(failure(admin.get(), "insert into dd_views (synonym_name) values ('lower_name')").first, "23514");
    PGconnPtr staff = staffLogin();
    ASSERT_TRUE(staff);
    // The programs call the functions and procedures the dictionary names.
    EXPECT_EQ(failure(staff.get(), "insert into dd_views (synonym_name, apply_proc) values ('LANGS', 'x')").first,
              "42501");
    // 42501 is insufficient_privilege. PostgreSQL checks it before it looks at rows, so the update
    // is refused even when the table is empty.
    EXPECT_EQ(failure(staff.get(), "update dd_view_cols set is_hidden = 1").first, "42501");
}

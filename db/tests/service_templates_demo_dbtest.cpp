// The writes of the service-input templates: a group name with sub-groups or services is removed
// only with its whole subtree (never leaving orphans) or refused; a copy keeps the nesting under
// new ids; a group name's parent belongs to its template and is not below it; the demo operator
// may keep templates, a stranger may not.
#include <gtest/gtest.h>

#include <string>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// These credentials serve the last test alone. Nothing here creates the login, so the test
// database must already hold it.
const char *kOperator = "ivanov", *kOperatorPassword = "Ivanov2026";

// Template 91801: A (91801) > B (91802) > C (91803), D (91804) at the top; services on A and C.
// Template 91802: E (91805).
const char *kFixture = R"(
insert into tmpl_headers (tmpl_header_id, name, note) values (91801, 'Офис', 'два уровня'), (91802, 'Другой', null);
insert into tmpl_sg_names (tmpl_sg_name_id, tmpl_header_id, par_tmpl_sg_name_id, name) values
  (91801, 91801, null, 'A'), (91802, 91801, 91801, 'B'), (91803, 91801, 91802, 'C'), (91804, 91801, null, 'D'),
  (91805, 91802, null, 'E');
insert into tmpl_details (tmpl_detail_id, tmpl_sg_name_id, service_type_id, plan_group_id, subtable_id, is_active)
select 91800 + g, g + 91800, (select min(service_type_id) from service_types), 7, null, 1
  from (values (1), (3)) v(g);
)";

// Each test gets its own connection and transaction. The fixture rows have fixed ids and are never
// committed, so the next test can insert the same ids again, and another connection cannot see
// them.
struct ServiceTemplates : ::testing::Test {
    PGconnPtr db = connectTestDb();
    void SetUp() override
    {
        exec(db.get(), "begin");
        exec(db.get(), kFixture);
    }
    // The result of the rollback is not looked at, only freed. A rollback is accepted even when a
    // failed statement has left the transaction aborted.
    void TearDown() override { PQclear(PQexec(db.get(), "rollback")); }
    // Runs a statement that should fail and returns its message, the second half of the pair.
    // PostgreSQL refuses further statements in a transaction after an error, so going back to the
    // savepoint is what lets the test continue. It also undoes the statement if it succeeded after
    // all.
    std::string refusal(const std::string &sql)
    {
        exec(db.get(), "savepoint s");
        auto f = failure(db.get(), sql);
        exec(db.get(), "rollback to savepoint s");
        return f.second;
    }
    // Group names of one template in alphabetical order, whatever their nesting. A template
    // without groups gives an empty string instead of NULL. The header is pasted into the SQL as
    // it is, so it must be a plain number.
    std::string names(const std::string &header)
    {
        return scalar(db.get(), "select coalesce(string_agg(name, ',' order by name), '') from tmpl_sg_names"
                                " where tmpl_header_id = " + header);
    }
};

} // namespace

TEST_F(ServiceTemplates, GroupWithContentGoesWithItsSubtreeOrIsRefused)
{
    // The two calls reach the same refusal for different reasons: B has no service of its own but
    // holds the sub-group C, while C has no sub-groups but holds service 91803.
    EXPECT_EQ(refusal("call bvx_srv_tmpl.delete_sg_name(91802, 0)"), "Группа содержит подгруппы или услуги");
    EXPECT_EQ(refusal("call bvx_srv_tmpl.delete_sg_name(91803, 0)"), "Группа содержит подгруппы или услуги");
    EXPECT_EQ(names("91801"), "A,B,C,D");

    exec(db.get(), "call bvx_srv_tmpl.delete_sg_name(91804, 0)"); // an empty leaf needs no asking
    // With 1 as the second argument the call takes B and, below it, C. D went by the call before,
    // so A alone is left of the four.
    exec(db.get(), "call bvx_srv_tmpl.delete_sg_name(91802, 1)");
    EXPECT_EQ(names("91801"), "A");
    // Service 91803 hung on C and must go with it; 91801 hangs on A, which was not touched.
    EXPECT_EQ(scalar(db.get(), "select string_agg(tmpl_detail_id::text, ',') from tmpl_details where tmpl_detail_id in (91801, 91803)"),
              "91801");
    // Looks for orphans over the whole table: groups whose parent id is set but leads to no row.
    EXPECT_EQ(scalar(db.get(), "select count(*) from tmpl_sg_names s where par_tmpl_sg_name_id is not null"
                               " and not exists (select 1 from tmpl_sg_names p where p.tmpl_sg_name_id = s.par_tmpl_sg_name_id)"),
              "0");
    EXPECT_EQ(names("91802"), "E");
}

TEST_F(ServiceTemplates, CopyKeepsNestingUnderNewIds)
{
    // A line's method, its parameters, precision, cost and copy flag go with the copy as they are.
    exec(db.get(), "select bvx_srv_tmpl.save_detail(91801, 91801, (select min(service_type_id) from service_types), 7, null, 1,"
                   " 2, 'k=1.5', 0, 150.2500, 0)");
    // The new template's id comes back as text and is pasted into the queries below, so they read
    // the copy and not the source.
    const std::string id = scalar(db.get(), "select bvx_srv_tmpl.copy_template(91801, 'Офис (копия)')");
    EXPECT_EQ(scalar(db.get(), "select name || '|' || note from tmpl_headers where tmpl_header_id = " + id), "Офис (копия)|два уровня");
    // Each copied group: its parent's name, the number of its services; no id of the source.
    EXPECT_EQ(scalar(db.get(),
                     "select string_agg(s.name || '<' || coalesce(p.name, '-') || ':' ||"
                     " (select count(*) from tmpl_details d where d.tmpl_sg_name_id = s.tmpl_sg_name_id), ',' order by s.name)"
                     " from tmpl_sg_names s left join tmpl_sg_names p on p.tmpl_sg_name_id = s.par_tmpl_sg_name_id"
                     " where s.tmpl_header_id = " + id),
              "A<-:1,B<A:0,C<B:1,D<-:0");
    // The check by names would also pass if a copied group still pointed to the source's parent,
    // since the names are equal. Here such a link shows up, as the parent's template would be
    // 91801 and not the new one.
    EXPECT_EQ(scalar(db.get(), "select count(*) from tmpl_sg_names s join tmpl_sg_names p on p.tmpl_sg_name_id = s.par_tmpl_sg_name_id"
                               " where s.tmpl_header_id = " + id + " and p.tmpl_header_id <> s.tmpl_header_id"),
              "0");
    EXPECT_EQ(scalar(db.get(), "select count(*) from tmpl_details d join tmpl_sg_names s using (tmpl_sg_name_id)"
                               " where s.tmpl_header_id = " + id + " and d.plan_group_id = 7"),
              "2");
    // Sorted by group name, the line of A comes first with the values saved above, then that of C
    // with its unset fields as '-'. A precision of 0 therefore stays distinct from none. The
    // fixture does not name do_copy, so the last 1 is what the table itself supplies.
    EXPECT_EQ(scalar(db.get(), "select string_agg(coalesce(d.discount_method_id::text, '-') || '|' || coalesce(d.discount_method_params, '-')"
                               " || '|' || coalesce(d.round_len::text, '-') || '|' || coalesce(d.qty_sum::text, '-') || '|' || d.do_copy,"
                               " ',' order by s.name) from tmpl_details d join tmpl_sg_names s using (tmpl_sg_name_id)"
                               " where s.tmpl_header_id = " + id),
              "2|k=1.5|0|150.2500|0,-|-|-|-|1");
    EXPECT_EQ(names("91801"), "A,B,C,D");
}

TEST_F(ServiceTemplates, GroupNamesAndHeadersAreChecked)
{
    struct Case { const char *name, *sql, *message; };
    // Each message is compared whole. In the first case the parent 91805 is E of template 91802,
    // while the group is saved into 91801. In the second, A would go under C, whose parents run C,
    // B, A and so lead back to A. In the last, 11 is one past the upper limit of 10.
    const Case cases[] = {
        {"parent of another template", "select bvx_srv_tmpl.save_sg_name(null, 91801, 91805, null, 'X', null, null, null, null, null, 1)",
         "Родительская группа не принадлежит шаблону"},
        {"below its own sub-group", "select bvx_srv_tmpl.save_sg_name(91801, 91801, 91803, null, 'A', null, null, null, null, null, 1)",
         "Группа не может быть вложена в свою подгруппу"},
        {"blank group name", "select bvx_srv_tmpl.save_sg_name(null, 91801, null, null, '  ', null, null, null, null, null, 1)",
         "Укажите \"Название\""},
        {"blank template name", "select bvx_srv_tmpl.save_header(91801, ' ', null)", "Укажите название"},
        {"service without type", "select bvx_srv_tmpl.save_detail(null, 91801, 0, null, null, 1)", "Укажите \"Тип услуги\""},
        {"unknown method", "select bvx_srv_tmpl.save_detail(91801, 91801, (select min(service_type_id) from service_types),"
                           " null, null, 1, -5, null, null, null, 1)", "Метод расчета не найден"},
        {"precision out of range", "select bvx_srv_tmpl.save_detail(91801, 91801, (select min(service_type_id) from service_types),"
                                   " null, null, 1, 2, null, 11, null, 1)", "Точность округления должна быть от -10 до 10 знаков"},
    };
    // Each case is rolled back to its savepoint, so none depends on the ones before it. The case
    // name is printed with a mismatch.
    for (const Case &c : cases)
        EXPECT_EQ(refusal(c.sql), c.message) << c.name;

    // Moving a group under a group of its own level is fine; a package period without a package is not kept.
    exec(db.get(), "select bvx_srv_tmpl.save_sg_name(91802, 91801, 91804, 'T', ' B2 ', null, null, null, '2027-01-01', null, 0)");
    // B is now under D, its name has lost the outer spaces, and the start date passed without a
    // package has become NULL. That column needs coalesce, because one NULL would turn the whole
    // joined string into NULL.
    EXPECT_EQ(scalar(db.get(), "select name || '|' || par_tmpl_sg_name_id || '|' || is_active || '|' || coalesce(tp_begin_dt::text, '-')"
                               " from tmpl_sg_names where tmpl_sg_name_id = 91802"),
              "B2|91804|0|-");

    // Parameters without a method mean nothing and are not kept.
    exec(db.get(), "select bvx_srv_tmpl.save_detail(91801, 91801, (select min(service_type_id) from service_types), 7, null, 1,"
                   " null, 'k=1', null, null, 1)");
    EXPECT_EQ(scalar(db.get(), "select coalesce(discount_method_params, '-') from tmpl_details where tmpl_detail_id = 91801"), "-");
}

TEST_F(ServiceTemplates, DemoOperatorKeepsTemplatesAStrangerMayNot)
{
    // A second connection, apart from the fixture's. It sees none of the uncommitted fixture rows,
    // so the operator builds a template from nothing.
    PGconnPtr op = loginAs(kOperator, kOperatorPassword);
    ASSERT_TRUE(op);
    exec(op.get(), "begin");
    const std::string id = scalar(op.get(), "select bvx_srv_tmpl.save_header(null, ' Дача ', 'летний')");
    const std::string g = scalar(op.get(), "select bvx_srv_tmpl.save_sg_name(null, " + id + ", null, null, 'Телефон', null, null, null, null, null, 1)");
    scalar(op.get(), "select bvx_srv_tmpl.save_detail(null, " + g + ", (select min(service_type_id) from service_types), null, null, 1)");
    EXPECT_EQ(scalar(op.get(), "select name from tmpl_headers where tmpl_header_id = " + id), "Дача");
    // The template still has a group with a service in it; deleting the header must take them
    // along without a separate request.
    exec(op.get(), "call bvx_srv_tmpl.delete_header(" + id + ")");
    EXPECT_EQ(scalar(op.get(), "select count(*) from tmpl_sg_names where tmpl_header_id = " + id), "0");
    exec(op.get(), "rollback");

    StaffLogin stranger = createStaffLogin("tmpl_stranger", "Stranger-2026", "Посторонний");
    PGconnPtr s = loginAs(stranger.role, "Stranger-2026");
    ASSERT_TRUE(s);
    // No transaction is open on this connection, so the first refusal does not block the second
    // statement. The letter in brackets differs by action: C for saving a new template, E for
    // deleting a group.
    EXPECT_EQ(failure(s.get(), "select bvx_srv_tmpl.save_header(null, 'X', null)").second, "Недостаточно прав: service_templates (C)");
    // Group 91801 exists only inside the fixture's open transaction and is invisible here. The
    // answer is still about rights, not about a group that cannot be found.
    EXPECT_EQ(failure(s.get(), "call bvx_srv_tmpl.delete_sg_name(91801, 1)").second, "Недостаточно прав: service_templates (E)");
}

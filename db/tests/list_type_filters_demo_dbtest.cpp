// The filter of a list type reaches SQL only as the tokens it parses into: columns of its table,
// constants, placeholders, operators and a few keywords. A function call or a subquery in it is
// refused before any planner sees it, whoever asks: the operator calling the check himself, or
// the administrator saving a list type (whose save writes as the owner).
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

const char *kOperator = "ivanov", *kOperatorPassword = "Ivanov2026";
const char *kAdmin = "petrov", *kAdminPassword = "Petrov2026";

class ListTypeFilters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        su = connectTestDb();
        // A function of the schema that staff may call and that the planner folds (immutable):
        // if it ever ran during a check, its error would name the role it ran as.
        exec(su.get(), "create or replace function brovix.t_ltf_probe() returns bigint language plpgsql immutable "
                       "as $$ begin raise exception 'probe ran as %', current_user; end $$");
        exec(su.get(), "grant execute on function brovix.t_ltf_probe() to brovix_staff");
        op = loginAs(kOperator, kOperatorPassword);
        admin = loginAs(kAdmin, kAdminPassword);
        ASSERT_TRUE(op && admin);
    }
    void TearDown() override
    {
        if (su) {
            exec(su.get(), "delete from list_type_codes where value_type_code like 'T_LTF%'");
            exec(su.get(), "drop function if exists brovix.t_ltf_probe()");
        }
    }

    std::string check(PGconn *c, const std::string &filter)
    {
        return failure(c, "select bvx_list_types.check_lookup('personal', 'personal_id', 'last_name', "
                              + lit(c, filter) + ")")
            .second;
    }

    PGconnPtr su, op, admin;
};

TEST_F(ListTypeFilters, CallsAndSubqueriesInAFilterAreRefusedBeforeThePlannerSeesThem)
{
    struct TCase {
        const char *filter, *message;
    } refused[] = {
        {"personal_id = t_ltf_probe()", "Ошибка в фильтре: вызов функции t_ltf_probe недопустим"},
        {"personal_id = brovix.t_ltf_probe()", "Ошибка в фильтре: column \"brovix\" does not exist"},
        {"personal_id = \"t_ltf_probe\" ()", "Ошибка в фильтре: вызов функции t_ltf_probe недопустим"},
        {"personal_id in (select personal_id from pincodes)", "Ошибка в фильтре: column \"select\" does not exist"},
        {"exists (select 1 from bvx_private_settings)", "Ошибка в фильтре: вызов функции exists недопустим"},
        {"personal_id = t_ltf_probe ( )", "Ошибка в фильтре: вызов функции t_ltf_probe недопустим"},
        {"personal_id::text = '1'", "Ошибка в фильтре: недопустимый символ \":\""},
        {"last_name = $q$x$q$", "Ошибка в фильтре: недопустимый символ \"$\""},
        {"last_name = E'\\x41'", "Ошибка в фильтре: column \"e\" does not exist"},
        {"personal_id = (t_ltf_probe())", "Ошибка в фильтре: вызов функции t_ltf_probe недопустим"},
        {"1=1) or (t_ltf_probe() = 1", "Фильтр должен быть одним условием"},
        {"personal_id > 0; select t_ltf_probe()", "Фильтр должен быть одним условием"},
    };
    for (PGconn *c : {op.get(), admin.get()})
        for (const TCase &t : refused)
            EXPECT_EQ(check(c, t.filter), t.message) << t.filter;
    // Saved by the administrator, the save writing as the owner: refused the same way.
    EXPECT_EQ(failure(admin.get(), "select bvx_list_types.save(null, 'T_LTF1', 'x', 'personal', 'personal_id', "
                                   "'last_name', 'personal_id = t_ltf_probe()', 0)")
                  .second,
              "Ошибка в фильтре: вызов функции t_ltf_probe недопустим");
    EXPECT_EQ(scalar(su.get(), "select count(*) from list_type_codes where value_type_code like 'T_LTF%'"), "0");
}

TEST_F(ListTypeFilters, ValidFiltersPassAndAreStoredAsTheirTokens)
{
    // The operator may check a filter on a table he reads; the planner checks the types.
    struct TCase {
        const char *filter, *message;
    } cases[] = {
        {"user_active = 1", ""},
        {"personal_id > 0 and (last_name like 'Ив%' or first_name is not null)", ""},
        {"personal_id in (1, 2, 3) and user_login <> 'IVANOV'", ""},
        {"personal_group_id = {?personal_group_id} or personal_group_id is null", ""},
        {"not (personal_id between 1 and 10)", ""},
        {"personal_id > 'abc'", "Ошибка в фильтре: invalid input syntax for type bigint: \"abc\""},
        {"nope = 1", "Ошибка в фильтре: column \"nope\" does not exist"},
    };
    for (const TCase &t : cases)
        EXPECT_EQ(check(op.get(), t.filter), t.message) << t.filter;

    // What is stored is the filter rebuilt from its tokens, which the programs run as it is.
    exec(admin.get(), "select bvx_list_types.save(null, 'T_LTF2', 'Сотрудники', 'personal', 'personal_id', "
                      "'last_name;first_name', " + lit(admin.get(), "PERSONAL_ID>0 and \"last_name\" like 'O''Brien%' "
                                                                     "and personal_group_id = {?group_id}") + ", 0)");
    EXPECT_EQ(scalar(su.get(), "select lk_filter from list_type_codes where value_type_code = 'T_LTF2'"),
              "personal_id > 0 and last_name like 'O''Brien%' and personal_group_id = {?group_id}");
    // Saving it again changes nothing.
    exec(admin.get(), "select bvx_list_types.save('T_LTF2', 'T_LTF2', 'Сотрудники', 'personal', 'personal_id', "
                      "'last_name;first_name', (select lk_filter from list_type_codes where value_type_code = 'T_LTF2'), 0)");
    EXPECT_EQ(scalar(su.get(), "select lk_filter from list_type_codes where value_type_code = 'T_LTF2'"),
              "personal_id > 0 and last_name like 'O''Brien%' and personal_group_id = {?group_id}");
}

} // namespace

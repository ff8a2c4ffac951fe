// Value-calculation methods rate every charge that uses them: a staff member writes them only
// through their routines and only with the right given to him; with no right set he writes
// nothing, neither by the routines nor by a statement of his own.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

#include <string>

using namespace bvxtest;

namespace {

const char *kPass = "Methods-pass1";

// Works over two committed connections: su prepares rows and reads results back, op is the staff
// member whose attempts are tested. Nothing rolls back by itself, so SetUp clears what an earlier
// run may have left and TearDown deletes by fixed id, name prefix and group.
class DiscountMethodRights : public ::testing::Test
{
protected:
    void SetUp() override
    {
        su = connectTestDb();
        role = roleName("dm_rater");
        createRole(su.get(), role, kPass);
        // The login is matched in upper case; a leftover row has to go before addPerson adds this
        // person.
        exec(su.get(), "delete from personal where user_login = upper(" + lit(su.get(), role) + ")");
        group = scalar(su.get(), "insert into personal_groups (name) values (" + lit(su.get(), "Тарификаторы-" + role)
                                     + ") returning personal_group_id");
        addPerson(su.get(), role, "Методов", std::stoi(group));
        exec(su.get(), "delete from discount_methods where discount_method_id = 96101");
        // One method with one operator, whose b_value of 10 is what the refused update to 99 must
        // leave in place.
        exec(su.get(), "insert into discount_methods (discount_method_id, name, discount_type) values (96101, 'Шаг', 'S');"
                       "insert into discount_details (discount_detail_id, discount_method_id, discount_func, value_from, "
                       "value_to, b_value) values (96111, 96101, 'P', 0, -1, 10)");
        // Logged in before any right exists, so the same session later shows that a right counts
        // without a new login.
        op = loginAs(role, kPass);
        ASSERT_TRUE(op);
    }
    void TearDown() override
    {
        // gtest calls TearDown even after a fatal failure in SetUp, so the connection may not be
        // there.
        if (!su)
            return;
        exec(su.get(), "delete from app_sec where personal_group_id = " + group);
        // The id save_method hands out isn't known beforehand, so its row is found by the name
        // prefix.
        exec(su.get(), "delete from discount_methods where discount_method_id = 96101 or name like 'Новый метод%'");
    }
    void Give(char verb)
    {
        // Verbs are the letters the refusals show in brackets: C, E, D. Being an insert from a
        // select, it adds nothing and raises no error if the object isn't registered.
        exec(su.get(), "insert into app_sec (personal_group_id, obj_id, verb, permission) select " + group + ", o.obj_id, '"
                           + std::string(1, verb) + "', 1 from app_sec_objects o "
                           "where o.obj_code = 'discount_methods' and o.application_id is null");
    }
    // A snapshot that an insert, a rename or a delete from the test would each change; read
    // through su, so op's rights don't affect it.
    std::string methods() { return scalar(su.get(), "select string_agg(name, ',' order by discount_method_id) from discount_methods "
                                                    "where discount_method_id = 96101 or name like 'Новый метод%'"); }

    PGconnPtr su, op;
    std::string role, group;
};

} // namespace

TEST_F(DiscountMethodRights, WithoutARightNothingIsWrittenAndWithItOnlyTheRoutinesWrite)
{
    // A direct statement fails with PostgreSQL's 42501, a routine with BX010. save_method needs C
    // when its id is null and E when an id is passed.
    struct Attempt
    {
        const char *what, *sql, *state, *message;
    } refused[] = {
        {"insert a method", "insert into discount_methods (discount_method_id, name, discount_type) "
                            "values (96102, 'Новый метод', 'S')",
         "42501", "Недостаточно прав: discount_methods (C)"},
        {"rename a method", "update discount_methods set name = 'Новый метод' where discount_method_id = 96101", "42501",
         "Недостаточно прав: discount_methods (E)"},
        {"delete a method", "delete from discount_methods where discount_method_id = 96101", "42501",
         "Недостаточно прав: discount_methods (D)"},
        {"change an operator", "update discount_details set b_value = 99 where discount_detail_id = 96111", "42501",
         "Недостаточно прав: discount_details (E)"},
        {"save a method", "select bvx_tariff.save_method(null, 'Новый метод', 'S', null, null)", "BX010",
         "Недостаточно прав: discount_methods (C)"},
        {"rename through the routine", "select bvx_tariff.save_method(96101, 'Новый метод', 'S', null, null)", "BX010",
         "Недостаточно прав: discount_methods (E)"},
        {"delete through the routine", "call bvx_tariff.delete_method(96101)", "BX010",
         "Недостаточно прав: discount_methods (D)"},
    };
    const std::string before = methods();
    // Also proves that no prefixed row was left over before the attempts start.
    ASSERT_EQ(before, "Шаг");
    for (const Attempt &a : refused) {
        const auto f = failure(op.get(), a.sql);
        EXPECT_EQ(f.first, a.state) << a.what;
        EXPECT_EQ(f.second, a.message) << a.what;
        // Compared after every attempt, so a write is pinned to the statement that made it.
        EXPECT_EQ(methods(), before) << a.what;
    }
    // methods() sees names only, so the operator's value needs its own check.
    EXPECT_EQ(scalar(su.get(), "select b_value::text from discount_details where discount_detail_id = 96111"), "10");

    // Given the rights, the routines write; his own statements are still refused.
    Give('C');
    Give('E');
    // The new id comes back as text and is spliced into the later queries.
    const std::string id = scalar(op.get(), "select bvx_tariff.save_method(null, 'Новый метод', 'S', null, null)");
    EXPECT_EQ(scalar(su.get(), "select name || ':' || discount_type from discount_methods where discount_method_id = " + id),
              "Новый метод:S");
    exec(op.get(), "select bvx_tariff.save_method(96101, 'Шаг 2', 'S', null, null)");
    EXPECT_EQ(scalar(su.get(), "select name from discount_methods where discount_method_id = 96101"), "Шаг 2");
    EXPECT_EQ(failure(op.get(), "update discount_methods set name = 'Шаг 3' where discount_method_id = 96101").first, "42501");
    EXPECT_EQ(failure(op.get(), "insert into discount_methods (discount_method_id, name, discount_type) "
                                "values (96103, 'Новый метод 3', 'S')").first,
              "42501");
    // The delete is a right of its own.
    EXPECT_EQ(failure(op.get(), "call bvx_tariff.delete_method(" + id + ")").first, "BX010");
    // The error code alone wouldn't show that the row survived.
    EXPECT_EQ(scalar(su.get(), "select count(*) from discount_methods where discount_method_id = " + id), "1");
}

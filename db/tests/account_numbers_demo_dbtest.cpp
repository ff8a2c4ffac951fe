// Account numbers: an account saved without a number gets the next one of the configured mask,
// from any staff session, never one another account already carries; a typed number is kept and
// without a mask an account may stay without one.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

std::string Insert(PGconn *c, const std::string &client, const std::string &name)
{
    return scalar(c, "insert into accounts (client_id, account_cat, currency, name) values (" + client + ", 'D', 'RUB', "
                         + name + ") returning coalesce(name, '<null>')");
}

} // namespace

TEST(AccountNumbers, AnAccountWithoutANumberGetsTheNextFreeOneOfTheMask)
{
    PGconnPtr su = connectTestDb();
    const std::string client = scalar(su.get(), "select client_id from clients where export_code = 'EX-2001'");
    exec(su.get(), "update global_params set value = 'Д{yy}-{####}' where param_code = 'account_number_mask'");
    const std::string yy = scalar(su.get(), "select to_char(localtimestamp, 'YY')");
    const std::string next = scalar(su.get(), "select case when is_called then last_value + 1 else last_value end from accounts_number_seq");
    const auto number = [&](long long v) {
        std::string s = std::to_string(v);
        return "Д" + yy + "-" + std::string(s.size() < 4 ? 4 - s.size() : 0, '0') + s;
    };
    // The number after the next one is taken by hand already: it is skipped.
    EXPECT_EQ(Insert(su.get(), client, "'" + number(std::stoll(next) + 1) + "'"), number(std::stoll(next) + 1));
    EXPECT_EQ(Insert(su.get(), client, "null"), number(std::stoll(next)));
    EXPECT_EQ(Insert(su.get(), client, "'  '"), number(std::stoll(next) + 2));
    EXPECT_EQ(Insert(su.get(), client, "'СЧ-руками'"), "СЧ-руками");

    // A staff member's account is numbered as well.
    const StaffLogin clerk = createStaffLogin("accnum", "Pw-accnum-1", "Номеров");
    exec(su.get(), "update personal set personal_group_id = (select personal_group_id from personal_groups where name = "
                   "'Администраторы') where user_login = upper('" + clerk.role + "')");
    PGconnPtr staff = loginAs(clerk.role, "Pw-accnum-1");
    ASSERT_TRUE(staff);
    EXPECT_EQ(Insert(staff.get(), client, "null"), number(std::stoll(next) + 3));

    // A mask without a counter still gives numbers that differ.
    exec(su.get(), "update global_params set value = 'ЛС' where param_code = 'account_number_mask'");
    const std::string a = Insert(su.get(), client, "null"), b = Insert(su.get(), client, "null");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind("ЛС", 0), 0u) << a;

    // Without a mask the account keeps no number.
    exec(su.get(), "delete from global_params where param_code = 'account_number_mask'");
    EXPECT_EQ(Insert(su.get(), client, "null"), "<null>");
}

// The phone codes of the code chooser against the test database: the tree's parents and the
// text a code without a name shows.
#include "zones/data/phone_code_choices.h"

#include "base/db_connection.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <algorithm>

// Adds a named parent code and a nameless child, then checks how PhoneCodeChoices returns the two.
TEST(PhoneCodeChoices, ParentsAndNamesOfTheTree)
{
    auto pg = bvxtest::connectTestDb();
    // The conflict clause lets the test run again over rows that are still there, since it does
    // not delete them.
    bvxtest::exec(pg.get(), R"(
insert into phone_codes (phone_code_id, full_phone_code, phone_code_name, par_phone_code_id, phone_code) values
  (9741, '79', 'Выбор мобильные', null, '79'), (9742, '7903', null, 9741, '03') on conflict do nothing;
)");
    auto c = bvxtest::makeConn();
    QList<TPhoneCodeChoiceRow> codes = PhoneCodeChoices(c.get());
    // The function returns every code in the table, so all but the two ids are dropped. The order
    // stays, with 79 before 7903, which the indexes below rely on.
    codes.erase(std::remove_if(codes.begin(), codes.end(), [](const TPhoneCodeChoiceRow &R) { return R.Id < 9741 || R.Id > 9742; }),
                codes.end());
    ASSERT_EQ(codes.size(), 2);
    EXPECT_EQ(codes[0].Id, 9741);
    EXPECT_EQ(codes[0].ParentId, 0);
    EXPECT_EQ(codes[0].Name, QStringLiteral("Выбор мобильные"));
    EXPECT_EQ(codes[1].ParentId, 9741);
    EXPECT_EQ(codes[1].Name, QStringLiteral("7903")) << "a code without a name shows its full code";
    EXPECT_EQ(codes[1].Code, QStringLiteral("03"));
    EXPECT_EQ(codes[1].FullCode, QStringLiteral("7903"));
}

// Every item of bxBilling's menus does something a user sees (menu_walk.h).
#include "data_module.h"

#include "program_walk.h"

#include <gtest/gtest.h>

namespace {

class BillingMenus : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterBillingClasses();
    }
};

} // namespace

TEST_F(BillingMenus, NoMenuItemDoesNothing)
{
    bvxtest::ExpectNoDeadItems(bvxtest::WalkProgram<TDM>(QStringLiteral("bxBilling")));
}

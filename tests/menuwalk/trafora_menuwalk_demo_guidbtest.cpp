// Every item of bxTrafora's menus does something a user sees (menu_walk.h).
#include "data_module.h"

#include "program_walk.h"

#include <gtest/gtest.h>

namespace {

class TraforaMenus : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterStatisticsClasses();
    }
};

} // namespace

TEST_F(TraforaMenus, NoMenuItemDoesNothing)
{
    bvxtest::ExpectNoDeadItems(bvxtest::WalkProgram<TDM>(QStringLiteral("bxTrafora")));
}

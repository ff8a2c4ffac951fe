// Every item of bxWinService's menus does something a user sees (menu_walk.h).
#include "data_module.h"

#include "program_walk.h"

#include <gtest/gtest.h>

namespace {

class WinServiceMenus : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterWorkerClasses();
    }
};

} // namespace

TEST_F(WinServiceMenus, NoMenuItemDoesNothing)
{
    bvxtest::ExpectNoDeadItems(bvxtest::WalkProgram<TDM>(QStringLiteral("bxWinService")));
}

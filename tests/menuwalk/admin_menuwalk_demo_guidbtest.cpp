// Every item of bxAdmin's menus does something a user sees (menu_walk.h).
#include "data_module.h"
#include "main_window.h"
#include "shell/splash.h"
#include "ui/class_registry.h"
#include "program_walk.h"

#include <gtest/gtest.h>

namespace {

class AdminMenus : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterAdminClasses();
        TbvxClassRegistry::Register<TfrmSplash>(QStringLiteral("TfrmSplash"));
    }
};

} // namespace

TEST_F(AdminMenus, NoMenuItemDoesNothing)
{
    bvxtest::ExpectNoDeadItems(bvxtest::WalkProgram<TDM>(QStringLiteral("bxAdmin")));
}

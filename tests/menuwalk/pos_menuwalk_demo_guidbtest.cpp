// Every item of bxPos's menus does something a user sees (menu_walk.h).
#include "data_module.h"
#include "main_window.h"

#include "program_walk.h"

#include <gtest/gtest.h>

namespace {

class PosMenus : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterFinanceClasses();
    }
};

} // namespace

TEST_F(PosMenus, NoMenuItemDoesNothing)
{
    // A client is chosen before each item: the refresh reads the client's pages.
    bvxtest::ExpectNoDeadItems(bvxtest::WalkProgram<TDM>(QStringLiteral("bxPos"), [](bvxtest::TMenuWalker &W) {
        auto su = bvxtest::connectTestDb();
        const qint64 client = std::stoll(bvxtest::scalar(su.get(), "select min(client_id) from clients"));
        W.BeforeItem = [client](const QString &) {
            auto *main = qobject_cast<TfrmMain *>(frmMain.data());
            if (main && main->ClientID() != client)
                main->GoToClient(client);
        };
    }));
}

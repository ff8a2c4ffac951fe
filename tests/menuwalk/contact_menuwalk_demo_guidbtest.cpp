// Every item of bxContact's menus does something a user sees (menu_walk.h).
#include "data_module.h"
#include "main_window.h"

#include "program_walk.h"

#include <gtest/gtest.h>

namespace {

class ContactMenus : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterContactClasses();
    }
};

} // namespace

TEST_F(ContactMenus, NoMenuItemDoesNothing)
{
    // A client is chosen before each item: the refresh reads the client's pages.
    bvxtest::ExpectNoDeadItems(bvxtest::WalkProgram<TDM>(QStringLiteral("bxContact"), [](bvxtest::TMenuWalker &W) {
        auto su = bvxtest::connectTestDb();
        const qint64 client = std::stoll(bvxtest::scalar(su.get(), "select min(client_id) from clients"));
        W.BeforeItem = [client](const QString &) {
            auto *main = qobject_cast<TfrmContactMain *>(frmMain.data());
            if (main && main->ClientID() != client)
                main->GoToClient(client);
        };
    }));
}

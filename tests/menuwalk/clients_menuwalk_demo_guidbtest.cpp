// Every item of bxClients's menus does something a user sees (menu_walk.h).
#include "data_module.h"
#include "main_window.h"
#include "register_classes.h"
#include "script_functions.h"
#include "session/address_session.h"
#include "program_walk.h"

#include <gtest/gtest.h>

namespace {

class ClientsMenus : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterClientsClasses();
        InstallSessionAddressServices();
        RegisterClientsScriptFunctions();
    }
};

} // namespace

TEST_F(ClientsMenus, NoMenuItemDoesNothing)
{
    // A client is chosen before each item (the window closes its client tabs when it closes), as
    // the client commands need one and the refresh reads its tabs.
    bvxtest::ExpectNoDeadItems(bvxtest::WalkProgram<TDM>(QStringLiteral("bxClients"), [](bvxtest::TMenuWalker &W) {
        auto su = bvxtest::connectTestDb();
        const qint64 client = std::stoll(bvxtest::scalar(su.get(), "select min(client_id) from clients"));
        W.BeforeItem = [client](const QString &) {
            auto *main = qobject_cast<TfrmMain *>(frmMain.data());
            if (main && (main->ClientID() != client || main->Frames().empty()))
                main->GoToClient(client);
        };
    }));
}

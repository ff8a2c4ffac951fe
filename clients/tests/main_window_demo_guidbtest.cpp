// The clients main window with the program's own frames over the demo database: a search in the
// client list makes its client current in the tabs, and the card and the contracts workspace
// show that client.
#include "client_info_frame.h"
#include "client_list_frame.h"
#include "contracts_list.h"
#include "contracts_workspace.h"
#include "group_wires_frame.h"
#include "main_window.h"
#include "services_frame.h"
#include "register_classes.h"

#include "client_search_fixture.h"

#include "containers/data_container.h"
#include "containers/record_sets.h"

#include "shots.h"

#include <QApplication>
#include <QTabWidget>

namespace {

class MainWindowDemo : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("srch_use_delay"), false);
        RegisterClientsClasses();
        window = std::make_unique<TfrmMain>();
        frmMain = window.get();
        window->resize(1100, 640);
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        window.reset();
        DemoDatabaseTest::TearDown();
    }
    void ShowTab(const char *Sheet)
    {
        for (int i = 0; i < window->tcFrames->count(); ++i)
            if (window->tcFrames->widget(i)->objectName() == QLatin1String(Sheet))
                window->tcFrames->setCurrentIndex(i);
        QApplication::processEvents();
    }
    std::unique_ptr<TfrmMain> window;
};

TEST_F(MainWindowDemo, AFoundClientIsShownInTheCardAndTheContracts)
{
    ASSERT_NE(window->ClientList(), nullptr);
    window->ClientList()->SetSearchFlags(QStringLiteral("c"));
    window->ClientList()->SetSearchStr(QStringLiteral("Ромашка"));
    QApplication::processEvents();
    ASSERT_GT(window->ClientList()->FoundClientsCount(), 0);
    const qint64 romashka = DemoClient("EX-2001");
    auto *list = qobject_cast<TframeClientList *>(window->frameClientList);
    ASSERT_NE(list, nullptr);
    list->GoToClient(romashka, true);
    QApplication::processEvents();
    EXPECT_EQ(window->ClientID(), romashka);
    // The caption names the current client.
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("[%1]").arg(list->ClientName()))) << qPrintable(window->windowTitle());
    EXPECT_FALSE(list->ClientName().isEmpty());

    auto *card = qobject_cast<TframeClientInfo *>(window->FindFrame(QStringLiteral("TframeClientInfo")));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->SavedLastHTML().contains(QStringLiteral("Ромашка"))) << qPrintable(card->SavedLastHTML().left(400));
    bvxtest::SaveShot(window.get(), QStringLiteral("clients_main_window_card"));

    ShowTab("tsContracts");
    auto *contracts = qobject_cast<TframeClientContracts *>(window->FindFrame(QStringLiteral("TframeClientContracts")));
    ASSERT_NE(contracts, nullptr);
    // The lower panes share tabs: only the pane of the current tab shows.
    EXPECT_NE(contracts->frameServices->isVisible(), contracts->frameWires->isVisible());
    EXPECT_EQ(window->frameClientContracts(), contracts);
    // The report scripts read the current rows of the panes through the window.
    EXPECT_EQ(window->GetCurrentContractID(), 0) << "no row is current yet";
    TswDataFrame *pane = contracts->frameContracts;
    ASSERT_NE(pane->Container(), nullptr);
    ASSERT_GT(pane->Container()->Records()->RecordCount(), 0);
    pane->SetCurrentRecord(*pane->Container()->Records()->begin());
    QApplication::processEvents();
    const qint64 contract = window->GetCurrentContractID();
    EXPECT_GT(contract, 0);
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(bvxtest::scalar(c.get(), "select client_id from client_contracts where contract_id = " + std::to_string(contract)),
              std::to_string(romashka));
    bvxtest::SaveShot(window.get(), QStringLiteral("clients_main_window_contracts"));
}

} // namespace

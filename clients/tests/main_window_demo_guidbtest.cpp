// The clients main window with the program's own frames over the demo database: a search in the
// client list makes its client current in the tabs, and the card and the contracts workspace
// show that client.
#include "clientcard/all_clients.h"
#include "clientcard/client_info_frame.h"
#include "clientcard/client_list_frame.h"
#include "contracts/contracts_list.h"
#include "contracts/contracts_workspace.h"
#include "resources/group_wires_frame.h"
#include "main_window.h"
#include "contracts/services_frame.h"
#include "contracts/service_groups_frame.h"
#include "message_boxes.h"
#include "resources/wire_search.h"
#include "register_classes.h"
#include "requests/client_files_screens.h"
#include "requests/older_complaints_screens.h"
#include "requests/requests_screens.h"
#include "parameters/custom_params_filter.h"
#include "parameters/entity_search_frame.h"
#include "ui/data_form.h"

#include "client_search_fixture.h"

#include "containers/data_container.h"
#include "ui/actions.h"
#include "containers/record_sets.h"

#include "shots.h"
#include "wait_for.h"

#include "resources/wire_picker.h"
#include "tariffs/free_phone_form.h"
#include "next_modal.h"
#include "prepaid/netting_rates.h"

#include <QApplication>
#include "base/db_connection.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QTabWidget>
#include <QTimer>

namespace {

class MainWindowDemo : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        // With the search delay off, a processEvents after setting the search text is enough to
        // get the rows, and the tests need no waiting.
        GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("srch_use_delay"), false);
        // The frame classes are registered before the window is built; the tests later look its
        // frames up by class name.
        RegisterClientsClasses();
        window = std::make_unique<TfrmMain>();
        // The global is a plain pointer to the same window, for program code that goes through
        // frmMain. Ownership stays with the unique_ptr.
        frmMain = window.get();
        window->resize(1100, 640);
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The window goes first, while the database that its frames read is still there.
        window.reset();
        DemoDatabaseTest::TearDown();
    }
    // Finds the page by object name, so the order of the tabs does not matter. A name that matches
    // no page leaves the current tab as it is.
    void ShowTab(const char *Sheet)
    {
        for (int i = 0; i < window->tcFrames->count(); ++i)
            if (window->tcFrames->widget(i)->objectName() == QLatin1String(Sheet))
                window->tcFrames->setCurrentIndex(i);
        // Lets the newly shown page handle its events before the caller looks at its frames.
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
    EXPECT_NE(contracts->ServicesPane()->isVisible(), contracts->WiresPane()->isVisible());
    EXPECT_EQ(window->frameClientContracts(), contracts);
    // The report scripts read the current rows of the panes through the window.
    EXPECT_EQ(window->GetCurrentContractID(), 0) << "no row is current yet";
    TswDataFrame *pane = contracts->ContractsPane();
    ASSERT_NE(pane->Container(), nullptr);
    ASSERT_GT(pane->Container()->Records()->RecordCount(), 0);
    // The first contract is made current by code. The window's id is read after the events are
    // processed, and 0 above shows that it was not set earlier.
    pane->SetCurrentRecord(*pane->Container()->Records()->begin());
    QApplication::processEvents();
    const qint64 contract = window->GetCurrentContractID();
    EXPECT_GT(contract, 0);
    auto c = bvxtest::connectTestDb();
    // The owner of the contract is read over a second connection, so the check does not rest on
    // what the panes have loaded.
    EXPECT_EQ(bvxtest::scalar(c.get(), "select client_id from client_contracts where contract_id = " + std::to_string(contract)),
              std::to_string(romashka));
    bvxtest::SaveShot(window.get(), QStringLiteral("clients_main_window_contracts"));
}

// The first road reads only: the program's session holds no transaction afterwards (an open one
// holds back vacuum and can hold locks).
// A new free number's masks are made by the program's template dialog and appended to the list.
TEST_F(MainWindowDemo, TheFreeNumberFormMakesItsMasksByTemplate)
{
    // The form reaches the template dialog through this hook. It is checked first because an unset
    // hook would open no dialog for the next step.
    ASSERT_TRUE(FreePhoneTemplateInputHook);
    TfrmFreePhone form(window.get());
    form.mmNames->setPlainText(QStringLiteral("88001000000"));
    // The reaction is registered before the click, since the click does not return until the modal
    // dialog closes. The first argument decides whether the dialog is then confirmed or cancelled.
    bvxtest::OnNextModal<TfrmTemplateInput>(true, [](TfrmTemplateInput *d) {
        // The two # places take the numbers 8 to 10. Zero padding makes 8 into 08, which gives
        // 88002000008, then 88002000009 and 88002000010. They follow the number already in the
        // list.
        d->edMask->setText(QStringLiteral("880020000##"));
        d->edBegin->setText(QStringLiteral("8"));
        d->edEnd->setText(QStringLiteral("10"));
        d->chbZeroPad->setChecked(true);
        d->cbTemplChar->setCurrentText(QStringLiteral("#"));
    });
    form.tbxTemplate->click();
    EXPECT_EQ(form.mmNames->toPlainText(), QStringLiteral("88001000000\n88002000008\n88002000009\n88002000010"));
    // Cancelled, the list stays as it was.
    bvxtest::OnNextModal<TfrmTemplateInput>(false);
    form.tbxTemplate->click();
    // Three line breaks are the four lines from before, so the cancelled dialog added nothing.
    EXPECT_EQ(form.mmNames->toPlainText().count(u'\n'), 3);
}

// "Взаимозачёт" opens at the current client, and the open window follows the next one.
TEST_F(MainWindowDemo, TheNettingWindowOpensAtTheCurrentClient)
{
    auto *list = qobject_cast<TframeClientList *>(window->frameClientList);
    ASSERT_NE(list, nullptr);
    auto *netting = window->findChild<QAction *>(QStringLiteral("acNettingBalances"));
    ASSERT_NE(netting, nullptr);
    // Goes to a client, triggers the action and returns the netting window, or null if there is
    // none. It is called twice so that the two returned pointers can be compared.
    const auto open = [&](qint64 AClient) -> TframeNettingBalance * {
        list->GoToClient(AClient, true);
        QApplication::processEvents();
        // The update handler is called directly instead of waiting for an idle moment. A disabled
        // QAction ignores trigger, so its state has to be right before the next step.
        window->TntActionList1Update(nullptr);
        EXPECT_TRUE(netting->isVisible() && netting->isEnabled());
        netting->trigger();
        QApplication::processEvents();
        // The netting window is a top-level widget and not a page of the main window, so it is
        // looked for among the application's windows.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TframeNettingBalance *>(w))
                return f;
        return nullptr;
    };
    const qint64 operatorClient = DemoClient("EX-2029");
    TframeNettingBalance *f = open(operatorClient);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ClientId(), operatorClient);
    EXPECT_GT(f->AccountId(), 0) << "the operator's netting account is found";
    const qint64 other = DemoClient("EX-2001");
    EXPECT_EQ(open(other), f) << "one window, reused";
    EXPECT_EQ(f->ClientId(), other);
    // This client has no netting account. The 0 shows that the account of the previous client is
    // not kept in the reused window.
    EXPECT_EQ(f->AccountId(), 0);
    // The window stands apart from the main one, so it is closed here and not left open for the
    // next test.
    f->close();
}

TEST_F(MainWindowDemo, ReadingLeavesTheSessionIdleNotIdleInTransaction)
{
    TbuDBConnection *db = dm->DBConnection();
    // The id is read through the program's own connection, as it names the server process whose
    // state is looked up below.
    const std::string pid = db->Select(QStringLiteral("select pg_backend_pid()"), QVariantList()).toString().toStdString();
    window->ClientList()->SetSearchFlags(QStringLiteral("c"));
    window->ClientList()->SetSearchStr(QStringLiteral("Ромашка"));
    QApplication::processEvents();
    auto *list = qobject_cast<TframeClientList *>(window->frameClientList);
    ASSERT_NE(list, nullptr);
    list->GoToClient(DemoClient("EX-2001"), true);
    QApplication::processEvents();
    // Both pages are opened so that their reading is covered too, along with the search and the
    // change of client.
    ShowTab("tsContracts");
    ShowTab("tsClientInfo");
    // The state is read from a second connection: a session that looks itself up in
    // pg_stat_activity is running that query and shows as active.
    auto c = bvxtest::connectTestDb();
    std::string state;
    // The state is polled for up to three seconds. A transaction left open would show as "idle in
    // transaction", which does not equal "idle", and the wait would run out.
    bvxtest::WaitFor(
        [&] {
            state = bvxtest::scalar(c.get(), "select state from pg_stat_activity where pid = " + pid);
            return state == "idle";
        },
        3000);
    EXPECT_EQ(state, "idle");
    EXPECT_FALSE(db->InTransaction());
}

// Going to objects: a resource of a group through its client, contract and group; a service
// not among the rows shown; a free resource in the window of all resources; found rows.
TEST_F(MainWindowDemo, GoToBringsTheWindowToTheObjectOrItsList)
{
    auto c = bvxtest::connectTestDb();
    // The query result comes as text. If it is not a number, std::stoll throws and the test ends
    // here instead of going on with a wrong id.
    const auto num = [&](const std::string &Sql) { return std::stoll(bvxtest::scalar(c.get(), Sql)); };
    // The inner join leaves out resources that belong to no group, since those lead to another
    // window, as shown further down.
    const qint64 wire = num("select min(cw.wire_id) from client_wires cw join service_groups sg "
                            "on sg.service_group_id = cw.service_group_id");
    // Follows the same chain that GoToWire has to climb: resource, service group, contract,
    // client.
    const qint64 owner = num("select cc.client_id from client_wires cw join service_groups sg on sg.service_group_id = "
                             "cw.service_group_id join client_contracts cc on cc.contract_id = sg.contract_id "
                             "where cw.wire_id = " + std::to_string(wire));
    // Nothing is selected beforehand, so this one call has to change the client, the tab and the
    // current row.
    window->GoToWire(wire);
    QApplication::processEvents();
    EXPECT_EQ(window->ClientID(), owner);
    EXPECT_EQ(window->tcFrames->currentWidget()->objectName(), QStringLiteral("tsContracts"));
    EXPECT_EQ(window->GetCurrentWireID(), wire);

    // A service of another client is taken, so the panes loaded for the first owner cannot already
    // contain it.
    const qint64 service = num("select max(service_id) from services s join service_groups sg on sg.service_group_id = "
                               "s.service_group_id join client_contracts cc on cc.contract_id = sg.contract_id "
                               "where cc.client_id <> " + std::to_string(owner));
    const qint64 serviceOwner = num("select cc.client_id from services s join service_groups sg on sg.service_group_id = "
                                    "s.service_group_id join client_contracts cc on cc.contract_id = sg.contract_id "
                                    "where s.service_id = " + std::to_string(service));
    window->GoToClient(serviceOwner);
    // The first two arguments are 0, so the service id alone has to lead to the row.
    window->GoToService(0, 0, service);
    QApplication::processEvents();
    EXPECT_EQ(window->GetCurrentServiceID(), service);

    // A resource of no group: the window of all resources, the client tabs untouched.
    bvxtest::exec(c.get(), "insert into client_wires (wire_id, name, wire_type, source_id, begin_dt, state_id) "
                           "values (990001, '4959990001', 'P', 201, date '2026-01-01', 'A')");
    const qint64 before = window->ClientID();
    window->GoToWire(990001);
    QApplication::processEvents();
    EXPECT_EQ(window->ClientID(), before);
    bool listed = false;
    // The list of all resources is a window of its own, so it is searched among the visible
    // top-level widgets.
    for (QWidget *w : QApplication::topLevelWidgets())
        listed = listed || (w->isVisible() && qobject_cast<TfrmViewClientWires *>(w));
    EXPECT_TRUE(listed);

    // A found contract row goes to the contract; a client row moves nothing.
    auto *list = qobject_cast<TframeClientList *>(window->frameClientList);
    ASSERT_NE(list, nullptr);
    window->ClientList()->SetSearchFlags(QStringLiteral("c,cc"));
    // The contract with the lowest id is taken, so the same one is chosen at each run.
    const std::string ident = bvxtest::scalar(c.get(), "select ident from client_contracts where client_id = " +
                                                           std::to_string(owner) + " order by contract_id limit 1");
    window->ClientList()->SetSearchStr(QString::fromStdString(ident));
    QApplication::processEvents();
    TbuRecord contractRow = nullptr, clientRow = nullptr;
    // The tbl column tells the kinds of found rows apart: T is a contract and C a client. The
    // first row of each kind is kept.
    for (TbuRecord r : *list->dcSearch()->Records()) {
        const QChar k = list->dcSearch()->FieldByName(u"tbl")->AsChar(r);
        if (k == u'T' && !contractRow)
            contractRow = r;
        if (k == u'C' && !clientRow)
            clientRow = r;
    }
    ASSERT_NE(contractRow, nullptr);
    // Starting from another page makes the jump visible; on the contracts page the check of the
    // tab would pass without any move.
    ShowTab("tsClientInfo");
    window->GoToSearchRow(contractRow);
    QApplication::processEvents();
    EXPECT_EQ(window->tcFrames->currentWidget()->objectName(), QStringLiteral("tsContracts"));
    // For a contract row the id column holds the contract id, so it can be compared with the
    // window's current contract.
    EXPECT_EQ(window->GetCurrentContractID(), list->dcSearch()->FieldByName(u"id")->AsString(contractRow).toLongLong());
    // The text searched for is a contract's number, which need not match a client as well, so a
    // client row is optional here.
    if (clientRow) {
        ShowTab("tsClientInfo");
        window->GoToSearchRow(clientRow);
        EXPECT_EQ(window->tcFrames->currentWidget()->objectName(), QStringLiteral("tsClientInfo"));
    }
}

// From the window of all requests, "Перейти к клиенту" shows the request on its client's page.
TEST_F(MainWindowDemo, ARequestLeadsToItsClientsRequestsPage)
{
    auto c = bvxtest::connectTestDb();
    const qint64 owner = std::stoll(bvxtest::scalar(c.get(), "select client_id from iz36_cmplnts where cmplnt_id = 6052"));
    // The requests page is an operator's; this login has no rights of its own there, and the
    // way to the page is what is shown here.
    for (int i = 0; i < window->tcFrames->count(); ++i)
        if (window->tcFrames->widget(i)->objectName() == QLatin1String("tsCmplnts"))
            window->tcFrames->setTabVisible(i, true);
    ShowTab("tsClientInfo");
    // The accessor returns a callable that other windows use to reach this page. It is checked
    // before the call, because calling an empty std::function throws.
    ASSERT_TRUE(TframeCmplnts::GoToClientCmplnt());
    TframeCmplnts::GoToClientCmplnt()(owner, 6052);
    QApplication::processEvents();
    EXPECT_EQ(window->ClientID(), owner);
    ASSERT_EQ(window->tcFrames->currentWidget()->objectName(), QStringLiteral("tsCmplnts"));
    auto *frame = window->tcFrames->currentWidget()->findChild<TframeCmplnts *>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->CurrentId(), 6052);
}

// From the window of all complaints a complaint leads to its client's complaints page; the
// client's files page follows the same client.
TEST_F(MainWindowDemo, AComplaintLeadsToItsClientsComplaintsAndFilesPages)
{
    auto c = bvxtest::connectTestDb();
    // Replies have a parent complaint, so the null condition picks the message that began the
    // talk.
    const qint64 root = std::stoll(bvxtest::scalar(
        c.get(), "select complaint_id from complaints where subject = 'Вопрос по счёту' and parent_complaint_id is null"));
    const qint64 owner =
        std::stoll(bvxtest::scalar(c.get(), "select client_id from complaints where complaint_id = " + std::to_string(root)));
    // Both pages are made visible by hand, as in the requests test above, since this login may
    // lack the rights for them.
    for (int i = 0; i < window->tcFrames->count(); ++i)
        if (window->tcFrames->widget(i)->objectName() == QLatin1String("tsComplaints")
            || window->tcFrames->widget(i)->objectName() == QLatin1String("tsClientDocuments"))
            window->tcFrames->setTabVisible(i, true);
    ShowTab("tsClientInfo");
    ASSERT_TRUE(TframeClientComplaints::GoToClientComplaint());
    // The client comes first and the complaint second. Both are plain ids, so swapping them would
    // still compile.
    TframeClientComplaints::GoToClientComplaint()(owner, root);
    QApplication::processEvents();
    EXPECT_EQ(window->ClientID(), owner);
    ASSERT_EQ(window->tcFrames->currentWidget()->objectName(), QStringLiteral("tsComplaints"));
    auto *complaints = window->tcFrames->currentWidget()->findChild<TframeClientComplaints *>();
    ASSERT_NE(complaints, nullptr);
    EXPECT_EQ(complaints->CurrentId(), root);
    EXPECT_TRUE(complaints->acReply->isVisible()) << "a web message";

    // No client is passed to this page. Its frame must have taken the id from the move made
    // through the complaint.
    ShowTab("tsClientDocuments");
    auto *files = window->tcFrames->currentWidget()->findChild<TframeClientFilesAndDocuments *>();
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->ClientID(), owner);
}

// An operator's road: tick "По названию ресурса" in the "Поиск" menu, type a phone number into
// the search box and click "Найти": the owner of the number is found.
TEST_F(MainWindowDemo, APhoneNumberSearchedFromTheMainWindowFindsItsClient)
{
    auto *list = qobject_cast<TframeClientList *>(window->frameClientList);
    ASSERT_NE(list, nullptr);
    auto *switchButton = list->findChild<QToolButton *>(QStringLiteral("tbxSearch"));
    ASSERT_NE(switchButton, nullptr);
    ASSERT_NE(switchButton->menu(), nullptr);
    QAction *byWire = nullptr;
    QAction *byClient = nullptr;
    // The menu entries are matched by their full text, so a changed caption leaves the pointer
    // null and stops the test at the assertions below.
    for (QAction *a : switchButton->menu()->actions()) {
        if (a->text() == QStringLiteral("По названию ресурса (телефон/линия/транк...)"))
            byWire = a;
        if (a->text() == QStringLiteral("По названию клиента"))
            byClient = a;
    }
    ASSERT_NE(byWire, nullptr);
    ASSERT_NE(byClient, nullptr);
    // Actions get their enabled state from the idle updater. It is run by hand because trigger has
    // no effect on a disabled action.
    TActionIdleUpdater::Instance().UpdateActions();
    ASSERT_TRUE(byWire->isEnabled());

    // A click ticks the kind, a second click unticks it, a third ticks it again.
    byWire->trigger();
    EXPECT_TRUE(byWire->isChecked());
    byWire->trigger();
    EXPECT_FALSE(byWire->isChecked());
    byWire->trigger();
    ASSERT_TRUE(byWire->isChecked());
    // Only the resource kind: no client name holds the number anyway.
    byClient->trigger();
    EXPECT_FALSE(byClient->isChecked());

    QToolButton *find = nullptr;
    // The button is recognized by the action it carries, so its name and its place on the frame do
    // not matter.
    for (auto *b : list->findChildren<QToolButton *>())
        if (b->defaultAction() == list->acDoSearch)
            find = b;
    ASSERT_NE(find, nullptr);
    // Real key and mouse events are sent to the box and the button. This covers the path from the
    // widgets to the search, which SetSearchStr in the other tests may not take.
    QTest::keyClicks(list->edSearch, QStringLiteral("4957003001"));
    QTest::mouseClick(find, Qt::LeftButton);
    QApplication::processEvents();
    const qint64 owner = DemoClient("EX-2001");
    bool found = false;
    // A row of kind W is a resource, and its client_id column names the owner. Other rows may be
    // found as well, so one match is enough.
    for (TbuRecord r : *list->dcSearch()->Records())
        found = found || (list->dcSearch()->FieldByName(u"tbl")->AsChar(r) == u'W'
                          && list->dcSearch()->FieldByName(u"client_id")->AsInt64(r) == owner);
    EXPECT_TRUE(found) << list->dcSearch()->Records()->RecordCount() << " rows";
    list->GoToClient(owner, true);
    QApplication::processEvents();
    EXPECT_EQ(window->ClientID(), owner);
    // The ticks stay as the operator left them.
    EXPECT_TRUE(byWire->isChecked());
    EXPECT_FALSE(byClient->isChecked());
}

// "Вид → Обновить" (and "Обновить справочники") read the panes of the current client again. A
// refresh during which one pane's statement fails names the error; the next refresh shows the
// rows again, for this client and the next, in either view of the groups pane and inside an
// open unit of work, which the failed statement does not spoil.
TEST_F(MainWindowDemo, ARefreshAfterAFailedOneShowsThePanesAgain)
{
    // The failing refreshes below report their errors in message boxes. The guard answers them
    // with OK, and Boxes::seen keeps their texts.
    bvxtest::SinkGuard sink(IDOK);
    auto *list = qobject_cast<TframeClientList *>(window->frameClientList);
    ASSERT_NE(list, nullptr);
    window->ClientList()->SetSearchFlags(QStringLiteral("c"));
    window->ClientList()->SetSearchStr(QStringLiteral("Ромашка"));
    QApplication::processEvents();
    const qint64 romashka = DemoClient("EX-2001");
    list->GoToClient(romashka, true);
    QApplication::processEvents();
    ShowTab("tsContracts");
    TframeClientContracts *ws = window->frameClientContracts();
    ASSERT_NE(ws, nullptr);
    // Gives the row counts as contracts/groups/services, such as 2/3/5, so one comparison covers
    // the three panes.
    auto counts = [ws] {
        return std::to_string(ws->ContractsPane()->Records()->RecordCount()) + "/"
               + std::to_string(ws->ServiceGroupsPane()->Records()->RecordCount()) + "/"
               + std::to_string(ws->ServicesPane()->Records()->RecordCount());
    };
    auto refresh = [](QAction *A) {
        A->trigger();
        QApplication::processEvents();
    };
    const std::string before = counts();
    // "/0" can occur only where the groups or the services are empty: 2/0/5 contains it, 2/10/5
    // does not. The number of contracts has no slash before it and is not covered.
    ASSERT_EQ(before.find("/0"), std::string::npos) << before << ": the demo client has groups and services";
    refresh(window->acRefresh);
    EXPECT_EQ(counts(), before) << "a plain refresh";

    auto c = bvxtest::connectTestDb();
    // Takes a column away from the statements of a pane, so the server refuses them, and later
    // gives it back. The change needs an exclusive lock on the table, so it would wait for any
    // session whose open transaction has used that table.
    auto rename = [&](const std::string &Table, bool Away) {
        bvxtest::exec(c.get(), "alter table " + Table + " rename column " + (Away ? "remark to remark_gone" : "remark_gone to remark"));
    };
    struct Case
    {
        // The alias is the one the pane's statement gives to the table. The server's error names
        // the column with it, as in sg.remark.
        const char *Table, *Alias;
        TframeContractsChildViewStyle Style;
        bool All;
    };
    // The groups and services are broken in both views, with the tree cases going through the
    // action that refreshes everything. The contracts fail once.
    const Case cases[] = {
        {"services", "s", ccvsTable, false},        {"services", "s", ccvsTree, true},
        {"service_groups", "sg", ccvsTable, false}, {"service_groups", "sg", ccvsTree, true},
        {"client_contracts", "cc", ccvsTree, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.Table) + (k.Style == ccvsTree ? " tree" : " table") + (k.All ? " all" : ""));
        // The view is switched while the columns are still in place, so the error expected below
        // comes from the refresh alone.
        ws->ServiceGroupsPane()->SetViewStyle(k.Style);
        QApplication::processEvents();
        // A chosen group, whose id the refresh keeps.
        ASSERT_GT(ws->ServiceGroupsPane()->Records()->RecordCount(), 0);
        ws->ServiceGroupsPane()->SetSelectedRecordList({ws->ServiceGroupsPane()->Records()->At(0)});
        QApplication::processEvents();
        // Counted after the group is chosen, because the choice may change what the services pane
        // lists.
        const std::string chosen = counts();
        QAction *action = k.All ? window->acRefreshAll : window->acRefresh;
        rename(k.Table, true);
        // Emptied before the refresh, so the single box expected below belongs to this case and
        // not to an earlier one.
        bvxtest::Boxes::seen.clear();
        refresh(action);
        // The column comes back before any assertion. A failing ASSERT leaves the test at once,
        // and the table would otherwise stay broken for the tests after it.
        rename(k.Table, false);
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1u);
        EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("%1.remark").arg(QLatin1String(k.Alias))))
            << bvxtest::Boxes::seen[0].Text.toStdString();
        refresh(action);
        // Two results are accepted: the counts with the group still chosen and the counts of the
        // full panes.
        EXPECT_TRUE(counts() == chosen || counts() == before) << counts();
        // Going to another client and back loads the panes anew, so rows left over from before the
        // failure cannot pass for a good result.
        list->GoToClient(DemoClient("EX-2002"), true);
        QApplication::processEvents();
        list->GoToClient(romashka, true);
        QApplication::processEvents();
        EXPECT_TRUE(counts() == chosen || counts() == before) << counts();
    }

    // Inside an open unit of work the failed statement is undone alone.
    TbuDBConnection *db = dm->DBConnection();
    // The choice of a group is dropped, so that the last check can compare with the counts taken
    // at the start.
    ws->ServiceGroupsPane()->SetSelectedRecordList({});
    refresh(window->acRefresh);
    // An empty remark is read as '-', so the values before and after the rollback can be compared
    // as texts.
    const std::string remark = "(select coalesce(remark, '-') from clients where client_id = " + std::to_string(romashka) + ")";
    const std::string was = bvxtest::scalar(c.get(), "select " + remark);
    db->StartTransaction();
    // The cast gives the null pointer a type, which picks the intended overload of Execute.
    db->Execute(u"update clients set remark = 'в работе' where client_id = "_qs + QString::number(romashka), {},
                static_cast<TbuBindVariables *>(nullptr));
    rename("services", true);
    bvxtest::Boxes::seen.clear();
    refresh(window->acRefresh);
    EXPECT_EQ(bvxtest::Boxes::seen.size(), 1u);
    EXPECT_TRUE(db->InTransaction());
    // PostgreSQL refuses further statements in a transaction after an error unless it is rolled
    // back to a savepoint. Reading the changed remark shows that the transaction still works and
    // has kept the update.
    EXPECT_EQ(db->Select(QStringLiteral("select remark from clients where client_id = ") + QString::number(romashka),
                         QVariantList()).toString(), QStringLiteral("в работе")) << "the work goes on";
    // The rollback comes before the column is renamed back. The open transaction may hold locks on
    // tables the panes have read, and the change from the other connection would wait for them.
    db->Rollback();
    rename("services", false);
    EXPECT_EQ(bvxtest::scalar(c.get(), "select " + remark), was) << "the rollback undid the work";
    refresh(window->acRefresh);
    EXPECT_EQ(counts(), before);
}

} // namespace

// An operator's road: "Поиск услуг/ресурсов..." in the references menu, two additional
// parameters given a value, the one client that has both chosen, OK: the window shows it.
TEST_F(MainWindowDemo, TheSearchByTwoParametersFromTheMenuGoesToTheClientFound)
{
    // Both clients get the VIP mark and differ in the city, so a search that used only one of the
    // two values could return both.
    const qint64 owner = DemoClient("EX-2001"), other = DemoClient("EX-2002");
    {
        auto c = bvxtest::connectTestDb();
        // The rows are inserted in the order in which they refer to each other. The category may
        // exist already and is skipped then; the parameters and values use keys of this test's
        // own.
        for (const std::string &S : {
                 std::string("insert into category_types (category_type, name) values ('C', 'Клиенты') on conflict do nothing"),
                 std::string("insert into category_type_tables (category_type, table_name) values ('C', 'client_params') "
                             "on conflict do nothing"),
                 std::string("insert into parameter_categories (param_category_id, category_type, name) values "
                             "(990201, 'C', 'Анкета меню')"),
                 std::string("insert into parameter_types (param_code, param_category_id, name, value_type) values "
                             "('T_MENU_VIP', 990201, 'VIP', 'B'), ('T_MENU_CITY', 990201, 'Город', 'C')"),
                 "insert into client_params (client_id, param_code, value) values (" + std::to_string(owner)
                     + ", 'T_MENU_VIP', '1'), (" + std::to_string(owner) + ", 'T_MENU_CITY', 'Тверь'), ("
                     + std::to_string(other) + ", 'T_MENU_VIP', '1'), (" + std::to_string(other)
                     + ", 'T_MENU_CITY', 'Москва')",
             })
            bvxtest::exec(c.get(), S);
    }
    ShowTab("tsClientInfo");
    TbvxAction *search = window->Action(QStringLiteral("acSearchClientEntity"));
    ASSERT_NE(search, nullptr);
    QStringList found;
    bool chosen = false;
    // The search opens as a modal form, and trigger below does not return until it closes. The
    // steps are queued first and run inside that form's event loop.
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TswDataForm *>(QApplication::activeModalWidget());
        // A failed assertion leaves only this lambda, not the test, which is why the test checks
        // chosen again after the trigger.
        ASSERT_NE(form, nullptr) << "the search did not open";
        auto *S = qobject_cast<TframeSearchClientEntity *>(form->Frame());
        if (!S) {
            // The form is closed even when it holds another frame, as trigger would not return
            // otherwise.
            form->SetModalResult(mrCancel);
            FAIL() << "not the search frame";
        }
        // The filter is ticked and its handler run before ParamsFilter is asked for the rows to
        // fill.
        S->acParamsFilter->SetChecked(true);
        S->acParamsFilterExecute();
        TframeCustomParamsFilter *P = S->ParamsFilter();
        P->SetValue(P->FindRow(QStringLiteral("T_MENU_VIP")), QStringLiteral("1"));
        // The pattern matches by the beginning of the value and without regard to case: "тв*"
        // finds Тверь and leaves out Москва.
        P->SetValue(P->FindRow(QStringLiteral("T_MENU_CITY")), QStringLiteral("тв*"));
        S->Refresh();
        TbuDataContainer *C = S->Container();
        TbuRecord pick = nullptr;
        for (int I = 0; I < S->Records()->Count(); ++I) {
            TbuRecord R = S->Records()->At(I);
            // The result may hold other kinds of objects; rows whose entity is C are clients.
            // Their ids are all collected, so a wrongly found client shows up in the comparison
            // below.
            if (C->FieldByName(u"entity")->AsString(R) != u"C")
                continue;
            found << C->FieldByName(u"id")->AsString(R);
            if (C->FieldByName(u"id")->AsInt64(R) == owner)
                pick = R;
        }
        if (pick) {
            S->SetCurrentRecord(pick);
            chosen = true;
        }
        // The form is closed in either case. Confirming it with the picked row is what makes the
        // main window go to that client.
        form->SetModalResult(pick ? mrOk : mrCancel);
    });
    search->trigger();
    QApplication::processEvents();
    EXPECT_EQ(found, QStringList{QString::number(owner)}) << "only the client with both values";
    ASSERT_TRUE(chosen);
    EXPECT_EQ(window->ClientID(), owner);
}

// "Все клиенты" of the references menu opens the list that may go to a client: its "Перейти к
// клиенту" is there, and Enter goes to the client in the main window instead of opening the card.
TEST_F(MainWindowDemo, AllClientsFromTheMenuCanGoToAClient)
{
    auto *all = window->findChild<QAction *>(QStringLiteral("acAllClients"));
    ASSERT_NE(all, nullptr);
    // The actions are brought up to date by hand before the state of this one is checked, as a
    // disabled action would not open the list.
    window->TntActionList1Update(nullptr);
    ASSERT_TRUE(all->isEnabled());
    all->trigger();
    QApplication::processEvents();
    TframeClients *frame = nullptr;
    // The list opens in a window whose class is not named here, so the frame is looked for inside
    // each top-level widget and the first one found is kept.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!frame)
            frame = w->findChild<TframeClients *>();
    ASSERT_NE(frame, nullptr);
    // The frame tells whether going to a client is allowed where it was opened; the visibility of
    // the action is checked separately below.
    EXPECT_TRUE(frame->CanGoToClient());
    QAction *go = nullptr;
    for (QAction *a : frame->findChildren<QAction *>())
        if (a->objectName() == QLatin1String("acGoToClient"))
            go = a;
    ASSERT_NE(go, nullptr);
    EXPECT_TRUE(go->isVisible());
    // The list has a window of its own, which is closed here so that the next test does not find
    // its frame.
    if (QWidget *w = frame->window())
        w->close();
}

// The panes under the contracts list over the test database: each loads the rows of the parent
// rows it is handed, follows the current row of the pane above, offers its actions by rights and
// selection, and a delete reaches the database before the pane forgets the rows.
#include "client_objects_dm.h"
#include "contracts/contracts_list.h"
#include "contracts/contracts_workspace.h"
#include "resources/group_wires_frame.h"
#include "prepaid/pin_card_info.h"
#include "contracts/service_groups_frame.h"
#include "contracts/services_frame.h"
#include "clientcard/contracts_list_routines.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "session/permissions.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"
#include "ui/multi_select_list.h"
#include "resources/equipment_poll_progress.h"
#include "ui/period_selector.h"
#include "containers/lookup_fields.h"
#include "session/session.h"

#include "message_boxes.h"
#include "private_home.h"
#include "qt_printers.h"
#include "shots.h"
#include "contracts_workspace_fixture.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QComboBox>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

TEST_F(ContractsWorkspace, EachPaneLoadsTheRowsOfItsParentRows)
{
    // Nothing selected above: the labels stand instead of the grids and nothing is loaded.
    EXPECT_TRUE(groups->lblSelectSrvGroup->isVisible());
    EXPECT_EQ(groups->lblSelectSrvGroup->text(), u"Выберите договор"_qs);
    EXPECT_TRUE(services->lblSelectSrvGroup->isVisible());
    EXPECT_EQ(wires->lblSelectSrvGroup->text(), u"Выберите группу услуг"_qs);
    EXPECT_EQ(groups->Records()->RecordCount(), 0);

    ShowContracts({9201});
    EXPECT_FALSE(groups->lblSelectSrvGroup->isVisible());
    EXPECT_EQ(Shown(groups, "service_group_id"), (QList<qint64>{9201, 9202, 9203}));
    // The sub-group hangs under its parent group (in the table view here; the tree view has its
    // own tests).
    groups->SetViewStyle(ccvsTable);
    TswVSTWrapper *w = groups->Wrapper();
    auto rec = [&](qint64 id) {
        TbuRecord r = nullptr;
        groups->Container()->Locate(groups->Container()->FieldByName(u"service_group_id"_qs), QVariant(id), r);
        return r;
    };
    EXPECT_EQ(groups->vstData->NodeParent(w->NodeOfRecord(rec(9202))), w->NodeOfRecord(rec(9201)));
    ShowContracts({9201, 9202});
    EXPECT_EQ(Shown(groups, "service_group_id"), (QList<qint64>{9201, 9202, 9203, 9204}));
    // Only active: the group that ended last year drops out.
    groups->SetActiveOnly(true);
    groups->Refresh();
    EXPECT_EQ(Shown(groups, "service_group_id"), (QList<qint64>{9201, 9202, 9204}));
}

TEST_F(ContractsWorkspace, LowerPanesFollowTheCurrentRowAbove)
{
    ShowContracts({9201, 9202});
    Select(groups, {9201});
    EXPECT_EQ(groups->ActiveContractId(), 9201);
    EXPECT_EQ(Shown(services, "service_id"), (QList<qint64>{9201, 9202}));
    EXPECT_EQ(Shown(wires, "wire_id"), (QList<qint64>{9201, 9202}));
    EXPECT_FALSE(services->lblSelectSrvGroup->isVisible());
    Select(groups, {9204});
    EXPECT_EQ(groups->ActiveContractId(), 9202);
    EXPECT_EQ(Shown(services, "service_id"), (QList<qint64>{9204}));
    EXPECT_EQ(Shown(wires, "wire_id"), (QList<qint64>{9203}));
    // Groups of two contracts: no common contract; the panes below show both groups' rows.
    Select(groups, {9202, 9204});
    EXPECT_EQ(groups->ActiveContractId(), 0);
    EXPECT_EQ(Shown(services, "service_id"), (QList<qint64>{9203, 9204}));
    // Deselecting keeps the last common contract, and the panes below show nothing.
    Select(groups, {9201});
    Select(groups, {});
    EXPECT_EQ(groups->ActiveContractId(), 9201);
    EXPECT_TRUE(services->lblSelectSrvGroup->isVisible());
    EXPECT_EQ(services->Records()->RecordCount(), 0);
    // The selection of the services pane names its group and contract.
    Select(groups, {9201});
    Select(services, {9201, 9202});
    EXPECT_EQ(services->ActiveServiceGroupId(), 9201);
    EXPECT_EQ(Ids(services->Container(), services->SelectedRecordList(), "service_id"), (QList<qint64>{9201, 9202}));
    EXPECT_EQ(Ids(groups->Container(), services->SelectedSrvGroupRecList(), "service_group_id"), (QList<qint64>{9201}));
    // GoToIdX leaves the lists current.
    wires->GoToIdX(9202);
    EXPECT_EQ(wires->SelectedIds(), (QList<qint64>{9202}));
}

TEST_F(ContractsWorkspace, ActionsFollowTheRightsAndTheSelection)
{
    ShowContracts({9201});
    struct Case
    {
        const char *name;
        std::initializer_list<qint64> groups, services;
        const char *denied;
        bool groupDelete, serviceDelete, free;
    };
    const Case cases[] = {
        {"one group and one service", {9201}, {9201}, "", true, true, true},
        {"nothing selected below", {9201}, {}, "", true, false, true},
        {"no right to delete groups", {9201}, {9201}, "service_groups", false, true, true},
        {"no right to delete services", {9201}, {9201}, "services", true, false, true},
        {"no right to free resources", {9201}, {9201}, "free_wires", true, true, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const QString denied = QString::fromLatin1(row.denied);
        TbvxPermissions::ObjectFeatureCheck() = denied.isEmpty() ? std::function<bool(const QString &)>()
                                                                 : [denied](const QString &n) { return n != denied; };
        Select(groups, row.groups);
        Select(services, row.services);
        Select(wires, {9201});
        groups->UpdateActions();
        services->UpdateActions();
        wires->UpdateActions();
        EXPECT_EQ(groups->acDelete->isEnabled(), row.groupDelete);
        EXPECT_EQ(services->acDelete->isEnabled(), row.serviceDelete);
        EXPECT_EQ(wires->acFreeWire->isEnabled(), row.free);
        // Cards and dialogs of later issues are not offered; archive and zones never are.
        EXPECT_FALSE(groups->acNew->isEnabled());
        EXPECT_FALSE(groups->acCopyServices->isEnabled());
        EXPECT_FALSE(services->acNew->isEnabled());
        EXPECT_FALSE(wires->acNew->isEnabled());
        EXPECT_FALSE(groups->acArchive->isVisible());
        EXPECT_FALSE(groups->acSrvZones->isVisible());
        // The resources pane runs its own delete.
        EXPECT_TRUE(wires->acDelete->isEnabled());
    }
}

// "Условия оплаты" of a service group opens the plans of the group and its contract when the bills
// module has plugged its window in, and is off without it.
TEST_F(ContractsWorkspace, PaymentPlansOfTheCurrentServiceGroupOpenWhenPluggedIn)
{
    const auto old = TContractRoutines::ShowPayPlansHook;
    QStringList opened;
    TContractRoutines::ShowPayPlansHook = [&](QWidget *, qint64 Cg, qint64 Client, qint64 Contract, qint64 Sg) {
        opened << QStringLiteral("%1 %2 %3 %4").arg(Cg).arg(Client).arg(Contract).arg(Sg);
    };
    ShowContracts({9201});
    Select(groups, {9201});
    groups->UpdateActions();
    EXPECT_TRUE(groups->acGroupPayPlans->isEnabled());
    groups->acGroupPayPlans->Execute();
    EXPECT_EQ(opened, QStringList{u"0 0 9201 9201"_qs});
    TContractRoutines::ShowPayPlansHook = nullptr;
    groups->UpdateActions();
    EXPECT_FALSE(groups->acGroupPayPlans->isEnabled());
    TContractRoutines::ShowPayPlansHook = old;
}

// The face of each pane's create button runs the pane's create action; the arrow keeps the menu.
TEST_F(ContractsWorkspace, TheFaceOfACreateButtonRunsItsDefaultItem)
{
    ShowContracts({9201});
    Select(groups, {9201});
    struct Case
    {
        TframeContractsChild *pane;
        const char *caption;
    };
    const Case cases[] = {{groups, "Создать группу..."}, {services, "Создать услугу..."}, {wires, "Создать ресурс..."}};
    for (const Case &row : cases) {
        SCOPED_TRACE(row.caption);
        const QString caption = QString::fromUtf8(row.caption);
        int runs = 0;
        row.pane->acNew->OnExecute = [&runs](TbvxAction *) { ++runs; };
        row.pane->acNew->OnUpdate = [](TbvxAction *A) { A->setEnabled(true); };
        row.pane->UpdateActions();
        QToolButton *face = nullptr;
        for (QToolButton *b : row.pane->findChildren<QToolButton *>())
            if (b->defaultAction() && b->defaultAction()->menu() && b->defaultAction()->text() == caption)
                face = b;
        ASSERT_NE(face, nullptr);
        ASSERT_TRUE(face->isVisible());
        QTest::mouseClick(face, Qt::LeftButton, {}, QPoint(4, face->height() / 2));
        QApplication::processEvents();
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(face->defaultAction()->menu()->actions().contains(row.pane->acNew));
    }
}

// Without the row to create in, the face of a create button says why instead of doing nothing.
TEST_F(ContractsWorkspace, TheFaceOfACreateButtonSaysWhyItCannotRun)
{
    ShowContracts({});
    struct Case
    {
        TframeContractsChild *pane;
        const char *caption, *why;
    };
    const Case cases[] = {{groups, "Создать группу...", "Выберите один договор, в котором создать группу услуг."},
                          {services, "Создать услугу...", "Выберите одну группу услуг, в которой создать услугу."}};
    for (const Case &row : cases) {
        SCOPED_TRACE(row.caption);
        bvxtest::SinkGuard sink(IDOK);
        int runs = 0;
        row.pane->acNew->OnExecute = [&runs](TbvxAction *) { ++runs; };
        row.pane->UpdateActions();
        QToolButton *face = nullptr;
        for (QToolButton *b : row.pane->findChildren<QToolButton *>())
            if (b->defaultAction() && b->defaultAction()->menu() && b->defaultAction()->text() == QString::fromUtf8(row.caption))
                face = b;
        ASSERT_NE(face, nullptr);
        EXPECT_FALSE(row.pane->acNew->isEnabled());
        QTest::mouseClick(face, Qt::LeftButton, {}, QPoint(4, face->height() / 2));
        QApplication::processEvents();
        EXPECT_EQ(runs, 0);
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text.toStdString(), row.why);
    }
}

TEST_F(ContractsWorkspace, ADeleteReachesTheDatabaseThenThePane)
{
    ShowContracts({9201, 9202});
    Select(groups, {9201});
    Select(services, {9202});
    objtest::SetRebillAnswer(true);
    {
        Replies yes({mrOk});
        services->acDelete->trigger();
    }
    EXPECT_EQ(Q("select count(*) from services where service_id = 9202"), "0");
    EXPECT_EQ(Shown(services, "service_id"), (QList<qint64>{9201}));
    // Freeing a resource moves it out of the group in the database and out of the pane.
    Select(wires, {9202});
    {
        Replies yes({mrOk});
        wires->acFreeWire->trigger();
    }
    EXPECT_EQ(Q("select coalesce(service_group_id::text, 'free') from client_wires where wire_id = 9202"), "free");
    EXPECT_EQ(Shown(wires, "wire_id"), (QList<qint64>{9201}));
    // Deleting the other contract's group takes its service with it.
    Select(groups, {9204});
    {
        Replies yes({mrOk, mrYes});
        groups->acDelete->trigger();
        ASSERT_EQ(yes.Texts.size(), 2);
        EXPECT_EQ(yes.Texts[1], u"C группой услуг \"Филиал\" связаны услуги или ресурсы.\r\nВы хотите её удалить?"_qs);
    }
    EXPECT_EQ(Q("select count(*) from service_groups where service_group_id = 9204"), "0");
    EXPECT_FALSE(Shown(groups, "service_group_id").contains(9204));
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

TEST_F(ContractsWorkspace, PanesShot)
{
    ShowContracts({9201, 9202});
    Select(groups, {9201});
    Select(services, {9201});
    Select(wires, {9201});
    for (TframeContractsChild *f : {(TframeContractsChild *)groups, (TframeContractsChild *)services,
                                    (TframeContractsChild *)wires})
        f->UpdateActions();
    bvxtest::SaveShot(host.get(), QStringLiteral("contracts_workspace_panes"));
    bvxtest::SaveShot(gHost, QStringLiteral("service_groups_pane"));
    bvxtest::SaveShot(sHost, QStringLiteral("services_pane"));
    bvxtest::SaveShot(wHost, QStringLiteral("group_wires_pane"));
}

// The whole workspace for the client: the contracts pane narrows the panes below it.
TEST_F(ContractsWorkspace, TheWorkspaceChainsItsFourPanes)
{
    auto ws = std::make_unique<TframeClientContracts>(host.get());
    ws->resize(1000, 640);
    ws->Init();
    ws->Open();
    ws->UpdateClient(9201);
    QApplication::processEvents();
    EXPECT_EQ(ws->ContractsPane()->Container()->Records()->RecordCount(), 2);
    // No contract selected: every group of the client's contracts, every service of them.
    EXPECT_EQ(Shown(ws->ServiceGroupsPane(), "service_group_id"), (QList<qint64>{9201, 9202, 9203, 9204}));
    EXPECT_EQ(Shown(ws->ServicesPane(), "service_id"), (QList<qint64>{9201, 9202, 9203, 9204}));
    TPKIntArray one{9202};
    ws->ContractsPane()->Wrapper()->SelectIDs(one, ws->ContractsPane()->Container()->FieldByName(u"contract_id"_qs));
    ws->ContractsPane()->GoToContractId(9202);
    QApplication::processEvents();
    EXPECT_EQ(Shown(ws->ServiceGroupsPane(), "service_group_id"), (QList<qint64>{9204}));
    EXPECT_EQ(Shown(ws->WiresPane(), "wire_id"), (QList<qint64>{9203}));
    // Another layout keeps the panes and their rows.
    ws->SetFramesLayout(flThreeTabs);
    QApplication::processEvents();
    EXPECT_EQ(Shown(ws->ServiceGroupsPane(), "service_group_id"), (QList<qint64>{9204}));
    EXPECT_EQ(Shown(ws->ServicesPane(), "service_id"), (QList<qint64>{9204}));
    ws->Done();
}

// After a group or a service is made under a contract, the contract's row counts them.
TEST_F(ContractsWorkspace, TheContractRowCountsGroupsAndServicesMadeBelowIt)
{
    auto ws = std::make_unique<TframeClientContracts>(host.get());
    ws->resize(1000, 640);
    ws->Init();
    ws->Open();
    ws->UpdateClient(9201);
    QApplication::processEvents();
    TbuDataContainer *c = ws->ContractsPane()->Container();
    auto counts = [c] {
        TbuRecord r = nullptr;
        EXPECT_TRUE(c->Locate(c->FieldByName(u"contract_id"_qs), QVariant(qint64(9202)), r));
        return r ? c->FieldByName(u"sg_cnt"_qs)->AsString(r) + u'/' + c->FieldByName(u"s_cnt"_qs)->AsString(r) : QString();
    };
    EXPECT_EQ(counts(), u"1/1"_qs);
    Sql("insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values"
        " (9205, 9202, 'Склад', '2026-01-01', 'Q')");
    ws->ServiceGroupsPane()->RequestRefresh();
    EXPECT_EQ(counts(), u"2/1"_qs);
    Sql("insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values"
        " (9205, 9205, 9201, '2026-01-01', 'RUB')");
    ws->ServicesPane()->RequestRefresh();
    EXPECT_EQ(counts(), u"2/2"_qs);
    ws->Done();
}

TEST_F(ContractsWorkspace, WorkspaceShot)
{
    host->resize(1100, 700);
    auto ws = std::make_unique<TframeClientContracts>(host.get());
    ws->Init();
    ws->Open();
    ws->SetFramesLayout(flSquare);
    ws->UpdateClient(9201);
    ws->resize(1100, 700);
    ws->show();
    QApplication::processEvents();
    TPKIntArray one{9201};
    ws->ContractsPane()->Wrapper()->SelectIDs(one, ws->ContractsPane()->Container()->FieldByName(u"contract_id"_qs));
    ws->ContractsPane()->GoToContractId(9201);
    QApplication::processEvents();
    for (TswDataFrameVST *f : {(TswDataFrameVST *)ws->ContractsPane(), (TswDataFrameVST *)ws->ServiceGroupsPane(),
                               (TswDataFrameVST *)ws->ServicesPane(), (TswDataFrameVST *)ws->WiresPane()})
        f->UpdateActions();
    bvxtest::SaveShot(ws.get(), QStringLiteral("contracts_workspace"));
    ws->Done();
}

TEST_F(ContractsWorkspace, TheTreeViewHangsTheRowsUnderTheirContractsAndGroups)
{
    for (TframeContractsChild *f : {(TframeContractsChild *)groups, (TframeContractsChild *)services,
                                    (TframeContractsChild *)wires})
        f->SetViewStyle(ccvsTree);
    // One contract without the option: the groups are the top rows, the sub-group under its
    // parent, newest first.
    groups->SetForceShowContracts(false);
    ShowContracts({9201});
    EXPECT_TRUE(groups->vstTree->isVisible());
    EXPECT_FALSE(groups->vstData->isVisible());
    EXPECT_EQ(TreeRows(groups), u"Старая Офис .Офис: склад"_qs);
    // Two contracts, or the option on: contract rows above their groups.
    ShowContracts({9201, 9202});
    EXPECT_EQ(TreeRows(groups), u"Р-1 .Старая .Офис ..Офис: склад Р-2 .Филиал"_qs);
    groups->SetForceShowContracts(true);
    ShowContracts({9201});
    EXPECT_EQ(TreeRows(groups), u"Р-1 .Старая .Офис ..Офис: склад"_qs);

    // Selecting a group in the tree feeds the panes below; their tree starts at the groups.
    ShowContracts({9201, 9202});
    Select(groups, {9202});
    EXPECT_EQ(groups->ActiveContractId(), 9201);
    EXPECT_EQ(Ids(groups->Container(), groups->SelectedRecordList(), "service_group_id"), (QList<qint64>{9202}));
    // The parent group comes with the selection as an ancestor.
    EXPECT_EQ(Ids(groups->Container(), groups->SelectedParRecordList(), "service_group_id"),
              (QList<qint64>{9201, 9202}));
    services->SetForceShowContracts(false);
    services->Refresh();
    EXPECT_EQ(Shown(services, "service_id"), (QList<qint64>{9203}));
    EXPECT_EQ(TreeRows(services), u"Офис: склад .Абонентская плата"_qs);
    // Selecting a group row itself in the services pane names the group, not a service.
    services->vstTree->ClearSelection();
    services->vstTree->SetSelected(TreeNodeOf(services, u"Офис: склад"_qs), true);
    QApplication::processEvents();
    EXPECT_TRUE(services->SelectedRecordList().isEmpty());
    EXPECT_EQ(services->ActiveServiceGroupId(), 9202);
    EXPECT_EQ(Ids(groups->Container(), services->SelectedSrvGroupRecList(), "service_group_id"), (QList<qint64>{9202}));
    // A current row and the go-to work in the tree view too.
    wires->SetForceShowContracts(false);
    Select(groups, {9201});
    wires->GoToIdX(9202);
    ASSERT_NE(wires->Current(), nullptr);
    EXPECT_EQ(wires->SelectedIds(), (QList<qint64>{9202}));
    EXPECT_EQ(wires->ActiveServiceGroupId(), 9201);
    EXPECT_EQ(TreeRows(wires), u"Офис .4950201 .4950202"_qs);
}

TEST_F(ContractsWorkspace, TheTreeHeaderSortsByAColumnTurnsItAndCancels)
{
    wires->SetViewStyle(ccvsTree);
    wires->SetForceShowContracts(false);
    ShowContracts({9201});
    Select(groups, {9201});
    const QString own = TreeRows(wires);
    EXPECT_EQ(own, u"Офис .4950201 .4950202"_qs);
    TVirtualTreeColumns &cols = wires->vstTree->Header().Columns();
    TColumnIndex name = NoColumn;
    for (int i = 0; i < cols.Count(); ++i)
        if (cols[i].Text == u"Ресурс"_qs)
            name = i;
    ASSERT_NE(name, NoColumn);
    wires->SortByColumn(name);
    EXPECT_EQ(wires->TreeSortField(), u"name"_qs);
    EXPECT_FALSE(wires->TreeSortDesc());
    EXPECT_EQ(TreeRows(wires), u"Офис .4950201 .4950202"_qs) << "ascending";
    EXPECT_EQ(wires->vstTree->Header().SortColumn(), name) << "the header shows it";
    // The same column again turns the direction; the level rows stay above their own rows.
    wires->SortByColumn(name);
    EXPECT_TRUE(wires->TreeSortDesc());
    EXPECT_EQ(TreeRows(wires), u"Офис .4950202 .4950201"_qs);
    wires->acCancelSortExecute();
    EXPECT_TRUE(wires->TreeSortField().isEmpty());
    EXPECT_EQ(wires->vstTree->Header().SortColumn(), NoColumn);
    EXPECT_EQ(TreeRows(wires), own) << "the pane's own order again";
}

TEST_F(ContractsWorkspace, TheTreeKeepsDependentsUnderTheirParentAndRowsWhoseParentIsNotShown)
{
    // 9202 depends on 9201; a resource whose parent is in another group stays in its own group.
    Sql("insert into client_wires_deps (wire_id, par_wire_id) values (9202, 9201), (9203, 9201)");
    wires->SetViewStyle(ccvsTree);
    wires->SetForceShowContracts(false);
    ShowContracts({9201, 9202});
    Select(groups, {9204});
    // Its parent is not shown: the resource stands on top in its group.
    EXPECT_EQ(TreeRows(wires), u"Филиал .4950203"_qs);
    Select(groups, {9201, 9204});
    EXPECT_EQ(TreeRows(wires), u"Р-1 .Офис ..4950201 ...4950202 ...4950203 Р-2 .Филиал"_qs);
    // Groups of one contract: no contract rows without the option.
    Select(groups, {9201});
    EXPECT_EQ(TreeRows(wires), u"Офис .4950201 ..4950202"_qs);
    // Two resources that depend on each other are both shown, the smaller id on top.
    Sql("delete from client_wires_deps where wire_id between 9200 and 9299;"
        "insert into client_wires_deps (wire_id, par_wire_id) values (9201, 9202), (9202, 9201)");
    wires->Refresh();
    EXPECT_EQ(TreeRows(wires), u"Офис .4950201 ..4950202"_qs);
}

TEST_F(ContractsWorkspace, ASelectionAndChecksOutliveAReloadAndAChangeOfView)
{
    ShowContracts({9201});
    Select(groups, {9201});
    services->SetViewStyle(ccvsTree);
    services->SetCheckType(ctCheckBox);
    TRecordList toCheck;
    for (int i = 0; i < services->Records()->RecordCount(); ++i)
        if (services->Container()->FieldByName(u"service_id"_qs)->AsInt64(services->Records()->At(i)) == 9202)
            toCheck << services->Records()->At(i);
    services->SetCheckedRecordList(toCheck);
    Select(services, {9201});
    // The reload reads new records; the selection and the check marks are found again by id.
    services->Refresh();
    EXPECT_EQ(services->SelectedIds(), (QList<qint64>{9201}));
    ASSERT_NE(services->Current(), nullptr);
    EXPECT_EQ(services->Container()->FieldByName(u"service_id"_qs)->AsInt64(services->Current()), 9201);
    EXPECT_EQ(Ids(services->Container(), services->CheckedRecordList(), "service_id"), (QList<qint64>{9202}));
    int checked = 0;
    for (PVirtualNode n = services->vstTree->GetFirstNoInit(); n; n = services->vstTree->GetNextNoInit(n))
        checked += IsChecked(services->vstTree->CheckState(n));
    EXPECT_EQ(checked, 1);
    // Checking in the tree is remembered; the table view shows the same checks and selection.
    for (PVirtualNode n = services->vstTree->GetFirstNoInit(); n; n = services->vstTree->GetNextNoInit(n))
        if (services->vstTree->CheckType(n) != ctNone && !IsChecked(services->vstTree->CheckState(n)))
            services->vstTree->SetCheckState(n, csCheckedNormal);
    services->SetViewStyle(ccvsTable);
    EXPECT_TRUE(services->vstData->isVisible());
    EXPECT_FALSE(services->vstTree->isVisible());
    EXPECT_EQ(services->SelectedIds(), (QList<qint64>{9201}));
    EXPECT_EQ(Ids(services->Container(), services->CheckedRecordList(), "service_id"), (QList<qint64>{9201, 9202}));
    services->Refresh();
    EXPECT_EQ(Ids(services->Container(), services->CheckedRecordList(), "service_id"), (QList<qint64>{9201, 9202}));
    // A service that is gone leaves the checks with the reload.
    Sql("delete from services where service_id = 9202");
    services->Refresh();
    EXPECT_EQ(Ids(services->Container(), services->CheckedRecordList(), "service_id"), (QList<qint64>{9201}));
}

TEST_F(ContractsWorkspace, TreeViewShot)
{
    for (TframeContractsChild *f : {(TframeContractsChild *)groups, (TframeContractsChild *)services,
                                    (TframeContractsChild *)wires})
        f->SetViewStyle(ccvsTree);
    ShowContracts({9201, 9202});
    Select(groups, {9201, 9204});
    Select(services, {9201});
    Select(wires, {9201});
    bvxtest::SaveShot(host.get(), QStringLiteral("contracts_panes_tree"));
}

// Checks the types of the keys in the pane's type list (none: every type).
void CheckTypes(TframeContractsChild *F, const QVariantList &Keys)
{
    TfrmMultiselectWrapper *list = F->TypeList();
    ASSERT_NE(list, nullptr);
    std::vector<TbuRecord> checked;
    TbuRecordSet *rs = list->Records();
    rs->Container()->SQLCheckUp(true, false);
    for (const QVariant &k : Keys)
        for (int i = 0; i < rs->RecordCount(); ++i)
            if (rs->Fields()->At(0)->GetAsVariant(rs->At(i)).toString() == k.toString())
                checked.push_back(rs->At(i));
    list->SetCheckedList(checked);
}

TEST_F(ContractsWorkspace, TheFilterBarNarrowsTheRowsByNameTypeAndPeriod)
{
    Sql("insert into service_group_types (service_group_type_id, name) values (9201, 'Основная'), (9202, 'Резерв')"
        " on conflict do nothing;"
        "update service_groups set service_group_type_id = 9201 where service_group_id in (9201, 9204);"
        "update service_groups set service_group_type_id = 9202 where service_group_id = 9202;"
        "insert into service_types (service_type_id, name, service_class) values (9202, 'Интернет', 'Q')"
        " on conflict do nothing;"
        "update services set service_type_id = 9202 where service_id = 9202;"
        "update client_wires set name = 'ip-4950202' where wire_id = 9202;");
    ShowContracts({9201, 9202});
    Select(groups, {9201});
    struct Case
    {
        const char *name;
        TframeContractsChild *pane;
        const char *mask;
        QVariantList types;
        QDate from, to;
        QList<qint64> shown;
        const char *idField;
    };
    const Case cases[] = {
        {"no filter", groups, "", {}, {}, {}, {9201, 9202, 9203, 9204}, "service_group_id"},
        {"name anywhere, any case", groups, "офис", {}, {}, {}, {9201, 9202}, "service_group_id"},
        {"name mask with a wildcard", groups, "*склад", {}, {}, {}, {9202}, "service_group_id"},
        {"a mask that is no name", groups, "нет такой", {}, {}, {}, {}, "service_group_id"},
        {"one group type", groups, "", {9202}, {}, {}, {9202}, "service_group_id"},
        {"every group type: not the groups without one", groups, "", {9201, 9202}, {}, {}, {9201, 9202, 9204},
         "service_group_id"},
        {"name and type together", groups, "офис", {9201}, {}, {}, {9201}, "service_group_id"},
        {"a past year: the ended group", groups, "", {}, QDate(2025, 1, 1), QDate(2025, 12, 31), {9203},
         "service_group_id"},
        {"from a date, open end: the groups still open", groups, "", {}, QDate(2026, 3, 1), {}, {9201, 9202, 9204},
         "service_group_id"},
        {"a service type", services, "", {9202}, {}, {}, {9202}, "service_id"},
        {"a period before the services began", services, "", {}, QDate(2025, 1, 1), QDate(2025, 2, 1), {},
         "service_id"},
        {"a resource by part of its name", wires, "ip-", {}, {}, {}, {9202}, "wire_id"},
        {"a resource type", wires, "", {u"9"_qs}, {}, {}, {9201, 9202}, "wire_id"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // A filter of the groups may have dropped the selected group.
        Select(groups, {9201});
        TframeContractsChild *f = row.pane;
        f->acShowFilter->setChecked(true);
        f->cbxFilterNames->setEditText(QString::fromUtf8(row.mask));
        CheckTypes(f, row.types);
        f->Period()->SetPeriod(row.from.isValid() ? QVariant(QDateTime(row.from, QTime())) : QVariant(),
                               row.to.isValid() ? QVariant(QDateTime(row.to, QTime())) : QVariant());
        f->Refresh();
        EXPECT_EQ(Shown(f, row.idField), row.shown) << f->GetWhereClause().toStdString();
        // Hidden, the filter bar narrows nothing.
        f->acShowFilter->setChecked(false);
        EXPECT_FALSE(f->GetWhereClause().contains(u"UPPER"_qs));
        f->cbxFilterNames->setEditText(QString());
        CheckTypes(f, {});
        f->Period()->SetPeriod(QVariant(), QVariant());
        f->Refresh();
    }
    // The type button sums the choice up.
    groups->acShowFilter->setChecked(true);
    const int types = groups->TypeList()->Records()->RecordCount();
    ASSERT_GE(types, 2);
    CheckTypes(groups, {});
    groups->TypeFilterChanged();
    EXPECT_EQ(groups->btnType->text(), u"( все )"_qs);
    CheckTypes(groups, {9202});
    groups->TypeFilterChanged();
    EXPECT_EQ(groups->btnType->text(), u"Резерв"_qs);
    if (types > 2) {
        CheckTypes(groups, {9201, 9202});
        groups->TypeFilterChanged();
        EXPECT_EQ(groups->btnType->text(), u"( 2 записи )"_qs);
    }
}

TEST_F(ContractsWorkspace, FilterBarShot)
{
    groups->acShowFilter->setChecked(true);
    groups->tbFilter->show();
    ShowContracts({9201, 9202});
    groups->cbxFilterNames->setEditText(u"офис"_qs);
    groups->Refresh();
    bvxtest::SaveShot(gHost, QStringLiteral("service_groups_pane_filter"));
}

TEST_F(ContractsWorkspace, AReloadOrAChangeOfViewNeverCommitsPendingWork)
{
    ShowContracts({9201});
    Select(groups, {9201});
    // Someone's unsaved work on the session's connection.
    TbuDBConnection *c = CurrentDBConnection();
    c->StartTransaction();
    c->Execute(u"update client_wires set remark = 'не сохранено' where wire_id = 9201"_qs, {},
               static_cast<TbuBindVariables *>(nullptr));
    for (TframeContractsChild *f : {(TframeContractsChild *)groups, (TframeContractsChild *)services,
                                    (TframeContractsChild *)wires}) {
        f->Refresh();
        f->SetViewStyle(f->ViewStyle() == ccvsTree ? ccvsTable : ccvsTree);
        f->SetForceShowContracts(!f->ForceShowContracts());
        f->Refresh();
    }
    Select(groups, {9201, 9202});
    EXPECT_TRUE(c->InTransaction());
    EXPECT_EQ(Q("select coalesce(remark, '') from client_wires where wire_id = 9201"), "");
    c->Rollback();
    EXPECT_EQ(Q("select coalesce(remark, '') from client_wires where wire_id = 9201"), "");
}

TEST_F(ContractsWorkspace, EachPaneKeepsItsViewAndFiltersPerUser)
{
    ShowContracts({9201});
    wires->SetViewStyle(ccvsTree);
    wires->SetForceShowContracts(false);
    wires->acShowFilter->setChecked(true);
    wires->Period()->SetPeriod(QVariant(QDateTime(QDate(2026, 2, 1), QTime())), QVariant());
    services->SetViewStyle(ccvsTable);
    wires->Close();
    services->Close();
    TGlobalConfig *cfg = GlobalConfig();
    const QString ws = wires->SectionName(), ss = services->SectionName();
    EXPECT_EQ(cfg->ReadInteger(ws, u"ViewStyle"_qs, -1), -1) << "the default is not stored";
    EXPECT_EQ(cfg->ReadInteger(ss, u"ViewStyle"_qs, -1), 1);
    EXPECT_FALSE(cfg->ReadBoolean(ws, u"ForceShowContracts"_qs, true));
    // Another start of the panes reads them back.
    wires->SetViewStyle(ccvsTable);
    wires->SetForceShowContracts(true);
    wires->acShowFilter->setChecked(false);
    wires->Period()->SetPeriod(QVariant(), QVariant());
    services->SetViewStyle(ccvsTree);
    wires->Open();
    services->Open();
    EXPECT_EQ(wires->ViewStyle(), ccvsTree);
    EXPECT_FALSE(wires->ForceShowContracts());
    EXPECT_TRUE(wires->acShowFilter->isChecked());
    EXPECT_EQ(wires->Period()->DateFrom(), QDateTimeToDateTime(QDateTime(QDate(2026, 2, 1), QTime())));
    EXPECT_EQ(services->ViewStyle(), ccvsTable);
    // The columns kept: only those, in their order.
    groups->Close();
    cfg->WriteString(groups->SectionName(), u"VisibleFields"_qs, u"$period;name"_qs);
    groups->Open();
    groups->SetViewStyle(ccvsTree);
    ShowContracts({9201});
    ASSERT_EQ(groups->vstTree->Header().Columns().Count(), 2);
    EXPECT_EQ(groups->vstTree->Header().Columns()[0].Text, u"Период"_qs);
    EXPECT_EQ(groups->vstTree->Header().Columns()[1].Text, u"Группа услуг"_qs);
    // A stored style that is neither leaves the style as it is.
    services->Close();
    cfg->WriteInteger(ss, u"ViewStyle"_qs, 7);
    services->Open();
    EXPECT_EQ(services->ViewStyle(), ccvsTable);
}

} // namespace

// The panes under the contracts list over the test database: each loads the rows of the parent
// rows it is handed, follows the current row of the pane above, offers its actions by rights and
// selection, and a delete reaches the database before the pane forgets the rows.
#include "client_objects_dm.h"
#include "contracts/contracts_list.h"
#include "contracts/contracts_workspace.h"
#include "resources/group_wires_frame.h"
#include "resources/pin_card_info.h"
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

using bvxtest::exec;
using bvxtest::scalar;

std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return scalar(c.get(), sql);
}

void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    exec(c.get(), sql);
}

// Client 9201 with two contracts; the first has a group with a sub-group and an ended group.
void Seed()
{
    Sql(R"(
delete from client_wires_deps where wire_id between 9200 and 9299;
delete from services where service_id between 9200 and 9299;
delete from client_wires where wire_id between 9200 and 9299;
delete from service_groups where service_group_id between 9200 and 9299;
delete from client_contracts where client_id between 9200 and 9299;
delete from clients where client_id between 9200 and 9299;
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1) on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_classes (service_class, name) values ('Q', 'Телефония') on conflict do nothing;
insert into service_types (service_type_id, name, service_class) values (9201, 'Абонентская плата', 'Q')
  on conflict do nothing;
insert into wire_types (wire_type, name) values ('9', 'Номер') on conflict do nothing;
insert into wire_type_states (state_id, name, is_enable) values ('9', 'Включён', 1) on conflict do nothing;
insert into sources (source_id, name, service_class) values (9201, 'АТС-2', 'Q') on conflict do nothing;
insert into clients (client_id, code, name, begin_dt, state_id) values (9201, 'РП-1', 'Рабочий', '2026-01-01', 1);
insert into client_contracts (contract_id, client_id, ident, begin_dt) values
  (9201, 9201, 'Р-1', '2026-01-01'), (9202, 9201, 'Р-2', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, end_dt, service_class) values
  (9201, 9201, 'Офис', '2026-01-01', null, 'Q'), (9202, 9201, 'Офис: склад', '2026-01-01', null, 'Q'),
  (9203, 9201, 'Старая', '2025-01-01', '2025-06-30', 'Q'), (9204, 9202, 'Филиал', '2026-01-01', null, 'Q');
update service_groups set par_service_group_id = 9201, inner_par_service_group_id = 9201 where service_group_id = 9202;
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values
  (9201, 9201, 9201, '2026-01-01', 'RUB'), (9202, 9201, 9201, '2026-01-01', 'RUB'),
  (9203, 9202, 9201, '2026-01-01', 'RUB'), (9204, 9204, 9201, '2026-01-01', 'RUB');
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values
  (9201, 9201, '4950201', 9201, '9', '9', '2026-01-01'), (9202, 9201, '4950202', 9201, '9', '9', '2026-01-01'),
  (9203, 9204, '4950203', 9201, '9', '9', '2026-01-01');
)");
}

// The questions answered in order (the last answer repeats) while it lives; the texts are kept.
struct Replies
{
    QStringList Texts;
    QList<int> Answers;
    TMessageBoxHandler Old;
    explicit Replies(QList<int> A) : Answers(std::move(A))
    {
        Old = SetMessageBoxHandler([this](TMessageBoxRequest &r) {
            Texts << r.Text;
            return Answers[qMin<int>(Texts.size(), Answers.size()) - 1];
        });
    }
    ~Replies() { SetMessageBoxHandler(Old); }
};

QList<qint64> Ids(TbuDataContainer *C, const TRecordList &L, const char *Field)
{
    QList<qint64> out;
    for (TbuRecord r : L)
        out << C->FieldByName(QString::fromLatin1(Field))->AsInt64(r);
    std::sort(out.begin(), out.end());
    return out;
}

QList<qint64> Shown(TframeContractsChild *F, const char *Field)
{
    TRecordList all;
    for (int i = 0; i < F->Records()->RecordCount(); ++i)
        all << F->Records()->At(i);
    return Ids(F->Container(), all, Field);
}

// The tree view's rows in tree order, a dot per level, first column only.
QString TreeRows(TframeContractsChild *F)
{
    QStringList out;
    TVirtualStringTree *t = F->vstTree;
    for (PVirtualNode n = t->GetFirstNoInit(); n; n = t->GetNextNoInit(n))
        out << QString(int(t->GetNodeLevel(n)), u'.') + t->Text(n, 0);
    return out.join(u' ');
}

PVirtualNode TreeNodeOf(TframeContractsChild *F, const QString &Text)
{
    TVirtualStringTree *t = F->vstTree;
    for (PVirtualNode n = t->GetFirstNoInit(); n; n = t->GetNextNoInit(n))
        if (t->Text(n, 0) == Text)
            return n;
    return nullptr;
}

class ContractsWorkspace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        Seed();
        objtest::StartDM();
        // The workspace makes its resources pane by class name, as the program registers it.
        TbvxClassRegistry::Register<TframeWires1>();
        TbvxPermissions::ObjectFeatureCheck() = {};
        contracts = CurrentDatabase()->FindContainer(u"client_contracts"_qs);
        ASSERT_NE(contracts, nullptr);
        contracts->SQLCheckUp(true, true, u"cc.client_id = 9201"_qs);
        host = std::make_unique<QWidget>();
        host->resize(900, 600);
        auto *lay = new QVBoxLayout(host.get());
        lay->setContentsMargins(0, 0, 0, 0);
        for (QWidget **slot : {&gHost, &sHost, &wHost}) {
            *slot = new QWidget(host.get());
            lay->addWidget(*slot, 1);
        }
        groups = new TframeSrvGroups(gHost);
        services = new TframeServices1(sHost);
        wires = new TframeWires1(wHost);
        for (auto [f, h, cap] : {std::tuple{(TframeContractsChild *)groups, gHost, "Группы услуг"},
                                 {(TframeContractsChild *)services, sHost, "Услуги"},
                                 {(TframeContractsChild *)wires, wHost, "Ресурсы"}}) {
            TswDataFrame::PlaceOn(f, h);
            f->SetClientId(9201);
            f->SetCaption(QString::fromUtf8(cap));
            f->SetCaptionVisible(true);
        }
        // The chain: a selection above reloads the panes below.
        groups->OnChange = [this](TframeContractsChild *) {
            services->SetContractsRecords(contracts, groups->SelectedContractRecList());
            services->SetSGRecords(groups->Container(), groups->SelectedRecordList());
            wires->SetContractsRecords(contracts, groups->SelectedContractRecList());
            wires->SetSGRecords(groups->Container(), groups->SelectedRecordList());
            services->Refresh();
            wires->Refresh();
        };
        for (TframeContractsChild *f : {(TframeContractsChild *)groups, (TframeContractsChild *)services,
                                        (TframeContractsChild *)wires}) {
            f->Init();
            f->Open();
        }
        host->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        TbvxPermissions::ObjectFeatureCheck() = {};
        for (TframeContractsChild *f : {(TframeContractsChild *)wires, (TframeContractsChild *)services,
                                        (TframeContractsChild *)groups})
            if (f)
                f->Done();
        host.reset();
        objtest::StopDM();
    }
    TbuRecord Contract(qint64 id)
    {
        TbuRecord r = nullptr;
        contracts->Locate(contracts->FieldByName(u"contract_id"_qs), QVariant(id), r);
        return r;
    }
    void ShowContracts(std::initializer_list<qint64> ids)
    {
        TRecordList l;
        for (qint64 id : ids)
            l << Contract(id);
        groups->SetContractsRecords(contracts, l);
        groups->Refresh();
        QApplication::processEvents();
    }
    void Select(TframeContractsChild *f, std::initializer_list<qint64> ids)
    {
        TRecordList l;
        for (qint64 id : ids) {
            TbuRecord r = nullptr;
            f->Container()->Locate(f->Container()->Fields()->At(0), QVariant(id), r);
            if (r)
                l << r;
        }
        f->SetSelectedRecordList(l);
        QApplication::processEvents();
        f->UpdateActions();
    }
    QTemporaryDir home;
    std::unique_ptr<QWidget> host;
    QWidget *gHost = nullptr, *sHost = nullptr, *wHost = nullptr;
    TbuDataContainer *contracts = nullptr;
    TframeSrvGroups *groups = nullptr;
    TframeServices1 *services = nullptr;
    TframeWires1 *wires = nullptr;
};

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
    EXPECT_EQ(ws->frameContracts->Container()->Records()->RecordCount(), 2);
    // No contract selected: every group of the client's contracts, every service of them.
    EXPECT_EQ(Shown(ws->frameServiceGroups, "service_group_id"), (QList<qint64>{9201, 9202, 9203, 9204}));
    EXPECT_EQ(Shown(ws->frameServices, "service_id"), (QList<qint64>{9201, 9202, 9203, 9204}));
    TPKIntArray one{9202};
    ws->frameContracts->Wrapper()->SelectIDs(one, ws->frameContracts->Container()->FieldByName(u"contract_id"_qs));
    ws->frameContracts->GoToContractId(9202);
    QApplication::processEvents();
    EXPECT_EQ(Shown(ws->frameServiceGroups, "service_group_id"), (QList<qint64>{9204}));
    EXPECT_EQ(Shown(ws->frameWires, "wire_id"), (QList<qint64>{9203}));
    // Another layout keeps the panes and their rows.
    ws->SetFramesLayout(flThreeTabs);
    QApplication::processEvents();
    EXPECT_EQ(Shown(ws->frameServiceGroups, "service_group_id"), (QList<qint64>{9204}));
    EXPECT_EQ(Shown(ws->frameServices, "service_id"), (QList<qint64>{9204}));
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
    TbuDataContainer *c = ws->frameContracts->Container();
    auto counts = [c] {
        TbuRecord r = nullptr;
        EXPECT_TRUE(c->Locate(c->FieldByName(u"contract_id"_qs), QVariant(qint64(9202)), r));
        return r ? c->FieldByName(u"sg_cnt"_qs)->AsString(r) + u'/' + c->FieldByName(u"s_cnt"_qs)->AsString(r) : QString();
    };
    EXPECT_EQ(counts(), u"1/1"_qs);
    Sql("insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values"
        " (9205, 9202, 'Склад', '2026-01-01', 'Q')");
    ws->frameServiceGroups->RequestRefresh();
    EXPECT_EQ(counts(), u"2/1"_qs);
    Sql("insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values"
        " (9205, 9205, 9201, '2026-01-01', 'RUB')");
    ws->frameServices->RequestRefresh();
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
    ws->frameContracts->Wrapper()->SelectIDs(one, ws->frameContracts->Container()->FieldByName(u"contract_id"_qs));
    ws->frameContracts->GoToContractId(9201);
    QApplication::processEvents();
    for (TswDataFrameVST *f : {(TswDataFrameVST *)ws->frameContracts, (TswDataFrameVST *)ws->frameServiceGroups,
                               (TswDataFrameVST *)ws->frameServices, (TswDataFrameVST *)ws->frameWires})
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

// Answers in order (the last repeats); a tick puts the mark in "repeat for all" of that box.
struct TickedReplies
{
    QStringList Texts;
    QList<std::pair<int, bool>> Answers;
    TMessageBoxHandler Old;
    explicit TickedReplies(QList<std::pair<int, bool>> A) : Answers(std::move(A))
    {
        Old = SetMessageBoxHandler([this](TMessageBoxRequest &r) {
            Texts << r.Text;
            const auto &a = Answers[qMin<int>(Texts.size(), Answers.size()) - 1];
            if (r.CheckBoxVisible)
                r.CheckBoxChecked = a.second;
            return a.first;
        });
    }
    ~TickedReplies() { SetMessageBoxHandler(Old); }
};

TEST_F(ContractsWorkspace, DeletingAResourceWithDependentsFreesThemAndRepeatsTheAnswer)
{
    // 4950202 depends on 4950201, which is locked; the deleted resource's locks go with it.
    Sql("insert into client_wires_deps (wire_id, par_wire_id) values (9202, 9201);"
        "insert into lock_types (code, name) values ('default', 'Обычная') on conflict do nothing;"
        "insert into locked_client_wires (wire_id, begin_dt) values (9201, '2026-02-01');");
    ShowContracts({9201});
    Select(groups, {9201});
    Select(wires, {9201});
    wires->UpdateActions();
    ASSERT_TRUE(wires->acDelete->isEnabled());
    objtest::SetRebillAnswer(true);
    {
        // Yes to the delete, Yes with "repeat for all" to the dependents: the lock question is
        // answered Yes without being shown.
        TickedReplies r({{mrYes, false}, {mrYes, true}});
        wires->acDelete->trigger();
        ASSERT_EQ(r.Texts.size(), 2) << r.Texts.join(u" | "_qs).toStdString();
        EXPECT_EQ(r.Texts[0], u"Удалить ресурс \"4950201\"?"_qs);
        EXPECT_EQ(r.Texts[1], u"Ресурс 4950201 имеет зависимые. \r\nОсвободить зависимые, отвязать зависимые, или "
                              "отменить удаление?"_qs);
    }
    // Committed: seen from another connection.
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id = 9201"), "0");
    EXPECT_EQ(Q("select coalesce(service_group_id::text, 'free') from client_wires where wire_id = 9202"), "free");
    EXPECT_EQ(Q("select count(*) from client_wires_deps where par_wire_id = 9201 or wire_id = 9202"), "0");
    EXPECT_EQ(Q("select count(*) from locked_client_wires where wire_id = 9201"), "0");
    EXPECT_EQ(CurrentDBConnection()
                  ->Select(u"select count(*) from client_wires_temp where wire_id = 9201 and cause = 7"_qs,
                           static_cast<TbuBindVariables *>(nullptr))
                  .toInt(),
              1);
    EXPECT_FALSE(Shown(wires, "wire_id").contains(9201));
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());

    // The other answers: No unlinks the dependent, which stays in its group; a dependent itself
    // asks whether to go on.
    Sql("insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values"
        " (9204, 9201, '4950204', 9201, '9', '9', '2026-01-01'), (9205, 9201, '4950205', 9201, '9', '9', '2026-01-01');"
        "update client_wires set service_group_id = 9201 where wire_id = 9202;"
        "insert into client_wires_deps (wire_id, par_wire_id) values (9205, 9204);");
    wires->Refresh();
    Select(wires, {9204});
    {
        TickedReplies r({{mrYes, false}, {mrNo, false}});
        wires->acDelete->trigger();
    }
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id = 9204"), "0");
    EXPECT_EQ(Q("select service_group_id from client_wires where wire_id = 9205"), "9201");
    Sql("insert into client_wires_deps (wire_id, par_wire_id) values (9205, 9202)");
    wires->Refresh();
    Select(wires, {9205});
    {
        TickedReplies r({{mrYes, false}, {mrNo, false}});
        wires->acDelete->trigger();
        ASSERT_EQ(r.Texts.size(), 2);
        EXPECT_EQ(r.Texts[1], u"Ресурс 4950205 зависимый. \r\nПродолжить освобождение или отменить освобождение?"_qs);
    }
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id = 9205"), "1") << "No stops the run";
    EXPECT_EQ(Q("select count(*) from client_wires_deps where wire_id = 9205"), "1");
}

TEST_F(ContractsWorkspace, ARefusalOrAFailureInTheDeleteRunLeavesEveryResource)
{
    Sql("insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values"
        " (9204, 9201, '4950204', 9201, '9', '9', '2026-01-01');"
        "create table if not exists billing_stat (call_dt timestamp(0), service_id bigint, wire_id bigint);"
        "delete from billing_stat where wire_id between 9200 and 9299;");
    // Traffic of the second resource this month, and of the third only long ago.
    Sql("insert into billing_stat values (date_trunc('month', localtimestamp(0)), 9201, 9202),"
        " (date_trunc('month', localtimestamp(0)) - interval '3 months', 9201, 9204)");
    ShowContracts({9201});
    Select(groups, {9201});
    objtest::SetRebillAnswer(true);
    Select(wires, {9201, 9202});
    {
        TickedReplies r({{mrYes, false}, {mrOk, false}});
        wires->acDelete->trigger();
        ASSERT_EQ(r.Texts.size(), 2);
        EXPECT_EQ(r.Texts[0], u"Удалить выделенные ресурсы (2 шт.)?"_qs);
        EXPECT_EQ(r.Texts[1], u"По ресурсу 4950202 есть трафик.\rУдаление трафика осуществляется соответствующим "
                              "заданием в приложении bxBilling.\rОперация отменяется."_qs);
    }
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id in (9201, 9202)"), "2") << "the first one stays too";
    EXPECT_EQ(Shown(wires, "wire_id"), (QList<qint64>{9201, 9202, 9204}));
    // Old traffic does not hold a resource back; No to the delete question does nothing.
    Select(wires, {9204});
    {
        TickedReplies r({{mrNo, false}});
        wires->acDelete->trigger();
    }
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id = 9204"), "1");
    // A database error on the second resource: the message names it and the first stays.
    Sql("update client_wires set prev_wire_id = 9202 where wire_id = 9204");
    Sql("delete from billing_stat where wire_id between 9200 and 9299");
    Select(wires, {9201, 9202});
    {
        TickedReplies r({{mrYes, false}, {mrOk, false}});
        wires->acDelete->trigger();
        ASSERT_EQ(r.Texts.size(), 2);
        EXPECT_TRUE(r.Texts[1].endsWith(u"\r\nпри удалении 4950202"_qs)) << r.Texts[1].toStdString();
    }
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id in (9201, 9202)"), "2");
    // Cancelling the re-rating check takes the delete back.
    Select(wires, {9201});
    objtest::SetRebillAnswer(false);
    {
        TickedReplies r({{mrYes, false}});
        wires->acDelete->trigger();
    }
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id = 9201"), "1");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    Sql("drop table billing_stat");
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

// Five PIN cards in the first group; the first two have their static IP already.
void SeedPinCards()
{
    Sql("insert into wire_types (wire_type, name, can_gen_pincode) values ('P', 'PIN-карта', 1)"
        " on conflict (wire_type) do update set can_gen_pincode = 1;"
        "insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values"
        " (9211, 9201, '7000001', 9201, 'P', '9', '2026-01-01'), (9212, 9201, '7000002', 9201, 'P', '9', '2026-01-01'),"
        " (9213, 9201, '7000003', 9201, 'P', '9', '2026-01-01'), (9214, 9201, '7000004', 9201, 'P', '9', '2026-01-01'),"
        " (9215, 9201, '7000005', 9201, 'P', '9', '2026-01-01');"
        "insert into client_wire_params (wire_id, param_code, begin_date, value) values"
        " (9211, 'RAD_P_FRAMED-IP-ADDRESS', '2026-01-01', '$WIRE_IP'),"
        " (9212, 'RAD_P_FRAMED-IP-ADDRESS', '2026-01-01', '$WIRE_IP'),"
        " (9213, 'RAD_P_FRAMED-IP-ADDRESS', '2026-01-01', '10.0.0.7');");
}

std::string StaticIps()
{
    return Q("select string_agg(wire_id::text, ',' order by wire_id) from client_wires"
             " where wire_id between 9211 and 9215 and bvx_wire_is_static_ip(wire_id) = 1");
}

TEST_F(ContractsWorkspace, StaticIpIsTurnedOnAndOffForThePinCardsSelected)
{
    SeedPinCards();
    ShowContracts({9201});
    Select(groups, {9201});
    // The second form is not this installation's.
    EXPECT_FALSE(wires->acStaticIpOn_v2->isVisible());
    // A resource that is no PIN card offers neither.
    Select(wires, {9201});
    EXPECT_FALSE(wires->acStaticIpOn->isEnabled());
    EXPECT_FALSE(wires->acStaticIPOff->isEnabled());
    EXPECT_FALSE(wires->acPINCardInfo->isEnabled());
    // One card that has it already: only off.
    Select(wires, {9211});
    EXPECT_FALSE(wires->acStaticIpOn->isEnabled());
    EXPECT_TRUE(wires->acStaticIPOff->isEnabled());
    EXPECT_TRUE(wires->acPINCardInfo->isEnabled());
    // Five cards, two with it: three are turned on, the message counts them out of five.
    Select(wires, {9211, 9212, 9213, 9214, 9215});
    ASSERT_TRUE(wires->acStaticIpOn->isEnabled()) << "the last selected one has none";
    {
        Replies r({mrOk});
        wires->acStaticIpOn->trigger();
        ASSERT_EQ(r.Texts.size(), 2);
        EXPECT_EQ(r.Texts[0], u"Включить статический IP для выбранных ресурсов"_qs);
        EXPECT_EQ(r.Texts[1], u"Статический IP включен для ( 3 ресурсов ) из 5."_qs);
    }
    EXPECT_EQ(StaticIps(), "9211,9212,9213,9214,9215");
    // The other address of the first card ended where the static one began.
    EXPECT_EQ(Q("select count(*) from client_wire_params where wire_id = 9213 and value = '10.0.0.7'"
                " and end_date is not null"), "1");
    Select(wires, {9214});
    {
        Replies r({mrOk});
        wires->acStaticIPOff->trigger();
        ASSERT_EQ(r.Texts.size(), 2);
        EXPECT_EQ(r.Texts[1], u"Статический IP отключен для ( 1 ресурса )."_qs);
    }
    EXPECT_EQ(StaticIps(), "9211,9212,9213,9215");
    // Cancelled: nothing runs.
    Select(wires, {9213});
    {
        Replies r({mrCancel});
        wires->acStaticIPOff->trigger();
    }
    EXPECT_EQ(StaticIps(), "9211,9212,9213,9215");
    // A card moved to another group meanwhile: the database refuses, nothing of the run stays.
    Select(wires, {9211, 9212});
    Sql("update client_wires set service_group_id = 9202 where wire_id = 9212");
    {
        Replies r({mrOk});
        wires->acStaticIPOff->trigger();
        ASSERT_EQ(r.Texts.size(), 2);
        EXPECT_TRUE(r.Texts[1].startsWith(u"Ошибка при отключения статического IP ресурсов: "_qs))
            << r.Texts[1].toStdString();
    }
    EXPECT_EQ(StaticIps(), "9211,9212,9213,9215");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

TEST_F(ContractsWorkspace, ThePinCardInfoFindsTheCardOfTheResource)
{
    SeedPinCards();
    TframePINCardInfo info(CurrentDBConnection());
    info.edCardKey->setText(u"7000002"_qs);
    info.SetViewMode(pcvmContext);
    EXPECT_FALSE(info.btnFind->isVisibleTo(&info)) << "the context mode searches by itself";
    ASSERT_EQ(info.Values().size(), 8);
    EXPECT_EQ(info.Values()[0], u"PIN-карта"_qs);
    EXPECT_EQ(info.Values()[3], u"Рабочий"_qs);
    EXPECT_EQ(info.Values()[4], u"Офис"_qs);
    // A resource that is no PIN card is not one.
    info.SetViewMode(pcvmNormal);
    info.edCardKey->setText(u"4950201"_qs);
    EXPECT_FALSE(info.Find());
    EXPECT_EQ(info.lblResult->text(), u"PIN-карта \"4950201\" не найдена"_qs);
    info.edCardKey->setText(u"7000002"_qs);
    EXPECT_TRUE(info.Find());
    info.resize(420, 300);
    bvxtest::SaveShot(&info, QStringLiteral("pin_card_info"));
}

TEST_F(ContractsWorkspace, ResourcesPaneMenuShot)
{
    SeedPinCards();
    ShowContracts({9201});
    Select(groups, {9201});
    Select(wires, {9212});
    wires->UpdateActions();
    QMenu *more = wires->findChild<QMenu *>(u"tbiAdditional"_qs);
    ASSERT_NE(more, nullptr);
    more->popup(QPoint(0, 0));
    QApplication::processEvents();
    bvxtest::SaveShot(more, QStringLiteral("group_wires_pane_more"));
    more->hide();
}

// The pane's own rows in tree order, by id.
QList<qint64> TreeIds(TframeContractsChild *F)
{
    QList<qint64> out;
    TbuField *id = F->Container()->Fields()->At(0);
    for (PVirtualNode n = F->vstTree->GetFirstNoInit(); n; n = F->vstTree->GetNextNoInit(n))
        if (TbuNodeManager *m = F->Proxy()->GetNodeManager(n); m && m->Tag() == 1)
            out << id->AsInt64(F->Proxy()->GetNodeRecord(n));
    return out;
}

TEST_F(ContractsWorkspace, TheUsersOrderOfServicesSwapsNeighboursEvenWithoutAnOrder)
{
    Sql("update services set service_no = 1 where service_id = 9201;"
        "update services set service_no = 2 where service_id = 9202;");
    ShowContracts({9201});
    Select(groups, {9201});
    services->SetViewStyle(ccvsTable);
    services->UpdateActions();
    EXPECT_FALSE(services->acShowSortOrder->isEnabled()) << "the tree view only";
    services->SetViewStyle(ccvsTree);
    services->UpdateActions();
    ASSERT_TRUE(services->acShowSortOrder->isEnabled());
    EXPECT_FALSE(services->acMoveUp->isEnabled()) << "not before the user's order is on";
    services->acShowSortOrder->trigger();
    EXPECT_TRUE(services->UserSorted());
    // Rows without an order took their places.
    EXPECT_EQ(Q("select string_agg(service_id || ':' || sort_order, ',' order by service_id) from services"
                " where service_id in (9201, 9202)"), "9201:1,9202:2");
    // Both without an order again: the move gives each the other's place + 1.
    Sql("update services set sort_order = 0 where service_id in (9201, 9202)");
    services->Refresh();
    EXPECT_EQ(TreeIds(services), (QList<qint64>{9201, 9202}));
    Select(services, {9202});
    EXPECT_TRUE(services->acMoveUp->isEnabled());
    EXPECT_FALSE(services->acMoveDown->isEnabled()) << "the last one";
    services->acMoveUp->trigger();
    EXPECT_EQ(Q("select string_agg(service_id || ':' || sort_order, ',' order by service_id) from services"
                " where service_id in (9201, 9202)"), "9201:2,9202:1");
    EXPECT_EQ(TreeIds(services), (QList<qint64>{9202, 9201}));
    EXPECT_EQ(services->SelectedIds(), (QList<qint64>{9202}));
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    // Kept per user.
    services->Close();
    EXPECT_TRUE(GlobalConfig()->ReadBoolean(services->SectionName(), u"UseSortOrder"_qs, false));
    services->SetUserSorted(false);
    services->Open();
    EXPECT_TRUE(services->UserSorted());
}

} // namespace

TEST_F(ContractsWorkspace, TheEquipmentPollShowsItsAnswersWithoutAReload)
{
    // The demo source answers nothing (no script, no SNMP reader): its resources end "ошибка" or
    // "не известно", and the rows the pane shows are the ones that got the answer.
    ShowContracts({9201});
    wires->UpdateActions();
    EXPECT_FALSE(wires->acWiresStates->isEnabled()) << "no resource chosen yet";
    Select(groups, {9201});
    Select(wires, {9201});
    ASSERT_TRUE(wires->acWiresStates->isEnabled());
    ASSERT_GT(wires->Records()->RecordCount(), 0);
    TbuRecord first = wires->Records()->At(0);
    Replies r({mrOk});
    wires->acWiresStates->trigger();
    QApplication::processEvents();
    ASSERT_GT(wires->Records()->RecordCount(), 0);
    EXPECT_EQ(wires->Records()->At(0), first) << "the pane was reloaded and lost the answers";
    TbuField *state = wires->Container()->FieldByName(u"$hardw_state"_qs);
    for (int i = 0; i < wires->Records()->RecordCount(); ++i)
        EXPECT_FALSE(state->AsString(wires->Records()->At(i)).isEmpty());
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

// A resource type's script of the catalogue answers the poll; the values of its placeholders go
// to the script as arguments of their own, never through a shell line.
TEST_F(ContractsWorkspace, TheEquipmentPollRunsTheCataloguesScriptWithItsValuesAsArguments)
{
    const std::string marker = "/tmp/bvx_poll_marker_" + std::to_string(QCoreApplication::applicationPid());
    QFile::remove(QString::fromStdString(marker));
    Sql("insert into protocols (protocol, name, service_class, wire_types) values ('Y', 'АТС, опрос', 'Q', '9') "
        "on conflict do nothing; update sources set protocol = 'Y' where source_id = 9201; "
        "insert into parameter_types (param_code, param_category_id, name, value_type) "
        "select 'T_POLL_PORT', param_category_id, 'Порт опроса', 'C' from parameter_categories where code = 'SYSTEM' "
        "on conflict do nothing; "
        "insert into source_params (source_id, param_code, value) values (9201, 'T_POLL_PORT', '4950201'); "
        "insert into protocol_scripts (protocol, wire_type, name, run_string) values ('Y', '9', 'Состояние', '"
        + bvxtest::sourceDir() + "/modules/resources/tests/hardware_scripts_device.sh state {T_POLL_PORT}')");
    struct Cleanup
    {
        ~Cleanup()
        {
            Sql("delete from protocol_scripts where protocol = 'Y'; delete from source_params where source_id = 9201; "
                "update sources set protocol = null where source_id = 9201; delete from protocols where protocol = 'Y'");
        }
    } cleanup;
    ShowContracts({9201});
    Select(groups, {9201});
    Select(wires, {9201});
    TbuField *state = wires->Container()->FieldByName(u"$hardw_state"_qs);
    TbuField *name = wires->Container()->FieldByName(u"name"_qs);
    auto States = [&] {
        QStringList out;
        for (int i = 0; i < wires->Records()->RecordCount(); ++i)
            out << name->AsString(wires->Records()->At(i)) + u'=' + state->AsString(wires->Records()->At(i));
        out.sort();
        return out.join(u',');
    };
    Replies r({mrOk});
    ScanWiresStatus(wires, 1, 9201, wires->Records());
    EXPECT_EQ(States(), QStringLiteral("4950201=Включено,4950202=не известно"));
    // Each run is the catalogue runner's, with its line in the event log.
    EXPECT_EQ(Q("select count(*) from event_log where event_code = 'HARDWARE_SCRIPT' and description like "
                "'%Состояние%4950201'"), "1");

    // A value that would be a second command in a shell line stays one argument.
    Sql("update source_params set value = '4950202; touch " + marker + "' where source_id = 9201");
    ScanWiresStatus(wires, 1, 9201, wires->Records());
    EXPECT_EQ(States(), QStringLiteral("4950201=не известно,4950202=не известно"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(marker)));
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

// The contracts workspace over the demo database: the panes' toolbars in the common dock or in
// the panes, shown for the last active pane only when the user asks; the types chosen in a pane's
// type filter kept for the next start; and the services pane's switch to the view without the
// outdated services, which never commits the session's work.
#include "contracts/contracts_list.h"
#include "contracts/contracts_workspace.h"
#include "resources/group_wires_frame.h"
#include "register_classes.h"
#include "contracts/service_groups_frame.h"
#include "contracts/services_frame.h"

#include "client_search_fixture.h"

#include "base/db_connection.h"
#include "containers/data_container.h"
#include "containers/lookup_fields.h"
#include "session/features.h"
#include "ui/multi_select_list.h"
#include "session/session.h"

#include "shots.h"

#include <QApplication>
#include <QBoxLayout>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kSetup = QStringLiteral("setup");

std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

// The ids of a pane's rows, sorted.
QList<qint64> RowIds(TframeContractsChild *F, const char *Field)
{
    QList<qint64> out;
    TbuField *f = F->Container()->FieldByName(QString::fromLatin1(Field));
    for (int i = 0; i < F->Records()->RecordCount(); ++i)
        out << f->AsInt64(F->Records()->At(i));
    std::sort(out.begin(), out.end());
    return out;
}

// The ids a query gives, sorted.
QList<qint64> SqlIds(const std::string &sql)
{
    QList<qint64> out;
    for (const QString &v : QString::fromStdString(Q("select string_agg(x::text, ',' order by x) from (" + sql + ") q(x)"))
                                .split(u',', Qt::SkipEmptyParts))
        out << v.toLongLong();
    return out;
}

class ContractsWorkspaceDemo : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        RegisterClientsClasses();
        client = DemoClient("EX-2029");
        // Four panes side by side, so that every pane's toolbar can show.
        GlobalConfig()->WriteInteger(kSetup, QStringLiteral("FramesLayout"), int(flSquare));
        host = std::make_unique<QWidget>();
        host->resize(1200, 720);
        new QVBoxLayout(host.get());
        host->layout()->setContentsMargins(0, 0, 0, 0);
    }
    void TearDown() override
    {
        if (ws)
            ws->Done();
        ws.reset();
        host.reset();
        DemoDatabaseTest::TearDown();
    }
    // A workspace as the main window makes it: created, opened, told the client.
    void Start()
    {
        if (ws)
            ws->Done();
        ws.reset();
        ws = std::make_unique<TframeClientContracts>(host.get());
        host->layout()->addWidget(ws.get());
        ws->Init();
        ws->Open();
        ws->UpdateClient(client);
        host->show();
        QApplication::processEvents();
    }
    TframeContractsChild *Lower(int i) const
    {
        TframeContractsChild *panes[] = {ws->ServiceGroupsPane(), ws->ServicesPane(), ws->WiresPane()};
        return panes[i];
    }
    // The user's click on "Показывать фильтр" of a pane.
    static void ShowFilter(TframeContractsChild *F)
    {
        if (!F->acShowFilter->isChecked())
            F->acShowFilter->trigger();
        ASSERT_TRUE(F->acShowFilter->isChecked());
    }
    qint64 client = 0;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TframeClientContracts> ws;
};

TEST_F(ContractsWorkspaceDemo, ToolbarsStandInTheirPanesOrInTheCommonDockAndFollowTheFocus)
{
    Start();
    TswDataFrameVST *panes[] = {ws->ContractsPane(), ws->ServiceGroupsPane(), ws->ServicesPane(), ws->WiresPane()};
    // Where each data toolbar stands at home, to see it come back to the same place.
    int homeIndex[4];
    for (int i = 0; i < 4; ++i)
        homeIndex[i] = panes[i]->layout()->indexOf(panes[i]->tbData);
    // The filter bars are on in the lower panes: they follow their data toolbars.
    for (int i = 0; i < 3; ++i)
        ShowFilter(Lower(i));

    struct Case
    {
        const char *name;
        bool common, focusedOnly;
        int focus;          // pane given the focus (-1: none yet)
        const char *shown;  // which panes show their toolbars: c, g, s, w
    };
    const Case cases[] = {
        {"common dock, no pane had the focus", true, false, -1, "c"},
        {"each in its own pane", false, false, 2, "cgsw"},
        {"own panes, the focused one only", false, true, 2, "s"},
        {"own panes, focus moves to the resources", false, true, 3, "w"},
        {"common dock, the groups pane focused", true, false, 1, "g"},
        {"common dock and focused only", true, true, 3, "w"},
        {"back in the panes", false, false, 0, "cgsw"},
    };
    const char *letters = "cgsw";
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // As the settings dialog leaves them, read again by the workspace.
        GlobalConfig()->WriteBoolean(kSetup, QStringLiteral("ShowToolbarsInCommonWindow"), row.common);
        GlobalConfig()->WriteBoolean(kSetup, QStringLiteral("ForceShowToolbars"), row.focusedOnly);
        ws->ConfigChanged();
        if (row.focus >= 0) {
            auto *pane = dynamic_cast<TframeContractsChild *>(panes[row.focus]);
            (pane ? pane->ActiveGrid() : panes[row.focus]->vstData)->setFocus();
        }
        ws->UpdateToolbars();
        QApplication::processEvents();
        EXPECT_EQ(ws->dckMain->isVisible(), row.common);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(std::string(1, letters[i]));
            const bool expected = std::strchr(row.shown, letters[i]) != nullptr;
            EXPECT_EQ(panes[i]->tbData->isVisibleTo(ws.get()), expected);
            EXPECT_EQ(panes[i]->tbData->parentWidget(), row.common ? ws->dckMain : (QWidget *)panes[i]);
            if (!row.common) {
                EXPECT_EQ(panes[i]->layout()->indexOf(panes[i]->tbData), homeIndex[i]);
            }
            if (i > 0) {
                TframeContractsChild *lower = Lower(i - 1);
                EXPECT_EQ(lower->tbFilter->isVisibleTo(ws.get()), expected);
                EXPECT_EQ(lower->tbFilter->parentWidget(), row.common ? ws->dckMain : (QWidget *)lower);
            }
        }
    }

    // The workspace keeps the two settings as it read them; the defaults are not stored.
    ws->SetShowToolbarsInCommonWindow(true);
    ws->SetShowTBWhenFocusedOnly(false);
    ws->Close();
    EXPECT_TRUE(GlobalConfig()->ReadBoolean(kSetup, QStringLiteral("ShowToolbarsInCommonWindow"), false));
    EXPECT_FALSE(GlobalConfig()->ValueExists(kSetup, QStringLiteral("ForceShowToolbars")));
}

TEST_F(ContractsWorkspaceDemo, TheTypesChosenInAPanesFilterComeBackOnTheNextStart)
{
    Start();
    TframeGroupServices *services = ws->ServicesPane();
    const auto ofClient = [this](const std::string &more) {
        return "select s.service_id from services s join service_groups sg using (service_group_id)"
               " join client_contracts cc using (contract_id) where cc.client_id = "
               + std::to_string(client) + more;
    };
    ASSERT_EQ(RowIds(services, "service_id"), SqlIds(ofClient("")));
    ASSERT_NE(services->TypeList(), nullptr);
    // The user shows the filter and ticks one type in the list.
    ShowFilter(services);
    TfrmMultiselectWrapper *list = services->TypeList();
    TbuRecord local = nullptr;
    for (TbuRecord r : *list->Records())
        if (list->IdField()->AsInt64(r) == 202)
            local = r;
    ASSERT_NE(local, nullptr);
    // The list opens under the button and waits; the user ticks the type and presses OK.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, list, [&user, list, local] {
        if (!list->isVisible())
            return;
        user.stop();
        list->SetCheckedList({local});
        list->acOk->trigger();
    });
    user.start(20);
    // Not shown after a few seconds: the list gives way, the test fails below.
    QTimer::singleShot(5000, list, [list] { list->hide(); });
    services->btnType->click();
    EXPECT_EQ(services->btnType->text(), QStringLiteral("Местная связь"));
    ws->Close();
    ws->Done();
    ws.reset();

    // The next start finds the type again: the button names it and only its services are read.
    Start();
    services = ws->ServicesPane();
    ASSERT_NE(services->TypeList(), nullptr);
    ASSERT_EQ(services->TypeList()->CheckedList().size(), 1u);
    EXPECT_EQ(services->btnType->text(), QStringLiteral("Местная связь"));
    EXPECT_EQ(RowIds(services, "service_id"), SqlIds(ofClient(" and s.service_type_id = 202")));
    // A type no longer offered is dropped; the others stay.
    const QString section = services->TypeList()->RegistryName();
    ws->Close();
    GlobalConfig()->WriteWString(section, QStringLiteral("Checked"), QStringLiteral("999999;203"));
    Start();
    services = ws->ServicesPane();
    ASSERT_EQ(services->TypeList()->CheckedList().size(), 1u);
    EXPECT_EQ(services->btnType->text(), QStringLiteral("Доступ в Интернет"));
    EXPECT_EQ(RowIds(services, "service_id"), SqlIds(ofClient(" and s.service_type_id = 203")));
}

TEST_F(ContractsWorkspaceDemo, TheSwitchReadsTheViewWithoutOutdatedServicesAndNeverCommits)
{
    const QList<qint64> all = SqlIds("select s.service_id from services s join service_groups sg using (service_group_id)"
                                     " join client_contracts cc using (contract_id) where cc.client_id = "
                                     + std::to_string(client));
    const QList<qint64> current = SqlIds("select s.service_id from services_lv s join service_groups sg using (service_group_id)"
                                         " join client_contracts cc using (contract_id) where cc.client_id = "
                                         + std::to_string(client));
    const qint64 outdated = std::stoll(Q("select s.service_id from services s join service_groups sg using (service_group_id)"
                                         " join client_contracts cc using (contract_id) where cc.export_code = 'CNT-2029'"
                                         " and s.service_type_id = 201 and s.end_dt is not null"));
    ASSERT_TRUE(all.contains(outdated));
    ASSERT_EQ(current.size(), all.size() - 1);
    ASSERT_FALSE(current.contains(outdated));

    Start();
    TframeGroupServices *services = ws->ServicesPane();
    services->UpdateActions();
    ASSERT_TRUE(services->acGroupServices->isVisible());
    ASSERT_TRUE(services->acGroupServices->isEnabled());
    EXPECT_EQ(RowIds(services, "service_id"), all);

    // Someone's unsaved work on the session's connection survives the switch both ways.
    TbuDBConnection *c = CurrentDBConnection();
    c->StartTransaction();
    c->Execute(u"update services set remark = 'не сохранено' where service_id = "_qs + QString::number(outdated), {},
               static_cast<TbuBindVariables *>(nullptr));
    services->acGroupServices->trigger();
    EXPECT_TRUE(services->acGroupServices->isChecked());
    EXPECT_EQ(services->Container()->RefName(), QStringLiteral("services_lv"));
    EXPECT_EQ(RowIds(services, "service_id"), current);
    services->UpdateActions();
    services->acGroupServices->trigger();
    EXPECT_EQ(services->Container()->RefName(), QStringLiteral("services"));
    EXPECT_EQ(RowIds(services, "service_id"), all);
    EXPECT_TRUE(c->InTransaction());
    EXPECT_EQ(Q("select coalesce(remark, '') from services where service_id = " + std::to_string(outdated)),
              "Тариф до 2026 года");
    c->Rollback();

    // Kept per user: the next start reads the view from the first load.
    services->UpdateActions();
    services->acGroupServices->trigger();
    ws->Close();
    EXPECT_TRUE(GlobalConfig()->ReadBoolean(services->SectionName(), QStringLiteral("acGroupServices"), false));
    Start();
    services = ws->ServicesPane();
    EXPECT_TRUE(services->acGroupServices->isChecked());
    EXPECT_EQ(RowIds(services, "service_id"), current);
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

// Versions of one service around the work date: only an ended version that a later one replaces
// is outdated; a version still to come stays even when another comes after it, and so does the
// last version of a service, ended or not.
TEST_F(ContractsWorkspaceDemo, TheViewDropsOnlyEndedVersionsThatALaterOneReplaces)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), "begin");
    bvxtest::exec(c.get(), "select set_config('bvx_session.work_date', '2026-06-15 10:00:00', true)");
    bvxtest::exec(c.get(), R"(
insert into services (service_group_id, service_type_id, currency, service_no, begin_dt, end_dt, remark)
select t.service_group_id, t.service_type_id, t.currency, v.no, v.b::timestamp, v.e::timestamp, v.r
  from (select service_group_id, service_type_id, currency from services order by service_id limit 1) t,
       (values (9701, '2025-01-01', '2025-12-31', 'past'),
               (9701, '2026-01-01', '2026-06-30', 'current'),
               (9701, '2026-07-01', '2026-12-31', 'next'),
               (9701, '2027-01-01', null, 'after next'),
               (9702, '2025-01-01', '2025-03-31', 'last ended')) v(no, b, e, r))");
    const std::string shown = bvxtest::scalar(
        c.get(), "select string_agg(remark, ',' order by service_no, begin_dt) from services_lv where service_no in (9701, 9702)");
    bvxtest::exec(c.get(), "rollback");
    EXPECT_EQ(shown, "current,next,after next,last ended");
}

TEST_F(ContractsWorkspaceDemo, WithoutTheViewTheSwitchIsHiddenAndAStoredCheckDoesNothing)
{
    Start();
    const QString section = ws->ServicesPane()->SectionName();
    ws->Done();
    ws.reset();
    GlobalConfig()->WriteBoolean(section, QStringLiteral("acGroupServices"), true);
    // The schema without the view, for this session only.
    TbuDBConnection *c = CurrentDBConnection();
    c->StartTransaction();
    c->Execute(u"drop view services_lv"_qs, {}, static_cast<TbuBindVariables *>(nullptr));
    Start();
    TframeGroupServices *services = ws->ServicesPane();
    services->UpdateActions();
    EXPECT_FALSE(services->acGroupServices->isVisible());
    EXPECT_FALSE(services->acGroupServices->isChecked());
    EXPECT_EQ(services->Container()->RefName(), QStringLiteral("services"));
    EXPECT_EQ(RowIds(services, "service_id"),
              SqlIds("select s.service_id from services s join service_groups sg using (service_group_id)"
                     " join client_contracts cc using (contract_id) where cc.client_id = " + std::to_string(client)));
    ws->Done();
    ws.reset();
    c->Rollback();
}

// What the wizard's hook was handed, by the actions that start it.
struct WizardCall
{
    QString Container;
    qint64 Id = 0;
};
QList<WizardCall> &WizardCalls()
{
    static QList<WizardCall> calls;
    return calls;
}

bool FakeWizard(QWidget *, TbuDataContainer *AContainer, TbuRecord ARecord)
{
    const QString root = AContainer->RootName();
    const QString key = root == u"clients"_qs ? u"client_id"_qs
                        : root == u"client_contracts"_qs ? u"contract_id"_qs
                                                         : u"service_group_id"_qs;
    WizardCalls() << WizardCall{root, ARecord ? AContainer->FieldByName(key)->AsInt64(ARecord) : 0};
    return false;
}

TEST_F(ContractsWorkspaceDemo, TheWizardActionsStayHiddenUntilTheWizardSetsItsHook)
{
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into client_side_features (name, value) values ('CREATE_CLIENT_WIZARD', '1')"
                  " on conflict (name) do update set value = '1'");
    TbvxFeatures::Reset();
    struct Restore { TClientWizardOnParentFunc Old = ClientWizardOnParent; ~Restore() { ClientWizardOnParent = Old; } } restore;
    const auto actions = [this] {
        return std::vector<TbvxAction *>{ws->ContractsPane()->acCreateContractsByWizard,
                                         ws->ContractsPane()->acCreateSrvGroupsByWizard,
                                         ws->ServiceGroupsPane()->acCreateWiresByWizard};
    };
    ClientWizardOnParent = nullptr;
    Start();
    for (TbvxAction *a : actions())
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();

    ClientWizardOnParent = &FakeWizard;
    WizardCalls().clear();
    Start();
    for (TbvxAction *a : actions())
        EXPECT_TRUE(a->isVisible()) << a->objectName().toStdString();
    const qint64 contract = std::stoll(Q("select contract_id from client_contracts where export_code = 'CNT-2029'"));
    const qint64 group = std::stoll(Q("select service_group_id from service_groups where contract_id = "
                                      + std::to_string(contract)));
    TPKIntArray one{contract};
    ws->ContractsPane()->Wrapper()->SelectIDs(one, ws->ContractsPane()->Container()->FieldByName(u"contract_id"_qs));
    ws->ContractsPane()->GoToContractId(contract);
    ws->ServiceGroupsPane()->GoToIdX(group);
    QApplication::processEvents();
    for (TbvxAction *a : actions()) {
        a->Update();
        ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        a->trigger();
    }
    ASSERT_EQ(WizardCalls().size(), 3);
    EXPECT_EQ(WizardCalls()[0].Container, QStringLiteral("clients"));
    EXPECT_EQ(WizardCalls()[0].Id, client);
    EXPECT_EQ(WizardCalls()[1].Container, QStringLiteral("client_contracts"));
    EXPECT_EQ(WizardCalls()[1].Id, contract);
    EXPECT_EQ(WizardCalls()[2].Container, QStringLiteral("service_groups"));
    EXPECT_EQ(WizardCalls()[2].Id, group);
}

TEST_F(ContractsWorkspaceDemo, CommonDockShot)
{
    GlobalConfig()->WriteBoolean(kSetup, QStringLiteral("ShowToolbarsInCommonWindow"), true);
    Start();
    ws->ServicesPane()->ActiveGrid()->setFocus();
    ws->UpdateToolbars();
    for (TswDataFrameVST *f : {(TswDataFrameVST *)ws->ContractsPane(), (TswDataFrameVST *)ws->ServiceGroupsPane(),
                               (TswDataFrameVST *)ws->ServicesPane(), (TswDataFrameVST *)ws->WiresPane()})
        f->UpdateActions();
    QApplication::processEvents();
    bvxtest::SaveShot(ws.get(), QStringLiteral("contracts_workspace_common_dock"));
}

TEST_F(ContractsWorkspaceDemo, ServicesSwitchShot)
{
    // The services on a tab of their own, wide enough for the switch on the toolbar.
    GlobalConfig()->WriteInteger(kSetup, QStringLiteral("FramesLayout"), int(flTwoTabs));
    host->resize(1400, 720);
    Start();
    ws->ActivateFrame(ws->ServicesPane());
    TframeGroupServices *services = ws->ServicesPane();
    services->UpdateActions();
    services->acGroupServices->trigger();
    services->UpdateActions();
    QApplication::processEvents();
    bvxtest::SaveShot(services, QStringLiteral("services_pane_hide_outdated"));
}

} // namespace

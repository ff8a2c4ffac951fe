// The actions of the tariff plans frame over the demo plans: what each node kind of either tab
// offers, a new root or child plan and a new group taking what the focused node gives them, the
// way from a plan in a group to the plan, and the statistics and branch columns of a plan.
#include "tariffs/tariff_tables_frames.h"

#include "client_search_fixture.h"

#include "base/db_connection.h"
#include "session/session.h"
#include "tariffs/data/plan_link_routines.h"
#include "session/features.h"
#include "tariffs/plan_card.h"
#include "tariffs/plan_group_card.h"
#include "tariffs/plan_links.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

namespace {

class PlansFrameActions : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        // The tests add categories, groups and plans to the demo: each begins from the template.
        bvxtest::renewTestDatabase();
        DemoDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        db = bvxtest::connectTestDb();
        bvxtest::ActAsAdministrator(db.get());
    }
    void TearDown() override
    {
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    // The enabled ones of the frame's work actions, in a fixed order.
    static QString Enabled(TframeTariffPlans &F)
    {
        F.UpdateActions();
        QStringList on;
        const std::pair<const char *, QAction *> all[] = {
            {"root", F.acNewRootPlan}, {"sub", F.acNewSubPlan},     {"copy", F.acCopyPlan},
            {"group", F.acNewGroup},   {"member", F.acAddPlanToGroup}, {"edit", F.acEdit},
            {"del", F.acDel},          {"tables", F.acTariffTables}, {"goto", F.acGoToPlan}};
        for (const auto &[name, action] : all)
            if (action->isEnabled())
                on << QString::fromLatin1(name);
        return on.join(QLatin1Char(','));
    }
    // The first membership row of the groups tree.
    static QTreeWidgetItem *FirstMember(TframeTariffPlans &F)
    {
        for (QTreeWidgetItemIterator it(F.GroupsFrame()->Tree()); *it; ++it)
            if ((*it)->data(0, Qt::UserRole + 2).toLongLong() > 0)
                return *it;
        return nullptr;
    }
    // Runs AWork while the next modal dialog is handed to AOnDialog, then closed with Cancel.
    template <class T>
    static void WithDialog(const std::function<void()> &AWork, const std::function<void(T *)> &AOnDialog)
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<T *>(QApplication::activeModalWidget());
            if (d) {
                seen = true;
                AOnDialog(d);
                d->reject();
            }
        });
        AWork();
        EXPECT_TRUE(seen) << "no dialog of the kind came up";
    }
    bvxtest::PGconnPtr db;
};

TEST_F(PlansFrameActions, EachNodeKindOffersItsOwnActions)
{
    TframeTariffPlans frame;
    frame.Init();
    frame.Open();
    ASSERT_TRUE(frame.FocusPlan(4701));
    EXPECT_EQ(Enabled(frame), QStringLiteral("root,sub,copy,edit,del,tables"));
    // A category node: only a root plan can be made there.
    ASSERT_TRUE(frame.Tree()->currentItem()->parent());
    frame.Tree()->setCurrentItem(frame.Tree()->currentItem()->parent());
    EXPECT_EQ(Enabled(frame), QStringLiteral("root"));

    frame.Tabs()->setCurrentIndex(1);
    QTreeWidget *groups = frame.GroupsFrame()->Tree();
    QTreeWidgetItem *member = FirstMember(frame);
    ASSERT_TRUE(member);
    groups->setCurrentItem(member->parent());
    EXPECT_EQ(Enabled(frame), QStringLiteral("group,member,edit,del"));
    groups->setCurrentItem(member);
    EXPECT_EQ(Enabled(frame), QStringLiteral("group,member,edit,del,tables,goto"));
    // The linked pane follows the plan of the focused membership.
    EXPECT_GT(frame.LinkedGroups()->topLevelItemCount(), 0);

    // Go to plan: the plans tab on the membership's plan.
    const qint64 plan = member->data(0, Qt::UserRole + 2).toLongLong();
    ASSERT_TRUE(frame.GoToPlan());
    EXPECT_EQ(frame.Tabs()->currentIndex(), 0);
    EXPECT_EQ(frame.CurrentPlanId(), plan);
    EXPECT_FALSE(frame.acGoToPlan->isEnabled()) << "nothing to go to from the plans tab";
}

// A child plan takes its parent's class, currency, scheme and category; a root plan made on a
// category node takes that category; a group made on a group takes the group's category.
TEST_F(PlansFrameActions, NewPlansAndGroupsTakeWhatTheFocusedNodeGives)
{
    bvxtest::exec(db.get(), "insert into plan_categories (plan_category_id, accounting_type, name) "
                            "values (97001, 'T', 'Корпоративные')");
    bvxtest::exec(db.get(), "update tariff_plans set plan_category_id = 97001 where tariff_plan_id = 4701");
    const std::string group = bvxtest::scalar(
        db.get(), "select min(g.tariff_plan_group_id) from tariff_plan_groups g join tariff_groups m using (tariff_plan_group_id) "
                  "where m.tariff_plan_id = 4701");
    bvxtest::exec(db.get(), "update tariff_plan_groups set plan_category_id = 97001 where tariff_plan_group_id = " + group);
    const std::string parentScheme = bvxtest::scalar(db.get(), "select coalesce(zone_group_id, 0) from tariff_plans where tariff_plan_id = 4701");
    const std::string parentCurrency = bvxtest::scalar(db.get(), "select currency from tariff_plans where tariff_plan_id = 4701");

    TframeTariffPlans frame;
    frame.Init();
    frame.Open();
    ASSERT_TRUE(frame.FocusPlan(4701));
    WithDialog<TfrmTariffPlan>([&] { frame.acNewSubPlan->trigger(); }, [&](TfrmTariffPlan *C) {
        const TTariffPlanData p = C->Plan();
        EXPECT_EQ(p.Id, 0);
        EXPECT_EQ(p.ParentId, 4701);
        EXPECT_EQ(p.CategoryId, 97001);
        EXPECT_EQ(p.ZoneGroupId, std::stoll(parentScheme));
        EXPECT_EQ(p.Currency.toStdString(), parentCurrency);
    });
    QTreeWidgetItem *category = frame.Tree()->currentItem()->parent();
    ASSERT_TRUE(category);
    EXPECT_EQ(category->text(0), QStringLiteral("Корпоративные"));
    frame.Tree()->setCurrentItem(category);
    WithDialog<TfrmTariffPlan>([&] { frame.acNewRootPlan->trigger(); }, [](TfrmTariffPlan *C) {
        EXPECT_EQ(C->Plan().ParentId, 0);
        EXPECT_EQ(C->Plan().CategoryId, 97001);
        EXPECT_EQ(C->Plan().ServiceClass, QStringLiteral("T"));
    });
    EXPECT_EQ(bvxtest::scalar(db.get(), "select count(*) from tariff_plans where plan_category_id = 97001"), "1")
        << "Cancel makes no plan";

    frame.Tabs()->setCurrentIndex(1);
    ASSERT_TRUE(frame.GroupsFrame()->FocusGroup(std::stoll(group)));
    WithDialog<TfrmTariffPlanGroup>([&] { frame.acNewGroup->trigger(); }, [](TfrmTariffPlanGroup *C) {
        EXPECT_TRUE(C->Group().IsNew);
        EXPECT_EQ(C->Group().CategoryId, 97001);
    });
}

TEST_F(PlansFrameActions, APlanShowsWhetherItNeedsStatisticsAndItsBranch)
{
    const std::string branch = bvxtest::scalar(db.get(), "select min(company_info_id) from company_info");
    bvxtest::exec(db.get(), "update tariff_plans set need_tg_stat = 1, company_info_id = " + branch +
                                " where tariff_plan_id = 4701");
    const std::string code = bvxtest::scalar(db.get(), "select code from company_info where company_info_id = " + branch);
    TframeTariffPlans frame;
    frame.Init();
    frame.Open();
    ASSERT_EQ(frame.Tree()->headerItem()->text(4), QStringLiteral("Требуется сбор статистики"));
    ASSERT_EQ(frame.Tree()->headerItem()->text(5), QStringLiteral("Филиал/Реквизиты"));
    ASSERT_TRUE(frame.FocusPlan(4701));
    EXPECT_EQ(frame.Tree()->currentItem()->text(4), QStringLiteral("Да"));
    EXPECT_EQ(frame.Tree()->currentItem()->text(5).toStdString(), code);
    ASSERT_TRUE(frame.FocusPlan(4702));
    EXPECT_EQ(frame.Tree()->currentItem()->text(4), QString());
    EXPECT_EQ(frame.Tree()->currentItem()->text(5), QString());
}

// Bandwidth plans and groups show only while bandwidth rating is switched on.
TEST_F(PlansFrameActions, BandwidthPlansAndGroupsNeedTheirSwitch)
{
    const std::string group = bvxtest::scalar(
        db.get(), "select min(g.tariff_plan_group_id) from tariff_plan_groups g where g.service_class = 'T' "
                  "and g.private_sg_id is null");
    bvxtest::exec(db.get(), "update tariff_plans set tariff_plan_type = 'B' where tariff_plan_id = 4701; "
                            "update tariff_plan_groups set tariff_plan_type = 'B' where tariff_plan_group_id = " + group);
    for (const char *value : {"0", "1"}) {
        SCOPED_TRACE(value);
        bvxtest::exec(db.get(), std::string("update client_side_features set value = '") + value + "' where name = 'BANDWIDTH'");
        TbvxFeatures::Reset();
        TframeTariffPlans frame;
        frame.Init();
        frame.Open();
        const bool on = std::string(value) == "1";
        EXPECT_EQ(frame.FocusPlan(4701), on);
        EXPECT_EQ(frame.FocusPlan(4702), on) << "the child goes with its parent";
        EXPECT_EQ(frame.GroupsFrame()->Shown(std::stoll(group)), on);
    }
    TbvxFeatures::Reset();
}

// The view of linked services is one window that follows the focus: a plan lists its services,
// a group all of its plans' services.
TEST_F(PlansFrameActions, TheLinkedServicesViewFollowsThePlanOrGroupFocused)
{
    // Group 7301's services choose plan 7302; plan 7301 is used by none.
    bvxtest::exec(db.get(), "update services set subtable_id = 7302, is_active = 1 where table_id = 7301");
    const auto count = [](qint64 G, qint64 P) {
        return int(TPlanLinkRoutines::LinkedServices(CurrentDBConnection(), QStringLiteral("TARIFF_PLANS"), G, P).size());
    };
    ASSERT_GT(count(0, 7302), 0);
    ASSERT_EQ(count(0, 7301), 0);
    ASSERT_GT(count(7301, 0), 0);
    TframeTariffPlans frame;
    frame.Init();
    frame.Open();
    ASSERT_TRUE(frame.FocusPlan(7302));
    QDialog *view = frame.ShowLinkedServicesInfo();
    ASSERT_TRUE(view);
    auto *list = static_cast<TfrmLinkedServices *>(view);
    EXPECT_EQ(list->Grid()->topLevelItemCount(), count(0, 7302));
    EXPECT_EQ(frame.ShowLinkedServicesInfo(), view) << "one view at a time";
    ASSERT_TRUE(frame.FocusPlan(7301));
    EXPECT_EQ(list->Grid()->topLevelItemCount(), 0) << "the newly focused plan's services";
    frame.Tabs()->setCurrentIndex(1);
    frame.ShowAllAction()->trigger();
    ASSERT_TRUE(frame.GroupsFrame()->FocusGroup(7301));
    EXPECT_EQ(list->Grid()->topLevelItemCount(), count(7301, 0)) << "a group's services";
    view->close();
}

} // namespace

// Deleting tariff plans from the plans frame over the demo plans: a plan that services use is
// listed for confirmation and stays when that is declined, a plan nobody uses goes at once,
// and the services of a plan can be looked at for a period.
#include "tariffs/plan_group_card.h"
#include "tariffs/plan_links.h"
#include "tariffs/tariff_tables_frames.h"

#include "client_search_fixture.h"

#include "shots.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Runs the delete actions of the plans frame against freshly renewed demo data and checks the
// outcome by SQL. Each test swaps the frame's Question and the global ConfirmPlanDelete for
// lambdas that record the call and return a set answer, so no real prompt waits for a user. The
// results are then read through q(), over a connection of the fixture's own rather than the
// frame's. Since ConfirmPlanDelete outlives a test, it is saved in SetUp and put back in TearDown.
class PlanDeleteScreens : public bvxtest::DemoDatabaseTest
{
protected:
    // The statements can be run over rows that already exist: inserts skip conflicts, updates put
    // back the parent and service links the tests change, and plan 7399, which one test adds, is
    // removed.
    void SetUp() override
    {
        // Each test deletes the same demo plans: it begins from the template.
        bvxtest::renewTestDatabase();
        DemoDatabaseTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so the failure has to be
        // checked here before the code below goes on to use the database.
        if (HasFatalFailure())
            return;
        db = bvxtest::connectTestDb();
        bvxtest::ActAsAdministrator(db.get());
        // The tests share one database: the demo's two spare plans as the demo leaves them.
        bvxtest::exec(db.get(), R"(
insert into tariff_plans (tariff_plan_id, name, currency, service_class, tariff_units_qty, zone_group_id, begin_dt, is_active)
values (7301, 'Городской 2027 — проект', 'RUB', 'T', 60, 4301, '2027-01-01', 1),
       (7302, 'Городской 2027 — льготный', 'RUB', 'T', 60, 4301, '2027-01-01', 1)
on conflict do nothing;
update tariff_plans set par_tariff_plan_id = null where tariff_plan_id in (7301, 7302);
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt) values (7301, 7302, '2027-01-01')
on conflict do nothing;
update services set subtable_id = 7302, is_active = 1 where table_id = 7301;
delete from tariff_plans where tariff_plan_id = 7399;
)");
        saved = ConfirmPlanDelete;
    }
    // The hook goes back first because the tests leave lambdas in it that refer to their own
    // locals, which are gone by now. The fixture's connection is closed before the base class
    // takes its part down.
    void TearDown() override
    {
        ConfirmPlanDelete = saved;
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    // Selects in the tree exactly the plans listed, and makes the last match in tree order the
    // current item. An id that is not in the tree is passed over without a failure, so the checks
    // after the action have to notice it.
    static void Select(TframeTariffPlans &F, const QList<qint64> &Ids)
    {
        F.Tree()->clearSelection();
        // The plan id is read from column 0 under UserRole + 1. An item without that value gives
        // 0, which no test asks for.
        for (QTreeWidgetItemIterator it(F.Tree()); *it; ++it)
            if (Ids.contains((*it)->data(0, Qt::UserRole + 1).toLongLong())) {
                // NoUpdate moves the current item without touching the selection. The default
                // selection command could drop the rows selected in earlier rounds, and a deletion
                // of three plans would shrink to one.
                F.Tree()->setCurrentItem(*it, 0, QItemSelectionModel::NoUpdate);
                (*it)->setSelected(true);
            }
    }
    std::string q(const std::string &Sql) { return bvxtest::scalar(db.get(), Sql); }
    bvxtest::PGconnPtr db;
    decltype(ConfirmPlanDelete) saved;
};

// Goes through a mixed deletion and then a confirmed one. The second half relies on the first
// leaving plan 7302 and its two service links in place.
TEST_F(PlanDeleteScreens, PlanDeletePromptShot)
{
    TframeTariffPlans frame;
    frame.Init();
    frame.Open();
    frame.show();
    QStringList questions;
    frame.Question = [&questions](const QString &Q) {
        questions << Q;
        return int(QMessageBox::Yes);
    };
    QString warning;
    QList<TLinkedService> listed;
    // Stands in for the modal confirmation: it keeps the arguments, shows the real prompt without
    // waiting on it, takes the picture and declines. Returning false is what makes 7302 stay.
    ConfirmPlanDelete = [&](QWidget *, const QString &W, const QList<TLinkedService> &Rows) {
        warning = W;
        listed = Rows;
        TfrmLinkedServices prompt(nullptr, W, Rows);
        prompt.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&prompt, QStringLiteral("clients_plan_delete_prompt"));
        return false;
    };
    // Three plans: the second is in use and not confirmed; the others go.
    bvxtest::exec(db.get(), "insert into tariff_plans (tariff_plan_id, name, currency, service_class, zone_group_id, "
                            "begin_dt, is_active) values (7399, 'Городской 2027 — пробный', 'RUB', 'T', 4301, "
                            "'2027-01-01', 1)");
    // Plan 7399 was inserted by SQL after the frame had opened, so the tree must be rebuilt before
    // Select can find it.
    frame.Rebuild();
    Select(frame, {7301, 7302, 7399});
    frame.DeletePlans();
    // An assertion rather than an expectation, because questions[0] is read next. One question
    // covers the whole selection, with its size in the text.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], QStringLiteral("Удалить выбранные тарифные планы (выбрано3)?"));
    EXPECT_EQ(warning, QStringLiteral("Этот тарифный план связан с услугами. Продолжить удаление?"));
    EXPECT_EQ(listed.size(), 2) << "the services of the plan are named";
    // Of 7301, 7302 and 7399 just 7302 is left: declining one plan skips that plan and does not
    // stop the deletion of the others. The order by keeps the text stable if more than one
    // remains.
    EXPECT_EQ(q("select string_agg(tariff_plan_id::text, ',' order by tariff_plan_id) from tariff_plans "
                "where tariff_plan_id in (7301, 7302, 7399)"),
              "7302");
    EXPECT_EQ(q("select count(*) from services where subtable_id = 7302"), "2") << "declined: the links stay";
    EXPECT_EQ(frame.LastMessage(), QStringLiteral("Удалено тарифных планов: 2, оставлено: 1"));
    // The frame's connection must not be left inside a transaction, even though one of the three
    // plans was refused.
    EXPECT_FALSE(DM->DBConnection()->InTransaction());

    // Confirmed, the plan goes and its services lose it.
    ConfirmPlanDelete = [](QWidget *, const QString &, const QList<TLinkedService> &) { return true; };
    // The list still holds the first question, so it is emptied to let value(0) below mean the new
    // one. With a single plan the question names it instead of giving a number.
    questions.clear();
    Select(frame, {7302});
    frame.DeletePlans();
    EXPECT_EQ(questions.value(0), QStringLiteral("Удалить тарифный план \"Городской 2027 — льготный\"?"));
    EXPECT_EQ(q("select count(*) from tariff_plans where tariff_plan_id = 7302"), "0");
    // Deleting the plan clears subtable_id on its two services, while table_id, checked next,
    // still points to group 7301.
    EXPECT_EQ(q("select count(*) from services where subtable_id = 7302"), "0");
    EXPECT_EQ(q("select count(*) from services where table_id = 7301"), "2") << "they keep the group";
}

// The question about child plans comes after the general one and before the check of linked
// services. A No there must leave both parent and child alone.
TEST_F(PlanDeleteScreens, PlanWithChildrenAsksTwiceAndNoStopsTheAction)
{
    TframeTariffPlans frame;
    frame.Init();
    frame.Open();
    QStringList questions;
    frame.Question = [&questions](const QString &Q) {
        questions << Q;
        // The question is appended before the answer is worked out, so the first call sees size 1
        // and gets Yes, the second sees size 2 and gets No.
        return int(questions.size() == 1 ? QMessageBox::Yes : QMessageBox::No);
    };
    bool listed = false;
    // Answers true on purpose: if the action wrongly got this far, nothing here would hold the
    // deletion back.
    ConfirmPlanDelete = [&listed](QWidget *, const QString &, const QList<TLinkedService> &) {
        listed = true;
        return true;
    };
    // Makes 7302 a child of 7301. SetUp clears both parents again for the next test.
    bvxtest::exec(db.get(), "update tariff_plans set par_tariff_plan_id = 7301 where tariff_plan_id = 7302");
    frame.Rebuild();
    Select(frame, {7301});
    frame.DeletePlans();
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[1].startsWith(QStringLiteral("Данный тарифный план \"Городской 2027 — проект\" имеет дочерние.")));
    EXPECT_FALSE(listed) << "No to the children ends the action before the services";
    EXPECT_EQ(q("select count(*) from tariff_plans where tariff_plan_id in (7301, 7302)"), "2");
}

// On the groups tab: a plan leaves its group with every period it had there, and its services
// lose the plan but keep the group; a group in use stays when its services are not confirmed,
// and when they are it goes with every reference to it.
TEST_F(PlanDeleteScreens, APlanLeavesItsGroupAndAGroupGoesWithItsLinks)
{
    // Gives plan 7302 a second period in group 7301, from June beside the one from January, so
    // that removing it has two rows to delete.
    bvxtest::exec(db.get(), "insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt) "
                            "values (7301, 7302, '2027-06-01') on conflict do nothing");
    TframeTariffPlans frame;
    frame.Init();
    frame.Open();
    frame.Tabs()->setCurrentIndex(1);
    QStringList questions;
    frame.Question = [&questions](const QString &Q) {
        questions << Q;
        return int(QMessageBox::Yes);
    };
    QStringList warnings;
    // Captured by reference in the hook below, so the loop further down can change the answer
    // without installing a new hook.
    bool confirm = true;
    ConfirmPlanDelete = [&](QWidget *, const QString &W, const QList<TLinkedService> &) {
        warnings << W;
        return confirm;
    };
    // With both ids the plan's line inside the group is focused, with the group id alone the group
    // itself. DeleteInGroups acts on what is focused, as the two different questions show.
    ASSERT_TRUE(frame.Groups()->FocusGroup(7301, 7302));
    frame.DeleteInGroups();
    EXPECT_EQ(questions.value(0), QStringLiteral("Удалить тарифный план из группы 'Городской 2027 — льготный' ?"));
    EXPECT_EQ(warnings.value(0), QStringLiteral("Этот тарифный план связан с услугами. Продолжить удаление?"));
    EXPECT_EQ(q("select count(*) from tariff_groups where tariff_plan_group_id = 7301 and tariff_plan_id = 7302"), "0")
        << "both periods";
    EXPECT_EQ(q("select count(*) from services where subtable_id = 7302"), "0");
    EXPECT_EQ(q("select count(*) from services where table_id = 7301"), "2");

    // The order of the cases matters. Declined first, the group and its two services stay (1 and
    // 2); confirmed next, both counts drop to 0. The other way round the second case would have no
    // group to focus.
    struct Case {
        bool confirm;
        const char *groupsLeft, *servicesLeft;
    } cases[] = {{false, "1", "2"}, {true, "0", "0"}};
    for (const Case &c : cases) {
        confirm = c.confirm;
        questions.clear();
        warnings.clear();
        ASSERT_TRUE(frame.Groups()->FocusGroup(7301));
        frame.DeleteInGroups();
        EXPECT_EQ(questions.value(0), QStringLiteral("Удалить группу тарифных планов 'Льготные тарифы' ?"));
        EXPECT_EQ(warnings.value(0), QStringLiteral("Эта группа тарифных планов связана с услугами. Продолжить удаление?"));
        EXPECT_EQ(q("select count(*) from tariff_plan_groups where tariff_plan_group_id = 7301"), c.groupsLeft) << c.confirm;
        EXPECT_EQ(q("select count(*) from services where table_id = 7301"), c.servicesLeft) << c.confirm;
        EXPECT_FALSE(DM->DBConnection()->InTransaction());
    }
    EXPECT_EQ(q("select count(*) from tariff_plans where tariff_plan_id = 7302"), "1") << "the plan itself stays";
}

// The two services come from SetUp, which ties the services of group 7301 to plan 7302.
TEST_F(PlanDeleteScreens, PlanLinkedServicesShot)
{
    TframeTariffPlans frame;
    frame.Init();
    frame.Open();
    Select(frame, {7302});
    QDialog *view = frame.ShowLinkedServicesInfo();
    ASSERT_TRUE(view);
    // The cast is unchecked: it holds as long as the frame returns a TfrmLinkedServices here.
    auto *w = static_cast<TfrmLinkedServices *>(view);
    EXPECT_EQ(w->Grid()->topLevelItemCount(), 2);
    EXPECT_EQ(w->Grid()->topLevelItem(0)->text(6), QStringLiteral("Вручную"));
    // One of the two services is switched off behind the open window. The count can fall to 1 only
    // if ticking the box reads the services again.
    bvxtest::exec(db.get(), "update services set is_active = 0 where subtable_id = 7302 and service_id = "
                            "(select min(service_id) from services where subtable_id = 7302)");
    w->ActiveOnlyBox()->setChecked(true);
    EXPECT_EQ(w->Grid()->topLevelItemCount(), 1) << "only active services";
    // Unticked again so that the picture shows the list without the filter.
    w->ActiveOnlyBox()->setChecked(false);
    QApplication::processEvents();
    bvxtest::SaveShot(view, QStringLiteral("clients_plan_linked_services"));
    view->close();
}

} // namespace

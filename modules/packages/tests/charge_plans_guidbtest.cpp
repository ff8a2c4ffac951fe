// The charge plans screens over the demo plans: the tree by accounting type and group with what a
// chooser reads from it and sums sorted as numbers; a bandwidth group that opens under its type's
// rules; a plan saved with its prepaid traffic in one piece (refused while the traffic has no
// mode); bands kept contiguous and saved; deletes that ask again when services use the plan;
// and the quick plan of a service group, which leaves nothing when cancelled.
#include "packages/charge_plans.h"
#include "tariffs/plan_links.h"

#include "client_search_fixture.h"

#include "shots.h"

#include "session/features.h"
#include "session/permissions.h"
#include "session/global_params.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <stdexcept>

namespace {

// Fixture of the tests below. The frames work through the application's own database session,
// while db is a connection of the test's own that prepares rows and reads back what the frames
// wrote. A frame does not notice a change made through db, so tests that change rows under an open
// frame call Rebuild before they look at the tree again.
class ChargePlanScreens : public bvxtest::DemoDatabaseTest
{
protected:
    // The order matters: the database is renewed before the base class sets up its part and before
    // db connects, so that no connection holds the old copy.
    void SetUp() override
    {
        // Each test changes the same demo plans and groups: it begins from the template.
        bvxtest::renewTestDatabase();
        DemoDatabaseTest::SetUp();
        // An ASSERT in the base SetUp leaves only that function, so its failure has to be asked
        // for here. Without the check the insert below would run on a setup that never finished.
        if (HasFatalFailure())
            return;
        db = bvxtest::connectTestDb();
        // The Internet traffic whose volume a plan includes and whose bandwidth the bands price.
        bvxtest::exec(db.get(), "insert into service_types (service_type_id, name, accounting_type, service_class) "
                                "values (6701, 'Интернет-трафик', 'T', 'I') on conflict do nothing");
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the test's own connection is closed first,
        // then the base class does its part.
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    // One value as text, whatever the column type. That is why the tests compare with strings such
    // as "3|3", and why several columns are joined in the query itself.
    std::string q(const std::string &Sql) { return bvxtest::scalar(db.get(), Sql); }
    // The frame open on a service class.
    void OpenOn(TframeChargePlans &F, const QString &Class)
    {
        // Init and Open come before the class is chosen, and the class before any Focus, because
        // nodes of another class cannot be focused. Class must not be empty: its first character
        // is taken. The pending events are processed last, so the tests see a frame that is laid
        // out and visible.
        F.Init();
        F.Open();
        EXPECT_TRUE(F.SelectServiceClass(Class.at(0))) << "a class that uses charge plans";
        F.resize(1000, 460);
        F.show();
        QApplication::processEvents();
    }
    // Runs Step on the modal dialog once it shows.
    static TChargeDialogHook Later(std::function<void(QDialog *)> Step)
    {
        // The hook gets the dialog before its modal loop runs; the zero timer puts Step off until
        // that loop turns. With D as the timer's context the step is dropped if the dialog is
        // destroyed first. Step must end by closing the dialog, as the frame's call returns only
        // then; for the same reason a step may capture the test's locals by reference.
        return [Step](QDialog *D) { QTimer::singleShot(0, D, [D, Step] { Step(D); }); };
    }
    bvxtest::PGconnPtr db;
};

// Goes through the tree in four parts: the nodes of one class, the BANDWIDTH switch, the ids a
// chooser reads from a group or a plan, and the sorting of a group's plans. The parts share one
// frame, and each change of rows is followed by Rebuild and a new Focus.
TEST_F(ChargePlanScreens, ChargePlansShot)
{
    // Three more plans of the telephone fee, whose sums sort wrongly as texts.
    bvxtest::exec(db.get(), "insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, end_dt, qty_sum, "
                            "currency, note) values (6791, 4451, '2025-01-01', '2025-06-30', 1000, 'RUB', 'старый тариф'), "
                            "(6792, 4451, '2025-07-01', '2025-12-31', 60, 'RUB', 'акция')");
    TframeChargePlans frame;
    OpenOn(frame, QStringLiteral("I"));
    // Focus answers whether the node is in the tree and makes it current. The checks use both
    // sides: ASSERT_TRUE where later lines read the current node, EXPECT_FALSE where a node must
    // be hidden.
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 6701));
    EXPECT_EQ(frame.Tree()->currentItem()->parent()->text(0), QStringLiteral("Полоса пропускания"))
        << "a group under its accounting type";
    EXPECT_EQ(frame.GetAccountingType(), QChar(u'S'));
    EXPECT_EQ(frame.GetServiceClass(), QChar(u'I'));
    EXPECT_FALSE(frame.Tree()->isColumnHidden(5)) << "plans keep their resource range";
    EXPECT_FALSE(frame.Focus(TframeChargePlans::nkGroup, 4451)) << "a group of another class is hidden";
    bvxtest::exec(db.get(), "update client_side_features set value = '0' where name = 'BANDWIDTH'");
    // The switch is kept in memory once read, so the changed row counts only after Reset, and the
    // tree shows it only after Rebuild. The same pair follows when the switch is put back, as the
    // static cache would outlive this frame.
    TbvxFeatures::Reset();
    frame.Rebuild();
    EXPECT_FALSE(frame.Focus(TframeChargePlans::nkGroup, 6701)) << "no bandwidth plans without the switch";
    bvxtest::exec(db.get(), "update client_side_features set value = '1' where name = 'BANDWIDTH'");
    TbvxFeatures::Reset();
    frame.Rebuild();

    // What a service stores, by node and by whether the group's services choose a plan.
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkPlan, 4452));
    // GetSubTableID returns the plan's id and passes the group's id through its argument. For plan
    // 4452 of a group whose services choose no plan it gives 0 and group 4452: the service then
    // stores the group alone.
    qint64 group = 0;
    EXPECT_EQ(frame.GetSubTableID(group), 0);
    EXPECT_EQ(group, 4452);
    bvxtest::exec(db.get(), "update charge_plan_groups set is_subtable = 1 where charge_plan_group_id in (4452, 4453);"
                            "delete from charge_plans where charge_plan_id = 4453");
    // Plan 4453 was the only one in group 4453, so that group is now empty while group 4452 still
    // has a plan. With is_subtable set on both, the first must throw for want of a plan and the
    // second gives its first plan even when the group itself is focused.
    frame.Rebuild();
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 4452));
    EXPECT_EQ(frame.GetSubTableID(group), 4452) << "the group's first plan";
    EXPECT_TRUE(frame.Tree()->currentItem()->child(0)->font(0).bold()) << "a plan chosen by services";
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkPlan, 4452));
    EXPECT_EQ(frame.GetSubTableID(group), 4452);
    EXPECT_EQ(frame.GetChargeID(), 4452);
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 4453));
    EXPECT_THROW(frame.GetSubTableID(group), std::runtime_error) << "Отсутствует план в группе!";

    ASSERT_TRUE(frame.SelectServiceClass(u'T'));
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 4451));
    // Sorting moves the items of a QTreeWidget without replacing them, so this pointer serves both
    // sorts below. It would not be kept over a Rebuild.
    QTreeWidgetItem *fee = frame.Tree()->currentItem();
    // Compared as texts the sums would come as 1000.00, 350.00, 60.00, since "1" is before "3" and
    // "6". Compared as numbers they are 60, 350, 1000.
    frame.Tree()->sortByColumn(1, Qt::AscendingOrder);
    QStringList sums;
    for (int i = 0; i < fee->childCount(); ++i)
        sums << fee->child(i)->text(1);
    EXPECT_EQ(sums.join(QLatin1Char(' ')), QStringLiteral("60.00 350.00 1000.00")) << "sums sort as numbers";
    EXPECT_TRUE(fee->font(0).bold()) << "a common group";
    // The first column sorts by date and not by its caption. As texts in descending order the plan
    // from 01.07.2025 would lead, because "07" is greater than "01"; by date the plan from
    // 01.01.2026 leads and the one from 01.01.2025 is last.
    frame.Tree()->sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(fee->child(0)->text(0), QStringLiteral("с 01.01.2026")) << "the newest plan first";
    EXPECT_EQ(fee->child(2)->text(0), QStringLiteral("с 01.01.2025 по 30.06.2025"));
    frame.Focus(TframeChargePlans::nkPlan, 4451);
    bvxtest::SaveShot(&frame, QStringLiteral("clients_charge_plans"));
}

// Two subjects on the same groups: the window of linked services, which follows the focused node,
// and the _Is_Auto filter, which has an effect only while g_use_payment_scheme is on. Group 4453
// is set to is_auto = 1 so that the filter value 0 excludes it once the scheme is in use.
TEST_F(ChargePlanScreens, LinkedServicesFollowTheFocusAndTheChargeMethodFiltersWithThePaymentScheme)
{
    // One Internet access service on the Internet group; the dedicated address group by job.
    bvxtest::exec(db.get(), "update services set table_id = 4452 where service_id = (select min(service_id) "
                            "from services where service_type_id = 203); "
                            "update charge_plan_groups set is_auto = 1 where charge_plan_group_id = 4453");
    TframeChargePlans frame;
    // Set before the frame opens, so the first tree is already built with the filter. Group 4453
    // does not match it and is still found, which shows that the filter is idle without the
    // scheme.
    frame._Is_Auto = 0;
    OpenOn(frame, QStringLiteral("I"));
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 4453)) << "the charge method counts only with the scheme";

    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkPlan, 4452));
    EXPECT_TRUE(frame.acShowLinkedServicesInfo->isEnabled());
    // QPointer becomes null when the dialog is destroyed, so the check after close tells
    // destruction from mere hiding. The plain grid pointer taken below has no such guard and must
    // not be used after the window closes.
    QPointer<QDialog> window = frame.ShowLinkedServices();
    ASSERT_TRUE(window);
    auto *grid = static_cast<TfrmLinkedServices *>(window.data())->Grid();
    EXPECT_EQ(grid->topLevelItemCount(), 1) << "the service on the plan's group";
    EXPECT_EQ(frame.ShowLinkedServices(), window.data()) << "one window, brought to the front";
    // The grid is read through the pointer taken before the focus moved: the same window is filled
    // anew, from one service of group 4452 to none of group 4453.
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 4453));
    EXPECT_EQ(grid->topLevelItemCount(), 0) << "the window follows the focus";
    window->close();
    QApplication::processEvents();
    EXPECT_FALSE(window) << "closed, the frame forgets it";
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 4452));
    // After the close a second call makes a new window, so its grid is fetched again instead of
    // using the earlier pointer.
    window = frame.ShowLinkedServices();
    ASSERT_TRUE(window);
    EXPECT_EQ(static_cast<TfrmLinkedServices *>(window.data())->Grid()->topLevelItemCount(), 1);
    window->close();

    bvxtest::exec(db.get(), "delete from global_params where param_code = 'g_use_payment_scheme'; "
                            "insert into parameter_types (param_code, param_category_id, name) select "
                            "'g_use_payment_scheme', param_category_id, 'x' from parameter_categories where code = 'SYSTEM' "
                            "on conflict do nothing; "
                            "insert into global_params (param_code, value) values ('g_use_payment_scheme', '1')");
    // The parameter is cached like the feature switches: Reset makes the new value count, and
    // Rebuild applies the filter to the tree. The filter value 0 now hides group 4453, whose
    // is_auto is 1, and keeps group 4452.
    TbvxGlobalParams::Reset();
    frame.Rebuild();
    EXPECT_FALSE(frame.Focus(TframeChargePlans::nkGroup, 4453)) << "a group charged by job is hidden";
    EXPECT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 4452));
    frame._Is_Auto = -1;
    frame.Rebuild();
    EXPECT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 4453)) << "-1: any charge method";
    bvxtest::exec(db.get(), "update global_params set value = '0' where param_code = 'g_use_payment_scheme'; "
                            "update charge_plan_groups set is_auto = 0 where charge_plan_group_id = 4453; "
                            "update services set table_id = null where table_id = 4452");
    // SetUp renews the database but does not touch this static cache, so it is emptied once the
    // parameter is back at 0. Otherwise a later test could still run with the payment scheme on.
    TbvxGlobalParams::Reset();
}

// Group 4452 goes into a category of accounting type C and group 4453 into one without a type,
// while category 6782 stays empty. The tree then has three levels, type, category and group,
// instead of two. The second frame at the end checks that the choice of view outlives the first.
TEST_F(ChargePlanScreens, CategoryViewPutsGroupsUnderTheirCategoriesAndIsRemembered)
{
    // The Internet access group in a category of its type; an empty category and a common one.
    bvxtest::exec(db.get(), "insert into plan_categories (plan_category_id, accounting_type, name) values "
                            "(6781, 'C', 'Безлимитные'), (6782, 'C', 'Пустая'), (6783, null, 'Общая') "
                            "on conflict do nothing; "
                            "update charge_plan_groups set plan_category_id = 6781 where charge_plan_group_id = 4452; "
                            "update charge_plan_groups set plan_category_id = 6783 where charge_plan_group_id = 4453");
    // A frame name of its own keeps the remembered view away from the other tests' frames.
    TframeChargePlans frame;
    // Given before OpenOn, so that the name is already in force when the frame takes up its
    // remembered view. The second frame below uses the same name and for that reason finds the
    // same setting.
    frame.setObjectName(QStringLiteral("frameChargePlansByCategory"));
    OpenOn(frame, QStringLiteral("I"));
    frame.acByPlanCategories->trigger();
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 4452));
    QTreeWidgetItem *category = frame.Tree()->currentItem()->parent();
    EXPECT_EQ(category->text(0), QStringLiteral("Безлимитные"));
    EXPECT_EQ(category->text(1), category->parent()->text(0)) << "the category shows its accounting type";
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 4453));
    EXPECT_EQ(frame.Tree()->currentItem()->parent()->text(0), QStringLiteral("Общая")) << "a common category";
    EXPECT_FALSE(frame.Focus(TframeChargePlans::nkCategory, 6782)) << "a category without groups is hidden";
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkPlan, 4452));
    EXPECT_EQ(frame.GetChargeGroupID(), 4452);

    // A group made on a category node is of its type and category.
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkCategory, 6781));
    // -1 is neither a category nor the 0 of a group without one, so the comparison after the call
    // also fails if the dialog's step never ran.
    qint64 newCategory = -1;
    QChar newType;
    // The card is only looked at and then rejected: what counts is the values it opens with. They
    // come from the focused node, category 6781 and its type C. The category list must also offer
    // the common category, and findText would give -1 if it did not.
    frame.NewGroup(Later([&](QDialog *D) {
        newCategory = static_cast<TfrmChargePlanGroup *>(D)->Group().PlanCategoryId;
        newType = static_cast<TfrmChargePlanGroup *>(D)->Group().AccountingType;
        EXPECT_EQ(static_cast<TfrmChargePlanGroup *>(D)->cbPlanCategory->currentText(), QStringLiteral("Безлимитные"));
        EXPECT_GE(static_cast<TfrmChargePlanGroup *>(D)->cbPlanCategory->findText(QStringLiteral("Общая")), 0);
        D->reject();
    }));
    EXPECT_EQ(newCategory, 6781);
    EXPECT_EQ(newType, QChar(u'C'));
    bvxtest::SaveShot(&frame, QStringLiteral("clients_charge_plans_by_category"));

    TframeChargePlans again;
    again.setObjectName(QStringLiteral("frameChargePlansByCategory"));
    OpenOn(again, QStringLiteral("I"));
    EXPECT_TRUE(again.acByPlanCategories->isChecked()) << "the view by categories is remembered";
    // Switches the view back, which checks the two-level tree and also leaves the plain view as
    // the remembered one for this name.
    again.acByPlanCategories->trigger();
    EXPECT_TRUE(again.Focus(TframeChargePlans::nkGroup, 4452));
    EXPECT_EQ(again.GetAccountingType(), QChar(u'C'));
    EXPECT_TRUE(again.Tree()->currentItem()->parent()->parent() == nullptr) << "back under the accounting type";
    bvxtest::exec(db.get(), "update charge_plan_groups set plan_category_id = null where charge_plan_group_id in (4452, 4453)");
}

// Stores a width and a column order with one frame and expects both in the next frame of the same
// name. The inner block destroys the first frame before the second is opened, so the layout must
// have been stored by then.
TEST_F(ChargePlanScreens, ColumnLayoutIsKeptForTheNextFrame)
{
    {
        TframeChargePlans frame;
        frame.setObjectName(QStringLiteral("frameChargePlansLayout"));
        OpenOn(frame, QStringLiteral("T"));
        frame.Tree()->setColumnWidth(3, 123);
        // moveSection takes visual places: column 2 goes to place 4, and columns 3 and 4 move up
        // to places 2 and 3. The width was set by the column's own number, so it stays with column
        // 3 wherever that is shown.
        frame.Tree()->header()->moveSection(2, 4);
    }
    TframeChargePlans again;
    again.setObjectName(QStringLiteral("frameChargePlansLayout"));
    OpenOn(again, QStringLiteral("T"));
    EXPECT_EQ(again.Tree()->columnWidth(3), 123);
    EXPECT_EQ(again.Tree()->header()->visualIndex(2), 4) << "the order of the columns too";
    // Undoes the move and gives column 3 another width. If the stored layout outlives the run, the
    // next run must neither start from an order already moved nor find the width of 123 there
    // without having set it.
    again.Tree()->header()->moveSection(4, 2);
    again.Tree()->setColumnWidth(3, 190);
}

// The group card has one chooser for how resources are counted: entry 2 lists the subtypes, entry
// 1 takes only resources that have none. The test saves the group once in each way and reads both
// list columns. wire_type_list stays "P" throughout; only wire_subtype_list changes.
TEST_F(ChargePlanScreens, GroupCountsResourcesByTypeOrBySubtype)
{
    // A class of its own keeps the type and group out of the other tests' trees.
    bvxtest::exec(db.get(), "insert into service_classes (service_class, name) values ('Z', 'Линии (тест)') "
                            "on conflict do nothing; "
                            "insert into service_classes_usage (service_class, table_name) values ('Z', 'CHARGE_PLANS') "
                            "on conflict do nothing; "
                            "insert into accounting_types (accounting_type, name, table_name, def_period, service_class) "
                            "values ('O', 'По ресурсам', 'CHARGE_PLANS', 'MM', 'Z') on conflict (accounting_type) do update "
                            "set table_name = 'CHARGE_PLANS', service_class = 'Z'; "
                            "insert into wire_subtypes (wire_subtype_id, wire_type, name) values "
                            "(6791, 'P', 'Аналоговая линия'), (6792, 'P', 'Цифровая линия') on conflict do nothing; "
                            "insert into charge_plan_groups (charge_plan_group_id, name, currency, accounting_type, period, "
                            "use_wires, wire_type_list, wire_subtype_list, service_class) values "
                            "(6795, 'Линии', 'RUB', 'O', 'MM', 1, 'P', '6791', 'Z') on conflict do nothing");
    TframeChargePlans frame;
    OpenOn(frame, QStringLiteral("Z"));
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 6795));
    // Finds a row by the id kept in its user data, as the order of rows is not fixed here. It
    // gives null when the id is not listed, which the step checks before using the row. The cast
    // is needed because both returns of the lambda must have the same type.
    const auto subtype = [](TfrmChargePlanGroup *C, const char *Id) {
        for (int i = 0; i < C->vstSubTypes->topLevelItemCount(); ++i)
            if (C->vstSubTypes->topLevelItem(i)->data(0, Qt::UserRole).toString() == QLatin1String(Id))
                return C->vstSubTypes->topLevelItem(i);
        return static_cast<QTreeWidgetItem *>(nullptr);
    };
    // On a group node EditPlan opens the group's card, on a plan node the plan's card, so the cast
    // in each step must match the node focused before the call.
    frame.EditPlan(Later([&](QDialog *D) {
        auto *card = static_cast<TfrmChargePlanGroup *>(D);
        EXPECT_EQ(card->cbxWireSubTypeList->currentIndex(), 2) << "by subtypes";
        EXPECT_TRUE(card->vstTypes->isHidden());
        ASSERT_TRUE(subtype(card, "6791") && subtype(card, "6792"));
        EXPECT_EQ(subtype(card, "6791")->checkState(0), Qt::Checked);
        subtype(card, "6792")->setCheckState(0, Qt::Checked);
        card->accept();
    }));
    EXPECT_EQ(q("select wire_type_list || '|' || wire_subtype_list from charge_plan_groups where charge_plan_group_id = 6795"),
              "P|6791,6792");
    // The group is focused again after the save instead of relying on the node that was current
    // before it.
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 6795));
    frame.EditPlan(Later([](QDialog *D) {
        auto *card = static_cast<TfrmChargePlanGroup *>(D);
        // Another entry in the chooser hides the subtype list and also replaces what was ticked:
        // the stored "6791,6792" becomes "-1".
        card->cbxWireSubTypeList->setCurrentIndex(1);
        EXPECT_TRUE(card->vstSubTypes->isHidden());
        card->accept();
    }));
    EXPECT_EQ(q("select wire_type_list || '|' || wire_subtype_list from charge_plan_groups where charge_plan_group_id = 6795"),
              "P|-1") << "only resources without a subtype";
}

// Makes a bandwidth group, then edits an ordinary group's charge method, and at last opens a group
// whose service group does not exist. The new group takes its accounting type S from the focused
// node, and the type fixes the fields that the first step finds disabled.
TEST_F(ChargePlanScreens, GroupCardShot)
{
    TframeChargePlans frame;
    OpenOn(frame, QStringLiteral("I"));
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 6701));
    frame.NewGroup(Later([](QDialog *D) {
        auto *card = static_cast<TfrmChargePlanGroup *>(D);
        // A bandwidth group: monthly, at billing on day 31, statistics 't'.
        EXPECT_EQ(card->cbPeriod->currentData().toString(), QStringLiteral("MM"));
        EXPECT_FALSE(card->cbPeriod->isEnabled());
        EXPECT_TRUE(card->rbIsNotAuto->isChecked());
        EXPECT_FALSE(card->rbIsAuto->isEnabled());
        EXPECT_EQ(card->edCalcDay->value(), 31);
        EXPECT_FALSE(card->edCalcDay->isEnabled());
        EXPECT_TRUE(card->cbUslAbon->isChecked());
        EXPECT_FALSE(card->Pages->isTabVisible(1)) << "resources are counted only for O and P";
        EXPECT_EQ(card->lbPrivateGroup->text(), QStringLiteral("(нет)"));
        card->edName->setText(QStringLiteral("Полоса для дома"));
        // The company's branches only, once a company is chosen.
        const int branches = card->cbCompanyInfo->count();
        // Choosing the company filters the branch list, so it has to come before the branch. The
        // list may not grow, and it must keep more than one entry so that there is still a branch
        // to choose.
        card->cbCompany->setCurrentIndex(card->cbCompany->findData(qint64(201)));
        EXPECT_LE(card->cbCompanyInfo->count(), branches);
        EXPECT_GT(card->cbCompanyInfo->count(), 1);
        card->cbCompanyInfo->setCurrentIndex(card->cbCompanyInfo->findData(qint64(201)));
        card->resize(560, 680);
        bvxtest::SaveShot(card, QStringLiteral("clients_charge_plan_group"));
        card->accept();
    }));
    // The branch is checked through its own company: the subquery must give 201, the same as
    // company_id. concat_ws leaves out nulls, so a field that was not stored would shorten the
    // line and fail the comparison.
    EXPECT_EQ(q("select concat_ws('|', accounting_type, period, is_auto, calc_day, stat_type, currency, company_id, "
                "(select i.company_id from company_info i where i.company_info_id = g.company_info_id)) "
                "from charge_plan_groups g where name = 'Полоса для дома'"),
              "S|MM|0|31|t|RUB|201|201");
    EXPECT_EQ(frame.Tree()->currentItem()->text(0), QStringLiteral("Полоса для дома")) << "the new group focused";

    // Switching the method back and forth gives each its own day and charge type.
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 4452));
    frame.EditPlan(Later([](QDialog *D) {
        auto *card = static_cast<TfrmChargePlanGroup *>(D);
        // One column, calc_day, holds either the billing day or the charge type of the automatic
        // method. The card must therefore remember both while the user switches: 15 comes back
        // with the manual method and -1 with the automatic one. Accepted in the automatic state,
        // it stores is_auto 1 and calc_day -1.
        card->edCalcDay->setValue(15);
        card->rbIsAuto->setChecked(true);
        card->cmbChargeType->setCurrentIndex(card->cmbChargeType->findData(qint64(-1)));
        EXPECT_FALSE(card->edCalcDay->isEnabled()) << "a daily charge has no day";
        card->rbIsNotAuto->setChecked(true);
        EXPECT_EQ(card->edCalcDay->value(), 15);
        card->rbIsAuto->setChecked(true);
        EXPECT_EQ(card->cmbChargeType->currentData().toLongLong(), -1);
        card->accept();
    }));
    EXPECT_EQ(q("select is_auto || '|' || calc_day from charge_plan_groups where charge_plan_group_id = 4452"), "1|-1");

    // A group individual to a service group that is gone says so.
    bvxtest::exec(db.get(), "set session_replication_role = replica; "
                            "update charge_plan_groups set private_sg_id = 987654 where charge_plan_group_id = 4452; "
                            "set session_replication_role = origin");
    // With session_replication_role set to replica PostgreSQL does not fire the foreign key
    // triggers, which lets the row above name a service group that does not exist. The group is
    // now individual, and the tree leaves such groups out while the box for common ones is ticked.
    frame.CommonOnlyBox()->setChecked(false);
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 4452));
    QString shown;
    frame.EditPlan(Later([&shown](QDialog *D) {
        shown = static_cast<TfrmChargePlanGroup *>(D)->lbPrivateGroup->text();
        D->reject();
    }));
    EXPECT_EQ(shown, QStringLiteral("! Группа #987654 не найдена"));
}

// Makes group 4452 individual through the card, then sets the two parameters that hide the panels
// and opens an individual and a common group in turn. The individual one must keep its panel,
// since otherwise its binding could be neither seen nor removed.
TEST_F(ChargePlanScreens, GroupCardMakesTheGroupIndividualOrCommonAndHidesWhatTheSiteHides)
{
    TframeChargePlans frame;
    OpenOn(frame, QStringLiteral("I"));
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 4452));
    QString chosen, cleared;
    frame.EditPlan(Later([&](QDialog *D) {
        auto *card = static_cast<TfrmChargePlanGroup *>(D);
        EXPECT_FALSE(card->btDeleteDepSrvGroup->isEnabled()) << "a common group";
        // Stands in for the chooser of service groups: it puts the chosen id into its argument and
        // returns true for a choice made. The button's handler then fills the label and enables
        // the delete button as it would after a real choice.
        card->ChooseServiceGroup = [](qint64 &Id) {
            Id = 1;
            return true;
        };
        card->btSelectDepSrvGroup->click();
        chosen = card->lbPrivateGroup->text();
        EXPECT_TRUE(card->btDeleteDepSrvGroup->isEnabled());
        card->accept();
    }));
    // The label shows the path to the service group and not just its name: it begins with a bullet
    // at the left and ends with the group's own line, indented below its parents.
    EXPECT_TRUE(chosen.startsWith(QStringLiteral("• ")) && chosen.endsWith(QStringLiteral("    • Телефония Ромашка")))
        << chosen.toStdString();
    EXPECT_EQ(q("select private_sg_id from charge_plan_groups where charge_plan_group_id = 4452"), "1");

    // A site without individual plans or plan choice: the panel stays only on an individual group.
    bvxtest::exec(db.get(), "insert into parameter_types (param_code, param_category_id, name) select p.code, "
                            "c.param_category_id, 'x' from parameter_categories c, (values "
                            "('hid.charge_plan_groups.private_sg_id'), ('hid.charge_plan_groups.is_subtable')) p(code) "
                            "where c.code = 'SYSTEM' on conflict do nothing; "
                            "delete from global_params where param_code like 'hid.charge_plan_groups.%'; "
                            "insert into global_params (param_code, value) values "
                            "('hid.charge_plan_groups.private_sg_id', '1'), ('hid.charge_plan_groups.is_subtable', '1')");
    TbvxGlobalParams::Reset();
    frame.CommonOnlyBox()->setChecked(false);
    // Both groups run with the same parameters, so the only difference is private_sg_id: 4452 has
    // it from the step above, 4453 has none. The choice of plan by services is hidden for both.
    for (const qint64 group : {qint64(4452), qint64(4453)}) {
        ASSERT_TRUE(frame.Focus(TframeChargePlans::nkGroup, group));
        frame.EditPlan(Later([&, group](QDialog *D) {
            auto *card = static_cast<TfrmChargePlanGroup *>(D);
            // isVisibleTo asks whether the panel would show with the card, so it reports the
            // panel's own hiding and not the state of the window.
            EXPECT_EQ(card->lbPrivateGroup->isVisibleTo(card), group == 4452) << group;
            EXPECT_FALSE(card->findChild<QWidget *>(QStringLiteral("rgServiceChoose"))->isVisibleTo(card));
            if (group == 4452) {
                card->btDeleteDepSrvGroup->click();
                cleared = card->lbPrivateGroup->text();
                card->accept();
            } else {
                card->reject();
            }
        }));
    }
    EXPECT_EQ(cleared, QStringLiteral("(нет)"));
    // A removed binding must be stored as null and not as 0; coalesce turns the null into "-" so
    // that it can be compared as text.
    EXPECT_EQ(q("select coalesce(private_sg_id::text, '-') from charge_plan_groups where charge_plan_group_id = 4452"), "-");
    bvxtest::exec(db.get(), "delete from global_params where param_code like 'hid.charge_plan_groups.%'");
    TbvxGlobalParams::Reset();
}

// The plan and its traffic rows are saved together. The first OK is refused because the traffic
// has no mode, the second goes through from the same card, and the copy is then made from the plan
// just saved, which is the focused one.
TEST_F(ChargePlanScreens, PlanCardWithPrepaidTrafficShot)
{
    TframeChargePlans frame;
    OpenOn(frame, QStringLiteral("I"));
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 4452));
    QString refused;
    frame.NewPlan(Later([&refused](QDialog *D) {
        auto *card = static_cast<TfrmChargePlan *>(D);
        card->edBegin->setDate(QDate(2027, 1, 1));
        card->edQty->setText(QStringLiteral("650,50"));
        card->cbViewTraffic->setChecked(true);
        // A dialog opened from within a step: NewPrepaid runs its own modal loop and returns when
        // the row is accepted, so the row can be counted on the next line. Class, type and unit
        // are set in that order because the class decides what the other two lists offer.
        card->NewPrepaid(Later([](QDialog *P) {
            auto *row = static_cast<TfrmPrepaidServTypes *>(P);
            row->cbServiceClass->setCurrentIndex(row->cbServiceClass->findData(QStringLiteral("I")));
            row->cbServiceType->setCurrentIndex(row->cbServiceType->findData(qint64(6701)));
            row->edPrepaidValue->setText(QStringLiteral("10485760"));
            row->cbValueType->setCurrentIndex(row->cbValueType->findData(QStringLiteral("K")));
            row->accept();
        }));
        EXPECT_EQ(card->PrepaidList->topLevelItemCount(), 1);
        EXPECT_FALSE(card->cbViewTraffic->isEnabled()) << "rows keep the traffic shown";
        // The refused OK must leave the card open with everything entered. The text is copied at
        // once, because the label is hidden again below for the picture.
        card->accept();
        refused = card->ErrorLabel()->text();
        EXPECT_TRUE(card->isVisible()) << "no mode: the card stays open";
        card->cbPrepaidMode->setCurrentIndex(card->cbPrepaidMode->findData(QStringLiteral("E")));
        card->ErrorLabel()->hide();
        card->resize(620, 640);
        QApplication::processEvents();
        bvxtest::SaveShot(card, QStringLiteral("clients_charge_plan_card"));
        card->accept();
    }));
    // The comma typed in the sum is taken as a decimal separator: "650,50" is stored as 650.50.
    // The traffic value keeps its unit beside it and is not converted, so 10485760 with K reads
    // back the same.
    EXPECT_EQ(refused, QStringLiteral("Необходимо указать способ учета трафика"));
    EXPECT_EQ(q("select p.qty_sum || '|' || p.prepaid_mode || '|' || s.service_type_id || ':' || s.prepaid_value || s.value_type "
                "from charge_plans p join prepaid_service_types s on s.charge_plan_id = p.charge_plan_id "
                "where p.charge_plan_group_id = 4452 and p.begin_dt = '2027-01-01'"),
              "650.50|E|6701:10485760K");
    // After the save the frame has the new plan focused, and CopyPlan below depends on it: the
    // copy shows this plan's sum of 650.50.
    EXPECT_EQ(frame.GetChargeID(), std::stoll(q("select charge_plan_id from charge_plans where charge_plan_group_id = 4452 "
                                                "and begin_dt = '2027-01-01'")));

    // A copy starts without the traffic and takes a new id.
    frame.CopyPlan(Later([](QDialog *D) {
        auto *card = static_cast<TfrmChargePlan *>(D);
        EXPECT_EQ(card->PrepaidList->topLevelItemCount(), 0);
        EXPECT_EQ(card->edQty->text(), QStringLiteral("650.50"));
        card->edBegin->setDate(QDate(2027, 2, 1));
        card->accept();
    }));
    // One demo plan, the new plan and its copy make three rows. The second count shows that the
    // three ids differ, so the copy did not take over the original's id.
    EXPECT_EQ(q("select count(*) || '|' || count(distinct charge_plan_id) from charge_plans where charge_plan_group_id = 4452"),
              "3|3");
}

// Works on the row dialog alone, without a frame or a plan. Three dialogs follow one another: the
// first changes the class several times, the second must start on the class left by the first, and
// the third must ignore it because its row already has a service type.
TEST_F(ChargePlanScreens, PrepaidRowStartsOnTheLastClassAndOffersThatClassesUnits)
{
    // Minutes belong to the telephony; the units of no class serve every class.
    bvxtest::exec(db.get(), "insert into value_types (value_type, name) values ('8', 'Минуты телефонии') "
                            "on conflict do nothing; update value_types set service_class = 'T' where value_type = '8'");
    // The codes of the units now on offer, read again after each change of class because the list
    // is filled anew.
    const auto units = [](TfrmPrepaidServTypes &D) {
        QStringList u;
        for (int i = 0; i < D.cbValueType->count(); ++i)
            u << D.cbValueType->itemData(i).toString();
        return u;
    };
    {
        TfrmPrepaidServTypes first(nullptr, TPrepaidRow{});
        first.cbServiceClass->setCurrentIndex(first.cbServiceClass->findData(QStringLiteral("I")));
        EXPECT_FALSE(units(first).contains(QStringLiteral("8"))) << "no telephony units for the Internet";
        EXPECT_TRUE(units(first).contains(QStringLiteral("K")));
        first.cbValueType->setCurrentIndex(first.cbValueType->findData(QStringLiteral("K")));
        first.cbServiceClass->setCurrentIndex(first.cbServiceClass->findData(QStringLiteral("T")));
        EXPECT_TRUE(units(first).contains(QStringLiteral("8")));
        EXPECT_EQ(first.cbValueType->currentData().toString(), QStringLiteral("K")) << "a unit still offered stays";
        // Put back to the Internet class before closing, as this is the value the next dialog must
        // start with. The dialog is rejected on purpose: the class is remembered even when no row
        // is saved.
        first.cbServiceClass->setCurrentIndex(first.cbServiceClass->findData(QStringLiteral("I")));
        first.reject();
    }
    TfrmPrepaidServTypes next(nullptr, TPrepaidRow{});
    EXPECT_EQ(next.cbServiceClass->currentData().toString(), QStringLiteral("I")) << "the class chosen last";
    EXPECT_EQ(next.cbServiceType->findData(qint64(6701)) >= 0, true) << "the class's traffic types";
    // A stored row opens on its service type's class whatever was chosen last.
    TPrepaidRow row;
    // Only the service type and the unit are given. The class shown has to be derived from type
    // 202, which belongs to the telephony, although the last choice was the Internet.
    row.ServiceTypeId = 202;
    row.ValueType = u'D';
    TfrmPrepaidServTypes stored(nullptr, row);
    EXPECT_EQ(stored.cbServiceClass->currentData().toString(), QStringLiteral("T"));
    EXPECT_EQ(stored.cbServiceType->currentData().toLongLong(), 202);
    EXPECT_EQ(stored.cbValueType->currentData().toString(), QStringLiteral("D"));
}

// Bands must follow one another without gaps, from the base up to an open end that is stored as
// -1. The first card deletes a band and is rejected, so it changes nothing in the database; the
// second builds a new plan from the base 20 and saves it.
TEST_F(ChargePlanScreens, BandwidthBandsShot)
{
    TframeChargePlans frame;
    OpenOn(frame, QStringLiteral("I"));
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkPlan, 6701));
    // Writes each band as from-to, so an open band from 50 reads "50--1": the second dash belongs
    // to the -1.
    const auto bands = [](TfrmChargePlan *C) {
        QStringList s;
        for (const TBwBand &b : C->Bands())
            s << b.From + QLatin1Char('-') + b.To;
        return s.join(QLatin1Char(' '));
    };
    QString afterDelete, message;
    frame.EditPlan(Later([&](QDialog *D) {
        auto *card = static_cast<TfrmChargePlan *>(D);
        card->Question = [](const QString &) { return int(QMessageBox::Ok); };
        EXPECT_FALSE(card->edQty->isVisible()) << "a bandwidth plan shows no sum";
        EXPECT_FALSE(card->pnlPrepaid->isVisible());
        EXPECT_EQ(bands(card), QStringLiteral("10-50 50--1"));
        // Deleting 10-50 leaves only 50--1, which would begin above the base. The card moves its
        // lower bound down to 10, and the result is 10--1.
        card->BandList->setCurrentItem(card->BandList->topLevelItem(0));
        card->DeleteBand();
        afterDelete = bands(card);
        card->reject();
    }));
    EXPECT_EQ(afterDelete, QStringLiteral("10--1")) << "the band after the deleted one starts at the base";

    frame.NewPlan(Later([&](QDialog *D) {
        auto *card = static_cast<TfrmChargePlan *>(D);
        card->edBegin->setDate(QDate(2027, 1, 1));
        card->ed_bw_base->setText(QStringLiteral("20"));
        card->cmb_bw_value_type_name->setCurrentIndex(card->cmb_bw_value_type_name->findData(QStringLiteral("B")));
        // QLineEdit reports a finished edit only for a user's input and not for setText, so the
        // base is handed to the card by this call. It has to be there before NewBand, as the first
        // band starts at it.
        card->SetBase(QStringLiteral("20"));
        // NewBand opens one dialog after another, and the hook is called for each, so this counter
        // tells them apart. In the first, 15 is refused as it is below the start of 20, and 100 is
        // then accepted. In the second the empty upper bound makes the band open, which ends the
        // series.
        int round = 0;
        card->NewBand([&round](QDialog *B) {
            QTimer::singleShot(0, B, [B, &round] {
                auto *band = static_cast<TfrBWTariffTable *>(B);
                if (round == 0) {
                    band->ed_value_to->setText(QStringLiteral("15"));
                    band->accept();
                    EXPECT_EQ(band->ErrorLabel()->text(), QStringLiteral("Значение \"до\" должно быть больше значения \"от\""));
                }
                band->ed_value_to->setText(round == 0 ? QStringLiteral("100") : QString());
                band->ed_tariff->setText(round == 0 ? QStringLiteral("12,50") : QStringLiteral("9.75"));
                ++round;
                band->accept();
            });
        });
        EXPECT_EQ(bands(card), QStringLiteral("20-100 100--1")) << "bands are added until one is open";
        for (int i = 0; i < card->frameServiceTypes->count(); ++i)
            card->frameServiceTypes->item(i)->setCheckState(Qt::Checked);
        card->resize(640, 660);
        QApplication::processEvents();
        bvxtest::SaveShot(card, QStringLiteral("clients_charge_plan_bands"));
        card->accept();
        // The card may still be read after accept, since the dialog lives until the modal call
        // returns. An empty text means that the save was not refused.
        message = card->ErrorLabel()->text();
    }));
    EXPECT_EQ(message, QString());
    EXPECT_EQ(q("select string_agg(b.value_from || '-' || b.value_to || '=' || b.tariff, ' ' order by b.value_from) "
                "from bw_tariff_tables b join charge_plans p on p.charge_plan_id = b.charge_plan_id "
                "where p.charge_plan_group_id = 6701 and p.begin_dt = '2027-01-01'"),
              "20-100=12.50 100--1=9.75");
}

TEST_F(ChargePlanScreens, ResourceRangeIsLeftOutWhereTheSiteHidesIt)
{
    // A database whose plans have no resource range: the field is left out as the schema check
    // leaves out a column the table lacks.
    TbuDataContainer *plans = CurrentDatabase()->FindContainer(QStringLiteral("charge_plans"));
    ASSERT_TRUE(plans);
    plans->SQLCheckIgnoredFields();
    TbuField *from = plans->FindField(QStringLiteral("wires_from"));
    ASSERT_TRUE(from);
    // The flag is added to the options the field already has, before the frame is built, because
    // the frame decides on its columns from it.
    from->SetOptions(from->Options() | ffuIgnored);
    TframeChargePlans frame;
    OpenOn(frame, QStringLiteral("I"));
    EXPECT_TRUE(frame.Tree()->isColumnHidden(5));
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkPlan, 4452));
    // Starts as true so that the test fails if the card never opens, instead of passing without
    // having looked.
    bool rangeShown = true;
    frame.EditPlan(Later([&rangeShown](QDialog *D) {
        auto *card = static_cast<TfrmChargePlan *>(D);
        rangeShown = card->edWiresFrom->isVisible() || card->edWiresTill->isVisible();
        card->reject();
    }));
    EXPECT_FALSE(rangeShown);
    // The container belongs to the database session and not to the frame, so the flag would stay
    // on for later users of charge_plans. Only this bit is cleared; the other options remain.
    from->SetOptions(from->Options() & ~TbuFieldOptions(ffuIgnored));
}

// The rights are checked per table. With charge_plans denied, the same edit and delete actions are
// enabled on a group node and disabled on a plan node, since they act on whatever is focused.
TEST_F(ChargePlanScreens, ActionsAndTheCardsOkFollowTheRightsOnGroupsAndPlans)
{
    // Plans may not be touched, groups may.
    auto &check = TbvxPermissions::ObjectFeatureCheck();
    // The check is a function shared by the whole program and is reached here by reference. The
    // copy is kept to put it back before the second half of the test.
    const auto kept = check;
    check = [](const QString &Object) { return Object != QStringLiteral("charge_plans"); };
    TframeChargePlans frame;
    OpenOn(frame, QStringLiteral("I"));
    // Lists the enabled actions in the fixed order of the names, so one comparison covers both
    // those that must be on and those that must be off.
    const auto enabled = [&frame] {
        QStringList on;
        for (const char *name : {"acNewGroup", "acNewPlan", "acCopyPlan", "acEditPlan", "acDelPlan"})
            if (QAction *a = frame.findChild<QAction *>(QString::fromLatin1(name)); a && a->isEnabled())
                on << QString::fromLatin1(name);
        return on.join(u',');
    };
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 4452));
    EXPECT_EQ(enabled(), QStringLiteral("acNewGroup,acEditPlan,acDelPlan"));
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkPlan, 4452));
    EXPECT_EQ(enabled(), QStringLiteral("acNewGroup"));
    bool okEnabled = true;
    // EditPlan is called directly, although its action is disabled here: the card still opens, and
    // it is its OK button that holds back the change.
    frame.EditPlan(Later([&okEnabled](QDialog *D) {
        auto *box = D->findChild<QDialogButtonBox *>();
        okEnabled = box && box->button(QDialogButtonBox::Ok)->isEnabled();
        D->reject();
    }));
    EXPECT_FALSE(okEnabled) << "a plan that may not be edited is only shown";
    check = kept;
    // The actions are set when the tree and the focus change, so after the check is put back the
    // tree is rebuilt and the plan focused again before they are read.
    frame.Rebuild();
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkPlan, 4452));
    EXPECT_EQ(enabled(), QStringLiteral("acNewGroup,acNewPlan,acCopyPlan,acEditPlan,acDelPlan"));
}

// One service is put on group 4452 and none on group 4453. Deleting the plan of 4453 therefore
// asks one question, and deleting group 4452 asks a second one about the services that use it.
TEST_F(ChargePlanScreens, DeletingAskedOnceOrTwiceWhenServicesUseThePlan)
{
    bvxtest::exec(db.get(), "update services set table_id = 4452, subtable_id = null "
                            "where service_id = (select min(service_id) from services where service_type_id = 203)");
    TframeChargePlans frame;
    OpenOn(frame, QStringLiteral("I"));
    QStringList asked;
    // Takes the place of the message box: it keeps the text of each question and answers Yes, so
    // both the number of questions and their order can be compared.
    frame.Question = [&asked](const QString &T) {
        asked << T;
        return int(QMessageBox::Yes);
    };
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkPlan, 4453));
    frame.DeletePlan();
    EXPECT_EQ(asked, QStringList{QStringLiteral("Удалить план платежей \"с 01.01.2026\"?")});
    asked.clear();
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 4452));
    frame.DeletePlan();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Удалить группу платежей \"Доступ в Интернет\"?"),
                                  QStringLiteral("Эта группа планов платежей связана с услугами. Продолжить удаление?")}));
    EXPECT_EQ(q("select count(*) from charge_plan_groups where charge_plan_group_id = 4452"), "0");
    EXPECT_EQ(q("select count(*) from services where table_id = 4452"), "0") << "no service names the deleted group";
}

// Runs the quick plan twice: cancelled, when the number of groups must stay as it was, and
// accepted, when the group and its plan are made together for one service group. The underscored
// fields are the dialog's input and have to be filled before Prepare, which sets up the controls
// from them.
TEST_F(ChargePlanScreens, QuickPlanShot)
{
    const qint64 sg = std::stoll(q("select min(service_group_id) from service_groups"));
    const std::string before = q("select count(*) from charge_plan_groups");
    {
        TfrmFastChargePlan dlg;
        dlg._GroupName = QStringLiteral("Индивидуальная плата");
        dlg._ServiceGroupID = sg;
        dlg._AccountingType = u'C';
        dlg._ServiceClass = u'I';
        dlg.Prepare();
        EXPECT_FALSE(dlg.cbHasBegin->isChecked()) << "no dates given, none set";
        EXPECT_FALSE(dlg.cbUseWires->isEnabled()) << "resources are not counted for this type";
        // The last entry is chosen and the dialog then cancelled. The second dialog must still
        // start on that entry, so the currency is remembered apart from the plan.
        dlg.cbCurrency->setCurrentIndex(dlg.cbCurrency->count() - 1);
        dlg.reject();
    }
    EXPECT_EQ(q("select count(*) from charge_plan_groups"), before) << "cancelling leaves nothing";
    TfrmFastChargePlan dlg;
    dlg._GroupName = QStringLiteral("Индивидуальная плата");
    dlg._ServiceGroupID = sg;
    dlg._AccountingType = u'C';
    dlg._Date1 = QDate(2026, 12, 1);
    dlg.Prepare();
    EXPECT_EQ(dlg.cbCurrency->currentIndex(), dlg.cbCurrency->count() - 1) << "the currency chosen last time";
    EXPECT_EQ(dlg.edBegin->date(), QDate(2026, 12, 1));
    dlg.cbCurrency->setCurrentIndex(dlg.cbCurrency->findData(QStringLiteral("RUB")));
    dlg.edQty->setText(QStringLiteral("275,25"));
    dlg.edNote->setText(QStringLiteral("по договору"));
    dlg.resize(460, 360);
    dlg.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&dlg, QStringLiteral("clients_fast_charge_plan"));
    dlg.accept();
    // The id is set by a successful save. It is asserted first because the query below is built
    // with it.
    ASSERT_GT(dlg._GroupID, 0);
    // Reads the group and its plan in one row, which the join gives only if both were stored. The
    // test never sets the period MM, so it comes from the dialog; the sum "275,25" is stored as
    // 275.25.
    EXPECT_EQ(q("select concat_ws('|', g.name, g.private_sg_id, g.period, g.currency, p.qty_sum, p.note, "
                "to_char(p.begin_dt, 'YYYY-MM-DD')) from charge_plan_groups g join charge_plans p "
                "on p.charge_plan_group_id = g.charge_plan_group_id where g.charge_plan_group_id = " + std::to_string(dlg._GroupID)),
              "Индивидуальная плата|" + std::to_string(sg) + "|MM|RUB|275.25|по договору|2026-12-01");
}

} // namespace

namespace {

// The walk of a user: a plan of the Internet fee with 10 GB included made in its card, a service
// put on its group, and the periodic recalculation of the month run twice: the plan's sum is
// charged once. (The bands of a bandwidth plan are walked in BandwidthBandsShot and priced in
// ChargePlanRating.BandwidthPlanChargesTheBandsAboveTheBaseAndNeverAMissingBand.)
TEST_F(ChargePlanScreens, PlanMadeInTheCardIsChargedOnceByThePeriodicRun)
{
    TframeChargePlans frame;
    OpenOn(frame, QStringLiteral("I"));
    ASSERT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 4452));
    frame.NewPlan(Later([](QDialog *D) {
        auto *card = static_cast<TfrmChargePlan *>(D);
        // The plan starts on the first day of the period charged below, so the whole sum is due
        // for March and no part of a month has to be worked out.
        card->edBegin->setDate(QDate(2027, 3, 1));
        card->edQty->setText(QStringLiteral("777,35"));
        card->cbViewTraffic->setChecked(true);
        card->cbPrepaidMode->setCurrentIndex(card->cbPrepaidMode->findData(QStringLiteral("E")));
        card->NewPrepaid(Later([](QDialog *P) {
            auto *row = static_cast<TfrmPrepaidServTypes *>(P);
            row->cbServiceClass->setCurrentIndex(row->cbServiceClass->findData(QStringLiteral("I")));
            row->cbServiceType->setCurrentIndex(row->cbServiceType->findData(qint64(6701)));
            row->edPrepaidValue->setText(QStringLiteral("10485760"));
            row->cbValueType->setCurrentIndex(row->cbValueType->findData(QStringLiteral("K")));
            row->accept();
        }));
        card->accept();
        // A refused save would leave the card open; the text of the refusal is then printed with
        // the failure.
        EXPECT_FALSE(card->isVisible()) << card->ErrorLabel()->text().toStdString();
    }));
    const std::string plan = q("select charge_plan_id from charge_plans where charge_plan_group_id = 4452 "
                               "and begin_dt = '2027-03-01'");
    ASSERT_FALSE(plan.empty());
    EXPECT_EQ(q("select prepaid_value || value_type from prepaid_service_types where charge_plan_id = " + plan), "10485760K");

    // Only a service without an end date is taken, so that it is still active in March 2027.
    const std::string service = q("select min(service_id) from services where service_type_id = 203 and end_dt is null");
    ASSERT_FALSE(service.empty());
    bvxtest::exec(db.get(), "update services set table_id = 4452, subtable_id = null where service_id = " + service);
    // The job has two parts: a row that names the service's group and the period, and the call
    // that recalculates what is listed. Both are in the string, so the second run repeats the
    // whole request and not just the call.
    const std::string job = "insert into jt_rperiodic_services (date_from, date_to, service_group_id, oper_type) "
                            "select '2027-03-01', '2027-03-31', service_group_id, 'C' from services where service_id = "
                            + service + "; call bvx_periodic.recalc_services(0, null)";
    bvxtest::exec(db.get(), job);
    bvxtest::exec(db.get(), job);
    // All periodic charges of the service for that start date are joined into one text. A second
    // charge would read "777.35,777.35", and the comparison would fail; a plain sum or the first
    // row alone would show the doubling less clearly.
    EXPECT_EQ(q("select string_agg(amount::text, ',') from soper where service_id = " + service
                + " and oper_kind = 'P' and date_from = '2027-03-01'"),
              "777.35");
    bvxtest::exec(db.get(), "update services set table_id = null where service_id = " + service);
}

} // namespace

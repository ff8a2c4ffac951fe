// A user's way through the discount and minimum-payment plans over the demo data: a discount plan
// group made with its plan and a minimum-payment plan added in their frames, then each picked for
// a new service in the service card, whose pickers already see what the frames wrote.
#include "client_objects_dm.h"
#include "contracts/service_card.h"
#include "packages/discount_minpay_plans.h"
#include "packages/plan_pickers.h"
#include "tariffs/plan_group_card.h"

#include "containers/container_database.h"
#include "session/permissions.h"
#include "session/session.h"

#include "message_boxes.h"
#include "private_home.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

namespace {

// Reads through a connection of its own, opened for each call, so it sees what the frames have
// committed and not what they merely hold in memory.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

// The hook only queues Step and returns, so Step runs once the dialog's event loop is turning and
// can fill in and accept it. The dialog is also the timer's context: if it is destroyed first,
// Step is dropped.
TChargeDialogHook Later(std::function<void(QDialog *)> Step)
{
    return [Step](QDialog *D) { QTimer::singleShot(0, D, [D, Step] { Step(D); }); };
}

// Matches the exact name at any depth of the tree and checks the first hit. The ASSERT leaves only
// this function, so after a failure the caller's step still goes on to accept its card.
void Check(TframeServiceTypesForPlans *F, const QString &Name)
{
    const auto items = F->Tree()->findItems(Name, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(items.isEmpty()) << Name.toStdString();
    items.first()->setCheckState(0, Qt::Checked);
}

class PlanPickTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        objtest::StartDM();
        // Cleared after StartDM, so that nothing set there during the start remains in force for
        // the test.
        TbvxPermissions::ObjectFeatureCheck() = {};
    }
    void TearDown() override
    {
        // An ASSERT or exception can leave the new service half entered; that edit is cancelled
        // while the data module still runs. The pointer is null if no pick was reached.
        if (services && services->UserEditMode() != uemNone)
            services->UserCancel();
        objtest::StopDM();
    }
    // Picks in the service card of a new service of the type; the picker gets Pick.
    template <class TPicker>
    qint64 PickInServiceCard(const QString &Type, const std::function<void(TPicker *)> &Pick, qint64 &Sub)
    {
        // The lowest id among open groups makes the choice repeatable. The contract, and from it
        // the client, are then looked up from this group so that all three belong together.
        const std::string group = Q("select min(service_group_id) from service_groups where service_class = 'T' "
                                    "and end_dt is null");
        const std::string contract = Q("select contract_id from service_groups where service_group_id = " + group);
        services = CurrentDatabase()->FindContainer(u"services"_qs);
        TbuDataContainer *groups = CurrentDatabase()->FindContainer(u"service_groups"_qs);
        // Both containers are narrowed to the one group before the insert, so the card finds the
        // service's group among the loaded records.
        groups->SQLCheckUp(true, true, u"sg.service_group_id = "_qs + QString::fromStdString(group));
        services->SQLCheckUp(true, true, u"s.service_group_id = "_qs + QString::fromStdString(group));
        TbuRecord r = services->UserInsert();
        services->FieldByName(u"service_group_id"_qs)->SetAsVariant(r, QString::fromStdString(group).toLongLong());
        TfrmService card(nullptr, services, groups);
        card._ContractID = QString::fromStdString(contract).toLongLong();
        card._ClientID = QString::fromStdString(Q("select client_id from client_contracts where contract_id = " + contract))
                             .toLongLong();
        card.show();
        QApplication::processEvents();
        // findText gives -1 for an unknown type. The EXPECT records that but does not stop the
        // run.
        const int i = card.cbServiceType->findText(Type);
        EXPECT_GE(i, 0) << Type.toStdString();
        card.cbServiceType->setCurrentIndex(i);
        // The plans made by the test begin on 2027-01-01, so a service beginning on February 1
        // finds them already in force.
        card.edBegin->setDate(QDate(2027, 2, 1));
        QApplication::processEvents();
        bool seen = false;
        // Must be queued before the click below, which opens the picker and returns only when it
        // is closed. The timer fires inside the picker's own event loop, finds it by type among
        // the visible windows, lets Pick choose and presses OK. If no picker shows up, seen stays
        // false.
        QTimer::singleShot(0, &card, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TPicker *>(w); f && f->isVisible()) {
                    seen = true;
                    Pick(f);
                    f->btOK->click();
                }
        });
        bvxtest::SinkGuard boxes(IDOK);
        card.htPlansHotSpotClick(QUrl(u"1"_qs));
        EXPECT_TRUE(seen) << "the picker of the kind opened";
        // Both results are read from the card before the cancel. Cancelling means that no service
        // is saved and the next call can start a new insert.
        Sub = card.SubTableID();
        const qint64 chosen = card.PlanGroupID();
        services->UserCancel();
        return chosen;
    }
    QTemporaryDir home;
    TbuDataContainer *services = nullptr;
};

TEST_F(PlanPickTest, ADiscountGroupAndAMinimumPaymentPlanAreMadeAndPickedForServices)
{
    // The demo minimum-payment group lets services choose one of its plans.
    {
        auto c = bvxtest::connectTestDb();
        // Done before the frames and cards load the group: this flag is what makes the service
        // card keep a plan as well as a group, checked at the very end through sub.
        bvxtest::exec(c.get(), "update minpaymt_plan_groups set is_subtable = 1 where minpaymt_plan_group_id = 8101");
    }
    // A discount plan group with its plan.
    TframeDiscountPlans discounts;
    discounts.Init();
    discounts.Open();
    qint64 group = 0;
    discounts.NewGroup(Later([&](QDialog *D) {
        auto *card = static_cast<TfrmDiscountPlanGroup *>(D);
        card->edGroupName->setText(u"Скидки новым клиентам"_qs);
        card->accept();
        // The id is read after accept(), when the group has been saved; the check above zero would
        // catch a card that did not save.
        group = card->Group().Id;
    }));
    ASSERT_GT(group, 0);
    // The new plan goes into the group the frame stands on, so the frame must have moved to the
    // new group by itself. The count after NewPlan confirms where the plan landed.
    ASSERT_EQ(discounts.CurrentId(), group);
    discounts.NewPlan(Later([](QDialog *D) {
        auto *card = static_cast<TfrmDiscountPlan *>(D);
        card->edBegin->setDate(QDate(2027, 1, 1));
        // The method is looked up by its item data, which is the text "8101" and not a number.
        card->cbDiscountMethod->setCurrentIndex(card->cbDiscountMethod->findData(u"8101"_qs));
        Check(card->frameServiceTypesDiscPlans1, u"Местная связь"_qs);
        Check(card->frameServiceTypesDiscPlans2, u"Местная связь"_qs);
        card->accept();
    }));
    EXPECT_EQ(Q("select count(*) from discount_plans where discount_plan_group_id = " + std::to_string(group)), "1");

    // A minimum-payment plan in the demo group.
    TframeMinPaymentPlans minimums;
    minimums.Init();
    minimums.Open();
    // The frame has to stand on the demo group before NewPlan, as nothing in the card's step names
    // a group.
    ASSERT_TRUE(minimums.Focus(TframeSimplePlans::nkGroup, 8101));
    qint64 plan = 0;
    minimums.NewPlan(Later([&](QDialog *D) {
        auto *card = static_cast<TfrmMinPaymentPlan *>(D);
        card->edBegin->setDate(QDate(2027, 1, 1));
        // Typed with a decimal comma; the table must then hold 450.50.
        card->edQty->setText(u"450,50"_qs);
        Check(card->frameServiceTypes, u"Местная связь"_qs);
        card->accept();
        plan = card->Plan().Id;
    }));
    ASSERT_GT(plan, 0);
    EXPECT_EQ(Q("select qty_sum from minpaymt_plans where minpaymt_plan_id = " + std::to_string(plan)), "450.50");

    // Starts at -1, which no plan has as its id, so the last check can pass only on a value taken
    // from the card.
    qint64 sub = -1;
    EXPECT_EQ(PickInServiceCard<TfrmSelectDiscountPlan>(
                  u"Скидка за объём"_qs, [group](TfrmSelectDiscountPlan *f) {
                      EXPECT_TRUE(f->frameDiscountPlans->Focus(TframeSimplePlans::nkGroup, group));
                  }, sub),
              group);
    // Here a plan node is picked, not a group node. The card must split it in two: the plan's
    // group 8101 as the returned value and the plan itself in sub.
    EXPECT_EQ(PickInServiceCard<TfrmSelectMinPaymentPlan>(
                  u"Минимальный платёж"_qs,
                  [plan](TfrmSelectMinPaymentPlan *f) {
                      EXPECT_TRUE(f->frameMinPaymentPlans->Focus(TframeSimplePlans::nkPlan, plan));
                  }, sub),
              8101);
    EXPECT_EQ(sub, plan) << "the plan of a group whose services choose one";
}

} // namespace

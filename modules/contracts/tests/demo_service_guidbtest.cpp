// The service card over the demo data: every service type of the demo charges by a plan table
// that has a plan, and a subscription fee is created for a demo client with a plan chosen.
#include "client_objects_dm.h"
#include "contracts/service_card.h"
#include "tariffs/data/plan_routines.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "session/permissions.h"
#include "session/session.h"

#include "private_home.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QTemporaryDir>
#include <QTextBrowser>

namespace {

using bvxtest::scalar;

// Opens a separate connection for every query, apart from the one the card works through. What it
// counts after a save is therefore what was really committed, not what the card still holds in an
// open transaction.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return scalar(c.get(), sql);
}

class DemoServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The private home is put in place before the data module starts, so the start already
        // runs with it.
        bvxtest::UsePrivateHome(home);
        objtest::StartDM();
        // The function hands out the stored check itself, so this assignment empties it for
        // whatever asks later. It follows StartDM so that nothing set during the start stays
        // behind.
        TbvxPermissions::ObjectFeatureCheck() = {};
    }
    void TearDown() override
    {
        // A failed ASSERT leaves the test body early, possibly with the new record still being
        // edited. That edit is cancelled while the data module is still running; the pointer is
        // null when the test never looked the container up.
        if (services && services->UserEditMode() != uemNone)
            services->UserCancel();
        objtest::StopDM();
    }
    QTemporaryDir home;
    TbuDataContainer *services = nullptr;
};

TEST_F(DemoServiceTest, EveryDemoServiceTypeHasAPlanTableWithAPlanOfItsClass)
{
    const std::string types = Q("select string_agg(service_type_id::text, ',' order by service_type_id) from service_types");
    // Needed before the split: an empty string splits into one empty part, which would then be
    // tested as service type 0.
    ASSERT_FALSE(types.empty());
    for (const QString &t : QString::fromStdString(types).split(u',')) {
        SCOPED_TRACE(t.toStdString());
        const TPlanType kind = TPlanRoutines::GetPlanTypeForServiceType(t.toLongLong());
        EXPECT_NE(kind, ttNone);
        // The name is lowered because the literals below are in lower case, while table_name may
        // be stored in capitals.
        const std::string table = Q("select lower(a.table_name) from service_types s join accounting_types a"
                                    " using (accounting_type) where s.service_type_id = " + t.toStdString());
        // The prefix builds all the names used below. For charge_plans it is "charge", which gives
        // charge_plan_groups, charge_plans and charge_plan_group_id. An unknown table gives an
        // empty prefix and stops the test with the table's name.
        const std::string prefix = table == "tariff_plans"     ? "tariff"
                                   : table == "charge_plans"   ? "charge"
                                   : table == "discount_plans" ? "discount"
                                   : table == "minpaymt_plans" ? "minpaymt"
                                                               : "";
        ASSERT_FALSE(prefix.empty()) << table;
        // Tariffs break the pattern: their groups are matched against tariff_groups, not
        // tariff_plans.
        const std::string link = prefix == "tariff" ? "tariff_groups" : prefix + "_plans";
        // Discount and minimum-payment groups serve every class.
        const bool byClass = prefix == "tariff" || prefix == "charge";
        // Counts plan groups with at least one plan in them, so a group without plans does not
        // help a service type pass. A null service_class on a group fits any class.
        EXPECT_NE(Q("select count(*) from " + prefix + "_plan_groups g join service_types s on s.service_type_id = " +
                    t.toStdString() + " where " +
                    (byClass ? "(g.service_class is null or g.service_class = s.service_class)" : "true") +
                    " and exists (select 1 from " + link + " p where p." + prefix +
                    "_plan_group_id = g." + prefix + "_plan_group_id)"),
                  "0");
    }
}

TEST_F(DemoServiceTest, ASubscriptionFeeIsCreatedForADemoClient)
{
    const std::string group = Q("select min(service_group_id) from service_groups where service_class = 'T'"
                                " and end_dt is null");
    ASSERT_FALSE(group.empty());
    const std::string contract = Q("select contract_id from service_groups where service_group_id = " + group);
    const std::string client = Q("select client_id from client_contracts where contract_id = " + contract);
    const std::string before = Q("select count(*) from services where service_group_id = " + group);
    services = CurrentDatabase()->FindContainer(u"services"_qs);
    TbuDataContainer *groups = CurrentDatabase()->FindContainer(u"service_groups"_qs);
    ASSERT_TRUE(services && groups);
    // Both containers are narrowed to the one group before the card is built over them.
    groups->SQLCheckUp(true, true, u"sg.service_group_id = "_qs + QString::fromStdString(group));
    services->SQLCheckUp(true, true, u"s.service_group_id = "_qs + QString::fromStdString(group));
    TbuRecord r = services->UserInsert();
    services->FieldByName(u"service_group_id"_qs)->SetAsVariant(r, QString::fromStdString(group).toLongLong());
    TfrmService card(nullptr, services, groups);
    // The card is opened here without a pane around it, so the client and contract are handed over
    // before it is shown.
    card._ClientID = QString::fromStdString(client).toLongLong();
    card._ContractID = QString::fromStdString(contract).toLongLong();
    card.show();
    QApplication::processEvents();
    const int i = card.cbServiceType->findText(u"Абонентская плата за телефон"_qs);
    ASSERT_GE(i, 0);
    card.cbServiceType->setCurrentIndex(i);
    card.edBegin->setDate(QDate(2026, 12, 1));
    // Lets the handlers of the type and date changes run before the plan panel is read.
    QApplication::processEvents();
    const QString panel = card.htPlans->toPlainText();
    EXPECT_FALSE(panel.contains(u"Неизвестная таблица планов"_qs)) << panel.toStdString();
    EXPECT_TRUE(panel.contains(u"Выбрать план"_qs)) << panel.toStdString();
    const std::string plan = Q("select min(charge_plan_group_id) from charge_plan_groups where service_class = 'T'");
    ASSERT_FALSE(plan.empty());
    card.SetPlan(QString::fromStdString(plan).toLongLong(), 0);
    ASSERT_TRUE(card.SaveData());
    // SaveData has to end its own transaction; the counts below are read over another connection
    // and would miss an uncommitted service.
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    EXPECT_EQ(Q("select count(*) from services where service_group_id = " + group),
              std::to_string(std::stoi(before) + 1));
    // The chosen plan group's id is what lands in the service's table_id.
    EXPECT_EQ(Q("select table_id from services where service_id = " + std::to_string(card.ServiceID())), plan);
}

} // namespace

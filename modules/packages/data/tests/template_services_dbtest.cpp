// A template run without the program over the demo data: its progress, the program's checks
// it asks (a declined closed-resources check rolls everything back, a refused duplicate is
// left out), and the groups it makes.
#include "packages/data/package_services.h"
#include "packages/data/template_services.h"
#include "tariffs/data/tests/routines_session.h"

#include "containers/container_database.h"
#include "ground/exceptions.h"

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return scalar(c.get(), Sql);
}

class TemplateServices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        contract = Q("select min(contract_id) from client_contracts");
        // A line like a demo service whose plan group gives the currency.
        const std::string line = Q("select s.service_type_id || ', ' || s.table_id || ', ' || coalesce(s.subtable_id, 0) "
                                   "from services s join service_types st using (service_type_id) "
                                   "join tariff_plan_groups g on g.tariff_plan_group_id = s.table_id "
                                   "where st.accounting_type = 'T' order by s.service_id limit 1");
        exec(bvxtest::connectTestDb().get(),
             "delete from tmpl_headers where tmpl_header_id = 3396;"
             "insert into tmpl_headers (tmpl_header_id, name) values (3396, 'Тест');"
             "insert into tmpl_sg_names (tmpl_sg_name_id, tmpl_header_id, par_tmpl_sg_name_id, service_class, name) values "
             "(33961, 3396, null, 'T', 'Верх'), (33962, 3396, 33961, 'T', 'Низ');"
             "insert into tmpl_details (tmpl_sg_name_id, service_type_id, plan_group_id, subtable_id, is_active) values "
             "(33962, " + line + ", 1)");
        groups = CurrentDatabase()->GetContainer(QStringLiteral("service_groups"));
        services = CurrentDatabase()->GetContainer(QStringLiteral("services"));
    }
    void TearDown() override
    {
        TTemplateServices::CheckClosedResources() = nullptr;
        TPackageServices::CheckDuplicateServices() = nullptr;
    }
    TbuRecord Run()
    {
        progress.SetStatus = [this](const QString &S) { log << S; };
        progress.SetMaxPos = [this](int M) { log << QStringLiteral("max %1").arg(M); };
        progress.NextPosition = [this] { log << QStringLiteral("next"); };
        return TTemplateServices::Run(QString::fromStdString(contract).toInt(), 3396, false, 0,
                                      QDateTimeToDateTime(QDateTime(QDate(2026, 5, 1), QTime())), 0, groups, progress);
    }
    std::string Made()
    {
        return Q("select coalesce(string_agg(g.name || ':' || (select count(*) from services s "
                 "where s.service_group_id = g.service_group_id), ' ' order by g.service_group_id), '') "
                 "from service_groups g where g.contract_id = " + contract + " and g.name in ('Верх', 'Низ')");
    }
    TRoutinesSession session;
    std::string contract;
    TbuDataContainer *groups = nullptr, *services = nullptr;
    TTemplateProgress progress;
    QStringList log;
};

TEST_F(TemplateServices, ADeclinedClosedResourcesCheckLeavesNothing)
{
    const int groupsBefore = groups->Records()->Count(), servicesBefore = services->Records()->Count();
    int asked = 0;
    TTemplateServices::CheckClosedResources() = [&] {
        ++asked;
        return false;
    };
    EXPECT_THROW(Run(), EAbort);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Made(), "");
    EXPECT_EQ(groups->Records()->Count(), groupsBefore);
    EXPECT_EQ(services->Records()->Count(), servicesBefore);
    EXPECT_FALSE(session.DB()->InTransaction());
}

TEST_F(TemplateServices, TheRunMakesTheTreeReportsItsStepsAndLeavesOutRefusedDuplicates)
{
    int checked = 0;
    TPackageServices::CheckDuplicateServices() = [&](TbuRecord, TbuDataContainer *C, TbuDataContainer *G) {
        ++checked;
        EXPECT_EQ(C, services);
        EXPECT_EQ(G, nullptr);
        return false;
    };
    TbuRecord last = Run();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(groups->FieldByName(u"name")->GetAsString(last), u"Низ"_qs) << "the last group made";
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(Made(), "Верх:0 Низ:0");
    EXPECT_EQ(log, (QStringList{u"Подготовка..."_qs, u"max 2"_qs, u"Создание услуг..."_qs, u"next"_qs, u"next"_qs}));

    TPackageServices::CheckDuplicateServices() = nullptr;
    log.clear();
    ASSERT_NE(Run(), nullptr);
    EXPECT_EQ(Made(), "Верх:0 Низ:0 Верх:0 Низ:1") << "without a check every service goes in";
}

TEST_F(TemplateServices, GroupsWithIdsBeyond32BitsTakeTheirSubGroupsAndServices)
{
    const std::string before = Q("select last_value::text from service_groups_seq");
    Q("select setval('service_groups_seq', 1099511627776)::text");
    ASSERT_NE(Run(), nullptr);
    const std::string mine = " from service_groups g where g.contract_id = " + contract +
                             " and g.name in ('Верх', 'Низ') and g.service_group_id > 4294967296";
    EXPECT_EQ(Q("select string_agg(g.name || ':' || coalesce((select p.name from service_groups p "
                "where p.service_group_id = g.inner_par_service_group_id), '-') || ':' || (select count(*) "
                "from services s where s.service_group_id = g.service_group_id), ' ' order by g.service_group_id)" +
                mine),
              "Верх:-:0 Низ:Верх:1");
    // The run's rows go again, so that the other runs count only their own.
    exec(bvxtest::connectTestDb().get(),
         "delete from services where service_group_id in (select g.service_group_id" + mine + ");"
         "delete from service_groups where service_group_id in (select g.service_group_id" + mine + ");"
         "select setval('service_groups_seq', " + before + ")");
}

} // namespace

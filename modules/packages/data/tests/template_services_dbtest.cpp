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

// A new connection for each query, so the answer comes from committed rows and not from the
// containers of the session.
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
        // An existing contract takes the groups. Runs that succeed leave theirs on it, which is
        // why the cases below count by name, by id or by what was there before.
        contract = Q("select min(contract_id) from client_contracts");
        // A line like a demo service whose plan group gives the currency.
        const std::string line = Q("select s.service_type_id || ', ' || s.table_id || ', ' || coalesce(s.subtable_id, 0) "
                                   "from services s join service_types st using (service_type_id) "
                                   "join tariff_plan_groups g on g.tariff_plan_group_id = s.table_id "
                                   "where st.accounting_type = 'T' order by s.service_id limit 1");
        // The template has a group "Верх" with "Низ" below it and one active service line in
        // "Низ". The delete names the header alone, and 33961 and 33962 are inserted again for
        // each case, so their old rows have to go with it. line holds three values joined by
        // commas, with 0 for a missing subtable.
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
        // The checks are kept outside the fixture and the lambdas capture locals of a case by
        // reference, so they must not outlive it.
        TTemplateServices::CheckClosedResources() = nullptr;
        TPackageServices::CheckDuplicateServices() = nullptr;
    }
    TbuRecord Run()
    {
        // The three callbacks write into one log, so the order of the steps can be compared as
        // well as their text. The log grows from run to run until a case clears it.
        progress.SetStatus = [this](const QString &S) { log << S; };
        progress.SetMaxPos = [this](int M) { log << QStringLiteral("max %1").arg(M); };
        progress.NextPosition = [this] { log << QStringLiteral("next"); };
        return TTemplateServices::Run(QString::fromStdString(contract).toInt(), 3396, false, 0,
                                      QDateTimeToDateTime(QDateTime(QDate(2026, 5, 1), QTime())), 0, groups, progress);
    }
    // Gives "name:services" for the groups of this name on the contract, in the order of their
    // ids, so an empty string means that no group was made. It does not tell one run from another.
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
    // The containers hold rows in memory beside the database, so a rollback has to undo both; the
    // counts are taken before the run for that.
    const int groupsBefore = groups->Records()->Count(), servicesBefore = services->Records()->Count();
    int asked = 0;
    // Answering false declines the run. It ends in EAbort, after the question was put once. Made()
    // is then expected empty, which requires that no earlier run has left groups of these names on
    // the contract.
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
    // Here false has a milder effect than in the check above: the one service is left out and the
    // run goes on to its end.
    TPackageServices::CheckDuplicateServices() = [&](TbuRecord, TbuDataContainer *C, TbuDataContainer *G) {
        ++checked;
        EXPECT_EQ(C, services);
        EXPECT_EQ(G, nullptr);
        return false;
    };
    TbuRecord last = Run();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(groups->FieldByName(u"name")->GetAsString(last), u"Низ"_qs) << "the last group made";
    // The template has one service line, so there is one question; both groups are made and stay
    // empty.
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(Made(), "Верх:0 Низ:0");
    EXPECT_EQ(log, (QStringList{u"Подготовка..."_qs, u"max 2"_qs, u"Создание услуг..."_qs, u"next"_qs, u"next"_qs}));

    // The second run adds a tree of its own beside the first and does not fill the empty groups,
    // hence four groups, the last with its service.
    TPackageServices::CheckDuplicateServices() = nullptr;
    log.clear();
    ASSERT_NE(Run(), nullptr);
    EXPECT_EQ(Made(), "Верх:0 Низ:0 Верх:0 Низ:1") << "without a check every service goes in";
}

TEST_F(TemplateServices, GroupsWithIdsBeyond32BitsTakeTheirSubGroupsAndServices)
{
    // The sequence is moved for this case and put back at the end, so its position is kept first.
    const std::string before = Q("select last_value::text from service_groups_seq");
    // This is 2 to the power of 40, so the ids that follow do not fit in 32 bits. Cut to 32 bits,
    // 1099511627777 would become 1, and the lower group and the services would look for the wrong
    // parent.
    Q("select setval('service_groups_seq', 1099511627776)::text");
    ASSERT_NE(Run(), nullptr);
    // The bound 4294967296 is 2 to the power of 32; it picks this run's groups from those with
    // ordinary ids. The text is used in the check and again in the deletes.
    const std::string mine = " from service_groups g where g.contract_id = " + contract +
                             " and g.name in ('Верх', 'Низ') and g.service_group_id > 4294967296";
    // Each group is written as name, parent and number of services, so "Низ:Верх:1" proves that
    // both references have kept the whole id.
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


TEST_F(TemplateServices, ALineKeptFromCopyingIsNotMadeAndTheMethodBecomesTheServicesCondition)
{
    // The same line twice: one kept out of copying, one with rounding up to whole units.
    exec(bvxtest::connectTestDb().get(),
         "insert into tmpl_details (tmpl_sg_name_id, service_type_id, plan_group_id, subtable_id, is_active, do_copy) "
         "select tmpl_sg_name_id, service_type_id, plan_group_id, subtable_id, 1, 0 from tmpl_details "
         "where tmpl_sg_name_id = 33962;"
         "update tmpl_details set discount_method_id = 2, round_len = 0, qty_sum = 150.25 "
         "where tmpl_sg_name_id = 33962 and do_copy = 1");
    // The services of the groups a run makes (the other runs of this suite leave theirs).
    const auto made = [&](const std::string &After) {
        return "(select s.service_id from services s join service_groups g using (service_group_id) where g.contract_id = " +
               contract + " and g.name = 'Низ' and g.service_group_id > " + After + ")";
    };
    std::string before = Q("select coalesce(max(service_group_id), 0) from service_groups");
    ASSERT_NE(Run(), nullptr);
    // Two active lines stand in the group, and the one with do_copy 0 makes no service.
    EXPECT_EQ(Q("select count(*) from " + made(before) + " x"), "1");
    // The condition takes method 2 and rounding 0 from the line and its begin from the date of the
    // run. Its class is that of the service's type, read from the database because the line was
    // picked from the demo data.
    EXPECT_EQ(Q("select string_agg(m.discount_method_id || ':' || m.round_len || ':' || to_char(m.begin_dt, 'YYYY-MM-DD') "
                "|| ':' || m.service_class, ' ') from service_tariff_methods m where m.service_id in " + made(before)),
              "2:0:2026-05-01:" + Q("select st.service_class from services s join service_types st using (service_type_id) "
                                    "where s.service_id in " + made(before)));
    // A line without a method, or with a discount's method (no rounding of a value), gives its
    // service no condition of its own, and the service is made all the same.
    exec(bvxtest::connectTestDb().get(),
         "insert into discount_methods (discount_method_id, name, discount_type) values (33971, 'Скидка шаблона', 'Q') "
         "on conflict do nothing");
    for (const char *method : {"null", "33971"}) {
        exec(bvxtest::connectTestDb().get(),
             std::string("update tmpl_details set discount_method_id = ") + method + " where tmpl_sg_name_id = 33962");
        // The line was changed over another connection, past the program, so the container has to
        // be brought up to date before the run reads it.
        CurrentDatabase()->GetContainer(QStringLiteral("tmpl_details"))->SQLCheckUp(true, true);
        // Taken anew in each turn, so that the service made with the other method is not counted
        // again.
        before = Q("select coalesce(max(service_group_id), 0) from service_groups");
        ASSERT_NE(Run(), nullptr) << method;
        EXPECT_EQ(Q("select count(*) from " + made(before) + " x"), "1") << method;
        EXPECT_EQ(Q("select count(*) from service_tariff_methods m where m.service_id in " + made(before)), "0") << method;
    }
}

// A package's services made for a group: all of them in one go, each with its own key in the
// database and in the container; a refused statement leaves none of them in either.
class PackageServices : public ::testing::Test
{
protected:
    // Package and group are found by name after the insert, as their ids come from the database;
    // the deletes at the start keep those names to one row. Three service types, 933961 to 933963,
    // give the package three details in RUB.
    void SetUp() override
    {
        const std::string contract = Q("select min(contract_id) from client_contracts");
        exec(bvxtest::connectTestDb().get(),
             "delete from service_groups where name = 'Пакетная';"
             "delete from tariff_packages where name = 'Пакет трёх';"
             "insert into service_types (service_type_id, name, accounting_type, service_class) "
             "select 933960 + g, 'Пакетная услуга ' || g, 'C', 'T' from generate_series(1, 3) g on conflict do nothing;"
             "insert into tariff_packages (name) values ('Пакет трёх');"
             "insert into service_groups (contract_id, name) values (" + contract + ", 'Пакетная')");
        package = std::stoll(Q("select tariff_package_id from tariff_packages where name = 'Пакет трёх'"));
        group = std::stoll(Q("select service_group_id from service_groups where name = 'Пакетная'"));
        exec(bvxtest::connectTestDb().get(),
             "insert into tariff_package_details (tariff_package_id, service_type_id, _currency) select "
                 + std::to_string(package) + ", 933960 + g, 'RUB' from generate_series(1, 3) g");
        services = CurrentDatabase()->GetContainer(QStringLiteral("services"));
    }
    void TearDown() override
    {
        // Services go before their group, which they refer to. The three service types stay, and
        // the next SetUp passes over them.
        exec(bvxtest::connectTestDb().get(), "delete from services where service_group_id = " + std::to_string(group)
                                                 + "; delete from service_groups where service_group_id = "
                                                 + std::to_string(group) + "; delete from tariff_packages where "
                                                 "tariff_package_id = " + std::to_string(package));
    }
    // The group is an argument so that a case can also ask for one that does not exist; package
    // and begin are the same in both cases.
    bool Generate(qint64 AGroup)
    {
        return TPackageServices::GenerateSrvGroupServicesByTariffPackage(
            AGroup, package, QDateTimeToDateTime(QDateTime(QDate(2026, 5, 1), QTime())), 0, nullptr, false, nullptr);
    }
    // The container's services of a group: "type:key" in the order of their types.
    QStringList Held(qint64 AGroup)
    {
        // Reads the container's memory, not the database. The sort is by text, which gives the
        // order of the types since their numbers have the same length.
        QStringList out;
        for (TbuRecord r : *services->Records())
            if (services->FieldByName(u"service_group_id")->GetAsInt64(r) == AGroup)
                out << QStringLiteral("%1:%2").arg(services->FieldByName(u"service_type_id")->GetAsInt64(r))
                           .arg(services->FieldByName(u"service_id")->GetAsInt64(r));
        out.sort();
        return out;
    }
    TRoutinesSession session;
    qint64 package = 0, group = 0;
    TbuDataContainer *services = nullptr;
};

TEST_F(PackageServices, EveryDetailGoesInWithItsOwnKey)
{
    ASSERT_TRUE(Generate(group));
    const std::string g = std::to_string(group);
    // The same "type:key" list comes from both sides, so the container must hold the keys the
    // database gave, each at the right service.
    EXPECT_EQ(Q("select string_agg(service_type_id || ':' || service_id, ',' order by service_type_id) from services "
                "where service_group_id = " + g),
              Held(group).join(u',').toStdString());
    // Counting distinct keys shows that no two details share one. The lowest and highest type give
    // the range 933961-933963, and the begin is the date passed by Generate.
    EXPECT_EQ(Q("select count(distinct service_id) || ' ' || min(service_type_id) || '-' || max(service_type_id) || ' '"
                " || min(currency) || ' ' || to_char(min(begin_dt), 'YYYY-MM-DD') from services where service_group_id = " + g),
              "3 933961-933963 RUB 2026-05-01");
    EXPECT_FALSE(session.DB()->InTransaction());
}

TEST_F(PackageServices, ARefusedInsertLeavesNone)
{
    // No such group: the services' foreign key refuses the statement.
    const qint64 missing = group + 1000000000;
    // The count covers services of other groups too, so a row put into the container under any
    // group would show.
    const qsizetype before = services->Records()->Count();
    EXPECT_ANY_THROW(Generate(missing));
    EXPECT_EQ(Q("select count(*) from services where service_group_id = " + std::to_string(missing)), "0");
    EXPECT_TRUE(Held(missing).isEmpty());
    // Database and container are checked apart: rows added to the container before the insert was
    // refused would have to be taken out again.
    EXPECT_EQ(services->Records()->Count(), before);
    EXPECT_FALSE(session.DB()->InTransaction());
}

} // namespace

// The containers of plans, plan groups and memberships over the database: they load with their
// lookups and expression columns, and a membership written through its container keeps an empty
// upper bound and fee as nulls.
#include "tariffs/data/tests/routines_session.h"

#include "containers/container_database.h"
#include "containers/container_loader.h"

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;

// The session member is built with the fixture, before SetUp, and the containers are loaded in the
// test bodies, so they read rows that are already seeded. There is no TearDown: the seeded rows
// stay in the database and the next SetUp replaces them.
class PlanContainers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto c = bvxtest::connectTestDb();
        // Memberships are deleted before the groups and plans they refer to, which lets the script
        // run again over its own leftovers. Dictionary rows that already exist are kept as they
        // are. Plan 7703 goes in by a separate statement because it names 7701 as its parent.
        exec(c.get(), R"(
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into zone_groups (zone_group_id, name) values (7701, 'Межгород') on conflict do nothing;
delete from tariff_groups where tariff_plan_group_id between 7700 and 7709;
delete from tariff_plan_groups where tariff_plan_group_id between 7700 and 7709;
delete from tariff_plans where tariff_plan_id between 7700 and 7709;
insert into tariff_plans (tariff_plan_id, name, currency, service_class, zone_group_id, begin_dt, val_limit) values
  (7701, 'Базовый', 'RUB', 'T', null, '2026-01-01', null),
  (7702, 'Межгород', 'RUB', 'T', 7701, '2026-01-01', 250);
insert into tariff_plans (tariff_plan_id, par_tariff_plan_id, name, currency, service_class, begin_dt)
  values (7703, 7701, 'Базовый ночной', 'RUB', 'T', '2026-01-01');
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class, use_srv_cft, group_func)
  values (7701, 'Переключаемая', 'RUB', 'T', 2, 'X');
)");
    }

    // The container belongs to the current database, not to the seeding connection, so a test gets
    // the same container by name that the others hang their lookups on.
    TbuDataContainer *Loaded(const char *AName)
    {
        TbuDataContainer *c = CurrentDatabase()->GetContainer(QString::fromLatin1(AName));
        c->SQLCheckUp(true, true);
        return c;
    }

    // The result of Locate is not looked at: the record starts as null and stays so if nothing is
    // assigned, which is why callers assert it before reading fields.
    static TbuRecord Find(TbuDataContainer *C, const char *AKey, qint64 AId)
    {
        TbuRecord r = nullptr;
        C->Locate(QString::fromLatin1(AKey), std::initializer_list<QVariant>{QVariant(AId)}, r);
        return r;
    }

    TRoutinesSession session;
};

TEST_F(PlanContainers, PlansAndGroupsLoadWithTheirLookupsAndExpressionColumns)
{
    TbuDataContainer *plans = Loaded("tariff_plans");
    struct Case
    {
        qint64 id;
        const char *scheme, *parent;
        // Expected val_is_null, which carries the limit itself and -1 in place of a null: 7702
        // gives 250, 7701 gives -1.
        qint64 valIsNull;
    } cases[] = {
        {7701, "(основная)", "", -1},
        {7702, "Межгород", "", 250},
        {7703, "(основная)", "Базовый", -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.id);
        TbuRecord p = Find(plans, "tariff_plan_id", k.id);
        ASSERT_TRUE(p);
        EXPECT_EQ(plans->FieldByName(u"$zone_group")->GetAsString(p), QString::fromUtf8(k.scheme));
        EXPECT_EQ(plans->FieldByName(u"$parent_name")->GetAsString(p), QString::fromUtf8(k.parent));
        EXPECT_EQ(plans->FieldByName(u"val_is_null")->GetAsInt64(p), k.valIsNull);
        // The seed names no plan type, so this is the text shown for a plan left at the default.
        EXPECT_EQ(plans->FieldByName(u"$tariff_plan_type_name")->GetAsString(p), QStringLiteral("Обычный"));
    }
    TbuDataContainer *groups = Loaded("tariff_plan_groups");
    TbuRecord g = Find(groups, "tariff_plan_group_id", 7701);
    ASSERT_TRUE(g);
    // The group was seeded with the codes 2 and 'X'; the expression columns turn them into these
    // texts.
    EXPECT_EQ(groups->FieldByName(u"use_srv_cft_name")->GetAsString(g), QStringLiteral("учитывать количество ресурсов"));
    EXPECT_EQ(groups->FieldByName(u"$group_func")->GetAsString(g), QStringLiteral("Максимум"));
    EXPECT_EQ(groups->FieldByName(u"$service_class_name")->GetAsString(g), QStringLiteral("Телефония"));
    EXPECT_FALSE(groups->FieldByName(u"create_dt")->IsNull(g)) << "the database stamps a new group";
}

TEST_F(PlanContainers, AMembershipWithoutUpperBoundOrFeeKeepsThemEmpty)
{
    Loaded("tariff_plans");
    Loaded("tariff_plan_groups");
    TbuDataContainer *members = Loaded("tariff_groups");
    // The plans and groups are loaded first because the posted membership shows the name and zone
    // group of its plan.
    TbuRecord r = members->UserInsert();
    members->FieldByName(u"tariff_plan_group_id")->SetAsInt64(r, 7701);
    members->FieldByName(u"tariff_plan_id")->SetAsInt64(r, 7702);
    members->FieldByName(u"begin_dt")->SetAsVariant(r, QDateTime(QDate(2026, 2, 1), QTime()));
    members->FieldByName(u"value_from")->SetAsFloat(r, 100);
    // Zero stands for "no upper bound" and "no fee" here; the last check expects both to reach the
    // table as nulls, while the lower bound of 100 stays a number.
    members->FieldByName(u"value_to")->SetAsFloat(r, 0);
    members->FieldByName(u"qty_sum")->SetAsFloat(r, 0);
    // UserPost returns the record to go on with, so the lookups below are read from its result and
    // not from the inserted one.
    r = members->UserPost(sqoCommit);
    EXPECT_EQ(members->FieldByName(u"$tariff_plan_name")->GetAsString(r), QStringLiteral("Межгород"));
    EXPECT_EQ(members->FieldByName(u"$tariff_plan_zone_group")->GetAsString(r), QStringLiteral("Межгород"));
    // A second connection sees committed rows only, so this also proves that the post was
    // committed.
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(bvxtest::scalar(c.get(), "select coalesce(value_from::text, '-') || ' ' || coalesce(value_to::text, 'null') "
                                          "|| ' ' || coalesce(qty_sum::text, 'null') from tariff_groups "
                                          "where tariff_plan_group_id = 7701 and tariff_plan_id = 7702"),
              "100 null null");
}

} // namespace

// The services linked to plans, and the deletes of tariff plans, plan groups and plans of a
// group, over a small plan tree with a link at each level: the whole subtree is listed and
// cleared, nothing goes unconfirmed, and a refusal leaves every row as it was.
#include "tariffs/data/plan_link_routines.h"
#include "tariffs/data/tests/routines_session.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Plans 7391 > 7392 > 7393, each in a group of its own (7391..7393), all in RUB. Service groups
// 3 and 4 of the demo get: 73911 naming group 7391 and plan 7391; 73912 naming group 7392
// without plan; 73913 naming nothing, group 4 having package 7391 whose detail names group
// 7393 and plan 7393. Package 7392, which no service group has, names plan 7392 too; a
// template line names plan 7393. 73914 names group 7391 in USD: not the RUB plan's service.
void Seed(PGconn *c)
{
    // The statements go out as one string and need the transaction opened in SetUp, because "set
    // local" lasts only until that transaction ends. Replica mode switches off ordinary triggers
    // and foreign key checks, which lets 7395 and 7396 become each other's parent. Origin mode is
    // set back at once so that the inserts after it are checked as usual. Parents are inserted
    // before the rows naming them, and the personal row is added only if the session user has none
    // yet.
    exec(c, R"(
insert into personal (last_name, user_login, personal_group_id)
select 'Тестов', upper(session_user::text), g.personal_group_id from personal_groups g
 where g.name = 'Администраторы' and not exists (select 1 from personal where user_login = upper(session_user::text));
insert into currencies (currency, name) values ('USD', 'Доллар') on conflict do nothing;
insert into tariff_plans (tariff_plan_id, name, currency, service_class, par_tariff_plan_id) values
  (7391, 'Корень', 'RUB', 'T', null), (7392, 'Ветка', 'RUB', 'T', 7391), (7393, 'Лист', 'RUB', 'T', 7392),
  (7394, 'Свободный', 'RUB', 'T', null), (7395, 'Петля А', 'RUB', 'T', null), (7396, 'Петля Б', 'RUB', 'T', 7395);
-- a loop the server would refuse, as an old row may hold one
set local session_replication_role = replica;
update tariff_plans set par_tariff_plan_id = 7396 where tariff_plan_id = 7395;
set local session_replication_role = origin;
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class) values
  (7391, 'Г1', 'RUB', 'T'), (7392, 'Г2', 'RUB', 'T'), (7393, 'Г3', 'RUB', 'T');
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt) values
  (7391, 7391, '2026-01-01'), (7392, 7392, '2026-01-01'), (7393, 7393, '2026-01-01'), (7391, 7394, '2026-01-01');
insert into services (service_id, service_group_id, service_type_id, begin_dt, table_id, subtable_id, currency) values
  (73911, 3, 202, '2026-01-01', 7391, 7391, 'RUB'), (73912, 3, 202, '2026-01-01', 7392, null, 'RUB'),
  (73913, 4, 202, '2026-01-01', null, null, 'RUB'), (73914, 4, 202, '2026-01-01', 7391, null, 'USD');
insert into tariff_packages (tariff_package_id, name) values (7391, 'П1'), (7392, 'П2');
insert into tariff_package_details (tariff_package_detail_id, tariff_package_id, accounting_type, table_id, subtable_id)
values (73911, 7391, 'T', 7393, 7393), (73912, 7392, 'T', 7392, 7392);
insert into service_group_packages (service_group_id, tariff_package_id, begin_dt) values (4, 7391, '2026-01-01');
insert into tmpl_headers (tmpl_header_id, name) values (7391, 'Ш');
insert into tmpl_sg_names (tmpl_sg_name_id, tmpl_header_id, name) values (7391, 7391, 'Узел');
insert into tmpl_details (tmpl_detail_id, tmpl_sg_name_id, service_type_id, plan_group_id, subtable_id)
values (7391, 7391, 202, 7393, 7393);
)");
}

// Every test starts from the same freshly seeded tree, since the fixture is set up and torn down
// around each one. A test may therefore delete or change seeded rows freely, as long as the rows
// it adds fall within the id ranges TearDown clears.
class PlanLinkRoutines : public ::testing::Test
{
protected:
    // The rows are committed, not left in an open transaction, because the routines under test
    // work through the session's own connection and could not see them otherwise.
    void SetUp() override
    {
        su = bvxtest::connectTestDb();
        exec(su.get(), "begin");
        Seed(su.get());
        exec(su.get(), "commit");
    }
    // Rows that refer to others go before the rows they refer to. The parent links are set to null
    // first, as neither plan of the 7395/7396 loop could otherwise be removed ahead of the other.
    // Deletes that find nothing are harmless, so this works whatever the test has already removed.
    // The service range and the call id also cover rows that only some tests insert.
    void TearDown() override
    {
        exec(su.get(), R"(
delete from event_log where module_name = 'bvx_plan_links';
delete from tmpl_headers where tmpl_header_id = 7391;
delete from service_group_packages where tariff_package_id in (7391, 7392);
delete from tariff_package_details where tariff_package_id in (7391, 7392);
delete from tariff_packages where tariff_package_id in (7391, 7392);
delete from billing_calls where call_id = 73910;
delete from services where service_id between 73910 and 73919;
delete from tariff_groups where tariff_plan_group_id between 7391 and 7393 or tariff_plan_id between 7391 and 7396;
delete from tariff_plan_groups where tariff_plan_group_id between 7391 and 7393;
update tariff_plans set par_tariff_plan_id = null where tariff_plan_id between 7391 and 7396;
delete from tariff_plans where tariff_plan_id between 7391 and 7396;
)");
    }
    // A service can be linked in more than one way and so may be listed more than once. Repeats
    // are dropped and the ids sorted, so a comparison depends neither on the number of links nor
    // on the order the rows came in.
    static QList<qint64> Ids(const QList<TLinkedService> &L)
    {
        QList<qint64> out;
        for (const TLinkedService &s : L)
            if (!out.contains(s.ServiceId))
                out << s.ServiceId;
        std::sort(out.begin(), out.end());
        return out;
    }
    // Reads through the fixture's connection, not the session's, so a check sees only what the
    // routines have committed. The value comes back as text, hence expectations such as "3".
    std::string q(const std::string &Sql) { return scalar(su.get(), Sql); }
    // Opened in SetUp and held until the fixture goes, it serves seeding, direct changes, checks
    // and the final clearing.
    bvxtest::PGconnPtr su;
};

TEST_F(PlanLinkRoutines, ListsDirectAndPackageServicesByGroupPlanAndSubtree)
{
    TRoutinesSession session;
    TbuDBConnection *db = session.DB();
    const QString tp = QStringLiteral("tariff_plans"); // any case
    // A group of 0 means that no group is given, and a plan of 0 means the whole group. The
    // expected ids are written in ascending order without repeats, as Ids returns them.
    struct Case
    {
        const char *what;
        qint64 group, plan;
        bool children;
        QList<qint64> expected;
    } cases[] = {
        {"a plan: the service naming it", 0, 7391, false, {73911}},
        {"a plan with its children: every level", 0, 7391, true, {73911, 73912, 73913}},
        {"a group without plan named: listed for its plan", 0, 7392, false, {73912}},
        {"through the package of the service group", 0, 7393, false, {73913}},
        {"a whole group, whatever the currency", 7391, 0, false, {73911, 73914}},
        {"a plan of the group: not the service in another currency", 7391, 7394, false, {}},
        {"a plan inside another group", 7392, 7391, false, {}},
        {"the package's group", 7393, 0, false, {73913}},
    };
    // With children, plan 7391 yields 73911, which names it, then 73912, whose group 7392 holds
    // plan 7392, then 73913, whose service group has package 7391 with a detail naming 7393.
    // Service 73914 names group 7391 as well, but in USD, so it appears only when the whole group
    // is asked for without a plan.
    for (const Case &k : cases)
        EXPECT_EQ(Ids(TPlanLinkRoutines::LinkedServices(db, tp, k.group, k.plan, k.children)), k.expected) << k.what;

    // The package link is told from the direct one; the period and activity narrow the list.
    const QList<TLinkedService> pack = TPlanLinkRoutines::LinkedServices(db, tp, 0, 7393);
    // Stops the test if the list has another size, because the next lines index its first element.
    ASSERT_EQ(pack.size(), 1);
    // Link type 1 marks a service reached through a package of its service group; 73913 itself
    // names neither group nor plan.
    EXPECT_EQ(pack[0].LinkType, 1);
    EXPECT_EQ(pack[0].SgName.isEmpty(), false);
    // The service now ends on 1 March 2026 and is inactive. A period starting on 1 June drops it,
    // a period bounded only by an end in 2100 keeps it, and the last argument, which asks for
    // active services only, drops it again.
    exec(su.get(), "update services set end_dt = '2026-03-01', is_active = 0 where service_id = 73911");
    EXPECT_EQ(Ids(TPlanLinkRoutines::LinkedServices(db, tp, 0, 7391, false, QDate(2026, 6, 1))), QList<qint64>{});
    EXPECT_EQ(Ids(TPlanLinkRoutines::LinkedServices(db, tp, 0, 7391, false, {}, QDate(2100, 1, 1))),
              QList<qint64>{73911});
    EXPECT_EQ(Ids(TPlanLinkRoutines::LinkedServices(db, tp, 0, 7391, false, {}, {}, true)), QList<qint64>{});
    // An empty list already means that no service is linked, so a failed look-up has to be told
    // apart from it by an exception.
    EXPECT_THROW(TPlanLinkRoutines::LinkedServices(db, QStringLiteral("NO_PLANS"), 0, 7391), std::exception)
        << "a look-up that fails raises";
}

TEST_F(PlanLinkRoutines, DeletingAThreeLevelTreeIsRefusedUnconfirmedAndThenClearsEveryLevel)
{
    TRoutinesSession session;
    TbuDBConnection *db = session.DB();
    // The list comparison is ordered: the plan asked for comes first, then each level below it.
    EXPECT_EQ(TPlanLinkRoutines::PlanSubtree(db, 7391), (QList<qint64>{7391, 7392, 7393}));

    // The message is examined as well as the fact of the refusal, so the exception is caught by
    // hand. If the call returns normally, ADD_FAILURE records the failure and the test goes on.
    try {
        TPlanLinkRoutines::DeleteTariffPlan(db, 7391, false);
        ADD_FAILURE() << "a plan in use went without confirmation";
    } catch (const std::exception &e) {
        const QString m = QString::fromUtf8(e.what());
        EXPECT_TRUE(m.contains(QStringLiteral("Этот тарифный план связан с услугами"))) << e.what();
        EXPECT_TRUE(m.contains(QStringLiteral("Местная связь"))) << "the services are named: " << e.what();
    }
    // Nothing may be half done after the refusal: all three plans are there and the service still
    // names its plan.
    EXPECT_EQ(q("select count(*) from tariff_plans where tariff_plan_id between 7391 and 7393"), "3");
    EXPECT_EQ(q("select subtable_id from services where service_id = 73911"), "7391");
    // The refusal must also end any transaction the routine began; one left open would swallow the
    // confirmed delete below, and its result would stay invisible to the fixture's connection.
    EXPECT_FALSE(db->InTransaction());

    // The same call with the confirmation given, on unchanged data, so the flag alone makes the
    // difference.
    TPlanLinkRoutines::DeleteTariffPlan(db, 7391, true);
    EXPECT_EQ(q("select count(*) from tariff_plans where tariff_plan_id between 7391 and 7393"), "0");
    EXPECT_EQ(q("select count(*) from tariff_groups where tariff_plan_id between 7391 and 7393"), "0");
    // Plan 7394 shares group 7391 with the deleted plan 7391, so this row survives only if
    // memberships are removed by plan and not by group.
    EXPECT_EQ(q("select count(*) from tariff_groups where tariff_plan_id = 7394"), "1") << "other plans stay";
    // Services keep their groups and lose the deleted plans; every detail naming one loses it,
    // also that of the package nobody has; the template line too.
    EXPECT_EQ(q("select table_id || '/' || coalesce(subtable_id::text, '-') from services where service_id = 73911"), "7391/-");
    // This service never named a plan, so its row must come through unchanged. The coalesce is
    // needed because in SQL joining text with null gives null, which would hide the group id too.
    EXPECT_EQ(q("select table_id || '/' || coalesce(subtable_id::text, '-') from services where service_id = 73912"), "7392/-");
    // Detail 73912 belongs to package 7392, which no service group has. It would be missed if the
    // clearing started from the listed services instead of the details themselves.
    EXPECT_EQ(q("select count(*) from tariff_package_details where subtable_id between 7391 and 7393"), "0");
    EXPECT_EQ(q("select count(*) from tmpl_details where subtable_id = 7393"), "0");
    // The lines stand for 73911, 73912 and 73913. The earlier refused attempt adds nothing to the
    // count, and neither does the USD service 73914.
    EXPECT_EQ(q("select count(*) from event_log where module_name = 'bvx_plan_links' and event_code = 'BILL_INFO'"), "3")
        << "one line per confirmed service";
}

TEST_F(PlanLinkRoutines, PlansUnusedGoAtOnceRatedOnesStayAndALoopEnds)
{
    TRoutinesSession session;
    TbuDBConnection *db = session.DB();
    // This membership is the only seeded row that refers to plan 7394. With it gone nothing uses
    // the plan, and the delete has to succeed without confirmation.
    exec(su.get(), "delete from tariff_groups where tariff_plan_id = 7394");
    TPlanLinkRoutines::DeleteTariffPlan(db, 7394, false);
    EXPECT_EQ(q("select count(*) from tariff_plans where tariff_plan_id = 7394"), "0");

    // Each of the two plans is the other's parent. A walk that did not remember the plans it had
    // visited would go round for ever; here each one is listed once.
    EXPECT_EQ(TPlanLinkRoutines::PlanSubtree(db, 7395), (QList<qint64>{7395, 7396}));
    // Both plans must go in one call even though each is referred to by the other.
    TPlanLinkRoutines::DeleteTariffPlan(db, 7395, false);
    EXPECT_EQ(q("select count(*) from tariff_plans where tariff_plan_id in (7395, 7396)"), "0");

    // The call is rated by the leaf 7393, while the delete below asks for the root 7391, so the
    // refusal has to come from looking through the whole subtree.
    exec(su.get(), "insert into billing_calls (call_id, service_id, tariff_plan_id, call_dt) "
                   "values (73910, 73913, 7393, '2026-02-01')");
    try {
        // The confirmation is given on purpose: it covers linked services but does not override
        // the use of a plan in rating.
        TPlanLinkRoutines::DeleteTariffPlan(db, 7391, true);
        ADD_FAILURE() << "a plan whose child rated calls went";
    } catch (const std::exception &e) {
        // The plan asked for is named, not the rated child.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("\"Корень\" использован при тарификации")))
            << e.what();
    }
    EXPECT_EQ(q("select count(*) from tariff_plans where tariff_plan_id between 7391 and 7393"), "3")
        << "a child rated calls: the whole tree stays";
    // Refused however the row goes: a plain delete of the rated plan too.
    try {
        // The first three deletes take away the other rows naming plan 7393, which leaves the
        // rated call as the only obstacle to the last one. All four are sent as one string, so
        // they stand or fall together.
        exec(su.get(), "delete from tariff_groups where tariff_plan_id = 7393; "
                       "delete from tariff_package_details where subtable_id = 7393; "
                       "delete from tmpl_details where subtable_id = 7393; "
                       "delete from tariff_plans where tariff_plan_id = 7393");
        ADD_FAILURE() << "a rated plan went by a plain delete";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("\"Лист\" использован при тарификации")))
            << e.what();
    }
    EXPECT_EQ(q("select count(*) from tariff_plans where tariff_plan_id = 7393"), "1");
    // The detail was deleted earlier in the same string as the refused statement, so finding it
    // here shows that the failure undid the statements before it too.
    EXPECT_EQ(q("select subtable_id from tariff_package_details where tariff_package_detail_id = 73911"), "7393");
}

TEST_F(PlanLinkRoutines, AGroupAndAPlanOfAGroupClearTheirOwnLinksOnly)
{
    TRoutinesSession session;
    TbuDBConnection *db = session.DB();
    // Group 7393 is reached by service 73913 through the package, and such an indirect link is
    // enough to demand confirmation.
    EXPECT_THROW(TPlanLinkRoutines::DeleteTariffPlanGroup(db, 7393, false), std::exception);
    TPlanLinkRoutines::DeleteTariffPlanGroup(db, 7393, true);
    EXPECT_EQ(q("select count(*) from tariff_plan_groups where tariff_plan_group_id = 7393"), "0");
    // Deleting the group empties both columns of the detail, the plan as well as the group,
    // although plan 7393 itself goes on existing.
    EXPECT_EQ(q("select coalesce(table_id::text, '-') || '/' || coalesce(subtable_id::text, '-') "
                "from tariff_package_details where tariff_package_detail_id = 73911"), "-/-");
    EXPECT_EQ(q("select count(*) from tmpl_details where plan_group_id = 7393"), "0");
    EXPECT_EQ(q("select count(*) from tariff_plans where tariff_plan_id = 7393"), "1") << "the plan stays";

    // Plan 7391 out of group 7391: the service keeps the group; the USD one is untouched.
    TPlanLinkRoutines::DeleteTariffPlanMembership(db, 7391, 7391, true);
    // Only the plan is cleared, as the group still exists. Compare the group delete above, where
    // both values were lost.
    EXPECT_EQ(q("select table_id || '/' || coalesce(subtable_id::text, '-') from services where service_id = 73911"), "7391/-");
    // The one row left is the membership of plan 7394, which shares the group.
    EXPECT_EQ(q("select count(*) from tariff_groups where tariff_plan_group_id = 7391"), "1");
    EXPECT_EQ(q("select count(*) from tariff_groups where tariff_plan_id = 7391"), "0");
    // Taking a plan out of a group removes the membership, not the plan.
    EXPECT_EQ(q("select count(*) from tariff_plans where tariff_plan_id = 7391"), "1");
}

} // namespace

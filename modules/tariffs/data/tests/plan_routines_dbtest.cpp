// The plan routines without the program: the date check of a plan group's plans against a
// service's period asks through its callback, and a plan group's currency (a tariff group's is
// its plans' one).
#include "tariffs/data/plan_routines.h"
#include "tariffs/data/tests/routines_session.h"

#include "containers/container_database.h"

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;

// An invalid QTime with a valid date makes Qt use midnight, so the results are whole days that can
// be compared exactly with the dates of the plans.
TDateTime Day(int Y, int M, int D)
{
    return QDateTimeToDateTime(QDateTime(QDate(Y, M, D), QTime()));
}

// The tests only read the seeded plan groups, so no TearDown is needed; SetUp replaces the rows
// each time.
class PlanRoutines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Group 3301: plans from 1 Feb to 31 Mar and from 1 Apr to 30 Jun; group 3302: one
        // plan from 1 Mar on.
        auto c = bvxtest::connectTestDb();
        // Old rows in the range 3300 to 3309 are removed first, plans before their groups, so that
        // a repeated run does not collide with its own ids. It also guarantees that group 3309
        // does not exist, which the name and currency test relies on.
        exec(c.get(), R"(
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
delete from charge_plans where charge_plan_group_id between 3300 and 3309;
delete from charge_plan_groups where charge_plan_group_id between 3300 and 3309;
insert into charge_plan_groups (charge_plan_group_id, name, currency, service_class) values
  (3301, 'Абонплаты', 'RUB', 'T'), (3302, 'Новые', 'USD', 'T');
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, end_dt, qty_sum) values
  (33011, 3301, '2026-02-01', '2026-03-31', 1), (33012, 3301, '2026-04-01', '2026-06-30', 1),
  (33021, 3302, '2026-03-01', null, 1);
)");
    }
    // As a member it is constructed before SetUp runs and lives through the test body, which takes
    // its container from the current database.
    TRoutinesSession session;
};

TEST_F(PlanRoutines, TheDateCheckAsksOnlyWhenThePeriodsDisagree)
{
    TbuDataContainer *plans = CurrentDatabase()->GetContainer(QStringLiteral("charge_plans"));
    // A date of 0 means open-ended. The answer is what the callback returns if it is asked, and
    // endAfter is compared only where the result is true.
    struct Case
    {
        const char *what;
        qint32 group;
        TDateTime begin, end;
        bool answer;
        const char *question; // the start of the one question asked, "" for none
        bool result;
        TDateTime endAfter;
    } cases[] = {
        {"inside: no question, the plans' end taken", 3301, Day(2026, 3, 1), 0, false, "", true, Day(2026, 6, 30)},
        {"a service ending inside takes the plans' end", 3301, Day(2026, 3, 1), Day(2026, 5, 1), false, "", true, Day(2026, 6, 30)},
        {"the plans ended before the service", 3301, Day(2026, 7, 1), 0, false, "Период действия группы планов", false,
         0},
        {"... and confirmed", 3301, Day(2026, 7, 1), 0, true, "Период действия группы планов", true, Day(2026, 6, 30)},
        {"the service ends before the plans", 3302, Day(2026, 1, 1), Day(2026, 2, 1), false,
         "Период действия группы планов", false, Day(2026, 2, 1)},
        {"open service, plans begin later", 3302, Day(2026, 1, 1), 0, false, "Начало действия группы планов", false, 0},
        {"open-ended plans keep an open service open", 3302, Day(2026, 4, 1), 0, false, "", true, 0},
    };
    // Group 3301 counts as one span from 1 February to 30 June, the two plans being adjacent. A
    // service from 1 March to 1 May lies inside it, so nothing is asked and its end moves to 30
    // June. A service starting on 1 July lies after it, so the question comes, and the answer
    // decides between refusal and an end of 30 June.
    for (const Case &k : cases) {
        QStringList asked;
        // Copies are passed because the check writes the new end into its argument, while the
        // table must keep the original values for the comparisons.
        TDateTime begin = k.begin, end = k.end;
        const bool ok = TPlanRoutines::CheckCorrectDateRange(plans, QStringLiteral("charge_plan_group_id"), k.group, begin,
                                                             end, QString(), [&](const QString &Q) {
                                                                 asked << Q;
                                                                 return k.answer;
                                                             });
        EXPECT_EQ(ok, k.result) << k.what;
        // The first character of an empty literal is the terminating zero, so this branch runs
        // only for cases that expect a question.
        if (*k.question) {
            ASSERT_EQ(asked.size(), 1) << k.what;
            EXPECT_TRUE(asked[0].startsWith(QString::fromUtf8(k.question))) << k.what << ": " << asked[0].toStdString();
        } else {
            EXPECT_TRUE(asked.isEmpty()) << k.what;
        }
        if (ok) {
            EXPECT_EQ(end, k.endAfter) << k.what;
        }
        // The begin date must stay as given in every case, whether the check succeeds or not.
        EXPECT_EQ(begin, k.begin) << k.what;
    }
}

TEST_F(PlanRoutines, GroupNamesAndCurrenciesByKind)
{
    EXPECT_EQ(TPlanRoutines::GetPlanGroupName(ttChargePlan, 3302), u"Новые"_qs);
    EXPECT_EQ(TPlanRoutines::GetPlanGroupCurr(ttChargePlan, 3302), u"USD"_qs);
    EXPECT_EQ(TPlanRoutines::GetPlanGroupName(ttChargePlan, 3309), QString());
    // Group 3302 exists, but without a plan kind there is no table to look in, so the result is
    // empty.
    EXPECT_EQ(TPlanRoutines::GetPlanGroupCurr(ttNone, 3302), QString());
    EXPECT_EQ(TPlanRoutines::GetPlanTypeForServiceType(0), ttNone);
    // Asking about a missing group is not an error: the result comes back with the kind ttNone,
    // which callers can test.
    const TPlanInfo gone = TPlanRoutines::GetPlanInfo(u'C', 3309, 0, false);
    EXPECT_EQ(gone.PlanType, ttNone);
}

} // namespace

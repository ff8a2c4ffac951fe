// The rules of the lock screens that need no database: which lock types are offered, the day
// count, the period precision, the deletion question and the marked-services conditions.
#include "contracts/lock_dialog.h"
#include "contracts/lock_history.h"
#include "billing/marked_services.h"

#include <gtest/gtest.h>

namespace {

// Each row gives the lock type's object type, whether it is automatic, the manual lock switch and
// the target, then the expected answer. Object type 0 suits services and resources alike, 1
// services and their groups, 2 resources; 3 is refused even with the switch on. The switch matters
// to the automatic rows: with 0 the type is hidden, with 1 it is offered.
TEST(TfrmLockServiceRules, LockTypesFollowTheManualSwitchAndTheTarget)
{
    struct Case
    {
        const char *name;
        int objectType;
        bool isAuto;
        int manLock;
        TLockTarget target;
        bool offered;
    } cases[] = {
        {"all types for services", 0, false, 0, ltServices, true},
        {"automatic hidden by default", 0, true, 0, ltServices, false},
        {"automatic offered with manual locks", 0, true, 1, ltWires, true},
        {"service type for services", 1, false, 0, ltServices, true},
        {"service type for groups", 1, false, 0, ltSrvGroups, true},
        {"service type not for resources", 1, false, 0, ltWires, false},
        {"resource type for resources", 2, false, 0, ltWires, true},
        {"resource type not for services", 2, false, 0, ltServices, false},
        {"no target takes nothing", 0, false, 0, ltNone, false},
        {"unknown object type", 3, false, 1, ltSrvGroups, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LockTypeOffered(c.objectType, c.isAuto, c.manLock, c.target), c.offered);
    }
}

TEST(TfrmLockServiceRules, DaysCountAndPrecision)
{
    const QDate work(2026, 12, 19);
    // Calendar days are counted with both ends included, whatever the hours. From 1 December 23:00
    // to 8 December 01:00 little more than six days pass, yet the count is 8.
    EXPECT_EQ(LockDaysCount(QDateTime(work, QTime(9, 0)), QDateTime(work, QTime(18, 0)), work), 1);
    EXPECT_EQ(LockDaysCount(QDateTime(QDate(2026, 12, 1), QTime(23, 0)), QDateTime(QDate(2026, 12, 8), QTime(1, 0)), work), 8);
    // An open end counts up to the work date.
    EXPECT_EQ(LockDaysCount(QDateTime(QDate(2026, 12, 10), QTime()), QDateTime(), work), 10);
    // The lock type's name sets how fine the period is; "default" keeps the seconds.
    EXPECT_EQ(LockPeriodFormat(u"hours"_qs), u"dd/MM/yyyy HH"_qs);
    EXPECT_EQ(LockPeriodFormat(u"minutes"_qs), u"dd/MM/yyyy HH:mm"_qs);
    EXPECT_EQ(LockPeriodFormat(u"default"_qs), u"dd/MM/yyyy HH:mm:ss"_qs);
}

TEST(TframeSrvWireLockHistoryRules, DeletionQuestionTakesTheCountsForm)
{
    // The counts cover the Russian number forms: 21 goes with the singular and 22 with 2, but 11
    // goes with 5 although it ends in 1. A single lock is named without its number.
    struct Case
    {
        int count;
        const char *head;
    } cases[] = {
        {1, "Блокировка будет удалена"},          {2, "2 блокировки будет удалено."},
        {5, "5 блокировок будет удалено."},       {11, "11 блокировок будет удалено."},
        {21, "21 блокировка будет удалена."},     {22, "22 блокировки будет удалено."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(LockDeleteQuestion(c.count), QString::fromUtf8(c.head) + u"\r\nПродолжить?"_qs);
    }
}

TEST(TframeServicesTempRules, EachViewListsItsCause)
{
    // The cause number tells the lists apart: 0 for the default view, 4 for the tariffing check
    // and 3 for that check with bill entry references.
    EXPECT_EQ(ServicesTempCondition(stvmDefault, sttimDefault), u"nvl(stmp.cause,0)=0"_qs);
    EXPECT_EQ(ServicesTempCondition(stvmCheckTariffingInfo, sttimDefault), u"nvl(stmp.cause,0)=4"_qs);
    EXPECT_EQ(ServicesTempCondition(stvmCheckTariffingInfo, sttimWithBillEntryRefs), u"nvl(stmp.cause,0)=3"_qs);
    // Only the date comparison is pinned here; the rest of the condition may change without
    // failing the test.
    EXPECT_TRUE(ServicesTempCondition(stvmCheckEndDate, sttimDefault).contains(u"trunc(so.oper_dt) > trunc(st.end_dt)"_qs));
}

} // namespace

// Long work of a staff session (a report, a bill run, an import, a job run at once) gets its
// kind's statement limit from the server while it runs, then the login's own again; the
// program's transaction is neither opened nor ended by it.
#include <gtest/gtest.h>

#include "base/work_limits.h"
#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

const char *kPass = "W0rk-limits";

QString limitOf(TbuDBConnection &db)
{
    return db.Select(QStringLiteral("select current_setting('statement_timeout')"), static_cast<TbuBindVariables *>(nullptr))
        .toString();
}

} // namespace

TEST(WorkLimits, LongWorkHasItsKindsLimitWhileItRunsThenTheLoginsOwn)
{
    const StaffLogin s = createStaffLogin("worklim", kPass, "Долгов");
    auto db = makeIdleConn();
    db->SetUser(QString::fromStdString(s.role));
    db->SetPassword(QString::fromLatin1(kPass));
    db->Connect();
    ASSERT_TRUE(db->Connected());
    EXPECT_EQ(limitOf(*db), QStringLiteral("5min"));
    const struct {
        const char *kind, *limit;
    } cases[] = {{"report", "30min"}, {"import", "1h"}, {"bill_run", "1h"}, {"month_jobs", "2h"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        {
            const TWorkLimits limits(db.get(), c.kind);
            EXPECT_EQ(limitOf(*db), QString::fromLatin1(c.limit));
        }
        EXPECT_EQ(limitOf(*db), QStringLiteral("5min"));
        EXPECT_FALSE(db->InTransaction());
    }
    // Within the program's open transaction: its work stays, and so does the transaction.
    execute(*db, QStringLiteral("call write_event_log('WorkLimits', 2, 'WORK_LIMITS', 'в транзакции')"));
    ASSERT_TRUE(db->InTransaction());
    {
        const TWorkLimits limits(db.get(), "report");
        EXPECT_EQ(limitOf(*db), QStringLiteral("30min"));
    }
    EXPECT_TRUE(db->InTransaction());
    EXPECT_EQ(limitOf(*db), QStringLiteral("5min"));
    // A kind the server does not know leaves the login's own limit and the work in place.
    {
        const TWorkLimits limits(db.get(), "forever");
        EXPECT_EQ(limitOf(*db), QStringLiteral("5min"));
    }
    EXPECT_TRUE(db->InTransaction());
    db->Commit();
    EXPECT_EQ(db->Select(QStringLiteral("select count(*) from event_log where event_code = 'WORK_LIMITS'"),
                         static_cast<TbuBindVariables *>(nullptr))
                  .toInt(),
              1);
}

// Named locks between two sessions of the test database, through the procedures the core
// metadata binds.
#include "core_session_fixture.h"

#include "session/dbms_lock.h"

#include <chrono>
#include <thread>

using namespace bvxtest;

namespace {

class DbmsLocks : public ::testing::Test
{
protected:
    CoreSession a, b;
    TbuDatabase &da = *a.Database();
    TbuDatabase &dbB = *b.Database();
};

int requestCode(TbuDatabase &d, const QString &handle, int timeout, bool canBeOwned = false)
{
    try {
        RequestDbmsLock(d, handle, timeout, canBeOwned);
        return 0;
    } catch (const EDbmsLockRequest &e) {
        return e.ReturnValue();
    }
}

} // namespace

TEST_F(DbmsLocks, OneNameOneHandleAndOneHolder)
{
    QString h1, h2, other;
    AllocateDbmsLock(da, u"bvx.test.lock"_qs, h1);
    AllocateDbmsLock(dbB, u"bvx.test.lock"_qs, h2);
    AllocateDbmsLock(da, u"bvx.test.other"_qs, other);
    EXPECT_FALSE(h1.isEmpty());
    EXPECT_EQ(h1, h2) << "the same name gives the same handle in every session";
    EXPECT_NE(h1, other);

    QString held;
    ASSERT_TRUE(DbmsLockRequest(da, held, u"bvx.test.lock"_qs, 0));
    EXPECT_EQ(held, h1);

    // Held by the other session: a time-out, and the handle is cleared.
    QString tryB = u"stale"_qs;
    EXPECT_FALSE(DbmsLockRequest(dbB, tryB, u"bvx.test.lock"_qs, 0));
    EXPECT_TRUE(tryB.isEmpty());
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(requestCode(dbB, h1, 1), 1) << "waits its second, then times out";
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));
    EXPECT_EQ(requestCode(dbB, other, 0), 0) << "another name is free";

    // Held by the same session: "already own", unless that is allowed.
    QString again;
    try {
        DbmsLockRequest(da, again, u"bvx.test.lock"_qs, 0);
        ADD_FAILURE() << "a second request of one's own lock succeeded";
    } catch (const EDbmsLockRequest &e) {
        EXPECT_EQ(e.ReturnValue(), 4);
        EXPECT_EQ(e.Message(), u"already own lock"_qs);
        EXPECT_EQ(again, h1) << "an error other than a time-out leaves the handle set";
    }
    EXPECT_NO_THROW(RequestDbmsLock(da, h1, 0, true));

    // A rollback does not release it; a release does, once.
    a.DB()->Rollback();
    EXPECT_EQ(requestCode(dbB, h1, 0), 1);
    EXPECT_TRUE(DbmsLockRelease(da, held));
    EXPECT_TRUE(held.isEmpty());
    EXPECT_EQ(requestCode(dbB, h1, 0), 0);

    // Releasing what one does not hold.
    QString notHeld = h1;
    try {
        DbmsLockRelease(da, notHeld);
        ADD_FAILURE() << "released a lock the session does not hold";
    } catch (const EDbmsLockRelease &e) {
        EXPECT_EQ(e.ReturnValue(), 4);
        EXPECT_EQ(e.Message(), u"don't own lock"_qs);
        EXPECT_EQ(notHeld, h1);
    }
    EXPECT_NO_THROW(ReleaseDbmsLock(da, h1, false));
    QString empty;
    EXPECT_FALSE(DbmsLockRelease(da, empty)) << "an empty handle calls nothing";
}

TEST_F(DbmsLocks, ReleasedWhenTheSessionEnds)
{
    QString h;
    ASSERT_TRUE(DbmsLockRequest(da, h, u"bvx.test.session_end"_qs, 0));
    EXPECT_EQ(requestCode(dbB, h, 0), 1);
    a.DB()->Disconnect();
    // The server drops the lock with the session; its end takes a moment.
    EXPECT_EQ(requestCode(dbB, h, 5), 0);
}

TEST_F(DbmsLocks, IllegalHandlesAndUnknownCodes)
{
    EXPECT_EQ(requestCode(da, u"no such handle"_qs, 0), 5);
    EXPECT_EQ(EDbmsLockRequest(5).Message(), u"illegal lockhandle"_qs);
    EXPECT_EQ(EDbmsLockRequest(3).Message(), u"parameter error"_qs);
    EXPECT_EQ(EDbmsLockRequest(2).Message(), u"deadlock"_qs);
    EXPECT_EQ(EDbmsLockRequest(7).Message(), u"unknown return value: 7"_qs);
    EXPECT_EQ(EDbmsLockRelease(1).Message(), u"unknown return value: 1"_qs);
    EXPECT_EQ(EDbmsLockRelease(5).Message(), u"illegal lockhandle"_qs);
    try {
        ReleaseDbmsLock(da, u"BVXLKx"_qs, true);
        ADD_FAILURE();
    } catch (const EDbmsLockRelease &e) {
        EXPECT_EQ(e.ReturnValue(), 5);
    }
}

// Two sessions that each hold the lock the other waits for: the server breaks the cycle and
// one of the two requests answers "deadlock"; the other then gets its lock.
TEST_F(DbmsLocks, DeadlockBetweenTwoSessions)
{
    QString h1, h2;
    ASSERT_TRUE(DbmsLockRequest(da, h1, u"bvx.test.dl1"_qs, 0));
    ASSERT_TRUE(DbmsLockRequest(dbB, h2, u"bvx.test.dl2"_qs, 0));
    int codeB = -1;
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        codeB = requestCode(dbB, h1, 30);
        if (codeB == 2) // broken here: let the first session have its lock
            ReleaseDbmsLock(dbB, h2, true);
    });
    const int codeA = requestCode(da, h2, 30);
    if (codeA == 2)
        ReleaseDbmsLock(da, h1, true);
    other.join();
    EXPECT_TRUE((codeA == 2 && codeB == 0) || (codeA == 0 && codeB == 2)) << codeA << " " << codeB;
}

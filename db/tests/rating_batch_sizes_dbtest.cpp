// The size of the rating's batches for a run: one session takes up to 500,000 records at once;
// sessions working together take a third of their share each, unless that makes batches of
// fewer than 20,000 records, whose fixed work costs them much more per record: a small run is
// then cut into as many batches per session as keep them at 20,000 or more, down to one batch
// per session, and never into batches below 1,000.
#include <gtest/gtest.h>

#include <string>

#include "testdb.h"

using namespace bvxtest;

namespace {

struct RatingBatchSizes : ::testing::Test {
    PGconnPtr db = connectTestDb();
};

TEST_F(RatingBatchSizes, ABatchFollowsTheRunAndTheSessionsThatShareIt)
{
    PGconn *c = db.get();
    struct Case {
        int sessions;
        long total, size;
    };
    const Case cases[] = {
        {1, 120000, 500000},   // one session: no cutting for others
        {1, 3000000, 500000},
        {2, 1000000, 166667},  // a third of each share: 1,000,000 / 6
        {8, 1000000, 41667},   // 1,000,000 / 24
        {8, 30000000, 500000}, // never above 500,000
        {2, 120000, 20000},    // three batches a session still reach 20,000
        {4, 120000, 30000},    // one batch each rather than three of 10,000
        {8, 120000, 15000},
        {4, 100000, 25000},
        {2, 80000, 20000},     // two batches each
        {2, 79999, 40000},     // one each
        {4, 8000, 2000},
        {8, 5000, 1000},       // never below 1,000
        {4, 0, 1000},
    };
    for (const Case &k : cases) {
        exec(c, "set bvx.rating_sessions = " + std::to_string(k.sessions));
        EXPECT_EQ(scalar(c, "select bvx_billing.batch_size(" + std::to_string(k.total) + ")"), std::to_string(k.size))
            << k.sessions << " sessions, " << k.total << " records";
    }
    // A session's own size comes first.
    exec(c, "set bvx.rating_batch_size = 700");
    EXPECT_EQ(scalar(c, "select bvx_billing.batch_size(120000)"), "700");
}

} // namespace

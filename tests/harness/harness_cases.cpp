// Suites whose verdicts the harness check reads from ctest: a set-up that fails, one that
// throws, a test that skips itself and one that passes. Not registered as tests of their own.
#include <gtest/gtest.h>

#include <stdexcept>

struct SetupFails : ::testing::Test {
    static void SetUpTestSuite() { FAIL() << "the suite's set-up failed"; }
};
TEST_F(SetupFails, WouldPass) { SUCCEED(); }

struct SetupThrows : ::testing::Test {
    static void SetUpTestSuite() { throw std::runtime_error("the suite's set-up threw"); }
};
TEST_F(SetupThrows, WouldPass) { SUCCEED(); }

TEST(SkipsItself, OnPurpose) { GTEST_SKIP() << "nothing to test here"; }

TEST(Passes, Plainly) { SUCCEED(); }

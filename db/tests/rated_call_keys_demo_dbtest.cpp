// Which statements on the rated calls may skip their row-level checks for the batch's set-based
// ones: only where no trigger of the table's own fires on that statement's event.
#include <gtest/gtest.h>

#include <string>

#include "testdb.h"

using namespace bvxtest;

namespace {

struct RatedCallKeys : ::testing::Test {
    PGconnPtr db = connectTestDb();
    void SetUp() override { exec(db.get(), "begin"); }
    void TearDown() override { exec(db.get(), "rollback"); }
    std::string checkable(const char *event)
    {
        return scalar(db.get(), std::string("select bvx_billing.call_keys_checkable('") + event + "')");
    }
};

// The month marks' triggers fire on a call's update and deletion: an insert of new calls is not
// theirs to see, an update that may move a call to another service is.
TEST_F(RatedCallKeys, TheTablesOwnTriggersOfTheStatementsEventKeepTheRowLevelChecks)
{
    ASSERT_EQ(scalar(db.get(), "select count(*) from pg_trigger where tgrelid = 'billing_calls'::regclass "
                               "and tgname = 'billing_calls_month_update'"),
              "1");
    EXPECT_EQ(checkable("INSERT"), "t");
    EXPECT_EQ(checkable("UPDATE"), "f");

    // A row trigger on inserts of the table's own, on the parent or on a month's partition.
    exec(db.get(), "create function pg_temp.noop() returns trigger language plpgsql as 'begin return new; end'");
    const std::string month = scalar(db.get(), "select tableoid::regclass::text from billing_calls c "
                                               "where c.cost is not null order by c.call_id limit 1");
    for (const std::string &table : {std::string("billing_calls"), month}) {
        SCOPED_TRACE(table);
        exec(db.get(), "savepoint t");
        exec(db.get(), "create trigger extra_insert_check before insert on " + table
                           + " for each row execute function pg_temp.noop()");
        EXPECT_EQ(checkable("INSERT"), "f");
        exec(db.get(), "rollback to savepoint t");
    }
    EXPECT_EQ(checkable("INSERT"), "t");
}

} // namespace

// Which statements on the rated calls may skip their row-level checks for the batch's set-based
// ones: only where no trigger of the table's own fires on that statement's event.
#include <gtest/gtest.h>

#include <string>

#include "testdb.h"

using namespace bvxtest;

namespace {

struct RatedCallKeys : ::testing::Test {
    PGconnPtr db = connectTestDb();
    std::string batch;
    void SetUp() override
    {
        exec(db.get(), "begin");
        batch = scalar(db.get(), "select nextval('billing_rate_batch_seq')");
        // A priced record with the keys of a rated call of the demo.
        exec(db.get(), "insert into billing_rate_work (batch_id, rec_id, source_id, service_class, wire, phone, call_dt, "
                       "value, call_type, service_id, phone_code_id, zone_id, currency, cost, rated_value) "
                       "select " + batch + ", 1, c.source_id, c.service_class, c.wire, c.phone, c.call_dt, c.value, "
                       "c.call_type, c.service_id, c.phone_code_id, c.zone_id, c.currency, c.cost, c.rated_value "
                       "from billing_calls c where c.cost is not null and c.zone_id is not null "
                       "and c.phone_code_id is not null order by c.call_id limit 1");
        ASSERT_EQ(scalar(db.get(), "select count(*) from billing_rate_work where batch_id = " + batch), "1");
    }
    void TearDown() override { exec(db.get(), "rollback"); }
    std::string held(const char *event)
    {
        return scalar(db.get(), "select bvx_billing.hold_call_keys(" + batch + ", '" + event + "')");
    }
};

// The month marks' triggers fire on a call's update and deletion: an insert of new calls is not
// theirs to see, an update that may move a call to another service is.
TEST_F(RatedCallKeys, TheTablesOwnTriggersOfTheStatementsEventKeepTheRowLevelChecks)
{
    ASSERT_EQ(scalar(db.get(), "select count(*) from pg_trigger where tgrelid = 'billing_calls'::regclass "
                               "and tgname = 'billing_calls_month_update'"),
              "1");
    EXPECT_EQ(held("INSERT"), "t");
    EXPECT_EQ(held("UPDATE"), "f");

    // A row trigger on inserts of the table's own, on the parent or on a month's partition.
    exec(db.get(), "create function pg_temp.noop() returns trigger language plpgsql as 'begin return new; end'");
    const std::string month = scalar(db.get(), "select tableoid::regclass::text from billing_calls c "
                                               "where c.cost is not null order by c.call_id limit 1");
    for (const std::string &table : {std::string("billing_calls"), month}) {
        SCOPED_TRACE(table);
        exec(db.get(), "savepoint t");
        exec(db.get(), "create trigger extra_insert_check before insert on " + table
                           + " for each row execute function pg_temp.noop()");
        EXPECT_EQ(held("INSERT"), "f");
        exec(db.get(), "rollback to savepoint t");
    }
    EXPECT_EQ(held("INSERT"), "t");
}

} // namespace

// The database side of resources: the history written by triggers, the clash test and the
// taking of a free resource, which two sessions cannot do twice.
#include "testdb.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

class WiresDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        c = bvxtest::connectTestDb();
        group = scalar(c.get(), "select min(service_group_id) from service_groups where service_class = 'T'");
        other = scalar(c.get(), "select max(service_group_id) from service_groups where service_class = 'T'");
    }
    // A free telephone number of the demo's exchange.
    std::string FreeWire(const std::string &Name)
    {
        return scalar(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt) values ('" + Name
                                   + "', 201, 'P', 'A', '2026-01-01') returning wire_id");
    }
    bvxtest::PGconnPtr c;
    std::string group, other;
};

TEST_F(WiresDb, TriggersKeepTheGroupReservationAndStateHistory)
{
    const std::string id = FreeWire("4950000001");
    auto logged = [&](const std::string &Field) {
        return scalar(c.get(), "select count(*) || ':' || coalesce(max(pre_value), '-') || ':' || coalesce(max(new_value), '-')"
                               " from lg_history where pk_ids = '" + id + "' and table_field_name = 'CLIENT_WIRES." + Field + "'");
    };
    // A free resource has no group to log.
    EXPECT_EQ(logged("SERVICE_GROUP_ID"), "0:-:-");
    exec(c.get(), "update client_wires set service_group_id = " + group + " where wire_id = " + id);
    EXPECT_EQ(logged("SERVICE_GROUP_ID"), "1:-:" + group);
    // Other changes write nothing more.
    exec(c.get(), "update client_wires set remark = 'x' where wire_id = " + id);
    EXPECT_EQ(logged("SERVICE_GROUP_ID"), "1:-:" + group);
    const std::string client = scalar(c.get(), "select min(client_id) from clients");
    exec(c.get(), "update client_wires set reserved_client_id = " + client + " where wire_id = " + id);
    EXPECT_EQ(logged("RESERVED_CLIENT_ID"), "1:-:" + client);

    exec(c.get(), "insert into wire_type_states (state_id, name, is_enable) values ('B', 'Заблокирован', 0) on conflict do nothing");
    exec(c.get(), "update client_wires set state_begin_dt = '2026-02-01' where wire_id = " + id);
    exec(c.get(), "update client_wires set state_id = 'B' where wire_id = " + id);
    EXPECT_EQ(scalar(c.get(), "select state_id || new_state_id || to_char(begin_dt, 'YYYY-MM-DD') from wire_state_log"
                              " where wire_id = " + id),
              "AB2026-02-01");
    // The new state counts its days from now.
    EXPECT_EQ(scalar(c.get(), "select state_begin_dt > '2026-02-01' from client_wires where wire_id = " + id), "t");
}

TEST_F(WiresDb, ClashTestFindsListedNamesOverlappingThePeriod)
{
    const std::string a = FreeWire("4950000011"), b = FreeWire("4950000012");
    exec(c.get(), "update client_wires set end_dt = '2026-03-31' where wire_id = " + b);
    struct Case {
        const char *names, *source, *from, *to, *expected;
    } cases[] = {
        {"4950000011,4950000012", "201", "'2026-03-01'", "'2026-03-05'", "*"},
        {"4950000012", "201", "'2026-04-01'", "null", ""},        // ended before the period
        {" 4950000012 ,", "201", "'2026-01-01'", "'2026-01-02'", "b"}, // blanks and an empty part
        {"4950000011", "202", "'2026-03-01'", "null", ""},        // another source
        {"4950000011", "null", "'2026-03-01'", "null", "a"},      // any source
        {"4950000099", "201", "null", "null", ""},
    };
    for (const Case &k : cases) {
        const std::string got = scalar(c.get(), std::string("select get_wires_inuse('") + k.names + "', 1, 0, " + k.source
                                                    + ", 'P', " + k.from + ", " + k.to + ")");
        const std::string want = std::string(k.expected) == "*" ? a + "," + b
                                 : std::string(k.expected) == "a" ? a
                                 : std::string(k.expected) == "b" ? b
                                                                  : "";
        EXPECT_EQ(got, want) << k.names << " " << k.source;
    }
}

// The names' check at the commit locks a name against a second session writing it; a transaction of
// thousands of numbers must still fit the server's lock table (it ran out of shared memory).
TEST_F(WiresDb, ATransactionOfThousandsOfNumbersHoldsABoundedNumberOfNameLocks)
{
    exec(c.get(), "begin");
    exec(c.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt, service_group_id)"
                  " select '49601' || lpad(g::text, 5, '0'), 201, 'P', 'A', '2026-01-01', " + group +
                  " from generate_series(1, 3000) g");
    exec(c.get(), "set constraints client_wires_name_check immediate");
    const std::string locks = scalar(c.get(), "select count(*) from pg_locks where locktype = 'advisory'"
                                              " and pid = pg_backend_pid() and objsubid = 2");
    EXPECT_GT(std::stoi(locks), 0);
    EXPECT_LE(std::stoi(locks), 1024);
    exec(c.get(), "rollback");
}

TEST_F(WiresDb, TakingAFreeResourceLocksItSoASecondTakerIsRefused)
{
    const std::string parent = FreeWire("4950000021"), dep = scalar(c.get(),
        "insert into client_wires (name, source_id, wire_type, state_id, begin_dt) values ('4950000021-1', 201, 'R', 'A',"
        " '2026-01-01') returning wire_id");
    exec(c.get(), "insert into client_wires_deps (wire_id, par_wire_id) values (" + dep + ", " + parent + ")");
    exec(c.get(), "insert into client_wire_params (wire_id, param_code, value) values (" + parent
                      + ", 'FREE_WIRE_REMARK', 'на складе')");

    auto second = bvxtest::connectTestDb();
    exec(c.get(), "begin");
    EXPECT_EQ(scalar(c.get(), "select trans_client_wire_from_free(" + parent + ", " + group
                                  + ", '2026-05-01', null, 0, true)"),
              parent);
    // While the first session holds the row, the second cannot take it.
    exec(second.get(), "set lock_timeout = '300ms'");
    PGresult *r = PQexec(second.get(), ("select trans_client_wire_from_free(" + parent + ", " + other
                                        + ", '2026-05-01', null, 0, true)").c_str());
    EXPECT_NE(PQresultStatus(r), PGRES_TUPLES_OK);
    PQclear(r);
    exec(c.get(), "commit");
    // After the commit it is no longer free.
    r = PQexec(second.get(), ("select trans_client_wire_from_free(" + parent + ", " + other
                              + ", '2026-05-01', null, 0, true)").c_str());
    EXPECT_NE(PQresultStatus(r), PGRES_TUPLES_OK);
    EXPECT_NE(std::string(PQresultErrorMessage(r)).find("уже не свободен"), std::string::npos) << PQresultErrorMessage(r);
    PQclear(r);

    // The parent and its dependent are in the first group from the take date; the free remark is gone.
    EXPECT_EQ(scalar(c.get(), "select string_agg(service_group_id || '/' || to_char(begin_dt, 'MM-DD'), ' ' order by wire_id)"
                              " from client_wires where wire_id in (" + parent + ", " + dep + ")"),
              group + "/05-01 " + group + "/05-01");
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wire_params where wire_id = " + parent), "0");
}

TEST_F(WiresDb, AResourceEndedInAGroupIsCopiedIntoTheNewGroup)
{
    const std::string id = FreeWire("4950000031");
    exec(c.get(), "update client_wires set service_group_id = " + other + ", end_dt = '2026-02-28' where wire_id = " + id);
    const std::string copy = scalar(c.get(), "select trans_client_wire_from_free(" + id + ", " + group
                                                 + ", '2026-03-01', null, 0, false)");
    EXPECT_NE(copy, id);
    EXPECT_EQ(scalar(c.get(), "select name || '/' || service_group_id from client_wires where wire_id = " + copy),
              "4950000031/" + group);
    // The copy is busy now: the same take again is refused.
    PGresult *r = PQexec(c.get(), ("select trans_client_wire_from_free(" + id + ", " + group
                                   + ", '2026-03-01', null, 0, false)").c_str());
    EXPECT_NE(PQresultStatus(r), PGRES_TUPLES_OK);
    PQclear(r);
}

} // namespace

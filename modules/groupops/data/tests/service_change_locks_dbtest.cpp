// A bulk change of services holds their rows against other changes only: a transaction that has
// just written a row referring to a service (a rated call, a journal operation, a bill line, each
// of whose key checks share the service's key) does not hold the change up, and a change in
// flight of the same service still does.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

const char *kPass = "Srvlocks-pass1";

struct Case {
    const char *name;
    const char *holderSql; // in the holder's open transaction, %S the service
    bool waits;            // the operator's change waits for the holder
};

class ServiceChangeLocks : public ::testing::TestWithParam<Case> {};

std::string replaced(std::string s, const std::string &from, const std::string &to)
{
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

TEST_P(ServiceChangeLocks, AChangeWaitsOnlyForAnotherChange)
{
    PGconnPtr su = connectTestDb();
    const std::string op = roleName("srvlock_op");
    createRole(su.get(), op, kPass);
    addPerson(su.get(), op, "Замков",
              std::stoi(scalar(su.get(), "select personal_group_id from personal_groups where name = 'Операторы'")));
    exec(su.get(), "insert into clients (client_id, name) values (8100301, 'Замки') on conflict do nothing; "
                   "insert into client_contracts (contract_id, client_id, ident) values (8100311, 8100301, 'З-1') "
                   "on conflict do nothing; "
                   "insert into service_groups (service_group_id, contract_id, name, service_class) "
                   "values (8100321, 8100311, 'ЗУ-1', 'T') on conflict do nothing");
    const std::string service = scalar(
        su.get(), "insert into services (service_group_id, service_type_id, currency, is_active) "
                  "select 8100321, min(service_type_id), (select min(currency) from currencies), 1 from service_types "
                  "where service_class = 'T' returning service_id");

    PGconnPtr holder = connectTestDb();
    exec(holder.get(), "begin");
    exec(holder.get(), replaced(GetParam().holderSql, "%S", service));

    PGconnPtr opConn = loginAs(op, kPass);
    ASSERT_TRUE(opConn);
    // A wait ends in a refusal instead of a hang; without a conflicting lock it never comes.
    exec(opConn.get(), "set lock_timeout = '3s'");
    PGresultPtr r(PQexec(opConn.get(), ("select bvx_groupops.change_services(array[" + service
                                        + "]::bigint[], '{is_active}', null, null, 0, null, null, null, null, null, null)")
                                           .c_str()));
    const char *state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
    const std::string got = PQresultStatus(r.get()) == PGRES_TUPLES_OK ? "changed " + std::string(PQgetvalue(r.get(), 0, 0))
                                                                       : std::string("error ") + (state ? state : "");
    exec(holder.get(), "rollback");
    EXPECT_EQ(got, GetParam().waits ? "error 55P03" : "changed 1") << PQresultErrorMessage(r.get());
    EXPECT_EQ(scalar(su.get(), "select is_active from services where service_id = " + service),
              GetParam().waits ? "1" : "0");
    exec(su.get(), "delete from services where service_id = " + service);
}

INSTANTIATE_TEST_SUITE_P(
    , ServiceChangeLocks,
    ::testing::Values(Case{"KeyShared", "select 1 from services where service_id = %S for key share", false},
                      Case{"ChangedByAnother", "update services set qty = 2 where service_id = %S", true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

// The client object model in the database: its constraints, what its select functions compute,
// and the routines that delete a contract, copy a service group and free resources. Every test
// runs in a transaction of its own that is rolled back at its end.
#include <gtest/gtest.h>

#include "backend_wait.h"
#include "testdb.h"

#include <string>

using namespace bvxtest;

namespace {

// Checks a PostgreSQL schema from outside: tests change rows or call a stored routine, then read
// the tables back and compare the answers as text. The fixture opens one connection, begins a
// transaction, and loads a small tree of contracts, groups, services and resources beside a second
// client that serves as a bystander. Tests read single values through q and try statements
// expected to fail through refused, whose savepoint keeps the transaction usable. Table-driven
// tests that change rows in each case add a savepoint per case, so the cases do not depend on
// their order. The two-session test stands outside the fixture, because its rows must be committed
// to be seen by both connections, and it deletes its own groups, contract and client.
class ClientObjects : public ::testing::Test
{
protected:
    // Everything the tests build on is created after the begin, so the rollback in TearDown takes
    // it back, usage_q included, since PostgreSQL undoes table creation with the transaction.
    void SetUp() override
    {
        c = connectTestDb();
        exec(c.get(), "begin");
        exec(c.get(), "call bvx_create_temp_tables()");
        // Client 9001 owns contract 9001, with 9002 beneath it and 9003 beneath that. Contract
        // 9001 holds group 9001 and its inner group 9002; group 9003 belongs to contract 9002 and
        // group 9004 to contract 9003. Service 9002 has already ended on 2026-02-01, service 9003
        // depends on service 9001 across two groups, and resource 9002 depends on resource 9001.
        // The rows numbered 9009 belong to client 9002 and show whether a routine reaches too far.
        // Many expected counts below are counts of these rows, so adding one here changes them.
        exec(c.get(), R"(
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_classes (service_class, name, billing_tbl) values ('Q', 'Телефония', 'usage_q');
create table usage_q (wire_id bigint, service_group_id bigint);
insert into service_types (service_type_id, name, service_class) values (9001, 'Звонки', 'Q'), (9002, 'Абонплата', 'Q');
insert into wire_types (wire_type, name) values ('9', 'Номер');
insert into wire_type_states (state_id, name, is_enable) values ('9', 'Включён', 1), ('8', 'Выключен', 0);
insert into sources (source_id, name, service_class) values (9001, 'АТС', 'Q');
insert into clients (client_id, code, name) values (9001, 'К-1', 'Первый'), (9002, 'К-2', 'Второй');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values
  (9001, 9001, 'Д-1', '2026-01-01'), (9002, 9001, 'Д-1/1', '2026-01-01'), (9003, 9001, 'Д-1/1/1', '2026-01-01'),
  (9009, 9002, 'Д-2', '2026-01-01');
update client_contracts set par_contract_id = 9001 where contract_id = 9002;
update client_contracts set par_contract_id = 9002 where contract_id = 9003;
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (9001, 9001, 'Г-1', '2026-01-01', 'Q'), (9002, 9001, 'Г-1.1', '2026-01-01', 'Q'),
  (9003, 9002, 'Г-2', '2026-01-01', 'Q'), (9004, 9003, 'Г-3', '2026-01-01', 'Q'),
  (9009, 9009, 'Г-9', '2026-01-01', 'Q');
update service_groups set inner_par_service_group_id = 9001 where service_group_id = 9002;
insert into services (service_id, service_group_id, service_type_id, begin_dt, end_dt, is_active, currency) values
  (9001, 9001, 9001, '2026-01-01', null, 1, 'RUB'), (9002, 9001, 9002, '2026-01-01', '2026-02-01', 1, 'RUB'),
  (9003, 9002, 9001, '2026-01-01', null, 1, 'RUB'), (9004, 9004, 9001, '2026-01-01', null, 1, 'RUB'),
  (9009, 9009, 9001, '2026-01-01', null, 1, 'RUB');
update services set dep_service_id = 9001 where service_id = 9003;
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values
  (9001, 9001, '100', 9001, '9', '9', '2026-01-01'), (9002, 9001, '100-1', 9001, '9', '9', '2026-01-01'),
  (9003, 9004, '300', 9001, '9', '9', '2026-01-01'), (9009, 9009, '900', 9001, '9', '9', '2026-01-01');
insert into client_wires_deps (wire_id, par_wire_id) values (9002, 9001);
insert into service_client_wires (wire_id, service_id, begin_dt) values (9001, 9001, '2026-01-01'),
  (9003, 9004, '2026-01-01'), (9009, 9009, '2026-01-01');
insert into locked_services (service_id, begin_dt) values (9001, '2026-03-01'), (9004, '2026-03-01');
insert into locked_client_wires (wire_id, begin_dt) values (9003, '2026-03-01');
insert into www_users (login, contract_id, service_group_id, wire_id) values
  ('web-c', 9002, null, null), ('web-g', 9001, 9001, null), ('web-w', 9001, 9001, 9001), ('web-9', 9009, 9009, null);
)");
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp failed, so the connection may not exist here. A
        // rollback is accepted also when an earlier error has aborted the transaction.
        if (c)
            exec(c.get(), "rollback");
    }
    // Reads through the fixture's own connection, which alone sees the uncommitted rows. The value
    // comes back as text, so expectations compare the written form: 10.10 is not the same as 10.1.
    std::string q(const std::string &sql) { return scalar(c.get(), sql); }
    // The server's message when the statement fails, empty when it succeeds (inside a savepoint).
    std::string refused(const std::string &sql)
    {
        // An error aborts a PostgreSQL transaction, and later statements fail until a rollback.
        // The savepoint limits that to the probed statement, so the test can go on reading
        // afterwards.
        exec(c.get(), "savepoint probe");
        // Calls libpq directly because a failure is a result to be returned here, not an error of
        // the test.
        PGresultPtr r(PQexec(c.get(), sql.c_str()));
        // Commands such as insert end with the first status and selects with the second; both
        // count as success.
        const bool ok = PQresultStatus(r.get()) == PGRES_COMMAND_OK || PQresultStatus(r.get()) == PGRES_TUPLES_OK;
        const std::string msg = ok ? std::string() : PQresultErrorMessage(r.get());
        // A statement that succeeds keeps its effect, as releasing a savepoint undoes nothing.
        // Later checks in the same test therefore see the change; after a failure they see the
        // state from before the call.
        exec(c.get(), ok ? "release savepoint probe" : "rollback to savepoint probe");
        return msg;
    }
    PGconnPtr c;
};

TEST_F(ClientObjects, TheModelRefusesBrokenRows)
{
    struct Case { const char *name, *sql; };
    // Any error counts as a refusal, so a new case has to be valid apart from the one thing its
    // name states. The id 1 stands for a row that does not exist.
    const Case cases[] = {
        {"service without group", "insert into services (service_type_id, currency) values (9001, 'RUB')"},
        {"service of an unknown group",
         "insert into services (service_group_id, service_type_id, currency) values (1, 9001, 'RUB')"},
        {"service without currency", "insert into services (service_group_id, service_type_id) values (9001, 9001)"},
        {"resource with an unknown state",
         "insert into client_wires (name, source_id, wire_type, state_id) values ('x', 9001, '9', 'Z')"},
        {"resource without source", "insert into client_wires (name, wire_type, state_id) values ('x', '9', '9')"},
        {"resource depending on itself", "insert into client_wires_deps values (9001, 9001)"},
        {"contract without number", "insert into client_contracts (client_id) values (9001)"},
        {"contract of an unknown client", "insert into client_contracts (client_id, ident) values (1, 'x')"},
        {"contract ending before it begins", "update client_contracts set end_dt = '2025-01-01' where contract_id = 9001"},
        {"group without contract", "insert into service_groups (name) values ('x')"},
        {"lock ending before it begins",
         "insert into locked_services (service_id, begin_dt, end_dt) values (9001, '2026-05-02', '2026-05-01')"},
        {"lock of an unknown kind", "insert into locked_client_wires (wire_id, lock_type) values (9001, 'nosuch')"},
        {"link of an unknown service", "insert into service_client_wires (wire_id, service_id) values (9001, 1)"},
    };
    for (const Case &row : cases) {
        // The trace adds the case's name to a failure message, and since EXPECT does not stop the
        // loop, one run reports every broken rule.
        SCOPED_TRACE(row.name);
        EXPECT_NE(refused(row.sql), "");
    }
    // Money stays exact.
    exec(c.get(), "insert into services (service_group_id, service_type_id, currency, qty, add_qty) "
                  "values (9001, 9001, 'RUB', 0.1, 0.2)");
    // In binary floating point 0.1 + 0.2 gives 0.30000000000000004, so the exact text 0.3 shows
    // decimal arithmetic. The filter keeps out the fixture's services, which were inserted without
    // a qty.
    EXPECT_EQ(q("select sum(qty + add_qty) from services where qty is not null"), "0.3");
}

TEST_F(ClientObjects, SelectFunctionsComputeFromTheTables)
{
    // A fixed work date keeps the answers independent of the calendar: on 2026-06-15 service 9002
    // has ended (2026-02-01) and contract 9003, terminated below on 2026-06-01, is closed.
    exec(c.get(), "call bvx_session.set_work_date('2026-06-15')");
    // Resources 9001 and 9002 share account 9002 on purpose. Adding up per resource would give
    // 0.40 for group 9001, while counting the account once gives 0.20. The group's own 10.10 is on
    // another account, and the 0.05 belongs to a resource of group 9004; neither may enter that
    // sum.
    exec(c.get(), R"(
insert into accounts (account_id, client_id, currency, balance) values (9001, 9001, 'RUB', 10.10), (9002, 9001, 'RUB', 0.20),
  (9003, 9001, 'RUB', 0.05);
update service_groups set account_id = 9001 where service_group_id = 9001;
update client_wires set account_id = 9002 where wire_id in (9001, 9002);
update client_wires set account_id = 9003 where wire_id = 9003;
update client_contracts set done_dt = '2026-06-01' where contract_id = 9003;
update client_wires set state_id = '8' where wire_id = 9002;
)");
    struct Case { const char *name, *expr, *want; };
    // The letter picks the kind of object: c contract, g group, s service, w resource. Group 9004
    // has no end of its own and is inactive because its contract 9003 is terminated. Service 9001
    // counts as active although the fixture holds an open lock on it since 2026-03-01. Group 9002
    // answers 0 for its balance and does not take the 10.10 of the group around it.
    const Case cases[] = {
        {"open contract", "bvx_get.obj_is_active('c', 9001)", "1"},
        {"terminated contract", "bvx_get.obj_is_active('c', 9003)", "0"},
        {"group of a terminated contract", "bvx_get.obj_is_active('g', 9004)", "0"},
        {"open group", "is_service_group_active(9001)", "1"},
        {"group on a day before it", "is_service_group_active(9001, null, '2025-12-31', 0)", "0"},
        {"ended service", "bvx_get.obj_is_active('s', 9002)", "0"},
        {"active service", "bvx_get.obj_is_active('s', 9001)", "1"},
        {"resource in an enabling state", "bvx_get.obj_is_active('w', 9001)", "1"},
        {"resource in a disabling state", "bvx_get.obj_is_active('w', 9002)", "0"},
        {"group balance", "bvx_acc.get_srv_gr_balance(9001)", "10.10"},
        {"group without account", "bvx_acc.get_srv_gr_balance(9002)", "0"},
        {"balance on the resources' accounts, each once", "bvx_acc.get_srv_gr_balance_on_accounts(9001)", "0.20"},
        {"sub-contract name", "bvx_client_fmt.contract_name(9002)", "Д-1 / Д-1/1"},
        {"dependent resource name", "get_wire_visible_name(9002)", "100 / 100-1"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(q(std::string("select ") + row.expr), row.want);
    }
    // A cycle of enclosing groups (one stored before the database refused them) ends the walk
    // instead of running for ever.
    exec(c.get(), "alter table service_groups disable trigger service_groups_inner_cycle;"
                  "update service_groups set inner_par_service_group_id = 9002 where service_group_id = 9001;"
                  "alter table service_groups enable trigger service_groups_inner_cycle");
    // Groups 9001 and 9002 now enclose each other. Both are open, so the walk finds nothing closed
    // and still answers 1.
    EXPECT_EQ(q("select is_service_group_active(9001)"), "1");
    // An unknown kind letter has to raise an error, so that a mistyped letter is not read as an
    // inactive object.
    EXPECT_NE(refused("select bvx_get.obj_is_active('z', 1)"), "");
}

TEST_F(ClientObjects, DeletingAContractTakesWhatItOwnsAndFreesItsResources)
{
    // Lets the end of the test undo the delete alone and compare with the fixture's rows, while
    // the outer transaction goes on.
    exec(c.get(), "savepoint before_delete");
    // Names just the top contract; 9002 and 9003 have to be found through their parent links, two
    // levels down.
    exec(c.get(), "call delete_client_contract(9001)");
    EXPECT_EQ(q("select count(*) from client_contracts where client_id = 9001"), "0");
    EXPECT_EQ(q("select count(*) from service_groups where service_group_id between 9001 and 9004"), "0");
    EXPECT_EQ(q("select count(*) from services where service_id between 9001 and 9004"), "0");
    // The fixture locked services 9001 and 9004, both in the deleted tree, so the table must end
    // up empty.
    EXPECT_EQ(q("select count(*) from locked_services"), "0");
    EXPECT_EQ(q("select count(*) from locked_client_wires"), "0");
    EXPECT_EQ(q("select count(*) from service_client_wires where wire_id <> 9009"), "0");
    // Three logins hang on the deleted tree in different ways: web-c by contract 9002, web-g by
    // group 9001 and web-w by resource 9001. The login of the other client is the one left.
    EXPECT_EQ(q("select string_agg(login, ',' order by login) from www_users"), "web-9");
    // The resources are free again, still with their dependency.
    EXPECT_EQ(q("select count(*) from client_wires where wire_id in (9001, 9002, 9003) and service_group_id is null"),
              "3");
    // Resource 9002 still depends on 9001: losing the group does not dissolve the pair.
    EXPECT_EQ(q("select count(*) from client_wires_deps"), "1");
    // The other client's contract stays whole.
    EXPECT_EQ(q("select count(*) from services s join service_groups g using (service_group_id) where g.contract_id = 9009"),
              "1");
    EXPECT_EQ(q("select service_group_id from client_wires where wire_id = 9009"), "9009");
    // All of it is one piece of the caller's transaction.
    exec(c.get(), "rollback to savepoint before_delete");
    // Contracts 9001, 9002 and 9003 are back, and so is the place of resource 9003 in group 9004,
    // which the delete had cleared.
    EXPECT_EQ(q("select count(*) from client_contracts where client_id = 9001"), "3");
    EXPECT_EQ(q("select service_group_id from client_wires where wire_id = 9003"), "9004");
}

TEST_F(ClientObjects, AContractDeleteThatFailsLeavesEverything)
{
    // A document entry of the deepest sub-contract's group still needs it.
    exec(c.get(), "insert into doc_types (doc_type_id, name) values (9001, 'Счёт') on conflict do nothing;"
                  "insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount) "
                  "values (9004, 9001, '2026-03-01', 5)");
    // The entry sits on group 9004 of contract 9003, two levels below the contract named in the
    // call, so the obstacle lies deep in the tree and still has to stop the whole delete.
    EXPECT_NE(refused("call delete_client_contract(9001)"), "");
    // The numbers here are those SetUp loaded: contracts 9001 to 9003, services 9001 to 9004, four
    // resources that have a group, and four logins.
    EXPECT_EQ(q("select count(*) from client_contracts where client_id = 9001"), "3");
    EXPECT_EQ(q("select count(*) from services where service_id between 9001 and 9004"), "4");
    EXPECT_EQ(q("select count(*) from client_wires where service_group_id is not null"), "4");
    EXPECT_EQ(q("select count(*) from www_users"), "4");
    EXPECT_NE(refused("call delete_client_contract(8999999)"), "") << "an unknown contract is not a success";
    // A cycle of sub-contracts ends the walk.
    exec(c.get(), "delete from doc_entries where service_group_id = 9004;"
                  "update client_contracts set par_contract_id = 9003 where contract_id = 9001");
    // With 9001 now placed under 9003, the walk from 9002 goes to 9003, then to 9001, and would
    // come back to 9002. It has to stop there, and all three contracts go although the call
    // started in the middle. The document entry was removed first, as it would refuse the delete
    // again.
    exec(c.get(), "call delete_client_contract(9002)");
    EXPECT_EQ(q("select count(*) from client_contracts where client_id = 9001"), "0");
}

// Closing and opening walk contracts by their additional agreements and service groups by their
// inner groups alike: what lies under the given objects, each once, with its depth in the whole
// tree, so that the inner ones are judged first; a cycle ends the walk.
TEST_F(ClientObjects, TheCloseWalkTakesWhatLiesUnderWithItsDepth)
{
    struct Case { const char *what; const char *walk; const char *expected; };
    // The first argument of tree_walk chooses contracts (true) or groups (false), the second gives
    // the starting ids. Depth counts from the root of the tree and not from the starting point:
    // agreement 9002 keeps depth 2 when it is given alone. Group 9002, both given and lying under
    // the given 9001, comes back once.
    const Case cases[] = {
        {"a contract and its agreements' agreements", "true, array[9001]", "9003:3,9002:2,9001:1"},
        {"an agreement counts the contract above it", "true, array[9002]", "9003:3,9002:2"},
        {"a contract alone", "true, array[9009]", "9009:1"},
        {"a group and its inner group", "false, array[9001]", "9002:2,9001:1"},
        {"a group given with its inner one", "false, array[9002, 9001]", "9002:2,9001:1"},
        {"nothing given", "false, array[]::bigint[]", "-"},
    };
    const auto walk = [&](const char *AArgs) {
        // Writes each row as id:depth, deepest first and then by id, so that equal results give
        // equal text. string_agg over no rows is null, which the coalesce turns into a dash.
        return q(std::string("select coalesce(string_agg(id || ':' || depth, ',' order by depth desc, id), '-') "
                             "from bvx_serv_wires.tree_walk(") + AArgs + ")");
    };
    for (const Case &k : cases)
        EXPECT_EQ(walk(k.walk), k.expected) << k.what;
    exec(c.get(), "update client_contracts set par_contract_id = 9003 where contract_id = 9001");
    // In the ring each contract has three distinct contracts on its way up, itself included,
    // before one repeats. All therefore have depth 3, and the order falls back to the id.
    EXPECT_EQ(walk("true, array[9002]"), "9001:3,9002:3,9003:3") << "a cycle: each once";
}

// History is never deleted with its object: a contract, a service group or a service that has
// periodic charges, rated calls, bills, document entries or payments is refused by name, and
// nothing of the delete is done; the foreign keys refuse a plain delete too.
TEST_F(ClientObjects, HistoryHoldsWhatItBelongsTo)
{
    exec(c.get(), R"(
insert into doc_types (doc_type_id, name) values (9001, 'Счёт') on conflict do nothing;
insert into accounts (account_id, client_id, contract_id, currency) values (9009, 9002, 9009, 'RUB');
)");
    struct Case
    {
        // history inserts the record that must hold the object, del is the delete to try, says is
        // a part of the expected message, and kept is a count that must be the same before and
        // after.
        const char *name, *history, *del, *says, *kept;
    };
    // Deletes through the routines are refused with the object's name, the kind of history and, in
    // brackets, the number of records: two calls give (2). The message names the object given to
    // the call, so contract Д-1 is named although the calls belong to service 9004 two contracts
    // below. Plain deletes are stopped by a foreign key, whose message carries the name of the
    // referring table, soper or billing_calls. In the first case service 9002 has no charge, yet
    // it stays because it was listed together with 9001.
    const Case cases[] = {
        {"a service with a periodic charge",
         "insert into soper (service_id, oper_dt, amount) values (9001, '2026-02-01', 100.50)",
         "call delete_services('{9001,9002}')", "услуга \"Звонки\" (9001): периодические начисления (1)",
         "select count(*) from services where service_id in (9001, 9002)"},
        {"the same service through a plain delete", "insert into soper (service_id, oper_dt) values (9001, '2026-02-01')",
         "delete from services where service_id = 9001", "soper", "select count(*) from services where service_id = 9001"},
        {"a contract whose sub-contract's service has rated calls",
         "insert into billing_calls (call_dt, service_id, value, cost) values ('2026-02-01', 9004, 60, 1.5),"
         " ('2026-02-02', 9004, 30, 0.75)",
         "call delete_client_contract(9001)", "договор \"Д-1\": тарифицированные звонки (2)",
         "select count(*) from services where service_id between 9001 and 9004"},
        {"the group of those calls, deleted with its contract's other groups through the key",
         "insert into billing_calls (call_dt, service_id) values ('2026-02-01', 9004)",
         "delete from service_groups where contract_id = 9003", "billing_calls",
         "select count(*) from services where service_id = 9004"},
        {"a group with a bill",
         "insert into bills (contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date) "
         "values (9009, 9009, 9001, '2026-01-01', '2026-01-31', '2026-02-01')",
         "call delete_service_groups('{9009}')", "группа услуг \"Г-9\": счета (1)",
         "select count(*) from service_groups where service_group_id = 9009"},
        {"a contract with a payment on its account",
         "insert into joper (account_id, amount, payment_doc_id) values (9009, 500, 1)",
         "call delete_client_contract(9009)", "договор \"Д-2\": платежи (1)",
         "select count(*) from services where service_id = 9009"},
        {"a service with a document entry",
         "insert into doc_entries (service_group_id, service_id, doc_type_id, entry_dt, amount) "
         "values (9009, 9009, 9001, '2026-02-01', 5)",
         "call delete_services('{9009}')", "начисления в документах (1)", "select count(*) from services where service_id = 9009"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Keeps one case's history away from the next; a charge left on service 9001 would
        // otherwise also hold contract 9001 in the later cases.
        exec(c.get(), "savepoint history_case");
        // Taken before anything is inserted, since the expected count differs by case: 2 for the
        // first one, 1 for the second.
        const std::string before = q(row.kept);
        exec(c.get(), row.history);
        const std::string msg = refused(row.del);
        // Looks for a part of the text, because the server's message has more around it.
        EXPECT_NE(msg.find(row.says), std::string::npos) << msg;
        EXPECT_EQ(q(row.kept), before) << "nothing of the delete is done";
        // Contracts 9001, 9002, 9003 and 9009: a refused delete must not have removed any of them
        // on its way, nor have freed one of the four resources checked next.
        EXPECT_EQ(q("select count(*) from client_contracts"), "4");
        EXPECT_EQ(q("select count(*) from client_wires where service_group_id is not null"), "4");
        exec(c.get(), "rollback to savepoint history_case");
    }
    // Without history the same calls delete, and a refusal names nothing then.
    EXPECT_EQ(q("select coalesce(bvx_delete_refusal('c', '{9001,9009}'), 'none')"), "none");
    // The document entry that held service 9009 was rolled back with its case, so the same call
    // goes through now. Account 9009 still exists on contract 9009, and the query above shows that
    // an account without payments is no reason to refuse.
    exec(c.get(), "call delete_services('{9009}')");
    EXPECT_EQ(q("select count(*) from services where service_id = 9009"), "0");
}

// A group is not deleted through its sub-groups' link: it is refused while it has sub-groups
// that are not deleted with it; listed together, both go.
TEST_F(ClientObjects, AGroupWithSubGroupsIsRefusedUnlessTheyGoWithIt)
{
    EXPECT_NE(refused("delete from service_groups where service_group_id = 9001"), "");
    // Counts group 9002 as the one sub-group in the way, since it is not in the list.
    const std::string msg = refused("call delete_service_groups('{9001}')");
    EXPECT_NE(msg.find("группа услуг \"Г-1\": подгруппы (1)"), std::string::npos) << msg;
    EXPECT_EQ(q("select count(*) from service_groups where service_group_id in (9001, 9002)"), "2");
    EXPECT_EQ(q("select count(*) from services where service_id = 9003"), "1") << "the sub-group's service stays";
    // Both groups are in one call, so neither is left behind as the other's parent or child. The
    // dependency of service 9003 on service 9001, which crosses the two groups, does not get in
    // the way either.
    exec(c.get(), "call delete_service_groups('{9002,9001}')");
    EXPECT_EQ(q("select count(*) from service_groups where service_group_id in (9001, 9002)"), "0");
    // The resources outlive their group and are left without one.
    EXPECT_EQ(q("select count(*) from client_wires where wire_id in (9001, 9002) and service_group_id is null"), "2");
}

// A group cannot become its own inner ancestor, however deep the chain; other moves stay free.
TEST_F(ClientObjects, TheDatabaseRefusesACycleOfInnerParents)
{
    // Together with the fixture's link this makes a chain of four: 9004 under 9003, 9003 under
    // 9002, 9002 under 9001. The groups belong to three different contracts.
    exec(c.get(), "update service_groups set inner_par_service_group_id = 9002 where service_group_id = 9003;"
                  "update service_groups set inner_par_service_group_id = 9003 where service_group_id = 9004");
    struct Case
    {
        const char *name, *sql;
    };
    // Going up from the proposed parent must not meet the group itself. For 9001 under 9004 the
    // way is 9004, 9003, 9002, 9001, so a check of the direct parent alone would miss it.
    const Case cycles[] = {
        {"itself", "update service_groups set inner_par_service_group_id = 9001 where service_group_id = 9001"},
        {"its child", "update service_groups set inner_par_service_group_id = 9002 where service_group_id = 9001"},
        {"a grandchild's child", "update service_groups set inner_par_service_group_id = 9004 where service_group_id = 9001"},
        {"a middle group under its descendant",
         "update service_groups set inner_par_service_group_id = 9004 where service_group_id = 9002"},
    };
    for (const Case &row : cycles) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(refused(row.sql), "");
    }
    // Index 2 is the deepest cycle of the array, so reordering the cases changes what is checked
    // here. The statement can be run a second time because its first refusal left no trace.
    EXPECT_NE(refused(cycles[2].sql).find("Нельзя выбрать дочернюю ГУ в качестве родительской"), std::string::npos);
    // The dash stands for no parent; the text shows the chain exactly as it was built above.
    EXPECT_EQ(q("select string_agg(coalesce(inner_par_service_group_id::text, '-'), ',' order by service_group_id) "
                "from service_groups where service_group_id between 9001 and 9004"), "-,9001,9002,9003");
    // Moving a branch elsewhere, or out, is no cycle.
    EXPECT_EQ(refused("update service_groups set inner_par_service_group_id = 9001 where service_group_id = 9004"), "");
    // These moves build on one another, because refused keeps what succeeds. Group 9004 already
    // hangs directly under 9001, so taking 9002 out does not carry it along, and 9009 then goes
    // under 9004 and so under 9001.
    EXPECT_EQ(refused("update service_groups set inner_par_service_group_id = null where service_group_id = 9002"), "");
    EXPECT_EQ(refused("update service_groups set inner_par_service_group_id = 9004 where service_group_id = 9009"), "");
}

// Two sessions cannot close a cycle between them: each makes one group the other's child, and
// the second, which waits for the first, sees its change and is refused.
TEST(ClientObjectsSessions, TwoSessionsCannotCloseACycleOfInnerParents)
{
    // Two connections are two database sessions. Rows of an open transaction in one would be
    // invisible to the other, hence no fixture and no rollback at the end.
    PGconnPtr a = connectTestDb(), b = connectTestDb();
    // Groups go before their contract and the contract before its client, so no row is deleted
    // while another still refers to it. The ids 98xx keep apart from the fixture's 90xx.
    const char *cleanup = "delete from service_groups where service_group_id in (9801, 9802);"
                          "delete from client_contracts where contract_id = 9801; delete from clients where client_id = 9801";
    // A run that stopped halfway leaves committed rows behind, and the inserts below would then
    // collide with them.
    exec(a.get(), cleanup);
    exec(a.get(), "insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;"
                  "insert into clients (client_id, code, name) values (9801, 'К-8', 'Сессии');"
                  "insert into client_contracts (contract_id, client_id, ident, begin_dt) values (9801, 9801, 'Д-8', '2026-01-01');"
                  "insert into service_groups (service_group_id, contract_id, name, begin_dt) values "
                  "(9801, 9801, 'X', '2026-01-01'), (9802, 9801, 'Y', '2026-01-01')");
    // The transaction stays open with the changed row of group 9801, which is what the second
    // session has to run into.
    exec(a.get(), "begin; update service_groups set inner_par_service_group_id = 9802 where service_group_id = 9801");
    // Sent without waiting for the answer: a blocking call would never return, since the commit
    // that frees the second session comes from this same thread. ASSERT ends the test here because
    // without a query under way there is nothing to wait for.
    ASSERT_EQ(PQsendQuery(b.get(), "update service_groups set inner_par_service_group_id = 9801 where service_group_id = 9802"), 1);
    // Committed while the second waits for the row: it must check again what it found.
    EXPECT_TRUE(WaitForBackend(PQbackendPID(b.get()), kWaitingForALock));
    // Releases the waiting update. The change of group 9801 is committed by now, so the check can
    // find that 9802 is already its parent.
    exec(a.get(), "commit");
    std::string error;
    // libpq requires results to be fetched until it returns null before the connection takes
    // another command. The results are raw pointers here, and each one has to be cleared.
    while (PGresult *r = PQgetResult(b.get())) {
        if (PQresultStatus(r) == PGRES_FATAL_ERROR)
            error = PQresultErrorMessage(r);
        PQclear(r);
    }
    EXPECT_NE(error.find("Нельзя выбрать дочернюю ГУ в качестве родительской"), std::string::npos) << error;
    // Group 9801 has its parent 9802, and 9802 has none: the first session's link stands and the
    // second one's was not stored.
    EXPECT_EQ(scalar(a.get(), "select string_agg(coalesce(inner_par_service_group_id::text, '-'), ',' "
                              "order by service_group_id) from service_groups where service_group_id in (9801, 9802)"),
              "9802,-");
    exec(a.get(), "update service_groups set inner_par_service_group_id = null where service_group_id = 9801");
    exec(a.get(), cleanup);
}

// A group's lock reaches its sub-groups by the inner parent; a group of another client whose
// agent parent it is stays unlocked.
TEST_F(ClientObjects, TheGroupLockWalksTheInnerParents)
{
    // Group 9009 gets 9001 as par_service_group_id, the other kind of parent, while 9002 has it as
    // its inner parent. The fixture's locks are removed so that the lock tables show just what the
    // call writes, and resource 9010 gives the sub-group something to lock. The temporary table
    // carries the request, with group 9001 alone.
    exec(c.get(), "update service_groups set par_service_group_id = 9001 where service_group_id = 9009;"
                  "delete from locked_services; delete from locked_client_wires;"
                  "insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) "
                  "values (9010, 9002, '100-2', 9001, '9', '9', '2026-01-01');"
                  "insert into service_group_open_close_tmp (service_group_id) values (9001)");
    exec(c.get(), "call bvx_lock_srv_wires.lock_srv_wires(2, 0, '2026-04-01', null, 'долг', '0', 'default', false)");
    // The routine writes its outcome into the request row. The text 1 means result 1 without a
    // message; the coalesce is needed because joining a null would make the whole text null.
    EXPECT_EQ(q("select result || coalesce(err_msg, '') from service_group_open_close_tmp"), "1");
    // Services 9001 and 9002 are in the requested group and 9003 in its sub-group. Service 9002 is
    // locked from 2026-04-01 although it ended in February, and 9009 is missing because its group
    // hangs on the agent parent.
    EXPECT_EQ(q("select string_agg(service_id::text, ',' order by service_id) from locked_services"), "9001,9002,9003");
    EXPECT_EQ(q("select string_agg(wire_id::text, ',' order by wire_id) from locked_client_wires"), "9001,9002,9010");
}

TEST_F(ClientObjects, CopyingAServiceGroup)
{
    exec(c.get(), "call bvx_session.set_work_date('2026-06-15')");
    // Copies group 9001 into contract 9009 of the other client, with 2026-06-30 as the close date.
    // The doubled quote is one apostrophe in the stored name, so the suffix also checks that the
    // routine handles a quote in its text.
    exec(c.get(), "call cpy_service_groups(9001, 9009, true, true, '2026-06-30', false, true, ' (копия''s)', true, "
                  "null, 0, '-g', '-w')");
    // The copies get new ids, so they are found by name, and the ids are then pasted into the
    // queries below.
    const std::string copy = q("select service_group_id from service_groups where name = 'Г-1 (копия''s)'");
    const std::string sub = q("select service_group_id from service_groups where name = 'Г-1.1 (копия''s)'");
    EXPECT_EQ(q("select contract_id || '|' || begin_dt::pg_catalog.date from service_groups where service_group_id = " + copy),
              "9009|2026-07-01");
    // The copied sub-group must hang under the copied group, not under the source it was read
    // from.
    EXPECT_EQ(q("select inner_par_service_group_id from service_groups where service_group_id = " + sub), copy);
    // Only the active services were copied, beginning the day after the sources end.
    EXPECT_EQ(q("select string_agg(service_type_id || '@' || begin_dt::pg_catalog.date, ',' order by service_id) from services "
                "where service_group_id = " + copy), "9001@2026-07-01");
    // Service 9001 had no end, so closing the source gives it the close date; its copy begins on
    // the following day, without a gap or an overlap.
    EXPECT_EQ(q("select end_dt::pg_catalog.date from services where service_id = 9001"), "2026-06-30");
    EXPECT_EQ(q("select end_dt::pg_catalog.date from services where service_id = 9002"), "2026-02-01") << "ended before: kept";
    // The related service of the sub-group points at the copy of its partner.
    EXPECT_EQ(q("select d.service_group_id from services s join services d on d.service_id = s.dep_service_id "
                "where s.service_group_id = " + sub), copy);
    // The resources moved, with their links carried to the copied services.
    EXPECT_EQ(q("select string_agg(wire_id::text, ',' order by wire_id) from client_wires where service_group_id = " + copy),
              "9001,9002");
    // The new link runs from the same resource to the copied service, while the old link, checked
    // next, ends on the close date.
    EXPECT_EQ(q("select count(*) from service_client_wires l join services s using (service_id) "
                "where l.wire_id = 9001 and s.service_group_id = " + copy), "1");
    EXPECT_EQ(q("select end_dt::pg_catalog.date from service_client_wires where service_id = 9001"), "2026-06-30");
    // Web users of the copy, by the two suffixes.
    EXPECT_EQ(q("select string_agg(login, ',' order by login) from www_users where service_group_id = " + copy),
              "web-g-g,web-w-w");
    // The same name again is refused when asked to check, and nothing of the second copy stays.
    const std::string groups = q("select count(*) from service_groups");
    EXPECT_NE(refused("call cpy_service_groups(9001, 9009, false, false, null, false, false, ' (копия''s)', true, "
                      "null, 0, null, null)"), "");
    EXPECT_EQ(q("select count(*) from service_groups"), groups);
    // A source group that does not exist has to raise an error and not end as a copy of nothing.
    EXPECT_NE(refused("call cpy_service_groups(8999999, 9009, false, false, null, false, false, null, false, null, 0, null, null)"),
              "");
}

// The traffic of a copied group follows the rule of the resource move: what is dated after the
// close date goes to the copy, what went before stays with the old group; without a close date
// and nothing closed, all of it goes. The contract copy passes the same date on.
TEST_F(ClientObjects, MovingTheTrafficOfAGroupTakesWhatFollowsTheCloseDate)
{
    // The records sit on both sides of the boundary: 23:59 on 30 June is the last minute that
    // belongs to the old group, midnight on 1 July the first moment that belongs to the copy. The
    // work date of 29 June differs from the close date, so a case without a date gives another
    // result. The record of resource 9009 must stay where it is.
    exec(c.get(), "call bvx_session.set_work_date('2026-06-29');"
                  "alter table usage_q add column call_dt timestamp(0);"
                  "insert into usage_q (wire_id, service_group_id, call_dt) values (9001, 9001, '2026-06-29 10:00'), "
                  "(9001, 9001, '2026-06-30 23:59'), (9001, 9001, '2026-07-01 00:00'), (9002, 9001, '2026-07-20'), "
                  "(9009, 9009, '2026-06-01')");
    // Where each record of the group is after the copy: "old", "copy" or another group.
    const auto where = [&](const std::string &Copy) {
        // Gives the records in time order, such as 06-30>old 07-01>copy. A record that landed in
        // any third group would show that group's id.
        return q("select string_agg(to_char(call_dt, 'MM-DD') || '>' || case service_group_id when 9001 then 'old' when "
                 + Copy + " then 'copy' else service_group_id::text end, ' ' order by call_dt) from usage_q "
                          "where wire_id <> 9009");
    };
    // As the cases show, the third argument closes the source, the fourth moves the resources, the
    // fifth is the date and the sixth asks for the traffic. Closing without a date uses the work
    // date 2026-06-29, so the record of 30 June goes to the copy. With neither closing nor a date
    // there is no boundary, and even the record of 29 June goes.
    const struct
    {
        const char *What, *Call, *Expected;
    } cases[] = {
        {"closed at a date", "call cpy_service_groups(9001, 9009, true, true, '2026-06-30', true, false, ' (к)', false, "
                             "null, 0, null, null)",
         "06-29>old 06-30>old 07-01>copy 07-20>copy"},
        {"resources moved at a date", "call cpy_service_groups(9001, 9009, false, true, '2026-06-30', true, false, ' (к)', "
                                      "false, null, 0, null, null)",
         "06-29>old 06-30>old 07-01>copy 07-20>copy"},
        {"closed without a date: at the work date", "call cpy_service_groups(9001, 9009, true, true, null, true, false, "
                                                    "' (к)', false, null, 0, null, null)",
         "06-29>old 06-30>copy 07-01>copy 07-20>copy"},
        {"nothing closed, no date", "call cpy_service_groups(9001, 9009, false, true, null, true, false, ' (к)', false, "
                                    "null, 0, null, null)",
         "06-29>copy 06-30>copy 07-01>copy 07-20>copy"},
        {"traffic not asked for", "call cpy_service_groups(9001, 9009, true, true, '2026-06-30', false, false, ' (к)', "
                                  "false, null, 0, null, null)",
         "06-29>old 06-30>old 07-01>old 07-20>old"},
        {"the contract copy", "call cpy_client_contract(9001, 9002, true, true, '2026-06-30', true, false, ' (к)', 0, "
                              "null, null)",
         "06-29>old 06-30>old 07-01>copy 07-20>copy"},
    };
    for (const auto &k : cases) {
        // Every case creates a group of the same name. Without going back, the lookup by name
        // would find the copies of earlier cases too, and the records would already have moved.
        exec(c.get(), "savepoint one_case");
        exec(c.get(), k.Call);
        const std::string copy = q("select service_group_id from service_groups where name = 'Г-1 (к)'");
        EXPECT_EQ(where(copy), k.Expected) << k.What;
        EXPECT_EQ(q("select service_group_id from usage_q where wire_id = 9009"), "9009") << k.What << ": other groups stay";
        exec(c.get(), "rollback to savepoint one_case");
    }
}

TEST_F(ClientObjects, CopyingAContractToAnotherClient)
{
    // Contract 9002 is itself a sub-contract, copied here on its own to client 9002. The copy
    // keeps the number and the group name of its source, so the queries tell the two apart by the
    // client.
    exec(c.get(), "call cpy_client_contract(9002, 9002, false, false, null, false, false, '', 0, null, null)");
    EXPECT_EQ(q("select count(*) from client_contracts where client_id = 9002 and ident = 'Д-1/1'"), "1");
    EXPECT_EQ(q("select count(*) from service_groups g join client_contracts cc using (contract_id) "
                "where cc.client_id = 9002 and g.name = 'Г-2'"), "1");
    // The two false flags ask for neither closing nor moving, so resource 9003 keeps the group it
    // had.
    EXPECT_EQ(q("select service_group_id from client_wires where wire_id = 9003"), "9004") << "nothing moved";
}

TEST_F(ClientObjects, FreeingResourcesInEachMode)
{
    // 9001 has the dependent 9002; 9005 has a dependent 9006 with usage records; 9007 has usage.
    exec(c.get(), R"(
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id) values
  (9005, 9009, '500', 9001, '9', '9'), (9006, 9009, '500-1', 9001, '9', '9'), (9007, 9009, '700', 9001, '9', '9');
insert into client_wires_deps values (9006, 9005);
insert into usage_q (wire_id) values (9006), (9007);
)");
    struct Case
    {
        const char *name;
        const char *ids;        // rows written to free_wires_tmp
        const char *codes;      // what the check writes, "id:code" in id order
        const char *answer;     // letter the program appends to rows whose code holds "d" or "p"
        const char *freed;      // resources without a group afterwards
        const char *deps;       // dependency links left
    };
    // The check writes t for a resource with usage records, d for one that has dependents, T when
    // dependents have usage records, and p for one that depends on another. The answer f frees and
    // x unlinks. For 9001 with d, f also frees 9002 while x leaves it in its group; the link goes
    // in both cases. For 9002 with p, f frees it and x just cuts the link. For 9005 with dT, f
    // frees 9005 alone, and 9006 stays because of its usage.
    const Case cases[] = {
        {"a plain resource", "9009", "9009:", "", "9009", "9005>9006,9001>9002"},
        {"a resource with usage records is skipped", "9007", "9007:t", "", "", "9005>9006,9001>9002"},
        {"free the dependents too", "9001", "9001:d", "f", "9001,9002", "9005>9006"},
        {"unlink the dependents", "9001", "9001:d", "x", "9001", "9005>9006"},
        {"dependents with usage records stay", "9005", "9005:dT", "f", "9005", "9001>9002"},
        {"free a dependent with its link", "9002", "9002:p", "f", "9002", "9005>9006"},
        {"only unlink a dependent", "9002", "9002:p", "x", "", "9005>9006"},
        {"without an answer nothing happens", "9001,9002", "9001:d,9002:p", "", "", "9005>9006,9001>9002"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The list of ids becomes one row each. Clearing the table first makes sure that nothing
        // but this case's resources is checked or freed.
        exec(c.get(), "savepoint free_case; delete from free_wires_tmp;"
                      "insert into free_wires_tmp (id) select unnest('{" + std::string(row.ids) + "}'::bigint[])");
        // Mode c is the question: it fills in the codes. The call with null below is the action
        // and works from those codes, so the two have to run in this order on the same rows.
        exec(c.get(), "call free_wires('c')");
        EXPECT_EQ(q("select coalesce(string_agg(id || ':' || coalesce(code, ''), ',' order by id), '') from free_wires_tmp"),
                  row.codes);
        // The pattern is case-sensitive and finds the small d in dT, but leaves alone a row with
        // just t or with no code. Those need no answer: the first is skipped and the second is
        // freed as it is.
        exec(c.get(), "update free_wires_tmp set code = code || '" + std::string(row.answer)
                          + "' where code ~ '[dp]'");
        exec(c.get(), "call free_wires(null)");
        // In the rows loaded here each resource begins with a group, so those without one now are
        // the ones this case freed.
        EXPECT_EQ(q("select coalesce(string_agg(wire_id::text, ',' order by wire_id), '') from client_wires "
                    "where service_group_id is null"), row.freed);
        // Parent before dependent, highest parent first, which is why 9005>9006 stands before
        // 9001>9002 in the expected text.
        EXPECT_EQ(q("select coalesce(string_agg(par_wire_id || '>' || wire_id, ',' order by par_wire_id desc), '') "
                    "from client_wires_deps"), row.deps);
        exec(c.get(), "rollback to savepoint free_case");
    }
    // A freed resource leaves its links, locks and web users behind.
    exec(c.get(), "delete from free_wires_tmp; insert into free_wires_tmp (id) values (9001); call free_wires('c');"
                  "update free_wires_tmp set code = code || 'x'; call free_wires(null)");
    // Resource 9001 had a link to service 9001 and the login web-w; both must be gone once it is
    // freed.
    EXPECT_EQ(q("select count(*) from service_client_wires where wire_id = 9001"), "0");
    EXPECT_EQ(q("select count(*) from www_users where wire_id = 9001"), "0");
    // A mode other than the known ones is refused, so a mistyped letter cannot pass for the
    // freeing call.
    EXPECT_NE(refused("call free_wires('z')"), "");
}

} // namespace

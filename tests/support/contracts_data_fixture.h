/*
 * Seeds a fixed set of contract rows over short-lived connections of their own, then gives each
 * test a fresh connection, db, to work on. Sql and Q stay outside that connection's transaction,
 * while Value reads inside it, so a test can compare what it has changed with what other sessions
 * see. Seeded rows outlive the tests; changes left uncommitted on db do not.
 */
#pragma once
// A small client for the contracts' routines: one client with two contracts, groups with
// services and resources, seeded once per test process. Each test works on a connection of
// the product's own kind and rolls back what it left open.
#include "base/db_connection.h"
#include "base/db_records.h"

#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace contracts_test {

inline void Sql(const std::string &s)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), s);
}

// One value as another session sees it: rows db has not committed are missing here, unlike in
// Value.
inline std::string Q(const std::string &s)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), s);
}

// The static flag of an inline function is one per program, so test files sharing a binary seed
// only once between them.
inline void SeedOnce()
{
    static bool done = false;
    if (done)
        return;
    // Set before the insert, so a seed that throws is not tried again by the next test.
    done = true;
    // Lookup rows may exist already; rows from clients down are plain inserts. Client 9201 owns
    // contracts 9201 and 9202, and 9202 owns 9203, the stranger's case. Group 9201 has two
    // services and two wires, group 9205 none; contract 9202 has no account.
    Sql(R"(
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1) on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_classes (service_class, name) values ('Q', 'Телефония') on conflict do nothing;
insert into accounting_types (accounting_type, name, table_name) values ('C', 'Периодические', 'CHARGE_PLANS')
  on conflict do nothing;
insert into service_types (service_type_id, name, service_class, accounting_type) values
  (9201, 'Абонентская плата', 'Q', 'C'), (9202, 'Доступ', 'Q', 'C') on conflict do nothing;
insert into wire_types (wire_type, name) values ('9', 'Номер') on conflict do nothing;
insert into wire_type_states (state_id, name, is_enable) values ('9', 'Включён', 1) on conflict do nothing;
insert into sources (source_id, name, service_class) values (9201, 'АТС-2', 'Q') on conflict do nothing;
insert into clients (client_id, code, name, begin_dt, state_id) values (9201, 'РП-1', 'Рабочий', '2026-01-01', 1),
  (9202, 'РП-2', 'Чужой', '2026-01-01', 1);
insert into client_contracts (contract_id, client_id, ident, begin_dt) values
  (9201, 9201, 'Р-1', '2026-01-01'), (9202, 9201, 'Р-2', '2026-01-01'), (9203, 9202, 'Ч-1', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, end_dt, service_class) values
  (9201, 9201, 'Офис', '2026-01-01', null, 'Q'), (9202, 9201, 'Склад', '2026-01-01', null, 'Q'),
  (9204, 9202, 'Филиал', '2026-01-01', null, 'Q'), (9205, 9203, 'Чужая', '2026-01-01', null, 'Q');
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values
  (9201, 9201, 9201, '2026-01-01', 'RUB'), (9202, 9201, 9202, '2026-01-01', 'RUB'),
  (9203, 9202, 9201, '2026-01-01', 'RUB');
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values
  (9201, 9201, '4950201', 9201, '9', '9', '2026-01-01'), (9202, 9201, '4950202', 9201, '9', '9', '2026-01-01'),
  (9203, 9204, '4950203', 9201, '9', '9', '2026-01-01');
insert into accounts (account_id, client_id, contract_id, currency, name) values
  (9201, 9201, 9201, 'RUB', 'Основной'), (9202, 9202, 9203, 'RUB', 'Чужой');
)");
}

class ContractsData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SeedOnce();
        db = bvxtest::makeConn();
    }
    void TearDown() override
    {
        // db is still null when seeding threw in SetUp, since TearDown runs even then.
        if (db && (db->InTransaction() || db->InWriteTransaction()))
            db->Rollback();
    }
    // One value the connection sees (its own uncommitted rows too), as text.
    QString Value(const QString &Sql) const
    {
        auto r = db->Select(Sql, TbuDBQueryOptions(), QVariantList{});
        // No row and a NULL value both give a null QString; Eof is tested first, so IsNull is
        // asked only of an existing row.
        return r->Eof() || r->IsNull(0) ? QString() : r->GetAsWString(0);
    }
    std::unique_ptr<TbuDBConnection> db;
};

} // namespace contracts_test

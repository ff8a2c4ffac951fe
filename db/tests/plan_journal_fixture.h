#pragma once
// What the tests of discount and minimum-payment plans in the service journal share: the
// reference rows their fixtures build on, and a test that runs its fixture in a transaction of
// its own, rolled back at its end.
#include <gtest/gtest.h>

#include <string>

#include "testdb.h"

namespace bvxtest {

inline const char *kPlanReferenceRows = R"(
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into accounting_types (accounting_type, name, table_name, def_period) values
  ('C', 'Периодические', 'CHARGE_PLANS', 'MM'), ('T', 'Трафик', null, null), ('D', 'Скидки', 'DISCOUNT_PLANS', null),
  ('A', 'Минимальный платёж', 'MINPAYMT_PLANS', null)
  on conflict (accounting_type) do update set table_name = excluded.table_name;
insert into stat_types (stat_type, name) values ('S', 'Сумма начислений') on conflict do nothing;
)";

struct PlanJournalTest : ::testing::Test {
    explicit PlanJournalTest(const char *fixture) : fixture_(fixture) {}
    void SetUp() override
    {
        exec(db.get(), "begin");
        exec(db.get(), kPlanReferenceRows);
        exec(db.get(), fixture_);
    }
    void TearDown() override { PQclear(PQexec(db.get(), "rollback")); }
    std::string q(const std::string &sql) { return scalar(db.get(), sql); }
    // The level and text of the last event of a code, or "-".
    std::string lastEvent(const char *code)
    {
        return q(std::string("select coalesce(max(event_level || ':' || description), '-') from event_log "
                             "where event_log_id = (select max(event_log_id) from event_log where event_code = '")
                 + code + "')");
    }
    PGconnPtr db = connectTestDb();

private:
    const char *fixture_;
};

} // namespace bvxtest

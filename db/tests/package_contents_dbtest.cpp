// The periods of package contents in the database: details of one accounting type, service type
// and service-group type, the members of a combined package, the options a package allows and the
// packages of a service group never cross; touching periods and other keys pass.
#include <gtest/gtest.h>

#include <string>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// Packages 91501 (telephony, plan slot for type 91501), 91502 (internet, type 91502), combined
// 91503 (member 91501), option 91504; service group 91501.
const char *kFixture = R"(
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1) on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_classes (service_class, name) values ('T', 'Телефония'), ('I', 'Интернет') on conflict do nothing;
insert into accounting_types (accounting_type, name, table_name) values ('T', 'Трафик', 'TARIFF_PLANS'),
  ('C', 'Начисления', 'CHARGE_PLANS') on conflict (accounting_type) do nothing;
insert into service_types (service_type_id, name, service_class, accounting_type) values
  (91501, 'Звонки', 'T', 'T'), (91502, 'Интернет', 'I', 'C'), (91503, 'Абонплата', 'T', 'C');
insert into clients (client_id, code, name, begin_dt, state_id) values (91501, 'К-915', 'Ромашка', '2026-01-01', 1);
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (91501, 91501, 'Д-915', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (91501, 91501, 'Офис', '2026-01-01', 'T');
insert into tariff_packages (tariff_package_id, name, is_union, is_option) values
  (91501, 'Телефон', 0, 0), (91502, 'Интернет', 0, 0), (91503, 'Вместе', 1, 0), (91504, 'Турбо', 0, 1);
insert into tariff_package_details (tariff_package_id, accounting_type, service_type_id, table_id, begin_dt, end_dt) values
  (91501, 'T', 91501, 1, '2027-01-01', '2027-06-30'), (91502, 'C', 91502, 1, '2027-01-01', null);
insert into tariff_package_contents (tariff_package_id, inc_tariff_package_id, begin_dt, end_dt) values
  (91503, 91501, '2027-01-01', '2027-06-30');
insert into tariff_package_allowed_opts (tariff_package_id, tariff_package_opt_id, begin_dt, end_dt) values
  (91502, 91504, '2027-01-01', '2027-03-31');
)";

// GoogleTest builds a new object of this type for each test, so every test has a connection of its
// own. SetUp opens a transaction and TearDown rolls it back, which lets each test insert the same
// fixed ids again and leaves no rows behind.
struct PackageContents : ::testing::Test {
    void SetUp() override
    {
        // Runs before "begin", so the role belongs to the session and not to the transaction that
        // is undone later.
        exec(db.get(), "set role brovix_owner");
        exec(db.get(), "begin");
        // The fixture goes inside the transaction. Its reference rows may exist already and are
        // skipped on conflict, while the 915xx rows must be new.
        exec(db.get(), kFixture);
    }
    // Also runs after a failed assertion, and a rollback is accepted even when an error has
    // aborted the transaction. The result is freed without a look at its status.
    void TearDown() override { PQclear(PQexec(db.get(), "rollback")); }
    // The message of the statement's refusal, empty when it passes; the statement's work is undone.
    std::string refusal(const std::string &sql)
    {
        // Needs the open transaction. An error aborts everything up to the savepoint, and going
        // back to it makes the connection usable for the next case.
        exec(db.get(), "savepoint s");
        // Deferred checks would otherwise wait for a commit, which these tests never reach. Making
        // the constraints immediate runs them now, so their refusal is caught like one raised by
        // the statement itself.
        auto f = failure(db.get(), sql + "; set constraints all immediate");
        exec(db.get(), "rollback to savepoint s");
        // Later statements start with every deferrable constraint deferred, including those that
        // are immediate by default.
        exec(db.get(), "set constraints all deferred");
        return f.second;
    }
    PGconnPtr db = connectTestDb();
};

} // namespace

TEST_F(PackageContents, DetailsOfOneKeyMayNotCross)
{
    struct Case { const char *name, *values; bool refused; };
    // Each row is tried against the fixture's detail of package 91501, 2027-01-01 to 2027-06-30.
    // Both ends count as inside: a start on 06-30 shares a day and is refused, a start on 07-01
    // passes. A null end is open. The last three cases overlap in time but differ in the key.
    const Case cases[] = {
        {"same slot inside the period", "(91501, 'T', 91501, 2, '2027-03-01', '2027-03-31')", true},
        {"same slot, open end over the period", "(91501, 'T', 91501, 2, '2026-01-01', null)", true},
        {"same slot on the last day", "(91501, 'T', 91501, 2, '2027-06-30', '2027-12-31')", true},
        {"same slot from the next day", "(91501, 'T', 91501, 2, '2027-07-01', null)", false},
        {"another service type", "(91501, 'C', 91503, 2, '2027-01-01', null)", false},
        {"no service type is its own slot", "(91501, 'T', null, 2, '2027-01-01', null)", false},
        {"another package", "(91502, 'T', 91501, 2, '2027-01-01', null)", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string msg = refusal(std::string("insert into tariff_package_details (tariff_package_id, accounting_type, "
                                                    "service_type_id, table_id, begin_dt, end_dt) values ") + c.values);
        // A refusal must carry the expected text, so an unrelated error does not count as one. A
        // passing case must give no message at all, so a broken key or a mistyped column fails it
        // too.
        if (c.refused)
            EXPECT_NE(msg.find("пересекается с периодом другого плана"), std::string::npos) << msg;
        else
            EXPECT_EQ(msg, "");
    }
    // A service-group type makes a slot of its own, and moving a detail is checked as well.
    exec(db.get(), "insert into service_group_types (service_group_type_id, name) values (91501, 'Офисная')");
    // Same package, accounting type, service type and start as the fixture's detail; only the
    // service-group type, null there, differs.
    EXPECT_EQ(refusal("insert into tariff_package_details (tariff_package_id, accounting_type, service_type_id, "
                      "service_group_type_id, table_id, begin_dt) values (91501, 'T', 91501, 91501, 2, '2027-01-01')"),
              "");
    // Inserted directly and not through refusal(), so the row stays for the two updates below,
    // which find it by table_id 3.
    exec(db.get(), "insert into tariff_package_details (tariff_package_id, accounting_type, service_type_id, table_id, "
                   "begin_dt) values (91501, 'T', 91501, 3, '2027-07-01')");
    // Moved back to 06-01, the detail would share all of June with the fixture's one.
    EXPECT_NE(refusal("update tariff_package_details set begin_dt = '2027-06-01' where table_id = 3"), "");
    // The end falls before the row's own start, 2027-07-01, so the whole message is about the
    // order of the dates.
    EXPECT_EQ(refusal("update tariff_package_details set end_dt = '2026-12-31' where table_id = 3"),
              "Дата окончания раньше даты начала");
}

TEST_F(PackageContents, MembersAndOptionsComeBackForOtherPeriodsOnly)
{
    // The new membership starts on the last day of the existing one. The message quotes the period
    // already stored, not the new one.
    EXPECT_NE(refusal("insert into tariff_package_contents (tariff_package_id, inc_tariff_package_id, begin_dt) "
                      "values (91503, 91501, '2027-06-30')").find("пересекающийся период (с 01.01.2027 по 30.06.2027)"),
              std::string::npos);
    EXPECT_EQ(refusal("insert into tariff_package_contents (tariff_package_id, inc_tariff_package_id, begin_dt) "
                      "values (91503, 91501, '2027-07-01')"), "");
    // Same combined package and same days, but another member: the key is the pair of packages.
    EXPECT_EQ(refusal("insert into tariff_package_contents (tariff_package_id, inc_tariff_package_id, begin_dt) "
                      "values (91503, 91502, '2027-01-01')"), "");

    EXPECT_NE(refusal("insert into tariff_package_allowed_opts (tariff_package_id, tariff_package_opt_id) "
                      "values (91502, 91504)").find("Опция уже разрешена"),
              std::string::npos) << "an open period crosses every other";
    // The allowed period ends on 03-31, so the next day is free.
    EXPECT_EQ(refusal("insert into tariff_package_allowed_opts (tariff_package_id, tariff_package_opt_id, begin_dt) "
                      "values (91502, 91504, '2027-04-01')"), "");
}

TEST_F(PackageContents, PackagesOfAServiceGroupMayNotCrossWhenTheWorkEnds)
{
    // The row the cases are compared with. Its own checks are run at once, so a fault in it shows
    // here and not in the first case; then checking is deferred again.
    exec(db.get(), "insert into service_group_packages (service_group_id, tariff_package_id, begin_dt, end_dt) "
                   "values (91501, 91501, '2027-01-01', '2027-03-31 23:59:59'); "
                   "set constraints all immediate; set constraints all deferred");
    struct Case { const char *name, *values; bool refused; };
    // The combined package 91503 clashes through its member 91501, which it holds from 2027-01-01
    // to 2027-06-30, so the message names the package already in the group. Package 91502 covers
    // the same days with another service type and passes.
    const Case cases[] = {
        {"the same package again", "(91501, 91501, '2027-03-01', null)", true},
        {"the same package from the next day", "(91501, 91501, '2027-04-01', null)", false},
        {"a package of other services", "(91501, 91502, '2027-01-01', null)", false},
        {"a combined package holding the same services", "(91501, 91503, '2027-02-01', null)", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string msg = refusal(std::string("insert into service_group_packages (service_group_id, "
                                                    "tariff_package_id, begin_dt, end_dt) values ") + c.values);
        if (c.refused)
            EXPECT_NE(msg.find("пересекается по диапазону с пакетом \"Телефон\""), std::string::npos) << msg;
        else
            EXPECT_EQ(msg, "");
    }
    // Within one piece of work the rows may cross on the way: a card writes a new row first and
    // shortens the old one after.
    EXPECT_EQ(refusal("insert into service_group_packages (service_group_id, tariff_package_id, begin_dt) "
                      "values (91501, 91501, '2027-03-01'); "
                      "update service_group_packages set end_dt = '2027-02-28 23:59:59' "
                      "where service_group_id = 91501 and begin_dt = '2027-01-01'"),
              "");
}

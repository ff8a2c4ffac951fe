// An archived client restored by a staff member comes back with the authors and times its rows
// had, a missing author included, while the same staff member's own new rows are stamped as his.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

#include <string>

using namespace bvxtest;

TEST(ArchiveRestoreStamps, ARestoredClientKeepsItsRowsAuthorsAndTimes)
{
    PGconnPtr su = connectTestDb();
    const char *pass = "Arc-pass-1";
    const std::string role = roleName("ars_admin");
    createRole(su.get(), role, pass);
    const std::string admins = scalar(su.get(), "select personal_group_id from personal_groups where name = 'Администраторы'");
    const int me = addPerson(su.get(), role, "Архивов", std::stoi(admins));
    const std::string other = scalar(su.get(), "select min(personal_id) from personal where personal_id <> "
                                               + std::to_string(me));
    // The client and two contacts: one without an author (made by a job), one by somebody else.
    const std::string client = scalar(su.get(), "insert into clients (name, owner, create_dt) values "
                                                "('Архивный клиент', null, '2025-01-02 03:04:05') returning client_id");
    exec(su.get(), "insert into complaints (client_id, subject, owner, create_dt, complaint_dt) values ("
                       + client + ", 'без автора', null, '2025-02-03 04:05:06', '2025-02-03 04:05:06'), ("
                       + client + ", 'чужой', " + other + ", '2025-03-04 05:06:07', '2025-03-04 05:06:07')");
    const std::string stamps =
        "select coalesce(string_agg(t || ':' || coalesce(owner::text, 'null') || '@' || create_dt, ' ' order by t), '') "
        "from (select 'client' t, owner, create_dt from clients where client_id = " + client
        + " union all select subject, owner, create_dt from complaints where client_id = " + client + ") x";
    const std::string before = scalar(su.get(), stamps);
    ASSERT_EQ(before, "client:null@2025-01-02 03:04:05 без автора:null@2025-02-03 04:05:06 чужой:" + other
                          + "@2025-03-04 05:06:07");

    PGconnPtr staff = loginAs(role, pass);
    ASSERT_TRUE(staff);
    exec(staff.get(), "set search_path = brovix, oracle, pg_catalog");
    const std::string op = scalar(staff.get(), "select archiver.archive('clients', jsonb_build_array(jsonb_build_object("
                                               "'client_id', " + client + ")), '[]', '[]', 'проверка')");
    EXPECT_EQ(scalar(su.get(), "select count(*) from complaints where client_id = " + client), "0");
    EXPECT_EQ(scalar(staff.get(), "select coalesce(string_agg(distinct state || ' ' || coalesce(message, ''), '; '), '') "
                                  "from archiver.restore(" + op + ")"),
              "restored ");
    EXPECT_EQ(scalar(su.get(), stamps), before);

    // A restore does not open a road around the stamps: the staff member's own statement, with
    // the restore's setting in his session, is still stamped as his.
    exec(staff.get(), "begin; select set_config('bvx.keep_stamps', 'on', true)");
    exec(staff.get(), "insert into complaints (client_id, subject, owner, create_dt) values (" + client
                          + ", 'свой', " + other + ", '2025-04-05 06:07:08')");
    EXPECT_EQ(scalar(staff.get(), "select owner::text || ' ' || (create_dt > '2026-01-01') from complaints where client_id = "
                                      + client + " and subject = 'свой'"),
              std::to_string(me) + " true");
    exec(staff.get(), "rollback");
}

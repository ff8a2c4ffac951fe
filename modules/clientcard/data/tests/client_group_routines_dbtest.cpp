// The client groups' routines over a session without a window: what keeps a group from going,
// the removal of its additional memberships, and the staff's access rows.
#include "clientcard/data/client_group_routines.h"

#include "base/db_connection.h"

#include "client_data_session.h"

#include <gtest/gtest.h>

namespace {

using clientdata::Sql;
using TRoutines = TClientGroupRoutines;

void SeedOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // 601 has two children, is the main group of one client and an additional one of two;
    // 602 is a child with one additional client; 604 is empty.
    Sql(R"(
insert into client_groups (client_group_id, name, par_group_id) values (601, 'Корень', null), (602, 'Ветка', 601),
  (603, 'Лист', 601), (604, 'Пустая', null);
insert into clients (client_id, code, name, physical, client_group_id) values (611, 'G-611', 'Один', 0, 601),
  (612, 'G-612', 'Два', 0, null), (613, 'G-613', 'Три', 0, null);
insert into clients_groups_belongs (client_id, client_group_id) values (612, 601), (613, 601), (612, 602);
insert into personal (personal_id, last_name) values (621, 'Иванов'), (622, 'Петров');
)");
}

class ClientGroupRoutines : public ::testing::Test
{
protected:
    void SetUp() override { SeedOnce(); }
    ClientDataSession session;

    static std::string Count(const std::string &Where)
    {
        auto c = bvxtest::connectTestDb();
        return bvxtest::scalar(c.get(), "select count(*) from " + Where);
    }
};

TEST_F(ClientGroupRoutines, WhatKeepsAGroupFromGoing)
{
    const struct
    {
        qint64 Group, Children, Main, Additional;
    } cases[] = {
        {601, 2, 1, 2},
        {602, 0, 0, 1},
        {604, 0, 0, 0},
        {999, 0, 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TRoutines::ChildGroupCount(c.Group), c.Children) << c.Group;
        EXPECT_EQ(TRoutines::MainClientCount(c.Group), c.Main) << c.Group;
        EXPECT_EQ(TRoutines::AdditionalClientCount(c.Group), c.Additional) << c.Group;
    }
}

TEST_F(ClientGroupRoutines, MembershipsGoInTheCallersTransactionAndOnlyThoseOfTheGroup)
{
    TbuDBConnection *db = session.DB();
    db->StartTransaction();
    TRoutines::DeleteMemberships(602);
    EXPECT_EQ(TRoutines::AdditionalClientCount(602), 0);
    // Not committed: another connection still sees the row, and the rollback keeps it.
    EXPECT_EQ(Count("clients_groups_belongs where client_group_id = 602"), "1");
    db->Rollback();
    EXPECT_EQ(TRoutines::AdditionalClientCount(602), 1);
    EXPECT_EQ(TRoutines::AdditionalClientCount(601), 2);
}

TEST_F(ClientGroupRoutines, AccessRowsAreGivenOnceAndTakenOneByOne)
{
    TbuDBConnection *db = session.DB();
    db->StartTransaction();
    TRoutines::GrantAccess(db, 604, {621, 622});
    TRoutines::GrantAccess(db, 604, {621}); // a second grant changes nothing
    db->Commit();
    EXPECT_EQ(Count("personal_client_groups where client_group_id = 604"), "2");
    db->StartTransaction();
    TRoutines::RevokeAccess(db, 604, {621});
    TRoutines::RevokeAccess(db, 604, {}); // nothing to take
    db->Commit();
    EXPECT_EQ(Count("personal_client_groups where client_group_id = 604 and personal_id = 622"), "1");
    EXPECT_EQ(Count("personal_client_groups where client_group_id = 604"), "1");
}

TEST_F(ClientGroupRoutines, TheSourcesTableIsAskedForByName)
{
    auto c = bvxtest::connectTestDb();
    const bool exists = bvxtest::scalar(c.get(), "select to_regclass('client_groups_sources') is not null") == "t";
    EXPECT_EQ(TRoutines::HasSourcesTable(), exists);
}

} // namespace

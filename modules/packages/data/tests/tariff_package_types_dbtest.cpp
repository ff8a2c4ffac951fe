// Package types as the demo operator writes them with his own login: the server stamps the author
// and the changer whatever the client sends, and a verb his group is refused stops at the server.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// su prepares, checks and cleans up, while op is the operator's own login. The writes under test
// have to go over op, because the stamps and the rights depend on who is connected to the server.
class TariffPackageTypes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        su = connectTestDb();
        op = loginAs("ivanov", "Ivanov2026");
        // A fatal failure in SetUp keeps the body of the case from running with no connection.
        ASSERT_TRUE(op);
        me = scalar(su.get(), "select personal_id from personal where user_login = 'IVANOV'");
    }
    void TearDown() override
    {
        // The refusal set by the second case is removed whether or not that case passed; left
        // behind, it would refuse the operator's delete in the first one. The rows are found by
        // the start of their name, which covers both "Проба" and "Проба 2".
        exec(su.get(), "delete from app_sec where obj_id in (select obj_id from app_sec_objects "
                       "where obj_code = 'tariff_package_types' and application_id is null)");
        exec(su.get(), "delete from tariff_package_types where name like 'Проба%'");
    }
    // Joins the columns with slashes, '-' standing for null, since one null would make the whole
    // string null. Times become a yes or no on being under an hour old, so the expected text can
    // be fixed: "Проба/-/2/<id>/-/true/-" is a row with its author and no change yet.
    std::string row(const std::string &id)
    {
        return scalar(su.get(), "select name || '/' || coalesce(remark, '-') || '/' || weight || '/' || coalesce(owner::text, '-') "
                                "|| '/' || coalesce(changer::text, '-') || '/' || (create_dt > localtimestamp - interval '1 hour') "
                                "|| '/' || coalesce((changed > localtimestamp - interval '1 hour')::text, '-') "
                                "from tariff_package_types where tariff_package_type_id = " + id);
    }

    PGconnPtr su, op;
    std::string me;
};

} // namespace

TEST_F(TariffPackageTypes, TheOperatorAddsChangesAndRemovesATypeWithTheServersStamps)
{
    // Another author and an old time sent by the client are replaced.
    const std::string id = scalar(op.get(), "insert into tariff_package_types (name, weight, owner, create_dt) "
                                            "values ('Проба', 2, 1, '2001-01-01') returning tariff_package_type_id");
    // Owner 1 and the year 2001 were sent; the row has the operator's id and a time within the
    // last hour.
    EXPECT_EQ(row(id), "Проба/-/2/" + me + "/-/true/-");

    // The owner is sent again with a false value and must stay, while the changer and its time are
    // filled in for the first time.
    exec(op.get(), "update tariff_package_types set remark = 'опция', weight = 0, owner = 1, changer = 1 "
                   "where tariff_package_type_id = " + id);
    EXPECT_EQ(row(id), "Проба/опция/0/" + me + "/" + me + "/true/true");

    exec(op.get(), "delete from tariff_package_types where tariff_package_type_id = " + id);
    EXPECT_EQ(scalar(su.get(), "select count(*) from tariff_package_types where tariff_package_type_id = " + id), "0");
}

TEST_F(TariffPackageTypes, AVerbRefusedToTheGroupIsRefusedByTheServer)
{
    // The row is made before the refusal is set up, so the delete has something to spare.
    const std::string id = scalar(op.get(), "insert into tariff_package_types (name, weight) values ('Проба 2', 0) "
                                            "returning tariff_package_type_id");
    exec(su.get(), "insert into app_sec_objects (obj_code) select 'tariff_package_types' where not exists "
                   "(select 1 from app_sec_objects where obj_code = 'tariff_package_types' and application_id is null)");
    // One row refuses the verb D, delete, to the operator's group; his other verbs get no row.
    exec(su.get(), "insert into app_sec (personal_group_id, obj_id, verb, permission) "
                   "select g.personal_group_id, o.obj_id, 'D', 0 from personal_groups g, app_sec_objects o "
                   "where g.name = 'Операторы' and o.obj_code = 'tariff_package_types' and o.application_id is null");
    // The pair holds the error code and the message; 42501 is PostgreSQL's code for insufficient
    // privilege.
    const auto f = failure(op.get(), "delete from tariff_package_types where tariff_package_type_id = " + id);
    EXPECT_EQ(f.first, "42501");
    EXPECT_EQ(f.second, "Недостаточно прав: tariff_package_types (D)");
    EXPECT_EQ(scalar(su.get(), "select count(*) from tariff_package_types where tariff_package_type_id = " + id), "1");
    // The verbs left to him still work.
    exec(op.get(), "update tariff_package_types set weight = 1 where tariff_package_type_id = " + id);
    EXPECT_EQ(scalar(su.get(), "select weight from tariff_package_types where tariff_package_type_id = " + id), "1");
}

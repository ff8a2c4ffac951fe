// Stored files: a staff member stores a file on a client or a complaint with his own statements,
// as the files tab and the complaint card do, when he may link it; the file row comes with its
// link, he never changes or deletes a file row himself, and it goes with its last link.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

#include <string>

using namespace bvxtest;

namespace {

const char *kPass = "Files-pass1";

struct Owner
{
    const char *what, *link, *key; // the link table, its owner column
    const char *id;                // the owner row of the fixture
};
const Owner kOwners[] = {{"client", "client_files", "client_id", "96501"},
                         {"complaint", "complaint_files", "complaint_id", "96511"}};

class FileStorage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        su = connectTestDb();
        role = roleName("file_keeper");
        createRole(su.get(), role, kPass);
        exec(su.get(), "delete from personal where user_login = upper(" + lit(su.get(), role) + ")");
        group = scalar(su.get(), "insert into personal_groups (name) values (" + lit(su.get(), "Файлы-" + role)
                                     + ") returning personal_group_id");
        me = addPerson(su.get(), role, "Файлов", std::stoi(group));
        exec(su.get(), "delete from clients where client_id = 96501;"
                       "insert into clients (client_id, code, name) values (96501, 'К-96501', 'Архив');"
                       "insert into complaints (complaint_id, client_id, subject) values (96511, 96501, 'Счёт')");
        op = loginAs(role, kPass);
        ASSERT_TRUE(op);
    }
    void TearDown() override
    {
        if (!su)
            return;
        exec(su.get(), "delete from app_sec where personal_group_id = " + group);
        exec(su.get(), "delete from app_sec_objects where obj_code in ('client_files', 'complaint_files') "
                       "and obj_name = 'file storage test'");
        exec(su.get(), "delete from clients where client_id = 96501");
        exec(su.get(), "delete from files where file_name like 'проба-%'");
    }
    // A right of the staff group on a link table's object, given (1) or denied (0).
    void Set(const char *AObject, int APermission)
    {
        exec(su.get(), "insert into app_sec_objects (application_id, obj_name, obj_code, verbs) select null, "
                       "'file storage test', '" + std::string(AObject) + "', 'CED' where not exists (select 1 from "
                       "app_sec_objects where obj_code = '" + AObject + "' and application_id is null)");
        exec(su.get(), "insert into app_sec (personal_group_id, obj_id, verb, permission) select " + group
                           + ", o.obj_id, 'C', " + std::to_string(APermission) + " from app_sec_objects o "
                           "where o.obj_code = '" + AObject + "' and o.application_id is null");
    }
    // The statements of the screens: the file row, then its link, in one transaction.
    std::pair<std::string, std::string> Store(const Owner &AOwner, const std::string &AName)
    {
        exec(op.get(), "begin");
        const std::string id = scalar(op.get(), "select nextval('files_seq')");
        auto f = failure(op.get(), "insert into files (file_id, file_name, file_date, rawdata, file_size) values (" + id
                                       + ", '" + AName + "', localtimestamp(0), convert_to('содержимое', 'UTF8'), 0)");
        if (f.first.empty())
            f = failure(op.get(), "insert into " + std::string(AOwner.link) + " (" + AOwner.key + ", file_id) values ("
                                      + AOwner.id + ", " + id + ")");
        exec(op.get(), f.first.empty() ? "commit" : "rollback");
        return {f.first.empty() ? id : std::string(), f.second};
    }
    std::string Stored(const std::string &AName)
    {
        return scalar(su.get(), "select count(*) from files where file_name = '" + AName + "'");
    }

    PGconnPtr su, op;
    std::string role, group;
    int me = 0;
};

} // namespace

TEST_F(FileStorage, AStaffMemberStoresAFileOnAClientAndAComplaintAndItGoesWithItsLink)
{
    for (const Owner &o : kOwners) {
        const std::string name = std::string("проба-") + o.what;
        const auto [id, error] = Store(o, name);
        ASSERT_FALSE(id.empty()) << o.what << ": " << error;
        // The bytes and their size as stored, the staff member as the file's owner.
        EXPECT_EQ(scalar(su.get(), "select convert_from(rawdata, 'UTF8') || '/' || file_size || '/' || owner from files "
                                   "where file_id = " + id),
                  "содержимое/20/" + std::to_string(me))
            << o.what;

        // He neither rewrites nor deletes a file row himself, his own file included.
        EXPECT_EQ(failure(op.get(), "update files set rawdata = 'x' where file_id = " + id).first, "42501") << o.what;
        EXPECT_EQ(failure(op.get(), "delete from files where file_id = " + id).first, "42501") << o.what;
        EXPECT_EQ(Stored(name), "1") << o.what;

        // Unlinked, the file goes with its link.
        exec(op.get(), "delete from " + std::string(o.link) + " where file_id = " + id);
        EXPECT_EQ(Stored(name), "0") << o.what;
    }
}

TEST_F(FileStorage, TheRightToLinkAFileDecidesWhetherItIsStored)
{
    // Denied on the client's files, he still stores a complaint's file.
    Set("client_files", 0);
    Set("complaint_files", 1);
    auto refused = Store(kOwners[0], "проба-отказ");
    EXPECT_TRUE(refused.first.empty());
    EXPECT_EQ(refused.second, "Недостаточно прав: client_files (C)");
    EXPECT_EQ(Stored("проба-отказ"), "0");
    EXPECT_FALSE(Store(kOwners[1], "проба-жалоба").first.empty());
    EXPECT_EQ(Stored("проба-жалоба"), "1");

    // Denied both, no file row is stored at all.
    exec(su.get(), "update app_sec set permission = 0 where personal_group_id = " + group);
    refused = Store(kOwners[1], "проба-ничего");
    EXPECT_TRUE(refused.first.empty());
    EXPECT_EQ(refused.second.rfind("Недостаточно прав: ", 0), 0u) << refused.second;
    EXPECT_EQ(Stored("проба-ничего"), "0");
}

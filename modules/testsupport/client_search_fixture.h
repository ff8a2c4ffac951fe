#pragma once
// The clients program's data module started over this process's test database (made from the
// template with the demo data), shared by the tests of the client list and the client card.

#include "data_module.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/session.h"

#include "private_home.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace bvxtest {

// The test's own login as a staff member of the demo's administrators, who may write tariffs,
// packages and templates; nothing when it is one already.
inline void ActAsAdministrator(PGconn *Db)
{
    exec(Db, "insert into personal (last_name, user_login, personal_group_id) "
             "select 'Тестов', upper(session_user::text), g.personal_group_id "
             "from personal_groups g where g.name = 'Администраторы' "
             "and not exists (select 1 from personal where user_login = upper(session_user::text))");
}

class SearchTestConnection : public TBrovix3Connection
{
public:
    using TBrovixConnection::SetConnection;
};

class SearchTestDM : public TDM
{
public:
    std::unique_ptr<TBrovix3Connection> NewConnection() override { return std::make_unique<SearchTestConnection>(); }
    bool ConnectToDatabase() override
    {
        static_cast<SearchTestConnection *>(Connection())->SetConnection(makeConn(), QString(), crConnected);
        return true;
    }
};

class DemoDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        UsePrivateHome(home);
        dm = std::make_unique<SearchTestDM>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
    }
    void TearDown() override
    {
        if (!dm)
            return;
        if (dm->DBConnection() && dm->DBConnection()->InTransaction())
            dm->DBConnection()->Rollback();
        dm->FreeDictionary();
        dm->FreeConnection();
        dm.reset();
        FreeGlobalConfig();
    }
    // The demo client's id by its export code ("EX-2001" ...).
    static qint64 DemoClient(const std::string &ExportCode)
    {
        auto c = connectTestDb();
        return std::stoll(scalar(c.get(), "select client_id from clients where export_code = '" + ExportCode + "'"));
    }

    QTemporaryDir home;
    std::unique_ptr<SearchTestDM> dm;
};

} // namespace bvxtest

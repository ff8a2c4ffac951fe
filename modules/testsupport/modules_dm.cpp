/*
 * Runs a data module against the test database by overriding how its connection object is made and
 * how it connects, and gives the fixture its start and stop order. ConnectToDatabase and
 * SetConnectResult both cast Connection() to the type NewConnection creates, so CreateConnection
 * must come before either. TearDown rolls back open work while the connection still exists, then
 * frees the module and clears DM.
 */
#include "modules_dm.h"

#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/session.h"

#include "private_home.h"
#include "test_connection.h"

namespace bvxtest {
namespace {

class ModulesTestConnection : public TBrovix3Connection
{
public:
    using TBrovixConnection::SetConnection;
};

} // namespace

QString TModulesTestDM::GetRegistryKey() { return QStringLiteral("\\Software\\Korvald\\Brovix3\\ModulesTest"); }

QString TModulesTestDM::GetAppName() { return QStringLiteral("Brovix3.ModulesTest"); }

QString TModulesTestDM::GetMetadataResourceName() { return QStringLiteral("BROVIX_MODULES_XMB"); }

std::unique_ptr<TBrovix3Connection> TModulesTestDM::NewConnection()
{
    return std::make_unique<ModulesTestConnection>();
}

bool TModulesTestDM::ConnectToDatabase()
{
    static_cast<ModulesTestConnection *>(Connection())->SetConnection(makeConn(), QString(), crConnected);
    return true;
}

void TModulesTestDM::SetConnectResult(TConnectResult Result)
{
    // The session object stays the same; only the connection inside it and the reported result
    // change.
    static_cast<ModulesTestConnection *>(Connection())->SetConnection(makeConn(), QString(), Result);
}

void ModulesDatabaseTest::SetUp()
{
    ASSERT_TRUE(home.isValid());
    UsePrivateHome(home);
    dm = std::make_unique<TModulesTestDM>();
    DM = dm.get();
    dm->InitConfig();
    dm->CreateConnection();
    dm->LoadDictionary();
    ASSERT_TRUE(dm->ConnectToDatabase());
    dm->AfterConnect();
    TbvxGlobalParams::Reset();
    TbvxFeatures::Reset();
}

void ModulesDatabaseTest::TearDown()
{
    // googletest calls TearDown even after a failed ASSERT in SetUp, and an invalid home leaves dm
    // empty.
    if (!dm)
        return;
    if (dm->DBConnection() && dm->DBConnection()->InTransaction())
        dm->DBConnection()->Rollback();
    dm->FreeDictionary();
    dm->FreeConnection();
    dm.reset();
    DM = nullptr;
    FreeGlobalConfig();
}

} // namespace bvxtest

#pragma once
// A data module of the business modules alone, without a program: the core's data module over
// the modules' metadata (the resource BROVIX_MODULES_XMB of bvx_modules_test_xmb) and this test
// process's database, for the tests that show a module's screens as another program would.

#include "session/session.h"
#include "ui/data_module.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace bvxtest {

class TModulesTestDM : public TbvxDataModule
{
public:
    QString GetRegistryKey() override;
    QString GetAppName() override;
    QString GetMetadataResourceName() override;
    std::unique_ptr<TBrovix3Connection> NewConnection() override;
    bool ConnectToDatabase() override;
    // A new connection to the test database that says it came with the result, as a reconnect
    // to another database or as another user would.
    void SetConnectResult(TConnectResult Result);
};

// Starts TModulesTestDM for every test (in a private home) and stops it afterwards.
class ModulesDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QTemporaryDir home;
    std::unique_ptr<TModulesTestDM> dm;
};

} // namespace bvxtest

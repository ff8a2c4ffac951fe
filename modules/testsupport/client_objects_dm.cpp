// The data module of the client-object tests (see the header).
#include "client_objects_dm.h"

#include "data_module.h"

#include "billing/data/bill_making_routines.h"
#include "billing/data/debt_recalc_routines.h"
#include "notifications/notification_hooks.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"

#include "test_connection.h"

#include <memory>

namespace objtest {
namespace {

// The using-declaration in the public section makes SetConnection callable from TestDM, which has
// a ready database connection to hand over.
class TestConnection : public TBrovix3Connection
{
public:
    using TBrovixConnection::SetConnection;
};

class TestDM : public TDM
{
public:
    std::unique_ptr<TBrovix3Connection> NewConnection() override { return std::make_unique<TestConnection>(); }
    bool ConnectToDatabase() override
    {
        // The cast holds because NewConnection creates nothing but TestConnection, so
        // CreateConnection has to run before this.
        static_cast<TestConnection *>(Connection())->SetConnection(bvxtest::makeConn(), QString(), crConnected);
        return true;
    }
};

// Owner of the one module the functions below share; it is empty until StartDM and again after
// StopDM.
std::unique_ptr<TestDM> &Dm()
{
    static std::unique_ptr<TestDM> dm;
    return dm;
}

} // namespace

void StartDM()
{
    auto &dm = Dm();
    dm = std::make_unique<TestDM>();
    DM = dm.get();
    dm->InitConfig();
    dm->CreateConnection();
    dm->LoadDictionary();
    dm->ConnectToDatabase();
    dm->AfterConnect();
    TbvxGlobalParams::Reset();
    TbvxFeatures::Reset();
    // The cards' notification pages, the documents' making and the debtors' recalculation, as
    // the programs register them at their start.
    RegisterNotificationHooks();
    RegisterBillMaking();
    RegisterDebtRecalc();
}

void StopDM()
{
    auto &dm = Dm();
    // A second call, or one without StartDM, ends here.
    if (!dm)
        return;
    if (dm->DBConnection() && dm->DBConnection()->InTransaction())
        dm->DBConnection()->Rollback();
    dm->FreeDictionary();
    dm->FreeConnection();
    dm.reset();
    // DM does not own the module, so it would dangle if it kept its value after the reset.
    DM = nullptr;
    FreeGlobalConfig();
}

void SetRebillAnswer(bool Confirm)
{
    // Replaces the check on the live module, so StartDM must come first and a restart drops the
    // answer. Confirm is captured by value and the arguments are ignored.
    Dm()->StartAutoRebill = [Confirm](QObject *, TAutoRebillEntityType, qint64, TAutoRebillObj, bool, TDateTime,
                                      const QString &) { return Confirm ? arrOk : arrCancel; };
}

void ResetCaches()
{
    TbvxPermissions::Reset();
}

} // namespace objtest

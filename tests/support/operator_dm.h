// A program's data module connected as the demo operator "ivanov", as the programs' walks log in.
#pragma once

#include "base/global_config.h"
#include "session/session.h"
#include "test_connection.h"

#include <memory>

namespace bvxtest {

class TOperatorConnection : public TBrovix3Connection
{
public:
    using TBrovixConnection::SetConnection;
};

template <class DM>
class TOperatorDM : public DM
{
public:
    std::unique_ptr<TBrovix3Connection> NewConnection() override { return std::make_unique<TOperatorConnection>(); }
    bool ConnectToDatabase() override
    {
        // Hundreds of the suite's tests log in as this operator at once, under one connection limit:
        // their exports run in one worker, so that no test's workers keep another test from logging in.
        if (TGlobalConfig *cfg = GlobalConfig())
            cfg->WriteInteger(QStringLiteral("billpacks"), QStringLiteral("workers"), 1);
        auto c = makeIdleConn();
        c->SetUser(QStringLiteral("ivanov"));
        c->SetPassword(QStringLiteral("Ivanov2026"));
        c->Connect();
        // The rights are the operator's own, as after a real login: the server decides them by his
        // groups, and nobody's groups grant nothing.
        const QVariant id = c->Select(QStringLiteral("select personal_id from personal where user_login = 'IVANOV'"),
                                      QVariantList());
        auto *conn = static_cast<TOperatorConnection *>(this->Connection());
        conn->SetConnection(std::move(c), QString(), crConnected);
        if (conn->UserInfo() && id.isValid())
            conn->UserInfo()->ID = qint32(id.toLongLong());
        return true;
    }
};

} // namespace bvxtest

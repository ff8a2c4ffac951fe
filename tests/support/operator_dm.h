// A program's data module connected as the demo operator "ivanov", as the programs' walks log in.
#pragma once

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
        auto c = makeIdleConn();
        c->SetUser(QStringLiteral("ivanov"));
        c->SetPassword(QStringLiteral("Ivanov2026"));
        c->Connect();
        static_cast<TOperatorConnection *>(this->Connection())->SetConnection(std::move(c), QString(), crConnected);
        return true;
    }
};

} // namespace bvxtest

#pragma once
// A connection of the product's own kind to this test process's database, connected.
#include "base/ora_connection.h"
#include "testdb.h"

#include <memory>

namespace bvxtest {

inline std::unique_ptr<TbvxOraConnection> makeConn()
{
    auto c = std::make_unique<TbvxOraConnection>();
    c->SetDatabase(QString::fromStdString(testHost()) + u'/' + QString::fromStdString(testDatabaseName()));
    c->SetLoginPrompt(lmNone);
    c->Connect();
    return c;
}

} // namespace bvxtest

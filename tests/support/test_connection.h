#pragma once
// A connection of the product's own kind to this test process's database, and the one-line
// statement the database tests set their tables up with.
#include "base/ora_connection.h"
#include "testdb.h"

#include <memory>

namespace bvxtest {

// This test process's database as a connection's Database: "host/database".
inline QString testDatabaseText()
{
    return QString::fromStdString(testHost()) + u'/' + QString::fromStdString(testDatabaseName());
}

// Set up for the test database, not connected yet.
inline std::unique_ptr<TbvxOraConnection> makeIdleConn()
{
    auto c = std::make_unique<TbvxOraConnection>();
    c->SetDatabase(testDatabaseText());
    c->SetLoginPrompt(lmNone);
    return c;
}

// Connected; fetchRows, when given, is the number of rows fetched at a time.
inline std::unique_ptr<TbvxOraConnection> makeConn(int fetchRows = 0)
{
    auto c = makeIdleConn();
    if (fetchRows > 0)
        c->SetParamValue(QStringLiteral("fetchrows"), QString::number(fetchRows));
    c->Connect();
    return c;
}

// Runs a statement without binds (no commit).
inline void execute(TbuDBConnection &c, const QString &sql)
{
    c.Execute(sql, {}, static_cast<TbuBindVariables *>(nullptr));
}

} // namespace bvxtest

#pragma once
// The OCI-like layer's own service on this test process's database.
#include "oci/oci_service.h"
#include "testdb.h"

#include <memory>

namespace bvxtest {

inline TOciConnectParams ociTestParams(const QString &applicationName)
{
    TOciConnectParams p;
    p.Host = QString::fromStdString(testHost());
    p.Database = QString::fromStdString(testDatabaseName());
    p.ApplicationName = applicationName;
    return p;
}

// Connected, with the application name the server sees.
inline std::unique_ptr<TOciService> connectOci(const QString &applicationName)
{
    auto s = std::make_unique<TOciService>();
    s->Connect(ociTestParams(applicationName));
    return s;
}

} // namespace bvxtest

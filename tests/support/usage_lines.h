#pragma once
// Usage-record lines handed to the loader as its COPY does: one raw line per row under a new
// load id, which is returned (bvx_billing.begin_load); throws with the server's message.

#include <libpq-fe.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "testdb.h"

namespace bvxtest {

inline std::string copyUsageLines(PGconn *c, const std::vector<std::string> &lines)
{
    const std::string id = scalar(c, "select bvx_billing.begin_load()");
    PGresultPtr r(PQexec(c, "copy bvx_billing.file_lines (raw) from stdin with (format csv, delimiter E'\\x01', "
                            "quote E'\\x02')"));
    if (PQresultStatus(r.get()) != PGRES_COPY_IN)
        throw std::runtime_error(PQerrorMessage(c));
    for (const std::string &l : lines) {
        const std::string row = l + "\n";
        PQputCopyData(c, row.data(), static_cast<int>(row.size()));
    }
    PQputCopyEnd(c, nullptr);
    PGresultPtr end(PQgetResult(c));
    if (PQresultStatus(end.get()) != PGRES_COMMAND_OK)
        throw std::runtime_error(PQerrorMessage(c));
    while (PGresult *x = PQgetResult(c))
        PQclear(x);
    return id;
}

} // namespace bvxtest

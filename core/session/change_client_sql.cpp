/*
 * Keeps one process-wide TChangeClientSql that a setter replaces as a whole and a getter exposes
 * by reference.
 */
#include "session/change_client_sql.h"

#include <utility>

namespace {

TChangeClientSql &Current()
{
    static TChangeClientSql S;
    return S;
}

} // namespace

void SetChangeClientSql(TChangeClientSql ASql)
{
    // Both members are replaced together, and references handed out earlier by ChangeClientSql see
    // the new values.
    Current() = std::move(ASql);
}

const TChangeClientSql &ChangeClientSql()
{
    return Current();
}

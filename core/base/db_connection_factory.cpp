// The one place that names the implementations of TbuDBConnection.

#include "base/db_connection.h"
#include "base/ora_connection.h"

std::unique_ptr<TbuDBConnection> CreateDBConnection(const QString &)
{
    return std::make_unique<TbvxOraConnection>();
}

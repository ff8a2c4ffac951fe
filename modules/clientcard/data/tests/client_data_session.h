#pragma once
// A session connected to this test process's database, with the modules' metadata loaded into
// its container database: what the client card's routines run on, without a data module or a
// window.
#include "modules_session.h"

#include "session/global_params.h"

#include "testdb.h"

#include <string>

class ClientDataSession : public TModulesSession
{
public:
    ClientDataSession() : TModulesSession(QStringLiteral("bxClients")) {}
};

namespace clientdata {

// Runs statements on a connection of their own, committed.
inline void Sql(const std::string &s)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), s);
}

// Sets a global parameter (made when missing) and drops the cached values.
inline void Param(const std::string &code, const std::string &value)
{
    Sql("delete from global_params where param_code = '" + code + "'; delete from parameter_types where param_code = '"
        + code + "'; insert into parameter_types (param_code, param_category_id, name) select '" + code
        + "', param_category_id, 'x' from parameter_categories where code = 'SYSTEM';"
          " insert into global_params (param_code, value) values ('" + code + "', '" + value + "');");
    TbvxGlobalParams::Reset();
}

} // namespace clientdata

#pragma once
// A session connected to this test process's database, with the clients program's compiled
// metadata (the resource ":/BROVIX_XMB") loaded into its container database: what the client
// card's routines run on, without a data module or a window.
#include "base/ora_connection.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "containers/metadata_source.h"
#include "session/global_params.h"
#include "session/session.h"

#include "test_connection.h"
#include "testdb.h"

#include <string>

class ClientDataSession : public TBrovix3Connection
{
public:
    ClientDataSession() : TBrovix3Connection({QStringLiteral("bxClients")})
    {
        SetConnection(bvxtest::makeConn(), QString(), crConnected);
        // The containers keep pointers into the document: it lives as long as they do.
        FDoc = LoadMetadataDocument(TMetadataSourceOptions{});
        LoadSchemeDefinition(FDoc.get(), Database(), true, false, QString());
        LoadPreloadedData(FDoc.get(), Database(), QString());
        TbvxGlobalParams::Reset();
    }
    ~ClientDataSession() override
    {
        if (DB() && DB()->Connected() && DB()->InTransaction())
            DB()->Rollback();
    }

private:
    std::unique_ptr<TbuXMLDocument> FDoc;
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

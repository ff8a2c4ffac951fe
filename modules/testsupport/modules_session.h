#pragma once
// A session over this test process's database with the modules' own metadata (the resource
// ":/BROVIX_MODULES_XMB" of bvx_modules_test_xmb) in its container database, and no data module
// or window: what the routines of the modules' data/ run on.
#include "base/ora_connection.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "containers/metadata_source.h"
#include "session/global_params.h"
#include "session/session.h"

#include "test_connection.h"
#include "testdb.h"

#include <QCoreApplication>

#include <memory>

class TModulesSession : public TBrovix3Connection
{
public:
    explicit TModulesSession(const QString &Program = QStringLiteral("bxTest"))
        : TBrovix3Connection({Program})
    {
        SetConnection(bvxtest::makeConn(), QString(), crConnected);
        TMetadataSourceOptions options;
        options.ExecutablePath = QCoreApplication::applicationFilePath();
        options.ResourceName = QStringLiteral("BROVIX_MODULES_XMB");
        // The containers keep pointers into the document: it lives as long as they do.
        FDoc = LoadMetadataDocument(options);
        LoadSchemeDefinition(FDoc.get(), Database(), true, false, QString());
        LoadPreloadedData(FDoc.get(), Database(), QString());
        TbvxGlobalParams::Reset();
    }
    ~TModulesSession() override
    {
        if (DB() && DB()->Connected() && DB()->InTransaction())
            DB()->Rollback();
    }

private:
    std::unique_ptr<TbuXMLDocument> FDoc;
};

#pragma once
// A session over this test process's database with the clients program's containers in its
// container database, and no data module: what the routines of the modules' data/ run on.
// Link bvx_clients_test_xmb for the compiled metadata.
#include "base/ora_connection.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "containers/metadata_source.h"
#include "session/session.h"

#include "test_connection.h"
#include "testdb.h"

#include <QCoreApplication>

#include <memory>
#include <string>

class TRoutinesSession : public TBrovix3Connection
{
public:
    TRoutinesSession() : TBrovix3Connection({QStringLiteral("bxTest")})
    {
        SetConnection(bvxtest::makeConn(), QString(), crConnected);
        TMetadataSourceOptions options;
        options.ExecutablePath = QCoreApplication::applicationFilePath();
        // The containers keep pointers into the document: it lives as long as they do.
        FDoc = LoadMetadataDocument(options);
        LoadSchemeDefinition(FDoc.get(), Database(), true, false, QString());
        LoadPreloadedData(FDoc.get(), Database(), QString());
    }
    ~TRoutinesSession() override
    {
        if (DB() && DB()->Connected() && DB()->InTransaction())
            DB()->Rollback();
    }

private:
    std::unique_ptr<TbuXMLDocument> FDoc;
};

#pragma once
// A session connected to this test process's database, with the core metadata's containers,
// procedures and functions in its container database: what the data module's services run on.
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "containers/xml_text_reader.h"
#include "session/session.h"
#include "test_connection.h"
#include "testdb.h"

class CoreSession : public TBrovix3Connection
{
public:
    CoreSession() : TBrovix3Connection({QStringLiteral("bxTest")})
    {
        SetConnection(bvxtest::makeConn(), QString(), crConnected);
        // The containers keep pointers into the document: it lives as long as they do.
        FDoc = LoadXMLFile(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/metadata/core.xml"), true);
        LoadSchemeDefinition(FDoc.get(), Database(), true, false, QString());
        LoadPreloadedData(FDoc.get(), Database(), QString());
    }
    ~CoreSession() override
    {
        if (DB() && DB()->Connected())
            DB()->Rollback();
    }

private:
    std::unique_ptr<TbuXMLDocument> FDoc;
};

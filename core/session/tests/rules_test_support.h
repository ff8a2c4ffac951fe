#pragma once
// A connection to the test database and the core metadata's container database, set as the one
// the rule services read, with every rule cache cleared.
#include <gtest/gtest.h>

#include "base/db_metainfo.h"
#include "base/ora_connection.h"
#include "base/xml_document.h"
#include "containers/calc_fields.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "containers/xml_text_reader.h"
#include "session/features.h"
#include "session/global_params.h"
#include "testdb.h"

class RulesDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        conn = std::make_unique<TbvxOraConnection>();
        conn->SetDatabase(QString::fromStdString(bvxtest::testHost()) + u'/'
                          + QString::fromStdString(bvxtest::testDatabaseName()));
        conn->SetLoginPrompt(lmNone);
        conn->Connect();
        db = std::make_unique<TbuDatabase>(conn.get());
        // The containers keep pointers into the document: it lives as long as they do.
        doc = LoadXMLFile(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/metadata/core.xml"), true);
        RegisterStdCalcFields(db.get());
        LoadSchemeDefinition(doc.get(), db.get(), true, false, QString());
        LoadPreloadedData(doc.get(), db.get(), QString());
        SetRulesDatabase(db.get());
        ResetAll();
    }
    void TearDown() override
    {
        conn->Rollback();
        SetRulesDatabase(nullptr);
        TbvxGlobalParams::AllowEdit() = nullptr;
    }
    static void ResetAll()
    {
        TbvxFeatures::Reset();
        TbvxSecure::Reset();
        TbvxDeprecated::Reset();
        TbvxGlobalParams::Reset();
    }
    void Sql(const QString &Text) { conn->Execute(Text, {}, static_cast<TbuBindVariables *>(nullptr)); }
    QString Scalar(const QString &Text)
    {
        return conn->Select(Text, static_cast<TbuBindVariables *>(nullptr)).toString();
    }

    std::unique_ptr<TbuXMLDocument> doc;
    std::unique_ptr<TbvxOraConnection> conn;
    std::unique_ptr<TbuDatabase> db;
};

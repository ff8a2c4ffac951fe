// metadata/core.xml against the real database: the dictionary builder makes the container database,
// the generated bindings bind it, and every core container loads through its own SQL.
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "cont_def.h"
#include "containers/calc_fields.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/dictionary_builder.h"
#include "containers/record_sets.h"
#include "containers/xml_text_reader.h"
#include "testdb.h"

TEST(CoreMetadata, EveryCoreContainerLoadsFromTheDatabase)
{
    std::unique_ptr<TbuXMLDocument> doc = LoadXMLFile(QStringLiteral(XMBC_CORE_XML), true);
    TbuDatabase db;
    RegisterStdCalcFields(&db);
    LoadSchemeDefinition(doc.get(), &db, true, false, QString());
    LoadPreloadedData(doc.get(), &db, QString());

    TbvxOraConnection conn;
    conn.SetDatabase(QString::fromStdString(bvxtest::testHost()) + QLatin1Char('/')
                     + QString::fromStdString(bvxtest::testDatabaseName()));
    conn.SetLoginPrompt(lmNone);
    conn.SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("500"));
    conn.Connect();
    db.SetDBConnection(&conn);

    TDBDefinition bindings(&db);

    ASSERT_GT(db.Count(), 0);
    for (int i = 0; i < db.Count(); ++i) {
        TbuDataContainer *c = db.Items(i);
        SCOPED_TRACE(c->Name().toStdString());
        // Preloaded containers hold their rows from the document and have no SQL of their own.
        if (c->Name() == QLatin1String("objects_features")) {
            EXPECT_GT(c->Records()->Count(), 0);
            continue;
        }
        // The rights are read for one staff member and one program, as the rights service binds them.
        if (c->Name() == QLatin1String("user_permissions")) {
            c->BindVariables()->Add(QStringLiteral("pid"), QVariant(1));
            c->BindVariables()->Add(QStringLiteral("aid"), QVariant(1));
        }
        EXPECT_NO_THROW(c->SQLCheckUp()) << c->Name().toStdString();
        EXPECT_FALSE(c->IsIgnored()) << "the schema lacks what " << c->Name().toStdString() << " reads";
    }
    db.SetDBConnection(nullptr);
}

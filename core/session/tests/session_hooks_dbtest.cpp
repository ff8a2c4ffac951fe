// What the session joins when a program starts: fields ask it whether multi-language data is
// on, and the calculated kinds read its global parameters and the data module's containers.
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "base/xml_document.h"
#include "containers/calc_fields.h"
#include "containers/container_database.h"
#include "containers/data_dictionary.h"
#include "containers/dictionary_builder.h"
#include "containers/fields.h"
#include "containers/xml_text_reader.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/multilanguage.h"
#include "session/session.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// Connects in its constructor, so as a fixture member the session is online before SetUp runs. The
// argument list holds just a program name, so no command-line option takes part.
class TestSession : public TBrovix3Connection
{
public:
    TestSession() : TBrovix3Connection(QStringList{QStringLiteral("test")})
    {
        // SetConnection comes first because the lines below reach the connection through DB(). The
        // link itself is opened at the end, once the database and the prompt mode are set.
        SetConnection(std::make_unique<TbvxOraConnection>(), QString(), crConnected);
        DB()->SetDatabase(QString::fromStdString(testHost() + "/" + testDatabaseName()));
        DB()->SetLoginPrompt(lmNone);
        DB()->Connect();
    }
};

class SessionHooks : public ::testing::Test
{
protected:
    TestSession session; // the first session of the process: the current one
    // Kept as a member, so the parsed metadata lives through the test body and is released before
    // session, which is declared above it.
    std::unique_ptr<TbuXMLDocument> doc;

    void SetUp() override
    {
        // A session left alive by an earlier test would still be the current one, and this pointer
        // would not match.
        ASSERT_EQ(CurrentConnection(), &session);
        doc = LoadXMLFile(QString::fromStdString(sourceDir()) + QStringLiteral("/metadata/core.xml"), true);
        LoadSchemeDefinition(doc.get(), session.Database(), true, false, QString());
        LoadPreloadedData(doc.get(), session.Database(), QString());
        // These three are reached through static calls and can outlast a test, so they are reset
        // to keep values that an earlier test changed and rolled back out of this one.
        TbvxFeatures::Reset();
        TbvxGlobalParams::Reset();
        TbvxMUD::Reset();
    }
    // Takes back the test's rows, temporary tables and procedure in one go, as PostgreSQL rolls
    // back DDL together with data.
    void TearDown() override { session.DB()->Rollback(); }
    // The cast gives the null a type, so that overload resolution settles on the TbuBindVariables
    // form of Execute.
    void Sql(const QString &Text) { session.DB()->Execute(Text, {}, static_cast<TbuBindVariables *>(nullptr)); }
};

} // namespace

TEST_F(SessionHooks, ALocalizableFieldShowsTheTextOfTheUsersLanguage)
{
    Sql(QStringLiteral("update client_side_features set value = '1' where name = 'LOCALIZABLE'"));
    TbvxMUD::SetCurrentLangCode(QStringLiteral("English"));
    TbuDataContainer *c = session.Database()->CreateContainer(QStringLiteral("hook_texts"), QString());
    TbuField *text = c->CreateField(QStringLiteral("txt"), fkData, ftuString, ffuLocalizable);
    TbuRecord r = c->CreateRecord();
    text->SetAsString(r, QStringLiteral(R"({"ru":"Тариф","en":"Tariff"})"));
    c->AddRecord(r);
    EXPECT_EQ(text->AsDisplay(r), QStringLiteral("Tariff"));

    // Switched off in the database, the value is shown as it is.
    Sql(QStringLiteral("update client_side_features set value = '0' where name = 'LOCALIZABLE'"));
    // The update alone is not enough: both are reset so that the next AsDisplay starts from the
    // new row instead of the earlier answer.
    TbvxFeatures::Reset();
    TbvxMUD::Reset();
    EXPECT_EQ(text->AsDisplay(r), QStringLiteral(R"({"ru":"Тариф","en":"Tariff"})"));
    // The language is set through a static call as well, so it is not left at English for the
    // tests that follow.
    TbvxMUD::SetCurrentLangCode(QStringLiteral("Russian"));
}

TEST_F(SessionHooks, CalculatedKindsReadGlobalParametersAndLoadedContainers)
{
    // Adds the parameter type where the database lacks it and does nothing where it exists. The
    // SYSTEM category must be there, or the select yields no row.
    Sql(QStringLiteral("insert into parameter_types (param_code, param_category_id, name) select 'ext_delimiter', "
                       "c.param_category_id, 'Разделитель номера' from parameter_categories c where c.code = 'SYSTEM' "
                       "and not exists (select 1 from parameter_types where param_code = 'ext_delimiter')"));
    Sql(QStringLiteral("insert into global_params (param_code, value) values ('ext_delimiter', '#')"));
    TbuDataContainer *c = session.Database()->CreateContainer(QStringLiteral("hook_phones"), QString());
    TbuField *phone = c->CreateField(QStringLiteral("phone"), fkData, ftuString);
    const TCalcFieldDefinition *def = session.Database()->FindCalcFieldDef(QStringLiteral("ext_split"));
    ASSERT_NE(def, nullptr);
    // The definition works as a factory. The new field belongs to this pointer until
    // AddCustomField takes it over, so afterwards it is reached through the raw pointer ext.
    std::unique_ptr<TbuCalcField> calc = def->FieldClass(c, QStringLiteral("ext"), ftuString);
    calc->SetCalcParams(QStringLiteral("phone,2"));
    TbuField *ext = c->AddCustomField(std::move(calc));
    static_cast<TbuCalcField *>(ext)->Init();
    TbuRecord r = c->CreateRecord();
    phone->SetAsString(r, QStringLiteral("5551234#77:8"));
    c->AddRecord(r);
    // With '#' as the delimiter, "5551234#77:8" gives what follows it, "77:8"; the colon does not
    // split the number.
    EXPECT_EQ(ext->AsString(r), QStringLiteral("77:8"));

    // A container of the data module comes loaded.
    ASSERT_TRUE(CalcFieldSettings().LoadedContainer);
    // The hook must return the very object the database owns, filled with rows, although no line
    // of this test loads it.
    TbuDataContainer *langs = CalcFieldSettings().LoadedContainer(session.Database(), QStringLiteral("langs"));
    ASSERT_EQ(langs, session.Database()->GetContainer(QStringLiteral("langs")));
    EXPECT_GT(langs->Records()->RecordCount(), 0);
}

TEST_F(SessionHooks, TheViewDictionaryReadsTheSessionsContainers)
{
    EXPECT_EQ(TbvxDataDictionary::DataBase(), session.Database());
    // A described view with an apply procedure: a container's post runs it.
    Sql(QStringLiteral("create temp table sl_probe (id bigint primary key, name varchar(20))"));
    Sql(QStringLiteral("create temp table sl_probe_log (n integer)"));
    // PostgreSQL does not search the temporary schema for routine names, so apply_proc below has
    // to spell out the pg_temp prefix.
    Sql(QStringLiteral("create procedure pg_temp.sl_probe_apply() language sql as "
                       "$$ insert into sl_probe_log values (1) $$"));
    Sql(QStringLiteral("insert into dd_views (synonym_name, uk_column, apply_proc, caption) "
                       "values ('SL_PROBE', 'ID', 'pg_temp.sl_probe_apply', 'Пробы')"));
    TbuRecord view = nullptr;
    // The row was stored as SL_PROBE and is found as sl_probe, so the lookup does not depend on
    // case.
    ASSERT_TRUE(TbvxDataDictionary::FindView(QStringLiteral("sl_probe"), view));
    EXPECT_EQ(TbvxDataDictionary::ViewText(view, "caption"), QStringLiteral("Пробы"));

    TbuDataContainer *c = session.Database()->CreateContainer(QStringLiteral("sl_probe"), QStringLiteral("sl_probe"));
    TbuField *id = c->CreateField(QStringLiteral("id"), fkData, ftuInteger, ffuPrimaryKey, QStringLiteral("id"));
    TbuField *name = c->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("name"));
    TbuRecord r = c->CreateRecord();
    id->SetAsInt64(r, 7);
    name->SetAsString(r, QStringLiteral("a"));
    // The posted record joins the container, which frees it.
    c->SQLInsertRecord(r, {});
    // The procedure adds one row per run, so 1 means that a single post ran it once; 0 would mean
    // it was not called.
    EXPECT_EQ(session.DB()->Select(QStringLiteral("select count(*) from sl_probe_log"), QVariantList{}).toInt(), 1);
}

// Uses no fixture, because the fixture's own session would be the first one and would hold the
// dictionary.
TEST(SessionDictionary, GoesWithTheSessionThatSetIt)
{
    ASSERT_EQ(CurrentConnection(), nullptr);
    {
        TBrovix3Connection session(QStringList{QStringLiteral("test")});
        EXPECT_EQ(TbvxDataDictionary::DataBase(), session.Database());
        // A second session leaves the first one's dictionary alone.
        TBrovix3Connection other(QStringList{QStringLiteral("test")});
        EXPECT_EQ(TbvxDataDictionary::DataBase(), session.Database());
    }
    // Locals go in reverse order, other before session, so the dictionary is emptied by the end of
    // the session that set it.
    EXPECT_EQ(TbvxDataDictionary::DataBase(), nullptr);
}

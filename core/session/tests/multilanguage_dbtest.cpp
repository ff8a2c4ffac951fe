// Multilanguage values against the languages of the test database (ru first, then en).
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "containers/calc_fields.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "containers/xml_text_reader.h"
#include "session/multilanguage.h"
#include "session/permissions.h"
#include "test_connection.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// Checks how values that hold one text per language are read, converted and cached. Set-up loads
// the scheme into a database object, makes it the rules source, and installs the switch and the
// current language. These are static settings that point into the fixture, so tear-down takes them
// back before its members are destroyed. The tests then pick a text by language, with fallbacks,
// and turn JSON into memo lines and back.
struct MUD : ::testing::Test
{
    // Declared before the database, which is built on this connection and must be destroyed first.
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
    TbuDatabase db{conn.get()};
    std::unique_ptr<TbuXMLDocument> doc;
    TbvxRulesSource source;
    // The switch handler reads this through the fixture, so a test can turn it off after set-up.
    bool localizable = true;

    void SetUp() override
    {
        RegisterStdCalcFields(&db);
        doc = LoadXMLFile(QString::fromStdString(sourceDir()) + QStringLiteral("/metadata/core.xml"), true);
        LoadSchemeDefinition(doc.get(), &db, true, false, QString());
        source.Database = &db;
        SetRulesSource(&source);
        TbvxMUD::LocalizableSwitch() = [this] { return localizable; };
        TbvxMUD::SetCurrentLangCode(QStringLiteral("Russian"));
    }
    void TearDown() override
    {
        TbvxMUD::Reset();
        TbvxMUD::LocalizableSwitch() = nullptr;
        TbvxMUD::SetCurrentLangCode(QStringLiteral("Russian"));
        SetRulesSource(nullptr);
    }
};

const QString kBoth = QStringLiteral(R"({"ru":"Тариф","en":"Tariff"})");
const QString kEnOnly = QStringLiteral(R"({"en":"Tariff"})");

} // namespace

TEST_F(MUD, SwitchedOffLeavesValuesAlone)
{
    localizable = false;
    EXPECT_FALSE(TbvxMUD::Enabled());
    EXPECT_EQ(TbvxMUD::LocalizeDef(kBoth), kBoth);
    // The language set in SetUp is not reported while the switch is off.
    EXPECT_TRUE(TbvxMUD::GetCurrentLangCode().isEmpty());
    EXPECT_TRUE(TbvxMUD::LangCodeToLC(QStringLiteral("Russian")).isEmpty());
}

TEST_F(MUD, LocalizeDefFallsBackByPriority)
{
    EXPECT_EQ(TbvxMUD::GetCurrentLangCode(), QStringLiteral("Russian"));
    EXPECT_EQ(TbvxMUD::LangCodeToLC(QStringLiteral("English")), QStringLiteral("en"));
    EXPECT_EQ(TbvxMUD::LangCodeToUC(QStringLiteral("English")), QStringLiteral("EN"));
    EXPECT_EQ(TbvxMUD::LocalizeDef(kBoth), QStringLiteral("Тариф"));
    EXPECT_EQ(TbvxMUD::LocalizeDef(kEnOnly), QStringLiteral("Tariff")); // ru missing
    EXPECT_EQ(TbvxMUD::LocalizeDef(QStringLiteral("plain")), QStringLiteral("plain"));
    TbvxMUD::SetCurrentLangCode(QStringLiteral("English"));
    EXPECT_EQ(TbvxMUD::LocalizeDef(kBoth), QStringLiteral("Tariff"));
    // The chosen language is missing here, so the other installed one is used.
    EXPECT_EQ(TbvxMUD::LocalizeDef(QStringLiteral(R"({"ru":"Тариф"})")), QStringLiteral("Тариф"));
    // Escaped double quotes come back plain.
    EXPECT_EQ(TbvxMUD::LocalizeDef(QStringLiteral(R"({"en":"the \"Base\" plan"})")),
              QStringLiteral("the \"Base\" plan"));
    // A language not in langs: every language, one line each.
    TbvxMUD::SetCurrentLangCode(QStringLiteral("Klingon"));
    // The missing Russian text still gets its line, with nothing after the colon.
    EXPECT_EQ(TbvxMUD::LocalizeDef(kEnOnly), QStringLiteral("ru:\r\nen:Tariff"));
}

TEST_F(MUD, ExtractAndLocalize)
{
    // Extract keeps the language prefix, unlike LocalizeDef, which returns the bare text.
    EXPECT_EQ(TbvxMUD::Extract(QStringLiteral("en"), kBoth), QStringLiteral("en:Tariff"));
    EXPECT_TRUE(TbvxMUD::Extract(QStringLiteral("ru"), kEnOnly).isEmpty());
    EXPECT_TRUE(TbvxMUD::Extract(QStringLiteral("de"), kBoth).isEmpty()); // not installed
    // Localize has no fallback to another language: when the one asked for is not installed or has
    // no text, the whole value comes back unchanged.
    EXPECT_EQ(TbvxMUD::Localize(QStringLiteral("de"), kBoth), kBoth);
    EXPECT_EQ(TbvxMUD::Localize(QStringLiteral("ru"), kEnOnly), kEnOnly);
}

TEST_F(MUD, MemoLinesAndJSON)
{
    EXPECT_EQ(TbvxMUD::JSONToMemo(kEnOnly), QStringLiteral("ru:\r\nen:Tariff"));
    EXPECT_EQ(TbvxMUD::JSONToMemo(QString()), QString());
    EXPECT_EQ(TbvxMUD::JSONToMemo(QStringLiteral("plain")), QStringLiteral("plain"));
    // No installed language is among the members, so the text is returned as it came.
    EXPECT_EQ(TbvxMUD::JSONToMemo(QStringLiteral(R"({"de":"x"})")), QStringLiteral(R"({"de":"x"})"));
    // A member that is not a string raises an error instead of being converted.
    EXPECT_THROW(TbvxMUD::JSONToMemo(QStringLiteral(R"({"ru":1})")), Exception);

    // Names without regard to case, members in language order, quotes escaped.
    const QString json = TbvxMUD::MemoToJSON(QStringLiteral("EN:say \"hi\"\r\nru:Привет: мир"));
    // Only the first colon of a line ends the language name, so the one inside the Russian text
    // survives.
    EXPECT_EQ(json, QStringLiteral(R"({"ru":"Привет: мир","en":"say \"hi\""})"));
    EXPECT_EQ(TbvxMUD::LocalizeDef(json), QStringLiteral("Привет: мир"));
    // The way back gives an orderly memo and not the original one: names in lower case, Russian
    // first.
    EXPECT_EQ(TbvxMUD::JSONToMemo(json), QStringLiteral("ru:Привет: мир\r\nen:say \"hi\""));
    // Lines that name no installed language are not converted at all.
    EXPECT_EQ(TbvxMUD::MemoToJSON(QStringLiteral("de:x\r\nfr:y")), QStringLiteral("de:x\r\nfr:y"));
}

TEST_F(MUD, ResetReadsTheLanguagesAgain)
{
    // This lookup reads the languages while German is still missing, so the new row counts only
    // after Reset.
    EXPECT_TRUE(TbvxMUD::LangCodeToLC(QStringLiteral("German")).isEmpty());
    conn->Execute(QStringLiteral("insert into langs (uc, lc, code, name, priority) values ('DE', 'de', 'German', 'Deutsch', 3)"),
                  {}, static_cast<TbuBindVariables *>(nullptr));
    TbvxMUD::Reset();
    EXPECT_EQ(TbvxMUD::LangCodeToLC(QStringLiteral("German")), QStringLiteral("de"));
    EXPECT_EQ(TbvxMUD::Extract(QStringLiteral("de"), QStringLiteral(R"({"de":"Tarif"})")), QStringLiteral("de:Tarif"));
}

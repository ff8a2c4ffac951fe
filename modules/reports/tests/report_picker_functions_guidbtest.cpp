// The pickers as a report script calls them over the test database: the var arguments filled on
// OK with plain keys (several call types joined by ",", a code with a quote as it is), left as
// they came on Cancel, a contract asked for a client id that is no number, the error of an empty
// choice reaching the script, and the pickers listed in the designer's "Brovix" category.
#include "reports/report_picker_functions.h"

#include "parameters/tree_picker.h"

#include "base/global_config.h"
#include "base/ora_connection.h"
#include "containers/calc_fields.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/dictionary_builder.h"
#include "containers/fields.h"
#include "containers/xml_text_reader.h"
#include "report/report_bindings.h"
#include "report/report_engine.h"
#include "reports/data/report_components.h"
#include "reports/data/report_script_bindings.h"
#include "treegrid/virtual_string_tree.h"

#include "private_home.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Builds the scheme over one connection, hands it to the pickers as their database and adds rows
// of its own, then rolls the connection back in TearDown. The member order matters: db holds a raw
// pointer to conn, so conn is declared first and destroyed last.
class ReportPickers : public ::testing::Test
{
protected:
    QTemporaryDir Home;
    std::unique_ptr<TbvxOraConnection> conn = bvxtest::makeConn();
    std::unique_ptr<TbuDatabase> db;
    std::unique_ptr<TbuXMLDocument> xml;

    void SetUp() override
    {
        // The private home has to be in place before the configuration is created on the next
        // line.
        bvxtest::UsePrivateHome(Home);
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test")).RegisterSection("Forms", stMemory, {});
        db = std::make_unique<TbuDatabase>(conn.get());
        RegisterStdCalcFields(db.get());
        xml = LoadXMLFile(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/metadata/core.xml"), true);
        LoadSchemeDefinition(xml.get(), db.get(), true, false, QString());
        // The pickers keep using this database until TearDown passes null, which is why it is set
        // before any script runs.
        SetPickersDatabase(db.get());
        // Only when the loaded scheme has no such container is one made here, with just the key
        // and the name, so an existing definition is never duplicated.
        if (!db->FindContainer(QStringLiteral("wire_operators"))) {
            TbuDataContainer *C = db->CreateContainer(QStringLiteral("wire_operators"), QStringLiteral("wire_operators"));
            C->SetCaption(QStringLiteral("wire_operators|wire_operators"));
            C->CreateField(QStringLiteral("wire_operator_id"), fkData, ftuInt64, TbuFieldOptions(ffuPrimaryKey),
                           QStringLiteral("wire_operator_id"));
            C->CreateField(QStringLiteral("name"), fkData, ftuWideString, TbuFieldOptions(), QStringLiteral("name"));
        }
        RegisterReportsBindings();
        RegisterPickerFunctions();
        // The call types overwrite the names of rows already there, because Answer finds rows by
        // these exact texts. In SQL the literal '''' is a single quote character, so one call type
        // has the code '.
        for (const char *S :
             {"insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing",
              "insert into call_types (service_class, call_type, name) values ('T', '1', 'Местные'), ('T', '''', "
              "'Кавычка'), ('T', '4', 'Международные') on conflict (service_class, call_type) do update set name = "
              "excluded.name",
              "insert into wire_operators (wire_operator_id, name) values (900001, 'Оператор А'), (900002, 'Оператор Б')"})
            bvxtest::execute(*conn, QString::fromUtf8(S));
    }
    void TearDown() override
    {
        // The hook is static and would otherwise answer windows opened by later tests.
        TframeBlankVST::ShowModalHook = nullptr;
        conn->Rollback();
        // The pickers let go of the database before db.reset() destroys it, so no pointer to a
        // dead object is left behind.
        SetPickersDatabase(nullptr);
        db.reset();
        FreeGlobalConfig();
    }
    // The script's result as the report's one text.
    QString Run(const QString &AScript)
    {
        // The template has one string variable and one text that prints it, so whatever the script
        // puts in Out becomes the only text on the page.
        TrTemplate t = TrTemplate::FromXml(R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="r" version="1.0"><variable name="Out" type="string"></variable>
  <band kind="title" name="T" height="5"><text name="o" x="0" y="0" w="190" h="5">[Out]</text></band></report>)");
        // The script becomes the body of a function, so it may use return. An exception is turned
        // into "error: " plus its message, or the thrown value itself if it has none, and so
        // reaches the test as ordinary text.
        t.Script = QStringLiteral("var out; try { out = (function() { %1 })(); } catch (e) { out = 'error: ' + (e.message || e); }\n"
                                  "Report.SetVariable('Out', String(out));").arg(AScript);
        TrEngine engine(t);
        // The components are attached before Prepare, which runs the script, and the local keeps
        // them until the pages have been read.
        const auto components = CreateComponents(engine.Template(), db.get());
        AttachComponents(engine, components);
        TrPreparedPages pages;
        // A marker of its own tells a failed run from a script that returned an empty string.
        if (!engine.Prepare(pages))
            return QStringLiteral("<not prepared>");
        return pages.Page(0).Texts().value(0);
    }
    // Answers the next window: selects the rows with the given texts, then OK or Cancel.
    static void Answer(QStringList Texts, int Result)
    {
        // Texts and Result are captured by value because the hook runs after Answer has returned.
        // It stays installed until another hook replaces it or TearDown clears it.
        TframeBlankVST::ShowModalHook = [Texts, Result](TframeBlankVST *W) {
            for (PVirtualNode N = W->vstData->GetFirst(); N; N = W->vstData->GetNext(N))
                if (Texts.contains(W->vstData->Text(N, 0))) {
                    // Focus and selection are both set, since a window may read either one. With
                    // an empty Texts nothing is touched and the window keeps the state it opened
                    // with.
                    W->vstData->SetFocusedNode(N);
                    W->vstData->SetSelected(N, true);
                    W->vstDataChange(N);
                }
            // OK goes through the window's own button handler, so its checks run as they would for
            // a user. On Cancel the rows are still selected but the handler is not called.
            if (Result == mrOk)
                W->btOKClick();
            return Result;
        };
    }
};

} // namespace

TEST_F(ReportPickers, CallTypesComeBackAsPlainCodesOnOkAndACancelLeavesTheArgumentsAlone)
{
    // A var argument is an object with a value property that the picker writes to. The script
    // joins its return value and both properties with "|", for example "false|old|old".
    const QString call = QStringLiteral("var c = {value: 'old'}, n = {value: 'old'};"
                                        "var ok = SelectCallType(c, n); return ok + '|' + c.value + '|' + n.value;");
    // The rows are selected even though the answer is Cancel, which shows that selecting alone
    // writes nothing back.
    Answer({QStringLiteral("Местные"), QStringLiteral("Кавычка")}, mrCancel);
    EXPECT_EQ(Run(call), QStringLiteral("false|old|old"));

    Answer({QStringLiteral("Местные"), QStringLiteral("Кавычка")}, mrOk);
    const QStringList parts = Run(call).split(u'|');
    // A script error would come back as one part, so the test stops here before parts[1] and
    // parts[2] are read.
    ASSERT_EQ(parts.size(), 3) << parts.join(u'|').toStdString();
    EXPECT_EQ(parts[0], QStringLiteral("true"));
    // The quote stays a plain character: the template binds the list, nothing is spliced.
    const QStringList codes = parts[1].split(u',');
    // Compared as a set because the order of the codes doesn't matter: 1,' and ',1 both pass.
    EXPECT_EQ(QSet<QString>(codes.begin(), codes.end()), (QSet<QString>{QStringLiteral("1"), QStringLiteral("'")}));
    EXPECT_EQ(parts[2].split(u',').size(), 2);

    // OK with nothing chosen reaches the script as an error, not as a choice.
    Answer({}, mrOk);
    const QString error = Run(call);
    // Only the two ends are checked, so text placed between the wrapper's "error: " and the
    // picker's message doesn't break the test.
    EXPECT_TRUE(error.startsWith(QStringLiteral("error: ")) && error.endsWith(QStringLiteral("Не выбрана ни одна запись!")))
        << error.toStdString();
}

TEST_F(ReportPickers, SingleChoicesGiveTheKeyOnOkOnlyAndAContractOfNoClientAsksNothing)
{
    // The script starts with 900001 and the second operator is chosen, so getting 900002 back
    // proves that the id was replaced, not merely kept.
    Answer({QStringLiteral("Оператор Б")}, mrOk);
    EXPECT_EQ(Run(QStringLiteral("var id = {value: 900001}, n = {value: ''};"
                                 "var ok = SelectOperator(id, n); return ok + '|' + id.value + '|' + n.value;")),
              QStringLiteral("true|900002|Оператор Б"));
    // The id passed in, as a number or as the text the engine gives ids in, is focused on opening.
    Answer({}, mrOk);
    // No row is selected by the hook, so the name that comes back can only belong to the row
    // focused on opening: '900001' in, Оператор А out.
    EXPECT_EQ(Run(QStringLiteral("var id = {value: '900001'}, n = {value: ''};"
                                 "var ok = SelectOperator(id, n); return ok + '|' + id.value + '|' + n.value;")),
              QStringLiteral("true|900001|Оператор А"));
    Answer({QStringLiteral("Оператор Б")}, mrCancel);
    EXPECT_EQ(Run(QStringLiteral("var id = {value: 900001}, n = {value: 'x'};"
                                 "var ok = SelectOperator(id, n); return ok + '|' + id.value + '|' + n.value;")),
              QStringLiteral("false|900001|x"));

    // Records whether a window opened at all. The hook below would accept it with OK, so the false
    // result can't come from a cancelled window.
    bool asked = false;
    TframeBlankVST::ShowModalHook = [&asked](TframeBlankVST *) {
        asked = true;
        return int(mrOk);
    };
    // The client id is text that isn't a number. The call returns false, and both arguments keep
    // the value they came with.
    EXPECT_EQ(Run(QStringLiteral("var n = {value: 'keep'}, d = {value: 'keep'};"
                                 "var ok = SelectContract('1 or 1=1', n, d); return ok + '|' + n.value + '|' + d.value;")),
              QStringLiteral("false|keep|keep"));
    EXPECT_FALSE(asked);
}

TEST_F(ReportPickers, TheDesignerListsEveryPickerInTheBrovixCategory)
{
    QMap<QString, QString> category;
    // Collects name and category pairs first. A picker that isn't registered yields an empty
    // category below and fails the same comparison as one listed in the wrong place.
    for (const TrBindingGlobal &G : TrBindingRegistry::Global().Globals())
        category[G.Name] = G.Category;
    for (const char *name : {"SelectOperator", "SelectCallType", "SelectSource", "SelectOperators", "SelectClientGroups",
                             "SelectWire", "SelectContract"})
        EXPECT_EQ(category.value(QString::fromLatin1(name)), QStringLiteral("Brovix")) << name;
}

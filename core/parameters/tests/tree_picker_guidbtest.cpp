// The tree picker window and the pickers of the report scripts over the test database: which
// nodes OK accepts, what each picker returns on OK and leaves alone on Cancel, a focused
// operator, the multiple choice of call types and the contracts of one client.
#include "parameters/tree_picker.h"

#include "parameters/custom_params.h"
#include "parameters/script_pickers.h"

#include "base/global_config.h"
#include "base/ora_connection.h"
#include "containers/calc_fields.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/dictionary_builder.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "containers/xml_text_reader.h"
#include "ground/exceptions.h"
#include "treegrid/virtual_string_tree.h"

#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Gives each test its own home folder, connection and container database. The members are declared
// so that the containers are destroyed before the connection they were built on. Rows added by a
// test stay in the open transaction, and TearDown rolls them back.
class TreePicker : public ::testing::Test
{
protected:
    QTemporaryDir Home;
    std::unique_ptr<TbvxOraConnection> conn = bvxtest::makeConn();
    std::unique_ptr<TbuDatabase> db;
    std::unique_ptr<TbuXMLDocument> xml;

    void SetUp() override
    {
        bvxtest::UsePrivateHome(Home);
        // The global configuration has to exist before a picker runs, because TPickerRun loads and
        // saves the window layout when there is one. The Forms section is registered as a memory
        // one.
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test")).RegisterSection("Forms", stMemory, {});
        db = std::make_unique<TbuDatabase>(conn.get());
        RegisterStdCalcFields(db.get());
        xml = LoadXMLFile(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/metadata/core.xml"), true);
        LoadSchemeDefinition(xml.get(), db.get(), true, false, QString());
        SetPickersDatabase(db.get());
        // Lists the core's document does not carry: the programs' documents do.
        Own(QStringLiteral("wire_operators"), {{"wire_operator_id", ftuInt64, true}, {"name", ftuWideString, false}});
        Own(QStringLiteral("client_contracts"), {{"contract_id", ftuInt64, true},
                                                 {"client_id", ftuInt64, false},
                                                 {"name", ftuWideString, false}});
        // The sources and call types inserted by the tests refer to service class 'T', so its row
        // is put in first. Where the database already has it, the conflict clause leaves that row
        // alone.
        Sql({"insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing"});
    }
    // The order matters. The hook goes first because it may hold references to the locals of a
    // finished test, and the pickers let go of the database before db.reset() destroys it.
    void TearDown() override
    {
        TframeBlankVST::ShowModalHook = nullptr;
        conn->Rollback();
        SetPickersDatabase(nullptr);
        db.reset();
        FreeGlobalConfig();
    }
    struct TOwnField
    {
        const char *Name;
        TbuDataType Type;
        bool Key;
    };
    // Defines a container only if the loaded scheme has none of that name, so a real definition
    // wins over this short one. The caption has the form "name|name" because the pickers take the
    // part before the bar as the window title.
    void Own(const QString &Name, std::initializer_list<TOwnField> Fields)
    {
        if (db->FindContainer(Name))
            return;
        TbuDataContainer *C = db->CreateContainer(Name, Name);
        C->SetCaption(Name + u'|' + Name);
        for (const TOwnField &F : Fields)
            C->CreateField(QString::fromLatin1(F.Name), fkData, F.Type,
                           F.Key ? TbuFieldOptions(ffuPrimaryKey) : TbuFieldOptions(), QString::fromLatin1(F.Name));
    }
    void Sql(std::initializer_list<const char *> Statements)
    {
        for (const char *S : Statements)
            bvxtest::execute(*conn, QString::fromUtf8(S));
    }
    // Returns the first column of every row as text; a query without rows gives an empty list,
    // which is why callers read it with value(0).
    QStringList Column(const QString &Query)
    {
        QStringList Out;
        for (auto R = conn->Select(Query, {}, QVariantList()); !R->Eof(); R->Next())
            Out << R->GetAsString(0);
        return Out;
    }
    // Answers the next window: Pick chooses the nodes (by their text), then OK or Cancel.
    static void Answer(std::function<void(TframeBlankVST *)> Pick, int Result)
    {
        // The hook keeps its own copies of Pick and Result and stays in place for every later
        // window until the next Answer or TearDown. It replaces the modal loop, so the OK button's
        // click handler does not run unless Pick clicks the button.
        TframeBlankVST::ShowModalHook = [Pick, Result](TframeBlankVST *W) {
            if (Pick)
                Pick(W);
            return Result;
        };
    }
    static PVirtualNode NodeWithText(TframeBlankVST *W, const QString &Text)
    {
        // Walks the whole tree and compares the text of column 0. The first match wins, so the
        // texts looked for in a test should differ; null means that no row has the text.
        for (PVirtualNode N = W->vstData->GetFirst(); N; N = W->vstData->GetNext(N))
            if (W->vstData->Text(N, 0) == Text)
                return N;
        return nullptr;
    }
    static void Focus(TframeBlankVST *W, const QString &Text)
    {
        PVirtualNode N = NodeWithText(W, Text);
        ASSERT_NE(N, nullptr) << Text.toStdString();
        W->vstData->SetFocusedNode(N);
        W->vstData->SetSelected(N, true);
        // The handler is called directly, so the state of OK is up to date on return and does not
        // depend on when the tree reports the change.
        W->vstDataChange(N);
    }
};

} // namespace

// Builds a tree from two node managers with different tags, without any picker, to test the rule
// that enables OK on its own.
TEST_F(TreePicker, OkTakesOnlyNodesOfTheSelectableTagAndADoubleClickOnOthersDoesNothing)
{
    auto C = std::unique_ptr<TbuDataContainer>(db->CreateContainer(QStringLiteral("_tags"), QString()));
    C->CreateField(QStringLiteral("id"), fkData, ftuInt64, TbuFieldOptions(ffuPrimaryKey), QStringLiteral("id"));
    C->CreateField(QStringLiteral("kind"), fkData, ftuInt64, TbuFieldOptions(), QStringLiteral("kind"));
    C->CreateField(QStringLiteral("name"), fkData, ftuWideString, TbuFieldOptions(), QStringLiteral("name"));
    for (int I = 1; I <= 4; ++I) {
        TbuRecord R = C->CreateRecord();
        C->FieldByName(u"id")->SetAsInt64(R, I);
        // Records 1 and 2 get kind 1, records 3 and 4 get kind 2, so n1 falls under the first
        // filter and n3 under the second.
        C->FieldByName(u"kind")->SetAsInt64(R, I <= 2 ? 1 : 2);
        C->FieldByName(u"name")->SetAsString(R, QStringLiteral("n%1").arg(I));
        C->AddRecord(R);
    }
    TbuRecordsFilter One(C.get(), false), Two(C.get(), false);
    One.SetParams(C->FieldByName(u"kind"), QVariant(qint64(1)));
    Two.SetParams(C->FieldByName(u"kind"), QVariant(qint64(2)));
    // The filters are reindexed after their condition is set and the records are added, so that
    // both sets are filled before the tree reads them.
    One.FullReindex();
    Two.FullReindex();

    TframeBlankVST W;
    auto Root = std::make_unique<TbuSimpleContainerNode>(W.vstData, &One, "id", "", "", "name", "");
    Root->SetTag(1);
    auto Next = std::make_unique<TbuSimpleContainerNode>(W.vstData, &Two, "id", "", "", "name", "");
    Next->SetTag(2);
    Root->SetNext(std::move(Next));
    // Only nodes whose manager has tag 2 may enable OK. With n1 focused the tag is 1 and the
    // button stays off; with n3 focused it is 2.
    W.SetSelectableTag(2);
    W.SetTreeRoot(std::move(Root));
    W.AddCol(QStringLiteral("Имя"), 0);
    EXPECT_FALSE(W.btOK->isEnabled()) << "nothing focused yet";
    Focus(&W, QStringLiteral("n1"));
    EXPECT_FALSE(W.btOK->isEnabled());
    W.vstDataDblClick();
    // A double click goes through the OK button, so with the button disabled it must leave the
    // modal result alone.
    EXPECT_NE(W.ModalResult(), mrOk);
    Focus(&W, QStringLiteral("n3"));
    EXPECT_TRUE(W.btOK->isEnabled());
    W.btOKClick();
    // Focus adds to the selection, so n1 is still selected when n3 is. The tag decides about the
    // button only: btOKClick collects every selected node that has a record, whichever manager it
    // came from.
    ASSERT_EQ(W.List().size(), 2u) << "both selected nodes are handed over";
}

// Cancel is checked by passing values that the picker would have to overwrite, then looking for
// them unchanged afterwards.
TEST_F(TreePicker, EachPickerReturnsTheFocusedRowOnOkAndLeavesItsOutputsOnCancel)
{
    Sql({"insert into wire_operators (wire_operator_id, name) values (900001, 'Оператор А'), (900002, 'Оператор Б')", "insert into sources (source_id, name, service_class) values (900011, 'АТС тест', 'T')", "insert into client_groups (client_group_id, name) values (900021, 'Группа тест')"});
    // The operator passed in is focused when the window opens; 0 focuses nothing.
    qint64 Op = 900002;
    QString OpName;
    bool Enabled = false;
    // The hook runs after Prepare has focused the row, so the button state read here is what a
    // user would see on opening the window.
    Answer([&](TframeBlankVST *W) { Enabled = W->btOK->isEnabled(); }, mrOk);
    ASSERT_TRUE(SelectOperator(Op, OpName));
    EXPECT_TRUE(Enabled);
    EXPECT_EQ(Op, 900002);
    EXPECT_EQ(OpName, QStringLiteral("Оператор Б"));
    // With 0 the picker looks for no record. OpName still holds the name from the first call,
    // which shows that a cancelled call does not blank it.
    Op = 0;
    Answer([&](TframeBlankVST *W) { Enabled = W->btOK->isEnabled(); }, mrCancel);
    EXPECT_FALSE(SelectOperator(Op, OpName));
    EXPECT_FALSE(Enabled) << "OK stays off while no row is focused";
    EXPECT_EQ(Op, 0);
    EXPECT_EQ(OpName, QStringLiteral("Оператор Б"));

    // Sources of the telephony class only.
    QStringList Shown;
    QString Source = QStringLiteral("keep"), SourceName = QStringLiteral("keep");
    Answer([&](TframeBlankVST *W) {
        for (PVirtualNode N = W->vstData->GetFirst(); N; N = W->vstData->GetNext(N))
            Shown << W->vstData->Text(N, 0);
    }, mrCancel);
    EXPECT_FALSE(SelectSource(Source, SourceName));
    EXPECT_EQ(Source, QStringLiteral("keep"));
    EXPECT_TRUE(Shown.contains(QStringLiteral("АТС тест")));
    // "is distinct from" also matches rows whose service class is null, which a plain "<>" would
    // leave out. Such sources must not be offered either.
    const QStringList NonT = Column(QStringLiteral("select name from sources where service_class is distinct from 'T'"));
    for (const QString &N : NonT)
        EXPECT_FALSE(Shown.contains(N)) << N.toStdString();
    Answer([](TframeBlankVST *W) { Focus(W, QStringLiteral("АТС тест")); }, mrOk);
    ASSERT_TRUE(SelectSource(Source, SourceName));
    // The expected key is the id as text, because the sources list has no "source" field here and
    // SelectSource then falls back to source_id.
    EXPECT_EQ(Source, QStringLiteral("900011"));
    EXPECT_EQ(SourceName, QStringLiteral("АТС тест"));

    qint64 Group = 0;
    QString GroupName;
    Answer([](TframeBlankVST *W) { Focus(W, QStringLiteral("Группа тест")); }, mrOk);
    ASSERT_TRUE(SelectClientGroups(Group, GroupName));
    EXPECT_EQ(Group, 900021);
    EXPECT_EQ(GroupName, QStringLiteral("Группа тест"));
}

TEST_F(TreePicker, CallTypesComeAsPlainCodesInGridOrderAndNoChoiceIsAnError)
{
    // Four quotes in SQL are a string holding one quote, so the second code is a single
    // apostrophe. The update on conflict makes sure the rows carry the names that the test
    // searches for, even if the codes existed before.
    Sql({"insert into call_types (service_class, call_type, name) values ('T', '1', 'Местные'), ('T', '''', 'Кавычка'), ('T', '3', 'Междугородные'), ('T', '4', 'Международные') on conflict (service_class, call_type) do update set name = excluded.name"});
    QStringList Codes{QStringLiteral("keep")}, Names, GridOrder;
    bool HeaderShown = true;
    Answer([&](TframeBlankVST *W) {
        HeaderShown = W->vstData->Header().Options() & hoVisible;
        for (PVirtualNode N = W->vstData->GetFirst(); N; N = W->vstData->GetNext(N))
            GridOrder << W->vstData->Text(N, 0);
        // Three of the rows are selected in an order of the test's own, while the full order of
        // the grid is recorded above for comparison.
        for (const char *N : {"Местные", "Кавычка", "Международные"})
            W->vstData->SetSelected(NodeWithText(W, QString::fromUtf8(N)), true);
        // The hook bypasses the click handler, so the list of chosen records has to be filled
        // here; without this call the picker would report that nothing was chosen.
        W->btOKClick();
    }, mrOk);
    ASSERT_TRUE(SelectCallType(Codes, Names));
    EXPECT_FALSE(HeaderShown);
    // A code with a quote comes back as it is: the caller binds the codes, never splices them.
    // In the grid's order, whatever the order of selection.
    QStringList Expected;
    // Filtering the recorded order by the three chosen names gives the expected result without
    // assuming how the grid sorts.
    for (const QString &N : GridOrder)
        if (N == u"Местные" || N == u"Кавычка" || N == u"Международные")
            Expected << N;
    EXPECT_EQ(Names, Expected);
    // Codes and names are parallel lists, so each code is checked against the name at the same
    // index.
    const QMap<QString, QString> CodeOf{{QStringLiteral("Местные"), QStringLiteral("1")},
                                        {QStringLiteral("Кавычка"), QStringLiteral("'")},
                                        {QStringLiteral("Международные"), QStringLiteral("4")}};
    for (int I = 0; I < Names.size() && I < Codes.size(); ++I)
        EXPECT_EQ(Codes[I], CodeOf.value(Names[I]));

    // OK with nothing selected leaves the list empty. The error is raised before the outputs are
    // cleared, so the three codes of the previous call must survive.
    Answer([](TframeBlankVST *W) { W->btOKClick(); }, mrOk);
    try {
        SelectCallType(Codes, Names);
        ADD_FAILURE() << "no error";
    } catch (const EbvxException &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Не выбрана ни одна запись!"));
    }
    EXPECT_EQ(Codes.size(), 3) << "outputs untouched";

    // As a script calls it: the var arguments change only on OK.
    QVariantList Args{QStringLiteral("old"), QStringLiteral("old")};
    QVariant Result;
    // The records are collected but the answer is Cancel, which proves that the modal result
    // decides and not a filled list.
    Answer([](TframeBlankVST *W) {
        W->vstData->SetSelected(NodeWithText(W, QStringLiteral("Местные")), true);
        W->vstData->SetSelected(NodeWithText(W, QStringLiteral("Международные")), true);
        W->btOKClick();
    }, mrCancel);
    // The return value says whether the function name is one of the pickers, while Result carries
    // what the picker returned. A cancelled choice is therefore true here and false in Result.
    ASSERT_TRUE(CallPickerFunction(QStringLiteral("SELECTCALLTYPE"), Args, Result));
    EXPECT_FALSE(Result.toBool());
    EXPECT_EQ(Args[0].toString(), QStringLiteral("old"));
    Answer([](TframeBlankVST *W) {
        W->vstData->SetSelected(NodeWithText(W, QStringLiteral("Местные")), true);
        W->vstData->SetSelected(NodeWithText(W, QStringLiteral("Международные")), true);
        W->btOKClick();
    }, mrOk);
    ASSERT_TRUE(CallPickerFunction(QStringLiteral("SELECTCALLTYPE"), Args, Result));
    EXPECT_TRUE(Result.toBool());
    const QStringList Chosen = Args[0].toString().split(u',');
    // Compared as a set, since the order was already tested above and only the membership of the
    // joined text matters here.
    EXPECT_EQ(QSet<QString>(Chosen.begin(), Chosen.end()), (QSet<QString>{QStringLiteral("1"), QStringLiteral("4")}));
    EXPECT_EQ(Args[1].toString().split(u',').size(), 2);
    EXPECT_FALSE(CallPickerFunction(QStringLiteral("SELECTCLIENT"), Args, Result)) << "served by the report module";
}

// Covers three kinds of client id: a text that is no number, an existing client, and a well-formed
// number that belongs to nobody.
TEST_F(TreePicker, ContractsAreThoseOfTheClientAndATextThatIsNoIdChoosesNothing)
{
    const QString Client = Column(QStringLiteral("select min(client_id)::text from clients")).value(0);
    QString Name = QStringLiteral("keep");
    TDateTime Date = 1;
    int Shown = -1;
    bool Asked = false;
    Answer([&](TframeBlankVST *W) {
        Asked = true;
        // Each contract is a root node, so the root count is the number of contracts offered.
        Shown = int(W->vstData->RootNodeCount());
    }, mrCancel);
    EXPECT_FALSE(SelectContract(QStringLiteral("12; drop table clients"), Name, Date));
    EXPECT_FALSE(Asked) << "no window for a text that is no id";
    // The comparison needs a real client, so it is skipped when the database has none.
    if (!Client.isEmpty()) {
        const int Expected =
            Column(QStringLiteral("select count(*) from client_contracts where client_id = %1").arg(Client))
                .value(0)
                .toInt();
        EXPECT_FALSE(SelectContract(Client, Name, Date));
        EXPECT_EQ(Shown, Expected);
    }
    // A negative number still parses, so unlike the first case the window does open. Shown going
    // to 0 comes from that window and not from its starting value of -1.
    EXPECT_FALSE(SelectContract(QStringLiteral("-424242"), Name, Date));
    EXPECT_EQ(Shown, 0) << "a client without contracts: an empty list";
    EXPECT_EQ(Name, QStringLiteral("keep"));
}

TEST_F(TreePicker, TreePickerShot)
{
    Sql({"insert into wire_operators (wire_operator_id, name) values (900001, 'Ростелеком'), (900002, 'МТС'), (900003, 'Билайн')"});
    qint64 Op = 900002;
    QString Name;
    // The hook shows the window without a modal loop and lets pending events run, so it is laid
    // out and painted before the picture is taken. Cancel then ends the picker.
    Answer([](TframeBlankVST *W) {
        W->show();
        QApplication::processEvents();
        bvxtest::SaveShot(W, QStringLiteral("tree_picker_operators"));
    }, mrCancel);
    EXPECT_FALSE(SelectOperator(Op, Name));
}

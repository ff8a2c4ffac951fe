// The custom-parameter filter panel over the test database: the tree of the visible kinds (empty
// branches, hidden types, a loop in the categories), the values of each type and the texts they
// show, the search box, the ticked parameters of select mode and the conditions the search
// frame takes from the panel.
#include "parameters/custom_params_filter.h"

#include "parameters/custom_params.h"

#include "base/global_config.h"
#include "base/ora_connection.h"
#include "containers/calc_fields.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/dictionary_builder.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "containers/xml_text_reader.h"
#include "ui/colors.h"
#include "ui/data_form.h"
#include "ui/field_conditions.h"
#include "ui/vst_wrapper.h"
#include "ui/multi_select_list.h"

#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

namespace {

using E = TSelectClientEntity;

// What a test wants of the panel, handed to PanelCallBack by address as its extra data. The
// callback reads it through the pointer, so the struct has to live until the form has loaded.
struct TPanelSetup
{
    // A bit mask built with EntityBit, so several kinds are joined with |. Zero selects no kind.
    TSelectClientEntities Entities = 0;
    bool SelectMode = false;
};

// Sets the panel up during fcboPreLoad, so the mode and the kinds are known before its data is
// loaded. The cast gives null for a frame of another class, and such a frame is left as it is.
void PanelCallBack(TswDataFrame *Sender, void *ExtraData, TswFrameCallBackOperation Operation, bool &)
{
    auto *P = qobject_cast<TframeCustomParamsFilter *>(Sender);
    auto *S = static_cast<TPanelSetup *>(ExtraData);
    if (P && S && Operation == fcboPreLoad) {
        P->SetSelectMode(S->SelectMode);
        P->SetVisibleEntities(S->Entities);
    }
}

// Runs the panel over a real connection and the core's metadata. The test rows are inserted over
// the same connection that the panel reads through, and TearDown rolls them back, so no cleanup
// statements are needed.
class CustomParamsFilter : public ::testing::Test
{
protected:
    // Declared first and therefore destroyed last, after the connection and the containers, so the
    // directory outlives whatever the other members may still hold in it.
    QTemporaryDir Home;
    std::unique_ptr<TbvxOraConnection> conn = bvxtest::makeConn();
    std::unique_ptr<TbuDatabase> db;
    std::unique_ptr<TbuXMLDocument> xml;

    void SetUp() override
    {
        bvxtest::UsePrivateHome(Home);
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test")).RegisterSection("Forms", stMemory, {});
        db = std::make_unique<TbuDatabase>(conn.get());
        RegisterStdCalcFields(db.get());
        xml = LoadXMLFile(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/metadata/core.xml"), true);
        LoadSchemeDefinition(xml.get(), db.get(), true, false, QString());
        // Publishes a plain pointer to db for the parameter code. It has to be taken back before
        // db is freed, which TearDown does.
        SetParamsDatabase(db.get());
        // Clients and contracts with a few parameters; a category of services with nothing in it;
        // two client categories that hang in a loop with no root.
        for (const char *S : {
                 "insert into category_types (category_type, name) values ('C', 'Клиенты'), ('T', 'Договоры'), "
                 "('S', 'Услуги') on conflict do nothing",
                 "insert into category_type_tables (category_type, table_name) values ('C', 'client_params'), "
                 "('T', 'contract_params'), ('S', 'service_params') on conflict do nothing",
                 "insert into parameter_categories (param_category_id, category_type, name) values "
                 "(990001, 'C', 'Реквизиты'), (990002, 'T', 'Договор'), (990003, 'S', 'Пустая'), "
                 "(990004, 'C', 'Петля 1'), (990005, 'C', 'Петля 2')",
                 "insert into parameter_categories (param_category_id, par_category_id, category_type, name) values "
                 "(990006, 990001, 'C', 'Вложенная')",
                 "update parameter_categories set par_category_id = 990005 where param_category_id = 990004",
                 "update parameter_categories set par_category_id = 990004 where param_category_id = 990005",
                 "insert into list_type_codes (value_type_code, name) values ('T_FLT_LST', 'Тестовый список') "
                 "on conflict do nothing",
                 "insert into list_type_code_values (value_type_code, value, caption) values "
                 "('T_FLT_LST', 'a', 'Первый'), ('T_FLT_LST', 'b', 'Второй'), ('T_FLT_LST', 'c,d', 'С запятой')",
                 "insert into parameter_types (param_code, param_category_id, name, value_type, value_type_code, "
                 "is_hidden) values "
                 "('T_FLT_VIP', 990001, 'VIP клиент', 'B', null, 0), "
                 "('T_FLT_INN', 990001, 'ИНН банка', 'C', null, 0), "
                 "('T_FLT_SECRET', 990001, 'Скрытый', 'C', null, 1), "
                 "('T_FLT_DATE', 990006, 'Дата анкеты', 'D', null, 0), "
                 "('T_FLT_KIND', 990006, 'Вид клиента', 'U', 'T_FLT_LST', 0), "
                 "('T_FLT_NOLIST', 990006, 'Без справочника', 'L', 'no_such_container', 0), "
                 "('T_FLT_LOOP', 990004, 'В петле', 'C', null, 0), "
                 "('T_FLT_CNUM', 990002, 'Номер бланка', 'C', null, 0)",
             })
            bvxtest::execute(*conn, QString::fromUtf8(S));
    }
    // The order matters: the form goes before the database it shows, the shared pointer is cleared
    // before db is freed, and db, built over conn.get(), goes while the connection still exists.
    void TearDown() override
    {
        // The hooks are static and outlive the panel, so one left set would answer the dialogs of
        // the next test.
        TframeCustomParamsFilter::EditDateRangeHook = nullptr;
        TframeCustomParamsFilter::ShowLookupHook = nullptr;
        Form.reset();
        conn->Rollback();
        SetParamsDatabase(nullptr);
        db.reset();
        FreeGlobalConfig();
    }

    std::unique_ptr<TswDataForm> Form;
    TPanelSetup Setup;

    // Opens the panel in a form and returns its frame. The frame belongs to Form, so the pointer
    // is good until the next Open or TearDown. It is null if the form carries a frame of another
    // class, hence the checks in some tests.
    TframeCustomParamsFilter *Open(TSelectClientEntities Entities, bool SelectMode = false)
    {
        // Filled before CreateFramer, which gets the address of Setup for the callback.
        Setup = {Entities, SelectMode};
        Form.reset(CreateFramer(nullptr, TswDataFrameClass::Of<TframeCustomParamsFilter>(), dtDialog, {}, {},
                                &PanelCallBack, &Setup));
        Form->show();
        QApplication::processEvents();
        return qobject_cast<TframeCustomParamsFilter *>(Form->Frame());
    }
    // The ids of the shown rows, in tree order.
    static QStringList Shown(TframeCustomParamsFilter *P)
    {
        // Three sorts of id come out: T_ and a category type for a kind (T_C), C_ and a number for
        // a category (C_990001), and the bare code for a parameter (T_FLT_VIP). Nodes without a
        // record are passed over.
        QStringList Out;
        for (PVirtualNode N = P->vstData->GetFirst(); N; N = P->vstData->GetNext(N))
            if (TbuRecord R = P->Wrapper()->GetNodeRecord(N))
                Out << P->Container()->FieldByName(u"id")->AsString(R);
        return Out;
    }
};

} // namespace

TEST(CustomParamsFilterTexts, ListCountsDatesAndCheckedEntries)
{
    // No choice reads as all, one shows the item's own name, and from two on the count takes the
    // Russian plural. 21 ends in 1 and takes the singular, 22 takes the form for two to four,
    // while 11 and 112 are teens and take the same form as 5.
    struct
    {
        int Count;
        const char *Text;
    } const Lists[] = {{0, "( все )"},          {1, "Один"},           {2, "( 2 записи )"},
                       {5, "( 5 записей )"},    {11, "( 11 записей )"}, {21, "( 21 запись )"},
                       {22, "( 22 записи )"},   {112, "( 112 записей )"}};
    for (const auto &L : Lists)
        EXPECT_EQ(ListValueText(L.Count, QStringLiteral("Один")), QString::fromUtf8(L.Text)) << L.Count;

    // A range is kept as from|to with either side allowed to be empty. An empty side drops its
    // half of the text, so a lone delimiter, open at both ends, gives no text.
    EXPECT_EQ(DateRangeText(QStringLiteral("01.02.2026|")), QStringLiteral("C 01.02.2026"));
    EXPECT_EQ(DateRangeText(QStringLiteral("|31.12.2026")), QStringLiteral("До 31.12.2026"));
    EXPECT_EQ(DateRangeText(QStringLiteral("01.02.2026|31.12.2026")), QStringLiteral("C 01.02.2026 по 31.12.2026"));
    EXPECT_EQ(DateRangeText(QStringLiteral("|")), QString());

    // Items with the delimiter or a quote survive a round trip.
    const QStringList Items{QStringLiteral("12"), QStringLiteral("c,d"), QStringLiteral("it's")};
    // Joined with bare commas these three items would read back as four, because c,d would split.
    // The quoting has to prevent that and also cope with the apostrophe in it's.
    EXPECT_EQ(SplitListValue(JoinListValue(Items)), Items);

    // Entries of fewer than four parts are skipped; a code with ":" is quoted and read back.
    const QString Text = CheckedParamsToText({{u'C', u'B', QString(), QStringLiteral("VIP")},
                                              {u'T', u'U', QStringLiteral("LST"), QStringLiteral("a:b")}});
    // An entry has four parts: category type, value type, list code and parameter code. The first
    // one here has no list code but still keeps its place, as in C:B::VIP, so the code is read
    // from the fourth part.
    EXPECT_EQ(CheckedParamCodes(Text), (QStringList{QStringLiteral("VIP"), QStringLiteral("a:b")}));
    // C:B:VIP has three parts and is dropped, while C:C::INN has four with an empty third, so INN
    // alone comes back.
    EXPECT_EQ(CheckedParamCodes(QStringLiteral("C:B:VIP;C:C::INN")), QStringList{QStringLiteral("INN")});
}

TEST_F(CustomParamsFilter, OnlyTheVisibleKindsShowInTheirOrderWithoutEmptyBranchesHiddenTypesOrLoops)
{
    TframeCustomParamsFilter *P = Open(EntityBit(E::sceClients) | EntityBit(E::sceClientContracts));
    ASSERT_NE(P, nullptr);
    const QStringList Rows = Shown(P);
    // C_990006 is nested in C_990001 and must appear with its own parameters, so the tree has to
    // follow categories below the first level.
    for (const char *Id : {"T_C", "C_990001", "T_FLT_VIP", "T_FLT_INN", "C_990006", "T_FLT_DATE", "T_FLT_KIND", "T_T",
                           "C_990002", "T_FLT_CNUM"})
        EXPECT_TRUE(Rows.contains(QString::fromLatin1(Id))) << Id;
    // There are several reasons to be left out: T_FLT_SECRET is marked hidden, T_FLT_NOLIST names
    // a container that is not defined, and 990004 and 990005 are each other's parent, so neither
    // reaches a root and T_FLT_LOOP goes with them. Services are not among the requested kinds,
    // and their category has no parameters.
    for (const char *Id : {"T_FLT_SECRET", "T_FLT_NOLIST", "C_990004", "C_990005", "T_FLT_LOOP", "T_S", "C_990003"})
        EXPECT_FALSE(Rows.contains(QString::fromLatin1(Id))) << Id;
    // Clients come before contracts.
    EXPECT_LT(Rows.indexOf(QStringLiteral("T_C")), Rows.indexOf(QStringLiteral("T_T")));

    // Narrowing the kinds acts on the open panel. Shown is called again below because Rows is a
    // copy taken before the change.
    P->SetVisibleEntities(EntityBit(E::sceClientContracts));
    EXPECT_FALSE(Shown(P).contains(QStringLiteral("T_FLT_VIP")));
    EXPECT_TRUE(Shown(P).contains(QStringLiteral("T_FLT_CNUM")));
}

TEST_F(CustomParamsFilter, ValuesOfEachTypeChangeAsTheUserActsAndReportEachChange)
{
    TframeCustomParamsFilter *P = Open(EntityBit(E::sceClients));
    int Changes = 0;
    // Counts the change notices. Double clicks and DeleteValue raise it, while SetValue and
    // ClearValues do not, so the running total is 3 for the yes/no row, 5 after the two date
    // edits, 6 after the list and 7 after the delete.
    P->OnChange = [&](TframeCustomParamsFilter *) { ++Changes; };

    TbuRecord Vip = P->FindRow(QStringLiteral("T_FLT_VIP"));
    ASSERT_TRUE(Vip);
    QStringList Cycle;
    // A yes/no row has three states, with empty meaning no condition. From empty, the three clicks
    // give 1, 0 and empty again.
    for (int I = 0; I < 3; ++I) {
        P->DoubleClickRow(Vip);
        Cycle << P->Value(Vip);
    }
    EXPECT_EQ(Cycle, (QStringList{QStringLiteral("1"), QStringLiteral("0"), QString()}));
    EXPECT_EQ(Changes, 3);

    TbuRecord Date = P->FindRow(QStringLiteral("T_FLT_DATE"));
    // Takes the place of the date dialog, and returning true accepts the dates. A date of 0 is an
    // open end, so the value becomes |31.12.2026 with nothing before the delimiter.
    TframeCustomParamsFilter::EditDateRangeHook = [](TDataDate &D) {
        EXPECT_EQ(D.Caption, QStringLiteral("Дата анкеты"));
        D.dtFrom = 0;
        D.dtTo = QDateTimeToDateTime(QDateTime(QDate(2026, 12, 31), QTime()));
        return true;
    };
    P->DoubleClickRow(Date);
    EXPECT_EQ(P->Value(Date), QStringLiteral("|31.12.2026"));
    EXPECT_EQ(P->DisplayValue(Date), QStringLiteral("До 31.12.2026"));
    EXPECT_EQ(Changes, 4);
    // With both ends at 0 the value has to become empty and not a lone delimiter, or the row would
    // still count as filled.
    TframeCustomParamsFilter::EditDateRangeHook = [](TDataDate &D) {
        D.dtFrom = D.dtTo = 0;
        return true;
    };
    P->DoubleClickRow(Date);
    EXPECT_EQ(P->Value(Date), QString()) << "both ends cleared empty the value";
    EXPECT_EQ(Changes, 5);

    // A value list keeps the chosen values themselves, and shows a caption or a count.
    TbuRecord Kind = P->FindRow(QStringLiteral("T_FLT_KIND"));
    // Takes the place of the drop-down list: it ticks every entry except b, which leaves a and
    // c,d. The second holds the list's own delimiter and so tests the quoting on the way into the
    // value.
    TframeCustomParamsFilter::ShowLookupHook = [](TfrmMultiselectWrapper *L, const QRect &) {
        std::vector<TbuRecord> Ticked;
        for (int I = 0; I < L->Records()->Count(); ++I)
            if (L->Records()->FieldByName(QStringLiteral("value"))->AsString(L->Records()->At(I)) != u"b")
                Ticked.push_back(L->Records()->At(I));
        L->SetCheckedList(Ticked);
        return true;
    };
    P->DoubleClickRow(Kind);
    EXPECT_EQ(SplitListValue(P->Value(Kind)), (QStringList{QStringLiteral("a"), QStringLiteral("c,d")}));
    EXPECT_EQ(P->DisplayValue(Kind), QStringLiteral("( 2 записи )"));
    EXPECT_EQ(Changes, 6);
    // One chosen value shows its caption from the list, where two showed a count. Setting it from
    // code raises no change notice.
    P->SetValue(Kind, QStringLiteral("b"));
    EXPECT_EQ(P->DisplayValue(Kind), QStringLiteral("Второй"));

    // Delete empties a value.
    P->SetValue(P->FindRow(QStringLiteral("T_FLT_INN")), QStringLiteral("77*"));
    P->DeleteValue(P->FindRow(QStringLiteral("T_FLT_INN")));
    EXPECT_EQ(P->Value(P->FindRow(QStringLiteral("T_FLT_INN"))), QString());
    EXPECT_EQ(Changes, 7);

    // ClearValues empties all without a change notice.
    P->SetValue(Vip, QStringLiteral("1"));
    // Two rows are filled at this point, VIP with 1 and the list with b, so the checks below show
    // that more than the last row is emptied.
    P->ClearValues();
    EXPECT_EQ(P->Value(Vip), QString());
    EXPECT_EQ(P->Value(Kind), QString());
    EXPECT_EQ(Changes, 7);
}

TEST_F(CustomParamsFilter, TheSearchBoxHidesOtherParametersAndTellsWhenAHiddenOneHasAValue)
{
    TframeCustomParamsFilter *P = Open(EntityBit(E::sceClients) | EntityBit(E::sceClientContracts));
    int Passes = 0;
    P->OnVisibleParamsChanged = [&](TframeCustomParamsFilter *) { ++Passes; };
    // Gives a value to a row that the search will hide, which is what InvisibleFilled has to
    // report later.
    P->SetValue(P->FindRow(QStringLiteral("T_FLT_VIP")), QStringLiteral("1"));
    P->acFilter->setChecked(true);
    // The mixed case must still match the name that begins with ИНН, so the comparison ignores
    // case for Cyrillic letters too. The matching row keeps its category and its kind visible, or
    // it would have no place in the tree.
    P->edSearch->setText(QStringLiteral("иНн"));
    const QStringList Rows = Shown(P);
    EXPECT_TRUE(Rows.contains(QStringLiteral("T_FLT_INN")));
    EXPECT_TRUE(Rows.contains(QStringLiteral("C_990001")));
    EXPECT_TRUE(Rows.contains(QStringLiteral("T_C")));
    EXPECT_FALSE(Rows.contains(QStringLiteral("T_FLT_VIP")));
    EXPECT_FALSE(Rows.contains(QStringLiteral("C_990006"))) << "a category left empty goes";
    EXPECT_FALSE(Rows.contains(QStringLiteral("T_T")));
    // T_FLT_VIP holds 1 but does not match the search, so a condition is in force that the user
    // cannot see.
    EXPECT_TRUE(P->InvisibleFilled());
    EXPECT_GE(Passes, 1);

    // Without "Фильтровать" the box only moves to the first match.
    P->acFilter->setChecked(false);
    // The text occurs inside the name of T_FLT_CNUM, not at its start. With filtering off the VIP
    // row is back in view, so no filled row is hidden and the current row moves to the match.
    P->edSearch->setText(QStringLiteral("бланк"));
    EXPECT_TRUE(Shown(P).contains(QStringLiteral("T_FLT_VIP")));
    EXPECT_FALSE(P->InvisibleFilled());
    EXPECT_EQ(P->Container()->FieldByName(u"id")->AsString(P->Wrapper()->CurrentRecord()), QStringLiteral("T_FLT_CNUM"));
}

TEST_F(CustomParamsFilter, SelectModeTicksTheParametersOfTheTextAndGivesThemBack)
{
    TframeCustomParamsFilter *P = Open(EntityBit(E::sceClients) | EntityBit(E::sceClientContracts), true);
    EXPECT_TRUE(P->ReadOnly());
    // Two of the four entries can be ticked. The third has three parts and is skipped, and the
    // last names a code for which there is no parameter.
    P->SetCheckedParameters(QStringLiteral("C:B::T_FLT_VIP;T:C::T_FLT_CNUM;C:C:T_FLT_INN;C:C::NO_SUCH_CODE"));
    const QStringList Codes = CheckedParamCodes(P->CheckedParameters());
    // Compared as sets, because the order in which ticked parameters come back is not part of the
    // check.
    EXPECT_EQ(QSet<QString>(Codes.begin(), Codes.end()),
              (QSet<QString>{QStringLiteral("T_FLT_VIP"), QStringLiteral("T_FLT_CNUM")}));
    EXPECT_TRUE(P->CheckedParameters().contains(QStringLiteral("C:B::T_FLT_VIP")));
    // Points into the form created in the block below, so it may be used inside that block and not
    // after it.
    TframeCustomParamsFilter *Q = nullptr;
    {
        // In filter mode there are no boxes: nothing to read.
        auto Other = std::unique_ptr<TswDataForm>(CreateFramer(nullptr, TswDataFrameClass::Of<TframeCustomParamsFilter>(),
                                                               dtDialog, {}, {}, &PanelCallBack, &Setup));
        // Changed after CreateFramer but before show. The test relies on the callback reading
        // Setup through its pointer when the form is shown, and so finding the filter mode.
        Setup.SelectMode = false;
        Other->show();
        QApplication::processEvents();
        Q = qobject_cast<TframeCustomParamsFilter *>(Other->Frame());
        Q->SetCheckedParameters(QStringLiteral("C:B::T_FLT_VIP"));
        EXPECT_EQ(Q->CheckedParameters(), QString());
    }
    // Double clicks change nothing here.
    P->DoubleClickRow(P->FindRow(QStringLiteral("T_FLT_VIP")));
    // The same double click in filter mode would turn the empty value into 1. In select mode the
    // rows are read-only and carry ticks, not values.
    EXPECT_EQ(P->Value(P->FindRow(QStringLiteral("T_FLT_VIP"))), QString());
}

TEST_F(CustomParamsFilter, TheRowsWithAValueBecomeConditionsOfTheVisibleKindsOnlyWithListsByTheirKeys)
{
    TframeCustomParamsFilter *P = Open(EntityBit(E::sceClients));
    P->SetValue(P->FindRow(QStringLiteral("T_FLT_VIP")), QStringLiteral("1"));
    // Day comes first in the stored text, so 01.02.2026 is the first of February and becomes
    // 2026-02-01 in the condition. The open end stays as an empty second value, which keeps from
    // and to apart by position.
    P->SetValue(P->FindRow(QStringLiteral("T_FLT_DATE")), QStringLiteral("01.02.2026|"));
    P->SetValue(P->FindRow(QStringLiteral("T_FLT_KIND")), JoinListValue({QStringLiteral("a"), QStringLiteral("c,d")}));
    P->SetValue(P->FindRow(QStringLiteral("T_FLT_CNUM")), QStringLiteral("A-1*"));
    std::map<QString, QStringList> Got;
    for (const TEntityParamCondition &C : P->Conditions())
        Got[C.ParamId] = C.Values;
    // Checked with count before the lookups below, because operator[] on a map would itself create
    // a missing key.
    EXPECT_EQ(Got.count(QStringLiteral("T_FLT_CNUM")), 0u) << "contracts are not shown";
    EXPECT_EQ(Got[QStringLiteral("T_FLT_VIP")], QStringList{QStringLiteral("1")});
    EXPECT_EQ(Got[QStringLiteral("T_FLT_DATE")], (QStringList{QStringLiteral("2026-02-01"), QString()}));
    EXPECT_EQ(Got[QStringLiteral("T_FLT_KIND")], (QStringList{QStringLiteral("a"), QStringLiteral("c,d")}));
    // The names are the captions of the chosen values, in the same order. The condition above
    // carries the values a and c,d themselves.
    EXPECT_EQ(P->ChosenNames(P->FindRow(QStringLiteral("T_FLT_KIND"))),
              (QStringList{QStringLiteral("Первый"), QStringLiteral("С запятой")}));
}

// bxPos's metadata defines the panel's list itself: the panel takes it and works as over its own.
TEST_F(CustomParamsFilter, AProgramThatDefinesTheListKeepsThePanelAsItIs)
{
    // Cuts the real definition of the list out of finance.xml, so the panel is tested against what
    // that metadata says without loading the rest of it.
    QFile Finance(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/metadata/finance.xml"));
    ASSERT_TRUE(Finance.open(QIODevice::ReadOnly));
    const QByteArray Text = Finance.readAll();
    // A plain byte search: name has to be the first attribute, written exactly like this. indexOf
    // gives -1 when the text is absent, and the check below stops the test then.
    const qsizetype From = Text.indexOf("<container name=\"client_entity_params\"");
    ASSERT_GE(From, 0);
    // The cut ends just past the first closing tag after From, so the definition must not contain
    // a nested container element.
    const qsizetype To = Text.indexOf("</container>", From) + qsizetype(strlen("</container>"));
    QFile Own(Home.filePath(QStringLiteral("client_entity_params.xml")));
    ASSERT_TRUE(Own.open(QIODevice::WriteOnly));
    Own.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<database-definition version=\"1.0\"><scheme>\n"
              + Text.mid(From, To - From) + "\n</scheme></database-definition>\n");
    // Closing flushes the buffered text to disk before LoadXMLFile reads the same file by name.
    Own.close();
    std::unique_ptr<TbuXMLDocument> Doc = LoadXMLFile(Own.fileName(), true);
    // Added on top of the core scheme that SetUp loaded. It has to happen before Open, so that the
    // panel finds the list already defined when it is created.
    LoadSchemeDefinition(Doc.get(), db.get(), true, false, QString());
    TbuDataContainer *Defined = db->FindContainer(QStringLiteral("client_entity_params"));
    ASSERT_NE(Defined, nullptr);

    TframeCustomParamsFilter *P = Open(EntityBit(E::sceClients) | EntityBit(E::sceClientContracts));
    ASSERT_NE(P, nullptr);
    // The roots are compared because the panel may work over a container derived from the
    // definition and not over the defined object itself.
    EXPECT_EQ(P->Container()->RootContainer(), Defined->RootContainer());
    const QStringList Rows = Shown(P);
    for (const char *Id : {"T_C", "C_990001", "T_FLT_VIP", "C_990006", "T_FLT_KIND", "T_T", "T_FLT_CNUM"})
        EXPECT_TRUE(Rows.contains(QString::fromLatin1(Id))) << Id;
    EXPECT_FALSE(Rows.contains(QStringLiteral("T_FLT_SECRET")));
    // Only the name and the value are columns.
    QStringList Visible;
    for (TbuField *F : *P->Container()->Fields())
        if (F->Visible())
            Visible << F->Caption();
    EXPECT_EQ(Visible, (QStringList{QStringLiteral("Параметр"), QStringLiteral("Зачение")}));
    TbuRecord Vip = P->FindRow(QStringLiteral("T_FLT_VIP"));
    ASSERT_TRUE(Vip);
    P->DoubleClickRow(Vip);
    EXPECT_EQ(P->Value(Vip), QStringLiteral("1"));
    std::map<QString, QStringList> Got;
    for (const TEntityParamCondition &C : P->Conditions())
        Got[C.ParamId] = C.Values;
    EXPECT_EQ(Got[QStringLiteral("T_FLT_VIP")], QStringList{QStringLiteral("1")});
}

TEST_F(CustomParamsFilter, TheKeyboardEditsATextValueAndDeleteEmptiesItAndEmptyValuesAreDimmed)
{
    TframeCustomParamsFilter *P = Open(EntityBit(E::sceClients));
    int Changes = 0;
    P->OnChange = [&](TframeCustomParamsFilter *) { ++Changes; };
    TbuRecord Inn = P->FindRow(QStringLiteral("T_FLT_INN"));
    PVirtualNode N = P->Wrapper()->NodeOfRecord(Inn);
    ASSERT_TRUE(N);
    // F2 edits the focused cell, so the tree needs the focus, the row has to be selected and the
    // value column has to be the focused one before the key is sent.
    P->vstData->setFocus();
    P->Wrapper()->SelectNode(N);
    P->vstData->SetFocusedColumn(P->Wrapper()->FindColumn(QStringLiteral("value"))->Index());
    QTest::keyClick(P->vstData, Qt::Key_F2);
    ASSERT_TRUE(P->vstData->IsEditing()) << "F2 opens the value's editor";
    QLineEdit *Ed = nullptr;
    // Searches the tree's children for the line edit that is visible, so that a hidden one is not
    // typed into.
    for (QLineEdit *L : P->vstData->findChildren<QLineEdit *>())
        if (L->isVisible())
            Ed = L;
    ASSERT_TRUE(Ed);
    Ed->selectAll();
    QTest::keyClicks(Ed, QStringLiteral("7707*"));
    QTest::keyClick(Ed, Qt::Key_Return);
    QApplication::processEvents(); // the editor ends its edit through the event loop
    EXPECT_FALSE(P->vstData->IsEditing());
    EXPECT_EQ(P->Value(Inn).toStdString(), "7707*");
    EXPECT_EQ(Changes, 1);

    // Delete empties a value once; on an empty row it does nothing.
    P->vstData->setFocus();
    // The focus was given back to the tree just before this. The row is still the selected one, so
    // Delete acts on its value and not on text in an editor.
    QTest::keyClick(P->vstData, Qt::Key_Delete);
    EXPECT_EQ(P->Value(Inn), QString());
    EXPECT_EQ(Changes, 2);
    // The value is already empty, so the counter has to stay at 2: a notice without a change would
    // be a false one.
    QTest::keyClick(P->vstData, Qt::Key_Delete);
    EXPECT_EQ(Changes, 2);

    // A yes/no row is not typed into.
    P->Wrapper()->SelectNode(P->Wrapper()->NodeOfRecord(P->FindRow(QStringLiteral("T_FLT_VIP"))));
    QTest::keyClick(P->vstData, Qt::Key_F2);
    EXPECT_FALSE(P->vstData->IsEditing());

    // Empty values paint in the inactive-caption colour, a filled one in the normal one.
    TbuField *Value = P->Container()->FieldByName(u"value");
    // Runs the formatting rules for the value cell, starting from clWindowText. If no rule changes
    // the colour, that colour comes back, which is how the checks below recognise a normal cell.
    const auto FontColor = [&](TbuRecord R) {
        TFontStyles Style = 0;
        TColor Color = clWindowText;
        bool StyleChanged = false, ColorChanged = false;
        P->Wrapper()->Formattings()->CheckFont(R, Value, Style, Color, StyleChanged, ColorChanged);
        return Color;
    };
    TbuRecord Kind = P->FindRow(QStringLiteral("T_FLT_KIND"));
    // The cell shows a text although the value behind it is empty, so the dimming has to go by the
    // value and not by what is displayed.
    EXPECT_EQ(P->DisplayValue(Kind), QStringLiteral("( все )"));
    EXPECT_EQ(FontColor(Kind), clInactiveCaption);
    P->SetValue(Kind, QStringLiteral("a"));
    EXPECT_EQ(FontColor(Kind), clWindowText);
    EXPECT_EQ(FontColor(P->FindRow(QStringLiteral("C_990001"))), clWindowText) << "category rows are not values";
}

TEST_F(CustomParamsFilter, TheChooserOfShownParametersTicksTheGivenOnesAndHandsBackTheTicked)
{
    // Carries the kinds and the ticked parameters in, and the new choice out. It is declared
    // before Chooser and so outlives the form that holds its address.
    TCustomParamsChoice D{EntityBit(E::sceClients) | EntityBit(E::sceClientContracts), QString(),
                          QStringLiteral("C:B::T_FLT_VIP")};
    std::unique_ptr<TswDataForm> Chooser(CreateFramer(nullptr, TswDataFrameClass::Of<TframeCustomParamsFilter>(),
                                                      dtDialog, {}, {}, &TframeCustomParamsFilter::ChooseParamsCallBack,
                                                      &D));
    Chooser->show();
    QApplication::processEvents();
    auto *P = qobject_cast<TframeCustomParamsFilter *>(Chooser->Frame());
    ASSERT_TRUE(P);
    EXPECT_TRUE(P->ReadOnly());
    EXPECT_FALSE(P->tbCaption->isVisible()) << "no filter caption over a chooser";
    EXPECT_EQ(CheckedParamCodes(P->CheckedParameters()), QStringList{QStringLiteral("T_FLT_VIP")});
    const QStringList Rows = Shown(P);
    EXPECT_TRUE(Rows.contains(QStringLiteral("T_FLT_CNUM"))) << "contract parameters offered too";
    // The user ticks the contract's form number and closes with OK.
    P->vstData->SetCheckState(P->Wrapper()->NodeOfRecord(P->FindRow(QStringLiteral("T_FLT_CNUM"))), csCheckedNormal);
    // Closing the form is the step that writes the ticks back, so D.Params is read after the close
    // and its pending events. The new tick appears as T:C::T_FLT_CNUM, a contract parameter of
    // type C without a list code.
    Chooser->close();
    QApplication::processEvents();
    const QStringList Codes = CheckedParamCodes(D.Params);
    EXPECT_EQ(QSet<QString>(Codes.begin(), Codes.end()),
              (QSet<QString>{QStringLiteral("T_FLT_VIP"), QStringLiteral("T_FLT_CNUM")}));
    EXPECT_TRUE(D.Params.contains(QStringLiteral("T:C::T_FLT_CNUM")));
}

TEST_F(CustomParamsFilter, CustomParamsFilterShot)
{
    TframeCustomParamsFilter *P = Open(EntityBit(E::sceClients) | EntityBit(E::sceClientContracts));
    P->SetValue(P->FindRow(QStringLiteral("T_FLT_VIP")), QStringLiteral("1"));
    P->SetValue(P->FindRow(QStringLiteral("T_FLT_INN")), QStringLiteral("7707*"));
    P->SetValue(P->FindRow(QStringLiteral("T_FLT_DATE")), QStringLiteral("01.02.2026|31.12.2026"));
    P->SetValue(P->FindRow(QStringLiteral("T_FLT_KIND")), QStringLiteral("a"));
    Form->resize(460, 420);
    QApplication::processEvents();
    // The form is 460 wide, so this keeps the name column at more than half of it, whatever the
    // value column needs.
    EXPECT_GE(P->Wrapper()->FindColumn(QStringLiteral("name"))->Width(), 240) << "long names are not cut";
    bvxtest::SaveShot(Form.get(), QStringLiteral("custom_params_filter"));
}

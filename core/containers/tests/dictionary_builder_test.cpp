/*
 * Builds databases from small XML definitions and checks the containers, fields, procedures and
 * rows that result, or the message that stops the build. Doc wraps scheme and preload fragments
 * into a whole document; Built then registers the calculated field kinds, loads the scheme and
 * loads the rows, in that order, because each step relies on the one before. Tests that need other
 * loader flags, or want to see a database after a failed load, call the loading functions on a
 * database of their own. The action loader is a global hook, so the test that sets it also clears
 * it.
 */
#include <gtest/gtest.h>

#include "base/xml_document.h"
#include "containers/calc_fields.h"
#include "containers/container_actions.h"
#include "containers/dictionary_builder.h"
#include "containers/xml_text_reader.h"
#include "testdb.h"

namespace {

// The arguments are the contents of the scheme and preload-data elements, without those elements
// themselves. The text is joined as bytes because the header declares UTF-8 and the fragments
// contain Cyrillic text.
std::unique_ptr<TbuXMLDocument> Doc(const char *Scheme, const char *Preload = "")
{
    const QByteArray text = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<database-definition version=\"1.0\">"
                                       "<scheme>")
                            + Scheme + "</scheme><preload-data>" + Preload + "</preload-data></database-definition>";
    return ParseXMLText(text, false);
}

// Keeps the parsed document next to the database, because containers loaded this way hold a DOM
// node.
struct Built
{
    TbuDatabase db;
    std::unique_ptr<TbuXMLDocument> doc;
    // A loading error leaves the constructor as an exception; the members built so far are
    // destroyed, so a failed build leaves no Built object behind. The fault cases below depend on
    // this.
    explicit Built(const char *Scheme, const char *Preload = "") : doc(Doc(Scheme, Preload))
    {
        // Must come before the scheme: a calc attribute such as daterange{d1,d2} is resolved by
        // its kind, and an unknown kind stops the build with "Invalid calcfield type".
        RegisterStdCalcFields(&db);
        LoadSchemeDefinition(doc.get(), &db, true, false, QString());
        // The rows go into containers that the scheme has made; a container-data element naming
        // another container throws.
        LoadPreloadedData(doc.get(), &db, QString());
    }
    TbuField *F(const char *Container, const char *Field)
    {
        return db.GetContainer(QString::fromLatin1(Container))->FieldByName(QString::fromLatin1(Field));
    }
};

} // namespace

TEST(DictionaryBuilder, VocabularyFaultsStopTheBuild)
{
    struct TCase
    {
        const char *Scheme;
        const char *Preload;
        const char *Message; // the start of the message
    };
    // Words are trimmed before they are looked up, so " primary " is reported as primary. Case
    // matters for parameter modes, where IN is refused. A calc attribute can fail in three ways:
    // wrong or unclosed brackets make an invalid definition, nosuch{a} is well formed but of an
    // unknown kind, and dup{zz} names a field that does not exist.
    const TCase cases[] = {
        {R"~(<container name="c"><field name="f" type="integer" options=" primary "/></container>)~", "",
         "Unknown field flag: primary"},
        {R"~(<container name="c"><field name="f" type="int"/></container>)~", "", "Unknown data type: int"},
        {R"~(<container name="c" options="local,bogus"/>)~", "", "Unknown container flag: bogus"},
        {R"~(<container name="c"><field name="f" type="string" align="middle"/></container>)~", "", "Unknown align: middle"},
        {R"~(<container name="c"><field name="f" type="float"><aggregate function="median"/></field></container>)~", "",
         "Unknown aggregate function: median"},
        {R"~(<container name="c"><field name="a" type="date"/><field name="b" type="date"/>
            <field name="f" type="string" calc="daterange(a,b)"/></container>)~", "", "Invalid calcfield definition (c.f)"},
        {R"~(<container name="c"><field name="f" type="string" calc="daterange{a,b"/></container>)~", "",
         "Invalid calcfield definition (c.f)"},
        {R"~(<container name="c"><field name="f" type="string" calc="nosuch{a}"/></container>)~", "",
         "Invalid calcfield type (c.f)"},
        {R"~(<container name="c"><field name="f" type="string" calc="dup{zz}"/></container>)~", "", "Field \"c.zz\" not found"},
        {R"~(<procedure name="p"><param name="a" type="string" mode="IN"/></procedure>)~", "", "Unknown param mode: IN"},
        {R"~(<procedure name="p" options="check_param_count,fast"/>)~", "", "Unknown procedure flag: fast"},
        {R"~(<procedure name="p"><map name="a"/></procedure>)~", "", "Unknown child element \"map\" in \"procedure\""},
        {R"~(<table name="t"/>)~", "", "Unknown child element \"table\" in \"scheme\""},
        {R"~(<container name="c"><field type="string"/></container>)~", "", "DOM: Attribute \"name\" not found in \"field\""},
        {R"~(<container name="c"><field name="f" type="string" lk_lcont="other"/></container>)~", "",
         "DOM: Attribute \"lk_key\" not found in \"field\""},
        {R"~(<container name="c"><field name="k" type="integer"/>
            <field name="f" type="string" lk_lcont="other" lk_key="k"/></container>)~", "",
         "C.F: Lookup Error: Lookup container \"other\" not found"},
        {R"~(<container name="c"><field name="f" type="string"/></container>)~",
         R"~(<container-data container="c"><row/></container-data>)~", "Unknown child element \"row\" in \"container-data\""},
        {R"~(<container name="c"><field name="f" type="string"/></container>)~",
         R"~(<container-data container="d"/>)~", "Container \"d\" not found"},
        {R"~(<container name="c"><field name="f" type="integer"/></container>)~",
         R"~(<container-data container="c"><rec>x1</rec></container-data>)~", "'x1'"},
    };
    for (const TCase &c : cases) {
        // All cases share the same checks, so the scheme text is added to a failure message to
        // tell which one failed.
        SCOPED_TRACE(c.Scheme);
        try {
            Built built(c.Scheme, c.Preload);
            // Records the failure without leaving the function, so the remaining cases still run.
            ADD_FAILURE() << "built";
        } catch (const Exception &e) {
            // Only the beginning is compared. For the last case that is the quoted value 'x1',
            // which cannot be stored in an integer field.
            EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(c.Message))) << e.Message().toStdString();
        }
    }
}

TEST(DictionaryBuilder, WordsAndDefaults)
{
    // The definition mixes valid words with odd ones that must not stop the build: empty items in
    // options, a version and a width that are not numbers, and comments between elements. The
    // container plain is defined after own, whose lookup field refers to it.
    Built b(R"~(
        <!-- a comment among the scheme's children -->
        <container name="own" refname="*" caption="Свои|Свой" alias="o" version="x" nameexpr="f">
          <!-- and among a container's -->
          <field name="f" type="integer" options=" primarykey , required ,,"/>
          <field name="loc" type="string" options="local"/>
          <field name="star" type="string" refname="*" caption="Звезда" align="center" maxsize="12" width="abc"/>
          <field name="i1" type="int64"/>
          <field name="i2" type="INTEGER64"/>
          <field name="i3" type="Int64"/>
          <field name="d1" type="date"/>
          <field name="d2" type="date"/>
          <field name="per" type="string" calc="daterange{d1,d2}"/>
          <field name="lk" type="string" lk_lcont="plain" lk_key="f" lk_lkey="k" lk_lres="name"/>
          <field name="amount" type="float" groupseparator=" x" format="#,##0.00" default="1.5" hint="сумма">
            <sql:sequence>  amount_seq  </sql:sequence>
            <aggregate visible="0"/>
          </field>
          <index fields="loc"/>
          <dfsrt fields="f" sort="DESC"/>
        </container>
        <container name="plain" options=" local , smartrefresh ">
          <field name="k" type="integer" options="primarykey"/>
          <field name="k2" type="integer" options="primarykey"/>
          <field name="name" type="string"/>
          <field name="star" type="string" refname="*"/>
          <dfsrt fields="name" sort="desc"/>
        </container>
        <procedure name="p" refname="pkg.p" options="check_param_count">
          <!-- a comment among the parameters -->
          <param name="a" type="string"/>
          <param name="b" type="bool" mode="var" default="true"/>
          <param name="c" type="date" mode="out"/>
        </procedure>
        <function name="fn" type="bool"><param name="x" type="integer" mode="inout"/></function>)~");

    TbuDataContainer *own = b.db.GetContainer(QStringLiteral("own"));
    // A refname of "*" stands for the element's own name.
    EXPECT_EQ(own->RefName(), QStringLiteral("own"));
    EXPECT_EQ(own->Alias(), QStringLiteral("o"));
    // The version "x" is not a number and is read as 0.
    EXPECT_EQ(own->Version(), 0);
    EXPECT_EQ(own->Caption(), QStringLiteral("Свои|Свой"));
    EXPECT_NE(own->DOMNode(), nullptr);
    // The attribute " primarykey , required ,," yields exactly two flags: blanks around the words
    // are dropped and empty items are skipped.
    EXPECT_EQ(b.F("own", "f")->Options(), TbuFieldOptions(ffuPrimaryKey | ffuRequired));
    // The container has a source, so a plain field without a refname takes its own name as the
    // source name.
    EXPECT_EQ(b.F("own", "f")->RefName(), QStringLiteral("f"));
    EXPECT_EQ(b.F("own", "f")->Caption(), QStringLiteral("f"));
    // Local, calculated and lookup fields are not read from the source, so their source name stays
    // empty even in a container that has one.
    EXPECT_EQ(b.F("own", "loc")->RefName(), QString());
    EXPECT_EQ(b.F("own", "per")->RefName(), QString());
    EXPECT_EQ(b.F("own", "lk")->RefName(), QString());
    EXPECT_EQ(b.F("own", "star")->RefName(), QStringLiteral("star"));
    EXPECT_EQ(b.F("own", "star")->Align(), taCenter);
    EXPECT_EQ(b.F("own", "star")->MaxSize(), 12);
    EXPECT_EQ(b.F("own", "star")->Caption(), QStringLiteral("Звезда"));
    // Type words ignore case, and both int64 and integer64 are accepted.
    for (const char *name : {"i1", "i2", "i3"})
        EXPECT_EQ(b.F("own", name)->DataType(), ftuInt64) << name;
    auto *per = dynamic_cast<TbuDateRangeField *>(b.F("own", "per"));
    ASSERT_NE(per, nullptr);
    // The parameters are the text between the braces, without the kind in front of them.
    EXPECT_EQ(per->CalcParams(), QStringLiteral("d1,d2"));
    EXPECT_TRUE(per->Initialized());
    auto *lk = dynamic_cast<TbuLookupField *>(b.F("own", "lk"));
    ASSERT_NE(lk, nullptr);
    // The target container comes later in the scheme, so lookups can be resolved only after it has
    // been built. The missing container in the fault cases is reported as a lookup error.
    EXPECT_TRUE(lk->IsResolved());
    TbuField *amount = b.F("own", "amount");
    // The attribute is " x"; its first character, the space, is taken and the rest ignored.
    EXPECT_EQ(amount->GroupSeparator(), QChar(u' '));
    EXPECT_EQ(amount->Format(), QStringLiteral("#,##0.00"));
    EXPECT_EQ(amount->Hint(), QStringLiteral("сумма"));
    EXPECT_DOUBLE_EQ(amount->DefaultValue().toDouble(), 1.5);
    // The blanks around the element's text are removed.
    EXPECT_EQ(amount->SequenceName(), QStringLiteral("amount_seq"));
    ASSERT_NE(amount->AggrData(), nullptr);
    // The aggregate element names no function, so the sum is used. Hiding it with visible="0"
    // still leaves the aggregate data on the field.
    EXPECT_EQ(amount->AggrData()->Func(), agfSum);
    EXPECT_FALSE(amount->AggrData()->Visible());
    // "DESC" is no sort word: the records stay unsorted; "desc" sorts.
    EXPECT_EQ(own->Records()->GetSortedFields(), QString());
    TbuDataContainer *plain = b.db.GetContainer(QStringLiteral("plain"));
    // Here the sort word is in lower case and is accepted; the sorted field list names the field
    // without its direction.
    EXPECT_EQ(plain->Records()->GetSortedFields(), QStringLiteral("name"));
    EXPECT_EQ(plain->Options(), TbuContainerOptions(tfuLocal | tfuSmartRefresh));
    // Without a source the fields keep an empty source name unless they say "*".
    EXPECT_EQ(b.F("plain", "name")->RefName(), QString());
    EXPECT_EQ(b.F("plain", "star")->RefName(), QStringLiteral("star"));
    // The scheme declares no index for this container. One over both key fields, k and k2, exists
    // all the same.
    EXPECT_NE(plain->FindIndex(plain->PKFields()), nullptr);

    TbuProcedure *p = b.db.GetProcedure(QStringLiteral("p"));
    EXPECT_EQ(p->RefName(), QStringLiteral("pkg.p"));
    ASSERT_EQ(p->Parameters()->Count(), 3);
    // A parameter without a mode is an input parameter.
    EXPECT_EQ(p->Parameters()->At(0)->BindType(), btIn);
    // The mode "var" means the same as "inout", which the function's parameter uses below.
    EXPECT_EQ(p->Parameters()->At(1)->BindType(), btInOut);
    EXPECT_EQ(p->Parameters()->At(1)->DataType(), ftuBoolean);
    // The default stays the text of the attribute, even for a boolean parameter.
    EXPECT_EQ(p->Parameters()->At(1)->DefaultValue(), QStringLiteral("true"));
    EXPECT_EQ(p->Parameters()->At(2)->BindType(), btOut);
    TbuFunction *fn = b.db.GetFunction(QStringLiteral("fn"));
    // One parameter is declared, but the result occupies index 0 under the name result, so x moves
    // to index 1. Code that addresses a function's parameters by index must allow for this.
    ASSERT_EQ(fn->Parameters()->Count(), 2);
    EXPECT_EQ(fn->ResultParam(), fn->Parameters()->At(0));
    EXPECT_EQ(fn->ResultParam()->BindName(), QStringLiteral("result"));
    EXPECT_EQ(fn->ResultParam()->DataType(), ftuBoolean);
    EXPECT_EQ(fn->Parameters()->At(1)->BindType(), btInOut);
}

TEST(DictionaryBuilder, CalcAsPlainLeavesTheKindUnresolved)
{
    TbuDatabase db;
    auto doc = Doc(R"~(<container name="c"><field name="f" type="string" calc="nosuch{a}"/></container>)~");
    // No calculated kinds are registered, and the fourth argument asks for calculated fields to be
    // made as plain ones. The definition nosuch{a}, which stops an ordinary build, therefore gives
    // a field that is merely marked fkCalc.
    LoadSchemeDefinition(doc.get(), &db, false, true, QString());
    TbuField *f = db.GetContainer(QStringLiteral("c"))->FieldByName(u"f");
    EXPECT_EQ(f->FieldKind(), fkCalc);
    // The third argument was false, and the field keeps no DOM node. With true, as Built passes
    // it, the container has one.
    EXPECT_EQ(f->DOMNode(), nullptr);
}

TEST(DictionaryBuilder, SchemesAndPreloadsAreChosenById)
{
    // The scheme and the preload with an id come first, so taking simply the first element of each
    // name would load the wrong ones.
    auto doc = ParseXMLText(R"~(<database-definition>
        <scheme id="other"><container name="wrong"/></scheme>
        <scheme><container name="c"><field name="a" type="string"/><field name="b" type="string"/>
                                    <field name="n" type="integer"/></container></scheme>
        <preload-data id="X"><container-data container="c"><rec>"no"</rec></container-data></preload-data>
        <preload-data>
          <!-- fixed rows -->
          <container-data container="c" fields="n, a">
            <rec>1,"один, два"</rec>
            <!-- between the rows -->
            <rec>,"""кавычки"""</rec>
            <rec>3</rec>
            <rec>4,"a","b","surplus"</rec>
          </container-data>
        </preload-data></database-definition>)~",
                            false);
    TbuDatabase db;
    // A null id selects the element that has no id attribute.
    LoadSchemeDefinition(doc.get(), &db, false, false, QString());
    EXPECT_EQ(db.FindContainer(QStringLiteral("wrong")), nullptr);
    LoadPreloadedData(doc.get(), &db, QString());
    TbuDataContainer *c = db.GetContainer(QStringLiteral("c"));
    // Four rec elements give four records. The comments between them are skipped, and the row of
    // preload X is not loaded.
    ASSERT_EQ(c->Records()->RecordCount(), 4);
    TbuRecordSet *rows = c->Records();
    // The list "n, a" decides where values go, so 1 is stored in n although n is the container's
    // third field. The comma inside the quotes belongs to the value.
    EXPECT_EQ(c->FieldByName(u"a")->AsString(rows->At(0)), QStringLiteral("один, два"));
    // Nothing stands before the first comma, and an empty value is stored as null.
    EXPECT_TRUE(c->FieldByName(u"n")->IsNull(rows->At(1)));
    // A doubled quote inside a quoted value stands for one quote: """кавычки""" is read as the
    // word with a quote on each side.
    EXPECT_EQ(c->FieldByName(u"a")->AsString(rows->At(1)), QStringLiteral("\"кавычки\""));
    // The record has a value for n only; fields without a value stay null.
    EXPECT_TRUE(c->FieldByName(u"a")->IsNull(rows->At(2)));
    EXPECT_EQ(c->FieldByName(u"n")->AsInteger(rows->At(3)), 4);
    // The row has four values for two listed fields. The surplus ones are dropped and do not spill
    // into b, which is not in the list.
    EXPECT_TRUE(c->FieldByName(u"b")->IsNull(rows->At(3)));
    // A preload id that no element has loads nothing.
    LoadPreloadedData(doc.get(), &db, QStringLiteral("none"));
    EXPECT_EQ(c->Records()->RecordCount(), 4);
}

TEST(DictionaryBuilder, ActionsGoToTheActionLoader)
{
    QList<TbuActionDefinition> loaded;
    // The lambda refers to the local list, so the hook must be cleared before this test returns.
    DictionaryActionLoader() = [&loaded](TbuDataContainer *, const TbuActionDefinition &A) { loaded.append(A); };
    Built b(R"~(<container name="c"><field name="id" type="integer"/>
        <action name="sql:insert" procedure="ins" function="">
          <map field="id" param="p_id" mode="IN" rec="old"/>
          <param field="id" param="p2" mode="inout"/>
          <other field="id" param="p3" rec="NEW"/>
        </action>
        <action name="sql:delete" function="del"/></container>)~");
    DictionaryActionLoader() = nullptr;
    // An action may name its routine by procedure or by function. The empty function attribute of
    // the first does not displace its procedure, and the second one's function ends up in
    // ProcedureName as well.
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0].ProcedureName, QStringLiteral("ins"));
    // The children are called map, param and other, and each becomes a map: the element name does
    // not matter here.
    ASSERT_EQ(loaded[0].Maps.size(), 3);
    // The upper-case IN is not recognised and falls back to camAuto without an error, whereas a
    // procedure parameter with that mode stops the build.
    EXPECT_EQ(loaded[0].Maps[0].Mode, camAuto);
    EXPECT_EQ(loaded[0].Maps[0].RecType, carOld);
    EXPECT_EQ(loaded[0].Maps[1].Mode, camInOut);
    // The same holds for rec: "NEW" in upper case gives the default, while "old" is recognised.
    EXPECT_EQ(loaded[0].Maps[2].RecType, carDef);
    EXPECT_EQ(loaded[1].ProcedureName, QStringLiteral("del"));
}

TEST(DictionaryBuilder, AFailedContainerIsFreedAndTheOnesBeforeItStay)
{
    TbuDatabase db;
    auto doc = Doc(R"~(<container name="good"/><container name="bad"><field name="f" type="nope"/></container>)~");
    // Loading is not all or nothing. The container good is already in the database when the
    // unknown type in bad throws, and it stays there.
    EXPECT_THROW(LoadSchemeDefinition(doc.get(), &db, true, false, QString()), EDBDictionary);
    EXPECT_NE(db.FindContainer(QStringLiteral("good")), nullptr);
    EXPECT_EQ(db.FindContainer(QStringLiteral("bad")), nullptr);
}

TEST(DictionaryBuilder, CoreMetadataBuildsEveryCoreContainer)
{
    // Reads the real metadata from the source tree, so renaming a container, routine or field
    // listed below must be matched here.
    auto doc = LoadXMLFile(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/metadata/core.xml"), true);
    TbuDatabase db;
    RegisterStdCalcFields(&db);
    LoadSchemeDefinition(doc.get(), &db, true, false, QString());
    LoadPreloadedData(doc.get(), &db, QString());
    for (const char *name : {"user_permissions", "k4_dd_permissions", "k4_dd_views", "k4_dd_columns",
                             "k4_dd_view_cols_access", "features", "objects_features", "global_params",
                             "parameter_types", "langs", "jt_codes", "clients", "personal", "companies"})
        EXPECT_NE(db.FindContainer(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_NE(db.FindProcedure(QStringLiteral("start_job")), nullptr);
    for (const char *name : {"bvx_deprecated_jt_bc_row_id", "bvx_deprecated_jt_ist_row_id", "use_ext_reg_call"})
        EXPECT_NE(db.FindFunction(QString::fromLatin1(name)), nullptr) << name;
    // The rows come from the preload section, so this fails if only the scheme part was loaded.
    EXPECT_GT(db.GetContainer(QStringLiteral("objects_features"))->Records()->RecordCount(), 0);
    // The bindings read these fields by name.
    for (const char *field : {"view_name", "column_name", "data_type", "caption", "hint", "is_available", "is_hidden",
                              "is_natural_compare", "is_calculated", "is_required"})
        EXPECT_NE(db.GetContainer(QStringLiteral("k4_dd_columns"))->FindField(QString::fromLatin1(field)), nullptr)
            << field;
}

TEST(DictionaryBuilder, ActionsBecomeContainerActionsAndProcedureOptionsStay)
{
    // The procedures come after the container that maps them.
    Built b(R"~(<container name="c" refname="t"><field name="id" type="integer" options="primarykey"/>
        <field name="name" type="string"/>
        <action name="sql:insert" procedure="ins_c">
          <map field="id" param="p_id" mode="out" rec="new"/>
          <map field="name" param="p_name"/>
        </action>
        <action name="sql:delete" function="del_c"/></container>
        <procedure name="ins_c" options="check_param_count"><param name="p_id" type="integer" mode="out"/>
          <param name="p_name" type="string"/></procedure>
        <function name="del_c" type="integer"><param name="p_id" type="integer"/></function>
        <procedure name="plain"/>)~");
    TbuContainerActions *actions = b.db.GetContainer(QStringLiteral("c"))->Actions();
    ASSERT_EQ(actions->Count(), 2);
    TbuContainerAction *ins = actions->GetByName(QStringLiteral("sql:insert"));
    // The procedure is defined after the container, so the link can be set only once the routines
    // are known.
    EXPECT_EQ(ins->ProcedureLink(), b.db.GetProcedure(QStringLiteral("ins_c")));
    ASSERT_EQ(ins->MapList().size(), 2u);
    EXPECT_EQ(ins->MapList()[0]->FieldName, QStringLiteral("id"));
    EXPECT_EQ(ins->MapList()[0]->ParamName, QStringLiteral("p_id"));
    EXPECT_EQ(ins->MapList()[0]->Mode, TbuContainerAction::camOut);
    EXPECT_EQ(ins->MapList()[0]->RecType, TbuContainerAction::carNew);
    // The second map gives no mode, and the choice is left open as camAuto.
    EXPECT_EQ(ins->MapList()[1]->Mode, TbuContainerAction::camAuto);
    // Functions are linked through the same pointer as procedures.
    EXPECT_EQ(actions->GetByName(QStringLiteral("sql:delete"))->ProcedureLink(),
              b.db.GetFunction(QStringLiteral("del_c")));
    // The word check_param_count sets this option; a procedure without it keeps the option off.
    EXPECT_TRUE(b.db.GetProcedure(QStringLiteral("ins_c"))->Options().testFlag(poDescribeParamCount));
    EXPECT_FALSE(b.db.GetProcedure(QStringLiteral("plain"))->Options().testFlag(poDescribeParamCount));

    // An action naming no known procedure stops the build instead of vanishing.
    EXPECT_THROW(Built(R"~(<container name="c"><field name="id" type="integer"/>
        <action name="sql:update" procedure="nowhere"/></container>)~"),
                 Exception);
}

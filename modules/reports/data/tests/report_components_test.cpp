// The data components over local containers: master and detail, filters, the sorted view that
// leaves the shared container alone, navigation and its loop guard, the messages, exact values,
// and a template whose script adds up entries and writes the total in words to the kopeck.

#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ground/exceptions.h"
#include "report/report_bindings.h"
#include "reports/data/report_components.h"
#include "reports/data/report_dbf_export.h"
#include "reports/data/report_params.h"
#include "ground/codepage.h"
#include "reports/data/report_script_bindings.h"

#include "report/report_library.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// The database of these tests has no connection: two containers are created in memory and filled
// by SetUp anew for each test. Entries 1, 3 and 4 belong to the first client and entry 2 to the
// second; entry 3 alone is of kind "b". The tests' expected lists are built on these rows, so a
// new row here changes many of them.
struct ReportComponents : ::testing::Test
{
    // (ErrorOf is shared with the single-pass tests.)
    TbuDatabase db;
    TbuDataContainer *clients = nullptr, *entries = nullptr;

    void SetUp() override
    {
        clients = db.CreateContainer(QStringLiteral("clients"), QString());
        clients->CreateField(QStringLiteral("client_id"), fkData, ftuInt64, ffuPrimaryKey);
        clients->CreateField(QStringLiteral("name"), fkData, ftuString);
        entries = db.CreateContainer(QStringLiteral("entries"), QString());
        entries->CreateField(QStringLiteral("entry_id"), fkData, ftuInt64, ffuPrimaryKey);
        entries->CreateField(QStringLiteral("client_id"), fkData, ftuInt64);
        entries->CreateField(QStringLiteral("kind"), fkData, ftuString);
        entries->CreateField(QStringLiteral("amount"), fkData, ftuCurrency);
        // The id is 2^53 + 1, which a double can't hold: it would turn into ...992. A value that
        // passes through floating point anywhere on its way therefore shows up as a wrong digit.
        Client(9007199254740993LL, QStringLiteral("Иванов")); // an id past 2^53
        Client(2, QStringLiteral("Петров"));
        // Amounts are given in ten-thousandths, the raw unit of Currency, so 1000 is 0.10. The
        // last one has too many digits for a double to keep its kopecks exactly.
        Entry(1, 9007199254740993LL, "a", 1000);       // 0.10
        Entry(2, 2, "a", 500000);                       // 50.00
        Entry(3, 9007199254740993LL, "b", 2000);       // 0.20
        Entry(4, 9007199254740993LL, "a", 999999999999999900LL); // 99 999 999 999 999.99
    }
    void Client(qint64 Id, const QString &Name) { clients->AddRecord({QVariant(Id), QVariant(Name)}); }
    void Entry(qint64 Id, qint64 Client, const char *Kind, qint64 RawAmount)
    {
        entries->AddRecord({QVariant(Id), QVariant(Client), QVariant(QString::fromLatin1(Kind)),
                            QVariant::fromValue(Currency::FromRaw(RawAmount))});
    }
    // Walks the component as a script would, by First, Eof and Next, so filters, sorting and the
    // master apply. The component is left at its end, and a test that needs a current record has
    // to position it again.
    static QList<qint64> Ids(TbvxCustomContainer &C, const QString &Field)
    {
        QList<qint64> out;
        for (C.First(); !C.Eof(); C.Next())
            out.append(C.Value(Field).toLongLong());
        return out;
    }
    // Gives the message of the exception that Work throws, or an empty string when it throws none.
    // A missing refusal thus fails the comparison with the expected text instead of passing
    // unseen. It is static, so that tests without this fixture can call it as well.
    static QString ErrorOf(const std::function<void()> &Work)
    {
        try {
            Work();
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    }
};

TEST_F(ReportComponents, SortsItsOwnViewFiltersAndLeavesTheSharedContainerAlone)
{
    // The component is made by hand, without a template or an engine, so its properties are set
    // directly and it has to be opened by the test.
    TbvxContainer c(&db);
    c.SetComponentName(QStringLiteral("E"));
    c.SetTableName(QStringLiteral("ENTRIES")); // case does not matter
    // The rows are put in by SetUp and there is no connection to fetch them through.
    c.CheckUp = false;
    // TbvxContainer works on the shared container itself, not on a copy. That is why the test must
    // prove at its end that sorting hasn't disturbed it.
    ASSERT_EQ(c.Container(), entries);
    c.Open();
    EXPECT_EQ(Ids(c, QStringLiteral("entry_id")), (QList<qint64>{1, 2, 3, 4})) << "no sort fields: the container's order";
    c.SortByFields = QStringLiteral("amount");
    c.SortMode = TbuAutoSortMode::asDescending;
    // The new sort fields are taken up by opening again. By amount, descending: entry 4
    // (99999999999999.99), 2 (50.00), 3 (0.20), 1 (0.10).
    c.Open();
    EXPECT_EQ(Ids(c, QStringLiteral("entry_id")), (QList<qint64>{4, 2, 3, 1}));
    // The filter works without another Open: entry 3, of kind "b", drops out and the others keep
    // their sorted order.
    c.Filters = {QStringLiteral("kind=a")};
    EXPECT_EQ(Ids(c, QStringLiteral("entry_id")), (QList<qint64>{4, 2, 1}));
    // The engine's rows are the same view.
    ASSERT_EQ(c.RowCount(), 3);
    // Row numbers count in the sorted and filtered view, so row 0 is entry 4 and not the
    // container's first record.
    EXPECT_EQ(c.Value(0, QStringLiteral("entry_id")).toLongLong(), 4);
    // The screens' container keeps its order.
    QList<qint64> shared;
    // Read past the component, straight from the container's records.
    for (int i = 0; i < entries->Records()->RecordCount(); ++i)
        shared.append(entries->FieldByName(u"entry_id")->AsInt64(entries->Records()->At(i)));
    EXPECT_EQ(shared, (QList<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(c.RecordCount(), 4) << "all records, whatever the filters";
}

TEST_F(ReportComponents, DetailFollowsTheMastersCurrentRecord)
{
    TbvxContainer m(&db), d(&db);
    m.SetComponentName(QStringLiteral("M"));
    m.SetTableName(QStringLiteral("clients"));
    d.SetComponentName(QStringLiteral("D"));
    d.SetTableName(QStringLiteral("entries"));
    m.CheckUp = d.CheckUp = false;
    // The detail is given its master and its own foreign key field. The master's key fields are
    // left empty on purpose, to see them filled in on the first read.
    d.SetMaster(&m);
    d.MasterFKFields = QStringLiteral("client_id");
    // The master has to stand on a record before the detail is read: the first client owns entries
    // 1, 3 and 4.
    m.First();
    // Without a band iterating it, the detail reads the first record of the master's.
    EXPECT_EQ(d.Value(QStringLiteral("entry_id")).toLongLong(), 1);
    EXPECT_EQ(d.MasterPKFields, QStringLiteral("client_id")) << "filled from the master's key";
    EXPECT_EQ(Ids(d, QStringLiteral("entry_id")), (QList<qint64>{1, 3, 4}));
    // Moving the master is enough. The detail isn't opened again, and its next First already
    // selects the second client's entry 2.
    m.Next();
    EXPECT_EQ(Ids(d, QStringLiteral("entry_id")), (QList<qint64>{2}));
    // There are two clients, so this step takes the master past its last one.
    m.Next();
    ASSERT_TRUE(m.Eof());
    d.First();
    EXPECT_TRUE(d.Eof()) << "no master record: no detail records";
    // A key field the master lacks.
    d.SetMasterPKFields(QStringLiteral("nope"));
    EXPECT_TRUE(ErrorOf([&] { d.First(); }).contains(QStringLiteral("D: ошибка в Master-Detail отношении")));
}

TEST_F(ReportComponents, NavigationGuardsAndMessages)
{
    TbvxContainer c(&db);
    c.SetComponentName(QStringLiteral("E"));
    c.SetTableName(QStringLiteral("entries"));
    c.CheckUp = false;
    // First stands on entry 1 and the two steps forward reach entry 3, so one Prior gives entry 2.
    c.First();
    c.Next();
    c.Next();
    c.Prior();
    const qint64 once = c.Value(QStringLiteral("entry_id")).toLongLong();
    // A second Prior doesn't go on to entry 1: the component remembers one step back and stays
    // there until it is moved forward.
    c.Prior();
    EXPECT_EQ(once, 2);
    EXPECT_EQ(c.Value(QStringLiteral("entry_id")).toLongLong(), 2) << "Prior twice gives the same record";
    // The 1000th Eof passes, the 1001st is a loop; First or Next start the count again.
    for (int i = 0; i < 1000; ++i)
        ASSERT_FALSE(c.Eof());
    // This is the 1001st call without a move in between. The guard exists for script loops that
    // test Eof but forget Next, which would otherwise never end.
    EXPECT_EQ(ErrorOf([&] { c.Eof(); }), QStringLiteral("Выявлено зацикливание при навигации по НД \"E\""));
    // First clears the count that has just run over, and then 1000 calls pass again.
    c.First();
    for (int i = 0; i < 1000; ++i)
        c.Eof();
    // One more Eof would now be too many, but the move has set the count back.
    c.Next();
    EXPECT_NO_THROW(c.Eof());
    while (!c.Eof())
        c.Next();
    // A step from the end is an error and not a silent stay. The next check tells "past the end"
    // from "empty or not open", which has a message of its own further down.
    EXPECT_EQ(ErrorOf([&] { c.Next(); }), QStringLiteral("E: достигнут конец набора данных"));
    EXPECT_EQ(ErrorOf([&] { c.ValidCurrentRecord(); }), QStringLiteral("E: текущая запись не определена (достигнут конец набора данных)"));
    EXPECT_EQ(ErrorOf([&] { c.FieldByName(QStringLiteral("nope")); }), QStringLiteral("E: поле \"nope\" не найдено"));

    // A component whose container doesn't exist can be made and asked for its fields, which are
    // simply none. The error comes when it is opened, with the component's name in front.
    TbvxContainer none(&db);
    none.SetComponentName(QStringLiteral("N"));
    none.SetTableName(QStringLiteral("no_such"));
    EXPECT_TRUE(none.Fields().isEmpty());
    EXPECT_TRUE(ErrorOf([&] { none.Open(); }).startsWith(QStringLiteral("N: ошибка выполнения запроса:\r\n")));
    EXPECT_EQ(ErrorOf([&] { none.ValidCurrentRecord(); }),
              QStringLiteral("N: текущая запись не определена (набор данных пуст, либо не открыт)"));
}

TEST_F(ReportComponents, ValuesAreExactAndTheFieldTypeEventRunsOncePerField)
{
    TbvxContainer c(&db);
    c.SetComponentName(QStringLiteral("E"));
    c.SetTableName(QStringLiteral("entries"));
    c.CheckUp = false;
    int calls = 0;
    // The event gets the field's name and proposed type and returns the type to use. It turns
    // entry_id into a text and leaves the other fields as they are.
    c.OnGetFieldType = [&calls](const QString &F, TfrxFieldType T) {
        ++calls;
        return F == QLatin1String("entry_id") ? fftString : T;
    };
    c.Open();
    // One First and three steps forward reach entry 4, the one with the largest amount.
    c.First();
    c.Next();
    c.Next();
    c.Next();
    const QVariant amount = c.Value(QStringLiteral("amount"));
    ASSERT_EQ(amount.metaType(), QMetaType::fromType<TrDecimal>());
    // The Currency is handed on as a TrDecimal, so its digits stay exact, and the zeros of the raw
    // value's third and fourth decimals aren't written.
    EXPECT_EQ(amount.value<TrDecimal>().ToString(), QStringLiteral("99999999999999.99"));
    EXPECT_EQ(c.Value(QStringLiteral("client_id")).toLongLong(), 9007199254740993LL);
    EXPECT_EQ(c.Value(QStringLiteral("entry_id")), QVariant(QStringLiteral("4"))) << "the event's type";
    for (int row = 0; row < c.RowCount(); ++row)
        c.Value(row, QStringLiteral("amount"));
    // Three fields have been read: amount, client_id and entry_id. The loop above reads amount
    // again for four rows and adds no call, so the decided type is kept per field.
    EXPECT_EQ(calls, 3) << "once per field read, not per value";
}

// The engine's range properties choose the rows a band gets; a value a property cannot take is
// refused with the property named.
TEST_F(ReportComponents, EnabledAndTheRangeChooseTheRowsTheEngineGets)
{
    // Properties are given as texts, the way a template stores them. Current 0 leaves the
    // component where Open put it, and the case "none current" shows that a range from the current
    // record then covers the whole set.
    struct Case
    {
        const char *Name;
        QList<QPair<QString, QString>> Props;
        int Current; // entry_id made current before the rows are read, 0 for none
        QList<qint64> Rows;
    } cases[] = {
        {"every row", {}, 0, {1, 2, 3, 4}},
        {"disabled", {{"Enabled", "False"}}, 0, {}},
        {"a count", {{"RangeEnd", "reCount"}, {"RangeEndCount", "2"}}, 0, {1, 2}},
        {"a count past the end", {{"RangeEnd", "reCount"}, {"RangeEndCount", "9"}}, 0, {1, 2, 3, 4}},
        {"from the current one", {{"RangeBegin", "rbCurrent"}}, 3, {3, 4}},
        {"up to the current one", {{"RangeEnd", "reCurrent"}}, 2, {1, 2}},
        {"the current one only", {{"RangeBegin", "rbCurrent"}, {"RangeEnd", "reCurrent"}}, 3, {3}},
        {"from the current one, none current", {{"RangeBegin", "rbCurrent"}}, 0, {1, 2, 3, 4}},
        {"two from the current one", {{"RangeBegin", "rbCurrent"}, {"RangeEnd", "reCount"}, {"RangeEndCount", "2"}}, 2, {2, 3}},
    };
    // A new component is made for each case, so that no property or position is carried over.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Name);
        TbvxContainer c(&db);
        c.SetComponentName(QStringLiteral("E"));
        ASSERT_TRUE(c.SetProperty(QStringLiteral("TableName"), QStringLiteral("entries")));
        c.CheckUp = false;
        for (const auto &[n, v] : k.Props)
            ASSERT_TRUE(c.SetProperty(n, v)) << n.toStdString();
        // Opened before the record is looked up, since the position can only be set among rows
        // that are there.
        c.Open();
        if (k.Current) {
            TbuRecord r = nullptr;
            // Locate hands the record back through r, and SetCurrentRecord then makes it the
            // component's current one, from which the range is reckoned.
            ASSERT_TRUE(c.Locate(QStringLiteral("entry_id"), {k.Current}, r));
            c.SetCurrentRecord(r);
        }
        QList<qint64> rows;
        // Rows are numbered from 0 within the range. "Two from the current one" with entry 2
        // current therefore has entry 2 at row 0 and entry 3 at row 1.
        for (int i = 0; i < c.RowCount(); ++i)
            rows << c.Value(i, QStringLiteral("entry_id")).toLongLong();
        EXPECT_EQ(rows, k.Rows);
    }
    TbvxContainer c(&db);
    c.SetComponentName(QStringLiteral("E"));
    // Three kinds of bad value: an unknown name, a negative count and a text where a number is
    // due. The error names the component, the property and the value, so that the place in the
    // template can be found.
    for (const auto &[n, v] : QList<QPair<QString, QString>>{{"RangeEnd", "reSome"}, {"RangeEndCount", "-1"}, {"Tag", "x"}})
        EXPECT_EQ(ErrorOf([&] { c.SetProperty(n, v); }), QStringLiteral("E: неверное значение свойства %1: \"%2\"").arg(n, v));
    // The base classes' own properties are kept as stored.
    EXPECT_TRUE(c.SetProperty(QStringLiteral("Tag"), QStringLiteral("7")));
    EXPECT_TRUE(c.SetProperty(QStringLiteral("Description"), QStringLiteral("Проводки")));
    EXPECT_EQ(c.Tag, 7);
    EXPECT_EQ(c.DescriptionText, QStringLiteral("Проводки"));
    // False means that the class doesn't know the property, which is different from the exception
    // for a bad value above.
    EXPECT_FALSE(c.SetProperty(QStringLiteral("OnCreateFields"), QStringLiteral("P"))) << "a query's event only";

    // Aliases: the engine sees an aliased field by its alias and reads it so; others keep their names.
    TbvxContainer a(&db);
    a.SetComponentName(QStringLiteral("A"));
    ASSERT_TRUE(a.SetProperty(QStringLiteral("TableName"), QStringLiteral("entries")));
    a.CheckUp = false;
    ASSERT_TRUE(a.SetProperty(QStringLiteral("FieldAliases"), QStringLiteral("entry_id=Номер\nkind=Вид")));
    a.Open();
    // Aliases replace names in place: the order stays that of the container's fields, and the two
    // fields without an alias appear under their own names.
    EXPECT_EQ(a.Fields(), QStringList({QStringLiteral("Номер"), QStringLiteral("client_id"), QStringLiteral("Вид"), QStringLiteral("amount")}));
    EXPECT_EQ(a.Value(0, QStringLiteral("Номер")).toLongLong(), 1);
    EXPECT_EQ(a.Value(0, QStringLiteral("Вид")).toString(), QStringLiteral("a"));
}

// An event property names a procedure of the template's script: it decides a field's type, and
// a procedure the script lacks stops the run naming the component and the event.
TEST_F(ReportComponents, TheScriptProcedureOfTheFieldTypeEventDecidesTheType)
{
    // The result is printed in the summary band, which comes after the master rows. By then the
    // fields have been read and the event has filled the variable Seen.
    TrTemplate t = TrTemplate::FromXml(R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="r" version="1.0"><variable name="Seen" type="string"></variable>
  <dataset name="E" class="TbvxContainer"><prop name="TableName">entries</prop><prop name="CheckUp">false</prop>
    <prop name="OnGetFieldType">EntryType</prop><prop name="Tag">3</prop></dataset>
  <band kind="master" name="M" height="5" dataset="E"><text name="k" x="0" y="0" w="50" h="5">[E.kind]</text></band>
  <band kind="summary" name="S" height="5"><text name="s" x="0" y="0" w="190" h="5">[Seen]</text></band></report>)");
    // The procedure gets the type as an object with a value, so assigning FieldType.value passes
    // the decision back to the component. It also notes each call as "component.field:type", which
    // makes "E.kind:1" appear on the page.
    t.Script = QStringLiteral(R"(
        var seen = [];
        function EntryType(Sender, FieldName, FieldType) {
            seen.push(Sender.UserName + '.' + FieldName + ':' + FieldType.value);
            if (FieldName == 'kind')
                FieldType.value = fftBoolean;
            Report.SetVariable('Seen', seen.join(','));
        }
    )");
    // The order in these tests is fixed: the components are built from the engine's own template,
    // attached to the engine, and then Prepare runs the script, which must already know them by
    // name.
    TrEngine engine(t);
    const auto components = CreateComponents(engine.Template(), &db);
    AttachComponents(engine, components);
    TrPreparedPages pages;
    ASSERT_TRUE(engine.Prepare(pages));
    const QStringList texts = pages.Page(0).Texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("E.kind:1"))) << texts.join(u'|').toStdString();
    // Read as a Boolean the kinds are no longer their letters.
    EXPECT_FALSE(texts.contains(QStringLiteral("a"))) << texts.join(u'|').toStdString();

    // The same template with a script that lacks the procedure. Building and attaching the
    // components succeed, and the missing name is reported when the report is prepared.
    TrTemplate missing = t;
    missing.Script = QStringLiteral("var x = 1;");
    TrEngine other(missing);
    const auto again = CreateComponents(other.Template(), &db);
    AttachComponents(other, again);
    TrPreparedPages none;
    EXPECT_TRUE(ErrorOf([&] { other.Prepare(none); }).contains(QStringLiteral("E.OnGetFieldType: в сценарии нет процедуры \"EntryType\"")));
}

// The navigation events call their procedures as the script walks the set; OnCheckEOF may end
// the walk early.
TEST_F(ReportComponents, NavigationEventsCallTheirProceduresAndTheEndCheckMayStopTheWalk)
{
    // OpenDataSource is False, so the component isn't opened on its own and the script's E.Open()
    // is what fires OnOpen.
    TrTemplate t = TrTemplate::FromXml(R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="r" version="1.0"><variable name="Out" type="string"></variable>
  <dataset name="E" class="TbvxContainer"><prop name="TableName">entries</prop><prop name="CheckUp">false</prop>
    <prop name="OpenDataSource">False</prop><prop name="OnOpen">EOpen</prop><prop name="OnFirst">EFirst</prop>
    <prop name="OnNext">ENext</prop><prop name="OnCheckEOF">EEnd</prop></dataset>
  <band kind="title" name="T" height="5"><text name="o" x="0" y="0" w="190" h="5">[Out]</text></band></report>)");
    // Traced: Open logs "open:E" and First logs "first". The end check lets entry 1 through, the
    // loop logs 1, and Next logs "next" and moves to entry 2. There EEnd sets End.value and the
    // loop stops, so neither 2 nor the later entries are logged.
    t.Script = QStringLiteral(R"(
        var log = [];
        function EOpen(S) { log.push('open:' + S.UserName); }
        function EFirst(S) { log.push('first'); }
        function ENext(S) { log.push('next'); }
        function EEnd(S, End) { if (!End.value && S.AsInt64('entry_id') == 2) End.value = true; }
        E.Open();
        for (E.First(); !E.Eof(); E.Next())
            log.push(E.AsInt64('entry_id'));
        Report.SetVariable('Out', log.join(','));
    )");
    TrEngine engine(t);
    const auto components = CreateComponents(engine.Template(), &db);
    AttachComponents(engine, components);
    TrPreparedPages pages;
    ASSERT_TRUE(engine.Prepare(pages));
    // The exact sequence is checked, so an event that fires twice or in another order fails the
    // test too.
    EXPECT_TRUE(pages.Page(0).Texts().contains(QStringLiteral("open:E,first,1,next"))) << pages.Page(0).Texts().join(u'|').toStdString();
}

TEST_F(ReportComponents, CloneAndQueryGetNamesOfTheirOwn)
{
    TbvxContainerEx ex(&db);
    ex.SetTableName(QStringLiteral("entries"));
    ASSERT_TRUE(ex.Container());
    // TbvxContainerEx, unlike TbvxContainer, works on a container of its own, named after the
    // table with "frx_" in front. What a report does to it leaves the screens' container alone.
    EXPECT_NE(ex.Container(), entries);
    EXPECT_EQ(ex.Container()->Name(), QStringLiteral("frx_entries"));
    // The name that the query would take is occupied beforehand, so it has to go on to the next
    // free one, with 1 added.
    db.CreateContainer(QStringLiteral("bvxQuery.Q"), QString());
    TbvxQuery q(&db);
    q.SetUserName(QStringLiteral("Q"));
    EXPECT_EQ(q.Container()->Name(), QStringLiteral("bvxQuery.Q1"));
    // The call is refused because the query hasn't been opened.
    EXPECT_TRUE(ErrorOf([&] { q.AddBlobField("t", "pic", "id"); }).contains(QStringLiteral("НД не открыт")));
}

TEST_F(ReportComponents, TemplateScriptAddsEntriesAndWritesTheTotalInWords)
{
    // The filter kind=a leaves entries 1, 2 and 4. Both the band and the script's loop go over
    // this filtered set.
    TrTemplate t = TrTemplate::FromXml(R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="Счёт" version="1.0">
  <variable name="Total" type="string"></variable>
  <variable name="Words" type="string"></variable>
  <dataset name="Entries" class="TbvxContainer">
    <prop name="TableName">entries</prop><prop name="CheckUp">false</prop><prop name="Filters">kind=a</prop>
  </dataset>
  <band kind="master" name="M" height="5" dataset="Entries">
    <text name="a" x="0" y="0" w="50" h="5">[Entries.amount]</text>
  </band>
  <band kind="summary" name="S" height="10">
    <text name="t" x="0" y="0" w="190" h="5">[Total]</text>
    <text name="w" x="0" y="5" w="190" h="5">[Words]</text>
  </band>
</report>)");
    // The sum is kept as text and added by Report.Add: 0.10 + 50.00 + 99999999999999.99 =
    // 100000000000050.09. A JS number of this size moves in steps of 1/64, so the 9 kopecks
    // couldn't be kept in it.
    t.Script = QStringLiteral(R"(
        var total = '0';
        for (Entries.First(); !Entries.Eof(); Entries.Next())
            total = Report.Add(total, Entries.AsCurrency('amount'));
        Report.SetVariable('Total', Report.Fixed(total, 2));
        Report.SetVariable('Words', Q_NumToRub(total, nrFull, nrNumShort));
    )");
    TrEngine engine(t);
    const auto components = CreateComponents(engine.Template(), &db);
    AttachComponents(engine, components);
    TrPreparedPages pages;
    ASSERT_TRUE(engine.Prepare(pages));
    const QStringList texts = pages.Page(0).Texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("100000000000050.09"))) << texts.join(u'|').toStdString();
    // The words are the second text of the summary band and so the last on the page.
    const QString words = texts.last();
    // Either the whole amount in words from the start of the text or just its ending is accepted.
    // Both require the rubles in words and the kopecks as the two digits 09.
    EXPECT_TRUE(words.startsWith(QStringLiteral("Сто триллионов пятьдесят рублей 09 коп.")) ||
                words.contains(QStringLiteral("пятьдесят рублей 09 коп")))
        << words.toStdString();
    // A class the program does not have, or a property a class lacks, stops the load.
    TrTemplate bad = t;
    // The template copy is broken first by a property that the class lacks and then by a class
    // name that doesn't exist. Both are found while the components are created, before anything is
    // prepared.
    bad.DataSets[0].Props.insert(QStringLiteral("NoSuch"), QStringLiteral("1"));
    EXPECT_THROW(CreateComponents(bad, &db), EbvxException);
    bad.DataSets[0].ClassName = QStringLiteral("TbvxNoSuch");
    EXPECT_THROW(CreateComponents(bad, &db), EbvxException);
}

TEST_F(ReportComponents, ScriptHandlesOfComponentsAndRecords)
{
    TrTemplate t = TrTemplate::FromXml(R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="r" version="1.0"><variable name="Out" type="string"></variable>
  <dataset name="E" class="TbvxContainer"><prop name="TableName">entries</prop><prop name="CheckUp">false</prop></dataset>
  <band kind="title" name="T" height="5"><text name="o" x="0" y="0" w="190" h="5">[Out]</text></band></report>)");
    // Each push checks one rule. Locate returns a flag and puts the record into h.value, or null
    // when nothing is found (id 77). client_id comes back with all its digits, and AsInteger
    // refuses it as too large for 32 bits. The key fields can't be assigned, a made-up handle
    // isn't taken for a component, and a field of the shared container can't be given another
    // caption.
    t.Script = QStringLiteral(R"(
        var out = [];
        var h = {};
        out.push(E.Locate('entry_id', ['3'], h));
        out.push(E.RecordValue(h.value, 'amount'));
        out.push(E.Locate('entry_id', ['77'], h) + ':' + h.value);
        E.First();
        out.push(E.AsInt64('client_id'));
        try { E.AsInteger('client_id'); } catch (e) { out.push('int32'); }
        try { E.MasterPKFields = "x"; } catch (e) { out.push('ro'); }
        try { E.First.call({__h: 12345}); } catch (e) { out.push('forged'); }
        var c = E.Container;
        out.push(c.Name + '/' + c.RecordCount + '/' + c.FieldByName('amount').DataType);
        try { c.FieldByName('amount').Caption = 'x'; } catch (e) { out.push('shared'); }
        Report.SetVariable('Out', out.join(','));
    )");
    TrEngine engine(t);
    const auto components = CreateComponents(engine.Template(), &db);
    AttachComponents(engine, components);
    TrPreparedPages pages;
    ASSERT_TRUE(engine.Prepare(pages));
    // The parts stand in the order of the pushes. A try block adds its word only when the refusal
    // came, so a missing word in the list names the rule that was broken.
    EXPECT_TRUE(pages.Page(0).Texts().contains(QStringLiteral("true,0.2,false:null,9007199254740993,int32,ro,forged,entries/4/1,shared")))
        << pages.Page(0).Texts().join(u'|').toStdString();
}

} // namespace

namespace {

// A macro brings its own joining word and puts the condition in brackets, so that an "or" inside
// it can't change the meaning of the rest; %where-where% writes the word where and the bare
// condition. With an empty condition the macro vanishes. A query without macros gets " where " and
// the condition at its end, which is also what happens to the unknown %WHERE%.
TEST(SinglePassQuery, WhereMacros)
{
    struct Case
    {
        const char *Sql, *Where, *Result;
    };
    const Case cases[] = {
        {"select * from t where %where-and% x = 1", "", "select * from t where  x = 1"},
        {"select * from t where %where-and% x = 1", "a = 2", "select * from t where  (a = 2) and  x = 1"},
        {"select * from t", "a = 2", "select * from t where a = 2"},
        {"select * from t", "", "select * from t"},
        {"select * from t %where-where%", "a = 2", "select * from t where a = 2"},
        {"select * from t where x = 1%and-where%%or-where%", "a", "select * from t where x = 1 and (a) or (a)"},
        {"select * from t where %WHERE%", "a", "select * from t where %WHERE% where a"}, // case-sensitive
    };
    // The comparison is exact, blanks included: a macro's own blanks stay beside those of the
    // query, hence the double ones in the expected texts.
    for (const Case &k : cases)
        EXPECT_EQ(ApplyWhereMacros(QString::fromUtf8(k.Sql), QString::fromUtf8(k.Where)), QString::fromUtf8(k.Result)) << k.Sql;
}

TEST(SinglePassQuery, ReadsOnceForwardWithOnePriorStepAndBindsItsParameters)
{
    TbvxSinglePassQuery q;
    q.SetComponentName(QStringLiteral("Q"));
    q.SQLSelect = QStringLiteral("select n, n, amount from t where client_id = :ClientID");
    q.Params = {QStringLiteral("ClientID")};
    // Resolves a parameter's name to its value when the query is opened. For another name it gives
    // an invalid QVariant.
    q.Variable = [](const QString &N) { return N == QLatin1String("ClientID") ? QVariant(qint64(9007199254740993LL)) : QVariant(); };
    QVariantMap seen;
    // Stands in for the database: it keeps the binds it was called with and returns three rows
    // from memory.
    q.Runner = [&seen](const TrDataSetDef &, const QVariantMap &Binds) {
        seen = Binds;
        // The column n comes twice, and the second holds the negative numbers. Reading the wrong
        // one of the two would show at once as -1 instead of 1.
        auto ds = std::make_unique<TrMemoryDataSet>(QStringLiteral("Q"), QStringList{QStringLiteral("n"), QStringLiteral("n"), QStringLiteral("amount")});
        for (qint64 i = 1; i <= 3; ++i)
            ds->AddRow({i, -i, QVariant::fromValue(TrDecimal::Parse(QStringLiteral("1.23456")))});
        // The conversion makes the lambda return a pointer to the base class, as the Runner's type
        // requires.
        return std::unique_ptr<TrDataSet>(std::move(ds));
    };
    EXPECT_EQ(ReportComponents::ErrorOf([&] { q.First(); }), QStringLiteral("Q: ошибка вызова метода First, необходимо открыть набор данных"));
    q.Open();
    EXPECT_EQ(seen.value(QStringLiteral("ClientID")).toLongLong(), 9007199254740993LL) << "bound, not spliced";
    EXPECT_EQ(q.Fields(), QStringList{QStringLiteral("n")} << QStringLiteral("amount")) << "a repeated name counts once";
    q.First();
    EXPECT_EQ(q.Value(QStringLiteral("N")).toLongLong(), 1) << "the first column of the name";
    // Forward to row 2 and one step back: row 1 is still held, so it can be read again though the
    // cursor has moved on.
    q.Next();
    q.Prior();
    EXPECT_EQ(q.Value(QStringLiteral("n")).toLongLong(), 1);
    // Just one earlier row is kept, so a second step back is refused.
    EXPECT_EQ(ReportComponents::ErrorOf([&] { q.Prior(); }), QStringLiteral("Q: метод Prior не поддерживается"));
    q.Next(); // back to the current row without moving
    EXPECT_EQ(q.Value(QStringLiteral("n")).toLongLong(), 2);
    // From row 2 to row 3, and the next call goes past the last one.
    q.Next();
    q.Next();
    EXPECT_TRUE(q.Eof());
    // First can't rewind a forward cursor; after the end it leaves the query at its end.
    q.First();
    EXPECT_TRUE(q.Eof()) << "the rows are not read again";
    // A double pass would read the rows twice, which this query can't do, so Open refuses it
    // before any row is read.
    q.DoublePass = true;
    EXPECT_EQ(ReportComponents::ErrorOf([&] { q.Open(); }), QStringLiteral("Q: опция Report.EngineOptions.DoublePass не поддерживается НД"));
}

} // namespace

namespace {

TEST(ReportScriptSysUtils, FileDatesRelativeNamesAndTheSystemsSettings)
{
    // Several tests of this program call this, so the registration has to stand being repeated
    // within one process.
    RegisterReportsBindings();
    QTemporaryDir folder;
    {
        // Creates an empty file. The inner block closes it before a script changes its date.
        QFile f(folder.filePath("f.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The results are compared as texts. The locale cases take their expected value from the same
    // system locale that the script captures, so the test doesn't depend on the machine's
    // settings. FileSetDate and FileAge share one expression, because the date has to be set
    // before it is read back.
    const struct
    {
        const char *Script;
        QString Result;
    } cases[] = {
        {"DateTimeToFileDate(FileDateToDateTime(1700000000))", "1700000000"},
        {"ExtractRelativePath('/a/b/c.txt', '/a/d/e.txt')", "../d/e.txt"},
        {"ExtractRelativePath('/a/b/c.txt', '/a/b/e.txt')", "e.txt"},
        {"ExtractRelativePath('c.txt', '/a/e.txt')", "/a/e.txt"},
        // Inside the run's folder only; a name that leaves it is "no such file".
        {"FileSetDate('f.txt', 1600000000) + '/' + FileAge('f.txt')", "0/1600000000"},
        {"FileSetDate('../f.txt', 1600000000)", "2"},
        {"FormatSettings().DecimalSeparator", QString(QLocale::system().decimalPoint().left(1))},
        {"FormatSettings().ShortDateFormat", QLocale::system().dateFormat(QLocale::ShortFormat)},
        {"FormatSettings().TwoDigitYearCenturyWindow", "50"},
    };
    TrTemplate t = TrTemplate::FromXml(R"(<report name="r"><variable name="Out" type="string"></variable>
<band kind="title" name="T" height="5"><text name="o" x="0" y="0" w="190" h="5">[Out]</text></band></report>)");
    for (const auto &k : cases) {
        // String() turns numbers and other values into the text that a report variable holds.
        t.Script = QStringLiteral("Report.SetVariable('Out', String(%1));").arg(QString::fromUtf8(k.Script));
        // Each case gets an engine of its own, so the settings captured by one script aren't seen
        // by the next.
        TrEngine e(t);
        // The folder has to be set while the script is being equipped: the file functions look it
        // up in the bindings when they are called.
        e.OnEquipScript = [&](TrScriptBindings &B) { SetScriptFolder(B, folder.path()); };
        TrPreparedPages pages;
        ASSERT_TRUE(e.Prepare(pages)) << k.Script;
        // value(0) gives an empty text when the page has none, so an empty page fails the
        // comparison instead of stopping the program.
        EXPECT_EQ(pages.Page(0).Texts().value(0), k.Result) << k.Script;
    }
}

TEST(ReportScriptSettings, TheReportsOwnSectionAndItsSubsections)
{
    QTemporaryDir home;
    // Set before the configuration is created, so that the settings are written into the temporary
    // folder and not into those of the user who runs the test.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    TGlobalConfig &g = CreateGlobalConfig(QStringLiteral("BrovixTest"));
    RegisterReportsBindings();
    TrTemplate t = TrTemplate::FromXml(R"(<report name="r"><variable name="Out" type="string"></variable>
<band kind="title" name="T" height="5"><text name="o" x="0" y="0" w="190" h="5">[Out]</text></band></report>)");
    // Writes one value into the report's own section and one into its subsection, then reads both
    // back. The third read asks for a key that was never written and must give the default.
    t.Script = QStringLiteral(R"(
        var s = UserSettings();
        s.WriteString('k', 'v');
        s.WriteIntegerS('sub', 'n', 5);
        Report.SetVariable('Out', s.ReadString('k', '-') + ':' + s.ReadIntegerS('sub', 'n', 0) + ':' + s.ReadString('none', 'def'));
    )");
    TrEngine e(t);
    // The report's id selects the section, so reports with different ids don't see each other's
    // settings.
    e.OnEquipScript = [](TrScriptBindings &B) { SetScriptReportID(B, 17); };
    TrPreparedPages pages;
    ASSERT_TRUE(e.Prepare(pages));
    EXPECT_TRUE(pages.Page(0).Texts().contains(QStringLiteral("v:5:def"))) << pages.Page(0).Texts().join(u'|').toStdString();
    // Read again from outside the script, by full section names, which fixes where the values are
    // kept: a subsection is one more level under the id.
    EXPECT_EQ(g.ReadString(QStringLiteral("ReportSupport\\UserSettings\\17"), QStringLiteral("k"), QString()), QStringLiteral("v"));
    EXPECT_EQ(g.ReadInteger(QStringLiteral("ReportSupport\\UserSettings\\17\\sub"), QStringLiteral("n"), 0), 5);
    // Freed before the temporary folder is removed at the end of the test; g may not be used after
    // this.
    FreeGlobalConfig();
}

} // namespace

namespace {

// The words functions take money as exact texts; a JS fraction is refused before it rounds.
TEST(ReportScriptWords, AmountsAgesAndDurations)
{
    RegisterReportsBindings();
    struct Case
    {
        const char *Script, *Result;
    };
    // The amounts are quoted, since a number literal such as 0.29 is already a double when the
    // function gets it. 3725 seconds are 1·3600 + 2·60 + 5, hence 1:02:05. The age runs 25 years
    // to 15.06.2025, 8 months to 15.02.2026 and 23 days to 10.03.2026. DecodeAge and Q_NumToStr
    // hand their results back through the value of an object.
    const Case cases[] = {
        {"NumToRub('0.29') === Q_NumToRub('0.29', nrFull, nrNumShort)", "true"},
        {"Q_NumToRub('1234.5', nrNumShort, nrNumShort)", "1234 руб. 50 коп."},
        {"Q_NumToRub('0.295', nrNumShort, nrNumShort)", "30 коп."}, // rounded on the exact value
        {"(function() { try { Q_NumToRub(0.29); return 'taken'; } catch (e) { return 'refused'; } })()", "refused"},
        {"FormatDuration(3725)", "1:02:05"},
        {"(function() { var y = {}, m = {}, d = {}; DecodeAge('15.06.2000', '10.03.2026', y, m, d); return y.value + '/' + m.value + '/' + d.value; })()", "25/8/23"},
        {"(function() { var s = {}; return Q_NumToStr(21, s, nsFemale) + ':' + s.value.trim(); })()", "1:двадцать одна"},
    };
    TrTemplate t = TrTemplate::FromXml(R"(<report name="r"><variable name="Out" type="string"></variable>
<band kind="title" name="T" height="5"><text name="o" x="0" y="0" w="190" h="5">[Out]</text></band></report>)");
    for (const Case &k : cases) {
        t.Script = QStringLiteral("Report.SetVariable('Out', String(%1));").arg(QString::fromUtf8(k.Script));
        TrEngine e(t);
        TrPreparedPages pages;
        ASSERT_TRUE(e.Prepare(pages)) << k.Script;
        EXPECT_TRUE(pages.Page(0).Texts().contains(QString::fromUtf8(k.Result))) << k.Script << " -> "
                                                                                 << pages.Page(0).Texts().join(u'|').toStdString();
    }
}

} // namespace

namespace {

// The run's context as the script sees it: the record typed and exact, the record set, names.
TEST(ReportScriptContext, TheRecordOfAContextRunReachesTheScriptExactly)
{
    RegisterReportsBindings();
    TbvxReportParams params;
    params.ContextName = QStringLiteral("clients");
    params.ContextCode = QStringLiteral("card");
    // The id is a typed 64-bit value and not a text. The name holds both kinds of quotes, which
    // would break a script if the value were pasted into its source.
    params.CurrentRecord = {{QStringLiteral("client_id"), QVariant(qint64(9007199254740993))},
                            {QStringLiteral("name"), QStringLiteral("O'Brien \"Ltd\"")}};
    struct Case
    {
        const char *name, *script, *result;
        bool withRecord;
    };
    // As a JS number the id would print as ...992, so the expected text proves that it reaches the
    // script in an exact form. The record set of a context run holds at least the current record,
    // while a common run gives null and an empty list, not an error.
    const Case cases[] = {
        {"id past 2^53 kept", "CurrentRecord().client_id", "9007199254740993", true},
        {"a quote is data", "CurrentRecord().name", "O'Brien \"Ltd\"", true},
        {"names", "ContextName() + ':' + ContextCode()", "clients:card", true},
        {"the set holds the current record", "CurrentRecordset().length + '/' + CurrentRecordset()[0].client_id", "1/9007199254740993", true},
        {"a common run has none", "String(CurrentRecord()) + '/' + CurrentRecordset().length", "null/0", false},
    };
    TrTemplate t = TrTemplate::FromXml(R"(<report name="r"><variable name="Out" type="string"></variable>
<band kind="title" name="T" height="5"><text name="o" x="0" y="0" w="190" h="5">[Out]</text></band></report>)");
    // Left at its defaults, this is a run that was started without a record.
    TbvxReportParams none;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        t.Script = QStringLiteral("Report.SetVariable('Out', String(%1));").arg(QString::fromUtf8(k.script));
        TrEngine e(t);
        TbvxReportParams *p = k.withRecord ? &params : &none;
        // The bindings are given a pointer, so the parameters must outlive the engine's run; both
        // objects are declared outside the loop.
        e.OnEquipScript = [p](TrScriptBindings &B) { SetScriptParams(B, p); };
        TrPreparedPages pages;
        ASSERT_TRUE(e.Prepare(pages));
        EXPECT_TRUE(pages.Page(0).Texts().contains(QString::fromUtf8(k.result))) << pages.Page(0).Texts().join(u'|').toStdString();
    }
}

} // namespace

namespace {

// The DBF export: one record per text row, a character field per column as wide as its longest
// text, CP1251; offered among the export filters by its old class name too.
TEST(ReportDbfExport, RowsBecomeRecordsAndColumnsFields)
{
    TrPreparedPages pages;
    TrPreparedPage page;
    // Places a text 40 wide and 5 high. Texts with the same Y form a row and texts with the same X
    // a column: here two rows at 10 and 20 and two columns at 10 and 60.
    auto text = [&](double X, double Y, const QString &T) {
        TrPreparedObject o;
        o.Text = T;
        o.Rect = QRectF(X, Y, 40, 5);
        page.Objects.append(o);
    };
    text(10, 10, QStringLiteral("Счёт"));
    text(60, 10, QStringLiteral("Сумма"));
    text(10, 20, QStringLiteral("O'Brien"));
    text(60, 20, QStringLiteral("1234567.05"));
    pages.Append(page);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.dbf"));
    // The filter has to be registered before it can be found by its class name.
    RegisterDbfExport();
    ExportFilterByClassName(QStringLiteral("TfrxDBFExport")).Export(pages, file, {}, {});
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    ASSERT_GT(b.size(), 32);
    // The first byte of a DBF file is its version; 3 is the plain table without a memo file.
    EXPECT_EQ(quint8(b[0]), 0x03);
    // Numbers in the header are stored with the low byte first: the record count in bytes 4 to 7,
    // the header's length in 8 and 9, the record's length in 10 and 11. The bytes go through
    // quint8, because a plain char may be signed and would spoil values above 127.
    const quint32 records = quint8(b[4]) | quint8(b[5]) << 8 | quint8(b[6]) << 16 | quint32(quint8(b[7])) << 24;
    const int header = quint8(b[8]) | quint8(b[9]) << 8, recordSize = quint8(b[10]) | quint8(b[11]) << 8;
    EXPECT_EQ(records, 2u);
    // Field descriptors follow the 32-byte header and take 32 bytes each, so the first begins at
    // 32 and the second at 64. A descriptor starts with the field's name.
    EXPECT_EQ(QByteArray(b.constData() + 32, 2), QByteArray("F1"));
    EXPECT_EQ(QByteArray(b.constData() + 64, 2), QByteArray("F2"));
    // Byte 16 of a descriptor is the field's width.
    EXPECT_EQ(quint8(b[32 + 16]), 7) << "as wide as \"O'Brien\"";
    EXPECT_EQ(quint8(b[64 + 16]), 10);
    // The extra byte is the deletion mark, which stands before the fields of a record.
    EXPECT_EQ(recordSize, 1 + 7 + 10);
    // Records start right after the header, so the second one lies one record length further on.
    const QByteArray second = b.mid(header + recordSize, recordSize);
    // Offset 1 skips the deletion mark, and the second field begins at 1 + 7 = 8.
    EXPECT_EQ(second.mid(1, 7), QByteArray("O'Brien"));
    EXPECT_EQ(second.mid(8, 10), QByteArray("1234567.05"));
    // CP1251 takes one byte per letter, so "Счёт" fills 4 of the field's 7 bytes. The rest is
    // padding, which trimmed() removes.
    EXPECT_EQ(FromAnsi(b.mid(header + 1, 7)).trimmed(), QStringLiteral("Счёт"));
}

} // namespace


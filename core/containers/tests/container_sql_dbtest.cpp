// Loading containers from the server: templates and macros, fills in every mode, load on demand,
// reselects and the incremental refresh through NT_TC between two sessions.
#include <gtest/gtest.h>

#include "base/db_records.h"
#include "base/ora_connection.h"
#include "base/xml_document.h"
#include "container_test_support.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "test_connection.h"
#include "testdb.h"

#include <QDate>

using namespace bvxtest;
using bvxcont::Vals;

namespace {

TDateTime dt(int y, int m, int d, int hh = 0, int mi = 0)
{
    return QDateTimeToDateTime(QDateTime(QDate(y, m, d), QTime(hh, mi)));
}

// Turns the expected exception into its text so that one comparison checks both that it was thrown
// and what it says. When nothing is thrown, the placeholder text makes that comparison fail
// legibly. Exceptions not derived from Exception pass through to the test runner.
QString Msg(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}

// A container on table sql_items(id, code, name, qty, price, born, at_time, flag).
struct Items
{
    TbuDatabase db;
    TbuDataContainer *c;
    TbuField *id, *code, *name, *qty, *price, *born;

    // The connection may be null for tests that only build query text. The field pointers belong
    // to the container, which lives in db, so they are valid only as long as this struct.
    explicit Items(TbuDBConnection *conn, const QString &table = QStringLiteral("sql_items")) : db(conn)
    {
        c = db.CreateContainer(QStringLiteral("items"), table);
        id = c->CreateField(QStringLiteral("id"), fkData, ftuInteger, ffuPrimaryKey, QStringLiteral("id"));
        code = c->CreateField(QStringLiteral("code"), fkData, ftuString, {}, QStringLiteral("code"));
        name = c->CreateField(QStringLiteral("name"), fkData, ftuWideString, {}, QStringLiteral("name"));
        qty = c->CreateField(QStringLiteral("qty"), fkData, ftuInt64, {}, QStringLiteral("qty"));
        price = c->CreateField(QStringLiteral("price"), fkData, ftuFloat, {}, QStringLiteral("price"));
        born = c->CreateField(QStringLiteral("born"), fkData, ftuDateTime, {}, QStringLiteral("born"));
    }
    // Sorted, so that a comparison says which rows are present and nothing about their order in
    // the container.
    QList<int> Ids()
    {
        QList<int> out;
        for (TbuRecord r : *c->Records())
            out.append(id->AsInteger(r));
        std::sort(out.begin(), out.end());
        return out;
    }
    // Gives nullptr for an absent id; callers that read fields from the result rely on the row
    // being there.
    TbuRecord ById(int AId)
    {
        TbuRecord r = nullptr;
        return c->Locate(id, AId, r) ? r : nullptr;
    }
};

// The table is filled once for the suite, while a test gets its own connection. Rows are shared
// between the tests, so one that edits sql_items must roll back, or the later ones meet different
// data.
class SqlLoad : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        auto c = makeConn();
        execute(*c, QStringLiteral("create table if not exists sql_items(id int primary key, code varchar(10), name text, "
                                "qty bigint, price numeric(12,2), born timestamp(0))"));
        // The table can survive an earlier run, so it is emptied before the fixed rows go in.
        execute(*c, QStringLiteral("truncate sql_items"));
        // The nulls are spread on purpose of later checks: row 2 is the only one with a null qty,
        // and it has no born either; row 3 lacks name and price.
        execute(*c, QStringLiteral("insert into sql_items values (1,'a','Один',10,1.5,'2024-01-02 10:30'),"
                                "(2,'b','Два',null,2.25,null),(3,'c',null,30,null,'2023-12-31')"));
        // Without the commit the connections opened by the tests would not see these rows.
        c->Commit();
    }
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
};

} // namespace

TEST(SqlMacros, WhereAndNtMacros)
{
    Items it(nullptr);
    struct Case
    {
        const char *query, *where, *expected;
    };
    // The word beside where in a macro tells what joins the condition to its neighbour, and its
    // side tells where the joint stands. With a = 1, where-and gives "(a = 1) and " in front of
    // the rest, and and-where gives " and (a = 1)" after it. The brackets keep an or inside the
    // condition from changing the meaning of the whole. A query with no macro gets the condition
    // appended on a new line, and where-where vanishes when the condition is empty.
    const Case cases[] = {
        {"select * from t", "a = 1", "select * from t\n where a = 1"},
        {"select * from t %where-where%", "", "select * from t "},
        {"select * from t where%where-and% b = 2", "a = 1", "select * from t where (a = 1) and  b = 2"},
        {"select * from t where b = 2%and-where%", "a = 1", "select * from t where b = 2 and (a = 1)"},
        {"select * from t where %where-or%b = 2", "a = 1", "select * from t where (a = 1) or b = 2"},
        {"select * from t where b = 2%or-where%", "a = 1", "select * from t where b = 2 or (a = 1)"},
        {"select * from t %where-where%", "a = 1", "select * from t where a = 1"},
        {"select * from t%,ntfrom% where %where%%and-ntwhere%", "a = 1", "select * from t where a = 1"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(it.c->SQLApplyMacros(QString::fromUtf8(k.query), QString::fromUtf8(k.where), {}, QString()),
                  QString::fromUtf8(k.expected))
            << k.query;

    // The last flag asks for the query text with the NT macros in it, and the non-empty last
    // argument makes them expand: NT_TC joins the from list, and the rows are tied to it by
    // upper-case table name and by the key cast to text. In the last case of the table above that
    // argument is empty and the same macros disappear.
    const QString smart = it.c->SQLApplyMacros(it.c->SQLGetSelectQuery(QString(), true, true), QStringLiteral("W"), {},
                                               QStringLiteral("C"));
    EXPECT_EQ(smart, QStringLiteral("select id, code, name, qty, price, born\n  from sql_items, NT_TC where  (W) and "
                                    "NT_TC.TNME = 'SQL_ITEMS' AND NT_TC.TPKV = (id)::text AND C"));
    // Only an incremental refresh needs the NT macros.
    EXPECT_EQ(Msg([&] { it.c->SQLApplyMacros(QStringLiteral("select * from t"), QString(), {}, QStringLiteral("C")); }),
              QStringLiteral("SQLApplyMacros: macros %ntfrom% not found"));
    EXPECT_EQ(Msg([&] {
                  it.c->SQLApplyMacros(QStringLiteral("select * from t%,ntfrom%"), QString(), {}, QStringLiteral("C"));
              }),
              QStringLiteral("SQLApplyMacros: macros %ntwhere% not found"));
    // With both macros present and the key flag taken off, the missing key is the one thing left
    // to complain about, since there is nothing to compare with NT_TC.TPKV.
    it.id->SetOptions(it.id->Options() & ~TbuFieldOptions(ffuPrimaryKey));
    EXPECT_EQ(Msg([&] {
                  it.c->SQLApplyMacros(QStringLiteral("select * from t%,ntfrom% %ntwhere%"), QString(), {},
                                       QStringLiteral("C"));
              }),
              QStringLiteral("SQLApplyMacros: [ITEMS]: primary key not defined"));
}

TEST(SqlMacros, SelectListAndTemplates)
{
    TbuDatabase db;
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("wide"), QStringLiteral("wide_t"));
    c->SetAlias(QStringLiteral("t"));
    // A container with no fields yet still needs a valid select list, so it falls back to the
    // alias and a star.
    EXPECT_EQ(c->SQLGetSelectFields(7), QStringLiteral("t.*"));
    for (int i = 0; i < 11; ++i)
        c->CreateField(QStringLiteral("f%1").arg(i), fkData, ftuInteger, {}, QStringLiteral("column_%1").arg(i, 3, 10, QLatin1Char('0')));
    // Items t.column_000 "f0" are 17 characters: widths 24, 43, ... 119, and the seventh would pass 120.
    const QString list = c->SQLGetSelectFields(7);
    const QStringList lines = list.split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    // The argument is the column at which the list starts, here the 7 characters of "select ".
    // Continuation lines are indented by as much, so column_006 stands under column_000.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("       t.column_006"))) << lines[1].toStdString();
    // Zero turns wrapping off: the eleven items make about 208 characters and still stay on one
    // line.
    EXPECT_EQ(c->SQLGetSelectFields(0).count(u'\n'), 0);

    TbuXMLDocument doc("d", "1.0", "UTF-8", true);
    TbuXMLNode *node = doc.Root()->AddChild(itElement, "container", QByteArray());
    // A template without an id answers the empty query name; the one with an id is picked by that
    // id, in any case of letters.
    node->AddChild(itElement, "sql:select", "select %select-fields% from %from-table% %where-where%");
    TbuXMLNode *byId = node->AddChild(itElement, "sql:select", "select count(*) n from %from-table%");
    byId->AddAttr("id", "Count");
    c->SetDOMNode(node);
    EXPECT_TRUE(c->SQLGetSelectQuery(QString(), true, false).startsWith(QStringLiteral("select t.column_000 \"f0\", ")));
    EXPECT_EQ(c->SQLGetSelectQuery(QStringLiteral("COUNT"), true, false),
              QStringLiteral("select count(*) n from wide_t t"));
    // An unknown id gives an empty string and does not fall back to the template without an id.
    EXPECT_EQ(c->SQLGetSelectQuery(QStringLiteral("missing"), true, false), QString());
}

TEST_F(SqlLoad, FillsInReplaceAppendAndMergeModesWithEveryType)
{
    Items it(conn.get());
    EXPECT_TRUE(it.c->SQLCheckUp(false, false));
    EXPECT_TRUE(it.c->State().testFlag(csuExternalLoaded));
    ASSERT_EQ(it.Ids(), (QList<int>{1, 2, 3}));
    TbuRecord r1 = it.ById(1);
    EXPECT_EQ(it.code->AsString(r1), QStringLiteral("a"));
    EXPECT_EQ(it.name->AsString(r1), QStringLiteral("Один"));
    EXPECT_EQ(it.qty->AsInt64(r1), 10);
    EXPECT_DOUBLE_EQ(it.price->AsFloat(r1), 1.5);
    EXPECT_DOUBLE_EQ(it.born->AsDatetime(r1), dt(2024, 1, 2, 10, 30));
    TbuRecord r2 = it.ById(2);
    EXPECT_TRUE(it.qty->IsNull(r2));
    EXPECT_TRUE(it.born->IsNull(r2));
    // Loaded and current: no second load.
    EXPECT_FALSE(it.c->SQLCheckUp(false, false));

    // Replace with a condition, then append the rest.
    it.c->ClearBindVars();
    // The second flag forces a load although the container is current. BindValue returns the
    // condition text and keeps the value 2 as a bind variable, so the variables are cleared before
    // a new condition is built and again before a query that does not use them.
    it.c->SQLCheckUp(false, true, it.c->BindValue(it.id, bcoEq, 2));
    EXPECT_EQ(it.Ids(), QList<int>{2});
    it.c->ClearBindVars();
    // The condition leaves out row 2, which is already in memory, because this append does not ask
    // for the key check that merges rows.
    it.c->SQLAutoSelectRecords(QStringLiteral("id <> 2"), sqoAppend);
    EXPECT_EQ(it.Ids(), (QList<int>{1, 2, 3}));

    // Merge: changed rows update the records in place, new rows are added.
    execute(*conn, QStringLiteral("update sql_items set name = 'Три' where id = 3"));
    execute(*conn, QStringLiteral("insert into sql_items values (4,'d','Четыре',4,4,null)"));
    // The pointer is taken before the merge so that the later comparison can tell an updated
    // record from one that was deleted and added again.
    TbuRecord r3 = it.ById(3);
    it.c->ClearBindVars();
    it.c->SQLAutoSelectRecords(QString(), TSQLQueryOptions(sqoAppend | sqoCheckPrimary));
    EXPECT_EQ(it.Ids(), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(it.ById(3), r3);
    EXPECT_EQ(it.name->AsString(r3), QStringLiteral("Три"));
    // Takes back the change of name and row 4 for the tests that follow; the records in memory are
    // not touched by it.
    conn->Rollback();

    // A merge needs the key among the columns.
    EXPECT_EQ(Msg([&] { it.c->SQLSelectRecords(QStringLiteral("select code, name from sql_items"), sqoCheckPrimary); }),
              QStringLiteral("items: Not all primary key fields in query"));
}

// A load into an empty container sorts the key index once at its end; an index on other fields
// and an append keep every index whole and in order.
TEST_F(SqlLoad, IndexesStayInOrderWhateverTheRowsOrderAndHowTheLoadEnds)
{
    Items it(conn.get());
    TbuIndexItem *byKey = it.c->CreateIndex(QStringLiteral("id"));
    TbuIndexItem *byCode = it.c->CreateIndex(QStringLiteral("code"));
    // Reads the index by position, so the joined string shows its order and not just its content.
    auto order = [](TbuIndexItem *AIndex, TbuField *AField) {
        QStringList out;
        for (int i = 0; i < AIndex->Count(); ++i)
            out << AField->AsString(static_cast<TbuRecord>(AIndex->At(i)));
        return out.join(u',');
    };
    // The rows arrive as 3, 2, 1, against the order of both indexes, so the expected 1,2,3 can
    // come only from sorting.
    it.c->SQLSelectRecords(QStringLiteral("select id, code, name from sql_items order by id desc"));
    EXPECT_EQ(order(byKey, it.id), QStringLiteral("1,2,3"));
    EXPECT_EQ(order(byCode, it.code), QStringLiteral("a,b,c"));
    TbuRecord found = nullptr;
    ASSERT_TRUE(byKey->Locate(it.id, QVariant(2), found));
    EXPECT_EQ(it.code->AsString(found), QStringLiteral("b"));

    // The shifted ids 11 to 13 arrive in falling order as well and must land behind the 1 to 3
    // already there.
    it.c->SQLSelectRecords(QStringLiteral("select id + 10 id, code, name from sql_items order by id desc"), sqoAppend);
    EXPECT_EQ(order(byKey, it.id), QStringLiteral("1,2,3,11,12,13"));

    // A fresh load replaces the rows; the index holds the new ones only.
    it.c->SQLSelectRecords(QStringLiteral("select id, code, name from sql_items where id <> 2 order by code desc"));
    EXPECT_EQ(order(byKey, it.id), QStringLiteral("1,3"));
    EXPECT_EQ(order(byCode, it.code), QStringLiteral("a,c"));
    conn->Rollback();
}

// The sorted sets no one listens to take a load's rows at its end, in the order the adds one by
// one give (a record hook keeps that road): equal keys, a filter's choice, an append to rows
// already there; a set with a listener keeps its road and hears what it heard.
TEST_F(SqlLoad, SortedSetsOfALoadKeepTheOrderOfAddsOneByOne)
{
    // The code is 2g modulo 13, so 300 rows share 13 codes and ties are plentiful; g = 10 gives 7.
    // The name splits the rows into four groups. Ordering by md5 scrambles the rows but does so
    // the same way on each run, which lets the two loads be compared row by row.
    const QString rows = QStringLiteral("select g id, (g * 7919 % 13)::text code, 'n' || (g % 4) name "
                                        "from generate_series(%1, %2) g order by md5(g::text)");
    struct TOrders
    {
        QStringList ByCode, Filtered, Heard;
        int Events = 0;
    };
    auto load = [&](bool OneByOne) {
        // Declared before the filters, and so destroyed after them: a filter takes itself off its
        // container when it goes.
        Items it(conn.get());
        if (OneByOne)
            it.c->SetOnRecordEvent([](TbuDataContainer *, TbuRecord, TbuRecordAction) {});
        TbuIndexItem *byCode = it.c->CreateIndex(QStringLiteral("code"));
        std::unique_ptr<TbuRecordsFilter> n1 = it.c->CreateFilter(QStringLiteral("name"), Vals{QStringLiteral("n1")});
        n1->Sort(QStringLiteral("code"), TbuAutoSortMode::asDescending);
        std::unique_ptr<TbuRecordsFilter> n2 = it.c->CreateFilter(QStringLiteral("name"), Vals{QStringLiteral("n2")});
        n2->Sort(QStringLiteral("code"), TbuAutoSortMode::asAscending);
        TOrders o;
        // A listener on n2 alone makes the two filters differ: n1 can be filled at the end of a
        // load, while n2 has to report as the rows come.
        n2->Eventers().AddEventer([&](TbuRecordSet *, TbuDataEvents, TbuRecord, TbuEventOption) { ++o.Events; });
        it.c->SQLSelectRecords(rows.arg(1).arg(300));
        it.c->SQLSelectRecords(rows.arg(301).arg(400), sqoAppend);
        auto ids = [&](TbuRecordSet *S) {
            // The id stands next to the code so that two records with equal codes swapping places
            // would show up as a difference.
            QStringList out;
            for (TbuRecord r : *S)
                out << it.id->AsString(r) + u':' + it.code->AsString(r);
            return out;
        };
        o.ByCode = ids(byCode);
        o.Filtered = ids(n1.get());
        o.Heard = ids(n2.get());
        TbuRecord found = nullptr;
        // A lookup by value relies on the index being in order, so this also checks that the
        // finished index can be searched, not only walked.
        EXPECT_TRUE(byCode->Locate(it.code, QVariant(QStringLiteral("7")), found));
        return o;
    };
    const TOrders queued = load(false), oneByOne = load(true);
    // The sizes are checked first, since two empty lists would be equal too: 300 rows plus 100
    // appended, of which one in four is named n1.
    ASSERT_EQ(oneByOne.ByCode.size(), 400);
    EXPECT_EQ(oneByOne.Filtered.size(), 100);
    EXPECT_EQ(queued.ByCode, oneByOne.ByCode);
    EXPECT_EQ(queued.Filtered, oneByOne.Filtered);
    EXPECT_EQ(queued.Heard, oneByOne.Heard);
    EXPECT_EQ(queued.Events, oneByOne.Events);
    // Equal counts of zero would prove nothing about the listener.
    EXPECT_GT(queued.Events, 0);
    conn->Rollback();
}

TEST_F(SqlLoad, FieldsFromACursorAndTheIgnoredColumnsHint)
{
    TbuDatabase db(conn.get());
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("free"), QStringLiteral("sql_items"));
    // The container starts with no fields and takes them from the cursor's columns. The second
    // code column would clash by name, so it gets a numbered suffix and the five columns give five
    // fields.
    c->SQLSelectRecords(QStringLiteral("select id, code, code, price, born from sql_items order by id"), sqoCreateFields);
    ASSERT_EQ(c->Fields()->Count(), 5);
    EXPECT_EQ(c->Fields()->At(2)->Name(), QStringLiteral("code_1"));
    EXPECT_EQ(c->Records()->RecordCount(), 3);

    QString hint;
    db.OnCheckIgnoredHint = [&](TbuDataContainer *, QString &AHint) { hint = AHint; };
    Items it(conn.get());
    it.db.OnCheckIgnoredHint = db.OnCheckIgnoredHint;
    // Only id has a field here. The hint names the other columns once and in alphabetical order,
    // although zeta is selected twice and comes first.
    it.c->SQLSelectRecords(QStringLiteral("select id, zeta, alpha, zeta from (select id, 1 zeta, 2 alpha from sql_items) x"));
    EXPECT_EQ(hint, QStringLiteral("items [sql_items] next columns does not exists in APP side, but selected from DB: "
                                   "alpha, zeta"));
}

TEST_F(SqlLoad, AFillCutShortIsNotCurrentAndTheErrorReachesTheCaller)
{
    auto small = makeConn(1);
    Items it(small.get());
    // A complete load comes first so that the loaded flag is set; the check below then shows that
    // the broken load cleared it.
    it.c->SQLCheckUp(false, false);
    // The third row's text does not fit the number field.
    EXPECT_THROW(it.c->SQLSelectRecords(QStringLiteral(
                     "select id, case when id = 3 then 'x' else '5' end qty from sql_items order by id")),
                 Exception);
    EXPECT_FALSE(it.c->State().testFlag(csuExternalLoaded));
    // The next check reloads it in full.
    small->Rollback();
    EXPECT_TRUE(it.c->SQLCheckUp(false, false));
    EXPECT_EQ(it.Ids(), (QList<int>{1, 2, 3}));
}

TEST_F(SqlLoad, ParametersBecomeLiteralsAndWholeNamesOnly)
{
    Items it(conn.get());
    // Names and values are two lists split by the same separator and paired by position. The value
    // 5 replaces :id but not the start of :id2, :N is matched by :n, and quotes inside a value are
    // doubled so that it stays one literal.
    const QString q = it.c->SQLApplyParams(QStringLiteral("select * from t where id = :id or id2 = :id2 or n = :N"),
                                           QStringLiteral(":id;:n"), QStringLiteral("5;x' or '1'='1"), u';', false,
                                           u'\'');
    EXPECT_EQ(q, QStringLiteral("select * from t where id = '5' or id2 = :id2 or n = 'x'' or ''1''=''1'"));

    TbuXMLDocument doc("d", "1.0", "UTF-8", true);
    TbuXMLNode *node = doc.Root()->AddChild(itElement, "container", QByteArray());
    node->AddChild(itElement, "sql:select", "select %select-fields% from %from-table% where code = :code")
        ->AddAttr("id", "ByCode");
    it.c->SetDOMNode(node);
    // The whole value is compared with code as a single string, which no row holds. The plain b
    // below finds row 2, so the empty result is not due to the template.
    it.c->SQLSelectRecordsA(QStringLiteral("ByCode"), QStringLiteral(":code"), QStringLiteral("b' or 'x'='x"));
    EXPECT_EQ(it.Ids(), QList<int>{});
    it.c->SQLSelectRecordsA(QStringLiteral("ByCode"), QStringLiteral(":code"), QStringLiteral("b"));
    EXPECT_EQ(it.Ids(), QList<int>{2});
}

TEST_F(SqlLoad, ReselectAndFind)
{
    Items it(conn.get());
    it.c->SQLCheckUp(false, false);
    // Left uncommitted: the container reads through the same connection and sees the new code, and
    // the rollback later restores it.
    execute(*conn, QStringLiteral("update sql_items set code = 'z' where id = 1"));
    TbuRecord found = nullptr;
    // In memory: no select, the old value stays.
    EXPECT_TRUE(it.c->SQLFindRecord(QVariant(1), found));
    EXPECT_EQ(it.code->AsString(found), QStringLiteral("a"));
    // Forced: read again and merged into the same record.
    TbuRecord same = found;
    EXPECT_TRUE(it.c->SQLFindRecord(QVariant(1), found, true));
    EXPECT_EQ(found, same);
    EXPECT_EQ(it.code->AsString(found), QStringLiteral("z"));
    // A miss also resets the output, which still held record 1 from the call before.
    EXPECT_FALSE(it.c->SQLFindRecord(it.id, 99, found));
    EXPECT_EQ(found, nullptr);
    conn->Rollback();

    // By foreign key: a null value selects the rows where it is null.
    Items byFk(conn.get());
    // In SQL a comparison with null by the equals sign matches nothing, so a null value needs its
    // own condition; row 2 is the one with no qty.
    byFk.c->SQLCheckUpByFK(byFk.qty, VarNull());
    EXPECT_EQ(byFk.Ids(), QList<int>{2});
    // Fields and values are paired by position and must match together: code c and qty 30 leave
    // row 3. The row of the previous load is replaced.
    byFk.c->SQLCheckUpByFK(QList<TbuField *>{byFk.code, byFk.qty}, QVariantList{QStringLiteral("c"), 30});
    EXPECT_EQ(byFk.Ids(), QList<int>{3});
}

TEST_F(SqlLoad, IncrementalRefreshBetweenTwoSessionsWithACompositeKey)
{
    auto other = makeConn();
    execute(*conn, QStringLiteral("create table if not exists sql_pairs(k1 int, k2 varchar(5), val text, primary key(k1, k2))"));
    execute(*conn, QStringLiteral("drop trigger if exists sql_pairs_nt_tc on sql_pairs"));
    // The trigger gets the key columns as arguments, so the changes it tracks can be traced back
    // to rows by key.
    execute(*conn, QStringLiteral("create trigger sql_pairs_nt_tc after insert or update or delete on sql_pairs "
                               "for each row execute function bvx_nt_tc_track('k1', 'k2')"));
    execute(*conn, QStringLiteral("insert into sql_pairs values (12,'A','one'),(12,'B','two'),(13,'A','three')"));
    conn->Commit();

    TbuDatabase db(conn.get());
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("pairs"), QStringLiteral("sql_pairs"));
    c->SetOptions(c->Options() | tfuSmartRefresh);
    TbuField *k1 = c->CreateField(QStringLiteral("k1"), fkData, ftuInteger, ffuPrimaryKey, QStringLiteral("k1"));
    TbuField *k2 = c->CreateField(QStringLiteral("k2"), fkData, ftuString, ffuPrimaryKey, QStringLiteral("k2"));
    TbuField *val = c->CreateField(QStringLiteral("val"), fkData, ftuString, {}, QStringLiteral("val"));
    c->CreateIndex(QStringLiteral("k1;k2"));
    c->SQLCheckUp(false, false);
    ASSERT_EQ(c->Records()->RecordCount(), 3);
    // Gives the highest change number recorded so far in any of the three counter columns, or 0
    // when the table is empty. The cast of the null pointer chooses the overload of Select.
    auto counter = [&] {
        return conn->Select(QStringLiteral("select coalesce(max(greatest(cins, cmdf, cdlt)), 0) from nt_tc"),
                            static_cast<TbuBindVariables *>(nullptr))
            .toLongLong();
    };
    // Read after the load and before the edits, so the range from start to now covers just the
    // changes made below.
    const qint64 start = counter();

    // The other session deletes (12, A), changes (12, B) and inserts (14, C); ours changes (13, A).
    execute(*other, QStringLiteral("delete from sql_pairs where k1 = 12 and k2 = 'A'"));
    execute(*other, QStringLiteral("update sql_pairs set val = 'TWO' where k1 = 12 and k2 = 'B'"));
    execute(*other, QStringLiteral("insert into sql_pairs values (14,'C','four')"));
    other->Commit();
    execute(*conn, QStringLiteral("update sql_pairs set val = 'mine' where k1 = 13"));
    conn->Commit();
    // Both sessions have committed by now; a number read earlier would leave part of the changes
    // outside the range.
    const qint64 now = counter();

    TbuRecord kept = nullptr;
    ASSERT_TRUE(c->Locate(QStringLiteral("k1;k2"), Vals{12, QStringLiteral("B")}, kept));
    // A notice only marks the container and reads nothing: the counter is still at start after the
    // three calls. The select is done by the next SQLCheckUp, which applies the range, clears the
    // mark and moves the counter to now.
    c->Invalidate(cieDeleted, start, now);
    c->Invalidate(cieModified, start, now);
    c->Invalidate(cieInserted, start, now);
    EXPECT_TRUE(c->State().testFlag(csuNeedSmartRefresh));
    EXPECT_EQ(c->IUDCounter(), start);
    EXPECT_TRUE(c->SQLCheckUp(false, false));
    EXPECT_FALSE(c->State().testFlag(csuNeedSmartRefresh));
    EXPECT_EQ(c->IUDCounter(), now);

    QStringList rows;
    for (TbuRecord r : *c->Records())
        rows.append(QStringLiteral("%1%2=%3").arg(k1->AsInteger(r)).arg(k2->AsString(r), val->AsString(r)));
    rows.sort();
    // Our own change is not applied; the other session's are.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("12B=TWO"), QStringLiteral("13A=three"), QStringLiteral("14C=four")}));
    TbuRecord after = nullptr;
    ASSERT_TRUE(c->Locate(QStringLiteral("k1;k2"), Vals{12, QStringLiteral("B")}, after));
    // The changed row was written into the record already in memory, so pointers held elsewhere
    // stay valid across a refresh.
    EXPECT_EQ(after, kept);

    // With own changes applied too.
    c->Invalidate(cieModified, now, now);
    c->SQLCheckUp(false, false, QString(), sqoSmartNoSkipCurSid);
    EXPECT_EQ(c->IUDCounter(), now);

    // A notice of unknown kind only marks; one on a container without the option reloads in full.
    TbuDataContainer *plain = db.CreateContainer(QStringLiteral("plain"), QStringLiteral("sql_pairs"));
    plain->Invalidate(cieInserted, 1, 2);
    EXPECT_TRUE(plain->State().testFlag(csuNeedRefresh));
    EXPECT_FALSE(plain->State().testFlag(csuNeedSmartRefresh));
}

TEST_F(SqlLoad, IncrementalRefreshWithANumericKeyAndOneThatFails)
{
    auto other = makeConn();
    execute(*conn, QStringLiteral("create table if not exists sql_nums(id bigint primary key, val text)"));
    execute(*conn, QStringLiteral("drop trigger if exists sql_nums_nt_tc on sql_nums"));
    execute(*conn, QStringLiteral("create trigger sql_nums_nt_tc after insert or update or delete on sql_nums "
                               "for each row execute function bvx_nt_tc_track('id')"));
    // TRUNCATE fires no row triggers in PostgreSQL, so only the inserts that follow are tracked,
    // and those are left out by reading start after the load.
    execute(*conn, QStringLiteral("truncate sql_nums"));
    execute(*conn, QStringLiteral("insert into sql_nums values (1,'one'),(2,'two'),(3,'three')"));
    conn->Commit();

    TbuDatabase db(conn.get());
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("nums"), QStringLiteral("sql_nums"));
    c->SetOptions(c->Options() | tfuSmartRefresh);
    TbuField *id = c->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
    TbuField *val = c->CreateField(QStringLiteral("val"), fkData, ftuString, {}, QStringLiteral("val"));
    c->CreateIndex(QStringLiteral("id"));
    c->SQLCheckUp(false, false);
    ASSERT_EQ(c->Records()->RecordCount(), 3);
    auto counter = [&] {
        return conn->Select(QStringLiteral("select coalesce(max(greatest(cins, cmdf, cdlt)), 0) from nt_tc"),
                            static_cast<TbuBindVariables *>(nullptr))
            .toLongLong();
    };
    // The lines are sorted as text, so the comparison does not depend on where the refresh puts a
    // new record.
    auto rows = [&] {
        QStringList out;
        for (TbuRecord r : *c->Records())
            out.append(QStringLiteral("%1=%2").arg(id->AsInt64(r)).arg(val->AsString(r)));
        out.sort();
        return out;
    };
    const qint64 start = counter();
    execute(*other, QStringLiteral("delete from sql_nums where id = 1"));
    execute(*other, QStringLiteral("update sql_nums set val = 'TWO' where id = 2"));
    execute(*other, QStringLiteral("insert into sql_nums values (4, 'four')"));
    other->Commit();
    const qint64 now = counter();
    auto notify = [&] {
        c->Invalidate(cieDeleted, start, now);
        c->Invalidate(cieModified, start, now);
        c->Invalidate(cieInserted, start, now);
    };

    // A refresh whose select fails changes nothing in memory and is tried again later.
    notify();
    // The server rejects the unknown column, so the select fails before any row arrives.
    EXPECT_THROW(c->SQLCheckUp(false, false, QStringLiteral("no_such_column = 1")), Exception);
    // After a failed statement PostgreSQL refuses further ones until the transaction is rolled
    // back, so the retry below would fail without this.
    conn->Rollback();
    // Record 1 is still here although its deletion was announced: deletions are not applied ahead
    // of a select that may fail.
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("1=one"), QStringLiteral("2=two"), QStringLiteral("3=three")}));
    EXPECT_TRUE(c->State().testFlag(csuNeedSmartRefresh));

    // No new notice is sent: the mark and the range kept from the failed attempt are enough to
    // bring in the deletion, the change and the insertion.
    EXPECT_TRUE(c->SQLCheckUp(false, false));
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("2=TWO"), QStringLiteral("3=three"), QStringLiteral("4=four")}));
    EXPECT_EQ(c->IUDCounter(), now);
}

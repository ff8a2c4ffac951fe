// Generated statements: their texts, their bind variables, and what they do on the server.
#include <gtest/gtest.h>

#include "base/db_records.h"
#include "base/ora_connection.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "containers/sql_helper.h"
#include "test_connection.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// Keeps the list order, so comparing the names also checks the order of the columns.
QStringList Names(const TbuFieldPtrList &L)
{
    QStringList out;
    for (TbuField *f : L)
        out.append(f->Name());
    return out;
}

// Gives a test its own connection with a temporary table and sequence, and a container describing
// that table. The connection is declared before the database object that holds its raw pointer, so
// it is also destroyed after it.
struct Generator : ::testing::Test
{
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
    TbuDatabase db{conn.get()};
    TbuDataContainer *c = nullptr;
    TbuField *id = nullptr, *name = nullptr, *note = nullptr, *qty = nullptr, *calc = nullptr;

    void SetUp() override
    {
        // Starts at 100 so that generated keys are easy to tell from the small ones the tests
        // write by hand.
        execute(*conn, QStringLiteral("create temp sequence gen_seq start 100"));
        // The defaults make an omitted column visible: a left-out qty reads 7, whereas a note sent
        // as null stays null instead of becoming 'db note'.
        execute(*conn, QStringLiteral("create temp table gen_items(id bigint primary key, name text default 'dflt', "
                                   "note text default 'db note', qty int default 7, calc text)"));
        c = db.CreateContainer(QStringLiteral("gen"), QStringLiteral("gen_items"));
        id = c->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
        id->SetSequenceName(QStringLiteral("gen_seq"));
        name = c->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("name"));
        note = c->CreateField(QStringLiteral("note"), fkData, ftuString, {}, QStringLiteral("note"));
        qty = c->CreateField(QStringLiteral("qty"), fkData, ftuInteger, {}, QStringLiteral("qty"));
        // The flags keep the field out of inserts and updates only; it still appears in selects
        // and in a where clause over all fields.
        calc = c->CreateField(QStringLiteral("calc"), fkData, ftuString, ffuSQLSkipInsert | ffuSQLSkipUpdate,
                              QStringLiteral("calc"));
    }

    // Runs a query without bind variables; the cast gives the null pointer the parameter's type.
    QVariant Scalar(const QString &Sql) { return conn->Select(Sql, static_cast<TbuBindVariables *>(nullptr)); }
};

} // namespace

// PrepareInsertValues picks the fields, binds their values and moves the position on;
// GenerateInsertQuery then numbers the same fields from 1. Both must see the same list in the same
// order, or values would land in the wrong columns.
TEST_F(Generator, InsertLeavesNullsToTheDatabaseDefaultsUnlessAUserDefaultIsSet)
{
    note->SetUserDefaultValue(QStringLiteral("user note"));
    TbuRecord r = c->CreateRecord(rimDefault);
    name->SetAsString(r, QStringLiteral("Первый"));
    // Clears whatever the new record started with, so the null is the record's own value.
    note->SetNull(r);
    TbuBindVariables vars;
    TbuFieldPtrList fields;
    // The next free placeholder number. Three fields move it from 1 to 4, which is the number the
    // returned key then takes.
    int pos = 1;
    TbvxSQLHelper::PrepareInsertValues(c, {}, r, &vars, fields, pos);
    // The key came from the sequence; the null note with a user default goes as an explicit null.
    EXPECT_EQ(id->AsInt64(r), 100);
    EXPECT_EQ(Names(fields), (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("note")}));
    EXPECT_EQ(pos, 4);
    const QString sql = TbvxSQLHelper::GenerateInsertQuery(c, fields, {id});
    EXPECT_EQ(sql, QStringLiteral("insert into gen_items (id, name, note) values (:1, :2, :3) returning id into :4"));
    // The output variable comes after the three inputs, matching :4 in the text; At() counts from
    // zero, so it is read back as At(3).
    vars.Add(ftuInt64, QStringLiteral("4"), btOut);
    EXPECT_EQ(conn->Execute(sql, {}, &vars), 1);
    EXPECT_EQ(vars.At(3)->AsInt64(), 100);
    // coalesce is needed because joining a null with "||" would make the whole string null. The
    // result shows note stored as null and qty filled by the database.
    EXPECT_EQ(Scalar(QStringLiteral("select coalesce(note, '<null>') || '/' || qty from gen_items where id = 100")).toString(),
              QStringLiteral("<null>/7"));
    c->DestroyRecord(r);

    // Nothing to send: every insertable field goes, as null.
    TbuDataContainer *bare = db.CreateContainer(QStringLiteral("bare"), QStringLiteral("gen_items"));
    // No key, sequence or user default here, so leaving out the nulls would leave no column to
    // insert. The reused list must come back with these two fields only, so the call starts it
    // afresh.
    bare->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("name"));
    bare->CreateField(QStringLiteral("qty"), fkData, ftuInteger, {}, QStringLiteral("qty"));
    TbuRecord empty = bare->CreateRecord(rimDefault);
    TbuBindVariables vars2;
    pos = 1;
    TbvxSQLHelper::PrepareInsertValues(bare, {}, empty, &vars2, fields, pos);
    EXPECT_EQ(Names(fields), (QStringList{QStringLiteral("name"), QStringLiteral("qty")}));
    EXPECT_TRUE(vars2.At(0)->IsNull() && vars2.At(1)->IsNull());
    bare->DestroyRecord(empty);
}

// The set values and the key values share one variable list and one position. The order of the two
// Prepare calls therefore has to follow the statement: name takes :1 in the set part, then id
// takes :2 in the where part.
TEST_F(Generator, UpdateSetsChangedColumnsAndKeysCountInThePlaceholders)
{
    TbuRecord oldRec = c->CreateRecord(rimDefault), newRec = c->CreateRecord(rimDefault);
    // Both records start out equal, so only fields changed afterwards can count as changes.
    for (TbuRecord r : {oldRec, newRec}) {
        id->SetAsInt64(r, 5);
        name->SetAsString(r, QStringLiteral("a"));
        qty->SetAsInteger(r, 1);
    }
    name->SetAsString(newRec, QStringLiteral("b"));
    // This value differs too, but the field is flagged to be skipped in updates and must not show
    // up in the statement.
    calc->SetAsString(newRec, QStringLiteral("never sent"));
    TbuBindVariables vars;
    TbuFieldPtrList set, keys, keyNulls;
    int pos = 1;
    TbvxSQLHelper::PrepareUpdateValues(c, {}, newRec, oldRec, &vars, set, pos);
    // The key is taken from the old record, which describes the row as it stands in the table.
    TbvxSQLHelper::PrepareKeyValues(c, {}, oldRec, &vars, keys, keyNulls, pos);
    EXPECT_EQ(TbvxSQLHelper::GenerateUpdateQuery(c, set, keys, keyNulls, {}, true),
              QStringLiteral("update gen_items set name = :1 where id = :2"));
    execute(*conn, QStringLiteral("insert into gen_items(id, name) values (5, 'a')"));
    EXPECT_EQ(conn->Execute(TbvxSQLHelper::GenerateUpdateQuery(c, set, keys, keyNulls, {}, true), {}, &vars), 1);
    EXPECT_EQ(Scalar(QStringLiteral("select name from gen_items where id = 5")).toString(), QStringLiteral("b"));

    // All fields in the where clause; nulls there take their place in the numbering.
    TbuBindVariables v2;
    pos = 1;
    note->SetNull(oldRec);
    // Five fields advance the position to 6, but note and calc are null and get no variable, so
    // only three are bound. Their numbers stay used up, which is why qty is :4 and not :3.
    TbvxSQLHelper::PrepareKeyValues(c, sqoWhereAll, oldRec, &v2, keys, keyNulls, pos);
    EXPECT_EQ(Names(keys), (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("note"),
                                        QStringLiteral("qty"), QStringLiteral("calc")}));
    EXPECT_EQ(pos, 6);
    EXPECT_EQ(v2.Count(), 3);
    EXPECT_EQ(TbvxSQLHelper::GenerateDeleteQuery(c, keys, keyNulls, {}, true),
              QStringLiteral("delete from gen_items where id = :1 and name = :2 and note is null and qty = :4 and "
                             "calc is null"));
    // Cutting at " and " also cuts inside the parentheses, so the third piece is just the first
    // half of the note condition. In this form the text tests :3 for null itself, so one statement
    // serves a null and a value alike.
    EXPECT_EQ(TbvxSQLHelper::SQLFieldsBindsForWhere(keys, keyNulls, 0, false).section(QStringLiteral(" and "), 2, 2),
              QStringLiteral("(note is null"));
    EXPECT_TRUE(TbvxSQLHelper::SQLFieldsBindsForWhere(keys, keyNulls, 0, false)
                    .contains(QStringLiteral("(note is null and :3 is null or note = :3)")));
    EXPECT_EQ(TbvxSQLHelper::GenerateSelectIntoPLS(c, TbvxSQLHelper::GetSelectFields(c), {id}, {}, true),
              QStringLiteral("select id, name, note, qty, calc from gen_items where id = :1"));
    c->DestroyRecord(oldRec);
    c->DestroyRecord(newRec);
}

// Copies a row inside the database: the key comes from the sequence, name is replaced and qty is
// carried over.
TEST_F(Generator, CopyByKeyAndSequenceBatches)
{
    execute(*conn, QStringLiteral("insert into gen_items(id, name, qty) values (1, 'src', 3)"));
    TbuDataContainer *copy = db.CreateContainer(QStringLiteral("copy"), QStringLiteral("gen_items"));
    TbuField *cid = copy->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
    cid->SetSequenceName(QStringLiteral("gen_seq"));
    TbuField *cname = copy->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("name"));
    TbuField *cqty = copy->CreateField(QStringLiteral("qty"), fkData, ftuInteger, {}, QStringLiteral("qty"));
    // The key is numbered by the sequence; the name is the copied row's new value.
    const QString sql = TbvxSQLHelper::GenerateInsertIntoSelectFrom(copy, {cname}, {cqty});
    EXPECT_EQ(sql, QStringLiteral("insert into gen_items (id, name, qty)\nselect nextval('gen_seq'), :1, qty from "
                                  "gen_items where name = :2"));
    TbuBindVariables vars;
    vars.Add(QStringLiteral("1"), QStringLiteral("copy"));
    vars.Add(QStringLiteral("2"), QStringLiteral("src"));
    EXPECT_EQ(conn->Execute(sql, {}, &vars), 1);
    EXPECT_EQ(Scalar(QStringLiteral("select id || ':' || qty from gen_items where name = 'copy'")).toString(),
              QStringLiteral("100:3"));

    // The size of the list says how many numbers to fetch. The copy above already took 100, so the
    // batch begins at 101.
    QList<qint64> buffer(3);
    TbvxSQLHelper::GetNextSequenceValues(cid, buffer);
    EXPECT_EQ(buffer, (QList<qint64>{101, 102, 103}));
}

TEST_F(Generator, OwnDeleteProcedureIsCalledWhenItExists)
{
    // The procedure's body refers to gen_items, which SetUp has already created by this point.
    execute(*conn, QStringLiteral("create procedure gen_delete(p_id bigint) language sql as "
                               "$$ delete from gen_items where id = p_id $$"));
    TbuXMLDocument doc("d", "1.0", "UTF-8", true);
    TbuXMLNode *node = doc.Root()->AddChild(itElement, "container", QByteArray());
    node->AddChild(itElement, "pls:delete", "gen_delete(:1);");
    c->SetDOMNode(node);
    // The written call loses its semicolon, and the variable is cast to the type of the
    // procedure's parameter.
    EXPECT_EQ(TbvxSQLHelper::GenerateDeleteQuery(c, {id}, {}, {}, true), QStringLiteral("call gen_delete(cast(:1 as bigint))"));
    TbuXMLNode *missing = doc.Root()->AddChild(itElement, "container", QByteArray());
    missing->AddChild(itElement, "pls:delete", "no_such_routine(:1);");
    c->SetDOMNode(missing);
    // With no routine of that name on the server, the generator falls back to a plain delete by
    // key.
    EXPECT_EQ(TbvxSQLHelper::GenerateDeleteQuery(c, {id}, {}, {}, true),
              QStringLiteral("delete from gen_items where id = :1"));
}

// A record's delete through the container's own procedure: the key reaches the procedure
// whatever integer or numeric type its parameter has, and an argument that is no bare bind
// variable is left as written.
TEST_F(Generator, OwnDeleteProcedureTakesTheKeyWhateverTheTypeOfItsParameter)
{
    // One row for each case below, so the final count of zero shows that each call removed its own
    // row.
    execute(*conn, QStringLiteral("insert into gen_items(id, name) values (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e')"));
    struct Case
    {
        const char *Type, *Call;
        qint64 Key;
    };
    // PostgreSQL does not narrow a bigint argument to integer or smallint when it looks up a
    // procedure, so those cases depend on the cast. The calls also vary in spacing and in the
    // closing semicolon, and the last has a comma and parentheses inside a string, which must not
    // be taken for argument syntax.
    const Case cases[] = {{"integer", "gen_del_integer(:1);", 1},
                          {"smallint", "gen_del_smallint(:1)", 2},
                          {"numeric", "gen_del_numeric( :1 );", 3},
                          {"bigint", "gen_del_bigint(:1);", 4},
                          {"integer", "gen_del_two(:1, 'x, (y)');", 5}};
    TbuXMLDocument doc("d", "1.0", "UTF-8", true);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Call);
        // The part before the first parenthesis is the name: "gen_del_integer(:1);" gives
        // gen_del_integer.
        const QString proc = QString::fromLatin1(k.Call).section(u'(', 0, 0);
        const bool two = proc == u"gen_del_two"_qs;
        // Creates the procedure that the call names, with p_id of the type under test and a second
        // text parameter only for gen_del_two.
        execute(*conn, QStringLiteral("create or replace procedure %1(p_id %2%3) language sql as "
                                      "$$ delete from gen_items where id = p_id $$")
                           .arg(proc, QString::fromLatin1(k.Type), two ? u", p_note text"_qs : QString()));
        TbuXMLNode *node = doc.Root()->AddChild(itElement, "container", QByteArray());
        node->AddChild(itElement, "pls:delete", k.Call);
        c->SetDOMNode(node);
        TbuRecord r = c->CreateRecord(rimDefault);
        id->SetAsInt64(r, k.Key);
        c->AddRecord(r);
        // Goes through the container's own delete path, so the generated call is really executed
        // with the record's key.
        c->SQLDeleteRecord(r, {});
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from gen_items where id = %1").arg(k.Key)).toInt(), 0);
    }
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from gen_items")).toInt(), 0);
    // The container still has the node of the last case, so this checks the two-argument call:
    // only the bare variable is cast, and the string keeps its comma and parentheses.
    EXPECT_TRUE(TbvxSQLHelper::GenerateDeleteQuery(c, {id}, {}, {}, true).endsWith(u"(cast(:1 as integer), 'x, (y)')"_qs));
}

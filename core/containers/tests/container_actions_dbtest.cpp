// Container actions running real procedures: automatic and mapped transfers, records old and
// new, clones with another layout, and the reserved names the posting code uses.
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "containers/container_actions.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "containers/fields.h"
#include "containers/procedures.h"
#include "containers/xml_text_reader.h"
#include "test_connection.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// Each test gets its own connection, a database object on it, two registered procedures and one
// container that has no table. Data goes from record cells into procedure parameters, through the
// server, and back into cells, so the tests compare cells before and after Execute. GoogleTest
// builds a new fixture object for every test, so actions and maps created in one test do not reach
// the next.
struct Actions : ::testing::Test
{
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
    // Holds the raw pointer of conn, so conn has to stay declared above it: members are destroyed
    // in reverse order, and the database object then goes before its connection.
    TbuDatabase db{conn.get()};
    TbuDataContainer *c = nullptr;
    TbuField *a = nullptr, *b = nullptr, *note = nullptr;
    TbuProcedure *twice = nullptr;

    void SetUp() override
    {
        execute(*conn, QStringLiteral("create or replace procedure act_twice(a int, out b int) language plpgsql as "
                                   "$$ begin b := a * 2; end $$"));
        // Old value, new value and note are folded into one text, so a single result shows which
        // record each input came from: 1, 2 and "y" give "1->2:y". The coalesce covers a null note
        // only; a null old_a or new_a would make the whole text null.
        execute(*conn, QStringLiteral("create or replace procedure act_move(old_a int, new_a int, inout note text) "
                                   "language plpgsql as $$ begin note := old_a || '->' || new_a || ':' || "
                                   "coalesce(note, '-'); end $$"));
        // The first name is the one actions refer to, the second is the procedure on the server.
        // The pointer is kept in the fixture because one test sets a parameter directly.
        twice = db.CreateProcedure(QStringLiteral("twice"), QStringLiteral("act_twice"));
        twice->CreateParam(QStringLiteral("a"), ftuInteger, btIn);
        twice->CreateParam(QStringLiteral("b"), ftuInteger, btOut);
        TbuProcedure *move = db.CreateProcedure(QStringLiteral("move"), QStringLiteral("act_move"));
        move->CreateParam(QStringLiteral("old_a"), ftuInteger, btIn);
        move->CreateParam(QStringLiteral("new_a"), ftuInteger, btIn);
        move->CreateParam(QStringLiteral("note"), ftuString, btInOut);
        // The empty refname leaves the container without a table: cells get their values from
        // AddRecord, from setters or from an action.
        c = db.CreateContainer(QStringLiteral("nums"), QString());
        a = c->CreateField(QStringLiteral("a"), fkData, ftuInteger);
        b = c->CreateField(QStringLiteral("b"), fkData, ftuInteger);
        note = c->CreateField(QStringLiteral("note"), fkData, ftuString);
    }
};

} // namespace

TEST_F(Actions, WithoutAMapParametersMeetFieldsOfTheirName)
{
    c->Actions()->CreateAction(QStringLiteral("Double"), QStringLiteral("twice"));
    // The values follow the order in which the fields were created: a, b, note. As b starts
    // without a value, the 42 below can only come from the procedure.
    TbuRecord r = c->AddRecord({21, QVariant(), QVariant()});
    // The lookup ignores case, since the action was created as "Double". An unknown name makes
    // Execute return false, while GetByName throws; an unknown procedure is refused as early as
    // CreateAction.
    EXPECT_TRUE(c->Actions()->Execute(QStringLiteral("double"), r, {}));
    EXPECT_EQ(b->AsInteger(r), 42);
    EXPECT_FALSE(c->Actions()->Execute(QStringLiteral("nothing"), r, {}));
    EXPECT_THROW(c->Actions()->GetByName(QStringLiteral("nothing")), EActionNotFound);
    EXPECT_THROW(c->Actions()->CreateAction(QStringLiteral("x"), QStringLiteral("no_proc")), EProcedureNotFound);
}

TEST_F(Actions, MappedItemsChooseRecordsAndDirections)
{
    TbuContainerAction *act = c->Actions()->CreateAction(QStringLiteral("move"), QStringLiteral("move"));
    // Field a is mapped twice, once from the old record and once from the new one, which matching
    // by name could not express. With camAuto the direction follows the parameter, and old_a is an
    // input.
    act->CreateMap(QStringLiteral("a"), QStringLiteral("old_a"), TbuContainerAction::camAuto, TbuContainerAction::carOld);
    act->CreateMap(QStringLiteral("a"), QStringLiteral("new_a"), TbuContainerAction::camIn, TbuContainerAction::carNew);
    act->CreateMap(QStringLiteral("note"), QStringLiteral("note"), TbuContainerAction::camInOut,
                   TbuContainerAction::carNew);
    TbuRecord oldRec = c->AddRecord({1, QVariant(), QStringLiteral("x")});
    TbuRecord newRec = c->AddRecord({2, QVariant(), QStringLiteral("y")});
    // The new record comes first and the old one second. The note item names carNew, so the result
    // is written to newRec and the "x" of oldRec stays.
    EXPECT_TRUE(c->Actions()->Execute(QStringLiteral("move"), newRec, oldRec, {}));
    EXPECT_EQ(note->AsString(newRec), QStringLiteral("1->2:y"));
    EXPECT_EQ(note->AsString(oldRec), QStringLiteral("x"));

    // An out-only item is skipped on the way in.
    TbuContainerAction *outOnly = c->Actions()->CreateAction(QStringLiteral("out"), QStringLiteral("twice"));
    // The two items cross over: parameter a goes to field b's neighbour a's counterpart only
    // through this map, with field b receiving parameter a and field a receiving parameter b.
    outOnly->CreateMap(QStringLiteral("b"), QStringLiteral("a"), TbuContainerAction::camOut, TbuContainerAction::carDef);
    outOnly->CreateMap(QStringLiteral("a"), QStringLiteral("b"), TbuContainerAction::camOut, TbuContainerAction::carDef);
    // No item supplies the input, so the parameter keeps the 5 set here instead of the record's
    // 100. The procedure returns 10, which lands in field a, and the 5 itself lands in field b,
    // replacing the 7.
    twice->ParamByName(QStringLiteral("a"))->SetAsInteger(5);
    TbuRecord r = c->AddRecord({100, 7, QVariant()});
    c->Actions()->Execute(QStringLiteral("out"), r, {});
    EXPECT_EQ(a->AsInteger(r), 10);
    EXPECT_EQ(b->AsInteger(r), 5);
}

TEST_F(Actions, AClonesOwnLayoutIsUsed)
{
    // The action and its map are created on the source container before it is cloned, and the
    // clone later runs the action without creating one, so the clone has to bring it along.
    TbuContainerAction *act = c->Actions()->CreateAction(QStringLiteral("Double"), QStringLiteral("twice"));
    act->CreateMap(QStringLiteral("a"), QStringLiteral("a"), TbuContainerAction::camAuto, TbuContainerAction::carDef);
    act->CreateMap(QStringLiteral("b"), QStringLiteral("b"), TbuContainerAction::camAuto, TbuContainerAction::carDef);
    TbuRecord r = c->AddRecord({3, QVariant(), QVariant()});
    c->Actions()->Execute(QStringLiteral("Double"), r, {});
    EXPECT_EQ(b->AsInteger(r), 6);
    // The clone leaves out "note" and so lays its cells out on its own.
    auto clone = c->CreateClone(QStringLiteral("nums2"), {}, QStringLiteral("a"));
    ASSERT_TRUE(clone->FindField(u"b"));
    // Here a is created when b already exists, while the source created a first. The action
    // therefore has to read and write through the clone's own fields and not through cell
    // positions of the source.
    clone->CreateField(QStringLiteral("a"), fkData, ftuInteger);
    // The record is filled through the field and not by a positional list, so the test does not
    // depend on the clone's field order. The 4 set here must come back as 8 in the clone's b.
    TbuRecord r2 = clone->CreateRecord();
    clone->FieldByName(u"a")->SetAsInteger(r2, 4);
    clone->AddRecord(r2);
    EXPECT_TRUE(clone->Actions()->Execute(QStringLiteral("double"), r2, {}));
    EXPECT_EQ(clone->FieldByName(u"b")->AsInteger(r2), 8);
}

TEST_F(Actions, PostingUsesTheReservedInsertAction)
{
    // A temporary table is visible to its own session only, so the procedure, the posting and the
    // final count all have to use this same connection.
    execute(*conn, QStringLiteral("create temp table act_rows(id int, a int)"));
    // The out parameter and the column are both called id, so the returning clause qualifies the
    // column with its table; a bare id would be ambiguous in PL/pgSQL. The offset of 1000 makes
    // the key recognisable: 5 gives 1005.
    execute(*conn, QStringLiteral("create or replace procedure act_insert(a int, out id int) language plpgsql as "
                               "$$ begin insert into act_rows values (a + 1000, a) returning act_rows.id into id; end $$"));
    TbuProcedure *ins = db.CreateProcedure(QStringLiteral("ins"), QStringLiteral("act_insert"));
    ins->CreateParam(QStringLiteral("a"), ftuInteger, btIn);
    ins->CreateParam(QStringLiteral("id"), ftuInteger, btOut);
    TbuDataContainer *rows = db.CreateContainer(QStringLiteral("rows"), QStringLiteral("act_rows"));
    TbuField *id = rows->CreateField(QStringLiteral("id"), fkData, ftuInteger, ffuPrimaryKey, QStringLiteral("id"));
    TbuField *ra = rows->CreateField(QStringLiteral("a"), fkData, ftuInteger, {}, QStringLiteral("a"));
    // The name "sql:insert" is what makes UserPost run this action for a new record. There is no
    // map, so the parameters a and id meet the fields of the same names.
    rows->Actions()->CreateAction(QStringLiteral("sql:insert"), QStringLiteral("ins"));
    TbuRecord r = rows->UserInsert();
    ra->SetAsInteger(r, 5);
    rows->UserPost();
    // The key came back from the procedure before the record joined the container.
    EXPECT_EQ(id->AsInteger(r), 1005);
    EXPECT_EQ(rows->Records()->RecordCount(), 1);
    // Exactly one row shows that the procedure replaced the generated insert and did not run in
    // addition to it.
    EXPECT_EQ(conn->Select(QStringLiteral("select count(*) from act_rows"), static_cast<TbuBindVariables *>(nullptr))
                  .toInt(),
              1);
}

TEST_F(Actions, TheMetadataActionsRunInsteadOfTheGeneratedStatements)
{
    execute(*conn, QStringLiteral("create temp table act_doc(id int primary key, a int, note text)"));
    // The parameters carry a prefix and match no field name, so values can only pass through the
    // maps in the XML below. An a of 7 gives the key 2007.
    execute(*conn, QStringLiteral("create or replace procedure act_doc_insert(p_a int, out p_id int) language plpgsql as "
                               "$$ begin insert into act_doc values (p_a + 2000, p_a, 'by procedure') "
                               "returning act_doc.id into p_id; end $$"));
    // This procedure only marks the row. Finding the row afterwards with the new note proves that
    // no generated delete was sent.
    execute(*conn, QStringLiteral("create or replace procedure act_doc_delete(p_id int) language plpgsql as "
                               "$$ begin update act_doc set note = 'deleted by procedure' where id = p_id; end $$"));
    // The container's actions name the procedures "ins" and "del" before the document declares
    // them, so loading has to cope with references to later elements.
    const auto doc = ParseXMLText(R"~(<?xml version="1.0" encoding="UTF-8"?>
        <database-definition version="1.0"><scheme>
        <container name="docrows" refname="act_doc">
          <field name="id" type="integer" options="primarykey"/><field name="a" type="integer"/>
          <action name="sql:insert" procedure="ins"><map field="a" param="p_a"/><map field="id" param="p_id"/></action>
          <action name="sql:delete" procedure="del"><map field="id" param="p_id"/></action>
        </container>
        <procedure name="ins" refname="act_doc_insert"><param name="p_a" type="integer"/>
          <param name="p_id" type="integer" mode="out"/></procedure>
        <procedure name="del" refname="act_doc_delete"><param name="p_id" type="integer"/></procedure>
        </scheme></database-definition>)~", false);
    // A second database object on the same connection keeps the loaded names apart from the
    // fixture's "twice" and "move", yet still sees the temporary table.
    TbuDatabase docDb(conn.get());
    LoadSchemeDefinition(doc.get(), &docDb, true, false, QString());
    TbuDataContainer *rows = docDb.GetContainer(QStringLiteral("docrows"));
    TbuRecord r = rows->UserInsert();
    rows->FieldByName(u"a")->SetAsInteger(r, 7);
    rows->UserPost();
    EXPECT_EQ(rows->FieldByName(u"id")->AsInteger(r), 2007);
    rows->UserDelete(r);
    EXPECT_EQ(conn->Select(QStringLiteral("select note from act_doc where id = 2007"),
                           static_cast<TbuBindVariables *>(nullptr))
                  .toString(),
              QStringLiteral("deleted by procedure"));
    // Discards whatever is still uncommitted; in PostgreSQL this covers created tables and
    // procedures as well as rows.
    conn->Rollback();
}

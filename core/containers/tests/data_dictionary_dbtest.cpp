// The view data dictionary over dictionary rows of the test database.
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "containers/container_database.h"
#include "containers/data_dictionary.h"
#include "containers/fields.h"
#include "test_connection.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// Fixture that fills dictionary tables in the session's temporary schema, maps them with two
// containers and hands the database to the dictionary. The temporary objects belong to the
// connection, so a test that opens its own connection starts without rows from another test.
struct Dictionary : ::testing::Test
{
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
    // Declared after conn because it is built from the raw connection pointer. Members are
    // destroyed in reverse order, so the connection outlives the database.
    TbuDatabase db{conn.get()};

    void SetUp() override
    {
        // Temporary tables come first on the search path: they stand for the dictionary views here.
        execute(*conn, QStringLiteral("create temp table i108_synonyms(synonym_name text, uk_column text, seq_func text, "
                                   "apply_proc text, caption text, form_caption text)"));
        execute(*conn, QStringLiteral("create temp table i308_view_cols(synonym_name text, column_name text, position int, "
                                   "data_type text, data_length int, nullable int, caption text, hint text, width int, "
                                   "is_available int, is_hidden int, is_natural_compare int, is_calculated int, "
                                   "is_required int)"));
        execute(*conn, QStringLiteral("create temp table dd_zones(zone_id int, name text, total numeric, made timestamp(0))"));
        execute(*conn, QStringLiteral("create temp table dd_apply_log(n int)"));
        // PostgreSQL does not look for routines in the temporary schema by bare name, so the
        // qualified pg_temp name is also what the apply_proc column must hold.
        execute(*conn, QStringLiteral("create procedure pg_temp.dd_apply() language sql as "
                                   "$$ insert into dd_apply_log values (1) $$"));
        // Each row covers another case: V_ZONES has a key column and a sequence, V_NOSEQ has an
        // apply procedure but no sequence, and DD_ZONES names a real table that has no rows in
        // i308_view_cols.
        execute(*conn, QStringLiteral("insert into i108_synonyms values "
                                   "('V_ZONES','ZONE_ID','zones_seq_next',null,'Зоны','Зона'),"
                                   "('V_NOSEQ','ID',null,'pg_temp.dd_apply',null,null),"
                                   "('DD_ZONES','ZONE_ID',null,null,'Auto',null)"));
        // NAME (position 2) is inserted before ZONE_ID (position 1). The container test still
        // expects zone_id at index 0, so field order must follow the position column and not the
        // row order.
        execute(*conn, QStringLiteral("insert into i308_view_cols values "
                                   "('V_ZONES','NAME',2,'VARCHAR2',100,1,'Название',null,20,1,0,1,0,1),"
                                   "('V_ZONES','ZONE_ID',1,'NUMBER',10,0,null,null,10,0,1,0,0,0),"
                                   "('V_ZONES','MADE',3,'DATE',7,1,'','Когда',10,1,0,0,1,0)"));
        TbuDataContainer *views = db.CreateContainer(QStringLiteral("k4_dd_views"), QStringLiteral("i108_synonyms"));
        // The last argument is the source column: the field view_name reads synonym_name. The
        // fields made in the loop below have the same name on both sides.
        views->CreateField(QStringLiteral("view_name"), fkData, ftuString, {}, QStringLiteral("synonym_name"));
        for (const char *n : {"uk_column", "seq_func", "apply_proc", "caption", "form_caption"})
            views->CreateField(QString::fromLatin1(n), fkData, ftuString, {}, QString::fromLatin1(n));
        views->CreateIndex(QStringLiteral("view_name"));
        TbuDataContainer *cols = db.CreateContainer(QStringLiteral("k4_dd_columns"), QStringLiteral("i308_view_cols"));
        cols->CreateField(QStringLiteral("view_name"), fkData, ftuString, {}, QStringLiteral("synonym_name"));
        cols->CreateField(QStringLiteral("column_name"), fkData, ftuString, {}, QStringLiteral("column_name"));
        cols->CreateField(QStringLiteral("position"), fkData, ftuInteger, {}, QStringLiteral("position"));
        for (const char *n : {"data_type", "caption", "hint"})
            cols->CreateField(QString::fromLatin1(n), fkData, ftuString, {}, QString::fromLatin1(n));
        // The table stores these flags as integers 0 and 1; the boolean fields turn them into
        // flags. The columns data_length, nullable and width get no field here.
        for (const char *n : {"is_available", "is_hidden", "is_natural_compare", "is_calculated", "is_required"})
            cols->CreateField(QString::fromLatin1(n), fkData, ftuBoolean, {}, QString::fromLatin1(n));
        // The dictionary is used through static calls, so it keeps this pointer beyond the
        // fixture. It is set last, when both containers exist.
        TbvxDataDictionary::SetDataBase(&db);
    }
    // Runs before the fixture's members are destroyed, so the static pointer is cleared while db
    // is still alive.
    void TearDown() override { TbvxDataDictionary::SetDataBase(nullptr); }
};

} // namespace

TEST_F(Dictionary, FindsViewsByNameAndSequence)
{
    TbuRecord r = nullptr;
    // The row holds V_ZONES, so the lookup ignores letter case.
    EXPECT_TRUE(TbvxDataDictionary::FindView(QStringLiteral("v_zones"), r));
    EXPECT_EQ(TbvxDataDictionary::ViewText(r, "caption"), QStringLiteral("Зоны"));
    EXPECT_FALSE(TbvxDataDictionary::ViewExists(QStringLiteral("v_other")));
    try {
        // FindView and ViewExists report a missing view by their result, while GetView throws. The
        // message repeats the name as the caller spelled it.
        TbvxDataDictionary::GetView(QStringLiteral("v_other"), r);
        FAIL();
    } catch (const EbvxDataDictionary &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("View \"v_other\" not exists on data dictionary"));
    }
    // The container is called zones; it is tied to its dictionary row by the source name v_zones.
    TbuDataContainer *zones = db.CreateContainer(QStringLiteral("zones"), QStringLiteral("v_zones"));
    TbuDataContainer *noseq = db.CreateContainer(QStringLiteral("noseq"), QStringLiteral("V_NOSEQ"));
    EXPECT_TRUE(TbvxDataDictionary::FindViewWithSeq(zones, r));
    // V_NOSEQ has a dictionary row, as the FindView call below proves, but its seq_func is null,
    // and that alone makes this lookup return false.
    EXPECT_FALSE(TbvxDataDictionary::FindViewWithSeq(noseq, r));
    ASSERT_TRUE(TbvxDataDictionary::FindView(noseq, r));
    EXPECT_TRUE(TbvxDataDictionary::IsApplyProcExists(r));
    // Runs pg_temp.dd_apply once, which leaves one row in dd_apply_log for the count below.
    TbvxDataDictionary::CallApplyProc(noseq, {});
    EXPECT_EQ(conn->Select(QStringLiteral("select count(*) from dd_apply_log"), static_cast<TbuBindVariables *>(nullptr))
                  .toInt(),
              1);
}

TEST_F(Dictionary, ViewContainersFromColumnRowsOrFromTheViewItself)
{
    auto c = TbvxDataDictionary::CreateViewContainer(QStringLiteral("V_ZONES"), true);
    EXPECT_EQ(c->Name(), QStringLiteral("k4dd_v_zones"));
    EXPECT_EQ(c->FormCaption(), QStringLiteral("Зона"));
    // The three column rows give fields 0 to 2 in position order. Three more fields follow them,
    // the last being access_lvl at index 5.
    ASSERT_EQ(c->Fields()->Count(), 6);
    TbuField *id = c->Fields()->At(0);
    EXPECT_EQ(id->Name(), QStringLiteral("zone_id"));
    // The column type NUMBER becomes ftuFloat, even for a key column.
    EXPECT_EQ(id->DataType(), ftuFloat);
    // The key option comes from uk_column of the view row. The two visibility options come from
    // the column row, which has is_available 0 and is_hidden 1.
    EXPECT_TRUE(id->HasOption(ffuPrimaryKey) && id->HasOption(ffuNotVisible) && id->HasOption(ffuUserNotVisible));
    // The caption in the row is null, so the field name takes its place.
    EXPECT_EQ(id->Caption(), QStringLiteral("zone_id"));
    TbuField *name = c->Fields()->At(1);
    EXPECT_EQ(name->Caption(), QStringLiteral("Название"));
    // The hint in the row is null, so the caption is used for it too.
    EXPECT_EQ(name->Hint(), QStringLiteral("Название"));
    EXPECT_TRUE(name->HasOption(ffuNumericCompare) && name->HasOption(ffuRequired));
    TbuField *made = c->Fields()->At(2);
    EXPECT_EQ(made->DataType(), ftuDateTime);
    // MADE has is_calculated 1, so the field is read but left out of both insert and update
    // statements.
    EXPECT_TRUE(made->HasOption(ffuSQLSkipInsert) && made->HasOption(ffuSQLSkipUpdate));
    EXPECT_EQ(c->Fields()->At(5)->Name(), QStringLiteral("access_lvl"));
    // The name is taken while the first one lives.
    EXPECT_EQ(TbvxDataDictionary::CreateViewContainer(QStringLiteral("v_zones"), false)->Name(),
              QStringLiteral("k4dd_v_zones1"));
    // V_NOSEQ has neither column rows nor a relation of that name in this test, so the container
    // comes out without fields.
    EXPECT_EQ(TbvxDataDictionary::CreateViewContainer(QStringLiteral("V_NOSEQ"), false)->Fields()->Count(), 0);

    // There are no column rows for DD_ZONES, so the four fields are taken from the table's own
    // columns. The key is still found through uk_column, although ZONE_ID is written there in
    // upper case.
    auto described = TbvxDataDictionary::CreateViewContainer(QStringLiteral("dd_zones"), true);
    ASSERT_EQ(described->Fields()->Count(), 4);
    EXPECT_TRUE(described->FindField(u"zone_id")->HasOption(ffuPrimaryKey));
}

TEST_F(Dictionary, MergeKeepsOwnCaptionsWhereTheDictionarySaysNothing)
{
    TbuDataContainer *zones = db.CreateContainer(QStringLiteral("zones"), QStringLiteral("v_zones"));
    // The field is called id but reads ZONE_ID. Merging pairs fields with column rows by source
    // name, which is why this field gets the key option and no second field is needed for it.
    TbuField *id = zones->CreateField(QStringLiteral("id"), fkData, ftuInteger, {}, QStringLiteral("ZONE_ID"));
    id->SetCaption(QStringLiteral("Код"));
    TbuField *name = zones->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("NAME"));
    TbvxDataDictionary::MergeViewContainer(zones);
    EXPECT_EQ(id->Caption(), QStringLiteral("Код"));
    EXPECT_TRUE(id->HasOption(ffuPrimaryKey));
    EXPECT_EQ(name->Caption(), QStringLiteral("Название"));
    // The container had no field for MADE, so the merge adds one from the column row.
    ASSERT_NE(zones->FindField(u"made"), nullptr);
    EXPECT_EQ(zones->FindField(u"made")->Hint(), QStringLiteral("Когда"));
}

TEST_F(Dictionary, WritesThroughAViewCallItsApplyProcedure)
{
    execute(*conn, QStringLiteral("create temp table noseq_rows(id int primary key, name text)"));
    // PostgreSQL lets a simple view over one table be written to, so the posts below reach
    // noseq_rows. The view name matches the V_NOSEQ row, which names the apply procedure.
    execute(*conn, QStringLiteral("create temp view v_noseq as select id, name from noseq_rows"));
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("noseq"), QStringLiteral("v_noseq"));
    TbuField *id = c->CreateField(QStringLiteral("id"), fkData, ftuInteger, ffuPrimaryKey, QStringLiteral("id"));
    TbuField *name = c->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("name"));
    auto applied = [&] {
        return conn->Select(QStringLiteral("select count(*) from dd_apply_log"), static_cast<TbuBindVariables *>(nullptr))
            .toInt();
    };
    TbuRecord r = c->UserInsert();
    id->SetAsInteger(r, 1);
    name->SetAsString(r, QStringLiteral("one"));
    c->UserPost();
    EXPECT_EQ(applied(), 1);
    // The changes are made through the record that UserEdit returns.
    TbuRecord e = c->UserEdit(r);
    name->SetAsString(e, QStringLiteral("uno"));
    c->UserPost();
    EXPECT_EQ(applied(), 2);
    // Nothing changed: no statement, no apply call.
    c->UserEdit(r);
    c->UserPost();
    EXPECT_EQ(applied(), 2);
    // The deletion is written at once, without UserPost, and brings the third apply call.
    c->UserDelete(r);
    EXPECT_EQ(applied(), 3);
    EXPECT_EQ(conn->Select(QStringLiteral("select count(*) from noseq_rows"), static_cast<TbuBindVariables *>(nullptr))
                  .toInt(),
              0);
}

// A view whose dictionary row names its key column and sequence: new records, posted together or
// by themselves, take their keys from that sequence; a key set by hand is kept.
TEST_F(Dictionary, PostsIntoAViewNumberNewRecordsFromItsSequence)
{
    // Starting at 900 keeps sequence numbers apart from the key 5 that is set by hand.
    execute(*conn, QStringLiteral("create temp sequence dd_zone_seq start 900"));
    execute(*conn, QStringLiteral("create function pg_temp.dd_zone_next() returns bigint language sql as "
                                  "$$ select nextval('dd_zone_seq') $$"));
    execute(*conn, QStringLiteral("create temp view v_ddz as select zone_id, name from dd_zones"));
    // seq_func holds a complete call with its brackets, not just a function name.
    execute(*conn, QStringLiteral("insert into i108_synonyms values ('V_DDZ','ZONE_ID','pg_temp.dd_zone_next()',"
                                  "null,null,null)"));
    TbuDataContainer *z = db.CreateContainer(QStringLiteral("ddz"), QStringLiteral("v_ddz"));
    // The field is not marked as a key; the key column is known from the dictionary row alone.
    TbuField *id = z->CreateField(QStringLiteral("zone_id"), fkData, ftuInt64, {}, QStringLiteral("zone_id"));
    TbuField *name = z->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("name"));
    for (int i = 0; i < 3; ++i) {
        TbuRecord r = z->UserInsert();
        name->SetAsString(r, QStringLiteral("z%1").arg(i));
        if (i == 1)
            id->SetAsInt64(r, 5);
        // The record is queued here and written by UserProcessPending after the loop.
        z->UserPost(sqoInsertPending);
    }
    z->UserProcessPending();
    TbuRecord r = z->UserInsert();
    name->SetAsString(r, QStringLiteral("z3"));
    z->UserPost();
    // z0 draws 900, z1 keeps its own 5 and uses up no number, and z2 draws 901. z3, posted by
    // itself afterwards, draws 902.
    EXPECT_EQ(conn->Select(QStringLiteral("select string_agg(name || '/' || zone_id, ' ' order by name) from dd_zones"),
                           static_cast<TbuBindVariables *>(nullptr))
                  .toString(),
              QStringLiteral("z0/900 z1/5 z2/901 z3/902"));
}

// The edit buffer against the test database: copies linked to their source rows through edits,
// deletes and reloads of the source, and the batch apply (plain: all or nothing; checking: the
// failing rows listed with their messages, the rest committed or rolled back).
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "containers/container_buffer.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "test_connection.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// Runs a statement without binds and does not commit. Callers commit themselves where another
// session must see the change or a later rollback must not undo it.
void exec(TbuDBConnection &c, const QString &sql)
{
    c.Execute(sql, {}, static_cast<TbuBindVariables *>(nullptr));
}

// Tests start from five committed rows where row g has qty g and amount g * 1.5, loaded into src.
// Buffers are then opened on src, changed and applied, and the results are read back by SQL. The
// table is a permanent one because some tests change it from a second connection, which could not
// see a temporary table.
class Buffer : public ::testing::Test
{
protected:
    // Runs once, before any SetUp truncates the table. The check on qty is what the tests use to
    // make chosen rows fail: a negative quantity is refused by the server, while null is allowed.
    static void SetUpTestSuite()
    {
        auto c = makeConn();
        exec(*c, QStringLiteral("create table if not exists buf_items(id bigserial primary key, name text not null, "
                                "qty int check (qty >= 0), amount numeric(20,4))"));
        c->Commit();
    }
    void SetUp() override
    {
        // Restarting the identity makes the ids predictable: the five rows get 1 to 5, and the
        // first row a test inserts gets 6.
        exec(*conn, QStringLiteral("truncate buf_items restart identity"));
        exec(*conn, QStringLiteral("insert into buf_items(name, qty, amount) select 'row ' || g, g, g * 1.5 "
                                   "from generate_series(1, 5) g"));
        // Without the commit the truncate would keep its exclusive lock on the table, and a second
        // session would wait for it.
        conn->Commit();
        src = db.CreateContainer(QStringLiteral("items"), QStringLiteral("buf_items"));
        id = src->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
        name = src->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("name"));
        qty = src->CreateField(QStringLiteral("qty"), fkData, ftuInteger, {}, QStringLiteral("qty"));
        amount = src->CreateField(QStringLiteral("amount"), fkData, ftuCurrency, {}, QStringLiteral("amount"));
        src->SQLCheckUp(false, true);
    }
    // Returns null when the source has no such row. A reload of src frees its records, so tests
    // call this again after each reload and do not keep the pointer.
    TbuRecord SrcById(qint64 AId)
    {
        TbuRecord r = nullptr;
        return src->Locate(id, AId, r) ? r : nullptr;
    }
    // The buffer has field objects of its own, so the source's key field is translated by name
    // before the search.
    static TbuRecord BufLocate(TswContainerBuffer &b, TbuField *AKey, qint64 AId)
    {
        TbuRecord r = nullptr;
        return b.Locate(b.FieldByName(AKey->Name()), AId, r) ? r : nullptr;
    }
    TbuRecord BufById(TswContainerBuffer &b, qint64 AId)
    {
        TbuRecord r = nullptr;
        return b.Locate(b.FieldByName(u"id"), AId, r) ? r : nullptr;
    }
    QString Scalar(const QString &sql)
    {
        return conn->Select(sql, static_cast<TbuBindVariables *>(nullptr)).toString();
    }
    // The value is written to the record that UserEdit returns, not to the one passed in, and
    // takes effect with UserPost.
    void Edit(TswContainerBuffer &b, TbuRecord r, const char *AField, const QVariant &V)
    {
        TbuRecord e = b.UserEdit(r);
        b.FieldByName(QString::fromUtf8(AField))->SetAsVariant(e, V);
        b.UserPost();
    }
    // The id is left unset for the database to assign, and amount stays null.
    TbuRecord Add(TswContainerBuffer &b, const QString &AName, int AQty)
    {
        TbuRecord r = b.UserInsert();
        b.FieldByName(u"name")->SetAsString(r, AName);
        b.FieldByName(u"qty")->SetAsInteger(r, AQty);
        return b.UserPost();
    }
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
    TbuDatabase db{conn.get()};
    TbuDataContainer *src = nullptr;
    TbuField *id = nullptr, *name = nullptr, *qty = nullptr, *amount = nullptr;
};

} // namespace

TEST_F(Buffer, CopiesStayLinkedThroughEditsDeletesAndReloads)
{
    TswContainerBuffer b(src);
    EXPECT_TRUE(b.IsBuffer());
    EXPECT_TRUE(b.FieldByName(u"$$flag")->NotVisible());
    b.AddAllRecordsFromSourceContainer();
    ASSERT_EQ(b.Records()->RecordCount(), 5);
    EXPECT_FALSE(b.IsModified());

    TbuRecord two = BufById(b, 2);
    EXPECT_EQ(b.GetOriginalRecord(two), SrcById(2));
    // Two edits in a row must leave a single pending update, carrying the last value, 21.
    Edit(b, two, "qty", 20);
    Edit(b, two, "qty", 21);
    EXPECT_EQ(b.GetRecordFlag(two), brfUpdated);

    TbuRecord added = Add(b, QStringLiteral("new"), 1);
    // Editing a new row keeps it marked as inserted. It has no source row, so the batch has to
    // insert it with its final qty of 2 and not update anything.
    Edit(b, added, "qty", 2);
    EXPECT_EQ(b.GetRecordFlag(added), brfInserted);
    EXPECT_EQ(b.GetOriginalRecord(added), nullptr);

    // The delete list holds a source row once; deleting its copy after marking adds nothing.
    TbuRecord three = SrcById(3);
    // The buffer's copy is deleted here, and the next line marks the same row through its source
    // record.
    b.UserDelete(BufById(b, 3));
    b.MarkRecordFromSourceContainerToDelete(three);
    EXPECT_EQ(b.RecsToDelete(), QList<TbuRecord>{three});
    EXPECT_EQ(BufById(b, 3), nullptr);
    // Takes the source record, because the copy no longer exists, and returns a fresh copy without
    // a flag. That copy is deleted again below so that the batch still contains a delete.
    TbuRecord back = b.UserCancelDelete(three);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(b.GetRecordFlag(back), brfNone);
    EXPECT_TRUE(b.RecsToDelete().isEmpty());
    b.UserDelete(back);

    // A reload of the source frees its records: the links follow the new ones by key.
    src->SQLCheckUp(false, true);
    EXPECT_EQ(b.GetOriginalRecord(BufById(b, 2)), SrcById(2));
    // The delete list must hold the new source record for key 3, not the freed one.
    EXPECT_EQ(b.RecsToDelete(), QList<TbuRecord>{SrcById(3)});
    // A row another session deleted leaves its copy without a source, never a dangling one.
    exec(*conn, QStringLiteral("delete from buf_items where id = 5"));
    conn->Commit();
    src->SQLCheckUp(false, true);
    EXPECT_EQ(b.GetOriginalRecord(BufById(b, 5)), nullptr);

    // The copy of row 5 was never edited, so its missing source gives the batch nothing to write
    // and does not stop it.
    b.ApplyBatch(true, true);
    EXPECT_FALSE(b.Modified());
    // Row 1 and row 4 are untouched, 2 has the last edit, 3 was deleted by the batch and 5 outside
    // it, and the new row got id 6.
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(id || ':' || qty, ',' order by id) from buf_items")),
              QStringLiteral("1:1,2:21,4:4,6:2"));
    // The source follows: the update, the delete, and the insert with its key from the database.
    EXPECT_EQ(qty->AsInteger(SrcById(2)), 21);
    EXPECT_EQ(SrcById(3), nullptr);
    ASSERT_NE(SrcById(6), nullptr);
    // The pointer obtained when the row was added is still valid after the apply and is now linked
    // to the source row that has the generated key.
    EXPECT_EQ(b.GetOriginalRecord(added), SrcById(6));
    for (TbuRecord r : *b.Records())
        EXPECT_EQ(b.GetRecordFlag(r), brfNone);
}

TEST_F(Buffer, HiddenNamesAvoidTheSourcesFields)
{
    TbuDatabase local;
    TbuDataContainer *c = local.CreateContainer(QStringLiteral("odd"), QString());
    c->CreateField(QStringLiteral("$$flag"), fkData, ftuString);
    c->CreateField(QStringLiteral("$$flag1"), fkData, ftuString);
    TswContainerBuffer b(c);
    // "$$flag" and "$$flag1" are taken by the source, so the number goes up to the next free name.
    EXPECT_EQ(b.flFlag()->Name(), QStringLiteral("$$flag2"));
    EXPECT_THROW(b.CreateClone(QStringLiteral("x"), {}, QString()), Exception);
}

TEST_F(Buffer, BufferOnlyChangesLeaveNothingToApply)
{
    TswContainerBuffer b(src);
    b.AddRecordsFromList({SrcById(1), SrcById(2)});
    // A row that is added and deleted again leaves Modified true, as the buffer was touched, but
    // IsModified false, as there is nothing to send.
    TbuRecord r = Add(b, QStringLiteral("gone"), 1);
    b.UserDelete(r);
    EXPECT_TRUE(b.Modified());
    EXPECT_FALSE(b.IsModified());
    // Null differs from the loaded amount and name, so row 1 is marked as updated. CancelBatch
    // then drops these changes before the rows are taken over again.
    b.SetFieldValueForAllRecs(QStringLiteral("amount"), QVariant());
    b.SetFieldValueForAllRecs(QStringLiteral("name"), QVariant());
    EXPECT_EQ(b.GetRecordFlag(BufById(b, 1)), brfUpdated);
    b.CancelBatch();
    b.AddRecordsFromList({SrcById(1), SrcById(2)});
    // The ids are in a different order from the rows, and matching ids must change nothing. The
    // call takes the matched ids out of the list it is given, which is why the same variable is
    // empty for the second call.
    QList<qint64> ids{2, 1};
    b.SyncWithIDsList(ids, QStringLiteral("id"));
    EXPECT_FALSE(b.IsModified());
    // An empty list deletes every row.
    b.SyncWithIDsList(ids, QStringLiteral("id"));
    EXPECT_EQ(b.Records()->RecordCount(), 0);
    // Both rows came from the source, so removing them records two deletes to apply.
    EXPECT_EQ(b.RecsToDelete().size(), 2);
}

TEST_F(Buffer, MoneyGoesToTheDatabaseExactly)
{
    TswContainerBuffer b(src);
    b.AddAllRecordsFromSourceContainer();
    TbuRecord r = b.UserEdit(BufById(b, 1));
    // The raw value counts ten-thousandths, so this is 12345678901234.5678. Its 18 digits exceed
    // what a double can hold exactly; any step through floating point could change the last ones.
    b.FieldByName(u"amount")->SetAsCurrency(r, Currency::FromRaw(123456789012345678));
    b.UserPost();
    b.ApplyBatch(true, true);
    EXPECT_EQ(Scalar(QStringLiteral("select amount::text from buf_items where id = 1")),
              QStringLiteral("12345678901234.5678"));
}

TEST_F(Buffer, PlainApplyIsAllOrNothing)
{
    TswContainerBuffer b(src);
    b.AddAllRecordsFromSourceContainer();
    b.UserDelete(BufById(b, 1));
    Edit(b, BufById(b, 2), "qty", 200);
    // The delete and the update before it are valid; only this insert breaks the check on qty, and
    // it must take the other two down with it.
    Add(b, QStringLiteral("bad"), -1);
    EXPECT_THROW(b.ApplyBatch(true, true), std::exception);
    // The apply ends its transaction itself, also when it throws.
    EXPECT_FALSE(conn->InTransaction());
    // Five rows with the sum 1 + 2 + 3 + 4 + 5 = 15 are the starting state.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) || '/' || sum(qty) from buf_items")), QStringLiteral("5/15"));
    // The source was not touched and the buffer can be corrected and applied again.
    EXPECT_NE(SrcById(1), nullptr);
    EXPECT_TRUE(b.IsModified());
}

TEST_F(Buffer, RowChangedByAnotherSessionIsNotReportedSaved)
{
    TswContainerBuffer b(src);
    b.AddAllRecordsFromSourceContainer();
    Edit(b, BufById(b, 4), "qty", 40);
    Edit(b, BufById(b, 2), "qty", 20);
    auto other = makeConn();
    exec(*other, QStringLiteral("delete from buf_items where id = 4"));
    // The commit matters: an open delete would hold the lock on row 4 and the apply would wait for
    // it.
    other->Commit();
    // The update of row 4 finds no row, which the server does not treat as an error, so the apply
    // has to notice it. The valid change of row 2 is undone as well.
    EXPECT_THROW(b.ApplyBatch(true, true), ERecordChanged);
    EXPECT_EQ(Scalar(QStringLiteral("select qty from buf_items where id = 2")), QStringLiteral("2"));
    // The checking apply lists that row.
    int shown = 0;
    // The hook stands in for the error list shown to a user. Returning true keeps the rows that
    // succeeded. It captures locals by reference, so it is reset before they go out of scope.
    ShowBatchErrorsHook = [&](const TShowBatchErrorsOptions &o) {
        shown = o.Buffer->BatchErrorsRecords()->RecordCount();
        return true;
    };
    EXPECT_TRUE(b.ApplyBatchWithCheckErrors(true, true));
    ShowBatchErrorsHook = nullptr;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Scalar(QStringLiteral("select qty from buf_items where id = 2")), QStringLiteral("20"));
    // The refused row keeps both its failure mark and its update flag, so it remains pending.
    EXPECT_TRUE(TswContainerBuffer::IsBatchFailed(BufById(b, 4)));
    EXPECT_EQ(b.GetRecordFlag(BufById(b, 4)), brfUpdated);
}

TEST_F(Buffer, ThousandRowsWithTwoBadOnesListExactlyThose)
{
    // The new rows get ids 6 to 1000, so the name "old g" belongs to id g + 5. That is why the bad
    // row with id 500 is listed below as "old 495".
    exec(*conn, QStringLiteral("insert into buf_items(name, qty) select 'old ' || g, 1 from generate_series(1, 995) g"));
    conn->Commit();
    src->SQLCheckUp(false, true);
    ASSERT_EQ(src->Records()->RecordCount(), 1000);

    // Cancel has to run first: it leaves the table as it was, so the second pass starts from the
    // same 1000 rows.
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "OK" : "Cancel");
        TswContainerBuffer b(src);
        b.AddAllRecordsFromSourceContainer();
        // 300 deletes, 400 updates (one bad), 300 inserts (one bad).
        for (qint64 i = 1; i <= 300; ++i)
            b.UserDelete(BufById(b, i));
        for (qint64 i = 301; i <= 700; ++i)
            Edit(b, BufById(b, i), "qty", i == 500 ? -5 : 7);
        for (int i = 0; i < 300; ++i)
            Add(b, QStringLiteral("n%1").arg(i), i == 123 ? -1 : 3);
        QStringList listed;
        ShowBatchErrorsHook = [&](const TShowBatchErrorsOptions &o) {
            for (TbuRecord r : *o.Buffer->BatchErrorsRecords())
                listed << o.Buffer->GetBatchErrorOperation(r) + u'|' + o.Buffer->FieldByName(u"name")->AsString(r);
            // Each message names its row, so the two are distinct texts.
            EXPECT_EQ(o.Buffer->BatchErrorsMessages().size(), 2);
            EXPECT_TRUE(o.Buffer->BatchErrorsMessages().value(0).contains(QLatin1String("buf_items_qty_check")));
            return accept;
        };
        // The answer of the hook is also the result of the apply.
        EXPECT_EQ(b.ApplyBatchWithCheckErrors(true, true), accept);
        ShowBatchErrorsHook = nullptr;
        listed.sort();
        // The list was sorted, so the order in which the batch met the errors does not matter. The
        // Russian texts name the failed operation: adding a record for n123, updating one for old
        // 495.
        EXPECT_EQ(listed, (QStringList{QStringLiteral("Ошибка добавления записи|n123"),
                                       QStringLiteral("Ошибка обновления записи|old 495")}));
        EXPECT_FALSE(conn->InTransaction());
        if (!accept) {
            // The first five rows add up to 15 and the other 995 hold 1 each, which gives 1010:
            // even the valid changes are gone.
            EXPECT_EQ(Scalar(QStringLiteral("select count(*) || '/' || sum(qty) from buf_items")),
                      QStringLiteral("1000/1010"));
            EXPECT_EQ(src->Records()->RecordCount(), 1000);
        } else {
            // 1000 - 300 + 299; 399 rows of 7, the bad row kept its 1, 299 rows of 3, the rest 1.
            EXPECT_EQ(Scalar(QStringLiteral("select count(*) || '/' || sum(qty) from buf_items")),
                      QStringLiteral("999/%1").arg(399 * 7 + 1 + 299 * 3 + 300 * 1));
            EXPECT_EQ(src->Records()->RecordCount(), 999);
            // The source shows the database's value and not the refused -5, which lives on only in
            // the buffer.
            EXPECT_EQ(qty->AsInteger(SrcById(500)), 1);
            // The failed rows stay in the buffer with their flags, to be corrected.
            EXPECT_EQ(b.GetRecordFlag(BufById(b, 500)), brfUpdated);
        }
    }
}

TEST_F(Buffer, FlagsReachTheirZeroOneColumnsInBothApplies)
{
    // PostgreSQL does not turn a boolean into a smallint by itself, so a flag must be sent as 0 or
    // 1 to get into this column.
    exec(*conn, QStringLiteral("create table if not exists buf_flags(id bigserial primary key, name text not null, "
                               "active smallint not null default 0 check (active in (0, 1)))"));
    exec(*conn, QStringLiteral("truncate buf_flags restart identity"));
    exec(*conn, QStringLiteral("insert into buf_flags(name, active) values ('a', 0), ('b', 1)"));
    conn->Commit();
    TbuDataContainer *flags = db.CreateContainer(QStringLiteral("flags"), QStringLiteral("buf_flags"));
    TbuField *fid = flags->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
    flags->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("name"));
    flags->CreateField(QStringLiteral("active"), fkData, ftuBoolean, {}, QStringLiteral("active"));
    flags->SQLCheckUp(false, true);
    // The second pass builds on the first without reloading the source, so it also relies on the
    // plain apply having updated it. The table goes from a0,b1 to a1,b0,c1 and then to
    // a0,b1,c1,d1.
    for (bool checking : {false, true}) {
        SCOPED_TRACE(checking ? "checking apply" : "plain apply");
        TswContainerBuffer b(flags);
        b.AddAllRecordsFromSourceContainer();
        // Only rows 1 and 2 are flipped; the row "c" added by the first pass is left alone in the
        // second.
        for (TbuRecord r : {BufLocate(b, fid, 1), BufLocate(b, fid, 2)}) {
            TbuRecord e = b.UserEdit(r);
            b.FieldByName(u"active")->SetAsBool(e, !b.FieldByName(u"active")->AsBool(e));
            b.UserPost();
        }
        TbuRecord n = b.UserInsert();
        b.FieldByName(u"name")->SetAsString(n, checking ? QStringLiteral("d") : QStringLiteral("c"));
        b.FieldByName(u"active")->SetAsBool(n, true);
        b.UserPost();
        if (checking)
            EXPECT_TRUE(b.ApplyBatchWithCheckErrors(true, true));
        else
            b.ApplyBatch(true, true);
        EXPECT_EQ(Scalar(QStringLiteral("select string_agg(name || active, ',' order by id) from buf_flags")),
                  checking ? QStringLiteral("a0,b1,c1,d1") : QStringLiteral("a1,b0,c1"));
    }
}

TEST_F(Buffer, PlaceholdersAndTrace)
{
    TswContainerBuffer b(src);
    b.AddAllRecordsFromSourceContainer();
    // Only two placeholders count here: :name, where the following "::text" is a cast, and the
    // last :id. Those in the block comment, in the quoted text and after "--" must be skipped, and
    // the line break ends that last comment.
    QString sql = QStringLiteral("update buf_items set name = :name::text /* :qty */ , qty = ':qty' -- :id\n"
                                 "  where id = :id");
    auto params = TBindParams::CreateByQuery(&b, sql, odIn);
    ASSERT_EQ(params->Count(), 2);
    EXPECT_EQ((*params)[0].Field, b.FieldByName(u"name"));
    EXPECT_EQ((*params)[1].Field, b.FieldByName(u"id"));
    b.SetSecretField(b.FieldByName(u"name"));
    // The trace is a text with the values written in, wrapped in a block; the statement itself is
    // not run. The name was declared secret, so its value "row 1" must not appear, while the id
    // does.
    const QString trace = b.BatchTraceText(sql, *params, {BufById(b, 1)});
    EXPECT_FALSE(trace.contains(QLatin1String("row 1"))) << trace.toStdString();
    EXPECT_TRUE(trace.contains(QLatin1String("where id = 1;"))) << trace.toStdString();
    EXPECT_TRUE(trace.startsWith(QLatin1String("begin\n  update"))) << trace.toStdString();

    b.ApplyBindedSQL({BufById(b, 1), BufById(b, 2)},
                     QStringLiteral("update buf_items set qty = qty * 10 where id = :id::bigint"), true);
    // Only rows 1 and 2 are multiplied: 10 + 20 + 3 + 4 + 5 = 42.
    EXPECT_EQ(Scalar(QStringLiteral("select sum(qty) from buf_items")), QStringLiteral("42"));
}

// Another session commits while the buffer is open, and the source reloads meanwhile: an update
// writes only the columns its row changed, and only while they hold what was loaded (null too).
TEST_F(Buffer, UpdatesWriteOnlyChangedColumnsWhileTheyHoldTheLoadedValues)
{
    // A plain "=" matches no null in SQL, so the rows with a loaded null check that the comparison
    // with the old value handles it.
    exec(*conn, QStringLiteral("update buf_items set qty = null where id = 4"));
    exec(*conn, QStringLiteral("update buf_items set amount = null where id = 5"));
    conn->Commit();
    src->SQLCheckUp(false, true);
    // The coalesce shows a null as "-". Without it one null would make the whole row's text null,
    // and string_agg would leave the row out.
    const QString table = QStringLiteral("select string_agg(id || ':' || name || ':' || coalesce(qty::text, '-') || ':' "
                                         "|| coalesce(amount::text, '-'), ',' order by id) from buf_items");
    TswContainerBuffer b(src);
    b.AddAllRecordsFromSourceContainer();
    Edit(b, BufById(b, 1), "qty", 10);
    Edit(b, BufById(b, 2), "name", QStringLiteral("two"));
    Edit(b, BufById(b, 3), "qty", 30);
    Edit(b, BufById(b, 4), "qty", 40);
    Edit(b, BufById(b, 5), "amount", QStringLiteral("5.5"));
    auto other = makeConn();
    // The other session changes the name of row 1, whose qty is edited here, so the two do not
    // clash. In row 3 both sides change qty, so they do.
    exec(*other, QStringLiteral("update buf_items set name = 'other1' where id = 1"));
    exec(*other, QStringLiteral("update buf_items set qty = 33 where id = 3"));
    other->Commit();
    // The source shows the other session's values now; the buffer still knows what it loaded.
    src->SQLCheckUp(false, true);
    const QString theirs = QStringLiteral("1:other1:1:1.5000,2:row 2:2:3.0000,3:row 3:33:4.5000,4:row 4:-:6.0000,"
                                          "5:row 5:5:-");
    EXPECT_EQ(Scalar(table), theirs);
    // Row 3 now holds 33 where 3 was loaded. That one clash refuses the whole batch, including
    // rows 1, 2, 4 and 5.
    EXPECT_THROW(b.ApplyBatch(true, true), ERecordChanged);
    EXPECT_EQ(Scalar(table), theirs);

    // The checking apply lists exactly the rows whose written columns another session changed;
    // a loaded null matches a null and nothing else.
    exec(*other, QStringLiteral("update buf_items set amount = 1 where id = 5"));
    other->Commit();
    QStringList listed;
    // The hook stays set for both checking applies below and adds to the same list, which is
    // therefore cleared between them.
    ShowBatchErrorsHook = [&](const TShowBatchErrorsOptions &o) {
        for (TbuRecord r : *o.Buffer->BatchErrorsRecords())
            listed << o.Buffer->FieldByName(u"name")->AsString(r);
        return true;
    };
    EXPECT_TRUE(b.ApplyBatchWithCheckErrors(true, true));
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("row 3"), QStringLiteral("row 5")}));
    // Row 1 has both changes, the other session's name and the qty of 10 from here, because its
    // update wrote qty alone. Row 4 went from null to 40, and rows 3 and 5 keep the other
    // session's values.
    EXPECT_EQ(Scalar(table), QStringLiteral("1:other1:10:1.5000,2:two:2:3.0000,3:row 3:33:4.5000,4:row 4:40:6.0000,"
                                            "5:row 5:5:1.0000"));
    EXPECT_TRUE(TswContainerBuffer::IsBatchFailed(BufById(b, 3)));
    EXPECT_EQ(b.GetRecordFlag(BufById(b, 3)), brfUpdated);

    // An applied row starts again from what it wrote.
    Edit(b, BufById(b, 1), "qty", 11);
    listed.clear();
    // Row 1 is now compared with the 10 it wrote; against the 1 first loaded, this edit would be
    // refused. Rows 3 and 5 are still pending, so they are tried and listed again.
    EXPECT_TRUE(b.ApplyBatchWithCheckErrors(true, true));
    ShowBatchErrorsHook = nullptr;
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("row 3"), QStringLiteral("row 5")}));
    EXPECT_EQ(Scalar(QStringLiteral("select name || ':' || qty from buf_items where id = 1")), QStringLiteral("other1:11"));
}

// A value that equals the cell in the field's own terms changes nothing, whatever its type.
TEST_F(Buffer, SettingAllRowsMarksOnlyRowsWhoseValueDiffers)
{
    // The same amount of 3 is given in five types; the raw currency value 30000 is 3.0000 in
    // ten-thousandths.
    struct Case {
        const char *name;
        QVariant value;
    } cases[] = {{"integer", QVariant(3)},
                 {"64-bit", QVariant::fromValue<qlonglong>(3)},
                 {"double", QVariant(3.0)},
                 {"text", QVariant(QStringLiteral("3.0000"))},
                 {"currency", QVariant::fromValue(Currency::FromRaw(30000))}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TswContainerBuffer b(src);
        b.AddAllRecordsFromSourceContainer();
        b.SetFieldValueForAllRecs(QStringLiteral("amount"), c.value);
        QString flags;
        // One digit per row in id order: 0 is an unchanged row and 2 an updated one.
        for (qint64 i = 1; i <= 5; ++i)
            flags += QString::number(b.GetRecordFlag(BufById(b, i)));
        // Row 2 holds 3.0000 already.
        EXPECT_EQ(flags, QStringLiteral("20222"));
        b.ApplyBatch(true, true);
        // A single distinct value shows that the four marked rows were written and row 2 already
        // agreed.
        EXPECT_EQ(Scalar(QStringLiteral("select string_agg(distinct amount::text, ',') from buf_items")),
                  QStringLiteral("3.0000"));
        // Restores the starting amounts and reloads the source, so that the next type again meets
        // exactly one equal row.
        exec(*conn, QStringLiteral("update buf_items set amount = id * 1.5"));
        conn->Commit();
        src->SQLCheckUp(false, true);
    }
}

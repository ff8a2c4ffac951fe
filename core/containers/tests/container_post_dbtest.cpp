// Posting users' changes: inserts with keys from the database, updates of changed columns,
// deletes, lost rows, row locks between two sessions, copies by foreign key and delete templates.
#include <gtest/gtest.h>

#include <QSet>

#include "base/ora_connection.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "ground/db_error.h"
#include "test_connection.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// Each test gets a container already loaded with three committed rows: ids 1 and 2 in group 1
// (a/1, b/2) and id 3 in group 2 (c/3). Edits go through one open record at a time: UserInsert or
// UserEdit opens it, UserPost writes it, UserCancel drops it.
class Posting : public ::testing::Test
{
protected:
    // Runs once on a connection of its own and commits, so the fixture's connection and the extra
    // sessions of some tests can see the table. The name default matters: a test checks that a
    // null name is left to it.
    static void SetUpTestSuite()
    {
        auto c = makeConn();
        execute(*c, QStringLiteral("create table if not exists post_items(id bigserial primary key, grp int, "
                                "name text default 'unnamed', qty int)"));
        c->Commit();
    }
    void SetUp() override
    {
        // Keys start again at 1, so the first row a test inserts gets id 4.
        execute(*conn, QStringLiteral("truncate post_items restart identity"));
        execute(*conn, QStringLiteral("insert into post_items(grp, name, qty) values (1,'a',1),(1,'b',2),(2,'c',3)"));
        // Other sessions can only see committed rows, and a test's own Rollback must return to
        // these three rows rather than remove them.
        conn->Commit();
        c = db.CreateContainer(QStringLiteral("items"), QStringLiteral("post_items"));
        id = c->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
        grp = c->CreateField(QStringLiteral("grp"), fkData, ftuInteger, {}, QStringLiteral("grp"));
        name = c->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("name"));
        qty = c->CreateField(QStringLiteral("qty"), fkData, ftuInteger, {}, QStringLiteral("qty"));
        c->SQLCheckUp(false, false);
    }
    // Reads name and quantity from the server as one string, with a dash for null, so "p2/-" is a
    // row without a quantity. It uses the fixture's connection and therefore also sees changes not
    // yet committed there.
    QString Row(int AId)
    {
        return conn->Select(QStringLiteral("select coalesce(name, '-') || '/' || coalesce(qty::text, '-') from "
                                           "post_items where id = %1")
                                .arg(AId),
                            static_cast<TbuBindVariables *>(nullptr))
            .toString();
    }
    // Returns null when the row is not in memory, whatever the database holds.
    TbuRecord ById(int AId)
    {
        TbuRecord r = nullptr;
        return c->Locate(id, AId, r) ? r : nullptr;
    }
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
    // Built from conn, so it is declared after it and destroyed before it.
    TbuDatabase db{conn.get()};
    TbuDataContainer *c = nullptr;
    TbuField *id = nullptr, *grp = nullptr, *name = nullptr, *qty = nullptr;
};

} // namespace

TEST_F(Posting, InsertGetsItsKeyFromTheDatabase)
{
    // With no edit open there is nothing to post, and the result is null rather than an error.
    EXPECT_EQ(c->UserPost(), nullptr);
    TbuRecord r = c->UserInsert();
    grp->SetAsInteger(r, 3);
    qty->SetAsInteger(r, 9);
    TbuRecord posted = c->UserPost(sqoCommit);
    // The record opened by UserInsert is the one that joins the set, so a pointer taken before the
    // post stays good after it.
    EXPECT_EQ(posted, r);
    EXPECT_EQ(c->UserEditMode(), uemNone);
    // The new key is read back into the record; 4 follows the three rows of SetUp.
    EXPECT_EQ(id->AsInt64(r), 4);
    // The null name was left to the column default.
    EXPECT_EQ(Row(4), QStringLiteral("unnamed/9"));
    EXPECT_EQ(c->Records()->RecordCount(), 4);

    // Only on the database side: the key stays null, memory unchanged.
    TbuRecord r2 = c->UserInsert();
    name->SetAsString(r2, QStringLiteral("db only"));
    // Sends the row to the server but leaves the edit open, so the record has no key and is not
    // counted among the container's records.
    c->UserPostOnDBSide();
    EXPECT_TRUE(id->IsNull(r2));
    EXPECT_EQ(c->Records()->RecordCount(), 4);
    // Memory and database are undone separately: the cancel drops the open record, the rollback
    // removes the row. The first insert was committed and remains.
    c->UserCancel();
    conn->Rollback();
}

TEST_F(Posting, UpdateWritesChangedColumnsAndNoticesLostRows)
{
    TbuRecord r = ById(2);
    TbuRecord copy = c->UserEdit(r);
    // The edit works on a copy, so the shown record keeps its old values until the post succeeds.
    EXPECT_NE(copy, r);
    // Unchanged: nothing to write.
    EXPECT_EQ(c->UserPost(), r);
    TbuRecord e = c->UserEdit(r);
    name->SetAsString(e, QStringLiteral("B"));
    // Another change in the database to a column we did not touch survives.
    execute(*conn, QStringLiteral("update post_items set qty = 20 where id = 2"));
    c->UserPost();
    // Had the post written each column, qty would have gone back to the loaded value 2. B/20 shows
    // that only the name was sent.
    EXPECT_EQ(Row(2), QStringLiteral("B/20"));
    // After the post the original record carries the new value, so callers holding it need not
    // look it up again.
    EXPECT_EQ(name->AsString(r), QStringLiteral("B"));

    // The row is gone: the update says so and the edit stays open with memory unchanged.
    execute(*conn, QStringLiteral("delete from post_items where id = 3"));
    TbuRecord gone = ById(3);
    TbuRecord e3 = c->UserEdit(gone);
    name->SetAsString(e3, QStringLiteral("C"));
    // The update matches no row, which is reported as a changed record instead of passing as a
    // success.
    EXPECT_THROW(c->UserPost(), ERecordChanged);
    EXPECT_EQ(c->UserEditMode(), uemEdit);
    EXPECT_EQ(name->AsString(gone), QStringLiteral("c"));
    c->UserCancel();
    // A delete that matches no row is refused in the same way, and the record stays in memory,
    // which keeps the count at three.
    EXPECT_THROW(c->UserDelete(gone), ERecordChanged);
    EXPECT_EQ(c->Records()->RecordCount(), 3);

    c->UserDelete(ById(1));
    // Memory loses only row 1. On the server row 3 was already deleted by the statement above, so
    // one row is left there against two here.
    EXPECT_EQ(c->Records()->RecordCount(), 2);
    EXPECT_EQ(conn->Select(QStringLiteral("select count(*) from post_items"), static_cast<TbuBindVariables *>(nullptr))
                  .toInt(),
              1);
    conn->Rollback();
}

// Statement texts are kept between posts: a column or table renamed in between gets a new one.
TEST_F(Posting, PostsAfterARenameWriteUnderTheNewNames)
{
    // A leftover of an interrupted run would make the create fail.
    execute(*conn, QStringLiteral("drop table if exists post_items_twin"));
    // Copying the defaults too means the twin draws its ids from the same sequence, so inserts
    // into it still get a key from the server.
    execute(*conn, QStringLiteral("create table post_items_twin (like post_items including all)"));
    // Without this commit the rollback near the end would remove the twin, and the plain drop
    // after it would fail.
    conn->Commit();
    // The argument is a table name followed by its condition, since the table itself changes
    // during the test.
    const auto count = [this](const QString &Where) {
        return conn->Select(QStringLiteral("select count(*) from ") + Where, static_cast<TbuBindVariables *>(nullptr))
            .toInt();
    };
    TbuRecord e = c->UserEdit(ById(2));
    // This first post gives the container a reason to keep a statement for the column qty, which
    // the next post must not reuse.
    qty->SetAsInteger(e, 20);
    c->UserPost();
    EXPECT_EQ(count(QStringLiteral("post_items where id = 2 and grp = 1 and qty = 20")), 1);
    // The same fields, one of them now naming another column (row 1 holds 1 in both).
    qty->SetRefName(QStringLiteral("grp"));
    // A post checks the loaded value against the column it writes. Row 1 holds 1 in both qty and
    // grp, so the check passes under the new name as well.
    e = c->UserEdit(ById(1));
    qty->SetAsInteger(e, 9);
    c->UserPost();
    // The 9 landed in grp and qty kept its 1: the field wrote to the column it now names.
    EXPECT_EQ(count(QStringLiteral("post_items where id = 1 and grp = 9 and qty = 1")), 1);
    // Put back before the inserts, where two fields naming one column would clash.
    qty->SetRefName(QStringLiteral("qty"));

    TbuRecord r = c->UserInsert();
    grp->SetAsInteger(r, 5);
    qty->SetAsInteger(r, 7);
    c->UserPost();
    // The insert just posted used the old table name; the same columns now have to go to the twin.
    c->SetRefName(QStringLiteral("post_items_twin"));
    r = c->UserInsert();
    grp->SetAsInteger(r, 6);
    qty->SetAsInteger(r, 8);
    c->UserPost();
    // Only the insert made before the rename is here. The one with group 6 went to the twin.
    EXPECT_EQ(count(QStringLiteral("post_items where grp in (5, 6)")), 1);
    EXPECT_EQ(count(QStringLiteral("post_items_twin where grp = 6 and qty = 8")), 1);
    conn->Rollback();
    execute(*conn, QStringLiteral("drop table post_items_twin"));
    conn->Commit();
}

TEST_F(Posting, WithoutAKeyAWriteThatWouldTouchSeveralRowsFails)
{
    TbuDataContainer *nokey = db.CreateContainer(QStringLiteral("nokey"), QStringLiteral("post_items"));
    TbuField *g = nokey->CreateField(QStringLiteral("grp"), fkData, ftuInteger, {}, QStringLiteral("grp"));
    // Loaded by a given select of one column, so the container knows nothing that tells the two
    // rows of group 1 apart.
    nokey->SQLSelectRecords(QStringLiteral("select grp from post_items where grp = 1"));
    ASSERT_EQ(nokey->Records()->RecordCount(), 2);
    TbuRecord e = nokey->UserEdit(nokey->Records()->At(0));
    g->SetAsInteger(e, 5);
    // The only value to find the row by is grp = 1, which fits two rows. The post throws instead
    // of changing both.
    EXPECT_THROW(nokey->UserPost(), Exception);
    nokey->UserCancel();
    // Both rows still have their group, and the query itself shows that the connection can be used
    // after the refusal without a rollback.
    EXPECT_EQ(conn->Select(QStringLiteral("select count(*) from post_items where grp = 1"),
                           static_cast<TbuBindVariables *>(nullptr))
                  .toInt(),
              2);
}

TEST_F(Posting, PendingInsertsStayInMemoryUntilProcessed)
{
    TbuRecord r = c->UserInsert();
    name->SetAsString(r, QStringLiteral("later"));
    // Accepts the record into the container without sending it; the flag on the record says an
    // insert is still owed.
    c->UserPost(sqoInsertPending);
    EXPECT_EQ(TbuRecordSet::GetRecordFlags(r) & rfPendingMask, rfInsertPending);
    // Edited and deleted in memory only.
    TbuRecord e = c->UserEdit(r);
    qty->SetAsInteger(e, 5);
    // The record has no row yet, so posting an edit of it changes memory and leaves the insert to
    // come.
    c->UserPost();
    EXPECT_EQ(qty->AsInteger(r), 5);
    // The insert goes out now but is not committed, which is why the rollback further down removes
    // this row too.
    c->UserProcessPending(sqoCommitPending);
    EXPECT_EQ(TbuRecordSet::GetRecordFlags(r) & rfPendingMask, 0u);
    // The row arrives with the values as last edited, 'later' and 5, under a key that was read
    // back.
    EXPECT_EQ(Row(int(id->AsInt64(r))), QStringLiteral("later/5"));

    TbuRecord added = c->UserInsert();
    name->SetAsString(added, QStringLiteral("uncommitted"));
    // Unlike the pending insert, this row has been sent. The flag records that its commit is still
    // owed.
    c->UserPost(sqoCommitPending);
    EXPECT_EQ(TbuRecordSet::GetRecordFlags(added) & rfPendingMask, rfCommitPending);
    // The rollback takes both rows of its transaction, the processed one too.
    conn->Rollback();
    // Brings memory in line after the session's rollback, leaving the three rows of SetUp.
    c->UserRollback();
    EXPECT_FALSE(c->Records()->IsValidRecord(added));
    EXPECT_FALSE(c->Records()->IsValidRecord(r));
    EXPECT_EQ(c->Records()->RecordCount(), 3);
}

// Many pending inserts go out together, a run per column list. A failing record stops the post
// at itself: the records before it are posted with their keys, it and the ones after it stay
// pending, and once mended the rest post in the same transaction.
TEST_F(Posting, ManyPendingInsertsPostTogetherAndAFailureStopsAtItsRecord)
{
    execute(*conn, QStringLiteral("alter table post_items drop constraint if exists post_items_qty_ck"));
    // A null quantity passes this check, because SQL rejects a row only when the condition is
    // false. That is why the third record is accepted.
    execute(*conn, QStringLiteral("alter table post_items add constraint post_items_qty_ck check (qty >= 0)"));
    // Committed so that the constraint is not part of the transaction under test.
    conn->Commit();
    QList<TbuRecord> recs;
    // By column list the six records fall into p0 and p1, then p2 alone, then p3 to p5. The
    // failing p4 sits inside the last run, so p3 must get through although it goes out with it.
    for (int i = 0; i < 6; ++i) {
        TbuRecord r = c->UserInsert();
        name->SetAsString(r, QStringLiteral("p%1").arg(i));
        // The third leaves qty out (a run of its own); the fifth breaks the check.
        if (i != 2)
            qty->SetAsInteger(r, i == 4 ? -1 : i);
        // UserPost returns the record, kept here to check each one after the failure.
        recs.append(c->UserPost(sqoInsertPending));
    }
    try {
        c->UserProcessPending();
        ADD_FAILURE() << "the check did not fail";
    } catch (const Exception &e) {
        // The server's own constraint name has to reach the caller, since it is what identifies
        // the broken rule.
        EXPECT_TRUE(QString::fromStdString(e.what()).contains(QStringLiteral("post_items_qty_ck"))) << e.what();
    }
    const QStringList expected{QStringLiteral("p0/0"), QStringLiteral("p1/1"), QStringLiteral("p2/-"),
                               QStringLiteral("p3/3")};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const bool posted = i < 4;
        // A record is either posted or still pending. For indexes 0 to 3 the pending flag must be
        // gone, for 4 and 5 it must still be set.
        EXPECT_EQ((TbuRecordSet::GetRecordFlags(recs[i]) & rfPendingMask) == rfInsertPending, !posted);
        // A key appears exactly on the posted records; one left on a pending record would point to
        // a row that is not there.
        EXPECT_EQ(!id->IsNull(recs[i]), posted);
        if (posted) {
            // These rows are read in the same open transaction. PostgreSQL refuses further queries
            // after an error unless the work is rolled back to a savepoint, so the failure must
            // have been undone only as far as its own record.
            EXPECT_EQ(Row(int(id->AsInt64(recs[i]))), expected[i]);
        }
    }
    // Mends the record in memory; it is still pending, so this post sends nothing.
    TbuRecord e = c->UserEdit(recs[4]);
    qty->SetAsInteger(e, 4);
    c->UserPost();
    // Sends only p4 and p5, because the flags of the first four are already clear.
    c->UserProcessPending();
    conn->Commit();
    QSet<qint64> ids;
    for (TbuRecord r : recs) {
        EXPECT_EQ(TbuRecordSet::GetRecordFlags(r) & rfPendingMask, 0u);
        ids.insert(id->AsInt64(r));
    }
    // Six distinct keys. They need not be consecutive, because a sequence does not take back
    // numbers used by a failed insert.
    EXPECT_EQ(ids.size(), 6);
    // Ordering by id reproduces the order of entry, so stopping and resuming has not shuffled the
    // records.
    EXPECT_EQ(conn->Select(QStringLiteral("select string_agg(name || '/' || coalesce(qty::text, '-'), ' ' order by id) "
                                          "from post_items where name like 'p%'"),
                           static_cast<TbuBindVariables *>(nullptr))
                  .toString(),
              QStringLiteral("p0/0 p1/1 p2/- p3/3 p4/4 p5/5"));
    // The table is shared by the whole suite and kept between runs, so the constraint must not
    // stay on it.
    execute(*conn, QStringLiteral("alter table post_items drop constraint post_items_qty_ck"));
    conn->Commit();
}

TEST_F(Posting, RowLockFromAnotherSessionAndTheTransactionStaysUsable)
{
    auto other = makeConn();
    TbuDatabase otherDb(other.get());
    TbuDataContainer *oc = otherDb.CreateContainer(QStringLiteral("items"), QStringLiteral("post_items"));
    // The key field alone is enough for locking a row by id.
    oc->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
    // Held by the first session until its rollback below.
    c->SQLLockByID(2);
    EXPECT_THROW(oc->SQLLockByID(2), ERecordLocked);
    try {
        // Asked a second time for the message. It also shows that the first refusal did not leave
        // the transaction unusable, or this would fail with a different error.
        oc->SQLLockByID(2);
    } catch (const ERecordLocked &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Ошибка выполнения операции:\r\nЗапись заблокирована другим пользователем или приложением"));
    }
    // Other rows and other work go on in the same transaction.
    oc->SQLLockByID(1);
    execute(*other, QStringLiteral("update post_items set qty = 11 where id = 1"));
    // Committed so that the first session can see the change to row 1 at the end.
    other->Commit();
    // Ends the first session's lock on row 2, so the same request that was refused twice now
    // succeeds.
    conn->Rollback();
    oc->SQLLockByID(2);
    other->Rollback();
    EXPECT_EQ(Row(1), QStringLiteral("a/11"));
}

TEST_F(Posting, CopyByForeignKeyAndDeleteByTemplate)
{
    // Copies the rows whose grp is 1, giving the copies grp 7, and returns how many were made. The
    // new value comes before the old one in the arguments.
    EXPECT_EQ(c->SQLCopyByFK(grp, 7, 1, false), 2);
    // The copies exist only on the server, so the container is marked as out of date rather than
    // extended.
    EXPECT_TRUE(c->State().testFlag(csuNeedRefresh));
    EXPECT_EQ(conn->Select(QStringLiteral("select string_agg(name || qty, ',' order by id) from post_items where grp = 7"),
                           static_cast<TbuBindVariables *>(nullptr))
                  .toString(),
              QStringLiteral("a1,b2"));

    TbuXMLDocument doc("d", "1.0", "UTF-8", true);
    // The delete templates hang under the container's node and are told apart by their id
    // attribute.
    TbuXMLNode *node = doc.Root()->AddChild(itElement, "container", QByteArray());
    node->AddChild(itElement, "sql:delete", "delete from post_items where grp = :grp and name = :name")
        ->AddAttr("id", "ByGroup");
    // Divides by its parameter, so with 0 the server raises an error while running it.
    node->AddChild(itElement, "sql:delete", "delete from post_items where qty = 1 / :zero")->AddAttr("id", "Fails");
    c->SetDOMNode(node);
    // The value is a literal: a quote in it changes nothing of the statement.
    EXPECT_EQ(c->SQLDeleteRecordsA(QStringLiteral("bygroup"), QStringLiteral(":grp;:name"),
                                   QStringLiteral("7;a' or 'x'='x"), false),
              0);
    // Names and values are two lists separated by semicolons and matched by position: 7 goes to
    // :grp and a to :name. That fits one of the two copies.
    EXPECT_EQ(c->SQLDeleteRecordsA(QStringLiteral("ByGroup"), QStringLiteral(":grp;:name"), QStringLiteral("7;a"), false),
              1);
    // A failing template undoes itself only: the copies made before stay.
    EXPECT_THROW(c->SQLDeleteRecordsA(QStringLiteral("Fails"), QStringLiteral(":zero"), QStringLiteral("0"), false),
                 Exception);
    // Two copies less the one deleted. Being able to count at all shows the transaction survived
    // the failing template.
    EXPECT_EQ(conn->Select(QStringLiteral("select count(*) from post_items where grp = 7"),
                           static_cast<TbuBindVariables *>(nullptr))
                  .toInt(),
              1);
    conn->Rollback();
}

namespace {

// A second staff session on the same table, with its own container loaded now.
struct OtherSession
{
    // The members are initialised from top to bottom and each uses the ones before it, so their
    // order must be kept: connection, database, container, fields.
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
    TbuDatabase db{conn.get()};
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("items"), QStringLiteral("post_items"));
    TbuField *id = c->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
    TbuField *name = c->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("name"));
    TbuField *qty = c->CreateField(QStringLiteral("qty"), fkData, ftuInteger, {}, QStringLiteral("qty"));
    // Runs after the member initialisers, so the fields are in place when the rows are loaded.
    OtherSession() { c->SQLCheckUp(false, false); }
    TbuRecord ById(int AId)
    {
        TbuRecord r = nullptr;
        return c->Locate(id, AId, r) ? r : nullptr;
    }
};

} // namespace

TEST_F(Posting, AStaleCopyDoesNotOverwriteANewerRow)
{
    // Loaded before the first session commits its change, which is what makes its rows stale.
    OtherSession second;
    // The first session renames the row and commits.
    TbuRecord e = c->UserEdit(ById(2));
    name->SetAsString(e, QStringLiteral("first"));
    c->UserPost(sqoCommit);
    // The second still shows the old name and renames it too: refused, its edit kept.
    TbuRecord stale = second.ById(2);
    ASSERT_EQ(second.name->AsString(stale), QStringLiteral("b"));
    TbuRecord e2 = second.c->UserEdit(stale);
    second.name->SetAsString(e2, QStringLiteral("second"));
    // The post expects to find the loaded name 'b' still in the row. It finds 'first', so nothing
    // is written.
    EXPECT_THROW(second.c->UserPost(sqoCommit), ERecordChanged);
    EXPECT_EQ(second.c->UserEditMode(), uemEdit);
    // The text the user typed is still in the open record, so it can be compared or posted again
    // after a refusal.
    EXPECT_EQ(second.name->AsString(second.c->UserNewRecord()), QStringLiteral("second"));
    EXPECT_EQ(Row(2), QStringLiteral("first/2"));
    second.c->UserCancel();
    // Ends the second session's transaction, so the next post starts in a new one.
    second.conn->Rollback();
    // A column that did not change meanwhile still posts from the stale copy.
    TbuRecord e3 = second.c->UserEdit(stale);
    // Only qty differs from what was loaded, so only qty is compared and written. The outdated
    // name in memory neither blocks the post nor overwrites 'first'.
    second.qty->SetAsInteger(e3, 7);
    second.c->UserPost(sqoCommit);
    EXPECT_EQ(Row(2), QStringLiteral("first/7"));
    // A null loaded value is compared as null.
    execute(*conn, QStringLiteral("update post_items set name = null where id = 3"));
    conn->Commit();
    // Loads the null into memory, so it becomes the value the next post compares with.
    c->SQLCheckUp(false, true);
    TbuRecord e4 = c->UserEdit(ById(3));
    // In SQL "name = null" is never true, so a plain comparison with the loaded value would find
    // no row and wrongly report a change.
    name->SetAsString(e4, QStringLiteral("named"));
    c->UserPost(sqoCommit);
    EXPECT_EQ(Row(3), QStringLiteral("named/3"));
}

TEST_F(Posting, APostThatWaitsTooLongForALockSaysTheRecordIsLocked)
{
    // Not taken from makeConn, because lock_timeout has to be set before Connect.
    auto brief = std::make_unique<TbvxOraConnection>();
    brief->SetDatabase(QString::fromStdString(testHost()) + u'/' + QString::fromStdString(testDatabaseName()));
    brief->SetLoginPrompt(lmNone);
    brief->SetParamValue(QStringLiteral("lock_timeout"), QStringLiteral("1"));
    brief->Connect();
    TbuDatabase briefDb(brief.get());
    TbuDataContainer *bc = briefDb.CreateContainer(QStringLiteral("items"), QStringLiteral("post_items"));
    TbuField *bid = bc->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
    TbuField *bqty = bc->CreateField(QStringLiteral("qty"), fkData, ftuInteger, {}, QStringLiteral("qty"));
    bc->SQLCheckUp(false, false);
    // Keeps row 2 locked by the first session while the brief one tries to write it.
    c->SQLLockByID(2);
    TbuRecord r = nullptr;
    ASSERT_TRUE(bc->Locate(bid, 2, r));
    TbuRecord e = bc->UserEdit(r);
    bqty->SetAsInteger(e, 99);
    // The write waits for the lock, runs into the timeout, and the error is reported as a locked
    // record rather than as a plain database error.
    EXPECT_THROW(bc->UserPost(), ERecordLocked);
    // The delete meets the same lock in the same session, so the failed post must have left the
    // transaction able to run another statement.
    EXPECT_THROW(bc->UserDelete(r), ERecordLocked);
    bc->UserCancel();
    // Releases the lock only after both attempts have timed out.
    conn->Rollback();
    brief->Rollback();
}

TEST_F(Posting, InsertsOfALostOrFailedTransactionArePendingAgain)
{
    // The backend dies in the middle of posting the pending inserts.
    execute(*conn, QStringLiteral("create table if not exists post_lost(id bigserial primary key, name text)"));
    // The trigger ends its own server process when it meets n120, the 121st of the 200 records, so
    // the session is lost with part of the inserts already done.
    execute(*conn, QStringLiteral("create or replace function post_lost_kill() returns trigger language plpgsql as $$ "
                               "begin if new.name = 'n120' then perform pg_terminate_backend(pg_backend_pid()); end if; "
                               "return new; end $$"));
    execute(*conn, QStringLiteral("drop trigger if exists post_lost_kill on post_lost"));
    // Fires for each row, so records sent together in one statement are still looked at one by
    // one.
    execute(*conn, QStringLiteral("create trigger post_lost_kill before insert on post_lost for each row "
                               "execute function post_lost_kill()"));
    execute(*conn, QStringLiteral("truncate post_lost"));
    conn->Commit();
    TbuDataContainer *lost = db.CreateContainer(QStringLiteral("lost"), QStringLiteral("post_lost"));
    TbuField *lid = lost->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
    TbuField *lname = lost->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("name"));
    for (int i = 0; i < 200; ++i) {
        TbuRecord r = lost->UserInsert();
        lname->SetAsString(r, QStringLiteral("n%1").arg(i));
        lost->UserPost(sqoInsertPending);
    }
    EXPECT_THROW(lost->UserProcessPending(), Exception);
    // A separate connection is needed to look at the table, since the container's own session has
    // just been killed.
    auto admin = connectTestDb();
    // The lost transaction takes all its rows with it, including those inserted before n120.
    EXPECT_EQ(scalar(admin.get(), "select count(*) from post_lost"), "0");
    ASSERT_EQ(lost->Records()->RecordCount(), 200);
    int pending = 0, keyed = 0;
    for (TbuRecord r : *lost->Records()) {
        // The comparison counts as 0 or 1, so the sums give the number of pending and of keyed
        // records.
        pending += (TbuRecordSet::GetRecordFlags(r) & rfPendingMask) == rfInsertPending;
        keyed += !lid->IsNull(r);
    }
    // Records already sent before the failure are pending again too, and their keys are cleared,
    // because the rows those keys named do not exist.
    EXPECT_EQ(pending, 200);
    EXPECT_EQ(keyed, 0);

    // Posted again on a new session, without the trigger's victim; then a commit that fails.
    conn->Connect();
    execute(*conn, QStringLiteral("drop trigger post_lost_kill on post_lost"));
    execute(*conn, QStringLiteral("alter table post_lost add column if not exists code int"));
    execute(*conn, QStringLiteral("alter table post_lost drop constraint if exists post_lost_code_uk"));
    // A deferred constraint is not checked when the rows are inserted but at commit, which lets
    // the posting succeed and the commit fail.
    execute(*conn, QStringLiteral("alter table post_lost add constraint post_lost_code_uk unique (code) "
                               "deferrable initially deferred"));
    conn->Commit();
    TbuField *lcode = lost->CreateField(QStringLiteral("code"), fkData, ftuInteger, {}, QStringLiteral("code"));
    // Drops the 200 records still pending from the first part, so only the new ones are posted.
    lost->UserClearPending();
    for (int i = 0; i < 3; ++i) {
        TbuRecord r = lost->UserInsert();
        lname->SetAsString(r, QStringLiteral("d%1").arg(i));
        // The codes are 5, 5 and 6, so the first two records break the unique constraint.
        lcode->SetAsInteger(r, i < 2 ? 5 : 6);
        lost->UserPost(sqoInsertPending);
    }
    // Goes through without an error because the duplicate is not checked yet, and the records look
    // posted.
    lost->UserProcessPending();
    for (TbuRecord r : *lost->Records())
        EXPECT_EQ(TbuRecordSet::GetRecordFlags(r) & rfPendingMask, 0u);
    // An update in the same transaction: its container reloads what the database kept.
    c->SQLCheckUp(false, true);
    TbuRecord e = c->UserEdit(ById(1));
    name->SetAsString(e, QStringLiteral("never committed"));
    c->UserPost();
    // The duplicate surfaces here, and the server discards the whole transaction, the renamed item
    // included.
    EXPECT_THROW(conn->Commit(), Exception);
    EXPECT_EQ(scalar(admin.get(), "select count(*) from post_lost"), "0");
    // The update had already changed the shown record, so its container is marked to be read
    // again.
    EXPECT_TRUE(c->State().testFlag(csuNeedRefresh));
    // Not a forced reload: the refresh mark alone makes this check-up read the rows.
    c->SQLCheckUp(false, false);
    EXPECT_EQ(name->AsString(ById(1)), QStringLiteral("a"));
    for (TbuRecord r : *lost->Records()) {
        // The failed commit has the same effect as the lost session: the inserts are owed again
        // and carry no key.
        EXPECT_EQ(TbuRecordSet::GetRecordFlags(r) & rfPendingMask, rfInsertPending);
        EXPECT_TRUE(lid->IsNull(r));
    }
    // A committed post stays posted.
    lost->UserClearPending();
    // Leaves code null; nulls do not clash in a unique constraint, so this commit succeeds.
    TbuRecord ok = lost->UserInsert();
    lname->SetAsString(ok, QStringLiteral("kept"));
    lost->UserPost(sqoCommit);
    EXPECT_EQ(TbuRecordSet::GetRecordFlags(ok) & rfPendingMask, 0u);
    EXPECT_FALSE(lid->IsNull(ok));
}

// A rollback of the session undoes the containers' work of the transaction as UserRollback does:
// its inserts leave memory at once (a caller holding one sees it has no owner), and rows it
// updated or deleted are read again on the next check-up. A commit keeps everything.
TEST_F(Posting, ARollbackOfTheSessionRevertsWhatTheContainersShow)
{
    // The same work is done twice. The rollback pass comes first and leaves the table as it was;
    // the commit pass ends the loop, and its rows are what the final query reads.
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        // Forced, so each pass starts from what the database holds.
        c->SQLCheckUp(false, true);
        ASSERT_EQ(c->Records()->RecordCount(), 3);
        TbuRecord added = c->UserInsert();
        name->SetAsString(added, QStringLiteral("new"));
        added = c->UserPost();
        TbuRecord pending = c->UserInsert();
        name->SetAsString(pending, QStringLiteral("new, commit pending"));
        // Covers an insert marked as awaiting its commit next to the plain one above; the rollback
        // must remove both.
        pending = c->UserPost(sqoCommitPending);
        TbuRecord e = c->UserEdit(ById(1));
        name->SetAsString(e, QStringLiteral("changed"));
        c->UserPost();
        c->UserDelete(ById(2));
        // Three rows plus two inserts less one delete.
        ASSERT_EQ(c->Records()->RecordCount(), 4);
        ASSERT_TRUE(conn->InTransaction());
        if (commit) {
            conn->Commit();
            EXPECT_EQ(c->Records()->RecordCount(), 4);
            EXPECT_EQ(RecordOwner(added), c->Records());
            EXPECT_FALSE(c->State().testFlag(csuNeedRefresh));
            break;
        }
        conn->Rollback();
        EXPECT_FALSE(c->Records()->IsValidRecord(added));
        EXPECT_FALSE(c->Records()->IsValidRecord(pending));
        EXPECT_EQ(RecordOwner(added), nullptr);
        // Both inserts are gone, but the deleted row 2 is not put back from memory; it returns
        // with the next load.
        EXPECT_EQ(c->Records()->RecordCount(), 2);
        EXPECT_TRUE(c->State().testFlag(csuNeedRefresh));
        // A caller may still call this after the session has rolled back. It must not disturb what
        // has already been reverted.
        c->UserRollback();
        // The refresh mark makes this unforced check-up load the rows again, bringing back row 2
        // and the old name of row 1.
        c->SQLCheckUp(false, false);
        EXPECT_EQ(c->Records()->RecordCount(), 3);
        EXPECT_EQ(name->AsString(ById(1)), QStringLiteral("a"));
        EXPECT_NE(ById(2), nullptr);
    }
    // Four names, the last of which contains a comma itself: the changed row 1, the untouched row
    // 3 and the two inserts. Row 2 stays deleted.
    EXPECT_EQ(conn->Select(QStringLiteral("select string_agg(name, ',' order by id) from post_items"),
                           static_cast<TbuBindVariables *>(nullptr))
                  .toString(),
              QStringLiteral("changed,c,new,new, commit pending"));
}

// Pending inserts posted together still number each record from its field's sequence before it
// goes out, as a record posted by itself is numbered, and the rows carry those numbers.
TEST_F(Posting, ManyPendingInsertsTakeTheirSequenceNumbersOneEach)
{
    execute(*conn, QStringLiteral("drop sequence if exists post_items_grp_seq"));
    // The start value is far from any group number used elsewhere, so a number drawn from the
    // sequence is easy to recognise.
    execute(*conn, QStringLiteral("create sequence post_items_grp_seq start 500"));
    conn->Commit();
    // From here on an insert that leaves grp empty takes its number from this sequence.
    grp->SetSequenceName(QStringLiteral("post_items_grp_seq"));
    QList<TbuRecord> recs;
    for (int i = 0; i < 4; ++i) {
        TbuRecord r = c->UserInsert();
        name->SetAsString(r, QStringLiteral("s%1").arg(i));
        // One number set by hand is kept.
        if (i == 2)
            grp->SetAsInteger(r, 7);
        recs.append(c->UserPost(sqoInsertPending));
    }
    // Three of the four records draw a number: 500, 501 and 502. The record with 7 must not draw
    // one, or s3 would show 503.
    c->UserProcessPending();
    // And a record posted by itself.
    TbuRecord single = c->UserInsert();
    name->SetAsString(single, QStringLiteral("s4"));
    // Posted by itself it continues the same sequence with 503, so both ways of posting number
    // records alike.
    recs.append(c->UserPost());
    conn->Commit();
    QStringList shown;
    for (TbuRecord r : recs) {
        EXPECT_EQ(TbuRecordSet::GetRecordFlags(r) & rfPendingMask, 0u);
        shown.append(name->AsString(r) + u'/' + QString::number(grp->AsInteger(r)));
    }
    EXPECT_EQ(shown.join(u' '), QStringLiteral("s0/500 s1/501 s2/7 s3/502 s4/503"));
    // Compares the stored rows with what memory shows, since the numbers are given out before the
    // rows are sent and the two could differ.
    EXPECT_EQ(conn->Select(QStringLiteral("select string_agg(name || '/' || grp, ' ' order by id) "
                                          "from post_items where name like 's%'"),
                           static_cast<TbuBindVariables *>(nullptr))
                  .toString(),
              shown.join(u' '));
    execute(*conn, QStringLiteral("drop sequence post_items_grp_seq"));
    conn->Commit();
}

// The server names no column of a value too long for it: the post names the field by its caption,
// on an insert and on an update, and the row stays as it was.
TEST_F(Posting, AValueTooLongForItsColumnIsRefusedNamingTheField)
{
    // Only code is limited, to 8 characters. The text column has no limit, which lets the test
    // check that the right one of two long values is blamed.
    execute(*conn, QStringLiteral("create table if not exists post_sized(id bigserial primary key, code varchar(8), "
                                  "note text)"));
    execute(*conn, QStringLiteral("truncate post_sized restart identity"));
    execute(*conn, QStringLiteral("insert into post_sized(code, note) values ('A1', 'x')"));
    conn->Commit();
    TbuDataContainer *s = db.CreateContainer(QStringLiteral("sized"), QStringLiteral("post_sized"));
    TbuField *sid = s->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
    TbuField *code = s->CreateField(QStringLiteral("code"), fkData, ftuWideString, {}, QStringLiteral("code"));
    TbuField *note = s->CreateField(QStringLiteral("note"), fkData, ftuWideString, {}, QStringLiteral("note"));
    // The caption differs from both the field name and the column name, so the message shows which
    // of them was used.
    code->SetCaption(QStringLiteral("Код"));
    s->SQLCheckUp(false, false);
    // Twelve Cyrillic letters take 24 bytes in UTF-8. The message must say 12, so lengths are
    // counted in characters as varchar(8) counts them.
    const QString longCode = QString(12, u'Ж');
    struct Case { const char *name; bool insert; };
    // The insert case runs first and is rolled back, so the update case still finds the one
    // committed row.
    for (const Case &k : {Case{"insert", true}, Case{"update", false}}) {
        SCOPED_TRACE(k.name);
        TbuRecord r = nullptr;
        if (k.insert)
            r = s->UserInsert();
        else {
            ASSERT_TRUE(s->Locate(sid, 1, r));
            // Replaces the located record with its edit copy, so the lines below set values the
            // same way in both cases.
            r = s->UserEdit(r);
        }
        code->SetAsWString(r, longCode);
        note->SetAsWString(r, QString(500, u'n')); // long, but its column has no limit
        try {
            s->UserPost(sqoCommit);
            ADD_FAILURE() << "posted";
        } catch (const EDBError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Поле \"Код\": значение длиной 12 символов больше допустимых 8")) << e.Message().toStdString();
            EXPECT_EQ(e.OraCode(), 12899) << e.Message().toStdString();
        }
        // Ends the transaction of the failed post, and the cancel then closes the edit that stayed
        // open, so the next case can start its own.
        conn->Rollback();
        s->UserCancel();
    }
    // Aggregates over the whole table: a single A1 means that no row was added and the existing
    // one kept its code.
    EXPECT_EQ(conn->Select(QStringLiteral("select string_agg(code, ',') from post_sized"),
                           static_cast<TbuBindVariables *>(nullptr)).toString(), QStringLiteral("A1"));
}

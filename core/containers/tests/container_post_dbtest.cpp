// Posting users' changes: inserts with keys from the database, updates of changed columns,
// deletes, lost rows, row locks between two sessions, copies by foreign key and delete templates.
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "test_connection.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

class Posting : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        auto c = makeConn();
        execute(*c, QStringLiteral("create table if not exists post_items(id bigserial primary key, grp int, "
                                "name text default 'unnamed', qty int)"));
        c->Commit();
    }
    void SetUp() override
    {
        execute(*conn, QStringLiteral("truncate post_items restart identity"));
        execute(*conn, QStringLiteral("insert into post_items(grp, name, qty) values (1,'a',1),(1,'b',2),(2,'c',3)"));
        conn->Commit();
        c = db.CreateContainer(QStringLiteral("items"), QStringLiteral("post_items"));
        id = c->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
        grp = c->CreateField(QStringLiteral("grp"), fkData, ftuInteger, {}, QStringLiteral("grp"));
        name = c->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("name"));
        qty = c->CreateField(QStringLiteral("qty"), fkData, ftuInteger, {}, QStringLiteral("qty"));
        c->SQLCheckUp(false, false);
    }
    QString Row(int AId)
    {
        return conn->Select(QStringLiteral("select coalesce(name, '-') || '/' || coalesce(qty::text, '-') from "
                                           "post_items where id = %1")
                                .arg(AId),
                            static_cast<TbuBindVariables *>(nullptr))
            .toString();
    }
    TbuRecord ById(int AId)
    {
        TbuRecord r = nullptr;
        return c->Locate(id, AId, r) ? r : nullptr;
    }
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
    TbuDatabase db{conn.get()};
    TbuDataContainer *c = nullptr;
    TbuField *id = nullptr, *grp = nullptr, *name = nullptr, *qty = nullptr;
};

} // namespace

TEST_F(Posting, InsertGetsItsKeyFromTheDatabase)
{
    EXPECT_EQ(c->UserPost(), nullptr);
    TbuRecord r = c->UserInsert();
    grp->SetAsInteger(r, 3);
    qty->SetAsInteger(r, 9);
    TbuRecord posted = c->UserPost(sqoCommit);
    EXPECT_EQ(posted, r);
    EXPECT_EQ(c->UserEditMode(), uemNone);
    EXPECT_EQ(id->AsInt64(r), 4);
    // The null name was left to the column default.
    EXPECT_EQ(Row(4), QStringLiteral("unnamed/9"));
    EXPECT_EQ(c->Records()->RecordCount(), 4);

    // Only on the database side: the key stays null, memory unchanged.
    TbuRecord r2 = c->UserInsert();
    name->SetAsString(r2, QStringLiteral("db only"));
    c->UserPostOnDBSide();
    EXPECT_TRUE(id->IsNull(r2));
    EXPECT_EQ(c->Records()->RecordCount(), 4);
    c->UserCancel();
    conn->Rollback();
}

TEST_F(Posting, UpdateWritesChangedColumnsAndNoticesLostRows)
{
    TbuRecord r = ById(2);
    TbuRecord copy = c->UserEdit(r);
    EXPECT_NE(copy, r);
    // Unchanged: nothing to write.
    EXPECT_EQ(c->UserPost(), r);
    TbuRecord e = c->UserEdit(r);
    name->SetAsString(e, QStringLiteral("B"));
    // Another change in the database to a column we did not touch survives.
    execute(*conn, QStringLiteral("update post_items set qty = 20 where id = 2"));
    c->UserPost();
    EXPECT_EQ(Row(2), QStringLiteral("B/20"));
    EXPECT_EQ(name->AsString(r), QStringLiteral("B"));

    // The row is gone: the update says so and the edit stays open with memory unchanged.
    execute(*conn, QStringLiteral("delete from post_items where id = 3"));
    TbuRecord gone = ById(3);
    TbuRecord e3 = c->UserEdit(gone);
    name->SetAsString(e3, QStringLiteral("C"));
    EXPECT_THROW(c->UserPost(), ERecordChanged);
    EXPECT_EQ(c->UserEditMode(), uemEdit);
    EXPECT_EQ(name->AsString(gone), QStringLiteral("c"));
    c->UserCancel();
    EXPECT_THROW(c->UserDelete(gone), ERecordChanged);
    EXPECT_EQ(c->Records()->RecordCount(), 3);

    c->UserDelete(ById(1));
    EXPECT_EQ(c->Records()->RecordCount(), 2);
    EXPECT_EQ(conn->Select(QStringLiteral("select count(*) from post_items"), static_cast<TbuBindVariables *>(nullptr))
                  .toInt(),
              1);
    conn->Rollback();
}

TEST_F(Posting, WithoutAKeyAWriteThatWouldTouchSeveralRowsFails)
{
    TbuDataContainer *nokey = db.CreateContainer(QStringLiteral("nokey"), QStringLiteral("post_items"));
    TbuField *g = nokey->CreateField(QStringLiteral("grp"), fkData, ftuInteger, {}, QStringLiteral("grp"));
    nokey->SQLSelectRecords(QStringLiteral("select grp from post_items where grp = 1"));
    ASSERT_EQ(nokey->Records()->RecordCount(), 2);
    TbuRecord e = nokey->UserEdit(nokey->Records()->At(0));
    g->SetAsInteger(e, 5);
    EXPECT_THROW(nokey->UserPost(), Exception);
    nokey->UserCancel();
    EXPECT_EQ(conn->Select(QStringLiteral("select count(*) from post_items where grp = 1"),
                           static_cast<TbuBindVariables *>(nullptr))
                  .toInt(),
              2);
}

TEST_F(Posting, PendingInsertsStayInMemoryUntilProcessed)
{
    TbuRecord r = c->UserInsert();
    name->SetAsString(r, QStringLiteral("later"));
    c->UserPost(sqoInsertPending);
    EXPECT_EQ(TbuRecordSet::GetRecordFlags(r) & rfPendingMask, rfInsertPending);
    // Edited and deleted in memory only.
    TbuRecord e = c->UserEdit(r);
    qty->SetAsInteger(e, 5);
    c->UserPost();
    EXPECT_EQ(qty->AsInteger(r), 5);
    c->UserProcessPending(sqoCommitPending);
    EXPECT_EQ(TbuRecordSet::GetRecordFlags(r) & rfPendingMask, 0u);
    EXPECT_EQ(Row(int(id->AsInt64(r))), QStringLiteral("later/5"));

    TbuRecord added = c->UserInsert();
    name->SetAsString(added, QStringLiteral("uncommitted"));
    c->UserPost(sqoCommitPending);
    EXPECT_EQ(TbuRecordSet::GetRecordFlags(added) & rfPendingMask, rfCommitPending);
    conn->Rollback();
    c->UserRollback();
    EXPECT_FALSE(c->Records()->IsValidRecord(added));
    EXPECT_EQ(c->Records()->RecordCount(), 4);
}

TEST_F(Posting, RowLockFromAnotherSessionAndTheTransactionStaysUsable)
{
    auto other = makeConn();
    TbuDatabase otherDb(other.get());
    TbuDataContainer *oc = otherDb.CreateContainer(QStringLiteral("items"), QStringLiteral("post_items"));
    oc->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
    c->SQLLockByID(2);
    EXPECT_THROW(oc->SQLLockByID(2), ERecordLocked);
    try {
        oc->SQLLockByID(2);
    } catch (const ERecordLocked &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Ошибка выполнения операции:\r\nЗапись заблокирована другим пользователем или приложением"));
    }
    // Other rows and other work go on in the same transaction.
    oc->SQLLockByID(1);
    execute(*other, QStringLiteral("update post_items set qty = 11 where id = 1"));
    other->Commit();
    conn->Rollback();
    oc->SQLLockByID(2);
    other->Rollback();
    EXPECT_EQ(Row(1), QStringLiteral("a/11"));
}

TEST_F(Posting, CopyByForeignKeyAndDeleteByTemplate)
{
    EXPECT_EQ(c->SQLCopyByFK(grp, 7, 1, false), 2);
    EXPECT_TRUE(c->State().testFlag(csuNeedRefresh));
    EXPECT_EQ(conn->Select(QStringLiteral("select string_agg(name || qty, ',' order by id) from post_items where grp = 7"),
                           static_cast<TbuBindVariables *>(nullptr))
                  .toString(),
              QStringLiteral("a1,b2"));

    TbuXMLDocument doc("d", "1.0", "UTF-8", true);
    TbuXMLNode *node = doc.Root()->AddChild(itElement, "container", QByteArray());
    node->AddChild(itElement, "sql:delete", "delete from post_items where grp = :grp and name = :name")
        ->AddAttr("id", "ByGroup");
    node->AddChild(itElement, "sql:delete", "delete from post_items where qty = 1 / :zero")->AddAttr("id", "Fails");
    c->SetDOMNode(node);
    // The value is a literal: a quote in it changes nothing of the statement.
    EXPECT_EQ(c->SQLDeleteRecordsA(QStringLiteral("bygroup"), QStringLiteral(":grp;:name"),
                                   QStringLiteral("7;a' or 'x'='x"), false),
              0);
    EXPECT_EQ(c->SQLDeleteRecordsA(QStringLiteral("ByGroup"), QStringLiteral(":grp;:name"), QStringLiteral("7;a"), false),
              1);
    // A failing template undoes itself only: the copies made before stay.
    EXPECT_THROW(c->SQLDeleteRecordsA(QStringLiteral("Fails"), QStringLiteral(":zero"), QStringLiteral("0"), false),
                 Exception);
    EXPECT_EQ(conn->Select(QStringLiteral("select count(*) from post_items where grp = 7"),
                           static_cast<TbuBindVariables *>(nullptr))
                  .toInt(),
              1);
    conn->Rollback();
}

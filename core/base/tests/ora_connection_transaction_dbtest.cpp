// The caller's transaction on the Oracle connection: whatever kind of statement writes after
// StartTransaction, its work stays in that transaction until Commit or Rollback; reads in it and
// outside it hold nothing on the server.
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "test_connection.h"
#include "testdb.h"

#include <QBuffer>

#include <chrono>
#include <functional>
#include <thread>

using namespace bvxtest;

namespace {

class OraConnTx : public ::testing::Test
{
protected:
    void SetUp() override
    {
        admin = connectTestDb();
        // A writing routine that refuses some values, as a save whose second call rejects what it is given.
        exec(admin.get(), "drop table if exists otx_log; create table otx_log (n int primary key check (n > 0));"
                          "drop table if exists otx_doc; create table otx_doc (id bigint primary key, data bytea);"
                          "insert into otx_doc values (1, 'old'::bytea);"
                          "create or replace function brovix.otx_write(a int) returns int language plpgsql as $$ "
                          "begin insert into otx_log values (a); return a; end $$");
        c = makeConn(10);
    }
    void TearDown() override
    {
        if (c && c->Connected() && c->InTransaction())
            c->Rollback();
    }
    std::string logged() { return scalar(admin.get(), "select coalesce(string_agg(n::text, ',' order by n), '-') from otx_log"); }
    // What the server says of the session: its end of a read is not waited for, so it is given a moment.
    std::string state(const char *want)
    {
        const std::string sql = "select state from pg_stat_activity where pid = " + std::to_string(c->SID());
        std::string st;
        for (int i = 0; i < 50; ++i) {
            st = scalar(admin.get(), sql);
            if (st == want)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return st;
    }
    qint64 select(const QString &sql)
    {
        return c->Select(sql, QVariantList()).toLongLong();
    }
    PGconnPtr admin;
    std::unique_ptr<TbvxOraConnection> c;
};

} // namespace

// The bill editor's save: two writing selects in one unit of work, the second refusing its value.
TEST_F(OraConnTx, ARefusedSecondCallUndoesTheFirstWritingSelect)
{
    struct Case {
        const char *name;
        bool readFirst;                          // a plain read before the writes
        std::function<void(TbvxOraConnection &)> fail; // the statement that fails
    } cases[] = {
        {"failing select", false, [](TbvxOraConnection &k) { k.Select(QStringLiteral("select otx_write(-1)"), QVariantList()); }},
        {"failing select after a read", true,
         [](TbvxOraConnection &k) { k.Select(QStringLiteral("select otx_write(-1)"), QVariantList()); }},
        {"failing statement", false,
         [](TbvxOraConnection &k) { k.Execute(QStringLiteral("insert into otx_log values (-1)"), QVariantList(), {}); }},
        {"failing select run as a statement", true,
         [](TbvxOraConnection &k) { k.Execute(QStringLiteral("select otx_write(1) from dual"), QVariantList(), {}); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        c->StartTransaction();
        if (k.readFirst) {
            EXPECT_EQ(select(QStringLiteral("select count(*) from otx_log")), 0);
            EXPECT_FALSE(c->InWriteTransaction());
        }
        EXPECT_EQ(select(QStringLiteral("select otx_write(1)")), 1);
        EXPECT_TRUE(c->InWriteTransaction());
        EXPECT_EQ(select(QStringLiteral("select otx_write(2)")), 2);
        EXPECT_EQ(logged(), "-"); // nothing committed by the way
        EXPECT_THROW(k.fail(*c), EDBError);
        // The failure undid itself only: the session still sees its own work.
        EXPECT_TRUE(c->InTransaction());
        EXPECT_TRUE(c->InWriteTransaction());
        EXPECT_EQ(select(QStringLiteral("select count(*) from otx_log")), 2);
        c->Rollback();
        EXPECT_FALSE(c->InTransaction());
        EXPECT_FALSE(c->InWriteTransaction());
        EXPECT_EQ(logged(), "-");
        EXPECT_EQ(state("idle"), "idle");
    }
    // The same unit committed keeps both writes and nothing of the refused one.
    c->StartTransaction();
    select(QStringLiteral("select otx_write(1)"));
    EXPECT_THROW(select(QStringLiteral("select otx_write(-1)")), EDBError);
    select(QStringLiteral("select otx_write(2)"));
    c->Commit();
    EXPECT_FALSE(c->InTransaction());
    EXPECT_EQ(logged(), "1,2");
}

// A read in the started transaction that writes only in its later batches, and fails in a later
// one still: what the batches before the failing one wrote is the transaction's, and says so.
TEST_F(OraConnTx, ACutReadKeepsWhatItsEarlierBatchesWrote)
{
    c->StartTransaction();
    auto r = c->Select(QStringLiteral("select case when g <= 12 then g else otx_write(case when g = 22 then -1 else g end) end "
                                      "from generate_series(1, 25) g"),
                       TbuDBQueryOptions(), QVariantList());
    EXPECT_FALSE(c->InWriteTransaction()); // the first batch wrote nothing
    int read = 0;
    EXPECT_THROW(
        {
            for (; !r->Eof(); r->Next())
                ++read;
        },
        EDBError);
    EXPECT_EQ(read, 20);
    EXPECT_TRUE(c->InWriteTransaction());
    EXPECT_EQ(select(QStringLiteral("select count(*) from otx_log")), 8); // 13 to 20
    EXPECT_EQ(logged(), "-");
    c->Rollback();
    EXPECT_EQ(logged(), "-");
    EXPECT_EQ(state("idle"), "idle");
}

// Every kind of statement that writes after StartTransaction works in the transaction: none is
// committed on its own, and a rollback takes it back.
TEST_F(OraConnTx, EveryKindOfWriteStaysInTheStartedTransaction)
{
    QByteArray blob("new");
    struct Case {
        const char *name;
        std::function<void(TbvxOraConnection &)> write;
        const char *seenAfterCommit; // rows logged, then the document's data
    } cases[] = {
        {"writing select", [](TbvxOraConnection &k) { k.Select(QStringLiteral("select otx_write(3)"), QVariantList()); }, "1/old"},
        {"writing select over several batches",
         [](TbvxOraConnection &k) {
             auto r = k.Select(QStringLiteral("select otx_write(g) from generate_series(1, 25) g"), TbuDBQueryOptions(),
                               QVariantList());
             int n = 0;
             for (; !r->Eof(); r->Next())
                 ++n;
             EXPECT_EQ(n, 25);
         },
         "25/old"},
        {"writing select left half read",
         [](TbvxOraConnection &k) {
             auto r = k.Select(QStringLiteral("select otx_write(g) from generate_series(1, 25) g"), TbuDBQueryOptions(),
                               QVariantList());
             r->Next();
         },
         // Only the rows asked for were made: the first batch and the one asked for ahead.
         "20/old"},
        {"function call", [](TbvxOraConnection &k) { k.CallFunctionI(QStringLiteral("otx_write"), QStringLiteral(":1"), {3}, 0); }, "1/old"},
        {"select run as a statement",
         [](TbvxOraConnection &k) { k.Execute(QStringLiteral("select otx_write(3) from dual"), QVariantList(), {}); }, "1/old"},
        {"statement", [](TbvxOraConnection &k) { k.Execute(QStringLiteral("insert into otx_log values (3)"), QVariantList(), {}); }, "1/old"},
        {"array execution",
         [](TbvxOraConnection &k) {
             QList<QVariantList> rows{{3}, {4}};
             k.ExecuteArray(QStringLiteral("insert into otx_log values (:n)"), {{QStringLiteral("n"), TDBParamDirection::In, TDBValueType::Int32}},
                            rows, false, false);
         },
         "2/old"},
        {"large object",
         [&blob](TbvxOraConnection &k) {
             QBuffer in(&blob);
             in.open(QIODevice::ReadOnly);
             k.StreamToBLOB(in, QStringLiteral("otx_doc"), QStringLiteral("id"), 1, QStringLiteral("data"), false);
         },
         "0/new"},
    };
    const std::string seen = "select (select count(*) from otx_log) || '/' || (select convert_from(data, 'UTF8') from otx_doc)";
    for (bool commit : {false, true}) {
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(k.name) + (commit ? ", committed" : ", rolled back"));
            c->StartTransaction();
            k.write(*c);
            EXPECT_TRUE(c->InTransaction());
            EXPECT_TRUE(c->InWriteTransaction());
            EXPECT_EQ(scalar(admin.get(), seen), "0/old");
            EXPECT_EQ(state("idle in transaction"), "idle in transaction");
            if (commit)
                c->Commit();
            else
                c->Rollback();
            EXPECT_FALSE(c->InTransaction());
            EXPECT_EQ(scalar(admin.get(), seen), commit ? k.seenAfterCommit : "0/old");
            exec(admin.get(), "truncate otx_log; update otx_doc set data = 'old'::bytea");
        }
    }
}

// StartTransaction sends nothing, and reads in the started transaction, or outside one, leave the
// session idle: they keep no lock that would hold up another session.
TEST_F(OraConnTx, ReadsHoldNothingInsideOrOutsideAStartedTransaction)
{
    exec(admin.get(), "insert into otx_log select g from generate_series(1, 25) g");
    const auto lockable = [&] {
        // Another session's exclusive lock waits for no read of this one.
        exec(admin.get(), "set lock_timeout = '2s'");
        exec(admin.get(), "begin; lock table otx_log in access exclusive mode; rollback");
        exec(admin.get(), "reset lock_timeout");
        return true;
    };
    for (bool started : {false, true}) {
        SCOPED_TRACE(started ? "in a started transaction" : "no transaction");
        if (started)
            c->StartTransaction();
        EXPECT_EQ(state("idle"), "idle");
        EXPECT_EQ(select(QStringLiteral("select count(*) from otx_log")), 25);
        auto half = c->Select(QStringLiteral("select n from otx_log order by n"), TbuDBQueryOptions(), QVariantList());
        EXPECT_EQ(half->GetAsInteger(0), 1);
        c->Execute(QStringLiteral("select n from otx_log where n = 1"), QVariantList(), {});
        EXPECT_EQ(c->InTransaction(), started);
        EXPECT_FALSE(c->InWriteTransaction());
        // A whole read ends at once; one left half read outside a started transaction ends its
        // own after the first batch, inside one it ends with its last row.
        int rest = 0;
        if (started) {
            for (; !half->Eof(); half->Next())
                ++rest;
            EXPECT_EQ(rest, 25);
        }
        EXPECT_EQ(state("idle"), "idle");
        EXPECT_TRUE(lockable());
        EXPECT_FALSE(c->InWriteTransaction());
        // A write after the reads opens the transaction, with the reads' view of the table intact.
        if (started) {
            select(QStringLiteral("select otx_write(26)"));
            EXPECT_EQ(select(QStringLiteral("select count(*) from otx_log")), 26);
            c->Rollback();
        }
        EXPECT_EQ(state("idle"), "idle");
    }
    EXPECT_EQ(scalar(admin.get(), "select count(*) from otx_log"), "25");
}

// Outside a started transaction a writing select still commits its own work when its cursor ends
// (as the layer has always done): the callers' reads leave no transaction behind.
TEST_F(OraConnTx, AWritingSelectOutsideAStartedTransactionCommitsItsOwn)
{
    EXPECT_EQ(select(QStringLiteral("select otx_write(7)")), 7);
    EXPECT_FALSE(c->InTransaction());
    EXPECT_EQ(state("idle"), "idle");
    EXPECT_EQ(logged(), "7");
    // A block that commits ends the started transaction with its work.
    c->StartTransaction();
    select(QStringLiteral("select otx_write(8)"));
    c->Execute(QStringLiteral("begin commit; end;"), QVariantList(), {});
    EXPECT_FALSE(c->InTransaction());
    EXPECT_EQ(logged(), "7,8");
    select(QStringLiteral("select otx_write(9)"));
    EXPECT_FALSE(c->InTransaction());
    EXPECT_EQ(logged(), "7,8,9");
}

// Selects that the layer runs as one statement (a small limit, or a text run again whose rows fit a
// batch) keep the same rules: outside a started transaction a write commits with the select, in
// one it stays until Rollback, and a refused one leaves nothing.
TEST_F(OraConnTx, ShortSelectsKeepTheTransactionRules)
{
    const QString limited = QStringLiteral("select otx_write(:n) from dual limit 1");
    const QString again = QStringLiteral("select otx_write(:n)");
    for (int n : {1, 2, 3}) {
        EXPECT_EQ(c->Select(limited, QVariantList{n}).toLongLong(), n);
        EXPECT_EQ(c->Select(again, QVariantList{10 + n}).toLongLong(), 10 + n);
        EXPECT_FALSE(c->InTransaction());
        EXPECT_THROW(c->Select(limited, QVariantList{-n}), EDBError);
        EXPECT_FALSE(c->InTransaction());
    }
    EXPECT_EQ(logged(), "1,2,3,11,12,13");
    EXPECT_EQ(state("idle"), "idle");
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        c->StartTransaction();
        EXPECT_EQ(c->Select(limited, QVariantList{4}).toLongLong(), 4);
        EXPECT_EQ(c->Select(again, QVariantList{14}).toLongLong(), 14);
        EXPECT_THROW(c->Select(limited, QVariantList{-4}), EDBError);
        EXPECT_TRUE(c->InWriteTransaction());
        EXPECT_EQ(logged(), "1,2,3,11,12,13");
        if (commit)
            c->Commit();
        else
            c->Rollback();
        EXPECT_FALSE(c->InTransaction());
    }
    EXPECT_EQ(logged(), "1,2,3,4,11,12,13,14");
}

// The roads a select of the OCI-like layer takes: one statement, a streamed cursor, kept statements,
// binary first batches, and the wait handed over past the short window.
#include "oci_service_fixture.h"

namespace {

// What the server says of the session: "idle" when no transaction is left open. The end of a
// read is sent without waiting for it: the server is given a moment to get there.
std::string sessionState(PGconn *admin, const TOciService &s)
{
    std::string st;
    for (int i = 0; i < 50; ++i) {
        st = scalar(admin, "select state from pg_stat_activity where pid = " + std::to_string(s.SID()));
        if (st == "idle")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return st;
}
} // namespace

TEST_F(Oci, ASmallSelectLeavesNoTransactionAndABigOneStreams)
{
    // The cursors of this session but the one that asks.
    const QString others =
        QStringLiteral("select count(*) from pg_cursors where name <> '' and statement not like '%pg_cursors%'");
    // A result smaller than its first batch is complete at once, and nothing is left open.
    auto small = s->Select(QStringLiteral("select g from generate_series(1, 4) g"), nullptr, 5);
    EXPECT_EQ(small->RowCount(), 4);
    EXPECT_TRUE(small->IsAllRows());
    EXPECT_EQ(small->Fetch(), 0);
    EXPECT_FALSE(s->InTransaction());
    EXPECT_EQ(scalarOf(*s, others), QStringLiteral("0"));
    // The end of the asking cursor is taken by the next call.
    s->Ping();
    EXPECT_EQ(sessionState(admin.get(), *s), "idle");
    // One that fills its batch exactly says so with the next batch, an empty one.
    auto full = s->Select(QStringLiteral("select g from generate_series(1, 5) g"), nullptr, 5);
    EXPECT_EQ(full->RowCount(), 5);
    EXPECT_EQ(full->Fetch(), 0);
    EXPECT_TRUE(full->IsAllRows());
    EXPECT_FALSE(s->InTransaction());
    EXPECT_EQ(scalarOf(*s, others), QStringLiteral("0"));
    // The end of the asking cursor is taken by the next call.
    s->Ping();
    EXPECT_EQ(sessionState(admin.get(), *s), "idle");

    // A million rows, read a batch at a time: the server makes only the rows asked for, which
    // the sequence counts (the batches read and the one asked for ahead).
    exec(admin.get(), "drop sequence if exists oci_stream_seq; create sequence oci_stream_seq");
    const QString big = QStringLiteral("select g, nextval('oci_stream_seq') from generate_series(1, 1000000) g");
    auto c = s->Select(big, nullptr, 100);
    ASSERT_EQ(c->RowCount(), 100);
    EXPECT_FALSE(c->IsAllRows());
    std::vector<qint64> seen;
    for (int batch = 0; batch < 3; ++batch) {
        for (int r = 0; r < c->RowCount(); ++r)
            seen.push_back(c->AsInt64(0, r));
        ASSERT_EQ(c->Fetch(), 100);
    }
    for (size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], qint64(i) + 1);
    EXPECT_LE(std::stoll(scalar(admin.get(), "select last_value from oci_stream_seq")), 500);
    c.reset();
    EXPECT_FALSE(s->InTransaction());
}

// A select runs once, whatever it calls: a routine that writes a row per call writes one per
// row of the result, in a transaction of its own that ends with the cursor (as a select outside
// a transaction commits its writes), or in the caller's open one.
TEST_F(Oci, ASelectThatWritesRunsOnce)
{
    exec(admin.get(), "drop table if exists oci_calls; create table oci_calls(n int);"
                      "create or replace function oci_call(n int) returns int language plpgsql as $$ "
                      "begin insert into oci_calls values (n); return n; end $$");
    for (bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "no transaction");
        exec(admin.get(), "truncate oci_calls");
        if (inTransaction)
            s->Execute(QStringLiteral("insert into oci_t values (1, 'open')"));
        for (int rows : {3, 10, 25}) {
            auto c = s->Select(QStringLiteral("select oci_call(g) from generate_series(1, %1) g").arg(rows), nullptr, 10);
            int read = 0;
            do
                read += c->RowCount();
            while (c->Fetch() > 0);
            EXPECT_EQ(read, rows);
        }
        if (inTransaction) {
            EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_calls"), "0");
            s->Commit();
        }
        EXPECT_EQ(scalar(admin.get(), "select count(*) || '/' || count(distinct n) from oci_calls"), "38/25");
        EXPECT_FALSE(s->InTransaction());
    }
}

// Nested selects: each row of an open cursor runs a select of its own and a write, before the
// outer one has all its rows; the outer rows and the inner answers stay right.
TEST_F(Oci, NestedSelectsAndWritesBetweenTheBatchesOfACursor)
{
    exec(admin.get(), "insert into oci_t select g, 'n' || g from generate_series(1, 10) g;"
                      "drop table if exists oci_copy; create table oci_copy (id int, name text)");
    auto outer = s->Select(QStringLiteral("select id from oci_t order by id"), nullptr, 3);
    std::vector<qint64> ids;
    do {
        for (int r = 0; r < outer->RowCount(); ++r) {
            const qint64 id = outer->AsInt64(0, r);
            ids.push_back(id);
            TOciParams p;
            p.Add(QStringLiteral("id"), TOciValue::FromInt64(id));
            // Before the first write outside a transaction, after it inside one.
            EXPECT_EQ(scalarOf(*s, QStringLiteral("select name from oci_t where id = :id"), &p), QStringLiteral("n%1").arg(id));
            auto inner = s->Select(QStringLiteral("select g from generate_series(1, :id) g"), &p, 4);
            qint64 sum = 0;
            do {
                for (int k = 0; k < inner->RowCount(); ++k)
                    sum += inner->AsInt64(0, k);
            } while (inner->Fetch() > 0);
            EXPECT_EQ(sum, id * (id + 1) / 2);
            s->Execute(QStringLiteral("insert into oci_copy select id, name from oci_t where id = :id"), &p);
        }
    } while (outer->Fetch() > 0);
    EXPECT_EQ(ids.size(), 10u);
    EXPECT_EQ(ids.back(), 10);
    EXPECT_TRUE(s->InWriteTransaction());
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_copy"), "0");
    s->Commit();
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_copy"), "10");
    EXPECT_EQ(sessionState(admin.get(), *s), "idle");
}

TEST_F(Oci, AnErrorInTheMiddleOfAResult)
{
    struct Case {
        const char *name;
        bool inWrite;   // after a write of the open transaction
        int failingRow; // of 30, read 10 a batch
    } cases[] = {{"first batch, no transaction", false, 5},   {"later batch, no transaction", false, 15},
                 {"first batch, in a transaction", true, 5}, {"later batch, in a transaction", true, 15},
                 {"just past the first batch", false, 12}};
    int id = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        if (k.inWrite)
            s->Execute(QStringLiteral("insert into oci_t values (%1, 'kept')").arg(++id));
        const QString sql = QStringLiteral("select 1 / (g - %1) from generate_series(1, 30) g").arg(k.failingRow);
        const EOciError e = ErrorOf<EOciError>([&] {
            auto c = s->Select(sql, nullptr, 10);
            EXPECT_GT(k.failingRow, 10); // a failing first batch raises from Select
            EXPECT_EQ(c->RowCount(), 10);
            try {
                c->Fetch();
            } catch (const EOciError &) {
                EXPECT_FALSE(c->IsAllRows());
                EXPECT_THROW(c->Fetch(), EOciError); // cut, never ended like a whole result
                throw;
            }
        });
        EXPECT_EQ(e.OraCode(), 1476) << qPrintable(e.Message());
        EXPECT_EQ(s->InWriteTransaction(), k.inWrite);
        EXPECT_EQ(scalarOf(*s, QStringLiteral("select 7 from dual")), QStringLiteral("7"));
        if (k.inWrite) {
            s->Commit();
            EXPECT_EQ(scalar(admin.get(), "select name from oci_t where id = " + std::to_string(id)), "kept");
        }
        EXPECT_EQ(sessionState(admin.get(), *s), "idle");
    }
}

// A select of bytea that ran before outside a transaction has its first batch in binary (the
// bytes, not their hex text); in a transaction, or without bytea, the first batch stays text.
// Should its columns change to ones that need text, that run is undone whole and made again.
TEST_F(Oci, ARepeatedSelectOfBytesTakesItsFirstBatchInBinary)
{
    exec(admin.get(), "drop table if exists oci_files; create table oci_files (id int, b bytea, n int);"
                      "insert into oci_files values (1, '\\x00ff0a', 7), (2, '\\x', 8);"
                      "drop table if exists oci_reads; create table oci_reads (n int);"
                      "create or replace function oci_read(n int) returns int language plpgsql as $$ "
                      "begin insert into oci_reads values (n); return n; end $$");
    const QString sql = QStringLiteral("select b, n, oci_read(id) from oci_files order by id");
    auto read = [&](const char *what, bool firstBinary) {
        SCOPED_TRACE(what);
        auto c = s->Select(sql, nullptr, 1);
        ASSERT_EQ(c->RowCount(), 1);
        EXPECT_EQ(c->Cell(0, 0).binary, firstBinary);
        EXPECT_EQ(c->AsBytes(0, 0), QByteArray("\x00\xff\n", 3));
        EXPECT_EQ(c->AsString(1, 0), QStringLiteral("7"));
        ASSERT_EQ(c->Fetch(), 1);
        EXPECT_TRUE(c->Cell(0, 0).binary);
        EXPECT_FALSE(c->IsNull(0, 0)); // an empty BLOB is no null, in binary as in text
        EXPECT_EQ(c->AsBytes(0, 0).size(), 0);
        EXPECT_EQ(c->Fetch(), 0);
    };
    read("the first time", false);
    read("again", true);
    read("and again", true);
    // In a transaction the first batch stays text.
    s->Execute(QStringLiteral("insert into oci_t values (1, 'open')"));
    read("in a transaction", false);
    s->Commit();
    // A select without bytea keeps its text first batch, however often it runs.
    for (int i = 0; i < 2; ++i) {
        auto c = s->Select(QStringLiteral("select n from oci_files order by id"), nullptr, 1);
        EXPECT_FALSE(c->Cell(0, 0).binary);
    }
    // Other parameter types make another select.
    TOciParams p;
    p.Add(QStringLiteral("id"), TOciValue::FromInt32(1));
    for (bool binary : {false, true}) {
        auto c = s->Select(QStringLiteral("select b from oci_files where id = :id"), &p);
        EXPECT_EQ(c->Cell(0, 0).binary, binary);
    }
    TOciParams text;
    text.Add(QStringLiteral("id"), TOciValue::FromText(QStringLiteral("1")));
    EXPECT_FALSE(s->Select(QStringLiteral("select b from oci_files where id = :id"), &text)->Cell(0, 0).binary);

    // The column n now has no binary form the layer reads: the run that asked for binary is
    // undone, its write with it, and the select runs again with its first batch in text.
    exec(admin.get(), "truncate oci_reads; alter table oci_files alter column n type interval using n * interval '1 day'");
    {
        auto c = s->Select(sql, nullptr, 1);
        EXPECT_FALSE(c->Cell(0, 0).binary);
        EXPECT_EQ(c->AsBytes(0, 0), QByteArray("\x00\xff\n", 3));
        EXPECT_EQ(c->AsString(1, 0), QStringLiteral("7 days"));
        ASSERT_EQ(c->Fetch(), 1);
        EXPECT_EQ(c->AsString(1, 0), QStringLiteral("8 days"));
        EXPECT_EQ(c->Fetch(), 0);
    }
    EXPECT_FALSE(s->InTransaction());
    EXPECT_EQ(scalar(admin.get(), "select string_agg(n::text, ',' order by n) from oci_reads"), "1,2");
    // Forgotten: the next run asks for text again.
    EXPECT_FALSE(s->Select(sql, nullptr, 1)->Cell(0, 0).binary);
}

// A select run again is declared through a statement the session keeps: the same rows every
// time, also with two of its cursors open at once, after a rollback that cut one and after errors
// of its own, which keep no more statements than one.
TEST_F(Oci, RepeatedSelectsAreDeclaredThroughKeptStatements)
{
    exec(admin.get(), "insert into oci_t select g, 'n' || g from generate_series(1, 30) g");
    const QString sql = QStringLiteral("select name from oci_t where id <= :n order by id");
    auto names = [](TOciCursor &c) {
        QStringList out;
        do
            for (int r = 0; r < c.RowCount(); ++r)
                out << c.AsString(0, r);
        while (c.Fetch() > 0);
        return out.join(u' ');
    };
    auto open = [&](int n, int batch) {
        TOciParams p;
        p.Add(QStringLiteral("n"), TOciValue::FromInt64(n));
        return s->Select(sql, &p, batch);
    };
    auto kept = [&](const char *text) {
        TOciParams p;
        p.Add(QStringLiteral("t"), TOciValue::FromText(QString::fromUtf8(text)));
        return scalarOf(*s, QStringLiteral("select count(*) from pg_prepared_statements where statement like :t"), &p);
    };
    QStringList all;
    for (int i = 1; i <= 30; ++i)
        all << QStringLiteral("n%1").arg(i);
    // Read in two batches, so that they go through a cursor.
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(names(*open(3, 2)), QStringLiteral("n1 n2 n3"));
    EXPECT_EQ(kept("%oci_t where id <=%"), QStringLiteral("1"));

    // The kept cursor's name is taken while the first is open: the second goes without it.
    auto first = open(30, 10), second = open(30, 10);
    EXPECT_EQ(names(*second), all.join(u' '));
    EXPECT_EQ(names(*first), all.join(u' '));
    first.reset();
    second.reset();

    // A rollback cuts a cursor of the transaction; the statement is used again.
    s->Execute(QStringLiteral("insert into oci_t values (100, 'x')"));
    auto cut = open(30, 10);
    s->Rollback();
    EXPECT_THROW(cut->Fetch(), EOciError);
    cut.reset();
    EXPECT_EQ(names(*open(2, 1000)), QStringLiteral("n1 n2"));
    EXPECT_EQ(kept("%oci_t where id <=%"), QStringLiteral("1"));

    // Errors of a kept select.
    const QString failing = QStringLiteral("select 10 / (id - :z) from oci_t where id <= 5");
    for (int z : {0, 0, 3, 3, 3, 0}) {
        TOciParams p;
        p.Add(QStringLiteral("z"), TOciValue::FromInt64(z));
        if (z)
            EXPECT_EQ(ErrorOf<EOciError>([&] { s->Select(failing, &p); }).OraCode(), 1476);
        else
            EXPECT_EQ(s->Select(failing, &p)->RowCount(), 5);
    }
    EXPECT_EQ(kept("%10 / (id -%"), QStringLiteral("1"));
    EXPECT_FALSE(s->InTransaction());
    EXPECT_EQ(sessionState(admin.get(), *s), "idle");
}

// A select outside any transaction that is known to be short (its last run came whole in one
// batch and wrote nothing, or its text ends with a limit within the batch) runs as one statement:
// no cursor and no transaction of its own to end, so its text is the last the session ran. The
// others, and every select in a transaction, go through a cursor.
TEST_F(Oci, ShortSelectsRunAsOneStatement)
{
    exec(admin.get(), "insert into oci_t select g, 'n' || g from generate_series(1, 30) g;"
                      "drop table if exists oci_calls; create table oci_calls(n int);"
                      "create or replace function oci_call(n int) returns int language plpgsql as $$ "
                      "begin insert into oci_calls values (n); return n; end $$");
    const std::string lastQuery = "select query from pg_stat_activity where pid = " + std::to_string(s->SID());
    struct Case {
        const char *name;
        const char *sql;
        int batch;
        bool started;   // in the caller's transaction
        int rows;
        const char *runs; // per run: S short, C through a cursor
    } cases[] = {
        {"whole in its batch", "select name from oci_t where id <= 3", 1000, false, 3, "CSS"},
        {"limit within the batch", "select name from oci_t order by id limit 5", 10, false, 5, "SSS"},
        {"limit past the batch", "select name from oci_t order by id limit 20", 10, false, 20, "CCC"},
        {"limit of a sub-query", "select * from (select name from oci_t order by id limit 5) x", 10, false, 5, "CSS"},
        {"bigger than its batch", "select name from oci_t order by id", 10, false, 30, "CCC"},
        {"in a started transaction", "select name from oci_t where id <= 4", 1000, true, 4, "CCC"},
        {"locking rows", "select name from oci_t where id <= 2 for update", 1000, false, 2, "CCC"},
        {"writing", "select oci_call(id) from oci_t where id <= 3", 1000, false, 3, "CCC"},
        {"stored files", "select convert_to(name, 'UTF8') from oci_t where id <= 2", 1000, false, 2, "CCC"},
        {"stored files, limited", "select convert_to(name, 'UTF8') from oci_t order by id limit 2", 1000, false, 2, "SCC"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::string runs;
        for (int run = 0; run < 3; ++run) {
            if (k.started)
                s->StartTransaction();
            auto c = s->Select(QString::fromUtf8(k.sql), nullptr, k.batch);
            runs += scalar(admin.get(), lastQuery).rfind("select ", 0) == 0 ? 'S' : 'C';
            int read = 0;
            do
                read += c->RowCount();
            while (c->Fetch() > 0);
            EXPECT_EQ(read, k.rows);
            EXPECT_TRUE(c->IsAllRows());
            c.reset();
            s->Rollback();
        }
        EXPECT_EQ(runs, k.runs);
        EXPECT_EQ(sessionState(admin.get(), *s), "idle");
    }
    // The writing select committed its own work each time.
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_calls"), "9");
    // A short select run again is parsed once, through a statement the session keeps; no cursor
    // is declared for it.
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select count(*) from pg_prepared_statements where statement = "
                                          "'select name from oci_t where id <= 3'")),
              QStringLiteral("1"));
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select count(*) from pg_prepared_statements where statement like "
                                          "'DECLARE % FOR select name from oci_t where id <= 3'")),
              QStringLiteral("0"));
}

// A short select's kept statement follows its table, and one that has grown past its batch still
// comes whole, then goes through a cursor again.
TEST_F(Oci, AShortSelectThatChangedStillReadsRight)
{
    exec(admin.get(), "insert into oci_t select g, 'n' || g from generate_series(1, 30) g");
    const auto open = [&](int n, int batch) {
        TOciParams p;
        p.Add(QStringLiteral("n"), TOciValue::FromInt64(n));
        return s->Select(QStringLiteral("select name from oci_t where id <= :n order by id"), &p, batch);
    };
    const auto names = [](TOciCursor &c) {
        QStringList out;
        do
            for (int r = 0; r < c.RowCount(); ++r)
                out << c.AsString(0, r);
        while (c.Fetch() > 0);
        return out.join(u' ');
    };
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(names(*open(3, 10)), QStringLiteral("n1 n2 n3"));
    // The kept plan's column changed its type: the select runs again without it.
    exec(admin.get(), "alter table oci_t alter column name type varchar(40)");
    for (int run = 0; run < 3; ++run) {
        auto c = open(2, 10);
        EXPECT_EQ(c->Column(0).TypeOid, 1043u);
        EXPECT_EQ(names(*c), QStringLiteral("n1 n2"));
    }
    QStringList all;
    for (int i = 1; i <= 30; ++i)
        all << QStringLiteral("n%1").arg(i);
    auto grown = open(30, 10);
    EXPECT_EQ(grown->RowCount(), 30);
    EXPECT_TRUE(grown->IsAllRows());
    EXPECT_EQ(names(*grown), all.join(u' '));
    auto again = open(30, 10);
    EXPECT_EQ(again->RowCount(), 10);
    EXPECT_EQ(names(*again), all.join(u' '));
    again.reset();
    EXPECT_FALSE(s->InTransaction());
    EXPECT_EQ(sessionState(admin.get(), *s), "idle");
}

// The end of a cursor that read all its rows is not waited for; the next call takes its answer.
TEST_F(Oci, TheEndOfACursorIsTakenByTheNextCall)
{
    s->Execute(QStringLiteral("insert into oci_t values (1, 'a')"));
    auto c = s->Select(QStringLiteral("select id from oci_t"));
    EXPECT_TRUE(c->IsAllRows());
    c.reset();
    EXPECT_FALSE(s->Break()); // nothing runs while the end is on its way
    s->Rollback();
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_t"), "0");
    EXPECT_EQ(sessionState(admin.get(), *s), "idle");

    // The session lost while the end is on its way: the next call says so.
    s->Execute(QStringLiteral("insert into oci_t values (2, 'b')"));
    s->Select(QStringLiteral("select id from oci_t"));
    exec(admin.get(), "select pg_terminate_backend(" + std::to_string(s->SID()) + ")");
    EXPECT_EQ(ErrorOf<EOciError>([&] { s->Execute(QStringLiteral("select 1")); }).Kind(), TOciErrorKind::LostConnection);
    EXPECT_FALSE(s->Connected());

    // Closing the session with an end on its way.
    s = connectOci(QStringLiteral("oci-test"));
    s->Execute(QStringLiteral("insert into oci_t values (3, 'c')"));
    s->Select(QStringLiteral("select id from oci_t"));
    s->Disconnect();
    EXPECT_FALSE(s->Connected());
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_t"), "0");
}

// A call whose answer is there at once never leaves the calling thread; a slow one hands the rest
// of its wait over once, however many notices or partial answers arrive meanwhile, and the
// answer read afterwards is whole. A soft break from a third thread ends a handed-over wait.
TEST_F(Oci, OnlyAWaitPastTheShortWindowIsHandedOverAndOnlyOnce)
{
    std::atomic<int> handovers{0};
    s->OnLongWait = [&](const std::function<void()> &wait) {
        ++handovers;
        std::thread t(wait);
        t.join();
    };
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select 41 + 1")), QStringLiteral("42"));
    s->Execute(QStringLiteral("insert into oci_t values (1, 'a')"));
    EXPECT_EQ(handovers.load(), 0);

    s->Execute(QStringLiteral("do $$ begin for i in 1..6 loop raise notice 'step %', i; perform pg_sleep(0.06); "
                              "end loop; end $$"));
    EXPECT_EQ(handovers.load(), 1);
    // Rows of many batches' worth, slow to start: one hand-over, every row there.
    auto c = s->Select(QStringLiteral("select g, repeat('x', 200), case when g = 1 then pg_sleep(0.2)::text end "
                                      "from generate_series(1, 5000) g"),
                       nullptr, 5000);
    EXPECT_EQ(handovers.load(), 2);
    EXPECT_EQ(c->RowCount(), 5000);
    EXPECT_EQ(c->AsString(0, 4999), QStringLiteral("5000"));
    c.reset();

    std::thread breaker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        s->Break();
    });
    const EOciError e = ErrorOf<EOciError>([&] { s->Execute(QStringLiteral("select pg_sleep(5)")); });
    breaker.join();
    EXPECT_TRUE(e.IsCanceled());
    EXPECT_EQ(handovers.load(), 3);
    // The transaction's earlier work outlived the cancelled statement.
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select count(*) from oci_t")), QStringLiteral("1"));
    s->OnLongWait = nullptr;
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select pg_sleep(0.1)::text || 'z'")), QStringLiteral("z"));
    EXPECT_EQ(handovers.load(), 3);
}

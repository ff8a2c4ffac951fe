// A read-only session of the layer (the read-only route's, on a standby or on the primary):
// read-only transactions, its statement limit and no temporary tables, also when forced on a
// service whose params another layer makes; a write there is refused as ORA-16000 in the
// user's words with the server's own; and the count of committed writes a reader elsewhere
// goes by.
#include <gtest/gtest.h>

#include "oci/oci_service.h"
#include "oci_test_service.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// Compares sessions that may only read with one that writes, against a small committed table. The
// first test asks for read-only through the connect params, the second forces it on the service
// before connecting, and both read the server's settings back to see that it took effect. The last
// test runs small pieces of work on a writing session and looks at how far its count of write
// commits moved.
QString scalarOf(TOciService &s, const QString &sql)
{
    auto c = s.Select(sql);
    EXPECT_EQ(c->RowCount(), 1) << qPrintable(sql);
    return c->RowCount() ? c->AsString(0, 0) : QString();
}

// pg_my_temp_schema() is 0 for a session that has made no temporary tables, and no relation has
// that namespace, so the count is then 0.
const QString kTempTables = QStringLiteral("select count(*) from pg_class where relnamespace = pg_my_temp_schema()");

// A table of the test's own with one row, made by a session that writes.
std::unique_ptr<TOciService> probeTable()
{
    // Whatever an earlier run left behind, the table ends with the single row 1. The commit is
    // needed for other sessions to see it, and the session is returned open so that a test can use
    // it as the writing side.
    auto s = connectOci(QStringLiteral("oci_read_only_normal"));
    s->Execute(QStringLiteral("create table if not exists oci_ro_probe (n int)"));
    s->Execute(QStringLiteral("delete from oci_ro_probe"));
    s->Execute(QStringLiteral("insert into oci_ro_probe values (1)"));
    s->Commit();
    return s;
}

} // namespace

TEST(OciReadOnly, ASessionThatOnlyReadsRefusesWritesInTheUsersWords)
{
    auto normal = probeTable();
    TOciConnectParams p = ociTestParams(QStringLiteral("oci_read_only"));
    // Both settings go into the params before Connect; the limit is in milliseconds, as the
    // "300ms" read back below shows.
    p.ReadOnly = true;
    p.StatementTimeout = 300;
    TOciService s;
    s.Connect(p);
    EXPECT_TRUE(s.ReadOnly());
    EXPECT_FALSE(s.OnStandby());
    EXPECT_EQ(scalarOf(s, QStringLiteral("select current_setting('default_transaction_read_only')")), QStringLiteral("on"));
    EXPECT_EQ(scalarOf(s, QStringLiteral("select current_setting('statement_timeout')")), QStringLiteral("300ms"));
    EXPECT_EQ(scalarOf(s, kTempTables), QStringLiteral("0"));
    EXPECT_EQ(scalarOf(s, QStringLiteral("select count(*) from oci_ro_probe")), QStringLiteral("1"));
    // A session that writes has its temporary tables.
    EXPECT_NE(scalarOf(*normal, kTempTables), QStringLiteral("0"));

    // Only the first of these would add a row. PostgreSQL also refuses creating a table and
    // locking rows with "for update" in a read-only transaction.
    const QString writes[] = {
        QStringLiteral("insert into oci_ro_probe values (2)"),
        QStringLiteral("create temp table bvx_read_only_probe (n int)"),
        QStringLiteral("select n from oci_ro_probe for update"),
    };
    for (const QString &sql : writes) {
        try {
            // With true as the last argument the statement is committed by the server itself, so a
            // write that slipped through would show in the count taken from the other session
            // below.
            s.Execute(sql, nullptr, true);
            ADD_FAILURE() << "written: " << qPrintable(sql);
        } catch (const EOciError &e) {
            EXPECT_EQ(e.OraCode(), 16000) << qPrintable(e.Message());
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("ORA-16000: Запись отклонена"))) << qPrintable(e.Message());
            // The detail is matched against the server's English wording, while the message
            // carries the layer's own.
            EXPECT_TRUE(e.Detail().contains(QLatin1String("read-only transaction"))) << qPrintable(e.Detail());
        }
    }
    EXPECT_EQ(scalarOf(*normal, QStringLiteral("select count(*) from oci_ro_probe")), QStringLiteral("1"));

    // Its limit is the server's time-out, not a break.
    try {
        // Two seconds of sleep against a limit of 300 ms; the error has to be of the timed-out
        // kind, not a cancel.
        s.Execute(QStringLiteral("select pg_sleep(2)"), nullptr, true);
        ADD_FAILURE() << "the statement limit did not hold";
    } catch (const EOciError &e) {
        EXPECT_EQ(e.Kind(), TOciErrorKind::TimedOut) << qPrintable(e.Message());
    }
}

TEST(OciReadOnly, AForcedReadOnlyHoldsForEveryLaterConnectUntilLifted)
{
    TOciService s;
    // Set before the first Connect, and the params passed below do not ask for read-only
    // themselves.
    s.SetReadOnly(true, 700);
    // The second round connects the same service again, which shows that the forced setting is not
    // used up by the first connection.
    for (int round = 0; round < 2; ++round) {
        s.Connect(ociTestParams(QStringLiteral("oci_read_only_forced")));
        EXPECT_TRUE(s.ReadOnly());
        // This reads the state of the running transaction, not the session's default as in the
        // test above.
        EXPECT_EQ(scalarOf(s, QStringLiteral("select current_setting('transaction_read_only')")), QStringLiteral("on"));
        EXPECT_EQ(scalarOf(s, QStringLiteral("select current_setting('statement_timeout')")), QStringLiteral("700ms"));
        EXPECT_EQ(scalarOf(s, kTempTables), QStringLiteral("0"));
    }
    s.SetReadOnly(false, 0);
    // The lifted setting is checked on a new connection, where temporary tables are back as well.
    s.Connect(ociTestParams(QStringLiteral("oci_read_only_lifted")));
    EXPECT_FALSE(s.ReadOnly());
    EXPECT_EQ(scalarOf(s, QStringLiteral("select current_setting('transaction_read_only')")), QStringLiteral("off"));
    EXPECT_NE(scalarOf(s, kTempTables), QStringLiteral("0"));
}

TEST(OciReadOnly, CommittedWritesAreCountedAndReadsAndRollbacksAreNot)
{
    auto s = probeTable();
    const struct {
        const char *what;
        std::function<void(TOciService &)> run;
        // How much WriteCommits() must grow over the run, not its total.
        quint64 added;
    } cases[] = {
        {"a read's own transaction", [](TOciService &x) { scalarOf(x, QStringLiteral("select count(*) from oci_ro_probe")); }, 0},
        {"a read, then commit",
         [](TOciService &x) {
             x.StartTransaction();
             scalarOf(x, QStringLiteral("select count(*) from oci_ro_probe"));
             x.Commit();
         },
         0},
        {"a write rolled back",
         [](TOciService &x) {
             x.Execute(QStringLiteral("insert into oci_ro_probe values (2)"));
             x.Rollback();
         },
         0},
        {"a write committed",
         [](TOciService &x) {
             // The order of the cases matters here: this committed 3 is the row that the next case
             // deletes.
             x.Execute(QStringLiteral("insert into oci_ro_probe values (3)"));
             x.Commit();
         },
         1},
        {"a statement the server commits itself",
         [](TOciService &x) { x.Execute(QStringLiteral("delete from oci_ro_probe where n = 3"), nullptr, true); },
         1},
    };
    for (const auto &c : cases) {
        // Taking the difference leaves out the commits of probeTable() and of earlier cases on the
        // same session.
        const quint64 before = s->WriteCommits();
        c.run(*s);
        EXPECT_EQ(s->WriteCommits() - before, c.added) << c.what;
    }
}

// The OCI-like layer's cursors: their batches, text or binary, and what a half-read cursor leaves.
#include "oci_service_fixture.h"

// Reads selects through the session s as cursors, batch by batch, and checks the typed accessors
// against values computed from the row number or against the server's own text. Select already
// brings the first batch, so its rows are read before Fetch replaces them; a loop ends when Fetch
// returns 0 or IsAllRows turns true. The admin connection works beside s: it fills tables,
// terminates the backend and sees from outside what was committed and what state the session is
// in.
TEST_F(Oci, CursorBatchesAtTheirEdges)
{
    exec(admin.get(), "create table oci_rows (id bigint, amount numeric(14,2), at timestamp(0), "
                      "data bytea, name varchar(20), flag boolean, iv interval, n int)");
    // The ids lie above 2^53, where a double skips odd integers: g = 2 gives 9007199254740995,
    // which only an integer path returns unchanged. The bytes begin with 00, so data handled as a
    // C string would come back empty.
    exec(admin.get(), "insert into oci_rows select 9007199254740993 + g, g + 0.05, "
                      "timestamp '2021-02-01 10:20:30' + g * interval '1 day', decode('00ff' || lpad(to_hex(g), 2, '0'), 'hex'), "
                      "case when g = 2 then '' else 'r' || g end, g % 2 = 0, g * interval '1 hour', g from generate_series(1, 11) g");
    // With a batch of 5: no rows, exactly one full batch, one row over, and 5 + 5 + 1; the last
    // case fits wholly in the first batch.
    struct Case {
        int rows;
        int fetch;
    } cases[] = {{0, 5}, {5, 5}, {6, 5}, {11, 5}, {11, 1000}};
    for (const Case &k : cases) {
        TOciParams p;
        p.Add(QStringLiteral("n"), TOciValue::FromInt32(k.rows));
        auto c = s->Select(QStringLiteral("select id, amount, at, data, name, flag, iv, n from oci_rows where n <= :n order by n"),
                           &p, k.fetch);
        ASSERT_EQ(c->FieldCount(), 8); // the interval is read as text, nothing shifts
        EXPECT_EQ(c->Column(6).Type, TOciType::Other);
        EXPECT_EQ(c->Column(4).Size(), 20);
        EXPECT_EQ(c->Column(1).Scale(), 2);
        EXPECT_NE(c->Column(0).TableOid, 0u);
        // Column() counts from 0, TableColumn from 1: n is the table's eighth column.
        EXPECT_EQ(c->Column(7).TableColumn, 8);
        int seen = 0;
        bool first = true;
        do {
            // The first pass skips Fetch, which would drop the batch Select brought. If a full
            // last batch does not yet show as the end, as 5 rows by 5 may not, the next Fetch
            // returns 0 and leaves here.
            if (!first && c->Fetch() == 0)
                break;
            first = false;
            for (int r = 0; r < c->RowCount(); ++r) {
                // The number runs on across batches, so a row lost, repeated or out of order makes
                // the later comparisons fail.
                const int g = ++seen;
                EXPECT_EQ(c->AsInt64(0, r), 9007199254740993LL + g) << k.rows << "/" << k.fetch;
                EXPECT_EQ(c->AsNumericText(1, r), QByteArray::number(g) + ".05");
                EXPECT_EQ(c->AsTimestamp(2, r).Date(), QDate(2021, 2, 1).addDays(g));
                EXPECT_EQ(c->AsTimestamp(2, r).Time(), QTime(10, 20, 30));
                EXPECT_EQ(c->AsBytes(3, r), QByteArray::fromHex("00ff") + char(g));
                EXPECT_EQ(c->IsNull(4, r), g == 2);
                if (g != 2) {
                    EXPECT_EQ(c->AsString(4, r), QStringLiteral("r%1").arg(g));
                }
                EXPECT_EQ(c->AsBool(5, r), g % 2 == 0);
                EXPECT_EQ(c->AsString(6, r), QStringLiteral("%1:00:00").arg(g, 2, 10, QLatin1Char('0')));
                EXPECT_EQ(c->AsInt64(7, r), g);
            }
        } while (!c->IsAllRows());
        EXPECT_EQ(seen, k.rows);
        EXPECT_TRUE(c->IsAllRows());
        // Fetching past the end is allowed and keeps returning 0.
        EXPECT_EQ(c->Fetch(), 0);
        EXPECT_FALSE(s->InTransaction()) << k.rows << "/" << k.fetch;
    }
}

// A batch bigger than the socket's buffer, taken in ahead while the one before is read: every row
// comes once and in order; a connection lost meanwhile cuts the cursor at its next fetch instead
// of ending it like a complete result.
TEST_F(Oci, ABatchTakenInAheadReadsWholeAndALostConnectionCutsIt)
{
    // Each text is 600 Cyrillic letters, 1200 bytes in UTF-8, so a batch of 2000 rows is about 2.4
    // MB and the result takes ten batches.
    const QString sql = QStringLiteral("select g, repeat(chr(1040 + g % 32), 600) from generate_series(1, 20000) g");
    auto c = s->Select(sql, nullptr, 2000);
    qint64 seen = 0;
    for (;;) {
        for (int r = 0; r < c->RowCount(); ++r) {
            // Called 32 times in a batch of 2000, between reads of its rows: taking in the next
            // batch must not disturb the current one.
            if (r % 64 == 0)
                c->ReadAhead();
            ASSERT_EQ(c->AsInt64(0, r), ++seen);
            ASSERT_EQ(c->AsString(1, r).size(), 600);
        }
        if (c->IsAllRows() || c->Fetch() == 0)
            break;
    }
    EXPECT_EQ(seen, 20000);

    c = s->Select(sql, nullptr, 2000);
    exec(admin.get(), "select pg_terminate_backend(" + std::to_string(s->SID()) + ")");
    const EOciError e = ErrorOf<EOciError>([&] {
        // After the first batch nine remain, so twenty rounds are enough to reach either the cut
        // or a false end, even if the termination takes effect a little late.
        for (int i = 0; i < 20; ++i) {
            c->ReadAhead();
            if (c->Fetch() == 0)
                break;
        }
    });
    EXPECT_EQ(e.Kind(), TOciErrorKind::LostConnection) << e.Message().toStdString();
    EXPECT_FALSE(c->IsAllRows());
}

// Most values are selected in pairs, the value and then its cast to text, so the server itself
// supplies the expected result for each decoded column.
TEST_F(Oci, BinaryBatchesReadLikeTheServersText)
{
    // One row a batch: the first batch comes as text, the later ones in binary.
    auto c = s->Select(QStringLiteral(
        "select n, n::text, t, t::text, t::pg_catalog.date, t::pg_catalog.date::text, t::time, t::time::text, "
        "f, f::text, i2, i8, '01.02.2021 10:11:12'::date from (values "
        "(0::numeric, timestamp '2000-01-01 00:00:00', 0::float8, 0::int2, 0::int8), "
        "(-0.001, '1999-12-31 23:59:59.999999', -1.5e-300, -32768, -9223372036854775808), "
        "(12345678901234567890.123456789, '1900-01-01 00:00:00', 1e300, 32767, 9223372036854775807), "
        "(10000, '3000-01-01 23:59:59', 0.1, 1, 1), (0.0001, '1970-01-01 12:00:00.5', 'NaN', 2, 2), "
        "(1e-20, '2024-02-29 01:02:03', '-Infinity', 3, 3), ('NaN', '2020-06-15 10:00:00', 3.0, 4, 4), "
        "(99999999.99, '1815-06-18 00:00:00', 2.5, 5, 5), (-12.30, '2000-01-02 00:00:00', 7, 6, 6)"
        ") v(n, t, f, i2, i8)"), nullptr, 1);
    EXPECT_EQ(c->Column(12).Type, TOciType::Timestamp); // orafce's date is a domain over timestamp
    int row = 0;
    do {
        ASSERT_EQ(c->RowCount(), 1);
        const QByteArray where = "row " + QByteArray::number(row);
        EXPECT_EQ(c->AsNumericText(0, 0), c->AsString(1, 0).toUtf8()) << where.constData();
        // Timestamp, date and time, each with its text in the next column. 1999-12-31
        // 23:59:59.999999 is -1 in the server's binary form, which counts microseconds from
        // 2000-01-01, so signs matter here.
        for (int col : {2, 4, 6}) {
            TOciTimestamp expected;
            const QByteArray text = c->AsString(col + 1, 0).toUtf8();
            ASSERT_TRUE(TOciTimestamp::FromIsoText(text.constData(), text.size(), expected)) << text.constData();
            EXPECT_EQ(c->AsTimestamp(col, 0).usec, expected.usec) << where.constData() << " col " << col;
        }
        const double f = c->AsFloat(8, 0);
        const QString ft = c->AsString(9, 0);
        // NaN equals nothing, itself included, so it needs its own test.
        if (ft == QLatin1String("NaN"))
            EXPECT_TRUE(std::isnan(f));
        else
            EXPECT_EQ(f, TOciValue::FromUtf8(ft.toUtf8()).AsFloat()) << where.constData();
        // The unqualified date keeps its time of day, which is why the plain date above is written
        // pg_catalog.date.
        EXPECT_EQ(c->AsTimestamp(12, 0).ToIsoText(), QByteArray("2021-02-01 10:11:12"));
        ++row;
    } while (c->Fetch() > 0);
    EXPECT_EQ(row, 9);
    // Two rows at one a batch: the smallest integers arrive as text, the largest in binary.
    auto ints = s->Select(QStringLiteral("select i2, i8 from (values ('-32768'::int2, '-9223372036854775808'::int8), "
                                         "(32767::int2, 9223372036854775807::int8)) v(i2, i8)"), nullptr, 1);
    EXPECT_EQ(ints->AsInt64(0, 0), -32768);
    EXPECT_EQ(ints->AsInt64(1, 0), std::numeric_limits<qint64>::min());
    ASSERT_EQ(ints->Fetch(), 1);
    EXPECT_EQ(ints->AsInt64(0, 0), 32767);
    EXPECT_EQ(ints->AsInt64(1, 0), std::numeric_limits<qint64>::max());
}

TEST_F(Oci, CursorSurvivesACommitWhileOtherStatementsRun)
{
    exec(admin.get(), "insert into oci_t select g, 'n' || g from generate_series(1, 10) g");
    auto c = s->Select(QStringLiteral("select id from oci_t order by id"), nullptr, 3);
    EXPECT_EQ(c->RowCount(), 3);
    s->Execute(QStringLiteral("insert into oci_t values (100, 'late')"));
    s->Commit();
    // The first batch is read only after the insert and commit, so its rows must outlive both.
    std::vector<qint64> ids;
    for (int r = 0; r < c->RowCount(); ++r)
        ids.push_back(c->AsInt64(0, r));
    while (c->Fetch() > 0)
        for (int r = 0; r < c->RowCount(); ++r)
            ids.push_back(c->AsInt64(0, r));
    EXPECT_EQ(ids.size(), 10u); // the row inserted later is not part of the select
    EXPECT_EQ(ids.back(), 10);
    EXPECT_EQ(scalar(admin.get(), "select name from oci_t where id = 100"), "late");
}

// A read whose rows are fetched later holds no transaction meanwhile; a unit of work keeps its
// own transaction around its reads.
TEST_F(Oci, AReadLeftHalfFetchedLeavesTheSessionIdle)
{
    exec(admin.get(), "insert into oci_t select g, 'n' || g from generate_series(1, 10) g");
    const std::string pid = scalarOf(*s, QStringLiteral("select pg_backend_pid()")).toStdString();
    // The commit of a read goes to the server ahead of the next batch: its end is waited for.
    const auto state = [&] {
        // Polls for up to 100 rounds with 20 ms pauses, about two seconds, and returns the last
        // state seen, so a failed comparison shows it.
        std::string st;
        for (int i = 0; i < 100; ++i) {
            st = scalar(admin.get(), "select state from pg_stat_activity where pid = " + pid);
            if (st == "idle")
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return st;
    };
    auto c = s->Select(QStringLiteral("select id from oci_t order by id"), nullptr, 3);
    // A second cursor opens and reads on the same session while c still has seven rows to come.
    auto one = s->Select(QStringLiteral("select name from oci_t where id = 1"), nullptr, 1);
    EXPECT_EQ(one->AsString(0, 0), QStringLiteral("n1"));
    EXPECT_FALSE(s->InTransaction());
    EXPECT_EQ(state(), "idle");
    // The rows are still all there, and a write begins a transaction that reads see.
    s->Execute(QStringLiteral("insert into oci_t values (100, 'late')"));
    EXPECT_TRUE(s->InTransaction());
    EXPECT_EQ(scalar(admin.get(), "select state from pg_stat_activity where pid = " + pid), "idle in transaction");
    auto inside = s->Select(QStringLiteral("select count(*) from oci_t"), nullptr, 1);
    // Ten rows plus the session's own uncommitted one.
    EXPECT_EQ(inside->AsInt64(0, 0), 11);
    int seen = c->RowCount();
    while (c->Fetch() > 0)
        seen += c->RowCount();
    // c still gives its ten rows: its select ran before the insert. Reading it to the end must not
    // close the transaction the write began.
    EXPECT_EQ(seen, 10);
    EXPECT_TRUE(s->InTransaction());
    s->Rollback();
    EXPECT_EQ(state(), "idle");
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_t"), "10");
}

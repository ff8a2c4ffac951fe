// The OCI-like layer against the test cluster.
#include <gtest/gtest.h>

#include "error_text.h"
#include "oci/oci_service.h"
#include "oci_test_service.h"
#include "testdb.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using namespace bvxtest;

namespace {

QString scalarOf(TOciService &s, const QString &sql, const TOciParams *params = nullptr)
{
    auto c = s.Select(sql, params);
    EXPECT_GE(c->RowCount(), 1) << qPrintable(sql);
    return c->RowCount() ? c->AsString(0, 0) : QString();
}

class Oci : public ::testing::Test
{
protected:
    void SetUp() override
    {
        admin = connectTestDb();
        exec(admin.get(), "drop table if exists oci_t; create table oci_t (id int primary key, name text)");
        s = connectOci(QStringLiteral("oci-test"));
    }
    PGconnPtr admin;
    std::unique_ptr<TOciService> s;
};

} // namespace

TEST_F(Oci, ConnectAppliesTheSessionSettingsAndTemporaryTables)
{
    exec(admin.get(), "insert into brovix.bvx_temp_table_defs (table_name, columns) "
                      "values ('oci_tmp', 'x int') on conflict do nothing");
    TOciService t;
    t.Connect(ociTestParams(QStringLiteral("oci-test")));
    EXPECT_EQ(scalarOf(t, QStringLiteral("select current_setting('search_path')")), QStringLiteral("brovix, oracle, pg_catalog, public"));
    EXPECT_EQ(scalarOf(t, QStringLiteral("select current_setting('datestyle')")), QStringLiteral("ISO, DMY"));
    EXPECT_EQ(scalarOf(t, QStringLiteral("select current_setting('standard_conforming_strings')")), QStringLiteral("on"));
    EXPECT_EQ(scalarOf(t, QStringLiteral("select current_setting('client_encoding')")), QStringLiteral("UTF8"));
    EXPECT_EQ(scalarOf(t, QStringLiteral("select current_setting('jit')")), QStringLiteral("off"));
    EXPECT_EQ(scalarOf(t, QStringLiteral("select current_setting('application_name')")), QStringLiteral("oci-test"));
    EXPECT_EQ(scalarOf(t, QStringLiteral("select count(*) from pg_temp.oci_tmp")), QStringLiteral("0"));
    EXPECT_GT(t.SID(), 0);
    EXPECT_GT(t.Serial(), 0);
    EXPECT_EQ(t.SessionSchema(), QStringLiteral("brovix"));
    EXPECT_FALSE(t.InTransaction()); // the select's own read transaction is over
    t.Disconnect();
    EXPECT_FALSE(t.Connected());
    EXPECT_EQ(ErrorOf<EOciError>([&] { t.Execute(QStringLiteral("select 1")); }).OraCode(), 3114);
}

// The session's time limits are asked of the server, never sent with the start (a staff login
// may not set them itself), and a staff login's stay within its role's.
TEST_F(Oci, TimeLimitsAreTheServersToGiveWithinTheLogins)
{
    exec(admin.get(), "drop role if exists oci_limited; create role oci_limited login password 'right' in role brovix_staff; "
                      "alter role oci_limited set lock_timeout = '30s'; alter role oci_limited set statement_timeout = '5min'");
    TOciConnectParams p = ociTestParams(QStringLiteral("oci-test"));
    p.User = QStringLiteral("oci_limited");
    p.Password = QStringLiteral("right");
    struct Case {
        int lockMs, statementMs;
        const char *lock, *statement;
    };
    for (const Case &c : {Case{2000, 1500, "2s", "1500ms"}, Case{60000, 600000, "30s", "5min"}}) {
        SCOPED_TRACE(c.lock);
        p.LockTimeout = c.lockMs;
        p.StatementTimeout = c.statementMs;
        TOciService t;
        t.Connect(p);
        auto r = t.Select(QStringLiteral("select current_setting('lock_timeout'), current_setting('statement_timeout'), "
                                         "(select string_agg(source, ',' order by name) from pg_settings "
                                         "where name in ('lock_timeout', 'statement_timeout'))"));
        ASSERT_EQ(r->RowCount(), 1);
        EXPECT_EQ(r->AsString(0, 0), QString::fromLatin1(c.lock));
        EXPECT_EQ(r->AsString(1, 0), QString::fromLatin1(c.statement));
        EXPECT_EQ(r->AsString(2, 0), QStringLiteral("session,session"));
        t.Disconnect();
    }
    exec(admin.get(), "drop role oci_limited");
}

TEST_F(Oci, PasswordLoginsAndPasswordChange)
{
    // The layer's own password change (ALTER ROLE) is the road of a database without
    // bvx_user.change_password: a staff login takes that routine, so the login is no staff member.
    exec(admin.get(), "drop role if exists oci_clerk; create role oci_clerk login password 'right'; "
                      "grant usage on schema brovix to oci_clerk; "
                      "grant execute on procedure brovix.bvx_create_temp_tables() to oci_clerk");
    TOciConnectParams p = ociTestParams(QStringLiteral("oci-test"));
    p.User = QStringLiteral("oci_clerk");
    p.Password = QStringLiteral("wrong");
    TOciService t;
    const EOciError e = ErrorOf<EOciError>([&] { t.Connect(p); });
    EXPECT_EQ(e.Kind(), TOciErrorKind::InvalidLogin);
    EXPECT_EQ(e.OraCode(), 1017);
    EXPECT_FALSE(t.Connected());

    p.Password = QStringLiteral("right");
    t.Connect(p);
    EXPECT_EQ(t.SessionUser(), QStringLiteral("oci_clerk"));
    EXPECT_EQ(ErrorOf<EOciError>([&] { t.ChangePassword(QStringLiteral("not it"), QStringLiteral("new")); }).Kind(),
              TOciErrorKind::InvalidLogin);
    t.ChangePassword(QStringLiteral("right"), QStringLiteral("new one"));
    p.Password = QStringLiteral("new one");
    TOciService u;
    u.Connect(p);
    EXPECT_TRUE(u.Connected());
    u.Disconnect();
    t.Disconnect();
    // The role is the cluster's: its drop meets the other tests' grants and may lose a deadlock;
    // it is tried again then.
    for (int attempt = 0;; ++attempt) {
        PGresult *r = PQexec(admin.get(), "drop owned by oci_clerk; drop role oci_clerk");
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        const bool deadlock = state && std::string(state) == "40P01";
        const std::string msg = PQresultErrorMessage(r);
        PQclear(r);
        if (ok)
            break;
        ASSERT_TRUE(deadlock && attempt < 5) << msg;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

TEST_F(Oci, BindsAreTypedAndTheEmptyStringIsNull)
{
    TOciParams p;
    p.Add(QStringLiteral("Id"), TOciValue::FromInt64(4611686018427387905LL)); // 2^62 + 1
    p.Add(QStringLiteral("n"), TOciValue::FromNumeric("12345678901234567.89"));
    p.Add(QStringLiteral("e"), TOciValue::FromText(QString()));
    p.Add(QStringLiteral("t"), TOciValue::FromText(QStringLiteral("Абонент: 'x'")));
    p.Add(QStringLiteral("d"), TOciValue::FromTimestamp(TOciTimestamp::FromParts(2020, 12, 31, 23, 59, 59)));
    auto c = s->Select(QStringLiteral(
        "select :id + 0, :ID::text, :n * 1, :e is null, ':id' || :t, :d, :d::pg_catalog.date -- :x\n from dual"), &p);
    ASSERT_EQ(c->RowCount(), 1);
    EXPECT_EQ(c->AsInt64(0, 0), 4611686018427387905LL);
    EXPECT_EQ(c->AsString(1, 0), QStringLiteral("4611686018427387905"));
    EXPECT_EQ(c->AsNumericText(2, 0), QByteArray("12345678901234567.89"));
    EXPECT_TRUE(c->AsBool(3, 0));
    EXPECT_EQ(c->AsString(4, 0), QStringLiteral(":idАбонент: 'x'"));
    EXPECT_EQ(c->AsTimestamp(5, 0).ToIsoText(), QByteArray("2020-12-31 23:59:59"));
    EXPECT_EQ(c->AsTimestamp(6, 0).ToIsoText(), QByteArray("2020-12-31 00:00:00"));

    // A text value where nothing gives its type travels as text.
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select :t a from dual"), &p), QStringLiteral("Абонент: 'x'"));
    TOciParams q;
    q.Add(QStringLiteral("x"), TOciValue::Null(TOciValueType::Int64), TOciDirection::Out);
    q.Add(QStringLiteral("t"), TOciValue::FromText(QStringLiteral("abc")));
    s->Execute(QStringLiteral("begin :x := length(:t || :t); end;"), &q);
    EXPECT_EQ(q.Find(QStringLiteral("x"))->Value.AsInt64(), 6);
    QStringList debug;
    s->OnDebugMessage = [&](const QString &m) { debug << m; };
    s->Execute(QStringLiteral("do $$ begin raise notice 'hello'; end $$"), &q);
    EXPECT_TRUE(debug.contains(QStringLiteral("NOTICE:  hello"))) << qPrintable(debug.join('|'));
    EXPECT_TRUE(debug.contains(QStringLiteral("HINT: bind param :x is not used"))) << qPrintable(debug.join('|'));

    // A name the statement needs and nobody gave.
    const EOciError e = ErrorOf<EOciError>([&] { s->Select(QStringLiteral("select :missing from dual"), &p); });
    EXPECT_EQ(e.Kind(), TOciErrorKind::InvalidParameters);
    EXPECT_EQ(e.OraCode(), 1008);
}

TEST_F(Oci, CursorBatchesAtTheirEdges)
{
    exec(admin.get(), "create table oci_rows (id bigint, amount numeric(14,2), at timestamp(0), "
                      "data bytea, name varchar(20), flag boolean, iv interval, n int)");
    exec(admin.get(), "insert into oci_rows select 9007199254740993 + g, g + 0.05, "
                      "timestamp '2021-02-01 10:20:30' + g * interval '1 day', decode('00ff' || lpad(to_hex(g), 2, '0'), 'hex'), "
                      "case when g = 2 then '' else 'r' || g end, g % 2 = 0, g * interval '1 hour', g from generate_series(1, 11) g");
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
        EXPECT_EQ(c->Column(7).TableColumn, 8);
        int seen = 0;
        bool first = true;
        do {
            if (!first && c->Fetch() == 0)
                break;
            first = false;
            for (int r = 0; r < c->RowCount(); ++r) {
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
        EXPECT_EQ(c->Fetch(), 0);
        EXPECT_FALSE(s->InTransaction()) << k.rows << "/" << k.fetch;
    }
}

// A batch bigger than the socket's buffer, taken in ahead while the one before is read: every row
// comes once and in order; a connection lost meanwhile cuts the cursor at its next fetch instead
// of ending it like a complete result.
TEST_F(Oci, ABatchTakenInAheadReadsWholeAndALostConnectionCutsIt)
{
    const QString sql = QStringLiteral("select g, repeat(chr(1040 + g % 32), 600) from generate_series(1, 20000) g");
    auto c = s->Select(sql, nullptr, 2000);
    qint64 seen = 0;
    for (;;) {
        for (int r = 0; r < c->RowCount(); ++r) {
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
        for (int i = 0; i < 20; ++i) {
            c->ReadAhead();
            if (c->Fetch() == 0)
                break;
        }
    });
    EXPECT_EQ(e.Kind(), TOciErrorKind::LostConnection) << e.Message().toStdString();
    EXPECT_FALSE(c->IsAllRows());
}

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
        for (int col : {2, 4, 6}) {
            TOciTimestamp expected;
            const QByteArray text = c->AsString(col + 1, 0).toUtf8();
            ASSERT_TRUE(TOciTimestamp::FromIsoText(text.constData(), text.size(), expected)) << text.constData();
            EXPECT_EQ(c->AsTimestamp(col, 0).usec, expected.usec) << where.constData() << " col " << col;
        }
        const double f = c->AsFloat(8, 0);
        const QString ft = c->AsString(9, 0);
        if (ft == QLatin1String("NaN"))
            EXPECT_TRUE(std::isnan(f));
        else
            EXPECT_EQ(f, TOciValue::FromUtf8(ft.toUtf8()).AsFloat()) << where.constData();
        EXPECT_EQ(c->AsTimestamp(12, 0).ToIsoText(), QByteArray("2021-02-01 10:11:12"));
        ++row;
    } while (c->Fetch() > 0);
    EXPECT_EQ(row, 9);
    auto ints = s->Select(QStringLiteral("select i2, i8 from (values ('-32768'::int2, '-9223372036854775808'::int8), "
                                         "(32767::int2, 9223372036854775807::int8)) v(i2, i8)"), nullptr, 1);
    EXPECT_EQ(ints->AsInt64(0, 0), -32768);
    EXPECT_EQ(ints->AsInt64(1, 0), std::numeric_limits<qint64>::min());
    ASSERT_EQ(ints->Fetch(), 1);
    EXPECT_EQ(ints->AsInt64(0, 0), 32767);
    EXPECT_EQ(ints->AsInt64(1, 0), std::numeric_limits<qint64>::max());
}

TEST_F(Oci, DatesBeyondTheTimestampsAreInfinityOrRaise)
{
    // The first batch comes as text, the later ones in binary; infinity reads the same in both.
    for (const char *first : {"'2021-02-01'", "'5874897-12-31'"}) {
        auto c = s->Select(QStringLiteral("select d from (values (1, %1::pg_catalog.date), (2, 'infinity'), "
                                          "(3, '-infinity'), (4, '5874897-12-31'), (5, '4713-01-01 BC')) v(k, d) "
                                          "order by k").arg(QLatin1String(first)),
                           nullptr, 1);
        if (first[1] == '2')
            EXPECT_EQ(c->AsTimestamp(0, 0).ToIsoText(), QByteArray("2021-02-01 00:00:00"));
        else
            EXPECT_THROW(c->AsTimestamp(0, 0), EOciError);
        ASSERT_EQ(c->Fetch(), 1);
        EXPECT_EQ(c->AsTimestamp(0, 0).usec, std::numeric_limits<qint64>::max());
        ASSERT_EQ(c->Fetch(), 1);
        EXPECT_EQ(c->AsTimestamp(0, 0).usec, std::numeric_limits<qint64>::min());
        ASSERT_EQ(c->Fetch(), 1);
        EXPECT_THROW(c->AsTimestamp(0, 0), EOciError);
        ASSERT_EQ(c->Fetch(), 1);
        EXPECT_EQ(c->AsTimestamp(0, 0).ToIsoText(), QByteArray("4713-01-01 00:00:00 BC"));
    }
    TOciTimestamp t;
    EXPECT_FALSE(TOciTimestamp::FromIsoText("999999999-01-01", 15, t));
    // Read back and bound again, the infinite timestamps stay infinite.
    for (const qint64 usec : {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}) {
        const TOciTimestamp inf{usec};
        TOciParams p;
        p.Add(QStringLiteral("t"), TOciValue::FromTimestamp(inf));
        auto c = s->Select(QStringLiteral("select :t::timestamp::text from dual"), &p);
        EXPECT_EQ(c->AsString(0, 0), usec > 0 ? QStringLiteral("infinity") : QStringLiteral("-infinity"));
        // Their time of day, worked out without leaving 64 bits.
        EXPECT_EQ(inf.Time(), QTime(usec > 0 ? 4 : 19, usec > 0 ? 0 : 59, usec > 0 ? 54 : 5, usec > 0 ? 775 : 224));
    }
}

TEST_F(Oci, FloatsThatNoIntegerHoldsRaiseWhenReadAsIntegers)
{
    // The first batch comes as text, the later ones in binary: both readings are checked.
    auto c = s->Select(QStringLiteral("select f from (values (1, -7.9::float8), (2, 'NaN'), (3, 'Infinity'), "
                                      "(4, '-Infinity'), (5, 1e19), (6, -1e300), (7, 9.1e18)) v(k, f) order by k"),
                       nullptr, 1);
    EXPECT_EQ(c->AsInt64(0, 0), -7);
    for (const char *what : {"NaN", "Infinity", "-Infinity", "1e19", "-1e300"}) {
        ASSERT_EQ(c->Fetch(), 1) << what;
        EXPECT_THROW(c->AsInt64(0, 0), EOciError) << what;
        EXPECT_THROW(c->AsValue(0, 0).AsInt64(), EOciError) << what;
    }
    ASSERT_EQ(c->Fetch(), 1);
    EXPECT_EQ(c->AsInt64(0, 0), qint64(9.1e18));
    for (const char *text : {"NaN", "1e300"})
        EXPECT_THROW((TOciCell{text, int(strlen(text)), TOciType::Float8, false}.AsInt64()), EOciError) << text;
}

TEST_F(Oci, CursorSurvivesACommitWhileOtherStatementsRun)
{
    exec(admin.get(), "insert into oci_t select g, 'n' || g from generate_series(1, 10) g");
    auto c = s->Select(QStringLiteral("select id from oci_t order by id"), nullptr, 3);
    EXPECT_EQ(c->RowCount(), 3);
    s->Execute(QStringLiteral("insert into oci_t values (100, 'late')"));
    s->Commit();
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
    auto one = s->Select(QStringLiteral("select name from oci_t where id = 1"), nullptr, 1);
    EXPECT_EQ(one->AsString(0, 0), QStringLiteral("n1"));
    EXPECT_FALSE(s->InTransaction());
    EXPECT_EQ(state(), "idle");
    // The rows are still all there, and a write begins a transaction that reads see.
    s->Execute(QStringLiteral("insert into oci_t values (100, 'late')"));
    EXPECT_TRUE(s->InTransaction());
    EXPECT_EQ(scalar(admin.get(), "select state from pg_stat_activity where pid = " + pid), "idle in transaction");
    auto inside = s->Select(QStringLiteral("select count(*) from oci_t"), nullptr, 1);
    EXPECT_EQ(inside->AsInt64(0, 0), 11);
    int seen = c->RowCount();
    while (c->Fetch() > 0)
        seen += c->RowCount();
    EXPECT_EQ(seen, 10);
    EXPECT_TRUE(s->InTransaction());
    s->Rollback();
    EXPECT_EQ(state(), "idle");
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_t"), "10");
}

TEST_F(Oci, ImplicitTransactionSeenFromAnotherSession)
{
    EXPECT_EQ(s->Execute(QStringLiteral("select 1 from generate_series(1, 3)")), 3);
    EXPECT_FALSE(s->InTransaction()); // a select needs none
    EXPECT_EQ(s->Execute(QStringLiteral("insert into oci_t values (1, 'a'), (2, 'b')")), 2);
    EXPECT_TRUE(s->InTransaction());
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_t"), "0");
    s->Commit();
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_t"), "2");
    s->Execute(QStringLiteral("delete from oci_t"));
    s->Rollback();
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_t"), "2");
    // Auto-commit of one call, and the auto-commit mode.
    s->Execute(QStringLiteral("insert into oci_t values (3, 'c')"), nullptr, true);
    EXPECT_FALSE(s->InTransaction());
    s->SetAutoCommit(true);
    s->Execute(QStringLiteral("begin insert into oci_t values (4, 'd'); insert into oci_t values (5, 'e'); end;"));
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_t"), "5");
}

TEST_F(Oci, AFailedStatementKeepsEarlierWork)
{
    s->Execute(QStringLiteral("insert into oci_t values (1, 'kept')"));
    const EOciError dup = ErrorOf<EOciError>([&] { s->Execute(QStringLiteral("insert into oci_t values (1, 'dup')")); });
    EXPECT_EQ(dup.Kind(), TOciErrorKind::UniqueViolation);
    EXPECT_TRUE(dup.Message().startsWith(QLatin1String("ORA-00001: "))) << qPrintable(dup.Message());
    // A failing block is undone as a whole, its first statement too.
    EXPECT_THROW(s->Execute(QStringLiteral("begin insert into oci_t values (2, 'x'); insert into oci_t values (1, 'y'); end;")),
                 EOciError);
    EXPECT_THROW(s->Select(QStringLiteral("select 1/0 from dual")), EOciError);
    s->Execute(QStringLiteral("insert into oci_t values (3, 'also kept')"));
    s->Commit();
    EXPECT_EQ(scalar(admin.get(), "select string_agg(id::text, ',' order by id) from oci_t"), "1,3");
}

// A savepoint the caller sets survives the statement that sets it: rolling back to it undoes only
// what came after, and a savepoint outside a transaction begins one, as on Oracle.
TEST_F(Oci, CallersSavepointsOutliveTheirStatements)
{
    s->Execute(QStringLiteral("savepoint sp_first"));
    EXPECT_TRUE(s->InTransaction());
    s->Execute(QStringLiteral("insert into oci_t values (1, 'kept')"));
    s->Execute(QStringLiteral("SAVEPOINT sp_second"));
    s->Execute(QStringLiteral("insert into oci_t values (2, 'undone')"));
    s->Execute(QStringLiteral("rollback to savepoint sp_second"));
    s->Execute(QStringLiteral("insert into oci_t values (3, 'kept')"));
    s->Execute(QStringLiteral("release savepoint sp_second"));
    s->Commit();
    EXPECT_EQ(scalar(admin.get(), "select string_agg(id::text, ',' order by id) from oci_t"), "1,3");
    // A failing statement after a savepoint leaves the savepoint usable.
    s->Execute(QStringLiteral("insert into oci_t values (4, 'kept')"));
    s->Execute(QStringLiteral("savepoint sp_third"));
    s->Execute(QStringLiteral("insert into oci_t values (5, 'undone')"));
    EXPECT_THROW(s->Execute(QStringLiteral("insert into oci_t values (1, 'dup')")), EOciError);
    s->Execute(QStringLiteral("rollback to sp_third"));
    s->Commit();
    EXPECT_EQ(scalar(admin.get(), "select string_agg(id::text, ',' order by id) from oci_t"), "1,3,4");
    // Any case and spacing, and the WORK form.
    s->Execute(QStringLiteral("  Savepoint\tsp_fourth"));
    s->Execute(QStringLiteral("insert into oci_t values (6, 'undone')"));
    s->Execute(QStringLiteral("ROLLBACK  Work\n TO sp_fourth"));
    s->Commit();
    EXPECT_EQ(scalar(admin.get(), "select string_agg(id::text, ',' order by id) from oci_t"), "1,3,4");
}

TEST_F(Oci, BlockForms)
{
    exec(admin.get(), "drop schema if exists oci_pkg cascade; create schema oci_pkg;"
                      "create procedure oci_pkg.add(a int, b int, inout total int, out label text) language plpgsql as "
                      "$$ begin total := a + b + coalesce(total, 0); label := 'sum'; end $$;"
                      "create function oci_pkg.twice(x int) returns int language sql as 'select x * 2';"
                      "create function oci_pkg.answer() returns int language sql as 'select 42';"
                      "create table oci_log (m text)");
    TOciParams p;
    p.Add(QStringLiteral("a"), TOciValue::FromInt32(2));
    p.Add(QStringLiteral("t"), TOciValue::FromInt32(10), TOciDirection::InOut);
    p.Add(QStringLiteral("l"), TOciValue::Null(TOciValueType::Text), TOciDirection::Out);
    p.Add(QStringLiteral("x"), TOciValue::Null(TOciValueType::Int64), TOciDirection::Out);
    s->Execute(QStringLiteral("begin oci_pkg.add(:a, 3, :t, :l); :x := oci_pkg.twice(:t); end;"), &p);
    EXPECT_EQ(p.Find(QStringLiteral("t"))->Value.AsInt64(), 15);
    EXPECT_EQ(p.Find(QStringLiteral("l"))->Value.AsString(), QStringLiteral("sum"));
    EXPECT_EQ(p.Find(QStringLiteral("x"))->Value.Type(), TOciValueType::Int64);
    EXPECT_EQ(p.Find(QStringLiteral("x"))->Value.AsInt64(), 30);

    // SELECT INTO and RETURNING INTO, and their row-count errors.
    TOciParams into;
    into.Add(QStringLiteral("1"), TOciValue::Null(TOciValueType::Int64), TOciDirection::Out);
    into.Add(QStringLiteral("2"), TOciValue::Null(TOciValueType::Text), TOciDirection::Out);
    into.Add(QStringLiteral("3"), TOciValue::FromInt32(2));
    s->Execute(QStringLiteral("begin select g * 10, 'row' || g into :1, :2 from generate_series(1, 3) g where g = :3; end;"), &into);
    EXPECT_EQ(into.Find(QStringLiteral("1"))->Value.AsInt64(), 20);
    EXPECT_EQ(into.Find(QStringLiteral("2"))->Value.AsString(), QStringLiteral("row2"));
    EXPECT_EQ(ErrorOf<EOciError>([&] { s->Execute(QStringLiteral("begin select g into :1 from generate_series(1, 3) g where g >= :3; end;"), &into); }).OraCode(),
              1422);
    const EOciError none = ErrorOf<EOciError>([&] {
        s->Execute(QStringLiteral("begin insert into oci_log values ('gone'); select g into :1 from generate_series(1, 3) g where g > 5; end;"), &into);
    });
    EXPECT_EQ(none.Kind(), TOciErrorKind::NoDataFound);
    s->Execute(QStringLiteral("insert into oci_log values ('ret') returning upper(m) into :2"), &into);
    EXPECT_EQ(into.Find(QStringLiteral("2"))->Value.AsString(), QStringLiteral("RET"));
    s->Rollback();

    // The connection's own fixed texts.
    s->Execute(QStringLiteral("begin null; end;"));
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select oci_pkg.answer a from dual")), QStringLiteral("42"));
    s->Execute(QStringLiteral("begin oci_pkg.vars_are_settings := 'on'; end;"));
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select oci_pkg.vars_are_settings a from dual")), QStringLiteral("on"));
    EXPECT_EQ(ErrorOf<EOciError>([&] { s->Execute(QStringLiteral("begin oci_pkg.nothing_like_it; end;")); }).Kind(),
              TOciErrorKind::InvalidParameters);

    // A commit inside a block keeps what came before it, whatever follows.
    EXPECT_THROW(s->Execute(QStringLiteral("begin insert into oci_log values ('one'); commit; insert into oci_log values (1/0); end;")),
                 EOciError);
    // An autonomous block commits on its side session while the main transaction rolls back.
    s->Execute(QStringLiteral("insert into oci_log values ('main')"));
    TOciParams m;
    m.Add(QStringLiteral("m"), TOciValue::FromText(QStringLiteral("side")));
    s->Execute(QStringLiteral("declare pragma autonomous_transaction; begin insert into oci_log values (:m); commit; end;"), &m);
    s->Rollback();
    EXPECT_EQ(scalar(admin.get(), "select string_agg(m, ',' order by m) from oci_log"), "one,side");
}

TEST_F(Oci, DescribeTablesRoutinesAndPackages)
{
    exec(admin.get(), "drop schema if exists oci_desc cascade; create schema oci_desc;"
                      "create table oci_desc.t (id bigint not null, name varchar(30), d date, amount numeric(12,2));"
                      "create view oci_desc.v as select id, name from oci_desc.t;"
                      "create procedure oci_desc.p(a int, inout b text, out c numeric, d int default 1) language plpgsql as $$ begin end $$;"
                      "create function oci_desc.f(x int) returns text language sql as 'select x::text';"
                      "create function oci_desc.f(x text, y text) returns text language sql as 'select x || y';");
    const TOciDescription t = s->Describe(QStringLiteral("OCI_DESC.T"));
    ASSERT_EQ(t.Kind, TOciObjectKind::Table);
    ASSERT_EQ(t.Columns.size(), 4u);
    EXPECT_EQ(t.Columns[0].Type, TOciType::Int64);
    EXPECT_FALSE(t.Nullable[0]);
    EXPECT_TRUE(t.Nullable[1]);
    EXPECT_EQ(t.Columns[1].Size(), 30);
    EXPECT_EQ(t.Columns[2].Type, TOciType::Timestamp); // orafce's date
    EXPECT_EQ(t.Columns[3].Scale(), 2);
    EXPECT_EQ(s->Describe(QStringLiteral("oci_desc.v")).Kind, TOciObjectKind::View);
    EXPECT_EQ(s->Describe(QStringLiteral("oci_t")).Kind, TOciObjectKind::Table); // through the search path

    const TOciDescription p = s->Describe(QStringLiteral("owner.oci_desc.p"));
    ASSERT_EQ(p.Kind, TOciObjectKind::Procedure);
    ASSERT_EQ(p.Routines.size(), 1u);
    const auto &args = p.Routines[0].Arguments;
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[1].Name, QStringLiteral("b"));
    EXPECT_EQ(args[1].Direction, TOciDirection::InOut);
    EXPECT_EQ(args[2].Direction, TOciDirection::Out);
    EXPECT_FALSE(args[0].HasDefault);
    EXPECT_TRUE(args[3].HasDefault);
    EXPECT_EQ(s->Describe(QStringLiteral("oci_desc.f")).Routines.size(), 2u); // overloads

    const TOciDescription pkg = s->Describe(QStringLiteral("oci_desc"));
    EXPECT_EQ(pkg.Kind, TOciObjectKind::Package);
    EXPECT_EQ(pkg.Routines.size(), 3u);
    for (const char *missing : {"oci_desc.nothing", "no_such_thing", "a;b", "oci_desc.t.x.y"})
        EXPECT_EQ(s->Describe(QString::fromLatin1(missing)).Kind, TOciObjectKind::None) << missing;
}

TEST_F(Oci, Sequences)
{
    exec(admin.get(), "drop sequence if exists oci_seq; create sequence oci_seq start 7");
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select oci_seq.NEXTVAL from dual")), QStringLiteral("7"));
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select oci_seq.nextval from dual")), QStringLiteral("8"));
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select oci_seq.CURRVAL from dual")), QStringLiteral("8"));
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select brovix.oci_seq.nextval from dual")), QStringLiteral("9"));
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select sysdate is not null and sysdate() = sysdate from dual")),
              QStringLiteral("1"));
}

TEST_F(Oci, LargeObjectsRoundTrip)
{
    exec(admin.get(), "create table oci_lob (id int, b bytea, c text)");
    QByteArray blob(1536 * 1024 + 3, '\0');
    for (int i = 0; i < blob.size(); ++i)
        blob[i] = char(i % 251 == 0 ? 0 : i * 7);
    QString clob;
    while (clob.size() < 1100 * 1024)
        clob += QStringLiteral("Абонентская плата \u20ac ");
    struct Case {
        int id;
        QByteArray b;
        QString c;
    } cases[] = {{1, blob, clob}, {2, QByteArray("", 0), QString()}, {3, QByteArray("\0\0\0", 3), QStringLiteral("x")}};
    for (const Case &k : cases) {
        TOciParams p;
        p.Add(QStringLiteral("1"), TOciValue::FromInt32(k.id));
        p.Add(QStringLiteral("2"), TOciValue::FromBytes(k.b));
        p.Add(QStringLiteral("3"), TOciValue::FromText(k.c));
        s->Execute(QStringLiteral("insert into oci_lob values (:1, :2, :3)"), &p);
    }
    s->Commit();
    auto c = s->Select(QStringLiteral("select b, c, octet_length(b) from oci_lob order by id"), nullptr, 2);
    EXPECT_EQ(c->AsBytes(0, 0), blob);
    EXPECT_EQ(c->AsString(1, 0), clob);
    EXPECT_FALSE(c->IsNull(0, 1)); // an empty BLOB is not null
    EXPECT_EQ(c->AsBytes(0, 1).size(), 0);
    EXPECT_TRUE(c->IsNull(1, 1));  // an empty CLOB is
    ASSERT_EQ(c->Fetch(), 1);      // the second batch comes in binary
    EXPECT_EQ(c->AsBytes(0, 0), QByteArray("\0\0\0", 3));
    EXPECT_EQ(c->AsInt64(2, 0), 3);
    // A zero character cannot be stored in text; it is refused, not cut off.
    TOciParams z;
    z.Add(QStringLiteral("c"), TOciValue::FromUtf8(QByteArray("a\0b", 3)));
    EXPECT_EQ(ErrorOf<EOciError>([&] { s->Execute(QStringLiteral("insert into oci_lob (c) values (:c)"), &z); }).Kind(),
              TOciErrorKind::Layer);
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

TEST_F(Oci, ServerErrorsMapToOracleCodes)
{
    // Application error with its own text.
    const EOciError app = ErrorOf<EOciError>([&] {
        s->Execute(QStringLiteral("begin raise_application_error(-20123, 'Нет такого клиента'); end;"));
    });
    EXPECT_EQ(app.Kind(), TOciErrorKind::Application);
    EXPECT_EQ(app.OraCode(), 20123);
    EXPECT_EQ(app.Text(), QStringLiteral("Нет такого клиента"));
    EXPECT_TRUE(app.Message().startsWith(QStringLiteral("ORA-20123: Нет такого клиента")));

    // Raised inside a routine: the routine's line follows as the stack, our raising helper does not.
    exec(admin.get(), "create or replace function public.oci_check(v int) returns int language plpgsql as "
                      "$$ begin if v < 0 then perform raise_application_error(-20001, 'Отрицательное значение'); end if; return v; end $$");
    TOciParams v;
    v.Add(QStringLiteral("v"), TOciValue::FromInt32(-1));
    const EOciError nested = ErrorOf<EOciError>([&] { s->Select(QStringLiteral("select oci_check(:v) from dual"), &v); });
    EXPECT_EQ(nested.OraCode(), 20001);
    EXPECT_TRUE(nested.Message().contains(QLatin1String("\nORA-06512: at PL/pgSQL function oci_check"))) << qPrintable(nested.Message());
    EXPECT_FALSE(nested.Message().contains(QLatin1String("raise_application_error(")));

    // A row locked by another session.
    exec(admin.get(), "insert into oci_t values (1, 'x')");
    exec(admin.get(), "begin");
    exec(admin.get(), "select * from oci_t where id = 1 for update");
    const EOciError lock = ErrorOf<EOciError>([&] { s->Select(QStringLiteral("select * from oci_t where id = 1 for update nowait")); });
    EXPECT_EQ(lock.Kind(), TOciErrorKind::LockNotAvailable);
    EXPECT_TRUE(lock.Message().contains(QLatin1String("ORA-00054")));
    exec(admin.get(), "rollback");
    // The same select takes its lock once the other session let go, and holds it until commit.
    auto locked = s->Select(QStringLiteral("select * from oci_t where id = 1 for update nowait"));
    EXPECT_EQ(locked->RowCount(), 1);
    EXPECT_TRUE(s->InWriteTransaction());
    s->Rollback();

    // No data / too many rows from PL/pgSQL.
    const EOciError many = ErrorOf<EOciError>([&] {
        s->Execute(QStringLiteral("do $$ declare x int; begin select id into strict x from generate_series(1,2) id; end $$"));
    });
    EXPECT_EQ(many.OraCode(), 1422);

    // The backend killed from outside: the lost-connection case.
    s->Execute(QStringLiteral("insert into oci_t values (2, 'y')"));
    exec(admin.get(), "select pg_terminate_backend(" + std::to_string(s->SID()) + ")");
    const EOciError gone = ErrorOf<EOciError>([&] { s->Execute(QStringLiteral("select 1")); });
    EXPECT_EQ(gone.Kind(), TOciErrorKind::LostConnection);
    EXPECT_FALSE(s->Connected());
    EXPECT_NO_THROW(s->Rollback());
}

TEST_F(Oci, SoftBreakCancelsAndKeepsTheTransaction)
{
    s->Execute(QStringLiteral("insert into oci_t values (1, 'before')"));
    const auto t0 = std::chrono::steady_clock::now();
    std::atomic<bool> done{false};
    std::thread breaker([&] {
        // Until a call is running to be broken.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        while (!done && !s->Break())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    const EOciError e = ErrorOf<EOciError>([&] { s->Execute(QStringLiteral("select pg_sleep(10)")); });
    done = true;
    breaker.join();
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(e.Kind(), TOciErrorKind::Canceled);
    EXPECT_EQ(e.OraCode(), 1013);
    EXPECT_LT(secs, 5.0);
    s->Commit();
    EXPECT_EQ(scalar(admin.get(), "select name from oci_t where id = 1"), "before");
    // An autonomous block is broken on its side session.
    std::atomic<bool> sideDone{false};
    std::thread sideBreaker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        while (!sideDone && !s->Break())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    const EOciError side = ErrorOf<EOciError>([&] {
        s->Execute(QStringLiteral("declare pragma autonomous_transaction; begin perform_nothing_yet := 1; end;"));
    });
    EXPECT_EQ(side.Kind(), TOciErrorKind::Layer); // no local variables, even here
    TOciParams x;
    x.Add(QStringLiteral("x"), TOciValue::Null(TOciValueType::Text), TOciDirection::Out);
    const EOciError sideCancel = ErrorOf<EOciError>([&] {
        s->Execute(QStringLiteral("declare pragma autonomous_transaction; begin insert into oci_t values (9, 'side'); "
                                  "select pg_sleep(10) into :x; end;"), &x);
    });
    sideDone = true;
    sideBreaker.join();
    EXPECT_EQ(sideCancel.Kind(), TOciErrorKind::Canceled) << qPrintable(sideCancel.Message());
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_t where id = 9"), "0");

    // Nothing running: the break does nothing and the next call runs normally.
    EXPECT_FALSE(s->Break());
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select 5 from dual")), QStringLiteral("5"));
}

TEST_F(Oci, BreakDuringAFetchCutsTheCursor)
{
    // The first batch is quick, the second one would take ten seconds.
    auto c = s->Select(QStringLiteral("select g, case when g > 20 then pg_sleep(0.5) end from generate_series(1, 100) g"),
                       nullptr, 20);
    ASSERT_EQ(c->RowCount(), 20);
    std::atomic<bool> done{false};
    std::thread breaker([&] {
        // Until a call is running to be broken.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        while (!done && !s->Break())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    const EOciError e = ErrorOf<EOciError>([&] { c->Fetch(); });
    done = true;
    breaker.join();
    EXPECT_EQ(e.Kind(), TOciErrorKind::Canceled);
    EXPECT_FALSE(c->IsAllRows());
    EXPECT_THROW(c->Fetch(), EOciError); // never an end that looks complete
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select 6 from dual")), QStringLiteral("6"));
}

TEST_F(Oci, ForceBreakEndsABlockedCall)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::thread breaker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        s->ForceBreak();
    });
    const EOciError e = ErrorOf<EOciError>([&] { s->Execute(QStringLiteral("select pg_sleep(30)")); });
    breaker.join();
    EXPECT_EQ(e.Kind(), TOciErrorKind::LostConnection);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 10.0);
    EXPECT_FALSE(s->Connected());
}

TEST_F(Oci, ArrayBindsArePipelined)
{
    TOciParamArray a;
    a.Names = QStringList{QStringLiteral("id"), QStringLiteral("name")};
    for (int i = 1; i <= 2000; ++i)
        a.Rows.push_back({TOciValue::FromInt32(i), TOciValue::FromText(QStringLiteral("n%1").arg(i))});
    EXPECT_EQ(s->ExecuteArray(QStringLiteral("insert into oci_t values (:id, :name)"), a).Rows, 2000);
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select count(*) from oci_t")), QStringLiteral("2000"));

    // Stop at the first failing row: nothing of the call stays.
    TOciParamArray b;
    b.Names = a.Names;
    for (int i : {3001, 3002, 5, 3003})
        b.Rows.push_back({TOciValue::FromInt32(i), TOciValue::FromText(QStringLiteral("x"))});
    const EOciError e = ErrorOf<EOciError>([&] { s->ExecuteArray(QStringLiteral("insert into oci_t values (:id, :name)"), b); });
    EXPECT_EQ(e.RowIndex(), 2);
    EXPECT_EQ(e.Kind(), TOciErrorKind::UniqueViolation);
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select count(*) from oci_t where id > 3000")), QStringLiteral("0"));

    // A statement that does not even parse leaves the open transaction's earlier work alone.
    s->Execute(QStringLiteral("insert into oci_t values (4000, 'earlier')"));
    EXPECT_THROW(s->ExecuteArray(QStringLiteral("insert into oci_t valuez (:id, :name)"), b), EOciError);
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select name from oci_t where id = 4000")), QStringLiteral("earlier"));
    s->Execute(QStringLiteral("delete from oci_t where id = 4000"));

    // Collecting the failing rows of a statement that does not parse: its own error, earlier work kept.
    s->Execute(QStringLiteral("insert into oci_t values (4000, 'earlier')"));
    const EOciError unparsed =
        ErrorOf<EOciError>([&] { s->ExecuteArray(QStringLiteral("insert into oci_t valuez (:id, :name)"), b, true); });
    EXPECT_EQ(unparsed.SqlState(), "42601") << unparsed.Message().toStdString();
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select name from oci_t where id = 4000")), QStringLiteral("earlier"));
    s->Execute(QStringLiteral("delete from oci_t where id = 4000"));

    // Collect the failing rows and keep the others.
    const TOciArrayResult r = s->ExecuteArray(QStringLiteral("insert into oci_t values (:id, :name)"), b, true);
    EXPECT_EQ(r.Rows, 3);
    ASSERT_EQ(r.Errors.size(), 1u);
    EXPECT_EQ(r.Errors[0].RowIndex(), 2);
    // New keys read back row by row.
    exec(admin.get(), "create table oci_keyed (id bigserial primary key, name text)");
    TOciParamArray k;
    k.Names = QStringList{QStringLiteral("1"), QStringLiteral("2")};
    k.Directions = {TOciDirection::In, TOciDirection::Out};
    for (const char *n : {"a", "b", "c"})
        k.Rows.push_back({TOciValue::FromText(QString::fromLatin1(n)), TOciValue::Null(TOciValueType::Int64)});
    s->ExecuteArray(QStringLiteral("insert into oci_keyed (name) values (:1) returning id into :2"), k);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(k.Rows[i][1].Type(), TOciValueType::Int64);
        EXPECT_EQ(k.Rows[i][1].AsInt64(), i + 1);
    }

    // A block with one statement is pipelined the same way.
    TOciParamArray d;
    d.Names = QStringList{QStringLiteral(":ID")};
    for (int i : {1, 2, 3})
        d.Rows.push_back({TOciValue::FromInt32(i)});
    EXPECT_EQ(s->ExecuteArray(QStringLiteral("begin delete from oci_t where id = :id; end;"), d).Rows, 3);
    s->Commit();
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_t"), "2000");
}

// Long arrays go out in chunks, the next one sent before the answers to the one before are
// read: a failing row in any chunk, with another chunk behind it already sent, still stops the
// plain call at that row with nothing kept, and the collecting call at exactly the failing rows.
TEST_F(Oci, ArrayFailuresInLaterChunksStopAtTheirRows)
{
    constexpr int kRows = 1500; // three chunks
    exec(admin.get(), "insert into oci_t values (-1, 'taken')");
    const auto rowsWith = [](std::initializer_list<int> taken) {
        TOciParamArray a;
        a.Names = QStringList{QStringLiteral("id"), QStringLiteral("name")};
        for (int i = 0; i < kRows; ++i) {
            const bool clash = std::find(taken.begin(), taken.end(), i) != taken.end();
            a.Rows.push_back({TOciValue::FromInt32(clash ? -1 : i), TOciValue::FromText(QStringLiteral("n%1").arg(i))});
        }
        return a;
    };
    const QString insert = QStringLiteral("insert into oci_t values (:id, :name)");
    struct Case {
        const char *what;
        int failing;
    };
    for (const Case &c : {Case{"in the first chunk, two behind it", 100}, Case{"in the second, one behind it", 700},
                          Case{"in the last chunk", 1499}}) {
        SCOPED_TRACE(c.what);
        TOciParamArray a = rowsWith({c.failing});
        const EOciError e = ErrorOf<EOciError>([&] { s->ExecuteArray(insert, a); });
        EXPECT_EQ(e.RowIndex(), c.failing);
        EXPECT_EQ(e.Kind(), TOciErrorKind::UniqueViolation);
        EXPECT_FALSE(s->InTransaction());
        EXPECT_EQ(scalarOf(*s, QStringLiteral("select count(*) from oci_t")), QStringLiteral("1"));
    }

    // Inside an open transaction only the call's own work goes; what came before stays.
    s->Execute(QStringLiteral("insert into oci_t values (-2, 'earlier')"));
    TOciParamArray plain = rowsWith({900});
    EXPECT_EQ(ErrorOf<EOciError>([&] { s->ExecuteArray(insert, plain); }).RowIndex(), 900);
    EXPECT_TRUE(s->InTransaction());
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select count(*) from oci_t")), QStringLiteral("2"));

    // Collecting: failures in every chunk, the last row among them; each other row is kept once.
    TOciParamArray b = rowsWith({3, 511, 512, 1100, 1499});
    const TOciArrayResult r = s->ExecuteArray(insert, b, true);
    std::vector<int> failedRows;
    for (const EOciError &e : r.Errors)
        failedRows.push_back(e.RowIndex());
    EXPECT_EQ(failedRows, (std::vector<int>{3, 511, 512, 1100, 1499}));
    EXPECT_EQ(r.Rows, kRows - 5);
    ASSERT_EQ(r.RowCounts.size(), size_t(kRows));
    for (int i : {0, 4, 510, 513, 1099, 1498})
        EXPECT_EQ(r.RowCounts[size_t(i)], 1) << i;
    for (int i : failedRows)
        EXPECT_EQ(r.RowCounts[size_t(i)], 0) << i;
    s->Commit();
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_t"), std::to_string(kRows - 5 + 2));
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_t where id in (3, 511, 512, 1100, 1499)"), "0");

    // Per row, what each statement found: an update of a row that is not there counts 0.
    TOciParamArray u;
    u.Names = QStringList{QStringLiteral("id")};
    for (int id : {0, 3, 1000, 1499, 1498})
        u.Rows.push_back({TOciValue::FromInt32(id)});
    const TOciArrayResult ur = s->ExecuteArray(QStringLiteral("update oci_t set name = 'u' where id = :id"), u);
    EXPECT_EQ(ur.RowCounts, (std::vector<qint64>{1, 0, 1, 0, 1}));
    EXPECT_EQ(ur.Rows, 3);
    s->Rollback();
}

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

// The OCI-like layer against the test cluster: the session, its logins, binds and the values it reads.
#include "oci_service_fixture.h"

// Drives TOciService against a live PostgreSQL server and checks the session from both ends. The
// fixture gives a test an admin connection, which prepares roles and tables, and a connected
// service s; tests about connecting make a TOciService of their own. Values go in as named
// TOciParams and come back through a cursor whose accessors take the column first and then the row
// in the current batch. With a batch size of 1, Select delivers the first row and Fetch replaces
// it with the next, which lets a test read one value in both wire formats.
TEST_F(Oci, ConnectAppliesTheSessionSettingsAndTemporaryTables)
{
    // The definition has to be there before Connect, because the session gets its temporary tables
    // while connecting; the count of 0 on pg_temp.oci_tmp below shows the table exists and is
    // empty. The conflict clause lets the test run again on the same database.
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
    // Using a closed service raises Oracle's "not connected" code, so callers that test for 3114
    // keep working.
    EXPECT_EQ(ErrorOf<EOciError>([&] { t.Execute(QStringLiteral("select 1")); }).OraCode(), 3114);
}

// The session's time limits are asked of the server, never sent with the start (a staff login
// may not set them itself), and a staff login's stay within its role's.
TEST_F(Oci, TimeLimitsAreTheServersToGiveWithinTheLogins)
{
    // The role carries its own limits of 30 seconds and 5 minutes, the ceilings for the second
    // case below.
    exec(admin.get(), "drop role if exists oci_limited; create role oci_limited login password 'right' in role brovix_staff; "
                      "alter role oci_limited set lock_timeout = '30s'; alter role oci_limited set statement_timeout = '5min'");
    TOciConnectParams p = ociTestParams(QStringLiteral("oci-test"));
    p.User = QStringLiteral("oci_limited");
    p.Password = QStringLiteral("right");
    struct Case {
        int lockMs, statementMs;
        const char *lock, *statement;
    };
    // The first case asks for 2000 and 1500 ms, both under the role's limits, so both are granted;
    // the server prints whole seconds as 2s but has to keep 1500ms. The second asks for one minute
    // and ten minutes and is held to the role's 30s and 5min.
    for (const Case &c : {Case{2000, 1500, "2s", "1500ms"}, Case{60000, 600000, "30s", "5min"}}) {
        SCOPED_TRACE(c.lock);
        p.LockTimeout = c.lockMs;
        p.StatementTimeout = c.statementMs;
        TOciService t;
        t.Connect(p);
        // The third column tells how the limits were set: "session" means a command in the running
        // session. Limits sent in the start packet would read "client", and the role's defaults
        // left alone would read "user", so this holds even where the granted value equals the
        // role's.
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

// The login belongs to no group role, so it is granted by name the schema and the temporary table
// routine. The same service object is refused first and connected afterwards, which shows that a
// failed Connect leaves it usable.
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
    // The old password is checked although the session is already open, and a refusal leaves the
    // session working: the next change goes through on the same connection.
    EXPECT_EQ(ErrorOf<EOciError>([&] { t.ChangePassword(QStringLiteral("not it"), QStringLiteral("new")); }).Kind(),
              TOciErrorKind::InvalidLogin);
    t.ChangePassword(QStringLiteral("right"), QStringLiteral("new one"));
    p.Password = QStringLiteral("new one");
    // A second login while t is still open proves that the server itself took the new password.
    TOciService u;
    u.Connect(p);
    EXPECT_TRUE(u.Connected());
    u.Disconnect();
    t.Disconnect();
    // The role is the cluster's: its drop meets the other tests' grants and may lose a deadlock;
    // it is tried again then.
    for (int attempt = 0;; ++attempt) {
        // Dropping what the role owns also removes its grants; with those left, DROP ROLE would be
        // refused. Both commands go in one call and so form one transaction: a deadlock undoes
        // both and the retry starts from the beginning.
        PGresult *r = PQexec(admin.get(), "drop owned by oci_clerk; drop role oci_clerk");
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        // The field is null when there was no error and points into the result otherwise, so the
        // comparison and the copy of the message must come before PQclear.
        const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        const bool deadlock = state && std::string(state) == "40P01";
        const std::string msg = PQresultErrorMessage(r);
        PQclear(r);
        if (ok)
            break;
        // Attempts 0 to 4 may lose a deadlock and wait 200 ms; a sixth loss, or a different error
        // at once, ends the test with the server's message.
        ASSERT_TRUE(deadlock && attempt < 5) << msg;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

TEST_F(Oci, BindsAreTypedAndTheEmptyStringIsNull)
{
    TOciParams p;
    // A double would round this to 4611686018427387904, so the final 5 shows that the value did
    // not pass through floating point. The name is added as "Id" and found as both :id and :ID.
    p.Add(QStringLiteral("Id"), TOciValue::FromInt64(4611686018427387905LL)); // 2^62 + 1
    p.Add(QStringLiteral("n"), TOciValue::FromNumeric("12345678901234567.89"));
    p.Add(QStringLiteral("e"), TOciValue::FromText(QString()));
    p.Add(QStringLiteral("t"), TOciValue::FromText(QStringLiteral("Абонент: 'x'")));
    p.Add(QStringLiteral("d"), TOciValue::FromTimestamp(TOciTimestamp::FromParts(2020, 12, 31, 23, 59, 59)));
    // The quoted ':id' must stay text and the :x in the comment must not count as a bind, or the
    // call would fail for want of a value. The cast names pg_catalog because the search path has
    // oracle before it; the plain PostgreSQL date drops 23:59:59, hence midnight in column 6.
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
    // One bind used twice takes one value: "abc" joined to itself has length 6, which comes back
    // through the Out bind.
    s->Execute(QStringLiteral("begin :x := length(:t || :t); end;"), &q);
    EXPECT_EQ(q.Find(QStringLiteral("x"))->Value.AsInt64(), 6);
    QStringList debug;
    s->OnDebugMessage = [&](const QString &m) { debug << m; };
    // The list holds x, which this statement does not mention. A surplus bind gives a hint and the
    // statement still runs, while a missing one, as below, raises 1008.
    s->Execute(QStringLiteral("do $$ begin raise notice 'hello'; end $$"), &q);
    EXPECT_TRUE(debug.contains(QStringLiteral("NOTICE:  hello"))) << qPrintable(debug.join('|'));
    EXPECT_TRUE(debug.contains(QStringLiteral("HINT: bind param :x is not used"))) << qPrintable(debug.join('|'));

    // A name the statement needs and nobody gave.
    const EOciError e = ErrorOf<EOciError>([&] { s->Select(QStringLiteral("select :missing from dual"), &p); });
    EXPECT_EQ(e.Kind(), TOciErrorKind::InvalidParameters);
    EXPECT_EQ(e.OraCode(), 1008);
}

TEST_F(Oci, DatesBeyondTheTimestampsAreInfinityOrRaise)
{
    // The first batch comes as text, the later ones in binary; infinity reads the same in both.
    for (const char *first : {"'2021-02-01'", "'5874897-12-31'"}) {
        // A batch size of 1 puts the chosen first value in the text batch and the other four in
        // binary ones. 5874897-12-31 is a valid date but lies past the last timestamp, so it is
        // tried as row 1 for text and as row 4 for binary.
        auto c = s->Select(QStringLiteral("select d from (values (1, %1::pg_catalog.date), (2, 'infinity'), "
                                          "(3, '-infinity'), (4, '5874897-12-31'), (5, '4713-01-01 BC')) v(k, d) "
                                          "order by k").arg(QLatin1String(first)),
                           nullptr, 1);
        // Index 1 skips the SQL quote: '2' marks the ordinary date, '5' the one out of range.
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
    // Nearly a billion years is about 3e22 microseconds, far over the 9.2e18 that 64 bits hold, so
    // parsing reports failure. 15 is the length of the text.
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
    // The fraction is cut towards zero; rounding down would give -8.
    EXPECT_EQ(c->AsInt64(0, 0), -7);
    for (const char *what : {"NaN", "Infinity", "-Infinity", "1e19", "-1e300"}) {
        ASSERT_EQ(c->Fetch(), 1) << what;
        EXPECT_THROW(c->AsInt64(0, 0), EOciError) << what;
        // The value copied out of the cursor must refuse the conversion too, not just the cell
        // read in place.
        EXPECT_THROW(c->AsValue(0, 0).AsInt64(), EOciError) << what;
    }
    ASSERT_EQ(c->Fetch(), 1);
    // The limit is about 9.22e18: 9.1e18 still fits, while 1e19 above does not.
    EXPECT_EQ(c->AsInt64(0, 0), qint64(9.1e18));
    // Through the cursor only -7.9 arrived as text, so the text reading of the unfit values is
    // checked on cells built by hand.
    for (const char *text : {"NaN", "1e300"})
        EXPECT_THROW((TOciCell{text, int(strlen(text)), TOciType::Float8, false}.AsInt64()), EOciError) << text;
}

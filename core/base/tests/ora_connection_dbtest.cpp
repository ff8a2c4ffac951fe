// The Oracle connection over the test cluster: connect, binds, cursors, transactions, scripts,
// sequences, large objects, literals, the schema description and statements by their own forms.
#include <gtest/gtest.h>

#include "base/db_metainfo.h"
#include "base/ora_connection.h"
#include "base/ora_cursor.h"
#include "base/progress_manager.h"
#include "backend_wait.h"
#include "ora_connection_fixture.h"
#include "error_text.h"
#include "test_connection.h"
#include "testdb.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

// The order of steps matters: the counts are read before any connection exists, the event handler
// is set before Connect so that the connect pair is caught, and the event list is compared after
// Disconnect, when the last pair has arrived.
TEST_F(OraConn, ConnectsWithTheSessionSettingsAndReportsEachOperation)
{
    auto t = std::make_unique<TbvxOraConnection>();
    // A batch is fetched before any setting is given; the post count stays 0 (all at once) until
    // the parameter list first changes; small values are raised.
    EXPECT_EQ(t->FetchCount(), 1000);
    EXPECT_EQ(t->PostCount(), 0);
    t->SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("5"));
    t->SetParamValue(QStringLiteral("postrows"), QStringLiteral("5"));
    // Both parameters were given 5, and neither count takes it as it stands: the fetch count reads
    // 1000 and the post count 10.
    EXPECT_EQ(t->FetchCount(), 1000);
    EXPECT_EQ(t->PostCount(), 10);

    // Type and mode are kept as a pair in order of arrival, so the comparison at the end checks
    // the nesting as well as the number of events.
    std::vector<std::pair<TEventType, TEventMode>> events;
    t->OnEvent = [&](TbuDBConnection *, const TEventInfo &e) { events.emplace_back(e.EventType, e.Mode); };
    t->SetDatabase(testDatabaseText());
    t->SetLoginPrompt(lmNone);
    t->Connect();
    ASSERT_TRUE(t->Connected());
    EXPECT_EQ(t->Mode(), QStringLiteral("OCI"));
    EXPECT_EQ(one(*t, QStringLiteral("select current_setting('datestyle') from dual")), QStringLiteral("ISO, DMY"));
    // The backend's own process id is the session id here; other tests rely on this when they look
    // for the server process by SID().
    EXPECT_EQ(one(*t, QStringLiteral("select pg_backend_pid() from dual")).toInt(), t->SID());
    EXPECT_EQ(t->SessionUser(), one(*t, QStringLiteral("select session_user from dual")));
    EXPECT_EQ(t->SessionSchema(), QStringLiteral("brovix"));
    t->Disconnect();
    EXPECT_FALSE(t->Connected());
    using P = std::pair<TEventType, TEventMode>;
    // The three query pairs belong to the three selects above. SID(), SessionUser() and
    // SessionSchema() add none, and whatever Connect itself runs on the server is not reported as
    // a query. A new select between Connect and Disconnect needs its pair here.
    const std::vector<P> expected{P{evConnect, emBefore},    P{evConnect, emAfter}, P{evQuery, emBefore},
                                  P{evQuery, emAfter},       P{evQuery, emBefore},  P{evQuery, emAfter},
                                  P{evQuery, emBefore},      P{evQuery, emAfter},   P{evDisconnect, emBefore},
                                  P{evDisconnect, emAfter}};
    EXPECT_EQ(events, expected);
}

// The test runs in real time: it counts ticks over waits before the first operation, after
// Connect, and inside an operation held open by hand.
TEST_F(OraConn, IdleTimerTicksOnlyBetweenOperations)
{
    // Waits while processing events. The ticks are delivered from the event loop, so a plain sleep
    // would let none through and the count would stay still whatever the timer did.
    auto spin = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    auto t = std::make_unique<TbvxOraConnection>();
    int ticks = 0;
    t->OnTimerIdle = [&](TbuDBConnection *) { ++ticks; };
    spin(1200); // not before the first operation has ended
    EXPECT_EQ(ticks, 0);
    t->SetDatabase(testDatabaseText());
    t->SetLoginPrompt(lmNone);
    t->Connect();
    spin(2300);
    // A lower bound and not an exact count, as a loaded machine may delay ticks. Two ticks in 2300
    // ms put the interval at 1150 ms at most.
    EXPECT_GE(ticks, 2);
    // While an outer operation runs, inner ones do not restart it.
    TEventInfo outer;
    // Opens an operation by hand. The same TEventInfo has to go to NotifyAfter later, which closes
    // this operation.
    t->NotifyBefore(evQuery, outer, QStringLiteral("outer"), nullptr, {});
    one(*t, QStringLiteral("select 2 from dual"));
    // Taken after the inner select has ended, so a timer wrongly restarted by that end would show
    // up as a difference. The 1300 ms wait is longer than one tick interval.
    const int before = ticks;
    spin(1300);
    EXPECT_EQ(ticks, before);
    t->NotifyAfter(outer);
    // The inner select's pair and the outer pair cancel out; a begin without its end would leave
    // the count above zero and the idle timer stopped.
    EXPECT_EQ(t->OperationCount(), 0);
}

TEST_F(OraConn, LoginPromptModesWrongPasswordAndExpiryWarning)
{
    // The password change at the end is the layer's own (ALTER ROLE), the road of a database
    // without bvx_user.change_password: a staff login takes that routine, so this one is no staff member.
    exec(admin.get(), "drop role if exists oc_clerk; create role oc_clerk login password 'right' "
                      "valid until 'infinity'; grant usage on schema brovix to oc_clerk; "
                      "grant execute on procedure brovix.bvx_create_temp_tables() to oc_clerk");
    // One object goes through all the login modes below. Each step changes only the prompt mode or
    // the password, so the settings left by one step are the starting point of the next.
    auto t = std::make_unique<TbvxOraConnection>();
    t->SetDatabase(testDatabaseText());
    t->SetUser(QStringLiteral("oc_clerk"));
    t->SetPassword(QStringLiteral("wrong"));
    // Nor does it ask the schema's routines for its lock wait, which are the staff's.
    t->SetParamValue(QStringLiteral("lock_timeout"), QStringLiteral("0"));
    int prompts = 0;
    // The handler refuses each time it is called, so any Connect that succeeds below did so
    // without asking it.
    t->OnLogin = [&](TbuDBConnection *, bool &abort) {
        ++prompts;
        abort = true;
    };
    // On demand with all three filled: no prompt, the server refuses the password.
    const QString wrong = MessageOf<EOciError>([&] { t->Connect(); });
    // The server's refusal of the password arrives under Oracle's error number, which callers can
    // test for as they would with Oracle.
    EXPECT_TRUE(wrong.startsWith(QLatin1String("ORA-01017"))) << qPrintable(wrong);
    EXPECT_EQ(prompts, 0);
    EXPECT_FALSE(t->Connected());
    // Forced: the prompt comes, and its abort leaves the connection closed without an error.
    t->SetLoginPrompt(lmForce);
    // The password is still the wrong one, so going on to the server after the abort would raise
    // as it did above. The quiet return shows that the abort ends the attempt first.
    t->Connect();
    EXPECT_EQ(prompts, 1);
    EXPECT_FALSE(t->Connected());
    // On demand with an empty password prompts; none never does.
    t->SetLoginPrompt(lmOnDemand);
    t->SetPassword(QString());
    t->Connect();
    EXPECT_EQ(prompts, 2);
    t->SetLoginPrompt(lmNone);
    t->SetPassword(QStringLiteral("right"));
    QString warning;
    t->OnPasswordWillExpire = [&](TbuDBConnection *, const QString &msg) { warning = msg; };
    t->Connect();
    // The count stays at 2 with the refusing handler still in place: with lmNone it is not called.
    EXPECT_EQ(prompts, 2);
    EXPECT_TRUE(t->Connected());
    // VALID UNTIL is 'infinity' at this point, so there is nothing to warn about.
    EXPECT_TRUE(warning.isEmpty());
    // Within a week of VALID UNTIL a login warns.
    exec(admin.get(), "alter role oc_clerk valid until '" + std::string(scalar(admin.get(),
                      "select (now() + interval '3 days')::text")) + "'");
    // Connect is called on a connection that is already open. The new time limit was set after the
    // previous login, so the warning can come only if this call reads the limit again.
    t->Connect();
    EXPECT_TRUE(t->Connected());
    EXPECT_TRUE(warning.startsWith(QLatin1String("ORA-28002"))) << qPrintable(warning);
    // By the time of the login slightly less than three days remain, yet the text says 3: the
    // remainder is not cut down to whole days, which would give 2.
    EXPECT_TRUE(warning.contains(QLatin1String("3 days"))) << qPrintable(warning);
    // The password change proves the old password and keeps the new one.
    t->ChangePassword(QStringLiteral("newer"));
    EXPECT_EQ(t->Password(), QStringLiteral("newer"));
    // Logs in with the password that ChangePassword stored in the object; had only the server's
    // copy changed, this would fail with the old one.
    t->Connect();
    EXPECT_TRUE(t->Connected());
    t.reset();
    // DROP OWNED has to come first: it takes back the grants on the schema and the procedure, and
    // PostgreSQL refuses to drop a role that still holds privileges.
    exec(admin.get(), "drop owned by oc_clerk; drop role oc_clerk");
}

// Covers the ways values reach a statement: a TbuBindVariables list, a QVariantList and a text
// separated by semicolons, then values coming back from a block. The numbers are chosen so that a
// detour through double would change them.
TEST_F(OraConn, BindsAndSingleRowSelects)
{
    TbuBindVariables bv;
    // A double has 53 bits of mantissa and would drop the final 1, so an exact result proves that
    // the value travels as an integer.
    bv.Add(ftuInt64, QStringLiteral("id"), btIn)->SetAsInt64(4611686018427387905LL); // 2^62 + 1
    bv.Add(ftuString, QStringLiteral("s"), btIn)->SetAsString(QStringLiteral("a:b 'q'"));
    bv.Add(ftuString, QStringLiteral("e"), btIn)->SetAsString(QString());
    // Raw currency counts ten-thousandths: 123456789012345678 is 12345678901234.5678, with more
    // digits than a double keeps.
    bv.Add(ftuCurrency, QStringLiteral("m"), btIn)->SetAsCurrency(Currency::FromRaw(123456789012345678LL));
    // The same name twice, a colon inside a literal and a cast.
    const QVariant v = c->Select(QStringLiteral("select :id + 0, :ID::text, ':id' || :s, :e is null, :m::text, 'x'::text "
                                                "from dual"),
                                 &bv);
    // A row of several columns comes back as a list; a single column, as in the calls further
    // down, comes back as the bare value.
    const QVariantList row = v.toList();
    ASSERT_EQ(row.size(), 6);
    EXPECT_EQ(row[0].toLongLong(), 4611686018427387905LL);
    // The bind was added as "id" and is written :ID here, so names match whatever their case, and
    // the "::" after it is read as a cast and not as another bind.
    EXPECT_EQ(row[1].toString(), QStringLiteral("4611686018427387905"));
    // The quoted ':id' stays text and the colon inside the value "a:b 'q'" is not taken for a
    // bind: ":id" followed by the value gives ":ida:b 'q'".
    EXPECT_EQ(row[2].toString(), QStringLiteral(":ida:b 'q'"));
    // An empty string is bound as null, following Oracle's rule that the two are the same.
    EXPECT_TRUE(row[3].toBool());
    EXPECT_EQ(row[4].toString(), QStringLiteral("12345678901234.5678"));

    // The single-row form of Select demands exactly one row: none raises ENoDataFound and two
    // raise ETooManyRows, so a caller never has to tell a missing row from a null value.
    EXPECT_EQ(MessageOf<ENoDataFound>([&] { c->Select(QStringLiteral("select 1 from dual where 1 = 0"), QVariantList()); }),
              QStringLiteral("No data found"));
    EXPECT_EQ(MessageOf<ETooManyRows>([&] { c->Select(QStringLiteral("select g from generate_series(1, 2) g"), QVariantList()); }),
              QStringLiteral("Too many rows"));
    // The argument may be an expression and need not be a function's name. Named binds take the
    // list's values by position, here 2 for :a and 3 for :b.
    EXPECT_EQ(c->CallFunction(QStringLiteral(":a + :b"), QVariantList{2, 3}).toInt(), 5);
    // Numbered binds by their number, in reverse and repeated order, from a list and from values.
    EXPECT_EQ(c->Select(QStringLiteral("select :2::text || :1::text || :2::text from dual"),
                        QVariantList{QStringLiteral("a"), QStringLiteral("b")})
                  .toString(),
              QStringLiteral("bab"));
    // Items of the text are numbered from 1, so :3, :1, :2 pick z, x, y. Taking the values in
    // order of appearance would give "xyz".
    EXPECT_EQ(c->Select(QStringLiteral("select :3::text || :1::text || :2::text"), TbuDBQueryOptions(),
                        QStringLiteral("x;y;z"))
                  ->GetAsString(0),
              QStringLiteral("zxy"));
    // Values from a ";"-separated list: quotes keep a ";", NULL is the empty string (null).
    auto list = c->Select(QStringLiteral("select :a || :b, :c is null from dual"), TbuDBQueryOptions(),
                          QStringLiteral("x;'y;z';NULL"));
    // The quotes around 'y;z' protect the separator and are then removed, so :b is "y;z" and the
    // joined text is "xy;z".
    EXPECT_EQ(list->GetAsString(0), QStringLiteral("xy;z"));
    EXPECT_EQ(list->GetAsInteger(1), 1);
    // A variant of a type without a value binds as null, never as that type's zero.
    const QVariantList nulls =
        c->Select(QStringLiteral("select coalesce(:a, -1), :b is null, :c is null, coalesce(:d, 2.5) from dual"),
                  QVariantList{QVariant(QMetaType::fromType<qlonglong>()), QVariant(QMetaType::fromType<QDateTime>()),
                               QVariant(QMetaType::fromType<QString>()), QVariant(QMetaType::fromType<Currency>())})
            .toList();
    ASSERT_EQ(nulls.size(), 4);
    // The coalesce makes the difference visible: a zero bound in place of null would come back as
    // 0 and not as -1.
    EXPECT_EQ(nulls[0].toLongLong(), -1);
    EXPECT_TRUE(nulls[1].toBool());
    EXPECT_TRUE(nulls[2].toBool());
    EXPECT_EQ(nulls[3].toString(), QStringLiteral("2.5"));
    // The last argument is what the call returns when the function's result is null.
    EXPECT_EQ(c->CallFunctionI(QStringLiteral("null::int"), 77), 77);
    // In this form the name and the parameter text are given apart and joined into greatest(:a,
    // :b), which gives 9 for 4 and 9.
    EXPECT_EQ(c->CallFunctionI(QStringLiteral("greatest"), QStringLiteral(":a, :b"), QVariantList{4, 9}, 0), 9);
    EXPECT_EQ(c->CallFunctionS(QStringLiteral("null::text")), QString());
    EXPECT_EQ(c->CallFunctionS(QStringLiteral("upper(:s)"), QVariantList{QStringLiteral("abc")}), QStringLiteral("ABC"));

    // A variable the statement does not use is a hint, and the statement runs.
    std::vector<QString> dbg;
    // Debug messages are produced on request: the connection asks this handler, and the messages
    // then come through OnEvent with the mode emDbgMsg and their text in Query.
    c->OnGetDbgEnabled = [](TbuDBConnection *, bool &r) { r = true; };
    c->OnEvent = [&](TbuDBConnection *, const TEventInfo &e) {
        if (e.Mode == emDbgMsg)
            dbg.push_back(e.Query);
    };
    TbuBindVariables extra;
    extra.Add(ftuInteger, QStringLiteral("a"), btIn)->SetAsInteger(3);
    extra.Add(ftuInteger, QStringLiteral("unused"), btIn)->SetAsInteger(4);
    EXPECT_EQ(c->Select(QStringLiteral("select :a * 2 from dual"), &extra).toInt(), 6);
    EXPECT_NE(std::find(dbg.begin(), dbg.end(), QStringLiteral("HINT: bind param :unused is not used")), dbg.end());
    c->OnEvent = nullptr;

    // Out values of a block, a string longer than 255 characters among them.
    TbuBindVariables out;
    // Out variables are added without a value and are filled by Execute; their declared types
    // decide how the server's results are converted.
    out.Add(ftuWideString, QStringLiteral("txt"), btOut);
    out.Add(ftuInt64, QStringLiteral("big"), btOut);
    out.Add(ftuCurrency, QStringLiteral("cur"), btOut);
    out.Add(ftuInteger, QStringLiteral("n"), btIn)->SetAsInteger(1000);
    c->Execute(QStringLiteral("begin :txt := rpad('x', :n, 'y'); :big := 9007199254740993; :cur := 1.23456; end;"),
               TbuDBQueryOptions(), &out);
    EXPECT_EQ(out.Values(QStringLiteral("txt"))->AsWString().size(), 1000);
    // This is 2^53 + 1, the first whole number that a double cannot hold.
    EXPECT_EQ(out.Values(QStringLiteral("big"))->AsInt64(), 9007199254740993LL);
    // Currency keeps four decimals and rounds: 1.23456 becomes 1.2346, raw 12346. Cutting off the
    // rest would give 12345.
    EXPECT_EQ(out.Values(QStringLiteral("cur"))->AsCurrency().Value, 12346);
    // The first 24 characters are enough: eight for ":txt = '" and sixteen of the
    // thousand-character value.
    EXPECT_EQ(c->FormatOutVarsValues(&out).left(24), QStringLiteral(":txt = 'xyyyyyyyyyyyyyyy"));
}

TEST_F(OraConn, CursorBatchesTypesAndUnsupportedColumns)
{
    auto t = makeConn(10);
    // The three sizes sit around the batch of 10: no row at all, exactly one full batch, and one
    // row that needs a second fetch. With exactly 10 a full batch alone does not tell whether more
    // rows follow.
    for (int rows : {0, 10, 11}) {
        SCOPED_TRACE(rows);
        std::vector<QString> dbg;
        t->OnGetDbgEnabled = [](TbuDBConnection *, bool &r) { r = true; };
        t->OnEvent = [&](TbuDBConnection *, const TEventInfo &e) {
            if (e.Mode == emDbgMsg)
                dbg.push_back(e.Query);
        };
        auto r = t->Select(QStringLiteral("select g::bigint * 1099511627776 big, g::numeric / 8 num, "
                                          "timestamp '2020-12-31 23:59:58' + g * interval '1 second' ts, "
                                          "interval '1 day' * g gap, 'x' || g txt, ''::text empty, "
                                          "decode('00ff', 'hex') bin, g::int4 i "
                                          "from generate_series(1, :n) g"),
                           TbuDBQueryOptions(), QVariantList{rows});
        ASSERT_EQ(r->FieldCount(), 8);
        // Field names are found whatever their case; the statement calls this column "txt".
        EXPECT_EQ(r->GetFieldIndex(QStringLiteral("TXT")), 4);
        EXPECT_EQ(r->GetFieldIndex(QStringLiteral("I")), 7); // the interval does not shift later columns
        EXPECT_EQ(r->GetFieldType(0), dftInteger64);
        EXPECT_EQ(r->GetFieldType(2), dftDateTime);
        // An interval has no type of its own among the field types used here and is read as text.
        EXPECT_EQ(r->GetFieldType(3), dftWideString);
        EXPECT_EQ(r->GetFieldType(6), dftBLOB);
        // The cursor already stands on the first row after Select, so Eof is true at once only for
        // an empty result, and the loop below reads before it calls Next.
        EXPECT_EQ(r->Eof(), rows == 0);
        int n = 0;
        while (!r->Eof()) {
            ++n;
            // The factor is 2^40, so even the first row is too large for 32 bits.
            EXPECT_EQ(r->GetAsInteger(0), qint64(n) * 1099511627776LL);
            EXPECT_EQ(r->GetAsVariant(QStringLiteral("big")).toLongLong(), qint64(n) * 1099511627776LL);
            EXPECT_DOUBLE_EQ(r->GetAsFloat(1), n / 8.0);
            // The start is two seconds before midnight on New Year's Eve, so row 2 is 2021-01-01
            // 00:00:00 and the conversion has to carry over day, month and year.
            EXPECT_EQ(DateTimeToQDateTime(r->GetAsDateTime(2)), QDateTime(QDate(2020, 12, 31), QTime(23, 59, 58)).addSecs(n));
            EXPECT_FALSE(r->GetAsString(3).isEmpty());
            EXPECT_EQ(r->GetAsString(QStringLiteral("txt")), QStringLiteral("x%1").arg(n));
            EXPECT_TRUE(r->IsNull(5));
            // Reading a null as a character gives the zero character and raises nothing.
            EXPECT_EQ(r->GetAsChar(5), QChar(0));
            // The length is passed because the first byte is zero; without it the literal would
            // count as an empty string.
            EXPECT_EQ(r->GetAsVariant(6).toByteArray(), QByteArray("\x00\xff", 2));
            EXPECT_EQ(r->GetAsInteger(7), n);
            r->Next();
        }
        EXPECT_EQ(n, rows);
        // IsAllRows tells a result read to its end from one cut off by an error or a cancel; Eof
        // is true in both cases.
        EXPECT_TRUE(r->IsAllRows());
        // The rows-fetched line only after more than one full batch.
        const bool line = std::any_of(dbg.begin(), dbg.end(), [](const QString &s) { return s.startsWith(QLatin1String("[rows fetched:")); });
        EXPECT_EQ(line, rows == 11);
        EXPECT_EQ(MessageOf<Exception>([&] { r->GetAsString(QStringLiteral("nope")); }),
                  QStringLiteral("Field 'nope' not found"));
    }
    // Numerics exactly enough for money.
    auto m = t->Select(QStringLiteral("select 123456789012.3456::numeric(18,4) a, 0.1::numeric + 0.2 b from dual"),
                       TbuDBQueryOptions(), QVariantList());
    // GetAsCurrency is reached through the Oracle cursor's own class, hence the cast. Raw units
    // are ten-thousandths: 123456789012.3456 is 1234567890123456.
    EXPECT_EQ(static_cast<TbvxOraRecords *>(m.get())->GetAsCurrency(0).Value, 1234567890123456LL);
    EXPECT_EQ(m->GetAsString(0), QStringLiteral("123456789012.3456"));
    // The same sum in doubles would be 0.30000000000000004, so the numeric text must not pass
    // through a double.
    EXPECT_EQ(m->GetAsString(1), QStringLiteral("0.3"));
}

// Checks that the time taken by the first batch decides where later batches are fetched, and that
// rows arrive complete and in order either way.
TEST_F(OraConn, ASlowFirstBatchMovesLaterFetchesToTheWorker)
{
    auto t = makeConn(10);
    std::vector<TEventType> fetches;
    t->OnEvent = [&](TbuDBConnection *, const TEventInfo &e) {
        if (e.Mode == emBefore && e.EventType == evFetch)
            fetches.push_back(e.EventType);
    };
    // The sleep falls on row 1, so it delays the first batch and no other. With 25 rows and
    // batches of 10, two more fetches remain.
    auto r = t->Select(QStringLiteral("select g, case when g = 1 then pg_sleep(0.45) end from generate_series(1, 25) g"),
                       TbuDBQueryOptions(), QVariantList());
    auto *cur = static_cast<TbvxOraRecords *>(r.get());
    EXPECT_TRUE(cur->FetchInThread());
    int n = 0;
    for (; !r->Eof(); r->Next())
        EXPECT_EQ(r->GetAsInteger(0), ++n);
    EXPECT_EQ(n, 25);
    // The first batch belongs to the query event and is not counted. The batch of 5 is short,
    // which marks the end, so no further empty fetch follows.
    EXPECT_EQ(fetches.size(), 2u); // the batches of 10 and of 5
    // The choice is made for each cursor: a quick select on the same connection does not inherit
    // it.
    auto quick = t->Select(QStringLiteral("select 1 from dual"), TbuDBQueryOptions(), QVariantList());
    EXPECT_FALSE(static_cast<TbvxOraRecords *>(quick.get())->FetchInThread());
}

TEST_F(OraConn, AFailedOrCancelledFetchReachesTheCallerAndTheCursorStaysCut)
{
    auto t = makeConn(10);
    // Row 15 divides by zero. It lies in the second batch, so Select itself succeeds and the error
    // comes out of a later Next.
    auto r = t->Select(QStringLiteral("select 1 / (g - 15) from generate_series(1, 30) g"), TbuDBQueryOptions(),
                       QVariantList());
    // Select leaves the cursor on row 1; nine steps reach row 10, the last of the first batch, and
    // the next step has to fetch.
    for (int i = 0; i < 9; ++i)
        r->Next();
    EXPECT_THROW(r->Next(), EOciError);
    // After the error the cursor is at its end, so a loop on Eof stops, while IsAllRows stays
    // false to show that rows are missing. Rows 11 to 14, though computable, are not handed out.
    EXPECT_TRUE(r->Eof());
    EXPECT_FALSE(r->IsAllRows());

    // A cancel of a later batch is the cancel error, not a quiet end.
    auto s = t->Select(QStringLiteral("select g, case when g > 10 then pg_sleep(0.5) end from generate_series(1, 40) g"),
                       TbuDBQueryOptions(), QVariantList());
    // Both variables are shared by the reading thread and the breaker, hence atomic: done releases
    // the breaker, and read tells it how far the cursor has come.
    std::atomic<bool> done{false};
    std::atomic<int> read{0};
    // Broken once the first batch is read and the server sleeps in the next one.
    std::thread breaker([&, pid = t->SID()] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Nine steps put the cursor on row 10, so the next one fetches the second batch. The time
        // limit keeps this wait from lasting for ever if the reader gets stuck earlier.
        while (!done && read < 9 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // A break sent while no statement runs would have nothing to cancel, so the breaker first
        // waits until the backend is seen inside pg_sleep.
        EXPECT_TRUE(done || WaitForBackend(pid, kInPgSleep));
        // Break may report that it did not get through, so it is repeated until it succeeds or the
        // reader has finished.
        while (!done && !t->Service()->Break())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    bool canceled = false;
    try {
        // The cursor has 40 rows, so the count bounds the loop even if Eof never came. The
        // increment of read follows a completed Next.
        for (int i = 0; i < 40 && !s->Eof(); ++i, ++read)
            s->Next();
    } catch (const EProgressCanceled &) {
        canceled = true;
    }
    // Has to be set before the join: the breaker's last loop has no time limit of its own and ends
    // on this flag if no break succeeds.
    done = true;
    breaker.join();
    EXPECT_TRUE(canceled);
    EXPECT_TRUE(s->Eof());
    // A cancelled cursor looks the same as a failed one: at its end, but not all rows read.
    EXPECT_FALSE(s->IsAllRows());
}

// Three sessions take part: c writes, admin shows what is committed, and r, made later, holds a
// cursor over its own commit.
TEST_F(OraConn, TransactionsSurvivingCursorsAndFailedStatements)
{
    c->Execute(QStringLiteral("insert into oc_t (id, name) values (:id, :name)"), QVariantList{1, QStringLiteral("one")},
               TbuDBQueryOptions());
    EXPECT_TRUE(c->InTransaction());
    // The admin session sees no row yet, so the insert really waits in an open transaction.
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oc_t"), "0");
    // A failing statement leaves the earlier work in place.
    EXPECT_THROW(c->Execute(QStringLiteral("insert into oc_t (id, name) values (1, 'dup')"), TbuDBQueryOptions(),
                            static_cast<TbuBindVariables *>(nullptr)),
                 EOciError);
    // PostgreSQL normally refuses further statements in a transaction after an error. That this
    // insert works, and that row 1 is committed later, shows that the failed statement alone was
    // undone.
    c->Execute(QStringLiteral("insert into oc_t (id, name) values (2, 'two')"), TbuDBQueryOptions(),
               static_cast<TbuBindVariables *>(nullptr));
    // A cursor open across a commit while another statement runs.
    auto r = makeConn(1);
    // Committed by the admin session, so r sees these five rows. Rows 1 and 2 are still
    // uncommitted in c and stay out of its result.
    exec(admin.get(), "insert into oc_t (id, name) select g, 'g' || g from generate_series(100, 104) g");
    // With a batch of 1, four rows are still to be fetched when the update and the commit run. A
    // larger batch would already hold them all and prove nothing.
    auto cur = r->Select(QStringLiteral("select id from oc_t order by id"), TbuDBQueryOptions(), QVariantList());
    r->Execute(QStringLiteral("update oc_t set name = 'upd' where id = 100"), TbuDBQueryOptions(),
               static_cast<TbuBindVariables *>(nullptr));
    r->Commit();
    QList<qint64> ids;
    for (; !cur->Eof(); cur->Next())
        ids.append(cur->GetAsInteger(0));
    // An ordinary PostgreSQL cursor closes at commit; this one goes on to deliver the remaining
    // rows.
    EXPECT_EQ(ids, (QList<qint64>{100, 101, 102, 103, 104}));
    c->Commit();
    EXPECT_FALSE(c->InTransaction());
    EXPECT_EQ(scalar(admin.get(), "select string_agg(name, ',' order by id) from oc_t where id < 100"), "one,two");
    c->Execute(QStringLiteral("delete from oc_t"), TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
    c->Rollback();
    // Two rows from c and five from the admin session: the rollback has brought all of them back.
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oc_t"), "7");
    // With qoAutoCommit the deletion is visible to the other session at once, with no Commit call.
    c->Execute(QStringLiteral("delete from oc_t where id = 1"), qoAutoCommit, static_cast<TbuBindVariables *>(nullptr));
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oc_t"), "6");
    // A select is refused outright when AutoCommit is asked for, and Select refuses a statement
    // that returns no rows, so the two kinds of statement cannot be mixed up by their options or
    // by the method called.
    EXPECT_EQ(MessageOf<EbvxOraError>([&] { c->Select(QStringLiteral("select 1 from dual"), qoAutoCommit, QVariantList()); }),
              QStringLiteral("[BVX] Can't exec select-query with AutoCommit option"));
    EXPECT_TRUE(MessageOf<EbvxOraError>([&] { c->Select(QStringLiteral("delete from oc_t"), TbuDBQueryOptions(), QVariantList()); })
                    .startsWith(QLatin1String("[BVX] Select: wrong query type\n")));
}

// ExecuteScript takes a statement per line, puts the bind values into the text and sends the lines
// in BEGIN ... END blocks. The query events show the exact text of each block.
TEST_F(OraConn, ExecuteScriptFormsBlocks)
{
    QStringList blocks;
    c->OnEvent = [&](TbuDBConnection *, const TEventInfo &e) {
        if (e.Mode == emBefore && e.EventType == evQuery)
            blocks.append(e.Query);
    };
    TbuBindVariables bv;
    bv.Add(ftuString, QStringLiteral("nm"), btIn)->SetAsString(QStringLiteral("it's"));
    // The script mixes line endings, has an empty line, and ends just one of its statements with a
    // semicolon. In the block each statement has exactly one and the empty line is gone.
    const int rows = c->ExecuteScript(QStringLiteral("insert into oc_t (id, name) values (1, :nm)\r\n\n"
                                                     "insert into oc_t (id, name) values (2, ':nm');"),
                                      qoAutoCommit, &bv);
    // The result is the number of rows affected by the whole block, one from each insert.
    EXPECT_EQ(rows, 2);
    ASSERT_EQ(blocks.size(), 1);
    // The value it's is written as a literal with its quote doubled, while ':nm' inside quotes is
    // not a variable and stays as it is.
    EXPECT_EQ(blocks[0], QStringLiteral("BEGIN insert into oc_t (id, name) values (1, 'it''s');"
                                        "insert into oc_t (id, name) values (2, ':nm');END;"));
    EXPECT_EQ(scalar(admin.get(), "select string_agg(name, '|' order by id) from oc_t"), "it's|:nm");
    blocks.clear();
    // An empty script is no error: it counts 0 rows and sends nothing, not even an empty block.
    EXPECT_EQ(c->ExecuteScript(QString(), TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr)), 0);
    EXPECT_TRUE(blocks.isEmpty());
    // Lines longer than half of the limit: a block each.
    const QString pad(35000, QLatin1Char('x'));
    QString script;
    for (int i = 10; i < 13; ++i)
        script += QStringLiteral("update oc_t set note = 'n%1%2' where id = 1\n").arg(i).arg(pad);
    c->ExecuteScript(script, qoAutoCommit, static_cast<TbuBindVariables *>(nullptr));
    EXPECT_EQ(blocks.size(), 3);
    for (const QString &b : blocks) {
        EXPECT_TRUE(b.startsWith(QLatin1String("BEGIN "))) << qPrintable(b.left(40));
        EXPECT_TRUE(b.endsWith(QLatin1String("END;")));
    }
    // A failing block rolls the script back.
    EXPECT_THROW(c->ExecuteScript(QStringLiteral("delete from oc_t\ninsert into oc_t (id) values (null)"), qoAutoCommit,
                                  static_cast<TbuBindVariables *>(nullptr)),
                 EOciError);
    // The delete came first in the failing block and had already emptied the table; both rows
    // being there shows that it was undone along with the insert.
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oc_t"), "2");
}

TEST_F(OraConn, Sequences)
{
    // A sequence that starts at 0 shows that zero is a proper value and is not taken for "no
    // value".
    exec(admin.get(), "drop sequence if exists oc_seq; create sequence oc_seq minvalue 0 start 0");
    QStringList queries;
    c->OnEvent = [&](TbuDBConnection *, const TEventInfo &e) {
        if (e.Mode == emBefore)
            queries.append(e.Query);
    };
    EXPECT_EQ(c->GetNextSequence(QStringLiteral("OC_SEQ")), 0);
    QList<qint64> buf;
    c->GetNextSequences(QStringLiteral("oc_seq"), 1, buf, false);
    // The list holds just the new value: each call replaces the buffer's content and does not
    // append to it.
    EXPECT_EQ(buf, (QList<qint64>{1}));
    // Asking for one value takes the same road as GetNextSequence, and the name goes into the
    // statement in the case the caller wrote it.
    EXPECT_EQ(queries, (QStringList{QStringLiteral("select OC_SEQ.NEXTVAL from dual"),
                                    QStringLiteral("select oc_seq.NEXTVAL from dual")}));
    c->GetNextSequences(QStringLiteral("oc_seq"), 4, buf, true);
    // The batch goes on where the single values stopped, in ascending order and without gaps.
    EXPECT_EQ(buf, (QList<qint64>{2, 3, 4, 5}));
    c->Commit(); // the sequence's lock ends with the transaction
    exec(admin.get(), "alter sequence oc_seq restart with 0");
    c->GetNextSequences(QStringLiteral("oc_seq"), 3, buf, true);
    // After the restart the sequence's next value would be 0, yet the batch begins at 1: a batch
    // from a sequence not yet used since its restart leaves out the starting value.
    EXPECT_EQ(buf, (QList<qint64>{1, 2, 3}));
    // Names are checked before they reach SQL.
    queries.clear();
    for (const QString &bad : {QStringLiteral("oc_seq; drop table oc_t"), QStringLiteral("x')"), QString()}) {
        EXPECT_THROW(c->GetNextSequence(bad), EOciError);
        EXPECT_THROW(c->GetNextSequences(bad, 3, buf, false), EOciError);
    }
    // No event was raised for any of the three names, so the check comes before the statement is
    // even announced.
    EXPECT_TRUE(queries.isEmpty());
    // A well-formed name passes that check; here it is the server side that finds a table where a
    // sequence is needed, and the error carries the name.
    EXPECT_TRUE(MessageOf<EOciError>([&] { c->GetNextSequences(QStringLiteral("oc_t"), 2, buf, false); })
                    .contains(QLatin1String("oc_t")));
}

TEST_F(OraConn, LargeObjectsRoundTrip)
{
    // The row has to exist and be committed first: StreamToBLOB fills a column of the row found by
    // its key and does not insert one.
    c->Execute(QStringLiteral("insert into oc_t (id, name) values (1, 'a')"), qoAutoCommit,
               static_cast<TbuBindVariables *>(nullptr));
    // The length is odd, 1572871 bytes, so whatever even chunk size is used the last piece is a
    // short one.
    QByteArray blob(1536 * 1024 + 7, '\0');
    // Two of every three bytes stay zero, so a transfer that stopped at a zero byte or treated the
    // data as text would be noticed.
    for (int i = 0; i < blob.size(); i += 3)
        blob[i] = char(i * 7);
    QBuffer in(&blob);
    in.open(QIODevice::ReadOnly);
    c->StreamToBLOB(in, QStringLiteral("oc_t"), QStringLiteral("id"), 1, QStringLiteral("data"), true);
    // The admin session sees the full length though this test calls no Commit, so with true as its
    // last argument the call commits its own work.
    EXPECT_EQ(scalar(admin.get(), "select length(data) from oc_t"), std::to_string(blob.size()));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_EQ(c->BLOBToStream(QStringLiteral("oc_t"), QStringLiteral("id"), 1, QStringLiteral("data"), out),
              quint32(blob.size()));
    EXPECT_EQ(out.data(), blob);
    // CLOB: UTF-16 in the stream (zero bytes included), text on the server.
    const QString text = QString(600000, QChar(0x0416)) + QStringLiteral("abc");
    // Every character here takes one 16-bit unit, so 600003 characters make 1200006 bytes. The
    // zero bytes come from the high halves of "abc".
    QByteArray wide(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QBuffer win(&wide);
    win.open(QIODevice::ReadOnly);
    c->StreamToBLOB(win, QStringLiteral("oc_t"), QStringLiteral("id"), 1, QStringLiteral("note"), true);
    // The server counts characters and not bytes, so this fails if the UTF-16 data was stored
    // without being converted.
    EXPECT_EQ(scalar(admin.get(), "select length(note) from oc_t"), "600003");
    QBuffer wout;
    wout.open(QIODevice::WriteOnly);
    c->BLOBToStream(QStringLiteral("oc_t"), QStringLiteral("id"), 1, QStringLiteral("note"), wout);
    EXPECT_EQ(wout.data(), wide);
    // No row: nothing written; a VARCHAR column is no LOB.
    QBuffer none;
    none.open(QIODevice::WriteOnly);
    EXPECT_EQ(c->BLOBToStream(QStringLiteral("oc_t"), QStringLiteral("id"), 2, QStringLiteral("data"), none), 0u);
    EXPECT_TRUE(none.data().isEmpty());
    // The first upload read this buffer to its end. It is rewound so that the refusal below is
    // about the column's type and not about an empty stream.
    in.seek(0);
    EXPECT_EQ(MessageOf<EbvxOraError>([&] {
                  c->StreamToBLOB(in, QStringLiteral("oc_t"), QStringLiteral("id"), 1, QStringLiteral("name"), true);
              }),
              QStringLiteral("[BVX] Stream To Blob: unsupported data type"));
    // The table name goes into the statement's text, so it has to be a plain name; this one would
    // comment out the condition on the key.
    EXPECT_THROW(c->BLOBToStream(QStringLiteral("oc_t where 1=1 --"), QStringLiteral("id"), 1, QStringLiteral("data"), none),
                 EOciError);
}

TEST_F(OraConn, LiteralsAreReadByTheServerAsIntended)
{
    // A time of exactly 23:59:00 stands for the end of the day and is written as 23:59:59 when the
    // time is kept. Other times are unchanged, such as 04:05:06 below.
    const TDateTime d = dt(2020, 12, 31, 23, 59, 0);
    struct Case {
        QString literal;
        QString expected; // the server's text of the value
    };
    // Where the third argument of FormatDateTime is true, the literal is bare quoted text and
    // needs the cast to become a timestamp. A zero date and a zero character are written as NULL;
    // the coalesce turns that into "N", since a null and an empty text would read back alike.
    const std::vector<Case> cases{
        {c->FormatDateTime(d, true, false), QStringLiteral("2020-12-31 23:59:59")},
        {c->FormatDateTime(d, true, true) + QStringLiteral("::timestamp"), QStringLiteral("2020-12-31 23:59:59")},
        {c->FormatDateTime(d, false, false), QStringLiteral("2020-12-31 00:00:00")},
        {c->FormatDateTime(d, false, true) + QStringLiteral("::timestamp"), QStringLiteral("2020-12-31 00:00:00")},
        {c->FormatDateTime(dt(2021, 2, 3), true, false), QStringLiteral("2021-02-03 00:00:00")},
        {c->FormatDateTime(dt(2021, 2, 3, 4, 5, 6), true, false), QStringLiteral("2021-02-03 04:05:06")},
        {QStringLiteral("coalesce(%1::text, 'N')").arg(c->FormatDateTime(0, true, true)), QStringLiteral("N")},
        {QStringLiteral("coalesce(%1::text, 'N')").arg(c->FormatDateTime(0, true, false)), QStringLiteral("N")},
        {QStringLiteral("(%1)::time").arg(c->FormatTime(dt(2021, 1, 1, 7, 8, 9), false)), QStringLiteral("07:08:09")},
        {c->FormatTime(dt(2021, 1, 1, 7, 8, 9), true) + QStringLiteral("::time"), QStringLiteral("07:08:09")},
        {c->FormatFloat(1.5), QStringLiteral("1.5")},
        {c->FormatFloat(-0.1) + QStringLiteral("::float8"), QStringLiteral("-0.1")},
        {c->FormatFloat(1e20) + QStringLiteral("::float8"), QStringLiteral("1e+20")},
        {c->FormatFloat(1.25e-5) + QStringLiteral("::float8"), QStringLiteral("1.25e-05")},
        {c->FormatFloat(123456789012345.0) + QStringLiteral("::float8"), QStringLiteral("123456789012345")},
        {c->FormatString(QStringLiteral("it's \\ :x")), QStringLiteral("it's \\ :x")},
        {c->FormatString(QString()), QString()}, // reads back as null, like every empty text
        {c->FormatChar(QLatin1Char('\'')), QStringLiteral("'")},
        {QStringLiteral("coalesce(%1::text, 'N')").arg(c->FormatChar(QChar(0))), QStringLiteral("N")},
        {c->FormatBool(true), QStringLiteral("true")},
        {c->FormatBool(false), QStringLiteral("false")},
        {c->FormatValue(QVariant(qint64(-9007199254740993LL)), false), QStringLiteral("-9007199254740993")},
        {c->FormatValue(QVariant(2.5), false), QStringLiteral("2.5")},
        {c->FormatValue(QVariant(true), false), QStringLiteral("1")},
        {c->FormatValue(QVariant(QStringLiteral("a'b")), false), QStringLiteral("a'b")},
        {c->FormatValue(QVariant(QDateTime(QDate(2021, 5, 6), QTime(7, 8, 9))), true), QStringLiteral("2021-05-06 07:08:09")},
        {c->FormatValue(QVariant(QDateTime(QDate(2021, 5, 6), QTime(7, 8, 9))), false), QStringLiteral("2021-05-06 00:00:00")},
        {QStringLiteral("coalesce(%1::text, 'N')").arg(c->FormatValue(VarNull(), false)), QStringLiteral("N")},
        {c->FormatValue(QVariant::fromValue(Currency::FromRaw(12345)), false), QStringLiteral("1.2345")},
        // Amounts stay exact: no double between the field and the statement.
        {c->FormatValue(QVariant::fromValue(Currency::FromRaw(123456789012345600LL)), false),
         QStringLiteral("12345678901234.56")},
        {c->FormatValue(QVariant::fromValue(Currency::FromRaw(-1)), false), QStringLiteral("-0.0001")},
    };
    // The literal stands in brackets because a cast binds tighter than a minus sign: -0.0001::text
    // would cast 0.0001 first and then try to negate a text.
    for (const Case &k : cases)
        EXPECT_EQ(one(*c, QStringLiteral("select (") + k.literal + QStringLiteral(")::text from dual")), k.expected)
            << qPrintable(k.literal);
    // An unsigned 64-bit value is not among the types FormatValue writes; it gives an empty text
    // and raises nothing, so callers have to check for that.
    EXPECT_EQ(c->FormatValue(QVariant(quint64(5)), false), QString());

    // Conditions over a table of dates and periods.
    exec(admin.get(), "drop table if exists oc_d; create table oc_d (n int, d timestamp(0), b timestamp(0), e timestamp(0));"
                      "insert into oc_d values (1, '2021-01-31 23:59:30', '2021-01-01', '2021-01-31'),"
                      "(2, '2021-02-01 00:00:00', '2021-02-01', null), (3, '2021-01-15 12:00:00', null, '2021-01-10'),"
                      "(4, '2020-12-31 10:00:00', '2020-12-01', '2020-12-31')");
    // Runs a condition against the table and returns the matching row numbers in order, which
    // checks what the condition means and not how it is worded.
    auto rows = [&](const QString &cond) {
        return one(*c, QStringLiteral("select coalesce(string_agg(n::text, ',' order by n), '') from oc_d where ") + cond);
    };
    const TDateTime jan1 = dt(2021, 1, 1), jan31 = dt(2021, 1, 31), jan31End = dt(2021, 1, 31, 23, 59, 0);
    // Zero means an open bound. With both open there is no condition at all, and the caller gets
    // an empty text to leave out.
    EXPECT_EQ(c->FormatDateRange(QStringLiteral("d"), 0, 0, false, false), QString());
    // The last day counts in full: row 1 at 23:59:30 on 31 January is in, and row 2 at midnight on
    // 1 February is out.
    EXPECT_EQ(rows(c->FormatDateRange(QStringLiteral("d"), jan1, jan31, false, false)), QStringLiteral("1,3"));
    // With times in use, an upper bound of 23:59 still takes in row 1 at 23:59:30, by the same
    // end-of-day rule as in the literals above.
    EXPECT_EQ(rows(c->FormatDateRange(QStringLiteral("d"), jan1, jan31End, true, false)), QStringLiteral("1,3"));
    EXPECT_EQ(rows(c->FormatDateRange(QStringLiteral("d"), 0, jan31, false, true)), QStringLiteral("1,3,4"));
    // The upper bound is written as "before the next day", so no time on the 31st can fall
    // through.
    EXPECT_EQ(c->FormatDateRange(QStringLiteral("d"), 0, jan31, false, true), QStringLiteral("(d < '01.02.2021')"));
    EXPECT_EQ(rows(c->FormatDateRange(QStringLiteral("d"), jan1, 0, false, false)), QStringLiteral("1,2,3"));
    // Row 1 overlaps the span from 20 January to 5 February. Row 2 has no end date, and with the
    // default TCheckNulls a comparison with null drops it.
    EXPECT_EQ(rows(c->FormatDateIntersection(QStringLiteral("b"), QStringLiteral("e"), dt(2021, 1, 20), dt(2021, 2, 5),
                                             TCheckNulls())),
              QStringLiteral("1"));
    const QString both = c->FormatDateIntersection(QStringLiteral("b"), QStringLiteral("e"), dt(2021, 1, 20),
                                                   dt(2021, 2, 5), true, false, false);
    // LNNVL is true when its condition is false or null, so a row without an end date counts as
    // still running. That brings in row 2; row 3 ended on 10 January and stays out.
    EXPECT_TRUE(both.startsWith(QLatin1String("lnnvl(e < "))) << qPrintable(both);
    EXPECT_EQ(rows(both), QStringLiteral("1,2"));
    EXPECT_EQ(c->FormatDateIntersection(QStringLiteral("b"), QStringLiteral("e"), 0, 0, TCheckNulls()), QString());

    // Values put into a text, out variables and quoted colons left alone.
    TbuBindVariables bv;
    bv.Add(ftuString, QStringLiteral("s"), btIn)->SetAsString(QStringLiteral("x'y"));
    bv.Add(ftuInteger, QStringLiteral("i"), btIn)->SetAsInteger(42);
    bv.Add(ftuInteger, QStringLiteral("o"), btOut);
    QString q = QStringLiteral("select :s || ':i' || :i || :s, :o");
    c->ReplaceVarsWithValues(q, &bv);
    // The out variable :o has no value to write and keeps its name, for the server to fill. Both
    // uses of :s are replaced, each with its quote doubled.
    EXPECT_EQ(q, QStringLiteral("select 'x''y' || ':i' || 42 || 'x''y', :o"));
    // Just AutoCommit gets a name here; qoDoNotNotify leaves no trace in the text, alone or in
    // combination.
    EXPECT_EQ(QueryOptionsToStr(qoAutoCommit | qoDoNotNotify), QStringLiteral("AutoCommit"));
    EXPECT_EQ(QueryOptionsToStr(qoDoNotNotify), QString());
}

TEST_F(OraConn, SchemaDescriptionRemembersEveryName)
{
    // Two functions share a name but differ in their parameters, and the view gives GetTableFields
    // something other than a table to describe.
    exec(admin.get(), "create or replace function brovix.oc_f(a int) returns int language sql as 'select a';"
                      "create or replace function brovix.oc_f(a text, b int) returns int language sql as 'select b';"
                      "create or replace view brovix.oc_v as select id, name from brovix.oc_t");
    std::vector<QString> dbg;
    c->OnGetDbgEnabled = [](TbuDBConnection *, bool &r) { r = true; };
    // Each trip to the server for a description leaves a debug message starting with "describe",
    // so their number shows whether an answer came from memory.
    c->OnEvent = [&](TbuDBConnection *, const TEventInfo &e) {
        if (e.Mode == emDbgMsg && e.Query.startsWith(QLatin1String("describe")))
            dbg.push_back(e.Query);
    };
    TbuDBMetainfo *m = c->DBMetainfo();
    EXPECT_TRUE(m->IsFunctionExists(QStringLiteral("oc_f")));
    EXPECT_TRUE(m->IsFunctionExists(QStringLiteral("OC_F")));
    EXPECT_EQ(dbg.size(), 1u); // described once
    EXPECT_TRUE(m->IsFunctionExists(QStringLiteral("bvx_shell.run_command")));
    EXPECT_FALSE(m->IsFunctionExists(QStringLiteral("bvx_shell.no_such")));
    EXPECT_EQ(m->DescribedMark(QStringLiteral("BVX_SHELL")), 0);
    // STOP_COMMAND was never asked for by name. Looking up one routine of a package remembers all
    // of them, so later questions need no further trip.
    EXPECT_EQ(m->DescribedMark(QStringLiteral("BVX_SHELL.STOP_COMMAND")), 0);
    EXPECT_FALSE(m->IsFunctionExists(QStringLiteral("no_pkg.fn")));
    // A mark of 0 stands for a name known to exist, 1 for one known to be missing, and -1 for one
    // not remembered. A miss is remembered for the package as well as for the routine.
    EXPECT_EQ(m->DescribedMark(QStringLiteral("NO_PKG")), 1);
    EXPECT_EQ(m->DescribedMark(QStringLiteral("NO_PKG.FN")), 1);
    EXPECT_FALSE(m->IsFunctionExists(QStringLiteral("oc_t"))); // a table is no routine
    std::vector<int> counts;
    m->Describe(QStringLiteral("OC_F"), [&](const TDBRoutineDescription &, const QString &, int n) { counts.push_back(n); });
    // Sorted because the order in which the overloads are reported is not part of the check.
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<int>{1, 2})); // every overload, though described before
    QStringList subs;
    // Naming one routine of a package reports the whole package, just as naming the package does;
    // a caller who wants one routine has to pick it by the name passed to the callback.
    for (const QString &name : {QStringLiteral("bvx_shell"), QStringLiteral("BVX_SHELL.RUN_COMMAND")}) {
        subs.clear();
        m->Describe(name, [&](const TDBRoutineDescription &, const QString &sub, int) { subs.append(sub); });
        EXPECT_EQ(subs, (QStringList{QStringLiteral("CHECK_RIGHT"), QStringLiteral("CONSOLE_PROGRAM"),
                                     QStringLiteral("LINES_CLEAR"), QStringLiteral("LINES_RESET"),
                                     QStringLiteral("MY_LINES"), QStringLiteral("RUN_COMMAND"),
                                     QStringLiteral("STOP_COMMAND")}))
            << qPrintable(name);
    }
    // Reset forgets the name whatever its case, so the next question goes to the server again. It
    // is needed after a routine has been created or dropped.
    m->Reset(QStringLiteral("oc_f"));
    EXPECT_EQ(m->DescribedMark(QStringLiteral("OC_F")), -1);
    // The space in front and the parameter list are cut off, while the package name and the letter
    // case are kept.
    EXPECT_EQ(TbuDBMetainfo::ExtractProcName(QStringLiteral(" pkg.proc (:a, :b)")), QStringLiteral("pkg.proc"));

    auto fields = m->GetTableFields(QStringLiteral("oc_v"), false);
    // The view holds on to oc_t, which the next test's set-up drops and makes again.
    exec(admin.get(), "drop view brovix.oc_v");
    // The view is already gone: the description holds its own data and does not go back to the
    // server for its fields.
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->Count(), 2);
    EXPECT_EQ(fields->GetField(0)->Name(), QStringLiteral("id"));
    EXPECT_EQ(fields->GetField(0)->DataType(), otInt64);
    EXPECT_EQ(fields->GetField(1)->GetFieldType(), dftWideString);
    EXPECT_EQ(m->GetTableFields(QStringLiteral("oc_t"), true)->Count(), 0);
    // A missing table gives a null pointer, unlike the call above, which gives a description with
    // no fields. Callers have to test the pointer before they count.
    EXPECT_FALSE(m->GetTableFields(QStringLiteral("oc_missing"), false));
}

TEST(OraConnService, ServiceOfLibpqsServiceFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("pg_service.conf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[billing]\nhost=" + QByteArray::fromStdString(testHost()) + "\ndbname="
               + QByteArray::fromStdString(testDatabaseName()) + "\n");
    // Closed before connecting so that the buffered text is on disk when libpq opens the file.
    file.close();
    // libpq looks this variable up while connecting, so it has to be set before Connect. It holds
    // for the whole process.
    qputenv("PGSERVICEFILE", file.fileName().toLocal8Bit());

    TbvxOraConnection c;
    c.SetDatabase(QStringLiteral("service=billing"));
    c.SetLoginPrompt(lmNone);
    c.Connect();
    // The database name was given in the service file alone, so the right answer shows that the
    // section was found and used.
    EXPECT_EQ(c.Select(QStringLiteral("select current_database()"), QVariantList()).toString(),
              QString::fromStdString(testDatabaseName()));
    c.Disconnect();
    // Other tests run in the same process, and the file goes away with the temporary directory, so
    // the variable must not stay behind.
    qunsetenv("PGSERVICEFILE");
}

TEST_F(OraConn, ASelectForUpdateRunAsAStatementKeepsItsLocks)
{
    exec(admin.get(), "insert into oc_t (id) values (1)");
    c->Execute(QStringLiteral("select id from oc_t where id = 1 for update"), TbuDBQueryOptions(),
               static_cast<TbuBindVariables *>(nullptr));
    // The statement returns rows, but it is kept in a transaction because its row lock lasts only
    // as long as one.
    EXPECT_TRUE(c->InTransaction());
    auto other = makeConn();
    // NOWAIT makes the second session fail at once and not hang on the lock; the failure itself is
    // the proof that the lock is held.
    const QString locked = bvxtest::MessageOf<EOciError>([&] {
        other->Select(QStringLiteral("select id from oc_t where id = 1 for update nowait"), TbuDBQueryOptions(),
                      QVariantList());
    });
    EXPECT_TRUE(locked.contains(QLatin1String("ORA-00054"))) << qPrintable(locked);
    c->Rollback();
    // The same statement now succeeds, so it was the first session's lock, ended by its rollback,
    // that stood in the way.
    EXPECT_NO_THROW(other->Select(QStringLiteral("select id from oc_t where id = 1 for update nowait"),
                                  TbuDBQueryOptions(), QVariantList()));
    other->Rollback();
    // A plain select as a statement still opens no transaction.
    c->Execute(QStringLiteral("select id from oc_t"), TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
    EXPECT_FALSE(c->InTransaction());
}

TEST_F(OraConn, AFunctionCalledByItsBareName)
{
    exec(admin.get(), "create or replace function brovix.oc_answer() returns integer language sql as $$ select 42 $$;"
                      "create or replace function brovix.oc_word() returns text language sql as $$ select 'слово'::text $$");
    // In PostgreSQL a bare word in a select is read as a column, so the call has to add the empty
    // brackets itself, as Oracle allows leaving them out.
    EXPECT_EQ(c->CallFunctionI(QStringLiteral("oc_answer"), 0), 42);
    // Empty parameter text and an empty list have to lead to the same call as the short form.
    EXPECT_EQ(c->CallFunctionI(QStringLiteral("oc_answer"), QString(), QVariantList(), 0), 42);
    EXPECT_EQ(c->CallFunctionS(QStringLiteral("oc_word")), QStringLiteral("слово"));
    EXPECT_EQ(c->CallFunctionS(QStringLiteral("oc_word()")), QStringLiteral("слово"));
    // Bare pseudo-functions and columns stay what they are.
    EXPECT_FALSE(c->CallFunctionS(QStringLiteral("user")).isEmpty());
    EXPECT_FALSE(c->CallFunctionS(QStringLiteral("sysdate")).isEmpty());
    // This is the column of dual. Adding brackets to every bare word would turn it into a call of
    // a function that does not exist.
    EXPECT_EQ(c->CallFunctionS(QStringLiteral("dummy")), QStringLiteral("X"));
}

// The session's services around its connection without a database: status texts, idle
// procedures, the hints file, masked secrets and the exception handler.
#include <gtest/gtest.h>

#include "base/dbg.h"
#include "base/message_sink.h"
#include "base/ora_connection.h"
#include "ground/codepage.h"
#include "session/app_info.h"
#include "session/session.h"
#include "session/session_p.h"

#include "qt_printers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Requests caught by RecordBox. The vector outlives a single test, so SetUp empties it before each
// SessionEvents test, and a test that counts boxes in two stages clears it in between.
std::vector<TMessageBoxRequest> g_boxes;

// Takes the place of the real message box: it keeps a copy of the request and answers IDOK at
// once, so no test waits for a user.
int RecordBox(TMessageBoxRequest &request)
{
    g_boxes.push_back(request);
    return IDOK;
}

// A session whose protected services a test can reach.
class EventsSession : public TBrovix3Connection
{
public:
    // The default arguments include -s1, and the log expectations depend on it: a session built
    // from bxTest alone writes no line for EventMsg.
    explicit EventsSession(const QStringList &args = {QStringLiteral("bxTest"), QStringLiteral("-s1")})
        : TBrovix3Connection(args)
    {
    }
    using TBrovixConnection::AttachConnectionHandlers;
    using TBrovixConnection::AttachLoginIdleHandlers;
    using TBrovixConnection::DetachConnectionHandlers;
    using TBrovixConnection::DoTimerIdle;
    // The idle list, the re-entry guard and the hints level, as the session keeps them.
    const std::vector<TDBIdleProc> &FIdleProcsList = d_func()->Idle.FIdleProcsList;
    // A reference, not a copy: a procedure can read it in the middle of an idle run and see the
    // value of that moment.
    const bool &FIsOnIdle = d_func()->Idle.FIsOnIdle;
    // Not const, unlike the two above, because the hints test switches the level between 1 and 0
    // while the session lives.
    qint32 &FLogHints = d_func()->Log.FLogHints;
    using TBrovixConnection::WriteHints;
    // Ownership goes to the session. A test that still needs the connection must take the raw
    // pointer before the move. The state passed is crConnected although nobody has logged in.
    void Use(std::unique_ptr<TbuDBConnection> db) { SetConnection(std::move(db), QString(), crConnected); }
    QString HintsFile;
    QString HintsFileName() const override { return HintsFile; }
};

// Redirects message boxes and debug output for the length of one test, so that a test can check
// what the user would see and what the log would get. Tests that need neither can use a plain
// TEST.
class SessionEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_boxes.clear();
        lines.clear();
        // The previous sink is kept so that TearDown can put it back; otherwise RecordBox would go
        // on answering boxes for tests outside this fixture.
        oldSink = SetMessageSink(RecordBox);
        SetDbgOutHook([this](const QString &line) { lines.append(line); });
    }
    void TearDown() override
    {
        // The hook captures this fixture, which is destroyed after the test, so it must be removed
        // here or a later log line would write into a dead object.
        SetDbgOutHook(nullptr);
        SetMessageSink(oldSink);
    }
    QStringList lines;
    TMessageSink oldSink = nullptr;
};

TEST_F(SessionEvents, StatusTexts)
{
    EventsSession s;
    auto conn = std::make_unique<TbvxOraConnection>();
    // Taken before the move, which leaves conn empty; GetEventMsg needs the pointer in the loop
    // below.
    TbvxOraConnection *c = conn.get();
    s.Use(std::move(conn)); // never connected

    // One event and its two expected texts: normal for a call with false as the last argument,
    // splash for a call with true.
    struct Case {
        TEventMode mode;
        TEventType type;
        const char *normal;
        const char *splash;
    };
    // The emAfter rows all expect the text for a missing connection, because this one was never
    // opened. On the splash side only the connect, disconnect and authorize events have a text;
    // queries, commits and rollbacks give an empty one.
    const Case cases[] = {
        {emBefore, evConnect, "Соединение...", "Соединение..."},
        {emBefore, evDisconnect, "Отсоединение...", "Отсоединение..."},
        {emBefore, evAuthorize, "Авторизация...", "Авторизация..."},
        {emBefore, evQuery, "Выполняется запрос...", ""},
        {emBefore, evInternalQuery, "Выполняется запрос...", ""},
        {emBefore, evCommit, "Выполняется запрос...", ""},
        {emBefore, evRollBack, "Выполняется запрос...", ""},
        {emBefore, evFetch, "", ""},
        {emAfter, evConnect, "Нет соединения", "Нет соединения"},
        {emAfter, evDisconnect, "Нет соединения", "Нет соединения"},
        {emAfter, evQuery, "Нет соединения", ""},
        {emAfter, evCommit, "Нет соединения", ""},
        {emMessage, evConnect, "Инфо о пользователе...", "Инфо о пользователе..."},
        {emDbgMsg, evInternalQuery, "", ""},
    };
    for (const Case &k : cases) {
        TEventInfo info;
        info.Mode = k.mode;
        info.EventType = k.type;
        // For emMessage the Query field carries the text to show. For the other modes it holds a
        // statement that must not turn up in any status text.
        info.Query = k.mode == emMessage ? QStringLiteral("Инфо о пользователе...") : QStringLiteral("select 1");
        // The mode and type are streamed into the failure message because a failed comparison in a
        // loop doesn't tell which row it came from.
        EXPECT_EQ(s.GetEventMsg(c, info, false), QString::fromUtf8(k.normal)) << int(k.mode) << "/" << int(k.type);
        EXPECT_EQ(s.GetEventMsg(c, info, true), QString::fromUtf8(k.splash)) << int(k.mode) << "/" << int(k.type);
    }
}

TEST_F(SessionEvents, EventMessagesAreLoggedAndReachOnEvent)
{
    EventsSession s;
    std::vector<TEventInfo> seen;
    s.OnEvent = [&](TbuDBConnection *, const TEventInfo &e) { seen.push_back(e); };
    // The text alone is passed in; the session wraps it in an event with mode emMessage and type
    // evConnect, which the next checks confirm.
    s.EventMsg(QStringLiteral("Инфо о пользователе..."));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Mode, emMessage);
    EXPECT_EQ(seen[0].EventType, evConnect);
    EXPECT_EQ(lines, QStringList{QStringLiteral("Инфо о пользователе...")});

    // Without the SQL log nothing is written, but the data module still hears of it.
    EventsSession quiet({QStringLiteral("bxTest")});
    // Both sessions report into the same vector, so the count goes from 1 to 2 when the quiet one
    // sends its message.
    quiet.OnEvent = s.OnEvent;
    lines.clear();
    quiet.EventMsg(QStringLiteral("x"));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(SessionEvents, IdleProceduresRunInOrderAndSurviveErrors)
{
    EventsSession s;
    // The session's own come first: the keep-alive, then the periodic check.
    ASSERT_EQ(s.IdleProcCount(), 2);
    // The size check above is an ASSERT because indexing a shorter list here would be undefined.
    EXPECT_EQ(s.FIdleProcsList[0].ClassName, QStringLiteral("TBrovixConnection"));
    EXPECT_EQ(s.FIdleProcsList[1].ClassName, QStringLiteral("TBrovix3Connection"));
    s.UnRegAllNotifyEvents();

    QStringList calls;
    // Only the addresses matter: each tag gives its procedure a distinct identity, and the value 0
    // is never read.
    static const char tagA = 0, tagB = 0, tagC = 0;
    int objA = 0, objB = 0;
    s.RegDBIdleProc({&objA, &tagA, QStringLiteral("TfrmJobs"), [&](TbuDBConnection *) {
                         calls << "A";
                         throw EbvxException(QStringLiteral("boom"));
                     }});
    // The class name is left empty on purpose, so the log line has to say "unknown". The exception
    // is a plain std::runtime_error, which shows that errors outside the EbvxException family
    // don't stop the run either.
    s.RegDBIdleProc({&objB, &tagB, QString(), [&](TbuDBConnection *) {
                         calls << "B";
                         throw std::runtime_error("plain");
                     }});
    s.RegDBIdleProc({&objB, &tagC, QStringLiteral("TNotes"), [&](TbuDBConnection *) {
                         calls << "C";
                         EXPECT_TRUE(s.FIsOnIdle);
                     }});
    s.DoTimerIdle(nullptr);
    EXPECT_EQ(calls, (QStringList{"A", "B", "C"}));
    // Two procedures threw, yet the guard is down again. If an error left it set, each later idle
    // moment would be taken for a nested one and do nothing.
    EXPECT_FALSE(s.FIsOnIdle);
    // Filtered, because the exception handler writes log lines of its own for the same errors.
    EXPECT_EQ(lines.filter(QStringLiteral("Error on DBIdle proc")),
              (QStringList{QStringLiteral("Error on DBIdle proc from TfrmJobs: boom"),
                           QStringLiteral("Error on DBIdle proc from unknown: plain")}));
    // Each error shown once through the exception handler.
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[0].Text, QStringLiteral("boom"));
    EXPECT_EQ(g_boxes[0].Icon(), MB_ICONERROR);
    EXPECT_EQ(g_boxes[1].Text, QStringLiteral("plain"));
}

TEST_F(SessionEvents, IdleRunsDoNotNestAndUnregisterRemovesTheLastRegistration)
{
    EventsSession s;
    s.UnRegAllNotifyEvents();
    QStringList calls;
    // tagP is registered twice for the same object, so the list may hold duplicates; the two
    // entries differ only in what they append, P1 or P2.
    static const char tagP = 0, tagQ = 0;
    int obj = 0;
    s.RegDBIdleProc({&obj, &tagP, {}, [&](TbuDBConnection *) { calls << "P1"; }});
    s.RegDBIdleProc({&obj, &tagQ, {}, [&](TbuDBConnection *Sender) {
                         calls << "Q";
                         // Without the guard this call would start P1 and Q again, and Q would
                         // call itself without end.
                         s.DoTimerIdle(Sender); // a nested idle moment does nothing
                     }});
    s.RegDBIdleProc({&obj, &tagP, {}, [&](TbuDBConnection *) { calls << "P2"; }});
    s.DoTimerIdle(nullptr);
    EXPECT_EQ(calls, (QStringList{"P1", "Q", "P2"}));

    // Object and Code are enough to find a registration; the class name and the function stay
    // unset.
    TDBIdleProc p;
    p.Object = &obj;
    p.Code = &tagP;
    s.UnRegDBIdleProc(p);
    calls.clear();
    s.DoTimerIdle(nullptr);
    // Of the two equal registrations the later one, P2, is gone, and the earlier one keeps its
    // place in front of Q.
    EXPECT_EQ(calls, (QStringList{"P1", "Q"}));

    // Another object with the same code is another procedure.
    int other = 0;
    p.Object = &other;
    s.UnRegDBIdleProc(p);
    EXPECT_EQ(s.IdleProcCount(), 2);

    // During a run: a procedure removing itself leaves the others their turn, one removed by
    // an earlier one is not called, one registered waits for the next moment.
    s.UnRegAllNotifyEvents();
    calls.clear();
    static const char tagS = 0, tagGone = 0, tagNew = 0;
    auto unreg = [&](const void *code) {
        TDBIdleProc p;
        p.Object = &obj;
        p.Code = code;
        s.UnRegDBIdleProc(p);
    };
    s.RegDBIdleProc({&obj, &tagS, {}, [&](TbuDBConnection *) {
                         calls << "S";
                         // The procedure takes itself off the list and then goes on using its
                         // captures, so its function must stay alive until the call returns, even
                         // though its entry is gone.
                         unreg(&tagS);
                         unreg(&tagGone);
                         s.RegDBIdleProc({&obj, &tagNew, {}, [&](TbuDBConnection *) { calls << "N"; }});
                     }});
    s.RegDBIdleProc({&obj, &tagGone, {}, [&](TbuDBConnection *) { calls << "G"; }});
    s.RegDBIdleProc({&obj, &tagQ, {}, [&](TbuDBConnection *) { calls << "Q"; }});
    s.DoTimerIdle(nullptr);
    EXPECT_EQ(calls, (QStringList{"S", "Q"}));
    s.DoTimerIdle(nullptr);
    // The calls add up over both runs: the first gave S and Q, and left Q and the new procedure on
    // the list, so the second adds Q and N.
    EXPECT_EQ(calls, (QStringList{"S", "Q", "Q", "N"}));
}

TEST_F(SessionEvents, HintsFileGetsEachNewHintOnceWithTheDatabaseLine)
{
    // Declared before the session and so destroyed after it: the folder still exists while the
    // session is being torn down.
    QTemporaryDir dir;
    EventsSession s;
    s.FLogHints = 1;
    s.HintsFile = dir.filePath(QStringLiteral("bxTest.7.0.0.1 x64.hints.txt"));
    auto conn = std::make_unique<TbvxOraConnection>();
    conn->SetDatabase(QStringLiteral("db.local/orcl"));
    s.Use(std::move(conn));
    // These two values and the database name make up the second line of a block: "3.2" and 7
    // become "DataBase: db.local/orcl, 3.2, #7".
    s.DataBaseInfo()->DBVer = QStringLiteral("3.2");
    s.DataBaseInfo()->DBFix = 7;

    // Nothing collected: no file.
    s.WriteHints();
    EXPECT_FALSE(QFile::exists(s.HintsFile));

    // Three hints go in, out of alphabetical order and with one repeated; two come back, sorted,
    // with clients before tariffs.
    s.CollectIgnoredHint(QStringLiteral("tariffs: поле name_en не найдено"));
    s.CollectIgnoredHint(QStringLiteral("clients: column x missing"));
    s.CollectIgnoredHint(QStringLiteral("clients: column x missing"));
    EXPECT_EQ(s.SQLCheckIgnoredHints(), (QStringList{QStringLiteral("clients: column x missing"),
                                                     QStringLiteral("tariffs: поле name_en не найдено")}));
    EXPECT_TRUE(lines.contains(QStringLiteral("HINT: clients: column x missing")));
    s.WriteHints();
    // Writing empties the collected list, so the next block starts from nothing.
    EXPECT_TRUE(s.SQLCheckIgnoredHints().isEmpty());

    const QString sep(64, QLatin1Char('='));
    auto fileLines = [&] {
        QFile f(s.HintsFile);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // In UTF-8 each letter of "поле" starts with the byte D0, so a file in that encoding would
        // be caught here.
        EXPECT_FALSE(bytes.contains("\xd0")) << "UTF-8 where the ANSI code page belongs";
        QStringList l = FromAnsi(bytes).split(QStringLiteral("\r\n"));
        // Every line in the file ends with CRLF, so the split leaves one empty element after the
        // last line.
        l.removeLast();
        return l;
    };
    const QStringList first{sep, QStringLiteral("DataBase: db.local/orcl, 3.2, #7"),
                            QStringLiteral("clients: column x missing"),
                            QStringLiteral("tariffs: поле name_en не найдено")};
    EXPECT_EQ(fileLines(), first);

    // Known hints are not written again; a block comes only with something new.
    s.CollectIgnoredHint(QStringLiteral("clients: column x missing"));
    s.WriteHints();
    EXPECT_EQ(fileLines(), first);
    // One known hint and one new one: the block that follows lists only the accounts line.
    s.CollectIgnoredHint(QStringLiteral("tariffs: поле name_en не найдено"));
    s.CollectIgnoredHint(QStringLiteral("accounts: table missing"));
    s.WriteHints();
    const QStringList second{sep, QStringLiteral("DataBase: db.local/orcl, 3.2, #7"),
                             QStringLiteral("accounts: table missing")};
    // Blocks are appended: the four lines of the first stay untouched and the three of the second
    // follow them.
    EXPECT_EQ(fileLines(), first + second);

    // A folder that cannot be written: the hints are dropped, nothing is raised.
    s.HintsFile = dir.filePath(QStringLiteral("no/such/folder/x.hints.txt"));
    s.CollectIgnoredHint(QStringLiteral("lost"));
    EXPECT_NO_THROW(s.WriteHints());
    EXPECT_TRUE(s.SQLCheckIgnoredHints().isEmpty());

    // Without hintslog nothing is kept for the file.
    s.FLogHints = 0;
    // A name not used before, so the existence check below speaks for this write alone.
    s.HintsFile = dir.filePath(QStringLiteral("off.hints.txt"));
    s.CollectIgnoredHint(QStringLiteral("x"));
    s.WriteHints();
    EXPECT_FALSE(QFile::exists(s.HintsFile));
    s.UnRegAllNotifyEvents();
    s.FLogHints = 1;
    s.WriteHints();
}

TEST(SessionHints, FileLiesBesideTheProgramWithItsVersion)
{
    // The session's own name, without a test override.
    class Plain : public TBrovixConnection
    {
    public:
        using TBrovixConnection::TBrovixConnection;
        QString Name() const { return HintsFileName(); }
        QString GetDBVersion() override { return {}; }
    } s({QStringLiteral("bxTest")});
    // The expected name is built from the running program, not fixed, so the test holds wherever
    // the binary lies. completeBaseName() drops just the last suffix, so dots inside the program
    // name survive.
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    EXPECT_EQ(s.Name(), exe.absoluteDir().filePath(exe.completeBaseName() + QLatin1Char('.')
                                                   + ApplicationInfo().FormatVersionS() + QStringLiteral(".hints.txt")));
    EXPECT_TRUE(s.Name().endsWith(QStringLiteral(" x64.hints.txt")) || s.Name().endsWith(QStringLiteral(" x64d.hints.txt")));
}

TEST_F(SessionEvents, LogTextsOfBindsMaskSecrets)
{
    TbvxOraConnection c;
    TbuBindVariables bv;
    bv.Add(QStringLiteral("a_login"), QStringLiteral("ivanov"));
    bv.Add(QStringLiteral("a_password"), QStringLiteral("S3cr-et"))->SetSecret(true);
    // This pointer is used again after another Add and at the end of the test, so the collection
    // must not move its variables when it grows.
    TbuBindVariable *out = bv.Add(ftuString, QStringLiteral("verifier"), btOut);
    out->SetAsString(QStringLiteral("SCRAM-SHA-256$4096:abc"));
    out->SetSecret(true);
    bv.Add(ftuString, QStringLiteral("result"), btOut)->SetAsString(QStringLiteral("ok"));

    QString sql = QStringLiteral("begin chk(:a_login, :a_password, :verifier, :result); end;");
    // ReplaceVarsWithValues edits the string in place, so the log text needs its own copy of the
    // statement.
    QString forLog = sql;
    // With true as the last argument a secret input value becomes '***', while the ordinary one is
    // written out. Output variables keep their names, since they have no value to send.
    c.ReplaceVarsWithValues(forLog, &bv, true);
    EXPECT_EQ(forLog, QStringLiteral("begin chk('ivanov', '***', :verifier, :result); end;"));
    // The statement itself still gets the value.
    c.ReplaceVarsWithValues(sql, &bv);
    EXPECT_TRUE(sql.contains(QStringLiteral("'S3cr-et'")));
    EXPECT_EQ(c.FormatOutVarsValues(&bv), QStringLiteral(":verifier = '***', :result = 'ok'"));
    // Here the value stands in free text, such as a server error, without a variable name beside
    // it. It is found by its content, and the login stays because it isn't marked secret.
    EXPECT_EQ(MaskSecretValues(QStringLiteral("Failing row contains (ivanov, S3cr-et)."), &bv),
              QStringLiteral("Failing row contains (ivanov, '***')."));
    // A null secret shows as null.
    out->SetNull();
    EXPECT_EQ(c.FormatOutVarsValues(&bv), QStringLiteral(":verifier = null, :result = 'ok'"));
}

TEST_F(SessionEvents, ApplicationExceptionsAreLoggedWithClassesAndShownWithout)
{
    EventsSession s;
    try {
        try {
            throw EbvxException(QStringLiteral("inner"));
        } catch (...) {
            // Thrown while the first exception is still being handled, which makes inner the cause
            // of outer; the handler then reports both, the outer one first.
            throw EbvxException(QStringLiteral("outer"));
        }
    } catch (const std::exception &e) {
        s.HandleApplicationException(e);
    }
    ASSERT_EQ(lines.size(), 1);
    // The whole chain is one log entry with a line break inside, hence the single element expected
    // above.
    EXPECT_EQ(lines[0], QStringLiteral("[EbvxException] outer\r\n[EbvxException] inner"));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].Text, QStringLiteral("outer\r\ninner"));
    EXPECT_EQ(g_boxes[0].Caption, QCoreApplication::applicationName());
    EXPECT_EQ(g_boxes[0].Icon(), MB_ICONERROR);

    // The silent abort stays silent; a constraint message without a connection is left as it is.
    lines.clear();
    g_boxes.clear();
    s.HandleApplicationException(EAbort());
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(g_boxes.empty());
    EDBError dup(QStringLiteral("ORA-00001: unique constraint (BROVIX.X_PK) violated"), TDBErrorKind::UniqueViolation, 1);
    s.HandleApplicationException(dup);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].Text, QStringLiteral("ORA-00001: unique constraint (BROVIX.X_PK) violated"));
}

TEST_F(SessionEvents, HandlersAttachAndDetach)
{
    EventsSession s;
    TbvxOraConnection c;
    // Handlers are attached in two steps: this one leaves OnLogin and OnTimerIdle empty, and
    // AttachLoginIdleHandlers fills them.
    s.AttachConnectionHandlers(&c);
    EXPECT_TRUE(c.OnGetDbgEnabled && c.OnEvent && c.OnError && c.OnPasswordExpired && c.OnPasswordWillExpire);
    EXPECT_FALSE(c.OnLogin || c.OnTimerIdle);
    EXPECT_TRUE(c.IsDbgUsing());
    s.AttachLoginIdleHandlers(&c);
    EXPECT_TRUE(c.OnLogin && c.OnTimerIdle);

    // The login question hands copies to the session's handler and takes them back unless aborted.
    c.SetDatabase(QStringLiteral("db1"));
    c.SetUser(QStringLiteral("u1"));
    bool abortNext = false;
    s.OnLogin = [&](TBrovixConnection *Sender, QString &Database, QString &User, QString &Password, bool &Abort) {
        EXPECT_EQ(Sender, &s);
        Database = QStringLiteral("db2");
        User = QStringLiteral("u2");
        Password = QStringLiteral("p2");
        // Set after the three values have been changed, so the aborted call also offers u2 and the
        // session has to discard it.
        Abort = abortNext;
    };
    bool abort = false;
    // The connection asks its own OnLogin, and the session passes the question on with itself as
    // the sender, as the check in the handler shows.
    c.OnLogin(&c, abort);
    EXPECT_FALSE(abort);
    EXPECT_EQ(c.Database(), QStringLiteral("db2"));
    EXPECT_EQ(c.User(), QStringLiteral("u2"));
    EXPECT_EQ(c.Password(), QStringLiteral("p2"));
    abortNext = true;
    // A user name different from the handler's answer, so that a value copied back despite the
    // abort would show.
    c.SetUser(QStringLiteral("kept"));
    c.OnLogin(&c, abort);
    EXPECT_TRUE(abort);
    EXPECT_EQ(c.User(), QStringLiteral("kept"));

    // A database error: logged with its code, shown as an error.
    c.OnError(&c, 942, QStringLiteral("ORA-00942: table or view does not exist"));
    EXPECT_TRUE(lines.contains(QStringLiteral("DBError: [942] ORA-00942: table or view does not exist")));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].Icon(), MB_ICONERROR);

    s.DetachConnectionHandlers(&c);
    // One detach call undoes both attach steps, the login and idle handlers included.
    EXPECT_FALSE(c.OnGetDbgEnabled || c.OnEvent || c.OnError || c.OnPasswordExpired || c.OnPasswordWillExpire
                 || c.OnLogin || c.OnTimerIdle);
}

} // namespace

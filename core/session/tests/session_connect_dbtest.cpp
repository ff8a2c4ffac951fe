// The session's connect against the test database: login prompt and retries, the results of a
// connect, the check that follows it, reconnecting, the keep-alive and the hourly check.
#include <gtest/gtest.h>

#include "private_home.h"

#include "base/db_metainfo.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "base/ora_connection.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/dictionary_builder.h"
#include "containers/xml_text_reader.h"
#include "session/account_checks.h"
#include "session/session.h"
#include "session/session_p.h"

#include "qt_printers.h"
#include "staff_fixture.h"
#include "wait_for.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

using namespace bvxtest;

namespace {

// Logs a session in to the real test database and checks what each attempt leaves behind: the
// result, the current connection, what is known of the user, the messages shown and the rows on
// the server. staff() creates the logins once per process, and start() writes the settings file
// and builds a new session from it. A separate administrator's connection plays the outside world:
// it ends backends, changes passwords and renames tables. A message sink records each message and
// answers questions with g_answer. Where time matters, the test fixes the session's tick and moves
// it by hand.
const std::string kPassword = "Conn3ct-pass";

// ---- messages the session shows ----

struct Shown
{
    int Icon;
    QString Text;
};
// Filled by recordMessage in the order of showing. Tests clear it just before the step whose
// messages they compare.
std::vector<Shown> g_shown;
// What the user "clicks" when a message offers a choice; SetUp puts it back to IDOK.
int g_answer = IDOK;

// Installed as the message sink, so no window opens. A box with only an OK button gets IDOK even
// while g_answer is IDCANCEL; only real questions get g_answer.
int recordMessage(TMessageBoxRequest &request)
{
    g_shown.push_back({request.Icon(), request.Text});
    return request.ButtonSet() == MB_OK ? IDOK : g_answer;
}

QStringList shownTexts(int icon)
{
    QStringList out;
    for (const Shown &s : g_shown)
        if (s.Icon == icon)
            out << s.Text;
    return out;
}

// ---- the staff of this process ----

struct Person
{
    std::string role;
    // Stays 0 for noPerson, who has a database role but no row in personal.
    int id = 0;
};

struct Staff
{
    // Taken from the administrator's connection and written to the settings file by start(), since
    // the connection strings carry no port.
    int port = 0;
    int appId = 0;
    int groupMain = 0;   // group with Brovix3.Clients in personal_group_apps, main group of grpMain
    int groupMember = 0; // the same, a further group of grpMember
    Person main, other, noPerson, denied, inactive, grpMain, grpMember, expired, creator, super;
};

// Makes both halves of a login: a database role with kPassword, and a row in personal that carries
// the role's name and whose id is kept for later grants and comparisons.
Person person(PGconn *admin, const std::string &base, const char *lastName, int groupId = 0, bool active = true)
{
    Person p;
    p.role = roleName(base);
    createRole(admin, p.role, kPassword);
    p.id = addPerson(admin, p.role, lastName, groupId, active);
    return p;
}

// Grants the application to the person directly, as opposed to the grants through
// personal_group_apps.
void grantApp(PGconn *admin, const Person &p, int appId)
{
    exec(admin, "insert into user_app_belong_to (application_id, personal_id) values (" + std::to_string(appId) + ", "
                    + std::to_string(p.id) + ")");
}

// The lambda runs on the first call only, and later calls return the same object. The tests
// therefore share these people, and one that changes a password or a table has to put it back
// before it ends.
Staff &staff()
{
    static Staff s = [] {
        Staff x;
        PGconnPtr admin = connectTestDb();
        PGconn *a = admin.get();
        x.port = std::stoi(PQport(a));
        x.appId = std::stoi(scalar(a, "select application_id from applications where name = 'Brovix3.Clients'"));
        x.groupMain = std::stoi(scalar(a, "insert into personal_groups (name) values ('ct_main') returning personal_group_id"));
        x.groupMember = std::stoi(scalar(a, "insert into personal_groups (name) values ('ct_member') returning personal_group_id"));
        // Both groups grant the application, so grpMain and grpMember get in without a grant of
        // their own.
        for (int g : {x.groupMain, x.groupMember})
            exec(a, "insert into personal_group_apps values (" + std::to_string(g) + ", " + std::to_string(x.appId) + ")");

        x.main = person(a, "main", "Смирнов");
        exec(a, "insert into comp_stuff (name) values ('Кассир')");
        exec(a, "insert into comp_departments (name) values ('Касса')");
        // max() takes the rows just inserted even if earlier ones have the same name, so the two
        // inserts have to come first. The names set here become the full and the short name that
        // the connect test expects.
        exec(a, "update personal set first_name = 'Сергей', sec_name = 'Петрович', email = 'smirnov@example.org', "
                "stuff_id = (select max(stuff_id) from comp_stuff where name = 'Кассир'), "
                "department_id = (select max(department_id) from comp_departments where name = 'Касса') "
                "where personal_id = " + std::to_string(x.main.id));
        // Main has this one further group and no main group, which is why the session is expected
        // to report exactly groupMember.
        exec(a, "insert into personal_groups_belongs values (" + std::to_string(x.main.id) + ", "
                    + std::to_string(x.groupMember) + ")");
        // With this direct grant main stays allowed even when personal_group_apps is out of reach.
        grantApp(a, x.main, x.appId);
        x.other = person(a, "other", "Кузнецов");
        grantApp(a, x.other, x.appId);

        x.noPerson.role = roleName("noperson");
        createRole(a, x.noPerson.role, kPassword);
        // Has a role and a staff row but no grant, neither direct nor through a group.
        x.denied = person(a, "denied", "Попов");
        x.inactive = person(a, "inactive", "Соколов", 0, false);
        // Granted all the same, so that being inactive is the one reason left to refuse this
        // login.
        grantApp(a, x.inactive, x.appId);
        x.grpMain = person(a, "grpmain", "Лебедев", x.groupMain);
        x.grpMember = person(a, "grpmember", "Козлов");
        exec(a, "insert into personal_groups_belongs values (" + std::to_string(x.grpMember.id) + ", "
                    + std::to_string(x.groupMember) + ")");
        // Only prepared here; the test itself writes the expiry date to personal_passwords, as it
        // needs an expired one for each round.
        x.expired = person(a, "expired", "Новиков");
        grantApp(a, x.expired, x.appId);

        // Staff members with more than a staff member's privileges.
        x.creator = person(a, "creator", "Морозов");
        // Creator and super both get the application, so their refusal can only come from the
        // role's privileges.
        grantApp(a, x.creator, x.appId);
        exec(a, "alter role \"" + x.creator.role + "\" createdb");
        x.super = person(a, "super", "Волков");
        grantApp(a, x.super, x.appId);
        exec(a, "alter role \"" + x.super.role + "\" superuser");
        return x;
    }();
    return s;
}

QString database()
{
    return QString::fromStdString(testHost() + "/" + testDatabaseName());
}

QString connStr(const std::string &role, const std::string &password = kPassword)
{
    return QStringLiteral("oci://") + QString::fromStdString(role) + u':' + QString::fromStdString(password) + u'@'
           + database();
}

// ---- the server's answer, set by the test ----

// Replaces the server's connection check by one that registers the session and answers the
// text of brovix.ct_check_answer; the real one comes back at the end of the scope.
class CheckAnswer
{
public:
    // The function is replaced for the whole database, not for one session, so every connect made
    // while this object lives gets the prepared answer.
    CheckAnswer() : m_admin(connectTestDb())
    {
        // Has to be read before the replacement. pg_get_functiondef returns a complete create or
        // replace statement, so the destructor only needs to run this text to bring the real
        // function back.
        m_original = scalar(m_admin.get(), "select pg_get_functiondef('bvx_session.check_connection(varchar, "
                                           "bigint)'::regprocedure)");
        exec(m_admin.get(), "create table if not exists brovix.ct_check_answer (answer varchar)");
        exec(m_admin.get(), "grant select on brovix.ct_check_answer to public");
        // The session is still registered, since tests look at what a registration leaves behind;
        // only the verdict comes from the table.
        exec(m_admin.get(), "create or replace function bvx_session.check_connection(a_app_name varchar, "
                            "a_app_rev bigint) returns varchar language plpgsql security definer "
                            "set search_path = brovix, oracle, pg_catalog, pg_temp as $$ begin "
                            "perform bvx_session.register_session(); "
                            "return (select answer from brovix.ct_check_answer limit 1); end $$");
        Set("");
    }
    // The table stays: a session's open transaction may still hold it.
    ~CheckAnswer() { exec(m_admin.get(), m_original); }
    // Keeps the table at one row: the function reads with limit 1 and no order, so an old answer
    // left in place could be returned instead of the new one.
    void Set(const QString &answer)
    {
        exec(m_admin.get(), "delete from brovix.ct_check_answer");
        exec(m_admin.get(), "insert into brovix.ct_check_answer values (" + lit(m_admin.get(), answer.toStdString())
                                + ")");
    }

private:
    PGconnPtr m_admin;
    std::string m_original;
};

// ---- the session ----

class TestSession : public TBrovix3Connection
{
public:
    using TBrovix3Connection::TBrovix3Connection;
    using TBrovix3Connection::DoCheckConnectionPeriodic;
    using TBrovix3Connection::DoKeepAlive;

    // False leaves the real clock in charge; true makes CurrentTick return Tick, so time stands
    // still until the test moves it.
    bool FixedTick = false;
    quint32 Tick = 0;
    int Ended = 0;

    quint32 CurrentTick() const override { return FixedTick ? Tick : TBrovix3Connection::CurrentTick(); }
    // Counts instead of ending the process, so the test can go on and check that the session
    // wanted to end.
    void EndProgram() override { ++Ended; }
    // Sets the time of the last database operation, from which the keep-alive measures its
    // interval.
    void SetLastDBOperTick(quint32 V) { d_func()->FLastDBOperTick = V; }
    quint32 LastDBOperTick() const { return d_func()->FLastDBOperTick; }
    const QString &LastCheckMsg() const { return d3_func()->Check.FChkCnnctLastMsg; }
    // SID() is the process id of the server backend, so it can be given to pg_terminate_backend
    // and compared with pg_stat_activity. It needs a current connection, as DB() is not tested for
    // null.
    int BackendPid() const { return static_cast<TbvxOraConnection *>(DB())->SID(); }
};

class Connect : public ::testing::Test
{
protected:
    QTemporaryDir home;
    QString iniPath;
    // Declared before session and so destroyed after it: start() loads the session's containers
    // from this document.
    std::unique_ptr<TbuXMLDocument> doc;
    std::unique_ptr<TestSession> session;
    TMessageSink savedSink = nullptr;
    // Separate from the session's connection, so it outlives the backends it ends and sees only
    // what the session has committed.
    PGconnPtr admin = connectTestDb();

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        iniPath = home.filePath("bxtest.ini");
        staff();
        g_shown.clear();
        g_answer = IDOK;
        savedSink = SetMessageSink(recordMessage);
        doc = LoadXMLFile(QString::fromStdString(sourceDir()) + QStringLiteral("/metadata/core.xml"), true);
    }
    void TearDown() override
    {
        // The session goes first, while the message sink and the settings it was built with are
        // still there.
        session.reset();
        // The handler may hold references to a test's local variables, so it must not outlive the
        // test.
        TbvxAccountHelper::SetChangePasswordHandler(nullptr);
        SetMessageSink(savedSink);
        FreeGlobalConfig();
    }

    // A program start: the settings (section "server" with the test cluster's port and the
    // lines given), then the session with the core metadata.
    TestSession &start(const QStringList &args, const QByteArray &serverLines = QByteArray())
    {
        // Lets a loop call start() for each case: the previous session goes before the settings it
        // was built on are freed.
        session.reset();
        FreeGlobalConfig();
        // Truncated each time, so lines from the previous case cannot leak into this one.
        // serverLines are appended to the section as they are and need their own line ends.
        QFile f(iniPath);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[server]\nport=" + QByteArray::number(staff().port) + "\n" + serverLines);
        // Closing flushes the file, which has to happen before RegisterStandardSections is given
        // its path.
        f.close();
        TGlobalConfig &cfg = CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3\\bxTest"));
        RegisterStandardSections(cfg, iniPath);
        session = std::make_unique<TestSession>(QStringList{QStringLiteral("bxClients")} + args);
        // The name the check looks up in applications; it is the one staff() grants to its people.
        session->SetApplicationName(QStringLiteral("Brovix3.Clients"));
        // Loaded before any connect, so the containers are already there when a connect checks
        // them against the database.
        LoadSchemeDefinition(doc.get(), session->Database(), true, false, QString());
        LoadPreloadedData(doc.get(), session->Database(), QString());
        return *session;
    }
    TestSession &startAs(const Person &p) { return start({QStringLiteral("-cs"), connStr(p.role)}); }

    void terminateBackend(int pid)
    {
        exec(admin.get(), "select pg_terminate_backend(" + std::to_string(pid) + ")");
        // pg_terminate_backend only sends a signal, and a statement sent too soon might still
        // succeed, so this waits until the backend has left the list. An ASSERT in a helper leaves
        // only the helper; the calling test goes on.
        ASSERT_TRUE(WaitFor([&] {
            return scalar(admin.get(), "select count(*) from pg_stat_activity where pid = " + std::to_string(pid))
                   == "0";
        }));
    }
    // Affects the next login only; a connection already open keeps working. Callers set kPassword
    // again, as the role is shared.
    void setPassword(const Person &p, const std::string &password)
    {
        exec(admin.get(), "alter role \"" + p.role + "\" password " + lit(admin.get(), password));
    }
};

// Runs one Connect per case, each in a fresh session, with OnBeforeConnect in the place of the
// login dialog. A failure is thrown to the caller only when nobody was prompted; after prompts it
// is found in ConnectResult alone.
TEST_F(Connect, LoginPromptModesAndRetries)
{
    const QString wrong = connStr(staff().main.role, "wrong");
    const QString right = connStr(staff().main.role);
    struct Case
    {
        const char *name;
        QStringList args;
        QByteArray ini;
        QStringList answers; // the string the login dialog gives at each attempt; "abort" aborts
        // How often the dialog is expected, which with prompting on is also the number of
        // attempts.
        int prompts;
        TConnectResult result;
        bool raises;
    };
    const QStringList cs{QStringLiteral("-cs"), wrong};
    // Two cases traced: with -LP and retry_count=2 the switch is accepted in capitals and beats
    // login_prompt=-1, so two wrong answers end in crFailed after two prompts. With -lp1 the
    // answers are wrong, right, wrong; the second connects and the third is never asked for.
    const Case cases[] = {
        {"a string and no prompt setting: one attempt, its error to the caller", cs, "", {}, 0, crFailed, true},
        {"-lp-1 never prompts with a string", cs + QStringList{"-lp-1"}, "login_prompt=1\n", {}, 0, crFailed, true},
        {"an empty string always prompts", {"-lp-1"}, "retry_count=2\n", {wrong, wrong}, 2, crFailed, false},
        {"retry_count=0 still allows one attempt", cs, "login_prompt=1\nretry_count=0\n", {wrong}, 1, crFailed,
         false},
        {"three attempts by default", cs, "login_prompt=1\n", {wrong, wrong, wrong}, 3, crFailed, false},
        {"-lp overrides login_prompt", cs + QStringList{"-LP"}, "login_prompt=-1\nretry_count=2\n", {wrong, wrong},
         2, crFailed, false},
        {"the second attempt succeeds", cs + QStringList{"-lp1"}, "", {wrong, right, wrong}, 2, crConnected, false},
        {"abort ends the attempts", cs, "login_prompt=1\n", {"abort", right}, 1, crFailed, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestSession &s = start(c.args, c.ini);
        int prompts = 0;
        QStringList seen;
        s.OnBeforeConnect = [&](TBrovixConnection *, QString &ConnectionString, QStringList &Params, bool &Abort) {
            seen << ConnectionString;
            // The port from the settings file has to reach the parameters before the first
            // attempt, as the string itself has none.
            EXPECT_EQ(Params.filter(QStringLiteral("port=")).value(0), QStringLiteral("port=%1").arg(staff().port));
            // value() gives an empty string past the end of the list, so a surplus prompt shows up
            // as a wrong count and not as a crash.
            const QString answer = c.answers.value(prompts++);
            if (answer == QLatin1String("abort"))
                Abort = true;
            else
                ConnectionString = answer;
        };
        if (c.raises)
            EXPECT_THROW(s.Connect(), std::exception);
        else
            EXPECT_NO_THROW(s.Connect());
        EXPECT_EQ(prompts, c.prompts);
        EXPECT_EQ(s.ConnectResult(), c.result);
        EXPECT_EQ(s.Connected(), c.result == crConnected);
        // Without -cs there is no string to offer, so the dialog starts from an empty one.
        if (!c.args.contains(QStringLiteral("-cs")) && !seen.isEmpty()) {
            EXPECT_EQ(seen.first(), QString());
        }
        if (c.result == crConnected) {
            // The session keeps the string that worked, not the wrong one from the command line.
            // The connection itself is told to try once, although the session allowed three
            // attempts.
            EXPECT_EQ(s.ConnectionString(), right);
            EXPECT_EQ(s.DB()->ParamValue(QStringLiteral("retry_count")), QStringLiteral("1"));
        }
    }
}

// Takes one session through the four results in turn: first connect, connect over a live
// connection, connect after a loss, and a failed connect. Each part starts from the state the one
// before it left, so their order matters.
TEST_F(Connect, ResultsOfConnectAndWhatTheCheckLearns)
{
    const Staff &st = staff();
    TestSession &s = startAs(st.main);
    int afterConnect = 0, regSession = 0;
    s.OnAfterConnect = [&](TBrovixConnection *) { ++afterConnect; };
    s.OnRegSession = [&](TBrovixConnection *) { ++regSession; };

    s.Connect();
    ASSERT_EQ(s.ConnectResult(), crConnected);
    EXPECT_EQ(afterConnect, 1);
    EXPECT_EQ(regSession, 1);
    EXPECT_EQ(s.ConnectionString(), connStr(st.main.role));
    EXPECT_TRUE(g_shown.empty());

    const TUserInfo &u = *s.UserInfo();
    EXPECT_EQ(u.ID, st.main.id);
    EXPECT_EQ(u.FullName, "Смирнов Сергей Петрович");
    // Surname in full, then the initials of first name and patronymic.
    EXPECT_EQ(u.ShortName, "Смирнов С.П.");
    EXPECT_EQ(u.Department, "Касса");
    EXPECT_EQ(u.Stuff, "Кассир");
    EXPECT_EQ(u.Mail, "smirnov@example.org");
    EXPECT_EQ(u.Groups, QVector<qint32>{st.groupMember});
    const TDataBaseInfo &d = *s.DataBaseInfo();
    EXPECT_EQ(s.ApplicationID(), st.appId);
    EXPECT_EQ(d.AppID, st.appId);
    EXPECT_EQ(d.AppName, "Brovix3.Clients");
    EXPECT_EQ(d.DBVer, "3.0.0");
    EXPECT_EQ(d.DBDate.date(), QDate(2026, 12, 19));
    EXPECT_EQ(d.DBFix, 0);
    EXPECT_EQ(d.DBRev, 1);
    // Both numbers are the backend's process id; there is no separate session number as SID.
    EXPECT_EQ(s.SessionInfo().SID, s.BackendPid());
    EXPECT_EQ(s.SessionInfo().PID, s.BackendPid());
    EXPECT_GT(s.SessionInfo().SessionID, 0);
    EXPECT_EQ(s.SessionInfo().CurrentSchema, "BROVIX");
    EXPECT_EQ(s.GetDBVersion(), "Brovix v3.0.0 /19.12.2026/");
    EXPECT_FALSE(s.IsSuperUser());
    // The staff log in as themselves with the schema BROVIX: public synonyms are not searched.
    EXPECT_FALSE(s.DB()->DBMetainfo()->CheckPublic());

    TbuDataContainer *jobs = s.Database()->GetContainer(QStringLiteral("jt_codes"));
    // Loads the container if need be and tells whether it now counts as loaded. It has to be true
    // before each connect below, or a csuNeedRefresh found afterwards would prove nothing.
    auto loaded = [&] {
        jobs->SQLCheckUp(false, true);
        return !jobs->State().testFlag(csuNeedRefresh);
    };

    // Again while the connection is alive: a new connection and every container reloads.
    ASSERT_TRUE(loaded());
    TbuDBConnection *first = s.DB();
    s.Connect();
    EXPECT_EQ(s.ConnectResult(), crDataBaseChanged);
    EXPECT_NE(s.DB(), first);
    EXPECT_TRUE(jobs->State().testFlag(csuNeedRefresh));
    EXPECT_EQ(afterConnect, 2);

    // After the server dropped it: reconnected, nothing reloads.
    ASSERT_TRUE(loaded());
    const int pid = s.BackendPid();
    terminateBackend(pid);
    // The session learns of the loss only by using the connection; this failing statement is what
    // turns Connected() to false.
    EXPECT_THROW(s.DB()->Execute(QStringLiteral("select 1"), QVariantList(), TbuDBQueryOptions()), std::exception);
    ASSERT_FALSE(s.Connected());
    s.Connect();
    EXPECT_EQ(s.ConnectResult(), crReconnected);
    EXPECT_TRUE(s.Connected());
    EXPECT_NE(s.BackendPid(), pid);
    // Same user and a dropped connection means the data is taken to be the same, so the loaded
    // rows are kept.
    EXPECT_FALSE(jobs->State().testFlag(csuNeedRefresh));

    // A failed connect keeps the connection that there is.
    TbuDBConnection *current = s.DB();
    // Makes the next login fail while the connection already open stays alive.
    setPassword(st.main, "changed-elsewhere");
    EXPECT_THROW(s.Connect(), std::exception);
    setPassword(st.main, kPassword);
    // The result tells how the last attempt went, not whether there is a connection: crFailed here
    // goes together with Connected() being true.
    EXPECT_EQ(s.ConnectResult(), crFailed);
    EXPECT_EQ(s.DB(), current);
    EXPECT_TRUE(s.Connected());
    EXPECT_EQ(s.ConnectionString(), connStr(st.main.role));
}

// The rule behind the cases: crReconnected needs both a dropped old connection and the same user,
// compared without regard to case; anything else is crDataBaseChanged. Each case runs against the
// connection the one before it made.
TEST_F(Connect, ResultOfANewConnectionAgainstTheCurrentOne)
{
    const Staff &st = staff();
    TestSession &s = startAs(st.main);
    s.Connect();
    ASSERT_EQ(s.ConnectResult(), crConnected);
    struct Case
    {
        const char *name;
        bool oldAlive;
        bool oldUserUpper; // the current connection knows its user in capitals
        const Person *next;
        TConnectResult expected;
    };
    const Case cases[] = {
        {"same user, old alive", true, false, &st.main, crDataBaseChanged},
        {"same user, old dropped", false, false, &st.main, crReconnected},
        {"user differing in case only, old dropped", false, true, &st.main, crReconnected},
        {"user differing in case only, old alive", true, true, &st.main, crDataBaseChanged},
        {"another user, old dropped", false, false, &st.other, crDataBaseChanged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Dropped from the client's side, so the session knows at once and no failing statement is
        // needed.
        if (!c.oldAlive)
            s.DB()->Disconnect();
        if (c.oldUserUpper)
            s.DB()->SetUser(s.DB()->User().toUpper());
        // Returns the result instead of storing it.
        EXPECT_EQ(s.DoConnect(connStr(c.next->role), true), c.expected);
        EXPECT_TRUE(s.Connected());
        EXPECT_EQ(s.UserInfo()->ID, c.next->id);
        // DoConnect leaves the result and the string of Connect alone.
        EXPECT_EQ(s.ConnectResult(), crConnected);
        EXPECT_EQ(s.ConnectionString(), connStr(st.main.role));
    }
}

// TestConnection only tries a login and leaves the session without a connection; CustomConnect
// makes the new connection current, with or without the check.
TEST_F(Connect, ThrowAwayAndCustomConnections)
{
    const Person &p = staff().main;
    TestSession &s = start({});
    const QString user = QString::fromStdString(p.role);
    EXPECT_TRUE(s.TestConnection(QStringLiteral("oci"), database(), user, QString::fromStdString(kPassword)));
    // An unknown kind of connection gives false although the login is right, while a wrong
    // password below is thrown.
    EXPECT_FALSE(s.TestConnection(QStringLiteral("pg"), database(), user, QString::fromStdString(kPassword)));
    EXPECT_THROW(s.TestConnection(QStringLiteral("BVX"), database(), user, QStringLiteral("wrong")), std::exception);
    // The throw-away connection never becomes the session's.
    EXPECT_EQ(s.DB(), nullptr);

    s.ChooseConnectionString(); // the settings' port reaches the parameters, as a first Connect does
    EXPECT_EQ(s.CustomConnect(QStringLiteral("oci"), database(), user, QString::fromStdString(kPassword), false),
              crConnected);
    EXPECT_TRUE(s.Connected());
    EXPECT_EQ(s.UserInfo()->ID, -1); // not checked
    EXPECT_EQ(s.ConnectionString(), QString());
    // The last argument asks for the check, which fills in the user. The unchecked connection is
    // still alive, so this counts as a change of database and not as a reconnect.
    EXPECT_EQ(s.CustomConnect(QStringLiteral("oci"), database(), user, QString::fromStdString(kPassword), true),
              crDataBaseChanged);
    EXPECT_EQ(s.UserInfo()->ID, p.id);
}

// An answer is a code, a BEL and a message. A negative code refuses and shows its message as an
// error; otherwise a message is shown as a warning and an empty one not at all. Without a BEL
// there is no code, so "-1 Работы: сегодня" does not refuse in spite of its first characters.
TEST_F(Connect, ServerCheckAnswers)
{
    CheckAnswer server;
    struct Case
    {
        const char *name;
        QString answer;
        TConnectResult result;
        QStringList errors, warnings;
    };
    const Case cases[] = {
        {"negative code refuses", QStringLiteral("-5\aДоступ закрыт до 10:00"), crFailed,
         {QStringLiteral("Доступ закрыт до 10:00")}, {}},
        {"positive code, empty message", QStringLiteral("3\a"), crConnected, {}, {}},
        {"zero code with a message warns", QStringLiteral("0\aРаботы в 22:00"), crConnected, {},
         {QStringLiteral("Работы в 22:00")}},
        {"text without BEL is shown whole", QStringLiteral("-1 Работы: сегодня"), crConnected, {},
         {QStringLiteral("-1 Работы: сегодня")}},
        {"no answer", QString(), crConnected, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the connect, since the check runs as part of it.
        server.Set(c.answer);
        TestSession &s = startAs(staff().main);
        g_shown.clear();
        // A refusal is shown to the user and not thrown; the caller finds it in ConnectResult.
        EXPECT_NO_THROW(s.Connect());
        EXPECT_EQ(s.ConnectResult(), c.result);
        EXPECT_EQ(s.Connected(), c.result != crFailed);
        // This session had no earlier connection to keep, so a refused one leaves none at all.
        EXPECT_EQ(s.DB() != nullptr, c.result != crFailed);
        EXPECT_EQ(shownTexts(MB_ICONERROR), c.errors);
        EXPECT_EQ(shownTexts(MB_ICONWARNING), c.warnings);
    }
}

TEST_F(Connect, LoginsWithMoreThanStaffPrivilegesAreRefused)
{
    // Even when the server's own check lets everybody in.
    CheckAnswer server;
    // Both roles are granted the application and the server's answer refuses nobody, so the
    // refusal comes from the session's own look at the role.
    for (const Person *p : {&staff().creator, &staff().super}) {
        SCOPED_TRACE(p->role);
        TestSession &s = startAs(*p);
        g_shown.clear();
        EXPECT_NO_THROW(s.Connect());
        EXPECT_EQ(s.ConnectResult(), crFailed);
        EXPECT_EQ(s.DB(), nullptr);
        const QStringList errors = shownTexts(MB_ICONERROR);
        // One message and no more; it has to name the role, so that the user can tell which login
        // was refused.
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QString::fromStdString(p->role))) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(QStringLiteral("запрещён")));
    }
}

// Runs the same expired login twice, first with a handler that declines and then with one that
// changes the password. Both times the user is told first and the handler asked once; its Result
// decides whether the connect goes on.
TEST_F(Connect, ExpiredPasswordIsChangedBeforeTheCheckGoesOn)
{
    const Person &p = staff().expired;
    const QString expiredText = QStringLiteral("Срок действия пароля истёк, необходимо указать новый пароль");
    for (bool changes : {false, true}) {
        SCOPED_TRACE(changes ? "changed" : "not changed");
        // The upsert makes the date expired again for each round, whether or not the row is
        // already there.
        exec(admin.get(), "insert into personal_passwords (personal_id, expire_dt) values (" + std::to_string(p.id)
                              + ", localtimestamp - interval '1 day') on conflict (personal_id) do update set "
                                "expire_dt = excluded.expire_dt");
        int asked = 0;
        TbvxAccountHelper::SetChangePasswordHandler([&](TbuDBConnection *ADB, bool &Result) {
            ++asked;
            // The handler gets a connection that is already logged in, as it needs one to change
            // the password.
            EXPECT_TRUE(ADB->Connected());
            // Moves the date 90 days ahead, as a change of password would, so that the password is
            // no longer expired when the check goes on.
            if (changes)
                exec(admin.get(), "update personal_passwords set expire_dt = localtimestamp + interval '90 days' "
                                  "where personal_id = " + std::to_string(p.id));
            Result = changes;
        });
        TestSession &s = startAs(p);
        g_shown.clear();
        EXPECT_NO_THROW(s.Connect());
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(shownTexts(MB_ICONINFORMATION), QStringList{expiredText});
        if (changes) {
            EXPECT_EQ(s.ConnectResult(), crConnected);
            EXPECT_EQ(s.UserInfo()->ID, p.id);
            EXPECT_TRUE(shownTexts(MB_ICONERROR).isEmpty());
        } else {
            EXPECT_EQ(s.ConnectResult(), crFailed);
            EXPECT_EQ(s.DB(), nullptr);
            // Declining shows the same text a second time, now as the error that ends the connect.
            EXPECT_EQ(shownTexts(MB_ICONERROR), QStringList{expiredText});
        }
    }
}

// Logs in as main first, so that there is a connection the refused logins could damage. After each
// refusal the current connection and its user have to be the same as before.
TEST_F(Connect, ApplicationAndUserRefusals)
{
    const Staff &st = staff();
    TestSession &s = startAs(st.main);
    s.Connect();
    ASSERT_EQ(s.ConnectResult(), crConnected);
    TbuDBConnection *current = s.DB();
    const QString callAdmin = QStringLiteral("Обратитесь к администратору");
    struct Case
    {
        const char *name;
        const Person *who;
        QString app;
        QString text;
    };
    const QString denied = QString::fromStdString(st.denied.role);
    const QString inactive = QString::fromStdString(st.inactive.role);
    const Case cases[] = {
        {"application not registered", &st.main, QStringLiteral("bxNoSuchProgram"),
         QStringLiteral("Приложение не зарегистрировано в БД\r\n") + callAdmin},
        {"user not found", &st.noPerson, QStringLiteral("Brovix3.Clients"),
         QStringLiteral("Пользователь не найден в БД\r\n") + callAdmin},
        {"not allowed", &st.denied, QStringLiteral("Brovix3.Clients"),
         QStringLiteral("Ошибка авторизации.\r\nПользователь \"%1\" не имеет права на запуск приложения "
                        "\"Brovix3.Clients\".\r\nОбратитесь к администратору.")
             .arg(denied)},
        {"inactive", &st.inactive, QStringLiteral("Brovix3.Clients"),
         QStringLiteral("Ошибка авторизации.\r\nПользователь \"%1\" неактивен.\r\nОбратитесь к администратору.")
             .arg(inactive)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s.SetApplicationName(c.app);
        // DoConnect throws the refusal instead of showing it. The try block is there to compare
        // the whole text, which EXPECT_THROW could not do.
        try {
            s.DoConnect(connStr(c.who->role), true);
            ADD_FAILURE() << "no refusal";
        } catch (const EbvxException &e) {
            EXPECT_EQ(e.Message(), c.text);
        }
        // The connection that there was stays current, and so does what its check learnt.
        EXPECT_EQ(s.DB(), current);
        EXPECT_TRUE(s.Connected());
        EXPECT_EQ(s.UserInfo()->ID, st.main.id);
    }
}

// Checks the same three people with personal_group_apps present and absent. Without the table the
// group grants are gone, but the check still has to work and main's direct grant still counts.
TEST_F(Connect, GroupGrantsCountOnlyWhereTheDatabaseHasThem)
{
    const Staff &st = staff();
    TestSession &s = startAs(st.main);
    s.Connect();
    ASSERT_EQ(s.ConnectResult(), crConnected);
    struct Case
    {
        const Person *who;
        bool withTable;
        bool allowed;
    };
    const Case cases[] = {
        {&st.grpMain, true, true},   {&st.grpMember, true, true},  {&st.main, true, true},
        {&st.grpMain, false, false}, {&st.grpMember, false, false}, {&st.main, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who->role + (c.withTable ? " with personal_group_apps" : " without personal_group_apps"));
        // The last check read the table in the session's transaction.
        s.DB()->Rollback();
        if (!c.withTable)
            exec(admin.get(), "alter table brovix.personal_group_apps rename to ct_personal_group_apps_gone");
        bool allowed = false;
        try {
            // A refusal arrives as an exception and leaves allowed at false; the message is
            // compared so that another error does not pass for a refusal.
            allowed = s.DoConnect(connStr(c.who->role), true) != crFailed;
        } catch (const EbvxException &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("не имеет права"))) << e.Message().toStdString();
        }
        s.DB()->Rollback();
        // Comes before the comparison and outside the try block, so the next case finds the table
        // under its own name.
        if (!c.withTable)
            exec(admin.get(), "alter table brovix.ct_personal_group_apps_gone rename to personal_group_apps");
        EXPECT_EQ(allowed, c.allowed);
    }
}

// On connect each container is looked up in the database, and one whose table or feature is
// missing gets tfuIgnored. The containers are all made before Connect, because the check runs
// inside it.
TEST_F(Connect, ObjectExistenceCheckMarksContainers)
{
    // Switches on the feature that goes with the container complaints; the one for ads_actions has
    // no row.
    exec(admin.get(), "insert into client_side_features (name, version, value) values ('COMPLAINTS', 1, '1') "
                      "on conflict do nothing");
    TestSession &s = startAs(staff().main);
    TbuDatabase *db = s.Database();
    // Adds a container with one field and the given options on top of its own. No table is
    // created, so whether the name in table exists is up to the case.
    auto add = [&](const char *name, const char *table, TbuContainerOptions options = {}) {
        TbuDataContainer *c = db->CreateContainer(QString::fromLatin1(name), QString::fromLatin1(table));
        c->CreateField(QStringLiteral("jt_code"), fkData, ftuString);
        c->SetOptions(c->Options() | options);
        return c;
    };
    struct Case
    {
        TbuDataContainer *container;
        bool ignored;
        bool checked;
    };
    TbuDataContainer *jobs = db->GetContainer(QStringLiteral("jt_codes"));
    std::unique_ptr<TbuDataContainer> clone = jobs->CreateClone(QStringLiteral("ct_jobs_clone"), {}, QString());
    // ignored is the verdict and checked tells that there was one: with checked false, ignored
    // false only means that nobody looked. ads_actions and complaints share the existing table
    // jt_codes, so their different verdicts come from the container's name and not from the table.
    const Case cases[] = {
        {jobs, false, true},
        {add("ct_missing", "ct_no_such_table"), true, true},
        {add("ct_missing_unchecked", "ct_no_such_table", tfuNoCheckIgnored), false, false},
        {add("ct_missing_local", "ct_no_such_table", tfuLocal), false, false},
        // Features of objects: off (no such switch) and on.
        {add("ads_actions", "jt_codes"), true, true},
        {add("complaints", "jt_codes"), false, true},
        {db->GetContainer(QStringLiteral("user_permissions")), false, false},
        {clone.get(), false, false},
    };
    s.Connect();
    ASSERT_EQ(s.ConnectResult(), crConnected);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.container->Name().toStdString());
        EXPECT_EQ(c.container->Options().testFlag(tfuIgnored), c.ignored);
        EXPECT_EQ(c.container->State().testFlag(csuIgnoredChecked), c.checked);
    }
    EXPECT_FALSE(jobs->IsIgnored());
    EXPECT_TRUE(db->GetContainer(QStringLiteral("ct_missing"))->IsIgnored());
    // The check commits: no transaction stays open behind it.
    EXPECT_FALSE(s.DB()->InTransaction());
}

// Follows one session through a quiet interval, a loss that is repaired, a loss that cannot be,
// and the question to the user. Time is fixed, so the interval passes only where Tick is moved.
TEST_F(Connect, KeepAliveAndReconnect)
{
    const Person &p = staff().main;
    TestSession &s = startAs(p);
    s.Connect();
    ASSERT_EQ(s.ConnectResult(), crConnected);
    s.FixedTick = true;
    s.Tick = 100000;
    // In seconds, while the ticks are milliseconds: the ping is due at 5000.
    s.SetKeepConnection(5);
    int regSession = 0;
    // Set after the first connect, so it counts only the registrations that reconnecting makes.
    s.OnRegSession = [&](TBrovixConnection *) { ++regSession; };

    // Within the interval nothing is sent: the dropped backend goes unnoticed.
    const int pid = s.BackendPid();
    // Last used 1000 ms ago, well within the 5000.
    s.SetLastDBOperTick(s.Tick - 1000);
    terminateBackend(pid);
    s.DoKeepAlive(s.DB());
    EXPECT_EQ(s.BackendPid(), pid);
    // Unchanged, which shows that no ping was sent; a ping would have moved it.
    EXPECT_EQ(s.LastDBOperTick(), s.Tick - 1000);

    // Past it the ping finds the loss and the session reconnects and checks again.
    s.Tick += 5000;
    EXPECT_NO_THROW(s.DoKeepAlive(s.DB()));
    EXPECT_TRUE(s.Connected());
    EXPECT_NE(s.BackendPid(), pid);
    EXPECT_EQ(s.SessionInfo().SID, s.BackendPid());
    EXPECT_EQ(s.LastDBOperTick(), s.Tick);
    EXPECT_EQ(regSession, 1);
    EXPECT_EQ(s.ConnectResult(), crConnected); // the reconnect leaves the result alone
    // Its check registered the new server session for good and left no transaction open.
    EXPECT_EQ(scalar(admin.get(), "select count(*) from user_sessions where sid = " + std::to_string(s.BackendPid())),
              "1");
    EXPECT_FALSE(s.DB()->InTransaction());

    // A reconnect that cannot log in passes the ping's error on.
    s.Tick += 5000;
    terminateBackend(s.BackendPid());
    // The ping finds the connection lost, and the new login then fails on the password.
    setPassword(p, "changed-elsewhere");
    EXPECT_THROW(s.DoKeepAlive(s.DB()), std::exception);
    setPassword(p, kPassword);
    EXPECT_FALSE(s.Connected());

    // Asked whether to reconnect: Cancel leaves it down, OK reconnects.
    g_shown.clear();
    g_answer = IDCANCEL;
    // Cancel must leave the session down, or the next question would have nothing to reconnect.
    EXPECT_FALSE(s.CheckConnected());
    EXPECT_EQ(shownTexts(MB_ICONINFORMATION), QStringList{QStringLiteral("Нет соединения с сервером, переподключиться?")});
    g_answer = IDOK;
    EXPECT_TRUE(s.CheckConnected());
    // With AutoReconnect nobody is asked.
    s.DB()->Disconnect();
    g_shown.clear();
    s.SetAutoReconnect(true);
    // g_answer would agree here as well, so it is the empty list of messages that proves nobody
    // was asked.
    EXPECT_TRUE(s.CheckConnected());
    EXPECT_TRUE(g_shown.empty());
}

// A post that was not committed dies with its backend. The keep-alive reconnects but throws, so
// that the user hears of the loss, and the container turns the record back into an insert still to
// be posted.
TEST_F(Connect, AReconnectAfterWorkWasLostSaysSoAndTheContainersForgetThePosts)
{
    // The table may be left from an earlier run, so it is emptied to let the counts start at 0.
    exec(admin.get(), "create table if not exists brovix.ct_lost (id bigserial primary key, name text);"
                      "grant all on brovix.ct_lost to public; grant all on sequence brovix.ct_lost_id_seq to public;"
                      "truncate brovix.ct_lost");
    TestSession &s = startAs(staff().main);
    s.Connect();
    ASSERT_EQ(s.ConnectResult(), crConnected);
    s.FixedTick = true;
    s.Tick = 100000;
    s.SetKeepConnection(5);
    TbuDataContainer *c = s.Database()->CreateContainer(QStringLiteral("ct_lost"), QStringLiteral("ct_lost"));
    TbuField *id = c->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
    TbuField *name = c->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("name"));
    TbuRecord r = c->UserInsert();
    name->SetAsString(r, QStringLiteral("not yet committed"));
    // Posts without a commit. The key filled in afterwards shows that the row has reached the
    // server, inside a transaction still open.
    c->UserPost();
    ASSERT_FALSE(id->IsNull(r));

    // 10000 ms back, beyond the interval of 5 seconds, so the next keep-alive sends its ping.
    s.SetLastDBOperTick(s.Tick - 10000);
    terminateBackend(s.BackendPid());
    QString said;
    try {
        s.DoKeepAlive(s.DB());
        ADD_FAILURE() << "the lost work went unmentioned";
    } catch (const Exception &e) {
        said = e.Message();
    }
    EXPECT_TRUE(said.contains(QStringLiteral("Незафиксированные изменения потеряны"))) << qPrintable(said);
    // Reconnected all the same; the record is a pending insert again, and posts anew.
    EXPECT_TRUE(s.Connected());
    EXPECT_EQ(TbuRecordSet::GetRecordFlags(r) & rfPendingMask, rfInsertPending);
    // The key belonged to the lost row, so it is cleared and the new post gets another.
    EXPECT_TRUE(id->IsNull(r));
    // Commits whatever the reconnected session may have open, so the count of 0 shows that the
    // record was not quietly inserted again.
    s.DB()->Commit();
    EXPECT_EQ(scalar(admin.get(), "select count(*) from brovix.ct_lost"), "0");
    c->UserProcessPending(sqoCommit);
    EXPECT_EQ(scalar(admin.get(), "select string_agg(name, ',') from brovix.ct_lost"), "not yet committed");

    // With nothing open the reconnect stays silent.
    s.Tick += 10000;
    terminateBackend(s.BackendPid());
    EXPECT_NO_THROW(s.DoKeepAlive(s.DB()));
    EXPECT_TRUE(s.Connected());
}

// Calls the periodic check by hand, one step after another, in a single session. Each step builds
// on the message and the time remembered by the ones before, so the steps cannot be reordered or
// left out.
TEST_F(Connect, HourlyCheckShowsAChangedMessageOnce)
{
    CheckAnswer server;
    TestSession &s = startAs(staff().main);
    s.Connect();
    ASSERT_EQ(s.ConnectResult(), crConnected);
    s.FixedTick = true;
    const quint32 hour = 3600000;
    struct Step
    {
        const char *name;
        QString answer;
        qint64 advance; // ms since the previous step; negative: the tick went back
        bool inTransaction;
        QStringList warnings, errors;
        // The message the session should remember after the step. A refusal is shown but not
        // remembered, so the last step keeps the old text.
        QString lastMsg;
        // How often EndProgram has been called since the start of the test, not in this step
        // alone.
        int ended;
    };
    const QString first = QStringLiteral("1\aПлановые работы в 22:00");
    const QString second = QStringLiteral("1\aРаботы перенесены на 23:00");
    // The hour counts from the last check made. The second step asks; half an hour later, at
    // 1800000 ms, nothing is asked and the new text goes unseen; 1800002 ms after that makes
    // 3600002 in all, just past the hour, and the change is shown.
    const Step steps[] = {
        {"first message after login is remembered only", first, 10 * qint64(hour), false, {}, {},
         QStringLiteral("Плановые работы в 22:00"), 0},
        {"the same message again", first, hour + 1, false, {}, {}, QStringLiteral("Плановые работы в 22:00"), 0},
        {"a change within the hour is not asked", second, hour / 2, false, {}, {},
         QStringLiteral("Плановые работы в 22:00"), 0},
        {"the change after the hour is shown", second, hour / 2 + 2, false, {QStringLiteral("Работы перенесены на 23:00")},
         {}, QStringLiteral("Работы перенесены на 23:00"), 0},
        {"and not again", second, hour + 1, false, {}, {}, QStringLiteral("Работы перенесены на 23:00"), 0},
        {"an empty answer changes nothing", QString(), hour + 1, false, {}, {},
         QStringLiteral("Работы перенесены на 23:00"), 0},
        {"refusal while a transaction is open waits", QStringLiteral("-1\aДоступ прекращён"), hour + 1, true, {}, {},
         QStringLiteral("Работы перенесены на 23:00"), 0},
        {"the tick went back: only noted", QStringLiteral("-1\aДоступ прекращён"), -qint64(hour), false, {}, {},
         QStringLiteral("Работы перенесены на 23:00"), 0},
        {"refusal ends the program", QStringLiteral("-1\aДоступ прекращён"), hour + 1, false, {},
         {QStringLiteral("Доступ прекращён")}, QStringLiteral("Работы перенесены на 23:00"), 1},
    };
    s.Tick = 0;
    for (const Step &st : steps) {
        SCOPED_TRACE(st.name);
        server.Set(st.answer);
        // Added as signed 64-bit numbers, since one step goes back by an hour. The sum stays far
        // inside the range of quint32.
        s.Tick = quint32(qint64(s.Tick) + st.advance);
        g_shown.clear();
        // Stands for work the user has not finished. The transaction is rolled back right after
        // the check, so the next step starts without one.
        if (st.inTransaction)
            s.DB()->StartTransaction();
        s.DoCheckConnectionPeriodic(s.DB());
        if (st.inTransaction)
            s.DB()->Rollback();
        EXPECT_EQ(shownTexts(MB_ICONWARNING), st.warnings);
        EXPECT_EQ(shownTexts(MB_ICONERROR), st.errors);
        EXPECT_EQ(s.LastCheckMsg(), st.lastMsg);
        EXPECT_EQ(s.Ended, st.ended);
    }
}

} // namespace

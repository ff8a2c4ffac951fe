// Many program sessions through a local pgbouncer with fewer server sessions than clients: each
// session keeps what a program keeps in its session (a work table of the login's temp tables, a
// session setting, a statement the connection layer keeps prepared, a session advisory lock) and
// pays through the cash desk's routine as a staff member. In session mode every session's work is
// done once and none sees another's state; in transaction mode the same work mixes sessions up.
#include <gtest/gtest.h>

#include "base/connection_string.h"
#include "base/ora_connection.h"
#include "oci/oci_service.h"
#include "staff_fixture.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

using namespace bvxtest;

namespace {

const char *kPass = "Pool-pass1";
constexpr int kPoolerPort = 6432;

// The folder's path goes into pgbouncer's settings as it is.
bool plainPath(const std::string &s)
{
    return s.find_first_of("'\"\\\n ;#") == std::string::npos;
}

// A pgbouncer of this test in front of the test cluster, as `bxdb pooler start` sets one up:
// staff log in with their passwords, checked against the server's SCRAM secrets; the server's
// own user and this process's by peer. It runs as the server's user.
class Pooler
{
public:
    Pooler(const std::string &mode, int poolSize)
    {
        const std::string host = testHost();
        struct stat st {};
        if (stat((host + "/.s.PGSQL.5432").c_str(), &st) != 0)
            throw std::runtime_error("no server socket in " + host);
        // getpwuid answers in one buffer: each name is copied before the next call.
        const passwd *server = getpwuid(st.st_uid);
        if (!server)
            throw std::runtime_error("cannot name the server's user");
        m_serverUser = server->pw_name;
        const passwd *me = getpwuid(getuid());
        if (!me)
            throw std::runtime_error("cannot name this process's user");
        const std::string client = me->pw_name;

        m_dir = QDir(QCoreApplication::applicationDirPath()).filePath(
                    QStringLiteral("pooler-%1-%2").arg(getpid()).arg(QString::fromStdString(mode)))
                    .toStdString();
        if (!plainPath(m_dir))
            throw std::runtime_error("the pooler's folder path " + m_dir + " holds characters its settings cannot take");
        if ((m_dir + "/.s.PGSQL." + std::to_string(kPoolerPort)).size() > 107)
            throw std::runtime_error("the pooler's socket path under " + m_dir + " is too long");
        QDir(QString::fromStdString(m_dir)).removeRecursively();
        if (!QDir().mkpath(QString::fromStdString(m_dir)))
            throw std::runtime_error("cannot make " + m_dir);
        write("pgbouncer.ini",
              "[databases]\n"
              "* = host=" + host + " port=5432\n"
              "[pgbouncer]\n"
              "listen_addr =\n"
              "listen_port = " + std::to_string(kPoolerPort) + "\n"
              "unix_socket_dir = " + m_dir + "\n"
              "unix_socket_mode = 0700\n"
              "pool_mode = " + mode + "\n"
              "default_pool_size = " + std::to_string(poolSize) + "\n"
              "max_client_conn = 1000\n"
              "auth_type = hba\n"
              "auth_hba_file = " + m_dir + "/hba.conf\n"
              "auth_user = " + m_serverUser + "\n"
              "auth_query = select usename, passwd from pg_catalog.pg_shadow where usename = $1\n"
              // pgbouncer 1.18 refuses the options parameter the connection layer sends at login;
              // the database's own settings give the session its search path and date style.
              "ignore_startup_parameters = extra_float_digits,options\n"
              "logfile = " + m_dir + "/pgbouncer.log\n"
              "pidfile = " + m_dir + "/pgbouncer.pid\n");
        write("hba.conf", "local all " + m_serverUser + " peer\n"
                          + (client != m_serverUser ? "local all " + client + " peer\n" : std::string())
                          + "local all all scram-sha-256\n");
        if (getuid() == 0 && st.st_uid != 0
            && QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QString::fromStdString(m_serverUser),
                                                           QString::fromStdString(m_dir)}) != 0)
            throw std::runtime_error("cannot give " + m_dir + " to " + m_serverUser);

        const char *bin = std::getenv("BROVIX_PGBOUNCER");
        const QString pgbouncer = QString::fromUtf8(bin && *bin ? bin : "/usr/sbin/pgbouncer");
        QStringList args{QStringLiteral("-d"), QStringLiteral("-q"), QString::fromStdString(m_dir + "/pgbouncer.ini")};
        QString program = pgbouncer;
        if (getuid() == 0 && st.st_uid != 0) {
            args = QStringList{QStringLiteral("-u"), QString::fromStdString(m_serverUser), QStringLiteral("--"), pgbouncer}
                   + args;
            program = QStringLiteral("runuser");
        }
        if (QProcess::execute(program, args) != 0)
            throw std::runtime_error("pgbouncer did not start (" + pgbouncer.toStdString() + "); see " + m_dir
                                     + "/pgbouncer.log");
        const std::string sock = m_dir + "/.s.PGSQL." + std::to_string(kPoolerPort);
        for (int i = 0; i < 100 && (m_pid <= 0 || access(sock.c_str(), F_OK) != 0); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            QFile f(QString::fromStdString(m_dir + "/pgbouncer.pid"));
            if (f.open(QIODevice::ReadOnly))
                m_pid = f.readAll().trimmed().toInt();
        }
        if (m_pid <= 0 || kill(m_pid, 0) != 0 || access(sock.c_str(), F_OK) != 0) {
            if (m_pid > 0)
                kill(m_pid, SIGKILL);
            throw std::runtime_error("pgbouncer did not come up; see " + m_dir + "/pgbouncer.log");
        }
    }
    ~Pooler()
    {
        if (m_pid > 0 && kill(m_pid, SIGTERM) == 0) {
            for (int i = 0; i < 100 && kill(m_pid, 0) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (kill(m_pid, 0) == 0)
                kill(m_pid, SIGKILL);
        }
        QDir(QString::fromStdString(m_dir)).removeRecursively();
    }
    Pooler(const Pooler &) = delete;
    Pooler &operator=(const Pooler &) = delete;

    const std::string &dir() const { return m_dir; }
    bool running() const { return m_pid > 0 && kill(m_pid, 0) == 0; }

private:
    void write(const char *name, const std::string &text)
    {
        QFile f(QString::fromStdString(m_dir) + u'/' + QLatin1String(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.data(), qint64(text.size())) != qint64(text.size()))
            throw std::runtime_error("cannot write " + m_dir + "/" + name);
    }

    std::string m_dir, m_serverUser;
    int m_pid = 0;
};

struct Cashier {
    std::string role = roleName("pool_cash");
    std::string client;
};

Cashier &cashier()
{
    static Cashier c = [] {
        Cashier x;
        PGconnPtr su = connectTestDb();
        createRole(su.get(), x.role, kPass);
        addPerson(su.get(), x.role, "Пулов",
                  std::stoi(scalar(su.get(), "select personal_group_id from personal_groups where name = 'Операторы'")));
        x.client = scalar(su.get(), "select client_id from clients where export_code = 'EX-2001'");
        return x;
    }();
    return c;
}

std::string newAccount(PGconn *su)
{
    return scalar(su, "insert into accounts (client_id, account_cat, name, currency) values (" + cashier().client
                          + ", 'D', 'ПУЛ-' || nextval('accounts_seq'), 'RUB') returning account_id");
}

// The layer's parameters made from a program's connect string and its [server] port, as the
// session makes them.
TOciConnectParams pooledParams(const Pooler &pooler)
{
    const QString connStr = MakeConnectionString(QStringLiteral("OCI"),
                                                 QString::fromStdString(pooler.dir() + "/" + testDatabaseName()),
                                                 QString::fromStdString(cashier().role), QString::fromUtf8(kPass));
    QString mode, database, user, password;
    ParseConnectionString(connStr, mode, database, user, password);
    TbvxOraConnection conn;
    conn.SetDatabase(database);
    conn.SetUser(user);
    conn.SetPassword(password);
    conn.SetParamValue(QStringLiteral("port"), QString::number(kPoolerPort));
    TOciConnectParams p = conn.ConnectParams();
    p.ApplicationName = QStringLiteral("bxPoolDriver");
    return p;
}

QString one(TOciService &s, const QString &sql, const TOciParams *params = nullptr)
{
    auto c = s.Select(sql, params);
    return c->RowCount() > 0 ? c->AsString(0, 0) : QStringLiteral("<no row>");
}

// What one session found wrong (empty: nothing), and the server session it ran on.
struct Outcome {
    std::string wrong;
    int backend = 0;
};

// Session no of the run: its own work rows, setting, lock and payment, kept while others run,
// then read back.
Outcome work(const TOciConnectParams &params, int no, int lockSpace, const std::string &account)
{
    Outcome out;
    auto check = [&](const char *what, const QString &got, const QString &want) {
        if (got != want && out.wrong.empty())
            out.wrong = std::string(what) + ": " + got.toStdString() + " instead of " + want.toStdString();
    };
    const char *step = "login";
    try {
        TOciService s;
        s.Connect(params);
        const QString n = QString::number(no), rows = QString::number(1 + no % 7);
        out.backend = one(s, QStringLiteral("select pg_backend_pid()")).toInt();
        step = "setting";
        s.Execute(QStringLiteral("select set_config('bvx_pool_check.tag', 'session-%1', false)").arg(n), nullptr, true);
        step = "lock";
        s.Execute(QStringLiteral("select pg_advisory_lock(%1, %2)").arg(lockSpace).arg(n), nullptr, true);
        step = "work rows";
        s.Execute(QStringLiteral("insert into clients_temp (client_id, cause) select %1 * 1000 + g, %1 "
                                 "from generate_series(1, %2) g").arg(n, rows),
                  nullptr, true);
        // 1.01 roubles times the session's number: the cents say which session paid.
        const int cents = 101 * no;
        TOciParams pay;
        pay.Add(QStringLiteral("acc"), TOciValue::FromInt64(std::stoll(account)));
        const QString summ = QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
        pay.Add(QStringLiteral("summ"), TOciValue::FromNumeric(summ.toUtf8()));
        pay.Add(QStringLiteral("name"), TOciValue::FromText(QStringLiteral("pool-") + n));
        step = "payment";
        s.Execute(QStringLiteral("call reg_payment(:acc, timestamp '2026-12-01 10:00:00', :summ, 'RUB', '1', :name)"), &pay,
                  true);
        // Run again and again, the select goes through a statement the session keeps.
        const QString mine = QStringLiteral("select count(*) || '/' || coalesce(min(cause), -1) || '/' || "
                                            "coalesce(max(cause), -1) from clients_temp where cause >= :c");
        TOciParams from;
        from.Add(QStringLiteral("c"), TOciValue::FromInt64(0));
        step = "checks";
        for (int run = 0; run < 3; ++run)
            check("own temp rows", one(s, mine, &from), rows + u'/' + n + u'/' + n);
        // The others' sessions run meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        check("own temp rows", one(s, mine, &from), rows + u'/' + n + u'/' + n);
        TOciParams text;
        text.Add(QStringLiteral("t"), TOciValue::FromText(QString(mine).replace(QStringLiteral(":c"), QStringLiteral("$1"))));
        check("kept statement", one(s, QStringLiteral("select count(*) from pg_prepared_statements where statement = :t"), &text),
              QStringLiteral("1"));
        check("session setting", one(s, QStringLiteral("select current_setting('bvx_pool_check.tag', true)")),
              QStringLiteral("session-") + n);
        check("own payment", one(s, QStringLiteral("select bvx_payments.get_last_payment_doc_id() - "
                                                   "(select payment_doc_id from payment_docs where account_id = :acc "
                                                   "and name = :name)"), &pay),
              QStringLiteral("0"));
        check("own advisory lock", one(s, QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' and granted "
                                                         "and classid = %1 and objid = %2 and objsubid = 2 "
                                                         "and pid = pg_backend_pid()").arg(lockSpace).arg(n)),
              QStringLiteral("1"));
        check("same server session", one(s, QStringLiteral("select pg_backend_pid()")), QString::number(out.backend));
        check("unlock", one(s, QStringLiteral("select pg_advisory_unlock(%1, %2)::int").arg(lockSpace).arg(n)),
              QStringLiteral("1"));
        s.Disconnect();
    } catch (const EOciError &e) {
        if (out.wrong.empty())
            out.wrong = std::string("error at ") + step + ": " + e.Message().toStdString();
    } catch (const std::exception &e) {
        if (out.wrong.empty())
            out.wrong = std::string("error at ") + step + ": " + e.what();
    }
    return out;
}

struct DriveResult {
    std::vector<Outcome> sessions;
    int mostServerSessions = 0;
};

// The advisory locks of a run are those of its lock space.
int lockSpaceOf(int run)
{
    return int(getpid() % 1000000) + 1000000 * run;
}

// Sessions at once, each on a thread of its own; the server sessions of the cashier's login are
// counted meanwhile.

DriveResult drive(const Pooler &pooler, int sessions, const std::string &account, int lockSpace)
{
    const TOciConnectParams params = pooledParams(pooler);
    DriveResult run;
    run.sessions.resize(size_t(sessions));
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        PGconnPtr su = connectTestDb();
        const std::string count = "select count(*) from pg_stat_activity where usename = " + lit(su.get(), cashier().role);
        while (!done) {
            run.mostServerSessions = std::max(run.mostServerSessions, std::stoi(scalar(su.get(), count)));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < sessions; ++i)
        threads.emplace_back([&, i] { run.sessions[size_t(i)] = work(params, i + 1, lockSpace, account); });
    for (auto &t : threads)
        t.join();
    done = true;
    watcher.join();
    return run;
}

} // namespace

TEST(PooledSessions, TwoHundredSessionsThroughEightServerSessionsKeepTheirOwnState)
{
    constexpr int kSessions = 200, kPool = 8;
    PGconnPtr su = connectTestDb();
    const std::string account = newAccount(su.get());
    std::unique_ptr<Pooler> pooler;
    try {
        pooler = std::make_unique<Pooler>("session", kPool);
    } catch (const std::exception &e) {
        FAIL() << e.what();
    }

    const DriveResult run = drive(*pooler, kSessions, account, lockSpaceOf(0));
    EXPECT_TRUE(pooler->running());
    std::set<int> backends;
    int wrong = 0;
    for (size_t i = 0; i < run.sessions.size(); ++i) {
        backends.insert(run.sessions[i].backend);
        if (!run.sessions[i].wrong.empty() && ++wrong <= 5)
            ADD_FAILURE() << "session " << i + 1 << ": " << run.sessions[i].wrong;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(run.mostServerSessions, kPool);
    EXPECT_GE(run.mostServerSessions, 2) << "the sessions never ran side by side";
    EXPECT_LE(backends.size(), size_t(kPool));

    // Every session paid once: 1.01 × (1 + 2 + ... + 200) = 1.01 × 20100 = 20301.00 roubles.
    EXPECT_EQ(scalar(su.get(), "select count(*) || '/' || count(distinct name) from payment_docs where account_id = " + account),
              "200/200");
    EXPECT_EQ(scalar(su.get(), "select count(*) from generate_series(1, 200) g where (select count(*) from payment_docs d "
                               "where d.account_id = " + account + " and d.name = 'pool-' || g) <> 1"),
              "0");
    EXPECT_EQ(scalar(su.get(), "select sum(qty_sum) from joper where account_id = " + account), "20301.00");
    EXPECT_EQ(scalar(su.get(), "select balance from accounts where account_id = " + account), "20301.00");
    // Nothing of the sessions outlives them on the server: no lock is left behind.
    EXPECT_EQ(scalar(su.get(), "select count(*) from pg_locks where locktype = 'advisory' and classid = "
                               + std::to_string(lockSpaceOf(0))),
              "0");
}

// The same work in transaction mode: statements of one session land on others' server sessions.
TEST(PooledSessions, TransactionModeMixesTheSessionsUp)
{
    PGconnPtr su = connectTestDb();
    const std::string account = newAccount(su.get());
    std::unique_ptr<Pooler> pooler;
    try {
        pooler = std::make_unique<Pooler>("transaction", 2);
    } catch (const std::exception &e) {
        FAIL() << e.what();
    }
    const DriveResult run = drive(*pooler, 20, account, lockSpaceOf(1));
    const auto mixed = std::count_if(run.sessions.begin(), run.sessions.end(), [](const Outcome &o) {
        return !o.wrong.empty() && o.wrong.rfind("error at", 0) != 0;
    });
    std::string seen;
    for (const Outcome &o : run.sessions)
        seen += "\n  " + (o.wrong.empty() ? std::string("clean") : o.wrong);
    EXPECT_GT(mixed, 0) << "no session saw another's state:" << seen;
}

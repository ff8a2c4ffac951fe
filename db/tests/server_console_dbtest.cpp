// The server console runs its commands as an OS account of its own, never as the server's: a
// console login gets that account, which cannot read the cluster's files nor log in to the
// server, whatever the session sets; a cluster made without root has the console off and says
// how to turn it on. A running command is still stopped from a second session.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

#include <chrono>
#include <thread>

#include <poll.h>

using namespace bvxtest;

namespace {

const char *kPass = "Console-pass-1";
const char *kOff = "Команды на сервере отключены: у кластера нет отдельной учётной записи ОС для них. "
                   "Её создаёт bxdb init, запущенный от root";

// A staff login with the console role and nothing else.
const std::string &ConsoleLogin()
{
    static const std::string role = [] {
        const std::string r = roleName("console");
        PGconnPtr su = connectTestDb();
        createRole(su.get(), r, kPass);
        exec(su.get(), "grant brovix_shell to \"" + r + "\"");
        addPerson(su.get(), r, "Консольный");
        return r;
    }();
    return role;
}

PGconnPtr Console()
{
    std::string error;
    PGconnPtr c = loginAs(ConsoleLogin(), kPass, &error);
    if (!c)
        throw std::runtime_error(error);
    return c;
}

std::string Shell(PGconn *c, const std::string &command)
{
    return scalar(c, "select convert_from(bvx_shell.run_command(" + lit(c, command) + "), 'UTF8')");
}

class ServerConsole : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PGconnPtr su = connectTestDb();
        data = scalar(su.get(), "show data_directory");
        socket = scalar(su.get(), "show unix_socket_directories");
        c = Console();
    }
    std::string data, socket;
    PGconnPtr c;
};

TEST_F(ServerConsole, CommandsRunAsTheConsoleAccountThatReachesNoFileOrLoginOfTheCluster)
{
    if (geteuid() != 0) {
        // No account could be made: the console is off, for every road to it.
        EXPECT_EQ(failure(c.get(), "select bvx_shell.run_command('id -un')").second, kOff);
        EXPECT_EQ(failure(c.get(), "select bvx_server.run_command('echo', array['x'])").second, kOff);
        return;
    }
    // As root bxdb init made the account; a cluster without it fails here, it does not skip.
    EXPECT_EQ(Shell(c.get(), "id -un"), "bxshell\n");
    // The session's or the login's own value of the setting names no other account.
    exec(c.get(), "set brovix.shell_account = 'root'");
    EXPECT_EQ(Shell(c.get(), "id -un"), "bxshell\n");
    exec(c.get(), "reset brovix.shell_account");

    struct TCase {
        std::string command, expected;
    } cases[] = {
        {"cat " + data + "/PG_VERSION", "Permission denied"},
        {"ls " + data + "/global", "Permission denied"},
        {"ls " + data + "/..", "Permission denied"},
        // Peer logins as the server's account, the superuser and the side logins.
        {"psql -X -h " + socket + " -U postgres -d postgres -c 'select 1'", "Permission denied"},
        {"psql -X -h " + socket + " -U brovix_job_agent -d postgres -c 'select 1'", "Permission denied"},
        {"psql -X -h " + socket + " -U brovix_event_log -d postgres -c 'select 1'", "Permission denied"},
        // Nor does it become anyone else.
        {"sudo -n -u postgres id", "sudo"},
    };
    for (const TCase &k : cases) {
        const std::string out = Shell(c.get(), k.command + "; echo rc=$?");
        EXPECT_NE(out.find(k.expected), std::string::npos) << k.command << ": " << out;
        EXPECT_EQ(out.find("rc=0"), std::string::npos) << k.command << ": " << out;
    }
    // The allowed host commands run as the same account: tail reads no file of the cluster.
    exec(connectTestDb().get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                                "select null, null, obj_id, 'E', 1 from app_sec_objects "
                                "where obj_code = '$server_commands' and application_id is null on conflict do nothing");
    const std::string tail = scalar(c.get(), "select convert_from(bvx_server.run_command('tail', array['-c', '20', "
                                             + lit(c.get(), data + "/global/pg_control") + "]), 'UTF8')");
    EXPECT_NE(tail.find("Permission denied"), std::string::npos) << tail;
    exec(connectTestDb().get(), "delete from app_sec where personal_group_id is null and obj_id = "
                                "(select obj_id from app_sec_objects where obj_code = '$server_commands' "
                                "and application_id is null)");
}

// Polls what the console account sees until the answer is the one awaited; a sleep between
// looks only spares the host, the bound only ends a wait that failed.
std::string ShellUntil(PGconn *c, const std::string &command, const std::string &awaited)
{
    std::string seen;
    for (int i = 0; i < 600 && (seen = Shell(c, command)) != awaited; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return seen;
}

// Waits for the statement sent on c to end; false when it still runs at the bound.
bool StatementEnds(PGconn *c, std::chrono::seconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    while (PQconsumeInput(c) == 1 && PQisBusy(c)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{PQsocket(c), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()));
    }
    return true;
}

TEST_F(ServerConsole, ACommandIsStoppedFromASecondSessionOfTheSameLogin)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "no console without root: the refusal is checked above";
    // The sleep lasts far longer than the test may wait: a statement that ends proves it was
    // stopped. Its length is this run's mark, as other runs on the host may sleep too.
    const std::string run = std::to_string(getpid()), mark = "stop" + run;
    const std::string sleep = "sleep 300." + run, pattern = "sleep 300\\." + run + "([^0-9]|$)";
    const std::string pid = std::to_string(PQbackendPID(c.get()));
    PGconnPtr other = Console();
    // In the group of the backend, and a program that left it for a session of its own.
    for (const std::string &start : {sleep, "setsid " + sleep}) {
        SCOPED_TRACE(start);
        const std::string command = start + "; echo " + mark;
        ASSERT_EQ(PQsendQuery(c.get(), ("select convert_from(bvx_shell.run_command(" + lit(c.get(), command)
                                        + "), 'UTF8')").c_str()),
                  1);
        // The sleep runs: the next step of its shell waits behind it.
        ASSERT_EQ(ShellUntil(other.get(), "pgrep -fx '" + pattern + "' | wc -l", "1\n"), "1\n");
        exec(other.get(), "call bvx_shell.stop_command(" + pid + ")");
        const bool ended = StatementEnds(c.get(), std::chrono::seconds(120));
        EXPECT_TRUE(ended) << "the command still runs after its stop";
        if (!ended)
            Shell(other.get(), "pkill -KILL -f '" + pattern + "'");
        // The statement ends, cancelled or with the output so far: the rest of the command never ran.
        std::string output;
        while (PGresult *r = PQgetResult(c.get())) {
            if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
                output = PQgetvalue(r, 0, 0);
            PQclear(r);
        }
        EXPECT_EQ(output.find(mark), std::string::npos) << output;
        // Neither the shells nor the sleep run on, in the backend's session or out of it. An
        // ended program whose parent ended first waits for the host's init as a zombie.
        EXPECT_EQ(Shell(other.get(), "{ pgrep -f '" + pattern + "'; ps -o uid=,stat= -s " + pid
                                         + " | awk -v me=\"$(id -u)\" '$1 == me && $2 !~ /Z/'; } | wc -l"),
                  "0\n");
    }
    // Another login's session is not reached.
    PGconnPtr su = connectTestDb();
    EXPECT_EQ(failure(other.get(), "call bvx_shell.stop_command(" + std::to_string(PQbackendPID(su.get())) + ")")
                  .second.rfind("Нет такого сеанса", 0), 0u);
}

// The cluster's own databases take no staff login, nor its temporary tables; the database of
// the programs still does.
TEST(ClusterDatabases, PostgresAndTemplate1TakeNoStaffLogin)
{
    ConsoleLogin();
    for (const char *db : {"postgres", "template1"}) {
        const std::string host = testHost(), role = ConsoleLogin();
        const char *keys[] = {"host", "dbname", "user", "password", nullptr};
        const char *values[] = {host.c_str(), db, role.c_str(), kPass, nullptr};
        PGconnPtr p(PQconnectdbParams(keys, values, 0));
        ASSERT_TRUE(p);
        EXPECT_NE(PQstatus(p.get()), CONNECTION_OK) << db;
        EXPECT_NE(std::string(PQerrorMessage(p.get())).find("permission denied for database"), std::string::npos)
            << PQerrorMessage(p.get());
    }
    PGconnPtr su = connectTestDb();
    EXPECT_EQ(scalar(su.get(), "select string_agg(datname || ':' || has_database_privilege('public', datname, 'CONNECT')::text "
                               "|| has_database_privilege('public', datname, 'TEMPORARY')::text, ' ' order by datname) "
                               "from pg_database where datname in ('postgres', 'template1')"),
              "postgres:falsefalse template1:falsefalse");
    EXPECT_EQ(scalar(Console().get(), "select 1"), "1");
}

} // namespace

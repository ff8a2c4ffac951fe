// The administrator's server routines: stopping sessions and host processes without touching
// the server's own processes, the allowed host commands, sequence alignment, the import tables
// and the list types, each under the caller's right.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

#include <chrono>
#include <thread>

using namespace bvxtest;

namespace {

// Both roles are created with this password and Admin and Oper log in with it, so the two uses
// must stay the same string.
const char *kPass = "Tools-pass-1";

// Role names as roleName returns them; they are quoted in SQL because they are used exactly as
// spelled.
struct TLogins {
    std::string admin, oper;
};

// An administrator with every right of the tools (and the host-command role), an operator
// with none of them.
const TLogins &Logins()
{
    // The lambda runs once per process, on the first call, so whichever test comes first creates
    // the roles, people and rights, and later calls only read the names. No test depends on
    // another having run before it.
    static TLogins l = [] {
        TLogins r{roleName("st_admin"), roleName("st_oper")};
        PGconnPtr su = connectTestDb();
        createRole(su.get(), r.admin, kPass);
        createRole(su.get(), r.oper, kPass);
        // Membership of brovix_shell is what run_command asks for; the app_sec rows below do not
        // replace it.
        exec(su.get(), "grant brovix_shell, brovix_admin to \"" + r.admin + "\"");
        const std::string group =
            scalar(su.get(), "insert into personal_groups (name) values ('Админы-st') returning personal_group_id");
        // Only the administrator is put into the group. The operator is added without one, so the
        // rights given to the group below do not reach him.
        addPerson(su.get(), r.admin, "Админов", std::stoi(group));
        addPerson(su.get(), r.oper, "Операторов");
        // Splitting verbs on an empty pattern gives one row per letter: an object whose verbs were
        // 'CED' would get three app_sec rows, C, E and D. An obj_code missing from app_sec_objects
        // adds no row and raises no error, so a misspelt code shows up only later as a refused
        // right.
        exec(su.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                       "select null, " + group + ", o.obj_id, v, 1 from app_sec_objects o "
                       "cross join regexp_split_to_table(o.verbs, '') v where o.application_id is null "
                       "and o.obj_code in ('$processes', 'user_sessions', '$server_commands', '$sequences', "
                       "'$import_tables', 'list_type_codes')");
        return r;
    }();
    return l;
}

// Opens a new session at each call. A temporary such as Admin().get() lives until the end of the
// full statement, long enough for one query. The search path lets the tests name tables without a
// schema.
PGconnPtr Admin()
{
    PGconnPtr c = loginAs(Logins().admin, kPass);
    exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
    return c;
}

// The same kind of session for the login without rights; the path is set alike, so a refusal is
// not a name that failed to resolve.
PGconnPtr Oper()
{
    PGconnPtr c = loginAs(Logins().oper, kPass);
    exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
    return c;
}

// Read from the client's connection data, without a query, so it also works while the connection
// is busy or after its backend has gone.
std::string Pid(PGconn *c) { return std::to_string(PQbackendPID(c)); }

// Runs a query on the session itself, so the connection must be free; for a busy one the tests
// read the value from bvx_server.sessions() instead.
std::string Audsid(PGconn *c) { return scalar(c, "select bvx_session.audsid()"); }

// A statement that runs in the background on its own connection; Wait gives its error state.
struct TLongQuery {
    // Initialised before the constructor body sends the statement. Nothing else may be run on it
    // until Wait has read all results.
    PGconnPtr conn = Oper();
    // PQsendQuery returns at once. The 30 seconds only need to outlast the stop under test: if the
    // stop did nothing, the sleep would finish and Wait would return "ok".
    explicit TLongQuery(const char *sql = "select pg_sleep(30)") { PQsendQuery(conn.get(), sql); }
    std::string Wait()
    {
        // Stays "ok" unless some result is an error. The loop must go on until PQgetResult gives
        // null, as that is how libpq marks the end of a command.
        std::string state = "ok";
        while (PGresult *r = PQgetResult(conn.get())) {
            if (PQresultStatus(r) == PGRES_FATAL_ERROR) {
                // An error made by libpq itself, such as a lost connection, carries no SQLSTATE.
                // The "?" still differs from "ok", which is all the callers compare with.
                const char *s = PQresultErrorField(r, PG_DIAG_SQLSTATE);
                state = s ? s : "?";
            }
            PQclear(r);
        }
        return state;
    }
    // Waits until the server shows the statement running.
    void Running()
    {
        // A second connection has to look, because the one under test is occupied by its
        // statement.
        PGconnPtr su = connectTestDb();
        PGconn *observer = su.get();
        // Up to 200 looks with 20 ms between them, about 4 seconds. Running out of looks raises no
        // failure here; the method just returns.
        for (int i = 0; i < 200; ++i) {
            if (scalar(observer, "select count(*) from pg_stat_activity where pid = " + Pid(conn.get())
                                     + " and state = 'active'") == "1")
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
};

} // namespace

// A plain stop ends the session, idle or running a statement, its open work rolled back; a
// forced one ends it without waiting.
TEST(ServerSessions, APlainStopEndsIdleAndRunningSessionsAndForcedEndsOneToo)
{
    PGconnPtr admin = Admin();
    // Finds a session's audsid through the administrator's list, by process id, without touching
    // the session, so it also serves for one busy with a statement. stop_session wants the pair:
    // the pid alone could by then belong to another backend.
    auto ownStart = [&](PGconn *c) {
        return scalar(admin.get(), "select audsid from bvx_server.sessions() where spid = " + Pid(c));
    };
    // An idle session in the middle of a transaction.
    PGconnPtr idle = Oper();
    // The transaction is left open on purpose, so the session waits inside it when it is stopped.
    exec(idle.get(), "begin; select count(*) from personal");
    const std::string idlePid = Pid(idle.get());
    // The start of another backend: a reused process id is not hit.
    EXPECT_EQ(scalar(admin.get(), "select bvx_server.stop_session(" + idlePid + ", " + Audsid(Admin().get()) + ", 0)"),
              "Сеанс уже завершён");
    // The same pid as in the call before, now with its own audsid, so the stop goes through.
    EXPECT_EQ(scalar(admin.get(), "select bvx_server.stop_session(" + idlePid + ", " + ownStart(idle.get()) + ", 0)"),
              "Сеанс завершён");
    // Looked at once, without polling: a plain stop must return only when the backend has left the
    // server. The forced stop further down is polled instead.
    EXPECT_EQ(scalar(admin.get(), "select count(*) from pg_stat_activity where pid = " + idlePid), "0");
    // The failing query has to come before the PQstatus check, since libpq notices a closed
    // connection only when it uses it.
    EXPECT_NE(failure(idle.get(), "select 1").first, ""); // the connection is gone
    EXPECT_EQ(PQstatus(idle.get()), CONNECTION_BAD);

    // A session running a statement: the statement and the session end.
    TLongQuery q;
    // Without this wait the stop could arrive before the statement starts, and the test would
    // repeat the idle case.
    q.Running();
    EXPECT_EQ(scalar(admin.get(), "select bvx_server.stop_session(" + Pid(q.conn.get()) + ", " + ownStart(q.conn.get())
                                      + ", 0)"),
              "Сеанс завершён");
    // Wait reads the connection to its end, so PQstatus is already up to date below and no extra
    // query is needed.
    EXPECT_NE(q.Wait(), "ok");
    EXPECT_EQ(PQstatus(q.conn.get()), CONNECTION_BAD);

    // Forced.
    PGconnPtr other = Oper();
    // The last argument, 1, asks for the forced stop.
    EXPECT_EQ(scalar(admin.get(), "select bvx_server.stop_session(" + Pid(other.get()) + ", " + ownStart(other.get())
                                      + ", 1)"),
              "Сеанс завершён");
    // A forced stop may answer before the backend is gone, so its row is polled for up to about 4
    // seconds before the connection is tried.
    for (int i = 0; i < 200 && scalar(admin.get(), "select count(*) from pg_stat_activity where pid = "
                                                       + Pid(other.get())) != "0"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(failure(other.get(), "select 1").first, "");
    EXPECT_EQ(PQstatus(other.get()), CONNECTION_BAD);
}

TEST(ServerSessions, OwnAndBackgroundSessionsAreRefusedAndTheRightIsChecked)
{
    PGconnPtr admin = Admin();
    // The pid and audsid are the session's own and the stop is forced, so neither a mismatch nor a
    // milder mode explains the refusal.
    EXPECT_EQ(scalar(admin.get(), "select bvx_server.stop_session(pg_backend_pid(), bvx_session.audsid(), 1)"),
              "Отказано: сеанс этой программы");
    // Both numbers come from the listed row itself, so the pair matches and the refusal can only
    // rest on the kind of process.
    EXPECT_EQ(scalar(admin.get(), "select bvx_server.stop_session(spid, audsid, 1) from bvx_server.sessions() "
                                  "where module = 'checkpointer'"),
              "Отказано: служебный процесс сервера БД");
    // The list joins the program sessions and marks the background processes.
    EXPECT_EQ(scalar(admin.get(), "select type from bvx_server.sessions() where module = 'checkpointer'"), "BACKGROUND");
    PGconnPtr oper = Oper();
    // Stopping needs verb D and listing needs B on the same object. The made-up pid 1 does not
    // matter, because the missing right is reported first.
    EXPECT_EQ(failure(oper.get(), "select bvx_server.stop_session(1, 1, 0)").second, "Недостаточно прав: user_sessions (D)");
    EXPECT_EQ(failure(oper.get(), "select * from bvx_server.sessions()").second, "Недостаточно прав: user_sessions (B)");
}

TEST(ServerProcesses, TheServerItselfIsNeverStoppedAndBackendsGetSignals)
{
    PGconnPtr admin = Admin();
    const std::string checkpointer =
        scalar(connectTestDb().get(), "select pid from pg_stat_activity where backend_type = 'checkpointer'");
    // PostgreSQL's main process forks each backend, so the parent of any backend is the main
    // process. A superuser connection asks, as parent_pid is closed to staff, the administrator
    // included.
    const std::string postmaster = scalar(connectTestDb().get(), "select bvx_server.parent_pid(pg_backend_pid())");
    TLongQuery q;
    q.Running();
    // One call mixes three pids that must be refused with one that may be stopped. The rows come
    // back in the order of the array, and a refusal does not keep the later pids from being
    // handled.
    PGresultPtr r = exec(admin.get(), "select pid, result from bvx_server.stop_processes(array[pg_backend_pid(), "
                                          + postmaster + ", " + checkpointer + ", " + Pid(q.conn.get()) + "]::bigint[], 1)");
    ASSERT_EQ(PQntuples(r.get()), 4);
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 1), "Отказано: процесс этой программы");
    EXPECT_STREQ(PQgetvalue(r.get(), 1, 1), "Отказано: главный процесс сервера БД");
    EXPECT_STREQ(PQgetvalue(r.get(), 2, 1), "Отказано: служебный процесс сервера БД");
    EXPECT_STREQ(PQgetvalue(r.get(), 3, 1), "Сеанс завершён");
    // Confirms the result text from the other side: the statement itself ended with an error.
    EXPECT_NE(q.Wait(), "ok");
    // The server goes on: the other sessions were not reset.
    EXPECT_EQ(scalar(admin.get(), "select 1"), "1");
    EXPECT_EQ(failure(Oper().get(), "select * from bvx_server.stop_processes(array[1]::bigint[], 0)").second,
              "Недостаточно прав: $processes (D)");
}

TEST(ServerProcesses, AProcessOutsideTheClusterIsNotStopped)
{
    PGconnPtr admin = Admin();
    // A process outside the database's server: a sleep started through the shell, and a pid no
    // process has. The list and the stop keep to this cluster's processes.
    const std::string pid = scalar(connectTestDb().get(),
        "select btrim(convert_from(bvx_server.run_program('sleep 30 >/dev/null 2>&1 & echo $!', 0), 'UTF8'))");
    // The sleep's output is redirected so that it does not hold the shell's output open, and echo
    // $! returns its pid at once. rfind with position 0 is a prefix test: any reason after
    // "Отказано: " is accepted, for the live pid and the unused one alike.
    for (const std::string &p : {pid, std::string("999999999")})
        EXPECT_EQ(scalar(admin.get(), "select result from bvx_server.stop_processes(array[" + p + "]::bigint[], 0)")
                      .rfind("Отказано: ", 0),
                  0u)
            << p;
    // Only the heading line is checked, as the rows below it change from run to run.
    const std::string list = scalar(admin.get(), "select convert_from(bvx_server.process_list(), 'UTF8')");
    EXPECT_NE(list.substr(0, list.find('\n')).find("PID"), std::string::npos) << list.substr(0, 80);
}

TEST(HostCommands, ArgumentsAreWordsAndOnlyAllowedCommandsRunLogged)
{
    PGconnPtr admin = Admin();
    // Each array element must reach echo as one word: the double blank survives, and the
    // semicolon, $(id) and backquotes are printed, not run. The doubled quote is only SQL's
    // spelling of one quote; echo puts a single blank between the words.
    EXPECT_EQ(scalar(admin.get(), "select convert_from(bvx_server.run_command('echo', "
                                  "array['a  b', 'it''s; touch /tmp/x', '$(id)', '`id`']), 'UTF8')"),
              "a  b it's; touch /tmp/x $(id) `id`\n");
    // The log holds the full path of the program, not the short name passed in, and the login in
    // upper case. The count must be exactly one, so another successful echo by this login before
    // this line would break it.
    EXPECT_EQ(scalar(admin.get(), "select count(*) from event_log where event_code = 'HOST_COMMAND' "
                                  "and description like '/bin/echo %' and user_login = upper(session_user)"),
              "1");
    EXPECT_EQ(failure(admin.get(), "select bvx_server.run_command('sh', array['-c', 'id'])").second,
              "Команда \"sh\" не входит в список разрешённых");
    // \\n in C++ becomes \n inside the E'' string, so the argument holds a real line break, which
    // is refused even for an allowed command.
    EXPECT_EQ(failure(admin.get(), "select bvx_server.run_command('echo', array[E'a\\nid'])").second,
              "Недопустимый аргумент команды");
    // Output without end is cut at 16 MiB, and the command ends with it.
    EXPECT_EQ(scalar(admin.get(), "select length(bvx_server.run_command('tail', array['-c', '+1', '/dev/zero']))"),
              "16777216");
    // gzip-compressed output on request
    EXPECT_EQ(scalar(admin.get(), "select encode(substr(bvx_server.run_command('date', null, 1), 1, 2), 'hex')"), "1f8b");
    // The operator is refused for lacking the database role, a different check from the app_sec
    // rights and with a message of its own.
    EXPECT_EQ(failure(Oper().get(), "select bvx_server.run_command('date', null)").second,
              "Нет права на выполнение команд на сервере (роль brovix_shell)");
    // The runner of whole command lines and the helpers behind the checked routines are no
    // staff member's, the administrator's neither.
    for (const char *call : {"select bvx_server.run_program('id', 0)", "select bvx_server.shell_word('x')",
                             "select bvx_server.parent_pid(1)", "select bvx_server.signal_backend(1, 0)"})
        EXPECT_NE(failure(admin.get(), call).second.find("permission denied"), std::string::npos) << call;
}

TEST(Sequences, StateReadsWithoutTakingAValueAndAlignMovesPastTheLargestKey)
{
    PGconnPtr su = connectTestDb();
    // The sequence and tables then belong to brovix_owner. The role stays set on this connection,
    // so the inserts and nextval calls below run under it too.
    exec(su.get(), "set role brovix_owner");
    exec(su.get(), "create sequence brovix.st_seq; create table brovix.st_keys (id bigint, name text); "
                   "create table brovix.st_empty (id integer); grant select on brovix.st_keys, brovix.st_empty to brovix_staff");
    exec(su.get(), "select nextval('brovix.st_seq') from generate_series(1, 5)"); // gives 6 next
    PGconnPtr admin = Admin();
    // The expected text is next_value|max_value|needs_align|error, with null shown as empty. A
    // missing sequence leaves all three values empty, while a missing table or a text column still
    // reports the sequence's next value.
    struct TCase {
        const char *setup, *table, *column, *seq, *expected;
    } cases[] = {
        {"insert into brovix.st_keys values (3)", "st_keys", "id", "st_seq", "6|3|0|"},           // ahead
        {"insert into brovix.st_keys values (6)", "ST_KEYS", "ID", "ST_SEQ", "6|6|1|"},           // equal: behind
        {"", "st_empty", "id", "st_seq", "6|0|0|"},                                               // empty table
        {"", "st_keys", "id", "st_nope_seq", "|||Не найден Sequence st_nope_seq"},
        {"", "st_nope", "id", "st_seq", "6|||Не найден объект st_nope.id"},
        {"", "st_keys", "name", "st_seq", "6|||Поле st_keys.name не числовое"},
    };
    // The order matters, since st_keys keeps its rows: its largest key is 3 in the first case and
    // 6 in the second. Next value 6 is past 3, but with key 6 present it would collide, so
    // needs_align turns to 1.
    for (const TCase &c : cases) {
        if (*c.setup)
            exec(su.get(), c.setup);
        // Each case with st_seq expects 6 again, so a state call that took a value would make the
        // following case fail.
        PGresultPtr r = exec(admin.get(), std::string("select next_value, max_value, needs_align, error from "
                                                      "bvx_sequences.state('") + c.table + "', '" + c.column + "', '" + c.seq + "')");
        std::string got;
        for (int i = 0; i < 4; ++i)
            got += std::string(i ? "|" : "") + PQgetvalue(r.get(), 0, i);
        EXPECT_EQ(got, c.expected)
            << c.table << "." << c.column;
    }
    // Align returns the value the sequence will give next: the largest key 6 plus one. The nextval
    // after it takes that 7 and leaves 8 as the next.
    EXPECT_EQ(scalar(admin.get(), "select bvx_sequences.align('st_keys', 'id', 'st_seq')"), "7");
    EXPECT_EQ(scalar(su.get(), "select nextval('brovix.st_seq')"), "7");
    // A sequence ahead stays where it is.
    EXPECT_EQ(scalar(admin.get(), "select bvx_sequences.align('st_keys', 'id', 'st_seq')"), "8");
    // Aligning from the largest key alone would have gone back to 7, a number already handed out.
    EXPECT_EQ(scalar(su.get(), "select nextval('brovix.st_seq')"), "8");
    EXPECT_EQ(failure(Oper().get(), "select bvx_sequences.align('st_keys', 'id', 'st_seq')").second,
              "Недостаточно прав: $sequences (E)");
}

namespace {

// COPY ... FROM STDIN of the data over a plain connection, as psql sends it: the server's
// primary message of a refusal, its context in AContext; empty when the rows went in.
std::string CopyIn(PGconn *AConn, const std::string &ASql, const std::string &AData, std::string *AContext = nullptr)
{
    // Stays empty while every result is PGRES_COMMAND_OK, which is how the callers recognise
    // success.
    std::string message;
    PGresultPtr start(PQexec(AConn, ASql.c_str()));
    // A statement refused before any data is wanted never enters this state; its message is taken
    // from the first result at the bottom.
    if (PQresultStatus(start.get()) == PGRES_COPY_IN) {
        PQputCopyData(AConn, AData.data(), int(AData.size()));
        // The null second argument ends the data normally; a text there would make the server fail
        // the copy.
        PQputCopyEnd(AConn, nullptr);
        // Refusals of the rows arrive only now, after the end of the data. Reading up to null also
        // frees the connection for the next statement.
        while (PGresult *r = PQgetResult(AConn)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK) {
                const char *m = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
                const char *c = PQresultErrorField(r, PG_DIAG_CONTEXT);
                message = m ? m : "?";
                if (AContext)
                    *AContext = c ? c : "";
            }
            PQclear(r);
        }
        return message;
    }
    // The second text is returned for a statement that raised no error but did not start a copy
    // either.
    const char *m = PQresultErrorField(start.get(), PG_DIAG_MESSAGE_PRIMARY);
    return m ? m : "not a copy";
}

} // namespace

TEST(ImportTables, CreatedAndFilledInTheCallersTransactionWithValuesAsData)
{
    PGconnPtr admin = Admin();
    // Everything up to the rollback shares this transaction, so the new table is used only through
    // this connection.
    exec(admin.get(), "begin");
    exec(admin.get(), "select bvx_import.create_table('tmp_mgr_st_zones', array['import_zone_id', 'name', 'cost', "
                      "'flag', 'created'], array['I', 'S', 'N', 'C', 'D'])");
    // The target as the catalogue names it, whatever case the metadata used.
    const std::string target = scalar(admin.get(), "select bvx_import.copy_target('TMP_MGR_ST_ZONES', array['import_zone_id', "
                                                   "'NAME', 'cost', 'flag', 'created'], 0)");
    EXPECT_EQ(target, "brovix.tmp_mgr_st_zones (import_zone_id, name, cost, flag, created)");
    // A real tab separates columns, while the two characters \t inside a value, written \\t here,
    // are COPY's spelling of a tab that belongs to the value. \N stands for null.
    EXPECT_EQ(CopyIn(admin.get(), "copy " + target + " from stdin",
                     "1\tЗона\\tодин\t0.10\t1\t2026-01-31 10:00:00\n2\t\\N\t\\N\t\\N\t\\N\n"
                     "3\t'); drop table x; --\t12345678901234567890.01\tY\t\\N\n"),
              "");
    // The sixth column asks the server about null, because PQgetvalue returns an empty string for
    // null and for empty text alike.
    PGresultPtr r = exec(admin.get(), "select import_zone_id, name, cost, flag, created, name is null from "
                                      "tmp_mgr_st_zones order by 1");
    ASSERT_EQ(PQntuples(r.get()), 3);
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 1), "Зона\tодин");
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 2), "0.10");
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 4), "2026-01-31 10:00:00");
    EXPECT_STREQ(PQgetvalue(r.get(), 1, 5), "t");
    EXPECT_STREQ(PQgetvalue(r.get(), 2, 1), "'); drop table x; --");
    EXPECT_STREQ(PQgetvalue(r.get(), 2, 2), "12345678901234567890.01"); // exact, not float
    // Emptied first when asked.
    exec(admin.get(), "select bvx_import.copy_target('tmp_mgr_st_zones', array['name'], 1)");
    EXPECT_EQ(scalar(admin.get(), "select count(*) from tmp_mgr_st_zones"), "0");
    exec(admin.get(), "rollback");
    // The table came and went with the transaction.
    EXPECT_EQ(scalar(admin.get(), "select count(*) from pg_class where relname = 'tmp_mgr_st_zones'"), "0");

    // These refusals come after the rollback for a reason: inside an open transaction the first
    // error would make PostgreSQL reject each later statement with another message.
    EXPECT_EQ(failure(admin.get(), "select bvx_import.create_table('zones', array['a'], array['S'])").second,
              "Таблица \"zones\" не является таблицей импорта");
    EXPECT_EQ(failure(admin.get(), "select bvx_import.create_table('tmp_mgr_st_x', array['a'], array['B'])").second,
              "wrong field type");
    // The field name holds a double quote, which would end a quoted identifier early.
    EXPECT_EQ(failure(admin.get(), "select bvx_import.create_table('tmp_mgr_st_x', array['a\"; drop'], array['S'])").second,
              "Недопустимое имя поля \"a\"; drop\"");
    EXPECT_EQ(failure(Oper().get(), "select bvx_import.create_table('tmp_mgr_st_x', array['a'], array['S'])").second,
              "Недостаточно прав: $import_tables (C)");
    // The refusals before the rows write nothing, the emptying asked for included.
    PGconnPtr su = connectTestDb();
    // Written outside a transaction, so the row is committed and the other connections below can
    // see it.
    exec(su.get(), "insert into brovix.tmp_mgr_zones (name) values ('kept')");
    // Each entry has its own connection, and each call passes 1 to ask for emptying, so the row
    // 'kept' would be lost if a refused call had cleared the table.
    const struct {
        PGconnPtr conn;
        const char *sql;
        const char *message;
    } refused[] = {
        {Oper(), "select bvx_import.copy_target('tmp_mgr_zones', array['name'], 1)", "Недостаточно прав: $import_tables (C)"},
        {Admin(), "select bvx_import.copy_target('personal', array['last_name'], 1)",
         "Таблица \"personal\" не является таблицей импорта"},
        {Admin(), "select bvx_import.copy_target('tmp_mgr_nope', array['name'], 1)", "Нет таблицы tmp_mgr_nope"},
        {Admin(), "select bvx_import.copy_target('tmp_mgr_zones', array['name', 'nope'], 1)", "Нет поля tmp_mgr_zones.nope"},
        {Admin(), "select bvx_import.copy_target('tmp_mgr_zones', array['name', 'name\"); drop table x; --'], 1)",
         "Нет поля tmp_mgr_zones.name\"); drop table x; --"},
        {Admin(), "select bvx_import.copy_target('tmp_mgr_zones', array[]::varchar[], 1)", "Не заданы поля таблицы импорта"},
    };
    for (const auto &r : refused)
        EXPECT_EQ(failure(r.conn.get(), r.sql).second, r.message) << r.sql;
    // string_agg joins all the rows, so the result also shows that no row was added. The table
    // must have been empty before 'kept' went in.
    EXPECT_EQ(scalar(su.get(), "select string_agg(name, ',') from brovix.tmp_mgr_zones"), "kept");
    exec(su.get(), "delete from brovix.tmp_mgr_zones");
}

// The rights hold in the database for a staff member's own connection: COPY or INSERT into an
// import table goes in only with the import's right, and no staff member changes, deletes or
// truncates its rows, with the right or without it. A table an import made later is guarded
// the same way.
TEST(ImportTables, AStaffMembersOwnCopyIsCheckedByTheDatabase)
{
    PGconnPtr su = connectTestDb();
    // Clears what an interrupted run may have left, then puts in one row that the refused updates,
    // deletes and truncates must leave alone.
    exec(su.get(), "drop table if exists brovix.tmp_mgr_st_made; delete from brovix.tmp_mgr_zones; "
                   "insert into brovix.tmp_mgr_zones (code, name) values ('K', 'kept')");
    // No transaction is open here, so the table is committed and remains for the other sessions
    // after this temporary connection closes.
    exec(Admin().get(), "select bvx_import.create_table('tmp_mgr_st_made', array['code', 'name'], array['S', 'S'])");
    for (const char *table : {"brovix.tmp_mgr_zones", "brovix.tmp_mgr_st_made"}) {
        const std::string t = table;
        PGconnPtr oper = Oper();
        EXPECT_EQ(CopyIn(oper.get(), "copy " + t + " (code, name) from stdin", "O\toper\n"),
                  "Недостаточно прав: $import_tables (C)") << t;
        EXPECT_EQ(failure(oper.get(), "insert into " + t + " (code, name) values ('O', 'oper')").second,
                  "Недостаточно прав: $import_tables (C)") << t;
        PGconnPtr admin = Admin();
        // The administrator's two rows go in, the second with a null name, which the aggregates
        // below show as "B-".
        EXPECT_EQ(CopyIn(admin.get(), "copy " + t + " (code, name) from stdin", "A\tadmin\nB\t\\N\n"), "") << t;
        // Checked for both logins by SQLSTATE 42501, insufficient privilege, so the wording of the
        // message is not part of the rule.
        for (PGconn *c : {oper.get(), admin.get()})
            for (const std::string &sql : {"update " + t + " set name = 'x'", "delete from " + t, "truncate " + t})
                EXPECT_EQ(failure(c, sql).first, "42501") << sql;
    }
    // K comes from the setup, A and B from the administrator's copy; no O means that neither of
    // the operator's attempts left a row. The table made by the import had no K to begin with.
    EXPECT_EQ(scalar(su.get(), "select string_agg(code || coalesce(name, '-'), ',' order by code) from brovix.tmp_mgr_zones"),
              "Aadmin,B-,Kkept");
    EXPECT_EQ(scalar(su.get(), "select string_agg(code || coalesce(name, '-'), ',' order by code) from brovix.tmp_mgr_st_made"),
              "Aadmin,B-");
    // A value the column cannot take: the server names its line, and the copy keeps none of its rows.
    std::string context;
    // The second line has a comma where numeric wants a point. The row C before it is valid, yet
    // must vanish as well, because COPY is one statement and fails as a whole.
    EXPECT_EQ(CopyIn(Admin().get(), "copy brovix.tmp_mgr_zones (code, cost) from stdin", "C\t1.5\nD\t1,5\nE\t2\n", &context),
              "invalid input syntax for type numeric: \"1,5\"");
    EXPECT_NE(context.find("line 2"), std::string::npos) << context;
    // Three are K, A and B from before; C, D and E left nothing.
    EXPECT_EQ(scalar(su.get(), "select count(*) from brovix.tmp_mgr_zones"), "3");
    exec(su.get(), "delete from brovix.tmp_mgr_zones; drop table brovix.tmp_mgr_st_made");
}

TEST(ListTypes, ALookupIsCheckedAgainstTheCatalogueBeforeItIsStored)
{
    PGconnPtr admin = Admin();
    // The first argument is null for a new type; further down the code 'ST1' is passed there to
    // change this same one.
    exec(admin.get(), "select bvx_list_types.save(null, 'ST1', 'Сотрудники', 'personal', 'personal_id', "
                      "'last_name;first_name', 'personal_id > 0', 0)");
    // Table and column names are stored in upper case whatever the caller wrote, while the filter
    // keeps its spelling.
    EXPECT_EQ(scalar(admin.get(), "select lk_table || ' ' || lk_lkey || ' ' || lk_lres || ' ' || lk_filter "
                                  "from list_type_codes where value_type_code = 'ST1'"),
              "PERSONAL PERSONAL_ID LAST_NAME;FIRST_NAME personal_id > 0");
    // The filter must be one condition even if it would parse once wrapped: "1=1) union select 1
    // from personal where (true" put between parentheses gives balanced SQL. The semicolon and the
    // trailing comment are refused with the same message.
    struct TCase {
        const char *table, *key, *res, *filter, *message;
    } refused[] = {
        {"no_table", "id", "name", "", "Нет таблицы no_table"},
        {"personal", "personal_id", "last_name;upper(first_name)", "", "Нет поля personal.upper(first_name)"},
        {"personal", "nope", "last_name", "", "Нет поля personal.nope"},
        {"personal", "personal_id", "last_name", "nope = 1", "Ошибка в фильтре: column \"nope\" does not exist"},
        {"personal", "personal_id", "last_name", "1=1) union select 1 from personal where (true",
         "Фильтр должен быть одним условием"},
        {"personal", "personal_id", "last_name", "1=1; drop table personal", "Фильтр должен быть одним условием"},
        {"personal", "personal_id", "last_name", "true --", "Фильтр должен быть одним условием"},
    };
    // Only the filter goes through lit; the other fields are put between plain quotes, so a new
    // case with an apostrophe in the table, key or result would break the statement.
    for (const TCase &c : refused)
        EXPECT_EQ(failure(admin.get(), std::string("select bvx_list_types.save(null, 'ST2', 'x', '") + c.table + "', '"
                                           + c.key + "', '" + c.res + "', " + lit(admin.get(), c.filter) + ", 0)")
                      .second,
                  c.message)
            << c.filter;
    // A constant list has no lookup; staff outside the administrators neither save nor write directly.
    exec(admin.get(), "select bvx_list_types.save('ST1', 'ST1', 'Константы', null, null, null, null, 1)");
    // "-1" is no negative number: the dash stands for the null lk_table and the 1 is is_multy. It
    // also shows that the former lookup on PERSONAL was cleared.
    EXPECT_EQ(scalar(admin.get(), "select coalesce(lk_table, '-') || is_multy from list_type_codes where value_type_code = 'ST1'"), "-1");
    PGconnPtr oper = Oper();
    // The routine names the missing right, while the direct insert below is checked only by its
    // SQLSTATE.
    EXPECT_EQ(failure(oper.get(), "select bvx_list_types.save(null, 'ST3', 'x', null, null, null, null, 0)").second,
              "Недостаточно прав: list_type_codes (C)");
    EXPECT_EQ(failure(oper.get(), "insert into list_type_codes (value_type_code, name) values ('ST4', 'x')").first, "42501");
}

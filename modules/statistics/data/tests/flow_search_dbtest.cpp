// Flow records and RADIUS sessions over the demo database, logged in as the demo operator: the
// recorded hour of the demo collector searched by address, the expression and the times the
// collector gets, hostile texts that run nothing, the role a search needs, the retry of a
// missing file; a disconnect against a NAS stand-in on the loopback with the key kept off every
// command line, and the end of a session's registration.
#include "statistics/data/flow_search.h"
#include "statistics/data/rad_sessions.h"

#include "base/dbg.h"
#include "ground/exceptions.h"

#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMessageAuthenticationCode>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace bvxtest;

namespace {

constexpr qint64 DemoHour = 1796108400; // 2026-12-01 07:00 UTC, the recorded file's hour

std::unique_ptr<TbvxOraConnection> Operator()
{
    auto c = makeIdleConn();
    c->SetUser(QStringLiteral("ivanov"));
    c->SetPassword(QStringLiteral("Ivanov2026"));
    c->Connect();
    return c;
}

// Takes the time zone from the session itself, so that the instants built from Unix seconds mean
// the same to the client and to the server.
QTimeZone ServerZone(TbuDBConnection *ADB)
{
    return QTimeZone(ADB->Select(QStringLiteral("select current_setting('TimeZone')"), QVariantList{}).toString().toLatin1());
}

TFlowSearchParams DemoHourParams(TbuDBConnection *ADB)
{
    const QTimeZone z = ServerZone(ADB);
    TFlowSearchParams p;
    p.From = TFlowOutputReader::FromUnix(DemoHour, z);
    // Both ends of the period are included: 07:00:00 to 07:59:59 UTC, hence 3599 and not 3600.
    // With Aggregate off a recorded line gives a record of its own, which makes counts comparable
    // with the file.
    p.To = TFlowOutputReader::FromUnix(DemoHour + 3599, z);
    p.Aggregate = false;
    return p;
}

QList<QByteArray> RecordedLines()
{
    QFile f(QString::fromStdString(sourceDir()) + QStringLiteral("/tools/netflow-demo/flows/demo-20261201-07.flw"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = f.readAll().split('\n');
    // Splitting at newlines leaves an empty piece after the last one. Removing it makes the list's
    // size the number of records. If the file can't be opened the list is empty and the
    // expectation above fails.
    lines.removeAll(QByteArray());
    return lines;
}

TEST(FlowSearch, AnAddressForAnHourOfTheDemoCollector)
{
    auto db = Operator();
    TFlowSearchParams p = DemoHourParams(db.get());
    p.Filters.SenderIPs = QStringLiteral("10.20.1.15");
    TFlowSearchResult res;
    QStringList progress;
    // The progress callback gets the file name, its number counted from 1 and the number of files.
    TFlowSearch::Run(db.get(), p, res, [&](const QString &name, int i, int n) {
        progress << QStringLiteral("%1 (%2/%3)").arg(name).arg(i).arg(n);
    });
    EXPECT_EQ(progress, QStringList{QStringLiteral("demo-20261201-07.flw (1/1)")});
    // The sender is field 3, counted from 0. value() yields an empty array for a short line, so a
    // damaged line counts as no match instead of failing.
    int expected = 0;
    for (const QByteArray &l : RecordedLines())
        expected += l.split('|').value(3) == "10.20.1.15";
    // Without this guard a changed demo file with no such sender would let the test pass on 0 ==
    // 0.
    ASSERT_GT(expected, 0);
    EXPECT_EQ(int(res.Records.size()), expected);
    for (const TFlowRecord &r : res.Records) {
        EXPECT_EQ(r.SouIp, 0x0A14010Fu);
        EXPECT_EQ(r.FileName, QStringLiteral("demo-20261201-07.flw"));
        EXPECT_GE(r.BegDt, p.From);
        EXPECT_LE(r.BegDt, p.To);
    }
    EXPECT_TRUE(res.Unreadable.isEmpty());
    // The search ran a program on the server: it is in the event log.
    PGconnPtr su = connectTestDb();
    EXPECT_NE(scalar(su.get(), "select count(*) from event_log where event_code = 'NETFLOW_SEARCH' "
                               "and description like '%demo-20261201-07.flw%'"),
              "0");

    // Summed by the collector: fewer records, the same bytes.
    TFlowSearchResult sums;
    p.Aggregate = true;
    TFlowSearch::Run(db.get(), p, sums);
    qint64 shown = 0, summed = 0;
    for (const TFlowRecord &r : res.Records)
        shown += r.Qty;
    for (const TFlowRecord &r : sums.Records)
        summed += r.Qty;
    // Summing may merge records or find nothing to merge, so the count may stay equal, but the
    // total of Qty has to be the same.
    EXPECT_LE(sums.Records.size(), res.Records.size());
    EXPECT_EQ(summed, shown);
}

// The lines a search leaves are its session's: rows left under this backend's pid by a gone
// session are never read as this one's, and a search clears them and those of other gone pids.
TEST(FlowSearch, LinesOfAGoneSessionAreNotReadAndASearchClearsThem)
{
    auto db = Operator();
    const QString pid = db->Select(QStringLiteral("select pg_backend_pid()"), QVariantList{}).toString();
    PGconnPtr su = connectTestDb();
    // Plants two old sessions: one under the pid of the live connection, as after a reused pid,
    // and one under a pid of no live backend. Their birth time of 2000 is what tells them from the
    // present session. The conflict clause overwrites a row that is already there.
    exec(su.get(), "insert into bvx_shell.program_sessions (pid, born) values (" + pid.toStdString()
                       + ", '2000-01-01'), (4194305, '2000-01-01') on conflict (pid) do update set born = excluded.born");
    exec(su.get(), "insert into bvx_shell.program_lines (pid, line) values ("
                       + pid.toStdString() + ", 'stale'), (4194305, 'stale')");
    // The pid matches but the birth time does not, so fetch returns nothing although a line is
    // stored under this very pid.
    EXPECT_EQ(db->Select(QStringLiteral("select count(*) from bvx_host.fetch(0, 100)"), QVariantList{}).toString(),
              QStringLiteral("0"));

    TFlowSearchParams p = DemoHourParams(db.get());
    p.Filters.SenderIPs = QStringLiteral("10.20.1.15");
    TFlowSearchResult res;
    TFlowSearch::Run(db.get(), p, res);
    EXPECT_FALSE(res.Records.empty());
    // The stale lines of both pids are gone after one search, and so is the session row of the
    // dead pid. The live pid's session row isn't checked, since the search needs one itself.
    EXPECT_EQ(scalar(su.get(), "select count(*) from bvx_shell.program_lines where line = 'stale'"), "0");
    EXPECT_EQ(scalar(su.get(), "select count(*) from bvx_shell.program_sessions where pid = 4194305"), "0");
}

TEST(FlowSearch, SourcesAndPickedFilesNarrowAndAStopKeepsWhatWasRead)
{
    auto db = Operator();
    const QList<TFlowSource> sources = TFlowSearch::Sources(db.get());
    ASSERT_FALSE(sources.isEmpty());
    TFlowSearchParams p = DemoHourParams(db.get());
    // The empty source list leaves the choice open to files of whatever source covers the period.
    const QList<TFlowFile> files = TFlowSearch::PickableFiles(db.get(), p.From, p.To, {});
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].FileName, QStringLiteral("demo-20261201-07.flw"));
    EXPECT_TRUE(TFlowSearch::PickableFiles(db.get(), p.From.addDays(-3), p.To.addDays(-3), {}).isEmpty());

    // A source without files of the hour finds nothing; the file's own source and the picked file do.
    qint64 other = 0;
    // Looks for a source other than the file's own. Where the demo has just one, -1 serves as an
    // id that matches no file.
    for (const TFlowSource &s : sources)
        if (s.Id != files[0].SourceId)
            other = s.Id;
    if (other == 0)
        other = -1;
    p.SourceIds = {other};
    TFlowSearchResult none;
    // No file left to read is an error with its own message, not an empty result.
    try {
        TFlowSearch::Run(db.get(), p, none);
        ADD_FAILURE() << "files of another source were read";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Информация за данный период отсутствует"));
    }
    p.SourceIds = {files[0].SourceId};
    p.FileIds = {files[0].FileId};
    TFlowSearchResult all;
    QStringList debug;
    // The hook holds a reference to the local list, so the old hook goes back right after the run,
    // before the list can go out of scope.
    const TDbgOutHook old = SetDbgOutHook([&debug](const QString &ALine) { debug << ALine; });
    TFlowSearch::Run(db.get(), p, all);
    SetDbgOutHook(old);
    ASSERT_GT(all.Records.size(), 0u);
    // Stats.Added counts the records kept and Stats.Lines the lines read; the closing debug line
    // shows both.
    EXPECT_EQ(all.Stats.Added, qint64(all.Records.size()));
    // The debug window follows the search: the file, its period, the time taken and the count.
    ASSERT_GE(debug.size(), 6) << debug.join(u'\n').toStdString();
    EXPECT_EQ(debug[0], QStringLiteral("Получение списка файлов..."));
    EXPECT_EQ(debug[1], QStringLiteral("file_id: %1").arg(files[0].FileId));
    EXPECT_EQ(debug[2], QStringLiteral("{START_TIME}: ") + p.From.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    EXPECT_TRUE(debug[3].startsWith(QStringLiteral("{END_TIME}: ")));
    EXPECT_TRUE(debug[4].endsWith(QStringLiteral(" ticks]")));
    EXPECT_TRUE(debug.last().startsWith(QStringLiteral("== LOADED %1 recs from %2 recs [")
                                            .arg(all.Stats.Added)
                                            .arg(all.Stats.Lines)))
        << debug.last().toStdString();

    // A stop after the first piece keeps its records and their counts.
    TFlowSearchResult stopped;
    // Starts at -1 so that a callback that was never called can't pass for one that reported 0
    // records.
    qint64 seen = -1;
    EXPECT_THROW(TFlowSearch::Run(db.get(), p, stopped, {},
                                  [&](qint64 ARecords) {
                                      seen = ARecords;
                                      // EAbort thrown from the callback is how a caller stops a
                                      // search. It comes out of Run unchanged, and the result
                                      // filled so far stays with the caller.
                                      throw EAbort();
                                  }),
                 EAbort);
    EXPECT_EQ(qint64(stopped.Records.size()), seen);
    EXPECT_EQ(stopped.Stats.Added, seen);
    // The recorded file fits into the first piece, so stopping after that piece still leaves the
    // complete set. A larger file or smaller pieces would break this equality but not the two
    // above.
    EXPECT_EQ(stopped.Records.size(), all.Records.size());
}

TEST(FlowSearch, UnfilteredHourKeepsBadAddressesAsErrorsAndHalfAnHourHalves)
{
    auto db = Operator();
    TFlowSearchParams p = DemoHourParams(db.get());
    TFlowSearchResult all;
    TFlowSearch::Run(db.get(), p, all);
    // Without filters the records match the file line for line, so a line that can't be fully read
    // must still give a record.
    EXPECT_EQ(all.Records.size(), size_t(RecordedLines().size()));
    int bad = 0;
    // 300 is no valid octet. The record is kept and its ErrMsg names the side and the text, here
    // for exactly one line of the file.
    for (const TFlowRecord &r : all.Records)
        bad += r.ErrMsg == QStringLiteral("Отправитель: 10.20.1.300");
    EXPECT_EQ(bad, 1);

    // An inclusive end at second 1799 is the same bound as "less than 1800" in the count below, so
    // a record at 07:30:00 falls outside both.
    p.To = TFlowOutputReader::FromUnix(DemoHour + 1799, ServerZone(db.get()));
    TFlowSearchResult half;
    TFlowSearch::Run(db.get(), p, half);
    int firstHalf = 0;
    for (const QByteArray &l : RecordedLines())
        firstHalf += l.split('|').value(0).toLongLong() < DemoHour + 1800;
    EXPECT_EQ(int(half.Records.size()), firstHalf);
}

TEST(FlowSearch, HostileOrUnreadableInputRunsNothing)
{
    auto db = Operator();
    TFlowSearchParams p = DemoHourParams(db.get());
    // A command separator, two forms of command substitution and a line break, the characters that
    // would matter if the text ever reached a shell. The search throws on them instead of dropping
    // the bad part.
    const QString hostile[] = {QStringLiteral("10.0.0.1;touch /tmp/x"), QStringLiteral("$(id)"),
                               QStringLiteral("`id`"), QStringLiteral("1.1.1.1\nid")};
    for (const QString &h : hostile) {
        p.Filters.SenderIPs = h;
        TFlowSearchResult res;
        EXPECT_THROW(TFlowSearch::Run(db.get(), p, res), EbvxException) << h.toStdString();
    }
    // Both addresses are well formed, but the range runs backwards. It is refused with the whole
    // text in the message instead of matching nothing.
    p.Filters.SenderIPs = QStringLiteral("10.0.0.9-10.0.0.1");
    TFlowSearchResult res;
    try {
        TFlowSearch::Run(db.get(), p, res);
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Неправильно введен IP: 10.0.0.9-10.0.0.1"));
    }
    // A control character in the expression is refused by the server too.
    EXPECT_ANY_THROW(db->Select(QStringLiteral("select * from bvx_netflow.search(:1, 'C', false, 'SHOW', 0, 1, :2)"),
                                QVariantList{qint64(1), QStringLiteral("^a\nb")}));
}

TEST(FlowSearch, AMissingProtocolFolderOrScriptStopsTheSearchFirst)
{
    PGconnPtr su = connectTestDb();
    // Copies of the rows are kept in plain tables, because the cases below change and delete the
    // real ones.
    exec(su.get(), "create table saved_proto as select * from protocols where protocol = 'N'");
    exec(su.get(), "create table saved_search as select * from protocol_search_settings where protocol = 'N'");
    // The demo's settings come back whatever the checks say; the sources keep their letter meanwhile.
    struct TRestore
    {
        // The destructor also runs when an assertion leaves the test early. It is declared after
        // the connection it uses, so it is destroyed before that connection closes.
        PGconn *C;
        ~TRestore()
        {
            // The replica role switches off ordinary triggers, foreign key checks among them, so
            // the protocol row can come and go while sources still refer to it. It is set back to
            // origin before the copies are dropped.
            exec(C, "set session_replication_role = replica");
            exec(C, "insert into protocols select * from saved_proto on conflict do nothing");
            // The first case changes the settings row rather than removing it, so the row is
            // deleted before the copy goes in. The protocol row is either untouched or missing,
            // and there the conflict clause is enough.
            exec(C, "delete from protocol_search_settings where protocol = 'N'");
            exec(C, "insert into protocol_search_settings select * from saved_search");
            exec(C, "set session_replication_role = origin");
            exec(C, "drop table saved_proto, saved_search");
        }
    } restore{su.get()};
    auto db = Operator();
    const TFlowSearchParams p = DemoHourParams(db.get());
    // The cases build on each other, as nothing is restored between them. That shows the order of
    // the checks: with the settings row gone both folder and script are missing and the folder is
    // reported; with the protocol gone as well, the protocol is reported. A script of blanks
    // counts as none.
    const struct
    {
        const char *Change, *Message;
    } cases[] = {
        {"update protocol_search_settings set search_script = '  ' where protocol = 'N'",
         "Не указан сценарий поиска CDR для протокола Netflow"},
        {"delete from protocol_search_settings where protocol = 'N'", "Не указан путь к файлам данных для протокола Netflow"},
        {"set session_replication_role = replica; delete from protocols where protocol = 'N';"
         " set session_replication_role = origin",
         "Не найден протокол Netflow"},
    };
    for (const auto &c : cases) {
        exec(su.get(), c.Change);
        TFlowSearchResult res;
        try {
            TFlowSearch::Run(db.get(), p, res);
            ADD_FAILURE() << c.Message;
        } catch (const EbvxException &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message));
        }
        // The search stopped before reading: no records, and no file reported as unreadable.
        EXPECT_TRUE(res.Records.empty() && res.Unreadable.isEmpty()) << c.Message;
    }
}

TEST(FlowSearch, ASearchNeedsItsRoleAndAFileNameOfTheFolder)
{
    PGconnPtr su = connectTestDb();
    const std::string id = scalar(su.get(), "select file_id from file_sources where file_name = 'demo-20261201-07.flw'");
    // Roles belong to the cluster: another test process may have made it already.
    exec(su.get(), "do $$ begin if not exists (select 1 from pg_roles where rolname = 'flow_nobody') then"
                   " create role flow_nobody nologin in role brovix_staff; end if; end $$");
    exec(su.get(), "set session authorization flow_nobody");
    // Called through PQexec because a failure is the expected outcome. The error text has to name
    // the role that is missing.
    PGresultPtr r(PQexec(su.get(), ("select * from bvx_netflow.search(" + id + ", 'C', false, 'SHOW', 0, 1, '^')").c_str()));
    EXPECT_NE(PQresultStatus(r.get()), PGRES_TUPLES_OK);
    EXPECT_NE(std::string(PQresultErrorMessage(r.get())).find("brovix_netflow"), std::string::npos);
    // The same connection inserts and deletes rows further down, which needs its own rights back.
    exec(su.get(), "reset session authorization");
    // A staff member with the role may not run the shell's free commands.
    auto db = Operator();
    EXPECT_ANY_THROW(db->Select(QStringLiteral("select bvx_shell.run_command('id')"), QVariantList{}));

    // A name starting with a dash would be read as an option on a command line. The row copies the
    // period of the real file, so the search below picks both files.
    exec(su.get(), "insert into file_sources (source_id, file_name, file_hash, beg_dt, end_dt, processed)"
                   " select 202, '-rf', md5('-rf'), beg_dt, end_dt, 1 from file_sources where file_id = " + id);
    TFlowSearchParams p = DemoHourParams(db.get());
    TFlowSearchResult res;
    TFlowSearch::Run(db.get(), p, res);
    // The refused name is tried once more with .gz and refused again, so the list holds the last
    // name tried. One bad file doesn't end the search: the real file is still read in full.
    EXPECT_EQ(res.Unreadable, QStringList{QStringLiteral("-rf.gz")}) << "refused, also with the extension";
    EXPECT_EQ(res.UnreadableErrors, QStringList{QStringLiteral("Недопустимое имя файла: -rf.gz")});
    EXPECT_EQ(res.Records.size(), size_t(RecordedLines().size())) << "the other file is read";
    // Other tests expect a single file for this hour, so the extra row has to go.
    exec(su.get(), "delete from file_sources where file_name = '-rf'");
}

TEST(FlowSearch, AMissingFileIsRetriedWithTheExtension)
{
    PGconnPtr su = connectTestDb();
    exec(su.get(), "update file_sources set success = 1 where file_name = 'demo-20261201-07.flw'");
    auto db = Operator();
    TFlowSearchParams p = DemoHourParams(db.get());
    // With success set to 1 and the kind left unknown, the search asks for the name with .flu
    // instead of .flw. No such file exists, so it is tried again with .gz, and that last name is
    // the one reported as unreadable.
    p.Kind = ffkUnknown;
    TFlowSearchResult res;
    TFlowSearch::Run(db.get(), p, res);
    EXPECT_EQ(res.Unreadable, QStringList{QStringLiteral("demo-20261201-07.flu.gz")});
    // To is derived from the From already moved back, which gives one day five years earlier, a
    // period without files.
    p.From = p.From.addYears(-5);
    p.To = p.From.addDays(1);
    try {
        TFlowSearch::Run(db.get(), p, res);
        FAIL();
    } catch (const EbvxException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Информация за данный период отсутствует"));
    }
}

TEST(FlowSearch, RadiusSessionsChooseTheFilesAndTheirAddresses)
{
    PGconnPtr su = connectTestDb();
    // The key is generated by the database, so it is looked up through the session id, which is
    // fixed in the demo data.
    const qint64 key = std::stoll(scalar(su.get(), "select rad_session_id from rad_sessions_done where usession_id = '5A0000E9'"));
    auto db = Operator();
    int expected = 0;
    for (const QByteArray &l : RecordedLines())
        expected += l.split('|').value(3) == "10.20.1.15";
    // The same session is chosen twice, first by its key and then by its login. The blanks around
    // the login check that it is trimmed before the match.
    for (int byLogin = 0; byLogin < 2; ++byLogin) {
        TFlowSearchParams p = DemoHourParams(db.get());
        if (byLogin)
            p.SenderLogin = QStringLiteral(" inet-1015 ");
        else
            p.SenderSessions = {key};
        const QList<TFlowFile> files = TFlowSearch::Files(db.get(), p);
        ASSERT_EQ(files.size(), 1);
        // The session's address travels with the file, so the search filters by sender without an
        // address in p.Filters. Only the sender side was chosen, hence the empty DstIp.
        EXPECT_EQ(files[0].SrcIp, QStringLiteral("10.20.1.15"));
        EXPECT_TRUE(files[0].DstIp.isEmpty());
        TFlowSearchResult res;
        TFlowSearch::Run(db.get(), p, res);
        EXPECT_EQ(int(res.Records.size()), expected) << byLogin;
        for (const TFlowRecord &r : res.Records)
            EXPECT_EQ(r.SouIp, 0x0A14010Fu);
    }
    // Sessions of another NAS choose nothing.
    exec(su.get(), "update source_params set value = '127.0.0.99' where source_id = 202 and param_code = 'nas_ip'");
    TFlowSearchParams p = DemoHourParams(db.get());
    p.SenderSessions = {key};
    EXPECT_TRUE(TFlowSearch::Files(db.get(), p).isEmpty());
    // The parameter goes back to its demo value, since searches by session depend on it.
    exec(su.get(), "update source_params set value = '127.0.0.10' where source_id = 202 and param_code = 'nas_ip'");
}

// --- RADIUS ---

class TNasStandIn
{
public:
    // A datagram socket on a port chosen by the system. It is bound before the thread starts, so a
    // request sent right after construction waits in the socket's queue and isn't lost.
    TNasStandIn()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin);
        socklen_t l = sizeof sin;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&sin), &l);
        Port = ntohs(sin.sin_port);
        // After 5 seconds without a request recvfrom fails and the thread ends, leaving Request
        // empty. Otherwise the join would block forever when the disconnect never comes.
        timeval tv{5, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        m_thread = std::thread([this] {
            char buf[4096];
            sockaddr_in peer{};
            socklen_t l = sizeof peer;
            const ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&peer), &l);
            if (n <= 0)
                return;
            Request = QByteArray(buf, n);
            // The answer repeats the request up to its Authenticator, so the program's output can
            // be compared with a fixed text and carries no signature.
            const QByteArray ack = "Disconnect-ACK " + Request.left(Request.indexOf(" Authenticator="));
            ::sendto(m_fd, ack.constData(), size_t(ack.size()), 0, reinterpret_cast<sockaddr *>(&peer), l);
        });
    }
    ~TNasStandIn()
    {
        // Wait may have joined the thread already, and joining twice throws. The socket is closed
        // after the join because the thread still uses it.
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    // Call this before reading Request: the thread writes it, and the join makes the write
    // visible. It can be called once per object.
    void Wait() { m_thread.join(); }
    int Port = 0;
    QByteArray Request;

private:
    int m_fd = -1;
    std::thread m_thread;
};

// Session inet-1016 of the demo goes to a NAS on 127.0.0.1 at the stand-in's port.
std::string PointAtStandIn(PGconn *ASu, int APort)
{
    exec(ASu, "update rad_sessions set nas_ip_address = '127.0.0.1' where user_name = 'inet-1016'");
    // The blanks around the port make the replacement hit the whole word and not digits inside
    // another one. The script must still hold the original port for this to take effect.
    exec(ASu, "update radius_disconnect_scripts set run_string = replace(run_string, ' 3799 ', ' " + std::to_string(APort)
                  + " ') where source_id = 871");
    return scalar(ASu, "select rad_session_id from rad_sessions where user_name = 'inet-1016'");
}

TEST(RadSessions, DisconnectReachesTheNasWithTheKeyOffTheCommandLine)
{
    TNasStandIn nas;
    PGconnPtr su = connectTestDb();
    const qint64 key = std::stoll(PointAtStandIn(su.get(), nas.Port));
    auto db = Operator();
    const QString out = TRadSessions::Disconnect(db.get(), key);
    nas.Wait();
    EXPECT_EQ(out, QStringLiteral("Disconnect-ACK Disconnect-Request User-Name=inet-1016 Acct-Session-Id=5A0000F2"));
    const QByteArray body = "Disconnect-Request User-Name=inet-1016 Acct-Session-Id=5A0000F2";
    // The expected signature is computed here independently: HMAC-MD5 over the text before
    // Authenticator, written in hex. A match proves which key signed the request without the key
    // being sent.
    const QByteArray sign =
        QMessageAuthenticationCode::hash(body, QByteArray("demo-secret-1"), QCryptographicHash::Md5).toHex();
    EXPECT_EQ(nas.Request, body + " Authenticator=" + sign) << "the key of 127.0.0.1, not of 127.0.0.10";
    const std::string logged =
        scalar(su.get(), "select string_agg(description, ' | ') from event_log where event_code = 'RADIUS_DISCONNECT'");
    // The logged command line shows /dev/stdin where the key would stand. Finding it first proves
    // that the command was logged at all, so the absence of the key below means something.
    EXPECT_NE(logged.find("/dev/stdin"), std::string::npos);
    EXPECT_EQ(logged.find("demo-secret"), std::string::npos);
}

TEST(RadSessions, HostileSessionValuesRunNothing)
{
    PGconnPtr su = connectTestDb();
    // A separator, a substitution, a pipe, a leading dash that would pass for an option, and a
    // quote.
    const char *bad[] = {"x;reboot", "$(id)", "a|b", "-v", "a'b"};
    auto db = Operator();
    const std::string key = scalar(su.get(), "select rad_session_id from rad_sessions where usession_id = '5A0000F3'");
    for (const char *b : bad) {
        // The quote is doubled for the SQL literal only; the stored name is a'b. The same row is
        // overwritten in each round.
        exec(su.get(), std::string("update rad_sessions set user_name = '") + (std::string(b) == "a'b" ? "a''b" : b)
                           + "' where usession_id = '5A0000F3'");
        try {
            TRadSessions::Disconnect(db.get(), std::stoll(key));
            ADD_FAILURE() << b;
        } catch (const Exception &e) {
            // The error names the attribute that was refused, which shows that the value was
            // checked and not that something else failed on the way.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("User-Name"))) << e.Message().toStdString();
        }
    }
    // No disconnect event of level 2 exists for this session. The colon after the key keeps the
    // pattern from matching a longer key that begins with the same digits.
    EXPECT_EQ(scalar(su.get(), "select count(*) from event_log where event_code = 'RADIUS_DISCONNECT'"
                               " and event_level = '2' and description like 'Сессия " + key + ":%'"),
              "0");
}

TEST(RadSessions, TemplatesAndKeyLists)
{
    PGconnPtr su = connectTestDb();
    // Placeholder names match without regard to case: $user-name finds User-Name. A colon ends a
    // name, so address and port can share a word. $KEY turns into /dev/stdin even though the
    // values hold no such entry.
    EXPECT_EQ(scalar(su.get(), "select array_to_string(bvx_radius.disconnect_words("
                               "'/bin/prog $user-name -n $NAS-IP-ADDRESS:$nas-port -k $KEY',"
                               " '{\"User-Name\": \"u1\", \"NAS-IP-ADDRESS\": \"10.0.0.1\", \"NAS-PORT\": \"7\"}'), ' ')"),
              "/bin/prog u1 -n 10.0.0.1:7 -k /dev/stdin");
    EXPECT_EQ(scalar(su.get(), "select bvx_radius.nas_key('10.0.0.10=ten 10.0.0.1=one', '10.0.0.1')"), "one");
    EXPECT_EQ(scalar(su.get(), "select bvx_radius.nas_key('10.0.0.10=ten 10.0.0.1=one', '10.0.0.10')"), "ten");
    // An address without an entry is an error that names it; the key of a similar address is not
    // used instead.
    PGresultPtr r(PQexec(su.get(), "select bvx_radius.nas_key('10.0.0.10=ten', '10.0.0.1')"));
    EXPECT_NE(std::string(PQresultErrorMessage(r.get())).find("отсутствует пароль для данного IP (10.0.0.1)"),
              std::string::npos);
    PGresultPtr r2(PQexec(su.get(), "select bvx_radius.disconnect_words('$User-Name x', '{}')"));
    EXPECT_NE(PQresultStatus(r2.get()), PGRES_TUPLES_OK) << "the program is a plain word";
}

TEST(RadSessions, ListsAndTheEndOfARegistration)
{
    auto db = Operator();
    TRadSessionsQuery q;
    // The asterisk stands for the rest of the login, so one query finds several sessions.
    q.Login = QStringLiteral("inet-10*");
    QList<TRadSession> active = TRadSessions::Load(db.get(), q);
    ASSERT_EQ(active.size(), 2);
    EXPECT_EQ(active[0].FramedIp, QStringLiteral("10.20.1.16"));
    // The planned disconnect is 86400 seconds, one day, after the authorization.
    EXPECT_EQ(active[0].ToDisconnectDt, active[0].AuthDt.addSecs(86400));
    // From here the query reads closed sessions, which are chosen by period as well as by login.
    q.Closed = true;
    q.From = QDateTime(QDate(2026, 11, 30), QTime(0, 0));
    q.To = QDateTime(QDate(2026, 12, 2), QTime(0, 0));
    EXPECT_EQ(TRadSessions::Load(db.get(), q).size(), 1);

    // Stop takes both the session id and the row's key. It ends the registration in the database:
    // the session leaves the active list and appears among the closed ones.
    TRadSessions::Stop(db.get(), active[0].UsessionId, active[0].Key);
    EXPECT_EQ(TRadSessions::Load(db.get(), TRadSessionsQuery{false, {}, {}, {}, QStringLiteral("inet-1016")}).size(), 0);
    q.Login = QStringLiteral("inet-1016");
    // The session was closed just now, so the period has to surround the present moment; the
    // demo's dates used above need not contain it.
    q.From = QDateTime::currentDateTime().addDays(-1);
    q.To = QDateTime::currentDateTime().addDays(1);
    const QList<TRadSession> done = TRadSessions::Load(db.get(), q);
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0].UsessionId, QStringLiteral("5A0000F2"));
    // The session is no longer active, so a second Stop with the same values throws instead of
    // passing quietly.
    EXPECT_ANY_THROW(TRadSessions::Stop(db.get(), active[0].UsessionId, active[0].Key)) << "closed once";
}

} // namespace

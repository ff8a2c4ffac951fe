// The database tools' server routines over a fresh database: log files read only inside the log
// folder with every search text as one grep argument, the logged columns and their triggers as
// one unit of work, the history search by table, column, period and old value, blocking pairs
// seen from a third session, and segment snapshots, each under its right.
#include "dbtools/data/db_tools.h"

#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <thread>

using namespace bvxtest;

namespace {

const char *kPass = "Dbtools-pass-1";

// Role names, filled once by Logins(); the tests pass them to Login() or set them as the user of a
// program connection.
struct TLogins {
    std::string admin, oper;
};

// A login whose group holds the tools' rights, and one without them.
const TLogins &Logins()
{
    // The lambda runs on the first call and its result is kept, so the roles, the group and the
    // rights are created once per process however many tests ask for them.
    static TLogins l = [] {
        TLogins r{roleName("dt_admin"), roleName("dt_oper")};
        PGconnPtr su = connectTestDb();
        createRole(su.get(), r.admin, kPass);
        createRole(su.get(), r.oper, kPass);
        // The new group's id comes back as text: it is converted to a number for addPerson and
        // pasted as it stands into the rights insert below.
        const std::string group =
            scalar(su.get(), "insert into personal_groups (name) values ('Инструменты-dt') returning personal_group_id");
        addPerson(su.get(), r.admin, "Инструментов", std::stoi(group));
        // This login is a staff member too, but gets no group here, so a refusal it meets is about
        // the missing right and not about a missing staff record.
        addPerson(su.get(), r.oper, "Простов");
        // The verbs column holds one letter per verb. Splitting on an empty pattern gives a row
        // per letter, so an object with two verbs yields two rows, and the group gets permission 1
        // for every verb of the six listed objects.
        exec(su.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                       "select null, " + group + ", o.obj_id, v, 1 from app_sec_objects o "
                       "cross join regexp_split_to_table(o.verbs, '') v where o.application_id is null "
                       "and o.obj_code in ('$server_log', 'lg_table_fields', 'dba_locks', 'segment_usage', "
                       "'user_sessions', '$ase_trigger')");
        return r;
    }();
    return l;
}

// A raw libpq session under the given role, for calling the server routines without the program's
// own functions. The search path lets the tests' SQL name tables and routines without their
// schema.
PGconnPtr Login(const std::string &ARole)
{
    PGconnPtr c = loginAs(ARole, kPass);
    exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
    return c;
}

// Returns the message part of failure(). The tests read an empty string as "the statement was
// accepted" and compare with "" for both outcomes.
std::string Refusal(PGconn *c, const std::string &sql) { return failure(c, sql).second; }

// The log folder, readable by the server's own account.
class ServerLog : public ::testing::Test
{
protected:
    // Runs once for the whole suite. The tests share bill.log and radius/radius.log and count
    // their lines, so a test that needs other content writes a file under another name.
    static void SetUpTestSuite()
    {
        // The process id keeps the folders of two runs apart; a folder left behind under the same
        // number is removed first.
        dir = QDir::tempPath() + QStringLiteral("/bvx_logs_%1").arg(QCoreApplication::applicationPid());
        QDir(dir).removeRecursively();
        QDir().mkpath(dir + QStringLiteral("/radius"));
        // The database server opens the files under its own account, so group and others need
        // read, and on a folder also the execute bit, without which nothing inside can be reached.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                       | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                       | QFileDevice::ExeGroup);
        QFile::setPermissions(dir + QStringLiteral("/radius"), QFile::permissions(dir));
        // The counts in the tests below rest on these four lines: three belong to day 2812 and one
        // to 2712, and the reference 2612_01 stands in the first and the last.
        Write(QStringLiteral("bill.log"),
              "[2612_01] 2812_100005 начат расчёт\n"
              "[2612_02] 2812_1030 цена 'особая' $PATH; a|b\n"
              "[2612_03] 2712_0930 -e вчера\n"
              "[2612_01] 2812_1100 конец\n");
        // 600 lines are more than the smaller line count of 500 and fewer than 1000, so one file
        // serves both the cut tail and the whole one.
        QByteArray many;
        for (int i = 1; i <= 600; ++i)
            many += "line " + QByteArray::number(i) + '\n';
        Write(QStringLiteral("radius/radius.log"), many);
        su = connectTestDb();
        // No transaction is open here, so the row is committed at once and the separate
        // connections made by Read() see it.
        exec(su.get(), "insert into global_params (param_code, value) values ('logger_path', "
                           + lit(su.get(), dir.toStdString()) + ")");
    }
    static void TearDownTestSuite()
    {
        // The connection is a static member and would otherwise stay open until the process ends.
        su.reset();
        QDir(dir).removeRecursively();
    }
    // The function returns void because ASSERT_TRUE leaves it by a plain return; a file that can't
    // be opened ends Write(), not the caller.
    static void Write(const QString &AName, const QByteArray &AText)
    {
        QFile f(dir + u'/' + AName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AText);
        f.close();
        // Set explicitly after writing, since the bits a new file gets depend on the umask and the
        // server's account must be able to read it.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
                         | QFileDevice::ReadGroup);
    }
    // The lines as the routine returns them, through the program's own call.
    QStringList Read(const QString &AFile, int ALines, const QString &ADay, const QString &AGrep)
    {
        // Each call has its own connection. Splitting drops empty parts, so the last line end adds
        // no element, but blank lines of a file vanish as well; a test that cares about exact
        // bytes calls ReadServerLog directly.
        auto c = makeConn();
        const QString text = QString::fromUtf8(ReadServerLog(c.get(), AFile, ALines, ADay, AGrep));
        return text.split(u'\n', Qt::SkipEmptyParts);
    }
    static QString dir;
    static PGconnPtr su;
};
QString ServerLog::dir;
PGconnPtr ServerLog::su;

TEST_F(ServerLog, SearchTextsAreOneGrepArgumentWhateverTheyHold)
{
    struct Case {
        // Lines of bill.log expected. The first four texts all stand in its second line and "-e
        // вчера" in the third, where the leading dash must be taken as text and not as a grep
        // option. The last three occur in no line.
        const char *grep;
        int count;
    } cases[] = {
        {"'особая'", 1}, {"$PATH", 1}, {"PATH;", 1}, {"a|b", 1}, {"-e вчера", 1},
        {"x'; touch /tmp/bvx_pwned_dt; echo '", 0}, {"$(touch /tmp/bvx_pwned_dt)", 0}, {"`id`", 0},
    };
    for (const Case &c : cases) {
        // An empty file name means the billing log and an empty day means no day filter, so the
        // search text alone decides the count.
        const QStringList lines = Read(QString(), 500, QString(), QString::fromUtf8(c.grep));
        EXPECT_EQ(lines.size(), c.count) << c.grep << ": " << lines.join(u'|').toStdString();
    }
    // The two texts with "touch" would create this file if a shell ran any part of them. The
    // server shares this machine's file system, so its absence can be checked from here.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/bvx_pwned_dt")));
    // blanks only are no search at all
    EXPECT_EQ(Read(QString(), 500, QString(), QStringLiteral("   ")).size(), 4);
}

TEST_F(ServerLog, DayPrefixAndSearchFilterTheBillingLog)
{
    // "2812_" leaves out the 2712 line. "2812_10" keeps the times 100005 and 1030 but not 1100,
    // because the prefix is compared as text and not as a time.
    EXPECT_EQ(Read(QString(), 500, QStringLiteral("2812_"), QString()).size(), 3);
    EXPECT_EQ(Read(QString(), 500, QStringLiteral("2812_10"), QString()).size(), 2);
    // Both filters must hold: of the three lines of the day, two carry the reference.
    EXPECT_EQ(Read(QString(), 500, QStringLiteral("2812_"), QStringLiteral("2612_01")).size(), 2);
    // the debug reference of an event finds its lines only
    auto c = makeConn();
    const QStringList ref = QString::fromUtf8(GrepDebugRef(c.get(), QStringLiteral("2612_01"))).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(ref.size(), 2);
    // A reference that stands in no line gives an empty result, not an error.
    EXPECT_TRUE(GrepDebugRef(c.get(), QStringLiteral("9999")).isEmpty());
}

TEST_F(ServerLog, TailOfAFileInTheFolderOnly)
{
    // The last 500 of 600 lines begin at 600 - 500 + 1 = 101.
    const QStringList tail = Read(QStringLiteral("radius/radius.log"), 500, QString(), QString());
    ASSERT_EQ(tail.size(), 500);
    EXPECT_EQ(tail.first(), QStringLiteral("line 101"));
    EXPECT_EQ(tail.last(), QStringLiteral("line 600"));
    EXPECT_EQ(Read(QStringLiteral("radius/radius.log"), 1000, QString(), QStringLiteral("line 59")).size(), 11);
    // more lines asked for than the file has: the whole file
    EXPECT_EQ(Read(QStringLiteral("radius/radius.log"), 1000, QString(), QString()).size(), 600);
    // lines longer than the first block's guess still come whole
    Write(QStringLiteral("long.log"), QByteArray(300, 'a') + '\n' + QByteArray(200000, 'b') + '\n' + QByteArray(5, 'c'));
    // For 500 lines the first block is 500 * 128 + 4096 = 68096 bytes. The second line alone has
    // 200000, so both that block and its double begin inside it, and the reader has to go further
    // back to find its start. The last line has no line end and must still be counted.
    const QStringList longTail = Read(QStringLiteral("long.log"), 500, QString(), QString());
    ASSERT_EQ(longTail.size(), 3);
    EXPECT_EQ(longTail[1].size(), 200000);
    EXPECT_EQ(longTail[2], QStringLiteral("ccccc"));

    // This login holds the right, so the refusals that follow come from the checks of the
    // arguments.
    PGconnPtr a = Login(Logins().admin);
    // The names climb out of the folder, start at the root, hide a ".." in the middle, begin with
    // a dot, or hold a blank or a semicolon. lit() quotes each one, so the routine receives it
    // exactly as written.
    for (const char *bad : {"../bill.log", "/etc/passwd", "radius/../../x", ".hidden", "a b", "x;id"})
        EXPECT_NE(Refusal(a.get(), std::string("select bvx_log.read_log(") + lit(a.get(), bad) + ", 500, '', '')"), "")
            << bad;
    // 7 is not one of the line counts the server accepts.
    EXPECT_NE(Refusal(a.get(), "select bvx_log.read_log('', 7, '', '')"), "");
    EXPECT_NE(Refusal(a.get(), "select * from bvx_log.read_tail('../bill.log', 1000)"), "");
    EXPECT_NE(Refusal(a.get(), "select * from bvx_log.read_tail('bill.log', 0)"), "");
    // The doubled quote is SQL's way to write one, so the day prefix received is 28'12, which is
    // not made of digits and "_" alone.
    EXPECT_NE(Refusal(a.get(), "select bvx_log.read_log('', 500, '28''12', '')"), "");
    // One character is too short for a reference; the next call is long enough but holds
    // characters other than digits, "-" and "_".
    EXPECT_NE(Refusal(a.get(), "select bvx_log.grep_ref('1')"), "");
    EXPECT_NE(Refusal(a.get(), "select bvx_log.grep_ref('1x; id')"), "");
    // A correct call by the same login goes through, which shows that the refusals above are not
    // caused by the login or the session.
    EXPECT_EQ(Refusal(a.get(), "select bvx_log.read_log('radius/radius.log', 500, '', '')"), "");
    // the runner of command lines and the reader by path are not for any staff member
    EXPECT_NE(Refusal(a.get(), "select bvx_log.run_base64('id')").find("permission denied"), std::string::npos);
    // "permission denied" is PostgreSQL's own message for a missing execute privilege; the
    // routines' own check of the right answers "Недостаточно прав" instead.
    EXPECT_NE(Refusal(a.get(), "select bvx_log.tail_file('/etc/passwd', 10)").find("permission denied"), std::string::npos);
    // and only with the right
    PGconnPtr o = Login(Logins().oper);
    EXPECT_NE(Refusal(o.get(), "select bvx_log.read_log('', 500, '', '')").find("Недостаточно прав"), std::string::npos);
    EXPECT_NE(Refusal(o.get(), "select bvx_log.grep_ref('12')").find("Недостаточно прав"), std::string::npos);
    EXPECT_NE(Refusal(o.get(), "select * from bvx_log.read_tail('bill.log', 1000)").find("Недостаточно прав"), std::string::npos);
}

// The tail the program shows is tail's own, byte for byte, whatever the file's last line, line
// ends or characters: in the long lines' files the first block of the end read (lines * 128 +
// 4096 bytes) and its double both begin inside a two-byte character.
TEST_F(ServerLog, TheTailIsTailsOwnBytes)
{
    // 68096 bytes, the first block read for 500 lines; its double is 136192.
    const qint64 block = 500 * 128 + 4096;
    // ALast, the file's end, lengthened a byte at a time until both cuts fall inside a character
    const auto cutInside = [&](QByteArray AText, const QByteArray &ALast) {
        // Padding goes between the text and its ending, so the ending under test stays as given.
        // Each added byte moves both cuts one byte further along the text.
        QByteArray pad;
        // In UTF-8 every byte of a character after its first has the top bits 10, so a block that
        // starts on such a byte starts inside a character. The text must be longer than the
        // distance asked for, or the index falls before its start.
        const auto inside = [](const QByteArray &T, qint64 AFromEnd) { return (uchar(T[T.size() - AFromEnd]) & 0xC0) == 0x80; };
        // Stops at the first padding that puts both cuts inside a character, or after 400 tries.
        // It doesn't report a failed search itself; the checks before each file is written do.
        for (int i = 0; i < 400 && !(inside(AText + pad + ALast, block) && inside(AText + pad + ALast, 2 * block)); ++i)
            pad += '.';
        AText += pad + ALast;
        return AText;
    };
    QByteArray cyrillic;
    // Each line holds 7 to 11 repeats of a 26-byte phrase, about 242 bytes in all. The last 500
    // lines thus take about 121000 bytes: more than the first block of 68096, less than its double
    // of 136192. The whole file is longer than the double.
    for (int i = 0; i < 700; ++i)
        cyrillic += "[" + QByteArray::number(i) + "] " + QByteArray("расчёт звонка ").repeated(7 + i % 5) + "x\n";
    QByteArray crlf;
    // The "\r" before each line end has to come back unchanged.
    for (int i = 1; i <= 800; ++i)
        crlf += "строка " + QByteArray::number(i) + "\r\n";
    const struct {
        const char *name;
        QByteArray text;
        bool cut; // both cuts inside a character
    } files[] = {
        {"unended.log", "первая\nвторая\nтретья без конца", false},
        {"few.log", "одна\nдве\n", false},
        {"empty.log", "", false},
        {"blank.log", "\n\n\n", false},
        {"crlf.log", crlf, false},
        {"cyrillic.log", cutInside(cyrillic, "конец\n"), true},
        {"cyrillic_unended.log", cutInside(cyrillic, "хвост без перевода строки"), true},
    };
    auto c = makeConn();
    for (const auto &f : files) {
        if (f.cut) {
            // A shorter file would not have a byte at the second cut, and the check below would
            // index before its start.
            ASSERT_GT(f.text.size(), 2 * block) << f.name;
            // Confirms that the padding search succeeded; without this the file could pass without
            // testing a split character.
            for (qint64 at : {block, 2 * block})
                ASSERT_EQ(uchar(f.text[f.text.size() - at]) & 0xC0, 0x80) << f.name << ": no character cut " << at << " bytes from the end";
        }
        Write(QString::fromLatin1(f.name), f.text);
        // 500 lines cut the longer files; 1000 are more than any of these files has and ask for
        // the whole of each.
        for (int lines : {500, 1000}) {
            // The system's own tail gives the expected bytes. It is started with an argument list,
            // so no shell reads the file name.
            QProcess tail;
            tail.start(QStringLiteral("tail"), {QStringLiteral("-n"), QString::number(lines), dir + u'/' + QString::fromLatin1(f.name)});
            ASSERT_TRUE(tail.waitForFinished(30000));
            ASSERT_EQ(tail.exitCode(), 0);
            const QByteArray want = tail.readAllStandardOutput();
            // Compared as raw bytes with no day prefix or search text. Decoding or splitting first
            // could hide a changed line end, a lost blank line or a broken character.
            EXPECT_EQ(ReadServerLog(c.get(), QString::fromLatin1(f.name), lines, QString(), QString()), want)
                << f.name << ", " << lines << " lines";
        }
    }
}

TEST(ServerLogPath, UnsetFolderIsNamed)
{
    auto c = makeConn();
    // Deleted on the connection that LoggerPath() then uses, so the call sees the change although
    // it isn't committed. The rollbacks below bring the row back for other tests.
    execute(*c, QStringLiteral("delete from global_params where param_code in ('logger_path', 'LOGGER_PATH')"));
    try {
        LoggerPath(c.get());
        // FAIL() returns from the test at once, so the rollback has to come before it; when the
        // error is raised as expected, the rollback at the end does the work.
        c->Rollback();
        FAIL() << "no error";
    } catch (const std::exception &e) {
        EXPECT_NE(QString::fromLocal8Bit(e.what()).indexOf(QStringLiteral("Глобальный параметр \"LOGGER_PATH\" не определён")), -1)
            << e.what();
    }
    c->Rollback();
}

// Two tables whose names share an end, so that a search by one must not find the other's.
class LoggedTables : public ::testing::Test
{
protected:
    // Runs before each test of the fixture; the tables are created once and only emptied
    // afterwards.
    void SetUp() override
    {
        su = connectTestDb();
        // Created under the owner role, so that the tables belong to it like a schema's own.
        // probe_items has a key, three plain columns and an "owner" column that counts as a stamp;
        // probe_nokey has no primary key and so can't be logged.
        exec(su.get(), "set role brovix_owner; set search_path = brovix, oracle, pg_catalog;"
                       "create table if not exists probe_items (probe_id bigint primary key, a varchar(20),"
                       " b varchar(20), c varchar(20), owner varchar(20));"
                       "create table if not exists my_probe_items (probe_id bigint primary key, a varchar(20));"
                       "create table if not exists probe_nokey (a varchar(20));"
                       "truncate probe_items, my_probe_items; reset role");
    }
    PGconnPtr su;
};

TEST_F(LoggedTables, ChosenColumnsAreLoggedAndFoundByTableColumnAndValue)
{
    auto c = makeConn();
    const QList<TLgTable> tables = LgTables(c.get());
    // Tables and columns are listed in upper case, though they were created in lower case.
    auto it = std::find_if(tables.begin(), tables.end(), [](const TLgTable &t) { return t.TableName == QStringLiteral("PROBE_ITEMS"); });
    ASSERT_NE(it, tables.end());
    EXPECT_EQ(it->PkFields, QStringLiteral("PROBE_ID"));
    EXPECT_EQ(it->SpFields, QStringLiteral("OWNER"));
    // All columns count here, the key and the stamp included: PROBE_ID, A, B, C and OWNER.
    EXPECT_EQ(it->ColsCnt, 5);
    // A table without a primary key is not offered, since a history row names its record by the
    // key.
    EXPECT_EQ(std::count_if(tables.begin(), tables.end(), [](const TLgTable &t) { return t.TableName == QStringLiteral("PROBE_NOKEY"); }), 0);

    // The set given for a table replaces its earlier one. The changes below are made by another
    // session, so the triggers must be committed when this returns.
    SaveLgTableFields(c.get(), {{QStringLiteral("PROBE_ITEMS"), {QStringLiteral("A"), QStringLiteral("B")}},
                                {QStringLiteral("MY_PROBE_ITEMS"), {QStringLiteral("A")}}});
    EXPECT_EQ(LgTableFields(c.get()).value(QStringLiteral("PROBE_ITEMS")), (QSet<QString>{QStringLiteral("A"), QStringLiteral("B")}));
    // Of 5 columns one is the key and one a stamp, which leaves 3 to log; 2 logged columns are
    // therefore "partly".
    EXPECT_EQ(LgTableStatus(*it, 2), TLgStatus::Partly);
    // Column C changes too but was not chosen. The other table starts with the same old value,
    // "old a", so a search that mixed up the two tables would return extra rows.
    exec(su.get(), "insert into brovix.probe_items values (1, 'old a', 'old b', 'c', 'x'); "
                   "update brovix.probe_items set a = 'new a', b = 'new b', c = 'new c' where probe_id = 1; "
                   "insert into brovix.my_probe_items values (1, 'old a'); "
                   "update brovix.my_probe_items set a = 'other' where probe_id = 1");
    const QDate today = QDate::currentDate();
    // the table alone: its two columns' changes, not those of the other table nor of column C
    const QList<TLgHistoryRow> all = FindLgHistory(c.get(), today, today, QStringLiteral("PROBE_ITEMS"), QString(), QString());
    int updates = 0;
    for (const TLgHistoryRow &h : all) {
        EXPECT_EQ(h.TableName, QStringLiteral("PROBE_ITEMS"));
        EXPECT_NE(h.FieldName, QStringLiteral("C"));
        EXPECT_EQ(h.PkIds, QStringLiteral("1"));
        // Rows written by the insert have no old value, so this counts the update's rows alone:
        // one for A and one for B.
        updates += h.PreValue.isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(updates, 2);
    const QList<TLgHistoryRow> b = FindLgHistory(c.get(), today, today, QStringLiteral("PROBE_ITEMS"), QStringLiteral("B"), QString());
    ASSERT_EQ(b.size(), 2); // the insert and the update
    // "ld a" lies inside "old a", which shows that the value is searched as a part. The insert's
    // row has an empty old value and B's was "old b", so one row remains.
    const QList<TLgHistoryRow> v = FindLgHistory(c.get(), today, today, QStringLiteral("PROBE_ITEMS"), QString(), QStringLiteral("ld a"));
    ASSERT_EQ(v.size(), 1);
    EXPECT_EQ(v[0].NewValue, QStringLiteral("new a"));
    // the end day is whole; a period before today finds nothing
    EXPECT_EQ(FindLgHistory(c.get(), today.addDays(-3), today.addDays(-1), QStringLiteral("PROBE_ITEMS"), QString(), QString()).size(), 0);
    // The insert and the update of column A, both made today, the last day of the period.
    EXPECT_EQ(FindLgHistory(c.get(), today.addDays(-3), today, QStringLiteral("PROBE_ITEMS"), QStringLiteral("A"), QString()).size(), 2);
    // "'" and "%" in the value are text
    EXPECT_EQ(FindLgHistory(c.get(), today, today, QStringLiteral("PROBE_ITEMS"), QString(), QStringLiteral("%' or '1'='1")).size(), 0);

    // dropping every column drops the trigger
    SaveLgTableFields(c.get(), {{QStringLiteral("PROBE_ITEMS"), {}}, {QStringLiteral("MY_PROBE_ITEMS"), {}}});
    // A logged table's trigger is named after the table with "_lg" added; none may be left once
    // its set is empty.
    EXPECT_EQ(scalar(su.get(), "select count(*) from pg_trigger where tgname in ('probe_items_lg', 'my_probe_items_lg')"), "0");
}

TEST_F(LoggedTables, ARefusedSaveLeavesNothingWritten)
{
    auto c = makeConn();
    const QMap<QString, QSet<QString>> before = LgTableFields(c.get());
    // One table is valid and the other has no key. The refusal of the second must also take back
    // what was written for the first.
    EXPECT_ANY_THROW(SaveLgTableFields(c.get(), {{QStringLiteral("PROBE_ITEMS"), {QStringLiteral("A")}},
                                                 {QStringLiteral("PROBE_NOKEY"), {QStringLiteral("A")}}}));
    // Here the table is valid but the column does not exist.
    EXPECT_ANY_THROW(SaveLgTableFields(c.get(), {{QStringLiteral("PROBE_ITEMS"), {QStringLiteral("NO_SUCH")}}}));
    // PostgreSQL rejects further statements in a failed transaction, so this read also shows that
    // the refused saves left the connection usable.
    EXPECT_EQ(LgTableFields(c.get()), before);
    EXPECT_EQ(scalar(su.get(), "select count(*) from pg_trigger where tgname = 'probe_items_lg'"), "0");
    // the tables already logged keep the key their history was written with
    EXPECT_EQ(scalar(su.get(), "select pk_fields from brovix.lg_tables where table_name = 'CLIENT_PARAMS'"), "CLIENT_ID,PARAM_CODE");

    PGconnPtr o = Login(Logins().oper);
    // The procedures are called directly, which shows that the server itself checks the right and
    // does not rely on the program.
    EXPECT_NE(Refusal(o.get(), "call lg.save_table_fields('PROBE_ITEMS', '{A}')").find("Недостаточно прав"), std::string::npos);
    EXPECT_NE(Refusal(o.get(), "call lg.update_lg_triggers()").find("Недостаточно прав"), std::string::npos);
    PGconnPtr a = Login(Logins().admin);
    // The same calls succeed with the right. They run inside a transaction that is rolled back, so
    // no trigger or setting is left for other tests.
    EXPECT_EQ(Refusal(a.get(), "begin; call lg.save_table_fields('PROBE_ITEMS', '{A}'); call lg.update_lg_triggers(); rollback"), "");
}

TEST(DbLocks, ABlockedSessionIsSeenAsAPairWithItsBlocker)
{
    PGconnPtr su = connectTestDb();
    // The row is committed before the other sessions start, so both can reach it; "on conflict"
    // allows a repeated run.
    exec(su.get(), "set role brovix_owner; create table if not exists brovix.probe_locked (id bigint primary key, v bigint);"
                   "insert into brovix.probe_locked values (1, 0) on conflict do nothing; reset role");
    // Two sessions are needed because a session does not wait for its own locks.
    PGconnPtr holder = connectTestDb(), waiter = connectTestDb();
    // The transaction is left open on purpose: the row stays locked until the rollback near the
    // end.
    exec(holder.get(), "begin; select * from brovix.probe_locked where id = 1 for update");
    // Sent without waiting for the answer. A blocking call would hang here, since the lock is
    // released later by this same thread.
    ASSERT_EQ(PQsendQuery(waiter.get(), "update brovix.probe_locked set v = v + 1 where id = 1"), 1);
    // The process ids are the session numbers (Sid) that the routines report.
    const std::string hp = std::to_string(PQbackendPID(holder.get())), wp = std::to_string(PQbackendPID(waiter.get()));
    std::string waiting;
    // The wait begins some time after the statement is sent, so it is polled for up to 100 * 50 ms
    // = 5 seconds. When no row is found yet, coalesce turns the null into false.
    for (int i = 0; i < 100 && waiting != "t"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        waiting = scalar(su.get(), "select coalesce(bool_or(wait_event_type = 'Lock'), false) from pg_stat_activity where pid = " + wp);
    }
    ASSERT_EQ(waiting, "t");

    PGconnPtr a = Login(Logins().admin);
    EXPECT_EQ(scalar(a.get(), "select count(*) from bvx_dbtools.self_locks() where sid_blocker = " + hp + " and sid_blocked = " + wp), "1");
    EXPECT_EQ(scalar(a.get(), "select sql_blocked from bvx_dbtools.self_locks() where sid_blocked = " + wp),
              "update brovix.probe_locked set v = v + 1 where id = 1");
    // The blocker's lock is marked with block = 1 and names the session waiting for it; the
    // waiting session's row is the one with a request.
    EXPECT_EQ(scalar(a.get(), "select count(*) from bvx_dbtools.locks() where sid = " + hp + " and block = 1 and wait_sid = " + wp), "1");
    EXPECT_EQ(scalar(a.get(), "select count(*) from bvx_dbtools.locks() where sid = " + wp + " and request is not null"), "1");
    // the pair leads to the blocker's own lock in the list of all locks
    auto c = makeConn();
    const QList<TDbLock> locks = DbLocks(c.get());
    // Picked by the blocked session, as other sessions on the server may be waiting too. If none
    // matched, the pair would keep its zeros.
    TDbBlockPair pair;
    for (const TDbBlockPair &p : DbBlockPairs(c.get()))
        if (p.SidBlocked == std::stoll(wp))
            pair = p;
    const int at = FindBlockerLock(locks, pair);
    // Must stop the test on -1, because the index is used right below.
    ASSERT_GE(at, 0);
    EXPECT_EQ(locks[at].Sid, std::stoll(hp));
    EXPECT_EQ(locks[at].Block, 1);
    // the SQL statistics list the waiter's statement as active; the idle holder's only with all
    bool waiterListed = false, holderListed = false;
    for (const TSqlStatRow &r : SqlStatistics(c.get(), true)) {
        // The waiter's statement counts as active while it waits for the lock.
        waiterListed = waiterListed || (r.Sid == std::stoll(wp) && r.Status == QStringLiteral("ACTIVE")
                                        && r.SqlText.startsWith(QStringLiteral("update brovix.probe_locked"))
                                        && r.Command == QStringLiteral("UPDATE"));
        holderListed = holderListed || r.Sid == std::stoll(hp);
    }
    EXPECT_TRUE(waiterListed);
    EXPECT_FALSE(holderListed);
    // Cleared because the same flag is used again, now for the list with every session.
    holderListed = false;
    for (const TSqlStatRow &r : SqlStatistics(c.get(), false))
        holderListed = holderListed || (r.Sid == std::stoll(hp) && r.Status == QStringLiteral("IDLE IN TRANSACTION"));
    EXPECT_TRUE(holderListed);
    PGconnPtr o = Login(Logins().oper);
    EXPECT_NE(Refusal(o.get(), "select * from bvx_dbtools.sql_statistics(false)").find("Недостаточно прав"), std::string::npos);
    EXPECT_NE(Refusal(o.get(), "select * from bvx_dbtools.self_locks()").find("Недостаточно прав"), std::string::npos);
    EXPECT_NE(Refusal(o.get(), "select * from bvx_dbtools.locks()").find("Недостаточно прав"), std::string::npos);

    // Ends the lock, which lets the waiter's update finish.
    exec(holder.get(), "rollback");
    // Results of a sent query must be read until null before the connection is idle again, and
    // each one has to be freed.
    while (PGresult *r = PQgetResult(waiter.get()))
        PQclear(r);
    // the pair is gone, and a pair whose blocker holds no lock any more leads nowhere
    EXPECT_EQ(scalar(a.get(), "select count(*) from bvx_dbtools.self_locks() where sid_blocked = " + wp), "0");
    // The pair was kept from before the rollback while the lock list is read anew, as happens when
    // a user follows a pair that is already out of date.
    EXPECT_EQ(FindBlockerLock(DbLocks(c.get()), pair), -1);
}

// The test cluster keeps the statements' counters (pg_stat_statements), as the local one does: a
// statement that ran many times and whose session is gone is listed, counted, with no session,
// and only without "active only". Many runs: a full test run fills the server's table of counters,
// which then drops its least used entries.
TEST(DbLocks, AStatementKeptByTheServerIsCountedWithoutASession)
{
    PGconnPtr su = connectTestDb();
    // The counters exist only where the library was loaded at server start; elsewhere the test is
    // skipped, not failed.
    if (scalar(su.get(), "select count(*) from pg_settings where name = 'shared_preload_libraries' "
                         "and setting like '%pg_stat_statements%'") != "1")
        GTEST_SKIP() << "the server does not keep statement counters";
    {
        // The inner block closes this connection at its end, so the session is gone before the
        // statistics are read.
        PGconnPtr runner = connectTestDb();
        for (int i = 0; i < 200; ++i)
            exec(runner.get(), "select count(*) from brovix.clients where client_id > -7391");
    }
    auto c = makeConn();
    // Returns the last matching row, or a default one with empty text when nothing matches.
    // pg_stat_statements replaces constants by placeholders, so the number used above appears as
    // $1.
    auto find = [&](bool AActiveOnly) {
        TSqlStatRow found;
        for (const TSqlStatRow &r : SqlStatistics(c.get(), AActiveOnly))
            if (r.SqlText.contains(QStringLiteral("client_id > $1")))
                found = r;
        return found;
    };
    const TSqlStatRow kept = find(false);
    // "At least", because the counter may already hold runs of the same statement from before.
    EXPECT_GE(kept.Executions, 200);
    EXPECT_EQ(kept.Sid, 0);
    EXPECT_EQ(kept.Command, QStringLiteral("SELECT"));
    EXPECT_FALSE(kept.SqlId.isEmpty());
    // The empty text means that the statement was not found: it has no active session.
    EXPECT_TRUE(find(true).SqlText.isEmpty());
    // staff read the counters only through the routine, after the right
    PGconnPtr o = Login(Logins().oper);
    EXPECT_NE(Refusal(o.get(), "select count(*) from public.pg_stat_statements").find("permission denied"), std::string::npos);
}

TEST(SegmentUsage, LatestSnapshotOfThePeriodAndHistoryByNode)
{
    PGconnPtr su = connectTestDb();
    // Six tables at two dates make 12 rows; the factor k doubles every usage in the second
    // snapshot. In tablespace A the tables use 10 + 15 + 5 = 30 on 1 December and 60 on 8
    // December.
    exec(su.get(), "set search_path = brovix, oracle, pg_catalog; truncate segment_usage;"
                   "insert into segment_usage (insert_date, ts_name, t_name, t_segment_usage, ts_segment_usage, ts_space) "
                   "select d, ts, t, mb * k, 30 * k, 100 from (values ('A', 'T1', 10), ('A', 'T2', 15), ('A', 'T3', 5),"
                   " ('B', 'T4', 1), ('B', 'T5', 2), ('B', 'T6', 3)) v(ts, t, mb)"
                   " cross join (values (timestamp '2026-12-01', 1), (timestamp '2026-12-08', 2)) w(d, k)");
    auto c = makeConn();
    EXPECT_TRUE(SegmentUsageEnabled(c.get()));
    const QList<TSegmentRow> latest = SegmentUsageLatest(c.get(), QDateTime(), QDateTime());
    // One snapshot's six rows and not all twelve.
    ASSERT_EQ(latest.size(), 6);
    EXPECT_EQ(latest[0].InsertDate.date(), QDate(2026, 12, 8));
    EXPECT_EQ(latest[0].TName, QStringLiteral("T2")); // by tablespace, then the largest first
    // The period ends on 5 December, before the second snapshot, so the latest one inside it is
    // that of 1 December.
    const QList<TSegmentRow> first =
        SegmentUsageLatest(c.get(), QDateTime(QDate(2026, 11, 1), QTime()), QDateTime(QDate(2026, 12, 5), QTime()));
    ASSERT_EQ(first.size(), 6);
    EXPECT_EQ(first[0].InsertDate.date(), QDate(2026, 12, 1));
    // A period without a snapshot gives an empty list; the nearest one outside it is not used
    // instead.
    EXPECT_TRUE(SegmentUsageLatest(c.get(), QDateTime(QDate(2026, 10, 1), QTime()), QDateTime(QDate(2026, 10, 31), QTime())).isEmpty());

    const auto table = SegmentUsageHistory(c.get(), TSegmentNode::Table, QStringLiteral("A"), QStringLiteral("T1"), QDateTime(), QDateTime());
    ASSERT_EQ(table.size(), 2);
    // Points come by date, so the second is 8 December: 10 * 2 = 20.
    EXPECT_DOUBLE_EQ(table[1].second, 20);
    const auto ts = SegmentUsageHistory(c.get(), TSegmentNode::TableSpace, QStringLiteral("A"), QString(), QDateTime(), QDateTime());
    ASSERT_EQ(ts.size(), 2);
    EXPECT_DOUBLE_EQ(ts[0].second, 30);
    // The end on 2 December leaves one snapshot. Its total is 30 for tablespace A plus 1 + 2 + 3
    // for B, which gives 36: the tables' usage is summed, not the tablespace figure repeated in
    // each row.
    const auto all = SegmentUsageHistory(c.get(), TSegmentNode::All, QString(), QString(), QDateTime(),
                                         QDateTime(QDate(2026, 12, 2), QTime()));
    ASSERT_EQ(all.size(), 1);
    EXPECT_DOUBLE_EQ(all[0].second, 36);

    // a snapshot of the real tables: each tablespace's usage is the sum of its tables
    PGconnPtr a = Login(Logins().admin);
    exec(a.get(), "call bvx_dbtools.snapshot_segment_usage()");
    // The inner query lists the tablespaces whose stored usage differs from the sum of their
    // tables or varies between their rows, so 0 means that all agree.
    EXPECT_EQ(scalar(su.get(), "select count(*) from (select ts_name from brovix.segment_usage"
                               " where insert_date = (select max(insert_date) from brovix.segment_usage)"
                               " group by ts_name having max(ts_segment_usage) <> sum(t_segment_usage)"
                               " or min(ts_segment_usage) <> max(ts_segment_usage)) x"), "0");
    EXPECT_EQ(scalar(su.get(), "select count(*) > 100 from brovix.segment_usage where insert_date > '2026-12-09'"), "t");
    // the scheduled job takes one as the server's jobs do, daily by default; staff cannot call it
    exec(su.get(), "truncate brovix.segment_usage");
    EXPECT_EQ(scalar(su.get(), "select period from brovix.jt_codes where jt_code = 'SEGMENT_USAGE'"), "1440");
    // The table was emptied just before, so a single distinct date afterwards means that one run
    // writes one snapshot with a common time stamp.
    exec(su.get(), "call bvx_jobs.run('SEGMENT_USAGE', 0, null, true)");
    EXPECT_EQ(scalar(su.get(), "select state from brovix.jt_status where jt_code = 'SEGMENT_USAGE'"), "done");
    EXPECT_EQ(scalar(su.get(), "select count(distinct insert_date) from brovix.segment_usage"), "1");
    PGconnPtr o = Login(Logins().oper);
    EXPECT_NE(Refusal(o.get(), "call bvx_dbtools.job_segment_usage(0, null)"), "");
    EXPECT_NE(Refusal(o.get(), "call bvx_dbtools.snapshot_segment_usage()").find("Недостаточно прав"), std::string::npos);
    // Writing into the table directly is refused as well, so snapshots can't be entered by hand.
    EXPECT_NE(Refusal(o.get(), "insert into segment_usage (insert_date, ts_name, t_name, t_segment_usage,"
                               " ts_segment_usage, ts_space) values (now(), 'x', 'y', 1, 1, 1)"), "");
}

TEST(EventSearch, FiltersAreBoundValues)
{
    PGconnPtr su = connectTestDb();
    // Three events fall on 20 December. The fourth is a day later and must stay out of every count
    // below.
    exec(su.get(), "set search_path = brovix, oracle, pg_catalog;"
                   "insert into event_types (event_code, description) values ('DT_PROBE', 'Проба') on conflict do nothing;"
                   "insert into event_log (event_dt, module_name, event_level, event_code, description) values"
                   " ('2026-12-20 10:00', 'PROBE', '0', 'DT_PROBE', 'скидка 50% для O''Brien'),"
                   " ('2026-12-20 11:00', 'PROBE', '2', 'DT_PROBE', 'скидка 50 для всех'),"
                   " ('2026-12-20 12:00', 'OTHER', '2', null, 'просто так'),"
                   " ('2026-12-21 12:00', 'PROBE', '2', null, 'следующий день')");
    auto c = makeConn();
    // The id is assigned by the database, so it is looked up by the code.
    const qint64 type = std::stoll(scalar(su.get(), "select event_type_id from brovix.event_types where event_code = 'DT_PROBE'"));
    TEventFilter f;
    f.From = QDateTime(QDate(2026, 12, 20), QTime(0, 0));
    f.To = QDateTime(QDate(2026, 12, 20), QTime(23, 59, 59));
    struct Case {
        QString level;
        qint64 type;
        QString text;
        // Events expected from the three of that day. "50%" finds one although two descriptions
        // hold "50", so the percent sign is plain text. "*" stands for any text in between, letter
        // case does not matter, and the quotes in the last text are searched as they are.
        int count;
    } cases[] = {
        {QString(), 0, QString(), 3},
        {QStringLiteral("2"), 0, QString(), 2},
        {QString(), type, QString(), 2},
        {QStringLiteral("0"), type, QString(), 1},
        {QString(), 0, QStringLiteral("50%"), 1},
        {QString(), 0, QStringLiteral("o'brien"), 1},
        {QString(), 0, QStringLiteral("other"), 1}, // the module matches too
        {QString(), 0, QStringLiteral("скидка*всех"), 1},
        {QString(), 0, QStringLiteral("' or '1'='1"), 0},
    };
    // The same filter is reused: the period stays, the other three fields are set anew for each
    // case.
    for (const Case &k : cases) {
        f.Level = k.level;
        f.TypeId = k.type;
        f.Text = k.text;
        EXPECT_EQ(FindEvents(c.get(), f).size(), k.count) << k.level.toStdString() << "/" << k.type << "/" << k.text.toStdString();
    }
}

TEST(EventSearch, AnEventCarriesTheCompanyOfItsWritersBranch)
{
    PGconnPtr su = connectTestDb();
    const std::string login = Logins().oper;
    // Links the login to the company through its branch: personal points to company_info, and that
    // to companies. Logins are stored in upper case, hence upper().
    exec(su.get(), "set search_path = brovix, oracle, pg_catalog;"
                   "insert into companies (company_id, name) values (990101, 'Проба-компания') on conflict do nothing;"
                   "insert into company_info (company_info_id, company_id, code) values (990101, 990101, 'DT')"
                   " on conflict do nothing;"
                   "update personal set company_info_id = 990101 where user_login = upper('" + login + "')");
    PGconnPtr o = Login(login);
    exec(o.get(), "call write_event_log('PROBE_C', 2, null, 'событие с компанией')");
    // written outside any staff member's session: no company
    exec(su.get(), "call brovix.write_event_log('PROBE_C', 2, null, 'событие без компании')");
    auto c = makeConn();
    TEventFilter f;
    // A day on either side of now, so that the rows are found even if the clocks or time zones of
    // client and server differ somewhat.
    f.From = QDateTime::currentDateTime().addDays(-1);
    f.To = QDateTime::currentDateTime().addDays(1);
    f.Text = QStringLiteral("событие*компани*");
    const QList<TEventRow> rows = FindEvents(c.get(), f);
    ASSERT_EQ(rows.size(), 2);
    // The word "без" tells the two events apart; the one written outside a staff session must have
    // an empty company.
    for (const TEventRow &e : rows)
        EXPECT_EQ(e.Company, e.Description.contains(QStringLiteral("без")) ? QString() : QStringLiteral("Проба-компания"))
            << e.Description.toStdString();
}

// The error-logging switch is offered by right; while it is on every application error is
// logged, and the record outlives the rollback the error brings.
TEST(AseTrigger, OfferedByRightAndWhileOnEveryApplicationErrorIsLogged)
{
    PGconnPtr su = connectTestDb();
    // The functions under test take the program's connection, so a raw session won't do; the user
    // and password have to be set before Connect().
    auto conn = [](const std::string &ARole) {
        auto c = makeIdleConn();
        c->SetUser(QString::fromStdString(ARole));
        c->SetPassword(QString::fromLatin1(kPass));
        c->Connect();
        return c;
    };
    auto admin = conn(Logins().admin), oper = conn(Logins().oper);
    EXPECT_EQ(AseTriggerStatus(oper.get()), 0) << "not offered without the right";
    EXPECT_THROW(SwitchAseTrigger(oper.get(), true), std::exception) << "and refused by the server";
    // The switch must be off at the start, or the sequence of events checked below would not begin
    // as expected.
    ASSERT_EQ(AseTriggerStatus(admin.get()), 2);
    SwitchAseTrigger(admin.get(), true);
    EXPECT_EQ(AseTriggerStatus(admin.get()), 1);
    PGconnPtr o = Login(Logins().oper);
    // The statement fails and its work is rolled back, yet its record is expected in the log
    // afterwards.
    EXPECT_NE(Refusal(o.get(), "select raise_application_error(-20001, 'проба ASE, включено')"), "");
    SwitchAseTrigger(admin.get(), false);
    EXPECT_EQ(AseTriggerStatus(admin.get()), 2);
    // The error is still raised while the switch is off; what must be missing is its record.
    EXPECT_NE(Refusal(o.get(), "select raise_application_error(-20001, 'проба ASE, выключено')"), "");
    // Joined in the order written: switched on, the first error, switched off. The second error is
    // not in the expected text, so a record of it would fail the test.
    EXPECT_EQ(scalar(su.get(), "select string_agg(description, '|' order by event_log_id) from brovix.event_log "
                               "where description like 'ASE:%' or description like '%проба ASE%'"),
              "ASE: Триггер, протоколирующий все ошибки, включен|ORA-20001: проба ASE, включено"
              "|ASE: Триггер, протоколирующий все ошибки, отключен");
    EXPECT_EQ(scalar(su.get(), "select user_login from brovix.event_log where description like 'ORA-20001: проба ASE%'"),
              QString::fromStdString(Logins().oper).toUpper().toStdString())
        << "written under the login whose error it was";

    // Without the switch's row there is nothing to switch: the state says so, and a switch is
    // refused without an event that claims it was done.
    exec(su.get(), "delete from brovix.ase_trigger");
    // -1 is a separate state for "no row", distinct from 0, which means that the login lacks the
    // right.
    EXPECT_EQ(AseTriggerStatus(admin.get()), -1);
    try {
        SwitchAseTrigger(admin.get(), true);
        // ADD_FAILURE() does not leave the test, so the row deleted above is put back at the end
        // even when this check fails.
        ADD_FAILURE() << "switched with no row";
    } catch (const std::exception &e) {
        EXPECT_NE(std::string(e.what()).find("Нет триггера"), std::string::npos) << e.what();
    }
    // Still the two events from switching on and off above; the refused switch added none.
    EXPECT_EQ(scalar(su.get(), "select count(*) from brovix.event_log where description like 'ASE:%'"), "2");
    // Restores the row in the "off" state for tests that run later.
    exec(su.get(), "insert into brovix.ase_trigger (ase_trigger_id, enabled) values (1, false)");
}

// Others' statements may hold secrets: the right on the locks lists a login's own statements,
// an administrator's (brovix_admin) every login's.
TEST(DbLocks, SqlStatisticsShowOthersStatementsToAnAdministratorOnly)
{
    // The process id makes the text unique to this run, so statements of other runs aren't
    // counted.
    const std::string mark = "sqlstat-mark-" + std::to_string(getpid());
    PGconnPtr o = Login(Logins().oper);
    // This session stays open to the end of the test, so its last statement, which holds the mark,
    // is still there to be listed.
    exec(o.get(), "select '" + mark + "-other' as t");
    PGconnPtr a = Login(Logins().admin);
    // The pattern is split, so that the counting statement itself does not match it.
    const std::string count = "select count(*) filter (where sql_text like '%" + mark + "' || '-other%') || ' ' "
                              "|| count(*) filter (where parsing_user_name = upper(session_user)) "
                              "from bvx_dbtools.sql_statistics(false)";
    // The query returns two numbers with a blank between them. Comparing the first two characters
    // includes the blank, so "0 " means exactly none of the other login's statements.
    EXPECT_EQ(scalar(a.get(), count).substr(0, 2), "0 ");
    EXPECT_NE(scalar(a.get(), count), "0 0") << "the login's own statements are listed";
    PGconnPtr su = connectTestDb();
    exec(su.get(), "grant brovix_admin to \"" + Logins().admin + "\"");
    // The answer is stored and checked after the revoke, so the role is taken back before the
    // result is judged.
    const std::string seen = scalar(a.get(), count);
    exec(su.get(), "revoke brovix_admin from \"" + Logins().admin + "\"");
    EXPECT_EQ(seen.substr(0, 2), "1 ");
}

} // namespace

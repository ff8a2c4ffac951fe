// The server tools' own rules: the ps listing and its elapsed times, the forced stop of
// "./mgate", the console's overstrike, history and code pages, and the import's file-name
// match, column names, row encoding and CSV reading.
#include <gtest/gtest.h>

#include "data/server_tools.h"

// One table drives both directions: the text goes through ParseElapsed, and the resulting seconds
// go through FormatElapsed. A refused text becomes -1, which FormatElapsed shows as an empty
// string.
TEST(ServerProcessesText, ElapsedTimesOfPs)
{
    struct TCase {
        const char *text;
        qint64 seconds; // -1: does not parse
        // Not a copy of the input: "05:23" parses to 323 seconds and comes back with an hours
        // part, "00:05:23", while a day count appears for 3-01:05:23, which is 259200 + 3600 + 323
        // = 263123 seconds.
        const char *shown;
    } cases[] = {
        {"05:23", 5 * 60 + 23, "00:05:23"},
        {"01:05:23", 3600 + 5 * 60 + 23, "01:05:23"},
        {"3-01:05:23", 3 * 86400 + 3600 + 5 * 60 + 23, "3-01:05:23"},
        {"00:00", 0, "00:00:00"},
        {"24:00:00", -1, ""}, // impossible hour: an empty cell, not a failed refresh
        {"10:60", -1, ""},
        {"3-01:05", -1, ""},
        {"1:2:3:4", -1, ""},
        {"05:", -1, ""},
        {"", -1, ""},
        {"abc", -1, ""},
    };
    for (const auto &c : cases) {
        qint64 secs = -1;
        // The returned flag decides, so whatever a refused text leaves in secs is not looked at.
        const bool ok = ParseElapsed(QString::fromLatin1(c.text), secs);
        EXPECT_EQ(ok ? secs : -1, c.seconds) << c.text;
        EXPECT_EQ(FormatElapsed(ok ? secs : -1), QString::fromLatin1(c.shown)) << c.text;
    }
}

TEST(ServerProcessesText, ListingLinesBecomeRowsWithTheWholeCommand)
{
    // A header without processes gives an empty list, not a row made from the column titles.
    EXPECT_TRUE(ParseProcessList(QStringLiteral("    PID    PPID USER         ELAPSED S COMMAND\n")).isEmpty());
    const QList<TProcessRow> rows = ParseProcessList(QStringLiteral(
        "    PID    PPID USER         ELAPSED S COMMAND\n"
        "      1       0 root      3-01:05:23 S /sbin/init splash\n"
        "   4242       1 postgres      05:23 R ./mgate  -c  /etc/mgate.conf\r\n"
        "   4243    4242 postgres   99:99:99 Z [defunct]\n"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].Pid, 1);
    EXPECT_EQ(rows[0].Command, QStringLiteral("/sbin/init splash"));
    EXPECT_EQ(rows[0].Elapsed, 3 * 86400 + 3600 + 5 * 60 + 23);
    EXPECT_EQ(rows[1].PPid, 1);
    EXPECT_EQ(rows[1].User, QStringLiteral("postgres"));
    EXPECT_EQ(rows[1].State, QStringLiteral("R"));
    // The doubled blanks survive and the carriage return does not: the command is the rest of the
    // line, so splitting the line on blanks and joining it again would break this.
    EXPECT_EQ(rows[1].Command, QStringLiteral("./mgate  -c  /etc/mgate.conf"));
    // An unreadable time such as 99:99:99 costs the row its elapsed value, not its place in the
    // list.
    EXPECT_EQ(rows[2].Elapsed, -1);
    EXPECT_EQ(rows[2].State, QStringLiteral("Z"));
    // A "./mgate" anywhere in the command is always stopped forced.
    EXPECT_TRUE(AlwaysForced(rows[1]));
    // Just the command is filled in, so the answer has to come from its text; here "./mgate" is an
    // argument of sh, not the program started.
    TProcessRow inside;
    inside.Command = QStringLiteral("sh -c ./mgate");
    EXPECT_TRUE(AlwaysForced(inside));
    EXPECT_FALSE(AlwaysForced(rows[0]));
}

TEST(ServerCommandText, OverstrikeMakesBoldAndUnderlinedRuns)
{
    // Start and Length count characters of the cleaned output, not of the input. In "N\bNA\bAME"
    // the N and the A are each struck twice, and the two neighbours join into one bold run {0, 2}.
    // In "\b\bab\b\b\b" two of the last three backspaces take back b at 1 and then a at 0, which
    // gives the runs in that order. Control characters are dropped except tab, carriage return and
    // line feed, so "[1m" stays behind as plain text.
    struct TCase {
        QString in, out;
        QList<TAttrItem> items;
    } cases[] = {
        {QStringLiteral("X\bX"), QStringLiteral("X"), {{0, 1, true, false}}},
        {QStringLiteral("_\bX"), QStringLiteral("X"), {{0, 1, false, true}}},
        {QStringLiteral("N\bNA\bAME"), QStringLiteral("NAME"), {{0, 2, true, false}}},
        // bold and underline stay apart even when adjacent
        {QStringLiteral("B\bB_\bU"), QStringLiteral("BU"), {{0, 1, true, false}, {1, 1, false, true}}},
        // backspaces with nothing to take back are dropped
        {QStringLiteral("\b\bab\b\b\b"), QStringLiteral(""), {{1, 1, true, false}, {0, 1, true, false}}},
        {QStringLiteral("a\x01\x1b[1m\tb\r\n"), QStringLiteral("a[1m\tb\r\n"), {}},
    };
    for (const auto &c : cases) {
        QList<TAttrItem> items;
        EXPECT_EQ(ProcessOverstrike(c.in, items), c.out) << c.in.toStdString();
        // Stops the test on a different count, as the loop below indexes both lists by the same i.
        ASSERT_EQ(items.size(), c.items.size()) << c.in.toStdString();
        for (int i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].Start, c.items[i].Start);
            EXPECT_EQ(items[i].Length, c.items[i].Length);
            EXPECT_EQ(items[i].Bold, c.items[i].Bold);
            EXPECT_EQ(items[i].Underline, c.items[i].Underline);
        }
    }
}

TEST(ServerCommandText, HistoryMovesARepeatedCommandToTheTop)
{
    QStringList h{QStringLiteral("df -h"), QStringLiteral("uptime")};
    PushHistory(h, QStringLiteral("ls /tmp"));
    EXPECT_EQ(h, (QStringList{QStringLiteral("ls /tmp"), QStringLiteral("df -h"), QStringLiteral("uptime")}));
    PushHistory(h, QStringLiteral("uptime"));
    EXPECT_EQ(h, (QStringList{QStringLiteral("uptime"), QStringLiteral("ls /tmp"), QStringLiteral("df -h")}));
    // the chosen item moves even when the text was edited to equal another
    PushHistory(h, QStringLiteral("x"), 2);
    // Index 2 held "df -h" before the call. That entry goes first and the count stays 3, so the
    // passed text does not become a fourth entry.
    EXPECT_EQ(h.first(), QStringLiteral("df -h"));
    EXPECT_EQ(h.size(), 3);
}

TEST(ServerCommandText, OutputIsDecodedInTheChosenCodePage)
{
    const QString text = QStringLiteral("Привет");
    EXPECT_EQ(DecodeOutput(text.toUtf8(), QStringLiteral("utf8")), text);
    EXPECT_EQ(DecodeOutput(QByteArray("\xf0\xd2\xc9\xd7\xc5\xd4"), QStringLiteral("koi8-r")), text);
    // These are the Windows-1251 bytes of the same word.
    EXPECT_EQ(DecodeOutput(QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2"), QStringLiteral("as-is")), text);
    // An unknown page gives an empty string even for plain ASCII, with no fallback to another
    // page.
    EXPECT_EQ(DecodeOutput(QByteArray("abc"), QStringLiteral("no-such-page")), QString());
}

TEST(ImportTablesText, AFileNameChoosesTheLongestContainedTable)
{
    // The shorter zones table stands first on purpose of the check below: "zones_phone_codes"
    // contains both names without their prefix, and taking the first hit would pick the wrong
    // table.
    const QStringList tables{QStringLiteral("tmp_mgr_zones"), QStringLiteral("tmp_mgr_zones_phone_codes"),
                             QStringLiteral("tmp_mgr_clients")};
    EXPECT_EQ(MatchImportTable(tables, QStringLiteral("/data/zones_phone_codes.csv")),
              QStringLiteral("tmp_mgr_zones_phone_codes"));
    // Letter case and the extension do not matter to the match.
    EXPECT_EQ(MatchImportTable(tables, QStringLiteral("ZONES.TXT")), QStringLiteral("tmp_mgr_zones"));
    EXPECT_EQ(MatchImportTable(tables, QStringLiteral("import.csv")), QString());
    EXPECT_EQ(ImportSourceName(QStringLiteral("import_client_id")), QStringLiteral("client_id"));
    EXPECT_EQ(ImportSourceName(QStringLiteral("name")), QStringLiteral("name"));
}

TEST(ImportTablesText, CsvIsRead)
{
    QStringList header;
    QList<QStringList> rows;
    // Covers a separator inside quotes, both kinds of line end, an empty cell, a quoted empty cell
    // and a line with one cell out of three.
    ASSERT_TRUE(ParseCsv(QStringLiteral("zone_id;name;cost\r\n1;\"Москва; центр\";1,5\n2;;\"\"\n3\n"), header, rows));
    EXPECT_EQ(header, (QStringList{QStringLiteral("zone_id"), QStringLiteral("name"), QStringLiteral("cost")}));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][1], QStringLiteral("Москва; центр"));
    // With semicolons between the cells, a decimal comma is ordinary text and does not split the
    // cell.
    EXPECT_EQ(rows[0][2], QStringLiteral("1,5"));
    EXPECT_TRUE(rows[1][1].isNull());   // empty cell: null
    EXPECT_FALSE(rows[1][2].isNull());  // quoted empty text stays text
    EXPECT_TRUE(rows[2][2].isNull());   // short line padded
    QString err;
    // A quote still open at the end of the text fails the whole read and puts a message in err;
    // the call above shows that err may be left out.
    EXPECT_FALSE(ParseCsv(QStringLiteral("a,b\n\"open,1\n"), header, rows, &err));
    EXPECT_FALSE(err.isEmpty());
}

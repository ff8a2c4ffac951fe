/*
 * Pins down how TIniFile reads an ini file, what an edit does to the rest of the text and how
 * typed values are spelled. The tests place raw bytes in a file in a temporary folder or start
 * without one, work through TIniFile, and then compare single values or the whole file. Comparing
 * whole files byte for byte also catches changed line ends, encoding, blank lines and comments.
 */
#include <gtest/gtest.h>

#include "win/ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The folder is a member, so each test starts with a new one and the ini file does not exist until
// put or a write creates it.
class IniFile : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("brovix.ini")); }
    // Replaces the whole file. The QFile closes on return, so the bytes are on disk before
    // TIniFile reads them. A failed ASSERT leaves only this helper, not the calling test.
    void put(const QByteArray &content)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    // A missing file and an empty one both give an empty array; where the difference matters, a
    // test asks QFile::exists.
    QByteArray content() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Nearly every line stands for one reading rule, and the order counts: the second port and the
// second [SERVER] are there to be passed over in favour of the first.
const QByteArray kSample = "; installation settings\r\n"
                           "top=before any section\r\n"
                           "[Server]\r\n"
                           "  Host =  db1.local  \r\n"
                           "port=1521\r\n"
                           "port=9999\r\n"
                           ";user=commented\r\n"
                           "   ; password=also commented\r\n"
                           "note=a ; not a comment\r\n"
                           "quoted=\"  padded  \"\r\n"
                           "single='x'\r\n"
                           "lonely=\"\r\n"
                           "mixed=\"a'\r\n"
                           "empty=\r\n"
                           "no equals sign here\r\n"
                           "hex=0x1F\r\n"
                           "dollar=$FFFFFFFF\r\n"
                           "bad=12abc\r\n"
                           "[debug]\r\n"
                           "sqllog=1\r\n"
                           "[SERVER]\r\n"
                           "host=second section is not seen\r\n"
                           "extra=also unseen\r\n";

} // namespace

TEST_F(IniFile, ReadsWithTheWindowsRules)
{
    put(kSample);
    TIniFile ini(path());
    // "<def>" means the key was not found, which keeps it apart from "empty", a key that exists
    // and yields an empty string instead of the default.
    const struct {
        const char *section, *key, *expected;
    } cases[] = {
        {"server", "host", "db1.local"},     // names ignore case, blanks trimmed
        {"SERVER", "HOST", "db1.local"},
        {"server", "port", "1521"},          // first occurrence wins
        {"server", "user", "<def>"},         // comment lines are no keys
        {"server", "password", "<def>"},
        {"server", "note", "a ; not a comment"},
        {"server", "quoted", "  padded  "},  // a matching pair of quotes goes, what is inside stays
        {"server", "single", "x"},
        {"server", "lonely", "\""},
        {"server", "mixed", "\"a'"},
        {"server", "empty", ""},
        {"server", "no equals sign here", "<def>"},
        {"server", "extra", "<def>"},        // only the first [server] counts
        {"debug", "sqllog", "1"},
        {"server", "top", "<def>"},
        {"missing", "host", "<def>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QStringLiteral("<def>")),
                  QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;

    EXPECT_EQ(ini.ReadInteger("server", "port", -1), 1521);
    // 0x1F is 16 + 15 = 31. The $ prefix is hexadecimal too, and $FFFFFFFF fills all 32 bits,
    // which as a signed number is -1; the default there is 0 so that -1 can only come from the
    // file.
    EXPECT_EQ(ini.ReadInteger("server", "hex", -1), 31);
    EXPECT_EQ(ini.ReadInteger("server", "dollar", 0), -1);
    // A number with trailing letters gives the default, not the leading 12.
    EXPECT_EQ(ini.ReadInteger("server", "bad", -7), -7);
    EXPECT_EQ(ini.ReadInteger("server", "none", -7), -7);
    EXPECT_TRUE(ini.ValueExists("SERVER", "Empty"));
    EXPECT_FALSE(ini.ValueExists("server", "user"));
    EXPECT_TRUE(ini.SectionExists("Debug"));

    // Keys come in file order and in the file's spelling. The repeated port is listed once, while
    // comments, the line without an equals sign and the second section's keys are left out.
    const QStringList keys = ini.ReadSection("server");
    EXPECT_EQ(keys, (QStringList{"Host", "port", "note", "quoted", "single", "lonely", "mixed", "empty", "hex",
                                 "dollar", "bad"}));
}

TEST_F(IniFile, WritesKeepEveryOtherLine)
{
    put("; head comment\n[server]\nhost=a\n; keep me\nport=1\n\n[debug]\nsqllog=0\n");
    TIniFile ini(path());
    ini.WriteString("SERVER", "PORT", "2");    // the line keeps the key's spelling
    ini.WriteString("server", "user", "bob");  // new key goes after the section's last line
    ini.WriteString("mui", "lang", "ru");      // new section at the end
    // user=bob lands directly after port, ahead of the blank line, so the gap before [debug]
    // survives. The new section is set off by a blank line of its own.
    EXPECT_EQ(content(), QByteArray("; head comment\n[server]\nhost=a\n; keep me\nport=2\nuser=bob\n\n"
                                    "[debug]\nsqllog=0\n\n[mui]\nlang=ru\n"));

    ini.DeleteKey("server", "HOST");
    ini.EraseSection("DEBUG");
    // Erasing [debug] takes the blank line after it as well, so one blank line, not two, is left
    // before [mui]. The comment that followed host stays.
    EXPECT_EQ(content(), QByteArray("; head comment\n[server]\n; keep me\nport=2\nuser=bob\n\n[mui]\nlang=ru\n"));
}

// Reading takes the first match, so removing only k=1 would bring k=2 to light, and removing only
// [a] would do the same for [A]. Both calls therefore have to remove every match.
TEST_F(IniFile, DeleteAndEraseLeaveNoLaterDuplicateVisible)
{
    put("[a]\nk=1\nk=2\n[A]\nk=3\n");
    TIniFile ini(path());
    ini.DeleteKey("a", "k");
    EXPECT_FALSE(ini.ValueExists("a", "k"));
    ini.WriteString("b", "x", "1");
    ini.EraseSection("a");
    EXPECT_FALSE(ini.SectionExists("a"));
    EXPECT_EQ(ini.ReadString("b", "x", ""), "1");
}

TEST_F(IniFile, LineBreaksInAValueCannotAddKeys)
{
    TIniFile ini(path());
    // Each line break, whether CR LF or a lone LF, becomes one space. Written as it is, the value
    // would start a mode key and a [debug] section on lines of their own.
    ini.WriteString("server", "host", "evil\r\nmode=direct\n[debug]");
    EXPECT_FALSE(ini.ValueExists("server", "mode"));
    EXPECT_FALSE(ini.SectionExists("debug"));
    EXPECT_EQ(ini.ReadString("server", "host", ""), "evil mode=direct [debug]");
}

TEST_F(IniFile, KeepsTheFileEncodingAndLineEnds)
{
    // The file opens with a UTF-8 byte order mark and uses CR LF; the added line must use the same
    // encoding and line end, and the mark must stay.
    put("\xEF\xBB\xBF[mui]\r\nlang=русский\r\n");
    TIniFile ini(path());
    EXPECT_EQ(ini.ReadString("mui", "lang", ""), QStringLiteral("русский"));
    ini.WriteString("mui", "font", "Шрифт");
    EXPECT_EQ(content(), QByteArray("\xEF\xBB\xBF[mui]\r\nlang=русский\r\nfont=Шрифт\r\n"));

    const QString text = QStringLiteral("[s]\r\nk=значение\r\n");
    QByteArray utf16("\xFF\xFE");
    // The size is doubled because append counts bytes and each UTF-16 unit has two.
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    put(utf16);
    // The file was replaced behind the same object, so this read must notice the new content and
    // its new encoding.
    EXPECT_EQ(ini.ReadString("s", "k", ""), QStringLiteral("значение"));
    ini.WriteString("s", "k", "x");
    const QString back = QStringLiteral("[s]\r\nk=x\r\n");
    QByteArray expected("\xFF\xFE");
    expected.append(reinterpret_cast<const char *>(back.utf16()), back.size() * 2);
    EXPECT_EQ(content(), expected);
}

TEST_F(IniFile, MissingFileReadsDefaultsAndWriteCreatesIt)
{
    TIniFile ini(path());
    EXPECT_EQ(ini.ReadString("server", "host", "d"), "d");
    ini.DeleteKey("server", "host");
    ini.EraseSection("server");
    EXPECT_FALSE(QFile::exists(path())) << "nothing to delete writes nothing";
    ini.WriteInteger("server", "port", 5);
    // A new file gets plain LF line ends and no blank line before its first section.
    EXPECT_EQ(content(), QByteArray("[server]\nport=5\n"));
    EXPECT_FALSE(QFile::exists(path() + ".lock"));

    // Missing folders are not created; the write reports the failure by throwing.
    TIniFile nowhere(dir.filePath("no/such/folder/x.ini"));
    EXPECT_THROW(nowhere.WriteString("s", "k", "v"), EIniFileException);
}

TEST_F(IniFile, TypedValuesUseTheProgramFormats)
{
    TIniFile ini(path());
    ini.WriteFloat("s", "f", 1234.5);
    ini.WriteDateTime("s", "d", QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9)));
    // The length is given because the data starts with a 0 byte, where a C string would already
    // end. Each byte is written as two upper-case hex digits.
    ini.WriteBinary("s", "b", QByteArray("\x00\xAB\x7F", 3));
    EXPECT_EQ(ini.ReadString("s", "f", ""), "1234.5");
    EXPECT_EQ(ini.ReadString("s", "d", ""), "29.02.2024 13:05:09");
    EXPECT_EQ(ini.ReadString("s", "b", ""), "00AB7F");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("s", "f", 0), 1234.5);
    EXPECT_EQ(ini.ReadDateTime("s", "d", QDateTime()), QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9)));
    EXPECT_EQ(ini.ReadBinary("s", "b"), QByteArray("\x00\xAB\x7F", 3));

    // 1,5 gives the default, not 1 or 1.5. The 31st of February is no date, so the invalid default
    // comes back, while a date without a time means midnight. In 0AzZ the pair 0A decodes and zZ
    // ends the reading, leaving one byte.
    put("[s]\nf=1,5\nd=31.02.2024\nd2=01.03.2024\nb=0AzZ\n");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("s", "f", -1), -1) << "the decimal separator is the point";
    EXPECT_FALSE(ini.ReadDateTime("s", "d", QDateTime()).isValid());
    EXPECT_EQ(ini.ReadDateTime("s", "d2", QDateTime()), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    EXPECT_EQ(ini.ReadBinary("s", "b"), QByteArray("\x0A", 1)) << "decoding stops at the first bad pair";
}

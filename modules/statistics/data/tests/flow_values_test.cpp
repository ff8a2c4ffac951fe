// The delimited-line parser, the flow filter expression, the flow output reader and the address
// list: the cases that decide what a user sees of a collector's output.
#include "statistics/data/flow_filter.h"
#include "statistics/data/flow_records.h"
#include "statistics/data/line_parser.h"
#include "statistics/data/flow_search.h"
#include "statistics/data/rad_sessions.h"
#include "statistics/data/search_templates.h"

#include "ground/codepage.h"
#include "ground/exceptions.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <random>
#include <regex.h>

namespace {

// --- parser ---

TEST(LineParser, GetDelimStringReadsLineByLineAndConvertsOemText)
{
    // Both line ends occur here, the third line is in OEM bytes, an empty line follows it, and the
    // last line has no terminator.
    QByteArray text = "a|b\r\nc|d|e\n" + ToOem(QStringLiteral("Привет|1")) + "\n\nlast";
    QBuffer f(&text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TSimpleParser p;
    p.Settings.Delimiter = '|';
    // With AnsiText off the parser takes the input for OEM and converts it, so the third line is
    // compared with ToAnsi text although the buffer holds ToOem bytes.
    p.Settings.AnsiText = false;
    EXPECT_EQ(p.GetDelimString(f), QByteArray("a|b"));
    EXPECT_EQ(p.WordCount(), 2);
    EXPECT_EQ(p.GetDelimString(f), QByteArray("c|d|e"));
    EXPECT_EQ(p.GetAsStr(2), QByteArray("e"));
    EXPECT_EQ(p.GetDelimString(f), ToAnsi(QStringLiteral("Привет|1")));
    EXPECT_EQ(FromAnsi(p.GetAsStr(0)), QStringLiteral("Привет"));
    // An empty line returns an empty array and no words. The result alone does not mean the end of
    // the data, as the next call still finds a line.
    EXPECT_EQ(p.GetDelimString(f), QByteArray());
    EXPECT_EQ(p.WordCount(), 0);
    EXPECT_EQ(p.GetDelimString(f), QByteArray("last"));
    EXPECT_TRUE(f.atEnd());
}

// One table is run through Parse and ParseInPlace, with quoting on and off, so the four paths have
// to split alike. TrimSpaces is not set, so the rows with spaces also rely on trimming being the
// default.
TEST(LineParser, SplitsMergesAndTrims)
{
    struct Case { const char *line; bool merge; QList<QByteArray> fields; };
    // Without merging, a delimiter at the end opens one more empty field, so a lone bar gives two.
    // With merging, a run of bars counts as one and a trailing bar adds nothing.
    const Case cases[] = {
        {"a|b|", false, {"a", "b", ""}},
        {"a|b|", true, {"a", "b"}},
        {"a||b", true, {"a", "b"}},
        {"a||b", false, {"a", "", "b"}},
        {" 12 | x ", false, {"12", "x"}},
        {"|", false, {"", ""}},
        // fields across and longer than the unquoted scan's 16-byte blocks
        {"0123456789abcde|0123456789abcdef0123456789abcdef0|x||", true, {"0123456789abcde", "0123456789abcdef0123456789abcdef0", "x"}},
        {"a  |  |0123456789abcdef0123456789 ", false, {"a", "", "0123456789abcdef0123456789"}},
    };
    for (const Case &c : cases) {
        for (bool inPlace : {false, true}) {
            for (bool quoted : {true, false}) {
                TSimpleParser p;
                p.Settings.Delimiter = '|';
                p.Settings.MergeDelimiters = c.merge;
                p.Settings.QuoteFields = quoted;
                // The buffer is built anew for each combination because ParseInPlace may write
                // into it, and a cut line would spoil the next pass.
                QByteArray buf(c.line);
                if (inPlace)
                    p.ParseInPlace(buf.data());
                else
                    p.Parse(buf);
                QList<QByteArray> got;
                for (int i = 0; i < p.WordCount(); ++i)
                    got << p.GetAsStr(i);
                EXPECT_EQ(got, c.fields) << c.line << (inPlace ? " in place" : " copied") << (quoted ? "" : " unquoted");
                if (!inPlace) {
                    EXPECT_EQ(buf, QByteArray(c.line)) << "Parse leaves its input alone";
                }
            }
        }
    }
    TSimpleParser p;
    // Empty input gives no fields at all, not one empty field.
    p.Parse(QByteArray());
    EXPECT_EQ(p.WordCount(), 0);
}

// Lines without quotes split the same with quoting off, whatever the text's place in memory, the
// delimiter (a space one is eaten by the trimming) and the settings.
TEST(LineParser, UnquotedSplitAgreesWithTheQuotedOne)
{
    // The fixed seed yields the same lines on each run, so a mismatch can be reproduced.
    std::mt19937 rnd(20260101);
    // The space and the bar are listed twice, which gives each of them two chances in seven and
    // makes runs of delimiters and blanks common. The sizeof minus one below leaves out the
    // closing NUL.
    const char alphabet[] = "ab  ||x";
    for (int n = 0; n < 400; ++n) {
        QByteArray line;
        // Lengths run from 0 to 69, so lines may be empty, shorter than a 16-byte block, or
        // several blocks with a remainder.
        for (int len = int(rnd() % 70); len > 0; --len)
            line += alphabet[rnd() % (sizeof alphabet - 1)];
        for (const char delim : {'|', ' '}) {
            // Bit 0 of flags is MergeDelimiters and bit 1 is TrimSpaces, so 0 to 3 covers their
            // four combinations.
            for (int flags = 0; flags < 4; ++flags) {
                TParseSettings s;
                s.Delimiter = delim;
                s.MergeDelimiters = flags & 1;
                s.TrimSpaces = flags & 2;
                // The quoting parser supplies the expected fields. This proves only that the two
                // scans agree; the fixed tables in the other tests pin down what the right split
                // is.
                TSimpleParser quoted;
                quoted.Settings = s;
                quoted.Parse(line);
                QList<QByteArray> want;
                for (int i = 0; i < quoted.WordCount(); ++i)
                    want << quoted.GetAsStr(i);
                // Sixteen successive offsets put the start of the line at each position within a
                // 16-byte block, wherever the allocator placed the buffer.
                for (int offset = 0; offset < 16; ++offset) {
                    // The letter q is not in the alphabet, so a scan that took in bytes from
                    // before the line would show it in the first field.
                    QByteArray buf(offset, 'q');
                    buf += line;
                    buf += '\0';
                    // Bars behind the terminator are bait: a block scan that reads a whole block
                    // must still stop at the NUL, or these would come out as extra fields.
                    buf += QByteArray(16, '|');
                    TSimpleParser p;
                    p.Settings = s;
                    p.Settings.QuoteFields = false;
                    p.ParseInPlace(buf.data() + offset);
                    QList<QByteArray> got;
                    for (int i = 0; i < p.WordCount(); ++i)
                        got << p.GetAsStr(i);
                    // ASSERT ends the test at the first mismatch; the loops make 51200
                    // comparisons, and one fault could otherwise flood the log.
                    ASSERT_EQ(got, want) << '"' << line.constData() << "\" delimiter '" << delim << "' flags " << flags
                                         << " offset " << offset;
                }
            }
        }
    }
}

// The first field traces as follows: the opening quote goes, the comma inside is kept, each
// doubled quote becomes one, and after the closing quote the text tail is appended, giving
// a,"b"tail. The last field is never closed and runs to the end of the line. The comma is the
// default delimiter.
TEST(LineParser, QuotedFieldsKeepDelimitersAndUndoubleQuotes)
{
    for (bool inPlace : {false, true}) {
        TSimpleParser p;
        QByteArray buf("\"a,\"\"b\"\"\"tail,next,\"open");
        if (inPlace)
            p.ParseInPlace(buf.data());
        else
            p.Parse(buf);
        ASSERT_EQ(p.WordCount(), 3);
        EXPECT_EQ(p.GetAsStr(0), QByteArray("a,\"b\"tail"));
        EXPECT_EQ(p.GetAsStr(1), QByteArray("next"));
        EXPECT_EQ(p.GetAsStr(2), QByteArray("open"));
    }
    TSimpleParser p;
    // With quoting off, a number written in quotes must still convert without an error.
    p.Settings.QuoteFields = false;
    p.Parse("\"12\",x");
    EXPECT_EQ(p.GetAsInt(0), 12);
    EXPECT_FALSE(p.ConvertError);
}

// IntOnError and IntOnEmpty get different values, so a row shows which of the two was used. An
// empty field also sets ConvertError, whereas a lone minus reads as 0 without an error and a
// leading plus is refused.
TEST(LineParser, IntegersConvertOrFlagTheirError)
{
    struct Case { const char *text; int32_t i32; bool err32; int64_t i64; bool err64; };
    const Case cases[] = {
        {" 12 ", 12, false, 12, false},
        {"-7", -7, false, -7, false},
        {"-7x", -1, true, -1, true},
        {"12x", -1, true, -1, true},
        {"+5", -1, true, -1, true},
        {"-", 0, false, 0, false},
        {"12345678901", -1, true, 12345678901LL, false},
        {"2147483647", 2147483647, false, 2147483647, false},
        {"2147483648", -1, true, 2147483648LL, false}, // never wraps
        {"-2147483648", INT32_MIN, false, -2147483648LL, false},
        {"9223372036854775807", -1, true, INT64_MAX, false},
        {"9223372036854775808", -1, true, -1, true},
        {"", -2, true, -2, true},
    };
    for (const Case &c : cases) {
        TSimpleParser p;
        p.Settings.IntOnError = -1;
        p.Settings.IntOnEmpty = -2;
        p.Settings.Delimiter = '|';
        // The text is doubled so that the 32-bit and the 64-bit conversion each read a field of
        // their own.
        p.Parse(QByteArray(c.text) + "|" + c.text);
        EXPECT_EQ(p.GetAsInt(0), c.i32) << c.text;
        EXPECT_EQ(p.ConvertError, c.err32) << c.text;
        EXPECT_EQ(p.GetAsInt64(1), c.i64) << c.text;
        // ConvertError tells of the latest conversion only. For 12345678901 the 32-bit read sets
        // it and the 64-bit read must clear it again, so callers have to check it before the next
        // Get call.
        EXPECT_EQ(p.ConvertError, c.err64) << c.text;
    }
}

TEST(LineParser, FloatsUseTheirOwnSeparator)
{
    TSimpleParser p;
    // The comma is the decimal separator here, so the fields need another delimiter.
    p.Settings.Delimiter = ';';
    p.Settings.DecimalSeparator = ',';
    p.Settings.FloatOnError = -1;
    p.Parse("1,5;2e3;x;1.5");
    EXPECT_DOUBLE_EQ(p.GetAsFloat(0), 1.5);
    EXPECT_DOUBLE_EQ(p.GetAsFloat(1), 2000);
    EXPECT_DOUBLE_EQ(p.GetAsFloat(2), -1);
    // This check has to stand before the next GetAsFloat, which sets the flag anew.
    EXPECT_TRUE(p.ConvertError);
    EXPECT_DOUBLE_EQ(p.GetAsFloat(3), -1) << "the other separator is not taken";
}

// An empty date and a bad one go different ways. The empty one returns DateOnEmpty and sets
// ConvertError without throwing; the bad one throws while RaiseExcept is on, and returns
// DateOnError once it is off. The two substitutes differ so they cannot be confused.
TEST(LineParser, DatesByMask)
{
    TSimpleParser p;
    const QDateTime empty(QDate(2000, 1, 1), QTime(0, 0));
    const QDateTime bad(QDate(1999, 1, 1), QTime(0, 0));
    p.Settings.DateOnEmpty = empty;
    p.Settings.DateOnError = bad;
    p.Parse(",31/02/2020,05/03/2021,05/03/2021 10:20:30");
    EXPECT_EQ(p.GetAsDate(0), empty);
    EXPECT_TRUE(p.ConvertError);
    // RaiseExcept has not been touched yet, so its default makes this call throw. The message
    // quotes the text of the field.
    try {
        p.GetAsDate(1);
        FAIL() << "no error for 31/02/2020";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid date/time (31/02/2020)"));
    }
    p.RaiseExcept = false;
    EXPECT_EQ(p.GetAsDate(1), bad);
    // The day comes first: 05/03/2021 is 5 March, not 3 May.
    EXPECT_EQ(p.GetAsDate(2).date(), QDate(2021, 3, 5));
    EXPECT_EQ(p.GetAsDateTime(3), QDateTime(QDate(2021, 3, 5), QTime(10, 20, 30)));
}

TEST(LineParser, AHundredFieldsAreTooMany)
{
    // Builds n fields holding their own index, so a field's value shows which position it came
    // from.
    auto line = [](int n) {
        QByteArray s;
        for (int i = 0; i < n; ++i)
            s += (i ? "|" : "") + QByteArray::number(i);
        return s;
    };
    TSimpleParser p;
    p.Settings.Delimiter = '|';
    // The limit lies between 99 and 100: 99 fields parse and the last is readable at index 98,
    // while 100 throw.
    p.Parse(line(99));
    EXPECT_EQ(p.WordCount(), 99);
    EXPECT_EQ(p.GetAsInt(98), 98);
    try {
        p.Parse(line(100));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Too many columns"));
    }
    QByteArray reported;
    // With a handler set, the same error goes to the handler instead of being thrown, and the
    // parser stays usable, as the Delete below shows.
    p.OnParserError = [&](TSimpleParser *, TParserError, const QByteArray &s) { reported = s; };
    QByteArray buf = line(120);
    p.ParseInPlace(buf.data());
    // ParseInPlace ends fields by cutting the caller's buffer, so the line passed to the handler
    // stops after its first field.
    EXPECT_EQ(reported, QByteArray("0")) << "in place, the text up to the first cut";
    // Delete moves the later fields down by one, so the former field 1 answers at index 0.
    p.Delete(0);
    EXPECT_EQ(p.GetAsStr(0), QByteArray("1"));
}

// --- filter expression ---

TEST(FlowFilter, BuildsTheListedExpressions)
{
    using namespace FlowFilter;
    // Each piece skips one field and its bar. Twelve of them make the empty filter accept a line
    // with at least thirteen fields, whatever they hold.
    QString any;
    for (int i = 0; i < 12; ++i)
        any += QStringLiteral("[^\\|]*\\|");
    EXPECT_EQ(BuildRecordFilter({}), QStringLiteral("^") + any);
    // A range is split by the number of digits and then by the leading digit: 0 to 9, 10 to 99,
    // 100 to 199 and 200 to 255. From 5 to 17 it becomes 5 to 9 and 10 to 17.
    EXPECT_EQ(NumRangeToRegex(QStringLiteral("0"), QStringLiteral("255")),
              QStringLiteral("[0-9]|[1-9][0-9]|1([0-9][0-9])|2([0-4][0-9]|5[0-5])"));
    EXPECT_EQ(NumRangeToRegex(QStringLiteral("5"), QStringLiteral("17")), QStringLiteral("[5-9]|1[0-7]"));
    // Octets equal at both ends stay literal and only the differing one becomes a range: 10 to 20
    // turns into 1[0-9] or 20.
    EXPECT_EQ(IPPatternToRegex(QStringLiteral("192.168.1.10-192.168.1.20")), QStringLiteral("192\\.168\\.1\\.(1[0-9]|20)"));
    // In an address pattern the question mark is one digit and the star any run of digits. Text in
    // braces is passed on as a ready expression, without escaping.
    EXPECT_EQ(IPPatternToRegex(QStringLiteral("10.0.?.*")), QStringLiteral("10\\.0\\.[0-9]\\.[0-9]*"));
    EXPECT_EQ(IPPatternToRegex(QStringLiteral("{[0-9]+}")), QStringLiteral("[0-9]+"));
    EXPECT_EQ(EscapeFieldPattern(QStringLiteral("6,17")), QStringLiteral("(6|17)"));
    // Outside address patterns the star is no wildcard and is escaped like the dot, while a comma
    // separates alternatives.
    EXPECT_EQ(EscapeFieldPattern(QStringLiteral("1.*")), QStringLiteral("1\\.\\*"));
    // The trailing comma must not leave an empty alternative, which would match without any
    // address.
    EXPECT_EQ(IPListToRegex(QStringLiteral("1.1.1.1,")), QStringLiteral("(1\\.1\\.1\\.1)"));
    const QString twoOctets = IPPatternToRegex(QStringLiteral("10.1.5.0-10.2.200.255"));
    EXPECT_TRUE(twoOctets.startsWith(QStringLiteral("10\\.(1\\.")));
    EXPECT_FALSE(twoOctets.contains(QStringLiteral("|(")));
}

// ParseIPRange has three outcomes: true with both ends filled in, false for text that is not a
// range, such as a wildcard, and an EConvertError for a range that is malformed.
TEST(FlowFilter, RefusesRangesThatDoNotRead)
{
    using namespace FlowFilter;
    uint32_t lo = 0, hi = 0;
    ASSERT_TRUE(ParseIPRange(QStringLiteral("10.0.0.0/8"), lo, hi));
    // The prefix length fixes the leading bits; the rest are zeros in lo and ones in hi. With /32
    // nothing is left to vary and both ends are equal.
    EXPECT_EQ(lo, 0x0A000000u);
    EXPECT_EQ(hi, 0x0AFFFFFFu);
    ASSERT_TRUE(ParseIPRange(QStringLiteral("10.1.2.3/32"), lo, hi));
    EXPECT_EQ(lo, hi);
    EXPECT_FALSE(ParseIPRange(QStringLiteral("10.1.2.*"), lo, hi));
    const struct { const char *item; const char *message; } bad[] = {
        {"10.0.0.0/0", "Неправильно введен IP: 10.0.0.0/0"},
        {"10.0.0.0/33", "Неправильно введен IP: 10.0.0.0/33"},
        {"10.0.0/8", "Неправильно введен IP: 10.0.0/8"},
        {"10.0.0.1-10.0.0.300", "Invalid IP Address"},
        {"10.0.0.9-10.0.0.1", "Неправильно введен IP: 10.0.0.9-10.0.0.1"},
    };
    for (const auto &b : bad) {
        try {
            ParseIPRange(QString::fromUtf8(b.item), lo, hi);
            // ADD_FAILURE does not leave the test, so the remaining rows are still tried.
            ADD_FAILURE() << b.item;
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(b.message));
        }
    }
}

// Every address of a random range or prefix passes the expression the collector's search gets
// (POSIX extended, as grep -E reads it); the addresses just outside it do not.
TEST(FlowFilter, RangesMatchExactlyTheirAddresses)
{
    std::mt19937 rng(79);
    auto ipText = [](uint32_t a) {
        return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 255).arg((a >> 8) & 255).arg(a & 255);
    };
    for (int round = 0; round < 300; ++round) {
        QString item;
        // A third of the rounds use a prefix of 8 to 32 bits. Its address is random and not
        // masked, so bits beyond the prefix may be set.
        if (round % 3 == 0) {
            const int n = 8 + int(rng() % 25);
            item = ipText(rng()) + QStringLiteral("/%1").arg(n);
        } else {
            const uint32_t a = rng();
            // Wide spans of up to 69999 addresses cross the third octet and sometimes higher ones;
            // narrow spans of up to 299 exercise the last octets.
            const uint32_t span = round % 3 == 1 ? rng() % 70000 : rng() % 300;
            // The end is held at 255.255.255.255. If the sum wrapped, the range would run
            // backwards and ParseIPRange would throw.
            const uint32_t b = a > UINT32_MAX - span ? UINT32_MAX : a + span;
            item = ipText(a) + QLatin1Char('-') + ipText(b);
        }
        TFlowFilterInputs in;
        in.SenderIPs = item;
        const QByteArray expr = FlowFilter::BuildRecordFilter(in).toUtf8();
        regex_t re;
        ASSERT_EQ(regcomp(&re, expr.constData(), REG_EXTENDED | REG_NOSUB), 0) << expr.constData();
        uint32_t lo = 0, hi = 0;
        // The expected ends come from ParseIPRange itself, so this test checks the expression
        // against that reading; the reading has its own test above.
        FlowFilter::ParseIPRange(item, lo, hi);
        auto matches = [&](uint32_t a) {
            // The sender is the fourth field of a complete thirteen-field line, since the
            // expression is anchored and counts bars.
            const QByteArray line = "1|2|r|" + ipText(a).toLatin1() + "|1.1.1.1|0|0|0|0|6|80|81|100";
            return regexec(&re, line.constData(), 0, nullptr, 0) == 0;
        };
        for (int k = 0; k < 20; ++k) {
            // The sum is done in 64 bits because hi - lo + 1 would wrap to 0 in 32 bits for the
            // full address space, and the remainder would then divide by zero.
            const uint32_t a = lo + uint32_t(uint64_t(rng()) % (uint64_t(hi) - lo + 1));
            EXPECT_TRUE(matches(a)) << item.toStdString() << " " << ipText(a).toStdString();
        }
        EXPECT_TRUE(matches(lo)) << item.toStdString();
        EXPECT_TRUE(matches(hi)) << item.toStdString();
        // At either end of the address space there is no neighbour: lo - 1 or hi + 1 would wrap to
        // the opposite end.
        if (lo > 0) {
            EXPECT_FALSE(matches(lo - 1)) << item.toStdString();
        }
        if (hi < UINT32_MAX) {
            EXPECT_FALSE(matches(hi + 1)) << item.toStdString();
        }
        regfree(&re);
    }
}

// --- flow output ---

TEST(FlowOutput, ReadsCompleteLinesAndNamesBadFields)
{
    // Five lines: a full one ending in CRLF, one with a bad sender, one with 12 fields, one with
    // 14, and one without a line end.
    QByteArray out =
        "1700000000|1700000060|10.9.0.1|10.0.0.5|192.168.1.7|1|2|100|200|6|1025|80|1500\r\n"
        "1700000000|1700000060|r|10.0.0.300|1.1.1.1|1|2|3|4|17|5|6|7\n"
        "1|2|3|4|5|6|7|8|9|10|11|12\n"
        "1700000000|1700000060|r|1.1.1.1|1.1.1.2|1|2|3|4|6|5|6|7|extra\n"
        "1700000000|1700000060|r|1.1.1.1|1.1.1.2|1|2|3|4|6|5|6|99";
    TFlowReadOptions o;
    o.FilterByTime = false;
    o.Kind = ffkUnknown;
    o.FileId = 7;
    o.FileName = QStringLiteral("a.flu");
    o.Zone = QTimeZone("Europe/Moscow");
    TFlowOutputReader reader(o);
    std::vector<TFlowRecord> recs;
    reader.ReadAll(out, recs);
    ASSERT_EQ(recs.size(), 3u) << "the short line and the unterminated last line are not read";
    EXPECT_EQ(reader.Stats().ShortLines, 1);
    const TFlowRecord &r = recs[0];
    EXPECT_EQ(r.BegDt.date(), QDate(2023, 11, 15));
    // 1700000000 is 22:13:20 UTC on 14 November 2023; Moscow is three hours ahead, so both the
    // hour and the date change.
    EXPECT_EQ(r.BegDt.time(), QTime(1, 13, 20));
    EXPECT_EQ(r.RouteIp, QByteArray("10.9.0.1"));
    EXPECT_EQ(r.SouIp, 0x0A000005u);
    EXPECT_EQ(r.DestIp, 0xC0A80107u);
    EXPECT_EQ(r.Protocol, 6);
    EXPECT_EQ(r.DestPort, QByteArray("80"));
    EXPECT_EQ(r.Qty, 1500);
    EXPECT_EQ(r.Tp, 'U');
    EXPECT_EQ(r.FileId, 7);
    EXPECT_TRUE(r.ErrMsg.isEmpty());
    // A bad address does not drop the record. The value is marked as not set and ErrMsg names the
    // field and its text.
    EXPECT_FALSE(recs[1].SouIpSet);
    EXPECT_EQ(recs[1].ErrMsg, QStringLiteral("Отправитель: 10.0.0.300"));
    EXPECT_EQ(recs[2].Qty, 7) << "a line of 14 fields is read from its first 13";
}

TEST(FlowOutput, TimesFollowTheZoneRulesOfTheirInstant)
{
    const QTimeZone berlin("Europe/Berlin");
    // 2024-01-15 12:00 UTC is 13:00 there, 2024-07-15 12:00 UTC is 14:00 (summer time).
    EXPECT_EQ(TFlowOutputReader::FromUnix(1705320000, berlin).time(), QTime(13, 0));
    EXPECT_EQ(TFlowOutputReader::FromUnix(1721044800, berlin).time(), QTime(14, 0));
    // The date and time carry no zone of their own; ToUnix reads them as wall time in the zone
    // given, here two hours ahead of UTC.
    EXPECT_EQ(TFlowOutputReader::ToUnix(QDateTime(QDate(2024, 7, 15), QTime(14, 0)), berlin), 1721044800);
    // Times past 2038 keep their 64 bits.
    EXPECT_EQ(TFlowOutputReader::FromUnix(4102444800LL, QTimeZone::utc()).date(), QDate(2100, 1, 1));
}

// UseLastDt selects whether the start or the end of a flow is compared. Both limits are inclusive,
// as 100 to 300 keeps the flows starting at 100 and at 300, and a limit of 0 leaves that side
// open. For end times, a stop of 399 drops the flow that ends at 400.
TEST(FlowOutput, KeepsLinesByStartOrEndTime)
{
    QByteArray base = "100|200|r|1.1.1.1|1.1.1.2|1|2|3|4|6|5|6|7\n"
                      "300|400|r|1.1.1.1|1.1.1.2|1|2|3|4|6|5|6|7\n";
    struct Case { bool useLast; qint64 start, stop; size_t kept; };
    const Case cases[] = {
        {false, 100, 300, 2}, {false, 150, 0, 1}, {false, 0, 250, 1},
        {true, 150, 250, 1},  {true, 0, 399, 1},  {true, 0, 0, 2},
    };
    for (const Case &c : cases) {
        TFlowReadOptions o;
        o.UseLastDt = c.useLast;
        o.FileStart = c.start;
        o.FileStop = c.stop;
        TFlowOutputReader reader(o);
        std::vector<TFlowRecord> recs;
        // Each case reads a fresh copy, so nothing a read does to the buffer can reach the next
        // case.
        QByteArray out = base;
        reader.ReadAll(out, recs);
        EXPECT_EQ(recs.size(), c.kept) << c.useLast << " " << c.start << " " << c.stop;
    }
}

TEST(FlowOutput, ChunksMayCutALine)
{
    const QByteArray whole = "1|2|r|1.1.1.1|1.1.1.2|1|2|3|4|6|5|6|7\n2|3|r|1.1.1.3|1.1.1.4|1|2|3|4|6|5|6|8\n";
    TFlowReadOptions o;
    o.FilterByTime = false;
    TFlowOutputReader reader(o);
    std::vector<TFlowRecord> recs;
    QByteArray pending;
    for (int cut : {10, 30, 45, int(whole.size())}) {
        static int from = 0;
        pending += whole.mid(from, cut - from);
        from = cut;
        // Feed returns how many bytes it used, and the caller keeps the rest in front of the next
        // piece. The first line is 38 bytes long, so it is complete only at the cut at 45; the 7
        // bytes left over must survive until the last piece arrives.
        const qsizetype used = reader.Feed(pending.data(), pending.size(), recs);
        pending.remove(0, used);
    }
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1].Qty, 8);
}

TEST(FlowFiles, NamesListsAndHostileTexts)
{
    // Entries are trimmed, empty ones dropped and repeats removed regardless of case, keeping the
    // first spelling: A.b stays and a.B goes. With two lists, the second adds only what the first
    // lacks.
    EXPECT_EQ(DelimitedIPList(QStringLiteral(" 10.0.0.1 ,, 10.0.0.2,A.b, 10.0.0.1 ,a.B")),
              QStringLiteral("10.0.0.1,10.0.0.2,A.b"));
    EXPECT_EQ(DelimitedIPList(QString(), QStringLiteral("1.1.1.1,2.2.2.2")), QStringLiteral("1.1.1.1,2.2.2.2"));
    EXPECT_EQ(DelimitedIPList(QStringLiteral("1.1.1.1"), QStringLiteral("2.2.2.2,1.1.1.1")), QStringLiteral("1.1.1.1,2.2.2.2"));
    // Only the extension of the file name changes with the kind; the dot in the directory name
    // stays as it is. A suffix such as .gz is added after the new extension.
    EXPECT_EQ(FlowFileName(QStringLiteral("d.1/a.flw"), ffkProcessed), QStringLiteral("d.1/a.flw"));
    EXPECT_EQ(FlowFileName(QStringLiteral("d.1/a.flw"), ffkUnknown), QStringLiteral("d.1/a.flu"));
    EXPECT_EQ(FlowFileName(QStringLiteral("a.flw"), ffkIgnored, QStringLiteral(".gz")), QStringLiteral("a.fli.gz"));
    // Only the filter with the semicolon is listed, under its caption. The slash, braces, bar and
    // brackets in the next check belong to the accepted syntax and give an empty result.
    EXPECT_EQ(HostileFilterText({{QStringLiteral("Протокол"), QStringLiteral("6,17")},
                                 {QStringLiteral("Отправители"), QStringLiteral("10.0.0.1;reboot")}}),
              QStringLiteral("Отправители: 10.0.0.1;reboot"));
    EXPECT_TRUE(HostileFilterText({{QStringLiteral("Отправители"), QStringLiteral("10.0.0.0/8,{[0-9]+}|(1)")}}).isEmpty());
}

} // namespace

namespace {

// The last argument is the index of the chosen entry, with -1 for none. Typed text is trimmed and
// put on top only if it is not in the list yet; otherwise the order stays.
TEST(RadLoginHistory, TypedOnTopChosenMovesUpAtMostAHundred)
{
    QStringList h{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    EXPECT_EQ(TRadSessions::UpdateLoginHistory(h, QStringLiteral(" new "), -1),
              (QStringList{QStringLiteral("new"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(TRadSessions::UpdateLoginHistory(h, QStringLiteral("b"), -1), h) << "present already";
    EXPECT_EQ(TRadSessions::UpdateLoginHistory(h, QString(), 2),
              (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    QStringList full;
    for (int i = 0; i < 100; ++i)
        full << QString::number(i);
    // Adding x makes 101 entries, so the oldest one, 99, falls off the end and 98 becomes the
    // last.
    const QStringList cut = TRadSessions::UpdateLoginHistory(full, QStringLiteral("x"), 0);
    EXPECT_EQ(cut.size(), 100);
    EXPECT_EQ(cut.first(), QStringLiteral("x"));
    EXPECT_EQ(cut.last(), QStringLiteral("98"));
}

} // namespace

namespace {

// --- templates, rounded times and protocol names of the flow records page ---

TEST(FlowTemplates, RoundTripAndRefuseAnUnknownSource)
{
    TFlowTemplate t;
    t.From = QDateTime(QDate(2026, 12, 1), QTime(7, 0));
    t.To = QDateTime(QDate(2026, 12, 1), QTime(7, 59, 59));
    t.HasKind = true;
    t.Kind = ffkIgnored;
    t.SourceIds = {41, 42};
    // The seven filters are filled by position and all differ, so two of them swapped in writing
    // or reading would fail the comparisons below.
    t.Filters = {QStringLiteral("10.0.0.1,10.0.0.2-10.0.0.9"), QStringLiteral("10.1.*"), QStringLiteral("3"),
                 QStringLiteral("4,5"), QStringLiteral("65000"), QStringLiteral("65001"), QStringLiteral("17")};
    t.Aggregate = true;
    const QString text = TFlowSearch::TemplateText(t);
    EXPECT_EQ(TSearchTemplates::Value(text, QStringLiteral("Type")), QStringLiteral("2"));
    EXPECT_EQ(TSearchTemplates::Value(text, QStringLiteral("Sources")), QStringLiteral("41,42"));
    EXPECT_EQ(TSearchTemplates::Value(text, QStringLiteral("Aggregate")), QStringLiteral("1"));
    // The second argument lists the known sources. 43 is known but not in the template, and must
    // not appear in the result.
    const TFlowTemplate back = TFlowSearch::FromTemplate(text, {41, 42, 43});
    EXPECT_EQ(back.PeriodType, -13);
    EXPECT_EQ(back.From, t.From);
    EXPECT_EQ(back.To, t.To);
    EXPECT_TRUE(back.HasKind);
    EXPECT_EQ(back.Kind, ffkIgnored);
    EXPECT_EQ(back.SourceIds, t.SourceIds);
    EXPECT_EQ(back.Filters.SenderIPs, t.Filters.SenderIPs);
    EXPECT_EQ(back.Filters.ReceiverIPs, t.Filters.ReceiverIPs);
    EXPECT_EQ(back.Filters.SenderIntf, t.Filters.SenderIntf);
    EXPECT_EQ(back.Filters.ReceiverIntf, t.Filters.ReceiverIntf);
    EXPECT_EQ(back.Filters.SenderAS, t.Filters.SenderAS);
    EXPECT_EQ(back.Filters.ReceiverAS, t.Filters.ReceiverAS);
    EXPECT_EQ(back.Filters.Protocol, t.Filters.Protocol);
    EXPECT_TRUE(back.Aggregate);

    // Without aggregation the key is not written; ids may come quoted; no type leaves the kind.
    t.Aggregate = false;
    EXPECT_FALSE(TFlowSearch::TemplateText(t).contains(QStringLiteral("Aggregate")));
    const TFlowTemplate quoted = TFlowSearch::FromTemplate(QStringLiteral("Sources='41', 42\r\n"), {41, 42});
    EXPECT_EQ(quoted.SourceIds, (QList<qint64>{41, 42}));
    EXPECT_FALSE(quoted.HasKind);
    EXPECT_FALSE(quoted.Aggregate);
    try {
        // One unknown id refuses the whole template, even though 41 is known, so a search never
        // runs on a silently shortened source list.
        TFlowSearch::FromTemplate(QStringLiteral("Sources=41,7\r\n"), {41});
        ADD_FAILURE() << "an unknown source was taken";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Источник с кодом 7 не найден."));
    }
}

TEST(FlowTemplates, DescriptionNamesWhatIsSetAndCutsLongLists)
{
    TFlowTemplate t;
    t.From = QDateTime(QDate(2026, 12, 1), QTime(7, 0));
    t.To = QDateTime(QDate(2026, 12, 1), QTime(8, 0));
    // HasKind is not set here, yet the description still names the kind.
    t.Kind = ffkProcessed;
    // This list is 53 characters long; the description keeps the first 40 and adds three dots.
    // Filters left empty get no line.
    t.Filters.SenderIPs = QStringLiteral("10.0.0.1,10.0.0.2,10.0.0.3,10.0.0.4,10.0.0.5,10.0.0.6");
    t.Filters.ReceiverAS = QStringLiteral("65001");
    t.Aggregate = true;
    // The line about the sources is handed in ready-made and placed after the kind; the template
    // itself holds no ids here.
    const QString l = TFlowSearch::TemplateDescription(t, QStringLiteral("Источники: demo"));
    EXPECT_EQ(l.toStdString(), (QStringList{QStringLiteral("Данные за 01.12.2026 07:00:00 - 01.12.2026 08:00:00"),
                              QStringLiteral("Обработанные"), QStringLiteral("Источники: demo"),
                              QStringLiteral("IP-адреса отправителей: 10.0.0.1,10.0.0.2,10.0.0.3,10.0.0.4,10.0..."),
                              QStringLiteral("Авт. система получателей: 65001"), QStringLiteral("Данные агрегируются")})
                                   .join(QStringLiteral("\r\n"))
                                   .toStdString());
}

TEST(FlowRecordsColumns, RoundedTimesAndProtocolNames)
{
    struct Case { QTime time; qint64 step; QDateTime expected; };
    const QDate d(2026, 12, 2); // a Wednesday
    const Case cases[] = {
        {QTime(7, 19, 59), 600, QDateTime(d, QTime(7, 10), QTimeZone::utc())},
        {QTime(7, 29, 59), 1800, QDateTime(d, QTime(7, 0), QTimeZone::utc())},
        {QTime(7, 59, 59), 3600, QDateTime(d, QTime(7, 0), QTimeZone::utc())},
        {QTime(23, 59, 59), 86400, QDateTime(d, QTime(0, 0), QTimeZone::utc())},
        // Weeks are counted from 30.12.1899, a Saturday.
        {QTime(12, 0), 7 * 86400, QDateTime(QDate(2026, 11, 28), QTime(0, 0), QTimeZone::utc())},
    };
    // Times are rounded down to a multiple of the step: 07:19:59 is 26399 seconds into the day,
    // which holds 43 full steps of 600, so the result is 25800 seconds, or 07:10.
    for (const Case &c : cases)
        EXPECT_EQ(FlowRoundTime(QDateTime(d, c.time, QTimeZone::utc()), c.step), c.expected) << c.step;
    // Confirms that the week start expected above is a Saturday, the same weekday as the day the
    // count begins from.
    EXPECT_EQ(QDate(2026, 11, 28).dayOfWeek(), 6);

    EXPECT_EQ(InetProtoName(6), QStringLiteral("TCP"));
    EXPECT_EQ(InetProtoRemark(6), QStringLiteral("Transmission Control Protocol"));
    EXPECT_EQ(InetProtoName(17), QStringLiteral("UDP"));
    // Protocol 0 is named by its number and has no remark. A number without a name, or a negative
    // one, gives an empty string instead of an error.
    EXPECT_EQ(InetProtoName(0), QStringLiteral("0"));
    EXPECT_EQ(InetProtoRemark(0), QString());
    EXPECT_EQ(InetProtoName(101), QString());
    EXPECT_EQ(InetProtoName(-1), QString());
}

} // namespace

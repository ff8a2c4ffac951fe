// The pure pieces of the statistics pages: dates read by mask, exact sums, totals per group
// keyed on the tuple of values, template texts and search masks.
#include "statistics/data/call_search.h"
#include "statistics/data/exact_sum.h"
#include "statistics/data/output_format.h"
#include "statistics/data/parse_by_mask.h"
#include "statistics/data/search_templates.h"
#include "statistics/data/stat_totals.h"

#include <gtest/gtest.h>

namespace {

// One row of the mask table. A refused text has a Value too, because the parser writes its result
// even when it returns false.
struct MaskCase
{
    const char *Mask, *Text;
    bool Ok;
    const char *Value; // "yyyy-MM-dd HH:mm:ss" (year with leading zeros)
};

} // namespace

TEST(ParseByMask, TheMasksOfTheFieldsReadTheirDatesAndTimes)
{
    // A part the text does not give keeps its base value: a time alone stands on 1899-12-30, a
    // date alone gets 00:00:00. A refusal need not clear what was read before it: "05.03.2020
    // 24:10" fails on the hour and still leaves the date 2020-03-05. Two digits of a year are
    // taken as they stand, so "20" is the year 0020.
    const MaskCase cases[] = {
        {"DD.MM.YYYY HH:NN:SS", "05.03.2020 07:08:09", true, "2020-03-05 07:08:09"},
        {"YYYYMMDDHHNNSS", "20200305070809", true, "2020-03-05 07:08:09"},
        {"D.M.YYYY", "5.3.2020", true, "2020-03-05 00:00:00"},
        // A one-letter month before a separator reads every digit there, as the day does.
        {"D.M.YYYY", "5.12.2020", true, "2020-12-05 00:00:00"},
        {"dd mmm yyyy", "05 mar 2020", true, "2020-03-05 00:00:00"},
        {"DD MMM YYYY", "05 Mrz 2020", false, "1899-12-30 00:00:00"},
        {"HH:NN", "25:00", false, "1899-12-30 00:00:00"},
        {"HH:NN", "23:59", true, "1899-12-30 23:59:00"},
        {"DD.MM.YYYY", "31.02.2020", false, "1899-12-30 00:00:00"},
        {"YY-MM-DD", "20-03-05", true, "0020-03-05 00:00:00"},
        {"DD.MM.YYYY HH:NN", "05.03.2020", true, "2020-03-05 00:00:00"},
        {"W DD.MM.YYYY", "Thu 05.03.2020", true, "2020-03-05 00:00:00"},
        {"DD/MM/YYYY", "05-03-2020", true, "2020-03-05 00:00:00"},
        {"DD.MM.YYYY HH:NN", "05.03.2020 24:10", false, "2020-03-05 00:00:00"},
    };
    for (const MaskCase &c : cases) {
        // Starts invalid, and the text of an invalid QDateTime is empty, so the comparison with
        // Value also proves that the parser assigned it, on a refusal too.
        QDateTime v;
        EXPECT_EQ(ParseDateTimeByMask(c.Text, c.Mask, v), c.Ok) << c.Mask << " / " << c.Text;
        EXPECT_EQ(v.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString(), c.Value) << c.Mask << " / " << c.Text;
    }
    // An empty text or an empty mask is refused before anything is written, unlike the refusals in
    // the table above. The MMMM check comes after the comparison and tests the refusal alone.
    QDateTime untouched(QDate(2001, 1, 1), QTime(1, 2));
    EXPECT_FALSE(ParseDateTimeByMask("", "DD", untouched));
    EXPECT_FALSE(ParseDateTimeByMask("05", "", untouched));
    EXPECT_EQ(untouched, QDateTime(QDate(2001, 1, 1), QTime(1, 2)));
    EXPECT_FALSE(ParseDateTimeByMask("0303", "MMMM", untouched));
}

TEST(ExactSum, AddsDecimalTextsWithoutRounding)
{
    // The first three texts cancel to 0.0. Then 1234.5 and 0.0001 make 1234.5001, and the large
    // one brings it to 100000000000001234.4901. That is 22 significant digits, more than a double
    // can hold, so a sum kept in floating point fails here.
    TExactSum s;
    for (const char *v : {"0.1", "0.2", "-0.3", "1234.5", "0.0001", "99999999999999999.99"})
        EXPECT_TRUE(s.Add(QString::fromLatin1(v))) << v;
    EXPECT_EQ(s.ToString(), QStringLiteral("100000000000001234.4901"));
    // The comma is not accepted as a decimal point, and a refused text must not leave a part of
    // itself in the sum.
    EXPECT_FALSE(s.Add(QStringLiteral("1,5")));
    EXPECT_FALSE(s.Add(QStringLiteral("abc")));
    EXPECT_EQ(s.ToString(), QStringLiteral("100000000000001234.4901"));
    // The whole part is zero here, so the minus sign has to be kept apart from it or it would be
    // lost.
    TExactSum neg;
    neg.Add(QStringLiteral("-0.05"));
    EXPECT_EQ(neg.ToString(), QStringLiteral("-0.05"));
    // With nothing added there is no fraction to show: "0", not "0.00".
    EXPECT_EQ(TExactSum().ToString(), QStringLiteral("0"));
}

// A comparison's differences: the sign of the result and of the text taken away, small fractions
// written with their leading zeros, and a refused text leaving the value as it was.
TEST(ExactSum, SubtractsDecimalTextsWithTheirSigns)
{
    struct TCase
    {
        const char *A, *B, *Out;
    };
    // The result keeps the longer fraction of the two texts: 2.50 less 2.5 is "0.00", not "0".
    // That row also shows that spaces around a number are accepted. The last row carries through
    // every digit into a new one.
    for (const TCase &c : {TCase{"10", "0.25", "9.75"}, TCase{"0.05", "0.1", "-0.05"}, TCase{"1", "-3", "4"},
                           TCase{"-1.5", "+2", "-3.5"}, TCase{"2.50", " 2.5 ", "0.00"},
                           TCase{"0", "0.000001", "-0.000001"}, TCase{"-99999999999999999.99", "0.01", "-100000000000000000.00"}}) {
        TExactSum s;
        ASSERT_TRUE(s.Add(QString::fromLatin1(c.A))) << c.A;
        EXPECT_TRUE(s.Subtract(QString::fromLatin1(c.B))) << c.B;
        EXPECT_EQ(s.ToString(), QString::fromLatin1(c.Out)) << c.A << " - " << c.B;
    }
    TExactSum s;
    s.Add(QStringLiteral("3.5"));
    // An empty text, a lone sign, two signs, a sign at the end, two points and a hexadecimal
    // number are each refused. The value of 3.5 checked afterwards shows that none of them was
    // applied in part.
    for (const char *bad : {"", "-", "+-1", "1-", "1.2.3", "0x10"})
        EXPECT_FALSE(s.Subtract(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(s.ToString(), QStringLiteral("3.5"));
}

TEST(StatTotals, GroupsAreTuplesOfValuesAndSumsAreExact)
{
    TStatTable t;
    t.Columns = {{"a", "A", TStatKind::Text}, {"b", "B", TStatKind::Text}, {"cost", "C", TStatKind::Decimal}};
    const auto row = [](QVariant a, QVariant b, QVariant c) { return QVariantList{a, b, c}; };
    // "A, B" with "C" and "A" with "B, C" both read "A, B, C" when joined, so a grouping keyed on
    // the joined caption would merge them.
    t.Rows = {row("A, B", "C", "0.10"), row("A", "B, C", "0.20"), row("A, B", "C", "0.20"),
              row("", "X", "1"), row(QVariant(), "X", "2"), row("", "X", QVariant()), row("A", "B, C", "x")};
    // Groups by columns 0 and 1 and sums column 2. The groups come in the order of their first
    // row: rows 0 and 2, rows 1 and 6, rows 3 and 5, row 4.
    const auto g = StatGroupTotals(t, {0, 1}, {2});
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(g[0].Count, 2);
    EXPECT_EQ(g[0].Sums[0].ToString(), QStringLiteral("0.30"));
    EXPECT_EQ(g[1].Count, 2); // a text that is no number is counted, not summed
    EXPECT_EQ(g[1].Sums[0].ToString(), QStringLiteral("0.20"));
    // An empty leading value and a null one are groups of their own.
    EXPECT_EQ(g[2].Count, 2);
    // The null cost of row 5 is counted in this group, as the unreadable "x" is in the one before.
    EXPECT_EQ(g[2].Caption, QStringLiteral(", X"));
    EXPECT_EQ(g[3].Caption, QStringLiteral("(нет), X"));
    EXPECT_EQ(g[3].Sums[0].ToString(), QStringLiteral("2"));

    // Over chosen rows only; none chosen gives no groups.
    const auto sel = StatGroupTotals(t, {0}, {2}, {1, 6}, false);
    // Rows 1 and 6 both have "A" in column 0, hence one group of two. With false as the last
    // argument an empty list of rows means no rows, not the whole table.
    ASSERT_EQ(sel.size(), 1u);
    EXPECT_EQ(sel[0].Count, 2);
    EXPECT_TRUE(StatGroupTotals(t, {0}, {2}, {}, false).empty());
}

TEST(SearchTemplateText, ValuesKeepTheirEqualsSignsAndTheStoredFormIsUtf16le)
{
    // The value has an equals sign of its own, so a line must be split at its first one only.
    const QString params = TSearchTemplates::Line(QStringLiteral("Phones"), QStringLiteral("7495*=x"))
                           + TSearchTemplates::Line(QStringLiteral("Period.Type"), QStringLiteral("3"));
    // The name is looked up without regard to case: stored as "Phones", asked for as "phones".
    EXPECT_EQ(TSearchTemplates::Value(params, QStringLiteral("phones")), QStringLiteral("7495*=x"));
    EXPECT_EQ(TSearchTemplates::Value(params, QStringLiteral("Period.Type")), QStringLiteral("3"));
    EXPECT_TRUE(TSearchTemplates::Value(params, QStringLiteral("Wires")).isEmpty());

    const QString text = QStringLiteral("Зона=Москва\r\n");
    QByteArray stored = TSearchTemplates::ToStored(text);
    // Exactly two bytes for each UTF-16 unit, 26 for these 13, so neither a byte order mark nor a
    // terminating zero is stored.
    EXPECT_EQ(stored.size(), text.size() * 2);
    EXPECT_EQ(quint8(stored[0]), 0x17); // "З" is U+0417, low byte first
    EXPECT_EQ(quint8(stored[1]), 0x04);
    // Makes the length odd, 27 bytes. The half unit at the end is dropped and the text before it
    // still reads back whole.
    stored.append('\x41');
    EXPECT_EQ(TSearchTemplates::FromStored(stored), text);

    QList<TSearchTemplate> existing;
    EXPECT_EQ(TSearchTemplates::DefaultName(existing), QStringLiteral("Шаблон 1"));
    // "Шаблон 1" is free in this list, yet the next name is "Шаблон 3": a gap in the numbers is
    // not filled.
    existing << TSearchTemplate{1, "f", "Шаблон 2", "", "", {}} << TSearchTemplate{2, "f", "Мой", "", "", {}};
    EXPECT_EQ(TSearchTemplates::DefaultName(existing), QStringLiteral("Шаблон 3"));
}

TEST(CallSearchText, MasksAreSplitAndTheirLikeCharactersEscaped)
{
    // Line breaks, semicolons and commas all separate masks. Spaces around a mask go, and empty
    // pieces such as the blank line and the one after the last comma give no mask.
    EXPECT_EQ(TCallSearch::SplitMasks(QStringLiteral(" 7495*\n\n 7916?; 812 ,")),
              (QStringList{"7495*", "7916?", "812"}));
    // The user's * and ? become % and _, while a % or _ typed by the user is escaped to match
    // itself.
    EXPECT_EQ(TCallSearch::LikePattern(QStringLiteral("74_5%*?")), QStringLiteral("74\\_5\\%%_"));
}

// A line's parts split at the first delimiter only, whatever its length; parts other than 1 and 2
// are empty.
TEST(CallSearchText, ALineSplitsAtItsFirstDelimiter)
{
    struct Case
    {
        const char *Text, *Delimiter;
        int Part;
        const char *Want;
    };
    // The second part starts after the whole delimiter, so "A::B" gives "B" and not ":B". Without
    // the delimiter, or with an empty one, the whole text is part 1.
    const Case cases[] = {{"TRK1#7001#2", "#", 1, "TRK1"}, {"TRK1#7001#2", "#", 2, "7001#2"}, {"#7001", "#", 1, ""},
                          {"#7001", "#", 2, "7001"},       {"TRK1", "#", 2, ""},          {"TRK1", "#", 1, "TRK1"},
                          {"A::B", "::", 2, "B"},          {"A#B", "#", 3, ""},           {"A#B", "", 1, "A#B"}};
    for (const Case &c : cases)
        EXPECT_EQ(TCallSearch::ExtPart(QString::fromUtf8(c.Text), QString::fromUtf8(c.Delimiter), c.Part),
                  QString::fromUtf8(c.Want))
            << c.Text << " part " << c.Part;
}

TEST(CallSearchQuery, EveryValueIsABindAndNoTableMeansTheRatedCalls)
{
    TCallSearchParams p;
    p.UseBillingCalls = false;
    p.PeriodFrom = QDateTime(QDate(2026, 10, 1), QTime(0, 0));
    p.PeriodTo = QDateTime(QDate(2026, 10, 2), QTime(0, 0));
    p.CallTypes = {"L", "M"};
    // The quote would end a literal if this text were pasted into the statement. It has to travel
    // in Binds, which the search for "drop table" in the SQL checks.
    p.Phones = {"7495'; drop table x; --"};
    p.HWA = {"00:1A'); drop table y; --"};
    // The backslash is doubled twice on its way: F\' becomes F\\' as a LIKE pattern, and the
    // quoting of an array element makes four backslashes of the two.
    p.Flags = {"F\\'"};
    const TCallQuery q = TCallSearch::BuildQuery(p);
    EXPECT_TRUE(q.Sql.contains(QStringLiteral("from billing_calls")));
    EXPECT_FALSE(q.Sql.contains(QStringLiteral("unknown_calls")));
    EXPECT_FALSE(q.Sql.contains(QStringLiteral("drop table")));
    // The list goes as one bind holding a PostgreSQL array literal, so the statement does not grow
    // with the number of types.
    EXPECT_TRUE(q.Binds.contains(QVariant(QStringLiteral("{\"L\",\"M\"}"))));
    // The masks of the address and flags go as arrays of patterns, the pattern's own escapes kept.
    EXPECT_TRUE(q.Binds.contains(QVariant(QStringLiteral("{\"F\\\\\\\\'\"}"))));
}

TEST(OutputFormat, DurationsAndVolumesAreShownExactlyInEachFormat)
{
    struct Case
    {
        const char *Value;
        TDurationOutputFormat Format;
        const char *Shown;
    };
    // 95 / 60 is 1.583, shown as 1.58. A negative duration has one sign in front: -61 is -1:01. A
    // value that is empty or no number is returned as it came.
    const Case durations[] = {{"95", dofSeconds, "95"}, {"95", dofMinutes, "1:35"}, {"95", dofHours, "0:01:35"},
                              {"3725", dofHours, "1:02:05"}, {"95", dofSecDiv60, "1.58"}, {"60", dofSecDiv60, "1.00"},
                              {"-61", dofMinutes, "-1:01"}, {"", dofMinutes, ""}, {"abc", dofMinutes, "abc"}};
    for (const Case &c : durations)
        EXPECT_EQ(FormatDuration(QString::fromLatin1(c.Value), c.Format), QString::fromLatin1(c.Shown)) << c.Value;
    // Texts of the user's own: the units where the text puts them.
    EXPECT_EQ(FormatDuration(QStringLiteral("3725"), dofHours, QStringLiteral("HH ч MM мин")), QStringLiteral("1 ч 02 мин"));
    // Minutes do not wrap at 60 when they are the largest unit: 3725 seconds are 62 minutes and 5
    // seconds.
    EXPECT_EQ(FormatDuration(QStringLiteral("3725"), dofMinutes, QStringLiteral("MM'SS\"")), QStringLiteral("62'05\""));
    EXPECT_EQ(FormatDuration(QStringLiteral("95"), dofSeconds, QStringLiteral("SS с")), QStringLiteral("95 с"));
    EXPECT_EQ(FormatVolume(QStringLiteral("1536"), vofKb), QStringLiteral("1.50"));
    // One byte short of a megabyte is 0.999999, and the digits past the second are cut: 0.99, not
    // 1.00.
    EXPECT_EQ(FormatVolume(QStringLiteral("1048575"), vofMb), QStringLiteral("0.99"));
    EXPECT_EQ(FormatVolume(QStringLiteral("3221225472"), vofGb), QStringLiteral("3.00"));
    EXPECT_EQ(FormatVolume(QStringLiteral("777"), vofBt), QStringLiteral("777"));
}

TEST(VolumeCoeff, TheCoefficientOfMElseTheParameterElse1024AndTheUnitsFollowIt)
{
    struct Case
    {
        bool hasM;
        const char *coeff, *param;
        qint64 expected;
    };
    // The coefficient is cut to a whole number, 1000.9 to 1000. When hasM is true the parameter is
    // not consulted, so 0.5, cut to 0, and an empty text both give 1024 despite the 2000 beside
    // them. A parameter that is not a positive number gives 1024 as well.
    const Case cases[] = {{true, "1000.9", "2000", 1000}, {true, "0.5", "2000", 1024}, {true, "-0.5", "2000", 1024},
                          {true, "", "2000", 1024},       {false, "", "1000", 1000},     {false, "", "1k", 1024},
                          {false, "", "", 1024},          {false, "", "-5", 1024}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.coeff) + "/" + c.param);
        EXPECT_EQ(VolumeCoeffOf(c.hasM, QString::fromLatin1(c.coeff), QString::fromLatin1(c.param)), c.expected);
    }
    // Larger units use powers of the coefficient: 1500 / 1000 is 1.50, and 2500000 / 1000 / 1000
    // is 2.50.
    SetVolumeCoeff(1000);
    EXPECT_EQ(FormatVolume(QStringLiteral("1500"), vofKb), QStringLiteral("1.50"));
    EXPECT_EQ(FormatVolume(QStringLiteral("2500000"), vofMb), QStringLiteral("2.50"));
    // The coefficient is shared by the whole process. Zero brings 1024 back, and without this call
    // the volumes expected by other tests in the same run would change.
    SetVolumeCoeff(0);
    EXPECT_EQ(VolumeCoeff(), 1024);
    EXPECT_EQ(FormatVolume(QStringLiteral("1536"), vofKb), QStringLiteral("1.50"));
}

// The rules of tariff rows the tables frame marks by: the minutes of a band bound, malformed
// rows, the conflicts of two rows, and the marking of a set of rows.
#include <gtest/gtest.h>

#include "tariffs/data/tariff_rows.h"

using namespace TariffRows;

namespace {

// Rows built here share plan, zone and start day, have no end day and apply on all seven days (127
// sets bits 0 to 6). Two of them therefore conflict whenever their bands overlap, unless a test
// changes another property.
TTariffRow row(qint64 id, const char *from, const char *to, int weekdays = 127)
{
    TTariffRow r;
    r.Id = id;
    r.PlanId = 1;
    r.ZoneId = 10;
    r.StartDay = QDate(2026, 1, 1);
    r.TimeStart = QString::fromLatin1(from);
    r.TimeEnd = QString::fromLatin1(to);
    r.Weekdays = weekdays;
    return r;
}

} // namespace

TEST(TariffRows, BandBoundsReadAsMinutesOfTheDay)
{
    // A bound is hours times 60 plus minutes, so "0830" gives 8 * 60 + 30 = 510. The colon is
    // optional. 1440 is accepted as the end of the day, but "2401" is not, and -1 stands for
    // anything malformed, including the three digits of "830".
    const std::pair<const char *, int> cases[] = {
        {"0000", 0}, {"0830", 510}, {"08:30", 510}, {"2359", 1439}, {"2400", 1440}, {"24:00", 1440},
        {"1275", -1}, {"0860", -1}, {"2401", -1}, {"2500", -1}, {"12a0", -1}, {"830", -1}, {"", -1},
    };
    for (const auto &[text, minutes] : cases)
        EXPECT_EQ(TariffTimeToMinutes(QString::fromLatin1(text)), minutes) << text;
}

TEST(TariffRows, MalformedRows)
{
    TTariffRow ok = row(1, "0000", "2400");
    EXPECT_TRUE(IsTariffRowValid(ok));
    TTariffRow endBeforeStart = ok;
    endBeforeStart.EndDay = QDate(2025, 12, 31);
    TTariffRow oneDay = ok;
    // The end day is exclusive: a row from 1 to 2 January covers 1 January alone.
    oneDay.EndDay = QDate(2026, 1, 2);
    // Equal bounds make an empty band and not a whole day, which is written "0000" to "2400".
    TTariffRow emptyBand = row(1, "1000", "1000");
    TTariffRow minutes60 = row(1, "1260", "2400");
    TTariffRow rangeUpsideDown = ok;
    rangeUpsideDown.ValueType = QStringLiteral("M");
    rangeUpsideDown.ValueFrom = 100;
    rangeUpsideDown.ValueTo = 50;
    TTariffRow rangeOpen = rangeUpsideDown;
    // A top of -1 leaves the range open, so it is not compared with the lower bound of 100. A top
    // of 0 below is accepted in the same way.
    rangeOpen.ValueTo = -1;
    TTariffRow rangeZeroTop = rangeUpsideDown;
    rangeZeroTop.ValueTo = 0;
    // Bounds mean nothing without a unit, so clearing the type makes even the open range
    // malformed.
    TTariffRow rangeNoUnit = rangeOpen;
    rangeNoUnit.ValueType.clear();
    EXPECT_FALSE(IsTariffRowValid(endBeforeStart));
    EXPECT_TRUE(IsTariffRowValid(oneDay));
    EXPECT_FALSE(IsTariffRowValid(emptyBand));
    EXPECT_FALSE(IsTariffRowValid(minutes60));
    EXPECT_FALSE(IsTariffRowValid(rangeUpsideDown));
    EXPECT_TRUE(IsTariffRowValid(rangeOpen));
    EXPECT_TRUE(IsTariffRowValid(rangeZeroTop));
    EXPECT_FALSE(IsTariffRowValid(rangeNoUnit));
}

TEST(TariffRows, ConflictsOfTwoRows)
{
    // The factor converts the bounds to a common measure, so ranges in different units can be
    // compared; the default of 60 goes with minutes.
    auto ranged = [](TTariffRow r, double from, double to, const char *unit = "M", double factor = 60) {
        r.ValueType = QString::fromLatin1(unit);
        r.ValueFrom = from;
        r.ValueTo = to;
        r.ValueFactor = factor;
        return r;
    };
    auto ending = [](TTariffRow r, QDate start, QDate end) {
        r.StartDay = start;
        r.EndDay = end;
        return r;
    };
    auto coded = [](TTariffRow r, QList<qint64> codes) {
        r.CodeIds = codes;
        return r;
    };
    // The night band ends before it starts, which means that it runs over midnight: 20:00 to 24:00
    // and then 00:00 to 08:00.
    TTariffRow day = row(1, "0800", "2000"), night = row(2, "2000", "0800"), all = row(3, "0000", "2400");
    // Two rows conflict only if they overlap in every respect. Masks 62 and 65 share no bit, so
    // those rows never meet. For units, 0 to 100 minutes is 0 to 6000 seconds: 1 to 2 hours starts
    // at 3600 and overlaps, 2 to 3 hours starts at 7200 and does not. Upper bounds are exclusive
    // throughout. A row with codes does not conflict with one for the whole zone.
    struct Case {
        const char *what;
        TTariffRow a, b;
        bool conflict;
    } cases[] = {
        {"day and night bands meet at their ends only", day, night, false},
        {"two wrapping bands", night, row(4, "2200", "0600"), true},
        {"wrapping band and an early band", night, row(4, "0500", "0600"), true},
        {"whole day and the last minute", all, row(4, "2359", "2400"), true},
        {"weekdays and weekend", row(1, "0000", "2400", 62), row(2, "0000", "2400", 65), false},
        {"weekdays and every day", row(1, "0000", "2400", 62), all, true},
        {"periods one after the other", ending(all, QDate(2026, 1, 1), QDate(2026, 2, 1)),
         ending(row(4, "0000", "2400"), QDate(2026, 2, 1), QDate()), false},
        {"overlapping periods", ending(all, QDate(2026, 1, 1), QDate(2026, 2, 2)),
         ending(row(4, "0000", "2400"), QDate(2026, 2, 1), QDate()), true},
        {"value ranges one after the other", ranged(all, 0, 100), ranged(row(4, "0000", "2400"), 100, -1), false},
        {"value ranges with the same top overlap", ranged(all, 0, 100), ranged(row(4, "0000", "2400"), 50, 100),
         true},
        {"ranges in other units: [1, 2) h against [0, 100) min", ranged(all, 0, 100),
         ranged(row(4, "0000", "2400"), 1, 2, "H", 3600), true},
        {"ranges in other units: [2, 3) h after [0, 100) min", ranged(all, 0, 100),
         ranged(row(4, "0000", "2400"), 2, 3, "H", 3600), false},
        {"a row without range against a ranged one", all, ranged(row(4, "0000", "2400"), 0, 100), true},
        {"different codes", coded(all, {5}), coded(row(4, "0000", "2400"), {6}), false},
        {"a shared code", coded(all, {5, 7}), coded(row(4, "0000", "2400"), {7}), true},
        {"codes against the whole zone", coded(all, {5}), row(4, "0000", "2400"), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TariffRowsConflict(c.a, c.b), c.conflict) << c.what;
        // The relation has to be symmetric, so each pair is tried both ways round.
        EXPECT_EQ(TariffRowsConflict(c.b, c.a), c.conflict) << c.what << " (swapped)";
    }
}

TEST(TariffRows, MarkingFindsEveryConflictAndKeepsInactiveRows)
{
    // The first three bands are 0 to 720, 660 to 780 and 710 to 840 minutes, so every pair
    // overlaps, including the first and third. The fourth starts at 840, exactly where the third
    // ends, and stays unmarked.
    QList<TTariffRow> rows;
    rows << row(1, "0000", "1200") << row(2, "1100", "1300") << row(3, "1150", "1400") // three that overlap
         << row(4, "1400", "2400")                                                    // fits after them
         << row(5, "1000", "1000");                                                   // malformed
    // The next two rows cover the whole day but differ in zone or plan, so they must neither be
    // marked nor cause marks.
    TTariffRow otherZone = row(6, "0000", "2400");
    otherZone.ZoneId = 11;
    TTariffRow otherPlan = row(7, "0000", "2400");
    otherPlan.PlanId = 2;
    // Were it active, this whole-day row would conflict with row 4 of the same plan and zone. Row
    // 4 staying unmarked shows that inactive rows are left out of the comparison.
    TTariffRow inactive = row(8, "0000", "2400");
    inactive.Active = false;
    inactive.Incorrect = true; // a mark of before stays
    rows << otherZone << otherPlan << inactive;
    MarkIncorrectTariffRows(rows);
    QList<qint64> marked;
    for (const TTariffRow &r : rows)
        if (r.Incorrect)
            marked << r.Id;
    // Row 5 is marked for its empty band alone, and row 8 only keeps the mark it came with.
    EXPECT_EQ(marked, (QList<qint64>{1, 2, 3, 5, 8}));
}

TEST(TariffRows, MasksSplitAtCommasSortedOnce)
{
    // Spaces are trimmed, empty pieces dropped and the repeated 123 kept once. Quotes protect a
    // comma, so '7,8' is one mask and loses its quotes.
    EXPECT_EQ(SplitPhoneMasks(QStringLiteral(" 456 , 123,, 123 ,'7,8'")),
              (QStringList{QStringLiteral("123"), QStringLiteral("456"), QStringLiteral("7,8")}));
    EXPECT_TRUE(SplitPhoneMasks(QStringLiteral(" , ")).isEmpty());
}

TEST(TariffRows, SearchMaskMatchesAsTheFramesSearchDoes)
{
    // The texts are UTF-16 literals, so the Cyrillic ones reach QString without passing through an
    // 8-bit encoding.
    struct Case {
        const char16_t *Text, *Mask;
        bool Match;
    } cases[] = {
        {u"Москва", u"*моск*", true},       // case ignored, Cyrillic too
        {u"Москва", u"*М?СК*", true},       // '?' one character
        {u"Мсква", u"*М?СК*", false},       // '?' is not zero characters
        {u"0,7500", u"*0,75*", true},
        {u"abcabd", u"*abd", true},         // back-track past a false start
        {u"abcab", u"*abd*", false},
        {u"", u"**", true},
        {u"", u"?", false},
        {u"a*b", u"*a*b*", true},
        {u"495", u"4?5?", false},
    };
    // The mask has to cover the whole text: "4?5?" fails on "495" because no character is left for
    // the last '?'. In "abcabd" the first "ab" is followed by "c", so the matcher has to return
    // and let '*' take more.
    for (const Case &c : cases)
        EXPECT_EQ(MatchesSearchMask(QString::fromUtf16(c.Text), QString::fromUtf16(c.Mask)), c.Match)
            << qPrintable(QString::fromUtf16(c.Text)) << " ~ " << qPrintable(QString::fromUtf16(c.Mask));
}

TEST(TariffRows, SearchLikePatternEscapesTheTextsOwnLikeCharacters)
{
    EXPECT_EQ(SearchLikePattern(QStringLiteral(" моск ")), QStringLiteral("%МОСК%"));
    // '?' becomes '_' and '*' becomes '%', the LIKE wildcards for one character and for any run of
    // them.
    EXPECT_EQ(SearchLikePattern(QStringLiteral("49?*1")), QStringLiteral("%49_%1%"));
    // Characters of the text that LIKE would treat as wildcards get a backslash, and so does the
    // backslash itself. In the C++ literal "a\\" is an a with one backslash, which comes out
    // doubled.
    EXPECT_EQ(SearchLikePattern(QStringLiteral("100%_a\\")), QStringLiteral("%100\\%\\_A\\\\%"));
    EXPECT_TRUE(SearchLikePattern(QStringLiteral(" * ** ")).isEmpty()) << "nothing but '*' filters nothing";
}

TEST(TariffRows, WeekdaysTextAndDeleteQuestion)
{
    // Upper case marks the days that are set. The text begins with Monday although bit 0 is
    // Sunday, so the bit order is not the display order.
    EXPECT_EQ(WeekdaysText(127), QStringLiteral("[ ПН ВТ СР ЧТ ПТ СБ ВС ]"));
    EXPECT_EQ(WeekdaysText(0b0111110), QStringLiteral("[ ПН ВТ СР ЧТ ПТ сб вс ]")) << "working days";
    EXPECT_EQ(WeekdaysText(0b1000001), QStringLiteral("[ пн вт ср чт пт СБ ВС ]")) << "bit 0 Sunday, bit 6 Saturday";
    EXPECT_EQ(WeekdaysText(0), QStringLiteral("[ пн вт ср чт пт сб вс ]"));
    // The noun follows the Russian plural rules, with one form for 1, another for 3 and a third
    // for 5. The form depends on the last digits and not on the size, so 21 takes the same one as
    // 1.
    EXPECT_EQ(DeleteRowsQuestion(1), QStringLiteral("Удалить 1 запись?"));
    EXPECT_EQ(DeleteRowsQuestion(3), QStringLiteral("Удалить 3 записи?"));
    EXPECT_EQ(DeleteRowsQuestion(5), QStringLiteral("Удалить 5 записей?"));
    EXPECT_EQ(DeleteRowsQuestion(21), QStringLiteral("Удалить 21 запись?"));
}

// The texts and sums the database tools compute on the client.
#include "dbtools/data/db_tools.h"

#include <gtest/gtest.h>

namespace {

TEST(DebugRef, OnlyTheFirstReferenceOfDigitsDashesAndUnderscores)
{
    struct Case {
        const char *text, *ref;
    } cases[] = {
        {"Ошибка [#12] в расчёте", "12"},
        {"[#2612_0001-3]", "2612_0001-3"},
        {"[#1]", ""},
        {"[#]", ""},
        {"[#1a]", ""},
        {"[#12", ""},
        {"без ссылки", ""},
        // only the first "[#" counts, even when a later one would do
        {"[#x] потом [#34]", ""},
        {"[#45] и [#67]", "45"},
    };
    for (const Case &c : cases) {
        const TDebugRef r = FindDebugRef(QString::fromUtf8(c.text));
        EXPECT_EQ(r.Ref.toStdString(), c.ref) << c.text;
    }
    const QString text = QStringLiteral("Ошибка [#12] в расчёте");
    const TDebugRef r = FindDebugRef(text);
    EXPECT_EQ(text.mid(r.Start, r.Stop - r.Start), QStringLiteral("#12"));
}

TEST(LogDayPrefix, DayAndTimeWithTrailingZeroPairsDropped)
{
    const QDate d(2026, 12, 8);
    EXPECT_EQ(LogDayPrefix(QDateTime(d, QTime(10, 0, 0)), false), QStringLiteral("0812_"));
    EXPECT_EQ(LogDayPrefix(QDateTime(d, QTime(10, 0, 0)), true), QStringLiteral("0812_10"));
    EXPECT_EQ(LogDayPrefix(QDateTime(d, QTime(10, 30, 0)), true), QStringLiteral("0812_1030"));
    // a zero pair inside the time stays: the prefix must still match the line's time
    EXPECT_EQ(LogDayPrefix(QDateTime(d, QTime(10, 0, 5)), true), QStringLiteral("0812_100005"));
    EXPECT_EQ(LogDayPrefix(QDateTime(d, QTime(0, 0, 0)), true), QStringLiteral("0812_00"));
}

TEST(LogText, LineEndsAndStrictUtf8)
{
    EXPECT_EQ(ToCrLf("a\nb\r\nc\n"), QByteArray("a\r\nb\r\nc\r\n"));
    EXPECT_EQ(DecodeUtf8Strict(QByteArray("строка")), QStringLiteral("строка"));
    EXPECT_TRUE(DecodeUtf8Strict(QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2")).isEmpty()); // cp1251
}

TEST(LgTableStatus, KeyAndStampColumnsCountOnce)
{
    TLgTable t;
    t.ColsCnt = 7;
    t.PkFields = QStringLiteral("CLIENT_ID,PARAM_CODE");
    t.SpFields = QStringLiteral("BEGIN_DATE,CREATE_DT,OWNER");
    // 7 columns - 2 key - 3 stamps = 2 columns to log
    EXPECT_EQ(LgTableStatus(t, 0), TLgStatus::None);
    EXPECT_EQ(LgTableStatus(t, 1), TLgStatus::Partly);
    EXPECT_EQ(LgTableStatus(t, 2), TLgStatus::Fully);
    EXPECT_EQ(LgTableStatus(t, 3), TLgStatus::Partly); // a key column logged as well
    // a name in both lists is one column
    t.SpFields = QStringLiteral("CLIENT_ID,BEGIN_DATE,CREATE_DT,OWNER");
    EXPECT_EQ(LgTableStatus(t, 2), TLgStatus::Fully);
    t.SpFields.clear();
    t.PkFields.clear();
    EXPECT_EQ(LgTableStatus(t, 7), TLgStatus::Fully);
    EXPECT_EQ(LgStatusText(TLgStatus::Partly), QStringLiteral("Частично"));
}

TSegmentRow Row(const char *ts, const char *t, double u, double tsu, double tss)
{
    TSegmentRow r;
    r.TsName = QString::fromLatin1(ts);
    r.TName = QString::fromLatin1(t);
    r.TUsage = u;
    r.TsUsage = tsu;
    r.TsSpace = tss;
    r.Pct = tsu ? 100 * u / tsu : 7;
    r.PctAll = tss ? 100 * u / tss : 3;
    return r;
}

TEST(SegmentTotals, TablespacesCountOnceAndZeroDivisorsSum)
{
    // two tablespaces of three tables each
    const QList<TSegmentRow> rows{Row("A", "T1", 10, 30, 100), Row("A", "T2", 15, 30, 100), Row("A", "T3", 5, 30, 100),
                                  Row("B", "T4", 1, 0, 0),     Row("B", "T5", 2, 0, 0),     Row("B", "T6", 3, 0, 0)};
    const TSegmentTotals all = SegmentTotals(rows, false);
    EXPECT_DOUBLE_EQ(all.TUsage, 36);
    EXPECT_DOUBLE_EQ(all.TsUsage, 30);
    EXPECT_DOUBLE_EQ(all.TsSpace, 100);
    EXPECT_DOUBLE_EQ(all.Pct, 120);
    EXPECT_DOUBLE_EQ(all.PctAll, 36);
    const TSegmentTotals a = SegmentTotals(rows.mid(0, 3), true);
    EXPECT_DOUBLE_EQ(a.TsUsage, 30);
    EXPECT_DOUBLE_EQ(a.Pct, 100);
    // zero usage of the tablespace: the percentages are the plain sums of the rows
    const TSegmentTotals b = SegmentTotals(rows.mid(3), true);
    EXPECT_DOUBLE_EQ(b.TsUsage, 0);
    EXPECT_DOUBLE_EQ(b.Pct, 21);
    EXPECT_DOUBLE_EQ(b.PctAll, 9);
}

TEST(SegmentAxisRange, EqualValuesStillGetARangeOfAtLeastOne)
{
    EXPECT_EQ(SegmentAxisRange({5.25, 5.25, 5.25}), qMakePair(5.0, 6.0));
    EXPECT_EQ(SegmentAxisRange({4.0, 4.0}), qMakePair(4.0, 5.0));
    EXPECT_EQ(SegmentAxisRange({1.2, 9.7}), qMakePair(1.0, 10.0));
    // the largest above its rounding raises the top
    const auto r = SegmentAxisRange({1.0, 9.3});
    EXPECT_EQ(r.first, 1.0);
    EXPECT_GT(r.second, 9.3);
}

} // namespace

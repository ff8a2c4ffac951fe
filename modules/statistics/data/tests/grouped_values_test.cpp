// The parts of the grouped statistics that need no database: the ranges a period reads, the
// date-group exclusivity, units moved by their own kind, the comparison of two small results,
// the address bounds and the template text.
#include "statistics/data/grouped_stats.h"
#include "statistics/data/netflow_stats.h"

#include <gtest/gtest.h>

namespace {

// Leaves out the time parts that a case doesn't need: Dt(2027, 1, 31) is midnight at the start of
// that day, which matters wherever it serves as the end of a period.
QDateTime Dt(int y, int m, int d, int h = 0, int mi = 0, int s = 0) { return QDateTime(QDate(y, m, d), QTime(h, mi, s)); }

} // namespace

TEST(GroupedValues, PeriodsReadHalfOpenRangesOfWholeHoursOrDays)
{
    // Rated usage: the start's hour to the end of the end's hour.
    auto b = TGroupedStats::Bounds(atTariffPlan, Dt(2027, 1, 1, 10, 20, 5), Dt(2027, 1, 31, 12, 5));
    // Rated usage is cut to hours at both ends: 10:20:05 drops to 10:00 and 12:05 rises to 13:00.
    // The second value is exclusive, so a record at exactly 13:00 falls outside the range.
    EXPECT_EQ(b.first, Dt(2027, 1, 1, 10));
    EXPECT_EQ(b.second, Dt(2027, 1, 31, 13));
    // Operations by days: an end at midnight still takes its whole day.
    b = TGroupedStats::Bounds(atAll, Dt(2027, 1, 1, 10), Dt(2027, 1, 31));
    // With atAll the hour of the start is dropped too, so records before 10:00 on the first day
    // are included.
    EXPECT_EQ(b.first, Dt(2027, 1, 1));
    EXPECT_EQ(b.second, Dt(2027, 2, 1));
}

TEST(GroupedValues, ATimeUnitUnchecksTheOtherUnitsOfItsGroupOnly)
{
    // The new unit replaces call_dt_week, while client_id, which is no time unit, keeps its place
    // in front.
    QStringList c = TGroupedStats::Check({QStringLiteral("client_id"), QStringLiteral("call_dt_week")},
                                         QStringLiteral("call_dt_day"));
    EXPECT_EQ(c, (QStringList{QStringLiteral("client_id"), QStringLiteral("call_dt_day")}));
    // The operations' units are a group of their own.
    c = TGroupedStats::Check({QStringLiteral("oper_dt_mm")}, QStringLiteral("call_dt_day"));
    EXPECT_EQ(c, (QStringList{QStringLiteral("oper_dt_mm"), QStringLiteral("call_dt_day")}));
    // Parameters with no group fields set must raise an error instead of yielding a query.
    EXPECT_THROW(TGroupedStats::BuildQuery(TGroupedParams(), Dt(2027, 1, 1), Dt(2027, 1, 2)), std::runtime_error);
}

TEST(GroupedValues, UnitsMoveByTheirOwnKind)
{
    // From1 and From2 are the starts of two periods and Units is the distance between them. Value
    // is a unit of the second period, and Back is the unit of the first period that it must be
    // paired with.
    struct Case
    {
        TTimeUnit Unit;
        QDateTime From1, From2;
        qint64 Units;
        QVariant Value, Back;
    };
    // Starts are cut to their unit before they are subtracted. The week case shows it: 7 January
    // to 3 February is 27 days, or three full weeks, but their Mondays, 4 January and 1 February,
    // are four weeks apart. Likewise June 2026 to January 2027 counts as one year.
    const Case cases[] = {
        {tuHour, Dt(2027, 1, 1, 10, 30), Dt(2027, 1, 2, 9, 59), 23, "2027-01-02 09:00", "2027-01-01 10:00"},
        {tuDay, Dt(2027, 1, 1), Dt(2027, 2, 1), 31, "2027-02-03", "2027-01-03"},
        {tuWeek, Dt(2027, 1, 7), Dt(2027, 2, 3), 4, "2027-02-01", "2027-01-04"},
        // A month from the middle: March's month back to February's, not a day count.
        {tuMonth, Dt(2027, 2, 15), Dt(2027, 3, 1), 1, "2027-03", "2027-02"},
        {tuYear, Dt(2026, 6, 1), Dt(2027, 1, 1), 1, qint64(2027), qint64(2026)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TGroupedStats::UnitsBetween(c.Unit, c.From1, c.From2), c.Units) << int(c.Unit);
        // The distance is negated because values of the second period move back onto the first.
        EXPECT_EQ(TGroupedStats::ShiftUnit(c.Unit, c.Value, -c.Units), c.Back) << int(c.Unit);
    }
}

TEST(GroupedValues, ComparisonOfTwoResultsIsExactAndKeepsEveryGroup)
{
    const auto table = [](std::vector<QVariantList> rows) {
        TGroupedResult r;
        r.Table.Columns = {{"client_id", "Клиент", TStatKind::Integer}, {"client_name", "Клиент", TStatKind::Text},
                           {"call_dt_year", "Год", TStatKind::Integer}, {"cost", "Стоимость", TStatKind::Decimal},
                           {"all_count", "Всего записей", TStatKind::Integer}};
        // Rows pair up on these columns, the year being shifted first. client_name is neither a
        // key nor a sum, so it is carried along once.
        r.KeyColumns = {"client_id", "call_dt_year"};
        r.SumColumns = {"cost", "all_count"};
        r.Unit = tuYear;
        r.UnitColumn = "call_dt_year";
        r.Table.Rows = std::move(rows);
        return r;
    };
    // Client 1 is in both results, client 2 only in the first and client 3 only in the second,
    // which covers each way a group can fall.
    const TGroupedResult first = table({{qint64(1), "А", qint64(2026), "0.10", qint64(3)},
                                        {qint64(2), "Б", qint64(2026), "5", qint64(1)}});
    const TGroupedResult second = table({{qint64(1), "А", qint64(2027), "0.2", qint64(1)},
                                         {qint64(3), "В", qint64(2027), "1.005", qint64(2)}});
    const TGroupedResult r = TGroupedStats::Compare(first, second, Dt(2026, 1, 1), Dt(2027, 1, 1));
    QStringList names;
    for (const TStatColumn &c : r.Table.Columns)
        names << c.Name;
    // The time unit gains a _2 column beside it, and each sum gains _2 for the second period and
    // _d for first minus second.
    EXPECT_EQ(names.join(u','), QStringLiteral("client_id,client_name,call_dt_year,call_dt_year_2,cost,cost_2,cost_d,"
                                               "all_count,all_count_2,all_count_d"));
    QStringList rows;
    for (const QVariantList &row : r.Table.Rows) {
        QStringList p;
        for (const QVariant &v : row)
            p << TStatTable::Text(v);
        rows << p.join(u'|');
    }
    // Client 1 gives 0.10 - 0.2 = -0.10, exact and with two decimals kept. A group found only in
    // the first result has an empty second side and empty differences. One found only in the
    // second still gets its year moved back to 2026, and its differences are the negated values.
    EXPECT_EQ(rows, (QStringList{"1|А|2026|2027|0.10|0.2|-0.10|3|1|2", "2|Б|2026||5|||1||",
                                 "3|В|2026|2027||1.005|-1.005||2|-2"}));
}

TEST(GroupedValues, TemplatesKeepTheParametersAndRefuseUnknownItems)
{
    TGroupedParams p;
    p.PeriodFrom = Dt(2027, 1, 1);
    p.PeriodTo = Dt(2027, 1, 31, 23);
    p.Days = {5, 6};
    p.CallTypes = {QStringLiteral("L"), QStringLiteral("M")};
    p.ServiceIds = {51, 52};
    p.GroupFields = {QStringLiteral("zone_id"), QStringLiteral("call_dt_day")};
    p.DiffMode = true;
    p.Period2From = Dt(2027, 2, 1);
    p.Period2To = Dt(2027, 2, 28, 23);
    const TGroupedParams back = TGroupedStats::FromTemplate(TGroupedStats::TemplateText(p));
    // Comparing texts checks everything the template writes at once, with no assertion per field.
    EXPECT_EQ(TGroupedStats::TemplateText(back), TGroupedStats::TemplateText(p));
    EXPECT_TRUE(back.DiffMode);
    // Without the second period the comparison is off.
    EXPECT_FALSE(TGroupedStats::FromTemplate(QStringLiteral("Groupby=zone_id")).DiffMode);
    // One bad item refuses the whole list; it is not skipped.
    EXPECT_THROW(TGroupedStats::FromTemplate(QStringLiteral("Days=1,9")), std::runtime_error);
    EXPECT_THROW(TGroupedStats::FromTemplate(QStringLiteral("Groupby=no_such_field")), std::runtime_error);
    EXPECT_THROW(TGroupedStats::FromTemplate(QStringLiteral("Services=1,x")), std::runtime_error);
}

TEST(GroupedValues, AddressBoundsAreWholeIPv4AddressesOnly)
{
    // An empty Want means the text is refused. Outer spaces are dropped and leading zeros are read
    // as decimal, so 010 becomes 10 and not octal 8.
    const struct
    {
        const char *Text, *Want;
    } cases[] = {{"10.1.2.3", "10.1.2.3"},     {" 010.001.2.3 ", "10.1.2.3"}, {"256.1.1.1", ""},
                 {"1.2.3", ""},                {"1.2.3.4.5", ""},             {"1.2.3.4') or (1=1", ""},
                 {"1.2.3.4 x", ""},            {"", ""},                      {"1..2.3", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(TNetflowStats::ParseIPv4(QString::fromLatin1(c.Text)), QString::fromLatin1(c.Want)) << c.Text;
    TNetflowParams p;
    p.Mode = snmMonths;
    p.PeriodFrom = Dt(2027, 1, 15);
    p.PeriodTo = Dt(2027, 3, 20);
    // Months widen the same way as hours: 15 January falls to 1 January, and 20 March rises to 1
    // April, exclusive.
    EXPECT_EQ(TNetflowStats::Bounds(p), qMakePair(Dt(2027, 1, 1), Dt(2027, 4, 1)));
    p.Mode = snmHours;
    p.PeriodFrom = Dt(2027, 1, 15, 10, 20);
    p.PeriodTo = Dt(2027, 1, 15, 12, 5);
    EXPECT_EQ(TNetflowStats::Bounds(p), qMakePair(Dt(2027, 1, 15, 10), Dt(2027, 1, 15, 13)));
}

TEST(GroupedValues, TheServicesSelectorsConditionTakesOnlyCallTypeLetters)
{
    EXPECT_EQ(TGroupedStats::ServicePickerCondition(atTariffPlan, {}), QStringLiteral("st.accounting_type = 'T'"));
    EXPECT_EQ(TGroupedStats::ServicePickerCondition(atAll, {}), QString());
    // The brackets matter: in SQL "and" binds tighter than "or", so without them the second letter
    // would match services of any accounting type.
    EXPECT_EQ(TGroupedStats::ServicePickerCondition(atTariffPlan, {QStringLiteral("L"), QStringLiteral("M")}),
              QStringLiteral("st.accounting_type = 'T' and (strpos(coalesce(st.call_types, ''), 'L') > 0"
                             " or strpos(coalesce(st.call_types, ''), 'M') > 0)"));
    // Letters end up inside quoted SQL literals, so each item must be a single accepted letter.
    // Two letters, an empty item, a quote or a Cyrillic letter throws.
    for (const char *bad : {"'", "LM", "", "Ж", "L' or '1'='1"})
        EXPECT_THROW(TGroupedStats::ServicePickerCondition(atAll, {QString::fromUtf8(bad)}), std::runtime_error) << bad;
}

TEST(GroupedValues, NetflowTemplatesKeepTheParametersAndRefuseNonNumericIds)
{
    TNetflowParams p;
    p.Mode = snmDays;
    p.ByService = true;
    p.PeriodFrom = Dt(2026, 9, 1);
    p.PeriodTo = Dt(2026, 9, 3, 23, 59);
    p.SourceIds = {7, 8};
    p.WireIds = {31, 34};
    p.FromIP = QStringLiteral("10.2.0.1");
    const TNetflowParams back = TNetflowStats::FromTemplate(TNetflowStats::TemplateText(p));
    EXPECT_EQ(TNetflowStats::TemplateText(back), TNetflowStats::TemplateText(p));
    EXPECT_EQ(back.WireIds, (QList<qint64>{31, 34}));
    // Keys in any case; missing ones read as empty.
    const TNetflowParams low = TNetflowStats::FromTemplate(QStringLiteral("statnetflowtype=2\nWIRES=5,,6"));
    EXPECT_EQ(low.Mode, snmMonths);
    // The empty item between the two commas is skipped, unlike a non-numeric one, which throws.
    EXPECT_EQ(low.WireIds, (QList<qint64>{5, 6}));
    EXPECT_TRUE(low.SourceIds.isEmpty());
    EXPECT_THROW(TNetflowStats::FromTemplate(QStringLiteral("Wires=1,x")), std::runtime_error);
    EXPECT_THROW(TNetflowStats::FromTemplate(QStringLiteral("Sources=1) or (1=1")), std::runtime_error);
    // No ids means no condition at all, since "in ()" would not be valid SQL.
    EXPECT_EQ(TNetflowStats::WirePickerCondition({}), QString());
    EXPECT_EQ(TNetflowStats::WirePickerCondition({3, 12}), QStringLiteral("cw.source_id in (3,12)"));
}

#pragma once
// Durations and ages as text, and the intersection of ranges with open bounds, for the screens
// and (under the same names) the report scripts.

#include "base/phisical_fields.h"

#include <QString>

#include <utility>

enum TAgeFormat { afFull, afRoundDays, afRoundMonths };

// "H:MM:SS"; hours are not wrapped at 24, and a negative duration starts with "-" also under
// one hour ("-0:00:59").
QString FormatDuration(qint64 Seconds);

// Whole years, months and days from Birthday to Today, a short month borrowing the days of
// the month before Today's. Days never come out negative: where the borrowed month is too
// short (31 January to 1 March) they are 0.
void DecodeAge(TDateTime Birthday, TDateTime Today, int &Years, int &Months, int &Days);
// "15 лет 7 месяцев 24 дня" (or "15 л. 7 мес. 24 д."), rounded to the month or the year on
// request; parts that are 0 are left out, and an age of 0 is an empty text.
QString FormatAge(TDateTime Birthday, TDateTime Today, bool Short = false, TAgeFormat Format = afFull);

// Ranges (from, to); a 0 start is the smallest value, a 0 end is open (later than any value).
using TDateTimeRange = std::pair<TDateTime, TDateTime>;
using TIntRange = std::pair<qint32, qint32>;
// The common part of two ranges; false when they do not meet.
bool IntersectDateRanges(const TDateTimeRange &Range1, const TDateTimeRange &Range2, TDateTimeRange &Result);
// The same for integers, where a 0 end counts as open only when its range's start is not 0
// (so (0, 0) is the empty range, not everything).
bool IntersectIntRanges(const TIntRange &Range1, const TIntRange &Range2, TIntRange &Result);

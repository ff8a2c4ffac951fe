/*
 * Decides in memory whether tariff rows are well formed and whether two of them compete, and holds
 * text helpers for mask lists, searches, weekdays and the delete question. A row's band text
 * becomes minutes, then spans of the week, and its value bounds become a half-open range in base
 * units; both checks rest on these readings. The pair test and the bulk marking apply the same
 * criteria by different routes, so a change to one has to be carried to the other.
 */
#include "tariff_rows.h"

#include "base/in_words.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace TariffRows {

namespace {

struct Span {
    int From, To; // [From, To) minutes of the week
};

// At most two parts a day over seven days, kept without allocation.
struct Spans {
    // Fourteen slots: seven days, two parts each when the band wraps midnight.
    std::array<Span, 14> S;
    size_t N = 0;
    // Does not check the bound, so a caller must stay within the 14 slots.
    void push_back(Span X) { S[N++] = X; }
    size_t size() const { return N; }
    const Span &operator[](size_t I) const { return S[I]; }
};

// The minutes of the week a band [S, E) covers on the given weekdays, in ascending order.
Spans WeekSpansOf(int S, int E, int Weekdays)
{
    Spans spans;
    // An unreadable or empty band gives no spans, and SpansMeet then finds no meeting for it.
    if (S < 0 || E < 0 || S == E)
        return spans;
    for (int d = 0; d < 7; ++d) {
        if (!(Weekdays & (1 << d)))
            continue;
        const int base = d * 1440;
        if (S < E) {
            spans.push_back({base + S, base + E});
        } else {
            // The part after midnight goes first to keep the list ascending, which SpansMeet
            // needs. Band 2200-0600 on Monday (bit 1, base 1440) gives [1440, 1800) and [2760,
            // 2880): both parts lie on Monday. With an end of 0000 the early part would be empty
            // and is left out.
            if (E > 0)
                spans.push_back({base, base + E});
            spans.push_back({base + S, base + 1440});
        }
    }
    return spans;
}

Spans WeekSpans(const TTariffRow &R)
{
    return WeekSpansOf(TariffTimeToMinutes(R.TimeStart), TariffTimeToMinutes(R.TimeEnd), R.Weekdays);
}

// Walks both ascending lists once. Spans that only touch, such as [0, 60) and [60, 120), do not
// meet.
bool SpansMeet(const Spans &A, const Spans &B)
{
    size_t i = 0, j = 0;
    while (i < A.size() && j < B.size()) {
        if (std::max(A[i].From, B[j].From) < std::min(A[i].To, B[j].To))
            return true;
        // The span that ends first cannot meet a later span of the other list, so it is the one to
        // leave behind.
        if (A[i].To <= B[j].To)
            ++i;
        else
            ++j;
    }
    return false;
}

bool HasRange(const TTariffRow &R)
{
    // A missing bound counts as 0 here; 0..0 and 0..-1 mean no restriction even when a unit is
    // set.
    const double from = R.ValueFrom.value_or(0), to = R.ValueTo.value_or(0);
    return !R.ValueType.isEmpty() && !(from == 0 && (to == 0 || to == -1));
}

// [lo, hi) in base units; hi infinite when open.
std::pair<double, double> BaseRange(const TTariffRow &R)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    if (!HasRange(R))
        return {-inf, inf};
    // A factor of 0 would collapse the range to nothing, so it counts as 1. With factor 60, bounds
    // 1 and 5 give [60, 300); bounds 1 and 0 give [60, infinity).
    const double f = R.ValueFactor == 0 ? 1 : R.ValueFactor;
    const double from = R.ValueFrom.value_or(0);
    const bool open = !R.ValueTo || *R.ValueTo == -1 || *R.ValueTo >= 1e300 || (*R.ValueTo == 0 && from > 0);
    return {from * f, open ? inf : *R.ValueTo * f};
}

// A row without codes covers the whole zone and meets only another such row; a row with codes does
// not compete with it. Two rows with codes need one code in common.
bool CodesMeet(const TTariffRow &A, const TTariffRow &B)
{
    if (A.CodeIds.isEmpty() || B.CodeIds.isEmpty())
        return A.CodeIds.isEmpty() && B.CodeIds.isEmpty();
    for (qint64 c : A.CodeIds)
        if (B.CodeIds.contains(c))
            return true;
    return false;
}

// Sorted without repeats, two lists compare equal whenever they hold the same masks, whatever
// their order.
QStringList SortedMasks(const QStringList &AMasks)
{
    QStringList m = AMasks;
    m.sort();
    m.removeDuplicates();
    return m;
}

// Open bounds are tested before the dates are compared, because a null QDate sorts before real
// dates and would spoil the comparison.
bool PeriodsMeet(const TTariffRow &A, const TTariffRow &B)
{
    // [sa, ea) and [sb, eb) meet when each starts before the other ends.
    const bool aBeforeEndB = B.EndDay.isNull() || A.StartDay.isNull() || A.StartDay < B.EndDay;
    const bool bBeforeEndA = A.EndDay.isNull() || B.StartDay.isNull() || B.StartDay < A.EndDay;
    return aBeforeEndB && bBeforeEndA;
}

} // namespace

int TariffTimeToMinutes(const QString &ATime)
{
    // "hhmm" or "hh:mm" with blanks around; read in place, the marking reads every row's band.
    const QStringView t = QStringView(ATime).trimmed();
    int digits[4], n = 0;
    for (const QChar ch : t) {
        if (ch == QLatin1Char(':'))
            continue;
        // A fifth digit or a blank between digits makes the text unreadable.
        if (ch.unicode() < '0' || ch.unicode() > '9' || n == 4)
            return -1;
        digits[n++] = ch.unicode() - '0';
    }
    // Leading zeros are required: "8:30" has three digits and gives -1, while "08:30" gives 510.
    if (n != 4)
        return -1;
    const int h = digits[0] * 10 + digits[1], m = digits[2] * 10 + digits[3];
    if (m >= 60 || h > 24 || (h == 24 && m != 0))
        return -1;
    return h * 60 + m;
}

namespace {

// The row's validity with its band bounds already read.
bool ValidWithBand(const TTariffRow &R, int S, int E)
{
    if (!R.StartDay.isNull() && !R.EndDay.isNull() && R.StartDay >= R.EndDay)
        return false;
    if (S < 0 || E < 0 || S == E)
        return false;
    const double from = R.ValueFrom.value_or(0), to = R.ValueTo.value_or(0);
    // Without a unit the bounds have no scale, so only the neutral values pass.
    if (R.ValueType.isEmpty())
        return from == 0 && (to == 0 || to == -1);
    if (HasRange(R)) {
        const auto [lo, hi] = BaseRange(R);
        if (lo >= hi)
            return false;
    }
    return true;
}

} // namespace

bool IsTariffRowValid(const TTariffRow &R)
{
    return ValidWithBand(R, TariffTimeToMinutes(R.TimeStart), TariffTimeToMinutes(R.TimeEnd));
}

// Rows compete only when every criterion meets, so one difference is enough to part them. Neither
// Active nor validity is tested here; that is left to the caller.
bool TariffRowsConflict(const TTariffRow &A, const TTariffRow &B)
{
    if (A.PlanId != B.PlanId || A.ZoneId != B.ZoneId)
        return false;
    if (SortedMasks(A.Masks) != SortedMasks(B.Masks) || !CodesMeet(A, B) || !PeriodsMeet(A, B))
        return false;
    if (!SpansMeet(WeekSpans(A), WeekSpans(B)))
        return false;
    const auto [la, ha] = BaseRange(A);
    const auto [lb, hb] = BaseRange(B);
    return std::max(la, lb) < std::min(ha, hb);
}

void MarkIncorrectTariffRows(QList<TTariffRow> &ARows)
{
    if (ARows.isEmpty())
        return;
    // The candidates: active valid rows. Their data stays in place; only small keys are sorted
    // (by zone, plan and start), each band read once.
    struct Item {
        qsizetype Index;
        qint64 End; // days; max when open
        Spans Week;
        QString MaskKey;
        double Lo, Hi;
    };
    struct Key {
        qint64 Zone, Plan, Start; // days; Start min when open
        size_t Item;
    };
    std::vector<Item> items;
    std::vector<Key> keys;
    items.reserve(size_t(ARows.size()));
    keys.reserve(size_t(ARows.size()));
    for (qsizetype i = 0; i < ARows.size(); ++i) {
        TTariffRow &r = ARows[i];
        if (!r.Active)
            continue;
        const int s = TariffTimeToMinutes(r.TimeStart), e = TariffTimeToMinutes(r.TimeEnd);
        // Active rows get their mark afresh, which clears one left by an earlier run. A malformed
        // row stays out of the sweep and so cannot mark others.
        r.Incorrect = !ValidWithBand(r, s, e);
        if (r.Incorrect)
            continue;
        const auto [lo, hi] = BaseRange(r);
        // The key is added before its item, so items.size() is the index that item is about to
        // take.
        keys.push_back({r.ZoneId, r.PlanId,
                        r.StartDay.isNull() ? std::numeric_limits<qint64>::min() : r.StartDay.toJulianDay(),
                        items.size()});
        items.push_back({i, r.EndDay.isNull() ? std::numeric_limits<qint64>::max() : r.EndDay.toJulianDay(),
                         WeekSpansOf(s, e, r.Weekdays),
                         r.Masks.isEmpty() ? QString() : SortedMasks(r.Masks).join(QLatin1Char(',')), lo, hi});
    }
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.Zone != b.Zone)
            return a.Zone < b.Zone;
        if (a.Plan != b.Plan)
            return a.Plan < b.Plan;
        return a.Start < b.Start;
    });

    std::vector<size_t> open; // items of the current plan and zone whose period is not over
    for (size_t k = 0; k < keys.size(); ++k) {
        const Key &key = keys[k];
        if (k > 0 && (keys[k - 1].Zone != key.Zone || keys[k - 1].Plan != key.Plan))
            open.clear();
        // Starts ascend within a plan and zone, so a period over by this start cannot meet a later
        // one either. An end equal to the start is already over, the end day being exclusive. What
        // stays in open overlaps the current period, and PeriodsMeet is not needed.
        open.erase(std::remove_if(open.begin(), open.end(), [&](size_t o) { return items[o].End <= key.Start; }),
                   open.end());
        const Item &it = items[key.Item];
        TTariffRow &a = ARows[it.Index];
        for (size_t o : open) {
            const Item &ot = items[o];
            // The number and key comparisons come before the walk over spans and the search in
            // code lists, which cost more.
            if (std::max(it.Lo, ot.Lo) >= std::min(it.Hi, ot.Hi) || it.MaskKey != ot.MaskKey
                || !SpansMeet(it.Week, ot.Week))
                continue;
            TTariffRow &b = ARows[ot.Index];
            if (CodesMeet(a, b))
                a.Incorrect = b.Incorrect = true;
        }
        // Added only after the comparisons, so that a row is not compared with itself.
        open.push_back(key.Item);
    }
}

QStringList SplitPhoneMasks(const QString &AText)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    auto flush = [&] {
        const QString t = cur.trimmed();
        if (!t.isEmpty())
            out << t;
        cur.clear();
    };
    for (QChar ch : AText) {
        // The quote itself is dropped: '1,2',3 gives the masks 1,2 and 3.
        if (ch == QLatin1Char('\''))
            quoted = !quoted;
        else if (ch == QLatin1Char(',') && !quoted)
            flush();
        else
            cur += ch;
    }
    flush();
    out.sort();
    out.removeDuplicates();
    return out;
}

bool MatchesSearchMask(const QString &AText, const QString &AMask)
{
    const QString t = AText.toUpper(), m = AMask.toUpper();
    // Greedy match with one back-track point: the last '*' seen.
    qsizetype ti = 0, mi = 0, star = -1, mark = 0;
    while (ti < t.size()) {
        if (mi < m.size() && (m[mi] == QLatin1Char('?') || (m[mi] != QLatin1Char('*') && m[mi] == t[ti]))) {
            ++ti;
            ++mi;
        } else if (mi < m.size() && m[mi] == QLatin1Char('*')) {
            star = mi++;
            mark = ti;
        } else if (star >= 0) {
            // Lets the last '*' take one more character and tries again. For "*ab" on "aab" the
            // first try fails at the second "a", the next one starts there and matches.
            mi = star + 1;
            ti = ++mark;
        } else
            return false;
    }
    while (mi < m.size() && m[mi] == QLatin1Char('*'))
        ++mi;
    return mi == m.size();
}

QString SearchLikePattern(const QString &AText)
{
    const QString text = AText.trimmed().toUpper();
    QString body;
    for (const QChar c : text) {
        if (c == QLatin1Char('*'))
            body += QLatin1Char('%');
        else if (c == QLatin1Char('?'))
            body += QLatin1Char('_');
        else if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            body += QLatin1Char('\\') + c;
        else
            body += c;
    }
    // A '?' or an escaped '%' leaves something behind here, so those searches are kept.
    QString rest = body;
    rest.remove(QLatin1Char('%'));
    if (rest.trimmed().isEmpty())
        return QString();
    return QLatin1Char('%') + body + QLatin1Char('%');
}

QString WeekdaysText(int AWeekdays)
{
    static const char16_t *days[] = {u"пн", u"вт", u"ср", u"чт", u"пт", u"сб", u"вс"};
    QStringList out;
    for (int i = 0; i < 7; ++i) {
        // Value 62 has bits 1 to 5 set and shows Monday to Friday in upper case.
        const int bit = (i + 1) % 7; // Monday is bit 1, Sunday bit 0
        const QString d = QString::fromUtf16(days[i]);
        out << ((AWeekdays >> bit) & 1 ? d.toUpper() : d);
    }
    return QStringLiteral("[ ") + out.join(QLatin1Char(' ')) + QStringLiteral(" ]");
}

QString DeleteRowsQuestion(int ACount)
{
    return FormatPlural(QStringLiteral("Удалить %d запис%s?"), ACount, QStringLiteral("ей"), QStringLiteral("ь"),
                        QStringLiteral("и"));
}

} // namespace TariffRows

/*
 * Turns PostgreSQL result cells, in text or binary format, into C++ types, and holds the typed
 * values and named parameters used for binds. A TOciCell reader picks its decoding by column type
 * and format; AsValue and AsValueOf wrap the result in a TOciValue, whose own readers can convert
 * it further. Dates and times meet in one 64-bit count, TOciTimestamp::usec, whose two extreme
 * values stand for the infinities. Exact decimals travel as text rather than through a double.
 * unsupported() and badText() raise OciLayerError for a type without the asked reading and for
 * text that does not parse.
 */
#include "oci/oci_value.h"

#include "oci/oci_error.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr qint64 kJulian2000 = 2451545; // julian day of 2000-01-01
constexpr qint64 kUsecPerDay = 86400LL * 1000000LL;
// Works out to -36526, the day number relative to 2000-01-01 that a bare time of day is placed on,
// both in FromIsoText and in TOciCell::AsTimestamp.
constexpr qint64 kDelphiZeroDay = 2415019 - kJulian2000; // 1899-12-30

quint16 be16(const char *p)
{
    // Read through unsigned char: where plain char is signed, a byte of 0x80 or more would
    // sign-extend and set the upper bits of the result. Bytes 01 02 give 258.
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint16((u[0] << 8) | u[1]);
}
quint32 be32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    // The casts come before the shifts, since a promoted int shifted left by 24 could run into its
    // sign bit.
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | u[3];
}
quint64 be64(const char *p)
{
    return (quint64(be32(p)) << 32) | be32(p + 4);
}

// Being noreturn lets the readers end a switch in this call without a return value, and stops a
// case that calls it from running into the next one.
[[noreturn]] void unsupported(const char *reader)
{
    throw OciLayerError(QString::fromLatin1(reader) + QStringLiteral(": unsupported data type"));
}

[[noreturn]] void badText(const char *reader, const char *data, int len)
{
    throw OciLayerError(QString::fromLatin1(reader) + QStringLiteral(": '")
                        + QString::fromUtf8(data, len) + QStringLiteral("' is not a valid value"));
}

// A float that no 64-bit integer holds (NaN, the infinities, beyond +-9.2e18) is no integer:
// converting it anyway is undefined and would make a value up.
qint64 floatToInt64(const char *reader, double d)
{
    // The limit sits a little below 2^63 (about 9.223e18), so whatever passes fits a qint64.
    // Floats between the two raise as well.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) {
        const QByteArray t = QByteArray::number(d, 'g', 17);
        badText(reader, t.constData(), int(t.size()));
    }
    // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2, the same rule
    // parseInt64 follows for decimal text.
    return qint64(d);
}

// Parses a decimal integer, stopping at a decimal point (truncation toward zero).
bool parseInt64(const char *p, int len, qint64 &out)
{
    const char *end = p + len;
    while (p < end && *p == ' ')
        ++p;
    // std::from_chars takes a leading minus but rejects a plus, so the plus is skipped by hand.
    if (p < end && *p == '+')
        ++p;
    const char *dot = static_cast<const char *>(std::memchr(p, '.', end - p));
    const char *stop = dot ? dot : end;
    if (stop == p || (stop == p + 1 && *p == '-')) {
        out = 0; // ".5" or "-.5"
        return dot != nullptr;
    }
    // Works on the part before the point: "-12.99" gives -12. A value past 64 bits, such as
    // 9223372036854775808, comes back as an error code and so as false, not as a wrapped number.
    auto r = std::from_chars(p, stop, out);
    if (r.ec != std::errc() || r.ptr != stop)
        return false;
    // The fraction does not change the result but must still be digits, so "12.x" is refused.
    if (dot)
        for (const char *q = dot + 1; q < end; ++q)
            if (*q < '0' || *q > '9')
                return false;
    return true;
}

bool parseDouble(const char *p, int len, double &out)
{
    const char *end = p + len;
    if (p < end && *p == '+')
        ++p;
    auto r = std::from_chars(p, end, out);
    // Both tests are needed: from_chars also succeeds on a valid start, so "12abc" would otherwise
    // read as 12.
    if (r.ec == std::errc() && r.ptr == end)
        return true;
    // from_chars knows "inf" and "nan"; PostgreSQL writes "Infinity".
    QByteArray t = QByteArray(p, int(end - p)).toLower();
    if (t == "infinity") { out = std::numeric_limits<double>::infinity(); return true; }
    if (t == "-infinity") { out = -std::numeric_limits<double>::infinity(); return true; }
    return false;
}

// Without a precision, to_chars writes the shortest digits that read back as the same double, so
// 0.1 gives "0.1". NaN and the infinities are spelled the way PostgreSQL reads them.
QByteArray floatText(double v)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QByteArray(buf, int(r.ptr - buf));
}

// Rebuilds decimal text from the binary numeric: four 16-bit header fields, then digits in base
// 10000. weight is the power of 10000 of the first digit, dscale the count of decimals to show.
// For 12.34 the digits are 12 and 3400 with weight 0 and dscale 2, which gives "12", a point and
// "34".
QByteArray numericBinaryToText(const char *p, int len)
{
    // The header alone takes eight bytes; anything shorter yields an empty text, which FromNumeric
    // turns into a null.
    if (len < 8)
        return QByteArray();
    const int ndigits = be16(p);
    const int weight = qint16(be16(p + 2));
    const quint16 sign = be16(p + 4);
    const int dscale = be16(p + 6);
    // The sign field also marks the values that have no digits, so these are answered before any
    // digit is read.
    if (sign == 0xC000)
        return "NaN";
    if (sign == 0xD000)
        return "Infinity";
    if (sign == 0xF000)
        return "-Infinity";
    // A position outside the sent digits, or past the end of the cell, counts as 0. Both loops
    // rely on this, because zero groups at either end of the number are not sent: 10000 can arrive
    // as the single digit 1 with weight 1.
    auto digit = [&](int i) -> int { return i >= 0 && i < ndigits && 8 + 2 * i + 1 < len ? be16(p + 8 + 2 * i) : 0; };
    QByteArray out;
    out.reserve(ndigits * 4 + dscale + 4);
    if (sign == 0x4000)
        out += '-';
    if (weight < 0) {
        out += '0';
    } else {
        for (int d = 0; d <= weight; ++d) {
            char buf[8];
            const int v = digit(d);
            // The leading group is written without padding and the later ones with four places, or
            // zeros inside the number would vanish: 10005 is the groups 1 and 5 and must read
            // "10005", not "15".
            if (d == 0) {
                auto r = std::to_chars(buf, buf + 8, v);
                out.append(buf, int(r.ptr - buf));
            } else {
                buf[0] = char('0' + v / 1000);
                buf[1] = char('0' + v / 100 % 10);
                buf[2] = char('0' + v / 10 % 10);
                buf[3] = char('0' + v % 10);
                out.append(buf, 4);
            }
        }
    }
    if (dscale > 0) {
        out += '.';
        int produced = 0;
        // Starts right after the units group, which may be a negative index. For 0.00001234 weight
        // is -2, so index -1 gives "0000" and index 0 gives "1234".
        for (int d = weight + 1; produced < dscale; ++d) {
            const int v = digit(d);
            const char buf[4] = {char('0' + v / 1000), char('0' + v / 100 % 10),
                                 char('0' + v / 10 % 10), char('0' + v % 10)};
            // The last group is cut to the decimals still wanted: 1.5 with dscale 1 has the group
            // 5000, of which just "5" is written.
            const int n = std::min(4, dscale - produced);
            out.append(buf, n);
            produced += n;
        }
    }
    return out;
}

QByteArray hexToBytes(const char *p, int len)
{
    if (len >= 2 && p[0] == '\\' && p[1] == 'x') {
        // The array starts uninitialized, so its size has to match the number of pairs the loop
        // below writes. A leftover single digit at the end is counted by neither.
        QByteArray out((len - 2) / 2, Qt::Uninitialized);
        auto nib = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return 0;
        };
        char *o = out.data();
        for (int i = 2; i + 1 < len; i += 2)
            *o++ = char((nib(p[i]) << 4) | nib(p[i + 1]));
        return out;
    }
    // The old escape format, should a server be set to it.
    QByteArray out;
    for (int i = 0; i < len; ++i) {
        if (p[i] == '\\' && i + 1 < len && p[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (p[i] == '\\' && i + 3 < len) {
            // A backslash with three octal digits is one byte: \101 is 1 * 64 + 0 * 8 + 1 = 65,
            // the letter A.
            out += char(((p[i + 1] - '0') << 6) | ((p[i + 2] - '0') << 3) | (p[i + 3] - '0'));
            i += 3;
        } else {
            out += p[i];
        }
    }
    return out;
}

// Reads up to maxCount digits and moves p past them, or returns -1 with p unmoved when there is
// none. The callers pass at most 9, which keeps the sum within an int.
int digits(const char *&p, const char *end, int maxCount)
{
    int v = 0, n = 0;
    while (p < end && n < maxCount && *p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        ++p;
        ++n;
    }
    return n ? v : -1;
}

// "HH:MM:SS[.ffffff]" at p; microseconds since midnight, or -1.
qint64 parseTimeOfDay(const char *&p, const char *end)
{
    const int h = digits(p, end, 2);
    if (h < 0 || p >= end || *p++ != ':')
        return -1;
    const int mi = digits(p, end, 2);
    if (mi < 0 || p >= end || *p++ != ':')
        return -1;
    const int s = digits(p, end, 2);
    if (s < 0)
        return -1;
    qint64 us = 0;
    if (p < end && *p == '.') {
        ++p;
        int n = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            // Digits beyond the sixth are stepped over without being added, so the fraction is cut
            // to microseconds, not rounded.
            if (n < 6) {
                us = us * 10 + (*p - '0');
                ++n;
            }
            ++p;
        }
        // Scales a short fraction up to microseconds: ".25" leaves us at 25 and n at 2, and four
        // more factors of ten make 250000.
        while (n++ < 6)
            us *= 10;
    }
    return ((h * 60LL + mi) * 60LL + s) * 1000000LL + us;
}

TOciValue numericValueFromText(const QByteArray &t)
{
    return TOciValue::FromNumeric(t);
}

} // namespace

// ---- TOciTimestamp ----

TOciTimestamp TOciTimestamp::FromParts(int year, int month, int day, int hour, int minute,
                                       int second, int microsecond)
{
    const QDate d(year, month, day);
    // An invalid date counts as day 0, which is 2000-01-01; the time of day is still added to it.
    const qint64 days = d.isValid() ? d.toJulianDay() - kJulian2000 : 0;
    return {days * kUsecPerDay + ((hour * 60LL + minute) * 60LL + second) * 1000000LL + microsecond};
}

TOciTimestamp TOciTimestamp::FromDateTime(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return FromParts(d.isValid() ? d.year() : 2000, d.isValid() ? d.month() : 1,
                     d.isValid() ? d.day() : 1, t.hour(), t.minute(), t.second(), t.msec() * 1000);
}

// C++ division rounds toward zero, which would put moments before 2000 on the wrong day. With usec
// = -1 the plain quotient is 0, but the floor is -1, that is 1999-12-31.
static qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b) != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Microseconds since midnight; the plain remainder, since the floor's multiple may leave 64 bits.
static qint64 usecOfDay(qint64 usec)
{
    const qint64 us = usec % kUsecPerDay;
    // Matches the floor in Date(): for usec = -1 the remainder -1 becomes 86399999999, the last
    // microsecond of the day before. Date and time must round the same way or they would describe
    // different moments.
    return us < 0 ? us + kUsecPerDay : us;
}

QDate TOciTimestamp::Date() const
{
    return QDate::fromJulianDay(kJulian2000 + floorDiv(usec, kUsecPerDay));
}

QTime TOciTimestamp::Time() const
{
    // QTime ends at milliseconds, so finer digits are lost here and in ToDateTime. ToIsoText takes
    // the time from usec itself and keeps them.
    return QTime::fromMSecsSinceStartOfDay(int(usecOfDay(usec) / 1000));
}

QDateTime TOciTimestamp::ToDateTime(Qt::TimeSpec spec) const
{
    return QDateTime(Date(), Time(), spec);
}

QByteArray TOciTimestamp::ToIsoText() const
{
    // The infinite timestamps go back to the server as what they were read from.
    if (usec == std::numeric_limits<qint64>::max())
        return QByteArrayLiteral("infinity");
    if (usec == std::numeric_limits<qint64>::min())
        return QByteArrayLiteral("-infinity");
    const QDate d = Date();
    const qint64 us = usecOfDay(usec);
    const qint64 secs = us / 1000000;
    const int frac = int(us % 1000000);
    char buf[48];
    // TOciCell::AsUtf8 cuts dates and times out of this text by position, so the field widths and
    // the single space between date and time must stay as they are.
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", std::abs(d.year()),
                          d.month(), d.day(), int(secs / 3600), int(secs / 60 % 60), int(secs % 60));
    if (frac)
        n += std::snprintf(buf + n, sizeof buf - n, ".%06d", frac);
    if (d.year() < 0)
        n += std::snprintf(buf + n, sizeof buf - n, " BC");
    return QByteArray(buf, n);
}

bool TOciTimestamp::FromIsoText(const char *text, int len, TOciTimestamp &out)
{
    const char *p = text, *end = text + len;
    // A cheap look at the first character saves building a QByteArray for ordinary dates, which
    // start with a digit.
    if (len >= 3 && (text[0] == 'i' || text[0] == '-')) {
        QByteArray t(text, len);
        if (t == "infinity") { out.usec = std::numeric_limits<qint64>::max(); return true; }
        if (t == "-infinity") { out.usec = std::numeric_limits<qint64>::min(); return true; }
    }
    // A time of day alone.
    if (len >= 5 && text[2] == ':') {
        const qint64 us = parseTimeOfDay(p, end);
        if (us < 0)
            return false;
        out.usec = kDelphiZeroDay * kUsecPerDay + us;
        return true;
    }
    const int y = digits(p, end, 9);
    if (y < 0 || p >= end || *p++ != '-')
        return false;
    const int m = digits(p, end, 2);
    if (m < 0 || p >= end || *p++ != '-')
        return false;
    const int d = digits(p, end, 2);
    if (d < 0)
        return false;
    qint64 us = 0;
    if (p < end && (*p == ' ' || *p == 'T')) {
        ++p;
        // What follows the space may be something other than a time; then the value stays at
        // midnight.
        if (p < end && *p >= '0' && *p <= '9') {
            us = parseTimeOfDay(p, end);
            if (us < 0)
                return false;
        }
    }
    // A zone offset (timestamptz read as text) is left out: wall clock time of the session.
    const bool bc = len >= 3 && std::memcmp(end - 3, " BC", 3) == 0;
    const QDate date(bc ? 1 - y : y, m, d);
    if (!date.isValid())
        return false;
    // PostgreSQL's dates reach far past what 64 bits of microseconds hold.
    qint64 usec = 0;
    // Overflow is checked at both steps, and out is written after they succeed, so a failed parse
    // leaves it untouched. A day in the year 300000 is some 109 million days after the epoch,
    // about 9.4e18 microseconds and past the 9.22e18 that fit.
    if (__builtin_mul_overflow(qint64(date.toJulianDay() - kJulian2000), kUsecPerDay, &usec)
        || __builtin_add_overflow(usec, us, &usec))
        return false;
    out.usec = usec;
    return true;
}

// ---- TOciValue ----

TOciValue TOciValue::Null(TOciValueType type)
{
    TOciValue v;
    // m_null keeps its default of true; the type is recorded so that an out parameter can say how
    // it wants to be read.
    v.m_type = type;
    return v;
}

TOciValue TOciValue::FromInt32(qint32 x)
{
    TOciValue v;
    v.m_type = TOciValueType::Int32;
    v.m_null = false;
    // Int32, Int64, Bool and Timestamp share the union's integer member, while Float uses f.
    // Readers must go by m_type before touching either.
    v.m_num.i = x;
    return v;
}

TOciValue TOciValue::FromInt64(qint64 x)
{
    TOciValue v;
    v.m_type = TOciValueType::Int64;
    v.m_null = false;
    v.m_num.i = x;
    return v;
}

TOciValue TOciValue::FromFloat(double x)
{
    TOciValue v;
    v.m_type = TOciValueType::Float;
    v.m_null = false;
    v.m_num.f = x;
    return v;
}

// Checks the form of the number but stores the trimmed text as given, so "-12.3400" keeps its
// trailing zeros. Blank text gives a null numeric.
TOciValue TOciValue::FromNumeric(const QByteArray &t)
{
    const QByteArray s = t.trimmed();
    if (s.isEmpty())
        return Null(TOciValueType::Numeric);
    // Digits, one point, a sign, an exponent: what the numeric type reads.
    int i = 0, n = s.size();
    bool digit = false;
    if (i < n && (s[i] == '-' || s[i] == '+'))
        ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') { ++i; digit = true; }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') { ++i; digit = true; }
    }
    if (digit && i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '-' || s[i] == '+'))
            ++i;
        bool e = false;
        while (i < n && s[i] >= '0' && s[i] <= '9') { ++i; e = true; }
        // An exponent without digits undoes the earlier success, so "1e" and "1e+" are refused
        // below.
        digit = e;
    }
    const bool special = s == "NaN" || s == "Infinity" || s == "-Infinity";
    // The scan must have reached the end of the text as well as seen a digit; this is what refuses
    // "12abc" and a lone sign.
    if (!special && (!digit || i != n))
        throw OciLayerError(QStringLiteral("'%1' is not a number").arg(QString::fromUtf8(s)));
    TOciValue v;
    v.m_type = TOciValueType::Numeric;
    v.m_null = false;
    v.m_bytes = s;
    return v;
}

TOciValue TOciValue::FromText(const QString &x)
{
    if (x.isEmpty())
        return Null(TOciValueType::Text);
    return FromUtf8(x.toUtf8());
}

TOciValue TOciValue::FromUtf8(const QByteArray &x)
{
    if (x.isEmpty())
        return Null(TOciValueType::Text);
    TOciValue v;
    v.m_type = TOciValueType::Text;
    v.m_null = false;
    v.m_bytes = x;
    return v;
}

TOciValue TOciValue::FromBytes(const QByteArray &x)
{
    TOciValue v;
    v.m_type = TOciValueType::Bytes;
    // Null follows isNull() and not isEmpty(), unlike the text factories above.
    v.m_null = x.isNull();
    v.m_bytes = x.isNull() ? QByteArray() : x;
    if (!v.m_null && v.m_bytes.isNull())
        v.m_bytes = QByteArray("");
    return v;
}

TOciValue TOciValue::FromTimestamp(TOciTimestamp x)
{
    TOciValue v;
    v.m_type = TOciValueType::Timestamp;
    v.m_null = false;
    v.m_num.i = x.usec;
    return v;
}

TOciValue TOciValue::FromDateTime(const QDateTime &x)
{
    if (!x.isValid())
        return Null(TOciValueType::Timestamp);
    return FromTimestamp(TOciTimestamp::FromDateTime(x));
}

TOciValue TOciValue::FromBool(bool x)
{
    TOciValue v;
    v.m_type = TOciValueType::Bool;
    v.m_null = false;
    v.m_num.i = x ? 1 : 0;
    return v;
}

qint64 TOciValue::AsInt64() const
{
    // A null reads as 0, and the other readers likewise give their type's zero or empty result.
    // Callers that need to tell the two apart must ask IsNull() first.
    if (m_null)
        return 0;
    switch (m_type) {
    case TOciValueType::Int32:
    case TOciValueType::Int64:
    case TOciValueType::Bool:
        return m_num.i;
    case TOciValueType::Float:
        return floatToInt64("AsInt64", m_num.f);
    case TOciValueType::Numeric:
    case TOciValueType::Text: {
        qint64 r = 0;
        if (!parseInt64(m_bytes.constData(), m_bytes.size(), r))
            badText("AsInt64", m_bytes.constData(), m_bytes.size());
        return r;
    }
    default:
        unsupported("AsInt64");
    }
}

double TOciValue::AsFloat() const
{
    if (m_null)
        return 0.0;
    switch (m_type) {
    case TOciValueType::Int32:
    case TOciValueType::Int64:
    case TOciValueType::Bool:
        // A double holds integers exactly up to 2^53; past that the result is rounded, so
        // 9007199254740993 reads as 9007199254740992.
        return double(m_num.i);
    case TOciValueType::Float:
        return m_num.f;
    case TOciValueType::Numeric:
    case TOciValueType::Text: {
        double r = 0;
        if (!parseDouble(m_bytes.constData(), m_bytes.size(), r))
            badText("AsFloat", m_bytes.constData(), m_bytes.size());
        return r;
    }
    default:
        unsupported("AsFloat");
    }
}

bool TOciValue::AsBool() const
{
    if (m_null)
        return false;
    switch (m_type) {
    case TOciValueType::Text: {
        const QByteArray t = m_bytes.toLower();
        // Any other text is false and raises nothing, unlike the number readers, which refuse what
        // they can't parse.
        return t == "t" || t == "true" || t == "1" || t == "y" || t == "yes";
    }
    case TOciValueType::Float:
        return m_num.f != 0.0;
    case TOciValueType::Numeric:
        // Going through the number makes "0.00" false; comparing the text with "0" would not.
        return AsFloat() != 0.0;
    case TOciValueType::Int32:
    case TOciValueType::Int64:
    case TOciValueType::Bool:
        return m_num.i != 0;
    default:
        unsupported("AsBool");
    }
}

TOciTimestamp TOciValue::AsTimestamp() const
{
    if (m_null)
        return {};
    if (m_type == TOciValueType::Timestamp)
        return {m_num.i};
    if (m_type == TOciValueType::Text) {
        TOciTimestamp t;
        if (!TOciTimestamp::FromIsoText(m_bytes.constData(), m_bytes.size(), t))
            badText("AsTimestamp", m_bytes.constData(), m_bytes.size());
        return t;
    }
    unsupported("AsTimestamp");
}

QString TOciValue::AsString() const
{
    if (m_null)
        return QString();
    switch (m_type) {
    case TOciValueType::Int32:
    case TOciValueType::Int64:
        return QString::number(m_num.i);
    case TOciValueType::Bool:
        return m_num.i ? QStringLiteral("1") : QStringLiteral("0");
    case TOciValueType::Float:
        return QString::fromLatin1(floatText(m_num.f));
    case TOciValueType::Numeric:
        return QString::fromLatin1(m_bytes);
    case TOciValueType::Text:
        return QString::fromUtf8(m_bytes);
    case TOciValueType::Bytes:
        // Bytes come out as upper-case hex, in the same form as TOciCell::AsUtf8 gives for a bytea
        // column.
        return QString::fromLatin1(m_bytes.toHex().toUpper());
    case TOciValueType::Timestamp:
        return QString::fromLatin1(TOciTimestamp{m_num.i}.ToIsoText());
    default:
        return QString();
    }
}

// ---- TOciParams ----

// The name without its leading colons; compared ignoring case, so the case stays as given.
static QStringView bareName(QStringView name)
{
    while (name.startsWith(u':'))
        name = name.mid(1);
    return name;
}

static QString normalName(const QString &name)
{
    const QStringView bare = bareName(name);
    // Posting binds ":1", ":2", ...: nothing to lower, no copy.
    bool lower = true;
    for (QChar c : bare)
        if (c.isUpper()) {
            lower = false;
            break;
        }
    if (lower)
        return bare.size() == name.size() ? name : bare.toString();
    return bare.toString().toLower();
}

// The reference returned points into the vector, so a later Add or AddNew that makes it grow
// leaves it dangling. Reserve enough room first, or use the reference before adding more.
TOciParam &TOciParams::Add(const QString &name, const TOciValue &value, TOciDirection direction)
{
    QString n = normalName(name);
    // Names stay unique here, which lets IndexOf stop at its first match. AddNew skips this search
    // and leaves that duty to its caller.
    if (IndexOf(n) >= 0)
        throw OciLayerError(QStringLiteral("Variable %1 already exists").arg(n));
    m_items.push_back(TOciParam{std::move(n), direction, value});
    return m_items.back();
}

int TOciParams::IndexOf(const QString &name) const
{
    const QStringView n = bareName(name);
    // A linear search with a case-insensitive compare on views, so a lookup builds no lower-case
    // copy of the name.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (QStringView(m_items[i].Name).compare(n, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TOciParam *TOciParams::Find(const QString &name)
{
    const int i = IndexOf(name);
    // The pointer leads into the vector and is subject to the same limit as the reference from
    // Add.
    return i < 0 ? nullptr : &m_items[i];
}

const TOciParam *TOciParams::Find(const QString &name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &m_items[i];
}

// ---- types ----

TOciType OciTypeOfOid(Oid oid)
{
    switch (oid) {
    case 21: return TOciType::Int16;
    case 23: return TOciType::Int32;
    case 20: return TOciType::Int64;
    case 1700: return TOciType::Numeric;
    case 700: return TOciType::Float4;
    case 701: return TOciType::Float8;
    case 25: case 1043: case 1042: case 19: return TOciType::Text; // text, varchar, bpchar, name
    case 1114: case 1184: return TOciType::Timestamp;              // timestamp, timestamptz
    case 1082: return TOciType::Date;
    case 1083: return TOciType::Time;
    case 17: return TOciType::Bytes;
    case 16: return TOciType::Bool;
    default: return TOciType::Other;
    }
}

bool OciTypeHasBinary(TOciType type)
{
    // Other has no known byte layout, so such columns have to be fetched as text.
    return type != TOciType::Other;
}

// ---- TOciCell ----

qint64 TOciCell::AsInt64() const
{
    // The fixed-width reads take 2, 4 or 8 bytes without looking at len, so type and binary must
    // describe the cell as it was really fetched.
    if (binary) {
        switch (type) {
        case TOciType::Int16: return qint16(be16(data));
        case TOciType::Int32: return qint32(be32(data));
        case TOciType::Int64: return qint64(be64(data));
        case TOciType::Bool: return data[0] ? 1 : 0;
        case TOciType::Float4:
        case TOciType::Float8: return floatToInt64("AsInt64", AsFloat());
        case TOciType::Numeric: {
            const QByteArray t = numericBinaryToText(data, len);
            qint64 r = 0;
            if (!parseInt64(t.constData(), t.size(), r))
                badText("AsInt64", t.constData(), t.size());
            return r;
        }
        // Text has the same bytes in both formats, so a binary text cell leaves the switch and is
        // parsed by the text code below.
        case TOciType::Text: break;
        default: unsupported("AsInt64");
        }
    }
    switch (type) {
    case TOciType::Timestamp:
    case TOciType::Date:
    case TOciType::Time:
    case TOciType::Bytes:
        unsupported("AsInt64");
    case TOciType::Bool:
        // PostgreSQL writes a boolean as "t" or "f" in text format; the comparison turns that into
        // 1 or 0.
        return len > 0 && data[0] == 't';
    case TOciType::Float4:
    case TOciType::Float8:
        return floatToInt64("AsInt64", AsFloat());
    default: {
        qint64 r = 0;
        // The integer parse goes first because it is exact for ids above 2^53. The double below
        // serves forms it refuses, such as "1e3", which gives 1000.
        if (parseInt64(data, len, r))
            return r;
        double d = 0;
        // The range is tested before the cast, as in floatToInt64, since converting a float that
        // does not fit is undefined.
        if (parseDouble(data, len, d) && std::isfinite(d) && std::fabs(d) < 9.2e18)
            return qint64(d);
        badText("AsInt64", data, len);
    }
    }
}

double TOciCell::AsFloat() const
{
    if (binary) {
        switch (type) {
        case TOciType::Float8: {
            const quint64 u = be64(data);
            double d;
            // Copies the bit pattern once be64 has put the bytes in host order; reading the
            // integer through a double pointer would break the aliasing rules.
            std::memcpy(&d, &u, 8);
            return d;
        }
        case TOciType::Float4: {
            const quint32 u = be32(data);
            float f;
            std::memcpy(&f, &u, 4);
            // Widening to double is exact, so a four-byte 0.1 shows the value it really holds,
            // 0.10000000149011612.
            return f;
        }
        case TOciType::Int16:
        case TOciType::Int32:
        case TOciType::Int64:
        case TOciType::Bool:
            // The integer types are decoded in one place, AsInt64, and then converted, so an Int64
            // beyond 2^53 is rounded here.
            return double(AsInt64());
        case TOciType::Numeric: {
            const QByteArray t = numericBinaryToText(data, len);
            double r = 0;
            parseDouble(t.constData(), t.size(), r);
            return r;
        }
        case TOciType::Text: break;
        default: unsupported("AsFloat");
        }
    }
    switch (type) {
    case TOciType::Timestamp:
    case TOciType::Date:
    case TOciType::Time:
    case TOciType::Bytes:
        unsupported("AsFloat");
    case TOciType::Bool:
        return len > 0 && data[0] == 't' ? 1.0 : 0.0;
    default: {
        double r = 0;
        if (!parseDouble(data, len, r))
            badText("AsFloat", data, len);
        return r;
    }
    }
}

QByteArray TOciCell::AsNumericText() const
{
    if (binary) {
        switch (type) {
        case TOciType::Numeric: return numericBinaryToText(data, len);
        case TOciType::Int16:
        case TOciType::Int32:
        case TOciType::Int64:
        case TOciType::Bool: return QByteArray::number(AsInt64());
        case TOciType::Float4:
        case TOciType::Float8: return floatText(AsFloat());
        case TOciType::Text: break;
        default: unsupported("AsNumericText");
        }
    }
    switch (type) {
    case TOciType::Timestamp:
    case TOciType::Date:
    case TOciType::Time:
    case TOciType::Bytes:
        unsupported("AsNumericText");
    case TOciType::Bool:
        return len > 0 && data[0] == 't' ? "1" : "0";
    default:
        // Text cells are handed over unchecked and unchanged; whether they form a number is tested
        // later, in TOciValue::FromNumeric.
        return QByteArray(data, len);
    }
}

QByteArray TOciCell::AsUtf8() const
{
    if (!binary) {
        if (type == TOciType::Bytes)
            return hexToBytes(data, len).toHex().toUpper();
        if (type == TOciType::Bool)
            return len > 0 && data[0] == 't' ? "1" : "0";
        return QByteArray(data, len);
    }
    switch (type) {
    case TOciType::Text:
    case TOciType::Other: return QByteArray(data, len);
    case TOciType::Int16:
    case TOciType::Int32:
    case TOciType::Int64:
    case TOciType::Bool: return QByteArray::number(AsInt64());
    case TOciType::Float4:
    case TOciType::Float8: return floatText(AsFloat());
    case TOciType::Numeric: return numericBinaryToText(data, len);
    case TOciType::Bytes: return QByteArray(data, len).toHex().toUpper();
    // Keeps "YYYY-MM-DD" and drops the midnight after it. The infinite dates survive the cut, as
    // "-infinity" has just nine characters.
    case TOciType::Date: return AsTimestamp().ToIsoText().left(10);
    case TOciType::Time: return AsTimestamp().ToIsoText().mid(11);
    case TOciType::Timestamp: return AsTimestamp().ToIsoText();
    }
    return QByteArray(data, len);
}

QString TOciCell::AsString() const
{
    if (type == TOciType::Text || type == TOciType::Other)
        return QString::fromUtf8(data, len);
    return QString::fromUtf8(AsUtf8());
}

QByteArray TOciCell::AsBytes() const
{
    if (type == TOciType::Bytes)
        return binary ? QByteArray(data, len) : hexToBytes(data, len);
    return AsUtf8();
}

TOciTimestamp TOciCell::AsTimestamp() const
{
    if (binary) {
        switch (type) {
        case TOciType::Timestamp: return {qint64(be64(data))};
        case TOciType::Date: {
            const qint32 days = qint32(be32(data));
            // The infinite dates, as their text reads; other dates past the timestamps raise.
            if (days == std::numeric_limits<qint32>::max())
                return {std::numeric_limits<qint64>::max()};
            if (days == std::numeric_limits<qint32>::min())
                return {std::numeric_limits<qint64>::min()};
            qint64 usec = 0;
            // A date cell counts days in 32 bits, which reaches further than 64 bits of
            // microseconds: from 106751992 days on, the product overflows.
            if (__builtin_mul_overflow(qint64(days), kUsecPerDay, &usec))
                throw OciLayerError(QStringLiteral("AsTimestamp: the date lies beyond the timestamps"));
            return {usec};
        }
        // The same day as FromIsoText uses for a bare time, so a time column gives equal
        // timestamps in both formats.
        case TOciType::Time: return {kDelphiZeroDay * kUsecPerDay + qint64(be64(data))};
        case TOciType::Text: break;
        default: unsupported("AsTimestamp");
        }
    }
    // Other is let through because its cells are text that may still hold an ISO date; a text that
    // does not is refused by the parse below.
    if (type != TOciType::Timestamp && type != TOciType::Date && type != TOciType::Time
        && type != TOciType::Text && type != TOciType::Other)
        unsupported("AsTimestamp");
    TOciTimestamp t;
    if (!TOciTimestamp::FromIsoText(data, len, t))
        badText("AsTimestamp", data, len);
    return t;
}

bool TOciCell::AsBool() const
{
    if (type == TOciType::Bool)
        return binary ? data[0] != 0 : (len > 0 && data[0] == 't');
    if (type == TOciType::Text || type == TOciType::Other)
        return TOciValue::FromUtf8(QByteArray(data, len)).AsBool();
    // The number types are compared with zero. Dates, times and byte strings also arrive here, and
    // AsFloat raises for them, with its own name in the message.
    return AsFloat() != 0.0;
}

TOciValue TOciCell::AsValue() const
{
    switch (type) {
    case TOciType::Int16:
    // Int16 is widened, as TOciValue has no smaller integer type.
    case TOciType::Int32: return TOciValue::FromInt32(qint32(AsInt64()));
    case TOciType::Int64: return TOciValue::FromInt64(AsInt64());
    case TOciType::Numeric: return numericValueFromText(AsNumericText());
    case TOciType::Float4:
    case TOciType::Float8: return TOciValue::FromFloat(AsFloat());
    case TOciType::Timestamp:
    case TOciType::Date:
    case TOciType::Time: return TOciValue::FromTimestamp(AsTimestamp());
    case TOciType::Bytes: return TOciValue::FromBytes(AsBytes());
    case TOciType::Bool: return TOciValue::FromBool(AsBool());
    // Text and unknown types end here. FromUtf8 makes an empty one null, so an empty string in a
    // column can't be told from a null afterwards.
    default: return TOciValue::FromUtf8(AsUtf8());
    }
}

TOciValue TOciCell::AsValueOf(TOciValueType t) const
{
    switch (t) {
    case TOciValueType::Int32: return TOciValue::FromInt32(qint32(AsInt64()));
    case TOciValueType::Int64: return TOciValue::FromInt64(AsInt64());
    case TOciValueType::Float: return TOciValue::FromFloat(AsFloat());
    case TOciValueType::Numeric: return TOciValue::FromNumeric(AsNumericText());
    case TOciValueType::Text: return TOciValue::FromUtf8(AsUtf8());
    case TOciValueType::Bytes: return TOciValue::FromBytes(AsBytes());
    case TOciValueType::Timestamp: return TOciValue::FromTimestamp(AsTimestamp());
    case TOciValueType::Bool: return TOciValue::FromBool(AsBool());
    // An untyped null asks for no particular type, so the column's own type decides.
    case TOciValueType::Null: return AsValue();
    }
    return AsValue();
}

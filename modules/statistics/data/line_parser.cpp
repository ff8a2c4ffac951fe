/*
 * Cuts one line of text into fields by writing zero bytes into it, and converts single fields on
 * request. Parse and ParseInPlace lead into Scan, which fills m_words with pointers into the text
 * and sets m_count; the getters read through these pointers. The integer, float and date getters
 * first run deQuote on the field, so they change the stored text, and they report failure through
 * ConvertError, which the next conversion resets. The pointers last only as long as the text
 * behind them: a further Parse overwrites the parser's buffer.
 */
#include "statistics/data/line_parser.h"

#include "ground/codepage.h"

#include <QIODevice>

#include "statistics/data/parse_by_mask.h"

#include <charconv>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The text is copied because Scan writes into it, so the caller's bytes stay whole and need no
// terminating zero. An empty line gives no fields at all, not one empty field. Field pointers from
// an earlier Parse must not be used after this, as the buffer is reused and may be reallocated.
void TSimpleParser::Parse(const char *AData, qsizetype ALen)
{
    if (qsizetype(m_buff.size()) < ALen + 1)
        m_buff.resize(size_t(ALen) + 10);
    if (ALen > 0)
        std::memcpy(m_buff.data(), AData, size_t(ALen));
    m_buff[size_t(ALen)] = 0;
    m_count = 0;
    if (ALen == 0)
        return;
    Scan(m_buff.data(), false);
    // Scan stops with m_count at 100 when it meets a hundredth field. If OnParserError returns
    // instead of throwing, that count stays and the hundredth field has not been cut.
    if (m_count > MaxFields)
        Report(peTooManyColumns, QByteArray(AData, ALen));
}

void TSimpleParser::ParseInPlace(char *ABuffer)
{
    m_count = 0;
    if (!ABuffer || !*ABuffer)
        return;
    Scan(ABuffer, true);
    if (m_count > MaxFields)
        Report(peTooManyColumns, QByteArray(m_words[0]));
}

namespace {

// The next delimiter or end of text at or after a position, found 16 bytes at a time: a field of
// a collector's line is a few bytes, so a library call for each one cost more than the scan.
// The loads are aligned, so the bytes read past the end never leave the text's memory page.
class TStopScan
{
public:
#ifdef __SSE2__
    explicit TStopScan(char ADelim) : m_wanted(_mm_set1_epi8(ADelim)) {}
#else
    explicit TStopScan(char ADelim) : m_delim(ADelim) {}
#endif

#ifdef __SSE2__
    // Only the bytes at or after the position are looked at: those before it may have been cut.
    __attribute__((no_sanitize_address)) char *Next(char *AFrom)
    {
        // The mask of the current block is kept between calls, so several short fields in one
        // block cost a single load. Positions must not go backwards from one call to the next.
        if (!m_base || AFrom - m_base >= 16) {
            m_base = reinterpret_cast<char *>(reinterpret_cast<uintptr_t>(AFrom) & ~uintptr_t(15));
            m_mask = Stops(m_base);
        }
        // Drops the stops before AFrom: with AFrom five bytes into the block, bits 0 to 4 are
        // cleared and the lowest bit left marks the next stop.
        unsigned m = m_mask & (~0u << (AFrom - m_base));
        while (!m) {
            m_base += 16;
            m = m_mask = Stops(m_base);
        }
        return m_base + __builtin_ctz(m);
    }
#else
    char *Next(char *AFrom) { return strchrnul(AFrom, m_delim); }
#endif

private:
#ifdef __SSE2__
    __attribute__((no_sanitize_address)) unsigned Stops(const char *ABlock) const
    {
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i *>(ABlock));
        // A zero byte is a hit as well as the delimiter; that is what ends the loop in Next when
        // no delimiter follows.
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, m_wanted), _mm_cmpeq_epi8(v, _mm_setzero_si128()));
        return unsigned(_mm_movemask_epi8(hit));
    }

    __m128i m_wanted;
    char *m_base = nullptr;
    unsigned m_mask = 0;
#else
    char m_delim;
#endif
};

} // namespace

// One pass over the text with a reading and a writing position: they are the same until a
// quoted field shortens the text, after which every character moves down behind the cut.
void TSimpleParser::Scan(char *AText, bool)
{
    const char delim = Settings.Delimiter;
    const char quote = Settings.QuoteChar;
    const bool trim = Settings.TrimSpaces;
    const bool quoted = Settings.QuoteFields;
    const bool merge = Settings.MergeDelimiters;
    if (!quoted) {
        // Fields end where the delimiter is: the count and the settings stay in registers, which
        // the text's stores would make the compiler read again from the object.
        char **words = m_words;
        int count = 0;
        char *r = AText;
        TStopScan stops(delim);
        for (;;) {
            if (trim)
                while (*r == ' ')
                    ++r;
            char *start = r;
            words[count++] = start;
            // m_words has two slots more than MaxFields, so the hundredth pointer still fits
            // before this test ends the pass.
            if (count > MaxFields)
                break;
            char *end = stops.Next(r);
            // Must be read before the zero is written: without trimmed spaces the cut falls on
            // this very byte, and a delimiter would then look like the end of the text.
            const bool atEnd = !*end;
            char *fieldEnd = end;
            if (trim)
                while (fieldEnd > start && fieldEnd[-1] == ' ')
                    --fieldEnd;
            *fieldEnd = 0;
            if (atEnd)
                break;
            r = end + 1;
            if (merge) {
                // Delimiters are skipped only behind a finished field, so ",a,,b," gives an empty
                // field, "a" and "b". Without merging the same text gives five fields.
                while (*r == delim)
                    ++r;
                if (!*r)
                    break;
            }
        }
        m_count = count;
        return;
    }
    char *r = AText;
    char *w = AText;
    for (;;) {
        if (trim)
            while (*r == ' ')
                ++r;
        char *start = w;
        m_words[m_count++] = start;
        if (m_count > MaxFields)
            return;
        // Traced for "a""b",c with the quotes as written: the doubled quote becomes one, so a"b
        // ends with w at 3 and r at 6. The zero goes to 3, and c moves from 7 to 4.
        if (*r == quote) {
            ++r;
            for (;;) {
                if (*r == quote) {
                    if (r[1] == quote) {
                        *w++ = quote;
                        r += 2;
                        continue;
                    }
                    ++r;
                    break;
                }
                // An unclosed quote takes the rest of the text, delimiters included, as one field.
                if (!*r)
                    break;
                *w++ = *r++;
            }
        }
        // After a quoted field w is behind r, and text that follows the closing quote is joined to
        // the field: "ab"cd gives abcd.
        if (w != r) {
            while (*r && *r != delim)
                *w++ = *r++;
        } else {
            // Nothing to move down: the library's scan for the delimiter or the end.
            r = strchrnul(r, delim);
            w = r;
        }
        const bool atEnd = !*r;
        char *fieldEnd = w;
        if (trim)
            while (fieldEnd > start && fieldEnd[-1] == ' ')
                --fieldEnd;
        *fieldEnd = 0;
        if (atEnd)
            return;
        ++r; // past the delimiter
        // Steps past the field's zero, so the next field cannot overwrite it.
        ++w;
        if (merge) {
            while (*r == delim)
                ++r;
            if (!*r)
                return;
        }
    }
}

// With a handler set the parser carries on after it returns; without one the error becomes an
// exception.
void TSimpleParser::Report(TParserError AError, const QByteArray &AStr)
{
    if (OnParserError) {
        OnParserError(this, AError, AStr);
        return;
    }
    throw Exception(AError == peTooManyColumns ? QStringLiteral("Too many columns")
                                               : QStringLiteral("Unknown error %1").arg(int(AError)));
}

// Only the pointers move up, the text stays where it is. An index out of range is ignored.
void TSimpleParser::Delete(int AIndex)
{
    if (AIndex < 0 || AIndex >= m_count)
        return;
    for (int i = AIndex; i + 1 < m_count; ++i)
        m_words[i] = m_words[i + 1];
    --m_count;
}

const char *TSimpleParser::GetAsPChar(int AIndex) const
{
    return AIndex >= 0 && AIndex < m_count ? m_words[AIndex] : nullptr;
}

QByteArray TSimpleParser::GetAsStr(int AIndex) const
{
    const char *p = GetAsPChar(AIndex);
    return p ? QByteArray(p) : QByteArray();
}

// Accepts either kind of quote, whatever Settings.QuoteChar is: 'it''s' becomes it's, and text
// behind the closing quote is dropped. The index is not checked, so it must be below WordCount().
// Writing in place works because w stays behind r.
void TSimpleParser::deQuote(int AIndex)
{
    char *s = m_words[AIndex];
    const char q = *s;
    if (q != '"' && q != '\'')
        return;
    char *r = s + 1;
    char *w = s;
    while (*r) {
        if (*r == q) {
            if (r[1] != q)
                break;
            ++r;
        }
        *w++ = *r++;
    }
    *w = 0;
}

void TSimpleParser::TrimInPlace(int AIndex)
{
    char *s = m_words[AIndex];
    while (*s == ' ')
        ++s;
    char *e = s + std::strlen(s);
    while (e > s && e[-1] == ' ')
        --e;
    *e = 0;
    m_words[AIndex] = s;
}

// Digits between optional spaces and an optional "-"; false for anything else, for a value out
// of [AMin, AMax] and for more than AMaxDigits digits.
bool TSimpleParser::ReadInteger(int AIndex, int AMaxDigits, int64_t AMin, int64_t AMax, int64_t &AValue)
{
    const char *p = m_words[AIndex];
    while (*p == ' ')
        ++p;
    const bool neg = *p == '-';
    if (neg)
        ++p;
    uint64_t v = 0;
    int digits = 0;
    // The largest magnitude allowed. AMin + 1 is negated first because -AMin itself would overflow
    // for the smallest int64_t; for int32_t this gives 2147483648.
    const uint64_t limit = neg ? uint64_t(-(AMin + 1)) + 1 : uint64_t(AMax);
    while (*p >= '0' && *p <= '9') {
        // Leading zeros count as digits, so an eleven-digit "00000000001" fails for a limit of 10.
        // With at most 19 digits v stays below 10^19, which fits uint64_t, so the product cannot
        // wrap before the range test.
        if (++digits > AMaxDigits)
            return false;
        v = v * 10 + uint64_t(*p - '0');
        if (v > limit)
            return false;
        ++p;
    }
    while (*p == ' ')
        ++p;
    if (*p)
        return false;
    AValue = neg ? int64_t(0 - v) : int64_t(v);
    return true;
}

int32_t TSimpleParser::GetAsInt(int AIndex)
{
    ConvertError = false;
    deQuote(AIndex);
    if (!*m_words[AIndex]) {
        ConvertError = true;
        return Settings.IntOnEmpty;
    }
    int64_t v = 0;
    if (!ReadInteger(AIndex, 10, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v)) {
        ConvertError = true;
        return Settings.IntOnError;
    }
    return int32_t(v);
}

int64_t TSimpleParser::GetAsInt64(int AIndex)
{
    ConvertError = false;
    deQuote(AIndex);
    if (!*m_words[AIndex]) {
        ConvertError = true;
        return Settings.IntOnEmpty;
    }
    int64_t v = 0;
    if (!ReadInteger(AIndex, 19, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), v)) {
        ConvertError = true;
        return Settings.IntOnError;
    }
    return v;
}

// The field's own separator is read without touching any program-wide format setting.
double TSimpleParser::GetAsFloat(int AIndex)
{
    ConvertError = false;
    deQuote(AIndex);
    QByteArray t(m_words[AIndex]);
    t = t.trimmed();
    if (t.isEmpty()) {
        ConvertError = true;
        return Settings.FloatOnEmpty;
    }
    // With ',' as separator "1,5" is read as 1.5, while "1.5" is an error rather than a second
    // accepted form.
    if (Settings.DecimalSeparator != '.') {
        if (t.contains('.')) {
            ConvertError = true;
            return Settings.FloatOnError;
        }
        t.replace(Settings.DecimalSeparator, '.');
    }
    const char *b = t.constData();
    // std::from_chars does not accept a leading plus sign.
    if (*b == '+')
        ++b;
    double v = 0;
    const auto res = std::from_chars(b, t.constData() + t.size(), v);
    // The whole text must be used up: "1.2.3" stops at the second point and counts as an error, as
    // does a value out of range.
    if (res.ec != std::errc() || res.ptr != t.constData() + t.size()) {
        ConvertError = true;
        return Settings.FloatOnError;
    }
    return v;
}

QDateTime TSimpleParser::GetDateByMask(int AIndex, const QByteArray &AMask, const QDateTime &AOnError,
                                       const QDateTime &AOnEmpty)
{
    ConvertError = false;
    deQuote(AIndex);
    // With TrimSpaces set Scan has already cut the spaces.
    if (!Settings.TrimSpaces)
        TrimInPlace(AIndex);
    const QByteArray text(m_words[AIndex]);
    if (text.isEmpty()) {
        ConvertError = true;
        return AOnEmpty;
    }
    QDateTime v;
    if (!ParseDateTimeByMask(text, AMask, v)) {
        ConvertError = true;
        // AOnError is returned only when RaiseExcept is off. An empty field gives AOnEmpty without
        // an exception in both cases.
        if (RaiseExcept)
            throw EConvertError(QStringLiteral("Invalid date/time (%1)").arg(QString::fromLatin1(text)));
        return AOnError;
    }
    return v;
}

QDateTime TSimpleParser::GetAsDate(int AIndex)
{
    return GetDateByMask(AIndex, Settings.DateFormat, Settings.DateOnError, Settings.DateOnEmpty);
}

QDateTime TSimpleParser::GetAsTime(int AIndex)
{
    return GetDateByMask(AIndex, Settings.TimeFormat, Settings.TimeOnError, Settings.TimeOnEmpty);
}

QDateTime TSimpleParser::GetAsDateTime(int AIndex)
{
    // Shares the defaults of plain dates, as the settings have no separate ones for date with
    // time.
    return GetDateByMask(AIndex, Settings.DateTimeFormat, Settings.DateOnError, Settings.DateOnEmpty);
}

// An empty line and the end of the file both return an empty array, so a caller tells them apart
// by asking the file. The returned line stays whole because Parse splits a copy.
QByteArray TSimpleParser::GetDelimString(QIODevice &AFile)
{
    QByteArray line = AFile.readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    if (!Settings.AnsiText)
        line = ToAnsi(FromOem(line));
    Parse(line);
    return line;
}

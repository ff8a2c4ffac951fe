#include "base/str_tokens.h"

#include "base/str_utils.h"
#include "ground/exceptions.h"

#include <limits>

namespace {

// The classic integer syntax: surrounding spaces, a sign, decimal digits or "$" / "0x"
// hexadecimal digits, nothing else.
bool parseInteger(const QString &text, int64_t minValue, int64_t maxValue, int64_t &value)
{
    const QString s = TrimControls(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s.at(i) == u'-' || s.at(i) == u'+'))
        negative = s.at(i++) == u'-';
    int base = 10;
    if (i < s.size() && s.at(i) == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s.at(i) == u'0' && (s.at(i + 1) == u'x' || s.at(i + 1) == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size())
        return false;
    const uint64_t limit = negative ? uint64_t(0) - uint64_t(minValue) : uint64_t(maxValue);
    uint64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return false;
        if (magnitude > (limit - d) / base)
            return false;
        magnitude = magnitude * base + d;
    }
    value = negative ? int64_t(uint64_t(0) - magnitude) : int64_t(magnitude);
    return true;
}

} // namespace

// ---- TTokenReader ----

void TTokenReader::Init(const QString &text, QChar delimiter)
{
    const qsizetype z = text.indexOf(QChar(u'\0'));
    m_text = z < 0 ? text : text.left(z);
    m_pos = 0;
    m_delimiter = delimiter;
}

bool TTokenReader::NextToken(QString &token, bool checkQuotes, QChar quoteChar)
{
    if (m_pos < 0)
        return false;
    const qsizetype n = m_text.size();
    qsizetype i = m_pos;
    while (i < n && m_text.at(i) == u' ')
        ++i;
    const qsizetype start = i;
    bool quoted = false;
    while (i < n) {
        const QChar c = m_text.at(i);
        if (checkQuotes && c == quoteChar)
            quoted = !quoted;
        else if (!quoted && c == m_delimiter)
            break;
        ++i;
    }
    qsizetype end = i;
    m_pos = i < n ? i + 1 : -1;
    while (end > start && m_text.at(end - 1) == u' ')
        --end;
    token = m_text.mid(start, end - start);
    return true;
}

int TTokenReader::NextInt(int defaultValue)
{
    QString token;
    int64_t value = 0;
    if (!NextStr(token) || !parseInteger(token, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value))
        return defaultValue;
    return int(value);
}

bool TTokenReader::NextBool(bool defaultValue)
{
    QString token;
    if (!NextStr(token))
        return defaultValue;
    if (token == u"1" || token == u"yes" || token == u"true")
        return true;
    if (token == u"0" || token == u"no" || token == u"false")
        return false;
    return defaultValue;
}

// ---- splitting in place ----

int SplitInPlace(QChar *text, QChar delimiter, std::span<QChar *> parts)
{
    if (!text || text->isNull())
        return 0;
    int count = 0;
    QChar *p = text;
    for (;;) {
        while (*p == u' ')
            ++p;
        if (size_t(count) >= parts.size())
            return -count;
        parts[count++] = p;
        QChar *q = p;
        QChar *afterLastNonSpace = p;
        while (!q->isNull() && *q != delimiter) {
            if (*q != u' ')
                afterLastNonSpace = q + 1;
            ++q;
        }
        const bool delimited = !q->isNull();
        if (afterLastNonSpace != q)
            *afterLastNonSpace = QChar(u'\0');
        if (!delimited)
            return count;
        *q = QChar(u'\0');
        if (size_t(count) >= parts.size())
            return -count;
        p = q + 1;
    }
}

// ---- lists and delimited texts ----

namespace {

template <typename List, typename ItemText>
QString joinItems(const List &list, QChar delimiter, const QString &prefix, int maxCount, int startIndex,
                  ItemText itemText)
{
    QString result;
    int taken = 0;
    for (qsizetype i = qMax(startIndex, 0); i < list.size(); ++i) {
        if (maxCount >= 1 && taken >= maxCount)
            break;
        if (taken > 0)
            result += delimiter;
        result += prefix;
        result += itemText(list.at(i));
        ++taken;
    }
    return result;
}

} // namespace

QString StringsToStr(const QStringList &strings, QChar delimiter, const QString &prefix, int maxCount, int startIndex)
{
    return joinItems(strings, delimiter, prefix, maxCount, startIndex, [](const QString &s) { return s; });
}

QString ListToStr(const TIntList &list, QChar delimiter, const QString &prefix, int maxCount, int startIndex)
{
    return joinItems(list, delimiter, prefix, maxCount, startIndex, [](int64_t v) { return QString::number(v); });
}

void StrToList(const QString &s, TIntList &list, QChar delimiter)
{
    list.clear();
    StrToListAppend(s, list, delimiter);
}

void StrToListAppend(const QString &s, TIntList &list, QChar delimiter)
{
    TTokenReader reader(s, delimiter);
    QString token;
    while (reader.NextStr(token)) {
        if (token.isEmpty())
            continue;
        int64_t value = 0;
        if (!parseInteger(token, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), value))
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(token));
        list.append(value);
    }
}

void StrToStrings(const QString &s, QStringList &strings, QChar delimiter, bool addEmpty)
{
    strings.clear();
    TTokenReader reader(s, delimiter);
    QString token;
    while (reader.NextStr(token)) {
        token = TrimControls(token);
        if (addEmpty || !token.isEmpty())
            strings.append(token);
    }
}

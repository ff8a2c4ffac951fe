#include "base/str_utils.h"

#include "base/exceptions.h"

#include <QDir>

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

// Length of a text that ends at its first zero byte, if it has one.
qsizetype zeroTerminatedLength(const QByteArray &s)
{
    const qsizetype z = s.indexOf('\0');
    return z < 0 ? s.size() : z;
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

// ---- joining ----

void AddToStr(QString &text, QChar separator, const QString &value)
{
    if (text.isEmpty()) {
        text = value;
        return;
    }
    text += separator;
    text += value;
}

void AddToStr(QString &text, const QString &separator, const QString &value)
{
    if (text.isEmpty()) {
        text = value;
        return;
    }
    text += separator;
    text += value;
}

void AddNotEmpty(QString &text, QChar separator, const QString &value)
{
    if (!value.isEmpty())
        AddToStr(text, separator, value);
}

void AddNotEmpty(QString &text, const QString &separator, const QString &value)
{
    if (!value.isEmpty())
        AddToStr(text, separator, value);
}

QString JoinNotEmptyW(const QString &a, const QString &sep, const QString &b)
{
    if (a.isEmpty())
        return b.isEmpty() ? a : b;
    if (b.isEmpty())
        return a;
    return a + sep + b;
}

void AddAnd(QString &cond, const QString &part)
{
    AddNotEmpty(cond, QStringLiteral(" and "), part);
}

void AddOr(QString &cond, const QString &part)
{
    AddNotEmpty(cond, QStringLiteral(" or "), part);
}

void Parenthesize(QString &s)
{
    if (!s.isEmpty())
        s = u'(' + s + u')';
}

void AddOrParenthesized(QString &cond, const QString &part)
{
    AddOr(cond, part);
    Parenthesize(cond);
}

// ---- character level ----

QString KeepChars(const QString &s, const QString &allowed)
{
    QString result;
    result.reserve(s.size());
    for (const QChar c : s)
        if (allowed.contains(c))
            result += c;
    return result;
}

QString TrimControls(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

QString TrimNbsp(const QString &s)
{
    auto blank = [](QChar c) { return c.unicode() <= 32 || c.unicode() == 160; };
    qsizetype b = 0, e = s.size();
    while (b < e && blank(s.at(b)))
        ++b;
    while (e > b && blank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

QString ReplaceCharByStr(const QString &s, QChar ch, const QString &replacement)
{
    QString result = s;
    return result.replace(ch, replacement);
}

QString CollapseChar(const QString &s, QChar ch)
{
    QString result;
    result.reserve(s.size());
    for (const QChar c : s)
        if (c != ch || !result.endsWith(ch))
            result += c;
    return result;
}

int CharPosFromW(const QString &s, QChar ch, int start)
{
    if (start < 1 || start > s.size())
        return 0;
    return int(s.indexOf(ch, start - 1) + 1);
}

QChar FirstCharDef(const QString &s, QChar defaultChar)
{
    return s.isEmpty() ? defaultChar : s.at(0);
}

bool IsDigitsOnly(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (!c.isDigit())
            return false;
    return true;
}

bool IsNumberInRange(const QByteArray &s, int aMin, int aMax)
{
    const qsizetype n = zeroTerminatedLength(s);
    if (n == 0)
        return false;
    int64_t value = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = s.at(i);
        if (c < '0' || c > '9')
            return false;
        // Past the upper bound the value stays out of range; keep it from overflowing.
        if (value <= aMax)
            value = value * 10 + (c - '0');
    }
    return value >= aMin && value <= aMax;
}

// ---- quoting and formatting ----

QString QuoteStrWith(const QString &s, QChar quoteChar)
{
    QString inner = s;
    inner.replace(quoteChar, QString(2, quoteChar));
    return quoteChar + inner + quoteChar;
}

QString IPToStr(uint32_t address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

bool TryStrToIP(const QByteArray &s, uint32_t &address)
{
    const qsizetype n = zeroTerminatedLength(s);
    qsizetype p = 0;
    uint32_t result = 0;
    for (int part = 0; part < 4; ++part) {
        uint32_t v = 0;
        while (p < n && s.at(p) >= '0' && s.at(p) <= '9') {
            v = v * 10 + uint32_t(s.at(p) - '0');
            if (v > 255)
                return false;
            ++p;
        }
        result = (result << 8) | v;
        if (part < 3) {
            if (p >= n || s.at(p) != '.')
                return false;
            ++p;
        }
    }
    address = result;
    return true;
}

QString ColorToRGBHex(uint32_t color)
{
    const uint32_t swapped = (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
    return QString::number(swapped, 16).toUpper().rightJustified(6, u'0');
}

// ---- names of persons ----

QString MakeFullName(const QString &lastName, const QString &firstName, const QString &secondName)
{
    QString result;
    AddNotEmpty(result, u' ', lastName);
    AddNotEmpty(result, u' ', firstName);
    AddNotEmpty(result, u' ', secondName);
    return result;
}

QString MakeShortName(const QString &lastName, const QString &firstName, const QString &secondName)
{
    QString initials;
    if (!firstName.isEmpty())
        initials += firstName.at(0) + QStringLiteral(".");
    if (!secondName.isEmpty())
        initials += secondName.at(0) + QStringLiteral(".");
    if (initials.isEmpty())
        return lastName;
    if (lastName.isEmpty())
        return initials;
    return lastName + u' ' + initials;
}

// ---- files and paths ----

QString AddPathDelimiter(const QString &path)
{
    if (path.isEmpty() || path.endsWith(u'/'))
        return path;
    return path + u'/';
}

QString MakeFileNameValid(const QString &name)
{
    static const QString special = QStringLiteral("\"*/:<>?\\|");
    QString result = name;
    for (QChar &c : result)
        if (special.contains(c))
            c = u'~';
    return result;
}

QString GetTempDir()
{
    return AddPathDelimiter(QDir::tempPath());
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

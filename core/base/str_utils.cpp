#include "base/str_utils.h"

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
    const qsizetype n = ZeroTerminatedLength(s);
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

// ---- quoting ----

QString QuoteStrWith(const QString &s, QChar quoteChar)
{
    QString inner = s;
    inner.replace(quoteChar, QString(2, quoteChar));
    return quoteChar + inner + quoteChar;
}

qsizetype ZeroTerminatedLength(const QByteArray &s)
{
    const qsizetype z = s.indexOf('\0');
    return z < 0 ? s.size() : z;
}

#include "base/in_words.h"

#include "ground/codepage.h"

#include <limits>

namespace {

// Every word carries its trailing space.
const char16_t *const kUnits[3][10] = {
    {u"", u"один ", u"два ", u"три ", u"четыре ", u"пять ", u"шесть ", u"семь ", u"восемь ", u"девять "},
    {u"", u"одна ", u"две ", u"три ", u"четыре ", u"пять ", u"шесть ", u"семь ", u"восемь ", u"девять "},
    {u"", u"одно ", u"два ", u"три ", u"четыре ", u"пять ", u"шесть ", u"семь ", u"восемь ", u"девять "},
};
const char16_t *const kTeens[10] = {u"десять ", u"одиннадцать ", u"двенадцать ", u"тринадцать ", u"четырнадцать ",
                                    u"пятнадцать ", u"шестнадцать ", u"семнадцать ", u"восемнадцать ", u"девятнадцать "};
const char16_t *const kTens[10] = {u"", u"", u"двадцать ", u"тридцать ", u"сорок ",
                                   u"пятьдесят ", u"шестьдесят ", u"семьдесят ", u"восемьдесят ", u"девяносто "};
const char16_t *const kHundreds[10] = {u"", u"сто ", u"двести ", u"триста ", u"четыреста ",
                                       u"пятьсот ", u"шестьсот ", u"семьсот ", u"восемьсот ", u"девятьсот "};

struct TGroupName
{
    const char16_t *abbreviated;
    const char16_t *forms[3];
};
// Index 1 = thousands ... 6 = quintillions.
const TGroupName kGroups[7] = {
    {u"", {u"", u"", u""}},
    {u"тыс. ", {u"тысяча ", u"тысячи ", u"тысяч "}},
    {u"млн. ", {u"миллион ", u"миллиона ", u"миллионов "}},
    {u"млрд. ", {u"миллиард ", u"миллиарда ", u"миллиардов "}},
    {u"трлн. ", {u"триллион ", u"триллиона ", u"триллионов "}},
    {u"квадр. ", {u"квадриллион ", u"квадриллиона ", u"квадриллионов "}},
    {u"квинт. ", {u"квинтиллион ", u"квинтиллиона ", u"квинтиллионов "}},
};

const char16_t *const kMonthsNominative[12] = {u"Январь", u"Февраль", u"Март", u"Апрель", u"Май", u"Июнь",
                                               u"Июль", u"Август", u"Сентябрь", u"Октябрь", u"Ноябрь", u"Декабрь"};
const char16_t *const kMonthsGenitive[12] = {u"января", u"февраля", u"марта", u"апреля", u"мая", u"июня",
                                             u"июля", u"августа", u"сентября", u"октября", u"ноября", u"декабря"};

struct TCurrencyWords
{
    const char16_t *abbreviated;
    const char16_t *forms[3];
    int gender;
};
const TCurrencyWords kRubles = {u"руб.", {u"рубль", u"рубля", u"рублей"}, nsMale};
const TCurrencyWords kKopecks = {u"коп.", {u"копейка", u"копейки", u"копеек"}, nsFemale};

// The noun form that follows a number written in digits.
int digitForm(uint64_t n)
{
    const uint64_t m = n % 100;
    if (m >= 10 && m <= 20)
        return rfmThird;
    const uint64_t u = n % 10;
    if (u == 1)
        return rfmFirst;
    if (u >= 2 && u <= 4)
        return rfmSecond;
    return rfmThird;
}

uint64_t divRoundHalfEven(uint64_t value, uint64_t divisor)
{
    const uint64_t q = value / divisor;
    const uint64_t r = value % divisor;
    if (r * 2 > divisor || (r * 2 == divisor && (q & 1)))
        return q + 1;
    return q;
}

QString amountWords(uint64_t n, int gender, bool abbreviatedGroups, int &form)
{
    QString s;
    // Amounts never reach the top of the 64-bit range: a currency holds at most 9.2e14 rubles.
    form = Q_NumToStr(int64_t(n), s, gender | (abbreviatedGroups ? nsShort : 0));
    return s;
}

// One part of an amount, the number by the format's low bits and the currency word, without a
// trailing space (the words of Q_NumToStr end with one, before the currency word).
QString partText(uint64_t n, int format, const TCurrencyWords &words, bool abbreviatedGroups, bool twoDigits)
{
    int form = rfmThird;
    const QString digits = twoDigits ? QString::number(n).rightJustified(2, u'0') : QString::number(n);
    switch (format & 3) {
    case nrShort:
        return amountWords(n, words.gender, abbreviatedGroups, form) + QString::fromUtf16(words.abbreviated);
    case nrNumShort:
        return digits + u' ' + QString::fromUtf16(words.abbreviated);
    case nrFull: {
        const QString text = amountWords(n, words.gender, abbreviatedGroups, form);
        return text + QString::fromUtf16(words.forms[form - 1]);
    }
    default: // nrNumFull
        return digits + u' ' + QString::fromUtf16(words.forms[digitForm(n) - 1]);
    }
}

QString upperFirst(QString s, qsizetype at = 0)
{
    if (at < s.size())
        s[at] = s.at(at).toUpper();
    return s;
}

QString finish(const QString &text, bool negative)
{
    if (text.isEmpty())
        return text;
    if (!negative)
        return upperFirst(text);
    return u'(' + upperFirst(text) + u')';
}

} // namespace

int Q_NumToStr(int64_t n, QString &s, int fmtFlags)
{
    const bool abbreviated = (fmtFlags & nsShort) != 0;
    if (n == 0) {
        s = QStringLiteral("ноль ");
        return rfmThird;
    }
    s.clear();
    if (n == std::numeric_limits<int64_t>::min()) {
        s = abbreviated
                ? QStringLiteral("минус девять квинт. двести двадцать три квадр. триста семьдесят два трлн. "
                                 "тридцать шесть млрд. восемьсот пятьдесят четыре млн. семьсот семьдесят пять тыс. "
                                 "восемьсот восемь ")
                : QStringLiteral("минус девять квинтиллионов двести двадцать три квадриллиона триста семьдесят два "
                                 "триллиона тридцать шесть миллиардов восемьсот пятьдесят четыре миллиона семьсот "
                                 "семьдесят пять тысяч восемьсот восемь ");
        return rfmThird;
    }
    if (n < 0) {
        s = QStringLiteral("минус ");
        n = -n;
    }
    int groups[7] = {};
    for (int g = 0; g < 7; ++g) {
        groups[g] = int(n % 1000);
        n /= 1000;
    }
    int result = rfmThird;
    for (int g = 6; g >= 0; --g) {
        const int v = groups[g];
        int form = rfmThird;
        if (v == 0)
            continue;
        const int h = v / 100, t = v / 10 % 10, u = v % 10;
        if (h > 0)
            s += QString::fromUtf16(kHundreds[h]);
        if (t == 1) {
            s += QString::fromUtf16(kTeens[u]);
        } else {
            if (u == 1)
                form = rfmFirst;
            else if (u >= 2 && u <= 4)
                form = rfmSecond;
            if (t > 1)
                s += QString::fromUtf16(kTens[t]);
            if (u > 0) {
                const int gender = g == 0 ? (fmtFlags & 3) : g == 1 ? nsFemale : nsMale;
                s += gender == 0 ? QStringLiteral("#### ") : QString::fromUtf16(kUnits[gender - 1][u]);
            }
        }
        if (g >= 1)
            s += QString::fromUtf16(abbreviated ? kGroups[g].abbreviated : kGroups[g].forms[form - 1]);
        else
            result = form;
    }
    return result;
}

QString Q_NumToRub(int64_t v, int rubFormat, int copFormat)
{
    const bool negative = v < 0;
    const uint64_t a = negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    const bool noRubles = (rubFormat & nrNone) != 0;
    const bool noKopecks = (copFormat & nrNone) != 0;

    if (noRubles && noKopecks) {
        const uint64_t cents = (a + 50) / 100;
        const QString text = QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QChar(u'0'));
        return negative ? u'(' + text + u')' : text;
    }
    if (noRubles) {
        const uint64_t k = divRoundHalfEven(a, 100);
        return finish(partText(k, copFormat, kKopecks, (copFormat & nrShTriad) != 0, false), negative);
    }
    if (noKopecks) {
        const uint64_t r = divRoundHalfEven(a, 10000);
        if (r == 0)
            return QString();
        return finish(partText(r, rubFormat, kRubles, (rubFormat & nrShTriad) != 0, false), negative);
    }
    uint64_t r = a / 10000;
    uint64_t k = divRoundHalfEven(a % 10000, 100);
    // 0.995 rubles and more round up to a whole ruble, not to "100 kopecks".
    if (k == 100) {
        ++r;
        k = 0;
    }
    QString text;
    if (r > 0)
        text = partText(r, rubFormat, kRubles, (rubFormat & nrShTriad) != 0, false) + u' ';
    text += partText(k, copFormat, kKopecks, false, true);
    return finish(text, negative);
}

QString Q_GetDateStr(const QDate &date)
{
    if (!date.isValid())
        return QString();
    return QStringLiteral("%1 %2 %3 г.")
        .arg(date.day())
        .arg(QString::fromUtf16(kMonthsGenitive[date.month() - 1]))
        .arg(date.year(), 4, 10, QChar(u'0'));
}

QString Q_GetMonthStr(const QDate &date)
{
    if (!date.isValid())
        return QString();
    return QStringLiteral("%1 %2 г.")
        .arg(QString::fromUtf16(kMonthsNominative[date.month() - 1]))
        .arg(date.year(), 4, 10, QChar(u'0'));
}

namespace {

int replaceFirst(QString &s, const QString &findString, const QString &replaceString, int startPos,
                 Qt::CaseSensitivity cs)
{
    if (findString.isEmpty())
        return 0;
    const qsizetype from = startPos < 1 ? 0 : startPos - 1;
    if (from >= s.size())
        return 0;
    // Case-insensitive matching goes character by character, so the match is as long as
    // FindString in S too.
    const qsizetype p = s.indexOf(findString, from, cs);
    if (p < 0)
        return 0;
    s.replace(p, findString.size(), replaceString);
    return int(p + 1);
}

} // namespace

int Q_ReplaceFirstStr(QString &s, const QString &findString, const QString &replaceString, int startPos)
{
    return replaceFirst(s, findString, replaceString, startPos, Qt::CaseSensitive);
}

int Q_ReplaceFirstText(QString &s, const QString &findString, const QString &replaceString, int startPos)
{
    return replaceFirst(s, findString, replaceString, startPos, Qt::CaseInsensitive);
}

int DeleteSubTextA(QByteArray &s, const QByteArray &subText)
{
    if (subText.isEmpty())
        return 0;
    // CP1251 has one byte per character: positions in the wide form are positions in S.
    QString wide = FromAnsi(s);
    const QString sub = FromAnsi(subText);
    int count = 0;
    qsizetype p = 0;
    while ((p = wide.indexOf(sub, p, Qt::CaseInsensitive)) >= 0) {
        wide.remove(p, sub.size());
        s.remove(p, subText.size());
        ++count;
    }
    return count;
}

int ReplaceAllChar(QString &s, QChar oldChar, QChar newChar)
{
    int count = 0;
    for (QChar &c : s)
        if (c == oldChar) {
            c = newChar;
            ++count;
        }
    return count;
}

void ReplaceCharRuns(QString &s, const TCharSet &charSet, QChar newChar)
{
    QString result;
    result.reserve(s.size());
    bool inRun = false;
    for (const QChar c : s) {
        if (c.unicode() <= 255 && charSet.test(c.unicode())) {
            if (!inRun)
                result += newChar;
            inRun = true;
        } else {
            result += c;
            inRun = false;
        }
    }
    s = result;
}

void LeaveOnlyChars(QString &s, const TCharSet &charSet)
{
    QString result;
    result.reserve(s.size());
    for (const QChar c : s)
        if (c.unicode() <= 255 && charSet.test(c.unicode()))
            result += c;
    s = result;
}

QByteArray CopyTail(const QByteArray &s, int index)
{
    return s.mid(index < 1 ? 0 : index - 1);
}

QByteArray CopyHead(const QByteArray &s, int count)
{
    return count <= 0 ? QByteArray() : s.left(count);
}

int CountCharA(const QByteArray &s, char ch)
{
    return int(s.count(ch));
}

int CountChar(const QString &s, QChar ch)
{
    return int(s.count(ch));
}

QByteArray IntToStrFixed(uint32_t value, int digits)
{
    if (digits <= 0)
        return QByteArray();
    const QByteArray text = QByteArray::number(value);
    if (text.size() >= digits)
        return text.right(digits);
    return QByteArray(digits - text.size(), '0') + text;
}

int DivMod10(int &n)
{
    const int remainder = n % 10;
    n /= 10;
    return remainder;
}

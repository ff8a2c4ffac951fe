/*
 * Writes numbers and amounts of money in Russian words or digits, and adds date texts and small
 * string helpers. An amount is first split into a sign and an unsigned magnitude, then rounded,
 * and only then written; the words come from Q_NumToStr and the noun's form from
 * GetNumDeclination. Q_NumToRub follows its own path and puts negatives in brackets, while
 * FormatMoney and FormatMoneyEx share TMoneyAmount and write a minus. The helpers that take a
 * start position count from one.
 */
#include "base/in_words.h"

#include "ground/codepage.h"
#include "ground/exceptions.h"
#include "base/phisical_fields.h"
#include "base/wide_format.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

// Every word carries its trailing space.
const char16_t *const kUnits[3][10] = {
    {u"", u"один ", u"два ", u"три ", u"четыре ", u"пять ", u"шесть ", u"семь ", u"восемь ", u"девять "},
    {u"", u"одна ", u"две ", u"три ", u"четыре ", u"пять ", u"шесть ", u"семь ", u"восемь ", u"девять "},
    {u"", u"одно ", u"два ", u"три ", u"четыре ", u"пять ", u"шесть ", u"семь ", u"восемь ", u"девять "},
};
// Indexed by the units digit when the tens digit is 1, so 13 reads entry 3.
const char16_t *const kTeens[10] = {u"десять ", u"одиннадцать ", u"двенадцать ", u"тринадцать ", u"четырнадцать ",
                                    u"пятнадцать ", u"шестнадцать ", u"семнадцать ", u"восемнадцать ", u"девятнадцать "};
// Entries 0 and 1 are empty: a zero tens digit has no word, and a tens digit of 1 is handled by
// kTeens.
const char16_t *const kTens[10] = {u"", u"", u"двадцать ", u"тридцать ", u"сорок ",
                                   u"пятьдесят ", u"шестьдесят ", u"семьдесят ", u"восемьдесят ", u"девяносто "};
const char16_t *const kHundreds[10] = {u"", u"сто ", u"двести ", u"триста ", u"четыреста ",
                                       u"пятьсот ", u"шестьсот ", u"семьсот ", u"восемьсот ", u"девятьсот "};

// The forms stand in the order used after 1, after 2 to 4, and after the rest, and are read with
// an rfm value less one. This is not the order of the currency words' Forms, which begin with the
// form used after zero.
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

// Nominative and capitalised, for a month that opens the text; the genitive table below is for a
// month that follows a day number.
const char16_t *const kMonthsNominative[12] = {u"Январь", u"Февраль", u"Март", u"Апрель", u"Май", u"Июнь",
                                               u"Июль", u"Август", u"Сентябрь", u"Октябрь", u"Ноябрь", u"Декабрь"};
const char16_t *const kMonthsGenitive[12] = {u"января", u"февраля", u"марта", u"апреля", u"мая", u"июня",
                                             u"июля", u"августа", u"сентября", u"октября", u"ноября", u"декабря"};

// Q_NumToRub's currency: the ruble and the kopeck.
const TCurrencyUnitWords &rubles()
{
    // Built on the first call and kept, so the returned reference stays valid. Forms are in the
    // order that GetNumDeclination indexes: zero, one, two.
    static const TCurrencyUnitWords w{nsMale, {QStringLiteral("рублей"), QStringLiteral("рубль"), QStringLiteral("рубля")}, QStringLiteral("руб.")};
    return w;
}
const TCurrencyUnitWords &kopecks()
{
    static const TCurrencyUnitWords w{nsFemale, {QStringLiteral("копеек"), QStringLiteral("копейка"), QStringLiteral("копейки")}, QStringLiteral("коп.")};
    return w;
}

// The two modes differ only on an exact half: Q_NumToRub passes HalfEven, moneyAmount passes
// HalfAwayFromZero.
enum class TRounding { HalfEven, HalfAwayFromZero };

uint64_t divRound(uint64_t value, uint64_t divisor, TRounding rounding)
{
    const uint64_t q = value / divisor;
    const uint64_t r = value % divisor;
    // With divisor 100, the value 250 leaves q = 2 and r = 50, an exact half: HalfEven keeps the
    // even 2, HalfAwayFromZero gives 3. For 350 both give 4, because q = 3 is odd.
    if (r * 2 > divisor || (r * 2 == divisor && (rounding == TRounding::HalfAwayFromZero || (q & 1))))
        return q + 1;
    return q;
}

// One unit of an amount: the number in words (every word followed by a blank) or in digits
// and a blank, then the unit's full name in the number's form or its short name.
QString moneyPart(uint64_t n, int format, const TCurrencyUnitWords &unit, bool abbreviatedGroups, bool twoDigits)
{
    QString text;
    if (format & nrFull) {
        // Amounts never reach the top of the 64-bit range: a Currency holds at most 9.2e14 units.
        Q_NumToStr(int64_t(n), text, unit.Gender | (abbreviatedGroups ? nsShort : 0));
    } else {
        // With twoDigits, 5 becomes "05"; numbers of two or more digits are unchanged.
        text = (twoDigits ? QString::number(n).rightJustified(2, u'0') : QString::number(n)) + u' ';
    }
    return text + ((format & nrNumShort) ? unit.Short : unit.Forms[GetNumDeclination(int64_t(n))]);
}

QString upperFirst(QString s, qsizetype at = 0)
{
    if (at < s.size())
        s[at] = s.at(at).toUpper();
    return s;
}

// Capitalises before adding the brackets, since afterwards the first character would be the
// bracket and not a letter. Text that starts with a digit keeps its look.
QString finish(const QString &text, bool negative)
{
    if (text.isEmpty())
        return text;
    if (!negative)
        return upperFirst(text);
    return u'(' + upperFirst(text) + u')';
}

} // namespace

// Cuts the number into groups of three digits and writes them from the highest down, skipping
// empty ones. The result tells which form a noun after the number needs: 21 gives rfmFirst, 22
// rfmSecond, 25 rfmThird. The text ends with a blank, so the caller can append the noun directly
// or chop the blank off.
int Q_NumToStr(int64_t n, QString &s, int fmtFlags)
{
    const bool abbreviated = (fmtFlags & nsShort) != 0;
    if (n == 0) {
        s = QStringLiteral("ноль ");
        return rfmThird;
    }
    s.clear();
    // The lowest 64-bit value has no positive counterpart, so the negation below would overflow;
    // its words are written out instead.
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
    // Seven groups hold 21 digits, enough for the 19 digits of the largest 64-bit value. Group 0
    // is the units, group 1 the thousands.
    int groups[7] = {};
    for (int g = 0; g < 7; ++g) {
        groups[g] = int(n % 1000);
        n /= 1000;
    }
    // Stays rfmThird when the units group is zero: 1000 takes the same noun form as 5.
    int result = rfmThird;
    for (int g = 6; g >= 0; --g) {
        const int v = groups[g];
        int form = rfmThird;
        if (v == 0)
            continue;
        const int h = v / 100, t = v / 10 % 10, u = v % 10;
        if (h > 0)
            s += QString::fromUtf16(kHundreds[h]);
        // 10 to 19 are single words and keep rfmThird, so 11 and 12 do not take the forms of 1 and
        // 2.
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
                // The caller's gender applies to the last group only: thousands are feminine in
                // Russian and the higher groups masculine. With nsFemale, 2002 therefore uses the
                // feminine "two" twice. If the caller gives no gender, a marker stands in place of
                // the units word of the last group.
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

// The value counts ten-thousandths of a ruble, so 1234500 is 123 rubles 45 kopecks. An nrNone flag
// removes its unit: without rubles the whole amount is given in kopecks, without kopecks it is
// rounded to rubles, and without both it becomes a plain decimal number.
QString Q_NumToRub(int64_t v, int rubFormat, int copFormat)
{
    const bool negative = v < 0;
    // Subtracting in unsigned arithmetic gives the right magnitude even for the lowest 64-bit
    // value, where negating v would overflow.
    const uint64_t a = negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    const bool noRubles = (rubFormat & nrNone) != 0;
    const bool noKopecks = (copFormat & nrNone) != 0;

    if (noRubles && noKopecks) {
        // Adding 50 before the division rounds halves up: 12345650 gives 123457, written
        // "1234.57". The branches below round halves to even instead.
        const uint64_t cents = (a + 50) / 100;
        const QString text = QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QChar(u'0'));
        return negative ? u'(' + text + u')' : text;
    }
    if (noRubles) {
        const uint64_t k = divRound(a, 100, TRounding::HalfEven);
        return finish(moneyPart(k, copFormat, kopecks(), (copFormat & nrShTriad) != 0, false), negative);
    }
    if (noKopecks) {
        const uint64_t r = divRound(a, 10000, TRounding::HalfEven);
        // An amount that rounds to no rubles gives an empty text. Exactly half a ruble, 5000, is a
        // tie that goes to the even 0 and ends here; 15000 goes to 2.
        if (r == 0)
            return QString();
        return finish(moneyPart(r, rubFormat, rubles(), (rubFormat & nrShTriad) != 0, false), negative);
    }
    uint64_t r = a / 10000;
    // Only the remainder below one ruble is rounded here, so the result can be 100 but not more.
    // For 19950 it is 9950 / 100, a tie at the odd 99, which gives 100; the amount then becomes 2
    // rubles 0 kopecks.
    uint64_t k = divRound(a % 10000, 100, TRounding::HalfEven);
    // 0.995 rubles and more round up to a whole ruble, not to "100 kopecks".
    if (k == 100) {
        ++r;
        k = 0;
    }
    QString text;
    // Zero rubles are left out, while the kopecks are written even when they are zero.
    if (r > 0)
        text = moneyPart(r, rubFormat, rubles(), (rubFormat & nrShTriad) != 0, false) + u' ';
    text += moneyPart(k, copFormat, kopecks(), false, true);
    return finish(text, negative);
}

// The last two digits decide, because 11 to 14 differ from 1 to 4: 111 leaves 11 and gives ndZero,
// while 121 leaves 21, then 1, and gives ndOne.
TNumDeclination GetNumDeclination(int64_t Num)
{
    int64_t r = Num % 100; // negative for a negative count: ndZero
    if (r > 20)
        r %= 10;
    if (r == 1)
        return ndOne;
    if (r >= 2 && r <= 4)
        return ndTwo;
    return ndZero;
}

QString FormatPlural(const QString &Fmt, int64_t Count, const QString &ZeroForm, const QString &OneForm,
                     const QString &TwoForm)
{
    return FormatPlural(Fmt, Count, {ZeroForm, OneForm, TwoForm});
}

QString FormatPlural(const QString &Fmt, int64_t Count, const std::array<QString, 3> &Forms)
{
    // The count is the first value and the chosen word the second. Forms must be ordered zero,
    // one, two, since the declination is used directly as the index.
    return FormatWide(Fmt, {QVariant::fromValue<qint64>(Count), Forms[GetNumDeclination(Count)]});
}

// The texts for 0 and 1 are returned as they stand, without formatting. Other counts go through
// Fmt, so 21 still uses OneForm there.
QString FormatCountText(int64_t Count, const QString &TextFor0, const QString &TextFor1, const QString &Fmt,
                        const QString &ZeroForm, const QString &OneForm, const QString &TwoForm)
{
    if (Count == 0)
        return TextFor0;
    if (Count == 1)
        return TextFor1;
    return FormatPlural(Fmt, Count, ZeroForm, OneForm, TwoForm);
}

int CurrencyGender(const QString &Rod)
{
    // The comparison is exact: lower-case letters, an empty text and anything else give nsMiddle.
    if (Rod == QLatin1String("M"))
        return nsMale;
    if (Rod == QLatin1String("F"))
        return nsFemale;
    return nsMiddle;
}

namespace {

// An amount as its sign and its magnitude rounded, halves away from zero, to hundredths and to
// whole units, both taken from the exact decimal.
struct TMoneyAmount
{
    // Set from the value before rounding, so -0.001 is negative with zero hundredths. The
    // formatters therefore also test the rounded number before they write a minus.
    bool Negative = false;
    uint64_t Hundredths = 0;
    // Rounded from the full value and not from Hundredths: 1.496 has 150 hundredths but 1 unit,
    // where rounding 1.50 once more would give 2.
    uint64_t Units = 0;
};

TMoneyAmount moneyAmount(Currency value)
{
    TMoneyAmount m;
    m.Negative = value.Value < 0;
    const uint64_t a = m.Negative ? uint64_t(0) - uint64_t(value.Value) : uint64_t(value.Value);
    m.Hundredths = divRound(a, 100, TRounding::HalfAwayFromZero);
    m.Units = divRound(a, 10000, TRounding::HalfAwayFromZero);
    return m;
}

// Rounds the digits of a decimal text ("123.4567", no sign, no exponent) to Scale decimals,
// halves away from zero. Saturates far beyond any amount of money.
uint64_t roundDecimalDigits(const QString &digits, int scale)
{
    const qsizetype point = digits.indexOf(u'.');
    const QString whole = point < 0 ? digits : digits.left(point);
    const QString frac = point < 0 ? QString() : digits.mid(point + 1);
    uint64_t n = 0;
    const auto push = [&n](QChar c) {
        const uint64_t d = uint64_t(c.unicode() - u'0');
        // Tests before multiplying whether another digit still fits, and otherwise sticks at the
        // maximum instead of wrapping round to a small number.
        n = n > (std::numeric_limits<uint64_t>::max() - d) / 10 ? std::numeric_limits<uint64_t>::max() : n * 10 + d;
    };
    for (const QChar c : whole)
        push(c);
    // Missing decimals count as zeros, so "1.5" at scale 2 gives 150.
    for (int i = 0; i < scale; ++i)
        push(i < frac.size() ? frac[i] : QChar(u'0'));
    // The first dropped digit is enough to decide, since later digits cannot bring a 5 below the
    // half. "1.005" at scale 2 collects 100, sees the 5 and gives 101. The saturated value is not
    // increased, which would wrap to zero.
    if (scale < frac.size() && frac[scale] >= u'5' && n != std::numeric_limits<uint64_t>::max())
        ++n;
    return n;
}

TMoneyAmount moneyAmount(double value)
{
    TMoneyAmount m;
    // Infinity and not-a-number become a zero amount without a sign.
    if (!std::isfinite(value))
        return m;
    m.Negative = value < 0;
    // The shortest text that reads back as the same double gives the decimal a person would write.
    // 1.005 is stored slightly below its decimal value, so rounding the binary number could give
    // 1.00; from the text it gives 1.01.
    const QString digits = QString::number(std::fabs(value), 'f', QLocale::FloatingPointShortest);
    m.Hundredths = roundDecimalDigits(digits, 2);
    m.Units = roundDecimalDigits(digits, 0);
    return m;
}

// The one minus sign of a negative amount goes before its first number.
QString withSign(const QString &text, bool negative, int format)
{
    if (!negative)
        return text;
    return ((format & nrFull) ? QStringLiteral("минус ") : QStringLiteral("-")) + text;
}

QString formatMoney(const TMoneyAmount &m, const TCurrencyWords *words, int majFormat, int minFormat)
{
    // Without currency words there are no unit names to write, so both formats are dropped and the
    // plain decimal form is used.
    if (!words)
        majFormat = minFormat = nrNone;
    if (majFormat == nrNone && minFormat == nrNone) {
        const QString text = QStringLiteral("%1.%2").arg(m.Hundredths / 100).arg(m.Hundredths % 100, 2, 10, QChar(u'0'));
        return m.Negative && m.Hundredths != 0 ? u'-' + text : text;
    }
    // With the major part turned off the whole amount is counted in minor units: 12.34 gives 1234
    // of them.
    if (majFormat == nrNone)
        return withSign(moneyPart(m.Hundredths, minFormat, words->Minor, (minFormat & nrShTriad) != 0, true),
                        m.Negative && m.Hundredths != 0, minFormat);
    if (minFormat == nrNone)
        return withSign(moneyPart(m.Units, majFormat, words->Major, (majFormat & nrShTriad) != 0, false),
                        m.Negative && m.Units != 0, majFormat);
    const uint64_t w = m.Hundredths / 100;
    const uint64_t c = m.Hundredths % 100;
    const bool negative = m.Negative && m.Hundredths != 0;
    const QString minor = moneyPart(c, minFormat, words->Minor, (minFormat & nrShTriad) != 0, true);
    // A zero major part is left out, so the minus moves to the minor part: -0.05 in digits starts
    // with "-05".
    if (w == 0)
        return withSign(minor, negative, minFormat);
    return withSign(moneyPart(w, majFormat, words->Major, (majFormat & nrShTriad) != 0, false), negative, majFormat)
           + u' ' + minor;
}

QString numberWords(uint64_t n, int gender, bool abbreviated, bool negative)
{
    QString text;
    Q_NumToStr(int64_t(n), text, gender | (abbreviated ? nsShort : 0));
    // Removes the blank that Q_NumToStr leaves at the end, so that spacing is up to the format
    // text.
    text.chop(1);
    return negative ? QStringLiteral("минус ") + text : text;
}

// Replaces letters of the format. X is the major part in digits, y the minor part, Y the same in
// two digits, and YY the whole amount in hundredths. A and B spell the major and minor parts, BB
// the whole amount in hundredths; lower case shortens the group names. J and K are the unit names
// in the form the number needs, j and k the short names. 12.05 with "X,Y" gives "12,05", and with
// "YY" gives "1205".
QString formatMoneyEx(const TMoneyAmount &m, const QString &code, const std::function<const TCurrencyWords *()> &lookup,
                      const QString &fmt)
{
    const uint64_t a = m.Hundredths, w = a / 100, c = a % 100;
    const bool negative = m.Negative && a != 0;
    // The minor part carries the sign only when no major part shows it.
    const bool wNeg = negative && w != 0, cNeg = negative && w == 0;
    const QString minus = QStringLiteral("-");
    const TCurrencyWords *words = nullptr;
    // Looks the currency up at the first letter that needs its words and keeps the result for the
    // rest. A format with digits only neither calls lookup nor fails on an unknown currency.
    const auto names = [&]() -> const TCurrencyWords & {
        if (!words) {
            words = lookup ? lookup() : nullptr;
            if (!words)
                throw Exception(QStringLiteral("Указанная валюта '%1' не найдена").arg(code));
        }
        return *words;
    };
    QString out;
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        const QChar ch = fmt[i];
        // Doubled letters must be tested before single ones; otherwise "YY" would print the minor
        // part twice. The extra increment in those branches passes the second letter, so "YYY" is
        // read as YY and then Y.
        const bool doubled = i + 1 < fmt.size() && fmt[i + 1] == ch;
        if (doubled && ch == u'Y') {
            out += (negative ? minus : QString()) + QString::number(a);
            ++i;
        } else if (doubled && (ch == u'B' || ch == u'b')) {
            out += numberWords(a, names().Minor.Gender, ch == u'b', negative);
            ++i;
        } else if (ch == u'X') {
            out += (wNeg ? minus : QString()) + QString::number(w);
        } else if (ch == u'y') {
            out += (cNeg ? minus : QString()) + QString::number(c);
        } else if (ch == u'Y') {
            out += (cNeg ? minus : QString()) + QString::number(c).rightJustified(2, u'0');
        } else if (ch == u'A' || ch == u'a') {
            out += numberWords(w, names().Major.Gender, ch == u'a', wNeg);
        } else if (ch == u'B' || ch == u'b') {
            out += numberWords(c, names().Minor.Gender, ch == u'b', cNeg);
        } else if (ch == u'J') {
            out += names().Major.Forms[GetNumDeclination(int64_t(w))];
        } else if (ch == u'j') {
            out += names().Major.Short;
        } else if (ch == u'K') {
            out += names().Minor.Forms[GetNumDeclination(int64_t(c))];
        } else if (ch == u'k') {
            out += names().Minor.Short;
        } else {
            // Other characters are copied as they are. The format has no escape, so the letters
            // above cannot appear in it as plain text.
            out += ch;
        }
    }
    return out;
}

} // namespace

QString FormatMoney(Currency Value, const TCurrencyWords *Words, int MajFormat, int MinFormat)
{
    return formatMoney(moneyAmount(Value), Words, MajFormat, MinFormat);
}

QString FormatMoney(double Value, const TCurrencyWords *Words, int MajFormat, int MinFormat)
{
    return formatMoney(moneyAmount(Value), Words, MajFormat, MinFormat);
}

QString FormatMoneyEx(Currency Value, const QString &CurrencyCode, const std::function<const TCurrencyWords *()> &Words,
                      const QString &Fmt)
{
    return formatMoneyEx(moneyAmount(Value), CurrencyCode, Words, Fmt);
}

QString FormatMoneyEx(double Value, const QString &CurrencyCode, const std::function<const TCurrencyWords *()> &Words,
                      const QString &Fmt)
{
    return formatMoneyEx(moneyAmount(Value), CurrencyCode, Words, Fmt);
}

QString Q_GetDateStr(const QDate &date)
{
    if (!date.isValid())
        return QString();
    // The day has no leading zero and the year is filled to four digits. The month index is within
    // the table because an invalid date has already returned.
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

// Returns the position of the match counted from one, which leaves 0 free to mean that nothing was
// replaced. For "abcabc", searching "abc" from position 2 starts at index 1, finds index 3 and
// returns 4. A start below 1 means the beginning.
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
        // Both forms are cut at the same place to keep their positions in step; otherwise the next
        // match would remove the wrong bytes. The search goes on from the cut and does not look
        // back: deleting "ab" from "aabb" leaves "ab" and returns 1.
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
            // Counts matches, not real changes, so equal old and new characters still give the
            // number found.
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
        // Codes above 255 are treated as outside the set, and the test on the left keeps them from
        // being used as an index into it. With a comma and a blank in the set and "-" as the new
        // character, "a, b" becomes "a-b".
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

// Characters with codes above 255 are dropped whatever the set holds. That includes Cyrillic
// letters, whose Unicode codes lie beyond it.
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
    // The index counts from one: 3 on "abcd" gives "cd". Below 1 it gives the whole text, past the
    // end an empty one.
    return s.mid(index < 1 ? 0 : index - 1);
}

QByteArray CopyHead(const QByteArray &s, int count)
{
    // A count beyond the length gives the whole text.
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

// Gives exactly the asked number of digits: 7 in three digits is "007", while 12345 loses its high
// digits and becomes "345".
QByteArray IntToStrFixed(uint32_t value, int digits)
{
    if (digits <= 0)
        return QByteArray();
    const QByteArray text = QByteArray::number(value);
    if (text.size() >= digits)
        return text.right(digits);
    return QByteArray(digits - text.size(), '0') + text;
}

// Takes the last digit off n and returns it: 27 returns 7 and leaves 2. The remainder must be read
// before n is divided. For a negative n the digit is negative too: -27 returns -7 and leaves -2.
int DivMod10(int &n)
{
    const int remainder = n % 10;
    n /= 10;
    return remainder;
}

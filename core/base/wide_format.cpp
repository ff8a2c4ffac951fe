/*
 * Turns a format text and a list of QVariant values into a string in one pass over the text. Run
 * copies plain characters and hands each specifier to formatOne, which parses index, alignment,
 * width, precision and type in that order and then converts the value. Values come through
 * takeArg, which reads at the shared position m_next and moves it on, so an index in one specifier
 * also decides where the next one reads. Any mismatch ends the run with an EConvertError.
 */
#include "base/wide_format.h"

#include "ground/codepage.h"
#include "ground/exceptions.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A width or precision above this comes from a broken format text, not from a layout need;
// honouring it would only exhaust memory.
constexpr qint64 kMaxFieldSize = 1 << 20;

enum class TArgKind { None, Int32, UInt32, Int64, UInt64, Float, Char, String, Pointer };

// Sorts by the stored type alone and converts nothing, so a QString holding digits is a String and
// does not count as a number. No conversion accepts None, which is how a bool or an empty QVariant
// ends in an error.
TArgKind kindOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
        return TArgKind::Int32;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return TArgKind::UInt32;
    case QMetaType::LongLong:
    case QMetaType::Long:
        return TArgKind::Int64;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return TArgKind::UInt64;
    case QMetaType::Double:
    case QMetaType::Float:
        return TArgKind::Float;
    case QMetaType::QChar:
    case QMetaType::Char:
        return TArgKind::Char;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return TArgKind::String;
    case QMetaType::VoidStar:
        return TArgKind::Pointer;
    default:
        return TArgKind::None;
    }
}

bool isInteger(TArgKind k)
{
    return k == TArgKind::Int32 || k == TArgKind::UInt32 || k == TArgKind::Int64 || k == TArgKind::UInt64;
}

class TFormatter
{
public:
    TFormatter(const QString &format, const TFormatArgs &args) : m_format(format), m_args(args) {}

    QString Run()
    {
        QString out;
        out.reserve(m_format.size());
        qsizetype i = 0;
        const qsizetype n = m_format.size();
        while (i < n) {
            const QChar c = m_format.at(i++);
            if (c != u'%') {
                out.append(c);
                continue;
            }
            // A single % at the end of the text has no type letter after it and is an error; %%
            // gives one percent sign and takes no value.
            if (i >= n)
                invalid();
            if (m_format.at(i) == u'%') {
                out.append(u'%');
                ++i;
                continue;
            }
            formatOne(i, out);
        }
        return out;
    }

private:
    [[noreturn]] void invalid() const
    {
        throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(m_format));
    }
    [[noreturn]] void missing() const
    {
        throw EConvertError(QStringLiteral("No argument for format '%1'").arg(m_format));
    }

    const QVariant &takeArg()
    {
        // Negative positions are tested too, because an index taken through "*:" may be any int.
        // An index outside the list is accepted where it is set and fails here, when a value is
        // asked for.
        if (m_next < 0 || m_next >= m_args.size())
            missing();
        return m_args.at(m_next++);
    }

    // Digits, or "*" taking an integer value from the list; none when neither is there.
    std::optional<qint64> readNumber(qsizetype &i)
    {
        const qsizetype n = m_format.size();
        if (i < n && m_format.at(i) == u'*') {
            ++i;
            const QVariant &v = takeArg();
            if (kindOf(v) != TArgKind::Int32)
                invalid();
            return v.toInt();
        }
        if (i >= n || !isAsciiDigit(m_format.at(i)))
            return std::nullopt;
        qint64 value = 0;
        while (i < n && isAsciiDigit(m_format.at(i))) {
            value = value * 10 + (m_format.at(i).unicode() - u'0');
            // Checked after every digit, so value cannot pass ten times the limit plus nine and a
            // long run of digits cannot overflow it.
            if (value > kMaxFieldSize)
                invalid();
            ++i;
        }
        return value;
    }

    static bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

    void formatOne(qsizetype &i, QString &out)
    {
        const qsizetype n = m_format.size();
        // "%index:" - looked for first, since the number before ":" is not a width.
        {
            // j looks ahead without moving i: in "%12d" no colon follows the digits, so i still
            // stands on the 1 and the same digits are read again as the width.
            qsizetype j = i;
            while (j < n && isAsciiDigit(m_format.at(j)))
                ++j;
            if (j > i && j < n && m_format.at(j) == u':') {
                // An index too long for an integer must not read as value 0.
                bool ok = false;
                // Sets the position for this value and those after it: "%1:s %s" reads values 1
                // and 2, counted from 0, and "%0:s %0:s" reads the first value twice.
                m_next = m_format.mid(i, j - i).toInt(&ok);
                if (!ok)
                    invalid();
                i = j + 1;
            } else if (j == i && j + 1 < n && m_format.at(j) == u'*' && m_format.at(j + 1) == u':') {
                ++i;
                const QVariant &v = takeArg();
                if (kindOf(v) != TArgKind::Int32)
                    invalid();
                // The star takes its index from the current position and then jumps there: with
                // the values 2, "a", "b", the text "%*:s" prints "b".
                m_next = v.toInt();
                ++i;
            }
        }
        bool left = false;
        if (i < n && m_format.at(i) == u'-') {
            left = true;
            ++i;
        }
        qint64 width = readNumber(i).value_or(qint64(0));
        // A negative width can come only from a star and means left alignment by its absolute
        // value. It is held in 64 bits, so negating the lowest int does not overflow.
        if (width < 0) {
            left = true;
            width = -width;
        }
        if (width > kMaxFieldSize)
            invalid();
        std::optional<qint64> prec;
        if (i < n && m_format.at(i) == u'.') {
            ++i;
            // A point without digits is precision 0, whereas no point leaves prec unset for the
            // converter's default: 7.0 gives "7" with %.f and "7.00" with %f.
            prec = readNumber(i).value_or(qint64(0));
            if (*prec < 0 || *prec > kMaxFieldSize)
                invalid();
        }
        if (i >= n)
            invalid();
        const QChar type = m_format.at(i++).toLower();
        QString text;
        switch (type.unicode()) {
        case u'd':
        case u'u':
        case u'x':
            text = formatInteger(takeArg(), type, prec);
            break;
        case u'e':
        case u'f':
        case u'g':
        case u'n':
        case u'm':
            text = formatFloat(takeArg(), type, prec);
            break;
        case u's':
            text = formatString(takeArg(), prec);
            break;
        case u'p': {
            const QVariant &v = takeArg();
            if (kindOf(v) != TArgKind::Pointer)
                invalid();
            text = QString::number(reinterpret_cast<quintptr>(v.value<void *>()), 16).toUpper();
            text = text.rightJustified(int(sizeof(void *) * 2), u'0');
            break;
        }
        default:
            invalid();
        }
        if (text.size() < width)
            text = left ? text.leftJustified(width, u' ') : text.rightJustified(width, u' ');
        out.append(text);
    }

    QString formatInteger(const QVariant &v, QChar type, std::optional<qint64> prec)
    {
        const TArgKind k = kindOf(v);
        if (!isInteger(k))
            invalid();
        bool negative = false;
        quint64 magnitude = 0;
        if (type == u'd') {
            if (k == TArgKind::UInt32 || k == TArgKind::UInt64) {
                magnitude = v.toULongLong();
            } else {
                const qint64 s = v.toLongLong();
                negative = s < 0;
                // Subtracting in unsigned arithmetic gives the lowest qint64 its true magnitude,
                // 9223372036854775808, which a signed negation cannot hold.
                magnitude = negative ? quint64(0) - quint64(s) : quint64(s);
            }
        } else {
            // Unsigned and hexadecimal views show the bits of the value at its own width.
            if (k == TArgKind::Int32)
                magnitude = quint32(v.toInt());
            else if (k == TArgKind::Int64)
                magnitude = quint64(v.toLongLong());
            else
                magnitude = v.toULongLong();
        }
        QString digits = QString::number(magnitude, type == u'x' ? 16 : 10).toUpper();
        // Precision is the least number of digits, and the sign is added after the zeros: -5 with
        // %.3d gives "-005".
        if (prec && digits.size() < *prec)
            digits = digits.rightJustified(*prec, u'0');
        return negative ? u'-' + digits : digits;
    }

    static QString groupThousands(const QString &fixed)
    {
        qsizetype intEnd = fixed.indexOf(u'.');
        if (intEnd < 0)
            intEnd = fixed.size();
        const qsizetype intStart = fixed.startsWith(u'-') ? 1 : 0;
        QString result = fixed;
        // Works from right to left, so the spaces put in do not shift the places still to come.
        // intStart keeps a space from following the minus: "-1234567.89" gets spaces at 5 and then
        // 2, giving "-1 234 567.89", while "-123.00" stops at 1 and is unchanged.
        for (qsizetype p = intEnd - 3; p > intStart; p -= 3)
            result.insert(p, u' ');
        return result;
    }

    // Mantissa digits (no point) and the decimal exponent of the first digit, with the given
    // number of significant digits.
    static void decimalDigits(double a, int significant, QString &digits, int &exponent)
    {
        // The 'e' format keeps one digit before the point, so significant - 1 decimals give the
        // wanted count: 1234.5 with 5 digits is "1.2345e+03", hence digits "12345" and exponent 3.
        // Rounding happens here, so an exponent raised by a carry is already included.
        const QString e = QString::number(a, 'e', significant - 1);
        const qsizetype ePos = e.indexOf(u'e');
        digits = e.left(ePos);
        digits.remove(u'.');
        exponent = e.mid(ePos + 1).toInt();
    }

    static QString exponentText(int exponent, bool plusSign)
    {
        QString digits = QString::number(std::abs(exponent)).rightJustified(3, u'0');
        if (exponent < 0)
            return QStringLiteral("E-") + digits;
        return (plusSign ? QStringLiteral("E+") : QStringLiteral("E")) + digits;
    }

    QString formatFloat(const QVariant &v, QChar type, std::optional<qint64> prec)
    {
        // An integer value is refused, not widened: %f with the int 5 raises.
        if (kindOf(v) != TArgKind::Float)
            invalid();
        const double value = v.toDouble();
        if (std::isnan(value))
            return QStringLiteral("NAN");
        if (std::isinf(value))
            return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
        switch (type.unicode()) {
        case u'f':
            return QString::number(value, 'f', int(qMin<qint64>(prec.value_or(qint64(2)), 18)));
        case u'n':
            return groupThousands(QString::number(value, 'f', int(qMin<qint64>(prec.value_or(qint64(2)), 18))));
        case u'm': {
            const QString number = groupThousands(QString::number(std::fabs(value), 'f', int(qMin<qint64>(prec.value_or(qint64(2)), 18))));
            return (value < 0 ? QStringLiteral("-") : QString()) + number + QStringLiteral(" р.");
        }
        case u'e': {
            // For e and g the precision counts all significant digits, not decimals: 1234.5 with
            // %.3e gives "1.23E+003".
            const int significant = int(std::clamp<qint64>(prec.value_or(qint64(15)), 1, 18));
            QString digits;
            int exponent = 0;
            decimalDigits(std::fabs(value), significant, digits, exponent);
            QString mantissa = digits.left(1);
            if (digits.size() > 1)
                mantissa += u'.' + digits.mid(1);
            return (std::signbit(value) && value != 0 ? QStringLiteral("-") : QString()) + mantissa + exponentText(value == 0 ? 0 : exponent, true);
        }
        default: { // general
            const int significant = int(std::clamp<qint64>(prec.value_or(qint64(15)), 1, 18));
            if (value == 0)
                return QStringLiteral("0");
            QString digits;
            int exponent = 0;
            decimalDigits(std::fabs(value), significant, digits, exponent);
            while (digits.size() > 1 && digits.endsWith(u'0'))
                digits.chop(1);
            QString text;
            // Plain notation serves while the exponent is below the digit count and the value is
            // at least 0.00001: with 15 digits 1234.5 stays "1234.5" and 1e20 becomes "1E020".
            if (exponent < significant && std::fabs(value) >= 0.00001) {
                if (exponent >= 0) {
                    QString intPart = digits.left(exponent + 1);
                    // Trailing zeros stripped above are put back where they hold a place: 1500 has
                    // digits "15" and exponent 3, so it is padded to "1500".
                    if (intPart.size() < exponent + 1)
                        intPart = intPart.leftJustified(exponent + 1, u'0');
                    const QString frac = digits.mid(exponent + 1);
                    text = frac.isEmpty() ? intPart : intPart + u'.' + frac;
                } else {
                    text = QStringLiteral("0.") + QString(-exponent - 1, u'0') + digits;
                }
            } else {
                text = digits.left(1);
                if (digits.size() > 1)
                    text += u'.' + digits.mid(1);
                text += exponentText(exponent, false);
            }
            return value < 0 ? u'-' + text : text;
        }
        }
    }

    QString formatString(const QVariant &v, std::optional<qint64> prec)
    {
        QString text;
        switch (kindOf(v)) {
        case TArgKind::Char:
            text = v.typeId() == QMetaType::Char ? FromAnsi(QByteArray(1, v.value<char>())) : QString(v.value<QChar>());
            break;
        case TArgKind::String:
            text = v.typeId() == QMetaType::QByteArray ? FromAnsi(v.toByteArray()) : v.toString();
            break;
        default:
            invalid();
        }
        // For texts the precision is a maximum length, applied after decoding: "abcdef" with %.3s
        // gives "abc".
        if (prec && text.size() > *prec)
            text.truncate(*prec);
        return text;
    }

    // References to the caller's objects, which must live as long as the formatter; FormatWide
    // builds and runs it within one expression.
    const QString &m_format;
    const TFormatArgs &m_args;
    // Not reset by Run, so one formatter serves one run.
    qsizetype m_next = 0;
};

} // namespace

QString FormatWide(const QString &format, const TFormatArgs &args)
{
    return TFormatter(format, args).Run();
}

/*
 * Checks text typed into forms: e-mail lists, tax and registration numbers, network addresses,
 * number ranges and phones. Failure is reported in two ways: most checks return false, but the
 * mask, port and number range checks throw an Exception carrying a message for the user, and
 * CheckIPAddressSpec can do either. Empty input is also treated differently from one check to
 * another, so callers have to know which of them accept it.
 */
#include "ui/input_checks.h"

#include "ground/exceptions.h"
#include "ui/ui_texts.h"

#include <optional>

namespace {

// Only 0 to 9 count, not the digits of other scripts, because callers subtract '0' from the
// characters. Empty text is not a number.
bool isAsciiDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Position of the first Ch outside double quotes at or after From; -1 when none.
qsizetype indexOfUnquoted(const QString &s, QChar ch, qsizetype from = 0)
{
    // From must lie outside quotes, since the search assumes an unquoted start.
    bool quoted = false;
    for (qsizetype i = from; i < s.size(); ++i) {
        if (s[i] == u'"')
            quoted = !quoted;
        else if (!quoted && s[i] == ch)
            return i;
    }
    return -1;
}

// A dotted IPv4 address of four decimal parts, in host order. The all-ones address is the
// "does not parse" value of the system's parser, so it does not parse here either.
std::optional<quint32> parseIPv4(const QString &text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QString &p : parts) {
        if (!isAsciiDigits(p) || p.size() > 3)
            return std::nullopt;
        const uint octet = p.toUInt();
        if (octet > 255)
            return std::nullopt;
        value = (value << 8) | octet;
    }
    if (value == 0xFFFFFFFFu)
        return std::nullopt;
    return value;
}

// "x/y" split at the first "/"; a "/" with nothing after it leaves the placeholder "*".
void splitMask(const QString &text, QString &head, QString &mask)
{
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0) {
        head = text;
        mask.clear();
        return;
    }
    head = text.left(slash);
    mask = text.mid(slash + 1).trimmed();
    // The placeholder is not a digit, so a dangling "/" makes the later digit check throw, whereas
    // a missing mask stays empty and passes.
    if (mask.isEmpty())
        mask = QStringLiteral("*");
}

bool checkDigitsInRange(const QString &value, qint64 max, const QString &prefix, const QString &digitsMsg,
                        const QString &rangeMsg)
{
    // Empty means the part was not given. Otherwise the result is true or an exception, and max
    // itself is allowed.
    if (value.isEmpty())
        return true;
    if (!isAsciiDigits(value))
        throw Exception(prefix + digitsMsg);
    // Long digit strings overflow any integer: they are out of range too.
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    if (!ok || n > max)
        throw Exception(prefix + rangeMsg);
    return true;
}

int innCheckDigit(const QString &digits, std::initializer_list<int> weights)
{
    // One digit is read per weight, so the text must have at least that many ASCII digits. For
    // 123456789 with the nine weights the sum is 279, 279 % 11 is 4, and 1234567894 passes. The
    // final % 10 turns a remainder of 10 into 0.
    int sum = 0, i = 0;
    for (const int w : weights)
        sum += w * (digits[i++].unicode() - u'0');
    return sum % 11 % 10;
}

} // namespace

bool IsValidEmail(const QString &Address)
{
    const qsizetype at = Address.indexOf(u'@');
    // Rejects both a missing "@" and one with nothing before it.
    if (at < 1)
        return false;
    const qsizetype dot = Address.indexOf(u'.', at);
    // At least one character must separate "@" from the dot: with "@" at 1 the dot must be at 3 or
    // later. A missing dot gives -1 and fails as well.
    return dot >= at + 2;
}

bool CheckEmailList(const QString &List)
{
    QStringList entries;
    qsizetype start = 0;
    for (;;) {
        // Commas inside quotes belong to a display name: "A, B" <x>, y is split only at the second
        // comma.
        const qsizetype comma = indexOfUnquoted(List, u',', start);
        entries.append(List.mid(start, comma < 0 ? -1 : comma - start));
        if (comma < 0)
            break;
        start = comma + 1;
    }
    for (QString entry : entries) {
        entry = entry.trimmed();
        // Blank entries are skipped, so a trailing comma or an entirely empty list is accepted.
        if (entry.isEmpty())
            continue;
        const qsizetype lt = indexOfUnquoted(entry, u'<');
        if (lt >= 0) {
            entry = entry.mid(lt + 1);
            const qsizetype gt = indexOfUnquoted(entry, u'>');
            if (gt < 0)
                return false;
            entry = entry.left(gt).trimmed();
        }
        if (!IsValidEmail(entry))
            return false;
    }
    return true;
}

bool CheckINN(const QString &Value)
{
    if (!isAsciiDigits(Value))
        return false;
    auto digit = [&](int i) { return Value[i].unicode() - u'0'; };
    if (Value.size() == 10)
        return innCheckDigit(Value, {2, 4, 10, 3, 5, 9, 4, 6, 8}) == digit(9);
    // The second sum also covers the first check digit. For 1234567890 the first sum is 257,
    // giving 4; with that 4 appended the second is 282, giving 7, so 123456789047 passes.
    if (Value.size() == 12)
        return innCheckDigit(Value, {7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == digit(10)
               && innCheckDigit(Value, {3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == digit(11);
    return false;
}

bool CheckOGRN(const QString &Value)
{
    if (Value.isEmpty())
        return true;
    if (Value.size() != 13 || !isAsciiDigits(Value))
        return false;
    // For 1000000000000 the first twelve digits leave 10 after % 11, which % 10 makes 0, matching
    // the last digit.
    return Value.left(12).toLongLong() % 11 % 10 == Value[12].unicode() - u'0';
}

bool SameTaxOfficeCode(const QString &Code1, const QString &Code2)
{
    return Code1.left(4) == Code2.left(4);
}

bool CheckIPMask(const QString &Mask)
{
    return checkDigitsInRange(Mask, 31, swMaskError, swMaskDigits, swMaskRange);
}

bool CheckIPPort(const QString &Port)
{
    return checkDigitsInRange(Port, 65535, swPortError, swPortDigits, swPortRange);
}

bool CheckIPAddressSpec(const QString &Spec)
{
    const qsizetype dash = Spec.indexOf(u'-');
    if (dash >= 0) {
        // Both ends must be bare addresses, as a port or mask on either side fails to parse. Equal
        // ends are refused.
        const auto first = parseIPv4(Spec.left(dash).trimmed());
        const auto second = parseIPv4(Spec.mid(dash + 1).trimmed());
        return first && second && *first < *second;
    }
    QString address, mask, port;
    const qsizetype colon = Spec.indexOf(u':');
    if (colon >= 0) {
        address = Spec.left(colon).trimmed();
        QString portPart = Spec.mid(colon + 1).trimmed();
        // A colon promises a port; the placeholder makes CheckIPPort throw instead of taking the
        // port as not given.
        if (portPart.isEmpty())
            portPart = QStringLiteral("*");
        // With a colon present the mask is expected after the port, as in address:port/mask.
        splitMask(portPart, port, mask);
    } else {
        splitMask(Spec, address, mask);
        address = address.trimmed();
    }
    // The address is tested first, so a bad one returns false before the mask or port can throw.
    if (!parseIPv4(address))
        return false;
    return CheckIPMask(mask) && CheckIPPort(port);
}

bool CheckNumberRange(const QString &Spec)
{
    const qsizetype dash = Spec.indexOf(u'-');
    // A single number returns false when it is malformed; the exceptions below concern only
    // ranges.
    if (dash < 0)
        return isAsciiDigits(Spec);
    const QString a = Spec.left(dash).trimmed();
    const QString b = Spec.mid(dash + 1).trimmed();
    if (a.isEmpty() || b.isEmpty())
        throw Exception(swRangeError + swRangeEmpty);
    if (a.size() != b.size())
        throw Exception(swRangeError + swRangeSameLength);
    if (!isAsciiDigits(a) || !isAsciiDigits(b))
        throw Exception(swRangeError + swRangeDigits);
    // Comparing as text is numeric here only because both ends are digits of equal length, as
    // "0099" < "0100" shows. The length and digit checks must therefore come first.
    if (!(a < b))
        throw Exception(swRangeError + swRangeOrder);
    return true;
}

bool IsPhoneFieldName(const QString &AName)
{
    const QString n = AName.toLower();
    return n == u"phone" || n == u"phones" || n == u"fax" || n.endsWith(QLatin1String("_phone"));
}

bool IsPhoneNumberText(const QString &AText)
{
    // Only the characters are checked, not their order or number, so empty text passes.
    for (const QChar c : AText)
        if (!(c >= u'0' && c <= u'9') && !QStringView(u" +()-.,;").contains(c))
            return false;
    return true;
}

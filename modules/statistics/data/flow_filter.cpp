/*
 * Turns the typed filter inputs into one regular expression that picks flow lines by their
 * columns. BuildRecordFilter walks the columns from left to right and hands each typed text, once
 * translated, to AppendColumnFilter, which closes it with the separator. Address columns go
 * through IPListToRegex, where an item is either a range, reduced to two 32-bit ends and split
 * octet by octet into digit classes, or a pattern translated character by character. The other
 * typed columns go through EscapeFieldPattern. Nothing is kept between calls, and a range that
 * does not read leaves by EConvertError.
 */
#include "statistics/data/flow_filter.h"

#include "ground/exceptions.h"

namespace FlowFilter {

namespace {

// The class cannot run past a separator, so one copy takes up exactly one column and the columns
// after it keep their place.
const QString AnyField = QStringLiteral("[^\\|]*\\|");

// Four decimal parts 0..255 and nothing else.
bool ReadStrictIP(const QString &AText, uint32_t &AValue)
{
    const QStringList parts = AText.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    uint32_t v = 0;
    for (const QString &p : parts) {
        // With at most three digits toInt cannot overflow, and the test against 255 settles the
        // rest.
        if (p.isEmpty() || p.size() > 3)
            return false;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        const int n = p.toInt();
        if (n > 255)
            return false;
        v = (v << 8) | uint32_t(n);
    }
    AValue = v;
    return true;
}

TOctets Octets(uint32_t A)
{
    return {int(A >> 24), int((A >> 16) & 255), int((A >> 8) & 255), int(A & 255)};
}

QString Num(int n) { return QString::number(n); }

} // namespace

QString CharRangeClass(QChar a, QChar b)
{
    return QLatin1Char('[') + a + QLatin1Char('-') + b + QLatin1Char(']');
}

QString TakeUntilChar(const QString &AText, int &APos, QChar AStop)
{
    const int from = APos;
    while (APos < AText.size() && AText[APos] != AStop)
        ++APos;
    return AText.mid(from, APos - from);
}

// Builds an alternation for the numbers x to y, given as one to three digits with x not above y.
// The range is cut until digit classes can cover the pieces: 15 to 37 becomes
// 1[5-9]|2[0-9]|3[0-7]. The result may hold a bare "|", so OctetRangeToRegex puts it in brackets.
QString NumRangeToRegex(const QString &x, const QString &y)
{
    const int lx = int(x.size()), ly = int(y.size());
    if (lx == 0 || ly == 0)
        return QString();
    if (x.toInt() == y.toInt())
        return x;
    const QChar x0 = x[0], y0 = y[0];
    const QChar x1 = lx > 1 ? x[1] : QChar(), y1 = ly > 1 ? y[1] : QChar();
    auto next = [](QChar c, int d) { return QChar(c.unicode() + d); };
    // The tails keep their leading zeros: 100 to 105 recurses on 00 and 05 and gives 1(0[0-5]).
    if (lx == 3 && ly == 3 && x0 == y0)
        return x0 + QLatin1Char('(') + NumRangeToRegex(x.mid(1), y.mid(1)) + QLatin1Char(')');
    // Splits at the next hundred: 150 to 230 becomes 1([5-9][0-9])|2([0-2][0-9]|30).
    if (lx == 3 && ly == 3)
        return x0 + QLatin1Char('(') + NumRangeToRegex(x.mid(1), QStringLiteral("99")) + QStringLiteral(")|")
               + NumRangeToRegex(next(x0, 1) + QStringLiteral("00"), y);
    if (ly == 3)
        return NumRangeToRegex(x, QStringLiteral("99")) + QLatin1Char('|') + NumRangeToRegex(QStringLiteral("100"), y);
    if (lx == 2 && ly == 2 && x0 == y0)
        return x0 + CharRangeClass(x1, y1);
    if (lx == 2 && ly == 2 && x1 == QLatin1Char('0') && y1 == QLatin1Char('9'))
        return CharRangeClass(x0, y0) + CharRangeClass(x1, y1);
    if (lx == 2 && ly == 2 && x1 != QLatin1Char('0'))
        return NumRangeToRegex(x, x0 + QStringLiteral("9")) + QLatin1Char('|')
               + NumRangeToRegex(next(x0, 1) + QStringLiteral("0"), y);
    if (lx == 2 && ly == 2 && y1 != QLatin1Char('9'))
        return NumRangeToRegex(x, next(y0, -1) + QStringLiteral("9")) + QLatin1Char('|')
               + NumRangeToRegex(y0 + QStringLiteral("0"), y);
    if (lx == 1 && ly == 1)
        return CharRangeClass(x0, y0);
    if (lx == 1)
        return CharRangeClass(x0, QLatin1Char('9')) + QLatin1Char('|') + NumRangeToRegex(QStringLiteral("10"), y);
    return QString();
}

QString OctetRangeToRegex(const TOctets &L, const TOctets &H, int p)
{
    static const TOctets Zero{0, 0, 0, 0};
    static const TOctets Full{255, 255, 255, 255};
    const QString dot = QStringLiteral("\\.");
    const int b = L[size_t(p)], c = H[size_t(p)];
    const int d = p < 3 ? L[size_t(p) + 1] : 0;
    const int e = p < 3 ? H[size_t(p) + 1] : 0;
    if (b == c && p == 3)
        return Num(b);
    if (b == c)
        return Num(b) + dot + OctetRangeToRegex(L, H, p + 1);
    if (p == 3)
        return QLatin1Char('(') + NumRangeToRegex(Num(b), Num(c)) + QLatin1Char(')');
    if (d == 0 && e == 255)
        return QLatin1Char('(') + NumRangeToRegex(Num(b), Num(c)) + QLatin1Char(')') + dot + OctetRangeToRegex(L, H, p + 1);
    if (d != 0 && e != 255 && c == b + 1)
        return QLatin1Char('(') + Num(b) + dot + OctetRangeToRegex(L, Full, p + 1) + QLatin1Char('|') + Num(c) + dot
               + OctetRangeToRegex(Zero, H, p + 1) + QLatin1Char(')');
    if (d != 0 && e != 255) {
        TOctets m1 = Zero, m2 = Full;
        m1[size_t(p)] = b + 1;
        m2[size_t(p)] = c - 1;
        return QLatin1Char('(') + Num(b) + dot + OctetRangeToRegex(L, Full, p + 1) + QStringLiteral("|(")
               + OctetRangeToRegex(m1, m2, p) + QStringLiteral(")|") + Num(c) + dot + OctetRangeToRegex(Zero, H, p + 1)
               + QLatin1Char(')');
    }
    if (d != 0) {
        TOctets m1 = Zero, m2 = Full;
        m1[size_t(p)] = b + 1;
        m2[size_t(p)] = c;
        return QLatin1Char('(') + Num(b) + dot + OctetRangeToRegex(L, Full, p + 1) + QLatin1Char('|')
               + OctetRangeToRegex(m1, m2, p) + QLatin1Char(')');
    }
    TOctets m1 = Zero, m2 = Full;
    m1[size_t(p)] = b;
    m2[size_t(p)] = c - 1;
    return QLatin1Char('(') + OctetRangeToRegex(m1, m2, p) + QLatin1Char('|') + Num(c) + dot
           + OctetRangeToRegex(Zero, H, p + 1) + QLatin1Char(')');
}

QString IPRangeToRegex(uint32_t ALow, uint32_t AHigh)
{
    return OctetRangeToRegex(Octets(ALow), Octets(AHigh), 0);
}

// False means that the item is no range and is to be read as a pattern; ALow and AHigh hold a
// result only on true.
bool ParseIPRange(const QString &AItem, uint32_t &ALow, uint32_t &AHigh)
{
    const QString bad = QStringLiteral("Неправильно введен IP: ") + AItem;
    // A raw part may hold a bracket class such as [0-9]: such an item is a pattern.
    if (AItem.contains(QLatin1Char('{')))
        return false;
    const int dash = int(AItem.indexOf(QLatin1Char('-')));
    if (dash >= 0) {
        if (!ReadStrictIP(AItem.left(dash).trimmed(), ALow) || !ReadStrictIP(AItem.mid(dash + 1).trimmed(), AHigh))
            throw EConvertError(QStringLiteral("Invalid IP Address"));
    } else {
        const int slash = int(AItem.indexOf(QLatin1Char('/')));
        if (slash < 0)
            return false;
        bool ok = false;
        const QString lenText = AItem.mid(slash + 1).trimmed();
        const int n = lenText.toInt(&ok);
        uint32_t addr = 0;
        if (!ok || n < 1 || n > 32 || !ReadStrictIP(AItem.left(slash).trimmed(), addr))
            throw EConvertError(bad);
        const uint32_t mask = uint32_t(((uint64_t(1) << n) - 1) << (32 - n));
        ALow = addr & mask;
        AHigh = addr | ~mask;
    }
    // A reversed range describes no address: the expression would match nonsense.
    if (ALow > AHigh)
        throw EConvertError(bad);
    return true;
}

// In a pattern "*" and "?" stand for digits and do not cross a dot: 10.1.*.? becomes
// 10\.1\.[0-9]*\.[0-9]. Text between braces is copied as it stands.
QString IPPatternToRegex(const QString &AItem)
{
    uint32_t lo = 0, hi = 0;
    if (ParseIPRange(AItem, lo, hi))
        return IPRangeToRegex(lo, hi);
    QString r;
    for (int i = 0; i < AItem.size(); ++i) {
        const QChar c = AItem[i];
        switch (c.unicode()) {
        case '$': case '.': case '\\': case '^': case '|': case '}':
            r += QLatin1Char('\\') + c;
            break;
        case '*':
            r += QStringLiteral("[0-9]*");
            break;
        case '?':
            r += QStringLiteral("[0-9]");
            break;
        case '{': {
            int pos = i + 1;
            r += TakeUntilChar(AItem, pos, QLatin1Char('}'));
            i = pos; // on the "}" (dropped) or past the end
            break;
        }
        default:
            r += c;
        }
    }
    return r;
}

QString IPListToRegex(const QString &AText)
{
    if (AText.isEmpty())
        return QString();
    QStringList pieces = AText.split(QLatin1Char(','));
    // A comma at the end leaves an empty last piece, which would add an empty alternative.
    if (AText.endsWith(QLatin1Char(',')))
        pieces.removeLast();
    QString r;
    for (const QString &p : pieces) {
        const QString one = IPPatternToRegex(p);
        r = r.isEmpty() ? one : r + QLatin1Char('|') + one;
    }
    // Without the brackets "|" would split the whole record expression instead of this column.
    if (AText.contains(QLatin1Char(',')))
        r = QLatin1Char('(') + r + QLatin1Char(')');
    return r;
}

QString EscapeFieldPattern(const QString &AText)
{
    static const QString special = QStringLiteral("\"$*.?[\\]^{|}");
    QString r;
    for (QChar c : AText) {
        if (c == QLatin1Char(','))
            r += QLatin1Char('|');
        else if (special.contains(c))
            r += QLatin1Char('\\') + c;
        else
            r += c;
    }
    if (AText.contains(QLatin1Char(',')))
        r = QLatin1Char('(') + r + QLatin1Char(')');
    return r;
}

QString AppendColumnFilter(const QString &AExpr, const QString &AField)
{
    // An empty filter still has to write its column, or the later ones would shift to the left.
    return AField.isEmpty() ? AExpr + AnyField : AExpr + AField + QStringLiteral("\\|");
}

QString BuildRecordFilter(const TFlowFilterInputs &AInputs)
{
    // The order of these calls is the column order of a line: three open columns, the seven typed
    // ones, then the two open ports.
    QString r = QStringLiteral("^") + AnyField + AnyField + AnyField;
    r = AppendColumnFilter(r, IPListToRegex(AInputs.SenderIPs));
    r = AppendColumnFilter(r, IPListToRegex(AInputs.ReceiverIPs));
    r = AppendColumnFilter(r, EscapeFieldPattern(AInputs.SenderIntf));
    r = AppendColumnFilter(r, EscapeFieldPattern(AInputs.ReceiverIntf));
    r = AppendColumnFilter(r, EscapeFieldPattern(AInputs.SenderAS));
    r = AppendColumnFilter(r, EscapeFieldPattern(AInputs.ReceiverAS));
    r = AppendColumnFilter(r, EscapeFieldPattern(AInputs.Protocol));
    return r + AnyField + AnyField;
}

} // namespace FlowFilter

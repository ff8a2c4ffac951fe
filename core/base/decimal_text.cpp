/*
 * Amounts are handled as text and integers from end to end, so no binary fraction can shift a
 * digit. RoundedDecimal builds on ExactDecimalText, which leaves no plus sign and at least one
 * digit before a point; ShownDecimalText works on its own.
 */
#include "base/decimal_text.h"

#include <QRegularExpression>

#include <limits>

std::optional<QString> ExactDecimalText(const QString &Text)
{
    QString t = Text;
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    t.replace(u',', u'.');
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!number.match(t).hasMatch())
        return std::nullopt;
    if (t.startsWith(u'+'))
        t.remove(0, 1);
    if (t.endsWith(u'.'))
        t.chop(1);
    if (t.startsWith(u'.') || t.startsWith(u"-."))
        t.insert(t.indexOf(u'.'), u'0');
    return t;
}

std::optional<qint64> RoundedDecimal(const QString &Text, int Places)
{
    const std::optional<QString> exact = ExactDecimalText(Text);
    if (!exact || Places < 0 || Places > 18)
        return std::nullopt;
    QString t = *exact;
    const bool negative = t.startsWith(u'-');
    if (negative)
        t.remove(0, 1);
    const qsizetype point = t.indexOf(u'.');
    const QString whole = point < 0 ? t : t.left(point);
    const QString frac = point < 0 ? QString() : t.mid(point + 1);
    constexpr quint64 kMax = quint64(std::numeric_limits<qint64>::max());
    quint64 n = 0;
    const auto push = [&n](QChar c) {
        const quint64 d = quint64(c.unicode() - u'0');
        // Tested before multiplying, so n never passes kMax: with n at 922337203685477580 a next
        // digit 7 is accepted and 8 is refused.
        if (n > (kMax - d) / 10)
            return false;
        n = n * 10 + d;
        return true;
    };
    for (const QChar c : whole)
        if (!push(c))
            return std::nullopt;
    // Missing decimals count as zeros: "12.5" at 2 Places pushes 1, 2, 5, 0 and gives 1250.
    for (int i = 0; i < Places; ++i)
        if (!push(i < frac.size() ? frac.at(i) : QChar(u'0')))
            return std::nullopt;
    // The first digit dropped decides: 5 or more is at least half a unit.
    if (Places < frac.size() && frac.at(Places) >= u'5') {
        if (n == kMax)
            return std::nullopt;
        ++n;
    }
    return negative ? -qint64(n) : qint64(n);
}

QString ShownDecimalText(const QString &Text)
{
    static const QRegularExpression plain(QStringLiteral("^-?\\d+\\.\\d+$"));
    if (!plain.match(Text).hasMatch())
        return Text;
    const qsizetype point = Text.indexOf(u'.');
    qsizetype end = Text.size();
    // Two decimals stay: in "0.08330" the point is at 1, so end falls from 7 to 6 and could not go
    // below 4.
    while (end > point + 3 && Text.at(end - 1) == u'0')
        --end;
    QString t = Text.left(end);
    while (t.size() < point + 3)
        t += u'0';
    return t;
}

#include "base/decimal_text.h"

#include <QRegularExpression>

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

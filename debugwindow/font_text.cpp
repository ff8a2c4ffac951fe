/*
 * Converts the log font to and from the one line of text kept in the settings. FontToText writes
 * the fields; FontFromText cuts them apart with SplitFields, reads the numeric ones with
 * ParseNumber and changes the caller's font in place, so whatever the font held before serves as
 * the default. PaintColor unpacks a stored colour, whose lowest byte is red.
 */
#include "font_text.h"

#include <QFontDatabase>

namespace {

// A number as the settings have always written it: decimal, or hexadecimal after "$" or "0x".
bool ParseNumber(const QString &field, qint64 &value)
{
    // The sign comes off before the prefix is examined, so "-$10" reads as -16. On failure value
    // stays untouched.
    QString t = field.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    bool ok = false;
    qint64 v;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    if (!ok)
        return false;
    value = negative ? -v : v;
    return true;
}

// Splits the text into its fields; the first may be quoted, with "" standing for one quote.
QStringList SplitFields(const QString &text)
{
    QStringList fields;
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    QString first;
    if (i < text.size() && text.at(i) == QLatin1Char('"')) {
        ++i;
        while (i < text.size()) {
            if (text.at(i) == QLatin1Char('"')) {
                // A doubled quote is content and a single one ends the name: "My ""Mono""" gives
                // My "Mono".
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    first += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            first += text.at(i++);
        }
        // Whatever stands between the closing quote and the comma is not part of the name.
        const qsizetype comma = text.indexOf(QLatin1Char(','), i);
        i = comma < 0 ? text.size() : comma;
    } else {
        const qsizetype comma = text.indexOf(QLatin1Char(','), i);
        first = text.mid(i, comma < 0 ? -1 : comma - i).trimmed();
        i = comma < 0 ? text.size() : comma;
    }
    fields << first;
    if (i < text.size()) {
        // Empty parts are kept, so in "Tahoma",8,,$ff the colour is still field 3.
        const QStringList rest = text.mid(i + 1).split(QLatin1Char(','));
        for (const QString &f : rest)
            fields << f.trimmed();
    }
    return fields;
}

} // namespace

QColor TLogFont::PaintColor() const
{
    if (Color & 0xFF000000u)
        return QColor();
    return QColor(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF));
}

QString FontToText(const TLogFont &font)
{
    QString name = font.Font.family();
    name.replace(QLatin1Char('"'), QLatin1String("\"\""));
    int size = font.Font.pointSize();
    // A font sized in pixels reports no point size; at 96 pixels per inch, 16 pixels become 12
    // points.
    if (size <= 0 && font.Font.pixelSize() > 0)
        size = qRound(font.Font.pixelSize() * 72.0 / 96.0);
    QString styles;
    if (font.Font.bold())
        styles += QLatin1Char('B');
    if (font.Font.italic())
        styles += QLatin1Char('I');
    if (font.Font.underline())
        styles += QLatin1Char('U');
    if (font.Font.strikeOut())
        styles += QLatin1Char('S');
    return QStringLiteral("\"%1\",%2,%3,$%4").arg(name).arg(size).arg(styles).arg(font.Color, 0, 16);
}

void FontFromText(TLogFont &font, const QString &text)
{
    // Replaces the whole font, styles included, but returns before Color is touched.
    if (text.trimmed().isEmpty()) {
        font.Font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        return;
    }
    const QStringList fields = SplitFields(text);
    if (!fields.at(0).isEmpty())
        font.Font.setFamily(fields.at(0));
    qint64 number;
    // Only sizes from 1 to 999 are taken; any other number keeps the old size.
    if (fields.size() > 1 && ParseNumber(fields.at(1), number) && number > 0 && number < 1000)
        font.Font.setPointSize(int(number));
    if (fields.size() > 2) {
        // A styles field that is present decides all four styles, so an empty one switches them
        // all off.
        const QString styles = fields.at(2).toUpper();
        font.Font.setBold(styles.contains(QLatin1Char('B')));
        font.Font.setItalic(styles.contains(QLatin1Char('I')));
        font.Font.setUnderline(styles.contains(QLatin1Char('U')));
        font.Font.setStrikeOut(styles.contains(QLatin1Char('S')));
    }
    // The number was parsed in 64 bits, so $80000008 arrives as a positive value and fits quint32.
    if (fields.size() > 3 && ParseNumber(fields.at(3), number))
        font.Color = quint32(number);
}

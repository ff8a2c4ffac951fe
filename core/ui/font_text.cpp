/*
 * Turns fonts into settings text and back, scales sizes designed for 96 dots per inch, and fits
 * status-bar panels. FontToString and StringToFont are a pair: the first doubles quotes in the
 * name and SplitFontText undoes it. Scaling goes through ScreenPixelsPerInch, which prefers the
 * density fixed in g_screenPPI to that of the primary screen.
 */
#include "ui/font_text.h"

#include "ui/status_bar.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

// 0 means that no density is fixed and the screen is asked.
int g_screenPPI = 0;

// Splits at commas into at most five fields; a field that starts with a double quote runs to
// the next single quote (a doubled one stands for one), and what follows up to the comma is
// appended. Leading and trailing spaces of a field are dropped.
QStringList SplitFontText(const QString &S)
{
    QStringList fields;
    int i = 0;
    const int n = int(S.size());
    // Text after the fifth field is ignored. An empty field between commas is kept, so the later
    // ones do not shift.
    while (fields.size() < 5) {
        while (i < n && S[i] == QLatin1Char(' '))
            ++i;
        QString field;
        if (i < n && S[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (S[i] == QLatin1Char('"')) {
                    if (i + 1 < n && S[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += S[i++];
            }
        }
        while (i < n && S[i] != QLatin1Char(','))
            field += S[i++];
        while (field.endsWith(QLatin1Char(' ')))
            field.chop(1);
        fields << field;
        if (i >= n)
            break;
        ++i; // the comma
    }
    return fields;
}

// A leading "$" means hexadecimal, so "$FF" gives 255. Value is overwritten even on failure, so
// the result has to be tested before it is used.
bool ParseNumber(const QString &Text, qint64 &Value)
{
    bool ok = false;
    const QString t = Text.trimmed();
    if (t.startsWith(QLatin1Char('$')))
        Value = qint64(t.mid(1).toUInt(&ok, 16));
    else
        Value = t.toLongLong(&ok, 10);
    return ok;
}

} // namespace

QString FontToString(const TbvxFont *Font)
{
    if (!Font)
        return QString();
    QString name = Font->Font.family();
    name.replace(QLatin1Char('"'), QLatin1String("\"\""));
    QString style;
    if (Font->Font.bold())
        style += QLatin1Char('B');
    if (Font->Font.italic())
        style += QLatin1Char('I');
    if (Font->Font.underline())
        style += QLatin1Char('U');
    if (Font->Font.strikeOut())
        style += QLatin1Char('S');
    // A font sized in pixels has no point size and yields -1 here; StringToFont then ignores that
    // size because it accepts only positive ones.
    const int size = Font->Font.pointSize() > 0 ? Font->Font.pointSize() : int(std::lround(Font->Font.pointSizeF()));
    return QStringLiteral("\"%1\",%2,%3,$%4,%5")
        .arg(name)
        .arg(size)
        .arg(style)
        .arg(QString::number(quint32(Font->Color), 16))
        .arg(Font->Charset);
}

bool StringToFont(const QString &S, TbvxFont &Font)
{
    if (S.isEmpty()) {
        // The system's message font; no system call here can fail to tell it.
        Font.Font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        // Font.Color keeps the value the caller passed in.
        Font.Charset = RUSSIAN_CHARSET;
        return true;
    }
    // Fields that are missing or unreadable leave the caller's values in place, except that a text
    // with fewer than five fields sets the Russian character set. "\"Tahoma\",10" sets name, size
    // and character set and keeps style and colour.
    const QStringList f = SplitFontText(S);
    Font.Font.setFamily(f.value(0));
    qint64 v = 0;
    if (f.size() >= 2 && ParseNumber(f[1], v) && v > 0)
        Font.Font.setPointSize(int(v));
    if (f.size() >= 3) {
        // A style field that is present but empty clears all four attributes.
        const QString style = f[2].toUpper();
        Font.Font.setBold(style.contains(QLatin1Char('B')));
        Font.Font.setItalic(style.contains(QLatin1Char('I')));
        Font.Font.setUnderline(style.contains(QLatin1Char('U')));
        Font.Font.setStrikeOut(style.contains(QLatin1Char('S')));
    }
    if (f.size() >= 4 && ParseNumber(f[3], v))
        Font.Color = TColor(quint32(v));
    if (f.size() >= 5) {
        if (ParseNumber(f[4], v))
            Font.Charset = int(v);
    } else
        Font.Charset = RUSSIAN_CHARSET;
    return true;
}

int ScreenPixelsPerInch()
{
    if (g_screenPPI > 0)
        return g_screenPPI;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return qMax(1, int(std::lround(screen->logicalDotsPerInch())));
    return 96;
}

void SetScreenPixelsPerInch(int Value)
{
    g_screenPPI = qMax(0, Value);
}

int MulDiv(int Value, int Numerator, int Denominator)
{
    if (Denominator == 0)
        return Value;
    // The product is formed in double, so it cannot overflow int. MulDiv(7, 120, 96) is 8.75 and
    // gives 9.
    return int(std::lround(double(Value) * Numerator / Denominator));
}

int ScaleByScreenPPI(int Value)
{
    return MulDiv(Value, ScreenPixelsPerInch(), 96);
}

int FitStatusPanel(TbvxStatusBar *StatusBar, int Index, int MinWidth, int MaxWidth)
{
    if (!StatusBar || Index < 0 || Index >= StatusBar->PanelCount())
        return -1;
    TbvxStatusPanel *panel = StatusBar->Panel(Index);
    const int minimum = ScaleByScreenPPI(MinWidth);
    const int maximum = ScaleByScreenPPI(MaxWidth);
    const QFontMetrics fm(StatusBar->font());
    int needed = fm.horizontalAdvance(panel->Caption()) + panel->HorizontalMargins() + ScaleByScreenPPI(8);
    if (StatusBar->Images() && panel->ImageIndex() >= 0)
        needed += StatusBar->Images()->Width();
    int size = minimum;
    // The maximum is applied only when the caption needs at least the minimum. At 96 dpi with
    // limits 50 and 100, a need of 30 gives 50, 80 gives 80 and 130 gives 100.
    if (needed >= minimum) {
        size = needed;
        if (maximum > 0 && maximum < size)
            size = maximum;
    }
    panel->SetWidth(size);
    return size;
}

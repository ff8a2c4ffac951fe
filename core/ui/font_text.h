#pragma once
// The textual form of a font in which the settings keep the programs' default font and the
// dialog fonts, the conversion of sizes designed at 96 dots per inch to the screen's density,
// and the fitting of a status-bar panel to its caption.
//
// Font text: up to five comma-separated fields name, size, style, colour, character set:
// "\"Tahoma\",8,BI,$0,204" (the name quoted with inner quotes doubled, the size in points, the
// letters B I U S, the 32-bit colour value in hexadecimal, the character set number).

#include "ui/colors.h"

#include <QFont>
#include <QString>

class TbvxStatusBar;

inline constexpr int DEFAULT_CHARSET = 1;
inline constexpr int RUSSIAN_CHARSET = 204;

// A font as the suite's settings describe it: Qt's font plus the colour and the character set
// that the form library kept with it.
struct TbvxFont
{
    QFont Font;
    TColor Color = clWindowText;
    int Charset = RUSSIAN_CHARSET;
};

// Empty for no font.
QString FontToString(const TbvxFont *Font);
inline QString FontToString(const TbvxFont &Font) { return FontToString(&Font); }
// An empty text gives the system's font with the Russian character set; always true.
bool StringToFont(const QString &S, TbvxFont &Font);

// The screen's logical density (96 when there is no screen); a test may fix it (0: the screen's).
int ScreenPixelsPerInch();
void SetScreenPixelsPerInch(int Value);
// MulDiv(Value, screen density, 96).
int ScaleByScreenPPI(int Value);
// Rounded multiply-divide; a zero divisor gives Value unchanged.
int MulDiv(int Value, int Numerator, int Denominator);

// Sizes the panel to its caption between the scaled minimum and maximum (a maximum of 0 or
// less sets no cap); returns the width set, or -1 for a panel that does not exist.
int FitStatusPanel(TbvxStatusBar *StatusBar, int Index, int MinWidth, int MaxWidth);

#pragma once
// The log font as the debug window stores it: "\"Name\",size,styles,$colour", the name quoted
// with inner quotes doubled, the size in points, the style letters B, I, U and S, and the
// colour as a hexadecimal TColor ($00BBGGRR, or a system colour such as clWindowText).

#include <QColor>
#include <QFont>
#include <QString>

struct TLogFont
{
    static constexpr quint32 clWindowText = 0x80000008;

    QFont Font;
    quint32 Color = clWindowText;

    // The colour to paint with; invalid for a system colour (the palette's text colour).
    QColor PaintColor() const;
};

QString FontToText(const TLogFont &font);

// Reads up to five comma-separated fields (name, size, styles, colour; the fifth is not used)
// into font; a field that is missing, or a size or colour that is not a number, keeps the
// current value. An empty text gives the system's message font.
void FontFromText(TLogFont &font, const QString &text);

#pragma once
// The suite's colour values as its data and settings keep them: $00BBGGRR for a plain colour,
// 0x80000000 + index for a system colour, clNone and clDefault for "no colour" and "the
// control's own". This is the one place where they become Qt colours: plain colours directly,
// system colours through the palette role that stands in for them.

#include <QColor>
#include <QPalette>

#include <cstdint>
#include <optional>

using TColor = qint32;

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clSystemColor = TColor(0x80000000u);

inline constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clNavy = 0x800000,
                        clRed = 0x0000FF, clLime = 0x00FF00, clBlue = 0xFF0000, clWhite = 0xFFFFFF,
                        clGray = 0x808080, clSilver = 0xC0C0C0, clYellow = 0x00FFFF, clAqua = 0xFFFF00,
                        clFuchsia = 0xFF00FF, clOlive = 0x008080, clTeal = 0x808000, clPurple = 0x800080;

constexpr TColor SystemColor(int Index) { return TColor(0x80000000u | quint32(Index)); }
inline constexpr TColor clScrollBar = SystemColor(0), clBackground = SystemColor(1),
                        clActiveCaption = SystemColor(2), clInactiveCaption = SystemColor(3), clMenu = SystemColor(4),
                        clWindow = SystemColor(5), clWindowFrame = SystemColor(6), clMenuText = SystemColor(7),
                        clWindowText = SystemColor(8), clCaptionText = SystemColor(9),
                        clActiveBorder = SystemColor(10), clInactiveBorder = SystemColor(11),
                        clAppWorkSpace = SystemColor(12), clHighlight = SystemColor(13),
                        clHighlightText = SystemColor(14), clBtnFace = SystemColor(15), clBtnShadow = SystemColor(16),
                        clGrayText = SystemColor(17), clBtnText = SystemColor(18),
                        clInactiveCaptionText = SystemColor(19), clBtnHighlight = SystemColor(20),
                        cl3DDkShadow = SystemColor(21), cl3DLight = SystemColor(22), clInfoText = SystemColor(23),
                        clInfoBk = SystemColor(24), clHotLight = SystemColor(26),
                        clGradientActiveCaption = SystemColor(27), clGradientInactiveCaption = SystemColor(28),
                        clMenuHighlight = SystemColor(29), clMenuBar = SystemColor(30);

inline bool IsSystemColor(TColor Color) { return (quint32(Color) & 0xFF000000u) == 0x80000000u; }

// The palette group and role of a system colour; nothing for a plain colour or an unknown index.
struct TPaletteColor
{
    QPalette::ColorGroup Group = QPalette::Active;
    QPalette::ColorRole Role = QPalette::Window;
};
std::optional<TPaletteColor> SystemColorRole(TColor Color);

// The colour to paint with: plain colours as they are, system colours from Palette; invalid
// for clNone, clDefault and unknown system colours.
QColor ColorToQColor(TColor Color, const QPalette &Palette);
// The application's palette.
QColor ColorToQColor(TColor Color);
// A plain colour value (alpha dropped); clNone for an invalid colour.
TColor QColorToColor(const QColor &Color);

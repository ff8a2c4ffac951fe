/*
 * Swaps the lowest and third bytes, so 0x0000FF becomes "FF0000".
 */
#include "base/color_text.h"

QString ColorToRGBHex(uint32_t color)
{
    const uint32_t swapped = (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
    return QString::number(swapped, 16).toUpper().rightJustified(6, u'0');
}

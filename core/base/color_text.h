#pragma once
// Colour values as texts.

#include <QString>

#include <cstdint>

// The colour value keeps red in its low byte; the text is red, green, blue.
QString ColorToRGBHex(uint32_t color);

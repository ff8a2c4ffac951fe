#pragma once
// Stored shortcuts keep the form library's 16-bit codes: the virtual-key code in the low byte,
// Shift 0x2000, Ctrl 0x4000, Alt 0x8000. These two functions are the one place where such a
// code meets Qt's key sequences; a code or sequence without a counterpart gives 0 / empty.

#include <QKeySequence>

#include <cstdint>

using TShortCut = quint16;

inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

QKeySequence ShortCutToKeySequence(TShortCut ShortCut);
// Only the first key of a sequence counts; 0 when it has no virtual-key code.
TShortCut KeySequenceToShortCut(const QKeySequence &Sequence);

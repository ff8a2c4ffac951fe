#pragma once
// Natural-order comparison of texts: runs of digits compare as numbers, so "item2" sorts before
// "item10". Used by the numeric-sort string cells.

#include <QStringView>

// Negative, zero or positive. Case-insensitive unless CaseSensitive.
//
// A text reads as a sequence of characters and numbers. A number is optional white space, an
// optional sign and a run of ASCII digits; the white space before it does not count, "+5" equals
// "5", and a negative number sorts before any other. Two digit runs compare by value, unless
// either starts with 0: then they compare digit by digit ("file007" before "file7"). A number
// sorts after a character below '0' (space, punctuation before it) and before any other
// character. "ё" sorts right after "е". The order is a strict weak order, safe for any sort.
int CompareNaturalText(QStringView A, QStringView B, bool CaseSensitive = false);

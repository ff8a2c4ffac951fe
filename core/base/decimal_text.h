#pragma once
// Amounts as typed, kept as decimal text so that no double changes them on the way.
#include <QString>

#include <optional>

// The typed number as plain decimal text ("1 234,50" -> "1234.50", "-.5" -> "-0.5"); nothing for
// what is no number. Blanks go; a comma or a point is the decimal separator.
std::optional<QString> ExactDecimalText(const QString &Text);

#pragma once
// Amounts as typed, kept as decimal text so that no double changes them on the way.
#include <QString>

#include <optional>

// The typed number as plain decimal text ("1 234,50" -> "1234.50", "-.5" -> "-0.5"); nothing for
// what is no number. Blanks go; a comma or a point is the decimal separator.
std::optional<QString> ExactDecimalText(const QString &Text);

// That number rounded once, halves away from zero, to Places decimals, as a signed count of
// 10^-Places ("10.996" at 2: 1100, "-0.005": -1, "0.00495": 0); nothing for what is no number,
// a Places outside 0..18 or a count beyond 64 bits.
std::optional<qint64> RoundedDecimal(const QString &Text, int Places);

// A decimal as a grid shows it: the zeros a computed scale trails behind the second decimal go,
// nothing else changes ("0.00000000000000000000" -> "0.00", "12.5" -> "12.50", "0.08330" ->
// "0.0833", "120" -> "120"). Text that is no plain decimal is returned as it is.
QString ShownDecimalText(const QString &Text);

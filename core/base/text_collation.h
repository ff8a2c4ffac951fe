#pragma once
// The order of texts in cells: the collation of the user's locale (Russian when the system locale is
// the bare C locale), with code units deciding between texts the collation holds equal, so that a
// compare of 0 means equal texts. Case-insensitive order collates the texts upper-cased letter by
// letter, the folding the search masks and the server's upper() use: two texts are equal exactly
// when their upper cases are.
//
// Sorting many texts computes each text's sort key once (AppendTextSortKey) and compares keys
// instead of running the collator for every pair; both give the order of CompareCollated.

#include <QString>
#include <QStringView>

#include <string>

// Upper case letter by letter (QChar::toUpper of every code point): "ß" stays "ß", as the server's
// upper() leaves it, where QString::toUpper would give "SS".
QString UpperLetterwise(QStringView S);

// Negative, zero or positive.
int CompareCollated(QStringView A, QStringView B, bool CaseSensitive);

// Appends the collation sort key of Text to Key: bytes without a zero, so that memcmp of two keys
// (a shorter key that is a prefix of a longer first) orders as CompareCollated up to its tie-break;
// equal keys are decided by TieBreakCollated. The empty text has the empty key.
void AppendTextSortKey(QStringView Text, bool CaseSensitive, std::string &Key);

// The order of two texts whose sort keys are equal (the code units of their foldings).
int TieBreakCollated(QStringView A, QStringView B, bool CaseSensitive);

#pragma once
// Reading a date, a time or both out of a field of text by a mask such as "DD.MM.YYYY HH:NN:SS"
// or "DD MMM YYYY" (letters in any case): D day, M month (MMM an English abbreviation), Y year,
// H hour, N minute, S second, W a word skipped up to a blank, a space skips blanks, any other
// character skips one character of the text. A run of a letter reads exactly its width when
// another letter follows it in the mask, else every digit there. Years are taken as written (no
// century is added). Never raises: a failure is a false result.

#include <QByteArray>
#include <QDateTime>

// True with the value on success. A mask without date letters gives a time on the date epoch
// (30.12.1899); when the time part fails the date alone is left in AValue.
bool ParseDateTimeByMask(const QByteArray &AText, const QByteArray &AMask, QDateTime &AValue);

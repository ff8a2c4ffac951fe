#pragma once
// Base64 in the MIME form: the standard alphabet with "=" padding, lines of 76 characters
// separated by CR LF (a line break after every 57 source bytes, none after the last line).

#include <QByteArray>

QByteArray MimeEncode(const QByteArray &data);
// Characters outside the alphabet (line breaks, blanks, stray bytes) are skipped; the first "="
// ends the data; an incomplete last group gives the bytes it holds in full.
QByteArray MimeDecode(const QByteArray &text);

#pragma once
// The checked formatter of the system: the classic "%[index:][-][width][.prec]type" format texts
// (types d, u, x, e, f, g, n, m, p, s) applied to a list of values.
//
// Format texts may come from data or metadata, so every specifier is checked against the value
// it consumes: a bad specifier, a value of the wrong kind or a missing value raises EConvertError;
// nothing is ever read past the list. The fixed format settings apply: decimal separator ".",
// thousands separator " ".
//
// Values travel as QVariant: int, uint, qint64 and quint64 are integers; double and float are
// floating values; QChar is a character (a plain C++ char becomes an int in a QVariant); QString
// and QByteArray (ANSI, CP1251) are texts; void* is a pointer; anything else matches no type.

#include <QString>
#include <QVariant>
#include <QVariantList>

using TFormatArgs = QVariantList;

QString FormatWide(const QString &format, const TFormatArgs &args);

#pragma once
// Spreadsheets read as rows of cell texts: .xls through freexl, .xlsx through libzip and an XML
// reader. Numbers come as their shortest text, a date cell of .xls as dd.mm.yyyy [hh:mm:ss];
// empty cells are empty texts, rows keep their position.

#include <QByteArray>
#include <QList>
#include <QStringList>

// The 1-based sheet ASheet (0: the first) of a workbook given by its bytes; the kind is told by
// the bytes. Raises EbvxException for what is no workbook or has no such sheet.
QList<QStringList> ReadSheet(const QByteArray &ABytes, int ASheet);

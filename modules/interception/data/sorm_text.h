#pragma once
// The text rules of the subscriber-data export files: lines in the ANSI code page ended by
// CR LF, rows of cleaned and quoted values, dates by the export's patterns, address texts and
// their parts, name and IP splitting, and the safe parts of file names.

#include "addresses/address.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

enum TQuotationsMode { qmAlways, qmIfDivider };

struct TClientName
{
    QString LastName, FirstName, Patronomic, FullName;
};

struct TClientContactInfo
{
    TClientName Name;
    QDate BirthDate; // null: none
    QString phone, fax, mail;
};

struct TIPAddress
{
    QString IP1, IP2, IP3, IP4;
};

struct TDiapason
{
    QString StartValue, EndValue;
};

// One line: the text in the ANSI code page (characters it lacks become its default character)
// and CR LF; no byte-order mark.
QByteArray ExportLine(const QString &Line);
// One row: each value trimmed of blanks and control characters, double quotes turned into
// apostrophes, line breaks and control characters into blanks, runs of blanks into one, then
// quoted by the mode and joined by the divider.
QString ExportRow(const QStringList &Values, const QString &Divider, TQuotationsMode QuotationsMode);
// One value of a row that quotes always, cleaned as ExportRow cleans it, added to the line.
void AppendQuotedValue(QString &Line, QStringView Value);
// The line in the ANSI code page and CR LF, added to the bytes.
void AppendExportLine(QByteArray &Bytes, QStringView Line);
// The bytes AppendQuotedValue and AppendExportLine make of one value, added straight to the
// bytes of the line without its text; after the divider's byte when one is given.
void AppendQuotedExportValue(QByteArray &Bytes, QStringView Value, char Divider = 0);

// The per-client file-name prefix of format 1.0: at most four of the code's digits and capitals
// (Cyrillic ones transliterated), with the counter when it is above 0.
QString MakeFileNamePrefix(int Counter, const QString &Code);
// A part of a file name as it may stand in one: digits, Latin letters, "_" and "-" only.
QString SafeFileNamePart(const QString &Text);

// "yyyy-mm-dd hh:nn:ss" unless another pattern is given (y year, m month, d day, h hour,
// n minute, s second; letter case does not matter); an invalid date gives the empty text.
QString FormatExportDate(const QDateTime &Date, const QString &Format = QString());
inline QString FormatExportDate(const QDate &Date, const QString &Format = QString())
{
    return Date.isValid() ? FormatExportDate(QDateTime(Date, QTime(0, 0), Qt::UTC), Format) : QString();
}

// The text of a stored address string by a mask (empty: the default one). KeepRaw keeps a text
// that decodes to nothing as it is; a one-part mask gives nothing for a free-text address;
// ClearIfStandard empties the full text of an address without a free-text part.
QString FormatExportAddress(const QString &AddressText, const QString &Mask, bool KeepRaw,
                            bool ClearIfStandard = false);

TClientName SplitClientName(const QString &FullName);
TIPAddress SplitIPAddress(const QString &Text);
TDiapason SplitDiapason(const QString &Text);

// The non-empty values joined by the separator.
QString JoinNotEmpty(const QStringList &Values, const QString &Separator = QStringLiteral(","));

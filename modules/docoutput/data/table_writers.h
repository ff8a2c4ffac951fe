#pragma once
// A flat table as the accounting program reads it: a dBase III file or a comma-separated text
// with every value quoted, in the Windows or the DOS code page. Numbers travel as exact decimal
// texts ("-12.5"), never as binary floats; the decimal separator is the file format's own.

#include "ground/codepage.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class QIODevice;
class TCsvOut;

struct TTableColumn
{
    enum TKind { Char, Number, Date };
    QString Name;
    TKind Kind = Char;
    int Width = 1;    // dBase width (C at most 254, N at most 20)
    int Decimals = 0; // N only
};

// A value per column: a QString for C and N (an exact decimal text), a QDate for D; a null
// QVariant for an empty value.
using TTableRow = QVariantList;

struct TTable
{
    QList<TTableColumn> Columns;
    QList<TTableRow> Rows;
};

enum class TTableCodePage { Windows, Dos };

// ADecimal exactly, rounded half away from zero to ADecimals places and written with them
// ("2.5" at 4 places: "2.5000"); an empty or unreadable text gives 0.
QString FixedDecimal(const QString &ADecimal, int ADecimals);

// dBase field names: the column name with "$" as "_", cut to 10 characters, in capitals, made
// unique by a number at the end when two would be equal.
QStringList DbfFieldNames(const QList<TTableColumn> &AColumns);

// The dBase file: version 3, header date AToday, language byte 0xC9 (Windows) or 0x26 (DOS).
// Texts left-aligned and cut to the width, numbers right-aligned with the field's decimals and a
// point (a null number is 0; one too wide for its field is all "*"), dates YYYYMMDD or blanks.
void WriteDbf(QIODevice &ADevice, const TTable &ATable, TTableCodePage ACodePage, const QDate &AToday);

// The same file row by row, for a table too big to hold: the header (with ARows records) is
// written at once, then every row as it comes; Finish ends the file. Exactly ARows rows are to
// come. A row is either a TTableRow (Write) or its cells set one by one between BeginRow and
// EndRow, which gives the same bytes: a cell not set is null.
class TDbfWriter
{
public:
    TDbfWriter(QIODevice &ADevice, const QList<TTableColumn> &AColumns, TTableCodePage ACodePage, const QDate &AToday,
               qsizetype ARows);
    ~TDbfWriter();
    TDbfWriter(const TDbfWriter &) = delete;
    TDbfWriter &operator=(const TDbfWriter &) = delete;
    void Write(const TTableRow &ARow);

    void BeginRow();
    // A text of a C or N column (an N column takes an exact decimal text; an empty one is 0).
    void SetText(int AColumn, const QString &AText);
    // A day of a D column; an invalid one is blank.
    void SetDate(int AColumn, const QDate &ADate);
    void EndRow();

    void Finish();

private:
    struct TMemo;
    void PutValue(int AColumn, const QVariant &AValue);
    QIODevice &FDevice;
    const QList<TTableColumn> FColumns;
    std::vector<int> FWidths, FOffsets, FDecimals;
    int FRecordLength = 1;
    TCodePage FCodePage;
    QByteArray FBuffer, FScratch, FBlank;
    char *FRecord = nullptr;
    std::vector<TMemo> FMemo;
};
QByteArray DbfBytes(const TTable &ATable, TTableCodePage ACodePage, const QDate &AToday);

// The text file: the column names, then one line per row, each value in double quotes (quotes
// doubled), separated by commas, lines ending CR LF; tab and line feed removed, CR as a blank.
// Numbers exactly with the column's decimals and a point, dates "dd.mm.yyyy".
QByteArray CsvBytes(const TTable &ATable, TTableCodePage ACodePage);

// The same text file row by row, for a table too big to hold: the column names at once, then
// every row as it comes, handed to the device in pieces of about a mebibyte; Finish writes the
// rest. A row's cells are set in the order of their columns between BeginRow and EndRow, which
// gives the bytes CsvBytes gives for the same row of QStrings and QDates: a cell not set is null.
class TCsvWriter
{
public:
    TCsvWriter(QIODevice &ADevice, const QList<TTableColumn> &AColumns, TTableCodePage ACodePage);
    ~TCsvWriter();
    TCsvWriter(const TCsvWriter &) = delete;
    TCsvWriter &operator=(const TCsvWriter &) = delete;

    void BeginRow();
    // A text of a column: a C column's own, an N column's exact decimal text.
    void SetText(int AColumn, const QString &AText);
    // A day of a D column; an invalid one is null.
    void SetDate(int AColumn, const QDate &ADate);
    void EndRow();

    void Finish();

private:
    void Skip(int AColumn);
    QIODevice &FDevice;
    const QList<TTableColumn> FColumns;
    QByteArray FBytes;
    std::unique_ptr<TCsvOut> FOut;
    int FNext = 0; // the next column of the row
};

// Which texts of a file's columns its code page cannot carry whole (those characters are written
// as "?"): a dBase field only as far as its width. A text that is the same string as the one
// before it in its column is not looked at again.
class TCodePageCheck
{
public:
    TCodePageCheck(const QList<TTableColumn> &AColumns, TTableCodePage ACodePage, bool ADbf);
    bool Fits(int AColumn, const QString &AText);
    // The report line of a file's row (1: the first row after the header) with such a text.
    QString Warning(qsizetype ARow) const;

private:
    struct TMemo
    {
        QString Text; // held, so that no other string takes its place in memory
        bool Fits = true, Set = false;
    };
    TCodePage FCodePage;
    std::vector<int> FLimits; // characters looked at per column, -1: all
    std::vector<TMemo> FMemo;
};
// The report lines of a table's rows with texts its code page cannot carry whole.
QStringList CodePageWarnings(const TTable &ATable, TTableCodePage ACodePage, bool ADbf);

#pragma once
// The import engine's reading of a file, without a window: the layouts (CSV, delimited text,
// text aligned by spaces, DBF, spreadsheets, the bank client's 1C exchange text), the code pages,
// the header line, skipped and comment lines; then the mapping of file fields onto target fields
// and the conversion of each text into the target's value. Money stays decimal text.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

enum class TFileFormat { ffCSV, ffTXTCSV, ffTXT, ffDBF, ffXLS, ffKLTO1C };
enum class TFileCharset { fcWin, fcDOS, fcUTF8 };

struct TImportReadOptions
{
    TFileFormat Format = TFileFormat::ffCSV;
    TFileCharset Charset = TFileCharset::fcWin;
    QChar Separator = u';';
    int HeaderInLine = 0; // 1-based line of the field names; 0: none (fields are numbered)
    int SkipFirst = 0;    // lines skipped at the start (the header line included when it is there)
    int SkipLast = 0;
    QString CommentChars; // lines starting with it are skipped; empty: none
    int Sheet = 0;        // 1-based sheet of a spreadsheet; 0: the first (active) one
    bool Trim = false;    // trim every value
};

struct TImportMapping;

// The rows of a file as the engine imports them: the field names and, per accepted row, its
// values (delimited layouts) or its whole text (ffTXT), with its 1-based line in the file.
struct TImportTable
{
    QStringList Fields;
    // The 1-based sheet a spreadsheet was read from (a sheet the book lacks gives the first).
    int Sheet = 0;
    struct TRow
    {
        int LineNo = 0;
        QString Text;
        QStringList Values;
    };
    QList<TRow> Rows;
    // The value of a row for a mapping's file field: a field name, "#n" (1-based number), or for
    // ffTXT "start,length" (1-based); empty when the row lacks it.
    QString Value(const TRow &ARow, const QString &AFileField) const;
    // The value of a row for a mapping row. Delimited layouts: the named field (letter case
    // aside), else the field numbered Position; ffTXT: the characters from Position on, Width of
    // them (0: to the end of the line). Older rows that give "#n" or "start,length" as the file
    // field are read as before.
    QString Value(const TRow &ARow, const TImportMapping &AMapping) const;
};


// Reading. Raises EbvxException with a message for the user on a file that cannot be read.
TImportTable ReadImportFile(const QString &AFileName, const TImportReadOptions &AOptions);
TImportTable ReadImportBytes(const QByteArray &ABytes, const TImportReadOptions &AOptions);
// Text of bytes in a code page; a byte-order mark wins over the chosen code page.
QString DecodeImportText(const QByteArray &ABytes, TFileCharset ACharset);
// One CSV record split by the standard (quotes doubled inside quoted values).
QStringList SplitCsvLine(const QString &ALine, QChar ASeparator);

// Conversion of one file text.
// Currency is a decimal kept to four places, as the containers keep money.
enum class TImportFieldType { String, Integer, Decimal, Date, DateTime, Boolean, Currency };
// Digits, a leading minus and the first decimal mark (as a point); "" when nothing is left.
QString CleanNumber(const QString &S);
// Positional mask of Y M D H N S letters; nullopt for an impossible date.
// The hint of the mapping grid's format column: the mask letters and the "SQL:" expressions, whose
// functions are a fixed list checked in the database.
QString ImportFormatHint();
std::optional<QDateTime> ParseDateTimeByMask(const QString &AValue, const QString &AMask);
// dd.MM.yyyy with an optional h:mm[:ss]; nullopt when it is no such date.
std::optional<QDateTime> ParseDefaultDateTime(const QString &AValue);
bool IsSQLFormat(const QString &AFormat);
// The value for a field, or an invalid QVariant when the text does not convert (the field then
// stays unset). Decimal values are decimal text; text is cut to AMaxSize when above 0.
QVariant ConvertImportValue(const QString &AValue, const QString &AFormat, TImportFieldType AType, int AMaxSize = 0);

// A mapping row of a template: target field, the file field it reads, format, default, checked,
// and the 1-based field number or character position with the width in characters.
struct TImportMapping
{
    QString FieldName;
    QString FileField;
    QString Format;
    QString DefaultValue;
    bool Checked = false;
    int Position = 0;
    int Width = 0;
};
// Moves an older file field of "#n" or "start,length" into Position and Width.
void NormalizeImportMapping(TImportMapping &AMapping);
struct TImportTargetField
{
    QString Name;
    TImportFieldType Type = TImportFieldType::String;
    int MaxSize = 0;
};
// A target field with what the preview shows of it (empty caption: its name).
struct TImportColumn
{
    TImportTargetField Field;
    QString Caption, Hint;
};
QList<TImportTargetField> ColumnFields(const QList<TImportColumn> &AColumns);
TImportColumn ImportColumn(const char *AName, TImportFieldType AType, int AMaxSize, const char *ACaption, const char *AHint = "");

// Values computed in the database for SQL formats: the expression and the distinct values of
// one mapping row; returns one result per value, in order (null: unset).
using TSqlValuesFn = std::function<QVariantList(const QString &AExpression, const QStringList &AValues,
                                                TImportFieldType AType)>;
// A descendant's own conversion of some fields (the payment import keeps digits of INN); return
// true when it handled the field (AValue then holds the value or is invalid).
using TConvertHook = std::function<bool(const TImportTargetField &AField, const QString &AText, QVariant &AValue)>;

// A file row that could not be read: its line, the field and the text it gave.
struct TImportRefusedRow
{
    int LineNo = 0;
    QString Field, Text;
    TImportFieldType Type = TImportFieldType::String;
};
struct TImportResult
{
    QList<QVariantMap> Records;
    int Dropped = 0; // rows with a date or a number that cannot be read
    QList<TImportRefusedRow> Refused; // those rows, in file order
};
// The steps of a mapping run that a progress window follows: the distinct values of the
// computed formats gathered row by row, computed (row -1), then every row converted. The
// function is called before each row and may raise to stop the run.
enum class TImportStep { CollectValues, ComputeValues, ImportRows };
using TImportProgressFn = std::function<void(TImportStep AStep, int ARow)>;

// Imports the rows: one record per row with each checked mapping converted; AFileLineNoField
// receives the row's line number. SQL formats are evaluated once per distinct value (letter case
// aside) through ASqlValues before the rows are converted.
TImportResult MapImportRows(const TImportTable &ATable, const QList<TImportMapping> &AMapping,
                            const QList<TImportTargetField> &ATargetFields, const QString &AFileLineNoField,
                            const TSqlValuesFn &ASqlValues = {}, const TConvertHook &AHook = {}, bool ATrim = false,
                            const TImportProgressFn &AProgress = {});

// Template options: name=value pairs each ended by chr(7).
QMap<QString, QString> ParseTemplateOptions(const QString &AOptions);
QString FormatTemplateOptions(const QList<QPair<QString, QString>> &AOptions);
// The values of the "file_format" and "charset" options: csv, txtcsv, txt, dbf, xls, kl_to_1c and
// win, dos, utf-8 (letter case aside); -1 for a value of neither list.
QString FileFormatOption(TFileFormat AFormat);
int FileFormatFromOption(const QString &AValue);
QString CharsetOption(TFileCharset ACharset);
int CharsetFromOption(const QString &AValue);
// The reading options a template's options give (keys: file_format, charset, field_separator,
// header_in_line, skip_first_lines, skip_count, skip_last_lines, skip_count2, skip_comments,
// comment_chars, sheet_set, sheet_val; the numbered keys of older templates are read as well).
TImportReadOptions ReadOptionsFromTemplate(const QMap<QString, QString> &AOptions);
// The pairs of those keys, in that order.
QList<QPair<QString, QString>> TemplateFromReadOptions(const TImportReadOptions &AOptions);

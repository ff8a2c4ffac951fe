#pragma once
// Export of the records of a record set: an ordered list of export columns (TFieldData), built
// from the set's fields or from a stored export template, written as delimited text, a DBF table
// or an HTML table.
//
// Numbers keep their full value: a DBF number field is as wide as its widest value needs (a value
// that still does not fit is an error, never a cut text), amounts are written exactly, and a null
// number, date or time is written blank.

#include "base/phisical_fields.h"
#include "containers/container_types.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;
class TbuField;
class TbuRecordSet;
class TbuDataContainer;

class TFieldData
{
public:
    TbuField *Field = nullptr;
    QList<TbuField *> Fields;
    QString Fmt;
    bool AsDisplayed = false;
    QString FieldNames;
    QString Caption;
    bool Checked = false;
    bool Valid = false;
    // Why a template column is not valid ("Неверное число аргументов!", a field not found).
    QString Error;

    bool IsPlain() const { return Fmt.isEmpty() && !FieldNames.isEmpty(); }
    bool IsFormula() const { return !IsPlain(); }
    bool IsText() const { return IsFormula() || AsDisplayed; }

    // False on a formatting error; the text then holds the error message.
    bool GetTitle(QString &AText) const;
    bool GetValue(TbuRecord ARecord, int ARowNumber, QString &AText) const;
};

using TExportColumns = std::vector<std::unique_ptr<TFieldData>>;
// Called after each record with its 0-based index and the count, and once at the end with count
// and count.
using TExportProgress = std::function<void(int ADone, int ACount)>;

// One stored row of an export template.
struct TExportTemplateField
{
    QString Caption;
    QString Fields;
    QString Fmt;
    bool Checked = false;
    int Order = 0;
};

// Columns of the visible fields of the set, in field order.
void BuildExportColumns(TbuRecordSet *ASource, TExportColumns &AList);
// Columns of a template's rows (sorted by Order) against the exported container.
void BuildExportColumns(QList<TExportTemplateField> ARows, TExportColumns &AList, TbuDataContainer *AContainer);

// "%s" takes one argument, "%%" is a percent sign; anything else after "%" is invalid. Valid
// formats have at most AArgCount "%s".
bool CheckExportFormat(const QString &AFmt, int AArgCount);
// The format with its "%s" replaced by the arguments in order; false for an invalid format.
bool FormatExport(const QString &AFmt, const QStringList &AArgs, QString &AResult);
// TAB and LF removed, CR as a blank.
QString RemoveLineBreaks(const QString &AText);

void CheckExportColumns(const QList<TFieldData *> &AColumns);

enum TExportTextFlag { etfQuoted = 1, etfTitles = 4 };

void ExportRecordSetToText(TbuRecordSet *ARecords, const QList<TFieldData *> &AColumns, QIODevice *AStream,
                           const TExportProgress &AProgress, const QString &ATitle, int AEncoding, QChar ADelimiter,
                           int AFlags);
void ExportRecordSetToDBF(TbuRecordSet *ARecords, const QList<TFieldData *> &AColumns, QIODevice *AStream,
                          const TExportProgress &AProgress, bool AOEM, bool AOptimize, bool ASplitDateTime);
void ExportRecordSetToHTML(TbuRecordSet *ARecords, const QList<TFieldData *> &AColumns, QIODevice *AStream,
                           const TExportProgress &AProgress, const QString &ATitle, int AEncoding, int ABorder);

QList<TFieldData *> ColumnRefs(const TExportColumns &AColumns, bool ACheckedOnly = false);

// Exports a record set without the dialog (report scripts): to a file that the caller named.
class TExportRecords
{
public:
    TbuRecordSet *Recordset = nullptr;
    QStringList FieldList;
    QString FileName;
    bool OEM = false;

    QString FieldNames() const { return FieldList.join(u';'); }
    void SetFieldNames(const QString &ANames);

    void PrepareFields();
    // A file that exists, or a name without a folder, is asked for (default extension and a
    // "text|mask" filter); false when the user cancelled. A new file in a named folder is written
    // as named.
    bool AskFileName(const QString &AExt, const QString &AFilter);
    // False when the file dialog was cancelled; nothing is written then.
    bool ExportToCSV(bool AExportFieldNames, const QString &ACaption);
    bool ExportToDBF();
    // The save dialog: the chosen name, or empty on Cancel. Without it (no user interface) the
    // name is used as it stands.
    static std::function<QString(const QString &AExt, const QString &AFilter, const QString &AFileName)>
        AskFileNameHook;
    const TExportColumns &Columns() const { return FColumns; }

private:
    TExportColumns FColumns;
};

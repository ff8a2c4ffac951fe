#pragma once
// The chosen payment documents as the accounting program's flat table: one row per document and
// one per document line, with the documents' export codes checked first; or the whole table from
// an installation's own view. Sums are exact decimal texts throughout.

#include "docoutput/data/table_writers.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TbuDBConnection;

struct TC1Line
{
    QString Name, EntryType, EntryTypeExpCode, Period, ValueName;
    bool EntryTypeNull = true; // no export code
    QString TotalSum, NdsSum, ValueSum; // decimal texts, empty for null
    bool TypeFound = false, ExportValueSum = false;
};

struct TC1Document
{
    qint64 BillId = 0;
    QString DocType, DocTypeExpCode, ClientCode, ClientExportCode, BillNumber, Remark, ContractName,
        OperCode, OperContractName, OperContractDate, CurrencyExpCode, Currency, ContractExportCode, CompanyInfo,
        Inn, ParentDocNum;
    bool ClientExportCodeNull = true, BillNumberNull = true;
    QDate BillDate, BeginDate, EndDate, ContractDate;
    QString TotalSum, NdsSum, NdsRate; // decimal texts, empty for null
    QList<TC1Line> Lines;              // in the order bill_id, sort_order, name
};

struct TC1Options
{
    bool UseBillDate = false;        // DOC_DATE from the bill date instead of the end date
    bool ExportEmptyBills = false;   // documents of total 0
    bool ExportEmptyEntries = false; // lines of total 0
    bool WithInn = false;            // the list shows the client's INN
};

struct TC1Result
{
    TTable Table;
    QStringList Errors; // when not empty no file is to be written
};

// The table of the documents in their order, or the errors that block it.
TC1Result BuildC1Table(const QList<TC1Document> &ADocuments, const TC1Options &AOptions);
// The errors that block the table, as BuildC1Table gives them.
QStringList C1Errors(const QList<TC1Document> &ADocuments, const TC1Options &AOptions);
// The same table written straight to a dBase file, without holding it: the errors that block it
// come back, and then nothing is written. AWarnings, when given, gets the report lines of the rows
// with texts that the file's code page cannot carry whole (written with "?" in their place), found
// in the same walk; they do not block the file.
QStringList WriteC1Dbf(QIODevice &ADevice, const QList<TC1Document> &ADocuments, const TC1Options &AOptions,
                       TTableCodePage ACodePage, const QDate &AToday, QStringList *AWarnings = nullptr);
// The same table written straight as the text file, in the same way.
QStringList WriteC1Csv(QIODevice &ADevice, const QList<TC1Document> &ADocuments, const TC1Options &AOptions,
                       TTableCodePage ACodePage, QStringList *AWarnings = nullptr);

// The documents with their lines, in the order of AIds.
QList<TC1Document> LoadC1Documents(TbuDBConnection *ADB, const QList<qint64> &AIds);
// The options from the database's global parameter and the program's two settings.
TC1Options C1Options(TbuDBConnection *ADB, bool AExportEmptyBills, bool AExportEmptyEntries, bool AWithInn);

// The parameters of a run: the installation's view ("c1_use_custom_view", empty for the standard
// table), the file name format ("c1_file_name_fmt") and the work date.
struct TC1Settings
{
    QString CustomView, FileNameFormat;
    QDate WorkDate;
};
TC1Settings C1Settings(TbuDBConnection *ADB);

// The table of an installation's own view over the chosen documents (bills_tmp), with EXP_DATE,
// EXP_BEG_DT and EXP_END_DT filled where the view has them. The view must be one of this schema's
// views; its name is never put into a statement otherwise. The chosen ids are work rows of this
// call only: nothing of it stays and nothing else is committed.
TTable LoadC1ViewTable(TbuDBConnection *ADB, const QString &AViewName, const QList<qint64> &AIds, const QDate &ABegin,
                       const QDate &AEnd, const QDate &AWorkDate);

// The proposed file name of the view export: the format of "c1_file_name_fmt" with its macros
// {beg} and {end} (yyyymmdd of the period) and {date} (the work date), or
// "bills_to_1c_<beg>_<end>.dbf" when it is empty. Characters that no file name may hold become "_".
QString C1ViewFileName(const QString &AFormat, const QDate &ABegin, const QDate &AEnd, const QDate &AWorkDate);

// The file name with the extension of the chosen kind (".dbf" or ".csv").
QString C1FileNameFor(const QString &AFileName, bool ADbf);
// The HTML error page of a refused export, the errors escaped.
QString C1ErrorsPage(const QStringList &AErrors);

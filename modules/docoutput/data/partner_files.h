#pragma once
// The partner operators' delimited files (clients, bills, numbers): the checks of the chosen
// documents, the row checks that collect every incomplete row, the bytes of a file and the
// report page. Numbers are exact decimal texts written with the partner's own separator.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

struct TPartnerDocument
{
    qint64 BillId = 0;
    qint64 DocTypeId = 0;
    QDate BeginDate;
    QString OperCode;
};

// The first fault of the chosen documents, empty when all may go: type, reporting month (skipped
// when an export date was chosen) and operator, in this order per document.
QString CheckPartnerDocuments(const QList<TPartnerDocument> &ADocuments, qint64 AExportDocTypeId,
                              const QString &AOperCode, bool AHasExportDate);

// "2020_08" for any day of August 2020.
QString PartnerPeriodText(const QDate &ADate);
// "<prefix>_<kind>_<period>.csv"; characters no file name may hold become "_".
QString PartnerFileName(const QString &ABillPrefix, const QString &AKind, const QString &APeriod);

struct TPartnerColumn
{
    QString Name, Caption;
    bool Required = false;
    bool Number = false; // an exact decimal text
    int Decimals = 0;    // for numbers
    bool Hidden = false; // checked like the others but not written to the file
};

struct TPartnerFile
{
    QString Kind;  // "CUS", "BIL", "ANI", "OAN"
    QString Label; // "Клиенты", "Счета", "АОНы"
    QList<TPartnerColumn> Columns;
    QList<QStringList> Rows; // a text per column; an empty text is an empty value
    QString FileName;        // the member's own name of the file; empty: prefix, kind and period
};

// Puts the options' texts into the columns "additional" (always) and "dog_sov_oper" (when not
// empty), then lists every row that lacks a required value:
// "Клиенты: строка 3 - отсутствует <B>ИНН</B>", and every row with a character the file's
// code page lacks (written as "?"). The captions are escaped.
QStringList ValidatePartnerFile(TPartnerFile &AFile, const QString &AAdditional, const QString &AOperContract);

struct TPartnerFormat
{
    QChar Separator = QLatin1Char(';');
    bool QuoteAll = false;                    // every value in double quotes, quotes doubled
    QChar DecimalPoint = QLatin1Char('.');   // the recipient's, never the program's setting
};

// One line per row ending CR LF, no header; tab and line feed removed, CR as a blank; numbers
// exactly with their column's decimals; Windows-1251.
QByteArray PartnerFileBytes(const TPartnerFile &AFile, const TPartnerFormat &AFormat);

// Writes the files into AFolder under their names, each first under a temporary name and all
// renamed only when every one was written, so that a failure leaves no partial set. Returns the
// full paths, or an empty list with AError set.
QStringList WritePartnerFiles(const QString &AFolder, const QList<QPair<QString, QByteArray>> &AFiles,
                              QString *AError);

// The closing page: the files written with their labels, then the errors, all escaped but the
// errors' own emphasis.
QString PartnerReportPage(const QList<QPair<QString, QString>> &ALabelledPaths, const QStringList &AErrors);

// The values of the summarising Sovintel export, asked once: the single client line and the
// bill lines take them instead of their own. Codes as the detailed files have them.
struct TSovSummaryParams
{
    QString DogSovClient, ClientName, LegalAdres, Inn, Kpp, OkcmCode, ContractType, ClientOkatoCode;
    QString DogSovOper, SfNumber, ActNumber, BillPayDate, CurrCode, NdsCode, ExportCode, OkatoCode;
    QString AbcCode; // kept with the others; no column of the files takes it
    bool Diplomat = false, Physical = false, Resident = false, CanUseInfo = false, NdsUsage = false;
    bool GroupByExportCode = false;
    QDate BeginDt, EndDt, BillDate, ServDate; // null when not given
};

// The text of AField of the container AContainer ("sovintel_clients", "sovintel_bills",
// "sovintel_aons") in the summary files: the asked value or, where it has none, AOwnValue.
// Dates as the detailed files write them ("dd.mm.yyyy hh:mm").
QString SovSummaryValue(const TSovSummaryParams &AParams, const QString &AContainer, const QString &AField,
                        const QString &AOwnValue);

#pragma once
// The chosen payment documents in the accounting program's exchange XML (CommerceML): the own
// company, the clients with their banks, the catalogue of line types and one element per
// document, in one file or a file per document. Every data problem is listed and blocks only
// the file it belongs to. Sums are exact decimal texts.

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class TbuDBConnection;

struct TCmlLine
{
    qint64 EntryTypeId = 0;
    // Sums as exact decimal texts: the quantity (1 for none or 0), the sum without VAT and the
    // VAT in the document's currency, the price as that sum over the quantity, and the line's
    // own VAT rate in percent.
    QString Name, ValueName, ValueSum, SumC, NdsSumC, Price, NdsRate;
};

struct TCmlDocument
{
    qint64 BillId = 0, ClientId = 0;
    QString DocTypeCode, DocType, ClientCode, Remark, Currency, CurrencyExportCode, TotalSum, NdsSum;
    QString Number;
    bool NumberNull = false, RemarkNull = true, NdsUsage = true;
    QDate BillDate, BeginDate, EndDate;
    // The contract as the document's operator knows it, else the contract itself; the
    // installation's own contract number when that parameter is kept.
    QString ContractName, OperContractName, OperContractDate, LocalContractName;
    QDate ContractDate;
    QList<TCmlLine> Lines; // ordered by sort order and name
};

struct TCmlParty
{
    bool Found = false, ExportCodeNull = true;
    QString ExportCode, Code, Name, PostalAddress, Address, Remark; // an address or remark empty: left out
    QHash<QString, QString> Bank; // BANK_NAME, BANK_R_ACCOUNT, ...
};

struct TCmlEntryType
{
    bool ExportCodeNull = true;
    QString ExportCode, Name, ValueName;
};

struct TCmlData
{
    QString Catalog;
    bool HasLocalContractParam = false;
    TCmlParty Company;
    QList<TCmlDocument> Documents;          // in the chosen order
    QList<qint64> ClientIds;                // first appearance
    QHash<qint64, TCmlParty> Clients;
    QList<qint64> EntryTypeIds;             // first appearance over the ordered lines
    QHash<qint64, TCmlEntryType> EntryTypes;
};

// Reads everything the files need for the chosen documents, ids bound as one array. Throws
// "В глобальных настройках системы не указан Код каталога услуг Brovix" when the catalogue code
// is not set.
TCmlData LoadCmlData(TbuDBConnection *ADB, const QList<qint64> &AIds);
// The catalogue code of the files; empty when not set.
QString CmlCatalogCode(TbuDBConnection *ADB);

struct TCmlOptions
{
    bool OneFilePerDocument = false, BankProps = false, AdditionalInfo = true;
};

struct TCmlFile
{
    QString Name; // empty: the one file of all documents; else "<number>.xml"
    QByteArray Bytes;
};

struct TCmlResult
{
    QList<TCmlFile> Files; // only those whose writing found no fault
    QStringList Errors;    // in the order found
    // The written files' elements (a document, a contractor, a bank, a line type) with characters
    // windows-1251 lacks, written as "?": one line each, in the files' order; they block nothing.
    QStringList Messages;
};

TCmlResult BuildCml(const TCmlData &AData, const TCmlOptions &AOptions);

// The page of the export's faults, escaped.
QString CmlErrorsPage(const QStringList &AErrors);

#pragma once
// One payment document as the document editor works on it: its header, its entries, the choices
// of its combos, the VAT rate, and the save that writes the document, its entries, its totals and
// its charge on the account in one unit of work. Also the state marks, registration and deletion
// of documents the main window's commands run, and the creation protocol of a document. Amounts
// are decimal text; every value is a bind.

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

class TbuDBConnection;

class TBillEdit
{
public:
    TBillEdit() = delete;

    struct THeader
    {
        qint64 Id = 0, ClientId = 0, ContractId = 0, ServiceGroupId = 0, DocTypeId = 0, AccountId = 0,
               BillGroupId = 0, StornoBillId = 0, ReplaceStornoBillId = 0;
        qint64 DocNo = 0; // the grouping index, 0: none
        QString ServiceGroupIds, ServiceGroupNames; // ids joined by ",", names by ", "
        QString Client, Contract, DocType, DocTypeCode, OperCode, Currency, Base, Number, Remark;
        QDate BillDate, BeginDate, EndDate;
        bool NdsIncluded = true, IsManual = true, BaseDocType = true;
        QString Total = QStringLiteral("0"), Nds = QStringLiteral("0"), Payed = QStringLiteral("0");
        QStringList StateCodes;
        // The editor's parameters: the payment settlement document, the correction, the receipt
        // mark and the date given by hand to a replacement of a storned document.
        QString PaymAccDocNum, CorrDocNum, ReceivedName;
        QDate PaymAccDocDate, CorrDocDate, ReceivedDate, ChangeDateManual;
        bool IsPaid() const;   // paid or partly paid
        bool IsStorned() const;
    };

    struct TEntry
    {
        qint64 Id = 0, EntryTypeId = 0, ServiceTypeId = 0, SortOrder = 0;
        QString Name, EntryType, Currency, ValueName, ValueSum;
        QString Total = QStringLiteral("0"), Nds = QStringLiteral("0");   // the entry's currency
        QString TotalC = QStringLiteral("0"), NdsC = QStringLiteral("0"); // the document's currency
        QString Rate = QStringLiteral("1");
        QDate RateDt, BeginDt, EndDt;
        bool IsManual = true, IsModified = false, IsIncorrect = false;
        QString Period; // read only: "name for the period"
    };

    struct TChoice
    {
        qint64 Id = 0;
        QString Code, Name;
    };

    static THeader Load(TbuDBConnection *ADB, qint64 ABillId);
    static QList<TEntry> Entries(TbuDBConnection *ADB, qint64 ABillId);
    // A new manual document; with a template its client, contract, service groups, operator
    // and basis.
    static THeader NewDocument(const THeader *ATemplate, const QDate &AToday);
    // The basis with the month of AFrom's period, where it names one, changed to ATo's month.
    static QString BaseForPeriod(const QString &ABase, const QDate &AFrom, const QDate &ATo);
    // Numbers a stored document that has no number, when a numerator for its type exists; true
    // when it was numbered. A numbering error passes on; the document stays as saved.
    static bool NumberIfNumerated(TbuDBConnection *ADB, qint64 ABillId, qint64 ADocTypeId);

    // Writes the document with exactly these entries in one transaction and commits; any failure
    // rolls all of it back and passes on. The id of the document.
    static qint64 Save(TbuDBConnection *ADB, const THeader &AHeader, const QList<TEntry> &AEntries);
    // The entries as the save routine reads them (json).
    static QString EntriesJson(const QList<TEntry> &AEntries);
    // The header's editor parameters as the save routine takes them (empty text: none).
    static QString ParamsJson(const THeader &AHeader);

    // The VAT rate on a date for a currency in ten-thousandths of a percent; 0 when none.
    static qint64 NdsRate(TbuDBConnection *ADB, const QDate &ADate, const QString &ACurrency);
    // Whether the document's client carries no VAT ("C_DIPLOMAT" is "1").
    static bool IsDiplomat(TbuDBConnection *ADB, qint64 AClientId);

    // The service groups of a contract's tree; with AAllowed only those.
    struct TGroups
    {
        qint64 Single = 0;
        QString Ids, Names;
    };
    static TGroups ContractGroups(TbuDBConnection *ADB, qint64 AContractId, const QList<qint64> *AAllowed = nullptr);

    static QList<TChoice> Contracts(TbuDBConnection *ADB, const QString &AText); // Code = "client_id"
    static QList<TChoice> DocTypes(TbuDBConnection *ADB);                        // never "B_BALANCE"
    static QList<TChoice> Currencies(TbuDBConnection *ADB);
    static QList<TChoice> Operators(TbuDBConnection *ADB);
    static QList<TChoice> BillGroups(TbuDBConnection *ADB);
    static QList<TChoice> EntryTypes(TbuDBConnection *ADB);
    static QList<TChoice> ServiceTypes(TbuDBConnection *ADB);
    // The accounts offered: of the client (and of the contract or of none), in the currency and of
    // the operator when given.
    static QList<TChoice> Accounts(TbuDBConnection *ADB, qint64 AClientId, qint64 AContractId, const QString &ACurrency,
                                   const QString &AOperCode);

    // States.
    // Sets (AOp 1) or removes (AOp -1) a state on documents in one transaction; the stored date
    // of each document touched (removed: invalid). An invalid ADate is the server's clock.
    static QHash<qint64, QDateTime> SetState(TbuDBConnection *ADB, const QList<qint64> &AIds, const QString &ACode,
                                             const QDateTime &ADate, int AOp);
    // The date a state was set on each document that has it.
    static QHash<qint64, QDateTime> StateDates(TbuDBConnection *ADB, const QList<qint64> &AIds, const QString &ACode);
    // The date the mark dialog proposes: the common date of the state when every document has
    // it with one date, else the work date.
    static QDate ProposedStateDate(const QList<qint64> &AIds, const QHash<qint64, QDateTime> &ADates,
                                   const QDate &AWorkDate);
    // Registers the documents not yet registered; the ids registered (empty: none).
    static QList<qint64> Register(TbuDBConnection *ADB, const QList<qint64> &AIds, qint64 ARegistryId);
    static QList<qint64> Unregister(TbuDBConnection *ADB, const QList<qint64> &AIds);

    // The state marks of a document: the state's name, when and by whom it was set.
    struct TStateRow
    {
        QString State, Staff;
        QDateTime Dt;
    };
    static QList<TStateRow> StateHistory(TbuDBConnection *ADB, qint64 ABillId);

    // Deletion.
    struct TProblem
    {
        qint64 Id = 0;
        QString Client, Contract, ServiceGroup, Number, Remark;
        QDate BeginDate, EndDate;
        bool IsManual = false;
    };
    // Of the chosen documents, those with a secondary document that is not chosen.
    static QList<TProblem> ProblemBills(TbuDBConnection *ADB, const QList<qint64> &AIds);
    // Deletes in one transaction; documents with secondary documents not chosen stay unless
    // AWithRefs. The ids deleted.
    static QList<qint64> Delete(TbuDBConnection *ADB, const QList<qint64> &AIds, bool AWithRefs);

    // "Сумма по услугам": the charges a document bills, summed per service type and entry, in the
    // service's currency.
    struct TServiceSum
    {
        qint64 EntryId = 0;
        QString Name, Sum, Currency, EntryName;
    };
    static QList<TServiceSum> BillServices(TbuDBConnection *ADB, qint64 ABillId);

    // The creation protocol of a document.
    struct TLogRow
    {
        qint64 Id = 0, JobId = 0, BillId = 0;
        QChar Level;
        QDateTime Dt;
        QString Description;
    };
    static QList<TLogRow> EventLog(TbuDBConnection *ADB, qint64 ABillId);
    // The page of the protocol: rows by id, one colour per run of (bill, job), the level's
    // picture when it changes, descriptions escaped with line breaks kept. Empty rows with
    // ARaiseIfEmpty: the exception "Протокол создания документов пуст".
    static QString CreationProtocolHTML(QList<TLogRow> ARows, bool ARaiseIfEmpty,
                                        const std::function<int(QChar)> &ALevelImage);
};

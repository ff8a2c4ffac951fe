#pragma once
// The payment documents of a client as the documents tab and the making dialog use them: the
// list of a period, the entries of chosen documents, the making of documents (also as a
// calculation that keeps nothing), numbering, re-issue and delete. Every value is a bind, lists
// of ids travel as arrays, amounts as decimal text. A writing call is one unit of work: it
// commits when it succeeds and rolls everything back when any part fails.

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

class TbuDBConnection;

class TBillDocuments
{
public:
    TBillDocuments() = delete;

    struct TBill
    {
        qint64 Id = 0;
        QString DocType, Number, ServiceGroup, Currency;
        QDate BillDate, BeginDate, EndDate;
        QString Total, Nds, Payed; // decimal text
        QString States;            // names of the states, comma-separated
        qint64 DocTypeId = 0;
        QString DocTypeCode, BillBase;
        bool Cancelled = false; // storned, or a storno document
        bool IsStorno = false;
        bool CanReturn = false; // its type takes the "returned" mark
        QDateTime SentDt, ReturnedDt;
        // Neither the storno document of another nor an opening balance.
        bool Deletable() const { return !IsStorno && DocTypeCode.compare(QLatin1String("B_BALANCE"), Qt::CaseInsensitive) != 0; }
    };
    struct TEntry
    {
        qint64 Id = 0, BillId = 0;
        QString Name, ValueName, ValueSum;
        QString Sum, Nds, Total; // without VAT, VAT, with VAT
    };
    struct TChoice
    {
        qint64 Id = 0;
        QString Name;
    };
    struct TMakeRequest
    {
        qint64 ClientId = 0;
        QList<qint64> DocTypes, ServiceGroups;
        QDate From, To;
        QDateTime BillDate;
        bool Numerate = false;
        // "all": every contract; empty: the contracts without an operator; else that operator's.
        QString OperCode = QStringLiteral("all");
        QList<qint64> ServiceTypes; // empty: every service type
        qint64 BillGroupId = 0;     // 0: none
        // Makes the documents, reads them and rolls everything back: no row, no number.
        bool CalcMode = false;
    };
    struct TMakeResult
    {
        QList<qint64> Ids;
        QList<TBill> Bills; // the documents made, as read before a calculation was rolled back
        QList<TEntry> Entries;
        QStringList Log;
    };

    // The documents of a client whose billing period meets [AFrom, ATo] (invalid ends are open).
    static QList<TBill> Bills(TbuDBConnection *ADB, qint64 AClientId, const QDate &AFrom, const QDate &ATo);
    static QList<TBill> BillsByIds(TbuDBConnection *ADB, const QList<qint64> &AIds);
    static QList<TEntry> Entries(TbuDBConnection *ADB, const QList<qint64> &ABillIds);
    // The document types some entry group makes, and the client's service groups.
    static QList<TChoice> DocTypes(TbuDBConnection *ADB);
    static QList<TChoice> ServiceGroups(TbuDBConnection *ADB, qint64 AClientId);

    static TMakeResult Make(TbuDBConnection *ADB, const TMakeRequest &ARequest);
    // Re-issues the documents in one transaction; the ids of the documents made.
    static QList<qint64> Remake(TbuDBConnection *ADB, const QList<qint64> &AIds, bool AAllServiceGroups);
    // Corrects the documents in one transaction: each is cancelled by a storno document and made
    // again from its charges; the ids of the storno and new documents.
    static QList<qint64> Correct(TbuDBConnection *ADB, const QList<qint64> &AIds);
    // Corrects, in one transaction, those of the documents that no longer agree with their
    // charges (their payments following them); the others stay. The storno and new documents,
    // and the run's protocol ("level|text" rows; level 1: a document that could not be corrected).
    struct TCorrection
    {
        QList<qint64> Made;
        QStringList Log;
        bool Refused = false;
    };
    static TCorrection CorrectChanged(TbuDBConnection *ADB, const QList<qint64> &AIds);
    // The correction routine each document type names (types without one are left out).
    static QHash<qint64, QString> CorrectMethods(TbuDBConnection *ADB);
    // Corrects one document by the routine of its type: it and its secondary documents are
    // cancelled and a new document issued for [ABegin, AEnd] on ABillDate. The server checks the
    // right and that the routine is a registered one. The ids of the documents made, in the order
    // the routine listed them.
    static QList<qint64> CorrectByMethod(TbuDBConnection *ADB, qint64 ABillId, const QDateTime &ABillDate,
                                         const QDate &ABegin, const QDate &AEnd);
    static void Delete(TbuDBConnection *ADB, const QList<qint64> &AIds);
    static void Numerate(TbuDBConnection *ADB, const QList<qint64> &AIds, bool ARenumerate, bool ANumIfEmpty);
    // Puts exactly these documents into the session's bills_tmp for a report to read, in a
    // transaction left open: the caller rolls it back when the report is done. True when it
    // started that transaction.
    static bool FillTmpForReport(TbuDBConnection *ADB, const QList<qint64> &AIds);
};

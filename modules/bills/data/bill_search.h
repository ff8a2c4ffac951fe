#pragma once
// The search of payment documents as bxBill and the documents tab use it: the conditions of the
// search panel turned into one select whose every value is a bind (lists of ids as arrays), the
// documents it finds with their states, lookups and flags, the entries of chosen documents, the
// documents related to one and the contract a document belongs to. Nothing here writes: a search
// leaves the connection as it found it, with no transaction of its own left open, also when it
// fails.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QVariant>
#include <QString>
#include <QVariantList>
#include <QtGlobal>

class TbuDBConnection;

class TBillSearch
{
public:
    TBillSearch() = delete;

    enum TDateMode { dmPeriod = 0, dmBillDate = 1, dmStateDate = 2, dmPayDate = 3 };
    enum TOperatorChoice { ocAny, ocNone, ocCode };
    // A three-state condition of the search panel's boxes.
    enum TTriState { tsAny, tsWith, tsWithout };

    struct TParams
    {
        QDate From, To; // invalid: open end
        int DateMode = dmPeriod;
        qint64 BillGroupId = 0, ClientGroupId = 0, CompanyInfoId = 0;
        TOperatorChoice Operator = ocAny;
        QString OperCode;
        QList<qint64> CheckedStates, UncheckedStates;
        TTriState NegEntries = tsAny, ManualEntries = tsAny;
        QList<qint64> DocTypes, Clients;
        // 0 stands for "no known building".
        QList<qint64> KnownBuildings;
        QList<qint64> ClassifiersIn, ClassifiersOut;
        QString BillNumber; // "*" any run, "?" one character
    };

    struct TQuery
    {
        QString Sql;
        QVariantList Binds;
    };

    struct TBill
    {
        qint64 Id = 0, DocTypeId = 0, ClientId = 0, ContractId = 0, AccountId = 0, BillGroupId = 0, StornoBillId = 0;
        QString Number, DocType, DocTypeCode, Client, Contract, Account, BillGroup, OperCode, Currency, Remark;
        qint64 DocTypeColor = -1; // none
        bool HideInList = false, CanBeReturned = false;
        QDate BillDate, BeginDate, EndDate;
        QDate PayDueDate, DisconnectDate; // from the payment plan (invalid: none)
        QString Total, Nds, Payed; // decimal text
        bool IsManual = false, IsIncorrect = false, IsNegative = false;
        QList<qint64> StateIds;   // the stored states and the payment state, in the order set
        QStringList StateCodes;   // their codes, same order
        QString States;           // one letter a state (see StateLetters)
        // When the last "SENT" and "RECEIVED" states were set, as "yyyy-MM-dd HH:mm:ss" (empty: never).
        QString SentDt, ReceivedDt;
        // The values of the extra columns the document was read with, in their order.
        QStringList Extra;
        QString Base; // what the document is issued for
    };

    // An extra column of the list: a select item over "b" (bills) and "cc" (its contract) with
    // its binds by name.
    struct TExtraColumn
    {
        QString Expression;
        QList<QPair<QString, QVariant>> Binds;
    };
    // The expression of a document's key an extra column hangs on ("client_id", "contract_id",
    // "bill_id"); empty for any other.
    static QString ExtraKeyExpression(const QString &AKeyName);

    struct TEntry
    {
        qint64 Id = 0, BillId = 0;
        QString Name, Currency, ValueName;
        QString ValueSum, Sum, Nds, Total; // decimal text: quantity, without VAT, VAT, with VAT
        qint64 SortOrder = 0;
        bool IsManual = false, IsIncorrect = false;
    };

    struct TRelated
    {
        TBill Bill;
        int Direction = 0; // -1 made before (the document was made from it), 1 made from the document
        int Depth = 0;
    };

    struct TStateType
    {
        qint64 Id = 0;
        QString Code, Name;
    };
    struct TChoice
    {
        qint64 Id = 0;
        QString Code, Name;
    };

    // The select of the ids the parameters find; throws on a reversed period or an unknown date
    // mode with a period.
    static TQuery BuildQuery(const TParams &AParams);
    // The pattern of a number text: upper case, "%" "_" "\" escaped, "*" runs as "%", "?" as "_".
    static QString NumberPattern(const QString &AText);

    // The documents the parameters find, loaded.
    static QList<TBill> Find(TbuDBConnection *ADB, const TParams &AParams, const QList<TExtraColumn> &AExtra = {});
    static QList<TBill> Load(TbuDBConnection *ADB, const QList<qint64> &AIds, const QList<TExtraColumn> &AExtra = {});
    // Merges AAdd into AList by id: a document found again takes its new row, in its old place.
    static void Merge(QList<TBill> &AList, const QList<TBill> &AAdd);
    // The letters of a document's flags and states: flags first, "s" last.
    static QString StateLetters(const TBill &ABill);

    static QList<TEntry> Entries(TbuDBConnection *ADB, const QList<qint64> &ABillIds);
    static QList<TRelated> Related(TbuDBConnection *ADB, qint64 ABillId);

    // The lookups of the search panel.
    static QList<TStateType> StateTypes(TbuDBConnection *ADB);
    static QList<TChoice> DocTypes(TbuDBConnection *ADB); // never "B_BALANCE"
    static QList<TChoice> BillGroups(TbuDBConnection *ADB);
    static QList<TChoice> Operators(TbuDBConnection *ADB); // Code = oper_code
    static QList<TChoice> ClientGroups(TbuDBConnection *ADB);
    static QList<TChoice> CompanyBranches(TbuDBConnection *ADB);
    static QList<TChoice> KnownBuildings(TbuDBConnection *ADB);
    static QList<TChoice> Classifiers(TbuDBConnection *ADB);
    static QList<TChoice> Clients(TbuDBConnection *ADB, const QList<qint64> &AIds);
    // The clients whose name or code holds the text (at most 200), for choosing.
    static QList<TChoice> ClientsLike(TbuDBConnection *ADB, const QString &AText);
    // An export format of partner operators with the operators exported in it.
    struct TOperFormat
    {
        QString Code, Name;
        int Num = -1; // the program's export of the format; -1: none
        QList<TChoice> Operators; // Code = oper_code
    };
    // The formats with their operators, in name order.
    static QList<TOperFormat> OperFormats(TbuDBConnection *ADB);
    // The program's export of a format code: 0 "Sovintel" to 6 "BYLAIN"; -1 for any other.
    static int OperFormatNum(const QString &ACode);

    // Whether the schema has the known-building test of documents.
    static bool CanUseKnownBuildings(TbuDBConnection *ADB);
};

#pragma once
// The numerators' rules as their list and editor keep them: numerators of documents (kind 0) or
// contracts (kind 1), saved whole, copied in the caller's transaction (a cancelled copy is rolled
// back), deleted; and the counter values reached per numbering period.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

class TbuDBConnection;

enum class TNumObjectType { numBill = 0, numContract = 1 };

// Where a number comes from.
enum class TNumberSource { Counter, BaseNumerator, ParentCounter, ParentNumber, ChildNumber };

struct TNumerator
{
    qint64 Id = 0;
    TNumObjectType Kind = TNumObjectType::numBill;
    QString Name;
    qint64 DocTypeId = 0;
    QString Prefix;
    QString Mask = QStringLiteral("{#}");
    qint64 LastValue = 0;
    QDateTime Updated;
    bool IsDefault = true;
    bool IsEven = false;
    qint64 ResetValue = 0;
    QString ResetPeriod;
    bool UseEscapeChar = false;
    qint64 BaseNumeratorId = 0;
    // null (0 here with HasBaseDocType false), a parent type, -1 any type, -2 the parent's number
    qint64 BaseDocTypeId = 0;
    bool HasBaseDocType = false;
    bool UseChildNumber = false;
    QString CheckUnique;
    QString OperCode;
    qint64 BillGroupId = 0;
    // Where the numerator applies besides the document type: its client group, client, contract,
    // company and requisites (0: any); the client's code and the contract's ident are shown only.
    bool UseDefaultCompany = false;
    qint64 ClientGroupId = 0;
    qint64 ClientId = 0;
    QString ClientName;
    qint64 ContractId = 0;
    QString ContractName;
    qint64 CompanyId = 0;
    qint64 CompanyInfoId = 0;
    // 0 by default, 1 a storno (cancellation), 2 the replacement of a storno.
    int ObjectSubtype = 0;
    // Contracts: the line of activity and the contract type it numbers (0: any).
    qint64 ContractActivityTypeId = 0;
    qint64 ContractTypeId = 0;
    bool IsChild = false;
    // Which parent document gives its number: 0 unsorted, 1 the earliest, 2 the latest.
    int BaseDocSortType = 0;

    TNumberSource Source() const;
    // The fields of the choice; "Укажите "Базовый нумератор"" and "Укажите "Тип род. документа"" when missing.
    void SetSource(TNumberSource ASource, qint64 ABaseNumeratorId, qint64 AParentDocTypeId);
};

struct TNumeratorLastValue
{
    QDateTime Begin;
    QDateTime End;
    qint64 LastValue = 0;
};

struct TChoice
{
    qint64 Id = 0;
    QString Name;
    qint64 OwnerId = 0; // a requisites set's company (0: any company)
};

struct TCodeChoice
{
    QString Code;
    QString Name;
};

class TNumeratorRoutines
{
public:
    static QList<TNumerator> List(TbuDBConnection *ADB, TNumObjectType AKind);
    static TNumerator Load(TbuDBConnection *ADB, qint64 AId);
    // Inserts (Id 0) or updates, and commits; the id.
    static qint64 Save(TbuDBConnection *ADB, const TNumerator &ANumerator);
    // A copy inside the open transaction: Save commits it, Cancel takes it back.
    static qint64 Copy(TbuDBConnection *ADB, qint64 AId);
    static void Cancel(TbuDBConnection *ADB);
    static void Remove(TbuDBConnection *ADB, qint64 AId);
    static QList<TNumeratorLastValue> LastValues(TbuDBConnection *ADB, qint64 AId);
    static QList<TChoice> DocTypes(TbuDBConnection *ADB);
    static QList<TChoice> Companies(TbuDBConnection *ADB);
    // The requisites sets by code, each with its company.
    static QList<TChoice> CompanyInfos(TbuDBConnection *ADB);
    static QList<TChoice> ClientGroups(TbuDBConnection *ADB);
    static QList<TChoice> BillGroups(TbuDBConnection *ADB);
    static QList<TChoice> ContractActivityTypes(TbuDBConnection *ADB);
    static QList<TChoice> ContractTypes(TbuDBConnection *ADB);
    static QList<TCodeChoice> Operators(TbuDBConnection *ADB);
    // The global parameter "new_num_bill" reads as 1: numbers may come from the parent's counter.
    static bool ParentCounterAllowed(TbuDBConnection *ADB);
};

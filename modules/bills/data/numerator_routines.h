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
};

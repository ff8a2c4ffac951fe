#pragma once
// Advertising actions as their screens call them: the list of a period, the card's saving with
// its subscriber rows as one piece of work, the delete, the grant of the bonuses and their
// protocol. Quantities travel as decimal text, every value as a bind.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class TbuDBConnection;

class TAdsRoutines
{
public:
    TAdsRoutines() = delete;

    struct TSubscriber
    {
        qint64 ServiceTypeId = 0, ClientGroupId = 0; // 0: no group
        QString ServiceTypeName, ClientGroupName;
    };
    // A dated value of a custom parameter of an action.
    struct TParam
    {
        QString Code, Name, Value;
        QDate BeginDate, EndDate; // either may be invalid (open)
    };
    struct TAction
    {
        qint64 Id = 0; // 0: new
        QString Name;
        qint64 TypeId = 0;
        QString TypeName, TypeCode;
        QDate BeginDt, EndDt;
        QString BonusType, BonusTypeName, BonusQty, BonusPeriod, BonusPeriodName, BonusCurrency, DelayPeriod,
            DelayPeriodName;
        qint64 BonusPeriodQty = 0, DelayQty = 0, BonusServiceTypeId = 0, BonusTableId = 0, BonusSubtableId = 0;
        // Read for the list only: the grant condition (times the charge), the names behind the codes.
        QString OnPaymentMoreThanCharge, BonusCurrencyName, BonusServiceTypeName, PlanName;
        QList<TSubscriber> Subscribers;
        // The custom parameter values; nullopt on save keeps the stored ones.
        std::optional<QList<TParam>> Params;
    };
    // Code and name of the parameter types an action of the type may carry.
    static QList<QPair<QString, QString>> ParamTypes(TbuDBConnection *ADB, qint64 ATypeId);
    // The actions running at some day of [AFrom, ATo] (an invalid bound is open), newest first;
    // without their subscribers.
    static QList<TAction> Actions(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo);
    // One action with its subscribers; Id 0 when there is none.
    static TAction Action(TbuDBConnection *ADB, qint64 AId);
    // Saves the action with its subscriber rows and commits; the action's id. Raises (nothing
    // saved) on refusal.
    static qint64 Save(TbuDBConnection *ADB, const TAction &AAction);
    // Deletes the actions and commits; refused for those that granted bonuses.
    static qint64 Delete(TbuDBConnection *ADB, const QList<qint64> &AIds);
    // Grants the action's bonus at the moment to its subscribers' services and commits; the count.
    static qint64 GrantBonuses(TbuDBConnection *ADB, qint64 AId, const QDateTime &AAt);

    struct TBonus
    {
        QString ClientName, Contract, ServiceGroup, ServiceType, Qty, Rest, Period, CreateDt;
    };
    static QList<TBonus> Bonuses(TbuDBConnection *ADB, qint64 AActionId);

    // References: id or code with the name.
    static QList<QPair<QString, QString>> ActionTypes(TbuDBConnection *ADB);          // id, name (code)
    static QList<QPair<QString, QString>> BonusTypes(TbuDBConnection *ADB, qint64 ATypeId); // allowed by the type
    static QList<QPair<QString, QString>> PeriodUnits(TbuDBConnection *ADB);
    // Service types a subscriber row may take (accounting types "O" and "P") and those a bonus
    // service may be ("O").
    static QList<QPair<QString, QString>> SubscriberServiceTypes(TbuDBConnection *ADB);
    static QList<QPair<QString, QString>> BonusServiceTypes(TbuDBConnection *ADB);
    static QList<QPair<QString, QString>> ClientGroups(TbuDBConnection *ADB);
    // Service class and accounting type of a service type (empty when unknown): the plans of a
    // bonus service are chosen among those of its kind.
    static QPair<QString, QString> ServiceTypeKind(TbuDBConnection *ADB, qint64 AServiceTypeId);
    // The name of a charge plan group; empty when there is none.
    static QString PlanGroupName(TbuDBConnection *ADB, qint64 AGroupId);
};

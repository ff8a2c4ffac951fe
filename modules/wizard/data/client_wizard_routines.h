#pragma once
// The statements of the client creation wizard: the parent object it starts from, the choices
// its steps offer, and the rows each step writes. Every value is bound; the wizard owns the
// transactions (nothing here commits).

#include "base/phisical_fields.h"

#include <QChar>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class TbuDBConnection;

// One entry of a choice list: its value and text; an inactive one is offered grey.
struct TWizardChoice
{
    QVariant Key;
    QString Name;
    bool Inactive = false;
};

// The contract the wizard adds to (or the one of the service group it adds to).
struct TWizardParentRow
{
    qint64 ContractId = 0;
    qint64 ActivityType = 0; // 0: none
    QVariant BeginDt;
    qint64 ZoneGroupId = 0; // of the service group; 0: none
    qint64 ClientId = 0;
};

// A long-distance operator a sub-agreement is made with.
struct TWizardOperator
{
    qint64 Priority = 0;
    QString Name;
    QString OperCode;
};

// A resource page's values as the service step writes them.
struct TWizardWire
{
    qint64 SourceId = 0; // 0: none
    QString WireType;
    QString Name;
    qint32 Qty = 1;
    QVariant BeginDt;
};

class TClientWizardRoutines
{
public:
    // ---- the parent object
    static TWizardParentRow ParentOfServiceGroup(TbuDBConnection *C, qint64 AServiceGroupId);
    static TWizardParentRow ParentOfContract(TbuDBConnection *C, qint64 AContractId);
    static QVariant ClientBeginDt(TbuDBConnection *C, qint64 AClientId);
    // The state a new client starts in: the one coded "NEW", else "ACTIVE"; null when neither is.
    static QVariant NewClientState(TbuDBConnection *C);

    // ---- the client step
    // A parameter of the client; one already there stays.
    static void AddClientParam(TbuDBConnection *C, qint64 AClientId, const QString &ACode, const QString &AValue);
    // A contact person (null cells for empty names; the begin date defaults to today).
    static void AddContactPerson(TbuDBConnection *C, qint64 APersonId, qint64 AClientId, const QString &ALastName,
                                 const QVariant &AFirstName, const QVariant &ASecName, const QVariant &APosition,
                                 const QVariant &AContactType, const QVariant &ABeginDt);
    static void AddPersonContact(TbuDBConnection *C, qint64 APersonId, const QString &ACode, const QString &AValue);
    // One of the client's own contacts, where the card keeps and shows them.
    static void AddClientContact(TbuDBConnection *C, qint64 AClientId, const QString &ACode, const QString &AValue);
    // The formatted twins of the client's stored addresses, as the card keeps them in step (the
    // server's formatter with the card's arguments: a directory address by its row's text).
    static void SetAddressTwins(TbuDBConnection *C, qint64 AClientId);
    // Whether every detail of the package in force on the date names a plan, as the service card
    // asks of a service that takes its plan from the package.
    static bool PackageHasPlans(TbuDBConnection *C, qint64 ATariffPackageId, const QVariant &ADate);
    // Raises the service card's message when the group has no service or a service whose plan the
    // group's package does not give.
    static void CheckGroupServices(TbuDBConnection *C, qint64 AServiceGroupId);
    // Gives the group the balance account of its contract and lets that account pay for the
    // group's services; nothing when the contract has no account. The account, or 0.
    static qint64 LinkGroupToContractAccount(TbuDBConnection *C, qint64 AServiceGroupId);

    // ---- the contract step
    static QList<TWizardChoice> ContractTypes(TbuDBConnection *C);
    static QList<TWizardChoice> ContractActivityTypes(TbuDBConnection *C);
    static QList<TWizardOperator> Operators(TbuDBConnection *C);
    // The operator of a priority and code; false when there is none.
    static bool FindOperator(TbuDBConnection *C, qint64 APriority, const QString &AOperCode, TWizardOperator &AOperator);
    // Whether the contracts take their numbers from the database's numerators.
    static void SetNumerateContracts(TbuDBConnection *C, bool AOn);
    // A main contract of the client beginning now; its id. AContractType 0: none.
    static qint64 CreateMainContract(TbuDBConnection *C, qint64 AClientId, qint64 AContractType, qint64 AActivityType);
    static qint64 CreateSubContract(TbuDBConnection *C, qint64 AClientId, qint64 AParent, const QString &AOperCode,
                                    const QVariant &ABeginDt, qint64 AActivityType);
    // A debit account of the contract in ACurrency (empty: none).
    static void CreateContractAccount(TbuDBConnection *C, qint64 AContractId, qint64 AClientId, const QString &ACurrency);

    // ---- the service step
    // The service classes of an activity type; null when it names none.
    static QVariant ActivityTypeServiceClasses(TbuDBConnection *C, qint64 AActivityType);
    // A service group with its package from ABeginDt on; its id. AServiceClass null, AZoneGroupId 0: none.
    static qint64 CreateServiceGroup(TbuDBConnection *C, const QString &AName, QChar AServiceClass, qint64 AContractId,
                                     qint64 AZoneGroupId, qint64 ATariffPackageId, const QVariant &ABeginDt);
    // The state of a resource that is free for use (null when the database has none).
    static QVariant AvailableWireState(TbuDBConnection *C);
    static qint64 CreateWire(TbuDBConnection *C, qint64 AServiceGroupId, const TWizardWire &AWire, const QVariant &AState);
    // Takes a free resource into the group; the rows changed: 0 when it is no longer free (in a
    // group whose period has not ended before AWorkDate).
    static int AttachFreeWire(TbuDBConnection *C, qint64 AServiceGroupId, qint64 AWireId, qint32 AQty,
                              const QVariant &AState, const QDateTime &AWorkDate);
    static void AddTariffOption(TbuDBConnection *C, qint64 AWireId, qint64 ATariffOptionId, const QVariant &ABeginDt,
                                const QVariant &AEndDt);

    // ---- the pages of the service step
    // The packages (or, AOptions, the tariff options) not obsolete; a restriction <= 0 is none.
    static QList<TWizardChoice> TariffPackages(TbuDBConnection *C, bool AOptions, qint64 AZoneGroupId,
                                               qint64 ATariffPackageGroupId);
    static QString TariffPackageName(TbuDBConnection *C, qint64 ATariffPackageId);
    static QVariant TariffPackageGroup(TbuDBConnection *C, qint64 ATariffPackageId);
    // The latest package of a service group; false when it has none.
    static bool ServiceGroupPackage(TbuDBConnection *C, qint64 AServiceGroupId, qint64 &APackageId, QString &AName);
    // The service class ("" for none) and the name of a service group.
    static QVariantList ServiceGroupClassAndName(TbuDBConnection *C, qint64 AServiceGroupId);
    static QVariant WireQty(TbuDBConnection *C, qint64 AWireId);
    // The search kind of a resource type ("" for none).
    static QVariant WireSearchType(TbuDBConnection *C, const QString &AWireType);
    // The sources of a service class (null: all), the active first.
    static QList<TWizardChoice> Sources(TbuDBConnection *C, QChar AServiceClass);
    // The resource types the service class and the source's protocol both allow (null, 0: no limit).
    static QList<TWizardChoice> WireTypes(TbuDBConnection *C, QChar AServiceClass, qint64 ASourceId);
    // The service classes in a set of classes ("" for all).
    static QList<TWizardChoice> ServiceClasses(TbuDBConnection *C, const QString &AClasses);
    static QList<TWizardChoice> ZoneGroups(TbuDBConnection *C);
};

// What the wizard takes from the program's lookups of activity types and its generation of
// services from a package; unset (no program data module) they answer false / empty.
struct TClientWizardProgram
{
    std::function<bool(qint32 ActivityType)> HasOperatorsDistinct;
    std::function<bool(qint32 ActivityType)> HasManyWires;
    std::function<QString(qint32 ActivityType)> ActivityTypeName;
    // The services of the group from the package's details; false when the program cannot make them.
    std::function<bool(qint64 ServiceGroupId, qint64 TariffPackageId, TDateTime From)> GenerateServices;
};
TClientWizardProgram &ClientWizardProgram();

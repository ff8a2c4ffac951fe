#pragma once
// The contents of a tariff package in the database: its plan slots (details) with their card
// and group change, the members of a combined package, the options a package allows and the
// subscriptions it offers. Each write is one piece of work, committed; the server refuses
// crossing periods of one key and the message comes back as the error.

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class TbuDBConnection;

struct TTarPackDet
{
    qint64 Id = 0, TarPackId = 0;
    QString AccountingType, AccountingName, AccountingTable;
    QVariant ServiceTypeId, ServiceGroupTypeId, SubtableId; // null: none
    qint64 TableId = 0;
    QString ServiceTypeName, ServiceGroupTypeName, ServiceClass, GroupName, PlanName, Currency;
    QString PlanRemark; // the remark (note) of the plan the slot names
    QDate BeginDt, EndDt; // invalid: open
    bool UseSubContract = false, ApplyDiscount = false;
};

// What a group change sets: each part only when its flag is on. An empty begin changes nothing,
// an empty end opens the period, no service type clears it (tariff slots only).
struct TTarPackDetGroupSettings
{
    bool ChangeServiceType = false, ChangeBegin = false, ChangeEnd = false;
    QVariant ServiceTypeId;
    QString ServiceClass, AccountingType; // of the chosen service type
    QDate BeginDt, EndDt;
};

// Changed: the slots written; Skipped: those that did not fit or whose period would end before
// it begins; the rest of Selected already had the values.
struct TTarPackDetGroupResult
{
    int Changed = 0, Selected = 0, Skipped = 0;
};

// A member of a combined package, an option allowed in a package: one row both ways.
struct TTarPackLink
{
    qint64 Id = 0, TarPackId = 0, OtherId = 0; // OtherId: the member or the option
    QString TpGroupName, TpName, OtherGroupName, OtherName, Period;
    QDate BeginDt, EndDt;
};

struct TTarPackAbon
{
    qint64 Id = 0, TarPackId = 0, AbonementTypeId = 0;
    QString TypeName, ServiceClass, ServiceClassName, ServiceTypeName, Coeff; // Coeff: exact text, empty = the type's
    QDate BeginDt, EndDt;
};

struct TTarPackRef
{
    QVariant Id;
    QString Name, Extra; // Extra: a service class, a table name, ...
};

class TTarPackContentRoutines
{
public:
    TTarPackContentRoutines() = delete;

    // AWrite as one unit whose end AKeep decides before it comes: committed when AKeep says so
    // (inside a caller's transaction: its savepoint released), else rolled back. An error rolls
    // back and is thrown on. True when the change stays.
    static bool WriteChecked(TbuDBConnection *DB, const std::function<void()> &AWrite, const std::function<bool()> &AKeep);

    static QList<TTarPackDet> Details(TbuDBConnection *DB, qint64 ATarPackId);
    // New when Id is 0; the id comes back.
    static qint64 SaveDetail(TbuDBConnection *DB, const TTarPackDet &D);
    // Whether services without a plan of their own take a plan from one of the details.
    static bool DetailsHaveUsers(TbuDBConnection *DB, const QList<qint64> &AIds);
    static void DeleteDetails(TbuDBConnection *DB, const QList<qint64> &AIds);
    // A detail is skipped when the service type does not fit it, or when its period would end
    // before it begins; of the others only those whose values change are written, together.
    static TTarPackDetGroupResult GroupChange(TbuDBConnection *DB, const QList<TTarPackDet> &ADetails,
                                              const TTarPackDetGroupSettings &S);
    // Whether a detail takes part in the group change (the service-type rule only).
    static bool FitsServiceType(const TTarPackDet &D, const TTarPackDetGroupSettings &S);

    // Members: of a combined package (AOfUnion), or the combined packages holding a package.
    static QList<TTarPackLink> Contents(TbuDBConnection *DB, qint64 ATarPackId, bool AOfUnion);
    // The member from the earliest begin of its details, else from AWorkDate.
    static qint64 AddMember(TbuDBConnection *DB, qint64 AUnionId, qint64 AMemberId, const QDate &AWorkDate);
    // The members of another combined package copied over; the new ids come back.
    static QList<qint64> CopyMembers(TbuDBConnection *DB, qint64 AFromUnionId, qint64 AToUnionId);
    static void SetMemberPeriod(TbuDBConnection *DB, qint64 AId, const QDate &ABegin, const QDate &AEnd);
    static void DeleteMember(TbuDBConnection *DB, qint64 AId);

    // Options allowed in a package, or the packages allowing an option (AOfOption).
    static QList<TTarPackLink> AllowedOptions(TbuDBConnection *DB, qint64 ATarPackId, bool AOfOption);
    static qint64 SaveAllowedOption(TbuDBConnection *DB, const TTarPackLink &L);
    static void DeleteAllowedOption(TbuDBConnection *DB, qint64 AId);

    static QList<TTarPackAbon> Abons(TbuDBConnection *DB, qint64 ATarPackId);
    static qint64 SaveAbon(TbuDBConnection *DB, const TTarPackAbon &A);
    static void DeleteAbon(TbuDBConnection *DB, qint64 AId);
    // Subscription types of a service class (Extra: the type's service class).
    static QList<TTarPackRef> AbonementTypes(TbuDBConnection *DB, const QString &AServiceClass);

    // References of the detail card.
    static QList<TTarPackRef> AccountingTypes(TbuDBConnection *DB); // Extra: table name
    static QList<TTarPackRef> ServiceClasses(TbuDBConnection *DB);
    // Service types of a class and an accounting type (empty: any); Extra: the accounting type.
    static QList<TTarPackRef> ServiceTypes(TbuDBConnection *DB, const QString &AClass, const QString &AAccType);
    static QList<TTarPackRef> ServiceGroupTypes(TbuDBConnection *DB, const QString &AClass);
    // The class and accounting type of a service type; false when there is none.
    static bool ServiceTypeKind(TbuDBConnection *DB, qint64 AId, QString &AClass, QString &AAccType);
    // The kind of a package; false when there is none.
    static bool PackageKind(TbuDBConnection *DB, qint64 AId, bool &AIsOption, bool &AIsUnion, bool &AIsObsolete);
    // The lowest service type of an accounting type and class, null when none.
    static QVariant DefaultServiceType(TbuDBConnection *DB, const QString &AAccType, const QString &AClass);
};

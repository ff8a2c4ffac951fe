#pragma once
// The small database reads and writes of the tariff screens: the plan-group statistics rows,
// the phone codes of a call type, the service group of a free phone and the plan group's
// information page. Each takes the connection its screen works on.

#include <QList>
#include <QString>
#include <QVariant>

class TbuDBConnection;

// The statistics of tariff plan groups (tgroup_stats).
class TPlanGroupStatRoutines
{
public:
    // The statistics of a service group (and resource, 0 for none) counted again from From on.
    static void Recount(TbuDBConnection *DB, const QVariant &From, qint64 ServiceGroupId, qint64 WireId);
    // One statistics row, found by its day of making, its period start's day and its resource
    // (0 for none).
    static void Delete(TbuDBConnection *DB, const QVariant &Created, const QVariant &From, qint64 PlanGroupId,
                       qint64 ServiceGroupId, qint64 WireId);
};

// One step of a phone code's chain of ancestors.
struct TPhoneCodeStep
{
    int Depth = 0;
    QString Name;
    QString Code; // empty for none
    bool HasCode = false;
};

class TPhoneCodeRoutines
{
public:
    // The full code of a phone code, empty when there is none.
    static QString FullPhoneCode(TbuDBConnection *DB, qint64 PhoneCodeId);
    // The code with its ancestors, the root first.
    static QList<TPhoneCodeStep> CodePath(TbuDBConnection *DB, qint64 PhoneCodeId);
};

// A service group named by its client's code, its contract and its own name.
struct TServiceGroupLabel
{
    QString ClientCode, ContractIdent, Name;
};

class TFreePhoneRoutines
{
public:
    // False when there is no such group.
    static bool ServiceGroupLabel(TbuDBConnection *DB, qint64 ServiceGroupId, TServiceGroupLabel &Label);
};

// The head of a tariff plan group's information page.
struct TPlanGroupHead
{
    QString Name, ServiceClass, ZoneGroup, StatType, Period;
    bool Switchable = false; // the group has a collection period
};

class TPlanGroupInfoRoutines
{
public:
    // Fills tariff_plan_info_temp with the plans of a tariff plan group for a service group and
    // service at the work date, for the container that reads it.
    static void CountPlanInfo(TbuDBConnection *DB, qint64 TariffPlanGroupId, qint64 ServiceGroupId, qint64 ServiceId,
                              const QVariant &WorkDate);
    // False when there is no such group.
    static bool GroupHead(TbuDBConnection *DB, qint64 TariffPlanGroupId, TPlanGroupHead &Head);
};

#pragma once
// The VoIP operator's actual resources by view mode, limited to service groups or not, with the
// resources just made, and the service numbers with the caller-number confirmation account.

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QString>
#include <QVariant>

#include <QPair>

#include <optional>

class TbuDBConnection;

// An extra column of a list: an item of its select with binds by name (never text in it).
struct TVoipExtraColumn
{
    QString Expression;
    QList<QPair<QString, QVariant>> Binds;
};

// The modes of the actual resources, by the number the combo holds.
enum TActualWiresMode {
    awmToDisable = 1, awmCanDisable = 2, awmCity = 3, awm8800 = 4, awmCityAnd8800 = 5, awmAll = 6, awmQuarantine = 7,
    awmFree = 8
};

// The select's condition: the text over binds :1, :2 (arrays of ids) and their values.
struct TActualWiresCondition
{
    QString Where; // empty: every row
    QVariantList Binds;
    bool Nothing = false; // a group filter without groups: no select at all
};

// (mode and groups) or the new resources; a filter with no groups selects nothing.
TActualWiresCondition ActualWiresCondition(int Mode, const std::optional<QList<qint64>> &GroupIds,
                                           const QList<qint64> &NewWireIds);

struct TActualWire
{
    qint64 ClientId = 0, ContractId = 0, ServiceGroupId = 0, WireId = 0;
    QString ClientName, ContractName, ServiceGroupName, WireName, WireType, WireTypeName, SubtypeCode, SubtypeName,
        StatusName, Currency, AccountBalance; // the balance as the database's exact text
    QDateTime BeginDt, EndDt;
    QDateTime LockedFrom; // invalid when not locked now
    QString LockedDays;   // whole days since LockedFrom; empty when not locked
    bool CanDisable = false, ToDisable = false, InQuarantine = false, IsAvailable = false;
    QStringList Extra; // the extra columns' values, in their order
};

struct TServiceWire
{
    qint64 WireId = 0;
    QString SgName, Name, WireType, WtName, WsName;
    bool IsDefAni = false;
    QDateTime BeginDt, EndDt;
};

class TActualWiresRoutines
{
public:
    // The extra columns' items stand over the view's "wire_id".
    static QList<TActualWire> Wires(TbuDBConnection *DB, const TActualWiresCondition &Condition,
                                    const QList<TVoipExtraColumn> &Extra = {});
    static void Disable(TbuDBConnection *DB, qint64 WireId);
    // Free resources only; one ever used is refused with its name and nothing goes.
    static void DeleteFree(TbuDBConnection *DB, const QList<qint64> &WireIds);
    static QList<TServiceWire> ServiceWires(TbuDBConnection *DB, bool ActiveOnly);
};

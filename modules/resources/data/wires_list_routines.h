#pragma once
// The reads and writes of the general resource list: the filter of its modes as a condition,
// the state log of a resource, reservation and managers, and deletion.

#include "resources/data/wire_rows.h"

#include <QDateTime>
#include <QFlags>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class TbuDBConnection;

enum TClientWiresDisplayMode { cwdAll, cwdHistory, cwdFree, cwdBusy, cwdPeriod };
enum TClientWiresPeriodKind { cwpkBeginDt, cwpkEndDt, cwpkBoth, cwpkOne, cwpkCross };
enum TClientWiresDisplayOption { cwdoHidden = 0x1 };
Q_DECLARE_FLAGS(TClientWiresDisplayOptions, TClientWiresDisplayOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TClientWiresDisplayOptions)

// What the list is filtered by.
struct TWireListFilter
{
    TClientWiresDisplayMode DisplayMode = cwdAll;
    TClientWiresPeriodKind PeriodKind = cwpkBeginDt;
    TClientWiresDisplayOptions DisplayOptions;
    // The date of the free and busy modes, the start of a period (invalid: none).
    QDateTime BeginDt, EndDt;
    bool UseTime = false, HasHiddenUntil = true, OnlyReserved = false;
    QString ServiceClass, WireType, Mask;
    qint64 SourceId = 0, ReservedClientId = 0;
    // nullopt: any subtype; 0: resources without a subtype; else the subtype id.
    std::optional<qint64> WireSubType;
};

// One change of a resource's state.
struct TWireStateLogRow
{
    QDateTime ChangeDt, BeginDt;
    QString OldState, NewState, Changer;
};

class TWireListRoutines
{
public:
    // The condition on client_wires cw / wire_types wt of the filter; ExtraTables receives the
    // tables it needs besides those two. Raises "Укажите дату" for a mode that needs the date.
    static QString FilterCondition(TbuDBConnection *ADB, const TWireListFilter &F, QString &ExtraTables);
    // Puts the ids of the resources that meet Filter into params_tmp and returns the condition
    // on cw that reads them back.
    static QString StageFilteredIds(TbuDBConnection *ADB, const QString &ExtraTables, const QString &Filter);
    // The state changes of a resource, oldest first.
    static QList<TWireStateLogRow> StateLog(TbuDBConnection *ADB, qint64 WireId);
    // Sets one id column (reserved_client_id or manager_id) of the resources to Id (0: clears
    // it) and commits; a failure rolls back and is raised.
    static void SetIdColumn(TbuDBConnection *ADB, const QString &Column, qint64 Id, const QList<qint64> &WireIds);
};

#pragma once
// The database side of closing and opening objects: the state choices, the check for objects
// closed already, the one call of bvx_serv_wires that does the work, and its per-object report.

#include "resources/data/close_open_kinds.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class TbuDBConnection;

class TCloseOpenRoutines
{
public:
    struct TState
    {
        QVariant Id; // wire states: text; client states: a number
        QString Name, Code;
    };
    // The resource states that are enabled (1) or not (0), by name.
    static QList<TState> States(TbuDBConnection *ADB, int AIsEnable);
    // The client states that are enabled (1) or not (0), by name.
    static QList<TState> ClientStates(TbuDBConnection *ADB, int AIsEnable);

    // Whether a service (AServices) or resource under the listed service groups or contracts is
    // closed already; the ids go to the database in chunks of at most 1000. Other kinds: false.
    static bool AnyClosed(TbuDBConnection *ADB, TCloseOpenKind AKind, bool AServices, const QList<qint64> &AIds);

    // The ids as an array literal of numbers, bound as one value.
    static QString IdArray(const QList<qint64> &AIds);
    // The condition on client_wires (alias cw) for the resources of one bound id array.
    static QString ListedWiresCondition();

    // The values of the call; null ones are sent as null.
    struct TRunValues
    {
        QVariant Date, SwitchActive, Hidden, State, ObjectState;
        QString Type;
        qint64 EraseCloseDt = 0;
    };
    // Empties the kind's per-session table (first step of a run, in the caller's transaction).
    static void ClearTable(TbuDBConnection *ADB, TCloseOpenKind AKind);
    // Lists the ids in the kind's per-session table and calls the kind's close or open routine;
    // returns the database's error count of the run. Nothing is committed.
    static qint64 Run(TbuDBConnection *ADB, TCloseOpenKind AKind, bool AClosing, const QList<qint64> &AIds,
                      const TRunValues &AValues);
    // The objects of the kind's per-session table with the database's message (empty: done),
    // those with a message first.
    static QList<QPair<QString, QString>> Results(TbuDBConnection *ADB, TCloseOpenKind AKind);
};

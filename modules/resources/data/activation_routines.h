#pragma once
// The database side of switching objects between active and inactive without closing them.

#include "resources/data/close_open_kinds.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class TbuDBConnection;

class TActivationRoutines
{
public:
    // The resource states (id, name) that are enabled (1) or not (0), by name.
    static QList<QPair<QString, QString>> States(TbuDBConnection *ADB, int AIsEnable);
    // Resources take the state, services the flag, service groups both for everything of them
    // and of their inner groups; other kinds: nothing. Not committed.
    static void Run(TbuDBConnection *ADB, TCloseOpenKind AKind, const QList<qint64> &AIds, const QVariant &AState,
                    bool AActivate);
};

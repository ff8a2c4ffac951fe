#pragma once
// The database side of dependent resources: the links between resources, and the statements
// that take a resource from the free list into a service group or unlink it. The questions to
// the user stay with the screen (resources/dependent_wires.h).

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TbuDBConnection;

class TWireDependencies
{
public:
    // dependent -> parent
    using TLinks = QList<QPair<qint64, qint64>>;

    // Every link in which a listed resource is the dependent or the parent, each once. Goes
    // through client_wires_temp (cause 4) in the caller's transaction and leaves it as it was.
    static TLinks Load(TbuDBConnection *ADB, const QList<qint64> &AWireIds);

    // Whether the database has a function of that name (any case).
    static bool FunctionExists(TbuDBConnection *ADB, const QString &AName);
    // The client of the service group's contract (0 when none).
    static qint64 GroupClientId(TbuDBConnection *ADB, qint64 AServiceGroupId);
    struct TGroupOwner
    {
        QString ServiceClass;
        qint64 ClientId = 0;
    };
    static TGroupOwner GroupOwner(TbuDBConnection *ADB, qint64 AServiceGroupId);

    // The condition on client_wires (alias cw) for the one resource of bind :1.
    static QString OneWireCondition();

    // The statements that cut the links of a parent to its dependents, or of a dependent to its parent.
    static QString UnlinkDependents(qint64 AParentId);
    static QString UnlinkFromParent(qint64 AWireId);

    // What taking from the free list needs to know once per run.
    struct TTake
    {
        qint64 ServiceGroupId = 0, GroupClientId = 0;
        QDateTime TakeDate; // invalid: no begin date
        bool HasTransFromFree = false, HasCopyWire = false;
    };
    // The statements that take the resource into the group from the take date: the database's
    // routine where it has one, else the resource itself (free) or a copy of it (ended in a group).
    static QStringList TakeFromFreeStatements(TbuDBConnection *ADB, const TTake &ATake, qint64 AWireId,
                                              qint64 AWireGroupId, qint64 AAccountId, int AFlag, bool AWithDependents);

    // Runs the collected statements in order, without commit.
    static void RunScript(TbuDBConnection *ADB, const QStringList &AScript);
};

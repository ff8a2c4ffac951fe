#pragma once
// Resources that depend on a parent move with it. Taking resources from the free list into a
// service group and closing or opening a list of resources look at the dependency links of
// what they handle and let the user decide, resource by resource or once for all, whether the
// dependents go along, are unlinked, or the operation stops.

#include "resources/wires_list.h"

#include <QDialog>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <functional>

class TbuDBConnection;

enum TDepsCheckMode { dcmTakeFromFree, dcmCloseOpen };
enum TDepsCheckResult { dcrNone, dcrWithDependents, dcrUnlinked, dcrCancel };

// The state shared by all resources of one operation.
struct TDepsRunState
{
    TbuDBConnection *DB = nullptr;
    QWidget *Owner = nullptr;
    // "Повторить ответ для всех" and the answer it repeats (both kinds of question).
    bool Checked = false;
    int Answer = 0;
    // Statements run at the end of the operation.
    QStringList Script;
    // Parents handled so far and what was decided for each.
    QHash<qint64, TDepsCheckResult> Processed;
    // Resources whose take is in the script already (a parent that moves its dependents along
    // takes them too), so that none is taken twice.
    QSet<qint64> Taken;
    // The loaded links: dependent -> parent.
    QList<QPair<qint64, qint64>> Links;
    // Taking from the free list: the group, its client, the take date; and the database's routine.
    qint64 ServiceGroupId = 0, GroupClientId = 0;
    QDateTime TakeDate;
    bool HasTransFromFree = false, HasCopyWire = false;
};

// Every link in which a listed resource is the dependent or the parent.
void LoadWireDependencies(TDepsRunState &S, const QList<TClientWireRow> &Records);
// The question and decision for one resource; in dcmCloseOpen Extra is the operation's list,
// which taking dependents along makes longer.
TDepsCheckResult CheckWireDependencies(TDepsRunState &S, const TClientWireRow &R, TDepsCheckMode Mode,
                                       QList<TClientWireRow> *Extra);
// The statements that take R into the group from the take date (nothing when R is taken
// already); WithDependents takes its dependents along.
void AddTakeFromFreeStatements(TDepsRunState &S, const TClientWireRow &R, int Flag, bool WithDependents);
// Takes the resources into the group in one transaction (committed at the end); false when the
// user cancelled or the database refused (the message was shown, nothing was taken).
bool TakeFreeWires(TbuDBConnection *ADB, QWidget *Owner, const QList<TClientWireRow> &Records, qint64 ServiceGroupId,
                   const QDateTime &TakeDate);
// Before closing or opening: dependents of listed parents are added to the list or unlinked
// (uncommitted, for the close dialog to commit). False when cancelled or the list is empty.
bool CheckBeforeClose(TbuDBConnection *ADB, QWidget *Owner, QList<TClientWireRow> &Records);

// A resource to delete, as the delete run needs it (taken before anything changes).
struct TWireToDelete
{
    qint64 Id = 0, GroupId = 0;
    QString Name;
    bool IsActive = false, NoExt = false;
    QVariant BeginDt;
};
// The delete run of the resources pane and of the resource list: resource by resource, in the
// caller's transaction, traffic since the first day of the month two months back refuses the
// run, dependents and locks are asked about (one answer memory for the run), then the resource
// is deleted. Step(i) runs before the i-th resource (a progress window may cancel there). False
// when the run stopped (the refusal was shown, or the user cancelled): the caller rolls back,
// as it does when this raises (a database error, with the resource's name). The caller's
// re-billing check and commit follow a true.
bool DeleteWiresChecked(TbuDBConnection *ADB, QWidget *Owner, const QList<TWireToDelete> &Rows,
                        const std::function<void(int)> &Step = {});

// The list of free resources as a picker for one service group.
class TfrmSelectFreeWires : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSelectFreeWires(QWidget *Parent = nullptr);
    void Setup(TbuDBConnection *ADB, qint64 ServiceGroupId);
    TframeClientWires *Wires() const { return frameClientWires; }
    qint64 ServiceGroupId() const { return FServiceGroupId; }

private:
    TframeClientWires *frameClientWires = nullptr;
    qint64 FServiceGroupId = 0;
};

// Picks free resources and takes them into the group; true when resources were taken.
bool NewFromList(TbuDBConnection *ADB, QWidget *Owner, qint64 ServiceGroupId);
// Registers the resource windows by class name.
void RegisterWireClasses();

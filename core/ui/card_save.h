#pragma once
// What the cards share when their one-transaction save fails: the database goes back to where
// the OK began, and memory follows it.

#include "containers/data_container.h"

#include <QString>

#include <functional>

class QTabWidget;
class QWidget;
class TbuDBConnection;

// Back to the savepoint taken when the OK began inside a transaction that was open then, else
// the whole transaction. A failure of the undo itself gives way to the error the user must see.
void UndoCardSave(TbuDBConnection *Connection, bool Nested, const QString &RollbackToSavepoint);

// The rolled-back row leaves the container and the pending insert or edit starts again with
// what was typed; Record becomes the record being edited.
void RestartPendingEdit(TbuDataContainer *Container, TUserEditMode Mode, TbuRecord Posted, TbuRecord Typed,
                        TbuRecord EditSource, TbuRecord &Record);

// The record is one of the container's own (not a copy or a freed row).
bool ContainerHolds(TbuDataContainer *Container, TbuRecord Record);

// Runs Make the first time Page becomes the current page of Pages (once it succeeded); what it
// raises is shown and the next visit tries again.
void OnFirstVisit(QTabWidget *Pages, QWidget *Page, std::function<void()> Make);

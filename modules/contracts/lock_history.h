#pragma once
// The lock history of services or resources (TframeSrvWireLockHistory): the lock rows of the
// objects whose periods meet the chosen period; new and edited rows go through the lock dialog
// in edit mode, deletions ask first and then offer the re-billing check.

#include "contracts/lock_dialog.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

class QAction;
class QDateEdit;
class QToolBar;
class QTreeWidget;

enum TLockHistoryResult { lhrNone, lhrEdit };

// The question before deleting ACount lock rows.
QString LockDeleteQuestion(int ACount);

class TframeSrvWireLockHistory : public QWidget
{
    Q_OBJECT
public:
    explicit TframeSrvWireLockHistory(QWidget *Parent = nullptr);
    // ACode 's' services, 'w' resources; ANames name the objects in new rows.
    void PreInit(TbuDBConnection *ADB, char ACode, const QList<TLockObject> &AEntities, bool AAutoCommit);
    QString GetCaption() const;
    void Refresh();
    // The one object a new lock is for (0 when none can be told).
    qint64 EntityForNew() const;
    bool AllowNew() const;
    bool ReadOnly = false;
    TLockHistoryResult FShowResult = lhrNone;

    struct Row
    {
        qint64 EntityId = 0;
        QDateTime BeginDt, EndDt;
        QString Name, LockType, Remark;
    };
    QList<Row> Rows() const { return FRows; }
    QList<int> SelectedRows() const;
    // Deletes the selected rows after the question; true when something changed.
    bool DeleteSelected();
    // Opens the lock dialog over the current row (AEdit) or a new row of EntityForNew.
    bool EditRow(bool AEdit);

    QToolBar *tbFilter = nullptr;
    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    QTreeWidget *tvLocks = nullptr;
    QAction *acNew = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acRefresh = nullptr;

private:
    void UpdateActions();
    TbuDBConnection *FDB = nullptr;
    char FCode = 0;
    QList<TLockObject> FEntities;
    bool FAutoCommit = true;
    QList<Row> FRows;
};

// The modal window of the lock history; true when something was changed.
bool ShowLockHistory(QWidget *AOwner, TbuDBConnection *ADB, char ACode, const QList<TLockObject> &AEntities);
// From a pane: the objects by the container's key field.
bool ShowLockHistory(QWidget *AOwner, TbuDataContainer *AContainer, const QList<TbuRecord> &ARecords);

#pragma once
// Limit sets: the page of every set and version ("Наборы ограничений") with the limits of the
// current one beside it, the set dialog (name, start and the limits of every limitable entity),
// and the helper that runs create, edit, update, fixup, publish and delete. An update or fixup
// makes its working copy inside the dialog's unit of work: OK commits the copy with its edits,
// Cancel or a failure leaves no copy behind.

#include "groupops/data/limit_set_routines.h"

#include "ui/data_frame.h"

#include <QDialog>

class QAction;
class QDateEdit;
class QDateTimeEdit;
class QLineEdit;
class QTableWidget;
class QToolBar;
class QTreeWidget;
class TbuDBConnection;

// The limits of the set chosen on the page.
class TframeLimitDetails : public QWidget
{
    Q_OBJECT
public:
    TframeLimitDetails(QWidget *Parent, TbuDBConnection *ADB);
    qint64 LimitSetId() const { return FLimitSetId; }
    void SetLimitSetId(qint64 V) { FLimitSetId = V; }
    bool EditMode() const { return FEditMode; }
    void SetEditMode(bool V) { FEditMode = V; }
    void Refresh();
    QTreeWidget *vstData = nullptr;

private:
    TbuDBConnection *FDB = nullptr;
    qint64 FLimitSetId = -1;
    bool FEditMode = false;
};

// The limits inside the set dialog: every limitable entity once.
class TframeLimitSetEntries : public QWidget
{
    Q_OBJECT
public:
    TframeLimitSetEntries(QWidget *Parent, TbuDBConnection *ADB);
    qint64 LimitSetId() const { return FLimitSetId; }
    void SetLimitSetId(qint64 V) { FLimitSetId = V; }
    void Refresh();
    // The rows as edited (units empty: no limit).
    QList<TLimitRow> Rows() const;
    // Clears the unit and value of the current row; the row stays.
    void DeleteCurrent();
    // Sets the unit (by code) and the value of the entity's row.
    bool SetLimit(const QString &AEntity, const QString &AUnits, const QString &AValue);
    QTableWidget *vstData = nullptr;
    QAction *acDelete = nullptr;

private:
    TbuDBConnection *FDB = nullptr;
    qint64 FLimitSetId = -1;
    QList<TLimitRow> FRows;
    QMap<QString, QList<QPair<QString, QString>>> FUnits;
};

class TfrmLimitSet : public QDialog
{
    Q_OBJECT
public:
    TfrmLimitSet(QWidget *Parent, TbuDBConnection *ADB);
    // The set to edit; not positive: a new one.
    void Preload(qint64 ALimitSetId);
    qint64 LimitSetId() const { return FLimitSetId; }
    void accept() override;
    void reject() override;
    QLineEdit *edName = nullptr;
    QDateEdit *edBeginDt = nullptr;
    TframeLimitSetEntries *frameLimitSetEntries1 = nullptr;

private:
    TbuDBConnection *FDB = nullptr;
    qint64 FLimitSetId = -1;
};

// The set dialog on a set; true on OK, with ALimitSetID the set's id.
extern std::function<bool(QWidget *AOwner, TbuDBConnection *ADB, qint64 &ALimitSetID)> EditLimitSet;

class TLimitSetHelper
{
public:
    TLimitSetHelper() = delete;
    static bool CreateELimitSet(QWidget *AOwner, TbuDBConnection *ADB, qint64 &ALimitSetID);
    static bool EditELimitSet(QWidget *AOwner, TbuDBConnection *ADB, qint64 &ALimitSetID);
    static bool DeleteELimitSet(QWidget *AOwner, TbuDBConnection *ADB, qint64 ALimitSetID);
    static bool UpdateELimitSet(QWidget *AOwner, TbuDBConnection *ADB, qint64 InLimitSetID, qint64 &OutLimitSetId);
    static bool FixupELimitSet(QWidget *AOwner, TbuDBConnection *ADB, qint64 InLimitSetID, qint64 &OutLimitSetId);
    // True when the server published the set; its refusal is shown.
    static bool PublishELimitSet(QWidget *AOwner, TbuDBConnection *ADB, qint64 ALimitSetID);
};

class TframeLimits : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeLimits(QObject *AOwner = nullptr);
    QString GetCaption() override;
    // Reads the sets again and keeps (or goes to) the set of the id.
    void Reload(qint64 AGoTo = 0);
    // The set of the current row, or false.
    bool Current(TLimitSetRow &ARow) const;
    bool GoTo(qint64 AId);
    void UpdateActions();

    QToolBar *tbData = nullptr, *tbTimeMachine = nullptr;
    QAction *acNew = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acRefresh = nullptr, *acUpdateLimitSet = nullptr,
            *acFixupLimitSet = nullptr, *acPublishLimitSet = nullptr, *acEditMode = nullptr, *acShowPublicOnly = nullptr,
            *acShowActiveOnly = nullptr;
    QDateEdit *edStateDate = nullptr;
    QDateTimeEdit *edAccessDate = nullptr;
    QTreeWidget *vstData = nullptr;
    TframeLimitDetails *frameLimitDetails1 = nullptr;

protected:
    void DoInit() override;

private:
    TbuDBConnection *DB() const;
    void CurrentChanged();
    QList<TLimitSetRow> FSets;
};

void ShowLimits(QWidget *AOwner);
void RegisterLimitClasses();

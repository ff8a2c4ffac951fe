#pragma once
// The group operations on services (search, bulk change, bulk delete), the services dialog in
// edit mode, the archive dialog and the archive operations with their restore.

#include "groupops/data/group_ops.h"

#include "ui/data_frame.h"

#include <QDialog>
#include <QHash>
#include <QSet>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TbuDBConnection;

// "Групповые операции с услугами".
class TframeServiceGroupOperations : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeServiceGroupOperations(QObject *AOwner = nullptr);
    QString GetCaption() override;

    // The chosen service groups (empty: all) and the label that tells them.
    void SetChosenServiceGroups(const QList<qint64> &AIds);
    QList<qint64> ChosenServiceGroups() const { return FServGroups; }
    // Runs the search; returns the number of rows found.
    int Find();
    // The records an edit or delete works on: the selected rows, else the focused one.
    QList<qint64> SelectedServiceIds() const;
    void acEditExecute();
    void acDelExecute();
    // Client-group filter over the rows found (-1: all), in memory.
    void SetClientGroup(qint64 AClientGroupId);
    int ShownRows() const;

    QComboBox *cmbAccountingType = nullptr, *cbServiceClassFind = nullptr, *cbServiceActivityTypesFind = nullptr,
              *cbServiceTypeFind = nullptr, *cbGroups = nullptr;
    QLabel *lbServiceGroups = nullptr;
    QTreeWidget *vstTree = nullptr;
    QAction *acFind = nullptr, *acEdit = nullptr, *acDel = nullptr;

protected:
    void DoInit() override;

private:
    void FillTypes();
    void Fill();
    void UpdateActions();
    TbuDBConnection *DB() const;
    QList<groupops::TRef> FTypes;
    QList<groupops::TServiceRow> FRows;
    QList<qint64> FServGroups;
    QSet<qint64> FGroupClients;
    qint64 FClientGroupID = -1;
    bool FInited = false;
};

// "Параметры услуг": what a bulk change writes, each field under its own box.
class TfrmServiceOperParams : public QDialog
{
    Q_OBJECT
public:
    TfrmServiceOperParams(QWidget *AParent, TbuDBConnection *ADB, const QList<qint64> &AServiceIds,
                          const QString &AServiceClass);
    // Creation: one service of the chosen type in each chosen service group.
    TfrmServiceOperParams(QWidget *AParent, TbuDBConnection *ADB);
    // Keeps the ticks of the option boxes (and the creation window's size) for the next time.
    ~TfrmServiceOperParams() override;
    bool IsCreation() const { return FCreate; }
    void SetChosenServiceGroups(const QList<qint64> &AIds);
    QList<qint64> ChosenServiceGroups() const { return FGroups; }
    void acServiceGroupsExecute();
    // "Выбрать план": the plan group (and plan) of the type's plan kind.
    void acSelectPlanExecute();
    // "Создать план": a charge plan group made on the spot in the quick charge-plan dialog.
    void acCreatePlanExecute();
    // Called with the quick charge-plan dialog before it is shown (tests fill it in).
    std::function<void(QDialog *)> OnFastChargePlan;
    // The chosen plan group and plan, as the plan picker would set them.
    void SetPlan(qint64 APlanGroupId, qint64 ASubTableId);
    // The summary's text: the type's class and accounting type, or what is wrong.
    QString PlanSummary() const;
    // Services whose values the accepted run changed.
    qint64 Changed() const { return FChanged; }
    void done(int r) override;

    QCheckBox *cbDateBegin = nullptr, *cbDateEnd = nullptr, *cbActive = nullptr, *cbQty = nullptr, *cbAddQty = nullptr,
              *cbNo = nullptr, *cbPlan = nullptr;
    QDateTimeEdit *edBegin = nullptr, *edEnd = nullptr;
    QLineEdit *edQty = nullptr, *edAddQty = nullptr, *edNo = nullptr;
    QComboBox *cbPlanGroup = nullptr;
    // The lock request for the same services: "создать", "удалить", "снять" (codes 0, 1, 2).
    QCheckBox *chbLocked = nullptr, *chbLockDateBegin = nullptr, *chbLockDateEnd = nullptr, *chbLockRemark = nullptr;
    QComboBox *cbLockAction = nullptr;
    QDateTimeEdit *edLockDateBegin = nullptr, *edLockDateEnd = nullptr;
    QLineEdit *edLockRemark = nullptr;
    QPushButton *btOK = nullptr;
    // Creation only: the chosen groups, the class, activity and type, and the summary.
    QPushButton *lbServiceGroups = nullptr;
    QComboBox *cbServiceClass = nullptr, *cbServiceActivityType = nullptr, *cbServiceType = nullptr;
    QLabel *htPlans = nullptr;
    QAction *acServiceGroups = nullptr, *acSelectPlan = nullptr, *acCreatePlan = nullptr;
    // Services whose lock the run refused (and, in creation, groups that got none), with the reason.
    QStringList LockRefusals;

private:
    void SetupCreate();
    void FillCreateTypes();
    void RefreshPlanSummary();
    bool ApplyCreate();
    bool Apply();
    void UpdateLockControls();
    // The option boxes whose ticks are kept between runs.
    QList<QCheckBox *> StoredBoxes() const;
    void LoadBoxStates();
    TbuDBConnection *FDB;
    QList<qint64> FIds;
    QList<groupops::TRef> FPlans;
    qint64 FChanged = 0;
    class QFormLayout *FForm = nullptr;
    bool FCreate = false;
    QList<qint64> FGroups;
    QList<groupops::TRef> FTypes;
    qint64 FPlanGroupID = 0, FSubTableId = 0;
    int FPlanType = 0;
    QString FSummaryError;
};

// "Архивирование ...": the rows that depend on the archived ones, each to archive, keep or cut loose.
class TfrDeleteTreeDialog : public QDialog
{
    Q_OBJECT
public:
    TfrDeleteTreeDialog(QWidget *AParent, TbuDBConnection *ADB);
    void Init(const QString &ATable, const QStringList &AKeys, const QString &ACaption, const QString &ARemark);
    void SetNodeState(QTreeWidgetItem *AItem, groupops::TArcState AState, bool ABranch, bool AUpwards);
    groupops::TArcState State(QTreeWidgetItem *AItem) const;
    void done(int r) override;
    qint64 OperationId() const { return FOperationId; }
    // Whether some rows of the tree cannot be archived (charges, payments, bills, money on an
    // account, or rows the user may not delete): they stay, and so do the rows they refer to.
    bool MustStay() const;
    void PopupFor(QTreeWidgetItem *AItem);

    QTreeWidget *vstData = nullptr;
    QLineEdit *ERemark = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr;
    QAction *NDelete = nullptr, *NDeleteAll = nullptr, *NNotDelete = nullptr, *NNotDeleteAll = nullptr,
            *NBreakLink = nullptr, *NBreakLinkAll = nullptr;

private:
    void Paint(QTreeWidgetItem *AItem);
    void ApplyStays();
    bool Run();
    TbuDBConnection *FDB;
    QString FTable;
    QStringList FKeys;
    QHash<qint64, groupops::TArcNode> FNodes;        // by node id
    QHash<qint64, groupops::TArcState> FStates;      // by node id: every place of a row shares it
    QHash<qint64, QList<QTreeWidgetItem *>> FItems;  // the places of each row
    QTreeWidgetItem *FSelected = nullptr;
    qint64 FOperationId = 0;
};

// "Выберите операцию для восстановления".
class TfrmSelectArcOperation : public QDialog
{
    Q_OBJECT
public:
    TfrmSelectArcOperation(QWidget *AParent, TbuDBConnection *ADB, const QString &AType);
    void btShowClick();
    bool Res = false;
    QTreeWidget *vstData = nullptr;
    QPushButton *btShow = nullptr, *btClose = nullptr;

private:
    TbuDBConnection *FDB;
    QList<groupops::TArcOperation> FOps;
};

// "Восстановление операции ...": what the restore would do, row by row, and the restore.
class TfrRestoreDialog : public QDialog
{
    Q_OBJECT
public:
    TfrRestoreDialog(QWidget *AParent, TbuDBConnection *ADB);
    void Init(const groupops::TArcOperation &AOperation);
    void done(int r) override;
    QList<groupops::TRestoreResult> Preview() const { return FPreview; }

    QTreeWidget *vstData = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr;

private:
    bool Run();
    TbuDBConnection *FDB;
    qint64 FOperationId = 0;
    QList<groupops::TRestoreResult> FPreview;
};

// Archives the rows of ATable (keys as json objects) with their dependants; true when done.
bool ArchiveRecords(QWidget *AOwner, const QString &ATable, const QStringList &AKeys, const QString &ACaption,
                    const QString &ARemark);
// The same for records of a container, by its table and primary key, its caption and the remark
// proposed; at least one record.
bool ArchiveRecords(QWidget *AOwner, TbuDataContainer *AContainer, const QList<TbuRecord> &ARecords, const QString &ARemark);
bool ArchiveRecord(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord, const QString &ARemark);
// Lists the archive operations of a type ("*": all) for restore; true when one was restored.
bool SelectArchiveOperation(QWidget *AOwner, const QString &AOperationType);
// Plugs the archive and the restore into the lists of a client's objects.
void RegisterArchiveHooks();

// The ticks of a dialog's option boxes in the settings store: its section, one key per box name.
void LoadCheckBoxStates(QWidget *ADialog, const QList<QCheckBox *> &ABoxes);
void SaveCheckBoxStates(QWidget *ADialog, const QList<QCheckBox *> &ABoxes);

void RegisterGroupOpsClasses();

#pragma once
// "Групповые операции с ресурсами": the resources of chosen service groups, changed together
// through "Ресурсы: обработка" or deleted; the same dialog creates one resource in each of many
// service groups.

#include "groupops/data/wire_group_ops.h"

#include "ui/data_frame.h"

#include <QDialog>
#include <QSet>

class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TbuDBConnection;

class TframeWireGroupOperations : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeWireGroupOperations(QObject *AOwner = nullptr);
    QString GetCaption() override;

    void SetChosenServiceGroups(const QList<qint64> &AIds);
    QList<qint64> ChosenServiceGroups() const { return FSelObjList; }
    int Find();
    // The selected rows, else the focused one.
    QList<qint64> SelectedWireIds() const;
    void acEditExecute();
    void acDelExecute();
    void acServiceGroupsExecute();
    // In memory, over the rows found (-1: all clients).
    void SetClientGroup(qint64 AClientGroupId);
    int ShownRows() const;

    QComboBox *cbWireTypeFind = nullptr, *cbServiceClassFind = nullptr, *cbZoneGroup = nullptr, *cbGroups = nullptr;
    QPushButton *lbServiceGroups = nullptr;
    QTreeWidget *vstTree = nullptr;
    QAction *acFind = nullptr, *acEdit = nullptr, *acDel = nullptr, *acServiceGroups = nullptr;

protected:
    void DoInit() override;

private:
    void FillTypes();
    void Fill();
    void UpdateActions();
    TbuDBConnection *DB() const;
    QList<groupops::TWireClass> FClasses;
    QList<groupops::TWireTypeRef> FTypes;
    QList<groupops::TWireRow> FRows;
    QList<qint64> FSelObjList;
    QSet<qint64> FGroupClients;
    qint64 FClientGroupID = -1;
    QString FServiceClass;
    bool FInited = false;
};

enum class TWireOperation { Create, Edit };

// "Ресурсы: обработка".
class TfrmWireOperParams : public QDialog
{
    Q_OBJECT
public:
    // Creation: AIds empty, the service groups are chosen in the dialog. Edit: the resources.
    TfrmWireOperParams(QWidget *AParent, TbuDBConnection *ADB, TWireOperation AMode, const QList<qint64> &AIds = {});
    // Keeps the ticks of the lower panel's boxes (and the creation window's size) for the next time.
    ~TfrmWireOperParams() override;
    TWireOperation Mode() const { return FMode; }
    void SetChosenServiceGroups(const QList<qint64> &AIds);
    QList<qint64> ChosenServiceGroups() const { return FGroups; }
    void acServiceGroupsExecute();
    // The resources the accepted run made or changed.
    qint64 Done() const { return FDone; }
    // Groups that got no resource, and resources whose lock was refused, with the reasons.
    QStringList Refusals;
    void done(int r) override;

    QPushButton *lbServiceGroups = nullptr, *btOK = nullptr;
    QComboBox *cbServiceClass = nullptr, *cbWireType = nullptr, *cbWireSubType = nullptr, *cbSource = nullptr,
              *cbState = nullptr, *cbLockAction = nullptr;
    QCheckBox *chbWireType = nullptr, *chbWireSubType = nullptr, *cbDateBegin = nullptr, *cbDateEnd = nullptr,
              *chbWireQty = nullptr, *chbState = nullptr, *chbLocked = nullptr, *chbLockDateBegin = nullptr,
              *chbLockDateEnd = nullptr, *chbLockRemark = nullptr;
    // Whether the resources will be active: it follows the state they get, so it is shown, not edited.
    QCheckBox *cbActive = nullptr;
    QLineEdit *edName = nullptr, *edWireQty = nullptr, *edLockRemark = nullptr;
    QDateTimeEdit *edBegin = nullptr, *edEnd = nullptr, *edLockDateBegin = nullptr, *edLockDateEnd = nullptr;
    QWidget *pnlCreateOptions = nullptr, *pnlEditOptions = nullptr;
    QAction *acServiceGroups = nullptr;

private:
    void ClassChanged();
    void SourceChanged();
    void FillTypes();
    void FillStatesAndSubtypes();
    void UpdateControls();
    // The lower panel's boxes shown in this mode: their ticks are kept between runs.
    QList<QCheckBox *> StoredBoxes() const;
    bool Apply();
    bool ApplyCreate();
    bool ApplyEdit();
    bool ReadValues(groupops::TWireValues &AValues);
    void Lock(const QList<qint64> &AIds);
    TbuDBConnection *FDB;
    TWireOperation FMode;
    QList<qint64> FIds, FGroups;
    QList<groupops::TWireClass> FClasses;
    QList<groupops::TWireTypeRef> FTypes;
    QList<groupops::TWireSubtypeRef> FSubtypes;
    QList<groupops::TWireStateRef> FStates;
    QList<groupops::TWireSourceRef> FSources;
    // The type codes the class and source allow; FAnyType: no limit.
    QString FValidWireTypes;
    bool FAnyType = true;
    qint64 FDone = 0;
};

void RegisterWireGroupOpsClasses();

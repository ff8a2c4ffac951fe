#pragma once
// "Групповые операции с группами услуг": the service groups of chosen contracts or below chosen
// parent groups, changed together through the service-group operations dialog or deleted when
// nothing uses them.

#include "groupops/data/srv_group_ops.h"

#include "ui/data_frame.h"

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QPushButton;
class QTreeWidget;
class TbuDBConnection;

class TframeSrvGrGroupOperations : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeSrvGrGroupOperations(QObject *AOwner = nullptr);
    QString GetCaption() override;

    // What the chosen ids name; a switch forgets them, since they would name other objects.
    groupops::TSrvGroupParents Parents() const;
    void SetChosenObjects(const QList<qint64> &AIds);
    QList<qint64> ChosenObjects() const { return FSelObjList; }
    int Find();
    QList<qint64> SelectedGroupIds() const;
    void acEditExecute();
    void acDelExecute();
    void acServiceGroupsExecute();
    // "Просмотреть": the current row's values with its key, in the record viewer.
    void acViewExecute();
    // Shows the viewer instead of running it modally (tests).
    static inline std::function<void(QDialog *)> OnShowRecord;
    int ShownRows() const;

    QComboBox *cbServiceGroupType = nullptr, *cbZoneGroup = nullptr, *cbServiceClass = nullptr, *cbGroups = nullptr;
    QCheckBox *chbSrvGr = nullptr;
    QPushButton *lbServiceGroups = nullptr;
    QTreeWidget *vstTree = nullptr;
    QAction *acFind = nullptr, *acEdit = nullptr, *acDel = nullptr, *acView = nullptr, *acServiceGroups = nullptr;

protected:
    void DoInit() override;

private:
    void UpdateLabel();
    void UpdateActions();
    void Fill();
    TbuDBConnection *DB() const;
    QList<groupops::TSrvGroupRow> FRows;
    QList<qint64> FSelObjList;
    QString FServiceClass;
    bool FInited = false;
};

void RegisterSrvGrGroupOpsClasses();

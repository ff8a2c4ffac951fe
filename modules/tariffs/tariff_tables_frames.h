#pragma once
// The tariff plans and their tariff tables. TframeTariffPlans: the plans of one service class as
// a tree by category (a child plan under its parent, under the category of its root plan), grey
// when not in force, bold when common; it opens a plan's tables. TframeTariffTables: the rows of
// a plan (and, on demand, of its parents), malformed and competing rows marked red. Reads hold
// no transaction; an edit takes its row (bounded wait, the holder named) and ends with its own
// commit or rollback. TfrmTariffTableRow: the card of a row, for one zone or, when new, several.

#include "tariffs/data/tariff_table_routines.h"
#include "tariffs/plan_group_dialog.h"

#include "ui/data_frame.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class TframeTariffPlanGroups;
class QTreeWidget;
class QTreeWidgetItem;

class TframeTariffPlans : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeTariffPlans(QObject *AOwner = nullptr);
    // A frame that was opened keeps its trees' column layouts and "Только активные".
    ~TframeTariffPlans() override;

    QString GetCaption() override { return QStringLiteral("Тарифные планы"); }
    QTreeWidget *Tree() const { return FTree; }
    QComboBox *ServiceClassCombo() const { return FClass; }
    QCheckBox *ActiveOnlyBox() const { return FActiveOnly; }
    QTabWidget *Tabs() const { return FTabs; }
    TframeTariffPlanGroups *Groups() const { return FGroups; }
    TframeTariffPlanGroups *GroupsFrame() const { return FGroups; }
    // The plan of the focused node, 0 for a category.
    qint64 CurrentPlanId() const;
    bool FocusPlan(qint64 APlanId);
    void Rebuild();
    // The tables window of the focused plan (modal).
    void ShowTariffTables();
    // The caption of the tables window of a plan.
    static QString TablesCaption(const TTariffPlanItem &APlan);
    // The selected plans (categories are never taken), in tree order.
    QList<qint64> SelectedPlanIds() const;

    // Work on plans. Each modal dialog passes AOnDialog before it shows (tests drive them);
    // Question answers the children question of a copy (Yes, No or Cancel).
    using TDialogHook = std::function<void(QDialog *)>;
    std::function<int(const QString &)> Question;
    void NewPlan(const TDialogHook &AOnCard = {});
    void EditPlan(const TDialogHook &AOnCard = {});
    // AOnCard is handed the card when the copy goes through it.
    void CopyPlans(const TDialogHook &AOnOptions = {}, const TDialogHook &AOnCard = {});
    void ChangeCost(const TDialogHook &AOnOptions = {});
    // The mass change is offered on a plan of the plans tab, with its switch on and the rights to
    // change plans and rows.
    bool CanChangeCost() const;
    // The rows of the selected plans for unloading, in a window of its own (freed on close).
    QWidget *ShowExport();
    // Deletes the selected plans (each with its children) after the questions: Question for
    // the delete and the children (only Yes goes on), ConfirmPlanDelete over the services of
    // a plan in use (not confirmed: that plan stays, the next goes on). The tree follows the
    // database whatever happened.
    void DeletePlans();
    // On the groups tab: deletes the focused group, or the focused plan from its group (every
    // period of it there), after the question and the services' confirmation; the links that
    // name them are cleared in the same piece of work.
    void DeleteInGroups();
    // The services that use the focused plan (or its children), in a window of its own.
    QDialog *ShowLinkedServicesInfo();
    // What the last action reported (errors and counts), also shown under the tree.
    QString LastMessage() const { return FLastMessage; }

    // Set by an embedding chooser before Init: a class fixes the class combo; the group and plan
    // to stand on; the service group whose individual groups may be chosen; a zone scheme above
    // 0 fixes the scheme (-1: none given, the one used last is taken).
    QChar ServiceClass;
    qint64 TariffGroupID = 0, TariffPlanID = 0, ServiceGroupID = 0, ZoneGroupID = -1;
    TSelectMode SelectMode = smNone;
    // Only groups can be chosen: the plans tab is hidden.
    void SetOnlyPlanGroupsForChoice();
    QComboBox *ZoneGroupCombo() const { return FZoneGroup; }
    // The choice: the group of the focused group or membership row of the groups tab (0
    // otherwise); the plan of a plan row, or of a group row or membership row when the group's
    // services choose one plan (a group row: its first plan), else 0.
    qint64 GetTariffGroupID() const;
    qint64 GetTariffPlanID() const;
    QChar GetServiceClass() const;
    QChar GetAccountingType() const { return u'T'; }

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoRefresh() override { Rebuild(); }
    void DoDone() override;

private:
    void FillZoneGroups();
    void PositionOnChoice();
    QComboBox *FZoneGroup = nullptr;
    bool FOnlyGroups = false, FInitialized = false;
    QComboBox *FClass = nullptr;
    QCheckBox *FActiveOnly = nullptr;
    QTreeWidget *FTree = nullptr;
    QTabWidget *FTabs = nullptr;
    TframeTariffPlanGroups *FGroups = nullptr;
    QLabel *FRemark = nullptr;
    QList<TTariffPlanItem> FPlans;
    QString FLastMessage;
    void Report(const QString &AText);
};

class TframeTariffTables : public QWidget
{
    Q_OBJECT
public:
    TframeTariffTables(QWidget *AParent, qint64 APlanId);

    QTreeWidget *Grid() const { return FGrid; }
    QCheckBox *ParentsBox() const { return FParents; }
    const QList<TTariffTableRowData> &Rows() const { return FRows; }
    qint64 PlanId() const { return FPlanId; }
    void Reload();
    qint64 CurrentRowId() const;
    // New row(s); edit or delete of the focused row. The card is modal; AOnCard, when set,
    // receives it before it shows (tests drive it).
    void AddRow(const std::function<void(QDialog *)> &AOnCard = {});
    void EditRow(const std::function<void(QDialog *)> &AOnCard = {});
    bool DeleteRow();
    QString LastError() const { return FLastError; }
    // Inside the plan card: every write is a savepoint of the card's transaction, nothing commits.
    void SetInHost(bool AInHost) { FInHost = AInHost; }
    bool InHost() const { return FInHost; }
    // A row was written, changed or deleted since the frame opened.
    bool Modified() const { return FModified; }
    void SetModified() { FModified = true; }
    QList<qint64> SelectedRowIds() const;
    // Group change of the selected rows and their copy into another plan or zone.
    void ChangeRows(const std::function<void(QDialog *)> &AOnDialog = {});
    void CopyRows(const std::function<void(QDialog *)> &AOnDialog = {});
    QString InfoText() const;

private:
    qint64 FPlanId;
    bool FInHost = false, FModified = false;
    QCheckBox *FParents = nullptr;
    QTreeWidget *FGrid = nullptr;
    QLabel *FInfo = nullptr;
    QList<TTariffTableRowData> FRows;
    QString FLastError;
};

class TfrmTariffTableRow : public QDialog
{
    Q_OBJECT
public:
    // ARow.Rule.Id 0: a new row, for every zone checked.
    TfrmTariffTableRow(QWidget *AParent, const TTariffTableRowData &ARow, bool AInHost = false);

    QListWidget *ZoneList() const { return FZones; }
    QComboBox *DayGroupCombo() const { return FDayGroup; }
    QLineEdit *TimeStartEdit() const { return FTimeStart; }
    QLineEdit *TimeEndEdit() const { return FTimeEnd; }
    QLineEdit *CostEdit() const { return FCost; }
    QLineEdit *MasksEdit() const { return FMasks; }
    QLabel *ErrorLabel() const { return FError; }
    void CheckZones(const QList<qint64> &Ids);
    // Saves (the database checks the row); stays open with the message on failure.
    void accept() override;
    QList<qint64> SavedIds() const { return FSaved; }

private:
    TTariffTableRowData FRow;
    bool FInHost = false;
    QListWidget *FZones = nullptr;
    QComboBox *FDayGroup = nullptr;
    QDateEdit *FStart = nullptr, *FEnd = nullptr;
    QCheckBox *FOpenEnd = nullptr, *FActive = nullptr, *FNoTariff = nullptr;
    QLineEdit *FTimeStart = nullptr, *FTimeEnd = nullptr, *FCost = nullptr, *FValueFrom = nullptr, *FValueTo = nullptr,
              *FValueType = nullptr, *FMasks = nullptr;
    QLabel *FUnit = nullptr, *FError = nullptr;
    QList<qint64> FSaved;
};

void RegisterTariffTablesClasses();

#pragma once
// The tariff plans and their tariff tables. TframeTariffPlans: the plans of one service class as
// a tree by category (a child plan under its parent, under the category of its root plan), grey
// when not in force, bold when common; it opens a plan's tables. TframeTariffTables: the rows of
// a plan (and, on demand, of its parents), malformed and competing rows marked red. Reads hold
// no transaction; an edit takes its row (bounded wait, the holder named) and ends with its own
// commit or rollback. TfrmTariffTableRow: the card of a row, for one zone or, when new, several.

#include "tariffs/data/tariff_table_routines.h"
#include "tariffs/data/units_updater.h"
#include "tariffs/plan_group_dialog.h"

#include "ui/data_frame.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class QSpinBox;
class TframeChangeInfo;
class QAction;
class QTabWidget;
class TframeTariffPlanGroups;
class QTreeWidget;
class QTreeWidgetItem;

class TframeTariffPlans : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeTariffPlans(QObject *AOwner = nullptr);
    // A frame that was opened keeps its trees' column layouts, "Только активные" and, unless a
    // chooser handed the scheme over, the zone scheme (all under the frame's name).
    ~TframeTariffPlans() override;

    QString GetCaption() override { return QStringLiteral("Тарифные планы"); }
    QTreeWidget *Tree() const { return FTree; }
    QComboBox *ServiceClassCombo() const { return FClass; }
    QCheckBox *ActiveOnlyBox() const { return FActiveOnly; }
    QTabWidget *Tabs() const { return FTabs; }
    TframeTariffPlanGroups *Groups() const { return FGroups; }
    TframeTariffPlanGroups *GroupsFrame() const { return FGroups; }
    // The zone scheme of the shown plans (" ( все )", value 0, shows every scheme).
    QComboBox *ZoneGroupCombo() const { return FZoneGroup; }
    // The groups the focused plan is in ("Группы, связанные с планом").
    QTreeWidget *LinkedGroups() const { return FLinked; }
    // "Все планы" / "Общие планы" (switched on the groups tab; the plans of both tabs follow) and
    // "Группировать по категориям" (the view of the shown tab).
    QAction *ShowAllAction() const { return FShowAll; }
    QAction *ShowCommonAction() const { return FShowCommon; }
    QAction *ByCategoriesAction() const { return FByCategories; }
    bool ByCategories(int ATab) const;
    QSplitter *Splitter() const { return FSplit; }
    // Switches to the groups tab on the focused linked group; false when it is not listed there.
    bool GoToGroup();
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
    // A root plan (of the shown class, in the focused node's category) or, with ASub, a child of
    // the focused plan (its class, currency, discount method, scheme and category).
    void NewPlan(bool ASub, const TDialogHook &AOnCard = {});
    void EditPlan(const TDialogHook &AOnCard = {});
    // Edits the focused plan, group or membership.
    void EditCurrent();
    // On the groups tab: the plan of the focused membership becomes the focused node of the plans
    // tab; false when the plans tab does not show it.
    bool GoToPlan();
    // The actions' rules for the focused node of the shown tab (run on every focus and tab change).
    void UpdateActions();
    QAction *acNewRootPlan = nullptr, *acNewSubPlan = nullptr, *acNewGroup = nullptr, *acAddPlanToGroup = nullptr,
            *acCopyPlan = nullptr, *acEdit = nullptr, *acDel = nullptr, *acTariffTables = nullptr,
            *acExportTT = nullptr, *acChangeCost = nullptr, *acShowLinkedServicesInfo = nullptr,
            *acGoToPlan = nullptr;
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
    // The services that use the focused plan, group or plan in a group, in a window of its own
    // (one at a time; it follows the focus of both trees).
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
    // The category of the focused plan or category node, 0 for none.
    qint64 FocusedCategoryId() const;
    bool LinkedTarget(qint64 &AGroup, qint64 &APlan) const;
    QPointer<QDialog> FLinkedWindow;
    void ApplyCategoryView();
    void UpdateViewActions();
    QAction *FShowAll = nullptr, *FShowCommon = nullptr, *FByCategories = nullptr;
    QSplitter *FSplit = nullptr;
    // The view of the plans tab [0] and of the groups tab [1]: by categories or not.
    bool FViewMode[2] = {true, true};
    void SaveSettings();
    QComboBox *FClass = nullptr;
    QCheckBox *FActiveOnly = nullptr;
    QTreeWidget *FTree = nullptr;
    QTabWidget *FTabs = nullptr;
    TframeTariffPlanGroups *FGroups = nullptr;
    QLabel *FRemark = nullptr;
    QComboBox *FZoneGroup = nullptr;
    QTreeWidget *FLinked = nullptr;
    // FRememberScheme: no scheme was handed over, so the one used last is read and kept;
    // FSchemeFixed: one above 0 was.
    bool FOnlyGroups = false, FInitialized = false, FSchemeTaken = false, FSchemeFixed = false, FRememberScheme = false;
    void RebuildLinked();
    QList<TTariffPlanItem> FPlans;
    QString FLastMessage;
    void Report(const QString &AText);
};

class TframeTariffTables : public QWidget
{
    Q_OBJECT
public:
    TframeTariffTables(QWidget *AParent, qint64 APlanId);
    ~TframeTariffTables() override;

    QTreeWidget *Grid() const { return FGrid; }
    QCheckBox *ParentsBox() const { return FParents; }
    QCheckBox *ActiveOnlyBox() const { return FActiveOnly; }
    // "Все зоны": every zone of the scheme, else those holding shown rows (with their parents);
    // "По типам направлений": the zones under their call types.
    QCheckBox *AllZonesBox() const { return FAllZones; }
    QCheckBox *ByCallTypesBox() const { return FByCallTypes; }
    // The row nodes of the tree, in tree order.
    QList<QTreeWidgetItem *> RowItems() const;
    // The zone of the focused zone node or row, 0 for none.
    qint64 CurrentZoneId() const;
    QComboBox *SearchBox() const { return FSearch; }
    QListWidget *CodesPanel() const { return FCodes; }
    QWidget *InfoPanel() const { return FInfoPanel; }
    const QList<TTariffTableRowData> &Rows() const { return FRows; }
    qint64 PlanId() const { return FPlanId; }
    void Reload();
    qint64 CurrentRowId() const;
    // New row(s); edit or delete of the focused row. The card is modal; AOnCard, when set,
    // receives it before it shows (tests drive it).
    void AddRow(const std::function<void(QDialog *)> &AOnCard = {});
    void EditRow(const std::function<void(QDialog *)> &AOnCard = {});
    // The selected rows after the question (Confirm, else a message box); false when nothing
    // was deleted or the database refused.
    bool DeleteRow();
    std::function<bool(const QString &)> Confirm;
    QString LastQuestion() const { return FLastQuestion; }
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

    // Search: the first shown row after the focused one (wrapping round once) with a column that
    // matches "*text*" becomes current; false (and a beep) when none but the focused one does.
    bool Find(const QString &AText);
    // Filter: only rows with a matching column, or in a zone holding a destination code whose
    // name or code matches; an empty text clears it. False (and a beep) when nothing matched.
    bool Filter(const QString &AText);
    void ClearFilter();
    bool Filtered() const { return FFiltered; }
    QStringList RecentSearches() const;
    // The shown rows into a workbook (the columns shown, the plan in the title); false when the
    // file cannot be written.
    bool ExportXlsx(const QString &AFileName);
    // The information panel's values of the focused row, "caption: value" a line.
    QString RowInfoText() const;
    // When the frame closes on its own (not in a host) after changes: the re-billing check of the
    // plan (traffic, unknowns, then any asking the user); the check's marks are kept on Ok,
    // NoData and NoRebill and taken back on Cancel and Error. Once; arrNoRebill when nothing ran.
    int Done();
    bool NoNeedAutoRebill = false;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void ApplyView();
    void ShowRowInfo();
    void RememberSearch(const QString &AText);
    void SaveState() const;
    QStringList ExpandedNodes() const;
    bool RowShown(const TTariffTableRowData &ARow) const;
    qint64 FPlanId;
    bool FInHost = false, FModified = false, FFiltered = false, FDone = false;
    QCheckBox *FParents = nullptr, *FActiveOnly = nullptr, *FAllZones = nullptr, *FByCallTypes = nullptr;
    QList<TTariffZoneNode> FZoneNodes;
    QComboBox *FSearch = nullptr;
    QAction *FFilterAction = nullptr;
    QTreeWidget *FGrid = nullptr;
    QLabel *FInfo = nullptr;
    QWidget *FInfoPanel = nullptr;
    QLabel *FInfoValues = nullptr;
    QListWidget *FCodes = nullptr;
    QList<TTariffTableRowData> FRows;
    QString FLastError, FLastQuestion;
    // Keys of the call-type and zone nodes left open; FHaveExpanded once the user's state is known.
    QStringList FExpanded;
    bool FHaveExpanded = false;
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
    QLabel *UnitLabel() const { return FUnit; }
    QLineEdit *CodesEdit() const { return FCodesText; }
    QPushButton *ChooseCodesButton() const { return FChooseCodes; }
    QPushButton *ClearCodesButton() const { return FClearCodes; }
    QLineEdit *ValueFromEdit() const { return FValueFrom; }
    QLineEdit *ValueToEdit() const { return FValueTo; }
    // The pages and panels that depend on the plan's class: discounts (not 'I'), values and limits
    // ('I'), masks and flexible time rating ('T'), the ISG service (feature "ISG_SERVICES").
    QTabWidget *Pages() const { return FPages; }
    QWidget *DiscountPanel() const { return FDiscountPanel; }
    QWidget *ValuePanel() const { return FValuePanel; }
    QWidget *MaskPanel() const { return FMaskPanel; }
    QWidget *LimitsPanel() const { return FLimitsPanel; }
    QWidget *IsgPanel() const { return FIsgPanel; }
    QComboBox *VMethodCombo() const { return FVMethod; }
    QComboBox *QMethodCombo() const { return FQMethod; }
    QComboBox *ValueTypeCombo() const { return FValueType; }
    QComboBox *IsgCombo() const { return FIsg; }
    QCheckBox *IsFlexBox() const { return FIsFlex; }
    QCheckBox *NoStatBox() const { return FNoStat; }
    QCheckBox *UseTariff4BBox() const { return FUse4B; }
    QLineEdit *SpeedInEdit() const { return FSpeedIn; }
    QLineEdit *SpeedOutEdit() const { return FSpeedOut; }
    QComboBox *SpeedInUnits() const { return FSpeedInUnits; }
    QComboBox *SpeedOutUnits() const { return FSpeedOutUnits; }
    QSpinBox *AccessGroupEdit() const { return FAccessGroup; }
    QLineEdit *RadAttrsEdit() const { return FRadAttrs; }
    // The change history of an edited row (nullptr for a new one).
    TframeChangeInfo *HistoryFrame() const { return FHistory; }
    void CheckZones(const QList<qint64> &Ids);
    // The row's destination codes (a new choice is written with the row); empty: the whole zone.
    QList<qint64> CodeIds() const { return FCodeIds; }
    void SetCodeIds(const QList<qint64> &AIds);
    // The code selector over the zone's scheme; the hook stands in for its exec (tests).
    void ChooseCodes();
    static std::function<bool(QDialog &)> &CodePickHook();
    // Saves (the database checks the row); stays open with the message on failure.
    void accept() override;
    void done(int AResult) override;
    QList<qint64> SavedIds() const { return FSaved; }

private:
    TTariffTableRowData FRow;
    bool FInHost = false;
    QListWidget *FZones = nullptr;
    QComboBox *FDayGroup = nullptr;
    QDateEdit *FStart = nullptr, *FEnd = nullptr;
    QCheckBox *FOpenEnd = nullptr, *FActive = nullptr, *FNoTariff = nullptr;
    QLineEdit *FTimeStart = nullptr, *FTimeEnd = nullptr, *FCost = nullptr, *FValueFrom = nullptr, *FValueTo = nullptr,
              *FMasks = nullptr, *FSpeedIn = nullptr, *FSpeedOut = nullptr, *FRadAttrs = nullptr;
    QString FServiceClass;
    bool FClassI = false, FClassT = false, FIsgOn = false;
    QTabWidget *FPages = nullptr;
    QWidget *FDiscountPanel = nullptr, *FValuePanel = nullptr, *FMaskPanel = nullptr, *FLimitsPanel = nullptr,
            *FIsgPanel = nullptr;
    QComboBox *FVMethod = nullptr, *FQMethod = nullptr, *FValueType = nullptr, *FIsg = nullptr, *FSpeedInUnits = nullptr,
              *FSpeedOutUnits = nullptr;
    QCheckBox *FIsFlex = nullptr, *FNoStat = nullptr, *FUse4B = nullptr;
    QSpinBox *FAccessGroup = nullptr;
    TBvxUnitsUpdater FSpeedInUpdater, FSpeedOutUpdater;
    QVariant FSpeedInValue, FSpeedOutValue;
    TframeChangeInfo *FHistory = nullptr;
    QLabel *FUnit = nullptr, *FError = nullptr;
    QLineEdit *FCodesText = nullptr;
    QPushButton *FChooseCodes = nullptr, *FClearCodes = nullptr;
    QList<qint64> FCodeIds;
    QList<qint64> FSaved;
};

void RegisterTariffTablesClasses();

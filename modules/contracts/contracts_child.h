#pragma once
// The common base of the panes under a client's contracts list: service groups, services and
// resources. A pane shows the rows of the parent rows the workspace hands it (selected contracts,
// selected service groups), loads them with a condition built from its filters, and keeps the
// selection lists that the panes below it and the workspace read. It never reloads its host:
// after an action changed data it raises OnRefreshRequest (or reloads itself when none is set).

#include "shell/client_frame.h"
#include "clientcard/contracts_list_routines.h"

#include "ui/grid_frames.h"
#include "ui/tree_proxy.h"
#include "containers/record_sets.h"

#include <QPointer>
#include <QToolBar>

#include <functional>
#include <memory>

class QComboBox;
class QToolButton;
class TfrmMultiselectWrapper;
class TswTBPeriod;
class QLabel;
class QMenu;
class QToolBar;

// 0 and 1 as kept in the settings.
enum TframeContractsChildViewStyle { ccvsTree = 0, ccvsTable = 1 };

class TframeContractsChild : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeContractsChild(QObject *AOwner = nullptr);
    ~TframeContractsChild() override;

    // Context of the workspace: the selected contracts and service groups with their containers.
    // Stored only; the next load uses them.
    void SetContractsRecords(TbuDataContainer *AContainer, const TRecordList &ARecords);
    void SetSGRecords(TbuDataContainer *AContainer, const TRecordList &ARecords);
    TbuDataContainer *ContractsContainer() const { return FContractsContainer; }
    TbuDataContainer *SrvGroupsContainer() const { return FSrvGroupsContainer; }
    const TRecordList &ContractsRecords() const { return FrsContracts; }
    const TRecordList &SGRecords() const { return FrsSrvGroups; }

    qint64 ClientId() const { return FClientId; }
    void SetClientId(qint64 V) { FClientId = V; }
    bool NeedRefresh() const { return FNeedRefresh; }
    void SetNeedRefresh(bool V) { FNeedRefresh = V; }
    bool FilterChanged() const { return FFilterChanged; }
    bool ActiveOnly() const;
    void SetActiveOnly(bool V);
    // The common contract and service group of the selection, 0 when mixed; kept while nothing is
    // selected.
    qint64 ActiveContractId() const { return FActiveContractId; }
    qint64 ActiveServiceGroupId() const { return FActiveServiceGroupId; }

    const TRecordList &SelectedRecordList() const { return FSelRecList; }
    void SetSelectedRecordList(const TRecordList &AList);
    const TRecordList &SelectedParRecordList() const { return FSelParRecList; }
    const TRecordList &SelectedSrvGroupRecList() const { return FSelSrvGrRecList; }
    const TRecordList &SrvGroupRecList() const { return FSrvGrRecList; }
    const TRecordList &SelectedContractRecList() const { return FSelContractRecList; }
    const QList<qint64> &SelectedIds() const { return FSelIdList; }

    QString Caption() const;
    void SetCaption(const QString &V);
    bool CaptionVisible() const;
    void SetCaptionVisible(bool V);

    // Goes to the row of the id; the selection lists are current when it returns.
    void GoToIdX(qint64 AId);
    // The one selected row of the pane's own container, else none.
    TbuRecord Current();
    // Reloads through the host (or by itself), then announces the change.
    void RequestRefresh();
    // Queries the database again (when a refresh is due) and rebuilds the rows.
    void Reload();

    std::function<void(TframeContractsChild *Sender)> OnChange;
    std::function<void(TframeContractsChild *Sender)> OnRefreshRequest;
    std::function<void(TframeContractsChild *Sender)> OnFilterChanged;

    // Tree view: the contracts and service groups of the context as parent rows over the pane's
    // own rows; table view: the grid wrapper over the pane's rows.
    TframeContractsChildViewStyle ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TframeContractsChildViewStyle AStyle);
    // Contract rows in the tree even for a single contract.
    bool ForceShowContracts() const { return FForceShowContracts; }
    void SetForceShowContracts(bool V);
    TbuTreeProxy *Proxy() const { return FProxy.get(); }
    // The grid of the current view.
    TVirtualStringTree *ActiveGrid() const;
    // Check boxes on the pane's own rows (pickers); the checks are kept by id across reloads.
    TCheckType CheckType() const { return FCheckType; }
    void SetCheckType(TCheckType V);
    TRecordList CheckedRecordList();
    void SetCheckedRecordList(const TRecordList &AList);
    void CheckCheckState();
    void SetMultiSelect(bool Value) override;

    // The tree of the tree view; vstData holds the table view.
    TVirtualStringTree *vstTree = nullptr;
    TbvxAction *acSetViewStyleTree, *acSetViewStyleTable, *acForceShowContracts;
    // The tree view's header menu: the column chooser and the sort by a column.
    QMenu *pmTreeHeader = nullptr;
    TbvxAction *acColumns = nullptr, *acSort = nullptr, *acCancelSort = nullptr;
    void acColumnsExecute();
    // The same column turns its direction, another becomes the sort column ascending.
    void SortByColumn(TColumnIndex Column);
    void acCancelSortExecute();
    const QString &TreeSortField() const { return FTreeSortField; }
    bool TreeSortDesc() const { return FTreeSortDesc; }
    QLabel *lblSelectSrvGroup = nullptr;
    QToolBar *tbCaption = nullptr;
    QLabel *tbiCaption = nullptr;
    QToolBar *tbFilter = nullptr;
    QComboBox *cbxFilterNames = nullptr;
    QLabel *lblType = nullptr, *lblPeriod = nullptr;
    QToolButton *btnType = nullptr;
    // The type list (panes with a type lookup) and the period of the filter bar.
    TfrmMultiselectWrapper *TypeList() const { return FarWrapper.get(); }
    TswTBPeriod *Period() const { return FswPeriod; }
    // The type button sums up the checked types.
    void TypeFilterChanged();
    TbvxAction *acShowActiveOnly, *acShowFilter, *acFilterRefresh, *acRestrictRowNum;

    int GetFrameVersion() override { return TswDataFrameWrapper::GetFrameVersion() + 3; }
    virtual QString GetWhereClause();

    // Where the data and filter toolbars stand: a dock of the host (a widget with a box layout),
    // or the pane itself (nullptr).
    QWidget *ToolsDock() const { return FToolsDock; }
    void SetToolsDock(QWidget *ADock);
    // The host's word on the toolbars (the workspace shows only the last active pane's); the
    // filter toolbar shows with the data toolbar and the filter switch.
    bool ToolbarsAllowed() const { return FToolbarsAllowed; }
    void SetToolbarsAllowed(bool V);

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoRefresh() override;
    void DoLoadState() override;
    void DoSaveState() override;
    void DoDone() override;
    TbuRecord DoGetCurrentRecord() override;
    void DoSetCurrentRecord(TbuRecord ARecord) override;
    void DoGetSelectedRecords(std::vector<TbuRecord> &ARecords) override;

    // How the pane's own rows hang in the tree view.
    struct TTreeShape
    {
        QString SelfParent;  // own rows under own rows ("" none)
        QString Link;        // field naming the parent row (contract_id or service_group_id)
        bool UnderGroups;    // the parent rows are service groups (else contracts)
        QString SortFields;
        bool DescSort;
        int Level;           // order among the levels under one parent
    };
    virtual TTreeShape TreeShape() const = 0;
    // A sort chosen in the header replaces the pane's own order (the services pane's user order).
    virtual void TreeSortChosen() {}
    // The own row a row hangs under in the tree (0: none); by default the shape's field.
    virtual qint64 SelfParentOf(TbuRecord R) const;
    void BuildTreeView();
    void FreeTreeView();

    // Set by the panes.
    void SetActiveFields(TbuField *AIsActiveField, TbuField *ABeginDtField, TbuField *AEndDtField,
                         const QString &ASqlIsActive);
    // The pane's rows for the where clause (empty: the container is emptied).
    virtual void LoadRecords();
    virtual bool OnAcceptRecord(TbuRecord) { return true; }
    // The panes of a group's members (services, resources): their rows are those of the selected
    // service groups, read through service_groups_temp; no group selected, nothing is read.
    QString MembersWhereClause(const QString &AInTempCondition);
    void LoadGroupMembers();
    bool IsMemberOfSelectedGroups(TbuRecord R);
    // Label instead of the grid when the pane has nothing to show.
    void ShowSelectLabel(bool AShow);
    // The context groups into the session's service_groups_temp for the pane's select.
    void FillSrvGroupsTemp();
    bool IsRecordInactive(TbuRecord R) const;
    bool IsRecordNotBegun(TbuRecord R) const;
    bool IsRecordEnded(TbuRecord R) const;
    void DoChange();
    // A pane action: guarded, enabled by its test while visible.
    TbvxAction *MakeAction(const char *Name, const QString &Caption, std::function<void()> Exec,
                           std::function<bool()> Enabled);
    // "Архивировать": the marked rows of ATable (keys in AKeyField) go to the archive with what
    // depends on them, the remark proposed from ANameField; the pane refreshes after it.
    TbvxAction *MakeArchiveAction(const QString &ATable, const QString &AKeyField, const QString &ACaption,
                                  const QString &ANameField);
    // A submenu for the data toolbar whose face runs ADefault; its arrow opens the other items.
    // When ADefault cannot run, the face says why (AWhyNot's text) instead of doing nothing.
    QMenu *MakeDefaultMenu(const QString &Caption, TbvxAction *ADefault, std::function<QString()> AWhyNot = {});
    virtual void AddRowFormats();
    // The pane's own copy of the container shows these fields in this order, with the captions
    // and widths given; the keys and technical columns stay out of sight.
    struct TColumn
    {
        const char *Field;
        const char *Caption;
        int Width;
    };
    void ShowColumns(std::initializer_list<TColumn> AColumns);
    static bool CanDo(const QString &Object, TAllowVerb Verb);
    // A card or dialog of another part of the program, made by name and shown modally; true on OK.
    bool ShowByName(const char *ClassName);
    // After the container was loaded: filter, nodes, checks.
    void AfterLoad();
    // Inside a tree: the self-reference of the pane's rows.
    virtual void HangRows() {}
    // Moves each row under the row its parent field names (a loop stays flat).
    void HangBySelfParent(TbuField *AId, TbuField *AParent);

    TbuField *FflId = nullptr, *FflName = nullptr, *FflType = nullptr;
    TbuField *FflIsActive = nullptr, *FflBeginDt = nullptr, *FflEndDt = nullptr;
    QString FSqlIsActive;
    std::vector<TbvxAction *> FOwnActions;
    QString FTreeSortField;
    bool FTreeSortDesc = false;
    TColumnIndex FHeaderColumn = NoColumn;
    QStringList FColumnOrder;
    // The ';'-separated names of the columns shown, kept per user.
    QString FVisibleFields;
    void ApplyVisibleFields();

private:
    void SelectionChanged();
    void FeedId(qint64 &Target, bool &Set, TbuField *F, TbuRecord R);
    void NameFilterEntered();
    void TypeButtonClicked();
    void RememberChecks();
    TbuRecord OwnRecordById(qint64 AId) const;
    void ApplyToolbars();

    qint64 FClientId = 0;
    bool FNeedRefresh = true;
    bool FFilterChanged = false;
    bool FIsRefreshing = false;
    bool FActiveOnlySetByHost = false;
    TbuDataContainer *FContractsContainer = nullptr, *FSrvGroupsContainer = nullptr;
    TRecordList FrsContracts, FrsSrvGroups;
    TRecordList FSelRecList, FSelParRecList, FSelSrvGrRecList, FSrvGrRecList, FSelContractRecList, FContractRecList;
    QList<qint64> FSelIdList;
    qint64 FActiveContractId = 0, FActiveServiceGroupId = 0;
    TframeContractsChildViewStyle FViewStyle = ccvsTable;
    bool FForceShowContracts = true;
    TCheckType FCheckType = ctNone;
    bool FApplyingChecks = false, FBuildingTree = false, FSelectLabelShown = false;
    QList<qint64> FCheckedIdList;
    // The parent rows of the tree view as record sets (the managers read them); freed after the
    // proxy.
    std::unique_ptr<TbuCustomRecordsFilter> FrsTreeContracts, FrsTreeGroups;
    std::unique_ptr<TbuTreeProxy> FProxy;
    std::unique_ptr<TfrmMultiselectWrapper> FarWrapper;
    TswTBPeriod *FswPeriod = nullptr;
    QPointer<QWidget> FToolsDock;
    bool FToolbarsAllowed = true;
    std::unique_ptr<class TToolbarPlace> FDataPlace, FFilterPlace;
};

// A toolbar that leaves its place in a frame's box layout for a dock (a widget with a box layout)
// and comes back to the same place; its visibility goes with it.
class TToolbarPlace
{
public:
    explicit TToolbarPlace(QToolBar *AToolbar) : FToolbar(AToolbar) {}
    QToolBar *Toolbar() const { return FToolbar; }
    QWidget *Dock() const { return FDock; }
    // nullptr: back home.
    void MoveTo(QWidget *ADock);
    // Notes the place at home; toolbars of one home that leave together note theirs first, so
    // that each comes back to its own place.
    void Remember();

private:
    QPointer<QToolBar> FToolbar;
    QPointer<QWidget> FHome, FDock;
    int FIndex = -1;
};

// The resources' close/open and activation dialogs over the selected records of a pane; they live
// above this module and the program sets these at start. Unset, the actions do nothing.
using TShowCloseOpenFunc =
    std::function<bool(QWidget *Owner, TbuDataContainer *Container, const TRecordList &List, TCloseResAction Action)>;
extern TShowCloseOpenFunc ShowCloseOpenHook;
using TShowActivateFunc = std::function<bool(QWidget *Owner, TbuDataContainer *Container, const TRecordList &List)>;
extern TShowActivateFunc ShowActivateHook;
// The agent-fee commands of the service groups pane and the usage records window of the services
// pane live above this module too, set by the program at start; unset, the pane has no agent-fee
// commands and the records window does not open.
using TAddAgentFeesActionsFunc = std::function<void(TframeContractsChild *Frame, QMenu *Menu)>;
extern TAddAgentFeesActionsFunc AddAgentFeesActionsHook;
using TShowClientCallsFunc =
    std::function<void(QWidget *Owner, const QString &ServiceClass, const QList<qint64> &ServiceIds)>;
extern TShowClientCallsFunc ShowClientCallsHook;

// The client creation wizard run on an existing client, contract or service group: the parent
// data are the container and the record of that object; it shows modally over AOwner and gives
// true when it closed with OK or reports something it created. The wizard's unit sets it at
// start-up; while it is unset, the actions of the panes that start the wizard stay hidden.
using TClientWizardOnParentFunc = bool (*)(QWidget *AOwner, TbuDataContainer *AParentContainer, TbuRecord AParentRecord);
extern TClientWizardOnParentFunc ClientWizardOnParent;
// The panes offer the wizard: its feature is on and the wizard has set the hook.
bool ClientWizardOffered();

// Without user grouping, each record whose parent key names another record of the grid is moved
// under that record's node (the tree expanded when anything moved); a parent chain that loops
// stays flat.
void HangRecordsBySelfParent(TswVSTWrapper *AWrapper, TVirtualStringTree *ATree, TbuField *AId, TbuField *AParent);

#pragma once
// The grid wrapper: a record set of a data container laid into the tree grid.
//
// TCustomVSTWrapper does columns, layout, selection, navigation, painting and local filters;
// TswVSTWrapper makes the nodes: records in the order of the sort list, nested under the group
// rows of the group list, with totals per group and for the whole grid. Single-record changes
// of the record set move only that record's node (and its groups' totals); anything else
// rebuilds the nodes and keeps focus, selection and expansion.
//
// Text sorting uses collation keys made once per sort; record pointers the wrapper keeps are
// dropped with their nodes.

#include "base/str_tokens.h"
#include "ui/aggr_list.h"
#include "ui/colors.h"
#include "ui/field_conditions.h"
#include "ui/sort_group_lists.h"

#include "containers/container_types.h"
#include "treegrid/virtual_string_tree.h"

#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>

#include <unordered_map>
#include <unordered_set>

class TbuRecordSet;
class TbuField;

inline constexpr int ntRecord = 0xA00;
inline constexpr int ntGroup = 0xB00;
inline constexpr int ntTotals = 0xC00;

// Scoped: lmNone is taken by the login prompt modes.
enum class TGridLightMode : quint8 { lmNone, lmEven, lmTwo, lmFour };

enum TStateOption : quint16 {
    soColumns = 0x1,
    soSort = 0x2,
    soGroup = 0x4,
    soExpanded = 0x8,
    soFocused = 0x10,
    soSelected = 0x20,
    soFilters = 0x40,
    soFormats = 0x80,
    soTotals = 0x100,
    soTools = 0x200,
};
using TStateOptions = quint16;
inline constexpr TStateOptions soAllStates = 0x3FF;

using TbuRecordArray = std::vector<TbuRecord>;

class TCustomVSTWrapper;
class TbuDataContainer;

// Notices of a wrapper to the grid tools: what changed. The tools receive them through
// OnToolsNotice while they hold the wrapper.
enum TWrapperToolsNotice : quint8 {
    wtnRecords = 0,
    wtnColumns = 1,
    wtnSort = 2,
    wtnGroup = 3,
    wtnFilters = 4,
    wtnFormats = 5,
    wtnTotals = 6,
};

using TResetColumnsEvent = std::function<void(TCustomVSTWrapper *Sender, bool ResetPosition, bool ResetVisible, bool ResetWidth)>;
using TWrapperNotifyEvent = std::function<void(TCustomVSTWrapper *Sender)>;

// Texts of the empty-grid label, program-wide.
extern QString stDefNoDataRequested;
extern QString stDefNoDataFound;
// Entries of the node-state memory at most.
inline constexpr int MaxSavedNodeStates = 100000;

class TCustomVSTWrapper
{
public:
    TCustomVSTWrapper(QWidget *AForm, TVirtualStringTree *ATree, const QString &DOMGridID = QString());
    virtual ~TCustomVSTWrapper();
    TCustomVSTWrapper(const TCustomVSTWrapper &) = delete;
    TCustomVSTWrapper &operator=(const TCustomVSTWrapper &) = delete;

    TVirtualStringTree *Tree() const { return FTree; }
    TbuRecordSet *Records() const { return FRecords; }
    virtual void SetRecords(TbuRecordSet *Value);

    // ---- appearance
    TGridLightMode LightMode() const { return FLightMode; }
    void SetLightMode(TGridLightMode Value);
    TColor LineColor() const { return FLineColor; }
    void SetLineColor(TColor Value);
    TColor LineOddColor() const { return FLineOddColor; }
    void SetLineOddColor(TColor Value);
    TColor GroupColor() const { return FGroupColor; }
    void SetGroupColor(TColor Value);
    TColor AggrColor() const { return FAggrColor; }
    void SetAggrColor(TColor Value);
    TbuField *ColorField() const { return FColorField; }
    void SetColorField(TbuField *Value) { FColorField = Value; Repaint(); }
    TbuField *TextColorField() const { return FTextColorField; }
    void SetTextColorField(TbuField *Value) { FTextColorField = Value; Repaint(); }
    bool ShowGridLines() const { return FShowGridLines; }
    void SetShowGridLines(bool Value);
    bool ShowAllFields() const { return FShowAllFields; }
    void SetShowAllFields(bool Value) { FShowAllFields = Value; }
    bool UserCanSort() const { return FUserCanSort; }
    void SetUserCanSort(bool Value);
    bool UserCanGroup() const { return FUserCanGroup; }
    void SetUserCanGroup(bool Value) { FUserCanGroup = Value; }
    TColor Group_HeaderFontColor() const { return FGroup_HeaderFontColor; }
    void SetGroup_HeaderFontColor(TColor Value);
    TColor Filter_HeaderFontColor() const { return FFilter_HeaderFontColor; }
    void SetFilter_HeaderFontColor(TColor Value);
    TColor Filter_ColumnBkColor() const { return FFilter_ColumnBkColor; }
    void SetFilter_ColumnBkColor(TColor Value);
    quint8 Filter_ColumnBlendFactor() const { return FFilter_ColumnBlendFactor; }
    void SetFilter_ColumnBlendFactor(quint8 Value);
    bool SmoothChanging() const { return FSmoothChanging; }
    void SetSmoothChanging(bool Value) { FSmoothChanging = Value; }
    QString RegPrefix() const { return FRegPrefix; }
    void SetRegPrefix(const QString &Value) { FRegPrefix = Value; }
    TLocalFilters *LocalFilters() const { return FLocalFilters.get(); }
    TFormattingsList *Formattings() const { return FFormattings.get(); }
    bool UseDataHintLabel() const { return FUseDataHintLabel; }
    void SetUseDataHintLabel(bool Value);
    QString stNoDataRequested() const { return FstNoDataRequested.isEmpty() ? stDefNoDataRequested : FstNoDataRequested; }
    void SetstNoDataRequested(const QString &V) { FstNoDataRequested = V; UpdateDataHintLabel(); }
    QString stNoDataFound() const { return FstNoDataFound.isEmpty() ? stDefNoDataFound : FstNoDataFound; }
    void SetstNoDataFound(const QString &V) { FstNoDataFound = V; UpdateDataHintLabel(); }
    QLabel *DataHintLabel() const { return FDataHintLabel; }
    QString LastLoadSaveSection() const { return FLastLoadSaveSection; }
    // Grows with every change of selection, focus or data: callers cache what they derive.
    quint64 ChangeCount() const { return FChangeCount; }
    // Record rows the local filters let through, kept up to date on every change.
    qint64 VisibleRecordCount() const { return FVisibleRecords; }

    // ---- grid tools
    bool UseTools() const { return FUseTools; }
    void SetUseTools(bool Value) { FUseTools = Value; }
    // Joins the tools (once); the wrapper leaves them when it goes.
    void AttachTools(QWidget *Placement, bool Visible, const QString &Section);
    void NotifyWrapperTools(quint8 Kind);

    TResetColumnsEvent OnResetColumns;
    TWrapperNotifyEvent OnResetGroups;
    TWrapperNotifyEvent OnUpdateHeader;
    // The grid tools hear of changes by numbered notices: 0 records replaced, 1 columns,
    // 2 sorting, 3 grouping, 4 filters, 5 formats, 6 totals.
    std::function<void(TCustomVSTWrapper *Sender, quint8 Kind)> OnToolsNotice;
    void NotifyTools(quint8 Kind)
    {
        if (OnToolsNotice)
            OnToolsNotice(this, Kind);
    }
    // The tools part of a layout (soTools): the toolbar's place, saved or loaded in Section.
    std::function<void(const QString &Section, bool Save)> OnToolsState;
    // Told once when the wrapper goes, so that the tools keep no pointer to it.
    std::function<void(TCustomVSTWrapper *Sender)> OnToolsGone;

    // ---- abstract operations of the concrete wrapper
    virtual bool IsColumnGrouped(TColumnIndex Column) = 0;
    virtual bool IsGrouped() = 0;
    virtual void MakeNodes() = 0;
    virtual TbuRecord CurrentRecord() = 0;
    virtual void SetCurrentRecord(TbuRecord Value) = 0;
    virtual void SortByFields(const QString &FieldNames, TbuAutoSortMode SortMode, bool SavePos) = 0;
    virtual void CancelSort(bool SavePos) = 0;
    virtual void GroupByField(const QString &FieldName, bool SavePos) = 0;
    virtual TbuRecord GetNodeRecord(PVirtualNode Node) = 0;
    virtual TbuRecord GetGroupNodeRecord(PVirtualNode Node) = 0;
    virtual int GetNodeType(PVirtualNode Node) = 0;
    virtual QString GetNodeUniqName(PVirtualNode Node) = 0;

    // ---- columns
    virtual void CreateColumns();
    virtual void UpdateHeader();
    virtual bool CanHideColumn(TColumnIndex) { return true; }
    TbuField *GetDataField(TColumnIndex Column);
    bool GetColumnAndField(TColumnIndex Column, TVirtualTreeColumn *&VC, TbuField *&Field);
    void UpdateMainColumn();
    void ResetColumns(bool ResetPosition, bool ResetVisible, bool ResetWidth);
    void SetColumnsVisibilityByData();
    void SortColumnsByName();
    void HideShowColumnsByNames(const QString &HideNames, const QString &ShowNames);
    void SetColumnVisible(TbuField *AField, bool AVisible);
    TColumnIndex GetColumn(TbuField *AField);
    TVirtualTreeColumn *FindColumn(const QString &FieldName);
    bool IsColumnFiltered(TColumnIndex Column);
    void ResetGroups();

    // ---- self tree
    bool IsSelfTree();
    TbuField *SelfIDField() { IsSelfTree(); return FSelfIDField; }
    TbuField *SelfParentIDField() { IsSelfTree(); return FSelfParentIDField; }
    virtual void SetSelfTreeFields(const QString &AIDFieldName, const QString &AParentIDFieldName, bool ARecordsIsSorted);

    // ---- filters
    void CheckLocalFilter(bool ForceCheck, PVirtualNode Node);

    // ---- layout
    virtual void SaveState(const QString &Section, TStateOptions SaveOptions);
    virtual void LoadState(const QString &Section, TStateOptions LoadOptions);
    virtual void SettingsChanged(const QString &Section);

    // ---- selection and navigation
    PVirtualNode CurrentNode();
    void SetCurrentNode(PVirtualNode Node) { SelectNode(Node); }
    TbuField *CurrentField();
    void SetCurrentField(TbuField *Value) { SelectColumn(GetColumn(Value)); }
    TbuRecordSet *CurrentRecords();
    bool MultiSelect() const;
    void SetMultiSelect(bool Value);
    bool SelectedRecords(TbuRecordArray &List, bool CheckVisible = false);
    bool SelectedIDs(TPKIntArray &AIds, TbuField *AIDField, bool IncludeParent = false);
    bool SelectedIDs(TPKIntArray &AIds, const QString &AIDFieldName, bool IncludeParent = false);
    bool SelectedRecordsAndIDs(TbuRecordArray &Recs, TPKIntArray &IDs, const QString &AIDFieldName,
                               bool IncludeParent = false);
    TbuRecordArray GetSelRecs();
    // A new record set of the visible records, in tree order; the caller owns it.
    std::unique_ptr<TbuRecordSet> GetFilteredRecords();
    void SelectNode(PVirtualNode Node);
    void SelectColumn(TColumnIndex AColumnIndex);
    void SelectRecords(const TbuRecordArray &ARecs);
    void SelectIDs(const TPKIntArray &AIds, TbuField *AIDField);
    void SelectNextRecord(bool SelectNext);
    PVirtualNode GetNearestNode(PVirtualNode Node);
    TbuRecord GetNearestRecord();
    void ExpandChecks();
    void SaveNodesState(bool WithStates);
    void RestoreNodesState(bool WithStates);
    int SavedNodesStateCount() const { return int(FSaveNodesState.size()); }

    // ---- painting
    virtual TColor GetNodeBkColor(PVirtualNode Node);
    virtual TColor GetCellBkColor(PVirtualNode Node, TColumnIndex Column);
    bool IsBanded(PVirtualNode Node);
    void UpdateDataHintLabel();
    void Repaint();
    static int GetFieldImageKind(TbuField *AField);
    // A record's cell of a Boolean field without a display format: painted as a check box.
    bool IsFlagCell(PVirtualNode Node, TColumnIndex Column);

    // ---- tree handlers
    virtual void Tree_OnGetText(PVirtualNode Node, TColumnIndex Column, TVSTTextType TextType, QString &CellText) = 0;
    virtual void Tree_OnHeaderClick(const TVTHeaderHitInfo &HitInfo) = 0;
    virtual void Tree_OnKeyDown(int &Key, Qt::KeyboardModifiers Shift);
    virtual void Tree_OnKeyUp(int &Key, Qt::KeyboardModifiers Shift);
    virtual void Tree_OnBeforeCellPaint(QPainter &Canvas, PVirtualNode Node, TColumnIndex Column, QRect CellRect);
    virtual void Tree_OnAfterCellPaint(QPainter &Canvas, PVirtualNode Node, TColumnIndex Column, QRect CellRect);
    void Tree_OnPaintText(QPainter &Canvas, PVirtualNode Node, TColumnIndex Column, TVSTTextType TextType);
    void Tree_OnChange(PVirtualNode Node);
    void Tree_OnKeyPress(QChar &Key);
    void Tree_OnMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void Tree_OnIncrementalSearch(PVirtualNode Node, const QString &SearchText, int &Result);
    void Tree_OnGetHint(PVirtualNode Node, TColumnIndex Column, TVTTooltipLineBreakStyle &LineBreakStyle, QString &HintText);
    virtual void Tree_OnHeaderQueryElements(THeaderPaintInfo &PaintInfo, THeaderPaintElements &Elements);
    virtual void Tree_OnAdvancedHeaderDraw(THeaderPaintInfo &, THeaderPaintElements) {}
    virtual void Tree_OnMeasureItem(PVirtualNode, int &) {}
    void HighlightIncremetalSearch(QPainter &Canvas, PVirtualNode Node, TColumnIndex Column, QRect CellRect);

protected:
    virtual void HookTreeEvents();
    virtual void UnhookTreeEvents();
    virtual void RecordsNotification(TbuRecordSet *RecordSet, TbuDataEvents Events, TbuRecord Rec, TbuEventOption Options);
    // A single record was inserted, changed or is about to be deleted: the concrete wrapper moves
    // only its node; false makes the caller rebuild all nodes.
    virtual bool RecordChanged(TbuRecord, TbuEventOption, bool /*Before*/) { return false; }
    void LocalFiltersChanged();
    // After the filters changed the visibility of record rows.
    virtual void FiltersApplied() {}
    void FormattingsChanged();
    void SendChange(PVirtualNode Node);
    // Called before nodes go; pointers to them are dropped.
    virtual void ForgetNodes();
    int EmWidth() const;
    QString SetupSection(const QString &Section) const;

    QWidget *FForm;
    QPointer<TVirtualStringTree> FTree;
    TbuRecordSet *FRecords = nullptr;
    quint64 FEventer = 0;
    QString FDOMGridID;
    TGridLightMode FLightMode = TGridLightMode::lmNone;
    TColor FLineColor = clWindow;
    TColor FLineOddColor = 0;
    TColor FGroupColor = clInfoBk;
    TColor FAggrColor = 0xF0FBFF;
    bool FShowGridLines = false;
    bool FShowAllFields = false;
    bool FUserCanSort = true;
    bool FUserCanGroup = true;
    TColor FGroup_HeaderFontColor = clGreen;
    TColor FFilter_HeaderFontColor = clNavy;
    TColor FFilter_ColumnBkColor = clNavy;
    quint8 FFilter_ColumnBlendFactor = 16;
    QColor FOldHeaderFontColor;
    bool FSmoothChanging = true;
    bool FChanging = false;
    bool FNeedChangeOnDown = false, FNeedChangeOnUp = false, FNeedChangeOnMouseUp = false;
    PVirtualNode FLastNode = nullptr;
    QString FRegPrefix = QStringLiteral("grid");
    QString FLastLoadSaveSection;
    QString FSelfIDFieldName, FSelfParentIDFieldName;
    TbuField *FSelfIDField = nullptr, *FSelfParentIDField = nullptr;
    bool FSelfTreeRecordsIsSorted = false;
    TbuField *FColorField = nullptr, *FTextColorField = nullptr;
    QString FSaveFocusedNode, FSaveNearestNode;
    std::unordered_map<QString, quint8> FSaveNodesState;
    std::unique_ptr<TLocalFilters> FLocalFilters;
    std::unique_ptr<TFormattingsList> FFormattings;
    QPointer<QLabel> FDataHintLabel;
    bool FUseDataHintLabel = true;
    QString FstNoDataRequested, FstNoDataFound;
    bool FMainColumnAlignChanged = false;
    int FLayoutBracket = 0;
    quint64 FChangeCount = 0;
    qint64 FVisibleRecords = 0;
    bool FUseTools = false;

    struct TOldEventers
    {
        decltype(TVirtualStringTree::OnKeyDown) OnKeyDown, MyKeyDown;
        decltype(TVirtualStringTree::OnKeyUp) OnKeyUp, MyKeyUp;
        decltype(TVirtualStringTree::OnChange) OnChange, MyChange;
        decltype(TVirtualStringTree::OnMouseUp) OnMouseUp, MyMouseUp;
        decltype(TVirtualStringTree::OnBeforeCellPaint) OnBeforeCellPaint, MyBeforeCellPaint;
        decltype(TVirtualStringTree::OnAfterCellPaint) MyAfterCellPaint;
        decltype(TVirtualStringTree::OnPaintText) MyPaintText;
        decltype(TVirtualStringTree::OnGetText) MyGetText;
        decltype(TVirtualStringTree::OnGetHint) MyGetHint;
        decltype(TVirtualStringTree::OnKeyPress) MyKeyPress;
        decltype(TVirtualStringTree::OnHeaderClick) MyHeaderClick;
        decltype(TVirtualStringTree::OnHeaderDragged) MyHeaderDragged;
        decltype(TVirtualStringTree::OnIncrementalSearch) MyIncrementalSearch;
        decltype(TVirtualStringTree::OnHeaderDrawQueryElements) OnHeaderQuery, MyHeaderQuery;
        decltype(TVirtualStringTree::OnAdvancedHeaderDraw) OnHeaderDraw, MyHeaderDraw;
        decltype(TVirtualStringTree::OnMeasureItem) OnMeasureItem, MyMeasureItem;
        bool OwnerDrawHeader = false;
        decltype(TVirtualStringTree::OnStateChange) OnStateChange, MyStateChange;
    } FOld;
};

// The quick text filter of a grid: which rows show a text typed in the tools window, and the
// search for the next or previous such row. The test is chosen once per change of parameters.
enum TQuickFilterOption : quint8 { qfoStrict = 0x1, qfoCaseSensitivity = 0x2 };
using TQuickFilterOptions = quint8;

class TQuickFilter
{
public:
    using TTestProc = bool (*)(const TQuickFilter &Self, const QString &CellText);

    int FindColumn() const { return FFindColumn; }
    QString SearchString() const { return FSearchString; }
    int SearchColumn() const { return FSearchColumn; }
    TQuickFilterOptions SearchOptions() const { return FSearchOptions; }
    std::function<void(TQuickFilter *Sender)> OnChange;

    void SetParams(const QString &ASearchString, int AColumn, TQuickFilterOptions AOptions);
    void Reset() { SetParams(QString(), -1, 0); }
    bool IsEnabled() const { return !FSearchString.isEmpty(); }
    // One cell's text against the mask (the text as the tree shows it).
    bool TestText(const QString &CellText) const;
    bool CheckNode(TVirtualStringTree *ATree, PVirtualNode ANode);
    PVirtualNode FindNext(TVirtualStringTree *ATree);
    PVirtualNode FindPrev(TVirtualStringTree *ATree);

private:
    bool TestCell(TVirtualStringTree *ATree, PVirtualNode ANode, TColumnIndex Column);
    PVirtualNode Find(TVirtualStringTree *ATree, bool Forward);

    int FFindColumn = -1;
    QString FSearchString;
    QString FSearchMask;
    int FSearchColumn = -1;
    TQuickFilterOptions FSearchOptions = 0;
    TTestProc FTestProc = nullptr;
    QStringList FWords;                 // the words of a several-word mask
    QRegularExpression FPattern;        // the wildcard pattern
    Qt::CaseSensitivity FCase = Qt::CaseInsensitive;
};

// The concrete wrapper: nodes, sorting, grouping and totals.
class TswVSTWrapper : public TCustomVSTWrapper
{
public:
    TswVSTWrapper(QWidget *AForm, TVirtualStringTree *ATree, const QString &DOMGridID = QString());
    ~TswVSTWrapper() override;

    TSortList *SortList() const { return FSortList.get(); }
    TGroupList *GroupList() const { return FGroupList.get(); }
    TAggrList *AggrList() const { return FAggrList.get(); }

    // ---- quick filter
    TQuickFilter *QuickFilter() const { return FQuickFilter.get(); }
    void ResetQuickFilter() { FQuickFilter->Reset(); }

    // ---- check boxes and the checked records
    TCheckType CheckType() const;
    void SetCheckType(TCheckType Value);
    // The count of the checked list as it stands (not refreshed).
    int CheckedCount() const { return int(FCheckedList.size()); }
    void RefreshCheckedList();
    void CheckedRecords(TbuRecordArray &List);
    void CheckedIDs(TPKIntArray &List, const QString &FieldName);
    void CheckRecords(const TbuRecordArray &List);
    void CheckIDs(const TPKIntArray &List, const QString &FieldName);
    bool IsNodeChecked(PVirtualNode ANode) const;
    bool IsRecordChecked(TbuRecord ARecord) const;
    void StringToChecks(const QString &AField, const QString &ValueList, QChar Delim);
    QString ChecksToString(const QString &AField, QChar Delim);

    // A new container with one row per group of visible records (or one row when not grouped):
    // the group values, the enabled totals and a count. The caller owns it; nil without rows.
    std::unique_ptr<TbuDataContainer> CalcTotals();

    std::function<void(PVirtualNode Node, TColumnIndex Column, int NodeType, void *Data, QString &CellText)>
        OnGetCustomCellText;
    std::function<void(PVirtualNode Node, TColumnIndex Column, QString &CellText)> OnGetStaticText;

    // ---- rows of several lines
    // ';'-separated names of the fields whose text wraps; the nodes are made again.
    void SetMultilineFields(const QString &FieldNames);
    QString MultilineFieldNames() const { return FMultilineFieldNames; }
    // The most lines a row grows to (0: no cap).
    int MaxNodeLinesCount() const { return FMaxNodeLinesCount; }
    void SetMaxNodeLinesCount(int Value) { FMaxNodeLinesCount = Value; }
    // Decides, when set, which record and group rows wrap (default: none).
    std::function<void(PVirtualNode Node, bool &Result)> OnCheckNodeIsMultiline;

    void SetRecords(TbuRecordSet *Value) override;
    bool IsColumnGrouped(TColumnIndex Column) override;
    bool IsGrouped() override;
    void MakeNodes() override;
    TbuRecord CurrentRecord() override;
    void SetCurrentRecord(TbuRecord Value) override;
    void SortByFields(const QString &FieldNames, TbuAutoSortMode SortMode, bool SavePos) override;
    void CancelSort(bool SavePos) override;
    void GroupByField(const QString &FieldName, bool SavePos) override;
    void GroupByFields(const QString &FieldNames, bool SavePos);
    TbuRecord GetNodeRecord(PVirtualNode Node) override;
    TbuRecord GetGroupNodeRecord(PVirtualNode Node) override;
    int GetNodeType(PVirtualNode Node) override;
    QString GetNodeUniqName(PVirtualNode Node) override;
    PVirtualNode NodeOfRecord(TbuRecord ARecord) const;
    // The accumulator of a group row, or of the totals row.
    const TAggrRec *NodeAggr(PVirtualNode Node) const;
    PVirtualNode TotalsNode() const { return FTotalsNode; }
    void SaveState(const QString &Section, TStateOptions SaveOptions) override;
    void LoadState(const QString &Section, TStateOptions LoadOptions) override;
    void Tree_OnGetText(PVirtualNode Node, TColumnIndex Column, TVSTTextType TextType, QString &CellText) override;
    void Tree_OnHeaderClick(const TVTHeaderHitInfo &HitInfo) override;
    void Tree_OnHeaderQueryElements(THeaderPaintInfo &PaintInfo, THeaderPaintElements &Elements) override;
    void Tree_OnAdvancedHeaderDraw(THeaderPaintInfo &PaintInfo, THeaderPaintElements Elements) override;
    void Tree_OnMeasureItem(PVirtualNode Node, int &NodeHeight) override;
    TColor GetNodeBkColor(PVirtualNode Node) override;

    // The records in the order of the group and sort levels (stable: ties keep load order).
    // Reports an error of a comparison and falls back to load order.
    std::vector<TbuRecord> SortedRecords();
    // How many sorts failed on an error of a comparison (reported, never fatal).
    int SortFailures() const { return FSortFailures; }

protected:
    void ForgetNodes() override;
    void FiltersApplied() override;
    bool RecordChanged(TbuRecord Rec, TbuEventOption Option, bool Before) override;

private:
    struct TNodeData;
    struct TGroupInfo;
    TNodeData *Data(PVirtualNode Node) const;
    TGroupInfo *Group(PVirtualNode Node) const;
    PVirtualNode AddRecordNode(PVirtualNode Parent, TbuRecord Rec, PVirtualNode Before);
    void CheckNodeIsMultiline(PVirtualNode Node, TNodeData *ND);
    void ResolveMultilineFields();
    // Header clicks: Alt (Alt+Shift) adds a grouping level or turns one (switches it off or on);
    // a plain or Ctrl click sorts, replacing or adding a level.
    void HeaderGroupClick(TbuField *F, bool Shift);
    void HeaderSortClick(TbuField *F, bool Adding);
    // The enabled common sort level of a column's field and its 1-based place, or nil.
    TFieldSortItem *HeaderSortItem(TColumnIndex Column, int &Place);
    PVirtualNode AddGroupNode(PVirtualNode Parent, int Level, const QVariant &Value, const QString &Path, TbuRecord Rec,
                              PVirtualNode Before);
    void ListsChanged(TFieldListItemsList *List, TFLChangeFlags Flags);
    void BindLists();
    void RecomputeAggr(PVirtualNode Node);
    void RecomputeTotals();
    void UpdateGroupVisibility(PVirtualNode Node);
    void RemoveRecordNode(TbuRecord Rec);
    void InsertRecordNode(TbuRecord Rec);
    int CompareRecords(TbuRecord A, TbuRecord B);
    std::vector<QVariant> GroupPath(int Level, TbuRecord Rec);
    void QuickFilterChanged();
    void TotalText(const TAggrRec &Acc, TColumnIndex Column, TbuField *F, QString &CellText,
                   const std::function<void()> &Guard);
    bool PassesFilters(PVirtualNode N, TbuRecord Rec);
    void SetNodeCheck(PVirtualNode N, bool IsGroup, TbuRecord Rec);
    void Tree_OnChecked(PVirtualNode Node);
    void UpdateGroupChecks();
    bool MoveRecordNode(TbuRecord Rec, TbuEventOption Option, bool Before);
    void AddChecked(TbuRecord R);
    void RemoveChecked(TbuRecord R);
    // Self-referencing records: each run of records of one group in tree order, with the node
    // of each record's parent (nil: directly under the group).
    void PlaceSelfTree(std::vector<TbuRecord> &Run, PVirtualNode Parent);

    std::unique_ptr<TSortList> FSortList;
    std::unique_ptr<TGroupList> FGroupList;
    std::unique_ptr<TAggrList> FAggrList;
    std::vector<std::unique_ptr<TGroupInfo>> FGroups;
    void EnsureRecNodes() const;
    mutable std::unordered_map<TbuRecord, PVirtualNode> FRecNodes;
    mutable bool FRecNodesValid = false;
    PVirtualNode FTotalsNode = nullptr;
    std::unique_ptr<TAggrRec> FTotals;
    int FSortFailures = 0;
    bool FInMake = false;
    bool FAggrFresh = false; // innermost groups hold their totals already
    std::unique_ptr<TQuickFilter> FQuickFilter;
    TCheckType FCheckType = ctNone;
    std::vector<TbuRecord> FCheckedList;
    QString FMultilineFieldNames;
    std::vector<TbuField *> FMultilineFields;
    int FMaxNodeLinesCount = 0;
    std::unordered_set<TbuRecord> FCheckedSet;
    decltype(TVirtualStringTree::OnChecked) FOldOnChecked, FMyOnChecked;
};

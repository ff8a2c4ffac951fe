#pragma once
// The frames in which the list screens are built: a data frame over one tree grid with its
// record actions (TswDataFrameVST) and the same with a grid wrapper over a record set
// (TswDataFrameWrapper). The dialog that hosts them is TswDataFormDialog.

#include "ui/actions.h"
#include "ui/data_frame.h"
#include "ui/button_edit_wrappers.h"
#include "ui/vst_wrapper.h"

#include <set>

class QMenu;
class QToolBar;

class TswDataFrameVST : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TswDataFrameVST(QObject *AOwner = nullptr);
    ~TswDataFrameVST() override;

    // ---- design
    TVirtualStringTree *vstData = nullptr;
    QToolBar *tbData = nullptr;
    QMenu *pmData = nullptr;
    QMenu *pmiReports = nullptr;
    TbvxAction *acOkButton, *acCancelButton, *acApplyButton, *acSelect, *acSelectAll, *acCheckSelected,
        *acUncheckSelected, *acCheckInvert, *acNew, *acNewAsCopy, *acView, *acEdit, *acDelete, *acRefresh,
        *acIdleEventer;
    const std::vector<TbvxAction *> &DataActions() const { return FActions; }

    // ---- actions
    bool IsActionAllowed(TbvxAction *AAction, bool MultiSelect) const;
    void AllowAction(TbvxAction *AAction, bool AAllow, bool MultiSelect = false);
    void AllowActions(const std::vector<TbvxAction *> &AActions, bool AAllow, bool MultiSelect = false);
    void AllowActions(const QString &Category, bool AAllow, bool MultiSelect = false);
    virtual bool IsActionAllowedForSelection(TbvxAction *AAction);
    TbvxAction *DefaultAction() const { return FDefaultAction; }
    void SetDefaultAction(TbvxAction *Value);
    void EnableShortCuts(bool Enable);
    bool ShortCutsDisabled() const { return FShortCutsDisabled; }
    void ClearReportsMenu();
    TbvxAction *AddReportToMenu(int ReportID, const QString &Caption, const QString &Hint);
    bool AutoSetSimpleInfo() const { return FAutoSetSimpleInfo; }
    void SetAutoSetSimpleInfo(bool Value) { FAutoSetSimpleInfo = Value; }
    virtual bool MultiSelect() const;
    virtual void SetMultiSelect(bool Value);
    virtual bool CheckSupport() const;
    virtual void SetCheckSupport(bool Value);
    PVirtualNode CurrentNode() const;
    // One idle pass: every action's update handler, then the status text and the shortcuts.
    void UpdateActions();

protected:
    void DoSetOptions() override;
    void DoLocalize() override { TswDataFrame::DoLocalize(); }
    void DoInit() override;
    void DoLoadData() override;
    void DoRefreshReports() override;
    void UpdateActionVisibility(TbvxAction *A, bool Allowed);
    void UpdateActionsVisibility();
    void vstDataDblClick();
    virtual void acSelectUpdate(TbvxAction *A);
    virtual void acNewUpdate(TbvxAction *A);
    virtual void acXXXUpdate(TbvxAction *A);
    void acCheckXXXUpdate(TbvxAction *A);
    void acCheckXXXExecute(TbvxAction *A);
    void acRefreshUpdate(TbvxAction *A);
    void acOkButtonUpdate(TbvxAction *A);
    void acIdleEventerUpdate(TbvxAction *A);
    void SyncShortCutsWithFocus();

    bool FAutoSetSimpleInfo = true;
    TbvxAction *FDefaultAction = nullptr;
    QKeySequence FSavedShortCut;
    std::vector<TbvxAction *> FActions;
    std::vector<TbvxAction *> FAllowedActions, FMultiSelectActions;
    bool FShortCutsDisabled = false;
    std::vector<std::pair<TbvxAction *, QKeySequence>> FSavedShortCuts;
    std::vector<TbvxAction *> FReportActions;
};

class TswDataFrameWrapper : public TswDataFrameVST
{
    Q_OBJECT
public:
    explicit TswDataFrameWrapper(QObject *AOwner = nullptr);
    ~TswDataFrameWrapper() override;

    TswVSTWrapper *Wrapper() const { return FWrapper.get(); }
    // Makes the wrapper at Init; a derived frame sets it in its constructor (e.g. an editing
    // wrapper). Empty: TswVSTWrapper.
    std::function<std::unique_ptr<TswVSTWrapper>(QWidget *AForm, TVirtualStringTree *ATree, const QString &DOMGridID)>
        WrapperClass;
    // Where the grid tools put their toolbar by default: across the top, above the grid.
    QWidget *dckTools = nullptr;
    bool UseTools() const { return FUseTools; }
    void SetUseTools(bool V) { FUseTools = V; }
    QWidget *ToolsComponent() const { return FToolsComponent; }
    void SetToolsComponent(QWidget *V) { FToolsComponent = V; }
    bool ToolsVisibleOnCreate() const { return FToolsVisibleOnCreate; }
    void SetToolsVisibleOnCreate(bool V) { FToolsVisibleOnCreate = V; }
    QString ToolsSectionName() const { return FToolsSectionName; }
    void SetToolsSectionName(const QString &V) { FToolsSectionName = V; }
    QString DOMGridId() const { return FDOMGridId; }
    void SetDOMGridId(const QString &Value) { FDOMGridId = Value; }
    TStateOptions LoadOptions() const { return FLoadStateOptions; }
    void SetLoadOptions(TStateOptions V) { FLoadStateOptions = V; }
    TStateOptions SaveOptions() const { return FSaveStateOptions; }
    void SetSaveOptions(TStateOptions V) { FSaveStateOptions = V; }
    TStateOptions RefreshOptions() const { return FRefreshStateOptions; }
    void SetRefreshOptions(TStateOptions V) { FRefreshStateOptions = V; }
    QString WrapperSectionName() const { return SectionName() + FWrapperSectionNameSuffix; }
    void SetWrapperSectionNameSuffix(const QString &V) { FWrapperSectionNameSuffix = V; }
    void GetSimpleInfo(QString &ACaption, QString &AHint) override;
    bool IsActionAllowedForSelection(TbvxAction *AAction) override;
    bool MultiSelect() const override;
    void SetMultiSelect(bool Value) override;
    bool CheckSupport() const override;
    void SetCheckSupport(bool Value) override;
    // How many times the rights of a multiple selection were tested row by row.
    int SelectionRightsRuns() const { return FRightsRuns; }

protected:
    void DoInit() override;
    void DoLoadState() override;
    void DoSaveState() override;
    void DoRefresh() override;
    void DoDone() override;
    TbuRecord DoGetCurrentRecord() override;
    void DoSetCurrentRecord(TbuRecord ARecord) override;
    void DoGetSelectedRecords(std::vector<TbuRecord> &ARecords) override;
    void acSelectUpdate(TbvxAction *A) override;
    void acNewUpdate(TbvxAction *A) override;
    void acXXXUpdate(TbvxAction *A) override;

    // A dialog that hosts the frame opens wide enough for the grid's visible columns.
    void FitWindowToColumns();

private:
    std::unique_ptr<TswVSTWrapper> FWrapper;
    bool FUseTools = true;
    QWidget *FToolsComponent = nullptr;
    bool FToolsVisibleOnCreate = false;
    QString FToolsSectionName;
    QString FDOMGridId;
    QString FWrapperSectionNameSuffix;
    bool FNeedLoadRefreshState = false;
    TStateOptions FLoadStateOptions = 0x3C7, FSaveStateOptions = 0x3C7, FRefreshStateOptions = 0;
    // Rights of a multiple selection, kept until the selection or the data change.
    struct TRightsCache
    {
        quint64 Stamp = ~0ull;
        int Results[4] = {-1, -1, -1, -1};
    } FRights;
    int FRightsRuns = 0;
};

class TswContainerBuffer;

// A check list that edits the link rows between the listed container and one owner: the checks
// show which records are linked, Save writes the difference into the link table.
class TswDataFrameWrBelongs : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TswDataFrameWrBelongs(QObject *AOwner = nullptr);
    ~TswDataFrameWrBelongs() override;

    TswContainerBuffer *Belongs() const { return FBelongs.get(); }
    void PrepareView(TbuDataContainer *AViewContainer, TbuField *AViewPK, bool AAutoSizeColumns);
    void PrepareBelongs(TbuDataContainer *ABelongsContainer, TbuField *AForeignField, TbuField *AFilterField);
    // Both do nothing on a nil frame.
    static void Load(TswDataFrameWrBelongs *Frame, const QVariant &AFilterValue);
    static void Save(TswDataFrameWrBelongs *Frame, const QVariant &AFilterValue);
    void Load(const QVariant &AFilterValue) { Load(this, AFilterValue); }
    void Load() { Load(this, FFilterValue); }
    void Save(const QVariant &AFilterValue) { Save(this, AFilterValue); }
    void Save() { Save(this, FFilterValue); }
    // Refresh is not offered.
    bool CanRefresh() override { return false; }

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoLoadState() override;
    void DoCheckData() override;

private:
    TbuRecord FindListedRecord(TbuRecord LinkRow);

    TbuField *FPK = nullptr;
    std::unique_ptr<TswContainerBuffer> FBelongs;
    TbuField *FFK = nullptr;
    TbuField *FFilterField = nullptr;
    QVariant FFilterValue;
    bool FCanChangeChecks = true;
    bool FAutoSizeColumns = false;
};

// Record choosers: a wrapper frame in a select-mode dialog. True on OK.
bool ChooseRecord(QWidget *AOwner, TbuRecordSet *ARecords, TbuRecord &ARecord);
bool ChooseContainerRecord(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord &ARecord);
bool ChooseRecordByFields(QWidget *AOwner, TbuRecordSet *ARecords, const QString &AFieldNames,
                          const QVariantList &AValues, TbuRecord &ARecord);
bool ChooseCheckedRecords(QWidget *AOwner, TbuRecordSet *ARecords, std::vector<TbuRecord> &AList);

// An edit with a button that picks its value, an id with a name, through a record chooser over a
// lookup record set (or a lookup container loaded when needed).
class TSelectRecordWrapper : public TIdNameEditButtonWrapper
{
public:
    TSelectRecordWrapper(TWrapperList *AList, TbuRecordSet *ALookupRecords, const QString &ALookupIDField,
                         const QString &ALookupDisplayField, const QString &AField, const QString &ANameField,
                         QWidget *ATextEdit, QLabel *AFieldCaptionLabel, QWidget *AButton,
                         const QString &ANullCaption = DefaultNullCaption, bool ForceSelectOnEdit = false);
    TSelectRecordWrapper(TWrapperList *AList, TbuDataContainer *ALookupContainer, const QString &ALookupIDField,
                         const QString &ALookupDisplayField, const QString &AField, const QString &ANameField,
                         QWidget *ATextEdit, QLabel *AFieldCaptionLabel, QWidget *AButton,
                         const QString &ANullCaption = DefaultNullCaption, bool ForceSelectOnEdit = false);

    TbuRecordSet *Records() const;
    bool ChooseValue(QWidget *AOwner) override;
    // The name of the current id; an id that is nowhere to be found shows an empty name (logged
    // once per id), since this runs while the control is painted.
    QString GetNameByID();
    QString LookupName() override { return GetNameByID(); }
    // The chooser used; the record chooser of this unit unless replaced (tests).
    std::function<bool(QWidget *, TbuRecordSet *, const QString &, const QVariantList &, TbuRecord &)> Chooser;

private:
    void Bind(const QString &ALookupIDField, const QString &ALookupDisplayField);

    TbuField *FLookupKey = nullptr;
    TbuField *FLookupName = nullptr;
    TbuDataContainer *FContainer = nullptr;
    TbuRecordSet *FRecords = nullptr;
    bool FForceSelectOnEdit = false;
    std::set<QString> FLoggedIDs;
};

#pragma once
// The frames in which the list screens are built: a data frame over one tree grid with its
// record actions (TswDataFrameVST) and the same with a grid wrapper over a record set
// (TswDataFrameWrapper). The dialog that hosts them is TswDataFormDialog.

#include "ui/actions.h"
#include "ui/data_frame.h"
#include "ui/vst_wrapper.h"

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

private:
    std::unique_ptr<TswVSTWrapper> FWrapper;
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

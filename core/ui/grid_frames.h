#pragma once
// The frames and dialogs in which the list screens are built: a frame over one tree grid with
// its record actions (TswDataFrameVST), the same with a grid wrapper over a record set
// (TswDataFrameWrapper), and the dialog with OK, Cancel and Apply that hosts a frame
// (TswDataFormDialog, TswDataFormDialogPC).
//
// The data frame of the form framework is not available to this layer yet: the frame derives
// from TBaseFrame and declares the lifecycle steps it needs as virtual members of its own.

#include "ui/actions.h"
#include "ui/base_forms.h"
#include "ui/vst_wrapper.h"

#include <QPointer>
#include <QPushButton>

class QMenu;
class QToolBar;
#include <QPushButton>
class QLineEdit;
class QFrame;
class QTabWidget;
class TswDataFormDialog;

enum TswDlgButton : quint8 { dbOk = 1, dbCancel = 2, dbApply = 4 };
using TswDlgButtons = quint8;

// Verbs the rights layer decides on.
enum TswAllowVerb : quint8 { avNew, avView, avEdit, avDelete };

class TswDataFrameVST : public TBaseFrame
{
    Q_OBJECT
public:
    explicit TswDataFrameVST(QWidget *Parent = nullptr);
    ~TswDataFrameVST() override;

    // ---- lifecycle (the data frame's steps)
    void Init();
    void Open();
    void Close();
    void Done();
    void Refresh();
    bool DataLoaded() const { return FDataLoaded; }
    bool SelectMode() const { return FSelectMode; }
    void SetSelectMode(bool Value) { FSelectMode = Value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    virtual bool CanRefresh() { return true; }
    virtual void GetSimpleInfo(QString &ACaption, QString &AHint);
    TswDataFormDialog *Framer() const { return FFramer; }
    void SetFramer(TswDataFormDialog *Value) { FFramer = Value; }
    QPushButton *OkButton() const { return FOkButton; }
    QPushButton *CancelButton() const { return FCancelButton; }
    QPushButton *ApplyButton() const { return FApplyButton; }
    void SetButtons(QPushButton *Ok, QPushButton *Cancel, QPushButton *Apply);

    std::function<void(TswDataFrameVST *)> OnInit, OnLoadData, OnLoadState, OnSaveState, OnRefresh, OnDone;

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
    virtual void DoSetOptions();
    virtual void DoInit();
    virtual void DoLoadData();
    virtual void DoLoadState();
    virtual void DoSaveState();
    virtual void DoRefresh();
    virtual void DoDone();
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

    bool FInitialized = false;
    bool FDataLoaded = false;
    bool FSelectMode = false;
    bool FReadOnly = false;
    QPointer<TswDataFormDialog> FFramer;
    QPointer<QPushButton> FOkButton, FCancelButton, FApplyButton;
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
    explicit TswDataFrameWrapper(QWidget *Parent = nullptr);
    ~TswDataFrameWrapper() override;

    TswVSTWrapper *Wrapper() const { return FWrapper.get(); }
    TbuRecordSet *Records() const { return FRecordSet; }
    void SetRecords(TbuRecordSet *Value) { FRecordSet = Value; }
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
    TbuRecord CurrentRecord() const;
    void SetCurrentRecord(TbuRecord Value);

    // Rights of the frame; the base allows all but what read-only forbids.
    std::function<bool(TswAllowVerb Verb, TbuRecord Rec)> OnAllow;
    virtual bool CanNew();
    virtual bool CanView(TbuRecord Rec);
    virtual bool CanEdit(TbuRecord Rec);
    virtual bool CanDelete(TbuRecord Rec);
    virtual bool CanChoice(TbuRecord) { return true; }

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
    void acSelectUpdate(TbvxAction *A) override;
    void acNewUpdate(TbvxAction *A) override;
    void acXXXUpdate(TbvxAction *A) override;

private:
    std::unique_ptr<TswVSTWrapper> FWrapper;
    TbuRecordSet *FRecordSet = nullptr;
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

class TswDataFormDialog : public TBaseForm
{
    Q_OBJECT
public:
    explicit TswDataFormDialog(QWidget *Parent = nullptr);
    ~TswDataFormDialog() override;

    QWidget *pnlBottom = nullptr;
    QFrame *bvlPnl = nullptr;
    QWidget *pnlOk = nullptr, *pnlCancel = nullptr, *pnlApply = nullptr, *pnlSimpleInfo = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr, *btnApply = nullptr;
    QLineEdit *edSimpleInfo = nullptr;

    bool SelectMode() const { return FSelectMode; }
    void SetSelectMode(bool Value) { FSelectMode = Value; }
    TswDlgButtons DialogButtons() const { return FDialogButtons; }
    virtual void SetDialogButtons(TswDlgButtons ADlgButtons, const QString &OkCaption = QString(),
                                  const QString &CancelCaption = QString(), const QString &ApplyCaption = QString());
    virtual void SetSimpleInfo(const QString &ACaption, const QString &AHint);
    virtual void InsertFrame(TswDataFrameVST *AFrame);
    TswDataFrameVST *Frame() const { return FFrame; }
    void btnApplyClick();
    // The frame's Apply; set by the frame's owner.
    std::function<void()> OnApply;

protected:
    QWidget *FClient = nullptr;
    QPointer<TswDataFrameVST> FFrame;
    TswDlgButtons FDialogButtons = dbOk | dbCancel;
    bool FSelectMode = false;
};

class TswDataFormDialogPC : public TswDataFormDialog
{
    Q_OBJECT
public:
    explicit TswDataFormDialogPC(QWidget *Parent = nullptr);
    QTabWidget *PageControl = nullptr;
    QWidget *tsMain = nullptr;
    void InsertFrame(TswDataFrameVST *AFrame) override;
};

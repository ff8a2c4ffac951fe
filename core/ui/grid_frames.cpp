/*
 * Shows records in a tree grid whose tool bar, popup menu, shortcuts and double click share one
 * set of actions, and builds on it a record-aware frame, a check list for link rows, modal record
 * choosers and a wrapper for edit fields. An action is offered when the allowed list has it, and
 * its OnUpdate, rerun by UpdateActions, enables it for the current rows. The record-aware frame
 * reaches records through FWrapper, which lives from DoInit to DoDone; outside that span its
 * methods fall back to the grid or do nothing. The check list turns the difference between checks
 * and buffered link rows into one database batch. The choosers run a frame modally and hand back
 * the choice only on OK.
 */
#include "ui/grid_frames.h"

#include "containers/container_buffer.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/application.h"
#include "ui/data_form.h"
#include "ui/data_module.h"
#include "ui/tree_grid_helpers.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Creates an action owned by Owner and appends it to List, whose order is later the order of
// updates. A negative Image means no image. Visible also decides whether the action starts out
// allowed, see the end of the constructor below.
TbvxAction *MakeAction(QObject *Owner, std::vector<TbvxAction *> &List, const char *Name, const QString &Category,
                       const QString &Caption, int Image, const QKeySequence &Key, bool Visible)
{
    auto *A = new TbvxAction(QString::fromLatin1(Name), Caption, Owner);
    A->SetCategory(Category);
    if (Image >= 0)
        A->SetImageIndex(Image);
    A->setShortcut(Key);
    A->setVisible(Visible);
    List.push_back(A);
    return A;
}

bool Contains(const std::vector<TbvxAction *> &L, TbvxAction *A) { return std::find(L.begin(), L.end(), A) != L.end(); }

} // namespace

// ======================================================================== grid frame

TswDataFrameVST::TswDataFrameVST(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("swDataFrameVST"));
    auto *L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    L->setSpacing(0);
    tbData = new QToolBar(this);
    tbData->setObjectName(QStringLiteral("tbData"));
    // Hidden by default; a user of the frame that wants the buttons shows it, as
    // ChooseCheckedRecords does.
    tbData->setVisible(false);
    L->addWidget(tbData);
    vstData = new TVirtualStringTree(this);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->setFrameShape(QFrame::NoFrame);
    vstData->Header().SetHeight(20);
    vstData->SetAutoOptions(toAutoDropExpand | toAutoScroll | toAutoScrollOnExpand | toAutoSpanColumns |
                            toAutoTristateTracking | toAutoDeleteMovedNodes);
    vstData->SetMiscOptions(toFullRepaintOnResize | toInitOnSave | toWheelPanning);
    vstData->SetPaintOptions(toHideFocusRect | toShowButtons | toShowDropmark | toShowHorzGridLines |
                             toShowVertGridLines | toShowRoot | toShowTreeLines | toThemeAware | toUseBlendedImages);
    vstData->SetSelectionOptions(toExtendedFocus | toFullRowSelect | toRightClickSelect);
    vstData->SetStringOptions(toSaveCaptions | toShowStaticText | toAutoAcceptEditChange);
    L->addWidget(vstData, 1);

    const QString D = QStringLiteral("Default");
    acOkButton = MakeAction(this, FActions, "acOkButton", "FormButtons", "OK", -1, {}, true);
    acCancelButton = MakeAction(this, FActions, "acCancelButton", "FormButtons", QStringLiteral("Отмена"), -1, {}, true);
    acApplyButton = MakeAction(this, FActions, "acApplyButton", "FormButtons", QStringLiteral("Применить"), -1, {}, true);
    acSelect = MakeAction(this, FActions, "acSelect", D, QStringLiteral("Выбрать"), -1, {}, true);
    // The part after the tab is only shown in the menu as a key hint; the action itself gets no
    // shortcut here.
    acSelectAll = MakeAction(this, FActions, "acSelectAll", D, QStringLiteral("Выделить всё\tCtrl+A"), -1, {}, true);
    acCheckSelected = MakeAction(this, FActions, "acCheckSelected", "CheckSupport", QStringLiteral("Отметить"), 559, {}, false);
    acUncheckSelected =
        MakeAction(this, FActions, "acUncheckSelected", "CheckSupport", QStringLiteral("Снять отметку"), 560, {}, false);
    acCheckInvert = MakeAction(this, FActions, "acCheckInvert", "CheckSupport", QStringLiteral("Инвертировать"), 558,
                               QKeySequence(Qt::Key_Space), false);
    acNew = MakeAction(this, FActions, "acNew", D, QStringLiteral("Создать"), 73, QKeySequence(Qt::Key_Insert), false);
    acNewAsCopy = MakeAction(this, FActions, "acNewAsCopy", D, QStringLiteral("Создать как копию"), 53,
                             QKeySequence(Qt::SHIFT | Qt::Key_Insert), false);
    acView = MakeAction(this, FActions, "acView", D, QStringLiteral("Просмотреть"), 77, {}, false);
    acEdit = MakeAction(this, FActions, "acEdit", D, QStringLiteral("Редактировать"), 111, {}, false);
    acDelete = MakeAction(this, FActions, "acDelete", D, QStringLiteral("Удалить"), 56, QKeySequence(Qt::Key_Delete), false);
    acRefresh = MakeAction(this, FActions, "acRefresh", D, QStringLiteral("Обновить"), 81, {}, false);
    // Has no caption and sits in no menu or tool bar. It exists for its OnUpdate, which hooks the
    // info text and the shortcut switching into every update pass.
    acIdleEventer = MakeAction(this, FActions, "acIdleEventer", QString(), QString(), -1, {}, true);

    acOkButton->OnUpdate = [this](TbvxAction *A) { acOkButtonUpdate(A); };
    acSelect->OnUpdate = [this](TbvxAction *A) { acSelectUpdate(A); };
    // Choosing presses the form's real OK button, so it takes the same path as a click by the
    // user.
    acSelect->OnExecute = [this](TbvxAction *) {
        if (OkButton())
            OkButton()->click();
    };
    acSelectAll->OnUpdate = [this](TbvxAction *A) { A->setVisible(MultiSelect() && IsActionAllowed(A, false)); };
    acSelectAll->OnExecute = [this](TbvxAction *) { vstData->SelectAll(true); };
    for (TbvxAction *A : {acCheckSelected, acUncheckSelected, acCheckInvert}) {
        A->OnUpdate = [this](TbvxAction *X) { acCheckXXXUpdate(X); };
        A->OnExecute = [this](TbvxAction *X) { acCheckXXXExecute(X); };
    }
    acNew->OnUpdate = [this](TbvxAction *A) { acNewUpdate(A); };
    for (TbvxAction *A : {acNewAsCopy, acView, acEdit, acDelete})
        A->OnUpdate = [this](TbvxAction *X) { acXXXUpdate(X); };
    acRefresh->OnUpdate = [this](TbvxAction *A) { acRefreshUpdate(A); };
    acRefresh->OnExecute = [this](TbvxAction *) { RefreshByAction(); };
    acIdleEventer->OnUpdate = [this](TbvxAction *A) { acIdleEventerUpdate(A); };

    for (TbvxAction *A : {acCheckSelected, acUncheckSelected, acCheckInvert})
        tbData->addAction(A);
    tbData->addSeparator();
    for (TbvxAction *A : {acNew, acNewAsCopy, acView, acEdit, acDelete})
        tbData->addAction(A);
    tbData->addSeparator();
    tbData->addAction(acRefresh);

    pmData = new QMenu(this);
    pmData->setObjectName(QStringLiteral("pmData"));
    pmData->addAction(acSelect);
    pmData->addAction(acSelectAll);
    pmData->addSeparator();
    for (TbvxAction *A : {acCheckSelected, acUncheckSelected, acCheckInvert})
        pmData->addAction(A);
    pmData->addSeparator();
    for (TbvxAction *A : {acNew, acNewAsCopy, acView, acEdit, acDelete})
        pmData->addAction(A);
    pmData->addSeparator();
    pmData->addAction(acRefresh);
    pmData->addSeparator();
    pmiReports = pmData->addMenu(QStringLiteral("Отчёты"));
    pmiReports->setObjectName(QStringLiteral("pmiReports"));
    vstData->SetPopupMenu(pmData);
    vstData->OnDblClick = [this] { vstDataDblClick(); };
    // Shortcuts act on the frame only while the grid has the focus.
    for (TbvxAction *A : FActions) {
        A->setShortcutContext(Qt::WidgetShortcut);
        vstData->addAction(A);
    }

    // Actions created invisible, such as acNew and acDelete, start out forbidden and need
    // AllowAction before they are offered.
    for (TbvxAction *A : FActions)
        if (A->isVisible())
            FAllowedActions.push_back(A);
    // Parks the shortcuts until SyncShortCutsWithFocus first finds the focus in the grid.
    EnableShortCuts(false);
}

TswDataFrameVST::~TswDataFrameVST()
{
    // The lifecycle ends here, while this class's steps still exist: the base's destructor
    // would run only its own.
    GuardedCall([this] { Done(Owner()); });
}

// Ties the three button actions to the form's buttons and picks the default action: choosing in
// select mode, else viewing when read-only, else editing. If none of these is allowed, the default
// stays as it was.
void TswDataFrameVST::DoSetOptions()
{
    // Copies the button's state into the action before connecting, so the copying itself does not
    // write back. From then on text and enabled state flow from action to button only. The button
    // is the context of the connection, which therefore ends with it.
    const auto Link = [](TbvxAction *A, QPushButton *B) {
        if (!B)
            return;
        A->SetDisableIfNoHandler(false);
        A->setText(B->text());
        // A button on a form that is not shown yet is not visible, but not hidden either; the
        // second test counts it as shown.
        A->setVisible(B->isVisible() || !B->isHidden());
        A->setEnabled(B->isEnabled());
        QObject::connect(A, &QAction::changed, B, [A, B] {
            B->setText(A->text());
            B->setEnabled(A->isEnabled());
        });
    };
    Link(acOkButton, OkButton());
    Link(acCancelButton, CancelButton());
    Link(acApplyButton, ApplyButton());
    if (SelectMode() && IsActionAllowed(acSelect, false) && OkButton())
        SetDefaultAction(acSelect);
    else if (ReadOnly() && IsActionAllowed(acView, false))
        SetDefaultAction(acView);
    else if (!ReadOnly() && IsActionAllowed(acEdit, false))
        SetDefaultAction(acEdit);
    TswDataFrame::DoSetOptions();
}

void TswDataFrameVST::DoInit()
{
    AdjustTreeRowHeight(vstData);
    TswDataFrame::DoInit();
}

void TswDataFrameVST::DoLoadData()
{
    // Until the data is loaded AllowAction changes only the lists, so the permissions gathered so
    // far are turned into visibility here.
    UpdateActionsVisibility();
    // With multi-selection on, acSelect stays usable for two or more rows; otherwise that right is
    // withdrawn.
    AllowAction(acSelect, MultiSelect(), true);
    TswDataFrame::DoLoadData();
    acIdleEventer->SetDisableIfNoHandler(false);
}

// Removes the old entries before the inherited step, and afterwards hides the submenu if it is
// still empty.
void TswDataFrameVST::DoRefreshReports()
{
    ClearReportsMenu();
    TswDataFrame::DoRefreshReports();
    pmiReports->menuAction()->setVisible(!pmiReports->isEmpty());
}

bool TswDataFrameVST::IsActionAllowed(TbvxAction *AAction, bool MultiSelect) const
{
    return Contains(MultiSelect ? FMultiSelectActions : FAllowedActions, AAction);
}

// Changes one of two lists: FAllowedActions says whether an action is offered at all,
// FMultiSelectActions whether it stays enabled with two or more rows selected. An action is added
// at most once, so repeated calls do no harm. Visibility follows only the first list, and at once
// only after loading.
void TswDataFrameVST::AllowAction(TbvxAction *AAction, bool AAllow, bool MultiSelect)
{
    auto &L = MultiSelect ? FMultiSelectActions : FAllowedActions;
    const bool Has = Contains(L, AAction);
    if (AAllow && !Has)
        L.push_back(AAction);
    else if (!AAllow && Has)
        L.erase(std::find(L.begin(), L.end(), AAction));
    if (!MultiSelect && DataLoaded())
        UpdateActionVisibility(AAction, AAllow);
}

void TswDataFrameVST::AllowActions(const std::vector<TbvxAction *> &AActions, bool AAllow, bool MultiSelect)
{
    for (TbvxAction *A : AActions)
        AllowAction(A, AAllow, MultiSelect);
}

// The category must match exactly. "Default" takes in acSelect to acRefresh but neither the check
// actions nor the form buttons; report actions are kept in another list and are not touched.
void TswDataFrameVST::AllowActions(const QString &Category, bool AAllow, bool MultiSelect)
{
    for (TbvxAction *A : FActions)
        if (A->Category() == Category)
            AllowAction(A, AAllow, MultiSelect);
}

// acSelect also needs select mode and an OK button to press. Actions outside "Default" are left
// alone: the check actions set their visibility in acCheckXXXUpdate, and the button actions take
// theirs from the buttons.
void TswDataFrameVST::UpdateActionVisibility(TbvxAction *A, bool Allowed)
{
    if (A == acSelect)
        A->setVisible(Allowed && SelectMode() && OkButton());
    else if (A->Category() == QLatin1String("Default"))
        A->setVisible(Allowed);
}

void TswDataFrameVST::UpdateActionsVisibility()
{
    for (TbvxAction *A : FActions)
        UpdateActionVisibility(A, IsActionAllowed(A, false));
}

// With no row or one row selected no further right is needed; from two rows on the action must be
// in the multi-select list.
bool TswDataFrameVST::IsActionAllowedForSelection(TbvxAction *AAction)
{
    return vstData->SelectedCount() < 2 || IsActionAllowed(AAction, true);
}

// Moves the bold font and the Return key from the old default action to the new one and gives the
// old one its own shortcut back.
void TswDataFrameVST::SetDefaultAction(TbvxAction *Value)
{
    if (FDefaultAction == Value)
        return;
    // Parked shortcuts are put back for the length of the change. Otherwise the key read from
    // Value would be empty, its real key would be lost, and the next EnableShortCuts(true) would
    // overwrite the Return key.
    const bool WasDisabled = FShortCutsDisabled;
    if (WasDisabled)
        EnableShortCuts(true);
    if (FDefaultAction) {
        QFont F = FDefaultAction->font();
        F.setBold(false);
        FDefaultAction->setFont(F);
        FDefaultAction->setShortcut(FSavedShortCut);
    }
    FDefaultAction = Value;
    if (Value) {
        QFont F = Value->font();
        F.setBold(true);
        Value->setFont(F);
        FSavedShortCut = Value->shortcut();
        // Plain Return is used when the action chooses or there is no OK button. Otherwise Return
        // is left to OK: acEdit on a form with an OK button gets Shift+Return.
        Value->setShortcut(Value == acSelect || !OkButton() ? QKeySequence(Qt::Key_Return)
                                                            : QKeySequence(Qt::SHIFT | Qt::Key_Return));
    }
    if (WasDisabled)
        EnableShortCuts(false);
}

// Parks the shortcuts of the frame's actions in FSavedShortCuts, or puts them back.
void TswDataFrameVST::EnableShortCuts(bool Enable)
{
    // Enable differs from the disabled flag exactly when the requested state already holds.
    // Returning then keeps a second disabling from changing the parked list.
    if (Enable != FShortCutsDisabled)
        return;
    if (!Enable) {
        for (TbvxAction *A : FActions)
            if (!A->shortcut().isEmpty()) {
                FSavedShortCuts.emplace_back(A, A->shortcut());
                A->setShortcut(QKeySequence());
            }
    } else {
        for (auto &[A, K] : FSavedShortCuts)
            A->setShortcut(K);
        FSavedShortCuts.clear();
    }
    FShortCutsDisabled = !Enable;
}

void TswDataFrameVST::SyncShortCutsWithFocus() { EnableShortCuts(vstData->hasFocus()); }

// QMenu::clear() deletes only actions the menu owns. These belong to the frame, so they are taken
// out of the menu first and then deleted here.
void TswDataFrameVST::ClearReportsMenu()
{
    pmiReports->clear();
    for (TbvxAction *A : FReportActions)
        delete A;
    FReportActions.clear();
}

// Adds a report entry that is enabled only while there is a current node. The id travels in the
// tag; what the entry does on execution is left to the caller, who gets the action back. It stays
// valid until ClearReportsMenu.
TbvxAction *TswDataFrameVST::AddReportToMenu(int ReportID, const QString &Caption, const QString &Hint)
{
    auto *A = new TbvxAction(QStringLiteral("acReport%1").arg(ReportID), Caption, this);
    A->SetTag(ReportID);
    A->setToolTip(Hint);
    A->OnUpdate = [this](TbvxAction *X) { X->setEnabled(X->isVisible() && CurrentNode()); };
    pmiReports->addAction(A);
    FReportActions.push_back(A);
    return A;
}

bool TswDataFrameVST::MultiSelect() const { return vstData->SelectionOptions() & toMultiSelect; }

void TswDataFrameVST::SetMultiSelect(bool Value)
{
    const TVTOptions O = vstData->SelectionOptions();
    vstData->SetSelectionOptions(Value ? O | toMultiSelect : O & ~toMultiSelect);
}

bool TswDataFrameVST::CheckSupport() const { return vstData->MiscOptions() & toCheckSupport; }

void TswDataFrameVST::SetCheckSupport(bool Value)
{
    const TVTOptions O = vstData->MiscOptions();
    vstData->SetMiscOptions(Value ? O | toCheckSupport : O & ~toCheckSupport);
}

// The focused node counts only while it is selected. With the focus on row 5 and rows 2 and 3
// selected, the result is row 2; with nothing selected it is null.
PVirtualNode TswDataFrameVST::CurrentNode() const
{
    PVirtualNode F = vstData->FocusedNode();
    if (F && vstData->Selected(F))
        return F;
    return vstData->GetFirstSelected();
}

// The order of creation matters: acCheckInvert reads the enabled state that acCheckSelected and
// acUncheckSelected have just received, and acIdleEventer comes after the other frame actions.
void TswDataFrameVST::UpdateActions()
{
    for (TbvxAction *A : FActions)
        A->Update();
    for (TbvxAction *A : FReportActions)
        A->Update();
}

void TswDataFrameVST::vstDataDblClick()
{
    const QPoint P = vstData->viewport()->mapFromGlobal(QCursor::pos());
    THitInfo H;
    vstData->GetHitTestInfoAt(P.x(), P.y(), true, H);
    // A hit on another node than the focused one, or on an expand button or check box, is no
    // request for the default action. A double click that hits no node passes this test.
    if (H.HitNode && (H.HitNode != vstData->FocusedNode() || (H.HitPositions & (hiOnItemButton | hiOnItemCheckbox))))
        return;
    if (FDefaultAction && FDefaultAction->isEnabled() && FDefaultAction->Execute())
        return;
    // Reached when there is no enabled default action or its Execute returns false; the double
    // click then expands or collapses the focused node.
    if (PVirtualNode N = vstData->FocusedNode())
        vstData->ToggleNode(N);
}

// Outside select mode the button keeps its own state. In select mode acSelect is updated
// explicitly, because it comes later in the list and would still hold the state of the last pass;
// the result reaches the button through the link made in DoSetOptions.
void TswDataFrameVST::acOkButtonUpdate(TbvxAction *A)
{
    if (!SelectMode())
        return;
    acSelect->Update();
    A->setEnabled(acSelect->isEnabled());
}

void TswDataFrameVST::acSelectUpdate(TbvxAction *A) { acXXXUpdate(A); }

void TswDataFrameVST::acNewUpdate(TbvxAction *A) { A->setEnabled(A->isVisible()); }

void TswDataFrameVST::acXXXUpdate(TbvxAction *A)
{
    A->setEnabled(A->isVisible() && CurrentNode() && IsActionAllowedForSelection(A));
}

// The key is worked out anew at every update and is empty while shortcuts are off or refreshing is
// not possible.
void TswDataFrameVST::acRefreshUpdate(TbvxAction *A)
{
    A->setEnabled(A->isVisible() && CanRefresh());
    // F5 belongs to the main window itself; frames of other windows take it.
    const bool F5 = !FShortCutsDisabled && A->isEnabled() && (!frmMain || window() != frmMain->window());
    A->setShortcut(F5 ? QKeySequence(Qt::Key_F5) : QKeySequence());
}

void TswDataFrameVST::acCheckXXXUpdate(TbvxAction *A)
{
    A->setVisible(CheckSupport() && IsActionAllowed(A, false));
    if (!A->isVisible()) {
        A->setEnabled(false);
        return;
    }
    // Looks through the selected rows, or all rows when none is selected, and ignores rows without
    // a check box. With two checked rows and one unchecked row all three actions are enabled; with
    // only checked rows acCheckSelected is disabled.
    const auto Find = [&](TCheckState S) {
        const bool Sel = vstData->SelectedCount() > 0;
        for (PVirtualNode N = Sel ? vstData->GetFirstSelected() : vstData->GetFirstNoInit(); N;
             N = Sel ? vstData->GetNextSelected(N) : vstData->GetNextNoInit(N))
            if (vstData->CheckState(N) == S && vstData->CheckType(N) != ctNone)
                return true;
        return false;
    };
    if (A == acCheckSelected)
        A->setEnabled(Find(csUncheckedNormal));
    else if (A == acUncheckSelected)
        A->setEnabled(Find(csCheckedNormal));
    else
        A->setEnabled(acCheckSelected->isEnabled() || acUncheckSelected->isEnabled());
}

// Uses the same scope as the update: the selection, or all rows if it is empty. The nodes are
// collected first and changed afterwards. Inverting looks at each row by itself, so checked and
// unchecked become unchecked and checked.
void TswDataFrameVST::acCheckXXXExecute(TbvxAction *A)
{
    std::vector<PVirtualNode> Nodes = vstData->GetSortedSelection();
    if (Nodes.empty())
        for (PVirtualNode N = vstData->GetFirstNoInit(); N; N = vstData->GetNextNoInit(N))
            Nodes.push_back(N);
    for (PVirtualNode N : Nodes) {
        if (vstData->CheckType(N) == ctNone)
            continue;
        const bool Checked = IsChecked(vstData->CheckState(N));
        const bool Want = A == acCheckSelected ? true : A == acUncheckSelected ? false : !Checked;
        vstData->SetCheckState(N, Want ? csCheckedNormal : csUncheckedNormal);
    }
}

void TswDataFrameVST::acIdleEventerUpdate(TbvxAction *)
{
    if (FAutoSetSimpleInfo && Framer()) {
        QString Caption, Hint;
        GetSimpleInfo(Caption, Hint);
        // An empty text leaves the form's field as it was.
        if (!Caption.isEmpty())
            Framer()->SetSimpleInfo(Caption, Hint);
    }
    // Done on every update pass, so no focus event has to be handled: shortcuts follow the focus
    // at the next pass.
    SyncShortCutsWithFocus();
}

// ======================================================================== wrapper frame

TswDataFrameWrapper::TswDataFrameWrapper(QObject *AOwner) : TswDataFrameVST(AOwner)
{
    setObjectName(QStringLiteral("swDataFrameWrapper"));
    vstData->SetMiscOptions(vstData->MiscOptions() | toGridExtensions);
    dckTools = new QWidget(this);
    dckTools->setObjectName(QStringLiteral("dckTools"));
    auto *Dock = new QHBoxLayout(dckTools);
    Dock->setContentsMargins(0, 0, 0, 0);
    Dock->setSpacing(0);
    // Puts the dock between tool bar and grid: the grid is at index 1, so the dock takes 1 and the
    // grid moves to 2.
    if (auto *L = qobject_cast<QVBoxLayout *>(layout()))
        L->insertWidget(L->indexOf(vstData), dckTools);
    FToolsComponent = dckTools;
}

TswDataFrameWrapper::~TswDataFrameWrapper()
{
    // Close and Done with this class's steps (layout saved, wrapper freed) before the data goes;
    // the wrapper goes first in any case: it unhooks from the grid it sits on.
    GuardedCall([this] { Done(Owner()); });
    FWrapper.reset();
}

void TswDataFrameWrapper::DoInit()
{
    TswDataFrameVST::DoInit();
    // The grid id, the factory and the tool settings are read at this point and must be set before
    // Init. Without a factory the standard wrapper is used.
    FWrapper = WrapperClass ? WrapperClass(this, vstData, FDOMGridId)
                            : std::make_unique<TswVSTWrapper>(this, vstData, FDOMGridId);
    if (FUseTools)
        FWrapper->AttachTools(FToolsComponent ? FToolsComponent : dckTools, FToolsVisibleOnCreate, FToolsSectionName);
    FWrapper->SetLightMode(TGridLightMode::lmEven);
    FWrapper->SetLineColor(clWindow);
    FWrapper->SetLineOddColor(0xF7F7F7);
    vstData->Colors().UnfocusedSelectionColor = ColorToQColor(0xE0C0C0);
}

void TswDataFrameWrapper::DoLoadState()
{
    // The wrapper must hold the frame's current record set before the state is loaded, as the
    // state is applied to that set.
    if (FWrapper && FWrapper->Records() != Records())
        FWrapper->SetRecords(Records());
    if (FWrapper && FWrapper->Records()) {
        // The options in FRefreshStateOptions wait for rows. With rows both groups are loaded at
        // once; with an empty set only the first is, and the flag leaves the rest to DoRefresh.
        const bool Rows = FWrapper->Records()->RecordCount() > 0;
        FWrapper->LoadState(WrapperSectionName(), Rows ? (FLoadStateOptions | FRefreshStateOptions) : FLoadStateOptions);
        FNeedLoadRefreshState = !Rows && FRefreshStateOptions != 0;
    }
    TswDataFrameVST::DoLoadState();
    FitWindowToColumns();
}

// Widens the hosting window until the visible columns fit without horizontal scrolling, as far as
// the screen allows. It never makes the window narrower.
void TswDataFrameWrapper::FitWindowToColumns()
{
    QWidget *W = window();
    // Only the window that hosts this frame as its own, never the main window.
    if (!W || W == this || !Framer() || Framer()->window() != W || (frmMain && frmMain->window() == W) || !FWrapper ||
        !FWrapper->Records())
        return;
    const TVirtualTreeColumns &Cols = vstData->Header().Columns();
    int Need = 0;
    for (TColumnIndex C = Cols.GetFirstVisibleColumn(); C != NoColumn; C = Cols.GetNextVisibleColumn(C))
        Need += Cols[C].Width();
    if (Need == 0)
        return;
    // Room for the vertical scroll bar and the grid's frame.
    Need += vstData->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * vstData->frameWidth() + 2;
    // Tries again from the event loop. The timer is bound to this frame, so it does not fire after
    // the frame is gone, and a window still hidden by then is not tried again.
    if (!W->isVisible()) {
        // The sizes around the grid are known once the window is laid out.
        QTimer::singleShot(0, this, [this] {
            if (window()->isVisible())
                FitWindowToColumns();
        });
        return;
    }
    const int Have = vstData->width();
    if (Need <= Have)
        return;
    // With 900 needed, 700 there and a window of 800, the growth is 200 on a screen 1920 wide, but
    // only 150 on one 950 wide. The inner maximum keeps a window wider than the screen from giving
    // a negative growth.
    int Grow = Need - Have;
    if (const QScreen *S = W->screen())
        Grow = std::min(Grow, std::max(0, S->availableGeometry().width() - W->width()));
    if (Grow > 0)
        W->resize(W->width() + Grow, W->height());
}

void TswDataFrameWrapper::DoSaveState()
{
    if (FWrapper && FWrapper->Records())
        FWrapper->SaveState(WrapperSectionName(), FSaveStateOptions);
    TswDataFrameVST::DoSaveState();
}

void TswDataFrameWrapper::DoRefresh()
{
    TswDataFrameVST::DoRefresh();
    // Catches up on the state that DoLoadState put off for lack of rows. An empty refresh leaves
    // the flag set; the first one with rows loads the state and clears it.
    if (FWrapper && Records() && Records()->RecordCount() > 0 && FNeedLoadRefreshState) {
        FWrapper->LoadState(WrapperSectionName(), FRefreshStateOptions);
        FNeedLoadRefreshState = false;
    }
}

void TswDataFrameWrapper::DoDone()
{
    TswDataFrameVST::DoDone();
    // Calls that come later find a null FWrapper, which the methods here test for.
    FWrapper.reset();
}

TbuRecord TswDataFrameWrapper::DoGetCurrentRecord() { return FWrapper ? FWrapper->CurrentRecord() : nullptr; }

void TswDataFrameWrapper::DoSetCurrentRecord(TbuRecord ARecord)
{
    if (FWrapper)
        FWrapper->SetCurrentRecord(ARecord);
}

void TswDataFrameWrapper::DoGetSelectedRecords(std::vector<TbuRecord> &ARecords)
{
    ARecords.clear();
    if (!FWrapper)
        return;
    for (TbuRecord R : FWrapper->GetSelRecs())
        ARecords.push_back(R);
}

// Once the wrapper exists its setting counts; before DoInit and after DoDone the grid's own option
// answers.
bool TswDataFrameWrapper::MultiSelect() const { return FWrapper ? FWrapper->MultiSelect() : TswDataFrameVST::MultiSelect(); }

void TswDataFrameWrapper::SetMultiSelect(bool Value)
{
    if (FWrapper)
        FWrapper->SetMultiSelect(Value);
    else
        TswDataFrameVST::SetMultiSelect(Value);
}

bool TswDataFrameWrapper::CheckSupport() const
{
    return FWrapper ? FWrapper->CheckType() != ctNone : TswDataFrameVST::CheckSupport();
}

void TswDataFrameWrapper::SetCheckSupport(bool Value)
{
    TswDataFrameVST::SetCheckSupport(Value);
    AllowActions({acCheckSelected, acUncheckSelected, acCheckInvert}, Value);
    // A check type the wrapper already has is kept, so switching checks on does not replace a
    // special type by plain check boxes. Switching them off resets it to none.
    if (!FWrapper || (Value && FWrapper->CheckType() != ctNone))
        return;
    FWrapper->SetCheckType(Value ? ctCheckBox : ctNone);
}

// Adds the rights of the single records to the inherited test when two or more rows are selected:
// the action is allowed only if every selected record permits it.
bool TswDataFrameWrapper::IsActionAllowedForSelection(TbvxAction *AAction)
{
    if (!TswDataFrameVST::IsActionAllowedForSelection(AAction) || vstData->SelectedCount() < 2 || !FWrapper)
        return TswDataFrameVST::IsActionAllowedForSelection(AAction);
    int Slot = -1;
    std::function<bool(TbuRecord)> Test;
    if (AAction == acSelect)
        Slot = 0, Test = [this](TbuRecord R) { return CanChoice(R); };
    else if (AAction == acView)
        Slot = 1, Test = [this](TbuRecord R) { return CanView(R); };
    else if (AAction == acEdit)
        Slot = 2, Test = [this](TbuRecord R) { return CanEdit(R); };
    else if (AAction == acDelete)
        Slot = 3, Test = [this](TbuRecord R) { return CanDelete(R); };
    // Actions without a right per record, such as acNewAsCopy, need only the inherited test passed
    // above.
    if (Slot < 0)
        return true;
    // The rights of the rows are tested once per change of selection or data, not on every idle pass.
    const quint64 Stamp = qHashMulti(0, FWrapper->ChangeCount(), vstData->SelectedCount(),
                                     quintptr(vstData->FocusedNode()), ReadOnly());
    // One stamp covers the four results, since they depend on the same rows; a change drops them
    // together, and each is worked out again when next asked for.
    if (FRights.Stamp != Stamp) {
        FRights = TRightsCache();
        FRights.Stamp = Stamp;
    }
    // A negative entry means not tested yet, 1 allowed and 0 refused. The first refusal settles
    // the answer: if the second of three rows refuses, the third is not asked.
    if (FRights.Results[Slot] < 0) {
        ++FRightsRuns;
        bool Ok = true;
        for (TbuRecord R : FWrapper->GetSelRecs())
            if (!Test(R)) {
                Ok = false;
                break;
            }
        FRights.Results[Slot] = Ok ? 1 : 0;
    }
    return FRights.Results[Slot] == 1;
}

void TswDataFrameWrapper::acSelectUpdate(TbvxAction *A)
{
    if (FWrapper && FWrapper->CheckType() != ctNone) {
        // A check list is chosen from once something is checked.
        bool Any = false;
        for (PVirtualNode N = vstData->GetFirstNoInit(); N && !Any; N = vstData->GetNextNoInit(N))
            Any = vstData->CheckType(N) != ctNone && vstData->CheckState(N) == csCheckedNormal;
        A->setEnabled(Any);
        return;
    }
    // Without check boxes the current record must be choosable, and with several rows selected
    // each of them as well.
    TbuRecord R = CurrentRecord();
    A->setEnabled(A->isVisible() && DataLoaded() && R && CanChoice(R) && IsActionAllowedForSelection(A));
}

void TswDataFrameWrapper::acNewUpdate(TbvxAction *A) { A->setEnabled(A->isVisible() && DataLoaded() && CanNew()); }

// Tests the right on the current record first and then, for a larger selection, on all selected
// ones. acNewAsCopy needs a current record to copy from, although the right it asks for is CanNew.
void TswDataFrameWrapper::acXXXUpdate(TbvxAction *A)
{
    TbuRecord R = CurrentRecord();
    bool Ok = A->isVisible() && DataLoaded() && R;
    if (Ok) {
        if (A == acNewAsCopy)
            Ok = CanNew();
        else if (A == acView)
            Ok = CanView(R);
        else if (A == acEdit)
            Ok = CanEdit(R);
        else if (A == acDelete)
            Ok = CanDelete(R);
    }
    A->setEnabled(Ok && IsActionAllowedForSelection(A));
}

// Builds the status text. With 120 records, 35 of them visible and 2 selected in a multi-select
// grid it reads "Записей: 35 из 120; Выделено: 2"; without a filter the total stands alone. Before
// loading it stays empty, which acIdleEventerUpdate takes as no change.
void TswDataFrameWrapper::GetSimpleInfo(QString &ACaption, QString &AHint)
{
    AHint.clear();
    ACaption.clear();
    if (!DataLoaded() || !FWrapper || !FWrapper->Records())
        return;
    const qint64 All = FWrapper->Records()->RecordCount();
    const qint64 Shown = FWrapper->VisibleRecordCount();
    ACaption = Shown == All ? QStringLiteral("Записей: %1").arg(All) : QStringLiteral("Записей: %1 из %2").arg(Shown).arg(All);
    if (MultiSelect())
        ACaption += QStringLiteral("; Выделено: %1").arg(vstData->SelectedCount());
    if (CheckSupport()) {
        qint64 Checked = 0;
        // Counts record nodes only; a checked node of another type does not add to the number.
        for (PVirtualNode N = vstData->GetFirstNoInit(); N; N = vstData->GetNextNoInit(N))
            Checked += FWrapper->GetNodeType(N) == ntRecord && vstData->CheckState(N) == csCheckedNormal;
        ACaption += QStringLiteral("; Отмечено: %1").arg(Checked);
    }
}

// ======================================================================== link check list

TswDataFrameWrBelongs::TswDataFrameWrBelongs(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("swDataFrameWrBelongs"));
}

TswDataFrameWrBelongs::~TswDataFrameWrBelongs() = default;

// Sets what the list shows. A null container keeps the present one. Without a given key the first
// primary key field is taken, read after SetContainer so that it belongs to the new container. If
// no key is found, link rows cannot be matched to listed records.
void TswDataFrameWrBelongs::PrepareView(TbuDataContainer *AViewContainer, TbuField *AViewPK, bool AAutoSizeColumns)
{
    if (AViewContainer)
        SetContainer(AViewContainer);
    FPK = AViewPK;
    if (!FPK && Container() && Container()->PKFields().Count() > 0)
        FPK = Container()->PKFields().Items(0);
    FAutoSizeColumns = AAutoSizeColumns;
}

// Sets up the buffer of link rows: AForeignField points to the listed record, AFilterField to the
// owner of the links. Without a filter field no link rows are loaded.
void TswDataFrameWrBelongs::PrepareBelongs(TbuDataContainer *ABelongsContainer, TbuField *AForeignField,
                                           TbuField *AFilterField)
{
    FBelongs = TswContainerBuffer::CreateWithClone(ABelongsContainer, true);
    // The fields of the clone the buffer works on, found by name.
    FFK = AForeignField ? FBelongs->Source()->FieldByName(AForeignField->Name()) : nullptr;
    FFilterField = AFilterField ? FBelongs->Source()->FieldByName(AFilterField->Name()) : nullptr;
    // The value is dropped here, so this call belongs before Load, which sets it.
    FFilterValue = QVariant();
}

void TswDataFrameWrBelongs::Load(TswDataFrameWrBelongs *Frame, const QVariant &AFilterValue)
{
    if (!Frame)
        return;
    // Stored before Init and Open because DoLoadData selects the link rows by it.
    Frame->FFilterValue = AFilterValue;
    Frame->Init(Frame->Owner());
    Frame->Open(Frame->Owner());
}

void TswDataFrameWrBelongs::Save(TswDataFrameWrBelongs *Frame, const QVariant &AFilterValue)
{
    if (!Frame)
        return;
    // The value may differ from the one given to Load. A new owner is loaded with null and shows
    // no links; saved with 7, each new link row gets 7 in its filter field.
    Frame->FFilterValue = AFilterValue;
    Frame->Check(mrOk);
}

void TswDataFrameWrBelongs::DoInit()
{
    TswDataFrameWrapper::DoInit();
    // The read-only option given to the frame means here that checks may not change. It must be
    // read before the next line makes the frame read-only in any case, or it would be lost.
    FCanChangeChecks = !ReadOnly();
    SetReadOnly(true);
    // Forbids the whole category first and then lets acSelectAll back in; in the other order it
    // would be forbidden too.
    AllowActions(QStringLiteral("Default"), false);
    AllowAction(acSelectAll, true);
    // The earlier handler is kept and runs first; the new one can only turn its permission into a
    // refusal.
    auto Old = vstData->OnChecking;
    vstData->OnChecking = [this, Old](PVirtualNode N, TCheckState &S, bool &Allowed) {
        if (Old)
            Old(N, S, Allowed);
        // Once loaded, only a frame that may change checks lets the user change them.
        if (DataLoaded() && !FCanChangeChecks)
            Allowed = false;
    };
}

// Finds the listed record a link row points to, by looking up its foreign key value in the key
// field of the list. Returns null when fields or records are not set, the foreign key is null or
// the record is not in the list.
TbuRecord TswDataFrameWrBelongs::FindListedRecord(TbuRecord LinkRow)
{
    if (!FPK || !FFK || !Records())
        return nullptr;
    TbuField *Fk = FBelongs->FieldByName(FFK->Name());
    if (!Fk || Fk->IsNull(LinkRow))
        return nullptr;
    TbuRecord Found = nullptr;
    return Records()->Locate(FPK, Fk->GetAsVariant(LinkRow), Found) ? Found : nullptr;
}

void TswDataFrameWrBelongs::DoLoadData()
{
    TswDataFrameWrapper::DoLoadData();
    if (TbuDataContainer *C = Container(); C && C->IsSQLContainer())
        C->SQLCheckUp(false, false);
    if (!FBelongs)
        return;
    FBelongs->Clear();
    TbuDataContainer *Src = FBelongs->Source();
    // Without a filter value the source is emptied instead of being loaded unfiltered, so an owner
    // without an id starts with no links.
    if (FFilterField && !VarIsNull(FFilterValue) && FFilterValue.isValid())
        Src->SQLCheckUpByFK(FFilterField, FFilterValue);
    else
        Src->Clear();
    FBelongs->AddAllRecordsFromSourceContainer();
    SetMultiSelect(true);
    SetCheckSupport(true);
    // Link rows whose record is not in the list give no check. DoCheckData passes over the same
    // rows, so they are not deleted merely because the user could not see them.
    TbuRecordArray Linked;
    for (TbuRecord Row : *FBelongs->Records())
        if (TbuRecord L = FindListedRecord(Row))
            Linked.push_back(L);
    Wrapper()->CheckRecords(Linked);
}

void TswDataFrameWrBelongs::DoLoadState()
{
    TswDataFrameWrapper::DoLoadState();
    // Follows the inherited step, so these settings win over what the stored state has brought
    // back.
    SetCanRefresh(false);
    SetReadOnly(true);
    tbData->setVisible(false);
    if (FAutoSizeColumns) {
        vstData->SetPaintOptions(vstData->PaintOptions() & ~(toShowHorzGridLines | toShowTreeLines));
        // Column 0 takes up the spare width, so the list fills the frame.
        vstData->Header().SetAutoSizeIndex(0);
        vstData->Header().SetOptions(vstData->Header().Options() | hoAutoResize);
    }
}

// Saves the difference between checks and links, and only on mrOk. With links to A and B and
// checks on B and C, the row of A is deleted, that of B stays and C gets a new row.
void TswDataFrameWrBelongs::DoCheckData()
{
    TswDataFrameWrapper::DoCheckData();
    if (ModalResult() != mrOk || !FBelongs || !Wrapper())
        return;
    // Starts as all checked records. Each link row that stays takes its record out, so what is
    // left after the loop has no link yet.
    TbuRecordArray Checked;
    Wrapper()->CheckedRecords(Checked);
    // Works on a copy, because UserDelete changes the record set being walked.
    std::vector<TbuRecord> Rows(FBelongs->Records()->begin(), FBelongs->Records()->end());
    for (auto It = Rows.rbegin(); It != Rows.rend(); ++It) {
        TbuRecord Listed = FindListedRecord(*It);
        if (!Listed)
            continue;
        // If two rows link to the same checked record, the later one stays, as the walk goes
        // backwards. The earlier one no longer finds its record in the list and is deleted.
        if (auto C = std::find(Checked.begin(), Checked.end(), Listed); C != Checked.end())
            Checked.erase(C); // the link stays
        else
            FBelongs->UserDelete(*It);
    }
    TbuField *Fk = FFK ? FBelongs->FieldByName(FFK->Name()) : nullptr;
    TbuField *Owner = FFilterField ? FBelongs->FieldByName(FFilterField->Name()) : nullptr;
    for (TbuRecord R : Checked) {
        TbuRecord New = FBelongs->UserInsert();
        // A failure cancels the half-filled row and goes on to the caller, so the batch below is
        // not sent.
        try {
            if (Fk)
                Fk->SetAsVariant(New, FPK->GetAsVariant(R));
            if (Owner)
                Owner->SetAsVariant(New, FFilterValue);
            FBelongs->UserPost();
        } catch (...) {
            FBelongs->UserCancel();
            throw;
        }
    }
    // Deletions and insertions leave together, after all rows have been prepared in the buffer.
    FBelongs->ApplyBatchOnDBSide(false, rmNone, false, TBatchOperations(bobInsert | bobUpdate | bobDelete));
}

// ======================================================================== record choosers

namespace {

// A bare wrapper frame for choosing: every verb may choose.
class TChooserFrame : public TswDataFrameWrapper
{
public:
    using TswDataFrameWrapper::TswDataFrameWrapper;
    bool CanChoice(TbuRecord) override { return true; }
};

TswDataFrameClass ChooserClass(const std::function<void(TswDataFrameWrapper *)> &Setup)
{
    // Setup is copied into the factory and runs as soon as the frame exists, before the form
    // receives it. At that time the frame has no wrapper yet, so Setup may only use what works
    // before DoInit.
    return {&TswDataFrameWrapper::staticMetaObject, [Setup](QObject *O) -> TswDataFrame * {
                auto *F = new TChooserFrame(O);
                if (Setup)
                    Setup(F);
                return F;
            }};
}

// Gives the name the chooser is registered under. Record sets without a container share the name
// "records".
QString ChooserName(TbuRecordSet *R)
{
    return R && R->Container() ? R->Container()->Name() : QStringLiteral("records");
}

// Runs the dialog and calls OnOk only after mrOk, while the form and its frame are still alive,
// since the result is read from the grid. The callers' lambdas may capture locals by reference
// because the dialog has ended when this returns. The cast below relies on ChooserClass building a
// wrapper frame.
bool RunChooser(QWidget *AOwner, const std::function<void(TswDataFrameWrapper *)> &Setup,
                const std::function<void(TswDataFrameWrapper *)> &OnOk)
{
    std::unique_ptr<TswDataForm> Form(CreateFramer(AOwner, ChooserClass(Setup), dtDialog, doSelectMode));
    auto *F = static_cast<TswDataFrameWrapper *>(Form->Frame());
    const bool Ok = Form->ShowModal() == mrOk;
    if (Ok && OnOk)
        OnOk(F);
    return Ok;
}

} // namespace

// ARecord is both the start position and the result: a null one sets no position, and Cancel
// leaves it unchanged.
bool ChooseRecord(QWidget *AOwner, TbuRecordSet *ARecords, TbuRecord &ARecord)
{
    TbuRecord Start = ARecord;
    return RunChooser(
        AOwner,
        [&](TswDataFrameWrapper *F) {
            F->SetRegName(ChooserName(ARecords));
            F->SetRecords(ARecords);
            if (Start)
                F->SetCurrentRecord(Start);
        },
        [&](TswDataFrameWrapper *F) { ARecord = F->CurrentRecord(); });
}

// Loads an SQL container before choosing from its records. Without a container it returns false
// and opens no dialog.
bool ChooseContainerRecord(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord &ARecord)
{
    if (!AContainer)
        return false;
    {
        BeginWait();
        // Ends the wait when the block is left, also by an exception, and so before the dialog
        // opens.
        struct TEnd
        {
            ~TEnd() { EndWait(); }
        } End;
        if (AContainer->IsSQLContainer())
            AContainer->SQLCheckUp(true, false);
    }
    return ChooseRecord(AOwner, AContainer->Records(), ARecord);
}

bool ChooseRecordByFields(QWidget *AOwner, TbuRecordSet *ARecords, const QString &AFieldNames,
                          const QVariantList &AValues, TbuRecord &ARecord)
{
    return RunChooser(
        AOwner,
        [&](TswDataFrameWrapper *F) {
            F->SetRegName(ChooserName(ARecords));
            F->SetRecords(ARecords);
            // Starts at the record with the given field values; with empty names no position is
            // set.
            if (!AFieldNames.isEmpty())
                F->Locate(AFieldNames, AValues);
        },
        [&](TswDataFrameWrapper *F) { ARecord = F->CurrentRecord(); });
}

// AList gives the records checked at the start and is replaced by the checked ones on OK; Cancel
// leaves it as it was.
bool ChooseCheckedRecords(QWidget *AOwner, TbuRecordSet *ARecords, std::vector<TbuRecord> &AList)
{
    std::vector<TbuRecord> Start = AList;
    return RunChooser(
        AOwner,
        [&](TswDataFrameWrapper *F) {
            F->SetRegName(ChooserName(ARecords));
            F->SetRecords(ARecords);
            auto Old = F->OnLoadState;
            // Checking has to wait for this event: the wrapper is created in DoInit and gets its
            // records in DoLoadState, both after Setup has run. The start list is captured by
            // value, and a handler already set still runs first.
            F->OnLoadState = [Start, Old](TswDataFrame *X) {
                if (Old)
                    Old(X);
                auto *W = static_cast<TswDataFrameWrapper *>(X);
                W->SetMultiSelect(true);
                W->SetCheckSupport(true);
                W->Wrapper()->CheckRecords(TbuRecordArray(Start.begin(), Start.end()));
                W->tbData->setVisible(true);
            };
        },
        [&](TswDataFrameWrapper *F) {
            TbuRecordArray Out;
            F->Wrapper()->CheckedRecords(Out);
            AList.assign(Out.begin(), Out.end());
        });
}

// ======================================================================== select-record wrapper

TSelectRecordWrapper::TSelectRecordWrapper(TWrapperList *AList, TbuRecordSet *ALookupRecords,
                                           const QString &ALookupIDField, const QString &ALookupDisplayField,
                                           const QString &AField, const QString &ANameField, QWidget *ATextEdit,
                                           QLabel *AFieldCaptionLabel, QWidget *AButton, const QString &ANullCaption,
                                           bool ForceSelectOnEdit)
    : TIdNameEditButtonWrapper(AList, AField, ANameField, ATextEdit, AFieldCaptionLabel, AButton, ANullCaption),
      FRecords(ALookupRecords), FForceSelectOnEdit(ForceSelectOnEdit)
{
    Bind(ALookupIDField, ALookupDisplayField);
}

// This form asks the container for its records at each use. ForceSelectOnEdit works only with a
// container, as ChooseValue tests for both.
TSelectRecordWrapper::TSelectRecordWrapper(TWrapperList *AList, TbuDataContainer *ALookupContainer,
                                           const QString &ALookupIDField, const QString &ALookupDisplayField,
                                           const QString &AField, const QString &ANameField, QWidget *ATextEdit,
                                           QLabel *AFieldCaptionLabel, QWidget *AButton, const QString &ANullCaption,
                                           bool ForceSelectOnEdit)
    : TIdNameEditButtonWrapper(AList, AField, ANameField, ATextEdit, AFieldCaptionLabel, AButton, ANullCaption),
      FContainer(ALookupContainer), FForceSelectOnEdit(ForceSelectOnEdit)
{
    Bind(ALookupIDField, ALookupDisplayField);
}

// Finds the key and name fields in the container given, or else in the one behind the record set,
// and throws when there is neither. Chooser gets a standard dialog here and may be replaced after
// construction.
void TSelectRecordWrapper::Bind(const QString &ALookupIDField, const QString &ALookupDisplayField)
{
    TbuRecordSet *R = Records();
    TbuDataContainer *C = FContainer ? FContainer : R ? R->Container() : nullptr;
    if (!C)
        throw Exception(QStringLiteral("Wrong container"));
    FLookupKey = C->FieldByName(ALookupIDField);
    FLookupName = C->FieldByName(ALookupDisplayField);
    Chooser = [](QWidget *O, TbuRecordSet *Recs, const QString &Names, const QVariantList &Values, TbuRecord &Rec) {
        return ChooseRecordByFields(O, Recs, Names, Values, Rec);
    };
}

TbuRecordSet *TSelectRecordWrapper::Records() const
{
    if (FRecords)
        return FRecords;
    return FContainer ? FContainer->Records() : nullptr;
}

// Looks for the name in the loaded records first and only then asks the database for this one id.
// A null id, a container without SQL or connection, an id not found and a failed query all give an
// empty text.
QString TSelectRecordWrapper::GetNameByID()
{
    if (IsNull())
        return QString();
    TbuRecord Found = nullptr;
    if (TbuRecordSet *R = Records(); R && R->Locate(FLookupKey, FIDValue, Found) && Found)
        return FLookupName->AsString(Found);
    TbuDataContainer *C = FLookupKey->Container();
    if (!C || !C->IsSQLContainer() || !C->DBConnection())
        return QString();
    try {
        // Names of fields and table come from the container's description; the id itself is passed
        // as a parameter.
        const QString Q = QStringLiteral("select %1 from %2 where %3 = :id")
                              .arg(FLookupName->SQLNameWithAlias(), C->SQLName(), FLookupKey->SQLName());
        const QVariant V = C->DBConnection()->Select(Q, QVariantList{FIDValue});
        return V.isNull() ? QString() : V.toString();
    } catch (const std::exception &E) {
        // Shown while the control paints: no error box, one line in the log per id.
        if (FLoggedIDs.insert(FIDValue.toString()).second)
            qWarning("No name for id %s of %s: %s", qPrintable(FIDValue.toString()), qPrintable(C->Name()), E.what());
        return QString();
    }
}

// Lets the user pick a record and takes over its id and name. Returns true only if a record was
// taken; read-only, Cancel and OK without a record leave both values alone.
bool TSelectRecordWrapper::ChooseValue(QWidget *AOwner)
{
    if (IsReadOnly())
        return false;
    // Loads the container once, at the first choice. The flag is cleared after the load, so if
    // that throws, the next attempt loads again.
    if (FForceSelectOnEdit && FContainer) {
        FContainer->SQLCheckUp(true, true);
        FForceSelectOnEdit = false;
    }
    TbuRecord Rec = nullptr;
    if (!Chooser || !Chooser(AOwner, Records(), FLookupKey->Name(), QVariantList{FIDValue}, Rec) || !Rec)
        return false;
    // Both values come from the same record, so the shown name fits the id without another lookup.
    FIDValue = FLookupKey->GetAsVariant(Rec);
    FNameValue = FLookupName->AsString(Rec);
    return true;
}

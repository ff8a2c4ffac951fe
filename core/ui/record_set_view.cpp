/*
 * Runs a record list frame whose behaviour the caller sets through one options record.
 * ViewRecordSetCallBack copies those options into the frame before its initialisation, preselects
 * records after opening, and hands the selection and result back after closing. The menu popup
 * stores the current field and selection in FData, and the copies of the caller's actions expose
 * FData to their sources while they run. Record actions first pass through AskRecordAction and
 * then work on the container, while a refresh either runs the caller's query or lets the container
 * check itself.
 */
#include "ui/record_set_view.h"
#include "ui/wrapper_tools.h"

#include "base/bind_variables.h"
#include "base/global_config.h"
#include "containers/container_buffer.h"
#include "containers/data_container.h"
#include "containers/record_sets.h"
#include "ui/application.h"
#include "ui/auto_edit.h"
#include "ui/data_form.h"
#include "ui/period_selector.h"
#include "ui/record_viewer.h"
#include "ui/ui_texts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <unordered_map>

namespace {

// The contexts of the custom actions running now, by source action.
std::unordered_map<const QAction *, const TMenuActionData *> &RunningContexts()
{
    // One map serves all frames of the process, since ActionContext is static and knows only the
    // source action, not the frame.
    static std::unordered_map<const QAction *, const TMenuActionData *> M;
    return M;
}

// Holds a source action's context for the length of one call.
struct TContextGuard
{
    const QAction *Source;
    const TMenuActionData *Previous = nullptr;
    bool Had = false;
    TContextGuard(const QAction *S, const TMenuActionData *D) : Source(S)
    {
        // An entry already there belongs to an outer call with the same source. If frame A's copy
        // runs a source that in turn triggers frame B's copy of it, the source sees B's data
        // during the inner call and A's again afterwards.
        auto It = RunningContexts().find(S);
        if (It != RunningContexts().end()) {
            Had = true;
            Previous = It->second;
        }
        RunningContexts()[S] = D;
    }
    ~TContextGuard()
    {
        // Without an outer call the entry is erased, so ActionContext gives null again and no
        // pointer to a frame's FData stays behind. This also happens when the action throws.
        if (Had)
            RunningContexts()[Source] = Previous;
        else
            RunningContexts().erase(Source);
    }
};

QToolBar *FixedToolBar(QWidget *Parent, const char *Name)
{
    auto *T = new QToolBar(Parent);
    T->setObjectName(QString::fromLatin1(Name));
    T->setMovable(false);
    T->setFloatable(false);
    T->setVisible(false);
    return T;
}

} // namespace

TframeViewRecordSetW::TframeViewRecordSetW(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameViewRecordSetW"));
    setMinimumSize(320, 200);
    // Two rows above the grid: the period and the data toolbar, then the active-only switch.
    auto *L = static_cast<QVBoxLayout *>(layout());
    // tbData leaves the base frame's layout to join the period toolbar in a row of dckData. The
    // cast holds only while the base frame lays itself out with a QVBoxLayout.
    L->removeWidget(tbData);
    dckData = new QWidget(this);
    dckData->setObjectName(QStringLiteral("dckData"));
    auto *Rows = new QVBoxLayout(dckData);
    Rows->setContentsMargins(0, 0, 0, 0);
    Rows->setSpacing(0);
    auto *Row1 = new QHBoxLayout;
    Row1->setSpacing(0);
    tbPeriod = FixedToolBar(dckData, "tbPeriod");
    liPeriod = new QLabel(QStringLiteral("Период"), tbPeriod);
    liPeriod->setObjectName(QStringLiteral("liPeriod"));
    liPeriod->setContentsMargins(4, 0, 4, 0);
    tbPeriod->addWidget(liPeriod);
    tbData->setParent(dckData);
    // QWidget::setParent hides the widget it moves, so the toolbar has to be shown again.
    tbData->setVisible(true);
    tbPeriod->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    Row1->addWidget(tbPeriod);
    Row1->addWidget(tbData, 1);
    auto *Row2 = new QHBoxLayout;
    tbActive = FixedToolBar(dckData, "tbActive");
    chbIsActive = new QCheckBox(QStringLiteral("Только активные"), tbActive);
    chbIsActive->setObjectName(QStringLiteral("chbIsActive"));
    chbIsActive->setMinimumWidth(120);
    tbActive->addWidget(chbIsActive)->setObjectName(QStringLiteral("TBControlItem2"));
    Row2->addWidget(tbActive);
    Row2->addStretch(1);
    Rows->addLayout(Row1);
    Rows->addLayout(Row2);
    L->insertWidget(0, dckData);

    OnInit = [this](TswDataFrame *) { swDataFrameInit(); };
    OnLoadData = [this](TswDataFrame *) { swDataFrameLoadData(); };
    OnLoadState = [this](TswDataFrame *) { swDataFrameLoadState(); };
    OnSaveState = [this](TswDataFrame *) { swDataFrameSaveState(); };
    acNew->OnExecute = [this](TbvxAction *) { acNewExecute(); };
    acView->OnExecute = [this](TbvxAction *) { acViewExecute(); };
    acEdit->OnExecute = [this](TbvxAction *) { acEditExecute(); };
    acDelete->OnExecute = [this](TbvxAction *) { acDeleteExecute(); };
    connect(pmData, &QMenu::aboutToShow, this, Guarded([this] { pmDataPopup(); }));
}

TframeViewRecordSetW::~TframeViewRecordSetW() = default;

QString TframeViewRecordSetW::GetCaption()
{
    return FCustomCaption.isEmpty() ? TswDataFrameWrapper::GetCaption() : FCustomCaption;
}

void TframeViewRecordSetW::SetShowPeriod(bool V)
{
    FShowPeriod = V;
    tbPeriod->setVisible(V);
}

void TframeViewRecordSetW::SetShowActive(bool V)
{
    FShowActive = V;
    tbActive->setVisible(V);
}

void TframeViewRecordSetW::SetCanAutoRefresh(bool V)
{
    SetCanRefresh(V);
    if (V) {
        OnRefresh = [this](TswDataFrame *) { RefreshFromQuery(); };
        Refresh();
    }
}

void TframeViewRecordSetW::SetCustomActions(const std::vector<QAction *> &Actions)
{
    // Null entries are skipped. Calling this again adds to the copies made earlier and does not
    // replace them.
    for (QAction *Source : Actions) {
        if (!Source)
            continue;
        auto *Copy = new TbvxAction(Source->objectName() + QStringLiteral("_copy"), Source->text(), this);
        Copy->setVisible(Source->isVisible());
        Copy->setToolTip(Source->toolTip());
        Copy->setShortcut(Source->shortcut());
        Copy->setIcon(Source->icon());
        if (auto *B = qobject_cast<TbvxAction *>(Source))
            Copy->SetImageIndex(B->ImageIndex());
        Copy->OnExecute = [this](TbvxAction *A) { CustomActionExecute(A); };
        Copy->OnUpdate = [this](TbvxAction *A) { CustomActionUpdate(A); };
        // Both vectors grow together, because SourceOf pairs a copy with its source by index.
        FCustomActions.push_back(Copy);
        FCustomSources.emplace_back(Source);
    }
}

QAction *TframeViewRecordSetW::SourceOf(TbvxAction *Copy) const
{
    // The sources are held in QPointers, so a source deleted by its owner comes back as null. The
    // copy then stays in the menu, but running or updating it does nothing.
    for (size_t i = 0; i < FCustomActions.size(); ++i)
        if (FCustomActions[i] == Copy)
            return FCustomSources[i].data();
    return nullptr;
}

const TMenuActionData *TframeViewRecordSetW::ActionContext(const QAction *Source)
{
    auto It = RunningContexts().find(Source);
    return It == RunningContexts().end() ? nullptr : It->second;
}

void TframeViewRecordSetW::CustomActionExecute(TbvxAction *Copy)
{
    if (QAction *Source = SourceOf(Copy)) {
        TContextGuard Guard(Source, &FData);
        Source->trigger();
    }
}

void TframeViewRecordSetW::CustomActionUpdate(TbvxAction *Copy)
{
    QAction *Source = SourceOf(Copy);
    if (!Source)
        return;
    {
        TContextGuard Guard(Source, &FData);
        // The source's own OnUpdate runs inside the context, so it can set its state according to
        // this frame's selection. A plain QAction has no such handler and is mirrored as it
        // stands.
        if (auto *B = qobject_cast<TbvxAction *>(Source); B && B->OnUpdate)
            B->OnUpdate(B);
    }
    // Only visibility and the enabled state follow the source; text, icon, tooltip and shortcut
    // stay as they were when the copy was made.
    Copy->setVisible(Source->isVisible());
    Copy->setEnabled(Source->isEnabled());
}

// ---- the frame callback

void TframeViewRecordSetW::ViewRecordSetCallBack(TswDataFrame *Sender, void *ExtraData,
                                                 TswFrameCallBackOperation Operation, bool &)
{
    auto *F = qobject_cast<TframeViewRecordSetW *>(Sender);
    auto *D = static_cast<TViewRecordSetExtraData *>(ExtraData);
    if (!F || !D)
        return;
    switch (Operation) {
    // swDataFrameInit reads the allowed actions, the custom actions and the toolbar switch to
    // build the menu and toolbar, so they have to be set before it runs.
    case fcboPreInit:
        F->SetCustomCaption(D->Caption);
        if (D->Container)
            F->SetContainer(D->Container);
        if (D->Records)
            F->SetRecords(D->Records);
        F->SetAllowedActions(D->AllowedActions);
        F->OnRecordAction = D->OnRecordAction;
        F->SetCustomActions(D->CustomActions);
        F->SetAddActionsToToolbar(D->AddActionsToToolbar);
        F->SetMultiSelect(D->MultiSelect);
        F->SetCanAutoRefresh(D->CanAutoRefresh);
        F->SetShowPeriod(D->ShowPeriod);
        F->SetPeriodHint(D->PeriodHint);
        F->SetShowActive(D->ShowActive);
        F->SetActiveHint(D->ActiveHint);
        F->SetRefreshAfterOpen(D->RefreshAfterOpen);
        F->OnQueryAction = D->OnQueryAction;
        F->SetCustomData(D->CustomData);
        break;
    case fcboAfterOpen:
        if (D->SelectedRecords && F->Wrapper())
            F->Wrapper()->SelectRecords(*D->SelectedRecords);
        break;
    case fcboAfterClose:
        // SelectedRecords works both ways: it names the records to select after opening, and here
        // its content is replaced by the final selection. A null pointer skips both.
        if (D->SelectedRecords && F->Wrapper()) {
            TbuRecordArray L;
            F->Wrapper()->SelectedRecords(L, true);
            D->SelectedRecords->assign(L.begin(), L.end());
        }
        D->ViewResult = F->ViewResult();
        break;
    default: break;
    }
}

// ---- lifecycle

void TframeViewRecordSetW::swDataFrameInit()
{
    // The selector exists only from here on, not from the constructor, which is why other methods
    // test FPeriod before using it.
    FPeriod = std::make_unique<TswTBPeriod>(tbPeriod);
    if (!FCustomActions.empty()) {
        tbData->addSeparator();
        pmData->addSeparator();
        for (TbvxAction *A : FCustomActions) {
            pmData->addAction(A);
            if (FAddActionsToToolbar)
                tbData->addAction(A);
        }
    }
    // Read-only takes away create, edit and delete whatever the caller allowed, but not view:
    // raEdit with raView leaves only view.
    const bool RO = ReadOnly();
    AllowAction(acNew, !RO && FAllowedActions2.testFlag(TRecordAction::raCreate));
    AllowAction(acEdit, !RO && FAllowedActions2.testFlag(TRecordAction::raEdit));
    const bool Del = !RO && FAllowedActions2.testFlag(TRecordAction::raDelete);
    AllowAction(acDelete, Del);
    AllowAction(acView, FAllowedActions2.testFlag(TRecordAction::raView));
    if (MultiSelect())
        AllowAction(acDelete, Del, true);
    // Select mode decides first, so a read-only frame in select mode still has acSelect as its
    // default. Outside select mode, read-only leaves no default action.
    SetDefaultAction(SelectMode() ? acSelect : RO ? nullptr : acEdit);
    // The count follows every change of the grid (the grid frame's change handler is replaced).
    vstData->OnChange = [this](PVirtualNode) { UpdateRecordCountInfo(); };
}

void TframeViewRecordSetW::swDataFrameLoadData()
{
    FData.ARecordSet = Records();
    // FData keeps the address of the member vector, so a new selection stored by pmDataPopup shows
    // through without setting this pointer again.
    FData.ARecords = &FSelectedRecords;
    // The grid's tools toolbar joins the data toolbar's row.
    if (QToolBar *TB = Wrapper() ? FindWrapperToolsToolBar(Wrapper()) : nullptr) {
        // Item 0 is the row with the period and data toolbars, because the constructor adds it
        // first. Changing the order of the rows there would make this cast pick the wrong one.
        auto *Row1 = static_cast<QBoxLayout *>(dckData->layout()->itemAt(0)->layout());
        // Data can be loaded more than once; a toolbar that already sits in the row is left where
        // it is.
        if (TB->parentWidget() != dckData || Row1->indexOf(TB) < 0) {
            if (auto *Old = TB->parentWidget() ? TB->parentWidget()->layout() : nullptr)
                Old->removeWidget(TB);
            TB->setParent(dckData);
            Row1->addWidget(TB);
        }
        TB->setVisible(true);
    }
    UpdateRecordCountInfo();
}

void TframeViewRecordSetW::swDataFrameLoadState()
{
    // Separators and hidden actions do not count, so a toolbar that holds nothing else is not
    // shown.
    bool Items = false;
    for (QAction *A : tbData->actions())
        Items = Items || (!A->isSeparator() && A->isVisible());
    tbData->setVisible(!ReadOnly() && Items);
    acRefresh->setVisible(CanRefresh());
    tbPeriod->setVisible(FShowPeriod);
    tbActive->setVisible(FShowActive);
    TGlobalConfig *Cfg = GlobalConfig();
    if (FShowPeriod && FPeriod) {
        FPeriod->SetDateKind(dkDate);
        if (Cfg)
            FPeriod->LoadState(SectionName(), QStringLiteral("period"));
        liPeriod->setToolTip(FPeriodHint);
    }
    if (FShowActive) {
        // The box's present state is the default, so it stays as it is when nothing was saved.
        if (Cfg)
            chbIsActive->setChecked(Cfg->ReadBoolean(SectionName(), QStringLiteral("chbIsActive"), chbIsActive->isChecked()));
        chbIsActive->setToolTip(FActiveHint);
    }
}

void TframeViewRecordSetW::swDataFrameSaveState()
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (!Cfg)
        return;
    // Only controls on display are saved, so a frame opened without them leaves the values stored
    // under the same section alone. The keys must match those in swDataFrameLoadState.
    if (FShowActive)
        Cfg->WriteBoolean(SectionName(), QStringLiteral("chbIsActive"), chbIsActive->isChecked());
    if (FShowPeriod && FPeriod)
        FPeriod->SaveState(SectionName(), QStringLiteral("period"));
}

std::vector<TbuRecord> TframeViewRecordSetW::SelectionNow()
{
    TbuRecordArray L;
    if (Wrapper())
        Wrapper()->SelectedRecords(L, true);
    return std::vector<TbuRecord>(L.begin(), L.end());
}

void TframeViewRecordSetW::pmDataPopup()
{
    // Taken just before the menu opens, so an action chosen from it finds the field and selection
    // the user sees.
    FData.AField = Wrapper() ? Wrapper()->CurrentField() : nullptr;
    FSelectedRecords = SelectionNow();
}

void TframeViewRecordSetW::UpdateRecordCountInfo()
{
    TswDataForm *F = Framer();
    if (!F)
        return;
    // The grid's record set goes before the frame's own, so the count matches what is listed.
    TbuRecordSet *R = Wrapper() && Wrapper()->Records() ? Wrapper()->Records() : Records();
    // Five records show as "записей: 5"; with none, or without a record set, the text is "записей
    // нет".
    if (R && R->RecordCount() > 0)
        F->SetSimpleInfo(QStringLiteral("записей") + QStringLiteral(": %1").arg(R->RecordCount()), QString());
    else
        F->SetSimpleInfo(QStringLiteral("записей") + u' ' + QStringLiteral("Нет").toLower(), QString());
}

bool TframeViewRecordSetW::AskRecordAction(std::vector<TbuRecord> &ARecords, TRecordAction Action)
{
    // Without a callback the action is allowed. The list goes by reference, so what the handler
    // removes is gone for the calling method too.
    bool Allow = true;
    if (OnRecordAction)
        OnRecordAction(this, Wrapper() ? Wrapper()->Records() : Records(), ARecords, Action, Allow);
    return Allow;
}

// ---- record actions

void TframeViewRecordSetW::acNewExecute()
{
    if (!Wrapper() || !Wrapper()->Records())
        return;
    TbuDataContainer *C = Wrapper()->Records()->Container();
    C->UserInsert();
    // The destructor calls UserCancel on each way out: a refusal by the callback, a dismissed
    // editor, an exception and also a successful save.
    struct Cancel
    {
        TbuDataContainer *C;
        ~Cancel() { C->UserCancel(); }
    } CancelOnExit{C};
    std::vector<TbuRecord> L{C->UserNewRecord()};
    if (!AskRecordAction(L, TRecordAction::raCreate))
        return;
    // Fetched while the insert is still open, so that the grid can be moved to the record once the
    // editor is done.
    TbuRecord New = C->UserNewRecord();
    if (ShowRecordEditor(this, C, sqoCommit)) {
        Wrapper()->SetCurrentRecord(New);
        UpdateRecordCountInfo();
    }
}

void TframeViewRecordSetW::acEditExecute()
{
    if (!Wrapper() || !Wrapper()->Records())
        return;
    TbuRecord Rec = Wrapper()->CurrentRecord();
    if (!Rec)
        return;
    TbuDataContainer *C = Wrapper()->Records()->Container();
    C->UserEdit(Rec);
    struct Cancel
    {
        TbuDataContainer *C;
        ~Cancel() { C->UserCancel(); }
    } CancelOnExit{C};
    // The callback gets the container's working record, not Rec, so it deals with the record the
    // editor is about to show. Rec itself is kept to place the grid afterwards.
    std::vector<TbuRecord> L{C->UserNewRecord()};
    if (!AskRecordAction(L, TRecordAction::raEdit))
        return;
    if (ShowRecordEditor(this, C, sqoCommit)) {
        Wrapper()->SetCurrentRecord(Rec);
        UpdateRecordCountInfo();
    }
}

void TframeViewRecordSetW::acDeleteExecute()
{
    // Declared first and therefore destroyed last: the count is updated after the buffer and the
    // update guard below are gone, and also when the user declines.
    struct Count
    {
        TframeViewRecordSetW *F;
        ~Count() { F->UpdateRecordCountInfo(); }
    } CountOnExit{this};
    std::vector<TbuRecord> L = SelectionNow();
    if (!L.empty() && OnRecordAction && !AskRecordAction(L, TRecordAction::raDelete))
        return;
    // The list is tested again because the handler may have emptied it; in that case no question
    // is asked. A list that is not empty also means there is a wrapper, which the next line relies
    // on.
    if (L.empty() || !ConfirmDeleteName(this, QStringLiteral("выделенные записи")))
        return;
    TbuDataContainer *C = Wrapper()->Records()->Container();
    TbuUpdateGuard Bracket(C);
    TswContainerBuffer Buffer(C);
    Buffer.MarkRecordFromSourceContainerToDelete(QList<TbuRecord>(L.begin(), L.end()));
    Buffer.ApplyBatch(true, true);
    // Recorded only after the batch was applied without an exception. The callback passes it to
    // the caller when the frame closes.
    FViewResult |= TRecordAction::raDelete;
}

void TframeViewRecordSetW::acViewExecute()
{
    if (OnRecordAction) {
        std::vector<TbuRecord> L = SelectionNow();
        if (!AskRecordAction(L, TRecordAction::raView))
            return;
    }
    TfrmViewRecordW V(this);
    // The viewer shares the grid's wrapper, so stepping through records there moves the current
    // record here as well.
    V.Wrapper = Wrapper();
    V.ShowModal();
}

void TframeViewRecordSetW::RefreshFromQuery()
{
    TbuDataContainer *C = Container() ? Container() : (Records() ? Records()->Container() : nullptr);
    if (C) {
        if (OnQueryAction) {
            // A control that is not shown leaves its default: both dates 0 and IsActive false.
            TQueryParams P;
            if (FShowPeriod && FPeriod) {
                P.BeginDate = FPeriod->DateFrom();
                P.EndDate = FPeriod->DateTo();
            }
            if (FShowActive)
                P.IsActive = chbIsActive->isChecked();
            QString Query;
            // Emptied before the handler runs, so no value of the previous query remains beside
            // the new ones.
            C->ClearBindVars();
            OnQueryAction(Query, C->BindVariables(), P);
            // A statement that is empty or only blanks runs nothing, so a handler can leave the
            // records as they are.
            if (!Query.trimmed().isEmpty())
                C->SQLSelectRecords(Query);
        } else {
            C->SQLCheckUp(true, true);
        }
    }
    UpdateRecordCountInfo();
}

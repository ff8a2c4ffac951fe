// The contracts workspace of a client (see the header).
#include "contracts/contracts_workspace.h"

#include "contracts/contracts_list.h"
#include "contracts/service_groups_frame.h"
#include "contracts/services_frame.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "session/permissions.h"
#include "ui/actions.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "session/session.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The workspace switches and the layout number are kept in this section. The splitter sizes are
// not: they go to a section for each layout, see LayoutSection.
const QString kSetup = QStringLiteral("setup");

// The configuration is read on every call, so a changed setting counts from the next time a scope
// is worked out. Without a configuration the default applies.
bool Setting(const char *Key, bool Def)
{
    TGlobalConfig *c = GlobalConfig();
    return c ? c->ReadBoolean(kSetup, QString::fromLatin1(Key), Def) : Def;
}

// Sorting makes two selections comparable whatever the order of clicking: picking 7 and then 3
// gives the same list, 3 and 7, as picking 3 and then 7. Duplicates are kept. A null container or
// an unknown field gives an empty list.
QList<qint64> SortedIds(TbuDataContainer *C, const TRecordList &L, const char *Field)
{
    QList<qint64> out;
    TbuField *f = C ? C->FindField(QString::fromLatin1(Field)) : nullptr;
    if (f)
        for (TbuRecord r : L)
            out << f->AsInt64(r);
    std::sort(out.begin(), out.end());
    return out;
}

TRecordList AllOf(TbuRecordSet *Rs)
{
    TRecordList out;
    if (Rs)
        for (int i = 0; i < Rs->RecordCount(); ++i)
            out << Rs->At(i);
    return out;
}

} // namespace

// The workspace joins four panes: contracts, groups, services and resources. A selection in an
// upper pane narrows the lower ones through ApplyContractScope and ApplySrvGroupScope, and
// RefreshLower then reloads them. The panes do not know each other: they raise OnChange and
// OnRefreshRequest, and the workspace decides what to reload.
TframeClientContracts::TframeClientContracts(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameClientContracts"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    dckMain = new QWidget(this);
    dckMain->setObjectName(QStringLiteral("dckMain"));
    auto *dock = new QVBoxLayout(dckMain);
    dock->setContentsMargins(0, 0, 0, 0);
    dock->setSpacing(0);
    dckMain->hide();
    v->addWidget(dckMain);
    // The idle pass over the toolbars runs while the workspace is shown.
    auto *idle = new TbvxAction(QStringLiteral("acToolbarsIdle"), QString(), this);
    idle->OnUpdate = [this](TbvxAction *) { UpdateToolbars(); };
    frameContracts = new TframeContracts(this);
    frameServiceGroups = new TframeSrvGroups(this);
    frameServices = new TframeGroupServices(this);
    // The resources pane is made by its class name, so the class must already be registered when a
    // workspace is constructed. release gives up the smart pointer's ownership, and the pane
    // belongs to its Qt parent from then on.
    frameWires = TbvxClassRegistry::CreateAs<TframeContractsChild>(u"TframeGroupWires"_qs, this).release();
    frameContracts->SetCaption(u"Договоры"_qs);
    frameServiceGroups->SetCaption(u"Группы услуг"_qs);
    frameServices->SetCaption(u"Услуги"_qs);
    frameWires->SetCaption(u"Ресурсы"_qs);
}

TframeClientContracts::~TframeClientContracts()
{
    // The panes' toolbars go home before the common dock, which would free them with itself.
    GuardedCall([this] { SetShowToolbarsInCommonWindow(false); });
}

void TframeClientContracts::DoInit()
{
    TswDataFrame::DoInit();
    TGlobalConfig *c = GlobalConfig();
    const int stored = c ? c->ReadInteger(kSetup, u"FramesLayout"_qs, 1) : 1;
    // The double remainder brings every stored number into 0 to 3, since the remainder in C++
    // keeps the sign: -1 gives 3, and 6 gives 2. A damaged setting thus still selects an existing
    // layout.
    FFramesLayout = TFramesLayout(((stored % 4) + 4) % 4);
    BuildLayout();

    frameContracts->Init(this);
    frameContracts->SetMultiSelect(true);
    frameContracts->OnChange = [this](TframeContracts *) { GuardedCall([this] { ContractsChanged(); }); };
    frameContracts->OnRefreshRequest = [this](TframeContracts *S) { RefreshRequested(S); };
    frameContracts->tbData->hide();
    // This has to follow the pane's Init, which sets the visibility of the same two actions and
    // would undo what is set here.
    WireWizardActions();

    frameServiceGroups->Init(this);
    frameServiceGroups->SetMultiSelect(true);
    frameServiceGroups->OnChange = [this](TframeContractsChild *) { GuardedCall([this] { SrvGroupsChanged(); }); };
    frameServiceGroups->OnRefreshRequest = [this](TframeContractsChild *S) { RefreshRequested(S); };
    frameServiceGroups->SetServicesContainer(frameServices->Container());

    for (TframeContractsChild *f : {(TframeContractsChild *)frameServices, (TframeContractsChild *)frameWires}) {
        f->Init(this);
        f->SetMultiSelect(true);
        f->OnRefreshRequest = [this](TframeContractsChild *S) { RefreshRequested(S); };
    }
    frameServiceGroups->SetWiresContainer(frameWires->Container());
    // The contracts pane passes the groups container on when it deletes contracts, so it has to be
    // set before that action can be used.
    frameContracts->SetSGContainer(frameServiceGroups->Container());
    frameContracts->SetServicesContainer(frameServices->Container());
    frameContracts->SetWiresContainer(frameWires->Container());
}

void TframeClientContracts::DoLoadData()
{
    // The panes are opened from the top down, and the client is loaded only after that, because
    // LoadForClient does nothing until all four are loaded. Announcements that the contracts pane
    // makes while opening are ignored by ContractsChanged for the same reason.
    TswDataFrame::DoLoadData();
    for (TswDataFrame *f : {(TswDataFrame *)frameContracts, (TswDataFrame *)frameServiceGroups,
                            (TswDataFrame *)frameServices, (TswDataFrame *)frameWires})
        f->Open(this);
    LoadForClient();
}

void TframeClientContracts::DoLoadState()
{
    TswDataFrame::DoLoadState();
    TGlobalConfig *c = GlobalConfig();
    const int stored = c ? c->ReadInteger(kSetup, u"FramesLayout"_qs, 1) : 1;
    // ConfigChanged also comes through here, so the layout may already stand. SetFramesLayout then
    // returns at once if the number is unchanged, which is why the splitters are restored
    // separately on the next line.
    SetFramesLayout(TFramesLayout(((stored % 4) + 4) % 4));
    RestoreSplitters();
    SetShowToolbarsInCommonWindow(Setting("ShowToolbarsInCommonWindow", false));
    SetShowTBWhenFocusedOnly(Setting("ForceShowToolbars", false));
}

void TframeClientContracts::DoSaveState()
{
    SaveSplitters();
    if (TGlobalConfig *c = GlobalConfig()) {
        // The last argument of each write repeats the default used when the value is read back, so
        // the two have to be changed together.
        c->WriteInteger(kSetup, u"FramesLayout"_qs, int(FFramesLayout), 1);
        c->WriteBoolean(kSetup, u"ShowToolbarsInCommonWindow"_qs, FShowToolbarsInCommonWindow, false);
        c->WriteBoolean(kSetup, u"ForceShowToolbars"_qs, FShowTBWhenFocusedOnly, false);
    }
    TswDataFrame::DoSaveState();
}

void TframeClientContracts::DoSaveData()
{
    // Each pane keeps its own view and filters.
    for (TswDataFrame *f : {(TswDataFrame *)frameWires, (TswDataFrame *)frameServices,
                            (TswDataFrame *)frameServiceGroups, (TswDataFrame *)frameContracts})
        f->Close(this);
    TswDataFrame::DoSaveData();
}

void TframeClientContracts::DoDone()
{
    // The panes are closed down from the bottom up, the reverse of the order in which they were
    // opened, and the workspace itself comes last.
    for (TswDataFrame *f : {(TswDataFrame *)frameWires, (TswDataFrame *)frameServices,
                            (TswDataFrame *)frameServiceGroups, (TswDataFrame *)frameContracts})
        f->Done(this);
    TswDataFrame::DoDone();
}

bool TframeClientContracts::AllLoaded() const
{
    return frameContracts->DataLoaded() && frameServiceGroups->DataLoaded() && frameServices->DataLoaded()
           && frameWires->DataLoaded();
}

void TframeClientContracts::UpdateClient(qint64 AClientID)
{
    if (AClientID == FClientID)
        return;
    // The id is stored even while the panes are not loaded. LoadForClient then returns without
    // doing anything, and DoLoadData picks the id up when it ends.
    FClientID = AClientID;
    LoadForClient();
}

void TframeClientContracts::ConfigChanged()
{
    DoLoadState();
}

void TframeClientContracts::LoadForClient()
{
    if (!AllLoaded())
        return;
    frameContracts->SetClientId(FClientID);
    // The contracts pane announces its refresh; the scope is applied once below.
    auto onChange = std::move(frameContracts->OnChange);
    // A std::function that has been moved from is left in an unspecified state, so it is emptied
    // explicitly. The handler is put back on both ways out; otherwise a failed refresh would leave
    // the workspace deaf to later selections.
    frameContracts->OnChange = {};
    try {
        frameContracts->Refresh();
    } catch (...) {
        frameContracts->OnChange = std::move(onChange);
        throw;
    }
    frameContracts->OnChange = std::move(onChange);
    // The selection just loaded is recorded as the one shown, so that a later announcement of the
    // same ids does not reload the panes again.
    FContrIdList = SortedIds(frameContracts->Container(), frameContracts->SelRecList(), "contract_id");
    for (TframeContractsChild *f : {(TframeContractsChild *)frameServiceGroups, (TframeContractsChild *)frameServices,
                                    (TframeContractsChild *)frameWires})
        f->SetClientId(FClientID);
    ApplyContractScope();
    RefreshLower(true);
}

// Selected contracts, or every contract shown when none is selected and the settings allow it.
void TframeClientContracts::ApplyContractScope()
{
    // With five contracts shown and none selected the lower panes get all five; with NeedContract
    // on they get an empty scope. This only hands the scope over, and the caller has to reload the
    // panes afterwards.
    TRecordList scope = frameContracts->SelRecList();
    if (scope.isEmpty() && !Setting("NeedContract", false))
        scope = AllOf(frameContracts->Records());
    for (TframeContractsChild *f : {(TframeContractsChild *)frameServiceGroups, (TframeContractsChild *)frameServices,
                                    (TframeContractsChild *)frameWires})
        f->SetContractsRecords(frameContracts->Container(), scope);
}

// Selected groups (with their parents), or every group shown when none is selected and the
// settings allow it; in three tabs every group of the contracts in scope.
void TframeClientContracts::ApplySrvGroupScope()
{
    // The selected list may name a record more than once, for example a parent shared by two
    // groups. A selection of 4, 9, 4 gives the scope 4, 9.
    TRecordList scope;
    const TRecordList &sel = frameServiceGroups->SelectedParRecordList();
    if (FFramesLayout == flThreeTabs || (sel.isEmpty() && !Setting("NeedSrvGroup", false)))
        scope = AllOf(frameServiceGroups->Records());
    else
        for (TbuRecord r : sel)
            if (!scope.contains(r))
                scope << r;
    // The ids come from the selection and not from the scope, because SrvGroupsChanged builds its
    // list from the same selection and compares the two. Duplicates stay in both lists, so they
    // still match.
    FSrvGrIdList = SortedIds(frameServiceGroups->Container(), sel, "service_group_id");
    for (TframeContractsChild *f : {(TframeContractsChild *)frameServices, (TframeContractsChild *)frameWires})
        f->SetSGRecords(frameServiceGroups->Container(), scope);
}

void TframeClientContracts::RefreshLower(bool WithGroups)
{
    if (WithGroups) {
        // The groups pane announces its selection while it reloads; the scope follows once after.
        auto onChange = std::move(frameServiceGroups->OnChange);
        frameServiceGroups->OnChange = {};
        try {
            frameServiceGroups->Refresh();
        } catch (...) {
            frameServiceGroups->OnChange = std::move(onChange);
            throw;
        }
        frameServiceGroups->OnChange = std::move(onChange);
    }
    // The scope is worked out only after the groups have been reloaded, since it consists of their
    // records, and the two lower panes are refreshed after that, so they load with the new scope.
    // Without WithGroups the groups pane keeps its rows and selection.
    ApplySrvGroupScope();
    frameServices->Refresh();
    frameWires->Refresh();
}

void TframeClientContracts::ContractsChanged()
{
    if (!AllLoaded() || !frameContracts->Wrapper())
        return;
    const QList<qint64> ids = SortedIds(frameContracts->Container(), frameContracts->SelRecList(), "contract_id");
    // Equal ids mean the lower panes already show the right data. A refresh of the contracts pane
    // sets the force flag to get past this check, because the rows may have changed under the same
    // ids.
    if (!frameContracts->ForceRefreshContractChilds() && ids == FContrIdList)
        return;
    // The ids are stored before the reload begins, so an unforced announcement of the same
    // selection in the meantime returns at the check above.
    FContrIdList = ids;
    ApplyContractScope();
    RefreshLower(true);
}

void TframeClientContracts::SrvGroupsChanged()
{
    // In three tabs the scope is every group shown, whatever is selected, so a selection there has
    // nothing to change below.
    if (!frameServiceGroups->DataLoaded() || FFramesLayout == flThreeTabs)
        return;
    const QList<qint64> ids =
        SortedIds(frameServiceGroups->Container(), frameServiceGroups->SelectedParRecordList(), "service_group_id");
    if (ids == FSrvGrIdList)
        return;
    // The new ids are not stored here: RefreshLower reaches ApplySrvGroupScope, which records them
    // together with the scope.
    RefreshLower(false);
}

void TframeClientContracts::RefreshRequested(QObject *Sender)
{
    // The extent of the reload follows the sender. A change of contracts reloads everything, a
    // change of groups reloads the groups and what lies below, and the services or resources pane
    // reloads itself alone. The groups pane is tested before the cast because it is a
    // TframeContractsChild too and would otherwise be refreshed without the panes below it.
    GuardedCall([&] {
        if (Sender == frameContracts) {
            frameContracts->Refresh();
            FContrIdList = SortedIds(frameContracts->Container(), frameContracts->SelRecList(), "contract_id");
            ApplyContractScope();
            RefreshLower(true);
        } else if (Sender == frameServiceGroups) {
            RefreshLower(true);
            // The contract rows are only read again in place, for their counts. A full refresh
            // would rebuild the list and announce a change, which reloads all the lower panes.
            frameContracts->RereadRows();
        } else if (auto *f = qobject_cast<TframeContractsChild *>(Sender)) {
            f->Refresh();
            frameContracts->RereadRows();
        }
    });
}

void TframeClientContracts::SetFramesLayout(TFramesLayout AValue)
{
    if (AValue == FFramesLayout && FLayoutBuilt)
        return;
    // This is decided while the old layout is still known. The scope of groups changes only on
    // entering or leaving the three tabs; going from the square to two tabs merely moves the
    // panes.
    const bool rescope = AValue == flThreeTabs || (FFramesLayout == flThreeTabs && AllLoaded());
    // The sizes are saved before the new number is set, because the section they go to is named
    // after the current layout.
    SaveSplitters();
    FFramesLayout = AValue;
    BuildLayout();
    RestoreSplitters();
    if (rescope && AllLoaded())
        RefreshLower(false);
}

void TframeClientContracts::BuildLayout()
{
    // The panes leave the old layout before its splitters and tabs go.
    for (QWidget *w : {(QWidget *)frameContracts, (QWidget *)frameServiceGroups, (QWidget *)frameServices,
                       (QWidget *)frameWires}) {
        w->hide();
        w->setParent(this);
    }
    // Deleting the root also deletes the splitters and tabs inside it, and would take the panes
    // with it had they not been moved out. The pointers are cleared at once, since Splitters and
    // ActivateFrame test them for null.
    delete FRoot;
    splMain = splContrSrvGr = splSrvWires = nullptr;
    tcFrames = nullptr;
    const QString prompt = FFramesLayout == flThreeTabs ? u"Выберите Договор"_qs : u"Выберите Группу услуг"_qs;
    frameServices->lblSelectSrvGroup->setText(prompt);
    frameWires->lblSelectSrvGroup->setText(prompt);

    splMain = new QSplitter(Qt::Vertical, this);
    splMain->setObjectName(u"splMain"_qs);
    splMain->setChildrenCollapsible(false);
    FRoot = splMain;
    layout()->addWidget(splMain);
    auto tabs = [this](std::initializer_list<std::pair<TframeContractsChild *, const char *>> Panes) {
        tcFrames = new QTabWidget(splMain);
        tcFrames->setObjectName(u"tcFrames"_qs);
        for (auto [f, cap] : Panes) {
            tcFrames->addTab(f, QString::fromUtf8(cap));
            // The tab already bears the title, so the pane's own caption is hidden. The other
            // layouts have to switch it on again, because the same pane objects move between
            // layouts.
            f->SetCaptionVisible(false);
        }
        splMain->addWidget(tcFrames);
    };
    frameContracts->SetCaptionVisible(true);
    if (FFramesLayout == flThreeTabs) {
        splMain->addWidget(frameContracts);
        tabs({{frameServiceGroups, "Группы услуг"}, {frameServices, "Услуги"}, {frameWires, "Ресурсы"}});
    } else {
        splContrSrvGr = new QSplitter(Qt::Horizontal, splMain);
        splContrSrvGr->setObjectName(u"splContrSrvGr"_qs);
        splContrSrvGr->addWidget(frameContracts);
        splContrSrvGr->addWidget(frameServiceGroups);
        frameServiceGroups->SetCaptionVisible(true);
        splMain->addWidget(splContrSrvGr);
        if (FFramesLayout == flTwoTabs) {
            tabs({{frameServices, "Услуги"}, {frameWires, "Ресурсы"}});
        } else {
            // The square places services and resources side by side; the remaining layout stacks
            // them.
            splSrvWires = new QSplitter(FFramesLayout == flSquare ? Qt::Horizontal : Qt::Vertical, splMain);
            splSrvWires->setObjectName(u"splSrvWires"_qs);
            splSrvWires->addWidget(frameServices);
            splSrvWires->addWidget(frameWires);
            frameServices->SetCaptionVisible(true);
            frameWires->SetCaptionVisible(true);
            splMain->addWidget(splSrvWires);
        }
    }
    // These are starting sizes, in the proportion of one to two. RestoreSplitters replaces them
    // when a usable size has been stored.
    splMain->setSizes({200, 400});
    // A pane on a tab shows when its tab does: shown by hand it would lie over the current one.
    for (QWidget *w : {(QWidget *)frameContracts, (QWidget *)frameServiceGroups, (QWidget *)frameServices,
                       (QWidget *)frameWires})
        if (!tcFrames || tcFrames->indexOf(w) < 0)
            w->show();
    // Every pane was hidden explicitly above, so the page of the current tab has to be shown once
    // by hand.
    if (tcFrames && tcFrames->currentWidget())
        tcFrames->currentWidget()->show();
    FLayoutBuilt = true;
}

QList<QSplitter *> TframeClientContracts::Splitters() const
{
    QList<QSplitter *> out;
    // The order is part of the stored format, because SaveSplitters uses the position as the key.
    // Missing splitters are skipped, so splMain is number 0 in three tabs and number 1 elsewhere;
    // the separate section for each layout keeps the two from mixing.
    for (QSplitter *s : {splContrSrvGr, splMain, splSrvWires})
        if (s)
            out << s;
    return out;
}

QString TframeClientContracts::LayoutSection(TFramesLayout L) const
{
    return SectionName() + u"\\"_qs + QString::number(int(L));
}

void TframeClientContracts::SaveSplitters()
{
    TGlobalConfig *c = GlobalConfig();
    if (!c || !FLayoutBuilt)
        return;
    const QList<QSplitter *> list = Splitters();
    for (int i = list.size() - 1; i >= 0; --i) {
        const QList<int> sizes = list[i]->sizes();
        if (sizes.isEmpty())
            continue;
        // Only the first size is stored, since the second follows from the total on restoring.
        // Before a layout has been built there is nothing to save, hence the check at the top.
        c->WriteInteger(LayoutSection(FFramesLayout), QString::number(i) + u".ControlSize"_qs, sizes.first(), 200);
    }
}

void TframeClientContracts::RestoreSplitters()
{
    TGlobalConfig *c = GlobalConfig();
    if (!c)
        return;
    const QList<QSplitter *> list = Splitters();
    for (int i = list.size() - 1; i >= 0; --i) {
        QList<int> sizes = list[i]->sizes();
        if (sizes.size() != 2)
            continue;
        const int total = sizes[0] + sizes[1];
        const int first = c->ReadInteger(LayoutSection(FFramesLayout), QString::number(i) + u".ControlSize"_qs, sizes[0]);
        // Both sides must keep at least 70. With a total of 600 a stored 200 gives 200 and 400,
        // while a stored 550 is above the limit of 530 and leaves the splitter as it is. A total
        // of 140 or less is not touched.
        if (total > 140 && first >= 70 && first <= total - 70)
            list[i]->setSizes({first, total - first});
    }
}

void TframeClientContracts::ActivateFrame(TswDataFrame *AFrame)
{
    // The tab is brought to the front first, because the grid is focused only if it is visible. A
    // frame that has no visible grid, or a null one, ends in a beep.
    if (tcFrames) {
        const int at = tcFrames->indexOf(AFrame);
        if (at >= 0)
            tcFrames->setCurrentIndex(at);
    }
    auto *pane = dynamic_cast<TframeContractsChild *>(AFrame);
    auto *frame = dynamic_cast<TswDataFrameVST *>(AFrame);
    TVirtualStringTree *grid = pane ? pane->ActiveGrid() : frame ? frame->vstData : nullptr;
    if (grid && grid->isVisible())
        grid->setFocus();
    else
        QApplication::beep();
}

void TframeClientContracts::SetShowToolbarsInCommonWindow(bool AValue)
{
    if (AValue == FShowToolbarsInCommonWindow)
        return;
    FShowToolbarsInCommonWindow = AValue;
    QWidget *dock = AValue ? dckMain : nullptr;
    // The place of the contracts toolbar is made on the first switch and kept for moving it back.
    // If the common window was never used, the destructor's call returns early and nothing is
    // moved.
    if (!FContractsToolbar)
        FContractsToolbar = std::make_unique<TToolbarPlace>(frameContracts->tbData);
    FContractsToolbar->MoveTo(dock);
    for (TframeContractsChild *f : {(TframeContractsChild *)frameServiceGroups, (TframeContractsChild *)frameServices,
                                    (TframeContractsChild *)frameWires})
        f->SetToolsDock(dock);
    dckMain->setVisible(AValue);
    ApplyToolbarRule();
}

void TframeClientContracts::SetShowTBWhenFocusedOnly(bool AValue)
{
    if (AValue == FShowTBWhenFocusedOnly)
        return;
    FShowTBWhenFocusedOnly = AValue;
    ApplyToolbarRule();
}

TswDataFrame *TframeClientContracts::LastActiveFrame() const
{
    // Until a pane has held the focus the contracts pane counts as the last active one, so there
    // is always one toolbar to show.
    return FLastActiveFrame ? FLastActiveFrame.data() : frameContracts;
}

void TframeClientContracts::UpdateToolbars()
{
    if (!isVisible() || !isEnabled())
        return;
    // The pane that holds the focused control, if any; a control outside the panes (the common
    // dock, a tab bar) leaves the last one as it was.
    for (QWidget *w = window()->focusWidget(); w && w != this; w = w->parentWidget())
        if (w == frameContracts || w == frameServiceGroups || w == frameServices || w == frameWires) {
            // The loop climbs from the focused control to the pane that contains it. The cast is
            // valid because the pointer has just been found equal to one of the four panes.
            FLastActiveFrame = static_cast<TswDataFrame *>(w);
            break;
        }
    ApplyToolbarRule();
}

void TframeClientContracts::ApplyToolbarRule()
{
    // Either switch limits the toolbars to the last active pane, so the setting for focused panes
    // makes no difference while the common window is on.
    const bool onlyLast = FShowToolbarsInCommonWindow || FShowTBWhenFocusedOnly;
    TswDataFrame *last = LastActiveFrame();
    // The idle pass runs this all the time: the dock is frozen (and repainted) only when a
    // toolbar comes or goes.
    bool changes = false;
    // With only the last pane allowed and services active, the wanted states are off, off, on,
    // off. A single toolbar that differs from its wanted state is enough to set changes.
    for (auto [pane, bar] : {std::pair<TswDataFrame *, QToolBar *>{frameContracts, frameContracts->tbData},
                             {frameServiceGroups, frameServiceGroups->tbData},
                             {frameServices, frameServices->tbData},
                             {frameWires, frameWires->tbData}})
        changes = changes || (!onlyLast || pane == last) != !bar->isHidden();
    if (changes)
        dckMain->setUpdatesEnabled(false);
    auto show = [this, onlyLast, last](TswDataFrame *Pane, QToolBar *Bar, const std::function<void(bool)> &Apply) {
        const bool v = !onlyLast || Pane == last;
        if (v != !Bar->isHidden())
            // A menu of the pane that is open closes before its toolbar goes.
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
                for (QWidget *w = menu->parentWidget(); w; w = w->parentWidget())
                    if (w == Pane) {
                        menu->close();
                        break;
                    }
        // The state is applied even when it looks unchanged, because a pane can have a condition
        // of its own, such as the read-only check of the contracts toolbar below.
        Apply(v);
    };
    show(frameContracts, frameContracts->tbData,
         [this](bool V) { frameContracts->tbData->setVisible(V && !frameContracts->ReadOnly()); });
    for (TframeContractsChild *f : {(TframeContractsChild *)frameServiceGroups, (TframeContractsChild *)frameServices,
                                    (TframeContractsChild *)frameWires})
        show(f, f->tbData, [f](bool V) { f->SetToolbarsAllowed(V); });
    if (changes)
        dckMain->setUpdatesEnabled(true);
}

void TframeClientContracts::WireWizardActions()
{
    TbvxAction *onClient = frameContracts->acCreateContractsByWizard;
    TbvxAction *onContract = frameContracts->acCreateSrvGroupsByWizard;
    onClient->OnExecute = [this](TbvxAction *) { GuardedCall([this] { WizardOnClient(); }); };
    onClient->OnUpdate = [this](TbvxAction *A) {
        // The hook, the client and the permission are all needed. Testing the hook here keeps the
        // action off when no wizard is plugged in, and WizardOnClient tests it again before
        // calling.
        A->setEnabled(A->isVisible() && ClientWizardOnParent && FClientID != 0
                      && TbvxPermissions::Allow(u"client_contracts"_qs, avNew, QString(), true));
    };
    onContract->OnExecute = [this](TbvxAction *) { GuardedCall([this] { WizardOnContract(); }); };
    onContract->OnUpdate = [this](TbvxAction *A) {
        A->setEnabled(A->isVisible() && ClientWizardOnParent && frameContracts->Current()
                      && TbvxPermissions::Allow(u"service_groups"_qs, avNew, QString(), true));
    };
    // This replaces the visibility that the contracts pane gave the two actions in its own DoInit.
    for (TbvxAction *a : {onClient, onContract})
        a->setVisible(ClientWizardOffered());
}

void TframeClientContracts::WizardOnClient()
{
    TbuDataContainer *clients = CurrentDatabase() ? CurrentDatabase()->FindContainer(u"clients"_qs) : nullptr;
    if (!ClientWizardOnParent || !clients || FClientID == 0)
        return;
    TbuField *id = clients->FieldByName(u"client_id"_qs);
    TbuRecord client = nullptr;
    // SQLFindRecord is tried only when Locate has not found the client. If both fail the wizard is
    // not opened.
    if (!clients->Locate(id, QVariant(FClientID), client) && !clients->SQLFindRecord(id, QVariant(FClientID), client))
        return;
    if (ClientWizardOnParent(frameContracts, clients, client))
        RefreshRequested(frameContracts);
}

void TframeClientContracts::WizardOnContract()
{
    TbuRecord contract = frameContracts->Current();
    // The contract goes to the wizard together with the pane's own container, the one its record
    // belongs to. The workspace reloads directly here and does not go through the pane's
    // OnRefreshRequest.
    if (ClientWizardOnParent && contract && ClientWizardOnParent(frameContracts, frameContracts->Container(), contract))
        RefreshRequested(frameContracts);
}

void RegisterContractsWorkspaceClasses()
{
    // Registration makes these classes available by name. The resources pane is not among them,
    // although the workspace constructor creates it by name.
    TbvxClassRegistry::Register<TframeClientContracts>();
    TbvxClassRegistry::Register<TframeSrvGroups>();
    TbvxClassRegistry::Register<TframeGroupServices>();
}

#include "moc_contracts_workspace.cpp"

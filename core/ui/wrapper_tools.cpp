#include "ui/wrapper_tools.h"

#include "ui/actions.h"
#include "ui/toolbar_state.h"
#include "ui/tools_panel.h"
#include "ui/vst_wrapper.h"

#include "ground/exceptions.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

TswWrapperTools *GlobalWrapperTools = nullptr;

namespace {

[[noreturn]] void NoToolbar()
{
    throw EbvxException(QStringLiteral("Can't find a toolbar"));
}

quint32 NameHash(const QString &S)
{
    quint32 H = 0;
    for (QChar C : S)
        H = H * 31 + C.toCaseFolded().unicode();
    return H;
}

} // namespace

// ---- toolbar of a placement widget

QString TToolBarsListItem::DockName(QWidget *AComponent)
{
    return QStringLiteral("dck_%1").arg(NameHash(ComponentPathName(AComponent, QStringLiteral("_"))));
}

TToolBarsListItem::TToolBarsListItem(TfrmWrapperTools *ATools, QWidget *AComponent, bool AVisible,
                                     const QString &ASectionName)
    : FComponent(AComponent), FSectionName(ASectionName)
{
    FForm = AComponent->window();
    auto *TB = new QToolBar;
    TB->setObjectName(DockName(AComponent));
    TB->setIconSize(QSize(16, 16));
    TB->setToolButtonStyle(Qt::ToolButtonIconOnly);
    FToolBar = TB;
    // The toolbar sits at the top of its placement widget.
    if (auto *MW = qobject_cast<QMainWindow *>(AComponent))
        MW->addToolBar(Qt::TopToolBarArea, TB);
    else if (auto *L = qobject_cast<QBoxLayout *>(AComponent->layout()))
        L->insertWidget(0, TB);
    else
        TB->setParent(AComponent);
    // Private copies of the template's actions; the toolbar owns them.
    for (TbvxAction *T : ATools->TBActions) {
        auto *A = new TbvxAction(T->objectName(), T->text(), TB);
        A->setToolTip(T->toolTip());
        A->SetTag(T->Tag());
        A->SetCategory(T->Category());
        A->SetImages(T->Images());
        A->SetImageIndex(T->ImageIndex());
        A->setVisible(T->isVisible());
        A->setCheckable(T->isCheckable());
        A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        A->OnExecute = T->OnExecute;
        A->OnUpdate = T->OnUpdate;
        FActions.push_back(A);
    }
    ATools->BuildToolBar(this);
    TB->setVisible(AVisible);
    if (!FSectionName.isEmpty())
        LoadLayout(FSectionName);
}

TToolBarsListItem::~TToolBarsListItem()
{
    if (!FSectionName.isEmpty() && FToolBar)
        SaveLayout(FSectionName);
    delete FToolBar.data();
}

TbvxAction *TToolBarsListItem::Action(const QString &Name) const
{
    for (const QPointer<TbvxAction> &A : FActions)
        if (A && A->objectName() == Name)
            return A;
    return nullptr;
}

void TToolBarsListItem::LoadLayout(const QString &SectionName)
{
    // Only a main window's toolbar areas keep a stored place.
    if (FToolBar && FComponent && qobject_cast<QMainWindow *>(FToolBar->parentWidget()))
        LoadToolbarPosition(FToolBar, FComponent->window(), SectionName);
}

void TToolBarsListItem::SaveLayout(const QString &SectionName)
{
    if (FToolBar && qobject_cast<QMainWindow *>(FToolBar->parentWidget()))
        SaveToolbarPosition(FToolBar, false, SectionName);
}

void TToolBarsListItem::EnableShorcuts(bool AValue)
{
    if (AValue == FShortCutsEnabled)
        return;
    for (const QPointer<TbvxAction> &A : FActions)
        if (A)
            A->setShortcut(AValue ? QKeySequence(int(A->Tag())) : QKeySequence());
    FShortCutsEnabled = AValue;
}

// ---- popup menus

TMenuesListItem::TMenuesListItem(TfrmWrapperTools *ATools, QMenu *AMenu) : FMenu(AMenu)
{
    FSepMI = AMenu->addSeparator();
    FSubMI = AMenu->addMenu(ATools->pmItems);
    FSubMI->setText(ATools->acTools->text());
}

TMenuesListItem::~TMenuesListItem()
{
    if (FMenu) {
        if (FSubMI)
            FMenu->removeAction(FSubMI);
        if (FSepMI) {
            FMenu->removeAction(FSepMI);
            delete FSepMI.data();
        }
    }
}

// ---- forms and trees

TFormsListItem::TFormsListItem(QWidget *AForm) : FForm(AForm)
{
    AForm->installEventFilter(this);
}

TFormsListItem::~TFormsListItem()
{
    if (FForm)
        FForm->removeEventFilter(this);
}

bool TFormsListItem::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FForm && Event->type() == QEvent::WindowActivate && GlobalWrapperTools)
        GlobalWrapperTools->OnFormActivate(this);
    return false;
}

TswWrappersListItem::TswWrappersListItem(TswVSTWrapper *AWrapper, TToolBarsListItem *AToolBar, QMenu *AHeaderPM,
                                         QMenu *APM, QWidget *AForm)
    : FWrapper(AWrapper), FTree(AWrapper->Tree()), FToolBar(AToolBar), FHeaderPopupMenu(AHeaderPM), FPopupMenu(APM),
      FForm(AForm)
{
    if (FTree) {
        FTree->installEventFilter(this);
        // A grid that goes first takes its wrapper out of the tools.
        TswVSTWrapper *W = AWrapper;
        // The tree is half gone by now: forget it before anything could touch it.
        connect(FTree, &QObject::destroyed, this, [this, W] {
            FTree = nullptr;
            DetachWrapperTools(W);
        });
    }
}

TswWrappersListItem::~TswWrappersListItem()
{
    if (FTree)
        FTree->removeEventFilter(this);
}

bool TswWrappersListItem::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FTree && GlobalWrapperTools) {
        if (Event->type() == QEvent::FocusIn)
            GlobalWrapperTools->OnTreeEnter(this);
        else if (Event->type() == QEvent::FocusOut)
            GlobalWrapperTools->OnTreeExit(this);
    }
    return false;
}

// ---- manager

TswWrapperTools::TswWrapperTools() : frWrapTools(std::make_unique<TfrmWrapperTools>()) {}

TswWrapperTools::~TswWrapperTools()
{
    frWrapTools.reset();
    FWrappers.clear();
    FForms.clear();
    FToolbars.clear();
    FMenues.clear();
}

QMenu *TswWrapperTools::MenuFor(QMenu *AMenu)
{
    if (!AMenu)
        return frWrapTools->pmManager;
    for (auto &M : FMenues)
        if (M->FMenu == AMenu) {
            ++M->RefCount;
            return AMenu;
        }
    FMenues.push_back(std::make_unique<TMenuesListItem>(frWrapTools.get(), AMenu));
    FMenues.back()->RefCount = 1;
    return AMenu;
}

void TswWrapperTools::ReleaseMenu(QMenu *AMenu)
{
    for (size_t i = 0; i < FMenues.size(); ++i)
        if (FMenues[i]->FMenu == AMenu) {
            if (--FMenues[i]->RefCount <= 0)
                FMenues.erase(FMenues.begin() + long(i));
            return;
        }
}

void TswWrapperTools::Add(TswVSTWrapper *AWrapper, QWidget *AComponent, bool AVisible, const QString &ASectionName)
{
    TVirtualStringTree *T = AWrapper ? AWrapper->Tree() : nullptr;
    if (!T || GetWrapperState(AWrapper))
        return;
    QMenu *HeaderPM = MenuFor(T->Header().PopupMenu());
    if (!T->Header().PopupMenu())
        T->Header().SetPopupMenu(HeaderPM);
    QMenu *PM = MenuFor(T->PopupMenu());
    if (!T->PopupMenu())
        T->SetPopupMenu(PM);
    if (!AComponent)
        AComponent = T->window();
    TToolBarsListItem *TBI = nullptr;
    for (auto &I : FToolbars)
        if (I->FComponent == AComponent) {
            TBI = I.get();
            ++TBI->RefCount;
            if (!TBI->FCurrentWrapper)
                TBI->FCurrentWrapper = AWrapper;
            break;
        }
    if (!TBI) {
        FToolbars.push_back(std::make_unique<TToolBarsListItem>(frWrapTools.get(), AComponent, AVisible, ASectionName));
        TBI = FToolbars.back().get();
        TBI->RefCount = 1;
        TBI->FCurrentWrapper = AWrapper;
    }
    // The toolbar's shortcuts act while the grid has focus.
    for (const QPointer<TbvxAction> &A : TBI->FActions)
        if (A)
            T->addAction(A);
    // Expanding and collapsing the groups act on the grid that has focus.
    for (TbvxAction *A : {frWrapTools->acExpand, frWrapTools->acCollapse}) {
        A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        T->addAction(A);
    }
    QWidget *Form = T->window();
    TFormsListItem *FI = nullptr;
    for (auto &I : FForms)
        if (I->FForm == Form) {
            FI = I.get();
            ++FI->RefCount;
        }
    if (!FI) {
        FForms.push_back(std::make_unique<TFormsListItem>(Form));
        FForms.back()->RefCount = 1;
    }
    FWrappers.push_back(std::make_unique<TswWrappersListItem>(AWrapper, TBI, HeaderPM, PM, Form));
    AWrapper->OnToolsNotice = [AWrapper](TCustomVSTWrapper *, quint8 Kind) { NotifyWrapperTools(AWrapper, Kind); };
    AWrapper->OnToolsGone = [](TCustomVSTWrapper *W) { DetachWrapperTools(static_cast<TswVSTWrapper *>(W)); };
    AWrapper->OnToolsState = [AWrapper](const QString &Section, bool Save) {
        if (Save)
            SaveWrapperToolsState(AWrapper, Section);
        else
            LoadWrapperToolsState(AWrapper, Section);
    };
    frWrapTools->WrapperListChanged(AWrapper, TfrmWrapperTools::wlAdded);
}

void TswWrapperTools::Remove(TswVSTWrapper *AWrapper)
{
    frWrapTools->WrapperListChanged(AWrapper, TfrmWrapperTools::wlRemoved);
    TToolBarsListItem *TBI = nullptr;
    QPointer<QMenu> HeaderPM, PM;
    QWidget *Form = nullptr;
    bool Found = false;
    QPointer<TVirtualStringTree> Tree;
    for (size_t i = 0; i < FWrappers.size(); ++i)
        if (FWrappers[i]->FWrapper == AWrapper) {
            TBI = FWrappers[i]->FToolBar;
            HeaderPM = FWrappers[i]->FHeaderPopupMenu;
            PM = FWrappers[i]->FPopupMenu;
            Form = FWrappers[i]->FForm;
            Tree = FWrappers[i]->FTree;
            FWrappers.erase(FWrappers.begin() + long(i));
            Found = true;
            break;
        }
    if (!Found)
        return;
    AWrapper->OnToolsNotice = nullptr;
    AWrapper->OnToolsState = nullptr;
    AWrapper->OnToolsGone = nullptr;
    for (size_t i = 0; i < FForms.size(); ++i)
        if (FForms[i]->FForm == Form || !FForms[i]->FForm) {
            if (--FForms[i]->RefCount <= 0 || !FForms[i]->FForm)
                FForms.erase(FForms.begin() + long(i));
            break;
        }
    for (size_t i = 0; i < FToolbars.size(); ++i)
        if (FToolbars[i].get() == TBI) {
            if (Tree) {
                for (const QPointer<TbvxAction> &A : TBI->FActions)
                    if (A)
                        Tree->removeAction(A);
                Tree->removeAction(frWrapTools->acExpand);
                Tree->removeAction(frWrapTools->acCollapse);
            }
            if (--TBI->RefCount <= 0)
                FToolbars.erase(FToolbars.begin() + long(i));
            else if (TBI->FCurrentWrapper == AWrapper)
                TBI->FCurrentWrapper = nullptr;
            break;
        }
    QMenu *Manager = frWrapTools->pmManager;
    if (PM == Manager) {
        if (Tree && Tree->PopupMenu() == Manager)
            Tree->SetPopupMenu(nullptr);
    } else if (PM) {
        ReleaseMenu(PM);
    }
    if (HeaderPM == Manager) {
        if (Tree && Tree->Header().PopupMenu() == Manager)
            Tree->Header().SetPopupMenu(nullptr);
    } else if (HeaderPM) {
        ReleaseMenu(HeaderPM);
    }
}

void TswWrapperTools::OnFormActivate(TFormsListItem *Sender)
{
    QWidget *Active = QApplication::focusWidget();
    for (auto &W : FWrappers)
        if (W->FForm == Sender->FForm && W->FTree && W->FTree == Active) {
            frWrapTools->Prepare(W->FWrapper);
            return;
        }
}

void TswWrapperTools::OnTreeEnter(TswWrappersListItem *Sender)
{
    if (frWrapTools->Prepared && frWrapTools->CurrentWrapper == Sender->FWrapper)
        return;
    Sender->FToolBar->FCurrentWrapper = Sender->FWrapper;
    frWrapTools->Prepare(Sender->FWrapper);
}

void TswWrapperTools::OnTreeExit(TswWrappersListItem *Sender)
{
    // Qt has moved the focus already: the tree it went to announces itself.
    QWidget *Now = QApplication::focusWidget();
    for (auto &W : FWrappers)
        if (W->FTree && W->FTree == Now)
            return;
    // Focus going into the tools window itself keeps the grid.
    if (Now && frWrapTools->OwnsWidget(Now))
        return;
    Q_UNUSED(Sender);
    frWrapTools->Prepare(nullptr);
}

TswWrappersListItem *TswWrapperTools::GetWrapperState(TswVSTWrapper *AWrapper) const
{
    for (auto &W : FWrappers)
        if (W->FWrapper == AWrapper)
            return W.get();
    return nullptr;
}

TswVSTWrapper *TswWrapperTools::GetWrapper(TVirtualStringTree *VST) const
{
    for (auto &W : FWrappers)
        if (VST && W->FTree == VST)
            return W->FWrapper;
    throw EbvxException(QStringLiteral("Can't find a wrapper, assigned with %1").arg(VST ? VST->objectName() : QString()));
}

TToolBarsListItem *TswWrapperTools::GetToolBarsListItem(QToolBar *AToolBar) const
{
    for (auto I = FToolbars.rbegin(); I != FToolbars.rend(); ++I)
        if ((*I)->FToolBar == AToolBar)
            return I->get();
    NoToolbar();
}

TToolBarsListItem *TswWrapperTools::GetToolBarsListItem(TswVSTWrapper *AWrapper) const
{
    TswWrappersListItem *W = GetWrapperState(AWrapper);
    if (!W)
        NoToolbar();
    for (auto &I : FToolbars)
        if (I.get() == W->FToolBar)
            return I.get();
    NoToolbar();
}

TToolBarsListItem *TswWrapperTools::FindToolBarsListItem(const TbvxAction *AAction) const
{
    for (auto &I : FToolbars)
        for (const QPointer<TbvxAction> &A : I->FActions)
            if (A == AAction)
                return I.get();
    return nullptr;
}

TToolBarsListItem *TswWrapperTools::GetToolBarsListItemByAction(const TbvxAction *AAction) const
{
    if (TToolBarsListItem *I = FindToolBarsListItem(AAction))
        return I;
    NoToolbar();
}

QToolBar *TswWrapperTools::FindToolbarByWrapper(TswVSTWrapper *AWrapper) const
{
    try {
        return GetToolBarsListItem(AWrapper)->FToolBar;
    } catch (...) {
        return nullptr;
    }
}

void TswWrapperTools::UpdateShortcuts(TswVSTWrapper *AWrapper)
{
    for (auto &I : FToolbars)
        I->EnableShorcuts(AWrapper == I->FCurrentWrapper);
}

void TswWrapperTools::LoadState(TswVSTWrapper *AWrapper, const QString &Section)
{
    TToolBarsListItem *I = GetToolBarsListItem(AWrapper);
    if (I->FSectionName.isEmpty())
        I->LoadLayout(Section + QStringLiteral("\\tbTools"));
}

void TswWrapperTools::SaveState(TswVSTWrapper *AWrapper, const QString &Section)
{
    TToolBarsListItem *I = GetToolBarsListItem(AWrapper);
    if (I->FSectionName.isEmpty())
        I->SaveLayout(Section + QStringLiteral("\\tbTools"));
}

// ---- entry points of the wrappers

void AttachWrapperTools(TswVSTWrapper *AWrapper, QWidget *AComponent, bool AVisible, const QString &ASectionName)
{
    if (!GlobalWrapperTools)
        GlobalWrapperTools = new TswWrapperTools;
    GlobalWrapperTools->Add(AWrapper, AComponent, AVisible, ASectionName);
}

void DetachWrapperTools(TswVSTWrapper *AWrapper)
{
    if (!GlobalWrapperTools)
        return;
    GlobalWrapperTools->Remove(AWrapper);
    if (GlobalWrapperTools->RefCount() == 0) {
        TswWrapperTools *M = GlobalWrapperTools;
        GlobalWrapperTools = nullptr;
        delete M;
    }
}

void SaveWrapperToolsState(TswVSTWrapper *AWrapper, const QString &Section)
{
    if (GlobalWrapperTools)
        GlobalWrapperTools->SaveState(AWrapper, Section);
}

void LoadWrapperToolsState(TswVSTWrapper *AWrapper, const QString &Section)
{
    if (GlobalWrapperTools)
        GlobalWrapperTools->LoadState(AWrapper, Section);
}

void NotifyWrapperTools(TswVSTWrapper *AWrapper, quint8 Kind)
{
    if (!GlobalWrapperTools)
        return;
    TfrmWrapperTools *T = GlobalWrapperTools->Tools();
    if (T->CurrentWrapper != AWrapper)
        return;
    switch (Kind) {
    case 0:
        T->Unprepare();
        if (AWrapper->Records())
            T->Prepare(AWrapper);
        break;
    case 1: T->RefreshPages(); break;
    case 2: T->UpdateSortPage(); break;
    case 3: T->UpdateGroupPage(); break;
    case 4: T->UpdateFilterPage(); break;
    case 5: T->UpdateFormatPage(); break;
    case 6: T->UpdateTotalsPage(); break;
    default: break;
    }
}

QToolBar *FindWrapperToolsToolBar(TswVSTWrapper *AWrapper)
{
    return GlobalWrapperTools ? GlobalWrapperTools->FindToolbarByWrapper(AWrapper) : nullptr;
}

// The floating tools window and its columns, sort and group pages, and the keys, popup menu and
// drag and drop that the four item lists of the pages share.

#include "ui/tools_panel.h"

#include "ui/vst_wrapper.h"

#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

#include <QApplication>
#include <QScrollBar>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

} // namespace

// Makes a page without a parent; the caller keeps the pointer and places it later. The starting
// size is also stored in the "designSize" property, because the real size changes once a layout
// takes hold of the page. A MaxH of zero or less sets no upper limit, while one equal to MinH, as
// on the sort and group pages with 240, fixes the height and lets only the width grow.
QWidget *TfrmWrapperTools::MakeToolPage(const char *Name, const QString &Caption, int W, int H, int MinW, int MinH, int MaxH)
{
    auto *P = new QWidget;
    P->setObjectName(QString::fromLatin1(Name));
    P->setWindowTitle(Caption);
    P->resize(W, H);
    P->setProperty("designSize", QSize(W, H));
    P->setMinimumSize(MinW, MinH);
    if (MaxH > 0)
        P->setMaximumHeight(MaxH);
    return P;
}

// The button acts on the tools window and not on the page it sits on. T is also the context of the
// connection, so the handler is disconnected if T is destroyed first.
QPushButton *TfrmWrapperTools::MakeCloseButton(QWidget *Page, const char *Name, TfrmWrapperTools *T)
{
    auto *B = new QPushButton(QStringLiteral("Закрыть"), Page);
    B->setObjectName(QString::fromLatin1(Name));
    QObject::connect(B, &QPushButton::clicked, T, [T] { T->HideToolsWindow(); });
    return B;
}

namespace {

QComboBox *PickCombo(const char *Name, QWidget *Parent)
{
    auto *C = new QComboBox(Parent);
    C->setObjectName(QString::fromLatin1(Name));
    C->setMaxVisibleItems(16);
    // Sizes the combo for about 12 characters instead of its longest entry. Otherwise one long
    // column caption would force the narrow page to become wider.
    C->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    C->setMinimumContentsLength(12);
    return C;
}

} // namespace

// Builds the empty frame: a bold button whose menu switches pages, and the layout that takes a
// page below it. The actions put in the menu have to be created before this runs.
void TfrmWrapperTools::CreateToolsWindow()
{
    twTools = new QWidget(nullptr, Qt::Tool);
    twTools->setObjectName(QStringLiteral("twTools"));
    twTools->setWindowTitle(QStringLiteral("Инструменты"));
    twTools->resize(160, 240);
    // Showing the window does not activate it, so the keyboard stays with the grid the user is
    // working in.
    twTools->setAttribute(Qt::WA_ShowWithoutActivating);
    FToolsLayout = new QVBoxLayout(twTools);
    FToolsLayout->setContentsMargins(2, 2, 2, 2);
    btnTools = new QToolButton(twTools);
    btnTools->setObjectName(QStringLiteral("btnTools"));
    btnTools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnTools->setPopupMode(QToolButton::InstantPopup);
    btnTools->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont F = btnTools->font();
    F.setBold(true);
    btnTools->setFont(F);
    auto *Pages = new QMenu(btnTools);
    Pages->addActions({acFields, acSort, acGroup, acFilter, acFormat, acTotals, acSearch});
    btnTools->setMenu(Pages);
    FToolsLayout->addWidget(btnTools);
    twTools->installEventFilter(this);
}

// Gives a list the shared behaviour: keys, dragging rows and the popup menu. Keys and menu entries
// end in ListKeyDown and drops in ListDrop, and both use MoveListItem, so the rules for moving a
// row are kept there.
void TfrmWrapperTools::HookList(TVirtualStringTree *T)
{
    T->OnKeyDown = [this, T](int &Key, Qt::KeyboardModifiers Shift) { ListKeyDown(T, Key, Shift); };
    T->SetDragMode(dmAutomatic);
    T->OnDragAllowed = [this](PVirtualNode, TColumnIndex, bool &Allowed) { Allowed = Prepared; };
    T->OnDragOver = [this](PVirtualNode Target, TDropMode Mode, bool &Accept) {
        Accept = Prepared && Target && (Mode == dmAbove || Mode == dmOnNode || Mode == dmBelow);
    };
    T->OnDragDrop = [this, T](const std::vector<PVirtualNode> &, PVirtualNode Target, TDropMode Mode) {
        ListDrop(T, Target, Mode);
    };
    // One menu serves several lists, so it is adapted on each opening. A click outside the rows
    // gives no menu, and the parent is not asked for one either.
    T->OnGetPopupMenu = [this, T](PVirtualNode Node, TColumnIndex, QPoint, bool &AskParent, QMenu *&Menu) {
        AskParent = false;
        Menu = nullptr;
        if (!Node)
            return;
        const bool Fields = T == vstFields;
        // Columns can be neither edited nor deleted from their list, so those entries and the
        // first separator are hidden for it. Visibility is set in both directions, because the
        // menu may last have been opened for another kind of list.
        for (QAction *A : pmVST->actions())
            if (A->objectName() == QLatin1String("vmiToEdit") || A->objectName() == QLatin1String("vmiToDelete") ||
                A->objectName() == QLatin1String("vmiSep1") || A->objectName() == QLatin1String("vmiSep2"))
                A->setVisible(!Fields || A->objectName() == QLatin1String("vmiSep2"));
        // Remembers which list opened the menu. The menu's actions read this property when
        // triggered, so it must be set before the menu is returned.
        pmVST->setProperty("list", QVariant::fromValue<QObject *>(T));
        Menu = pmVST;
    };
}

// Builds the columns page and, at its end, the popup menu that the other lists use as well.
// HookList may run before that menu exists, since its handler looks at pmVST only when a menu is
// requested.
void TfrmWrapperTools::CreateFieldsPage()
{
    twFields = MakeToolPage("twFields", QStringLiteral("Столбцы"), 220, 240, 220, 240);
    auto *L = new QVBoxLayout(twFields);
    vstFields = new TVirtualStringTree(twFields);
    vstFields->setObjectName(QStringLiteral("vstFields"));
    vstFields->Header().SetOptions(vstFields->Header().Options() & ~hoVisible);
    vstFields->SetMiscOptions(vstFields->MiscOptions() | toCheckSupport);
    vstFields->SetPaintOptions(vstFields->PaintOptions() & ~(toShowRoot | toShowTreeLines | toShowButtons));
    vstFields->SetSelectionOptions(toFullRowSelect);
    L->addWidget(vstFields, 1);
    vstFields->OnGetText = [this](PVirtualNode N, TColumnIndex, TVSTTextType, QString &Text) {
        // A row number is a column position on screen, not a column index. If column 4 has been
        // dragged to the front, row 0 shows the caption of column 4. ColumnFromPosition has to do
        // this translation wherever a row is matched to a column.
        if (Prepared)
            Text = ColumnCaption(CurrentVST->Header().Columns().ColumnFromPosition(int(N->Index)));
    };
    vstFields->OnGetHint = [this](PVirtualNode N, TColumnIndex, TVTTooltipLineBreakStyle &, QString &Text) {
        if (Prepared)
            Text = ColumnHint(CurrentVST->Header().Columns().ColumnFromPosition(int(N->Index)));
    };
    // RefreshFieldsPage uses the pressed check state to mark a column that may not be hidden.
    // Refusing the change here keeps such a column ticked.
    vstFields->OnChecking = [this](PVirtualNode N, TCheckState &, bool &Allowed) {
        Allowed = vstFields->CheckState(N) != csCheckedPressed;
    };
    vstFields->OnChecked = [this](PVirtualNode N) { vstFieldsChecked(N); };
    // Scrolls the grid so that the column's middle lands in the middle of the viewport. With
    // visible widths of 100, 80 and 120 and a viewport of 200, the third column starts at 180 and
    // gives 180 + 60 - 100 = 140. A negative result for a column near the left edge is limited to
    // the scroll bar's minimum.
    vstFields->OnDblClick = [this] {
        if (!Prepared || !vstFields->FocusedNode())
            return;
        const TColumnIndex C = CurrentVST->Header().Columns().ColumnFromPosition(int(vstFields->FocusedNode()->Index));
        if (!CurrentVST->Header().Columns().IsValidColumn(C))
            return;
        int Left = 0;
        for (TColumnIndex V : CurrentVST->Header().Columns().GetVisibleColumns()) {
            if (V == C)
                break;
            Left += CurrentVST->Header().Columns()[V].Width();
        }
        const int W = CurrentVST->Header().Columns()[C].Width();
        CurrentVST->horizontalScrollBar()->setValue(Left + W / 2 - CurrentVST->viewport()->width() / 2);
    };
    HookList(vstFields);
    auto *Bottom = new QHBoxLayout;
    btnResetFields = new QToolButton(twFields);
    btnResetFields->setObjectName(QStringLiteral("btnResetFields"));
    btnResetFields->setText(QStringLiteral("Сбросить"));
    btnResetFields->setPopupMode(QToolButton::MenuButtonPopup);
    pmFields = new QMenu(btnResetFields);
    pmFields->addActions({acFAutoVisible, acFSortPos, acFAutoFit});
    pmFields->addSeparator();
    pmFields->addActions({acFResetPos, acFResetVisible, acFResetWidth});
    pmFields->addSeparator();
    pmFields->addAction(acFResetAll);
    btnResetFields->setMenu(pmFields);
    // The main part of the button runs the full reset directly, and its arrow opens the menu with
    // the partial ones. The enabled state is tested here because the button itself does not follow
    // the action's.
    connect(btnResetFields, &QToolButton::clicked, this, [this] {
        if (acFResetAll->isEnabled())
            acFResetAll->Execute();
    });
    Bottom->addWidget(btnResetFields);
    Bottom->addStretch();
    Bottom->addWidget(MakeCloseButton(twFields, "btnFieldsHide", this));
    L->addLayout(Bottom);

    // The list menu replays keys through the list that opened it.
    pmVST = new QMenu(this);
    pmVST->setObjectName(QStringLiteral("pmVST"));
    // The part of the caption after the tab is only text in the shortcut column; no shortcut is
    // registered. The keys themselves arrive through the list's OnKeyDown, and choosing the entry
    // sends the same key and modifiers to ListKeyDown.
    const auto Item = [this](const char *Name, const QString &Caption, int Key, Qt::KeyboardModifiers Mods) {
        QAction *A = pmVST->addAction(Caption);
        A->setObjectName(QString::fromLatin1(Name));
        connect(A, &QAction::triggered, this, [this, Key, Mods] {
            if (auto *T = qobject_cast<TVirtualStringTree *>(pmVST->property("list").value<QObject *>()))
                ListKeyDown(T, Key, Mods);
        });
        return A;
    };
    pmVST->setDefaultAction(Item("vmiToEdit", QStringLiteral("Редактировать\tEnter"), Qt::Key_Return, {}));
    pmVST->addSeparator()->setObjectName(QStringLiteral("vmiSep1"));
    Item("vmiMoveTop", QStringLiteral("В начало\tCtrl+Shift+Up"), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    Item("vmiMoveUp", QStringLiteral("Вверх\tCtrl+Up"), Qt::Key_Up, Qt::ControlModifier);
    Item("vmiMoveDown", QStringLiteral("Вниз\tCtrl+Down"), Qt::Key_Down, Qt::ControlModifier);
    Item("vmiMoveBottom", QStringLiteral("В конец\tCtrl+Shift+Down"), Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    pmVST->addSeparator()->setObjectName(QStringLiteral("vmiSep2"));
    Item("vmiToDelete", QStringLiteral("Удалить\tDelete"), Qt::Key_Delete, {});
}

// Works in two ways. With AKeep false the rows are built anew and the focus and selection are
// cleared. With AKeep true only the check marks are refreshed, so the user's place in the list
// survives; this suits changes that leave the number of columns alone, such as a move.
void TfrmWrapperTools::RefreshFieldsPage(bool AKeep)
{
    if (FCurrentTW != twFields)
        return;
    vstFields->BeginUpdate();
    if (Prepared || AKeep) {
        TVirtualTreeColumns &Cols = CurrentVST->Header().Columns();
        if (!AKeep) {
            vstFields->SetFocusedNode(nullptr);
            vstFields->SetRootNodeCount(0);
            vstFields->SetRootNodeCount(quint32(Cols.Count()));
        }
        for (PVirtualNode N = vstFields->GetFirstChildNoInit(nullptr); N; N = vstFields->GetNextSibling(N)) {
            if (!AKeep)
                vstFields->SetSelected(N, false);
            const TColumnIndex C = Cols.ColumnFromPosition(int(N->Index));
            vstFields->SetCheckType(N, ctCheckBox);
            const bool Vis = Cols.IsValidColumn(C) && Cols[C].Visible();
            // Three states: unticked for a hidden or invalid column, ticked for a visible one that
            // can be hidden, and pressed for a visible one that must stay. The field is written
            // directly, so this does not call vstFieldsChecked.
            N->CheckState = quint8(!Vis ? csUncheckedNormal : CurrentWrapper->CanHideColumn(C) ? csCheckedNormal : csCheckedPressed);
        }
    } else {
        vstFields->SetRootNodeCount(0);
    }
    vstFields->setEnabled(Prepared);
    vstFields->EndUpdate();
    vstFields->Invalidate();
}

// Applies the tick to the grid column at that position. The tree has already changed its check
// state, so this only copies it to the column and then lets the wrapper update its main column.
void TfrmWrapperTools::vstFieldsChecked(PVirtualNode Node)
{
    if (!Prepared || !Node)
        return;
    TVirtualTreeColumns &Cols = CurrentVST->Header().Columns();
    const TColumnIndex C = Cols.ColumnFromPosition(int(Node->Index));
    if (!Cols.IsValidColumn(C))
        return;
    CurrentVST->BeginUpdate();
    Cols[C].SetVisible(IsChecked(vstFields->CheckState(Node)));
    CurrentVST->EndUpdate();
    FInColumnsChange = true;
    // The former value is restored instead of false, so that an outer update that had already set
    // the flag stays protected after this returns.
    const bool Old = FUpdatingPage;
    FUpdatingPage = true; // the column notice must not rebuild the list under the user's click
    CurrentWrapper->UpdateMainColumn();
    FUpdatingPage = Old;
    FInColumnsChange = false;
}

// Maps a tree to the list behind its rows. The columns tree falls through to null because its
// order lives in the grid's header, which is why MoveListItem handles it before asking here.
TFieldListItemsList *TfrmWrapperTools::ListOfTree(TVirtualStringTree *T) const
{
    if (!Prepared)
        return nullptr;
    if (T == FFilter.vst)
        return CurrentWrapper->LocalFilters();
    if (T == FFormat.vst)
        return CurrentWrapper->Formattings();
    if (T == vstTotals)
        return CurrentWrapper->AggrList();
    return nullptr;
}

// Moves the focused row to NewIndex and keeps it focused. A target outside the list or equal to
// the present row is ignored, so callers can pass Cur - 1 or Cur + 1 without checking the ends:
// Ctrl+Up on row 0 asks for -1 and nothing happens.
void TfrmWrapperTools::MoveListItem(TVirtualStringTree *List, int NewIndex)
{
    PVirtualNode F = List->FocusedNode();
    if (!F || !Prepared)
        return;
    const int Cur = int(F->Index);
    const int Count = int(List->RootNodeCount());
    if (NewIndex == Cur || NewIndex < 0 || NewIndex >= Count)
        return;
    // Finds a node by walking the siblings, and gives null if there is none. It is called again
    // after each change rather than keeping the node, since a rebuild of the rows replaces the
    // nodes.
    const auto Row = [List](int I) {
        PVirtualNode N = List->GetFirstChildNoInit(nullptr);
        while (N && int(N->Index) != I)
            N = List->GetNextSibling(N);
        return N;
    };
    if (List == vstFields) {
        TVirtualTreeColumns &Cols = CurrentVST->Header().Columns();
        const TColumnIndex C = Cols.ColumnFromPosition(Cur);
        CurrentVST->BeginUpdate();
        Cols[C].SetPosition(NewIndex);
        CurrentVST->EndUpdate();
        const bool Old = FUpdatingPage;
        // Set while the main column is updated, so that the notice this causes does not rebuild
        // the list in the middle of the move.
        FUpdatingPage = true;
        CurrentWrapper->UpdateMainColumn();
        FUpdatingPage = Old;
        List->ClearSelection();
        List->SetFocusedNode(Row(NewIndex));
        List->SetSelected(Row(NewIndex), true);
        // The rows stay where they are and only their meaning shifts, as each shows whichever
        // column now has its position. The check marks must therefore be recomputed for the new
        // order.
        RefreshFieldsPage(true);
        return;
    }
    TFieldListItemsList *L = ListOfTree(List);
    if (!L)
        return;
    // The focus goes to the target row before the list changes. UpdateCondPage remembers the
    // focused index when it rebuilds, so doing this later would bring back the old position.
    List->ClearSelection();
    List->SetFocusedNode(Row(NewIndex));
    List->SetSelected(Row(NewIndex), true);
    L->BeginUpdate();
    L->Move(Cur, NewIndex);
    L->Changed();
    L->EndUpdate();
    // The rebuilt list keeps the moved row focused.
    List->SetFocusedNode(Row(NewIndex));
}

// Handles real key presses as well as the keys replayed by the popup menu. Moving needs Ctrl, and
// adding Shift goes to the end: from row 2 of 5, Ctrl+Up asks for 1, Ctrl+Shift+Up for 0 and
// Ctrl+Shift+Down for 4. Return and Delete do nothing in the columns list.
void TfrmWrapperTools::ListKeyDown(TVirtualStringTree *List, int Key, Qt::KeyboardModifiers Shift)
{
    const bool Ctrl = Shift & Qt::ControlModifier, Sh = Shift & Qt::ShiftModifier;
    const int Cur = List->FocusedNode() ? int(List->FocusedNode()->Index) : -1;
    const int Count = int(List->RootNodeCount());
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (List == FFilter.vst) CondDblClick(FFilter);
        else if (List == FFormat.vst) CondDblClick(FFormat);
        else if (List == vstTotals) vstTotalsDblClick();
        break;
    case Qt::Key_Up:
        if (Ctrl && Cur >= 0)
            MoveListItem(List, Sh ? 0 : Cur - 1);
        break;
    case Qt::Key_Down:
        if (Ctrl && Cur >= 0)
            MoveListItem(List, Sh ? Count - 1 : Cur + 1);
        break;
    case Qt::Key_Delete:
        if (List == FFilter.vst) CondDelete(FFilter);
        else if (List == FFormat.vst) CondDelete(FFormat);
        else if (List == vstTotals) btnTotalDeleteClick();
        break;
    default: break;
    }
}

// Turns a drop into a target index for MoveListItem. The row moved is the focused one; the nodes
// passed with the drop are not used.
void TfrmWrapperTools::ListDrop(TVirtualStringTree *List, PVirtualNode Target, TDropMode Mode)
{
    if (!Prepared || !Target || !List->FocusedNode())
        return;
    const int Old = int(List->FocusedNode()->Index);
    int New = int(Target->Index);
    // Taking the row out shifts the ones after it, which these corrections allow for. With A B C
    // D, dropping A above D gives 3 - 1 = 2 and the order B C A D; dropping D below A gives 0 + 1
    // = 1 and A D B C. Dropping onto a row takes that row's index.
    if (Mode == dmAbove && Old < New)
        --New;
    else if (Mode == dmBelow && New < Old)
        ++New;
    if (New != Old)
        MoveListItem(List, New);
}

// ---- sort and group pages

void TfrmWrapperTools::CreateSortPages()
{
    twSort = MakeToolPage("twSort", QStringLiteral("Сортировка"), 270, 240, 270, 240, 240);
    auto *G = new QGridLayout(twSort);
    lblSortBy1 = new QLabel(QStringLiteral("По столбцу:"), twSort);
    cmbSortBy1 = PickCombo("cmbSortBy1", twSort);
    rbSortAsc = new QRadioButton(QStringLiteral("По возрастанию"), twSort);
    rbSortAsc->setObjectName(QStringLiteral("rbSortAsc"));
    rbSortDesc = new QRadioButton(QStringLiteral("По убыванию"), twSort);
    rbSortDesc->setObjectName(QStringLiteral("rbSortDesc"));
    lblSortBy2 = new QLabel(QStringLiteral("Затем по столбцу:"), twSort);
    cmbSortBy2 = PickCombo("cmbSortBy2", twSort);
    lblSortBy3 = new QLabel(QStringLiteral("Затем по столбцу:"), twSort);
    cmbSortBy3 = PickCombo("cmbSortBy3", twSort);
    btnCancelSort = new QPushButton(QStringLiteral("Сбросить"), twSort);
    btnCancelSort->setObjectName(QStringLiteral("btnCancelSort"));
    int r = 0;
    G->addWidget(lblSortBy1, r++, 0, 1, 2);
    G->addWidget(cmbSortBy1, r++, 0, 1, 2);
    G->addWidget(rbSortAsc, r, 0);
    G->addWidget(rbSortDesc, r++, 1);
    G->addWidget(lblSortBy2, r++, 0, 1, 2);
    G->addWidget(cmbSortBy2, r++, 0, 1, 2);
    G->addWidget(lblSortBy3, r++, 0, 1, 2);
    G->addWidget(cmbSortBy3, r++, 0, 1, 2);
    G->setRowStretch(r++, 1);
    G->addWidget(btnCancelSort, r, 0);
    G->addWidget(MakeCloseButton(twSort, "btnSortHide", this), r, 1);
    // Both activated and the clicked signal of the radio buttons come from the user alone, so
    // filling the controls in UpdateSortPage does not trigger another sort.
    for (QComboBox *C : {cmbSortBy1, cmbSortBy2, cmbSortBy3})
        connect(C, &QComboBox::activated, this, [this] { cmbSortByXChange(); });
    for (QRadioButton *B : {rbSortAsc, rbSortDesc})
        connect(B, &QRadioButton::clicked, this, [this] { cmbSortByXChange(); });
    connect(btnCancelSort, &QPushButton::clicked, this, [this] { acCancelSort->Execute(); });

    twGroup = MakeToolPage("twGroup", QStringLiteral("Группировка"), 220, 240, 220, 240, 240);
    auto *GG = new QVBoxLayout(twGroup);
    for (int i = 0; i < 4; ++i) {
        lblGroupBy[i] = new QLabel(i == 0 ? QStringLiteral("По столбцу:") : QStringLiteral("Затем по столбцу:"), twGroup);
        // The temporary Latin-1 bytes live until the end of this statement, which is enough
        // because PickCombo makes its own copy of the name.
        cmbGroupBy[i] = PickCombo(QStringLiteral("cmbGroupBy%1").arg(i + 1).toLatin1().constData(), twGroup);
        GG->addWidget(lblGroupBy[i]);
        GG->addWidget(cmbGroupBy[i]);
        connect(cmbGroupBy[i], &QComboBox::activated, this, [this] { cmbGroupByXChange(); });
    }
    GG->addStretch();
    auto *B = new QHBoxLayout;
    btnCancelGroup = new QPushButton(QStringLiteral("Сбросить"), twGroup);
    btnCancelGroup->setObjectName(QStringLiteral("btnCancelGroup"));
    connect(btnCancelGroup, &QPushButton::clicked, this, [this] { acCancelGroup->Execute(); });
    B->addWidget(btnCancelGroup);
    B->addStretch();
    B->addWidget(MakeCloseButton(twGroup, "btnGroupHide", this));
    GG->addLayout(B);
}

// Shows the grid's present sorting in the controls and changes nothing in the grid. It returns at
// once unless the sort page is current.
void TfrmWrapperTools::UpdateSortPage()
{
    if (FCurrentTW != twSort)
        return;
    const QSignalBlocker B1(cmbSortBy1), B2(cmbSortBy2), B3(cmbSortBy3), B4(rbSortAsc), B5(rbSortDesc);
    std::vector<TbuField *> Fields;
    if (Prepared) {
        TSortList *S = CurrentWrapper->SortList();
        // One pair of buttons stands for the whole sort, so the direction is taken from the first
        // item. An empty sort list shows as ascending, ready for the first column to be picked.
        rbSortAsc->setChecked(S->Count() == 0 || S->Items(0)->SortDirection() == sdAscending);
        rbSortDesc->setChecked(!rbSortAsc->isChecked());
        // Names that match no field, or an ignored one, are skipped and the later ones move up. If
        // B cannot be found in "A;B;C", the combos show A and C.
        for (const QString &N : S->GetSortFields().split(u';', Qt::SkipEmptyParts))
            if (TbuField *F = CurrentWrapper->Records()->Fields()->FindField(N.trimmed()); F && !F->IsIgnored())
                Fields.push_back(F);
    } else {
        // Buttons in an exclusive pair cannot be unchecked from code. Taking one out of the pair
        // for a moment lets both be cleared, so that neither direction is shown when no grid is
        // prepared.
        rbSortAsc->setAutoExclusive(false);
        rbSortAsc->setChecked(false);
        rbSortDesc->setChecked(false);
        rbSortAsc->setAutoExclusive(true);
    }
    QComboBox *C[3] = {cmbSortBy1, cmbSortBy2, cmbSortBy3};
    for (size_t i = 0; i < 3; ++i)
        FillFieldCombo(C[i], QStringLiteral("( без сортировки )"), i < Fields.size() ? Fields[i] : nullptr);
    const bool All = Prepared && CurrentWrapper->UserCanSort();
    btnCancelSort->setEnabled(All);
    cmbSortBy1->setEnabled(All);
    // A further sort column makes sense only after the one before it is chosen. The state is read
    // from the combo's index, so the combos must be filled before this point.
    cmbSortBy2->setEnabled(All && cmbSortBy1->currentIndex() > 0);
    cmbSortBy3->setEnabled(All && cmbSortBy2->currentIndex() > 0);
    lblSortBy1->setEnabled(cmbSortBy1->isEnabled());
    lblSortBy2->setEnabled(cmbSortBy2->isEnabled());
    lblSortBy3->setEnabled(cmbSortBy3->isEnabled());
    // The second combo is enabled exactly when sorting is allowed and a first column is chosen, so
    // its state also decides whether a direction can be set.
    rbSortAsc->setEnabled(cmbSortBy2->isEnabled());
    rbSortDesc->setEnabled(cmbSortBy2->isEnabled());
}

// Sorts the grid by the columns chosen in the three combos, read in order. Entry 0 means no column
// and is skipped, so clearing the first combo while the second holds "Name" sorts by "Name" alone.
void TfrmWrapperTools::cmbSortByXChange()
{
    if (!Prepared)
        return;
    QStringList Names;
    for (QComboBox *C : {cmbSortBy1, cmbSortBy2, cmbSortBy3})
        if (C->currentIndex() >= 1)
            if (TbuField *F = ComboField(C))
                Names << F->Name();
    const TbuAutoSortMode Mode = rbSortAsc->isChecked()    ? TbuAutoSortMode::asAscending
                                 : rbSortDesc->isChecked() ? TbuAutoSortMode::asDescending
                                                           : TbuAutoSortMode::asNone;
    CurrentWrapper->SortByFields(Names.join(u';'), Mode, true);
    // Reads the result back from the grid. This closes gaps left by a cleared combo and enables
    // the next one after a choice.
    UpdateSortPage();
}

// The counterpart of UpdateSortPage for four grouping levels: names without a usable field are
// dropped, the rest fill the combos from the top, and combos left over show "( без группировки )".
void TfrmWrapperTools::UpdateGroupPage()
{
    if (FCurrentTW != twGroup)
        return;
    const QSignalBlocker B1(cmbGroupBy[0]), B2(cmbGroupBy[1]), B3(cmbGroupBy[2]), B4(cmbGroupBy[3]);
    std::vector<TbuField *> Fields;
    if (Prepared)
        for (const QString &N : CurrentWrapper->GroupList()->GetGroupFields().split(u';', Qt::SkipEmptyParts))
            if (TbuField *F = CurrentWrapper->Records()->Fields()->FindField(N.trimmed()); F && !F->IsIgnored())
                Fields.push_back(F);
    for (size_t i = 0; i < 4; ++i)
        FillFieldCombo(cmbGroupBy[i], QStringLiteral("( без группировки )"), i < Fields.size() ? Fields[i] : nullptr);
    const bool All = Prepared && CurrentWrapper->UserCanGroup();
    for (int i = 0; i < 4; ++i) {
        // Each level depends on the one above having a column. The indexes are already final here,
        // as the filling loop has finished for all four combos.
        cmbGroupBy[i]->setEnabled(All && (i == 0 || cmbGroupBy[i - 1]->currentIndex() > 0));
        lblGroupBy[i]->setEnabled(cmbGroupBy[i]->isEnabled());
    }
    btnCancelGroup->setEnabled(Prepared);
}

// Sends the chosen columns to the group list as one string joined by semicolons, the form
// UpdateGroupPage splits again. Unset levels are left out, so lower levels move up when the page
// is refreshed at the end.
void TfrmWrapperTools::cmbGroupByXChange()
{
    if (!Prepared)
        return;
    QStringList Names;
    for (QComboBox *C : cmbGroupBy)
        if (C->currentIndex() >= 1)
            if (TbuField *F = ComboField(C))
                Names << F->Name();
    CurrentWrapper->GroupList()->GroupByFields(Names.join(u';'), false);
    UpdateGroupPage();
}

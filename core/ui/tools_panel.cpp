// The tools window: preparing for a grid, the list of recently used grids, showing and hiding
// the pages in the floating window, and the helpers the pages share.

#include "ui/tools_panel.h"
#include "ui/res_strings.h"

#include "ui/toolbar_state.h"
#include "ui/vst_wrapper.h"
#include "ui/wrapper_tools.h"

#include "base/global_config.h"
#include "containers/captions.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

#include <QApplication>
#include <QCheckBox>
#include <QScrollBar>
#include <QComboBox>
#include <QCollator>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The constructor reads the search history from this section and key and the destructor writes it
// back there, so both must keep using the same pair.
const QString kSection = QStringLiteral("frmWrapperTools");
const QString kSearchItems = QStringLiteral("search_items");
// The floating window's own section: the form's, a backslash and the window's name.
const QString kToolsWindowSection = QStringLiteral("frmWrapperTools\\twTools");
// Marks a combo entry that stands for no field. It is the largest int, so the range check in
// ComboField turns it into null without a separate test.
constexpr int kNoField = 2147483647;

} // namespace

std::function<void(TbuRecordSet *, const QString &)> TfrmWrapperTools::ShowExportContainerHook;

// Builds every page first and only then collects them in FPages, because HideToolsWindow walks
// that list and needs the tools window and its layout. Each page starts out as a hidden child of
// FResting. No page is current yet, so the RefreshPages call inside FormLocalize returns at once.
TfrmWrapperTools::TfrmWrapperTools()
{
    // ResGet looks texts up under the object name, so it must be set before FormLocalize runs.
    setObjectName(QStringLiteral("frmWrapperTools"));
    setGeometry(0, 0, 0, 0);
    FResting = new QWidget(this);
    FResting->hide();
    ImageList = new TbvxImageList(this);
    for (const char *Name : {"edit-copy", "x-office-spreadsheet", "document-export", "document-save-as", "edit-find",
                             "view-sort-ascending", "view-list-tree", "view-filter", "view-list-details",
                             "document-print", "text-rtf", "format-text-color", "accessories-calculator"})
        ImageList->AddThemeIcon(QString::fromLatin1(Name));
    CreateActions();
    CreateMenus();
    CreateToolsWindow();
    CreateFieldsPage();
    CreateSortPages();
    CreateCondPage(FFilter, false);
    CreateCondPage(FFormat, true);
    CreateTotalsPage();
    CreateSearchPage();
    CreateValuesWindow();
    FPages = {twFields, twSort, twGroup, twFilter, twFormat, twTotals, twSearch};
    for (QWidget *P : FPages) {
        P->setParent(FResting);
        P->hide();
    }
    FormLocalize();
    HideToolsWindow();
    LoadToolWindowPosition(twTools, kToolsWindowSection);
    QStringList Items;
    if (GlobalConfig())
        GlobalConfig()->ReadStrings(kSection, kSearchItems, Items);
    edSearchText->addItems(Items);
    // Adding items to an empty combo box selects the first one; this leaves no saved search
    // selected at start.
    edSearchText->setCurrentIndex(-1);
}

// The pages go back to FResting before twTools is deleted; otherwise the shown page would die with
// the tools window. ResetToolsWindow also resets the quick filter of the current wrapper, so a
// wrapper that is still current must be alive here.
TfrmWrapperTools::~TfrmWrapperTools()
{
    ResetToolsWindow(true);
    QStringList Items;
    // Only the first 100 entries of the list are saved.
    for (int i = 0; i < edSearchText->count() && i < 100; ++i)
        Items << edSearchText->itemText(i);
    if (GlobalConfig())
        GlobalConfig()->WriteStrings(kSection, kSearchItems, Items);
    SaveToolbarPosition(twTools, true, kToolsWindowSection);
    // The tools window may live under a grid's form: it goes with this window.
    delete twTools;
    delete twFilterValues;
}

// Walks up the parents, starting with W itself. Resting pages are found through this form and the
// shown page through twTools. Null gives false.
bool TfrmWrapperTools::OwnsWidget(QWidget *W) const
{
    for (QWidget *P = W; P; P = P->parentWidget())
        if (P == twTools || P == twFilterValues || P == this)
            return true;
    return false;
}

// ---- preparing

void TfrmWrapperTools::Prepare(TswVSTWrapper *AWrapper)
{
    // Preparing the wrapper that is already current does nothing, so CurrentField keeps its
    // earlier value. Unprepare first if the field has to be read again.
    if (Prepared && AWrapper == CurrentWrapper)
        return;
    Unprepare();
    if (AWrapper && AWrapper->Records() && AWrapper->Tree()) {
        CurrentWrapper = AWrapper;
        CurrentVST = AWrapper->Tree();
        CurrentField = AWrapper->CurrentField();
        // Prepared means there is a grid to work on; Prepared2 means there is also a current
        // field.
        Prepared2 = CurrentField != nullptr;
        Prepared = true;
    }
    // Passing null here moves the empty entry of the list to the front, which records that no grid
    // is in use.
    WrapperListChanged(Prepared ? CurrentWrapper : nullptr, wlActivated);
}

void TfrmWrapperTools::ResetQF()
{
    if (CurrentWrapper)
        CurrentWrapper->ResetQuickFilter();
}

void TfrmWrapperTools::Unprepare()
{
    // Must come before the pointers are cleared, since it reaches the old grid through
    // CurrentWrapper. The pages are refreshed last so that they see the empty state.
    ResetQF();
    Prepared = Prepared2 = false;
    CurrentWrapper = nullptr;
    CurrentVST = nullptr;
    CurrentField = nullptr;
    RefreshPages();
}

// Unlike Prepare, this starts afresh even for the current grid, because the field depends on the
// point clicked. A point over no column still prepares the grid, with a null CurrentField and
// Prepared2 false.
void TfrmWrapperTools::PrepareByPopup(TVirtualStringTree *ATree, QPoint GlobalPos)
{
    Unprepare();
    if (ATree && GlobalWrapperTools) {
        TswVSTWrapper *W = GlobalWrapperTools->GetWrapper(ATree);
        if (W->Records()) {
            CurrentVST = ATree;
            CurrentWrapper = W;
            const QPoint P = ATree->viewport()->mapFromGlobal(GlobalPos);
            TColumnIndex Col = NoColumn;
            // The point is relative to the viewport and the header lies above it, so a negative y
            // means the header.
            if (P.y() < 0) {
                // The header: the column at that horizontal position, in display order.
                const int X = P.x() + ATree->horizontalScrollBar()->value();
                int Left = 0;
                for (TColumnIndex C : ATree->Header().Columns().GetVisibleColumns()) {
                    const int W2 = ATree->Header().Columns()[C].Width();
                    // X includes the horizontal scroll offset. With visible columns 100, 50 and 80
                    // wide, a click at 20 in a view scrolled by 100 gives X = 120, which falls in
                    // the second column (100 to 149).
                    if (X >= Left && X < Left + W2) {
                        Col = C;
                        break;
                    }
                    Left += W2;
                }
            } else {
                THitInfo Hit;
                ATree->GetHitTestInfoAt(P.x(), P.y(), true, Hit);
                Col = Hit.HitColumn;
            }
            CurrentField = Col >= 0 ? W->GetDataField(Col) : nullptr;
            Prepared2 = CurrentField != nullptr;
            Prepared = true;
        } else {
            CurrentWrapper = nullptr;
            Unprepare();
        }
    }
    WrapperListChanged(Prepared ? CurrentWrapper : nullptr, wlActivated);
}

// An action that belongs to a toolbar first makes that toolbar's grid current. For other actions
// the current grid stays as it is.
void TfrmWrapperTools::CheckCurrentWrapperByAction(TbvxAction *Sender)
{
    if (!GlobalWrapperTools)
        return;
    if (TToolBarsListItem *I = GlobalWrapperTools->FindToolBarsListItem(Sender))
        Prepare(I->CurrentWrapper());
}

// Keeps FWrappers in order of use. The list starts with one null entry, and neither adding nor
// removing accepts null, so that entry stays and front() has something to return. A null at the
// front means no grid is in use.
void TfrmWrapperTools::WrapperListChanged(TswVSTWrapper *AWrapper, TWrapperListKind AKind)
{
    switch (AKind) {
    case wlAdded:
        // A new grid joins at the end; it becomes current only when activated.
        if (AWrapper)
            FWrappers.push_back(AWrapper);
        break;
    case wlActivated: {
        // Read before the rotation below, which changes the front.
        TswVSTWrapper *Previous = FWrappers.front();
        auto It = std::find(FWrappers.begin(), FWrappers.end(), AWrapper);
        // Moves one entry to the front and keeps the order of the rest: activating C in A, B, C,
        // null gives C, A, B, null.
        if (It != FWrappers.end())
            std::rotate(FWrappers.begin(), It, It + 1);
        if (GlobalWrapperTools)
            GlobalWrapperTools->UpdateShortcuts(AWrapper);
        QWidget *Remembered = nullptr;
        // Without a grid the tools window is hidden. For a grid in another window the page is
        // hidden and shown again, because ShowPage attaches the tools window to its owner only
        // when the page is not already current. Within one window the page stays and is just
        // refreshed.
        if (FCurrentTW && AWrapper != Previous) {
            if (!AWrapper) {
                HideToolsWindow();
            } else if (Previous && Previous->Tree() && AWrapper->Tree() &&
                       Previous->Tree()->window() != AWrapper->Tree()->window()) {
                Remembered = FCurrentTW;
                HideToolsWindow();
            }
        }
        RefreshPages();
        // No focus is taken, since the user has just moved to the grid.
        if (Remembered)
            ShowPage(Remembered, false);
        break;
    }
    case wlRemoved: {
        if (!AWrapper)
            return;
        TswVSTWrapper *Previous = FWrappers.front();
        const bool WasFirst = AWrapper == Previous;
        QWidget *Remembered = nullptr;
        // The page is remembered first because hiding clears FCurrentTW. Hiding also resets the
        // quick filter, so it happens while the wrapper is still current.
        if (WasFirst) {
            Remembered = FCurrentTW;
            HideToolsWindow();
        }
        auto It = std::find(FWrappers.begin(), FWrappers.end(), AWrapper);
        if (It != FWrappers.end())
            FWrappers.erase(It);
        // Real grids go ahead of the empty entry: null, A, B becomes A, B, null.
        if (FWrappers.front() == nullptr && FWrappers.size() > 1)
            std::rotate(FWrappers.begin(), FWrappers.begin() + 1, FWrappers.end());
        // Removing a grid that was not in front changes nothing more while another grid is in use.
        // If none was in use, the code goes on and prepares the new front entry.
        if (!WasFirst && Previous)
            return;
        // The grid going away must not stay current.
        if (CurrentWrapper == AWrapper) {
            // Cleared directly and not through Unprepare, which would call the departing wrapper
            // to reset its quick filter.
            Prepared = Prepared2 = false;
            CurrentWrapper = nullptr;
            CurrentVST = nullptr;
            CurrentField = nullptr;
        }
        Prepare(FWrappers.front());
        if (FWrappers.front() && Remembered)
            ShowPage(Remembered, true);
        break;
    }
    }
}

// ---- showing pages

TbvxAction *TfrmWrapperTools::GetPageAction(QWidget *APage) const
{
    if (APage == twFields) return acFields;
    if (APage == twSort) return acSort;
    if (APage == twGroup) return acGroup;
    if (APage == twFilter) return acFilter;
    if (APage == twFormat) return acFormat;
    if (APage == twTotals) return acTotals;
    if (APage == twSearch) return acSearch;
    return nullptr;
}

// Moves APage from FResting into the tools window and sizes the window to it. If the page is
// already shown, only the refresh, the fit to the work area and the focus steps run.
void TfrmWrapperTools::ShowPage(QWidget *APage, bool AFocus)
{
    twTools->setUpdatesEnabled(false);
    try {
        if (APage != FCurrentTW) {
            // Takes out the previous page without hiding the window, so switching pages does not
            // close it.
            ResetToolsWindow(false);
            if (TbvxAction *A = GetPageAction(APage)) {
                btnTools->setText(APage->windowTitle());
                btnTools->setIcon(A->icon());
            }
            FToolsLayout->addWidget(APage, 1);
            APage->show();
            FCurrentTW = APage;
            // Height of the page button plus 4 pixels, added to the page's own heights. If H0 is
            // 30, a page with design size 300 x 400 and minimum 200 x 250 opens at 300 x 430.
            const int H0 = btnTools->sizeHint().height() + 4;
            twTools->setMinimumSize(APage->minimumWidth(), APage->minimumHeight() + H0);
            const QRect Work = QGuiApplication::primaryScreen()->availableGeometry();
            // A page that sets no maximum of its own is limited to the work area of the primary
            // screen.
            twTools->setMaximumSize(APage->maximumWidth() < QWIDGETSIZE_MAX ? APage->maximumWidth() : Work.width(),
                                    APage->maximumHeight() < QWIDGETSIZE_MAX ? APage->maximumHeight() + H0
                                                                             : Work.height());
            const QSize Design = APage->property("designSize").toSize();
            QSize S(std::max(Design.width(), APage->minimumWidth()),
                    std::max(Design.height(), APage->minimumHeight()) + H0);
            twTools->resize(S);
            // The floating window stays above the grid's form; the tools keep owning it, so a
            // form that closes first takes nothing of the tools with it.
            QWidget *Owner = Prepared && CurrentVST ? CurrentVST->window() : nullptr;
            twTools->setWindowTitle(QStringLiteral("Инструменты"));
            twTools->show();
            // Done after show(), because a widget may have no window handle until its native
            // window has been created.
            if (Owner && Owner->windowHandle() && twTools->windowHandle())
                twTools->windowHandle()->setTransientParent(Owner->windowHandle());
        }
        RefreshPages();
    } catch (...) {
        // Painting must be turned back on before the exception leaves, or the window would stay
        // frozen.
        twTools->setUpdatesEnabled(true);
        throw;
    }
    twTools->setUpdatesEnabled(true);
    twTools->update();
    FitFormToWorkArea(twTools);
    if (AFocus) {
        QWidget *F = nullptr;
        if (APage == twFields) F = vstFields;
        else if (APage == twSort) F = cmbSortBy1;
        else if (APage == twGroup) F = cmbGroupBy[0];
        else if (APage == twFilter) F = FFilter.chkActive;
        else if (APage == twFormat) F = FFormat.chkActive;
        else if (APage == twTotals) F = chkTotalsActive;
        else if (APage == twSearch) F = edSearchText;
        // If the page's first control is disabled, the window is not activated either.
        if (F && F->isEnabled()) {
            twTools->activateWindow();
            F->setFocus();
        }
        if (APage == twSearch)
            edSearchTextChange();
    }
    // An inactive window is dimmed here; eventFilter changes the opacity as activation comes and
    // goes.
    if (!twTools->isActiveWindow())
        twTools->setWindowOpacity(0.75);
}

void TfrmWrapperTools::HideToolsWindow()
{
    if (twTools)
        twTools->hide();
    ResetToolsWindow(false);
}

// AHide is false when the window is already hidden or is about to take another page. Either way
// the quick filter of the current grid ends with the page.
void TfrmWrapperTools::ResetToolsWindow(bool AHide)
{
    if (AHide && twTools)
        twTools->hide();
    ReturnPages();
    ResetQF();
}

// Makes the pages children of FResting again, so they do not depend on the life of twTools. With
// FCurrentTW null, RefreshPages does nothing until a page is shown.
void TfrmWrapperTools::ReturnPages()
{
    for (QWidget *P : FPages) {
        if (!P)
            continue;
        FToolsLayout->removeWidget(P);
        P->hide();
        P->setParent(FResting);
    }
    FCurrentTW = nullptr;
}

bool TfrmWrapperTools::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == twTools) {
        switch (Event->type()) {
        case QEvent::WindowActivate: twTools->setWindowOpacity(1.0); break;
        case QEvent::WindowDeactivate: twTools->setWindowOpacity(0.75); break;
        // The event is not consumed, so the window still closes after the pages are returned.
        case QEvent::Close: ResetToolsWindow(true); break;
        case QEvent::KeyPress: {
            auto *K = static_cast<QKeyEvent *>(Event);
            if (K->key() == Qt::Key_Escape) {
                HideToolsWindow();
                return true;
            }
            if (K->key() == Qt::Key_F3 && FCurrentTW == twSearch) {
                // Shift+F3 searches backwards.
                btnSearchNextClick(K->modifiers() & Qt::ShiftModifier);
                return true;
            }
            break;
        }
        default: break;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// Updates all seven pages, not just the visible one. FUpdatingPage stops nested calls from
// controls that change while being filled; it is cleared on an exception too, or no later refresh
// would run.
void TfrmWrapperTools::RefreshPages()
{
    if (!FCurrentTW || FUpdatingPage)
        return;
    FUpdatingPage = true;
    try {
        RefreshFieldsPage(false);
        UpdateSortPage();
        UpdateGroupPage();
        UpdateFilterPage();
        UpdateFormatPage();
        UpdateTotalsPage();
        UpdateSearchPage();
    } catch (...) {
        FUpdatingPage = false;
        throw;
    }
    FUpdatingPage = false;
}

// ---- helpers

QString TfrmWrapperTools::ColumnCaption(TColumnIndex Index) const
{
    if (!CurrentVST || !CurrentVST->Header().Columns().IsValidColumn(Index))
        return QString();
    const TVirtualTreeColumn &C = CurrentVST->Header().Columns()[Index];
    if (!C.Text.isEmpty())
        return C.Text;
    if (!C.Hint.isEmpty())
        return C.Hint;
    if (CurrentWrapper && CurrentWrapper->Records()) {
        TbuFieldList *L = CurrentWrapper->Records()->Fields();
        // The column's Tag is the index of its field in the record set, so a column with neither
        // text nor hint shows the field's name.
        if (C.Tag >= 0 && C.Tag < L->Count())
            return L->Items(int(C.Tag))->Name();
    }
    return QString();
}

QString TfrmWrapperTools::ColumnHint(TColumnIndex Index) const
{
    if (!CurrentVST || !CurrentVST->Header().Columns().IsValidColumn(Index))
        return QString();
    const QString H = CurrentVST->Header().Columns()[Index].Hint;
    // Empty when the hint would repeat the caption, which includes a column without text whose
    // caption is the hint itself.
    return H == ColumnCaption(Index) ? QString() : H;
}

QString TfrmWrapperTools::FieldCaption(TbuField *AField)
{
    if (!AField)
        return QString();
    QString S = ResolveFieldCaption(AField, vkNone, true);
    if (S.isEmpty())
        S = ResolveFieldHint(AField, vkNone, true);
    if (S.isEmpty())
        S = AField->Name();
    return S;
}

QString TfrmWrapperTools::FieldHint(TbuField *AField)
{
    if (!AField)
        return QString();
    const QString H = ResolveFieldHint(AField, vkNone, true);
    return H == FieldCaption(AField) ? QString() : H;
}

// Lists the grid's columns by caption, each entry carrying its field index as data, and selects
// AField. If AField is null or has no column, the optional first item is selected, or nothing when
// there is none.
void TfrmWrapperTools::FillFieldCombo(QComboBox *ACombo, const QString &AFirstItem, TbuField *AField)
{
    struct TEntry
    {
        QString Text;
        int Index;
    };
    std::vector<TEntry> L;
    int Wanted = kNoField;
    if (Prepared && CurrentWrapper->Records()) {
        TbuFieldList *Fields = CurrentWrapper->Records()->Fields();
        const TVirtualTreeColumns &Cols = CurrentVST->Header().Columns();
        for (int i = 0; i < Cols.Count(); ++i) {
            const int Idx = int(Cols[i].Tag);
            L.push_back({ColumnCaption(i), Idx});
            if (AField && Idx >= 0 && Idx < Fields->Count() && Fields->Items(Idx) == AField)
                Wanted = Idx;
        }
        QCollator Coll;
        Coll.setCaseSensitivity(Qt::CaseInsensitive);
        // The stable sort keeps columns with equal captions in column order.
        std::stable_sort(L.begin(), L.end(), [&](const TEntry &A, const TEntry &B) { return Coll.compare(A.Text, B.Text) < 0; });
    }
    // Inserted after sorting so that it stays on top.
    if (!AFirstItem.isEmpty())
        L.insert(L.begin(), {AFirstItem, kNoField});
    // Clearing and refilling would otherwise run the combo's change handlers as if the user had
    // chosen something.
    const QSignalBlocker B(ACombo);
    ACombo->clear();
    int Sel = -1;
    for (size_t i = 0; i < L.size(); ++i) {
        ACombo->addItem(L[i].Text, L[i].Index);
        if (L[i].Index == Wanted)
            Sel = int(i);
    }
    ACombo->setCurrentIndex(Sel);
}

void TfrmWrapperTools::FillFieldComboByIndex(QComboBox *ACombo, const QString &AFirstItem, TbuFieldList *AList, int AIndex)
{
    FillFieldCombo(ACombo, AFirstItem, AList && AIndex < AList->Count() ? AList->Items(AIndex) : nullptr);
}

// Reverses FillFieldCombo: reads the stored index back and gives null for no selection, the first
// item or an index out of range. With 5 fields, 4 gives the last one and kNoField gives null.
TbuField *TfrmWrapperTools::ComboField(QComboBox *ACombo) const
{
    if (!Prepared || ACombo->currentIndex() < 0)
        return nullptr;
    const int Idx = ACombo->currentData().toInt();
    TbuFieldList *Fields = CurrentWrapper->Records()->Fields();
    return Idx >= 0 && Idx < Fields->Count() ? Fields->Items(Idx) : nullptr;
}

QString TfrmWrapperTools::ResGet(const QString &StringID, const QString &DefaultValue) const
{
    return TbvxResStrings::Get(objectName(), StringID, DefaultValue);
}

void TfrmWrapperTools::FormLocalize()
{
    const auto Texts = [this](const char *Key, const QString &OffC, const QString &OffH, const QString &OnC,
                              const QString &OnH) {
        const QString K = QString::fromLatin1(Key);
        // The values must follow the member order of TOnOffTexts. For "Filter" the keys are
        // FilterOff.c, FilterOff.h, FilterOn.c and FilterOn.h.
        return TOnOffTexts{ResGet(K + QStringLiteral("Off.c"), OffC), ResGet(K + QStringLiteral("Off.h"), OffH),
                           ResGet(K + QStringLiteral("On.c"), OnC), ResGet(K + QStringLiteral("On.h"), OnH)};
    };
    FFilterTexts = Texts("Filter", QStringLiteral("Выключить фильтр"), QStringLiteral("Выключить фильтр"),
                         QStringLiteral("Включить фильтр"), QStringLiteral("Включить фильтр"));
    FFormatTexts = Texts("Format", QStringLiteral("Выключить усл. форматирование"),
                         QStringLiteral("Выключить условное форматирование"),
                         QStringLiteral("Включить усл. форматирование"),
                         QStringLiteral("Включить условное форматирование"));
    FTotalsTexts = Texts("Totals", QStringLiteral("Выключить итоги"), QStringLiteral("Выключить итоги"),
                         QStringLiteral("Включить итоги"), QStringLiteral("Включить итоги"));
    for (auto [A, T] : {std::pair{acFilterOnOff, &FFilterTexts}, std::pair{acFormatOnOff, &FFormatTexts},
                        std::pair{acTotalsOnOff, &FTotalsTexts}}) {
        // The text names what a click will do, so a checked command shows its "off" wording.
        A->setText(A->isChecked() ? T->OffC : T->OnC);
        A->setToolTip(A->isChecked() ? T->OffH : T->OnH);
    }
    if (FCurrentTW)
        btnTools->setText(FCurrentTW->windowTitle());
    RefreshPages();
}

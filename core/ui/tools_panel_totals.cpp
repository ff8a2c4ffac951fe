// The totals and search pages of the tools window, and what its export, print and copy
// commands do.

#include "ui/tools_panel.h"

#include "ui/aggr_list.h"
#include "ui/field_conditions.h"
#include "ui/html_print_preview.h"
#include "ui/progress_form.h"
#include "ui/record_set_clipboard.h"
#include "ui/ui_texts.h"
#include "ui/vst_wrapper.h"
#include "ui/xlsx_export.h"

#include "base/progress_manager.h"
#include "base/wait_cursor.h"
#include "containers/captions.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

// ---- search

TToolsTextMatcher::TToolsTextMatcher(const QString &Text, TQuickFilterOptions Options)
    : FText(Text), FStrict(Options & qfoStrict), FCase(Options & qfoCaseSensitivity)
{
    // The search text is folded to upper case once here, and Matches folds each cell the same way,
    // so a search without case compares upper case with upper case.
    if (!FCase)
        FText = FText.toUpper();
    // A strict search takes the text literally, so "*", "?" and spaces get no special meaning
    // there and FWords stays empty.
    if (!FStrict) {
        FMask = FText.contains(u'*') || FText.contains(u'?');
        // A mask takes precedence over words: "ab* cd" stays one mask, while "red box" becomes the
        // words RED and BOX. A text of spaces alone gives no words, and Matches then looks for it
        // as a plain substring.
        if (!FMask && FText.contains(u' '))
            FWords = FText.split(u' ', Qt::SkipEmptyParts);
    }
}

// Tries the modes in a fixed order: whole string, mask, all words, substring. With an empty text
// the last one would accept every cell that isn't blank, which is why btnSearchNextClick doesn't
// search for an empty text.
bool TToolsTextMatcher::Matches(const QString &Cell) const
{
    // Empty cells and cells holding a single space are rejected before any mode is tried, so not
    // even a mask such as "*" finds them.
    if (Cell.isEmpty() || Cell == QLatin1String(" "))
        return false;
    const QString C = FCase ? Cell : Cell.toUpper();
    if (FStrict)
        return C == FText;
    if (FMask)
        return WildcardMatch(FText, C);
    if (!FWords.isEmpty()) {
        // Every word must occur, but in any order and also inside longer words: "red box" without
        // case accepts "Boxes, red", because BOXES, RED contains both RED and BOX.
        for (const QString &W : FWords)
            if (!C.contains(W))
                return false;
        return true;
    }
    return C.contains(FText);
}

// Walks the tree once round from the focused node, in the given direction, and returns the first
// shown node with a matching cell, or null. A negative Column means all visible columns.
// FoundColumn may be null and is written only when a node is found, so the caller has to preset
// it.
PVirtualNode ToolsFindNode(TVirtualStringTree *Tree, const TToolsTextMatcher &M, TColumnIndex Column, bool Forward,
                           TColumnIndex *FoundColumn)
{
    if (!Tree)
        return nullptr;
    // A node counts as hidden when a filter hid it or one of its parents.
    const auto Hidden = [Tree](PVirtualNode N) {
        // The parents have to be checked as well, because a child keeps its own vsVisible flag
        // when only its parent is hidden.
        for (PVirtualNode P = N; P; P = Tree->NodeParent(P))
            if (!P->Has(vsVisible))
                return true;
        return false;
    };
    const auto Step = [&](PVirtualNode N) { return Forward ? Tree->GetNextNoInit(N) : Tree->GetPreviousNoInit(N); };
    const auto Wrap = [&] { return Forward ? Tree->GetFirstNoInit() : Tree->GetLastNoInit(); };
    PVirtualNode Start = Tree->FocusedNode();
    // A hidden focused node can't serve as the starting point, so the start moves against the
    // search direction to the nearest shown node. Going forward from hidden row 5 with row 4
    // hidden and row 3 shown, the start is row 3 and the first candidate is still row 6.
    if (Start && Hidden(Start)) {
        PVirtualNode S = Start;
        do
            S = Forward ? Tree->GetPreviousNoInit(S) : Tree->GetNextNoInit(S);
        while (S && Hidden(S));
        Start = S;
    }
    // Reached with no focused node, or when no shown node lies behind a hidden one. Starting at
    // the far end makes the walk wrap at once, so a forward search begins with the first shown
    // node.
    if (!Start) {
        Start = Forward ? Tree->GetLastNoInit() : Tree->GetFirstNoInit();
        while (Start && Hidden(Start))
            Start = Forward ? Tree->GetPreviousNoInit(Start) : Tree->GetNextNoInit(Start);
    }
    // No start by now means that the tree is empty or that all its nodes are hidden.
    if (!Start)
        return nullptr;
    const std::vector<TColumnIndex> Cols = Column >= 0 ? std::vector<TColumnIndex>{Column}
                                                        : Tree->Header().Columns().GetVisibleColumns();
    PVirtualNode N = Start;
    for (;;) {
        N = Step(N);
        if (!N)
            N = Wrap();
        // Coming back to Start ends the loop. This test has to stay ahead of the Hidden one, whose
        // continue would skip it. The start node's own cells aren't tested, so repeating a search
        // moves on from the row found last.
        if (!N || N == Start)
            return nullptr;
        if (Hidden(N))
            continue;
        // Columns are tried in list order, so when several cells of a row match, the first of them
        // is reported.
        for (TColumnIndex C : Cols)
            if (M.Matches(Tree->Text(N, C))) {
                if (FoundColumn)
                    *FoundColumn = C;
                return N;
            }
    }
}

// ---- printing

QString GridPageHtml(TVirtualStringTree *Tree, const QString &Caption, quint32 FirstRow, quint32 Rows)
{
    // Header cells and row cells both loop over this one list, which keeps each value under its
    // own caption.
    const std::vector<TColumnIndex> Cols = Tree->Header().Columns().GetVisibleColumns();
    QString H;
    // Only a guess at the size, about 24 characters a cell plus the frame, to save reallocations
    // while the string grows. Longer texts still fit, as the string grows by itself.
    H.reserve(int(Rows) * int(Cols.size()) * 24 + 256);
    H += QStringLiteral("<html><body><h3>") + Caption.toHtmlEscaped() +
         QStringLiteral("</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\"><tr>");
    for (TColumnIndex C : Cols)
        H += QStringLiteral("<th>") + Tree->Header().Columns()[C].Text.toHtmlEscaped() + QStringLiteral("</th>");
    H += QStringLiteral("</tr>");
    // Cuts the last page short: with 45 rows, FirstRow 40 and Rows 20, End is 45 and five rows are
    // written. With no rows at all the table has just its header.
    const quint32 End = std::min(Tree->RowCount(), FirstRow + Rows);
    for (quint32 r = FirstRow; r < End; ++r) {
        PVirtualNode N = Tree->RowNode(r);
        H += QStringLiteral("<tr>");
        // Cell text is escaped so that "a<b" prints as typed instead of being read as a tag.
        for (TColumnIndex C : Cols)
            H += QStringLiteral("<td>") + Tree->Text(N, C).toHtmlEscaped() + QStringLiteral("</td>");
        H += QStringLiteral("</tr>");
    }
    H += QStringLiteral("</table></body></html>");
    return H;
}

// Prints the rows in slices of RowsPerPage, each laid out as a document of its own, so caption and
// column headers repeat on every page. 45 rows at 20 a page give First = 0, 20 and 40, three
// pages. RowsPerPage must be above zero, since First advances by it.
void PrintGridPages(TVirtualStringTree *Tree, const QString &Caption, QPrinter *Printer, quint32 RowsPerPage)
{
    QPainter P(Printer);
    const QRectF Page = Printer->pageLayout().paintRectPixels(Printer->resolution());
    const quint32 Total = Tree->RowCount();
    // The second condition lets an empty grid in once, so it still prints a page with caption and
    // headers; the break at the end of the body then leaves the loop.
    for (quint32 First = 0; First < Total || First == 0; First += RowsPerPage) {
        // The painter already starts on a first page, so a new one is asked for only from the
        // second slice on.
        if (First > 0)
            Printer->newPage();
        QTextDocument D;
        D.setPageSize(Page.size());
        D.setHtml(GridPageHtml(Tree, Caption, First, RowsPerPage));
        D.drawContents(&P);
        if (Total == 0)
            break;
    }
}

// ---- totals page

void TfrmWrapperTools::CreateTotalsPage()
{
    twTotals = MakeToolPage("twTotals", QStringLiteral("Итоги"), 532, 240, 532, 160);
    auto *L = new QGridLayout(twTotals);
    chkTotalsActive = new QCheckBox(QStringLiteral("Включить"), twTotals);
    chkTotalsActive->setObjectName(QStringLiteral("chkTotalsActive"));
    // clicked comes only from the user, not from setChecked, so a refresh of the page doesn't
    // write back to the list.
    connect(chkTotalsActive, &QCheckBox::clicked, this, [this](bool On) {
        if (CurrentWrapper)
            CurrentWrapper->AggrList()->SetEnabled(On);
    });
    vstTotals = new TVirtualStringTree(twTotals);
    vstTotals->setObjectName(QStringLiteral("vstTotals"));
    vstTotals->SetMiscOptions(vstTotals->MiscOptions() | toCheckSupport);
    vstTotals->SetPaintOptions(vstTotals->PaintOptions() & ~(toShowRoot | toShowTreeLines | toShowButtons));
    vstTotals->SetSelectionOptions(toFullRowSelect);
    vstTotals->Header().Columns().Add().SetText(QStringLiteral("Столбец"));
    vstTotals->Header().Columns().Add().SetText(QStringLiteral("Функция"));
    vstTotals->Header().Columns()[0].SetWidth(250);
    vstTotals->Header().SetAutoSizeIndex(1);
    vstTotals->Header().SetOptions(vstTotals->Header().Options() | hoVisible | hoAutoResize);
    // The tree keeps no data of its own: a node's index is the position of its item in AggrList.
    // The handlers check that index against Count, because tree and list can differ for a moment
    // while items are added or deleted.
    vstTotals->OnGetText = [this](PVirtualNode N, TColumnIndex Col, TVSTTextType, QString &Text) {
        if (!Prepared || int(N->Index) >= CurrentWrapper->AggrList()->Count())
            return;
        TAggrItem *I = CurrentWrapper->AggrList()->Items(int(N->Index));
        // An item whose field can't be resolved shows its stored field name instead of a caption,
        // so the row stays recognisable and can be deleted.
        Text = Col == 0 ? (I->Field() ? FieldCaption(I->Field()) : I->FieldName())
                        : QString::fromUtf16(AggrFuncCaptions[I->AggrFunc()]);
    };
    vstTotals->OnGetHint = [this](PVirtualNode N, TColumnIndex Col, TVTTooltipLineBreakStyle &, QString &Text) {
        if (Prepared && Col == 0 && int(N->Index) < CurrentWrapper->AggrList()->Count())
            if (TbuField *F = CurrentWrapper->AggrList()->Items(int(N->Index))->Field())
                Text = FieldHint(F);
    };
    vstTotals->OnChecked = [this](PVirtualNode N) {
        if (Prepared && int(N->Index) < CurrentWrapper->AggrList()->Count())
            CurrentWrapper->AggrList()->Items(int(N->Index))->SetEnabled(IsChecked(vstTotals->CheckState(N)));
    };
    vstTotals->OnDblClick = [this] { vstTotalsDblClick(); };
    HookList(vstTotals);
    cmbTotalBy = new QComboBox(twTotals);
    cmbTotalBy->setObjectName(QStringLiteral("cmbTotalBy"));
    cmbTotalBy->setMaxVisibleItems(16);
    cmbTotalFunc = new QComboBox(twTotals);
    cmbTotalFunc->setObjectName(QStringLiteral("cmbTotalFunc"));
    // Makes a button that calls the given member function. F is captured by value, because the
    // click comes long after this function has returned.
    const auto Btn = [this](const char *Name, const QString &Caption, void (TfrmWrapperTools::*F)()) {
        auto *B = new QPushButton(Caption, twTotals);
        B->setObjectName(QString::fromLatin1(Name));
        connect(B, &QPushButton::clicked, this, [this, F] { (this->*F)(); });
        return B;
    };
    btnTotalAdd = Btn("btnTotalAdd", QStringLiteral("Добавить"), &TfrmWrapperTools::btnTotalAddClick);
    btnTotalReplace = Btn("btnTotalReplace", QStringLiteral("Заменить"), &TfrmWrapperTools::btnTotalReplaceClick);
    btnTotalDelete = Btn("btnTotalDelete", QStringLiteral("Удалить"), &TfrmWrapperTools::btnTotalDeleteClick);
    btnTotalReset = Btn("btnTotalReset", QStringLiteral("Сбросить"), &TfrmWrapperTools::btnTotalResetClick);
    btnTotalCalc = new QPushButton(QStringLiteral("Посчитать итоги..."), twTotals);
    btnTotalCalc->setObjectName(QStringLiteral("btnTotalCalc"));
    connect(btnTotalCalc, &QPushButton::clicked, this, [this] { acTotalsCalc->Execute(); });
    L->addWidget(chkTotalsActive, 0, 0, 1, 3);
    L->addWidget(vstTotals, 1, 0, 1, 3);
    L->setRowStretch(1, 1);
    L->addWidget(cmbTotalBy, 2, 0);
    L->addWidget(cmbTotalFunc, 2, 1);
    L->addWidget(btnTotalCalc, 2, 2);
    auto *B = new QHBoxLayout;
    for (QPushButton *P : {btnTotalAdd, btnTotalReplace, btnTotalDelete, btnTotalReset})
        B->addWidget(P);
    B->addStretch();
    B->addWidget(MakeCloseButton(twTotals, "btnTotalsHide", this));
    L->addLayout(B, 3, 0, 1, 3);
}

// Rebuilds the tree from AggrList and puts the focus back by position. It does nothing unless the
// totals page is the current one.
void TfrmWrapperTools::UpdateTotalsPage()
{
    if (FCurrentTW != twTotals)
        return;
    // Filled once, in the order of AggrFuncCaptions. Add, replace and double click convert
    // directly between combo index and TAggrFunction, so this order must stay that of the enum.
    if (cmbTotalFunc->count() == 0)
        for (int i = 0; i < 5; ++i)
            cmbTotalFunc->addItem(QString::fromUtf16(AggrFuncCaptions[i]));
    const QSignalBlocker B(chkTotalsActive);
    // Remembered as a number, because SetRootNodeCount(0) below frees the nodes and a kept pointer
    // would dangle.
    const int Focused = vstTotals->FocusedNode() ? int(vstTotals->FocusedNode()->Index) : -1;
    vstTotals->BeginUpdate();
    vstTotals->SetRootNodeCount(0);
    TAggrItem *Item = nullptr;
    if (Prepared) {
        TAggrList *L = CurrentWrapper->AggrList();
        vstTotals->SetRootNodeCount(quint32(L->Count()));
        for (PVirtualNode N = vstTotals->GetFirstChildNoInit(nullptr); N; N = vstTotals->GetNextSibling(N)) {
            vstTotals->SetCheckType(N, ctCheckBox);
            N->CheckState = quint8(L->Items(int(N->Index))->Enabled() ? csCheckedNormal : csUncheckedNormal);
            // If the list has become shorter than the remembered position, no node matches:
            // nothing gets the focus and Item stays null. btnTotalDeleteClick moves the focus
            // beforehand for this reason.
            if (int(N->Index) == Focused) {
                vstTotals->SetFocusedNode(N);
                Item = L->Items(int(N->Index));
            }
        }
        chkTotalsActive->setChecked(L->Enabled());
    } else {
        chkTotalsActive->setChecked(false);
    }
    vstTotals->EndUpdate();
    vstTotals->Invalidate();
    FillFieldCombo(cmbTotalBy, QString(), Item ? Item->Field() : nullptr);
    for (QWidget *W : std::initializer_list<QWidget *>{chkTotalsActive, vstTotals, cmbTotalBy, cmbTotalFunc, btnTotalReplace,
                                                       btnTotalAdd, btnTotalDelete, btnTotalReset, btnTotalCalc})
        W->setEnabled(Prepared);
}

// Copies the focused total into the two combos, where it can be changed and then written back with
// btnTotalReplaceClick.
void TfrmWrapperTools::vstTotalsDblClick()
{
    PVirtualNode N = vstTotals->FocusedNode();
    if (!Prepared || !N || int(N->Index) >= CurrentWrapper->AggrList()->Count())
        return;
    TAggrItem *I = CurrentWrapper->AggrList()->Items(int(N->Index));
    FillFieldCombo(cmbTotalBy, QString(), I->Field());
    cmbTotalFunc->setCurrentIndex(int(I->AggrFunc()));
}

void TfrmWrapperTools::btnTotalAddClick()
{
    TbuField *F = ComboField(cmbTotalBy);
    if (!Prepared || !F || cmbTotalFunc->currentIndex() < 0) {
        QApplication::beep();
        return;
    }
    TAggrList *L = CurrentWrapper->AggrList();
    std::unique_ptr<TFieldListItem> New = TAggrItem::Create();
    auto *I = static_cast<TAggrItem *>(New.get());
    I->SetEnabled(true);
    I->SetFieldName(F->Name());
    I->SetAggrFunc(TAggrFunction(cmbTotalFunc->currentIndex()));
    // Taken before the addition: the new item goes to the end, so the old count is its position.
    // With three totals it becomes item 3.
    const int Index = L->Count();
    try {
        L->Add(std::move(New));
    } catch (...) {
        // Add may throw after the item is already in the list. Only then is the count above Index,
        // and the half-added item is taken out again before the error goes on to the caller.
        if (Index < L->Count())
            L->Delete(Index);
        throw;
    }
    // Moves focus and selection to the new row, found by its position.
    for (PVirtualNode N = vstTotals->GetFirstChildNoInit(nullptr); N; N = vstTotals->GetNextSibling(N))
        if (int(N->Index) == Index) {
            vstTotals->ClearSelection();
            vstTotals->SetFocusedNode(N);
            vstTotals->SetSelected(N, true);
        }
}

void TfrmWrapperTools::btnTotalReplaceClick()
{
    TbuField *F = ComboField(cmbTotalBy);
    PVirtualNode N = vstTotals->FocusedNode();
    if (!Prepared || !N || !F || cmbTotalFunc->currentIndex() < 0 || int(N->Index) >= CurrentWrapper->AggrList()->Count()) {
        QApplication::beep();
        return;
    }
    TAggrItem *I = CurrentWrapper->AggrList()->Items(int(N->Index));
    // The update bracket joins both changes, so that field and function change as one step. The
    // item's enabled state is left as it was.
    I->BeginUpdate();
    I->SetFieldName(F->Name());
    I->SetAggrFunc(TAggrFunction(cmbTotalFunc->currentIndex()));
    I->EndUpdate();
    vstTotals->InvalidateNode(N);
}

void TfrmWrapperTools::btnTotalDeleteClick()
{
    PVirtualNode N = vstTotals->FocusedNode();
    if (!Prepared || !N || int(N->Index) >= CurrentWrapper->AggrList()->Count()) {
        QApplication::beep();
        return;
    }
    const int Index = int(N->Index);
    // Since the page restores the focus by position, deleting the last row would lose it. With
    // three rows and the focus on index 2, it moves to index 1 first. When another row is deleted,
    // the next one slides into its position and takes over the focus, so nothing needs to be done.
    if (Index == int(vstTotals->RootNodeCount()) - 1 && Index > 0) {
        PVirtualNode Prev = vstTotals->GetPreviousSibling(N);
        vstTotals->ClearSelection();
        vstTotals->SetFocusedNode(Prev);
        vstTotals->SetSelected(Prev, true);
    }
    CurrentWrapper->AggrList()->Delete(Index);
}

void TfrmWrapperTools::btnTotalResetClick()
{
    // Asks for confirmation first, but only when there is a prepared grid. The focus returns to
    // the button whether or not the user agreed.
    if (Prepared && ConfirmDeleteName(this, QStringLiteral("все итоги")))
        CurrentWrapper->AggrList()->Reset();
    if (btnTotalReset->isEnabled())
        btnTotalReset->setFocus();
}

// ---- search page

void TfrmWrapperTools::CreateSearchPage()
{
    twSearch = MakeToolPage("twSearch", QStringLiteral("Поиск"), 324, 154, 324, 154, 154);
    auto *L = new QGridLayout(twSearch);
    edSearchText = new QComboBox(twSearch);
    edSearchText->setObjectName(QStringLiteral("edSearchText"));
    edSearchText->setEditable(true);
    edSearchText->setMaxVisibleItems(16);
    // Keeps Qt from adding typed texts by itself; UpdateSearchHistory alone decides what enters
    // the list and in which order.
    edSearchText->setInsertPolicy(QComboBox::NoInsert);
    cmbSearchBy = new QComboBox(twSearch);
    cmbSearchBy->setObjectName(QStringLiteral("cmbSearchBy"));
    chkSearchStrict = new QCheckBox(QStringLiteral("Только строку целиком"), twSearch);
    chkSearchCase = new QCheckBox(QStringLiteral("С учётом регистра"), twSearch);
    chkSearchDown = new QCheckBox(QStringLiteral("Вниз"), twSearch);
    chkSearchDown->setChecked(true);
    chkSearchFilter = new QCheckBox(QStringLiteral("Фильтровать результат"), twSearch);
    btnSearchNext = new QPushButton(QStringLiteral("Найти далее"), twSearch);
    btnSearchNext->setObjectName(QStringLiteral("btnSearchNext"));
    btnResetSearch = new QPushButton(QStringLiteral("Сбросить"), twSearch);
    btnResetSearch->setObjectName(QStringLiteral("btnResetSearch"));
    L->addWidget(new QLabel(QStringLiteral("Найти:"), twSearch), 0, 0);
    L->addWidget(edSearchText, 0, 1, 1, 2);
    L->addWidget(new QLabel(QStringLiteral("В столбце:"), twSearch), 1, 0);
    L->addWidget(cmbSearchBy, 1, 1, 1, 2);
    L->addWidget(chkSearchStrict, 2, 0, 1, 2);
    L->addWidget(chkSearchDown, 2, 2);
    L->addWidget(chkSearchCase, 3, 0, 1, 2);
    L->addWidget(chkSearchFilter, 3, 2);
    auto *B = new QHBoxLayout;
    B->addWidget(btnSearchNext);
    B->addWidget(btnResetSearch);
    B->addStretch();
    B->addWidget(MakeCloseButton(twSearch, "btnSearchHide", this));
    L->addLayout(B, 4, 0, 1, 3);
    connect(edSearchText, &QComboBox::editTextChanged, this, [this] { edSearchTextChange(); });
    // activated fires only on a choice by the user, so refilling the combo in UpdateSearchPage
    // doesn't run the filter again.
    connect(cmbSearchBy, &QComboBox::activated, this, [this] { edSearchTextChange(); });
    // chkSearchDown is left out because the direction matters only to the next search and not to
    // the filter.
    for (QCheckBox *C : {chkSearchStrict, chkSearchCase, chkSearchFilter})
        connect(C, &QCheckBox::clicked, this, [this] { edSearchTextChange(); });
    connect(btnSearchNext, &QPushButton::clicked, this,
            [this] { btnSearchNextClick(QApplication::keyboardModifiers() & Qt::ShiftModifier); });
    connect(btnResetSearch, &QPushButton::clicked, this, [this] { btnResetSearchClick(); });
    // Enter in the text searches; its character goes nowhere else.
    connect(edSearchText->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { btnSearchNextClick(QApplication::keyboardModifiers() & Qt::ShiftModifier); });
}

void TfrmWrapperTools::UpdateSearchPage()
{
    if (FCurrentTW != twSearch)
        return;
    // Item 0 stands for all columns, so only an index of 1 or more names a field. The chosen field
    // is passed on to keep it selected after the refill.
    TbuField *Keep = cmbSearchBy->currentIndex() >= 1 && Prepared ? ComboField(cmbSearchBy) : nullptr;
    FillFieldCombo(cmbSearchBy, QStringLiteral("( все )"), Keep);
}

// Brings the quick filter in line with the page: with the filter box checked, the text, column and
// options are applied, otherwise the filter is reset. NoColumn stands for a search without a
// particular column.
void TfrmWrapperTools::edSearchTextChange()
{
    if (!CurrentWrapper)
        return;
    TbuField *F = cmbSearchBy->currentIndex() >= 1 ? ComboField(cmbSearchBy) : nullptr;
    const TColumnIndex Col = F ? CurrentWrapper->GetColumn(F) : NoColumn;
    const TQuickFilterOptions O = (chkSearchStrict->isChecked() ? qfoStrict : 0) |
                                  (chkSearchCase->isChecked() ? qfoCaseSensitivity : 0);
    if (chkSearchFilter->isChecked()) {
        CurrentWrapper->QuickFilter()->SetParams(edSearchText->currentText(), Col, O);
    } else {
        ResetQF();
    }
}

// Keeps the last 16 search texts, newest first. Texts under four characters aren't kept: "abc" is
// dropped, "abcd" is stored.
void TfrmWrapperTools::UpdateSearchHistory(const QString &Text)
{
    if (Text.size() < 4)
        return;
    // Removing and inserting items can change the edit text, and each change would otherwise run
    // edSearchTextChange with a passing value.
    const QSignalBlocker B(edSearchText);
    int Found = -1;
    for (int i = 0; i < edSearchText->count() && Found < 0; ++i)
        if (edSearchText->itemText(i).compare(Text, Qt::CaseInsensitive) == 0)
            Found = i;
    if (Found >= 0)
        edSearchText->removeItem(Found);
    edSearchText->insertItem(0, Text);
    while (edSearchText->count() > 16)
        edSearchText->removeItem(edSearchText->count() - 1);
    edSearchText->setCurrentIndex(0);
    edSearchText->setEditText(Text);
}

// Runs one search step: stores the text, applies the filter, then looks for the next match and
// selects it. Both the button and Enter come here, with Shift passed as Backwards.
void TfrmWrapperTools::btnSearchNextClick(bool Backwards)
{
    // Read before the history is touched, so that all the steps below work with the same text.
    const QString Text = edSearchText->currentText();
    UpdateSearchHistory(Text);
    ShowPage(twSearch, Text.isEmpty());
    // The filter has to be applied before the walk, because ToolsFindNode skips the nodes it
    // hides.
    edSearchTextChange();
    PVirtualNode Node = nullptr;
    TColumnIndex FoundCol = NoColumn;
    if (!Text.isEmpty() && CurrentWrapper && CurrentWrapper->Records() && CurrentWrapper->Records()->RecordCount() > 0) {
        TWaitCursorGuard Wait;
        // Shift reverses whatever the box says: with it checked, Shift searches upwards; with it
        // unchecked, Shift searches downwards.
        const bool Forward = chkSearchDown->isChecked() != Backwards;
        TbuField *F = cmbSearchBy->currentIndex() >= 1 ? ComboField(cmbSearchBy) : nullptr;
        const TColumnIndex Col = F ? CurrentWrapper->GetColumn(F) : NoColumn;
        const TToolsTextMatcher M(Text, (chkSearchStrict->isChecked() ? qfoStrict : 0) |
                                            (chkSearchCase->isChecked() ? qfoCaseSensitivity : 0));
        Node = ToolsFindNode(CurrentVST, M, Col, Forward, &FoundCol);
    }
    if (Node) {
        CurrentWrapper->SelectNode(Node);
        CurrentWrapper->SelectColumn(FoundCol);
    } else {
        ShowPage(twSearch, true);
        QApplication::beep();
    }
}

void TfrmWrapperTools::btnResetSearchClick()
{
    edSearchText->setEditText(QString());
    if (cmbSearchBy->count() > 0)
        cmbSearchBy->setCurrentIndex(0);
    chkSearchStrict->setChecked(false);
    chkSearchCase->setChecked(false);
    chkSearchDown->setChecked(true);
    // Called explicitly because setChecked and setCurrentIndex raise neither clicked nor
    // activated, so those changes alone wouldn't update the filter. The filter box itself keeps
    // its state.
    ResetQF();
}

// ---- export, print and copy

void TfrmWrapperTools::acExportExecute(TbvxAction *Sender)
{
    // Has to come first in each of these commands: Prepared, CurrentWrapper and CurrentVST are
    // read only after it has settled which grid the action is meant for.
    CheckCurrentWrapperByAction(Sender);
    if (!Prepared || CurrentWrapper->Records()->RecordCount() == 0)
        return;
    // The filtered set belongs to this function and is freed when it ends, so the hook gets a
    // borrowed pointer that is valid only during its call. Without a hook nothing happens.
    std::unique_ptr<TbuRecordSet> Records = CurrentWrapper->GetFilteredRecords();
    if (ShowExportContainerHook)
        ShowExportContainerHook(Records.get(), ResolveContainerCaption(CurrentWrapper->Records()->Container(), vkNone));
}

void TfrmWrapperTools::acExportToExcelExecute(TbvxAction *Sender)
{
    CheckCurrentWrapperByAction(Sender);
    if (!Prepared)
        return;
    // Held in a local and captured by value, so the export stays with this grid even if
    // CurrentWrapper changes while the progress runs.
    TswVSTWrapper *W = CurrentWrapper;
    // Where it goes is asked before the progress starts, and told after it.
    const QString Name = AskExcelFile(CurrentVST, ResolveContainerCaption(W->Records()->Container(), vkNone));
    if (Name.isEmpty())
        return;
    // A cancel or a failure the progress reports ends the export without a word more.
    bool Finished = false, Written = false;
    // The two flags are captured by reference, so the work has to be over when ExecuteWithProgress
    // returns. Finished with Written false means the export ran to its end without writing the
    // file, and the user is told so; on a cancel or another exception Finished stays false.
    ExecuteWithProgress(CurrentVST, acExportToExcel->text(), [W, Name, &Finished, &Written](TfrmProgress *Form, qint32 &Result) {
        try {
            Written = ExportWrapperToExcelFile(W, Name, Form);
            Finished = true;
            Result = Written ? 1 : 0;
        } catch (const EProgressCancelled &) {
        }
    });
    if (Finished)
        TellExcelFile(CurrentVST, Name, Written);
}

void TfrmWrapperTools::acPrintExecute(TbvxAction *Sender)
{
    CheckCurrentWrapperByAction(Sender);
    if (!Prepared)
        return;
    TVirtualStringTree *T = CurrentVST;
    // What the grid shows: its visible columns and the rows its filters and groups leave.
    QString Html;
    {
        // The inner block ends the wait cursor before PrintHtmlText is called, so it covers only
        // the building of the HTML.
        TWaitCursorGuard Wait;
        Html = T->ContentToHTML(tstVisible, ResolveContainerCaption(CurrentWrapper->Records()->Container(), vkNone));
    }
    PrintHtmlText(T->window(), Html, true, true);
}

void TfrmWrapperTools::acCopyCellExecute(TbvxAction *Sender)
{
    CheckCurrentWrapperByAction(Sender);
    if (!Prepared || !CurrentWrapper->CurrentField() || !CurrentVST->FocusedNode())
        return;
    // Takes the text as the tree gives it for the focused cell, not the raw field value.
    QApplication::clipboard()->setText(CurrentVST->Text(CurrentVST->FocusedNode(), CurrentVST->FocusedColumn()));
}

void TfrmWrapperTools::acCopyRowExecute(TbvxAction *Sender)
{
    CheckCurrentWrapperByAction(Sender);
    if (!Prepared || CurrentWrapper->Records()->RecordCount() == 0)
        return;
    // Without a current record the condition is false and the clipboard keeps its old content.
    if (TbuRecord R = CurrentWrapper->CurrentRecord())
        CopyRecordToClipboard(CurrentWrapper->Records(), R, {});
}

void TfrmWrapperTools::acCopyColumnExecute(TbvxAction *Sender)
{
    CheckCurrentWrapperByAction(Sender);
    if (!Prepared || CurrentWrapper->Records()->RecordCount() == 0)
        return;
    TWaitCursorGuard Wait;
    CopyColumnToClipboard(CurrentWrapper->Records(), CurrentWrapper->CurrentField(), rcoNoQuotes);
}

void TfrmWrapperTools::acCopyAllExecute(TbvxAction *Sender)
{
    CheckCurrentWrapperByAction(Sender);
    if (!Prepared || CurrentWrapper->Records()->RecordCount() == 0)
        return;
    TWaitCursorGuard Wait;
    // Passes Records() itself, where acExportExecute passes the set from GetFilteredRecords.
    CopyAllToClipboard(CurrentWrapper->Records(), rcoFieldNames);
}

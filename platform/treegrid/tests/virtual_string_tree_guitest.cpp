/*
 * Drives a TVirtualStringTree with Qt mouse, key and text events and checks what its owner can
 * observe: focus, selection, events, node order and drawn geometry. A fresh tree is built for each
 * test, filled through Add or Flat, and shown before input is sent to it. Nodes are identified by
 * the number in their data, which V reads back, so expectations compare plain numbers. Tests that
 * need an owner's behaviour install their own handlers on the tree, which replace those from
 * SetUp.
 */
#include "treegrid/virtual_string_tree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

struct Row
{
    int Value;
};

// A flat or two-level list of numbered rows with texts "row N".
class Grid : public ::testing::Test
{
protected:
    std::unique_ptr<TVirtualStringTree> T;
    // Indexed by a row's Value, not by its position. Values past the end fall back to "row N", so
    // a test that doesn't care about texts leaves this empty.
    std::vector<QString> Texts;
    // Counted by the OnChange handler from SetUp; a test that assigns its own OnChange stops the
    // count.
    int Changes = 0;

    void SetUp() override
    {
        T = std::make_unique<TVirtualStringTree>();
        // The size must be known before nodes are added, because Add writes a Row into the data of
        // each new node.
        T->SetNodeDataSize(sizeof(Row));
        T->resize(300, 200);
        T->Header().Columns().Add().SetText(QStringLiteral("Name"));
        // Tests rely on this width: x = 40 and 60 fall in column 0, while 180 and 200 fall in
        // column 1, which starts at 150.
        T->Header().Columns()[0].SetWidth(150);
        T->Header().Columns().Add().SetText(QStringLiteral("Value"));
        T->OnGetText = [this](PVirtualNode N, TColumnIndex C, TVSTTextType, QString &S) {
            const int V = T->GetNodeData<Row>(N)->Value;
            // Column 1 shows the number itself. With three Texts, value 1 in column 0 gives
            // Texts[1] and value 10 gives "row 10".
            S = C == 1 ? QString::number(V) : (V < int(Texts.size()) ? Texts[size_t(V)] : QStringLiteral("row %1").arg(V));
        };
        T->OnChange = [this](PVirtualNode) { ++Changes; };
    }
    PVirtualNode Add(PVirtualNode Parent, int V)
    {
        PVirtualNode N = T->AddChild(Parent);
        T->GetNodeData<Row>(N)->Value = V;
        return N;
    }
    // Values follow the order of adding, so value i sits in row i until something sorts or moves
    // the rows.
    void Flat(int Count)
    {
        for (int i = 0; i < Count; ++i)
            Add(nullptr, i);
    }
    void Show()
    {
        T->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(T.get()));
    }
    // A null node gives -1, so a comparison with a missing node fails with a readable number
    // instead of reading through null.
    int V(PVirtualNode N) { return N ? T->GetNodeData<Row>(N)->Value : -1; }
    // Typed characters, Cyrillic included (Qt Test's key clicks know only Latin-1 keys).
    void Type(const QString &Text)
    {
        // The key code carries no information here; the tree has to take the character from the
        // event's text.
        for (QChar C : Text)
            QTest::sendKeyEvent(QTest::Click, T.get(), Qt::Key_unknown, QString(C), Qt::NoModifier);
    }
    // RowTop counts from the top of the content, so the scroll offset is subtracted to get
    // viewport coordinates. Half a row is added to hit the middle, away from the edges that matter
    // when dropping.
    QPoint RowPoint(int Row, int X = 60)
    {
        return QPoint(X, T->RowTop(quint32(Row)) - T->OffsetY() + T->DefaultNodeHeight() / 2);
    }
    // Gives the values in the order of GetSortedSelection, separated by spaces, and an empty
    // string when nothing is selected.
    QString SelectedValues()
    {
        QStringList R;
        for (PVirtualNode N : T->GetSortedSelection())
            R << QString::number(V(N));
        return R.join(' ');
    }
};

TEST_F(Grid, ShiftAndCtrlExtendTheSelection)
{
    Flat(10);
    T->SetSelectionOptions(toMultiSelect | toFullRowSelect);
    Show();
    QWidget *VP = T->viewport();
    QTest::mouseClick(VP, Qt::LeftButton, {}, RowPoint(2));
    EXPECT_EQ(V(T->FocusedNode()), 2);
    // The anchor stays at 2 while the focus moves to 3 and then 4, so the range grows to three
    // rows.
    QTest::keyClick(T.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(T.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(SelectedValues(), "2 3 4");
    QTest::mouseClick(VP, Qt::LeftButton, Qt::ControlModifier, RowPoint(7));
    EXPECT_EQ(SelectedValues(), "2 3 4 7");
    // Ctrl+click takes a selected row out, yet still makes it the anchor. The Shift+click on 9
    // below therefore starts at 3 and drops 2, which lies outside the new range.
    QTest::mouseClick(VP, Qt::LeftButton, Qt::ControlModifier, RowPoint(3));
    EXPECT_EQ(SelectedValues(), "2 4 7");
    QTest::mouseClick(VP, Qt::LeftButton, Qt::ShiftModifier, RowPoint(9));
    EXPECT_EQ(SelectedValues(), "3 4 5 6 7 8 9"); // from the anchor 3
    QTest::mouseClick(VP, Qt::LeftButton, {}, RowPoint(5));
    EXPECT_EQ(SelectedValues(), "5");
    QTest::keyClick(T.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(T->SelectedCount(), 10u);
    EXPECT_GT(Changes, 0);
    // Single selection: Shift does not extend.
    T->SetSelectionOptions(toFullRowSelect);
    // Taking toMultiSelect away has to shrink the ten selected rows to one at once, without
    // waiting for the next click.
    EXPECT_EQ(T->SelectedCount(), 1u);
    // Ctrl+A left the focus on row 5, so Down goes to 6 and the old row must leave the selection.
    QTest::keyClick(T.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(SelectedValues(), "6");
}

TEST_F(Grid, OwnerCanEatKeys)
{
    Flat(3);
    Show();
    T->SetFocusedNode(T->GetFirst());
    int Seen = 0;
    // The key is passed by reference and setting it to 0 stops the tree from acting on it. Down is
    // swallowed and the focus stays on 0; End passes through and reaches the last row, 2. Both
    // count in Seen.
    T->OnKeyDown = [&](int &Key, Qt::KeyboardModifiers) {
        ++Seen;
        if (Key == Qt::Key_Down)
            Key = 0;
    };
    QTest::keyClick(T.get(), Qt::Key_Down);
    EXPECT_EQ(V(T->FocusedNode()), 0);
    QTest::keyClick(T.get(), Qt::Key_End);
    EXPECT_EQ(V(T->FocusedNode()), 2);
    EXPECT_EQ(Seen, 2);
}

struct SearchCase
{
    // Becomes the suffix of the test's name, so it must be unique in the suite and made of
    // letters, digits or underscores.
    const char *Name;
    TVTIncrementalSearch Mode;
    const char *Keys;
    int Expected; // value of the focused node, -1 none
};

// Joins the fixture with a parameter, which TEST_P needs for GetParam.
class GridSearch : public Grid, public ::testing::WithParamInterface<SearchCase>
{
};

// Rows: 0 Апельсин, 1 Банан, 2 Груша (children 3 Бергамот, 4 Гранат), 5 Брусника.
TEST_P(GridSearch, FindsByTheStartOfTheText)
{
    const SearchCase &C = GetParam();
    Texts = {"Апельсин", "Банан", "Груша", "Бергамот", "Гранат", "Брусника"};
    Add(nullptr, 0);
    Add(nullptr, 1);
    PVirtualNode G = Add(nullptr, 2);
    Add(G, 3);
    Add(G, 4);
    Add(nullptr, 5);
    // The uninitialised mode sees only nodes that were painted or walked.
    for (PVirtualNode N = T->GetFirstNoInit(); N; N = T->GetNextNoInit(N))
        if (V(N) != 3)
            T->InitNode(N);
    T->SetIncrementalSearch(C.Mode);
    Show();
    // Gives the search a known start; cases that expect 0 mean that the focus did not move from
    // here.
    T->SetFocusedNode(T->GetFirst());
    Type(QString::fromUtf8(C.Keys));
    EXPECT_EQ(V(T->FocusedNode()), C.Expected);
}

// The focus moves with each typed letter. For "бе" over initialised nodes, "б" goes to row 1, then
// "бе" matches only the uninitialised 3, so the focus stays on 1. With "бр" over visible nodes,
// "б" again gives 1 and the second letter moves on to 5. For "гр" the collapsed child 4 would
// match too, but 2 is the visible one.
INSTANTIATE_TEST_SUITE_P(Modes, GridSearch,
                         ::testing::Values(SearchCase{"AllFindsInCollapsed", isAll, "бе", 3},
                                           SearchCase{"VisibleSkipsCollapsed", isVisibleOnly, "бр", 5},
                                           SearchCase{"VisibleSecondLetter", isVisibleOnly, "гр", 2},
                                           SearchCase{"InitializedSkipsOthers", isInitializedOnly, "бе", 1},
                                           SearchCase{"CaseInsensitive", isAll, "БАН", 1},
                                           SearchCase{"NoMatchKeepsFocus", isAll, "ж", 0},
                                           SearchCase{"Off", isNone, "б", 0}),
                         [](const auto &I) { return std::string(I.param.Name); });

TEST_F(Grid, SearchStartsOverAfterTheTimeout)
{
    Texts = {"ab", "ba", "bb"};
    Flat(3);
    T->SetIncrementalSearch(isAll);
    T->SetIncrementalSearchTimeout(50);
    Show();
    T->SetFocusedNode(T->GetFirst());
    QTest::keyClicks(T.get(), "b");
    EXPECT_EQ(V(T->FocusedNode()), 1);
    QTest::keyClicks(T.get(), "b");
    EXPECT_EQ(V(T->FocusedNode()), 2); // "bb"
    // Waits well past the 50 ms timeout. If the buffer were kept, it would become "bba", match
    // nothing and leave the focus on 2.
    QTest::qWait(120);
    QTest::keyClicks(T.get(), "a");
    EXPECT_EQ(V(T->FocusedNode()), 0); // a new search for "a"
    EXPECT_EQ(T->SearchBuffer(), "a");
}

// An editor of our own: a line edit that upper-cases what it commits.
class TestEditLink : public IVTEditLink
{
public:
    // Both pointers are borrowed from the test and must outlive the link, since EndEdit writes
    // through them.
    explicit TestEditLink(QString *Store, int *Ends) : FStore(Store), FEnds(Ends) {}
    // The editor is also a child of the viewport; deleting it here takes it out of its parent, so
    // it isn't deleted twice. Before PrepareEdit the pointer is null and the delete does nothing.
    ~TestEditLink() override { delete FEdit; }
    bool PrepareEdit(TVirtualStringTree *Tree, PVirtualNode, TColumnIndex) override
    {
        // As a child of the viewport, the editor uses the same coordinates as the rectangle passed
        // to SetBounds. It stays hidden until BeginEdit.
        FEdit = new QLineEdit(Tree->viewport());
        FEdit->setObjectName(QStringLiteral("TestEditor"));
        return true;
    }
    bool BeginEdit() override
    {
        FEdit->show();
        FEdit->setFocus();
        return true;
    }
    bool EndEdit() override
    {
        // Returning false must keep the tree in edit mode, so nothing is stored or counted before
        // this check.
        if (FEdit->text().isEmpty())
            return false; // refuses to close on an empty text
        *FStore = FEdit->text().toUpper();
        ++*FEnds;
        FEdit->hide();
        return true;
    }
    // Leaves the stored text and the counter alone, which is what sets a cancel apart from a
    // commit.
    bool CancelEdit() override
    {
        FEdit->hide();
        return true;
    }
    QRect GetBounds() const override { return FEdit->geometry(); }
    void SetBounds(QRect R) override
    {
        Bounds = R;
        FEdit->setGeometry(R);
    }
    QLineEdit *FEdit = nullptr;
    QRect Bounds;

private:
    QString *FStore;
    int *FEnds;
};

TEST_F(Grid, EditsThroughTheOwnersLink)
{
    Flat(5);
    T->SetMiscOptions(T->MiscOptions() | toEditable);
    QString Stored;
    int Ends = 0, Edited = 0, Cancelled = 0;
    // Only watches the link, whose ownership moves into Link. It is used just while the edit is
    // open, because a finished edit may destroy the link.
    TestEditLink *Made = nullptr;
    T->OnEditing = [&](PVirtualNode N, TColumnIndex, bool &Allowed) { Allowed = V(N) != 4; };
    T->OnCreateEditor = [&](PVirtualNode, TColumnIndex, std::unique_ptr<IVTEditLink> &Link) {
        auto L = std::make_unique<TestEditLink>(&Stored, &Ends);
        Made = L.get();
        Link = std::move(L);
    };
    // The checks in here also guard the later steps: an OnEdited call for the cancelled edit's
    // neighbour, row 3, would fail on the value.
    T->OnEdited = [&](PVirtualNode N, TColumnIndex C) {
        EXPECT_EQ(V(N), 2);
        EXPECT_EQ(C, 1);
        ++Edited;
    };
    T->OnEditCancelled = [&](TColumnIndex) { ++Cancelled; };
    Show();
    PVirtualNode N = T->RowNode(2);
    T->SetFocusedNode(N);
    T->SetFocusedColumn(1);
    QTest::keyClick(T.get(), Qt::Key_F2);
    ASSERT_TRUE(T->IsEditing());
    ASSERT_TRUE(Made);
    // Column 1 begins where the 150 pixels of column 0 end, and the editor is set in by the
    // column's own margin.
    EXPECT_EQ(Made->Bounds.left(), 150 + T->Header().Columns()[1].Margin);
    EXPECT_EQ(Made->Bounds.top(), T->RowTop(2));
    EXPECT_FALSE(T->EndEditNode()); // the link refuses an empty text
    EXPECT_TRUE(T->IsEditing());
    QTest::keyClicks(Made->FEdit, "new");
    EXPECT_TRUE(T->EndEditNode());
    EXPECT_FALSE(T->IsEditing());
    EXPECT_EQ(Stored, "NEW");
    EXPECT_EQ(Edited, 1);
    // Cancelled edit; and a node the owner refuses.
    EXPECT_TRUE(T->EditNode(N, 1));
    T->CancelEditNode();
    EXPECT_EQ(Cancelled, 1);
    // OnEditing clears Allowed for value 4, so EditNode must report false.
    EXPECT_FALSE(T->EditNode(T->RowNode(4), 1));
    // Deleting the node under edit drops the editor.
    EXPECT_TRUE(T->EditNode(T->RowNode(3), 0));
    // The node's memory goes away with it, so the edit has to end as part of the deletion.
    T->DeleteNode(T->RowNode(3));
    EXPECT_FALSE(T->IsEditing());
}

TEST_F(Grid, DefaultEditorHandsTheNewTextOver)
{
    Flat(3);
    T->SetMiscOptions(T->MiscOptions() | toEditable);
    QString NewText;
    T->OnNewText = [&](PVirtualNode, TColumnIndex, QString S) { NewText = S; };
    Show();
    ASSERT_TRUE(T->EditNode(T->RowNode(1), 0));
    // No OnCreateEditor is set, so the tree supplies its own line edit, found here as a child of
    // the viewport.
    auto *E = T->viewport()->findChild<QLineEdit *>();
    ASSERT_TRUE(E);
    EXPECT_EQ(E->text(), "row 1");
    E->setText(QStringLiteral("changed"));
    QTest::keyClick(E, Qt::Key_Return);
    // Keeps processing events until editing ends, so the test doesn't depend on the editor closing
    // inside the key event itself.
    QTRY_VERIFY(!T->IsEditing());
    EXPECT_EQ(NewText, "changed");
}

TEST_F(Grid, HeaderClickSorts)
{
    Texts = {"c", "a", "b"};
    Flat(3);
    T->SetAutoOptions(T->AutoOptions() | toAutoSort);
    // Keys are numbers or text depending on the column. The negated value makes the order by
    // column 1 differ from the order of adding.
    T->OnGetSortKey = [&](PVirtualNode N, TColumnIndex C, TVTSortKey &K) {
        if (C == 1)
            K.Number = -V(N);
        else
            K.SetText(T->Text(N, C));
    };
    int Clicks = 0;
    // A second click on the same column turns the direction round; a click on another column keeps
    // the direction. The setters tell the tree, which re-sorts because of toAutoSort.
    T->OnHeaderClick = [&](const TVTHeaderHitInfo &Hit) {
        ++Clicks;
        TVTHeader &H = T->Header();
        if (H.SortColumn() == Hit.Column)
            H.SetSortDirection(H.SortDirection() == sdAscending ? sdDescending : sdAscending);
        else
            H.SetSortColumn(Hit.Column);
    };
    Show();
    QWidget *HW = T->HeaderWidget();
    auto Order = [&] {
        QStringList R;
        for (PVirtualNode N = T->GetFirst(); N; N = T->GetNextSibling(N))
            R << T->Text(N, 0);
        return R.join(' ');
    };
    QTest::mouseClick(HW, Qt::LeftButton, {}, QPoint(40, 8));
    EXPECT_EQ(Clicks, 1);
    EXPECT_EQ(T->Header().SortColumn(), 0);
    EXPECT_EQ(Order(), "a b c");
    QTest::mouseClick(HW, Qt::LeftButton, {}, QPoint(40, 8));
    EXPECT_EQ(Order(), "c b a");
    QTest::mouseClick(HW, Qt::LeftButton, {}, QPoint(180, 8));
    EXPECT_EQ(Order(), "c a b"); // by -value, still descending: keys 0 -1 -2
    EXPECT_EQ(T->Header().SortColumn(), 1);
    EXPECT_EQ(Clicks, 3);
}

TEST_F(Grid, DragMovesARowAboveAnother)
{
    Flat(5);
    T->SetDragMode(dmAutomatic);
    Show();
    QWidget *VP = T->viewport();
    const QPoint From = RowPoint(4);
    // Two pixels below the row's top means "above row 1"; the middle of a row would mean "on" it.
    const QPoint To(60, T->RowTop(1) + 2); // upper part of row 1
    QTest::mousePress(VP, Qt::LeftButton, {}, From);
    // The moves are built by hand so that they carry the left button as held. The first leaves the
    // pressed spot to start the drag, the second goes to the target.
    QMouseEvent Move1(QEvent::MouseMove, From + QPoint(0, -10), VP->mapToGlobal(From + QPoint(0, -10)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(VP, &Move1);
    QMouseEvent Move2(QEvent::MouseMove, To, VP->mapToGlobal(To), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(VP, &Move2);
    EXPECT_TRUE(T->TreeStates() & tsDragging);
    QTest::mouseRelease(VP, Qt::LeftButton, {}, To);
    QStringList R;
    for (PVirtualNode N = T->GetFirst(); N; N = T->GetNextSibling(N))
        R << QString::number(V(N));
    EXPECT_EQ(R.join(' '), "0 4 1 2 3");
    // Moving a node must renumber its siblings: the moved row takes index 1 and those after it
    // shift.
    EXPECT_EQ(T->GetFirst()->Index, 0u);
    EXPECT_EQ(T->RowNode(1)->Index, 1u);
    // The owner decides when it handles the drop itself.
    PVirtualNode Target = nullptr;
    TDropMode Mode = dmNowhere;
    // With this handler set the tree leaves the drop to the owner, and the handler merely records
    // what it was given.
    T->OnDragDrop = [&](const std::vector<PVirtualNode> &, PVirtualNode To, TDropMode M) {
        Target = To;
        Mode = M;
    };
    T->OnDragOver = [&](PVirtualNode To, TDropMode, bool &Accept) { Accept = V(To) != 0; };
    const QPoint On = RowPoint(3);
    QTest::mousePress(VP, Qt::LeftButton, {}, RowPoint(0));
    QMouseEvent Move3(QEvent::MouseMove, On, VP->mapToGlobal(On), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(VP, &Move3);
    QTest::mouseRelease(VP, Qt::LeftButton, {}, On);
    // The order is now 0 4 1 2 3, so visual row 3 holds value 2.
    EXPECT_EQ(V(Target), 2);
    EXPECT_EQ(Mode, dmOnNode);
}

TEST_F(Grid, DeletingTheFocusedNodeWithChildrenMovesTheFocus)
{
    PVirtualNode A = Add(nullptr, 0);
    PVirtualNode B = Add(nullptr, 1);
    Add(B, 10);
    PVirtualNode B2 = Add(B, 11);
    PVirtualNode C = Add(nullptr, 2);
    T->FullExpand();
    Show();
    T->SetFocusedNode(B2);
    T->SetSelected(B2, true);
    // The focused and selected node lies inside the deleted branch. Focus goes to the next sibling
    // C, and the selection count must drop as well. Deleting C, which has no next sibling, sends
    // the focus back to A.
    T->DeleteNode(B);
    EXPECT_EQ(T->FocusedNode(), C);
    EXPECT_EQ(T->SelectedCount(), 0u);
    T->DeleteNode(C);
    EXPECT_EQ(T->FocusedNode(), A);
    T->DeleteNode(A);
    EXPECT_EQ(T->FocusedNode(), nullptr);
    // Runs pending events such as repaints on the emptied tree while it still exists.
    QApplication::processEvents();
}

TEST_F(Grid, HitTestFindsButtonCheckboxAndText)
{
    PVirtualNode P = Add(nullptr, 0);
    // The child is what gives P an expand button.
    Add(P, 1);
    T->SetMiscOptions(T->MiscOptions() | toCheckSupport);
    T->SetCheckType(P, ctCheckBox);
    Show();
    THitInfo H;
    const int Y = T->DefaultNodeHeight() / 2;
    // Root level shown: button in the first indent, then the check box, then the text.
    T->GetHitTestInfoAt(T->Margin() + T->Indent() / 2, Y, true, H);
    EXPECT_EQ(H.HitNode, P);
    EXPECT_TRUE(H.HitPositions & hiOnItemButton);
    // Five pixels past the indent lie on the check box, 25 lie beyond it on the text.
    T->GetHitTestInfoAt(T->Margin() + T->Indent() + 5, Y, true, H);
    EXPECT_TRUE(H.HitPositions & hiOnItemCheckbox);
    T->GetHitTestInfoAt(T->Margin() + T->Indent() + 25, Y, true, H);
    EXPECT_TRUE(H.HitPositions & hiOnItemLabel);
    EXPECT_EQ(H.HitColumn, 0);
    T->GetHitTestInfoAt(200, Y, true, H);
    EXPECT_EQ(H.HitColumn, 1);
    // There is one visible row, so y = 150 is below the last node.
    T->GetHitTestInfoAt(10, 150, true, H);
    EXPECT_EQ(H.HitNode, nullptr);
    // Clicks: the button expands, the box checks.
    QTest::mouseClick(T->viewport(), Qt::LeftButton, {}, QPoint(T->Margin() + T->Indent() / 2, Y));
    EXPECT_TRUE(T->Expanded(P));
    QTest::mouseClick(T->viewport(), Qt::LeftButton, {}, QPoint(T->Margin() + T->Indent() + 5, Y));
    EXPECT_EQ(T->CheckState(P), csCheckedNormal);
    T->SetFocusedNode(P);
    // Space acts on the focused node, hence the SetFocusedNode before it; it undoes the check made
    // by the click.
    QTest::keyClick(T.get(), Qt::Key_Space);
    EXPECT_EQ(T->CheckState(P), csUncheckedNormal);
}

TEST_F(Grid, ContentToHTMLEscapesAndFollowsVisibleRows)
{
    Texts = {"<b>&amp;", "plain", "hidden"};
    Flat(3);
    T->SetVisible(T->RowNode(2), false);
    const QString H = T->ContentToHTML(tstVisible, QStringLiteral("Список <1>"));
    EXPECT_TRUE(H.contains("<caption>Список &lt;1&gt;</caption>"));
    EXPECT_TRUE(H.contains("<th>Name</th><th>Value</th>"));
    // The text already looks like an entity, so its ampersand must be escaped again: "&amp;"
    // becomes "&amp;amp;".
    EXPECT_TRUE(H.contains("<td>&lt;b&gt;&amp;amp;</td>"));
    EXPECT_TRUE(H.contains("<td>plain</td>"));
    EXPECT_FALSE(H.contains("hidden"));
}

TEST_F(Grid, PaintingAsksOnlyForTheRowsOnTheScreen)
{
    int Asked = 0, Inits = 0;
    // Replaces the handler from SetUp, since these nodes come from SetRootNodeCount and never get
    // a Row value.
    T->OnGetText = [&](PVirtualNode, TColumnIndex, TVSTTextType, QString &S) {
        ++Asked;
        S = QStringLiteral("x");
    };
    T->OnInitNode = [&](PVirtualNode, PVirtualNode, TVirtualNodeInitStates &) { ++Inits; };
    T->SetRootNodeCount(1000000);
    Show();
    T->grab();
    // The extra row allows for one cut off at the bottom: a height of 190 with rows of 18 gives 10
    // + 1.
    const int Rows = T->viewport()->height() / T->DefaultNodeHeight() + 1;
    EXPECT_LE(Inits, Rows);
    EXPECT_LE(Asked, Rows * 2 * 3); // a few paints of two columns
    // Asks for more than can be scrolled, so the tree must stop where the last row meets the
    // bottom edge. The last check finds index 999999 there.
    T->SetOffsetY(T->ContentHeight());
    // Counting afresh shows that the rows jumped over were not initialised on the way.
    Inits = 0;
    T->grab();
    EXPECT_LE(Inits, Rows);
    EXPECT_EQ(T->RowNode(quint32(T->RowAt(T->OffsetY() + T->viewport()->height() - 1)))->Index, 999999u);
}

TEST_F(Grid, EventLayersRestoreOnlyTheirOwnHandler)
{
    Flat(2);
    QStringList Log;
    T->OnChange = [&](PVirtualNode) { Log << "screen"; };
    // The wrapper takes over, then the proxy; the wrapper leaves first.
    auto WrapperSaved = T->OnChange;
    T->OnChange = [&, Saved = WrapperSaved](PVirtualNode N) {
        Log << "wrapper";
        if (Saved)
            Saved(N);
    };
    // Copied after the assignment, so it carries the identity of the installed wrapper, which
    // RestoreIfMine compares.
    auto WrapperMine = T->OnChange;
    auto ProxySaved = T->OnChange;
    T->OnChange = [&, Saved = ProxySaved](PVirtualNode N) {
        Log << "proxy";
        if (Saved)
            Saved(N);
    };
    auto ProxyMine = T->OnChange;
    // The proxy's handler is installed, so the identities differ and nothing changes; restoring
    // here would cut the proxy out of the chain.
    EXPECT_FALSE(T->OnChange.RestoreIfMine(WrapperMine, WrapperSaved));
    T->SetSelected(T->GetFirst(), true);
    EXPECT_EQ(Log.join(','), "proxy,wrapper,screen");
    // The proxy is on top, so its restore succeeds and brings back the wrapper, which still calls
    // the screen's handler.
    EXPECT_TRUE(T->OnChange.RestoreIfMine(ProxyMine, ProxySaved));
    Log.clear();
    T->SetSelected(T->GetFirst(), false);
    EXPECT_EQ(Log.join(','), "wrapper,screen");
}

} // namespace

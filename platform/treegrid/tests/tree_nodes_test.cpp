/*
 * Exercises a node tree without a window: walks, lazy creation, deletion, moves, sorting, check
 * states, row geometry and replaceable event handlers. Most tests share one fixture, which gives a
 * fresh tree a data block per node, stores a number in it and turns a walk into a string such as
 * "1 2 3", so that one comparison covers both order and links. Plain walks initialise the nodes
 * they reach, while the NoInit ones leave them untouched, and several tests depend on that
 * difference. Sort tests set the default locale before sorting, because the text order follows it.
 */
#include "treegrid/tree_nodes.h"

#include <gtest/gtest.h>

#include <QCollator>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace {

// Lives in the block the tree keeps for each node. It holds plain integers, so a block filled with
// zeros is already a valid value.
struct NodeData
{
    int Value;
    int Init;
};

// A tree whose nodes carry a number; "a(b c)" style shapes are written by Build.
class Store : public ::testing::Test
{
protected:
    TBaseVirtualTree T;
    // The block size is set before a test body makes its first node, since Add writes into the
    // block at once.
    void SetUp() override { T.SetNodeDataSize(sizeof(NodeData)); }
    // A null Parent makes a top-level node. The new node goes after its siblings, so the order of
    // the calls is the order of the tree.
    PVirtualNode Add(PVirtualNode Parent, int Value)
    {
        PVirtualNode N = T.AddChild(Parent);
        T.GetNodeData<NodeData>(N)->Value = Value;
        return N;
    }
    // Null gives -1, which no test stores as a value, so a missing node shows up in a comparison
    // instead of crashing.
    int V(PVirtualNode N) { return N ? T.GetNodeData<NodeData>(N)->Value : -1; }
    // Step decides which walk is tested: it gets the current node and returns the next one, and
    // null ends the string. An empty walk gives an empty string.
    template <class Next>
    QString Walk(PVirtualNode First, Next Step)
    {
        QStringList R;
        for (PVirtualNode N = First; N; N = Step(N))
            R << QString::number(V(N));
        return R.join(' ');
    }
    // 1(11 12(121) 13) 2 3(31)
    void Build()
    {
        PVirtualNode n1 = Add(nullptr, 1);
        Add(n1, 11);
        PVirtualNode n12 = Add(n1, 12);
        Add(n12, 121);
        Add(n1, 13);
        Add(nullptr, 2);
        PVirtualNode n3 = Add(nullptr, 3);
        Add(n3, 31);
    }
    // Searches in tree order, collapsed and hidden nodes included, and returns null when the value
    // is absent. The NoInit walk matters: looking a node up must not initialise the nodes passed
    // on the way.
    PVirtualNode Find(int Value)
    {
        for (PVirtualNode N = T.GetFirstNoInit(); N; N = T.GetNextNoInit(N))
            if (V(N) == Value)
                return N;
        return nullptr;
    }
};

TEST_F(Store, WalksInTreeOrderAndVisibleOrder)
{
    Build();
    EXPECT_EQ(Walk(T.GetFirst(), [&](PVirtualNode N) { return T.GetNext(N); }), "1 11 12 121 13 2 3 31");
    EXPECT_EQ(Walk(T.GetLast(), [&](PVirtualNode N) { return T.GetPrevious(N); }), "31 3 2 13 121 12 11 1");
    EXPECT_EQ(Walk(T.GetFirstVisible(), [&](PVirtualNode N) { return T.GetNextVisible(N); }), "1 2 3");
    // Both ancestors must be open for 121 to get a row. Hiding 11 takes its row away but leaves it
    // in the tree, so the rows become 1 12 121 13 2 3.
    T.SetExpanded(Find(1), true);
    T.SetExpanded(Find(12), true);
    T.SetVisible(Find(11), false);
    EXPECT_EQ(Walk(T.GetFirstVisible(), [&](PVirtualNode N) { return T.GetNextVisible(N); }), "1 12 121 13 2 3");
    EXPECT_EQ(Walk(T.GetLastVisible(), [&](PVirtualNode N) { return T.GetPreviousVisible(N); }), "3 2 13 121 12 1");
    EXPECT_EQ(T.RowCount(), 6u);
    EXPECT_EQ(V(T.RowNode(2)), 121);
    EXPECT_EQ(T.RowIndexOf(Find(13)), 3);
    // 3 was never expanded, so its child has no row, and that is told by -1.
    EXPECT_EQ(T.RowIndexOf(Find(31)), -1);
    // Links and levels.
    EXPECT_EQ(V(T.NodeParent(Find(121))), 12);
    // A top-level node reports null as its parent, the same null that Add takes to mean the top
    // level.
    EXPECT_EQ(T.NodeParent(Find(1)), nullptr);
    EXPECT_EQ(T.GetNodeLevel(Find(121)), 2);
    EXPECT_EQ(V(T.GetLastChild(Find(1))), 13);
    EXPECT_EQ(V(T.GetPreviousSibling(Find(13))), 12);
    EXPECT_EQ(T.GetPreviousSibling(Find(11)), nullptr);
    // Index counts siblings whether shown or not: 11 is 0 although hidden, 12 is 1 and 13 is 2.
    // TotalCount likewise includes the hidden 11 and the collapsed 31.
    EXPECT_EQ(Find(13)->Index, 2u);
    EXPECT_EQ(T.TotalCount(), 8u);
    // Selected walk.
    T.SetSelected(Find(13), true);
    T.SetSelected(Find(2), true);
    EXPECT_EQ(Walk(T.GetFirstSelected(), [&](PVirtualNode N) { return T.GetNextSelected(N); }), "13 2");
    EXPECT_EQ(T.SelectedCount(), 2u);
}

TEST_F(Store, RootCountAndChildrenAreMadeLazily)
{
    int Inits = 0, ChildAsks = 0;
    T.OnInitNode = [&](PVirtualNode Parent, PVirtualNode N, TVirtualNodeInitStates &S) {
        ++Inits;
        // Values tell where a node was made: top-level nodes take their index, and a child takes
        // ten times its parent's value plus its own index. The flag set below only promises
        // children; their number is asked for later, on expansion.
        T.GetNodeData<NodeData>(N)->Value = Parent ? V(Parent) * 10 + int(N->Index) : int(N->Index);
        if (!Parent)
            S |= ivsHasChildren;
    };
    T.OnInitChildren = [&](PVirtualNode, quint32 &Count) {
        ++ChildAsks;
        Count = 2;
    };
    T.SetRootNodeCount(100000);
    EXPECT_EQ(T.TotalCount(), 100000u);
    EXPECT_EQ(Inits, 0);
    EXPECT_EQ(T.RowCount(), 100000u);
    EXPECT_EQ(Inits, 0); // laying out rows initialises nothing
    PVirtualNode N = T.GetFirstVisible();
    // Fetching the first row initialises that one node. It has a button from the promise alone, so
    // the children have not been asked for yet.
    EXPECT_EQ(Inits, 1);
    EXPECT_TRUE(T.HasChildren(N));
    EXPECT_EQ(ChildAsks, 0);
    T.SetExpanded(N, true);
    EXPECT_EQ(ChildAsks, 1);
    PVirtualNode R = T.GetFirstVisible();
    QStringList Seen;
    // The step after the fourth value already fetches a fifth node, which is why five are
    // initialised: node 0, its two children, and top-level nodes 1 and 2.
    for (int i = 0; i < 4; ++i, R = T.GetNextVisible(R))
        Seen << QString::number(V(R));
    EXPECT_EQ(Seen.join(' '), "0 0 1 1");
    EXPECT_EQ(Inits, 5);
    // Growing and shrinking the root count keeps the first nodes.
    T.SetRootNodeCount(3);
    // Three top-level nodes remain, plus the two children of the first, which survive the
    // shrinking with their parent.
    EXPECT_EQ(T.TotalCount(), 5u);
    EXPECT_EQ(T.GetFirstNoInit(), N);
    // A node whose children the owner says are none loses its button.
    T.OnInitChildren = [&](PVirtualNode, quint32 &Count) { Count = 0; };
    PVirtualNode Second = T.GetNextSibling(N);
    T.InitNode(Second);
    // Expanding asks for the count, gets 0 and so leaves the node closed, although its
    // initialisation had promised children.
    T.SetExpanded(Second, true);
    EXPECT_FALSE(T.Expanded(Second));
    EXPECT_FALSE(T.HasChildren(Second));
}

TEST_F(Store, DeleteWithChildrenFreesEveryNodeOnce)
{
    Build();
    std::vector<int> Freed;
    // The handler reads the node's value, so the data block must still be intact when the event
    // comes.
    T.OnFreeNode = [&](PVirtualNode N) { Freed.push_back(V(N)); };
    // The empty body is intended: walking with GetFirst and GetNext initialises all the nodes, and
    // a node that was never initialised is not reported to OnFreeNode.
    for (PVirtualNode N = T.GetFirst(); N; N = T.GetNext(N)) {
    }
    T.DeleteNode(Find(1));
    // Children go before their parent at each level: 121 before 12, and 1 after its whole subtree.
    EXPECT_EQ(Freed, (std::vector<int>{11, 121, 12, 13, 1}));
    EXPECT_EQ(T.TotalCount(), 3u);
    EXPECT_EQ(Find(2)->Index, 0u);
    EXPECT_EQ(Walk(T.GetFirst(), [&](PVirtualNode N) { return T.GetNext(N); }), "2 3 31");
    // Freed records are used again, with a zeroed data block.
    PVirtualNode N = T.AddChild(nullptr);
    EXPECT_EQ(V(N), 0);
    T.DeleteChildren(Find(3));
    EXPECT_FALSE(T.HasChildren(Find(3)));
    T.Clear();
    EXPECT_EQ(T.TotalCount(), 0u);
    EXPECT_EQ(T.GetFirst(), nullptr);
    // Five were freed with the subtree of 1, then 31, then 2 and 3 by Clear.
    EXPECT_EQ(Freed.size(), 8u); // the node never initialised is not the owner's to free
}

TEST_F(Store, InsertAndMoveKeepLinksAndIndexes)
{
    Build();
    PVirtualNode n2 = Find(2);
    PVirtualNode x = T.InsertNode(n2, amInsertBefore);
    T.GetNodeData<NodeData>(x)->Value = 5;
    PVirtualNode y = T.InsertNode(n2, amInsertAfter);
    T.GetNodeData<NodeData>(y)->Value = 6;
    PVirtualNode z = T.InsertNode(Find(3), amAddChildFirst);
    T.GetNodeData<NodeData>(z)->Value = 30;
    EXPECT_EQ(Walk(T.GetFirstNoInit(), [&](PVirtualNode N) { return T.GetNextNoInit(N); }),
              "1 11 12 121 13 5 2 6 3 30 31");
    // 12 takes its child 121 along and lands under 3, as a sibling of 31. In the next call a null
    // target with amAddChildLast means the end of the top level.
    T.MoveTo(Find(12), Find(31), amInsertAfter);
    T.MoveTo(Find(5), nullptr, amAddChildLast);
    T.MoveTo(Find(3), Find(30), amAddChildLast); // into its own subtree: refused
    EXPECT_EQ(Walk(T.GetFirstNoInit(), [&](PVirtualNode N) { return T.GetNextNoInit(N); }),
              "1 11 13 2 6 3 30 31 12 121 5");
    // Checks the indexes against the sibling links after the moves: a first child has 0 and each
    // other node one more than the node before it, both where nodes left and where they arrived.
    for (PVirtualNode N = T.GetFirstNoInit(); N; N = T.GetNextNoInit(N)) {
        PVirtualNode P = T.GetPreviousSibling(N);
        EXPECT_EQ(N->Index, P ? P->Index + 1 : 0u) << V(N);
    }
    EXPECT_EQ(T.ChildCount(Find(3)), 3u);
}

// One way of giving the sort its keys, with a direction and the values expected afterwards. Text
// matters only when ByKey is set; otherwise the compare handler is used.
struct SortCase
{
    // Becomes the suffix of the test's name, so it must be unique in the suite and hold no spaces.
    const char *Name;
    bool ByKey;
    bool Text;
    TSortDirection Dir;
    const char *Expected;
};

class StoreSort : public Store, public ::testing::WithParamInterface<SortCase>
{
};

// Values: key * 10 + original position; equal keys keep their order in both directions.
TEST_P(StoreSort, IsStable)
{
    const SortCase &C = GetParam();
    // In Russian order "а" comes before "Б" whatever the case. By code units the capital would
    // come first, and key 2 would sort before key 1.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const int Keys[] = {3, 1, 2, 1, 3, 2};
    const QString Texts[] = {"в", "а", "Б", "а", "в", "Б"};
    // Gives 30 11 22 13 34 25. Descending must yield 30 34 22 25 11 13; merely reversing the
    // ascending result would put 34 before 30 and break stability.
    for (int i = 0; i < 6; ++i)
        Add(nullptr, Keys[i] * 10 + i);
    if (C.ByKey)
        T.OnGetSortKey = [&](PVirtualNode N, TColumnIndex, TVTSortKey &K) {
            const int Key = V(N) / 10;
            if (C.Text)
                K.SetText(Texts[Key == 1 ? 1 : Key == 2 ? 2 : 0]);
            else
                K.Number = Key;
        };
    else
        T.OnCompareNodes = [&](PVirtualNode A, PVirtualNode B, TColumnIndex, int &R) {
            R = V(A) / 10 - V(B) / 10;
        };
    T.Sort(nullptr, 0, C.Dir);
    EXPECT_EQ(Walk(T.GetFirstNoInit(), [&](PVirtualNode N) { return T.GetNextSibling(N); }), C.Expected);
    // Sorting relinks the siblings, so the parent's last-child link and the row lookup must both
    // agree with the new order.
    EXPECT_EQ(T.GetLastChildNoInit(nullptr), T.RowNode(5));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, StoreSort,
    ::testing::Values(SortCase{"CompareAsc", false, false, sdAscending, "11 13 22 25 30 34"},
                      SortCase{"CompareDesc", false, false, sdDescending, "30 34 22 25 11 13"},
                      SortCase{"NumberAsc", true, false, sdAscending, "11 13 22 25 30 34"},
                      SortCase{"NumberDesc", true, false, sdDescending, "30 34 22 25 11 13"},
                      SortCase{"TextAsc", true, true, sdAscending, "11 13 22 25 30 34"},
                      SortCase{"TextDesc", true, true, sdDescending, "30 34 22 25 11 13"}),
    [](const auto &I) { return std::string(I.param.Name); });

// Lists big enough to make their keys on threads, with repeated texts and case variants, and
// integer keys with repeats, negatives and extremes: the order of a stable sort by the collator's
// compare (or the number), equal keys in their old order both ways.
TEST_F(Store, LargeSortsAgreeWithAStableSortOfTheKeys)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Made after the default locale is set, because QLocale() copies the default of that moment.
    QCollator Collator{QLocale()};
    const int Count = 140000;
    std::vector<QString> Texts(Count);
    // Keys of every sign span all eight bytes; ids of a few bytes go the packed way.
    std::vector<qint64> Numbers(Count), Ids(Count);
    for (int i = 0; i < Count; ++i) {
        // The multiplier shares no factor with 70001, so i and i + 70001 give the same w and
        // nearly all values of w occur twice. The product stays below 2^31 for the largest i.
        const int w = (i * 7919) % 70001;
        // Numbers repeat at a distance of 35000 with the capital chosen by w % 3: w = 0 gives
        // "Ёлка 0" and w = 35000 gives "ёлка 0".
        Texts[size_t(i)] = (w % 3 ? QStringLiteral("ёлка ") : QStringLiteral("Ёлка ")) + QString::number(w % 35000);
        // Every fifth key lies just above the smallest qint64 and the rest run from -500 to 499.
        // Ids stay between 0 and 999002997, which fits in four bytes.
        Numbers[size_t(i)] = i % 5 == 0 ? std::numeric_limits<qint64>::min() + w : qint64(w % 1000) - 500;
        Ids[size_t(i)] = qint64(w % 1000) * 1000003;
        Add(nullptr, i);
    }
    for (int Kind : {0, 1, 2})
        for (TSortDirection Dir : {sdAscending, sdDescending}) {
            // back to the positions of the values first
            T.OnGetSortKey = [&](PVirtualNode N, TColumnIndex, TVTSortKey &K) { K.Number = V(N); };
            // Ties keep the order found before the sort. Expected starts from 0, 1, 2 and so on,
            // so the tree must start there too, not from the result of the previous round.
            T.Sort(nullptr, 0, sdAscending);
            const bool Text = Kind == 0;
            const std::vector<qint64> &Keys = Kind == 1 ? Numbers : Ids;
            T.OnGetSortKey = [&](PVirtualNode N, TColumnIndex, TVTSortKey &K) {
                if (Text)
                    K.SetText(Texts[size_t(V(N))]);
                else
                    K.Number = Keys[size_t(V(N))];
            };
            T.Sort(nullptr, 0, Dir);
            std::vector<int> Expected(Count);
            std::iota(Expected.begin(), Expected.end(), 0);
            std::stable_sort(Expected.begin(), Expected.end(), [&](int A, int B) {
                // Numbers are compared, not subtracted: 499 minus the smallest qint64 would
                // overflow. Descending tests for C > 0 instead of reversing the result, so equal
                // keys stay in their old order.
                const int C = Text ? Collator.compare(Texts[size_t(A)], Texts[size_t(B)])
                                   : (Keys[size_t(A)] > Keys[size_t(B)]) - (Keys[size_t(A)] < Keys[size_t(B)]);
                return Dir == sdAscending ? C < 0 : C > 0;
            });
            std::vector<int> Got;
            for (PVirtualNode N = T.GetFirstNoInit(); N; N = T.GetNextSibling(N))
                Got.push_back(V(N));
            ASSERT_EQ(Got, Expected) << Kind << int(Dir);
        }
    // The default locale belongs to the whole process, so it is put back for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
}

// The text order is the locale's collator's, whatever the texts hold: case, ё, digits, spaces,
// punctuation, Latin beside Cyrillic, the empty text, texts that begin other texts, a text past
// the keys' first bytes; the C locale orders by code units.
TEST_F(Store, TextSortsFollowTheLocalesCollator)
{
    const QStringList Texts = {"ёж", "еж", "Еж", "Ёж", "ежи", "", " ", "10", "9", "а-б", "аб", "а б", "a", "A",
                               "z", "Я", "я", "ъ", "ь", "Дом 2", "Дом 10", "длинное слово одно", "длинное слово два",
                               "длинное слово", "Ω", "€", "ß", "ss", "a\u0301"};
    for (const QLocale &L : {QLocale(QLocale::Russian, QLocale::Russia), QLocale(QLocale::English, QLocale::UnitedStates),
                             QLocale::c()}) {
        QLocale::setDefault(L);
        // Drops the nodes of the previous locale, so that the values again run from 0 and can
        // index Texts.
        T.Clear();
        for (int i = 0; i < Texts.size(); ++i)
            Add(nullptr, i);
        // The expected order is computed, not written out, as it differs between the locales. The
        // tree is not handed this collator and has to reach the same order from the default
        // locale.
        QCollator Collator{L};
        for (TSortDirection Dir : {sdAscending, sdDescending}) {
            // back to the old order first
            T.OnGetSortKey = [&](PVirtualNode N, TColumnIndex, TVTSortKey &K) { K.Number = V(N); };
            T.Sort(nullptr, 0, sdAscending);
            T.OnGetSortKey = [&](PVirtualNode N, TColumnIndex, TVTSortKey &K) { K.SetText(Texts[V(N)]); };
            T.Sort(nullptr, 0, Dir);
            std::vector<int> Expected(size_t(Texts.size()));
            std::iota(Expected.begin(), Expected.end(), 0);
            std::stable_sort(Expected.begin(), Expected.end(), [&](int A, int B) {
                const int C = Collator.compare(Texts[A], Texts[B]);
                return Dir == sdAscending ? C < 0 : C > 0;
            });
            std::vector<int> Got;
            for (PVirtualNode N = T.GetFirstNoInit(); N; N = T.GetNextSibling(N))
                Got.push_back(V(N));
            EXPECT_EQ(Got, Expected) << L.name().toStdString() << int(Dir);
        }
    }
    QLocale::setDefault(QLocale::c());
}

TEST_F(Store, SortTreeSortsEveryLevel)
{
    // Both levels start out of order, 2 before 1 and 22 before 21, so sorting the top level alone
    // would not give the expected string.
    PVirtualNode a = Add(nullptr, 2);
    Add(a, 22);
    Add(a, 21);
    Add(nullptr, 1);
    T.OnCompareNodes = [&](PVirtualNode A, PVirtualNode B, TColumnIndex, int &R) { R = V(A) - V(B); };
    T.SortTree(0, sdAscending);
    EXPECT_EQ(Walk(T.GetFirstNoInit(), [&](PVirtualNode N) { return T.GetNextNoInit(N); }), "1 2 21 22");
}

struct CheckCase
{
    const char *Name;
    int Node;           // the node clicked
    TCheckState State;  // to this state
    const char *Expected; // states of 1 11 12 121 13 as U, C, M
};

class StoreCheck : public Store, public ::testing::WithParamInterface<CheckCase>
{
};

TEST_P(StoreCheck, TristateTracking)
{
    Build();
    // Parents can show the mixed state and leaves cannot. 2, 3 and 31 get no check type and stay
    // out of the result.
    for (int v : {1, 12})
        T.SetCheckType(Find(v), ctTriStateCheckBox);
    for (int v : {11, 121, 13})
        T.SetCheckType(Find(v), ctCheckBox);
    const CheckCase &C = GetParam();
    T.SetCheckState(Find(C.Node), C.State);
    QString R;
    for (int v : {1, 11, 12, 121, 13}) {
        const TCheckState S = T.CheckState(Find(v));
        R += IsChecked(S) ? 'C' : IsMixed(S) ? 'M' : 'U';
    }
    EXPECT_EQ(R, C.Expected);
}

// A change runs both ways from the clicked node. Checking 121 completes 12, its only parent level
// with one child, but leaves 1 mixed because 11 and 13 are unchecked: MUCCU. Checking 12 reaches
// the same states from the middle.
INSTANTIATE_TEST_SUITE_P(
    States, StoreCheck,
    ::testing::Values(CheckCase{"ParentChecksAll", 1, csCheckedNormal, "CCCCC"},
                      CheckCase{"LeafMakesParentsMixed", 121, csCheckedNormal, "MUCCU"},
                      CheckCase{"OneLeafOfThree", 11, csCheckedNormal, "MCUUU"},
                      CheckCase{"MiddleParent", 12, csCheckedNormal, "MUCCU"}),
    [](const auto &I) { return std::string(I.param.Name); });

TEST_F(Store, CheckingEventsAndRadioButtons)
{
    Build();
    for (int v : {1, 2, 3})
        T.SetCheckType(Find(v), ctRadioButton);
    int Checked = 0;
    T.OnChecked = [&](PVirtualNode) { ++Checked; };
    // Refuses 3 alone. SetCheckState then returns false, and the button checked before it stays
    // checked.
    T.OnChecking = [&](PVirtualNode N, TCheckState &, bool &Allowed) { Allowed = V(N) != 3; };
    EXPECT_TRUE(T.SetCheckState(Find(1), csCheckedNormal));
    EXPECT_TRUE(T.SetCheckState(Find(2), csCheckedNormal));
    EXPECT_FALSE(T.SetCheckState(Find(3), csCheckedNormal));
    EXPECT_EQ(T.CheckState(Find(1)), csUncheckedNormal);
    EXPECT_EQ(T.CheckState(Find(2)), csCheckedNormal);
    EXPECT_EQ(T.CheckState(Find(3)), csUncheckedNormal);
    // The two accepted clicks are counted. Unchecking 1 as a consequence of checking 2 raises no
    // event of its own.
    EXPECT_EQ(Checked, 2);
}

TEST_F(Store, ChildrenMadeLaterTakeTheParentsCheck)
{
    T.OnInitNode = [&](PVirtualNode Parent, PVirtualNode N, TVirtualNodeInitStates &S) {
        N->CheckType = Parent ? ctCheckBox : ctTriStateCheckBox;
        if (!Parent)
            S |= ivsHasChildren;
    };
    T.OnInitChildren = [&](PVirtualNode, quint32 &Count) { Count = 3; };
    T.SetRootNodeCount(1);
    PVirtualNode P = T.GetFirst();
    // The parent is checked while its children are only promised. GetFirstChild then makes them,
    // and they must start checked to match it; unchecking one of the three leaves the parent
    // mixed.
    T.SetCheckState(P, csCheckedNormal);
    PVirtualNode C = T.GetFirstChild(P);
    EXPECT_EQ(T.CheckState(C), csCheckedNormal);
    T.SetCheckState(C, csUncheckedNormal);
    EXPECT_EQ(T.CheckState(P), csMixedNormal);
}

TEST_F(Store, UnmatchedEndUpdateDoesNotMuteLaterChanges)
{
    // Counts notifications on a tree of its own, since the fixture's tree offers no override to
    // count with.
    struct Counting : TBaseVirtualTree
    {
        int Changes = 0;
        void StructureChanged() override { ++Changes; }
    } C;
    C.EndUpdate(); // no bracket open
    C.AddChild(nullptr);
    EXPECT_EQ(C.Changes, 1);
    C.BeginUpdate();
    C.AddChild(nullptr);
    C.AddChild(nullptr);
    EXPECT_EQ(C.Changes, 1);
    C.EndUpdate();
    // Two additions inside the bracket are reported once, when it closes, so the count goes from 1
    // to 2.
    EXPECT_EQ(C.Changes, 2);
}

TEST_F(Store, VariableHeightsMoveTheRowsBelow)
{
    Build();
    // Applies to the nodes Build has already made. All are collapsed, so there are three rows, of
    // 20, 50 and 20 after the next line.
    T.SetDefaultNodeHeight(20);
    T.SetNodeHeight(Find(2), 50);
    EXPECT_EQ(T.RowTop(2), 70);
    EXPECT_EQ(T.ContentHeight(), 90);
    // Row 1 covers 20 to 69, its lower edge belonging to the next row. 90 is the first position
    // past the content and has no row.
    EXPECT_EQ(T.RowAt(69), 1);
    EXPECT_EQ(T.RowAt(70), 2);
    EXPECT_EQ(T.RowAt(90), -1);
    T.SetNodeHeight(Find(2), 20);
    EXPECT_EQ(T.ContentHeight(), 60);
}

TEST(StoreMemory, NodeRecordStaysSmall)
{
    // Counts the record without the data block. At this limit 100000 nodes need at most 3.6
    // million bytes of records.
    EXPECT_LE(sizeof(TVirtualNode), 36u);
}

TEST(StoreEvents, RestoreOnlyWhileStillMine)
{
    // Lambdas cannot be compared with each other, so the event itself must be able to tell whether
    // two copies hold the same handler. Here handlers 1, 2 and 3 are layered, each layer saving
    // what it found and a copy of what it set.
    TVTEvent<void(int &)> Ev = [](int &x) { x = 1; };
    // Layer A takes over.
    auto SavedA = Ev;
    Ev = [](int &x) { x = 2; };
    auto MineA = Ev;
    // Layer B takes over after it.
    auto SavedB = Ev;
    Ev = [](int &x) { x = 3; };
    auto MineB = Ev;
    // A leaves first: B's handler must stay.
    EXPECT_FALSE(Ev.RestoreIfMine(MineA, SavedA));
    int x = 0;
    Ev(x);
    EXPECT_EQ(x, 3);
    // B is the current handler, so what B saved comes back, which is A's handler 2. It still
    // counts as the same as MineA after being copied through SavedB.
    EXPECT_TRUE(Ev.RestoreIfMine(MineB, SavedB));
    Ev(x);
    EXPECT_EQ(x, 2);
    EXPECT_TRUE(Ev.IsSameAs(MineA));
}

} // namespace

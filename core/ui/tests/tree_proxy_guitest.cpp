// The tree proxy over node managers: a caption, a self tree of groups and the items of each
// group from a second record set; lazy levels, deleting, the update bracket across a rebuild,
// the saved state, held-back change notices and the empty-tree hint.
#include "ui/tree_proxy.h"

#include "base/global_config.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

#include "private_home.h"
#include "qt_printers.h"
#include "shots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>

namespace {

// Record set behind the self tree: parent_id holds the id of another group, and a null one puts
// the group at the top. Add passes its values in the order the fields were created, so the field
// declarations and that list must change together.
struct Groups
{
    TbuDataContainer C{nullptr, QStringLiteral("groups")};
    TbuField *Id = C.CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey);
    TbuField *Parent = C.CreateField(QStringLiteral("parent_id"), fkData, ftuInt64);
    TbuField *Name = C.CreateField(QStringLiteral("name"), fkData, ftuString);
    TbuRecord Add(qint64 I, QVariant P, const char *N) { return C.AddRecord({I, P, QString::fromUtf8(N)}); }
};

// Record set for the leaves, tied to a group through group_id. The price is passed as text into a
// currency field, and the tests read it back from the second column as text such as 2.10.
struct Items
{
    TbuDataContainer C{nullptr, QStringLiteral("items")};
    TbuField *Id = C.CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey);
    TbuField *Group = C.CreateField(QStringLiteral("group_id"), fkData, ftuInt64);
    TbuField *Name = C.CreateField(QStringLiteral("name"), fkData, ftuString);
    TbuField *Price = C.CreateField(QStringLiteral("price"), fkData, ftuCurrency);
    TbuRecord Add(qint64 I, qint64 G, const char *N, const char *P = "1.00")
    {
        return C.AddRecord({I, G, QString::fromUtf8(N), QString::fromLatin1(P)});
    }
};

class Proxy : public ::testing::Test
{
protected:
    QTemporaryDir Home;
    Groups G;
    Items I;
    std::unique_ptr<TVirtualStringTree> T;
    std::unique_ptr<TbuTreeProxy> P;
    TbuContainerNode *GroupMgr = nullptr;
    TbuSimpleContainerNode *ItemMgr = nullptr;

    void SetUp() override
    {
        bvxtest::UsePrivateHome(Home);
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test")).RegisterSection("tree", stMemory, {});
        // Сеть (1) > Кабели (2) > Оптика (4); Сеть > Коммутаторы (3); Склад (5).
        G.Add(1, QVariant(), "Сеть");
        G.Add(2, 1, "Кабели");
        G.Add(3, 1, "коммутаторы");
        G.Add(4, 2, "Оптика");
        G.Add(5, QVariant(), "Склад");
        // Tests also fetch these by position: At(0) is Витая пара, At(1) Коаксиал and At(3) Свитч
        // 24, so a further item belongs at the end.
        I.Add(10, 2, "Витая пара", "3.50");
        I.Add(11, 2, "Коаксиал", "2.10");
        I.Add(12, 4, "Одномод", "7.00");
        I.Add(13, 3, "Свитч 24", "150.00");
        T = std::make_unique<TVirtualStringTree>();
        T->resize(420, 300);
        T->Header().Columns().Add().Text = QStringLiteral("Название");
        T->Header().Columns().Add().Text = QStringLiteral("Цена");
        T->Header().Columns()[0].SetWidth(260);
        T->Header().SetOptions(T->Header().Options() | hoVisible);
    }
    void TearDown() override
    {
        // The proxy goes first because its destructor still works on the tree: it puts the earlier
        // event handlers back and removes the nodes.
        P.reset();
        T.reset();
        FreeGlobalConfig();
    }
    // A caption over the groups' self tree with the items of each group.
    void Build(bool CheckChildren = true)
    {
        // The tags 1, 2 and 3 tell caption, groups and items apart in the selection queries.
        auto Root = std::make_unique<TbuSimpleTextNode>(T.get(), QStringLiteral("[Каталог]"), 0);
        Root->SetTag(1);
        auto Grp = std::make_unique<TbuContainerNode>(T.get(), G.C.Records(), "id", "parent_id", "", "", "name", "*");
        Grp->SetTag(2);
        Grp->SetCheckChildren(CheckChildren);
        auto Itm = std::make_unique<TbuSimpleContainerNode>(T.get(), I.C.Records(), "id", "group_id", "", "name;price",
                                                            "name");
        Itm->SetTag(3);
        Itm->SetLevel(1); // items after the sub-groups
        Itm->SetCheckChildren(true);
        // The plain pointers have to be taken before the moves below, which empty Grp and Itm. The
        // chain is linked from the inside out, and the proxy ends up owning all of it through the
        // root.
        GroupMgr = Grp.get();
        ItemMgr = Itm.get();
        Grp->SetChilds(std::move(Itm));
        Root->SetChilds(std::move(Grp));
        P = std::make_unique<TbuTreeProxy>(T.get(), std::move(Root));
    }
    // Rows in tree order, indented by level, of the nodes made so far ("+" marks an expand button
    // on a collapsed node).
    QString Rows(bool VisibleOnly = false)
    {
        QStringList Out;
        // The NoInit walk visits only nodes that already exist, so printing a lazy tree does not
        // itself make more levels.
        for (PVirtualNode N = T->GetFirstNoInit(); N; N = T->GetNextNoInit(N)) {
            if (VisibleOnly && !T->IsFullyVisible(N))
                continue;
            // One dot per level: a collapsed Кабели at level 2 that has children prints as
            // "..Кабели+".
            QString S = QString(T->GetNodeLevel(N), u'.') + T->Text(N, 0);
            if (T->HasChildren(N) && !T->Expanded(N))
                S += u'+';
            Out << S;
        }
        return Out.join(u' ');
    }
    PVirtualNode NodeOf(const QString &Text)
    {
        // Returns the first match in tree order, or null. In a lazy tree a node is found only
        // after its parent has been expanded.
        for (PVirtualNode N = T->GetFirstNoInit(); N; N = T->GetNextNoInit(N))
            if (T->Text(N, 0) == Text)
                return N;
        return nullptr;
    }
    TbuRecord GroupRec(qint64 Id)
    {
        TbuRecord R = nullptr;
        G.C.Records()->Locate(G.Id, Id, R);
        return R;
    }
};

} // namespace

TEST_F(Proxy, LazyLevelsAreMadeOnExpansionAndSortedByLevelThenText)
{
    // In the lazy mode a group gets its expand button from its items only.
    I.Add(15, 1, "Стойка");
    Build();
    P->InitTree(false);
    EXPECT_EQ(Rows(), QStringLiteral("[Каталог]+"));
    // Opening a node makes its children, so the test has to work down from the caption one level
    // at a time.
    T->SetExpanded(NodeOf("[Каталог]"), true);
    EXPECT_EQ(Rows(), QStringLiteral("[Каталог] .Сеть+ .Склад"));
    T->SetExpanded(NodeOf("Сеть"), true);
    // Sub-groups sort by name ignoring case; the items' manager ranks after the groups.
    EXPECT_EQ(Rows(), QStringLiteral("[Каталог] .Сеть ..Кабели+ ..коммутаторы+ ..Стойка .Склад"));
    T->SetExpanded(NodeOf("Кабели"), true);
    // Оптика stands ahead of Витая пара and Коаксиал although it comes later in the alphabet,
    // because the manager's level is compared before the text.
    EXPECT_EQ(Rows(), QStringLiteral("[Каталог] .Сеть ..Кабели ...Оптика+ ...Витая пара ...Коаксиал ..коммутаторы+ "
                                     "..Стойка .Склад"));
    EXPECT_EQ(T->Text(NodeOf("Коаксиал"), 1), QStringLiteral("2.10"));
    EXPECT_EQ(T->Text(NodeOf("Сеть"), 1), QStringLiteral(" ")) << "a column without a field shows one space";
    EXPECT_EQ(P->GetNodeRecord(NodeOf("Сеть")), GroupRec(1));
    EXPECT_EQ(P->GetNodeManager(NodeOf("Коаксиал")), ItemMgr);
    EXPECT_EQ(P->GetNodeManagerLevel(NodeOf("Коаксиал")), 1);
    EXPECT_EQ(P->GetNodeRecord(NodeOf("[Каталог]")), nullptr);
}

TEST_F(Proxy, RecursiveBuildMakesEveryLevelAndExpandTreeOpensLevelMinusOne)
{
    Build();
    P->InitTree(true);
    // Every level exists now but nothing is open, so the full listing is long while Rows(true)
    // shows just what ExpandTree opens.
    EXPECT_EQ(Rows(), QStringLiteral("[Каталог]+ .Сеть+ ..Кабели+ ...Оптика+ ....Одномод ...Витая пара ...Коаксиал "
                                     "..коммутаторы+ ...Свитч 24 .Склад"));
    P->ExpandTree(2);
    EXPECT_EQ(Rows(true), QStringLiteral("[Каталог] .Сеть+ .Склад")) << "2 opens what 1 opens";
    // Zero and negative levels neither open nor close anything; the visible rows stay as
    // ExpandTree(2) left them.
    P->ExpandTree(0);
    P->ExpandTree(-3);
    EXPECT_EQ(Rows(true), QStringLiteral("[Каталог] .Сеть+ .Склад"));
    P->ExpandTree(10);
    EXPECT_EQ(Rows(true).count(u'+'), 0);
}

TEST_F(Proxy, SelfTreeStopsAtARepeatedParent)
{
    // A group that is its own parent, and a group whose id repeats an ancestor's: without a stop
    // the recursive build would never end.
    G.Add(6, 6, "Сама себе");
    G.Add(7, 5, "Полка");
    // Going down meets 5, then 7, then this record with 5 again, so the branch ends after Полка.
    G.Add(5, 7, "Склад снова");
    Build(false);
    P->InitTree(true);
    const QString R = Rows();
    EXPECT_TRUE(R.contains(QStringLiteral(".Склад+ ..Полка")));
    EXPECT_FALSE(R.contains(QStringLiteral("Сама себе"))) << "not under the root value, and never under itself";
    EXPECT_FALSE(R.contains(QStringLiteral("Склад снова"))) << "its id is already on the path";
}

TEST_F(Proxy, DeletingTheFocusedNodeMovesFocusToTheNearestAndRemovesEveryCopy)
{
    // A manager without a parent-id field repeats all its records under every parent.
    auto Root = std::make_unique<TbuSimpleContainerNode>(T.get(), G.C.Records(), "id", "", "", "name", "name");
    Root->SetChilds(std::make_unique<TbuSimpleContainerNode>(T.get(), I.C.Records(), "id", "", "", "name", "name"));
    P = std::make_unique<TbuTreeProxy>(T.get(), std::move(Root));
    P->InitTree(true);
    TbuRecord Koax = I.C.Records()->At(1);
    int Copies = 0;
    for (PVirtualNode N = T->GetFirstNoInit(); N; N = T->GetNextNoInit(N))
        Copies += P->GetNodeRecord(N) == Koax;
    // Five groups each repeat the four items, so Коаксиал appears five times.
    EXPECT_EQ(Copies, 5);
    P->SetCurrentRecord(Koax);
    PVirtualNode Focused = T->FocusedNode();
    ASSERT_EQ(P->GetNodeRecord(Focused), Koax);
    const PVirtualNode Parent = T->NodeParent(Focused);
    // Parent and neighbour are read before the delete, which frees Focused. The items sort by
    // name, so the neighbour is Одномод; it shows another record and survives.
    PVirtualNode Expected = T->GetNextSibling(Focused);
    P->DeleteNode(Koax);
    for (PVirtualNode N = T->GetFirstNoInit(); N; N = T->GetNextNoInit(N))
        EXPECT_NE(P->GetNodeRecord(N), Koax);
    EXPECT_EQ(T->FocusedNode(), Expected);
    EXPECT_EQ(T->NodeParent(T->FocusedNode()), Parent);
}

TEST_F(Proxy, SelectionQueriesFilterByTagAndSkipTextNodes)
{
    Build();
    P->InitTree(true);
    T->SetSelectionOptions(T->SelectionOptions() | toMultiSelect);
    // As a result -1 means that no node is focused; passed to the selection calls below it means
    // any tag.
    EXPECT_EQ(P->CurrentTag(), -1);
    P->SelectNode(NodeOf("[Каталог]"), false);
    EXPECT_EQ(P->CurrentRecord(), nullptr);
    EXPECT_EQ(P->CurrentTag(), 1);
    // Adds the item to the selection while the caption stays focused and selected: two nodes, but
    // one record.
    T->SetSelected(NodeOf("Коаксиал"), true);
    EXPECT_EQ(P->GetSelectedRecords(-1).size(), 1u) << "the caption has no record";
    EXPECT_TRUE(P->IsRecordSelectedByTag(3, false));
    EXPECT_FALSE(P->IsRecordSelectedByTag(3, true));
    EXPECT_FALSE(P->IsRecordSelectedByTag(2, false));
    // An empty list leaves the selection as it is instead of clearing it.
    P->SelectRecords({}, -1);
    EXPECT_EQ(T->SelectedCount(), 2u);
    // SelectRecords adds to the selection. Оптика has tag 2 and joins Коаксиал, while Свитч 24 has
    // tag 3 and is passed over.
    P->SelectRecords({GroupRec(4), I.C.Records()->At(3)}, 2);
    // The three null slots show that results are written from index 0 and not appended behind old
    // contents.
    std::vector<TbuRecord> L{nullptr, nullptr, nullptr};
    EXPECT_EQ(P->GetSelectedRecords(2, L).size(), 1u);
    EXPECT_EQ(L[0], GroupRec(4));
    EXPECT_EQ(P->GetSelectedRecords(-1).size(), 2u) << "the item was not of tag 2 and stays unselected";
}

TEST_F(Proxy, UpdateBracketKeepsFocusAndExpansionThroughARebuild)
{
    I.Add(15, 1, "Стойка");
    Build();
    P->InitTree(false);
    T->SetExpanded(NodeOf("[Каталог]"), true);
    T->SetExpanded(NodeOf("Сеть"), true);
    T->SetExpanded(NodeOf("Кабели"), true);
    P->SetCurrentRecord(I.C.Records()->At(1));
    // Brackets nest by a counter: it goes to 2 here, back to 1 at the inner close and to 0 at the
    // outer one, which rebuilds the tree and restores its state.
    P->BeginUpdate();
    P->BeginUpdate();
    // The containers reload meanwhile: a new item and a deleted group.
    I.Add(14, 2, "Антенный");
    G.C.DeleteRecord(GroupRec(5));
    P->EndUpdate();
    EXPECT_EQ(P->UpdateCount(), 1) << "the inner close does not rebuild";
    P->EndUpdate();
    // Антенный is sorted in ahead of Витая пара and Склад is gone. Nodes opened earlier are open
    // again, and Оптика, never opened, stays collapsed. Focus follows the record, so it is still
    // on Коаксиал although that row moved down by one.
    EXPECT_EQ(Rows(true), QStringLiteral("[Каталог] .Сеть ..Кабели ...Оптика+ ...Антенный ...Витая пара ...Коаксиал "
                                         "..коммутаторы+ ..Стойка"));
    EXPECT_EQ(P->CurrentRecord(), I.C.Records()->At(1));
    EXPECT_EQ(P->UpdateCount(), 0);
    P->EndUpdate(); // without a bracket: nothing
    // A remembered focus on a record deleted meanwhile finds nothing.
    P->BeginUpdate();
    I.C.DeleteRecord(I.C.Records()->At(1));
    P->EndUpdate();
    EXPECT_EQ(T->FocusedNode(), nullptr);
    P->BeginUpdate();
    P->CancelUpdate();
    EXPECT_EQ(P->UpdateCount(), 0);
}

TEST_F(Proxy, SavedStateNamesNodesByTheirPathOfIds)
{
    Build();
    P->SetRegPrefix("vstCatalog");
    P->InitTree(true);
    // The caption's id 0, then groups 1, 2 and 4, then item 12. Node pointers do not last through
    // a rebuild, but such a path can be looked up again.
    EXPECT_EQ(P->GetNodeUniqName(NodeOf("Одномод")), QStringLiteral("0\\1\\2\\4\\12"));
    EXPECT_EQ(P->GetNodeUniqName(nullptr), QString());
    {
        // A record deleted while its node is still shown names the node with id 0.
        PVirtualNode Gone = NodeOf("Витая пара");
        I.C.DeleteRecord(I.C.Records()->At(0));
        EXPECT_EQ(P->GetNodeUniqName(Gone), QStringLiteral("0\\1\\2\\0"));
        // Rebuilds so that no node of the deleted record is left for the steps below.
        P->InitTree(true);
    }
    T->SetExpanded(NodeOf("[Каталог]"), true);
    T->SetExpanded(NodeOf("Сеть"), true);
    T->SetExpanded(NodeOf("коммутаторы"), true);
    P->SelectNode(NodeOf("Свитч 24"), false);
    P->SaveState("tree", true, true, true, true, true);
    TGlobalConfig *Cfg = GlobalConfig();
    // One path per expanded node in tree order, each ended by CR LF: the caption, Сеть and
    // коммутаторы. The key is the prefix set above followed by ".expanded".
    EXPECT_EQ(Cfg->ReadString("tree", "vstCatalog.expanded", ""), QStringLiteral("0\r\n0\\1\r\n0\\1\\3\r\n"));
    EXPECT_EQ(Cfg->ReadString("tree", "vstCatalog.focused", ""), QStringLiteral("0\\1\\3\\13"));

    // A new tree reads it back; expanded names match ignoring case, the focused one exactly.
    P->InitTree(true);
    EXPECT_EQ(T->FocusedNode(), nullptr);
    // InitTree has dropped focus and expansion, so what the checks below see was restored from the
    // config.
    P->LoadState("tree", true, true, true, false, true);
    EXPECT_EQ(Rows(true), QStringLiteral("[Каталог] .Сеть ..Кабели+ ..коммутаторы ...Свитч 24 .Склад"));
    EXPECT_EQ(T->Text(T->FocusedNode(), 0), QStringLiteral("Свитч 24"));
    EXPECT_TRUE(T->Selected(T->FocusedNode()));

    Cfg->WriteString("tree", "vstCatalog.focused", QString());
    P->SaveState("", true, true, true, true, true); // no section: nothing written
    P->InitTree(true);
    P->LoadState("tree", false, true, false, false, false);
    EXPECT_EQ(T->FocusedNode(), nullptr);
}

TEST_F(Proxy, HeldKeysDeliverOneNoticeAndForgetFreedNodes)
{
    QStringList Seen;
    // The screen's handler, set before the proxy took the event, is the one the proxy calls.
    T->OnChange = [&](PVirtualNode N) { Seen << (N ? T->Text(N, 0) : QStringLiteral("-")); };
    Build();
    P->InitTree(true);
    P->ExpandTree(10);
    T->setFocus();
    int Key = Qt::Key_Down;
    // While the key is held, OnChange just remembers the node, and Кабели replaces Сеть. The
    // release delivers a null notice first, recorded as "-", and then the last node.
    P->OnKeyDown(Key, Qt::NoModifier);
    P->OnChange(NodeOf("Сеть"));
    P->OnChange(NodeOf("Кабели"));
    EXPECT_TRUE(Seen.isEmpty());
    P->OnKeyUp(Key, Qt::NoModifier);
    EXPECT_EQ(Seen, QStringList({"-", "Кабели"}));

    // A held-back notice whose node goes is dropped, not delivered with a dangling node.
    Seen.clear();
    P->OnKeyDown(Key, Qt::NoModifier);
    P->OnChange(NodeOf("Оптика"));
    // Without a notice waiting here, the null check after the delete would prove nothing.
    ASSERT_NE(P->PendingChangeNode(), nullptr);
    P->DeleteNode(GroupRec(4));
    EXPECT_EQ(P->PendingChangeNode(), nullptr);
    P->OnKeyUp(Key, Qt::NoModifier);
    EXPECT_EQ(Seen, QStringList({"-"}));
}

TEST_F(Proxy, LeftRightMoveInTheTreeAndCtrlCCopiesTheCell)
{
    Build();
    P->InitTree(true);
    PVirtualNode Root = NodeOf("[Каталог]");
    P->SelectNode(Root, false);
    T->SetExpanded(Root, false);
    // The handler takes the key by reference and sets it to 0 when it has used it, so Key is
    // assigned again before each arrow press.
    int Key = Qt::Key_Left;
    P->OnKeyDown(Key, Qt::NoModifier);
    EXPECT_EQ(Key, 0) << "Left on a collapsed top node is consumed";
    EXPECT_EQ(T->FocusedNode(), Root);
    // The first Right opens the collapsed node and the second moves to its first child. Left on
    // that child, itself collapsed, returns to the parent.
    Key = Qt::Key_Right;
    P->OnKeyDown(Key, Qt::NoModifier);
    EXPECT_TRUE(T->Expanded(Root));
    Key = Qt::Key_Right;
    P->OnKeyDown(Key, Qt::NoModifier);
    EXPECT_EQ(T->Text(T->FocusedNode(), 0), QStringLiteral("Сеть"));
    Key = Qt::Key_Left;
    P->OnKeyDown(Key, Qt::NoModifier);
    EXPECT_EQ(T->FocusedNode(), Root);

    P->SelectNode(NodeOf("Коаксиал"), false);
    T->SetFocusedColumn(1);
    // The known text shows that Ctrl+Shift+C copies nothing. Plain Ctrl+C then takes the focused
    // column, here the price, and leaves Key unchanged, unlike the arrow keys.
    QApplication::clipboard()->setText("x");
    Key = Qt::Key_C;
    P->OnKeyDown(Key, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("x"));
    P->OnKeyDown(Key, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("2.10"));
    EXPECT_EQ(Key, Qt::Key_C);
}

TEST_F(Proxy, ManagersCheckTheirFieldsAndNameLists)
{
    // Field names are looked up in the constructor, so a wrong one fails there and not later while
    // a tree is being built.
    EXPECT_THROW(TbuSimpleContainerNode(T.get(), I.C.Records(), "id", "no_such", "", "name", ""), EFieldNotFound);
    // A blank entry in the display list is kept as null, so the entries still line up with the
    // columns: name, null, price. The "*" sort list takes the same fields without the null, which
    // leaves name and price.
    TbuSimpleContainerNode M(T.get(), I.C.Records(), "id", "", "", "name; ;price", "*", true);
    ASSERT_EQ(M.Fields().size(), 3u);
    EXPECT_EQ(M.Fields()[1], nullptr);
    ASSERT_EQ(M.SortFields().size(), 2u);
    EXPECT_EQ(M.SortFields()[1], I.Price);
    EXPECT_EQ(TbuSimpleContainerNode(T.get(), I.C.Records(), "id", "", "", "", "").Fields().size(), 1u);
    // A trailing semicolon counts as one more, blank entry.
    EXPECT_EQ(TbuSimpleContainerNode(T.get(), I.C.Records(), "id", "", "", "name;", "").Fields().size(), 2u);
    // Descending negates only a difference; equal records stay equal.
    TbuNodeData A{&M, 0, I.Add(20, 1, "Б")}, B{&M, 0, I.Add(21, 1, "А")}, C{&M, 0, I.Add(22, 1, "Б")};
    // M sorts descending by name and then price, and all three prices are the default 1.00. Б
    // against А is therefore negative, and two Б records give exactly 0.
    EXPECT_LT(M.CompareNodes(&A, &B, 0), 0);
    EXPECT_EQ(M.CompareNodes(&A, &C, 0), 0);
    // A top-level transit caption passes its own id.
    TbuSimpleTextNode Tx(T.get(), "x", 7, true);
    EXPECT_EQ(Tx.GetIDForChildren(nullptr), QVariant(7));
}

TEST_F(Proxy, HintLabelTellsNotRequestedFromNotFoundAndLeavesWithTheTree)
{
    Items Empty;
    auto Root = std::make_unique<TbuSimpleContainerNode>(T.get(), Empty.C.Records(), "id", "", "", "name", "");
    T->OnGetText = [](PVirtualNode, TColumnIndex, TVSTTextType, QString &S) { S = "screen"; };
    P = std::make_unique<TbuTreeProxy>(T.get(), std::move(Root));
    ASSERT_NE(P->DataHintLabel(), nullptr);
    EXPECT_FALSE(P->DataHintLabel()->isHidden());
    // The label follows the state of InitTree: before the first call it asks for a query, after a
    // call that finds no records it reports no data, and once there is a row it is hidden.
    EXPECT_EQ(P->DataHintLabel()->text(), QStringLiteral("Выполните запрос"));
    P->InitTree(false);
    EXPECT_EQ(P->DataHintLabel()->text(), QStringLiteral("Нет данных"));
    Empty.C.AddRecord({1, 1, QStringLiteral("a"), QVariant()});
    P->InitTree(false);
    EXPECT_TRUE(P->DataHintLabel()->isHidden());
    EXPECT_EQ(T->Text(T->GetFirst(), 0), QStringLiteral("screen")) << "the screen's own text handler stays";
    // Clicks have to pass through the label to the tree.
    EXPECT_TRUE(P->DataHintLabel()->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Freed after its tree: the label went with the tree and is not freed twice.
    T.reset();
    QPointer<QLabel> L = P->DataHintLabel();
    EXPECT_TRUE(L.isNull());
}

TEST_F(Proxy, HandlersFoundOnTheTreeComeBackAtDestruction)
{
    int Screen = 0;
    T->OnKeyDown = [&](int &, Qt::KeyboardModifiers) { ++Screen; };
    // Must be copied before Build, because the proxy then puts its own handler into this event.
    const auto Before = T->OnKeyDown;
    Build();
    P->InitTree(true);
    int Key = Qt::Key_A;
    // The proxy has no use of its own for this key, so the press reaches the handler it displaced.
    P->OnKeyDown(Key, Qt::NoModifier);
    EXPECT_EQ(Screen, 1);
    P.reset();
    EXPECT_TRUE(T->OnKeyDown.IsSameAs(Before));
    // Events that were empty before the proxy came must be empty again, since a handler left
    // behind would call into a destroyed object. The nodes go too, as their managers are destroyed
    // with the proxy.
    EXPECT_FALSE(T->OnGetText);
    EXPECT_FALSE(T->OnInitChildren);
    EXPECT_EQ(T->TotalCount(), 0u);
}

// Makes a picture of the fully expanded tree in band mode with one item selected; it has no
// expectations of its own.
TEST_F(Proxy, ProxyTreeShot)
{
    Build();
    P->SetBandMode(true);
    GroupMgr->SetBandColor(0xF0F8E8);
    P->InitTree(true);
    P->ExpandTree(10);
    P->SelectNode(NodeOf("Коаксиал"), false);
    T->show();
    // Lets the pending show and paint events run before the picture is taken.
    QApplication::processEvents();
    bvxtest::SaveShot(T.get(), QStringLiteral("tree_proxy"));
}

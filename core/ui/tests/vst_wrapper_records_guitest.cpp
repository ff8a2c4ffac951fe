// The grid wrapper's records: filters and changes that reach their groups, selection, keys, checks,
// records that nest under their parents, and the saved layout and node states.
#include "vst_wrapper_fixture.h"

namespace {

TEST_F(Grid, LocalFilterAndSingleRecordChangesReachTheirGroups)
{
    D.Demo();
    W->SetRecords(D.C.Records());
    W->SortList()->SortByFields("name", TbuAutoSortMode::asAscending);
    W->GroupList()->GroupByFields("region", false);
    Totals("1 1 balance");
    W->LocalFilters()->AddItem()->SetAsString("1 tariff 0 Базовый");
    W->LocalFilters()->SetEnabled(true);
    EXPECT_EQ(Rows(), "[Север] Борисов Иванов [Юг] Петров =");
    // The sum covers the rows that pass the filter: 10.50 for Иванов and 0.01 for Борисов. Сидоров
    // is in the same group but hidden, and adds nothing.
    EXPECT_EQ(Total(GroupNode("Север"), "balance"), "10.51");
    // Kept to compare by address after the insert: the same pointer means the group's node
    // survived.
    PVirtualNode South = GroupNode("Юг");

    // Into the hidden group: the group shows up with its new member.
    TbuRecord New = D.Add(7, "Васильев", "Восток", "Базовый", "1.00", 2);
    EXPECT_EQ(Rows(), "[Восток] Васильев [Север] Борисов Иванов [Юг] Петров =");
    EXPECT_EQ(GroupNode("Юг"), South) << "an insert must not rebuild the other groups";

    // An update moves the record to its new group and filter state.
    D.Region->SetAsString(New, "Юг");
    // Setting the field changes the value; UpdateRecord is the call after which the test expects
    // the row in its new group.
    D.C.UpdateRecord(New);
    EXPECT_EQ(Rows(), "[Север] Борисов Иванов [Юг] Васильев Петров =");
    D.Tariff->SetAsString(New, "Бизнес");
    D.C.UpdateRecord(New);
    // The new tariff fails the filter, so the row disappears from view although it is still a
    // member of its group.
    EXPECT_EQ(Rows(), "[Север] Борисов Иванов [Юг] Петров =");

    // Deleting the focused record moves focus to its neighbour and drops the pointer.
    TbuRecord Petrov = nullptr;
    ASSERT_TRUE(D.C.Locate(D.Id, QVariant(qint64(2)), Petrov));
    W->SetCurrentRecord(Petrov);
    D.C.DeleteRecord(Petrov);
    // The deleted record serves here as a key to look up and must not be read any more.
    EXPECT_EQ(W->NodeOfRecord(Petrov), nullptr);
    // Юг still has members, but the filter hides them all, so its group row goes as well.
    EXPECT_EQ(Rows(), "[Север] Борисов Иванов =");
    EXPECT_EQ(Total(W->TotalsNode(), "balance"), "10.51");
}

TEST_F(Grid, SelectionByIdsIs64BitAndKeysMove)
{
    // Too big for 32 bits: cut to that size, 5000000000 would become 705032704 and the ids would
    // no longer match.
    const qint64 Big = 5000000000LL;
    for (int k = 0; k < 5; ++k)
        D.Add(Big + k, QString("c%1").arg(k).toUtf8().constData(), "r", "t", "1", k);
    W->SetRecords(D.C.Records());
    W->SetMultiSelect(true);
    // The ids are given out of order, with 42 matching no record. The result below comes in row
    // order and without 42.
    W->SelectIDs({Big + 3, Big + 1, 42}, D.Id);
    TPKIntArray Ids;
    ASSERT_TRUE(W->SelectedIDs(Ids, "id"));
    EXPECT_EQ(Ids, TPKIntArray({Big + 1, Big + 3}));
    EXPECT_THROW(W->SelectedIDs(Ids, "no_such_field"), std::exception);

    W->SetMultiSelect(false);
    W->SetCurrentRecord(D.C.Records()->At(0));
    T->show();
    T->setFocus();
    QTest::keyPress(T.get(), Qt::Key_Down);
    QTest::keyPress(T.get(), Qt::Key_Down);
    // One release after two presses, as with a held key: the focus has gone from the first record
    // to the third.
    QTest::keyRelease(T.get(), Qt::Key_Down);
    EXPECT_EQ(D.Id->AsInt64(W->CurrentRecord()), Big + 2);
    W->SelectNextRecord(true);
    EXPECT_EQ(D.Id->AsInt64(W->CurrentRecord()), Big + 3);
    W->SelectNextRecord(true);
    // From Big + 3 the first of these two steps reaches the last record, Big + 4, and the second
    // goes round to the first.
    W->SelectNextRecord(true);
    EXPECT_EQ(D.Id->AsInt64(W->CurrentRecord()), Big) << "wraps around";
}

TEST_F(Grid, SmoothChangeSendsOneNoticeForAHeldKey)
{
    int Notices = 0;
    T->OnChange = [&](PVirtualNode) { ++Notices; };
    // The old wrapper must go before the new one is made. Assigning make_unique directly would
    // build the second while the first was still attached to the tree. The handler is set already,
    // so the new wrapper finds it in place.
    W.reset();
    W = std::make_unique<TswVSTWrapper>(nullptr, T.get());
    for (int k = 0; k < 20; ++k)
        D.Add(k, "x", "r", "t", "1", k);
    W->SetRecords(D.C.Records());
    T->show();
    T->setFocus();
    W->SelectNode(T->GetFirstNoInit());
    // Selecting the first node may have sent a notice of its own; the count starts after it.
    Notices = 0;
    for (int k = 0; k < 5; ++k)
        QTest::keyPress(T.get(), Qt::Key_Down);
    EXPECT_EQ(Notices, 0);
    QTest::keyRelease(T.get(), Qt::Key_Down);
    EXPECT_EQ(Notices, 1);
    // The focus did move with every press, from id 0 to id 5; it was the notice that waited for
    // the release.
    EXPECT_EQ(D.Id->AsInt64(W->CurrentRecord()), 5);
}

TEST_F(Grid, EnterTogglesAGroupAndRightArrowEntersIt)
{
    D.Demo();
    W->SetRecords(D.C.Records());
    W->GroupList()->GroupByFields("region", false);
    T->SetMiscOptions(T->MiscOptions() | toGridExtensions);
    T->show();
    T->setFocus();
    PVirtualNode G = GroupNode("Север");
    W->SelectNode(G);
    ASSERT_TRUE(T->Expanded(G));
    QTest::keyClick(T.get(), Qt::Key_Return);
    EXPECT_FALSE(T->Expanded(G));
    // Right has two effects: on a collapsed group it expands it and leaves the focus there, and on
    // an expanded one it moves the focus to a row inside.
    QTest::keyClick(T.get(), Qt::Key_Right);
    EXPECT_TRUE(T->Expanded(G));
    QTest::keyClick(T.get(), Qt::Key_Right);
    EXPECT_EQ(T->NodeParent(T->FocusedNode()), G);
}

TEST_F(Grid, LayoutRoundTripWithVersionAndDensity)
{
    D.Demo();
    D.C.SetVersion(3);
    W->SetRecords(D.C.Records());
    W->SortList()->SortByFields("calls", TbuAutoSortMode::asDescending);
    W->GroupList()->GroupByFields("region", false);
    TVirtualTreeColumn *Calls = W->FindColumn("calls");
    Calls->SetPosition(0);
    // Calls has just moved to the front, so the main column is worked out again before its width
    // is set with the indent included.
    W->UpdateMainColumn();
    const int Indent2 = 2 * T->Indent();
    Calls->SetWidth(100 + Indent2); // the main column carries the indent
    W->SaveState("grid", soAllStates);
    TGlobalConfig *Cfg = GlobalConfig();
    // The indent is taken off before saving: with an indent of 18 the column is 136 wide and is
    // stored as 100.
    EXPECT_EQ(Cfg->ReadString("grid", "grid.0", ""), "calls,100,1");
    EXPECT_EQ(Cfg->ReadInteger("grid", "grid.version", 0), 3);
    EXPECT_EQ(Cfg->ReadWString("grid", "grid.grouplist", ""), "1\r\n0 0 1 region\r\n");

    // Saved at two thirds of the screen's density: widths grow by half.
    const int Ppi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
    // At 96 dots per inch this writes 64, and 96 / 64 = 1.5 turns the saved 100 into 150. The
    // check below allows a pixel for rounding.
    Cfg->WriteInteger("grid", "grid.ppi", Ppi * 2 / 3);
    // A fresh tree and wrapper, so what they show can come from the saved state alone. The wrapper
    // is declared second and is therefore destroyed before its tree.
    auto T2 = std::make_unique<TVirtualStringTree>();
    auto W2 = std::make_unique<TswVSTWrapper>(nullptr, T2.get());
    // Records come before LoadState, so that the columns exist when their saved places and widths
    // are applied.
    W2->SetRecords(D.C.Records());
    W2->LoadState("grid", soAllStates);
    ASSERT_NE(W2->FindColumn("calls"), nullptr);
    EXPECT_EQ(W2->FindColumn("calls")->Position(), 0);
    EXPECT_NEAR(W2->FindColumn("calls")->Width() - 2 * T2->Indent(), 150, 1);
    EXPECT_TRUE(W2->IsGrouped());
    EXPECT_EQ(W2->SortList()->GetSortFields(), "calls");

    // A new metadata version drops the saved columns but keeps the rest.
    D.C.SetVersion(4);
    auto T3 = std::make_unique<TVirtualStringTree>();
    auto W3 = std::make_unique<TswVSTWrapper>(nullptr, T3.get());
    W3->SetRecords(D.C.Records());
    W3->LoadState("grid", soAllStates);
    // Position equal to index means the column is back in its natural place; the saved layout had
    // it at 0.
    EXPECT_EQ(W3->FindColumn("calls")->Position(), W3->FindColumn("calls")->Index());
    EXPECT_TRUE(W3->IsGrouped());
}

TEST_F(Grid, SavedNodeStatesAreCapped)
{
    for (int k = 0; k < 10; ++k)
        D.Add(k, "x", QString("g%1").arg(k).toUtf8().constData(), "t", "1", k);
    W->SetRecords(D.C.Records());
    W->GroupList()->GroupByFields("region", false);
    W->SaveState("grid", soExpanded);
    // Ten records in ten regions make ten groups, and each group adds one line to the saved text.
    EXPECT_EQ(GlobalConfig()->ReadString("grid", "grid.expanded", "").count("\r\n"), 10);
    W->SaveNodesState(true);
    EXPECT_EQ(W->SavedNodesStateCount(), 10);
}

TEST_F(Grid, ChecksFollowRecordsGroupsAndRebuilds)
{
    D.Demo();
    W->SetRecords(D.C.Records());
    W->GroupList()->GroupByFields("region", false);
    W->SetCheckType(ctCheckBox);
    EXPECT_EQ(W->CheckType(), ctCheckBox);
    EXPECT_EQ(T->CheckType(GroupNode("Север")), ctTriStateCheckBox);

    W->CheckIDs({2, 6, 7000000000LL}, "id");
    TPKIntArray Ids;
    W->CheckedIDs(Ids, "id");
    // Tree order, not the order asked for: Восток with record 6 stands before Юг with record 2.
    // The id that matches no record is left out.
    EXPECT_EQ(Ids, (TPKIntArray{6, 2}));
    EXPECT_EQ(W->ChecksToString("name", ','), "Яковлев,Петров");
    // The group's box checks its members, each of them reported into the list.
    T->SetCheckState(GroupNode("Север"), csCheckedNormal);
    // Three members of Север join records 6 and 2, which were checked before: 3 + 2 = 5.
    EXPECT_EQ(W->CheckedCount(), 5);
    EXPECT_EQ(T->CheckState(GroupNode("Юг")), csMixedNormal);
    T->SetCheckState(W->NodeOfRecord(D.C.Records()->At(0)), csUncheckedNormal);
    EXPECT_EQ(W->CheckedCount(), 4);
    EXPECT_EQ(T->CheckState(GroupNode("Север")), csMixedNormal);

    // A rebuild keeps the checks, groups included.
    W->GroupList()->GroupByFields("tariff", false);
    // Records 2 and 5 are in Базовый, 3 and 6 in Бизнес. Record 4 in Бизнес is unchecked, which
    // makes that group's box mixed.
    EXPECT_EQ(W->ChecksToString("id", ';'), "2;5;3;6") << "in tree order";
    EXPECT_EQ(T->CheckState(GroupNode("Бизнес")), csMixedNormal);
    // Replaces the earlier checks instead of adding to them: four were set, and two remain. The
    // name that matches no record is skipped.
    W->StringToChecks("name", "Иванов; Нет такого ;Алексеев", ';');
    TbuRecordArray Recs;
    W->CheckedRecords(Recs);
    ASSERT_EQ(Recs.size(), 2u);
    EXPECT_TRUE(W->IsRecordChecked(Recs[0]));
    EXPECT_FALSE(W->IsRecordChecked(nullptr));
    EXPECT_EQ(T->CheckState(GroupNode("Базовый")), csMixedNormal);

    // A new unchecked member turns its checked group's box to mixed.
    W->GroupList()->GroupByFields("region", false);
    W->CheckIDs({1, 3, 5}, "id");
    EXPECT_EQ(T->CheckState(GroupNode("Север")), csCheckedNormal);
    D.Add(9, "Жуков", "Север", "Базовый", "1.00", 1);
    EXPECT_EQ(T->CheckState(GroupNode("Север")), csMixedNormal);
    W->StringToChecks("name", "Иванов;Алексеев", ';');
    W->CheckedRecords(Recs);

    // A record that left the record set stays listed until the list is refreshed.
    TbuRecord Gone = Recs[0];
    D.C.DeleteRecord(Gone);
    // The list can hold a record that has been deleted, so call RefreshCheckedList before reading
    // the checked records after a deletion.
    EXPECT_EQ(W->CheckedCount(), 2);
    W->RefreshCheckedList();
    EXPECT_EQ(W->CheckedCount(), 1);
    W->SetCheckType(ctNone);
    EXPECT_FALSE(T->MiscOptions() & toCheckSupport);
}

TEST_F(Grid, SelfReferencingRecordsNestUnderTheirParents)
{
    TbuDataContainer C{nullptr, QStringLiteral("regions")};
    TbuField *Id = C.CreateField("id", fkData, ftuInt64, ffuPrimaryKey);
    TbuField *Par = C.CreateField("parent_id", fkData, ftuInt64);
    TbuField *Name = C.CreateField("name", fkData, ftuString);
    // Both keys are set before the grid gets the records; they are what makes it build a tree.
    C.SetSelfRefKey("id");
    C.SetSelfRefParKey("parent_id");
    // Children before their parents, a missing parent and a cycle of two.
    const std::vector<std::tuple<int, QVariant, const char *>> Rows{
        {3, 1, "Мурманск"}, {1, QVariant(), "Север"}, {2, QVariant(), "Юг"}, {4, 2, "Сочи"},
        {5, 99, "Сирота"},  {6, 7, "Кольцо-1"},       {7, 6, "Кольцо-2"}, {8, 3, "Кола"}};
    for (auto &[I, P, N] : Rows)
        C.AddRecord({QVariant(qint64(I)), P.isNull() ? QVariant() : QVariant(qint64(P.toInt())), QString::fromUtf8(N)});
    W->SetRecords(C.Records());
    W->SortList()->SortByFields("name", TbuAutoSortMode::asAscending);
    ASSERT_TRUE(W->IsSelfTree());
    QStringList Out;
    for (PVirtualNode N = T->GetFirstNoInit(); N; N = T->GetNextNoInit(N))
        Out << QString(T->GetNodeLevel(N), '.') + Name->AsString(W->GetNodeRecord(N));
    // One dot for each level. Сирота has the missing parent 99 and becomes a top row. The cycle is
    // broken at Кольцо-1, which stands after Юг in spite of the sort by name.
    EXPECT_EQ(Out.join(' '), "Север .Мурманск ..Кола Сирота Юг .Сочи Кольцо-1 .Кольцо-2") << "a cycle comes last";
    Totals("0 1 name");
    // All eight records are counted, though just four of them are top rows.
    EXPECT_EQ(Total(W->TotalsNode(), "name"), "8") << "totals count the whole tree";
    (void)Par;
    (void)Id;
}

} // namespace

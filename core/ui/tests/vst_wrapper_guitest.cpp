// The grid wrapper's grouping, totals and sorting: groups and their totals, levels of grouping,
// the orders of the sort and the header's clicks and marks, and the export of the totals.
#include "vst_wrapper_fixture.h"

namespace {

// Totals is read by position: entries 0 to 3 pair with the functions in Funcs, and entry 4 is the
// count shown together with the sum.
struct GroupCase
{
    const char *Name;
    const char *Groups;
    const char *Rows;
    const char *Group;    // a group row's caption
    const char *Totals[5]; // that group's balance sum, min, max, average and calls count
};

class GroupTotals : public Grid, public ::testing::WithParamInterface<GroupCase>
{
};

TEST_P(GroupTotals, GroupsAndTotalsPerGroupAndOverall)
{
    const GroupCase &K = GetParam();
    // Names and group captions are expected in Russian order, while the expected amounts keep a
    // decimal point even under this locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    D.Demo();
    W->SetRecords(D.C.Records());
    W->SortList()->SortByFields("name", TbuAutoSortMode::asAscending);
    W->GroupList()->GroupByFields(QString::fromUtf8(K.Groups), false);
    // The count is of records, not of filled values: Юг is expected to show 2 calls although
    // Алексеев has none recorded, and the whole grid shows 6.
    Totals("1 1 balance;0 1 calls");
    EXPECT_EQ(Rows(), QString::fromUtf8(K.Rows));
    PVirtualNode G = GroupNode(QString::fromUtf8(K.Group));
    ASSERT_NE(G, nullptr);
    EXPECT_EQ(Total(G, "balance"), QString::fromUtf8(K.Totals[0]));
    EXPECT_EQ(Total(G, "calls"), QString::fromUtf8(K.Totals[4]));
    const TAggrRec *A = W->NodeAggr(G);
    ASSERT_NE(A, nullptr);
    const char *Funcs[4] = {"1 1 balance", "2 1 balance", "3 1 balance", "4 1 balance"};
    // Function 0 of the array was covered by the sum above, so the loop starts at 1. Each pass
    // replaces the list of totals and looks the group's row up again, so the check does not rely
    // on G surviving the change.
    for (int f = 1; f < 4; ++f) {
        Totals(Funcs[f]);
        EXPECT_EQ(Total(GroupNode(QString::fromUtf8(K.Group)), "balance"), QString::fromUtf8(K.Totals[f])) << Funcs[f];
    }
    // The whole grid: all six clients, the null balance not counted.
    Totals("1 1 balance;0 1 calls");
    ASSERT_NE(W->TotalsNode(), nullptr);
    // The totals row is expected as the last child of the root, after all the groups, not inside
    // the last group.
    EXPECT_EQ(T->GetLastChildNoInit(nullptr), W->TotalsNode());
    EXPECT_EQ(Total(W->TotalsNode(), "balance"), QStringLiteral("127.01"));
    EXPECT_EQ(Total(W->TotalsNode(), "calls"), QStringLiteral("6"));
    QLocale::setDefault(QLocale::c());
}

INSTANTIATE_TEST_SUITE_P(
    Table, GroupTotals,
    ::testing::Values(
        GroupCase{"OneLevel", "region",
                  "[Восток] Яковлев [Север] Борисов Иванов Сидоров [Юг] Алексеев Петров =", "Север",
                  {"6.76", "-3.75", "10.50", "2.25", "3"}},
        GroupCase{"TwoLevels", "region;tariff",
                  "[Восток] [Бизнес] Яковлев [Север] [Базовый] Борисов Иванов [Бизнес] Сидоров [Юг] [Базовый] Петров "
                  "[Бизнес] Алексеев =",
                  "Юг", {"120.25", "20.25", "100.00", "60.13", "2"}},
        GroupCase{"GroupWithOnlyNulls", "tariff", "[Базовый] Борисов Иванов Петров [Бизнес] Алексеев Сидоров Яковлев =",
                  "Бизнес", {"96.25", "-3.75", "100.00", "48.13", "3"}}),
    [](const auto &I) { return std::string(I.param.Name); });

TEST(Totals, ParentsMergeRecordsNotAverages)
{
    TbuDataContainer C{nullptr, "t"};
    C.CreateField("v", fkData, ftuInteger);
    TAggrList L;
    L.Init(C.Fields());
    // The checks below address the totals by their place here: Items(0) is the average, Items(1)
    // the minimum, Items(2) the maximum and Items(3) the count.
    const char *Items[] = {"4 1 v", "2 1 v", "3 1 v", "0 1 v"};
    for (const char *S : Items)
        L.AddItem()->SetAsString(S);
    L.SetEnabled(true);
    L.Init(C.Fields());
    // Builds one accumulator the way a group would: AggrBeg starts it, then AggrEvl takes in one
    // record at a time. The records stay in C until the end of the test.
    const auto Acc = [&](std::initializer_list<QVariant> Vals) {
        TAggrRec A;
        L.AggrBeg(A);
        for (const QVariant &X : Vals) {
            TbuRecord R = C.AddRecord({X});
            L.AggrEvl(A, R);
        }
        return A;
    };
    // 10 over one record and 20 over three: the parent's average is 70 / 4.
    TAggrRec Sub1 = Acc({10}), Sub2 = Acc({20, 20, 20}), Parent;
    L.AggrBeg(Parent);
    // AggrEvl2 merges a finished accumulator into its parent. The sums 10 and 60 and the counts 1
    // and 3 are carried over; averaging the two averages would give 15 instead of 17.5.
    L.AggrEvl2(Parent, Sub1);
    L.AggrEvl2(Parent, Sub2);
    double X = 0;
    EXPECT_TRUE(L.Items(0)->GetValue3(Parent, X));
    EXPECT_DOUBLE_EQ(X, 17.5);
    EXPECT_TRUE(L.Items(3)->GetValue3(Parent, X));
    EXPECT_DOUBLE_EQ(X, 4);
    // Minimum and maximum start from the first value; nulls take no part.
    TAggrRec Neg = Acc({-5, QVariant(), -7});
    EXPECT_TRUE(L.Items(2)->GetValue3(Neg, X));
    EXPECT_DOUBLE_EQ(X, -5);
    EXPECT_TRUE(L.Items(1)->GetValue3(Neg, X));
    EXPECT_DOUBLE_EQ(X, -7);
    EXPECT_TRUE(L.Items(0)->GetValue3(Neg, X));
    EXPECT_DOUBLE_EQ(X, -6);
    // The counterpart for the minimum: starting from 0 would give 0 here, not 5.
    TAggrRec Pos = Acc({5, 7, 9});
    L.Items(1)->GetValue3(Pos, X);
    EXPECT_DOUBLE_EQ(X, 5);
    // No values: no total at all rather than a made-up 0.
    TAggrRec Empty = Acc({QVariant()});
    EXPECT_FALSE(L.Items(1)->GetValue3(Empty, X));
    // When there is no total, GetDisplayText returns false and leaves the caller's string as it
    // was, which the preset text makes visible.
    QString Text = "kept";
    EXPECT_FALSE(L.Items(1)->GetDisplayText(Empty, nullptr, Text));
    EXPECT_EQ(Text, "kept");
    // The loop runs over a copy of the record list, because deleting records while iterating over
    // the live set would change what is being walked.
    for (TbuRecord R : std::vector<TbuRecord>(C.Records()->begin(), C.Records()->end()))
        C.DeleteRecord(R);
}

TEST(Totals, MoneyIsSummedExactlyAndFormatsArePictures)
{
    TbuDataContainer C{nullptr, "t"};
    C.CreateField("m", fkData, ftuCurrency);
    TbuField *I = C.CreateField("i", fkData, ftuInt64);
    I->SetFormat("%s%s%s%n"); // a printf format must never reach a C formatter
    TAggrList L;
    L.AddItem()->SetAsString("1 1 m");
    L.AddItem()->SetAsString("4 1 i");
    L.SetEnabled(true);
    L.Init(C.Fields());
    TAggrRec A;
    L.AggrBeg(A);
    // Ten times 0.10 is the classic case where adding doubles misses 1 by a hair. The integer
    // values begin at 3000000000, so a single one already exceeds a signed 32-bit integer, and
    // their sum is 30000000045.
    for (int k = 0; k < 10; ++k)
        L.AggrEvl(A, C.AddRecord({QString("0.10"), QVariant(qint64(3000000000LL) + k)}));
    qint64 Raw = 0;
    // GetExact gives the sum as an integer with four decimal places: each 0.10 counts as 1000, so
    // ten of them make 10000.
    EXPECT_TRUE(L.Items(0)->GetExact(A, Raw));
    EXPECT_EQ(Raw, 10000); // exactly 1.0000
    QString Text;
    // Only a non-empty result is required: the test does not pin down how such a format is
    // rendered, just that the call succeeds and gives some text.
    EXPECT_TRUE(L.Items(1)->GetDisplayText(A, nullptr, Text));
    EXPECT_FALSE(Text.isEmpty());
}


struct SortCase
{
    const char *Name;
    const char *Fields;
    TbuAutoSortMode Mode;
    const char *Expected; // ids
};

class Sorting : public Grid, public ::testing::WithParamInterface<SortCase>
{
};

TEST_P(Sorting, OrdersStablyWithNullsFirstAscending)
{
    const SortCase &K = GetParam();
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The rows are chosen for ties and gaps: three clients share 2 calls, three share a balance of
    // 1, one has no calls and another no balance. The ids follow the load order, so a stable sort
    // shows up as rising ids among equals.
    D.Add(1, "ёлка", "Б", "x", "1", 2);
    D.Add(2, "Елена", "а", "x", "1", QVariant());
    D.Add(3, "ель", "Б", "x", nullptr, 2);
    D.Add(4, "Жанна", "а", "x", "-1", 1);
    D.Add(5, "ёж", "Б", "x", "1", 2);
    W->SetRecords(D.C.Records());
    W->SortList()->SortByFields(QString::fromUtf8(K.Fields), K.Mode);
    QStringList Ids;
    // Nodes without a record are skipped, so the list holds client ids only.
    for (PVirtualNode N = T->GetFirstNoInit(); N; N = T->GetNextNoInit(N))
        if (TbuRecord R = W->GetNodeRecord(N))
            Ids << D.Id->AsString(R);
    EXPECT_EQ(Ids.join(' '), QString::fromUtf8(K.Expected));
    QLocale::setDefault(QLocale::c());
}

// Descending is not ascending read backwards: the tied clients 1, 3 and 5 keep their load order
// both ways, and only the null moves from the front to the back. In the text case ё sorts together
// with е, which gives ёж, Елена, ёлка, ель, Жанна. With two levels, region а puts 2 and 4 first,
// then Б puts 5, 1 and 3 in name order.
INSTANTIATE_TEST_SUITE_P(Table, Sorting,
                         ::testing::Values(SortCase{"IntegerKeepsLoadOrderOfEquals", "calls", TbuAutoSortMode::asAscending, "2 4 1 3 5"},
                                           SortCase{"IntegerDescendingNullsLast", "calls", TbuAutoSortMode::asDescending, "1 3 5 4 2"},
                                           SortCase{"RussianText", "name", TbuAutoSortMode::asAscending, "5 2 1 3 4"},
                                           SortCase{"MoneyNullFirst", "balance", TbuAutoSortMode::asAscending, "3 4 1 2 5"},
                                           SortCase{"TwoLevels", "region;name", TbuAutoSortMode::asAscending, "2 4 5 1 3"},
                                           SortCase{"Off", "calls", TbuAutoSortMode::asNone, "1 2 3 4 5"}),
                         [](const auto &I) { return std::string(I.param.Name); });

// A list big enough to make its keys on threads, with repeated texts, case variants and empty
// names: the grid shows the order of the record set's own sort of the column, both ways.
TEST_F(Grid, TextSortOfALargeListIsTheRecordSetsOrder)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    static const char *Words[] = {"ёж", "Ёж", "еж", "Елена", "ель", "жанна", "Жанна", "ёлка", "", "Ёлка-2"};
    // The id equals the load position, which the checks below use both as an index and as a
    // measure of load order. The word repeats every 10 rows and its number every 7, so there are
    // at most 70 different texts over 70000 rows, and every thirteenth name is null.
    for (int i = 0; i < 70000; ++i)
        D.C.AddRecord({QVariant(qint64(i)), i % 13 == 0 ? QVariant() : QVariant(QString::fromUtf8(Words[i % 10]) + QString::number(i % 7)),
                       QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    W->SetRecords(D.C.Records());
    for (TbuAutoSortMode Mode : {TbuAutoSortMode::asAscending, TbuAutoSortMode::asDescending}) {
        W->SortList()->SortByFields(QStringLiteral("name"), Mode);
        std::vector<qint64> Shown;
        for (PVirtualNode N = T->GetFirstNoInit(); N; N = T->GetNextNoInit(N))
            if (TbuRecord R = W->GetNodeRecord(N))
                Shown.push_back(D.Id->AsInt64(R));
        // The reference order is made in a separate record set, so that sorting it leaves the
        // container's own set in load order, as NameAt needs.
        TbuRecordSet Copy(&D.C, false);
        for (TbuRecord R : *D.C.Records())
            Copy.Add(R);
        Copy.Sort(QStringLiteral("name"), Mode);
        ASSERT_EQ(Shown.size(), size_t(Copy.Count()));
        // Names equal but for case (the column sorts without it) may stand in either order.
        const auto NameAt = [&](qint64 Id) { return D.Name->AsString(D.C.Records()->_At(int(Id))); };
        // Names are compared here and not ids, position by position, so this part says nothing
        // about the order inside a run of equal names; the loop after it checks that.
        for (size_t i = 0; i < Shown.size(); ++i)
            ASSERT_EQ(NameAt(Shown[i]).compare(D.Name->AsString(Copy._At(int(i))), Qt::CaseInsensitive), 0) << i;
        // Equal names keep the load order ascending and descending.
        for (size_t i = 1; i < Shown.size(); ++i) {
            if (NameAt(Shown[i]).compare(NameAt(Shown[i - 1]), Qt::CaseInsensitive) == 0) {
                // Neighbours with equal names must have rising ids. Since this also runs for the
                // descending pass, a sort that merely reversed the ascending result would fail.
                ASSERT_LT(Shown[i - 1], Shown[i]) << i;
            }
        }
    }
    QLocale::setDefault(QLocale::c());
}


class HeaderClicks : public Grid
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it creates T and W. The tree is then shown and its
        // pending events are handled, since the tests send real mouse clicks to the header widget.
        Grid::SetUp();
        D.Demo();
        W->SetRecords(D.C.Records());
        T->show();
        QApplication::processEvents();
    }
    // Clicks the middle of the field's header cell, away from its borders, with the given modifier
    // keys held down.
    void Click(const char *Field, Qt::KeyboardModifiers Keys)
    {
        const TVirtualTreeColumn &C = T->Header().Columns()[W->FindColumn(Field)->Index()];
        QWidget *H = T->HeaderWidget();
        QTest::mouseClick(H, Qt::LeftButton, Keys, QPoint(C.Left() + C.Width() / 2, H->height() / 2));
    }
    // The grouping levels: field, direction, "off" for a level switched off; "-" when grouping is off.
    QString Levels()
    {
        if (!W->GroupList()->IsActive())
            return QStringLiteral("-");
        QStringList L;
        for (int i = 0; i < W->GroupList()->Count(); ++i) {
            TFieldGroupItem *I = W->GroupList()->Items(i);
            L << I->FieldName() + (I->SortDirection() == sdAscending ? " asc" : " desc") + (I->Enabled() ? "" : " off");
        }
        return L.join(", ");
    }
    // Names the first sort level only, which is enough to tell whether a click has sorted and by
    // which field.
    QString Sorted() { return W->SortList()->IsActive() ? W->SortList()->Items(0)->FieldName() : QStringLiteral("-"); }
};

TEST_F(HeaderClicks, GroupingNeedsTheGridTools)
{
    // The tools are off at this point, so a click with Alt, Shift or both must change nothing: no
    // grouping, no sort and the same rows as before.
    const QString Flat = Rows();
    for (Qt::KeyboardModifiers Keys : {Qt::KeyboardModifiers(Qt::AltModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                       Qt::AltModifier | Qt::ShiftModifier}) {
        Click("region", Keys);
        EXPECT_EQ(Levels(), "-") << Keys.toInt();
        EXPECT_EQ(Sorted(), "-") << "no sort either " << Keys.toInt();
    }
    EXPECT_EQ(Rows(), Flat);
    // With the tools but without the right to group, Alt does nothing.
    W->SetUseTools(true);
    W->SetUserCanGroup(false);
    Click("region", Qt::AltModifier);
    EXPECT_EQ(Levels(), "-");
}

TEST_F(HeaderClicks, AltAddsAndTurnsLevelsAltShiftSwitchesThemShiftGroupsAlone)
{
    W->SetUseTools(true);
    QList<int> Kinds;
    // The handler records every notice in order; the test later asks only that a grouping notice
    // was among them.
    W->OnToolsNotice = [&](TCustomVSTWrapper *, quint8 K) { Kinds << K; };
    struct Step
    {
        const char *Field;
        Qt::KeyboardModifiers Keys;
        const char *Levels;
        const char *Groups; // the group rows, outermost first, when checked
    };
    const Qt::KeyboardModifiers Alt = Qt::AltModifier, AltShift = Qt::AltModifier | Qt::ShiftModifier;
    // The steps build on each other, so their order matters. Alt adds a missing field as the last
    // level and turns the direction of one already there. Alt with Shift switches a level off and
    // on, or adds it when it is missing. Shift alone replaces the list with that one field,
    // ascending again even though tariff had just been descending. Ctrl with Shift leaves the
    // grouping alone.
    const Step Steps[] = {
        {"region", Alt, "region asc", "[Восток] [Север] [Юг]"},
        {"tariff", Alt, "region asc, tariff asc", "[Восток] [Бизнес] [Север] [Базовый] [Бизнес] [Юг] [Базовый] [Бизнес]"},
        {"region", Alt, "region desc, tariff asc", "[Юг] [Базовый] [Бизнес] [Север] [Базовый] [Бизнес] [Восток] [Бизнес]"},
        {"tariff", AltShift, "region desc, tariff asc off", "[Юг] [Север] [Восток]"},
        {"tariff", AltShift, "region desc, tariff asc", nullptr},
        {"tariff", Alt, "region desc, tariff desc", nullptr},
        {"tariff", Qt::ShiftModifier, "tariff asc", "[Базовый] [Бизнес]"},
        {"region", AltShift, "tariff asc, region asc", nullptr},
        {"region", Qt::ControlModifier | Qt::ShiftModifier, "tariff asc, region asc", nullptr},
    };
    for (const Step &S : Steps) {
        SCOPED_TRACE(std::string(S.Field) + " " + S.Levels);
        Click(S.Field, S.Keys);
        EXPECT_EQ(Levels(), S.Levels);
        if (S.Groups) {
            // Picks the group rows out of the row text. Splitting at spaces works because no
            // client or group name in the demo data contains one.
            QStringList Groups;
            for (const QString &R : Rows().split(' '))
                if (R.startsWith('['))
                    Groups << R;
            EXPECT_EQ(Groups.join(' '), S.Groups);
        }
    }
    EXPECT_EQ(Sorted(), "-") << "grouping clicks do not sort";
    EXPECT_TRUE(Kinds.contains(wtnGroup));

    // Grouping switched off: Alt starts a new list with the clicked field alone.
    W->GroupList()->SetEnabled(false);
    // The switched-off list still held tariff and region; neither comes back with the new level.
    Click("name", Qt::AltModifier);
    EXPECT_EQ(Levels(), "name asc");
    // A plain click still sorts and leaves the grouping as it is.
    Click("calls", {});
    EXPECT_EQ(Sorted(), "calls");
    EXPECT_EQ(Levels(), "name asc");
    // The handler refers to the local Kinds, while the wrapper lives on until TearDown, so it is
    // detached before Kinds goes out of scope.
    W->OnToolsNotice = nullptr;
}

TEST_F(Grid, AFailingComparisonIsReportedAndTheNextSortWorks)
{
    bvxtest::SinkGuard Sink(IDOK);
    D.Demo();
    bool Fail = true;
    // Tariff is made to compare by the number of calls, so a working sort by it gives an order
    // that the tariff texts could not. The flag lets the same handler fail first and work later.
    D.Tariff->SetOnCustomCompare([&](TbuRecord A, TbuRecord B, int &R) {
        if (Fail)
            throw Exception("broken comparison");
        R = D.Calls->Compare(A, B);
    });
    W->SetRecords(D.C.Records());
    W->SortList()->SortByFields("tariff", TbuAutoSortMode::asAscending);
    EXPECT_EQ(W->SortFailures(), 1);
    // After the failed sort the rows stand in load order.
    EXPECT_EQ(Rows(), "Иванов Петров Сидоров Алексеев Борисов Яковлев");
    Fail = false;
    W->SortList()->SortByFields("tariff", TbuAutoSortMode::asDescending);
    // The count stays at 1, so the second sort ran without a failure. Its order follows the calls
    // downwards: 9, 7, 5, 3, 1 and then Алексеев, who has none.
    EXPECT_EQ(W->SortFailures(), 1);
    EXPECT_EQ(Rows(), "Сидоров Петров Иванов Яковлев Борисов Алексеев");
}

TEST(GroupLevels, SeparatorPathsAndReusedCopies)
{
    TbuDataContainer C{nullptr, "t"};
    TbuField *P = C.CreateField("path", fkData, ftuString);
    TbuRecord R = C.AddRecord({QString(" a / b /")});
    TGroupList L;
    TFieldGroupItem *G = L.AddItem();
    G->SetAsString("1 0 1 path");
    G->SetGroupSeparator('/');
    G->SetCustomSort(true);
    G->CustomSortList()->AddItem()->SetAsString("0 1 path");
    L.SetEnabled(true);
    L.Init(C.Fields());
    ASSERT_EQ(L.ActiveCount(), 1);
    // The path is cut at each separator and its parts are trimmed. The trailing separator yields
    // an empty last part, which is kept as a level of its own.
    EXPECT_EQ(L.GetGroupValue(L.Active(0), R).toStringList(), QStringList({"a", "b", ""}));
    TFieldGroupItem *Copy = L.Active(0);
    L.Init(C.Fields());
    L.Init(C.Fields());
    // The same copy, with its own sort rebuilt rather than appended to.
    EXPECT_EQ(L.Active(0), Copy);
    // Init has run three times by now; if each run appended to the copy's sort, the list would
    // hold three items.
    EXPECT_EQ(Copy->CustomSortList()->Count(), 1);
    EXPECT_EQ(G->AsString(), "1 0 1 path");
    (void)P;
}

TEST(GroupLevels, LookupTreeWalkStopsAtACycle)
{
    TbuDataContainer Groups{nullptr, "groups"};
    Groups.CreateField("gid", fkData, ftuInt64);
    Groups.CreateField("parent", fkData, ftuInt64);
    Groups.CreateField("gname", fkData, ftuString);
    Groups.SetSelfRefKey("gid");
    Groups.SetSelfRefParKey("parent");
    // 1 -> 2 -> 3 -> 1: a loop in the parent links.
    Groups.AddRecord({qint64(1), qint64(2), QString("one")});
    Groups.AddRecord({qint64(2), qint64(3), QString("two")});
    Groups.AddRecord({qint64(3), qint64(1), QString("three")});
    TFieldGroupItem G;
    TbuDataContainer Main{nullptr, "main"};
    TbuField *Key = Main.CreateField("group_id", fkData, ftuInt64);
    TbuRecord R = Main.AddRecord({qint64(1)});
    // The lookup is wired by hand. IDKey is the field in the main record that holds the group's
    // id; the other three fields belong to the lookup container and give its key, its parent link
    // and the text to show.
    TFieldGroupItem::TLookupData LD;
    LD.Active = true;
    LD.IDKey = Key;
    LD.LkLCont = &Groups;
    LD.LkLKey = Groups.FieldByName(u"gid");
    LD.LkLPar = Groups.FieldByName(u"parent");
    LD.LkLRes = Groups.FieldByName(u"gname");
    G.SetLookupData(LD);
    const QVariantList Path = G.GetGroupValue(R).toList();
    // The walk goes from 1 to 2 to 3 and ends when the parent link leads back to 1, so each id
    // appears once. The path is ordered from the outermost group inwards: 3, 2, 1, with the
    // record's own group last.
    ASSERT_EQ(Path.size(), 3);
    EXPECT_EQ(Path.last().toLongLong(), 1);
    EXPECT_EQ(G.GetDisplayText(R, Path.first()), "three");
    EXPECT_EQ(Path.first().toLongLong(), 3);
}

TEST_F(Grid, TotalsExportHasARowPerGroupOfVisibleRecords)
{
    D.Demo();
    W->SetRecords(D.C.Records());
    {
        std::unique_ptr<TbuDataContainer> C = W->CalcTotals();
        ASSERT_NE(C, nullptr) << "no total asked: still a count";
        // Without grouping the export is a single record, and its count covers all six clients.
        EXPECT_EQ(C->FieldByName(u"%totals_count%")->GetAsInt64(C->Records()->At(0)), 6);
    }
    Totals("1 1 balance;4 1 calls");
    W->LocalFilters()->AddItem()->SetAsString("1 region 0 Север");
    W->LocalFilters()->SetEnabled(true);
    {
        std::unique_ptr<TbuDataContainer> C = W->CalcTotals();
        ASSERT_NE(C, nullptr);
        // The filter leaves the three clients of Север, and the totals follow it: the balances
        // give 6.76 and the calls (5 + 9 + 1) / 3 = 5.
        ASSERT_EQ(C->Records()->RecordCount(), 1u);
        TbuRecord R = C->Records()->At(0);
        TbuField *Sum = C->FieldByName(u"balance");
        EXPECT_DOUBLE_EQ(Sum->GetAsFloat(R), 6.76);
        EXPECT_EQ(Sum->Caption(), "∑ Баланс");
        EXPECT_EQ(Sum->Hint(), "сумма (Баланс)");
        EXPECT_DOUBLE_EQ(C->FieldByName(u"calls")->GetAsFloat(R), 5.0);
        EXPECT_EQ(C->FieldByName(u"%totals_count%")->GetAsInt64(R), 3);
        EXPECT_TRUE(C->Name().startsWith("clients_Totals"));
    }
    // With the filter off again, all six clients take part in the grouped export.
    W->LocalFilters()->SetEnabled(false);
    W->GroupList()->GroupByFields("region;tariff", false);
    Totals("0 1 calls;2 1 balance");
    std::unique_ptr<TbuDataContainer> C = W->CalcTotals();
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(C->FindField(u"%totals_count%"), nullptr) << "a count total stands in for the count";
    QStringList Rows;
    for (TbuRecord R : *C->Records())
        Rows << C->FieldByName(u"region")->AsString(R) + '/' + C->FieldByName(u"tariff")->AsString(R) + '/' +
                    C->FieldByName(u"calls")->AsString(R) + '/' + QString::number(C->FieldByName(u"balance")->GetAsFloat(R));
    // There is a record for each pair of region and tariff that occurs, so Восток/Базовый is
    // absent. Яковлев has no balance, and his null minimum reads as 0 through GetAsFloat. Алексеев
    // has no calls but still counts as 1.
    EXPECT_EQ(Rows.join(' '), "Восток/Бизнес/1/0 Север/Базовый/2/0.01 Север/Бизнес/1/-3.75 Юг/Базовый/1/20.25 Юг/Бизнес/1/100");
}

TEST_F(Grid, HeaderMarksEverySortLevelAndNumbersThemWhenThereAreSeveral)
{
    D.Demo();
    W->SetRecords(D.C.Records());
    const TColumnIndex Region = W->FindColumn("region")->Index(), Name = W->FindColumn("name")->Index();
    // The widths are fixed so that the short captions end well before the strip at the right edge
    // that InkLeft scans.
    T->Header().Columns()[Region].SetWidth(120);
    T->Header().Columns()[Name].SetWidth(160);
    T->show();
    // Calls the tree's draw-query handler directly with only the column filled in, and reports
    // whether it asks for the sort glyph. This tests the request apart from the painting.
    const auto Query = [&](TColumnIndex C) {
        THeaderPaintInfo I;
        I.Column = C;
        THeaderPaintElements E = 0;
        T->OnHeaderDrawQueryElements(I, E);
        return bool(E & hpeSortGlyph);
    };
    // The leftmost dark pixel within the last 24 pixels of a column's header cell: the glyph's
    // left edge (the captions are short and left-aligned).
    const auto InkLeft = [&](TColumnIndex C) {
        QApplication::processEvents();
        const QImage Img = T->HeaderWidget()->grab().toImage();
        const int Right = T->Header().Columns()[C].Left() + T->Header().Columns()[C].Width() - 1;
        // Columns of pixels are scanned from left to right, so the first dark one is the leftmost.
        // The result is its distance from the cell's right edge: a larger value means that the
        // mark begins further left, and -1 means that nothing dark was found.
        for (int X = Right - 24; X <= Right; ++X)
            for (int Y = 0; Y < Img.height(); ++Y)
                if (qGray(Img.pixel(X, Y)) < 100)
                    return Right - X;
        return -1;
    };

    W->SortList()->SortByFields("region", TbuAutoSortMode::asAscending);
    EXPECT_TRUE(Query(Region));
    EXPECT_FALSE(Query(Name));
    // The position of a lone triangle is kept as the yardstick for the numbered marks below.
    const int One = InkLeft(Region);
    EXPECT_GE(One, 5);
    EXPECT_LE(One, 9); // the triangle alone

    W->SortList()->SortByFields("region;name", TbuAutoSortMode::asDescending);
    EXPECT_TRUE(Query(Region));
    EXPECT_TRUE(Query(Name));
    // The number takes up the space at the right and pushes the triangle left, so the distance
    // must grow by more than two pixels on both levels.
    EXPECT_GT(InkLeft(Region), One + 2); // its number stands right of the triangle
    EXPECT_GT(InkLeft(Name), One + 2);

    W->SortList()->SetEnabled(false);
    EXPECT_FALSE(Query(Region));
    // The pixels are checked as well as the query, so a mark left over from the earlier painting
    // would be noticed.
    EXPECT_EQ(InkLeft(Region), -1);
}

} // namespace

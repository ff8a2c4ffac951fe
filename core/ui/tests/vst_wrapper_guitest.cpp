#include "ui/vst_wrapper.h"

#include "base/global_config.h"
#include "base/xml_document.h"
#include "ground/codepage.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/lookup_fields.h"
#include "containers/record_sets.h"

#include "message_boxes.h"
#include "qt_printers.h"
#include "private_home.h"
#include "shots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Clients of a demo operator: id (key), name, region, tariff, balance (money), calls, colour.
struct Clients
{
    TbuDataContainer C{nullptr, QStringLiteral("clients")};
    TbuField *Id = C.CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey);
    TbuField *Name = C.CreateField(QStringLiteral("name"), fkData, ftuString);
    TbuField *Region = C.CreateField(QStringLiteral("region"), fkData, ftuString);
    TbuField *Tariff = C.CreateField(QStringLiteral("tariff"), fkData, ftuString);
    TbuField *Balance = C.CreateField(QStringLiteral("balance"), fkData, ftuCurrency);
    TbuField *Calls = C.CreateField(QStringLiteral("calls"), fkData, ftuInteger);
    TbuField *Color = C.CreateField(QStringLiteral("color"), fkData, ftuInteger);

    Clients()
    {
        Name->SetCaption(QStringLiteral("Клиент"));
        Name->SetWidth(14);
        Region->SetCaption(QStringLiteral("Регион"));
        Tariff->SetCaption(QStringLiteral("Тариф"));
        Balance->SetCaption(QStringLiteral("Баланс"));
        Calls->SetCaption(QStringLiteral("Звонки"));
        Color->SetCaption(QStringLiteral("Цвет"));
        Color->SetSubType(QStringLiteral("color"));
        Color->SetNotVisible(true);
    }
    TbuRecord Add(qint64 IdV, const char *N, const char *R, const char *T, const char *Bal, QVariant CallsV)
    {
        return C.AddRecord({QVariant(IdV), QString::fromUtf8(N), QString::fromUtf8(R), QString::fromUtf8(T),
                            Bal ? QVariant(QString::fromUtf8(Bal)) : QVariant(), CallsV, QVariant()});
    }
    void Demo()
    {
        Add(1, "Иванов", "Север", "Базовый", "10.50", 5);
        Add(2, "Петров", "Юг", "Базовый", "20.25", 7);
        Add(3, "Сидоров", "Север", "Бизнес", "-3.75", 9);
        Add(4, "Алексеев", "Юг", "Бизнес", "100.00", QVariant());
        Add(5, "Борисов", "Север", "Базовый", "0.01", 1);
        Add(6, "Яковлев", "Восток", "Бизнес", nullptr, 3);
    }
};

class Grid : public ::testing::Test
{
protected:
    QTemporaryDir Home;
    Clients D;
    std::unique_ptr<TVirtualStringTree> T;
    std::unique_ptr<TswVSTWrapper> W;
    void SetUp() override
    {
        bvxtest::UsePrivateHome(Home);
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test")).RegisterSection("grid", stMemory, {});
        T = std::make_unique<TVirtualStringTree>();
        T->resize(700, 300);
        W = std::make_unique<TswVSTWrapper>(nullptr, T.get());
    }
    void TearDown() override
    {
        W.reset();
        T.reset();
        FreeGlobalConfig();
    }
    // Rows in tree order: record names, "[group text]" and "=" for the totals row; hidden rows skipped.
    QString Rows(TColumnIndex Col = -1)
    {
        if (Col < 0)
            Col = W->FindColumn("name")->Index();
        QStringList Out;
        for (PVirtualNode N = T->GetFirstNoInit(); N; N = T->GetNextNoInit(N)) {
            if (!T->IsFullyVisible(N))
                continue;
            QString S;
            switch (W->GetNodeType(N)) {
            case ntRecord: S = D.Name->AsString(W->GetNodeRecord(N)); break;
            case ntGroup: S = '[' + T->Text(N, T->Header().MainColumn()) + ']'; break;
            case ntTotals: S = QStringLiteral("="); break;
            }
            Out << S;
        }
        return Out.join(' ');
    }
    QString Total(PVirtualNode N, const char *Field) { return T->Text(N, W->FindColumn(Field)->Index()); }
    PVirtualNode GroupNode(const QString &Text)
    {
        for (PVirtualNode N = T->GetFirstNoInit(); N; N = T->GetNextNoInit(N))
            if (W->GetNodeType(N) == ntGroup && T->Text(N, T->Header().MainColumn()) == Text)
                return N;
        return nullptr;
    }
    void Totals(const char *Fields)
    {
        W->AggrList()->BeginUpdate();
        W->AggrList()->Clear();
        for (const QString &S : QString::fromUtf8(Fields).split(';')) {
            TAggrItem *I = W->AggrList()->AddItem();
            I->SetAsString(S);
        }
        W->AggrList()->SetEnabled(true);
        W->AggrList()->EndUpdate();
    }
};

// ---- grouping and totals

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
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    D.Demo();
    W->SetRecords(D.C.Records());
    W->SortList()->SortByFields("name", TbuAutoSortMode::asAscending);
    W->GroupList()->GroupByFields(QString::fromUtf8(K.Groups), false);
    Totals("1 1 balance;0 1 calls");
    EXPECT_EQ(Rows(), QString::fromUtf8(K.Rows));
    PVirtualNode G = GroupNode(QString::fromUtf8(K.Group));
    ASSERT_NE(G, nullptr);
    EXPECT_EQ(Total(G, "balance"), QString::fromUtf8(K.Totals[0]));
    EXPECT_EQ(Total(G, "calls"), QString::fromUtf8(K.Totals[4]));
    const TAggrRec *A = W->NodeAggr(G);
    ASSERT_NE(A, nullptr);
    const char *Funcs[4] = {"1 1 balance", "2 1 balance", "3 1 balance", "4 1 balance"};
    for (int f = 1; f < 4; ++f) {
        Totals(Funcs[f]);
        EXPECT_EQ(Total(GroupNode(QString::fromUtf8(K.Group)), "balance"), QString::fromUtf8(K.Totals[f])) << Funcs[f];
    }
    // The whole grid: all six clients, the null balance not counted.
    Totals("1 1 balance;0 1 calls");
    ASSERT_NE(W->TotalsNode(), nullptr);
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
    const char *Items[] = {"4 1 v", "2 1 v", "3 1 v", "0 1 v"};
    for (const char *S : Items)
        L.AddItem()->SetAsString(S);
    L.SetEnabled(true);
    L.Init(C.Fields());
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
    TAggrRec Pos = Acc({5, 7, 9});
    L.Items(1)->GetValue3(Pos, X);
    EXPECT_DOUBLE_EQ(X, 5);
    // No values: no total at all rather than a made-up 0.
    TAggrRec Empty = Acc({QVariant()});
    EXPECT_FALSE(L.Items(1)->GetValue3(Empty, X));
    QString Text = "kept";
    EXPECT_FALSE(L.Items(1)->GetDisplayText(Empty, nullptr, Text));
    EXPECT_EQ(Text, "kept");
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
    for (int k = 0; k < 10; ++k)
        L.AggrEvl(A, C.AddRecord({QString("0.10"), QVariant(qint64(3000000000LL) + k)}));
    qint64 Raw = 0;
    EXPECT_TRUE(L.Items(0)->GetExact(A, Raw));
    EXPECT_EQ(Raw, 10000); // exactly 1.0000
    QString Text;
    EXPECT_TRUE(L.Items(1)->GetDisplayText(A, nullptr, Text));
    EXPECT_FALSE(Text.isEmpty());
}

// ---- sorting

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
    D.Add(1, "ёлка", "Б", "x", "1", 2);
    D.Add(2, "Елена", "а", "x", "1", QVariant());
    D.Add(3, "ель", "Б", "x", nullptr, 2);
    D.Add(4, "Жанна", "а", "x", "-1", 1);
    D.Add(5, "ёж", "Б", "x", "1", 2);
    W->SetRecords(D.C.Records());
    W->SortList()->SortByFields(QString::fromUtf8(K.Fields), K.Mode);
    QStringList Ids;
    for (PVirtualNode N = T->GetFirstNoInit(); N; N = T->GetNextNoInit(N))
        if (TbuRecord R = W->GetNodeRecord(N))
            Ids << D.Id->AsString(R);
    EXPECT_EQ(Ids.join(' '), QString::fromUtf8(K.Expected));
    QLocale::setDefault(QLocale::c());
}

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
        TbuRecordSet Copy(&D.C, false);
        for (TbuRecord R : *D.C.Records())
            Copy.Add(R);
        Copy.Sort(QStringLiteral("name"), Mode);
        ASSERT_EQ(Shown.size(), size_t(Copy.Count()));
        // Names equal but for case (the column sorts without it) may stand in either order.
        const auto NameAt = [&](qint64 Id) { return D.Name->AsString(D.C.Records()->_At(int(Id))); };
        for (size_t i = 0; i < Shown.size(); ++i)
            ASSERT_EQ(NameAt(Shown[i]).compare(D.Name->AsString(Copy._At(int(i))), Qt::CaseInsensitive), 0) << i;
        // Equal names keep the load order ascending and descending.
        for (size_t i = 1; i < Shown.size(); ++i) {
            if (NameAt(Shown[i]).compare(NameAt(Shown[i - 1]), Qt::CaseInsensitive) == 0) {
                ASSERT_LT(Shown[i - 1], Shown[i]) << i;
            }
        }
    }
    QLocale::setDefault(QLocale::c());
}

// ---- header clicks

class HeaderClicks : public Grid
{
protected:
    void SetUp() override
    {
        Grid::SetUp();
        D.Demo();
        W->SetRecords(D.C.Records());
        T->show();
        QApplication::processEvents();
    }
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
    QString Sorted() { return W->SortList()->IsActive() ? W->SortList()->Items(0)->FieldName() : QStringLiteral("-"); }
};

TEST_F(HeaderClicks, GroupingNeedsTheGridTools)
{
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
    W->OnToolsNotice = [&](TCustomVSTWrapper *, quint8 K) { Kinds << K; };
    struct Step
    {
        const char *Field;
        Qt::KeyboardModifiers Keys;
        const char *Levels;
        const char *Groups; // the group rows, outermost first, when checked
    };
    const Qt::KeyboardModifiers Alt = Qt::AltModifier, AltShift = Qt::AltModifier | Qt::ShiftModifier;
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
    Click("name", Qt::AltModifier);
    EXPECT_EQ(Levels(), "name asc");
    // A plain click still sorts and leaves the grouping as it is.
    Click("calls", {});
    EXPECT_EQ(Sorted(), "calls");
    EXPECT_EQ(Levels(), "name asc");
    W->OnToolsNotice = nullptr;
}

TEST_F(Grid, AFailingComparisonIsReportedAndTheNextSortWorks)
{
    bvxtest::SinkGuard Sink(IDOK);
    D.Demo();
    bool Fail = true;
    D.Tariff->SetOnCustomCompare([&](TbuRecord A, TbuRecord B, int &R) {
        if (Fail)
            throw Exception("broken comparison");
        R = D.Calls->Compare(A, B);
    });
    W->SetRecords(D.C.Records());
    W->SortList()->SortByFields("tariff", TbuAutoSortMode::asAscending);
    EXPECT_EQ(W->SortFailures(), 1);
    EXPECT_EQ(Rows(), "Иванов Петров Сидоров Алексеев Борисов Яковлев");
    Fail = false;
    W->SortList()->SortByFields("tariff", TbuAutoSortMode::asDescending);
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
    EXPECT_EQ(L.GetGroupValue(L.Active(0), R).toStringList(), QStringList({"a", "b", ""}));
    TFieldGroupItem *Copy = L.Active(0);
    L.Init(C.Fields());
    L.Init(C.Fields());
    // The same copy, with its own sort rebuilt rather than appended to.
    EXPECT_EQ(L.Active(0), Copy);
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
    TFieldGroupItem::TLookupData LD;
    LD.Active = true;
    LD.IDKey = Key;
    LD.LkLCont = &Groups;
    LD.LkLKey = Groups.FieldByName(u"gid");
    LD.LkLPar = Groups.FieldByName(u"parent");
    LD.LkLRes = Groups.FieldByName(u"gname");
    G.SetLookupData(LD);
    const QVariantList Path = G.GetGroupValue(R).toList();
    ASSERT_EQ(Path.size(), 3);
    EXPECT_EQ(Path.last().toLongLong(), 1);
    EXPECT_EQ(G.GetDisplayText(R, Path.first()), "three");
    EXPECT_EQ(Path.first().toLongLong(), 3);
}

// ---- filters and single-record changes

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
    EXPECT_EQ(Total(GroupNode("Север"), "balance"), "10.51");
    PVirtualNode South = GroupNode("Юг");

    // Into the hidden group: the group shows up with its new member.
    TbuRecord New = D.Add(7, "Васильев", "Восток", "Базовый", "1.00", 2);
    EXPECT_EQ(Rows(), "[Восток] Васильев [Север] Борисов Иванов [Юг] Петров =");
    EXPECT_EQ(GroupNode("Юг"), South) << "an insert must not rebuild the other groups";

    // An update moves the record to its new group and filter state.
    D.Region->SetAsString(New, "Юг");
    D.C.UpdateRecord(New);
    EXPECT_EQ(Rows(), "[Север] Борисов Иванов [Юг] Васильев Петров =");
    D.Tariff->SetAsString(New, "Бизнес");
    D.C.UpdateRecord(New);
    EXPECT_EQ(Rows(), "[Север] Борисов Иванов [Юг] Петров =");

    // Deleting the focused record moves focus to its neighbour and drops the pointer.
    TbuRecord Petrov = nullptr;
    ASSERT_TRUE(D.C.Locate(D.Id, QVariant(qint64(2)), Petrov));
    W->SetCurrentRecord(Petrov);
    D.C.DeleteRecord(Petrov);
    EXPECT_EQ(W->NodeOfRecord(Petrov), nullptr);
    EXPECT_EQ(Rows(), "[Север] Борисов Иванов =");
    EXPECT_EQ(Total(W->TotalsNode(), "balance"), "10.51");
}

// ---- selection, ids and keys

TEST_F(Grid, SelectionByIdsIs64BitAndKeysMove)
{
    const qint64 Big = 5000000000LL;
    for (int k = 0; k < 5; ++k)
        D.Add(Big + k, QString("c%1").arg(k).toUtf8().constData(), "r", "t", "1", k);
    W->SetRecords(D.C.Records());
    W->SetMultiSelect(true);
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
    QTest::keyRelease(T.get(), Qt::Key_Down);
    EXPECT_EQ(D.Id->AsInt64(W->CurrentRecord()), Big + 2);
    W->SelectNextRecord(true);
    EXPECT_EQ(D.Id->AsInt64(W->CurrentRecord()), Big + 3);
    W->SelectNextRecord(true);
    W->SelectNextRecord(true);
    EXPECT_EQ(D.Id->AsInt64(W->CurrentRecord()), Big) << "wraps around";
}

TEST_F(Grid, SmoothChangeSendsOneNoticeForAHeldKey)
{
    int Notices = 0;
    T->OnChange = [&](PVirtualNode) { ++Notices; };
    W.reset();
    W = std::make_unique<TswVSTWrapper>(nullptr, T.get());
    for (int k = 0; k < 20; ++k)
        D.Add(k, "x", "r", "t", "1", k);
    W->SetRecords(D.C.Records());
    T->show();
    T->setFocus();
    W->SelectNode(T->GetFirstNoInit());
    Notices = 0;
    for (int k = 0; k < 5; ++k)
        QTest::keyPress(T.get(), Qt::Key_Down);
    EXPECT_EQ(Notices, 0);
    QTest::keyRelease(T.get(), Qt::Key_Down);
    EXPECT_EQ(Notices, 1);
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
    QTest::keyClick(T.get(), Qt::Key_Right);
    EXPECT_TRUE(T->Expanded(G));
    QTest::keyClick(T.get(), Qt::Key_Right);
    EXPECT_EQ(T->NodeParent(T->FocusedNode()), G);
}

// ---- layout state

TEST_F(Grid, LayoutRoundTripWithVersionAndDensity)
{
    D.Demo();
    D.C.SetVersion(3);
    W->SetRecords(D.C.Records());
    W->SortList()->SortByFields("calls", TbuAutoSortMode::asDescending);
    W->GroupList()->GroupByFields("region", false);
    TVirtualTreeColumn *Calls = W->FindColumn("calls");
    Calls->SetPosition(0);
    W->UpdateMainColumn();
    const int Indent2 = 2 * T->Indent();
    Calls->SetWidth(100 + Indent2); // the main column carries the indent
    W->SaveState("grid", soAllStates);
    TGlobalConfig *Cfg = GlobalConfig();
    EXPECT_EQ(Cfg->ReadString("grid", "grid.0", ""), "calls,100,1");
    EXPECT_EQ(Cfg->ReadInteger("grid", "grid.version", 0), 3);
    EXPECT_EQ(Cfg->ReadWString("grid", "grid.grouplist", ""), "1\r\n0 0 1 region\r\n");

    // Saved at two thirds of the screen's density: widths grow by half.
    const int Ppi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
    Cfg->WriteInteger("grid", "grid.ppi", Ppi * 2 / 3);
    auto T2 = std::make_unique<TVirtualStringTree>();
    auto W2 = std::make_unique<TswVSTWrapper>(nullptr, T2.get());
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
    EXPECT_EQ(GlobalConfig()->ReadString("grid", "grid.expanded", "").count("\r\n"), 10);
    W->SaveNodesState(true);
    EXPECT_EQ(W->SavedNodesStateCount(), 10);
}

// ---- painting

QColor Pixel(TVirtualStringTree *T, QPoint P) { return T->viewport()->grab().toImage().pixelColor(P); }

TEST_F(Grid, PaintsBandsRecordColoursFormatsAndFilterTint)
{
    D.Demo();
    W->SetRecords(D.C.Records());
    W->SetLightMode(TGridLightMode::lmEven);
    W->SetLineColor(clWhite);
    W->SetLineOddColor(0x00E0E0); // BGR: a yellowish band
    T->show();
    QApplication::processEvents();
    const int H = T->DefaultNodeHeight();
    const int X = T->Header().Columns()[W->FindColumn("region")->Index()].Left() + 3;
    const auto RowY = [&](int Row) { return Row * H + H / 2; };
    EXPECT_EQ(Pixel(T.get(), {X, RowY(0)}), QColor(255, 255, 255));
    EXPECT_EQ(Pixel(T.get(), {X, RowY(1)}), QColor(0xE0, 0xE0, 0x00));

    // A record colour field beats banding; -1 means the plain line colour.
    W->SetColorField(D.Color);
    D.Color->SetAsInteger(D.C.Records()->At(1), -1);
    D.Color->SetAsInteger(D.C.Records()->At(2), 0x0000FF);
    EXPECT_EQ(Pixel(T.get(), {X, RowY(1)}), QColor(255, 255, 255));
    EXPECT_EQ(Pixel(T.get(), {X, RowY(2)}), QColor(255, 0, 0));

    // A conditional format beats the colour field; a filtered column is tinted over it.
    TFieldConditionalFormatting *F = W->Formattings()->AddItem();
    F->BeginUpdate();
    F->SetFieldName("tariff");
    F->SetOperation(coEq);
    F->SetValueA("Бизнес");
    F->SetBkColor(0x00FF00);
    F->SetEnabled(true);
    F->EndUpdate();
    W->Formattings()->SetEnabled(true);
    EXPECT_EQ(Pixel(T.get(), {X, RowY(2)}), QColor(0, 255, 0));
    W->LocalFilters()->AddItem()->SetAsString("1 region 6 *");
    W->LocalFilters()->SetEnabled(true);
    EXPECT_EQ(Pixel(T.get(), {X, RowY(0)}), QColor(239, 239, 247));
    EXPECT_EQ(Pixel(T.get(), {X, RowY(2)}), QColor(0, 239, 8));
}

// Records the check boxes a widget's style paints.
class CheckBoxLog : public QProxyStyle
{
public:
    struct Box
    {
        QRect Rect;
        bool On;
    };
    QList<Box> Boxes;
    void drawPrimitive(PrimitiveElement E, const QStyleOption *O, QPainter *P, const QWidget *W) const override
    {
        if (E == PE_IndicatorCheckBox)
            const_cast<CheckBoxLog *>(this)->Boxes.append({O->rect, bool(O->state & State_On)});
        QProxyStyle::drawPrimitive(E, O, P, W);
    }
};

TEST_F(Grid, FlagsShowAsCheckBoxesAndKeepTheirText)
{
    TbuDataContainer C{nullptr, QStringLiteral("services")};
    C.CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey);
    C.CreateField(QStringLiteral("name"), fkData, ftuString);
    C.CreateField(QStringLiteral("active"), fkData, ftuBoolean);
    TbuField *Named = C.CreateField(QStringLiteral("named"), fkData, ftuBoolean);
    Named->SetFormat(QStringLiteral("Нет,Да")); // a format names the texts: they stay
    C.AddRecord({QVariant(qint64(1)), QStringLiteral("Связь"), QVariant(true), QVariant(true)});
    C.AddRecord({QVariant(qint64(2)), QStringLiteral("Интернет"), QVariant(false), QVariant(false)});
    C.AddRecord({QVariant(qint64(3)), QStringLiteral("Аренда"), QVariant(), QVariant()});
    auto *Log = new CheckBoxLog;
    T->setStyle(Log);
    W->SetRecords(C.Records());
    T->show();
    QApplication::processEvents();
    Log->Boxes.clear();
    T->viewport()->grab();

    const TVirtualTreeColumn &Col = T->Header().Columns()[W->FindColumn("active")->Index()];
    ASSERT_EQ(Log->Boxes.size(), 2) << "one box for each row with a value, none for the named texts";
    for (int Row : {0, 1}) {
        SCOPED_TRACE(Row);
        const int X = Log->Boxes[Row].Rect.center().x();
        EXPECT_GE(X, Col.Left());
        EXPECT_LT(X, Col.Left() + Col.Width());
        EXPECT_EQ(Log->Boxes[Row].On, Row == 0);
    }
    PVirtualNode N = T->GetFirstNoInit();
    EXPECT_EQ(T->Text(N, Col.Index()), QStringLiteral("Y")); // copies and searches still see the value
    EXPECT_EQ(T->Text(N, W->FindColumn("named")->Index()), QStringLiteral("Да"));
    T->setStyle(nullptr);
    delete Log;
}

TEST_F(Grid, EmptyGridLabelSaysWhetherDataWereRequested)
{
    W->SetRecords(D.C.Records());
    ASSERT_NE(W->DataHintLabel(), nullptr);
    EXPECT_TRUE(!W->DataHintLabel()->isHidden());
    EXPECT_EQ(W->DataHintLabel()->text(), "Выполните запрос");
    D.C.SetState(D.C.State() | csuExternalLoaded);
    W->UpdateDataHintLabel();
    EXPECT_EQ(W->DataHintLabel()->text(), "Нет данных");
    D.Demo();
    EXPECT_TRUE(W->DataHintLabel()->isHidden());
    T->show();
    QApplication::processEvents();
}

// ---- quick filter

struct QuickCase
{
    const char *Search;
    TQuickFilterOptions Options;
    const char *Matches;   // cell texts that match, separated by '|'
    const char *Misses;
};

class QuickTests : public ::testing::TestWithParam<QuickCase>
{
};

TEST_P(QuickTests, ChoosesItsTestByTheText)
{
    const QuickCase &C = GetParam();
    TQuickFilter Q;
    Q.SetParams(QString::fromUtf8(C.Search), -1, C.Options);
    for (const QString &S : QString::fromUtf8(C.Matches).split('|', Qt::SkipEmptyParts))
        EXPECT_TRUE(Q.TestText(S)) << C.Search << " / " << S.toStdString();
    for (const QString &S : QString::fromUtf8(C.Misses).split('|', Qt::SkipEmptyParts))
        EXPECT_FALSE(Q.TestText(S)) << C.Search << " / " << S.toStdString();
    EXPECT_FALSE(Q.TestText(" "));
    EXPECT_FALSE(Q.TestText(""));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, QuickTests,
    ::testing::Values(QuickCase{"ab", 0, "xABy|ab", "a b"}, QuickCase{"ab", qfoCaseSensitivity, "xaby", "xABy"},
                      QuickCase{"a*c", 0, "abc|ac|ABBC", "abcd|xac"}, QuickCase{"a?c", 0, "abc", "ac|abbc"},
                      QuickCase{"foo bar", 0, "bar and foo|FOOBAR", "foo"},
                      QuickCase{"foo bar", qfoStrict, "foo bar|FOO BAR", "bar and foo|foo bar "},
                      QuickCase{"a.c", 0, "xa.cx", "abc"}, QuickCase{"Иван", 0, "ИВАНОВ|петр иванович", "Петров"}));

TEST_F(Grid, QuickFilterHidesRowsCountsGroupsAndFindsTheNextMatch)
{
    D.Demo();
    W->SetRecords(D.C.Records());
    W->SortList()->SortByFields("name", TbuAutoSortMode::asAscending);
    W->GroupList()->GroupByFields("region", false);
    Totals("1 1 balance");
    int Notices = 0;
    QList<int> Kinds;
    W->OnToolsNotice = [&](TCustomVSTWrapper *, quint8 K) { Kinds << K; ++Notices; };
    W->SetUseTools(true);

    W->QuickFilter()->SetParams("ов", -1, 0);
    EXPECT_EQ(Rows(), "[Восток] Яковлев [Север] Борисов Иванов Сидоров [Юг] Петров =");
    EXPECT_EQ(T->StaticText(GroupNode("Север"), T->Header().MainColumn()), "(3)");
    W->QuickFilter()->SetParams("Иванов", W->FindColumn("name")->Index(), 0);
    EXPECT_EQ(Rows(), "[Север] Иванов =");
    EXPECT_EQ(T->StaticText(GroupNode("Север"), T->Header().MainColumn()), "(1 / 3)");
    EXPECT_EQ(Total(W->TotalsNode(), "balance"), "10.50");
    EXPECT_EQ(Kinds, (QList<int>{wtnFilters, wtnFilters}));
    // The same parameters change nothing and say nothing.
    W->QuickFilter()->SetParams("Иванов", W->FindColumn("name")->Index(), 0);
    EXPECT_EQ(Notices, 2);
    W->ResetQuickFilter();
    EXPECT_EQ(Rows(), "[Восток] Яковлев [Север] Борисов Иванов Сидоров [Юг] Алексеев Петров =");
    // A rebuild keeps the filter on its new nodes.
    W->QuickFilter()->SetParams("Бизнес", -1, qfoStrict);
    W->SortList()->SortByFields("balance", TbuAutoSortMode::asAscending);
    EXPECT_EQ(Rows(), "[Восток] Яковлев [Север] Сидоров [Юг] Алексеев =");
    EXPECT_TRUE(Kinds.contains(wtnSort));
    W->OnToolsNotice = nullptr;
    W->ResetQuickFilter();

    // Find: the focused row is where the walk starts and never a result of its own.
    TQuickFilter Q;
    Q.SetParams("Петров", -1, 0);
    PVirtualNode P = Q.FindNext(T.get());
    ASSERT_NE(P, nullptr) << "with nothing focused the walk starts at the first row";
    EXPECT_EQ(D.Name->AsString(W->GetNodeRecord(P)), "Петров");
    EXPECT_EQ(Q.FindColumn(), W->FindColumn("name")->Index());
    T->SetFocusedNode(P);
    EXPECT_EQ(Q.FindNext(T.get()), nullptr);
    EXPECT_EQ(Q.FindPrev(T.get()), nullptr);
    Q.SetParams("ов", -1, 0);
    PVirtualNode A = Q.FindNext(T.get());
    ASSERT_NE(A, nullptr);
    EXPECT_EQ(D.Name->AsString(W->GetNodeRecord(A)), "Яковлев") << "past the end it goes on at the top";
    // Collapsed groups are searched too; rows hidden by a filter are not.
    T->FullCollapse();
    T->SetFocusedNode(nullptr);
    W->LocalFilters()->AddItem()->SetAsString("1 tariff 0 Базовый");
    W->LocalFilters()->SetEnabled(true);
    Q.SetParams("Сидоров", -1, 0);
    EXPECT_EQ(Q.FindNext(T.get()), nullptr);
    Q.SetParams("Борисов", -1, 0);
    EXPECT_NE(Q.FindNext(T.get()), nullptr);
    W->SetRecords(nullptr);
    EXPECT_EQ(Q.FindNext(T.get()), nullptr) << "no row at all";
}

// ---- check boxes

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
    EXPECT_EQ(Ids, (TPKIntArray{6, 2}));
    EXPECT_EQ(W->ChecksToString("name", ','), "Яковлев,Петров");
    // The group's box checks its members, each of them reported into the list.
    T->SetCheckState(GroupNode("Север"), csCheckedNormal);
    EXPECT_EQ(W->CheckedCount(), 5);
    EXPECT_EQ(T->CheckState(GroupNode("Юг")), csMixedNormal);
    T->SetCheckState(W->NodeOfRecord(D.C.Records()->At(0)), csUncheckedNormal);
    EXPECT_EQ(W->CheckedCount(), 4);
    EXPECT_EQ(T->CheckState(GroupNode("Север")), csMixedNormal);

    // A rebuild keeps the checks, groups included.
    W->GroupList()->GroupByFields("tariff", false);
    EXPECT_EQ(W->ChecksToString("id", ';'), "2;5;3;6") << "in tree order";
    EXPECT_EQ(T->CheckState(GroupNode("Бизнес")), csMixedNormal);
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
    EXPECT_EQ(W->CheckedCount(), 2);
    W->RefreshCheckedList();
    EXPECT_EQ(W->CheckedCount(), 1);
    W->SetCheckType(ctNone);
    EXPECT_FALSE(T->MiscOptions() & toCheckSupport);
}

// ---- totals export

TEST_F(Grid, TotalsExportHasARowPerGroupOfVisibleRecords)
{
    D.Demo();
    W->SetRecords(D.C.Records());
    {
        std::unique_ptr<TbuDataContainer> C = W->CalcTotals();
        ASSERT_NE(C, nullptr) << "no total asked: still a count";
        EXPECT_EQ(C->FieldByName(u"%totals_count%")->GetAsInt64(C->Records()->At(0)), 6);
    }
    Totals("1 1 balance;4 1 calls");
    W->LocalFilters()->AddItem()->SetAsString("1 region 0 Север");
    W->LocalFilters()->SetEnabled(true);
    {
        std::unique_ptr<TbuDataContainer> C = W->CalcTotals();
        ASSERT_NE(C, nullptr);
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
    EXPECT_EQ(Rows.join(' '), "Восток/Бизнес/1/0 Север/Базовый/2/0.01 Север/Бизнес/1/-3.75 Юг/Базовый/1/20.25 Юг/Бизнес/1/100");
}

// ---- records that form a tree of themselves

TEST_F(Grid, SelfReferencingRecordsNestUnderTheirParents)
{
    TbuDataContainer C{nullptr, QStringLiteral("regions")};
    TbuField *Id = C.CreateField("id", fkData, ftuInt64, ffuPrimaryKey);
    TbuField *Par = C.CreateField("parent_id", fkData, ftuInt64);
    TbuField *Name = C.CreateField("name", fkData, ftuString);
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
    EXPECT_EQ(Out.join(' '), "Север .Мурманск ..Кола Сирота Юг .Сочи Кольцо-1 .Кольцо-2") << "a cycle comes last";
    Totals("0 1 name");
    EXPECT_EQ(Total(W->TotalsNode(), "name"), "8") << "totals count the whole tree";
    (void)Par;
    (void)Id;
}

// ---- rows of several lines and the header's sort levels

TEST_F(Grid, WrappedRowsGrowWithTheirTextUpToTheCap)
{
    D.Demo();
    const TbuRecord Long = D.C.Records()->At(0);
    D.Name->SetAsString(Long, QStringLiteral("Иванов Иван Иванович, Северная улица, дом 12, квартира 34"));
    W->SetRecords(D.C.Records());
    T->Header().Columns()[W->FindColumn("name")->Index()].SetWidth(90);
    const int Default = T->DefaultNodeHeight();
    const int OneLine = std::max(Default, T->fontMetrics().height() + T->TextMargin() + 2);
    const auto NodeOf = [&](TbuRecord R) { return W->NodeOfRecord(R); };

    W->SetMultilineFields(QStringLiteral("name;no_such_field"));
    ASSERT_TRUE(T->MultiLine(NodeOf(Long)));
    const int Grown = T->NodeHeight(NodeOf(Long));
    EXPECT_GT(Grown, 2 * Default);
    EXPECT_EQ(T->NodeHeight(NodeOf(D.C.Records()->At(1))), OneLine); // "Петров" fits one line

    // The cap counts lines of the default height.
    W->SetMaxNodeLinesCount(2);
    W->MakeNodes();
    EXPECT_EQ(T->NodeHeight(NodeOf(Long)), (Default - T->TextMargin()) * 2 + T->TextMargin());

    // A changed record is measured again where it lands.
    D.Name->SetAsString(Long, QStringLiteral("Иванов"));
    D.C.UpdateRecord(Long);
    EXPECT_EQ(T->NodeHeight(NodeOf(Long)), OneLine);

    // The host's answer decides over the field list.
    W->OnCheckNodeIsMultiline = [](PVirtualNode, bool &Result) { Result = false; };
    W->MakeNodes();
    EXPECT_FALSE(T->MultiLine(NodeOf(Long)));

    W->OnCheckNodeIsMultiline = nullptr;
    W->SetMultilineFields(QString());
    EXPECT_FALSE(T->MultiLine(NodeOf(Long)));
}

TEST_F(Grid, HeaderMarksEverySortLevelAndNumbersThemWhenThereAreSeveral)
{
    D.Demo();
    W->SetRecords(D.C.Records());
    const TColumnIndex Region = W->FindColumn("region")->Index(), Name = W->FindColumn("name")->Index();
    T->Header().Columns()[Region].SetWidth(120);
    T->Header().Columns()[Name].SetWidth(160);
    T->show();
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
        for (int X = Right - 24; X <= Right; ++X)
            for (int Y = 0; Y < Img.height(); ++Y)
                if (qGray(Img.pixel(X, Y)) < 100)
                    return Right - X;
        return -1;
    };

    W->SortList()->SortByFields("region", TbuAutoSortMode::asAscending);
    EXPECT_TRUE(Query(Region));
    EXPECT_FALSE(Query(Name));
    const int One = InkLeft(Region);
    EXPECT_GE(One, 5);
    EXPECT_LE(One, 9); // the triangle alone

    W->SortList()->SortByFields("region;name", TbuAutoSortMode::asDescending);
    EXPECT_TRUE(Query(Region));
    EXPECT_TRUE(Query(Name));
    EXPECT_GT(InkLeft(Region), One + 2); // its number stands right of the triangle
    EXPECT_GT(InkLeft(Name), One + 2);

    W->SortList()->SetEnabled(false);
    EXPECT_FALSE(Query(Region));
    EXPECT_EQ(InkLeft(Region), -1);
}

TEST_F(Grid, GridOfClientsShot)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    D.Demo();
    D.Add(7, "Васильев", "Восток", "Базовый", "55.00", 12);
    D.Add(8, "Григорьев", "Юг", "Базовый", "7.77", 4);
    T->resize(760, 380);
    W->SetRecords(D.C.Records());
    W->SetLightMode(TGridLightMode::lmEven);
    W->SetLineOddColor(0xF7F2EC);
    W->SetShowGridLines(true);
    W->HideShowColumnsByNames("id", "");
    T->Header().Columns()[W->FindColumn("name")->Index()].SetWidth(200);
    W->GroupList()->GroupByFields("region;tariff", true);
    W->SortList()->SortByFields("balance;calls", TbuAutoSortMode::asDescending);
    T->Header().SetSortColumn(W->FindColumn("balance")->Index());
    T->Header().SetSortDirection(sdDescending);
    Totals("1 1 balance;0 1 calls");
    TFieldConditionalFormatting *F = W->Formattings()->AddItem();
    F->BeginUpdate();
    F->SetFieldName("balance");
    F->SetOperation(coLt);
    F->SetValueA("0");
    F->SetFontColor(clRed);
    F->SetEnabled(true);
    F->EndUpdate();
    W->Formattings()->SetEnabled(true);
    T->show();
    QApplication::processEvents();
    bvxtest::SaveShot(T.get(), "vst_wrapper_grid");
    QLocale::setDefault(QLocale::c());
}

} // namespace

TEST_F(Grid, AnEmptyLookupReadsAsItsNamedEmptyValue)
{
    TbuDatabase Db;
    TbuDataContainer *States = Db.CreateContainer(QStringLiteral("states"), QString());
    States->CreateField(QStringLiteral("state_id"), fkData, ftuInt64, ffuPrimaryKey);
    States->CreateField(QStringLiteral("name"), fkData, ftuString);
    States->AddRecord({QVariant(qint64(7)), QStringLiteral("Открыта")});
    States->SetState(States->State() | csuExternalLoaded);
    TbuDataContainer *Routes = Db.CreateContainer(QStringLiteral("routes"), QString());
    Routes->CreateField(QStringLiteral("route_id"), fkData, ftuInt64, ffuPrimaryKey);
    Routes->CreateField(QStringLiteral("state_id"), fkData, ftuInt64)->SetNotVisible(true);
    auto *Lk = static_cast<TbuLookupField *>(Routes->CreateField(QStringLiteral("state_name"), fkLookup, ftuString));
    Lk->LookupSet(QStringLiteral("state_id"), QStringLiteral("states"), QStringLiteral("state_id"),
                  QStringLiteral("name"), QString());
    Routes->UpdateLookupFields();
    Routes->AddRecord({QVariant(qint64(1)), QVariant(qint64(7)), QVariant()});
    Routes->AddRecord({QVariant(qint64(2)), QVariant(), QVariant()});
    TbuXMLDocument Doc("d", "1.0", "utf-8", true);
    TbuXMLNode *El = Doc.Root()->AddChild(itElement, "field", QByteArray());
    W->SetRecords(Routes->Records());
    const TColumnIndex Col = W->FindColumn("state_name")->Index();
    PVirtualNode First = T->GetFirstNoInit(), Second = T->GetNextNoInit(First);
    EXPECT_EQ(T->Text(Second, Col).trimmed(), QString()) << "no caption unless the metadata names one";
    El->AddChild(itElement, "view:form", QByteArray())->AddAttr("nullcaption", ToAnsi(QStringLiteral("( любое )")));
    Lk->SetDOMNode(El);
    EXPECT_EQ(T->Text(First, Col), QStringLiteral("Открыта"));
    EXPECT_EQ(T->Text(Second, Col), QStringLiteral("( любое )"));
    W->SetRecords(nullptr);
    Lk->SetDOMNode(nullptr);
}

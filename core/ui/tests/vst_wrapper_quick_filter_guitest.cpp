// The grid wrapper's quick filter: the test it chooses by the text, the rows it hides, the groups it
// counts and the next match it finds.
#include "vst_wrapper_fixture.h"

namespace {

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

} // namespace

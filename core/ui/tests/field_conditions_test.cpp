/*
 * Checks conditions on record fields at three levels: a single condition, a list of filters that
 * must all hold, and formats that pick font and background colours. A condition is read from its
 * text form, bound to the container's fields with Init, and then asked about records. The text
 * holds an enabled flag, a field name, an operation number and the value, parted by blanks; a
 * format puts its own field, colours and style in front. Filter results are written as strings of
 * record indexes, so they depend on the order in which Table creates its rows.
 */
#include "ui/field_conditions.h"

#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/lookup_fields.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

// Records: name, num; lk is a data-lookup field showing num.
struct Table
{
    // C stands first because the field initialisers below call it, and members are built in
    // declaration order.
    TbuDataContainer C{nullptr, QStringLiteral("c")};
    TbuField *Name = C.CreateField(QStringLiteral("name"), fkData, ftuString);
    TbuField *Num = C.CreateField(QStringLiteral("num"), fkData, ftuInteger);
    TbuField *Lk = C.CreateField(QStringLiteral("lk"), fkDataLookup, ftuInteger);
    std::vector<TbuRecord> Recs;
    Table()
    {
        // The handler returns num's value pointer for the same record, so lk shows the same
        // numbers as num. It captures this, so a Table has to stay where it was built.
        static_cast<TbuDataLookupField *>(Lk)->SetOnGetPValue(
            [this](TbuField *, TbuRecord R) { return Num->GetPValue(R); });
        // Row order fixes the indexes in the expected strings: 0 is Apple with 100, 3 is A with
        // 1000, 4 has an empty name and 50. Moving or inserting a row changes the expectations of
        // many cases.
        const std::pair<const char *, int> Rows[] = {{"Apple", 100}, {"apple", 150}, {"b", 200},
                                                     {"A", 1000},    {"", 50},       {"x", 250}};
        for (const auto &[N, V] : Rows) {
            TbuRecord R = C.CreateRecord();
            Name->SetAsString(R, QString::fromUtf8(N));
            Num->SetAsInteger(R, V);
            Recs.push_back(R);
        }
    }
    // The records are created but not added to the container, so they are destroyed by hand. This
    // body runs before the members are destroyed, while C is still alive.
    ~Table()
    {
        for (TbuRecord R : Recs)
            C.DestroyRecord(R);
    }
    // Indexes of the records the condition passes.
    QString Passing(TFieldCondition &F)
    {
        QStringList Out;
        for (size_t i = 0; i < Recs.size(); ++i)
            if (F.Check(Recs[i]))
                Out << QString::number(i);
        // When no record passes, the result is an empty string, which is what an empty Expected
        // stands for.
        return Out.join(' ');
    }
};

struct FilterCase
{
    // Becomes part of the generated test name, so it must be unique and made of letters, digits or
    // underscores.
    const char *Name;
    const char *Text; // the filter's text form
    // Indexes into Table's rows, ascending and separated by one blank.
    const char *Expected;
    // What UsePhisical must answer once the filter is bound.
    bool Typed;
};

class Filters : public ::testing::TestWithParam<FilterCase>
{
protected:
    // Texts compare by the user's locale.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    // The default locale belongs to the whole process, so the Russian one must not stay set for
    // tests that run later.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    Table T;
};

TEST_P(Filters, PassTheRightRecords)
{
    const FilterCase &K = GetParam();
    TFieldLocalFilter F;
    F.SetAsString(QString::fromUtf8(K.Text));
    // Init comes after the text is read, because the text supplies the field name that is looked
    // up here.
    EXPECT_TRUE(F.Init(T.C.Fields()));
    EXPECT_EQ(F.UsePhisical(), K.Typed);
    EXPECT_EQ(T.Passing(F), K.Expected);
}

// Example: "1 num 8 200;100" is an enabled range on num. Its bounds are put in order, so 100, 150
// and 200 pass and both ends count as inside; operation 9 with the same bounds leaves 1000, 50 and
// 250. The range on lk is not typed, and its reversed bounds let nothing through. In TextRange the
// locale's order matters: by character code "A" (65) lies below "a" (97), and rows 0 and 3 would
// drop out.
INSTANTIATE_TEST_SUITE_P(
    Table, Filters,
    ::testing::Values(FilterCase{"RangeBoundsSwapped", "1 num 8 200;100", "0 1 2", true},
                      FilterCase{"RangeOnLookupByText", "1 lk 8 200;100", "", false},
                      FilterCase{"Outside", "1 num 9 100;200", "3 4 5", true},
                      FilterCase{"BlanksInNumbers", "1 num 4 1 000", "3", true},
                      FilterCase{"GreaterThanWithBlank", "1 num 2 1 000", "", true},
                      FilterCase{"AtMost", "1 num 5 150", "0 1 4", true},
                      FilterCase{"UnreadableNumberComparesText", "1 num 0 abc", "", false},
                      FilterCase{"TextEqualIsCaseSensitive", "1 name 0 apple", "1", true},
                      FilterCase{"PatternUpperCased", "1 name 6 a*", "0 1 3", false},
                      FilterCase{"OneCharacter", "1 name 6 ?", "2 3 5", false},
                      FilterCase{"NotPattern", "1 name 7 a*", "2 4 5", false},
                      FilterCase{"StarMatchesEmptyToo", "1 name 6 *", "0 1 2 3 4 5", false},
                      FilterCase{"EmptyPatternOnlyEmptyText", "1 name 6 ", "4", false},
                      FilterCase{"InListWithoutCase", "1 name 10 b;a;A", "2 3", false},
                      FilterCase{"TrailingDelimiterAddsEmpty", "1 name 10 a;b;", "2 3 4", false},
                      FilterCase{"NotInList", "1 name 11 apple;x", "2 3 4", false},
                      FilterCase{"TextRange", "1 name 8 a;b", "0 1 2 3", true}),
    [](const auto &I) { return std::string(I.param.Name); });

// Reading normalises some values. The list "b;a;A" comes back as "a;b": sorted, with duplicates
// that differ in case merged. A range without a delimiter, "300", fills the upper bound and leaves
// the lower one empty. A pattern keeps its blanks, since everything after the operation number
// belongs to the value. A list of one empty text is written as a pair of quotes, which sets it
// apart from a list with no entries.
TEST(Conditions, TextFormsReadBack)
{
    struct Case
    {
        const char *Text;
        TCompareOperation Op;
        const char *A, *B, *Values;
    } Cases[] = {
        {"1 status 0 Активен", coEq, "Активен", "", ""},
        {"1 sum 8 100;200", coBetween, "100", "200", ""},
        {"0 sum 9 300", coOutside, "", "300", ""},
        {"1 name 10 b;a;A", coIn, "", "", "a;b"},
        {"1 name 11 \"x y\";\"q\"\"\";z", coNotIn, "", "", "\"q\"\"\";\"x y\";z"},
        {"1 name 10 \"\"", coIn, "", "", "\"\""},
        {"1 name 6 a b c", coWild, "a b c", "", ""},
    };
    for (const Case &K : Cases) {
        TFieldCondition F;
        F.SetAsString(QString::fromUtf8(K.Text));
        EXPECT_EQ(F.Operation(), K.Op) << K.Text;
        EXPECT_EQ(F.ValueA(), QString::fromUtf8(K.A)) << K.Text;
        EXPECT_EQ(F.ValueB(), QString::fromUtf8(K.B)) << K.Text;
        EXPECT_EQ(F.StrValues().DelimitedText(), QString::fromUtf8(K.Values)) << K.Text;
        // The second reading is compared with F's text rather than with K.Text, because a list may
        // already have been sorted and merged by the first reading.
        TFieldCondition G;
        G.SetAsString(F.AsString());
        EXPECT_EQ(G.AsString(), F.AsString());
    }
    TFieldCondition R;
    R.SetAsString(QStringLiteral("1 sum 8 100;200"));
    EXPECT_EQ(R.AsString(), "1 sum 8 100;200");
    R.SetAsString(QString());
    EXPECT_FALSE(R.Enabled());
}

// The harder cases make a star give characters back. For "*aab" on "aaaaab" the star has to take
// exactly "aaa"; stopping at the first "aa" would fail. For "*ab*ab*" on "aba" the second "ab"
// needs characters of its own after the first, and "a*a" cannot use the single "a" twice.
TEST(Conditions, WildcardMatchCoversTheWholeText)
{
    struct Case
    {
        const char *Pattern, *Text;
        bool Match;
    } Cases[] = {
        {"", "", true},          {"", "a", false},        {"*", "", true},         {"a*", "a", true},
        {"*b", "ab", true},      {"*b", "ba", false},     {"a*b*c", "aXbYc", true}, {"a*b*c", "acb", false},
        {"?", "", false},        {"a?c", "abc", true},    {"*a?c*", "xxabcx", true}, {"**", "q", true},
        {"*ab*ab*", "abab", true}, {"*ab*ab*", "aba", false}, {"*aab", "aaaaab", true}, {"a*a", "a", false},
    };
    for (const Case &K : Cases)
        EXPECT_EQ(WildcardMatch(QString::fromUtf8(K.Pattern), QString::fromUtf8(K.Text)), K.Match)
            << K.Pattern << " / " << K.Text;
}

TEST(Conditions, HandlerDecidesAloneAndKeepsAFieldlessConditionOn)
{
    Table T;
    TFieldCondition F;
    F.SetAsString(QStringLiteral("1 nofield 0 x"));
    // The handler replaces the comparison with "x" altogether: num above 200 holds for 1000 and
    // 250, which are records 3 and 5. It refers to T, which is declared before F and so outlives
    // it.
    F.OnCompare = [&](TFieldCondition *, TbuRecord R, bool &Result) { Result = T.Num->AsInteger(R) > 200; };
    EXPECT_TRUE(F.Init(T.C.Fields()));
    EXPECT_TRUE(F.Enabled());
    EXPECT_EQ(T.Passing(F), "3 5");
    // Without a handler a missing field switches the condition off, and it stays off.
    TFieldCondition G;
    G.SetAsString(QStringLiteral("1 nofield 0 x"));
    EXPECT_FALSE(G.Init(T.C.Fields()));
    EXPECT_FALSE(G.Enabled());
    EXPECT_FALSE(G.Init(T.C.Fields()));
}

// Trace: num above 90 leaves 0 1 2 3 5, the pattern a* cuts that to 0 1 3, and "not equal to A"
// removes 3. The field name NAME binds to name, so names are matched without regard to case.
TEST(LocalFilters, PrivateAndCommonFiltersMustAllHold)
{
    Table T;
    TLocalFilters L;
    TFieldLocalFilter *P = L.AddPrivate();
    P->SetAsString(QStringLiteral("1 num 2 90"));
    L.AddItem()->SetAsString(QStringLiteral("1 name 6 a*"));
    L.AddItem()->SetAsString(QStringLiteral("1 NAME 1 A"));
    L.SetEnabled(true);
    L.Init(T.C.Fields());
    auto Pass = [&] {
        QStringList Out;
        for (size_t i = 0; i < T.Recs.size(); ++i)
            if (L.CheckRecord(T.Recs[i]))
                Out << QString::number(i);
        return Out.join(' ');
    };
    EXPECT_EQ(Pass(), "0 1");
    ASSERT_EQ(L.FilteredFields().Count(), 1); // the field once, private filters never
    EXPECT_EQ(L.FilteredFields()[0], T.Name);
    // Switching the list off drops the common filters, while the private one goes on working and
    // record 4 with its 50 stays out.
    L.SetEnabled(false);
    L.Init(T.C.Fields());
    EXPECT_EQ(Pass(), "0 1 2 3 5");
}

TEST(LocalFilters, AsManyFilteredFieldsAsAContainerHoldsBind)
{
    TbuDataContainer C(nullptr, QStringLiteral("wide"));
    TLocalFilters L;
    // One item is made per field, and after the loop one more item on f0. That gives one item more
    // than MaxInternalFields, but the filtered fields are counted without repeats and still fit.
    for (int i = 0; i < MaxInternalFields; ++i) {
        C.CreateField(QStringLiteral("f%1").arg(i), fkData, ftuInteger);
        L.AddItem()->SetAsString(QStringLiteral("1 f%1 0 1").arg(i));
    }
    L.AddItem()->SetAsString(QStringLiteral("1 f0 1 2")); // the same field again
    L.SetEnabled(true);
    EXPECT_NO_THROW(L.Init(C.Fields()));
    EXPECT_EQ(L.FilteredFields().Count(), MaxInternalFields);
}

class Formats : public ::testing::Test
{
protected:
    Table T;
    TFormattingsList L;
    void SetUp() override { L.SetEnabled(true); }
    // The list keeps the item; the returned pointer is for looking at it. A format added after
    // Init is bound by calling Init again.
    TFieldConditionalFormatting *Add(const char *Text)
    {
        TFieldConditionalFormatting *F = L.AddItem();
        F->SetAsString(QString::fromUtf8(Text));
        return F;
    }
    struct Font
    {
        TFontStyles Style = 0;
        TColor Color = 0;
        bool StyleChanged = false, ColorChanged = false;
    };
    // Starts from style 0 and colour 0 with both flags false, so a flag that is true afterwards
    // was set by a format. A null Field asks for the row as a whole, without cell formats.
    Font FontOf(int Rec, TbuField *Field)
    {
        Font F;
        L.CheckFont(T.Recs[size_t(Rec)], Field, F.Style, F.Color, F.StyleChanged, F.ColorChanged);
        return F;
    }
};

TEST_F(Formats, FirstRowFormatWinsAndCellFormatsOverride)
{
    // The leading blank is an empty format field, which means the whole row. The value 536870911
    // reads back as clNone, so no background is set.
    Add(" 100 0 536870911 1 num 2 0");   // every row: colour 100
    Add(" 200 2 536870911 1 num 2 0");   // every row: colour 200 (loses), italic (wins)
    Add("num 300 1 536870911 1 num 2 120"); // cells of num above 120: colour 300, bold
    L.Init(T.C.Fields());
    Font Row = FontOf(0, nullptr);
    EXPECT_TRUE(Row.ColorChanged);
    EXPECT_EQ(Row.Color, 100);
    EXPECT_TRUE(Row.StyleChanged);
    // The first format has style 0 and leaves the style open, so the second one supplies italic
    // although its colour came too late.
    EXPECT_EQ(Row.Style, FontStyles(fsItalic));
    Font Cell = FontOf(1, T.Num);
    EXPECT_EQ(Cell.Color, 300);
    // The cell's bold replaces the row's italic; the two styles are not combined.
    EXPECT_EQ(Cell.Style, FontStyles(fsBold));
    Font Other = FontOf(0, T.Num); // num 100: the cell format does not hold
    EXPECT_EQ(Other.Color, 100);
    // num is 150 in this record and the cell format holds, but it reaches cells of num alone, so
    // the name cell keeps the row's look.
    Font Name = FontOf(1, T.Name);
    EXPECT_EQ(Name.Color, 100);
    EXPECT_EQ(Name.Style, FontStyles(fsItalic));
}

TEST_F(Formats, BackgroundOnlyFormatLeavesTheFontAlone)
{
    Add(" 536870911 0 65535 1 name 0 b");
    L.Init(T.C.Fields());
    Font F = FontOf(2, nullptr);
    EXPECT_FALSE(F.ColorChanged);
    EXPECT_FALSE(F.StyleChanged);
    TColor Bk = 0;
    EXPECT_TRUE(L.CheckBkColor(T.Recs[2], Bk));
    EXPECT_EQ(Bk, 65535);
    EXPECT_FALSE(L.CheckBkColor(T.Recs[0], Bk));
    EXPECT_FALSE(L.CheckBkColor(nullptr, Bk));
    // A format field that is gone leaves the format on the whole row.
    TFieldConditionalFormatting *G = Add("gone 536870911 0 255 1 name 0 x");
    // The format added above is bound only by this second Init.
    L.Init(T.C.Fields());
    EXPECT_EQ(G->FormatField(), nullptr);
    EXPECT_TRUE(L.CheckBkColor(T.Recs[5], Bk));
    EXPECT_EQ(Bk, 255);
}

TEST_F(Formats, ErrorCounterShowsInBoldRedAboveZero)
{
    TFieldConditionalFormatting *F = L.HighlightErrorCntField(T.Num);
    // The helper builds an ordinary format: colour 255 (clRed), style 1 (bold), no background, and
    // the condition that num is above 0.
    EXPECT_EQ(F->AsString(), "num 255 1 536870911 1 num 2 0");
    // These two records are outside T.Recs, so Table's destructor does not reach them and the test
    // destroys them itself.
    TbuRecord Zero = T.C.CreateRecord();
    T.Num->SetAsInteger(Zero, 0);
    TbuRecord Three = T.C.CreateRecord();
    T.Num->SetAsInteger(Three, 3);
    L.Init(T.C.Fields());
    QFont Font;
    TColor Color = 0;
    EXPECT_FALSE(L.CheckFont(Zero, T.Num, Font, Color));
    EXPECT_FALSE(Font.bold());
    EXPECT_TRUE(L.CheckFont(Three, T.Num, Font, Color));
    EXPECT_TRUE(Font.bold());
    EXPECT_EQ(Color, clRed);
    // The private format works with the list switched off.
    L.SetEnabled(false);
    L.Init(T.C.Fields());
    Color = 0;
    EXPECT_TRUE(L.CheckFont(Three, T.Num, Font, Color));
    T.C.DestroyRecord(Zero);
    T.C.DestroyRecord(Three);
}

TEST(FormatsText, ReadsItsOwnPartsAndTheCondition)
{
    TFieldConditionalFormatting F;
    F.SetAsString(QStringLiteral("err_cnt 255 17 536870911 1 err_cnt 2 0"));
    EXPECT_EQ(F.FormatFieldName(), "err_cnt");
    EXPECT_EQ(F.FontColor(), 255);
    // 17 is 16 + 1, and just the 1 for bold is kept.
    EXPECT_EQ(F.FontStyle(), FontStyles(fsBold)); // bits above 3 ignored
    EXPECT_EQ(F.BkColor(), clNone);
    EXPECT_EQ(F.Operation(), coGt);
    EXPECT_EQ(F.FieldName(), "err_cnt");
    TFieldConditionalFormatting Row;
    Row.SetAsString(QStringLiteral(" x y 5 1 name 0 a"));
    EXPECT_EQ(Row.FormatFieldName(), "");
    EXPECT_EQ(Row.FontColor(), 0); // not a number: black
    EXPECT_EQ(Row.FontStyle(), 0);
    EXPECT_EQ(Row.BkColor(), 5);
    // An empty field name still writes its separating blank; without it the font colour would be
    // read back as the name.
    EXPECT_TRUE(Row.AsString().startsWith(' '));
}

} // namespace

namespace {

// An empty number has no order: a format "balance < 0" must not paint the clients with no
// balance, and no range takes them in or leaves them out; "not equal" still holds for them.
TEST(Conditions, AnEmptyCellIsNeitherAboveNorBelowAnyValue)
{
    TbuDataContainer C{nullptr, QStringLiteral("c")};
    TbuField *Num = C.CreateField(QStringLiteral("num"), fkData, ftuInteger);
    // num is not set in this record, so it stays Null, which differs from a stored 0.
    TbuRecord Empty = C.CreateRecord();
    TbuRecord Minus = C.CreateRecord();
    Num->SetAsInteger(Minus, -5);
    ASSERT_TRUE(Num->IsNull(Empty));
    // If the empty cell were read as 0, operations 4, 5 and 8 would let it through. Operation 9
    // refuses it as well, so outside is not simply the opposite of between.
    const std::pair<const char *, bool> Cases[] = {{"1 num 3 0", false},   {"1 num 2 0", false},  {"1 num 4 0", false},
                                                   {"1 num 5 0", false},   {"1 num 8 -10;10", false},
                                                   {"1 num 9 -10;10", false}, {"1 num 1 0", true}};
    for (const auto &[Text, EmptyPasses] : Cases) {
        TFieldLocalFilter F;
        F.SetAsString(QString::fromLatin1(Text));
        ASSERT_TRUE(F.Init(C.Fields())) << Text;
        EXPECT_EQ(F.Check(Empty), EmptyPasses) << Text;
    }
    // The same condition passes a stored -5, so the refusal above comes from the empty cell and
    // not from the filter itself.
    TFieldLocalFilter Below;
    Below.SetAsString(QStringLiteral("1 num 3 0"));
    ASSERT_TRUE(Below.Init(C.Fields()));
    EXPECT_TRUE(Below.Check(Minus));
    C.DestroyRecord(Empty);
    C.DestroyRecord(Minus);
}

} // namespace

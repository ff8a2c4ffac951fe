// The SQL condition of a multi-select list run against the test database: values that hold
// quotes, commas and spaces, dates and the null item select exactly the rows that were checked.
#include "ui/multi_select_list.h"

#include "base/ora_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

// Builds SQL conditions with FormatSQLWhere and runs them against a temporary table, so a test can
// compare the rows that come back with the records it checked. SetUp fills the table and loads the
// container through the same connection, which matters because a temporary table belongs to its
// session. The tests pick records by their one-letter name, and Run answers with the letters of
// the selected rows joined in order, so "abc" means exactly those three rows.
struct MultiSelectDb : ::testing::Test
{
    std::unique_ptr<TbvxOraConnection> conn = bvxtest::makeConn();
    // Holds the raw pointer of conn, so conn has to be declared first: members are destroyed in
    // reverse order, and db goes before its connection.
    TbuDatabase db{conn.get()};
    TbuDataContainer *c = nullptr;
    TbuField *code = nullptr, *born = nullptr, *name = nullptr;

    void SetUp() override
    {
        bvxtest::execute(*conn, QStringLiteral("create temp table ms_items (code text, born date, name text)"));
        // Doubled quotes are SQL escapes, so row g stores x') or ('1'='1 as its code. Pasted
        // unescaped between quotes, that text would close the list and make the condition true for
        // every row.
        bvxtest::execute(*conn, QStringLiteral(
                                    "insert into ms_items values ('O''Brien', date '2026-01-05', 'a'), "
                                    "('1,2', date '2026-02-01', 'b'), ('a b', date '2026-03-01', 'c'), "
                                    "('1', date '2026-04-01', 'd'), ('2', date '2026-05-01', 'e'), "
                                    "(null, null, 'f'), ('x'') or (''1''=''1', date '2026-06-01', 'g')"));
        c = db.CreateContainer(QStringLiteral("ms_items"), QStringLiteral("MS_ITEMS"));
        code = c->CreateField(QStringLiteral("code"), fkData, ftuWideString, {}, QStringLiteral("code"));
        born = c->CreateField(QStringLiteral("born"), fkData, ftuDate, {}, QStringLiteral("born"));
        name = c->CreateField(QStringLiteral("name"), fkData, ftuWideString, {}, QStringLiteral("name"));
        // Row f has no code and stays out of the container: six records for seven rows. Only the
        // null entry can select it.
        c->SQLAutoSelectRecords(QStringLiteral("code is not null"));
    }
    void TearDown() override { conn->Rollback(); }

    TbuRecord ByName(const char *N)
    {
        for (TbuRecord R : *c->Records())
            if (name->AsString(R) == QLatin1String(N))
                return R;
        // The null returned here is also how a list names its null entry, so the recorded failure
        // is what tells a mistyped name from a deliberate null.
        ADD_FAILURE() << "no row " << N;
        return nullptr;
    }
    // The names of the rows the condition selects.
    QString Run(const QString &Where)
    {
        // The condition follows "where" directly, so an empty one would be a syntax error; tests
        // that expect no condition check isEmpty instead of calling Run.
        auto Rs = conn->Select(QStringLiteral("select string_agg(name, '' order by name) from ms_items where ") + Where,
                               static_cast<TbuBindVariables *>(nullptr));
        return Rs.toString();
    }
};

TEST_F(MultiSelectDb, ConditionBindsTheCheckedValuesNotTheirTexts)
{
    TfrmMultiselectWrapper L(nullptr, c->Records(), name, QStringLiteral("( не указан )"));
    L.SetIdField(code);
    // Display texts would be the names; the condition must compare codes.
    L.SetCheckedList({ByName("a"), ByName("b"), ByName("c")});
    const QString W = L.FormatSQLWhere(QStringLiteral("code"));
    EXPECT_TRUE(W.startsWith("code in (")) << W.toStdString();
    EXPECT_EQ(Run(W), "abc");

    L.SetCheckedList({ByName("g")});
    EXPECT_EQ(Run(L.FormatSQLWhere(QStringLiteral("code"))), "g") << "a quote in a value stays inside its literal";

    L.SetCheckedList({nullptr, ByName("d"), ByName("e")});
    const QString N = L.FormatSQLWhere(QStringLiteral("code"));
    // An SQL "in" does not match null, hence the separate "is null" part. The parentheses keep the
    // "or" together when a caller adds further conditions with "and".
    EXPECT_EQ(N, "(code in ('1','2') or code is null)");
    EXPECT_EQ(Run(N), "def");

    L.SetCheckedList({nullptr});
    EXPECT_EQ(L.FormatSQLWhere(QStringLiteral("code")), "code is null");
    EXPECT_EQ(L.FormatSQLWhere(QStringLiteral("code"), nullptr, true, true), "(code is null)");
    EXPECT_EQ(Run(L.FormatSQLWhere(QStringLiteral("code"))), "f");

    // Dates compare as dates.
    L.SetCheckedList({ByName("a"), ByName("e")});
    // The second argument replaces the id field as the source of the values, so born is compared
    // with the dates of the checked records.
    EXPECT_EQ(Run(L.FormatSQLWhere(QStringLiteral("born"), born)), "ae");

    // Everything checked, or nothing: no condition.
    std::vector<TbuRecord> All(c->Records()->begin(), c->Records()->end());
    L.SetCheckedList(All);
    EXPECT_TRUE(L.FormatSQLWhere(QStringLiteral("code")).isEmpty());
    // With false as the third argument the condition is written out even though every record is
    // checked.
    EXPECT_FALSE(L.FormatSQLWhere(QStringLiteral("code"), nullptr, false).isEmpty());
    L.ClearChecks();
    EXPECT_TRUE(L.FormatSQLWhere(QStringLiteral("code")).isEmpty());
}

TEST_F(MultiSelectDb, TheNullEntryDoesNotCountAsARecordOfEverythingChecked)
{
    TfrmMultiselectWrapper L(nullptr, c->Records(), name, QStringLiteral("( не указан )"));
    L.SetIdField(code);
    // As many entries as records, but one record left out: its rows must not be selected.
    std::vector<TbuRecord> AllButG{nullptr};
    for (TbuRecord R : *c->Records())
        if (R != ByName("g"))
            AllButG.push_back(R);
    // One null and five records make six, the same as the record count. A test of sizes alone
    // would take this for a full choice, drop the condition and let g in.
    ASSERT_EQ(AllButG.size(), size_t(c->Records()->RecordCount()));
    L.SetCheckedList(AllButG);
    EXPECT_EQ(Run(L.FormatSQLWhere(QStringLiteral("code"))), "abcdef");

    // Every record and the null entry: no condition.
    AllButG.push_back(ByName("g"));
    L.SetCheckedList(AllButG);
    EXPECT_TRUE(L.FormatSQLWhere(QStringLiteral("code")).isEmpty());
}

} // namespace

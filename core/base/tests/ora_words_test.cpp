/*
 * Checks the word tables of base/ora_words.h in two ways: single names are looked up in chosen
 * tables whatever the case of their ASCII letters, and each table is shown to be sorted and free
 * of duplicates.
 */
#include <gtest/gtest.h>

#include "base/ora_words.h"

#include <algorithm>

TEST(OraWords, LookupUpperCasesAsciiOnly)
{
    struct Case {
        const char *name;
        bool pseudo;
        bool noParen;
        bool function;
    } cases[] = {
        {"rownum", true, false, false},  {"ROW_ID", false, false, false},
        {"SysDate", false, true, true},  {"nvl", false, false, true},
        {"ctid", true, false, false},    {"current_user", false, true, false},
        {"client_id", false, false, false},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(IsInWordLists(name, {&OraPseudoColumns()}), c.pseudo) << c.name;
        EXPECT_EQ(IsInWordLists(name, {&OraNoParenFunctions()}), c.noParen) << c.name;
        EXPECT_EQ(IsInWordLists(name, {&OraSQLFunctions()}), c.function) << c.name;
    }
    // Only ASCII letters are folded: a Cyrillic lookalike is no word.
    EXPECT_FALSE(IsInWordLists(QStringLiteral("usеr"), {&OraNoParenFunctions()}));
    // With no list to search nothing is found, though the next line finds the same word in its two
    // lists.
    EXPECT_FALSE(IsInWordLists(QStringLiteral("LEVEL"), {}));
    EXPECT_TRUE(IsInWordLists(QStringLiteral("level"), {&OraSQLFunctions(), &OraPseudoColumns()}));
    EXPECT_TRUE(IsInWordLists(QStringLiteral("select"), {&PgReservedWords()}));
}

TEST(OraWords, ListsAreSortedWithoutDuplicates)
{
    for (const QStringList *list : {&OraPseudoColumns(), &OraNoParenFunctions(), &OraSQLFunctions(),
                                    &PgReservedWords()}) {
        EXPECT_TRUE(std::is_sorted(list->cbegin(), list->cend()));
        // adjacent_find sees neighbours only, so it rules out duplicates only together with the
        // sort check above.
        EXPECT_EQ(std::adjacent_find(list->cbegin(), list->cend()), list->cend());
    }
    EXPECT_EQ(OraSQLFunctions().count(QStringLiteral("ROUND")), 1);
    // The empty piece between the commas is dropped and the second b merged.
    EXPECT_EQ(MakeSortedWordList(QStringLiteral("b,a,,b"), u','), QStringList({"a", "b"}));
}

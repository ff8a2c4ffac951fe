/*
 * Exercises field lists, the field name lookup, record bookmarks and aggregates on containers held
 * in memory, without a database. The field tests build their own small containers, while the
 * bookmark and aggregate tests mostly start from the shared people fixture and its sample records.
 * What is cached is checked against later changes: names after a field is removed, bookmarks after
 * a reload, and aggregates after a record is added.
 */
#include <gtest/gtest.h>

#include "container_test_support.h"

using namespace bvxcont;

TEST(FieldLists, NamesToFields)
{
    TbuDataContainer c(nullptr, QStringLiteral("c"));
    TbuField *clientId = c.CreateField(QStringLiteral("client_id"), fkData, ftuInteger, ffuPrimaryKey);
    TbuField *name = c.CreateField(QStringLiteral("name"), fkData, ftuString);
    TbuField *hidden = c.CreateField(QStringLiteral("hidden"), fkData, ftuString, ffuNotVisible);
    TbuField *gone = c.CreateField(QStringLiteral("gone"), fkData, ftuString, TbuFieldOptions(ffuIgnored | ffuLocal));
    TbuFieldList *fl = c.Fields();
    EXPECT_EQ(fl->FindField(u"CLIENT_ID"), clientId);
    // This variant takes a bare pointer to a null-terminated UTF-16 string, hence the cast.
    EXPECT_EQ(fl->FindFieldP(reinterpret_cast<const QChar *>(u"Name")), name);
    EXPECT_EQ(fl->FindField(u""), nullptr);
    EXPECT_EQ(fl->IndexOf(hidden), 2);

    TInternalFieldList list;
    // Blanks around names are dropped, and a separator at the end adds no empty name. An empty
    // name in the middle does count as a name and throws, as the next check shows.
    EXPECT_EQ(fl->MakeList(QStringLiteral("  name ; client_id ;"), list), 2);
    EXPECT_EQ(list[0], name);
    EXPECT_EQ(list[1], clientId);
    EXPECT_THROW(fl->MakeList(QStringLiteral("name;;client_id"), list), EFieldNotFound);
    EXPECT_EQ(fl->MakeList(QString(), list), 0);
    EXPECT_TRUE(fl->MakeList(QString(), u';', true).isEmpty());
    // The last argument skips ignored fields without an error: gone is left out and the count is
    // 1. With false it is kept.
    EXPECT_EQ(fl->MakeList(QStringLiteral("gone;name"), list, u';', true), 1);
    EXPECT_EQ(fl->MakeList(QStringLiteral("gone;name"), list, u';', false), 2);
    // The star stands for all fields; one of the four is ignored, so three remain.
    EXPECT_EQ(fl->MakeList(QStringLiteral("*"), list, u';', true), 3);

    // For flfIgnored the flag works the other way round: with true the ignored field is returned,
    // with false the list is empty. flfStreamable leaves gone out even when ignored fields are not
    // skipped.
    struct Case
    {
        TFieldListOption option;
        bool skipIgnored;
        QList<TbuField *> expected;
    } cases[] = {
        {flfPrimary, true, {clientId}},
        {flfVisible, true, {clientId, name}},
        {flfAll, false, {clientId, name, hidden, gone}},
        {flfStreamable, false, {clientId, name, hidden}},
        {flfData, true, {clientId, name, hidden}},
        {flfIgnored, false, {}},
        {flfIgnored, true, {gone}},
    };
    for (const Case &k : cases)
        EXPECT_EQ(fl->MakeList(k.option, k.skipIgnored), k.expected) << int(k.option) << k.skipIgnored;

    EXPECT_TRUE(fl->ValidateFields(QStringLiteral("name;client_id")));
    EXPECT_FALSE(fl->ValidateFields(QStringLiteral("name;nope")));
    fl->IncludeOptions(QStringLiteral("name"), ffuRequired);
    EXPECT_TRUE(name->HasOption(ffuRequired));
    fl->ExcludeOptions(QStringLiteral("name"), ffuRequired);
    EXPECT_FALSE(name->HasOption(ffuRequired));
    EXPECT_EQ(fl->FieldByRefName(QStringLiteral("NAME")), name);
    try {
        fl->At(9);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("C: Invalid field index (9)"));
    }
    // More names than a list holds give a negative count and an empty list.
    QStringList many;
    for (int i = 0; i < 200; ++i)
        many << QStringLiteral("name");
    EXPECT_LT(fl->MakeList(many.join(u';'), list), 0);
    EXPECT_EQ(list.Count(), 0);
}

TEST(FieldLists, RemovedFieldsLeaveTheNameHash)
{
    TbuDataContainer c(nullptr, QStringLiteral("c"));
    // Names in one bucket: the hash takes the low byte of each character.
    TbuField *a = c.CreateField(QStringLiteral("ab"), fkCalc, ftuInteger);
    c.CreateField(QStringLiteral("x"), fkCalc, ftuInteger);
    c.RemoveField(a);
    EXPECT_EQ(c.FindField(u"ab"), nullptr);
    EXPECT_NE(c.FindField(u"x"), nullptr);
    // The freed name can be used again, and the lookup must find the new field.
    c.CreateField(QStringLiteral("ab"), fkCalc, ftuInteger);
    EXPECT_NE(c.FindField(u"AB"), nullptr);
}

TEST(Bookmarks, FindTheSameKeyAfterAReload)
{
    PeopleFixture f;
    f.AddSome();
    TbuRecordSet *set = f.people->Records();
    std::unique_ptr<TbuBookmark> bm = set->GetBookmark(set->At(2));
    ASSERT_TRUE(bm && bm->IsValid());
    EXPECT_EQ(bm->PkFields().Count(), 1);
    f.people->Clear();
    // With the records gone there is nothing to find, but the bookmark itself survives and is used
    // again after the reload.
    EXPECT_EQ(set->GoToBookmark(bm.get()), nullptr);
    // Loaded in another order than before, so finding "c" shows that the key 3 is matched and not
    // the old position.
    f.Add(4, QStringLiteral("d"), 1);
    f.Add(3, QStringLiteral("c"), 1);
    TbuRecord back = set->GoToBookmark(bm.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(f.name->AsString(back), QStringLiteral("c"));
    EXPECT_EQ(set->GetBookmark(nullptr), nullptr);
    // A bookmark of another container finds nothing here.
    TbuDataContainer other(nullptr, QStringLiteral("o"));
    other.CreateField(QStringLiteral("id"), fkData, ftuInteger, ffuPrimaryKey);
    // This record has the same key value 3 as the bookmarked person, so only the different
    // container can make the search fail.
    TbuRecord o = other.AddRecord({3});
    std::unique_ptr<TbuBookmark> foreign = other.Records()->GetBookmark(o);
    EXPECT_EQ(set->GoToBookmark(foreign.get()), nullptr);
}

TEST(Bookmarks, WithoutKeyFieldsAllDataFieldsCount)
{
    TbuDataContainer c(nullptr, QStringLiteral("c"));
    TbuField *a = c.CreateField(QStringLiteral("a"), fkData, ftuInteger);
    c.CreateField(QStringLiteral("b"), fkData, ftuString);
    c.AddRecord({1, QStringLiteral("x")});
    // Both records have a = 1. They differ in b alone, so the search must compare both fields to
    // return the second one.
    TbuRecord second = c.AddRecord({1, QStringLiteral("y")});
    std::unique_ptr<TbuBookmark> bm = c.Records()->GetBookmark(second);
    EXPECT_EQ(bm->PkFields().Count(), 2);
    EXPECT_EQ(c.Records()->GoToBookmark(bm.get()), second);
    // The bookmark refers to the container's fields and becomes invalid once they are removed.
    c.ClearFields();
    EXPECT_FALSE(bm->IsValid());
    (void)a;
}

TEST(Aggregates, ComputedOnlyWhenStale)
{
    PeopleFixture f;
    f.AddSome();
    auto sum = std::make_unique<TbuAggregateData>(f.amount);
    sum->SetFunc(agfSum);
    f.amount->SetAggrData(std::move(sum));
    auto max = std::make_unique<TbuAggregateData>(f.dept);
    max->SetFunc(agfMax);
    f.dept->SetAggrData(std::move(max));
    TbuRecordSet *set = f.people->Records();
    TbuRecord aggr = set->AggregateValue(f.amount);
    EXPECT_DOUBLE_EQ(f.amount->AsFloat(aggr), 122.75);
    EXPECT_EQ(f.dept->AsInteger(aggr), 30);
    set->AggregateValue(f.amount);
    // One pass fills the aggregates of both fields, and the second request was answered from the
    // stored result, so the counter stays at 1.
    EXPECT_EQ(set->AggrComputeCount(), 1);
    // Adding a record marks the aggregates as stale but does not compute them. The next request
    // does: 122.75 + 1.25 = 124.0, and the largest dept becomes 40.
    f.Add(5, QStringLiteral("x"), 40, 1.25);
    EXPECT_FALSE(set->AggrValid());
    aggr = set->AggregateValue(f.dept);
    EXPECT_EQ(set->AggrComputeCount(), 2);
    EXPECT_DOUBLE_EQ(f.amount->AsFloat(aggr), 124.0);
    EXPECT_EQ(f.dept->AsInteger(aggr), 40);
    // A filter keeps its own aggregates.
    std::unique_ptr<TbuRecordsFilter> dept10 = f.people->CreateFilter(QStringLiteral("dept"), Vals{10});
    EXPECT_DOUBLE_EQ(f.amount->AsFloat(dept10->AggregateValue(f.amount)), 105.5);
    // A custom aggregate computes alone.
    f.amount->AggrData()->SetOnAggregate([](TbuRecordSet *recs, TbuField *field, TbuRecord result) {
        field->SetAsFloat(result, recs->RecordCount());
    });
    f.Add(6, QStringLiteral("y"), 1);
    EXPECT_DOUBLE_EQ(f.amount->AsFloat(set->AggregateValue(f.amount)), 6.0);
}

/*
 * Checks how record sets order, find, filter and group the records of a container. Most tests add
 * a few people, change a field and call UpdateRecord, which lets indexes and filters put the
 * record where it now belongs; orders are then compared as lists of ids. The later tests sort
 * larger sets on extracted keys and hold the result against the fields' own comparison. Records
 * with equal keys may stand in either order, so those tests compare keys, not record pointers.
 */
#include <gtest/gtest.h>

#include "container_test_support.h"

#include "base/text_collation.h"
#include "base/xml_document.h"

#include <QSet>

#include <cmath>

using namespace bvxcont;

TEST(RecordSets, IndexFollowsInsertsUpdatesAndDeletes)
{
    PeopleFixture f;
    f.AddSome();
    TbuIndexItem *byName = f.people->CreateIndex(QStringLiteral("name"));
    EXPECT_EQ(f.Ids(byName), (QList<int>{4, 1, 2, 3}));
    // The new name falls between the first two in the index, so id 5 lands in second place and not
    // at the end.
    TbuRecord r = f.Add(5, QStringLiteral("Борисов"), 20);
    EXPECT_EQ(f.Ids(byName), (QList<int>{4, 5, 1, 2, 3}));
    // An update moves the record only when it left its place.
    f.name->SetAsString(r, QStringLiteral("Яковлев"));
    f.people->UpdateRecord(r);
    EXPECT_EQ(f.Ids(byName), (QList<int>{4, 1, 2, 3, 5}));
    // The amount is no key of this index, so the update leaves the order alone.
    f.amount->SetAsFloat(r, 1);
    f.people->UpdateRecord(r);
    EXPECT_EQ(f.Ids(byName), (QList<int>{4, 1, 2, 3, 5}));
    // Position 0 of the container's own list is id 1, which the index holds in second place. The
    // record leaves both.
    f.people->DeleteRecord(f.people->Records()->At(0));
    EXPECT_EQ(f.Ids(byName), (QList<int>{4, 2, 3, 5}));
    EXPECT_EQ(f.Ids(f.people->Records()), (QList<int>{2, 3, 4, 5}));
    // An index is no user-sortable set.
    byName->Sort(QStringLiteral("id"), TbuAutoSortMode::asDescending);
    EXPECT_EQ(f.Ids(byName), (QList<int>{4, 2, 3, 5}));
}

TEST(RecordSets, LocateFindsTheFirstMatchAndRemembersIt)
{
    PeopleFixture f;
    f.Add(1, QStringLiteral("b"), 1);
    f.Add(2, QStringLiteral("a"), 1);
    f.Add(3, QStringLiteral("b"), 2);
    f.Add(4, QStringLiteral("c"), 2);
    f.Add(5, QStringLiteral("b"), 3);
    TbuRecordSet *set = f.people->Records();
    // In descending order the list is c, b, b, b, a: id 4 comes first and the run of "b" starts at
    // index 1. The three equal records may stand in any order, so the check below compares with
    // At(1) and not with an id.
    set->Sort(QStringLiteral("name"), TbuAutoSortMode::asDescending);
    ASSERT_EQ(set->AutoSort(), TbuAutoSortMode::asDescending);
    const QList<int> order = f.Ids(set);
    EXPECT_EQ(order.first(), 4);
    TbuRecord found;
    ASSERT_TRUE(set->Locate(f.name, QStringLiteral("b"), found));
    // The first "b" in list order, found by binary search.
    EXPECT_EQ(found, set->At(1));
    EXPECT_EQ(set->LastLocatedRecord(), found);
    // The second search for the same value must give the same record, now that the set has one
    // remembered.
    TbuRecord again;
    ASSERT_TRUE(set->Locate(f.name, QStringLiteral("b"), again));
    EXPECT_EQ(again, found);
    auto matches = std::make_unique<TbuRecordSet>(f.people, false);
    TbuIterator it;
    it.Init(set, f.name);
    it.SetValuesV(Vals{QStringLiteral("b")});
    // The iterator serves here just to turn the value into a search record, LocRec; SelectMatching
    // then collects all three matches, not the first one alone.
    set->SelectMatching(it.LocRec(), matches.get());
    EXPECT_EQ(matches->RecordCount(), 3);
    // A failed search also clears the result, so the record found before does not linger in it.
    EXPECT_FALSE(set->Locate(f.name, QStringLiteral("zz"), found));
    EXPECT_EQ(found, nullptr);
    // Two fields with one value is a different error from a field that does not exist.
    EXPECT_THROW(set->Locate(QStringLiteral("name;dept"), Vals{QStringLiteral("b")}, found), EValueCountMismatch);
    EXPECT_THROW(set->Locate(QStringLiteral("nope"), Vals{1}, found), EFieldNotFound);
    // Lookup finds by one field and returns another: id 4 gives the name "c". No record has id 9,
    // so the next call returns the default it was given.
    EXPECT_EQ(set->Lookup(QStringLiteral("id"), Vals{4}, QStringLiteral("name")), QVariant(QStringLiteral("c")));
    EXPECT_EQ(set->LookupAsString(QStringLiteral("id"), Vals{9}, QStringLiteral("name"), QStringLiteral("-")),
              QStringLiteral("-"));
}

// The matches go into a sorted result set at once: in that set's order, equal keys as adding
// them one by one leaves them.
TEST(RecordSets, SelectMatchingIntoASortedSetKeepsItsOrder)
{
    // Ids 1 and 4 agree in both name and dept, which makes the tie whose order this test is about.
    // Id 2 is the one record that must stay out.
    PeopleFixture f;
    f.Add(1, QStringLiteral("b"), 7);
    f.Add(2, QStringLiteral("a"), 1);
    f.Add(3, QStringLiteral("b"), 2);
    f.Add(4, QStringLiteral("b"), 7);
    f.Add(5, QStringLiteral("b"), 3);
    // The source is once the unsorted list and once an index sorted by the field searched, so that
    // matches are collected from both kinds.
    for (const bool viaIndex : {false, true}) {
        TbuRecordSet *source = viaIndex ? f.people->CreateIndex(QStringLiteral("name")) : f.people->Records();
        auto matches = std::make_unique<TbuRecordSet>(f.people, false);
        matches->Sort(QStringLiteral("dept"), TbuAutoSortMode::asDescending);
        TbuIterator it;
        it.Init(source, f.name);
        it.SetValuesV(Vals{QStringLiteral("b")});
        source->SelectMatching(it.LocRec(), matches.get());
        ASSERT_EQ(matches->AutoSort(), TbuAutoSortMode::asDescending) << viaIndex;
        // The reference: the same matches added singly to a set with the same sort. Where the tie
        // falls is taken from here and not written down as a fixed order.
        auto oneByOne = std::make_unique<TbuRecordSet>(f.people, false);
        oneByOne->Sort(QStringLiteral("dept"), TbuAutoSortMode::asDescending);
        for (TbuRecord r : *source)
            if (f.name->GetAsString(r) == QLatin1String("b"))
                oneByOne->TbuObjList::Add(r);
        EXPECT_EQ(f.Ids(matches.get()), f.Ids(oneByOne.get())) << viaIndex;
        const QList<int> ids = f.Ids(matches.get());
        EXPECT_EQ(QSet<int>(ids.begin(), ids.end()), (QSet<int>{1, 3, 4, 5})) << viaIndex;
        // By falling dept the matches are 7, 7, 3, 2. The first two places belong to ids 1 and 4
        // in either order; after them 5 and 3 are certain.
        EXPECT_EQ(ids.mid(2), (QList<int>{5, 3})) << viaIndex;
    }
}

TEST(RecordSets, FiltersKeepAndDropRecords)
{
    PeopleFixture f;
    f.AddSome();
    // The filter follows later changes in the container, while the filtered set made below keeps
    // what matched when it was created. Adding id 5 shows the difference: the filter grows to
    // three records and the snapshot stays at two.
    std::unique_ptr<TbuRecordsFilter> dept10 = f.people->CreateFilter(QStringLiteral("dept"), Vals{10});
    EXPECT_EQ(f.Ids(dept10.get()), (QList<int>{1, 3}));
    std::unique_ptr<TbuRecordSet> snapshot = f.people->CreateFilteredSet(QStringLiteral("dept"), Vals{10});
    TbuRecord r = f.Add(5, QStringLiteral("Новиков"), 10);
    EXPECT_EQ(f.Ids(dept10.get()), (QList<int>{1, 3, 5}));
    EXPECT_EQ(snapshot->RecordCount(), 2);
    // The record no longer matches after the update, so it leaves the filter but remains in the
    // container.
    f.dept->SetAsInteger(r, 20);
    f.people->UpdateRecord(r);
    EXPECT_EQ(f.Ids(dept10.get()), (QList<int>{1, 3}));
    EXPECT_EQ(f.people->Records()->RecordCount(), 5); // a filter holds references only

    // No key fields and no test: everything at the reindex, nothing afterwards.
    TbuRecordsFilter all(f.people, true);
    all.FullReindex();
    EXPECT_EQ(all.RecordCount(), 5);
    f.Add(6, QStringLiteral("x"), 1);
    EXPECT_EQ(all.RecordCount(), 5);
    // The update tests the record again. It was in the filter since the reindex and now drops out,
    // so 5 becomes 4; id 6, added later, was never let in.
    f.people->UpdateRecord(r);
    EXPECT_EQ(all.RecordCount(), 4);

    TbuCustomRecordsFilter rich(f.people, true);
    // The handler gives the verdict through its second argument. It captures the fixture by
    // reference, so the fixture must outlive the filter, as it does here by being declared first.
    rich.SetOnAccept([&](TbuRecord rec, bool &accept) { accept = f.amount->AsFloat(rec) > 6; });
    rich.FullReindex();
    EXPECT_EQ(f.Ids(&rich), (QList<int>{1, 2, 4}));
    // A filter can be sorted by the user, unlike an index; its contents stay the same.
    rich.Sort(QStringLiteral("amount"), TbuAutoSortMode::asAscending);
    EXPECT_EQ(f.Ids(&rich), (QList<int>{4, 2, 1}));
}

TEST(RecordSets, GroupsSplitByTheSourcesOwnOrder)
{
    PeopleFixture f;
    f.Add(1, QStringLiteral("a"), 1);
    f.Add(2, QStringLiteral("a"), 2);
    f.Add(3, QStringLiteral("b"), 1);
    f.Add(4, QStringLiteral("a"), 1);
    // The source is not sorted, so the name alone decides: ids 1, 2 and 4 form the group "a", and
    // id 3 is alone in "b".
    std::unique_ptr<TbuGroupList> byName = f.people->Records()->Group(QStringLiteral("name"));
    ASSERT_EQ(byName->Count(), 2);
    EXPECT_EQ(byName->Get(0)->RecordCount(), 3);
    // Sorted on (name, dept), grouping by name splits by the pair.
    TbuCustomRecordsFilter view(f.people, false);
    view.AssignList(f.people->Records());
    // The pairs in order are (a,1) twice, (a,2) and (b,1), which makes groups of 2, 1 and 1.
    // Whoever groups a sorted set must expect the split to follow its sort fields, not just the
    // field named.
    view.Sort(QStringLiteral("name;dept"), TbuAutoSortMode::asAscending);
    std::unique_ptr<TbuGroupList> pairs = view.Group(QStringLiteral("name"));
    ASSERT_EQ(pairs->Count(), 3);
    EXPECT_EQ(pairs->Get(0)->RecordCount(), 2);
    EXPECT_EQ(pairs->Get(1)->RecordCount(), 1);
    // No fields means no groups, rather than one group with all the records. An unknown field
    // throws instead.
    EXPECT_EQ(f.people->Records()->Group(QString())->Count(), 0);
    EXPECT_THROW(f.people->Records()->Group(QStringLiteral("nope")), EFieldNotFound);
}

TEST(RecordSets, SortDefReadsTheMetadataExactly)
{
    PeopleFixture f;
    f.AddSome();
    TbuXMLDocument doc("d", "1.0", "utf-8", true);
    // Builds by hand the metadata node from which SortDef reads the default sort: the fields in
    // one attribute, the direction in another.
    TbuXMLNode *el = doc.Root()->AddChild(itElement, "container", QByteArray());
    TbuXMLNode *def = el->AddChild(itElement, "dfsrt", QByteArray());
    def->AddAttr("fields", "amount");
    def->AddAttr("sort", "DESC");
    f.people->SetDOMNode(el);
    f.people->Records()->SortDef();
    // The direction is matched with its case: "DESC" is not recognised and leaves the set
    // unsorted, while "desc" below works.
    EXPECT_EQ(f.people->Records()->AutoSort(), TbuAutoSortMode::asNone);
    def->SetAttr("sort", "desc");
    f.people->Records()->SortDef();
    EXPECT_EQ(f.Ids(f.people->Records()), (QList<int>{1, 2, 4, 3}));
    TSavedSortInfo saved;
    // The saved state holds the fields and the direction, so it can bring the sort back after
    // CancelSort has cleared both.
    f.people->Records()->SaveSortInfo(saved);
    EXPECT_EQ(saved.SortFields, QStringLiteral("amount"));
    f.people->Records()->CancelSort();
    EXPECT_EQ(f.people->Records()->GetSortedFields(), QString());
    f.people->Records()->RestoreSortInfo(saved);
    EXPECT_EQ(f.people->Records()->AutoSort(), TbuAutoSortMode::asDescending);
}

TEST(RecordSets, IteratorStepsThroughMatches)
{
    PeopleFixture f;
    // With the record added below, ids 1, 3 and 5 have dept 10; these are the matches the iterator
    // steps through.
    f.AddSome();
    f.Add(5, QStringLiteral("e"), 10);
    TbuIterator it;
    it.Init(f.people->Records(), QStringLiteral("dept"));
    it.SetValuesV(Vals{10});
    TbuRecord r = nullptr;
    ASSERT_TRUE(it.Next(r));
    EXPECT_EQ(f.id->AsInteger(r), 1);
    // Nothing came before the first match.
    EXPECT_THROW(it.Prior(r), EListError);
    ASSERT_TRUE(it.Next(r));
    EXPECT_EQ(f.id->AsInteger(r), 3);
    // Stepping back returns the match before the current one, so the position is on id 1 again.
    it.Prior(r);
    EXPECT_EQ(f.id->AsInteger(r), 1);
    // The next step starts right after the prior record: the last one comes again.
    ASSERT_TRUE(it.Next(r));
    EXPECT_EQ(f.id->AsInteger(r), 3);
    // Deletes id 3, the current record, from the container and not just from the iterator's view:
    // the last check of this test no longer finds it. The next step must go on to id 5 without
    // skipping a record or returning the deleted one.
    it.DeleteCurrentRecord();
    ASSERT_TRUE(it.Next(r));
    EXPECT_EQ(f.id->AsInteger(r), 5);
    // At the end the step returns false and also clears the record variable, so a caller can't go
    // on with the last match by mistake.
    EXPECT_FALSE(it.Next(r));
    EXPECT_EQ(r, nullptr);
    // This form takes its starting point from the variable passed and returns the result in it.
    // From -1 it finds index 0. From 1 it passes over id 4 and finds id 5, at index 3 of the list
    // 1, 2, 4, 5.
    int index = -1;
    ASSERT_TRUE(it.Next(index));
    EXPECT_EQ(index, 0);
    index = 1;
    ASSERT_TRUE(it.Next(index));
    EXPECT_EQ(f.id->AsInteger(f.people->Records()->At(index)), 5);
    EXPECT_EQ(f.Ids(f.people->Records()), (QList<int>{1, 2, 4, 5}));
}

TEST(RecordSets, TextsOfRecordsAndErrors)
{
    PeopleFixture f;
    TbuRecord r = f.Add(1, QStringLiteral("a;b"), 2);
    TInternalFieldList list;
    f.people->Fields()->MakeList(QStringLiteral("id;name"), list);
    // A text is put in quotes when it contains the separator in use. "a;b" is quoted with a
    // semicolon and left bare with a comma, as the next check shows.
    EXPECT_EQ(f.people->Records()->FieldsStrValue(r, list, u';'), QStringLiteral("id=1;name='a;b'"));
    EXPECT_EQ(f.people->Records()->FieldsStrValue(r, list, u','), QStringLiteral("id=1,name=a;b"));
    try {
        f.people->Records()->At(3);
        // Without this line the test would pass if At threw nothing at all.
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("PEOPLE: Invalid record index (3), records 1"));
    }
    // The variant with the underscore returns null for a bad index, where At throws.
    EXPECT_EQ(f.people->Records()->_At(3), nullptr);
    TbuDataContainer bare(nullptr, QStringLiteral("bare"));
    bare.CreateField(QStringLiteral("n"), fkData, ftuInteger);
    try {
        TbuIndexItem idx(&bare, QStringLiteral("*"));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid index creation (container: BARE, fields: *"));
    }
    // A set made for one container can't be registered with another, which would then feed it the
    // wrong records.
    TbuDataContainer other(nullptr, QStringLiteral("other"));
    TbuRecordSet foreign(&other, false);
    EXPECT_THROW(f.people->RegMaintainedRecordSet(&foreign), Exception);
}

TEST(RecordSets, NumericKeysSortAsTheHandlersCompare)
{
    TbuDataContainer c(nullptr, QStringLiteral("c"));
    TbuField *i = c.CreateField(QStringLiteral("i"), fkData, ftuInteger);
    TbuField *big = c.CreateField(QStringLiteral("big"), fkData, ftuInt64);
    TbuField *fl = c.CreateField(QStringLiteral("fl"), fkData, ftuFloat);
    TbuField *dt = c.CreateField(QStringLiteral("dt"), fkData, ftuDateTime);
    TbuField *money = c.CreateField(QStringLiteral("money"), fkData, ftuCurrency);
    // These are the values where comparing raw bits would go wrong: -0.0 and 0.0 are equal but
    // stored differently, negative numbers have the sign bit set, and a NaN has no natural place
    // in an order.
    const double floats[] = {-0.0, 0.0, -1e300, 1e-300, 3.5, -2.25, std::nan("")};
    // The two ends of the 64-bit range show up a comparison by subtraction, which would overflow.
    const qint64 bigs[] = {INT64_MIN, -1, 0, 1, INT64_MAX};
    // The nulls come at steps of 11, 13 and 5, while the values repeat with other periods, so
    // nulls and values of the different fields fall together in many combinations. The 61 possible
    // values of i, from -30 to 30, leave many ties for the second field to decide.
    for (int n = 0; n < 400; ++n) {
        TbuRecord r = c.CreateRecord();
        if (n % 11 != 0)
            i->SetAsInteger(r, (n * 7919) % 61 - 30);
        if (n % 13 != 0)
            big->SetAsInt64(r, bigs[n % 5]);
        if (n % 5 != 0)
            fl->SetAsFloat(r, floats[n % 7]);
        dt->SetAsDateTime(r, 40000.0 + (n % 17) * 0.25);
        // The raw amounts run from -4 to 4, the smallest steps the type has, so a key that rounded
        // them would mix up neighbours.
        money->SetAsCurrency(r, Currency::FromRaw((n % 9) - 4));
        c.AddRecord(r);
    }
    // The reference order: the same fields through the handlers' comparison (a comparison event
    // keeps a filter off the extracted keys).
    for (const char *fields : {"i", "big", "fl", "dt", "money", "i;fl", "money;big"}) {
        for (TbuAutoSortMode mode : {TbuAutoSortMode::asAscending, TbuAutoSortMode::asDescending}) {
            TbuCustomRecordsFilter fast(&c, false), slow(&c, false);
            // The handler does nothing; its presence alone sends this filter's sort down the
            // comparison path.
            slow.SetOnCompareSortF([](void *, void *, int &) {});
            for (TbuCustomRecordsFilter *set : {&fast, &slow}) {
                set->AssignList(c.Records());
                set->Sort(QString::fromLatin1(fields), mode);
            }
            TInternalFieldList list;
            c.Fields()->MakeList(QString::fromLatin1(fields), list);
            // Records at the same place need to be equal in the sort fields, not the same record,
            // since ties may be ordered differently by the two sorts.
            for (int n = 0; n < c.Records()->RecordCount(); ++n)
                ASSERT_EQ(c.CompareRecords(fast.At(n), slow.At(n), list), 0) << fields << " at " << n;
            EXPECT_TRUE(mode == TbuAutoSortMode::asAscending ? fast.CheckSortedAsc() : fast.CheckSortedDesc());
        }
    }
}

TEST(RecordSets, TextKeysSortAsTheHandlersCompare)
{
    TbuDataContainer c(nullptr, QStringLiteral("c"));
    TbuField *name = c.CreateField(QStringLiteral("name"), fkData, ftuString);
    // The second text field is case-sensitive and the first is not, so the two need different
    // orders for the same texts.
    TbuField *cs = c.CreateField(QStringLiteral("cs"), fkData, ftuWideString, ffuCaseSensitive);
    TbuField *i = c.CreateField(QStringLiteral("i"), fkData, ftuInteger);
    // The texts come in near pairs that differ in case, in ё against е, in a hyphen or in ß
    // against SS. The long one goes far past the length of a short key.
    const QString texts[] = {QStringLiteral("ёж"), QStringLiteral("ЁЖ"), QStringLiteral("еж"), QStringLiteral("Еж"),
                             QStringLiteral("Яков"), QStringLiteral("яков"), QStringLiteral("Абрамов 2"),
                             QStringLiteral("абрамов 10"), QStringLiteral("Абрамов-Петров"), QStringLiteral("ООО «Ромашка»"),
                             QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("Ivanov"), QStringLiteral("ivanov"),
                             QStringLiteral("Straße"), QStringLiteral("STRASSE"), QStringLiteral("!"), QString(),
                             QStringLiteral("очень длинный текст, длиннее любого ключа в восемь байт: ") +
                                 QString(300, QChar(0x0436))};
    const int kinds = int(std::size(texts));
    // Neither 7 nor 11 shares a factor with the 19 texts, so both fields run through all of them,
    // in different orders. 300 records repeat each text at least 15 times, which leaves ties for
    // the next field to settle.
    for (int n = 0; n < 300; ++n) {
        TbuRecord r = c.CreateRecord();
        name->SetAsString(r, texts[(n * 7) % kinds]);
        cs->SetAsString(r, texts[(n * 11) % kinds]);
        if (n % 7 != 0)
            i->SetAsInteger(r, n % 4);
        c.AddRecord(r);
    }
    // The text key is tried alone, before a number and after one. In "i;name" the number has just
    // four values and null, so the text decides most of the order.
    for (const char *fields : {"name", "cs", "name;i", "i;name", "cs;name"}) {
        for (TbuAutoSortMode mode : {TbuAutoSortMode::asAscending, TbuAutoSortMode::asDescending}) {
            TbuCustomRecordsFilter fast(&c, false), slow(&c, false);
            slow.SetOnCompareSortF([](void *, void *, int &) {});
            for (TbuCustomRecordsFilter *set : {&fast, &slow}) {
                set->AssignList(c.Records());
                set->Sort(QString::fromLatin1(fields), mode);
            }
            TInternalFieldList list;
            c.Fields()->MakeList(QString::fromLatin1(fields), list);
            for (int n = 0; n < c.Records()->RecordCount(); ++n)
                ASSERT_EQ(c.CompareRecords(fast.At(n), slow.At(n), list), 0) << fields << " at " << n;
            EXPECT_TRUE(mode == TbuAutoSortMode::asAscending ? fast.CheckSortedAsc() : fast.CheckSortedDesc());
        }
    }
}

TEST(RecordSets, TextIndexBuiltOnKeysStaysRightThroughChanges)
{
    PeopleFixture f;
    const QString names[] = {QStringLiteral("Ёлкин"), QStringLiteral("елкин"), QStringLiteral("Елкина"),
                             QStringLiteral("Жуков"), QStringLiteral("абрамов"), QStringLiteral("Абрамов"), QString()};
    // The 60 records share seven names, some alike but for case or for ё against е, and one of
    // them empty, so the index is built with long runs of equal keys.
    for (int n = 0; n < 60; ++n)
        f.Add(n, names[n % 7], n % 3);
    TbuIndexItem *byName = f.people->CreateIndex(QStringLiteral("name"));
    // Holds after each change: the index has as many records as the container, it is in order, and
    // a search finds a name in it. A failed ASSERT leaves just this lambda, not the test, so the
    // later steps still run.
    auto check = [&] {
        ASSERT_EQ(byName->RecordCount(), f.people->Records()->RecordCount());
        ASSERT_TRUE(byName->CheckSortedAsc());
        TbuRecord found = nullptr;
        // a single look-up by the collating compare finds what the key build placed
        ASSERT_TRUE(byName->Locate(f.name, QStringLiteral("ЁЛКИН"), found));
        // The search ignores case but keeps ё apart from е, so "елкин" would be a wrong answer.
        // The found name may be in either case, hence the conversion before comparing.
        EXPECT_EQ(UpperLetterwise(f.name->GetAsString(found)), QStringLiteral("ЁЛКИН"));
    };
    check();
    TbuRecord r = f.Add(100, QStringLiteral("ёлкин"), 1);
    check();
    // The new name sorts after all the others, so id 100 has to move from the middle of the index
    // to its last place, checked below.
    f.name->SetAsString(r, QStringLiteral("Яшин"));
    f.people->UpdateRecord(r);
    check();
    EXPECT_EQ(f.id->AsInteger(byName->At(byName->RecordCount() - 1)), 100);
    // The list shrinks with each deletion, so rising positions take every second record: ids 0, 2,
    // 4 and so on up to 38. Some records with each name remain for the next check.
    for (int n = 0; n < 20; ++n)
        f.people->DeleteRecord(f.people->Records()->At(n));
    check();
    // Empties the name of a record that had one, so it must move to the front of the index.
    f.name->SetAsString(f.people->Records()->At(0), QString());
    f.people->UpdateRecord(f.people->Records()->At(0));
    check();
    // Other records have no name either, and the order among them is open, so the first place may
    // belong to any of them.
    EXPECT_TRUE(byName->At(0) == f.people->Records()->At(0) || f.name->IsNull(byName->At(0)));
}

TEST(RecordSets, LargeTextSortsMakeTheirKeysOnThreadsInTheHandlersOrder)
{
    // enough records for the keys to be made on several threads
    TbuDataContainer c(nullptr, QStringLiteral("c"));
    TbuField *name = c.CreateField(QStringLiteral("name"), fkData, ftuString);
    TbuField *i = c.CreateField(QStringLiteral("i"), fkData, ftuInteger);
    const QString words[] = {QStringLiteral("ёж"), QStringLiteral("Еж"), QStringLiteral("жук"), QStringLiteral("Ёлка"),
                             QStringLiteral("ель"), QStringLiteral("Ящер"), QStringLiteral("abc"), QStringLiteral("9")};
    // 7919 and 70001 share no factor, so the numbers appended are all different and no two filled
    // names are equal. Each 97th record has no name; those are the ties that i settles in
    // "name;i". In "i;name" the five values of i leave thousands of records each for the name to
    // order.
    for (int n = 0; n < 70000; ++n) {
        TbuRecord r = c.CreateRecord();
        if (n % 97 != 0)
            name->SetAsString(r, words[(n * 7) % 8] + QString::number((n * 7919) % 70001));
        i->SetAsInteger(r, n % 5);
        c.AddRecord(r);
    }
    for (const char *fields : {"name", "name;i", "i;name"}) {
        TbuCustomRecordsFilter set(&c, false);
        set.AssignList(c.Records());
        set.Sort(QString::fromLatin1(fields), TbuAutoSortMode::asAscending);
        // The count shows that no record was lost when the work was divided and put together.
        EXPECT_EQ(set.RecordCount(), 70000);
        // There is no second sort to compare with at this size: the set checks its own neighbours
        // for order.
        EXPECT_TRUE(set.CheckSortedAsc()) << fields;
    }
}

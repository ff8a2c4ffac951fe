/*
 * Exercises searching and linking of records inside containers: which index answers a field list,
 * how filters and one-time filtered sets differ, when a remembered search result is dropped, and
 * how clones, visibility sets and lookups refer to their source. A test builds its own container,
 * or takes the people container of PeopleFixture and fills it with AddSome, so no rows pass from
 * one test to another. The expected ids lean on those fixture rows, so a change to AddSome shifts
 * the results here.
 */
#include <gtest/gtest.h>

#include "container_test_support.h"

#include "base/xml_document.h"

using namespace bvxcont;

TEST(ContainerSearch, IndexesServeTheirLeadingFields)
{
    TbuDataContainer c(nullptr, QStringLiteral("c"));
    for (const char *n : {"a", "b", "c"})
        c.CreateField(QString::fromLatin1(n), fkData, ftuInteger);
    EXPECT_EQ(c.FindIndex(QStringLiteral("*")), nullptr); // no key fields, no fallback
    // One index on a;b;c also serves its leading parts a and a;b, so asking for an index on a
    // gives back this same object. A search on b alone cannot use it, because b is not the first
    // field, and needs an index of its own.
    TbuIndexItem *abc = c.CreateIndex(QStringLiteral("a;b;c"));
    EXPECT_EQ(c.FindIndex(QStringLiteral("a;b")), abc);
    EXPECT_EQ(c.FindIndex(QStringLiteral("b")), nullptr);
    EXPECT_EQ(c.CreateIndex(QStringLiteral("a;b;c")), abc);
    EXPECT_EQ(c.CreateIndex(QStringLiteral("a")), abc);
    TbuIndexItem *b = c.CreateIndex(QStringLiteral("b"));
    EXPECT_NE(b, abc);
    EXPECT_THROW(c.FindIndex(QStringLiteral("zz")), EFieldNotFound);
    // Searches on the main set use an index when one fits.
    for (int i = 0; i < 50; ++i)
        c.AddRecord({i % 7, i, 50 - i});
    TbuRecord r;
    // The row with i = 10 is the match: 10 % 7 = 3 goes to a and 10 to b. The check on abc proves
    // that the container passed the search to the index, as the record is remembered there.
    ASSERT_TRUE(c.Locate(QStringLiteral("a;b"), Vals{3, 10}, r));
    EXPECT_EQ(abc->LastLocatedRecord(), r);
}

TEST(ContainerSearch, FiltersAndFilteredSets)
{
    PeopleFixture f;
    f.AddSome();
    std::unique_ptr<TbuRecordSet> before = f.people->CreateFilteredSet(QStringLiteral("dept"), Vals{30});
    std::unique_ptr<TbuRecordsFilter> live = f.people->CreateFilter(QStringLiteral("dept"), Vals{30});
    TInternalFieldList byDept;
    f.people->Fields()->MakeList(QStringLiteral("dept"), byDept);
    // Takes the wanted values from a sample record instead of a value list: the first record's
    // dept selects records 1 and 3.
    std::unique_ptr<TbuRecordSet> likeFirst = f.people->CreateFilteredSet(byDept, f.people->Records()->At(0));
    EXPECT_EQ(f.Ids(likeFirst.get()), (QList<int>{1, 3}));
    f.Add(5, QStringLiteral("Новый"), 30);
    // The set created earlier is a snapshot and misses record 5, while the filter follows
    // additions and gains it.
    EXPECT_EQ(f.Ids(before.get()), (QList<int>{4}));
    EXPECT_EQ(f.Ids(live.get()), (QList<int>{4, 5}));
    EXPECT_FALSE(before->Options().testFlag(rsoMaintained));
    EXPECT_THROW(f.people->CreateFilter(QStringLiteral("dept"), Vals{1, 2}), EValueCountMismatch);
    live.reset(); // unregisters itself
    // The two filtered sets are still alive here, yet the chain is empty: they were never linked
    // into it, so the filter was its sole entry.
    EXPECT_EQ(f.people->Records()->NextRecrodSet(), nullptr);
}

TEST(ContainerSearch, LocateRemembersItsAnswerUntilTheRecordGoes)
{
    PeopleFixture f;
    f.AddSome();
    TbuRecord r1, r2;
    ASSERT_TRUE(f.people->Locate(QStringLiteral("name"), Vals{QStringLiteral("Петров")}, r1));
    const quint64 searches = f.people->LocateSearchCount();
    // The answer is kept by field and value, not by overload: a search by field name and this one
    // by field pointer share it, so the search counter stands still.
    ASSERT_TRUE(f.people->Locate(f.name, QStringLiteral("Петров"), r2));
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(f.people->LocateSearchCount(), searches);
    f.people->DeleteRecord(r1);
    // The remembered record must be dropped with the deletion, or the next Locate would return a
    // record that is gone. That Locate therefore searches anew, and the counter grows by one even
    // though nothing is found.
    EXPECT_EQ(f.people->LastLocatedRecord(), nullptr);
    EXPECT_FALSE(f.people->Locate(f.name, QStringLiteral("Петров"), r2));
    EXPECT_EQ(f.people->LocateSearchCount(), searches + 1);
    TbuField *both[] = {f.dept, f.amount};
    ASSERT_TRUE(f.people->Locate(both, Vals{10, 5.0}, r2));
    EXPECT_EQ(f.id->AsInteger(r2), 3);
    EXPECT_THROW(f.people->Locate(both, Vals{10}, r2), EValueCountMismatch);
}

TEST(ContainerSearch, DisabledIndexesAreRebuiltOnce)
{
    PeopleFixture f;
    TbuIndexItem *byName = f.people->CreateIndex(QStringLiteral("name"));
    // Were this call to take the nesting count to -1, the two disables below would reach only 1
    // and the first enable would already rebuild the index.
    f.people->EnableIndexesUpdate(); // unmatched: nothing happens
    EXPECT_FALSE(f.people->IndexesUpdateDisabled());
    f.people->DisableIndexesUpdate();
    f.people->DisableIndexesUpdate();
    f.AddSome();
    EXPECT_EQ(byName->RecordCount(), 0);
    f.people->EnableIndexesUpdate();
    EXPECT_EQ(byName->RecordCount(), 0);
    f.people->EnableIndexesUpdate();
    // Ids keeps the order of the set it walks, so 4, 1, 2, 3 is the order by name and shows that
    // the rebuild sorted the records.
    EXPECT_EQ(f.Ids(byName), (QList<int>{4, 1, 2, 3}));
}

TEST(ContainerSearch, ClonesCopyFieldsAndStayLinked)
{
    PeopleFixture f;
    f.people->SetCaption(QStringLiteral("Люди|Человек"));
    f.people->SetAlias(QStringLiteral("p"));
    f.people->SetSelfRefKey(QStringLiteral("id"));
    f.people->CreateIndex(QStringLiteral("name"));
    f.AddSome();
    std::unique_ptr<TbuDataContainer> clone =
        f.people->CreateClone(QStringLiteral("sel_"), QString(), ccoIndexes, QStringLiteral("born"));
    EXPECT_EQ(clone->Name(), QStringLiteral("sel_people"));
    EXPECT_TRUE(clone->IsClone());
    EXPECT_EQ(clone->RootContainer(), f.people);
    EXPECT_EQ(clone->RootName(), QStringLiteral("people"));
    EXPECT_EQ(clone->SelfRefKey(), QStringLiteral("id"));
    EXPECT_EQ(clone->Caption(), f.people->Caption());
    EXPECT_EQ(clone->Alias(), QStringLiteral("p"));
    // The last argument of CreateClone names the fields to leave out; born is dropped and the
    // other four are copied. Records are not copied.
    EXPECT_EQ(clone->Fields()->Count(), 4);
    EXPECT_EQ(clone->FindField(u"born"), nullptr);
    EXPECT_EQ(clone->Records()->RecordCount(), 0);
    EXPECT_EQ(f.db.FindContainer(QStringLiteral("sel_people")), clone.get());
    EXPECT_TRUE(clone->IsCompatibleWith(f.people, false));
    EXPECT_TRUE(clone->IsCompatibleWith(f.people, true));
    // Its index came along; the source's index serves a search on the clone's own fields too.
    ASSERT_NE(clone->FindIndex(QStringLiteral("name")), nullptr);
    TInternalFieldList cloneName;
    clone->Fields()->MakeList(QStringLiteral("name"), cloneName);
    EXPECT_NE(f.people->FindIndex(cloneName), nullptr);
    // Finding the source's record from a clone's record.
    TbuRecord copy = clone->CreateRecord();
    // The copy carries nothing but id = 3, and that is enough for LocateFromClone to reach the
    // full source record.
    clone->FieldByName(u"id")->SetAsInteger(copy, 3);
    clone->AddRecord(copy);
    TbuRecord found;
    ASSERT_TRUE(f.people->Records()->LocateFromClone(copy, found));
    EXPECT_EQ(f.name->AsString(found), QStringLiteral("Сидоров"));

    // Without the link the new container is no clone: the self-reference key stays behind and the
    // two are not compatible.
    std::unique_ptr<TbuDataContainer> apart =
        f.people->CreateClone(QStringLiteral("apart"), ccoDontLinkWithSource, QString());
    EXPECT_FALSE(apart->IsClone());
    EXPECT_EQ(apart->SelfRefKey(), QString());
    EXPECT_FALSE(apart->IsCompatibleWith(f.people, false));
    EXPECT_THROW(f.people->CreateClone(QStringLiteral("bad"), {}, QStringLiteral("nope")), EFieldNotFound);
    EXPECT_EQ(f.db.FindContainer(QStringLiteral("bad")), nullptr);
}

TEST(ContainerSearch, VisibilitySets)
{
    PeopleFixture f;
    TbuXMLDocument doc("d", "1.0", "utf-8", true);
    TbuXMLNode *el = doc.Root()->AddChild(itElement, "container", QByteArray());
    TbuXMLNode *vis = el->AddChild(itElement, "visibility", QByteArray());
    vis->AddAttr("id", "Short");
    vis->AddAttr("show", "id;name");
    vis->AddAttr("hide", "dept");
    f.people->SetDOMNode(el);
    // The set is found by id without regard to case. A field in neither list, such as amount,
    // becomes invisible, while one in the hide list stays Visible and loses only UserVisible.
    f.people->ApplyFieldsVisibility(QStringLiteral("SHORT"), true);
    EXPECT_TRUE(f.name->Visible() && f.name->UserVisible());
    EXPECT_TRUE(f.dept->Visible());
    EXPECT_FALSE(f.dept->UserVisible());
    EXPECT_FALSE(f.amount->Visible());
    try {
        f.people->ApplyFieldsVisibility(QStringLiteral("long"), false);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Visibility element by id \"long\" not found"));
    }
}

TEST(ContainerSearch, ReplaceLookupContainer)
{
    TbuDatabase db;
    auto makeDict = [&](const char *name, const char *label) {
        TbuDataContainer *d = db.CreateContainer(QString::fromLatin1(name), QString());
        d->CreateField(QStringLiteral("id"), fkData, ftuInteger, ffuPrimaryKey);
        d->CreateField(QStringLiteral("label"), fkData, ftuString);
        d->AddRecord({1, QString::fromLatin1(label)});
        return d;
    };
    makeDict("old_dict", "old");
    makeDict("new_dict", "new");
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("c"), QString());
    c->CreateField(QStringLiteral("ref"), fkData, ftuInteger);
    auto *lk = static_cast<TbuLookupField *>(c->CreateField(QStringLiteral("label"), fkLookup, ftuString));
    lk->LookupSet(QStringLiteral("ref"), QStringLiteral("old_dict"), QStringLiteral("id"), QStringLiteral("label"),
                  QString());
    // The second value fills the place of the lookup field, whose text is read through ref = 1 and
    // not from the record.
    TbuRecord r = c->AddRecord({1, QVariant()});
    EXPECT_EQ(lk->AsString(r), QStringLiteral("old"));
    c->ReplaceLookupContainer(QStringLiteral("old_dict"), QStringLiteral("NEW_DICT"));
    // The same record now reads from the other dictionary, so the field resolves its text again
    // after the switch and keeps no old result.
    EXPECT_EQ(lk->AsString(r), QStringLiteral("new"));
    EXPECT_THROW(c->ReplaceLookupContainer(QStringLiteral("x"), QStringLiteral("new_dict")), EContainerNotFound);
}

#include <gtest/gtest.h>

#include "container_test_support.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace bvxcont;

namespace {

struct EventLog
{
    struct Call
    {
        TbuDataEvents events;
        TbuRecord rec;
        TbuEventOption option;
    };
    std::vector<Call> calls;
    TbuRecordSetEvent Listener()
    {
        return [this](TbuRecordSet *, TbuDataEvents e, TbuRecord r, TbuEventOption o) { calls.push_back({e, r, o}); };
    }
};

} // namespace

TEST(DataContainer, RecordLayoutHeaderAndFlags)
{
    PeopleFixture f;
    // 20-byte header, then integer (8+1: ids are 64-bit), string (pointer), integer, float (8+1), date (8+1).
    EXPECT_EQ(f.people->RecordSize(), 20 + 9 + int(sizeof(void *)) + 9 + 9 + 9);
    EXPECT_EQ(static_cast<TbuDataField *>(f.id)->Offset(), 20);
    TbuRecord r = f.Add(1, QStringLiteral("a"), 1);
    EXPECT_EQ(RecordOwner(r), f.people->Records());
    EXPECT_EQ(RecordFlags(r) & rfLastChangeMask, rfAdded);
    TbuRecordSet::SetRecordFlags(r, rfPendingMask, rfInsertPending);
    f.name->SetAsString(r, QStringLiteral("b"));
    f.people->UpdateRecord(r);
    EXPECT_EQ(RecordFlags(r) & rfLastChangeMask, rfUpdated);
    EXPECT_EQ(RecordFlags(r) & rfPendingMask, rfInsertPending);
    f.people->Records()->ClearModified();
    EXPECT_EQ(RecordFlags(r), rfInsertPending);
    EXPECT_EQ(f.people->IRecsCnt(), 1u);
    EXPECT_EQ(f.people->URecsCnt(), 1u);
}

TEST(DataContainer, AddingADataFieldEmptiesTheStoreButACalculatedOneDoesNot)
{
    PeopleFixture f;
    f.AddSome();
    f.people->CreateField(QStringLiteral("note"), fkCalc, ftuString);
    EXPECT_EQ(f.people->Records()->RecordCount(), 4);
    const int before = f.people->RecordSize();
    f.people->CreateField(QStringLiteral("extra"), fkData, ftuInteger);
    EXPECT_EQ(f.people->Records()->RecordCount(), 0);
    EXPECT_EQ(f.people->RecordSize(), before + 9);
    f.AddSome();
    // Removing never shrinks the record; only ClearFields goes back to the header.
    f.people->RemoveField(f.people->FieldByName(u"extra"));
    EXPECT_EQ(f.people->Records()->RecordCount(), 0);
    EXPECT_EQ(f.people->RecordSize(), before + 9);
    f.people->ClearFields();
    EXPECT_EQ(f.people->RecordSize(), 20);
    EXPECT_EQ(f.people->Fields()->Count(), 0);
}

TEST(DataContainer, FieldNameErrors)
{
    TbuDataContainer c(nullptr, QStringLiteral("c"));
    c.CreateField(QStringLiteral("Code"), fkData, ftuString);
    try {
        c.CreateField(QStringLiteral("CODE"), fkData, ftuInteger);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("c: Duplicate Field Name (CODE)"));
    }
    try {
        c.CreateField(QString(), fkData, ftuInteger);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("c: No Field Name"));
    }
    EXPECT_THROW(c.FieldByName(u"nope"), EFieldNotFound);
    for (int i = 1; i < 192; ++i)
        c.CreateField(QStringLiteral("f%1").arg(i), fkData, ftuInteger);
    EXPECT_EQ(c.DataFields().Count(), 192);
    EXPECT_THROW(c.CreateField(QStringLiteral("f192"), fkData, ftuInteger), EInternalFieldList);
    EXPECT_EQ(c.FindField(u"f192"), nullptr);
    // A calculated field is no data field and still fits.
    EXPECT_NO_THROW(c.CreateField(QStringLiteral("calc"), fkCalc, ftuInteger));
}

TEST(DataContainer, ArraysAreCheckedAgainstTheFieldCount)
{
    PeopleFixture f;
    EXPECT_THROW(f.people->AddRecord({1, QStringLiteral("short")}), EValueCountMismatch);
    EXPECT_THROW(f.people->AddRecord({1, V("a"), 1, 1.0, QVariant(), 99}), EValueCountMismatch);
    EXPECT_EQ(f.people->Records()->RecordCount(), 0);
    TbuRecord r = f.people->CreateRecord();
    EXPECT_THROW(f.people->FillRecord(r, QStringLiteral("id;name"), Vals{5}), EValueCountMismatch);
    f.people->FillRecord(r, QStringLiteral("id; name"), Vals{5, V("x")});
    EXPECT_EQ(f.name->AsString(r), QStringLiteral("x"));
    f.people->DestroyRecord(r);
    EXPECT_EQ(r, nullptr);
}

TEST(DataContainer, GetFieldValuesGivesAPlainValueForOneField)
{
    PeopleFixture f;
    TbuRecord r = f.Add(7, QStringLiteral("Ann"), 3);
    EXPECT_EQ(f.people->GetFieldValues(QStringLiteral("name"), r), QVariant(QStringLiteral("Ann")));
    const QVariant two = f.people->GetFieldValues(QStringLiteral("id;dept"), r);
    ASSERT_EQ(two.typeId(), QMetaType::QVariantList);
    EXPECT_EQ(two.toList(), (QVariantList{7, 3}));
    EXPECT_FALSE(f.people->GetFieldValues(QStringLiteral("id"), nullptr).isValid());
    EXPECT_TRUE(f.people->IsEqualRecords(r, r));
}

TEST(DataContainer, KeyLayoutFallsBackToAllDataFields)
{
    TbuDataContainer c(nullptr, QStringLiteral("c"));
    TbuField *a = c.CreateField(QStringLiteral("a"), fkData, ftuInteger);
    TbuField *b = c.CreateField(QStringLiteral("b"), fkData, ftuFloat);
    c.CreateField(QStringLiteral("calc"), fkCalc, ftuInteger);
    ASSERT_EQ(c.PKFields().Count(), 2);
    EXPECT_EQ(c.BookMarkSize(), 20 + 9 + 9);
    EXPECT_EQ(static_cast<TbuDataField *>(b)->PKOffset(), 29);
    b->SetOptions(b->Options() | ffuPrimaryKey);
    ASSERT_EQ(c.PKFields().Count(), 1);
    EXPECT_EQ(c.PKFields()[0], b);
    EXPECT_EQ(c.BookMarkSize(), 29);
    (void)a;
}

TEST(DataContainer, BracketsNestAndBatchTheirEvents)
{
    EventLog log; // outlives the container, which reports its own end
    PeopleFixture f;
    f.people->Records()->Eventers().AddEventer(log.Listener());
    f.people->BeginUpdate();
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].events, TbuDataEvents(devBeforeDataChange));
    f.people->BeginUpdate();
    f.AddSome();
    f.people->SendEvent(devBeforeLayoutChange);
    f.people->SendEvent(devBeforeLayoutChange);
    f.people->SendEvent(devAfterLayoutChange);
    // The first layout announcement goes at once, the second is dropped, the rest waits.
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[1].events, TbuDataEvents(devBeforeLayoutChange));
    f.people->SendEvent(devRecordSetDeleted);
    ASSERT_EQ(log.calls.size(), 3u);
    f.people->EndUpdate();
    EXPECT_EQ(log.calls.size(), 3u);
    f.people->EndUpdate();
    ASSERT_EQ(log.calls.size(), 4u);
    EXPECT_EQ(log.calls[3].events, TbuDataEvents(devAfterDataChange | devAfterLayoutChange));
    EXPECT_EQ(log.calls[3].rec, nullptr);
    EXPECT_EQ(log.calls[3].option, evoNone);
    // Outside a bracket each change reports itself, with its record.
    log.calls.clear();
    TbuRecord r = f.Add(9, QStringLiteral("z"), 1);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0].rec, r);
    EXPECT_EQ(log.calls[0].option, evoInsert);
}

TEST(DataContainer, AnUnmatchedEndUpdateUnlocksNothing)
{
    EventLog log; // outlives the container, which reports its own end
    PeopleFixture f;
    f.people->Records()->Eventers().AddEventer(log.Listener());
    f.people->EndUpdate();
    EXPECT_TRUE(log.calls.empty());
    {
        TbuUpdateGuard guard(f.people);
        f.people->EndUpdate(); // closes the guard's bracket early
        f.people->EndUpdate(); // nothing left to close
    }
    EXPECT_EQ(f.people->UpdateDepth(), 0);
    EXPECT_FALSE(f.people->Locker().IsWriter());
    // Another thread can take the lock: nothing was left held.
    std::thread t([&] {
        TbuWriteGuard w(f.people);
    });
    t.join();
    // An end from a thread that never began is ignored as well.
    TbuUpdateGuard guard(f.people);
    std::thread other([&] { f.people->EndUpdate(); f.people->EndWrite(); });
    other.join();
    EXPECT_EQ(f.people->UpdateDepth(), 1);
    EXPECT_TRUE(f.people->Locker().IsWriter());
}

TEST(DataContainer, AReaderWaitsForTheBracketWhileTheWriterReEnters)
{
    PeopleFixture f;
    std::atomic<bool> started{false}, reading{false};
    f.people->BeginUpdate();
    // The writer takes the lock again, for writing and for reading, without blocking itself.
    f.people->BeginWrite();
    f.people->BeginRead();
    f.people->EndRead();
    f.people->EndWrite();
    std::thread reader([&] {
        started = true;
        TbuReadGuard r(f.people);
        reading = true;
    });
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(reading.load());
    f.AddSome();
    f.people->EndUpdate();
    reader.join();
    EXPECT_TRUE(reading.load());
}

TEST(DataContainer, AListenerMayRemoveItselfOrAnotherDuringDispatch)
{
    PeopleFixture f;
    TEventerList &ev = f.people->Records()->Eventers();
    std::vector<int> order;
    TEventerHandle h1 = 0, h2 = 0, h3 = 0;
    h1 = ev.AddEventer([&](TbuRecordSet *, TbuDataEvents, TbuRecord, TbuEventOption) {
        order.push_back(1);
        ev.RemoveEventer(h1);
    });
    h2 = ev.AddEventer([&](TbuRecordSet *, TbuDataEvents, TbuRecord, TbuEventOption) {
        order.push_back(2);
        ev.RemoveEventer(h3);
    });
    h3 = ev.AddEventer([&](TbuRecordSet *, TbuDataEvents, TbuRecord, TbuEventOption) { order.push_back(3); });
    ev.SendEvent(devAfterDataChange);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    order.clear();
    ev.SendEvent(devAfterDataChange);
    EXPECT_EQ(order, (std::vector<int>{2}));
    ev.RemoveEventer(h2);
    EXPECT_TRUE(ev.IsEmpty());
}

TEST(DataContainer, RecordEventsSeeDeletedRecordsAliveAndClearAfterwards)
{
    PeopleFixture f;
    f.AddSome();
    QStringList seen;
    f.people->SetOnRecordEvent([&](TbuDataContainer *c, TbuRecord r, TbuRecordAction a) {
        if (a == raDelete)
            seen << QStringLiteral("delete ") + f.name->AsString(r);
        else if (a == raClear)
            seen << QStringLiteral("clear %1 %2").arg(r == nullptr).arg(c->Records()->RecordCount());
    });
    f.people->DeleteRecord(f.people->Records()->At(1));
    f.people->Clear();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("delete Петров"), QStringLiteral("clear 1 0")}));
    EXPECT_EQ(f.people->DRecsCnt(), 1u);
    EXPECT_EQ(f.people->IRecsCnt(), 4u);
}

TEST(DataContainer, DuplicateAndCopyRecords)
{
    PeopleFixture f;
    TbuRecord r = f.Add(1, QStringLiteral("a"), 2, 3.5);
    TbuRecord copy = f.people->DuplicateRecord(r);
    EXPECT_TRUE(f.people->IsEqualRecords(r, copy));
    TbuRecord other = f.people->CreateRecord();
    f.people->CopyRecordFrom(other, r, false);
    EXPECT_TRUE(f.id->IsNull(other));
    EXPECT_EQ(f.name->AsString(other), QStringLiteral("a"));
    EXPECT_NE(f.people->CompareRecords(r, other, f.people->PKFields()), 0);
    f.people->DestroyRecord(copy);
    f.people->DestroyRecord(other);
}

TEST(DataContainerHelpers, TextToBoolean)
{
    struct Case
    {
        const char16_t *text;
        bool expected;
    } cases[] = {{u"yes", true}, {u"YES", true}, {u"True", true}, {u"да", true}, {u"истина", true},
                 {u"конечно", true}, {u"1", true}, {u"T", true}, {u"0", false}, {u"no", false},
                 {u"", false}, {u"truth", false}};
    for (const Case &c : cases)
        EXPECT_EQ(TextToBoolean(QString::fromUtf16(c.text)), c.expected) << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(BoolToDigitStr(true), QStringLiteral("1"));
    // The handlers use these hooks from start-up.
    EXPECT_TRUE(StrToBoolFunc(QStringLiteral("yes")));
}

TEST(DataContainerHelpers, UniqueNamesAndNullTest)
{
    PeopleFixture f;
    f.people->CreateField(QStringLiteral("field1"), fkData, ftuInteger);
    EXPECT_EQ(UniqueFieldName(f.people, QString()), QStringLiteral("field11"));
    EXPECT_EQ(UniqueFieldName(f.people, QStringLiteral("fresh")), QStringLiteral("fresh"));
    f.db.CreateContainer(QStringLiteral("x_people"), QString());
    f.db.CreateContainer(QStringLiteral("x_people1"), QString());
    EXPECT_EQ(UniqueContainerName(f.people, QStringLiteral("x_"), QString()), QStringLiteral("x_people2"));
    EXPECT_TRUE(SameNameText(QStringLiteral("Abc"), QStringLiteral("aBC")));
    EXPECT_FALSE(SameNameText(QString(), QStringLiteral("x")));

    TbuField *plain = f.dept;
    TbuField *zero = f.people->CreateField(QStringLiteral("z"), fkData, ftuInteger, ffuZeroAsNull);
    EXPECT_TRUE(IsNullForField(plain, QVariant()));
    EXPECT_TRUE(IsNullForField(plain, QString()));
    EXPECT_FALSE(IsNullForField(plain, 0));
    EXPECT_TRUE(IsNullForField(zero, 0));
    EXPECT_TRUE(IsNullForField(zero, false));
    EXPECT_THROW(IsNullForField(plain, QVariant::fromValue(QStringList{})), EConvertError);
    EXPECT_TRUE(DateTimeToVariant(0).isNull());
    EXPECT_EQ(VariantToDateTime(DateTimeToVariant(45000.5)), 45000.5);
}

TEST(DataContainer, ClearFieldsFreesIndexesAndLetsCallersSetsGo)
{
    PeopleFixture f;
    f.AddSome();
    f.people->CreateIndex(QStringLiteral("name"));
    std::unique_ptr<TbuRecordsFilter> filter = f.people->CreateFilter(QStringLiteral("dept"), Vals{10});
    ASSERT_EQ(filter->RecordCount(), 2);
    std::unique_ptr<TbuBookmark> bm = f.people->Records()->GetBookmark(f.people->Records()->At(0));
    ASSERT_TRUE(bm->IsValid());
    f.people->ClearFields();
    EXPECT_FALSE(bm->IsValid());
    EXPECT_EQ(filter->RecordCount(), 0);
    EXPECT_FALSE(filter->Options().testFlag(rsoMaintained));
    EXPECT_EQ(f.people->Records()->NextRecrodSet(), nullptr);
    filter.reset();
    bm.reset();
}

// Lists of records and of their key values, each way.
#include <gtest/gtest.h>

#include "containers/record_utils.h"
#include "container_test_support.h"

using namespace bvxcont;

TEST(RecordUtils, RecordsAndKeyValuesRoundTrip)
{
    PeopleFixture f;
    TbuField *big = f.people->CreateField(QStringLiteral("big"), fkData, ftuInt64);
    f.AddSome();
    const qint64 wide = Q_INT64_C(5000000000); // above 32 bits: must arrive whole
    big->SetAsInt64(f.people->Records()->At(2), wide);

    TbuRecordSet *idx = f.people->CreateIndex(QStringLiteral("name"));
    QList<TbuRecord> recs{f.people->Records()->At(0)}; // cleared first
    RecordSetToList(idx, recs);
    ASSERT_EQ(recs.size(), 4);
    EXPECT_EQ(f.name->AsString(recs[0]), QStringLiteral("Алексеев")); // in the set's order

    TIntList ids{99};
    RecordSetToList(idx, ids, QStringLiteral("ID"));
    EXPECT_EQ(ids, (TIntList{4, 1, 2, 3}));

    TPKIntArray keys;
    RecordsToPKArray(recs, big, keys);
    EXPECT_EQ(keys, (TPKIntArray{0, 0, 0, wide}));

    TIntList values{7};
    RecordsToFieldValues(recs, values, f.people, QStringLiteral("dept"));
    EXPECT_EQ(values, (TIntList{30, 10, 20, 10}));

    // Values without a record are skipped; the order is the values'.
    QList<TbuRecord> back{nullptr};
    FieldValuesToRecords(TIntList{3, 42, 1}, back, f.people, QStringLiteral("id"));
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(f.id->AsInteger(back[0]), 3);
    EXPECT_EQ(f.id->AsInteger(back[1]), 1);
    FieldValuesToRecords(TIntList{wide}, back, f.people, QStringLiteral("big"));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(f.id->AsInteger(back[0]), 3);

    EXPECT_THROW(RecordSetToList(idx, ids, QStringLiteral("no_such")), EFieldNotFound);
    // Two key fields need two values each: an error, not a read past the value.
    EXPECT_ANY_THROW(FieldValuesToRecords(TIntList{1}, back, f.people, QStringLiteral("id;dept")));
}

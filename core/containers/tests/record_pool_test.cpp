#include <gtest/gtest.h>

#include "container_test_support.h"

#include "containers/record_pool.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

using namespace bvxcont;

namespace {

struct Block
{
    quint8 *p;
    int size;
    quint8 mark;
};

void Mark(const Block &B) { std::memset(B.p, B.mark, size_t(B.size)); }

bool Intact(const Block &B)
{
    return std::all_of(B.p, B.p + B.size, [&](quint8 v) { return v == B.mark; });
}

bool AllZero(const quint8 *P, int ASize)
{
    return std::all_of(P, P + ASize, [](quint8 v) { return v == 0; });
}

} // namespace

TEST(RecordPools, AReleasedBlockComesBackZeroFilled)
{
    TbuRecordPools pools;
    quint8 *keep = pools.Allocate(91, 0);
    quint8 *a = pools.Allocate(91, 0);
    EXPECT_TRUE(AllZero(a, 91));
    std::memset(a, 0xAB, 91);
    pools.Release(a);
    quint8 *b = pools.Allocate(91, 0);
    EXPECT_EQ(b, a);
    EXPECT_TRUE(AllZero(b, 91));
    pools.Release(b);
    pools.Release(keep);
}

// A layout that grew leaves records of the old size beside the new ones: each must go back
// to its own pool, or a later block of the larger size would run over its neighbour.
TEST(RecordPools, BlocksOfSeveralSizesGoBackToTheirOwnPools)
{
    TbuRecordPools pools;
    std::mt19937 rng(3);
    std::vector<Block> live;
    quint8 mark = 1;
    auto allocate = [&](int size) {
        Block b{pools.Allocate(size, 0), size, mark++};
        if (mark == 0)
            mark = 1;
        Mark(b);
        live.push_back(b);
    };
    for (int size : {91, 120, 29})
        for (int i = 0; i < 300; ++i)
            allocate(size);
    for (int round = 0; round < 2000; ++round) {
        const size_t i = rng() % live.size();
        ASSERT_TRUE(Intact(live[i])) << "block of " << live[i].size << " bytes overwritten";
        pools.Release(live[i].p);
        live.erase(live.begin() + std::ptrdiff_t(i));
        allocate(std::array{91, 120, 29, 200}[rng() % 4]);
    }
    for (const Block &b : live)
        ASSERT_TRUE(Intact(b)) << "block of " << b.size << " bytes overwritten";
    EXPECT_EQ(pools.LiveRecords(), live.size());
    for (const Block &b : live)
        pools.Release(b.p);
    EXPECT_EQ(pools.LiveRecords(), 0u);
    // Slabs go back with the last record in them.
    EXPECT_EQ(pools.SlabBytes(), 0u);
}

TEST(RecordPools, RecordsCostTheirSizeInEightByteSteps)
{
    TbuRecordPools pools;
    const int n = 20000;
    std::vector<quint8 *> recs;
    for (int i = 0; i < n; ++i)
        recs.push_back(pools.Allocate(91, quint32(n)));
    // 96 bytes a record and one slab's tail at most; a calloc of its own takes a 112-byte chunk.
    EXPECT_LE(pools.SlabBytes(), size_t(n) * 96 + 256 * 1024);
    EXPECT_LT(pools.SlabBytes(), size_t(n) * 112);
    for (quint8 *r : recs)
        pools.Release(r);
}

// A record made before a data field was added keeps its old size; destroying it after records
// of the new layout exist must leave those alone, and records made after it start out null.
TEST(RecordPools, ARecordOfTheOldLayoutOutlivesAFieldAdded)
{
    PeopleFixture f;
    TbuRecord old = f.people->CreateRecord();
    f.name->SetAsString(old, QStringLiteral("старый"));
    // A cell with nothing to finalize: the old record has no room for it.
    TbuField *extra = f.people->CreateField(QStringLiteral("extra"), fkData, ftuInteger);
    for (int i = 1; i <= 50; ++i) {
        TbuRecord r = f.Add(i, QStringLiteral("новый %1").arg(i), i);
        extra->SetAsInteger(r, 1000 + i);
    }
    f.people->DestroyRecord(old);
    EXPECT_EQ(old, nullptr);
    for (int i = 51; i <= 60; ++i) {
        TbuRecord r = f.people->CreateRecord(rimNone);
        EXPECT_TRUE(extra->IsNull(r));
        EXPECT_TRUE(f.name->IsNull(r));
        f.people->DestroyRecord(r);
    }
    int i = 0;
    for (TbuRecord r : *f.people->Records()) {
        ++i;
        EXPECT_EQ(f.name->AsString(r), QStringLiteral("новый %1").arg(i));
        EXPECT_EQ(extra->AsInteger(r), 1000 + i);
    }
    EXPECT_EQ(i, 50);
}

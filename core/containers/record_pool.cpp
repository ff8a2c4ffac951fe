#include "containers/record_pool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A record cut from a slab has no red zone of its own: free blocks and the step's padding are
// poisoned, so that a sanitized build still sees a record overrun or used after its release.
#define BVX_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define BVX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define BVX_POISON(p, n) ((void)(p), (void)(n))
#define BVX_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// Slabs grow with the container up to this; a small container takes a few hundred bytes.
constexpr size_t MaxSlabBytes = 256 * 1024;
constexpr size_t MinSlabRecords = 8;

} // namespace

TbuRecordPools::~TbuRecordPools()
{
    for (auto &p : FPools)
        for (quint8 *s : p->Slabs)
            std::free(s);
}

TbuRecordPools::Pool *TbuRecordPools::PoolFor(size_t ASize)
{
    if (FLast && FLast->Size == ASize)
        return FLast;
    for (auto &p : FPools)
        if (p->Size == ASize)
            return FLast = p.get();
    auto p = std::make_unique<Pool>();
    p->Size = ASize;
    // Eight-byte steps keep the header's owner pointer aligned.
    p->Stride = (std::max(ASize, sizeof(void *)) + 7) & ~size_t(7);
    FPools.push_back(std::move(p));
    return FLast = FPools.back().get();
}

void TbuRecordPools::AddSlab(Pool &APool, quint32 AExpected)
{
    const size_t maxRecords = std::max<size_t>(1, MaxSlabBytes / APool.Stride);
    // Doubling with the records cut so far, or at once to what the container expects to hold.
    size_t n = std::max(MinSlabRecords, APool.Carved);
    if (AExpected > APool.Carved)
        n = std::max(n, size_t(AExpected) - APool.Carved);
    n = std::min(n, maxRecords);
    const size_t bytes = n * APool.Stride;
    auto *slab = static_cast<quint8 *>(std::calloc(1, bytes));
    if (!slab)
        throw std::bad_alloc();
    try {
        APool.Slabs.push_back(slab);
        FSlabOwners.emplace(slab, &APool);
    } catch (...) {
        if (!APool.Slabs.empty() && APool.Slabs.back() == slab)
            APool.Slabs.pop_back();
        std::free(slab);
        throw;
    }
    BVX_POISON(slab, bytes);
    APool.Next = slab;
    APool.End = slab + bytes;
    APool.Carved += n;
    APool.Bytes += bytes;
}

quint8 *TbuRecordPools::Allocate(int ASize, quint32 AExpected)
{
    Pool &p = *PoolFor(size_t(ASize));
    quint8 *rec;
    if (p.FreeList) {
        rec = p.FreeList;
        BVX_UNPOISON(rec, p.Size);
        std::memcpy(&p.FreeList, rec, sizeof p.FreeList);
        std::memset(rec, 0, p.Size);
    } else {
        if (p.Next == p.End)
            AddSlab(p, AExpected);
        // Slabs come zero-filled from calloc.
        rec = p.Next;
        p.Next += p.Stride;
        BVX_UNPOISON(rec, p.Size);
    }
    ++p.Live;
    return rec;
}

TbuRecordPools::Pool *TbuRecordPools::PoolOf(const quint8 *ARecord) const
{
    if (FPools.size() == 1)
        return FPools.front().get();
    auto it = FSlabOwners.upper_bound(ARecord);
    Q_ASSERT(it != FSlabOwners.begin());
    return std::prev(it)->second;
}

void TbuRecordPools::Release(quint8 *ARecord)
{
    Pool *p = PoolOf(ARecord);
    Q_ASSERT(p && p->Live > 0);
    --p->Live;
    if (p->Live > 0) {
        std::memcpy(ARecord, &p->FreeList, sizeof p->FreeList);
        p->FreeList = ARecord;
        BVX_POISON(ARecord, p->Size);
        return;
    }
    // The last record of the pool: its slabs go back, and a pool of a size no longer made goes too.
    FreeSlabs(*p);
    if (p != FLast) {
        auto it = std::find_if(FPools.begin(), FPools.end(), [p](const auto &q) { return q.get() == p; });
        FPools.erase(it);
    }
}

void TbuRecordPools::FreeSlabs(Pool &APool)
{
    for (quint8 *s : APool.Slabs) {
        FSlabOwners.erase(s);
        std::free(s);
    }
    APool.Slabs.clear();
    APool.FreeList = APool.Next = APool.End = nullptr;
    APool.Carved = APool.Bytes = 0;
}

size_t TbuRecordPools::SlabBytes() const
{
    size_t n = 0;
    for (const auto &p : FPools)
        n += p->Bytes;
    return n;
}

size_t TbuRecordPools::LiveRecords() const
{
    size_t n = 0;
    for (const auto &p : FPools)
        n += p->Live;
    return n;
}

#pragma once
// The record memory of one container. A record in a calloc of its own pays the allocator's
// header and rounding (a 91-byte record takes a 112-byte chunk), so records are cut from slabs
// of the container. Records of one size share a pool; a container whose layout grew since its
// first records keeps a pool per size, and a record goes back to the pool it was cut from.
// Like the container, it is used from one thread at a time.

#include <QtGlobal>

#include <map>
#include <memory>
#include <vector>

class TbuRecordPools
{
public:
    TbuRecordPools() = default;
    ~TbuRecordPools();
    TbuRecordPools(const TbuRecordPools &) = delete;
    TbuRecordPools &operator=(const TbuRecordPools &) = delete;

    // A zero-filled block of ASize bytes; AExpected (the container's capacity) sizes the next slab.
    quint8 *Allocate(int ASize, quint32 AExpected);
    // ARecord must have come from Allocate of these pools.
    void Release(quint8 *ARecord);
    // Slab bytes taken and record bytes in use, over every pool.
    size_t SlabBytes() const;
    size_t LiveRecords() const;

private:
    struct Pool
    {
        size_t Size = 0;
        size_t Stride = 0;
        std::vector<quint8 *> Slabs;
        quint8 *FreeList = nullptr;
        quint8 *Next = nullptr;
        quint8 *End = nullptr;
        size_t Carved = 0;
        size_t Live = 0;
        size_t Bytes = 0;
    };
    Pool *PoolFor(size_t ASize);
    Pool *PoolOf(const quint8 *ARecord) const;
    void AddSlab(Pool &APool, quint32 AExpected);
    void FreeSlabs(Pool &APool);

    std::vector<std::unique_ptr<Pool>> FPools;
    Pool *FLast = nullptr;
    // Slab start -> its pool; looked up only while more than one pool exists.
    std::map<const quint8 *, Pool *> FSlabOwners;
};

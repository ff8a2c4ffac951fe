#pragma once
// What the text cells hold in their small-block pool, for the memory figures of the benchmarks:
// the pool keeps freed blocks for later texts, so the heap alone does not show a new container's
// texts once an earlier one was freed.
#include <cstddef>

struct TTextPoolUsage
{
    size_t SlabBytes = 0;   // taken from the heap for slabs, never given back
    size_t InUseBytes = 0;  // in blocks that hold texts now
};

TTextPoolUsage TextPoolUsage();

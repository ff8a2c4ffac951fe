#pragma once
// Whether the reference browser of the program writes the zone schemes through the zones module's
// editor (its start-up registered the writer) or shows them read-only.
#include "containers/data_container.h"
#include "references/reference_frame.h"

namespace bvxtest {

inline bool ZoneSchemesWritable()
{
    TbuDataContainer schemes(nullptr, QStringLiteral("zone_groups"));
    return FindReferenceWriter(&schemes) != nullptr;
}

} // namespace bvxtest

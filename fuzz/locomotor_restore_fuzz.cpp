// Restores an enemy's locomotor (its path, waypoints, capabilities and
// destination) from arbitrary bytes with no simulation or item around it. A
// stream that reads without failure must save to bytes that restore and save
// unchanged; a failed read leaves no path and no waypoints. Whatever was
// restored must step and describe itself without harm.
#include <cstdint>
#include <vector>

#include "ai/locomotor.h"
#include "foundation/string_builder.h"
#include "fuzz/restore_round_trip.h"

namespace {

using restorefuzz::Check;

void Touch(AI::cLocomotor& loco)
{
    cStringBuilder text(64);
    loco.GetDebugString(text);
    loco.GetDestPlatform();
    loco.CanDefinitelyNotGetToPlatform(loco.GetDestPlatform());
    loco.Update();
    loco.PreFrame();
    loco.Reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    restorefuzz::RoundTrip<AI::cLocomotor>(
        std::vector<char>(data, data + size),
        [](AI::cLocomotor& loco) { Check(loco.GetWayPoints().empty() && !loco.GetPath().IsValid()); },
        Touch);
    return 0;
}

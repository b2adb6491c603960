// Restores the strategizer (its AIs, targets and pacing records) from
// arbitrary bytes with no simulation around it. A stream that reads without
// failure must save to bytes that restore and save unchanged; a failed read
// keeps no pacing record. Whatever was restored must step, describe itself
// and answer its bookkeeping questions without harm.
#include <cstdint>
#include <vector>

#include "ai/strategizer.h"
#include "foundation/string_builder.h"
#include "fuzz/restore_round_trip.h"

namespace {

using restorefuzz::Check;

void Touch(AI::cStrategizer& strategizer)
{
    cStringBuilder text(256);
    strategizer.GetDebugString(text);
    for (const auto& [guid, info] : strategizer.GetTargetInfos()) {
        strategizer.GetNumGoonsTargettingTarget(guid);
        // A copy: each call takes its goon out of the list walked.
        const std::vector<uint32_t> goons = info.mTargeting;
        for (uint32_t goon : goons) strategizer.RelinquishGoonTarget(goon, guid);
    }
    strategizer.Update(1.0f / 60.0f);
    // Without a simulation no target's item exists: every one leaves.
    Check(strategizer.GetTargets().empty());
    strategizer.Reset();
    Check(strategizer.GetTargetInfos().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    restorefuzz::RoundTrip<AI::cStrategizer>(
        std::vector<char>(data, data + size),
        [](AI::cStrategizer& strategizer) { Check(strategizer.GetTargetInfos().empty()); },
        Touch);
    return 0;
}

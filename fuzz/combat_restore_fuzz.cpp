// Restores the combat manager (its shots, live and new action regions) from
// arbitrary bytes with no simulation around it. A stream that reads without
// failure must save to bytes that restore and save unchanged; a failed read
// leaves no attacks. Whatever was restored must step and answer its queries
// without harm.
#include <cstdint>
#include <vector>

#include "combat/combat_manager.h"
#include "foundation/string_builder.h"
#include "fuzz/restore_round_trip.h"

namespace {

using restorefuzz::Check;

void Touch(Sim::cCombatManager& manager)
{
    const Vect2 a(0, 0), b(10, 0), c(0, 10);
    for (const auto* list : {&manager.GetActionRegions(), &manager.GetNewActionRegions()})
        for (const auto& region : *list) {
            region->TestTriangle(a, b, c);
            region->TestSegmentSkipPointTest(a, b);
            region->GetAppropriateDamageDesc(0);
            region->CanNullify();
            region->Overlaps(*region);
        }
    for (const auto& shot : manager.GetShots()) {
        shot->TestTriangle(a, b, c);
        shot->GetScoreForTarget(b);
    }
    cStringBuilder text(64);
    manager.GetDebugString(text);
    manager.KillActionRegionsWithOwner(0);
    manager.Update(1.0f / 60.0f);
    manager.PreUpdate();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    restorefuzz::RoundTrip<Sim::cCombatManager>(
        std::vector<char>(data, data + size),
        [](Sim::cCombatManager& manager) {
            Check(manager.GetActionRegions().empty() && manager.GetNewActionRegions().empty() &&
                  manager.GetShots().empty());
        },
        Touch);
    return 0;
}

// Restores the area effect manager (its effects, their members and
// parameters) from arbitrary bytes with no simulation around it. A stream
// that reads without failure must save to bytes that restore and save
// unchanged; a failed read leaves no effects. Whatever was restored must
// step, switch, answer tag queries and describe itself without harm.
#include <cstdint>
#include <vector>

#include "combat/encounters/area_effect.h"
#include "foundation/string_builder.h"
#include "fuzz/restore_round_trip.h"

namespace {

using restorefuzz::Check;

void Touch(Sim::cAreaEffectManager& manager)
{
    std::vector<unsigned> tags;
    std::vector<Vect2> points{Vect2(), Vect2(1e30f, -1e30f)};
    for (const auto& effect : manager.GetEffects()) {
        const Sim::sAreaEffectParams& params = effect->GetParams();
        tags.insert(tags.end(), params.tags.m_tags.begin(), params.tags.m_tags.end());
        points.push_back(params.mLower);
        points.push_back(params.mUpper);
    }
    for (const Vect2& point : points) {
        TagSet found;
        manager.GetTags(point, found);
        for (unsigned tag : found.m_tags) Check(manager.HasTag(point, tag));
    }
    cStringBuilder text(64);
    manager.GetDebugString(text);
    manager.Update(1.0f / 60.0f);
    for (unsigned tag : tags) {
        manager.ToggleAreaEffectsByTag(tag, false);
        manager.ToggleAreaEffectsByTag(tag, true);
    }
    for (unsigned tag : tags) manager.KillAreaEffectsbyTag(tag);
    manager.Update(1.0f / 60.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    restorefuzz::RoundTrip<Sim::cAreaEffectManager>(
        std::vector<char>(data, data + size),
        [](Sim::cAreaEffectManager& manager) { Check(manager.GetEffects().empty()); }, Touch);
    return 0;
}

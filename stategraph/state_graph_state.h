#pragma once

// Placeholder of a character's state-graph state until state graphs are
// built: the item-side interface with the named positions and tags of the
// current state, filled by whoever uses it.

#include <cstdint>
#include <map>
#include <set>

#include "foundation/maths.h"
#include "sim/game_item_services.h"
#include "sim/sim_component.h"

namespace StateGraph {

class cStateGraphState : public Sim::cItemStateGraph {
public:
    static constexpr uint32_t mComponentID = Sim::ComponentID::kStateGraphState;

    explicit cStateGraphState(Sim::cGameItem* owner) : cItemStateGraph(owner) {}

    uint32_t GetHashName() const override { return mComponentID; }
    void Serialize(Serializer&) override {}
    bool HasTag(unsigned tag) const override { return mTags.count(tag) != 0; }
    void GoToState(unsigned) override {}
    void ProcessEvent(unsigned) override {}
    void SetStateGraph(unsigned) override {}
    float GetTimeInState() const override { return 0.0f; }
    bool GetAnimation(uint32_t& anim, int32_t& mode, bool& isOverride) const override
    {
        anim = 0;
        mode = 0;
        isOverride = false;
        return false;
    }
    // The world position of the named position; false when the state has none.
    bool GetNamedPosition(unsigned nameHash, Vect2& out) const override
    {
        const auto it = mNamedPositions.find(nameHash);
        if (it == mNamedPositions.end()) return false;
        out = it->second;
        return true;
    }

    std::map<uint32_t, Vect2> mNamedPositions;
    std::set<uint32_t> mTags;
};

}  // namespace StateGraph

#pragma once

// Steers a homing missile: while active it flies its item without gravity
// toward a target character, turning the velocity by at most the turn rate
// and bringing the speed toward the cruise speed.

#include <cstdint>

#include "foundation/serializer.h"
#include "foundation/value_store.h"
#include "sim/game_item_component.h"
#include "sim/sim_component.h"

namespace Sim {

class cMissileBrain : public cGameItemComponent {
public:
    static constexpr uint32_t mComponentID = ComponentID::kMissileBrain;
    // Largest change of speed, units per second squared.
    static constexpr float kMaxAcceleration = 1920.0f;
    // Enemies farther than this are never chosen as targets.
    static constexpr float kSearchRange = 4000.0f;

    explicit cMissileBrain(cGameItem* owner) : cGameItemComponent(owner) {}

    uint32_t GetHashName() const override { return mComponentID; }
    void Update(float dt) override;
    bool GetValue(unsigned key, cVariant& value) const override;
    bool SetValue(unsigned key, const cVariant& value) override;
    void Serialize(Serializer& s) override;

    bool mActive = false;
    uint32_t mTargetGUID = 0xFFFFFFFFu;
    float mTurnRate = 6.2831855f;  // radians per second
    float mSpeed = 480.0f;         // units per second
};

}  // namespace Sim

#pragma once

#include <cstdint>

#include "sim/game_item_component.h"
#include "sim/sim_component.h"

namespace Sim {

class cPlatform;

// Extra senses of boss characters (meat lying in front, the player charging)
// and a side-to-side oscillation across the boss's platform whose turning
// points come from the simulation's random generator. State graphs read the
// answers and drive the oscillation by value name.
class cDraskBossHelpers : public cGameItemComponent {
public:
    static constexpr uint32_t mComponentID = ComponentID::kDraskBossHelpers;

    explicit cDraskBossHelpers(cGameItem* owner);

    // The faced meat lying on the ground nearest in x, or null.
    cGameItem* GetClosestMeat() const;

    bool GetValue(unsigned key, cVariant& value) const override;
    bool SetValue(unsigned key, const cVariant& value) override;
    void Update(float dt) override;
    void Serialize(Serializer& s) override;
    uint32_t GetHashName() const override { return mComponentID; }

    bool mOscillating = false;
    float mOscillateTarget = 0.0f;
    float mOscillateCenter = 640.0f;
    float mOscillateSpeed = 192.0f;
    float mOscillateWidth = 256.0f;

private:
    // The static platform the owner stands (or last stood) on; null when none.
    const cPlatform* GetPlatform() const;
};

}  // namespace Sim

#pragma once

#include <cstdint>
#include <span>

#include "sim/character_control_values.h"

namespace Sim {

// A number that state-graph data may write by name.
struct sDataConstant {
    const char* mName;
    int32_t mValue;
};
// The controls and control check types by name (CONTROL_JUMP, CHECK_PRESSED,
// ...): a graph writes "controlval = CONTROL_JUMP, checktype = CHECK_PRESSED".
std::span<const sDataConstant> GetControlDataConstants();

// The game's controls and the game logic that rides on them: air steering,
// weapon cycling and the delayed weapon-switch events.
class cDraskCharacterControlValues : public cCharacterControlValues {
public:
    enum eControlVal : uint32_t {
        CONTROL_JUMP = 0,
        CONTROL_BLK1,
        CONTROL_FRWD,
        CONTROL_BACK,
        CONTROL_UP,
        CONTROL_DOWN,
        CONTROL_FULLS,
        CONTROL_MLEN,  // next melee weapon
        CONTROL_MLEP,  // previous melee weapon
        CONTROL_GUNN,  // next gun
        CONTROL_GUNP,  // previous gun
        CONTROL_TANT,
        CONTROL_BLK2,
        CONTROL_MELE,
        CONTROL_GUN,
        CONTROL_SCND,
        CONTROL_THRW,
        CONTROL_FRWD2,
        CONTROL_BACK2,
        CONTROL_UP2,
        CONTROL_DOWN2,
        CONTROL_COUNT
    };

    // What a switch timer reads when no switch happened: long past.
    static constexpr float kNoSwitch = 999999995904.0f;
    // A switch raises its state-graph event this long after it.
    static constexpr float kSwitchEventDelay = 0.25f;

    explicit cDraskCharacterControlValues(cGameItem* owner);

    using cCharacterControlValues::SetControlValue;
    void SetControlValue(eControlVal control, bool down) { cCharacterControlValues::SetControlValue(control, down); }

    void Clear() override;
    void DoGameSpecificUpdate(float dt) override;
    void ReadInput() override;
    const char* GetControlName(uint32_t index) const override;
    void Serialize(Serializer& s) override;

    float GetTimeSinceMeleeSwitch() const { return mTimeSinceMeleeSwitch; }
    float GetTimeSinceRangedSwitch() const { return mTimeSinceRangedSwitch; }

private:
    void UpdateAirControl();
    void UpdateWeaponCycling();
    void UpdateSwitchEvents(float dt);

    float mTimeSinceMeleeSwitch = kNoSwitch;
    float mTimeSinceRangedSwitch = kNoSwitch;
};

}  // namespace Sim

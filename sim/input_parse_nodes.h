#pragma once

// Condition nodes that test a character's controls and sticks.

#include <cstdint>

#include "sim/condition.h"

namespace Sim {

class cCharacterControlValues;

// One game control: held, pressed, released, press and release times, mash rate.
class CharacterControl_ParseNode : public ParseNode<bool, Context> {
public:
    enum eCheck : int32_t {
        CHECK_HELD = 0,
        CHECK_NOT_HELD,
        CHECK_PRESSED,
        CHECK_RELEASED,
        CHECK_TIME_PRESSED,
        CHECK_TIME_RELEASED,
        CHECK_MASH_RATE,
        CHECK_HELD_NOT_RELEASED,
        CHECK_NEVER,
    };

    bool Evaluate(const Context& context) const override;
    bool Load(BinaryReader&) override { return false; }
    bool LoadLua(LuaObject& lua) override;

    uint32_t mControl = 0xFFFFFFFFu;  // names no control
    int32_t mCheckType = 9;
    float mThreshold = 0.0f;
    bool mLessThan = false;
};

// A stick's magnitude level and the arc its angle lies in.
class CheckStick_ParseNode : public ParseNode<bool, Context> {
public:
    static constexpr float kTwoPi = 6.2831855f;

    bool Evaluate(const Context& context) const override;
    bool Load(BinaryReader&) override { return false; }
    bool LoadLua(LuaObject& lua) override;

    int32_t mStick = 0;  // 0 left, 1 right
    int32_t mLowMag = 1;
    int32_t mHighMag = 3;
    float mAngle1 = 0.0f;
    float mAngle2 = kTwoPi;
    bool mIgnoreAngle = false;
    bool mIgnoreMag = false;
    bool mAim = false;
};

// The control values of the context's item, or null.
const cCharacterControlValues* GetControlValues(const Context& context);

}  // namespace Sim

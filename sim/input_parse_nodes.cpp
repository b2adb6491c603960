#include "sim/input_parse_nodes.h"

#include <cmath>

#include "sim/character_control_values.h"
#include "sim/game_item.h"

namespace Sim {

const cCharacterControlValues* GetControlValues(const Context& context)
{
    if (!context.mGameItem) return nullptr;
    return static_cast<const cCharacterControlValues*>(
        context.mGameItem->GetComponent(cCharacterControlValues::mComponentID));
}

bool CharacterControl_ParseNode::LoadLua(LuaObject& lua)
{
    double number;
    if (LuaHelper::ReadNumber(lua, "controlval", number)) LuaHelper::GetValue(lua, "controlval", mControl);
    if (LuaHelper::GetValue(lua, "checktype", mCheckType)) {
        if (static_cast<uint32_t>(mCheckType) > CHECK_NEVER)
            db::Log(db::GAME_ID, "Invalid control check value: %d", mCheckType);
    } else {
        mCheckType = 9;
        db::Log(db::GAME_ID, "Invalid control check value: %d", mCheckType);
    }
    LuaHelper::GetValue(lua, "thresh", mThreshold);
    lua.GetBool("lessthan", mLessThan);
    return true;
}

bool CharacterControl_ParseNode::Evaluate(const Context& context) const
{
    const cCharacterControlValues* controls = GetControlValues(context);
    if (!controls) return false;
    // Strict in both directions: exactly the threshold is never true.
    auto beyond = [this](float value) { return mLessThan ? value < mThreshold : value > mThreshold; };
    switch (mCheckType) {
        case CHECK_HELD:
            return controls->IsHeld(mControl);
        case CHECK_NOT_HELD:
            return !controls->IsHeld(mControl);
        case CHECK_PRESSED:
            return controls->HasBeenPressed(mControl);
        case CHECK_RELEASED:
            return controls->HasBeenReleased(mControl);
        case CHECK_TIME_PRESSED:
            return beyond(controls->GetTimePressed(mControl));
        case CHECK_TIME_RELEASED:
            return beyond(controls->GetTimeReleased(mControl));
        case CHECK_MASH_RATE:
            return beyond(controls->GetControlMashRate(mControl));
        case CHECK_HELD_NOT_RELEASED:
            return controls->IsHeld(mControl) && !controls->HasBeenReleased(mControl);
        default:
            return false;
    }
}

namespace {

// Into [0, 2 pi): the remainder with the quotient truncated toward zero, lifted when negative.
float ReduceAngle(float angle)
{
    float r = std::fmod(angle, CheckStick_ParseNode::kTwoPi);
    if (r < 0.0f) r += CheckStick_ParseNode::kTwoPi;
    return r;
}

}  // namespace

bool CheckStick_ParseNode::LoadLua(LuaObject& lua)
{
    lua.GetBool("ignoreangle", mIgnoreAngle);
    lua.GetBool("ignoremag", mIgnoreMag);
    LuaHelper::GetValue(lua, "angle1", mAngle1);
    LuaHelper::GetValue(lua, "angle2", mAngle2);
    // A default second angle of 2 pi becomes 0, an empty arc.
    mAngle1 = ReduceAngle(mAngle1);
    mAngle2 = ReduceAngle(mAngle2);
    int32_t level;
    if (LuaHelper::GetValue(lua, "lowmag", level) && level >= 0 && level <= 2) mLowMag = level;
    if (LuaHelper::GetValue(lua, "highmag", level) && level >= 0 && level <= 2) mHighMag = level;
    int32_t stick;
    if (LuaHelper::GetValue(lua, "stick", stick) && stick == 1) mStick = 1;
    lua.GetBool("aim", mAim);
    return true;
}

bool CheckStick_ParseNode::Evaluate(const Context& context) const
{
    const cCharacterControlValues* controls = GetControlValues(context);
    if (!controls) return false;
    const Input::StickIdentifier stick = mStick == 1 ? Input::STICK_1 : Input::STICK_0;
    const int32_t level = mAim ? 3 : controls->GetStickMagnitude(stick);
    if (!mIgnoreMag && (level < mLowMag || level > mHighMag)) return false;
    float angle = controls->GetStickAngle(mAim ? Input::STICK_0 : stick);
    if (angle < 0.0f) angle += kTwoPi;
    if (mIgnoreAngle) return true;
    // The arc runs from the first angle toward growing angles; it holds the first and not the second.
    float d = angle - mAngle1;
    if (d < 0.0f) d += kTwoPi;
    float w = mAngle2 - mAngle1;
    if (w < 0.0f) w += kTwoPi;
    return w > d;
}

}  // namespace Sim

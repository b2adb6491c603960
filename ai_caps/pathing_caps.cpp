#include "ai_caps/pathing_caps.h"

#include <cmath>

#include "foundation/lua/lua_object.h"

namespace AI {

namespace {

void ReadNumber(LuaObject& lua, const char* key, float& field)
{
    float value;
    if (LuaHelper::GetValue<float>(lua, key, value)) field = value;
}

bool Near(float a, float b)
{
    return std::fabs(a - b) < 1e-6f;
}

}  // namespace

void sPathingCaps::LoadFromLua(LuaObject& lua)
{
    lua.GetBool("canjump", mCanJump);
    ReadNumber(lua, "jumpspeed", mJumpSpeed);
    ReadNumber(lua, "jumpangle", mJumpAngle);
    lua.GetBool("candoublejump", mCanDoubleJump);
    ReadNumber(lua, "doublejumpspeed", mDoubleJumpSpeed);
    ReadNumber(lua, "doublejumpangle", mDoubleJumpAngle);
    ReadNumber(lua, "hopheight", mMaxHopUpHeight);
    ReadNumber(lua, "fallheight", mMaxFallDownHeight);
    lua.GetBool("canwallclimb", mCanWallClimb);
    lua.GetBool("canwallslide", mCanWallSlide);
    lua.GetBool("canwalljump", mCanWallJump);
    ReadNumber(lua, "walljumpspeed", mWallJumpSpeed);
    ReadNumber(lua, "walljumpangle", mWallJumpAngle);
    ReadNumber(lua, "aircontrolvelocity", mAirControlVelocity);
    lua.GetBool("canjumpdown", mCanJumpDownThroughOneWayPlatform);
    mJumpID = kNoJumpID;
}

float sPathingCaps::GetMaxJumpHeight() const
{
    const float single = mCanJump ? mJumpSpeed * mJumpSpeed / (kTwiceGravity * mGravityMult) : 0.0f;
    const float second = mCanDoubleJump ? mDoubleJumpSpeed * mDoubleJumpSpeed / (kTwiceGravity * mGravityMult) : 0.0f;
    return single + second;
}

bool sPathingCaps::IsSameJumper(const sPathingCaps& o) const
{
    return mCanJump == o.mCanJump && mCanDoubleJump == o.mCanDoubleJump &&
           Near(mAirControlVelocity, o.mAirControlVelocity) && Near(mGravityMult, o.mGravityMult) &&
           Near(mJumpSpeed, o.mJumpSpeed) && Near(mJumpAngle, o.mJumpAngle) &&
           Near(mDoubleJumpAngle, o.mDoubleJumpAngle) && Near(mDoubleJumpSpeed, o.mDoubleJumpSpeed);
}

unsigned sPathingCaps::GetJumpID(cJumpRegistry& registry) const
{
    if (mJumpID == kNoJumpID) mJumpID = registry.GetJumpID(*this);
    return mJumpID;
}

void sPathingCaps::Serialize(Serializer& s)
{
    s.PushMeta("pathingcaps");
    s.Serialize(mGravityMult, "mGravityMult");
    s.Serialize(mCollisionRadius, "mCollisionRadius");
    s.Serialize(mCanJump, "mCanJump");
    s.Serialize(mJumpSpeed, "mJumpSpeed");
    s.Serialize(mJumpAngle, "mJumpAngle");
    s.Serialize(mCanDoubleJump, "mCanDoubleJump");
    s.Serialize(mDoubleJumpSpeed, "mDoubleJumpSpeed");
    s.Serialize(mDoubleJumpAngle, "mDoubleJumpAngle");
    s.Serialize(mMaxHopUpHeight, "mMaxHopUpHeight");
    s.Serialize(mMaxFallDownHeight, "mMaxFallDownHeight");
    s.Serialize(mCanWallClimb, "mCanWallClimb");
    s.Serialize(mCanWallSlide, "mCanWallSlide");
    s.Serialize(mCanWallJump, "mCanWallJump");
    s.Serialize(mWallJumpSpeed, "mWallJumpSpeed");
    s.Serialize(mWallJumpAngle, "mWallJumpAngle");
    s.Serialize(mAirControlVelocity, "mAirControlVelocity");
    s.Serialize(mCanJumpDownThroughOneWayPlatform, "mCanJumpDownThroughOneWayPlatform");
    uint32_t id = mJumpID;
    s.Serialize(id, "mJumpID");
    mJumpID = id;
    s.PopMeta();
}

}  // namespace AI

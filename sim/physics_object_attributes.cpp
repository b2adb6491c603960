#include "sim/physics_object_attributes.h"

#include "foundation/lua/lua_object.h"

namespace Sim {

void sPhysicsObjectAttributes::LoadFromLua(LuaObject& lua)
{
    if (!lua.PushTable("Physics")) return;
    lua.GetVector2("ShimmyOffset", mShimmyOffset.x, mShimmyOffset.y);
    lua.GetBool("CanShimmy", mCanShimmy);
    lua.GetBool("CanPoleGrab", mCanPoleGrab);
    lua.GetVector2("PoleGrabOffset", mPoleGrabOffset.x, mPoleGrabOffset.y);
    lua.GetVector2("PoleClimbOffset", mPoleClimbOffset.x, mPoleClimbOffset.y);
    lua.GetVector2("PoleGrabMPOffset", mPoleGrabMPOffset.x, mPoleGrabMPOffset.y);
    LuaHelper::GetValue(lua, "PoleGrabRadius", mPoleGrabRadius);
    LuaHelper::GetValue(lua, "Radius", mRadius);
    LuaHelper::GetValue(lua, "GroundFriction", mGroundFriction);
    LuaHelper::GetValue(lua, "GravityMultiplier", mGravityMultiplier);
    LuaHelper::GetValue(lua, "LedgeHangDist", mLedgeHangDist);
    LuaHelper::GetValue(lua, "BounceSpeedThresh", mBounceSpeedThresh);
    LuaHelper::GetValue(lua, "GroundBouncePercent", mGroundBouncePercent);
    LuaHelper::GetValue(lua, "WallBouncePercent", mWallBouncePercent);
    LuaHelper::GetValue(lua, "GroundBounceLateralPercent", mGroundBounceLateralPercent);
    LuaHelper::GetValue(lua, "CollisionHeight", mCollisionHeight);
    lua.GetBool("IgnoreBounds", mIgnoreBounds);
    lua.GetBool("Fixed", mFixed);
    lua.PopTable();
}

}  // namespace Sim

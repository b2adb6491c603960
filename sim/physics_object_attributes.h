#pragma once

// The per-type tuning of a physics object: the "Physics" table of an item's
// attribute file. It lives with the attribute record, which the simulation
// owns; the physics object reads it through its owner.

#include "foundation/maths.h"

class LuaObject;

namespace Sim {

struct sPhysicsObjectAttributes {
    // Reads the "Physics" table of the attribute table that is current, if
    // any; a key that is missing or of the wrong type keeps its default.
    void LoadFromLua(LuaObject& lua);

    Vect2 mPoleGrabMPOffset;
    bool mCanShimmy = false;
    Vect2 mShimmyOffset;
    bool mCanPoleGrab = false;
    Vect2 mPoleGrabOffset;
    // 0 keeps an item without the key off poles.
    float mPoleGrabRadius = 0.0f;
    Vect2 mPoleClimbOffset;
    bool mFixed = false;
    bool mIgnoreBounds = false;
    float mRadius = 1.0f;
    float mGroundFriction = 1.0f;
    float mGravityMultiplier = 1.0f;
    float mLedgeHangDist = 0.0f;
    float mBounceSpeedThresh = 1152.0f;
    float mGroundBouncePercent = 0.1f;
    float mWallBouncePercent = 0.5f;
    float mGroundBounceLateralPercent = 1.0f;
    float mCollisionHeight = 0.0f;
};

}  // namespace Sim

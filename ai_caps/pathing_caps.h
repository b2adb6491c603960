#pragma once

#include <cstdint>

#include "foundation/serializer.h"

class LuaObject;

namespace AI {

struct sPathingCaps;

// Hands out jump ids: one per distinct jumper, dense from 0 in order of first
// appearance. The pathfinder is the one registry; it lives above the
// simulation, so capability sets reach it through this face.
class cJumpRegistry {
public:
    virtual ~cJumpRegistry() = default;
    virtual unsigned GetJumpID(const sPathingCaps& caps) = 0;
};

// How an AI type moves between platforms. Sets that jump alike share a jump
// id, under which their jump transitions are computed once.
struct sPathingCaps : public cSerializerAble {
    static constexpr unsigned kNoJumpID = 0xFFFFFFFFu;
    // Twice the jump gravity 941.76.
    static constexpr float kTwiceGravity = 1883.52f;

    float mMaxFallDownHeight = 0.0f;
    float mMaxHopUpHeight = 0.0f;
    float mGravityMult = 1.0f;
    float mCollisionRadius = 32.0f;
    bool mCanJump = false;
    float mJumpSpeed = 0.0f;
    float mJumpAngle = 0.0f;
    bool mCanDoubleJump = false;
    float mDoubleJumpSpeed = 0.0f;
    float mDoubleJumpAngle = 0.0f;
    bool mCanWallClimb = false;
    bool mCanWallSlide = false;
    bool mCanWallJump = false;
    float mWallJumpSpeed = 0.0f;
    float mWallJumpAngle = 0.0f;
    float mAirControlVelocity = 0.0f;
    bool mCanJumpDownThroughOneWayPlatform = false;
    // Cached on first use; reset whenever the set is loaded again.
    mutable uint32_t mJumpID = kNoJumpID;

    // Reads the keys of the current table (an item's "Pathfinder" table).
    void LoadFromLua(LuaObject& lua);
    float GetMaxJumpHeight() const;
    bool IsSameJumper(const sPathingCaps& other) const;
    unsigned GetJumpID(cJumpRegistry& registry) const;
    void Serialize(Serializer& s) override;

    // Bytes of one serialised set.
    static constexpr size_t kSerializedSize = 54;
};

}  // namespace AI

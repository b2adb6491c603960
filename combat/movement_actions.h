#pragma once

// Actions that move items past what ordinary physics would do: a pounce
// aimed at an enemy, a drop through a one-way platform, landing on an enemy
// to grab it, scripted speeds, teleports, pins and paths, and changes to the
// simulation's bounds and to an item's owner, positioning and depth.

#include <cstdint>

#include "combat/physics/physics_path.h"
#include "foundation/maths.h"
#include "stategraph/sim_action.h"

class LuaObject;

namespace Sim {

class cGameItem;
class LevelResourceTracker;

// "targetedjump": jumps at the best enemy ahead, or along the default arc.
class cTargetedJumpAction : public SimAction {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Line of sight to a candidate is tested this far above both positions.
    static constexpr float kSightHeight = 192.0f;

    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;
    // True with the target's GUID and the launch velocity when a pounce was
    // found; false with no target and a zero velocity otherwise.
    bool CalculatePounce(cGameItem* actor, unsigned int& target, Vect2& velocity) const;

    float mDefaultAngle = 0.0f;  // radians, 0 straight ahead, positive upwards
    float mDefaultSpeed = 0.0f;
    float mMaxHeight = 384.0f;  // apex above the start
    bool mPredict = false;
    float mMinSpeed = 576.0f;
    float mMaxSpeed = 1728.0f;
};

// "jumpdown": drops through the one-way platform stood on.
class cJumpDownAction : public SimAction {
public:
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;
};

// "landonenemy": lands on the enemy below while falling and grabs it.
class cLandOnEnemyAction : public SimAction {
public:
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    uint32_t mEvent = 0;  // sent to the enemy grabbed
};

// "setspeed": one of several ways of setting how fast the item goes.
class cSetSpeedAction : public SimAction {
public:
    enum eMode : int32_t {
        MODE_NONE = 0,
        MODE_AIJUMP = 1,
        MODE_AIRVELOCITY = 2,
        MODE_GROUNDSPEED = 3,
        MODE_KNOCKBACK = 4,
        MODE_SHIMMYVELOCITY = 5,
        MODE_MULTIPLY = 6,
    };

    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    Vect2 mVector;
    float mSpeed = 0.0f;
    float mMultiplier = 1.0f;
    float mNoise = 0.0f;
    eMode mMode = MODE_NONE;
    bool mAbsoluteX = false;
    bool mAbsoluteY = false;
};

// "teleport": moves the item to a point and warps the cameras after it.
class cTeleportAction : public SimAction {
public:
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    Vect2 mTarget;
    bool mPlaceOnGround = true;
};

// "pin": holds the item at a named position of its state, or lets it go.
class cPinAction : public SimAction {
public:
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    uint32_t mBone = 0;
    bool mUnpin = false;
};

// "setpath": sends the item along a scripted path.
class cSetPhysicsPathAction : public SimAction {
public:
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    cPhysicsPath mPath;
};

// "setonground": puts the item on the ground below it.
class cSetOnGroundAction : public SimAction {
public:
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;
};

// "setbounds": narrows the simulation's bounds, or resets them.
class cSetBoundsAction : public SimAction {
public:
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    bool mReset = false;
    Vect2 mP1;
    Vect2 mP2;
};

// "reparent": the item's last attacker becomes its owner.
class cReParentAction : public SimAction {
public:
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;
};

// "changepositioning": behind, in front of or among the other items.
class cChangePositioningAction : public SimAction {
public:
    enum eOperation : int32_t { OP_BEHIND = 0, OP_FRONT = 1, OP_MAIN = 2, OP_NONE = 3 };

    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    eOperation mOperation = OP_NONE;
};

// "depthaction": sets the item's drawing depth, or restores its spawn depth.
class cDepthAction : public SimAction {
public:
    enum eOperation : int32_t { OP_RESTORE = 0, OP_SET = 1, OP_NONE = 2 };

    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    eOperation mOperation = OP_NONE;
    int32_t mDepth = 0;
};

}  // namespace Sim

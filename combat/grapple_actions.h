#pragma once

// How a state graph drives grapples: ending one, turning the tables on the
// grappler, grabbing the last attacker, sending the partner an event or into a
// state, hitting the partner and moving onto the grapplee.

#include <cstdint>

#include "combat/damage_description.h"
#include "stategraph/actions_event.h"
#include "stategraph/sim_action.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;

// "endgrapple": the actor frees itself from its grappler.
class cEndGrappleAction : public SimAction {
public:
    explicit cEndGrappleAction(bool setOnGround) : mSetOnGround(setOnGround) {}
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    bool mSetOnGround;
};

// "stealgrapple": the held actor grapples its former grappler.
class cStealGrappleAction : public SimAction {
public:
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    bool mSetOnGround = true;
    uint32_t mBone = 0;
    uint32_t mSlot = 0;
    uint32_t mEvent = 0;
};

// "sendgrappleevent": an event to the grappler (slot -1) or to a grapplee.
class cSendGrappleEventAction : public SimAction {
public:
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    int32_t mSlot = -1;
    uint32_t mEvent = 0;
};

// "grapplelastattacker": grabs whoever hit or was blocked last, when within
// the horizontal distance band (both ends excluded).
class cGrappleLastHitter : public SimAction {
public:
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    uint32_t mBone = 0;
    uint32_t mEvent = 0;
    uint32_t mSlot = 0;
    float mMinDist = 0.0f;
    float mMaxDist = 0.0f;
};

// "sendgrapplepartnertostate": a "gotostate" done by the partner.
class cGrappleSendPartnerToState : public cGoToStateAction {
public:
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    uint32_t mSlot = 0;
    bool mToGrappler = false;
};

// "hitgrapplepartner": hits the grappler (slot -1) or a grapplee.
class cHitGrapplePartnerAction : public SimAction {
public:
    cHitGrapplePartnerAction(const sDamageDescription& damage, int32_t slot, uint32_t event)
        : mDamage(damage), mSlot(slot), mEvent(event)
    {
    }
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    sDamageDescription mDamage;
    int32_t mSlot;
    uint32_t mEvent;
};

// "matchgrappleepos": moves the actor onto its grapplee, in the air or on the ground.
class cMatchGrappleePosAction : public SimAction {
public:
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    int32_t mSlot = 0;
};

}  // namespace Sim

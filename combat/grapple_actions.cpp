#include "combat/grapple_actions.h"

#include <cmath>

#include "combat/combat_interface.h"
#include "combat/grapple_interface.h"
#include "combat/physics/physics_object.h"
#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "sim/game_item.h"

namespace Sim {

namespace {

cGrappleInterface* GrappleOf(const cGameItem* item)
{
    return item ? dynamic_cast<cGrappleInterface*>(item->GetGrappleInterface()) : nullptr;
}

cGrappleInterface* ActorGrapple(const Context& context)
{
    return GrappleOf(context.mGameItem);
}

}  // namespace

// --- endgrapple ---------------------------------------------------------------

SimAction* cEndGrappleAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    bool setOnGround = true;
    lua.GetBool("setonground", setOnGround);
    return new cEndGrappleAction(setOnGround);
}

void cEndGrappleAction::Do(const Context& context) const
{
    if (cGrappleInterface* grapple = ActorGrapple(context)) grapple->UnGrapple(mSetOnGround);
}

// --- stealgrapple -------------------------------------------------------------

SimAction* cStealGrappleAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cStealGrappleAction;
    lua.GetBool("setonground", action->mSetOnGround);
    LuaHelper::GetHashI(lua, "bone", action->mBone);
    LuaHelper::GetValue(lua, "slot", action->mSlot);
    LuaHelper::GetHashI(lua, "event", action->mEvent);
    return action;
}

void cStealGrappleAction::Do(const Context& context) const
{
    if (cGrappleInterface* grapple = ActorGrapple(context)) grapple->StealGrapple(mSetOnGround, mSlot, mBone, mEvent);
}

// --- sendgrappleevent ---------------------------------------------------------

SimAction* cSendGrappleEventAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cSendGrappleEventAction;
    LuaHelper::GetValue(lua, "slot", action->mSlot);
    LuaHelper::GetHashI(lua, "event", action->mEvent);
    return action;
}

void cSendGrappleEventAction::Do(const Context& context) const
{
    const cGrappleInterface* grapple = ActorGrapple(context);
    if (!grapple) return;
    const cGameItem* receiver = mSlot == -1 ? grapple->GetGrappler() : grapple->GetGrapplee(unsigned(mSlot));
    if (cItemStateGraph* graph = receiver ? receiver->GetStateGraph() : nullptr) graph->ProcessEvent(mEvent);
}

// --- grapplelastattacker ------------------------------------------------------

SimAction* cGrappleLastHitter::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cGrappleLastHitter;
    LuaHelper::GetHashI(lua, "bone", action->mBone);
    LuaHelper::GetHashI(lua, "event", action->mEvent);
    LuaHelper::GetValue(lua, "slot", action->mSlot);
    LuaHelper::GetValue(lua, "mindist", action->mMinDist);
    LuaHelper::GetValue(lua, "maxdist", action->mMaxDist);
    return action;
}

void cGrappleLastHitter::Do(const Context& context) const
{
    cGameItem* actor = context.mGameItem;
    cGrappleInterface* grapple = ActorGrapple(context);
    const auto* combat = actor ? dynamic_cast<const cCombatInterface*>(actor->GetCombatInterface()) : nullptr;
    if (!grapple || !combat) return;
    cGameItem* attacker = actor->FindItem(combat->mLastAttackerHitGUID);
    cGameItem* blocked = actor->FindItem(combat->mLastBlockedAttackerGUID);
    cGameItem* target = nullptr;
    if (!attacker)
        target = blocked;
    else if (!blocked)
        target = attacker;
    else
        target = combat->GetTimeSinceLastBlock() > combat->GetTimeSinceLastTimeAttacked() ? attacker : blocked;
    if (!target) return;
    const cItemPhysics* theirs = target->GetPhysicsObject();
    const cItemPhysics* mine = actor->GetPhysicsObject();
    if (!theirs || !mine) return;
    const float d = std::fabs(theirs->mPosition.x - mine->mPosition.x);
    if (!(mMinDist < d && d < mMaxDist)) return;
    if (!GrappleOf(target)) return;
    grapple->StartGrapple(mSlot, target->GetGUID(), mBone, mEvent, true);
}

// --- sendgrapplepartnertostate ------------------------------------------------

SimAction* cGrappleSendPartnerToState::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cGrappleSendPartnerToState;
    LuaHelper::GetValue(lua, "source_file_line", action->mSourceLine);
    lua.GetStringHash("source_file", action->mSourceFile);
    lua.GetStringHash("state", action->mState);
    LuaHelper::GetValue(lua, "slot", action->mSlot);
    lua.GetBool("tograppler", action->mToGrappler);
    return action;
}

void cGrappleSendPartnerToState::Do(const Context& context) const
{
    const cGrappleInterface* grapple = ActorGrapple(context);
    if (!grapple) return;
    if (cGameItem* partner = mToGrappler ? grapple->GetGrappler() : grapple->GetGrapplee(mSlot))
        cGoToStateAction::Do(Context(*partner));
}

// --- hitgrapplepartner --------------------------------------------------------

SimAction* cHitGrapplePartnerAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    sDamageDescription damage;
    ParseDamageTable(lua, damage, "damage");
    int32_t slot = -1;
    LuaHelper::GetValue(lua, "slot", slot);
    uint32_t event = 0;
    LuaHelper::GetHashI(lua, "event", event);
    return new cHitGrapplePartnerAction(damage, slot, event);
}

void cHitGrapplePartnerAction::Do(const Context& context) const
{
    cGrappleInterface* grapple = ActorGrapple(context);
    if (!grapple) return;
    if (mSlot == -1)
        grapple->HitGrappler(mDamage, mEvent);
    else
        grapple->HitGrapplee(unsigned(mSlot), mDamage, mEvent);
}

// --- matchgrappleepos ---------------------------------------------------------

SimAction* cMatchGrappleePosAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cMatchGrappleePosAction;
    LuaHelper::GetValue(lua, "slot", action->mSlot);
    return action;
}

void cMatchGrappleePosAction::Do(const Context& context) const
{
    const cGrappleInterface* grapple = ActorGrapple(context);
    if (!grapple) return;
    const cGameItem* grapplee = grapple->GetGrapplee(unsigned(mSlot));
    const cItemPhysics* theirs = grapplee ? grapplee->GetPhysicsObject() : nullptr;
    cItemPhysics* mine = context.mGameItem->GetPhysicsObject();
    if (!theirs || !mine) return;
    if (theirs->mCollisionStatus == COLLISION_AIR) {
        mine->Teleport(theirs->mPosition, false);
        mine->SetVelocity(Vect2(0.0f, 0.0f));
    } else if (theirs->mCollisionStatus == COLLISION_GROUND) {
        mine->SetOnGround(theirs->mPosition);
        mine->SetProjectionSpeed(0.0f);
    }
}

}  // namespace Sim

#include "combat/attack_actions.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "combat/combat_interface.h"
#include "combat/combat_manager.h"
#include "combat/physics/physics_object.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

bool EqualsNoCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && b[i] == '\0';
}

cCombatManager* CombatManagerOf(const Context& context)
{
    cSimulation* sim = context.mGameItem ? context.mGameItem->GetSimulation() : nullptr;
    return sim ? sim->GetComponent<cCombatManager>() : nullptr;
}

// The "nth" list: per entry a "hit" count and a "damage" table; a later
// entry of the same count replaces an earlier one.
void ReadNthHitDamage(LuaObject& lua, std::map<uint32_t, sDamageDescription>& out)
{
    if (!lua.PushTable("nth")) return;
    if (lua.PushIterator()) {
        do {
            if (lua.GetCurrentType() != LuaObject::TYPE_TABLE) {
                db::Log(db::GAME_ID, "expected table while parsing nth");
                continue;
            }
            double hit = 0.0;
            if (!lua.GetNumber("hit", hit)) continue;
            sDamageDescription description;
            if (!ParseDamageTable(lua, description, "damage")) continue;
            uint32_t key = 0;
            LuaHelper::GetValue(lua, "hit", key);
            out[key] = description;
        } while (lua.IterNext());
        lua.PopIterator();
    }
    lua.PopTable();
}

}  // namespace

// --- spawnAR ------------------------------------------------------------------

void cSpawnActionRegionAction::ReadParameters(LuaObject& lua, sActionRegionParameters& p)
{
    LuaHelper::GetValue(lua, "offset", p.mOffset);
    LuaHelper::GetValue(lua, "size", p.mDimensions);
    LuaHelper::GetValue(lua, "movement", p.mMovement);
    LuaHelper::GetValue(lua, "finalsize", p.mDimensions2);
    LuaHelper::GetValue(lua, "movementtime", p.mMovementTime);
    LuaHelper::GetValue(lua, "movementdelay", p.mMovementDelay);
    LuaHelper::GetValue(lua, "lifespan", p.mLifeSpan);
    lua.GetBool("canhitownteam", p.mCanHitOwnTeam);
    lua.GetBool("canhitotherteam", p.mCanHitOtherTeam);
    lua.GetBool("follow", p.mFollowOwner);
    lua.GetBool("grapple", p.mStartsGrapple);
    lua.GetBool("reversegrapple", p.mStartsGrappled);
    lua.GetBool("flip", p.mFlip);
    lua.GetBool("nofacing", p.mNoFacing);
    lua.GetBool("setdistance", p.mSetDistance);
    LuaHelper::GetValue(lua, "targetdistance", p.mTargetDistance);
    LuaHelper::GetValue(lua, "targetdistancetime", p.mTargetDistanceTime);
    // Integer fields keep the low bits of the truncated number.
    LuaHelper::GetValue(lua, "fullhits", p.mFullHits);
    LuaHelper::GetValue(lua, "reducedhits", p.mReducedHits);
    LuaHelper::GetValue(lua, "grappleslot", p.mGrappleSlot);
    LuaHelper::GetValue(lua, "maxhitspervictim", p.mMaxHitsPerVictim);
    LuaHelper::GetValue(lua, "hitperiod", p.mHitPeriod);
    lua.GetBool("ignoreinair", p.mIgnoreInAir);
    ReadNthHitDamage(lua, p.mNthHitDamage);
    p.mGrappleBone = Util::HashI("grapple_0");
    p.mGrappleEvent = Util::HashI("grappled");
    LuaHelper::GetHashI(lua, "grapplebone", p.mGrappleBone);
    LuaHelper::GetHashI(lua, "grappleevent", p.mGrappleEvent);
    ParseDamageTable(lua, p.mFullDamage, "fulldamage");
    ParseDamageTable(lua, p.mReducedDamage, "reduceddamage");
    bool behind = false;
    bool inFront = false;
    lua.GetBool("movebehind", behind);
    lua.GetBool("moveinfront", inFront);
    if (behind)
        p.mLayerOverride = 1;
    else if (inFront)
        p.mLayerOverride = 2;
}

SimAction* cSpawnActionRegionAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    sActionRegionParameters params;
    ReadParameters(lua, params);
    return new cSpawnActionRegionAction(params);
}

void cSpawnActionRegionAction::Do(const Context& context) const
{
    cGameItem* item = context.mGameItem;
    cCombatManager* combat = CombatManagerOf(context);
    if (!item || !combat) return;
    combat->AddActionRegion(item, mParams, item->IsFacingRight());
}

// --- spawnShot ----------------------------------------------------------------

void cSpawnShotAction::ReadParameters(LuaObject& lua, sShotParams& p)
{
    LuaHelper::GetHashI(lua, "bodypart", p.mBodyPartHash);
    LuaHelper::GetValue(lua, "offset", p.mOffset);
    lua.GetBool("canhitownteam", p.mCanHitOwnTeam);
    LuaHelper::GetValue(lua, "totalhits", p.mTotalHits);
    LuaHelper::GetValue(lua, "basewidth", p.mBaseWidth);
    LuaHelper::GetValue(lua, "range", p.mMaxRange);
    LuaHelper::GetValue(lua, "angle", p.mAngle);
    LuaHelper::GetValue(lua, "spread", p.mSpread);
    ParseDamageTable(lua, p.mDamage, "damage");
}

SimAction* cSpawnShotAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    sShotParams params;
    ReadParameters(lua, params);
    return new cSpawnShotAction(params);
}

void cSpawnShotAction::Do(const Context& context) const
{
    cGameItem* item = context.mGameItem;
    cCombatManager* combat = CombatManagerOf(context);
    if (!item || !combat) return;
    combat->AddShot(item->GetGUID(), mParams);
}

// --- globalattack -------------------------------------------------------------

SimAction* cGlobalAttackAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cGlobalAttackAction();
    std::string text;
    if (lua.GetString("target", text)) {
        if (EqualsNoCase(text, "otherteam"))
            action->mTarget = TARGET_OTHERTEAM;
        else if (EqualsNoCase(text, "everyone"))
            action->mTarget = TARGET_EVERYONE;
        else if (EqualsNoCase(text, "players"))
            action->mTarget = TARGET_PLAYERS;
    }
    if (lua.GetString("attacktype", text) && EqualsNoCase(text, "knockoffwalls"))
        action->mAttackType = ATTACK_KNOCKOFFWALLS;
    if (lua.GetString("event", action->mEventName)) action->mEvent = Util::HashI(action->mEventName.c_str());
    return action;
}

void cGlobalAttackAction::Do(const Context& context) const
{
    cGameItem* actor = context.mGameItem;
    cSimulation* sim = actor ? actor->GetSimulation() : nullptr;
    cGameItemManager* items = sim ? sim->GetGameItemManager() : nullptr;
    if (!items || mTarget == TARGET_NOBODY || mAttackType != ATTACK_KNOCKOFFWALLS) return;

    // The events may spawn or remove items: walk the GUIDs as they were.
    std::vector<uint32_t> guids;
    for (const auto& item : items->GetActiveList())
        if (item && item.get() != actor) guids.push_back(item->GetGUID());
    for (uint32_t guid : guids) {
        cGameItem* item = items->GetGameItemByGUID(guid);
        if (!item || !item->mActivated) continue;
        bool qualifies = false;
        switch (mTarget) {
            case TARGET_OTHERTEAM: qualifies = item->mTeam != actor->mTeam; break;
            case TARGET_EVERYONE: qualifies = true; break;
            case TARGET_PLAYERS: qualifies = item->IsHumanControlled(); break;
            default: break;
        }
        if (!qualifies) continue;
        auto* body = dynamic_cast<cPhysicsObject*>(item->GetPhysicsObject());
        if (!body || (body->mCollisionStatus != COLLISION_WALL && body->mCollisionStatus != COLLISION_LEDGE))
            continue;
        body->KnockOffWall();
        item->ProcessEvent(mEvent);
    }
}

// --- signalattack -------------------------------------------------------------

SimAction* cSignalAttackAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cSignalAttackAction();
    lua.GetBool("shot", action->mShot);
    return action;
}

void cSignalAttackAction::Do(const Context& context) const
{
    cGameItem* actor = context.mGameItem;
    cItemBrain* brain = actor ? actor->GetBrain() : nullptr;
    cSimulation* sim = actor ? actor->GetSimulation() : nullptr;
    cSimEventManager* events = sim ? sim->GetEventManager() : nullptr;
    if (!brain || !events) return;
    const cItemPhysics* body = actor->GetPhysicsObject();
    const Vect2 position = body ? body->mPosition : actor->GetPosition();
    events->AddEvent(cAttackEvent(sim, actor->GetGUID(), brain->GetTarget(), position, mShot));
}

// --- vulnerabilityaction ------------------------------------------------------

cVulnerabilityListAction::cVulnerabilityListAction(eAction action, const char* tag, bool invulnerable)
    : mTag(Util::HashI(tag ? tag : "")), mAction(action), mInvulnerable(invulnerable)
{
}

SimAction* cVulnerabilityListAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    std::string tag;
    lua.GetString("tag", tag);
    eAction operation = ACTION_NONE;
    std::string text;
    if (lua.GetString("action", text)) {
        if (EqualsNoCase(text, "clear"))
            operation = ACTION_CLEAR;
        else if (EqualsNoCase(text, "add"))
            operation = ACTION_ADD;
        else if (EqualsNoCase(text, "remove"))
            operation = ACTION_REMOVE;
    }
    bool invulnerable = false;
    lua.GetBool("invulnerable", invulnerable);
    return new cVulnerabilityListAction(operation, tag.c_str(), invulnerable);
}

void cVulnerabilityListAction::Do(const Context& context) const
{
    cGameItem* item = context.mGameItem;
    auto* combat = item ? dynamic_cast<cCombatInterface*>(item->GetCombatInterface()) : nullptr;
    if (!combat) return;
    std::vector<uint32_t>& tags = (mInvulnerable ? combat->mInvulnerabilityList : combat->mVulnerabilityList).m_tags;
    switch (mAction) {
        case ACTION_ADD:
            if (std::find(tags.begin(), tags.end(), mTag) == tags.end()) tags.push_back(mTag);
            break;
        case ACTION_REMOVE: tags.erase(std::remove(tags.begin(), tags.end(), mTag), tags.end()); break;
        case ACTION_CLEAR: tags.clear(); break;
        default: break;
    }
}

}  // namespace Sim

#include "combat/movement_actions.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "combat/combat_interface.h"
#include "combat/physics/physics_object.h"
#include "foundation/geometry/jump_solvers.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "foundation/timer.h"
#include "level/collision_segment.h"
#include "level/map_collision.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/game_item_manager.h"
#include "sim/game_item_query_cache.h"
#include "sim/physics_object_attributes.h"
#include "sim/sim_event.h"
#include "sim/simulation.h"
#include "stategraph/camera_events.h"

namespace Sim {

namespace {

constexpr uint32_t kPouncingTag = Util::HashI("pouncing");
constexpr uint32_t kNoPounceTag = Util::HashI("nopounce");
constexpr uint32_t kMovementActionsNoGrappleTag = Util::HashI("nograpple");
constexpr uint32_t kMovementActionsCancelGrappleEvent = Util::HashI("cancelgrapple");
constexpr uint32_t kMovementActionsAttemptedGrappleEvent = Util::HashI("attemptedgrapple");
constexpr uint32_t kFirstGrapple = Util::HashI("grapple_0");

const sPhysicsObjectAttributes& PhysicsAttributesOf(const cGameItem& item)
{
    static const sPhysicsObjectAttributes kDefaults;
    const sPhysicsObjectAttributes* attributes = item.GetPhysicsAttributes();
    return attributes ? *attributes : kDefaults;
}

cPhysicsObject* BodyOf(cGameItem* item)
{
    return item ? dynamic_cast<cPhysicsObject*>(item->GetPhysicsObject()) : nullptr;
}

const MapCollision* LevelCollisionOf(const cGameItem& item)
{
    const cSimulation* sim = item.GetSimulation();
    return sim ? sim->GetCollisionData() : nullptr;
}

}  // namespace

// --- targetedjump -------------------------------------------------------------

SimAction* cTargetedJumpAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cTargetedJumpAction();
    LuaHelper::GetValue(lua, "defaultangle", action->mDefaultAngle);
    LuaHelper::GetValue(lua, "defaultspeed", action->mDefaultSpeed);
    LuaHelper::GetValue(lua, "maxheight", action->mMaxHeight);
    lua.GetBool("predict", action->mPredict);
    LuaHelper::GetValue(lua, "minspeed", action->mMinSpeed);
    LuaHelper::GetValue(lua, "maxspeed", action->mMaxSpeed);
    return action;
}

bool cTargetedJumpAction::CalculatePounce(cGameItem* actor, unsigned int& target, Vect2& velocity) const
{
    target = kNone;
    velocity = Vect2::Zero;
    cItemPhysics* body = actor ? actor->GetPhysicsObject() : nullptr;
    cSimulation* sim = actor ? actor->GetSimulation() : nullptr;
    if (!body || !sim) return false;
    if (body->mCollisionStatus == COLLISION_AIR && !actor->StateHasTag(kPouncingTag)) return false;

    actor->GetGameItemInfo().mPounceTarget = kNone;

    const sPhysicsObjectAttributes& physics = PhysicsAttributesOf(*actor);
    const Vect2 start = body->mPosition;
    const float s = body->mFacingRight ? 1.0f : -1.0f;
    const float g = cPhysicsObject::kGravity * physics.mGravityMultiplier;
    const float vx = std::cos(mDefaultAngle) * mDefaultSpeed;
    const float vy = std::sin(mDefaultAngle) * mDefaultSpeed;
    const float t = g != 0.0f ? vy / g : 0.0f;
    const float dx = vx * t;
    // The vertical offset repeats the horizontal one, sign included: the
    // search favours targets on the diagonal of the default arc.
    const Vect2 reference(start.x + 2.0f * s * dx, start.y + 2.0f * s * dx);

    const MapCollision* level = LevelCollisionOf(*actor);
    // Each candidate with its squared distance to the reference point; those
    // out of sight are left out when tried.
    std::vector<std::pair<float, cGameItem*>> candidates;
    const cItemBrain* brain = actor->GetBrain();
    cGameItem* brainTarget = brain ? actor->FindItem(brain->GetTarget()) : nullptr;
    if (brainTarget) {
        candidates.emplace_back(0.0f, brainTarget);
    } else if (const cGameItemManager* items = sim->GetGameItemManager()) {
        const bool actorInBounds = body->InBounds(0.0f);
        candidates.reserve(items->GetActiveList().size());
        for (const auto& entry : items->GetActiveList()) {
            cGameItem* item = entry.get();
            if (!item || item->mGUID == actor->mGUID || item->mTeam == actor->mTeam || item->IsDead()) continue;
            const cItemPhysics* other = item->GetPhysicsObject();
            if (actorInBounds && !(other && other->InBounds(0.0f))) continue;
            if (!item->IsCharacter()) continue;
            const Vect2 at = item->GetPosition();
            if (!(body->mFacingRight ? at.x > start.x : at.x < start.x)) continue;
            const sGameItemAttributes* attributes = item->GetAttributes();
            if (attributes && attributes->mTags.Contains(kNoPounceTag)) continue;
            candidates.emplace_back((at - reference).LengthSquared(), item);
        }
    }

    const float clearance = physics.mCollisionHeight + 32.0f;
    float startApex = mMaxHeight;
    float distance = 0.0f;
    if (level && level->GetDistanceToCeiling(start, distance)) startApex = std::min(startApex, distance - clearance);
    // True, with the target and velocity set, when the candidate is in sight
    // and a jump reaches it. The sight line, dearer than the other filters,
    // is cast only for the candidates tried: the answer is the same as if
    // those out of sight had never been listed. A brain's target needs none.
    const auto pounceOn = [&](cGameItem* candidate) {
        const Vect2 at = candidate->GetPosition();
        if (!brainTarget && level &&
            level->HasCollision(Vect2(start.x, start.y + kSightHeight), Vect2(at.x, at.y + kSightHeight)))
            return false;
        const cItemPhysics* other = candidate->GetPhysicsObject();
        if (!other) return false;
        Vect2 p = other->PredictPosition(mPredict ? t : 0.125f);
        const sGameItemAttributes* attributes = candidate->GetAttributes();
        const Vect2 landing = attributes ? attributes->mLandingTarget : Vect2::Zero;
        const float cx = at.x;
        p.x += cx > start.x ? -landing.x : landing.x;
        p.y += landing.y;

        float apex = startApex;
        if (level && level->GetDistanceToCeiling(p, distance))
            apex = std::min(apex, p.y + distance - start.y - clearance);
        Vect2 launch;
        if (!CollisionTests::SolveForJumpVelocityWithApexHeight(apex, mMinSpeed, mMaxSpeed, start, p, g, launch, 32.0f,
                                                                32.0f))
            return false;
        if (start.x > cx) launch.x = -launch.x;
        target = candidate->mGUID;
        velocity = launch;
        return true;
    };

    // Candidates are tried nearest first, equal distances in the active
    // list's order, so a replay picks the same one. The nearest nearly always
    // takes the pounce, so it is found by a scan, the first of equals as a
    // stable sort puts it, and the rest are sorted only when it does not.
    // A distance that is not a number orders nothing: the sort alone decides.
    const auto nearer = [](const auto& a, const auto& b) { return a.first < b.first; };
    const bool comparable = std::none_of(candidates.begin(), candidates.end(),
                                         [](const auto& c) { return std::isnan(c.first); });
    if (comparable && !candidates.empty()) {
        const auto nearest = std::min_element(candidates.begin(), candidates.end(), nearer);
        if (pounceOn(nearest->second)) return true;
        candidates.erase(nearest);
    }
    std::stable_sort(candidates.begin(), candidates.end(), nearer);
    for (const auto& candidate : candidates)
        if (pounceOn(candidate.second)) return true;
    return false;
}

void cTargetedJumpAction::Do(const Context& context) const
{
    cGameItem* actor = context.mGameItem;
    if (!actor) return;
    const cTimer timer;
    unsigned int target = kNone;
    Vect2 velocity;
    const bool found = CalculatePounce(actor, target, velocity);
    const double ms = timer.GetElapsedSeconds() * 1000.0;
    cItemPhysics* body = actor->GetPhysicsObject();
    if (found) {
        actor->GetGameItemInfo().mPounceTarget = target;
        if (cGameItem* victim = actor->FindItem(target)) victim->GetGameItemInfo().mPouncer = actor->mGUID;
    } else {
        actor->GetGameItemInfo().mPounceTarget = kNone;
        const float s = body && !body->mFacingRight ? -1.0f : 1.0f;
        velocity = Vect2(s * std::cos(mDefaultAngle) * mDefaultSpeed, std::sin(mDefaultAngle) * mDefaultSpeed);
    }
    if (body) {
        body->SetProjectionSpeed(0.0f);
        body->SetVelocity(velocity);
    }
    db::Log(db::GAME_ID, found ? "cTargetedJumpAction::CalculatePouce took %2.2fms and succeeded"
                               : "cTargetedJumpAction::CalculatePouce took %2.2fms and failed",
            ms);
}

// --- jumpdown -----------------------------------------------------------------

SimAction* cJumpDownAction::ParseLua(LuaObject&, LevelResourceTracker*) { return new cJumpDownAction(); }

void cJumpDownAction::Do(const Context& context) const
{
    cGameItem* actor = context.mGameItem;
    cItemPhysics* body = actor ? actor->GetPhysicsObject() : nullptr;
    const cCollisionSegment* segment = body ? body->GetCurrentCollisionSegment() : nullptr;
    if (!segment || !segment->mOneSided) return;
    // A moving platform's segment is in its own frame; the level's offset is zero.
    const cPhysicsObject* physics = dynamic_cast<const cPhysicsObject*>(body);
    const Vect2 offset = physics ? physics->GetWorldOffset(segment) : Vect2::Zero;
    const Vect2 a = segment->mSegment.mStart + offset;
    const Vect2 b = segment->mSegment.mEnd + offset;
    const Vect2 at = body->mPosition;
    const float da = std::fabs(a.x - at.x);
    const float db = std::fabs(b.x - at.x);
    const float r = PhysicsAttributesOf(*actor).mRadius;
    Vect2 destination(at.x, at.y - 1.5f * r);
    if (db > da && r > da)
        destination = Vect2(a.x + 1.1f * r, a.y - 1.1f * r);
    else if (da > db && r > db)
        destination = Vect2(b.x - 1.1f * r, b.y - 1.1f * r);
    body->Teleport(destination, false);
}

// --- landonenemy --------------------------------------------------------------

SimAction* cLandOnEnemyAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cLandOnEnemyAction();
    lua.GetStringHash("event", action->mEvent);
    return action;
}

void cLandOnEnemyAction::Do(const Context& context) const
{
    cGameItem* actor = context.mGameItem;
    cItemPhysics* body = actor ? actor->GetPhysicsObject() : nullptr;
    if (!body || body->mCollisionStatus != COLLISION_AIR) return;
    const auto* cache = dynamic_cast<const cGameItemQueryCache*>(actor->GetQueryCache());
    cGameItem* enemy = cache ? cache->GetCachedCharacter(cGameItemQueryCache::LANDING_GRAPPLE_TARGET) : nullptr;
    if (!enemy || enemy == actor) return;

    if (enemy->StateHasTag(kMovementActionsNoGrappleTag)) {
        actor->ProcessEvent(kMovementActionsCancelGrappleEvent);
        enemy->ProcessEvent(kMovementActionsAttemptedGrappleEvent);
        return;
    }
    const Vect2 landing = enemy->GetPosition();
    body->Teleport(landing, false);
    cItemGrapple* grapple = actor->GetGrappleInterface();
    if (!grapple) return;
    grapple->StartGrapple(0, enemy->mGUID, kFirstGrapple, 0, true);
    enemy->ProcessEvent(mEvent);
    if (grapple->IsGrappled()) {
        if (cItemPhysics* enemyBody = enemy->GetPhysicsObject()) enemyBody->SetOnGround(enemyBody->mPosition);
    } else {
        body->SetOnGround(body->mPosition);
    }
    if (cPhysicsObject* physics = dynamic_cast<cPhysicsObject*>(body)) physics->SpeedMult(0.0f);
}

// --- setspeed -----------------------------------------------------------------

SimAction* cSetSpeedAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cSetSpeedAction();
    LuaHelper::GetValue(lua, "noise", action->mNoise);
    lua.GetBool("absoluteX", action->mAbsoluteX);
    lua.GetBool("absoluteY", action->mAbsoluteY);

    double number = 0.0;
    if (LuaHelper::ReadNumber(lua, "multiplier", number)) {
        action->mMode = MODE_MULTIPLY;
        action->mMultiplier = float(number);
    }
    if (LuaHelper::ReadNumber(lua, "groundspeed", number)) {
        action->mMode = MODE_GROUNDSPEED;
        action->mSpeed = float(number);
        return action;
    }
    Vect2 vector;
    bool flag = false;
    if (lua.GetVector2("airspeed", vector.x, vector.y)) {
        action->mMode = MODE_AIRVELOCITY;
        action->mVector = vector;
    } else if (lua.GetBool("aijump", flag) && flag) {
        action->mMode = MODE_AIJUMP;
    } else if (lua.GetBool("knockback", flag) && flag) {
        action->mMode = MODE_KNOCKBACK;
    } else if (lua.GetVector2("shimmyspeed", vector.x, vector.y)) {
        action->mMode = MODE_SHIMMYVELOCITY;
        action->mVector = vector;
    }
    action->mSpeed = 0.0f;
    return action;
}

void cSetSpeedAction::Do(const Context& context) const
{
    cGameItem* actor = context.mGameItem;
    cItemPhysics* body = actor ? actor->GetPhysicsObject() : nullptr;
    if (!body) return;
    cPhysicsObject* physics = dynamic_cast<cPhysicsObject*>(body);
    switch (mMode) {
        case MODE_NONE:
            return;
        case MODE_AIJUMP: {
            cItemBrain* brain = actor->GetBrain();
            if (!brain || !physics) return;
            physics->SetJumpVelocity(brain->GetAIJumpVelocity(), true);
            physics->SetProjectionSpeed(0.0f);
            brain->SetAIJump(false);
            return;
        }
        case MODE_AIRVELOCITY: {
            const float s = body->mFacingRight ? 1.0f : -1.0f;
            const bool air = body->mCollisionStatus == COLLISION_AIR;
            float baseX = 0.0f;
            if (!mAbsoluteX) {
                if (body->mCollisionStatus == COLLISION_GROUND)
                    baseX = body->mProjectionSpeed;
                else if (air)
                    baseX = body->mAirVelocity.x;
            }
            const float baseY = air && !mAbsoluteY ? body->mAirVelocity.y : 0.0f;
            const Vect2 world = physics ? physics->GetWorldSpeed() : Vect2::Zero;
            body->SetVelocity(Vect2(baseX + s * mVector.x + world.x, baseY + mVector.y + world.y));
            body->SetProjectionSpeed(0.0f);
            return;
        }
        case MODE_GROUNDSPEED: {
            float value = mSpeed;
            cSimulation* sim = actor->GetSimulation();
            // No draw for a negligible noise, so the generator's sequence stays put.
            if (sim) value = sim->GetRng().GetNoisySingle(mSpeed, mNoise);
            body->SetProjectionSpeed(value);
            return;
        }
        case MODE_KNOCKBACK:
            if (auto* combat = dynamic_cast<cCombatInterface*>(actor->GetCombatInterface())) combat->ApplyKnockback();
            return;
        case MODE_SHIMMYVELOCITY:
            if (physics) physics->mShimmyVelocity = mVector;
            return;
        case MODE_MULTIPLY:
            if (physics) physics->SpeedMult(mMultiplier);
            return;
    }
}

// --- teleport -----------------------------------------------------------------

SimAction* cTeleportAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cTeleportAction();
    Vect2 target;
    if (lua.GetVector2("target", target.x, target.y)) action->mTarget = target;
    lua.GetBool("PlaceOnGround", action->mPlaceOnGround);
    return action;
}

void cTeleportAction::Do(const Context& context) const
{
    cGameItem* actor = context.mGameItem;
    cItemPhysics* body = actor ? actor->GetPhysicsObject() : nullptr;
    if (!body) return;
    body->Teleport(mTarget, false);
    if (mPlaceOnGround && !body->SetOnGround(mTarget)) body->SetInAir();
    cSimulation* sim = actor->GetSimulation();
    if (cSimEventManager* events = sim ? sim->GetEventManager() : nullptr) events->AddEvent(cCameraWarpEvent(sim));
}

// --- pin ----------------------------------------------------------------------

SimAction* cPinAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cPinAction();
    lua.GetStringHash("bone", action->mBone);
    lua.GetBool("unpin", action->mUnpin);
    return action;
}

void cPinAction::Do(const Context& context) const
{
    cPhysicsObject* body = BodyOf(context.mGameItem);
    if (!body) return;
    if (mUnpin)
        body->Unpin();
    else
        body->Pin(mBone);
}

// --- setpath ------------------------------------------------------------------

SimAction* cSetPhysicsPathAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cSetPhysicsPathAction();
    cPhysicsPath::CreatePhysicsPathFromLua(lua, action->mPath);
    return action;
}

void cSetPhysicsPathAction::Do(const Context& context) const
{
    if (cPhysicsObject* body = BodyOf(context.mGameItem)) body->SetPhysicsPath(mPath);
}

// --- setonground --------------------------------------------------------------

SimAction* cSetOnGroundAction::ParseLua(LuaObject&, LevelResourceTracker*) { return new cSetOnGroundAction(); }

void cSetOnGroundAction::Do(const Context& context) const
{
    cItemPhysics* body = context.mGameItem ? context.mGameItem->GetPhysicsObject() : nullptr;
    if (body) body->SetOnGround(body->mPosition);
}

// --- setbounds ----------------------------------------------------------------

SimAction* cSetBoundsAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cSetBoundsAction();
    lua.GetBool("reset", action->mReset);
    Vect2 corner;
    if (lua.GetVector2("p1", corner.x, corner.y)) action->mP1 = corner;
    if (lua.GetVector2("p2", corner.x, corner.y)) action->mP2 = corner;
    return action;
}

void cSetBoundsAction::Do(const Context& context) const
{
    cSimulation* sim = context.mSimulation;
    if (!sim && context.mGameItem) sim = context.mGameItem->GetSimulation();
    if (!sim) return;
    if (mReset)
        sim->ResetBounds();
    else
        sim->SetBounds(mP1, mP2);
}

// --- reparent -----------------------------------------------------------------

SimAction* cReParentAction::ParseLua(LuaObject&, LevelResourceTracker*) { return new cReParentAction(); }

void cReParentAction::Do(const Context& context) const
{
    cGameItem* actor = context.mGameItem;
    const cItemCombat* combat = actor ? actor->GetCombatInterface() : nullptr;
    if (!combat || combat->mLastAttackerHitGUID == cGameItem::kNone) return;
    actor->mOwnerGUID = combat->mLastAttackerHitGUID;
    actor->mGrandOwnerGUID = combat->mLastAttackerHitGUID;
}

// --- changepositioning --------------------------------------------------------

SimAction* cChangePositioningAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cChangePositioningAction();
    int32_t operation = OP_NONE;
    if (LuaHelper::GetValue(lua, "action", operation) && operation >= OP_BEHIND && operation <= OP_MAIN)
        action->mOperation = eOperation(operation);
    return action;
}

void cChangePositioningAction::Do(const Context& context) const
{
    cGameItem* actor = context.mGameItem;
    if (!actor) return;
    // Operation order (behind, front, main) differs from the positioning's values (behind 0, main 1, front 2).
    static constexpr uint32_t kPositioning[] = {0, 2, 1};
    if (mOperation >= OP_BEHIND && mOperation <= OP_MAIN)
        actor->GetGameItemInfo().mPositioning = kPositioning[mOperation];
}

// --- depthaction --------------------------------------------------------------

SimAction* cDepthAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cDepthAction();
    int32_t operation = OP_NONE;
    if (LuaHelper::GetValue(lua, "action", operation) && (operation == OP_RESTORE || operation == OP_SET))
        action->mOperation = eOperation(operation);
    LuaHelper::GetValue(lua, "depth", action->mDepth);
    return action;
}

void cDepthAction::Do(const Context& context) const
{
    cGameItem* actor = context.mGameItem;
    if (!actor) return;
    sGameItemInfo& info = actor->GetGameItemInfo();
    if (mOperation == OP_SET)
        info.mDepth = mDepth;
    else if (mOperation == OP_RESTORE)
        info.mDepth = info.mSpawnDepth;
}

}  // namespace Sim

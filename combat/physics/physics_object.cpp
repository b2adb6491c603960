#include "combat/physics/physics_object.h"

#include <algorithm>
#include <cmath>

#include "foundation/hash.h"
#include "level/map_collision.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/game_item_info.h"
#include "sim/game_item_manager.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

constexpr int kMaxPasses = 20;
// Tethered items may drift this far apart before the bounds close in.
constexpr float kTetherDistance = 1800.0f;

const uint32_t kTagIgnoreTether = Util::HashI("ignoretether");
const uint32_t kTagFg = Util::HashI("fg");
const uint32_t kTagMg = Util::HashI("mg");

}  // namespace

cPhysicsObject::cPhysicsObject(cGameItem* owner) : cItemPhysics(owner)
{
    mCollisionStatus = COLLISION_AIR;
}

cPhysicsObject::~cPhysicsObject() = default;

const char* cPhysicsObject::GetCollisionStateString(int32_t status)
{
    static const char* const kNames[] = {"limbo", "Ground", "Air",     "Wall",  "Ledge",
                                         "Path",  "WallRun", "Shimmy", "Pole", "Fixed"};
    return status >= 0 && status <= COLLISION_FIXED ? kNames[status] : kNames[0];
}

const char* cPhysicsObject::GetCollisionStateString() const
{
    return GetCollisionStateString(mCollisionStatus);
}

const sPhysicsObjectAttributes& cPhysicsObject::GetPhysicsAttributes() const
{
    static const sPhysicsObjectAttributes kDefaults;
    const sPhysicsObjectAttributes* attributes = mOwner ? mOwner->GetPhysicsAttributes() : nullptr;
    return attributes ? *attributes : kDefaults;
}

cSimulation* cPhysicsObject::GetSim() const
{
    return mOwner ? mOwner->GetSimulation() : nullptr;
}

bool cPhysicsObject::StateHasTag(uint32_t tag) const
{
    return mOwner && mOwner->StateHasTag(tag);
}

void cPhysicsObject::SendStateEvent(uint32_t event) const
{
    cItemStateGraph* state = mOwner ? mOwner->GetStateGraph() : nullptr;
    if (state) state->ProcessEvent(event);
}

void cPhysicsObject::ChangeStatus(int32_t status)
{
    mCollisionStatus = status;
    mTimeInCollisionState = 0.0f;
}

void cPhysicsObject::ClearSegmentCaches()
{
    mCachedCurrent = nullptr;
    mCachedPrevious = nullptr;
    mCachedPlatformID = -1;
    mTrajectory.Reset();
}

void cPhysicsObject::ClearCurrentSegment()
{
    if (mCurrentCollisionSegment.mValid) mPreviousCollisionSegment = mCurrentCollisionSegment;
    mCurrentCollisionSegment.Invalidate();
    ClearSegmentCaches();
}

void cPhysicsObject::PreUpdate()
{
    mTrajectory.MarkStale();
}

void cPhysicsObject::Reset()
{
    InvalidatePositionCaches();
}

void cPhysicsObject::InvalidatePositionCaches()
{
    ClearSegmentCaches();
}

// --- Segments ---------------------------------------------------------------

const cCollisionWorld* cPhysicsObject::GetWorld(unsigned world) const
{
    const cSimulation* sim = GetSim();
    return sim ? sim->GetCollisionWorld(world) : nullptr;
}

Vect2 cPhysicsObject::GetWorldOffset(const cCollisionSegment* segment) const
{
    if (!segment || segment->mWorldID == 0) return Vect2::Zero;
    const cCollisionWorld* world = GetWorld(segment->mWorldID);
    return world ? world->GetOffset() : Vect2::Zero;
}

const cCollisionSegment* cPhysicsObject::ResolveSegment(const sCollisionSegmentIdentifier& id) const
{
    if (!id.mValid) return nullptr;
    const cCollisionWorld* world = GetWorld(id.mWorld);
    return world ? world->GetCollisionSegment(id.mID) : nullptr;
}

void cPhysicsObject::SetCollisionSegment(const sCollisionSegmentIdentifier& id)
{
    if (id.mValid) mContextWorld = id.mWorld;
    const bool changed = !mCurrentCollisionSegment.SameAs(id);
    const int oldID = int(mCurrentCollisionSegment.mID);
    if (mCurrentCollisionSegment.mValid) {
        mPreviousCollisionSegment = mCurrentCollisionSegment;
        mPreviousCollisionSegment.mValid = true;
    }
    mCurrentCollisionSegment = id;

    if (mOwner) {
        sGameItemInfo& info = mOwner->GetGameItemInfo();
        if (id.mWorld != 0) {
            info.mCurrentLayer = 0;
        } else if (const cCollisionWorld* level = GetWorld(0)) {
            if (const cCollisionSegment* segment = level->GetCollisionSegment(id.mID)) {
                if (segment->mTags.Contains(kTagFg))
                    info.mCurrentLayer = 2;
                else if (segment->mTags.Contains(kTagMg))
                    info.mCurrentLayer = 1;
                else
                    info.mCurrentLayer = 0;
            }
        }
        if (changed) {
            cSimulation* sim = GetSim();
            cGameItemManager* items = sim ? sim->GetGameItemManager() : nullptr;
            if (items) items->UpdateCharacterSeg(mOwner->GetGUID(), oldID, int(id.mID));
        }
    }
}

const cCollisionSegment* cPhysicsObject::GetCurrentCollisionSegment() const
{
    if (mCollisionStatus == COLLISION_AIR || mCollisionStatus == COLLISION_PATH ||
        mCollisionStatus == COLLISION_WALLRUN) {
        mCachedCurrent = nullptr;
        return nullptr;
    }
    if (!mCachedCurrent) mCachedCurrent = ResolveSegment(mCurrentCollisionSegment);
    return mCachedCurrent;
}

const cCollisionSegment* cPhysicsObject::GetPreviousCollisionSegment() const
{
    if (!mCachedPrevious) mCachedPrevious = ResolveSegment(mPreviousCollisionSegment);
    return mCachedPrevious;
}

const cCollisionSegment* cPhysicsObject::GetLastSafeGroundSegment() const
{
    return ResolveSegment(mLastSafeGroundSeg);
}

int32_t cPhysicsObject::GetEffectivePlatformID() const
{
    if (mCachedPlatformID != -1) return mCachedPlatformID;
    if (const cCollisionSegment* current = GetCurrentCollisionSegment()) return int32_t(current->mPlatformID);
    if (const cCollisionSegment* previous = GetPreviousCollisionSegment()) {
        mCachedPlatformID = int32_t(previous->mPlatformID);
        return mCachedPlatformID;
    }
    return -1;
}

bool cPhysicsObject::GetRelevantNeighbour(const cCollisionSegment& segment, bool atEnd, sNeighbourInfo& out)
{
    const std::vector<sNeighbourInfo>& joins = atEnd ? segment.mEndNeighbours : segment.mStartNeighbours;
    if (joins.empty()) return false;
    const sNeighbourInfo* best = &joins.front();
    for (const sNeighbourInfo& join : joins)
        if (join.mJoinType > best->mJoinType) best = &join;
    out = *best;
    return true;
}

// --- Bounds and tethers -----------------------------------------------------

bool cPhysicsObject::GetBounds(Vect2& min, Vect2& max) const
{
    const cSimulation* sim = GetSim();
    if (!sim) {
        // No world to bound it.
        min = Vect2(-1e12f, -1e12f);
        max = Vect2(1e12f, 1e12f);
        return false;
    }
    const bool result = sim->GetBounds(min, max);
    if (!sim->ShouldTether() || mTetheredTo.empty() || StateHasTag(kTagIgnoreTether)) return result;
    for (unsigned guid : mTetheredTo) {
        const cGameItem* other = mOwner->FindItem(guid);
        const cItemPhysics* body = other ? other->GetPhysicsObject() : nullptr;
        if (!body) continue;
        const Vect2 d = body->mPosition - mPosition;
        if (d.x > kTetherDistance) min.x = mPosition.x;
        if (d.x < -kTetherDistance) max.x = mPosition.x;
        if (d.y < -kTetherDistance) max.y = mPosition.y;
    }
    return result;
}

void cPhysicsObject::TetherTo(cItemPhysics* other)
{
    if (!other || !mOwner) return;
    cGameItem* otherItem = other->GetOwner();
    if (!otherItem) return;
    mTetheredTo.insert(otherItem->GetGUID());
    if (auto* body = dynamic_cast<cPhysicsObject*>(other)) body->mTetheredTo.insert(mOwner->GetGUID());
}

// --- The step ---------------------------------------------------------------

float cPhysicsObject::RunStatusRoutine(float dt)
{
    switch (mCollisionStatus) {
        case COLLISION_GROUND: return UpdateOnGroundPhysics(dt);
        case COLLISION_AIR: return UpdateInAirPhysics(dt);
        case COLLISION_WALL: return UpdateOnWallPhysics(dt);
        case COLLISION_LEDGE: return UpdateOnLedgePhysics(dt);
        case COLLISION_PATH: return UpdateFollowPathPhysics(dt);
        case COLLISION_WALLRUN: return UpdateWallRunPhysics(dt);
        case COLLISION_SHIMMY: return UpdateShimmyPhysics(dt);
        case COLLISION_POLE: return UpdateOnPolePhysics(dt);
        default: return UpdateInAirPhysics(0.0f);
    }
}

void cPhysicsObject::Update(float dt)
{
    if (!mOwner) return;
    if (mOwner->IsPowerup()) {
        mCollisionStatus = COLLISION_LIMBO;
        const cGameItem* owner = mOwner->FindItem(mOwner->mOwnerGUID);
        if (const cItemPhysics* body = owner ? owner->GetPhysicsObject() : nullptr) {
            SetPosition(body->mPosition);
            mFacingRight = body->mFacingRight;
        }
        return;
    }
    if (const cItemGrapple* grapple = mOwner->GetGrappleInterface(); grapple && grapple->IsGrappled()) return;

    mBouncesThisTick = 0;
    Vect2 min, max;
    GetBounds(min, max);
    mInXBounds = min.x <= mPosition.x && mPosition.x <= max.x;
    mInYBounds = min.y <= mPosition.y && mPosition.y <= max.y;

    const sPhysicsObjectAttributes& attributes = GetPhysicsAttributes();
    float remaining = dt;
    for (int pass = 0; pass < kMaxPasses && remaining > 0.0f; ++pass) {
        mTimeInCollisionState += dt;
        mPhysicsRadius = attributes.mRadius;
        if (mCollisionStatus == COLLISION_FIXED) break;
        remaining = RunStatusRoutine(remaining);
    }

    if (!attributes.mIgnoreBounds) EnforceBounds(min, max);

    mForceAccumulator = Vect2::Zero;
    if (mCollisionStatus != COLLISION_AIR) mOwner->GetGameItemInfo().mPounceTarget = cGameItem::kNone;

    GetBounds(min, max);
    if (min.x <= mPosition.x && mPosition.x <= max.x && min.y <= mPosition.y && mPosition.y <= max.y)
        mOutOfBoundsTime = 0.0f;
    else
        mOutOfBoundsTime += dt;
}

// With the bounds of the step's start: a tether pins the object where it began.
void cPhysicsObject::EnforceBounds(const Vect2& min, const Vect2& max)
{
    if (mCollisionStatus != COLLISION_AIR && mInXBounds)
        SetPosition(Vect2(std::clamp(mPosition.x, min.x, max.x), mPosition.y));
    if (!mInYBounds) return;
    if (mPosition.y < min.y) KillBelowBounds();
    if (mCollisionStatus != COLLISION_GROUND && mPosition.y > max.y) {
        SetPosition(Vect2(mPosition.x, max.y));
        if (mCollisionStatus == COLLISION_AIR) mAirVelocity.y = -96.0f;
    }
}

void cPhysicsObject::KillBelowBounds()
{
    cItemCombat* combat = mOwner->GetCombatInterface();
    if (!combat || combat->IsDead()) return;
    combat->KillOutright();
    const uint32_t attacker = combat->mLastAttackerHitGUID;
    if (cGameItem* killer = mOwner->FindItem(attacker))
        if (cItemCombat* killerCombat = killer->GetCombatInterface()) killerCombat->OnKill(mOwner->GetGUID());
    combat->OnKilled(attacker);
    cSimulation* sim = GetSim();
    if (sim && sim->GetEventManager())
        sim->GetEventManager()->AddEvent(
            cDeathEvent(sim, mOwner->GetGUID(), cDeathEvent::REASON_PHYSICS, mPosition));
}

}  // namespace Sim

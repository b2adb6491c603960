#include "ai/brain.h"

#include <cmath>
#include <typeinfo>

#include "ai/locomotor.h"
#include "ai/strategizer.h"
#include "ai/thinker.h"
#include "ai/thinkers.h"
#include "foundation/hash.h"
#include "foundation/string_builder.h"
#include "level/map_collision.h"
#include "level/platforms.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/game_item_manager.h"
#include "sim/game_item_query_cache.h"
#include "sim/physics_object_attributes.h"
#include "sim/simulation.h"

namespace AI {

namespace {

// The physics object's collision states that the brain tells apart.

// Eyes sit this far above the feet for line-of-sight tests.
constexpr float kEyeHeight = 128.0f;
// A melee enemy closer than this to its target backs off to its range.
constexpr float kTooClose = 64.0f;
// A shooter this close to its range, facing its target, stays put.
constexpr float kShooterSlack = 256.0f;
// Horizontal reach of "targetaboveme".
constexpr float kAboveReach = 256.0f;
constexpr float kRadiansToDegrees = 57.295826f;
constexpr float kTile = 64.0f;

constexpr uint32_t kHitTag = Util::HashI("hit");

namespace Key {
constexpr uint32_t HasTarget = Util::HashI("hastarget");
constexpr uint32_t AIActive = Util::HashI("aiactive");
constexpr uint32_t ThoughtControl = Util::HashI("thoughtcontrol");
constexpr uint32_t Forward = Util::HashI("ai_forward");
constexpr uint32_t Back = Util::HashI("ai_back");
constexpr uint32_t Jump = Util::HashI("ai_jump");
constexpr uint32_t JumpDown = Util::HashI("ai_jumpdown");
constexpr uint32_t DistanceToTarget = Util::HashI("distancetotarget");
constexpr uint32_t HDistanceToTarget = Util::HashI("hdistancetotarget");
constexpr uint32_t AngleToTarget = Util::HashI("ANGLETOTARGET");
constexpr uint32_t DestDist = Util::HashI("destdist");
constexpr uint32_t IsOnTargetPlatform = Util::HashI("isontargetplatform");
constexpr uint32_t FacingTarget = Util::HashI("facingtarget");
constexpr uint32_t TargetFacingMe = Util::HashI("targetfacingme");
constexpr uint32_t TargetAboveMe = Util::HashI("targetaboveme");
constexpr uint32_t TargetIsInAir = Util::HashI("targetisinair");
constexpr uint32_t TargetIsOnWall = Util::HashI("target_is_on_wall");
constexpr uint32_t TargetBusy = Util::HashI("targetbusy");
constexpr uint32_t TargetIsBlocking = Util::HashI("targetisblocking");
constexpr uint32_t TargetCanBeGrappled = Util::HashI("targetcanbegrappled");
constexpr uint32_t IsClosestToTarget = Util::HashI("is_closest_to_target");
constexpr uint32_t HasLineOfSight = Util::HashI("HASLINEOFSIGHTTOTARGET");
constexpr uint32_t IsScreened = Util::HashI("isscreened");
constexpr uint32_t OnlyThreatOnSide = Util::HashI("ISONLYTHREATONTARGETSIDE");
constexpr uint32_t CantReachTarget = Util::HashI("cantreachtarget");
constexpr uint32_t CanAttackTarget = Util::HashI("canattacktarget");
constexpr uint32_t CanAttackNoThrottle = Util::HashI("CANATTACKTARGETNOTHROTTLE");
constexpr uint32_t CanShootTarget = Util::HashI("Canshoottarget");
constexpr uint32_t AttackRange = Util::HashI("attackrange");
constexpr uint32_t ScreenedRange = Util::HashI("SCREENEDRANGE");
constexpr uint32_t MeleePriority = Util::HashI("meleepriority");
}  // namespace Key

const Sim::cItemPhysics* PhysicsOf(const Sim::cGameItem* item)
{
    return item ? item->GetPhysicsObject() : nullptr;
}

int32_t PlatformOf(const Sim::cGameItem* item)
{
    const Sim::cItemPhysics* physics = PhysicsOf(item);
    return physics ? physics->GetEffectivePlatformID() : -1;
}

bool IsGrappled(const Sim::cGameItem* item)
{
    const Sim::cItemGrapple* grapple = item->GetGrappleInterface();
    return grapple && grapple->IsGrappled();
}

}  // namespace

void sAIControls::Serialize(Serializer& s)
{
    s.PushMeta("AICONTROLS");
    s.Serialize(mForward, "mForward");
    s.Serialize(mBack, "mBack");
    s.Serialize(mJump, "mJump");
    s.Serialize(mJumpDown, "mJumpDown");
    s.Serialize(mJumpVelocity, "mJumpVelocity");
    s.PopMeta();
}

cBrain::cBrain(Sim::cGameItem* item) : cItemBrain(item)
{
    if (const Sim::sGameItemAttributes* attributes = item->GetAttributes()) {
        mMeleePriority = attributes->mDefaultMeleePriority;
        mAttackRange = attributes->mDefaultAttackRange;
        if (Sim::cSimulation* simulation = GetSimulation())
            mScreenedRange = simulation->GetRng().GetNormalSingle(attributes->mDefaultScreenedRange,
                                                                  attributes->mScreenedRangeNoise);
    }
    if (Sim::cSimulation* simulation = GetSimulation()) mStrategizer = simulation->GetComponent<cStrategizer>();
    mLocomotor = std::make_unique<cLocomotor>(item);
}

cBrain::~cBrain() = default;

cBrain* cBrain::Of(const Sim::cGameItem* item)
{
    Sim::cItemBrain* brain = item ? item->GetBrain() : nullptr;
    if (!brain) return nullptr;
    // Thinkers ask for their brain many times a step, and nearly every brain
    // is exactly a cBrain: the type test costs a fraction of the cast.
    if (typeid(*brain) == typeid(cBrain)) return static_cast<cBrain*>(brain);
    return dynamic_cast<cBrain*>(brain);
}

Sim::cSimulation* cBrain::GetSimulation() const
{
    return mOwner->GetSimulation();
}

Sim::sSimTime cBrain::Now() const
{
    const Sim::cSimulation* simulation = GetSimulation();
    return simulation ? simulation->GetSimTime() : Sim::sSimTime();
}

const std::vector<Sim::cGameItem*>* cBrain::CharactersOn(int32_t platform) const
{
    const Sim::cSimulation* simulation = GetSimulation();
    const Sim::cGameItemManager* items = simulation ? simulation->GetGameItemManager() : nullptr;
    return items ? items->GetPlatformList(uint32_t(platform)) : nullptr;
}

int32_t cBrain::RoleOf(const Sim::cGameItem* item)
{
    const Sim::sGameItemAttributes* attributes = item ? item->GetAttributes() : nullptr;
    return attributes ? attributes->mAIRole : AIROLE_NONE;
}

void cBrain::ClearThinkers()
{
    mThinkers.clear();
    mCantReachThinker = nullptr;
}

void cBrain::CreateThinkers()
{
    ClearThinkers();
    std::unique_ptr<cGameThinker> first;
    switch (GetRole()) {
        case AIROLE_SHOOTER:
            first = std::make_unique<cShootingThinker>(mOwner);
            break;
        case AIROLE_MELEE:
            first = std::make_unique<cAttackThinker>(mOwner);
            break;
        default:
            return;
    }
    first->SetRunningBrain(this);
    mThinkers.push_back(std::move(first));
    auto cantReach = std::make_unique<cCantReachThinker>(mOwner);
    cantReach->SetRunningBrain(this);
    mCantReachThinker = cantReach.get();
    mThinkers.push_back(std::move(cantReach));
}

void cBrain::OnActivate()
{
    if (mStrategizer) mStrategizer->AddAIToStrategizer(mOwner->GetGUID());
}

void cBrain::Reset()
{
    mLocomotor->Reset();
}

void cBrain::ClearFrameCaches()
{
    mTargetCacheValid = false;
    mCachedTarget = nullptr;
    mScreenerCacheValid = false;
    mCachedScreener = nullptr;
}

void cBrain::ResetAllThinkers()
{
    for (const auto& thinker : mThinkers) thinker->Reset();
}

// --- Target -----------------------------------------------------------------

Sim::cGameItem* cBrain::GetTargetCharacter() const
{
    if (!mTargetCacheValid) {
        mCachedTarget = mTargetGUID == kNone ? nullptr : mOwner->FindItem(mTargetGUID);
        mTargetCacheValid = true;
    }
    return mCachedTarget;
}

void cBrain::SetTarget(uint32_t guid)
{
    if (guid != mTargetGUID && mStrategizer) {
        if (mTargetGUID != kNone) mStrategizer->RelinquishGoonTarget(mOwner->GetGUID(), mTargetGUID);
        if (guid != kNone) mStrategizer->GoonTarget(mOwner->GetGUID(), guid);
    }
    mTargetGUID = guid;
    mTargetCacheValid = false;
    mCachedTarget = nullptr;
    mTargetChangeTime = Now();
}

float cBrain::GetTimeSinceTargetChange() const
{
    return Now() - mTargetChangeTime;
}

int cBrain::GetNumGoonsTargetingTarget() const
{
    return mStrategizer ? mStrategizer->GetNumGoonsTargettingTarget(mTargetGUID) : 0;
}

// --- Geometry ---------------------------------------------------------------

bool cBrain::IsOnTargetPlatform() const
{
    const Sim::cGameItem* target = GetTargetCharacter();
    if (!target) return false;
    const int32_t own = PlatformOf(mOwner);
    return own >= 0 && PlatformOf(target) == own;
}

float cBrain::GetDistanceToTarget() const
{
    const Sim::cGameItem* target = GetTargetCharacter();
    const Sim::cItemPhysics* own = PhysicsOf(mOwner);
    const Sim::cItemPhysics* other = PhysicsOf(target);
    if (!own || !other) return 0.0f;
    if (IsOnTargetPlatform()) return std::fabs(other->mPosition.x - own->mPosition.x);
    return (other->mPosition - own->mPosition).Length();
}

bool cBrain::HasLineOfSightToTarget() const
{
    const Sim::cItemPhysics* own = PhysicsOf(mOwner);
    const Sim::cItemPhysics* other = PhysicsOf(GetTargetCharacter());
    if (!own || !other) return true;
    const Sim::cSimulation* simulation = GetSimulation();
    const Sim::MapCollision* map = simulation ? simulation->GetCollisionData() : nullptr;
    if (!map) return true;
    const Vect2 eye(0.0f, kEyeHeight);
    return !map->HasCollision(own->mPosition + eye, other->mPosition + eye);
}

int cBrain::GetNumThreatsOnTargetPlatform() const
{
    const Sim::cGameItem* target = GetTargetCharacter();
    const std::vector<Sim::cGameItem*>* characters = target ? CharactersOn(PlatformOf(target)) : nullptr;
    if (!characters) return 0;
    int threats = 0;
    for (const Sim::cGameItem* character : *characters) {
        const cBrain* brain = Of(character);
        if (brain && character->mTeam == mOwner->mTeam && brain->mTargetGUID == mTargetGUID) ++threats;
    }
    return threats;
}

bool cBrain::IsActiveMeleeThreatToCharacter(Sim::cGameItem*) const
{
    return true;
}

Sim::cGameItem* cBrain::GetScreener() const
{
    if (mMeleePriority <= 0.0f) return nullptr;
    if (mScreenerCacheValid) return mCachedScreener;
    const Sim::cGameItem* target = GetTargetCharacter();
    const Sim::cItemPhysics* own = PhysicsOf(mOwner);
    const Sim::cItemPhysics* other = PhysicsOf(target);
    if (!target || !own || !other) return nullptr;

    mNumScreeners = 0;
    const float ownX = own->mPosition.x;
    const float lo = std::fmin(other->mPosition.x, ownX);
    const float hi = std::fmax(other->mPosition.x, ownX);
    Sim::cGameItem* choice = nullptr;
    float choiceDist = 0.0f;
    if (const std::vector<Sim::cGameItem*>* characters = CharactersOn(PlatformOf(mOwner))) {
        for (Sim::cGameItem* character : *characters) {
            const Sim::cItemPhysics* physics = PhysicsOf(character);
            const cBrain* brain = Of(character);
            if (!physics || !brain || character->IsDead() || character->IsBusy()) continue;
            const float x = physics->mPosition.x;
            if (character->mTeam != mOwner->mTeam || !(x > lo && x < hi)) continue;
            if (RoleOf(character) != AIROLE_MELEE || IsGrappled(character)) continue;
            if (brain->mIsPassive || brain->mMeleePriority < mMeleePriority) continue;
            ++mNumScreeners;
            const float dist = std::fabs(x - ownX);
            if (!choice || dist < choiceDist) {
                choice = character;
                choiceDist = dist;
            }
        }
    }
    mScreenerCacheValid = true;
    mCachedScreener = choice;
    mLastScreenerGUID = choice ? choice->GetGUID() : kNone;
    return choice;
}

int cBrain::GetNumScreeners() const
{
    if (mMeleePriority <= 0.0f) return 0;
    if (!mScreenerCacheValid) GetScreener();
    return mNumScreeners;
}

float cBrain::GetDestDist() const
{
    const Sim::cGameItem* target = GetTargetCharacter();
    const Sim::cItemPhysics* own = PhysicsOf(mOwner);
    const Sim::cItemPhysics* other = PhysicsOf(target);
    if (!own || !other || !IsOnTargetPlatform()) {
        mLastDestDist = 0.0f;
        return 0.0f;
    }
    const float ownX = own->mPosition.x;
    const float targetX = other->mPosition.x;
    const float dx = std::fabs(ownX - targetX);
    // The spot at the attack range from the target, on the item's side.
    const float atRange = targetX + mAttackRange * (targetX <= ownX ? 1.0f : -1.0f);
    float wanted = ownX;
    switch (GetRole()) {
        case AIROLE_MELEE:
            if (const Sim::cGameItem* screener = GetScreener()) {
                const float screenerX = PhysicsOf(screener)->mPosition.x;
                wanted = screenerX + mScreenedRange * (screenerX <= ownX ? 1.0f : -1.0f);
            } else if (dx > mAttackRange || dx < kTooClose) {
                wanted = atRange;
            }
            break;
        case AIROLE_SHOOTER:
            if (!(own->IsFacingPoint(other->mPosition) && std::fabs(dx - mAttackRange) <= kShooterSlack))
                wanted = atRange;
            break;
        default:
            break;
    }

    const Sim::cSimulation* simulation = GetSimulation();
    const Sim::MapCollision* map = simulation ? simulation->GetCollisionData() : nullptr;
    const int32_t platform = PlatformOf(mOwner);
    if (const Sim::cPlatform* found = map ? map->GetPlatform(platform) : nullptr) {
        const Sim::cPlatform& p = *found;
        const Sim::sPhysicsObjectAttributes* physics = mOwner->GetPhysicsAttributes();
        const float radius = physics ? physics->mRadius : 0.0f;
        wanted = std::fmin(wanted, p.GetRightPos().x - radius);
        wanted = std::fmax(wanted, p.GetLeftPos().x + radius);
    }

    float d = std::fabs(wanted - ownX);
    if (d > 0.0f && !own->IsFacingPoint(Vect2(wanted, own->mPosition.y))) d = -d;
    mLastDestDist = d;
    return d;
}

bool cBrain::IsOnlyThreatOnTargetSide() const
{
    const Sim::cGameItem* target = GetTargetCharacter();
    if (!target || !IsOnTargetPlatform()) return false;
    const std::vector<Sim::cGameItem*>* characters = CharactersOn(PlatformOf(mOwner));
    if (!characters) return false;
    int counts[2] = {0, 0};
    int side = 0;
    int ownSide = -1;
    for (const Sim::cGameItem* character : *characters) {
        const cBrain* brain = Of(character);
        if (brain && character->mTeam == mOwner->mTeam && brain->mTargetGUID == mTargetGUID) ++counts[side];
        if (character == mOwner) ownSide = side;
        if (character == target) side = 1;
    }
    return ownSide >= 0 && counts[ownSide] == 1;
}

// --- Thinking ---------------------------------------------------------------

void cBrain::Update(float)
{
    mThoughtControl = false;
    const bool dead = mOwner->IsDead();
    const Sim::cItemStateGraph* state = mOwner->GetStateGraph();
    const bool canThink = mActivated && !dead && !mOwner->IsControlDisabled() && !(state && state->HasTag(kHitTag));

    if (dead && mTargetGUID != kNone) SetTarget(kNone);

    if (!canThink) {
        mAIControls.mForward = mAIControls.mBack = mAIControls.mJumpDown = mAIControls.mJump = false;
        mThoughtLastTick = false;
        return;
    }

    const uint32_t oldTarget = mTargetGUID;
    uint32_t newTarget = oldTarget;
    if (mStrategizer && (oldTarget == kNone || GetTimeSinceTargetChange() > kTargetRequestPeriod)) {
        const Sim::cGameItem* chosen = mStrategizer->RequestNewTarget(mOwner);
        newTarget = chosen ? chosen->GetGUID() : kNone;
        // The request may have assigned a target itself; change from that one.
        SetTarget(newTarget);
    }

    if (!mThoughtLastTick || newTarget != oldTarget) ResetAllThinkers();

    mLocomotor->PreFrame();
    mAIControls.mForward = mAIControls.mBack = mAIControls.mJumpDown = mAIControls.mJump = false;

    bool controlled = false;
    for (const auto& thinker : mThinkers) {
        if (controlled) {
            thinker->Reset();
            continue;
        }
        const int result = thinker->Think();
        if (result == THINK_PASS) continue;
        if (result == THINK_CONTROL) mThoughtControl = true;
        controlled = true;
    }

    if (mLocomotor->Update() == cLocomotor::kMoving) mThoughtControl = true;
    mThoughtLastTick = true;
}

// --- Values -----------------------------------------------------------------

bool cBrain::GetValue(unsigned key, cVariant& value) const
{
    Sim::cGameItem* target = GetTargetCharacter();
    const Sim::cItemPhysics* own = PhysicsOf(mOwner);
    const Sim::cItemPhysics* other = PhysicsOf(target);
    const bool both = own && other;
    const float hdist = both ? std::fabs(other->mPosition.x - own->mPosition.x) : 0.0f;
    switch (key) {
        case Key::HasTarget:
            value.SetBool(mTargetGUID != kNone);
            return true;
        case Key::AIActive:
            value.SetBool(mActivated);
            return true;
        case Key::ThoughtControl:
            value.SetBool(mThoughtControl);
            return true;
        case Key::Forward:
            value.SetBool(mAIControls.mForward);
            return true;
        case Key::Back:
            value.SetBool(mAIControls.mBack);
            return true;
        case Key::Jump:
            value.SetBool(mAIControls.mJump);
            return true;
        case Key::JumpDown:
            value.SetBool(mAIControls.mJumpDown);
            return true;
        case Key::DistanceToTarget:
            value.SetNumber(GetDistanceToTarget());
            return true;
        case Key::HDistanceToTarget:
            value.SetNumber(hdist);
            return true;
        case Key::AngleToTarget:
            value.SetNumber(both ? float(std::atan2(other->mPosition.y - own->mPosition.y, hdist)) : 0.0f);
            return true;
        case Key::DestDist:
            value.SetNumber(GetDestDist());
            return true;
        case Key::IsOnTargetPlatform:
            value.SetBool(IsOnTargetPlatform());
            return true;
        case Key::FacingTarget:
            value.SetBool(both && own->IsFacingPoint(other->mPosition));
            return true;
        case Key::TargetFacingMe:
            value.SetBool(both && other->IsFacingPoint(own->mPosition));
            return true;
        case Key::TargetAboveMe:
            value.SetBool(both && other->mCollisionStatus == Sim::COLLISION_AIR &&
                          other->mPosition.y > own->mPosition.y && hdist < kAboveReach);
            return true;
        case Key::TargetIsInAir:
            value.SetBool(other && other->mCollisionStatus == Sim::COLLISION_AIR);
            return true;
        case Key::TargetIsOnWall:
            value.SetBool(other && other->mCollisionStatus == Sim::COLLISION_WALL);
            return true;
        case Key::TargetBusy:
            value.SetBool(target && target->IsBusy());
            return true;
        case Key::TargetIsBlocking: {
            const Sim::cItemCombat* combat = target ? target->GetCombatInterface() : nullptr;
            value.SetBool(combat && combat->IsBlocking());
            return true;
        }
        case Key::TargetCanBeGrappled: {
            const Sim::sGameItemAttributes* attributes = target ? target->GetAttributes() : nullptr;
            const Sim::cItemGrapple* grapple = target ? target->GetGrappleInterface() : nullptr;
            value.SetBool(attributes && attributes->mCanBeGrappled &&
                          (!grapple || (!grapple->IsGrappled() && !grapple->IsGrappling())));
            return true;
        }
        case Key::IsClosestToTarget: {
            const auto* cache =
                target ? dynamic_cast<const Sim::cGameItemQueryCache*>(target->GetQueryCache()) : nullptr;
            value.SetBool(cache && cache->GetCachedCharacter(Sim::cGameItemQueryCache::CLOSEST_ENEMY) == mOwner);
            return true;
        }
        case Key::HasLineOfSight:
            value.SetBool(HasLineOfSightToTarget());
            return true;
        case Key::IsScreened:
            value.SetBool(GetScreener() != nullptr);
            return true;
        case Key::OnlyThreatOnSide:
            value.SetBool(IsOnlyThreatOnTargetSide());
            return true;
        case Key::CantReachTarget:
            value.SetBool(mCantReachThinker && mCantReachThinker->IsActiveLastTick());
            return true;
        case Key::CanAttackTarget:
            value.SetBool(mStrategizer && mStrategizer->AICanAttackCharacter(mOwner, target, true));
            return true;
        case Key::CanAttackNoThrottle:
            value.SetBool(mStrategizer && mStrategizer->AICanAttackCharacter(mOwner, target, false));
            return true;
        case Key::CanShootTarget:
            value.SetBool(mStrategizer && mStrategizer->AICanShootCharacter(mOwner, target));
            return true;
        default:
            return false;
    }
}

bool cBrain::SetValue(unsigned key, const cVariant& value)
{
    const bool isNumber = value.GetType() == cVariant::TYPE_NUMBER;
    switch (key) {
        case Key::AttackRange:
            if (isNumber) mAttackRange = value.GetNumber();
            return isNumber;
        case Key::ScreenedRange:
            if (isNumber) mScreenedRange = value.GetNumber();
            return isNumber;
        case Key::MeleePriority:
            if (isNumber) mMeleePriority = value.GetNumber();
            return isNumber;
        case Key::AIActive:
            if (value.GetType() == cVariant::TYPE_BOOL) {
                mActivated = value.GetBool();
                return true;
            }
            mActivated = false;
            return false;
        default:
            return false;
    }
}

// --- Debug and saving ---------------------------------------------------------

void cBrain::GetDebugString(cStringBuilder& out) const
{
    out << "Role: ";
    switch (GetRole()) {
        case AIROLE_MELEE:
            out << "Melee (priority " << mMeleePriority << ")";
            break;
        case AIROLE_SHOOTER:
        case AIROLE_NONE:
            out << "Sniper";
            break;
        case AIROLE_PLATFORM_GUARD:
            out << "PlatformGuard";
            break;
        default:
            out << "Invalid";
            break;
    }
    if (mIsPassive) out << "   PASSIVE";
    out << "\n";
    mLocomotor->GetDebugString(out);
    if (mMeleePriority > 0.0f) out << "Melee Priority:" << mMeleePriority << "\n";
    if (mThinkers.empty()) {
        out << "No thinkers"
            << "\n";
    } else {
        out << "Thinkers:"
            << "\n";
        for (const auto& thinker : mThinkers)
            out << (thinker->IsActiveLastTick() ? " *" : "  ") << thinker->GetName() << ": "
                << EscapedHtml(thinker->GetDebugString()) << "\n";
    }
    const Sim::cItemPhysics* own = PhysicsOf(mOwner);
    const Sim::cItemPhysics* other = PhysicsOf(GetTargetCharacter());
    if (own && other) {
        const Vect2 delta = other->mPosition - own->mPosition;
        const float angle = float(std::atan2(delta.y, std::fabs(delta.x)));
        out << "Angle To Target: " << angle * kRadiansToDegrees << " Dist: " << delta.Length() / kTile << " tiles\n";
    }
}

void cBrain::Serialize(Serializer& s)
{
    s.PushMeta("cBrain");
    s.Serialize(mTargetGUID, "mTargetGUID");
    s.Serialize(mThoughtLastTick, "mThoughtLastTick");
    s.Serialize(mActivated, "mActivated");
    s.Serialize(mAttackRange, "mAttackRange");
    s.Serialize(mScreenedRange, "mScreenedRange");
    s.Serialize(mThoughtControl, "mThoughtControl");
    s.Serialize(mAIControls, "mAIControls");
    s.Serialize(mIsPassive, "mIsPassive");
    s.Serialize(mLastScreenerGUID, "mLastScreenerGUID");
    s.Serialize(mLastDestDist, "mLastDestDist");
    // A restored enemy must go on as the saved one would: its priority set by
    // data, when it last changed target and the path it was following.
    s.Serialize(mMeleePriority, "mMeleePriority");
    s.Serialize(mTargetChangeTime, "mTargetChangeTime");
    s.Serialize(*mLocomotor, "mLocomotor");
    if (s.IsReading()) {
        CreateThinkers();
        ClearFrameCaches();
    }
    for (const auto& thinker : mThinkers) thinker->Serialize(s);
    s.PopMeta();
}

}  // namespace AI

#include "combat/action_region.h"

#include <algorithm>
#include <cmath>

#include "foundation/geometry/collision_tests.h"
#include "foundation/hash.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/game_item_manager.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

constexpr int32_t kCollisionAir = 2;
const uint32_t kMeatShieldTag = Util::HashI("MEATSHIELD");
const uint32_t kGrappleBreakTag = Util::HashI("grapplebreak");

uint32_t CurrentStateOf(const cGameItem& item)
{
    const cItemStateGraph* state = item.GetStateGraph();
    return state ? state->GetCurrentStateHash() : 0;
}

}  // namespace

// --- Parameters ----------------------------------------------------------------

void sActionRegionParameters::Serialize(Serializer& s)
{
    s.PushMeta("sActionRegionParameters");
    s.Serialize(mDimensions, "mDimensions");
    s.Serialize(mOffset, "mOffset");
    s.Serialize(mDimensions2, "mDimensions2");
    s.Serialize(mMovement, "mMovement");
    s.Serialize(mMovementTime, "mMovementTime");
    s.Serialize(mMovementDelay, "mMovementDelay");
    s.Serialize(mFollowOwner, "mFollowOwner");
    s.Serialize(mLifeSpan, "mLifeSpan");
    s.Serialize(mFullHits, "mFullHits");
    s.Serialize(mReducedHits, "mReducedHits");
    s.Serialize(mCanHitSelf, "mCanHitSelf");
    s.Serialize(mCanHitOwnTeam, "mCanHitOwnTeam");
    s.Serialize(mCanHitOtherTeam, "mCanHitOtherTeam");
    s.Serialize(mStartsGrapple, "mStartsGrapple");
    s.Serialize(mStartsGrappled, "mStartsGrappled");
    s.Serialize(mFlip, "mFlip");
    s.Serialize(mNoFacing, "mNoFacing");
    s.Serialize(mSetDistance, "mSetDistance");
    s.Serialize(mTargetDistance, "mTargetDistance");
    s.Serialize(mTargetDistanceTime, "mTargetDistanceTime");
    s.Serialize(mGrappleBone, "mGrappleBone");
    s.Serialize(mGrappleSlot, "mGrappleSlot");
    s.Serialize(mGrappleEvent, "mGrappleEvent");
    s.Serialize(mFullDamage, "mFullDamage");
    s.Serialize(mReducedDamage, "mReducedDamage");
    s.Serialize(mHitPeriod, "mHitPeriod");
    s.Serialize(mMaxHitsPerVictim, "mMaxHitsPerVictim");
    s.Serialize(mNthHitDamage, "mNthHitDamage");
    s.Serialize(mLayerOverride, "mLayerOverride");
    s.Serialize(mIgnoreInAir, "mIgnoreInAir");
    s.PopMeta();
}

void cActionRegion::sHitRecord::Serialize(Serializer& s)
{
    s.PushMeta("HitRecord");
    s.Serialize(mSimTime, "mSimTime");
    s.Serialize(mNumHits, "mNumHits");
    s.PopMeta();
}

// --- Life ----------------------------------------------------------------------

cActionRegion::cActionRegion(cSimulation* simulation) : mSimulation(simulation) {}

cActionRegion::cActionRegion(cSimulation* simulation, uint32_t guid, uint32_t owner, uint32_t grandOwner,
                             const sActionRegionParameters& parameters, bool facingRight)
    : mSimulation(simulation),
      mDimensions(parameters.mDimensions),
      mOwnerGUID(owner),
      mGrandOwnerGUID(grandOwner == kNone ? owner : grandOwner),
      mGUID(guid),
      mHitsLeft(uint32_t(parameters.mFullHits) + uint32_t(parameters.mReducedHits)),
      mTimeToLive(parameters.mLifeSpan),
      mCoarseRadiusSq((parameters.mDimensions.x * parameters.mDimensions.x +
                       parameters.mDimensions.y * parameters.mDimensions.y) *
                      0.25f),
      mActive(true),
      mFacingRight(parameters.mFlip ? !facingRight : facingRight),
      mParameters(parameters)
{
    if (const cGameItem* ownerItem = GetOwner()) mOwnerSpawnState = CurrentStateOf(*ownerItem);
}

cGameItem* cActionRegion::GetOwner() const
{
    if (mOwnerGUID == kNone || !mSimulation) return nullptr;
    const cGameItemManager* items = mSimulation->GetGameItemManager();
    return items ? items->GetGameItemByGUID(mOwnerGUID) : nullptr;
}

bool cActionRegion::Update(float dt)
{
    const cGameItem* owner = GetOwner();
    mHitThisTick = false;
    const float ttl0 = mTimeToLive;

    if (owner) {
        // A frozen owner (hit stop) stops the region's clock.
        if (!owner->IsFrozen()) mTimeToLive -= dt;
        if (CurrentStateOf(*owner) != mOwnerSpawnState) return false;
    } else {
        mTimeToLive -= dt;
    }
    if (!mActive || mHitsLeft == 0) return false;
    if (mTimeToLive < 0.0f) return false;

    const sActionRegionParameters& p = mParameters;
    if (ttl0 >= p.mLifeSpan || p.mFollowOwner) {
        owner = GetOwner();
        if (!owner) return false;
        const Vect2 position = owner->GetPosition();
        const float offsetX = owner->IsFacingRight() ? p.mOffset.x : -p.mOffset.x;
        mSpawnCenter = Vect2(position.x + offsetX, position.y + p.mOffset.y);
        mCenter = mSpawnCenter;
    }

    const float elapsed = p.mLifeSpan - mTimeToLive;
    if (elapsed < p.mMovementDelay || p.mMovementTime <= 0.0f) return true;
    const float t = std::clamp((elapsed - p.mMovementDelay) / p.mMovementTime, 0.0f, 1.0f);
    const float moveX = mFacingRight ? t * p.mMovement.x : -(t * p.mMovement.x);
    mCenter = Vect2(mSpawnCenter.x + moveX, mSpawnCenter.y + t * p.mMovement.y);
    mDimensions = Vect2((1.0f - t) * p.mDimensions.x + t * p.mDimensions2.x,
                        (1.0f - t) * p.mDimensions.y + t * p.mDimensions2.y);
    return true;
}

// --- Damage --------------------------------------------------------------------

unsigned cActionRegion::GetNumberOfTimesHitGUID(uint32_t victim) const
{
    const auto it = mHitRecord.find(victim);
    return it == mHitRecord.end() ? 0 : it->second.mNumHits;
}

const sDamageDescription& cActionRegion::GetPhaseDamageDesc() const
{
    return mHitsLeft > mParameters.mReducedHits ? mParameters.mFullDamage : mParameters.mReducedDamage;
}

const sDamageDescription& cActionRegion::GetAppropriateDamageDesc(uint32_t victim) const
{
    const auto record = mHitRecord.find(victim);
    if (record != mHitRecord.end()) {
        const auto nth = mParameters.mNthHitDamage.find(record->second.mNumHits);
        if (nth != mParameters.mNthHitDamage.end()) return nth->second;
    }
    return GetPhaseDamageDesc();
}

bool cActionRegion::CanHitObject(const cGameItem& item)
{
    const sActionRegionParameters& p = mParameters;
    if (!mActive) return false;
    if (p.mStartsGrapple) {
        const sGameItemAttributes* attributes = item.GetAttributes();
        if (!attributes || !attributes->mCanBeGrappled) return false;
    }
    if (mHitsLeft == 0) return false;

    const cGameItem* owner = GetOwner();
    if (owner && CurrentStateOf(*owner) != mOwnerSpawnState) return false;
    const uint32_t ownerGrandOwner = owner ? owner->mGrandOwnerGUID : kNone;

    if (owner && item.mTeam != 3 && item.mTeam != 4) {
        const bool sameTeam = item.mTeam == owner->mTeam;
        if (!p.mCanHitOwnTeam && sameTeam && !(item.StateHasTag(kMeatShieldTag) && !p.mStartsGrapple)) return false;
        if (!p.mCanHitOtherTeam && !sameTeam) return false;
    }
    const uint32_t guid = item.GetGUID();
    if (!p.mCanHitSelf && guid == mOwnerGUID) return false;
    if (guid == ownerGrandOwner) return false;
    if (std::find(mNullified.begin(), mNullified.end(), guid) != mNullified.end()) return false;

    const auto record = mHitRecord.find(guid);
    if (record != mHitRecord.end()) {
        if (record->second.mNumHits >= p.mMaxHitsPerVictim) return false;
        const sSimTime now = mSimulation ? mSimulation->GetSimTime() : sSimTime();
        if (now - record->second.mSimTime < p.mHitPeriod) return false;
    }
    if (!p.mCanHitSelf && guid == mGrandOwnerGUID) return false;

    const cItemGrapple* grapple = item.GetGrappleInterface();
    if (grapple && grapple->IsGrappled()) {
        const uint32_t grappler = grapple->GetGrapplerGUID();
        if (grappler == mOwnerGUID || grappler == ownerGrandOwner) return false;
        if (!item.StateHasTag(kMeatShieldTag) && !GetAppropriateDamageDesc(guid).mTags.Contains(kGrappleBreakTag))
            return false;
    }

    const cItemPhysics* ownerBody = owner ? owner->GetPhysicsObject() : nullptr;
    const cItemPhysics* body = item.GetPhysicsObject();
    if (ownerBody && ownerBody->InBounds(0.0f) && body && !body->InBounds(kBoundsMargin)) return false;
    if (p.mIgnoreInAir && body && body->mCollisionStatus == kCollisionAir) return false;
    return true;
}

void cActionRegion::AddHit(uint32_t victim, bool consumesHit)
{
    if (consumesHit && mHitsLeft > 0) --mHitsLeft;
    mHitThisTick = true;
    const sSimTime now = mSimulation ? mSimulation->GetSimTime() : sSimTime();
    sHitRecord& record = mHitRecord[victim];
    ++record.mNumHits;
    record.mSimTime = now;
}

// --- Geometry ------------------------------------------------------------------

bool cActionRegion::TestPoint(const Vect2& p) const
{
    const float hw = mDimensions.x * 0.5f;
    const float hh = mDimensions.y * 0.5f;
    return mCenter.x - hw <= p.x && p.x <= mCenter.x + hw && mCenter.y - hh <= p.y && p.y <= mCenter.y + hh;
}

bool cActionRegion::TestSegmentSkipPointTest(const Vect2& a, const Vect2& b) const
{
    const float hw = mDimensions.x * 0.5f;
    const float hh = mDimensions.y * 0.5f;
    const Vect2 m = (a + b) * 0.5f - mCenter;
    const Vect2 d = (b - a) * 0.5f;
    if (std::fabs(m.x) > hw + std::fabs(d.x)) return false;
    if (std::fabs(m.y) > hh + std::fabs(d.y)) return false;
    return !(std::fabs(m.x * d.y - d.x * m.y) > hw * std::fabs(d.y) + hh * std::fabs(d.x));
}

bool cActionRegion::TestTriangle(const Vect2& a, const Vect2& b, const Vect2& c) const
{
    const float hw = mDimensions.x * 0.5f;
    const float hh = mDimensions.y * 0.5f;
    const float left = mCenter.x - hw;
    const float right = mCenter.x + hw;
    const float bottom = mCenter.y - hh;
    const float top = mCenter.y + hh;
    if (a.x < left && b.x < left && c.x < left) return false;
    if (a.x > right && b.x > right && c.x > right) return false;
    if (a.y > top && b.y > top && c.y > top) return false;
    if (a.y < bottom && b.y < bottom && c.y < bottom) return false;
    if (TestPoint(a) || TestPoint(b) || TestPoint(c)) return true;
    if (TestSegmentSkipPointTest(a, b) || TestSegmentSkipPointTest(b, c) || TestSegmentSkipPointTest(a, c))
        return true;
    return CollisionTests::TestPointInTriangle(a, b, c, mCenter);
}

// --- Nullification -------------------------------------------------------------

bool cActionRegion::CanNullify() const
{
    const sDamageDescription& desc = GetPhaseDamageDesc();
    return desc.mNullAll || !desc.mNullifyTags.m_tags.empty();
}

bool cActionRegion::Overlaps(cActionRegion& other)
{
    const float dx = std::fabs(mCenter.x - other.mCenter.x);
    const float dy = std::fabs(mCenter.y - other.mCenter.y);
    return dx <= (mDimensions.x + other.mDimensions.x) * 0.5f && dy <= (mDimensions.y + other.mDimensions.y) * 0.5f;
}

void cActionRegion::TestNullify(cActionRegion& other)
{
    const bool full = mHitsLeft > mParameters.mReducedHits;
    const sDamageDescription& mine = full ? mParameters.mFullDamage : mParameters.mReducedDamage;
    const sDamageDescription& theirs = full ? other.mParameters.mFullDamage : other.mParameters.mReducedDamage;
    if (!mine.mNullAll && !theirs.mTags.ContainsAnyTags(mine.mNullifyTags)) return;
    if (!Overlaps(other)) return;
    if (std::find(other.mNullified.begin(), other.mNullified.end(), mOwnerGUID) == other.mNullified.end())
        other.mNullified.push_back(mOwnerGUID);
}

// --- Persistence ---------------------------------------------------------------

void cActionRegion::Serialize(Serializer& s)
{
    s.PushMeta("cActionRegion");
    s.Serialize(mCenter, "mCenter");
    s.Serialize(mDimensions, "mDimensions");
    s.Serialize(mSpawnCenter, "mSpawnCenter");
    s.Serialize(mOwnerGUID, "mOwnerGUID");
    s.Serialize(mGrandOwnerGUID, "mGrandOwnerGUID");
    s.Serialize(mGUID, "mGUID");
    s.Serialize(mHitsLeft, "mHitsLeft");
    s.Serialize(mTimeToLive, "mTimeToLive");
    s.Serialize(mCoarseRadiusSq, "mCoarseRadiusSq");
    s.Serialize(mOwnerSpawnState, "mOwnerSpawnState");
    s.Serialize(mHitRecord, "mHitRecord");
    s.Serialize(mHitThisTick, "mHitThisTick");
    s.Serialize(mActive, "mActive");
    s.Serialize(mFacingRight, "mFacingRight");
    s.Serialize(mParameters, "mParameters");
    s.Serialize(mNullified, "mNullified");
    s.PopMeta();
}

}  // namespace Sim

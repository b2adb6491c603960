// The victim side of melee hits and shots: whether a region or a shot touches
// the item's silhouette, and how the item reacts (blocking, dodging,
// knockback, hit stop, grapples and the events on both items).

#include <cmath>
#include <cstring>
#include <string>

#include "animation/working_set.h"
#include "combat/action_region.h"
#include "combat/combat_interface.h"
#include "combat/physics/physics_object.h"
#include "combat/shot.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

// Detection starts only within the attack's reach plus this squared margin.
constexpr float kCoarseMarginSq = 65536.0f;

bool Has(const TagSet& set, const char* tag)
{
    return set.Contains(Util::HashI(tag));
}

void AddOnce(TagSet& set, const char* tag)
{
    const uint32_t hash = Util::HashI(tag);
    if (!set.Contains(hash)) set.m_tags.push_back(hash);
}

float DistSq(const Vect2& a, const Vect2& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

int32_t StatusOf(const cGameItem* item)
{
    const cItemPhysics* body = item ? item->GetPhysicsObject() : nullptr;
    return body ? body->mCollisionStatus : -1;
}

}  // namespace

void cCombatInterface::UpdateCollisionGeometry()
{
    if (mCollisionGeometryValid) return;
    mCollisionGeometryValid = true;
    mCollisionTriangles.clear();

    Mat3x2 base;
    mOwner->GetBaseMatrix(base);
    const sGameItemAttributes* attributes = Attributes();
    const cSimulation* sim = GetSim();
    const cItemStateGraph* state = mOwner->GetStateGraph();
    if (!attributes || !sim || !state) return;

    Animation::cWorkingSet set;
    set.SetPreBank(mOwner->GetGameItemInfo().mSkillAnimBank);
    set.SetSourceBank(attributes->mNameHash);
    const uint32_t skin = mOwner->GetSwapSkinIndex();
    if (skin != kNone && skin < attributes->mSwapSkins.size()) {
        // The name fills its fixed field and may lack a terminator.
        const auto& source = attributes->mSwapSkins[skin].mSource;
        set.mSkinBank = Util::HashI(std::string(source, strnlen(source, sizeof source)).c_str());
    }
    set.mExtraFiles = attributes->mNoLoadSourceHashes;

    uint32_t animHash = 0;
    int32_t playMode = 0;
    bool isOverride = false;
    if (!state->GetAnimation(animHash, playMode, isOverride)) return;
    if (isOverride) playMode = 0;
    const Animation::cAnimation* animation = sim->GetGameItemServices().GetAnimation(set, animHash);
    if (!animation) return;
    animation->CollectCollision(base, state->GetTimeInState(), Animation::ePlayMode(playMode), mCollisionTriangles,
                                attributes->mCollisionSymbols, set);
}

bool cCombatInterface::DetectHit(cItemActionRegion& region)
{
    auto* real = dynamic_cast<cActionRegion*>(&region);
    return real && DetectHit(*real);
}

bool cCombatInterface::DetectHit(cItemShot& shot)
{
    auto* real = dynamic_cast<cShot*>(&shot);
    return real && DetectHit(*real);
}

bool cCombatInterface::DetectHit(cActionRegion& region)
{
    // The checks before the silhouette have no side effects, so the cheapest
    // and most selective, the distance, goes first.
    if (DistSq(Position(), region.GetCenter()) >= region.GetCoarseRadiusSq() + kCoarseMarginSq) return false;
    if (!region.CanHitObject(*mOwner)) return false;
    const uint32_t guid = mOwner->GetGUID();
    const sDamageDescription& desc = region.GetAppropriateDamageDesc(guid);
    if (!CanBeDamagedByTags(desc.mTags)) return false;

    const cGameItem* owner = region.GetOwner();
    if (const cItemGrapple* grapple = mOwner->GetGrappleInterface())
        if (grapple->GetGrappleeGUID(0) != kNone && owner && grapple->HasMeatShield(owner->GetPosition())) return false;

    UpdateCollisionGeometry();
    const Animation::sCollisionTriangle* hit = nullptr;
    for (const Animation::sCollisionTriangle& t : mCollisionTriangles)
        if (region.TestTriangle(t.mPoints[0], t.mPoints[1], t.mPoints[2])) {
            hit = &t;
            break;
        }
    if (!hit) return false;
    // The reaction may change the cache; the event needs the triangle after it.
    const Animation::sCollisionTriangle triangle = *hit;

    const sGameItemAttributes* attributes = Attributes();
    const bool consumes = !attributes || attributes->mConsumesHit;
    const bool blocked = OnHit(region);
    region.AddHit(guid, consumes);
    if (blocked || !consumes) return true;

    // The owner may have gone while the hit was handled.
    cGameItem* attacker = mOwner->FindItem(region.mOwnerGUID);
    if (cCombatInterface* theirs = attacker ? dynamic_cast<cCombatInterface*>(attacker->GetCombatInterface()) : nullptr)
        theirs->OnHitOther(guid, &desc == &region.mParameters.mFullDamage, desc);

    const Vect2* p = triangle.mPoints;
    const Vect2 at((p[0].x + p[1].x + p[2].x) * 0.333f, (p[0].y + p[1].y + p[2].y) * 0.333f);
    cSimulation* sim = GetSim();
    if (sim && sim->GetEventManager()) sim->GetEventManager()->AddEvent(cHitEvent(sim, guid, region.mGUID, at));
    return true;
}

bool cCombatInterface::DetectHit(cShot& shot)
{
    const float range = shot.mParams.mMaxRange;
    if (DistSq(Position(), shot.mBasePos) >= range * range + kCoarseMarginSq) return false;
    if (!shot.CanHitObject(*mOwner)) return false;

    UpdateCollisionGeometry();
    cSimulation* sim = GetSim();
    for (const Animation::sCollisionTriangle& t : mCollisionTriangles) {
        const Vect2& a = t.mPoints[0];
        const Vect2& b = t.mPoints[1];
        const Vect2& c = t.mPoints[2];
        if (!shot.TestTriangle(a, b, c)) continue;
        if (!sim) return true;  // no level to block the view
        const Vect2 centroid((a.x + b.x + c.x) * 0.33333334f, (a.y + b.y + c.y) * 0.33333334f);
        for (const Vect2& target : {a, b, c, centroid}) {
            const cCollisionSegment* segment = nullptr;
            CollisionPoint point;
            if (!sim->GetFirstCollision(shot.mBasePos, target, 0.0f, segment, point)) return true;
        }
    }
    return false;
}

void cCombatInterface::TakeSuggestedKnockback(const sDamageDescription& desc)
{
    cSimulation* sim = GetSim();
    const auto draw = [sim](float mean, float deviation) {
        return sim ? sim->GetRng().GetNoisySingle(mean, deviation) : mean;
    };
    if (desc.mHasSuggestedKnockback) {
        mLastSuggestedKnockbackSet = true;
        mLastSuggestedKnockbackAngle = draw(desc.mSuggestedKnockbackAngle, desc.mSuggestedKnockbackAngleNoise);
        mLastSuggestedKnockbackSpeed = draw(desc.mSuggestedKnockbackSpeed, desc.mSuggestedKnockbackSpeedNoise);
    } else {
        mLastSuggestedKnockbackSet = false;
        mLastSuggestedKnockbackAngle = 0.0f;
        mLastSuggestedKnockbackSpeed = 0.0f;
    }
    mLastSuggestedKnockbackProjectionSpeedSet = desc.mHasSuggestedKnockbackProjectionSpeed;
    mLastSuggestedKnockbackProjectionSpeed =
        desc.mHasSuggestedKnockbackProjectionSpeed ? desc.mSuggestedKnockbackProjectionSpeed : 0.0f;
}

void cCombatInterface::EndOwnCombo()
{
    if (mComboCount == 0) return;
    const uint32_t previous = mComboCount;
    mComboCount = 0;
    RaiseComboChange(previous, 0);
}

bool cCombatInterface::OnHit(const cActionRegion& region)
{
    cGameItem* attacker = mOwner->FindItem(region.mOwnerGUID);
    const uint32_t guid = mOwner->GetGUID();
    const sDamageDescription& desc = region.GetAppropriateDamageDesc(guid);
    cItemPhysics* body = mOwner->GetPhysicsObject();
    const Vect2 attackerAt = attacker ? attacker->GetPosition() : Vect2();
    const bool faces = body ? body->IsFacingPoint(attackerAt) : false;
    const bool facing = attacker && faces;
    const bool behind = attacker && !faces;

    const bool guard = IsBlocking();
    bool blocked = (guard && facing) || (IsBlockingBack() && behind);
    if (Has(desc.mTags, "unblockable") && !StateHasTag("superblocking")) blocked = false;

    if (StateHasTag("dodge") && !Has(desc.mTags, "undodgeable")) return true;

    const sSimTime now = Now();
    if (blocked) {
        mLastBlockTime = now;
        if (attacker) mLastBlockedAttackerGUID = attacker->GetGUID();
        mLastHitTags = desc.mTags;
        const int32_t status = StatusOf(attacker);
        if (status == COLLISION_AIR)
            AddOnce(mLastHitTags, "hitfromair");
        else if (status == COLLISION_GROUND)
            AddOnce(mLastHitTags, "hitfromground");
        if (behind) AddOnce(mLastHitTags, "BLOCKEDBACK");
        ProcessEvent(Util::HashI("ONBLOCKEDHIT"));
        const sGameItemAttributes* attributes = Attributes();
        if (attributes && desc.mTags.ContainsAnyTags(attributes->mBlockedDamageTags))
            DoNegativeHealthDelta(desc.mBaseDamage * attributes->mBlockedDamagePercent,
                                  attacker ? attacker->GetGUID() : kNone, desc.mTags);
        // The block's own damage may have removed the attacker's handlers; look again.
        attacker = mOwner->FindItem(region.mOwnerGUID);
        if (attacker) {
            if (auto* mine = dynamic_cast<cPhysicsObject*>(mOwner->GetPhysicsObject()))
                if (mine->mCollisionStatus == COLLISION_GROUND || mine->mCollisionStatus == COLLISION_AIR)
                    mine->TurnToFacePoint(attacker->GetPosition());
            attacker->ProcessEvent(Util::HashI("ONWASBLOCKED"));
        }
        return true;
    }

    const sActionRegionParameters& params = region.mParameters;
    if (attacker) {
        int32_t& depth = mOwner->GetGameItemInfo().mDepth;
        const int32_t theirs = attacker->GetGameItemInfo().mDepth;
        if (params.mLayerOverride == 1)
            depth = theirs - 1;
        else if (params.mLayerOverride == 2)
            depth = theirs + 1;
        else if (params.mLayerOverride == 3)
            depth = theirs;
    }
    TakeSuggestedKnockback(desc);
    mLastHitHeight = region.GetCenter().y - Position().y;
    mOwner->Freeze(desc.mFreezeTime);
    if (attacker) attacker->Freeze(desc.mSelfFreezeTime);

    bool attackerFacesRight = region.mFacingRight;
    if (params.mNoFacing && attacker) attackerFacesRight = Position().x > attacker->GetPosition().x;

    if (params.mSetDistance && attacker && region.GetNumberOfTimesHitGUID(guid) == 0)
        if (auto* mine = dynamic_cast<cPhysicsObject*>(body))
            mine->SetGroundWarpOnHit(attacker, params.mTargetDistance, params.mTargetDistanceTime);

    if (const cItemGrapple* grapple = mOwner->GetGrappleInterface()) {
        cGameItem* grappler = grapple->IsGrappled() ? mOwner->FindItem(grapple->GetGrapplerGUID()) : nullptr;
        if (grappler && attacker && attacker != grappler && !StateHasTag("MEATSHIELD"))
            grappler->ProcessEvent(Util::HashI("GRAPPLEEHITBYOTHER"));
    }

    SetLastHit(Util::HashI("ONHIT"), attacker, desc, attackerFacesRight);

    // Damage handlers may have removed the attacker; grapple only with one still here.
    attacker = mOwner->FindItem(region.mOwnerGUID);
    const sGameItemAttributes* attributes = Attributes();
    if (params.mStartsGrapple && attributes && attributes->mCanBeGrappled && attacker)
        if (cItemGrapple* theirs = attacker->GetGrappleInterface())
            theirs->StartGrapple(params.mGrappleSlot, guid, params.mGrappleBone, params.mGrappleEvent, true);

    EndOwnCombo();
    return false;
}

void cCombatInterface::OnShot(const cItemShot& shot)
{
    if (const auto* real = dynamic_cast<const cShot*>(&shot)) OnShot(*real);
}

void cCombatInterface::OnShot(const cShot& shot)
{
    cGameItem* shooter = mOwner->FindItem(shot.mOwner);
    const sDamageDescription& desc = shot.mParams.mDamage;
    TakeSuggestedKnockback(desc);
    const Vect2 at = Position();
    mLastShotHeight = (shot.mBasePos.y - at.y) + std::fabs(shot.mBasePos.x - at.x) * std::tan(shot.mParams.mAngle);
    // A shooter gone since it fired leaves a hit without an attacker, its
    // direction the one the shot was fired in.
    const bool attackerFacesRight = shooter ? at.x > shooter->GetPosition().x : !shot.mFlip;
    SetLastHit(Util::HashI("ONSHOT"), shooter, desc, attackerFacesRight);
    EndOwnCombo();
}

}  // namespace Sim

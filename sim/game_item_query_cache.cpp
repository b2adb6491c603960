#include "sim/game_item_query_cache.h"

#include <cmath>

#include "foundation/hash.h"
#include "level/collision_segment.h"
#include "sim/game_item_attributes.h"

namespace Sim {

namespace {
constexpr uint32_t kTouchingEnemy = Util::HashI("TouchingEnemy");
constexpr uint32_t kDistanceToClosestEnemy = Util::HashI("DISTANCETOCLOSESTENEMY");
constexpr uint32_t kDistanceToClosestFacingEnemy = Util::HashI("DISTANCETOCLOSESTFACINGENEMY");
constexpr uint32_t kFacingClosestEnemy = Util::HashI("FACINGCLOSESTENEMY");
constexpr uint32_t kCanLandOnEnemy = Util::HashI("can_land_on_enemy");
constexpr uint32_t kFacingAllEnemies = Util::HashI("FACINGALLENEMIES");
constexpr uint32_t kBackTurnedOnEnemies = Util::HashI("BACKTURNEDONENEMIES");
constexpr uint32_t kSurroundedByEnemies = Util::HashI("SURROUNDEDBYENEMIES");
constexpr uint32_t kEnemyOnPlatform = Util::HashI("ENEMYONPLATFORM");
constexpr uint32_t kFacingEnemyOnPlatform = Util::HashI("FACINGENEMYONPLATFORM");
constexpr uint32_t kFacingAllyOnPlatform = Util::HashI("FACINGALLYONPLATFORM");
constexpr uint32_t kDistanceToClosestFacingEnemyOnPlatform = Util::HashI("DISTANCETOCLOSESTFACINGENEMYONPLATFORM");
constexpr uint32_t kPassThroughTag = Util::HashI("passthrough");
constexpr uint32_t kNoPounceTag = Util::HashI("nopounce");
// The f32 nearest 10^12: "nothing found" for the distance questions.
constexpr float kFarAway = 999999995904.0f;
constexpr float kTouchRange = 128.0f;
constexpr float kLandingReach = 64.0f;
// Team 3 is nobody's enemy in the value questions.
constexpr int32_t kNeutralTeam = 3;

bool GameItemQueryCacheFaces(const cGameItem& item, const Vect2& point)
{
    const cItemPhysics* physics = item.GetPhysicsObject();
    return physics && physics->IsFacingPoint(point);
}

float GameItemQueryCacheDistSq(const cGameItem& a, const cGameItem& b)
{
    const Vect2 d = a.GetPosition() - b.GetPosition();
    const float dx2 = d.x * d.x;
    const float dy2 = d.y * d.y;
    return dx2 + dy2;
}

bool Candidate(const cGameItem* owner, const cGameItem* candidate)
{
    return candidate && candidate != owner && candidate->IsCharacter();
}
}  // namespace

bool sClosestEnemyCharacterEligibilityFunctor::operator()(cGameItem* candidate, float& score) const
{
    // The team first: it is a field, and half the world fails it.
    if (!candidate || candidate->mTeam == mOwner->mTeam || !Candidate(mOwner, candidate) || candidate->IsDead())
        return false;
    if (mFacing && !GameItemQueryCacheFaces(*mOwner, candidate->GetPosition())) return false;
    score = GameItemQueryCacheDistSq(*candidate, *mOwner);
    return true;
}

bool sPushAwayEligibilityFunctor::operator()(cGameItem* candidate, float& score) const
{
    if (!Candidate(mOwner, candidate) || candidate->IsDead() || candidate->mTeam != mOwner->mTeam) return false;
    const cItemPhysics* mine = mOwner->GetPhysicsObject();
    const cItemPhysics* theirs = candidate->GetPhysicsObject();
    if (!mine || !theirs || mine->mCollisionStatus != theirs->mCollisionStatus) return false;
    score = GameItemQueryCacheDistSq(*candidate, *mOwner);
    return true;
}

bool sClosestHumanControlledPlayerFunctor::operator()(cGameItem* candidate, float& score) const
{
    if (!candidate || !candidate->IsHumanControlled() || !Candidate(mOwner, candidate)) return false;
    score = GameItemQueryCacheDistSq(*candidate, *mOwner);
    return true;
}

bool sLandingGrappleEligibiltyFunctor::operator()(cGameItem* candidate, float& score) const
{
    if (!Candidate(mOwner, candidate) || candidate->IsDead() || candidate->mTeam == mOwner->mTeam) return false;
    const Vect2 own = mOwner->GetPosition();
    const Vect2 pos = candidate->GetPosition();
    if (!GameItemQueryCacheFaces(*mOwner, pos)) return false;
    const uint32_t pounceTarget = mOwner->GetGameItemInfo().mPounceTarget;
    if (pounceTarget != cGameItem::kNone && pounceTarget != candidate->GetGUID()) return false;
    const cItemPhysics* physics = candidate->GetPhysicsObject();
    if (!physics || physics->mCollisionStatus != COLLISION_GROUND || pos.y > own.y) return false;
    const sGameItemAttributes* attributes = candidate->GetAttributes();
    if (!attributes || attributes->mTags.Contains(kNoPounceTag) || !attributes->mCanBeGrappled) return false;
    const Vect2 l = attributes->mLandingTarget;
    const Vect2 target(pos.x <= own.x ? pos.x + l.x : pos.x - l.x, pos.y + l.y);
    if (!(std::fabs(own.x - target.x) <= kLandingReach) || !(own.y <= target.y + kLandingReach)) return false;
    const cSimulation* sim = mOwner->GetSimulation();
    const cCollisionSegment* segment = nullptr;
    CollisionPoint point;
    if (sim && sim->GetFirstCollision(own, target, 0.0f, segment, point)) return false;
    // Scored from the candidate to its own landing point, so candidates of
    // one type tie and the earliest wins.
    const Vect2 d = pos - target;
    const float dx2 = d.x * d.x;
    const float dy2 = d.y * d.y;
    score = dx2 + dy2;
    return true;
}

cGameItemQueryCache::cGameItemQueryCache(cGameItem* owner) : cGameItemComponent(owner) {}

cGameItemManager* cGameItemQueryCache::Manager() const
{
    return mOwner && mOwner->GetSimulation() ? mOwner->GetSimulation()->GetGameItemManager() : nullptr;
}

void cGameItemQueryCache::ClearFrameCaches()
{
    for (Entry& entry : mEntries) entry = Entry();
}

void cGameItemQueryCache::Reset()
{
    ClearFrameCaches();
}

void cGameItemQueryCache::Serialize(Serializer& s)
{
    if (s.IsReading()) Reset();
}

cGameItem* cGameItemQueryCache::GetCachedCharacter(eGameItemCacheTypes type) const
{
    if (type < 0 || type >= CACHE_TYPE_COUNT) return nullptr;
    Entry& entry = mEntries[type];
    if (!entry.mValid) {
        entry.mValid = true;
        const cGameItem* result = Compute(type);
        entry.mResult = result ? result->GetGUID() : cGameItem::kNone;
    }
    const cGameItemManager* manager = Manager();
    return manager ? manager->GetGameItemByGUID(entry.mResult) : nullptr;
}

cGameItem* cGameItemQueryCache::Compute(eGameItemCacheTypes type) const
{
    const cGameItemManager* manager = Manager();
    if (!manager) return nullptr;
    ++mSearches;
    const Vect2 own = mOwner->GetPosition();
    switch (type) {
        case TOUCHING_ENEMY:
            return TouchingEnemy();
        case CLOSEST_ENEMY:
            return manager->FindClosestGameItem(own, 4000.0f, sClosestEnemyCharacterEligibilityFunctor(mOwner, false));
        case CLOSEST_FACING_ENEMY:
            return manager->FindClosestGameItem(own, 4000.0f, sClosestEnemyCharacterEligibilityFunctor(mOwner, true));
        case PUSH_AWAY_ALLY:
            return manager->FindClosestGameItem(own, 100.0f, sPushAwayEligibilityFunctor(mOwner));
        case CLOSEST_HUMAN_PLAYER:
            return manager->FindClosestGameItem(own, 8000.0f, sClosestHumanControlledPlayerFunctor(mOwner));
        case LANDING_GRAPPLE_TARGET: {
            const cItemPhysics* physics = mOwner->GetPhysicsObject();
            if (!physics || !(physics->mAirVelocity.y < 0.0f)) return nullptr;
            return manager->FindClosestGameItem(own, 4000.0f, sLandingGrappleEligibiltyFunctor(mOwner));
        }
        case CLOSEST_ALLY_ON_PLATFORM:
            return GetClosestAllyOnPlatform();
        default:
            return nullptr;
    }
}

cGameItem* cGameItemQueryCache::TouchingEnemy() const
{
    const cGameItemManager* manager = Manager();
    const cItemPhysics* physics = mOwner->GetPhysicsObject();
    const cCollisionSegment* segment = physics ? physics->GetCurrentCollisionSegment() : nullptr;
    const std::vector<cGameItem*>* list = manager && segment ? manager->GetPlatformList(segment->mPlatformID) : nullptr;
    if (!list) return nullptr;
    const Vect2 own = mOwner->GetPosition();
    for (cGameItem* other : *list) {
        if (other == mOwner || other->mTeam == mOwner->mTeam || other->IsDead()) continue;
        const Vect2 pos = other->GetPosition();
        if (!(std::fabs(pos.x - own.x) < kTouchRange) || !GameItemQueryCacheFaces(*mOwner, pos)) continue;
        if (other->StateHasTag(kPassThroughTag)) continue;
        return other;
    }
    return nullptr;
}

const std::vector<cGameItem*>* cGameItemQueryCache::OwnPlatformList() const
{
    const cGameItemManager* manager = Manager();
    const cItemPhysics* physics = mOwner->GetPhysicsObject();
    if (!manager || !physics) return nullptr;
    return manager->GetPlatformList(uint32_t(physics->GetEffectivePlatformID()));
}

cGameItem* cGameItemQueryCache::GetClosestAllyOnPlatform() const
{
    const cItemPhysics* physics = mOwner->GetPhysicsObject();
    if (!physics || physics->mCollisionStatus != COLLISION_GROUND) return nullptr;
    const std::vector<cGameItem*>* list = OwnPlatformList();
    if (!list) return nullptr;
    const float x = mOwner->GetPosition().x;
    cGameItem* best = nullptr;
    float bestDistance = 0.0f;
    for (cGameItem* other : *list) {
        if (other == mOwner || other->mTeam != mOwner->mTeam) continue;
        const float d = std::fabs(other->GetPosition().x - x);
        if (!best || d < bestDistance) {
            best = other;
            bestDistance = d;
        }
    }
    return best;
}

bool cGameItemQueryCache::GetValue(unsigned key, cVariant& value) const
{
    const Vect2 own = mOwner->GetPosition();
    // `visit` returns true once the answer is known, which ends the walk.
    auto enemies = [&](auto&& visit) {
        if (const cGameItemManager* manager = Manager())
            for (const auto& item : manager->GetActiveList())
                if (item->mTeam != kNeutralTeam && item->mTeam != mOwner->mTeam && item.get() != mOwner &&
                    item->IsCharacter() && visit(*item))
                    return;
    };
    auto onPlatform = [&](auto&& visit) {
        if (const std::vector<cGameItem*>* list = OwnPlatformList())
            for (const cGameItem* item : *list)
                if (item != mOwner) visit(*item);
    };
    switch (key) {
        case kTouchingEnemy:
            value.SetBool(GetCachedCharacter(TOUCHING_ENEMY) != nullptr);
            return true;
        case kDistanceToClosestEnemy:
        case kDistanceToClosestFacingEnemy: {
            value.SetNumber(kFarAway);
            const cGameItem* enemy =
                GetCachedCharacter(key == kDistanceToClosestEnemy ? CLOSEST_ENEMY : CLOSEST_FACING_ENEMY);
            if (enemy) value.SetNumber(std::sqrt(GameItemQueryCacheDistSq(*enemy, *mOwner)));
            return true;
        }
        case kFacingClosestEnemy: {
            const cGameItem* enemy = GetCachedCharacter(CLOSEST_ENEMY);
            value.SetBool(enemy && GameItemQueryCacheFaces(*mOwner, enemy->GetPosition()));
            return true;
        }
        case kCanLandOnEnemy: {
            const cItemPhysics* physics = mOwner->GetPhysicsObject();
            value.SetBool(physics && physics->mCollisionStatus == COLLISION_AIR &&
                          GetCachedCharacter(LANDING_GRAPPLE_TARGET));
            return true;
        }
        case kFacingAllEnemies:
        case kBackTurnedOnEnemies:
        case kSurroundedByEnemies: {
            int faced = 0, behind = 0;
            // One enemy behind settles "facing all", one faced settles "back
            // turned", one of each settles "surrounded".
            enemies([&](const cGameItem& enemy) {
                ++(GameItemQueryCacheFaces(*mOwner, enemy.GetPosition()) ? faced : behind);
                return key == kFacingAllEnemies      ? behind > 0
                       : key == kBackTurnedOnEnemies ? faced > 0
                                                     : faced > 0 && behind > 0;
            });
            const bool any = faced + behind > 0;
            value.SetBool(key == kFacingAllEnemies      ? any && behind == 0
                          : key == kBackTurnedOnEnemies ? any && faced == 0
                                                        : faced > 0 && behind > 0);
            return true;
        }
        case kEnemyOnPlatform:
        case kFacingEnemyOnPlatform:
        case kFacingAllyOnPlatform: {
            // Written only when true: the caller's value stands otherwise.
            bool found = false;
            onPlatform([&](const cGameItem& other) {
                const bool ally = other.mTeam == mOwner->mTeam;
                if (key == kEnemyOnPlatform)
                    found = found || !ally;
                else if (GameItemQueryCacheFaces(*mOwner, other.GetPosition()))
                    found = found || (key == kFacingAllyOnPlatform ? ally : !ally);
            });
            if (found) value.SetBool(true);
            return true;
        }
        case kDistanceToClosestFacingEnemyOnPlatform: {
            float best = kFarAway;
            onPlatform([&](const cGameItem& other) {
                if (other.mTeam != mOwner->mTeam && GameItemQueryCacheFaces(*mOwner, other.GetPosition()))
                    best = std::min(best, std::fabs(other.GetPosition().x - own.x));
            });
            value.SetNumber(best);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace Sim

#include "sim/drask_boss_helpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/hash.h"
#include "level/map_collision.h"
#include "level/platforms.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"

namespace Sim {

namespace {
constexpr uint32_t kMeatTag = Util::HashI("meat");
constexpr uint32_t kDownTag = Util::HashI("down");
constexpr uint32_t kRunningTag = Util::HashI("running");
constexpr uint32_t kOscillating = Util::HashI("OSCILLATING");
constexpr uint32_t kOscillateCenter = Util::HashI("OSCILLATECENTER");
constexpr uint32_t kOscillateSpeed = Util::HashI("OSCILLATESPEED");
constexpr uint32_t kOscillateWidth = Util::HashI("OSCILLATEWIDTH");
constexpr uint32_t kFacingMeat = Util::HashI("facingmeat");
constexpr uint32_t kDistanceToMeat = Util::HashI("distancetomeat");
constexpr uint32_t kMeatIsDown = Util::HashI("meatisdown");
constexpr uint32_t kMeatIsBetween = Util::HashI("meatisbetweenmeanddrask");
constexpr uint32_t kChargingFromFront = Util::HashI("DRASKISCHARGINGMEFROMFRONT");
constexpr uint32_t kOscillatePos = Util::HashI("OSCILLATEPOS");
// The oscillation never speeds up or slows down faster than this (units/s^2).
constexpr float kMaxAcceleration = 1920.0f;

bool IsDown(const cGameItem& item)
{
    return item.StateHasTag(kDownTag);
}

bool Faces(const cGameItem& item, const Vect2& point)
{
    const cItemPhysics* physics = item.GetPhysicsObject();
    return physics && physics->IsFacingPoint(point);
}
}  // namespace

cDraskBossHelpers::cDraskBossHelpers(cGameItem* owner) : cGameItemComponent(owner) {}

cGameItem* cDraskBossHelpers::GetClosestMeat() const
{
    const cSimulation* sim = mOwner->GetSimulation();
    const cGameItemManager* manager = sim ? sim->GetGameItemManager() : nullptr;
    if (!manager) return nullptr;
    std::vector<cGameItem*> meat;
    manager->GetCharactersByAttTag(kMeatTag, meat);
    const Vect2 own = mOwner->GetPosition();
    cGameItem* best = nullptr;
    float bestDistance = 0.0f;
    for (cGameItem* item : meat) {
        if (!IsDown(*item) || !Faces(*mOwner, item->GetPosition())) continue;
        const float d = std::fabs(item->GetPosition().x - own.x);
        if (!best || d < bestDistance) {
            best = item;
            bestDistance = d;
        }
    }
    return best;
}

const cPlatform* cDraskBossHelpers::GetPlatform() const
{
    const cSimulation* sim = mOwner->GetSimulation();
    const MapCollision* map = sim ? sim->GetCollisionData() : nullptr;
    const cItemPhysics* physics = mOwner->GetPhysicsObject();
    if (!map || !physics) return nullptr;
    return map->GetPlatform(physics->GetEffectivePlatformID());
}

bool cDraskBossHelpers::GetValue(unsigned key, cVariant& value) const
{
    const Vect2 own = mOwner->GetPosition();
    const cSimulation* sim = mOwner->GetSimulation();
    const cGameItem* player = sim ? sim->GetCharacterByPlayerIndex(0) : nullptr;
    switch (key) {
        case kFacingMeat:
            value.SetBool(GetClosestMeat() != nullptr);
            return true;
        case kDistanceToMeat:
            if (const cGameItem* meat = GetClosestMeat()) value.SetNumber(std::fabs(meat->GetPosition().x - own.x));
            return true;
        case kMeatIsDown: {
            const cGameItemManager* manager = sim ? sim->GetGameItemManager() : nullptr;
            std::vector<cGameItem*> meat;
            if (manager) manager->GetCharactersByAttTag(kMeatTag, meat);
            if (std::any_of(meat.begin(), meat.end(), [](const cGameItem* m) { return IsDown(*m); }))
                value.SetBool(true);
            return true;
        }
        case kMeatIsBetween: {
            const cGameItem* meat = GetClosestMeat();
            if (player && meat && Faces(*mOwner, player->GetPosition()))
                value.SetBool(std::fabs(own.x - player->GetPosition().x) > std::fabs(own.x - meat->GetPosition().x));
            return true;
        }
        case kChargingFromFront: {
            const cItemPhysics* mine = mOwner->GetPhysicsObject();
            const cItemPhysics* theirs = player ? player->GetPhysicsObject() : nullptr;
            if (mine && theirs && mine->GetEffectivePlatformID() == theirs->GetEffectivePlatformID() &&
                theirs->IsFacingPoint(own) && mine->IsFacingPoint(player->GetPosition()) &&
                player->StateHasTag(kRunningTag))
                value.SetBool(true);
            return true;
        }
        case kOscillatePos:
            if (const cPlatform* platform = GetPlatform()) value.SetNumber(own.x - platform->mMinX);
            return true;
        default:
            return false;
    }
}

bool cDraskBossHelpers::SetValue(unsigned key, const cVariant& value)
{
    if (key == kOscillating) {
        if (value.GetType() != cVariant::TYPE_BOOL) return false;
        mOscillating = value.GetBool();
        return true;
    }
    float* target = key == kOscillateCenter  ? &mOscillateCenter
                    : key == kOscillateSpeed ? &mOscillateSpeed
                    : key == kOscillateWidth ? &mOscillateWidth
                                             : nullptr;
    if (!target || value.GetType() != cVariant::TYPE_NUMBER) return false;
    *target = value.GetNumber();
    return true;
}

void cDraskBossHelpers::Update(float dt)
{
    if (!mOscillating) return;
    const cPlatform* platform = GetPlatform();
    cItemPhysics* physics = mOwner->GetPhysicsObject();
    cSimulation* sim = mOwner->GetSimulation();
    if (!platform || !physics || !sim) return;
    const float p = mOwner->GetPosition().x - platform->mMinX;
    if (std::fabs(mOscillateCenter - p) < std::fabs(mOscillateTarget - p)) {
        // Still nearer the centre than the turning point: steer toward it.
        const float dir = mOscillateTarget > p ? 1.0f : -1.0f;
        const float v = physics->GetProjectionSpeed();
        const float delta = dir * mOscillateSpeed - v;
        // A zero-length step cannot accelerate, and must not divide by zero.
        const float a = dt > 0.0f ? std::min(std::fabs(delta / dt), kMaxAcceleration) : 0.0f;
        physics->SetProjectionSpeed(delta > 0.0f ? v + a * dt : v - a * dt);
        return;
    }
    // At least as near the turning point as the centre: pick the next one on
    // the far side of the centre.
    float d = sim->GetRng().GetNormalSingle(mOscillateWidth, mOscillateWidth * 0.5f);
    d = std::max(std::min(d, 2.0f * mOscillateWidth), 0.0f);
    mOscillateTarget = p < mOscillateCenter ? mOscillateCenter + d : mOscillateCenter - d;
}

void cDraskBossHelpers::Serialize(Serializer& s)
{
    s.Serialize(mOscillating, "mOscillating");
    s.Serialize(mOscillateTarget, "mOscillateTarget");
    s.Serialize(mOscillateSpeed, "mOscillateSpeed");
    s.Serialize(mOscillateCenter, "mOscillateCenter");
    s.Serialize(mOscillateWidth, "mOscillateWidth");
}

}  // namespace Sim

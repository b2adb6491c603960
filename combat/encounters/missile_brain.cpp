#include "combat/encounters/missile_brain.h"

#include <algorithm>
#include <cmath>

#include "foundation/hash.h"
#include "foundation/maths.h"
#include "sim/game_item.h"
#include "sim/game_item_query_cache.h"

namespace Sim {

namespace {

const uint32_t kActiveKey = Util::HashI("mbactive");
const uint32_t kSpeedKey = Util::HashI("mbspeed");
const uint32_t kTurnRateKey = Util::HashI("mbturnrate");
const uint32_t kIgnoreGravityKey = Util::HashI("ignoregravity");

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
constexpr float kAtRest = 0.000001f;

}  // namespace

void cMissileBrain::Update(float dt)
{
    if (!mActive) return;
    cItemPhysics* physics = mOwner->GetPhysicsObject();
    if (!physics) return;
    // Every step: anything else may have switched gravity back on.
    physics->SetValue(kIgnoreGravityKey, cVariant(true));

    const cGameItem* target = mOwner->FindItem(mTargetGUID);
    if (!target) {
        const auto* cache = dynamic_cast<const cGameItemQueryCache*>(mOwner->GetQueryCache());
        target = cache ? cache->GetCachedCharacter(cGameItemQueryCache::CLOSEST_ENEMY) : nullptr;
        // The cache's search does not itself bound the distance.
        if (target) {
            const Vect2 d = target->GetPosition() - mOwner->GetPosition();
            if (d.x * d.x + d.y * d.y > kSearchRange * kSearchRange) target = nullptr;
        }
        if (!target) return;
        mTargetGUID = target->GetGUID();
    }

    const Vect2 position = mOwner->GetPosition();
    const Vect2 at = target->GetPosition();
    const float desired = std::atan2(at.y - position.y, at.x - position.x);
    const Vect2 velocity = physics->mAirVelocity;
    // A missile at rest counts as heading straight down.
    const bool atRest = std::fabs(velocity.x) < kAtRest && std::fabs(velocity.y) < kAtRest;
    const float current = std::atan2(atRest ? -96.0f : velocity.y, velocity.x);

    float d = desired - current;
    if (d > kPi) d -= kTwoPi;
    if (d < -kPi) d += kTwoPi;
    const float limit = dt * mTurnRate;
    float heading = desired;
    if (!(limit > std::fabs(d))) heading = d > 0.0f ? current + limit : current - limit;

    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
    const float difference = mSpeed - speed;
    float change = 0.0f;
    if (dt > 0.0f) {
        change = std::min(std::fabs(difference / dt), kMaxAcceleration) * dt;
        if (!(difference > 0.0f)) change = -change;
    }
    const float newSpeed = speed + change;
    physics->SetVelocity(Vect2(std::cos(heading) * newSpeed, std::sin(heading) * newSpeed));
}

bool cMissileBrain::GetValue(unsigned key, cVariant& value) const
{
    if (key != kActiveKey) return false;
    value.SetBool(mActive);
    return true;
}

bool cMissileBrain::SetValue(unsigned key, const cVariant& value)
{
    if (key == kActiveKey) {
        if (value.GetType() != cVariant::TYPE_BOOL) return false;
        mActive = value.GetBool();
        return true;
    }
    if (key == kSpeedKey || key == kTurnRateKey) {
        if (value.GetType() != cVariant::TYPE_NUMBER) return false;
        (key == kSpeedKey ? mSpeed : mTurnRate) = value.GetNumber();
        return true;
    }
    return false;
}

void cMissileBrain::Serialize(Serializer& s)
{
    s.Serialize(mActive, "mActive");
    s.Serialize(mTargetGUID, "mTargetGUID");
    s.Serialize(mSpeed, "mSpeed");
    // A changed turn rate must survive a restore, or a replay drifts.
    s.Serialize(mTurnRate, "mTurnRate");
}

}  // namespace Sim

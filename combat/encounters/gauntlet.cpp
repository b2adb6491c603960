#include "combat/encounters/gauntlet.h"

#include <cmath>
#include <string>
#include <vector>

#include "foundation/geometry/jump_solvers.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "foundation/string_builder.h"
#include "foundation/timer.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/game_item_manager.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

constexpr uint32_t kHitTag = Util::StaticInitHash("hit");
constexpr uint32_t kBallisticTag = Util::StaticInitHash("ballistic");
constexpr uint32_t kOnSpawn = Util::StaticInitHash("OnSpawn");

constexpr float kMinBulletSpeed = 96.0f;
constexpr float kLeadMargin = 0.1f;  // seconds added to the flight time
constexpr float kMaxLead = 1.5f;
constexpr float kGravity = 941.76f;
constexpr float kApexFraction = 0.25f;
constexpr float kMinLobSpeed = 192.0f;
constexpr float kMaxLobSpeed = 2880.0f;
constexpr float kLobTolerance = 64.0f;
constexpr int32_t kBulletTeam = 3;

}  // namespace

void sGauntletParams::LoadLua(LuaObject& lua)
{
    LuaHelper::GetValue(lua, "hitangle", mHitAngleMean);
    LuaHelper::GetValue(lua, "hitanglenoise", mHitAngleStdDev);
    LuaHelper::GetValue(lua, "fronttargetdist", mFrontTargetDistanceMean);
    LuaHelper::GetValue(lua, "fronttargetdistnoise", mFrontTargetDistStdDev);
    LuaHelper::GetValue(lua, "backtargetdist", mBackTargetDistanceMean);
    LuaHelper::GetValue(lua, "backtargetdistnoise", mBackTargetDistStdDev);
    LuaHelper::GetValue(lua, "minmissdist", mMinMissDist);
    Vect2 shooter;
    if (lua.GetVector2("shooterpos", shooter.x, shooter.y)) mShooterPosition = shooter;
    LuaHelper::GetValue(lua, "targetfrontchance", mTargetFrontChance);
    LuaHelper::GetValue(lua, "shootdistance", mShootDistance);
    LuaHelper::GetValue(lua, "spawnperiod", mPeriodMean);
    LuaHelper::GetValue(lua, "spawnperiodnoise", mPeriodStdDev);
    LuaHelper::GetValue(lua, "percentaimed", mPercentAimed);
    LuaHelper::GetHashI(lua, "bullet", mBulletType);
    LuaHelper::GetValue(lua, "numtospawn", mNumToSpawn);
    LuaHelper::GetValue(lua, "maxalive", mMaxAliveAtOnce);
    LuaHelper::GetHashI(lua, "countid", mCountID);
    LuaHelper::GetHashI(lua, "startstate", mStartState);
    LuaHelper::GetValue(lua, "speednoise", mSpeedNoise);
    LuaHelper::GetValue(lua, "speed", mSpeed);
}

void sGauntletParams::Serialize(Serializer& s)
{
    s.Serialize(mHitAngleMean, "mHitAngleMean");
    s.Serialize(mHitAngleStdDev, "mHitAngleStdDev");
    s.Serialize(mFrontTargetDistanceMean, "mFrontTargetDistanceMean");
    s.Serialize(mFrontTargetDistStdDev, "mFrontTargetDistStdDev");
    s.Serialize(mBackTargetDistanceMean, "mBackTargetDistanceMean");
    s.Serialize(mBackTargetDistStdDev, "mBackTargetDistStdDev");
    s.Serialize(mShooterPosition, "mShooterPosition");
    s.Serialize(mTargetFrontChance, "mTargetFrontChance");
    s.Serialize(mPeriodMean, "mPeriodMean");
    s.Serialize(mPeriodStdDev, "mPeriodStdDev");
    s.Serialize(mPercentAimed, "mPercentAimed");
    s.Serialize(mBulletType, "mBulletType");
    s.Serialize(mNumToSpawn, "mNumToSpawn");
    s.Serialize(mMaxAliveAtOnce, "mMaxAliveAtOnce");
    s.Serialize(mCountID, "mCountID");
    s.Serialize(mShootDistance, "mShootDistance");
    s.Serialize(mSpeedNoise, "mSpeedNoise");
    s.Serialize(mSpeed, "mSpeed");
    s.Serialize(mStartState, "mStartState");
    s.Serialize(mMinMissDist, "mMinMissDist");
}

void cGauntlet::TurnOn()
{
    mActive = true;
    mNumSpawned = 0;
    mNextLaunchTime = mSimulation ? mSimulation->GetSimTime() : sSimTime();
}

void cGauntlet::DoUpdate(float)
{
    if (!mActive || !mSimulation) return;
    cGameItem* target = mSimulation->GetCharacterByPlayerIndex(0);
    cGameItemManager* items = mSimulation->GetGameItemManager();
    if (!target || !items) return;

    const sSimTime now = mSimulation->GetSimTime();
    if (mNumSpawned > 0 && !(now > mNextLaunchTime)) return;

    std::vector<cGameItem*> alive;
    items->GetCharactersBySpawnTag(mParams.mCountID, alive);
    if (alive.size() >= mParams.mMaxAliveAtOnce) return;

    cDeterministicRand& rng = mSimulation->GetRng();
    const sGauntletParams& p = mParams;

    float speed = std::fabs(rng.GetNoisySingle(p.mSpeed, p.mSpeedNoise));
    if (speed < kMinBulletSpeed) speed = kMinBulletSpeed;
    float lead = p.mShootDistance / speed + kLeadMargin;
    if (lead > kMaxLead) lead = kMaxLead;
    const cItemPhysics* targetBody = target->GetPhysicsObject();
    const Vect2 predicted = targetBody ? targetBody->PredictPosition(lead) : target->GetPosition();

    // A player already reeling from a hit, or busy grappling, is never shot at.
    bool aimed = false;
    const cItemStateGraph* targetState = target->GetStateGraph();
    const cItemGrapple* targetGrapple = target->GetGrappleInterface();
    const bool spare = (targetState && targetState->HasTag(kHitTag)) || (targetGrapple && targetGrapple->IsGrappling());
    if (!spare) aimed = rng.GetChance(p.mPercentAimed);

    float aimX = predicted.x;
    if (!aimed) {
        const bool ahead = rng.GetChance(p.mTargetFrontChance);
        float offset = ahead ? rng.GetNoisySingle(p.mFrontTargetDistanceMean, p.mFrontTargetDistStdDev)
                             : -rng.GetNoisySingle(p.mBackTargetDistanceMean, p.mBackTargetDistStdDev);
        if (std::fabs(offset) < p.mMinMissDist) offset = ahead ? p.mMinMissDist : -p.mMinMissDist;
        aimX = predicted.x + offset;
    }

    // Trigonometry in double, rounded once, so a replay on another libm agrees.
    const float angle = rng.GetNoisySingle(p.mHitAngleMean, p.mHitAngleStdDev);
    float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    if (aimX > p.mShooterPosition.x) c = -c;

    const Vect2 aim(aimX, predicted.y);
    const Vect2 spawn(aimX + p.mShootDistance * c, predicted.y + p.mShootDistance * s);

    // A failed creation keeps the draws spent; the next step tries again.
    cGameItem* bullet = items->AddGameItem(p.mBulletType);
    if (!bullet) return;

    if (cItemPhysics* body = bullet->GetPhysicsObject()) body->Teleport(spawn, false);
    bullet->SetControllerID(CONTROLLER_AI);
    bullet->GetGameItemInfo().mSpawnTags.AddTag(p.mBulletType);
    if (cItemPhysics* body = bullet->GetPhysicsObject()) body->SetInAir();

    LaunchBullet(*bullet, spawn, aim, c, s, speed);

    bullet->GetGameItemInfo().mSpawnTags.AddTag(p.mCountID);
    bullet->mTeam = kBulletTeam;
    bullet->GoToState(p.mStartState);
    bullet->ProcessEvent(kOnSpawn);
    if (cSimEventManager* events = mSimulation->GetEventManager())
        events->AddEvent(cSpawnEvent(mSimulation, bullet->GetGUID(), bullet->GetPosition()));

    // A negative period is due at once. Adding it to an early clock would
    // wrap the step count and stall the barrage, so it counts as zero.
    const float period = rng.GetNoisySingle(p.mPeriodMean, p.mPeriodStdDev);
    mNextLaunchTime = period > 0.0f ? now + period : now;
    ++mNumSpawned;
}

void cGauntlet::LaunchBullet(cGameItem& bullet, const Vect2& spawn, const Vect2& aim, float c, float s,
                             float speed) const
{
    cItemPhysics* body = bullet.GetPhysicsObject();
    if (!body) return;
    Vect2 velocity(-c * speed, -s * speed);

    const sGameItemAttributes* attributes = bullet.GetAttributes();
    if (attributes && attributes->mTags.Contains(kBallisticTag)) {
        const cTimer timer;
        const float gravity = attributes->mPhysicsAttributes.mGravityMultiplier * kGravity;
        const float apex = std::fabs(spawn.y - aim.y) * kApexFraction;
        Vect2 lob;
        if (CollisionTests::SolveForJumpVelocityWithApexHeight(apex, kMinLobSpeed, kMaxLobSpeed, spawn, aim, gravity,
                                                               lob, kLobTolerance, kLobTolerance)) {
            if (spawn.x > aim.x) lob.x = -lob.x;
            velocity = lob;
        }
        db::Log(db::GAME_ID, "Gauntlet trajectory solver took %2.2fms", timer.GetElapsedSeconds() * 1000.0);
    }
    body->SetVelocity(velocity);
    body->mFacingRight = c < 0.0f;
}

void cGauntlet::GetDebugString(cStringBuilder& out) const
{
    if (!mActive || !mSimulation) return;
    out << "Next gauntlet shot: " << (mNextLaunchTime - mSimulation->GetSimTime()) << "\n";
}

void cGauntlet::Serialize(Serializer& s)
{
    s.PushMeta("cGauntlet");
    s.Serialize(mParams, "mParams");
    s.Serialize(mActive, "mActive");
    s.Serialize(mNumSpawned, "mNumSpawned");
    s.Serialize(mNextLaunchTime, "mNextLaunchTime");
    if (s.IsReading() && s.Failed()) {
        db::Log(db::GAME_ID, "cGauntlet -- snapshot is cut short; the gauntlet is left off");
        mActive = false;
        mParams = sGauntletParams();
        mNextLaunchTime = sSimTime();
        mNumSpawned = 0;
    }
    s.PopMeta();
}

}  // namespace Sim

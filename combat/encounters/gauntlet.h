#pragma once

// A barrage from an off-screen shooter: while on, the gauntlet launches
// bullet props at the first player's character at a noisy period, keeping
// at most a set number of them alive. Most shots are meant to miss, landing
// ahead of or behind where the player will be.

#include <cstdint>

#include "foundation/hash.h"
#include "foundation/maths.h"
#include "foundation/serializer.h"
#include "sim/sim_component.h"
#include "sim/sim_time.h"

class LuaObject;

namespace Sim {

class cGameItem;

struct sGauntletParams : public cSerializerAble {
    sGauntletParams() = default;
    sGauntletParams(const sGauntletParams&) = default;
    sGauntletParams& operator=(const sGauntletParams&) = default;
    ~sGauntletParams() override = default;

    // Keys that are missing or not numbers keep their values; strings become hashes.
    void LoadLua(LuaObject& lua);
    void Serialize(Serializer& s) override;

    float mHitAngleMean = 0.87266463f;  // 50 degrees
    float mHitAngleStdDev = 0.08726646f;
    float mFrontTargetDistanceMean = 320.0f;
    float mFrontTargetDistStdDev = 128.0f;
    float mBackTargetDistanceMean = 320.0f;
    float mBackTargetDistStdDev = 128.0f;
    float mMinMissDist = 128.0f;
    Vect2 mShooterPosition;  // only x matters: it says which side shots come from
    float mTargetFrontChance = 0.5f;
    float mShootDistance = 1280.0f;
    float mPeriodMean = 2.0f;
    float mPeriodStdDev = 1.0f;
    float mPercentAimed = 0.0f;
    uint32_t mBulletType = 0;
    uint32_t mNumToSpawn = 0;  // kept and saved; launching ignores it
    uint32_t mMaxAliveAtOnce = 1;
    uint32_t mCountID = 0;
    uint32_t mStartState = Util::StaticInitHash("idle");
    float mSpeedNoise = 384.0f;
    float mSpeed = 1920.0f;
};

class cGauntlet : public cSimComponent {
public:
    static constexpr uint32_t mComponentID = ComponentID::kGauntlet;

    explicit cGauntlet(cSimulation* simulation) : cSimComponent(simulation) {}
    ~cGauntlet() override = default;

    uint32_t GetHashName() const override { return mComponentID; }
    void GetDebugString(cStringBuilder& out) const override;
    // A snapshot that does not read back leaves the gauntlet off at its defaults.
    void Serialize(Serializer& s) override;

    // Starts from nothing spawned, the first launch due at the next step.
    void TurnOn();
    // The parameters and counters stay as they are.
    void TurnOff() { mActive = false; }

    bool mActive = false;
    sGauntletParams mParams;
    sSimTime mNextLaunchTime;
    uint32_t mNumSpawned = 0;  // launches since TurnOn

protected:
    void DoUpdate(float dt) override;
    void DoPreUpdate() override {}

private:
    // Sets the new bullet flying from the spawn point; the solver is timed for the log.
    void LaunchBullet(cGameItem& bullet, const Vect2& spawn, const Vect2& aim, float c, float s, float speed) const;
};

}  // namespace Sim

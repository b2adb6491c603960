#pragma once

// The simulation's enemy coordinator: it knows the AI-driven items and the
// characters they may target, hands out targets, keeps per target which
// enemies are on it, and paces attacks and shots with random pauses drawn
// from "strategy.lua".

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "foundation/maths.h"
#include "foundation/serializer.h"
#include "sim/game_item_services.h"
#include "sim/sim_component.h"
#include "sim/sim_time.h"

class cStringBuilder;

namespace Sim {
class cGameItem;
class cSimEvent;
class cSimulation;
}  // namespace Sim

namespace AI {

class cBrain;

class cStrategizer : public Sim::cSimComponent, public Sim::cStrategizerTargets {
public:
    static constexpr uint32_t mComponentID = Sim::ComponentID::kStrategizer;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // Pacing parameters, named after their keys in the table "Strategy"; seconds.
    struct sParams {
        float mAttackPeriodMean = 0.5f;
        float mAttackPeriodStdDev = 0.1f;
        float mHitPeriodMean = 1.0f;
        float mHitPeriodStdDev = 0.2f;
        float mShotPeriodMean = 3.0f;
        float mShotPeriodStdDev = 1.0f;
        float mGrappleBlankoutMean = 5.0f;
        float mGrappleBlankoutPeriodStdDev = 2.0f;

        // Keys present as numbers replace their fields; false when the file
        // does not load or has no table "Strategy" (nothing changes then).
        bool LoadLua(const char* file);
    };

    // Pacing record of one target.
    struct sTargetInfo : public cSerializerAble {
        void Serialize(Serializer& s) override;

        Sim::sSimTime mLastAttackTime;
        Sim::sSimTime mLastShotAtTime;
        Sim::sSimTime mLastGrappleTime;
        bool mIsGrappling = false;
        float mGrappleDeadline = 0.0f;
        float mNextShotDeadline = 0.0f;
        float mNextHitDeadline = 0.0f;
        float mNextAttackDeadline = 0.0f;
        // The goons, the enemies on this target, in GUID order and each once.
        // Every step walks them: a flat list, where a set's nodes each took
        // a cache line of their own. Saved as a set was.
        std::vector<uint32_t> mTargeting;
    };

    explicit cStrategizer(Sim::cSimulation* simulation);
    ~cStrategizer() override;

    uint32_t GetHashName() const override { return mComponentID; }
    void GetDebugString(cStringBuilder& out) const override;
    void OnReload() override;
    void Reset();
    void Serialize(Serializer& s) override;

    // Registration and goons.
    void AddAIToStrategizer(uint32_t guid);
    void AddTargetToStrategizer(uint32_t guid) override;
    void GoonTarget(uint32_t ai, uint32_t target);
    void RelinquishGoonTarget(uint32_t ai, uint32_t target);
    int GetNumGoonsTargettingTarget(uint32_t target) const;
    int GetNumMeleeThreatsToTarget(const Sim::cGameItem* target) const;
    sTargetInfo& GetTargetInfo(uint32_t guid);
    sTargetInfo* FindTargetInfo(uint32_t guid);
    const sTargetInfo* FindTargetInfo(uint32_t guid) const;
    void RemoveTargetInfo(uint32_t guid) { mTargetInfo.erase(guid); }
    bool AICanTargetCharacter(const Sim::cGameItem* ai, const Sim::cGameItem* target) const;

    // Questions.
    Sim::cGameItem* RequestNewTarget(Sim::cGameItem* ai);
    bool AICanAttackCharacter(const Sim::cGameItem* ai, const Sim::cGameItem* target, bool throttle);
    bool AICanShootCharacter(const Sim::cGameItem* ai, const Sim::cGameItem* target);

    void OnEvent(const Sim::cSimEvent& event);

    const std::set<uint32_t>& GetAIs() const { return mAIs; }
    const std::set<uint32_t>& GetTargets() const { return mTargets; }
    const std::map<uint32_t, sTargetInfo>& GetTargetInfos() const { return mTargetInfo; }
    const sParams& GetParams() const { return mParams; }

protected:
    void DoUpdate(float dt) override;

private:
    Sim::cGameItem* FindItem(uint32_t guid) const;
    const Sim::sSimTime& Now() const;
    float Draw(float mean, float deviation);
    // The hit tag and the hit pause, shared by both attack questions.
    bool TargetRecovering(const Sim::cGameItem* target, const sTargetInfo& info) const;

    std::set<uint32_t> mAIs;
    std::set<uint32_t> mTargets;
    std::map<uint32_t, sTargetInfo> mTargetInfo;
    sParams mParams;
};

}  // namespace AI

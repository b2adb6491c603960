#pragma once

// An enemy's mind: keeps a target from the strategizer, runs the thinkers in
// order, lets the locomotor turn their order into controls, and answers the
// state graph's questions through value keys. It never moves the body; the
// state graph reads the controls.

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/thinker.h"
#include "foundation/maths.h"
#include "foundation/serializer.h"
#include "sim/game_item_services.h"
#include "sim/sim_component.h"
#include "sim/sim_time.h"

class cStringBuilder;

namespace Sim {
class cGameItem;
class cSimulation;
}  // namespace Sim

namespace AI {

class cLocomotor;
class cStrategizer;

// AI roles, from the key "role" of the item's "AI" table.
enum eAIRole : int32_t {
    AIROLE_MELEE = 0,
    AIROLE_SHOOTER = 1,
    AIROLE_PLATFORM_GUARD = 2,
    AIROLE_NONE = 3,  // no brain
};

// What the brain asks of the body this step. The four bools are cleared at
// the start of every update; the jump velocity keeps its last value.
struct sAIControls : public cSerializerAble {
    void Serialize(Serializer& s) override;

    bool mForward = false;   // move in the facing direction
    bool mBack = false;      // press away from the facing direction (turns round)
    bool mJumpDown = false;  // drop through the one-way platform underfoot
    bool mJump = false;      // jump with mJumpVelocity
    Vect2 mJumpVelocity;     // units per second, y up
};

class cBrain : public Sim::cItemBrain {
public:
    static constexpr uint32_t mComponentID = Sim::ComponentID::kBrain;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // A target is asked for again after this long.
    static constexpr float kTargetRequestPeriod = 4.0f;

    explicit cBrain(Sim::cGameItem* item);
    ~cBrain() override;

    uint32_t GetHashName() const override { return mComponentID; }

    // Component hooks.
    bool GetValue(unsigned key, cVariant& value) const override;
    bool SetValue(unsigned key, const cVariant& value) override;
    void Update(float dt) override;
    void ClearFrameCaches() override;
    void Reset() override;
    void OnActivate() override;
    void GetDebugString(cStringBuilder& out) const override;
    void Serialize(Serializer& s) override;
    // Replaces the thinkers with those of the item's AI role.
    void CreateThinkers() override;

    // Target.
    uint32_t GetTarget() const override { return mTargetGUID; }
    Vect2 GetAIJumpVelocity() const override { return mAIControls.mJumpVelocity; }
    void SetAIJump(bool jump) override { mAIControls.mJump = jump; }
    Sim::cGameItem* GetTargetCharacter() const;
    void SetTarget(uint32_t guid);
    float GetTimeSinceTargetChange() const;
    int GetNumGoonsTargetingTarget() const;

    // Geometry about the target.
    bool IsOnTargetPlatform() const;
    float GetDistanceToTarget() const;
    bool HasLineOfSightToTarget() const;
    int GetNumThreatsOnTargetPlatform() const;
    bool IsActiveMeleeThreatToCharacter(Sim::cGameItem* character) const;
    // The melee ally standing between this enemy and its target that it waits behind.
    Sim::cGameItem* GetScreener() const;
    int GetNumScreeners() const;
    // Signed horizontal distance to where the enemy wants to stand: positive
    // ahead of its facing, negative behind.
    float GetDestDist() const;
    bool IsOnlyThreatOnTargetSide() const;

    // Posture and ranges.
    void SetPassive() { mIsPassive = true; }
    void SetAgressive() { mIsPassive = false; }
    bool IsPassive() const { return mIsPassive; }
    void SetAttackRange(float range) { mAttackRange = range; }
    float GetAttackRange() const { return mAttackRange; }
    float GetScreenedRange() const { return mScreenedRange; }
    float GetMeleePriority() const { return mMeleePriority; }
    bool IsActivated() const { return mActivated; }
    bool GetThoughtControl() const { return mThoughtControl; }
    void ResetAllThinkers();

    // The item's AI role; AIROLE_NONE without attributes.
    int32_t GetRole() const { return RoleOf(mOwner); }
    // The AI role of any item; AIROLE_NONE without one or its attributes.
    static int32_t RoleOf(const Sim::cGameItem* item);

    sAIControls& GetAIControls() { return mAIControls; }
    const sAIControls& GetAIControls() const { return mAIControls; }
    cLocomotor* GetLocomotor() const { return mLocomotor.get(); }
    cStrategizer* GetStrategizer() const { return mStrategizer; }
    const std::vector<std::unique_ptr<cThinker>>& GetThinkers() const { return mThinkers; }
    // The cant-reach thinker among the thinkers, if any.
    cThinker* GetCantReachThinker() const { return mCantReachThinker; }

    // The brain of another item when it is an enemy's mind; null otherwise.
    static cBrain* Of(const Sim::cGameItem* item);

protected:
    // For brains that think otherwise than their role says: appends a thinker.
    void AddThinker(std::unique_ptr<cThinker> thinker) { mThinkers.push_back(std::move(thinker)); }
    void ClearThinkers();

private:
    Sim::cSimulation* GetSimulation() const;
    Sim::sSimTime Now() const;
    // The characters on a platform, read in place; null when there are none.
    const std::vector<Sim::cGameItem*>* CharactersOn(int32_t platform) const;

    // What every step reads comes first, so that it shares as few cache
    // lines as it can: a step of many enemies waits mostly on memory.
    uint32_t mTargetGUID = kNone;
    mutable bool mTargetCacheValid = false;
    mutable bool mScreenerCacheValid = false;
    bool mThoughtLastTick = false;
    bool mActivated = true;
    bool mThoughtControl = false;
    bool mIsPassive = false;
    mutable Sim::cGameItem* mCachedTarget = nullptr;
    mutable Sim::cGameItem* mCachedScreener = nullptr;
    cStrategizer* mStrategizer = nullptr;
    std::unique_ptr<cLocomotor> mLocomotor;
    std::vector<std::unique_ptr<cThinker>> mThinkers;
    sAIControls mAIControls;
    Sim::sSimTime mTargetChangeTime;
    mutable uint32_t mLastScreenerGUID = kNone;
    mutable int mNumScreeners = 0;
    mutable float mLastDestDist = 0.0f;
    float mMeleePriority = 0.0f;
    float mAttackRange = 0.0f;
    float mScreenedRange = 0.0f;
    cThinker* mCantReachThinker = nullptr;
};

}  // namespace AI

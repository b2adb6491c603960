#pragma once

// The kinds of thinker a brain runs. They only give the locomotor orders
// (where to go, which way to face); attacking and shooting are the state
// graph's, paced by the strategizer.

#include <cstdint>

#include "ai/thinker.h"
#include "sim/sim_time.h"

namespace Sim {
class cGameItem;
class cPlatform;
class cSimulation;
}  // namespace Sim

namespace AI {

class cBrain;
class cLocomotor;

// Shared lookups of the kinds: the brain and its parts, the platforms and
// the clock of the item's simulation.
class cGameThinker : public cThinker {
public:
    static constexpr unsigned kNone = 0xFFFFFFFFu;

    using cThinker::cThinker;

    // The brain that runs this thinker, set by the brain that made it: the
    // lookups check it against the item's brain, which costs less than the
    // type test of cBrain::Of, and fall back to that test otherwise.
    void SetRunningBrain(cBrain* brain) { mRunningBrain = brain; }

protected:
    cBrain* Brain() const;
    cLocomotor* Locomotor() const;
    Sim::cSimulation* Simulation() const;
    Sim::cGameItem* Target() const;
    // Effective platform ids of the enemy and of an item; none without physics.
    unsigned OwnPlatform() const;
    static unsigned PlatformOf(const Sim::cGameItem* item);
    // The level platform of that id, or null when the id names none.
    const Sim::cPlatform* GetPlatform(unsigned id) const;
    Sim::sSimTime Now() const;
    // One step of the simulation's generator as a fraction of 2^32 - 5.
    float DrawUniform() const;
    float DrawNormal(float mean, float deviation) const;
    // Chase the target onto its platform: the attack thinker's decision
    // from the same-platform test on.
    int GoForTarget(cLocomotor& locomotor, unsigned ownPlatform, unsigned targetPlatform);

private:
    cBrain* mRunningBrain = nullptr;
};

// Walks the enemy onto its target's platform.
class cAttackThinker : public cGameThinker {
public:
    explicit cAttackThinker(Sim::cGameItem* item);
    const char* GetName() const override { return "Attack"; }

protected:
    int DoThink() override;
};

// Keeps an enemy that cannot reach its target busy on its own platform:
// walks to a random spot toward the target, choosing anew after a while.
class cCantReachThinker : public cGameThinker {
public:
    explicit cCantReachThinker(Sim::cGameItem* item);
    const char* GetName() const override { return "CantReach"; }
    void Serialize(Serializer& s) override;

    float GetDestPos() const { return mDestPos; }
    bool IsGoingToDest() const { return mGoingToDest; }
    const Sim::sSimTime& GetDestDeadline() const { return mDestDeadline; }

    // Width of the spot window, and the seconds a spot is kept.
    static constexpr float kWindow = 384.0f;
    static constexpr float kDeadlineMean = 3.0f;
    static constexpr float kDeadlineStdDev = 1.5f;

protected:
    int DoThink() override;
    void DoReset() override;

private:
    float mDestPos = 0.0f;
    bool mGoingToDest = false;
    Sim::sSimTime mDestDeadline;
};

// Moves a shooter to a spot from which it can see its target: an edge to
// shoot down from, or facing a target above it in view.
class cShootingThinker : public cGameThinker {
public:
    enum eAction : int {
        ACTION_LEFT_EDGE = 0,
        ACTION_RIGHT_EDGE = 1,
        ACTION_SHOOT_DOWN = 2,
        ACTION_SHOOT_UP = 3,
        ACTION_NO_SPOT = 4,
    };
    // Seconds a blocked view is waited out away from the spawn platform.
    static constexpr float kBlockedTimeout = 3.0f;

    explicit cShootingThinker(Sim::cGameItem* item);
    const char* GetName() const override { return "Shooter"; }
    void Serialize(Serializer& s) override;

    int GetNewAction();

    int GetAction() const { return mAction; }
    float GetDestPos() const { return mDestPos; }
    bool IsBlocked() const { return mBlocked; }
    const Sim::sSimTime& GetBlockedTime() const { return mBlockedTime; }
    unsigned GetSpawnPlatform() const { return mSpawnPlatform; }

protected:
    int DoThink() override;
    void DoReset() override;

private:
    int mAction = ACTION_NO_SPOT;
    float mDestPos = 0.0f;
    bool mBlocked = false;
    Sim::sSimTime mBlockedTime;
    unsigned mSpawnPlatform = kNone;
};

// Lets a melee enemy step away to another reachable platform while its
// target is crowded, and come back after a pause; passive while away.
class cWanderThinker : public cGameThinker {
public:
    enum ePhase : int { PHASE_IDLE = 0, PHASE_GOING = 1, PHASE_WAITING = 2 };

    explicit cWanderThinker(Sim::cGameItem* item);
    const char* GetName() const override { return "Wander"; }
    void Serialize(Serializer& s) override;

    bool ShouldStartWandering();
    bool ShouldStopWandering();
    bool GetNewDest();

    int GetPhase() const { return mPhase; }
    unsigned GetDestPlat() const { return mDestPlat; }
    float GetPlatPos() const { return mPlatPos; }
    const Sim::sSimTime& GetPhaseTimer() const { return mPhaseTimer; }

    // Farthest a destination platform may lie, squared.
    static constexpr float kMaxDistSq = 4000000.0f;

protected:
    int DoThink() override;
    void DoReset() override;

private:
    int GetThreats() const;
    void Idle();
    void Going();
    void Waiting();
    void StopWandering();

    int mPhase = PHASE_IDLE;
    unsigned mDestPlat = kNone;
    Sim::sSimTime mPhaseTimer;
    float mPlatPos = 0.0f;
};

}  // namespace AI

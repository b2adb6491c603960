#pragma once

// An enemy on the pathfinder's fixture levels: a real brain (and so a real
// locomotor) over a recording physics object and a state graph of tags.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ai/brain.h"
#include "ai/locomotor.h"
#include "ai/thinker.h"
#include "foundation/hash.h"
#include "path_world.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"

namespace lokotest {

using pathtest::Seg;

constexpr int32_t kGround = 1;
constexpr int32_t kAir = 2;
constexpr int32_t kWall = 3;
constexpr int32_t kLedge = 4;

class RecordingPhysics : public Sim::cItemPhysics {
public:
    using cItemPhysics::cItemPhysics;
    uint32_t GetHashName() const override { return Sim::ComponentID::kPhysicsObject; }
    void Serialize(Serializer&) override {}
    void Teleport(const Vect2& position, bool) override { SetPosition(position); }
    void SetVelocity(const Vect2& velocity) override
    {
        mAirVelocity = velocity;
        mVelocities.push_back(velocity);
    }
    void TurnAround() override
    {
        mFacingRight = !mFacingRight;
        ++mTurns;
    }
    const Sim::cCollisionSegment* GetCurrentCollisionSegment() const override { return mCurrent; }
    const Sim::cCollisionSegment* GetPreviousCollisionSegment() const override { return mPrevious; }
    int32_t GetEffectivePlatformID() const override
    {
        return mCurrent ? int32_t(mCurrent->mPlatformID) : mLastPlatform;
    }
    bool IsFacingWall() const override { return mFacingWall; }
    float GetDistanceToEndOfPlatform(bool) const override { return mDistanceToEnd; }
    bool OnOneWayPlatform() const override { return mCurrent && mCurrent->mOneSided; }
    bool GetTrajectoryLanding(const Sim::cCollisionSegment*& segment, Vect2& point) override
    {
        if (!mLanding) return false;
        segment = mLanding;
        point = mLandingPoint;
        return true;
    }

    const Sim::cCollisionSegment* mCurrent = nullptr;
    const Sim::cCollisionSegment* mPrevious = nullptr;
    int32_t mLastPlatform = -1;
    bool mFacingWall = false;
    float mDistanceToEnd = 1000.0f;
    const Sim::cCollisionSegment* mLanding = nullptr;
    Vect2 mLandingPoint;
    std::vector<Vect2> mVelocities;
    int mTurns = 0;
};

class TagState : public Sim::cItemStateGraph {
public:
    using cItemStateGraph::cItemStateGraph;
    uint32_t GetHashName() const override { return Sim::ComponentID::kStateGraphState; }
    void Serialize(Serializer&) override {}
    bool HasTag(unsigned tag) const override { return mTags.count(tag) != 0; }
    void GoToState(unsigned) override {}
    void ProcessEvent(unsigned) override {}
    void SetStateGraph(unsigned) override {}
    float GetTimeInState() const override { return 0.0f; }
    bool GetAnimation(uint32_t&, int32_t&, bool&) const override { return false; }
    bool GetNamedPosition(unsigned, Vect2&) const override { return false; }

    void Set(std::initializer_list<const char*> tags)
    {
        mTags.clear();
        for (const char* t : tags) mTags.insert(Util::HashI(t));
    }
    std::set<uint32_t> mTags;
};

// Role and movement of the enemy kind, as its attribute file would give them.
inline std::unique_ptr<Sim::sGameItemAttributes> EnemyKind(int32_t role, const AI::sPathingCaps& caps,
                                                           float radius = 24.0f)
{
    auto attributes = std::make_unique<Sim::sGameItemAttributes>("lokotestenemy");
    attributes->mType = Sim::GAMEITEM_AI;
    attributes->mAIRole = role;
    attributes->mPathingCaps = caps;
    attributes->mPhysicsAttributes.mRadius = radius;
    attributes->mPhysicsAttributes.mGravityMultiplier = 1.0f;
    attributes->mAirControlSpeed = 250.0f;
    return attributes;
}

class Enemy : public Sim::cGameItem {
public:
    Enemy(Sim::cSimulation* sim, uint32_t guid, const Sim::sGameItemAttributes* attributes) : cGameItem(sim, guid)
    {
        mAttributes = attributes;
        mCurrentAttributesHash = attributes->mNameHash;
        mPhysics = AddComponent(std::make_unique<RecordingPhysics>(this));
        SetPhysicsObject(mPhysics);
        mState = AddComponent(std::make_unique<TagState>(this));
        mStateGraph = mState;
        mAIBrain = AddComponent(std::make_unique<AI::cBrain>(this));
        mBrain = mAIBrain;
    }

    AI::cLocomotor& Loco() const { return *mAIBrain->GetLocomotor(); }
    AI::sAIControls& Controls() const { return mAIBrain->GetAIControls(); }
    // Each step the brain clears the control bools before its thinkers run.
    void ClearControls() const
    {
        AI::sAIControls& c = Controls();
        c.mForward = c.mBack = c.mJump = c.mJumpDown = false;
    }

    RecordingPhysics* mPhysics = nullptr;
    TagState* mState = nullptr;
    AI::cBrain* mAIBrain = nullptr;

protected:
    void CreateComponents() override {}
};

// Records the "OnGeneric" events raised in the simulation.
class GenericLog {
public:
    explicit GenericLog(Sim::cSimulation& sim) : mSim(sim)
    {
        mSim.GetEventManager()->AddListener<GenericLog, &GenericLog::OnEvent>(this);
    }
    ~GenericLog() { mSim.GetEventManager()->RemoveListener<GenericLog, &GenericLog::OnEvent>(this); }
    void OnEvent(const Sim::cSimEvent& event)
    {
        if (event.GetHashID() != Util::HashI("OnGeneric")) return;
        const auto& generic = static_cast<const Sim::cGenericEvent&>(event);
        mEvents.push_back(generic.mEventHash);
        mSubjects.push_back(generic.mSubjectGUID);
        mPositions.push_back(generic.mPosition);
    }

    Sim::cSimulation& mSim;
    std::vector<uint32_t> mEvents;
    std::vector<uint32_t> mSubjects;
    std::vector<Vect2> mPositions;
};

// A fixture level with one enemy standing in it.
class World {
public:
    World(const std::vector<Seg>& segs, int32_t role, const AI::sPathingCaps& caps, float radius = 24.0f)
        : mSim(segs), mKind(EnemyKind(role, caps, radius)), mEnemy(&mSim, 7, mKind.get())
    {
    }

    // Stands the enemy on the ground below (x, y).
    void Stand(float x, float y, bool facingRight = true)
    {
        const Sim::cCollisionSegment* segment = nullptr;
        CollisionPoint ground;
        ASSERT_TRUE(mSim.FindGroundPoint(Vect2(x, y), 0.0f, segment, ground)) << x << ", " << y;
        RecordingPhysics& p = *mEnemy.mPhysics;
        p.SetPosition(ground.mPoint);
        p.mCollisionStatus = kGround;
        p.mCurrent = segment;
        p.mLastPlatform = int32_t(segment->mPlatformID);
        p.mFacingRight = facingRight;
    }
    // Lifts the enemy off the ground it stood on, into the air at (x, y).
    void Fly(float x, float y, Vect2 velocity = Vect2())
    {
        RecordingPhysics& p = *mEnemy.mPhysics;
        if (p.mCurrent) p.mPrevious = p.mCurrent;
        p.mCurrent = nullptr;
        p.SetPosition(Vect2(x, y));
        p.mAirVelocity = velocity;
        p.mCollisionStatus = kAir;
    }
    // One locomotor step as the brain runs it: controls cleared, then Update.
    int Step()
    {
        mEnemy.ClearControls();
        return mEnemy.Loco().Update();
    }
    const Sim::cCollisionSegment* SegmentOf(unsigned platform) const
    {
        return mSim.Map().mPlatforms.at(platform)->mSegments.front();
    }

    pathtest::PathWorld mSim;
    std::unique_ptr<Sim::sGameItemAttributes> mKind;
    Enemy mEnemy;
};

}  // namespace lokotest

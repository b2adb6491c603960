#pragma once

// A small world whose components draw from the simulation's generator every
// step, read input and use counters, the var bank, bounds and the speed ramp,
// with bodies that fall through the level's collision and ride its moving
// platforms.

#include <memory>
#include <vector>

#include "level/level_data.h"
#include "level/map_collision.h"
#include "level/newtonian_body.h"
#include "platform_world.h"
#include "sim/deadline.h"
#include "sim/moving_platform_component.h"
#include "sim/simulation.h"
#include "test_simulation.h"

namespace SimTest {

inline constexpr uint32_t kBounceCounter = Util::HashI("bounces");
inline constexpr uint32_t kScoreVar = Util::HashI("score");
inline constexpr uint32_t kLandingCounter = Util::HashI("landings");
inline constexpr uint32_t kPlatformLandingCounter = Util::HashI("platformlandings");

struct sAgent : public cSerializerAble {
    void Serialize(Serializer& s) override
    {
        s.Serialize(mPosition, "mPosition");
        s.Serialize(mVelocity, "mVelocity");
        s.Serialize(mJumps, "mJumps");
    }
    Vect2 mPosition;
    Vect2 mVelocity;
    uint32_t mJumps = 0;
};

// Moves agents by random accelerations inside the world bounds.
template <int Index>
class Walker : public Sim::cSimComponent {
public:
    static constexpr uint32_t mComponentID = Util::HashI("walker") + Index;

    explicit Walker(Sim::cSimulation* sim) : cSimComponent(sim), mAgents(3)
    {
        for (size_t i = 0; i < mAgents.size(); ++i) mAgents[i].mPosition = Vect2(100.0f * float(i + 1), 50.0f);
    }
    uint32_t GetHashName() const override { return mComponentID; }
    int GetUpdateOrder() const override { return Index % 3 - 1; }
    void Serialize(Serializer& s) override
    {
        s.PushMeta("Walker");
        s.Serialize(mAgents, "mAgents");
        s.PopMeta();
    }

protected:
    void DoUpdate(float dt) override
    {
        Sim::cSimulation& sim = *mSimulation;
        cDeterministicRand& rng = sim.GetRng();
        const bool jump =
            sim.GetInputFrame(static_cast<Sim::eControllerID>(Index % 9)).digital.mDigitalChannelData[0] & 1;
        for (sAgent& agent : mAgents) {
            agent.mVelocity += Vect2(rng.GetSingle(-40.0f, 40.0f), rng.GetNormalSingle(0.0f, 20.0f));
            if (jump) {
                agent.mVelocity.y += 100.0f;
                ++agent.mJumps;
            }
            agent.mPosition += agent.mVelocity * dt;
            if (!sim.IsPointInBounds(agent.mPosition)) {
                sim.IncCounter(kBounceCounter);
                agent.mVelocity = agent.mVelocity * -0.5f;
                Vect2 min, max;
                sim.GetBounds(min, max);
                agent.mPosition =
                    Vect2(std::clamp(agent.mPosition.x, min.x, max.x), std::clamp(agent.mPosition.y, min.y, max.y));
            }
        }
    }

private:
    std::vector<sAgent> mAgents;
};

// Scores on random deadlines and now and then changes the speed.
class Referee : public Sim::cSimComponent {
public:
    static constexpr uint32_t mComponentID = Util::HashI("referee");

    explicit Referee(Sim::cSimulation* sim) : cSimComponent(sim) {}
    uint32_t GetHashName() const override { return mComponentID; }
    void OnResetPost() override { mDeadline.Set(mSimulation, 0.5f, 0.2f); }
    void Serialize(Serializer& s) override
    {
        s.PushMeta("Referee");
        s.Serialize(mDeadline, "mDeadline");
        s.Serialize(mWhistles, "mWhistles");
        s.PopMeta();
    }

protected:
    void DoPreUpdate() override
    {
        if (mSimulation->GetRng().GetChance(0.05f)) mSimulation->IncCounter(mWhistles);
    }
    void DoPostUpdate() override
    {
        if (!mDeadline.IsExpired(mSimulation)) return;
        cDeterministicRand& rng = mSimulation->GetRng();
        auto& score = mSimulation->GetVarBank().mValues[kScoreVar];
        score += float(rng.GetInt(0, 9));
        ++mWhistles;
        if (rng.GetChance(0.3f)) mSimulation->ChangeSimSpeed(rng.GetSingle(0.5f, 1.5f), 0.25f);
        mDeadline.Set(mSimulation, 0.5f, 0.2f);
    }

private:
    Sim::cDeadline mDeadline;
    uint32_t mWhistles = 0;
};

// Point masses thrown from random places: they fly, bounce off the walls and
// slope, land on the floor or a moving platform and ride it, and are thrown
// again when they leave the bounds or now and then once they rest.
class Thrower : public Sim::cSimComponent {
public:
    static constexpr uint32_t mComponentID = Util::HashI("thrower");

    explicit Thrower(Sim::cSimulation* sim) : cSimComponent(sim), mBodies(4) {}
    uint32_t GetHashName() const override { return mComponentID; }
    void OnResetPost() override
    {
        for (Sim::NewtonPhysicsInterface& body : mBodies) Throw(body);
    }
    void Serialize(Serializer& s) override
    {
        s.PushMeta("Thrower");
        s.Serialize(mBodies, "mBodies");
        s.PopMeta();
    }

protected:
    void DoUpdate(float dt) override
    {
        using Body = Sim::NewtonPhysicsInterface;
        cDeterministicRand& rng = mSimulation->GetRng();
        for (Body& body : mBodies) {
            const bool wasOnGround = body.mPhysicsState == Body::kOnGround;
            body.UpdatePhysics(*mSimulation, dt);
            const bool onGround = body.mPhysicsState == Body::kOnGround;
            if (onGround && !wasOnGround)
                mSimulation->IncCounter(body.mPhysicsWorld ? kPlatformLandingCounter : kLandingCounter);
            if (!mSimulation->IsPointInBounds(body.mPosition) || (onGround && rng.GetChance(0.02f))) Throw(body);
        }
    }

private:
    void Throw(Sim::NewtonPhysicsInterface& body)
    {
        cDeterministicRand& rng = mSimulation->GetRng();
        const Vect2 at(rng.GetSingle(200.0f, 1800.0f), rng.GetSingle(500.0f, 900.0f));
        const Vect2 velocity(rng.GetSingle(-300.0f, 300.0f), rng.GetSingle(-100.0f, 400.0f));
        body = Sim::NewtonPhysicsInterface(Sim::NewtonPhysicsInterface::kInAir, at, velocity, 0.0f, 0.0f);
    }

    std::vector<Sim::NewtonPhysicsInterface> mBodies;
};

inline void BuildDeterminismWorld(TestSimulation& sim)
{
    sim.Add<Walker<0>>();
    sim.Add<Referee>();
    sim.Add<Sim::cMovingPlatformComponent>();
    sim.Add<Walker<1>>();
    sim.Add<Thrower>();
    sim.Add<Walker<2>>();
}

// A level of 32 by 16 cells: a floor with a slope and two walls, a bar that
// slides sideways and a plank that rises and falls.
inline std::shared_ptr<Sim::LevelData> MakeDeterminismLevel()
{
    static const std::unique_ptr<Sim::MapCollision> map = [] {
        auto m = std::make_unique<Sim::MapCollision>();
        const TagSet none;
        m->AddSegment(Segment2d(Vect2(-100.0f, 100.0f), Vect2(2148.0f, 100.0f)), false, none);   // floor
        m->AddSegment(Segment2d(Vect2(300.0f, 100.0f), Vect2(700.0f, 300.0f)), false, none);     // slope
        m->AddSegment(Segment2d(Vect2(0.0f, 1100.0f), Vect2(0.0f, 100.0f)), false, none);        // left wall
        m->AddSegment(Segment2d(Vect2(2048.0f, 100.0f), Vect2(2048.0f, 1100.0f)), false, none);  // right wall
        m->FinalizeCollision();
        return m;
    }();
    auto level = std::make_shared<Sim::LevelData>();
    level->mWidth = 32;
    level->mHeight = 16;
    level->mMapCollision = map.get();
    level->mMovingPlatforms = {MakePlatform({1000.0f, 450.0f}, {400.0f, 0.0f}, true, "bar", true),
                               MakePlatform({1500.0f, 300.0f}, {0.0f, 250.0f}, true, "plank")};
    return level;
}

// The input of step n: slots take turns pressing button 0.
inline void FeedInput(Sim::cSimulation& sim)
{
    const uint32_t step = sim.GetSimSteps();
    for (int slot = 0; slot < Sim::cSimulation::kInputSlotCount; ++slot) {
        Input::tInputFrame frame;
        frame.digital.mDigitalChannelData[0] = (step / 7 + uint32_t(slot)) % 5 == 0 ? 1 : 0;
        frame.directional.mData[1] = static_cast<unsigned char>(step + uint32_t(slot));
        sim.SetInputFrame(static_cast<Sim::eControllerID>(slot), frame);
    }
}

}  // namespace SimTest

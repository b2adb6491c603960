#pragma once

// A brain of the simulation's kind with no mind behind it: it names the
// target the test sets and offers the AI jump the test sets. mJump starts
// true so that a test sees the jump request cleared.

#include <cstdint>

#include "sim/game_item_services.h"
#include "sim/sim_component.h"

namespace SimTest {

class FakeBrain : public Sim::cItemBrain {
public:
    explicit FakeBrain(Sim::cGameItem* owner, uint32_t target = 0xFFFFFFFFu) : cItemBrain(owner), mTarget(target) {}
    uint32_t GetHashName() const override { return Sim::ComponentID::kBrain; }
    void Serialize(Serializer&) override {}
    void CreateThinkers() override {}
    uint32_t GetTarget() const override { return mTarget; }
    Vect2 GetAIJumpVelocity() const override { return mJumpVelocity; }
    void SetAIJump(bool jump) override { mJump = jump; }

    uint32_t mTarget;
    Vect2 mJumpVelocity;
    bool mJump = true;
};

}  // namespace SimTest

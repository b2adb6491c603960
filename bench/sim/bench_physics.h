// Physics stand-ins for benchmarks that step items without a level: one that
// stays where it is put, and one that walks back and forth along x between
// -kBound and kBound so items keep crossing each other.
#pragma once

#include "foundation/serializer.h"
#include "sim/game_item_services.h"
#include "sim/sim_component.h"

namespace Bench {

class StillPhysics : public Sim::cItemPhysics {
public:
    using cItemPhysics::cItemPhysics;
    uint32_t GetHashName() const override { return Sim::ComponentID::kPhysicsObject; }
    void Serialize(Serializer&) override {}
    void Teleport(const Vect2& position, bool) override { SetPosition(position); }
    void SetVelocity(const Vect2& velocity) override { mAirVelocity = velocity; }
    void TurnAround() override { mFacingRight = !mFacingRight; }
};

template <int kBound>
class WalkingPhysics : public StillPhysics {
public:
    using StillPhysics::StillPhysics;
    void Update(float dt) override
    {
        SetPosition(Vect2(mPosition.x + mProjectionSpeed * dt, mPosition.y));
        if (mPosition.x > float(kBound) || mPosition.x < -float(kBound)) {
            mProjectionSpeed = -mProjectionSpeed;
            mFacingRight = mProjectionSpeed > 0.0f;
        }
    }
};

}  // namespace Bench

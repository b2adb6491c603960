#pragma once

#include <cstdint>

#include "foundation/geometry/collision_tests.h"
#include "foundation/maths.h"
#include "foundation/serializer.h"
#include "level/collision_segment.h"
#include "level/collision_world.h"

namespace Sim {

// A point mass that flies under gravity and applied forces, bounces off walls,
// ceilings and hard floor hits, lands on gentle ones and then slides along
// joined floors with friction.
class NewtonPhysicsInterface : public cSerializerAble {
public:
    enum ePhysicsState : int32_t {
        kFixed = 0,
        kOnGround = 1,
        kInAir = 2,
    };

    static constexpr float kGravity = -2825.28f;
    static constexpr float kLandingSpeedLimit = 288.0f;
    static constexpr float kBounceAlong = 0.7f;
    static constexpr float kBounceInto = 0.5f;
    static constexpr float kLandingAlong = 0.7f;
    static constexpr float kSlidingFriction = 0.2f;
    static constexpr float kRestingFriction = 0.3f;
    static constexpr float kStopSpeed = 4.8f;
    static constexpr float kCornerBounce = 0.9f;
    static constexpr float kBreakLooseAccelSq = 2073600.0f;
    static constexpr float kSurfaceLift = 0.1f;
    static constexpr float kBounceSeparation = 0.001f;
    static constexpr int kMaxPasses = 11;

    ePhysicsState mPhysicsState = kFixed;
    Vect2 mPosition;
    Vect2 mAirVelocity;
    Vect2 mForceAccumulator;
    uint32_t mPhysicsWorld = 0;
    uint32_t mCollisionSegmentID = 0;
    float mSegmentOffset = 0.0f;
    float mGroundVelocity = 0.0f;
    float mRotation = 0.0f;
    float mRotationalSpeed = 0.0f;

    NewtonPhysicsInterface() = default;
    NewtonPhysicsInterface(ePhysicsState state, const Vect2& position, const Vect2& airVelocity, float rotation,
                           float rotationalSpeed)
        : mPhysicsState(state),
          mPosition(position),
          mAirVelocity(airVelocity),
          mRotation(rotation),
          mRotationalSpeed(rotationalSpeed)
    {
    }

    void Serialize(Serializer& s) override;
    // A push away from the point that weakens with distance.
    virtual void ApplyLinearForce(const Vect2& point, float strength);
    // Each returns the part of the time it did not use.
    virtual float UpdateFixed(const cCollisionSpace& space, float t);
    virtual float UpdateOnGround(const cCollisionSpace& space, float t);
    virtual float UpdateInAir(const cCollisionSpace& space, float t);
    virtual float GetMass() const { return 3.0f; }
    virtual float GetRadius() const { return 64.0f; }

    // Runs the state updates until the step is used up, then drops the forces.
    void UpdatePhysics(const cCollisionSpace& space, float step);

private:
    Vect2 WorldOffset(const cCollisionSpace& space, unsigned world) const;
};

}  // namespace Sim

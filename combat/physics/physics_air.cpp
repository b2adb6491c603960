#include "combat/physics/physics_object.h"

namespace Sim {

float cPhysicsObject::UpdateInAirPhysics(float) { return 0.0f; }
void cPhysicsObject::BounceOffSegment(const CollisionPoint&, const cCollisionSegment*) {}
void cPhysicsObject::DoAirWarp(float, Vect2&) {}
void cPhysicsObject::SetVelocity(const Vect2& velocity) { mAirVelocity = velocity; }
void cPhysicsObject::SetJumpVelocity(const Vect2&, bool) {}
void cPhysicsObject::SetInAir() {}
float cPhysicsObject::GetAirAngle() const { return 0.0f; }
void cPhysicsObject::SetPushAwayPoint(const Vect2& point)
{
    mPushAwayPoint = point;
    mShouldPushAway = true;
}
bool cPhysicsObject::IsTouchingOneWayInAir() const { return false; }

}  // namespace Sim

#include "combat/physics/physics_object.h"

// Skeleton: shimmy tracks, poles and paths are still to come. Until then no
// track or pole is caught and those statuses fall.

namespace Sim {

bool cPhysicsObject::TestForShimmy(const Vect2&, const Vect2&)
{
    return false;
}

bool cPhysicsObject::TestForPole(const Vect2&, const Vect2&)
{
    return false;
}

float cPhysicsObject::UpdateShimmyPhysics(float dt)
{
    ChangeStatus(COLLISION_AIR);
    return dt;
}

float cPhysicsObject::UpdateOnPolePhysics(float dt)
{
    ChangeStatus(COLLISION_AIR);
    return dt;
}

float cPhysicsObject::UpdateFollowPathPhysics(float dt)
{
    ChangeStatus(COLLISION_AIR);
    return dt;
}

void cPhysicsObject::SetPhysicsPath(const cPhysicsPath&) {}

bool cPhysicsObject::StopFollowingPath(const Vect2&, float, bool)
{
    return false;
}

}  // namespace Sim

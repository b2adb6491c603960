#include "combat/physics/physics_object.h"

// Skeleton: walls, ledges and wall runs are still to come. Until then an
// object that would cling bounces off instead and the wall statuses fall.

namespace Sim {

void cPhysicsObject::AttachToWallSegment(const Vect2&, const cCollisionSegment*) {}

float cPhysicsObject::UpdateOnWallPhysics(float dt)
{
    LeaveWall();
    return dt;
}

void cPhysicsObject::LeaveWall()
{
    mCurrentCollisionSegment.Invalidate();
    ClearSegmentCaches();
    ChangeStatus(COLLISION_AIR);
    mHighestPoint = mPosition.y;
}

bool cPhysicsObject::AttachToLedge(const cCollisionSegment*, float)
{
    return false;
}

float cPhysicsObject::UpdateOnLedgePhysics(float dt)
{
    LeaveWall();
    return dt;
}

void cPhysicsObject::StartWallRun() {}

float cPhysicsObject::UpdateWallRunPhysics(float dt)
{
    LeaveWallRun();
    return dt;
}

void cPhysicsObject::LeaveWallRun()
{
    ChangeStatus(COLLISION_AIR);
    mHighestPoint = mPosition.y;
}

bool cPhysicsObject::InWallRunArea(unsigned&, float) const
{
    return false;
}

void cPhysicsObject::Pin(unsigned namedPosition)
{
    mPinned = true;
    mPinBone = namedPosition;
}

}  // namespace Sim

#include "combat/physics/physics_path.h"

// Skeleton: the path reader, integration and persistence are still to come.

namespace Sim {

void cPathElement::Serialize(Serializer&) {}

bool cPathElement::Update(Vect2&, bool, float&)
{
    return false;
}

bool cPhysicsPath::CreatePhysicsPathFromLua(LuaObject&, cPhysicsPath&)
{
    return true;
}

void cPhysicsPath::Serialize(Serializer&) {}

bool cPhysicsPath::IntegratePosition(Vect2&, bool, float&)
{
    return false;
}

}  // namespace Sim

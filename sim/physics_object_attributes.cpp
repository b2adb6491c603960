#include "sim/physics_object_attributes.h"

#include "foundation/lua/lua_object.h"

namespace Sim {

void sPhysicsObjectAttributes::LoadFromLua(LuaObject& lua)
{
    if (!lua.PushTable("Physics")) return;
    LuaHelper::GetValue(lua, "Radius", mRadius);
    LuaHelper::GetValue(lua, "GravityMultiplier", mGravityMultiplier);
    lua.PopTable();
}

}  // namespace Sim

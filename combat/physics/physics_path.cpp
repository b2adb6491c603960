#include "combat/physics/physics_path.h"

#include <algorithm>
#include <string>
#include <strings.h>

#include "foundation/log.h"
#include "foundation/lua/lua_object.h"

namespace Sim {

bool cPathElement::Update(Vect2& position, bool flip, float& dt)
{
    // A negative time counts as none: it must neither move the mover backwards
    // nor hand back more time than the step had.
    const float step = std::max(0.0f, std::min(dt, mTime));
    position.x += step * mVelocity.x * (flip ? -1.0f : 1.0f);
    position.y += step * mVelocity.y;
    dt -= step;
    mTime -= step;
    return mTime > 0.0f;
}

void cPathElement::Serialize(Serializer& s)
{
    s.PushMeta("cPathElement");
    s.Serialize(mTime, "mTime");
    s.Serialize(mVelocity, "mVelocity");
    s.PopMeta();
}

bool cPhysicsPath::CreatePhysicsPathFromLua(LuaObject& lua, cPhysicsPath& path)
{
    std::string endState;
    if (lua.GetString("endstate", endState)) {
        if (strcasecmp(endState.c_str(), "air") == 0)
            path.mEndAction = END_AIR;
        else if (strcasecmp(endState.c_str(), "ground") == 0)
            path.mEndAction = END_GROUND;
    }
    LuaHelper::GetValue(lua, "endgroundspeed", path.mEndGroundSpeed);
    lua.GetVector2("endairspeed", path.mEndAirVel.x, path.mEndAirVel.y);

    if (lua.PushTable("path")) {
        if (lua.PushIterator()) {
            do {
                if (lua.GetCurrentType() != LuaObject::TYPE_TABLE) {
                    db::Log(db::GAME_ID, "expected table while parsing path");
                    continue;
                }
                cPathElement element;
                LuaHelper::GetValue(lua, "time", element.mTime);
                lua.GetVector2("vel", element.mVelocity.x, element.mVelocity.y);
                path.AddPathElement(element);
            } while (lua.IterNext());
            lua.PopIterator();
        }
        lua.PopTable();
    }
    return true;
}

bool cPhysicsPath::IntegratePosition(Vect2& position, bool flip, float& dt)
{
    while (!mPathElems.empty()) {
        if (mPathElems.front().Update(position, flip, dt)) break;
        mPathElems.pop_front();
    }
    return !mPathElems.empty();
}

void cPhysicsPath::Serialize(Serializer& s)
{
    s.PushMeta("cPhysicsPath");
    s.Serialize(mPathElems, "mPathElems");
    s.Serialize(mEndAction, "mEndAction");
    s.Serialize(mEndGroundSpeed, "mEndGroundSpeed");
    s.Serialize(mEndAirVel, "mEndAirVel");
    s.PopMeta();
}

}  // namespace Sim

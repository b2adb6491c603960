#include "sim_game/add_way_point_action.h"

#include "ai/brain.h"
#include "ai/locomotor.h"
#include "foundation/lua/lua_object.h"
#include "sim/game_item.h"
#include "sim/sim_context.h"

namespace Sim {

SimAction* cAddWayPointAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cAddWayPointAction();
    Vect2 dest;
    if (lua.GetVector2("dest", dest.x, dest.y)) action->mDestination = dest;
    unsigned hash = 0;
    if (lua.GetStringHash("onarrive", hash)) action->mArriveEvent = hash;
    return action;
}

void cAddWayPointAction::Do(const Context& context) const
{
    AI::cBrain* brain = AI::cBrain::Of(context.mGameItem);
    AI::cLocomotor* locomotor = brain ? brain->GetLocomotor() : nullptr;
    if (locomotor) locomotor->AddWayPoint(mDestination, mArriveEvent);
}

}  // namespace Sim

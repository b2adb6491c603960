#include "stategraph/action_container.h"

#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "presentation/presentation_event.h"
#include "sim/sim_event.h"
#include "sim/sim_trace.h"
#include "sim/simulation.h"
#include "stategraph/action_factory.h"

namespace Sim {

ActionContainer::~ActionContainer()
{
    Clear();
}

void ActionContainer::Clear()
{
    for (SimAction* action : mActions) delete action;
    mActions.clear();
}

void ActionContainer::AddAction(SimAction* action)
{
    if (action) mActions.push_back(action);
}

bool ActionContainer::LoadLua(LuaObject& lua, LevelResourceTracker* tracker, bool append)
{
    if (!append) Clear();
    const int length = lua.GetCurrentTableSize();
    if (length > 0) mActions.reserve(mActions.size() + size_t(length));
    SimActionFactory* factory = SimActionFactory::mTheFactory;
    if (!lua.PushIterator()) return true;
    bool ok = true;
    do {
        if (lua.GetCurrentType() != LuaObject::TYPE_TABLE) {
            db::Log(db::GAME_ID, "expected table while parsing actions");
            continue;
        }
        SimAction* action = factory ? factory->CreateFromLua(lua, tracker) : nullptr;
        if (!action) {
            if (!factory) db::Log(db::GAME_ID, "no action factory while parsing actions");
            ok = false;
            break;
        }
        mActions.push_back(action);
    } while (lua.IterNext());
    lua.PopIterator();
    return ok;
}

void ActionContainer::Do(const Context& context) const
{
    cSimTrace* trace = context.mSimulation ? context.mSimulation->GetSimTrace() : nullptr;
    for (SimAction* action : mActions) {
        if (trace) trace->ActionPerformed(context, action);
        action->Do(context);
    }
}

void cPresentationActionList::Do(const sPresentationEvent& event) const
{
    if (!event.mEvent) return;
    // Actions take their context by value; the event is only read through it.
    const Context context(const_cast<cSimEvent&>(*event.mEvent));
    mActions.Do(context);
}

}  // namespace Sim

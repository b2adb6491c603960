#include "stategraph/actions_trigger.h"

#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "sim/sim_context.h"
#include "sim/simulation.h"
#include "stategraph/trigger_spawner.h"

namespace Sim {

cTriggerSpawner* cTriggerSpawner::Find(const cSimulation* simulation)
{
    if (!simulation) return nullptr;
    for (cSimComponent* component : simulation->GetUpdateOrder())
        if (auto* spawner = dynamic_cast<cTriggerSpawner*>(component)) return spawner;
    return nullptr;
}

namespace {

void ReadTriggerStrings(LuaObject& lua, std::string& name, std::string& text, std::string& path)
{
    lua.GetString("TriggerName", name);
    lua.GetString("TriggerText", text);
    lua.GetString("TriggerPath", path);
}

}  // namespace

void SpawnTriggerAction::Do(const Context& context) const
{
    if (cTriggerSpawner* spawner = cTriggerSpawner::Find(context.mSimulation)) spawner->SpawnConditionTrigger(*this);
}

SimAction* SpawnTriggerAction::ParseLua(LuaObject& lua, LevelResourceTracker* tracker)
{
    auto* action = new SpawnTriggerAction();
    if (lua.PushTable("Condition")) {
        action->mCondition.LoadLua(lua);
        lua.PopTable();
    }
    // A list that stops early keeps what it read.
    if (lua.PushTable("Actions")) {
        action->mActions.LoadLua(lua, tracker, false);
        lua.PopTable();
    }
    ReadTriggerStrings(lua, action->mTriggerName, action->mTriggerText, action->mTriggerPath);
    LuaHelper::GetValue(lua, "TriggerCount", action->mTriggerCount);
    LuaHelper::GetValue(lua, "TriggerEvent", action->mTriggerEvent);
    action->mTags.LoadLua("Tags", lua);
    return action;
}

void SpawnRegionTriggerAction::Do(const Context& context) const
{
    if (cTriggerSpawner* spawner = cTriggerSpawner::Find(context.mSimulation)) spawner->SpawnRegionTrigger(*this);
}

SimAction* SpawnRegionTriggerAction::ParseLua(LuaObject& lua, LevelResourceTracker* tracker)
{
    auto* action = new SpawnRegionTriggerAction();
    // A failed list refuses the whole action; the reader is left on the action's table.
    const auto readList = [&](const char* key, ActionContainer& list) {
        if (!lua.PushTable(key)) return true;
        const bool loaded = list.LoadLua(lua, tracker, false);
        lua.PopTable();
        return loaded;
    };
    if (!readList("EnterActions", action->mEnterActions) || !readList("ExitActions", action->mExitActions)) {
        delete action;
        return nullptr;
    }
    ReadTriggerStrings(lua, action->mTriggerName, action->mTriggerText, action->mTriggerPath);
    LuaHelper::GetValue(lua, "TriggerCount", action->mTriggerCount);
    lua.GetBool("IntersectAll", action->mIntersectAll);
    if (lua.PushTable("Region")) {
        action->mRegion.MakeFromLua(lua);
        lua.PopTable();
    }
    action->mTags.LoadLua("Tags", lua);
    return action;
}

void DespawnTriggerAction::Do(const Context& context) const
{
    cTriggerSpawner* spawner = cTriggerSpawner::Find(context.mSimulation);
    if (!spawner) return;
    TagSet tags;
    tags = std::vector<unsigned>{mTag};
    spawner->RemoveTriggers(tags);
}

SimAction* DespawnTriggerAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new DespawnTriggerAction();
    std::string tag;
    if (lua.GetString("Tag", tag)) action->mTag = Util::Hash(tag.c_str());
    return action;
}

}  // namespace Sim

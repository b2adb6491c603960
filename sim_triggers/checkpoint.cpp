#include "sim_triggers/checkpoint.h"

#include <cstdio>

#include "app_messages/messages.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "level/level_data.h"
#include "sim/sim_context.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/simulation.h"
#include "sim_triggers/trigger.h"
#include "sim_triggers/trigger_manager.h"

namespace Sim {

bool Checkpoint::LoadLua(LuaObject& lua, LevelResourceTracker* tracker)
{
    lua.GetString("Name", mName);
    lua.GetString("Next", mNext);
    lua.GetString("StartAnim", mStartAnim);
    lua.GetString("MusicCue", mMusicCue);
    lua.GetBool("FaceRight", mFaceRight);
    mStartAnimHash = mStartAnim.empty() ? 0 : Util::HashI(mStartAnim.c_str());

    Vect2 location;
    if (lua.GetVector2("SpawnLocation", location.x, location.y)) {
        mSpawnLocations.push_back(location);
    } else {
        char key[32];
        for (int i = 0;; ++i) {
            std::snprintf(key, sizeof(key), "SpawnLocation%d", i);
            if (!lua.GetVector2(key, location.x, location.y)) break;
            mSpawnLocations.push_back(location);
        }
    }

    if (lua.PushTable("Region")) {
        mRegion.MakeFromLua(lua);
        lua.PopTable();
    } else if (lua.PushTable("Condition")) {
        const bool loaded = mCondition.LoadLua(lua);
        lua.PopTable();
        if (!loaded) return false;
    }

    if (lua.PushTable("Actions")) {
        const bool loaded = mActions.LoadLua(lua, tracker, false);
        lua.PopTable();
        if (!loaded) return false;
    }

    if (mStartAnimHash == 0) {
        mStartAnim = "idle";
        mStartAnimHash = Util::HashI("idle");
    }
    if (tracker) tracker->TrackLevelResource(*this);
    return true;
}

void Checkpoint::Enable(cSimulation& simulation) const
{
    db::Log(db::GAME_ID, "Checkpoint::Enable -- Enabling checkpoint '%s'", mName.c_str());
    TriggerManager* triggers = simulation.GetComponent<TriggerManager>();
    if (!triggers) {
        db::Log(db::GAME_ID, "Checkpoint::Enable -- no trigger manager for checkpoint '%s'", mName.c_str());
        return;
    }
    auto* trigger = new CheckpointTrigger(simulation, this);
    trigger->SetPath("CHECKPOINTS");
    trigger->SetText(mName);
    triggers->AddTrigger(trigger, 0);
}

void Checkpoint::Activate(Context& context) const
{
    db::Log(db::GAME_ID, "Checkpoint::Activate -- Activated checkpoint '%s' (%u actions executing)", mName.c_str(),
            unsigned(mActions.size()));
    cSimulation* simulation = context.mSimulation;
    if (!simulation) return;
    simulation->SetCurrentCheckpointName(mName);
    simulation->SetSpawnCheckpointName(mName);
    simulation->SetSpawnPosition(Vect2(0, 0));

    const auto& level = simulation->GetLevelData();
    const CheckpointContainer* container = level ? level->mCheckpoints.get() : nullptr;
    if (container) {
        container->PostMessage(sMessage(MSG_KillAllPrompts));
        sMessage cue(MSG_StartMusicCue);
        cue.mText = mMusicCue;
        container->PostMessage(cue);
    }

    mActions.Do(context);

    cCheckPointEvent event(simulation, mName);
    if (cSimEventManager* events = simulation->GetEventManager()) events->AddEvent(event);

    if (container) {
        if (const Checkpoint* next = container->FindCheckpoint(mNext.c_str())) next->Enable(*simulation);
    }
}

bool CheckpointContainer::LoadLua(LuaObject& lua, LevelResourceTracker* tracker)
{
    if (lua.PushTable("Initial")) {
        mInitial = std::make_unique<Checkpoint>();
        const bool loaded = mInitial->LoadLua(lua, tracker);
        lua.PopTable();
        if (!loaded) {
            db::Log(db::GAME_ID, "CheckpointContainer::LoadLua -- failed loading initial checkpoint> ");
            return false;
        }
    }
    if (!lua.PushTable("Checkpoints")) return true;
    bool ok = true;
    if (lua.PushIterator()) {
        do {
            auto checkpoint = std::make_unique<Checkpoint>();
            if (!checkpoint->LoadLua(lua, tracker)) {
                db::Log(db::GAME_ID, "CheckpointContainer::LoadLua -- failed loading checkpoint '%s'",
                        checkpoint->GetName());
                ok = false;
                break;
            }
            mCheckpoints.push_back(std::move(checkpoint));
        } while (lua.IterNext());
        lua.PopIterator();
    }
    lua.PopTable();
    return ok;
}

const Checkpoint* CheckpointContainer::FindCheckpoint(const char* name) const
{
    if (!name) return nullptr;
    for (const auto& checkpoint : mCheckpoints)
        if (checkpoint->mName == name) return checkpoint.get();
    return nullptr;
}

unsigned CheckpointContainer::FindCheckpointIndex(const char* name) const
{
    if (!name) return unsigned(mCheckpoints.size()) + 1;
    // Without an initial checkpoint no name means index 0.
    if (mInitial && mInitial->mName == name) return 0;
    for (size_t i = 0; i < mCheckpoints.size(); ++i)
        if (mCheckpoints[i]->mName == name) return unsigned(i + 1);
    return unsigned(mCheckpoints.size()) + 1;
}

const Checkpoint* CheckpointContainer::GetCheckpointAtIndex(unsigned index) const
{
    if (index > mCheckpoints.size()) return nullptr;
    if (index == 0) return mInitial.get();
    return mCheckpoints[index - 1].get();
}

const Checkpoint* CheckpointContainer::GetPreviousCheckpoint(const char* name) const
{
    if (mCheckpoints.empty()) return nullptr;
    for (size_t i = 0; name && i < mCheckpoints.size(); ++i) {
        if (mCheckpoints[i]->mName != name) continue;
        if (i > 0) return mCheckpoints[i - 1].get();
        break;
    }
    // The first checkpoint, and names not in the list, wrap to the last.
    return mCheckpoints.back().get();
}

void CheckpointContainer::PostMessage(const sMessage& message) const
{
    if (mPostMessage) mPostMessage(message);
}

}  // namespace Sim

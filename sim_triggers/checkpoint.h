#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/maths.h"
#include "level/level_resource.h"
#include "sim/condition.h"
#include "sim/sim_region.h"
#include "stategraph/action_container.h"

class LuaObject;
struct sMessage;

namespace Sim {

class cSimulation;
struct Context;

// A named place where the players spawn, and what happens when it is
// reached. Read-only during play: arming and activation change only the
// simulation.
class Checkpoint : public LevelResource {
public:
    Checkpoint() = default;
    Checkpoint(const Checkpoint&) = delete;
    Checkpoint& operator=(const Checkpoint&) = delete;
    ~Checkpoint() override = default;

    // Reads the current Lua table; false when its condition or actions do not load.
    bool LoadLua(LuaObject& lua, LevelResourceTracker* tracker);

    const char* GetName() const { return mName.c_str(); }
    bool GetFaceRight() const { return mFaceRight; }
    const Condition& GetCondition() const { return mCondition; }
    const SimRegion& GetCheckpointRegion() const { return mRegion; }
    const std::vector<Vect2>& GetSpawnLocations() const { return mSpawnLocations; }
    uint32_t GetStartAnimHash() const { return mStartAnimHash; }
    const std::string& GetStartAnimName() const { return mStartAnim; }
    const std::string& GetNextName() const { return mNext; }
    const std::string& GetMusicCue() const { return mMusicCue; }
    const ActionContainer& GetActions() const { return mActions; }
    ActionContainer& GetActions() { return mActions; }

    // Adds a trigger that activates this checkpoint once a player reaches it.
    void Enable(cSimulation& simulation) const;
    // Records the respawn point, starts the music cue, runs the actions,
    // raises the checkpoint event and arms the next checkpoint.
    void Activate(Context& context) const;

private:
    friend class CheckpointContainer;

    std::string mName;
    std::string mNext;
    std::string mStartAnim;
    std::string mMusicCue;
    std::vector<Vect2> mSpawnLocations;
    bool mFaceRight = true;
    SimRegion mRegion;
    Condition mCondition;
    ActionContainer mActions;
    uint32_t mStartAnimHash = 0;
};

// A level's initial checkpoint and its ordered further checkpoints. Index 0
// is the initial checkpoint, index n the n-th of the list.
class CheckpointContainer {
public:
    using MessagePoster = std::function<void(const sMessage&)>;

    CheckpointContainer() = default;
    CheckpointContainer(const CheckpointContainer&) = delete;
    CheckpointContainer& operator=(const CheckpointContainer&) = delete;

    // Reads "Initial" and "Checkpoints" of the current level table.
    bool LoadLua(LuaObject& lua, LevelResourceTracker* tracker);

    const Checkpoint* GetInitialCheckpoint() const { return mInitial.get(); }
    const Checkpoint* FindCheckpoint(const char* name) const;
    unsigned FindCheckpointIndex(const char* name) const;
    const Checkpoint* GetCheckpointAtIndex(unsigned index) const;
    const Checkpoint* GetPreviousCheckpoint(const char* name) const;
    unsigned GetCount() const { return unsigned(mCheckpoints.size()) + 1; }

    // Where activation posts its application messages; none are posted without one.
    void SetMessagePoster(MessagePoster poster) { mPostMessage = std::move(poster); }
    void PostMessage(const sMessage& message) const;

private:
    std::vector<std::unique_ptr<Checkpoint>> mCheckpoints;
    std::unique_ptr<Checkpoint> mInitial;
    MessagePoster mPostMessage;
};

}  // namespace Sim

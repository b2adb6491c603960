#pragma once

// Placeholder: the simulation core is not built yet. Only what the
// application shell needs: the start parameters, the game with its queue and
// phases, the attribute cache, the action factory and the unlock list.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/messages.h"
#include "foundation/singleton.h"
#include "presentation/replay_packet.h"

struct sDraskSimStartParams {
    struct sPlayer {
        std::string mName;  // up to 32 characters
        int mPlayerId = 0;
        int mControllerIndex = 0;
        int mExtra = 0;
    };

    std::vector<sPlayer> mPlayers;
    std::string mCampaignName;
    std::string mLevelName;
    std::string mCheckpointName;
    std::map<std::string, uint32_t> mNamedValues;
    int mDifficulty = 0;
    bool mRestart = false;
};

namespace Sim {

struct sSimResult {
    std::map<std::string, uint32_t> mNamedValues;
};

// Stands in for the game simulation until it exists; named apart from the
// real simulation world so the two never meet in one program.
class cSimulationPlaceholder {
public:
    virtual ~cSimulationPlaceholder() = default;
    // Appends the costume animation files in use.
    virtual void CollectCostumes(std::vector<std::string>&) const {}
};

// The running game. Phase 0 waits for the in-game screen, 1 plays the opening
// cinematic, 2 runs play.
class cGame {
public:
    enum ePhase : int { PHASE_WAITING = 0, PHASE_CINEMATIC = 1, PHASE_RUNNING = 2 };

    explicit cGame(const sDraskSimStartParams& params);
    virtual ~cGame();

    void PostMessage(const sMessage& message) { mMessageQueue.PostMessage(message); }
    void ProcessMessages() { mMessageQueue.ProcessMessages(); }
    virtual void Update(float dt, Replay::sDraskReplayPacket* packet);

    int GetPhase() const { return mPhase; }
    const sSimResult& GetSimResult() const { return mSimResult; }
    const sDraskSimStartParams& GetStartParams() const { return mStartParams; }
    cSimulationPlaceholder* GetSimulation() { return &mSimulation; }
    cMessageQueue<sMessage>& GetMessageQueue() { return mMessageQueue; }

protected:
    cMessageQueue<sMessage> mMessageQueue;
    sDraskSimStartParams mStartParams;
    sSimResult mSimResult;
    cSimulationPlaceholder mSimulation;
    int mPhase = PHASE_WAITING;
    uint32_t mStep = 0;
};

class LocalGame : public cGame {
public:
    explicit LocalGame(const sDraskSimStartParams& params);
};

// The attribute file cache. The placeholder checks that each file exists.
class cAttributesManager : public cSingleton<cAttributesManager> {
public:
    bool LoadGameItemAttributes(const char* name, const char* path, bool);
    void UnloadGameItemAttributes(const char* path);
    void UnloadDebugGuys() {}
};

class SimActionFactory {
public:
    virtual ~SimActionFactory() = default;
    static SimActionFactory* mTheFactory;
};

class cDraskActionFactory : public SimActionFactory {};

}  // namespace Sim

class UnlockItemData {};

// Reads "unlocks.lua". The placeholder only checks that the file is there.
class UnlockManager {
public:
    UnlockManager();
    bool IsLoaded() const { return mLoaded; }

private:
    bool mLoaded = false;
};

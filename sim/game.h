#pragma once

// Placeholder: the simulation core is not built yet. Only what the
// application shell needs: the start parameters, the game with its queue and
// phases and the unlock list.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/messages/messages.h"
#include "app/profile/data/profile_save_data.h"
#include "foundation/hash.h"
#include "foundation/singleton.h"
#include "presentation/replay_packet.h"
#include "sim/attributes_manager.h"
#include "sim/game_item.h"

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

enum eDifficulty : int32_t {};
// 1 and 3 are the results that complete the level.
enum eGameOverResult : int32_t {};

struct sSimResult {
    std::map<std::string, uint32_t> mNamedValues;
    eGameOverResult mGameOverResult = eGameOverResult(0);
    // Sublevel name -> completion time in milliseconds.
    std::map<std::string, uint32_t> mSubLevelTimes;
};

// Stands in for the game simulation until it exists; named apart from the
// real simulation world so the two never meet in one program.
class cSimulationPlaceholder {
public:
    virtual ~cSimulationPlaceholder() = default;
    // The character of a player id, or null.
    virtual cGameItem* GetCharacterByPlayerID(int) const { return nullptr; }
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
    cSimulationPlaceholder* GetSimulation() { return mSimulationOverride ? mSimulationOverride : &mSimulation; }
    const cSimulationPlaceholder* GetSimulation() const
    {
        return mSimulationOverride ? mSimulationOverride : &mSimulation;
    }
    cMessageQueue<sMessage>& GetMessageQueue() { return mMessageQueue; }

protected:
    cMessageQueue<sMessage> mMessageQueue;
    sDraskSimStartParams mStartParams;
    sSimResult mSimResult;
    cSimulationPlaceholder mSimulation;
    cSimulationPlaceholder* mSimulationOverride = nullptr;
    int mPhase = PHASE_WAITING;
    uint32_t mStep = 0;
};

class LocalGame : public cGame {
public:
    explicit LocalGame(const sDraskSimStartParams& params);
};

}  // namespace Sim

// An unlock definition. The placeholder grants only the counter and the weapon.
class UnlockItemData {
public:
    int mId = 0;
    std::string mArtFilename;
    int mSwapSkin = -1;
    uint32_t mWeaponHash = 0;  // 0: no weapon

    bool IsUnlocked(const ProfileSaveData& data) const
    {
        int value = 0;
        return data.GetCounter(Util::HashI(CounterName().c_str()), value) && value > 0;
    }
    void PerformUnlock(ProfileSaveData& data, int difficulty, int) const
    {
        data.SetCounter(Util::HashI(CounterName().c_str()), 1, ProfileSaveData::AGGREGATE_REPLACE);
        if (mWeaponHash) data.UnlockWeapon(difficulty, mWeaponHash);
    }
    const std::string& GetArtFilename() const { return mArtFilename; }
    int GetSwapSkin() const { return mSwapSkin; }

private:
    std::string CounterName() const { return "unlock" + std::to_string(mId); }
};

// Reads "unlocks.lua". The placeholder only checks that the file is there.
// The application, which owns it, publishes it as the instance.
class UnlockManager : public cSingleton<UnlockManager> {
public:
    UnlockManager();
    bool IsLoaded() const { return mLoaded; }
    const std::vector<UnlockItemData>& GetUnlocks() const { return mUnlocks; }
    const UnlockItemData* FindUnlockable(int id) const
    {
        for (const UnlockItemData& unlock : mUnlocks)
            if (unlock.mId == id) return &unlock;
        return nullptr;
    }

    std::vector<UnlockItemData> mUnlocks;

private:
    bool mLoaded = false;
};

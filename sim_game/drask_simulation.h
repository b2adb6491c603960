#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/sim_event.h"
#include "sim/sim_time.h"
#include "sim/simulation.h"
#include "sim/unlock_handler.h"
#include "sim_game/game_host.h"
#include "sim_game/start_params.h"

namespace Sim {

enum eDifficulty : int32_t {};

// -1 defeat, 1 level finished, 3 end at once; any other value ends 1.5 s later.
using eGameOverResult = int32_t;

// How the game ended; survives resets.
struct sSimResult {
    bool mGameOver = false;
    // During play the last checkpoint reached; at game over the spawn checkpoint.
    std::string mGameOverCheckpoint;
    sSimTime mGameOverTime;
    std::map<std::string, uint32_t> mSubLevelTimes;  // milliseconds per sub-level
    eGameOverResult mGameOverResult = -1;
};

class cPrimaryCharacterEvent : public cSimEvent {
public:
    cPrimaryCharacterEvent(cSimulation* sim, uint32_t subject) : cSimEvent(sim, subject, Vect2(0.0f, 0.0f)) {}
    uint32_t GetHashID() const override;
    std::string GenerateString() const override { return "OnPrimaryCharacterEvent"; }
};

// The game's simulation: its component set, its two player characters and
// the game result. The unlock rules read its starting players through it.
class cDraskSimulation : public cSimulation, public cUnlockGameInfo {
public:
    static constexpr uint32_t kNoGUID = 0xFFFFFFFFu;

    // The parameters and the host must outlive the simulation; no host means
    // a neutral one.
    cDraskSimulation(const sDraskSimStartParams& params, cDebugRender* debugRender, cGameHost* host = nullptr);
    ~cDraskSimulation() override;

    void CreateComponents() override;
    void Update(bool flag) override;
    GameCamera* CreateDefaultCamera(const CameraParameters& params) const override;
    cGameItem* CreateGameSpecificGameItem() override;
    void SetCharacterPlayerID(cGameItem* item, int playerID, bool primary) override;
    // Looked up by GUID every time, so an item removed from the game is never handed out.
    cGameItem* GetCharacterByPlayerIndex(unsigned index) const override;
    cGameItem* GetCharacterByPlayerID(int playerID) const override;
    unsigned GetPlayerCount() const override;
    cGameItem* GetPrimaryCharacter() const { return GetCharacterByPlayerIndex(0); }
    cGameItem* GetSecondaryCharacter() const { return GetCharacterByPlayerIndex(1); }

    bool GetValue(unsigned key, cVariant& value) const override;
    bool SetValue(unsigned key, const cVariant& value) override;
    void OnReload() override;
    void Serialize(Serializer& s) override;

    // Controller indices of the start parameters' players.
    std::vector<int> GetStartingUsers() const override;
    int GetUserOfPlayer(int playerID) const override;
    int GetDifficulty() const override;

    sSimResult& GetSimResult() { return mSimResult; }
    const sSimResult& GetSimResult() const { return mSimResult; }
    const sDraskSimStartParams& GetStartParams() const { return *mStartParams; }
    cGameHost& GetHost() const { return *mHost; }
    uint32_t GetPrimaryCharacterGUID() const { return mPrimaryCharacterGUID; }
    uint32_t GetSecondaryCharacterGUID() const { return mSecondaryCharacterGUID; }

protected:
    // The level for the start parameters' level name, from the level cache.
    void TakeLevelData();

    sSimResult mSimResult;
    const sDraskSimStartParams* mStartParams;
    uint32_t mPrimaryCharacterGUID = kNoGUID;
    uint32_t mSecondaryCharacterGUID = kNoGUID;
    cGameHost mNoHost;
    cGameHost* mHost;
};

}  // namespace Sim

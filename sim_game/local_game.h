#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim_game/game_session.h"

class BinaryReader;
class BinaryWriter;

namespace Sim {

// The session for play on one machine: feeds each player's latest input to
// the simulation, plus the developer keys of local play.
class LocalGame : public cGame {
public:
    // Virtual-key codes of the developer keys.
    static constexpr int32_t kKeyReload = 114;
    static constexpr int32_t kKeyFirstSlot = 123;
    static constexpr int32_t kKeyLastSlot = 132;

    explicit LocalGame(const sDraskSimStartParams& params, cGameHost* host = nullptr);
    ~LocalGame() override;

    void AssignTemporaryCheckpoint(int index);
    // Saves the simulation into the slot, or restores it from there. A
    // snapshot that does not read back leaves the simulation as it was.
    void SaveRestoreSim(int slot, bool save);
    void Reload() {}

    const std::map<unsigned, std::vector<char>>& GetSavedSimStates() const { return mSavedSimStates; }

protected:
    void UpdateSimulation(float dt) override;
    void HandleMessage(const sMessage& message) override;

private:
    void ReloadAtCurrentSpot();

    std::map<unsigned, std::vector<char>> mSavedSimStates;
};

// The start options that the multiplayer lobby edits.
struct LobbyOptions {
    std::string mCampaign;
    std::string mLevel;
    std::string mCheckpoint;
    int32_t mDifficulty = 0;

    // Only the level and the difficulty are stored.
    void Serialize(BinaryWriter& out) const;
    // False, with the options unchanged, when the stream runs short.
    bool Deserialize(BinaryReader& in);
};

}  // namespace Sim

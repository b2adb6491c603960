#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/input/cheat_code_tracker.h"
#include "foundation/timer.h"
#include "sim/game/game_host.h"

class AppInterface;
class cDraskLevelDataManager;

// The level cache's answers for a game: campaign sub-levels of the start
// parameters' campaign and level, and a level's intro cinematic.
namespace GameHostLookups {
bool GetSubLevelFromCheckpoint(cDraskLevelDataManager& levels, const sDraskSimStartParams& params, unsigned index,
                               Sim::sSubLevelInfo& out);
bool GetSubLevelEndingAtCheckpoint(cDraskLevelDataManager& levels, const sDraskSimStartParams& params,
                                   unsigned index, Sim::sSubLevelInfo& out);
std::shared_ptr<const CinematicDefinition> GetIntroCinematic(const Sim::LevelData& level);
}  // namespace GameHostLookups

// The application as the running game sees it: its queue, the players'
// profiles, input, options and the sub-level stopwatch.
class cAppGameHost : public Sim::cGameHost {
public:
    // `params` are the application's current start parameters; both outlive the host.
    cAppGameHost(AppInterface& app, sDraskSimStartParams& params);
    ~cAppGameHost() override;

    cMessageQueue<sMessage>& GetAppQueue() override;
    void PostAppMessage(const sMessage& message) override;
    bool GetSaveDataBlob(int user, std::vector<char>& blob) const override;
    bool GetEquippedOutfit(const ProfileSaveData& data, uint32_t& outfit) const override;
    bool HasUnlockedOutfit(const ProfileSaveData& data, uint32_t outfit) const override;
    void GetEquippedWeapons(const ProfileSaveData& data, uint32_t& gun, uint32_t& melee) const override;
    void SetMainProfile(int user) override;
    void UpdateSaveData(const Sim::cGame& game) override;
    void SetRichPresence(int user, int32_t context) override;
    bool GetSubLevelFromCheckpoint(const sDraskSimStartParams& params, unsigned index,
                                   Sim::sSubLevelInfo& out) const override;
    bool GetSubLevelEndingAtCheckpoint(const sDraskSimStartParams& params, unsigned index,
                                       Sim::sSubLevelInfo& out) const override;
    std::shared_ptr<const CinematicDefinition> GetIntroCinematic(const Sim::LevelData& level) const override;
    double GetSubLevelSeconds() const override { return mSubLevelTimer.GetElapsedSeconds(); }
    void ResetSubLevelTimer() override { mSubLevelTimer.Reset(); }
    Input::cInputThreadInterface* GetInputThread() const override;
    bool IsSuperSpeed() const override;
    bool IsDeveloperMode() const override;
    sDraskSimStartParams* GetAppStartParams() override { return &mParams; }
    void ClearLuaCache() override;
    bool TrackCheatInput(const InputEvent& event, std::vector<int32_t>& unlocks) override;

private:
    AppInterface& mApp;
    sDraskSimStartParams& mParams;
    cTimer mSubLevelTimer;
    // Only with the developer switch on: the built-in sequences grant unlocks.
    std::unique_ptr<cCheatCodeTracker> mCheats;
    std::vector<int32_t> mCompleted;  // unlock ids of the sequences the current input completed
};

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/input/cheat_code_tracker.h"
#include "foundation/timer.h"
#include "input_model/input_thread_interface.h"
#include "sim_game/drask_game_item_services.h"
#include "sim_game/game_host.h"

class AppInterface;
class cDraskLevelDataManager;
class HUDManager;

namespace Sim {
class cGame;
}

// Seeded play in place of the devices, for runs that must repeat exactly:
// every read of a slot gives that slot's next frame. It walks the stick (mostly
// forward, sometimes back, down or let go) and presses the buttons the game's
// play needs (jump, melee, grab, block), never the weapon cycling ones. Never
// started as a thread.
class cScriptedInput : public Input::cInputThreadInterface {
public:
    explicit cScriptedInput(uint32_t seed);

    void GetLatestInput(Input::tInputFrame& frame, unsigned slot) override;
    void GetLatestInput(Input::tInputFrame& frame) override { GetLatestInput(frame, 0); }
    void ResetInput() override {}
    void AddRumble(const RumbleParameters&, int, unsigned) override {}
    void RemoveRumble(int, unsigned) override {}
    void EnableRumble(bool, unsigned) override {}
    void AddRumble(const RumbleParameters&, int) override {}
    void RemoveRumble(int) override {}
    std::string GetControllerInstanceName(unsigned) override { return "scripted"; }
    std::string GetControllerDeviceName(unsigned) override { return "scripted"; }

protected:
    void Main() override {}

private:
    static constexpr unsigned kSlots = 4;
    // One slot's script: a stick held for a while, and buttons pressed for a
    // few frames with a frame of rest between presses.
    struct sSlot {
        uint32_t mRandom = 0;
        unsigned mStickFrames = 0;
        float mStickX = 0.0f, mStickY = 0.0f;
        unsigned mPressFrames = 0;
        int mButton = -1;
    };
    uint32_t Next(sSlot& slot);
    sSlot mSlots[kSlots];
};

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
    // With `input`, the game reads its frames there instead of the devices.
    cAppGameHost(AppInterface& app, sDraskSimStartParams& params, Input::cInputThreadInterface* input = nullptr);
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
    Sim::cGameItemServices* GetGameItemServices() const override { return mItemServices.get(); }
    // The game UI's HUD model, bound to the simulation.
    std::unique_ptr<Sim::cHUDUpdater> CreateHUD(const Sim::cSimulation& simulation) override;

private:
    AppInterface& mApp;
    sDraskSimStartParams& mParams;
    Input::cInputThreadInterface* mInput;
    cTimer mSubLevelTimer;
    // Only with the developer switch on: the built-in sequences grant unlocks.
    std::unique_ptr<cCheatCodeTracker> mCheats;
    std::vector<int32_t> mCompleted;  // unlock ids of the sequences the current input completed
    std::unique_ptr<Sim::cDraskGameItemServices> mItemServices = std::make_unique<Sim::cDraskGameItemServices>();
};

// The HUD model of a running game, as the host made it; null without a game or a HUD.
HUDManager* GameHUD(const Sim::cGame* game);

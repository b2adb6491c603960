#pragma once

// The in-game HUD's model: a buffer rebuilt from the simulation every step,
// and an output that hears only what changed since it last heard. The HUD
// movie sits behind the output; tests put a recorder there.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/hud_updater.h"

namespace Sim {
class cSimulation;
class cSimEvent;
}  // namespace Sim

namespace UI {

// What the HUD shows, as the HUD movie takes it (see tools/content/ui_movies.h).
class HUDOutput {
public:
    virtual ~HUDOutput() = default;
    virtual void SetPlayerVisible(int slot, bool visible) = 0;
    // health: the player's current over maximum health, 0..1.
    virtual void SetPlayerHealth(int slot, float health) = 0;
    virtual void ShowKillStats(int playerID) = 0;
    virtual void ResetBossSlots() = 0;
};

struct sHUDPlayer {
    bool mPresent = false;
    float mHealth = 0.0f;  // 0..1; 0 while absent
    bool operator==(const sHUDPlayer&) const = default;
};

struct sHUDBuffer {
    static constexpr int kMaxPlayers = 4;
    static constexpr int kBossSlots = 2;
    static constexpr uint32_t kNoBoss = 0xFFFFFFFFu;

    sHUDPlayer mPlayers[kMaxPlayers];
    uint32_t mBossGUIDs[kBossSlots] = {kNoBoss, kNoBoss};
};

}  // namespace UI

class HUDManager final : public Sim::cHUDUpdater {
public:
    // Kill-statistics posts kept between two updates; more are dropped with a log line.
    static constexpr size_t kMaxPendingKillStats = 16;

    // Listens to the simulation's events until Detach or destruction; a null
    // simulation gives an empty HUD.
    explicit HUDManager(const Sim::cSimulation* simulation);
    ~HUDManager() override;
    HUDManager(const HUDManager&) = delete;
    HUDManager& operator=(const HUDManager&) = delete;

    // Stops listening. The owner calls it before it deletes the simulation
    // when the HUD outlives it; afterwards the HUD never reads the simulation.
    void Detach() override;

    // Rebuilds the buffer from the simulation, then tells the output what
    // changed and the events posted since the last update.
    void UpdateHUD(float dt) override;
    // A listener of the simulation's events.
    void OnEvent(const Sim::cSimEvent& event);

    // The output (not owned; null for none). A new output is sent every value
    // on the next update.
    void SetOutput(UI::HUDOutput* output);
    UI::HUDOutput* GetOutput() const { return mOutput; }

    const UI::sHUDBuffer& GetBuffer() const { return mBuffer; }
    bool HasBossCamera() const { return mHasBossCamera; }
    uint32_t GetBossCameraID() const { return mBossCameraID; }

private:
    void Rebuild();
    void Send();

    const Sim::cSimulation* mSimulation;
    bool mListening = false;
    UI::HUDOutput* mOutput = nullptr;
    UI::sHUDBuffer mBuffer;  // this step's values
    UI::sHUDBuffer mSent;    // what the output holds
    bool mSentValid = false;  // false: the output holds nothing yet
    std::vector<int32_t> mPendingKillStats;
    bool mBossSlotsReset = false;
    bool mHasBossCamera = false;
    uint32_t mBossCameraID = 0;
};

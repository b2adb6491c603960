#pragma once

// The in-game HUD's model: a buffer rebuilt from the simulation every step,
// and an output that hears only what changed since it last heard. The HUD
// movie sits behind the output; tests put a recorder there.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/maths.h"
#include "sim/hud_updater.h"

namespace Sim {
class cSimulation;
class cSimEvent;
struct sTutorialPrompt;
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
    // The notice that a checkpoint was reached.
    virtual void ShowCheckpointReached(bool shown) = 0;
    // The note that the game is lost and restarts at the last checkpoint.
    virtual void ShowDefeat(bool shown) = 0;
    // The tutorial prompt: a help text key, or "" for none.
    virtual void SetTutorialPrompt(const std::string& helpText) = 0;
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
    bool mCheckpointNotice = false;
    bool mDefeatNotice = false;  // while a lost game waits for its restart
    std::string mTutorialHelp;  // the shown prompt's help text; "" for none
};

}  // namespace UI

class HUDManager final : public Sim::cHUDUpdater {
public:
    // Kill-statistics posts kept between two updates; more are dropped with a log line.
    static constexpr size_t kMaxPendingKillStats = 16;
    // How long the notice of a reached checkpoint stays.
    static constexpr float kCheckpointNoticeSeconds = 2.0f;
    // How far the player walks, or rises, before a move or jump prompt counts as done.
    static constexpr float kTutorialMoveDistance = 128.0f;
    static constexpr float kTutorialJumpHeight = 48.0f;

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
    // Hides the tutorial prompt (a restart from a checkpoint does).
    void ResetTutorial();
    uint32_t GetBossCameraID() const { return mBossCameraID; }

private:
    void Rebuild(float dt);
    void Send();
    void OnTutorial(const Sim::sTutorialPrompt& prompt);
    // Whether the player did what the shown prompt asks since it showed.
    bool TutorialDone() const;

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
    float mCheckpointNoticeLeft = 0.0f;
    // The shown prompt: its clip names what it asks; the player's place when it showed.
    std::string mTutorialClip;
    bool mTutorialTracked = false;
    bool mTutorialStartKnown = false;
    Vect2 mTutorialStart;
};

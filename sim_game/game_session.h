#pragma once

#include <cstdint>
#include <memory>

#include "app_messages/messages.h"
#include "foundation/string_builder.h"
#include "sim_game/drask_simulation.h"
#include "sim_game/game_host.h"
#include "sim_game/start_params.h"

class CameraManager;
class DraskPresentation;
class FadeManager;

namespace Replay {
struct sReplayPacket;
struct sDraskReplayPacket;
}  // namespace Replay

namespace Sim {

class Checkpoint;
class cDebugRender;
class cSimEvent;
class UnlockHandler;

// The session of one level: owns the game simulation and what makes its steps
// a visible game. The application drives play only through it. How input
// reaches the simulation is left to the concrete session.
class cGame {
public:
    enum ePhase : int32_t { PHASE_WAITING = 0, PHASE_CINEMATIC = 1, PHASE_RUNNING = 2 };
    static constexpr double kEndDelaySeconds = 1.5;
    // A defeat fades the picture to black over the end of that delay, and a
    // restart fades it in again.
    static constexpr double kDefeatFadeSeconds = 1.0;
    static constexpr float kRestartFadeInSeconds = 0.5f;

    // The host must outlive the session; no host means a neutral one.
    explicit cGame(const sDraskSimStartParams& params, cGameHost* host = nullptr);
    virtual ~cGame();
    cGame(const cGame&) = delete;
    cGame& operator=(const cGame&) = delete;

    // One application step; `dt` drives the fades. A null packet is not written.
    virtual void Update(float dt, Replay::sDraskReplayPacket* packet);
    // Any thread.
    void PostMessage(const sMessage& message) { mMessageQueue.PostMessage(message); }
    void ProcessMessages() { mMessageQueue.ProcessMessages(); }
    void OnMessage(const sMessage& message);
    void OnSimEvent(const cSimEvent& event);

    // Pauses nest; an unmatched resume is logged and ignored.
    void PauseSim(bool pause);
    const sSimResult& GetSimResult() const { return mSimulation->GetSimResult(); }
    bool ShouldTerminate() const { return mTerminate; }
    void CheckTermination();
    // After the simulation's state was restored: whether the game is over as
    // the restored state says, as the uninterrupted game had decided at that
    // step. Records nothing (a win's final time lives in the restored result).
    void RederiveTermination();
    // Never null while the level has an initial checkpoint.
    const Checkpoint* FindRestartCheckpoint() const;
    void SetRichPresence(const char* checkpointName);
    void SaveToPacket(Replay::sReplayPacket* packet);
    // 0..1: how far a lost game has faded out, from the simulation's result.
    float DefeatFade() const;

    int GetPhase() const { return mGamePhase; }
    int GetPauseCount() const { return mPauseCount; }
    bool IsGameScreenReady() const { return mGameScreenReady; }
    const sDraskSimStartParams& GetStartParams() const { return mStartParams; }
    cDraskSimulation* GetSimulation() const { return mSimulation.get(); }
    CameraManager* GetCameraManager() const { return mCameraManager.get(); }
    UnlockHandler* GetUnlockHandler() const { return mUnlockHandler.get(); }
    // Null when the host gave the game no HUD.
    cHUDUpdater* GetHUD() const { return mHUDManager.get(); }
    cGameHost& GetHost() const { return *mHost; }
    cMessageQueue<sMessage>& GetMessageQueue() { return mMessageQueue; }

    virtual void DebugRender(cDebugRender&) {}

protected:
    virtual void UpdateSimulation(float dt) = 0;
    virtual void HandleMessage(const sMessage& message) = 0;

    // The checkpoint index of a name in the level's container; the container's
    // "not found" index when there is none.
    unsigned FindCheckpointIndex(const std::string& name) const;
    void RecordSubLevelTime(const sSubLevelInfo& subLevel, const char* format);

    cGameHost mNoHost;
    cGameHost* mHost;
    cMessageQueue<sMessage> mMessageQueue;
    int32_t mPauseCount = 0;
    bool mTerminate = false;
    sDraskSimStartParams mStartParams;
    cStringBuilder mTextBuffer{2048};
    bool mGameScreenReady = false;
    int32_t mGamePhase = PHASE_WAITING;
    // From posting the intro until the screen frames it (or the intro ends):
    // the level is not drawn, so the first frames shown are the intro's.
    bool mIntroUnframed = false;
    std::unique_ptr<cDraskSimulation> mSimulation;
    std::unique_ptr<FadeManager> mFadeManager;
    std::unique_ptr<DraskPresentation> mPresentationManager;
    std::unique_ptr<CameraManager> mCameraManager;
    std::unique_ptr<cHUDUpdater> mHUDManager;
    std::unique_ptr<UnlockHandler> mUnlockHandler;
};

}  // namespace Sim

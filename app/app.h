#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/app_game_host.h"
#include "app/app_interface.h"
#include "app/render_buffer.h"
#include "foundation/jobs.h"
#include "foundation/timer.h"
#include "graphics/device.h"
#include "graphics/display_modes.h"
#include "graphics/event_pump.h"
#include "sim_game/local_game.h"
#include "sim/unlock.h"
#include "ui/ui_front_end.h"
#include "ui/gmv_manager.h"
#include "ui/ui_text_renderer.h"

class LoadTaskManager;
class SandboxThread;
namespace Rendering {
class cRenderer;
class GraphicsPort;
}

// The boot resources job: mounts the full file system and loads what the
// whole game shares, on a worker while the intro plays.
class LoadBaseDraskResources : public JobInterface {
public:
    LoadBaseDraskResources();
    ~LoadBaseDraskResources() override;

    Finished_Status Execute() override;
    std::string GetDescription() override { return "Load Base Drask Resources"; }

    // The unlock definitions; the application takes them over once the boot batch has loaded.
    virtual std::unique_ptr<UnlockManager> TakeUnlockManager() { return std::move(mUnlockManager); }

    // True once the job has tried its data mounts (whatever came of them):
    // the front end's movies are read from those folders.
    bool MountsDone() const { return mMountsDone.load(); }

    static bool AppMountFullFileSystem();
    // False when any shared resource could not be loaded.
    static bool LoadAssets();
    static void UnloadAssets();

private:
    std::unique_ptr<UnlockManager> mUnlockManager;
    std::atomic<bool> mMountsDone{false};
};

// The per-user write directory: $XDG_DATA_HOME, else the home folder and
// ".local/share"; then "/Drask".
std::string BuildWriteDirectoryPath(const char* xdgDataHome, const char* userDir);

// The boot mounts after the working directory is the executable's folder.
bool MountBootFileSystem(const std::string& writeDir);

// What the application is built with. Each is optional: AppInitialize makes
// whatever was not given and starts them all; AppFinalize shuts them down and
// deletes only those it made.
struct sAppParts {
    Rendering::cRenderer* mRenderer = nullptr;
    UIFrontEnd* mFrontEnd = nullptr;
    LoadTaskManager* mLoadTaskManager = nullptr;
    ProfileManagerInterface* mProfileManager = nullptr;
    Input::cInputThreadInterface* mInputThread = nullptr;
    // Makes the sandbox each time its view is turned on.
    std::function<std::unique_ptr<SandboxThread>()> mMakeSandbox{};
    // Makes the job that each boot runs on a worker.
    std::function<std::shared_ptr<LoadBaseDraskResources>()> mMakeBootJob{};
    // Makes each game that a finished level load starts; the host outlives the game.
    std::function<std::unique_ptr<Sim::cGame>(const sDraskSimStartParams&, Sim::cGameHost*)> mMakeGame{};
};

class cApp : public AppInterfaceT<cApp> {
public:
    enum eAppState : int {
        STATE_PRE_BOOT = 0,
        STATE_BOOTING = 1,
        STATE_FRONT_END = 2,
        STATE_IN_GAME = 3,
        STATE_LOADING_1 = 4,
        STATE_LOADING_2 = 5,
        STATE_UNLOADING = 6,
    };

    explicit cApp(const cClock& clock = cClock::System(), const sAppParts& parts = {});
    ~cApp() override;

    bool PreBootInitialize() override;
    bool PreBootFinalize() override;
    bool AppInitialize() override;
    bool AppFinalize() override;
    bool AppUpdate() override;
    bool AppMountFileSystem() override;
    bool AppUnmountFileSystem() override;
    bool OnAppMessage(const sMessage& message) override;
    void UpdateHUD(float dt) override;
    void RenderHUD(float dt) override;
    std::shared_ptr<Sim::LevelData> GetLevelData(unsigned int nameHash) override;
    const char* GetSoundPrefix() const override { return "Drask/Character/"; }
    const char* GetMusicPrefix() const override { return "Drask/Music/"; }
    const std::string& GetSpawnCheckpointName() const override { return mStartParams.mSpawnCheckpoint; }

    bool SetGraphicsMode(const QGraphics::MonitorAdapter& adapter, const QGraphics::DisplayModeT& mode,
                         const QGraphics::AspectRatio& ratio, bool fullscreen);
    void SetGraphicsModeCB(ModalDialog::eModalResult result);
    void ShowBootFailed(int user, unsigned int kilobytesNeeded);
    bool IsErrorDialogActive() const;
    void PreBoot();
    void DoMemTest();
    void ToggleSandbox();

    void ResetSignInFlags() { mSignInMask = 0xFFFFFFFFu; }
    bool IsSignInStateInvalid() const { return false; }
    void SetSignInCMD(MenuCommand* command);
    void SetSelectStorageDeviceCMD(MenuCommand* command);
    void ResetSignInCMD() { SetSignInCMD(nullptr); }
    void ResetSelectStorageDeviceCMD() { SetSelectStorageDeviceCMD(nullptr); }

    sDraskSimStartParams& GetStartParams() { return mStartParams; }
    Rendering::cRenderer* GetRenderer() const { return mRenderer; }
    // Before AppInitialize: the port the game's renderer draws through (it must
    // outlive the renderer); null, the default, is the graphics layer itself.
    void SetGraphicsPort(Rendering::GraphicsPort* port) { mGraphicsPort = port; }
    // Asked after each game step of a frame: true ends the frame's steps
    // there, so the frame shows that step; the time not stepped goes to the
    // next frame. A capture uses it to see an event however many steps a
    // slow frame would run.
    void SetStepObserver(std::function<bool()> observer) { mStepObserver = std::move(observer); }
    UIFrontEnd* GetFrontEnd() const { return mFrontEnd; }
    // The movie player's manager while the application runs (null when FreeType could not start).
    cGMVManager* GetMovieManager() const { return mGMVManager.get(); }
    Sim::cGame* GetGame() const { return mGame; }
    UnlockManager* GetUnlockManager() const { return mUnlockManager.get(); }
    LoadTaskManager* GetLoadTaskManager() const { return mLoadTaskManager; }
    int GetAppState() const { return mAppState; }
    float GetTimeRemainder() const { return mTimeRemainder; }
    uint32_t GetSignInMask() const { return mSignInMask; }

private:
    void TransitionBooting();
    bool UpdateBootingState();
    bool UpdateLoadingStage1();
    bool UpdateLoadingStage2();
    bool UpdateUnloadingState();
    // Steps 5 to 9 of the frame: the time measurement and the fixed steps.
    bool StepTime(bool ok);
    void DropGame();
    void PrepareLoad();
    void LogLoadTimes();
    // The failure dialog: its title, and a sentence naming what failed.
    void ShowLoadFailure(const char* title, const std::string& what);
    void SubmitLevelTask(int type, const std::string& name, const std::string& name2);
    // "-level <name>" starts that level straight after the boot; "-steps <n>"
    // ends the program after n game steps, logging the game's state CRC;
    // "-inputseed <n>" plays seeded scripted input instead of the devices.
    void StartCommandLineGame();
    // The menu's Start: the default campaign's start level, the default
    // difficulty and one local player. False while the boot runs or when no
    // campaign names a start level.
    bool FillMenuStartParams();
    // With scripted input and no level named, pad presses play the front end.
    void PressScriptedMenuPad();
    void CheckStepLimit();
    void CheckGameEnd();

    LoadTaskManager* mLoadTaskManager = nullptr;
    std::unique_ptr<LoadTaskManager> mOwnedLoadTaskManager;
    std::shared_ptr<LoadBaseDraskResources> mBootJob;
    std::function<std::shared_ptr<LoadBaseDraskResources>()> mMakeBootJob;
    UIFrontEnd* mFrontEnd = nullptr;
    std::unique_ptr<UIFrontEnd> mOwnedFrontEnd;
    std::unique_ptr<cGMVManager> mGMVManager;
    // Draws the debug views' labels through the movie player while it runs.
    std::unique_ptr<UI::UITextRenderer> mUITextRenderer;
    Sim::cGame* mGame = nullptr;  // owned
    std::function<std::unique_ptr<Sim::cGame>(const sDraskSimStartParams&, Sim::cGameHost*)> mMakeGame;
    // What the running game sees of the application; replaced with every game.
    std::unique_ptr<cAppGameHost> mGameHost;
    std::unique_ptr<cScriptedInput> mScriptedInput;
    bool mScriptedMenu = false;  // the scripted input also plays the front end
    unsigned mScriptedMenuPresses = 0;
    unsigned mScriptedMenuFrames = 0;  // front-end frames since the last press
    int mStepLimit = 0;  // 0: no limit
    bool mStepLimitReached = false;
    bool mGameEndHandled = false;  // once per game
    // How far the first player got from where it started, and in how many
    // steps it was attacking: the step-limit log line shows that the run played.
    bool mPlayerStartKnown = false;
    float mPlayerStartX = 0.0f;
    float mPlayerFarthest = 0.0f;
    unsigned mPlayerAttackSteps = 0;
    std::unique_ptr<SandboxThread> mSandbox;
    std::function<std::unique_ptr<SandboxThread>()> mMakeSandbox{};
    std::unique_ptr<UnlockManager> mUnlockManager;
    Rendering::cRenderer* mRenderer = nullptr;
    std::unique_ptr<Rendering::cRenderer> mOwnedRenderer;
    Rendering::GraphicsPort* mGraphicsPort = nullptr;
    int mAppState = STATE_PRE_BOOT;
    bool mSandboxActive = false;
    sDraskSimStartParams mStartParams;
    cTimer mFrameTimer;
    RenderBuffer<Replay::sDraskReplayPacket> mRenderBuffer{1};
    float mTimeRemainder = 0.0f;
    std::function<bool()> mStepObserver;
    float mStepLength = 1.0f / 60.0f;
    bool mLoadFailureShown = false;
    // The boot failed: nothing it should have loaded is there, so no game starts.
    bool mBootFailed = false;
    // The title was asked for before the boot job mounted the data folders.
    bool mTitleWaitingForMounts = false;
    QGraphics::MonitorAdapter mSavedAdapter;
    QGraphics::DisplayModeT mSavedDisplayMode;
    QGraphics::AspectRatio mSavedAspectRatio;
    bool mSavedFullscreen = false;
    uint32_t mSignInMask = 0xFFFFFFFFu;
    MenuCommand* mSignInCommand = nullptr;
    MenuCommand* mStorageDeviceCommand = nullptr;
};

#include "app/app.h"

#include <gtest/gtest.h>
#include <physfs.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/input/input_messages.h"
#include "app/input/input_thread.h"
#include "app/load_tasks.h"
#include "app/profile/profile_manager.h"
#include "app/profile/trophy_manager.h"
#include "app/devtools/sandbox_thread.h"
#include "app/store_settings_storage.h"
#include "foundation/command_line.h"
#include "foundation/log.h"
#include "foundation/timer.h"
#include "graphics/level_vertex_buffers.h"
#include "level/level_data_manager.h"
#include "platform/store_client.h"
#include "render/renderer.h"
#include "stategraph/state_graph_manager.h"
#include "support/display.h"

#include "tests/app/app_driver.h"

namespace gfxtest_storage {

// The graphics settings file, kept in memory.
class Memory : public QGraphics::SettingsStorage {
public:
    bool FileRead(const char* name, std::vector<char>& bytes) override
    {
        const auto it = mFiles.find(name);
        if (it == mFiles.end() || it->second.empty()) return false;
        bytes = it->second;
        return true;
    }
    bool FileWrite(const char* name, const std::vector<char>& bytes) override
    {
        mFiles[name] = bytes;
        return true;
    }
    std::map<std::string, std::vector<char>> mFiles;
};

// A window of the given size on graphics set up afresh, its settings in
// memory; closed and the display state reset when it goes.
class Window {
public:
    Window(uint32_t width, uint32_t height)
    {
        QGraphics::SetSettingsStorage(&mStorage);
        QGraphics::ResetDisplayState();
        if (!QGraphics::DoSDLInit()) return;
        QGraphics::m_WindowedMode = 1;
        QGraphics::m_ResolutionMode = QGraphics::DisplayModeT{width, height, PixelFormat::Default};
        mOpen = QGraphics::CreateDevice() == 0u;
    }
    ~Window()
    {
        if (mOpen) QGraphics::DestroyDevice();
        QGraphics::SetSettingsStorage(nullptr);
        QGraphics::ResetDisplayState();
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    bool IsOpen() const { return mOpen; }
    Memory& Storage() { return mStorage; }

private:
    Memory mStorage;
    bool mOpen = false;
};

}  // namespace gfxtest_storage

namespace {

// The millisecond tick the timers read.
std::atomic<uint32_t> gNowMs{1000};  // read by worker threads too

struct FakeClock final : cClock {
    uint32_t Ticks() const override { return gNowMs.load(); }
    void Delay(uint32_t ms) const override { gNowMs += ms; }
};

class RecordingRenderer : public Rendering::cDraskRenderer {
public:
    RecordingRenderer() : cDraskRenderer(60.0f) {}
    // As the preload of a level with one tile: the device's pool starts
    // loading it, and the load is in once the next scene begins.
    void PreloadLevelTiles(Sim::LevelData*, const std::string&) override
    {
        if (mPreloadATile) QGraphics::CacheLevelTile("tiles/none.dds", 7, 0, 0, 0);
    }
    int Update(float dt, const Replay::sReplayPacket* packet) override
    {
        dts.push_back(dt);
        packets.push_back(packet);
        if (packet) steps.push_back(packet->mStep);
        return 0;
    }
    std::vector<float> dts;
    std::vector<const Replay::sReplayPacket*> packets;
    std::vector<uint32_t> steps;  // the step count the packet carried
    bool mPreloadATile = false;
};

class RecordingGame : public Sim::LocalGame {
public:
    RecordingGame(const sDraskSimStartParams& params, Sim::cGameHost* host) : LocalGame(params, host)
    {
        mGamePhase = PHASE_RUNNING;
    }
    void Update(float dt, Replay::sDraskReplayPacket* packet) override
    {
        ++updates;
        EXPECT_FLOAT_EQ(dt, 1.0f / 60.0f);
        if (packet) packet->mStep = ++mSteps;
    }
    int updates = 0;
    uint32_t mSteps = 0;
};

// The application's game maker; `made` shows the latest game.
std::function<std::unique_ptr<Sim::cGame>(const sDraskSimStartParams&, Sim::cGameHost*)> MakeRecordingGame(
    RecordingGame*& made)
{
    return [&made](const sDraskSimStartParams& params, Sim::cGameHost* host) {
        auto game = std::make_unique<RecordingGame>(params, host);
        made = game.get();
        return game;
    };
}

// A level cache whose loads succeed, with one campaign of two levels.
class FakeLevels : public cDraskLevelDataManager {
public:
    std::shared_ptr<JobInterface> LoadLevelThreaded(const char*, const char*, bool) override
    {
        return ThreadManager::CreateDummyJob(JobInterface::Succeeded);
    }
    std::shared_ptr<JobInterface> UnloadLevelThreaded(const char* name) override
    {
        unloaded.push_back(name);
        return ThreadManager::CreateDummyJob(JobInterface::Succeeded);
    }
    bool UnloadLevel(const char* name) override
    {
        unloaded.push_back(name);
        return true;
    }
    bool LoadLevel(const char* name, const char*, bool) override
    {
        loaded.push_back(name);
        return true;
    }
    bool GetCampaign(const char* name, sCampaignDesc& out) override
    {
        if (std::string(name) != "main") return false;
        out.mName = "main";
        out.mLevels.assign(2, {});
        out.mLevels[0].mLevel = "one";
        out.mLevels[0].mNext = "two";
        out.mLevels[1].mLevel = "two";
        return true;
    }
    std::vector<std::string> loaded;
    std::vector<std::string> unloaded;
};

// The job system and a level cache whose loads succeed: what a boot and a
// level load need.
class LoadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ThreadManager::Initialize());
        cDraskLevelDataManager::s_instance = &mLevels;
    }
    void TearDown() override
    {
        ThreadManager::Finalize();
        cDraskLevelDataManager::s_instance = nullptr;
    }

    FakeLevels mLevels;
};

// Frames of an application that boots and starts its games as the program
// does. The clock moves only when a test says, so no frame on the way there
// steps or renders.
class AppLoop : public LoadingTest {
protected:
    void SetUp() override
    {
        LoadingTest::SetUp();
        mApp.GetMessageQueue().AddListener([this](const sMessage& m) { mApp.OnMessage(m); });
    }
    void Frame(uint32_t ms)
    {
        gNowMs += ms;
        EXPECT_TRUE(mApp.AppUpdate());
    }
    // Boots and starts a game; null when it did not start.
    RecordingGame* StartGame()
    {
        app_test::Boot(mApp);
        EXPECT_EQ(mApp.GetAppState(), cApp::STATE_FRONT_END);
        app_test::StartGame(mApp);
        EXPECT_EQ(mApp.GetAppState(), cApp::STATE_IN_GAME);
        EXPECT_TRUE(mRenderer.dts.empty());
        return mGame && mApp.GetGame() == mGame ? mGame : nullptr;
    }

    FakeClock mClock;
    RecordingRenderer mRenderer;
    LoadTaskManager mLoads{mClock};
    RecordingGame* mGame = nullptr;
    cApp mApp{mClock,
              {.mRenderer = &mRenderer,
               .mLoadTaskManager = &mLoads,
               .mMakeBootJob = [] { return std::make_shared<app_test::TestBootJob>(); },
               .mMakeGame = MakeRecordingGame(mGame)}};
};

TEST_F(AppLoop, TheStepIsTheFloatSixtieth)
{
    Frame(20);  // the renderer updates by one step outside play
    ASSERT_EQ(mRenderer.dts.size(), 1u);
    uint32_t bits;
    std::memcpy(&bits, &mRenderer.dts[0], 4);
    EXPECT_EQ(bits, 0x3C888889u);
}

TEST_F(AppLoop, PlayTakesWholeStepsAndCarriesTheRest)
{
    RecordingGame* game = StartGame();
    ASSERT_NE(game, nullptr);

    Frame(20);  // 0.02 s: one step, 0.00333 s carried
    EXPECT_EQ(game->updates, 1);
    ASSERT_EQ(mRenderer.packets.size(), 1u);
    EXPECT_NE(mRenderer.packets[0], nullptr);
    EXPECT_NEAR(mApp.GetTimeRemainder(), 0.02 - 1.0 / 60.0, 1e-6);

    Frame(10);  // 0.01333 s due: nothing, not even a render
    EXPECT_EQ(game->updates, 1);
    EXPECT_EQ(mRenderer.packets.size(), 1u);
    Frame(10);  // 0.02333 s due: one step
    EXPECT_EQ(game->updates, 2);
    EXPECT_EQ(mRenderer.packets.size(), 2u);
}

TEST_F(AppLoop, TwoShortFramesMakeOneStep)
{
    RecordingGame* game = StartGame();
    ASSERT_NE(game, nullptr);
    Frame(10);
    EXPECT_EQ(game->updates, 0);
    EXPECT_TRUE(mRenderer.packets.empty());
    Frame(10);
    EXPECT_EQ(game->updates, 1);
    EXPECT_EQ(mRenderer.packets.size(), 1u);
}

TEST_F(AppLoop, AStallTakesOneStepAndDropsTheBacklog)
{
    RecordingGame* game = StartGame();
    ASSERT_NE(game, nullptr);
    Frame(5000);  // cut to 1 s: 59 due steps, more than 10
    EXPECT_EQ(game->updates, 1);
    EXPECT_EQ(mRenderer.packets.size(), 1u);
    EXPECT_EQ(mApp.GetTimeRemainder(), 0.0f);

    Frame(184);  // 11 due steps: also collapses into one
    EXPECT_EQ(game->updates, 2);
    EXPECT_EQ(mApp.GetTimeRemainder(), 0.0f);
}

TEST_F(AppLoop, TenDueStepsAllRunAndRenderOnceWithTheLastPacket)
{
    RecordingGame* game = StartGame();
    ASSERT_NE(game, nullptr);
    Frame(167);  // 10.02 steps
    EXPECT_EQ(game->updates, 10);
    ASSERT_EQ(mRenderer.steps.size(), 1u);
    EXPECT_EQ(mRenderer.steps[0], 10u);  // the packet of the tenth step
    // The HUD and front end advance by the ten steps' time, not one.
    EXPECT_FLOAT_EQ(mRenderer.dts[0], 10.0f * (1.0f / 60.0f));
}

// At any frame rate a slow machine or a software driver gives, three seconds
// of play advance the renderer (the HUD, its cards, the cinematics) by three
// seconds, within the step the loop carries, whatever the frames drew.
TEST_F(AppLoop, AtAnyFrameRateTheRendererAdvancesByTheTimeThatPassed)
{
    RecordingGame* game = StartGame();
    ASSERT_NE(game, nullptr);
    for (const uint32_t frameMs : {16u, 33u, 42u, 50u, 90u}) {
        SCOPED_TRACE(testing::Message() << frameMs << " ms a frame");
        mRenderer.dts.clear();
        double advanced = 0.0;
        for (uint32_t elapsed = 0; elapsed < 3000; elapsed += frameMs) Frame(frameMs);
        for (float dt : mRenderer.dts) advanced += double(dt);
        const double passed = double((3000 + frameMs - 1) / frameMs * frameMs) / 1000.0;
        EXPECT_NEAR(advanced, passed, 1.0 / 60.0 + 1e-4) << mRenderer.dts.size() << " frames drawn";
    }
}

// A step observer that answers true ends the frame at that step: the frame
// shows its packet, and the steps not run are carried, not lost.
TEST_F(AppLoop, AStepObserverEndsTheFrameAtItsStepAndCarriesTheRest)
{
    RecordingGame* game = StartGame();
    ASSERT_NE(game, nullptr);
    int asked = 0;
    mApp.SetStepObserver([&] { return ++asked == 3; });
    Frame(110);  // 6.6 due steps: the observer stops after the third
    EXPECT_EQ(game->updates, 3);
    EXPECT_EQ(asked, 3);
    ASSERT_EQ(mRenderer.steps.size(), 1u);
    EXPECT_EQ(mRenderer.steps[0], 3u);
    EXPECT_FLOAT_EQ(mRenderer.dts[0], 3.0f * (1.0f / 60.0f));  // the steps run, not those carried
    EXPECT_NEAR(mApp.GetTimeRemainder(), 0.11 - 3.0 * double(1.0f / 60.0f), 1e-6);
    Frame(0);  // the three carried steps
    EXPECT_EQ(game->updates, 6);
    ASSERT_EQ(mRenderer.steps.size(), 2u);
    EXPECT_EQ(mRenderer.steps[1], 6u);
}

TEST_F(AppLoop, OutsidePlayTheRendererUpdatesOncePerFrameWithADueStep)
{
    app_test::Boot(mApp);
    ASSERT_EQ(mApp.GetAppState(), cApp::STATE_FRONT_END);
    Frame(500);  // 29 due steps: one update without a packet
    ASSERT_EQ(mRenderer.packets.size(), 1u);
    EXPECT_EQ(mRenderer.packets[0], nullptr);
    EXPECT_FLOAT_EQ(mRenderer.dts[0], 29.0f * (1.0f / 60.0f));  // the front end's timers run in time
    EXPECT_NEAR(mApp.GetTimeRemainder(), 0.5 - 29.0 * double(1.0f / 60.0f), 1e-6);
    EXPECT_GT(mApp.GetTimeRemainder(), 0.0166f);

    Frame(0);  // the carried time is just under one step: no render
    EXPECT_EQ(mRenderer.packets.size(), 1u);
    Frame(5);
    EXPECT_EQ(mRenderer.packets.size(), 2u);
}

// A restart keeps the running game until the new start's level tiles are
// in: meanwhile the game is outside play, not stepped, but its messages are
// dispatched.
TEST_F(AppLoop, WhileARestartsTilesLoadTheOldGameHearsItsMessagesUnstepped)
{
    DRASK_REQUIRE_DISPLAY();
    gfxtest_storage::Window window(640, 360);
    ASSERT_TRUE(window.IsOpen());

    RecordingGame* game = StartGame();
    ASSERT_NE(game, nullptr);
    mRenderer.mPreloadATile = true;
    mApp.PostMessage(sMessage(MSG_RestartGame));
    Frame(0);
    ASSERT_EQ(mApp.GetAppState(), cApp::STATE_LOADING_2);
    ASSERT_TRUE(QGraphics::IsLoading());
    ASSERT_EQ(mApp.GetGame(), game);

    std::vector<int32_t> heard;
    game->GetMessageQueue().AddListener([&](const sMessage& m) { heard.push_back(m.mType); });
    game->PostMessage(sMessage(MSG_InGameScreenReady));
    Frame(20);
    EXPECT_EQ(game->updates, 0);
    EXPECT_EQ(heard, std::vector<int32_t>{MSG_InGameScreenReady});
    ASSERT_EQ(mRenderer.packets.size(), 1u);
    EXPECT_EQ(mRenderer.packets[0], nullptr);

    // Once the tile is in, the next frame starts the new game.
    for (int i = 0; i < 5000 && QGraphics::IsLoading(); ++i) {
        QGraphics::RunBeginSceneHooks();
        if (QGraphics::IsLoading()) cThread::Sleep(1);
    }
    Frame(0);
    EXPECT_EQ(mApp.GetAppState(), cApp::STATE_IN_GAME);
}

TEST_F(AppLoop, TheSandboxTakesTheGamesPlace)
{
    RecordingGame* game = StartGame();
    ASSERT_NE(game, nullptr);
    const size_t shown = mRenderer.steps.size();
    mApp.ToggleSandbox();
    Frame(40);
    // Two sandbox steps, numbered from 0: the renderer gets the second's packet.
    ASSERT_EQ(mRenderer.steps.size(), shown + 1);
    EXPECT_EQ(mRenderer.steps.back(), 1u);
    EXPECT_EQ(game->updates, 0);
}

// Records the profile manager calls that this platform answers with nothing.
class RecordingProfiles : public ProfileManager {
public:
    RecordingProfiles() : ProfileManager("player") {}
    void MarkForLoad(int user, bool all) override
    {
        calls.push_back("load " + std::to_string(user) + " " + (all ? "all" : "one"));
    }
    void SelectSaveDevice(int user, int option, bool force) override
    {
        calls.push_back("device " + std::to_string(user) + " " + std::to_string(option) + (force ? " force" : ""));
    }
    std::vector<std::string> calls;
};

// Message relay and the application-level commands.
class AppMessages : public LoadingTest {
protected:
    void SetUp() override
    {
        LoadingTest::SetUp();
        mApp.GetMessageQueue().AddListener([this](const sMessage& m) { mApp.OnMessage(m); });
        mRenderer.GetMessageQueue()->AddListener([this](const sMessage& m) { renderer.push_back(m.mType); });
        mFrontEnd.GetMessageQueue()->AddListener([this](const sMessage& m) { frontEnd.push_back(m.mType); });
    }
    void Dispatch()
    {
        mApp.ProcessMessages();
        mRenderer.GetMessageQueue()->ProcessMessages();
        mFrontEnd.GetMessageQueue()->ProcessMessages();
    }

    // Frames run through AppUpdate; the clock stands still, so no frame steps
    // a game, and the renderer's update only records.
    FakeClock mClock;
    RecordingRenderer mRenderer;
    UIFrontEnd mFrontEnd;
    LoadTaskManager mLoads;
    RecordingProfiles mProfiles;
    cApp mApp{mClock,
              {.mRenderer = &mRenderer,
               .mFrontEnd = &mFrontEnd,
               .mLoadTaskManager = &mLoads,
               .mProfileManager = &mProfiles,
               .mMakeBootJob = [this] { return mBootJob; }}};
    // What the boot runs: one that loads nothing and succeeds, unless a test says otherwise.
    std::shared_ptr<LoadBaseDraskResources> mBootJob = std::make_shared<app_test::TestBootJob>();
    std::vector<int32_t> renderer;
    std::vector<int32_t> frontEnd;
};

TEST_F(AppMessages, EveryMessageReachesRendererAndFrontEndOnceAndTheGameOnlyInPlay)
{
    app_test::Boot(mApp);
    app_test::StartGame(mApp);
    Sim::cGame* game = mApp.GetGame();
    ASSERT_NE(game, nullptr);
    std::vector<int32_t> toGame;
    game->GetMessageQueue().AddListener([&](const sMessage& m) { toGame.push_back(m.mType); });

    // A restart leaves play until the next frame, its game still there.
    mApp.PostMessage(sMessage(MSG_RestartGame));
    Dispatch();
    Dispatch();  // what the restart posted
    game->ProcessMessages();
    ASSERT_EQ(mApp.GetAppState(), cApp::STATE_LOADING_2);
    ASSERT_EQ(mApp.GetGame(), game);
    renderer.clear();
    frontEnd.clear();
    toGame.clear();
    mApp.PostMessage(sMessage(MSG_PlaySound));
    mApp.PostMessage(sMessage(MSG_SignInChanged));  // handled here too
    Dispatch();
    game->ProcessMessages();
    EXPECT_EQ(renderer, (std::vector<int32_t>{MSG_PlaySound, MSG_SignInChanged}));
    EXPECT_EQ(frontEnd, renderer);
    EXPECT_TRUE(toGame.empty());

    // The next frame starts the restarted game: in play again.
    ASSERT_TRUE(mApp.AppUpdate());
    ASSERT_EQ(mApp.GetAppState(), cApp::STATE_IN_GAME);
    game = mApp.GetGame();
    ASSERT_NE(game, nullptr);
    Dispatch();  // the in-game screen's message
    game->ProcessMessages();
    renderer.clear();
    game->GetMessageQueue().AddListener([&](const sMessage& m) { toGame.push_back(m.mType); });
    mApp.PostMessage(sMessage(MSG_PlayMusic));
    Dispatch();
    game->ProcessMessages();
    EXPECT_EQ(toGame, std::vector<int32_t>{MSG_PlayMusic});

    mApp.ToggleSandbox();
    mApp.PostMessage(sMessage(MSG_ScreenSize));
    Dispatch();
    game->ProcessMessages();
    EXPECT_EQ(toGame, std::vector<int32_t>{MSG_PlayMusic});  // the sandbox got it instead
    EXPECT_EQ(renderer, (std::vector<int32_t>{MSG_PlayMusic, MSG_ScreenSize}));
    mApp.ToggleSandbox();
}

TEST_F(AppMessages, QuitEndsTheLoopAfterTheFrame)
{
    EXPECT_TRUE(mApp.IsRunning());
    mApp.PostMessage(sMessage(MSG_Quit));
    EXPECT_TRUE(mApp.IsRunning());
    Dispatch();
    EXPECT_FALSE(mApp.IsRunning());
}

TEST_F(AppMessages, WindowFocusSetsTheInputThreadsBackgroundFlag)
{
    Input::cInputThreadPC input(120.0f);
    cApp app(cClock::System(), {.mInputThread = &input});
    app.GetMessageQueue().AddListener([&](const sMessage& m) { app.OnMessage(m); });
    sMessage lost(MSG_WindowFocus);
    lost.mArg1 = 1;
    app.PostMessage(lost);
    app.ProcessMessages();
    EXPECT_TRUE(input.mInBackground);
    app.PostMessage(sMessage(MSG_WindowFocus));
    app.ProcessMessages();
    EXPECT_FALSE(input.mInBackground);
}

TEST_F(AppMessages, SignInAndBootFailureNotices)
{
    sMessage signIn(MSG_SignInChanged);
    signIn.mArg1 = 35;  // bit 35 modulo 32
    mApp.PostMessage(signIn);
    signIn.mArg1 = 1;
    signIn.mArg2 = 4;  // not 0: ignored
    mApp.PostMessage(signIn);
    Dispatch();
    EXPECT_EQ(mApp.GetSignInMask(), ~(1u << 3));

    sMessage other(MSG_BootFailure);
    other.mArg1 = 111;
    mApp.PostMessage(other);
    Dispatch();
    EXPECT_FALSE(mFrontEnd.IsErrorDialogActive());

    sMessage space(MSG_BootFailure);
    space.mArg1 = kBootFailureNoSpace;
    space.mArg2 = 2;
    space.mArg3 = 4096;
    mApp.PostMessage(space);
    Dispatch();
    EXPECT_TRUE(mFrontEnd.IsErrorDialogActive());
    EXPECT_EQ(mFrontEnd.GetErrorDialog()->GetTitle(), "More Space Needed");
    EXPECT_NE(mFrontEnd.GetErrorDialog()->GetText().find("at least 4096 KB"), std::string::npos);
    EXPECT_EQ(mFrontEnd.GetErrorDialog()->GetUser(), 2);
}

// Counts what happens to a menu command the application holds.
struct CountingCommand : MenuCommand {
    CountingCommand(int& executed, int& deleted) : mExecuted(executed), mDeleted(deleted) {}
    ~CountingCommand() override { ++mDeleted; }
    void Execute() override { ++mExecuted; }
    int& mExecuted;
    int& mDeleted;
};

TEST_F(AppMessages, FocusRegainedRunsThePendingSignInCommandOnce)
{
    int executed = 0, deleted = 0;
    mApp.SetSignInCMD(new CountingCommand(executed, deleted));
    mApp.SetSignInCMD(new CountingCommand(executed, deleted));  // replaces (and deletes) the first
    EXPECT_EQ(deleted, 1);

    sMessage lost(MSG_WindowFocus);
    lost.mArg1 = 1;
    mApp.PostMessage(lost);
    Dispatch();
    EXPECT_EQ(executed, 0);

    mApp.PostMessage(sMessage(MSG_WindowFocus));
    mApp.PostMessage(sMessage(MSG_WindowFocus));
    Dispatch();
    EXPECT_EQ(executed, 1);
    EXPECT_EQ(deleted, 2);

    // A command reset before the focus comes back never runs.
    mApp.SetSignInCMD(new CountingCommand(executed, deleted));
    mApp.ResetSignInCMD();
    mApp.PostMessage(sMessage(MSG_WindowFocus));
    Dispatch();
    EXPECT_EQ(executed, 1);
    EXPECT_EQ(deleted, 3);
}

TEST_F(AppMessages, StorageDeviceChosenRunsThePendingCommandOnce)
{
    int executed = 0, deleted = 0;
    mApp.PostMessage(sMessage(MSG_StorageDeviceChosen));  // none pending: nothing
    Dispatch();
    mApp.SetSelectStorageDeviceCMD(new CountingCommand(executed, deleted));
    mApp.PostMessage(sMessage(MSG_StorageDeviceChosen));
    mApp.PostMessage(sMessage(MSG_StorageDeviceChosen));
    Dispatch();
    EXPECT_EQ(executed, 1);
    EXPECT_EQ(deleted, 1);

    mApp.SetSelectStorageDeviceCMD(new CountingCommand(executed, deleted));
    mApp.ResetSelectStorageDeviceCMD();
    mApp.PostMessage(sMessage(MSG_StorageDeviceChosen));
    Dispatch();
    EXPECT_EQ(executed, 1);
    EXPECT_EQ(deleted, 2);
}

TEST_F(AppMessages, ChooseSaveDeviceAsksForTheOnlyPlayersDevice)
{
    mApp.PostMessage(sMessage(MSG_ChooseSaveDevice));  // no game: nothing
    Dispatch();
    EXPECT_TRUE(mProfiles.calls.empty());

    struct Case {
        std::vector<int> controllers;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {{2}, {"device 2 2"}},
        {{0, 1}, {}},  // two players: nobody is asked
        {{}, {}},
    };
    app_test::Boot(mApp);
    for (const Case& c : cases) {
        auto& players = mApp.GetStartParams().mPlayers;
        players.clear();
        for (int controller : c.controllers) {
            players.emplace_back();
            players.back().mControllerIndex = controller;
        }
        app_test::StartGame(mApp);
        ASSERT_EQ(mApp.GetAppState(), cApp::STATE_IN_GAME);
        mProfiles.calls.clear();
        mApp.PostMessage(sMessage(MSG_ChooseSaveDevice));
        Dispatch();
        EXPECT_EQ(mProfiles.calls, c.calls) << c.controllers.size() << " players";
        mApp.PostMessage(sMessage(MSG_EndGame));
        app_test::RunFramesUntil(mApp, [&] { return mApp.GetAppState() == cApp::STATE_FRONT_END; });
    }
}

TEST_F(AppMessages, TheTitleScreensMarkEveryUsersDataForLoading)
{
    for (int32_t id : {MSG_ShowTitle, MSG_ShowTitleNoPressStart, MSG_ShowTitleWithCredits, MSG_ShowIntro})
        mApp.PostMessage(sMessage(id));
    Dispatch();
    EXPECT_EQ(mProfiles.calls, (std::vector<std::string>{"load -1 all", "load -1 all"}));
}

TEST_F(AppMessages, TheSameGraphicsModeChangesNothingAndAsksNothing)
{
    QGraphics::ResetDisplayState();
    const QGraphics::DisplayModeT mode = QGraphics::GetCurrentDisplayMode();
    const QGraphics::AspectRatio native = QGraphics::GetNativeAspectRatio();
    // The same ratio written with other numbers is the same ratio.
    const QGraphics::AspectRatio scaled = QGraphics::AspectRatio::Raw(native.numerator * 3, native.denominator * 3);
    EXPECT_TRUE(mApp.SetGraphicsMode(QGraphics::GetCurrentMonitorAdapter(), mode, scaled, QGraphics::IsFullscreen()));
    EXPECT_FALSE(mFrontEnd.IsErrorDialogActive());
    EXPECT_EQ(QGraphics::GetCurrentDisplayMode(), mode);
}

TEST_F(AppMessages, RestartAndEndOutsidePlayChangeNothing)
{
    app_test::Boot(mApp);
    ASSERT_EQ(mApp.GetAppState(), cApp::STATE_FRONT_END);
    mApp.PostMessage(sMessage(MSG_RestartGame));
    mApp.PostMessage(sMessage(MSG_EndGame));
    Dispatch();
    EXPECT_EQ(mApp.GetAppState(), cApp::STATE_FRONT_END);
    EXPECT_FALSE(mApp.GetStartParams().mIsRestart);
}

TEST_F(AppMessages, HandleInputPostsTheReloadKeyThenTheEvent)
{
    std::vector<int32_t> got;
    mApp.GetMessageQueue().AddListener([&](const sMessage& m) { got.push_back(m.mType); });
    struct Case {
        InputEvent event;
        std::vector<int32_t> expected;
    };
    auto key = [](int code, int mods) {
        InputEvent e(IE_KeyDown, mods);
        e.code = code;
        return e;
    };
    const Case cases[] = {
        {key(117, 0), {MSG_ReloadUISounds, MSG_InputEvent}},
        {key(117, InputEvent::MOD_SHIFT), {MSG_InputEvent}},
        {key(117, InputEvent::MOD_CONTROL), {MSG_InputEvent}},
        {key(117, InputEvent::MOD_ALT), {MSG_InputEvent}},
        {key(138, 0), {MSG_InputEvent}},  // F6
        {InputEvent(IE_MouseDown), {MSG_InputEvent}},
    };
    for (const Case& c : cases) {
        got.clear();
        mApp.HandleInput(c.event);
        Dispatch();
        EXPECT_EQ(got, c.expected) << "code " << c.event.code << " mods " << c.event.modifiers;
    }
}

TEST_F(AppMessages, ToolMessagesBecomeApplicationMessages)
{
    std::vector<sMessage> got;
    mApp.GetMessageQueue().AddListener([&](const sMessage& m) { got.push_back(m); });
    auto packed = [](int32_t type, const cSerializable& record) {
        auto message = std::make_shared<ToolMessage>(type, 1, std::vector<char>());
        message->Pack(record);
        return message;
    };
    SimpleCommandMessage command;
    for (int32_t c : {1, 3, 2}) {
        command.mCommand = c;
        command.mArgument = 99;  // no command reads it
        mApp.HandleGameToolMessage(packed(2, command));
    }
    mApp.HandleGameToolMessage(
        std::make_shared<ToolMessage>(5, 1, std::vector<char>{char(0x10), char(0x20), char(0x30)}));
    mApp.HandleGameToolMessage(std::make_shared<ToolMessage>(42, 1, std::vector<char>{1, 2}));  // unknown: ignored
    mApp.HandleGameToolMessage(nullptr);
    Dispatch();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].mType, MSG_ToolToggleLevelDebug);
    EXPECT_EQ(got[1].mType, MSG_ToolToggleSandboxView);
    EXPECT_EQ(got[2].mType, MSG_ToolSandboxColour);
    EXPECT_EQ(uint32_t(got[2].mArg1), 0xFF102030u);
}

TEST(AppOptionsTest, SwitchesComeFromTheCommandLineStore)
{
    AppOptions::Options options;
    EXPECT_TRUE(options.mEnableLog);  // until Init
    options.Init();
    EXPECT_FALSE(options.mNoFX || options.mNoMusic || options.mNoSound || options.mEnableLog || options.mForceCrash);
    EXPECT_FALSE(options.mDeveloperMode);  // developer tools are off by default

    CommandLineParser::AddKey("nosound", "");
    CommandLineParser::AddKey("enablelog", "");
    options.Init();
    EXPECT_TRUE(options.mNoSound);
    EXPECT_TRUE(options.mEnableLog);
    EXPECT_FALSE(options.mNoMusic);
    EXPECT_FALSE(options.mDeveloperMode);
    CommandLineParser::Init("-developer");
    options.Init();
    EXPECT_TRUE(options.mDeveloperMode);
    CommandLineParser::Shutdown();
    EXPECT_EQ(AppOptions::GetOptions(), AppOptions::GetOptions());
}

// The lines logged so far. Load jobs log from the workers while the test
// reads: the lines are read as a copy taken under the lock.
class LoggedLines {
public:
    void Add(const char* line)
    {
        std::lock_guard<std::mutex> hold(mLock);
        mLines.push_back(line);
    }
    std::vector<std::string> Get() const
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mLines;
    }

private:
    mutable std::mutex mLock;
    std::vector<std::string> mLines;
};

class RecordingLogger : public db::Logger {
public:
    explicit RecordingLogger(LoggedLines* lines) : mLines(lines) {}
    void HandleInput(const char* line) override { mLines->Add(line); }

private:
    LoggedLines* mLines;
};

bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

class AppStates : public AppMessages {
protected:
    void SetUp() override
    {
        // The job system's workers log through the log system: it is in place
        // before the base starts them.
        db::LogSystem::s_instance = new db::LogSystem();
        db::LogSystem::s_instance->CreateLog(db::GAME_ID, new RecordingLogger(&mLog), false);
        AppMessages::SetUp();
        StateGraph::cStateGraphManager::s_instance = new StateGraph::cStateGraphManager();
    }
    void TearDown() override
    {
        AppMessages::TearDown();  // the workers stop before the log goes
        delete StateGraph::cStateGraphManager::s_instance;
        StateGraph::cStateGraphManager::s_instance = nullptr;
        delete db::LogSystem::s_instance;
        db::LogSystem::s_instance = nullptr;
    }
    // Runs frames until the state changes.
    void PollUntilStateLeaves(int state)
    {
        app_test::RunFramesUntil(mApp, [&] { return mApp.GetAppState() != state; });
        ASSERT_NE(mApp.GetAppState(), state);
    }

    LoggedLines mLog;
};

TEST_F(AppStates, StartPlayRestartEndAndNextLevel)
{
    app_test::Boot(mApp);
    ASSERT_EQ(mApp.GetAppState(), cApp::STATE_FRONT_END);
    mApp.GetStartParams().mCampaign = "main";
    mApp.GetStartParams().mLevelName = "one";
    mApp.GetStartParams().mDifficulty = 2;

    // 23: state 4, the level read afresh, loading screen next frame.
    mApp.PostMessage(sMessage(MSG_StartGame));
    Dispatch();
    EXPECT_EQ(mApp.GetAppState(), cApp::STATE_LOADING_1);
    EXPECT_TRUE(Contains(mLog.Get(), "MSG_StartGame"));
    EXPECT_EQ(StateGraph::cStateGraphManager::s_instance->GetLuaOptions().at("difficulty"), 2.0f);
    PollUntilStateLeaves(cApp::STATE_LOADING_1);
    EXPECT_EQ(mApp.GetAppState(), cApp::STATE_LOADING_2);
    EXPECT_EQ(mLevels.unloaded, std::vector<std::string>{"one"});
    EXPECT_EQ(mLevels.loaded, std::vector<std::string>{"one"});

    // Stage 2 makes the game: state 3.
    ASSERT_TRUE(mApp.AppUpdate());
    EXPECT_EQ(mApp.GetAppState(), cApp::STATE_IN_GAME);
    Sim::cGame* first = mApp.GetGame();
    ASSERT_NE(first, nullptr);
    Dispatch();
    EXPECT_EQ(frontEnd.back(), MSG_ShowInGameScreen);
    // The in-game screen reports ready; the game's next step starts play.
    mApp.PostMessage(sMessage(MSG_InGameScreenReady));
    Dispatch();
    first->Update(1.0f / 60.0f, nullptr);
    EXPECT_EQ(first->GetPhase(), Sim::cGame::PHASE_RUNNING);
    EXPECT_EQ(first->GetSimulation()->GetSimSteps(), 1u);

    // 24 in play: state 5, the game kept until stage 2 replaces it.
    mApp.PostMessage(sMessage(MSG_RestartGame));
    Dispatch();
    EXPECT_EQ(mApp.GetAppState(), cApp::STATE_LOADING_2);
    EXPECT_EQ(mApp.GetGame(), first);
    EXPECT_TRUE(mApp.GetStartParams().mIsRestart);
    ASSERT_TRUE(mApp.AppUpdate());
    EXPECT_EQ(mApp.GetAppState(), cApp::STATE_IN_GAME);
    EXPECT_NE(mApp.GetGame(), nullptr);

    // 25: the game goes, state 6, then back to the front end.
    Dispatch();
    renderer.clear();
    mApp.PostMessage(sMessage(MSG_EndGame));
    Dispatch();
    EXPECT_EQ(mApp.GetAppState(), cApp::STATE_UNLOADING);
    EXPECT_EQ(mApp.GetGame(), nullptr);
    Dispatch();
    EXPECT_EQ(renderer, (std::vector<int32_t>{MSG_EndGame, MSG_ShowLoadingScreen, MSG_StopMusic, MSG_StopAllSounds}));
    PollUntilStateLeaves(cApp::STATE_UNLOADING);
    EXPECT_EQ(mApp.GetAppState(), cApp::STATE_FRONT_END);

    // 26: on to the campaign's next level.
    mApp.PostMessage(sMessage(MSG_NextLevel));
    Dispatch();
    EXPECT_EQ(mApp.GetAppState(), cApp::STATE_LOADING_1);
    EXPECT_EQ(mApp.GetStartParams().mLevelName, "two");
    PollUntilStateLeaves(cApp::STATE_LOADING_1);
    EXPECT_EQ(mLevels.loaded.back(), "two");
}

TEST_F(AppStates, ABootThatFailsShowsTheFailureDialogAndStartsNoGame)
{
    // The real boot job, with nothing mounted: the boot resources cannot load.
    mBootJob = std::make_shared<LoadBaseDraskResources>();
    mApp.PreBoot();
    EXPECT_EQ(mApp.GetAppState(), cApp::STATE_BOOTING);
    PollUntilStateLeaves(cApp::STATE_BOOTING);
    EXPECT_TRUE(Contains(mLog.Get(), "Application load failed!"));
    EXPECT_EQ(mApp.GetUnlockManager(), nullptr);
    ASSERT_TRUE(mFrontEnd.IsErrorDialogActive());
    EXPECT_EQ(mFrontEnd.GetErrorDialog()->GetTitle(), "Game data failed to load");
    Dispatch();
    EXPECT_EQ(frontEnd, (std::vector<int32_t>{MSG_ShowIntro}));

    // Neither the menu nor a posted start loads a level the boot never read.
    mApp.GetStartParams().mLevelName = "one";
    mApp.PostMessage(sMessage(MSG_StartGame));
    Dispatch();
    for (int i = 0; i < 5; ++i) mApp.AppUpdate();
    EXPECT_TRUE(Contains(mLog.Get(), "MSG_StartGame refused: the boot failed"));
    EXPECT_NE(mApp.GetAppState(), cApp::STATE_LOADING_1);
    EXPECT_TRUE(mLevels.loaded.empty());
    int shown = 0;
    for (const std::string& line : mLog.Get()) shown += line.find("FrontEnd: error dialog") != std::string::npos;
    EXPECT_EQ(shown, 1);
}

// The title's movie comes from the folders the boot job mounts: asked for
// earlier, it waits for them.
TEST_F(AppStates, TheTitleWaitsForTheBootMounts)
{
    auto job = std::make_shared<app_test::TestBootJob>(true);
    mBootJob = job;
    // A job left waiting would hold up the workers' end.
    struct Release {
        app_test::TestBootJob& job;
        ~Release() { job.Allow(2); }
    } release{*job};
    mApp.PreBoot();
    Dispatch();
    ASSERT_EQ(frontEnd, (std::vector<int32_t>{MSG_ShowIntro}));
    frontEnd.clear();
    renderer.clear();

    mApp.PostMessage(sMessage(MSG_ShowTitle));
    ASSERT_TRUE(mApp.AppUpdate());
    Dispatch();
    EXPECT_TRUE(frontEnd.empty());
    EXPECT_TRUE(renderer.empty());

    job->Allow(1);  // no file system here: the mounts are tried and fail
    for (int i = 0; i < 5000 && !job->MountsDone(); ++i) cThread::Sleep(1);
    ASSERT_TRUE(job->MountsDone());
    ASSERT_TRUE(mApp.AppUpdate());
    Dispatch();
    EXPECT_EQ(frontEnd, (std::vector<int32_t>{MSG_ShowTitle}));
    ASSERT_TRUE(mApp.AppUpdate());
    Dispatch();
    EXPECT_EQ(frontEnd, (std::vector<int32_t>{MSG_ShowTitle}));
    EXPECT_EQ(mApp.GetAppState(), cApp::STATE_BOOTING);  // the job has yet to end
}

TEST_F(AppStates, ALoadFailureShowsTheDialogOnce)
{
    struct FailingLevels : FakeLevels {
        bool LoadLevel(const char*, const char*, bool) override { return false; }
    } failing;
    cDraskLevelDataManager::s_instance = &failing;
    app_test::Boot(mApp);
    ASSERT_EQ(mApp.GetAppState(), cApp::STATE_FRONT_END);
    mApp.GetStartParams().mLevelName = "one";
    mApp.PostMessage(sMessage(MSG_StartGame));
    Dispatch();
    for (int i = 0; i < 5000 && !mFrontEnd.IsErrorDialogActive(); ++i) {
        mApp.AppUpdate();
        cThread::Sleep(1);
    }
    ASSERT_TRUE(mFrontEnd.IsErrorDialogActive());
    for (int i = 0; i < 5; ++i) mApp.AppUpdate();
    int shown = 0;
    for (const std::string& line : mLog.Get()) shown += line.find("Load failed - quitting game") != std::string::npos;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(mApp.GetAppState(), cApp::STATE_LOADING_1);
    EXPECT_EQ(mFrontEnd.GetErrorDialog()->GetTitle(), "Level failed to load");
    // It names the level and says what its button does.
    const std::string text = mFrontEnd.GetErrorDialog()->GetText();
    EXPECT_NE(text.find("Level 'one' could not be loaded."), std::string::npos) << text;
    EXPECT_NE(text.find("Press OK to quit the game."), std::string::npos) << text;
    cDraskLevelDataManager::s_instance = &mLevels;
}

}  // namespace

namespace {

TEST(MemTest, WritesItsReportInsideTheWriteDirectory)
{
    char pattern[] = "/tmp/drask_memtest_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    ASSERT_NE(PHYSFS_init(nullptr), 0);
    ASSERT_NE(PHYSFS_setWriteDir(dir.c_str()), 0);
    cApp app;
    app.DoMemTest();  // no level cache: an empty report
    PHYSFS_deinit();
    std::ifstream in(dir + "/log/memtest.xml");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("<Memtest"), std::string::npos) << text;
    std::filesystem::remove_all(dir);
}

// The window's own quit paths and focus notices, through the SDL event pump.
TEST(EventPump, WindowCloseAndFocusReachTheApplication)
{
    DRASK_REQUIRE_DISPLAY();
    ASSERT_TRUE(QGraphics::DoSDLInit());
    QGraphics::Initialize(nullptr);
    const char* driver = SDL_GetCurrentVideoDriver();
    ASSERT_NE(GSDLWindow, nullptr) << "no window on video driver " << (driver ? driver : "none") << ": "
                                   << SDL_GetError();
    std::vector<std::pair<int32_t, intptr_t>> posted;
    QGraphics::SetMessagePoster([&](int32_t id, intptr_t arg) { posted.emplace_back(id, arg); });
    QGraphics::RunSDLEventPump();  // whatever the window manager sent first
    posted.clear();

    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(GSDLWindow);
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&event);
    event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&event);
    QGraphics::RunSDLEventPump();
    EXPECT_EQ(posted, (std::vector<std::pair<int32_t, intptr_t>>{{34, 1}, {71, 1}, {34, 0}, {71, 0}}));

    EXPECT_FALSE(QGraphics::ShutdownSignaled());
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&event);
    QGraphics::RunSDLEventPump();
    EXPECT_TRUE(QGraphics::ShutdownSignaled());

    // The application's frame then ends the main loop.
    cApp app;
    EXPECT_FALSE(app.AppUpdate());

    QGraphics::SetMessagePoster(nullptr);
    QGraphics::Finalize();
    EXPECT_FALSE(QGraphics::ShutdownSignaled()) << "graphics started again begin afresh";
}

// A new mode shows the confirmation; anything but a yes goes back to the old
// mode, a yes keeps the new one and stores it.
TEST(GraphicsMode, ChangeIsConfirmedOrReverted)
{
    DRASK_REQUIRE_DISPLAY();
    gfxtest_storage::Window window(1024, 576);
    ASSERT_TRUE(window.IsOpen());
    gfxtest_storage::Memory& storage = window.Storage();
    ASSERT_FALSE(QGraphics::IsFullscreen());
    const QGraphics::MonitorAdapter adapter = QGraphics::GetCurrentMonitorAdapter();
    const QGraphics::DisplayModeT before = QGraphics::GetCurrentDisplayMode();
    const QGraphics::AspectRatio native = QGraphics::GetNativeAspectRatio();
    QGraphics::DisplayModeT other = before;
    other.width = before.width == 800 ? 1024 : 800;
    other.height = before.height == 600 ? 768 : 600;

    UIFrontEnd frontEnd;
    cApp app(cClock::System(), {.mFrontEnd = &frontEnd});

    struct Case {
        ModalDialog::eModalResult answer;
        bool kept;
    };
    for (const Case& c : {Case{ModalDialog::RESULT_NONE, false}, Case{ModalDialog::RESULT_CANCEL, false},
                          Case{ModalDialog::RESULT_ACCEPT, true}}) {
        SCOPED_TRACE(int(c.answer));
        storage.mFiles.clear();
        ASSERT_TRUE(app.SetGraphicsMode(adapter, other, native, false));
        EXPECT_EQ(QGraphics::GetCurrentDisplayMode(), other);
        ASSERT_TRUE(frontEnd.IsErrorDialogActive());
        ModalDialog* dialog = frontEnd.GetErrorDialog();
        EXPECT_EQ(dialog->GetTitle(), "Graphics Mode Changed");
        EXPECT_EQ(dialog->GetText(), "Accept Changes?");
        EXPECT_EQ(dialog->GetButtonMode(), ModalDialog::BUTTONS_YES_NO);
        EXPECT_EQ(dialog->GetTimeout(), 30.0f);
        EXPECT_EQ(dialog->GetUser(), -1);
        dialog->Answer(c.answer);
        EXPECT_EQ(QGraphics::GetCurrentDisplayMode(), c.kept ? other : before);
        EXPECT_EQ(storage.mFiles.count(QGraphics::kGraphicsSettingsFile), c.kept ? 1u : 0u);
        if (c.kept) {
            // Back to the first mode for the next case.
            ASSERT_TRUE(app.SetGraphicsMode(adapter, before, native, false));
            frontEnd.GetErrorDialog()->Answer(ModalDialog::RESULT_ACCEPT);
        }
    }

    // A boot failure over an open question takes none of its timeout or answer.
    ASSERT_TRUE(app.SetGraphicsMode(adapter, other, native, false));
    app.ShowBootFailed(0, 100);
    ModalDialog* dialog = frontEnd.GetErrorDialog();
    EXPECT_EQ(dialog->GetTitle(), "More Space Needed");
    EXPECT_EQ(dialog->GetTimeout(), 0.0f);
    frontEnd.UpdateOverlays(31.0f);
    EXPECT_TRUE(frontEnd.IsErrorDialogActive());
    dialog->Answer(ModalDialog::RESULT_CANCEL);
    EXPECT_EQ(QGraphics::GetCurrentDisplayMode(), other);
    frontEnd.CancelErrorDialogs(-1);
    ASSERT_TRUE(app.SetGraphicsMode(adapter, before, native, false));
    frontEnd.GetErrorDialog()->Answer(ModalDialog::RESULT_ACCEPT);
}

// Alt+Enter, as the window's event pump meets it, switches between a window
// and full screen and back, each time storing the choice, which the next
// start reads; plain Enter stays input.
TEST(GraphicsMode, AltEnterSwitchesTheDisplayAndTheSettingsKeepTheChoice)
{
    DRASK_REQUIRE_DISPLAY();
    gfxtest_storage::Window window(1024, 576);
    ASSERT_TRUE(window.IsOpen());
    gfxtest_storage::Memory& storage = window.Storage();
    QGraphics::RunSDLEventPump();  // whatever the window manager sent first
    ASSERT_FALSE(QGraphics::IsFullscreen());
    const auto press = [](Uint16 mod) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = SDL_GetWindowID(GSDLWindow);
        event.key.keysym.sym = SDLK_RETURN;
        event.key.keysym.scancode = SDL_SCANCODE_RETURN;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
        QGraphics::RunSDLEventPump();
    };
    const struct {
        const char* what;
        Uint16 mod;
        bool fullscreen;
    } cases[] = {
        {"plain Enter", KMOD_NONE, false},
        {"Alt+Enter", KMOD_LALT, true},
        {"Enter with the right Alt", KMOD_RALT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        storage.mFiles.clear();
        press(c.mod);
        EXPECT_EQ(QGraphics::IsFullscreen(), c.fullscreen);
        if (c.mod == KMOD_NONE) {
            EXPECT_TRUE(storage.mFiles.empty()) << "plain Enter stores nothing";
            continue;
        }
        ASSERT_EQ(storage.mFiles.count(QGraphics::kGraphicsSettingsFile), 1u) << "the choice is stored";
        QGraphics::GraphicsSettingsRecord record;
        ASSERT_TRUE(QGraphics::DecodeGraphicsSettings(storage.mFiles[QGraphics::kGraphicsSettingsFile], record));
        EXPECT_EQ(record.windowed != 0, !c.fullscreen);
        // The next start reads it.
        QGraphics::m_WindowedMode = c.fullscreen ? 1 : 0;
        QGraphics::LoadSettings();
        EXPECT_EQ(QGraphics::m_WindowedMode != 0, !c.fullscreen);
    }
}

}  // namespace

// Leaks inside the system libraries that a window loads are not ours: the
// suite links the GL environment, whose suppressions say so.

namespace {

struct CountingCallback : Store::CallbackBase {
    void Run(const void*) override { ++runs; }
    int runs = 0;
};

// The whole application object without the window: initialise, boot (which
// fails, nothing being mounted), frames, quit and finalise.
TEST(AppLifecycle, InitialiseRunQuitAndFinalise)
{
    FakeClock clock;
    LoggedLines log;
    db::LogSystem::s_instance = new db::LogSystem();
    db::LogSystem::s_instance->CreateLog(db::GAME_ID, new RecordingLogger(&log), false);

    AppInterface* app = CreateAppInstance(clock);
    ASSERT_EQ(GetAppInstance(), app);
    ASSERT_TRUE(app->PreBootInitialize());
    ASSERT_TRUE(app->AppInitialize());
    cApp* game = cApp::s_instance;
    EXPECT_EQ(game->GetAppState(), cApp::STATE_BOOTING);

    // The store's callbacks run at the start of each frame.
    CountingCallback callback;
    Store::RegisterCallback(&callback, Store::kUserStatsReceived);
    Store::GetUserStats()->RequestCurrentStats();

    // Device messages reach the application queue, in order, from any thread.
    std::vector<int32_t> got;
    app->GetMessageQueue().AddListener([&](const sMessage& m) {
        if (m.mType == MSG_InputEvent) got.push_back(m.mInputEvent.code);
    });
    std::thread poster([] {
        for (int i = 0; i < 3; ++i) {
            InputEvent event(IE_BtnDown);
            event.code = i;
            Input::PostInputMessage(Input::kMessageInputEvent, event);
        }
    });
    poster.join();

    for (int i = 0; i < 5000 && game->GetAppState() == cApp::STATE_BOOTING; ++i) {
        gNowMs += 17;
        ASSERT_TRUE(app->AppUpdate());
        if (game->GetAppState() == cApp::STATE_BOOTING) cThread::Sleep(1);
    }
    EXPECT_EQ(game->GetAppState(), cApp::STATE_FRONT_END);
    EXPECT_EQ(callback.runs, 1);
    EXPECT_EQ(got, (std::vector<int32_t>{0, 1, 2}));

    app->PostMessage(sMessage(MSG_Quit));
    EXPECT_FALSE(app->AppUpdate());
    Store::UnregisterCallback(&callback);
    EXPECT_TRUE(app->AppFinalize());
    EXPECT_TRUE(app->PreBootFinalize());
    DestroyAppInstance(app);
    EXPECT_EQ(GetAppInstance(), nullptr);

    std::string joined;
    for (const std::string& line : log.Get()) joined += line;
    size_t at = 0;
    for (const char* text :
         {"ThreadManager::Initialize took", "Lua Initialization took", "TextureManager Initialization took",
          "AnimationManager Initialization took", "Network Initialization took", "Localization Initialization took",
          "ProfileManager Initialization took", "### DRASK started ###", "Application load failed!"}) {
        const size_t found = joined.find(text, at);
        ASSERT_NE(found, std::string::npos) << text;
        at = found;
    }
    delete db::LogSystem::s_instance;
    db::LogSystem::s_instance = nullptr;
}

TEST(RenderThread, IsRecordedAtFullWidthOnTheFirstUpdate)
{
    static_assert(sizeof(RenderThreadID.load()) >= sizeof(pthread_t));
    Rendering::cDraskRenderer renderer(60.0f);
    renderer.Update(1.0f / 60.0f, nullptr);
    EXPECT_EQ(RenderThreadID.load(), cThread::GetCurrentThreadID());
    std::thread other([&] { renderer.Update(1.0f / 60.0f, nullptr); });
    other.join();
    EXPECT_EQ(RenderThreadID.load(), cThread::GetCurrentThreadID());  // never changes afterwards
}

}  // namespace

namespace {

TEST(StoreSettings, GraphicsSettingsGoThroughRemoteStorage)
{
    char pattern[] = "/tmp/drask_settings_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    StoreSettingsStorage storage;
    std::vector<char> bytes;
    EXPECT_FALSE(storage.FileWrite(QGraphics::kGraphicsSettingsFile, {1, 2}));  // no client yet
    ASSERT_TRUE(Store::Init(std::string(pattern) + "/store"));
    EXPECT_FALSE(storage.FileRead(QGraphics::kGraphicsSettingsFile, bytes));
    const std::vector<char> written = {'G', 'F', 'X', '3', 0, 7};
    ASSERT_TRUE(storage.FileWrite(QGraphics::kGraphicsSettingsFile, written));
    ASSERT_TRUE(storage.FileRead(QGraphics::kGraphicsSettingsFile, bytes));
    EXPECT_EQ(bytes, written);
    Store::Shutdown();
    std::filesystem::remove_all(pattern);
}

TEST(StoreSettings, AGraphicsSettingsFileTooLargeToReadIsKeptAndNeverWrittenOver)
{
    char pattern[] = "/tmp/drask_settings_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    ASSERT_TRUE(Store::Init(std::string(pattern) + "/store"));
    StoreSettingsStorage storage;
    ASSERT_TRUE(storage.FileWrite(QGraphics::kGraphicsSettingsFile, {'G', 'F', 'X', '3'}));
    // Grown past the 16 MiB the store reads (sparse: no disk is used).
    const auto path = std::filesystem::path(pattern) / "store" / "remote" / QGraphics::kGraphicsSettingsFile;
    ASSERT_TRUE(std::filesystem::exists(path));
    const uintmax_t size = (16u << 20) + 1;
    std::filesystem::resize_file(path, size);
    std::vector<char> bytes;
    EXPECT_FALSE(storage.FileRead(QGraphics::kGraphicsSettingsFile, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(storage.FileWrite(QGraphics::kGraphicsSettingsFile, {'G', 'F', 'X', '3'}));
    EXPECT_EQ(std::filesystem::file_size(path), size);
    Store::Shutdown();
    std::filesystem::remove_all(pattern);
}

}  // namespace

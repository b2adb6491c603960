#include "app/app.h"

#include <physfs.h>
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "app/devtools/lua_drask_functions.h"
#include "app/devtools/sandbox_thread.h"
#include "app/game_end.h"
#include "app/load_tasks.h"
#include "app/profile/profile_manager.h"
#include "app/profile/profile_settings.h"
#include "app/profile/trophy_manager.h"
#include "sound/quor_sound.h"
#include "foundation/command_line.h"
#include "foundation/debug.h"
#include "foundation/file_util.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/serializer.h"
#include "graphics/bitmap_font.h"
#include "graphics/deformer.h"
#include "graphics/texture_manager.h"
#include "level/level_data_manager.h"
#include "level/level_name.h"
#include "sim/attributes_manager.h"
#include "sim_game/drask_action_factory.h"
#include "sim_game/drask_attribute_resources.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/game_item_services.h"
#include "platform/store_client.h"
#include "animation/animation_manager.h"
#include "fx/fx_game_animations.h"
#include "fx/fx_manager.h"
#include "fx/fx_texture_banks.h"
#include "render/renderer.h"
#include "stategraph/state_graph_manager.h"
#include "ui/game_translator.h"

namespace {

// Steps due beyond this many in one frame are dropped: the game takes one step.
constexpr unsigned kMaxStepsPerFrame = 10;

void StoreAPIDebugTextHook(int, const char* text)
{
    db::Log(db::GAME_ID, "StoreAPI: %s", text ? text : "");
}

// Settings read from storage: a blob that cannot be read whole is ignored.
void ApplyLoadedSettings(int user, const std::vector<char>& blob, Input::cInputThreadInterface* input)
{
    ProfileSettings settings;
    if (!ReadProfileSettings(blob, settings)) {
        db::Log(db::GAME_ID, "cApp: ignored unreadable settings of user %d (%zu bytes)", user, blob.size());
        return;
    }
    if (input) input->EnableRumble(settings.IsRumbleEnabled(), user);
    ProfileSettings::ApplyAllSettings();
    if (UI::cScreenManager::s_instance) UI::cScreenManager::s_instance->SetMasterVolume(settings.GetSoundVolume());
    QuorSound::SetFXVolume(settings.GetSoundVolume());
    QuorSound::SetMusicVolume(settings.GetMusicVolume());
}

}  // namespace

AppInterface* CreateAppInstance(const cClock& clock)
{
    cApp::s_instance = new cApp(clock);
    return cApp::s_instance;
}

AppInterface* GetAppInstance()
{
    return cApp::s_instance;
}

void DestroyAppInstance(AppInterface*)
{
    delete cApp::s_instance;
    cApp::s_instance = nullptr;
}

cApp::cApp(const cClock& clock, const sAppParts& parts)
    : AppInterfaceT(clock, parts.mProfileManager, parts.mInputThread),
      mLoadTaskManager(parts.mLoadTaskManager),
      mMakeBootJob(parts.mMakeBootJob),
      mFrontEnd(parts.mFrontEnd),
      mMakeGame(parts.mMakeGame),
      mMakeSandbox(parts.mMakeSandbox),
      mRenderer(parts.mRenderer),
      mFrameTimer(clock)
{
}

cApp::~cApp()
{
    // Before the members: the game calls its host, which goes with them.
    delete mGame;
    if (UnlockManager::s_instance == mUnlockManager.get()) UnlockManager::s_instance = nullptr;
    delete mSignInCommand;
    delete mStorageDeviceCommand;
}

bool cApp::PreBootInitialize()
{
    Store::Init();
    if (Store::Client* client = Store::GetClient()) client->SetWarningMessageHook(StoreAPIDebugTextHook);
    if (Store::Utils* utils = Store::GetUtils()) utils->SetOverlayNotificationPosition(1);
    return true;
}

bool cApp::PreBootFinalize()
{
    Store::Shutdown();
    return true;
}

bool cApp::AppInitialize()
{
    mStepLength = 1.0f / 60.0f;
    mSignInCommand = nullptr;
    mStorageDeviceCommand = nullptr;

    AppInterface::AppInitialize();

    mTimeRemainder = 0.0f;
    mLoadFailureShown = false;
    mSignInMask = 0xFFFFFFFFu;

    // Item types load the state graphs they name; the resources outlive the manager.
    static Sim::cDraskAttributeResources attributeResources;
    Sim::cAttributesManager::s_instance = new Sim::cAttributesManager(&attributeResources);
    StateGraph::cStateGraphManager::s_instance = new StateGraph::cStateGraphManager();

    delete Sim::SimActionFactory::mTheFactory;
    Sim::SimActionFactory::mTheFactory = new Sim::cDraskActionFactory(GetSoundPrefix(), GetMusicPrefix());
    delete StateGraph::cTransitionFactory::mTheFactory;
    StateGraph::cTransitionFactory::mTheFactory = new StateGraph::cTransitionFactory();

    DeformerFactory::s_instance = new DeformerFactory();
    FX::FXManager::s_instance = new FX::FXManager(&FX::GetGameTextureBanks(), &FX::GetGameAnimations());
    cBitmapFontManager::s_instance = new cBitmapFontManager();

    RegisterLuaDraskFunctions();

    if (!mLoadTaskManager) {
        mOwnedLoadTaskManager = std::make_unique<LoadTaskManager>(GetClock());
        mLoadTaskManager = mOwnedLoadTaskManager.get();
    }

    db::Log(db::GAME_ID, "### DRASK started ###");
    const char* args = CommandLineParser::GetArgs();
    db::Log(db::GAME_ID, "\tCommand-line: %s\r\n", args ? args : "");

    if (!mRenderer) {
        mOwnedRenderer = std::make_unique<Rendering::cDraskRenderer>(1.0f / mStepLength, mGraphicsPort);
        mRenderer = mOwnedRenderer.get();
    }
    mRenderer->SetHUDHooks([this](float dt) { UpdateHUD(dt); }, [this](float dt) { RenderHUD(dt); });
    mRenderer->SetLevelDataSource([this](uint32_t nameHash) { return GetLevelData(nameHash); });
    mRenderer->SetMessagePoster([this](const sMessage& message) { PostMessage(message); });
    mRenderer->Initialize();

    // The movie player starts before the front end that shows its movies;
    // without it the front end carries on with no movies.
    mGMVManager = std::make_unique<cGMVManager>();
    mGMVManager->SetSoundSystem(QuorSound::Initialized() ? QuorSound::GetSoundSystem() : nullptr);
    // "-uimemory <MiB>": each UI movie's memory limit.
    int uiMemory = 0;
    if (CommandLineParser::GetArg("uimemory", uiMemory)) mGMVManager->SetMovieMemoryLimit(uiMemory);
    if (mGMVManager->Initialize()) {
        cGMVManager::s_instance = mGMVManager.get();
        mGMVManager->SetTranslator(GMakePtr<UI::GameTranslator>());
        mUITextRenderer = std::make_unique<UI::UITextRenderer>(
            mGMVManager->GetLoader(), mGMVManager->GetRenderConfig(), mGMVManager->GetFontProvider());
        TextRenderer::Install(mUITextRenderer.get());
    } else {
        db::Log(db::GAME_ID, "The movie player did not start; the game runs without its UI movies");
        mGMVManager.reset();
    }

    if (!mFrontEnd) {
        mOwnedFrontEnd = std::make_unique<UIFrontEnd>();
        mFrontEnd = mOwnedFrontEnd.get();
    }
    mFrontEnd->SetAppPoster([this](const sMessage& message) { PostMessage(message); });
    mFrontEnd->SetStartGameHandler([this] { return FillMenuStartParams(); });
    mFrontEnd->SetTitleFailureHandler([this] {
        if (mLoadFailureShown) return;
        ShowLoadFailure("Game data failed to load", "The title screen's data could not be read.");
        mLoadFailureShown = true;
    });
    mFrontEnd->SetHUDSource([this] { return GameHUD(mGame); });
    mFrontEnd->SetSimPauser([this](bool pause) {
        if (mGame) mGame->PauseSim(pause);
    });
    mFrontEnd->SetRestartHandler([this] {
        if (mAppState != STATE_IN_GAME || !mGame) return false;
        SetRestartCheckpoint(*mGame, mStartParams);
        return true;
    });
    mFrontEnd->Initialize();
    if (mGMVManager && UI::cScreenManager::s_instance) UI::cScreenManager::s_instance->SetMovieFactory(mGMVManager.get());

    QGraphics::DrawLoadingScreen();

    mAppState = STATE_PRE_BOOT;
    TransitionBooting();

    sMessage screen(MSG_ScreenSize);
    screen.mVector = Vect2(1280.0f, 720.0f);
    PostMessage(screen);

    mFrameTimer.Reset();
    return true;
}

void cApp::TransitionBooting()
{
    if (mTrophyManager) mTrophyManager->Init();
    QGraphics::DrawLoadingScreen();
    mAppState = STATE_BOOTING;
    PostMessage(sMessage(MSG_ShowIntro));

    mLoadTaskManager->BeginTaskBatch();
    mBootJob = mMakeBootJob ? mMakeBootJob() : ThreadManager::MakeJob<LoadBaseDraskResources>();
    mLoadTaskManager->SubmitJob(mBootJob);
    QGraphics::DrawLoadingScreen();

    // Writes its own timing line.
    QGraphics::Suspend();
    QuorSound::LoadBootProject();
    QGraphics::Resume();
}

void cApp::PreBoot()
{
    mAppState = STATE_PRE_BOOT;
    TransitionBooting();
}

bool cApp::AppFinalize()
{
    // A running game's items point into the attributes that the unload frees.
    delete mGame;
    mGame = nullptr;
    LoadBaseDraskResources::UnloadAssets();

    if (mFrontEnd) {
        mFrontEnd->Shutdown();
        mFrontEnd = nullptr;
        mOwnedFrontEnd.reset();
    }
    // After the front end, which holds its movies; before the device goes.
    if (mUITextRenderer) {
        TextRenderer::Install(nullptr);
        mUITextRenderer.reset();
    }
    if (mGMVManager) {
        if (cGMVManager::s_instance == mGMVManager.get()) cGMVManager::s_instance = nullptr;
        mGMVManager->Finalize();
        mGMVManager.reset();
    }
    if (mRenderer) {
        mRenderer->Shutdown();
        mRenderer = nullptr;
        mOwnedRenderer.reset();
    }
    mSandbox.reset();
    mSandboxActive = false;
    mLoadTaskManager = nullptr;
    mOwnedLoadTaskManager.reset();

    delete FX::FXManager::s_instance;
    FX::FXManager::s_instance = nullptr;
    delete DeformerFactory::s_instance;
    DeformerFactory::s_instance = nullptr;
    delete StateGraph::cStateGraphManager::s_instance;
    StateGraph::cStateGraphManager::s_instance = nullptr;
    delete Sim::SimActionFactory::mTheFactory;
    Sim::SimActionFactory::mTheFactory = nullptr;
    delete StateGraph::cTransitionFactory::mTheFactory;
    StateGraph::cTransitionFactory::mTheFactory = nullptr;
    delete Sim::cAttributesManager::s_instance;
    Sim::cAttributesManager::s_instance = nullptr;
    delete cBitmapFontManager::s_instance;
    cBitmapFontManager::s_instance = nullptr;

    return AppInterface::AppFinalize();
}

bool cApp::AppUpdate()
{
    Store::RunCallbacks();
    if (mFrontEnd) mFrontEnd->UpdateViewport();
    bool ok = AppInterface::AppUpdate();

    switch (mAppState) {
        case STATE_BOOTING:
            if (ok) ok = UpdateBootingState();
            break;
        case STATE_LOADING_1:
            if (ok) ok = UpdateLoadingStage1();
            break;
        case STATE_LOADING_2:
            if (ok) ok = UpdateLoadingStage2();
            break;
        case STATE_UNLOADING:
            UpdateUnloadingState();
            break;
        default:
            break;
    }
    if (mScriptedMenu) PressScriptedMenuPad();
    return StepTime(ok);
}

bool cApp::StepTime(bool ok)
{
    const float elapsed = static_cast<float>(mFrameTimer.GetElapsedSeconds());
    mFrameTimer.Reset();
    // In double from the float values: the float step is a hair above 1/60,
    // so one second holds 59 whole steps.
    const double step = static_cast<double>(mStepLength);
    const double total = static_cast<double>(std::min(elapsed, 1.0f)) + static_cast<double>(mTimeRemainder);
    unsigned n = static_cast<unsigned>(std::floor(total / step));
    mTimeRemainder = static_cast<float>(std::max(total - static_cast<double>(n) * step, 0.0));

    const bool stepping =
        mAppState == STATE_IN_GAME || mSandboxActive || (mGame && mGame->GetPhase() != Sim::cGame::PHASE_RUNNING);
    if (!stepping) {
        if (mGame) mGame->ProcessMessages();
        if (n == 0) return ok;
        // The front end's timers run in time: a slow frame advances them by
        // all the steps it was due, not by one.
        if (mRenderer) mRenderer->Update(float(n) * mStepLength, nullptr);
        return ok;
    }

    if (n > kMaxStepsPerFrame) {
        mFrameTimer.Reset();
        mTimeRemainder = 0.0f;
        n = 1;
    }
    if (n == 0) return ok;

    Replay::sDraskReplayPacket* packet = nullptr;
    unsigned stepped = 0;
    for (unsigned i = 0; i < n; ++i, ++stepped) {
        packet = mRenderBuffer.Take();
        if (mSandboxActive) {
            if (mSandbox) mSandbox->Update(mStepLength, packet);
        } else if (mAppState == STATE_IN_GAME && mGame) {
            mGame->Update(mStepLength, packet);
            CheckStepLimit();
            CheckGameEnd();
            if (mStepObserver && mStepObserver()) {
                mTimeRemainder = static_cast<float>(static_cast<double>(mTimeRemainder) +
                                                    static_cast<double>(n - 1 - i) * step);
                ++stepped;
                break;
            }
        }
    }
    // The HUD, cards and cinematics advance by the time the frame stepped.
    if (packet && mRenderer) mRenderer->Update(float(stepped) * mStepLength, packet);
    return ok;
}

void cApp::StartCommandLineGame()
{
    int steps = 0;
    if (CommandLineParser::GetArg("steps", steps) && steps > 0) mStepLimit = steps;
    int seed = 0;
    if (CommandLineParser::GetArg("inputseed", seed)) mScriptedInput = std::make_unique<cScriptedInput>(uint32_t(seed));
    const std::string level = CommandLineParser::GetStringArg("level");
    if (level.empty()) {
        // The player starts the game from the menu; scripted input plays the menu too,
        // its first press a while after the title that the boot's end may only now show.
        mScriptedMenu = mScriptedInput != nullptr;
        mScriptedMenuFrames = 0;
        return;
    }
    // The name becomes a path: a single plain name only.
    if (!Sim::IsValidLevelName(level)) {
        db::Log(db::GAME_ID, "cApp::StartCommandLineGame -- refusing level name '%.80s'", level.c_str());
        return;
    }
    mStartParams = sDraskSimStartParams();
    mStartParams.mLevelName = level;
    mStartParams.AddPlayer("Drask", 1, 0, 0);
    db::Log(db::GAME_ID, "cApp::StartCommandLineGame -- level '%s', %d steps", level.c_str(), mStepLimit);
    PostMessage(sMessage(MSG_StartGame));
}

bool cApp::FillMenuStartParams()
{
    // The campaigns are read by the boot job.
    if (mAppState != STATE_FRONT_END || mBootFailed) {
        db::Log(db::GAME_ID, "cApp::FillMenuStartParams -- no game starts before the boot is done");
        return false;
    }
    const cDraskLevelDataManager* levels = cDraskLevelDataManager::s_instance;
    const sCampaignDesc* campaign = levels ? levels->FindDefaultSPCampaign() : nullptr;
    if (!campaign || campaign->mStartLevel.empty()) {
        db::Log(db::GAME_ID, "cApp::FillMenuStartParams -- no campaign names a start level");
        return false;
    }
    mStartParams = sDraskSimStartParams();
    mStartParams.mCampaign = campaign->mName;
    mStartParams.mLevelName = campaign->mStartLevel;
    mStartParams.AddPlayer("Drask", 1, 0, 0);
    db::Log(db::GAME_ID, "cApp::FillMenuStartParams -- campaign '%s', level '%s'", campaign->mName.c_str(),
            campaign->mStartLevel.c_str());
    return true;
}

void cApp::PressScriptedMenuPad()
{
    // A on the title opens the menu, Down twice wraps the selection back to
    // Start, and A starts the game. Fifteen frames apart, however long a
    // frame takes: the front end shows the menu a frame after the title
    // heard its A.
    static constexpr int32_t kButtons[] = {JK_A, JK_DDown, JK_DDown, JK_A};
    if (mAppState != STATE_FRONT_END || mGame) {
        mScriptedMenuFrames = 0;
        return;
    }
    if (++mScriptedMenuFrames < 15) return;
    mScriptedMenuFrames = 0;
    const int32_t button = kButtons[mScriptedMenuPresses++ % std::size(kButtons)];
    db::Log(db::GAME_ID, "cApp::PressScriptedMenuPad -- button %d", button);
    for (const InputEventType type : {IE_BtnDown, IE_BtnUp}) {
        sMessage press(MSG_InputEvent);
        press.mInputEvent = InputEvent(type);
        press.mInputEvent.code = button;
        PostMessage(press);
    }
}

void cApp::CheckGameEnd()
{
    if (mGameEndHandled || !mGame) return;
    const eGameEndStep step = DecideGameEnd(*mGame, cDraskLevelDataManager::s_instance, mStartParams);
    if (step == eGameEndStep::None) return;
    mGameEndHandled = true;
    const int result = mGame->GetSimResult().mGameOverResult;
    if (step == eGameEndStep::Restart) {
        db::Log(db::GAME_ID, "cApp::CheckGameEnd -- result %d, restarting at checkpoint '%s'", result,
                mStartParams.mSpawnCheckpoint.c_str());
        PostMessage(sMessage(MSG_RestartGame));
    } else {
        db::Log(db::GAME_ID, "cApp::CheckGameEnd -- result %d, %s", result,
                step == eGameEndStep::NextLevel ? "on to the next level" : "the campaign ends here");
        const sMessage next(step == eGameEndStep::NextLevel ? MSG_NextLevel : MSG_EndGame);
        // The in-game screen shows the win, then moves on.
        cDraskGameScreen* screen = mFrontEnd ? mFrontEnd->GetGameScreen() : nullptr;
        if (screen)
            screen->ShowLevelComplete(next);
        else
            PostMessage(next);
    }
}

void cApp::CheckStepLimit()
{
    if (mStepLimit <= 0 || mStepLimitReached || !mGame || !mGame->GetSimulation()) return;
    Sim::cDraskSimulation& sim = *mGame->GetSimulation();
    const Sim::cGameItemManager* items = sim.GetGameItemManager();
    if (items && !items->GetHumanList().empty()) {
        const Sim::cGameItem* player = items->GetHumanList().front();
        const float x = player->GetPosition().x;
        if (!mPlayerStartKnown) {
            mPlayerStartKnown = true;
            mPlayerStartX = x;
        }
        mPlayerFarthest = std::max(mPlayerFarthest, std::fabs(x - mPlayerStartX));
        const Sim::cItemStateGraph* state = player->GetStateGraph();
        if (state && state->HasTag(Util::HashI("attacking"))) ++mPlayerAttackSteps;
    }
    if (sim.GetSimSteps() < unsigned(mStepLimit)) return;
    mStepLimitReached = true;
    db::Log(db::GAME_ID, "cApp::CheckStepLimit -- player went %.0f units from its start, attacking in %u steps",
            double(mPlayerFarthest), mPlayerAttackSteps);
    std::vector<char> bytes;
    Serializer writer(bytes, nullptr);
    sim.Serialize(writer);
    const uint32_t crc = Util::GenerateCRC32(bytes.data(), unsigned(bytes.size()));
    db::Log(db::GAME_ID, "cApp::CheckStepLimit -- state CRC %08x after %u steps", crc, sim.GetSimSteps());
    PostMessage(sMessage(MSG_Quit));
}

void cApp::LogLoadTimes()
{
    const float anims =
        Animation::cAnimationManager::s_instance ? Animation::cAnimationManager::s_instance->mLoadTimeMs : 0.0f;
    const float sg =
        StateGraph::cStateGraphManager::s_instance ? StateGraph::cStateGraphManager::s_instance->mLoadTime.load() : 0.0f;
    db::Log(db::GAME_ID, "LOAD TIMES TOTALS:\nanims:%2.2fms\nsg:%2.2f", double(anims), double(sg));
}

bool cApp::UpdateBootingState()
{
    const int state = mLoadTaskManager->GetLoadState();
    if (state == 2) {
        db::Log(db::GAME_ID, "Application load failed!");
        mLoadTaskManager->EndTaskBatch();
        mBootJob.reset();
        // A title over a failed boot would offer levels that cannot be played.
        mBootFailed = true;
        mTitleWaitingForMounts = false;
        mAppState = STATE_FRONT_END;
        if (!mLoadFailureShown) {
            ShowLoadFailure("Game data failed to load", "The game's data could not be read.");
            mLoadFailureShown = true;
        }
        return true;
    }
    if (mTitleWaitingForMounts && mBootJob && mBootJob->MountsDone()) {
        mTitleWaitingForMounts = false;
        PostMessage(sMessage(MSG_ShowTitle));
    }
    if (state == 1 && (!mTrophyManager || mTrophyManager->Ready())) {
        mLoadTaskManager->EndTaskBatch();
        LogLoadTimes();
        if (mBootJob) mUnlockManager = mBootJob->TakeUnlockManager();
        UnlockManager::s_instance = mUnlockManager.get();
        mAppState = STATE_FRONT_END;
        mBootJob.reset();
        StartCommandLineGame();
    }
    return true;
}

void cApp::ShowLoadFailure(const char* title, const std::string& what)
{
    if (mFrontEnd) {
        // The words say what failed and what the button does: the game
        // waits for it, then quits.
        const std::string text = what + " Check aggregate.log for details. Press OK to quit the game.";
        mFrontEnd->ShowErrorDialog(
            title, text.c_str(),
            [](ModalDialog::eModalResult) {
                // Ends at once, without finalisation; every log line is already on disk.
                std::_Exit(1);
            },
            ModalDialog::BUTTONS_OK);
    }
    Util::SpawnProcess("view log/aggregate.log");
}

bool cApp::UpdateLoadingStage1()
{
    const int state = mLoadTaskManager->GetLoadState();
    if (state == 1) {
        mLoadTaskManager->EndTaskBatch();
        LogLoadTimes();
        std::shared_ptr<Sim::LevelData> level;
        if (cDraskLevelDataManager::s_instance)
            level = cDraskLevelDataManager::s_instance->GetLevel(mStartParams.mLevelName.c_str());
        if (mRenderer) mRenderer->PreloadLevelTiles(level.get(), mStartParams.mSpawnCheckpoint);
        mAppState = STATE_LOADING_2;
    } else if (state == 2 && !mLoadFailureShown) {
        db::Log(db::GAME_ID, "Load failed - quitting game");
        ShowLoadFailure("Level failed to load", "Level '" + mStartParams.mLevelName + "' could not be loaded.");
        mLoadFailureShown = true;
    }
    return true;
}

bool cApp::UpdateLoadingStage2()
{
    if (QGraphics::IsLoading()) return true;
    if (UI::cScreenManager::s_instance) UI::cScreenManager::s_instance->DeactivateAll(0);

    std::vector<std::string> costumes;
    Animation::cAnimationManager* anims = Animation::cAnimationManager::s_instance;
    if (mGame) {
        mGame->GetSimulation()->CollectCostumes(costumes);
        for (const std::string& name : costumes) {
            db::Log(db::GAME_ID, "SAVING SWAPTEXTURE %s", name.c_str());
            if (anims) anims->LoadAnimDefs(name.c_str(), name.c_str(), false, nullptr, eAllocationType(0));
        }
        delete mGame;
    }
    mGame = nullptr;
    mRenderBuffer.Reset();

    mGameHost = std::make_unique<cAppGameHost>(*this, mStartParams, mScriptedInput.get());
    mGame = mMakeGame ? mMakeGame(mStartParams, mGameHost.get()).release()
                      : new Sim::LocalGame(mStartParams, mGameHost.get());
    mGameEndHandled = false;
    mAppState = STATE_IN_GAME;
    for (const std::string& name : costumes) {
        db::Log(db::GAME_ID, "DITCHING SWAPTEXTURE %s", name.c_str());
        if (anims) anims->UnloadAnimDefs(name.c_str());
    }
    PostMessage(sMessage(MSG_ShowInGameScreen));
    mFrameTimer.Reset();
    return true;
}

bool cApp::UpdateUnloadingState()
{
    const int state = mLoadTaskManager->GetLoadState();
    if (state == 1) {
        mLoadTaskManager->EndTaskBatch();
        mAppState = STATE_FRONT_END;
        PostMessage(sMessage(MSG_ShowTitleNoPressStart));
        mFrameTimer.Reset();
    } else if (state == 2 && !mLoadFailureShown) {
        db::Log(db::GAME_ID, "Unload failed - quitting game");
        ShowLoadFailure("Level failed to unload", "The level could not be unloaded.");
        mLoadFailureShown = true;
    }
    return true;
}

void cApp::DropGame()
{
    delete mGame;
    mGame = nullptr;
    mRenderBuffer.Reset();
}

void cApp::PrepareLoad()
{
    if (Sim::cAttributesManager::s_instance) Sim::cAttributesManager::s_instance->UnloadDebugGuys();
    if (StateGraph::cStateGraphManager* sg = StateGraph::cStateGraphManager::s_instance) {
        sg->ClearLuaOptions();
        sg->SetLuaOption("difficulty", static_cast<float>(mStartParams.mDifficulty));
        sg->mLoadTime = 0.0f;
    }
    if (Animation::cAnimationManager::s_instance) Animation::cAnimationManager::s_instance->mLoadTimeMs = 0.0f;
}

void cApp::SubmitLevelTask(int type, const std::string& name, const std::string& name2)
{
    sLoadTask task;
    task.mLoadType = type;
    task.mName = name;
    task.mName2 = name2;
    task.mAllocationType = eAllocationType(2);
    task.mOption = false;
    mLoadTaskManager->SubmitBatchedTask(task);
}

bool cApp::OnAppMessage(const sMessage& m)
{
    if ((m.mType == MSG_ShowTitle || m.mType == MSG_ShowTitleNoPressStart) && mBootJob && !mBootJob->MountsDone()) {
        // The title's movie lives in the folders the boot job mounts: shown
        // before them it would have no movie and take no input.
        mTitleWaitingForMounts = true;
        return true;
    }
    if (mRenderer) mRenderer->GetMessageQueue()->PostMessage(m);
    if (mFrontEnd) mFrontEnd->GetMessageQueue()->PostMessage(m);
    if (mSandboxActive) {
        if (mSandbox) mSandbox->PostMessage(m);
    } else if (mAppState == STATE_IN_GAME && mGame) {
        mGame->PostMessage(m);
    }

    switch (m.mType) {
        case MSG_StartGame:
            if (mBootFailed) {
                db::Log(db::GAME_ID, "MSG_StartGame refused: the boot failed");
                break;
            }
            db::Log(db::GAME_ID, "MSG_StartGame");
            DropGame();
            PrepareLoad();
            mLoadTaskManager->BeginTaskBatch();
            // Unload and load the same level, so it is read afresh.
            SubmitLevelTask(sLoadTask::UNLOAD_AND_LOAD_LEVEL_DATA, mStartParams.mLevelName, mStartParams.mLevelName);
            mAppState = STATE_LOADING_1;
            PostMessage(sMessage(MSG_ShowLoadingScreen));
            break;

        case MSG_RestartGame:
            db::Log(db::GAME_ID, "cApp::RestartGame");
            if (mAppState == STATE_IN_GAME) {
                PostMessage(sMessage(MSG_StopAllSounds));
                PostMessage(sMessage(MSG_ResetReverb));
                if (mGame) mStartParams.mSubLevelTimes = mGame->GetSimResult().mSubLevelTimes;
                mStartParams.mIsRestart = true;
                std::shared_ptr<Sim::LevelData> level;
                if (cDraskLevelDataManager::s_instance)
                    level = cDraskLevelDataManager::s_instance->GetLevel(mStartParams.mLevelName.c_str());
                if (mRenderer) mRenderer->PreloadLevelTiles(level.get(), mStartParams.mSpawnCheckpoint);
                mAppState = STATE_LOADING_2;
            }
            mFrameTimer.Reset();
            break;

        case MSG_EndGame:
            db::Log(db::GAME_ID, "cApp::EndGame");
            if (mAppState == STATE_IN_GAME) {
                DropGame();
                if (Sim::cAttributesManager::s_instance) Sim::cAttributesManager::s_instance->UnloadDebugGuys();
                if (mProfileManager) mProfileManager->SaveAllSaveData(false);
                mLoadTaskManager->BeginTaskBatch();
                SubmitLevelTask(sLoadTask::UNLOAD_LEVEL_DATA, mStartParams.mLevelName, std::string());
                mAppState = STATE_UNLOADING;
                PostMessage(sMessage(MSG_ShowLoadingScreen));
                PostMessage(sMessage(MSG_StopMusic));
                PostMessage(sMessage(MSG_StopAllSounds));
            }
            break;

        case MSG_NextLevel: {
            db::Log(db::GAME_ID, "cApp::EnterPostGame");
            mAppState = STATE_FRONT_END;
            DropGame();
            sCampaignDesc campaign;
            sCampaignDesc::sCampaignLevel entry;
            if (cDraskLevelDataManager::s_instance &&
                cDraskLevelDataManager::s_instance->GetCampaign(mStartParams.mCampaign.c_str(), campaign))
                campaign.GetCampaignLevel(mStartParams.mLevelName.c_str(), entry);
            const std::string oldLevel = mStartParams.mLevelName;
            mStartParams.mSubLevelTimes.clear();
            mStartParams.mSpawnCheckpoint.clear();
            mStartParams.mLevelName = entry.mNext;
            PrepareLoad();
            mLoadTaskManager->BeginTaskBatch();
            SubmitLevelTask(sLoadTask::UNLOAD_AND_LOAD_LEVEL_DATA, oldLevel, mStartParams.mLevelName);
            mAppState = STATE_LOADING_1;
            PostMessage(sMessage(MSG_ShowLoadingScreen));
            break;
        }

        case MSG_SignInChanged:
            if (m.mArg2 == 0) {
                mSignInMask &= ~(1u << (static_cast<uint32_t>(m.mArg1) % 32u));
                if (mFrontEnd) mFrontEnd->CancelErrorDialogs(static_cast<int>(m.mArg1));
            }
            break;

        case MSG_WindowFocus:
            if (m.mArg1 == 0 && mSignInCommand) {
                MenuCommand* command = mSignInCommand;
                mSignInCommand = nullptr;
                command->Execute();
                delete command;
            }
            break;

        case MSG_ChooseSaveDevice:
            if (mGame) {
                std::vector<int> controllers;
                for (const auto& player : mGame->GetStartParams().mPlayers)
                    controllers.push_back(player.mControllerIndex);
                if (controllers.size() == 1 && mProfileManager)
                    mProfileManager->SelectSaveDevice(controllers[0], 2, false);
            }
            break;

        case MSG_StorageDeviceChosen:
            if (mStorageDeviceCommand) {
                MenuCommand* command = mStorageDeviceCommand;
                mStorageDeviceCommand = nullptr;
                command->Execute();
                delete command;
            }
            break;

        case MSG_BootFailure:
            if (m.mArg1 == kBootFailureNoSpace)
                ShowBootFailed(static_cast<int>(m.mArg2), static_cast<unsigned int>(m.mArg3));
            break;

        case MSG_ShowTitle:
        case MSG_ShowTitleNoPressStart:
            if (mProfileManager) mProfileManager->MarkForLoad(-1, true);
            break;

        case MSG_SettingsLoaded:
            if (!m.mPayload.empty()) ApplyLoadedSettings(static_cast<int>(m.mArg1), m.mPayload, mInputThread);
            break;

        default:
            break;
    }
    return false;
}

void cApp::UpdateHUD(float dt)
{
    if (!mSandboxActive && mFrontEnd) mFrontEnd->Update(dt);
}

void cApp::RenderHUD(float)
{
    if (!mSandboxActive && mFrontEnd) mFrontEnd->Render();
}

std::shared_ptr<Sim::LevelData> cApp::GetLevelData(unsigned int nameHash)
{
    if (!cDraskLevelDataManager::s_instance) return {};
    return cDraskLevelDataManager::s_instance->GetLevelByHash(nameHash);
}

bool cApp::SetGraphicsMode(const QGraphics::MonitorAdapter& adapter, const QGraphics::DisplayModeT& mode,
                           const QGraphics::AspectRatio& ratio, bool fullscreen)
{
    mSavedAdapter = QGraphics::GetCurrentMonitorAdapter();
    mSavedDisplayMode = QGraphics::GetCurrentDisplayMode();
    mSavedAspectRatio = QGraphics::GetNativeAspectRatio();
    mSavedFullscreen = QGraphics::IsFullscreen();

    const bool sameAdapter = adapter.id == mSavedAdapter.id && adapter.name == mSavedAdapter.name;
    const bool sameMode = mode.width == mSavedDisplayMode.width && mode.height == mSavedDisplayMode.height &&
                          mode.format == mSavedDisplayMode.format;
    // a:b equals c:d when b x c = d x a.
    const bool sameRatio = uint64_t(ratio.denominator) * mSavedAspectRatio.numerator ==
                           uint64_t(mSavedAspectRatio.denominator) * ratio.numerator;
    if (sameAdapter && sameMode && fullscreen == mSavedFullscreen && sameRatio) return true;

    if (!QGraphics::SetMode(adapter, mode, ratio, fullscreen)) return false;
    if (mFrontEnd) {
        mFrontEnd->UpdateViewport();
        ModalDialog* dialog = mFrontEnd->GetErrorDialog();
        dialog->FilterByUserID(-1);
        dialog->SetText("Graphics Mode Changed", "Accept Changes?");
        dialog->SetButtonMode(ModalDialog::BUTTONS_YES_NO);
        dialog->SetTimeout(30.0f, ModalDialog::RESULT_NONE);
        dialog->BindResult([this](ModalDialog::eModalResult result) { SetGraphicsModeCB(result); });
        mFrontEnd->ShowErrorDialog(dialog);
    }
    return true;
}

void cApp::SetGraphicsModeCB(ModalDialog::eModalResult result)
{
    if (result == ModalDialog::RESULT_ACCEPT) {
        QGraphics::SaveSettings();
        return;
    }
    QGraphics::SetMode(mSavedAdapter, mSavedDisplayMode, mSavedAspectRatio, mSavedFullscreen);
    if (mFrontEnd) mFrontEnd->UpdateViewport();
}

void cApp::ShowBootFailed(int user, unsigned int kilobytesNeeded)
{
    if (!mFrontEnd) return;
    char text[256];
    std::snprintf(text, sizeof text,
                  "There is not enough available space in the HDD.\nTo play the game, at least %d KB more space is "
                  "needed.\nExit the game and obtain the necessary space.",
                  static_cast<int>(kilobytesNeeded));
    ModalDialog* dialog = mFrontEnd->GetErrorDialog();
    // The dialog may still hold an earlier question's timeout and answer.
    dialog->SetTimeout(0.0f, ModalDialog::RESULT_NONE);
    dialog->BindResult(nullptr);
    dialog->SetText("More Space Needed", text);
    dialog->SetButtonMode(ModalDialog::BUTTONS_NONE);
    dialog->FilterByUserID(user);
    mFrontEnd->ShowErrorDialog(dialog);
}

bool cApp::IsErrorDialogActive() const
{
    return mFrontEnd && mFrontEnd->IsErrorDialogActive();
}

// The unlock definitions stay published: a sign-in changes who plays, not
// what can be unlocked.
void cApp::SetSignInCMD(MenuCommand* command)
{
    delete mSignInCommand;
    mSignInCommand = command;
}

void cApp::SetSelectStorageDeviceCMD(MenuCommand* command)
{
    delete mStorageDeviceCommand;
    mStorageDeviceCommand = command;
}

void cApp::ToggleSandbox()
{
    if (mSandboxActive) {
        mSandbox.reset();
        mSandboxActive = false;
        if (mRenderer) mRenderer->SetDebugRendering(false);
    } else {
        mSandbox = mMakeSandbox ? mMakeSandbox() : std::make_unique<SandboxThread>();
        mSandboxActive = true;
        if (mRenderer) mRenderer->SetDebugRendering(true);
    }
}

void cApp::DoMemTest()
{
    TiXmlDocument doc;
    auto* root = new TiXmlElement("Memtest");
    doc.LinkEndChild(root);
    cDraskLevelDataManager* levels = cDraskLevelDataManager::s_instance;
    const std::vector<sCampaignDesc> campaigns = levels ? levels->GetCampaigns() : std::vector<sCampaignDesc>();
    bool stop = false;
    for (const sCampaignDesc& campaign : campaigns) {
        for (const sCampaignDesc::sCampaignLevel& entry : campaign.mLevels) {
            auto* element = new TiXmlElement("Level");
            element->SetAttribute("name", entry.mLevel.c_str());
            root->LinkEndChild(element);
            db::Log(db::GAME_ID, "loading level: %s", entry.mLevel.c_str());
            mLoadTaskManager->BeginTaskBatch();
            SubmitLevelTask(sLoadTask::LOAD_LEVEL_DATA, entry.mLevel, std::string());
            int state;
            while ((state = mLoadTaskManager->GetLoadState()) == 3) {
                if (mGame) mGame->ProcessMessages();
                if (mRenderer) mRenderer->Update(1.0f / 60.0f, nullptr);
                cThread::Sleep(16);
            }
            if (state == 2) {
                db::Log(db::GAME_ID, "Could not load level %s", entry.mLevel.c_str());
                element->SetAttribute("failed", 1);
                stop = true;
                break;
            }
            mLoadTaskManager->EndTaskBatch();
            // The textures held with the level loaded, each counted as 32-bit
            // pixels: the manager keeps their dimensions, not the device's
            // formats.
            auto* alloc = new TiXmlElement("Alloc");
            alloc->SetAttribute("type", "UNKNOWN");
            uint64_t total = 0;
            if (Rendering::TextureManager* textures = Rendering::TextureManager::s_instance) {
                for (const std::shared_ptr<Rendering::Texture>& t : textures->GetTextures()) {
                    const uint64_t bytes = uint64_t(t->GetWidth()) * uint64_t(t->GetHeight()) * 4u;
                    auto* texture = new TiXmlElement("Texture");
                    texture->SetAttribute("name", t->GetPath().c_str());
                    texture->SetAttribute("size", std::to_string(bytes).c_str());
                    alloc->LinkEndChild(texture);
                    total += bytes;
                }
            }
            alloc->SetAttribute("total", std::to_string(total).c_str());
            element->LinkEndChild(alloc);
            element->SetAttribute("total", std::to_string(total).c_str());
            db::Log(db::GAME_ID, "unloading level: %s", entry.mLevel.c_str());
            if (!levels->UnloadLevel(entry.mLevel.c_str()))
                db::Log(db::GAME_ID, "Could not unload level %s", entry.mLevel.c_str());
        }
        if (stop) break;
    }
    // Written inside the write directory, never beside the program.
    TiXmlPrinter printer;
    doc.Accept(&printer);
    const std::string text = printer.CStr();
    PHYSFS_mkdir("log");
    Util::SaveFile("log/memtest.xml", std::vector<char>(text.begin(), text.end()));
}

#include "sim_game/game_session.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/hash.h"
#include "foundation/log.h"
#include "input_model/input_thread_interface.h"
#include "level/level_data.h"
#include "presentation/cinematic.h"
#include "presentation/fade_manager.h"
#include "presentation/replay_packet.h"
#include "sim/drask_presentation.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/unlock.h"
#include "sim/unlock_events.h"
#include "sim/unlock_handler.h"
#include "sim_presentation/camera_manager.h"
#include "sim_presentation/layer_state_manager.h"
#include "sim_triggers/checkpoint.h"

namespace Sim {

namespace {

bool GameSessionIsZeroPosition(const Vect2& p)
{
    return std::fabs(p.x) < 0.000001f && std::fabs(p.y) < 0.000001f;
}

uint32_t Milliseconds(double seconds)
{
    // Toward zero; the stopwatch never runs backwards, but a bad clock must not
    // become undefined behaviour.
    const double ms = seconds * 1000.0;
    if (!(ms > 0.0)) return 0;
    if (ms >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(ms);
}

}  // namespace

cGame::cGame(const sDraskSimStartParams& params, cGameHost* host)
    : mHost(host ? host : &mNoHost), mStartParams(params)
{
    mMessageQueue.AddListener([this](const sMessage& message) { OnMessage(message); });
    if (mStartParams.mPlayers.size() > 1) mHost->SetMainProfile(mStartParams.mPlayers[0].mControllerIndex);

    mSimulation = std::make_unique<cDraskSimulation>(mStartParams, nullptr, mHost);
    mSimulation->SetInputThread(mHost->GetInputThread());
    mSimulation->SetGameItemServices(mHost->GetGameItemServices());
    mFadeManager = std::make_unique<FadeManager>(mHost->GetAppQueue());
    if (mStartParams.mIsRestart) mFadeManager->Start(true, kRestartFadeInSeconds);
    mPresentationManager = std::make_unique<DraskPresentation>(mSimulation.get(), mHost->GetAppQueue(),
                                                               std::make_unique<LayerStateManager>(*mSimulation));
    mSimulation->Reset();

    sSimResult& result = mSimulation->GetSimResult();
    result.mGameOverCheckpoint = mStartParams.mSpawnCheckpoint;
    result.mSubLevelTimes = mStartParams.mSubLevelTimes;
    mHUDManager = mHost->CreateHUD(*mSimulation);

    if (!mStartParams.mSpawnCheckpoint.empty()) {
        mSimulation->SetSpawnCheckpointName(mStartParams.mSpawnCheckpoint);
        mSimulation->SetSpawnPosition(Vect2(0.0f, 0.0f));
        result.mSubLevelTimes[mStartParams.mSpawnCheckpoint] = 0;
    }
    if (Input::cInputThreadInterface* input = mHost->GetInputThread()) input->ResetInput();

    mCameraManager = std::make_unique<CameraManager>(mSimulation.get());
    mUnlockHandler = std::make_unique<UnlockHandler>(mSimulation.get(), mSimulation.get(), UnlockManager::s_instance);
    mGamePhase = PHASE_WAITING;
    if (mSimulation->GetEventManager())
        mSimulation->GetEventManager()->AddListener<cGame, &cGame::OnSimEvent>(this);
}

cGame::~cGame()
{
    mHost->SetMainProfile(-1);
    if (mSimulation && mSimulation->GetEventManager())
        mSimulation->GetEventManager()->RemoveListener<cGame, &cGame::OnSimEvent>(this);
    // The camera manager lets go of the simulation's cameras, so it goes
    // before it; the presentation listens to the simulation to the end, so it
    // goes after.
    mCameraManager.reset();
    // The handler leaves the simulation's listeners, so the simulation must still be there.
    mUnlockHandler.reset();
    // The HUD listens to the simulation too, but it goes after it: cut it loose first.
    if (mHUDManager) mHUDManager->Detach();
    mSimulation.reset();
    mPresentationManager.reset();
    mFadeManager.reset();
    mHUDManager.reset();
}

void cGame::Update(float dt, Replay::sDraskReplayPacket* packet)
{
    ProcessMessages();

    if (mGamePhase == PHASE_WAITING) {
        if (!mGameScreenReady) return;
        std::shared_ptr<const CinematicDefinition> intro;
        if (const LevelData* level = mSimulation->GetLevelData().get()) intro = mHost->GetIntroCinematic(*level);
        if (GameSessionIsZeroPosition(mStartParams.mSpawnPosition) && mStartParams.mSpawnCheckpoint.empty() && intro &&
            !intro->IsEmpty()) {
            sMessage message(MSG_PlayCinematic);
            message.mArg1 = intptr_t(intro->GetID());
            mHost->PostAppMessage(message);
            mGamePhase = PHASE_CINEMATIC;
            mIntroUnframed = true;
        } else {
            mGamePhase = PHASE_RUNNING;
        }
    }
    if (mGamePhase == PHASE_CINEMATIC) {
        // The simulation waits for the intro, but the level shows behind it,
        // framed as the cinematic moves the camera's view port.
        mCameraManager->Update(cSimulation::kSimPeriod);
        mFadeManager->Update(dt);
        if (packet) SaveToPacket(packet);
        return;
    }
    if (mGamePhase != PHASE_RUNNING) return;

    if (mPauseCount < 1) {
        UpdateSimulation(cSimulation::kSimPeriod);
        mCameraManager->Update(cSimulation::kSimPeriod);
        if (mHUDManager) mHUDManager->UpdateHUD(cSimulation::kSimPeriod);
        mPresentationManager->Update(cSimulation::kSimPeriod);
    }
    mFadeManager->Update(dt);
    CheckTermination();
    if (packet) SaveToPacket(packet);
}

void cGame::OnMessage(const sMessage& message)
{
    switch (message.mType) {
        case MSG_CinematicOver:
            mGamePhase = PHASE_RUNNING;
            mIntroUnframed = false;
            if (Input::cInputThreadInterface* input = mHost->GetInputThread()) input->ResetInput();
            break;
        case MSG_CinematicSimEvent:
            if (mSimulation && mSimulation->GetEventManager()) {
                cGenericEvent event(mSimulation.get(), 0, Vect2(0.0f, 0.0f), static_cast<uint32_t>(message.mArg1),
                                    Vect2(0.0f, 0.0f), 0.0f, false, 0);
                mSimulation->GetEventManager()->AddEvent(event);
            }
            break;
        case MSG_InGameScreenReady:
            mGameScreenReady = true;
            break;
        case MSG_ViewportChanged:
            mCameraManager->SetViewPort(message.mVector, message.mVector2);
            mIntroUnframed = false;
            break;
        case MSG_ToolToggleLevelDebug:
            mSimulation->ToggleLevelDebug();
            break;
        case MSG_ToolToggleCharacterDebug:
            mSimulation->ToggleCharacterDebug();
            break;
        case MSG_InputEvent:
            // Cheat sequences can grant unlocks, so they only count with the developer switch on.
            if (mHost->IsDeveloperMode()) {
                std::vector<int32_t> unlocks;
                if (!mSimulation || !mHost->TrackCheatInput(message.mInputEvent, unlocks)) {
                    db::Log(db::GAME_ID, "huh?");
                    break;
                }
                // A completed sequence reaches the unlock handler like a scripted unlock.
                for (int32_t id : unlocks) {
                    if (!mSimulation->GetEventManager()) break;
                    cUnlockItemEvent event(mSimulation.get(), 0, Vect2(0.0f, 0.0f), uint32_t(id));
                    mSimulation->GetEventManager()->AddEvent(event);
                }
            }
            break;
        default:
            break;
    }
    HandleMessage(message);
}

void cGame::OnSimEvent(const cSimEvent& event)
{
    if (event.GetHashID() != Util::HashI("OnCheckPoint")) return;
    const auto* checkpoint = dynamic_cast<const cCheckPointEvent*>(&event);
    if (!checkpoint) return;

    sSimResult& result = mSimulation->GetSimResult();
    result.mGameOverCheckpoint = checkpoint->mCheckpointName;
    const unsigned index = FindCheckpointIndex(checkpoint->mCheckpointName);
    sSubLevelInfo subLevel;
    if (!mHost->GetSubLevelEndingAtCheckpoint(mStartParams, index, subLevel)) return;
    RecordSubLevelTime(subLevel, "cGame::OnSimEvent -- %u ms to sublevel '%s'");
    mHost->UpdateSaveData(*this);
    for (const auto& player : mSimulation->GetStartParams().mPlayers)
        mHost->SetRichPresence(player.mControllerIndex, subLevel.mRichPresenceContext);
}

void cGame::RecordSubLevelTime(const sSubLevelInfo& subLevel, const char* format)
{
    const uint32_t ms = Milliseconds(mHost->GetSubLevelSeconds());
    mSimulation->GetSimResult().mSubLevelTimes[subLevel.mName] = ms;
    db::Log(db::GAME_ID, format, ms, subLevel.mName.c_str());
    mHost->ResetSubLevelTimer();
}

void cGame::PauseSim(bool pause)
{
    if (pause) {
        ++mPauseCount;
    } else if (mPauseCount > 0) {
        --mPauseCount;
    } else {
        db::Log(db::GAME_ID, "cGame::PauseSim -- resume without a pause ignored");
    }
}

void cGame::CheckTermination()
{
    const sSimResult& result = mSimulation->GetSimResult();
    if (!result.mGameOver || mTerminate) return;
    switch (result.mGameOverResult) {
        case 3:
            mTerminate = true;
            break;
        case 1: {
            const unsigned index = FindCheckpointIndex(result.mGameOverCheckpoint);
            sSubLevelInfo subLevel;
            if (mHost->GetSubLevelFromCheckpoint(mStartParams, index, subLevel))
                RecordSubLevelTime(subLevel, "cGame::OnSimEvent -- %u ms to final sublevel '%s'");
            mTerminate = true;
            break;
        }
        default: {
            const double now = double(mSimulation->GetSimTime().GetSeconds());
            const double over = double(result.mGameOverTime.GetSeconds());
            if (now > over + kEndDelaySeconds) mTerminate = true;
            break;
        }
    }
}

void cGame::RederiveTermination()
{
    const sSimResult& result = mSimulation->GetSimResult();
    if (!result.mGameOver) {
        mTerminate = false;
    } else if (result.mGameOverResult == 1 || result.mGameOverResult == 3) {
        mTerminate = true;
    } else {
        const double now = double(mSimulation->GetSimTime().GetSeconds());
        const double over = double(result.mGameOverTime.GetSeconds());
        mTerminate = now > over + kEndDelaySeconds;
    }
}

float cGame::DefeatFade() const
{
    // Derived from the result, so a restored lost game shows the fade it had.
    const sSimResult& result = mSimulation->GetSimResult();
    if (!result.mGameOver || result.mGameOverResult > 0) return 0.0f;
    const double since =
        double(mSimulation->GetSimTime().GetSeconds()) - double(result.mGameOverTime.GetSeconds());
    const double k = (since - (kEndDelaySeconds - kDefeatFadeSeconds)) / kDefeatFadeSeconds;
    return float(std::clamp(k, 0.0, 1.0));
}

unsigned cGame::FindCheckpointIndex(const std::string& name) const
{
    const LevelData* level = mSimulation->GetLevelData().get();
    if (!level || !level->mCheckpoints) return 0xFFFFFFFFu;
    return level->mCheckpoints->FindCheckpointIndex(name.c_str());
}

const Checkpoint* cGame::FindRestartCheckpoint() const
{
    const LevelData* level = mSimulation->GetLevelData().get();
    const CheckpointContainer* container = level ? level->mCheckpoints.get() : nullptr;
    if (!container) return nullptr;
    unsigned index = container->FindCheckpointIndex(mSimulation->GetCurrentCheckpointName().c_str());
    sSubLevelInfo subLevel;
    if (mStartParams.mDifficulty == 3 && mHost->GetSubLevelFromCheckpoint(mStartParams, index, subLevel))
        index = subLevel.mStartCheckpoint.empty() ? 0 : container->FindCheckpointIndex(subLevel.mStartCheckpoint.c_str());
    const Checkpoint* checkpoint = container->GetCheckpointAtIndex(index);
    return checkpoint ? checkpoint : container->GetInitialCheckpoint();
}

void cGame::SetRichPresence(const char* checkpointName)
{
    const unsigned index = (!checkpointName || !*checkpointName) ? 0 : FindCheckpointIndex(checkpointName);
    sSubLevelInfo subLevel;
    if (!mHost->GetSubLevelFromCheckpoint(mStartParams, index, subLevel)) return;
    const sDraskSimStartParams* appParams = mHost->GetAppStartParams();
    for (const auto& player : (appParams ? *appParams : mStartParams).mPlayers)
        mHost->SetRichPresence(player.mControllerIndex, subLevel.mRichPresenceContext);
}

void cGame::SaveToPacket(Replay::sReplayPacket* packet)
{
    if (!packet) return;
    mCameraManager->GetViewPort(packet->mViewportPosition, packet->mViewportSize);
    // An empty port makes the renderer load the view's tiles and draw none.
    if (mIntroUnframed) packet->mViewportSize = Vect2(0.0f, 0.0f);
    packet->mCameraView = mCameraManager->GetCameraView();
    mSimulation->SaveToPacket(*packet, packet->mCameraView, mTextBuffer);
    mFadeManager->SaveToPacket(*packet);
    packet->mFade = std::max(packet->mFade, DefeatFade());
    mPresentationManager->SaveToPacket(*packet);
}

}  // namespace Sim

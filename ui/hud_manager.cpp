#include "ui/hud_manager.h"

#include <algorithm>
#include <cmath>

#include "foundation/hash.h"
#include "foundation/log.h"
#include "sim/game_item.h"
#include "sim/game_item_services.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/simulation.h"
#include "stategraph/camera_events.h"
#include "stategraph/presentation_events.h"

namespace {

const uint32_t kCheckPointHash = Util::HashI("OnCheckPoint");
const uint32_t kTutorialHash = Util::HashI("OnTutorialEvent");
const uint32_t kGameLostKey = Util::HashI("GameLost");

// What a prompt's clip asks of the player, by its name.
enum class eTutorialAsk { Nothing, Move, Jump, Attack, Grab };
eTutorialAsk AskOf(const std::string& clip)
{
    if (clip == "tut_move") return eTutorialAsk::Move;
    if (clip == "tut_jump") return eTutorialAsk::Jump;
    if (clip == "tut_attack") return eTutorialAsk::Attack;
    if (clip == "tut_grab") return eTutorialAsk::Grab;
    return eTutorialAsk::Nothing;
}

// A NaN would never compare equal and be resent every step: it shows as 0.
float HUDHealth(float health)
{
    if (!(health > 0.0f)) return 0.0f;
    return health > 1.0f ? 1.0f : health;
}

}  // namespace

HUDManager::HUDManager(const Sim::cSimulation* simulation) : mSimulation(simulation)
{
    if (mSimulation && mSimulation->GetEventManager()) {
        mSimulation->GetEventManager()->AddListener<HUDManager, &HUDManager::OnEvent>(this);
        mListening = true;
    }
    mPendingKillStats.reserve(kMaxPendingKillStats);
}

HUDManager::~HUDManager() { Detach(); }

void HUDManager::Detach()
{
    if (mListening) mSimulation->GetEventManager()->RemoveListener<HUDManager, &HUDManager::OnEvent>(this);
    mListening = false;
    mSimulation = nullptr;
}

void HUDManager::SetOutput(UI::HUDOutput* output)
{
    if (output == mOutput) return;
    mOutput = output;
    mSentValid = false;
}

void HUDManager::OnEvent(const Sim::cSimEvent& event)
{
    const uint32_t hash = event.GetHashID();
    if (hash == Sim::cShowKillStatsEvent::kHash) {
        const auto* stats = dynamic_cast<const Sim::cShowKillStatsEvent*>(&event);
        if (!stats) return;
        if (mPendingKillStats.size() >= kMaxPendingKillStats) {
            db::Log(db::GAME_ID, "HUDManager: kill statistics for player %d dropped (%zu already waiting)",
                    int(stats->mPlayerID), mPendingKillStats.size());
            return;
        }
        mPendingKillStats.push_back(stats->mPlayerID);
    } else if (hash == Sim::cBossCameraEvent::kHash) {
        const auto* boss = dynamic_cast<const Sim::cBossCameraEvent*>(&event);
        if (!boss) return;
        std::fill(std::begin(mBuffer.mBossGUIDs), std::end(mBuffer.mBossGUIDs), UI::sHUDBuffer::kNoBoss);
        mBossSlotsReset = true;
        mHasBossCamera = true;
        mBossCameraID = boss->mCameraID;
    } else if (hash == kCheckPointHash) {
        mCheckpointNoticeLeft = kCheckpointNoticeSeconds;
    } else if (hash == kTutorialHash) {
        if (const auto* tutorial = dynamic_cast<const Sim::TutorialEvent*>(&event)) OnTutorial(tutorial->GetPrompt());
    } else if (hash == Sim::cPopCameraEvent::kHash) {
        const auto* pop = dynamic_cast<const Sim::cPopCameraEvent*>(&event);
        if (pop && mHasBossCamera && pop->mCameraID == mBossCameraID) {
            mHasBossCamera = false;
            mBossCameraID = 0;
        }
    }
}

void HUDManager::OnTutorial(const Sim::sTutorialPrompt& prompt)
{
    if (!prompt.mShow) {
        // A hide names the prompt it hides, or none for whichever shows.
        if (prompt.mMovieClip.empty() || prompt.mMovieClip == mTutorialClip) ResetTutorial();
        return;
    }
    mBuffer.mTutorialHelp = prompt.mHelpText;
    mTutorialClip = prompt.mMovieClip;
    mTutorialTracked = prompt.mTrack;
    mTutorialStartKnown = false;
}

void HUDManager::ResetTutorial()
{
    mBuffer.mTutorialHelp.clear();
    mTutorialClip.clear();
    mTutorialTracked = false;
    mTutorialStartKnown = false;
}

bool HUDManager::TutorialDone() const
{
    if (!mTutorialTracked || !mTutorialStartKnown) return false;
    const Sim::cGameItem* player = mSimulation ? mSimulation->GetCharacterByPlayerIndex(0) : nullptr;
    if (!player) return false;
    const Vect2 now = player->GetPosition();
    switch (AskOf(mTutorialClip)) {
        case eTutorialAsk::Move:
            return std::fabs(now.x - mTutorialStart.x) >= kTutorialMoveDistance;
        case eTutorialAsk::Jump:
            return now.y - mTutorialStart.y >= kTutorialJumpHeight;
        // Done once the hero swings, or holds someone.
        case eTutorialAsk::Attack:
            return player->GetStateGraph() && player->GetStateGraph()->HasTag(Util::HashI("attacking"));
        case eTutorialAsk::Grab:
            return player->GetStateGraph() && player->GetStateGraph()->HasTag(Util::HashI("grappling"));
        case eTutorialAsk::Nothing:
            break;
    }
    return false;
}

void HUDManager::Rebuild(float dt)
{
    unsigned count = 0;
    if (mSimulation) count = std::min<unsigned>(mSimulation->GetPlayerCount(), UI::sHUDBuffer::kMaxPlayers);
    for (unsigned i = 0; i < unsigned(UI::sHUDBuffer::kMaxPlayers); ++i) {
        UI::sHUDPlayer& player = mBuffer.mPlayers[i];
        const Sim::cGameItem* item = i < count ? mSimulation->GetCharacterByPlayerIndex(i) : nullptr;
        player.mPresent = item != nullptr;
        const Sim::cItemCombat* combat = item ? item->GetCombatInterface() : nullptr;
        player.mHealth = combat ? HUDHealth(combat->GetHealthPercent()) : 0.0f;
    }
    if (mCheckpointNoticeLeft > 0.0f) mCheckpointNoticeLeft -= dt;
    mBuffer.mCheckpointNotice = mCheckpointNoticeLeft > 0.0f;
    cVariant lost;
    mBuffer.mDefeatNotice = mSimulation && mSimulation->GetValue(kGameLostKey, lost) &&
                            lost.GetType() == cVariant::TYPE_BOOL && lost.GetBool();
    if (mBuffer.mTutorialHelp.empty()) return;
    if (!mTutorialStartKnown) {
        // Measured from the first step the prompt shows in.
        const Sim::cGameItem* player = mSimulation ? mSimulation->GetCharacterByPlayerIndex(0) : nullptr;
        if (player) {
            mTutorialStart = player->GetPosition();
            mTutorialStartKnown = true;
        }
    } else if (TutorialDone()) {
        ResetTutorial();
    }
}

void HUDManager::Send()
{
    for (int i = 0; i < UI::sHUDBuffer::kMaxPlayers; ++i) {
        const UI::sHUDPlayer& now = mBuffer.mPlayers[i];
        const UI::sHUDPlayer& sent = mSent.mPlayers[i];
        if (mSentValid && now == sent) continue;
        if (!mSentValid || now.mHealth != sent.mHealth) mOutput->SetPlayerHealth(i, now.mHealth);
        if (!mSentValid || now.mPresent != sent.mPresent) mOutput->SetPlayerVisible(i, now.mPresent);
    }
    if (!mSentValid || mBuffer.mCheckpointNotice != mSent.mCheckpointNotice)
        mOutput->ShowCheckpointReached(mBuffer.mCheckpointNotice);
    if (!mSentValid || mBuffer.mDefeatNotice != mSent.mDefeatNotice) mOutput->ShowDefeat(mBuffer.mDefeatNotice);
    if (!mSentValid || mBuffer.mTutorialHelp != mSent.mTutorialHelp) mOutput->SetTutorialPrompt(mBuffer.mTutorialHelp);
    if (mBossSlotsReset) mOutput->ResetBossSlots();
    for (int32_t player : mPendingKillStats) mOutput->ShowKillStats(player);
    mSent = mBuffer;
    mSentValid = true;
}

void HUDManager::UpdateHUD(float dt)
{
    Rebuild(dt);
    if (mOutput) Send();
    mPendingKillStats.clear();
    mBossSlotsReset = false;
}

#include "sim_game/drask_simulation.h"

#include <cmath>

#include "ai/pathfinder.h"
#include "ai/strategizer.h"
#include "combat/combat_managers.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "level/level_data.h"
#include "level/level_data_manager.h"
#include "sim/drask_game_item.h"
#include "sim/game_item_manager.h"
#include "sim/moving_platform_component.h"
#include "sim/sim_event.h"
#include "sim_game/drask_game_mode.h"
#include "sim_presentation/camera_kinds.h"
#include "sim_presentation/full_screen_effect_manager.h"
#include "sim_presentation/sim_fx_manager.h"
#include "sim_presentation/splat_manager.h"
#include "sim_triggers/trigger_manager.h"

namespace Sim {

namespace {
constexpr uint32_t kGameOverKey = Util::HashI("GameOver");
constexpr uint32_t kGameOverResultKey = Util::HashI("GameOverResult");
constexpr uint32_t kIsMultiplayerKey = Util::HashI("ismultiplayer");
// Read only: whether the game is over with a defeat, which restarts it at a checkpoint.
constexpr uint32_t kGameLostKey = Util::HashI("GameLost");
}  // namespace

uint32_t cPrimaryCharacterEvent::GetHashID() const
{
    static const uint32_t hash = Util::HashI("OnPrimaryCharacter");
    return hash;
}

cDraskSimulation::cDraskSimulation(const sDraskSimStartParams& params, cDebugRender* debugRender, cGameHost* host)
    : cSimulation(debugRender), mStartParams(&params), mHost(host ? host : &mNoHost)
{
    // The seed's bits as they are; a negative seed is a valid state too.
    mRng.SetSeed(static_cast<uint32_t>(params.mSeed));
    TakeLevelData();
}

cDraskSimulation::~cDraskSimulation()
{
    // Components may still reach the simulation while they go.
    PurgeComponents();
}

void cDraskSimulation::TakeLevelData()
{
    cDraskLevelDataManager* levels = cDraskLevelDataManager::GetInstance();
    if (!levels) return;
    std::shared_ptr<LevelData> level = levels->GetLevel(mStartParams->mLevelName.c_str());
    if (!level) db::Log(db::GAME_ID, "cDraskSimulation -- level '%s' is not loaded", mStartParams->mLevelName.c_str());
    SetLevelData(std::move(level));
}

void cDraskSimulation::CreateComponents()
{
    PurgeComponents();
    AddComponent<TriggerManager>();
    AddComponent<AI::cStrategizer>();
    AddComponent<AI::cPathfinder>();
    AddComponent<cMovingPlatformComponent>();
    // Messages of actions and items go to the application that runs the game.
    AddComponent<cGameItemManager>()->SetMessagePoster([host = mHost](const sMessage& message) {
        host->PostAppMessage(message);
    });
    AddComponent<cCombatManager>();
    AddComponent<cFullScreenEffectManager>();
    AddComponent<cSplatManager>();
    AddComponent<cSimFXManager>();
    AddComponent<cGauntlet>();
    AddComponent<cEnemyGenerator>();
    AddComponent<cDraskGameMode>();
    AddComponent<cAreaEffectManager>();
}

void cDraskSimulation::Update(bool flag)
{
    cSimulation::Update(flag);
}

GameCamera* cDraskSimulation::CreateDefaultCamera(const CameraParameters& params) const
{
    return new GameCamera(params);
}

cGameItem* cDraskSimulation::CreateGameSpecificGameItem()
{
    return new cDraskGameItem(this, kNoGUID);
}

void cDraskSimulation::SetCharacterPlayerID(cGameItem* item, int playerID, bool primary)
{
    if (!item) return;
    item->SetPlayerID(playerID);
    if (playerID == -1) return;
    if (primary) {
        mPrimaryCharacterGUID = item->GetGUID();
        cPrimaryCharacterEvent event(this, mPrimaryCharacterGUID);
        if (mEventManager) mEventManager->AddEvent(event);
    } else {
        mSecondaryCharacterGUID = item->GetGUID();
    }
}

cGameItem* cDraskSimulation::GetCharacterByPlayerIndex(unsigned index) const
{
    if (index > 1 || !mGameItemManager) return nullptr;
    return mGameItemManager->GetGameItemByGUID(index == 0 ? mPrimaryCharacterGUID : mSecondaryCharacterGUID);
}

cGameItem* cDraskSimulation::GetCharacterByPlayerID(int playerID) const
{
    if (playerID == -1) return nullptr;
    for (unsigned index = 0; index < 2; ++index) {
        cGameItem* item = GetCharacterByPlayerIndex(index);
        if (item && item->GetPlayerID() == playerID) return item;
    }
    return nullptr;
}

unsigned cDraskSimulation::GetPlayerCount() const
{
    return unsigned(mPrimaryCharacterGUID != kNoGUID) + unsigned(mSecondaryCharacterGUID != kNoGUID);
}

std::vector<int> cDraskSimulation::GetStartingUsers() const
{
    std::vector<int> users;
    users.reserve(mStartParams->mPlayers.size());
    for (const auto& player : mStartParams->mPlayers) users.push_back(player.mControllerIndex);
    return users;
}

int cDraskSimulation::GetUserOfPlayer(int playerID) const
{
    const auto* player = mStartParams->FindPlayerByID(playerID);
    return player ? player->mControllerIndex : -1;
}

int cDraskSimulation::GetDifficulty() const
{
    return mStartParams->mDifficulty;
}

bool cDraskSimulation::GetValue(unsigned key, cVariant& value) const
{
    if (key == kGameOverKey) {
        value.SetBool(mSimResult.mGameOver);
        return true;
    }
    if (key == kIsMultiplayerKey) {
        value.SetBool(mStartParams->mPlayers.size() >= 2);
        return true;
    }
    if (key == kGameLostKey) {
        value.SetBool(mSimResult.mGameOver && mSimResult.mGameOverResult <= 0);
        return true;
    }
    return cSimulation::GetValue(key, value);
}

bool cDraskSimulation::SetValue(unsigned key, const cVariant& value)
{
    if (key == kGameOverKey) {
        const bool ok = value.GetType() == cVariant::TYPE_BOOL;
        if (ok) mSimResult.mGameOver = value.GetBool();
        mSimResult.mGameOverTime = mSimTime;
        return ok;
    }
    if (key == kGameOverResultKey) {
        const bool ok = value.GetType() == cVariant::TYPE_INTEGER;
        mSimResult.mGameOverResult = ok ? static_cast<eGameOverResult>(value.GetInteger()) : 0;
        mSimResult.mGameOverCheckpoint = mSpawnCheckpointName;
        return ok;
    }
    return cSimulation::SetValue(key, value);
}

void cDraskSimulation::OnReload()
{
    TakeLevelData();
    cSimulation::OnReload();
}

void cDraskSimulation::Serialize(Serializer& s)
{
    cSimulation::Serialize(s);
    s.PushMeta("cDraskSimulation");
    // The result: a restored game over must stay over, with its time and checkpoint.
    s.Serialize(mSimResult.mGameOver, "mGameOver");
    s.Serialize(mSimResult.mGameOverCheckpoint, "mGameOverCheckpoint");
    s.Serialize(mSimResult.mGameOverTime, "mGameOverTime");
    s.Serialize(mSimResult.mSubLevelTimes, "mSubLevelTimes");
    s.Serialize(mSimResult.mGameOverResult, "mGameOverResult");
    s.Serialize(mPrimaryCharacterGUID, "mPrimaryCharacterGUID");
    s.Serialize(mSecondaryCharacterGUID, "mSecondaryCharacterGUID");
    s.PopMeta();
}

}  // namespace Sim

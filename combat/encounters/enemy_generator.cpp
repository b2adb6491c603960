#include "combat/encounters/enemy_generator.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "combat/combat_interface.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "foundation/string_builder.h"
#include "level/level_data.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/sim_context.h"
#include "sim/simulation.h"
#include "stategraph/spawn_actions.h"
#include "stategraph/state_graph.h"
#include "stategraph/trigger_spawner.h"

namespace Sim {

namespace {

const uint32_t kSpawnDelayKey = Util::HashI("spawndelay");
constexpr float kStragglerSeconds = 10.0f;
constexpr float kNeverFought = 1.0e12f;
// paramsID, m_currentWaveIndex, m_activeTime, then the wave count; each saved
// wave is its index and four 4-byte counters.
constexpr size_t kSavedWaveBytes = 20;

int32_t ClampToInt32(int64_t value)
{
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool IsAlive(const cGameItem& item)
{
    const cItemCombat* combat = item.GetCombatInterface();
    return combat && !item.IsDead() && combat->GetHealthPercent() > 0.0f;
}

float TimeSinceHitOther(const cItemCombat& combat)
{
    const auto* full = dynamic_cast<const cCombatInterface*>(&combat);
    return full ? full->GetTimeSinceLastTimeHitOther() : kNeverFought;
}

// One action list of a wave; an absent key leaves the list empty.
bool LoadActionList(LuaObject& lua, const char* key, LevelResourceTracker* tracker, ActionContainer& out)
{
    if (!lua.PushTable(key)) return true;
    const bool ok = out.LoadLua(lua, tracker, false);
    lua.PopTable();
    return ok;
}

}  // namespace

// --- Parameters ---------------------------------------------------------------

float sEnemyGeneratorParams::WaveParams::GetSpawnDelay(unsigned index) const
{
    if (index < mSpawnActions.GetActionCount())
        if (const auto* spawn = dynamic_cast<const SpawnGameObjectAction*>(mSpawnActions.GetAction(index))) {
            const auto it = spawn->mVarBank.find(kSpawnDelayKey);
            if (it != spawn->mVarBank.end()) return it->second;
        }
    return index == 0 ? mInitialDelay : mSpawnDelay;
}

sEnemyGeneratorParams::sEnemyGeneratorParams() : mInitialState(Util::HashI("idle")) {}

sEnemyGeneratorParams::~sEnemyGeneratorParams() = default;

bool sEnemyGeneratorParams::LoadLua(LuaObject& lua, LevelResourceTracker* tracker)
{
    if (tracker) tracker->TrackLevelResource(*this);

    if (lua.PushTable("setbounds")) {
        mSetBounds = true;
        lua.GetVector2("min_bounds", mMinBounds.x, mMinBounds.y);
        lua.GetVector2("max_bounds", mMaxBounds.x, mMaxBounds.y);
        lua.PopTable();
    }
    uint32_t boundsTag = 0;
    if (LuaHelper::GetHashI(lua, "boundstag", boundsTag)) mBoundsTags.AddTag(boundsTag);
    if (lua.PushTable("multiplayer")) {
        mTeleportTime = 1.0f;
        LuaHelper::GetHashI(lua, "initialState", mInitialState);
        lua.GetVector2("teleport_pos", mTeleportPos.x, mTeleportPos.y);
        lua.PopTable();
    }

    bool ok = true;
    if (lua.PushTable("Waves")) {
        if (lua.PushIterator()) {
            do {
                if (lua.GetCurrentType() != LuaObject::TYPE_TABLE) {
                    db::Log(db::GAME_ID, "expected table while parsing Waves");
                    continue;
                }
                std::unique_ptr<WaveParams> wave = LoadWave(lua, tracker);
                if (!wave) {
                    ok = false;
                    break;
                }
                mWaves.push_back(std::move(wave));
            } while (lua.IterNext());
            lua.PopIterator();
        }
        lua.PopTable();
    }

    mWaveNumbers.clear();
    for (const auto& wave : mWaves) mWaveNumbers.push_back(wave->mWaveNum);
    std::sort(mWaveNumbers.begin(), mWaveNumbers.end());
    mWaveNumbers.erase(std::unique(mWaveNumbers.begin(), mWaveNumbers.end()), mWaveNumbers.end());
    return ok;
}

std::unique_ptr<sEnemyGeneratorParams::WaveParams> sEnemyGeneratorParams::LoadWave(LuaObject& lua,
                                                                                   LevelResourceTracker* tracker) const
{
    auto wave = std::make_unique<WaveParams>();
    LuaHelper::GetValue(lua, "spawntag", wave->mSpawnTag);
    LuaHelper::GetValue(lua, "wavenum", wave->mWaveNum);
    LuaHelper::GetValue(lua, "deathinterval", wave->mDeathInterval);
    LuaHelper::GetValue(lua, "maxenemies", wave->mMaxEnemies);
    LuaHelper::GetValue(lua, "initialdelay", wave->mInitialDelay);
    LuaHelper::GetValue(lua, "spawndelay", wave->mSpawnDelay);
    if (!LoadActionList(lua, "StartActions", tracker, wave->mStartActions) ||
        !LoadActionList(lua, "EndActions", tracker, wave->mEndActions) ||
        !LoadActionList(lua, "SpawnActions", tracker, wave->mSpawnActions))
        return nullptr;
    return wave;
}

int sEnemyGeneratorParams::FindWave(const WaveParams* wave) const
{
    for (size_t i = 0; i < mWaves.size(); ++i)
        if (mWaves[i].get() == wave) return int(i);
    return -1;
}

// --- Generator ----------------------------------------------------------------

cEnemyGenerator::cEnemyGenerator(cSimulation* simulation) : cSimComponent(simulation)
{
    mStateGraphs = StateGraph::cStateGraphManager::GetInstance();
    if (mStateGraphs) mStateGraphs->AddUnloadListener(this);
}

cEnemyGenerator::~cEnemyGenerator()
{
    // The manager may have gone first (it clears its instance when it does).
    if (mStateGraphs && StateGraph::cStateGraphManager::GetInstance() == mStateGraphs)
        mStateGraphs->RemoveUnloadListener(this);
}

void cEnemyGenerator::OnStateGraphUnloading(const StateGraph::cStateGraph& graph)
{
    // The parameters belong to one of the graph's actions and go with it.
    if (mParams && graph.mResources.Owns(mParams)) DeactivateGenerator();
}

void cEnemyGenerator::SetParams(const sEnemyGeneratorParams* params)
{
    ++mGeneration;
    if (mParams) DeactivateGenerator();
    mParams = params;
    if (!mParams) return;
    m_activeTime = 0.0f;
    m_currentWaveIndex = 0;
    if (mParams->mWaveNumbers.empty()) {
        DeactivateGenerator();
        return;
    }
    ActivateWaveNumber(0);
}

void cEnemyGenerator::ActivateGenerator()
{
    SetParams(mParams);
}

void cEnemyGenerator::ActivateWaveNumber(unsigned index)
{
    if (!mParams || index >= mParams->mWaveNumbers.size()) {
        DeactivateGenerator();
        return;
    }
    db::Log(db::GAME_ID, "cEnemyGenerator::ActivateWaveNumber -- activating wave #");
    m_currentWaveIndex = index;
    if (index == 0 && mParams->mSetBounds && mSimulation)
        mSimulation->SetBounds(mParams->mMinBounds, mParams->mMaxBounds);

    const sEnemyGeneratorParams* params = mParams;
    const int32_t number = params->mWaveNumbers[index];
    const uint32_t generation = mGeneration;
    for (const auto& wave : params->mWaves) {
        if (wave->mWaveNum != number) continue;
        ActiveWave active;
        active.mWave = wave.get();
        ActivateWave(active);
        // A start action may have stopped or restarted the encounter.
        if (generation != mGeneration) return;
        mActiveWaves.push_back(active);
    }
}

void cEnemyGenerator::ActivateWave(ActiveWave& wave)
{
    const WaveParams& params = *wave.mWave;
    if (mSimulation) params.mStartActions.Do(Context(*mSimulation));
    wave.mNumAlive = 0;
    wave.mNextSpawn = 0;
    wave.mSpawnTimer = params.GetSpawnDelay(0);
    wave.mSpawnsLeft = params.mMaxEnemies != 0 ? params.mMaxEnemies : int32_t(params.mSpawnActions.GetActionCount());
}

void cEnemyGenerator::DeactivateWave(ActiveWave& wave)
{
    if (mSimulation) wave.mWave->mEndActions.Do(Context(*mSimulation));
}

void cEnemyGenerator::DeactivateGenerator()
{
    ++mGeneration;
    const sEnemyGeneratorParams* params = mParams;
    mParams = nullptr;
    mActiveWaves.clear();
    if (!mSimulation) return;
    mSimulation->ResetBounds();
    if (params && !params->mSetBounds && !params->mBoundsTags.m_tags.empty())
        if (cTriggerSpawner* triggers = cTriggerSpawner::Find(mSimulation))
            triggers->RemoveTriggers(params->mBoundsTags);
}

void cEnemyGenerator::TeleportPlayers()
{
    cGameItemManager* items = mSimulation ? mSimulation->GetGameItemManager() : nullptr;
    if (!mParams || !items) return;
    // State changes run actions that may spawn or stop the encounter: work
    // from copies.
    const Vect2 position = mParams->mTeleportPos;
    const uint32_t state = mParams->mInitialState;
    std::vector<uint32_t> players;
    for (const cGameItem* item : items->GetHumanList()) players.push_back(item->GetGUID());
    for (uint32_t guid : players) {
        cGameItem* item = items->GetGameItemByGUID(guid);
        if (!item || mSimulation->IsPointInBounds(item->GetPosition())) continue;
        if (cItemPhysics* body = item->GetPhysicsObject()) {
            body->Teleport(position, false);
            if (body->SetOnGround(position)) body->SetInAir();
        }
        item->GoToState(state);
    }
}

void cEnemyGenerator::DoUpdate(float dt)
{
    if (!mParams) return;
    const uint32_t generation = mGeneration;
    m_activeTime += dt;
    const float teleportTime = mParams->mTeleportTime;
    if (teleportTime > 0.0f && teleportTime <= m_activeTime && teleportTime > m_activeTime - dt) {
        TeleportPlayers();
        if (generation != mGeneration) return;
    }

    // Each wave is updated on a copy: its actions may restart or stop the
    // encounter, which replaces the list.
    for (size_t i = 0; i < mActiveWaves.size();) {
        ActiveWave wave = mActiveWaves[i];
        const bool goesOn = UpdateWave(wave, dt);
        if (generation != mGeneration) return;
        if (goesOn) {
            mActiveWaves[i] = wave;
            ++i;
        } else {
            mActiveWaves.erase(mActiveWaves.begin() + ptrdiff_t(i));
        }
    }
    if (!mActiveWaves.empty()) return;
    m_currentWaveIndex += 1;
    ActivateWaveNumber(m_currentWaveIndex);
}

bool cEnemyGenerator::UpdateWave(ActiveWave& wave, float dt)
{
    const WaveParams& params = *wave.mWave;
    const uint32_t generation = mGeneration;
    cGameItemManager* items = mSimulation ? mSimulation->GetGameItemManager() : nullptr;
    wave.mNumAlive = items ? items->CountCharacterByTag(int(params.mSpawnTag)) : 0;

    const unsigned spawnCount = params.mSpawnActions.GetActionCount();
    if (wave.mNumAlive == 0 && wave.mNextSpawn >= spawnCount) {
        DeactivateWave(wave);
        return false;
    }

    if (wave.mSpawnsLeft > 0) {
        wave.mSpawnTimer -= dt;
        if (wave.mSpawnTimer <= 0.0f) {
            if (wave.mNextSpawn < spawnCount) {
                if (mSimulation) params.mSpawnActions.GetAction(wave.mNextSpawn)->Do(Context(*mSimulation));
                if (generation != mGeneration) return false;
                // The new enemy is not on the active list before the item
                // manager's next step; it counts from now, so that the same
                // step does not start a burst as if it were missing.
                ++wave.mNumAlive;
            }
            wave.mSpawnsLeft -= 1;
            wave.mNextSpawn += 1;
            wave.mSpawnTimer = params.GetSpawnDelay(wave.mNextSpawn);
        }
    }
    if (wave.mSpawnsLeft <= 0 &&
        int64_t(wave.mNumAlive) <= int64_t(params.mMaxEnemies) - int64_t(params.mDeathInterval)) {
        wave.mSpawnTimer = params.GetSpawnDelay(wave.mNextSpawn);
        wave.mSpawnsLeft = ClampToInt32(int64_t(params.mMaxEnemies) - int64_t(wave.mNumAlive));
    }

    RetireStragglers(params);
    return true;
}

void cEnemyGenerator::RetireStragglers(const WaveParams& wave)
{
    cGameItemManager* items = mSimulation ? mSimulation->GetGameItemManager() : nullptr;
    if (!items) return;
    std::vector<cGameItem*> tagged;
    items->GetCharactersBySpawnTag(wave.mSpawnTag, tagged);
    for (cGameItem* item : tagged) {
        const cItemPhysics* body = item->GetPhysicsObject();
        const cItemCombat* combat = item->GetCombatInterface();
        if (!body || !combat || body->InBounds(0.0f) || !IsAlive(*item)) continue;
        if (combat->GetTimeSinceLastTimeAttacked() > kStragglerSeconds &&
            TimeSinceHitOther(*combat) > kStragglerSeconds && body->mOutOfBoundsTime > kStragglerSeconds)
            items->Retire(item->GetGUID());
    }
}

void cEnemyGenerator::GetDebugString(cStringBuilder& out) const
{
    if (!mParams) return;
    // Counters restored from a save may be anything: summed wide.
    long long alive = 0;
    for (const ActiveWave& wave : mActiveWaves) alive += wave.mNumAlive;
    const int number = m_currentWaveIndex < mParams->mWaveNumbers.size() ? mParams->mWaveNumbers[m_currentWaveIndex]
                                                                         : int(m_currentWaveIndex);
    out << "Wave #" << number << " [" << std::to_string(alive) << "], " << m_activeTime << " sec.\n";
}

// --- Persistence ----------------------------------------------------------------

const sEnemyGeneratorParams* cEnemyGenerator::FindParams(int32_t id) const
{
    if (!mSimulation) return nullptr;
    const auto& level = mSimulation->GetLevelData();
    if (!level) return nullptr;
    return dynamic_cast<const sEnemyGeneratorParams*>(level->GetResourceTracker().FindLevelResource(id));
}

void cEnemyGenerator::Serialize(Serializer& s)
{
    s.PushMeta("cEnemyGenerator");
    // Parameters without a level id cannot be found again: they save as idle.
    int32_t paramsID = mParams ? mParams->mResourceID : -1;
    uint32_t waveIndex = m_currentWaveIndex;
    float activeTime = m_activeTime;
    s.Serialize(paramsID, "paramsID");
    s.Serialize(waveIndex, "m_currentWaveIndex");
    s.Serialize(activeTime, "m_activeTime");

    uint32_t count = paramsID == -1 ? 0 : uint32_t(mActiveWaves.size());
    s.Serialize(count, "count");
    if (!s.IsReading()) {
        s.PushMeta("mActiveWaves");
        for (uint32_t i = 0; i < count; ++i) {
            ActiveWave& wave = mActiveWaves[i];
            char name[10];
            std::snprintf(name, sizeof(name), "_%04d", int(i));
            s.PushMeta(name);
            uint32_t index = uint32_t(mParams->FindWave(wave.mWave));
            s.Serialize(index, "mWave");
            s.Serialize(wave.mNumAlive, "mNumAlive");
            s.Serialize(wave.mNextSpawn, "mNextSpawn");
            s.Serialize(wave.mSpawnTimer, "mSpawnTimer");
            s.Serialize(wave.mSpawnsLeft, "mSpawnsLeft");
            s.PopMeta();
        }
        s.PopMeta();
        s.PopMeta();
        return;
    }

    // Reading: everything is checked before the generator takes any of it.
    BinaryReaderChecked& in = s.GetReader();
    ++mGeneration;
    mParams = nullptr;
    mActiveWaves.clear();
    m_currentWaveIndex = 0;
    m_activeTime = 0.0f;

    std::vector<std::pair<uint32_t, ActiveWave>> waves;
    if (!s.Failed() && in.CheckCount(count, kSavedWaveBytes)) {
        waves.reserve(count);
        for (uint32_t i = 0; i < count && !s.Failed(); ++i) {
            std::pair<uint32_t, ActiveWave> saved;
            s.Serialize(saved.first);
            s.Serialize(saved.second.mNumAlive);
            s.Serialize(saved.second.mNextSpawn);
            s.Serialize(saved.second.mSpawnTimer);
            s.Serialize(saved.second.mSpawnsLeft);
            waves.push_back(saved);
        }
    }
    s.PopMeta();
    if (s.Failed()) {
        db::Log(db::GAME_ID, "cEnemyGenerator::Serialize -- the saved enemy waves are cut short");
        return;
    }

    const sEnemyGeneratorParams* params = nullptr;
    if (paramsID != -1) {
        params = FindParams(paramsID);
        if (!params) {
            db::Log(db::GAME_ID, "cEnemyGenerator::Serialize -- no enemy waves with resource id %d", int(paramsID));
            in.Fail();
            return;
        }
        if (waveIndex >= params->mWaveNumbers.size()) {
            db::Log(db::GAME_ID, "cEnemyGenerator::Serialize -- wave index %u of %u", unsigned(waveIndex),
                    unsigned(params->mWaveNumbers.size()));
            in.Fail();
            return;
        }
    } else if (!waves.empty()) {
        db::Log(db::GAME_ID, "cEnemyGenerator::Serialize -- %u running waves without parameters", unsigned(count));
        in.Fail();
        return;
    }

    std::vector<ActiveWave> active;
    active.reserve(waves.size());
    for (auto& [index, wave] : waves) {
        if (index >= params->mWaves.size() || params->mWaves[index]->mWaveNum != params->mWaveNumbers[waveIndex]) {
            db::Log(db::GAME_ID, "cEnemyGenerator::Serialize -- wave %u is not one of wave index %u", unsigned(index),
                    unsigned(waveIndex));
            in.Fail();
            return;
        }
        wave.mWave = params->mWaves[index].get();
        active.push_back(wave);
    }

    mParams = params;
    m_currentWaveIndex = waveIndex;
    m_activeTime = activeTime;
    mActiveWaves = std::move(active);
}

}  // namespace Sim

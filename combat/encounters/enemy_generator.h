#pragma once

// Enemy waves: an encounter run as a sequence of wave numbers. Every wave of
// the current number runs its start actions, spawns its enemies one spawn
// action at a time while keeping a number of them alive, and runs its end
// actions once it is spent and its enemies are dead; then the next number
// starts. Optionally the play area is locked while the encounter lasts.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/maths.h"
#include "foundation/value_store.h"
#include "level/level_resource.h"
#include "sim/sim_component.h"
#include "stategraph/action_container.h"
#include "stategraph/state_graph_manager.h"

class LuaObject;
class cStringBuilder;

namespace Sim {

// The Lua description of an encounter; a level resource, so that a saved
// generator can name it by id.
struct sEnemyGeneratorParams : public LevelResource {
    struct WaveParams {
        uint32_t mSpawnTag = 0;  // spawn tag of this wave's enemies
        int32_t mWaveNum = 0;
        int32_t mDeathInterval = 1;
        int32_t mMaxEnemies = 1;  // 0: spawn everything
        float mInitialDelay = 0.0f;
        float mSpawnDelay = 0.0f;
        ActionContainer mStartActions;
        ActionContainer mEndActions;
        ActionContainer mSpawnActions;

        // Seconds before the spawn of the given index: a spawn action's own
        // "spawndelay" from its VarBank, else the wave's delays.
        float GetSpawnDelay(unsigned index) const;
    };

    sEnemyGeneratorParams();
    ~sEnemyGeneratorParams() override;
    sEnemyGeneratorParams(const sEnemyGeneratorParams&) = delete;
    sEnemyGeneratorParams& operator=(const sEnemyGeneratorParams&) = delete;

    // Registers with the tracker, then reads the table at the cursor. False
    // when a wave's action list failed; what was read before it stays.
    bool LoadLua(LuaObject& lua, LevelResourceTracker* tracker);
    // One wave table; null when one of its action lists failed.
    std::unique_ptr<WaveParams> LoadWave(LuaObject& lua, LevelResourceTracker* tracker) const;

    // The position of a wave in mWaves; -1 when it is not one of them.
    int FindWave(const WaveParams* wave) const;

    bool mSetBounds = false;
    Vect2 mMinBounds;
    Vect2 mMaxBounds;
    TagSet mBoundsTags;
    float mTeleportTime = 0.0f;  // 0: players are never teleported
    uint32_t mInitialState;
    Vect2 mTeleportPos;
    std::vector<std::unique_ptr<WaveParams>> mWaves;  // load order
    std::vector<int32_t> mWaveNumbers;                // distinct, ascending
};

class cEnemyGenerator : public cSimComponent, public StateGraph::cStateGraphUnloadListener {
public:
    static constexpr uint32_t mComponentID = ComponentID::kEnemyGenerator;
    using WaveParams = sEnemyGeneratorParams::WaveParams;

    struct ActiveWave {
        const WaveParams* mWave = nullptr;
        int32_t mNumAlive = 0;
        uint32_t mNextSpawn = 0;
        float mSpawnTimer = 0.0f;
        int32_t mSpawnsLeft = 0;
    };

    explicit cEnemyGenerator(cSimulation* simulation);
    ~cEnemyGenerator() override;

    void GetDebugString(cStringBuilder& out) const override;
    uint32_t GetHashName() const override { return mComponentID; }
    void Serialize(Serializer& s) override;
    // An encounter started by a graph's action ends with that graph.
    void OnStateGraphUnloading(const StateGraph::cStateGraph& graph) override;

    // Stops a running encounter, then starts the new one at its first wave
    // number; null only stops. The parameters must outlive their use here.
    void SetParams(const sEnemyGeneratorParams* params);
    void ActivateGenerator();
    // Starts the waves of a wave index; past the last index the encounter ends.
    void ActivateWaveNumber(unsigned index);
    // Unlocks the area and goes idle; end actions of running waves do not run.
    void DeactivateGenerator();
    // Brings the human players outside the bounds to the encounter.
    void TeleportPlayers();

    const sEnemyGeneratorParams* GetParams() const { return mParams; }
    unsigned GetCurrentWaveIndex() const { return m_currentWaveIndex; }
    float GetActiveTime() const { return m_activeTime; }
    const std::vector<ActiveWave>& GetActiveWaves() const { return mActiveWaves; }

protected:
    void DoUpdate(float dt) override;
    void DoPreUpdate() override {}

private:
    void ActivateWave(ActiveWave& wave);
    void DeactivateWave(ActiveWave& wave);
    // False when the wave has finished (or the encounter changed under it).
    bool UpdateWave(ActiveWave& wave, float dt);
    void RetireStragglers(const WaveParams& wave);
    const sEnemyGeneratorParams* FindParams(int32_t id) const;

    const sEnemyGeneratorParams* mParams = nullptr;
    uint32_t m_currentWaveIndex = 0;
    std::vector<ActiveWave> mActiveWaves;
    float m_activeTime = 0.0f;
    // Changes whenever the encounter starts or stops, so that a walk over the
    // waves notices when the actions it ran did either.
    uint32_t mGeneration = 0;
    StateGraph::cStateGraphManager* mStateGraphs = nullptr;  // the one listened to
};

}  // namespace Sim

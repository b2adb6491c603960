// Restores the enemy generator from arbitrary bytes in a small simulation
// whose level holds two encounters and one resource that is not an
// encounter. A failed read leaves the generator idle; a clean one saves to
// bytes that restore completely and save the same. Whatever was restored must
// step through its waves, describe itself, save and stop without harm.
#include <cstdint>
#include <memory>
#include <vector>

#include "combat/encounters/enemy_generator.h"
#include "foundation/string_builder.h"
#include "fuzz/restore_round_trip.h"
#include "level/level_data.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/simulation.h"

namespace {

using restorefuzz::Check;
using WaveParams = Sim::sEnemyGeneratorParams::WaveParams;

// Counts its runs; stands in for spawns and the start and end actions.
class CountingAction : public Sim::SimAction {
public:
    void Do(const Sim::Context&) const override { ++mRuns; }
    mutable unsigned mRuns = 0;
};

class Simulation : public Sim::cSimulation {
public:
    Simulation() : cSimulation(nullptr) {}
    ~Simulation() override { PurgeComponents(); }
    GameCamera* CreateDefaultCamera(const CameraParameters&) const override { return nullptr; }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return nullptr; }
    void CreateComponents() override
    {
        PurgeComponents();
        AddComponent<Sim::cGameItemManager>();
        AddComponent<Sim::cEnemyGenerator>();
    }
    void SetCharacterPlayerID(Sim::cGameItem*, int, bool) override {}
    Sim::cGameItem* GetCharacterByPlayerID(int) const override { return nullptr; }
    Sim::cGameItem* GetCharacterByPlayerIndex(unsigned) const override { return nullptr; }
    unsigned GetPlayerCount() const override { return 0; }
    using cSimulation::SetLevelData;
};

std::unique_ptr<WaveParams> Wave(int32_t number, int32_t maxEnemies, unsigned spawns)
{
    auto wave = std::make_unique<WaveParams>();
    wave->mWaveNum = number;
    wave->mMaxEnemies = maxEnemies;
    wave->mSpawnDelay = 0.1f;
    wave->mStartActions.AddAction(new CountingAction());
    wave->mEndActions.AddAction(new CountingAction());
    for (unsigned i = 0; i < spawns; ++i) wave->mSpawnActions.AddAction(new CountingAction());
    return wave;
}

// The level's resources, numbered 1 (two numbers of waves), 2 (not an
// encounter) and 3 (one wave); built once and shared by every input.
struct World {
    World()
    {
        first.mWaves.push_back(Wave(1, 2, 3));
        first.mWaves.push_back(Wave(4, 0, 2));
        first.mWaves.push_back(Wave(1, 1, 0));
        first.mWaveNumbers = {1, 4};
        first.mSetBounds = true;
        first.mMaxBounds = Vect2(640, 480);
        second.mWaves.push_back(Wave(0, 1, 1));
        second.mWaveNumbers = {0};
        second.mTeleportTime = 1.0f;
        level->mWidth = 16;
        level->mHeight = 8;
        level->GetResourceTracker().TrackLevelResource(first);
        level->GetResourceTracker().TrackLevelResource(other);
        level->GetResourceTracker().TrackLevelResource(second);
    }
    Sim::sEnemyGeneratorParams first;
    Sim::LevelResource other;
    Sim::sEnemyGeneratorParams second;
    std::shared_ptr<Sim::LevelData> level = std::make_shared<Sim::LevelData>();
};

Sim::cEnemyGenerator& FreshGenerator(Simulation& sim)
{
    sim.Reset();
    return *sim.GetComponent<Sim::cEnemyGenerator>();
}

bool Restore(Sim::cEnemyGenerator& generator, const std::vector<char>& bytes, bool whole)
{
    BinaryReaderChecked in(bytes);
    Serializer reader(in);
    generator.Serialize(reader);
    if (reader.Failed()) return false;
    Check(!whole || reader.GetReader().BytesLeft() == 0);
    return true;
}

void Touch(Simulation& sim, Sim::cEnemyGenerator& generator)
{
    cStringBuilder text(128);
    for (int step = 0; step < 90; ++step) {
        generator.GetDebugString(text);
        sim.Update(true);
        // Nothing is ever alive here: every wave ends as soon as it is spent.
        for (const auto& wave : generator.GetActiveWaves()) Check(wave.mWave != nullptr);
    }
    restorefuzz::Save(generator);
    generator.SetParams(nullptr);
    Check(generator.GetParams() == nullptr && generator.GetActiveWaves().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    static Simulation sim;
    sim.SetLevelData(world.level);

    const std::vector<char> block(data, data + size);
    Sim::cEnemyGenerator& generator = FreshGenerator(sim);
    if (!Restore(generator, block, false)) {
        Check(generator.GetParams() == nullptr && generator.GetActiveWaves().empty());
        Touch(sim, generator);
        return 0;
    }
    const std::vector<char> once = restorefuzz::Save(generator);
    Sim::cEnemyGenerator& second = FreshGenerator(sim);
    Check(Restore(second, once, true));
    Check(restorefuzz::Save(second) == once);
    Touch(sim, second);
    return 0;
}

// One step of 1,000 effects: their update, their save into a packet and a
// deep copy of that packet, against the floor of copying 1,000 effect
// objects into a vector. The step should stay within three times the floor.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "foundation/hash.h"
#include "fx/fx_group_nodes.h"
#include "fx/fx_manager.h"
#include "presentation/camera_view.h"
#include "presentation/replay_packet.h"
#include "sim/game_item_manager.h"
#include "sim/simulation.h"
#include "sim_presentation/sim_fx_manager.h"

namespace {

constexpr int kEffects = 1000;

class BenchSimulation : public Sim::cSimulation {
public:
    BenchSimulation() : cSimulation(nullptr) {}
    ~BenchSimulation() override { PurgeComponents(); }

    GameCamera* CreateDefaultCamera(const CameraParameters&) const override { return nullptr; }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return nullptr; }
    void CreateComponents() override {}
    void SetCharacterPlayerID(Sim::cGameItem*, int, bool) override {}
    Sim::cGameItem* GetCharacterByPlayerID(int) const override { return nullptr; }
    Sim::cGameItem* GetCharacterByPlayerIndex(unsigned) const override { return nullptr; }
    unsigned GetPlayerCount() const override { return 1; }

    template <class T>
    T* Add()
    {
        return AddComponent<T>();
    }
};

// A real FX manager with one effect, "spark", that lives until removed.
class Effects {
public:
    Effects()
    {
        auto data = std::make_unique<FX::FXObjectData>("spark");
        auto root = std::make_unique<FX::FXRootNode>();
        root->mLifeMode = FX::FXNode::kLoop;
        root->mDuration = 1.0f;
        data->SetRoot(std::move(root));
        mManager.AddFX(Util::HashI("spark"), std::move(data));
        FX::FXManager::s_instance = &mManager;
    }
    ~Effects() { FX::FXManager::s_instance = nullptr; }

private:
    FX::FXManager mManager;
};

FX::FXObject Sample(int i)
{
    FX::FXObject fx;
    fx.m_FXID = 1u + unsigned(i);
    fx.m_spawnParams.m_xform(0, 3) = float(i % 40) * 30.0f;
    fx.m_spawnParams.m_xform(1, 3) = float(i / 40) * 28.0f;
    return fx;
}

void BM_CopyEffectObjects(benchmark::State& state)
{
    std::vector<FX::FXObject> source;
    for (int i = 0; i < kEffects; ++i) source.push_back(Sample(i));
    for (auto _ : state) {
        std::vector<FX::FXObject> copy;
        copy.reserve(source.size());
        for (const FX::FXObject& fx : source) copy.push_back(fx);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyEffectObjects);

void BM_EffectsStepSaveAndCopy(benchmark::State& state)
{
    BenchSimulation sim;
    Sim::cSimFXManager* manager = sim.Add<Sim::cSimFXManager>();
    sim.Add<Sim::cGameItemManager>();
    Effects effects;
    for (int i = 0; i < kEffects; ++i)
        manager->SpawnFX(Util::HashI("spark"), Sample(i).m_spawnParams, Sim::LAYERING_MG, TagSet());
    const CameraView view(Vect2(0.0f, 0.0f), Vect2(1280.0f, 720.0f));
    Replay::sReplayPacket packet;
    for (auto _ : state) {
        packet.Clear();
        manager->Update(1.0f / 60.0f);
        manager->SaveToPacket(packet, view);
        Replay::sReplayPacket copy(packet);
        benchmark::DoNotOptimize(copy.mRenderables.data());
    }
    state.counters["written"] = double(packet.mRenderables.size());
}
BENCHMARK(BM_EffectsStepSaveAndCopy);

// The save alone (clearing the packet and filling it), without the update and
// the deep copy: one copy of every effect into a packet of its own.
void BM_EffectsSaveOnly(benchmark::State& state)
{
    BenchSimulation sim;
    Sim::cSimFXManager* manager = sim.Add<Sim::cSimFXManager>();
    sim.Add<Sim::cGameItemManager>();
    Effects effects;
    for (int i = 0; i < kEffects; ++i)
        manager->SpawnFX(Util::HashI("spark"), Sample(i).m_spawnParams, Sim::LAYERING_MG, TagSet());
    const CameraView view(Vect2(0.0f, 0.0f), Vect2(1280.0f, 720.0f));
    Replay::sReplayPacket packet;
    for (auto _ : state) {
        packet.Clear();
        manager->SaveToPacket(packet, view);
        benchmark::DoNotOptimize(packet.mRenderables.data());
    }
    state.counters["written"] = double(packet.mRenderables.size());
}
BENCHMARK(BM_EffectsSaveOnly);

}  // namespace

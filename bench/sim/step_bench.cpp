// Steps a world of 500 components for 600 steps; the steps counter reports
// the time per step, which must leave nearly all of a 16.7 ms frame free.

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>

#include "sim/simulation.h"

namespace {

constexpr int kComponentCount = 500;
constexpr int kStepsPerRun = 600;

// Light per-step work: a few draws from the generator and a moving point.
template <int Index>
class Mover : public Sim::cSimComponent {
public:
    static constexpr uint32_t mComponentID = Util::HashI("benchmover") + Index;

    explicit Mover(Sim::cSimulation* sim) : cSimComponent(sim) {}
    uint32_t GetHashName() const override { return mComponentID; }
    int GetUpdateOrder() const override { return Index % 7 - 3; }
    void Serialize(Serializer& s) override
    {
        s.Serialize(mPosition, "mPosition");
        s.Serialize(mVelocity, "mVelocity");
    }

protected:
    void DoUpdate(float dt) override
    {
        cDeterministicRand& rng = mSimulation->GetRng();
        mVelocity += Vect2(rng.GetSingle(-1.0f, 1.0f), rng.GetSingle(-1.0f, 1.0f));
        mPosition += mVelocity * dt;
        if (!mSimulation->IsPointInBounds(mPosition)) mSimulation->IncCounter(mComponentID);
    }

private:
    Vect2 mPosition;
    Vect2 mVelocity;
};

class BenchSimulation : public Sim::cSimulation {
public:
    BenchSimulation() : cSimulation(nullptr) {}
    ~BenchSimulation() override { PurgeComponents(); }

    GameCamera* CreateDefaultCamera(const CameraParameters&) const override { return nullptr; }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return nullptr; }
    void CreateComponents() override
    {
        PurgeComponents();
        AddAll(std::make_integer_sequence<int, kComponentCount>());
    }
    void SetCharacterPlayerID(Sim::cGameItem*, int, bool) override {}
    Sim::cGameItem* GetCharacterByPlayerID(int) const override { return nullptr; }
    Sim::cGameItem* GetCharacterByPlayerIndex(unsigned) const override { return nullptr; }
    unsigned GetPlayerCount() const override { return 0; }

private:
    template <int... I>
    void AddAll(std::integer_sequence<int, I...>)
    {
        (AddComponent<Mover<I>>(), ...);
    }
};

void BM_Step500Components(benchmark::State& state)
{
    BenchSimulation sim;
    sim.Reset();
    sim.SetBounds(Vect2(-50.0f, -50.0f), Vect2(50.0f, 50.0f));
    if (sim.GetComponentCount() != size_t(kComponentCount)) state.SkipWithError("components missing");
    for (auto _ : state) {
        for (int step = 0; step < kStepsPerRun; ++step) sim.Update(false);
        benchmark::DoNotOptimize(sim.GetRng().GetSeed());
    }
    // Seconds per step.
    state.counters["step"] = benchmark::Counter(double(state.iterations()) * kStepsPerRun,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Step500Components)->Unit(benchmark::kMillisecond);

void BM_SaveWorld(benchmark::State& state)
{
    BenchSimulation sim;
    sim.Reset();
    std::vector<char> bytes;
    for (auto _ : state) {
        bytes.clear();
        Serializer writer(bytes, nullptr);
        sim.Serialize(writer);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_SaveWorld)->Unit(benchmark::kMicrosecond);

}  // namespace

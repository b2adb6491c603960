// One camera manager step over a stack of a game, a positional, a follow and
// a 64-node rail camera with two players, against four separate
// Camera::Update calls on the same kinds. The manager step (which also
// blends and keeps the view inside the level) should stay within twice that.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "level/level_data.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim_presentation/camera_kinds.h"
#include "sim_presentation/camera_manager.h"
#include "sim_presentation/rail_camera.h"
#include "sim/simulation.h"
#include "stategraph/camera_events.h"
#include "bench/sim/bench_physics.h"

namespace {

constexpr int kRailNodes = 64;
constexpr float kStep = 1.0f / 60.0f;

using Physics = Bench::StillPhysics;

class Item : public Sim::cGameItem {
public:
    Item(Sim::cSimulation* sim, uint32_t guid, Vect2 position) : cGameItem(sim, guid)
    {
        SetPhysicsObject(AddComponent(std::make_unique<Physics>(this)));
        GetPhysicsObject()->SetPosition(position);
        mActivated = true;
    }

protected:
    void CreateComponents() override {}
};

class Simulation : public Sim::cSimulation {
public:
    Simulation() : cSimulation(nullptr)
    {
        auto level = std::make_shared<Sim::LevelData>();
        level->mWidth = 200;
        level->mHeight = 50;
        SetLevelData(level);
        Reset();
        for (uint32_t i = 0; i < 2; ++i) {
            auto item = std::make_unique<Item>(this, i + 1, Vect2(2000.0f + 300.0f * float(i), 1500.0f));
            item->SetControllerID(Sim::eControllerID(i));
            mPlayers.push_back(GetGameItemManager()->AdoptGameItem(std::move(item)));
        }
    }
    ~Simulation() override { PurgeComponents(); }

    GameCamera* CreateDefaultCamera(const CameraParameters& p) const override { return new GameCamera(p); }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return nullptr; }
    void CreateComponents() override
    {
        PurgeComponents();
        AddComponent<Sim::cGameItemManager>();
    }
    void SetCharacterPlayerID(Sim::cGameItem*, int, bool) override {}
    Sim::cGameItem* GetCharacterByPlayerID(int id) const override { return GetCharacterByPlayerIndex(unsigned(id)); }
    Sim::cGameItem* GetCharacterByPlayerIndex(unsigned index) const override
    {
        return index < mPlayers.size() ? mPlayers[index] : nullptr;
    }
    unsigned GetPlayerCount() const override { return unsigned(mPlayers.size()); }

    // Players walk back and forth so that the cameras keep moving.
    void Move(int step)
    {
        const float x = 300.0f * std::sin(float(step) * 0.01f);
        mPlayers[0]->GetPhysicsObject()->SetPosition(Vect2(2000.0f + x, mPlayers[0]->GetPhysicsObject()->mPosition.y));
        mPlayers[1]->GetPhysicsObject()->SetPosition(Vect2(2300.0f + x, mPlayers[1]->GetPhysicsObject()->mPosition.y));
    }

    std::vector<Sim::cGameItem*> mPlayers;
};

std::vector<RailCamera::RailNode> Rail()
{
    std::vector<RailCamera::RailNode> nodes(kRailNodes);
    for (int i = 0; i < kRailNodes; ++i) {
        nodes[i].mPosition = Vect2(100.0f * float(i), 1500.0f + 50.0f * std::sin(float(i)));
        nodes[i].mPushOffset = Vect2(80.0f, 0.0f);
    }
    return nodes;
}

void BM_FourCameraUpdates(benchmark::State& state)
{
    Simulation sim;
    GameCamera game{CameraParameters()};
    PositionalCamera positional(game, Vect2(3000, 1500), 0.8f, false);
    FollowCamera follow(game, 0.9f, 1);
    RailCamera rail(game, Rail());
    Camera* cameras[4] = {&game, &positional, &follow, &rail};
    int step = 0;
    for (auto _ : state) {
        sim.Move(step++);
        for (Camera* camera : cameras) camera->Update(&sim, kStep);
        benchmark::DoNotOptimize(rail.GetCameraView());
    }
}
BENCHMARK(BM_FourCameraUpdates);

void BM_ManagerStep(benchmark::State& state)
{
    Simulation sim;
    CameraManager manager(&sim);
    Sim::cPositionalCameraEvent positional(&sim);
    positional.mCameraPosition = Vect2(3000, 1500);
    positional.mZoom = 0.8f;
    sim.GetEventManager()->AddEvent(positional);
    Sim::cFollowCameraEvent follow(&sim);
    follow.mTargetGUID = 1;
    follow.mZoom = 0.9f;
    sim.GetEventManager()->AddEvent(follow);
    Sim::cRailCameraEvent rail(&sim);
    const std::vector<RailCameraNode> nodes = Rail();
    rail.mNodes = &nodes;
    rail.mEase = CameraEase(1000.0f, CameraEase::Custom, CameraEase::Linear);  // blending throughout
    sim.GetEventManager()->AddEvent(rail);
    int step = 0;
    for (auto _ : state) {
        sim.Move(step++);
        manager.Update(kStep);
        benchmark::DoNotOptimize(manager.GetCameraView());
    }
}
BENCHMARK(BM_ManagerStep);

}  // namespace

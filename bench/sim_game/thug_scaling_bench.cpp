// The sample level with a crowd of thugs dropped around the player: the
// steps of 200 thugs against the steps of 100, in one run. Goal: at most
// 2.2 times as long, so a crowd costs about what its members do and not
// what every pair of them does.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app_messages/messages.h"
#include "bench/support/goal.h"
#include "foundation/hash.h"
#include "sim/game_item_manager.h"
#include "sim/game_item_services.h"
#include "sim_game/drask_simulation.h"
#include "sim_game/local_game.h"
#include "tools/probes/probe_process.h"
#include "tools/probes/sample_game_probe.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kSettleSteps = 120;  // the level's start and its own thug
constexpr int kTimedSteps = 120;
constexpr int kRuns = 5;
constexpr double kGoal = 2.2;

// Seconds of kTimedSteps steps with `thugs` extra thugs: each step's
// quickest time over a few runs, summed. Every run plays the same steps, so
// a step slowed by the machine's other load in one run is timed again in the
// next; a step is far shorter than the pauses of a loaded machine. Negative
// when the level or the thugs could not be had. `active` is the number of
// items stepped at the end.
double TimeCrowd(int thugs, int& active)
{
    std::vector<double> best(kTimedSteps, 1e30);
    for (int run = 0; run < kRuns; ++run) {
        sDraskSimStartParams params;
        params.mLevelName = "sample";
        params.AddPlayer("Drask", 1, 0, 0);
        Probe::HeadlessHost<> host(nullptr);
        Sim::LocalGame game(params, &host);
        game.PostMessage(sMessage(MSG_InGameScreenReady));
        for (int step = 0; step < kSettleSteps; ++step) game.Update(kDt, nullptr);
        Sim::cSimulation* sim = game.GetSimulation();
        Sim::cGameItemManager* items = sim ? sim->GetGameItemManager() : nullptr;
        if (!items || items->GetHumanList().empty()) return -1.0;
        const Vect2 player = items->GetHumanList().front()->GetPosition();
        for (int i = 0; i < thugs; ++i) {
            Sim::cGameItem* thug = items->AddGameItem("thug");
            if (!thug || !thug->GetPhysicsObject()) return -1.0;
            // Spread along the ground around the player, dropped from a little above it.
            thug->GetPhysicsObject()->Teleport(Vect2(player.x + 64.0f + float(i % 40) * 16.0f, player.y + 40.0f),
                                               false);
            // As a spawn puts it in the game: into its first state, then told
            // it has spawned. Without a state its graph does nothing but log.
            thug->GoToState(Util::HashI("idle"));
            if (Sim::cItemStateGraph* graph = thug->GetStateGraph()) graph->ProcessEvent(Util::HashI("OnSpawn"));
        }
        using Clock = std::chrono::steady_clock;
        for (int step = 0; step < kTimedSteps; ++step) {
            const Clock::time_point t0 = Clock::now();
            game.Update(kDt, nullptr);
            best[size_t(step)] = std::min(best[size_t(step)], std::chrono::duration<double>(Clock::now() - t0).count());
        }
        active = items->GetNumActive();
    }
    double total = 0.0;
    for (const double seconds : best) total += seconds;
    return total;
}

void BM_TwoHundredThugsAgainstOneHundred(benchmark::State& state)
{
    double ratio = 0.0, hundred = 0.0, twoHundred = 0.0;
    int activeHundred = 0, activeTwoHundred = 0;
    bool ok = true;
    for (auto _ : state) {
        const int result = Probe::RunInProbeProcess("thug_scaling_bench", [&] {
            return Probe::WithGameServices(DRASK_SOURCE_DIR, [&] {
                return Probe::WithSampleLevel(DRASK_SOURCE_DIR, [&] {
                    hundred = TimeCrowd(100, activeHundred);
                    twoHundred = TimeCrowd(200, activeTwoHundred);
                    return hundred > 0.0 && twoHundred > 0.0 ? 0 : 2;
                });
            });
        });
        ok = ok && result == 0;
        if (ok) ratio = twoHundred / hundred;
    }
    state.counters["ms_per_step_100"] = hundred * 1000.0 / kTimedSteps;
    state.counters["ms_per_step_200"] = twoHundred * 1000.0 / kTimedSteps;
    state.counters["ratio"] = ratio;
    std::printf("200 thugs: %.3f ms a step (%d items active), 100 thugs: %.3f ms (%d), ratio %.2f (goal %.1f)\n",
                twoHundred * 1000.0 / kTimedSteps, activeTwoHundred, hundred * 1000.0 / kTimedSteps, activeHundred,
                ratio, kGoal);
    if (!ok)
        state.SkipWithError("the sample level or its thugs could not be had");
    else
        bench::JudgeGoal(state, ratio <= kGoal, "200 thugs cost " + std::to_string(ratio) + "x 100 thugs, goal 2.2x");
}
BENCHMARK(BM_TwoHundredThugsAgainstOneHundred)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Runs the shipped sample level headless, as the game does, with a player who
// stands at the start, twice. The thug the level drops on the upper ground
// must think its own way there: its brain exists, its locomotor is given a
// path, it comes down the step at x 1,536, and it punches once the player is
// in reach. Prints the steps of each and the state CRC after the last step;
// exits 0 when all happened and both runs end with the same CRC.
//
//   ai_probe <source root>

#include <cmath>
#include <cstdio>
#include <string>

#include "ai/brain.h"
#include "ai/locomotor.h"
#include "ai/path.h"
#include "app_messages/messages.h"
#include "foundation/hash.h"
#include "sim/game_item_manager.h"
#include "sim/game_item_services.h"
#include "sim_game/drask_simulation.h"
#include "sim_game/local_game.h"
#include "tools/probes/probe_process.h"
#include "tools/probes/sample_game_probe.h"

namespace {

constexpr int kSteps = 1800;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kStepX = 1536.0f;  // the foot of the step between the two grounds
constexpr float kReach = 240.0f;

struct sRun {
    int brain = -1, path = -1, stepDown = -1, punch = -1;
    uint32_t crc = 0;
};

sRun PlayOnce()
{
    sRun run;
    sDraskSimStartParams params;
    params.mLevelName = "sample";
    params.AddPlayer("Drask", 1, 0, 0);
    Probe::HeadlessHost<> host(nullptr);
    Sim::LocalGame game(params, &host);
    game.PostMessage(sMessage(MSG_InGameScreenReady));
    for (int step = 1; step <= kSteps; ++step) {
        game.Update(kDt, nullptr);
        Sim::cSimulation* sim = game.GetSimulation();
        const Sim::cGameItemManager* items = sim ? sim->GetGameItemManager() : nullptr;
        Sim::cGameItem* thug = items ? Probe::FindByType(*items, "thug") : nullptr;
        const Sim::cGameItem* player =
            items && !items->GetHumanList().empty() ? items->GetHumanList().front() : nullptr;
        if (!thug || !player) continue;
        const AI::cBrain* brain = AI::cBrain::Of(thug);
        if (!brain) continue;
        if (run.brain < 0) run.brain = step;
        const AI::cLocomotor* legs = brain->GetLocomotor();
        if (run.path < 0 && legs && legs->GetPath().IsValid() && !legs->GetPath().GetTransitions().empty())
            run.path = step;
        if (run.stepDown < 0 && thug->GetPosition().x < kStepX - 48.0f) run.stepDown = step;
        const Sim::cItemStateGraph* state = thug->GetStateGraph();
        if (run.punch < 0 && state && state->GetCurrentStateHash() == Util::HashI("attack") &&
            std::fabs(thug->GetPosition().x - player->GetPosition().x) < kReach)
            run.punch = step;
    }
    if (game.GetSimulation()) run.crc = Probe::StateCRC(*game.GetSimulation());
    return run;
}

int Play(const std::string& root)
{
    return Probe::WithSampleLevel(root, [&] {
        const sRun first = PlayOnce();
        const sRun second = PlayOnce();
        std::printf("thug brain at step %d, path at step %d, down the step at step %d, punch in reach at step %d\n",
                    first.brain, first.path, first.stepDown, first.punch);
        std::printf("state CRC %08x and %08x after %d steps\n", first.crc, second.crc, kSteps);
        if (first.brain < 0 || first.path < 0 || first.stepDown < 0 || first.punch < 0) {
            std::printf("the thug did not find its way to the player\n");
            return 1;
        }
        if (first.crc != second.crc) {
            std::printf("the two runs differ\n");
            return 1;
        }
        std::printf("the thug thought its way to the player, the same on both runs\n");
        return 0;
    });
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::printf("usage: ai_probe <source root>\n");
        return 2;
    }
    const std::string root = argv[1];
    return Probe::RunInProbeProcess(argv[0], [&] { return Probe::WithGameServices(root, [&] { return Play(root); }); });
}

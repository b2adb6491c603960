// Runs the shipped sample level headless, as the game does, with the player's
// controller played from an input script, for at most 1,800 steps. Reports
// the step at which the thug's combat interface says it is dead, with the
// state CRC of that step. Exits 0 when the thug died in time.
//
//   attack_probe <source root> <input script>

#include <cstdio>
#include <memory>
#include <string>

#include "app_messages/messages.h"
#include "foundation/hash.h"
#include "sim/game_item_manager.h"
#include "sim_game/drask_simulation.h"
#include "sim_game/local_game.h"
#include "tools/probes/probe_process.h"
#include "tools/probes/sample_game_probe.h"
#include "tools/probes/scripted_input.h"

namespace {

constexpr int kSteps = 1800;
constexpr float kDt = 1.0f / 60.0f;

int Play(const std::string& root, const toolinput::cInputScript& script)
{
    return Probe::WithSampleLevel(root, [&] {
        sDraskSimStartParams params;
        params.mLevelName = "sample";
        params.AddPlayer("Drask", 1, 0, 0);
        toolinput::cScriptedInputThread input(script);
        Probe::HeadlessHost<> host(&input);
        Sim::LocalGame game(params, &host);
        game.PostMessage(sMessage(MSG_InGameScreenReady));
        for (int step = 1; step <= kSteps; ++step) {
            game.Update(kDt, nullptr);
            Sim::cSimulation* sim = game.GetSimulation();
            const Sim::cGameItemManager* items = sim ? sim->GetGameItemManager() : nullptr;
            const Sim::cGameItem* thug = items ? Probe::FindByType(*items, "thug") : nullptr;
            const Sim::cItemCombat* combat = thug ? thug->GetCombatInterface() : nullptr;
            if (!combat || !combat->IsDead()) continue;
            std::printf("thug dead at step %d, state CRC %08x\n", step, Probe::StateCRC(*sim));
            return 0;
        }
        std::printf("the thug is alive after %d steps\n", kSteps);
        return 1;
    });
}

}  // namespace

int main(int argc, char** argv)
{
    return Probe::RunScriptedProbe(argc, argv, "attack_probe", Play);
}

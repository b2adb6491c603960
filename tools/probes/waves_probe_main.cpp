// Runs the shipped sample level headless, as the game does, from its "middle"
// checkpoint with the player's controller played from an input script.
// Reports the step at which the arena's enemy generator went idle again after
// its waves, with the state CRC at the end of the script. Exits 0 when the
// waves ran and were cleared within the script.
//
//   waves_probe <source root> <input script>

#include <cstdio>
#include <string>

#include "app_messages/messages.h"
#include "combat/combat_managers.h"
#include "foundation/hash.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/game_item_services.h"
#include "sim_game/drask_simulation.h"
#include "sim_game/local_game.h"
#include "tools/probes/probe_process.h"
#include "tools/probes/sample_game_probe.h"
#include "tools/probes/scripted_input.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

int Play(const std::string& root, const toolinput::cInputScript& script)
{
    return Probe::WithSampleLevel(root, [&] {
        sDraskSimStartParams params;
        params.mLevelName = "sample";
        params.mSpawnCheckpoint = "middle";
        params.AddPlayer("Drask", 1, 0, 0);
        toolinput::cScriptedInputThread input(script);
        Probe::HeadlessHost<> host(&input);
        Sim::LocalGame game(params, &host);
        game.PostMessage(sMessage(MSG_InGameScreenReady));
        int started = -1, cleared = -1;
        const int steps = int(script.GetTotalSteps());
        for (int step = 1; step <= steps; ++step) {
            game.Update(kDt, nullptr);
            const Sim::cSimulation* sim = game.GetSimulation();
            const Sim::cEnemyGenerator* generator = sim ? sim->GetComponent<Sim::cEnemyGenerator>() : nullptr;
            const bool running = generator && generator->GetParams();
            if (running && started < 0) started = step;
            if (!running && started >= 0 && cleared < 0) cleared = step;
        }
        if (cleared < 0) {
            std::printf("the waves %s within %d steps\n", started < 0 ? "did not start" : "were not cleared", steps);
            // Where the player and what is left of the waves ended up.
            if (const Sim::cGameItemManager* items = game.GetSimulation()->GetGameItemManager()) {
                for (uint32_t guid = 0; guid < items->GetNextID(); ++guid) {
                    const Sim::cGameItem* item = items->GetGameItemByGUID(guid);
                    if (!item || item->IsDead()) continue;
                    const Sim::cItemStateGraph* state = item->GetStateGraph();
                    std::printf("  item %u at (%.0f, %.0f) facing %s, state %s\n", guid,
                                double(item->GetPosition().x), double(item->GetPosition().y),
                                item->IsFacingRight() ? "right" : "left",
                                state ? Util::LookUpHash(state->GetCurrentStateHash()) : "-");
                }
            }
            return 1;
        }
        std::printf("waves started at step %d, cleared at step %d, state CRC %08x at step %d\n", started, cleared,
                    Probe::StateCRC(*game.GetSimulation()), steps);
        return 0;
    });
}

}  // namespace

int main(int argc, char** argv)
{
    return Probe::RunScriptedProbe(argc, argv, "waves_probe", Play);
}

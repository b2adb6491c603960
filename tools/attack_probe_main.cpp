// Runs the shipped sample level headless, as the game does, with the player's
// controller played from an input script, for at most 1,800 steps. Reports
// the step at which the thug's combat interface says it is dead, with the
// state CRC of that step. Exits 0 when the thug died in time.
//
//   attack_probe <source root> <input script>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/messages/messages.h"
#include "foundation/hash.h"
#include "foundation/serializer.h"
#include "sim/game/drask_simulation.h"
#include "sim/game/local_game.h"
#include "sim/game_item_manager.h"
#include "tools/probe_process.h"
#include "tools/sample_game_probe.h"
#include "tools/scripted_input.h"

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
            std::vector<char> bytes;
            Serializer writer(bytes, nullptr);
            game.GetSimulation()->Serialize(writer);
            std::printf("thug dead at step %d, state CRC %08x\n", step,
                        Util::GenerateCRC32(bytes.data(), unsigned(bytes.size())));
            return 0;
        }
        std::printf("the thug is alive after %d steps\n", kSteps);
        return 1;
    });
}

int Run(const std::string& root, const std::string& scriptPath)
{
    toolinput::cInputScript script;
    if (!script.LoadFile(scriptPath)) {
        std::printf("cannot read the input script %s\n", scriptPath.c_str());
        return 2;
    }
    return Probe::WithGameServices(root, [&] { return Play(root, script); });
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::printf("usage: attack_probe <source root> <input script>\n");
        return 2;
    }
    return Probe::RunInProbeProcess(argv[0], [&] { return Run(argv[1], argv[2]); });
}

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
#include "foundation/log.h"
#include "foundation/serializer.h"
#include "level/level_data_manager.h"
#include "render/animation/animation_manager.h"
#include "sim/attributes_manager.h"
#include "sim/game/drask_action_factory.h"
#include "sim/game/drask_attribute_resources.h"
#include "sim/game/drask_game_item_services.h"
#include "sim/game/drask_simulation.h"
#include "sim/game/game_host.h"
#include "sim/game/local_game.h"
#include "sim/game_item_manager.h"
#include "stategraph/state_graph_manager.h"
#include "stategraph/transition.h"
#include "tools/headless_level_scripts.h"
#include "tools/probe_process.h"
#include "tools/scripted_input.h"

namespace {

constexpr int kSteps = 1800;
constexpr float kDt = 1.0f / 60.0f;

class HeadlessHost : public Sim::cGameHost {
public:
    explicit HeadlessHost(Input::cInputThreadInterface* input) : mInput(input) {}
    Sim::cGameItemServices* GetGameItemServices() const override { return &mServices; }
    Input::cInputThreadInterface* GetInputThread() const override { return mInput; }
    mutable Sim::cDraskGameItemServices mServices;
    Input::cInputThreadInterface* mInput;
};

const Sim::cGameItem* FindThug(const Sim::cGameItemManager& items)
{
    for (uint32_t guid = 0; guid < items.GetNextID(); ++guid)
        if (const Sim::cGameItem* item = items.GetGameItemByGUID(guid))
            if (item->GetCurrentAttributesHash() == Util::HashI("thug")) return item;
    return nullptr;
}

int Play(const std::string& root, const toolinput::cInputScript& script)
{
    Probe::HeadlessScripts scripts;
    cDraskLevelDataManager levels(&scripts);
    levels.SetArchiveRoot(root + "/data-pc/levels/");
    cDraskLevelDataManager::s_instance = &levels;
    int result = 1;
    if (!levels.LoadLevel("sample", "", false)) {
        std::printf("cannot load the sample level\n");
        result = 2;
    } else {
        sDraskSimStartParams params;
        params.mLevelName = "sample";
        params.AddPlayer("Drask", 1, 0, 0);
        toolinput::cScriptedInputThread input(script);
        HeadlessHost host(&input);
        Sim::LocalGame game(params, &host);
        game.PostMessage(sMessage(MSG_InGameScreenReady));
        for (int step = 1; step <= kSteps && result == 1; ++step) {
            game.Update(kDt, nullptr);
            Sim::cSimulation* sim = game.GetSimulation();
            const Sim::cGameItemManager* items = sim ? sim->GetGameItemManager() : nullptr;
            const Sim::cGameItem* thug = items ? FindThug(*items) : nullptr;
            const Sim::cItemCombat* combat = thug ? thug->GetCombatInterface() : nullptr;
            if (!combat || !combat->IsDead()) continue;
            std::vector<char> bytes;
            Serializer writer(bytes, nullptr);
            game.GetSimulation()->Serialize(writer);
            std::printf("thug dead at step %d, state CRC %08x\n", step,
                        Util::GenerateCRC32(bytes.data(), unsigned(bytes.size())));
            result = 0;
        }
        if (result == 1) std::printf("the thug is alive after %d steps\n", kSteps);
    }
    cDraskLevelDataManager::s_instance = nullptr;
    return result;
}

int Run(const std::string& root, const std::string& scriptPath)
{
    toolinput::cInputScript script;
    if (!script.LoadFile(scriptPath)) {
        std::printf("cannot read the input script %s\n", scriptPath.c_str());
        return 2;
    }
    if (!PHYSFS_mount((root + "/data").c_str(), nullptr, 1)) {
        std::printf("cannot mount %s/data\n", root.c_str());
        return 2;
    }
    // The game's services: item types load their state graphs and animations.
    Animation::cAnimationManager animations;
    Animation::cAnimationManager::s_instance = &animations;
    StateGraph::cStateGraphManager graphs;
    StateGraph::cStateGraphManager::s_instance = &graphs;
    StateGraph::cTransitionFactory transitions;
    StateGraph::cTransitionFactory::mTheFactory = &transitions;
    Sim::cDraskActionFactory factory;
    Sim::SimActionFactory::mTheFactory = &factory;
    Sim::cDraskAttributeResources resources;
    int result = 2;
    {
        Sim::cAttributesManager attributes(&resources);
        Sim::cAttributesManager::s_instance = &attributes;
        if (!attributes.LoadGameItemAttributes("Drask", "attributes/characters/drask.lua", false))
            std::printf("cannot load the player's attributes\n");
        else
            result = Play(root, script);
        Sim::cAttributesManager::s_instance = nullptr;
    }
    Sim::SimActionFactory::mTheFactory = nullptr;
    StateGraph::cTransitionFactory::mTheFactory = nullptr;
    StateGraph::cStateGraphManager::s_instance = nullptr;
    Animation::cAnimationManager::s_instance = nullptr;
    return result;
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

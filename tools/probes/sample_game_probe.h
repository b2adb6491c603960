// What the probes that play the shipped sample level share: the game's
// services installed for the run, the sample level loaded headless, a host
// that hands the session its item services and controller, items found by
// their type, the state CRC they report and the frame of a scripted probe.
#pragma once

#include <physfs.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "animation/animation_manager.h"
#include "foundation/hash.h"
#include "foundation/serializer.h"
#include "level/level_data_manager.h"
#include "sim/attributes_manager.h"
#include "sim/game_item_manager.h"
#include "sim_game/drask_action_factory.h"
#include "sim_game/drask_attribute_resources.h"
#include "sim_game/drask_game_item_services.h"
#include "sim_game/game_host.h"
#include "stategraph/state_graph_manager.h"
#include "stategraph/transition.h"
#include "tools/probes/headless_level_scripts.h"
#include "tools/probes/probe_process.h"
#include "tools/probes/scripted_input.h"

namespace Probe {

template <class Services = Sim::cDraskGameItemServices>
class HeadlessHost : public Sim::cGameHost {
public:
    explicit HeadlessHost(Input::cInputThreadInterface* input) : mInput(input) {}
    Sim::cGameItemServices* GetGameItemServices() const override { return &mServices; }
    Input::cInputThreadInterface* GetInputThread() const override { return mInput; }
    mutable Services mServices;
    Input::cInputThreadInterface* mInput;
};

inline Sim::cGameItem* FindByType(const Sim::cGameItemManager& items, const char* type)
{
    for (uint32_t guid = 0; guid < items.GetNextID(); ++guid)
        if (Sim::cGameItem* item = items.GetGameItemByGUID(guid))
            if (item->GetCurrentAttributesHash() == Util::HashI(type)) return item;
    return nullptr;
}

// Mounts root's data and installs the game's services around run: item types
// load their state graphs and animations, which read the game's action and
// transition types, and the player's attributes are loaded. 2 when the data or
// the player's attributes cannot be had; run's result otherwise.
template <class Run>
int WithGameServices(const std::string& root, Run&& run)
{
    if (!PHYSFS_mount((root + "/data").c_str(), nullptr, 1)) {
        std::printf("cannot mount %s/data\n", root.c_str());
        return 2;
    }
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
            result = run();
        Sim::cAttributesManager::s_instance = nullptr;
    }
    Sim::SimActionFactory::mTheFactory = nullptr;
    StateGraph::cTransitionFactory::mTheFactory = nullptr;
    StateGraph::cStateGraphManager::s_instance = nullptr;
    Animation::cAnimationManager::s_instance = nullptr;
    return result;
}

// Loads the sample level headless around run; 2 when it cannot be loaded,
// run's result otherwise.
template <class Run>
int WithSampleLevel(const std::string& root, Run&& run)
{
    HeadlessScripts scripts;
    cDraskLevelDataManager levels(&scripts);
    levels.SetArchiveRoot(root + "/data-pc/levels/");
    cDraskLevelDataManager::s_instance = &levels;
    int result = 2;
    if (!levels.LoadLevel("sample", "", false))
        std::printf("cannot load the sample level\n");
    else
        result = run();
    cDraskLevelDataManager::s_instance = nullptr;
    return result;
}

// The CRC of the whole simulation serialised, as the probes report it.
inline uint32_t StateCRC(Sim::cSimulation& sim)
{
    std::vector<char> bytes;
    Serializer writer(bytes, nullptr);
    sim.Serialize(writer);
    return Util::GenerateCRC32(bytes.data(), unsigned(bytes.size()));
}

// main() of a probe that plays from an input script, "<name> <source root>
// <input script>": 2 for a wrong command line, an unreadable script or data
// that cannot be had; play(root, script)'s result otherwise.
template <class Play>
int RunScriptedProbe(int argc, char** argv, const char* name, Play&& play)
{
    if (argc != 3) {
        std::printf("usage: %s <source root> <input script>\n", name);
        return 2;
    }
    const std::string root = argv[1];
    const std::string scriptPath = argv[2];
    return RunInProbeProcess(argv[0], [&] {
        toolinput::cInputScript script;
        if (!script.LoadFile(scriptPath)) {
            std::printf("cannot read the input script %s\n", scriptPath.c_str());
            return 2;
        }
        return WithGameServices(root, [&] { return play(root, script); });
    });
}

}  // namespace Probe

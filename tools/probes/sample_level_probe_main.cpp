// Runs the shipped sample level headless, as the game does, for 120 steps
// and reports every item made from the thug's attributes with its physics
// status. Exits 0 when one of them stands on the ground.
//
//   sample_level_probe <source root>    (the folder holding data/ and data-pc/)

#include <cstdio>
#include <memory>
#include <string>

#include "app_messages/messages.h"
#include "combat/physics/physics_object.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "level/level_data_manager.h"
#include "sim/attributes_manager.h"
#include "sim/game_item_manager.h"
#include "sim_game/drask_action_factory.h"
#include "sim_game/drask_attribute_resources.h"
#include "sim_game/drask_game_item_services.h"
#include "sim_game/drask_simulation.h"
#include "sim_game/game_host.h"
#include "sim_game/local_game.h"
#include "stategraph/state_graph_manager.h"
#include "stategraph/transition.h"
#include "tools/probes/headless_level_scripts.h"
#include "tools/probes/probe_process.h"

namespace {

constexpr int kSteps = 120;
constexpr float kDt = 1.0f / 60.0f;

class HeadlessHost : public Sim::cGameHost {
public:
    Sim::cGameItemServices* GetGameItemServices() const override { return &mServices; }
    mutable Sim::cDraskGameItemServices mServices;
};

int Run(const std::string& root)
{
    if (!PHYSFS_mount((root + "/data").c_str(), nullptr, 1)) {
        std::printf("cannot mount %s/data\n", root.c_str());
        return 2;
    }
    // The game's services: item types load their state graphs, which read
    // the game's action and transition types.
    StateGraph::cStateGraphManager graphs;
    StateGraph::cStateGraphManager::s_instance = &graphs;
    StateGraph::cTransitionFactory transitions;
    StateGraph::cTransitionFactory::mTheFactory = &transitions;
    Sim::cDraskActionFactory factory;
    Sim::SimActionFactory::mTheFactory = &factory;
    Sim::cDraskAttributeResources resources;
    Sim::cAttributesManager attributes(&resources);
    Sim::cAttributesManager::s_instance = &attributes;
    int result = 1;
    if (!attributes.LoadGameItemAttributes("Drask", "attributes/characters/drask.lua", false)) {
        std::printf("cannot load the player's attributes\n");
        result = 2;
    } else {
        Probe::HeadlessScripts scripts;
        cDraskLevelDataManager levels(&scripts);
        levels.SetArchiveRoot(root + "/data-pc/levels/");
        cDraskLevelDataManager::s_instance = &levels;
        if (!levels.LoadLevel("sample", "", false)) {
            std::printf("cannot load the sample level\n");
            cDraskLevelDataManager::s_instance = nullptr;
            result = 2;
        } else {
            sDraskSimStartParams params;
            params.mLevelName = "sample";
            params.AddPlayer("Drask", 1, 0, 0);
            HeadlessHost host;
            {
                Sim::LocalGame game(params, &host);
                game.PostMessage(sMessage(MSG_InGameScreenReady));
                for (int i = 0; i < kSteps; ++i) game.Update(kDt, nullptr);

                const Sim::cGameItemManager* items = game.GetSimulation()->GetGameItemManager();
                const uint32_t thug = Util::HashI("thug");
                for (uint32_t guid = 0; items && guid < items->GetNextID(); ++guid) {
                    const Sim::cGameItem* item = items->GetGameItemByGUID(guid);
                    if (!item || item->GetCurrentAttributesHash() != thug) continue;
                    const auto* body = dynamic_cast<const Sim::cPhysicsObject*>(item->GetPhysicsObject());
                    const char* status = body ? body->GetCollisionStateString() : "no physics";
                    const Vect2 at = item->GetPosition();
                    std::printf("thug %u: %s at (%.2f, %.2f)\n", guid, status, double(at.x), double(at.y));
                    if (body && body->mCollisionStatus == Sim::COLLISION_GROUND) result = 0;
                }
            }
        }
        cDraskLevelDataManager::s_instance = nullptr;
    }
    Sim::cAttributesManager::s_instance = nullptr;
    Sim::SimActionFactory::mTheFactory = nullptr;
    StateGraph::cTransitionFactory::mTheFactory = nullptr;
    StateGraph::cStateGraphManager::s_instance = nullptr;
    if (result == 1) std::printf("no thug on the ground after %d steps\n", kSteps);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string root = argc > 1 ? argv[1] : ".";
    return Probe::RunInProbeProcess(argv[0], [&] { return Run(root); });
}

// Runs the shipped sample level headless, as the game does, until the thug
// has landed, puts the thug into a state that refuses grapples, and has the
// player try to grapple it. Prints the state graph events each of the two
// got, in order, and whether either reports a grapple. Exits 0 when the
// refusal went as it should: "cancelgrapple" to the player, then
// "ATTEMPTEDGRAPPLE" to the thug, and no grapple.
//
//   grapple_probe <source root>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/messages/messages.h"
#include "foundation/hash.h"
#include "foundation/log.h"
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
#include "stategraph/state_graph_state.h"
#include "stategraph/transition.h"
#include "tools/headless_level_scripts.h"
#include "tools/probe_process.h"
#include "tools/scripted_input.h"

namespace {

constexpr int kMaxSteps = 1200;
constexpr float kDt = 1.0f / 60.0f;
const uint32_t kNoGrapple = Util::HashI("nograpple");

// Every event an item's state graph was sent, as "<guid> <name>".
std::vector<std::string> gJournal;

std::string EventName(uint32_t hash)
{
    for (const char* name : {"grapple", "cancelgrapple", "ATTEMPTEDGRAPPLE", "grappled", "RELEASEDGRAPPLEE"})
        if (Util::HashI(name) == hash) return name;
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", hash);
    return text;
}

class JournalledStateGraph : public StateGraph::cStateGraphState {
public:
    using cStateGraphState::cStateGraphState;
    using cStateGraphState::ProcessEvent;
    void ProcessEvent(unsigned event) override
    {
        gJournal.push_back(std::to_string(GetOwner()->GetGUID()) + " " + EventName(event));
        cStateGraphState::ProcessEvent(event);
    }
};

class JournalledServices : public Sim::cDraskGameItemServices {
public:
    std::unique_ptr<Sim::cItemStateGraph> CreateStateGraphState(Sim::cGameItem& item) override
    {
        return std::make_unique<JournalledStateGraph>(&item);
    }
};

class HeadlessHost : public Sim::cGameHost {
public:
    explicit HeadlessHost(Input::cInputThreadInterface* input) : mInput(input) {}
    Sim::cGameItemServices* GetGameItemServices() const override { return &mServices; }
    Input::cInputThreadInterface* GetInputThread() const override { return mInput; }
    mutable JournalledServices mServices;
    Input::cInputThreadInterface* mInput;
};

Sim::cGameItem* FindByType(const Sim::cGameItemManager& items, const char* type)
{
    for (uint32_t guid = 0; guid < items.GetNextID(); ++guid)
        if (Sim::cGameItem* item = items.GetGameItemByGUID(guid))
            if (item->GetCurrentAttributesHash() == Util::HashI(type)) return item;
    return nullptr;
}

std::vector<std::string> EventsOf(const Sim::cGameItem* item)
{
    std::vector<std::string> out;
    const std::string prefix = std::to_string(item->GetGUID()) + " ";
    for (const std::string& line : gJournal)
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line.substr(prefix.size()));
    return out;
}

std::string Joined(const std::vector<std::string>& words)
{
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : ",") + w;
    return out.empty() ? "-" : out;
}

// Tries the grapple once the thug stands in a state that refuses it.
int TryGrapple(Sim::cGameItem& player, Sim::cGameItem& thug)
{
    Sim::cItemGrapple* grapple = player.GetGrappleInterface();
    Sim::cItemStateGraph* thugGraph = thug.GetStateGraph();
    if (!grapple || !thug.GetGrappleInterface() || !thugGraph) {
        std::printf("the player or the thug has no grapple interface or state graph\n");
        return 1;
    }
    if (!thugGraph->HasTag(kNoGrapple)) {
        std::printf("the thug's state does not refuse grapples\n");
        return 1;
    }
    gJournal.clear();
    const bool started = grapple->StartGrapple(0, thug.GetGUID(), Util::HashI("grapple_0"), Util::HashI("grappled"), true);
    const std::vector<std::string> mine = EventsOf(&player);
    const std::vector<std::string> theirs = EventsOf(&thug);
    const bool any = started || grapple->IsGrappling() || grapple->IsGrappled() ||
                     thug.GetGrappleInterface()->IsGrappled() || thug.GetGrappleInterface()->IsGrappling();
    std::printf("order: %s\n", Joined(gJournal).c_str());
    std::printf("grappler events: %s; target events: %s; grapple: %s\n", Joined(mine).c_str(), Joined(theirs).c_str(),
                any ? "yes" : "no");
    const bool ordered = gJournal.size() == 2 && gJournal[0] == std::to_string(player.GetGUID()) + " cancelgrapple" &&
                         gJournal[1] == std::to_string(thug.GetGUID()) + " ATTEMPTEDGRAPPLE";
    return ordered && !any ? 0 : 1;
}

int Play(const std::string& root)
{
    Probe::HeadlessScripts scripts;
    cDraskLevelDataManager levels(&scripts);
    levels.SetArchiveRoot(root + "/data-pc/levels/");
    cDraskLevelDataManager::s_instance = &levels;
    int result = 2;
    if (!levels.LoadLevel("sample", "", false)) {
        std::printf("cannot load the sample level\n");
    } else {
        sDraskSimStartParams params;
        params.mLevelName = "sample";
        params.AddPlayer("Drask", 1, 0, 0);
        toolinput::cInputScript idle;  // no input: everyone stands
        toolinput::cScriptedInputThread input(idle);
        HeadlessHost host(&input);
        Sim::LocalGame game(params, &host);
        game.PostMessage(sMessage(MSG_InGameScreenReady));
        for (int step = 1; step <= kMaxSteps && result == 2; ++step) {
            game.Update(kDt, nullptr);
            Sim::cSimulation* sim = game.GetSimulation();
            const Sim::cGameItemManager* items = sim ? sim->GetGameItemManager() : nullptr;
            Sim::cGameItem* player = items ? FindByType(*items, "Drask") : nullptr;
            Sim::cGameItem* thug = items ? FindByType(*items, "thug") : nullptr;
            const Sim::cItemPhysics* body = thug ? thug->GetPhysicsObject() : nullptr;
            if (!player || !body || body->mCollisionStatus != 1) continue;
            // A punching thug refuses grapples.
            thug->GetStateGraph()->GoToState(Util::HashI("attack"));
            std::printf("thug on the ground at step %d\n", step);
            result = TryGrapple(*player, *thug);
        }
        if (result == 2) std::printf("the thug never landed in %d steps\n", kMaxSteps);
    }
    cDraskLevelDataManager::s_instance = nullptr;
    return result;
}

int Run(const std::string& root)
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
            result = Play(root);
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
    if (argc != 2) {
        std::printf("usage: grapple_probe <source root>\n");
        return 2;
    }
    return Probe::RunInProbeProcess(argv[0], [&] { return Run(argv[1]); });
}

// Runs the shipped sample level headless, as the game does, until the thug
// has landed, puts the thug into a state that refuses grapples, and has the
// player try to grapple it. Prints the state graph events each of the two
// got, in order, and whether either reports a grapple. Exits 0 when the
// refusal went as it should: "cancelgrapple" to the player, then
// "ATTEMPTEDGRAPPLE" to the thug, and no grapple.
//
// With an input script it plays the player's controller from it instead and
// reports the steps at which the player first holds the thug and at which the
// thug, thrown, is free again; exits 0 when both happened.
//
//   grapple_probe <source root> [<input script>]

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app_messages/messages.h"
#include "foundation/hash.h"
#include "sim/game_item_manager.h"
#include "sim_game/drask_game_item_services.h"
#include "sim_game/drask_simulation.h"
#include "sim_game/local_game.h"
#include "stategraph/state_graph_state.h"
#include "tools/probes/probe_process.h"
#include "tools/probes/sample_game_probe.h"
#include "tools/probes/scripted_input.h"

namespace {

constexpr int kMaxSteps = 1800;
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

const uint32_t kThrownState = Util::HashI("thrown");

uint32_t StateOf(const Sim::cGameItem& item)
{
    const Sim::cItemStateGraph* graph = item.GetStateGraph();
    return graph ? graph->GetCurrentStateHash() : 0;
}

// One step of the scripted run; 0 once both the grab and the throw were seen.
int WatchThrow(const Sim::cGameItem& player, const Sim::cGameItem& thug, int step, int& grabbed, int& thrown)
{
    const Sim::cItemGrapple* grapple = player.GetGrappleInterface();
    if (grabbed < 0 && grapple && grapple->GetGrapplee(0) == &thug) {
        grabbed = step;
        std::printf("the player holds the thug at step %d\n", step);
    }
    const Sim::cItemGrapple* held = thug.GetGrappleInterface();
    if (grabbed >= 0 && thrown < 0 && held && !held->IsGrappled() && StateOf(thug) == kThrownState) {
        thrown = step;
        std::printf("the thug is thrown free at step %d\n", step);
    }
    return grabbed >= 0 && thrown >= 0 ? 0 : 2;
}

int Play(const std::string& root, const toolinput::cInputScript* script)
{
    return Probe::WithSampleLevel(root, [&] {
        sDraskSimStartParams params;
        params.mLevelName = "sample";
        params.AddPlayer("Drask", 1, 0, 0);
        toolinput::cInputScript idle;  // no input: everyone stands
        toolinput::cScriptedInputThread input(script ? *script : idle);
        Probe::HeadlessHost<JournalledServices> host(&input);
        Sim::LocalGame game(params, &host);
        game.PostMessage(sMessage(MSG_InGameScreenReady));
        int result = 2, grabbed = -1, thrown = -1;
        for (int step = 1; step <= kMaxSteps && result == 2; ++step) {
            game.Update(kDt, nullptr);
            Sim::cSimulation* sim = game.GetSimulation();
            const Sim::cGameItemManager* items = sim ? sim->GetGameItemManager() : nullptr;
            Sim::cGameItem* player = items ? Probe::FindByType(*items, "Drask") : nullptr;
            Sim::cGameItem* thug = items ? Probe::FindByType(*items, "thug") : nullptr;
            const Sim::cItemPhysics* body = thug ? thug->GetPhysicsObject() : nullptr;
            if (script) {
                if (player && thug) result = WatchThrow(*player, *thug, step, grabbed, thrown);
                continue;
            }
            if (!player || !body || body->mCollisionStatus != 1) continue;
            // A punching thug refuses grapples.
            thug->GetStateGraph()->GoToState(Util::HashI("attack"));
            std::printf("thug on the ground at step %d\n", step);
            result = TryGrapple(*player, *thug);
        }
        if (result == 2 && script)
            std::printf("no grab and throw in %d steps (held at %d, thrown at %d)\n", kMaxSteps, grabbed, thrown);
        else if (result == 2)
            std::printf("the thug never landed in %d steps\n", kMaxSteps);
        return result;
    });
}

int Run(const std::string& root, const char* scriptPath)
{
    toolinput::cInputScript script;
    if (scriptPath && !script.LoadFile(scriptPath)) {
        std::printf("cannot read the input script %s\n", scriptPath);
        return 2;
    }
    return Probe::WithGameServices(root, [&] { return Play(root, scriptPath ? &script : nullptr); });
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::printf("usage: grapple_probe <source root> [<input script>]\n");
        return 2;
    }
    return Probe::RunInProbeProcess(argv[0], [&] { return Run(argv[1], argc == 3 ? argv[2] : nullptr); });
}

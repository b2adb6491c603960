// Runs one "playsound" action, parsed by the game's factory with the
// application's sound prefixes, for an item standing at (10, 20) in the
// game's simulation, and prints every application message that reached the
// host's queue.
//
//   sound_probe

#include <cstdio>
#include <memory>
#include <vector>

#include "app_messages/messages.h"
#include "combat/physics/physics_object.h"
#include "foundation/lua/lua_object.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim_game/drask_action_factory.h"
#include "sim_game/drask_simulation.h"
#include "sim_game/game_host.h"
#include "sim_game/start_params.h"
#include "tools/probes/probe_process.h"

namespace {

// The application's paths inside the sound project.
constexpr const char* kSoundPrefix = "Drask/Character/";
constexpr const char* kMusicPrefix = "Drask/Music/";

class RecordingHost : public Sim::cGameHost {
public:
    void PostAppMessage(const sMessage& message) override { mMessages.push_back(message); }
    std::vector<sMessage> mMessages;
};

// An item with the game's physics object and nothing else.
class ProbeItem : public Sim::cGameItem {
public:
    ProbeItem(Sim::cSimulation* sim, uint32_t guid, const Vect2& position) : cGameItem(sim, guid)
    {
        auto* physics = AddComponent(std::make_unique<Sim::cPhysicsObject>(this));
        physics->SetPosition(position);
        SetPhysicsObject(physics);
        mActivated = true;
    }

protected:
    void CreateComponents() override {}
};

int Run()
{
    Sim::cDraskActionFactory factory(kSoundPrefix, kMusicPrefix);
    Sim::SimActionFactory::mTheFactory = &factory;
    int result = 1;
    {
        sDraskSimStartParams params;
        RecordingHost host;
        Sim::cDraskSimulation sim(params, nullptr, &host);
        sim.Reset();
        Sim::cGameItemManager* items = sim.GetGameItemManager();
        Sim::cGameItem* item =
            items ? items->AdoptGameItem(std::make_unique<ProbeItem>(&sim, items->GetNextID(), Vect2(10, 20)))
                  : nullptr;

        LuaObject lua;
        lua.NewState(nullptr);
        std::unique_ptr<Sim::SimAction> action;
        if (lua.DoString("action = { Type = \"playsound\", action = \"PlaySound\", sound = \"hit\" }") &&
            lua.PushTable("action")) {
            action.reset(factory.CreateFromLua(lua, nullptr));
            lua.PopTable();
        }
        if (!item || !action) {
            std::printf("cannot set up the item or the action\n");
        } else {
            host.mMessages.clear();
            Sim::Context context(*item);
            action->Do(context);
            for (const sMessage& m : host.mMessages)
                std::printf("message %d \"%s\" at (%g, %g)\n", int(m.mType), m.mText.c_str(), double(m.mVector.x),
                            double(m.mVector.y));
            std::printf("messages: %zu\n", host.mMessages.size());
            result = 0;
        }
    }
    Sim::SimActionFactory::mTheFactory = nullptr;
    return result;
}

}  // namespace

int main(int, char** argv)
{
    return Probe::RunInProbeProcess(argv[0], [] { return Run(); });
}

// The game's presentation turns rumble events into input service calls.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_model/input_thread_interface.h"
#include "sim/drask_presentation.h"
#include "sim/rumble_event.h"
#include "test_simulation.h"

namespace {

// Notes every rumble call as "add|remove id [user]" with the duration.
class RumbleInput : public Input::cInputThreadInterface {
public:
    RumbleInput() : cInputThreadInterface("RumbleInput", 0, Priority::Normal) {}
    void GetLatestInput(Input::tInputFrame&, unsigned) override {}
    void GetLatestInput(Input::tInputFrame&) override {}
    void ResetInput() override {}
    void AddRumble(const RumbleParameters& p, int id, unsigned user) override
    {
        mCalls.push_back("add " + std::to_string(id) + " " + std::to_string(user) + " " + Seconds(p));
    }
    void RemoveRumble(int id, unsigned user) override
    {
        mCalls.push_back("remove " + std::to_string(id) + " " + std::to_string(user));
    }
    void EnableRumble(bool, unsigned) override {}
    void AddRumble(const RumbleParameters& p, int id) override
    {
        mCalls.push_back("add " + std::to_string(id) + " " + Seconds(p));
    }
    void RemoveRumble(int id) override { mCalls.push_back("remove " + std::to_string(id)); }
    std::string GetControllerInstanceName(unsigned) override { return {}; }
    std::string GetControllerDeviceName(unsigned) override { return {}; }

    std::vector<std::string> mCalls;

protected:
    void Main() override {}

private:
    static std::string Seconds(const RumbleParameters& p) { return std::to_string(int(p.mDuration * 1000)) + "ms"; }
};

class PlayersSimulation : public SimTest::TestSimulation {
public:
    unsigned GetPlayerCount() const override { return mPlayers; }
    unsigned mPlayers = 1;
};

TEST(DraskPresentationRumble, StartsAndStopsByDurationWithTheUserOnlyForSeveralPlayers)
{
    struct Case {
        unsigned players;
        float duration;
        int32_t id;
        int32_t controller;
        std::string call;
    };
    const Case cases[] = {
        {1, 0.5f, 3, 2, "add 3 500ms"},
        {1, 0.0f, 3, 2, "remove 3"},
        {2, 0.25f, 4, 1, "add 4 1 250ms"},
        {2, -1.0f, 4, 1, "remove 4 1"},
        {0, 1.0f, 5, 0, "add 5 0 1000ms"},
    };
    PlayersSimulation sim;
    cMessageQueue<sMessage> queue;
    DraskPresentation presentation(&sim, queue);
    // Without an input service the events go nowhere.
    sim.GetEventManager()->AddEvent(Sim::cRumbleEvent(&sim, RumbleParameters(1.0f, 1.0f), 1, 0));

    RumbleInput input;
    sim.SetInputThread(&input);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        input.mCalls.clear();
        sim.mPlayers = c.players;
        sim.GetEventManager()->AddEvent(Sim::cRumbleEvent(&sim, RumbleParameters(c.duration, 0.5f), c.id, c.controller));
        EXPECT_EQ(input.mCalls, std::vector<std::string>{c.call});
    }
    sim.SetInputThread(nullptr);
}

}  // namespace

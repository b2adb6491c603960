// The presentation actions read from Lua: the events they raise for the
// presentation and the HUD, the simulation speed and the item time warps they
// change, and the cinematic files they read once, in a data-only state.

#include <gtest/gtest.h>

#include <physfs.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "action_parse_support.h"
#include "level/level_data.h"
#include "sim/drask_presentation.h"
#include "foundation/lua/lua_object.h"
#include "presentation/cinematic.h"
#include "stategraph/actions_presentation.h"
#include "stategraph/presentation_events.h"
#include "support/sim_harness.h"

namespace {

using action_test::Parse;

// Each presentation event as one line of text, and every cinematic
// definition an event carried.
class PresentationRecorder {
public:
    explicit PresentationRecorder(Sim::cSimEventManager* events) : mEvents(events)
    {
        mEvents->AddListener<PresentationRecorder, &PresentationRecorder::OnEvent>(this);
    }
    ~PresentationRecorder() { mEvents->RemoveListener<PresentationRecorder, &PresentationRecorder::OnEvent>(this); }

    void OnEvent(const Sim::cSimEvent& event)
    {
        std::ostringstream line;
        line << event.GenerateString();
        if (const auto* e = dynamic_cast<const Sim::cShowHelpBoxEvent*>(&event)) {
            line << " " << e->mDuration << " [" << (e->mText ? e->mText : "(null)") << "]";
        } else if (const auto* e = dynamic_cast<const Sim::cLoopLayerEvent*>(&event)) {
            line << " depth " << e->mDepth << " v " << e->mVelocity.x << "," << e->mVelocity.y << " over "
                 << e->mDuration;
        } else if (const auto* e = dynamic_cast<const Sim::cShowKillStatsEvent*>(&event)) {
            line << " player " << e->mPlayerID << " item " << e->mSubjectGUID;
        } else if (const auto* e = dynamic_cast<const Sim::cCinematicEvent*>(&event)) {
            if (!e->mDefinition)
                line << " stop";
            else
                line << " [" << e->mDefinition->GetName() << "] steps " << e->mDefinition->CountTransitions();
            mDefinitions.push_back(e->mDefinition);
        } else {
            line << " (unexpected)";
        }
        if (event.mPosition.x != 0.0f || event.mPosition.y != 0.0f) line << " at a position";
        mLines.push_back(line.str());
    }

    std::vector<std::string> mLines;
    std::vector<std::shared_ptr<const CinematicDefinition>> mDefinitions;

private:
    Sim::cSimEventManager* mEvents;
};

// A temporary folder mounted as the file system's root, and the Lua file cache.
class PresentationActions : public test_support::SimHarness {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/drask-pres-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mDir = pattern;
        ASSERT_NE(PHYSFS_init(nullptr), 0);
        ASSERT_NE(PHYSFS_mount(mDir.c_str(), nullptr, 1), 0);
        LuaObjectManager::s_instance = new LuaObjectManager();
        Write("movies/intro.lua",
              "Cinematic = { Name = 'Intro', Transitions = { { Type = 'Wait', Time = 1 }, { Type = 'HUD' } } }");
        // Names its own surroundings: a data state has no way out to the host.
        Write("movies/probe.lua",
              "Cinematic = { Name = (io == nil and os == nil and dofile == nil and loadfile == nil and "
              "loadstring == nil and package == nil and debug == nil) and 'sandboxed' or 'open' }");
        Write("movies/broken.lua", "Cinematic = { Name = ");
        Write("secret.lua", "Cinematic = { Name = 'Secret', Transitions = { { Type = 'Wait' } } }");
        mRecorder = std::make_unique<PresentationRecorder>(mSim->GetEventManager());
    }
    void TearDown() override
    {
        mRecorder.reset();
        delete LuaObjectManager::s_instance;
        LuaObjectManager::s_instance = nullptr;
        PHYSFS_deinit();
        std::filesystem::remove_all(mDir);
    }
    void Write(const std::string& name, const std::string& text) const
    {
        std::filesystem::create_directories(std::filesystem::path(mDir + "/" + name).parent_path());
        std::ofstream(mDir + "/" + name, std::ios::binary) << text;
    }

    std::string mDir;
    std::unique_ptr<PresentationRecorder> mRecorder;
};

enum eContext { CONTEXT_SIMULATION, CONTEXT_PLAYER, CONTEXT_AI, CONTEXT_NO_CONTROLLER, CONTEXT_EMPTY };

TEST_F(PresentationActions, EventsRaisedByEachTable)
{
    struct Case {
        const char* table;
        eContext context;
        std::vector<std::string> lines;  // "%ITEM%" stands for the item's GUID
    };
    const Case cases[] = {
        {"{ Type = 'helpbox', duration = 2.5, text = 'Press jump' }", CONTEXT_SIMULATION,
         {"HelpBox 2.5 [Press jump]"}},
        {"{ Type = 'helpbox', duration = 3 }", CONTEXT_SIMULATION, {"HelpBox 3 []"}},
        {"{ Type = 'helpbox', text = 'Hi', duration = 'soon' }", CONTEXT_PLAYER, {"HelpBox 0 [Hi]"}},
        {"{ Type = 'LoopLayer', depth = -3.7, velocity = { 4, -5 }, duration = 2 }", CONTEXT_SIMULATION,
         {"LoopLayer depth -3 v 4,-5 over 2"}},
        {"{ Type = 'LoopLayer', depth = 2, velocity = 'fast', duration = 0 }", CONTEXT_SIMULATION,
         {"LoopLayer depth 2 v 0,0 over 0"}},
        {"{ Type = 'LoopLayer', duration = -1 }", CONTEXT_PLAYER, {"LoopLayer depth 0 v 0,0 over -1"}},
        {"{ Type = 'showkillstats' }", CONTEXT_PLAYER, {"Show kill stats player 1 item %ITEM%"}},
        {"{ Type = 'showkillstats' }", CONTEXT_AI, {"Show kill stats player -1 item %ITEM%"}},
        {"{ Type = 'showkillstats' }", CONTEXT_NO_CONTROLLER, {}},
        {"{ Type = 'showkillstats' }", CONTEXT_SIMULATION, {}},
        {"{ Type = 'stopcinematic', Cinematic = 'intro.lua' }", CONTEXT_SIMULATION, {"OnCinematic stop"}},
        {"{ Type = 'playcinematic', Cinematic = 'intro.lua' }", CONTEXT_PLAYER, {"OnCinematic [Intro] steps 2"}},
        {"{ Type = 'playcinematic', Cinematic = 'missing.lua' }", CONTEXT_SIMULATION, {"OnCinematic [] steps 0"}},
        {"{ Type = 'playcinematic', Cinematic = 'broken.lua' }", CONTEXT_SIMULATION, {"OnCinematic [] steps 0"}},
        {"{ Type = 'playcinematic' }", CONTEXT_SIMULATION, {"OnCinematic [] steps 0"}},
        {"{ Type = 'settranslatorevent', event = 'OnDoor', tag = 'x' }", CONTEXT_PLAYER, {}},
        {"{ Type = 'adjustsimspeed' }", CONTEXT_SIMULATION, {}},
        {"{ Type = 'helpbox', text = 'Nowhere' }", CONTEXT_EMPTY, {}},
        {"{ Type = 'LoopLayer' }", CONTEXT_EMPTY, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        mRecorder->mLines.clear();
        auto* item = Item(0);
        item->SetPlayerID(1);
        item->SetControllerID(c.context == CONTEXT_PLAYER ? Sim::CONTROLLER_0
                              : c.context == CONTEXT_AI  ? Sim::CONTROLLER_AI
                                                         : Sim::CONTROLLER_NONE);
        if (c.context == CONTEXT_AI) item->SetPlayerID(-1);
        const auto action = Parse(c.table);
        ASSERT_NE(action, nullptr);
        switch (c.context) {
            case CONTEXT_SIMULATION: action->Do(Sim::Context(*mSim)); break;
            case CONTEXT_EMPTY: action->Do(Sim::Context()); break;
            default: action->Do(Sim::Context(*item)); break;
        }
        std::vector<std::string> expected;
        for (std::string line : c.lines) {
            const size_t at = line.find("%ITEM%");
            if (at != std::string::npos) line.replace(at, 6, std::to_string(item->GetGUID()));
            expected.push_back(line);
        }
        EXPECT_EQ(mRecorder->mLines, expected);
        mItems->Retire(item->GetGUID());
        Step();
    }
}

TEST_F(PresentationActions, EventsNameNoSubjectExceptKillStats)
{
    // GUID 0 is the first item made, so level-wide events must not name it.
    auto* first = Item(0);
    ASSERT_EQ(first->GetGUID(), 0u);
    first->SetControllerID(Sim::CONTROLLER_0);
    std::vector<uint32_t> subjects;
    struct Listener {
        std::vector<uint32_t>* out;
        void OnEvent(const Sim::cSimEvent& e) { out->push_back(e.mSubjectGUID); }
    } listener{&subjects};
    mSim->GetEventManager()->AddListener<Listener, &Listener::OnEvent>(&listener);
    for (const char* table : {"{ Type = 'helpbox' }", "{ Type = 'LoopLayer' }", "{ Type = 'stopcinematic' }",
                              "{ Type = 'playcinematic', Cinematic = 'intro.lua' }", "{ Type = 'showkillstats' }"})
        Parse(table)->Do(Sim::Context(*first));
    mSim->GetEventManager()->RemoveListener<Listener, &Listener::OnEvent>(&listener);
    EXPECT_EQ(subjects, (std::vector<uint32_t>{Sim::cSimEvent::kNoSubject, Sim::cSimEvent::kNoSubject,
                                               Sim::cSimEvent::kNoSubject, Sim::cSimEvent::kNoSubject, 0u}));
}

TEST_F(PresentationActions, TimeWarperKinds)
{
    struct Case {
        const char* table;
        bool itemContext;
        float afterDo;
        float afterUpdate;  // one step of the warper later
    };
    // Every case starts from a warp of 0.25.
    const Case cases[] = {
        {"{ Type = 'settimewarper' }", true, 1.0f, 1.0f},
        {"{ Type = 'settimewarper', action = 0, level = 3 }", true, 1.0f, 1.0f},
        {"{ Type = 'settimewarper', action = 1, level = 0.5 }", true, 0.5f, 0.5f},
        {"{ Type = 'settimewarper', action = 1.9, level = 0.5 }", true, 0.5f, 0.5f},
        {"{ Type = 'settimewarper', action = 1 }", true, 1.0f, 1.0f},
        {"{ Type = 'settimewarper', action = 2, level = 0.5 }", true, 0.25f, 0.5f},
        {"{ Type = 'settimewarper', action = 2, level = 1.25, time = 0.5 }", true, 0.25f, 0.25f + (1.0f / 30.0f)},
        {"{ Type = 'settimewarper', action = 3, level = 0.5 }", true, 0.25f, 0.25f},
        {"{ Type = 'settimewarper', action = 5, level = 0.5 }", true, 0.25f, 0.25f},
        {"{ Type = 'settimewarper', action = -1, level = 0.5 }", true, 0.25f, 0.25f},
        {"{ Type = 'settimewarper', action = 'ramp', level = 0.5 }", true, 1.0f, 1.0f},
        {"{ Type = 'settimewarper', action = 1, level = 0.5 }", false, 0.25f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        auto* item = Item(0);
        Sim::cTimeWarper& warper = item->GetTimeWarper();
        warper.SetTimeWarpLevel(0.25f);
        const auto action = Parse(c.table);
        action->Do(c.itemContext ? Sim::Context(*item) : Sim::Context(*mSim));
        EXPECT_FLOAT_EQ(warper.GetCurrentMultiplier(), c.afterDo);
        warper.Update(Sim::kSimPeriod);
        EXPECT_NEAR(warper.GetCurrentMultiplier(), c.afterUpdate, 1e-5f);
        mItems->Retire(item->GetGUID());
    }
}

TEST_F(PresentationActions, TimeWarperFromCode)
{
    auto* item = Item(0);
    Sim::cSetTimeWarperAction(Sim::cSetTimeWarperAction::ACTION_SET, 0.75f, 9.0f).Do(Sim::Context(*item));
    EXPECT_FLOAT_EQ(item->GetTimeWarper().GetCurrentMultiplier(), 0.75f);
}

TEST_F(PresentationActions, SimulationSpeed)
{
    struct Case {
        const char* table;
        float speed;     // right after the run, from a speed of 0.5
        float rate;      // the change per step
        float target;
    };
    const Case cases[] = {
        {"{ Type = 'adjustsimspeed' }", 1.0f, 0.0f, 1.0f},
        {"{ Type = 'adjustsimspeed', targetspeed = 0.2, timetotake = 0 }", 0.2f, 0.0f, 0.2f},
        {"{ Type = 'adjustsimspeed', targetspeed = 0.2, timetotake = -3 }", 0.2f, 0.0f, 0.2f},
        {"{ Type = 'adjustsimspeed', targetspeed = 2, timetotake = 0.5 }", 0.5f, (2.0f - 0.5f) / 0.5f / 60.0f, 2.0f},
        {"{ Type = 'adjustsimspeed', targetspeed = 'fast' }", 1.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        mSim->ChangeSimSpeed(0.5f, 0.0f);
        Parse(c.table)->Do(Sim::Context(*mSim));
        EXPECT_FLOAT_EQ(mSim->GetSimSpeed(), c.speed);
        EXPECT_NEAR(mSim->SpeedChangeRate(), c.rate, 1e-7f);
        EXPECT_FLOAT_EQ(mSim->TargetSpeed(), c.target);
    }
    // Nothing to change without a simulation.
    Parse("{ Type = 'adjustsimspeed', targetspeed = 3 }")->Do(Sim::Context());
    EXPECT_FLOAT_EQ(mSim->TargetSpeed(), 1.0f);
}

TEST_F(PresentationActions, CinematicNamesThatLeaveTheFolderAreRefused)
{
    struct Case {
        const char* name;
        bool refused;
    };
    const Case cases[] = {
        {"../secret.lua", true},
        {"sub/../../secret.lua", true},
        {"/secret.lua", true},
        {"\\secret.lua", true},
        {"intro.lua", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mRecorder->mLines.clear();
        const int before = mLog.Count("Refused cinematic name");
        const auto action = Parse(std::string("{ Type = 'playcinematic', Cinematic = [[") + c.name + "]] }");
        action->Do(Sim::Context(*mSim));
        EXPECT_EQ(mLog.Count("Refused cinematic name") - before, c.refused ? 1 : 0);
        // A refused name still makes the action, which posts its empty definition.
        EXPECT_EQ(mRecorder->mLines, std::vector<std::string>{c.refused ? "OnCinematic [] steps 0"
                                                                        : "OnCinematic [Intro] steps 2"});
    }
}

TEST_F(PresentationActions, CinematicFileRunsInADataState)
{
    Parse("{ Type = 'playcinematic', Cinematic = 'probe.lua' }")->Do(Sim::Context(*mSim));
    EXPECT_EQ(mRecorder->mLines, std::vector<std::string>{"OnCinematic [sandboxed] steps 0"});
}

TEST_F(PresentationActions, CinematicIsReadOnceAndSharedWithListeners)
{
    auto action = Parse("{ Type = 'playcinematic', Cinematic = 'intro.lua' }");
    // Later changes to the file do not reach a parsed action.
    Write("movies/intro.lua", "Cinematic = { Name = 'Changed' }");
    LuaObjectManager::GetInstance()->ClearCache();
    action->Do(Sim::Context(*mSim));
    action->Do(Sim::Context(*mSim));
    ASSERT_EQ(mRecorder->mDefinitions.size(), 2u);
    EXPECT_EQ(mRecorder->mDefinitions[0], mRecorder->mDefinitions[1]);
    const std::shared_ptr<const CinematicDefinition> kept = mRecorder->mDefinitions[0];
    const uint32_t id = kept->GetID();
    EXPECT_EQ(CinematicDefinition::Find(id), kept) << "the screen finds the definition by the id it is sent";

    // A listener's share outlives the action that made the definition.
    action.reset();
    mRecorder->mDefinitions.clear();
    EXPECT_EQ(kept->GetName(), "Intro");
    EXPECT_EQ(kept->CountTransitions(), 2u);
    EXPECT_EQ(CinematicDefinition::Find(id), kept);
}

TEST_F(PresentationActions, DestroyedCinematicIsNoLongerFound)
{
    auto action = Parse("{ Type = 'playcinematic', Cinematic = 'intro.lua' }");
    action->Do(Sim::Context(*mSim));
    ASSERT_EQ(mRecorder->mDefinitions.size(), 1u);
    const uint32_t id = mRecorder->mDefinitions[0]->GetID();
    mRecorder->mDefinitions.clear();
    action.reset();
    EXPECT_EQ(CinematicDefinition::Find(id), nullptr);
}

// What the presentation makes of the events: messages 17 (with the id of the
// definition), 18 and 2.
TEST_F(PresentationActions, PresentationTurnsTheEventsIntoMessages)
{
    SimTest::TestSimulation sim;
    sim.SetLevelData(std::make_shared<Sim::LevelData>());
    cMessageQueue<sMessage> queue;
    std::vector<sMessage> posted;
    queue.AddListener([&posted](const sMessage& m) { posted.push_back(m); });
    DraskPresentation presentation(&sim, queue);

    const auto missing = Parse("{ Type = 'playcinematic', Cinematic = 'missing.lua' }");
    const auto intro = Parse("{ Type = 'playcinematic', Cinematic = 'intro.lua' }");
    missing->Do(Sim::Context(sim));
    intro->Do(Sim::Context(sim));
    Parse("{ Type = 'stopcinematic' }")->Do(Sim::Context(sim));
    Parse("{ Type = 'helpbox', duration = 1, text = 'Hi' }")->Do(Sim::Context(sim));
    queue.ProcessMessages();

    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[0].mType, MSG_PlayCinematic);
    const auto empty = CinematicDefinition::Find(uint32_t(posted[0].mArg1));
    ASSERT_NE(empty, nullptr) << "a missing file still posts its definition";
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_EQ(posted[1].mType, MSG_PlayCinematic);
    const auto found = CinematicDefinition::Find(uint32_t(posted[1].mArg1));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetName(), "Intro");
    EXPECT_EQ(posted[2].mType, MSG_StopCinematic);
    EXPECT_EQ(posted[3].mType, MSG_ShowHelpBox);
    EXPECT_EQ(posted[3].mPayload, (std::vector<char>{0x00, 0x00, char(0x80), 0x3F, 0x02, 'H', 'i'}));
}

}  // namespace

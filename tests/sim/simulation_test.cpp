#include "sim/simulation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/timer.h"
#include "input_model/input_thread_interface.h"
#include "level/level.h"
#include "level/level_data.h"
#include "level/map_collision.h"
#include "platform_world.h"
#include "sim/game_item_manager.h"
#include "sim/moving_platform_component.h"
#include "sim/sim_trace.h"
#include "test_simulation.h"

namespace {

using Sim::cSimComponent;
using Sim::kSimPeriod;
using SimTest::TestSimulation;
using testing::ElementsAre;

std::vector<std::string> gLog;

// Records every hook into gLog as "<name>.<hook>".
template <char Name, int Order = 0>
class Recorder : public cSimComponent {
public:
    static constexpr char kName[2] = {Name, 0};
    // The hash of a one-letter lower-case name is its character code.
    static constexpr uint32_t mComponentID = static_cast<unsigned char>(Name);

    explicit Recorder(Sim::cSimulation* sim) : cSimComponent(sim) { gLog.push_back(Tag("new")); }
    ~Recorder() override { gLog.push_back(Tag("delete")); }

    uint32_t GetHashName() const override { return mComponentID; }
    int GetUpdateOrder() const override { return Order; }
    void Serialize(Serializer&) override {}
    void OnResetPre() override { gLog.push_back(Tag("resetpre")); }
    void OnResetPost() override { gLog.push_back(Tag("resetpost")); }
    bool SetValue(unsigned key, const cVariant&) override
    {
        gLog.push_back(Tag("setvalue"));
        return key == mAcceptKey;
    }

    std::vector<float> mDts;
    unsigned mAcceptKey = 1;

protected:
    void DoPreUpdate() override { gLog.push_back(Tag("pre")); }
    void DoUpdate(float dt) override
    {
        gLog.push_back(Tag("update"));
        mDts.push_back(dt);
    }
    void DoPostUpdate() override { gLog.push_back(Tag("post")); }

private:
    static std::string Tag(const char* hook) { return std::string(kName) + "." + hook; }
};

using A = Recorder<'a'>;
using B = Recorder<'b', 5>;
using RecorderC = Recorder<'c'>;
using Pathfinder = Recorder<'p', -1000>;

class RecordingItemManager : public Sim::cGameItemManager {
public:
    explicit RecordingItemManager(Sim::cSimulation* sim) : cGameItemManager(sim) {}

protected:
    void DoUpdate(float dt) override { gLog.push_back("items.update " + std::to_string(dt)); }
};

uint32_t now = 1000;

// Advances the injected clock by 1, 5 and 2 ms in its three hooks.
struct Slow : cSimComponent {
    static constexpr uint32_t mComponentID = Util::StaticInitHash("slow");
    explicit Slow(Sim::cSimulation* sim) : cSimComponent(sim) {}
    uint32_t GetHashName() const override { return mComponentID; }
    void Serialize(Serializer&) override {}
    void DoPreUpdate() override { now += 1; }
    void DoUpdate(float) override { now += 5; }
    void DoPostUpdate() override { now += 2; }
};

class SimulationTest : public testing::Test {
protected:
    void SetUp() override { gLog.clear(); }
};

TEST_F(SimulationTest, ComponentsStepInAscendingUpdateOrderThenCreationOrder)
{
    TestSimulation sim([](TestSimulation& s) {
        s.Add<A>();
        s.Add<B>();
        s.Add<RecorderC>();
        s.Add<Pathfinder>();
    });
    sim.Reset();
    gLog.clear();
    sim.Update(false);
    EXPECT_THAT(gLog, ElementsAre("p.pre", "a.pre", "c.pre", "b.pre", "p.update", "a.update", "c.update", "b.update",
                                  "p.post", "a.post", "c.post", "b.post"));
    // Reset passes run in creation order (all reset orders are 0).
    std::vector<uint32_t> resetIDs;
    for (const cSimComponent* c : sim.GetResetOrder()) resetIDs.push_back(c->GetHashName());
    EXPECT_THAT(resetIDs,
                ElementsAre(A::mComponentID, B::mComponentID, RecorderC::mComponentID, Pathfinder::mComponentID));
}

TEST_F(SimulationTest, ComponentIdsAreTheHashesOfTheirNames)
{
    TestSimulation sim([](TestSimulation& s) { s.Add<A>(); });
    sim.Reset();
    EXPECT_EQ(A::mComponentID, 0x61u);  // 'a'
    ASSERT_NE(sim.GetComponent<A>(), nullptr);
    EXPECT_EQ(sim.GetComponent<A>()->GetHashName(), Util::HashI("a"));
    EXPECT_EQ(sim.GetComponent<B>(), nullptr);
}

TEST_F(SimulationTest, AddingARegisteredIdDestroysTheNewcomer)
{
    A* first = nullptr;
    A* second = nullptr;
    TestSimulation sim([&](TestSimulation& s) {
        first = s.Add<A>();
        second = s.Add<A>();
    });
    sim.Reset();
    EXPECT_EQ(first, second);
    EXPECT_EQ(sim.GetComponentCount(), 1u);
    EXPECT_THAT(gLog, ElementsAre("a.new", "a.new", "a.delete", "a.resetpre", "a.resetpost"));
}

TEST_F(SimulationTest, ResetRunsItsPassesInOrderAndRebuildsComponents)
{
    auto level = std::make_shared<Sim::LevelData>();
    level->mWidth = 10;
    level->mHeight = 5;
    level->mStartActions = [](Sim::cSimulation&) { gLog.push_back("actions"); };
    TestSimulation sim([](TestSimulation& s) {
        s.Add<A>();
        s.Add<RecordingItemManager>();
        s.Add<RecorderC>();
    });
    sim.SetLevelData(level);
    sim.Reset();
    EXPECT_THAT(gLog, ElementsAre("a.new", "c.new", "a.resetpre", "c.resetpre", "actions", "a.resetpost", "c.resetpost",
                                  "items.update 0.000000"));
    ASSERT_NE(sim.GetGameItemManager(), nullptr);
    EXPECT_EQ(sim.GetGameItemManager(), sim.GetComponent<Sim::cGameItemManager>());
    ASSERT_NE(sim.GetLevel(), nullptr);
    EXPECT_EQ(&sim.GetLevel()->GetLevelData(), level.get());
    EXPECT_TRUE(sim.ShouldTether());

    Vect2 min, max;
    EXPECT_TRUE(sim.GetBounds(min, max));
    EXPECT_EQ(min, Vect2(0.0f, 0.0f));
    EXPECT_EQ(max, Vect2(640.0f, 320.0f));

    // A second reset destroys the old set in creation order and restarts the clock only.
    sim.Update(false);
    sim.Update(false);
    sim.SetCounter(7, 3);
    gLog.clear();
    sim.Reset();
    EXPECT_THAT(std::vector<std::string>(gLog.begin(), gLog.begin() + 4),
                ElementsAre("a.delete", "c.delete", "a.new", "c.new"));
    EXPECT_EQ(sim.GetSimSteps(), 2u);
    EXPECT_EQ(sim.GetSimTime().mTick, 0u);
    EXPECT_EQ(sim.GetSimTime().mSubTickTime, 0.0f);
    EXPECT_EQ(sim.GetCounter(7), 3u);
}

TEST_F(SimulationTest, StepTimesAreAccountedPerComponentAndPerStep)
{
    struct StepClock final : cClock {
        uint32_t Ticks() const override { return now; }
        void Delay(uint32_t ms) const override { now += ms; }
    } clock;
    TestSimulation sim(
        [](TestSimulation& s) {
            s.Add<A>();
            s.Add<Slow>();
        },
        clock);
    sim.Reset();
    for (int step = 0; step < 3; ++step) {
        sim.Update(false);
        // Each step counts only its own time.
        EXPECT_FLOAT_EQ(sim.GetComponent<Slow>()->GetFrameTime(), 0.008f);
        EXPECT_FLOAT_EQ(sim.GetComponent<A>()->GetFrameTime(), 0.0f);
        EXPECT_FLOAT_EQ(sim.GetLastUpdateTime(), 0.008f);
    }

    // On the real clock a component with no work reports a small non-negative time.
    TestSimulation real([](TestSimulation& s) { s.Add<A>(); });
    real.Reset();
    real.Update(false);
    EXPECT_GE(real.GetComponent<A>()->GetFrameTime(), 0.0f);
    EXPECT_LT(real.GetComponent<A>()->GetFrameTime(), 0.5f);
}

TEST_F(SimulationTest, StepLengthFollowsTheSpeedRamp)
{
    TestSimulation sim([](TestSimulation& s) { s.Add<A>(); });
    sim.Reset();
    const auto& dts = sim.GetComponent<A>()->mDts;
    auto lastDt = [&] { return dts.back(); };

    sim.Update(false);
    EXPECT_EQ(lastDt(), kSimPeriod);

    // Immediate change: the next step already uses it.
    sim.ChangeSimSpeed(0.5f, 0.0f);
    sim.Update(false);
    EXPECT_EQ(lastDt(), kSimPeriod * 0.5f);

    // A ramp over 0.05 s (three steps at 60 per second) from 0.5 to 2: the
    // rate is 0.5 per step; each step uses the speed left by the step before,
    // and the speed snaps once the remaining difference is below the rate.
    sim.ChangeSimSpeed(2.0f, 0.05f);
    const float rate = (2.0f - 0.5f) / 0.05f * kSimPeriod;
    const float expectedSpeeds[] = {0.5f, 0.5f + rate, 0.5f + rate + rate, 2.0f, 2.0f};
    for (float speed : expectedSpeeds) {
        sim.Update(false);
        EXPECT_FLOAT_EQ(lastDt(), kSimPeriod * speed);
    }
    EXPECT_EQ(sim.GetSimSpeed(), 2.0f);
}

TEST_F(SimulationTest, ARateThatPointsAwaySnapsToTheTarget)
{
    TestSimulation sim([](TestSimulation& s) { s.Add<A>(); });
    sim.Reset();
    sim.TargetSpeed() = 2.0f;
    sim.SpeedChangeRate() = -0.1f;
    sim.Update(false);
    EXPECT_EQ(sim.GetSimSpeed(), 2.0f);
    EXPECT_EQ(sim.SpeedChangeRate(), 0.0f);
    // A rate of 0 with a target elsewhere snaps as well.
    sim.TargetSpeed() = 3.0f;
    sim.Update(false);
    EXPECT_EQ(sim.GetSimSpeed(), 3.0f);
    EXPECT_EQ(sim.GetComponent<A>()->mDts.back(), kSimPeriod * 2.0f);
}

TEST_F(SimulationTest, CountersNeverGoBelowZeroNorAppearOnDecrement)
{
    TestSimulation sim;
    EXPECT_EQ(sim.DecCounter(5), 0u);
    cStringBuilder text(256);
    sim.GetDebugString(text);
    EXPECT_EQ(std::string(text.c_str()).find("counters"), std::string::npos);

    sim.IncCounter(5);
    EXPECT_EQ(sim.GetCounter(5), 1u);
    sim.IncCounter(5);
    EXPECT_EQ(sim.DecCounter(5), 1u);
    EXPECT_EQ(sim.DecCounter(5), 0u);
    EXPECT_EQ(sim.DecCounter(5), 0u);
    EXPECT_EQ(sim.GetCounter(5), 0u);
    sim.SetCounter(9, 0xFFFFFFFFu);
    EXPECT_EQ(sim.GetCounter(9), 0xFFFFFFFFu);
    EXPECT_EQ(sim.GetCounter(10), 0u);
}

TEST_F(SimulationTest, DebugStringListsCountersTenToALine)
{
    TestSimulation sim;
    for (uint32_t key = 1; key <= 11; ++key) sim.SetCounter(key, key);
    sim.SetSpawnCheckpointName("cp2");
    cStringBuilder text(256);
    sim.GetDebugString(text);
    std::string expected = "Sim Seconds: 0.00 speed: 100.00Sim Tick Perfomance: 0.00\ncounters: \n";
    for (uint32_t key = 1; key <= 11; ++key) {
        if (key == 11) expected += "\n";
        expected += "PRODUCTION=" + std::to_string(key) + "  ";
    }
    expected += "Spawn Checkpoint: cp2";
    EXPECT_EQ(text.c_str(), expected);
}

TEST_F(SimulationTest, BoundsAreInclusiveAndOrdered)
{
    TestSimulation sim;
    sim.SetBounds(Vect2(100.0f, -20.0f), Vect2(-50.0f, 80.0f));
    Vect2 min, max;
    EXPECT_FALSE(sim.GetBounds(min, max));
    EXPECT_EQ(min, Vect2(-50.0f, -20.0f));
    EXPECT_EQ(max, Vect2(100.0f, 80.0f));
    struct {
        Vect2 p;
        bool in;
    } const cases[] = {
        {{-50.0f, -20.0f}, true}, {{100.0f, 80.0f}, true},  {{0.0f, 0.0f}, true},    {{-50.01f, 0.0f}, false},
        {{100.01f, 0.0f}, false}, {{0.0f, -20.01f}, false}, {{0.0f, 80.01f}, false}, {{100.0f, -20.0f}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(sim.IsPointInBounds(c.p), c.in) << c.p.x << "," << c.p.y;

    sim.ResetBounds();  // no level: an empty box at the origin
    EXPECT_TRUE(sim.GetBounds(min, max));
    EXPECT_TRUE(sim.IsPointInBounds(Vect2(0.0f, 0.0f)));
    EXPECT_FALSE(sim.IsPointInBounds(Vect2(0.0f, 0.1f)));
}

// The pathfinder as the simulation sees it: a component that drops its
// cached paths when the bounds change.
class RecordingPathfinder : public cSimComponent, public AI::cPathfinderInterface {
public:
    static constexpr uint32_t mComponentID = Sim::ComponentID::kPathfinder;
    explicit RecordingPathfinder(Sim::cSimulation* sim) : cSimComponent(sim) {}
    uint32_t GetHashName() const override { return mComponentID; }
    int GetUpdateOrder() const override { return -1000; }
    void Serialize(Serializer&) override {}
    void OnResetPre() override { gLog.push_back("p.resetpre"); }
    void ClearCachedPaths() override { gLog.push_back("p.clearpaths"); }
};

// Counts the resets of the latched input; every other call does nothing.
class RecordingInputThread : public Input::cInputThreadInterface {
public:
    RecordingInputThread() : cInputThreadInterface("RecordingInput", 0, Priority::Normal) {}
    void GetLatestInput(Input::tInputFrame&, unsigned) override {}
    void GetLatestInput(Input::tInputFrame&) override {}
    void ResetInput() override { gLog.push_back("input.reset"); }
    void AddRumble(const RumbleParameters&, int, unsigned) override {}
    void RemoveRumble(int, unsigned) override {}
    void EnableRumble(bool, unsigned) override {}
    void AddRumble(const RumbleParameters&, int) override {}
    void RemoveRumble(int) override {}
    std::string GetControllerInstanceName(unsigned) override { return {}; }
    std::string GetControllerDeviceName(unsigned) override { return {}; }

protected:
    void Main() override {}
};

TEST_F(SimulationTest, BoundChangesClearThePathfindersCachedPaths)
{
    TestSimulation sim([](TestSimulation& s) {
        s.Add<A>();
        s.Add<RecordingPathfinder>();
    });
    sim.SetBounds(Vect2(0.0f, 0.0f), Vect2(1.0f, 1.0f));  // no pathfinder yet: nothing to clear
    EXPECT_TRUE(gLog.empty());

    // The reset's default bounds come after the new components exist and before their reset passes.
    sim.Reset();
    EXPECT_THAT(gLog, ElementsAre("a.new", "p.clearpaths", "a.resetpre", "p.resetpre", "a.resetpost"));
    gLog.clear();
    sim.SetBounds(Vect2(-5.0f, -5.0f), Vect2(5.0f, 5.0f));
    sim.ResetBounds();
    EXPECT_THAT(gLog, ElementsAre("p.clearpaths", "p.clearpaths"));

    // A purged pathfinder is forgotten.
    gLog.clear();
    sim.PurgeComponents();
    sim.SetBounds(Vect2(0.0f, 0.0f), Vect2(1.0f, 1.0f));
    EXPECT_THAT(gLog, ElementsAre("a.delete"));
}

TEST_F(SimulationTest, ResetDropsTheInputThreadsLatchedInputLast)
{
    RecordingInputThread input;
    auto level = std::make_shared<Sim::LevelData>();
    level->mStartActions = [](Sim::cSimulation&) { gLog.push_back("actions"); };
    TestSimulation sim([](TestSimulation& s) { s.Add<A>(); });
    sim.SetLevelData(level);
    sim.Reset();  // no input thread given: nothing to reset
    EXPECT_THAT(gLog, ElementsAre("a.new", "a.resetpre", "actions", "a.resetpost"));

    sim.SetInputThread(&input);
    gLog.clear();
    sim.Reset();
    EXPECT_THAT(gLog, ElementsAre("a.delete", "a.new", "a.resetpre", "actions", "a.resetpost", "input.reset"));
    // Steps leave the latched input alone.
    gLog.clear();
    sim.Update(false);
    EXPECT_THAT(gLog, ElementsAre("a.pre", "a.update", "a.post"));
    sim.SetInputThread(nullptr);
}

TEST_F(SimulationTest, InputSlotsKeepTheCurrentAndLastFrame)
{
    TestSimulation sim;
    Input::tInputFrame first, second, third;
    first.digital.mDigitalChannelData[0] = 1;
    second.digital.mDigitalChannelData[0] = 2;
    third.digital.mDigitalChannelData[0] = 3;
    sim.SetInputFrame(Sim::CONTROLLER_3, first);
    sim.SetInputFrame(Sim::CONTROLLER_3, second);
    EXPECT_EQ(sim.GetInputFrame(Sim::CONTROLLER_3).digital.mDigitalChannelData[0], 2);
    EXPECT_EQ(sim.GetLastInputFrame(Sim::CONTROLLER_3).digital.mDigitalChannelData[0], 1);
    EXPECT_EQ(sim.GetInputFrame(Sim::CONTROLLER_0).digital.mDigitalChannelData[0], 0);

    EXPECT_TRUE(sim.EnableInput(false));
    sim.SetInputFrame(Sim::CONTROLLER_3, third);
    EXPECT_EQ(sim.GetInputFrame(Sim::CONTROLLER_3).digital.mDigitalChannelData[0], 2);
    EXPECT_EQ(sim.GetLastInputFrame(Sim::CONTROLLER_3).digital.mDigitalChannelData[0], 1);
    EXPECT_FALSE(sim.EnableInput(true));

    // The analogue and stick data travel with the frame too.
    third.analog.m_analog[5] = 0.75f;
    third.sticks.mData[1] = 0x85;
    sim.SetInputFrame(Sim::CONTROLLER_8, third);
    EXPECT_EQ(sim.GetInputFrame(Sim::CONTROLLER_8).analog.m_analog[5], 0.75f);
    EXPECT_EQ(sim.GetInputFrame(Sim::CONTROLLER_8).sticks.mData[1], 0x85);

    // Slots outside 0..8 are not input slots.
    sim.SetInputFrame(Sim::CONTROLLER_AI, third);
    EXPECT_EQ(sim.GetInputFrame(Sim::CONTROLLER_AI).digital.mDigitalChannelData[0], 0);
}

TEST_F(SimulationTest, VarBankReadsTheDefaultForAbsentNames)
{
    TestSimulation sim;
    EXPECT_EQ(sim.GetVarBank().GetValue(Util::HashI("speed")), 0.0f);
    sim.GetVarBank().mValues[Util::HashI("speed")] = 2.5f;
    EXPECT_EQ(sim.GetVarBank().GetValue(Util::HashI("speed")), 2.5f);
    EXPECT_EQ(sim.GetVarBank().GetValue(Util::HashI("other")), 0.0f);
    cRunTimeVarBank<unsigned> counts(7u);
    EXPECT_EQ(counts.GetValue(1), 7u);
}

TEST_F(SimulationTest, ValuesAnswerTheTickAndTetheringAndOfferTheRestToComponents)
{
    TestSimulation sim([](TestSimulation& s) {
        s.Add<A>()->mAcceptKey = 42;
        s.Add<RecorderC>()->mAcceptKey = 43;
    });
    sim.Reset();
    for (int i = 0; i < 3; ++i) sim.Update(false);

    cVariant value;
    EXPECT_TRUE(sim.GetValue(0x824F8574u, value));  // "SimTick"
    EXPECT_EQ(value.GetType(), cVariant::TYPE_INTEGER);
    EXPECT_EQ(value.GetInteger(), sim.GetSimTime().mTick);
    EXPECT_EQ(value.GetInteger(), 2u);  // the clock runs one period behind the step count
    EXPECT_FALSE(sim.GetValue(Util::HashI("other"), value));
    EXPECT_EQ(value.GetType(), cVariant::TYPE_NULL);

    const uint32_t tethering = 0xC38DB4B0u;
    EXPECT_TRUE(sim.SetValue(tethering, cVariant(false)));
    EXPECT_FALSE(sim.ShouldTether());
    EXPECT_FALSE(sim.SetValue(tethering, cVariant(1.0f)));
    EXPECT_FALSE(sim.ShouldTether());

    gLog.clear();
    EXPECT_TRUE(sim.SetValue(42, cVariant(1.0f)));
    EXPECT_THAT(gLog, ElementsAre("a.setvalue"));
    gLog.clear();
    EXPECT_TRUE(sim.SetValue(43, cVariant(1.0f)));
    EXPECT_THAT(gLog, ElementsAre("a.setvalue", "c.setvalue"));
    EXPECT_FALSE(sim.SetValue(44, cVariant(1.0f)));
}

TEST_F(SimulationTest, TraceIsEmptiedByEveryStep)
{
    TestSimulation sim([](TestSimulation& s) { s.Add<A>(); });
    sim.Reset();
    sim.Update(false);
    cStringBuilder text(64);
    text << "left over";
    sim.GetSimTrace()->GetDebugString(text);
    EXPECT_STREQ(text.c_str(), "Sim Trace:\n");
    EXPECT_EQ(sim.GetSimTrace()->GetEventCount(), 0u);

    Sim::cSimTrace::sSimActionTraceEvent entry;
    entry.mSourceKind = Sim::cSimTrace::sTraceEvent::SOURCE_GAME_ITEM;
    entry.mSource = 12;
    entry.mNumber = 3;
    cStringBuilder line(64);
    entry.GetDebugString(line);
    EXPECT_STREQ(line.c_str(), "SimAction: PRODUCTION performed by gameitem 12   | PRODUCTION:3");
    entry.mSourceKind = Sim::cSimTrace::sTraceEvent::SOURCE_SIM_EVENT;
    line.Reset();
    entry.GetDebugString(line);
    EXPECT_STREQ(line.c_str(), "SimAction: PRODUCTION triggered by simevent PRODUCTION   | PRODUCTION:3");
}

TEST_F(SimulationTest, FirstCollisionKeepsTheEarlierHitAndTheLevelWinsTies)
{
    using SimTest::HLine;
    auto level = std::make_shared<Sim::LevelData>();
    TestSimulation sim([](TestSimulation& s) { s.Add<Sim::cMovingPlatformComponent>(); });
    sim.SetLevelData(level);
    const Vect2 from(0.0f, 0.0f), to(0.0f, -100.0f);

    // Platforms are resting one-way tops at the given heights.
    struct {
        std::vector<HLine> level;
        std::vector<float> platforms;
        bool hit;
        float y;
        bool fromLevel;
    } const cases[] = {
        {{}, {}, false, 0.0f, false},
        {{{-40.0f, 1.0f}}, {}, true, -40.0f, true},
        {{}, {-60.0f}, true, -60.0f, false},
        {{{-40.0f, 1.0f}}, {-60.0f}, true, -40.0f, true},
        {{{-70.0f, 1.0f}}, {-30.0f}, true, -30.0f, false},
        {{{-70.0f, 1.0f}}, {-60.0f, -30.0f}, true, -30.0f, false},
        {{{-50.0f, 1.0f}}, {-50.0f}, true, -50.0f, true},
    };
    for (const auto& c : cases) {
        const auto levelWorld = SimTest::MakeLines(c.level);
        level->mMapCollision = levelWorld.get();
        level->mMovingPlatforms.clear();
        for (float y : c.platforms)
            level->mMovingPlatforms.push_back(SimTest::MakePlatform({0.0f, y}, {0.0f, 0.0f}, false));
        sim.Reset();
        const Sim::cCollisionSegment* segment = nullptr;
        CollisionPoint point(Vect2(9.0f, 9.0f), Vect2(), 9.0f);
        EXPECT_EQ(sim.GetFirstCollision(from, to, 5.0f, segment, point), c.hit);
        if (!c.hit) {
            EXPECT_EQ(segment, nullptr);
            EXPECT_EQ(point.mTime, 9.0f);  // untouched on a miss
            continue;
        }
        // The point is the circle's centre at contact, a radius above the surface.
        EXPECT_EQ(point.mPoint.y, c.y + 5.0f);
        if (c.fromLevel) {
            EXPECT_EQ(segment, levelWorld->GetCollisionSegment(0));
        } else {
            const auto* platforms = sim.GetComponent<Sim::cMovingPlatformComponent>();
            const unsigned index = c.platforms.back() == c.y ? unsigned(c.platforms.size() - 1) : 0u;
            EXPECT_EQ(segment, platforms->GetPlatform(index)->GetCollisionSegment(0));
        }
    }

    // Without any collision at all nothing is hit.
    level->mMapCollision = nullptr;
    level->mMovingPlatforms.clear();
    sim.Reset();
    const Sim::cCollisionSegment* segment = nullptr;
    CollisionPoint point;
    EXPECT_FALSE(sim.GetFirstCollision(from, to, 5.0f, segment, point));
}

TEST_F(SimulationTest, FindGroundPointLooksBelowThenAbove)
{
    auto level = std::make_shared<Sim::LevelData>();
    TestSimulation sim;
    sim.SetLevelData(level);
    struct {
        const char* name;
        std::vector<SimTest::HLine> lines;
        bool found;
        float y;  // of the returned point (the circle's centre at contact); NAN when untouched
    } const cases[] = {
        {"floor below", {{-100.0f, 1.0f}}, true, -92.0f},
        // Segments are seen only from their front: a ceiling below is invisible.
        {"ceiling below", {{-100.0f, -1.0f}}, false, NAN},
        {"floor 600 below", {{-600.0f, 1.0f}}, false, NAN},
        {"floor above", {{200.0f, 1.0f}}, true, 208.0f},
        {"floor under a ceiling above", {{200.0f, 1.0f}, {300.0f, -1.0f}}, true, 208.0f},
        {"ceiling above", {{300.0f, -1.0f}}, false, 292.0f},
        {"floor 600 above", {{600.0f, 1.0f}}, false, NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto world = SimTest::MakeLines(c.lines);
        level->mMapCollision = world.get();
        const Sim::cCollisionSegment* segment = nullptr;
        CollisionPoint point(Vect2(0.0f, NAN), Vect2(), 0.0f);
        EXPECT_EQ(sim.FindGroundPoint(Vect2(10.0f, 0.0f), 8.0f, segment, point), c.found);
        if (std::isnan(c.y))
            EXPECT_TRUE(std::isnan(point.mPoint.y));
        else
            EXPECT_EQ(point.mPoint.y, c.y);
    }
}

}  // namespace

namespace {

// Looks the other recorder up while it is being destroyed.
struct Watcher : cSimComponent {
    static constexpr uint32_t mComponentID = Util::StaticInitHash("watcher");
    explicit Watcher(Sim::cSimulation* sim) : cSimComponent(sim) {}
    ~Watcher() override { gLog.push_back(mSimulation->GetComponent<A>() ? "a alive" : "a gone"); }
    uint32_t GetHashName() const override { return mComponentID; }
    void Serialize(Serializer&) override {}
};

TEST_F(SimulationTest, PurgeDestroysInCreationOrderAndForgetsTheDestroyed)
{
    TestSimulation sim([](TestSimulation& s) {
        s.Add<A>();
        s.Add<Watcher>();
    });
    sim.Reset();
    gLog.clear();
    sim.PurgeComponents();
    EXPECT_THAT(gLog, ElementsAre("a.delete", "a gone"));
    EXPECT_EQ(sim.GetComponentCount(), 0u);
    EXPECT_TRUE(sim.GetUpdateOrder().empty());
}

}  // namespace

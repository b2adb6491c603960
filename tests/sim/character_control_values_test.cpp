#include "sim/character_control_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "attribute_test_env.h"
#include "foundation/hash.h"
#include "foundation/string_builder.h"
#include "sim/attributes_manager.h"
#include "sim/drask_character_control_values.h"
#include "sim/drask_game_item.h"
#include "sim/sim_events.h"
#include "test_game_item.h"
#include "test_simulation.h"

using Sim::cDraskCharacterControlValues;
using Sim::cMashTracker;
using Util::HashI;
using CV = Sim::cDraskCharacterControlValues;

namespace {

constexpr float kDt = 1.0f / 60.0f;
// The tracker's seconds per tick.
constexpr double kTickSeconds = double(0.016666668f);

// ---------------------------------------------------------------------------
// Mash tracker

// Feeds the pattern, one update per entry.
void Feed(cMashTracker& tracker, const std::vector<bool>& pattern)
{
    for (bool down : pattern) tracker.Update(down);
}

std::vector<bool> EveryOther(size_t ticks)
{
    std::vector<bool> pattern(ticks);
    for (size_t i = 0; i < ticks; i += 2) pattern[i] = true;
    return pattern;
}

TEST(MashTracker, RateWindowAndCapacity)
{
    struct Case {
        const char* what;
        std::vector<bool> pattern;
        size_t samples;
        double rate;
    };
    std::vector<bool> twoPresses(60, false);
    twoPresses[0] = twoPresses[2] = true;
    std::vector<bool> twoPressesLater = twoPresses;
    twoPressesLater.push_back(false);
    const Case cases[] = {
        {"nothing pressed", std::vector<bool>(10, false), 0, 0.0},
        {"a single press", {true, true, true, false}, 1, 0.0},
        // Thirty edges in a second: the ring keeps the newest 29.
        {"every other step for a second", EveryOther(60), 29, 28.0 / (56.0 * kTickSeconds)},
        {"two presses, the first 59 ticks old", twoPresses, 2, 1.0 / (2.0 * kTickSeconds)},
        {"two presses, the first 60 ticks old", twoPressesLater, 1, 0.0},
        {"held throughout is one press", std::vector<bool>(30, true), 1, 0.0},
    };
    for (const Case& c : cases) {
        cMashTracker tracker(1.0f);
        EXPECT_EQ(tracker.mSampleRecords.capacity(), 29u);
        Feed(tracker, c.pattern);
        EXPECT_EQ(tracker.mSampleRecords.size(), c.samples) << c.what;
        EXPECT_FLOAT_EQ(tracker.GetHz(), float(c.rate)) << c.what;
        EXPECT_EQ(tracker.mTick, c.pattern.size()) << c.what;
    }
    // Just under 30, because a tick counts slightly more than 1/60 s.
    cMashTracker tracker(1.0f);
    Feed(tracker, EveryOther(60));
    EXPECT_LT(tracker.GetHz(), 30.0f);
    EXPECT_GT(tracker.GetHz(), 29.99f);
}

TEST(MashTracker, MatchesBruteForceOverRandomPatterns)
{
    std::mt19937 random(1234);
    for (int run = 0; run < 200; ++run) {
        const size_t ticks = 1 + random() % 300;
        const unsigned density = 1 + random() % 4;
        std::vector<bool> pattern(ticks);
        for (size_t t = 0; t < ticks; ++t) pattern[t] = random() % density == 0;

        cMashTracker tracker(1.0f);
        Feed(tracker, pattern);

        // Reference: press edges no older than 59 ticks before the last
        // update, at most the newest 29 of them.
        std::vector<uint32_t> edges;
        for (size_t t = 0; t < ticks; ++t)
            if (pattern[t] && (t == 0 || !pattern[t - 1])) edges.push_back(uint32_t(t));
        const uint32_t last = uint32_t(ticks - 1);
        const uint32_t threshold = last > 59 ? last - 59 : 0;
        std::erase_if(edges, [&](uint32_t t) { return t < threshold; });
        if (edges.size() > 29) edges.erase(edges.begin(), edges.end() - 29);

        ASSERT_EQ(std::vector<uint32_t>(tracker.mSampleRecords.begin(), tracker.mSampleRecords.end()), edges)
            << "run " << run;
        const double expected =
            edges.size() < 2 ? 0.0 : double(edges.size() - 1) / (double(edges.back() - edges.front()) * kTickSeconds);
        EXPECT_NEAR(tracker.GetHz(), expected, expected * 1e-5) << "run " << run;
    }
}

TEST(MashTracker, ResetKeepsTheTickAndZeroCapacityTakesNothing)
{
    cMashTracker tracker(1.0f);
    Feed(tracker, {true, false, true});
    tracker.Reset();
    EXPECT_TRUE(tracker.mSampleRecords.empty());
    EXPECT_FALSE(tracker.mLastButtonState);
    EXPECT_EQ(tracker.mTick, 3u);
    // Still down after the reset: a new edge.
    tracker.Update(true);
    ASSERT_EQ(tracker.mSampleRecords.size(), 1u);
    EXPECT_EQ(tracker.mSampleRecords.front(), 3u);

    cMashTracker empty(0.0f);
    EXPECT_EQ(empty.mSampleRecords.capacity(), 0u);
    Feed(empty, EveryOther(20));
    EXPECT_TRUE(empty.mSampleRecords.empty());
    EXPECT_EQ(empty.GetHz(), 0.0f);
}

// The stream layout, little-endian: window, tick, last state, then count,
// capacity and the samples.
std::vector<char> TrackerBytes(float window, uint32_t tick, bool last, uint32_t count, uint32_t capacity,
                               const std::vector<uint32_t>& samples)
{
    std::vector<char> out;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
    };
    uint32_t windowBits;
    std::memcpy(&windowBits, &window, 4);
    put32(windowBits);
    put32(tick);
    out.push_back(last ? 1 : 0);
    put32(count);
    put32(capacity);
    for (uint32_t s : samples) put32(s);
    return out;
}

bool ReadTracker(cMashTracker& tracker, const std::vector<char>& bytes)
{
    Serializer s(BinaryReaderChecked(bytes.data(), int(bytes.size())));
    tracker.Serialize(s);
    return !s.Failed();
}

TEST(MashTracker, StreamLayoutAndHostileCounts)
{
    test_support::LogCapture log(db::GAME_ID);

    // Written the way the reference layout says.
    cMashTracker written(1.0f);
    Feed(written, {true, false, true, false, false});
    std::vector<char> bytes;
    Serializer out(bytes, nullptr);
    written.Serialize(out);
    EXPECT_EQ(bytes, TrackerBytes(1.0f, 5, false, 2, 29, {0, 2}));

    // A stored capacity that differs resizes the ring.
    cMashTracker tracker(1.0f);
    ASSERT_TRUE(ReadTracker(tracker, TrackerBytes(2.0f, 7, true, 2, 5, {3, 5})));
    EXPECT_EQ(tracker.mSampleRecords.capacity(), 5u);
    EXPECT_EQ(std::vector<uint32_t>(tracker.mSampleRecords.begin(), tracker.mSampleRecords.end()),
              (std::vector<uint32_t>{3, 5}));
    EXPECT_EQ(tracker.mTick, 7u);
    EXPECT_TRUE(tracker.mLastButtonState);
    EXPECT_EQ(tracker.mSamplingWindow, 2.0f);

    struct Bad {
        const char* what;
        std::vector<char> bytes;
        const char* logged;
    };
    std::vector<char> truncated = TrackerBytes(1.0f, 7, false, 3, 29, {1, 2, 3});
    truncated.resize(truncated.size() - 2);
    const Bad bad[] = {
        {"huge capacity", TrackerBytes(1.0f, 7, false, 1, 0xFFFFFFFFu, {1}), "cMashTracker: refused"},
        {"more samples than capacity", TrackerBytes(1.0f, 7, false, 3, 2, {1, 2, 3}), "cMashTracker: refused"},
        {"count beyond the stream", TrackerBytes(1.0f, 7, false, 1000, 1000, {1}), "cut short (1000 claimed)"},
        {"truncated sample", truncated, "cut short (3 claimed)"},
    };
    for (const Bad& b : bad) {
        cMashTracker target(1.0f);
        Feed(target, {true});
        EXPECT_FALSE(ReadTracker(target, b.bytes)) << b.what;
        EXPECT_TRUE(target.mSampleRecords.empty()) << b.what;
        EXPECT_TRUE(log.Contains(b.logged)) << b.what;
    }

    // A window that is not a number neither traps nor keeps samples.
    cMashTracker odd(1.0f);
    ASSERT_TRUE(ReadTracker(odd, TrackerBytes(std::nanf(""), 100, false, 1, 4, {99})));
    odd.Update(true);
    odd.Update(false);
    EXPECT_EQ(odd.GetHz(), 0.0f);
}

// ---------------------------------------------------------------------------
// Control values on a game item

struct EventRecorder {
    void OnEvent(const Sim::cSimEvent& event)
    {
        mEvents.push_back(event.GetHashID());
        mSubjects.push_back(event.mSubjectGUID);
    }
    std::vector<uint32_t> mEvents;
    std::vector<uint32_t> mSubjects;
};

class ControlValuesTest : public attrtest::AttributesEnv {
protected:
    void SetUp() override
    {
        attrtest::AttributesEnv::SetUp();
        Write("attributes/hero.lua",
              "hero = { type = 'player', Locomotion = { AirControlSpeed = 300 },"
              " GunItems = { { anim = 'pistol' }, { anim = 'rifle' }, { anim = 'cannon' } },"
              " MeleeItems = { { anim = 'knife' }, { anim = 'axe' } } }");
        mManager = std::make_unique<Sim::cAttributesManager>();
        Sim::cAttributesManager::s_instance = mManager.get();
        ASSERT_TRUE(mManager->LoadGameItemAttributes("hero", "attributes/hero.lua", false));
        mSim = std::make_unique<SimTest::TestSimulation>();
        mSim->Reset();
        mSim->GetEventManager()->AddListener<EventRecorder, &EventRecorder::OnEvent>(&mRecorder);

        mItem = std::make_unique<SimTest::TestItem>(mSim.get(), 42);
        ASSERT_TRUE(mItem->SetAttributes(HashI("hero")));
        mPhysics = mItem->AddPhysics();
        mState = mItem->AddStateGraph();
        mCombat = mItem->AddCombat();
        mItem->SetControllerID(Sim::CONTROLLER_1);
        mControls = mItem->AddComponent(std::make_unique<cDraskCharacterControlValues>(mItem.get()));
    }
    void TearDown() override
    {
        mItem.reset();
        mSim.reset();
        Sim::cAttributesManager::s_instance = nullptr;
        mManager.reset();
        attrtest::AttributesEnv::TearDown();
    }

    // One step with the frame as the controller's input.
    void Step(const Input::tInputFrame& frame, float dt = kDt)
    {
        mSim->SetInputFrame(Sim::CONTROLLER_1, frame);
        mControls->Update(dt);
    }
    static Input::tInputFrame Buttons(std::initializer_list<int> bits)
    {
        Input::tInputFrame frame;
        for (int bit : bits) frame.digital.Set(bit, true);
        return frame;
    }
    static Input::tInputFrame Stick(Input::StickIdentifier stick, unsigned angle, unsigned magnitude)
    {
        Input::tInputFrame frame;
        frame.sticks.mData[stick] = static_cast<unsigned char>((magnitude << 6) | (angle & 63));
        return frame;
    }
    std::vector<uint32_t> Held() const
    {
        std::vector<uint32_t> held;
        for (uint32_t i = 0; i < CV::CONTROL_COUNT; ++i)
            if (mControls->IsHeld(i)) held.push_back(i);
        return held;
    }

    std::unique_ptr<Sim::cAttributesManager> mManager;
    std::unique_ptr<SimTest::TestSimulation> mSim;
    std::unique_ptr<SimTest::TestItem> mItem;
    EventRecorder mRecorder;
    SimTest::FakePhysics* mPhysics = nullptr;
    SimTest::FakeStateGraph* mState = nullptr;
    SimTest::FakeCombat* mCombat = nullptr;
    cDraskCharacterControlValues* mControls = nullptr;
};

TEST_F(ControlValuesTest, HoldPressAndReleaseLatch)
{
    const Input::tInputFrame jump = Buttons({1});
    const Input::tInputFrame none;
    const uint32_t J = CV::CONTROL_JUMP;
    const float dt = 0.25f;  // exact in binary, so times compare exactly

    for (int step = 1; step <= 3; ++step) {
        Step(jump, dt);
        EXPECT_TRUE(mControls->IsHeld(J));
        EXPECT_EQ(mControls->PressedThisTick(J), step == 1) << "step " << step;
        EXPECT_EQ(mControls->GetTimePressed(J), dt * float(step));
        EXPECT_EQ(mControls->GetTimeReleased(J), 0.0f);
    }
    EXPECT_TRUE(mControls->HasBeenPressed(J));
    EXPECT_FALSE(mControls->HasBeenReleased(J));

    Step(none, dt);
    Step(none, dt);
    EXPECT_FALSE(mControls->IsHeld(J));
    EXPECT_FALSE(mControls->PressedThisTick(J));
    EXPECT_EQ(mControls->GetTimePressed(J), 0.0f);
    EXPECT_EQ(mControls->GetTimeReleased(J), 2 * dt);
    EXPECT_TRUE(mControls->HasBeenPressed(J)) << "latched until reset";
    EXPECT_TRUE(mControls->HasBeenReleased(J));

    // Each way of clearing the latches.
    mControls->ResetPressed(CV::CONTROL_BLK1);
    EXPECT_TRUE(mControls->HasBeenPressed(J));
    mControls->ResetPressed(J);
    EXPECT_FALSE(mControls->HasBeenPressed(J));
    EXPECT_FALSE(mControls->HasBeenReleased(J));
    Step(jump, dt);
    mItem->OnEnterNewState();
    EXPECT_FALSE(mControls->HasBeenPressed(J));
    EXPECT_TRUE(mControls->IsHeld(J)) << "a new state keeps what is held";
    Step(none, dt);
    mControls->ResetPressed();
    EXPECT_FALSE(mControls->HasBeenReleased(J));

    // Indices that name no control.
    for (uint32_t bad : {uint32_t(CV::CONTROL_COUNT), 1000u, 0xFFFFFFFFu}) {
        mControls->SetControlValue(bad, true);
        mControls->ResetPressed(bad);
        EXPECT_FALSE(mControls->IsHeld(bad));
        EXPECT_FALSE(mControls->PressedThisTick(bad));
        EXPECT_FALSE(mControls->HasBeenPressed(bad));
        EXPECT_FALSE(mControls->HasBeenReleased(bad));
        EXPECT_EQ(mControls->GetTimePressed(bad), 0.0f);
        EXPECT_EQ(mControls->GetTimeReleased(bad), 0.0f);
        EXPECT_EQ(mControls->GetControlMashRate(bad), 0.0f);
    }
}

TEST_F(ControlValuesTest, ButtonsComeFromTheirFrameBits)
{
    struct Case {
        int bit;  // digital bit; -1: the directional engaged bit
        uint32_t control;
    };
    const Case cases[] = {
        {0, CV::CONTROL_SCND},   {1, CV::CONTROL_JUMP}, {2, CV::CONTROL_MELE},  {3, CV::CONTROL_GUN},
        {4, CV::CONTROL_THRW},   {5, CV::CONTROL_BLK2}, {6, CV::CONTROL_TANT},  {7, CV::CONTROL_BLK1},
        {8, CV::CONTROL_GUNP},   {9, CV::CONTROL_GUNN}, {10, CV::CONTROL_MLEP}, {11, CV::CONTROL_MLEN},
        {-1, CV::CONTROL_FULLS},
    };
    for (const Case& c : cases) {
        Input::tInputFrame frame;
        if (c.bit >= 0)
            frame.digital.Set(c.bit, true);
        else
            frame.directional.mData[0] = 0x10;
        Step(frame);
        EXPECT_EQ(Held(), std::vector<uint32_t>{c.control}) << "bit " << c.bit;
        Step(Input::tInputFrame());
    }
    // Unused bits and other directional bits set nothing.
    Input::tInputFrame unused;
    for (int bit = 12; bit < 16; ++bit) unused.digital.Set(bit, true);
    unused.directional.mData[0] = 0x0F;
    unused.directional.mData[1] = 0x10;
    Step(unused);
    EXPECT_TRUE(Held().empty());
}

TEST_F(ControlValuesTest, SticksReadRelativeToFacing)
{
    using S = Input::StickIdentifier;
    const uint32_t F = CV::CONTROL_FRWD, B = CV::CONTROL_BACK, U = CV::CONTROL_UP, D = CV::CONTROL_DOWN;
    const uint32_t F2 = CV::CONTROL_FRWD2, B2 = CV::CONTROL_BACK2, U2 = CV::CONTROL_UP2, D2 = CV::CONTROL_DOWN2;
    struct Case {
        S stick;
        unsigned angle;
        unsigned magnitude;
        bool facingRight;
        std::vector<uint32_t> held;
        float radians;  // the stick angle kept for conditions
    };
    const float q = 0.7853982f;
    const Case cases[] = {
        {Input::STICK_0, 0, 2, true, {F}, 0.0f},
        {Input::STICK_0, 0, 1, true, {}, 0.0f},  // too weak for the left stick
        {Input::STICK_0, 16, 3, true, {U}, 2 * q},
        {Input::STICK_0, 48, 3, true, {D}, -1.5707965f},
        {Input::STICK_0, 32, 3, true, {B}, 3.1415927f},
        {Input::STICK_0, 32, 3, false, {F}, 0.0f},  // backward in the frame is forward when facing left
        {Input::STICK_0, 0, 3, false, {B}, 3.1415927f},
        {Input::STICK_0, 20, 3, false, {U}, 1.1780972f},  // 12/64 of a turn once mirrored
        {Input::STICK_0, 8, 3, true, {}, q},              // exactly on a diagonal
        {Input::STICK_0, 24, 3, true, {}, 2.3561945f},
        {Input::STICK_0, 40, 3, true, {}, -2.3561945f},
        // 56/64 of a turn less a full turn in single precision lands just
        // inside the forward quarter (worked out with Python's float32).
        {Input::STICK_0, 56, 3, true, {F}, -0.785398006f},
        {Input::STICK_1, 0, 2, true, {}, 0.0f},  // the right stick needs full deflection
        {Input::STICK_1, 0, 3, true, {F2}, 0.0f},
        {Input::STICK_1, 32, 3, true, {B2}, 3.1415927f},
        {Input::STICK_1, 16, 3, false, {U2}, 1.5707964f},
        {Input::STICK_1, 48, 3, false, {D2}, -1.5707964f},
        {Input::STICK_1, 5, 0, true, {}, 0.0f},  // at rest the angle reads 0
    };
    for (const Case& c : cases) {
        mPhysics->mFacingRight = c.facingRight;
        Step(Stick(c.stick, c.angle, c.magnitude));
        const std::string what = "stick " + std::to_string(c.stick) + " angle " + std::to_string(c.angle) + " mag " +
                                 std::to_string(c.magnitude);
        EXPECT_EQ(Held(), c.held) << what;
        EXPECT_EQ(mControls->GetStickMagnitude(c.stick), int32_t(c.magnitude)) << what;
        EXPECT_FLOAT_EQ(mControls->GetStickAngle(c.stick), c.radians) << what;
        const S other = c.stick == Input::STICK_0 ? Input::STICK_1 : Input::STICK_0;
        EXPECT_EQ(mControls->GetStickMagnitude(other), 0) << what;
        EXPECT_EQ(mControls->GetStickAngle(other), 0.0f) << what;
    }
}

TEST_F(ControlValuesTest, MashRateOfAControl)
{
    const Input::tInputFrame gun = Buttons({3});
    for (int tick = 0; tick < 60; ++tick) Step(tick % 2 == 0 ? gun : Input::tInputFrame());
    EXPECT_FLOAT_EQ(mControls->GetControlMashRate(CV::CONTROL_GUN), float(28.0 / (56.0 * kTickSeconds)));
    EXPECT_EQ(mControls->GetControlMashRate(CV::CONTROL_JUMP), 0.0f);
}

TEST_F(ControlValuesTest, DisabledControlClearsEveryStep)
{
    const Input::tInputFrame jump = Buttons({1, 9});
    Step(jump);
    Step(Input::tInputFrame());
    Step(jump);
    ASSERT_GT(mControls->GetControlMashRate(CV::CONTROL_JUMP), 0.0f);
    mRecorder.mEvents.clear();

    mItem->SetDisableControl(true);
    EXPECT_TRUE(Held().empty());
    EXPECT_FALSE(mControls->HasBeenPressed(CV::CONTROL_JUMP));
    EXPECT_EQ(mControls->GetControlMashRate(CV::CONTROL_JUMP), 0.0f);
    EXPECT_EQ(mControls->GetTimeSinceRangedSwitch(), CV::kNoSwitch) << "a pending switch event is dropped";
    for (int i = 0; i < 30; ++i) Step(jump);
    EXPECT_TRUE(Held().empty()) << "input is not read while disabled";
    EXPECT_EQ(mControls->GetTimeReleased(CV::CONTROL_JUMP), 0.0f);
    EXPECT_TRUE(mState->mEvents.empty());
    EXPECT_TRUE(mRecorder.mEvents.empty());

    mItem->SetDisableControl(false);
    Step(jump);
    EXPECT_TRUE(mControls->PressedThisTick(CV::CONTROL_JUMP)) << "held through the disable, seen as a new press";
}

TEST_F(ControlValuesTest, AirSteering)
{
    const uint32_t kAir = HashI("aircontrol");
    struct Case {
        const char* what;
        Input::tInputFrame frame;
        bool facingRight;
        float vx;
        float expectedVx;
        bool steers;  // whether the velocity is set at all
    };
    const Input::tInputFrame forward = Stick(Input::STICK_0, 0, 3);
    const Case cases[] = {
        {"forward, slower than the air speed", forward, true, 100.0f, 300.0f, true},
        {"forward, already faster", forward, true, 500.0f, 500.0f, true},
        {"forward facing left", Stick(Input::STICK_0, 32, 3), false, -100.0f, -300.0f, true},
        {"forward facing left, already faster", Stick(Input::STICK_0, 32, 3), false, -450.0f, -450.0f, true},
        {"nothing held keeps the velocity", Input::tInputFrame(), true, 120.0f, 120.0f, true},
        {"back briefly keeps the velocity", Stick(Input::STICK_0, 32, 3), true, 120.0f, 120.0f, true},
    };
    mState->mTags.insert(kAir);
    for (const Case& c : cases) {
        mPhysics->mFacingRight = c.facingRight;
        mPhysics->mAirVelocity = Vect2(c.vx, -50.0f);
        mPhysics->mSetVelocityCalls = 0;
        Step(c.frame);
        EXPECT_EQ(mPhysics->mSetVelocityCalls, c.steers ? 1 : 0) << c.what;
        EXPECT_EQ(mPhysics->mVelocity.x, c.expectedVx) << c.what;
        EXPECT_EQ(mPhysics->mVelocity.y, -50.0f) << c.what;
        EXPECT_EQ(mPhysics->mFacingRight, c.facingRight) << c.what;
        Step(Input::tInputFrame());
    }

    // Forward and back together stop the horizontal motion.
    mPhysics->mAirVelocity = Vect2(200.0f, 0.0f);
    mControls->SetControlValue(CV::CONTROL_BACK, true);
    mControls->SetControlValue(CV::CONTROL_FRWD, true);
    mControls->DoGameSpecificUpdate(kDt);
    EXPECT_EQ(mPhysics->mVelocity.x, 0.0f);

    // Each gate on its own stops the steering.
    struct Gate {
        const char* what;
        std::function<void()> apply;
    };
    const Gate gates[] = {
        {"on the ground", [&] { mPhysics->mCollisionStatus = 1; }},
        {"bounced this step", [&] { mPhysics->mBouncesThisTick = 1; }},
        {"state without the tag", [&] { mState->mTags.erase(kAir); }},
        {"dead", [&] { mCombat->mHealth = 0.0f; }},
    };
    for (const Gate& gate : gates) {
        mPhysics->mCollisionStatus = 3;
        mPhysics->mBouncesThisTick = 0;
        mState->mTags.insert(kAir);
        mCombat->mHealth = 100.0f;
        gate.apply();
        mPhysics->mSetVelocityCalls = 0;
        Step(forward);
        EXPECT_EQ(mPhysics->mSetVelocityCalls, 0) << gate.what;
        Step(Input::tInputFrame());
    }
}

TEST_F(ControlValuesTest, HoldingBackInTheAirTurnsAround)
{
    mState->mTags.insert(HashI("aircontrol"));
    mPhysics->mAirVelocity = Vect2(80.0f, 0.0f);
    // The stick stays pointing left in frame terms: back while facing right.
    const Input::tInputFrame left = Stick(Input::STICK_0, 32, 3);
    int turnedAt = -1;
    for (int step = 1; step <= 10 && turnedAt < 0; ++step) {
        Step(left);
        EXPECT_EQ(mPhysics->mVelocity.x, 80.0f) << "turning keeps the velocity";
        if (!mPhysics->mFacingRight) turnedAt = step;
    }
    // Held for more than 7/60 s: on the 8th step (7 steps make 0.11666667 s,
    // not above the limit).
    EXPECT_EQ(turnedAt, 8);
    // Facing left now, the same stick is forward.
    Step(left);
    EXPECT_TRUE(mControls->IsHeld(CV::CONTROL_FRWD));
    EXPECT_EQ(mPhysics->mVelocity.x, -300.0f);
}

TEST_F(ControlValuesTest, WeaponCycling)
{
    const uint32_t pistol = HashI("pistol"), rifle = HashI("rifle"), cannon = HashI("cannon");
    const uint32_t knife = HashI("knife"), axe = HashI("axe");
    enum { GUNN = 9, GUNP = 8, MLEN = 11, MLEP = 10 };
    struct Case {
        const char* what;
        int bit;
        std::vector<uint32_t> owned;
        uint32_t current;
        uint32_t expected;
    };
    const std::vector<uint32_t> all = {pistol, rifle, cannon, knife, axe};
    const Case cases[] = {
        {"previous gun from the first wraps to the last", GUNP, all, pistol, cannon},
        {"next gun", GUNN, all, pistol, rifle},
        {"next gun from the last wraps to the first", GUNN, all, cannon, pistol},
        {"guns not held are skipped", GUNN, {pistol, cannon}, pistol, cannon},
        {"previous skips too", GUNP, {rifle}, cannon, rifle},
        {"only the current held", GUNN, {pistol}, pistol, pistol},
        {"nothing held leaves the weapon", GUNN, {}, rifle, rifle},
        {"a weapon not in the list stays", GUNN, all, HashI("slingshot"), HashI("slingshot")},
        {"next melee", MLEN, all, knife, axe},
        {"previous melee wraps", MLEP, all, knife, axe},
        {"melee with none held", MLEN, {}, axe, axe},
    };
    Sim::sGameItemInfo& info = mItem->GetGameItemInfo();
    for (const Case& c : cases) {
        const bool gun = c.bit == GUNN || c.bit == GUNP;
        info.mSelectableInventory = std::set<uint32_t>(c.owned.begin(), c.owned.end());
        info.mSelectedGun = gun ? c.current : pistol;
        info.mSelectedMelee = gun ? knife : c.current;
        mRecorder.mEvents.clear();
        mRecorder.mSubjects.clear();
        const size_t logLines = mGame->Count();

        // The fire buttons' latches are cleared by a switch of their kind.
        Step(Buttons({3, 0}));
        Step(Buttons({c.bit}));
        EXPECT_EQ(gun ? info.mSelectedGun : info.mSelectedMelee, c.expected) << c.what;
        EXPECT_EQ(gun ? info.mSelectedMelee : info.mSelectedGun, gun ? knife : pistol) << c.what;
        EXPECT_EQ(mControls->HasBeenPressed(CV::CONTROL_GUN), !gun) << c.what;
        EXPECT_EQ(mControls->HasBeenPressed(CV::CONTROL_SCND), gun) << c.what;
        EXPECT_EQ(mRecorder.mEvents, std::vector<uint32_t>{HashI("OnSelectedWeaponChange")}) << c.what;
        EXPECT_EQ(mRecorder.mSubjects, std::vector<uint32_t>{42u}) << c.what;
        ASSERT_EQ(mGame->Count(), logLines + 1) << c.what;
        EXPECT_NE(mGame->Lines().back().find(gun ? "selected new gun: PRODUCTION" : "selected new melee: PRODUCTION"),
                  std::string::npos)
            << c.what << ": " << mGame->Lines().back();
        EXPECT_EQ(gun ? mControls->GetTimeSinceRangedSwitch() : mControls->GetTimeSinceMeleeSwitch(), kDt) << c.what;

        // Holding the button switches no further.
        Step(Buttons({c.bit}));
        EXPECT_EQ(gun ? info.mSelectedGun : info.mSelectedMelee, c.expected) << c.what;
        EXPECT_EQ(mRecorder.mEvents.size(), 1u) << c.what;
        Step(Input::tInputFrame());
        mControls->Clear();
    }

    // A gun button together with a melee button is a gun switch; its direction
    // follows either "next" button.
    info.mSelectableInventory = std::set<uint32_t>(all.begin(), all.end());
    info.mSelectedGun = pistol;
    info.mSelectedMelee = knife;
    Step(Buttons({GUNP, MLEN}));
    EXPECT_EQ(info.mSelectedGun, rifle);
    EXPECT_EQ(info.mSelectedMelee, knife);
}

TEST_F(ControlValuesTest, SwitchEventsArriveOnceAQuarterSecondLater)
{
    const uint32_t ranged = HashI("onswitchranged"), melee = HashI("onswitchmelee");
    // Steps of 1/16 s add up exactly: the switch step leaves the timer at
    // 1/16, and the event comes on the step that starts at 0.25 s.
    const float dt = 0.0625f;
    Step(Buttons({9}), dt);  // step 0: next gun
    EXPECT_TRUE(mState->mEvents.empty());
    std::vector<int> rangedSteps;
    for (int step = 1; step <= 20; ++step) {
        Step(step == 2 ? Buttons({11}) : Input::tInputFrame(), dt);  // step 2: next melee
        for (uint32_t e : mState->mEvents) {
            if (e == ranged) rangedSteps.push_back(step);
            if (e == melee) rangedSteps.push_back(100 + step);
        }
        mState->mEvents.clear();
    }
    EXPECT_EQ(rangedSteps, (std::vector<int>{4, 106}));

    // At 60 steps a second: once, on the step that crosses 0.25 s.
    Step(Buttons({8}));
    std::vector<int> steps;
    float since = 0.0f;
    for (int step = 1; step <= 120; ++step) {
        const float before = mControls->GetTimeSinceRangedSwitch();
        Step(Input::tInputFrame());
        for (uint32_t e : mState->mEvents) {
            EXPECT_EQ(e, ranged);
            steps.push_back(step);
            since = before;
        }
        mState->mEvents.clear();
    }
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_LE(since, 0.25f);
    EXPECT_GT(since + kDt, 0.25f);
}

TEST_F(ControlValuesTest, NamesAndDebugText)
{
    struct Case {
        uint32_t index;
        const char* name;
    };
    const Case cases[] = {{0, "JUMP"},   {4, "UP  "},   {6, "FULLS"}, {14, "GUN "},     {15, "SCND"},
                          {19, "UP2  "}, {20, "DOWN2"}, {21, ""},     {0xFFFFFFFFu, ""}};
    for (const Case& c : cases) EXPECT_STREQ(mControls->GetControlName(c.index), c.name) << c.index;
    Sim::cCharacterControlValues plain(mItem.get(), 3);
    EXPECT_STREQ(plain.GetControlName(0), "");
    EXPECT_EQ(mControls->GetDebugStringOrder(), 100);

    // Six held buttons, the first pressed twice; everything else has been up
    // longer than a third of a second.
    for (int i = 0; i < 30; ++i) Step(Input::tInputFrame());
    const Input::tInputFrame six = Buttons({1, 7, 6, 5, 2, 3});
    Step(six);
    Step(Buttons({7, 6, 5, 2, 3}));
    Step(six);
    mPhysics->mFacingRight = true;
    Input::tInputFrame withSticks = six;
    withSticks.sticks.mData[0] = static_cast<unsigned char>((2 << 6) | 16);
    withSticks.sticks.mData[1] = static_cast<unsigned char>((3 << 6) | 0);
    Step(withSticks);
    cStringBuilder text(16);
    mControls->GetDebugString(text);
    // In 30ths of a second at 60 steps a second: JUMP pressed at ticks 30 and
    // 32 and held 2 steps since; the other buttons held 4 steps, the sticks 1.
    const std::string expected =
        "Controls: JUMP:H(1.00)PRM(30.00) | BLK1:H(2.00)P | UP  :H(0.50)P | TANT:H(2.00)P | BLK2:H(2.00)P\n"
        "MELE:H(2.00)P | GUN :H(2.00)P | FRWD2:H(0.50)P |  LS: 90.00 o RS: 0.00 O";
    EXPECT_EQ(std::string(text.c_str()), expected);
}

TEST_F(ControlValuesTest, SavedStateRestoresAndBehavesAlike)
{
    mPhysics->mAirVelocity = Vect2(0.0f, 0.0f);
    std::mt19937 random(77);
    auto randomFrame = [&] {
        Input::tInputFrame frame;
        frame.digital.mDigitalChannelData[0] = static_cast<unsigned char>(random() & 0xFD);
        frame.digital.mDigitalChannelData[1] = static_cast<unsigned char>(random() & 0x0C);
        frame.sticks.mData[0] = static_cast<unsigned char>(random());
        return frame;
    };
    for (int i = 0; i < 40; ++i) Step(randomFrame());
    Step(Buttons({9}));  // a switch pending

    std::vector<char> saved;
    Serializer writer(saved, nullptr);
    mControls->Serialize(writer);

    cDraskCharacterControlValues restored(mItem.get());
    Serializer reader(BinaryReaderChecked(saved.data(), int(saved.size())));
    restored.Serialize(reader);
    ASSERT_FALSE(reader.Failed());
    std::vector<char> again;
    Serializer rewriter(again, nullptr);
    restored.Serialize(rewriter);
    EXPECT_EQ(again, saved);

    for (uint32_t i = 0; i < CV::CONTROL_COUNT; ++i) {
        EXPECT_EQ(restored.IsHeld(i), mControls->IsHeld(i)) << i;
        EXPECT_EQ(restored.HasBeenPressed(i), mControls->HasBeenPressed(i)) << i;
        EXPECT_EQ(restored.GetTimePressed(i), mControls->GetTimePressed(i)) << i;
        EXPECT_EQ(restored.GetControlMashRate(i), mControls->GetControlMashRate(i)) << i;
    }
    EXPECT_EQ(restored.GetTimeSinceRangedSwitch(), mControls->GetTimeSinceRangedSwitch());

    // A truncated state fails the read without touching memory it lacks.
    for (size_t cut : {size_t(0), size_t(1), saved.size() / 2, saved.size() - 1}) {
        cDraskCharacterControlValues target(mItem.get());
        Serializer partial(BinaryReaderChecked(saved.data(), int(cut)));
        target.Serialize(partial);
        EXPECT_TRUE(partial.Failed()) << cut;
    }
}

TEST_F(ControlValuesTest, HumanControllerGetsTheGameControlsByDefault)
{
    // With the simulation's own services, the item builds the real component.
    auto item = std::make_unique<Sim::cDraskGameItem>(mSim.get(), 7);
    ASSERT_TRUE(item->SetAttributes(HashI("hero")));
    item->SetControllerID(Sim::CONTROLLER_0);
    auto* controls =
        dynamic_cast<cDraskCharacterControlValues*>(item->GetComponent(Sim::cCharacterControlValues::mComponentID));
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(controls->GetControlCount(), uint32_t(CV::CONTROL_COUNT));
    item->SetControllerID(Sim::CONTROLLER_AI);
    EXPECT_EQ(item->GetComponent(Sim::cCharacterControlValues::mComponentID), nullptr);
}

}  // namespace

#include "app/input/cheat_code_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"

using input_test::LogCapture;
using K = cCheatCodeTracker;

namespace {

// A tracker on a hand-driven millisecond clock, recording the unlocks it raises.
class CheatTrackerTest : public ::testing::Test {
protected:
    CheatTrackerTest()
    {
        mTracker = std::make_unique<cCheatCodeTracker>([this](int32_t id) { mUnlocks.push_back(id); }, mClock);
    }

    struct HandClock final : cClock {
        explicit HandClock(uint32_t& now) : mNow(now) {}
        uint32_t Ticks() const override { return mNow; }
        void Delay(uint32_t ms) const override { mNow += ms; }
        uint32_t& mNow;
    };

    void Send(InputEventType type, int32_t code, uint32_t slot = 0)
    {
        InputEvent event(type);
        event.code = code;
        event.controller = slot;
        mTracker->HandleInputMessage(event);
    }
    void Wait(uint32_t ms) { mNow += ms; }
    // Press and release, each 100 ms after the previous event.
    void Tap(int32_t code, uint32_t slot = 0)
    {
        Wait(100);
        Send(IE_BtnDown, code, slot);
        Wait(100);
        Send(IE_BtnUp, code, slot);
    }
    void TapAll(const std::vector<int32_t>& codes, uint32_t slot = 0)
    {
        for (int32_t code : codes) Tap(code, slot);
    }
    std::string History(int slot = 0) const { return mTracker->GetTracker(slot).GetCurrentString(); }

    uint32_t mNow = 5000;
    HandClock mClock{mNow};
    std::vector<int32_t> mUnlocks;
    std::unique_ptr<cCheatCodeTracker> mTracker;
};

// "Y A X B Y A X B L D" on a pad.
const std::vector<int32_t> kFirstCheat = {JK_Y, JK_A, JK_X, JK_B, JK_Y, JK_A, JK_X, JK_B, JK_DLeft, JK_DDown};

TEST_F(CheatTrackerTest, StartSequenceFiresOnTheReleaseOfItsLastButton)
{
    LogCapture log;
    mTracker->AddStartCheats();
    ASSERT_EQ(mTracker->GetCheats().size(), 2u);

    TapAll({kFirstCheat.begin(), kFirstCheat.end() - 1});
    Wait(100);
    Send(IE_BtnDown, JK_DDown);
    EXPECT_TRUE(mUnlocks.empty()) << "the press alone completes no step";
    EXPECT_EQ(History(), "Y A X B Y A X B L D ");
    Wait(100);
    Send(IE_BtnUp, JK_DDown);
    EXPECT_EQ(mUnlocks, std::vector<int32_t>{333});
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("CHEAT CODE: User 0 unlocked testcheat"), std::string::npos) << log.Lines()[0];

    // The history is gone: the last button alone, or the second half, fires nothing.
    EXPECT_EQ(mTracker->GetTracker(0).GetLength(), 0);
    Tap(JK_DDown);
    TapAll({JK_Y, JK_A, JK_X, JK_B, JK_DLeft, JK_DDown});
    EXPECT_EQ(mUnlocks.size(), 1u);
    TapAll(kFirstCheat);
    EXPECT_EQ(mUnlocks, (std::vector<int32_t>{333, 333}));
}

TEST_F(CheatTrackerTest, SecondStartSequenceOnTheKeyboardOfAnotherSlot)
{
    mTracker->AddStartCheats();
    // "R R Y X A L B D": arrow keys and letter keys.
    for (int32_t code : {167, 167, int('y'), int('x'), int('a'), 166, int('b'), 168}) {
        Wait(50);
        Send(IE_KeyDown, code, 3);
        Wait(50);
        Send(IE_KeyUp, code, 3);
    }
    EXPECT_EQ(mUnlocks, std::vector<int32_t>{334});
    EXPECT_EQ(History(3), "");
}

TEST_F(CheatTrackerTest, PlayersAreTrackedApart)
{
    mTracker->AddStartCheats();
    // Two players enter the sequence interleaved; a third taps the same buttons shifted by one.
    for (size_t i = 0; i < kFirstCheat.size(); ++i) {
        Tap(kFirstCheat[i], 0);
        Tap(kFirstCheat[i], 2);
        Tap(kFirstCheat[(i + 1) % kFirstCheat.size()], 1);
    }
    EXPECT_EQ(mUnlocks, (std::vector<int32_t>{333, 333}));
    EXPECT_EQ(mTracker->GetTracker(1).GetLength(), 10);
}

TEST_F(CheatTrackerTest, PauseOfMoreThanOneSecondStartsOver)
{
    mTracker->AddStartCheats();
    // Up to one second between events keeps the history (Tap waits 100 ms itself).
    TapAll({kFirstCheat.begin(), kFirstCheat.begin() + 5});
    Wait(900);
    TapAll({kFirstCheat.begin() + 5, kFirstCheat.end()});
    EXPECT_EQ(mUnlocks.size(), 1u);

    // A pause of 1001 ms before the sixth button: only the keys after it remain.
    TapAll({kFirstCheat.begin(), kFirstCheat.begin() + 5});
    Wait(901);
    TapAll({kFirstCheat.begin() + 5, kFirstCheat.end()});
    EXPECT_EQ(mUnlocks.size(), 1u);
    EXPECT_EQ(History(), "A X B L D ");
}

TEST_F(CheatTrackerTest, EarlierUnrelatedPressesDoNotPreventAMatch)
{
    mTracker->AddStartCheats();
    TapAll({JK_B, JK_DUp, JK_Y, JK_LB, JK_START});  // LB and START take no part
    EXPECT_EQ(History(), "B U Y ");
    TapAll(kFirstCheat);
    EXPECT_EQ(mUnlocks, std::vector<int32_t>{333});
}

TEST_F(CheatTrackerTest, KeysPressedTogetherFormOneStep)
{
    struct Case {
        const char* sequence;
        bool fires;
    };
    for (const Case& c : {Case{"A", true}, Case{"B", true}, Case{"AB", true}, Case{"BA", true}, Case{"A B", false},
                          Case{"AX", false}}) {
        SCOPED_TRACE(c.sequence);
        mUnlocks.clear();
        mTracker = std::make_unique<cCheatCodeTracker>([this](int32_t id) { mUnlocks.push_back(id); }, mClock);
        ASSERT_TRUE(mTracker->AddCheat(c.sequence, "chord", 7));
        Wait(100);
        Send(IE_BtnDown, JK_A);
        Wait(250);  // within the window
        Send(IE_BtnDown, JK_B);
        EXPECT_TRUE(mUnlocks.empty());
        Wait(100);
        Send(IE_BtnUp, JK_B);
        EXPECT_EQ(mUnlocks.size(), c.fires ? 1u : 0u);
        Wait(100);
        Send(IE_BtnUp, JK_A);
        EXPECT_EQ(mUnlocks.size(), c.fires ? 1u : 0u) << "releasing the other key completes nothing";
    }
}

TEST_F(CheatTrackerTest, LatePressWhileHoldingOpensAStepWithTheHeldKey)
{
    ASSERT_TRUE(mTracker->AddCheat("A AB", "held", 9));
    Send(IE_BtnDown, JK_A);
    Wait(251);
    Send(IE_BtnDown, JK_B);
    EXPECT_EQ(History(), "A AB ");
    Wait(10);
    Send(IE_BtnUp, JK_A);
    EXPECT_EQ(mUnlocks, std::vector<int32_t>{9});

    // A third key held with two others has no room: the press is dropped.
    Send(IE_BtnDown, JK_A);
    Wait(10);
    Send(IE_BtnDown, JK_B);
    Wait(10);
    Send(IE_BtnDown, JK_X);
    EXPECT_EQ(History(), "AB ");
}

TEST_F(CheatTrackerTest, HoldingAButtonOverOneSecondLosesItsStep)
{
    ASSERT_TRUE(mTracker->AddCheat("Y A", "hold", 5));
    Tap(JK_Y);
    Wait(100);
    Send(IE_BtnDown, JK_A);
    Wait(1001);
    Send(IE_BtnUp, JK_A);
    EXPECT_TRUE(mUnlocks.empty());
    EXPECT_EQ(History(), "");
}

TEST_F(CheatTrackerTest, IgnoredEventsLeaveTheTrackersAlone)
{
    ASSERT_TRUE(mTracker->AddCheat("A", "a", 1));
    Send(IE_BtnDown, JK_A);
    const std::string before = History();

    std::vector<InputEvent> ignored;
    for (InputEventType type : {IE_BtnRepeat, IE_KeyRepeat, IE_MouseDown, IE_MouseUp, IE_MouseMotion, IE_Analog}) {
        InputEvent event(type);
        event.code = type == IE_KeyRepeat ? int32_t('a') : int32_t(JK_A);
        ignored.push_back(event);
    }
    InputEvent otherSlot(IE_BtnUp);
    otherSlot.code = JK_A;
    for (uint32_t slot : {4u, 31u, 0xFFFFFFFFu}) {
        otherSlot.controller = slot;
        ignored.push_back(otherSlot);
    }
    InputEvent keyAsPad(IE_BtnUp);
    keyAsPad.code = 'a';  // a key code arriving as a pad button is no control of the pad
    ignored.push_back(keyAsPad);

    // Ignored events do not count as input either: the timer keeps running.
    for (const InputEvent& event : ignored) {
        Wait(300);
        mTracker->HandleInputMessage(event);
        EXPECT_EQ(History(), before);
    }
    EXPECT_TRUE(mUnlocks.empty());
    Send(IE_BtnUp, JK_A);
    EXPECT_TRUE(mUnlocks.empty()) << "more than a second passed since the press";
}

TEST_F(CheatTrackerTest, RingKeepsNineteenSteps)
{
    std::string nineteen, twenty;
    for (int i = 0; i < 19; ++i) nineteen += i % 2 ? "A " : "B ";
    twenty = "A " + nineteen;
    ASSERT_TRUE(mTracker->AddCheat(twenty.c_str(), "twenty", 20));
    ASSERT_TRUE(mTracker->AddCheat(nineteen.c_str(), "nineteen", 19));

    for (int i = 0; i < 23; ++i) {
        Tap(i % 2 ? JK_B : JK_A);
        if (!mUnlocks.empty()) break;
    }
    // The 20-step sequence was entered too (from the second tap on) but cannot match.
    EXPECT_EQ(mUnlocks, std::vector<int32_t>{19});

    // The ring wraps: after many steps the length stays 19 and the oldest go.
    cCheatCodeTracker::sInputTracker& ring = mTracker->GetTracker(1);
    for (int i = 0; i < 45; ++i) {
        ring.AddPress(i % 3 == 0 ? K::CK_U : K::CK_D);
        ring.AddRelease(i % 3 == 0 ? K::CK_U : K::CK_D);
    }
    EXPECT_EQ(ring.GetLength(), 19);
    std::string expected;
    for (int i = 45 - 19; i < 45; ++i) expected += i % 3 == 0 ? "U " : "D ";
    EXPECT_EQ(ring.GetCurrentString(), expected);
    EXPECT_TRUE(ring.CheckCombo({{K::CK_U}, {K::CK_D}, {K::CK_D}}));
    EXPECT_TRUE(ring.CheckCombo({}));
    EXPECT_TRUE(ring.CheckCombo({{}, {K::CK_D}})) << "a step without keys matches any entry";
    EXPECT_FALSE(ring.CheckCombo({{K::CK_D}, {K::CK_U}}));
}

TEST_F(CheatTrackerTest, SequenceTextParsing)
{
    LogCapture log;
    struct Case {
        const char* text;
        bool accepted;
        K::Sequence steps;
    };
    const Case cases[] = {
        {"a b", true, {{K::CK_A}, {K::CK_B}}},
        {"AB", true, {{K::CK_A, K::CK_B}}},
        {"  u   d  ", true, {{K::CK_U}, {K::CK_D}}},
        {"L R x Y", true, {{K::CK_L}, {K::CK_R}, {K::CK_X}, {K::CK_Y}}},
        {"A B C", false, {}},
        {"A\tB", false, {}},
        {"", false, {}},
        {"   ", false, {}},
    };
    size_t added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(mTracker->AddCheat(c.text, "t", 1), c.accepted);
        if (!c.accepted) continue;
        ASSERT_EQ(mTracker->GetCheats().size(), ++added);
        EXPECT_EQ(mTracker->GetCheats().back().mSequence, c.steps);
    }
    EXPECT_EQ(mTracker->GetCheats().size(), added);
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_NE(log.Lines()[0].find("Trying to add invalid combo string: A B C (character C)"), std::string::npos)
        << log.Lines()[0];
}

TEST(CheatTrackerTranslation, ControlsAndTheirComboKeys)
{
    struct Case {
        InputEventType type;
        int32_t code;
        K::eComboKeys key;
    };
    const Case cases[] = {
        {IE_BtnDown, JK_A, K::CK_A},
        {IE_BtnUp, JK_B, K::CK_B},
        {IE_BtnDown, JK_X, K::CK_X},
        {IE_BtnDown, JK_Y, K::CK_Y},
        {IE_BtnDown, JK_DUp, K::CK_U},
        {IE_BtnDown, JK_DRight, K::CK_R},
        {IE_BtnDown, JK_DDown, K::CK_D},
        {IE_BtnDown, JK_DLeft, K::CK_L},
        // Stick directions by the direction the stick is pushed.
        {IE_BtnDown, JK_LeftStickUp, K::CK_U},
        {IE_BtnDown, JK_LeftStickDown, K::CK_D},
        {IE_BtnDown, JK_LeftStickRight, K::CK_R},
        {IE_BtnDown, JK_LeftStickLeft, K::CK_L},
        {IE_BtnUp, JK_RightStickUp, K::CK_U},
        {IE_BtnUp, JK_RightStickDown, K::CK_D},
        {IE_BtnUp, JK_RightStickRight, K::CK_R},
        {IE_BtnUp, JK_RightStickLeft, K::CK_L},
        {IE_BtnDown, JK_START, K::CK_None},
        {IE_BtnDown, 21, K::CK_None},
        {IE_KeyDown, 'a', K::CK_A},
        {IE_KeyUp, 'b', K::CK_B},
        {IE_KeyDown, 'x', K::CK_X},
        {IE_KeyDown, 'y', K::CK_Y},
        {IE_KeyDown, 'A', K::CK_None},
        {IE_KeyDown, 165, K::CK_U},
        {IE_KeyDown, 166, K::CK_L},
        {IE_KeyDown, 167, K::CK_R},
        {IE_KeyDown, 168, K::CK_D},
        {IE_KeyDown, JK_A, K::CK_None},
        {IE_KeyRepeat, 'a', K::CK_None},
        {IE_MouseDown, 1, K::CK_None},
    };
    for (const Case& c : cases) {
        InputEvent event(c.type);
        event.code = c.code;
        EXPECT_EQ(cCheatCodeTracker::TranslateEvent(event), c.key) << c.type << " " << c.code;
    }
}

}  // namespace

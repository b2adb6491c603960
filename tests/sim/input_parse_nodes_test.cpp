#include "sim/input_parse_nodes.h"

#include <gtest/gtest.h>

#include <string>

#include "condition_test_support.h"
#include "sim/character_control_values.h"
#include "support/log_capture.h"
#include "test_game_item.h"
#include "test_simulation.h"

namespace {

using Sim::Context;

constexpr float kPi = 3.14159265f;

// Control values whose state the test sets directly.
class Controls : public Sim::cCharacterControlValues {
public:
    explicit Controls(Sim::cGameItem* owner) : cCharacterControlValues(owner, 21) {}
    sControlValData& At(uint32_t i) { return mControlValues[i]; }
    void Stick(Input::StickIdentifier stick, int level, float angle)
    {
        (stick == Input::STICK_0 ? mLeftStickMagnitude : mRightStickMagnitude) = level;
        (stick == Input::STICK_0 ? mLeftStickAngle : mRightStickAngle) = angle;
    }
};

class InputNodesTest : public testing::Test {
protected:
    void SetUp() override { mControls = mItem.AddComponent(std::make_unique<Controls>(&mItem)); }
    bool Eval(const std::string& table, bool* loaded = nullptr)
    {
        auto node = CondTest::NodeFromLua("c = " + table);
        if (loaded) *loaded = node != nullptr;
        EXPECT_NE(node, nullptr) << table;
        return node && node->Evaluate(Context(mItem));
    }

    SimTest::TestSimulation mSim;
    SimTest::TestItem mItem{&mSim, 1};
    Controls* mControls = nullptr;
};

TEST_F(InputNodesTest, CheckControlTestsOneControl)
{
    auto& jump = mControls->At(4);
    jump.mIsHeld = true;
    jump.mHasBeenPressed = true;
    jump.mTimeDown = 0.75f;
    jump.mTimeUp = 0.0f;
    auto& fire = mControls->At(2);
    fire.mHasBeenReleased = true;
    fire.mTimeUp = 0.5f;
    struct Case {
        const char* table;
        bool value;
    } const cases[] = {
        {"{ type = 'checkcontrol', controlval = 4, checktype = 0 }", true},
        {"{ type = 'checkcontrol', controlval = 4.9, checktype = 1 }", false},
        {"{ type = 'checkcontrol', controlval = 4, checktype = 2 }", true},
        {"{ type = 'checkcontrol', controlval = 4, checktype = 3 }", false},
        {"{ type = 'checkcontrol', controlval = 4, checktype = 4, thresh = 0.5 }", true},
        {"{ type = 'checkcontrol', controlval = 4, checktype = 4, thresh = 0.5, lessthan = true }", false},
        {"{ type = 'checkcontrol', controlval = 4, checktype = 4, thresh = 0.75 }", false},
        {"{ type = 'checkcontrol', controlval = 4, checktype = 4, thresh = 0.75, lessthan = true }", false},
        {"{ type = 'checkcontrol', controlval = 2, checktype = 5, thresh = 0.25 }", true},
        {"{ type = 'checkcontrol', controlval = 2, checktype = 5, thresh = 0.5 }", false},
        {"{ type = 'checkcontrol', controlval = 2, checktype = 6, thresh = 0.5, lessthan = true }", true},
        {"{ type = 'checkcontrol', controlval = 2, checktype = 6, thresh = 0 }", false},
        {"{ type = 'checkcontrol', controlval = 4, checktype = 7 }", true},
        {"{ type = 'checkcontrol', controlval = 2, checktype = 7 }", false},
        {"{ type = 'checkcontrol', controlval = 0, checktype = 1 }", true},
        {"{ type = 'checkcontrol', controlval = 4, checktype = 8 }", false},
        {"{ type = 'checkcontrol', controlval = 4, checktype = 12 }", false},
        // Without "controlval" no control is named: only "not held" is true.
        {"{ type = 'checkcontrol', checktype = 1 }", true},
        {"{ type = 'checkcontrol', checktype = 0 }", false},
        {"{ type = 'checkcontrol', checktype = 4 }", false},
        {"{ type = 'checkcontrol', checktype = 4, thresh = -1 }", true},  // times read 0
        {"{ type = 'checkcontrol', controlval = 'jump', checktype = 1 }", true},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.table), c.value) << c.table;
}

TEST_F(InputNodesTest, BadCheckTypesAreLoggedAndKept)
{
    struct Case {
        const char* table;
        int messages;
        const char* text;
    } const cases[] = {
        {"{ type = 'checkcontrol', checktype = 8 }", 0, ""},
        {"{ type = 'checkcontrol', checktype = 0 }", 0, ""},
        {"{ type = 'checkcontrol', checktype = 12 }", 1, "Invalid control check value: 12"},
        {"{ type = 'checkcontrol', checktype = -1 }", 1, "Invalid control check value: -1"},
        {"{ type = 'checkcontrol' }", 1, "Invalid control check value: 9"},
        {"{ type = 'checkcontrol', checktype = 'held' }", 1, "Invalid control check value: 9"},
    };
    for (const Case& c : cases) {
        test_support::LogCapture log(db::GAME_ID);
        bool loaded = false;
        Eval(c.table, &loaded);
        EXPECT_TRUE(loaded) << c.table;
        EXPECT_EQ(log.Count("Invalid control check value"), c.messages) << c.table;
        if (c.messages) {
            EXPECT_TRUE(log.Contains(c.text)) << c.table;
        }
    }
}

TEST_F(InputNodesTest, CheckStickTestsLevelAndArc)
{
    struct Case {
        const char* table;
        int level;
        float angle;
        bool value;
    } const cases[] = {
        // From straight down through forward to straight up, up excluded.
        {"{ type = 'checkstick', angle1 = -math.pi / 2, angle2 = math.pi / 2 }", 3, 0.0f, true},
        {"{ type = 'checkstick', angle1 = -math.pi / 2, angle2 = math.pi / 2 }", 3, -kPi / 2, true},
        {"{ type = 'checkstick', angle1 = -math.pi / 2, angle2 = math.pi / 2 }", 3, kPi / 2 - 0.01f, true},
        {"{ type = 'checkstick', angle1 = -math.pi / 2, angle2 = math.pi / 2 }", 3, kPi / 2 + 0.01f, false},
        {"{ type = 'checkstick', angle1 = -math.pi / 2, angle2 = math.pi / 2 }", 3, kPi, false},
        // No angles: an empty arc; with ignoreangle only the level counts.
        {"{ type = 'checkstick' }", 3, 0.0f, false},
        {"{ type = 'checkstick', ignoreangle = true }", 3, 1.0f, true},
        {"{ type = 'checkstick', ignoreangle = true }", 0, 0.0f, false},
        {"{ type = 'checkstick', ignoreangle = true, ignoremag = true }", 0, 0.0f, true},
        // From straight up through back and down to forward, forward excluded.
        {"{ type = 'checkstick', angle1 = math.pi / 2 }", 2, kPi, true},
        {"{ type = 'checkstick', angle1 = math.pi / 2 }", 2, -0.01f, true},
        {"{ type = 'checkstick', angle1 = math.pi / 2 }", 2, 0.0f, false},
        {"{ type = 'checkstick', angle1 = math.pi / 2 }", 2, 0.5f, false},
        // Magnitude bounds: only 0 to 2 are taken.
        {"{ type = 'checkstick', ignoreangle = true, lowmag = 3 }", 1, 0.0f, true},
        {"{ type = 'checkstick', ignoreangle = true, highmag = 2 }", 3, 0.0f, false},
        {"{ type = 'checkstick', ignoreangle = true, highmag = 2 }", 2, 0.0f, true},
        {"{ type = 'checkstick', ignoreangle = true, lowmag = 0, highmag = 0 }", 0, 0.0f, true},
        // Aim: level 3 always, the left stick's angle.
        {"{ type = 'checkstick', ignoreangle = true, aim = true }", 0, 0.0f, true},
        {"{ type = 'checkstick', ignoreangle = true, aim = true, highmag = 2 }", 0, 0.0f, false},
    };
    for (const Case& c : cases) {
        mControls->Stick(Input::STICK_0, c.level, c.angle);
        mControls->Stick(Input::STICK_1, 0, 0.0f);
        EXPECT_EQ(Eval(c.table), c.value) << c.table << " level " << c.level << " angle " << c.angle;
    }
    // The right stick, and aim reading the left stick's angle.
    mControls->Stick(Input::STICK_0, 3, kPi);
    mControls->Stick(Input::STICK_1, 2, 0.1f);
    EXPECT_TRUE(Eval("{ type = 'checkstick', stick = 1, angle1 = 0, angle2 = 1 }"));
    EXPECT_FALSE(Eval("{ type = 'checkstick', stick = 2, angle1 = 0, angle2 = 1 }"));
    EXPECT_FALSE(Eval("{ type = 'checkstick', stick = 1, aim = true, angle1 = 0, angle2 = 1 }"));
}

TEST_F(InputNodesTest, NeedAnItemWithControlValuesAndHaveNoBinaryForm)
{
    mControls->At(0).mIsHeld = false;
    auto control = CondTest::NodeFromLua("c = { type = 'checkcontrol', controlval = 0, checktype = 1 }");
    auto stick = CondTest::NodeFromLua("c = { type = 'checkstick', ignoreangle = true, ignoremag = true }");
    ASSERT_TRUE(control && stick);
    EXPECT_TRUE(control->Evaluate(Context(mItem)));
    EXPECT_TRUE(stick->Evaluate(Context(mItem)));
    SimTest::TestItem bare(&mSim, 2);
    for (const Context& context : {Context(mSim), Context(bare), Context()}) {
        EXPECT_FALSE(control->Evaluate(context));
        EXPECT_FALSE(stick->Evaluate(context));
    }
    for (const char* name : {"checkcontrol", "checkstick"}) {
        CondTest::Bytes bytes;
        bytes.I(int32_t(Util::HashI(name))).I(0).I(0);
        BinaryReaderChecked in(bytes.Data());
        Sim::Condition condition;
        EXPECT_FALSE(condition.Load(in)) << name;
    }
}

}  // namespace

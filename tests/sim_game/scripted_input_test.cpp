// The controller script reader of the headless runs: well-formed scripts
// give one frame per step, malformed ones are refused with a line.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/log_capture.h"
#include "tools/probes/scripted_input.h"

namespace {

using toolinput::cInputScript;

TEST(ScriptedInput, FramesFollowTheStretches)
{
    cInputScript script;
    ASSERT_TRUE(script.Parse("# a comment\n2 right\n\n3 none melee jump  # pressed once\n1 left block\n"));
    EXPECT_EQ(script.GetTotalSteps(), 6u);
    struct Step {
        int stick;  // expected x sign of stick 0
        bool melee, jump, block;
    };
    const Step steps[] = {{1, false, false, false}, {1, false, false, false}, {0, true, true, false},
                          {0, false, false, false}, {0, false, false, false}, {-1, false, false, true},
                          {0, false, false, false}};  // past the end: an empty frame
    for (unsigned i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        SCOPED_TRACE(i);
        const Input::tInputFrame frame = script.FrameAt(i);
        const unsigned magnitude = frame.sticks.GetMag(Input::STICK_0);
        EXPECT_EQ(magnitude > 0, steps[i].stick != 0);
        if (steps[i].stick != 0) {
            Input::tInputFrame expected;
            expected.sticks.SetFromAnalog(Input::STICK_0, float(steps[i].stick), 0.0f);
            EXPECT_EQ(frame.sticks.GetAngle(Input::STICK_0), expected.sticks.GetAngle(Input::STICK_0));
        }
        EXPECT_EQ(frame.digital.Get(2), steps[i].melee);
        EXPECT_EQ(frame.digital.Get(1), steps[i].jump);
        EXPECT_EQ(frame.digital.Get(7), steps[i].block);
    }
}

TEST(ScriptedInput, MalformedScriptsAreRefusedWithALine)
{
    struct Case {
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"0 none\n", "line 1: expected a step count"},
        {"-3 none\n", "line 1: expected a step count"},
        {"2x none\n", "line 1: expected a step count"},
        {"216001 none\n", "line 1: expected a step count"},
        {"99999999999999999999999 none\n", "line 1: expected a step count"},
        {"5\n", "line 1: expected a stick direction"},
        {"5 up\n", "line 1: expected left, right or none"},
        {"1 none\n5 none kick\n", "line 2: unknown button"},
        {"200000 none\n20000 none\n", "line 2: the script runs past"},
        {"1 none ################################################################"
         "########################################################################"
         "########################################################################"
         "########################################################################\n",
         "line 1: line too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        test_support::LogCapture log;
        cInputScript script;
        ASSERT_TRUE(script.Parse("3 right\n"));
        EXPECT_FALSE(script.Parse(c.text));
        EXPECT_TRUE(log.Contains(c.line));
        EXPECT_EQ(script.GetTotalSteps(), 0u) << "nothing of a refused script is kept";
        EXPECT_EQ(script.FrameAt(0).sticks.GetMag(Input::STICK_0), 0u);
    }
}

TEST(ScriptedInput, FilesThatCannotBeAScriptAreRefused)
{
    test_support::LogCapture log;
    cInputScript script;
    EXPECT_FALSE(script.LoadFile("/nonexistent/script.txt"));
    EXPECT_TRUE(log.Contains("cannot be read"));

    const std::string path = testing::TempDir() + "/big_script.txt";
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 70000; ++i) out << '#';
    }
    EXPECT_FALSE(script.LoadFile(path));
    EXPECT_TRUE(log.Contains("larger than 64 KiB"));
    std::remove(path.c_str());

    // The shipped fixture reads.
    EXPECT_TRUE(script.LoadFile(DRASK_FIXTURES_DIR "/input/attack_thug.txt"));
    EXPECT_GT(script.GetTotalSteps(), 1000u);
}

}  // namespace

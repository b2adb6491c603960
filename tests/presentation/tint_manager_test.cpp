#include "presentation/tint_manager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"

namespace {

// Loads a "tints" table from Lua text into a fresh manager.
struct TintTest : ::testing::Test {
    cTintManager tints;  // "tints.lua" is not reachable here, so it starts empty

    void Load(const char* text)
    {
        LuaObject lua;
        lua.NewState(nullptr);
        ASSERT_TRUE(lua.DoString(text));
        tints.LoadFromLua(lua);
    }
    static unsigned int Hash(const char* name) { return Util::HashI(name); }
};

TEST_F(TintTest, EnvelopesHoldBeforeAndAfterAndInterpolateBetween)
{
    Load(R"(tints = { { name = "glow",
        red = { { time = 1, val = 0.5 } },
        green = { { time = 1, val = 0 }, { time = 3, val = 1 } },
        blue = { { time = 0, val = 2 }, { time = "x", val = 9 }, { val = 9 }, { time = 2 } },
        saturation = { { time = 0, val = 1 } } } })");
    const unsigned int h = Hash("glow");
    struct Case {
        float time;
        Vect4 rgba;
    };
    // One point is constant; blue keeps only its one valid point; no alpha gives 0.
    const Case cases[] = {{-5.0f, {0.5f, 0.0f, 2.0f, 0.0f}}, {1.0f, {0.5f, 0.0f, 2.0f, 0.0f}},
                          {2.0f, {0.5f, 0.5f, 2.0f, 0.0f}}, {2.5f, {0.5f, 0.75f, 2.0f, 0.0f}},
                          {3.0f, {0.5f, 1.0f, 2.0f, 0.0f}}, {100.0f, {0.5f, 1.0f, 2.0f, 0.0f}}};
    for (const Case& c : cases) {
        const Vect4 v = tints.EvaluateTint(h, c.time);
        EXPECT_FLOAT_EQ(v.x, c.rgba.x) << c.time;
        EXPECT_FLOAT_EQ(v.y, c.rgba.y) << c.time;
        EXPECT_FLOAT_EQ(v.z, c.rgba.z) << c.time;
        EXPECT_FLOAT_EQ(v.w, c.rgba.w) << c.time;
    }
    const Vect4 hsl = tints.EvaluateHSL(h, 7.0f);
    EXPECT_EQ(hsl.x, 0.0f);
    EXPECT_EQ(hsl.y, 1.0f);
    EXPECT_EQ(hsl.z, 0.0f);
    EXPECT_EQ(hsl.w, 0.0f);
}

TEST_F(TintTest, LoopingWrapsTimeAndZeroLoopTimeGivesFirstValues)
{
    Load(R"(tints = {
        { name = "pulse", looping = true, looptime = 2,
          alpha = { { time = 0, val = 0 }, { time = 2, val = 1 } } },
        { name = "stuck", looping = true, looptime = 0,
          alpha = { { time = 0, val = 0.25 }, { time = 2, val = 1 } } } })");
    EXPECT_FLOAT_EQ(tints.EvaluateTint(Hash("pulse"), 5.0f).w, 0.5f);
    EXPECT_FLOAT_EQ(tints.EvaluateTint(Hash("pulse"), 1.0f).w, 0.5f);
    EXPECT_FLOAT_EQ(tints.EvaluateTint(Hash("stuck"), 1.5f).w, 0.25f);
}

TEST_F(TintTest, LaterNameWinsRegardlessOfCaseAndUnknownIsZero)
{
    Load(R"(tints = {
        { name = "Flash", red = { { time = 0, val = 1 } } },
        { name = "flash", red = { { time = 0, val = 2 } } },
        { name = "FLASH", red = { { time = 0, val = 3 } } } })");
    EXPECT_EQ(tints.CountTints(), 1u);
    EXPECT_EQ(tints.EvaluateTint(Hash("flash"), 0.0f).x, 3.0f);
    const Vect4 tint = tints.EvaluateTint(Hash("nothing"), 1.0f);
    const Vect4 hsl = tints.EvaluateHSL(Hash("nothing"), 1.0f);
    for (float v : {tint.x, tint.y, tint.z, tint.w, hsl.x, hsl.y, hsl.z, hsl.w}) EXPECT_EQ(v, 0.0f);
}

TEST_F(TintTest, MissingTableOrFileLeavesNoTints)
{
    Load(R"(tints = { { name = "a" } })");
    EXPECT_EQ(tints.CountTints(), 1u);
    EXPECT_TRUE(tints.IsLoaded());
    Load("other = {}");
    EXPECT_EQ(tints.CountTints(), 0u);
    EXPECT_FALSE(tints.IsLoaded());
    EXPECT_TRUE(tints.Load("no_such_tints.lua"));
    EXPECT_FALSE(tints.IsLoaded());
    EXPECT_EQ(tints.CountTints(), 0u);
}

TEST_F(TintTest, ShippedTableLoads)
{
    std::ifstream file(DRASK_FIXTURES_DIR "/../../data/tints.lua");
    std::stringstream text;
    text << file.rdbuf();
    ASSERT_FALSE(text.str().empty());
    Load(text.str().c_str());
    EXPECT_TRUE(tints.IsLoaded());
    const Vect4 white = tints.EvaluateTint(Hash("Default"), 3.0f);
    EXPECT_EQ(white.x + white.y + white.z + white.w, 4.0f);
}

}  // namespace

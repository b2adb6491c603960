#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/path.h"
#include "path_world.h"
#include "sim/debug_render.h"
#include "support/log_capture.h"

using namespace AI;
using namespace pathtest;

namespace {

sPathTransition Of(int type, float cost, float height)
{
    sPathTransition t;
    t.mTransitionType = eTransitionType(type);
    t.mCost = cost;
    t.mRequiredHeight = height;
    return t;
}

template <class T>
std::vector<char> PathTransitionWrite(T& value)
{
    std::vector<char> bytes;
    Serializer s(bytes, nullptr);
    value.Serialize(s);
    return bytes;
}

}  // namespace

TEST(PathTransition, UnfilledTransitionIsNone)
{
    const sPathTransition t;
    EXPECT_EQ(t.mTransitionType, TRANSITION_NONE);
    EXPECT_EQ(t.mJumpType, JUMP_NONE);
    EXPECT_EQ(t.mCost, 0.0f);
    EXPECT_EQ(t.mWallID, kNoIndex);
    EXPECT_EQ(t.mSourcePos, Vect2(0, 0));
    EXPECT_EQ(t.mDestPos, Vect2(0, 0));
}

TEST(PathTransition, ValidityForCapabilities)
{
    const sPathingCaps nothing;
    sPathingCaps walker;
    walker.mMaxFallDownHeight = 300;
    sPathingCaps shortFall = walker;
    shortFall.mMaxFallDownHeight = 299.9f;
    sPathingCaps climber;
    climber.mCanWallClimb = true;
    sPathingCaps hopper;
    hopper.mMaxHopUpHeight = 200;
    sPathingCaps lowHopper;
    lowHopper.mMaxHopUpHeight = 199;
    sPathingCaps jumper = Jumper();  // reaches 191.13
    sPathingCaps climbingJumper = jumper;
    climbingJumper.mCanWallClimb = true;
    sPathingCaps dropper;
    dropper.mCanJumpDownThroughOneWayPlatform = true;

    struct Case {
        const char* what;
        sPathTransition t;
        const sPathingCaps& caps;
        bool valid;
    } cases[] = {
        {"walk", Of(1, 1e6f, 1e6f), nothing, true},
        {"fall 300 vs 300", Of(2, 300, 0), walker, true},
        {"fall 300 vs 299.9", Of(2, 300, 0), shortFall, false},
        {"wall: a climber whatever its hop", Of(3, 0, 200), climber, true},
        {"wall: hop 200", Of(3, 0, 200), hopper, true},
        {"wall: hop 199", Of(3, 0, 200), lowHopper, false},
        {"ow-d without jump-down", Of(4, 0, 0), walker, false},
        {"ow-d with jump-down", Of(4, 0, 0), dropper, true},
        {"ow-up within reach", Of(5, 0, 191), jumper, true},
        {"ow-up out of reach", Of(5, 0, 192), jumper, false},
        {"jmpwall: climber within reach", Of(6, 0, 191), climbingJumper, true},
        {"jmpwall: climber out of reach", Of(6, 0, 192), climbingJumper, false},
        {"jmpwall: non-climber", Of(6, 0, 0), jumper, false},
        {"jump never", Of(0, 0, 0), climbingJumper, false},
        {"none never", Of(7, 0, 0), climbingJumper, false},
        {"unknown type 9", Of(9, 0, 0), climbingJumper, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.t.IsValidForCaps(c.caps), c.valid) << c.what;
}

TEST(PathTransition, DisplayNamesAndColours)
{
    struct Case {
        int type;
        const char* name;
        Colour colour;
    } cases[] = {
        {0, "jump", Colour::WHITE},    {1, "walk", Colour::BLUE},
        {2, "fall", Colour::RED},      {3, "wall", Colour::YELLOW},
        {4, "ow-d", Colour::GREEN},    {5, "ow-up", Colour::GREEN},
        {6, "jmpwall", Colour::WHITE}, {9, "unknown transition", Colour::BLACK},
    };
    for (const Case& c : cases) {
        const sPathTransition t = Of(c.type, 0, 0);
        EXPECT_STREQ(t.GetTransitionTypeString(), c.name);
        EXPECT_EQ(t.GetDebugColour(), c.colour) << c.name;
    }
    const char* jumps[] = {"jump up",           "jump left",        "jump right", "double jump up",
                           "double jump right", "double jump left", "",           ""};
    for (int j = 0; j < 8; ++j) {
        sPathTransition t;
        t.mJumpType = eJumpType(j);
        EXPECT_STREQ(t.GetJumpTypeString(), jumps[j]);
    }
    Sim::cDebugRender render;
    cPath path;
    path.AddTransition(Of(1, 5, 0));
    path.DebugRender(&render, 3);
    path.DebugRender(nullptr, 3);
}

TEST(PathTransition, CreatorsFillNodeAndFreeEnds)
{
    PathWorld world({Floor(100, 900, 100), Floor(1000, 1500, 200)});
    const cPathfinder& pf = world.Pathfinder();
    const sPathTransition between =
        sPathTransition::CreateTransitionBetweenNavNodes(pf, TRANSITION_FALL, 1, 2, 10, 4, JUMP_RIGHT);
    EXPECT_EQ(between.mSourceNode, 1u);
    EXPECT_EQ(between.mDestNode, 2u);
    EXPECT_EQ(between.mSourcePlatform, 0u);
    EXPECT_EQ(between.mDestPlatform, 1u);
    EXPECT_EQ(between.mSourcePos, Vect2(868, 100));
    EXPECT_EQ(between.mDestPos, Vect2(1032, 200));
    EXPECT_EQ(between.mJumpType, JUMP_RIGHT);
    EXPECT_EQ(between.mCost, 10.0f);
    EXPECT_EQ(between.mRequiredHeight, 4.0f);
    EXPECT_EQ(between.mWallID, kNoIndex);

    const sPathTransition fromFree = sPathTransition::CreateTransitionFromFreeNodeToNavNode(
        pf, TRANSITION_WALK, 0, Vect2(500, 100), 1, 368, 0, JUMP_NONE);
    EXPECT_EQ(fromFree.mSourceNode, kNoIndex);
    EXPECT_EQ(fromFree.mSourcePlatform, 0u);
    EXPECT_EQ(fromFree.mSourcePos, Vect2(500, 100));
    EXPECT_EQ(fromFree.mDestNode, 1u);
    EXPECT_EQ(fromFree.mDestPos, Vect2(868, 100));

    const sPathTransition toFree = sPathTransition::CreateTransitionFromNavNodeToFreeNode(
        pf, TRANSITION_WALK, 2, 1, Vect2(1200, 200), 168, 0, JUMP_NONE);
    EXPECT_EQ(toFree.mSourceNode, 2u);
    EXPECT_EQ(toFree.mDestNode, kNoIndex);
    EXPECT_EQ(toFree.mDestPlatform, 1u);
    EXPECT_EQ(toFree.mDestPos, Vect2(1200, 200));

    const sPathTransition freeFree = sPathTransition::CreateTransitionFromFreeNodeToFreeNode(
        pf, TRANSITION_ONEWAY_UP, 0, Vect2(1, 2), 1, Vect2(3, 4), 5, 6, JUMP_NONE);
    EXPECT_EQ(freeFree.mSourceNode, kNoIndex);
    EXPECT_EQ(freeFree.mDestNode, kNoIndex);
    EXPECT_EQ(freeFree.mDestPos, Vect2(3, 4));
}

TEST(PathTransition, SerialisedFormLeavesOutNodesAndCosts)
{
    sPathTransition t = Of(3, 55, 66);
    t.mJumpType = JUMP_LEFT;
    t.mSourceNode = 9;
    t.mDestNode = 10;
    t.mSourcePlatform = 1;
    t.mDestPlatform = 2;
    t.mSourcePos = Vect2(1.5f, 2.5f);
    t.mDestPos = Vect2(3.5f, 4.5f);
    t.mWallID = 7;
    const std::vector<char> b = PathTransitionWrite(t);
    ASSERT_EQ(b.size(), sPathTransition::kSerializedSize);
    const uint32_t expectWords[] = {3, 1, 1, 2};
    for (int i = 0; i < 4; ++i) {
        uint32_t w;
        std::memcpy(&w, b.data() + 4 * i, 4);
        EXPECT_EQ(w, expectWords[i]);
    }
    float pos[4];
    std::memcpy(pos, b.data() + 16, 16);
    EXPECT_EQ(pos[0], 1.5f);
    EXPECT_EQ(pos[3], 4.5f);
    uint32_t wall;
    std::memcpy(&wall, b.data() + 32, 4);
    EXPECT_EQ(wall, 7u);

    sPathTransition back;
    back.mCost = 1;
    back.mSourceNode = 4;
    BinaryReaderChecked reader(b);
    Serializer in(reader);
    back.Serialize(in);
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(PathTransitionWrite(back), b);
    // Fields outside the stream keep what they held.
    EXPECT_EQ(back.mCost, 1.0f);
    EXPECT_EQ(back.mSourceNode, 4u);
}

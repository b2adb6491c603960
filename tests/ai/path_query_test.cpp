#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/astar_node.h"
#include "ai/path.h"
#include "foundation/string_builder.h"
#include "path_world.h"
#include "support/log_capture.h"

using namespace AI;
using namespace pathtest;

namespace {

std::vector<eTransitionType> Types(const cPath& path)
{
    std::vector<eTransitionType> types;
    for (const sPathTransition& t : path.GetTransitions()) types.push_back(t.mTransitionType);
    return types;
}

// Eight platforms 600 apart at one height: neither a walker nor a jumper
// reaches one from another.
std::vector<Seg> Islands()
{
    std::vector<Seg> segs;
    for (int i = 0; i < 8; ++i) segs.push_back(Floor(100.0f + 900.0f * float(i), 400.0f + 900.0f * float(i), 100));
    return segs;
}

Vect2 OnIsland(int i)
{
    return Vect2(250.0f + 900.0f * float(i), 150.0f);
}

}  // namespace

TEST(PathQuery, SamePlatformIsOneWalkBetweenTheFreePositions)
{
    PathWorld world({Floor(100, 900, 100)});
    cPathfinder& pf = world.Pathfinder();
    sPathingCaps caps;
    cPath path;
    ASSERT_TRUE(pf.CalculatePath(Vect2(300, 150), Vect2(700, 120), caps, path));
    ASSERT_EQ(path.GetTransitions().size(), 1u);
    const sPathTransition& t = path.GetTransitions()[0];
    EXPECT_EQ(t.mTransitionType, TRANSITION_WALK);
    EXPECT_EQ(t.mSourceNode, kNoIndex);
    EXPECT_EQ(t.mDestNode, kNoIndex);
    // The given points, not the ground below them.
    EXPECT_EQ(t.mSourcePos, Vect2(300, 150));
    EXPECT_EQ(t.mDestPos, Vect2(700, 120));
    EXPECT_TRUE(path.IsValid());
    EXPECT_EQ(path.GetGoalPlatform(), 0u);
    EXPECT_EQ(pf.GetPathsCalculated(), 1u);

    // The same x: found at once, with no step.
    ASSERT_TRUE(pf.CalculatePath(Vect2(300, 150), Vect2(300, 130), caps, path));
    EXPECT_TRUE(path.GetTransitions().empty());
    EXPECT_FALSE(path.IsValid());
    EXPECT_EQ(pf.GetPathsCalculated(), 2u);
}

TEST(PathQuery, PathsThroughFallsJumpsAndOneWays)
{
    struct Case {
        const char* what;
        std::vector<Seg> segs;
        sPathingCaps caps;
        Vect2 from, to;
        bool found;
        std::vector<eTransitionType> types;
    };
    sPathingCaps faller;
    faller.mMaxFallDownHeight = 300;
    sPathingCaps dropper = faller;
    dropper.mCanJumpDownThroughOneWayPlatform = true;
    sPathingCaps climber;
    climber.mCanWallClimb = true;
    const Case cases[] = {
        {"off a ledge",
         {Floor(100, 400, 300), Wall(400, 300, 200), Floor(100, 1000, 100)},
         faller,
         Vect2(200, 320),
         Vect2(900, 120),
         true,
         {TRANSITION_WALK, TRANSITION_FALL, TRANSITION_WALK}},
        {"a walker at a gap",
         {Floor(100, 400, 100), Floor(600, 900, 100)},
         faller,
         Vect2(200, 120),
         Vect2(800, 120),
         false,
         {}},
        {"a jumper over a gap",
         {Floor(100, 400, 100), Floor(600, 900, 100)},
         Jumper(),
         Vect2(200, 120),
         Vect2(800, 120),
         true,
         {TRANSITION_WALK, TRANSITION_JUMP, TRANSITION_WALK}},
        {"straight down through a one-way",
         {Floor(100, 900, 100), Floor(100, 900, 250, true)},
         dropper,
         Vect2(500, 270),
         Vect2(500, 120),
         true,
         {TRANSITION_ONEWAY_DOWN}},
        {"straight up onto a one-way",
         {Floor(100, 900, 100), Floor(100, 900, 250, true)},
         Jumper(),
         Vect2(500, 120),
         Vect2(500, 270),
         true,
         {TRANSITION_ONEWAY_UP}},
        {"up a wall",
         {Floor(100, 400, 100), Wall(400, 100, 300), Floor(400, 800, 300)},
         climber,
         Vect2(200, 120),
         Vect2(700, 320),
         true,
         {TRANSITION_WALK, TRANSITION_WALL, TRANSITION_WALK}},
    };
    for (const Case& c : cases) {
        PathWorld world(c.segs);
        cPath path;
        EXPECT_EQ(world.Pathfinder().CalculatePath(c.from, c.to, c.caps, path), c.found) << c.what;
        EXPECT_EQ(Types(path), c.types) << c.what;
        if (!c.found) continue;
        const std::vector<sPathTransition>& steps = path.GetTransitions();
        EXPECT_EQ(steps.front().mSourcePos, c.from) << c.what;
        EXPECT_EQ(steps.back().mDestPos, c.to) << c.what;
        for (size_t i = 0; i + 1 < steps.size(); ++i) EXPECT_EQ(steps[i].mDestPos, steps[i + 1].mSourcePos) << c.what;
    }
}

TEST(PathQuery, TheSixthSearchOfAStepIsRefused)
{
    PathWorld world({Floor(100, 900, 100)});
    cPathfinder& pf = world.Pathfinder();
    sPathingCaps caps;
    cPath path;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(pf.CalculatePath(Vect2(200, 120), Vect2(300.0f + 50.0f * float(i), 120), caps, path)) << i;
    EXPECT_FALSE(pf.CalculatePath(Vect2(200, 120), Vect2(800, 120), caps, path));
    EXPECT_FALSE(path.IsValid());
    EXPECT_EQ(pf.GetPathsCalculated(), 5u);
    cStringBuilder text(64);
    pf.GetDebugString(text);
    EXPECT_STREQ(text.c_str(), "Paths Calculated: 5\n");
    pf.Update(1.0f / 60.0f);
    EXPECT_EQ(pf.GetPathsCalculated(), 0u);
    EXPECT_TRUE(pf.CalculatePath(Vect2(200, 120), Vect2(800, 120), caps, path));
}

TEST(PathQuery, AFailedSearchIsLoggedAndBlocksThatPairForTheJumpId)
{
    test_support::LogCapture log;
    PathWorld world(Islands(), 110, 40);
    cPathfinder& pf = world.Pathfinder();
    sPathingCaps walker;
    walker.mMaxFallDownHeight = 100;
    cPath path;
    EXPECT_FALSE(pf.CalculatePath(OnIsland(3), OnIsland(7), walker, path));
    EXPECT_EQ(pf.GetPathsCalculated(), 1u);
    ASSERT_EQ(log.Count("could not find path from 3 to 7 ("), 1) << (log.Count() ? log.Lines().back() : "");
    EXPECT_EQ(log.Count("ms)"), 1);
    EXPECT_TRUE(pf.IsKnownBlocked(3, 7, walker));
    EXPECT_FALSE(pf.IsKnownBlocked(7, 3, walker));

    // Again, and for another set with the same jump id: refused without a search.
    sPathingCaps sameJumper = walker;
    sameJumper.mMaxFallDownHeight = 5000;
    sameJumper.mCanWallClimb = true;
    EXPECT_FALSE(pf.CalculatePath(OnIsland(3), OnIsland(7), walker, path));
    EXPECT_FALSE(pf.CalculatePath(OnIsland(3), OnIsland(7), sameJumper, path));
    EXPECT_EQ(pf.GetPathsCalculated(), 1u);
    EXPECT_EQ(log.Count("could not find path"), 1);

    // The other way round still searches, as does another jumper.
    EXPECT_FALSE(pf.CalculatePath(OnIsland(7), OnIsland(3), walker, path));
    EXPECT_EQ(pf.GetPathsCalculated(), 2u);
    sPathingCaps jumper = Jumper();
    EXPECT_FALSE(pf.IsKnownBlocked(3, 7, jumper));
    EXPECT_FALSE(pf.CalculatePath(OnIsland(3), OnIsland(7), jumper, path));
    EXPECT_EQ(pf.GetPathsCalculated(), 3u);
    EXPECT_EQ(log.Count("could not find path from 3 to 7 ("), 2);

    // A reset forgets it.
    pf.OnResetPre();
    EXPECT_FALSE(pf.IsKnownBlocked(3, 7, walker));
}

TEST(PathQuery, NoGroundMeansNoSearch)
{
    PathWorld world({Floor(100, 900, 100)});
    cPathfinder& pf = world.Pathfinder();
    sPathingCaps caps;
    cPath path;
    path.AddTransition(sPathTransition());
    EXPECT_FALSE(pf.CalculatePath(Vect2(2000, 120), Vect2(300, 120), caps, path));
    EXPECT_FALSE(pf.CalculatePath(Vect2(300, 120), Vect2(2000, 120), caps, path));
    EXPECT_FALSE(path.IsValid());
    EXPECT_TRUE(path.GetTransitions().empty());
    EXPECT_EQ(pf.GetPathsCalculated(), 0u);
}

TEST(PathQuery, AMissingTransitionEmptiesThePath)
{
    test_support::LogCapture log;
    PathWorld world({Floor(100, 900, 100), Floor(1000, 1500, 100)});
    cPathfinder& pf = world.Pathfinder();
    sPathingCaps caps;
    // The walk to node 1 exists; nothing leads from node 1 to node 2.
    const std::vector<cAStarNode> states = {cAStarNode(&pf, &caps, Vect2(300, 100), 0), cAStarNode(&pf, &caps, 1u),
                                            cAStarNode(&pf, &caps, 2u)};
    cPath path;
    EXPECT_FALSE(pf.BuildPath(states, path));
    EXPECT_FALSE(path.IsValid());
    EXPECT_TRUE(path.GetTransitions().empty());
    EXPECT_EQ(path.GetGoalPlatform(), kNoIndex);
    EXPECT_EQ(log.Count("can't find transition that really should be there..."), 1);
    EXPECT_TRUE(pf.BuildPath({states[0], states[1]}, path));
    EXPECT_EQ(path.GetTransitions().size(), 1u);
}

TEST(Path, StepsAndQueries)
{
    cPath path;
    EXPECT_EQ(path.GetNextTransition(), nullptr);
    path.NextStep();
    EXPECT_FALSE(path.IsValid());
    sPathTransition a, b;
    a.mTransitionType = TRANSITION_WALK;
    a.mSourcePlatform = 4;
    a.mDestPlatform = 5;
    b.mTransitionType = TRANSITION_FALL;
    b.mSourcePlatform = 5;
    b.mDestPlatform = 6;
    path.AddTransition(a);
    path.AddTransition(b);
    EXPECT_TRUE(path.IsValid());
    EXPECT_EQ(path.GetGoalPlatform(), 6u);
    EXPECT_TRUE(path.ContainsPlatform(4));
    EXPECT_FALSE(path.ContainsPlatform(7));
    cStringBuilder text(64);
    text << "old";
    path.GetDebugString(text);
    EXPECT_STREQ(text.c_str(), "walk 4->5\nfall 5->6\n");
    const cPath copy = path;
    path.NextStep();
    EXPECT_EQ(path.GetNextTransition()->mTransitionType, TRANSITION_FALL);
    EXPECT_FALSE(path.ContainsPlatform(4));
    path.NextStep();
    EXPECT_EQ(path.GetNextTransition(), nullptr);
    EXPECT_TRUE(path.IsValid());
    EXPECT_EQ(path.GetGoalPlatform(), 6u);
    EXPECT_EQ(copy.GetTransitions().size(), 2u);
    path.Clear();
    EXPECT_FALSE(path.IsValid());
    EXPECT_EQ(path.GetGoalPlatform(), kNoIndex);
}

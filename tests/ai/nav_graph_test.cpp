#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "path_world.h"

using namespace AI;
using namespace pathtest;

namespace {

// The general transition from one node to another, which must exist.
const sPathTransition& Edge(const cPathfinder&, const sNavNode* from, const sNavNode* to)
{
    static const sPathTransition kMissing;
    if (!from || !to) return kMissing;
    const auto it = from->mTransitions.find(to->mIndex);
    return it == from->mTransitions.end() ? kMissing : it->second;
}

int CountType(const cPathfinder& pf, eNavNodeType type)
{
    int n = 0;
    for (size_t i = 0; i < pf.GetNavNodeCount(); ++i) n += pf.GetNavNode(unsigned(i))->mType == type;
    return n;
}

std::vector<float> TypeXs(const cPathfinder& pf, eNavNodeType type)
{
    std::vector<float> xs;
    for (size_t i = 0; i < pf.GetNavNodeCount(); ++i)
        if (pf.GetNavNode(unsigned(i))->mType == type) xs.push_back(pf.GetNavNode(unsigned(i))->mPos.x);
    return xs;
}

}  // namespace

TEST(NavGraph, FlatAndGapPlatformsGetEdgeNodesWalkLinked)
{
    PathWorld flat({Floor(100, 900, 100)});
    cPathfinder& pf = flat.Pathfinder();
    ASSERT_EQ(pf.GetNavNodeCount(), 2u);
    EXPECT_EQ(NodeXs(pf, 0), (std::vector<float>{132, 868}));
    const sNavNode* a = pf.GetNavNode(0);
    const sNavNode* b = pf.GetNavNode(1);
    EXPECT_EQ(a->mType, NAVNODE_PLATFORM_EDGE);
    EXPECT_FLOAT_EQ(a->mPlatformParam, 32.0f / 800.0f);
    EXPECT_EQ(a->mSegmentID, 0u);
    EXPECT_EQ(a->mWallID, kNoIndex);
    const sPathTransition& walk = Edge(pf, a, b);
    EXPECT_EQ(walk.mTransitionType, TRANSITION_WALK);
    EXPECT_EQ(walk.mJumpType, JUMP_NONE);
    EXPECT_FLOAT_EQ(walk.mCost, 736.0f);
    EXPECT_EQ(walk.mSourceNode, 0u);
    EXPECT_EQ(walk.mDestNode, 1u);
    EXPECT_EQ(walk.mDestPos, Vect2(868, 100));
    EXPECT_FLOAT_EQ(Edge(pf, b, a).mCost, 736.0f);

    // Plain platform ends are not ledges: a gap gives no falls.
    PathWorld gap({Floor(100, 400, 100), Floor(600, 900, 100)});
    cPathfinder& g = gap.Pathfinder();
    ASSERT_EQ(g.GetNavNodeCount(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const sNavNode* n = g.GetNavNode(unsigned(i));
        ASSERT_EQ(n->mTransitions.size(), 1u);
        EXPECT_EQ(n->mTransitions.begin()->second.mTransitionType, TRANSITION_WALK);
        EXPECT_EQ(g.GetNavNode(n->mTransitions.begin()->first)->mPlatformID, n->mPlatformID);
    }
}

TEST(NavGraph, NarrowPlatformNodesCrossAndAreWalkLinkedAtTheirDistance)
{
    PathWorld world({Floor(100, 150, 100)});
    cPathfinder& pf = world.Pathfinder();
    ASSERT_EQ(pf.GetNavNodeCount(), 2u);
    // The left node lies right of the right node.
    EXPECT_FLOAT_EQ(pf.GetNavNode(0)->mPos.x, 132.0f);
    EXPECT_FLOAT_EQ(pf.GetNavNode(1)->mPos.x, 118.0f);
    EXPECT_EQ(NodeXs(pf, 0), (std::vector<float>{118, 132}));
    EXPECT_EQ(pf.GetLeftNodeFromPlatform(0), pf.GetNavNode(1));
    EXPECT_EQ(pf.GetRightNodeFromPlatform(0), pf.GetNavNode(0));
    EXPECT_FLOAT_EQ(Edge(pf, pf.GetNavNode(0), pf.GetNavNode(1)).mCost, 14.0f);
    EXPECT_FLOAT_EQ(Edge(pf, pf.GetNavNode(1), pf.GetNavNode(0)).mCost, 14.0f);
}

TEST(NavGraph, LedgeFallsToTheLandingNeighbours)
{
    struct Case {
        const char* what;
        float lowerRight;
        std::vector<float> lowerNodes;
        std::vector<std::pair<float, float>> falls;  // destination x, cost
    } cases[] = {
        // The ray from 96 past the ledge lands at 496, between 132 and the well node at 528.
        {"between two nodes", 1000, {132, 528, 968}, {{132, 364 + 200}, {528, 32 + 200}}},
        // Past the last node of the lower platform: one fall, to it.
        {"past the last node", 520, {132, 488}, {{488, 8 + 200}}},
    };
    for (const Case& c : cases) {
        PathWorld world({Floor(100, 400, 300), Wall(400, 300, 200), Floor(100, c.lowerRight, 100)});
        cPathfinder& pf = world.Pathfinder();
        EXPECT_EQ(NodeXs(pf, 1), c.lowerNodes) << c.what;
        const sNavNode* ledge = NodeAt(pf, 0, 368);
        ASSERT_NE(ledge, nullptr);
        std::vector<std::pair<float, float>> falls;
        for (const auto& [dest, t] : ledge->mTransitions) {
            if (t.mTransitionType != TRANSITION_FALL) continue;
            falls.emplace_back(pf.GetNavNode(dest)->mPos.x, t.mCost);
            EXPECT_EQ(t.mRequiredHeight, 0.0f);
        }
        std::sort(falls.begin(), falls.end());
        EXPECT_EQ(falls, c.falls) << c.what;
        // The left end of the upper platform is a plain end: nothing but the walk.
        EXPECT_EQ(NodeAt(pf, 0, 132)->mTransitions.size(), 1u) << c.what;
    }
}

TEST(NavGraph, WellBottomNodesNeedRoomAndClimbTheirWall)
{
    // The wall at 400 hangs from the upper platform with no floor at its
    // bottom; the well ray drops from (528, 200).
    PathWorld world({Floor(100, 400, 300), Wall(400, 300, 200), Floor(100, 1000, 100)});
    cPathfinder& pf = world.Pathfinder();
    ASSERT_EQ(TypeXs(pf, NAVNODE_WELL_BOTTOM), (std::vector<float>{528}));
    const sNavNode* well = NodeAt(pf, 1, 528);
    ASSERT_NE(well, nullptr);
    EXPECT_EQ(well->mWallID, 0u);
    EXPECT_EQ(well->mPos, Vect2(528, 100));
    // Right-facing wall: its top is the last upper node left of it.
    const sNavNode* top = NodeAt(pf, 0, 368);
    EXPECT_EQ(pf.GetNavNodeAtTopOfWall(0), top);
    const sPathTransition& climb = Edge(pf, well, top);
    EXPECT_EQ(climb.mTransitionType, TRANSITION_JUMP_WALL);
    EXPECT_FLOAT_EQ(climb.mCost, 32.0f + 100.0f);
    EXPECT_FLOAT_EQ(climb.mRequiredHeight, 100.0f);
    EXPECT_EQ(climb.mWallID, 0u);

    // The ray lands 20 units from the lower platform's end: no node.
    PathWorld tight({Floor(100, 400, 300), Wall(400, 300, 200), Floor(100, 548, 100)});
    EXPECT_EQ(CountType(tight.Pathfinder(), NAVNODE_WELL_BOTTOM), 0);
    EXPECT_EQ(tight.Pathfinder().GetNavNodeCount(), 4u);
}

TEST(NavGraph, WallWithALedgeTopIsClimbedAndFallenFrom)
{
    PathWorld world({Floor(100, 400, 100), Wall(400, 100, 300), Floor(400, 800, 300)});
    cPathfinder& pf = world.Pathfinder();
    ASSERT_EQ(pf.GetNavNodeCount(), 4u);  // the wall stands on a corner: no well node
    const sNavNode* foot = NodeAt(pf, 0, 368);
    const sNavNode* top = NodeAt(pf, 1, 432);
    EXPECT_EQ(pf.GetNavNodeAtTopOfWall(0), top);
    const sPathTransition& wall = Edge(pf, foot, top);
    EXPECT_EQ(wall.mTransitionType, TRANSITION_WALL);
    EXPECT_FLOAT_EQ(wall.mCost, 32.0f + 200.0f);
    EXPECT_FLOAT_EQ(wall.mRequiredHeight, 232.0f);
    EXPECT_EQ(wall.mWallID, 0u);
    // From the top, the ledge on the wall's side falls back down, landing at 304.
    EXPECT_FLOAT_EQ(Edge(pf, top, NodeAt(pf, 0, 368)).mCost, 64.0f + 200.0f);
    EXPECT_FLOAT_EQ(Edge(pf, top, NodeAt(pf, 0, 132)).mCost, 172.0f + 200.0f);
    EXPECT_EQ(Edge(pf, top, NodeAt(pf, 0, 132)).mTransitionType, TRANSITION_FALL);
}

TEST(NavGraph, WallTopLookupsForBothNormals)
{
    struct Case {
        const char* what;
        std::vector<Seg> segs;
        unsigned platform;
        float expectedX;
    } cases[] = {
        {"faces left: first node right of the wall",
         {Floor(100, 400, 100), Wall(400, 100, 300), Floor(400, 800, 300)},
         1,
         432},
        {"faces right: last node left of the wall",
         {Floor(100, 400, 300), Wall(400, 300, 100), Floor(400, 800, 100)},
         0,
         368},
        {"faces right, every ledge node right of it: the first node",
         {Floor(400, 800, 300), Wall(400, 300, 100)},
         0,
         432},
    };
    for (const Case& c : cases) {
        PathWorld world(c.segs);
        cPathfinder& pf = world.Pathfinder();
        const sNavNode* top = pf.GetNavNodeAtTopOfWall(0);
        ASSERT_NE(top, nullptr) << c.what;
        EXPECT_EQ(top, NodeAt(pf, c.platform, c.expectedX)) << c.what;
        EXPECT_EQ(pf.GetNavNodeAtTopOfWall(1), nullptr) << c.what;
    }
}

TEST(NavGraph, OneWayRunsMakeNodesAboveEachPlatformBelow)
{
    struct Case {
        const char* what;
        std::vector<Seg> segs;
        std::vector<float> runXs;
    } cases[] = {
        {"0-100: one sample at 32", {Floor(0, 100, 300, true), Floor(0, 1000, 100)}, {32}},
        {"0-300 over one platform", {Floor(0, 300, 300, true), Floor(0, 1000, 100)}, {128}},
        {"0-300 over two platforms", {Floor(0, 300, 300, true), Floor(0, 128, 100), Floor(140, 400, 100)}, {64, 192}},
        {"0-300 over nothing", {Floor(0, 300, 300, true)}, {}},
        {"too short to sample", {Floor(0, 60, 300, true), Floor(0, 1000, 100)}, {}},
    };
    for (const Case& c : cases) {
        PathWorld world(c.segs);
        const cPathfinder& pf = world.Pathfinder();
        EXPECT_EQ(TypeXs(pf, NAVNODE_ONEWAY_RUN), c.runXs) << c.what;
        for (size_t i = 0; i < pf.GetNavNodeCount(); ++i) {
            const sNavNode* n = pf.GetNavNode(unsigned(i));
            if (n->mType != NAVNODE_ONEWAY_RUN) continue;
            EXPECT_EQ(n->mPos.y, 300.0f) << c.what;
            EXPECT_EQ(n->mPlatformID, 0u) << c.what;
            EXPECT_EQ(n->mSegmentID, 0u) << c.what;
        }
    }
}

TEST(NavGraph, OneWayRunNodesLinkUpAndDownToThePlatformBelow)
{
    PathWorld world({Floor(0, 300, 300, true), Floor(0, 128, 100), Floor(140, 400, 100)});
    cPathfinder& pf = world.Pathfinder();
    const sNavNode* run = nullptr;
    for (size_t i = 0; i < pf.GetNavNodeCount(); ++i)
        if (pf.GetNavNode(unsigned(i))->mType == NAVNODE_ONEWAY_RUN && !run) run = pf.GetNavNode(unsigned(i));
    ASSERT_NE(run, nullptr);
    ASSERT_FLOAT_EQ(run->mPos.x, 64.0f);
    // Drop from (64, 268) to the platform at 100: 168.
    for (float x : {32.0f, 96.0f}) {
        const sNavNode* below = NodeAt(pf, 1, x);
        const sPathTransition& up = Edge(pf, below, run);
        EXPECT_EQ(up.mTransitionType, TRANSITION_ONEWAY_UP);
        EXPECT_FLOAT_EQ(up.mCost, 168.0f + 32.0f);
        EXPECT_FLOAT_EQ(up.mRequiredHeight, 168.0f);
        const sPathTransition& down = Edge(pf, run, below);
        EXPECT_EQ(down.mTransitionType, TRANSITION_ONEWAY_DOWN);
        EXPECT_FLOAT_EQ(down.mCost, 200.0f);
        EXPECT_EQ(down.mRequiredHeight, 0.0f);
    }
}

TEST(NavGraph, NodesBesideAOneWayStretchOfAPlatform)
{
    PathWorld world({Floor(0, 200, 300), Floor(200, 400, 300, true), Floor(400, 600, 300)});
    const cPathfinder& pf = world.Pathfinder();
    ASSERT_EQ(pf.GetPlatformCount(), 1u);
    EXPECT_EQ(TypeXs(pf, NAVNODE_BESIDE_ONEWAY), (std::vector<float>{168, 432}));
    EXPECT_EQ(NodeXs(pf, 0), (std::vector<float>{32, 168, 432, 568}));
}

TEST(NavGraph, AddTransitionPrefersLessHeightThenLessCost)
{
    auto t = [](float cost, float height, eTransitionType type = TRANSITION_FALL) {
        sPathTransition r;
        r.mTransitionType = type;
        r.mDestNode = 3;
        r.mCost = cost;
        r.mRequiredHeight = height;
        return r;
    };
    struct Case {
        const char* what;
        sPathTransition first, second;
        float keptCost;
    } cases[] = {
        {"cheaper at equal height replaces", t(100, 0), t(90, 0, TRANSITION_WALK), 90},
        {"less height replaces even at more cost", t(50, 20), t(200, 10), 200},
        {"more height but less cost replaces", t(50, 0), t(40, 10), 40},
        {"dearer at equal height stays out", t(50, 0), t(60, 0), 50},
    };
    for (const Case& c : cases) {
        sNavNode node;
        node.AddTransition(c.first);
        node.AddTransition(c.second);
        ASSERT_EQ(node.mTransitions.size(), 1u) << c.what;
        EXPECT_EQ(node.mTransitions.at(3).mCost, c.keptCost) << c.what;
    }
    sNavNode node;
    sPathTransition free = t(1, 0);
    free.mDestNode = kNoIndex;
    node.AddTransition(free);
    node.AddJumpTransition(0, free);
    EXPECT_TRUE(node.mTransitions.empty());
    EXPECT_FALSE(node.JumpTransitionsHaveBeenCalculated(0));
}

TEST(NavGraph, GetTransitionTakesTheJumpUnlessItCostsMore)
{
    sNavNode node;
    sPathTransition walk;
    walk.mTransitionType = TRANSITION_WALK;
    walk.mDestNode = 2;
    walk.mCost = 100;
    sPathTransition jump = walk;
    jump.mTransitionType = TRANSITION_JUMP;
    sPathTransition out;
    EXPECT_FALSE(node.GetTransition(0, 2, out));
    node.AddTransition(walk);
    node.AddJumpTransition(0, jump);
    ASSERT_TRUE(node.GetTransition(0, 2, out));
    EXPECT_EQ(out.mTransitionType, TRANSITION_JUMP);  // equal cost: the jump
    ASSERT_TRUE(node.GetTransition(1, 2, out));
    EXPECT_EQ(out.mTransitionType, TRANSITION_WALK);  // no jumps for id 1
    jump.mCost = 100.5f;
    node.mJumpTransitions[0][2] = jump;
    ASSERT_TRUE(node.GetTransition(0, 2, out));
    EXPECT_EQ(out.mTransitionType, TRANSITION_WALK);
    // The cheaper of two jumps to one node is kept.
    jump.mCost = 80;
    node.AddJumpTransition(0, jump);
    jump.mCost = 90;
    node.AddJumpTransition(0, jump);
    EXPECT_EQ(node.mJumpTransitions[0][2].mCost, 80.0f);
}

TEST(NavGraph, LookupsOutOfRangeAnswerNothing)
{
    PathWorld world({Floor(100, 900, 100)});
    cPathfinder& pf = world.Pathfinder();
    sPathTransition out;
    EXPECT_FALSE(pf.GetTransition(0, unsigned(pf.GetNavNodeCount()), 0, out));
    EXPECT_TRUE(pf.GetTransition(0, 0, 1, out));
    EXPECT_EQ(pf.GetLeftNodeFromPlatform(unsigned(pf.GetPlatformCount())), nullptr);
    EXPECT_EQ(pf.GetRightNodeFromPlatform(kNoIndex), nullptr);
    EXPECT_EQ(pf.GetNavNodeAtTopOfWall(0), nullptr);
}

TEST(NavGraph, EveryResetRebuildsFromScratch)
{
    PathWorld world({Floor(100, 900, 100), Floor(1000, 1500, 100)});
    cPathfinder& pf = world.Pathfinder();
    sPathingCaps caps = Jumper();
    pf.CalculateJumpTransitionsForNode(caps, 1);
    EXPECT_EQ(caps.mJumpID, 0u);
    ASSERT_EQ(pf.GetJumpCaps().size(), 1u);
    pf.OnResetPre();
    cPathfinder& rebuilt = pf;
    EXPECT_EQ(rebuilt.GetNavNodeCount(), 4u);
    EXPECT_TRUE(rebuilt.GetJumpCaps().empty());
    EXPECT_TRUE(rebuilt.GetBlockedPaths().empty());
    for (size_t i = 0; i < rebuilt.GetNavNodeCount(); ++i)
        EXPECT_TRUE(rebuilt.GetNavNode(unsigned(i))->mJumpTransitions.empty());
    // A set that cached its id keeps it; the next new set starts again at 0.
    sPathingCaps other = Jumper();
    other.mJumpSpeed = 700;
    EXPECT_EQ(other.GetJumpID(rebuilt), 0u);
    EXPECT_EQ(caps.GetJumpID(rebuilt), 0u);
}

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "path_world.h"

using namespace AI;
using namespace pathtest;

namespace {

struct ReferenceArc {
    Vect2 start, velocity;
    float gravity;
    bool airControl;
    float airSpeed;
    Vect2 target;
    bool stopNearTarget;
    const char* outcome;  // "hit", "near", "gaveup" (no result) or "none" (no result)
    int steps;
    float x, y, distance;
};

// From tests/ai/jump_reference.py: float steps of 0.1 s over one floor from
// x 0 to 4000 at y 100.
const ReferenceArc kArcs[] = {
    {{500.0f, 100.0f},
     {300.0f, 600.0f},
     1.0f,
     false,
     0.0f,
     {0.0f, 0.0f},
     false,
     "hit",
     12,
     851.7530227607277f,
     100.0f,
     455.2522277832031f},
    {{500.0f, 100.0f},
     {-250.0f, 450.0f},
     1.5f,
     false,
     0.0f,
     {0.0f, 0.0f},
     false,
     "hit",
     6,
     366.76024051209566f,
     100.0f,
     158.27984619140625f},
    {{500.0f, 100.0f},
     {0.0f, 800.0f},
     0.5f,
     false,
     0.0f,
     {0.0f, 0.0f},
     false,
     "hit",
     33,
     500.0f,
     100.0f,
     1205.4530029296875f},
    {{500.0f, 100.0f},
     {123.5f, 377.25f},
     1.0f,
     false,
     0.0f,
     {0.0f, 0.0f},
     false,
     "hit",
     8,
     586.5753132686899f,
     100.0f,
     150.1266326904297f},
    {{500.0f, 300.0f},
     {0.0f, 0.0f},
     1.0f,
     false,
     0.0f,
     {0.0f, 0.0f},
     false,
     "hit",
     7,
     500.0f,
     100.0f,
     197.76962280273438f},
    {{500.0f, 100.0f},
     {50.0f, 600.0f},
     1.0f,
     true,
     200.0f,
     {900.0f, 100.0f},
     false,
     "hit",
     12,
     719.5020151738184f,
     100.0f,
     373.6549377441406f},
    {{500.0f, 100.0f},
     {300.0f, 600.0f},
     1.0f,
     true,
     200.0f,
     {520.0f, 100.0f},
     false,
     "hit",
     12,
     530.0f,
     100.0f,
     294.24969482421875f},
    {{500.0f, 100.0f},
     {-400.0f, 500.0f},
     2.0f,
     true,
     150.0f,
     {200.0f, 100.0f},
     false,
     "hit",
     5,
     329.4531018333101f,
     100.0f,
     180.44155883789062f},
    {{500.0f, 100.0f},
     {300.0f, 600.0f},
     1.0f,
     true,
     300.0f,
     {700.0f, 250.0f},
     true,
     "near",
     5,
     650.0f,
     258.73602294921875f,
     223.48434448242188f},
    {{500.0f, 100.0f},
     {100.0f, 300.0f},
     1.0f,
     true,
     300.0f,
     {900.0f, 400.0f},
     true,
     "gaveup",
     4,
     600.0f,
     125.82398223876953f,
     115.90917205810547f},
    {{3950.0f, 100.0f},
     {600.0f, 300.0f},
     1.0f,
     false,
     0.0f,
     {0.0f, 0.0f},
     false,
     "none",
     51,
     7010.0f,
     -10857.740234375f,
     11772.6298828125f},
    {{500.0f, 100.0f},
     {0.0f, 3000.0f},
     0.25f,
     false,
     0.0f,
     {0.0f, 0.0f},
     false,
     "none",
     51,
     500.0f,
     12278.0732421875f,
     12178.0732421875f},
};

}  // namespace

TEST(JumpSimulation, ArcsMatchTheFloatReference)
{
    PathWorld world({Floor(0, 4000, 100)});
    const cPathfinder& pf = world.Pathfinder();
    for (const ReferenceArc& a : kArcs) {
        Sim::sSimJumpResult r;
        r.mDistance = -1;
        const bool ok =
            pf.SimulateJump(a.start, a.velocity, a.gravity, r, a.airControl, a.airSpeed, a.target, a.stopNearTarget);
        const std::string what =
            std::string(a.outcome) + " v=(" + std::to_string(a.velocity.x) + "," + std::to_string(a.velocity.y) + ")";
        const std::string outcome = a.outcome;
        ASSERT_EQ(ok, outcome == "hit" || outcome == "near") << what;
        if (!ok) {
            EXPECT_EQ(r.mDistance, -1.0f) << what;
            continue;
        }
        EXPECT_FLOAT_EQ(r.mDistance, a.distance) << what;
        EXPECT_NEAR(r.mLandingPos.x, a.x, 1e-3f) << what;
        EXPECT_NEAR(r.mLandingPos.y, a.y, 1e-3f) << what;
        EXPECT_EQ(r.mSegmentID, outcome == "hit" ? 0u : kNoIndex) << what;
    }
}

TEST(JumpSimulation, ZeroSpeedMeetsItsOwnFloorAtOnce)
{
    PathWorld world({Floor(0, 4000, 100)});
    Sim::sSimJumpResult r;
    ASSERT_TRUE(world.Pathfinder().SimulateJump(Vect2(500, 100), Vect2(0, 0), 1.0f, r, false, 0, Vect2(), false));
    EXPECT_EQ(r.mLandingPos, Vect2(500, 100));
    EXPECT_EQ(r.mDistance, 0.0f);
    EXPECT_EQ(r.mSegmentID, 0u);
}

TEST(JumpSimulation, AirControlStopsWithinThirtyTwoOfTheTarget)
{
    PathWorld world({Floor(0, 4000, 100)});
    Sim::sSimJumpResult r;
    // After the first step x is 530, 10 past the target at 520: v.x becomes 0
    // and the arc comes straight down.
    ASSERT_TRUE(
        world.Pathfinder().SimulateJump(Vect2(500, 100), Vect2(300, 600), 1.0f, r, true, 200, Vect2(520, 100), false));
    EXPECT_FLOAT_EQ(r.mLandingPos.x, 530.0f);
}

TEST(JumpSimulation, ArcMeetingAWallReportsTheWall)
{
    PathWorld world({Floor(0, 4000, 100), Wall(600, 100, 1000)});
    cPathfinder& pf = world.Pathfinder();
    Sim::sSimJumpResult r;
    ASSERT_TRUE(pf.SimulateJump(Vect2(500, 100), Vect2(300, 600), 1.0f, r, false, 0, Vect2(), false));
    const Sim::cCollisionSegment* seg = world.Map().GetCollisionSegment(r.mSegmentID);
    ASSERT_NE(seg, nullptr);
    EXPECT_TRUE(seg->IsWall());
    EXPECT_FLOAT_EQ(r.mLandingPos.x, 600.0f);
}

TEST(JumpSimulation, VerticalJumpsStopUnderSolidCeilingsAndLandOnOneWays)
{
    struct Case {
        const char* what;
        std::vector<Seg> segs;
        bool ok;
        float landingY;
    } cases[] = {
        // 600 units/s reach 191.13 above the floor.
        {"open sky: back on the floor", {Floor(0, 1000, 100)}, true, 100},
        {"solid ceiling in reach", {Floor(0, 1000, 100), Ceiling(0, 1000, 250)}, false, 0},
        {"solid ceiling out of reach", {Floor(0, 1000, 100), Ceiling(0, 1000, 300)}, true, 100},
        {"one-way in reach", {Floor(0, 1000, 100), Floor(0, 1000, 200, true)}, true, 200},
        {"one-way out of reach", {Floor(0, 1000, 100), Floor(0, 1000, 295, true)}, true, 100},
    };
    for (const Case& c : cases) {
        PathWorld world(c.segs);
        Sim::sSimJumpResult r;
        ASSERT_EQ(world.Pathfinder().SimulateVerticalJump(Vect2(300, 100), 600, 1.0f, 32, r), c.ok) << c.what;
        if (!c.ok) continue;
        EXPECT_FLOAT_EQ(r.mLandingPos.y, c.landingY) << c.what;
        EXPECT_FLOAT_EQ(r.mDistance, c.landingY - 100) << c.what;
    }
}

TEST(JumpSimulation, GapJumpsLandOnTheFarPlatformsNodes)
{
    PathWorld world({Floor(100, 400, 100), Floor(600, 900, 100)});
    cPathfinder& pf = world.Pathfinder();
    sPathingCaps caps = Jumper();
    const sNavNode* edge = NodeAt(pf, 0, 368);
    pf.CalculateJumpTransitionsForNode(caps, edge->mIndex);
    ASSERT_TRUE(edge->JumpTransitionsHaveBeenCalculated(0));
    const auto& jumps = edge->mJumpTransitions.at(0);
    ASSERT_FALSE(jumps.empty());
    for (const auto& [dest, t] : jumps) {
        EXPECT_EQ(t.mTransitionType, TRANSITION_JUMP);
        EXPECT_EQ(t.mJumpType, JUMP_RIGHT);
        EXPECT_EQ(t.mSourceNode, edge->mIndex);
        EXPECT_EQ(pf.GetNavNode(dest)->mPlatformID, 1u);
        // Arc length plus the walk from the landing point.
        EXPECT_GT(t.mCost, 232.0f);
    }
    // Only the end-room rule's side: the left node jumps nowhere to its right.
    const sNavNode* left = NodeAt(pf, 0, 132);
    pf.CalculateJumpTransitionsForNode(caps, left->mIndex);
    EXPECT_TRUE(left->mJumpTransitions.at(0).empty());
    // The far platform's left node jumps back left.
    const sNavNode* far = NodeAt(pf, 1, 632);
    pf.CalculateJumpTransitionsForNode(caps, far->mIndex);
    ASSERT_FALSE(far->mJumpTransitions.at(0).empty());
    for (const auto& [dest, t] : far->mJumpTransitions.at(0)) EXPECT_EQ(t.mJumpType, JUMP_LEFT);
}

TEST(JumpSimulation, NodeNearItsLeftEndNeverTriesTargetsToItsRight)
{
    // A one-way run node 96 from its platform's left end and 404 from the right.
    PathWorld world({Floor(0, 500, 300, true), Floor(0, 200, 100), Floor(700, 1000, 300)});
    cPathfinder& pf = world.Pathfinder();
    const sNavNode* run = nullptr;
    for (size_t i = 0; i < pf.GetNavNodeCount(); ++i)
        if (pf.GetNavNode(unsigned(i))->mType == NAVNODE_ONEWAY_RUN) run = pf.GetNavNode(unsigned(i));
    ASSERT_NE(run, nullptr);
    ASSERT_FLOAT_EQ(run->mPos.x, 96.0f);
    sPathingCaps caps = Jumper();
    pf.CalculateJumpTransitionsForNode(caps, run->mIndex);
    for (const auto& [dest, t] : run->mJumpTransitions.at(0)) EXPECT_NE(pf.GetNavNode(dest)->mPlatformID, 2u);
    // The platform to the right is in reach from its right-end node, which has room.
    const sNavNode* rightEnd = NodeAt(pf, 0, 468);
    pf.CalculateJumpTransitionsForNode(caps, rightEnd->mIndex);
    bool reachesRight = false;
    for (const auto& [dest, t] : rightEnd->mJumpTransitions.at(0))
        reachesRight |= pf.GetNavNode(dest)->mPlatformID == 2;
    EXPECT_TRUE(reachesRight);
}

TEST(JumpSimulation, ANodeIsComputedOncePerJumpIdEvenWithoutResult)
{
    PathWorld world({Floor(100, 400, 100), Floor(600, 900, 100)});
    cPathfinder& pf = world.Pathfinder();
    // A negative fall height refuses every target: an empty entry.
    sPathingCaps refuses = Jumper(-1.0f);
    const sNavNode* edge = NodeAt(pf, 0, 368);
    pf.CalculateJumpTransitionsForNode(refuses, edge->mIndex);
    ASSERT_TRUE(edge->JumpTransitionsHaveBeenCalculated(0));
    EXPECT_TRUE(edge->mJumpTransitions.at(0).empty());
    // The same jumper with a usable fall height shares the id: nothing is recomputed.
    sPathingCaps same = Jumper(600.0f);
    pf.CalculateJumpTransitionsForNode(same, edge->mIndex);
    EXPECT_EQ(same.mJumpID, 0u);
    EXPECT_TRUE(edge->mJumpTransitions.at(0).empty());
    // A different jumper gets its own id and its own jumps.
    sPathingCaps other = Jumper(600.0f);
    other.mJumpSpeed = 650;
    pf.CalculateJumpTransitionsForNode(other, edge->mIndex);
    EXPECT_EQ(other.mJumpID, 1u);
    EXPECT_FALSE(edge->mJumpTransitions.at(1).empty());
    // Out of range: nothing.
    pf.CalculateJumpTransitionsForNode(other, unsigned(pf.GetNavNodeCount()));
}

TEST(JumpSimulation, ZeroSpeedJumperGetsNoJumps)
{
    PathWorld world({Floor(100, 400, 100), Floor(600, 900, 100), Floor(300, 700, 300)});
    cPathfinder& pf = world.Pathfinder();
    sPathingCaps still = Jumper();
    still.mJumpSpeed = 0;
    for (size_t i = 0; i < pf.GetNavNodeCount(); ++i) {
        pf.CalculateJumpTransitionsForNode(still, unsigned(i));
        EXPECT_TRUE(pf.GetNavNode(unsigned(i))->mJumpTransitions.at(0).empty());
    }
}

TEST(JumpSimulation, JumpIdsAreDenseInOrderOfFirstAppearance)
{
    PathWorld world({Floor(100, 900, 100)});
    cPathfinder& pf = world.Pathfinder();
    sPathingCaps a = Jumper(100), b = Jumper(100), c = Jumper(999);
    b.mJumpSpeed = 601;
    c.mCanWallClimb = true;
    EXPECT_EQ(a.GetJumpID(pf), 0u);
    EXPECT_EQ(b.GetJumpID(pf), 1u);
    EXPECT_EQ(c.GetJumpID(pf), 0u);  // differs only in fall height and wall climbing
    EXPECT_EQ(pf.GetJumpCaps().size(), 2u);
    EXPECT_EQ(pf.GetJumpID(Jumper(5)), 0u);
}

#include <gtest/gtest.h>

#include <string>

#include "level/platforms.h"
#include "path_world_gen.h"
#include "support/log_capture.h"

using namespace AI;
using namespace pathtest;

namespace {

sPathingCaps Walker()
{
    sPathingCaps caps;
    caps.mMaxFallDownHeight = 400;
    return caps;
}

sPathingCaps Acrobat()
{
    sPathingCaps caps = Jumper(700);
    caps.mCanJumpDownThroughOneWayPlatform = true;
    caps.mCanWallClimb = true;
    caps.mMaxHopUpHeight = 60;
    return caps;
}

// A point 20 above a random place of a random platform.
bool RandomPoint(Rng& rng, const Sim::MapCollision& map, Vect2& point)
{
    const Sim::cPlatform& p = *map.mPlatforms[size_t(rng.Int(0, int(map.mPlatforms.size()) - 1))];
    const float x = p.mMinX + (p.mMaxX - p.mMinX) * float(rng.Int(0, 100)) / 100.0f;
    float y;
    if (!p.GetYPosForX(x, y)) return false;
    point = Vect2(x, y + 20.0f);
    return true;
}

}  // namespace

TEST(SearchCrossCheck, AStarFindsAPathExactlyWhenBruteForceDoes)
{
    test_support::LogCapture log;
    int found = 0, notFound = 0;
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        Rng rng(seed);
        PathWorld world(RandomPlatforms(rng, 24, 6400), 100, 30);
        cPathfinder& pf = world.Pathfinder();
        const sPathingCaps kinds[] = {Walker(), Jumper(), Acrobat()};
        for (const sPathingCaps& kind : kinds) {
            sPathingCaps caps = kind;
            for (int q = 0; q < 12; ++q) {
                Vect2 from, to;
                if (!RandomPoint(rng, world.Map(), from) || !RandomPoint(rng, world.Map(), to)) continue;
                const Sim::cCollisionSegment *a = nullptr, *b = nullptr;
                CollisionPoint ground;
                if (!world.FindGroundPoint(from, 0, a, ground) || !world.FindGroundPoint(to, 0, b, ground)) continue;
                pf.Update(1.0f / 60.0f);
                if (pf.IsKnownBlocked(a->mPlatformID, b->mPlatformID, caps)) continue;
                const std::string what = "seed " + std::to_string(seed) + " query " + std::to_string(q);

                cPath path;
                const bool ok = pf.CalculatePath(from, to, caps, path);
                const bool reachable = BruteForceReachable(pf, caps, from, a->mPlatformID, to, b->mPlatformID);
                ASSERT_EQ(ok, reachable) << what;
                (ok ? found : notFound)++;
                if (!ok) continue;

                // Every step is one the graph holds, and the steps join up.
                const std::vector<sPathTransition>& steps = path.GetTransitions();
                if (steps.empty()) continue;
                EXPECT_EQ(steps.front().mSourcePos, from) << what;
                EXPECT_EQ(steps.back().mDestPos, to) << what;
                for (size_t i = 0; i < steps.size(); ++i) {
                    const sPathTransition& t = steps[i];
                    if (i + 1 < steps.size()) {
                        EXPECT_EQ(t.mDestPos, steps[i + 1].mSourcePos) << what;
                    }
                    if (t.mSourceNode == kNoIndex || t.mDestNode == kNoIndex) {
                        EXPECT_TRUE(t.mTransitionType == TRANSITION_WALK || t.mTransitionType == TRANSITION_ONEWAY_UP ||
                                    t.mTransitionType == TRANSITION_ONEWAY_DOWN)
                            << what;
                        continue;
                    }
                    sPathTransition held;
                    ASSERT_TRUE(pf.GetTransition(caps.GetJumpID(pf), t.mSourceNode, t.mDestNode, held)) << what;
                    EXPECT_EQ(held.mTransitionType, t.mTransitionType) << what;
                    EXPECT_EQ(held.mCost, t.mCost) << what;
                    EXPECT_EQ(held.mSourcePos, t.mSourcePos) << what;
                    EXPECT_EQ(held.mDestPos, t.mDestPos) << what;
                }
            }
        }
    }
    // Both outcomes are exercised.
    EXPECT_GT(found, 40);
    EXPECT_GT(notFound, 20);
}

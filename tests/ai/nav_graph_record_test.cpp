// The whole navigation graph of generated levels, folded into one digest per
// level: every node's fields, each platform's node list, and every
// transition in its map's order, including the jumps of a few nodes. The
// recorded digests come from the straightforward build; a faster build must
// give the same graph, field for field and in the same order.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "path_world_gen.h"

using namespace AI;
using namespace pathtest;

namespace {

class cGraphDigest {
public:
    void Add(uint64_t v)
    {
        for (int i = 0; i < 8; ++i) {
            mHash ^= (v >> (8 * i)) & 0xFF;
            mHash *= 0x100000001B3ull;
        }
    }
    void Add(float f)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        Add(uint64_t(bits));
    }
    void Add(const Vect2& v)
    {
        Add(v.x);
        Add(v.y);
    }
    void Add(const sPathTransition& t)
    {
        Add(uint64_t(t.mTransitionType));
        Add(uint64_t(t.mJumpType));
        Add(uint64_t(t.mSourceNode));
        Add(uint64_t(t.mDestNode));
        Add(uint64_t(t.mSourcePlatform));
        Add(uint64_t(t.mDestPlatform));
        Add(t.mCost);
        Add(t.mRequiredHeight);
        Add(uint64_t(t.mWallID));
        Add(t.mSourcePos);
        Add(t.mDestPos);
    }
    uint64_t Get() const { return mHash; }

private:
    uint64_t mHash = 0xCBF29CE484222325ull;
};

uint64_t DigestGraph(cPathfinder& pf, size_t jumpNodes)
{
    cGraphDigest d;
    d.Add(uint64_t(pf.GetNavNodeCount()));
    for (size_t i = 0; i < pf.GetNavNodeCount(); ++i) {
        const sNavNode& n = *pf.GetNavNode(unsigned(i));
        d.Add(uint64_t(n.mIndex));
        d.Add(uint64_t(n.mPlatformID));
        d.Add(uint64_t(n.mWallID));
        d.Add(uint64_t(n.mSegmentID));
        d.Add(n.mPlatformParam);
        d.Add(n.mPos);
        d.Add(uint64_t(n.mType));
        d.Add(uint64_t(n.mTransitions.size()));
        for (const auto& [dest, t] : n.mTransitions) {
            d.Add(uint64_t(dest));
            d.Add(t);
        }
    }
    d.Add(uint64_t(pf.GetPlatformCount()));
    for (unsigned p = 0; p < pf.GetPlatformCount(); ++p) {
        d.Add(uint64_t(pf.GetPlatformNodes(p).size()));
        for (const sNavNode* n : pf.GetPlatformNodes(p)) d.Add(uint64_t(n->mIndex));
    }
    sPathingCaps caps = Jumper(700);
    caps.mCanJumpDownThroughOneWayPlatform = true;
    caps.mCanWallClimb = true;
    for (size_t i = 0; i < jumpNodes && i < pf.GetNavNodeCount(); ++i) {
        pf.CalculateJumpTransitionsForNode(caps, unsigned(i));
        const sNavNode& n = *pf.GetNavNode(unsigned(i));
        d.Add(uint64_t(n.mJumpTransitions.size()));
        for (const auto& [jumpID, jumps] : n.mJumpTransitions) {
            d.Add(uint64_t(jumpID));
            d.Add(uint64_t(jumps.size()));
            for (const auto& [dest, t] : jumps) {
                d.Add(uint64_t(dest));
                d.Add(t);
            }
        }
    }
    return d.Get();
}

}  // namespace

TEST(NavGraphRecord, GeneratedLevelsBuildTheRecordedGraph)
{
    struct sCase {
        uint64_t seed;
        int platforms;
        int width;
        size_t nodes;
        uint64_t digest;
    };
    const sCase cases[] = {
        {1, 120, 8000, 324, 0x5F769C48E04B2EBBull},
        {2, 300, 16000, 826, 0xE6A5BC3D14132A07ull},
        {3, 60, 3000, 171, 0xA023DF784A025828ull},
        {2026, 500, 32000, 1360, 0xB1FB37CB8A9981E5ull},
    };
    for (const sCase& c : cases) {
        Rng rng(c.seed);
        PathWorld world(RandomPlatforms(rng, c.platforms, c.width), c.width / 64, 30);
        cPathfinder& pf = world.Pathfinder();
        const size_t nodes = pf.GetNavNodeCount();
        const uint64_t digest = DigestGraph(pf, 40);
        EXPECT_EQ(nodes, c.nodes) << "seed " << c.seed;
        EXPECT_EQ(digest, c.digest) << "seed " << c.seed << ": 0x" << std::hex << digest;
        // A second build over the same level gives the same graph again.
        pf.OnResetPre();
        EXPECT_EQ(DigestGraph(pf, 40), digest) << "seed " << c.seed << " rebuilt";
    }
}

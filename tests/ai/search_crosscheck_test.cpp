#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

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

// The platforms under both ends of a query; false where there is none, or
// where the pathfinder already knows the way blocked. The pathfinder moves on
// a step, so that its count of searches a step does not refuse the query.
bool QueryPlatforms(PathWorld& world, const sPathingCaps& caps, const Vect2& from, const Vect2& to,
                    unsigned& fromPlatform, unsigned& toPlatform)
{
    const Sim::cCollisionSegment *a = nullptr, *b = nullptr;
    CollisionPoint ground;
    if (!world.FindGroundPoint(from, 0, a, ground) || !world.FindGroundPoint(to, 0, b, ground)) return false;
    fromPlatform = a->mPlatformID;
    toPlatform = b->mPlatformID;
    world.Pathfinder().Update(1.0f / 60.0f);
    return !world.Pathfinder().IsKnownBlocked(fromPlatform, toPlatform, caps);
}

// Queries between random points of generated levels, `queries` per level and
// kind of mover: query(world, caps, from, to, what) for each, until a fatal failure.
template <class Query>
void ForRandomQueries(uint64_t firstSeed, uint64_t lastSeed, int platforms, int width, int widthCells, int queries,
                      Query&& query)
{
    for (uint64_t seed = firstSeed; seed <= lastSeed; ++seed) {
        Rng rng(seed);
        PathWorld world(RandomPlatforms(rng, platforms, width), widthCells, 30);
        const sPathingCaps kinds[] = {Walker(), Jumper(), Acrobat()};
        for (const sPathingCaps& kind : kinds) {
            sPathingCaps caps = kind;
            for (int q = 0; q < queries; ++q) {
                Vect2 from, to;
                if (!RandomPoint(rng, world.Map(), from) || !RandomPoint(rng, world.Map(), to)) continue;
                query(world, caps, from, to, "seed " + std::to_string(seed) + " query " + std::to_string(q));
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

// A* kept as plain as can be: nodes in a heap by f alone, keyed states found
// through ordered maps, free states by a scan of the lists, and every step's
// cost asked of GetCost. The pathfinder's search must answer exactly as this
// one does, down to which of two equally cheap paths it takes.
class ReferenceSearch {
public:
    // Times a cheaper way reached a state already closed, or already open.
    int mReopened = 0;
    int mReplaced = 0;

    // The states from start to goal; empty when the goal cannot be reached.
    std::vector<cAStarNode> Run(const cAStarNode& start, const cAStarNode& goal)
    {
        mPool.clear();
        mOpen.clear();
        mClosed.clear();
        mOpenIndex.clear();
        mClosedIndex.clear();
        Node* first = New(start);
        first->h = start.GoalDistanceEstimate(goal);
        first->f = first->h;
        Push(first);
        std::vector<cAStarNode> next;
        while (!mOpen.empty()) {
            Node* n = mOpen.front();
            std::pop_heap(mOpen.begin(), mOpen.end(), ByF);
            mOpen.pop_back();
            Unindex(mOpenIndex, n);
            if (n->state.IsGoal(goal)) {
                std::vector<cAStarNode> states;
                if (!n->state.IsSameState(start)) {
                    states.push_back(goal);
                    for (const Node* p = n->parent; p; p = p->parent) states.push_back(p->state);
                } else {
                    states.push_back(start);
                }
                std::reverse(states.begin(), states.end());
                return states;
            }
            next.clear();
            n->state.CollectSuccessors(start, goal, n->parent ? &n->parent->state : nullptr, next);
            for (const cAStarNode& state : next) {
                const float g = n->g + n->state.GetCost(state);
                Node* open = Find(mOpen, mOpenIndex, state);
                if (open && open->g <= g) continue;
                Node* closed = Find(mClosed, mClosedIndex, state);
                if (closed && closed->g <= g) continue;
                Node* s = New(state);
                s->parent = n;
                s->g = g;
                s->h = state.GoalDistanceEstimate(goal);
                s->f = s->g + s->h;
                if (closed) {
                    ++mReopened;
                    mClosed.erase(std::find(mClosed.begin(), mClosed.end(), closed));
                    Unindex(mClosedIndex, closed);
                }
                if (open) {
                    ++mReplaced;
                    mOpen.erase(std::find(mOpen.begin(), mOpen.end(), open));
                    Unindex(mOpenIndex, open);
                    std::make_heap(mOpen.begin(), mOpen.end(), ByF);
                }
                Push(s);
            }
            mClosed.push_back(n);
            Index(mClosedIndex, n);
        }
        return {};
    }

private:
    struct Node {
        cAStarNode state;
        const Node* parent = nullptr;
        float g = 0.0f, h = 0.0f, f = 0.0f;
    };
    using KeyIndex = std::map<uint64_t, Node*>;

    static bool ByF(const Node* a, const Node* b) { return a->f > b->f; }
    Node* New(const cAStarNode& state) { return &mPool.emplace_back(Node{state}); }
    void Push(Node* n)
    {
        mOpen.push_back(n);
        Index(mOpenIndex, n);
        std::push_heap(mOpen.begin(), mOpen.end(), ByF);
    }
    static void Index(KeyIndex& index, Node* n)
    {
        uint64_t key;
        if (n->state.GetSearchKey(key)) index[key] = n;
    }
    static void Unindex(KeyIndex& index, const Node* n)
    {
        uint64_t key;
        if (n->state.GetSearchKey(key)) index.erase(key);
    }
    static Node* Find(const std::vector<Node*>& list, const KeyIndex& index, const cAStarNode& state)
    {
        uint64_t key;
        if (state.GetSearchKey(key)) {
            const auto it = index.find(key);
            return it == index.end() ? nullptr : it->second;
        }
        for (Node* n : list)
            if (n->state.IsSameState(state)) return n;
        return nullptr;
    }

    std::deque<Node> mPool;
    std::vector<Node*> mOpen;
    std::vector<Node*> mClosed;
    KeyIndex mOpenIndex;
    KeyIndex mClosedIndex;
};

}  // namespace

namespace {

struct Tally {
    int found = 0, notFound = 0, longest = 0, dearerJumps = 0;
};

// The pathfinder's answer for one query against the plain search's, step by step.
void ExpectPlainSearchPath(PathWorld& world, sPathingCaps& caps, const Vect2& from, const Vect2& to,
                           ReferenceSearch& reference, Tally& tally, const std::string& what)
{
    cPathfinder& pf = world.Pathfinder();
    unsigned a, b;
    if (!QueryPlatforms(world, caps, from, to, a, b)) return;

    cPath path;
    const bool ok = pf.CalculatePath(from, to, caps, path);
    const std::vector<cAStarNode> states =
        reference.Run(cAStarNode(&pf, &caps, from, a), cAStarNode(&pf, &caps, to, b));
    ASSERT_EQ(ok, !states.empty()) << what;
    (ok ? tally.found : tally.notFound)++;
    if (!ok) return;
    const std::vector<sPathTransition>& steps = path.GetTransitions();
    ASSERT_EQ(steps.size() + 1, states.size()) << what;
    tally.longest = std::max(tally.longest, int(steps.size()));
    for (size_t i = 0; i < steps.size(); ++i) {
        const std::string step = what + " step " + std::to_string(i);
        sPathTransition want;
        ASSERT_TRUE(states[i].GetTransitionToNode(states[i + 1], want)) << step;
        const sPathTransition& got = steps[i];
        EXPECT_EQ(got.mTransitionType, want.mTransitionType) << step;
        EXPECT_EQ(got.mJumpType, want.mJumpType) << step;
        EXPECT_EQ(got.mSourceNode, want.mSourceNode) << step;
        EXPECT_EQ(got.mDestNode, want.mDestNode) << step;
        EXPECT_EQ(got.mSourcePlatform, want.mSourcePlatform) << step;
        EXPECT_EQ(got.mDestPlatform, want.mDestPlatform) << step;
        EXPECT_EQ(got.mCost, want.mCost) << step;
        EXPECT_EQ(got.mRequiredHeight, want.mRequiredHeight) << step;
        EXPECT_EQ(got.mWallID, want.mWallID) << step;
        EXPECT_EQ(got.mSourcePos, want.mSourcePos) << step;
        EXPECT_EQ(got.mDestPos, want.mDestPos) << step;
        if (want.mSourceNode == kNoIndex || want.mDestNode == kNoIndex) continue;
        // A jump beside a cheaper walk to the same node: the walk is the step.
        const sNavNode* node = pf.GetNavNode(want.mSourceNode);
        const auto jumps = node->mJumpTransitions.find(caps.GetJumpID(pf));
        if (jumps != node->mJumpTransitions.end() && jumps->second.count(want.mDestNode) &&
            jumps->second.at(want.mDestNode).mCost > want.mCost)
            ++tally.dearerJumps;
    }
}

// Floors in pairs mirrored about x = centre, some one-way, and a few across
// the centre: from the centre to the centre every way has a twin of the same
// cost, and which of the two a search takes is down to its order of ties.
std::vector<Seg> MirroredPlatforms(Rng& rng, int pairs, float centre)
{
    std::vector<Seg> segs;
    for (int i = 0; i < pairs; ++i) {
        const float x0 = centre - float(rng.Int(20, 400) * 8);
        const float x1 = x0 + float(rng.Int(16, 60) * 8);
        const float y = float(rng.Int(2, 34) * 50);
        const bool oneWay = rng.Chance(25);
        segs.push_back(Floor(x0, std::min(x1, centre - 64.0f), y, oneWay));
        segs.push_back(Floor(2.0f * centre - std::min(x1, centre - 64.0f), 2.0f * centre - x0, y, oneWay));
    }
    for (int i = 0; i < 5; ++i) {
        const float half = float(rng.Int(10, 40) * 8);
        segs.push_back(Floor(centre - half, centre + half, float(rng.Int(2, 34) * 50), rng.Chance(25)));
    }
    return segs;
}

}  // namespace

TEST(SearchCrossCheck, PathsAreTheStepsOfThePlainSearch)
{
    test_support::LogCapture log;
    ReferenceSearch reference;
    Tally tally;
    ForRandomQueries(
        101, 106, 160, 9600, 150, 24,
        [&](PathWorld& world, sPathingCaps& caps, const Vect2& from, const Vect2& to, const std::string& what) {
            ExpectPlainSearchPath(world, caps, from, to, reference, tally, what);
        });
    if (HasFatalFailure()) return;
    // Both outcomes, long paths, and the search's rarer turns are exercised.
    EXPECT_GT(tally.found, 120);
    EXPECT_GT(tally.notFound, 20);
    EXPECT_GT(tally.longest, 8);
    EXPECT_GT(reference.mReopened, 0);
    EXPECT_GT(reference.mReplaced, 0);
    EXPECT_GT(tally.dearerJumps, 0);
}

TEST(SearchCrossCheck, EquallyCheapWaysAreChosenAsThePlainSearchChoosesThem)
{
    test_support::LogCapture log;
    ReferenceSearch reference;
    Tally tally;
    constexpr float kCentre = 4800.0f;
    sPathingCaps dropper = Walker();
    dropper.mCanJumpDownThroughOneWayPlatform = true;
    for (uint64_t seed = 201; seed <= 212; ++seed) {
        Rng rng(seed);
        const std::vector<Seg> segs = MirroredPlatforms(rng, 50, kCentre);
        PathWorld world(segs, 150, 30);
        const sPathingCaps kinds[] = {Walker(), dropper, Acrobat()};
        for (const sPathingCaps& kind : kinds) {
            sPathingCaps caps = kind;
            // Between every two floors across the centre, from its middle.
            for (size_t i = segs.size() - 5; i < segs.size(); ++i)
                for (size_t j = segs.size() - 5; j < segs.size(); ++j)
                    if (i != j)
                        ExpectPlainSearchPath(
                            world, caps, Vect2(kCentre, segs[i].y0 + 20.0f), Vect2(kCentre, segs[j].y0 + 20.0f),
                            reference, tally,
                            "seed " + std::to_string(seed) + " floors " + std::to_string(i) + " " + std::to_string(j));
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_GT(tally.found, 60);
    EXPECT_GT(tally.longest, 4);
}

TEST(SearchCrossCheck, AStarFindsAPathExactlyWhenBruteForceDoes)
{
    test_support::LogCapture log;
    int found = 0, notFound = 0;
    ForRandomQueries(
        1, 12, 24, 6400, 100, 12,
        [&](PathWorld& world, sPathingCaps& caps, const Vect2& from, const Vect2& to, const std::string& what) {
            cPathfinder& pf = world.Pathfinder();
            unsigned a, b;
            if (!QueryPlatforms(world, caps, from, to, a, b)) return;

            cPath path;
            const bool ok = pf.CalculatePath(from, to, caps, path);
            const bool reachable = BruteForceReachable(pf, caps, from, a, to, b);
            ASSERT_EQ(ok, reachable) << what;
            (ok ? found : notFound)++;
            if (!ok) return;

            // Every step is one the graph holds, and the steps join up.
            const std::vector<sPathTransition>& steps = path.GetTransitions();
            if (steps.empty()) return;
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
        });
    // Both outcomes are exercised.
    EXPECT_GT(found, 40);
    EXPECT_GT(notFound, 20);
}

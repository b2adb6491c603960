#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ai/astar_node.h"
#include "ai/astar_search.h"
#include "path_world.h"

using namespace AI;
using namespace pathtest;

namespace {

// A toy graph whose heuristic is not consistent, so that a closed node is
// reached again more cheaply and reopened while its children are still queued.
struct ToyGraph {
    std::map<int, std::vector<std::pair<int, float>>> edges;
    std::map<int, float> h;
};
const ToyGraph* gToy = nullptr;

struct Toy {
    int id = 0;
    bool IsGoal(const Toy& o) const { return id == o.id; }
    bool IsSameState(const Toy& o) const { return id == o.id; }
    float GoalDistanceEstimate(const Toy&) const { return gToy->h.count(id) ? gToy->h.at(id) : 0.0f; }
    float GetCost(const Toy& s) const
    {
        for (const auto& [to, cost] : gToy->edges.at(id))
            if (to == s.id) return cost;
        return 1e12f;
    }
    bool GetSuccessors(AStarSearch<Toy>* search, const Toy*) const
    {
        if (gToy->edges.count(id))
            for (const auto& [to, cost] : gToy->edges.at(id)) search->AddSuccessor(Toy{to});
        return true;
    }
};

// The same graph's states named by a key: id times a scale, so that keys
// both small and far beyond any array's reach are exercised.
uint64_t gKeyScale = 1;

struct KeyedToy : Toy {
    bool GetSearchKey(uint64_t& key) const
    {
        key = uint64_t(id) * gKeyScale;
        return true;
    }
    bool GetSuccessors(AStarSearch<KeyedToy>* search, const KeyedToy*) const
    {
        if (gToy->edges.count(id))
            for (const auto& [to, cost] : gToy->edges.at(id)) search->AddSuccessor(KeyedToy{{to}});
        return true;
    }
};

template <class S>
struct Outcome {
    unsigned state = 0;
    std::vector<int> ids;
    unsigned steps = 0;
    size_t allocated = 0;
};

template <class S>
Outcome<S> Solve(AStarSearch<S>& search, int from, int to)
{
    Outcome<S> out;
    S start, goal;
    start.id = from;
    goal.id = to;
    search.SetStartAndGoalStates(start, goal);
    do {
        out.state = search.SearchStep();
    } while (out.state == AStarSearch<S>::SEARCH_STATE_SEARCHING);
    if (out.state == AStarSearch<S>::SEARCH_STATE_SUCCEEDED)
        for (const S* t = search.GetSolutionStart(); t; t = search.GetSolutionNext()) out.ids.push_back(t->id);
    out.steps = search.GetStepCount();
    out.allocated = search.GetAllocatedCount();
    return out;
}

// S=0 A=1 B=2 C=3 D=4 G=5. C and D are closed through A before B, whose
// high estimate holds it back, finds C for 2 instead of 6.
ToyGraph ReopeningGraph()
{
    ToyGraph graph;
    graph.edges = {{0, {{1, 1}, {2, 1}}}, {1, {{3, 5}}}, {2, {{3, 1}}}, {3, {{4, 1}}}, {4, {{5, 10}}}, {5, {}}};
    graph.h = {{2, 10}};
    return graph;
}

std::vector<cAStarNode> Successors(const cAStarNode& state, const cAStarNode& start, const cAStarNode& goal,
                                   const cAStarNode* parent = nullptr)
{
    std::vector<cAStarNode> out;
    state.CollectSuccessors(start, goal, parent, out);
    return out;
}

}  // namespace

TEST(AStarSearch, ReopenedClosedNodesStayAliveUntilTheSearchIsFreed)
{
    const ToyGraph graph = ReopeningGraph();
    gToy = &graph;
    AStarSearch<Toy> search;
    search.SetStartAndGoalStates(Toy{0}, Toy{5});
    unsigned state;
    do {
        state = search.SearchStep();
    } while (state == AStarSearch<Toy>::SEARCH_STATE_SEARCHING);
    ASSERT_EQ(state, unsigned(AStarSearch<Toy>::SEARCH_STATE_SUCCEEDED));
    std::vector<int> ids;
    for (const Toy* t = search.GetSolutionStart(); t; t = search.GetSolutionNext()) ids.push_back(t->id);
    EXPECT_EQ(ids, (std::vector<int>{0, 2, 3, 4, 5}));
    // The solution (5 nodes) and the unlinked first C and D remain.
    EXPECT_EQ(search.GetAllocatedCount(), 7u);
    search.FreeAllNodes();
    EXPECT_EQ(search.GetAllocatedCount(), 0u);
    gToy = nullptr;
}

TEST(AStarSearch, KeyedStatesAreFoundWhateverTheSizeOfTheirKeys)
{
    // C and D are reached again more cheaply.
    const ToyGraph graph = ReopeningGraph();
    gToy = &graph;
    AStarSearch<Toy> plain;
    const std::pair<int, int> queries[] = {{0, 5}, {0, 4}, {1, 5}, {5, 0}, {0, 5}};
    for (const uint64_t scale : {uint64_t(1), uint64_t(1) << 20, uint64_t(1) << 40}) {
        gKeyScale = scale;
        // One search object for every query, as the pathfinder keeps one.
        AStarSearch<KeyedToy> keyed;
        for (const auto& [from, to] : queries) {
            const Outcome<Toy> want = Solve(plain, from, to);
            const Outcome<KeyedToy> got = Solve(keyed, from, to);
            const std::string what =
                "scale " + std::to_string(scale) + " from " + std::to_string(from) + " to " + std::to_string(to);
            EXPECT_EQ(got.state, want.state) << what;
            EXPECT_EQ(got.ids, want.ids) << what;
            EXPECT_EQ(got.steps, want.steps) << what;
            EXPECT_EQ(got.allocated, want.allocated) << what;
        }
    }
    EXPECT_EQ(Solve(plain, 0, 5).allocated, 7u);
    EXPECT_EQ(Solve(plain, 5, 0).state, unsigned(AStarSearch<Toy>::SEARCH_STATE_FAILED));
    gKeyScale = 1;
    gToy = nullptr;
}

TEST(AStarSearch, ExhaustedAndCancelledSearchesFailAndFreeEverything)
{
    ToyGraph graph;
    graph.edges = {{0, {{1, 1}}}, {1, {{0, 1}}}};
    gToy = &graph;
    AStarSearch<Toy> search;
    search.SetStartAndGoalStates(Toy{0}, Toy{9});
    unsigned state;
    do {
        state = search.SearchStep();
    } while (state == AStarSearch<Toy>::SEARCH_STATE_SEARCHING);
    EXPECT_EQ(state, unsigned(AStarSearch<Toy>::SEARCH_STATE_FAILED));
    EXPECT_EQ(search.GetAllocatedCount(), 0u);
    EXPECT_EQ(search.SearchStep(), unsigned(AStarSearch<Toy>::SEARCH_STATE_FAILED));

    search.SetStartAndGoalStates(Toy{0}, Toy{1});
    search.CancelSearch();
    EXPECT_EQ(search.SearchStep(), unsigned(AStarSearch<Toy>::SEARCH_STATE_FAILED));
    EXPECT_EQ(search.GetAllocatedCount(), 0u);
    gToy = nullptr;
}

TEST(AStarSearch, FreeStartSeesThePlatformEndsAndTheGoal)
{
    PathWorld world({Floor(100, 900, 100)});
    cPathfinder& pf = world.Pathfinder();
    const sPathingCaps caps;
    const cAStarNode start(&pf, &caps, Vect2(300, 100), 0);
    const cAStarNode goal(&pf, &caps, Vect2(700, 100), 0);
    const std::vector<cAStarNode> s = Successors(start, start, goal);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].GetNavNode(), 0u);
    EXPECT_EQ(s[1].GetNavNode(), 1u);
    EXPECT_TRUE(s[2].IsFree());
    EXPECT_TRUE(s[2].IsGoal(goal));
    EXPECT_FLOAT_EQ(start.GetCost(goal), 400.0f);

    // Free states match on platform and x alone.
    EXPECT_TRUE(cAStarNode(&pf, &caps, Vect2(300, 150), 0).IsSameState(start));
    EXPECT_FALSE(cAStarNode(&pf, &caps, Vect2(300, 100), 1).IsSameState(start));
    EXPECT_FALSE(cAStarNode(&pf, &caps, 0u).IsSameState(start));
}

TEST(AStarSearch, NothingBeyond7680UnitsOfTheStart)
{
    PathWorld world({Floor(0, 9000, 100)}, 200, 40);
    cPathfinder& pf = world.Pathfinder();
    const sPathingCaps caps;
    const cAStarNode start(&pf, &caps, Vect2(100, 100), 0);
    const cAStarNode goal(&pf, &caps, Vect2(8900, 100), 0);
    EXPECT_TRUE(Successors(cAStarNode(&pf, &caps, Vect2(7781, 100), 0), start, goal).empty());
    EXPECT_FALSE(Successors(cAStarNode(&pf, &caps, Vect2(7779, 100), 0), start, goal).empty());
}

TEST(AStarSearch, NodesOutsideTheBoundsAreEnteredOnlyFromOutside)
{
    // Bounds reach x 640: the platform's right node at 868 lies outside.
    PathWorld world({Floor(100, 900, 100)}, 10, 10);
    cPathfinder& pf = world.Pathfinder();
    const sPathingCaps caps;
    const cAStarNode start(&pf, &caps, Vect2(300, 100), 0);
    const cAStarNode goal(&pf, &caps, Vect2(5000, 100), 7);
    std::vector<cAStarNode> inside = Successors(start, start, goal);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].GetNavNode(), 0u);
    EXPECT_TRUE(Successors(cAStarNode(&pf, &caps, 0u), start, goal).empty());

    const cAStarNode outside(&pf, &caps, Vect2(700, 100), 0);
    EXPECT_EQ(Successors(outside, start, goal).size(), 2u);
    const std::vector<cAStarNode> fromOutsideNode = Successors(cAStarNode(&pf, &caps, 1u), start, goal);
    ASSERT_EQ(fromOutsideNode.size(), 1u);
    EXPECT_EQ(fromOutsideNode[0].GetNavNode(), 0u);
    // The parent's node is not offered back.
    const cAStarNode parent(&pf, &caps, 0u);
    EXPECT_TRUE(Successors(cAStarNode(&pf, &caps, 1u), start, goal, &parent).empty());
}

TEST(AStarSearch, InvalidGeneralTransitionsAreNotFollowedButJumpsAre)
{
    // A ledge 200 above the lower platform, falls costing 232 and 564.
    PathWorld world({Floor(100, 400, 300), Wall(400, 300, 200), Floor(100, 1000, 100)});
    cPathfinder& pf = world.Pathfinder();
    const sNavNode* ledge = NodeAt(pf, 0, 368);
    sPathingCaps walker;
    walker.mMaxFallDownHeight = 240;
    const cAStarNode start(&pf, &walker, Vect2(200, 300), 0);
    const cAStarNode goal(&pf, &walker, Vect2(900, 100), 1);
    std::vector<unsigned> dests;
    for (const cAStarNode& s : Successors(cAStarNode(&pf, &walker, ledge->mIndex), start, goal))
        dests.push_back(s.GetNavNode());
    // The walk back and the 232 fall; the 564 fall is too far.
    EXPECT_EQ(dests, (std::vector<unsigned>{NodeAt(pf, 0, 132)->mIndex, NodeAt(pf, 1, 528)->mIndex}));
    EXPECT_FLOAT_EQ(
        cAStarNode(&pf, &walker, ledge->mIndex).GetCost(cAStarNode(&pf, &walker, NodeAt(pf, 1, 132)->mIndex)), 564.0f);
    EXPECT_FLOAT_EQ(cAStarNode(&pf, &walker, 0u).GetCost(cAStarNode(&pf, &walker, 3u)), cAStarNode::kNoTransitionCost);
}

TEST(AStarSearch, TransitionsBetweenStates)
{
    PathWorld world({Floor(100, 900, 100), Floor(100, 900, 250, true)});
    cPathfinder& pf = world.Pathfinder();
    const sPathingCaps caps;
    const cAStarNode low(&pf, &caps, Vect2(300, 100), 0);
    const cAStarNode high(&pf, &caps, Vect2(300, 250), 1);
    sPathTransition t;
    ASSERT_TRUE(low.GetTransitionToNode(high, t));
    EXPECT_EQ(t.mTransitionType, TRANSITION_ONEWAY_UP);
    EXPECT_FLOAT_EQ(t.mCost, 150.0f);
    EXPECT_FLOAT_EQ(t.mRequiredHeight, 150.0f);
    ASSERT_TRUE(high.GetTransitionToNode(low, t));
    EXPECT_EQ(t.mTransitionType, TRANSITION_ONEWAY_DOWN);
    EXPECT_FALSE(low.GetTransitionToNode(low, t));
    ASSERT_TRUE(low.GetTransitionToNode(cAStarNode(&pf, &caps, Vect2(600, 100), 0), t));
    EXPECT_EQ(t.mTransitionType, TRANSITION_WALK);
    EXPECT_FLOAT_EQ(t.mCost, 300.0f);
    ASSERT_TRUE(low.GetTransitionToNode(cAStarNode(&pf, &caps, 1u), t));
    EXPECT_EQ(t.mSourceNode, kNoIndex);
    EXPECT_EQ(t.mDestNode, 1u);
    EXPECT_FLOAT_EQ(t.mCost, 568.0f);
    ASSERT_TRUE(cAStarNode(&pf, &caps, 1u).GetTransitionToNode(low, t));
    EXPECT_EQ(t.mDestNode, kNoIndex);
    EXPECT_EQ(t.mSourceNode, 1u);
    EXPECT_FALSE(cAStarNode(&pf, &caps, 0u).GetTransitionToNode(cAStarNode(&pf, &caps, 2u), t));
}

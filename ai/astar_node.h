#pragma once

#include <cstdint>
#include <vector>

#include "ai/astar_search.h"
#include "ai/path_transition.h"
#include "foundation/maths.h"

namespace Sim {
class cPlatform;
}

namespace AI {

class cPathfinder;
struct sPathingCaps;

// One search state: a navigation node, or a free position on a platform.
class cAStarNode {
public:
    using Search = AStarSearch<cAStarNode>;

    cAStarNode() = default;
    // A free position.
    cAStarNode(cPathfinder* pathfinder, const sPathingCaps* caps, const Vect2& pos, unsigned platformID);
    // A navigation node.
    cAStarNode(cPathfinder* pathfinder, const sPathingCaps* caps, unsigned navNode);

    bool IsGoal(const cAStarNode& other) const { return IsSameState(other); }
    bool IsSameState(const cAStarNode& other) const;
    float GoalDistanceEstimate(const cAStarNode& goal) const;
    float GetCost(const cAStarNode& successor) const;
    bool GetTransitionToNode(const cAStarNode& successor, sPathTransition& out) const;
    bool GetSuccessors(Search* search, const cAStarNode* parent) const;
    // The successor states of a search from `start` to `goal`, in the order
    // the search adds them; `parent` (or null) is the state this one was reached from.
    void CollectSuccessors(const cAStarNode& start, const cAStarNode& goal, const cAStarNode* parent,
                           std::vector<cAStarNode>& out) const;
    unsigned GetPlatformID() const;
    const Sim::cPlatform* GetPlatform() const;

    // Navigation-node states are keyed by their index; free positions match
    // within a tolerance and have no key.
    bool GetSearchKey(uint64_t& key) const
    {
        key = mNavNode;
        return mIsFree == 0;
    }

    bool IsFree() const { return mIsFree != 0; }
    unsigned GetNavNode() const { return mNavNode; }
    const Vect2& GetPos() const { return mPos; }

    // No transition costs this much.
    static constexpr float kNoTransitionCost = 1e12f;

private:
    // Hands each successor to `sink(state, cost)`, where cost() answers what
    // GetCost would for the step, worked out only if the sink asks.
    template <class Sink>
    void VisitSuccessors(const cAStarNode& start, const cAStarNode& goal, const cAStarNode* parent, Sink&& sink) const;

    cPathfinder* mPathfinder = nullptr;
    const sPathingCaps* mCaps = nullptr;
    int32_t mIsFree = 1;
    unsigned mNavNode = kNoIndex;
    Vect2 mPos;
    unsigned mPlatformID = kNoIndex;
};

}  // namespace AI

#pragma once

#include <algorithm>
#include <set>
#include <vector>

namespace AI {

// A* over user states that provide IsGoal, IsSameState, GoalDistanceEstimate,
// GetCost and GetSuccessors(search, parent state or null). The search owns
// every node it allocates; all of them are freed by FreeAllNodes at the
// latest, whatever the outcome.
template <class UserState>
class AStarSearch {
public:
    enum eSearchState {
        SEARCH_STATE_NOT_INITIALISED = 0,
        SEARCH_STATE_SEARCHING = 1,
        SEARCH_STATE_SUCCEEDED = 2,
        SEARCH_STATE_FAILED = 3,
        SEARCH_STATE_OUT_OF_MEMORY = 4,
    };

    struct Node {
        Node* parent = nullptr;
        Node* child = nullptr;
        float g = 0.0f;
        float h = 0.0f;
        float f = 0.0f;
        UserState m_UserState;
    };

    AStarSearch() = default;
    AStarSearch(const AStarSearch&) = delete;
    AStarSearch& operator=(const AStarSearch&) = delete;
    ~AStarSearch() { FreeAllNodes(); }

    void CancelSearch() { mCancelRequested = true; }

    void SetStartAndGoalStates(const UserState& start, const UserState& goal)
    {
        FreeAllNodes();
        mCancelRequested = false;
        mStartNode = AllocateNode();
        mGoalNode = AllocateNode();
        mStartNode->m_UserState = start;
        mGoalNode->m_UserState = goal;
        mSearchState = SEARCH_STATE_SEARCHING;
        mStartNode->g = 0.0f;
        mStartNode->h = mStartNode->m_UserState.GoalDistanceEstimate(mGoalNode->m_UserState);
        mStartNode->f = mStartNode->g + mStartNode->h;
        mStartNode->parent = nullptr;
        mOpenList.push_back(mStartNode);
        std::push_heap(mOpenList.begin(), mOpenList.end(), HeapCompare_f());
        mSteps = 0;
    }

    unsigned SearchStep()
    {
        if (mSearchState == SEARCH_STATE_SUCCEEDED || mSearchState == SEARCH_STATE_FAILED) return mSearchState;
        if (mSearchState != SEARCH_STATE_SEARCHING) return mSearchState;
        if (mOpenList.empty() || mCancelRequested) {
            FreeAllNodes();
            mSearchState = SEARCH_STATE_FAILED;
            return mSearchState;
        }
        ++mSteps;
        Node* n = mOpenList.front();
        std::pop_heap(mOpenList.begin(), mOpenList.end(), HeapCompare_f());
        mOpenList.pop_back();

        if (n->m_UserState.IsGoal(mGoalNode->m_UserState)) {
            mGoalNode->parent = n->parent;
            if (!n->m_UserState.IsSameState(mStartNode->m_UserState)) {
                FreeNode(n);
                Node* child = mGoalNode;
                Node* parent = mGoalNode->parent;
                while (parent) {
                    parent->child = child;
                    child = parent;
                    parent = parent->parent;
                }
            }
            FreeUnusedNodes();
            mSearchState = SEARCH_STATE_SUCCEEDED;
            return mSearchState;
        }

        mSuccessors.clear();
        const UserState* parentState = n->parent ? &n->parent->m_UserState : nullptr;
        if (!n->m_UserState.GetSuccessors(this, parentState)) {
            for (Node* s : mSuccessors) FreeNode(s);
            mSuccessors.clear();
            FreeNode(n);
            FreeAllNodes();
            mSearchState = SEARCH_STATE_OUT_OF_MEMORY;
            return mSearchState;
        }

        for (Node* s : mSuccessors) {
            const float newG = n->g + n->m_UserState.GetCost(s->m_UserState);
            const auto open = Find(mOpenList, s);
            if (open != mOpenList.end() && (*open)->g <= newG) {
                FreeNode(s);
                continue;
            }
            const auto closed = Find(mClosedList, s);
            if (closed != mClosedList.end() && (*closed)->g <= newG) {
                FreeNode(s);
                continue;
            }
            s->parent = n;
            s->g = newG;
            s->h = s->m_UserState.GoalDistanceEstimate(mGoalNode->m_UserState);
            s->f = s->g + s->h;
            if (closed != mClosedList.end()) {
                // Nodes reached through the closed node still name it as their
                // parent: unlink it but keep it alive until FreeAllNodes.
                mClosedList.erase(closed);
            }
            if (open != mOpenList.end()) {
                // Nothing was expanded from an open node, so nothing points at it.
                FreeNode(*open);
                mOpenList.erase(open);
                std::make_heap(mOpenList.begin(), mOpenList.end(), HeapCompare_f());
            }
            mOpenList.push_back(s);
            std::push_heap(mOpenList.begin(), mOpenList.end(), HeapCompare_f());
        }
        mSuccessors.clear();
        mClosedList.push_back(n);
        return mSearchState;
    }

    // Called by GetSuccessors once per successor state.
    bool AddSuccessor(const UserState& state)
    {
        Node* node = AllocateNode();
        node->m_UserState = state;
        mSuccessors.push_back(node);
        return true;
    }

    // Walking the solution: start, then each next state, null after the goal.
    const UserState* GetSolutionStart()
    {
        mSolutionCursor = mStartNode;
        return mStartNode ? &mStartNode->m_UserState : nullptr;
    }
    const UserState* GetSolutionNext()
    {
        if (!mSolutionCursor || !mSolutionCursor->child) return nullptr;
        mSolutionCursor = mSolutionCursor->child;
        return &mSolutionCursor->m_UserState;
    }

    const UserState* GetStartState() const { return mStartNode ? &mStartNode->m_UserState : nullptr; }
    const UserState* GetGoalState() const { return mGoalNode ? &mGoalNode->m_UserState : nullptr; }
    unsigned GetSearchState() const { return mSearchState; }
    unsigned GetStepCount() const { return mSteps; }
    size_t GetAllocatedCount() const { return mAllocatedCount; }

    void FreeAllNodes()
    {
        for (Node* node : mAllocatedNodes) delete node;
        mAllocatedNodes.clear();
        mAllocatedCount = 0;
        mOpenList.clear();
        mClosedList.clear();
        mSuccessors.clear();
        mStartNode = nullptr;
        mGoalNode = nullptr;
        mSolutionCursor = nullptr;
    }

private:
    struct HeapCompare_f {
        bool operator()(const Node* x, const Node* y) const { return x->f > y->f; }
    };

    Node* AllocateNode()
    {
        ++mAllocatedCount;
        Node* node = new Node();
        mAllocatedNodes.insert(node);
        return node;
    }

    void FreeNode(Node* node)
    {
        if (mAllocatedNodes.erase(node) == 0) return;
        delete node;
        --mAllocatedCount;
    }

    typename std::vector<Node*>::iterator Find(std::vector<Node*>& list, const Node* s)
    {
        return std::find_if(list.begin(), list.end(),
                            [s](const Node* n) { return n->m_UserState.IsSameState(s->m_UserState); });
    }

    // After success: what is not on the solution goes now, the rest with FreeAllNodes.
    void FreeUnusedNodes()
    {
        for (Node* node : mOpenList)
            if (!node->child) FreeNode(node);
        for (Node* node : mClosedList)
            if (!node->child) FreeNode(node);
        mOpenList.clear();
        mClosedList.clear();
    }

    std::vector<Node*> mOpenList;
    std::vector<Node*> mClosedList;
    std::vector<Node*> mSuccessors;
    std::set<Node*> mAllocatedNodes;
    unsigned mSearchState = SEARCH_STATE_NOT_INITIALISED;
    unsigned mSteps = 0;
    Node* mStartNode = nullptr;
    Node* mGoalNode = nullptr;
    Node* mSolutionCursor = nullptr;
    bool mCancelRequested = false;
    size_t mAllocatedCount = 0;
};

}  // namespace AI

#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

namespace AI {

// A state that can name itself by a key: states with equal keys are the
// same state, and a keyed state is never the same as an unkeyed one.
template <class S>
concept KeyedSearchState = requires(const S& s, uint64_t& key)
{
    {
        s.GetSearchKey(key)
        } -> std::same_as<bool>;
};

// A* over user states that provide IsGoal, IsSameState, GoalDistanceEstimate,
// GetCost and GetSuccessors(search, parent state or null). The search owns
// every node it allocates; all of them are freed by FreeAllNodes at the
// latest, whatever the outcome. A state appears at most once in the open and
// closed lists together, so keyed states are found through an index instead
// of a scan of the lists.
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
        // Whether the node is allocated (not on the free list).
        bool live = false;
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
        Index(mOpenIndex, mStartNode);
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
        Unindex(mOpenIndex, n);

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
            Node* open = Find(mOpenList, mOpenIndex, s);
            if (open && open->g <= newG) {
                FreeNode(s);
                continue;
            }
            Node* closed = Find(mClosedList, mClosedIndex, s);
            if (closed && closed->g <= newG) {
                FreeNode(s);
                continue;
            }
            s->parent = n;
            s->g = newG;
            s->h = s->m_UserState.GoalDistanceEstimate(mGoalNode->m_UserState);
            s->f = s->g + s->h;
            if (closed) {
                // Nodes reached through the closed node still name it as their
                // parent: unlink it but keep it alive until FreeAllNodes.
                Remove(mClosedList, mClosedIndex, closed);
            }
            if (open) {
                // Nothing was expanded from an open node, so nothing points at it.
                Remove(mOpenList, mOpenIndex, open);
                FreeNode(open);
                std::make_heap(mOpenList.begin(), mOpenList.end(), HeapCompare_f());
            }
            mOpenList.push_back(s);
            Index(mOpenIndex, s);
            std::push_heap(mOpenList.begin(), mOpenList.end(), HeapCompare_f());
        }
        mSuccessors.clear();
        mClosedList.push_back(n);
        Index(mClosedIndex, n);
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
        mNodePool.clear();
        mFreeNodes.clear();
        mAllocatedCount = 0;
        mOpenList.clear();
        mClosedList.clear();
        mOpenIndex.clear();
        mClosedIndex.clear();
        mSuccessors.clear();
        mStartNode = nullptr;
        mGoalNode = nullptr;
        mSolutionCursor = nullptr;
    }

private:
    struct HeapCompare_f {
        bool operator()(const Node* x, const Node* y) const { return x->f > y->f; }
    };

    // Nodes live in a pool that only FreeAllNodes empties; a freed node goes
    // back on the free list, so a search does not pay the heap per state.
    Node* AllocateNode()
    {
        ++mAllocatedCount;
        Node* node;
        if (!mFreeNodes.empty()) {
            node = mFreeNodes.back();
            mFreeNodes.pop_back();
            *node = Node();
        } else {
            node = &mNodePool.emplace_back();
        }
        node->live = true;
        return node;
    }

    void FreeNode(Node* node)
    {
        if (!node->live) return;
        node->live = false;
        mFreeNodes.push_back(node);
        --mAllocatedCount;
    }

    static bool Key(const Node* node, uint64_t& key)
    {
        if constexpr (KeyedSearchState<UserState>)
            return node->m_UserState.GetSearchKey(key);
        else
            return false;
    }
    void Index(std::unordered_map<uint64_t, Node*>& index, Node* node)
    {
        uint64_t key;
        if (Key(node, key)) index[key] = node;
    }
    void Unindex(std::unordered_map<uint64_t, Node*>& index, const Node* node)
    {
        uint64_t key;
        if (Key(node, key)) index.erase(key);
    }
    // The node of the list holding the same state as s, or null.
    Node* Find(std::vector<Node*>& list, std::unordered_map<uint64_t, Node*>& index, const Node* s)
    {
        uint64_t key;
        if (Key(s, key)) {
            const auto it = index.find(key);
            return it == index.end() ? nullptr : it->second;
        }
        const auto it = std::find_if(list.begin(), list.end(),
                                     [s](const Node* n) { return n->m_UserState.IsSameState(s->m_UserState); });
        return it == list.end() ? nullptr : *it;
    }
    // Order kept.
    void Remove(std::vector<Node*>& list, std::unordered_map<uint64_t, Node*>& index, Node* node)
    {
        list.erase(std::find(list.begin(), list.end(), node));
        Unindex(index, node);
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
        mOpenIndex.clear();
        mClosedIndex.clear();
    }

    std::vector<Node*> mOpenList;
    std::vector<Node*> mClosedList;
    std::vector<Node*> mSuccessors;
    std::unordered_map<uint64_t, Node*> mOpenIndex;
    std::unordered_map<uint64_t, Node*> mClosedIndex;
    std::deque<Node> mNodePool;
    std::vector<Node*> mFreeNodes;
    unsigned mSearchState = SEARCH_STATE_NOT_INITIALISED;
    unsigned mSteps = 0;
    Node* mStartNode = nullptr;
    Node* mGoalNode = nullptr;
    Node* mSolutionCursor = nullptr;
    bool mCancelRequested = false;
    size_t mAllocatedCount = 0;
};

}  // namespace AI

#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <memory>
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
// of a scan of the lists. One search object may run query after query: its
// node blocks and indexes keep their room, so a warm query seldom allocates.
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
        // Whether stepCost holds the cost from the state that offered this one.
        bool hasStepCost = false;
        float stepCost = 0.0f;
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
        mStartNode = AllocateNode(start);
        mGoalNode = AllocateNode(goal);
        mSearchState = SEARCH_STATE_SEARCHING;
        mStartNode->g = 0.0f;
        mStartNode->h = mStartNode->m_UserState.GoalDistanceEstimate(mGoalNode->m_UserState);
        mStartNode->f = mStartNode->g + mStartNode->h;
        mStartNode->parent = nullptr;
        PushOpen(mStartNode);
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
        Node* n = mOpenList.front().node;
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
            const float newG = n->g + (s->hasStepCost ? s->stepCost : n->m_UserState.GetCost(s->m_UserState));
            Node* open = FindOpen(s);
            if (open && open->g <= newG) {
                FreeNode(s);
                continue;
            }
            Node* closed = FindClosed(s);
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
                mClosedList.erase(std::find(mClosedList.begin(), mClosedList.end(), closed));
                Unindex(mClosedIndex, closed);
            }
            if (open) {
                // Nothing was expanded from an open node, so nothing points at it.
                mOpenList.erase(std::find_if(mOpenList.begin(), mOpenList.end(),
                                             [open](const OpenEntry& e) { return e.node == open; }));
                Unindex(mOpenIndex, open);
                FreeNode(open);
                std::make_heap(mOpenList.begin(), mOpenList.end(), HeapCompare_f());
            }
            PushOpen(s);
        }
        mSuccessors.clear();
        mClosedList.push_back(n);
        Index(mClosedIndex, n);
        return mSearchState;
    }

    // Called by GetSuccessors once per successor state.
    bool AddSuccessor(const UserState& state)
    {
        mSuccessors.push_back(AllocateNode(state));
        return true;
    }
    // The same, for a caller that knows what the step to the state costs:
    // exactly what GetCost would answer for it, which is then not asked.
    bool AddSuccessor(const UserState& state, float stepCost)
    {
        Node* node = AllocateNode(state);
        node->hasStepCost = true;
        node->stepCost = stepCost;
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

    // Every node goes back to the pool; the pool's blocks stay for the next search.
    void FreeAllNodes()
    {
        mPoolUsed = 0;
        mFreeNodes.clear();
        mAllocatedCount = 0;
        mOpenList.clear();
        mClosedList.clear();
        mOpenIndex.Clear();
        mClosedIndex.Clear();
        mSuccessors.clear();
        mStartNode = nullptr;
        mGoalNode = nullptr;
        mSolutionCursor = nullptr;
    }

private:
    // The open list is a heap of these: its order reads f without a visit to the node.
    struct OpenEntry {
        float f;
        Node* node;
    };
    struct HeapCompare_f {
        bool operator()(const OpenEntry& x, const OpenEntry& y) const { return x.f > y.f; }
    };

    // Nodes by key. Small keys, the usual ones (indexes into the caller's
    // arrays), find their slot directly, and a new search empties the table
    // by moving on its stamp; larger keys go to a map.
    class cIndex {
    public:
        Node* Find(uint64_t key) const
        {
            if (key < mSlots.size()) {
                const Slot& slot = mSlots[size_t(key)];
                return slot.stamp == mStamp ? slot.node : nullptr;
            }
            if (mLarge.empty()) return nullptr;
            const auto it = mLarge.find(key);
            return it == mLarge.end() ? nullptr : it->second;
        }
        void Set(uint64_t key, Node* node)
        {
            if (key < kDenseKeys) {
                if (key >= mSlots.size())
                    mSlots.resize(std::max(size_t(key) + 1, std::min(2 * mSlots.size(), size_t(kDenseKeys))));
                mSlots[size_t(key)] = {mStamp, node};
                return;
            }
            mLarge[key] = node;
        }
        void Erase(uint64_t key)
        {
            if (key < mSlots.size())
                mSlots[size_t(key)].node = nullptr;
            else if (!mLarge.empty())
                mLarge.erase(key);
        }
        void Clear()
        {
            if (++mStamp == 0) {
                for (Slot& slot : mSlots) slot.stamp = 0;
                mStamp = 1;
            }
            if (!mLarge.empty()) mLarge.clear();
        }

    private:
        static constexpr uint64_t kDenseKeys = uint64_t(1) << 16;
        struct Slot {
            uint32_t stamp = 0;
            Node* node = nullptr;
        };
        std::vector<Slot> mSlots;
        uint32_t mStamp = 1;
        std::unordered_map<uint64_t, Node*> mLarge;
    };

    // Nodes live in blocks that only the destructor frees; a freed node goes
    // back on the free list, so a search does not pay the heap per state.
    static constexpr size_t kBlockNodes = 256;

    Node* AllocateNode(const UserState& state)
    {
        ++mAllocatedCount;
        Node* node;
        if (!mFreeNodes.empty()) {
            node = mFreeNodes.back();
            mFreeNodes.pop_back();
        } else {
            if (mPoolUsed == mBlocks.size() * kBlockNodes) mBlocks.push_back(std::make_unique<Node[]>(kBlockNodes));
            node = &mBlocks[mPoolUsed / kBlockNodes][mPoolUsed % kBlockNodes];
            ++mPoolUsed;
        }
        node->live = true;
        node->hasStepCost = false;
        node->stepCost = 0.0f;
        node->parent = nullptr;
        node->child = nullptr;
        node->g = node->h = node->f = 0.0f;
        node->m_UserState = state;
        return node;
    }

    void FreeNode(Node* node)
    {
        if (!node->live) return;
        node->live = false;
        mFreeNodes.push_back(node);
        --mAllocatedCount;
    }

    void PushOpen(Node* node)
    {
        mOpenList.push_back({node->f, node});
        Index(mOpenIndex, node);
        std::push_heap(mOpenList.begin(), mOpenList.end(), HeapCompare_f());
    }

    static bool Key(const Node* node, uint64_t& key)
    {
        if constexpr (KeyedSearchState<UserState>)
            return node->m_UserState.GetSearchKey(key);
        else
            return false;
    }
    static void Index(cIndex& index, Node* node)
    {
        uint64_t key;
        if (Key(node, key)) index.Set(key, node);
    }
    static void Unindex(cIndex& index, const Node* node)
    {
        uint64_t key;
        if (Key(node, key)) index.Erase(key);
    }
    // The node of the list holding the same state as s, or null.
    Node* FindOpen(const Node* s) const
    {
        uint64_t key;
        if (Key(s, key)) return mOpenIndex.Find(key);
        for (const OpenEntry& e : mOpenList)
            if (e.node->m_UserState.IsSameState(s->m_UserState)) return e.node;
        return nullptr;
    }
    Node* FindClosed(const Node* s) const
    {
        uint64_t key;
        if (Key(s, key)) return mClosedIndex.Find(key);
        for (Node* n : mClosedList)
            if (n->m_UserState.IsSameState(s->m_UserState)) return n;
        return nullptr;
    }

    // After success: what is not on the solution goes now, the rest with FreeAllNodes.
    void FreeUnusedNodes()
    {
        for (const OpenEntry& e : mOpenList)
            if (!e.node->child) FreeNode(e.node);
        for (Node* node : mClosedList)
            if (!node->child) FreeNode(node);
        mOpenList.clear();
        mClosedList.clear();
        mOpenIndex.Clear();
        mClosedIndex.Clear();
    }

    std::vector<OpenEntry> mOpenList;
    std::vector<Node*> mClosedList;
    std::vector<Node*> mSuccessors;
    cIndex mOpenIndex;
    cIndex mClosedIndex;
    // Nodes are handed out from these blocks in order, so their addresses hold.
    std::vector<std::unique_ptr<Node[]>> mBlocks;
    size_t mPoolUsed = 0;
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

#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ai/path_transition.h"
#include "foundation/maths.h"

namespace AI {

enum eNavNodeType : int32_t {
    NAVNODE_PLATFORM_EDGE = 0,
    NAVNODE_WELL_BOTTOM = 1,
    NAVNODE_ONEWAY_RUN = 2,
    NAVNODE_BESIDE_ONEWAY = 3,
    NAVNODE_UNSET = 4,
};

// Transitions by destination node, in one block sorted by destination: a
// node has a handful, and a graph build made one allocation per entry.
class cTransitionMap {
public:
    using value_type = std::pair<unsigned, sPathTransition>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    iterator begin() { return mEntries.begin(); }
    iterator end() { return mEntries.end(); }
    const_iterator begin() const { return mEntries.begin(); }
    const_iterator end() const { return mEntries.end(); }
    size_t size() const { return mEntries.size(); }
    bool empty() const { return mEntries.empty(); }
    void clear() { mEntries.clear(); }

    iterator find(unsigned key)
    {
        const iterator it = LowerBound(key);
        return it != end() && it->first == key ? it : end();
    }
    const_iterator find(unsigned key) const
    {
        const const_iterator it = LowerBound(key);
        return it != end() && it->first == key ? it : end();
    }
    size_t count(unsigned key) const { return find(key) != end() ? 1 : 0; }
    const sPathTransition& at(unsigned key) const
    {
        const const_iterator it = find(key);
        if (it == end()) throw std::out_of_range("no transition to that node");
        return it->second;
    }
    // Inserts only when the key is new, as a map does.
    std::pair<iterator, bool> emplace(unsigned key, const sPathTransition& t)
    {
        const iterator it = LowerBound(key);
        if (it != end() && it->first == key) return {it, false};
        // Room for a node's usual few at once, rather than growing one by one.
        if (mEntries.capacity() == 0) {
            mEntries.reserve(kUsual);
            return {mEntries.insert(mEntries.end(), value_type(key, t)), true};
        }
        return {mEntries.insert(it, value_type(key, t)), true};
    }
    sPathTransition& operator[](unsigned key) { return emplace(key, sPathTransition()).first->second; }

private:
    static constexpr size_t kUsual = 4;
    static bool KeyBefore(const value_type& e, unsigned key) { return e.first < key; }
    iterator LowerBound(unsigned key) { return std::lower_bound(begin(), end(), key, KeyBefore); }
    const_iterator LowerBound(unsigned key) const { return std::lower_bound(begin(), end(), key, KeyBefore); }

    std::vector<value_type> mEntries;
};

// One place of the navigation graph, on a platform's floor.
struct sNavNode {
    using TransitionMap = cTransitionMap;

    unsigned mIndex = kNoIndex;
    unsigned mPlatformID = kNoIndex;
    unsigned mWallID = kNoIndex;
    unsigned mSegmentID = kNoIndex;
    float mPlatformParam = 0.0f;
    Vect2 mPos;
    eNavNodeType mType = NAVNODE_UNSET;
    // By destination node index.
    TransitionMap mTransitions;
    // By jump id; an entry, even empty, means the jumps for that id are computed.
    std::map<unsigned, TransitionMap> mJumpTransitions;

    // Keeps one transition per destination: the lower required height, else the lower cost.
    void AddTransition(const sPathTransition& t);
    // Keeps the cheaper jump per destination.
    void AddJumpTransition(unsigned jumpID, const sPathTransition& t);
    bool JumpTransitionsHaveBeenCalculated(unsigned jumpID) const { return mJumpTransitions.count(jumpID) != 0; }
    // The jump or the general transition to the node; the general one only
    // when the jump costs strictly more.
    bool GetTransition(unsigned jumpID, unsigned toNode, sPathTransition& out) const;
};

struct sNavNodeSorter {
    bool operator()(const sNavNode* a, const sNavNode* b) const { return a->mPos.x < b->mPos.x; }
};

}  // namespace AI

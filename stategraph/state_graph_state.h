#pragma once

// Placeholder of a character's state-graph state until state graphs are
// built: the named positions (body parts, symbols) of the current state and
// its tags, filled by tests.

#include <cstdint>
#include <map>
#include <set>

#include "foundation/maths.h"

namespace StateGraph {

class cStateGraphState {
public:
    // The world position of the named position; false when the state has none.
    bool GetNamedPosition(unsigned nameHash, Vect2& out) const
    {
        const auto it = mNamedPositions.find(nameHash);
        if (it == mNamedPositions.end()) return false;
        out = it->second;
        return true;
    }
    bool HasTag(unsigned tag) const { return mTags.count(tag) != 0; }

    std::map<uint32_t, Vect2> mNamedPositions;
    std::set<uint32_t> mTags;
};

}  // namespace StateGraph

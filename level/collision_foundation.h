#pragma once

// Stand-ins for the tag set and the serialiser base until they land in foundation.
#include <vector>

class TagSet {
public:
    std::vector<unsigned> m_tags;
    bool Contains(unsigned tag) const
    {
        for (unsigned t : m_tags)
            if (t == tag) return true;
        return false;
    }
};

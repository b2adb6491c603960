#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_set>

namespace Sim {

// Base of level-owned objects that saved simulation state refers to by id.
class LevelResource {
public:
    virtual ~LevelResource() = default;

    int32_t mResourceID = -1;
};

// Numbers a level's resources in the order they are built, from 1, so the
// same level files give the same ids on every load. The map does not own them.
// An unnumbered tracker only records what was built (state graphs use one so
// that the triggers their actions made can be found when the graph goes).
class LevelResourceTracker {
public:
    explicit LevelResourceTracker(bool numbered = true) : mNumbered(numbered) {}

    // The new id, or -1 from an unnumbered tracker (the resource keeps its own).
    int TrackLevelResource(LevelResource& resource);
    // Null for an id that was never given.
    LevelResource* FindLevelResource(int id) const;
    bool Owns(const LevelResource* resource) const { return mTracked.count(resource) != 0; }
    size_t GetCount() const { return mTracked.size(); }

private:
    bool mNumbered;
    int32_t mNextID = 1;
    std::map<int32_t, LevelResource*> mResourceMap;
    std::unordered_set<const LevelResource*> mTracked;
};

}  // namespace Sim

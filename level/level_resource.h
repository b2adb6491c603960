#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_set>

namespace Sim {

class LevelResourceTracker;

// Base of level-owned objects that saved simulation state refers to by id.
// A resource destroyed before its tracker (a load that failed half-way)
// takes itself off the tracker, so no later restore finds a freed object.
class LevelResource {
public:
    LevelResource() = default;
    // A copy keeps the id but is not tracked.
    LevelResource(const LevelResource& other) : mResourceID(other.mResourceID) {}
    LevelResource& operator=(const LevelResource& other)
    {
        mResourceID = other.mResourceID;
        return *this;
    }
    virtual ~LevelResource();

    int32_t mResourceID = -1;

private:
    friend class LevelResourceTracker;
    LevelResourceTracker* mTracker = nullptr;
};

// Numbers a level's resources in the order they are built, from 1, so the
// same level files give the same ids on every load. The map does not own them.
// An unnumbered tracker only records what was built (state graphs use one so
// that the triggers their actions made can be found when the graph goes).
class LevelResourceTracker {
public:
    explicit LevelResourceTracker(bool numbered = true) : mNumbered(numbered) {}
    ~LevelResourceTracker();
    LevelResourceTracker(const LevelResourceTracker&) = delete;
    LevelResourceTracker& operator=(const LevelResourceTracker&) = delete;

    // The new id, or -1 from an unnumbered tracker (the resource keeps its own).
    int TrackLevelResource(LevelResource& resource);
    // Null for an id that was never given or whose resource is gone.
    LevelResource* FindLevelResource(int id) const;
    bool Owns(const LevelResource* resource) const { return mTracked.count(resource) != 0; }
    size_t GetCount() const { return mTracked.size(); }

private:
    friend class LevelResource;
    // Ids are not given again, so later resources keep their numbers.
    void Forget(LevelResource& resource);

    bool mNumbered;
    int32_t mNextID = 1;
    std::map<int32_t, LevelResource*> mResourceMap;
    std::unordered_set<const LevelResource*> mTracked;
};

}  // namespace Sim

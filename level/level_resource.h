#pragma once

#include <cstdint>
#include <map>

namespace Sim {

// Base of level-owned objects that saved simulation state refers to by id.
class LevelResource {
public:
    virtual ~LevelResource() = default;

    int32_t mResourceID = -1;
};

// Numbers a level's resources in the order they are built, from 1, so the
// same level files give the same ids on every load. The map does not own them.
class LevelResourceTracker {
public:
    LevelResourceTracker() = default;

    int TrackLevelResource(LevelResource& resource);
    // Null for an id that was never given.
    LevelResource* FindLevelResource(int id) const;

private:
    int32_t mNextID = 1;
    std::map<int32_t, LevelResource*> mResourceMap;
};

}  // namespace Sim

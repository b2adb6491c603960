#include "level/level_resource.h"

namespace Sim {

int LevelResourceTracker::TrackLevelResource(LevelResource& resource)
{
    mTracked.insert(&resource);
    if (!mNumbered) return -1;
    const int32_t id = mNextID++;
    resource.mResourceID = id;
    mResourceMap[id] = &resource;
    return id;
}

LevelResource* LevelResourceTracker::FindLevelResource(int id) const
{
    const auto it = mResourceMap.find(id);
    return it == mResourceMap.end() ? nullptr : it->second;
}

}  // namespace Sim

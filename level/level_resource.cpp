#include "level/level_resource.h"

namespace Sim {

LevelResource::~LevelResource()
{
    if (mTracker) mTracker->Forget(*this);
}

LevelResourceTracker::~LevelResourceTracker()
{
    // Resources that outlive the tracker must not reach back into it.
    for (const LevelResource* resource : mTracked) const_cast<LevelResource*>(resource)->mTracker = nullptr;
}

int LevelResourceTracker::TrackLevelResource(LevelResource& resource)
{
    // A resource answers to one tracker, under one id: the last it was given.
    if (resource.mTracker) resource.mTracker->Forget(resource);
    resource.mTracker = this;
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

void LevelResourceTracker::Forget(LevelResource& resource)
{
    mTracked.erase(&resource);
    const auto it = mResourceMap.find(resource.mResourceID);
    if (it != mResourceMap.end() && it->second == &resource) mResourceMap.erase(it);
    resource.mTracker = nullptr;
}

}  // namespace Sim

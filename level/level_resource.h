#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_set>

namespace Sim {

class LevelResourceTracker;

// Base of level-owned objects that saved simulation state refers to by id.
// A resource destroyed before its tracker (a load that failed half-way)
// takes itself off the tracker, so no later restore finds a freed object.
class LevelResource {
public:
    LevelResource() = default;
    // A copy keeps the id but is not tracked, and handles to the original
    // never reach it.
    LevelResource(const LevelResource& other) : mResourceID(other.mResourceID) {}
    LevelResource& operator=(const LevelResource& other)
    {
        mResourceID = other.mResourceID;
        return *this;
    }
    virtual ~LevelResource();

    // Expires when the resource is destroyed; handles watch it.
    std::weak_ptr<const void> GetLifeToken() const { return mLife; }

    int32_t mResourceID = -1;

private:
    friend class LevelResourceTracker;
    LevelResourceTracker* mTracker = nullptr;
    std::shared_ptr<const void> mLife = std::make_shared<char>(0);
};

// A reference to a resource, held by something that may outlive it (a
// trigger made by an action of a graph or level that is unloaded first): once
// the resource is destroyed the handle reads as null, never as freed memory.
// Handles are read on the thread that destroys resources (the simulation's).
template <class T>
class LevelResourceHandle {
public:
    LevelResourceHandle() = default;
    LevelResourceHandle(const T* resource) { Reset(resource); }  // NOLINT: a pointer converts
    LevelResourceHandle& operator=(const T* resource)
    {
        Reset(resource);
        return *this;
    }

    void Reset(const T* resource)
    {
        mResource = resource;
        mLife = resource ? resource->GetLifeToken() : std::weak_ptr<const void>();
    }
    void Reset()
    {
        mResource = nullptr;
        mLife.reset();
    }
    const T* Get() const { return mLife.expired() ? nullptr : mResource; }
    // Was given a resource that has since been destroyed.
    bool IsLost() const { return mResource && mLife.expired(); }
    const T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }

private:
    const T* mResource = nullptr;
    std::weak_ptr<const void> mLife;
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

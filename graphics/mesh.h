#pragma once

// The cache of mesh files that effects name. Meshes keep no geometry here:
// a load reads the file and hands it over, and drawing draws nothing.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/jobs.h"
#include "foundation/singleton.h"
#include "foundation/threads.h"

namespace Rendering {

class Mesh {
public:
    Mesh(std::string path, uint32_t hash) : mPath(std::move(path)), mHash(hash) {}
    void Load(unsigned, void*) {}
    void Render() {}

    int mRefCount = 1;
    std::string mPath;
    uint32_t mHash;
};

class MeshManager : public cSingleton<MeshManager> {
public:
    MeshManager() = default;
    virtual ~MeshManager();
    MeshManager(const MeshManager&) = delete;
    MeshManager& operator=(const MeshManager&) = delete;

    uint32_t Load(const std::string& path, bool reload);
    void Unload(unsigned hash);
    // Frees the meshes let go before the previous call.
    void FrameOver();
    void Render();
    void Render(unsigned hash);
    bool IsLoading();

    const Mesh* Find(unsigned hash);
    size_t GetDeletionCount(int list);
    int GetCurrentList() const { return mCurrentList; }

private:
    Mesh* Create(const std::string& path, uint32_t hash);

    std::map<uint32_t, Mesh*> mMeshes;
    cCriticalSection mDeletionLock;
    std::vector<Mesh*> mDeletion[2];
    int mCurrentList = 0;
    cCriticalSection mTableLock;
    cCriticalSection mLoadingLock;
    std::vector<std::shared_ptr<JobInterface>> mLoadingJobs;
};

}  // namespace Rendering

#include "graphics/mesh.h"

#include <algorithm>

#include "foundation/file_util.h"
#include "graphics/data_file.h"
#include "foundation/hash.h"

namespace Rendering {

MeshManager::~MeshManager()
{
    CriticalRegion table(&mTableLock);
    CriticalRegion deletion(&mDeletionLock);
    for (auto& list : mDeletion) {
        for (Mesh* m : list) delete m;
        list.clear();
    }
    for (auto& [hash, mesh] : mMeshes) delete mesh;
    mMeshes.clear();
    CriticalRegion loading(&mLoadingLock);
    mLoadingJobs.clear();
}

Mesh* MeshManager::Create(const std::string& path, uint32_t hash)
{
    Mesh* mesh = new Mesh(path, hash);
    std::vector<unsigned char> bytes;
    QGraphics::ReadDataFile(path.c_str(), bytes);
    mesh->Load(unsigned(bytes.size()), bytes.data());
    return mesh;
}

uint32_t MeshManager::Load(const std::string& path, bool reload)
{
    const uint32_t hash = Util::HashI(path.c_str());
    CriticalRegion table(&mTableLock);
    auto it = mMeshes.find(hash);
    if (it != mMeshes.end() && !reload) {
        ++it->second->mRefCount;
        return hash;
    }
    if (it != mMeshes.end()) {
        CriticalRegion deletion(&mDeletionLock);
        mDeletion[mCurrentList].push_back(it->second);
        it->second = Create(path, hash);
        return hash;
    }
    mMeshes.emplace(hash, Create(path, hash));
    return hash;
}

void MeshManager::Unload(unsigned hash)
{
    CriticalRegion table(&mTableLock);
    auto it = mMeshes.find(hash);
    if (it == mMeshes.end()) return;
    if (--it->second->mRefCount > 0) return;
    CriticalRegion deletion(&mDeletionLock);
    mDeletion[mCurrentList].push_back(it->second);
    mMeshes.erase(it);
}

void MeshManager::FrameOver()
{
    CriticalRegion deletion(&mDeletionLock);
    mCurrentList ^= 1;
    for (Mesh* m : mDeletion[mCurrentList]) delete m;
    mDeletion[mCurrentList].clear();
}

bool MeshManager::IsLoading()
{
    CriticalRegion loading(&mLoadingLock);
    mLoadingJobs.erase(std::remove_if(mLoadingJobs.begin(), mLoadingJobs.end(),
                                      [](const std::shared_ptr<JobInterface>& j) { return j->GetRunState() == 3; }),
                       mLoadingJobs.end());
    return !mLoadingJobs.empty();
}

void MeshManager::Render()
{
    if (IsLoading()) return;
    CriticalRegion table(&mTableLock);
    for (auto& [hash, mesh] : mMeshes) mesh->Render();
}

void MeshManager::Render(unsigned hash)
{
    if (IsLoading()) return;
    CriticalRegion table(&mTableLock);
    auto it = mMeshes.find(hash);
    if (it != mMeshes.end()) it->second->Render();
}

const Mesh* MeshManager::Find(unsigned hash)
{
    CriticalRegion table(&mTableLock);
    auto it = mMeshes.find(hash);
    return it == mMeshes.end() ? nullptr : it->second;
}

size_t MeshManager::GetDeletionCount(int list)
{
    CriticalRegion deletion(&mDeletionLock);
    return mDeletion[list & 1].size();
}

}  // namespace Rendering

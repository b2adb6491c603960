#include "app/load_tasks.h"

#include <algorithm>

#include "animation/animation_manager.h"
#include "foundation/log.h"
#include "graphics/texture_manager.h"
#include "level/level_data_manager.h"

namespace {

const char* const kLoadTypeNames[] = {
    "Null", "TextureDef", "AnimDef", "LevelData", "UnloadLevelData", "UnloadAndLoadLevelData", "Custom"};

// The animation loads are labelled with category 10, as every threaded animation load is.
constexpr eAllocationType kAnimationAllocType = static_cast<eAllocationType>(10);

}  // namespace

// ---------------------------------------------------------------------------
// sLoadTask, Resource

std::string sLoadTask::GetStringDescription() const
{
    std::string text;
    if (mLoadType >= LOAD_NULL && mLoadType <= LOAD_CUSTOM) text = kLoadTypeNames[mLoadType];
    if (!mName.empty()) text += " " + mName;
    if (!mName2.empty()) text += " " + mName2;
    return text;
}

Resource::Resource(const sLoadTask& task) : sLoadTask(task) {}

Resource::Resource(std::shared_ptr<JobInterface> job) : mJob(std::move(job))
{
    mLoadType = LOAD_CUSTOM;
    if (mJob) mName = mJob->GetDescription();
    mAllocationType = ALLOC_TYPE_FREE;
    mOption = false;
}

bool Resource::operator==(const Resource& other) const
{
    return mLoadType == other.mLoadType && mName == other.mName && mName2 == other.mName2;
}

int Resource::GetLoadState() const
{
    if (!mJob) return NotStarted;
    if (mLoadType == LOAD_CUSTOM && !mJob->IsQueued()) return NotStarted;
    if (mJob->GetRunState() != JobInterface::Finished) return Loading;
    // A cancelled job did not load anything: it fails the batch like an error.
    const JobInterface::Finished_Status status = mJob->GetStatus();
    return status == JobInterface::Failed || status == JobInterface::Cancelled ? LoadFailed : Loaded;
}

JobInterface::Finished_Status Resource::LoadResource(LoadTaskManager& manager)
{
    if (mLoadType == LOAD_CUSTOM) {
        if (mJob && !mJob->IsQueued()) ThreadManager::AddJobPtr(mJob, true, true);
    } else if (!mJob) {
        mJob = manager.CreateLoadingTask(*this);
    }
    if (mJob && mJob->GetRunState() == JobInterface::Finished) return mJob->GetStatus();
    return JobInterface::NotFinished;
}

// ---------------------------------------------------------------------------
// UnloadLoadLevelDataJob

UnloadLoadLevelDataJob::UnloadLoadLevelDataJob(std::string unloadName, std::string loadName, std::string extraName,
                                               bool option)
    : JobInterface(THREAD_TYPE_WORKER, 0),
      mUnloadName(std::move(unloadName)),
      mLoadName(std::move(loadName)),
      mExtraName(std::move(extraName)),
      mOption(option)
{
}

JobInterface::Finished_Status UnloadLoadLevelDataJob::Execute()
{
    cDraskLevelDataManager* levels = cDraskLevelDataManager::s_instance;
    if (!levels) return Failed;
    if (!levels->UnloadLevel(mUnloadName.c_str())) return Failed;
    return levels->LoadLevel(mLoadName.c_str(), mExtraName.c_str(), mOption) ? Succeeded : Failed;
}

// ---------------------------------------------------------------------------
// LoadTaskManager

void LoadTaskManager::BeginTaskBatch()
{
    CriticalRegion region(&mLock);
    mPendingResources.clear();
    mLoadedResources.clear();
    mFailedResources.clear();
    db::Log(db::LOAD_ID, "--- BeginTaskBatch() ---------------------------------------------------------");
    mBatchOpen = true;
    mBatchTimer.Reset();
}

void LoadTaskManager::SubmitBatchedTask(const sLoadTask& task)
{
    Submit(Resource(task));
}

void LoadTaskManager::SubmitJob(std::shared_ptr<JobInterface> job)
{
    Submit(Resource(std::move(job)));
}

void LoadTaskManager::Submit(Resource resource)
{
    CriticalRegion region(&mLock);
    if (!mBatchOpen) {
        // Outside a batch the work is started and not tracked.
        resource.LoadResource(*this);
        return;
    }
    auto same = [&resource](const Resource& r) { return r == resource; };
    if (std::any_of(mLoadedResources.begin(), mLoadedResources.end(), same) ||
        std::any_of(mPendingResources.begin(), mPendingResources.end(), same)) {
        return;
    }
    mPendingResources.push_back(std::move(resource));
    UpdateResources();
}

void LoadTaskManager::UpdateResources()
{
    CriticalRegion region(&mLock);
    for (size_t i = 0; i < mPendingResources.size();) {
        Resource& resource = mPendingResources[i];
        switch (resource.GetLoadState()) {
            case Resource::Loaded:
                mLoadedResources.push_back(resource);
                mPendingResources.erase(mPendingResources.begin() + i);
                break;
            case Resource::LoadFailed:
                mFailedResources.push_back(resource);
                mPendingResources.erase(mPendingResources.begin() + i);
                break;
            case Resource::NotStarted:
                resource.LoadResource(*this);
                ++i;
                break;
            default:
                ++i;
                break;
        }
    }
}

int LoadTaskManager::GetLoadState()
{
    CriticalRegion region(&mLock);
    UpdateResources();
    if (!mPendingResources.empty()) return Resource::Loading;
    if (!mFailedResources.empty()) return Resource::LoadFailed;
    if (!mLoadedResources.empty()) return Resource::Loaded;
    return Resource::NotStarted;
}

void LoadTaskManager::EndTaskBatch()
{
    CriticalRegion region(&mLock);
    db::Log(db::LOAD_ID, "--- EndTaskBatch() - %.2f secs ------------------------------------------------",
            mBatchTimer.GetElapsedSeconds());
    db::Log(db::LOAD_ID, "Failed Resources (%u)", static_cast<unsigned>(mFailedResources.size()));
    for (const Resource& r : mFailedResources) db::Log(db::LOAD_ID, "\t%s", r.GetStringDescription().c_str());

    db::Log(db::LOAD_ID, "Loaded Resources (%u)", static_cast<unsigned>(mLoadedResources.size()));
    std::stable_sort(mLoadedResources.begin(), mLoadedResources.end(), [](const Resource& a, const Resource& b) {
        if (a.mLoadType != b.mLoadType) return a.mLoadType < b.mLoadType;
        return a.mName < b.mName;
    });
    for (const Resource& r : mLoadedResources) db::Log(db::LOAD_ID, "\t%s", r.GetStringDescription().c_str());

    mBatchOpen = false;
    mPendingResources.clear();
}

void LoadTaskManager::ClearResources()
{
    CriticalRegion region(&mLock);
    mPendingResources.clear();
    mLoadedResources.clear();
    mFailedResources.clear();
}

std::shared_ptr<JobInterface> LoadTaskManager::CreateLoadingTask(const sLoadTask& task)
{
    CriticalRegion region(&mLock);
    std::shared_ptr<JobInterface> job;
    switch (task.mLoadType) {
        case sLoadTask::LOAD_TEXTURE_DEF:
            if (auto* textures = Rendering::TextureManager::s_instance) {
                job = textures->LoadTextureDefs(task.mName.c_str(), nullptr, task.mAllocationType, false, false);
            }
            break;
        case sLoadTask::LOAD_ANIM_DEF:
            if (auto* animations = Animation::cAnimationManager::s_instance) {
                // The task names the file first and the bank second.
                job = animations->LoadAnimDefsThreaded(task.mName2.c_str(), task.mName.c_str(), kAnimationAllocType);
            }
            break;
        case sLoadTask::LOAD_LEVEL_DATA:
            if (auto* levels = cDraskLevelDataManager::s_instance) {
                job = levels->LoadLevelThreaded(task.mName.c_str(), task.mName2.c_str(), task.mOption);
            }
            break;
        case sLoadTask::UNLOAD_LEVEL_DATA:
            if (auto* levels = cDraskLevelDataManager::s_instance)
                job = levels->UnloadLevelThreaded(task.mName.c_str());
            break;
        case sLoadTask::UNLOAD_AND_LOAD_LEVEL_DATA:
            job = UnloadLoadLevelData(task);
            break;
        default:
            break;
    }
    // Unknown types, and a manager that gives no job, fail like a failed load.
    if (!job) job = ThreadManager::CreateDummyJob(JobInterface::Failed);
    return job;
}

std::shared_ptr<JobInterface> LoadTaskManager::UnloadLoadLevelData(const sLoadTask& task)
{
    auto job = ThreadManager::MakeJob<UnloadLoadLevelDataJob>(task.mName, task.mName2, task.mName3, task.mOption);
    ThreadManager::AddJobPtr(job, false, true);
    return job;
}

bool LoadTaskManager::IsBatchOpen()
{
    CriticalRegion region(&mLock);
    return mBatchOpen;
}

std::vector<Resource> LoadTaskManager::GetPendingResources()
{
    CriticalRegion region(&mLock);
    return mPendingResources;
}

std::vector<Resource> LoadTaskManager::GetLoadedResources()
{
    CriticalRegion region(&mLock);
    return mLoadedResources;
}

std::vector<Resource> LoadTaskManager::GetFailedResources()
{
    CriticalRegion region(&mLock);
    return mFailedResources;
}

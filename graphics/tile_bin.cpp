#include "graphics/tile_bin.h"

#include <algorithm>
#include <cstdio>

#include "foundation/file_util.h"
#include "foundation/log.h"
#include "graphics/dds_reader.h"
#include "graphics/device.h"
#include "graphics/device_texture.h"
#include "graphics/draw_state.h"

namespace QGraphics {

TileBinManager::JobLoadPoolElement::JobLoadPoolElement(std::string path, const PoolElement& element)
    : JobInterface(THREAD_TYPE_WORKER, 0), mPath(std::move(path)), mElement(element)
{
}

JobInterface::Finished_Status TileBinManager::JobLoadPoolElement::Execute()
{
    Util::LoadFile(mPath.c_str(), mBytes);
    return mBytes.empty() ? Failed : Succeeded;
}

std::string TileBinManager::JobLoadPoolElement::GetDescription()
{
    char text[256];
    std::snprintf(text, sizeof text, "JobLoadPoolElement(%s)", mPath.c_str());
    return text;
}

TileBinManager::~TileBinManager()
{
    FreeAll(1);
}

void TileBinManager::Init()
{
    // A second Init without a device loss in between must not leak the first pool.
    FreeAll(1);
    mTick = 0;
    for (auto& plane : mBins)
        for (auto& row : plane)
            for (auto& bin : row) bin = PoolElement{};
    for (size_t i = 0; i < kPoolSize; ++i) {
        PoolElement e;
        e.texture = QGraphics::CreateTexture(256, 256, 1, 0, PixelFormat::DXT5, 0, eAllocationType(2), "bin element",
                                             nullptr);
        mPool.push_back(e);
    }
}

bool TileBinManager::IsPending(uint32_t key) const
{
    for (const auto& job : mPending)
        if (job->Element().key == key) return true;
    return false;
}

std::deque<TileBinManager::PoolElement>::iterator TileBinManager::FindInPool(uint32_t key)
{
    return std::find_if(mPool.begin(), mPool.end(), [key](const PoolElement& e) { return e.key == key; });
}

bool TileBinManager::PoolHasKey(uint32_t key) const
{
    return std::any_of(mPool.begin(), mPool.end(), [key](const PoolElement& e) { return e.key == key; });
}

bool TileBinManager::PendingLoadsFinished()
{
    CriticalRegion region(&mLock);
    for (const auto& job : mPending)
        if (job->GetRunState() != JobInterface::Finished) return false;
    return true;
}

bool TileBinManager::StartLoad(const std::string& path, unsigned key)
{
    // A tile given up on needs no load; it draws with the default texture.
    auto failed = mFailed.find(key);
    if (failed != mFailed.end() && failed->second.path == path && failed->second.failures >= kMaxLoadAttempts)
        return true;
    if (mPool.empty()) {
        db::Log(db::GAME_ID, "TileBinManager::CacheTexture: Ran out of pool elements trying to load %s", path.c_str());
        return false;
    }
    PoolElement element = mPool.back();
    mPool.pop_back();
    element.key = key;
    auto job = ThreadManager::MakeJob<JobLoadPoolElement>(path, element);
    mPending.push_back(job);
    mPendingCount.store(mPending.size());
    ThreadManager::AddJobPtr(job, false, true);
    return true;
}

void TileBinManager::NoteFailedLoad(const std::string& path, uint32_t key)
{
    FailedTile& tile = mFailed[key];
    if (tile.path != path) tile = FailedTile{path, 0};
    if (++tile.failures == kMaxLoadAttempts)
        db::Log(db::GAME_ID, "TileBinManager: tile %s (key %u) failed %u loads; it is drawn without its image", path.c_str(),
                unsigned(key), kMaxLoadAttempts);
}

void TileBinManager::CacheTexture(const std::string& path, unsigned key, int x, int y, int z)
{
    CriticalRegion region(&mLock);
    CacheTextureInternal(path, key, x, y, z);
}

bool TileBinManager::CacheTextureMiss(const std::string& path, unsigned key, int x, int y, int z, PoolElement& bin)
{
    // Key 0 marks an empty bin; no tile can be stored under it.
    if (key == 0) return true;
    if (IsPending(key)) return true;
    auto found = FindInPool(key);
    if (found != mPool.end()) {
        if (bin.key == 0) {
            bin = *found;
            bin.tick = mTick;
            bin.x = x, bin.y = y, bin.z = z;
            mPool.erase(found);
        }
        return true;
    }
    return StartLoad(path, key);
}

void TileBinManager::SetTexture(const std::string& path, unsigned key, int x, int y, int z)
{
    if (key == 0) {
        SetDefaultTexture(0);
        return;
    }
    PoolElement& bin = Bin(x, y, z);
    if (bin.key == key) {
        bin.tick = mTick;
        QGraphics::SetTexture(0u, bin.texture);
        return;
    }
    if (IsPending(key)) {
        SetDefaultTexture(0);
        return;
    }
    auto found = FindInPool(key);
    if (found != mPool.end()) {
        if (bin.key != 0) {
            db::Log(db::GAME_ID,
                    "TileBinManager::SetTexture: Bin Collision cell [%d][%d][%d] between {%d,%d,%d} and {%d,%d,%d}",
                    Index(x), Index(y), Index(z), x, y, z, bin.x, bin.y, bin.z);
            SetDefaultTexture(0);
            return;
        }
        bin = *found;
        bin.tick = mTick;
        bin.x = x, bin.y = y, bin.z = z;
        mPool.erase(found);
        QGraphics::SetTexture(0u, bin.texture);
        return;
    }
    StartLoad(path, key);
    SetDefaultTexture(0);
}

void TileBinManager::Update()
{
    CriticalRegion region(&mLock);
    for (size_t i = 0; i < mPending.size();) {
        JobLoadPoolElement& job = *mPending[i];
        if (job.GetRunState() != JobInterface::Finished) {
            ++i;
            continue;
        }
        PoolElement element = job.Element();
        std::vector<char>& bytes = job.Bytes();
        bool uploaded = false;
        if (job.GetStatus() == JobInterface::Succeeded && element.texture &&
            Rendering::IsDds(bytes.data(), bytes.size())) {
            unsigned name = element.texture->GetGLName();
            // The reader checks the file; the name is the element's own, made at Init.
            uploaded = create_texture_from_dds(bytes.data(), bytes.size(), &name) && name == element.texture->GetGLName();
        }
        // A tile that did not load must not show the element's previous image under its key.
        if (!uploaded) {
            NoteFailedLoad(job.Path(), element.key);
            element.key = 0;
        } else {
            mFailed.erase(element.key);
        }
        std::vector<char>().swap(bytes);
        mPool.push_front(element);
        mPending.erase(mPending.begin() + std::ptrdiff_t(i));
    }
    mPendingCount.store(mPending.size());
    for (auto& plane : mBins)
        for (auto& row : plane)
            for (auto& bin : row) {
                if (bin.key == 0 || bin.tick >= mTick) continue;
                mPool.push_front(bin);
                bin.texture = nullptr;
                bin.key = 0;
                bin.tick = 0;
            }
    ++mTick;
}

void TileBinManager::LoadPredictedTextures(std::vector<PredictionData>& predictions)
{
    if (predictions.empty()) return;
    std::sort(predictions.begin(), predictions.end(),
              [](const PredictionData& a, const PredictionData& b) { return a.key < b.key; });
    static const std::string kNoPath;
    for (size_t i = 0; i < predictions.size(); ++i) {
        const PredictionData& p = predictions[i];
        if (CacheTextureInternal(p.path ? *p.path : kNoPath, p.tileKey, p.x, p.y, p.z)) continue;
        db::Log(db::GAME_ID, "TileBinManager::Update: Ignoring %u of %u predictions since the pool is empty. Tick %u.",
                unsigned(predictions.size() - i), unsigned(predictions.size()), mTick);
        return;
    }
}

void TileBinManager::ClearCache()
{
    std::vector<std::shared_ptr<JobLoadPoolElement>> taken;
    {
        CriticalRegion region(&mLock);
        for (auto& plane : mBins)
            for (auto& row : plane)
                for (auto& bin : row) {
                    if (bin.key == 0) continue;
                    mPool.push_front(bin);
                    bin = PoolElement{};
                }
        taken.swap(mPending);
        // IsLoading stays true until the taken loads are back.
    }
    for (auto& job : taken) job->Cancel();
    for (auto& job : taken)
        while (job->GetRunState() != JobInterface::Finished) cThread::Sleep(1);
    CriticalRegion region(&mLock);
    for (auto& job : taken) {
        std::vector<char>().swap(job->Bytes());
        mPool.push_front(job->Element());
    }
    for (auto& e : mPool) e.key = 0;
    mPendingCount.store(mPending.size());
    // Clearing starts every tile over, a failed one included (its level's
    // archives may be mounted afresh).
    mFailed.clear();
}

void TileBinManager::FreeTexture(PoolElement& element)
{
    if (element.texture) {
        element.texture->ReleaseImmediately();
        delete element.texture;
    }
    element = PoolElement{};
}

void TileBinManager::FreeAll(unsigned waitMilliseconds)
{
    for (auto& job : mPending) job->Cancel();
    for (auto& job : mPending) {
        while (job->GetRunState() != JobInterface::Finished) cThread::Sleep(waitMilliseconds);
        FreeTexture(job->Element());
    }
    mPending.clear();
    mPendingCount.store(0);
    for (auto& plane : mBins)
        for (auto& row : plane)
            for (auto& bin : row) FreeTexture(bin);
    for (auto& e : mPool) FreeTexture(e);
    mPool.clear();
}

void TileBinManager::OnDeviceLost()
{
    FreeAll(16);
}

void TileBinManager::OnDestroyDevice()
{
    FreeAll(16);
}

void LoadPredictedTextures(std::vector<PredictionData>& predictions)
{
    if (m_TileBinManager) m_TileBinManager->LoadPredictedTextures(predictions);
}

}  // namespace QGraphics

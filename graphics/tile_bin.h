#pragma once

// The tile-bin texture pool: a fixed set of device textures shared by the
// level's tiles, refilled as the view moves. Tiles in use sit in a 20 x 20 x 20
// grid of bins; unused ones wait in the pool, still found by their key, until
// a load takes their element.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/jobs.h"
#include "foundation/threads.h"

class HWTexture;

namespace QGraphics {

// One predicted tile; a smaller key is fetched first.
struct PredictionData {
    float key = 0;
    const std::string* path = nullptr;
    uint32_t tileKey = 0;
    int x = 0, y = 0, z = 0;
};

class TileBinManager {
public:
    static constexpr int kBinsPerAxis = 20;
    static constexpr size_t kPoolSize = 400;
    // A tile whose file failed this many loads is not loaded again until the
    // tiles are cleared: its archive does not change while it is mounted.
    static constexpr unsigned kMaxLoadAttempts = 3;

    struct PoolElement {
        HWTexture* texture = nullptr;
        uint32_t key = 0;  // 0: holds no tile
        uint32_t tick = 0;
        int x = 0, y = 0, z = 0;
    };

    class JobLoadPoolElement : public JobInterface {
    public:
        JobLoadPoolElement(std::string path, const PoolElement& element);
        Finished_Status Execute() override;
        std::string GetDescription() override;
        PoolElement& Element() { return mElement; }
        std::vector<char>& Bytes() { return mBytes; }
        const std::string& Path() const { return mPath; }

    private:
        std::string mPath;
        PoolElement mElement;
        std::vector<char> mBytes;
    };

    TileBinManager() = default;
    ~TileBinManager();
    TileBinManager(const TileBinManager&) = delete;
    TileBinManager& operator=(const TileBinManager&) = delete;

    void Init();
    void CacheTexture(const std::string& path, unsigned key, int x, int y, int z);
    // A tile already in its bin is the common case; it stays inline, the rest is out of line.
    bool CacheTextureInternal(const std::string& path, unsigned key, int x, int y, int z)
    {
        PoolElement& bin = Bin(x, y, z);
        if (bin.key == key && key != 0) {
            bin.tick = mTick;
            return true;
        }
        return CacheTextureMiss(path, key, x, y, z, bin);
    }
    void SetTexture(const std::string& path, unsigned key, int x, int y, int z);
    void Update();
    void LoadPredictedTextures(std::vector<PredictionData>& predictions);
    void ClearCache();
    void OnDeviceLost();
    void OnDestroyDevice();
    void OnCreateDevice() { Init(); }
    void OnDeviceReset() { Init(); }
    bool IsLoading() const { return mPendingCount.load() != 0; }

    // Inspection for tools and tests.
    const PoolElement& GetBin(int x, int y, int z) const { return Bin(x, y, z); }
    size_t GetPoolSize() const { return mPool.size(); }
    uint32_t GetTick() const { return mTick; }
    bool PoolHasKey(uint32_t key) const;
    // True once every pending load's job has finished (Update has yet to take them in).
    bool PendingLoadsFinished();

private:
    // The mathematical modulo: -1 is 19.
    static int Index(int c)
    {
        const int m = c % kBinsPerAxis;
        return m < 0 ? m + kBinsPerAxis : m;
    }
    PoolElement& Bin(int x, int y, int z) { return mBins[Index(x)][Index(y)][Index(z)]; }
    const PoolElement& Bin(int x, int y, int z) const { return mBins[Index(x)][Index(y)][Index(z)]; }
    bool CacheTextureMiss(const std::string& path, unsigned key, int x, int y, int z, PoolElement& bin);
    bool IsPending(uint32_t key) const;
    // The pool element holding the key, or end.
    std::deque<PoolElement>::iterator FindInPool(uint32_t key);
    bool StartLoad(const std::string& path, unsigned key);
    void NoteFailedLoad(const std::string& path, uint32_t key);
    void FreeAll(unsigned waitMilliseconds);
    static void FreeTexture(PoolElement& element);

    PoolElement mBins[kBinsPerAxis][kBinsPerAxis][kBinsPerAxis];
    std::deque<PoolElement> mPool;
    std::vector<std::shared_ptr<JobLoadPoolElement>> mPending;
    std::atomic<size_t> mPendingCount{0};
    struct FailedTile {
        std::string path;
        unsigned failures = 0;
    };
    // Tiles whose loads failed, by key. Each failed load logs (the reader,
    // the job, the image check): counting them bounds what a damaged tile
    // writes however long it stays in view.
    std::unordered_map<uint32_t, FailedTile> mFailed;
    uint32_t mTick = 0;
    cCriticalSection mLock;
};

// The device's pool, when one exists.
void LoadPredictedTextures(std::vector<PredictionData>& predictions);

}  // namespace QGraphics

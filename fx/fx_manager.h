#pragma once

// Every loaded effect, once, keyed by its effect id, with a count of the
// users that hold it. The id of a file is the case-blind hash of its file
// name without folder and extension: FX/sparks.fx and other/Sparks.FX share
// one entry. Spawned effects are FXObject values that hold only the id.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/singleton.h"
#include "fx/fx_object.h"
#include "fx/fx_object_data.h"
#include "fx/fx_params.h"

namespace FX {

class FXAnimationLibrary;
class FXTextureBanks;

class FXManager : public cSingleton<FXManager> {
public:
    struct FXEntry {
        std::string mPath;  // empty for data added with AddFX
        std::unique_ptr<FXObjectData> mData;
        int mRefCount = 0;
    };

    // The banks and animations that loaded effects register with; either may be absent.
    explicit FXManager(FXTextureBanks* banks = nullptr, FXAnimationLibrary* animations = nullptr);
    ~FXManager();
    FXManager(const FXManager&) = delete;
    FXManager& operator=(const FXManager&) = delete;

    // The effect id of a path.
    static uint32_t GetFXID(const char* path);

    // Loads (or references) the effect file; its id, or 0 on failure. A
    // reload reads the file again and keeps the old data when that fails.
    uint32_t LoadFX(const char* path, bool reload);
    // Drops one reference; the last one destroys the data. An entry that was
    // only added (no references) is destroyed at once.
    void UnloadFX(uint32_t id);
    void UnloadFX(const char* path);
    // Enters data loaded elsewhere under id, replacing any data it had; the
    // reference count stays.
    void AddFX(uint32_t id, std::unique_ptr<FXObjectData> data);
    const FXObjectData* GetObjectDataPtr(uint32_t id) const;
    // A new object of the effect; the default object (never alive) when the id has no data.
    FXObject SpawnFX(uint32_t id, const FXSpawnParams& params) const;

    // Inspection for tools and tests: the entry's count, or -1 without one.
    int GetRefCount(uint32_t id) const;
    size_t GetEntryCount() const;

private:
    mutable std::recursive_mutex mLock;
    std::map<uint32_t, FXEntry> mTable;
    FXTextureBanks* mBanks;
    FXAnimationLibrary* mAnimations;
};

}  // namespace FX

#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "foundation/singleton.h"
#include "foundation/threads.h"
#include "sim/game_item_attributes.h"

namespace Sim {

// The process-wide cache of item attribute records: one record per attribute
// file, shared by reference count, found by the hash of the item name. Loads
// run on the loading workers and the main thread; the maps are guarded by one
// lock, which is not held while a file is read.
class cAttributesManager : public cSingleton<cAttributesManager> {
public:
    using FileHash = uint32_t;   // HashI of the file path
    using AliasHash = uint32_t;  // HashI of the item name

    struct GameItemAttributeFileInfo {
        std::string mPath;
        std::string mName;  // as the first loader spelled it
        int32_t mRefCount = 0;
        std::unique_ptr<sGameItemAttributes> mAttributes;
    };

    // The resources, when given, must outlive the manager: its records release
    // their references through them.
    explicit cAttributesManager(cAttributeResources* resources = nullptr);
    virtual ~cAttributesManager();
    cAttributesManager(const cAttributesManager&) = delete;
    cAttributesManager& operator=(const cAttributesManager&) = delete;

    // True when the file's record is loaded, now or before. The file defines a
    // table named by the lower-cased item name.
    bool LoadGameItemAttributes(const char* name, const char* path, bool debug);
    // Drops one reference; the last one deletes the record and its name.
    void UnloadGameItemAttributes(const char* path);
    // Drops the references taken by developer spawns.
    void UnloadDebugGuys();
    // The record registered for an item name, or null.
    const sGameItemAttributes* GetAttributes(AliasHash alias) const;
    // Re-reads every loaded file into its live record. Developer only.
    bool ReloadAttributes();

private:
    // Under the lock; the record to delete, if any, is handed back so that it
    // is destroyed outside it.
    std::unique_ptr<sGameItemAttributes> UnloadLocked(const char* path);

    std::map<FileHash, GameItemAttributeFileInfo> mFiles;
    std::map<AliasHash, sGameItemAttributes*> mAliases;
    mutable cCriticalSection mLock;
    std::list<std::string> mDebugGuys;
    cAttributeResources* mResources;
};

}  // namespace Sim

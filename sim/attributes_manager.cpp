#include "sim/attributes_manager.h"

#include <vector>

#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"

namespace Sim {

namespace {

std::string Lower(const char* text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}

}  // namespace

cAttributesManager::cAttributesManager(cAttributeResources* resources) : mResources(resources) {}

// The file entries own their records, so every record still registered is
// freed here, releasing its references.
cAttributesManager::~cAttributesManager() = default;

bool cAttributesManager::LoadGameItemAttributes(const char* name, const char* path, bool debug)
{
    if (!name || !path) {
        db::Log(db::GAME_ID, "LoadGameItemAttributes -- no name or path given");
        return false;
    }
    const FileHash fileHash = Util::HashI(path);
    const AliasHash aliasHash = Util::HashI(name);
    {
        CriticalRegion lock(&mLock);
        auto found = mFiles.find(fileHash);
        if (found != mFiles.end()) {
            ++found->second.mRefCount;
            // A developer spawn's reference must be given back by UnloadDebugGuys
            // even when the type was already loaded.
            if (debug) mDebugGuys.push_back(path);
            return true;
        }
    }

    // Read and fill outside the lock: files load on worker threads.
    const std::string table = Lower(name);
    LuaObject lua;
    if (!lua.LoadFile(path, DefaultLibTypes)) {
        db::Log(db::GAME_ID, "Failed to find attributes file '%s'", path);
        return false;
    }
    if (!lua.PushTable(table.c_str())) {
        db::Log(db::GAME_ID, "Failed to load attributes file '%s' -- no table named '%s'", path, name);
        return false;
    }
    auto attributes = std::make_unique<sGameItemAttributes>(name, mResources);
    const bool loaded = attributes->LoadFromLua(lua);
    lua.PopTable();
    if (!loaded) {
        db::Log(db::GAME_ID, "Failed to load attributes file '%s' -- its animations or state graph did not load", path);
        return false;
    }

    std::unique_ptr<sGameItemAttributes> duplicate;
    {
        CriticalRegion lock(&mLock);
        auto found = mFiles.find(fileHash);
        sGameItemAttributes* registered = nullptr;
        if (found != mFiles.end()) {
            // Another thread registered the same file meanwhile: share its
            // record and drop this one, which nothing would own.
            ++found->second.mRefCount;
            registered = found->second.mAttributes.get();
            duplicate = std::move(attributes);
        } else {
            registered = attributes.get();
            GameItemAttributeFileInfo& info = mFiles[fileHash];
            info.mPath = path;
            info.mName = name;
            info.mRefCount = 1;
            info.mAttributes = std::move(attributes);
        }
        mAliases[aliasHash] = registered;
        if (debug) mDebugGuys.push_back(path);
    }
    return true;
}

std::unique_ptr<sGameItemAttributes> cAttributesManager::UnloadLocked(const char* path)
{
    auto found = mFiles.find(Util::HashI(path));
    if (found == mFiles.end()) return nullptr;
    if (--found->second.mRefCount > 0) return nullptr;
    std::unique_ptr<sGameItemAttributes> record = std::move(found->second.mAttributes);
    mAliases.erase(Util::HashI(found->second.mName.c_str()));
    mFiles.erase(found);
    return record;
}

void cAttributesManager::UnloadGameItemAttributes(const char* path)
{
    if (!path) return;
    std::unique_ptr<sGameItemAttributes> record;
    {
        CriticalRegion lock(&mLock);
        record = UnloadLocked(path);
    }
}

void cAttributesManager::UnloadDebugGuys()
{
    std::vector<std::unique_ptr<sGameItemAttributes>> records;
    {
        CriticalRegion lock(&mLock);
        for (const std::string& path : mDebugGuys) records.push_back(UnloadLocked(path.c_str()));
        mDebugGuys.clear();
    }
}

const sGameItemAttributes* cAttributesManager::GetAttributes(AliasHash alias) const
{
    CriticalRegion lock(&mLock);
    auto found = mAliases.find(alias);
    return found == mAliases.end() ? nullptr : found->second;
}

bool cAttributesManager::ReloadAttributes()
{
    CriticalRegion lock(&mLock);
    for (auto& [hash, info] : mFiles) {
        LuaObject lua;
        // The table is named by the lower-cased name, as on the first load.
        if (!lua.LoadFile(info.mPath.c_str(), DefaultLibTypes) || !lua.PushTable(Lower(info.mName.c_str()).c_str()))
            continue;
        info.mAttributes->LoadFromLua(lua);
        lua.PopTable();
    }
    return true;
}

}  // namespace Sim

#include "app/store_settings_storage.h"

#include "foundation/log.h"
#include "platform/store_client.h"

bool StoreSettingsStorage::FileRead(const char* name, std::vector<char>& bytes)
{
    bytes.clear();
    Store::RemoteStorage* storage = Store::GetRemoteStorage();
    if (!storage || !name || !storage->FileExists(name)) return false;
    const int32_t size = storage->GetFileSize(name);
    if (size == 0) return false;
    // Too large to read, or read short: the file holds settings this build
    // cannot see, and a write would replace them with the defaults.
    if (size > 0) {
        bytes.assign(size_t(size), 0);
        if (storage->FileRead(name, bytes.data(), size) == size) return true;
        bytes.clear();
    }
    mProtected.insert(name);
    db::Log(db::GAME_ID, "StoreSettingsStorage -- '%s' cannot be read; it is kept and not written", name);
    return false;
}

bool StoreSettingsStorage::FileWrite(const char* name, const std::vector<char>& bytes)
{
    if (!name) return false;
    if (mProtected.count(name)) {
        db::Log(db::GAME_ID, "StoreSettingsStorage -- not writing over unreadable '%s'", name);
        return false;
    }
    Store::RemoteStorage* storage = Store::GetRemoteStorage();
    return storage && storage->FileWrite(name, bytes.data(), int32_t(bytes.size()));
}

#include "app/store_settings_storage.h"

#include "platform/store_client.h"

bool StoreSettingsStorage::FileRead(const char* name, std::vector<char>& bytes)
{
    Store::RemoteStorage* storage = Store::GetRemoteStorage();
    if (!storage || !storage->FileExists(name)) return false;
    const int32_t size = storage->GetFileSize(name);
    if (size <= 0) return false;
    bytes.assign(size_t(size), 0);
    if (storage->FileRead(name, bytes.data(), size) != size) {
        bytes.clear();
        return false;
    }
    return true;
}

bool StoreSettingsStorage::FileWrite(const char* name, const std::vector<char>& bytes)
{
    Store::RemoteStorage* storage = Store::GetRemoteStorage();
    return storage && storage->FileWrite(name, bytes.data(), int32_t(bytes.size()));
}

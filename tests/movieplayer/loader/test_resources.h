#pragma once

#include <atomic>
#include <cstring>
#include <string>

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/resource.h"

// Keys named by a short text; the data is counted so tests can see its life.
struct NameKeyData : GRefCountBase<NameKeyData, 2> {
    explicit NameKeyData(const char* name) { std::strncpy(Name, name, sizeof(Name) - 1); }
    char Name[32] = {};
};

class NameKeyInterface : public GMvResourceKey::KeyInterface {
public:
    void AddRef(void* data) override { static_cast<NameKeyData*>(data)->AddRef(); }
    void Release(void* data) override { static_cast<NameKeyData*>(data)->Release(); }
    GMvResourceKey::KeyType GetKeyType(void*) const override { return GMvResourceKey::Key_File; }
    uint32_t GetHashCode(void* data) const override
    {
        const char* s = static_cast<NameKeyData*>(data)->Name;
        return uint32_t(std::strlen(s));  // few buckets on purpose: chains get exercised
    }
    bool KeyEquals(void* data, const GMvResourceKey& other) const override
    {
        return other.GetKeyInterface() == this && std::strcmp(static_cast<NameKeyData*>(data)->Name,
                                                              static_cast<NameKeyData*>(other.GetKeyData())->Name) == 0;
    }

    static NameKeyInterface Instance;
};
inline NameKeyInterface NameKeyInterface::Instance;

inline GMvResourceKey NameKey(const char* name)
{
    return GMvResourceKey::Adopt(&NameKeyInterface::Instance, new NameKeyData(name));
}

// A resource that answers a given key and counts its destructions.
class KeyedResource : public GMvResource {
public:
    explicit KeyedResource(const GMvResourceKey& key, std::atomic<int>* destroyed = nullptr)
        : Key(key), pDestroyed(destroyed)
    {
    }
    ~KeyedResource() override
    {
        if (pDestroyed) ++*pDestroyed;
    }
    GMvResourceKey GetKey() override { return Key; }
    unsigned GetResourceTypeCode() const override { return MakeTypeCode(RT_Image, 1); }

private:
    GMvResourceKey Key;
    std::atomic<int>* pDestroyed;
};

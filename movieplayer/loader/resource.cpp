#include "movieplayer/loader/resource.h"

GMvResourceKey::GMvResourceKey(KeyInterface* keyInterface, void* data) : pKeyInterface(keyInterface), hKeyData(data)
{
    if (pKeyInterface) pKeyInterface->AddRef(hKeyData);
}

GMvResourceKey::GMvResourceKey(const GMvResourceKey& other) : GMvResourceKey(other.pKeyInterface, other.hKeyData) {}

GMvResourceKey::~GMvResourceKey()
{
    if (pKeyInterface) pKeyInterface->Release(hKeyData);
}

GMvResourceKey& GMvResourceKey::operator=(const GMvResourceKey& other)
{
    // The new reference first: other may hold the last reference to our data.
    if (other.pKeyInterface) other.pKeyInterface->AddRef(other.hKeyData);
    if (pKeyInterface) pKeyInterface->Release(hKeyData);
    pKeyInterface = other.pKeyInterface;
    hKeyData = other.hKeyData;
    return *this;
}

GMvResourceKey GMvResourceKey::Adopt(KeyInterface* keyInterface, void* data)
{
    GMvResourceKey key;
    key.pKeyInterface = keyInterface;
    key.hKeyData = data;
    return key;
}

void GMvResource::Release()
{
    if (RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // The library drops its node first, under its lock, so that no lookup can
    // meet this resource once it is destroyed.
    if (GMvResourceLibBase* lib = pLib.exchange(nullptr, std::memory_order_acq_rel)) lib->RemoveResourceOnRelease(this);
    delete this;
}

bool GMvResource::AddRef_NotZero()
{
    int32_t count = RefCount.load(std::memory_order_relaxed);
    while (count != 0) {
        if (RefCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return true;
    }
    return false;
}

unsigned GMvResourceId::GenerateIdString(char* buffer, size_t size, char prefix) const
{
    if (!buffer) return 0;
    if (size < 6) {
        if (size) buffer[0] = 0;
        return 0;
    }
    char letter = prefix;
    if (!letter) {
        const uint32_t type = GetIdType();
        if (type == IdType_GradientImage)
            letter = 'G';
        else if (type == IdType_FontImage || type == IdType_DynFontImage)
            letter = 'F';
        else
            letter = 'I';
    }
    static const char digits[] = "0123456789ABCDEF";
    char reversed[4];
    unsigned n = 0;
    uint32_t index = GetIdIndex();
    do {
        reversed[n++] = digits[index & 0xF];
        index >>= 4;
    } while (index);
    buffer[0] = letter;
    for (unsigned i = 0; i < n; ++i) buffer[1 + i] = reversed[n - 1 - i];
    buffer[1 + n] = 0;
    return n;
}

uint32_t GMvResourceFileInfo::GetHashCode() const
{
    return GString::BernsteinHashFunction(Path.ToCStr(), Path.GetSize(), 5381) ^ FileFormat;
}

#include "movieplayer/loader/image_file_key.h"

#include <cstring>

#include "movieplayer/loader/image_resource.h"

GMvImageFileKeyInterface GMvImageFileKeyInterface::Instance;

namespace {

GMvImageFileInfoKeyData* KeyData(void* data)
{
    return static_cast<GMvImageFileInfoKeyData*>(data);
}

// Every bit of a 64-bit address counts.
uint32_t FoldPointer(uint64_t v)
{
    return uint32_t(v ^ (v >> 32));
}

}  // namespace

void GMvImageFileKeyInterface::AddRef(void* data)
{
    KeyData(data)->AddRef();
}

void GMvImageFileKeyInterface::Release(void* data)
{
    KeyData(data)->Release();
}

GMvResourceKey::KeyType GMvImageFileKeyInterface::GetKeyType(void*) const
{
    return GMvResourceKey::Key_File;
}

uint32_t GMvImageFileKeyInterface::GetHashCode(void* data) const
{
    const GMvImageFileInfoKeyData* d = KeyData(data);
    const uint64_t a = uint64_t(reinterpret_cast<uintptr_t>(d->pFileOpener.GetPtr()));
    const uint64_t b = uint64_t(reinterpret_cast<uintptr_t>(d->pImageCreator.GetPtr()));
    const uint64_t c = uint64_t(reinterpret_cast<uintptr_t>(d->pHeap));
    const uint64_t h = a ^ b ^ c ^ (a >> 7) ^ (b >> 7) ^ (c >> 7);
    return d->pFileInfo->GetHashCode() ^ FoldPointer(h);
}

bool GMvImageFileKeyInterface::KeyEquals(void* data, const GMvResourceKey& other) const
{
    if (other.GetKeyInterface() != this) return false;
    const GMvImageFileInfoKeyData* a = KeyData(data);
    const GMvImageFileInfoKeyData* b = KeyData(other.GetKeyData());
    if (a->pFileOpener.GetPtr() != b->pFileOpener.GetPtr() || a->pImageCreator.GetPtr() != b->pImageCreator.GetPtr() ||
        a->pHeap != b->pHeap)
        return false;
    const GString& pa = a->pFileInfo->Path;
    const GString& pb = b->pFileInfo->Path;
    return pa.GetSize() == pb.GetSize() && std::memcmp(pa.ToCStr(), pb.ToCStr(), pa.GetSize()) == 0;
}

const char* GMvImageFileKeyInterface::GetFileURL(void* data) const
{
    return KeyData(data)->pFileInfo->Path.ToCStr();
}

GMvResourceKey GMvImageResource::CreateImageFileKey(GMvImageFileInfo* fileInfo, GMvFileOpenerBase* fileOpener,
                                                    GMvImageCreator* imageCreator, GMemoryHeap* heap)
{
    if (!fileInfo) return GMvResourceKey();
    GMemoryHeap* dataHeap = heap ? heap : GMemory::pGlobalHeap;
    auto* data = new (dataHeap) GMvImageFileInfoKeyData(fileInfo, fileOpener, imageCreator, heap);
    if (!data) return GMvResourceKey();
    return GMvResourceKey::Adopt(&GMvImageFileKeyInterface::Instance, data);
}

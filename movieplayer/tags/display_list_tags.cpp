// Loaders of the display-list tags: each becomes an execute tag of the frame
// being read. Place tags keep their record's bytes, checked here, and are
// unpacked when played.
#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/place_object.h"
#include "movieplayer/tags/tag_loaders.h"

namespace {

// A place tag of class T with a data area of dataSize bytes behind it, in the
// movie's data allocator; null when the allocator has no room.
template <class T>
T* NewPlaceTag(GMvLoadProcess* process, unsigned dataSize)
{
    const unsigned header = (unsigned(sizeof(T)) + 7u) & ~7u;
    if (dataSize > 0x7FFFFFFFu - header) return nullptr;
    void* block = process->GetAllocator()->Alloc(header + dataSize);
    if (!block) return nullptr;
    uint8_t* data = static_cast<uint8_t*>(block) + header;
    return new (block) T(data, dataSize);
}

// The n bytes a tag claims, as far as the file holds them: the claim alone
// never sizes an allocation. Short records, nearly all of them, stay on the
// stack.
class TagBytes {
public:
    TagBytes(GMvStream* stream, unsigned n)
    {
        if (n <= sizeof Local) {
            Size = stream->ReadToBuffer(Local, n);
            return;
        }
        while (n > 0) {
            const unsigned chunk = std::min(n, 65536u);
            const size_t at = Long.size();
            Long.resize(at + chunk);
            const unsigned got = stream->ReadToBuffer(Long.data() + at, chunk);
            Long.resize(at + got);
            if (got < chunk) break;
            n -= chunk;
        }
        Size = unsigned(Long.size());
    }
    const uint8_t* Data() const { return Long.empty() ? Local : Long.data(); }
    unsigned GetSize() const { return Size; }

private:
    uint8_t Local[256];
    std::vector<uint8_t> Long;
    unsigned Size = 0;
};

// Keeps the record verbatim and checks it; a record that does not hold the
// fields its flags announce is refused (the check logs why).
template <class T>
void KeepPlaceRecord(GMvLoadProcess* process, const TagBytes& bytes)
{
    const unsigned n = bytes.GetSize();
    T* tag = NewPlaceTag<T>(process, n);
    if (!tag) {
        process->LogError("Error: GMvLoader - no memory for a place tag of %u bytes\n", n);
        return;
    }
    if (n) std::memcpy(tag->GetData(), bytes.Data(), n);
    if constexpr (std::is_same_v<T, GMvPlaceObject>) tag->CheckForCxForm(n);
    if (!tag->Check(process->GetLog())) {
        tag->~T();  // its memory is the allocator's
        return;
    }
    process->AddExecuteTag(tag);
}

template <class T>
void LoadPlaceObject2Record(GMvLoadProcess* process, unsigned n)
{
    const TagBytes bytes(process->GetStream(), n);
    KeepPlaceRecord<T>(process, bytes);
}

}  // namespace

void GMv_PlaceObjectLoader(GMvLoadProcess* process, const GMvTagInfo&)
{
    GMvStream* stream = process->GetStream();
    stream->LogParse("  PlaceObject\n");
    const TagBytes bytes(stream, GMvPlaceObject::ComputeDataSize(stream));
    KeepPlaceRecord<GMvPlaceObject>(process, bytes);
}

void GMv_PlaceObject2Loader(GMvLoadProcess* process, const GMvTagInfo&)
{
    GMvStream* stream = process->GetStream();
    stream->LogParse("  PlaceObject2\n");
    const unsigned version = process->GetLoadTaskData()->GetHeader().Version < 0
                                 ? 0u
                                 : unsigned(process->GetLoadTaskData()->GetHeader().Version);
    const unsigned n = GMvPlaceObject2::ComputeDataSize(stream, version);
    if (version < 6)
        LoadPlaceObject2Record<GMvPlaceObject2a>(process, n);
    else
        LoadPlaceObject2Record<GMvPlaceObject2>(process, n);
}

void GMv_PlaceObject3Loader(GMvLoadProcess* process, const GMvTagInfo&)
{
    GMvStream* stream = process->GetStream();
    stream->LogParse("  PlaceObject3\n");
    LoadPlaceObject2Record<GMvPlaceObject3>(process, GMvPlaceObject3::ComputeDataSize(stream));
}

void GMv_RemoveObjectLoader(GMvLoadProcess* process, const GMvTagInfo&)
{
    GMvRemoveObject* tag = GMvDataAllocNew<GMvRemoveObject>(process->GetAllocator());
    if (!tag) return;
    if (!tag->Read(process)) {
        tag->~GMvRemoveObject();
        return;
    }
    process->GetStream()->LogParse("  RemoveObject(%d, %d)\n", int(tag->Id), int(tag->Depth));
    process->AddExecuteTag(tag);
}

void GMv_RemoveObject2Loader(GMvLoadProcess* process, const GMvTagInfo&)
{
    GMvRemoveObject2* tag = GMvDataAllocNew<GMvRemoveObject2>(process->GetAllocator());
    if (!tag) return;
    if (!tag->Read(process)) {
        tag->~GMvRemoveObject2();
        return;
    }
    process->GetStream()->LogParse("  RemoveObject2(%d)\n", int(tag->Depth));
    process->AddExecuteTag(tag);
}

void GMv_SetBackgroundColorLoader(GMvLoadProcess* process, const GMvTagInfo&)
{
    GMvSetBackgroundColor* tag = GMvDataAllocNew<GMvSetBackgroundColor>(process->GetAllocator());
    if (!tag) return;
    if (!tag->Read(process)) {
        tag->~GMvSetBackgroundColor();
        return;
    }
    process->AddExecuteTag(tag);
}

#include "movieplayer/renderer/vertex_array.h"

#include <cmath>
#include <cstring>

#include "movieplayer/kernel/memory_heap.h"

namespace {

template <class T>
T load(const void* p, unsigned offset)
{
    T v;
    memcpy(&v, static_cast<const uint8_t*>(p) + offset, sizeof(T));
    return v;
}

template <class T>
void store(void* p, unsigned offset, T v)
{
    memcpy(static_cast<uint8_t*>(p) + offset, &v, sizeof(T));
}

void setXY16(GMvVertexType* v, float x, float y)
{
    store(v, 0, GMvVertexInterface::ToInt16(x));
    store(v, 2, GMvVertexInterface::ToInt16(y));
}

void getXY16(const GMvVertexType* v, float* x, float* y)
{
    *x = float(load<int16_t>(v, 0));
    *y = float(load<int16_t>(v, 2));
}

}  // namespace

int16_t GMvVertexInterface::ToInt16(float v)
{
    if (std::isnan(v)) return 0;
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    return int16_t(v);
}

void GMvVertexInterface_XY16i::InitVertex(GMvVertexType* v, float x, float y, unsigned) const
{
    setXY16(v, x, y);
}
void GMvVertexInterface_XY16i::SetXY(GMvVertexType* v, float x, float y) const
{
    setXY16(v, x, y);
}
void GMvVertexInterface_XY16i::GetXY(const GMvVertexType* v, float* x, float* y) const
{
    getXY16(v, x, y);
}

void GMvVertexInterface_XY32f::InitVertex(GMvVertexType* v, float x, float y, unsigned) const
{
    SetXY(v, x, y);
}
void GMvVertexInterface_XY32f::SetXY(GMvVertexType* v, float x, float y) const
{
    store(v, 0, x);
    store(v, 4, y);
}
void GMvVertexInterface_XY32f::GetXY(const GMvVertexType* v, float* x, float* y) const
{
    *x = load<float>(v, 0);
    *y = load<float>(v, 4);
}

void GMvVertexInterface_XY16iC32::InitVertex(GMvVertexType* v, float x, float y, unsigned color) const
{
    setXY16(v, x, y);
    store<uint32_t>(v, 4, color);
}
void GMvVertexInterface_XY16iC32::SetXY(GMvVertexType* v, float x, float y) const
{
    setXY16(v, x, y);
}
void GMvVertexInterface_XY16iC32::GetXY(const GMvVertexType* v, float* x, float* y) const
{
    getXY16(v, x, y);
}
void GMvVertexInterface_XY16iC32::SetColor(GMvVertexType* v, unsigned color) const
{
    store<uint32_t>(v, 4, color);
}
unsigned GMvVertexInterface_XY16iC32::GetColor(const GMvVertexType* v) const
{
    return load<uint32_t>(v, 4);
}

void GMvVertexInterface_XY16iCF32::InitVertex(GMvVertexType* v, float x, float y, unsigned color) const
{
    setXY16(v, x, y);
    store<uint32_t>(v, 4, color);
    store<uint32_t>(v, 8, 0);
}
void GMvVertexInterface_XY16iCF32::SetXY(GMvVertexType* v, float x, float y) const
{
    setXY16(v, x, y);
}
void GMvVertexInterface_XY16iCF32::GetXY(const GMvVertexType* v, float* x, float* y) const
{
    getXY16(v, x, y);
}
void GMvVertexInterface_XY16iCF32::SetColor(GMvVertexType* v, unsigned color) const
{
    store<uint32_t>(v, 4, color);
}
unsigned GMvVertexInterface_XY16iCF32::GetColor(const GMvVertexType* v) const
{
    return load<uint32_t>(v, 4);
}
void GMvVertexInterface_XY16iCF32::SetFactor(GMvVertexType* v, unsigned factor) const
{
    store<uint32_t>(v, 8, factor);
}
unsigned GMvVertexInterface_XY16iCF32::GetFactor(const GMvVertexType* v) const
{
    return load<uint32_t>(v, 8);
}

const GMvVertexFormatDesc* GMvVertexArray::GetFormatDesc(int format)
{
    static const GMvVertexInterface none;
    static const GMvVertexInterface_XY16i xy16i;
    static const GMvVertexInterface_XY32f xy32f;
    static const GMvVertexInterface_XY16iC32 xy16ic32;
    static const GMvVertexInterface_XY16iCF32 xy16icf32;
    static const GMvVertexFormatDesc table[5] = {
        {GRenderer::Vertex_None, 0, &none},
        {GRenderer::Vertex_XY16i, sizeof(GMvVertexXY16i), &xy16i},
        {GRenderer::Vertex_XY32f, sizeof(GMvVertexXY32f), &xy32f},
        {GRenderer::Vertex_XY16iC32, sizeof(GMvVertexXY16iC32), &xy16ic32},
        {GRenderer::Vertex_XY16iCF32, sizeof(GMvVertexXY16iCF32), &xy16icf32},
    };
    if (format < 0 || format > 4) format = 0;
    return &table[format];
}

const GMvVertexInterface* GMvVertexArray::GetNullInterface()
{
    static const GMvVertexInterface null;
    return &null;
}

GMvVertexArray::GMvVertexArray(GMemoryHeap* heap, GRenderer::VertexFormat format, unsigned count)
    : pFormat(GetFormatDesc(format)), pHeap(heap ? heap : GMemoryHeap::GetAllocHeap(this))
{
    Resize(count);
}

GMvVertexArray::GMvVertexArray(GMemoryHeap* heap, const GMvVertexArray& other)
    : pFormat(other.pFormat), pHeap(heap ? heap : GMemoryHeap::GetAllocHeap(this))
{
    AppendVertices(other);
}

GMvVertexArray::~GMvVertexArray()
{
    GMemoryHeap::Free(pData);
}

GMvVertexArray& GMvVertexArray::operator=(const GMvVertexArray& other)
{
    if (this == &other) return *this;
    const size_t otherBytes = size_t(other.Size) * other.pFormat->Size;
    if (otherBytes * 2 < size_t(Capacity) * pFormat->Size) {
        Clear();
    } else {
        Resize(0);
    }
    if (other.pFormat->Size) SetFormat(other.pFormat->Format);
    AppendVertices(other);
    return *this;
}

bool GMvVertexArray::SetFormat(int format)
{
    const GMvVertexFormatDesc* desc = GetFormatDesc(format);
    // Format none has no vertex size to express the capacity in.
    if (Size > 0 || desc->Size == 0) return false;
    if (pFormat->Size == 0) {
        GMemoryHeap::Free(pData);
        pData = nullptr;
        Capacity = 0;
    } else {
        Capacity = unsigned(size_t(Capacity) * pFormat->Size / desc->Size);
    }
    pFormat = desc;
    return true;
}

bool GMvVertexArray::reallocate(unsigned count)
{
    uint8_t* data = nullptr;
    if (count) {
        const size_t bytes = size_t(count) * pFormat->Size;
        if (bytes > 0x7FFFFFFFu) return false;
        GAllocDebugInfo info{131};
        GMemoryHeap* heap = pHeap ? pHeap : GMemory::pGlobalHeap;
        if (!heap) return false;
        data = static_cast<uint8_t*>(heap->Alloc(unsigned(bytes), &info));
        if (!data) return false;
        if (Size) memcpy(data, pData, size_t(Size) * pFormat->Size);
    }
    GMemoryHeap::Free(pData);
    pData = data;
    Capacity = count;
    return true;
}

void GMvVertexArray::Reserve(unsigned count, bool exact)
{
    if (count == Capacity || pFormat->Size == 0) return;
    const unsigned want = count > Size ? count : Size;
    if (Capacity < want || (exact && Capacity != want)) reallocate(want);
}

void GMvVertexArray::Resize(unsigned count)
{
    if (count == Size || pFormat->Size == 0) return;
    if (count > Capacity && !reallocate(count)) return;
    Size = count;
}

void GMvVertexArray::Clear()
{
    Resize(0);
    Reserve(0, true);
}

GMvVertexRef GMvVertexArray::AppendVertex()
{
    // Doubling keeps a long run of appends linear; near the size limit the
    // smaller step may still fit.
    if (Size >= Capacity && Size < 0x7FFFFFFFu / 2) Reserve(Size * 2 > Size + 16 ? Size * 2 : Size + 16);
    if (Size >= Capacity && Size < 0x7FFFFFFFu - 16) Reserve(Size + 16);
    if (Size >= Capacity) return {nullptr, GetNullInterface()};
    GMvVertexType* v = pData + size_t(Size) * pFormat->Size;
    ++Size;
    return {v, pFormat->pInterface};
}

void GMvVertexArray::AppendVertices(const GMvVertexArray& other)
{
    if (other.pFormat != pFormat || pFormat->Size == 0 || other.Size == 0 || &other == this) return;
    if (other.Size > 0x7FFFFFFFu - Size) return;
    Reserve(Size + other.Size);
    if (Capacity < Size + other.Size) return;
    memcpy(pData + size_t(Size) * pFormat->Size, other.pData, size_t(other.Size) * pFormat->Size);
    Size += other.Size;
}

void GMvVertexArray::ApplyToRenderer(GRenderer* renderer, GRenderer::CacheProvider* cache) const
{
    if (renderer) renderer->SetVertexData(pData, int(Size), pFormat->Format, cache);
}

#include "movieplayer/kernel/gstring.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "movieplayer/kernel/containers.h"
#include "movieplayer/kernel/utf8_util.h"

GString::DataDesc GString::NullData = {{LengthIsSizeBit}, {1}, {0}};

namespace {

unsigned CLength(const char* text)
{
    return text ? unsigned(strlen(text)) : 0;
}

const unsigned HeaderSize = unsigned(offsetof(GString::DataDesc, Data));

}  // namespace

void GString::DataDesc::Release()
{
    if (RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && this != &NullData) GMemoryHeap::Free(this);
}

GString::DataDesc* GString::AllocData(GMemoryHeap* heap, unsigned size, bool lengthIsSize)
{
    if (size == 0) {
        NullData.AddRef();
        return &NullData;
    }
    if (!heap || size > 0x7FFFFFFFu - HeaderSize - 1) return nullptr;
    void* p = heap->Alloc(HeaderSize + size + 1);
    if (!p) return nullptr;
    auto* d = new (p) DataDesc{{size | (lengthIsSize ? LengthIsSizeBit : 0u)}, {1}, {0}};
    d->Data[size] = 0;
    return d;
}

GString::DataDesc* GString::AllocCopy(GMemoryHeap* heap, const char* text, unsigned size, bool lengthIsSize)
{
    DataDesc* d = AllocData(heap, size, lengthIsSize);
    if (d && size) memcpy(d->Data, text, size);
    return d;
}

GString::GString() : Word(reinterpret_cast<uintptr_t>(&NullData))
{
    NullData.AddRef();
}

GString::GString(KindTag kind) : Word(reinterpret_cast<uintptr_t>(&NullData) | kind.Kind)
{
    NullData.AddRef();
}

GString::GString(const char* text) : GString()
{
    AssignString(text, CLength(text));
}

GString::GString(const char* text, unsigned byteLength) : GString()
{
    AssignString(text, text ? byteLength : 0);
}

GString::GString(const char* a, const char* b, const char* c) : GString()
{
    AssignJoined(a, CLength(a), b, CLength(b), c, CLength(c), false);
}

GString::GString(const wchar_t* text) : GString()
{
    AssignWide(text);
}

GString::GString(const GStringBuffer& buffer) : GString()
{
    *this = buffer;
}

GString::GString(const InitStruct& src, unsigned size) : GString()
{
    AssignInit(src, size);
}

GString::GString(const GString& other)
{
    // The common case, a global-heap source, costs one atomic increment.
    DataDesc* src = other.Data();
    if (src == &NullData || other.GetHeapKind() == 0 || other.GetHeap() == GMemory::pGlobalHeap) {
        src->AddRef();
    } else {
        src = AllocCopy(GMemory::pGlobalHeap, src->Data, src->GetSize(), src->LengthIsSize());
        if (!src) {
            NullData.AddRef();
            src = &NullData;
        }
    }
    Word = reinterpret_cast<uintptr_t>(src);
}

GString::~GString()
{
    Data()->Release();
}

GMemoryHeap* GString::GetHeap() const
{
    switch (Word & 3u) {
        case 0:
            return GMemory::pGlobalHeap;
        case 1:
            return GMemoryHeap::GetAllocHeap(this);
        case 2:
            return static_cast<const GStringDH*>(this)->pHeap;
        default:
            return nullptr;
    }
}

void GString::SetData(DataDesc* d)
{
    // A failed allocation leaves the string empty rather than dangling.
    if (!d) {
        NullData.AddRef();
        d = &NullData;
    }
    DataDesc* old = Data();
    Word = reinterpret_cast<uintptr_t>(d) | (Word & 3u);
    old->Release();
}

void GString::TakeFrom(const GString& other)
{
    DataDesc* src = other.Data();
    GMemoryHeap* heap = GetHeap();
    if (src == &NullData || heap == other.GetHeap()) {
        src->AddRef();
        SetData(src);
    } else {
        SetData(AllocCopy(heap, src->Data, src->GetSize(), src->LengthIsSize()));
    }
}

void GString::AssignJoined(const char* a, unsigned na, const char* b, unsigned nb, const char* c, unsigned nc,
                           bool lengthIsSize)
{
    const uint64_t total = uint64_t(na) + nb + nc;
    if (total > 0x7FFFFFFFu) return;
    DataDesc* d = AllocData(GetHeap(), unsigned(total), lengthIsSize);
    if (d && total) {
        if (na) memcpy(d->Data, a, na);
        if (nb) memcpy(d->Data + na, b, nb);
        if (nc) memcpy(d->Data + na + nb, c, nc);
    }
    SetData(d);
}

void GString::AssignWide(const wchar_t* text)
{
    const int size = GUTF8Util::GetEncodeStringSize(text);
    DataDesc* d = AllocData(GetHeap(), unsigned(size), false);
    if (d && size) GUTF8Util::EncodeString(d->Data, text);
    SetData(d);
}

void GString::AssignInit(const InitStruct& src, unsigned size)
{
    DataDesc* d = AllocData(GetHeap(), size, false);
    if (d && size) {
        try {
            src.InitString(d->Data, size);
        } catch (...) {
            d->Release();
            throw;
        }
        d->Data[size] = 0;
    }
    SetData(d);
}

unsigned GString::GetLength() const
{
    DataDesc* d = Data();
    if (d->LengthIsSize()) return d->GetSize();
    const unsigned size = d->GetSize();
    const unsigned n = unsigned(GUTF8Util::GetLength(d->Data, int(size)));
    // Only records a fact about bytes that never change; every thread agrees.
    if (n == size) d->Size.fetch_or(LengthIsSizeBit, std::memory_order_relaxed);
    return n;
}

unsigned GString::GetByteIndex(unsigned charIndex) const
{
    const DataDesc* d = Data();
    if (d->LengthIsSize()) return charIndex < d->GetSize() ? charIndex : d->GetSize();
    return unsigned(GUTF8Util::GetByteIndex(int(charIndex), d->Data, int(d->GetSize())));
}

uint32_t GString::GetCharAt(unsigned index) const
{
    const DataDesc* d = Data();
    const char* end = d->Data + d->GetSize();
    if (d->LengthIsSize()) {
        if (index >= d->GetSize()) return 0;
        const char* p = d->Data + index;
        return GUTF8Util::DecodeNextCharBounded(&p, end);
    }
    const char* p = d->Data;
    uint32_t c = 0;
    for (unsigned i = 0; i <= index; ++i)
        if ((c = GUTF8Util::DecodeNextCharBounded(&p, end)) == 0) return 0;
    return c;
}

uint32_t GString::GetFirstCharAt(unsigned index, const char** next) const
{
    const DataDesc* d = Data();
    const char* end = d->Data + d->GetSize();
    const char* p = d->Data;
    uint32_t c = 0;
    for (unsigned i = 0; i <= index; ++i)
        if ((c = GUTF8Util::DecodeNextCharBounded(&p, end)) == 0) return 0;
    *next = p;
    return c;
}

uint32_t GString::GetNextChar(const char** p)
{
    return GUTF8Util::DecodeNextChar(p);
}

GString GString::Substring(unsigned start, unsigned end) const
{
    const unsigned length = GetLength();
    if (end > length) end = length;
    if (start >= length || start >= end) return GString();
    const unsigned b0 = GetByteIndex(start), b1 = GetByteIndex(end);
    GString s(ToCStr() + b0, b1 - b0);
    if (Data()->LengthIsSize()) s.Data()->Size.fetch_or(LengthIsSizeBit, std::memory_order_relaxed);
    return s;
}

namespace {
GString MapChars(const GString& src, wchar_t (*map)(wchar_t))
{
    GString out;
    char scratch[512];
    int used = 0;
    const char* p = src.ToCStr();
    const char* end = p + src.GetSize();
    while (uint32_t c = GUTF8Util::DecodeNextCharBounded(&p, end)) {
        GUTF8Util::EncodeChar(scratch, &used, uint32_t(map(wchar_t(c))));
        if (used >= 504) {
            out.AppendString(scratch, used);
            used = 0;
        }
    }
    if (used) out.AppendString(scratch, used);
    return out;
}
}  // namespace

GString GString::ToLower() const
{
    return MapChars(*this, G_towlower);
}
GString GString::ToUpper() const
{
    return MapChars(*this, G_towupper);
}

GString& GString::operator=(const GString& other)
{
    if (this != &other) TakeFrom(other);
    return *this;
}

GString& GString::operator=(const char* text)
{
    AssignString(text, CLength(text));
    return *this;
}

GString& GString::operator=(const wchar_t* text)
{
    AssignWide(text);
    return *this;
}

GString& GString::operator=(const GStringBuffer& buffer)
{
    AssignString(buffer.ToCStr(), buffer.GetSize());
    return *this;
}

void GString::AssignString(const char* text, unsigned byteLength)
{
    SetData(AllocCopy(GetHeap(), text, text ? byteLength : 0, false));
}

void GString::AssignString(const InitStruct& src, unsigned size)
{
    AssignInit(src, size);
}

void GString::AppendString(const char* text, int byteLength)
{
    if (!text || byteLength == 0) return;
    const unsigned n = byteLength < 0 ? CLength(text) : unsigned(byteLength);
    if (n == 0) return;
    AssignJoined(ToCStr(), GetSize(), text, n, nullptr, 0, false);
}

void GString::AppendString(const wchar_t* text, int count)
{
    if (!text) return;
    const int size = GUTF8Util::GetEncodeStringSize(text, count);
    if (size == 0) return;
    const uint64_t total = uint64_t(GetSize()) + unsigned(size);
    if (total > 0x7FFFFFFFu) return;
    DataDesc* d = AllocData(GetHeap(), unsigned(total), false);
    if (d) {
        memcpy(d->Data, ToCStr(), GetSize());
        GUTF8Util::EncodeString(d->Data + GetSize(), text, count);
    }
    SetData(d);
}

void GString::AppendChar(uint32_t code)
{
    char buf[8];
    int n = 0;
    GUTF8Util::EncodeChar(buf, &n, code);
    if (n) AssignJoined(ToCStr(), GetSize(), buf, unsigned(n), nullptr, 0, false);
}

GString& GString::operator+=(const GString& other)
{
    if (other.GetSize() == 0) return *this;
    // Append copies other's bytes before the old block goes, so s += s is fine.
    const bool flag = Data()->LengthIsSize() && other.Data()->LengthIsSize();
    AssignJoined(ToCStr(), GetSize(), other.ToCStr(), other.GetSize(), nullptr, 0, flag);
    return *this;
}

GString GString::operator+(const GString& other) const
{
    GString s;
    s.AssignJoined(ToCStr(), GetSize(), other.ToCStr(), other.GetSize(), nullptr, 0, false);
    return s;
}

GString GString::operator+(const char* text) const
{
    GString s;
    s.AssignJoined(ToCStr(), GetSize(), text, CLength(text), nullptr, 0, false);
    return s;
}

void GString::Insert(const char* text, unsigned pos, int byteLength)
{
    if (!text) return;
    const unsigned n = byteLength < 0 ? CLength(text) : unsigned(byteLength);
    if (n == 0) return;
    const unsigned at = GetByteIndex(pos);
    AssignJoined(ToCStr(), at, text, n, ToCStr() + at, GetSize() - at, false);
}

unsigned GString::InsertCharAt(uint32_t code, unsigned pos)
{
    char buf[8];
    int n = 0;
    GUTF8Util::EncodeChar(buf, &n, code);
    Insert(buf, pos, n);
    return unsigned(n);
}

void GString::Remove(unsigned pos, unsigned count)
{
    const unsigned length = GetLength();
    if (pos >= length || count == 0) return;
    if (count > length - pos) count = length - pos;
    const unsigned b0 = GetByteIndex(pos), b1 = GetByteIndex(pos + count);
    AssignJoined(ToCStr(), b0, ToCStr() + b1, GetSize() - b1, nullptr, 0, Data()->LengthIsSize());
}

void GString::Clear()
{
    NullData.AddRef();
    SetData(&NullData);
}

uint32_t GString::BernsteinHashFunction(const void* data, size_t size, uint32_t seed)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t h = seed;
    for (size_t i = size; i-- > 0;) h = (h * 33u) ^ bytes[i];
    return h;
}

uint32_t GString::BernsteinHashFunctionCIS(const void* data, size_t size, uint32_t seed)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t h = seed;
    for (size_t i = size; i-- > 0;) {
        unsigned c = bytes[i];
        if (c >= 'A' && c <= 'Z') c += 0x20;
        h = (h * 33u) ^ c;
    }
    return h;
}

int GString::CompareNoCase(const char* a, const char* b)
{
    return G_stricmp(a ? a : "", b ? b : "");
}

int GString::CompareNoCase(const char* a, const char* b, unsigned len)
{
    if (!b) b = "";
    for (unsigned i = 0; i < len; ++i) {
        int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (y == 0) break;  // b is shorter: compared by length below
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return x - y;
    }
    return int(len) - int(strlen(b));
}

void GString::EscapeSpecialHTML(const char* text, unsigned length, GString* out)
{
    GStringBuffer buf;
    const char* p = text ? text : "";
    const char* end = p + (text ? length : 0);
    while (uint32_t c = GUTF8Util::DecodeNextCharBounded(&p, end)) {
        switch (c) {
            case '"':
                buf.AppendString("&quot;");
                break;
            case '&':
                buf.AppendString("&amp;");
                break;
            case '\'':
                buf.AppendString("&apos;");
                break;
            case '<':
                buf.AppendString("&lt;");
                break;
            case '>':
                buf.AppendString("&gt;");
                break;
            default:
                buf.AppendChar(c);
                break;
        }
    }
    *out = buf;
}

void GString::UnescapeSpecialHTML(const char* text, unsigned length, GString* out)
{
    static const struct {
        const char* Name;
        unsigned Size;
        char Ch;
    } entities[] = {{"quot;", 5, '"'}, {"apos;", 5, '\''}, {"amp;", 4, '&'}, {"lt;", 3, '<'}, {"gt;", 3, '>'}};
    GStringBuffer buf;
    const char* p = text ? text : "";
    const char* end = p + (text ? length : 0);
    while (uint32_t c = GUTF8Util::DecodeNextCharBounded(&p, end)) {
        if (c != '&') {
            buf.AppendChar(c);
            continue;
        }
        char found = '&';
        for (const auto& e : entities) {
            if (unsigned(end - p) >= e.Size && memcmp(p, e.Name, e.Size) == 0) {
                found = e.Ch;
                p += e.Size;
                break;
            }
        }
        buf.AppendChar(uint32_t(found));
    }
    *out = buf;
}

// ---- GStringLH ----

GStringLH::GStringLH() : GString(KindTag{1}) {}
GStringLH::GStringLH(const char* text) : GString(KindTag{1})
{
    AssignString(text, text ? unsigned(strlen(text)) : 0);
}
GStringLH::GStringLH(const char* text, unsigned byteLength) : GString(KindTag{1})
{
    AssignString(text, byteLength);
}
GStringLH::GStringLH(const wchar_t* text) : GString(KindTag{1})
{
    AssignWide(text);
}
GStringLH::GStringLH(const InitStruct& src, unsigned size) : GString(KindTag{1})
{
    AssignInit(src, size);
}
GStringLH::GStringLH(const GStringLH& other) : GString(KindTag{1})
{
    CopyConstructHelper(other);
}
GStringLH::GStringLH(const GString& other) : GString(KindTag{1})
{
    CopyConstructHelper(other);
}
void GStringLH::CopyConstructHelper(const GString& src)
{
    TakeFrom(src);
}

// ---- GStringDH ----

GStringDH::GStringDH(GMemoryHeap* heap) : GString(KindTag{2}), pHeap(heap) {}
GStringDH::GStringDH(GMemoryHeap* heap, const char* text) : GString(KindTag{2}), pHeap(heap)
{
    AssignString(text, text ? unsigned(strlen(text)) : 0);
}
GStringDH::GStringDH(GMemoryHeap* heap, const char* text, unsigned byteLength) : GString(KindTag{2}), pHeap(heap)
{
    AssignString(text, byteLength);
}
GStringDH::GStringDH(GMemoryHeap* heap, const char* a, const char* b, const char* c) : GString(KindTag{2}), pHeap(heap)
{
    AssignJoined(a, a ? unsigned(strlen(a)) : 0, b, b ? unsigned(strlen(b)) : 0, c, c ? unsigned(strlen(c)) : 0, false);
}
GStringDH::GStringDH(GMemoryHeap* heap, const wchar_t* text) : GString(KindTag{2}), pHeap(heap)
{
    AssignWide(text);
}
GStringDH::GStringDH(GMemoryHeap* heap, const InitStruct& src, unsigned size) : GString(KindTag{2}), pHeap(heap)
{
    AssignInit(src, size);
}
GStringDH::GStringDH(const GStringDH& other) : GString(KindTag{2}), pHeap(other.pHeap)
{
    TakeFrom(other);
}
GStringDH::GStringDH(const GString& other, GMemoryHeap* heap) : GString(KindTag{2}), pHeap(nullptr)
{
    CopyConstructHelper(other, heap);
}

void GStringDH::CopyConstructHelper(const GString& src, GMemoryHeap* heap)
{
    pHeap = heap ? heap : src.GetHeap();
    TakeFrom(src);
}

// ---- GStringBuffer ----

GStringBuffer::GStringBuffer(GMemoryHeap* heap) : pHeap(heap) {}
GStringBuffer::GStringBuffer(unsigned growSize, GMemoryHeap* heap) : pHeap(heap)
{
    SetGrowSize(growSize);
}
GStringBuffer::GStringBuffer(const char* text, GMemoryHeap* heap) : pHeap(heap)
{
    AppendString(text);
}
GStringBuffer::GStringBuffer(const char* text, unsigned byteLength, GMemoryHeap* heap) : pHeap(heap)
{
    if (byteLength) AppendString(text, int(byteLength));
}
GStringBuffer::GStringBuffer(const wchar_t* text, GMemoryHeap* heap) : pHeap(heap)
{
    AppendString(text);
}
GStringBuffer::GStringBuffer(const GString& text, GMemoryHeap* heap) : pHeap(heap)
{
    *this = text;
}
GStringBuffer::GStringBuffer(const GStringBuffer& other, GMemoryHeap* heap) : pHeap(heap)
{
    AppendString(other.ToCStr(), int(other.Size));
    LengthIsSizeFlag = other.LengthIsSizeFlag;
}

GStringBuffer::~GStringBuffer()
{
    if (pData) GMemoryHeap::Free(pData);
}

void GStringBuffer::SetGrowSize(unsigned n)
{
    if (n <= 16) {
        GrowSize = 16;
        return;
    }
    unsigned g = 32;
    while (g < n && g < 0x80000000u) g <<= 1;
    GrowSize = g;
}

bool GStringBuffer::Reserve(unsigned n)
{
    if (BufferSize > n) return true;
    const uint64_t size = (uint64_t(n) + GrowSize) & ~uint64_t(GrowSize - 1);
    if (size > 0x7FFFFFFFu) return false;
    void* p = pData ? GMemoryHeap::Realloc(pData, unsigned(size)) : (Heap() ? Heap()->Alloc(unsigned(size)) : nullptr);
    if (!p) return false;
    if (!pData) static_cast<char*>(p)[0] = 0;
    pData = static_cast<char*>(p);
    BufferSize = unsigned(size);
    return true;
}

bool GStringBuffer::Resize(unsigned n)
{
    if (!Reserve(n)) return false;
    Size = n;
    LengthIsSizeFlag = false;
    pData[n] = 0;
    return true;
}

bool GStringBuffer::MakeRoom(unsigned added)
{
    return added <= 0x7FFFFFFFu - Size && Reserve(Size + added);
}

void GStringBuffer::AppendString(const char* text, int byteLength)
{
    if (!text || byteLength == 0) return;
    const unsigned n = byteLength < 0 ? unsigned(strlen(text)) : unsigned(byteLength);
    if (n == 0 || !MakeRoom(n)) return;
    memmove(pData + Size, text, n);
    Size += n;
    pData[Size] = 0;
}

void GStringBuffer::AppendString(const wchar_t* text, int count)
{
    if (!text) return;
    const int n = GUTF8Util::GetEncodeStringSize(text, count);
    if (n == 0 || !MakeRoom(unsigned(n))) return;
    Size += unsigned(GUTF8Util::EncodeString(pData + Size, text, count));
}

void GStringBuffer::AppendChar(uint32_t code)
{
    char buf[8];
    int n = 0;
    GUTF8Util::EncodeChar(buf, &n, code);
    AppendString(buf, n);
}

void GStringBuffer::Insert(const char* text, unsigned pos, int byteLength)
{
    if (!text) return;
    const unsigned n = byteLength < 0 ? unsigned(strlen(text)) : unsigned(byteLength);
    if (n == 0) return;
    unsigned at = unsigned(GUTF8Util::GetByteIndex(int(pos), ToCStr(), int(Size)));
    if (LengthIsSizeFlag) at = pos < Size ? pos : Size;
    if (!MakeRoom(n)) return;
    memmove(pData + at + n, pData + at, Size - at + 1);
    memcpy(pData + at, text, n);
    Size += n;
    LengthIsSizeFlag = false;
}

unsigned GStringBuffer::InsertCharAt(uint32_t code, unsigned pos)
{
    char buf[8];
    int n = 0;
    GUTF8Util::EncodeChar(buf, &n, code);
    Insert(buf, pos, n);
    return unsigned(n);
}

GStringBuffer& GStringBuffer::operator=(const char* text)
{
    const unsigned n = text ? unsigned(strlen(text)) : 0;
    if (Resize(n) && n) memmove(pData, text, n);
    return *this;
}

GStringBuffer& GStringBuffer::operator=(const wchar_t* text)
{
    const int n = GUTF8Util::GetEncodeStringSize(text);
    if (Resize(unsigned(n)) && n) GUTF8Util::EncodeString(pData, text);
    return *this;
}

GStringBuffer& GStringBuffer::operator=(const GString& text)
{
    const unsigned n = text.GetSize();
    if (Resize(n) && n) memcpy(pData, text.ToCStr(), n);
    return *this;
}

unsigned GStringBuffer::GetLength() const
{
    if (LengthIsSizeFlag) return Size;
    const unsigned n = unsigned(GUTF8Util::GetLength(ToCStr(), int(Size)));
    if (n == Size) LengthIsSizeFlag = true;
    return n;
}

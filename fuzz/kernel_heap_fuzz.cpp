// Op traces over the page granulator, the 2-bit block allocator and a heap tree,
// checked against a shadow map of live blocks: aligned, inside their memory, no
// overlap, owned by the heap that made them, and everything back once all is freed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "movieplayer/kernel/gsystem.h"
#include "movieplayer/kernel/heap_bitset.h"
#include "movieplayer/kernel/heap_granulator.h"
#include "movieplayer/kernel/memory_heap.h"

namespace {

#define CHECK(c) \
    do {         \
        if (!(c)) __builtin_trap(); \
    } while (0)

class Host : public GSysAlloc {
public:
    unsigned Granularity = 0x10000;
    std::map<uintptr_t, std::pair<unsigned, void*>> Live;
    ~Host() override
    {
        for (auto& [p, b] : Live) std::free(b.second);
    }
    void GetInfo(Info* info) const override
    {
        info->MinAlign = 16;
        info->Granularity = Granularity;
    }
    void* Alloc(unsigned size, unsigned) override
    {
        if (size > (64u << 20)) return nullptr;
        void* raw = std::malloc(size + 4096 + 16);
        if (!raw) return nullptr;
        // Never page-aligned, as a general-purpose heap may give.
        const uintptr_t p = (reinterpret_cast<uintptr_t>(raw) + 4095) / 4096 * 4096 + 16;
        Live[p] = {size, raw};
        return reinterpret_cast<void*>(p);
    }
    bool Free(void* p, unsigned size, unsigned) override
    {
        auto it = Live.find(reinterpret_cast<uintptr_t>(p));
        CHECK(it != Live.end() && it->second.first == size);
        std::free(it->second.second);
        Live.erase(it);
        return true;
    }
    bool Holds(uintptr_t p, uint64_t size) const
    {
        auto it = Live.upper_bound(p);
        if (it == Live.begin()) return false;
        --it;
        return p + size <= it->first + it->second.first;
    }
};

struct Reader {
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
    bool More() const { return At < Size; }
    uint32_t Take(unsigned bytes)
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < bytes && At < Size; ++i) v |= uint32_t(Data[At++]) << (8 * i);
        return v;
    }
};

struct Shadow {
    std::map<uintptr_t, uint64_t> Live;  // start -> bytes
    void Add(uintptr_t p, uint64_t bytes)
    {
        auto next = Live.lower_bound(p);
        CHECK(next == Live.end() || p + bytes <= next->first);
        if (next != Live.begin()) {
            auto prev = std::prev(next);
            CHECK(prev->first + prev->second <= p);
        }
        Live[p] = bytes;
    }
    std::map<uintptr_t, uint64_t>::iterator Pick(uint32_t r)
    {
        auto it = Live.begin();
        std::advance(it, r % Live.size());
        return it;
    }
};

void RunGranulator(Reader& in)
{
    Host host;
    host.Granularity = (in.Take(1) & 1) ? 0x10000 : 0x800000;
    GHeapGranulator g(&host, 4096, 4096, 4096);
    Shadow shadow;
    std::map<uintptr_t, std::pair<unsigned, unsigned>> asked;
    for (int ops = 0; in.More() && ops < 2000; ++ops) {
        const uint32_t op = in.Take(1);
        if (op % 3 == 0 || shadow.Live.empty()) {
            const unsigned size = 1 + in.Take(3) % 0x300000;
            const unsigned align = 1u << (in.Take(1) % 18);
            void* p = g.Alloc(size, align);
            if (!p) continue;
            const uint64_t bytes = GHeap::RoundUp(std::max(size, 4096u), std::max(align, 4096u));
            CHECK(reinterpret_cast<uintptr_t>(p) % std::max(align, 4096u) == 0);
            CHECK(host.Holds(reinterpret_cast<uintptr_t>(p), bytes));
            shadow.Add(reinterpret_cast<uintptr_t>(p), bytes);
            asked[reinterpret_cast<uintptr_t>(p)] = {size, align};
            std::memset(p, 0x5A, 64);
        } else if (op % 3 == 1) {
            auto it = shadow.Pick(in.Take(2));
            auto [size, align] = asked[it->first];
            CHECK(g.Free(reinterpret_cast<void*>(it->first), size, align));
            asked.erase(it->first);
            shadow.Live.erase(it);
        } else {
            auto it = shadow.Pick(in.Take(2));
            auto& [size, align] = asked[it->first];
            const unsigned newSize = 1 + in.Take(3) % 0x100000;
            const uintptr_t p = it->first;
            if (g.ReallocInPlace(reinterpret_cast<void*>(p), size, newSize, align)) {
                size = newSize;
                shadow.Live.erase(it);
                shadow.Add(p, GHeap::RoundUp(std::max(size, 4096u), std::max(align, 4096u)));
            }
        }
    }
    for (auto& [p, a] : asked) CHECK(g.Free(reinterpret_cast<void*>(p), a.first, a.second));
    CHECK(host.Live.empty());
    CHECK(g.GetFootprint() == 0);
}

void RunBitSet(Reader& in)
{
    const unsigned shift = 4 + in.Take(1) % 3;
    const unsigned dataSize = 0x20000;
    const unsigned words = GHeapAllocBitSet2::GetBitSetWords(dataSize, shift);
    std::unique_ptr<uint64_t[]> header(new uint64_t[(sizeof(GHeapSegment) + words * 4 + 7) / 8]());
    auto* seg = reinterpret_cast<GHeapSegment*>(header.get());
    std::unique_ptr<uint8_t, decltype(&std::free)> data(static_cast<uint8_t*>(std::aligned_alloc(4096, dataSize)),
                                                        &std::free);
    seg->pData = data.get();
    seg->DataSize = dataSize;
    GHeapAllocBitSet2 a(shift);
    a.InitSegment(seg);
    Shadow shadow;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(seg->pData);
    for (int ops = 0; in.More() && ops < 4000; ++ops) {
        const uint32_t op = in.Take(1);
        if (op % 3 == 0 || shadow.Live.empty()) {
            const unsigned size = in.Take(2) % 0x4000;
            const unsigned align = 1u << (in.Take(1) % 12);
            GHeapSegment* s = nullptr;
            void* p = a.Alloc(size, align, &s);
            if (!p) continue;
            CHECK(s == seg);
            const uintptr_t at = reinterpret_cast<uintptr_t>(p);
            const unsigned usable = a.GetUsableSize(seg, p);
            CHECK(at % std::max(align, 1u << shift) == 0);
            CHECK(usable >= size && at >= begin && at + usable <= begin + dataSize);
            CHECK(a.GetAlignShift(seg, p, usable) >= (align > (1u << shift) ? GHeap::UpperBit(align) : shift));
            shadow.Add(at, usable);
        } else if (op % 3 == 1) {
            auto it = shadow.Pick(in.Take(2));
            a.Free(seg, reinterpret_cast<void*>(it->first));
            shadow.Live.erase(it);
        } else {
            auto it = shadow.Pick(in.Take(2));
            const uintptr_t p = it->first;
            unsigned oldSize = 0;
            const unsigned newSize = in.Take(2) % 0x4000;
            void* r = a.ReallocInPlace(seg, reinterpret_cast<void*>(p), newSize, &oldSize);
            CHECK(oldSize == it->second);
            shadow.Live.erase(it);
            const unsigned usable = a.GetUsableSize(seg, reinterpret_cast<void*>(p));
            if (r) CHECK(usable >= newSize);
            shadow.Add(p, usable);
        }
        uint64_t busy = 0;
        for (auto& [p, bytes] : shadow.Live) busy += bytes;
        CHECK(busy + a.GetFreeBytes() == dataSize);
    }
    for (auto& [p, bytes] : shadow.Live) a.Free(seg, reinterpret_cast<void*>(p));
    CHECK(a.GetFreeBytes() == dataSize);
    a.ReleaseSegment(seg);
}

void RunHeaps(Reader& in)
{
    Host host;
    host.Granularity = 0x800000;
    GMemoryHeap::HeapDesc global;
    global.MinAlign = 16;
    global.Granularity = 0x4000;
    global.Reserve = 0x4000;
    global.Threshold = 0x40000;
    GSystem::Init(global, &host);
    GMemoryHeap* heaps[3] = {GMemory::pGlobalHeap};
    GMemoryHeap::HeapDesc child;
    child.Flags = (in.Take(1) & 7) & ~GMemoryHeap::HeapFlag_NoLocks;
    child.MinAlign = 16u << (in.Take(1) % 3);
    child.Threshold = 0x20000;
    heaps[1] = heaps[0]->CreateHeap("a", child);
    child.Flags |= GMemoryHeap::HeapFlag_TinyBlocks;
    heaps[2] = heaps[1]->CreateHeap("b", child);
    CHECK(heaps[1] && heaps[2]);
    Shadow shadow;
    std::map<uintptr_t, GMemoryHeap*> owner;
    for (int ops = 0; in.More() && ops < 3000; ++ops) {
        const uint32_t op = in.Take(1);
        if (op % 3 == 0 || shadow.Live.empty()) {
            GMemoryHeap* h = heaps[in.Take(1) % 3];
            const unsigned size = in.Take(1) & 1 ? in.Take(3) % 0x60000 : in.Take(1);
            const unsigned align = in.Take(1) & 1 ? 1u << (in.Take(1) % 14) : 0;
            void* p = align ? h->Alloc(size, align) : h->Alloc(size);
            if (!p) continue;
            const uintptr_t at = reinterpret_cast<uintptr_t>(p);
            CHECK(GMemoryHeap::GetAllocHeap(p) == h);
            CHECK(!align || at % align == 0);
            const unsigned usable = GMemoryHeap::GetUsableSize(p);
            CHECK(usable >= size);
            std::memset(p, 0x77, usable);
            shadow.Add(at, usable);
            owner[at] = h;
        } else if (op % 3 == 1) {
            auto it = shadow.Pick(in.Take(2));
            GMemoryHeap::Free(reinterpret_cast<void*>(it->first));
            owner.erase(it->first);
            shadow.Live.erase(it);
        } else {
            auto it = shadow.Pick(in.Take(2));
            const uintptr_t at = it->first;
            GMemoryHeap* h = owner[at];
            const unsigned newSize = in.Take(3) % 0x60000;
            void* q = GMemoryHeap::Realloc(reinterpret_cast<void*>(at), newSize);
            if (!q) continue;
            shadow.Live.erase(it);
            owner.erase(at);
            CHECK(GMemoryHeap::GetAllocHeap(q) == h);
            const unsigned usable = GMemoryHeap::GetUsableSize(q);
            CHECK(usable >= newSize);
            std::memset(q, 0x66, usable);
            shadow.Add(reinterpret_cast<uintptr_t>(q), usable);
            owner[reinterpret_cast<uintptr_t>(q)] = h;
        }
    }
    for (auto& [p, bytes] : shadow.Live) GMemoryHeap::Free(reinterpret_cast<void*>(p));
    for (GMemoryHeap* h : heaps) CHECK(h->GetUsedSpace() == 0);
    heaps[2]->Release();
    heaps[1]->Release();
    GSystem::Destroy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    const uint32_t mode = in.Take(1) % 3;
    if (mode == 0)
        RunGranulator(in);
    else if (mode == 1)
        RunBitSet(in);
    else
        RunHeaps(in);
    return 0;
}

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <map>

#include "movieplayer/kernel/gsystem.h"
#include "movieplayer/kernel/heap_pagetable.h"
#include "movieplayer/kernel/heap_root.h"
#include "movieplayer/kernel/memory_heap.h"

namespace {

#if !defined(__SANITIZE_THREAD__)
// Places blocks with mmap at chosen addresses far above 4 GiB; requests of the
// marked size go to the region the test picks, all others to a common one.
class PlacingHost : public GSysAlloc {
public:
    static constexpr uintptr_t kCommon = 0x400000000000;
    uintptr_t Region = 0;
    unsigned MarkedSize = 0;
    std::map<uintptr_t, uintptr_t> Cursor;
    std::map<uintptr_t, unsigned> Live;
    bool Failed = false;

    ~PlacingHost() override
    {
        for (auto& [p, size] : Live) munmap(reinterpret_cast<void*>(p), size);
    }
    void GetInfo(Info* info) const override { info->MinAlign = 4096; }
    void* Alloc(unsigned size, unsigned align) override
    {
        const uintptr_t base = size == MarkedSize && Region ? Region : kCommon;
        uintptr_t& cursor = Cursor.emplace(base, base).first->second;
        const uintptr_t a = std::max<uintptr_t>(align, 4096);
        const uintptr_t at = (cursor + a - 1) / a * a;
        const size_t bytes = (size + 4095) / 4096 * 4096;
        void* p = mmap(reinterpret_cast<void*>(at), bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED || reinterpret_cast<uintptr_t>(p) != at) {
            Failed = true;
            return nullptr;
        }
        cursor = at + bytes;
        Live[at] = static_cast<unsigned>(bytes);
        return p;
    }
    bool Free(void* p, unsigned, unsigned) override
    {
        auto it = Live.find(reinterpret_cast<uintptr_t>(p));
        if (it == Live.end()) return false;
        munmap(p, it->second);
        Live.erase(it);
        return true;
    }
};

TEST(HeapPageTable, AddressesThatDifferOnlyAboveBit32AreToldApart)
{
    PlacingHost host;
    GMemoryHeap::HeapDesc desc;
    GSystem::Init(desc, &host);
    ASSERT_NE(GMemory::pGlobalHeap, nullptr);
    GMemoryHeap::HeapDesc large;
    large.Reserve = 0;
    large.Threshold = 0x40000;
    GMemoryHeap* h1 = GMemory::pGlobalHeap->CreateHeap("one", large);
    GMemoryHeap* h2 = GMemory::pGlobalHeap->CreateHeap("two", large);
    host.MarkedSize = 0x100000;
    host.Region = 0x200000000000;
    void* p1 = h1->Alloc(0x100000);
    host.Region = 0x300000000000;
    void* p2 = h2->Alloc(0x100000);
    ASSERT_FALSE(host.Failed) << "the chosen addresses could not be mapped";
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    const uintptr_t a1 = reinterpret_cast<uintptr_t>(p1), a2 = reinterpret_cast<uintptr_t>(p2);
    ASSERT_EQ(a1 & 0xFFFFFFFFu, a2 & 0xFFFFFFFFu);
    ASSERT_NE(a1, a2);
    for (uintptr_t off : {uintptr_t(0), uintptr_t(0x7FFFF), uintptr_t(0xFFFFF)}) {
        EXPECT_EQ(GMemoryHeap::GetAllocHeap(reinterpret_cast<void*>(a1 + off)), h1);
        EXPECT_EQ(GMemoryHeap::GetAllocHeap(reinterpret_cast<void*>(a2 + off)), h2);
    }
    GMemoryHeap::Free(p1);
    EXPECT_EQ(GHeapGlobalPageTable->GetSegment(a1), nullptr) << "unmapped with its segment";
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(p2), h2);
    GMemoryHeap::Free(p2);
    h1->Release();
    h2->Release();
    GSystem::Destroy();
}
#endif

TEST(HeapPageTable, AddressesPastTheUserSpaceAreRefused)
{
    GHeapPageTable* table = GHeapGlobalPageTable;
    EXPECT_EQ(table, nullptr) << "no memory system is up between tests";
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(reinterpret_cast<void*>(uintptr_t(1) << 50)), nullptr);
}

}  // namespace

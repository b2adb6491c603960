#include "foundation/memory_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/hash.h"
#include "foundation/log.h"

namespace {

uint32_t ReadWord(const unsigned char* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// An arena owned by the test, handed to the manager for its lifetime.
class MemoryManagerTest : public ::testing::Test {
protected:
    static constexpr unsigned int kArenaSize = 1 << 20;
    void SetUp() override
    {
        mArena = static_cast<unsigned char*>(std::malloc(kArenaSize));
        MemoryManager::Initialize(kArenaSize, mArena);
    }
    void TearDown() override
    {
        MemoryManager::Destroy();
        std::free(mArena);
    }
    unsigned char* mArena = nullptr;
};

// Must run before anything configures a table in this process.
TEST(MemoryManagerConfig, DefaultTableWhenNothingIsConfigured)
{
    EXPECT_EQ(MemoryManager::NumSmallBlockPools(), 7u);
    const unsigned int expected[7][2] = {{16, 100000}, {32, 50000}, {64, 60000},  {128, 10000},
                                         {256, 10000}, {512, 1000}, {1024, 20000}};
    for (unsigned int pool = 0; pool < 7; ++pool) {
        unsigned int size = 1, perSlab = 1, live = 1, peak = 1;
        MemoryManager::GetSmallBlockPoolInfo(pool, size, perSlab, live, peak);
        EXPECT_EQ(size, expected[pool][0]);
        EXPECT_EQ(perSlab, expected[pool][1]);
        EXPECT_EQ(live, 0u);
        EXPECT_EQ(peak, 0u);
    }
}

TEST(MemoryManagerConfig, ApplicationTableIsUsedAndFrozenByInitialize)
{
    static const SOAPoolEntry kApp[] = {{16, 150000}, {32, 62500}, {64, 75000}, {128, 30000},
                                        {256, 15000}, {512, 7500}, {1024, 2000}};
    static const SOAPoolEntry kOther[] = {{16, 8}};
    ASSERT_TRUE(MemoryManager::ConfigureSmallBlockPool({7, kApp}));

    std::vector<unsigned char> arena(4096);
    MemoryManager::Initialize(unsigned(arena.size()), arena.data());
    EXPECT_FALSE(MemoryManager::ConfigureSmallBlockPool({1, kOther}));
    EXPECT_EQ(MemoryManager::NumSmallBlockPools(), 7u);
    unsigned int size = 0, perSlab = 0, live = 9, peak = 9;
    MemoryManager::GetSmallBlockPoolInfo(0, size, perSlab, live, peak);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(perSlab, 150000u);
    // Every block of every first slab is free.
    for (unsigned int pool = 0; pool < 7; ++pool) EXPECT_EQ(MemoryManager::CountID(pool, 0), kApp[pool].mBlocksPerSlab);

    // Out of range: outputs untouched, counts zero.
    size = perSlab = live = peak = 77;
    MemoryManager::GetSmallBlockPoolInfo(7, size, perSlab, live, peak);
    EXPECT_EQ(size + perSlab + live + peak, 4 * 77u);
    EXPECT_EQ(MemoryManager::CountID(7, 0), 0u);
    MemoryManager::Destroy();
    EXPECT_FALSE(MemoryManager::IsInitialized());
}

TEST_F(MemoryManagerTest, StartUpState)
{
    ::Heap& heap = MemoryManager::GetHeap(MEM_HEAP_0);
    EXPECT_TRUE(MemoryManager::IsHeapValid(MEM_HEAP_0));
    EXPECT_TRUE(heap.IsUnused());
    EXPECT_EQ(heap.GetFreeBytes(), kArenaSize - 2 * Heap::kGuardSize);
    EXPECT_EQ(ReadWord(mArena), 0xDEADBEEFu);
    EXPECT_EQ(ReadWord(mArena + kArenaSize - 4), 0xDEADBEEFu);
    EXPECT_FALSE(MemoryManager::IsHeapValid(MEM_HEAP_1));  // never given a region
    EXPECT_FALSE(MemoryManager::IsHeapValid(MEM_HEAP_2));

    for (unsigned int id : {0u, 1u, Util::HashI("LUA"), 0xFFFFFFFFu}) {
        unsigned int total = 7, small = 7;
        MemoryManager::GetTotalAllocSize(id, total, small);
        if (id == 0) continue;  // free pool blocks carry ID 0
        EXPECT_EQ(total, 0u) << id;
        EXPECT_EQ(small, 0u) << id;
    }
}

TEST(MemoryHeap, RegionsTooSmallForGuardsAndAHeaderStayEmpty)
{
    alignas(16) unsigned char region[256];
    const unsigned int smallest = 2 * Heap::kGuardSize + sizeof(MemoryBlock) + 1;
    struct Case {
        unsigned int size;
        bool initialised;
    };
    for (Case c : {Case{0, false}, Case{32, false}, Case{smallest - 1, false}, Case{smallest, true}}) {
        Heap heap(0, c.size, region);
        EXPECT_EQ(heap.IsInitialized(), c.initialised) << c.size;
        EXPECT_EQ(heap.IsValid(), c.initialised) << c.size;
    }
}

TEST(MemoryHeap, AllocationsAreAlignedSplitAndMergedAgain)
{
    std::vector<unsigned char> region(64 * 1024);
    Heap heap(2, unsigned(region.size()), region.data());
    const unsigned int usable = heap.GetUsableSize();

    void* a = heap.Allocate(100, 64, ALLOC_TYPE_SMALL_OBJECT_RECORD, "a", nullptr, 7);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
    MemoryBlock* blockA = heap.FindAllocatedBlock(a);
    ASSERT_NE(blockA, nullptr);
    EXPECT_EQ(blockA->HeapNumber(), 2u);
    EXPECT_EQ(blockA->AllocationType(), unsigned(ALLOC_TYPE_SMALL_OBJECT_RECORD));
    EXPECT_TRUE(blockA->InUse());
    EXPECT_EQ(blockA->mRequested, 100u);
    EXPECT_LT(blockA->mSize, 1056u);  // split: the rest stayed free
    EXPECT_EQ(heap.GetFreeBytes(), usable - blockA->mSize);

    void* b = heap.Allocate(200, 8, ALLOC_TYPE_SMALL_OBJECT_RECORD, "b", nullptr, 7);
    void* c = heap.Allocate(300, 8, ALLOC_TYPE_SMALL_OBJECT_RECORD, "c", nullptr, 9);
    ASSERT_TRUE(b && c);
    EXPECT_EQ(heap.GetAllocHashTotal(7), 300u);
    EXPECT_EQ(heap.GetAllocHashTotal(9), 300u);
    EXPECT_TRUE(heap.IsValid());

    // Freed neighbours merge at the next allocation: one of their joint size fits where a was.
    MemoryBlock* blockB = heap.FindAllocatedBlock(b);
    const unsigned int joint = blockA->mSize + blockB->mSize;
    heap.Free(blockB, nullptr);
    heap.Free(blockA, nullptr);
    EXPECT_EQ(heap.FindAllocatedBlock(a), nullptr);
    EXPECT_TRUE(heap.IsValid());
    void* ab = heap.Allocate(joint - 2 * unsigned(sizeof(MemoryBlock)), 8, ALLOC_TYPE_FREE, "ab", nullptr, 1);
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(heap.FindAllocatedBlock(ab), blockA);
    EXPECT_TRUE(heap.IsValid());

    // Too large, and a bad alignment: refused.
    EXPECT_EQ(heap.Allocate(usable, 8, ALLOC_TYPE_FREE, "big", nullptr, 1), nullptr);
    EXPECT_EQ(heap.Allocate(16, 24, ALLOC_TYPE_FREE, "odd", nullptr, 1), nullptr);
    EXPECT_FALSE(heap.IsUnused());
}

// Random allocations and frees against a map of what is live: payloads never
// overlap, stay in the region and keep their alignment, and the heap's books add up.
TEST(MemoryHeap, RandomUseAgreesWithAReferenceMap)
{
    std::vector<unsigned char> region(256 * 1024);
    Heap heap(0, unsigned(region.size()), region.data());
    std::mt19937 rng(99);
    std::map<uintptr_t, std::pair<unsigned int, MemoryBlock*>> live;
    for (int step = 0; step < 4000; ++step) {
        if (live.empty() || rng() % 3 != 0) {
            const unsigned int size = 1 + rng() % 3000;
            const unsigned int alignment = 1u << (rng() % 8);
            void* p = heap.Allocate(size, alignment, ALLOC_TYPE_FREE, "r", nullptr, size);
            if (!p) continue;
            const uintptr_t at = reinterpret_cast<uintptr_t>(p);
            ASSERT_EQ(at % alignment, 0u);
            ASSERT_GE(at, reinterpret_cast<uintptr_t>(region.data()));
            ASSERT_LE(at + size, reinterpret_cast<uintptr_t>(region.data()) + region.size() - Heap::kGuardSize);
            auto next = live.lower_bound(at);
            if (next != live.end()) {
                ASSERT_LE(at + size, next->first);
            }
            if (next != live.begin()) {
                auto prev = std::prev(next);
                ASSERT_LE(prev->first + prev->second.first, at);
            }
            std::memset(p, 0xA5, size);
            live[at] = {size, heap.FindAllocatedBlock(p)};
            ASSERT_NE(live[at].second, nullptr);
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            heap.Free(it->second.second, nullptr);
            live.erase(it);
        }
        if (step % 97 == 0) {
            ASSERT_TRUE(heap.IsValid());
            unsigned int inUse = 0;
            for (auto& [at, entry] : live) inUse += entry.second->mSize;
            ASSERT_EQ(heap.GetFreeBytes(), heap.GetUsableSize() - inUse);
        }
    }
    for (auto& [at, entry] : live) heap.Free(entry.second, nullptr);
    EXPECT_TRUE(heap.IsUnused());
    EXPECT_NE(heap.Allocate(heap.GetUsableSize() - 256, 8, ALLOC_TYPE_FREE, "all", nullptr, 0), nullptr);
}

TEST(MemoryHeap, SortOrdersAnyListByAddress)
{
    std::vector<MemoryBlock> blocks(37);
    std::mt19937 rng(5);
    for (int n : {0, 1, 2, 3, 8, 37}) {
        std::vector<MemoryBlock*> order;
        for (int i = 0; i < n; ++i) order.push_back(&blocks[i]);
        std::shuffle(order.begin(), order.end(), rng);
        for (int i = 0; i < n; ++i) {
            order[i]->mNext = i + 1 < n ? order[i + 1] : nullptr;
            order[i]->mPrev = i > 0 ? order[i - 1] : nullptr;
        }
        MemoryBlock* head = Heap::SortMemoryBlocks(n ? order[0] : nullptr);
        std::sort(order.begin(), order.end());
        int i = 0;
        for (MemoryBlock* b = head; b; b = b->mNext, ++i) {
            ASSERT_LT(i, n);
            EXPECT_EQ(b, order[i]);
            EXPECT_EQ(b->mPrev, i ? order[i - 1] : nullptr);
        }
        EXPECT_EQ(i, n);
    }
}

TEST(MemorySmallBlocks, SlabsGrowTagAndEmptyIntoTheSpare)
{
    SBA pool(32, 4);
    std::vector<void*> blocks;
    for (int i = 0; i < 6; ++i) {
        void* p = pool.Allocate(i < 5 ? 0xABCu : 0x123u);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
        EXPECT_TRUE(pool.Contains(p));
        blocks.push_back(p);
    }
    EXPECT_EQ(pool.CountID(0xABC), 5u);
    EXPECT_EQ(pool.CountID(0x123), 1u);
    EXPECT_EQ(pool.CountID(0), 2u);  // two slabs of four
    EXPECT_TRUE(pool.IsValid());
    std::sort(blocks.begin(), blocks.end());
    EXPECT_EQ(std::unique(blocks.begin(), blocks.end()), blocks.end());

    int x = 0;
    EXPECT_FALSE(pool.Contains(&x));
    pool.Free(&x);  // not ours: ignored
    for (void* p : blocks) pool.Free(p);
    EXPECT_TRUE(pool.IsValid());
    EXPECT_EQ(pool.CountID(0xABC), 0u);
    void* again = pool.Allocate(1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(pool.CountID(1), 1u);
    pool.Free(again);

    // A block that cannot hold the free-list link cannot be pooled.
    SBA tiny(sizeof(void*) / 2, 4);
    EXPECT_EQ(tiny.Allocate(1), nullptr);
}

TEST_F(MemoryManagerTest, HeapAndSizeAnswerOnlyForTheirOwnMemory)
{
    ::Heap& heap = MemoryManager::GetHeap(MEM_HEAP_0);
    void* mine = heap.Allocate(40, 16, ALLOC_TYPE_FREE, "mine", nullptr, 0x51);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(MemoryManager::Heap(mine), MEM_HEAP_0);
    EXPECT_EQ(MemoryManager::Size(mine), 40u);
    unsigned int total = 0, small = 0;
    MemoryManager::GetTotalAllocSize(0x51, total, small);
    EXPECT_EQ(total, 40u);
    EXPECT_EQ(small, 0u);

    // The C heap's pointers (what every entry point hands out), pointers into
    // the arena that are no payload, and null: never read, 3 and 0.
    void* foreign = MemoryManager::Allocate(MEM_HEAP_0, 24, 16, MEM_RANGE_DEFAULT, ALLOC_TYPE_FREE, "f", 1);
    for (void* p : {foreign, static_cast<void*>(mArena), static_cast<void*>(mArena + 8),
                    static_cast<void*>(mArena + 64), static_cast<void*>(static_cast<char*>(mine) + 8),
                    static_cast<void*>(mArena + kArenaSize - 8), static_cast<void*>(nullptr)}) {
        EXPECT_EQ(MemoryManager::Heap(p), MEM_HEAP_SMALL_OBJECTS) << p;
        EXPECT_EQ(MemoryManager::Size(p), 0u) << p;
    }
    MemoryManager::Free(MEM_HEAP_0, foreign);

    heap.Free(heap.FindAllocatedBlock(mine), nullptr);
    EXPECT_EQ(MemoryManager::Size(mine), 0u);
    MemoryManager::Destroy();
    EXPECT_EQ(MemoryManager::Heap(mine), MEM_HEAP_SMALL_OBJECTS);
    EXPECT_EQ(MemoryManager::Size(mine), 0u);
}

TEST_F(MemoryManagerTest, DestroyReportsBlocksStillInUse)
{
    ::Heap& heap = MemoryManager::GetHeap(MEM_HEAP_0);
    ASSERT_NE(heap.Allocate(10, 8, ALLOC_TYPE_FREE, "leak", nullptr, 0), nullptr);
    ::testing::internal::CaptureStderr();
    MemoryManager::Destroy();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "There are still allocations on heap #0. Outputting memory dump.\n");
    EXPECT_FALSE(heap.IsInitialized());
}

class Recorder : public db::Logger {
public:
    void HandleInput(const char* line) override { mLines.emplace_back(line); }
    std::vector<std::string> mLines;
};

TEST(MemoryAllocID, StackIsPerThreadAndRefusesPushesBeyondItsDepth)
{
    MemoryManager::PushAllocID(0xA);
    MemoryManager::PushAllocID(0xB);
    MemoryManager::PopAllocID();
    EXPECT_EQ(MemoryManager::GetAllocID(), 0xAu);
    unsigned int other = 99;
    std::thread([&other] { other = MemoryManager::GetAllocID(); }).join();
    EXPECT_EQ(other, 0u);
    MemoryManager::PopAllocID();
    EXPECT_EQ(MemoryManager::GetAllocID(), 0u);
    MemoryManager::PopAllocID();  // at the bottom: nothing to pop
    EXPECT_EQ(MemoryManager::GetAllocID(), 0u);

    db::LogSystem log;
    db::LogSystem::s_instance = &log;
    auto* recorder = new Recorder;
    log.CreateLog(db::GAME_ID, recorder, false);
    for (unsigned int id = 1; id <= 31; ++id) MemoryManager::PushAllocID(id);
    EXPECT_TRUE(recorder->mLines.empty());
    MemoryManager::PushAllocID(32);  // refused, counted
    MemoryManager::PushAllocID(33);
    EXPECT_EQ(recorder->mLines.size(), 2u);
    EXPECT_NE(recorder->mLines[0].find("Memory Alloc ID stack is about to overflow. Asserting."), std::string::npos);
    EXPECT_EQ(MemoryManager::GetAllocID(), 31u);
    MemoryManager::PopAllocID();
    MemoryManager::PopAllocID();
    EXPECT_EQ(MemoryManager::GetAllocID(), 31u);  // the refused pushes are popped first
    MemoryManager::PopAllocID();
    EXPECT_EQ(MemoryManager::GetAllocID(), 30u);
    for (int i = 0; i < 30; ++i) MemoryManager::PopAllocID();
    EXPECT_EQ(MemoryManager::GetAllocID(), 0u);
    db::LogSystem::s_instance = nullptr;
}

struct Probe {
    int mValue = 42;
};

// Every entry point hands out usable memory that the matching release takes back.
TEST(MemoryEntryPoints, EveryAllocationPathIsServed)
{
    const char* d = "desc";
    std::vector<std::function<Probe*()>> singles = {
        [] { return new (MEM_HEAP_1) Probe; },
        [] { return new (16u) Probe; },
        [d] { return new (16u, d) Probe; },
        [] { return new (MEM_HEAP_0, 16u) Probe; },
        [d] { return new (MEM_HEAP_0, 16u, d) Probe; },
        [] { return new (MEM_HEAP_2, ALLOC_TYPE_FREE) Probe; },
        [d] { return new (MEM_HEAP_2, ALLOC_TYPE_FREE, d) Probe; },
        [] { return new (MEM_HEAP_0, 8u, ALLOC_TYPE_FREE) Probe; },
        [d] { return new (MEM_HEAP_0, 8u, ALLOC_TYPE_FREE, d, 1u) Probe; },
        [] { return new (ALLOC_TYPE_SMALL_OBJECT_RECORD) Probe; },
        [] { return new (std::nothrow) Probe; },
    };
    for (size_t i = 0; i < singles.size(); ++i) {
        Probe* p = singles[i]();
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(p->mValue, 42) << i;
        delete p;
    }

    std::vector<std::function<Probe*()>> arrays = {
        [d] { return new (MEM_HEAP_0, d) Probe[3]; },
        [] { return new (16u) Probe[3]; },
        [d] { return new (16u, d) Probe[3]; },
        [] { return new (MEM_HEAP_0, 16u) Probe[3]; },
        [d] { return new (MEM_HEAP_0, 16u, d) Probe[3]; },
        [] { return new (MEM_HEAP_1, ALLOC_TYPE_FREE) Probe[3]; },
        [d] { return new (MEM_HEAP_1, ALLOC_TYPE_FREE, d) Probe[3]; },
        [] { return new (MEM_HEAP_0, 8u, ALLOC_TYPE_FREE) Probe[3]; },
        [d] { return new (MEM_HEAP_0, 8u, ALLOC_TYPE_FREE, d) Probe[3]; },
        [d] { return new (MEM_HEAP_0, 8u, ALLOC_TYPE_FREE, d, 1u) Probe[3]; },
        [] { return new (std::nothrow) Probe[3]; },
    };
    for (size_t i = 0; i < arrays.size(); ++i) {
        Probe* p = arrays[i]();
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(p[2].mValue, 42) << i;
        delete[] p;
    }

    // The tagged releases, called directly.
    std::vector<std::function<void(void*)>> releases = {
        [d](void* p) { operator delete(p, d); },
        [d](void* p) { operator delete(p, 16u, d); },
        [](void* p) { operator delete(p, MEM_HEAP_0, ALLOC_TYPE_FREE); },
        [d](void* p) { operator delete(p, MEM_HEAP_0, ALLOC_TYPE_FREE, d); },
        [](void* p) { operator delete(p, ALLOC_TYPE_FREE); },
        [d](void* p) { operator delete(p, MEM_HEAP_0, 8u, ALLOC_TYPE_FREE, d, 1u); },
    };
    for (auto& release : releases) release(operator new(24, MEM_HEAP_0));
    operator delete[](operator new[](24, MEM_HEAP_0, d), MEM_HEAP_0, 8u, ALLOC_TYPE_FREE, d, 1u);

    void* m = MemoryManager::Allocate(MEM_HEAP_2, 64, 16, MEM_RANGE_DEFAULT, ALLOC_TYPE_FREE, d, 0);
    ASSERT_NE(m, nullptr);
    std::memset(m, 0, 64);
    MemoryManager::Free(MEM_HEAP_2, m);

    void* lua = CustomCAlloc(nullptr, 100);
    ASSERT_NE(lua, nullptr);
    std::memset(lua, 1, 100);
    EXPECT_EQ(MemoryManager::GetAllocID(), 0u);  // the hook's ID is gone after the call
    CustomCFree(lua);
}

}  // namespace

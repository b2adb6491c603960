#include <algorithm>
#include <cstring>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/data_allocator.h"

namespace {

// A heap that can be told to refuse, standing between the allocator and a real heap.
class DataAllocatorTest : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Heap = Global->CreateHeap("MovieData \"t\"", Desc(GMemoryHeap::HeapFlag_FixedGranularity, 16, 8192, 0));
        ASSERT_NE(Heap, nullptr);
    }
    void TearDown() override
    {
        Heap->Release();
        GameHeapTest::TearDown();
    }
    GMemoryHeap* Heap = nullptr;
};

constexpr unsigned PageBytes = GMvDataAllocator::PageBytes;
constexpr unsigned Half = GMvDataAllocator::IndividualThreshold;

}  // namespace

TEST_F(DataAllocatorTest, PageArithmetic)
{
    // A pointer-size link at the start of each 8184-byte page; the rest is handed out.
    EXPECT_EQ(PageBytes, 8184u - sizeof(void*));
    EXPECT_EQ(Half * 2, PageBytes);
    EXPECT_EQ(PageBytes % 8, 0u);
}

TEST_F(DataAllocatorTest, BumpsWithinAPageAndAlignsToEight)
{
    GMvDataAllocator a(Heap);
    EXPECT_EQ(a.GetBytesLeft(), 0u);
    uint8_t* first = static_cast<uint8_t*>(a.Alloc(12));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 8, 0u);
    EXPECT_EQ(a.GetBytesLeft(), PageBytes - 16);
    uint8_t* second = static_cast<uint8_t*>(a.Alloc(8));
    EXPECT_EQ(second, first + 16);
    // Exactly the bytes left come from this page, leaving none.
    uint8_t* rest = static_cast<uint8_t*>(a.Alloc(a.GetBytesLeft()));
    EXPECT_EQ(rest, second + 8);
    EXPECT_EQ(a.GetBytesLeft(), 0u);
}

TEST_F(DataAllocatorTest, LargeRequestsGoApartAndLeaveThePage)
{
    GMvDataAllocator a(Heap);
    a.Alloc(Half);
    a.Alloc(Half - 104);
    ASSERT_EQ(a.GetBytesLeft(), 104u);
    // Half a page no longer fits: a new page, the old tail abandoned.
    void* p = a.Alloc(Half);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(a.GetBytesLeft(), PageBytes - Half);
    // A request above half a page is a block of its own: the page is untouched.
    void* apart = a.Alloc(Half + 1);
    ASSERT_NE(apart, nullptr);
    EXPECT_EQ(a.GetBytesLeft(), PageBytes - Half);
    // Two half-page requests fill a page exactly.
    a.Alloc(Half);
    EXPECT_EQ(a.GetBytesLeft(), 0u);
    EXPECT_NE(a.AllocIndividual(100000), nullptr);
    EXPECT_EQ(a.Alloc(0xFFFFFFF0u), nullptr);  // rounding would wrap: refused
}

TEST_F(DataAllocatorTest, HandsOutDisjointMemoryAndFreesEverything)
{
    const uint64_t before = Heap->GetUsedSpace();
    {
        GMvDataAllocator a(Heap);
        struct Block {
            uint8_t* p;
            unsigned n;
        };
        std::vector<Block> blocks;
        uint32_t seed = 12345;
        for (int i = 0; i < 3000; ++i) {
            seed = seed * 1103515245u + 12345u;
            const unsigned n = (seed >> 16) % (i % 50 == 0 ? 9000 : 300) + 1;
            uint8_t* p = static_cast<uint8_t*>(a.Alloc(n));
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
            std::memset(p, i & 0xFF, n);
            blocks.push_back({p, n});
        }
        // Nothing overlaps and nothing was overwritten.
        std::vector<Block> sorted = blocks;
        std::sort(sorted.begin(), sorted.end(), [](const Block& x, const Block& y) { return x.p < y.p; });
        for (size_t i = 1; i < sorted.size(); ++i) ASSERT_LE(sorted[i - 1].p + sorted[i - 1].n, sorted[i].p);
        for (size_t i = 0; i < blocks.size(); ++i)
            for (unsigned k = 0; k < blocks[i].n; ++k) ASSERT_EQ(blocks[i].p[k], uint8_t(i & 0xFF));
        EXPECT_GT(Heap->GetUsedSpace(), before);
    }
    EXPECT_EQ(Heap->GetUsedSpace(), before);
}

TEST_F(DataAllocatorTest, FailedPageLeavesTheOldPageUsable)
{
    GMemoryHeap* tight = Global->CreateHeap("tight", Desc(GMemoryHeap::HeapFlag_FixedGranularity, 16, 8192, 0,
                                                          0xFFFFFFFFu, 8192 * 2));
    ASSERT_NE(tight, nullptr);
    struct Refuse : GMemoryHeap::LimitHandler {
        bool OnExceedLimit(GMemoryHeap*, unsigned) override { return false; }
        void OnFreeSegment(GMemoryHeap*, unsigned) override {}
    } refuse;
    tight->SetLimitHandler(&refuse);
    {
        GMvDataAllocator a(tight);
        ASSERT_NE(a.Alloc(Half), nullptr);
        ASSERT_NE(a.Alloc(Half - 64), nullptr);
        ASSERT_EQ(a.GetBytesLeft(), 64u);
        // Fill the heap up to its limit so that no further page fits.
        std::vector<void*> hog;
        for (int i = 0; i < 64; ++i) {
            void* p = tight->Alloc(1024);
            if (!p) break;
            hog.push_back(p);
        }
        ASSERT_LT(hog.size(), 64u);
        EXPECT_EQ(a.Alloc(Half), nullptr);
        EXPECT_EQ(a.GetBytesLeft(), 64u);
        EXPECT_NE(a.Alloc(64), nullptr);
        EXPECT_EQ(a.AllocIndividual(Half * 3), nullptr);
        for (void* p : hog) GMemoryHeap::Free(p);
    }
    tight->SetLimitHandler(nullptr);
    tight->Release();
}

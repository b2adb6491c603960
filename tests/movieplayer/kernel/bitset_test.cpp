#include "movieplayer/kernel/heap_bitset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

using GHeap::kBitSetMinBlock;

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// A segment header with its bit map, and page-aligned data, owned by the test.
struct TestSegment {
    std::unique_ptr<uint64_t[]> HeaderMem;
    void* Data;
    GHeapSegment* Seg;
    TestSegment(unsigned dataSize, unsigned shift, bool twoBits)
    {
        const unsigned words = twoBits ? GHeapAllocBitSet2::GetBitSetWords(dataSize, shift)
                                       : GHeapAllocBitSet1::GetBitSetWords(dataSize, shift);
        HeaderMem.reset(new uint64_t[(sizeof(GHeapSegment) + words * 4 + 7) / 8]());
        Seg = reinterpret_cast<GHeapSegment*>(HeaderMem.get());
        Data = std::aligned_alloc(4096, (dataSize + 4095) / 4096 * 4096);
        Seg->pData = static_cast<uint8_t*>(Data);
        Seg->DataSize = dataSize;
        Seg->Kind = GHeapSegment::Seg_BitSet;
    }
    ~TestSegment() { std::free(Data); }
    uintptr_t Begin() const { return Addr(Data); }
    uintptr_t End() const { return Addr(Data) + Seg->DataSize; }
};

// Written from the code table, independently of the allocator's decoder.
struct TableDecoded {
    unsigned Size, Align;
};
TableDecoded TableDecode(const uint32_t* map, unsigned g)
{
    auto code = [&](unsigned i) { return (map[i / 16] >> (2 * (i % 16))) & 3u; };
    unsigned n;
    if (code(g) == 1)
        n = 1;
    else if (code(g) == 2)
        n = 2;
    else if (code(g + 1) != 3)
        n = code(g + 1) + 3;
    else if (code(g + 2) != 3)
        n = (code(g + 2) << 4 | code(g + 3) << 2 | code(g + 4)) + 6;
    else
        n = map[(2 * g + 37) / 32];
    unsigned k;
    if (n == 1)
        k = 0;
    else if (n <= 7)
        k = code(g + n - 1) - 1;
    else
        k = ((code(g + n - 3) << 4 | code(g + n - 2) << 2 | code(g + n - 1)) - 1) / 2;
    return {n, k};
}

TEST(HeapBitSet2, EncodingDecodesToSizeAndAlignment)
{
    std::mt19937 rng(7);
    for (unsigned n = 1; n <= 300; ++n) {
        for (unsigned k = 0; k <= 6; ++k) {
            if ((1u << k) > n) continue;  // a block is at least as long as its alignment
            for (unsigned g : {0u, 1u, 5u, 15u, 16u, 17u, 29u}) {
                uint32_t map[64];
                for (uint32_t& w : map) w = rng();
                uint32_t before[64];
                std::memcpy(before, map, sizeof map);
                GHeapAllocBitSet2::Encode(map, g, n, k);
                const TableDecoded t = TableDecode(map, g);
                ASSERT_EQ(t.Size, n) << "g " << g << " k " << k;
                ASSERT_EQ(t.Align, k) << "n " << n << " g " << g;
                ASSERT_EQ(GHeapAllocBitSet2::DecodeSize(map, g), n);
                ASSERT_EQ(GHeapAllocBitSet2::DecodeAlignShift(map, g, n), k);
                ASSERT_NE(GHeapAllocBitSet2::GetCode(map, g), 0u);
                ASSERT_NE(GHeapAllocBitSet2::GetCode(map, g + n - 1), 0u) << "a busy block never ends in code 0";
                // Codes outside the block are untouched.
                for (unsigned i = 0; i < 64 * 16; ++i) {
                    if (i >= g && i < g + n) continue;
                    ASSERT_EQ(GHeapAllocBitSet2::GetCode(map, i), GHeapAllocBitSet2::GetCode(before, i))
                        << "n " << n << " g " << g << " code " << i;
                }
            }
        }
    }
}

// Free blocks as the test sees them: the gaps between the busy blocks it holds.
std::vector<std::pair<uintptr_t, uintptr_t>> Gaps(const std::map<uintptr_t, uintptr_t>& busy, uintptr_t begin,
                                                  uintptr_t end)
{
    std::vector<std::pair<uintptr_t, uintptr_t>> gaps;
    uintptr_t at = begin;
    for (auto& [p, e] : busy) {
        if (p > at) gaps.push_back({at, p});
        at = e;
    }
    if (end > at) gaps.push_back({at, end});
    return gaps;
}

struct BitSetConfig {
    unsigned Shift;
    bool TwoBits;
};

class BitSetBestFit : public ::testing::TestWithParam<BitSetConfig> {};

TEST_P(BitSetBestFit, EveryPullTakesTheSmallestFittingFreeBlock)
{
    const BitSetConfig cfg = GetParam();
    const unsigned granule = 1u << cfg.Shift;
    TestSegment ts(0x40000, cfg.Shift, cfg.TwoBits);
    GHeapAllocBitSet2 a2(cfg.Shift);
    GHeapAllocBitSet1 a1(cfg.Shift);
    if (cfg.TwoBits)
        a2.InitSegment(ts.Seg);
    else
        a1.InitSegment(ts.Seg);
    std::map<uintptr_t, uintptr_t> busy;  // start -> end
    std::map<uintptr_t, unsigned> asked;
    std::mt19937 rng(99 + cfg.Shift);
    for (int op = 0; op < 20000; ++op) {
        if (rng() % 2 || busy.empty()) {
            // Mostly small sizes, so list and tree bins both see traffic.
            const unsigned size = rng() % 4 ? 1 + rng() % (80 * granule) : 1 + rng() % 0x3000;
            const uint64_t want =
                GHeap::RoundUp(std::max<uint64_t>(size, kBitSetMinBlock), granule);
            const auto gaps = Gaps(busy, ts.Begin(), ts.End());
            uint64_t best = 0;
            for (auto& [s, e] : gaps)
                if (e - s >= want && (best == 0 || e - s < best)) best = e - s;
            GHeapSegment* seg = nullptr;
            void* p = cfg.TwoBits ? a2.Alloc(size, &seg) : a1.Alloc(size, &seg);
            if (best == 0) {
                ASSERT_EQ(p, nullptr);
                continue;
            }
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(seg, ts.Seg);
            auto gap = std::find_if(gaps.begin(), gaps.end(), [&](auto& g) { return g.first == Addr(p); });
            ASSERT_NE(gap, gaps.end()) << "a block starts at the start of a free block";
            ASSERT_EQ(gap->second - gap->first, best) << "best fit";
            uint64_t usable = want;
            if (cfg.TwoBits) {
                usable = a2.GetUsableSize(seg, p);
                ASSERT_GE(usable, want);
                ASSERT_LT(usable - want, kBitSetMinBlock);
            } else if (best - want < kBitSetMinBlock) {
                usable = best;
            }
            busy[Addr(p)] = Addr(p) + usable;
            asked[Addr(p)] = size;
            std::memset(p, 0xA5, usable);
        } else {
            auto it = busy.lower_bound(ts.Begin() + rng() % ts.Seg->DataSize);
            if (it == busy.end()) it = busy.begin();
            if (cfg.TwoBits)
                a2.Free(ts.Seg, reinterpret_cast<void*>(it->first));
            else
                a1.Free(ts.Seg, reinterpret_cast<void*>(it->first), asked[it->first]);
            asked.erase(it->first);
            busy.erase(it);
        }
        uint64_t freeBytes = 0;
        for (auto& [s, e] : Gaps(busy, ts.Begin(), ts.End())) freeBytes += e - s;
        ASSERT_EQ(cfg.TwoBits ? a2.GetFreeBytes() : a1.GetFreeBytes(), freeBytes);
    }
    for (auto& [p, e] : busy) {
        if (cfg.TwoBits)
            a2.Free(ts.Seg, reinterpret_cast<void*>(p));
        else
            a1.Free(ts.Seg, reinterpret_cast<void*>(p), asked[p]);
    }
    ASSERT_EQ(cfg.TwoBits ? a2.GetFreeBytes() : a1.GetFreeBytes(), ts.Seg->DataSize) << "one block again";
    if (cfg.TwoBits)
        a2.ReleaseSegment(ts.Seg);
    else
        a1.ReleaseSegment(ts.Seg);
    EXPECT_EQ(cfg.TwoBits ? a2.GetFreeBytes() : a1.GetFreeBytes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Granules, BitSetBestFit,
                         ::testing::Values(BitSetConfig{4, true}, BitSetConfig{6, true}, BitSetConfig{4, false},
                                           BitSetConfig{6, false}),
                         [](const auto& info) {
                             return std::string(info.param.TwoBits ? "TwoBits" : "OneBit") +
                                    std::to_string(1u << info.param.Shift);
                         });

struct FreeBlockCollector : GHeapMemVisitor {
    std::vector<std::pair<uintptr_t, uintptr_t>> Blocks;
    void Visit(const GHeapSegment*, UPInt addr, UPInt size, unsigned) override { Blocks.push_back({addr, size}); }
};

TEST(HeapBitSet2, FreeingTheMiddleThenItsNeighboursLeavesOneBlock)
{
    for (unsigned shift : {4u, 6u}) {
        SCOPED_TRACE(shift);
        TestSegment ts(3 * 1024, shift, true);
        GHeapAllocBitSet2 a(shift);
        a.InitSegment(ts.Seg);
        GHeapSegment* seg;
        void* p[3];
        for (void*& q : p) q = a.Alloc(1024, &seg);
        ASSERT_EQ(a.GetFreeBytes(), 0u);
        a.Free(seg, p[1]);
        a.Free(seg, p[0]);
        FreeBlockCollector c;
        a.VisitMem(&c, 8);
        ASSERT_EQ(c.Blocks.size(), 1u);
        EXPECT_EQ(c.Blocks[0], std::make_pair(Addr(p[0]), uintptr_t(2048)));
        a.Free(seg, p[2]);
        c.Blocks.clear();
        a.VisitMem(&c, 8);
        ASSERT_EQ(c.Blocks.size(), 1u);
        EXPECT_EQ(c.Blocks[0], std::make_pair(ts.Begin(), uintptr_t(3 * 1024)));
    }
}

TEST(HeapBitSet2, SmallRemainderStaysWithTheBlock)
{
    TestSegment ts(4096, 4, true);
    GHeapAllocBitSet2 a(4);
    a.InitSegment(ts.Seg);
    GHeapSegment* seg;
    void* p = a.Alloc(4096 - 16, &seg);  // 16 bytes cannot be a free block
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(a.GetUsableSize(seg, p), 4096u);
    EXPECT_EQ(a.GetFreeBytes(), 0u);
    a.Free(seg, p);
    void* q = a.Alloc(4096 - 32, &seg);
    EXPECT_EQ(a.GetUsableSize(seg, q), 4096u - 32);
    EXPECT_EQ(a.GetFreeBytes(), 32u);
}

TEST(HeapBitSet2, AlignedStartJustBeforeABoundarySkipsToTheNext)
{
    struct Case {
        unsigned Shift, Lead, Align;
        uintptr_t Expected;  // offset of the block from the segment's start
    };
    const Case cases[] = {
        {3, 256 - 8, 256, 512},   // 8 bytes short of the boundary: too small a gap to be free
        {4, 256 - 16, 256, 512},  // 16 bytes likewise on 64-bit
        {4, 256 - 32, 256, 256},  // a 32-byte gap can be a free block
        {4, 256, 256, 256},       // already aligned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Lead);
        TestSegment ts(4096, c.Shift, true);
        GHeapAllocBitSet2 a(c.Shift);
        a.InitSegment(ts.Seg);
        GHeapSegment* seg;
        void* lead = a.Alloc(c.Lead, &seg);
        ASSERT_EQ(a.GetUsableSize(seg, lead), c.Lead);
        void* p = a.Alloc(100, c.Align, &seg);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Addr(p) - ts.Begin(), c.Expected);
        EXPECT_EQ(a.GetAlignShift(seg, p, a.GetUsableSize(seg, p)), 8u);
        a.Free(seg, p);
        a.Free(seg, lead);
        EXPECT_EQ(a.GetFreeBytes(), 4096u);
    }
}

TEST(HeapBitSet2, GrowsInPlaceExactlyWhenTheRightNeighbourIsFreeAndLargeEnough)
{
    struct Case {
        const char* Name;
        unsigned NewSize;
        bool FreeRight;
        bool Grows;
        unsigned Usable;
    };
    // Blocks of 256 bytes: [a][b][c][rest free]; b is resized.
    const Case cases[] = {
        {"right busy", 300, false, false, 256},
        {"right free, enough", 512, true, true, 512},
        {"right free, not enough", 513, true, false, 256},
        {"right free, leaves under a minimum block", 512 - 16, true, true, 512},
        {"shrink", 96, false, true, 96},
        {"shrink below a minimum block of tail", 256 - 16, false, true, 256},
        {"shrink merges with a free right", 64, true, true, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TestSegment ts(4096, 4, true);
        GHeapAllocBitSet2 a(4);
        a.InitSegment(ts.Seg);
        GHeapSegment* seg;
        void* pa = a.Alloc(256, &seg);
        void* pb = a.Alloc(256, &seg);
        void* pc = a.Alloc(256, &seg);
        void* pd = a.Alloc(4096 - 768, &seg);
        ASSERT_NE(pd, nullptr);
        if (c.FreeRight) a.Free(seg, pc);
        unsigned oldSize = 0;
        void* r = a.ReallocInPlace(seg, pb, c.NewSize, &oldSize);
        EXPECT_EQ(oldSize, 256u);
        EXPECT_EQ(r != nullptr, c.Grows);
        EXPECT_EQ(a.GetUsableSize(seg, pb), c.Usable);
        // Whatever happened, the map still frees back to one block.
        a.Free(seg, pa);
        a.Free(seg, pb);
        if (!c.FreeRight) a.Free(seg, pc);
        a.Free(seg, pd);
        EXPECT_EQ(a.GetFreeBytes(), 4096u);
    }
}

TEST(HeapBitSet, RecordSizesAreDerivedFromTheLayout)
{
    EXPECT_EQ(kBitSetMinBlock, 32u) << "two links and the segment pointer, then the sizes";
    EXPECT_LE(sizeof(GHeapBitSetBlock), 65u * 16u) << "tree records fit the smallest tree block";
    EXPECT_EQ(sizeof(GHeapSegment) % 8, 0u);
    EXPECT_EQ(GHeapTreeBin::TreeIndex(65), 2u);
    EXPECT_EQ(GHeapTreeBin::TreeIndex(96), 3u);
    EXPECT_EQ(GHeapTreeBin::TreeIndex(0x1FFFFF), 31u);
    EXPECT_EQ(GHeapTreeBin::TreeIndex(0xFFFFFFFFu), 31u);
}

}  // namespace

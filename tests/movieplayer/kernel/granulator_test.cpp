#include "movieplayer/kernel/heap_granulator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "movieplayer/kernel/fake_host.h"
#include "support/soak.h"

namespace {

CountingHost MakeHost(unsigned granularity)
{
    CountingHost host;
    host.HostInfo.MinAlign = 4;
    host.HostInfo.Granularity = granularity;
    return host;
}

uintptr_t GranulatorAddr(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

TEST(HeapGranulator, ProbeMakesOneHostRequestOf8MiB)
{
    CountingHost host = MakeHost(0x800000);
    GHeapGranulator g(&host, 4096, 4096, 4096);
    void* p = g.Alloc(4096, 4096);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(host.Requests.size(), 1u);
    EXPECT_EQ(host.Requests[0].Size, 0x800000u);
    EXPECT_EQ(host.Requests[0].Align, 4096u);
    // The first aligned page of the block holds the descriptors; the piece follows it.
    const uintptr_t block = host.Live.begin()->first;
    EXPECT_EQ(GranulatorAddr(p), (block + 4095) / 4096 * 4096 + 4096);
    EXPECT_EQ(g.GetFootprint(), 0x800000u);
    EXPECT_TRUE(g.Free(p, 4096, 4096));
    EXPECT_TRUE(host.Live.empty());
    EXPECT_EQ(g.GetFootprint(), 0u);
    EXPECT_EQ(host.Errors, 0u);
}

TEST(HeapGranulator, NeighbouringPiecesMergeAndTheBlockGoesBack)
{
    CountingHost host = MakeHost(0x800000);
    GHeapGranulator g(&host, 4096, 4096, 4096);
    void* a = g.Alloc(4096, 4096);
    void* b = g.Alloc(8192, 4096);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GranulatorAddr(b), GranulatorAddr(a) + 4096);
    EXPECT_EQ(host.Requests.size(), 1u);
    g.Free(a, 4096, 4096);
    EXPECT_EQ(host.Live.size(), 1u);
    g.Free(b, 8192, 4096);
    EXPECT_TRUE(host.Live.empty());
    // A fresh allocation makes a new block again, with its own descriptor page.
    void* c = g.Alloc(4096, 4096);
    EXPECT_EQ(host.Requests.size(), 2u);
    g.Free(c, 4096, 4096);
    EXPECT_EQ(host.Errors, 0u);
}

TEST(HeapGranulator, BlockHoldingDescriptorPageStaysWhileItDescribesOthers)
{
    CountingHost host = MakeHost(0x800000);
    GHeapGranulator g(&host, 4096, 4096, 4096);
    void* a = g.Alloc(0x600000, 4096);  // block A, with the descriptor page
    void* b = g.Alloc(0x600000, 4096);  // does not fit A: block B, described in A's page
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(host.Live.size(), 2u);
    EXPECT_EQ(host.Requests[1].Size, 0x800000u);  // no page of its own

    g.Free(a, 0x600000, 4096);
    EXPECT_EQ(host.Live.size(), 2u) << "A is pinned by B's descriptor";
    EXPECT_TRUE(host.Holds(GranulatorAddr(a), 0x600000));

    g.Free(b, 0x600000, 4096);
    EXPECT_TRUE(host.Live.empty()) << "B went, then A with its page";
    EXPECT_EQ(g.GetFootprint(), 0u);

    // The other order: B goes first and A stays while it has a live piece.
    a = g.Alloc(0x600000, 4096);
    b = g.Alloc(0x600000, 4096);
    g.Free(b, 0x600000, 4096);
    EXPECT_EQ(host.Live.size(), 1u);
    g.Free(a, 0x600000, 4096);
    EXPECT_TRUE(host.Live.empty());
    EXPECT_EQ(host.Errors, 0u);
}

TEST(HeapGranulator, HostFailureGivesNullAndKeepsState)
{
    CountingHost host = MakeHost(0x10000);
    GHeapGranulator g(&host, 4096, 4096, 4096);
    void* a = g.Alloc(0x8000, 4096);
    ASSERT_NE(a, nullptr);
    const unsigned footprint = g.GetFootprint();
    host.FailAt = host.Calls + 1;
    EXPECT_EQ(g.Alloc(0x20000, 4096), nullptr);
    EXPECT_EQ(g.GetFootprint(), footprint);
    // The piece, the descriptor page and the page lost to the host's misalignment.
    EXPECT_EQ(g.GetUsedSpace(), 0x8000u + 4096 + 4096);
    host.FailAt = 0;
    void* b = g.Alloc(0x20000, 4096);
    ASSERT_NE(b, nullptr);
    g.Free(a, 0x8000, 4096);
    g.Free(b, 0x20000, 4096);
    EXPECT_TRUE(host.Live.empty());
}

TEST(HeapGranulator, SizesWhoseRoundingPassesTheUnsignedRangeFail)
{
    CountingHost host = MakeHost(0x800000);
    GHeapGranulator g(&host, 4096, 4096, 4096);
    EXPECT_EQ(g.Alloc(0xFFFFFFFFu, 4096), nullptr);
    EXPECT_EQ(g.Alloc(0xFFFFF001u, 16), nullptr);
    EXPECT_EQ(g.Alloc(0x80000001u, 0x80000000u), nullptr);
    EXPECT_EQ(host.Calls, 0u);
    // The host request would pass 2^32 - 1 on the last attempt, which makes room to align.
    EXPECT_EQ(g.Alloc(0xFF800000u, 4096), nullptr);
    EXPECT_TRUE(host.Live.empty());
}

// One host block given to a lite allocator by hand, so each resize code can be set up.
struct LiteFixture {
    GHeapAllocLite Lite{4096};
    GHeapTreeSeg Seg = {};
    void* Memory;
    explicit LiteFixture(unsigned size)
    {
        Memory = std::aligned_alloc(4096, size);
        Seg.Buffer = static_cast<uint8_t*>(Memory);
        Seg.Size = size;
        Lite.InitSegment(&Seg);
    }
    ~LiteFixture() { std::free(Memory); }
    void* Alloc(unsigned size)
    {
        GHeapTreeSeg* s = nullptr;
        return Lite.Alloc(size, 4096, &s);
    }
};

TEST(HeapAllocLite, InPlaceResizeCodes)
{
    struct Case {
        const char* Name;
        unsigned OldSize, NewSize;
        int Code;
        unsigned FreeAfterPages;  // free pieces' pages after the call
    };
    // Layout of 8 pages: [a: 2 pages][b: 1 page][free: 2 pages][c: 1 page][free: 2 pages].
    const Case cases[] = {
        {"equal", 8192, 8000, 0, 4},
        {"shrink short of the end", 8192, 4096, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        LiteFixture f(8 * 4096);
        void* a = f.Alloc(8192);
        void* b = f.Alloc(4096);
        void* gap = f.Alloc(8192);
        void* cc = f.Alloc(4096);
        f.Lite.Free(&f.Seg, gap, 8192, 4096);
        (void)b;
        (void)cc;
        EXPECT_EQ(f.Lite.ReallocInPlace(&f.Seg, a, c.OldSize, c.NewSize, 4096), c.Code);
        EXPECT_EQ(f.Lite.GetFreeUnits(), c.FreeAfterPages);
    }
    {
        SCOPED_TRACE("grow into a long enough free neighbour, then too short, then at the end");
        LiteFixture f(8 * 4096);
        void* a = f.Alloc(4096);
        void* b = f.Alloc(4096);
        void* gap = f.Alloc(8192);
        void* c = f.Alloc(4096);
        f.Lite.Free(&f.Seg, gap, 8192, 4096);  // free pages 2-3, then 5-7 at the end
        EXPECT_EQ(f.Lite.ReallocInPlace(&f.Seg, b, 4096, 12288, 4096), 0);
        EXPECT_EQ(f.Lite.GetFreeUnits(), 3u);
        EXPECT_EQ(f.Lite.ReallocInPlace(&f.Seg, a, 4096, 8192, 4096), 2) << "neighbour busy";
        EXPECT_EQ(f.Lite.ReallocInPlace(&f.Seg, c, 4096, 5 * 4096, 4096), 3) << "free tail too short";
        EXPECT_EQ(f.Lite.ReallocInPlace(&f.Seg, c, 4096, 4 * 4096, 4096), 0) << "free tail just enough";
        EXPECT_EQ(f.Lite.GetFreeUnits(), 0u);
        EXPECT_EQ(f.Lite.ReallocInPlace(&f.Seg, c, 4 * 4096, 5 * 4096, 4096), 3) << "piece ends the buffer";
        EXPECT_EQ(f.Lite.ReallocInPlace(&f.Seg, c, 4 * 4096, 4096, 4096), 1) << "freed tail ends the buffer";
        EXPECT_EQ(f.Lite.GetFreeUnits(), 3u);
    }
}

// Random pieces against a shadow map: aligned, inside a host block, never overlapping.
struct SoakConfig {
    const char* Name;
    unsigned HostGranularity;
    bool HostRealloc;
};

class GranulatorSoak : public ::testing::TestWithParam<SoakConfig> {};

TEST_P(GranulatorSoak, RandomTraceAgainstShadowMap)
{
    const SoakConfig cfg = GetParam();
    CountingHost host = MakeHost(cfg.HostGranularity);
    host.HostInfo.HasRealloc = cfg.HostRealloc;
    GHeapGranulator g(&host, 4096, 4096, 4096);
    struct Piece {
        unsigned Size, Align;
        uint64_t Tag;
    };
    std::map<uintptr_t, Piece> live;
    std::mt19937_64 rng(0x5eed + cfg.HostGranularity);
    auto pieceBytes = [](const Piece& p) { return GHeap::RoundUp(std::max(p.Size, 4096u), std::max(p.Align, 4096u)); };
    auto stamp = [](uintptr_t p, uint64_t bytes, uint64_t tag) {
        std::memcpy(reinterpret_cast<void*>(p), &tag, 8);
        std::memcpy(reinterpret_cast<void*>(p + bytes - 8), &tag, 8);
    };
    auto checkStamp = [](uintptr_t p, uint64_t bytes, uint64_t tag) {
        uint64_t head, tail;
        std::memcpy(&head, reinterpret_cast<void*>(p), 8);
        std::memcpy(&tail, reinterpret_cast<void*>(p + bytes - 8), 8);
        return head == tag && tail == tag;
    };
    auto checkPlacement = [&](uintptr_t p, const Piece& piece) {
        const uint64_t bytes = pieceBytes(piece);
        ASSERT_EQ(p % std::max(piece.Align, 4096u), 0u);
        ASSERT_TRUE(host.Holds(p, bytes));
        auto next = live.upper_bound(p);
        if (next != live.end()) {
            ASSERT_LE(p + bytes, next->first);
        }
        auto self = live.find(p);
        if (self != live.begin()) {
            auto prev = std::prev(self);
            ASSERT_LE(prev->first + pieceBytes(prev->second), p);
        }
    };
    uint64_t tag = 1;
    // A few hundred pieces are live after some 600 steps; the trace then
    // cycles blocks through filling, emptying and going back many times.
    const int steps = test_support::SoakSteps(20000);
    for (int op = 0; op < steps; ++op) {
        const unsigned r = rng() % 100;
        // Keep a few hundred pieces alive so blocks fill, empty and go back.
        const unsigned allocShare = live.size() < 300 ? 60 : 40;
        auto pick = [&]() {
            const uintptr_t lo = live.begin()->first, hi = live.rbegin()->first;
            auto it = live.lower_bound(lo + rng() % (hi - lo + 1));
            return it == live.end() ? live.begin() : it;
        };
        if (r < allocShare || live.empty()) {
            unsigned size = 1 + rng() % (rng() % 8 == 0 ? 0x100000 : 0x6000);
            unsigned align = 1u << (rng() % 17);
            void* p = g.Alloc(size, align);
            ASSERT_NE(p, nullptr);
            Piece piece{size, align, tag++};
            ASSERT_TRUE(live.emplace(GranulatorAddr(p), piece).second);
            checkPlacement(GranulatorAddr(p), piece);
            stamp(GranulatorAddr(p), pieceBytes(piece), piece.Tag);
        } else if (r < allocShare + 30) {
            auto it = pick();
            ASSERT_TRUE(checkStamp(it->first, pieceBytes(it->second), it->second.Tag));
            ASSERT_TRUE(g.Free(reinterpret_cast<void*>(it->first), it->second.Size, it->second.Align));
            live.erase(it);
        } else {
            auto it = pick();
            Piece piece = it->second;
            const unsigned newSize = 1 + rng() % 0x20000;
            if (g.ReallocInPlace(reinterpret_cast<void*>(it->first), piece.Size, newSize, piece.Align)) {
                const uint64_t oldBytes = pieceBytes(piece);
                it->second.Size = newSize;
                checkPlacement(it->first, it->second);
                const uint64_t newBytes = pieceBytes(it->second);
                if (newBytes != oldBytes) stamp(it->first, newBytes, piece.Tag);
            }
        }
        if (op % 1000 == 0) {
            ASSERT_EQ(g.GetFootprint(), host.OutstandingBytes());
            uint64_t used = 0;
            for (auto& [p, piece] : live) used += pieceBytes(piece);
            ASSERT_GE(g.GetUsedSpace(), used);
        }
    }
    for (auto& [p, piece] : live) {
        ASSERT_TRUE(checkStamp(p, pieceBytes(piece), piece.Tag));
        g.Free(reinterpret_cast<void*>(p), piece.Size, piece.Align);
    }
    // Every block went back, descriptor pages included.
    EXPECT_TRUE(host.Live.empty());
    EXPECT_EQ(g.GetFootprint(), 0u);
    EXPECT_EQ(g.GetUsedSpace(), 0u);
    EXPECT_EQ(host.Errors, 0u);
}

INSTANTIATE_TEST_SUITE_P(Hosts, GranulatorSoak,
                         ::testing::Values(SoakConfig{"8 MiB host", 0x800000, false},
                                           SoakConfig{"64 KiB host", 0x10000, false},
                                           SoakConfig{"64 KiB host with resize", 0x10000, true}),
                         [](const auto& info) { return std::to_string(info.index); });

// Sizes that only hold for 32-bit pointers are derived from the records.
TEST(HeapGranulator, RecordSizesAreDerivedFromTheLayout)
{
    EXPECT_EQ(sizeof(GHeapTreeSeg), 56u);
    EXPECT_EQ(GHeapGranulator::kPageHeaderSize, 24u);
    CountingHost host = MakeHost(0);
    GHeapGranulator g(&host, 4096, 4096, 4096);
    EXPECT_EQ(g.GetNodesPerPage(), (4096u - 24u) / 56u);
    GHeapGranulator starter(&host, 256, 0x4000, 4096);
    EXPECT_EQ(starter.GetMinSize(), 256u);
    EXPECT_GE(starter.GetMinSize(), sizeof(GHeapDualTNode));
    EXPECT_EQ(starter.GetGranularity(), 0x4000u);
    GHeapGranulator tiny(&host, 16, 4096, 4096);
    EXPECT_EQ(tiny.GetMinSize(), 128u) << "a free piece must hold its tree record";
}

}  // namespace

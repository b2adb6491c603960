#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"

namespace {

TEST_F(GameHeapTest, InitAsTheGameDoes)
{
    const GHeapAllocEngine* e = Global->GetEngine();
    EXPECT_EQ(e->GetMinAlignShift(), 4u);
    EXPECT_EQ(e->GetGranularity(), 0x4000u);
    EXPECT_EQ(e->GetReserve(), 0x4000u);
    EXPECT_EQ(e->GetThreshold(), 0x40000u);
    EXPECT_EQ(e->GetSysGranularity(), 4096u);
    EXPECT_EQ(Global->GetFootprint(), 0x4000u) << "the reserve";
    EXPECT_EQ(Global->GetUsedSpace(), 0u);
    EXPECT_STREQ(Global->GetName(), "Global");
    EXPECT_EQ(Global->GetId(), 1u);

    std::vector<void*> blocks;
    for (unsigned size : {1u, 100u, 5000u, 0x3FFFFu, 0x40000u, 0x500000u, 0x900000u}) blocks.push_back(Global->Alloc(size));
    GMemoryHeap* child = Global->CreateHeap("child", Desc(GMemoryHeap::HeapFlag_TinyBlocks, 16, 0x1000, 0x1000));
    blocks.push_back(child->Alloc(64));
    for (auto& r : Host.Requests) EXPECT_EQ(r.Size % 0x800000, 0u) << r.Size;
    for (void* p : blocks) GMemoryHeap::Free(p);
    child->Release();
    EXPECT_EQ(Global->GetUsedSpace(), 0u);

    // Recorded before shutting down: where the root's own pieces are.
    struct RootPieces : GHeapSegVisitor {
        std::vector<std::pair<UPInt, UPInt>> Ranges;
        void Visit(unsigned cat, const GMemoryHeap*, UPInt addr, UPInt size) override
        {
            if (cat == 2 || cat == 3) Ranges.push_back({addr, size});
        }
    } root;
    GMemoryHeap::VisitRootSegments(&root);
    GSystem::Destroy();
    for (auto& [block, b] : Host.Live) {
        bool holdsRootPiece = false;
        for (auto& [addr, size] : root.Ranges) holdsRootPiece |= addr < block + b.Size && addr + size > block;
        EXPECT_TRUE(holdsRootPiece) << "host block " << block << " kept";
    }
    EXPECT_EQ(Host.Errors, 0u);
}

TEST_F(GameHeapTest, GlobalHeapEndsAtItsReserveAfterAllocFreePairs)
{
    std::mt19937 rng(2024);
    for (int i = 0; i < 10000; ++i) {
        const unsigned size = 1 + rng() % 300000;
        void* p = Global->Alloc(size);
        ASSERT_NE(p, nullptr);
        ASSERT_GE(GMemoryHeap::GetUsableSize(p), size);
        GMemoryHeap::Free(p);
    }
    EXPECT_EQ(Global->GetUsedSpace(), 0u);
    EXPECT_EQ(Global->GetFootprint(), 0x4000u);
    for (auto& r : Host.Requests) EXPECT_EQ(r.Size % 0x800000, 0u);
}

struct PathCase {
    const char* Name;
    unsigned Flags;
    unsigned Size, Align;
    unsigned Kind;
    unsigned Usable;
};

TEST_F(GameHeapTest, AllocationPaths)
{
    const unsigned tiny = GMemoryHeap::HeapFlag_TinyBlocks;
    const PathCase cases[] = {
        {"Alloc(0) is one granule", tiny, 0, 0, 0, 16},
        {"128 bytes: tiny class 7", tiny, 128, 0, 7, 128},
        {"129 bytes: bit-set", tiny, 129, 0, GHeapSegment::Seg_BitSet, 144},
        {"(48, 64): class 3, 64-aligned", tiny, 48, 64, 3, 64},
        {"(16, 32): class 1", tiny, 16, 32, 1, 32},
        {"threshold - 1: bit-set", 0, 0x40000 - 1, 0, GHeapSegment::Seg_BitSet, 0x40000},
        {"threshold: own segment", 0, 0x40000, 0, GHeapSegment::Seg_Large, 0x40000},
        {"5 MiB: own segment rounded to pages", 0, 5 * 1024 * 1024 + 1, 0, GHeapSegment::Seg_Large,
         5 * 1024 * 1024 + 4096},
        {"aligned large", 0, 0x50000, 0x10000, GHeapSegment::Seg_Large, 0x50000},
        {"no tiny blocks: 16 bytes from the bit-set", 0, 16, 0, GHeapSegment::Seg_BitSet, 32},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.Name);
        GMemoryHeap* h = Global->CreateHeap("paths", Desc(c.Flags, 16, 0x4000, 0x4000, 0x40000));
        ASSERT_NE(h, nullptr);
        void* p = c.Align ? h->Alloc(c.Size, c.Align) : h->Alloc(c.Size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(SegmentOf(p)->Kind, c.Kind);
        EXPECT_EQ(GMemoryHeap::GetUsableSize(p), c.Usable);
        if (c.Align) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.Align, 0u);
        }
        EXPECT_EQ(GMemoryHeap::GetAllocHeap(p), h);
        GHeapOtherStats stats;
        h->GetHeapOtherStats(&stats);
        EXPECT_EQ(stats.SysDirectSpace, c.Kind == GHeapSegment::Seg_Large ? c.Usable : 0u);
        GMemoryHeap::Free(p);
        h->GetHeapOtherStats(&stats);
        EXPECT_EQ(stats.SysDirectSpace, 0u) << "a freed large block leaves the count";
        EXPECT_EQ(h->GetUsedSpace(), 0u);
        EXPECT_EQ(h->GetFootprint(), 0x4000u) << "the reserve is kept";
        h->Release();
    }
}

TEST_F(GameHeapTest, SegmentAcrossAMiBBoundaryIsFoundFromBothSides)
{
    void* p = Global->Alloc(0x300000);
    ASSERT_NE(p, nullptr);
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t boundary = ((start >> 20) + 1) << 20;
    ASSERT_LT(boundary, start + 0x300000);
    for (uintptr_t a : {start, boundary - 1, boundary, boundary + 4096, start + 0x300000 - 1})
        EXPECT_EQ(GMemoryHeap::GetAllocHeap(reinterpret_cast<void*>(a)), Global) << a - start;
    GMemoryHeap::Free(p);
}

class CountingLimit : public GMemoryHeap::LimitHandler {
public:
    bool Answer = false;
    unsigned Asked = 0, Freed = 0;
    unsigned LastOver = 0;
    bool OnExceedLimit(GMemoryHeap*, unsigned over) override
    {
        ++Asked;
        LastOver = over;
        return Answer;
    }
    void OnFreeSegment(GMemoryHeap*, unsigned size) override { Freed += size; }
};

TEST_F(GameHeapTest, LimitsWithAndWithoutHandler)
{
    GMemoryHeap* h = Global->CreateHeap("limited", Desc(0, 16, 0x4000, 0, 0xFFFFFFFFu, 0x100000));
    std::vector<void*> blocks;
    for (int i = 0; i < 40; ++i) blocks.push_back(h->Alloc(0x8000));
    for (void* p : blocks) ASSERT_NE(p, nullptr);
    EXPECT_GT(h->GetFootprint(), 0x100000u) << "no handler: not enforced";
    for (void* p : blocks) GMemoryHeap::Free(p);
    blocks.clear();
    h->Release();

    CountingLimit handler;
    h = Global->CreateHeap("limited", Desc(0, 16, 0x4000, 0, 0xFFFFFFFFu, 0x100000));
    h->SetLimitHandler(&handler);
    void* p = nullptr;
    while ((p = h->Alloc(0x8000)) != nullptr) blocks.push_back(p);
    EXPECT_EQ(handler.Asked, 1u);
    EXPECT_LE(h->GetFootprint(), 0x100000u);
    EXPECT_GT(h->GetFootprint() + 0x10000u, 0x100000u);
    // A handler that raises the limit lets the next request through.
    handler.Answer = true;
    struct Raiser : CountingLimit {
        bool OnExceedLimit(GMemoryHeap* heap, unsigned over) override
        {
            heap->SetLimit(heap->GetLimit() + over);
            return true;
        }
    } raiser;
    h->SetLimitHandler(&raiser);
    p = h->Alloc(0x8000);
    EXPECT_NE(p, nullptr);
    blocks.push_back(p);
    for (void* b : blocks) GMemoryHeap::Free(b);
    h->SetLimitHandler(&handler);
    const unsigned before = handler.Freed;
    void* q = h->Alloc(0x80000);
    GMemoryHeap::Free(q);
    EXPECT_GT(handler.Freed, before) << "told of the returned segment";
    h->Release();
}

// Tiny segments grow with use, but not past what the limit leaves: the last
// pages under it still give blocks.
TEST_F(GameHeapTest, TinySegmentsStopGrowingAtTheLimit)
{
    CountingLimit handler;
    GMemoryHeap* h = Global->CreateHeap("limited", Desc(GMemoryHeap::HeapFlag_TinyBlocks, 16, 0x10000, 0, 0xFFFFFFFFu, 0x8000));
    h->SetLimitHandler(&handler);
    std::vector<void*> blocks;
    for (unsigned i = 0; i < 0x8000u / 64; ++i) {
        blocks.push_back(h->Alloc(64));
        ASSERT_NE(blocks.back(), nullptr) << i;
    }
    EXPECT_EQ(h->GetFootprint(), 0x8000u);
    EXPECT_EQ(handler.Asked, 0u) << "a segment that would not fit is not asked for";
    EXPECT_EQ(h->Alloc(64), nullptr);
    EXPECT_GT(handler.Asked, 0u);
    for (void* p : blocks) GMemoryHeap::Free(p);
    EXPECT_EQ(h->GetUsedSpace(), 0u);
    h->Release();
}

TEST_F(GameHeapTest, SetLimitRules)
{
    GMemoryHeap* h = Global->CreateHeap("limits", Desc(GMemoryHeap::HeapFlag_FixedGranularity, 16, 0x4000, 0));
    void* p = h->Alloc(0x9000);
    const unsigned footprint = h->GetFootprint();
    ASSERT_GT(footprint, 0u);
    h->SetLimit(100);
    EXPECT_EQ(h->GetLimit(), 0x4000u) << "from no limit: stored rounded, even below the footprint";
    h->SetLimit(0x20000);
    h->SetLimit(0);
    EXPECT_EQ(h->GetLimit(), (footprint + 0x3FFF) / 0x4000 * 0x4000) << "not below the footprint";
    GMemoryHeap::Free(p);
    h->Release();
}

TEST_F(GameHeapTest, HeapTreeLifetimes)
{
    GMemoryHeap* parent = Global->CreateHeap("parent", Desc(0, 16, 0x1000, 0x1000));
    GMemoryHeap* child = parent->CreateHeap("child", Desc(0, 16, 0x1000, 0x1000));
    EXPECT_EQ(parent->GetRefCount(), 2u);
    parent->Release();  // the owner lets go; the child keeps it alive
    EXPECT_EQ(parent->GetRefCount(), 1u);
    void* p = parent->Alloc(100);
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(p), parent);
    GMemoryHeap::Free(p);

    // The child owns itself through its main object.
    void* object = child->Alloc(256);
    child->ReleaseOnFree(object);
    const unsigned globalRefs = Global->GetRefCount();
    GMemoryHeap::Free(nullptr);
    GMemoryHeap::Free(object);  // destroys the child, then the parent
    EXPECT_EQ(Global->GetRefCount(), globalRefs - 1);
    struct Count : GMemoryHeap::HeapVisitor {
        int N = 0;
        void Visit(GMemoryHeap*, GMemoryHeap*) override { ++N; }
    } count;
    Global->VisitChildHeaps(&count);
    EXPECT_EQ(count.N, 0);

    EXPECT_EQ(GMemoryHeap::CreateRootHeap(GameDesc()), nullptr);
    EXPECT_EQ(GMemory::pGlobalHeap, Global);
}

TEST_F(GameHeapTest, DebugHeapsStayOutOfTotals)
{
    GMemoryHeap* debug = Global->CreateHeap("debug", Desc(GMemoryHeap::HeapFlag_DebugHeap, 16, 0x1000, 0x1000));
    GMemoryHeap* inner = debug->CreateHeap("inner", Desc(0, 16, 0x1000, 0x2000));
    void* p = debug->Alloc(5000);
    EXPECT_EQ(debug->GetTotalFootprint(), inner->GetFootprint());
    EXPECT_EQ(Global->GetTotalFootprint(), Global->GetFootprint() + inner->GetFootprint());
    GMemoryHeap::RootStats stats;
    GMemoryHeap::GetRootStats(&stats);
    EXPECT_EQ(stats.UserDebugFootprint, debug->GetFootprint());
    EXPECT_EQ(stats.UserDebugUsedSpace, debug->GetUsedSpace());
    EXPECT_GT(stats.BookkeepingUsedSpace, 0u);
    EXPECT_GT(stats.PageMapUsedSpace, 0u);
    GMemoryHeap::Free(p);
    inner->Release();
    debug->Release();
}

TEST_F(GameHeapTest, HostFailureLeavesNoTrace)
{
    // A heap whose reserve cannot be had is not created.
    Host.FailAt = Host.Calls + 1;
    const unsigned refs = Global->GetRefCount();
    EXPECT_EQ(Global->CreateHeap("big", Desc(0, 16, 0x1000000, 0x1000000)), nullptr);
    EXPECT_EQ(Global->GetRefCount(), refs);
    Host.FailAt = 0;

    GMemoryHeap* wide = Global->CreateHeap("wide", Desc(0, 16, 0x800000, 0));
    const unsigned footprint = Global->GetFootprint();
    const size_t live = Host.Live.size();
    const uint64_t outstanding = Host.OutstandingBytes();
    GMemoryHeap::RootStats before, after;
    GMemoryHeap::GetRootStats(&before);
    // Each request needs a new host block, and the host fails it.
    Host.FailAt = Host.Calls + 1;
    EXPECT_EQ(Global->Alloc(0x900000), nullptr) << "large";
    Host.FailAt = Host.Calls + 1;
    EXPECT_EQ(Global->Alloc(0x1100000, 0x10000), nullptr) << "large, aligned";
    Host.FailAt = Host.Calls + 1;
    EXPECT_EQ(wide->Alloc(100), nullptr) << "a new bit-set segment";
    Host.FailAt = 0;
    EXPECT_EQ(Global->GetFootprint(), footprint);
    EXPECT_EQ(Global->GetUsedSpace(), 0u);
    EXPECT_EQ(wide->GetFootprint(), 0u);
    EXPECT_EQ(Host.Live.size(), live);
    EXPECT_EQ(Host.OutstandingBytes(), outstanding);
    GMemoryHeap::GetRootStats(&after);
    EXPECT_EQ(after.SysMemUsedSpace, before.SysMemUsedSpace);
    EXPECT_EQ(after.BookkeepingUsedSpace, before.BookkeepingUsedSpace);
    void* p = wide->Alloc(100);
    EXPECT_NE(p, nullptr) << "works again once the host does";
    GMemoryHeap::Free(p);
    wide->Release();
}

TEST_F(GameHeapTest, ReallocKeepsContentsAndHeap)
{
    GMemoryHeap* h = Global->CreateHeap("realloc", Desc(GMemoryHeap::HeapFlag_TinyBlocks, 16, 0x4000, 0, 0x40000));
    void* p = h->Alloc(24);
    std::memset(p, 0x3C, 24);
    for (unsigned size : {100u, 1000u, 0x50000u, 0x90000u, 0x30000u, 40u}) {
        void* q = GMemoryHeap::Realloc(p, size);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(GMemoryHeap::GetAllocHeap(q), h);
        EXPECT_GE(GMemoryHeap::GetUsableSize(q), size);
        for (unsigned i = 0; i < 24; ++i) ASSERT_EQ(static_cast<uint8_t*>(q)[i], 0x3C);
        p = q;
    }
    GMemoryHeap::Free(p);
    EXPECT_EQ(h->GetUsedSpace(), 0u);
    h->Release();
}

TEST_F(GameHeapTest, SizesWhoseRoundingPassesTheUnsignedRangeFail)
{
    EXPECT_EQ(Global->Alloc(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(Global->Alloc(0xFFFFFFF9u, 16), nullptr);
    EXPECT_EQ(Global->Alloc(0x80000001u, 0x80000000u), nullptr);
    void* p = Global->Alloc(100);
    EXPECT_EQ(GMemoryHeap::Realloc(p, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(GMemoryHeap::GetUsableSize(p), 112u);
    GMemoryHeap::Free(p);
}

TEST_F(GameHeapTest, SmallMinAlignStillHoldsTinyLinks)
{
    GMemoryHeap* h = Global->CreateHeap("small", Desc(GMemoryHeap::HeapFlag_TinyBlocks, 4, 0x1000, 0));
    void* p = h->Alloc(1);
    void* q = h->Alloc(1);
    EXPECT_EQ(GMemoryHeap::GetUsableSize(p), 16u);
    EXPECT_GE(reinterpret_cast<uintptr_t>(q) - reinterpret_cast<uintptr_t>(p), 16u);
    GMemoryHeap::Free(p);
    GMemoryHeap::Free(q);
    EXPECT_EQ(h->GetUsedSpace(), 0u);
    h->Release();
}

// Tiny segments of one class: handed out in address order, bigger as the
// class keeps asking (never past the heap's granularity), and a segment that
// empties before it was cut to the end goes back whole.
TEST_F(GameHeapTest, TinySegmentsAreCutInOrderAndGrowWithTheirClass)
{
    struct Segments : GHeapSegVisitor {
        std::vector<UPInt> Sizes;
        void Visit(unsigned, const GMemoryHeap*, UPInt, UPInt size) override { Sizes.push_back(size); }
    };
    const auto segmentSizes = [](GMemoryHeap* h) {
        Segments v;
        h->VisitHeapSegments(&v);
        std::sort(v.Sizes.begin(), v.Sizes.end());
        return v.Sizes;
    };
    struct Case {
        const char* Name;
        unsigned Size, Granularity, Count;
        std::vector<UPInt> ExpectedSegments;
    };
    const Case cases[] = {
        {"one block: one page", 64, 0x10000, 1, {0x1000}},
        {"a page of blocks, then one more", 64, 0x10000, 65, {0x1000, 0x1000}},
        {"growth every second segment",
         64,
         0x10000,
         64 * (1 + 1 + 2 + 2 + 4) + 1,
         {0x1000, 0x1000, 0x2000, 0x2000, 0x4000, 0x4000}},
        {"capped by the granularity", 64, 0x2000, 64 * (1 + 1 + 2 + 2 + 2), {0x1000, 0x1000, 0x2000, 0x2000, 0x2000}},
        {"blocks that do not fill a page", 112, 0x10000, 36 + 1, {0x1000, 0x1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GMemoryHeap* h = Global->CreateHeap("tiny", Desc(GMemoryHeap::HeapFlag_TinyBlocks, 16, c.Granularity, 0));
        ASSERT_NE(h, nullptr);
        std::vector<uint8_t*> blocks;
        for (unsigned i = 0; i < c.Count; ++i) {
            auto* p = static_cast<uint8_t*>(h->Alloc(c.Size));
            ASSERT_NE(p, nullptr);
            // Within a segment each block follows the last.
            if (!blocks.empty() && SegmentOf(p) == SegmentOf(blocks.back())) {
                ASSERT_EQ(p, blocks.back() + GMemoryHeap::GetUsableSize(p)) << i;
            }
            std::memset(p, int(i & 0xFF), c.Size);
            blocks.push_back(p);
        }
        EXPECT_EQ(segmentSizes(h), c.ExpectedSegments);
        EXPECT_EQ(h->GetUsedSpace(), UPInt(c.Count) * GMemoryHeap::GetUsableSize(blocks[0]));
        for (unsigned i = 0; i < c.Count; ++i)
            ASSERT_EQ(blocks[i][c.Size - 1], uint8_t(i & 0xFF)) << "block " << i << " was handed out twice";
        // Freed from the middle out: freed blocks come back before new ones
        // are cut, and every segment goes once empty.
        std::vector<uint8_t*> order(blocks.begin() + blocks.size() / 2, blocks.end());
        order.insert(order.end(), blocks.begin(), blocks.begin() + blocks.size() / 2);
        if (c.Count > 1) {
            GMemoryHeap::Free(order[0]);
            EXPECT_EQ(h->Alloc(c.Size), order[0]);
        }
        for (uint8_t* p : order) GMemoryHeap::Free(p);
        EXPECT_EQ(h->GetUsedSpace(), 0u);
        EXPECT_LE(h->GetFootprint(), c.ExpectedSegments.back()) << "at most one empty segment kept";
        void* after = h->Alloc(c.Size);
        ASSERT_NE(after, nullptr);
        GMemoryHeap::Free(after);
        h->Release();
    }
}

// Free tiny blocks of several segments, freed in turns: a segment that
// empties goes back to the system without taking the others' free blocks
// along, and every block still free is handed out once before a new one is
// cut.
TEST_F(GameHeapTest, AnEmptiedTinySegmentGoesWhileOthersKeepTheirFreeBlocks)
{
    struct Case {
        unsigned Size, Count;  // three segments' worth, cut to the end
    };
    for (const Case c : {Case{64, 64 + 64 + 128}, Case{112, 36 + 36 + 73}}) {
        SCOPED_TRACE(c.Size);
        GMemoryHeap* h = Global->CreateHeap("tiny", Desc(GMemoryHeap::HeapFlag_TinyBlocks, 16, 0x10000, 0));
        ASSERT_NE(h, nullptr);
        std::vector<GHeapSegment*> segments;
        std::vector<std::vector<uint8_t*>> blocks;
        for (unsigned i = 0; i < c.Count; ++i) {
            auto* p = static_cast<uint8_t*>(h->Alloc(c.Size));
            ASSERT_NE(p, nullptr);
            if (segments.empty() || SegmentOf(p) != segments.back()) {
                segments.push_back(SegmentOf(p));
                blocks.emplace_back();
            }
            blocks.back().push_back(p);
        }
        ASSERT_EQ(segments.size(), 3u);

        // Every second block of each segment, in turns, then the rest of the
        // first two: the first empties, then the second, which sends the first
        // back.
        for (size_t k = 0; k < blocks[2].size(); k += 2)
            for (auto& list : blocks)
                if (k < list.size()) GMemoryHeap::Free(list[k]);
        for (size_t s = 0; s < 2; ++s)
            for (size_t k = 1; k < blocks[s].size(); k += 2) GMemoryHeap::Free(blocks[s][k]);
        struct Ranges : GHeapSegVisitor {
            std::vector<UPInt> Starts;
            void Visit(unsigned, const GMemoryHeap*, UPInt addr, UPInt) override { Starts.push_back(addr); }
        } kept;
        h->VisitHeapSegments(&kept);
        std::sort(kept.Starts.begin(), kept.Starts.end());
        std::vector<UPInt> expected = {UPInt(segments[1]->pData), UPInt(segments[2]->pData)};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(kept.Starts, expected);

        std::vector<uint8_t*> free(blocks[1]);
        for (size_t k = 0; k < blocks[2].size(); k += 2) free.push_back(blocks[2][k]);
        std::vector<uint8_t*> taken;
        for (size_t i = 0; i < free.size(); ++i) {
            auto* p = static_cast<uint8_t*>(h->Alloc(c.Size));
            const auto at = std::find(free.begin(), free.end(), p);
            ASSERT_NE(at, free.end()) << "block " << i << " was not one of the free ones";
            *at = nullptr;
            taken.push_back(p);
        }
        auto* fresh = static_cast<uint8_t*>(h->Alloc(c.Size));
        ASSERT_NE(fresh, nullptr);
        EXPECT_NE(SegmentOf(fresh), segments[1]);
        EXPECT_NE(SegmentOf(fresh), segments[2]);
        taken.push_back(fresh);
        for (size_t k = 1; k < blocks[2].size(); k += 2) taken.push_back(blocks[2][k]);
        for (uint8_t* p : taken) GMemoryHeap::Free(p);
        EXPECT_EQ(h->GetUsedSpace(), 0u);
        h->Release();
    }
}

// Freed tiny blocks of one class come back last first whichever segment
// they belong to, and count as free space (and are visited as free blocks)
// while they wait.
TEST_F(GameHeapTest, FreedTinyBlocksComeBackLastFirstAcrossSegments)
{
    for (unsigned flags : {0u, unsigned(GMemoryHeap::HeapFlag_NoLocks)}) {
        SCOPED_TRACE(flags);
        GMemoryHeap* h =
            Global->CreateHeap("tiny", Desc(GMemoryHeap::HeapFlag_TinyBlocks | flags, 16, 0x10000, 0));
        ASSERT_NE(h, nullptr);
        std::vector<void*> blocks;
        for (unsigned i = 0; i < 64 + 64 + 1; ++i) blocks.push_back(h->Alloc(64));
        ASSERT_NE(SegmentOf(blocks[0]), SegmentOf(blocks[64]));
        const unsigned used = h->GetUsedSpace();
        // Turns between the first two segments, from their ends inwards.
        const std::vector<void*> freed = {blocks[0], blocks[64], blocks[63], blocks[127], blocks[1], blocks[65]};
        for (void* p : freed) GMemoryHeap::Free(p);
        EXPECT_EQ(h->GetUsedSpace(), used - 64 * freed.size());

        struct FreeBlocks : GHeapMemVisitor {
            std::vector<UPInt> Starts;
            UPInt Bytes = 0;
            void Visit(const GHeapSegment*, UPInt addr, UPInt size, unsigned cat) override
            {
                if (cat != 10) return;
                Starts.push_back(addr);
                Bytes += size;
            }
        } visited;
        h->VisitMem(&visited, 0x20);
        EXPECT_EQ(visited.Bytes, h->GetFootprint() - h->GetUsedSpace()) << "no bit-set segment in this heap";
        for (void* p : freed)
            EXPECT_NE(std::find(visited.Starts.begin(), visited.Starts.end(), UPInt(p)), visited.Starts.end());

        for (auto it = freed.rbegin(); it != freed.rend(); ++it) EXPECT_EQ(h->Alloc(64), *it);
        EXPECT_EQ(h->GetUsedSpace(), used);
        for (void* p : blocks) GMemoryHeap::Free(p);
        EXPECT_EQ(h->GetUsedSpace(), 0u);
        h->Release();
    }
}

// A medium block freed while its segment keeps others waits whole for the
// next request of its size and counts as free meanwhile, whatever the form
// of its size in the segment's map; larger ones go back to the map at once.
// Freed on a heap with locks and on one without, where the free is inline.
TEST_F(GameHeapTest, FreedMediumBlocksWaitWholeForTheirSize)
{
    struct Case {
        const char* Name;
        unsigned Size;
        bool Waits;
    };
    const Case cases[] = {
        {"5 granules: size in the head codes", 80, true},
        {"25 granules: size in five codes", 400, true},
        {"39 granules: size in a map word", 624, true},
        {"128 granules: the largest that waits", 2048, true},
        {"188 granules: back to the map", 3000, false},
    };
    for (unsigned flags : {0u, unsigned(GMemoryHeap::HeapFlag_NoLocks)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Name << ", flags " << flags);
            GMemoryHeap* h = Global->CreateHeap("medium", Desc(flags, 16, 0x10000, 0));
            ASSERT_NE(h, nullptr);
            void* keep = h->Alloc(64);
            void* p = h->Alloc(c.Size);
            ASSERT_NE(keep, nullptr);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(SegmentOf(p), SegmentOf(keep));
            ASSERT_EQ(SegmentOf(p)->Kind, GHeapSegment::Seg_BitSet);
            const unsigned usable = GMemoryHeap::GetUsableSize(p);
            const unsigned used = h->GetUsedSpace();
            GMemoryHeap::Free(p);
            EXPECT_EQ(h->GetUsedSpace(), used - usable);
            // A request of another size does not take it.
            void* other = h->Alloc(c.Size + 64);
            ASSERT_NE(other, nullptr);
            if (c.Waits) {
                EXPECT_NE(other, p);
            }
            GMemoryHeap::Free(other);
            EXPECT_EQ(h->GetUsedSpace(), used - usable);
            void* again = h->Alloc(c.Size);
            if (c.Waits) {
                EXPECT_EQ(again, p);
            }
            EXPECT_EQ(GMemoryHeap::GetUsableSize(again), usable);
            EXPECT_EQ(h->GetUsedSpace(), used);
            GMemoryHeap::Free(again);
            GMemoryHeap::Free(keep);
            EXPECT_EQ(h->GetUsedSpace(), 0u);
            h->Release();
        }
    }
}

// The one empty tiny segment a heap keeps serves the next class that needs a
// segment, without a trip to the system, when it holds that class's least
// segment; it is then cut from its start in blocks of the new size.
TEST_F(GameHeapTest, TheKeptEmptyTinySegmentServesAnotherClass)
{
    struct Case {
        const char* Name;
        unsigned MinAlign, First, Next;
        bool Reused;
    };
    const Case cases[] = {
        {"64-byte blocks' page serves 128-byte blocks", 16, 64, 128, true},
        {"128-byte blocks' page serves 16-byte blocks", 16, 128, 16, true},
        {"a page is short of 8 KiB blocks' least segment", 1024, 1024, 8192, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GMemoryHeap* h = Global->CreateHeap("tiny", Desc(GMemoryHeap::HeapFlag_TinyBlocks, c.MinAlign, 0x10000, 0));
        ASSERT_NE(h, nullptr);
        void* keep = h->Alloc(0x3000);  // a bit-set block: the heap is not empty
        ASSERT_NE(keep, nullptr);
        ASSERT_EQ(SegmentOf(keep)->Kind, GHeapSegment::Seg_BitSet);
        std::vector<void*> first;
        for (unsigned i = 0; i < 0x1000 / c.First; ++i) first.push_back(h->Alloc(c.First));
        GHeapSegment* seg = SegmentOf(first[0]);
        ASSERT_EQ(seg->DataSize, 0x1000u);
        for (void* p : first) ASSERT_EQ(SegmentOf(p), seg);
        for (void* p : first) GMemoryHeap::Free(p);
        const unsigned footprint = h->GetFootprint();
        ASSERT_EQ(SegmentOf(first[0]), seg) << "kept while the heap has other blocks";

        std::vector<uint8_t*> next;
        const unsigned count = c.Reused ? 0x1000 / c.Next : 1;
        for (unsigned i = 0; i < count; ++i) {
            auto* p = static_cast<uint8_t*>(h->Alloc(c.Next));
            ASSERT_NE(p, nullptr);
            std::memset(p, int(i + 1), c.Next);
            next.push_back(p);
        }
        if (c.Reused) {
            EXPECT_EQ(h->GetFootprint(), footprint);
            EXPECT_EQ(seg->Kind, (c.Next - 1) / c.MinAlign);
            for (unsigned i = 0; i < count; ++i) EXPECT_EQ(next[i], seg->pData + i * c.Next) << i;
        } else {
            EXPECT_NE(SegmentOf(next[0]), seg);
            EXPECT_GT(h->GetFootprint(), footprint);
        }
        // Both classes go on from other segments, no block handed out twice.
        auto* more = static_cast<uint8_t*>(h->Alloc(c.Next));
        auto* again = static_cast<uint8_t*>(h->Alloc(c.First));
        ASSERT_NE(more, nullptr);
        ASSERT_NE(again, nullptr);
        if (c.Reused) {
            EXPECT_NE(SegmentOf(more), seg);
            EXPECT_NE(SegmentOf(again), seg);
        }
        std::memset(more, 0xEE, c.Next);
        std::memset(again, 0xDD, c.First);
        for (unsigned i = 0; i < count; ++i)
            for (unsigned k = 0; k < c.Next; ++k) ASSERT_EQ(next[i][k], uint8_t(i + 1)) << i << " " << k;
        for (uint8_t* p : next) GMemoryHeap::Free(p);
        GMemoryHeap::Free(more);
        GMemoryHeap::Free(again);
        GMemoryHeap::Free(keep);
        EXPECT_EQ(h->GetUsedSpace(), 0u);
        h->Release();
    }
}

TEST_F(GameHeapTest, ArenasFeedTheirHeapsFromTheirOwnHost)
{
    CountingHost other;
    other.HostInfo.Granularity = 0x100000;
    EXPECT_FALSE(GMemoryHeap::DestroyArena(1)) << "no such arena";
    ASSERT_TRUE(GMemoryHeap::CreateArena(1, &other));
    EXPECT_FALSE(GMemoryHeap::CreateArena(1, &other)) << "the slot is taken";
    GMemoryHeap::HeapDesc desc = Desc(0, 16, 0x4000, 0);
    desc.Arena = 1;
    GMemoryHeap* h = Global->CreateHeap("arena", desc);
    ASSERT_NE(h, nullptr);
    const size_t mainBlocks = Host.Live.size();
    void* p = h->Alloc(5000);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(other.Holds(reinterpret_cast<uintptr_t>(p), 5000));
    EXPECT_EQ(Host.Live.size(), mainBlocks);
    EXPECT_FALSE(GMemoryHeap::ArenaIsEmpty(1));
    EXPECT_FALSE(GMemoryHeap::DestroyArena(1)) << "not while it holds memory";
    GMemoryHeap::Free(p);
    h->Release();
    EXPECT_TRUE(GMemoryHeap::ArenaIsEmpty(1));
    EXPECT_TRUE(GMemoryHeap::DestroyArena(1));
    desc.Arena = 2;
    EXPECT_EQ(Global->CreateHeap("none", desc), nullptr) << "a heap needs an existing arena";
}

TEST(HeapRecords, SizesAreDerivedFromTheLayout)
{
    EXPECT_EQ(sizeof(GHeapSegment), 48u);
    EXPECT_EQ(GHeap::kBitSetMinBlock, 32u);
    EXPECT_EQ(sizeof(void*) * 2, 16u) << "16-byte blocks stay the least tiny size";
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(GameHeapTest, UseAfterFreeInsideAMovieHeapIsReported)
{
    GMemoryHeap* h = Global->CreateHeap("uaf", Desc(GMemoryHeap::HeapFlag_TinyBlocks, 16, 0x4000, 0x4000));
    for (unsigned size : {64u, 2000u}) {
        auto* p = static_cast<volatile uint8_t*>(h->Alloc(size));
        void* keep = h->Alloc(size);  // keeps the segment alive
        GMemoryHeap::Free(const_cast<uint8_t*>(p));
        EXPECT_DEATH(p[size / 2] = 1, "use-after-poison");
        GMemoryHeap::Free(keep);
    }
    h->Release();
}
#endif

}  // namespace

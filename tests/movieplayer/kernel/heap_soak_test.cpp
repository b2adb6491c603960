#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <unordered_map>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"

namespace {

struct HeapSoakSoakConfig {
    const char* Name;
    bool Tiny;
    bool Fixed;
    bool LimitHandler;
};

// The model: every live block with the heap that owns it and the seed of its fill.
class HeapModel {
public:
    struct Block {
        unsigned Size;
        unsigned Usable;
        unsigned Align;
        GMemoryHeap* Heap;
        uint32_t Seed;
    };

    std::map<uintptr_t, Block> Live;
    std::vector<uintptr_t> Keys;
    std::unordered_map<uintptr_t, size_t> Index;

    // Each block's fill is a window of one random table, starting where its
    // seed says: every byte of every block is written and checked, and a byte
    // copied from another block or left over from a freed one shows.
    static constexpr unsigned Window = 1u << 20;
    static const uint8_t* Pattern(uint32_t seed)
    {
        static const std::vector<uint8_t> table = [] {
            std::vector<uint8_t> t(Window + 0x60000);
            std::mt19937 r(77);
            for (uint8_t& b : t) b = uint8_t(r() >> 24);
            return t;
        }();
        return table.data() + (seed * 7919u) % Window;
    }
    static void Fill(void* p, unsigned size, uint32_t seed) { memcpy(p, Pattern(seed), size); }
    static bool Intact(const void* p, unsigned size, uint32_t seed) { return memcmp(p, Pattern(seed), size) == 0; }

    ::testing::AssertionResult Add(void* p, const Block& b)
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(p);
        if (b.Usable < b.Size) return ::testing::AssertionFailure() << "usable " << b.Usable << " < " << b.Size;
        if (at % b.Align) return ::testing::AssertionFailure() << "misaligned for " << b.Align;
        if (GMemoryHeap::GetAllocHeap(p) != b.Heap) return ::testing::AssertionFailure() << "wrong owner";
        auto next = Live.lower_bound(at);
        if (next != Live.end() && at + b.Usable > next->first) return ::testing::AssertionFailure() << "overlaps next";
        if (next != Live.begin()) {
            auto prev = std::prev(next);
            if (prev->first + prev->second.Usable > at) return ::testing::AssertionFailure() << "overlaps previous";
        }
        Live[at] = b;
        Index[at] = Keys.size();
        Keys.push_back(at);
        return ::testing::AssertionSuccess();
    }
    void Remove(uintptr_t at)
    {
        const size_t i = Index[at];
        Keys[i] = Keys.back();
        Index[Keys[i]] = i;
        Keys.pop_back();
        Index.erase(at);
        Live.erase(at);
    }
};

// Frees blocks of its heap (never the one being resized) until the overshoot is covered.
class FreeingLimit : public GMemoryHeap::LimitHandler {
public:
    HeapModel* Model = nullptr;
    uintptr_t Busy = 0;
    unsigned Calls = 0;
    std::mt19937* Rng = nullptr;
    bool OnExceedLimit(GMemoryHeap* heap, unsigned over) override
    {
        ++Calls;
        uint64_t freed = 0;
        for (size_t tries = 0; freed < over + 0x8000 && tries < 4 * Model->Keys.size() + 8 && !Model->Keys.empty();
             ++tries) {
            const uintptr_t at = Model->Keys[(*Rng)() % Model->Keys.size()];
            const HeapModel::Block b = Model->Live[at];
            if (at == Busy || b.Heap != heap) continue;
            if (!HeapModel::Intact(reinterpret_cast<void*>(at), b.Size, b.Seed)) ADD_FAILURE() << "pattern";
            GMemoryHeap::Free(reinterpret_cast<void*>(at));
            Model->Remove(at);
            freed += b.Usable;
        }
        return freed > 0;
    }
    void OnFreeSegment(GMemoryHeap*, unsigned) override {}
};

class HeapSoak : public GameHeapTest, public ::testing::WithParamInterface<HeapSoakSoakConfig> {};

TEST_P(HeapSoak, RandomTraceAgainstShadowModel)
{
    const HeapSoakSoakConfig cfg = GetParam();
    unsigned flags = (cfg.Tiny ? GMemoryHeap::HeapFlag_TinyBlocks : 0) |
                     (cfg.Fixed ? GMemoryHeap::HeapFlag_FixedGranularity : 0);
    GMemoryHeap* a = Global->CreateHeap("A", Desc(flags, 16, 0x4000, 0x4000, 0x40000));
    GMemoryHeap* b = a->CreateHeap("B", Desc(flags | GMemoryHeap::HeapFlag_NoLocks, 32, 0x2000, 0, 0x20000));
    GMemoryHeap* heaps[] = {Global, a, b};
    HeapModel model;
    std::mt19937 rng(0xC0FFEE ^ (cfg.Tiny * 2 + cfg.Fixed * 4 + cfg.LimitHandler));
    FreeingLimit limit;
    limit.Model = &model;
    limit.Rng = &rng;
    if (cfg.LimitHandler) {
        a->SetLimit(0x200000);
        a->SetLimitHandler(&limit);
    }
    uint32_t seed = 1;
    auto randomSize = [&]() -> unsigned {
        const unsigned r = rng() % 100;
        if (r < 70) return rng() % 257;
        if (r < 97) return 257 + rng() % 8000;
        return 0x10000 + rng() % 300000;
    };
    auto checkFootprint = [&](GMemoryHeap* h) {
        SegmentSum sum;
        h->VisitHeapSegments(&sum);
        return sum.Bytes == h->GetFootprint();
    };
    for (int op = 0; op < 200000; ++op) {
        const unsigned r = rng() % 100;
        const unsigned target = 1500;
        if (model.Keys.empty() || r < (model.Keys.size() < target ? 55u : 40u)) {
            GMemoryHeap* h = heaps[rng() % 3];
            const unsigned size = randomSize();
            const unsigned align = rng() % 5 == 0 ? 1u << (4 + rng() % 9) : 0;
            void* p = align ? h->Alloc(size, align) : h->Alloc(size);
            if (!p) {
                ASSERT_TRUE(cfg.LimitHandler && h == a) << "only the limited heap may refuse";
                continue;
            }
            HeapModel::Block blk{size, GMemoryHeap::GetUsableSize(p), std::max({align, 16u, h == b ? 32u : 16u}), h,
                                 seed++};
            ASSERT_TRUE(model.Add(p, blk)) << "op " << op;
            HeapModel::Fill(p, size, blk.Seed);
            ASSERT_TRUE(checkFootprint(h)) << "op " << op;
        } else if (r < 85) {
            const uintptr_t at = model.Keys[rng() % model.Keys.size()];
            const HeapModel::Block blk = model.Live[at];
            ASSERT_TRUE(HeapModel::Intact(reinterpret_cast<void*>(at), blk.Size, blk.Seed)) << "op " << op;
            GMemoryHeap::Free(reinterpret_cast<void*>(at));
            model.Remove(at);
            ASSERT_TRUE(checkFootprint(blk.Heap)) << "op " << op;
        } else {
            const uintptr_t at = model.Keys[rng() % model.Keys.size()];
            HeapModel::Block blk = model.Live[at];
            const unsigned size = randomSize();
            limit.Busy = at;
            void* q = GMemoryHeap::Realloc(reinterpret_cast<void*>(at), size);
            limit.Busy = 0;
            if (!q) {
                ASSERT_TRUE(cfg.LimitHandler && blk.Heap == a);
                ASSERT_TRUE(HeapModel::Intact(reinterpret_cast<void*>(at), blk.Size, blk.Seed)) << "old block kept";
                continue;
            }
            // What survives the move is the smaller of the two sizes, every byte of it.
            const unsigned kept = std::min(blk.Size, size);
            ASSERT_TRUE(HeapModel::Intact(q, kept, blk.Seed)) << "op " << op;
            model.Remove(at);
            blk.Size = size;
            blk.Usable = GMemoryHeap::GetUsableSize(q);
            blk.Seed = seed++;
            ASSERT_TRUE(model.Add(q, blk)) << "op " << op;
            HeapModel::Fill(q, size, blk.Seed);
            ASSERT_TRUE(checkFootprint(blk.Heap)) << "op " << op;
        }
    }
    for (auto& [at, blk] : model.Live) {
        ASSERT_TRUE(HeapModel::Intact(reinterpret_cast<void*>(at), blk.Size, blk.Seed));
        GMemoryHeap::Free(reinterpret_cast<void*>(at));
    }
    for (GMemoryHeap* h : heaps) {
        EXPECT_EQ(h->GetUsedSpace(), 0u) << h->GetName();
        EXPECT_TRUE(checkFootprint(h));
    }
    if (cfg.LimitHandler) {
        EXPECT_GT(limit.Calls, 0u);
    }
    a->SetLimitHandler(nullptr);
    b->Release();
    a->Release();
    GMemoryHeap::ReleaseCachedMem();
    // Emptied segments went back; the reserve rule keeps at most one.
    SegmentSum left;
    Global->VisitHeapSegments(&left);
    EXPECT_LE(left.Count, 1u);
    EXPECT_EQ(left.Bytes, Global->GetFootprint());
    for (auto& r : Host.Requests) EXPECT_EQ(r.Size % 0x800000, 0u);
    EXPECT_EQ(Host.Errors, 0u);
}

INSTANTIATE_TEST_SUITE_P(Heaps, HeapSoak,
                         ::testing::Values(HeapSoakSoakConfig{"tiny, dynamic", true, false, false},
                                           HeapSoakSoakConfig{"no tiny, fixed", false, true, false},
                                           HeapSoakSoakConfig{"tiny, fixed, freeing limit", true, true, true},
                                           HeapSoakSoakConfig{"no tiny, dynamic, freeing limit", false, false, true}),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace

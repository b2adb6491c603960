#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "movieplayer/script/as_paged_stack.h"
#include "movieplayer/script/as_value.h"
#include "movieplayer/script/ref_count_collector.h"
#include "string_fixture.h"

namespace {

// What happened to each node, by id; survives the nodes.
struct GcLedger {
    std::vector<int> Finalized;
    std::vector<int> Destroyed;
    // Finalisers that still saw a collector: the field is a list link then.
    int SawCollector = 0;
    int Add()
    {
        Finalized.push_back(0);
        Destroyed.push_back(0);
        return int(Finalized.size()) - 1;
    }
};

// A collected object with counted references to other nodes, and optionally
// one reference that it does not report and lets go of when finalised.
class GcNode : public GRefCountBaseGC<323> {
public:
    GcNode(GRefCountCollectorCore* collector, GcLedger* ledger)
        : GRefCountBaseGC<323>(collector), Ledger(ledger), Id(ledger->Add())
    {
    }
    void Link(GcNode* child)
    {
        child->AddRef();
        Children.push_back(child);
    }
    // Drops the i-th reference.
    void Unlink(size_t i)
    {
        GcNode* child = Children[i];
        Children[i] = Children.back();
        Children.pop_back();
        child->Release();
    }
    void HoldHidden(GcNode* other)
    {
        other->AddRef();
        Hidden = other;
    }
    void ExecuteForEachChild_GC(GRefCountGCVisitor& visit) const override
    {
        for (GcNode* c : Children) visit(c);
        visit(static_cast<int*>(nullptr));  // not collected: ignored
    }
    void Finalize_GC() override
    {
        ++Ledger->Finalized[size_t(Id)];
        if (GetCollector()) ++Ledger->SawCollector;
        Children.clear();
        if (GcNode* h = Hidden) {
            Hidden = nullptr;
            h->Release();
        }
    }

    GcLedger* Ledger;
    int Id;
    std::vector<GcNode*> Children;
    GcNode* Hidden = nullptr;

protected:
    ~GcNode() override { ++Ledger->Destroyed[size_t(Id)]; }
};

class CollectorTest : public StringTest {
protected:
    // The buffer's pages go back before the heaps do.
    void TearDown() override
    {
        Collector.Collect(nullptr);
        Collector.ShrinkRoots();
        StringTest::TearDown();
    }
    GcNode* Make() { return new GcNode(&Collector, &Ledger); }
    int FinalizedCount() const
    {
        int n = 0;
        for (int f : Ledger.Finalized) n += f;
        return n;
    }

    GcLedger Ledger;
    GASRefCountCollector Collector;
};

TEST_F(CollectorTest, CountsAndColoursThroughReleases)
{
    GcNode* a = Make();
    EXPECT_EQ(a->GetRefCount(), 1u);
    EXPECT_EQ(a->GetColour(), GRefCountBaseGCCore::Colour_Black);
    EXPECT_FALSE(a->IsBuffered());

    // Released twice to non-zero counts: buffered once.
    a->AddRef();
    a->AddRef();
    a->Release();
    a->Release();
    EXPECT_EQ(a->GetColour(), GRefCountBaseGCCore::Colour_Purple);
    EXPECT_TRUE(a->IsBuffered());
    EXPECT_EQ(Collector.GetRootCount(), 1u);

    // Acyclic garbage goes at once, children first released.
    GcNode* b = Make();
    a->Link(b);
    b->Release();
    EXPECT_EQ(Ledger.Finalized[size_t(b->Id)], 0);
    a->Release();
    EXPECT_EQ(Ledger.Finalized, (std::vector<int>{1, 1}));
    EXPECT_EQ(Ledger.Destroyed, (std::vector<int>{1, 1}));
    EXPECT_EQ(Ledger.SawCollector, 0);
    // a's slot 0 joined the free list, b's slot 1 was the last one.
    EXPECT_EQ(Collector.GetRootCount(), 1u);
    EXPECT_EQ(Collector.GetFirstFreeRoot(), 0);
    GRefCountCollectorCore::Stats stats;
    EXPECT_TRUE(Collector.Collect(&stats));
    EXPECT_EQ(stats.RootsVisited, 1u);
    EXPECT_EQ(stats.ObjectsFreed, 0u);
    EXPECT_EQ(Collector.GetRootCount(), 0u);
    EXPECT_EQ(Collector.GetFirstFreeRoot(), -1);
}

TEST_F(CollectorTest, ReleasedRootsShrinkTheBufferOrJoinTheFreeList)
{
    GcNode* n[4];
    for (GcNode*& p : n) {
        p = Make();
        p->AddRef();
        p->Release();
    }
    ASSERT_EQ(Collector.GetRootCount(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(n[i]->GetRootSlot(), i);

    n[3]->Release();  // the last slot: the buffer shrinks
    EXPECT_EQ(Collector.GetRootCount(), 3u);
    EXPECT_EQ(Collector.GetFirstFreeRoot(), -1);
    n[0]->Release();
    n[1]->Release();
    EXPECT_EQ(Collector.GetRootCount(), 3u);
    EXPECT_EQ(Collector.GetFirstFreeRoot(), 1);

    // The next roots take the freed slots, most recent first.
    GcNode* m[3];
    for (GcNode*& p : m) {
        p = Make();
        p->AddRef();
        p->Release();
    }
    EXPECT_EQ(m[0]->GetRootSlot(), 1);
    EXPECT_EQ(m[1]->GetRootSlot(), 0);
    EXPECT_EQ(m[2]->GetRootSlot(), 3);
    EXPECT_EQ(Collector.GetFirstFreeRoot(), -1);
    EXPECT_EQ(Collector.GetRootCount(), 4u);

    // Free slots are skipped by a collection; nothing here is garbage.
    m[1]->Release();
    GRefCountCollectorCore::Stats stats;
    EXPECT_TRUE(Collector.Collect(&stats));
    EXPECT_EQ(stats.RootsVisited, 4u);
    EXPECT_EQ(stats.ObjectsFreed, 0u);
    for (GcNode* p : {n[2], m[0], m[2]}) {
        EXPECT_FALSE(p->IsBuffered());
        EXPECT_EQ(p->GetRootSlot(), -1);
        EXPECT_EQ(p->GetColour(), GRefCountBaseGCCore::Colour_Black);
        EXPECT_EQ(p->GetRefCount(), 1u);
        p->Release();
    }
    EXPECT_EQ(FinalizedCount(), 7);
}

TEST_F(CollectorTest, CycleWithOneBufferedMemberIsFreedWithTheTrueCount)
{
    GcNode* a = Make();
    GcNode* b = Make();
    a->Link(b);
    b->Release();  // b buffered, held by a
    ASSERT_TRUE(Collector.Collect(nullptr));
    EXPECT_EQ(FinalizedCount(), 0);
    b->Link(a);
    a->Release();  // only a is buffered; a <-> b is garbage
    ASSERT_EQ(Collector.GetRootCount(), 1u);

    GRefCountCollectorCore::Stats stats;
    EXPECT_TRUE(Collector.Collect(&stats));
    EXPECT_EQ(stats.RootsVisited, 1u);
    EXPECT_EQ(stats.ObjectsFreed, 2u);
    EXPECT_EQ(Ledger.Finalized, (std::vector<int>{1, 1}));
    EXPECT_EQ(Ledger.Destroyed, (std::vector<int>{1, 1}));
    EXPECT_EQ(Collector.GetRootCount(), 0u);
    EXPECT_EQ(Collector.GetFirstFreeRoot(), -1);
}

TEST_F(CollectorTest, RootThatRegainsAHolderKeepsItsCycle)
{
    GcNode* a = Make();
    GcNode* b = Make();
    a->Link(b);
    b->Link(a);
    b->Release();
    a->Release();
    a->AddRef();  // held from outside again before the collection

    GRefCountCollectorCore::Stats stats;
    EXPECT_TRUE(Collector.Collect(&stats));
    EXPECT_EQ(stats.RootsVisited, 2u);
    EXPECT_EQ(stats.ObjectsFreed, 0u);
    EXPECT_EQ(a->GetRefCount(), 2u);
    EXPECT_EQ(b->GetRefCount(), 1u);
    EXPECT_EQ(a->GetColour(), GRefCountBaseGCCore::Colour_Black);
    EXPECT_EQ(b->GetColour(), GRefCountBaseGCCore::Colour_Black);

    a->Release();
    EXPECT_TRUE(Collector.Collect(&stats));
    EXPECT_EQ(stats.ObjectsFreed, 2u);
}

TEST_F(CollectorTest, EmptyBufferDoesNotCollect)
{
    GRefCountCollectorCore::Stats stats;
    stats.RootsVisited = stats.ObjectsFreed = 77;
    EXPECT_FALSE(Collector.Collect(&stats));
    EXPECT_EQ(stats.RootsVisited, 0u);
    EXPECT_EQ(stats.ObjectsFreed, 0u);
}

TEST_F(CollectorTest, FinaliserReleasesStartAnotherPass)
{
    // g1 <-> g2 is garbage; g1 also holds l unreported and lets it go when
    // finalised, which leaves the cycle l <-> m garbage for a second pass.
    GcNode* g1 = Make();
    GcNode* g2 = Make();
    GcNode* l = Make();
    GcNode* m = Make();
    g1->Link(g2);
    g2->Link(g1);
    l->Link(m);
    m->Link(l);
    g1->HoldHidden(l);
    m->Release();
    l->Release();
    ASSERT_TRUE(Collector.Collect(nullptr));  // l and m are held through g1
    EXPECT_EQ(FinalizedCount(), 0);
    g2->Release();
    g1->Release();

    GRefCountCollectorCore::Stats stats;
    EXPECT_TRUE(Collector.Collect(&stats));
    EXPECT_EQ(stats.RootsVisited, 3u);  // g2, g1, then l
    EXPECT_EQ(stats.ObjectsFreed, 4u);
    EXPECT_EQ(Ledger.Finalized, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(Collector.GetRootCount(), 0u);
    EXPECT_EQ(Collector.GetFirstFreeRoot(), -1);
}

TEST_F(CollectorTest, LiveObjectHeldByGarbageLosesOnlyThoseReferences)
{
    GcNode* live = Make();
    GcNode* a = Make();
    GcNode* b = Make();
    a->Link(b);
    b->Link(a);
    a->Link(live);
    b->Link(live);
    a->Release();
    b->Release();
    ASSERT_EQ(live->GetRefCount(), 3u);
    GRefCountCollectorCore::Stats stats;
    EXPECT_TRUE(Collector.Collect(&stats));
    EXPECT_EQ(stats.ObjectsFreed, 2u);
    EXPECT_EQ(live->GetRefCount(), 1u);
    const size_t id = size_t(live->Id);
    EXPECT_EQ(Ledger.Finalized[id], 0);
    live->Release();
    EXPECT_EQ(Ledger.Finalized[id], 1);
}

TEST_F(CollectorTest, CountSaturatesBelowTheColourBits)
{
    GcNode* a = Make();
    for (uint32_t i = 1; i < GRefCountBaseGCCore::CountMask; ++i) a->AddRef();
    ASSERT_EQ(a->GetRefCount(), GRefCountBaseGCCore::CountMask);
    a->AddRef();
    a->AddRef();
    EXPECT_EQ(a->GetRefCount(), GRefCountBaseGCCore::CountMask);
    EXPECT_EQ(a->GetColour(), GRefCountBaseGCCore::Colour_Black);
    EXPECT_FALSE(a->IsBuffered());
    // Once the true count is lost the object stays, whatever is released.
    a->Release();
    EXPECT_EQ(a->GetRefCount(), GRefCountBaseGCCore::CountMask);
    GcNode* b = Make();
    b->Link(a);
    a->Link(b);
    b->Release();
    EXPECT_TRUE(Collector.Collect(nullptr));
    EXPECT_EQ(FinalizedCount(), 0);
    EXPECT_EQ(a->GetRefCount(), GRefCountBaseGCCore::CountMask);
    EXPECT_EQ(b->GetRefCount(), 1u);
    a->Unlink(0);
    EXPECT_EQ(FinalizedCount(), 1);
    a->Children.shrink_to_fit();  // a itself stays for good, on the heap
}

TEST_F(CollectorTest, MillionLongChainsNeedNoDeepRecursion)
{
    constexpr int kLength = 1000000;
    // A list freed by its head's release.
    GcNode* head = Make();
    GcNode* tail = head;
    for (int i = 1; i < kLength; ++i) {
        GcNode* n = Make();
        tail->Link(n);
        n->Release();
        tail = n;
    }
    head->Release();
    EXPECT_EQ(FinalizedCount(), kLength);

    // A cycle: scanned in use while held, collected once let go.
    GcNode* first = Make();
    GcNode* last = first;
    for (int i = 1; i < kLength; ++i) {
        GcNode* n = Make();
        last->Link(n);
        n->Release();
        last = n;
    }
    last->Link(first);
    first->AddRef();
    first->Release();
    GRefCountCollectorCore::Stats stats;
    EXPECT_TRUE(Collector.Collect(&stats));
    EXPECT_EQ(stats.ObjectsFreed, 0u);
    EXPECT_EQ(first->GetRefCount(), 2u);
    first->Release();
    EXPECT_TRUE(Collector.Collect(&stats));
    EXPECT_EQ(stats.RootsVisited, 1u);
    EXPECT_EQ(stats.ObjectsFreed, unsigned(kLength));
    EXPECT_EQ(FinalizedCount(), 2 * kLength);
}

class CollectorPolicyTest : public CollectorTest {
protected:
    // count garbage pairs, each with one buffered member.
    void BufferGarbagePairs(int count)
    {
        std::vector<std::pair<GcNode*, GcNode*>> pairs;
        for (int i = 0; i < count; ++i) {
            GcNode* a = Make();
            GcNode* b = Make();
            a->Link(b);
            b->Release();
            pairs.push_back({a, b});
        }
        Collector.Collect(nullptr);  // b only held by a now, unbuffered
        for (auto [a, b] : pairs) {
            b->Link(a);
            a->Release();
        }
    }
    // count live objects buffered; the test keeps them.
    void BufferLive(int count)
    {
        for (int i = 0; i < count; ++i) {
            GcNode* n = Make();
            n->AddRef();
            n->Release();
            Kept.push_back(n);
        }
    }
    void TearDown() override
    {
        for (GcNode* n : Kept) n->Release();
        CollectorTest::TearDown();
    }
    std::vector<GcNode*> Kept;
};

TEST_F(CollectorPolicyTest, FrameStepCollectsPastThresholdOrInterval)
{
    Collector.SetParams(3, 2);
    EXPECT_EQ(Collector.CollectFrameInterval, 3u);
    EXPECT_EQ(Collector.BaseRootThreshold, 2u);

    // Past the threshold: collects, and the true freed count (10 from 5
    // roots) leaves the threshold at its base instead of wrapping.
    BufferGarbagePairs(5);
    ASSERT_EQ(Collector.GetRootCount(), 5u);
    Collector.AdvanceFrame();
    EXPECT_EQ(Collector.LastFreed, 10u);
    EXPECT_EQ(Collector.LastRoots, 5u);
    EXPECT_EQ(Collector.LastCollectFrame, 1u);
    EXPECT_EQ(Collector.RootThreshold, 2u);
    EXPECT_EQ(Collector.PeakRoots, 5u);
    EXPECT_EQ(Collector.GetRootCount(), 0u);

    // Live roots raise the threshold to what stayed.
    BufferLive(5);
    Collector.AdvanceFrame();
    EXPECT_EQ(Collector.LastCollectFrame, 2u);
    EXPECT_EQ(Collector.LastFreed, 0u);
    EXPECT_EQ(Collector.RootThreshold, 5u);

    // Under the threshold but above the base: the interval decides.
    BufferLive(4);
    Collector.AdvanceFrame();
    Collector.AdvanceFrame();
    EXPECT_EQ(Collector.LastCollectFrame, 2u);
    EXPECT_EQ(Collector.FramesSinceCollect, 2u);
    EXPECT_EQ(Collector.LastRoots, 4u);
    Collector.AdvanceFrame();
    EXPECT_EQ(Collector.LastCollectFrame, 5u);
    EXPECT_EQ(Collector.FramesSinceCollect, 0u);
    EXPECT_EQ(Collector.TotalFrames, 5u);

    // The emergency form also gives the buffer's pages back.
    BufferLive(1);
    EXPECT_GT(Collector.GetRootBufferBytes(), 0u);
    Collector.ForceEmergencyCollect();
    EXPECT_EQ(Collector.GetRootBufferBytes(), 0u);
    EXPECT_EQ(Collector.PeakRoots, 0u);
    EXPECT_EQ(Collector.RootThreshold, 2u);
    EXPECT_EQ(Collector.EmergencyCollections, 1u);

    Collector.SetParams(~0u, ~0u);
    EXPECT_EQ(Collector.CollectFrameInterval, 0u);
    EXPECT_EQ(Collector.BaseRootThreshold, 1000u);
}

// A heap that refuses to grow past its limit while Refuse is set.
class CollectorHeapGate : public GHeapLimitHandler {
public:
    bool OnExceedLimit(GMemoryHeap* heap, unsigned over) override
    {
        ++Calls;
        // What a movie's handler does: an emergency collection.
        if (pCollector) {
            BusySeen = BusySeen || pCollector->IsBusy();
            GRefCountCollectorCore::Stats stats;
            if (pCollector->IsBusy() && pCollector->Collect(&stats)) CollectedWhileBusy = true;
        }
        if (Refuse) return false;
        heap->SetLimit(heap->GetLimit() + over);
        return true;
    }
    void OnFreeSegment(GMemoryHeap*, unsigned) override {}
    bool Refuse = false;
    int Calls = 0;
    GRefCountCollectorCore* pCollector = nullptr;
    bool BusySeen = false, CollectedWhileBusy = false;
};

class CollectorFullHeapTest : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        GMemoryHeap::HeapDesc desc;
        desc.Flags = GMemoryHeap::HeapFlag_NoLocks;
        desc.Granularity = 0x4000;
        desc.Reserve = 0;
        Full = Heap->CreateHeap("collector", desc);
        ASSERT_NE(Full, nullptr);
        Full->SetLimitHandler(&Limit);
        void* mem = Full->Alloc(sizeof(GASRefCountCollector));
        ASSERT_NE(mem, nullptr);
        Owned = new (mem) GASRefCountCollector;
    }
    void TearDown() override
    {
        Limit.Refuse = false;
        Owned->~GASRefCountCollector();
        GMemoryHeap::Free(Owned);
        for (void* p : Filler) GMemoryHeap::Free(p);
        Full->SetLimitHandler(nullptr);
        Full->Release();
        CollectorTest::TearDown();
    }
    // From now on the heap gives no more blocks of 256 bytes or more.
    void FillHeap()
    {
        Full->SetLimit(Full->GetFootprint() ? Full->GetFootprint() : 1);
        Limit.Refuse = true;
        for (unsigned size : {8192u, 256u})
            while (void* p = Full->Alloc(size)) Filler.push_back(p);
    }
    GcNode* MakeOwned() { return new GcNode(Owned, &Ledger); }

    GMemoryHeap* Full = nullptr;
    CollectorHeapGate Limit;
    GASRefCountCollector* Owned = nullptr;
    std::vector<void*> Filler;
};

TEST_F(CollectorFullHeapTest, RefusedPageCollectsAtOnceAndKeepsTheNewRoot)
{
    // One full page of roots: a garbage pair's member and live objects.
    GcNode* g1 = MakeOwned();
    GcNode* g2 = MakeOwned();
    g1->Link(g2);
    g2->Link(g1);
    g2->Release();
    g1->Release();
    // p stays buffered; o <-> p become garbage with the refused append.
    GcNode* o = MakeOwned();
    GcNode* p = MakeOwned();
    o->Link(p);
    p->Link(o);
    p->Release();
    std::vector<GcNode*> live;
    while (Owned->GetRootCount() < 1024) {
        live.push_back(MakeOwned());
        live.back()->AddRef();
        live.back()->Release();
    }
    FillHeap();
    Limit.pCollector = Owned;
    const int finalizedBefore = FinalizedCount();
    o->Release();
    EXPECT_GT(Limit.Calls, 0);
    // The heap's handler ran while the root was being appended: its
    // collection did nothing.
    EXPECT_TRUE(Limit.BusySeen);
    EXPECT_FALSE(Limit.CollectedWhileBusy);
    EXPECT_FALSE(Owned->IsBusy());
    // The emergency collection freed the garbage pair and kept o with what
    // it holds; o then took the emptied buffer's first slot.
    EXPECT_EQ(FinalizedCount() - finalizedBefore, 2);
    EXPECT_EQ(Ledger.Finalized[0] + Ledger.Finalized[1], 2);  // g1 and g2
    EXPECT_TRUE(o->IsBuffered());
    EXPECT_EQ(o->GetRootSlot(), 0);
    EXPECT_EQ(o->GetColour(), GRefCountBaseGCCore::Colour_Purple);
    EXPECT_EQ(o->GetRefCount(), 1u);
    EXPECT_EQ(p->GetRefCount(), 1u);
    EXPECT_EQ(Owned->GetRootCount(), 1u);

    GRefCountCollectorCore::Stats stats;
    EXPECT_TRUE(Owned->Collect(&stats));
    EXPECT_EQ(stats.ObjectsFreed, 2u);
    for (GcNode* n : live) n->Release();
}

TEST_F(CollectorFullHeapTest, RootLeftOutWhenNoCollectionCanHelp)
{
    GcNode* o = MakeOwned();
    o->AddRef();
    FillHeap();
    o->Release();  // no page at all: nothing to collect, o stays out
    EXPECT_FALSE(o->IsBuffered());
    EXPECT_EQ(o->GetRootSlot(), -1);
    EXPECT_EQ(o->GetColour(), GRefCountBaseGCCore::Colour_Black);
    EXPECT_EQ(Owned->GetRootCount(), 0u);
    EXPECT_FALSE(Owned->IsBusy());
    o->Release();
    EXPECT_EQ(FinalizedCount(), 1);
}

TEST_F(CollectorFullHeapTest, StackOnAFullHeapRefusesThePushOnly)
{
    RecordingLog log;
    void* mem = Full->Alloc(sizeof(GASPagedStack<GASValue, 32>));
    ASSERT_NE(mem, nullptr);
    auto* stack = new (mem) GASPagedStack<GASValue, 32>(nullptr, &log);
    ASSERT_TRUE(stack->IsValid());
    FillHeap();
    for (int i = 1; i <= 31; ++i) ASSERT_TRUE(stack->Push(GASValue(i)));
    EXPECT_FALSE(stack->Push(GASValue(32)));
    EXPECT_EQ(log.Lines.size(), 1u);
    EXPECT_EQ(stack->GetTop().GetIntRaw(), 31);
    EXPECT_EQ(stack->GetSize(), 31u);
    stack->~GASPagedStack();
    GMemoryHeap::Free(mem);
}

// Random graphs against a brute-force reachability scan of the same graph.
class CollectorOracleTest : public CollectorTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    struct Model {
        std::vector<GcNode*> Nodes;
        std::vector<int> External;  // references the test holds
        std::vector<std::vector<int>> Edges;
    };

    std::vector<char> Reachable(const Model& m) const
    {
        std::vector<char> seen(m.Nodes.size(), 0);
        std::vector<int> work;
        for (size_t i = 0; i < m.Nodes.size(); ++i)
            if (m.External[i] > 0) {
                seen[i] = 1;
                work.push_back(int(i));
            }
        while (!work.empty()) {
            const int i = work.back();
            work.pop_back();
            for (int j : m.Edges[size_t(i)])
                if (!seen[size_t(j)]) {
                    seen[size_t(j)] = 1;
                    work.push_back(j);
                }
        }
        return seen;
    }

    // After a collection: exactly the unreachable nodes are finalised, each
    // once, and every live count is its holders from outside and from live
    // nodes.
    void CheckAgainstOracle(const Model& m, const GRefCountCollectorCore::Stats& stats, int finalizedBefore)
    {
        const std::vector<char> live = Reachable(m);
        std::vector<unsigned> holders(m.Nodes.size(), 0);
        for (size_t i = 0; i < m.Nodes.size(); ++i) {
            if (!live[i]) continue;
            holders[i] += unsigned(m.External[i]);
            for (int j : m.Edges[i]) ++holders[size_t(j)];
        }
        int wrong = 0;
        for (size_t i = 0; i < m.Nodes.size(); ++i) {
            const int expect = live[i] ? 0 : 1;
            if (Ledger.Finalized[i] != expect || Ledger.Destroyed[i] != expect) ++wrong;
            if (live[i] && m.Nodes[i]->GetRefCount() != holders[i]) ++wrong;
            if (live[i] && (m.Nodes[i]->IsBuffered() || m.Nodes[i]->GetRootSlot() != -1)) ++wrong;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(int(stats.ObjectsFreed), FinalizedCount() - finalizedBefore);
        EXPECT_EQ(Collector.GetRootCount(), 0u);
        EXPECT_EQ(Collector.GetFirstFreeRoot(), -1);
    }

    // Drops the test's reference to a node, or one edge out of it.
    void DropSomething(Model& m, std::mt19937& rng)
    {
        const size_t i = rng() % m.Nodes.size();
        if (Ledger.Destroyed[i]) return;
        if (m.External[i] > 0 && (rng() % 2 == 0 || m.Edges[i].empty())) {
            --m.External[i];
            m.Nodes[i]->Release();
        } else if (!m.Edges[i].empty()) {
            const size_t e = rng() % m.Edges[i].size();
            auto& kids = m.Nodes[i]->Children;
            size_t k = 0;
            while (kids[k] != m.Nodes[size_t(m.Edges[i][e])]) ++k;
            m.Edges[i][e] = m.Edges[i].back();
            m.Edges[i].pop_back();
            m.Nodes[i]->Unlink(k);
        }
    }
};

TEST_P(CollectorOracleTest, FreesExactlyTheUnreachable)
{
    constexpr int kNodes = 10000;
    std::mt19937 rng(GetParam());
    Model m;
    for (int i = 0; i < kNodes; ++i) {
        m.Nodes.push_back(Make());
        m.External.push_back(1);
        m.Edges.emplace_back();
    }
    for (int i = 0; i < kNodes; ++i) {
        const int edges = int(rng() % 4);
        for (int e = 0; e < edges; ++e) {
            // Mostly inside a cluster of 8 (self-references included), so
            // that clusters become garbage cycles; some edges go anywhere.
            const int j = rng() % 8 ? i / 8 * 8 + int(rng() % 8) : int(rng() % kNodes);
            m.Nodes[size_t(i)]->Link(m.Nodes[size_t(j)]);
            m.Edges[size_t(i)].push_back(j);
        }
        if (rng() % 5 == 0) {
            m.Nodes[size_t(i)]->AddRef();
            ++m.External[size_t(i)];
        }
    }

    unsigned collected = 0;
    for (int round = 0; round < 4; ++round) {
        const int before = FinalizedCount();
        for (int step = 0; step < kNodes / 2; ++step) DropSomething(m, rng);
        // Releases free at once only what nothing live holds.
        const std::vector<char> live = Reachable(m);
        int freedLive = 0;
        for (size_t i = 0; i < m.Nodes.size(); ++i)
            if (live[i] && Ledger.Destroyed[i]) ++freedLive;
        EXPECT_EQ(freedLive, 0);
        const int collectBefore = FinalizedCount();
        EXPECT_GE(collectBefore, before);
        GRefCountCollectorCore::Stats stats;
        Collector.Collect(&stats);
        CheckAgainstOracle(m, stats, collectBefore);
        collected += stats.ObjectsFreed;
    }
    EXPECT_GT(collected, 100u);  // the graphs do leave garbage cycles
    // Everything let go: nothing is left.
    for (size_t i = 0; i < m.Nodes.size(); ++i)
        while (m.External[i] > 0 && !Ledger.Destroyed[i]) {
            --m.External[i];
            m.Nodes[i]->Release();
        }
    Collector.Collect(nullptr);
    EXPECT_EQ(FinalizedCount(), kNodes);
    for (int d : Ledger.Destroyed) ASSERT_EQ(d, 1);
    EXPECT_EQ(Ledger.SawCollector, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CollectorOracleTest, ::testing::Values(1u, 2u, 3u, 20261214u));

}  // namespace

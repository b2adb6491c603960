#include "movieplayer/style/mesh_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/style/mesh_fixture.h"
#include "movieplayer/style/mesh_set.h"

namespace {

// As shapes do, a released shape hands its sets to the kill list.
struct TestShape : GMvMeshCacheShape {
    ~TestShape()
    {
        if (GetMeshCache()) GetMeshCache()->AddShapeToKillList(this);
    }
};

// A mesh set holding a block of the cache heap, counting its deletions.
class PayloadSet : public GMvMeshSet {
public:
    PayloadSet(unsigned payload, int* deleted) : GMvMeshSet(20, 1, false, true), pDeleted(deleted)
    {
        if (payload) {
            GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(this);
            pPayload = heap ? heap->Alloc(payload) : nullptr;
        }
    }
    ~PayloadSet() override
    {
        GMemoryHeap::Free(pPayload);
        if (pDeleted) ++*pDeleted;
    }
    void* pPayload = nullptr;
    int* pDeleted;
};

class MeshCache : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Manager = GPtr<GMvMeshCacheManager>::Adopt(new GMvMeshCacheManager(false));
        ASSERT_TRUE(Manager->GetMeshCache());
        Cache = Manager->GetMeshCache();
        Heap = Manager->GetHeap();
    }
    void TearDown() override
    {
        Cache = nullptr;
        Manager = nullptr;
        EXPECT_EQ(Global->GetUsedSpace(), 0u) << "the cache heap and its sets are gone";
        GameHeapTest::TearDown();
    }
    // A new set on the cache heap with a key of one byte.
    PayloadSet* NewSet(uint8_t key, unsigned category = 0, const GMvCharacter* instance = nullptr,
                       unsigned payload = 0)
    {
        PayloadSet* set = new (Heap) PayloadSet(payload, &Deleted);
        set->SetMeshKey(category, &key, 1, instance);
        return set;
    }
    PayloadSet* Add(TestShape& shape, uint8_t key, unsigned category = 0, const GMvCharacter* instance = nullptr,
                    unsigned payload = 0)
    {
        PayloadSet* set = NewSet(key, category, instance, payload);
        Cache->AddMeshSet(&shape, set);
        return set;
    }
    GMvMeshSet* Get(TestShape& shape, uint8_t key, unsigned category = 0, const GMvCharacter* instance = nullptr)
    {
        return Cache->GetMeshSet(&shape, instance, category, &key, 1);
    }
    std::vector<GMvMeshSet*> LRU() const
    {
        std::vector<GMvMeshSet*> out(Cache->GetLRUSize());
        out.resize(Cache->GetLRUSets(out.data(), unsigned(out.size())));
        return out;
    }
    static const GMvCharacter* Instance(int i) { return reinterpret_cast<const GMvCharacter*>(uintptr_t(0x1000 + i * 16)); }

    GPtr<GMvMeshCacheManager> Manager;
    GMvMeshCache* Cache = nullptr;
    GMemoryHeap* Heap = nullptr;
    int Deleted = 0;
};

TEST_F(MeshCache, ManagerDefaultsAndMissingParts)
{
    GMemoryHeap::HeapInfo info;
    Heap->GetHeapInfo(&info);
    EXPECT_STREQ(info.pName, "_Mesh_Cache");
    EXPECT_EQ(info.pParent, Global);
    EXPECT_EQ(info.Desc.HeapId, 5u);
    EXPECT_EQ(info.Desc.MinAlign, 32u);
    EXPECT_EQ(Manager->GetMeshCacheMemLimit(), 0x800000u);
    EXPECT_EQ(Heap->GetLimit(), 0x800000u);
    EXPECT_EQ(Manager->GetRenderGenMemLimit(), 0x40000u);
    EXPECT_EQ(Manager->GetNumLockedFrames(), 1u);
    EXPECT_TRUE(Manager->IsCacheAllMorphEnabled());
    EXPECT_FALSE(Manager->IsCacheAllScale9GridEnabled());
    EXPECT_EQ(Manager->GetStateType(), GMvState_MeshCacheManager);
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(Manager->GetRenderGen()), Heap);
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(Cache), Heap);

    // Without a heap to put them on, the manager has neither cache nor working set.
    GMemoryHeap* global = GMemory::pGlobalHeap;
    GMemory::pGlobalHeap = nullptr;
    auto bare = GPtr<GMvMeshCacheManager>::Adopt(new (global) GMvMeshCacheManager(false));
    GMemory::pGlobalHeap = global;
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->GetMeshCache(), nullptr);
    EXPECT_EQ(bare->GetRenderGenMemLimit(), 0u);
    EXPECT_EQ(bare->GetMeshCacheMemLimit(), 0u);
    EXPECT_EQ(bare->GetNumLockedFrames(), 1u);
    EXPECT_FALSE(bare->IsCacheAllMorphEnabled());
    EXPECT_FALSE(bare->IsCacheAllScale9GridEnabled());
    EXPECT_EQ(bare->GetNumTessellatedShapes(), 0u);
    EXPECT_EQ(bare->GetMeshThrashing(), 0u);
    EXPECT_EQ(bare->GetNumMeshes(), 0u);
    EXPECT_EQ(bare->GetNumBytes(), 0u);
    bare->AcquireFrameQueue();
    bare->ClearKillList();
    bare->ClearCache();
    bare->EndDisplay();
}

TEST_F(MeshCache, LockedFramesKeepNewSetsInTheFrameQueue)
{
    struct Case {
        unsigned set, frames;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{3, 3}}) {
        Manager->SetNumLockedFrames(c.set);
        EXPECT_EQ(Manager->GetNumLockedFrames(), c.frames);
        TestShape shape;
        Add(shape, 1);
        const unsigned thrashing = Manager->GetMeshThrashing();
        for (unsigned f = 1; f < c.frames; ++f) {
            Manager->AcquireFrameQueue();
            EXPECT_EQ(Cache->GetFrameQueueSize(), 1u) << c.set << " after " << f;
            Cache->extrudeLRU();
            EXPECT_EQ(Deleted, 0) << "a set in the frame queue is never evicted";
        }
        Manager->AcquireFrameQueue();
        EXPECT_EQ(Cache->GetFrameQueueSize(), 0u) << c.set;
        EXPECT_EQ(Cache->GetLRUSize(), 1u);
        EXPECT_EQ(Manager->GetNumMeshes(), 1u);
        Cache->extrudeLRU();
        EXPECT_EQ(Deleted, 1);
        EXPECT_EQ(Manager->GetMeshThrashing(), thrashing + 1);
        EXPECT_EQ(shape.GetMeshCacheNode(), nullptr) << "the last set took the node with it";
        Deleted = 0;
        Manager->ClearCache();
        Manager->SetNumLockedFrames(1);
        Manager->AcquireFrameQueue();
    }
}

TEST_F(MeshCache, HitsMoveToTheLRUTail)
{
    TestShape a, b, c;
    GMvMeshSet* sa = Add(a, 1);
    GMvMeshSet* sb = Add(b, 1);
    Manager->AcquireFrameQueue();
    GMvMeshSet* sc = Add(c, 1);
    EXPECT_EQ(LRU(), (std::vector<GMvMeshSet*>{sa, sb}));
    EXPECT_EQ(Get(a, 1), sa);
    EXPECT_EQ(LRU(), (std::vector<GMvMeshSet*>{sb, sa}));
    // A hit in the frame queue moves the set to the LRU tail at once.
    EXPECT_EQ(Get(c, 1), sc);
    EXPECT_EQ(LRU(), (std::vector<GMvMeshSet*>{sb, sa, sc}));
    EXPECT_EQ(Cache->GetFrameQueueSize(), 0u);
    EXPECT_EQ(Get(a, 2), nullptr) << "no set with that key";
    EXPECT_EQ(Get(a, 1, 2), nullptr) << "nor of that category";
    Cache->extrudeLRU();
    EXPECT_EQ(LRU(), (std::vector<GMvMeshSet*>{sa, sc})) << "the least recently used goes first";
    EXPECT_EQ(b.GetMeshCacheNode(), nullptr);
    EXPECT_EQ(b.GetMeshCache(), nullptr);
    EXPECT_EQ(a.GetMeshCache(), Cache);
}

TEST_F(MeshCache, EvictionFreeingNothingRaisesLimit)
{
    const unsigned limit = 0x40000;
    Manager->SetMeshCacheMemLimit(limit);
    EXPECT_EQ(Heap->GetLimit(), limit);
    // Sets still in the frame queue cannot go: every one is kept and the heap
    // grows past its limit instead of failing.
    std::vector<TestShape> shapes(12);
    std::vector<PayloadSet*> sets;
    for (TestShape& s : shapes) sets.push_back(Add(s, 1, 0, nullptr, 0x8000));
    for (PayloadSet* s : sets) ASSERT_NE(s->pPayload, nullptr);
    EXPECT_EQ(Deleted, 0);
    EXPECT_EQ(Manager->GetMeshThrashing(), 0u);
    const unsigned raised = Heap->GetLimit();
    EXPECT_GT(raised, limit);
    EXPECT_GE(raised, Heap->GetFootprint()) << "raised by what was asked";
    EXPECT_LT(raised, Heap->GetFootprint() + 0x10000 + 0x8000) << "and no more than the request";
    EXPECT_EQ(Manager->GetMeshCacheMemLimit(), limit) << "the configured limit stays";

    // A set in display cannot go either, even at the head of the LRU list.
    Manager->AcquireFrameQueue();
    sets[0]->InDisplayLock = true;
    const unsigned before = Heap->GetLimit();
    TestShape extra;
    PayloadSet* more = Add(extra, 1, 0, nullptr, 0x10000);
    EXPECT_NE(more->pPayload, nullptr);
    EXPECT_EQ(Deleted, 0);
    EXPECT_GT(Heap->GetLimit(), before);
    sets[0]->InDisplayLock = false;

    // Segments given back lower the limit again, never below the configured one.
    const unsigned peak = Heap->GetLimit();
    Manager->ClearCache();
    EXPECT_EQ(Deleted, 13);
    EXPECT_LT(Heap->GetLimit(), peak);
    EXPECT_GE(Heap->GetLimit(), limit);
}

TEST_F(MeshCache, FullHeapEvictsTheLeastRecentlyUsed)
{
    const unsigned limit = 0x40000;
    Manager->SetMeshCacheMemLimit(limit);
    std::vector<TestShape> shapes(24);
    std::vector<PayloadSet*> sets;
    for (TestShape& s : shapes) {
        sets.push_back(Add(s, 1, 0, nullptr, 0x8000));
        ASSERT_NE(sets.back()->pPayload, nullptr);
        Manager->AcquireFrameQueue();  // one set per frame: the earlier ones become evictable
    }
    EXPECT_GT(Deleted, 0);
    EXPECT_EQ(Manager->GetMeshThrashing(), unsigned(Deleted));
    EXPECT_EQ(Heap->GetLimit(), limit) << "eviction made room: the limit was not raised";
    EXPECT_LE(Heap->GetFootprint(), limit);
    // The oldest went: the newest is still cached, the first is not.
    EXPECT_EQ(Get(shapes.back(), 1), sets.back());
    EXPECT_EQ(Get(shapes.front(), 1), nullptr);
}

TEST_F(MeshCache, StaleScale9AndMorphSetsOfTheSameCharacterAreReplaced)
{
    struct Case {
        unsigned category;
        bool cacheAll;
        bool replaced;
    };
    for (const Case& c : {Case{GMvMeshSet::KeyCategory_Scale9, false, true},
                          Case{GMvMeshSet::KeyCategory_Scale9, true, false},
                          Case{GMvMeshSet::KeyCategory_Morph, false, true},
                          Case{GMvMeshSet::KeyCategory_Morph, true, false},
                          Case{GMvMeshSet::KeyCategory_Shape, false, false}}) {
        Manager->EnableCacheAllScale9Grid(c.cacheAll);
        Manager->EnableCacheAllMorph(c.cacheAll);
        TestShape shape;
        GMvMeshSet* mine = Add(shape, 1, c.category, Instance(1));
        GMvMeshSet* other = Add(shape, 1, c.category, Instance(2));
        (void)other;
        Deleted = 0;
        EXPECT_EQ(Get(shape, 2, c.category, Instance(1)), nullptr);
        EXPECT_EQ(Deleted, c.replaced ? 1 : 0) << c.category << " " << c.cacheAll;
        EXPECT_EQ(Get(shape, 1, c.category, Instance(2)), c.replaced ? other : mine)
            << "the other character's set is left alone";
        if (!c.replaced) {
            EXPECT_EQ(Get(shape, 1, c.category, Instance(1)), mine);
        }
        Manager->ClearCache();
    }
}

TEST_F(MeshCache, KillListDetachesAtOnceAndFreesLater)
{
    TestShape none;
    Cache->AddShapeToKillList(&none);
    EXPECT_EQ(Cache->GetKillListSize(), 0u) << "a shape without sets changes nothing";

    TestShape a, b;
    Add(a, 1);
    Add(a, 2);
    GMvMeshSet* kept = Add(b, 1);
    Manager->AcquireFrameQueue();
    Cache->AddShapeToKillList(&a);
    EXPECT_EQ(a.GetMeshCacheNode(), nullptr);
    EXPECT_EQ(a.GetMeshCache(), nullptr);
    EXPECT_EQ(Get(a, 1), nullptr);
    EXPECT_EQ(Cache->GetKillListSize(), 1u);
    EXPECT_EQ(Deleted, 0) << "freed on the display thread's next flush";
    Manager->EndDisplay();
    EXPECT_EQ(Deleted, 2);
    EXPECT_EQ(Cache->GetKillListSize(), 0u);
    EXPECT_EQ(Get(b, 1), kept);
    EXPECT_EQ(Manager->GetNumMeshes(), 1u);
}

TEST_F(MeshCache, RemoveAndClearLeaveNothingBehind)
{
    const unsigned empty = Heap->GetUsedSpace();
    TestShape a, b;
    GMvMeshSet* sa = Add(a, 1);
    EXPECT_FALSE(Cache->RemoveMeshSet(&b, sa)) << "not cached for that shape";
    EXPECT_TRUE(Cache->RemoveMeshSet(&a, sa));
    EXPECT_EQ(Deleted, 1);
    EXPECT_EQ(a.GetMeshCacheNode(), nullptr);

    // 130 sets need two pages of 127 entries; freed entries are reused.
    std::vector<TestShape> shapes(130);
    for (TestShape& s : shapes) Add(s, 1);
    Manager->AcquireFrameQueue();
    for (TestShape& s : shapes) Add(s, 2);  // queued in the frame queue
    Cache->AddShapeToKillList(&shapes[0]);
    EXPECT_EQ(Cache->GetFrameQueueSize(), 130u);
    EXPECT_EQ(Cache->GetLRUSize(), 130u);
    Manager->ClearCache();
    EXPECT_EQ(Deleted, 1 + 260);
    EXPECT_EQ(Cache->GetFrameQueueSize(), 0u);
    EXPECT_EQ(Cache->GetLRUSize(), 0u);
    EXPECT_EQ(Cache->GetKillListSize(), 0u);
    for (TestShape& s : shapes) EXPECT_EQ(s.GetMeshCacheNode(), nullptr);
    EXPECT_EQ(Heap->GetUsedSpace(), empty) << "every pool page went back";
    // The cache works again after Clear.
    EXPECT_EQ(Get(shapes[1], 1), nullptr);
    GMvMeshSet* again = Add(shapes[1], 1);
    EXPECT_EQ(Get(shapes[1], 1), again);
}

TEST_F(MeshCache, EndDisplayTrimsTheWorkingSetOverItsLimit)
{
    GMvRenderGen* gen = Manager->GetRenderGen();
    GCompoundShape& shape = gen->Shape;
    for (int i = 0; i < 2000; ++i) shape.BeginPath(0, -1, -1, float(i), 0), shape.AddVertex(float(i), 10);
    ASSERT_GT(gen->GetNumBytes(), 0u);
    Manager->SetRenderGenMemLimit(gen->GetNumBytes() + 1);
    Manager->EndDisplay();
    EXPECT_GT(gen->GetNumBytes(), 0u) << "within its limit: kept";
    Manager->SetRenderGenMemLimit(1);
    Manager->EndDisplay();
    EXPECT_EQ(gen->GetNumBytes(), 0u);
    Manager->SetRenderGenMemLimit(0);
    for (int i = 0; i < 100; ++i) shape.BeginPath(0, -1, -1, float(i), 0), shape.AddVertex(float(i), 10);
    Manager->EndDisplay();
    EXPECT_GT(gen->GetNumBytes(), 0u) << "no limit: never trimmed";
}

TEST_F(MeshCache, KillListFromAnotherThreadDuringLookups)
{
    constexpr int Shapes = 200;
    std::vector<TestShape> doomed(Shapes), kept(Shapes);
    for (int i = 0; i < Shapes; ++i) {
        Add(doomed[size_t(i)], 1);
        Add(kept[size_t(i)], 1);
    }
    Manager->AcquireFrameQueue();
    std::atomic<bool> go{false};
    std::thread killer([&] {
        while (!go.load()) std::this_thread::yield();
        for (TestShape& s : doomed) Cache->AddShapeToKillList(&s);
    });
    go = true;
    int hits = 0;
    for (int round = 0; round < 50; ++round) {
        for (TestShape& s : kept) hits += Get(s, 1) != nullptr;
        Manager->EndDisplay();
    }
    killer.join();
    Manager->EndDisplay();
    EXPECT_EQ(hits, 50 * Shapes);
    EXPECT_EQ(Deleted, Shapes);
    EXPECT_EQ(Cache->GetKillListSize(), 0u);
    EXPECT_EQ(Manager->GetNumMeshes(), unsigned(Shapes));
}

}  // namespace

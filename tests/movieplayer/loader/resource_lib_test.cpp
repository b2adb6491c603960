#include "movieplayer/loader/resource_lib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/test_resources.h"

namespace {

using Handle = GMvResourceLib::BindHandle;

class ResourceWeakLib : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Strong = new GMvResourceLib(false);
        ASSERT_NE(Strong, nullptr);
        Weak = Strong->GetWeakLib();
        ASSERT_NE(Weak, nullptr);
    }
    void TearDown() override
    {
        if (Strong) Strong->Release();
        EXPECT_EQ(Global->GetUsedSpace(), 0u) << "a resource, slot or key leaked";
        GameHeapTest::TearDown();
    }

    // Binds as the resolver and publishes a new resource under the key.
    KeyedResource* Publish(const GMvResourceKey& key)
    {
        Handle h;
        EXPECT_EQ(Weak->BindResourceKey(&h, key), Handle::RS_NeedsResolve);
        auto* r = new KeyedResource(key, &Destroyed);
        h.GetResourceSlot()->Resolve(r);
        return r;  // the creator's reference
    }

    GMvResourceLib* Strong = nullptr;
    GMvResourceWeakLib* Weak = nullptr;
    std::atomic<int> Destroyed{0};
};

TEST_F(ResourceWeakLib, TwoThreadsBindingOneKeyShareOneResolve)
{
    for (int round = 0; round < 40; ++round) {
        const std::string name = "movie" + std::to_string(round) + ".gmv";
        const GMvResourceKey key = NameKey(name.c_str());
        std::atomic<int> bound{0};
        GMvResource* results[2] = {};
        int states[2] = {};
        auto run = [&](int i) {
            Handle h;
            states[i] = Weak->BindResourceKey(&h, key);
            ++bound;
            if (states[i] == Handle::RS_NeedsResolve) {
                // Resolve only once the other thread holds the slot, so it
                // really waits for this resolve.
                while (bound.load() < 2) std::this_thread::yield();
                auto* r = new KeyedResource(key, &Destroyed);
                h.GetResourceSlot()->Resolve(r);
                r->Release();
            }
            results[i] = h.WaitForResolve();
        };
        std::thread a(run, 0), b(run, 1);
        a.join();
        b.join();
        ASSERT_EQ(states[0] + states[1], Handle::RS_NeedsResolve + Handle::RS_WaitingResolve)
            << "round " << round << ": " << states[0] << ", " << states[1];
        ASSERT_NE(results[0], nullptr);
        EXPECT_EQ(results[0], results[1]);
        GMvResource* found = Weak->GetResource(key);
        EXPECT_EQ(found, results[0]);
        found->Release();
        results[0]->Release();
        results[1]->Release();
        EXPECT_EQ(Destroyed.load(), round + 1);
    }
}

TEST_F(ResourceWeakLib, CancelWakesWaitersWithTheTextAndTheNextBindResolvesAgain)
{
    const GMvResourceKey key = NameKey("a.png");
    Handle resolver, waiter;
    ASSERT_EQ(Weak->BindResourceKey(&resolver, key), Handle::RS_NeedsResolve);
    ASSERT_EQ(Weak->BindResourceKey(&waiter, key), Handle::RS_WaitingResolve);

    GMvResource* got = reinterpret_cast<GMvResource*>(1);
    std::thread t([&] { got = waiter.WaitForResolve(); });
    resolver.GetResourceSlot()->CancelResolve("Failed to load image 'a.png'");
    t.join();
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(waiter.GetState(), Handle::RS_Error);
    EXPECT_STREQ(waiter.GetError(), "Failed to load image 'a.png'");
    EXPECT_EQ(waiter.WaitForResolve(), nullptr);

    Handle again;
    EXPECT_EQ(Weak->BindResourceKey(&again, key), Handle::RS_NeedsResolve);
}

TEST_F(ResourceWeakLib, ResolverLeavingWithoutAnAnswerCancels)
{
    const GMvResourceKey key = NameKey("lost.png");
    Handle waiter;
    {
        Handle resolver;
        ASSERT_EQ(Weak->BindResourceKey(&resolver, key), Handle::RS_NeedsResolve);
        ASSERT_EQ(Weak->BindResourceKey(&waiter, key), Handle::RS_WaitingResolve);
    }
    // Without the cancel the wait would block forever.
    ASSERT_TRUE(waiter.GetResourceSlot()->IsResolved());
    EXPECT_EQ(waiter.WaitForResolve(), nullptr);
    EXPECT_STRNE(waiter.GetError(), "");
    Handle again;
    EXPECT_EQ(Weak->BindResourceKey(&again, key), Handle::RS_NeedsResolve);
}

TEST_F(ResourceWeakLib, BoundResourceIsSharedUntilItsLastRelease)
{
    const GMvResourceKey key = NameKey("shared.png");
    KeyedResource* r = Publish(key);
    {
        Handle h;
        ASSERT_EQ(Weak->BindResourceKey(&h, key), Handle::RS_Available);
        EXPECT_EQ(h.GetResource(), r);
        EXPECT_EQ(r->GetRefCount(), 2);
    }
    EXPECT_EQ(r->GetRefCount(), 1);
    EXPECT_EQ(r->GetOwnerResourceLib(), Weak);

    r->Release();
    EXPECT_EQ(Destroyed.load(), 1);
    EXPECT_EQ(Weak->GetResource(key), nullptr);
    Handle h;
    EXPECT_EQ(Weak->BindResourceKey(&h, key), Handle::RS_NeedsResolve);
}

TEST_F(ResourceWeakLib, ResourceDyingOnAnotherThreadGivesANewSlot)
{
    const GMvResourceKey key = NameKey("dying.png");
    KeyedResource* old = Publish(key);
    GMvResource* fresh = nullptr;
    // Holding the library lock stops the release between its count reaching 0
    // and its node's removal.
    Weak->GetLock()->DoLock();
    std::thread releaser([&] { old->Release(); });
    while (old->GetRefCount() != 0) std::this_thread::yield();
    EXPECT_EQ(Weak->GetResource(key), nullptr);
    {
        Handle h;
        EXPECT_EQ(Weak->BindResourceKey(&h, key), Handle::RS_NeedsResolve);
        fresh = new KeyedResource(key, &Destroyed);
        h.GetResourceSlot()->Resolve(fresh);
    }
    // The dying resource's removal must leave the new node alone.
    Weak->GetLock()->Unlock();
    releaser.join();
    EXPECT_EQ(Destroyed.load(), 1);
    GMvResource* found = Weak->GetResource(key);
    EXPECT_EQ(found, fresh);
    if (found) found->Release();
    fresh->Release();
    EXPECT_EQ(Destroyed.load(), 2);
}

TEST_F(ResourceWeakLib, PinningHoldsOneReferenceUntilUnpinned)
{
    KeyedResource* r = Publish(NameKey("pinned.png"));
    Weak->PinResource(r);
    Weak->PinResource(r);
    EXPECT_TRUE(Weak->IsPinned(r));
    EXPECT_EQ(r->GetRefCount(), 2);

    r->Release();  // only the pin keeps it now
    EXPECT_EQ(Destroyed.load(), 0);
    GMvResource* found = Weak->GetResource(NameKey("pinned.png"));
    EXPECT_EQ(found, r);
    found->Release();

    Weak->UnpinAll();
    EXPECT_FALSE(Weak->IsPinned(r));
    EXPECT_EQ(Destroyed.load(), 1);

    KeyedResource* s = Publish(NameKey("other.png"));
    Weak->PinResource(s);
    Weak->UnpinResource(s);
    EXPECT_FALSE(Weak->IsPinned(s));
    EXPECT_EQ(s->GetRefCount(), 1);
    s->Release();
}

TEST_F(ResourceWeakLib, StrongLibraryGoingFirstDetachesItself)
{
    KeyedResource* r = Publish(NameKey("kept.png"));
    Weak->PinResource(r);
    Weak->AddRef();
    Strong->Release();  // unpins everything and detaches
    Strong = nullptr;
    EXPECT_EQ(Destroyed.load(), 0);  // the creator still holds it

    Weak->PinResource(r);
    EXPECT_FALSE(Weak->IsPinned(r));
    EXPECT_EQ(r->GetRefCount(), 1);
    Weak->UnpinAll();
    r->Release();
    EXPECT_EQ(Destroyed.load(), 1);
    Weak->Release();
}

TEST_F(ResourceWeakLib, ResourcesOutliveTheirLibraryDetached)
{
    KeyedResource* r = Publish(NameKey("survivor.png"));
    Strong->Release();
    Strong = nullptr;
    EXPECT_EQ(r->GetOwnerResourceLib(), nullptr);
    r->Release();  // must not call back into the dead library
    EXPECT_EQ(Destroyed.load(), 1);
}

TEST_F(ResourceWeakLib, KeysWithoutInterfaceNeverMatch)
{
    const GMvResourceKey empty;
    EXPECT_EQ(empty.GetHashCode(), 0u);
    EXPECT_FALSE(empty == empty);

    Handle a, b;
    ASSERT_EQ(Weak->BindResourceKey(&a, empty), Handle::RS_NeedsResolve);
    ASSERT_EQ(Weak->BindResourceKey(&b, empty), Handle::RS_NeedsResolve);
    auto* r = new KeyedResource(empty, &Destroyed);
    a.GetResourceSlot()->Resolve(r);
    EXPECT_EQ(Weak->GetResource(empty), nullptr);
    b.GetResourceSlot()->CancelResolve("nothing");
    a.Clear();
    b.Clear();
    r->Release();  // its node goes although its key finds nothing
    EXPECT_EQ(Destroyed.load(), 1);
    GArray<GPtr<GMvResource>> all;
    Weak->GetResourceArray(&all);
    EXPECT_EQ(all.GetSize(), 0u);
}

TEST_F(ResourceWeakLib, ResolvingWithAResourceWhoseKeyDiffersStillRemovesItsNode)
{
    Handle h;
    ASSERT_EQ(Weak->BindResourceKey(&h, NameKey("named.png")), Handle::RS_NeedsResolve);
    auto* r = new KeyedResource(NameKey("a-much-longer-name.png"), &Destroyed);
    h.GetResourceSlot()->Resolve(r);
    h.Clear();
    r->Release();
    EXPECT_EQ(Destroyed.load(), 1);
    Handle again;
    EXPECT_EQ(Weak->BindResourceKey(&again, NameKey("named.png")), Handle::RS_NeedsResolve);
}

TEST_F(ResourceWeakLib, ResourceArrayListsLiveResourcesOnly)
{
    KeyedResource* a = Publish(NameKey("a.png"));
    KeyedResource* b = Publish(NameKey("bb.png"));
    Handle pending;
    ASSERT_EQ(Weak->BindResourceKey(&pending, NameKey("c.png")), Handle::RS_NeedsResolve);

    GArray<GPtr<GMvResource>> all;
    Weak->GetResourceArray(&all);
    ASSERT_EQ(all.GetSize(), 2u);
    EXPECT_TRUE((all[0].GetPtr() == a && all[1].GetPtr() == b) || (all[0].GetPtr() == b && all[1].GetPtr() == a));
    EXPECT_EQ(a->GetRefCount(), 2);
    all.Clear();
    a->Release();
    b->Release();
}

TEST_F(ResourceWeakLib, ManyKeysInFewBuckets)
{
    // Names of equal length share a hash: chains grow, shrink and rehash.
    std::vector<KeyedResource*> rs;
    for (int i = 0; i < 100; ++i) rs.push_back(Publish(NameKey(("k" + std::to_string(1000 + i)).c_str())));
    for (int i = 0; i < 100; i += 2) rs[i]->Release();
    for (int i = 0; i < 100; ++i) {
        GMvResource* found = Weak->GetResource(NameKey(("k" + std::to_string(1000 + i)).c_str()));
        EXPECT_EQ(found, i % 2 ? rs[i] : nullptr) << i;
        if (found) found->Release();
    }
    for (int i = 1; i < 100; i += 2) rs[i]->Release();
    EXPECT_EQ(Destroyed.load(), 100);
}

TEST_F(ResourceWeakLib, ImageHeapIsAChildOfTheGlobalHeap)
{
    GMemoryHeap* heap = Weak->GetImageHeap();
    ASSERT_NE(heap, nullptr);
    EXPECT_STREQ(heap->GetName(), "_ResourceLib_Images");
    GMemoryHeap::HeapInfo info;
    heap->GetHeapInfo(&info);
    EXPECT_EQ(info.pParent, Global);
    EXPECT_EQ(info.Desc.Flags & GMemoryHeap::HeapFlag_DebugHeap, 0u);
    EXPECT_EQ(info.Desc.MinAlign, 64u);
    EXPECT_EQ(info.Desc.HeapId, 7u);

    GMvResourceLib* debug = new GMvResourceLib(true);
    debug->GetWeakLib()->GetImageHeap()->GetHeapInfo(&info);
    EXPECT_NE(info.Desc.Flags & GMemoryHeap::HeapFlag_DebugHeap, 0u);
    debug->Release();
}

TEST(ResourceId, GenerateIdString)
{
    struct Case {
        uint32_t Id;
        char Prefix;
        const char* Text;
        unsigned Digits;
    };
    const Case cases[] = {
        {0x6FFFF, 0, "FFFFF", 4}, {0x00000, 'X', "X0", 1},    {0x001A2, 0, "I1A2", 3}, {0x40000, 0, "I0", 1},
        {0x50007, 0, "G7", 1},    {0x9002A, 0, "F2A", 1 + 1}, {0x7000F, 0, "IF", 1},   {0x6ABCD, 'Q', "QABCD", 4},
    };
    for (const Case& c : cases) {
        char buffer[6];
        std::memset(buffer, 0x55, sizeof(buffer));
        EXPECT_EQ(GMvResourceId(c.Id).GenerateIdString(buffer, sizeof(buffer), c.Prefix), c.Digits) << c.Text;
        EXPECT_STREQ(buffer, c.Text);
    }
    char small[5] = "abc";
    EXPECT_EQ(GMvResourceId(0x1A2).GenerateIdString(small, sizeof(small)), 0u);
    EXPECT_STREQ(small, "");
}

}  // namespace

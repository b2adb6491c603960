#include "movieplayer/kernel/refcount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"

namespace {

std::atomic<int> gDestroyed{0};

class Counted : public GRefCountBase<Counted, 2> {
public:
    ~Counted() override { ++gDestroyed; }
    int Payload[8] = {};
};

class CountedNTS : public GRefCountBaseNTS<CountedNTS, 322> {
public:
    ~CountedNTS() override { ++gDestroyed; }
};

class Weakly : public GRefCountBaseWeakSupport<Weakly, 322> {
public:
    ~Weakly() override { ++gDestroyed; }
};

class RefCountTest : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        gDestroyed = 0;
    }
};

TEST_F(RefCountTest, LastReleaseDestroysOnce)
{
    Counted* c = new Counted;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetRefCount(), 1);
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(c), Global);
    c->AddRef();
    c->Release();
    EXPECT_EQ(gDestroyed, 0);
    c->Release();
    EXPECT_EQ(gDestroyed, 1);

    CountedNTS* n = new CountedNTS;
    n->AddRef();
    n->Release();
    n->Release();
    EXPECT_EQ(gDestroyed, 2);
    EXPECT_EQ(Global->GetUsedSpace(), 0u);
}

TEST_F(RefCountTest, PlacementFormAllocatesInTheGivenHeap)
{
    GMemoryHeap* child = Global->CreateHeap("objects", Desc(0, 16, 0x1000, 0x1000));
    Counted* c = new (child) Counted;
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(c), child);
    {
        GPtr<Counted> a = GPtr<Counted>::Adopt(c);
        GPtr<Counted> b = a;
        EXPECT_EQ(c->GetRefCount(), 2);
    }
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_EQ(child->GetUsedSpace(), 0u);
    child->Release();
}

TEST_F(RefCountTest, WeakProxies)
{
    GMemoryHeap* child = Global->CreateHeap("weak", Desc(0, 16, 0x1000, 0x1000));
    Weakly* w = new (child) Weakly;
    GWeakPtrProxy* p1 = w->CreateWeakProxy();
    GWeakPtrProxy* p2 = w->CreateWeakProxy();
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(p1->RefCount, 3) << "the object's own and two";
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(p1), child) << "the proxy lives where the object does";
    p1->Release();
    p2->Release();

    // A weak pointer outlives the object, then lets go of the proxy.
    GWeakPtr<Weakly> weak(w);
    {
        GPtr<Weakly> strong = weak.Lock();
        EXPECT_EQ(strong.GetPtr(), w);
        EXPECT_EQ(w->GetRefCount(), 2);
    }
    w->Release();
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_NE(weak.GetProxy(), nullptr);
    EXPECT_EQ(weak.GetProxy()->pObject, nullptr);
    EXPECT_GT(child->GetUsedSpace(), 0u) << "the proxy is still held";
    EXPECT_EQ(weak.Lock().GetPtr(), nullptr);
    EXPECT_EQ(weak.GetProxy(), nullptr);
    EXPECT_EQ(child->GetUsedSpace(), 0u) << "the last proxy reference freed it";

    // With no weak pointer left, the object's destructor frees the proxy.
    Weakly* v = new (child) Weakly;
    v->CreateWeakProxy()->Release();
    v->Release();
    EXPECT_EQ(child->GetUsedSpace(), 0u);
    child->Release();
}

TEST_F(RefCountTest, ConfigurationStatesCarryTheirType)
{
    struct Handler : GMvFSCommandHandler {
        void Callback(GMvMovieView*, const char*, const char*) override {}
    };
    GPtr<Handler> h = GPtr<Handler>::Adopt(new Handler);
    EXPECT_EQ(h->GetStateType(), GMvState_FSCommandHandler);
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(h.GetPtr()), Global);
}

TEST_F(RefCountTest, ConcurrentAddRefReleaseDestroysOnce)
{
    Counted* c = new Counted;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([c] {
            for (int i = 0; i < 100000; ++i) {
                c->AddRef();
                c->Release();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(gDestroyed, 0);
    EXPECT_EQ(c->GetRefCount(), 1);
    // Eight threads each drop one of eight references: exactly one destroys.
    for (int i = 0; i < 7; ++i) c->AddRef();
    threads.clear();
    for (int t = 0; t < 8; ++t) threads.emplace_back([c] { c->Release(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(gDestroyed, 1);
}

}  // namespace

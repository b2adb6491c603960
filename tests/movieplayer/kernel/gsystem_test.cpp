#include "movieplayer/kernel/gsystem.h"

#include <gtest/gtest.h>

#include <cstring>

#include "movieplayer/kernel/fake_host.h"

namespace {

TEST(GSystem, InitTwiceKeepsTheFirstHostAndDestroyRunsOnce)
{
    CountingHost first, second;
    first.HostInfo.Granularity = 0x800000;
    GMemoryHeap::HeapDesc desc;
    desc.HeapId = 7;

    GSystem::Destroy();  // before Init: nothing
    EXPECT_EQ(first.ReleaseCalls, 0u);
    EXPECT_EQ(GSystem::GetSysAlloc(), nullptr);

    GSystem::Init(desc, &first);
    ASSERT_EQ(GSystem::GetSysAlloc(), &first);
    GMemoryHeap* global = GMemory::pGlobalHeap;
    ASSERT_NE(global, nullptr);
    GMemoryHeap::HeapInfo info;
    global->GetHeapInfo(&info);
    EXPECT_EQ(info.Desc.HeapId, 1u) << "the global heap's id is forced to 1";
    EXPECT_STREQ(info.pName, "Global");
    EXPECT_EQ(info.pParent, nullptr);

    GSystem::Init(desc, &second);
    EXPECT_EQ(GSystem::GetSysAlloc(), &first);
    EXPECT_EQ(GMemory::pGlobalHeap, global);
    EXPECT_EQ(second.InfoCalls, 0u);

    GSystem::Destroy();
    GSystem::Destroy();
    EXPECT_EQ(first.ReleaseCalls, 1u);
    EXPECT_EQ(second.ReleaseCalls, 0u);
    EXPECT_EQ(GSystem::GetSysAlloc(), nullptr);
    EXPECT_EQ(GMemory::pGlobalHeap, nullptr);
    EXPECT_TRUE(first.Live.empty());

    // Up again over another host.
    GSystem::Init(desc, &second);
    EXPECT_EQ(GSystem::GetSysAlloc(), &second);
    GSystem::Destroy();
    EXPECT_EQ(second.ReleaseCalls, 1u);
}

TEST(GSystem, InitWithoutAHostRunsOverTheDefaultAllocator)
{
    GSystem::Init();
    ASSERT_EQ(GSystem::GetSysAlloc(), GSystem::GetDefaultSysAlloc());
    ASSERT_NE(GMemory::pGlobalHeap, nullptr);
    // Blocks of several sizes, a large one among them, come and go.
    void* blocks[3] = {GMemory::pGlobalHeap->Alloc(24), GMemory::pGlobalHeap->Alloc(5000),
                       GMemory::pGlobalHeap->Alloc(3u << 20)};
    for (void* p : blocks) {
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x5A, 24);
    }
    for (void* p : blocks) GMemoryHeap::Free(p);
    GSystem::Destroy();
    EXPECT_EQ(GSystem::GetSysAlloc(), nullptr);
    // The same allocator again: it belongs to the process, not to one Init.
    GSystem::Init();
    EXPECT_EQ(GSystem::GetSysAlloc(), GSystem::GetDefaultSysAlloc());
    GSystem::Destroy();
}

}  // namespace

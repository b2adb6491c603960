#include "movieplayer/kernel/gsystem.h"

#include <gtest/gtest.h>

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

}  // namespace

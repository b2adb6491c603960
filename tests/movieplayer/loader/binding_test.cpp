#include "movieplayer/loader/binding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/test_resources.h"

namespace {

class ResourceBinding : public GameHeapTest {
protected:
    void TearDown() override
    {
        EXPECT_EQ(Global->GetUsedSpace(), 0u);
        GameHeapTest::TearDown();
    }
    GPtr<GMvResource> NewResource()
    {
        return GPtr<GMvResource>::Adopt(new KeyedResource(GMvResourceKey(), &Destroyed));
    }
    std::atomic<int> Destroyed{0};
};

TEST_F(ResourceBinding, TableGrowsInSixteens)
{
    struct Step {
        unsigned Index;
        unsigned CountAfter;
    };
    const Step steps[] = {{0, 16}, {15, 16}, {16, 32}, {31, 32}, {47, 48}, {100, 112}, {3, 112}};
    GMvResourceBinding binding(Global);
    std::vector<GPtr<GMvResource>> kept(steps[std::size(steps) - 1].CountAfter);
    for (const Step& s : steps) {
        GMvResourceBindData data;
        data.pResource = NewResource();
        data.pBinding = &binding;
        ASSERT_TRUE(binding.SetBindData(s.Index, data));
        EXPECT_EQ(binding.GetResourceCount(), s.CountAfter) << s.Index;
        kept[s.Index] = data.pResource;
    }
    // Every entry where it was written, the others empty, after all the moves.
    for (unsigned i = 0; i < binding.GetResourceCount() + 2; ++i) {
        GMvResourceBindData out;
        out.pResource = NewResource();  // overwritten, so dropped
        binding.GetResourceData_Locked(&out, i);
        const GMvResource* want = i < kept.size() ? kept[i].GetPtr() : nullptr;
        EXPECT_EQ(out.pResource.GetPtr(), want) << i;
        EXPECT_EQ(out.pBinding, want ? &binding : nullptr) << i;
    }
    kept.clear();
    EXPECT_EQ(Destroyed.load(), int(binding.GetResourceCount()) + 2);  // only the table holds the rest
}

TEST_F(ResourceBinding, ReplacingAnEntryDropsTheOldResource)
{
    GMvResourceBinding binding(Global);
    GMvResourceBindData data;
    data.pResource = NewResource();
    ASSERT_TRUE(binding.SetBindData(5, data));
    data.pResource = NewResource();
    ASSERT_TRUE(binding.SetBindData(5, data));
    EXPECT_EQ(Destroyed.load(), 1);
    data.pResource = nullptr;
    EXPECT_EQ(Destroyed.load(), 1);
    binding.Destroy();
    EXPECT_EQ(Destroyed.load(), 2);
    EXPECT_EQ(binding.GetResourceCount(), 0u);
    GMvResourceBindData out;
    binding.GetResourceData_Locked(&out, 5);  // after Destroy: empty, not a read of a freed table
    EXPECT_EQ(out.pResource.GetPtr(), nullptr);
}

TEST_F(ResourceBinding, FrozenTableRefusesWritesAndIndicesBeyondAnyTable)
{
    GMvResourceBinding binding(nullptr);  // the global heap
    GMvResourceBindData data;
    data.pResource = NewResource();
    EXPECT_FALSE(binding.SetBindData(0xFFFFFFFFu, data));
    EXPECT_FALSE(binding.SetBindData(0xFFFFFFF0u, data));
    EXPECT_EQ(binding.GetResourceCount(), 0u);
    ASSERT_TRUE(binding.SetBindData(2, data));
    binding.Freeze();
    EXPECT_FALSE(binding.SetBindData(3, data));
    GMvResourceBindData out;
    binding.GetResourceData(&out, 2);
    EXPECT_EQ(out.pResource.GetPtr(), data.pResource.GetPtr());
    binding.GetResourceData(&out, 16);
    EXPECT_EQ(out.pResource.GetPtr(), nullptr);
}

TEST_F(ResourceBinding, ReadersOnOtherThreadsWhileBindingAndAfterFreezing)
{
    GMvResourceBinding binding(Global);
    std::vector<GPtr<GMvResource>> resources;
    for (int i = 0; i < 64; ++i) resources.push_back(NewResource());
    std::atomic<bool> frozen{false};
    auto reader = [&] {
        GMvResourceBindData out;
        for (int pass = 0; !frozen.load() || pass < 2; ++pass)
            for (unsigned i = 0; i < 64; ++i) {
                binding.GetResourceData(&out, i);
                if (out.pResource) {
                    EXPECT_EQ(out.pResource.GetPtr(), resources[i].GetPtr());
                }
            }
    };
    std::thread r1(reader), r2(reader);
    for (unsigned i = 0; i < 64; ++i) {
        GMvResourceBindData data;
        data.pResource = resources[i];
        data.pBinding = &binding;
        binding.SetBindData(i, data);
    }
    binding.Freeze();
    frozen = true;
    r1.join();
    r2.join();
}

}  // namespace

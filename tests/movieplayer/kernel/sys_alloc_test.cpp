#include "movieplayer/kernel/sys_alloc_wrapper.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "movieplayer/kernel/fake_host.h"
#include "support/soak.h"

namespace {

GSysAlloc::Info MakeInfo(unsigned minAlign, unsigned maxAlign, unsigned granularity)
{
    GSysAlloc::Info info = {};
    info.MinAlign = minAlign;
    info.MaxAlign = maxAlign;
    info.Granularity = granularity;
    return info;
}

struct HostCase {
    std::string Name;
    GSysAlloc::Info Info;
    // Runs against the wrapper and checks what the host saw.
    std::function<void(GSysAllocWrapper&, CountingHost&)> Check;
};

TEST(SysAllocWrapper, HostHandOverEdgeCases)
{
    const std::vector<HostCase> cases = {
        {"granularity 0 is used directly", MakeInfo(8, 0x1000, 0),
         [](GSysAllocWrapper& w, CountingHost& host) {
             GSysAlloc::Info seen;
             w.GetInfo(&seen);
             EXPECT_EQ(seen.MinAlign, 8u);
             EXPECT_EQ(seen.MaxAlign, 0x1000u);
             EXPECT_EQ(seen.Granularity, 0u);
             EXPECT_FALSE(seen.HasRealloc);
             EXPECT_EQ(w.GetSysAlloc(), &host);
             unsigned size = 0, align = 0;
             void* p = w.AllocSysDirect(10000, 64, &size, &align);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(host.DirectCalls, 1u);
             EXPECT_EQ(w.GetUsedSpace(), 10000u);
             w.FreeSysDirect(p, size, align);
             void* q = w.Alloc(5000, 16);
             ASSERT_EQ(host.Requests.size(), 2u);
             EXPECT_EQ(host.Requests[1].Size, 5000u);
             w.Free(q, 5000, 16);
         }},
        {"8 MiB host sees only 8 MiB multiples at alignment 4096", MakeInfo(4, 0, 0x800000),
         [](GSysAllocWrapper& w, CountingHost& host) {
             GSysAlloc::Info seen;
             w.GetInfo(&seen);
             EXPECT_EQ(seen.Granularity, 0u);
             EXPECT_EQ(seen.MinAlign, 0u);
             EXPECT_TRUE(seen.HasRealloc);
             std::vector<std::pair<void*, unsigned>> blocks;
             for (unsigned size : {4096u, 0x4000u, 0x100000u, 0x7FF000u, 0x900000u, 0x4000u}) {
                 void* p = w.Alloc(size, 4096);
                 ASSERT_NE(p, nullptr);
                 EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u);
                 blocks.push_back({p, size});
             }
             for (auto& r : host.Requests) {
                 EXPECT_EQ(r.Size % 0x800000, 0u) << r.Size;
                 EXPECT_EQ(r.Align, 4096u);
             }
             for (auto& [p, size] : blocks) w.Free(p, size, 4096);
         }},
        {"direct block at align 16 asks size + 4096", MakeInfo(4, 0, 0x800000),
         [](GSysAllocWrapper& w, CountingHost& host) {
             unsigned size = 0, align = 0;
             void* p = w.AllocSysDirect(100000, 16, &size, &align);
             ASSERT_NE(p, nullptr);
             ASSERT_EQ(host.Requests.size(), 1u);
             EXPECT_EQ(host.Requests[0].Size, 100000u + 4096u);
             EXPECT_EQ(host.Requests[0].Align, 16u);
             EXPECT_EQ(size, 100000u + 4096u);
             EXPECT_EQ(align, 16u);
             EXPECT_EQ(host.DirectCalls, 0u);
             w.FreeSysDirect(p, size, align);
         }},
        {"direct block at align 4096 asks exactly size", MakeInfo(4, 0, 0x800000),
         [](GSysAllocWrapper& w, CountingHost& host) {
             unsigned size = 0, align = 0;
             void* p = w.AllocSysDirect(100000, 4096, &size, &align);
             ASSERT_NE(p, nullptr);
             ASSERT_EQ(host.Requests.size(), 1u);
             EXPECT_EQ(host.Requests[0].Size, 100000u);
             EXPECT_EQ(host.Requests[0].Align, 4096u);
             w.FreeSysDirect(p, size, align);
         }},
        {"MaxAlign 0 is no limit", MakeInfo(4, 0, 0x800000),
         [](GSysAllocWrapper& w, CountingHost& host) {
             unsigned size = 0, align = 0;
             void* p = w.AllocSysDirect(50000, 0x100000, &size, &align);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(align, 0x100000u);
             EXPECT_EQ(host.Requests[0].Size, 50000u);
             w.FreeSysDirect(p, size, align);
         }},
        {"a small MaxAlign makes room to align inside", MakeInfo(4, 0x1000, 0x800000),
         [](GSysAllocWrapper& w, CountingHost& host) {
             unsigned size = 0, align = 0;
             void* p = w.AllocSysDirect(50000, 0x10000, &size, &align);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(align, 0x1000u);
             EXPECT_EQ(host.Requests[0].Size, 50000u + 0x10000u);
             w.FreeSysDirect(p, size, align);
         }},
        {"MinAlign 0 is 1", MakeInfo(0, 0, 0x800000),
         [](GSysAllocWrapper& w, CountingHost& host) {
             EXPECT_EQ(w.GetMinAlign(), 1u);
             unsigned size = 0, align = 0;
             void* p = w.AllocSysDirect(3000, 0, &size, &align);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(host.Requests[0].Align, 1u);
             EXPECT_EQ(host.Requests[0].Size, 3000u + 4096u);
             w.FreeSysDirect(p, size, align);
         }},
        {"root direct blocks bypass the granulator in host units", MakeInfo(4, 0, 0x800000),
         [](GSysAllocWrapper& w, CountingHost& host) {
             EXPECT_EQ(w.GetSysDirectGranularity(), 0x800000u);
             EXPECT_EQ(w.GetMinAlign(), 4u);
             void* p = w.AllocSysDirect(100);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(host.Requests[0].Size, 0x800000u);
             EXPECT_EQ(host.Requests[0].Align, 4u);
             EXPECT_EQ(w.GetUsedSpace(), 0x800000u);
             w.FreeSysDirect(p, 100);
             EXPECT_EQ(w.GetUsedSpace(), 0u);
         }},
    };
    for (const HostCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CountingHost host;
        host.HostInfo = c.Info;
        {
            GSysAllocWrapper wrapper(&host);
            c.Check(wrapper, host);
            EXPECT_EQ(wrapper.GetUsedSpace(), 0u);
            EXPECT_EQ(wrapper.GetFootprint(), 0u);
        }
        EXPECT_EQ(host.Errors, 0u);
        EXPECT_TRUE(host.Live.empty());
    }
}

TEST(SysAllocWrapper, SizesWhoseRoundingPassesTheUnsignedRangeFail)
{
    CountingHost host;
    host.HostInfo = MakeInfo(4, 0, 0x800000);
    GSysAllocWrapper w(&host);
    unsigned size = 0, align = 0;
    EXPECT_EQ(w.Alloc(0xFFFFFFFFu, 4096), nullptr);
    EXPECT_EQ(w.Alloc(0xFFFFF000u, 4096), nullptr);  // fits, but not with its descriptor page
    EXPECT_EQ(w.AllocSysDirect(0xFFFFF800u, 16, &size, &align), nullptr);
    EXPECT_EQ(w.AllocSysDirect(0xFFFFFFF0u), nullptr);
    EXPECT_EQ(host.Calls, 0u);
    EXPECT_EQ(w.GetUsedSpace(), 0u);
}

// A random mix of every way memory is taken through the wrapper comes back to nothing.
TEST(SysAllocWrapper, UsedSpaceAndFootprintReturnToZeroAfterRandomTrace)
{
    for (unsigned granularity : {0u, 0x10000u, 0x800000u}) {
        SCOPED_TRACE(granularity);
        CountingHost host;
        host.HostInfo = MakeInfo(4, 0, granularity);
        host.HostInfo.HasRealloc = granularity == 0;
        GSysAllocWrapper w(&host);
        struct Live {
            void* P;
            unsigned Size, Align, Kind;
        };
        std::vector<Live> live;
        std::mt19937 rng(1234 + granularity);
        uint64_t expectUsed = 0;
        const int steps = test_support::SoakSteps(1000);
        for (int i = 0; i < steps; ++i) {
            const unsigned op = rng() % 8;
            if (op < 4 || live.empty()) {
                const unsigned kind = rng() % 3;
                const unsigned size = 1 + rng() % 200000;
                const unsigned align = 4096u << (rng() % 3);
                if (kind == 0) {
                    if (void* p = w.Alloc(size, align)) {
                        live.push_back({p, size, align, 0});
                        expectUsed += size;
                    }
                } else if (kind == 1) {
                    unsigned as = 0, aa = 0;
                    if (void* p = w.AllocSysDirect(size, align >> (rng() % 9), &as, &aa)) {
                        live.push_back({p, as, aa, 1});
                        expectUsed += as;
                    }
                } else if (void* p = w.AllocSysDirect(size)) {
                    live.push_back({p, size, 0, 2});
                    expectUsed += GHeap::RoundUp(size, w.GetSysDirectGranularity());
                }
            } else {
                const size_t at = rng() % live.size();
                Live l = live[at];
                live[at] = live.back();
                live.pop_back();
                if (l.Kind == 0) {
                    w.Free(l.P, l.Size, l.Align);
                    expectUsed -= l.Size;
                } else if (l.Kind == 1) {
                    w.FreeSysDirect(l.P, l.Size, l.Align);
                    expectUsed -= l.Size;
                } else {
                    w.FreeSysDirect(l.P, l.Size);
                    expectUsed -= GHeap::RoundUp(l.Size, w.GetSysDirectGranularity());
                }
            }
            ASSERT_EQ(w.GetUsedSpace(), expectUsed);
        }
        for (const Live& l : live) {
            if (l.Kind == 0)
                w.Free(l.P, l.Size, l.Align);
            else if (l.Kind == 1)
                w.FreeSysDirect(l.P, l.Size, l.Align);
            else
                w.FreeSysDirect(l.P, l.Size);
        }
        EXPECT_EQ(w.GetUsedSpace(), 0u);
        EXPECT_EQ(w.GetFootprint(), 0u);
        EXPECT_EQ(host.Errors, 0u);
        EXPECT_TRUE(host.Live.empty());
    }
}

}  // namespace

#pragma once

#include <gtest/gtest.h>

#include "movieplayer/kernel/fake_host.h"
#include "movieplayer/kernel/gsystem.h"
#include "movieplayer/kernel/heap_pagetable.h"
#include "movieplayer/kernel/heap_root.h"
#include "movieplayer/kernel/memory_heap.h"

// The memory system brought up as the game does it, over a counting host.
class GameHeapTest : public ::testing::Test {
protected:
    static GMemoryHeap::HeapDesc GameDesc()
    {
        GMemoryHeap::HeapDesc d;
        d.Flags = 0;
        d.MinAlign = 16;
        d.Granularity = 0x4000;
        d.Reserve = 0x4000;
        d.Threshold = 0x40000;
        d.Limit = 0;
        d.HeapId = 1;
        d.Arena = 0;
        return d;
    }
    void SetUp() override
    {
        Host.HostInfo.MinAlign = 4;
        Host.HostInfo.Granularity = 0x800000;
        GSystem::Init(GameDesc(), &Host);
        ASSERT_NE(GMemory::pGlobalHeap, nullptr);
        Global = GMemory::pGlobalHeap;
    }
    void TearDown() override { GSystem::Destroy(); }

    static GHeapSegment* SegmentOf(const void* p)
    {
        return GHeapGlobalPageTable->GetSegment(reinterpret_cast<uintptr_t>(p));
    }
    static GMemoryHeap::HeapDesc Desc(unsigned flags, unsigned minAlign, unsigned granularity, unsigned reserve,
                                      unsigned threshold = 0xFFFFFFFFu, unsigned limit = 0)
    {
        GMemoryHeap::HeapDesc d;
        d.Flags = flags;
        d.MinAlign = minAlign;
        d.Granularity = granularity;
        d.Reserve = reserve;
        d.Threshold = threshold;
        d.Limit = limit;
        return d;
    }

    CountingHost Host;
    GMemoryHeap* Global = nullptr;
};

// Sums what a heap reports of its segments.
struct SegmentSum : GHeapSegVisitor {
    uint64_t Bytes = 0;
    unsigned Count = 0;
    void Visit(unsigned cat, const GMemoryHeap*, UPInt, UPInt size) override
    {
        if (cat == 5) {
            Bytes += size;
            ++Count;
        }
    }
};

#pragma once

#include <gtest/gtest.h>

#include "movieplayer/kernel/gsystem.h"
#include "tests/movieplayer/kernel/fake_host.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/kernel/sys_alloc_wrapper.h"

// The movie heaps over the C heap, and a child heap standing for a movie's.
class TextHeapTest : public ::testing::Test {
protected:

    void SetUp() override
    {
        GMemoryHeap::HeapDesc d;
        d.Granularity = 0x4000;
        d.Reserve = 0x4000;
        d.HeapId = 1;
        GSystem::Init(d, &Host);
        ASSERT_NE(GMemory::pGlobalHeap, nullptr);
        GMemoryHeap::HeapDesc md;
        Heap = GMemory::pGlobalHeap->CreateHeap("movie", md);
        ASSERT_NE(Heap, nullptr);
    }
    void TearDown() override
    {
        Heap->Release();
        GSystem::Destroy();
    }

    MallocTestHost Host;
    GMemoryHeap* Heap = nullptr;
};

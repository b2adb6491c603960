#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "movieplayer/kernel/gsystem.h"
#include "tests/movieplayer/kernel/fake_host.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/script/as_builtin_names.h"
#include "movieplayer/script/as_string.h"
#include "movieplayer/script/as_string_manager.h"

// A string's bytes, all of them.
inline std::string Bytes(const GASString& s)
{
    return std::string(s.ToCStr(), s.GetSize());
}

// Records what reaches the log as (type, text).
class RecordingLog : public GMvLog {
public:
    struct Line {
        unsigned Type;
        std::string Text;
    };
    void LogMessageVarg(unsigned type, const char* format, va_list args) override
    {
        char buffer[4096];
        vsnprintf(buffer, sizeof(buffer), format, args);
        Lines.push_back({type, buffer});
    }
    std::vector<Line> Lines;
};

// The movie heaps up, and a movie-like heap of its own for the strings.
class StringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GMemoryHeap::HeapDesc desc;
        desc.MinAlign = 16;
        desc.Granularity = 0x4000;
        desc.Reserve = 0x4000;
        desc.Threshold = 0x40000;
        desc.HeapId = 1;
        GSystem::Init(desc, &Host);
        ASSERT_NE(GMemory::pGlobalHeap, nullptr);
        GMemoryHeap::HeapDesc movie;
        movie.Flags = GMemoryHeap::HeapFlag_NoLocks;
        movie.Granularity = 0x4000;
        movie.Reserve = 0;
        Heap = GMemory::pGlobalHeap->CreateHeap("movie", movie);
        ASSERT_NE(Heap, nullptr);
    }
    void TearDown() override
    {
        if (Heap) Heap->Release();
        GSystem::Destroy();
    }

    MallocTestHost Host;
    GMemoryHeap* Heap = nullptr;
};

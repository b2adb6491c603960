// Set-up shared by the movie player's benchmarks: the movie heaps brought up
// as the game does it, and a read-only file over memory so that only the code
// under test is measured.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "movieplayer/kernel/gfile.h"
#include "movieplayer/kernel/gsystem.h"

namespace bench {

// The instruction run (scripts/bench-instructions.sh sets DRASK_BENCH_INSTRUCTIONS):
// each compared side runs once in a function of its own and nothing is timed.
inline bool InstructionRun()
{
    static const bool on = std::getenv("DRASK_BENCH_INSTRUCTIONS") != nullptr;
    return on;
}

// A host like the game's: 8 MiB units from the C heap, alignment not honoured.
class GameLikeHost : public GSysAlloc {
public:
    void GetInfo(Info* info) const override
    {
        info->MinAlign = 4;
        info->Granularity = 0x800000;
    }
    void* Alloc(unsigned size, unsigned) override { return std::malloc(size); }
    bool Free(void* p, unsigned, unsigned) override
    {
        std::free(p);
        return true;
    }
};

// A game-like host that keeps the blocks given back to it and hands them out
// again to requests of the same size. A run on such a host after a first one
// of the same work does not wait for the system to fault fresh pages in,
// which on this machine costs tens of microseconds a page, varying from run
// to run: a benchmark of the work's growth would otherwise measure the page
// faults of its large run.
class KeptBlocksHost : public GameLikeHost {
public:
    KeptBlocksHost() = default;
    KeptBlocksHost(const KeptBlocksHost&) = delete;
    KeptBlocksHost& operator=(const KeptBlocksHost&) = delete;
    ~KeptBlocksHost() override
    {
        for (const auto& [size, p] : Kept) GameLikeHost::Free(p, size, 0);
    }
    void* Alloc(unsigned size, unsigned align) override
    {
        const auto it = Kept.find(size);
        if (it == Kept.end()) return GameLikeHost::Alloc(size, align);
        void* p = it->second;
        Kept.erase(it);
        return p;
    }
    bool Free(void* p, unsigned size, unsigned) override
    {
        Kept.emplace(size, p);
        return true;
    }

private:
    std::multimap<unsigned, void*> Kept;
};

inline GMemoryHeap::HeapDesc GameDesc()
{
    GMemoryHeap::HeapDesc d;
    d.Flags = 0;
    d.MinAlign = 16;
    d.Granularity = 0x4000;
    d.Reserve = 0x4000;
    d.Threshold = 0x40000;
    d.HeapId = 1;
    return d;
}

// The movie heaps for the life of one benchmark, on a host of their own or
// on one that outlives them.
struct MovieMemory {
    GameLikeHost Host;
    MovieMemory() { GSystem::Init(GameDesc(), &Host); }
    explicit MovieMemory(GSysAlloc* host) { GSystem::Init(GameDesc(), host); }
    ~MovieMemory() { GSystem::Destroy(); }
    MovieMemory(const MovieMemory&) = delete;
    MovieMemory& operator=(const MovieMemory&) = delete;
};

class MemoryFile : public GFile {
public:
    explicit MemoryFile(const std::vector<uint8_t>& b) : Bytes(b) {}
    const char* GetFilePath() override { return nullptr; }
    bool IsValid() override { return true; }
    bool IsWritable() override { return false; }
    int32_t Tell() override { return int32_t(Pos); }
    int64_t LTell() override { return Pos; }
    int32_t GetLength() override { return int32_t(Bytes.size()); }
    int64_t LGetLength() override { return int64_t(Bytes.size()); }
    int32_t GetErrorCode() override { return 0; }
    int32_t Write(const uint8_t*, int32_t) override { return -1; }
    int32_t Read(uint8_t* b, int32_t n) override
    {
        const int64_t left = int64_t(Bytes.size()) - Pos;
        const int32_t k = int32_t(left < n ? left : n);
        if (k <= 0) return 0;
        std::copy(Bytes.begin() + Pos, Bytes.begin() + Pos + k, b);
        Pos += k;
        return k;
    }
    int32_t SkipBytes(int32_t n) override { return int32_t(LSeek(n, Seek_Cur)); }
    int32_t BytesAvailable() override { return int32_t(int64_t(Bytes.size()) - Pos); }
    bool Flush() override { return true; }
    int32_t Seek(int32_t o, int origin) override { return int32_t(LSeek(o, origin)); }
    int64_t LSeek(int64_t o, int origin) override
    {
        Pos = (origin == Seek_Cur ? Pos : origin == Seek_End ? int64_t(Bytes.size()) : 0) + o;
        return Pos;
    }
    bool ChangeSize(int32_t) override { return false; }
    int32_t CopyFromStream(GFile*, int32_t) override { return 0; }
    bool Close() override { return true; }

private:
    const std::vector<uint8_t>& Bytes;
    int64_t Pos = 0;
};

}  // namespace bench

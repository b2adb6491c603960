#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "movieplayer/kernel/sys_alloc.h"

// A counting host allocator. Like the game's host it ignores the alignment it is
// asked for (blocks come back 16-aligned, never on a page boundary) unless told
// to honour it; it can fail at the n-th request and can resize in place within
// a block's reserved capacity.
class CountingHost : public GSysAlloc {
public:
    struct Request {
        unsigned Size;
        unsigned Align;
    };

    Info HostInfo = {};
    bool HonourAlign = false;
    unsigned FailAt = 0;  // 1-based index of the Alloc call that fails; 0 never
    unsigned Calls = 0;
    unsigned DirectCalls = 0;
    unsigned ReleaseCalls = 0;
    mutable unsigned InfoCalls = 0;
    unsigned Errors = 0;  // frees that did not match an outstanding block
    std::vector<Request> Requests;

    struct Block {
        unsigned Size;
        unsigned Align;
        unsigned Capacity;
        void* Raw;
    };
    std::map<uintptr_t, Block> Live;

    ~CountingHost() override
    {
        for (auto& [p, b] : Live) std::free(b.Raw);
    }

    void GetInfo(Info* info) const override
    {
        ++InfoCalls;
        *info = HostInfo;
    }

    void* Alloc(unsigned size, unsigned align) override
    {
        ++Calls;
        Requests.push_back({size, align});
        if (FailAt && Calls == FailAt) return nullptr;
        const unsigned capacity = HostInfo.HasRealloc ? size * 4 : size;
        void* raw = nullptr;
        uintptr_t p = 0;
        if (HonourAlign && align > 16) {
            raw = std::aligned_alloc(align, (uint64_t(capacity) + align - 1) / align * align);
            p = reinterpret_cast<uintptr_t>(raw);
        } else {
            // 16-aligned and never page-aligned, as a general-purpose heap may give.
            raw = std::malloc(uint64_t(capacity) + 4096 + 16);
            if (raw) {
                p = (reinterpret_cast<uintptr_t>(raw) + 4095) / 4096 * 4096 + 16;
            }
        }
        if (!raw) return nullptr;
        Live[p] = {size, align, capacity, raw};
        return reinterpret_cast<void*>(p);
    }

    bool Free(void* p, unsigned size, unsigned align) override
    {
        auto it = Live.find(reinterpret_cast<uintptr_t>(p));
        if (it == Live.end() || it->second.Size != size || it->second.Align != align) {
            ++Errors;
            return false;
        }
        std::free(it->second.Raw);
        Live.erase(it);
        return true;
    }

    bool ReallocInPlace(void* p, unsigned oldSize, unsigned newSize, unsigned /*align*/) override
    {
        auto it = Live.find(reinterpret_cast<uintptr_t>(p));
        if (it == Live.end() || it->second.Size != oldSize) {
            ++Errors;
            return false;
        }
        if (!HostInfo.HasRealloc || newSize > it->second.Capacity) return false;
        it->second.Size = newSize;
        return true;
    }

    void* AllocSysDirect(unsigned size, unsigned align, unsigned* actualSize, unsigned* actualAlign) override
    {
        ++DirectCalls;
        *actualSize = size;
        *actualAlign = align;
        return Alloc(size, align);
    }

    bool FreeSysDirect(void* p, unsigned size, unsigned align) override { return Free(p, size, align); }

    void ReleaseSystemSingleton() override { ++ReleaseCalls; }

    uint64_t OutstandingBytes() const
    {
        uint64_t total = 0;
        for (auto& [p, b] : Live) total += b.Size;
        return total;
    }
    // True when [p, p + size) lies inside one outstanding block.
    bool Holds(uintptr_t p, uint64_t size) const
    {
        auto it = Live.upper_bound(p);
        if (it == Live.begin()) return false;
        --it;
        return p >= it->first && p + size <= it->first + it->second.Size;
    }
};

// A host like the game's: C-heap blocks, alignment not honoured. For fixtures
// that only need movie heaps to come from somewhere.
class MallocTestHost : public GSysAlloc {
public:
    void GetInfo(Info* info) const override
    {
        info->MinAlign = 4;
        info->Granularity = 0x100000;
    }
    void* Alloc(unsigned size, unsigned) override { return std::malloc(size); }
    bool Free(void* p, unsigned, unsigned) override
    {
        std::free(p);
        return true;
    }
};

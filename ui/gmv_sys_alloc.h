#pragma once

// The game's host allocator of the movie player: the movie player's heaps
// take their memory from the game's general-purpose allocation in 8 MiB
// granules (the granularity makes the movie player's own granulator carve them).

#include "movieplayer/kernel/sys_alloc.h"

class QuorGMvSysAlloc : public GSysAlloc {
public:
    static constexpr unsigned kGranularity = 0x800000;

    ~QuorGMvSysAlloc() override = default;

    void GetInfo(Info* info) const override;
    // A fresh block of size bytes, or null after a memory report line on
    // "GAME". The alignment is not honoured: the granulator above only uses
    // the 4096-aligned part of each block.
    void* Alloc(unsigned size, unsigned align) override;
    bool Free(void* p, unsigned size, unsigned align) override;
    void ReleaseSystemSingleton() override {}

protected:
    // Where the blocks come from; a test allocator refuses some.
    virtual unsigned char* AllocateBlock(unsigned size);
};

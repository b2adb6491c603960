#pragma once

// Standing in until the cycle collector is built: the collector a movie root
// embeds, with its frame policy's parameters and call counts. Collecting
// frees nothing yet, so every collection reports 0 objects freed.

#include <cstdint>

class GASRefCountCollector {
public:
    GASRefCountCollector() { SetParams(~0u, ~0u); }

    // All bits set keeps a default: no frame interval, 1000 roots.
    void SetParams(unsigned framesBetween, unsigned maxRoots)
    {
        CollectFrameInterval = framesBetween == ~0u ? 0 : framesBetween;
        RootThreshold = BaseRootThreshold = maxRoots == ~0u ? 1000 : maxRoots;
    }
    // Once per movie frame.
    void AdvanceFrame()
    {
        ++TotalFrames;
        ++FramesSinceCollect;
    }
    void ForceCollect()
    {
        ++ForcedCollections;
        FramesSinceCollect = 0;
    }
    // A collection for a heap at its limit.
    void ForceEmergencyCollect()
    {
        ForceCollect();
        ++EmergencyCollections;
        RootThreshold = BaseRootThreshold;
    }

    unsigned CollectFrameInterval = 0;
    unsigned RootThreshold = 1000;
    unsigned BaseRootThreshold = 1000;
    unsigned TotalFrames = 0;
    unsigned FramesSinceCollect = 0;
    unsigned ForcedCollections = 0;
    unsigned EmergencyCollections = 0;
};

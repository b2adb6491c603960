#pragma once

// The fuzz targets built into the replay program, by name.
#include <cstddef>
#include <cstdint>

struct DraskFuzzReplayTarget {
    const char* Name;
    int (*TestOneInput)(const uint8_t* data, size_t size);
};

extern const DraskFuzzReplayTarget kDraskFuzzReplayTargets[];
extern const size_t kDraskFuzzReplayTargetCount;

#pragma once

// Stands in for the static glyph packer until it is built: its parameters
// (state type 17), stored and captured by the bind states, and the generator
// the binding calls for each frame's fonts.

#include <cstdint>
#include <vector>

#include "movieplayer/kernel/refcount.h"

class GMvFontResource;
class GMvImageCreator;
class GMvLog;
class GMemoryHeap;

class GMvFontPackParams : public GMvState {
public:
    GMvFontPackParams() : GMvState(GMvState::StateType(17)) {}
    // How many times the binding asked for glyph textures; the generator counts.
    unsigned GenerateCalls = 0;
};

// Until the packer exists it only counts its calls.
inline void GMv_GenerateFontBitmaps(GMvFontPackParams* params, const std::vector<GMvFontResource*>& fonts,
                                    GMvImageCreator*, GMvState* /*renderConfig*/, GMvLog*, uint32_t* /*idGenerator*/,
                                    GMemoryHeap*, bool /*background*/)
{
    if (params && !fonts.empty()) ++params->GenerateCalls;
}

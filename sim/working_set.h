#pragma once

// Placeholder of the animation lookup until animation is built: the banks an
// item's animations are found in, the HDR adjustment record that item
// attribute records keep per animation symbol, and the one animation query
// the state graphs make. It lives with the simulation because the attribute
// record holds it by value; the animation code replaces it with the real
// lookup, reached through the game item services.

#include <cstdint>
#include <set>

#include "foundation/maths.h"

namespace Animation {

class cWorkingSet {
public:
    uint32_t mPreBank = 0;
    uint32_t mSourceBank = 0;
    // Source-file hashes not to load; may be null.
    const std::set<uint32_t>* mNoLoadSources = nullptr;

    // The HDR adjustment of one animation symbol.
    struct tHDRSetting {
        float add = 0.0f;
        float mult = 0.0f;
    };
};

// One animation as the named-position queries see it.
class cAnimation {
public:
    virtual ~cAnimation() = default;
    // The world transform (base applied) of the symbol in the frame shown at
    // `time`; false when the frame has no such symbol. Play modes 0 and 1
    // hold the last frame, 2 wraps.
    virtual bool GetSymbolTransform(uint32_t symbol, const Mat3x2& base, float time, int32_t playMode, Mat3x2& out,
                                    unsigned flags, const cWorkingSet& set) const = 0;
};

}  // namespace Animation

#pragma once

// Names of the float properties that the level's property and HSL regions
// carry, hashed with Util::HashI. One list for the level loader and the
// full-screen effects that read them.

#include <cstdint>

#include "foundation/hash.h"

namespace PropertyRegion {

inline constexpr uint32_t kHDRMultiplier = Util::HashI("eHDRMultiplier");
inline constexpr uint32_t kHDRStdDev = Util::HashI("eHDRStdDev");
inline constexpr uint32_t kHSLFocusType = Util::HashI("eHSLFocusType");
inline constexpr uint32_t kHSLDepth = Util::HashI("eHSLDepth");
inline constexpr uint32_t kHSLLayering = Util::HashI("eHSLLayering");

// The nine grading slots of one HSL entry, in slot order.
inline constexpr uint32_t kHSLSlots[9] = {
    Util::HashI("eHSLHue"),       Util::HashI("eHSLSaturation"), Util::HashI("eHSLLuminance"),
    Util::HashI("eHSLContrast"),  Util::HashI("eHSLBloomScale"), Util::HashI("eHSLTintRed"),
    Util::HashI("eHSLTintGreen"), Util::HashI("eHSLTintBlue"),   Util::HashI("eHSLAlpha"),
};

}  // namespace PropertyRegion

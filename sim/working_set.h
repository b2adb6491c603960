#pragma once

// Placeholder of the animation lookup until animation is built: only the HDR
// adjustment record that item attribute records keep per animation symbol. It
// lives with the simulation because the attribute record holds it by value;
// the animation code replaces it with the real lookup.

namespace Animation {

class cWorkingSet {
public:
    // The HDR adjustment of one animation symbol.
    struct tHDRSetting {
        float add = 0.0f;
        float mult = 0.0f;
    };
};

}  // namespace Animation

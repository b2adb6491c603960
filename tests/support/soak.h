#pragma once

#include <cstdlib>

namespace test_support {

// Soaks and long random traces run a CI-sized number of steps by default;
// DRASK_SOAK_SCALE=<n> (1 to 1000) runs n times as many for a longer local run.
inline int SoakScale()
{
    const char* text = std::getenv("DRASK_SOAK_SCALE");
    if (!text) return 1;
    const long scale = std::strtol(text, nullptr, 10);
    return scale < 1 ? 1 : scale > 1000 ? 1000 : static_cast<int>(scale);
}

inline int SoakSteps(int ciSteps)
{
    return ciSteps * SoakScale();
}

}  // namespace test_support

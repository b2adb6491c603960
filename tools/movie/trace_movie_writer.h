#pragma once

// The trace movie of the headless runner's checks: three frames at 12 fps
// whose scripts trace, a child clip with an enterFrame clip event, and an
// init action for the child's definition. The third frame stops the movie.

#include <cstdint>
#include <vector>

namespace moviewriter {

std::vector<uint8_t> TraceRunMovie();

}  // namespace moviewriter

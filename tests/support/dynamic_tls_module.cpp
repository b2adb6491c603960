// A loadable module with thread-local storage of its own: the loader gives
// each thread its block with malloc on first use, as it does for the GL
// driver's libraries.
#include <cstdint>

namespace {
thread_local void* tSlots[3];
}  // namespace

// The address of this thread's block (allocating it on the first call).
extern "C" std::uintptr_t DynamicTlsBlock()
{
    return reinterpret_cast<std::uintptr_t>(&tSlots[0]);
}

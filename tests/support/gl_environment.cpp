// Linked into the test executables that open a GL context. The GL driver, the
// window system and the bus library keep allocations for the life of the
// process and are unloaded when a device goes, after which the leak checker
// can no longer tell where they came from. Keeping every loaded object mapped
// until exit lets the suppressions below match them by name; leaks of our own
// code are still reported.

#include <cstdlib>

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:libSDL2-2.0.so\n"
           "leak:libX11.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libGLX.so\n"
           "leak:libGL.so\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n";
}

// Interposes the loader's dlclose for the whole test process: the driver loads
// some objects again with each new device, so pinning what is loaded at one
// moment is not enough.
extern "C" int dlclose(void*)
{
    return 0;
}

// The software rasteriser's worker threads outlive every device and are still
// running when the leak checker stops the process's threads at exit; under
// load its stopping thread then crashed now and then, failing a test that had
// passed. Rasterising on the calling thread leaves none behind.
namespace {
const bool kSingleThreadedRasteriser = [] { return setenv("LP_NUM_THREADS", "0", 0) == 0; }();
}  // namespace

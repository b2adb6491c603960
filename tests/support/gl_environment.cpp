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

// The address sanitizer's runtime guesses where a loaded module's thread-local
// block begins and ends from the 16 bytes before it when the block starts 16
// bytes past a page, a header that this C library no longer writes: there it
// finds its own record of the allocation and, at exit, the leak check scans
// from a small number to far beyond, and its stopping thread dies of it. The
// GL driver's libraries keep such blocks, and one lands there by chance (a
// group of tests then failed at exit after passing, every run of a whole
// ctest). Without the guess nothing is lost: those blocks are allocated by
// the loader, which the leak check counts as reachable and scans anyway.
// (tests/support/dynamic_tls_exit_main.cpp places a block there on purpose.)
// ASAN_OPTIONS still overrides this.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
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

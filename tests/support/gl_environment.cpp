// Linked into the test executables that open a GL context. The GL driver, the
// window system and the bus library keep allocations for the life of the
// process and are unloaded when a device goes, after which the leak checker
// can no longer tell where they came from. Keeping every loaded object mapped
// until exit lets the suppressions below match them by name; leaks of our own
// code are still reported.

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

// The GL driver, the window system and the bus library keep allocations for
// the life of the process and are unloaded when SDL shuts down, after which
// the leak checker can no longer tell where they came from. Keeping every
// library that was loaded at run time mapped until exit lets the suppressions
// below match them by name; leaks of our own code are still reported.
#include "support/gl_environment.h"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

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

namespace gfxtest {

void PinLoadedLibraries()
{
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &paths);
    for (const std::string& p : paths) dlopen(p.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace gfxtest

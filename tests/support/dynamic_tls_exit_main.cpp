// Checks that a process with the GL programs' leak-checker environment
// survives the leak check at exit when a loaded module's thread-local block
// starts 16 bytes past a page boundary. The address sanitizer's runtime reads
// the 16 bytes before such a block as a header of an old C library's, which
// here is its own record of the allocation, and its leak check then scanned
// a garbage range and crashed. GL programs meet this by chance (the GL
// driver's libraries keep thread-local blocks); this program places the block
// there on purpose. Exits 0 when the block was placed; the leak check at exit
// decides the rest.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/sibling_program.h"

int main()
{
    const std::string path = SiblingProgram("libdynamic_tls_module.so");
    void* module = dlopen(path.c_str(), RTLD_NOW);
    if (!module) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
        return 1;
    }
    auto block = reinterpret_cast<std::uintptr_t (*)()>(dlsym(module, "DynamicTlsBlock"));
    if (!block) {
        std::fprintf(stderr, "the module has no DynamicTlsBlock\n");
        return 1;
    }

    // The block is as large as the module's storage (three pointers). Blocks
    // of one size come out of the allocator one after another: take them until
    // the next one starts a page (plus the allocator's 16-byte header).
    constexpr size_t kBlock = 3 * sizeof(void*);
    constexpr size_t kPage = 4096;
    std::vector<void*> taken;
    taken.reserve(1 << 16);
    std::uintptr_t stride = 0;
    while (taken.size() < taken.capacity()) {
        void* p = std::malloc(kBlock);
        if (!taken.empty()) stride = reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(taken.back());
        taken.push_back(p);
        if (stride > 0 && stride < kPage && (reinterpret_cast<std::uintptr_t>(p) + stride) % kPage == 16) break;
    }
    const std::uintptr_t at = block();
    for (void* p : taken) std::free(p);
    if (at % kPage != 16) {
        std::fprintf(stderr, "the thread-local block landed at %#lx, not 16 bytes past a page: the check did not run\n",
                     static_cast<unsigned long>(at));
        return 1;
    }
    std::printf("thread-local block at %#lx\n", static_cast<unsigned long>(at));
    return 0;
}

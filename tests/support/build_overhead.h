#pragma once

// Peak checks bound how much a program's resident size may grow with what it
// is allowed to allocate. Some builds hold more than the program allocates:
// the thread sanitizer keeps shadow memory beside every word the program
// writes, so its resident size grows by a multiple of the program's memory.
// The checks scale their bounds by what this build holds per byte written,
// measured in this process, which is built and instrumented alike.

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace buildoverhead {

// This process's resident size now, in KiB.
inline long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Resident bytes per byte a program maps and writes, at least 1.
inline double ResidentPerWritten()
{
    static const double factor = [] {
        const size_t size = size_t(64) << 20;
        const long before = ResidentKiB();
        void* const block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) return 1.0;
        // Word by word, as a program fills its objects; one bulk fill may
        // be accounted in the sanitizer's shadow more cheaply.
        volatile long* const words = static_cast<volatile long*>(block);
        for (size_t i = 0; i < size / sizeof(long); ++i) words[i] = long(i);
        const long after = ResidentKiB();
        munmap(block, size);
        return std::max(1.0, double(after - before) / double(size >> 10));
    }();
    return factor;
}

// A bound of the given MiB for a program built as this one is.
inline long ScaledMiB(long mib)
{
    return long(double(mib) * ResidentPerWritten() + 0.5);
}

// Processor time this build takes for what an uninstrumented build does in
// one second: the thread sanitizer checks every memory access, which runs the
// bounded movie runs 2.5 to 33 times slower (text searches and watched names
// the most), and a whole parallel run slows them further. Bounds of processor
// time scale by it; at 8 a run that took minutes uninstrumented still fails.
inline double CpuPerUninstrumentedSecond()
{
#if defined(__SANITIZE_THREAD__)
    return 8.0;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    return 8.0;
#else
    return 1.0;
#endif
#else
    return 1.0;
#endif
}

}  // namespace buildoverhead

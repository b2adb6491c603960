#pragma once

#include <cstddef>
#include <cstdint>

class GMemoryHeap;
struct GHeapSegment;

using UPInt = uintptr_t;

// Receives the segments of a heap or of the root: (category, heap or null, start, size).
class GHeapSegVisitor {
public:
    virtual ~GHeapSegVisitor() {}
    virtual void Visit(unsigned cat, const GMemoryHeap* heap, UPInt addr, UPInt size) = 0;
};

// Receives blocks inside segments: (segment header or null, start, size, category).
class GHeapMemVisitor {
public:
    virtual ~GHeapMemVisitor() {}
    virtual void Visit(const GHeapSegment* seg, UPInt addr, UPInt size, unsigned cat) = 0;
};

// Inlines every call inside a hot function of the heap.
#if defined(__GNUC__)
#define GHEAP_HOT_PATH __attribute__((flatten))
#else
#define GHEAP_HOT_PATH
#endif

namespace GHeap {

constexpr unsigned kPageShift = 12;
constexpr unsigned kPageSize = 1u << kPageShift;

// Index of the highest set bit; v must not be 0.
inline unsigned UpperBit(uint64_t v) { return 63u - static_cast<unsigned>(__builtin_clzll(v)); }
inline bool IsPow2(uint64_t v) { return v && !(v & (v - 1)); }
// Rounds up to a multiple of a, which need not be a power of two. Widened so that
// callers can see a result that no longer fits an unsigned size.
inline uint64_t RoundUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }
inline uint64_t RoundDown(uint64_t v, uint64_t a) { return v / a * a; }
// The same for a power of two, without a division on the hot paths.
inline uint64_t RoundUpPow2(uint64_t v, uint64_t a) { return (v + a - 1) & ~(a - 1); }
constexpr uint64_t kMaxSize = 0xFFFFFFFFu;

}  // namespace GHeap

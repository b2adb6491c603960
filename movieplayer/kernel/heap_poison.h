#pragma once

#include <cstddef>

// Under AddressSanitizer the interiors of free blocks are poisoned, so a use
// after free inside a movie heap is reported like one in the C heap.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
inline void GHeapPoison(void* p, size_t size) { ASAN_POISON_MEMORY_REGION(p, size); }
inline void GHeapUnpoison(void* p, size_t size) { ASAN_UNPOISON_MEMORY_REGION(p, size); }
#else
inline void GHeapPoison(void*, size_t) {}
inline void GHeapUnpoison(void*, size_t) {}
#endif

// Counts the program's heap allocations: every global operator new adds one.
// Linked into the benchmark programs that count (alloc_counter.cpp); benchmarks read
// the count before and after the code they measure.
#pragma once

#include <cstdint>

namespace Bench {

uint64_t AllocationCount();

}  // namespace Bench

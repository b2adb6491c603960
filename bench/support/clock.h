// The clock that benchmarks read to time their passes: the steady clock. A
// thread CPU clock looked immune to a shared machine, but on a virtual
// machine it now and then reads far less than a pass took, which made one
// side of a ratio look faster than it was. Other programs' turns only add
// time, and the benchmarks judge their fastest passes or totals over many.
#pragma once

#include <chrono>

namespace bench {

inline double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds on the steady clock since `since`.
inline double SecondsSince(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace bench

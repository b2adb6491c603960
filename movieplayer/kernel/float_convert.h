#pragma once

#include <cmath>
#include <limits>

// Float to integer without undefined behaviour: NaN gives 0, values beyond
// the target's range give its nearest end, everything else truncates toward
// zero as a plain cast would.
template <class Int>
Int GSaturatingCast(double value)
{
    static_assert(std::numeric_limits<Int>::is_integer, "integer targets only");
    if (std::isnan(value)) return 0;
    constexpr double lo = double(std::numeric_limits<Int>::min());
    // The largest double below max + 1: max itself may not be representable.
    constexpr double hiExclusive = (double(std::numeric_limits<Int>::max()) + 1.0);
    if (value <= lo) return std::numeric_limits<Int>::min();
    if (value >= hiExclusive) return std::numeric_limits<Int>::max();
    return Int(value);
}

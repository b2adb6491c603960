#pragma once

// Double to integer conversions with the processor's "integer indefinite"
// result: truncation toward zero, and for NaN or a value whose truncation
// does not fit, the type's most negative value (0x8000, INT32_MIN,
// INT64_MIN). A plain cast of such a value is undefined behaviour; every
// built-in class converts through these.

#include <cmath>
#include <cstdint>
#include <limits>

template <class Int>
inline Int GASSaturateDouble(double v)
{
    constexpr Int sentinel = std::numeric_limits<Int>::min();
    if (std::isnan(v)) return sentinel;
    const double t = std::trunc(v);
    // min is -2^(n-1), exact in a double; max + 1 is 2^(n-1), also exact.
    constexpr double low = double(std::numeric_limits<Int>::min());
    constexpr double highExclusive = -low;
    if (t < low || t >= highExclusive) return sentinel;
    return Int(t);
}

inline int16_t GASDoubleToInt16(double v) { return GASSaturateDouble<int16_t>(v); }
inline int32_t GASDoubleToInt32(double v) { return GASSaturateDouble<int32_t>(v); }
inline int64_t GASDoubleToInt64(double v) { return GASSaturateDouble<int64_t>(v); }

// A colour-transform multiplier given in percent, kept at the 8.8 fixed
// point a movie stores it in (_alpha = 33 reads back 32.8125). Infinities
// and NaN pass as they are; no clamping.
inline float GASPercentToCxformMultiply(double percent)
{
    const double m = percent / 100.0;
    if (!std::isfinite(m)) return float(m);
    return float(std::trunc(m * 256.0) / 256.0);
}

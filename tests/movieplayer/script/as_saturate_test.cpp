// Double to integer conversions: truncation, and the most negative value
// for NaN and for values out of range, all without undefined behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "movieplayer/script/as_saturate.h"

namespace {

TEST(SaturateTest, TruncatesInRangeAndGivesTheSentinelOutside)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    const double p31 = 2147483648.0;            // 2^31
    const double p63 = 9223372036854775808.0;   // 2^63
    const struct {
        double In;
        int16_t I16;
        int32_t I32;
        int64_t I64;
    } cases[] = {
        {nan, INT16_MIN, INT32_MIN, INT64_MIN},
        {inf, INT16_MIN, INT32_MIN, INT64_MIN},
        {-inf, INT16_MIN, INT32_MIN, INT64_MIN},
        {-0.5, 0, 0, 0},
        {0.5, 0, 0, 0},
        {-0.0, 0, 0, 0},
        {-1.9, -1, -1, -1},
        {32767.9, 32767, 32767, 32767},
        {32768.0, INT16_MIN, 32768, 32768},
        {-32768.5, INT16_MIN, -32768, -32768},
        {-32769.0, INT16_MIN, -32769, -32769},
        {p31 - 1, INT16_MIN, INT32_MAX, 2147483647},
        {p31, INT16_MIN, INT32_MIN, 2147483648LL},
        {-p31, INT16_MIN, INT32_MIN, -2147483648LL},
        {-p31 - 1, INT16_MIN, INT32_MIN, -2147483649LL},
        {p63, INT16_MIN, INT32_MIN, INT64_MIN},
        {-p63, INT16_MIN, INT32_MIN, INT64_MIN},
        // The largest double below 2^63 still fits.
        {std::nextafter(p63, 0.0), INT16_MIN, INT32_MIN, 9223372036854774784LL},
        {1e300, INT16_MIN, INT32_MIN, INT64_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(GASDoubleToInt16(c.In), c.I16);
        EXPECT_EQ(GASDoubleToInt32(c.In), c.I32);
        EXPECT_EQ(GASDoubleToInt64(c.In), c.I64);
    }
    // The sentinels are the bit patterns the built-ins document.
    EXPECT_EQ(uint16_t(GASDoubleToInt16(nan)), 0x8000u);
    EXPECT_EQ(uint32_t(GASDoubleToInt32(nan)), 0x80000000u);
    EXPECT_EQ(uint64_t(GASDoubleToInt64(nan)), 0x8000000000000000ull);
}

}  // namespace

// Arbitrary bytes as a filter list: once as the body of a tag read through
// the movie stream, once as a record in memory. Both readers must stay inside
// their data, keep at most four descriptions, agree on the result, the
// descriptions and the bytes consumed, and only consume when given no array.
#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/loader/filter_list.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/loader/stream_context.h"

namespace {

class FilterFuzzLog : public GMvLog {
public:
    void LogMessageVarg(unsigned, const char* format, va_list args) override
    {
        char buffer[256];
        vsnprintf(buffer, sizeof buffer, format, args);
    }
};

bool SameDesc(const GMvFilterDesc& a, const GMvFilterDesc& b)
{
    return a.Flags == b.Flags && a.BlurX == b.BlurX && a.BlurY == b.BlurY && a.Strength == b.Strength &&
           a.Angle == b.Angle && a.Distance == b.Distance && a.Color == b.Color;
}

void Run(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFF) return;
    FilterFuzzLog log;
    // One long-form tag around the input, then bytes of a following tag the
    // reader must never reach.
    const uint8_t header[] = {uint8_t((70 << 6 | 0x3F) & 0xFF), uint8_t((70 << 6 | 0x3F) >> 8), uint8_t(size),
                              uint8_t(size >> 8), uint8_t(size >> 16), 0};
    std::vector<uint8_t> movie(sizeof header + size + 64, 0xEE);
    std::copy(header, header + sizeof header, movie.begin());
    std::copy(data, data + size, movie.begin() + sizeof header);
    GMvStream stream(movie.data(), unsigned(movie.size()), nullptr, &log, nullptr);
    stream.OpenTag();
    const int start = stream.Tell();
    GMvFilterDesc fromStream[4];
    const int n = GMv_LoadFilters(&stream, fromStream, 4);
    CHECK(n >= -1 && n <= 4);
    CHECK(stream.Tell() >= start && stream.Tell() <= stream.GetTagEndPosition());
    const unsigned streamUsed = unsigned(stream.Tell() - start);

    std::vector<uint8_t> record(data, data + size);
    GMvStreamContext context(record.empty() ? nullptr : record.data(), unsigned(record.size()));
    GMvFilterDesc fromRecord[4];
    const int m = GMv_LoadFilters(&context, fromRecord, 4, &log);
    CHECK(m == n);
    CHECK(context.CurByteIndex <= record.size());
    if (n >= 0) {
        CHECK(context.CurByteIndex == streamUsed);
        for (int i = 0; i < n; ++i) CHECK(SameDesc(fromStream[i], fromRecord[i]));
        GMvStreamContext counting(record.data(), unsigned(record.size()));
        CHECK(GMv_LoadFilters(&counting, nullptr, 4) == 0);
        CHECK(counting.CurByteIndex == streamUsed);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mpfuzz::StartMemorySystem();
    Run(data, size);
    return 0;
}

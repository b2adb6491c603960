#include "movieplayer/loader/filter_list.h"

#include <algorithm>
#include <cmath>

#include "movieplayer/loader/log.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/loader/stream_context.h"

namespace {

// Body sizes after the identifier byte.
constexpr unsigned FilterDropShadowSize = 23, FilterBlurSize = 9, FilterGlowSize = 15, FilterBevelSize = 27,
                   FilterColorMatrixSize = 80;
// Gradient kinds: a colour count n, then 5 n + this. Convolution: two matrix
// sizes w and h, then 4 w h + this.
constexpr unsigned FilterGradientTail = 19, FilterConvolutionTail = 13;
constexpr unsigned FilterMaxKept = 4;

// The stream's reads bounded by its tag.
class FilterStreamReader {
public:
    explicit FilterStreamReader(GMvStream* s) : S(s) { S->Align(); }
    uint64_t Left() const { return S->GetTagBytesLeft(); }
    uint8_t U8() { return S->ReadU8(); }
    uint16_t U16() { return S->ReadU16(); }
    uint32_t U32() { return S->ReadU32(); }
    void Skip(uint64_t n) { S->SetPosition(int(S->Tell() + int64_t(n))); }
    void ToEnd() { S->SetPosition(S->GetTagEndPosition()); }
    void Fail(const char* what, unsigned index, unsigned count) const
    {
        S->LogError("Error: filter list %s (filter %u of %u)\n", what, index, count);
    }

private:
    GMvStream* S;
};

// The context's memory, bounded by its size. The position is kept here and
// handed back when the list is done: the descriptions written meanwhile are
// bytes that could alias the context's own fields.
class FilterContextReader {
public:
    FilterContextReader(GMvStreamContext* s, GMvLog* log) : S(s), Log(log), Data(s->pData), Size(s->DataSize)
    {
        S->Align();
        Pos = S->CurByteIndex > Size ? Size : S->CurByteIndex;
    }
    ~FilterContextReader() { S->CurByteIndex = Pos; }
    FilterContextReader(const FilterContextReader&) = delete;
    FilterContextReader& operator=(const FilterContextReader&) = delete;

    uint64_t Left() const { return uint64_t(Size) - Pos; }
    uint8_t U8() { return Data[Pos++]; }
    uint16_t U16()
    {
        const uint16_t v = uint16_t(Data[Pos] | Data[Pos + 1] << 8);
        Pos += 2;
        return v;
    }
    uint32_t U32()
    {
        const uint32_t v = uint32_t(Data[Pos]) | uint32_t(Data[Pos + 1]) << 8 | uint32_t(Data[Pos + 2]) << 16 |
                           uint32_t(Data[Pos + 3]) << 24;
        Pos += 4;
        return v;
    }
    void Skip(uint64_t n) { Pos += unsigned(n); }
    void ToEnd() { Pos = Size; }
    void Fail(const char* what, unsigned index, unsigned count) const
    {
        if (Log) Log->LogError("Error: filter list %s (filter %u of %u)\n", what, index, count);
    }

private:
    GMvStreamContext* S;
    GMvLog* Log;
    const uint8_t* Data;
    unsigned Size;
    unsigned Pos = 0;
};

uint8_t FilterShadowFlags(unsigned id, uint8_t b)
{
    unsigned flags = id;
    if (b & 0x40) flags |= GMvFilterDesc::KnockOut;
    if (!(b & 0x20)) flags |= GMvFilterDesc::HideObject;
    if ((b & 0x0F) > 1) flags |= GMvFilterDesc::HighQuality;
    return uint8_t(flags);
}

uint32_t FilterColor(uint32_t rgba)
{
    // Stored red, green, blue, alpha: the little-endian word has red lowest.
    const uint32_t r = rgba & 0xFF, g = (rgba >> 8) & 0xFF, b = (rgba >> 16) & 0xFF, a = rgba >> 24;
    return a << 24 | r << 16 | g << 8 | b;
}

template <class Reader>
int LoadFilterList(Reader& in, GMvFilterDesc* descs, unsigned limit)
{
    using namespace GMvFilterUnits;
    const unsigned keep = descs ? std::min(limit, FilterMaxKept) : 0;
    if (in.Left() < 1) {
        in.Fail("has no count byte", 0, 0);
        return -1;
    }
    const unsigned count = in.U8();
    unsigned kept = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (in.Left() < 1) {
            in.Fail("ends early", i, count);
            in.ToEnd();
            return -1;
        }
        const unsigned id = in.U8();
        uint64_t size = 0;
        switch (id) {
            case 1:
                size = FilterBlurSize;
                break;
            case 2:
                size = FilterGlowSize;
                break;
            case 3:
                size = FilterBevelSize;
                break;
            case 6:
                size = FilterColorMatrixSize;
                break;
            case 4:
            case 7:
                // The size follows from the colour count, read here.
                size = in.Left() >= 1 ? 5 * uint64_t(in.U8()) + FilterGradientTail : 1;
                break;
            case 5:
                if (in.Left() >= 2) {
                    const uint64_t w = in.U8(), h = in.U8();
                    size = 4 * w * h + FilterConvolutionTail;
                } else {
                    size = 2;  // more than is left: the overrun below
                }
                break;
            default:
                size = FilterDropShadowSize;
                break;  // 0 and every unknown kind
        }
        if (in.Left() < size) {
            in.Fail("runs past its record", i, count);
            in.ToEnd();
            return -1;
        }
        const bool stored = id == 0 || id == 1 || id == 2 || id >= 8;
        if (!stored || kept >= keep) {
            in.Skip(size);
            continue;
        }
        GMvFilterDesc d;
        d.Flags = uint8_t(id);
        if (id == 1) {
            d.BlurX = BlurFromFixed(in.U32());
            d.BlurY = BlurFromFixed(in.U32());
            if ((in.U8() >> 3) > 1) d.Flags |= GMvFilterDesc::HighQuality;
        } else {
            d.Color = FilterColor(in.U32());
            d.BlurX = BlurFromFixed(in.U32());
            d.BlurY = BlurFromFixed(in.U32());
            if (id != 2) {
                d.Angle = AngleFromFixed(int32_t(in.U32()));
                d.Distance = DistanceFromFixed(int32_t(in.U32()));
            }
            d.Strength = StrengthFromFixed(in.U16());
            d.Flags = FilterShadowFlags(id, in.U8());
        }
        descs[kept++] = d;
    }
    return int(kept);
}

}  // namespace

namespace GMvFilterUnits {

uint8_t BlurFromFixed(uint32_t v)
{
    // A large or negative value keeps its own fraction nibble.
    return uint8_t(std::min<uint32_t>(v >> 16, 15) << 4 | ((v >> 12) & 0xF));
}

uint8_t StrengthFromFixed(uint16_t s)
{
    return uint8_t(std::min(s >> 8, 15) << 4 | ((s >> 4) & 0xF));
}

int16_t AngleFromFixed(int32_t a)
{
    // Extended precision over the single-precision constants: a double
    // evaluation can land one tenth lower on rare values.
    const long double tenths =
        (long double)a * (long double)(1.0f / 65536.0f) * (long double)1800.0f / (long double)3.14159265358979323846f;
    return int16_t(std::trunc(std::fmod(tenths, 3600.0L)));
}

int16_t DistanceFromFixed(int32_t d)
{
    const double twips = std::trunc(double(d) / 65536.0 * 20.0);
    return twips < -32768.0 || twips > 32767.0 ? int16_t(-32768) : int16_t(twips);
}

}  // namespace GMvFilterUnits

int GMv_LoadFilters(GMvStream* stream, GMvFilterDesc* descs, unsigned limit)
{
    if (!stream) return -1;
    FilterStreamReader in(stream);
    return LoadFilterList(in, descs, limit);
}

int GMv_LoadFilters(GMvStreamContext* stream, GMvFilterDesc* descs, unsigned limit, GMvLog* log)
{
    if (!stream || !stream->pData || stream->DataSize == GMvStreamContext::Unbounded) {
        if (log) log->LogError("Error: filter list in a record of unknown size\n");
        return -1;
    }
    FilterContextReader in(stream, log);
    return LoadFilterList(in, descs, limit);
}

#include "movieplayer/kernel/resize_image.h"

#include <algorithm>
#include <cmath>

namespace {

// Steps through floor((start + i * count * 256) / dest) exactly, as a digital
// line: the division's remainder is accumulated and every time the
// accumulator turns positive the position takes one extra step.
class PositionStepper {
public:
    PositionStepper(int destCount, int sourceCount, bool halfPixelBack)
    {
        const int64_t d = destCount;
        const int64_t first = int64_t(sourceCount) * 128;
        Pos = first / d - (halfPixelBack ? 128 : 0);
        const int64_t step = int64_t(sourceCount) * 256;
        Step = step / d;
        Rem = step % d;
        if (Rem <= 0) {  // borrow one step so that the remainder is positive
            Step -= 1;
            Rem += d;
        }
        Acc = first % d - d + 1;
        Dest = d;
    }
    int Get() const { return int(Pos); }
    void Next()
    {
        Pos += Step;
        Acc += Rem;
        if (Acc > 0) {
            Pos += 1;
            Acc -= Dest;
        }
    }

private:
    int64_t Pos, Step, Rem, Acc, Dest;
};

bool FillMap(GArrayUnsafe<int, 2>& map, int destCount, int sourceCount, bool halfPixelBack)
{
    if (destCount < 1 || sourceCount < 1 || !map.Resize(unsigned(destCount))) return false;
    PositionStepper s(destCount, sourceCount, halfPixelBack);
    for (int i = 0; i < destCount; ++i, s.Next()) map[unsigned(i)] = s.Get();
    return true;
}

template <int InBytes, int OutBytes>
void Bilinear(uint8_t* dest, int dw, int dh, int dpitch, const uint8_t* src, int sw, int sh, int spitch)
{
    GArrayUnsafe<int, 2> map;
    if (!FillMap(map, dw, sw, true)) return;
    PositionStepper rows(dh, sh, true);
    for (int j = 0; j < dh; ++j, rows.Next()) {
        const int y = rows.Get();
        const int upper = y < 0 ? 0 : std::min(y >> 8, sh - 1);
        const int lower = std::min((y >> 8) + 1, sh - 1);
        const unsigned b = unsigned(y & 0xFF);
        const uint8_t* r0 = src + int64_t(upper) * spitch;
        const uint8_t* r1 = src + int64_t(lower) * spitch;
        uint8_t* d = dest + int64_t(j) * dpitch;
        for (int i = 0; i < dw; ++i, d += OutBytes) {
            const int x = map[unsigned(i)];
            int c0, c1;
            if (x < 0)
                c0 = c1 = 0;
            else if ((x >> 8) < sw - 1)
                c0 = x >> 8, c1 = c0 + 1;
            else
                c0 = c1 = sw - 1;
            GPixelFilterBilinear<InBytes, OutBytes>::Apply(d, r0 + c0 * InBytes, r0 + c1 * InBytes, r1 + c0 * InBytes,
                                                           r1 + c1 * InBytes, unsigned(x & 0xFF), b);
        }
    }
}

template <int InBytes, int OutBytes>
void Box(uint8_t* dest, int dw, int dh, int dpitch, const uint8_t* src, int sw, int sh, int spitch)
{
    GArrayUnsafe<int, 2> map;
    if (!FillMap(map, dw, sw, false)) return;
    PositionStepper rows(dh, sh, false);
    for (int j = 0; j < dh; ++j, rows.Next()) {
        const int y = rows.Get();
        const int row = std::clamp(y >> 8, 0, sh - 1);
        const uint8_t* r = src + int64_t(row) * spitch;
        uint8_t* d = dest + int64_t(j) * dpitch;
        for (int i = 0; i < dw; ++i, d += OutBytes) {
            const int col = std::clamp(map[unsigned(i)] >> 8, 0, sw - 1);
            GPixelFilterBox<InBytes, OutBytes>::Apply(d, r + col * InBytes);
        }
    }
}

// One line through the weight table: count outputs at outStep apart from n
// contiguous input pixels, positions outside the line clamped to its ends.
template <int InBytes, int OutBytes>
void ResizeRow(uint8_t* out, int outStep, const int* map, int count, const uint8_t* in, int n,
               const GImageFilterLut& lut)
{
    const int diameter = lut.GetDiameter();
    const int16_t* w = lut.GetWeights();
    for (int i = 0; i < count; ++i, out += outStep) {
        const int m = map[i];
        const int phase = 255 - (m & 0xFF);
        const int s = lut.GetStart() + (m >> 8);
        int32_t sum[InBytes];
        for (int c = 0; c < InBytes; ++c) sum[c] = 8192;
        for (int k = 0; k < diameter; ++k) {
            const int32_t weight = w[k * 256 + phase];
            const uint8_t* p = in + std::clamp(s + k, 0, n - 1) * InBytes;
            for (int c = 0; c < InBytes; ++c) sum[c] += weight * p[c];
        }
        for (int c = 0; c < InBytes; ++c) out[c] = uint8_t(std::clamp(sum[c] >> 14, 0, 255));
        if (OutBytes > InBytes) out[OutBytes - 1] = 255;
    }
}

template <int InBytes, int OutBytes>
void Separable(uint8_t* dest, int dw, int dh, int dpitch, const uint8_t* src, int sw, int sh, int spitch,
               const GImageFilterLut& lut)
{
    if (lut.GetDiameter() < 1 || !GMemory::pGlobalHeap) return;
    const uint64_t bytes = uint64_t(dw) * uint64_t(sh) * InBytes;
    if (bytes > 0xFFFFFFFFu) return;
    GAllocDebugInfo info{2};
    // Transposed: source row r becomes intermediate column r, so that both
    // passes read contiguous lines.
    uint8_t* mid = static_cast<uint8_t*>(GMemory::pGlobalHeap->Alloc(unsigned(bytes), &info));
    if (!mid) return;
    GArrayUnsafe<int, 2> map;
    if (FillMap(map, dw, sw, true)) {
        for (int r = 0; r < sh; ++r)
            ResizeRow<InBytes, InBytes>(mid + r * InBytes, sh * InBytes, map.GetDataPtr(), dw,
                                        src + int64_t(r) * spitch, sw, lut);
        if (FillMap(map, dh, sh, true)) {
            for (int x = 0; x < dw; ++x)
                ResizeRow<InBytes, OutBytes>(dest + x * OutBytes, dpitch, map.GetDataPtr(), dh,
                                             mid + int64_t(x) * sh * InBytes, sh, lut);
        }
    }
    GMemoryHeap::Free(mid);
}

}  // namespace

bool GCreateResizeInterpolationArray(GArrayUnsafe<int, 2>& map, int destCount, int sourceCount)
{
    return FillMap(map, destCount, sourceCount, true);
}

void GResizeImageBilinear(uint8_t* dest, int dw, int dh, int dpitch, const uint8_t* src, int sw, int sh, int spitch,
                          GResizeImageType type)
{
    if (dw < 1 || dh < 1 || sw < 1 || sh < 1) return;
    switch (type) {
        case GResizeRgbaToRgba:
            return Bilinear<4, 4>(dest, dw, dh, dpitch, src, sw, sh, spitch);
        case GResizeRgbToRgba:
            return Bilinear<3, 4>(dest, dw, dh, dpitch, src, sw, sh, spitch);
        case GResizeGray:
            return Bilinear<1, 1>(dest, dw, dh, dpitch, src, sw, sh, spitch);
        default:
            return Bilinear<3, 3>(dest, dw, dh, dpitch, src, sw, sh, spitch);
    }
}

void GResizeImageBox(uint8_t* dest, int dw, int dh, int dpitch, const uint8_t* src, int sw, int sh, int spitch,
                     GResizeImageType type)
{
    if (dw < 1 || dh < 1 || sw < 1 || sh < 1) return;
    switch (type) {
        case GResizeRgbaToRgba:
            return Box<4, 4>(dest, dw, dh, dpitch, src, sw, sh, spitch);
        case GResizeRgbToRgba:
            return Box<3, 4>(dest, dw, dh, dpitch, src, sw, sh, spitch);
        case GResizeGray:
            return Box<1, 1>(dest, dw, dh, dpitch, src, sw, sh, spitch);
        default:
            return Box<3, 3>(dest, dw, dh, dpitch, src, sw, sh, spitch);
    }
}

void GResizeImage(uint8_t* dest, int dw, int dh, int dpitch, const uint8_t* src, int sw, int sh, int spitch,
                  GResizeImageType type, const GImageFilterLut& lut)
{
    if (dw < 1 || dh < 1 || sw < 1 || sh < 1) return;
    switch (type) {
        case GResizeRgbaToRgba:
            return Separable<4, 4>(dest, dw, dh, dpitch, src, sw, sh, spitch, lut);
        case GResizeRgbToRgba:
            return Separable<3, 4>(dest, dw, dh, dpitch, src, sw, sh, spitch, lut);
        case GResizeGray:
            return Separable<1, 1>(dest, dw, dh, dpitch, src, sw, sh, spitch, lut);
        default:
            return Separable<3, 3>(dest, dw, dh, dpitch, src, sw, sh, spitch, lut);
    }
}

bool GImageFilterLut::reallocLut(float radius)
{
    // Radii beyond any useful filter would only make huge tables.
    if (!(radius > 0.0f)) radius = 0.0f;
    radius = std::min(radius, 1024.0f);
    const int diameter = 2 * int(std::ceil(radius));
    const unsigned entries = unsigned(diameter) * 256;
    if (entries > Weights.GetCapacity()) Weights.Clear();
    if (!Weights.Resize(entries)) {
        Radius = 0;
        Diameter = Start = 0;
        return false;
    }
    Radius = radius;
    Diameter = diameter;
    Start = 1 - diameter / 2;
    return true;
}

void GImageFilterLut::Normalize()
{
    if (Diameter < 1) return;
    int16_t* w = Weights.GetDataPtr();
    // Mirror the table about its middle and fill the first entry; the phase
    // sums are made exact afterwards, so that they hold for any table.
    const int pivot = Diameter * 128;
    for (int j = 0; j < pivot; ++j) w[pivot + j] = w[pivot - j];
    w[0] = w[Diameter * 256 - 1];

    bool plusSide = false;
    for (int p = 0; p < 256; ++p) {
        // Each pass leaves at most half a unit of rounding per tap; the pass
        // limit only guards tables the adjustment cannot settle.
        for (int pass = 0; pass < 16; ++pass) {
            int32_t sum = 0;
            for (int k = 0; k < Diameter; ++k) sum += w[k * 256 + p];
            if (sum == 16384) break;
            if (sum == 0) {
                // Nothing to scale: the whole weight goes to the middle tap.
                for (int k = 0; k < Diameter; ++k) w[k * 256 + p] = 0;
                w[(Diameter / 2) * 256 + p] = 16384;
                break;
            }
            const double scale = 16384.0 / double(sum);
            int32_t newSum = 0;
            for (int k = 0; k < Diameter; ++k) {
                const double v = std::clamp(double(w[k * 256 + p]) * scale + 0.5, -32768.0, 32767.0);
                w[k * 256 + p] = int16_t(v);
                newSum += w[k * 256 + p];
            }
            int32_t d = newSum - 16384;
            for (int j = 0; j < Diameter && d != 0; ++j) {
                const int tap = plusSide ? Diameter / 2 + j / 2 : Diameter / 2 - j / 2;
                plusSide = !plusSide;
                int16_t& t = w[tap * 256 + p];
                if (t < 16384) {
                    const int step = d > 0 ? -1 : 1;
                    t = int16_t(t + step);
                    d += step;
                }
            }
        }
        // The steps skip taps of 16384 and more, so a sharpening table can be
        // left off by a few units: the largest tap takes the rest.
        int32_t sum = 0;
        int largest = 0;
        for (int k = 0; k < Diameter; ++k) {
            sum += w[k * 256 + p];
            if (w[k * 256 + p] > w[largest * 256 + p]) largest = k;
        }
        int16_t& t = w[largest * 256 + p];
        t = int16_t(std::clamp(int32_t(t) - (sum - 16384), -32768, 32767));
    }
}

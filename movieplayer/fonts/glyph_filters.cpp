#include "movieplayer/fonts/glyph_filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
struct StackBlurTables {
    uint16_t Mul[255];
    uint8_t Shr[255];
};

// Shr[r] is the largest s with 2^s <= 512 (r + 1)^2 and Mul[r] rounds
// 2^s / (r + 1)^2 up: (sum * Mul) >> Shr never falls below the exact mean,
// never exceeds 255 and the product stays within 32 bits.
constexpr StackBlurTables MakeStackBlurTables()
{
    StackBlurTables t{};
    for (unsigned r = 0; r < 255; ++r) {
        const uint64_t d = uint64_t(r + 1) * (r + 1);
        unsigned s = 0;
        while ((uint64_t(1) << (s + 1)) <= 512 * d) ++s;
        t.Mul[r] = uint16_t(((uint64_t(1) << s) + d - 1) / d);
        t.Shr[r] = uint8_t(s);
    }
    return t;
}
constexpr StackBlurTables StackBlur = MakeStackBlurTables();
static_assert(StackBlur.Mul[0] == 512 && StackBlur.Shr[0] == 9);
static_assert(StackBlur.Mul[254] == 259 && StackBlur.Shr[254] == 24);

// One line of the integer stack blur, in place; pixels beyond the ends
// repeat the end pixels.
void StackBlurLine(uint8_t* p, unsigned step, unsigned len, unsigned r, uint8_t* stack)
{
    const unsigned div = 2 * r + 1;
    const uint32_t mul = GMv_StackBlurMul[r];
    const unsigned shr = GMv_StackBlurShr[r];
    const unsigned lastIndex = len - 1;

    uint32_t sum = 0, sumIn = 0, sumOut = 0;
    const uint8_t first = p[0];
    for (unsigned i = 0; i <= r; ++i) {
        stack[i] = first;
        sum += (i + 1) * uint32_t(first);
        sumOut += first;
    }
    for (unsigned i = 1; i <= r; ++i) {
        const uint8_t v = p[size_t(std::min(i, lastIndex)) * step];
        stack[i + r] = v;
        sum += (r + 1 - i) * uint32_t(v);
        sumIn += v;
    }
    unsigned sp = r;
    unsigned xp = std::min(r, lastIndex);
    // Read ahead before the write reaches it; past the end the last one repeats.
    uint8_t incoming = p[size_t(xp) * step];
    for (unsigned i = 0; i < len; ++i) {
        p[size_t(i) * step] = uint8_t((sum * mul) >> shr);
        sum -= sumOut;
        unsigned start = sp + div - r;
        if (start >= div) start -= div;
        sumOut -= stack[start];
        if (xp < lastIndex) incoming = p[size_t(++xp) * step];
        stack[start] = incoming;
        sumIn += incoming;
        sum += sumIn;
        if (++sp >= div) sp = 0;
        sumOut += stack[sp];
        sumIn -= stack[sp];
    }
}

template <class Wrapper>
void StackBlurLines(const Wrapper& lines, unsigned radius, GArrayUnsafeLH_POD<uint8_t, 261>& scratch)
{
    const unsigned r = std::min(radius, 254u);
    const unsigned div = 2 * r + 1;
    if (!scratch.Reserve(div) || !scratch.Resize(div)) return;
    const unsigned len = lines.GetLineLength();
    for (unsigned i = 0; i < lines.GetNumLines(); ++i)
        StackBlurLine(lines.GetLine(i), lines.GetStep(), len, r, scratch.GetDataPtr());
}
}  // namespace

const uint16_t (&GMv_StackBlurMul)[255] = StackBlur.Mul;
const uint8_t (&GMv_StackBlurShr)[255] = StackBlur.Shr;

template <class Wrapper>
void GMv_RecursiveBlur(const Wrapper& lines, float radius, GArrayUnsafeLH_POD<float, 261>& sums,
                       GArrayUnsafeLH_POD<uint8_t, 261>& bytes)
{
    // A zero radius still blurs a little; the cap only keeps the line
    // length an integer.
    float r = radius;
    if (!(r >= 0.62f)) r = 0.62f;
    if (r > 4096.0f) r = 4096.0f;
    const unsigned len = lines.GetLineLength();
    const unsigned n = unsigned(std::ceil(r)) + len;
    if (n <= 2 || lines.GetNumLines() == 0) return;

    const double s = double(r) * 0.5;
    const double q = s < 2.5 ? 3.97156 - 4.14554 * std::sqrt(1.0 - 0.26891 * s) : 0.98711 * s - 0.96330;
    const double q2 = q * q, q3 = q2 * q;
    const double b0 = 1.0 / (1.57825 + 2.44413 * q + 1.4281 * q2 + 0.422205 * q3);
    const double b1 = 2.44413 * q + 2.85619 * q2 + 1.26661 * q3;
    const double b2 = -(1.4281 * q2 + 1.26661 * q3);
    const double b3 = 0.422205 * q3;
    const float B = float(1.0 - (b1 + b2 + b3) * b0);
    const float c1 = float(b1 * b0), c2 = float(b2 * b0), c3 = float(b3 * b0);
    const float all = B + c1 + c2 + c3;
    const float tail1 = c1 + c2 + c3;
    const float tail2 = c2 + c3;

    if (!sums.Reserve(2 * n) || !sums.Resize(2 * n) || !bytes.Reserve(n) || !bytes.Resize(n)) return;
    float* F = sums.GetDataPtr();
    float* G = F + n;
    uint8_t* out = bytes.GetDataPtr();
    const size_t step = lines.GetStep();
    for (unsigned line = 0; line < lines.GetNumLines(); ++line) {
        uint8_t* p = lines.GetLine(line);
        auto src = [&](unsigned i) { return i < len ? float(p[i * step]) : 0.0f; };
        F[0] = all * src(0);
        F[1] = B * src(1) + tail1 * F[0];
        F[2] = B * src(2) + c1 * F[1] + tail2 * F[0];
        for (unsigned i = 3; i < n; ++i) F[i] = B * src(i) + c1 * F[i - 1] + c2 * F[i - 2] + c3 * F[i - 3];
        G[n - 1] = all * F[n - 1];
        G[n - 2] = B * F[n - 2] + tail1 * G[n - 1];
        G[n - 3] = B * F[n - 3] + c1 * G[n - 2] + tail2 * G[n - 1];
        for (unsigned i = n - 3; i-- > 0;) G[i] = B * F[i] + c1 * G[i + 1] + c2 * G[i + 2] + c3 * G[i + 3];
        for (unsigned i = 0; i < len; ++i) {
            // The filter may ring a little past the byte range at hard edges.
            const float v = std::clamp(G[i] + 0.5f, 0.0f, 255.0f);
            out[i] = uint8_t(v);
        }
        for (unsigned i = 0; i < len; ++i) p[i * step] = out[i];
    }
}

template void GMv_RecursiveBlur<GMvImgBlurWrapperX>(const GMvImgBlurWrapperX&, float,
                                                    GArrayUnsafeLH_POD<float, 261>&,
                                                    GArrayUnsafeLH_POD<uint8_t, 261>&);
template void GMv_RecursiveBlur<GMvImgBlurWrapperY>(const GMvImgBlurWrapperY&, float,
                                                    GArrayUnsafeLH_POD<float, 261>&,
                                                    GArrayUnsafeLH_POD<uint8_t, 261>&);

GMvGlyphFilters::GMvGlyphFilters()
{
    // Weights 18, 76, 171, 76, 18 over 359: a source pixel adds at most 251.
    for (unsigned i = 0; i < 256; ++i) {
        FilterT0[i] = uint8_t(i * 171 / 359);
        FilterT1[i] = uint8_t(i * 76 / 359);
        FilterT2[i] = uint8_t(i * 18 / 359);
    }
}

bool GMvGlyphFilters::RectInside(const GImageBase& image, unsigned x, unsigned y, unsigned w, unsigned h)
{
    return image.pData && w && h && image.Pitch >= image.Width && uint64_t(x) + w <= image.Width &&
           uint64_t(y) + h <= image.Height;
}

void GMvGlyphFilters::filterScanline(const uint8_t* src, uint8_t* dst, unsigned len) const
{
    if (len <= 4) return;
    for (unsigned j = 2; j + 2 < len; ++j) {
        const uint8_t v = src[j];
        dst[j - 2] = uint8_t(dst[j - 2] + FilterT2[v]);
        dst[j - 1] = uint8_t(dst[j - 1] + FilterT1[v]);
        dst[j] = uint8_t(dst[j] + FilterT0[v]);
        dst[j + 1] = uint8_t(dst[j + 1] + FilterT1[v]);
        dst[j + 2] = uint8_t(dst[j + 2] + FilterT2[v]);
    }
}

void GMvGlyphFilters::stackBlur(GImageBase& image, unsigned x, unsigned y, unsigned w, unsigned h, unsigned rx,
                                unsigned ry)
{
    if (!RectInside(image, x, y, w, h)) return;
    if (rx) StackBlurLines(GMvImgBlurWrapperX(image, x, y, w, h), rx, BlurStack);
    if (ry) StackBlurLines(GMvImgBlurWrapperY(image, x, y, w, h), ry, BlurStack);
}

void GMvGlyphFilters::recursiveBlur(GImageBase& image, unsigned x, unsigned y, unsigned w, unsigned h, float rx,
                                    float ry)
{
    if (!RectInside(image, x, y, w, h)) return;
    GMv_RecursiveBlur(GMvImgBlurWrapperX(image, x, y, w, h), rx, BlurSum, BlurStack);
    GMv_RecursiveBlur(GMvImgBlurWrapperY(image, x, y, w, h), ry, BlurSum, BlurStack);
}

void GMvGlyphFilters::strengthenImage(GImageBase& image, unsigned x, unsigned y, unsigned w, unsigned h,
                                      float strength, int bias)
{
    if (strength == 1.0f || !RectInside(image, x, y, w, h)) return;
    for (unsigned j = 0; j < h; ++j) {
        uint8_t* row = image.GetScanline(y + j) + x;
        for (unsigned i = 0; i < w; ++i) {
            float f = float(int(row[i]) - bias) * strength + 0.5f;
            // Keeps the conversion defined for any strength; the clamp below decides.
            if (!(f > -1024.0f)) f = -1024.0f;
            if (f > 1024.0f) f = 1024.0f;
            row[i] = uint8_t(std::clamp(int(f) + bias, 0, 255));
        }
    }
}

void GMvGlyphFilters::makeKnockOutCopy(const GImageBase& image, unsigned x, unsigned y, unsigned w, unsigned h)
{
    if (!RectInside(image, x, y, w, h)) return;
    if (!pKnockOutCopy || pKnockOutCopy->Width < w || pKnockOutCopy->Height < h) {
        // Some room each way, so slightly larger glyphs reuse the copy.
        pKnockOutCopy = GPtr<GImage>::Adopt(
            GImage::CreateImage(GImageBase::Image_A_8, w + 16, h + 16, GMemoryHeap::GetAllocHeap(this)));
        if (!pKnockOutCopy) return;
    }
    for (unsigned j = 0; j < h; ++j) memcpy(pKnockOutCopy->GetScanline(j), image.GetScanline(y + j) + x, w);
}

void GMvGlyphFilters::knockOut(GImageBase& image, unsigned x, unsigned y, unsigned w, unsigned h) const
{
    if (!pKnockOutCopy || pKnockOutCopy->Width < w || pKnockOutCopy->Height < h || !RectInside(image, x, y, w, h))
        return;
    for (unsigned j = 0; j < h; ++j) {
        uint8_t* row = image.GetScanline(y + j) + x;
        const uint8_t* copy = pKnockOutCopy->GetScanline(j);
        for (unsigned i = 0; i < w; ++i) row[i] = uint8_t((row[i] * (255u - copy[i]) + 255u) >> 8);
    }
}

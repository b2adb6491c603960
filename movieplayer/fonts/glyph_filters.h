#pragma once

#include <cstdint>

#include "movieplayer/kernel/array_paged.h"
#include "movieplayer/kernel/gimage.h"
#include "movieplayer/kernel/refcount.h"

// Multiplier and shift of the stack blur by radius 0 ... 254:
// Mul[r] / 2^Shr[r] approximates 1 / (r + 1)^2 from above.
extern const uint16_t (&GMv_StackBlurMul)[255];
extern const uint8_t (&GMv_StackBlurShr)[255];

// A rectangle of an 8-bit image as lines for a one-direction blur: rows
// (X) or columns (Y).
class GMvImgBlurWrapperX {
public:
    GMvImgBlurWrapperX(GImageBase& image, unsigned x, unsigned y, unsigned w, unsigned h)
        : pData(image.pData + size_t(y) * image.Pitch + x), Pitch(image.Pitch), W(w), H(h)
    {
    }
    unsigned GetNumLines() const { return H; }
    unsigned GetLineLength() const { return W; }
    uint8_t* GetLine(unsigned i) const { return pData + size_t(i) * Pitch; }
    unsigned GetStep() const { return 1; }

private:
    uint8_t* pData;
    unsigned Pitch, W, H;
};

class GMvImgBlurWrapperY {
public:
    GMvImgBlurWrapperY(GImageBase& image, unsigned x, unsigned y, unsigned w, unsigned h)
        : pData(image.pData + size_t(y) * image.Pitch + x), Pitch(image.Pitch), W(w), H(h)
    {
    }
    unsigned GetNumLines() const { return W; }
    unsigned GetLineLength() const { return H; }
    uint8_t* GetLine(unsigned i) const { return pData + i; }
    unsigned GetStep() const { return Pitch; }

private:
    uint8_t* pData;
    unsigned Pitch, W, H;
};

// The recursive Gaussian of one direction (sigma = radius / 2) over every
// line of the wrapper; sums and bytes are the caller's reusable scratch.
template <class Wrapper>
void GMv_RecursiveBlur(const Wrapper& lines, float radius, GArrayUnsafeLH_POD<float, 261>& sums,
                       GArrayUnsafeLH_POD<uint8_t, 261>& bytes);

// The filters that a raster glyph image goes through, in place on a
// rectangle of an 8-bit image, with their tables and scratch storage. A
// rectangle that does not lie inside its image is left alone.
class GMvGlyphFilters {
public:
    GMvGlyphFilters();
    GMvGlyphFilters(const GMvGlyphFilters&) = delete;
    GMvGlyphFilters& operator=(const GMvGlyphFilters&) = delete;

    // Adds the 5-tap low-pass of src to dst, in 8-bit arithmetic.
    void filterScanline(const uint8_t* src, uint8_t* dst, unsigned len) const;
    // Integer radii, at most 254; rows first, a radius of 0 skips its pass.
    void stackBlur(GImageBase& image, unsigned x, unsigned y, unsigned w, unsigned h, unsigned rx, unsigned ry);
    void recursiveBlur(GImageBase& image, unsigned x, unsigned y, unsigned w, unsigned h, float rx, float ry);
    static void strengthenImage(GImageBase& image, unsigned x, unsigned y, unsigned w, unsigned h, float strength,
                                int bias);
    void makeKnockOutCopy(const GImageBase& image, unsigned x, unsigned y, unsigned w, unsigned h);
    void knockOut(GImageBase& image, unsigned x, unsigned y, unsigned w, unsigned h) const;

    static bool RectInside(const GImageBase& image, unsigned x, unsigned y, unsigned w, unsigned h);

    uint8_t FilterT0[256];
    uint8_t FilterT1[256];
    uint8_t FilterT2[256];
    GArrayUnsafeLH_POD<uint8_t, 261> BlurStack;
    GArrayUnsafeLH_POD<float, 261> BlurSum;
    GPtr<GImage> pKnockOutCopy;
};

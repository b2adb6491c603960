#pragma once

#include <cstdint>

#include "movieplayer/kernel/array_unsafe.h"

// Pixel layouts of the resamplers; any other value is treated as RGB.
enum GResizeImageType : int32_t {
    GResizeRgbToRgb = 0,
    GResizeRgbaToRgba = 1,
    GResizeRgbToRgba = 2,
    GResizeGray = 3,
};

// A separable filter's weights: diameter taps by 256 phases, 16384 meaning 1.0,
// entry (tap k, phase p) at k * 256 + p.
class GImageFilterLut {
public:
    float GetRadius() const { return Radius; }
    int GetDiameter() const { return Diameter; }
    int GetStart() const { return Start; }
    int16_t* GetWeights() { return Weights.GetDataPtr(); }
    const int16_t* GetWeights() const { return Weights.GetDataPtr(); }
    int16_t& Weight(int tap, int phase) { return Weights[unsigned(tap * 256 + phase)]; }
    int16_t Weight(int tap, int phase) const { return Weights[unsigned(tap * 256 + phase)]; }

    // Sets the radius and sizes the table for it; false when it cannot be had.
    bool reallocLut(float radius);
    // Makes every phase's weights sum to exactly 16384.
    void Normalize();

private:
    float Radius = 0;
    int Diameter = 0;
    int Start = 0;
    GArrayUnsafe<int16_t, 2> Weights;
};

// Source positions in 1/256 pixel of each destination pixel's centre, less
// half a source pixel. False when the map cannot be allocated.
bool GCreateResizeInterpolationArray(GArrayUnsafe<int, 2>& map, int destCount, int sourceCount);

void GResizeImageBilinear(uint8_t* dest, int destWidth, int destHeight, int destPitch, const uint8_t* source,
                          int sourceWidth, int sourceHeight, int sourcePitch, GResizeImageType type);
void GResizeImageBox(uint8_t* dest, int destWidth, int destHeight, int destPitch, const uint8_t* source,
                     int sourceWidth, int sourceHeight, int sourcePitch, GResizeImageType type);
void GResizeImage(uint8_t* dest, int destWidth, int destHeight, int destPitch, const uint8_t* source, int sourceWidth,
                  int sourceHeight, int sourcePitch, GResizeImageType type, const GImageFilterLut& lut);

// Writers of one destination pixel: from one source pixel (box) or from four
// (bilinear, horizontal fraction a and vertical fraction b in 0..255).
template <int InBytes, int OutBytes>
struct GPixelFilterBox {
    static void Apply(uint8_t* d, const uint8_t* s)
    {
        for (int c = 0; c < InBytes; ++c) d[c] = s[c];
        if (OutBytes > InBytes) d[OutBytes - 1] = 255;
    }
};

template <int InBytes, int OutBytes>
struct GPixelFilterBilinear {
    static void Apply(uint8_t* d, const uint8_t* p00, const uint8_t* p10, const uint8_t* p01, const uint8_t* p11,
                      unsigned a, unsigned b)
    {
        const unsigned w00 = (256 - a) * (256 - b), w10 = a * (256 - b), w01 = (256 - a) * b, w11 = a * b;
        for (int c = 0; c < InBytes; ++c)
            d[c] = uint8_t((p00[c] * w00 + p10[c] * w10 + p01[c] * w01 + p11[c] * w11 + 0x8000) >> 16);
        if (OutBytes > InBytes) d[OutBytes - 1] = 255;
    }
};

using GPixelFilterBoxGray8 = GPixelFilterBox<1, 1>;
using GPixelFilterBoxRGB24 = GPixelFilterBox<3, 3>;
using GPixelFilterBoxRGBA32 = GPixelFilterBox<4, 4>;
using GPixelFilterBoxRGBtoRGBA32 = GPixelFilterBox<3, 4>;
using GPixelFilterBilinearGray8 = GPixelFilterBilinear<1, 1>;
using GPixelFilterBilinearRGB24 = GPixelFilterBilinear<3, 3>;
using GPixelFilterBilinearRGBA32 = GPixelFilterBilinear<4, 4>;
using GPixelFilterBilinearRGBtoRGBA32 = GPixelFilterBilinear<3, 4>;

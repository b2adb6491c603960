#pragma once

#include <cstdint>

// 0xAARRGGBB; stored little-endian as blue, green, red, alpha.
class GColor {
public:
    uint32_t Raw = 0;

    GColor() = default;
    explicit GColor(uint32_t raw) : Raw(raw) {}
    GColor(unsigned r, unsigned g, unsigned b, unsigned a = 255)
        : Raw(((a & 0xFFu) << 24) | ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu))
    {
    }

    unsigned GetRed() const { return (Raw >> 16) & 0xFF; }
    unsigned GetGreen() const { return (Raw >> 8) & 0xFF; }
    unsigned GetBlue() const { return Raw & 0xFF; }
    unsigned GetAlpha() const { return Raw >> 24; }
    void SetRGB(unsigned r, unsigned g, unsigned b)
    {
        Raw = (Raw & 0xFF000000u) | ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu);
    }

    static GColor Blend(GColor c1, GColor c2, float t);

    void SetHSV(int h, int s, int v);
    void SetHSV(float h, float s, float v);
    void GetHSV(int* h, int* s, int* v) const;
    void GetHSV(float* h, float* s, float* v) const;

    static void ConvertHSIToRGB(double h, double s, double i, double* r, double* g, double* b);
    static void ConvertRGBToHSI(double r, double g, double b, double* h, double* s, double* i);
    void SetHSI(float h, float s, float i);
    void SetHSI(int h, int s, int i);
    void GetHSI(float* h, float* s, float* i) const;
    void GetHSI(int* h, int* s, int* i) const;

    // Writes "RGBA: r g b a\n"; buffer holds at least 512 bytes.
    unsigned Format(char* buffer) const;
};

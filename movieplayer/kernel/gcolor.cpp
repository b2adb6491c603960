#include "movieplayer/kernel/gcolor.h"

#include <algorithm>
#include <cmath>

#include "movieplayer/kernel/num_format.h"

namespace {

// value x 255 truncated toward zero to 16 bits, keeping the low 8 bits; out of
// range values wrap as that conversion does instead of being undefined.
unsigned ToChannel(double value)
{
    const double x = std::trunc(value * 255.0);
    if (!(x == x) || x >= 2147483648.0 || x <= -2147483648.0) return 0;
    return unsigned(int16_t(uint16_t(uint32_t(int32_t(x))))) & 0xFF;
}

unsigned BlendChannel(unsigned a, unsigned b, float t)
{
    const double v = std::trunc(double(a) + (double(b) - double(a)) * double(t) + 0.5);
    if (!(v == v) || v >= 2147483648.0 || v <= -2147483648.0) return 0;
    return unsigned(int32_t(v)) & 0xFF;
}

}  // namespace

GColor GColor::Blend(GColor c1, GColor c2, float t)
{
    return GColor(BlendChannel(c1.GetRed(), c2.GetRed(), t), BlendChannel(c1.GetGreen(), c2.GetGreen(), t),
                  BlendChannel(c1.GetBlue(), c2.GetBlue(), t), BlendChannel(c1.GetAlpha(), c2.GetAlpha(), t));
}

void GColor::SetHSV(int h, int s, int v)
{
    const unsigned uv = unsigned(v);
    if (s == 0 || h < 0) {
        SetRGB(uv, uv, uv);
        return;
    }
    unsigned uh = unsigned(h) % 360;
    const unsigned us = unsigned(s);
    const unsigned sector = uh / 60, m = uh % 60;
    const unsigned p = (2 * (255 - us) * uv + 255) / 510;
    unsigned q = 0, t = 0;
    if (sector & 1)
        q = (2 * (15300 - us * m) * uv + 15300) / 30600;
    else
        t = (2 * uv * (15300 - us * (60 - m)) + 15300) / 30600;
    switch (sector) {
        case 0:
            SetRGB(uv, t, p);
            break;
        case 1:
            SetRGB(q, uv, p);
            break;
        case 2:
            SetRGB(p, uv, t);
            break;
        case 3:
            SetRGB(p, q, uv);
            break;
        case 4:
            SetRGB(t, p, uv);
            break;
        default:
            SetRGB(uv, p, q);
            break;
    }
}

void GColor::SetHSV(float h, float s, float v)
{
    double r, g, b;
    if (s == 0.0f) {
        r = g = b = v;
    } else {
        const double p = double(v) * (1.0 - s);
        if (h == 1.0f) {
            r = v;
            g = b = p;
        } else {
            const double k = double(h) * 6.0;
            const double fi = std::trunc(k);
            const double f = k - fi;
            const double vv = v;
            const int i = (fi >= -8.0 && fi <= 8.0) ? int(fi) : 99;
            switch (i) {
                case 0:
                    r = vv, g = vv * (1 - s * (1 - f)), b = p;
                    break;
                case 1:
                    r = vv * (1 - s * f), g = vv, b = p;
                    break;
                case 2:
                    r = p, g = vv, b = vv * (1 - s * (1 - f));
                    break;
                case 3:
                    r = p, g = vv * (1 - s * f), b = vv;
                    break;
                case 4:
                    r = vv * (1 - s * (1 - f)), g = p, b = vv;
                    break;
                default:
                    r = vv, g = p, b = vv * (1 - s * f);
                    break;
            }
        }
    }
    SetRGB(ToChannel(r), ToChannel(g), ToChannel(b));
}

void GColor::GetHSV(int* h, int* s, int* v) const
{
    const int r = int(GetRed()), g = int(GetGreen()), b = int(GetBlue());
    int max = g > r ? g : r;
    if (b > max) max = b;
    const int min = std::min(r, std::min(g, b));
    *v = max;
    if (max == 0) {
        *s = 0;
        *h = 0;
        return;
    }
    const int delta = max - min;
    *s = (510 * delta + max) / (2 * max);
    if (*s == 0) {
        *h = 0;
        return;
    }
    const int d2 = 2 * delta;
    if (r == max) {
        *h = g < b ? ((g + delta - b) * 120 + delta) / d2 + 300 : (delta + 120 * (g - b)) / d2;
    } else if (g == max) {
        *h = r < b ? (delta + 120 * (b - r)) / d2 + 120 : ((b + delta - r) * 120 + delta) / d2 + 60;
    } else {
        *h = g < r ? (delta + 120 * (r - g)) / d2 + 240 : ((r + delta - g) * 120 + delta) / d2 + 180;
    }
}

void GColor::GetHSV(float* h, float* s, float* v) const
{
    const float r = GetRed() / 255.0f, g = GetGreen() / 255.0f, b = GetBlue() / 255.0f;
    const float max = std::max(r, std::max(g, b)), min = std::min(r, std::min(g, b));
    *v = max;
    *h = 0;
    *s = 0;
    if (max == 0) return;
    const float delta = max - min;
    *s = delta / max;
    if (*s == 0) return;
    float k;
    if (r == max)
        k = (g - b) / delta;
    else if (g == max)
        k = (b - r) / delta + 2;
    else
        k = (r - g) / delta + 4;
    *h = k / 6;
    if (*h < 0) *h += 1;
    if (*h > 1) *h -= 1;
}

void GColor::ConvertHSIToRGB(double h, double s, double i, double* r, double* g, double* b)
{
    const double inv = 0.5773502691896258 * 1.5;
    if (h == 0.0) {
        *r = *g = *b = i;
    } else if (h > 0.0 && h < 2.0943951023931957) {
        const double t = std::tan(h - 1.0471975511965979) * inv;
        *b = i * (1 - s);
        *g = i * (t + 1.5) - *b * (t + 0.5);
        *r = 3 * i - *g - *b;
    } else if (h >= 2.0943951023931957 && h < 4.188790204786391) {
        const double t = std::tan(h - 3.141592653589793) * inv;
        *r = i * (1 - s);
        *b = i * (t + 1.5) - *r * (t + 0.5);
        *g = 3 * i - *b - *r;
    } else {
        const double t = std::tan(h - 5.235987755982989) * inv;
        *g = i * (1 - s);
        *r = i * (t + 1.5) - *g * (t + 0.5);
        *b = 3 * i - *r - *g;
    }
}

void GColor::ConvertRGBToHSI(double r, double g, double b, double* h, double* s, double* i)
{
    *i = (r + g + b) / 3;
    *s = *i == 0 ? 1 : 1 - std::min(r, std::min(g, b)) / *i;
    if (r == g && g == b) {
        *h = 0;
        return;
    }
    const double theta = std::acos(((r - g) + (r - b)) * 0.5 / std::sqrt((r - g) * (r - g) + (r - b) * (g - b)));
    *h = g > b ? theta : 2 * 3.141592653589793 - theta;
}

void GColor::SetHSI(float h, float s, float i)
{
    double r, g, b;
    ConvertHSIToRGB(h, s, i, &r, &g, &b);
    SetRGB(ToChannel(r), ToChannel(g), ToChannel(b));
}

void GColor::SetHSI(int h, int s, int i)
{
    SetHSI(float(h) / 360.0f, float(s) / 255.0f, float(i) / 255.0f);
}

void GColor::GetHSI(float* h, float* s, float* i) const
{
    double dh, ds, di;
    ConvertRGBToHSI(GetRed() / 255.0, GetGreen() / 255.0, GetBlue() / 255.0, &dh, &ds, &di);
    *h = float(dh);
    *s = float(ds);
    *i = float(di);
}

void GColor::GetHSI(int* h, int* s, int* i) const
{
    float fh, fs, fi;
    GetHSI(&fh, &fs, &fi);
    *h = int(std::trunc(fh * 360.0f));
    *s = int(std::trunc(fs * 255.0f));
    *i = int(std::trunc(fi * 255.0f));
}

unsigned GColor::Format(char* buffer) const
{
    return G_Format(GMsgFormat::Sink(buffer, 512), "RGBA: {0} {1} {2} {3}\n", int(GetRed()), int(GetGreen()),
                    int(GetBlue()), int(GetAlpha()));
}

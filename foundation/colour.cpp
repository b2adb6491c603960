#include "foundation/colour.h"

#include "foundation/serializer.h"

#include <cmath>

namespace {

constexpr uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return a << 24 | r << 16 | g << 8 | b;
}

float HueToChannel(float p, float q, float t)
{
    if (t < 0.0f)
        t += 1.0f;
    else if (t > 1.0f)
        t -= 1.0f;
    if (6.0f * t < 1.0f) return p + (q - p) * 6.0f * t;
    if (2.0f * t < 1.0f) return q;
    if (3.0f * t < 2.0f) return p + (q - p) * 6.0f * (0.6666667f - t);
    return p;
}

}  // namespace

void Colour::RGB_To_HSL(Colour colour, float& h, float& s, float& l)
{
    const float kInv255 = 0.003921569f;
    float r = static_cast<float>(colour.GetRed()) * kInv255;
    float g = static_cast<float>(colour.GetGreen()) * kInv255;
    float b = static_cast<float>(colour.GetBlue()) * kInv255;
    float mn = std::fmin(r, std::fmin(g, b));
    float mx = std::fmax(r, std::fmax(g, b));
    l = (mn + mx) / 2.0f;
    if (mn == mx) {
        s = 0.0f;
        h = 0.0f;
        return;
    }
    float range = mx - mn;
    s = l < 0.5f ? range / (mn + mx) : range / (2.0f - mx - mn);
    float hue;
    if (mx == r)
        hue = (g - b) / range;
    else if (mx == g)
        hue = (b - r) / range + 2.0f;
    else
        hue = (r - g) / range + 4.0f;
    if (hue < 0.0f) hue += 6.0f;
    h = hue * 0.16666667f;
}

Colour Colour::HSL_To_RGB(float h, float s, float l)
{
    if (s <= 0.001f) {
        uint32_t grey = Colour::ToChannel(l);
        return Colour(Pack(255, grey, grey, grey));
    }
    float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    float p = 2.0f * l - q;
    uint32_t r = Colour::ToChannel(HueToChannel(p, q, h + 0.33333334f));
    uint32_t g = Colour::ToChannel(HueToChannel(p, q, h));
    uint32_t b = Colour::ToChannel(HueToChannel(p, q, h - 0.33333334f));
    return Colour(Pack(255, r, g, b));
}

namespace Util {

template <>
Colour Lerp<Colour>(Colour const& a, Colour const& b, float t)
{
    t = std::fmin(std::fmax(t, 0.0f), 1.0f);
    auto mix = [t](uint32_t ca, uint32_t cb) {
        return static_cast<uint32_t>(static_cast<float>(ca) * (1.0f - t) + static_cast<float>(cb) * t);
    };
    return Colour(Pack(mix(a.GetAlpha(), b.GetAlpha()), mix(a.GetRed(), b.GetRed()), mix(a.GetGreen(), b.GetGreen()),
                       mix(a.GetBlue(), b.GetBlue())));
}

}  // namespace Util

void Colour::Serialize(Serializer& s)
{
    s.Serialize(mColour, "c");
}

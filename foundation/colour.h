#pragma once

#include <cstdint>

#include "foundation/maths.h"

// A colour packed into one word as 0xAARRGGBB; alpha 255 is opaque.
class Serializer;

class Colour {
public:
    static const Colour WHITE;
    static const Colour RED;
    static const Colour BLUE;
    static const Colour YELLOW;
    static const Colour GREEN;
    static const Colour BLACK;
    // Magenta with alpha 0, so that it differs from a zeroed word.
    static const Colour INVISIBLE;

    constexpr Colour() = default;
    constexpr explicit Colour(unsigned int argb) : mColour(argb) {}
    // Each channel times 255, truncated toward zero, clamped to 0..255.
    constexpr Colour(float r, float g, float b, float a)
        : mColour(ToChannel(a) << 24 | ToChannel(r) << 16 | ToChannel(g) << 8 | ToChannel(b))
    {
    }

    // Scales a 0..1 value to a channel. Clamping before the conversion keeps
    // wild inputs (and NaN) away from an undefined float-to-int conversion.
    static constexpr uint32_t ToChannel(float v)
    {
        float scaled = v * 255.0f;
        if (!(scaled > 0.0f)) return 0;
        if (scaled >= 255.0f) return 255;
        return static_cast<uint32_t>(scaled);
    }

    constexpr uint32_t GetAlpha() const { return (mColour >> 24) & 0xFFu; }
    constexpr uint32_t GetRed() const { return (mColour >> 16) & 0xFFu; }
    constexpr uint32_t GetGreen() const { return (mColour >> 8) & 0xFFu; }
    constexpr uint32_t GetBlue() const { return mColour & 0xFFu; }

    constexpr bool operator==(Colour const& o) const { return mColour == o.mColour; }
    constexpr bool operator!=(Colour const& o) const { return mColour != o.mColour; }

    // The packed word as one unsigned field "c": bytes blue, green, red, alpha.
    // A plain member, not a virtual base, so a colour stays one 32-bit word.
    void Serialize(Serializer& s);

    // Hue in [0, 1), saturation and lightness in 0..1; alpha is ignored.
    static void RGB_To_HSL(Colour colour, float& h, float& s, float& l);
    // Opaque colour of a hue, saturation and lightness, each 0..1.
    static Colour HSL_To_RGB(float h, float s, float l);

    uint32_t mColour = 0;
};

// Constant-initialised, so they are valid during any static initialisation.
inline constexpr Colour Colour::WHITE(1.0f, 1.0f, 1.0f, 1.0f);
inline constexpr Colour Colour::RED(1.0f, 0.0f, 0.0f, 1.0f);
inline constexpr Colour Colour::BLUE(0.0f, 0.0f, 1.0f, 1.0f);
inline constexpr Colour Colour::YELLOW(1.0f, 1.0f, 0.0f, 1.0f);
inline constexpr Colour Colour::GREEN(0.0f, 1.0f, 0.0f, 1.0f);
inline constexpr Colour Colour::BLACK(0.0f, 0.0f, 0.0f, 1.0f);
inline constexpr Colour Colour::INVISIBLE(1.0f, 0.0f, 1.0f, 0.0f);

namespace Util {

// Channel by channel with t clamped to 0..1, truncating toward zero.
template <>
Colour Lerp<Colour>(Colour const& a, Colour const& b, float t);

}  // namespace Util

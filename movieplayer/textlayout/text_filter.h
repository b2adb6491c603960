#pragma once

// The blur and drop-shadow parameters of a text, held by every document
// view and written by the text fields' filter properties. Blur and strength
// values are sixteenths (16 = 1.0), the angle tenths of a degree, lengths
// twips.

#include <cmath>
#include <cstdint>

#include "movieplayer/kernel/refcount.h"

struct GMvFilterDesc;
struct GMvTextFieldParam;

class GMvTextFilter : public GRefCountBaseNTS<GMvTextFilter, 324> {
public:
    enum FlagBits : uint8_t {
        Flag_ShadowStyle = 0x01,  // shadow-style passes replace this shadow
        Flag_KnockOut = 0x20,
        Flag_HideObject = 0x40,
        Flag_HighQuality = 0x80,
    };

    uint8_t BlurX = 0, BlurY = 0, BlurStrength = 16;
    uint8_t Flags = Flag_HighQuality;
    uint8_t ShadowBlurX = 64, ShadowBlurY = 64, ShadowStrength = 16;
    uint8_t ShadowAlpha = 255;
    int16_t ShadowAngle = 450;
    int16_t ShadowDistance = 80;
    int16_t ShadowOffsetX = 57, ShadowOffsetY = 57;
    uint32_t ShadowColor = 0;

    // The shadow's offsets from its angle and distance, each truncated
    // toward zero; the stored defaults (57, 57) stay until this runs.
    void UpdateShadowOffset()
    {
        const double a = double(ShadowAngle) * 3.14159265358979323846 / 1800.0;
        const double d = double(ShadowDistance);
        ShadowOffsetX = int16_t(int32_t(std::trunc(d * std::cos(a))));
        ShadowOffsetY = int16_t(int32_t(std::trunc(d * std::sin(a))));
    }

    // Folds one filter description in: a blur sets the text's own blur, a
    // drop shadow or glow the shadow (its offsets recomputed in single
    // precision); other kinds change nothing. Applied in list order, a later
    // description of the same group replaces an earlier one.
    void LoadFilterDesc(const GMvFilterDesc& desc);

    // The glyph parameters of a text drawn with this filter: its blur with
    // fine blur, and its shadow unless a shadow style draws its own passes.
    void GetFieldParam(GMvTextFieldParam* p) const;

    // Every parameter of another filter; the reference count stays.
    void CopyParams(const GMvTextFilter& f)
    {
        BlurX = f.BlurX;
        BlurY = f.BlurY;
        BlurStrength = f.BlurStrength;
        Flags = f.Flags;
        ShadowBlurX = f.ShadowBlurX;
        ShadowBlurY = f.ShadowBlurY;
        ShadowStrength = f.ShadowStrength;
        ShadowAlpha = f.ShadowAlpha;
        ShadowAngle = f.ShadowAngle;
        ShadowDistance = f.ShadowDistance;
        ShadowOffsetX = f.ShadowOffsetX;
        ShadowOffsetY = f.ShadowOffsetY;
        ShadowColor = f.ShadowColor;
    }
};

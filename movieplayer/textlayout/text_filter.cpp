#include "movieplayer/textlayout/text_filter.h"

#include <cmath>

#include "movieplayer/fonts/text_line_source.h"
#include "movieplayer/loader/filter_list.h"

void GMvTextFilter::LoadFilterDesc(const GMvFilterDesc& desc)
{
    switch (desc.GetType()) {
    case GMvFilterDesc::Filter_Blur:
        BlurX = desc.BlurX;
        BlurY = desc.BlurY;
        BlurStrength = desc.Strength;
        break;
    case GMvFilterDesc::Filter_DropShadow:
    case GMvFilterDesc::Filter_Glow: {
        Flags = uint8_t(desc.Flags & 0xF0);
        ShadowBlurX = desc.BlurX;
        ShadowBlurY = desc.BlurY;
        ShadowStrength = desc.Strength;
        ShadowAlpha = uint8_t(desc.Color >> 24);
        ShadowAngle = desc.Angle;
        ShadowDistance = desc.Distance;
        ShadowColor = desc.Color;
        // Single precision throughout. The products stay within +-32768, so
        // they truncate safely to 32 bits and then wrap to 16 (a distance of
        // -32768 straight back gives -32768).
        const float r = float(ShadowAngle) * 3.14159265f / 1800.0f;
        const float c = std::cos(r);
        const float s = std::sin(r);
        ShadowOffsetX = int16_t(int32_t(std::trunc(float(ShadowDistance) * c)));
        ShadowOffsetY = int16_t(int32_t(std::trunc(float(ShadowDistance) * s)));
        break;
    }
    default: break;
    }
}

void GMvTextFilter::GetFieldParam(GMvTextFieldParam* p) const
{
    p->TextParam.Flags = GMvGlyphParam::FlagFineBlur;
    p->TextParam.BlurX = BlurX;
    p->TextParam.BlurY = BlurY;
    p->TextParam.BlurStrength = BlurStrength;
    p->ShadowParam.Flags = 0;
    p->ShadowParam.BlurStrength = 16;
    if (!(Flags & Flag_ShadowStyle)) {
        p->ShadowParam.Flags = uint8_t(Flags & ~Flag_ShadowStyle);
        p->ShadowParam.BlurX = ShadowBlurX;
        p->ShadowParam.BlurY = ShadowBlurY;
        p->ShadowParam.BlurStrength = ShadowStrength;
        p->ShadowColor = ShadowColor;
        p->ShadowOffsetX = ShadowOffsetX;
        p->ShadowOffsetY = ShadowOffsetY;
    }
}

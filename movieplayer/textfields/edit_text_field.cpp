#include "movieplayer/textfields/edit_text_field.h"

#include <cmath>

#include "movieplayer/fonts/font.h"
#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/textlayout/text_line_buffer.h"

GMvEditTextSetup GMvEditTextSetupFromDef(const GMvEditTextCharacterDef& def)
{
    using D = GMvEditTextCharacterDef;
    GMvEditTextSetup s;
    s.TextFlags = GMvEditText_MouseWheelEnabled;
    if (def.IsFlag(D::Flags_Password)) s.TextFlags |= GMvEditText_Password;
    if (def.IsFlag(D::Flags_Html)) s.TextFlags |= GMvEditText_Html;
    // A bordered field also gets its white background.
    if (def.IsFlag(D::Flags_Border)) {
        s.BackgroundColor |= 0xFF000000u;
        s.BorderColor |= 0xFF000000u;
    }
    s.MaxLength = def.MaxLength > 0 ? def.MaxLength : 0;
    if (def.IsFlag(D::Flags_UseDeviceFont)) s.DeviceFont = s.ReadabilityAntiAliasing = true;
    s.Multiline = def.IsFlag(D::Flags_Multiline);
    if (def.IsFlag(D::Flags_AutoSize)) {
        // A wrapping multiline field grows downward only.
        s.AutoSizeY = true;
        s.AutoSizeX = !(def.IsFlag(D::Flags_WordWrap) && def.IsFlag(D::Flags_Multiline));
    }
    s.WordWrap = def.IsFlag(D::Flags_WordWrap);
    s.PasswordView = def.IsFlag(D::Flags_Password);
    if (def.IsFlag(D::Flags_AdvancedAntiAliasing)) s.ReadabilityAntiAliasing = true;
    const bool editable = !def.IsFlag(D::Flags_ReadOnly);
    s.KitReadOnly = !editable;
    s.KitSelectable = def.IsFlag(D::Flags_Selectable);
    s.EditorKit = editable || s.KitSelectable;
    return s;
}

namespace {

// Twips or pixels to a whole number toward zero, kept in range.
int32_t TruncSaturate(double v, int32_t lo, int32_t hi)
{
    if (!(v == v)) return 0;
    const double t = std::trunc(v);
    return t < lo ? lo : t > hi ? hi : int32_t(t);
}

}  // namespace

void GMvEditTextInitFormats(GMvTextFormat* tf, GMvTextParagraphFormat* pf)
{
    tf->InitByDefaultValues();
    tf->SetLetterSpacingInTwips(0);
    tf->SetUrl("");
    pf->InitByDefaultValues();
    pf->SetBlockIndent(0);
    pf->SetIndent(0);
    pf->SetLeading(0);
    pf->SetLeftMargin(0);
    pf->SetRightMargin(0);
    pf->SetBullet(false);
    pf->SetTabStops(0u, nullptr);
}

bool GMvEditTextGetInitialFormats(const GMvEditTextCharacterDef& def, uint32_t characterId, GMvResource* font,
                                  GMvLog* log, GMvTextFormat* tf, GMvTextParagraphFormat* pf)
{
    using D = GMvEditTextCharacterDef;
    GMvEditTextInitFormats(tf, pf);
    bool ownGlyphs = false;
    if (def.FontId != 0) {
        const char* text = def.DefaultText.ToCStr();
        if (!font) {
            if (log)
                log->LogError("Error: Resource for font id = %d is not found in text field id = %d, def text = '%s'\n",
                              int(def.FontId), int(characterId), text);
        } else if ((font->GetResourceTypeCode() >> 8) != GMvResource::RT_Font) {
            if (log)
                log->LogError(
                    "Error: Font id = %d is referring to non-font resource in text field id = %d, def text = '%s'\n",
                    int(def.FontId), int(characterId), text);
        } else {
            auto* fr = static_cast<GMvFontResource*>(font);
            const char* name = fr->GetName();
            tf->SetFontName(name ? name : "");
            const uint32_t flags = fr->GetFontFlags();
            if (!def.IsFlag(D::Flags_Html)) {
                tf->SetBold((flags & GMvFont::FF_Bold) != 0);
                tf->SetItalic((flags & GMvFont::FF_Italic) != 0);
                ownGlyphs = !def.IsFlag(D::Flags_UseDeviceFont) && !(flags & 0x40u);
            }
        }
    }
    // A definition without a font gives the default size, not its height.
    if (def.FontId != 0) tf->SetFontSizeInTwips(uint16_t(TruncSaturate(def.TextHeight, 0, 0xFFFF)));
    tf->SetColorWord(def.Color.Raw);
    // The tag's codes put center before justify; paragraph formats do not.
    // An HTML field starts at the left whatever the tag says.
    switch (def.IsFlag(D::Flags_Html) ? uint32_t(D::Align_Left) : def.Alignment) {
    case D::Align_Right: pf->SetAlignment(GMvTextParagraphFormat::Align_Right); break;
    case D::Align_Center: pf->SetAlignment(GMvTextParagraphFormat::Align_Center); break;
    case D::Align_Justify: pf->SetAlignment(GMvTextParagraphFormat::Align_Justify); break;
    default: pf->SetAlignment(GMvTextParagraphFormat::Align_Left); break;
    }
    if (def.IsFlag(D::Flags_HasLayout)) {
        pf->SetLeftMargin(uint16_t(TruncSaturate(def.LeftMargin / 20.0, 0, 0xFFFF)));
        pf->SetRightMargin(uint16_t(TruncSaturate(def.RightMargin / 20.0, 0, 0xFFFF)));
        pf->SetIndent(int16_t(TruncSaturate(def.Indent / 20.0, -32768, 32767)));
        pf->SetLeading(int16_t(TruncSaturate(def.Leading / 20.0, -32768, 32767)));
    }
    return ownGlyphs;
}

bool GMvEditTextNeedsAdvance(const GMvEditTextAdvanceState& s)
{
    if (s.NoAdvance || s.BeingRemoved) return false;
    if (s.Recheck || s.Bound) return true;
    return s.Visible && s.HasEditorKit && ((s.Editable && s.Focused) || s.DragSelecting);
}

int GMvEditTextCheckAdvanceStatus(const GMvEditTextAdvanceState& s, bool inList)
{
    const bool needs = GMvEditTextNeedsAdvance(s);
    if (needs && !inList) return 1;
    if (!needs && inList) return -1;
    return 0;
}

GPoint<float> GMvEditTextCorner(const GMatrix2D& matrix, const GRect<float>& viewRect)
{
    GPoint<float> p;
    matrix.Transform(&p, GPoint<float>(viewRect.Left, viewRect.Top));
    return GPoint<float>(std::round(p.x), std::round(p.y));
}

namespace {

GMatrix2D MovedBy(const GMatrix2D& m, const GMvShadowStyleDesc::Point& offset)
{
    GPoint<float> v;
    m.TransformVector(&v, GPoint<float>(offset.x, offset.y));
    GMatrix2D moved = m;
    moved.M[0][2] += v.x;
    moved.M[1][2] += v.y;
    return moved;
}

}  // namespace

std::vector<GMvEditTextPass> GMvEditTextPasses(const GMatrix2D& world, const GRenderer::Cxform& cx,
                                               const GMvShadowStyleDesc* style)
{
    std::vector<GMvEditTextPass> passes;
    if (!style) {
        passes.push_back({world, cx});
        return passes;
    }
    GRenderer::Cxform shadow = cx;
    const float rgb[3] = {float((style->Color >> 16) & 0xFF), float((style->Color >> 8) & 0xFF),
                          float(style->Color & 0xFF)};
    for (int c = 0; c < 3; ++c) {
        shadow.M[c][0] = 0;
        shadow.M[c][1] = rgb[c];
    }
    for (const auto& o : style->ShadowOffsets) passes.push_back({MovedBy(world, o), shadow});
    if (style->TextOffsets.empty()) passes.push_back({world, cx});
    for (const auto& o : style->TextOffsets) passes.push_back({MovedBy(world, o), cx});
    return passes;
}

bool GMvEditTextIsInvisible(const GRenderer::Cxform& cx)
{
    return std::fabs(cx.M[GRenderer::Cxform::A][0]) < 0.001f && std::fabs(cx.M[GRenderer::Cxform::A][1]) < 1.0f;
}

bool GMvEditTextIsCulled(const GMatrix2D& world, const GRect<float>& viewRect, const GRect<float>& frameRect,
                         uint32_t renderFlags)
{
    if (renderFlags & 0x100u) return false;
    GRect<float> b;
    world.EncloseTransform(&b, viewRect);
    // Touching edges count as meeting the frame.
    const bool meets = b.Left <= frameRect.Right && b.Right >= frameRect.Left && b.Top <= frameRect.Bottom &&
                       b.Bottom >= frameRect.Top;
    return !meets;
}

namespace {

int16_t ToInt16(float v)
{
    const float t = std::trunc(v);
    if (!(t == t)) return 0;
    return int16_t(t < -32768.0f ? -32768 : t > 32767.0f ? 32767 : int(t));
}

GColor ArgbToColor(uint32_t argb) { return GColor(argb); }

// Units of the fitted rectangle that make one screen pixel along an axis
// whose screen image is (dx, dy) per unit: at least one unit, at most half
// the side so the bars never cross.
int16_t BorderUnits(float dx, float dy, int side)
{
    const double perUnit = std::hypot(double(dx), double(dy));
    double units = perUnit > 0.0 && std::isfinite(perUnit) ? std::round(1.0 / perUnit) : 20.0;
    if (units < 1.0) units = 1.0;
    const double half = double(side < 0 ? -side : side) / 2.0;
    if (units > half) units = std::floor(half);
    return int16_t(units);
}

}  // namespace

void GMvEditTextDrawBackground(GRenderer* renderer, const GMatrix2D& world, const GRenderer::Cxform& cx,
                               const GRect<float>& viewRect, uint32_t backgroundColor, uint32_t borderColor,
                               const GMatrix2D& viewportMatrix)
{
    if (!renderer || ((backgroundColor >> 24) == 0 && (borderColor >> 24) == 0)) return;
    renderer->SetCxform(cx);
    GMatrix2D m = world;
    GRect<float> r;
    GMv_RecalculateRectToFit16Bit(m, viewRect, &r);
    renderer->SetMatrix(m);
    const int16_t l = ToInt16(r.Left), t = ToInt16(r.Top), rt = ToInt16(r.Right), b = ToInt16(r.Bottom);

    const int16_t quad[8] = {l, t, rt, t, l, b, rt, b};
    static const uint16_t indices[24] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11, 12, 13, 14, 14, 13, 15};
    renderer->FillStyleColor(ArgbToColor(backgroundColor));
    renderer->SetVertexData(quad, 4, GRenderer::Vertex_XY16i, nullptr);
    renderer->SetIndexData(indices, 6, GRenderer::Index_16, nullptr);
    // Four vertices: the range handed to the renderer never runs past them.
    renderer->DrawIndexedTriList(0, 0, 4, 0, 2);
    renderer->SetVertexData(nullptr, 0, GRenderer::Vertex_None, nullptr);

    // The border is four filled bars one screen pixel thick inside the
    // rectangle: lines along whole-pixel edges light the pixels on one side
    // of the edge or the other depending on the rasteriser.
    GMatrix2D toScreen = viewportMatrix;
    toScreen.Prepend(m);
    const int16_t px = BorderUnits(toScreen.M[0][0], toScreen.M[1][0], rt - l);
    const int16_t py = BorderUnits(toScreen.M[0][1], toScreen.M[1][1], b - t);
    const int16_t li = int16_t(l + px), ri = int16_t(rt - px), ti = int16_t(t + py), bi = int16_t(b - py);
    const int16_t bars[32] = {
        l,  t,  rt, t,  l,  ti, rt, ti,  // top
        l,  bi, rt, bi, l,  b,  rt, b,   // bottom
        l,  ti, li, ti, l,  bi, li, bi,  // left
        ri, ti, rt, ti, ri, bi, rt, bi,  // right
    };
    renderer->FillStyleColor(ArgbToColor(borderColor));
    renderer->SetVertexData(bars, 16, GRenderer::Vertex_XY16i, nullptr);
    renderer->SetIndexData(indices, 24, GRenderer::Index_16, nullptr);
    renderer->DrawIndexedTriList(0, 0, 16, 0, 8);
    renderer->SetVertexData(nullptr, 0, GRenderer::Vertex_None, nullptr);
    renderer->SetIndexData(nullptr, 0, GRenderer::Index_None, nullptr);
}

#include "movieplayer/textfields/edit_text_field.h"

#include <algorithm>
#include <cmath>

#include "movieplayer/fonts/font.h"
#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/renderer/render_config.h"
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
        // Reads back as "left", as if a script had set it.
        s.TextFlags |= GMvEditText_AutoSizeByScript;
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

GMvTextParagraphFormat::AlignType GMvEditTextDefAlignment(const GMvEditTextCharacterDef& def)
{
    using D = GMvEditTextCharacterDef;
    // The tag's codes put center before justify; paragraph formats do not.
    switch (def.Alignment) {
        case D::Align_Right:
            return GMvTextParagraphFormat::Align_Right;
        case D::Align_Center:
            return GMvTextParagraphFormat::Align_Center;
        case D::Align_Justify:
            return GMvTextParagraphFormat::Align_Justify;
        default:
            return GMvTextParagraphFormat::Align_Left;
    }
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
    // An HTML field starts at the left whatever the tag says.
    pf->SetAlignment(def.IsFlag(D::Flags_Html) ? GMvTextParagraphFormat::Align_Left : GMvEditTextDefAlignment(def));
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

bool GMvEditTextIsUpright(const GMatrix2D& world)
{
    const double a = world.M[0][0], b = world.M[1][0], c = world.M[0][1], d = world.M[1][1];
    // A hair: a thousandth of the scale, about a twentieth of a degree.
    const double hair = 0.001;
    return a > 0 && d > 0 && std::fabs(b) <= hair * a && std::fabs(c) <= hair * d;
}

bool GMvEditTextIsInvisible(const GRenderer::Cxform& cx)
{
    return std::fabs(cx.M[GRenderer::Cxform::A][0]) < 0.001f && std::fabs(cx.M[GRenderer::Cxform::A][1]) < 1.0f;
}

bool GMvEditTextIsCulled(const GMatrix2D& world, const GRect<float>& viewRect, const GRect<float>& frameRect,
                         uint32_t renderFlags)
{
    if (renderFlags & GMvRenderConfig::RF_NoViewCull) return false;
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

// Screen positions as border vertices: pixels from an origin, at most 16
// vertex units to the pixel, clamped to 16 bits.
struct ScreenUnits {
    double X0 = 0, Y0 = 0, PerPixel = 16.0;
    static int16_t Clamp(double u)
    {
        u = std::round(u);
        return int16_t(u < -32767.0 ? -32767 : u > 32767.0 ? 32767 : int(u));
    }
    int16_t X(double x) const { return Clamp((x - X0) * PerPixel); }
    int16_t Y(double y) const { return Clamp((y - Y0) * PerPixel); }
};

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

    // The border is drawn in screen pixels: each edge lights the row or
    // column of pixels just right of or below it on the screen, from its
    // start to one short of its end, so the right and bottom lines lie
    // outside the fill and the corner at the right bottom stays unlit.
    GMatrix2D toScreen = viewportMatrix;
    toScreen.Prepend(m);
    GPoint<float> corners[4];
    const GPoint<float> local[4] = {{float(l), float(t)}, {float(rt), float(t)}, {float(rt), float(b)},
                                    {float(l), float(b)}};
    bool onScreen = std::fabs(viewportMatrix.GetDeterminant()) >= 1e-12f;
    for (int i = 0; i < 4; ++i) {
        toScreen.Transform(&corners[i], local[i]);
        onScreen = onScreen && std::isfinite(corners[i].x) && std::isfinite(corners[i].y);
    }
    if (!onScreen) {
        renderer->SetIndexData(nullptr, 0, GRenderer::Index_None, nullptr);
        return;
    }
    ScreenUnits to;
    to.X0 = std::floor(corners[0].x);
    to.Y0 = std::floor(corners[0].y);
    double reach = 1.0;
    for (const GPoint<float>& c : corners)
        reach = std::max({reach, std::fabs(c.x - to.X0) + 1.0, std::fabs(c.y - to.Y0) + 1.0});
    to.PerPixel = std::min(16.0, 32000.0 / reach);
    int16_t bars[32];
    for (int i = 0; i < 4; ++i) {
        const GPoint<float>& a = corners[i];
        const GPoint<float>& z = corners[(i + 1) % 4];
        // One pixel across the edge's minor axis.
        const bool acrossY = std::fabs(z.x - a.x) >= std::fabs(z.y - a.y);
        const double ox = acrossY ? 0.0 : 1.0, oy = acrossY ? 1.0 : 0.0;
        int16_t* v = bars + i * 8;
        v[0] = to.X(a.x), v[1] = to.Y(a.y);
        v[2] = to.X(z.x), v[3] = to.Y(z.y);
        v[4] = to.X(a.x + ox), v[5] = to.Y(a.y + oy);
        v[6] = to.X(z.x + ox), v[7] = to.Y(z.y + oy);
    }
    GMatrix2D barMatrix;
    barMatrix.SetInverse(viewportMatrix);
    barMatrix.Prepend(GMatrix2D(float(1.0 / to.PerPixel), 0, float(to.X0), 0, float(1.0 / to.PerPixel), float(to.Y0)));
    renderer->SetMatrix(barMatrix);
    renderer->FillStyleColor(ArgbToColor(borderColor));
    renderer->SetVertexData(bars, 16, GRenderer::Vertex_XY16i, nullptr);
    renderer->SetIndexData(indices, 24, GRenderer::Index_16, nullptr);
    renderer->DrawIndexedTriList(0, 0, 16, 0, 8);
    renderer->SetVertexData(nullptr, 0, GRenderer::Vertex_None, nullptr);
    renderer->SetIndexData(nullptr, 0, GRenderer::Index_None, nullptr);
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "movieplayer/renderer/null_renderer.h"
#include "movieplayer/fonts/font_data.h"
#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/textfields/edit_text_field.h"
#include "movieplayer/textlayout/text_fixture.h"
#include "movieplayer/textfields/shadow_style.h"
#include "movieplayer/textlayout/text_filter.h"

namespace {

using Def = GMvEditTextCharacterDef;

// Records fills, outlines and the vertices they were drawn with.
class FieldRecordingRenderer : public NullRendererBase {
public:
    struct Draw {
        bool triangles = false;
        int numVertices = 0, count = 0;
        GColor color;
        std::vector<int16_t> xy;
        std::vector<uint16_t> indices;
        GMatrix2D matrix;
    };
    std::vector<Draw> Draws;

    void SetMatrix(const GMatrix2D& m) override { matrix = m; }
    void SetVertexData(const void* v, int count, VertexFormat f, CacheProvider*) override
    {
        xy.assign(static_cast<const int16_t*>(v), static_cast<const int16_t*>(v) + (f == Vertex_XY16i ? 2 * count : 0));
    }
    void SetIndexData(const void* i, int count, IndexFormat f, CacheProvider*) override
    {
        idx.assign(static_cast<const uint16_t*>(i), static_cast<const uint16_t*>(i) + (f == Index_16 ? count : 0));
    }
    void FillStyleColor(GColor c) override { fill = c; }
    void LineStyleColor(GColor c) override { line = c; }
    void DrawIndexedTriList(int, int, int numVertices, int, int triangles) override
    {
        Draws.push_back({true, numVertices, triangles, fill, xy, idx, matrix});
    }
    void DrawLineStrip(int, int lines) override { Draws.push_back({false, 0, lines, line, xy, {}, matrix}); }

private:
    std::vector<int16_t> xy;
    std::vector<uint16_t> idx;
    GColor fill, line;
    GMatrix2D matrix;
};

GPtr<Def> MakeDef(uint16_t flags)
{
    GPtr<Def> d = GPtr<Def>::Adopt(new Def());
    d->Flags = flags;
    return d;
}

}  // namespace

class EditTextSetup : public TextHeapTest {};

TEST_F(EditTextSetup, DefinitionFlagsGiveTheFieldsStartingState)
{
    const struct {
        const char* name;
        uint16_t flags;
        uint16_t textFlags;
        uint32_t background, border;
        bool autoX, autoY, kit, kitReadOnly, kitSelectable;
    } cases[] = {
        {"plain input", 0, 0x0080, 0x00FFFFFF, 0x00000000, false, false, true, false, false},
        {"bordered", Def::Flags_Border | Def::Flags_ReadOnly, 0x0080, 0xFFFFFFFF, 0xFF000000, false, false, false,
         true, false},
        {"password html", Def::Flags_Password | Def::Flags_Html, 0x0086, 0x00FFFFFF, 0, false, false, true, false,
         false},
        // The auto-size flag reads back as "left", as if a script had set it.
        {"auto size", Def::Flags_AutoSize, 0x0081, 0x00FFFFFF, 0, true, true, true, false, false},
        {"auto size wrap only", Def::Flags_AutoSize | Def::Flags_WordWrap, 0x0081, 0x00FFFFFF, 0, true, true, true,
         false, false},
        {"auto size wrapping multiline", Def::Flags_AutoSize | Def::Flags_WordWrap | Def::Flags_Multiline, 0x0081,
         0x00FFFFFF, 0, false, true, true, false, false},
        {"dynamic selectable", Def::Flags_ReadOnly | Def::Flags_Selectable, 0x0080, 0x00FFFFFF, 0, false, false,
         true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GMvEditTextSetup s = GMvEditTextSetupFromDef(*MakeDef(c.flags));
        EXPECT_EQ(s.TextFlags, c.textFlags);
        EXPECT_EQ(s.BackgroundColor, c.background);
        EXPECT_EQ(s.BorderColor, c.border);
        EXPECT_EQ(s.AutoSizeX, c.autoX);
        EXPECT_EQ(s.AutoSizeY, c.autoY);
        EXPECT_EQ(s.EditorKit, c.kit);
        EXPECT_EQ(s.KitReadOnly, c.kitReadOnly);
        EXPECT_EQ(s.KitSelectable, c.kitSelectable);
    }
    // Device fonts and anti-aliasing; the empty definition for script fields.
    GPtr<Def> empty = MakeDef(0);
    empty->InitEmptyTextDef();
    const GMvEditTextSetup e = GMvEditTextSetupFromDef(*empty);
    EXPECT_TRUE(e.DeviceFont);
    EXPECT_TRUE(e.ReadabilityAntiAliasing);
    EXPECT_TRUE(e.EditorKit);
    EXPECT_TRUE(e.KitReadOnly);
    EXPECT_EQ(e.MaxLength, 0);
    GPtr<Def> outlines = MakeDef(Def::Flags_AdvancedAntiAliasing);
    outlines->MaxLength = 12;
    const GMvEditTextSetup o = GMvEditTextSetupFromDef(*outlines);
    EXPECT_FALSE(o.DeviceFont);
    EXPECT_TRUE(o.ReadabilityAntiAliasing);
    EXPECT_EQ(o.MaxLength, 12);
}

TEST(EditTextAdvance, OnlyFieldsWithPerFrameWorkJoinTheList)
{
    const struct {
        const char* name;
        GMvEditTextAdvanceState s;
        bool needs;
    } cases[] = {
        {"unbound, unfocused", {}, false},
        {"bound", {.Bound = true}, true},
        {"recheck", {.Recheck = true}, true},
        {"bound but no-advance", {.NoAdvance = true, .Bound = true}, false},
        {"bound but being removed", {.BeingRemoved = true, .Bound = true}, false},
        {"focused editable kit", {.HasEditorKit = true, .Editable = true, .Focused = true}, true},
        {"focused read-only kit", {.HasEditorKit = true, .Focused = true}, false},
        {"drag selecting", {.HasEditorKit = true, .DragSelecting = true}, true},
        {"hidden drag selecting", {.Visible = false, .HasEditorKit = true, .DragSelecting = true}, false},
        {"focused without kit", {.Editable = true, .Focused = true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GMvEditTextNeedsAdvance(c.s), c.needs);
        EXPECT_EQ(GMvEditTextCheckAdvanceStatus(c.s, false), c.needs ? 1 : 0);
        EXPECT_EQ(GMvEditTextCheckAdvanceStatus(c.s, true), c.needs ? 0 : -1);
    }
}

TEST(EditTextDraw, InvisibleAndOffFrameFieldsAreSkipped)
{
    const struct {
        float mult, add;
        bool invisible;
    } alphas[] = {{0, 0, true}, {0.0009f, 0.9f, true}, {-0.0009f, -0.9f, true}, {0.001f, 0, false},
                  {0, 1.0f, false}, {1, 0, false}};
    for (const auto& a : alphas) {
        GRenderer::Cxform cx;
        cx.M[GRenderer::Cxform::A][0] = a.mult;
        cx.M[GRenderer::Cxform::A][1] = a.add;
        EXPECT_EQ(GMvEditTextIsInvisible(cx), a.invisible) << a.mult << " " << a.add;
    }
    const GRect<float> frame(0, 0, 2000, 2000);
    const GRect<float> view(0, 0, 400, 400);
    GMatrix2D m;
    m.SetIdentity();
    EXPECT_FALSE(GMvEditTextIsCulled(m, view, frame, 0));
    m.M[0][2] = 2000;  // touching the right edge still meets the frame
    EXPECT_FALSE(GMvEditTextIsCulled(m, view, frame, 0));
    m.M[0][2] = 2001;
    EXPECT_TRUE(GMvEditTextIsCulled(m, view, frame, 0));
    EXPECT_FALSE(GMvEditTextIsCulled(m, view, frame, 0x100));
}

// The border's bars in screen pixels: the top and left lines light the
// first row and column inside the fill, the right and bottom lines the
// column and row just past it, each from the edge's start to its end.
TEST(EditTextDraw, BackgroundIsAFourVertexQuadAndBorderFourScreenPixelBars)
{
    GMatrix2D m;
    m.SetIdentity();
    const GRect<float> view(-40.5f, 20.9f, 2000.2f, 500.7f);
    for (const float pixelsPerTwip : {0.05f, 0.1f}) {
        SCOPED_TRACE(pixelsPerTwip);
        GMatrix2D viewport;
        viewport.SetIdentity();
        viewport.M[0][0] = viewport.M[1][1] = pixelsPerTwip;
        viewport.M[0][2] = 3.0f;
        FieldRecordingRenderer r;
        GMvEditTextDrawBackground(&r, m, GRenderer::Cxform::Identity, view, 0xFFFFFFFFu, 0xFF000000u, viewport);
        ASSERT_EQ(r.Draws.size(), 2u);
        const auto& fill = r.Draws[0];
        EXPECT_TRUE(fill.triangles);
        EXPECT_EQ(fill.numVertices, 4);
        EXPECT_EQ(fill.count, 2);
        EXPECT_EQ(fill.color.Raw, 0xFFFFFFFFu);
        ASSERT_EQ(fill.xy.size(), 8u);
        ASSERT_EQ(fill.indices.size(), 6u);
        for (uint16_t i : fill.indices) EXPECT_LT(i, 4);
        // The fitted rectangle starts at the origin: its size is what is drawn.
        const int16_t l = fill.xy[0], t = fill.xy[1], rt = fill.xy[2], b = fill.xy[5];
        EXPECT_NEAR(rt - l, 2040, 1);
        EXPECT_NEAR(b - t, 480, 1);
        const auto toScreen = [&viewport](const GMatrix2D& drawn, float x, float y) {
            GMatrix2D all = viewport;
            all.Prepend(drawn);
            GPoint<float> p;
            all.Transform(&p, GPoint<float>(x, y));
            return p;
        };
        const GPoint<float> lt = toScreen(fill.matrix, l, t), rb = toScreen(fill.matrix, rt, b);

        const auto& border = r.Draws[1];
        EXPECT_TRUE(border.triangles);
        EXPECT_EQ(border.numVertices, 16);
        EXPECT_EQ(border.count, 8);
        EXPECT_EQ(border.color.Raw, 0xFF000000u);
        ASSERT_EQ(border.xy.size(), 32u);
        ASSERT_EQ(border.indices.size(), 24u);
        for (uint16_t i : border.indices) EXPECT_LT(i, 16);
        // Top, right, bottom, left: each bar's box on the screen.
        const GRect<float> want[4] = {{lt.x, lt.y, rb.x, lt.y + 1},
                                      {rb.x, lt.y, rb.x + 1, rb.y},
                                      {lt.x, rb.y, rb.x, rb.y + 1},
                                      {lt.x, lt.y, lt.x + 1, rb.y}};
        for (int bar = 0; bar < 4; ++bar) {
            SCOPED_TRACE(bar);
            GRect<float> got(1e9f, 1e9f, -1e9f, -1e9f);
            for (int v = 0; v < 4; ++v) {
                const GPoint<float> p = toScreen(border.matrix, border.xy[size_t(bar * 8 + v * 2)],
                                                 border.xy[size_t(bar * 8 + v * 2 + 1)]);
                got = GRect<float>(std::min(got.Left, p.x), std::min(got.Top, p.y), std::max(got.Right, p.x),
                                   std::max(got.Bottom, p.y));
            }
            EXPECT_NEAR(got.Left, want[bar].Left, 0.07f);
            EXPECT_NEAR(got.Top, want[bar].Top, 0.07f);
            EXPECT_NEAR(got.Right, want[bar].Right, 0.07f);
            EXPECT_NEAR(got.Bottom, want[bar].Bottom, 0.07f);
        }
    }

    // Either colour shown draws both passes; neither draws nothing.
    GMatrix2D viewport;
    viewport.SetIdentity();
    FieldRecordingRenderer one, none;
    GMvEditTextDrawBackground(&one, m, GRenderer::Cxform::Identity, view, 0x00FFFFFFu, 0xFF000000u, viewport);
    EXPECT_EQ(one.Draws.size(), 2u);
    GMvEditTextDrawBackground(&none, m, GRenderer::Cxform::Identity, view, 0x00FFFFFFu, 0x00000000u, viewport);
    EXPECT_TRUE(none.Draws.empty());
}

TEST(EditTextShadowStyle, ParsesPassesAndKeepsTheLastGoodString)
{
    GMvShadowStyleDesc d;
    EXPECT_TRUE(GMvParseShadowStyle(&d, "s{1,1}t{0,0}", 0x123456));
    EXPECT_EQ(d.Color, 0xFF123456u);
    ASSERT_EQ(d.ShadowOffsets.size(), 1u);
    EXPECT_EQ(d.ShadowOffsets[0].x, 20.0f);
    EXPECT_EQ(d.ShadowOffsets[0].y, 20.0f);
    ASSERT_EQ(d.TextOffsets.size(), 1u);
    EXPECT_EQ(d.TextOffsets[0].x, 0.0f);
    EXPECT_EQ(d.Style, "s{1,1}t{0,0}");

    const struct {
        const char* text;
        bool ok;
        size_t shadows, texts;
        const char* stored;
    } cases[] = {
        {"s{1,1", false, 1, 1, "s{1,1}t{0,0}"},           // cut before its brace
        {"s{1,1}", true, 1, 0, "s{1,1}"},
        {"{1,1}", false, 1, 0, "s{1,1}"},                  // no array yet
        {"S{-2.5,0x10}{3,4}T{1,1}", true, 2, 1, "S{-2.5,0x10}{3,4}T{1,1}"},
        {"s{123456789012345678901234,1}", false, 2, 1, "S{-2.5,0x10}{3,4}T{1,1}"},  // token too long
        {"s{1,1}x", false, 2, 1, "S{-2.5,0x10}{3,4}T{1,1}"},
        {"", true, 0, 0, "S{-2.5,0x10}{3,4}T{1,1}"},       // clears, keeps the string
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GMvParseShadowStyle(&d, c.text, 0), c.ok);
        EXPECT_EQ(d.ShadowOffsets.size(), c.shadows);
        EXPECT_EQ(d.TextOffsets.size(), c.texts);
        EXPECT_EQ(d.Style, c.stored);
    }
    GMvParseShadowStyle(&d, "S{-2.5,0x10}{3,4}T{1,1}", 0);
    EXPECT_EQ(d.ShadowOffsets[0].x, -50.0f);
    EXPECT_EQ(d.ShadowOffsets[0].y, 320.0f);
    // A token that is not a number is NaN, as script converts it.
    EXPECT_TRUE(GMvParseShadowStyle(&d, "s{a,1}", 0));
    EXPECT_TRUE(std::isnan(d.ShadowOffsets[0].x));
}

TEST(EditTextShadowStyle, StoredFilterOffsetsDifferFromComputedOnes)
{
    GMvTextFilter f;
    EXPECT_EQ(f.ShadowOffsetX, 57);
    EXPECT_EQ(f.ShadowOffsetY, 57);
    f.UpdateShadowOffset();  // 80 at 45 degrees truncates to 56
    EXPECT_EQ(f.ShadowOffsetX, 56);
    EXPECT_EQ(f.ShadowOffsetY, 56);
}

namespace {

class FieldLog : public GMvLog {
public:
    std::vector<std::string> Lines;
    void LogMessageVarg(unsigned, const char* format, va_list args) override
    {
        char buffer[512];
        vsnprintf(buffer, sizeof buffer, format, args);
        Lines.push_back(buffer);
    }
};

}  // namespace

class EditTextFormats : public TextHeapTest {};

TEST_F(EditTextFormats, FontLookupsLogVerbatimOrTakeTheFontsStyle)
{
    GPtr<GMvFontData> data = GPtr<GMvFontData>::Adopt(new GMvFontData("Sans Face", GMvFont::FF_Bold | GMvFont::FF_Italic));
    GPtr<GMvFontResource> font =
        GPtr<GMvFontResource>::Adopt(new GMvFontResource(data.GetPtr(), static_cast<GMvResourceBinding*>(nullptr)));
    GPtr<Def> other = MakeDef(0);
    const struct {
        const char* name;
        GMvResource* font;
        uint16_t flags;
        const char* log;  // null: nothing logged
        const char* fontName;
        bool styled, ownGlyphs;
    } cases[] = {
        {"missing", nullptr, 0, "Error: Resource for font id = 7 is not found in text field id = 3, def text = 'Hi'\n",
         nullptr, false, false},
        {"not a font", other.GetPtr(), 0,
         "Error: Font id = 7 is referring to non-font resource in text field id = 3, def text = 'Hi'\n", nullptr,
         false, false},
        {"embedded", font.GetPtr(), 0, nullptr, "Sans Face", true, true},
        {"device", font.GetPtr(), Def::Flags_UseDeviceFont, nullptr, "Sans Face", true, false},
        {"html", font.GetPtr(), Def::Flags_Html, nullptr, "Sans Face", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GPtr<Def> def = MakeDef(c.flags);
        def->FontId = 7;
        def->DefaultText = "Hi";
        GPtr<FieldLog> log = GPtr<FieldLog>::Adopt(new FieldLog);
        GMvTextFormat tf;
        GMvTextParagraphFormat pf;
        EXPECT_EQ(GMvEditTextGetInitialFormats(*def, 3, c.font, log.GetPtr(), &tf, &pf), c.ownGlyphs);
        if (c.log) {
            ASSERT_EQ(log->Lines.size(), 1u);
            EXPECT_EQ(log->Lines[0], c.log);
        } else {
            EXPECT_TRUE(log->Lines.empty());
        }
        GMvTextFormat defaults;
        defaults.InitByDefaultValues();
        EXPECT_STREQ(tf.GetFontList().ToCStr(), c.fontName ? c.fontName : defaults.GetFontList().ToCStr());
        EXPECT_EQ(tf.IsBold(), c.styled);
        EXPECT_EQ(tf.IsItalic(), c.styled);
    }
}

TEST_F(EditTextFormats, SizeColourAlignmentAndLayoutComeFromTheDefinition)
{
    const struct {
        uint32_t align;
        GMvTextParagraphFormat::AlignType expect;
    } aligns[] = {{0, GMvTextParagraphFormat::Align_Left},
                  {1, GMvTextParagraphFormat::Align_Right},
                  {2, GMvTextParagraphFormat::Align_Center},
                  {3, GMvTextParagraphFormat::Align_Justify},
                  {9, GMvTextParagraphFormat::Align_Left}};
    for (const auto& a : aligns) {
        GPtr<Def> def = MakeDef(0);
        def->Alignment = a.align;
        GMvTextFormat tf;
        GMvTextParagraphFormat pf;
        GMvEditTextGetInitialFormats(*def, 3, nullptr, nullptr, &tf, &pf);
        EXPECT_EQ(pf.GetAlignment(), a.expect) << a.align;
    }
    // Without a font the height is not the field's: it has the default size.
    {
        GPtr<Def> fontless = MakeDef(0);
        fontless->TextHeight = 400.0f;
        GMvTextFormat tf;
        GMvTextParagraphFormat pf;
        GMvEditTextGetInitialFormats(*fontless, 3, nullptr, nullptr, &tf, &pf);
        EXPECT_EQ(tf.GetFontSizeInTwips(), 240);
    }
    GPtr<Def> def = MakeDef(Def::Flags_HasLayout);
    def->FontId = 7;  // bound to nothing: the height still counts
    def->TextHeight = 65535.0f;
    def->Color = GColor(0x11, 0x22, 0x33, 0x80);
    def->LeftMargin = 65535.0f;
    def->RightMargin = 39.0f;
    def->Indent = -10.0f;
    def->Leading = -100.0f;
    GMvTextFormat tf;
    GMvTextParagraphFormat pf;
    GMvEditTextGetInitialFormats(*def, 3, nullptr, nullptr, &tf, &pf);
    EXPECT_EQ(tf.GetFontSizeInTwips(), 65535);
    EXPECT_EQ(tf.GetColor(), 0x80112233u);
    EXPECT_EQ(pf.GetLeftMargin(), 3276);  // pixels, toward zero
    EXPECT_EQ(pf.GetRightMargin(), 1);
    EXPECT_EQ(pf.GetIndent(), 0);
    EXPECT_EQ(pf.GetLeading(), -5);
    // Without the layout block the margins stay the defaults.
    GPtr<Def> plain = MakeDef(0);
    plain->LeftMargin = 400.0f;
    GMvTextParagraphFormat defaults, pf2;
    defaults.InitByDefaultValues();
    GMvEditTextGetInitialFormats(*plain, 3, nullptr, nullptr, &tf, &pf2);
    EXPECT_EQ(pf2.GetLeftMargin(), defaults.GetLeftMargin());
}

TEST(EditTextGeometry, ScriptPositionIsTheRoundedCornerOfTheViewRectangle)
{
    const struct {
        float tx, ty, scale;
        float left, top;
        float x, y;
    } cases[] = {
        {0, 0, 1, -40, 20, -40, 20},
        {100.5f, -100.5f, 1, 0, 0, 101, -101},  // halves go away from zero
        {0.4f, -0.4f, 1, 0, 0, 0, 0},
        {10, 10, 2, -40.25f, 20.25f, -71, 51},  // -70.5 and 50.5 under the scale
    };
    for (const auto& c : cases) {
        GMatrix2D m;
        m.M[0][0] = m.M[1][1] = c.scale;
        m.M[0][2] = c.tx;
        m.M[1][2] = c.ty;
        const GPoint<float> p = GMvEditTextCorner(m, GRect<float>(c.left, c.top, c.left + 100, c.top + 100));
        EXPECT_EQ(p.x, c.x) << c.tx;
        EXPECT_EQ(p.y, c.y) << c.ty;
    }
}

TEST(EditTextShadowStyle, PassesDrawShadowsInTheirColourThenTheText)
{
    GMatrix2D world;
    world.M[0][0] = world.M[1][1] = 2;  // the offsets go through the scale
    world.M[0][2] = 100;
    world.M[1][2] = 50;
    GRenderer::Cxform cx;
    cx.M[GRenderer::Cxform::A][0] = 0.5f;

    ASSERT_EQ(GMvEditTextPasses(world, cx, nullptr).size(), 1u);

    GMvShadowStyleDesc style;
    ASSERT_TRUE(GMvParseShadowStyle(&style, "s{1,1}t{0,0}", 0x102030));
    const std::vector<GMvEditTextPass> p = GMvEditTextPasses(world, cx, &style);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].Matrix.M[0][2], 140.0f);  // 20 twips right and down, scaled
    EXPECT_EQ(p[0].Matrix.M[1][2], 90.0f);
    EXPECT_EQ(p[0].Cxform.M[GRenderer::Cxform::R][0], 0.0f);
    EXPECT_EQ(p[0].Cxform.M[GRenderer::Cxform::R][1], 16.0f);
    EXPECT_EQ(p[0].Cxform.M[GRenderer::Cxform::G][1], 32.0f);
    EXPECT_EQ(p[0].Cxform.M[GRenderer::Cxform::B][1], 48.0f);
    EXPECT_EQ(p[0].Cxform.M[GRenderer::Cxform::A][0], 0.5f);  // alpha kept
    EXPECT_EQ(p[1].Matrix.M[0][2], 100.0f);
    EXPECT_EQ(p[1].Cxform.M[GRenderer::Cxform::R][0], 1.0f);

    // Shadows only: the text is drawn once, in place.
    ASSERT_TRUE(GMvParseShadowStyle(&style, "s{1,0}{0,1}", 0));
    const std::vector<GMvEditTextPass> q = GMvEditTextPasses(world, cx, &style);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[1].Matrix.M[1][2], 90.0f);
    EXPECT_EQ(q[2].Matrix.M[0][2], 100.0f);
    EXPECT_EQ(q[2].Matrix.M[1][2], 50.0f);
}

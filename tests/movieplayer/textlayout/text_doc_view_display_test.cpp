// The document view's display: what it hands the line buffer, what it draws
// before the glyphs and when it lets the glyph batch be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "doc_view_fixture.h"
#include "movieplayer/display/display_context.h"
#include "movieplayer/fonts/font_cache_manager.h"
#include "movieplayer/fonts/glyph_cache_fakes.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/shape/drawing_context.h"
#include "movieplayer/shape/shape.h"
#include "movieplayer/style/mesh_cache.h"
#include "movieplayer/textlayout/text_editor_kit.h"

namespace {

// A table face whose glyphs have outlines, so the font cache can raster them.
class DvBoxTableFont : public TableFont {
public:
    using TableFont::TableFont;
    GMvShapeBase* GetGlyphShape(unsigned, unsigned) override { return GcMakeBox(0, -700, 400, 0); }
};

// Serves "Boxy" and, through the fixture's provider, the table faces.
class DvBoxProvider : public GMvFontProvider {
public:
    GMvFont* CreateFont(const char* name, unsigned flags) override
    {
        if (std::string(name ? name : "") == "Boxy") return new DvBoxTableFont("Boxy", TableFaceDesc());
        return pTables ? pTables->CreateFont(name, flags) : nullptr;
    }
    GMvFontProvider* pTables = nullptr;
};

// The calls that show what was drawn, in order, as short strings.
class DvRecorder : public GcFakeRenderer {
public:
    void DrawBitmaps(BitmapDesc*, int, int, int count, const GTexture*, const GMatrix2D&, CacheProvider*) override
    {
        Calls.push_back("bitmaps " + std::to_string(count));
    }
    void BeginSubmitMask(SubmitMaskMode mode) override
    {
        Calls.push_back("mask " + std::to_string(int(mode)));
        InMask = true;
    }
    void EndSubmitMask() override { InMask = false; }
    void DisableMask() override { Calls.push_back("unmask"); }
    void SetMatrix(const GMatrix2D& m) override
    {
        if (InMask) MaskMatrix = m;
        Matrices.push_back(m);
    }
    void FillStyleColor(GColor c) override
    {
        if (!InMask) Calls.push_back("fill " + std::to_string(c.Raw));
    }
    void SetVertexData(const void* v, int count, VertexFormat format, CacheProvider*) override
    {
        if (v && format == Vertex_XY16i && count == 4 && !InMask)
            Quads.push_back(std::vector<int16_t>(static_cast<const int16_t*>(v), static_cast<const int16_t*>(v) + 8));
        Vertices.clear();
        const auto* bytes = static_cast<const uint8_t*>(v);
        const int stride = format == Vertex_XY32f ? 8 : format == Vertex_XY16i ? 4 : format == Vertex_XY16iC32 ? 8 : 12;
        for (int i = 0; v && format != Vertex_None && i < count; ++i) {
            const uint8_t* at = bytes + i * stride;
            if (format == Vertex_XY32f) {
                float xy[2];
                std::memcpy(xy, at, sizeof xy);
                Vertices.emplace_back(xy[0], xy[1]);
            } else {
                int16_t xy[2];
                std::memcpy(xy, at, sizeof xy);
                Vertices.emplace_back(float(xy[0]), float(xy[1]));
            }
        }
    }
    void DrawIndexedTriList(int base, int, int, int, int triangles) override
    {
        if (InMask) return;
        Calls.push_back("tris " + std::to_string(triangles));
        // Where the triangles' vertices land under the matrix.
        GRect<float> r(1e30f, 1e30f, -1e30f, -1e30f);
        const GMatrix2D m = Matrices.empty() ? GMatrix2D() : Matrices.back();
        for (size_t i = size_t(base < 0 ? 0 : base); i < Vertices.size(); ++i) {
            GPoint<float> p;
            m.Transform(&p, Vertices[i]);
            r.Left = std::min(r.Left, p.x), r.Top = std::min(r.Top, p.y);
            r.Right = std::max(r.Right, p.x), r.Bottom = std::max(r.Bottom, p.y);
        }
        Drawn.push_back(r);
    }
    void Reset()
    {
        Calls.clear();
        Matrices.clear();
        Quads.clear();
        Drawn.clear();
    }
    bool InMask = false;
    GMatrix2D MaskMatrix;
    std::vector<std::string> Calls;
    std::vector<GMatrix2D> Matrices;
    std::vector<std::vector<int16_t>> Quads;
    std::vector<GPoint<float>> Vertices;
    std::vector<GRect<float>> Drawn;  // per triangle list, in the frame's coordinates
};

class DocViewDisplayTest : public DocViewTest {
protected:
    void SetUp() override
    {
        DocViewTest::SetUp();
        // The boxed face joins the table faces through a second font manager.
        BoxFonts.pTables = Provider.GetPtr();
        BoxStates = GPtr<GMvFontManagerStates>::Adopt(new GMvFontManagerStates(nullptr));
        BoxStates->CheckStateChange(nullptr, nullptr, &BoxFonts, nullptr);
        FontManager = GPtr<GMvFontManager>::Adopt(new GMvFontManager(ResLib->GetWeakLib(), BoxStates.GetPtr()));
        Manager = new GMvFontCacheManager(GMvFontCacheManager::TextureConfig(), true, false);
        Renderer = new DvRecorder();
        Config = new GMvRenderConfig(Renderer, 0);
        Config->RenderFlags &= ~unsigned(GMvRenderConfig::RF_EdgeAA | GMvRenderConfig::RF_NoViewCull);
        Meshes = new GMvMeshCacheManager(false);
        Ctx.pRenderConfig = Config;
        Ctx.pFontCacheManager = Manager;
        Ctx.pMeshCacheManager = Meshes;
        Ctx.pLog = &CacheLog;
        Ctx.ViewportMatrix = GMatrix2D(0.05f, 0, 0, 0, 0.05f, 0);
    }
    void TearDown() override
    {
        Views.clear();
        Ctx.pMeshCacheManager = nullptr;
        Meshes->Release();
        Manager->Release();
        Config->Release();
        Renderer->Release();
        FontManager = nullptr;
        BoxStates = nullptr;
        DocViewTest::TearDown();
    }
    // A read-only view of 12-pixel boxed text.
    GMvTextDocView* BoxView(const wchar_t* text, float w = 4000, float h = 1000)
    {
        GMvTextDocView* v = MakeView(w, h, 0, 240, "Boxy");
        v->SetText(text);
        return v;
    }
    // One frame as a text field draws it.
    void Frame(GMvTextDocView* v, const GMatrix2D& m = GMatrix2D(), bool focused = false)
    {
        Renderer->Reset();
        const GRenderer::Cxform cx;
        v->PreDisplay(Ctx, m, cx, focused);
        v->Display(Ctx, m, cx, true);
        v->PostDisplay(Ctx, m, cx, focused);
    }
    // The first glyph's raster flag doubles as a rebuild marker: a rebuild
    // sorts the glyphs again and sets it, a kept batch leaves it clear.
    static GMvTextLineBuffer::GlyphEntry& FirstGlyph(GMvTextDocView* v)
    {
        v->ForceReformat();
        const GMvTextLineBuffer& lines = static_cast<const GMvTextDocView*>(v)->GetLineBuffer();
        return const_cast<GMvTextLineBuffer::GlyphEntry&>(lines.GetLine(0)->GetGlyphs()[0]);
    }
    bool RebuiltOnNextFrame(GMvTextDocView* v, const GMatrix2D& m = GMatrix2D())
    {
        v->ForceReformat();
        FirstGlyph(v).ClearFlag(GMvTextLineBuffer::GlyphEntry::Flag_RasterGlyph);
        Frame(v, m);
        return FirstGlyph(v).HasFlag(GMvTextLineBuffer::GlyphEntry::Flag_RasterGlyph);
    }
    size_t Count(const std::string& call) const
    {
        size_t n = 0;
        for (const std::string& c : Renderer->Calls) n += c == call ? 1 : 0;
        return n;
    }
    // The selection background's current shape; rebuilding it makes a new one.
    static GPtr<GMvShapeWithStyles> BackgroundShape(GMvTextDocView* v)
    {
        const GMvTextDocView::HighlightDesc* h = v->GetHighlightDesc();
        return (h && h->Background) ? GPtr<GMvShapeWithStyles>(h->Background->GetShape()) : nullptr;
    }

    DvBoxProvider BoxFonts;
    GPtr<GMvFontManagerStates> BoxStates;
    GMvFontCacheManager* Manager = nullptr;
    GMvMeshCacheManager* Meshes = nullptr;
    DvRecorder* Renderer = nullptr;
    GMvRenderConfig* Config = nullptr;
    GcRecordingLog CacheLog;
    GMvDisplayContext Ctx;
};

TEST_F(DocViewDisplayTest, FormatsThenDrawsTheSelectionBehindTheGlyphs)
{
    GMvTextDocView* v = BoxView(L"abcdef");
    v->SetSelection(1, 3);
    EXPECT_TRUE(v->IsReformatPending());
    const GMatrix2D m(1, 0, 100, 0, 1, 50);
    Frame(v, m);
    EXPECT_FALSE(v->IsReformatPending());
    ASSERT_GE(Renderer->Calls.size(), 3u);
    // The selection's black box first, then the glyph batch over it.
    EXPECT_EQ(Renderer->Calls[0], "fill " + std::to_string(0xFF000000u));
    EXPECT_EQ(Renderer->Calls[1], "tris 2");
    EXPECT_EQ(Renderer->Calls[2].rfind("bitmaps ", 0), 0u) << Renderer->Calls[2];
    // The box covers characters 1 and 2 of the first line, under the frame's matrix.
    const GMvTextLineBuffer& lines = v->GetLineBuffer();
    const GMvTextLineBuffer::Line* line = lines.GetLine(0);
    ASSERT_NE(line, nullptr);
    int a0 = line->GetGlyphs()[0].GetAdvance(), a1 = line->GetGlyphs()[1].GetAdvance(),
        a2 = line->GetGlyphs()[2].GetAdvance();
    const float left = 40.0f + float(line->GetOffsetX() + a0);
    ASSERT_FALSE(Renderer->Drawn.empty());
    // Within a tenth of a twip: the shape's mesh packs its vertices.
    const GRect<float>& box = Renderer->Drawn[0];
    EXPECT_NEAR(box.Left, 100.0f + left, 0.1f);
    EXPECT_NEAR(box.Top, 50.0f + 40.0f + float(line->GetOffsetY()), 0.1f);
    EXPECT_NEAR(box.Right - box.Left, float(a1 + a2), 0.1f);
    EXPECT_GE(box.Bottom - box.Top, float(line->GetHeight()) - 0.1f);
}

TEST_F(DocViewDisplayTest, SteadyFrameKeepsTheBatchAndTheBackground)
{
    GMvTextDocView* v = BoxView(L"abc def");
    v->SetSelection(0, 2);
    EXPECT_TRUE(RebuiltOnNextFrame(v));
    ASSERT_NE(v->GetLineBuffer().GetBatchPackage(), nullptr);
    ASSERT_NE(v->GetHighlightDesc(), nullptr);
    const GPtr<GMvShapeWithStyles> background = BackgroundShape(v);
    ASSERT_NE(background.GetPtr(), nullptr);
    const size_t drawn = Renderer->Calls.size();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(RebuiltOnNextFrame(v));
        // The same drawing, from what was kept.
        EXPECT_EQ(Renderer->Calls.size(), drawn);
        EXPECT_EQ(Count("fill " + std::to_string(0xFF000000u)), 1u);
    }
    EXPECT_EQ(BackgroundShape(v).GetPtr(), background.GetPtr());
}

TEST_F(DocViewDisplayTest, ChangesThatReachTheGlyphsRebuildTheBatch)
{
    struct Case {
        const char* name;
        std::function<void(GMvTextDocView*)> change;
        bool rebuilt;
        bool backgroundRebuilt;  // by the changed frame
    };
    const Case cases[] = {
        {"nothing", [](GMvTextDocView*) {}, false, false},
        {"selection", [](GMvTextDocView* v) { v->SetSelection(1, 4); }, true, true},
        {"selection colour", [](GMvTextDocView* v) { v->SetSelectionBackgroundColor(GColor(0xFF0000FFu)); }, true,
         true},
        {"horizontal scroll", [](GMvTextDocView* v) { v->SetHScrollOffset(100); }, true, true},
        {"text edit", [](GMvTextDocView* v) { v->InsertText(L"x", 0, 1); }, true, true},
        {"view grows, no pass", [](GMvTextDocView* v) { v->SetViewRect(GRect<float>(0, 0, 5000, 1200)); }, true, true},
        {"filter blur",
         [](GMvTextDocView* v) {
             GMvTextFilter f;
             f.BlurX = 32;
             v->SetFilters(f);
         },
         true, false},
        {"faux bold", [](GMvTextDocView* v) { v->SetStyleOptions(GMvTextDocView::Style_FauxBold); }, true, false},
        {"readability", [](GMvTextDocView* v) { v->SetOptions(uint8_t(v->GetOptions() | 0x40)); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GMvTextDocView* v = BoxView(L"abcdefgh abcdefgh abcdefgh", 2000);
        v->SetSelection(0, 2);
        ASSERT_TRUE(RebuiltOnNextFrame(v));
        const GPtr<GMvShapeWithStyles> background = BackgroundShape(v);
        ASSERT_NE(background.GetPtr(), nullptr);
        c.change(v);
        EXPECT_EQ(RebuiltOnNextFrame(v), c.rebuilt);
        EXPECT_EQ(BackgroundShape(v).GetPtr() != background.GetPtr(), c.backgroundRebuilt);
        // And the frame after is steady again.
        EXPECT_FALSE(RebuiltOnNextFrame(v));
    }
}

// Without PostDisplay the highlighter never becomes valid, so every frame
// would rebuild; PostDisplay is what lets a steady frame reuse the batch.
TEST_F(DocViewDisplayTest, PostDisplayMarksTheHighlightsDrawn)
{
    GMvTextDocView* v = BoxView(L"abc");
    v->SetSelection(0, 1);
    const GRenderer::Cxform cx;
    for (int i = 0; i < 2; ++i) {
        FirstGlyph(v).ClearFlag(GMvTextLineBuffer::GlyphEntry::Flag_RasterGlyph);
        v->Display(Ctx, GMatrix2D(), cx, true);
        EXPECT_TRUE(FirstGlyph(v).HasFlag(GMvTextLineBuffer::GlyphEntry::Flag_RasterGlyph)) << i;
    }
    v->PostDisplay(Ctx, GMatrix2D(), cx, false);
    EXPECT_FALSE(RebuiltOnNextFrame(v));
}

TEST_F(DocViewDisplayTest, BackgroundGoesWithTheLastHighlight)
{
    GMvTextDocView* v = BoxView(L"abc");
    v->SetSelection(0, 2);
    Frame(v);
    EXPECT_EQ(Count("tris 2"), 1u);
    // An empty selection keeps its record but covers nothing.
    v->SetSelection(1, 1);
    Frame(v);
    EXPECT_EQ(Count("tris 2"), 0u);
    v->SetSelection(0, 2);
    Frame(v);
    EXPECT_EQ(Count("tris 2"), 1u);
    // With no highlight left, the old box is not drawn again.
    ASSERT_TRUE(v->RemoveHighlight(0x7FFFFFFFu));
    Frame(v);
    EXPECT_EQ(Count("tris 2"), 0u);
    EXPECT_EQ(Count("fill " + std::to_string(0xFF000000u)), 0u);
}

TEST_F(DocViewDisplayTest, ViewWithoutHighlightsDrawsOnlyItsLines)
{
    GMvTextDocView* v = BoxView(L"abc");
    Frame(v);
    EXPECT_EQ(v->GetHighlightDesc(), nullptr);
    ASSERT_EQ(Renderer->Calls.size(), 1u);
    EXPECT_EQ(Renderer->Calls[0].rfind("bitmaps ", 0), 0u);
}

// Large glyphs are outlines; a text that runs past the right edge draws them
// inside a stencil mask of the text rectangle, under the frame's matrix.
TEST_F(DocViewDisplayTest, OverflowingVectorTextIsMasked)
{
    GMvTextDocView* v = MakeView(1000, 4000, 0, 4000, "Boxy");  // 200 px glyphs
    v->SetText(L"abcdef");
    const GMatrix2D m(1, 0, 30, 0, 1, 10);
    Frame(v, m);
    ASSERT_FALSE(Renderer->Calls.empty());
    for (const std::string& c : Renderer->Calls) EXPECT_NE(c.rfind("bitmaps", 0), 0u) << c;
    EXPECT_EQ(Count("mask " + std::to_string(int(GRenderer::Mask_Clear))), 1u);
    EXPECT_EQ(Renderer->Calls.back(), "unmask");
    // The mask is the text rectangle (inset 40) under m.
    GPoint<float> origin;
    Renderer->MaskMatrix.Transform(&origin, GPoint<float>(0, 0));
    EXPECT_FLOAT_EQ(origin.x, 30.0f + 40.0f);
    EXPECT_FLOAT_EQ(origin.y, 10.0f + 40.0f);
}

TEST_F(DocViewDisplayTest, ClosedViewDrawsNothing)
{
    GMvTextDocView* v = BoxView(L"abc");
    Frame(v);
    v->Close();
    Frame(v);
    EXPECT_TRUE(Renderer->Calls.empty());
}

TEST_F(DocViewDisplayTest, PreDisplayShowsTheWideCursorOnlyWhenFocused)
{
    GMvTextDocView* v = BoxView(L"abc");
    GMvTextEditorKit* kit = GMvTextEditorKit::CreateFor(*v);
    ASSERT_NE(kit, nullptr);
    kit->SetReadOnly(false);
    kit->SetWideCursor(true);
    auto wide = [&] {
        const GMvTextDocView::HighlightDesc* h = v->GetHighlightDesc();
        return h && h->Highlighter.GetHighlighterPtr(GMvTextEditorKit::WideCursorHighlightId);
    };
    Frame(v, GMatrix2D(), false);
    EXPECT_FALSE(wide());
    Frame(v, GMatrix2D(), true);
    EXPECT_TRUE(wide());
}

// The glyph parameters from the view's options and filter.
TEST_F(DocViewDisplayTest, FieldParametersFollowOptionsAndFilter)
{
    struct Case {
        const char* name;
        uint8_t options;
        uint8_t style;
        bool smallFont;
        uint8_t textFlags, shadowFlags;
    };
    // The filter's flags are 0x80 (high quality) unless a case says otherwise.
    const Case cases[] = {
        {"plain", 0, 0, false, 0x80, 0x80},
        {"auto-fit", 0x80, 0, false, 0x82, 0x82},
        {"readability", 0x40, 0, false, 0x81, 0x81},
        {"readability and auto-fit", 0xC0, 0, false, 0x83, 0x83},
        {"faux bold and italic", 0, 3, false, 0x98, 0x80},
        {"small-text font", 0x80, 0, true, 0x81, 0x82},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GMvTextDocView* v = MakeView(4000, 1000, 0, 240, c.smallFont ? "SmallFace" : "Fake");
        v->SetOptions(c.options);
        v->SetStyleOptions(c.style);
        v->SetText(L"abc");
        v->ForceReformat();
        const GMvTextFieldParam p = v->GetFieldParam();
        EXPECT_EQ(p.TextParam.Flags, c.textFlags);
        EXPECT_EQ(p.ShadowParam.Flags, c.shadowFlags);
    }
}

TEST_F(DocViewDisplayTest, FieldParametersCarryTheFilterUnlessAShadowStyleDraws)
{
    GMvTextDocView* v = MakeView(4000, 1000, 0, 240, "Fake");
    v->SetOptions(0);
    GMvTextFilter f;
    f.BlurX = 5, f.BlurY = 6, f.BlurStrength = 7;
    f.ShadowBlurX = 8, f.ShadowBlurY = 9, f.ShadowStrength = 10;
    f.ShadowColor = 0x80112233u;
    f.ShadowOffsetX = -12, f.ShadowOffsetY = 13;
    f.Flags = GMvTextFilter::Flag_KnockOut;
    v->SetFilters(f);
    GMvTextFieldParam p = v->GetFieldParam();
    EXPECT_EQ(p.TextParam.Flags, 0x80);
    EXPECT_EQ(p.TextParam.BlurX, 5);
    EXPECT_EQ(p.TextParam.BlurY, 6);
    EXPECT_EQ(p.TextParam.BlurStrength, 7);
    EXPECT_EQ(p.ShadowParam.Flags, GMvTextFilter::Flag_KnockOut);
    EXPECT_EQ(p.ShadowParam.BlurX, 8);
    EXPECT_EQ(p.ShadowParam.BlurY, 9);
    EXPECT_EQ(p.ShadowParam.BlurStrength, 10);
    EXPECT_EQ(p.ShadowColor, 0x80112233u);
    EXPECT_EQ(p.ShadowOffsetX, -12);
    EXPECT_EQ(p.ShadowOffsetY, 13);

    f.Flags = uint8_t(GMvTextFilter::Flag_KnockOut | GMvTextFilter::Flag_ShadowStyle);
    v->SetFilters(f);
    p = v->GetFieldParam();
    EXPECT_EQ(p.TextParam.BlurX, 5);
    EXPECT_EQ(p.ShadowParam.Flags, 0);
    EXPECT_EQ(p.ShadowParam.BlurX, 0);
    EXPECT_EQ(p.ShadowParam.BlurStrength, 16);
    EXPECT_EQ(p.ShadowColor, 0u);
    EXPECT_EQ(p.ShadowOffsetX, 0);
    EXPECT_EQ(p.ShadowOffsetY, 0);
}

TEST_F(DocViewDisplayTest, ShadowOffsetFollowsAngleAndDistance)
{
    struct Case {
        int16_t angle, distance, x, y;
    };
    const Case cases[] = {
        {450, 80, 56, 56},    {0, 80, 80, 0},      {900, 80, 0, 80},       {1800, 80, -80, 0},
        {2700, 100, 0, -100}, {-450, 80, 56, -56}, {450, -80, -56, -56},   {300, 1000, 866, 499},
        {0, 0, 0, 0},         {3600, 32767, 32767, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.angle) + "/" + std::to_string(c.distance));
        GMvTextFilter f;
        f.ShadowAngle = c.angle;
        f.ShadowDistance = c.distance;
        f.UpdateShadowOffset();
        EXPECT_EQ(f.ShadowOffsetX, c.x);
        EXPECT_EQ(f.ShadowOffsetY, c.y);
    }
    // The stored defaults differ from what the default angle and distance give.
    GMvTextFilter d;
    EXPECT_EQ(d.ShadowOffsetX, 57);
    d.UpdateShadowOffset();
    EXPECT_EQ(d.ShadowOffsetX, 56);
    EXPECT_EQ(d.ShadowOffsetY, 56);
}

}  // namespace

namespace {

// The view always asks for high-quality blur; a still text must still enter
// steady mode (advanced anti-aliasing) and leave it when moved.
TEST_F(DocViewDisplayTest, StillTextEntersSteadyModeAndLeavesItWhenMoved)
{
    Manager->StableFrameLimit = 2;
    GMvTextDocView* v = BoxView(L"abc");
    struct Step {
        float tx;
        bool rebuilt;
    };
    const Step steps[] = {{0, true}, {0, true}, {0, false}, {0, false}, {20, true}, {20, false}};
    unsigned n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        EXPECT_EQ(RebuiltOnNextFrame(v, GMatrix2D(1, 0, s.tx, 0, 1, 0)), s.rebuilt);
    }
}

}  // namespace

namespace {

// Scrolled down one line, the selection on the third line is drawn one line
// higher than its place in the text.
TEST_F(DocViewDisplayTest, BackgroundFollowsTheVerticalScroll)
{
    GMvTextDocView* v = MakeView(4000, 600, GMvTextDocView::Flags_Multiline, 240, "Boxy");
    v->SetText(L"aaa\nbbb\nccc");
    v->SetSelection(9, 11);
    ASSERT_GE(v->GetMaxVScroll(), 1u);
    ASSERT_TRUE(v->SetVScrollOffset(1));
    Frame(v);
    const GMvTextLineBuffer& lines = v->GetLineBuffer();
    ASSERT_EQ(lines.GetSize(), 3u);
    const GMvTextLineBuffer::Line* first = lines.GetLine(1);
    const GMvTextLineBuffer::Line* third = lines.GetLine(2);
    ASSERT_FALSE(Renderer->Drawn.empty());
    const GRect<float>& box = Renderer->Drawn[0];
    EXPECT_NEAR(box.Left, 40.0f + float(third->GetOffsetX() + third->GetGlyphs()[0].GetAdvance()), 0.1f);
    EXPECT_NEAR(box.Top, 40.0f + float(third->GetOffsetY() - first->GetOffsetY()), 0.1f);
}

}  // namespace

namespace {

// A selection wider than 16-bit coordinates reach is drawn whole.
TEST_F(DocViewDisplayTest, WideBackgroundIsDrawnWhole)
{
    GMvTextDocView* v = MakeView(40000, 4000, 0, 4000, "Boxy");  // 2000-twip advances
    v->SetText(L"abcdefghijklmnopqrst");
    v->SetSelection(0, 20);
    Frame(v);
    ASSERT_FALSE(Renderer->Drawn.empty());
    EXPECT_NEAR(Renderer->Drawn[0].Left, 40.0f, 1.0f);
    EXPECT_NEAR(Renderer->Drawn[0].Right, 40.0f + 40000.0f, 1.0f);
}

}  // namespace

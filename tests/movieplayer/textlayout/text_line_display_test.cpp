#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "movieplayer/binding/font_manager.h"
#include "movieplayer/display/display_context.h"
#include "movieplayer/fonts/font_cache_manager.h"
#include "movieplayer/fonts/glyph_cache_fakes.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/shape/shape.h"
#include "movieplayer/style/fill_style.h"
#include "movieplayer/style/mesh_cache.h"
#include "movieplayer/textlayout/text_format.h"
#include "movieplayer/textlayout/text_line_buffer.h"

namespace {

using LDB = GMvTextLineBuffer;
using LDG = LDB::GlyphEntry;

// Records raster batches, masks and missing-glyph boxes.
class LineDisplayRenderer : public GcFakeRenderer {
public:
    void DrawBitmaps(BitmapDesc*, int, int, int count, const GTexture*, const GMatrix2D& m, CacheProvider*) override
    {
        RasterRects += count;
        BatchMatrix = m;
    }
    void BeginSubmitMask(SubmitMaskMode mode) override
    {
        MaskModes.push_back(int(mode));
        InMask = true;
    }
    void EndSubmitMask() override { InMask = false; }
    // A glyph shape is drawn tinted by its run colour.
    void SetCxform(const Cxform& cx) override
    {
        if (std::fabs(cx.M[0][0] - float(0x20) / 255.0f) < 1e-4f) ++TintedShapes;
    }
    void SetMatrix(const GMatrix2D& m) override
    {
        Matrix = m;
        Matrices.push_back(m);
    }
    void SetVertexData(const void* v, int count, VertexFormat format, CacheProvider*) override
    {
        if (InMask && v && format == Vertex_XY16i && count == 4)
            MaskVertices.assign(static_cast<const int16_t*>(v), static_cast<const int16_t*>(v) + 8);
        if (!InMask && v && format == Vertex_XY16i && count == 4 && FirstRectHeight < 0)
            FirstRectHeight = static_cast<const int16_t*>(v)[7];
    }
    void DrawLineStrip(int, int lines) override { Strips.push_back(lines); }
    void DisableMask() override { ++MaskDisables; }
    void FillStyleColor(GColor c) override
    {
        if (!InMask) Fills.push_back(c.Raw);
    }

    void Reset()
    {
        RasterRects = MaskDisables = TintedShapes = 0;
        MaskModes.clear();
        Strips.clear();
        MaskVertices.clear();
        Fills.clear();
        Matrices.clear();
        FirstRectHeight = -1;
    }

    int RasterRects = 0;
    int MaskDisables = 0;
    int TintedShapes = 0;
    bool InMask = false;
    std::vector<int> MaskModes;
    std::vector<int> Strips;
    std::vector<int16_t> MaskVertices;
    std::vector<uint32_t> Fills;
    int FirstRectHeight = -1;
    GMatrix2D Matrix;
    std::vector<GMatrix2D> Matrices;
    GMatrix2D BatchMatrix;
};

class LineDisplay : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Manager = new GMvFontCacheManager(GMvFontCacheManager::TextureConfig(), true, false);
        Font = new GcBoxFont();
        Resource = GcMakeResource(Font);
        Handle = new GMvFontHandle(nullptr, Resource, nullptr, 0, nullptr);
        Renderer = new LineDisplayRenderer();
        Config = new GMvRenderConfig(Renderer, 0);
        Ctx.pRenderConfig = Config;
        Ctx.pFontCacheManager = Manager;
        Ctx.pLog = &Log;
        Meshes = new GMvMeshCacheManager(false);
        Config->RenderFlags &= ~unsigned(GMvRenderConfig::RF_EdgeAA |
                                         GMvRenderConfig::RF_NoViewCull);  // no edge anti-aliasing, no culling
        Ctx.pMeshCacheManager = Meshes;
        Ctx.ViewportMatrix = GMatrix2D(0.05f, 0, 0, 0, 0.05f, 0);
        Buffer = new LDB();
        Buffer->SetVisibleRect(GRect<float>(0, 0, 5000, 1000));
    }
    void TearDown() override
    {
        delete Buffer;
        Ctx.pMeshCacheManager = nullptr;
        Meshes->Release();
        Handle->Release();
        Manager->Release();
        Resource->Release();
        Font->Release();
        Config->Release();
        Renderer->Release();
        GameHeapTest::TearDown();
    }
    // One line at x of glyphs with the given sizes (px) and indices.
    void AddLine(int x, std::initializer_list<std::pair<float, unsigned>> glyphs)
    {
        LDB::Line* line = Buffer->InsertNewLine(Buffer->GetSize(), unsigned(glyphs.size()), 2, LDB::Line_Short);
        ASSERT_NE(line, nullptr);
        line->SetOffset(x, 0);
        line->SetHeight(300);
        line->SetWidth(100);
        line->SetBaseLineOffset(240);
        line->SetTextLength(unsigned(glyphs.size()));
        LDB::GlyphInserter ins(line);
        bool first = true;
        for (const auto& [size, index] : glyphs) {
            LDG& g = ins.GetGlyph();
            g = LDG{};
            g.SetIndex(index);
            g.SetFontSize(size);
            g.SetLength(1);
            g.SetAdvance(200);
            if (first) {
                g.SetFlag(LDG::Flag_NextFormat | LDG::Flag_FontHandle | LDG::Flag_Color);
                ASSERT_TRUE(ins.AddFontHandle(Handle));
                ASSERT_TRUE(ins.AddColor(GColor(0xFF204060u)));
                first = false;
            }
            ++ins;
        }
    }
    void Show(const GMatrix2D& m = GMatrix2D(), const GMvTextHighlighter* h = nullptr)
    {
        Renderer->Reset();
        Buffer->Display(Ctx, m, GRenderer::Cxform(), true, Param, h);
    }
    LDG& Glyph(unsigned line, unsigned i)
    {
        const LDB& b = *Buffer;  // the const lookup leaves the cache valid
        return const_cast<LDG&>(b.GetLine(line)->GetGlyphs()[i]);
    }

public:
    GMvFontCacheManager* Manager = nullptr;
    GMvMeshCacheManager* Meshes = nullptr;
    GcBoxFont* Font = nullptr;
    GMvFontResource* Resource = nullptr;
    GMvFontHandle* Handle = nullptr;
    LineDisplayRenderer* Renderer = nullptr;
    GMvRenderConfig* Config = nullptr;
    GcRecordingLog Log;
    GMvDisplayContext Ctx;
    GMvTextFieldParam Param;
    LDB* Buffer = nullptr;
};

TEST_F(LineDisplay, SmallGlyphsGoToTheBatchTheRestAreDrawnAsVectors)
{
    AddLine(0, {{12, 1}, {12, 2}, {200, 3}, {12, 0xFFFF}});
    Show();
    EXPECT_TRUE(Glyph(0, 0).HasFlag(LDG::Flag_RasterGlyph));
    EXPECT_TRUE(Glyph(0, 1).HasFlag(LDG::Flag_RasterGlyph));
    EXPECT_FALSE(Glyph(0, 2).HasFlag(LDG::Flag_RasterGlyph));
    EXPECT_FALSE(Glyph(0, 3).HasFlag(LDG::Flag_RasterGlyph));
    EXPECT_EQ(Renderer->RasterRects, 2);
    EXPECT_EQ(Renderer->TintedShapes, 1);  // the large glyph's shape
    EXPECT_EQ(Renderer->Strips, std::vector<int>{4});  // the missing glyph's box
    // A vector glyph makes the batch depend on the height ratio.
    EXPECT_TRUE(Buffer->GetGeometry().Flags & GMvLineBufferGeometry::Flag_CheckHeightRatio);
    EXPECT_TRUE(Renderer->MaskModes.empty());
}

TEST_F(LineDisplay, WithoutCacheManagerEveryGlyphIsAVector)
{
    Ctx.pFontCacheManager = nullptr;
    AddLine(0, {{12, 1}, {12, 2}});
    Show();
    EXPECT_EQ(Renderer->RasterRects, 0);
    EXPECT_FALSE(Glyph(0, 0).HasFlag(LDG::Flag_RasterGlyph));
    EXPECT_EQ(Buffer->GetBatchPackage(), nullptr);
    EXPECT_EQ(Font->ShapeCalls, 2);
    EXPECT_EQ(Renderer->TintedShapes, 2);
}

// A rebuild sets the raster flag again; a kept batch leaves our scratch clear.
TEST_F(LineDisplay, BatchIsKeptUntilSomethingItDependsOnChanges)
{
    struct Case {
        const char* name;
        std::function<void(LineDisplay&, GMatrix2D&, GMvTextHighlighter&)> change;
        bool rebuilt;
    };
    const Case cases[] = {
        {"nothing", [](LineDisplay&, GMatrix2D&, GMvTextHighlighter&) {}, false},
        {"moved", [](LineDisplay&, GMatrix2D& m, GMvTextHighlighter&) { m.M[0][2] += 40; }, false},
        {"hscroll", [](LineDisplay& t, GMatrix2D&, GMvTextHighlighter&) { t.Buffer->SetHScrollOffset(20); }, true},
        {"field params", [](LineDisplay& t, GMatrix2D&, GMvTextHighlighter&) { t.Param.TextParam.BlurX = 16; }, true},
        {"height ratio", [](LineDisplay&, GMatrix2D& m, GMvTextHighlighter&) { m.M[1][1] = 1.5f; }, true},
        {"viewport", [](LineDisplay& t, GMatrix2D&, GMvTextHighlighter&) { t.Ctx.ViewportMatrix.M[0][0] = 0.1f; },
         true},
        {"first line", [](LineDisplay& t, GMatrix2D&, GMvTextHighlighter&) { t.Buffer->SetFirstVisibleLine(0); },
         true},
        {"highlight", [](LineDisplay&, GMatrix2D&, GMvTextHighlighter& h) {
             GMvTextHighlightDesc d(0, 1);
             h.CreateNewHighlighter(&d);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete Buffer;
        Buffer = new LDB();
        Buffer->SetVisibleRect(GRect<float>(0, 0, 5000, 1000));
        Param = GMvTextFieldParam();
        Ctx.ViewportMatrix = GMatrix2D(0.05f, 0, 0, 0, 0.05f, 0);
        // A vector glyph puts the batch under the height-ratio check.
        AddLine(0, {{12, 1}, {200, 3}});
        GMvTextHighlighter h;
        h.SetValid();
        GMatrix2D m;
        Show(m, &h);
        ASSERT_TRUE(Glyph(0, 0).HasFlag(LDG::Flag_RasterGlyph));
        Glyph(0, 0).ClearFlag(LDG::Flag_RasterGlyph);
        c.change(*this, m, h);
        Show(m, &h);
        EXPECT_EQ(Glyph(0, 0).HasFlag(LDG::Flag_RasterGlyph), c.rebuilt);
    }
}

// Raster glyphs are clipped by the cache; the stencil is only for a vector
// glyph that crosses the view's edge.
TEST_F(LineDisplay, MaskOnlyWhenAVectorGlyphStraddlesAnEdge)
{
    struct Case {
        float viewRight;
        int lineX;
        bool masked;
    };
    const Case cases[] = {
        {5000, 0, false},       // inside
        {5000, 4000, true},     // across the right edge
        {5000, -500, true},     // across the left edge
        {40000, 39000, true},   // wide view: 16-bit coordinates
        {5000, 300, false},     // raster glyph alone would not need it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineX);
        delete Buffer;
        Buffer = new LDB();
        Buffer->SetVisibleRect(GRect<float>(0, 0, c.viewRight, 1000));
        if (c.lineX == 300)
            AddLine(4950, {{12, 1}});
        else
            AddLine(c.lineX, {{200, 3}});
        Show();
        EXPECT_EQ(Renderer->MaskModes.size(), c.masked ? 1u : 0u);
        EXPECT_EQ(Renderer->MaskDisables, c.masked ? 1 : 0);
        if (c.masked && c.viewRight > 32767) {
            ASSERT_EQ(Renderer->MaskVertices.size(), 8u);
            for (int16_t v : Renderer->MaskVertices) EXPECT_LE(v, 32767);
            EXPECT_EQ(*std::max_element(Renderer->MaskVertices.begin(), Renderer->MaskVertices.end()), 32767);
        }
    }
}

TEST_F(LineDisplay, EmptyBufferDrawsNothing)
{
    Show();
    EXPECT_EQ(Renderer->RasterRects, 0);
    EXPECT_TRUE(Renderer->MaskModes.empty());
    EXPECT_TRUE(Renderer->Strips.empty());
}

}  // namespace

namespace {

TEST_F(LineDisplay, AllRasterTextDrawsNoShapes)
{
    AddLine(0, {{12, 1}, {12, 2}});
    Show();
    EXPECT_EQ(Renderer->RasterRects, 2);
    EXPECT_EQ(Renderer->TintedShapes, 0);
    EXPECT_FALSE(Buffer->GetGeometry().Flags & GMvLineBufferGeometry::Flag_CheckHeightRatio);
}

}  // namespace

namespace {

// Triangles as the renderer gets them, kept in screen pixels with their fill
// colour, so that a test can ask which pixels a drawing covers.
class PixelRecorder : public LineDisplayRenderer {
public:
    explicit PixelRecorder(const GMatrix2D& viewport) : Viewport(viewport) {}
    void SetMatrix(const GMatrix2D& m) override
    {
        LineDisplayRenderer::SetMatrix(m);
        Current = m;
    }
    void FillStyleColor(GColor c) override
    {
        LineDisplayRenderer::FillStyleColor(c);
        Fill = c.Raw;
    }
    void SetVertexData(const void* v, int count, VertexFormat format, CacheProvider* cache) override
    {
        LineDisplayRenderer::SetVertexData(v, count, format, cache);
        Points.clear();
        const int stride = format == Vertex_XY16i ? 4 : 8;
        for (int i = 0; v && (format == Vertex_XY16i || format == Vertex_XY16iC32 || format == Vertex_XY32f) &&
                        i < count;
             ++i) {
            const uint8_t* at = static_cast<const uint8_t*>(v) + i * stride;
            if (format == Vertex_XY32f) {
                float xy[2];
                std::memcpy(xy, at, sizeof xy);
                Points.emplace_back(xy[0], xy[1]);
            } else {
                int16_t xy[2];
                std::memcpy(xy, at, sizeof xy);
                Points.emplace_back(float(xy[0]), float(xy[1]));
            }
        }
    }
    void SetIndexData(const void* v, int count, IndexFormat format, CacheProvider*) override
    {
        Indices.clear();
        for (int i = 0; v && format != Index_None && i < count; ++i)
            Indices.push_back(format == Index_16 ? static_cast<const uint16_t*>(v)[i]
                                                 : static_cast<const uint32_t*>(v)[i]);
    }
    void DrawIndexedTriList(int base, int, int, int start, int triangles) override
    {
        if (InMask) return;
        GMatrix2D toPixels = Viewport;
        toPixels.Prepend(Current);
        for (int t = 0; t < triangles; ++t) {
            Triangle tri;
            tri.Fill = Fill;
            for (int k = 0; k < 3; ++k) {
                const size_t n = size_t(start + t * 3 + k);
                if (n >= Indices.size() || size_t(base) + Indices[n] >= Points.size()) return;
                toPixels.Transform(&tri.P[k], Points[size_t(base) + Indices[n]]);
            }
            Triangles.push_back(tri);
        }
    }

    // The fill of the last triangle over the pixel's centre; 0 for none.
    uint32_t At(int px, int py) const
    {
        const float x = float(px) + 0.5f, y = float(py) + 0.5f;
        uint32_t found = 0;
        for (const Triangle& t : Triangles) {
            auto side = [&](const GPoint<float>& a, const GPoint<float>& b) {
                return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
            };
            const float d0 = side(t.P[0], t.P[1]), d1 = side(t.P[1], t.P[2]), d2 = side(t.P[2], t.P[0]);
            if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0)) found = t.Fill;
        }
        return found;
    }
    // A row of pixels: '#' covered in colour, '.' uncovered, '?' another colour.
    std::string Row(int py, int from, int to, uint32_t colour) const
    {
        std::string out;
        for (int px = from; px < to; ++px) {
            const uint32_t c = At(px, py);
            out += c == 0 ? '.' : c == colour ? '#' : '?';
        }
        return out;
    }
    void Clear() { Triangles.clear(); }

    struct Triangle {
        GPoint<float> P[3];
        uint32_t Fill = 0;
    };
    GMatrix2D Viewport, Current;
    uint32_t Fill = 0;
    std::vector<GPoint<float>> Points;
    std::vector<uint32_t> Indices;
    std::vector<Triangle> Triangles;
};

class LineUnderlines : public LineDisplay {
protected:
    void SetUp() override
    {
        LineDisplay::SetUp();
        Config->Release();
        Renderer->Release();
        Pixels = new PixelRecorder(Ctx.ViewportMatrix);
        Renderer = Pixels;
        Config = new GMvRenderConfig(Renderer, 0);
        Config->RenderFlags &= ~unsigned(GMvRenderConfig::RF_EdgeAA | GMvRenderConfig::RF_NoViewCull);
        Ctx.pRenderConfig = Config;
    }
    void Frame(const GMvTextHighlighter* h = nullptr)
    {
        Pixels->Clear();
        Show(GMatrix2D(), h);
    }
    PixelRecorder* Pixels = nullptr;
};

// At 20 twips a pixel: three underlined glyphs of 200 twips (10 pixels) each
// on a line 300 twips high with its baseline at 240, so the underline starts
// half way down the descent (270 twips), snapped to pixel row 14.
TEST_F(LineUnderlines, StylesLandOnScreenPixels)
{
    struct Case {
        GMvTextHighlightInfo::UnderlineStyle style;
        const char* row14;
        const char* row15;
    };
    const Case cases[] = {
        {GMvTextHighlightInfo::Underline_Single, "##############################.", "..............................."},
        {GMvTextHighlightInfo::Underline_Thick, "##############################.", "##############################."},
        // 2-pixel dots every 4 pixels.
        {GMvTextHighlightInfo::Underline_Dotted, "##..##..##..##..##..##..##..##.", "..............................."},
        // 1-pixel dots every 2 pixels.
        {GMvTextHighlightInfo::Underline_DitheredSingle, "#.#.#.#.#.#.#.#.#.#.#.#.#.#.#..",
         "..............................."},
        // A checkerboard two pixels high.
        {GMvTextHighlightInfo::Underline_DitheredThick, "#.#.#.#.#.#.#.#.#.#.#.#.#.#.#..",
         ".#.#.#.#.#.#.#.#.#.#.#.#.#.#.#."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.style));
        delete Buffer;
        Buffer = new LDB();
        Buffer->SetVisibleRect(GRect<float>(0, 0, 5000, 1000));
        AddLine(0, {{12, 1}, {12, 2}, {12, 3}});
        GMvTextHighlighter h;
        GMvTextHighlightDesc d(0, 3);
        d.AdjStartPos = 0;
        d.GlyphNum = 3;
        d.Info.SetUnderlineStyle(c.style);
        d.Info.SetUnderlineColor(GColor(0xFF00FF00u));
        h.CreateNewHighlighter(&d);
        h.SetValid();
        Frame(&h);
        EXPECT_EQ(Pixels->Row(13, 0, 31, 0xFF00FF00u), std::string(31, '.'));
        EXPECT_EQ(Pixels->Row(14, 0, 31, 0xFF00FF00u), c.row14);
        EXPECT_EQ(Pixels->Row(15, 0, 31, 0xFF00FF00u), c.row15);
        EXPECT_EQ(Pixels->Row(16, 0, 31, 0xFF00FF00u), std::string(31, '.'));
    }
}

TEST_F(LineUnderlines, FormatUnderlineIsOneRunInTheTextColourKeptUntilTheLinesChange)
{
    AddLine(0, {{12, 1}, {12, 2}, {12, 3}});
    Glyph(0, 0).SetFlag(LDG::Flag_Underline);
    Glyph(0, 1).SetFlag(LDG::Flag_Underline);
    Frame();
    EXPECT_EQ(Pixels->Row(14, 0, 31, 0xFF204060u), "####################...........");
    EXPECT_EQ(Pixels->Row(15, 0, 31, 0xFF204060u), std::string(31, '.'));
    // The drawing is kept while nothing it depends on changes: a glyph
    // changed behind the buffer's back still shows its old underline ...
    Glyph(0, 1).ClearFlag(LDG::Flag_Underline);
    Frame();
    EXPECT_EQ(Pixels->Row(14, 0, 31, 0xFF204060u), "####################...........");
    // ... until the lines are marked changed.
    Buffer->InvalidateCache();
    Frame();
    EXPECT_EQ(Pixels->Row(14, 0, 31, 0xFF204060u), "##########.....................");
    // Scrolled 5 pixels left, the underline follows and the view clips it.
    Buffer->SetHScrollOffset(100);
    Frame();
    EXPECT_EQ(Pixels->Row(14, 0, 31, 0xFF204060u), "#####..........................");
}

}  // namespace

namespace {

// Each frame: {matrix x translation, x scale, expect a rebuild}.
struct LineFrame {
    float tx, sx;
    bool rebuilt;
};

void RunLineFrames(LineDisplay& t, std::initializer_list<LineFrame> frames)
{
    unsigned n = 0;
    for (const LineFrame& f : frames) {
        SCOPED_TRACE(n++);
        const LDB& b = *t.Buffer;
        LDG& g = const_cast<LDG&>(b.GetLine(0)->GetGlyphs()[0]);
        g.ClearFlag(LDG::Flag_RasterGlyph);
        t.Renderer->Reset();
        t.Buffer->Display(t.Ctx, GMatrix2D(f.sx, 0, f.tx, 0, 1, 0), GRenderer::Cxform(), true, t.Param, nullptr);
        EXPECT_EQ(g.HasFlag(LDG::Flag_RasterGlyph), f.rebuilt);
    }
}

TEST_F(LineDisplay, StillTextIsRebuiltOnceForAdvancedAntiAliasingAndAgainWhenMoved)
{
    Manager->StableFrameLimit = 2;
    AddLine(0, {{12, 1}});
    RunLineFrames(*this, {{0, 1, true}, {0, 1, true}, {0, 1, false}, {0, 1, false}, {20, 1, true}, {20, 1, false}});
}

TEST_F(LineDisplay, AdvancedTextMovesInWholePixelsAndRebuildsWhenScaled)
{
    Param.TextParam.Flags |= GMvGlyphParam::FlagExactSize;
    AddLine(0, {{12, 1}});
    // 30 twips is 1.5 px: drawn 2 px (40 twips) from where it was built.
    RunLineFrames(*this, {{0, 1, true}, {30, 1, false}});
    EXPECT_FLOAT_EQ(Renderer->BatchMatrix.M[0][2] * 0.05f, 2.0f);
    // A 1% scale moves the 5000-twip view's corners by 2.5 px.
    RunLineFrames(*this, {{30, 1.01f, true}, {30, 1.01f, false}});
}

}  // namespace

namespace {

// A context without a renderer (or without fonts) draws nothing and keeps going.
TEST_F(LineDisplay, MissingRendererOrFontIsHarmless)
{
    AddLine(0, {{12, 1}, {200, 3}, {12, 0xFFFF}});
    Ctx.pRenderConfig = nullptr;
    Show();
    EXPECT_EQ(Renderer->RasterRects, 0);
    Ctx.pRenderConfig = Config;
    Ctx.pFontCacheManager = nullptr;
    AddLine(0, {{12, 1}});
    LDB::Line* line = Buffer->GetLine(1);
    line->SetOffset(0, 300);
    Show();
    EXPECT_EQ(Renderer->Strips, std::vector<int>{4});
}

}  // namespace

namespace {

// An inline image crossing the right edge needs the mask like a glyph.
TEST_F(LineDisplay, InlineImageAcrossTheEdgeIsMasked)
{
    struct Case {
        int x;
        bool masked;
    };
    for (const Case& c : {Case{4000, true}, Case{100, false}}) {
        SCOPED_TRACE(c.x);
        delete Buffer;
        Buffer = new LDB();
        Buffer->SetVisibleRect(GRect<float>(0, 0, 5000, 1000));
        LDB::Line* line = Buffer->InsertNewLine(0, 1, 3, LDB::Line_Short);
        ASSERT_NE(line, nullptr);
        line->SetOffset(c.x, 0);
        line->SetHeight(300);
        line->SetBaseLineOffset(240);
        line->SetTextLength(1);
        auto* image = new GMvTextImageDesc();
        image->ScreenWidth = 2000;
        LDB::GlyphInserter ins(line);
        LDG& g = ins.GetGlyph();
        g = LDG{};
        g.SetFontSize(12);
        g.SetLength(1);
        g.SetAdvance(2000);
        g.SetFlag(LDG::Flag_NextFormat | LDG::Flag_FontHandle | LDG::Flag_Color | LDG::Flag_Image);
        ASSERT_TRUE(ins.AddFontHandle(Handle));
        ASSERT_TRUE(ins.AddColor(GColor(0xFF204060u)));
        ASSERT_TRUE(ins.AddImage(image));
        image->Release();  // the line holds its own reference
        Show();
        EXPECT_EQ(Renderer->MaskModes.size(), c.masked ? 1u : 0u);
        EXPECT_EQ(Renderer->RasterRects, 0);
        EXPECT_EQ(Renderer->TintedShapes, 0);
    }
}

}  // namespace

namespace {

// An image with a shape is drawn in its own styles at the pen, placed by its
// matrix; the run's colour does not tint it.
TEST_F(LineDisplay, InlineImageShapeIsDrawnAtThePenThroughItsMatrix)
{
    LDB::Line* line = Buffer->InsertNewLine(0, 2, 3, LDB::Line_Short);
    ASSERT_NE(line, nullptr);
    line->SetOffset(100, 50);
    line->SetHeight(600);
    line->SetBaseLineOffset(400);
    line->SetTextLength(2);
    auto* shape = new GMvShapeWithStyles();
    GMvFillStyle fill;
    fill.SetColor(GColor(0xFF112233u));
    shape->GetFillStyleArray().PushBack(fill);
    GMvPathPacker packer;
    packer.Reset();
    packer.Fill0 = 1;
    packer.Fill1 = 0;
    packer.SetMoveTo(0, 0, 0);
    packer.LineToAbs(800, 0);
    packer.LineToAbs(800, 600);
    packer.LineToAbs(0, 600);
    packer.ClosePath();
    packer.Pack(shape->GetAllocator(), shape->GetPathsInfo());
    auto* image = new GMvTextImageDesc();
    image->SetImageShape(shape);
    shape->Release();  // the descriptor holds it
    image->ScreenWidth = 400;
    image->Matrix = GMatrix2D(0.5f, 0, 0, 0, 0.5f, -300);
    LDB::GlyphInserter ins(line);
    LDG& g = ins.GetGlyph();
    g = LDG{};
    g.SetFontSize(12);
    g.SetLength(1);
    g.SetAdvance(300);
    g.SetIndex(1);
    g.SetFlag(LDG::Flag_Invisible);  // stands for a character the image covers
    g.SetFlag(LDG::Flag_NextFormat | LDG::Flag_FontHandle | LDG::Flag_Color);
    ASSERT_TRUE(ins.AddFontHandle(Handle));
    ASSERT_TRUE(ins.AddColor(GColor(0xFF204060u)));
    ++ins;
    LDG& gi = ins.GetGlyph();
    gi = LDG{};
    gi.SetFontSize(12);
    gi.SetLength(1);
    gi.SetAdvance(400);
    gi.SetIndex(0xFFFF);  // as layout writes an image: no glyph of its own
    gi.SetFlag(LDG::Flag_NextFormat | LDG::Flag_Image);
    ASSERT_TRUE(ins.AddImage(image));
    image->Release();  // the line holds its own reference

    const GMatrix2D m(2, 0, 7, 0, 2, 9);
    Show(m);
    EXPECT_EQ(Renderer->Fills, std::vector<uint32_t>{0xFF112233u});
    EXPECT_EQ(Renderer->TintedShapes, 0);
    // Shape (0, 0) lands at m(pen x + 0, baseline - 300): pen x = view left
    // + line x + the first glyph's advance, baseline = line y + 400.
    GPoint<float> expected;
    m.Transform(&expected, GPoint<float>(100 + 300, 50 + 400 - 300));
    bool found = false;
    for (const GMatrix2D& r : Renderer->Matrices) {
        GPoint<float> p;
        r.Transform(&p, GPoint<float>(0, 0));
        if (std::fabs(p.x - expected.x) < 1e-3f && std::fabs(p.y - expected.y) < 1e-3f &&
            std::fabs(r.M[0][0] - 1.0f) < 1e-5f)
            found = true;
    }
    EXPECT_TRUE(found) << "no draw at the pen";
}

}  // namespace

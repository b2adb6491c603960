// Text lines drawn by the real OpenGL 2 renderer (Xvfb with Mesa) and read
// back: the missing-glyph box and the underline styles must land on the
// screen pixels that the line records and the pixel snapping promise.
#include <cmath>
#include <string>
#include <vector>

#include "movieplayer/display/display_context.h"
#include "movieplayer/renderer/gl2/gl2_fixture.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/style/mesh_cache.h"
#include "movieplayer/textlayout/text_line_buffer.h"

namespace gl2test {
namespace {

using TlBuffer = GMvTextLineBuffer;
using TlGlyph = TlBuffer::GlyphEntry;
using TlStyle = GMvTextHighlightInfo::UnderlineStyle;

class TextLineGL : public GL2Test {
protected:
    void SetUp() override
    {
        GL2Test::SetUp();
        if (HasFatalFailure()) return;
        Renderer = MakeRenderer();
        ASSERT_NE(Renderer, nullptr);
        Config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer, 0));
        Ctx.pRenderConfig = Config.GetPtr();
        // Underlines are a drawing: a shape tessellated through the meshes.
        Meshes = GPtr<GMvMeshCacheManager>::Adopt(new GMvMeshCacheManager(false));
        Ctx.pMeshCacheManager = Meshes.GetPtr();
        // The renderer's units are pixels here; the text matrix takes twips
        // there, so a pixel is 20 units of a shape drawn at that matrix's scale.
        Ctx.ViewportMatrix = GMatrix2D();
        Ctx.PixelScale = 20.0f;
        Buffer = new TlBuffer();
    }
    void TearDown() override
    {
        delete Buffer;
        Ctx.pMeshCacheManager = nullptr;
        Meshes = nullptr;
        Config = nullptr;
        GL2Test::TearDown();
    }

    // A line of glyphs of one advance (twips), all of the given index and
    // pixel size, in opaque white.
    TlBuffer::Line* AddLine(int x, int y, unsigned height, unsigned baseline, unsigned count, unsigned index,
                            float size, int advance, unsigned textPos, bool invisible)
    {
        TlBuffer::Line* line = Buffer->InsertNewLine(Buffer->GetSize(), count, 1, TlBuffer::Line_Short);
        if (!line) return nullptr;
        line->SetOffset(x, y);
        line->SetHeight(height);
        line->SetWidth(unsigned(advance) * count);
        line->SetBaseLineOffset(baseline);
        line->SetTextPos(textPos);
        line->SetTextLength(count);
        TlBuffer::GlyphInserter ins(line);
        for (unsigned i = 0; i < count; ++i, ++ins) {
            TlGlyph& g = ins.GetGlyph();
            g = TlGlyph{};
            g.SetIndex(index);
            g.SetFontSize(size);
            g.SetLength(1);
            g.SetAdvance(advance);
            if (invisible) g.SetFlag(TlGlyph::Flag_Invisible);
            if (i == 0) {
                g.SetFlag(TlGlyph::Flag_NextFormat | TlGlyph::Flag_Color);
                if (!ins.AddColor(GColor(0xFFFFFFFFu))) return nullptr;
            }
        }
        return line;
    }

    void Draw(const GMatrix2D& m, const GMvTextHighlighter* highlighter = nullptr)
    {
        Begin();
        Clear(0, 0, 0);
        Buffer->Display(Ctx, m, GRenderer::Cxform(), false, Param, highlighter);
        Renderer->EndDisplay();
        pglFinish();
    }
    bool Lit(int x, int y) { return Pixel(x, y).r > 160; }
    bool Dark(int x, int y) { return Pixel(x, y).r < 40; }

    GPtr<GMvRenderConfig> Config;
    GPtr<GMvMeshCacheManager> Meshes;
    GMvDisplayContext Ctx;
    GMvTextFieldParam Param;
    TlBuffer* Buffer = nullptr;
};

// A 100-pixel glyph that the font lacks, drawn at half scale: its outline
// box spans (32, 32) - (480, -656) of the em from the pen on the baseline.
TEST_F(TextLineGL, MissingGlyphBoxLandsOnItsOutline)
{
    constexpr float Scale = 0.025f;  // twips to pixels, at half size
    Buffer->SetVisibleRect(GRect<float>(0, 0, 2560, 2560));
    ASSERT_NE(AddLine(400, 0, 2200, 2000, 1, 0xFFFF, 100, 2000, 0, false), nullptr);
    Draw(GMatrix2D(Scale, 0, 0, 0, Scale, 0));
    if (HasFatalFailure()) return;

    const float em = 100.0f * 20.0f / 1024.0f;  // twips per em unit
    const float penX = 400.0f * Scale, baseline = 2000.0f * Scale;
    const float left = penX + 32 * em * Scale, right = penX + 480 * em * Scale;
    const float top = baseline - 656 * em * Scale, bottom = baseline + 32 * em * Scale;
    // Each edge: a lit pixel within one pixel of it along its middle part,
    // nothing lit just inside or outside that band.
    auto litNear = [&](bool vertical, float at, int from, int to) {
        int misses = 0;
        for (int t = from; t <= to; ++t) {
            bool hit = false;
            for (int d = -1; d <= 1; ++d) {
                const int c = int(std::floor(at)) + d;
                hit = hit || (vertical ? Lit(c, t) : Lit(t, c));
            }
            misses += hit ? 0 : 1;
        }
        return misses;
    };
    const int x0 = int(left) + 3, x1 = int(right) - 3, y0 = int(top) + 3, y1 = int(bottom) - 3;
    EXPECT_EQ(litNear(true, left, y0, y1), 0) << "left edge at " << left;
    EXPECT_EQ(litNear(true, right, y0, y1), 0) << "right edge at " << right;
    EXPECT_EQ(litNear(false, top, x0, x1), 0) << "top edge at " << top;
    EXPECT_EQ(litNear(false, bottom, x0, x1), 0) << "bottom edge at " << bottom;
    int strayInside = 0, strayOutside = 0;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) strayInside += Dark(x, y) ? 0 : 1;
        strayOutside += Dark(int(left) - 3, y) ? 0 : 1;
        strayOutside += Dark(int(right) + 3, y) ? 0 : 1;
    }
    EXPECT_EQ(strayInside, 0);
    EXPECT_EQ(strayOutside, 0);
}

// Five lines of ten invisible 5-pixel glyphs, each line underlined in one
// style; one pixel is 20 twips. The underline row is the middle of the
// line's descent: 9 px below the line's top.
TEST_F(TextLineGL, UnderlineStylesLandOnTheirPixels)
{
    constexpr int Glyphs = 10, Advance = 100, Left = 100;  // twips
    Buffer->SetVisibleRect(GRect<float>(0, 0, 1280, 1280));
    const TlStyle styles[] = {GMvTextHighlightInfo::Underline_Single, GMvTextHighlightInfo::Underline_Thick,
                              GMvTextHighlightInfo::Underline_Dotted,
                              GMvTextHighlightInfo::Underline_DitheredSingle,
                              GMvTextHighlightInfo::Underline_DitheredThick};
    GMvTextHighlighter h;
    for (unsigned i = 0; i < 5; ++i) {
        ASSERT_NE(AddLine(Left, int(i) * 240, 200, 160, Glyphs, 1, 12, Advance, i * Glyphs, true), nullptr);
        GMvTextHighlightDesc d(i * Glyphs, Glyphs);
        d.AdjStartPos = i * Glyphs;
        d.GlyphNum = Glyphs;
        d.Info.SetUnderlineStyle(styles[i]);
        d.Info.SetUnderlineColor(GColor(0xFFFFFFFFu));
        ASSERT_NE(h.CreateNewHighlighter(&d), nullptr);
    }
    h.SetValid();
    Draw(GMatrix2D(0.05f, 0, 0, 0, 0.05f, 0), &h);
    if (HasFatalFailure()) return;

    // Expected rows of each line as strings over x = 3..54: '#' lit, '.' dark.
    auto row = [&](int y) {
        std::string s;
        for (int x = 3; x <= 54; ++x) s += Lit(x, y) ? '#' : (Dark(x, y) ? '.' : '?');
        return s;
    };
    auto pattern = [](const char* unit, int phase) {
        // Two dark pixels before the run at x = 5, the run over 50 pixels.
        std::string s = "..";
        const std::string u(unit);
        for (int k = 0; k < 50; ++k) s += u[size_t(k + phase) % u.size()];
        return s;
    };
    const std::string none(52, '.');
    struct Expect {
        std::string first, second;
    };
    const Expect expected[] = {
        {pattern("#", 0), none},
        {pattern("#", 0), pattern("#", 0)},
        {pattern("##..", 0), none},
        {pattern("#.", 0), none},
        {pattern("#.", 0), pattern("#.", 1)},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(int(styles[i]));
        const int r = i * 12 + 9;
        EXPECT_EQ(row(r - 1), none);
        EXPECT_EQ(row(r), expected[i].first);
        EXPECT_EQ(row(r + 1), expected[i].second);
        EXPECT_EQ(row(r + 2), none);
    }
}

}  // namespace
}  // namespace gl2test

// The process's text renderer as the UI installs it, drawing through the real
// OpenGL 2 renderer into a 1280 x 720 window (Xvfb with Mesa) and read back:
// each label lands with its bottom-left corner at its position (y up), its
// ink as wide as FreeType draws the text, and nothing lands anywhere else.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "graphics/gl_functions.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/player_setup.h"
#include "movieplayer/renderer/gl2/gl2_renderer.h"
#include "movieplayer/renderer/render_config.h"
#include "tests/support/display.h"
#include "ui/ui_text_renderer.h"

namespace {

constexpr int kLabelWidth = 1280;
constexpr int kLabelHeight = 720;

// FreeType's ink width of a text at px pixels in a font file.
int FreeTypeInkWidth(const char* file, const std::string& text, int px)
{
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib)) return -1;
    FT_Face face = nullptr;
    int left = 1 << 20, right = -(1 << 20);
    double pen = 0;
    bool ok = FT_New_Face(lib, file, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, FT_UInt(px)) == 0;
    for (size_t i = 0; ok && i < text.size(); ++i) {
        ok = FT_Load_Char(face, FT_ULong(text[i]), FT_LOAD_RENDER | FT_LOAD_NO_HINTING) == 0;
        if (!ok) break;
        const FT_GlyphSlot g = face->glyph;
        for (unsigned y = 0; y < g->bitmap.rows; ++y)
            for (unsigned x = 0; x < g->bitmap.width; ++x)
                if (g->bitmap.buffer[y * unsigned(g->bitmap.pitch) + x] > 128) {
                    left = std::min(left, int(pen) + g->bitmap_left + int(x));
                    right = std::max(right, int(pen) + g->bitmap_left + int(x));
                }
        pen += double(g->linearHoriAdvance) / 65536.0;
    }
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return ok ? right - left : -1;
}

struct InkBox {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    int count = 0;
    void Add(int x, int y)
    {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
        ++count;
    }
};

class UITextRendererGL : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        DRASK_REQUIRE_DISPLAY();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        mWindow = SDL_CreateWindow("text renderer test", 0, 0, kLabelWidth, kLabelHeight, SDL_WINDOW_OPENGL);
        ASSERT_NE(mWindow, nullptr) << SDL_GetError();
        mContext = SDL_GL_CreateContext(mWindow);
        ASSERT_NE(mContext, nullptr) << SDL_GetError();
        ASSERT_EQ(SDL_GL_MakeCurrent(mWindow, mContext), 0);
        std::string messages;
        ASSERT_TRUE(QGraphics::LoadGLCoreFunctions([](const char* n) { return SDL_GL_GetProcAddress(n); }, messages))
            << messages;
        mReadPixels = reinterpret_cast<decltype(mReadPixels)>(SDL_GL_GetProcAddress("glReadPixels"));
        mFinish = reinterpret_cast<decltype(mFinish)>(SDL_GL_GetProcAddress("glFinish"));
        ASSERT_TRUE(mReadPixels && mFinish);
    }
    void TearDown() override
    {
        if (mContext) SDL_GL_DeleteContext(mContext);
        if (mWindow) SDL_DestroyWindow(mWindow);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        GameHeapTest::TearDown();
    }
    // The back buffer, top row first.
    std::vector<uint8_t> ReadBack()
    {
        std::vector<uint8_t> rows(size_t(kLabelWidth) * kLabelHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        mReadPixels(0, 0, kLabelWidth, kLabelHeight, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        std::vector<uint8_t> top(rows.size());
        for (int y = 0; y < kLabelHeight; ++y)
            std::copy_n(&rows[size_t(kLabelHeight - 1 - y) * kLabelWidth * 4], size_t(kLabelWidth) * 4,
                        &top[size_t(y) * kLabelWidth * 4]);
        return top;
    }

    SDL_Window* mWindow = nullptr;
    SDL_GLContext mContext = nullptr;
    void (*mReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid*) = nullptr;
    void (*mFinish)() = nullptr;
};

TEST_F(UITextRendererGL, LabelsLandAtTheirPositionsInTheVirtualScreen)
{
    const char* const sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(std::ifstream(sans).good()) << "fonts-dejavu-core is not installed";
    auto* renderer = new GRendererOGL2Impl();
    renderer->ResetVideoMode();
    ASSERT_TRUE(renderer->SetDependentVideoMode());
    GPtr<GRendererOGL2Impl> rendererRef = GPtr<GRendererOGL2Impl>::Adopt(renderer);
    GPtr<GMvRenderConfig> config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(renderer, 0));
    {
        // The player's set-up as the game starts it without its sound, and
        // the text renderer made from it as the game makes it.
        GMvPlayerConfig setup;
        setup.Sound = GMvPlayerConfig::SoundKind::None;
        std::unique_ptr<GMvPlayerLoader> player = GMvCreatePlayerLoader(setup);
        ASSERT_NE(player, nullptr);
        player->SetRenderConfig(config.GetPtr());
        UI::UITextRenderer text(player.get(), config.GetPtr(), player->GetFontProvider());
        TextRenderer::Install(&text);

        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        const Colour white(1, 1, 1, 1), red(1, 0, 0, 1), clear(0, 0, 0, 0);
        TextRenderer& t = TextRenderer::i();
        t.Begin();
        t.RenderText({0, 0, 32.0f}, Vect2{200, 500}, "HELLO", white, clear, false);
        t.RenderText({0, 0, 32.0f}, Vect2{900, 100}, "HILL", red, clear, false);
        t.End();
        mFinish();
        EXPECT_EQ(text.GetCachedTextCount(), 1u);
        TextRenderer::Install(nullptr);
    }
    const std::vector<uint8_t> frame = ReadBack();
    InkBox whiteInk, redInk;
    for (int y = 0; y < kLabelHeight; ++y)
        for (int x = 0; x < kLabelWidth; ++x) {
            const uint8_t* p = &frame[(size_t(y) * kLabelWidth + size_t(x)) * 4];
            if (p[0] > 128 && p[1] > 128 && p[2] > 128)
                whiteInk.Add(x, y);
            else if (p[0] > 128 && p[1] < 64 && p[2] < 64)
                redInk.Add(x, y);
        }
    ASSERT_GT(whiteInk.count, 0) << "nothing drawn";
    ASSERT_GT(redInk.count, 0) << "second label not drawn";

    // Bottom-left corners at (200, 500) and (900, 100), y up: rows 220 and 620
    // from the top. The pen starts one gutter (2 px) inside the rectangle; the
    // capitals sit on the baseline above the descent, within one line of 32 px.
    const struct {
        const InkBox& ink;
        const char* text;
        int x, bottomRow;
    } labels[] = {{whiteInk, "HELLO", 200, 220}, {redInk, "HILL", 900, 620}};
    for (const auto& l : labels) {
        EXPECT_GE(l.ink.left, l.x + 2) << l.text;
        EXPECT_LE(l.ink.left, l.x + 8) << l.text;
        EXPECT_NEAR(l.ink.right - l.ink.left, FreeTypeInkWidth(sans, l.text, 32), 2) << l.text;
        EXPECT_LT(l.ink.bottom, l.bottomRow - 2) << l.text;
        EXPECT_GT(l.ink.bottom, l.bottomRow - 16) << l.text;
        EXPECT_NEAR(l.ink.bottom - l.ink.top + 1, 23, 2) << l.text;  // the capitals' height at 32 px
    }
    // Anti-aliased edges only next to the ink.
    int far = 0;
    for (int y = 0; y < kLabelHeight; ++y)
        for (int x = 0; x < kLabelWidth; ++x) {
            const uint8_t* p = &frame[(size_t(y) * kLabelWidth + size_t(x)) * 4];
            if (p[0] <= 32 && p[1] <= 32 && p[2] <= 32) continue;
            bool near = false;
            for (const InkBox* b : {&whiteInk, &redInk})
                near = near || (x >= b->left - 2 && x <= b->right + 2 && y >= b->top - 2 && y <= b->bottom + 2);
            far += !near;
        }
    EXPECT_EQ(far, 0);
}

}  // namespace

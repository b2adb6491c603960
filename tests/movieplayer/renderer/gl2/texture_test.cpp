// Texture uploads read back from OpenGL, and the deferred deletion of names
// released on other threads.
#include <cstring>
#include <random>

#include "gl2_fixture.h"
#include "support/log_capture.h"

namespace gl2test {
namespace {

struct RecordingHandler : GTexture::ChangeHandler {
    std::vector<std::pair<GRenderer*, GTexture::ChangeEvent>> Events;
    void OnChange(GRenderer* r, GTexture::ChangeEvent e) override { Events.emplace_back(r, e); }
};

// An image over a buffer the test owns, with any pitch.
struct TestImage : GImageBase {
    std::vector<uint8_t> Bytes;
    TestImage(ImageFormat format, unsigned w, unsigned h, unsigned pitch, uint32_t seed)
    {
        Format = format;
        Width = w;
        Height = h;
        Pitch = pitch;
        Bytes.resize(size_t(pitch) * h);
        std::mt19937 rng(seed);
        for (uint8_t& b : Bytes) b = uint8_t(rng());
        pData = Bytes.data();
        DataSize = unsigned(Bytes.size());
    }
};

class RendererGL2Texture : public GL2Test {
protected:
    void SetUp() override
    {
        GL2Test::SetUp();
        if (HasFatalFailure()) return;
        Renderer = MakeRenderer();
        ASSERT_NE(Renderer, nullptr);
    }

    GLint MaxLevel(const GTexture* t)
    {
        glBindTexture(GL_TEXTURE_2D, static_cast<const GTextureOGL*>(t)->GetGLTexture());
        GLint v = -1;
        pglGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &v);
        return v;
    }
    std::vector<uint8_t> Level(const GTexture* t, int level, GLenum format, size_t bytes)
    {
        std::vector<uint8_t> out(bytes, 0xCD);
        glBindTexture(GL_TEXTURE_2D, static_cast<const GTextureOGL*>(t)->GetGLTexture());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        pglGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
};

// Brute force: the mean, rounded down, of the four samples of the 2 x 2
// block, each coordinate clamped to the last row or column.
std::vector<uint8_t> ReferenceLevel(const std::vector<uint8_t>& in, int w, int h)
{
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    std::vector<uint8_t> out(size_t(nw * nh));
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x) {
            int sum = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    sum += in[size_t(std::min(2 * y + dy, h - 1) * w + std::min(2 * x + dx, w - 1))];
            out[size_t(y * nw + x)] = uint8_t(sum / 4);
        }
    return out;
}

TEST_F(RendererGL2Texture, AlphaMipsAreBoxFilteredWithEdgeClamping)
{
    struct Case {
        int w, h, maxLevel;
    };
    const Case cases[] = {{8, 8, 3}, {6, 3, 2}, {5, 5, 2}, {1, 1, 0}, {1, 4, 2}, {7, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        TestImage image(GImageBase::Image_A_8, unsigned(c.w), unsigned(c.h), unsigned(c.w), unsigned(c.w * 31 + c.h));
        RecordingHandler handler;
        GTexture* t = Renderer->CreateTexture();
        t->AddChangeHandler(&handler);
        ASSERT_TRUE(t->InitTexture(&image, 0));
        ASSERT_EQ(handler.Events.size(), 1u);
        EXPECT_EQ(handler.Events[0].second, GTexture::Change_DataChanged);
        EXPECT_EQ(MaxLevel(t), c.maxLevel);
        std::vector<uint8_t> want = image.Bytes;
        int w = c.w, h = c.h;
        for (int level = 0; level <= c.maxLevel; ++level) {
            SCOPED_TRACE(level);
            EXPECT_EQ(Level(t, level, GL_ALPHA, want.size()), want);
            want = ReferenceLevel(want, w, h);
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
        t->RemoveChangeHandler(&handler);
        t->Release();
    }
}

TEST_F(RendererGL2Texture, AlphaMipValuesByHand)
{
    // 6 x 3: level 1 is 3 x 1 from rows 0 and 1; row 2 is below the last block.
    const uint8_t rows[18] = {0, 10, 20, 30, 40, 50, 100, 110, 120, 130, 140, 150, 255, 255, 255, 255, 255, 255};
    std::vector<uint8_t> out(3);
    GL2BuildAlphaMipLevel(rows, 6, 3, out.data());
    EXPECT_EQ(out, (std::vector<uint8_t>{55, 75, 95}));
    // 3 x 1 to 1 x 1: columns 0 and 1, the single row counted twice.
    GL2BuildAlphaMipLevel(out.data(), 3, 1, out.data());
    EXPECT_EQ(out[0], 65);
    // Sums are shifted, not rounded: 1 + 2 + 2 + 2 = 7 gives 1.
    const uint8_t small[4] = {1, 2, 2, 2};
    uint8_t one = 0;
    GL2BuildAlphaMipLevel(small, 2, 2, &one);
    EXPECT_EQ(one, 1);
    // 5 x 5: the last column and row take part only through clamping at 1 x 1.
    std::vector<uint8_t> five(25);
    for (int i = 0; i < 25; ++i) five[size_t(i)] = uint8_t(i * 10);
    std::vector<uint8_t> two(4);
    GL2BuildAlphaMipLevel(five.data(), 5, 5, two.data());
    EXPECT_EQ(two, (std::vector<uint8_t>{30, 50, 130, 150}));
}

TEST_F(RendererGL2Texture, AlphaImageEdgeCases)
{
    test_support::LogCapture log(db::_UI__ID);
    RecordingHandler handler;
    GTexture* t = Renderer->CreateTexture();
    t->AddChangeHandler(&handler);

    // No pixel data: no texture, event 0, success.
    GImageBase empty;
    empty.Format = GImageBase::Image_A_8;
    empty.Width = empty.Height = 4;
    EXPECT_TRUE(t->InitTexture(&empty, 0));
    EXPECT_FALSE(t->IsDataValid());
    ASSERT_EQ(handler.Events.size(), 1u);

    // Data shorter than its size claims: refused with a log line.
    TestImage shortImage(GImageBase::Image_A_8, 8, 8, 8, 1);
    shortImage.DataSize = 40;
    EXPECT_FALSE(t->InitTexture(&shortImage, 0));
    EXPECT_FALSE(t->IsDataValid());
    EXPECT_TRUE(log.Contains("does not fit"));
    t->RemoveChangeHandler(&handler);
    t->Release();
}

TEST_F(RendererGL2Texture, UpdateCopiesRectanglesWhateverThePitch)
{
    struct Case {
        const char* name;
        GImageBase::ImageFormat format;
        GLenum glFormat;
        unsigned bpp, width, pitch;
    };
    const Case cases[] = {
        {"tight RGBA", GImageBase::Image_RGBA_8888, GL_RGBA, 4, 5, 20},
        {"RGB rounded up to 4", GImageBase::Image_RGB_888, GL_RGB, 3, 3, 12},
        {"RGBA with 4 spare bytes (copy)", GImageBase::Image_RGBA_8888, GL_RGBA, 4, 5, 24},
        {"alpha with 4 spare bytes (copy)", GImageBase::Image_A_8, GL_ALPHA, 1, 3, 7},
        {"RGB tight", GImageBase::Image_RGB_888, GL_RGB, 3, 4, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int side = 8;
        GTexture* t = Renderer->CreateTexture();
        ASSERT_TRUE(t->InitTexture(side, side, c.format, 0));
        // Zero the texture through the tight path first.
        TestImage zero(c.format, side, side, side * c.bpp, 0);
        std::fill(zero.Bytes.begin(), zero.Bytes.end(), 0);
        const GTexture::UpdateRect all = {GPoint<int>(0, 0), GRect<int>(0, 0, side, side)};
        t->Update(0, 1, &all, &zero);

        TestImage image(c.format, c.width, 4, c.pitch, 7);
        const GTexture::UpdateRect rects[2] = {
            {GPoint<int>(1, 2), GRect<int>(1, 1, int(c.width), 3)},
            {GPoint<int>(5, 6), GRect<int>(0, 0, 2, 2)},
        };
        t->Update(0, 2, rects, &image);

        std::vector<uint8_t> want(size_t(side * side) * c.bpp, 0);
        for (const GTexture::UpdateRect& r : rects)
            for (int y = r.Src.Top; y < r.Src.Bottom; ++y)
                for (int x = r.Src.Left; x < r.Src.Right; ++x)
                    for (unsigned k = 0; k < c.bpp; ++k) {
                        const int dx = r.Dest.x + x - r.Src.Left, dy = r.Dest.y + y - r.Src.Top;
                        want[(size_t(dy) * side + size_t(dx)) * c.bpp + k] =
                            image.Bytes[size_t(y) * c.pitch + x * c.bpp + k];
                    }
        EXPECT_EQ(Level(t, 0, c.glFormat, want.size()), want);
        t->Release();
    }
}

TEST_F(RendererGL2Texture, UpdateSkipsRectanglesOutsideTheImage)
{
    test_support::LogCapture log(db::_UI__ID);
    GTexture* t = Renderer->CreateTexture();
    ASSERT_TRUE(t->InitTexture(4, 4, GImageBase::Image_A_8, 0));
    TestImage image(GImageBase::Image_A_8, 4, 4, 4, 3);
    const GTexture::UpdateRect bad[3] = {
        {GPoint<int>(0, 0), GRect<int>(0, 0, 5, 1)},
        {GPoint<int>(0, 0), GRect<int>(-1, 0, 1, 1)},
        {GPoint<int>(0, 0), GRect<int>(2, 3, 1, 4)},
    };
    t->Update(0, 3, bad, &image);
    EXPECT_EQ(log.Count("update rectangle"), 3);
    t->Release();
}

TEST_F(RendererGL2Texture, MappedLevelsUploadOnUnmap)
{
    GTexture* t = Renderer->CreateTexture();
    ASSERT_TRUE(t->InitMappableTexture(4, 4, GImageBase::Image_RGBA_8888, 2));
    EXPECT_EQ(MaxLevel(t), 2);
    GTexture::MapRect r;
    ASSERT_EQ(t->Map(1, 1, &r, 0), 1);
    EXPECT_EQ(r.Width, 2);
    EXPECT_EQ(r.Height, 2);
    EXPECT_EQ(r.Pitch, 8);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(r.pData[i], 0xFF);
    for (int i = 0; i < 16; ++i) r.pData[i] = uint8_t(i * 3);
    ASSERT_TRUE(t->Unmap(1, 1, &r, 0));
    EXPECT_EQ(Level(t, 1, GL_RGBA, 16), std::vector<uint8_t>(r.pData, r.pData + 16));
    ASSERT_EQ(t->Map(2, 1, &r, 0), 1);
    EXPECT_EQ(r.Width, 1);
    EXPECT_EQ(t->Map(3, 1, &r, 0), 0) << "no such level";
    EXPECT_EQ(t->Map(-1, 1, &r, 0), 0);
    t->Release();
}

TEST_F(RendererGL2Texture, AdoptedAndCompressedNames)
{
    // An adopted name that the texture does not own survives its release.
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    GTexture* t = Renderer->CreateTexture();
    auto* ogl = static_cast<GTextureOGL*>(t);
    ASSERT_TRUE(ogl->InitTexture(name, false));
    EXPECT_EQ(ogl->GetGLTexture(), name);
    ASSERT_TRUE(ogl->InitTexture(GLuint(0), false));
    EXPECT_FALSE(t->IsDataValid());
    t->Release();
    Renderer->EndDisplay();
    EXPECT_TRUE(pglIsTexture(name));
    glDeleteTextures(1, &name);

    // Block-compressed levels without the entry point: a name, no upload,
    // the maximum level still from the level count.
    Renderer->Release();
    GRendererOGL2Impl::Options options;
    options.Lookup = [](const char* n) -> void* {
        return std::strcmp(n, "glCompressedTexImage2D") == 0 ? nullptr : SDL_GL_GetProcAddress(n);
    };
    Renderer = MakeRenderer(options);
    ASSERT_NE(Renderer, nullptr);
    GImageBase dxt;
    std::vector<uint8_t> blocks(128 + 32 + 8, 0);
    dxt.Format = GImageBase::Image_DXT1;
    dxt.Width = dxt.Height = 16;
    dxt.MipMapCount = 3;
    dxt.pData = blocks.data();
    dxt.DataSize = unsigned(blocks.size());
    t = Renderer->CreateTexture();
    ASSERT_TRUE(t->InitTexture(&dxt, 0));
    EXPECT_TRUE(t->IsDataValid());
    EXPECT_EQ(MaxLevel(t), 2);
    // Too little data for the levels it claims: the upload stops at the last whole one.
    test_support::LogCapture log(db::_UI__ID);
    dxt.DataSize = 128 + 16;
    ASSERT_TRUE(t->InitTexture(&dxt, 0));
    EXPECT_EQ(MaxLevel(t), 0);
    EXPECT_TRUE(log.Contains("outside its data"));
    t->Release();
}

TEST_F(RendererGL2Texture, LastReferenceOnAnotherThreadDefersDeletion)
{
    GTexture* t = Renderer->CreateTexture();
    TestImage image(GImageBase::Image_RGBA_8888, 4, 4, 16, 5);
    ASSERT_TRUE(t->InitTexture(&image, 0));
    const GLuint name = static_cast<GTextureOGL*>(t)->GetGLTexture();
    ASSERT_NE(name, 0u);
    {
        GLCallCounter counter;
        std::thread([t] { t->Release(); }).join();
        EXPECT_EQ(GLCallCounter::Calls.load(), 0) << "no OpenGL call off the renderer's thread";
        EXPECT_EQ(Renderer->GetPendingDeletionCount(), 1u);
        EXPECT_TRUE(pglIsTexture(name));
        Renderer->EndDisplay();
        EXPECT_EQ(GLCallCounter::DeleteTextureCalls.load(), 1);
        EXPECT_EQ(GLCallCounter::OffThreadCalls.load(), 0);
    }
    EXPECT_FALSE(pglIsTexture(name));
    EXPECT_EQ(Renderer->GetPendingDeletionCount(), 0u);
}

TEST_F(RendererGL2Texture, TexturesOutliveTheirRenderer)
{
    test_support::LogCapture log(db::_UI__ID);
    GTexture* t = Renderer->CreateTexture();
    ASSERT_TRUE(t->InitTexture(4, 4, GImageBase::Image_RGBA_8888, 0));
    const GLuint name = static_cast<GTextureOGL*>(t)->GetGLTexture();
    RecordingHandler handler;
    t->AddChangeHandler(&handler);
    Renderer->Release();
    Renderer = nullptr;
    ASSERT_EQ(handler.Events.size(), 1u);
    EXPECT_EQ(handler.Events[0].first, nullptr);
    EXPECT_EQ(handler.Events[0].second, GTexture::Change_RendererReleased);
    EXPECT_EQ(t->GetRenderer(), nullptr);
    EXPECT_FALSE(t->IsDataValid());
    EXPECT_FALSE(pglIsTexture(name)) << "the renderer deleted the name as it went";
    EXPECT_FALSE(t->InitTexture(4, 4, GImageBase::Image_RGBA_8888, 0));
    EXPECT_TRUE(log.Contains("its renderer is gone") || log.Contains("cannot make"));
    t->RemoveChangeHandler(&handler);
    GLCallCounter counter;
    t->Release();
    EXPECT_EQ(GLCallCounter::Calls.load(), 0);
}

TEST_F(RendererGL2Texture, VideoPlanesMapUnmapAndDraw)
{
    GTexture* t = Renderer->CreateTextureYUV();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->InitMappableTexture(8, 6, GImageBase::Image_RGBA_8888, 0));
    GTexture::MapRect planes[4];
    EXPECT_EQ(t->Map(0, 3, planes, 0), 0) << "four planes need four records";
    ASSERT_EQ(t->Map(0, 4, planes, 0), 4);
    const int sizes[4][2] = {{8, 6}, {4, 3}, {4, 3}, {8, 6}};
    const uint8_t values[4] = {180, 90, 200, 255};  // Y, U, V, alpha
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(planes[p].Width, sizes[p][0]);
        EXPECT_EQ(planes[p].Height, sizes[p][1]);
        std::memset(planes[p].pData, values[p], size_t(planes[p].Pitch) * size_t(planes[p].Height));
    }
    ASSERT_TRUE(t->Unmap(0, 4, planes, 0));

    Begin();
    Clear(0, 0, 0);
    GRenderer::BitmapDesc d;
    d.Coords = GRect<float>(0, 0, 64, 64);
    d.TextureCoords = GRect<float>(0, 0, 1, 1);
    d.Color = GColor(0xFFFFFFFFu);
    Renderer->DrawBitmaps(&d, 1, 0, 1, t, GMatrix2D::Identity, nullptr);
    EXPECT_EQ(Renderer->GetCurrentProgram(), 7);
    const double y = (180 / 255.0 - 16 / 255.0) * 1.164, u = 90 / 255.0 - 128 / 255.0, v = 200 / 255.0 - 128 / 255.0;
    auto clamp = [](double c) { return 255 * std::min(1.0, std::max(0.0, c)); };
    EXPECT_TRUE(Near(Pixel(32, 32), clamp(y + 1.596 * v), clamp(y - 0.813 * v - 0.392 * u), clamp(y + 2.017 * u), 2));
    t->Release();
}

// Run under ThreadSanitizer by scripts/test-tsan.sh: the renderer goes while
// another thread drops the last references to its textures.
TEST_F(RendererGL2Texture, RendererDestroyedWhileAnotherThreadReleasesTextures)
{
    Renderer->Release();
    Renderer = nullptr;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        GRendererOGL2Impl* r = MakeRenderer();
        ASSERT_NE(r, nullptr);
        std::vector<GTexture*> textures;
        std::vector<GLuint> names;
        for (int i = 0; i < 48; ++i) {
            GTexture* t = r->CreateTexture();
            ASSERT_TRUE(t->InitTexture(2, 2, GImageBase::Image_RGBA_8888, 0));
            names.push_back(static_cast<GTextureOGL*>(t)->GetGLTexture());
            textures.push_back(t);
        }
        std::atomic<bool> go{false};
        GLCallCounter counter;
        std::thread releaser([&] {
            while (!go.load()) std::this_thread::yield();
            for (size_t i = 0; i < textures.size(); ++i) {
                textures[i]->Release();
                if ((i + size_t(round)) % 3 == 0) std::this_thread::yield();
            }
        });
        go = true;
        for (int spin = 0; spin < round * 40; ++spin) std::this_thread::yield();
        r->Release();
        releaser.join();
        EXPECT_EQ(GLCallCounter::OffThreadCalls.load(), 0);
        for (GLuint name : names) EXPECT_FALSE(pglIsTexture(name)) << name;
    }
}

}  // namespace
}  // namespace gl2test

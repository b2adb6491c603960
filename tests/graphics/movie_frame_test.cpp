// Movie frames: the fit rectangle, and YUV planes drawn by the driver and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gl_device_fixture.h"
#include "graphics/device.h"
#include "graphics/device_texture.h"
#include "graphics/display_modes.h"
#include "graphics/movie_frame.h"

namespace {

using QGraphics::AspectRatio;
using QGraphics::ComputeMovieFrameRect;
using QGraphics::MovieFrameRect;

TEST(MovieFrameRect, FitsTheFrameToTheDisplayOrPlacesItInPixels)
{
    struct Case {
        const char* what;
        uint32_t pw, ph;
        AspectRatio native;
        Vect2 position, size;
        MovieFrameRect expected;
    };
    const Case cases[] = {
        {"720p on 16:9 fills the screen", 1280, 720, AspectRatio(16, 9), {0, 0}, {0, 0}, {0, 0, 1, 1}},
        {"4:3 on 16:10 gets bars left and right", 640, 480, AspectRatio(16, 10), {0, 0}, {0, 0},
         {0.083333f, 0, 0.833333f, 1}},
        {"12:5 on 16:9 gets bars above and below", 1920, 800, AspectRatio(16, 9), {0, 0}, {0, 0},
         {0, 0.129630f, 1, 0.740741f}},
        {"the plane's own size also fits", 640, 480, AspectRatio(16, 10), {5, 7}, {640, 480},
         {0.083333f, 0, 0.833333f, 1}},
        {"pixels from the top left: the top-left quarter", 1280, 720, AspectRatio(16, 9), {0, 0}, {640, 360},
         {0, 0.5f, 0.5f, 0.5f}},
        {"pixels: bottom-right corner block", 1280, 720, AspectRatio(16, 9), {960, 540}, {320, 180},
         {0.75f, 0, 0.25f, 0.25f}},
        {"a zero-sized plane fills rather than divides by zero", 0, 0, AspectRatio(16, 9), {0, 0}, {0, 0},
         {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MovieFrameRect r = ComputeMovieFrameRect(c.pw, c.ph, c.native, 1280, 720, c.position, c.size);
        EXPECT_NEAR(r.u, c.expected.u, 1e-5);
        EXPECT_NEAR(r.v, c.expected.v, 1e-5);
        EXPECT_NEAR(r.w, c.expected.w, 1e-5);
        EXPECT_NEAR(r.h, c.expected.h, 1e-5);
    }
}

using MovieFrameReadPixels = void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);

class MovieFrameGL : public gfxtest::GLDeviceTest {
protected:
    void SetUp() override
    {
        gfxtest::GLDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(QGraphics::MovieShaderProgram, 0u) << "the movie program was not built";
        const uint32_t sizes[3][2] = {{kPlane, kPlane}, {kPlane / 2, kPlane / 2}, {kPlane / 2, kPlane / 2}};
        for (int i = 0; i < 3; ++i) {
            GLuint name = 0;
            glGenTextures(1, &name);
            glBindTexture(GL_TEXTURE_2D, name);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            std::vector<unsigned char> zero(size_t(sizes[i][0]) * sizes[i][1], 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, GLsizei(sizes[i][0]), GLsizei(sizes[i][1]), 0, GL_LUMINANCE,
                         GL_UNSIGNED_BYTE, zero.data());
            mPlanes[i] = new HWTexture(name, sizes[i][0], sizes[i][1]);
        }
    }
    void TearDown() override
    {
        for (HWTexture*& t : mPlanes) {
            if (t) t->ReleaseImmediately();
            delete t;
            t = nullptr;
        }
        gfxtest::GLDeviceTest::TearDown();
    }
    // Y rows from the top: the first half `top`, the rest `bottom`; U = V = 128.
    void Upload(unsigned char top, unsigned char bottom, unsigned char u = 128, unsigned char v = 128)
    {
        const size_t ySize = kPlane * kPlane, cSize = (kPlane / 2) * (kPlane / 2);
        std::vector<unsigned char> frame(ySize + 2 * cSize, u);
        std::memset(&frame[ySize + cSize], v, cSize);
        for (uint32_t y = 0; y < kPlane; ++y)
            std::memset(&frame[y * kPlane], y < kPlane / 2 ? top : bottom, kPlane);
        QGraphics::UpdateMovieTextures(mPlanes, frame.data());
    }
    void Clear()
    {
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    std::vector<int> Pixel(int x, int y)
    {
        unsigned char p[4] = {};
        auto readPixels = Proc<MovieFrameReadPixels>("glReadPixels");
        readPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
    static void ExpectNear(const std::vector<int>& got, int value)
    {
        for (int c : got) EXPECT_NEAR(c, value, 2) << got[0] << "," << got[1] << "," << got[2];
    }

    static constexpr uint32_t kPlane = 16;
    HWTexture* mPlanes[3] = {};
};

TEST_F(MovieFrameGL, VideoBlackAndWhiteReadBackAsBlackAndWhite)
{
    for (unsigned char y : {16, 235}) {
        SCOPED_TRACE(int(y));
        Clear();
        Upload(y, y);
        QGraphics::DrawMovieFrame(mPlanes, Vect2{0, 0}, Vect2{0, 0}, Vect2{0, 0});
        ExpectNear(Pixel(int(kWidth) / 2, int(kHeight) / 2), y == 16 ? 0 : 255);
    }
}

TEST_F(MovieFrameGL, VideoRedReadsBackAsRed)
{
    // BT.601's studio-range red: Y 81, U 90, V 240.
    Clear();
    Upload(81, 81, 90, 240);
    QGraphics::DrawMovieFrame(mPlanes, Vect2{0, 0}, Vect2{0, 0}, Vect2{0, 0});
    const std::vector<int> p = Pixel(int(kWidth) / 2, int(kHeight) / 2);
    EXPECT_NEAR(p[0], 255, 2);
    EXPECT_NEAR(p[1], 0, 2);
    EXPECT_NEAR(p[2], 0, 2);
}

TEST_F(MovieFrameGL, SquareFrameIsCentredWithBarsLeftAndRight)
{
    Clear();
    Upload(235, 235);
    QGraphics::DrawMovieFrame(mPlanes, Vect2{0, 0}, Vect2{0, 0}, Vect2{0, 0});
    // 1:1 on 16:9: w = 0.5625 of 320 pixels, centred.
    ExpectNear(Pixel(int(kWidth) / 2, 2), 255);
    EXPECT_EQ(Pixel(4, int(kHeight) / 2), (std::vector<int>{255, 0, 255}));
    EXPECT_EQ(Pixel(int(kWidth) - 4, int(kHeight) / 2), (std::vector<int>{255, 0, 255}));
}

TEST_F(MovieFrameGL, PixelPlacementDrawsTheTopLeftQuarterWithTheFirstRowOnTop)
{
    Clear();
    Upload(235, 16);
    QGraphics::DrawMovieFrame(mPlanes, Vect2{0, 0}, Vect2{float(kWidth) / 2, float(kHeight) / 2}, Vect2{0, 0});
    // Read-back rows count from the bottom: the quarter spans y 90 to 180.
    ExpectNear(Pixel(int(kWidth) / 4, int(kHeight) - 10), 255);      // first rows: white
    ExpectNear(Pixel(int(kWidth) / 4, int(kHeight) / 2 + 10), 0);     // last rows: black
    EXPECT_EQ(Pixel(int(kWidth) * 3 / 4, int(kHeight) / 4), (std::vector<int>{255, 0, 255}));
}

}  // namespace

// The renderer on the real driver (Xvfb with Mesa): what a frame leaves in
// the window, read back just before it is shown.
#include <GL/gl.h>

#include "graphics/effect_helpers.h"
#include "graphics/frame.h"
#include "graphics/gl_device_fixture.h"
#include "render/renderer.h"

namespace {

std::vector<uint8_t> gShown;
int gShownW = 0, gShownH = 0;

void CaptureAndSwap(SDL_Window* window)
{
    using ReadBuffer = void(APIENTRY*)(GLenum);
    using ReadPixels = void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    using PixelStore = void(APIENTRY*)(GLenum, GLint);
    auto readBuffer = reinterpret_cast<ReadBuffer>(SDL_GL_GetProcAddress("glReadBuffer"));
    auto readPixels = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
    auto pixelStore = reinterpret_cast<PixelStore>(SDL_GL_GetProcAddress("glPixelStorei"));
    SDL_GL_GetDrawableSize(window, &gShownW, &gShownH);
    gShown.assign(size_t(gShownW) * size_t(gShownH) * 4, 0xEE);
    readBuffer(GL_BACK);
    pixelStore(GL_PACK_ALIGNMENT, 1);
    readPixels(0, 0, gShownW, gShownH, GL_RGBA, GL_UNSIGNED_BYTE, gShown.data());
    SDL_GL_SwapWindow(window);
}

class RendererReadBack : public gfxtest::GLDeviceTest {
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        QGraphics::SetSwapFunction(CaptureAndSwap);
    }
    void TearDown() override
    {
        QGraphics::SetSwapFunction(nullptr);
        GLDeviceTest::TearDown();
    }
    std::string Pixel(int x, int y) const
    {
        const uint8_t* p = &gShown[(size_t(y) * size_t(gShownW) + size_t(x)) * 4];
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    }
};

TEST_F(RendererReadBack, ItemOnlyFrameShowsTheSandboxColour)
{
    // Bloom off: the cleared scene reaches the window unchanged.
    QGraphics::BloomEnable(false);
    Rendering::cDraskRenderer renderer(60.0f);
    renderer.Initialize();
    sMessage colour(MSG_ToolSandboxColour);
    colour.mArg1 = intptr_t(0xFF3366CCu);
    renderer.GetMessageQueue()->PostMessage(colour);
    Replay::sReplayPacket packet;
    packet.mValid = true;
    packet.mCameraView = CameraView(Vect2(0, 0), Vect2(1280, 720));
    // No level data for the packet: the item-only frame clears to the colour.
    ASSERT_EQ(renderer.Update(1.0f / 60.0f, &packet), 0);
    ASSERT_EQ(gShownW, int(kWidth));
    ASSERT_EQ(gShownH, int(kHeight));
    EXPECT_EQ(Pixel(int(kWidth) / 2, int(kHeight) / 2), "51,102,204");
    EXPECT_EQ(Pixel(2, 2), "51,102,204");

    // Without a packet the frame is cleared to transparent black.
    ASSERT_EQ(renderer.Update(1.0f / 60.0f, nullptr), 0);
    EXPECT_EQ(Pixel(int(kWidth) / 2, int(kHeight) / 2), "0,0,0");
}

}  // namespace

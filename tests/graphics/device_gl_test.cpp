// Window, context and frames on a real driver: these run under Xvfb with Mesa.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "display_fakes.h"
#include "gl_device_fixture.h"
#include "graphics/device.h"
#include "graphics/display_modes.h"
#include "graphics/frame.h"
#include "graphics/movie_frame.h"
#include "log_capture.h"
#include "support/display.h"

namespace {

using namespace QGraphics;

DisplayModeT M(uint32_t w, uint32_t h)
{
    return DisplayModeT{w, h, PixelFormat::Default};
}

// Device event handlers that note each event and the status while it runs.
class RecordingEvents {
public:
    void Create() { mTrace.push_back("create"); }
    void Destroy() { mTrace.push_back("destroy"); }
    void Lost() { mTrace.push_back("lost " + std::to_string(GetStatus())); }
    void Reset() { mTrace.push_back("reset " + std::to_string(GetStatus())); }
    void Register()
    {
        RegisterOnDeviceCreateHandler(MakeDelegate(this, &RecordingEvents::Create));
        RegisterOnDeviceDestroyHandler(MakeDelegate(this, &RecordingEvents::Destroy));
        RegisterOnDeviceLostHandler(MakeDelegate(this, &RecordingEvents::Lost));
        RegisterOnDeviceResetHandler(MakeDelegate(this, &RecordingEvents::Reset));
    }
    void Unregister()
    {
        UnRegisterOnDeviceCreateHandler(MakeDelegate(this, &RecordingEvents::Create));
        UnRegisterOnDeviceDestroyHandler(MakeDelegate(this, &RecordingEvents::Destroy));
        UnRegisterOnDeviceLostHandler(MakeDelegate(this, &RecordingEvents::Lost));
        UnRegisterOnDeviceResetHandler(MakeDelegate(this, &RecordingEvents::Reset));
    }
    std::vector<std::string> mTrace;
};

class DeviceGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DRASK_REQUIRE_DISPLAY();
        ResetDisplayState();
        ASSERT_TRUE(mVfs.Ok());
        mEvents.Register();
        ASSERT_TRUE(DoSDLInit());
    }
    void TearDown() override
    {
        DestroyDevice();
        mEvents.Unregister();
        SetMovieShaderSources(DefaultMovieShaderSources());
        SetDisplaySource(nullptr);
        SetSettingsStorage(nullptr);
        ResetDisplayState();
    }
    // A windowed device of the given window size and screen shape.
    bool Open(uint32_t w, uint32_t h, AspectRatio native)
    {
        m_WindowedMode = 1;
        m_ResolutionMode = M(w, h);
        m_NativeAspectRatio = native;
        return CreateDevice() == 0;
    }

    gfxtest::DataVfs mVfs;
    RecordingEvents mEvents;
};

TEST_F(DeviceGLTest, OpensWindowAndContextAndLoadsEveryEntryTheDriverOffers)
{
    ASSERT_TRUE(Open(640, 360, AspectRatio(16, 9)));
    EXPECT_TRUE(DoSDLInit());  // already up: nothing touched
    ASSERT_NE(GSDLWindow, nullptr);
    EXPECT_NE(MojoShaderContext, nullptr);
    EXPECT_GE(m_texUnitCount, 3);
    EXPECT_NE(m_TextureState, nullptr);
    EXPECT_NE(m_BackBufferFBO, 0u);
    EXPECT_EQ(GetStatus(), 0);
    EXPECT_EQ(mEvents.mTrace, (std::vector<std::string>{"create"}));

    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    ASSERT_NE(ext, nullptr);
    for (const GLExtensionGroup& g : kGLExtensionGroups) {
        if (g.mRequired) {
            EXPECT_TRUE(*g.mFlag) << g.mName;
        }
    }
    EXPECT_TRUE(have_GL_ARB_map_buffer_range);  // Mesa offers it
    EXPECT_FALSE(have_GL_APPLE_flush_buffer_range);
    // Every entry of every group the driver names is loaded; the older range
    // form is the only group that may be absent.
    int expected = kGLFunctionCount - (GLExtensionPresent(ext, "GL_APPLE_flush_buffer_range") ? 0 : 2);
    EXPECT_EQ(CountLoadedGLFunctions(), expected);
}

// The window's image as it is about to be shown, bottom row first, RGBA.
std::vector<uint8_t> gShown;
int gShownW = 0, gShownH = 0;

void CaptureShown(SDL_Window* window)
{
    using ReadBuffer = void(APIENTRY*)(GLenum);
    using ReadPixels = void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    auto readBuffer = reinterpret_cast<ReadBuffer>(SDL_GL_GetProcAddress("glReadBuffer"));
    auto readPixels = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
    SDL_GL_GetDrawableSize(window, &gShownW, &gShownH);
    gShown.assign(size_t(gShownW) * size_t(gShownH) * 4, 0xEE);
    readBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    readPixels(0, 0, gShownW, gShownH, GL_RGBA, GL_UNSIGNED_BYTE, gShown.data());
}

void DrawFrame(float r, float g, float b, FrameObserver observer = nullptr)
{
    BeginScene();
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    EndScene();
    PresentBackbuffer(observer);
}

TEST_F(DeviceGLTest, PresentLetterboxesTheFrameWithBlackBars)
{
    struct Case {
        uint32_t w, h;
        AspectRatio native;
        // The image in GL window coordinates: columns [x0, x1), rows [y0, y1).
        int x0, x1, y0, y1;
    } cases[] = {
        {640, 480, AspectRatio(4, 3), 0, 640, 60, 420},   // bars above and below
        {800, 300, AspectRatio(8, 3), 133, 666, 0, 300},  // bars left and right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ASSERT_TRUE(Open(c.w, c.h, c.native));
        EXPECT_EQ(GetBackbufferWidth(), uint32_t(c.x1 - c.x0));
        EXPECT_EQ(GetBackbufferHeight(), uint32_t(c.y1 - c.y0));
        for (int frame = 0; frame < 2; ++frame) {  // the bars stay black on later frames too
            uint8_t red = frame ? 0 : 255, blue = frame ? 255 : 0;
            DrawFrame(red / 255.0f, 0, blue / 255.0f, CaptureShown);
            const std::vector<uint8_t>& px = gShown;
            ASSERT_EQ(gShownW, int(c.w));
            ASSERT_EQ(gShownH, int(c.h));
            int wrong = 0;
            for (int y = 0; y < int(c.h); ++y) {
                for (int x = 0; x < int(c.w); ++x) {
                    const uint8_t* p = &px[(size_t(y) * c.w + size_t(x)) * 4];
                    bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                    uint8_t er = inside ? red : 0, eb = inside ? blue : 0;
                    if (p[0] != er || p[1] != 0 || p[2] != eb) ++wrong;
                }
            }
            auto at = [&](int x, int y) {
                const uint8_t* p = &px[(size_t(y) * c.w + size_t(x)) * 4];
                return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
            };
            EXPECT_EQ(wrong, 0) << "frame " << frame << " centre " << at(int(c.w) / 2, int(c.h) / 2) << " corner "
                                << at(1, 1);
        }
        DestroyDevice();
        ASSERT_TRUE(DoSDLInit());
    }
}

TEST_F(DeviceGLTest, FailedCreationLeavesNothingAndARetryBuildsTheWholeDevice)
{
    // A fragment stage that does not compile.
    SetMovieShaderSources(
        MovieShaderSources{DefaultMovieShaderSources().vertex, "#version 110\nvoid main() { oops }\n"});
    EXPECT_EQ(CreateDevice(), kCreateDeviceFailed);
    EXPECT_EQ(GSDLWindow, nullptr);
    EXPECT_EQ(MojoShaderContext, nullptr);
    EXPECT_EQ(m_TextureState, nullptr);
    EXPECT_EQ(m_BackBufferFBO, 0u);
    EXPECT_EQ(m_FBO, 0u);
    EXPECT_EQ(CountLoadedGLFunctions(), 0);
    EXPECT_TRUE(mEvents.mTrace.empty());  // nothing else created

    // The retry takes the full creation path, not the re-configuration of a
    // half-made window.
    SetMovieShaderSources(DefaultMovieShaderSources());
    mEvents.mTrace.clear();
    ASSERT_EQ(CreateDevice(), 0u);
    EXPECT_NE(GSDLWindow, nullptr);
    EXPECT_NE(MojoShaderContext, nullptr);
    EXPECT_NE(m_TextureState, nullptr);
    EXPECT_NE(m_BackBufferFBO, 0u);
    EXPECT_EQ(mEvents.mTrace, (std::vector<std::string>{"create"}));
}

TEST_F(DeviceGLTest, SetModeLosesResizesAndResetsTheDevice)
{
    ASSERT_TRUE(Open(640, 360, AspectRatio(16, 9)));
    mEvents.mTrace.clear();
    ASSERT_TRUE(SetMode(GetCurrentMonitorAdapter(), M(800, 600), AspectRatio(4, 3), false));
    EXPECT_EQ(mEvents.mTrace, (std::vector<std::string>{"lost 0", "reset 1"}));
    EXPECT_EQ(GetStatus(), 0);
    int w = 0, h = 0;
    SDL_GetWindowSize(GSDLWindow, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(GetWidth(), 800u);
    EXPECT_EQ(GetHeight(), 450u);
    EXPECT_EQ(m_PreviousWorkingWindowedDisplayMode, M(800, 600));
    EXPECT_FALSE(IsFullscreen());
    EXPECT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
    DrawFrame(0, 1, 0);  // the resized back buffer still presents
}

TEST_F(DeviceGLTest, StartUpReadsTheSettingsAndRefusesADisplayWithoutModes)
{
    gfxtest::FakeDisplay display;
    display.mDesktopW = 1280;
    display.mDesktopH = 720;
    gfxtest::MemoryStorage storage;
    SetDisplaySource(&display);
    SetSettingsStorage(&storage);
    {
        gfxtest::LogCapture log(db::CRSH_ID);
        EXPECT_FALSE(Initialize(nullptr));
        EXPECT_TRUE(log.Contains("No valid display modes"));
        EXPECT_EQ(GSDLWindow, nullptr);
    }

    display.mModes = {{1280, 720}};
    GraphicsSettingsRecord saved;
    saved.windowed = 1;
    saved.adapter = MonitorAdapter{0, kMonitorAdapterName};
    saved.mode = M(5000, 3000);  // more than the desktop: clamped
    saved.nativeRatio = AspectRatio(16, 9);
    saved.previousFullscreen = M(1280, 720);
    saved.previousWindowed = M(1280, 720);
    storage.FileWrite(kGraphicsSettingsFile, EncodeGraphicsSettings(saved));
    ASSERT_TRUE(Initialize(nullptr));
    EXPECT_FALSE(IsFullscreen());
    int w = 0, h = 0;
    SDL_GetWindowSize(GSDLWindow, &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    EXPECT_TRUE(Finalize());
    EXPECT_EQ(GSDLWindow, nullptr);
}

}  // namespace

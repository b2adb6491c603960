// The movie-player manager on the game's own graphics device (Xvfb with
// Mesa): the renderer binds to the device and follows its life cycle, the
// render configuration joins the loader's states in their place, and a
// masked movie drawn into the game's back buffer shows in the window exactly
// where its mask lets it.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <physfs.h>

#include <string>
#include <vector>

#include "graphics/device.h"
#include "graphics/display_modes.h"
#include "graphics/frame.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/renderer/render_config.h"
#include "platform/sound/sound_system.h"
#include "platform/sound_test_util.h"
#include "support/display.h"
#include "support/gl_readback.h"
#include "ui/gmv_host_fixture.h"
#include "ui/gmv_manager.h"

namespace {

class GMvManagerGL : public ::testing::Test {
protected:
    static constexpr uint32_t kW = 320, kH = 180;

    void SetUp() override
    {
        DRASK_REQUIRE_DISPLAY();
        ASSERT_TRUE(mFolder.Ok());
        // The device reads its shaders from the shipped boot data.
        const std::string boot = std::string(DRASK_FIXTURES_DIR) + "/../../data/bootstrap";
        ASSERT_NE(PHYSFS_mount(boot.c_str(), nullptr, 1), 0);
        mFolder.Write("ui/masked.gmv", gmvhost::MaskedSquareMovie(true));
        mFolder.Write("ui/unmasked.gmv", gmvhost::MaskedSquareMovie(true, false));
        QGraphics::ResetDisplayState();
        ASSERT_TRUE(QGraphics::DoSDLInit());
        QGraphics::m_WindowedMode = 1;
        QGraphics::m_ResolutionMode = QGraphics::DisplayModeT{kW, kH, PixelFormat::Default};
        QGraphics::m_NativeAspectRatio = QGraphics::AspectRatio(16, 9);
        ASSERT_EQ(QGraphics::CreateDevice(), 0u) << "no GL device";
        mDevice = true;
        ASSERT_TRUE(mManager.Initialize());
    }
    void TearDown() override
    {
        mManager.Finalize();
        if (mDevice) QGraphics::DestroyDevice();
        QGraphics::ResetDisplayState();
    }

    struct Probe {
        int x, y;  // from the top left
        int r, g, b;
    };
    // Draws the movie over black into the game's back buffer and presents
    // it; false when the movie did not load.
    bool DrawShown(const char* url)
    {
        GPtr<GMvMovieView> view = mManager.CreateMovie(url);
        auto* root = dynamic_cast<GMvMovieRoot*>(view.GetPtr());
        if (!root) return false;
        GViewport viewport;
        viewport.SurfaceWidth = viewport.ViewWidth = viewport.ClipWidth = int(kW);
        viewport.SurfaceHeight = viewport.ViewHeight = viewport.ClipHeight = int(kH);
        root->SetViewport(viewport);
        root->Advance(0.0f);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        root->Display();
        QGraphics::PresentBackbuffer(&gfxtest::CaptureShown);
        return true;
    }

    // The number of lit pixels of the drawn movie inside the rectangle (top
    // left, right and bottom excluded).
    int LitPixels(const char* url, int left, int top, int right, int bottom)
    {
        if (!DrawShown(url)) {
            ADD_FAILURE() << url << " did not load";
            return -1;
        }
        const gfxtest::ShownFrame& shown = gfxtest::Shown();
        int lit = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) lit += shown.At(x, int(kH) - 1 - y)[0] > 128;
        return lit;
    }

    // The window's pixels at each probe of the drawn movie.
    void DrawAndCheck(const char* url, std::initializer_list<Probe> probes)
    {
        ASSERT_TRUE(DrawShown(url)) << url << " did not load";
        const gfxtest::ShownFrame& shown = gfxtest::Shown();
        ASSERT_EQ(shown.width, int(kW));
        ASSERT_EQ(shown.height, int(kH));
        for (const Probe& p : probes) {
            const uint8_t* px = shown.At(p.x, int(kH) - 1 - p.y);
            SCOPED_TRACE(testing::Message() << url << " at " << p.x << "," << p.y << ": " << int(px[0]) << " "
                                            << int(px[1]) << " " << int(px[2]));
            EXPECT_NEAR(px[0], p.r, 2);
            EXPECT_NEAR(px[1], p.g, 2);
            EXPECT_NEAR(px[2], p.b, 2);
        }
    }

    gmvhost::MountedFolder mFolder;
    bool mDevice = false;
    cGMVManager mManager;
};

TEST_F(GMvManagerGL, TheRendererIsBoundAndConfiguredInItsPlace)
{
    GMvRenderConfig* config = mManager.GetRenderConfig();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->RenderFlags,
              unsigned(GMvRenderConfig::RF_StrokeNormal | GMvRenderConfig::RF_EdgeAA | GMvRenderConfig::RF_NoViewCull));
    EXPECT_EQ(config->GetRenderer(), mManager.GetRenderer());
    EXPECT_NE(config->RendererCapBits, 0u);
    EXPECT_EQ(mManager.GetRenderer()->CheckDisplayStatus(), GRendererOGL::DisplayStatus_Ok);
    GPtr<GMvState> onLoader = GPtr<GMvState>::Adopt(mManager.GetLoader()->GetStateAddRef(GMvState_RenderConfig));
    EXPECT_EQ(onLoader.GetPtr(), config);
    onLoader = nullptr;

    gmvhost::RecordingBag bag;
    mManager.ConfigureLoader(bag);
    const std::vector<unsigned> order = {33, 10, 1, 26, 20, 21, 19, 3, 4};
    EXPECT_EQ(bag.Types, order);

    // With the game's sound running as well, every state in its place.
    soundtest::FakeOutputScope output;
    snd::System* system = nullptr;
    ASSERT_EQ(snd::System::Create(&system), snd::OK);
    ASSERT_EQ(system->Init(8), snd::OK);
    mManager.Finalize();
    mManager.SetSoundSystem(system);
    ASSERT_TRUE(mManager.Initialize());
    gmvhost::RecordingBag full;
    mManager.ConfigureLoader(full);
    const std::vector<unsigned> fullOrder = {33, 10, 1, 26, 20, 21, 19, 3, 34, 4};
    EXPECT_EQ(full.Types, fullOrder);
    mManager.Finalize();
    mManager.SetSoundSystem(nullptr);
    system->Release();
}

// The window's context itself has the bits the renderer's masks and blending
// need, not only the back buffer the game draws into.
TEST_F(GMvManagerGL, TheGamesContextHasStencilAndAlphaBits)
{
    ASSERT_NE(GSDLWindow, nullptr);
    ASSERT_NE(SDL_GL_GetCurrentContext(), nullptr);
    int stencil = -1, alpha = -1;
    ASSERT_EQ(SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil), 0) << SDL_GetError();
    ASSERT_EQ(SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &alpha), 0) << SDL_GetError();
    EXPECT_GE(stencil, 8);
    EXPECT_GE(alpha, 8);
}

TEST_F(GMvManagerGL, AMaskedMovieShowsOnlyWhereItsMaskCovers)
{
    // Unmasked, the red square covers (0, 0) to (100, 100).
    DrawAndCheck("ui/unmasked.gmv", {{25, 25, 255, 0, 0}, {75, 75, 255, 0, 0}, {120, 120, 0, 0, 0},
                                     {300, 20, 0, 0, 0}});
    // The mask, a square from (50, 50) to (100, 100), leaves only that quarter.
    DrawAndCheck("ui/masked.gmv", {{25, 25, 0, 0, 0}, {75, 25, 0, 0, 0}, {25, 75, 0, 0, 0}, {60, 60, 255, 0, 0},
                                   {95, 95, 255, 0, 0}, {120, 120, 0, 0, 0}});
}

// Text in the authored movies' font name is drawn with the UI face: white
// ink inside the field, nothing outside it. A name the map does not know
// draws in the installed face the system matches for it, not in the
// missing-glyph boxes of the empty font.
TEST_F(GMvManagerGL, TheUIFontNameDrawsWithTheUIFace)
{
    mFolder.Write("ui/uifont.gmv", gmvhost::DeviceFontTextMovie("UIFont"));
    mFolder.Write("ui/nofont.gmv", gmvhost::DeviceFontTextMovie("NoSuchFaceAnywhere"));
    const int inside = LitPixels("ui/uifont.gmv", 10, 10, 310, 110);
    const int outside = LitPixels("ui/uifont.gmv", 0, 120, 320, 180);
    const int unknown = LitPixels("ui/nofont.gmv", 10, 10, 310, 110);
    // Four capitals 60 pixels high leave a few thousand lit pixels; the
    // missing-glyph boxes of the empty font only their thin outlines.
    EXPECT_GT(inside, 1500);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(unknown, 1500);
}

TEST_F(GMvManagerGL, TheRendererFollowsTheDevicesLifeCycle)
{
    GRendererOGL* renderer = mManager.GetRenderer();
    QGraphics::OnDeviceLost();
    EXPECT_EQ(renderer->CheckDisplayStatus(), GRendererOGL::DisplayStatus_NoModeSet);
    QGraphics::OnResetDevice();
    EXPECT_EQ(renderer->CheckDisplayStatus(), GRendererOGL::DisplayStatus_Ok);
    DrawAndCheck("ui/masked.gmv", {{25, 25, 0, 0, 0}, {75, 75, 255, 0, 0}});

    // Once stopped the manager hears nothing more from the device.
    mManager.Finalize();
    QGraphics::OnDeviceLost();
    QGraphics::OnResetDevice();
    EXPECT_FALSE(mManager.IsInitialized());
}

}  // namespace

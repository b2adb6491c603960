// The in-game screen draws the shipped HUD movie on the game's own graphics
// device (Xvfb with Mesa): the first player's health bar is as long as the
// game's health says, and nothing is drawn while the HUD is hidden.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <physfs.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/device.h"
#include "graphics/display_modes.h"
#include "graphics/frame.h"
#include "hud_test_simulation.h"
#include "support/display.h"
#include "support/gl_readback.h"
#include "ui/game_screen.h"
#include "ui/gmv_host_fixture.h"
#include "ui/gmv_manager.h"
#include "ui/hud_manager.h"
#include "ui/screen_manager.h"

namespace {

class GameScreenGL : public ::testing::Test {
protected:
    // Half the HUD movie's 1280 x 720 stage.
    static constexpr int kW = 640, kH = 360;

    void SetUp() override
    {
        DRASK_REQUIRE_DISPLAY();
        ASSERT_TRUE(mFolder.Ok());
        const std::string boot = std::string(DRASK_FIXTURES_DIR) + "/../../data/bootstrap";
        ASSERT_NE(PHYSFS_mount(boot.c_str(), nullptr, 1), 0);
        mFolder.Write("ui/hud.gmv", hudtest::HudMovieBytes());
        QGraphics::ResetDisplayState();
        ASSERT_TRUE(QGraphics::DoSDLInit());
        QGraphics::m_WindowedMode = 1;
        QGraphics::m_ResolutionMode = QGraphics::DisplayModeT{uint32_t(kW), uint32_t(kH), PixelFormat::Default};
        QGraphics::m_NativeAspectRatio = QGraphics::AspectRatio(16, 9);
        ASSERT_EQ(QGraphics::CreateDevice(), 0u) << "no GL device";
        mDevice = true;
        ASSERT_TRUE(mManager.Initialize());
        mScreens.SetMovieFactory(&mManager);
        UI::cScreenManager::s_instance = &mScreens;
        mHud = std::make_unique<HUDManager>(&mSim);
    }
    void TearDown() override
    {
        mScreen.reset();
        mHud.reset();
        UI::cScreenManager::s_instance = nullptr;
        mManager.Finalize();
        if (mDevice) QGraphics::DestroyDevice();
        QGraphics::ResetDisplayState();
    }

    // Draws the screen over black and presents it; then the bar's red pixels
    // in the columns [left, right) of the bar's rows (window pixels).
    int BarRed(int left, int right)
    {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        mScreen->Render(kW, kH);
        QGraphics::PresentBackbuffer(&gfxtest::CaptureShown);
        const gfxtest::ShownFrame& shown = gfxtest::Shown();
        EXPECT_EQ(shown.width, kW);
        int red = 0;
        for (int y = kBarTop + 1; y < kBarBottom - 1; ++y)
            for (int x = left; x < right; ++x) {
                const uint8_t* p = shown.At(x, kH - 1 - y);
                red += p[0] > 180 && p[1] < 70 && p[2] < 70 ? 1 : 0;
            }
        return red;
    }

    // The first panel's bar on the stage: (20 + 8, 20 + 40), 284 x 20; halved.
    static constexpr int kBarLeft = 14, kBarWidth = 142, kBarTop = 30, kBarBottom = 40;

    gmvhost::MountedFolder mFolder;
    bool mDevice = false;
    cGMVManager mManager;
    UI::cScreenManager mScreens;
    hudtest::OnePlayerSimulation mSim;
    std::unique_ptr<HUDManager> mHud;
    std::unique_ptr<cDraskGameScreen> mScreen;
};

TEST_F(GameScreenGL, TheHealthBarFollowsTheGameAndHidesWithTheHud)
{
    mScreen = std::make_unique<cDraskGameScreen>([](const sMessage&) {});
    mScreen->SetHUDSource([this] { return mHud.get(); });
    mScreen->Show();
    ASSERT_NE(mScreen->GetMovie(), nullptr);

    const struct {
        const char* what;
        std::function<void()> act;
        float health;  // of 100
        bool shown;
    } steps[] = {
        {"full health", [] {}, 100.0f, true},
        {"half health", [] {}, 50.0f, true},
        {"toggled off", [&] { mScreen->HandleAppMessage(sMessage(MSG_ToggleHUD)); }, 50.0f, false},
        {"hit while hidden", [] {}, 25.0f, false},
        {"toggled on", [&] { mScreen->HandleAppMessage(sMessage(MSG_ToggleHUD)); }, 25.0f, true},
        {"hidden by a cinematic", [&] { mScreen->HideHUD(true); }, 80.0f, false},
        {"restart", [&] { mScreen->HandleAppMessage(sMessage(MSG_RestartGame)); }, 80.0f, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        mSim.mCombat->mHealth = s.health;
        mHud->UpdateHUD(Sim::cSimulation::kSimPeriod);
        mScreen->Update(1.0f / 30);
        // Two pixels of slack at each end of the red run.
        const int end = kBarLeft + int(kBarWidth * s.health / 100.0f);
        const int filled = BarRed(kBarLeft + 2, end - 2);
        const int rows = kBarBottom - kBarTop - 2;
        if (s.shown)
            EXPECT_EQ(filled, (end - 2 - kBarLeft - 2) * rows);
        else
            EXPECT_EQ(filled, 0);
        EXPECT_EQ(BarRed(end + 2, kW), 0) << "red beyond the health";
    }
}

}  // namespace

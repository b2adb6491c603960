#pragma once

// A complete windowed device on the real driver (Xvfb with Mesa). Without a
// display the test fails: these tests must never pass by not running.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "graphics/device.h"
#include "graphics/display_modes.h"

namespace gfxtest {
void PinLoadedLibraries();

class GLDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(SDL_getenv("DISPLAY"), nullptr) << "needs a display: run under xvfb-run";
        QGraphics::ResetDisplayState();
        ASSERT_TRUE(QGraphics::DoSDLInit());
        QGraphics::m_WindowedMode = 1;
        QGraphics::m_ResolutionMode = QGraphics::DisplayModeT{kWidth, kHeight, PixelFormat::Default};
        QGraphics::m_NativeAspectRatio = QGraphics::AspectRatio(16, 9);
        ASSERT_EQ(QGraphics::CreateDevice(), 0u) << "no GL device";
        PinLoadedLibraries();
    }
    void TearDown() override
    {
        QGraphics::DestroyDevice();
        QGraphics::ResetDisplayState();
    }
    template <class F>
    static F Proc(const char* name)
    {
        return reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    }

    static constexpr uint32_t kWidth = 320;
    static constexpr uint32_t kHeight = 180;
};

}  // namespace gfxtest

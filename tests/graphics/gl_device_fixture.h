#pragma once

// A complete windowed device on the real driver (Xvfb with Mesa). Without a
// display the test fails: these tests must never pass by not running.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <physfs.h>

#include <string>

#include "graphics/device.h"
#include "graphics/display_modes.h"

namespace gfxtest {

// The shipped boot data mounted at the root of a fresh virtual file system,
// as the program mounts it before the device comes up.
class DataVfs {
public:
    DataVfs()
    {
        mOk = PHYSFS_init(nullptr) != 0 &&
              PHYSFS_mount((std::string(DRASK_FIXTURES_DIR) + "/../../data/bootstrap").c_str(), nullptr, 1) != 0;
    }
    ~DataVfs() { PHYSFS_deinit(); }
    DataVfs(const DataVfs&) = delete;
    DataVfs& operator=(const DataVfs&) = delete;
    bool Ok() const { return mOk; }

private:
    bool mOk = false;
};

class GLDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(SDL_getenv("DISPLAY"), nullptr) << "needs a display: run under xvfb-run";
        ASSERT_TRUE(mVfs.Ok());
        QGraphics::ResetDisplayState();
        ASSERT_TRUE(QGraphics::DoSDLInit());
        QGraphics::m_WindowedMode = 1;
        QGraphics::m_ResolutionMode = QGraphics::DisplayModeT{kWidth, kHeight, PixelFormat::Default};
        QGraphics::m_NativeAspectRatio = QGraphics::AspectRatio(16, 9);
        ASSERT_EQ(QGraphics::CreateDevice(), 0u) << "no GL device";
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

    DataVfs mVfs;
    static constexpr uint32_t kWidth = 320;
    static constexpr uint32_t kHeight = 180;
};

}  // namespace gfxtest

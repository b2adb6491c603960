// The effect sandbox drawn by the game's renderer on the real driver (Xvfb
// with Mesa): the shipped sample effect, installed as the sandbox's effect the
// way the tool link installs it, spawned with Space and read back from the
// window. Without a display the test fails.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <physfs.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/devtools/sandbox_thread.h"
#include "foundation/binary_stream.h"
#include "foundation/jobs.h"
#include "foundation/threads.h"
#include "fx/fx_manager.h"
#include "fx/fx_texture_banks.h"
#include "graphics/device.h"
#include "graphics/display_modes.h"
#include "graphics/effect_helpers.h"
#include "graphics/frame.h"
#include "graphics/texture_manager.h"
#include "render/renderer.h"
#include "support/capturing_graphics.h"

namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
// The background the tool link would choose: opaque 0x203040.
constexpr uint32_t kBackground = 0xFF203040u;

class SandboxReadBack : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display: run under xvfb-run";
        ASSERT_NE(PHYSFS_init(nullptr), 0);
        mVfs = true;
        const std::string data = std::string(DRASK_FIXTURES_DIR) + "/../../data";
        ASSERT_NE(PHYSFS_mount((data + "/bootstrap").c_str(), nullptr, 1), 0);
        ASSERT_NE(PHYSFS_mount(data.c_str(), nullptr, 1), 0);
        QGraphics::ResetDisplayState();
        ASSERT_TRUE(QGraphics::DoSDLInit());
        QGraphics::m_WindowedMode = 1;
        QGraphics::m_ResolutionMode = QGraphics::DisplayModeT{kWidth, kHeight, PixelFormat::Default};
        QGraphics::m_NativeAspectRatio = QGraphics::AspectRatio(16, 9);
        ASSERT_EQ(QGraphics::CreateDevice(), 0u) << "no GL device";
        mDevice = true;
        QGraphics::BloomEnable(false);
        ASSERT_TRUE(ThreadManager::Initialize());
        mThreads = true;
        mTextures = std::make_unique<Rendering::TextureManager>();
        Rendering::TextureManager::s_instance = mTextures.get();
        mTextures->LoadTextureDefs("textures/globals.xml", nullptr, eAllocationType(6), false, true);
        mEffects = std::make_unique<FX::FXManager>(&FX::GetGameTextureBanks());
        FX::FXManager::s_instance = mEffects.get();
    }
    void TearDown() override
    {
        FX::FXManager::s_instance = nullptr;
        mEffects.reset();
        Rendering::TextureManager::s_instance = nullptr;
        mTextures.reset();
        if (mThreads) ThreadManager::Finalize();
        if (mDevice) QGraphics::DestroyDevice();
        QGraphics::ResetDisplayState();
        if (mVfs) PHYSFS_deinit();
    }

    // The effect file's bytes installed under the sandbox's id, as a tool sends them.
    void InstallSampleEffect()
    {
        PHYSFS_File* file = PHYSFS_openRead("fx/sparkle.fx");
        ASSERT_NE(file, nullptr);
        std::vector<char> bytes(size_t(PHYSFS_fileLength(file)));
        ASSERT_EQ(PHYSFS_readBytes(file, bytes.data(), bytes.size()), PHYSFS_sint64(bytes.size()));
        PHYSFS_close(file);
        BinaryReaderChecked in(bytes);
        std::unique_ptr<FX::FXObjectData> data = FX::FXObjectData::Load(in, false, &FX::GetGameTextureBanks());
        ASSERT_NE(data, nullptr);
        mEffects->AddFX(SandboxThread::kSandboxFXID, std::move(data));
        for (int i = 0; i < 10000 && mTextures->GetPendingCount() != 0; ++i) {
            ThreadManager::i()->ProcessJobs(0.002, THREAD_TYPE_MAIN);
            mTextures->Update();
            cThread::Sleep(1);
        }
        ASSERT_EQ(mTextures->GetPendingCount(), 0u);
    }
    static std::vector<int> Pixel(int x, int y)
    {
        const uint8_t* p = gfxtest::Shown().At(x, y);
        return {p[0], p[1], p[2]};
    }
    static bool Near(const std::vector<int>& got, const std::vector<int>& want)
    {
        for (size_t i = 0; i < 3; ++i)
            if (std::abs(got[i] - want[i]) > 3) return false;
        return true;
    }

    bool mVfs = false;
    bool mDevice = false;
    bool mThreads = false;
    std::unique_ptr<Rendering::TextureManager> mTextures;
    std::unique_ptr<FX::FXManager> mEffects;
};

TEST_F(SandboxReadBack, TheRendererDrawsTheSandboxPacketWithTheEffectsColour)
{
    if (HasFatalFailure()) return;
    InstallSampleEffect();
    if (HasFatalFailure()) return;

    Rendering::cDraskRenderer renderer(60.0f, gfxtest::CapturingGraphics());
    renderer.Initialize();
    // As switching the sandbox on does.
    renderer.SetDebugRendering(true);
    sMessage colour(MSG_ToolSandboxColour);
    colour.mArg1 = intptr_t(kBackground);
    renderer.GetMessageQueue()->PostMessage(colour);

    SandboxThread sandbox;
    sMessage space(MSG_InputEvent);
    space.mInputEvent = InputEvent(IE_KeyUp);
    space.mInputEvent.code = ' ';
    sandbox.PostMessage(space);
    Replay::sDraskReplayPacket packet;
    // Half a second in: the core at the centre, the spark a quarter of the way round.
    for (int step = 0; step < 30; ++step) sandbox.Update(1.0f / 60.0f, &packet);
    ASSERT_EQ(packet.mRenderables.size(), 1u);
    ASSERT_EQ(packet.mCameraView.m_position, Vect2(0.0f, 0.0f));
    ASSERT_EQ(packet.mCameraView.m_size, Vect2(1280.0f, 720.0f));

    for (int frame = 0; frame < 2; ++frame)  // the first draw resolves the texture
        ASSERT_EQ(renderer.Update(1.0f / 60.0f, &packet), 0);
    ASSERT_EQ(gfxtest::Shown().width, int(kWidth));
    ASSERT_EQ(gfxtest::Shown().height, int(kHeight));

    // The window shows the 1280 x 720 view at a quarter of its size. The core,
    // 200 square at the centre, covers x 135..185 and y 65..115 (from the bottom).
    const std::vector<int> core = {255, 128, 0};
    const std::vector<int> background = {0x20, 0x30, 0x40};
    const struct {
        int x, y;
        const std::vector<int>& colour;
    } probes[] = {
        {150, 80, core},      {170, 100, core},       {140, 70, core},       {180, 110, core},
        {10, 10, background}, {300, 170, background}, {100, 90, background}, {220, 90, background},
    };
    for (const auto& p : probes) {
        const std::vector<int> got = Pixel(p.x, p.y);
        EXPECT_TRUE(Near(got, p.colour)) << p.x << "," << p.y << " is " << got[0] << "," << got[1] << "," << got[2];
    }
}

}  // namespace

// The sample effect the game ships (built by make_fx from its description),
// loaded and spawned by the FX manager and drawn on the real driver (Xvfb
// with Mesa), read back from the window.

#include <gtest/gtest.h>

#include <physfs.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hash.h"
#include "foundation/jobs.h"
#include "foundation/threads.h"
#include "fx/fx_manager.h"
#include "fx/fx_texture_banks.h"
#include "fx/render_batch.h"
#include "graphics/draw_state.h"
#include "graphics/effect_helpers.h"
#include "graphics/frame.h"
#include "graphics/gl_device_fixture.h"
#include "graphics/matrices.h"
#include "graphics/texture_manager.h"
#include "support/gl_readback.h"

namespace {

class SampleEffectReadBack : public gfxtest::GLDeviceTest {
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        // The shipped sample content (effects, texture images) beside the boot data.
        ASSERT_NE(PHYSFS_mount((std::string(DRASK_FIXTURES_DIR) + "/../../data").c_str(), nullptr, 1), 0);
        ASSERT_TRUE(ThreadManager::Initialize());
        mManager = std::make_unique<Rendering::TextureManager>();
        Rendering::TextureManager::s_instance = mManager.get();
    }
    void TearDown() override
    {
        ThreadManager::Finalize();
        Rendering::TextureManager::s_instance = nullptr;
        mManager.reset();
        GLDeviceTest::TearDown();
    }
    bool Pump(const std::function<bool()>& done)
    {
        for (int i = 0; i < 10000; ++i) {
            ThreadManager::i()->ProcessJobs(0.002, THREAD_TYPE_MAIN);
            mManager->Update();
            if (done()) return true;
            cThread::Sleep(1);
        }
        return false;
    }
    // r, g, b of the shown pixel; y counts from the bottom row.
    std::vector<int> Pixel(int x, int y) const
    {
        const uint8_t* p = gfxtest::Shown().At(x, y);
        return {p[0], p[1], p[2]};
    }

    std::unique_ptr<Rendering::TextureManager> mManager;
};

bool FxEffectGlNear(const std::vector<int>& got, const std::vector<int>& want)
{
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > 2) return false;
    return true;
}

TEST_F(SampleEffectReadBack, TheShippedSampleDrawsItsCoreAndItsCirclingSpark)
{
    FX::FXManager effects(&FX::GetGameTextureBanks());
    FX::FXManager::s_instance = &effects;
    const uint32_t id = effects.LoadFX("FX/sparkle.fx", false);
    ASSERT_EQ(id, Util::HashI("sparkle"));
    // Named after its file: the id and the data's name hash agree.
    ASSERT_EQ(effects.GetObjectDataPtr(id)->GetNameHash(), id);
    ASSERT_TRUE(Pump([this] { return mManager->GetPendingCount() == 0; }));

    // At the centre of the 1280 x 720 virtual screen, half a second in.
    FX::FXSpawnParams spawn;
    spawn.m_xform(0, 3) = 640.0f;
    spawn.m_xform(1, 3) = 360.0f;
    FX::FXObject fx = effects.SpawnFX(id, spawn);
    fx.m_deltaTime = 0.5f;
    ASSERT_TRUE(fx.IsAlive());
    FX::RenderBatch batch(16);

    QGraphics::BloomEnable(false);
    for (int frame = 0; frame < 2; ++frame) {  // the first draw resolves the texture
        QGraphics::BeginScene();
        QGraphics::SetProjectionMatrix(-640.0f, 360.0f, 640.0f, -360.0f, 1, 0);
        Mat4 screen;
        screen(0, 3) = -640.0f;
        screen(1, 3) = -360.0f;
        screen(2, 3) = -1.0f;
        QGraphics::SetMatrix(QGraphics::World, Mat4());
        QGraphics::SetMatrix(QGraphics::View, screen);
        QGraphics::ClearColour(0, 0, 0, 1);
        QGraphics::SetViewport(Vect2(0, 0), Vect2(1, 1), 0, 1);
        QGraphics::SetDepthTest(false, QGraphics::Always);
        fx.Render(batch, Vect3(), 1.0f, Vect2(0, 0), Vect2(1280, 720));
        batch.Resolve();
        QGraphics::Submit_Batch();
        QGraphics::EndScene();
        QGraphics::PresentBackbuffer(gfxtest::CaptureShown);
    }
    ASSERT_EQ(gfxtest::Shown().width, int(kWidth));
    ASSERT_EQ(gfxtest::Shown().height, int(kHeight));
    // The window shows the screen at a quarter of its size. The core, 200
    // square at the centre: x 135..185, y 65..115. The spark, 80 square, a
    // quarter of the way round its 300-unit circle: straight above the core at
    // (640, 660), so x 150..170, y 155..175.
    const std::vector<int> core = {255, 128, 0};
    const std::vector<int> spark = {0, 64, 255};
    const std::vector<int> black = {0, 0, 0};
    const struct {
        int x, y;
        const std::vector<int>& colour;
    } probes[] = {
        {160, 90, core},   {137, 67, core},   {183, 113, core},  {160, 165, spark}, {152, 157, spark},
        {168, 173, spark}, {160, 135, black}, {132, 90, black},  {188, 90, black},  {160, 152, black},
        {160, 178, black}, {5, 5, black},     {315, 175, black},
    };
    for (const auto& p : probes)
        EXPECT_TRUE(FxEffectGlNear(Pixel(p.x, p.y), p.colour))
            << p.x << "," << p.y << " is " << Pixel(p.x, p.y)[0] << "," << Pixel(p.x, p.y)[1] << ","
            << Pixel(p.x, p.y)[2];

    // Its two seconds over, the effect ends.
    fx.m_deltaTime = 2.5f;
    EXPECT_FALSE(fx.IsAlive());
    effects.UnloadFX(id);
    EXPECT_EQ(effects.GetEntryCount(), 0u);
    FX::FXManager::s_instance = nullptr;
}

}  // namespace

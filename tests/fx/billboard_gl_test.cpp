// A billboard on the real driver (Xvfb with Mesa): textured from the image the
// texture tool writes for the "globals" bank, drawn through the FX render
// batch and read back from the window.

#include <gtest/gtest.h>

#include <physfs.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/jobs.h"
#include "foundation/threads.h"
#include "fx/fx_object_data.h"
#include "fx/fx_params.h"
#include "fx/fx_shape_nodes.h"
#include "graphics/draw_state.h"
#include "graphics/effect_helpers.h"
#include "graphics/frame.h"
#include "graphics/gl_device_fixture.h"
#include "graphics/matrices.h"
#include "graphics/texture_manager.h"
#include "support/gl_readback.h"
#include "tools/content/drfx_writer.h"

namespace {

// The effect's own bank, as an effect file carries it, cutting the tool's
// all-white globals image.
const char kBankXml[] =
    "<?xml version=\"1.0\" ?><TextureInfo>"
    "<Image filename=\"textures/globals.dds\" alias=\"fxglobals\" w=\"32\" h=\"32\" />"
    "<Bank name=\"sparks-textures\">"
    "<Texture name=\"glow\" file=\"fxglobals\" x=\"0\" y=\"0\" w=\"32\" h=\"32\" HDRadd=\"0\" HDRmult=\"1\" />"
    "</Bank></TextureInfo>";

class BillboardReadBack : public gfxtest::GLDeviceTest {
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        // The sample content the texture tool writes, beside the boot data.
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

bool Near(const std::vector<int>& got, const std::vector<int>& want)
{
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > 2) return false;
    return true;
}

TEST_F(BillboardReadBack, TheBillboardShowsItsColourInsideItsRectangleOnly)
{
    unsigned bank = 0;
    mManager->LoadTextureDefs("sparks", kBankXml, unsigned(sizeof kBankXml - 1), &bank, eAllocationType(1), false,
                              false);
    ASSERT_TRUE(Pump([this] { return mManager->GetPendingCount() == 0; }));

    FX::FXObjectData data("sparks");
    drfx::RenderHeader header;
    header.colour = drfx::VectorProperty::Constant(Vect3(0.2f, 0.6f, 1.0f));
    header.textures = {drfx::Texture::Static("glow")};
    drfx::Billboard shape;
    shape.width = drfx::FloatProperty::Constant(400.0f);
    shape.height = drfx::FloatProperty::Constant(200.0f);
    drfx::Writer w;
    w.BillboardNode(header, shape, drfx::Trailer{2, 0, 1});
    const drfx::Bytes bytes = w.Take();
    BinaryReaderChecked in(bytes);
    in.ReadBytes(4);
    FX::FXBillboardNode node;
    ASSERT_TRUE(node.LoadNode(data, in, 3, false));

    // The effect stands at the centre of the 1280 x 720 virtual screen.
    FX::FXSpawnParams spawn;
    spawn.m_xform(0, 3) = 640.0f;
    spawn.m_xform(1, 3) = 360.0f;
    FX::FXDynamicParams dynamic;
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
        FX::RenderContext ctx(batch, spawn, dynamic, Vect3(), 1.0f, false);
        node.RenderNode(ctx, 0.5f);
        batch.Resolve();
        QGraphics::Submit_Batch();
        QGraphics::EndScene();
        QGraphics::PresentBackbuffer(gfxtest::CaptureShown);
    }
    ASSERT_EQ(gfxtest::Shown().width, int(kWidth));
    ASSERT_EQ(gfxtest::Shown().height, int(kHeight));
    // 400 x 200 at the centre, a quarter of the size in the 320 x 180 window:
    // x 110..210, y 65..115.
    const std::vector<int> colour = {51, 153, 255};
    for (auto [x, y] : {std::pair{160, 90}, std::pair{112, 67}, std::pair{208, 113}})
        EXPECT_TRUE(Near(Pixel(x, y), colour))
            << x << "," << y << " is " << Pixel(x, y)[0] << "," << Pixel(x, y)[1] << "," << Pixel(x, y)[2];
    for (auto [x, y] : {std::pair{5, 5}, std::pair{108, 90}, std::pair{212, 90}, std::pair{160, 63},
                        std::pair{160, 117}, std::pair{315, 175}})
        EXPECT_TRUE(Near(Pixel(x, y), {0, 0, 0}))
            << x << "," << y << " is " << Pixel(x, y)[0] << "," << Pixel(x, y)[1] << "," << Pixel(x, y)[2];
}

}  // namespace

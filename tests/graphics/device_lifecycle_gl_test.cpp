// The complete device on the real driver: the shipped standard effects, the
// default texture, a textured quad through the batch, and the device events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/hash.h"
#include "gl_device_fixture.h"
#include "graphics/device.h"
#include "graphics/device_texture.h"
#include "graphics/display_modes.h"
#include "graphics/draw_state.h"
#include "graphics/effect.h"
#include "graphics/effect_helpers.h"
#include "graphics/frame.h"
#include "graphics/matrices.h"
#include "graphics/primitives.h"
#include "graphics/pvw_effect.h"
#include "graphics/standard_effects.h"
#include "graphics/texture_manager.h"

namespace {

using namespace QGraphics;

using DeviceLifecycleGlReadPixels = void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);

class DeviceLifecycle : public gfxtest::GLDeviceTest {};

TEST_F(DeviceLifecycle, CreateLoadsTheStandardEffectsWithEveryHandle)
{
    for (int i = 0; i < kStandardEffectCount; ++i) {
        QGHelper::PVWEffect* fx = StandardEffectSlot(i);
        ASSERT_NE(fx, nullptr) << kStandardEffectFiles[i];
        EXPECT_EQ(fx->GetKey(), Util::HashI(kStandardEffectFiles[i]));
        ASSERT_NE(fx->GetEffect(), nullptr) << kStandardEffectFiles[i];
        EXPECT_GT(fx->GetEffect()->GetFileSize(), 0u) << kStandardEffectFiles[i];
        EXPECT_NE(fx->GetPVWHandle(), 0u) << kStandardEffectFiles[i];
        // Two one-pass techniques each; the default effect adds three level-tile
        // techniques of two passes and the one-pass particles' technique.
        const bool tiles = std::string(kStandardEffectFiles[i]).find("default.fxc") != std::string::npos;
        ASSERT_EQ(fx->GetEffect()->GetPassPrograms().size(), tiles ? 9u : 2u) << kStandardEffectFiles[i];
        for (const auto& p : fx->GetEffect()->GetPassPrograms()) EXPECT_NE(p.program, nullptr);
    }
    const uint32_t* tables[] = {mBloomSettingsHandle, mDefaultHSLMaskSettingsHandle, mActorHSLMaskSettingsHandle,
                                hDE_TileDepth,         hDE_RGBTransform,            hAE_TintInfo,
                                hAE_ShadingUVmadd,     hAE_ShadingUVclamp,          hAE_ShadingMult,
                                hAE_RGBTransform,      hAE_StencilValue,            hFE_Center,
                                hFE_BlurAmount,        hFE_BlurVectorLerpMultiplier};
    for (size_t t = 0; t < std::size(tables); ++t)
        for (int v = 0; v < 4; ++v) EXPECT_NE(tables[t][v], 0u) << "table " << t << " variant " << v;

    ASSERT_NE(m_pDefaultTexture, nullptr);
    EXPECT_NE(m_pDefaultTexture->GetGLName(), 0u);
    EXPECT_EQ(m_pDefaultTexture->GetWidth(), 64u);
    ASSERT_NE(m_pRTDiffuse, nullptr);
    EXPECT_EQ(m_pRTDiffuse->GetWidth(), kWidth);
    EXPECT_NE(m_pNoiseTexture, nullptr);
    EXPECT_NE(m_BatchPCUAdv.buffer, 0u);
    EXPECT_NE(GetVertexDescriptionManager(), nullptr);
    EXPECT_EQ(QGHelper::VertexDescriptions::mPosUV, 31);
}

TEST_F(DeviceLifecycle, VariantsFollowTheRenderTargetFlags)
{
    m_BloomRenderTargetEnabled = false;
    m_DepthRenderTargetEnabled = true;
    ASSERT_NE(GetPVWEffect(EffectActor), nullptr);
    EXPECT_EQ(GetPVWEffect(EffectActor)->GetKey(), Util::HashI("shaders/DEPTH/Actors.fxc"));
    EXPECT_EQ(GetEffect(EffectActor), GetPVWEffect(EffectActor)->GetEffect());
    EXPECT_EQ(GetEffect(EffectType(4)), nullptr);
    EXPECT_EQ(GetPVWEffect(EffectType(4)), nullptr);
    m_BloomRenderTargetEnabled = true;
    m_DepthRenderTargetEnabled = false;
    EXPECT_EQ(GetPVWEffect(EffectDefault)->GetKey(), Util::HashI("shaders/BLOOM/default.fxc"));
    ResetEffectHelpers();
}

// Binds the device's default texture for every sub-texture.
class DefaultTextures : public Rendering::TextureManager {
public:
    std::shared_ptr<JobInterface> LoadTextureDefs(const char*, unsigned*, eAllocationType, bool, bool) override
    {
        return nullptr;
    }
    bool ApplyTexture(unsigned, unsigned) override
    {
        SetDefaultTexture();
        return true;
    }
};

TEST_F(DeviceLifecycle, ATexturedQuadReadsBackItsTextureColour)
{
    DefaultTextures textures;
    Rendering::TextureManager::s_instance = &textures;
    BeginScene();
    // As the camera view sets it: a vertex's z is its depth, which the renderer
    // numbers per layer below the cleared 1.
    SetViewMatrix(Vect3{1, 0, 0}, Vect3{0, 1, 0}, Vect3{0, 0, 1}, Vect3{0, 0, -1}, 1);
    SetCurrentDepth(0, 2);
    Submit_TexturedQuadAA(Vect2{-100, -100}, Vect2{100, 100}, ColourHDR{1, 1, 1, 1}, 1, 2);
    Submit_Batch();
    auto readPixels = Proc<DeviceLifecycleGlReadPixels>("glReadPixels");
    uint8_t centre[4] = {}, corner[4] = {};
    readPixels(GLint(kWidth / 2), GLint(kHeight / 2), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    readPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    EndScene();
    Rendering::TextureManager::s_instance = nullptr;
    // data/bootstrap/textures/default.dds is red 200, green 120, blue 40.
    auto near = [](int a, int b) { return a - b <= 1 && b - a <= 1; };
    EXPECT_TRUE(near(centre[0], 200) && near(centre[1], 120) && near(centre[2], 40))
        << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
}

// A window the player resized: the scene's targets follow the new render
// size (the window letterboxed at the game's shape), or the scene would be
// drawn at the old size into the new back buffer.
TEST_F(DeviceLifecycle, AResizedWindowGivesTheSceneTargetsTheNewRenderSize)
{
    const struct {
        uint32_t width, height, renderWidth, renderHeight;
    } cases[] = {{960, 540, 960, 540}, {960, 720, 960, 540}, {1280, 480, 853, 480}, {kWidth, kHeight, kWidth, kHeight}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        OnWindowResized(c.width, c.height);
        EXPECT_EQ(GetWidth(), c.renderWidth);
        EXPECT_EQ(GetHeight(), c.renderHeight);
        for (HWTexture* target : {m_pRTDiffuse, m_pRTBloom, m_pRTDepth}) {
            ASSERT_NE(target, nullptr);
            EXPECT_NE(target->GetGLName(), 0u);
            EXPECT_EQ(target->GetWidth(), c.renderWidth);
            EXPECT_EQ(target->GetHeight(), c.renderHeight);
        }
    }
}

struct Handler {
    std::vector<std::string>* trace;
    std::string name;
    void Lost() { trace->push_back(name + " lost " + std::to_string(GetStatus())); }
    void Reset() { trace->push_back(name + " reset " + std::to_string(GetStatus())); }
};

TEST_F(DeviceLifecycle, AModeChangeRunsLostThenResetInRegistrationOrder)
{
    std::vector<std::string> trace;
    Handler a{&trace, "a"}, b{&trace, "b"};
    RegisterOnDeviceLostHandler(MakeDelegate(&a, &Handler::Lost));
    RegisterOnDeviceLostHandler(MakeDelegate(&b, &Handler::Lost));
    RegisterOnDeviceResetHandler(MakeDelegate(&b, &Handler::Reset));
    RegisterOnDeviceResetHandler(MakeDelegate(&a, &Handler::Reset));
    ASSERT_TRUE(SetMode(GetCurrentMonitorAdapter(), DisplayModeT{640, 360, PixelFormat::Default},
                        AspectRatio(16, 9), false));
    EXPECT_EQ(trace, (std::vector<std::string>{"a lost 0", "b lost 0", "b reset 1", "a reset 1"}));
    EXPECT_EQ(GetStatus(), 0);
    // The device resources came back at the new render size.
    ASSERT_NE(m_pRTDiffuse, nullptr);
    EXPECT_EQ(m_pRTDiffuse->GetWidth(), 640u);
    EXPECT_NE(m_BatchPC.buffer, 0u);

    // Lost alone leaves the status at 1 and the resources gone until Reset.
    trace.clear();
    OnDeviceLost();
    EXPECT_EQ(GetStatus(), 1);
    EXPECT_EQ(m_pDefaultTexture, nullptr);
    EXPECT_EQ(m_BatchPCUAdv.buffer, 0u);
    QGraphics::Reset();
    EXPECT_EQ(GetStatus(), 0);
    EXPECT_NE(m_pDefaultTexture, nullptr);

    // A handler registered twice is removed once per unregistration.
    RegisterOnDeviceLostHandler(MakeDelegate(&a, &Handler::Lost));
    UnRegisterOnDeviceLostHandler(MakeDelegate(&a, &Handler::Lost));
    UnRegisterOnDeviceLostHandler(MakeDelegate(&b, &Handler::Reset));  // never registered: nothing
    trace.clear();
    OnDeviceLost();
    QGraphics::Reset();
    EXPECT_EQ(trace, (std::vector<std::string>{"b lost 0", "a lost 0", "b reset 1", "a reset 1"}));
    UnRegisterOnDeviceLostHandler(MakeDelegate(&a, &Handler::Lost));
    UnRegisterOnDeviceLostHandler(MakeDelegate(&b, &Handler::Lost));
    UnRegisterOnDeviceResetHandler(MakeDelegate(&a, &Handler::Reset));
    UnRegisterOnDeviceResetHandler(MakeDelegate(&b, &Handler::Reset));
}

}  // namespace

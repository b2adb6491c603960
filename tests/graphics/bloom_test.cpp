// Bloom and zoom blur: targets, scene draw buffers, composite bindings and the
// tuning values on the recording GL table; a whole frame on the driver.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gl_device_fixture.h"
#include "graphics/bloom.h"
#include "graphics/device.h"
#include "graphics/device_texture.h"
#include "graphics/draw_state.h"
#include "graphics/effect.h"
#include "graphics/effect_helpers.h"
#include "graphics/frame.h"
#include "graphics/matrices.h"
#include "graphics/pvw_effect.h"
#include "graphics/standard_effects.h"
#include "recording_effect_backend.h"
#include "recording_gl.h"
#include "temp_vfs.h"

namespace {

using namespace QGraphics;
using gfxtest::GLCall;

std::vector<uint8_t> ShippedBloomEffect()
{
    std::ifstream in(std::string(DRASK_FIXTURES_DIR) + "/../../data/bootstrap/shaders/bloom/bloom.fxc",
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

GLenum gActiveUnit = 0;
std::vector<std::pair<unsigned, GLuint>> gBinds;  // (unit, texture)
std::vector<std::vector<GLenum>> gDrawBuffers;

class BloomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mVfs.Ok());
        gfxtest::gRec = gfxtest::Recording{};
        mVfs.Write("shaders/bloom/bloom.fxc", ShippedBloomEffect());
        Rendering::EffectManager::s_instance = &mEffects;
        ResetDrawState();
        ResetEffectHelpers();
        ResetBloomState();
        ResetMatrixStacks();
        m_ShaderProgramCalls =
            ShaderProgramCalls{[](MOJOSHADER_glProgram*) {}, [](int, int, unsigned, int, int, unsigned, const void*) {},
                               [] {}};
        mGL.RecordDrawing();
        gBinds.clear();
        gDrawBuffers.clear();
        pglfn_glActiveTexture = [](GLenum unit) { gActiveUnit = unit - GL_TEXTURE0; };
        pglfn_glBindTexture = [](GLenum, GLuint name) { gBinds.emplace_back(gActiveUnit, name); };
        pglfn_glDrawBuffersARB = [](GLsizei n, const GLenum* list) { gDrawBuffers.emplace_back(list, list + n); };
        for (auto* f : {&pglfn_glBindFramebufferEXT})
            *f = [](GLenum, GLuint) { gfxtest::RecordingGL::sCurrent->Add("glBindFramebufferEXT", {}); };
        pglfn_glFramebufferTexture2DEXT = [](GLenum, GLenum, GLenum, GLuint, GLint) {};
        pglfn_glBlitFramebufferEXT = [](GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum) {
            gfxtest::RecordingGL::sCurrent->Add("glBlitFramebufferEXT", {});
        };
        pglfn_glDrawBuffer = [](GLenum) {};
        pglfn_glClearDepth = [](GLclampd) {};
        pglfn_glClearStencil = [](GLint) {};
        m_texUnitCount = 4;
        m_TextureState = mUnits;
        m_ResolutionWidth = 1280;
        m_ResolutionHeight = 720;
        m_pRTDiffuse = new HWTexture(101, 1280, 720);
        m_pRTBloom = new HWTexture(102, 1280, 720);
        m_pRTDepth = new HWTexture(103, 1280, 720);
        Bloom::OnCreateDevice();
    }
    void TearDown() override
    {
        Bloom::OnDestroyDevice();
        for (HWTexture** t : {&m_pRTDiffuse, &m_pRTBloom, &m_pRTDepth}) {
            delete *t;
            *t = nullptr;
        }
        Rendering::EffectManager::s_instance = nullptr;
        m_TextureState = nullptr;
        m_texUnitCount = 0;
        ResetBloomState();
        ResetDrawState();
        ResetEffectHelpers();
        m_ResolutionWidth = m_ResolutionHeight = 0;
    }

    gfxtest::TempVfs mVfs;
    Rendering::EffectManager mEffects{&gfxtest::kRecordingBackend};
    gfxtest::RecordingGL mGL;
    TextureUnitState mUnits[4];
};

TEST_F(BloomTest, TargetsAreAQuarterOfTheRenderSizeEachWay)
{
    for (HWTexture* t : Bloom::m_DownSampleBlurTargets) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetWidth(), 320u);
        EXPECT_EQ(t->GetHeight(), 180u);
    }
    ASSERT_NE(Bloom::GetEffect(), nullptr);
    EXPECT_NE(Bloom::m_hiRTWidth, 0u);
    EXPECT_NE(Bloom::m_hfGaussianStdDev, 0u);
}

TEST_F(BloomTest, SceneDrawBuffersFollowTheEnabledTargets)
{
    const GLenum c0 = GL_COLOR_ATTACHMENT0_EXT, c1 = GL_COLOR_ATTACHMENT1_EXT, c2 = GL_COLOR_ATTACHMENT2_EXT;
    struct Case {
        bool bloom, depth;
        std::vector<GLenum> expected;
    };
    const Case cases[] = {{true, false, {c0, c1}}, {true, true, {c0, c1, c2}}, {false, true, {c0, c1}},
                          {false, false, {c0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "bloom " << c.bloom << " depth " << c.depth);
        m_BloomRenderTargetEnabled = c.bloom;
        m_DepthRenderTargetEnabled = c.depth;
        gDrawBuffers.clear();
        BeginBloom();
        ASSERT_EQ(gDrawBuffers.size(), 1u);
        EXPECT_EQ(gDrawBuffers[0], c.expected);
    }
}

TEST_F(BloomTest, CompositeModesBindPerTheTable)
{
    Rendering::Effect* e = Bloom::GetEffect()->GetEffect();
    const GLuint colour = 101, source = 102;
    const GLuint a = Bloom::m_DownSampleBlurTargets[0]->GetGLName();
    struct Case {
        const char* technique;
        GLuint units[3];
    };
    const Case cases[6] = {{"BloomComposite", {colour, source, a}}, {"ViewBloom", {colour, 0, 0}},
                           {"ViewBloom", {source, 0, 0}},           {"ViewBloom", {a, 0, 0}},
                           {"ViewSub", {a, source, 0}},             {"ViewSub", {source, a, 0}}};
    for (uint32_t mode = 0; mode < 6; ++mode) {
        SCOPED_TRACE(mode);
        gBinds.clear();
        Bloom::Composite(Bloom::CompositeMode(mode));
        EXPECT_EQ(e->GetCurrentTechnique() + 1, e->GetTechniqueHandleByName(cases[mode].technique));
        // The first bind on each unit after the unit states is the mode's texture;
        // afterwards all three are unbound again.
        std::vector<std::pair<unsigned, GLuint>> modeBinds(gBinds.end() - 6, gBinds.end() - 3);
        EXPECT_EQ(modeBinds, (std::vector<std::pair<unsigned, GLuint>>{
                                 {0, cases[mode].units[0]}, {1, cases[mode].units[1]}, {2, cases[mode].units[2]}}));
        std::vector<std::pair<unsigned, GLuint>> last(gBinds.end() - 3, gBinds.end());
        EXPECT_EQ(last, (std::vector<std::pair<unsigned, GLuint>>{{0, 0}, {1, 0}, {2, 0}}));
        EXPECT_EQ(mGL.Calls("glDrawArrays").back(), (GLCall{"glDrawArrays", {GL_TRIANGLE_STRIP, 0, 4}}));
    }
}

TEST_F(BloomTest, ViewModesAndBloomValues)
{
    for (int i = 0; i < 6; ++i) ToggleBloomMode(false);
    EXPECT_EQ(m_BloomViewMode, 0u);
    ToggleBloomMode(false);
    ToggleBloomMode(false);
    EXPECT_EQ(m_BloomViewMode, 2u);
    ToggleBloomMode(true);
    EXPECT_TRUE(ShowDebugVariables());
    EXPECT_EQ(m_BloomViewMode, 2u);

    SetBloomVariables(3, 2);
    float m = 0, s = 0;
    GetBloomVariables(m, s);
    EXPECT_EQ(m, 1.0f);
    EXPECT_EQ(s, 2.0f);
    Bloom::SetParamater(Bloom::ParamaterType(7), 9);  // other types are ignored
    GetBloomVariables(m, s);
    EXPECT_EQ(s, 2.0f);
}

TEST_F(BloomTest, ZoomBlurSwitchedOffLeavesPictureAndMatricesUntouched)
{
    Vect2 centre{0.5f, 0.25f};
    float amount = 0.3f, lerp = 0.7f, third = 4;
    SetZoomBlurVariables(centre, amount, lerp, third);
    ZoomBlurEnable(false);
    const int depths[3] = {GetMatrixStackDepth(Projection), GetMatrixStackDepth(View), GetMatrixStackDepth(World)};
    mGL.mCalls.clear();
    gBinds.clear();
    ProcessZoomBlur(Vect2{0.1f, 0.1f}, 9);
    EXPECT_TRUE(mGL.mCalls.empty());
    EXPECT_TRUE(gBinds.empty());
    EXPECT_EQ(GetMatrixStackDepth(Projection), depths[0]);
    EXPECT_EQ(GetMatrixStackDepth(View), depths[1]);
    EXPECT_EQ(GetMatrixStackDepth(World), depths[2]);
    Vect2 c;
    float a = 0, l = 0, t = 0;
    GetZoomBlurVariables(c, a, l, t);
    EXPECT_EQ(c.x, 0.5f);
    EXPECT_EQ(a, 0.3f);
    EXPECT_EQ(l, 0.7f);
    EXPECT_EQ(t, 4.0f);

    // Switched on it copies the picture and draws one full-screen quad.
    ZoomBlurEnable(true);
    ProcessZoomBlur(Vect2{0.1f, 0.1f}, 9);
    EXPECT_EQ(mGL.Calls("glBlitFramebufferEXT").size(), 1u);
    EXPECT_EQ(GetMatrixStackDepth(World), depths[2]);
}

using ReadPixels = void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);

class BloomGL : public gfxtest::GLDeviceTest {};

// Clears one attachment of the scene framebuffer to a colour.
void ClearAttachment(GLenum attachment, float r, float g, float b)
{
    glDrawBuffer(attachment);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

TEST_F(BloomGL, AFrameThroughBloomReadsBackTheSceneColourPlusItsBloom)
{
    ASSERT_NE(Bloom::GetEffect(), nullptr);
    ASSERT_NE(Bloom::GetEffect()->GetEffect(), nullptr) << "shaders/BLOOM/Bloom.fxc did not load";
    ASSERT_NE(Bloom::m_DownSampleBlurTargets[0], nullptr);
    EXPECT_EQ(Bloom::m_DownSampleBlurTargets[0]->GetWidth(), kWidth / 4);
    struct Case {
        const char* what;
        float bloom;
        int red;
    };
    for (Case c : {Case{"no bloom source", 0, 0}, Case{"a red bloom source", 0.25f, 64}}) {
        SCOPED_TRACE(c.what);
        BeginScene();
        BeginBloom();
        const SceneDrawBuffers list = ComputeSceneDrawBuffers(m_BloomRenderTargetEnabled, m_DepthRenderTargetEnabled);
        ClearAttachment(GL_COLOR_ATTACHMENT0_EXT, 0, 0.5f, 0.25f);
        if (m_BloomRenderTargetEnabled) ClearAttachment(GL_COLOR_ATTACHMENT1_EXT, c.bloom, 0, 0);
        glDrawBuffersARB(list.count, list.buffers);
        EndBloom();
        EndScene();
        unsigned char p[4] = {};
        Proc<ReadPixels>("glReadPixels")(GLint(kWidth / 2), GLint(kHeight / 2), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        EXPECT_NEAR(p[0], c.red, 2);
        EXPECT_NEAR(p[1], 128, 2);
        EXPECT_NEAR(p[2], 64, 2);
    }
}

}  // namespace

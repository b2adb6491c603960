// Effects over the shader library's effect runtime, with a recording shader
// backend: shaders are parsed, never compiled for a GPU, and uniforms land in
// register files the test can read.
#define MOJOSHADER_EFFECT_SUPPORT
#include <mojoshader.h>
#include <mojoshader_effects.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "effect_fixtures.h"
#include "recording_effect_backend.h"
#include "foundation/hash.h"
#include "graphics/effect.h"
#include "graphics/matrices.h"
#include "graphics/pvw_effect.h"
#include "log_capture.h"
#include "temp_vfs.h"

namespace {

using Rendering::Effect;
using Rendering::EffectManager;

using gfxtest::gRec;
using gfxtest::Recording;
const Rendering::EffectShaderBackend& kBackend = gfxtest::kRecordingBackend;

std::vector<float> Reg(const float* file, int reg)
{
    return std::vector<float>(file + 4 * reg, file + 4 * reg + 4);
}

class EffectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gRec = Recording{};
        mBytes = gfxtest::WriteEffect(gfxtest::TestEffectDescription());
        ASSERT_FALSE(mBytes.empty());
        mEffect.Init(unsigned(mBytes.size()), mBytes.data());
    }
    void TearDown() override
    {
        mEffect.OnDestroyDevice();
        EXPECT_TRUE(gRec.shaders.empty());
    }
    std::vector<uint8_t> mBytes;
    Effect mEffect{&kBackend, "test.fxc"};
};

TEST_F(EffectTest, ParameterHandlesByNameThenSemantic)
{
    EXPECT_EQ(mEffect.GetParameterHandle("Tint"), 0u);  // nothing parsed before the device exists
    mEffect.OnCreateDevice();
    EXPECT_EQ(mEffect.GetParameterHandle("WorldViewProj"), 1u);
    EXPECT_EQ(mEffect.GetParameterHandle("PROJECTION_VIEW_WORLD"), 1u);
    // "Tint" is both a name (2) and another parameter's semantic (3): the name wins.
    EXPECT_EQ(mEffect.GetParameterHandle("Tint"), 2u);
    EXPECT_EQ(mEffect.GetParameterHandle("PIXEL_ONLY"), 4u);
    EXPECT_EQ(mEffect.GetParameterHandle("tint"), 0u);
    EXPECT_EQ(mEffect.GetParameterHandle("Missing"), 0u);
    EXPECT_EQ(mEffect.GetParamValues().size(), 5u);
}

TEST_F(EffectTest, TechniquesAndPassesInFileOrder)
{
    mEffect.OnCreateDevice();
    EXPECT_EQ(mEffect.GetTechniqueHandle(0), 1u);
    EXPECT_EQ(mEffect.GetTechniqueHandle(1), 2u);
    EXPECT_EQ(mEffect.GetTechniqueHandle(2), 0u);
    EXPECT_EQ(mEffect.GetTechniqueHandleByName("Second"), 2u);
    EXPECT_EQ(mEffect.GetTechniqueHandleByName("Third"), 0u);

    const auto& programs = mEffect.GetPassPrograms();
    ASSERT_EQ(programs.size(), 3u);
    std::vector<std::pair<uint32_t, uint32_t>> order;
    for (const auto& p : programs) {
        order.emplace_back(p.technique, p.pass);
        EXPECT_NE(p.program, nullptr);
        ASSERT_NE(p.vertex, nullptr);
        ASSERT_NE(p.pixel, nullptr);
        EXPECT_EQ(p.vertex->shader_type, MOJOSHADER_TYPE_VERTEX);
        EXPECT_EQ(p.pixel->shader_type, MOJOSHADER_TYPE_PIXEL);
    }
    EXPECT_EQ(order, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {0, 1}, {1, 0}}));

    EXPECT_EQ(mEffect.Begin(), 2u);
    mEffect.End();
    // Handle 0 and handles past the end are ignored, never wrapped.
    for (unsigned bad : {0u, 3u, 0xFFFFFFFFu}) {
        mEffect.SetTechnique(bad);
        EXPECT_EQ(mEffect.GetCurrentTechnique(), 0u) << bad;
    }
    mEffect.SetTechnique(2);
    EXPECT_EQ(mEffect.GetCurrentTechnique(), 1u);
    EXPECT_EQ(mEffect.Begin(), 1u);
    EXPECT_TRUE(mEffect.BeginPass(0));
    EXPECT_FALSE(mEffect.BeginPass(1));  // "Second" has one pass
    mEffect.EndPass();
    mEffect.End();
}

TEST_F(EffectTest, ValuesReachTheirRegistersAndOnlyTheShadersThatUseThem)
{
    mEffect.OnCreateDevice();
    gRec.Clear(-7.0f);
    Mat4 pvw;
    for (int i = 0; i < 16; ++i) pvw.m[i] = float(i + 1);
    const float tint[4] = {0.5f, 0.25f, 2.0f, 1.0f};
    const float pixelOnly[4] = {111, 112, 113, 114};
    const float glow[4] = {21, 22, 23, 24};
    mEffect.Set("PROJECTION_VIEW_WORLD", pvw);
    mEffect.SetVector(mEffect.GetParameterHandle("Tint"), tint);
    mEffect.SetVector(mEffect.GetParameterHandle("PixelOnly"), pixelOnly);
    mEffect.Set("Tint", 4, glow);  // by semantic: "Glow"

    ASSERT_EQ(mEffect.Begin(), 2u);
    ASSERT_TRUE(mEffect.BeginPass(0));
    ASSERT_EQ(gRec.binds.size(), 1u);
    EXPECT_NE(gRec.binds[0].first, nullptr);
    EXPECT_NE(gRec.binds[0].second, nullptr);
    // The matrix's rows, in its own element order, in c0-c3.
    for (int r = 0; r < 4; ++r) EXPECT_EQ(Reg(gRec.vsf, r), std::vector<float>(pvw.m + 4 * r, pvw.m + 4 * r + 4));
    EXPECT_EQ(Reg(gRec.vsf, 4), std::vector<float>(tint, tint + 4));
    EXPECT_EQ(Reg(gRec.psf, 0), std::vector<float>(tint, tint + 4));
    EXPECT_EQ(Reg(gRec.psf, 1), std::vector<float>(pixelOnly, pixelOnly + 4));
    EXPECT_EQ(Reg(gRec.psf, 2), std::vector<float>(glow, glow + 4));
    // The pixel-only value is nowhere in the vertex registers.
    EXPECT_EQ(std::find(std::begin(gRec.vsf), std::end(gRec.vsf), 111.0f), std::end(gRec.vsf));
    EXPECT_EQ(Reg(gRec.vsf, 5), std::vector<float>(4, -7.0f));

    // Inside a pass a change reaches the shaders at Commit.
    const float tint2[4] = {9, 8, 7, 6};
    mEffect.SetVector(2, tint2);
    EXPECT_EQ(Reg(gRec.psf, 0), std::vector<float>(tint, tint + 4));
    mEffect.Commit();
    EXPECT_EQ(Reg(gRec.psf, 0), std::vector<float>(tint2, tint2 + 4));
    EXPECT_EQ(Reg(gRec.vsf, 4), std::vector<float>(tint2, tint2 + 4));
    mEffect.EndPass();
    mEffect.End();
    EXPECT_EQ(gRec.binds.back(), (std::pair<void*, void*>{nullptr, nullptr}));
}

TEST_F(EffectTest, MissingPassKeepsThePreviousPassProgram)
{
    mEffect.OnCreateDevice();
    ASSERT_EQ(mEffect.Begin(), 2u);
    ASSERT_TRUE(mEffect.BeginPass(1));
    const auto* current = mEffect.GetCurrentPassProgram();
    ASSERT_NE(current, nullptr);
    EXPECT_FALSE(mEffect.BeginPass(5));
    EXPECT_EQ(mEffect.GetCurrentPassProgram(), current);
    EXPECT_EQ(mEffect.GetCurrentPass(), 5u);
    mEffect.EndPass();
    EXPECT_EQ(mEffect.GetCurrentPassProgram(), nullptr);
    mEffect.End();
}

TEST_F(EffectTest, OversizedValuesAreClampedAndLogged)
{
    gfxtest::LogCapture log(db::GAME_ID);
    mEffect.OnCreateDevice();
    // "Big" holds eight registers: only six can be set.
    EXPECT_EQ(log.Count("parameter Big needs 8 registers"), 1);

    std::vector<float> many(40);
    for (size_t i = 0; i < many.size(); ++i) many[i] = float(i + 1);
    unsigned big = mEffect.GetParameterHandle("Big");
    mEffect.SetVectorArray(big, many.data(), 40);
    EXPECT_EQ(log.Count("40 values for one parameter"), 1);
    const auto& block = mEffect.GetParamValues()[big - 1];
    EXPECT_EQ(std::vector<float>(block.f, block.f + 24), std::vector<float>(many.begin(), many.begin() + 24));
    // The neighbouring block is untouched.
    EXPECT_EQ(mEffect.GetParamValues()[big - 2].f[0], 0.0f);

    gRec.Clear(-1.0f);
    ASSERT_EQ(mEffect.Begin(), 2u);
    ASSERT_TRUE(mEffect.BeginPass(0));
    for (int r = 0; r < 6; ++r) EXPECT_EQ(Reg(gRec.vsf, 8 + r)[0], float(4 * r + 1)) << r;
    // Registers 6 and 7 of the parameter get its own (zero) storage, never our neighbour's.
    EXPECT_EQ(Reg(gRec.vsf, 14), std::vector<float>(4, 0.0f));
    mEffect.EndPass();
    mEffect.End();

    // Setters with handle 0, unknown handles or unknown semantics change nothing.
    const float v[4] = {1, 2, 3, 4};
    mEffect.SetVector(0, v);
    mEffect.SetVector(99, v);
    mEffect.Set("NO_SUCH_SEMANTIC", 1.0f);
}

TEST_F(EffectTest, LinkFailureSkipsThePass)
{
    gfxtest::LogCapture log(db::GAME_ID);
    gRec.failLinks = true;
    mEffect.OnCreateDevice();
    EXPECT_EQ(log.Count("is skipped"), 3);
    ASSERT_EQ(mEffect.Begin(), 2u);
    EXPECT_FALSE(mEffect.BeginPass(0));
    EXPECT_TRUE(gRec.binds.empty());
    mEffect.EndPass();
    mEffect.End();
}

TEST(EffectErrors, BadOrMissingFilesDrawNothing)
{
    gRec = Recording{};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> wrongTag = gfxtest::WriteEffect(gfxtest::TestEffectDescription());
    wrongTag[0] ^= 0xFF;
    fxwriter::Effect badShader = gfxtest::TestEffectDescription();
    for (auto& t : badShader.techniques)
        for (auto& p : t.passes) p.pixel.source = "ps_3_0\nmov oC0, c0\n";
    std::vector<uint8_t> badShaderBytes = gfxtest::WriteEffect(badShader);
    // Replace the pixel shader's version token: the runtime cannot compile it.
    for (size_t i = 0; i + 4 <= badShaderBytes.size(); ++i) {
        if (badShaderBytes[i] == 0x00 && badShaderBytes[i + 1] == 0x03 && badShaderBytes[i + 2] == 0xFF &&
            badShaderBytes[i + 3] == 0xFF)
            badShaderBytes[i + 2] = 0x77;
    }
    const Case cases[] = {
        {"empty", {}},
        {"wrong tag", wrongTag},
        {"shader the runtime refuses", badShaderBytes},
    };
    for (const Case& c : cases) {
        gfxtest::LogCapture log(db::GAME_ID);
        Effect e(&kBackend, "bad.fxc");
        e.Init(unsigned(c.bytes.size()), c.bytes.data());
        e.OnCreateDevice();
        EXPECT_GE(log.Count("Effect bad.fxc"), 1) << c.what;
        EXPECT_EQ(e.Begin(), 0u) << c.what;
        EXPECT_FALSE(e.BeginPass(0)) << c.what;
        EXPECT_EQ(e.GetParameterHandle("Tint"), 0u) << c.what;
        e.EndPass();
        e.End();
        e.OnDestroyDevice();
        EXPECT_TRUE(gRec.shaders.empty()) << c.what;
    }
}

TEST(EffectShape, RowsAndColumnsOfTypeCodes)
{
    struct Row {
        unsigned code, rows, columns;
    };
    const Row rows[] = {{0, 1, 1},  {1, 1, 1},  {4, 1, 4},  {5, 1, 1},  {12, 1, 4}, {13, 3, 1}, {16, 3, 4},
                        {17, 4, 1}, {20, 4, 4}, {21, 1, 1}, {25, 1, 4}, {37, 3, 4}, {41, 4, 4}, {42, 0, 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(Rendering::GetNumRows(r.code), r.rows) << r.code;
        EXPECT_EQ(Rendering::GetNumColumns(r.code), r.columns) << r.code;
    }
}

class EffectManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gRec = Recording{};
        ASSERT_TRUE(mVfs.Ok());
        mVfs.Write("shaders/test.fxc", gfxtest::WriteEffect(gfxtest::TestEffectDescription()));
        mVfs.Write("shaders/colour.fxc", gfxtest::WriteEffect(gfxtest::ColourEffectDescription()));
    }
    gfxtest::TempVfs mVfs;
    EffectManager mManager{&kBackend};
};

TEST_F(EffectManagerTest, CaseFoldedKeysAndCountedReferences)
{
    uint32_t key = mManager.Load("shaders/Test.fxc", false);
    EXPECT_EQ(key, Util::HashI("shaders/test.fxc"));
    EXPECT_EQ(mManager.Load("SHADERS/TEST.FXC", false), key);
    Effect* effect = mManager.GetEffect(key);
    ASSERT_NE(effect, nullptr);
    EXPECT_GT(effect->GetFileSize(), 0u);

    mManager.Unload(key);
    EXPECT_EQ(mManager.GetEffect(key), effect);
    mManager.Unload(key);
    EXPECT_EQ(mManager.GetEffect(key), nullptr);
    EXPECT_EQ(mManager.GetRetiredCount(), 1u);
    mManager.Unload(key);        // no longer loaded: nothing happens
    mManager.Unload(0x1234567);  // never loaded
    EXPECT_EQ(mManager.GetRetiredCount(), 1u);
}

TEST_F(EffectManagerTest, RetiredEffectsDieAtTheSecondFrameOver)
{
    uint32_t a = mManager.Load("shaders/test.fxc", false);
    mManager.GetEffect(a)->OnCreateDevice();
    EXPECT_FALSE(gRec.shaders.empty());
    mManager.Unload(a);
    mManager.FrameOver();
    EXPECT_EQ(mManager.GetRetiredCount(), 1u);
    EXPECT_FALSE(gRec.shaders.empty());
    mManager.FrameOver();
    EXPECT_EQ(mManager.GetRetiredCount(), 0u);
    EXPECT_TRUE(gRec.shaders.empty());  // its shaders went with it

    // A reload retires the old effect and keeps the count.
    uint32_t b = mManager.Load("shaders/colour.fxc", false);
    Effect* old = mManager.GetEffect(b);
    EXPECT_EQ(mManager.Load("shaders/colour.fxc", true), b);
    EXPECT_NE(mManager.GetEffect(b), old);
    EXPECT_EQ(mManager.GetRetiredCount(), 1u);
    mManager.Unload(b);
    EXPECT_EQ(mManager.GetRetiredCount(), 2u);
}

TEST_F(EffectManagerTest, MissingFileGivesAnEffectThatDrawsNothing)
{
    gfxtest::LogCapture log(db::GAME_ID);
    uint32_t key = mManager.Load("shaders/none.fxc", false);
    Effect* e = mManager.GetEffect(key);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetFileSize(), 0u);
    e->OnCreateDevice();
    EXPECT_EQ(e->Begin(), 0u);
    EXPECT_GE(log.Count("shaders/none.fxc"), 1);
}

TEST_F(EffectManagerTest, PVWEffectUploadsOnlyOnANewCount)
{
    EffectManager::s_instance = &mManager;
    QGraphics::ResetMatrixStacks();
    {
        QGHelper::PVWEffect fx("shaders/colour.fxc");
        ASSERT_NE(fx.GetEffect(), nullptr);
        fx.OnCreateDevice();
        ASSERT_EQ(fx.GetPVWHandle(), 1u);
        Rendering::Effect* e = fx.GetEffect();
        auto block = [e] { return e->GetParamValues()[0].f[0]; };

        QGraphics::SetProjectionMatrix(-2, 2, 2, -2, 0, 1);
        uint32_t n = 0;
        const Mat4 first = *QGraphics::GetPVWMatrix(n);
        fx.UpdatePVW();
        EXPECT_EQ(block(), first.m[0]);
        // Overwrite the block: an unchanged count must not upload again.
        e->Set(1u, 42.0f);
        fx.UpdatePVW();
        EXPECT_EQ(block(), 42.0f);
        QGraphics::SetProjectionMatrix(-4, 4, 4, -4, 0, 1);
        const Mat4 second = *QGraphics::GetPVWMatrix(n);
        fx.UpdatePVW();
        EXPECT_EQ(block(), second.m[0]);
        EXPECT_NE(first.m[0], second.m[0]);
        fx.OnDestroyDevice();
        mManager.Unload(fx.GetKey());
    }
    EffectManager::s_instance = nullptr;
    QGraphics::ResetMatrixStacks();
}

}  // namespace

// The batch, its state and the primitive submitters against a recording GL
// table, a recording shader backend for the effects and a recording seam over
// the shader library's program calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "effect_fixtures.h"
#include "foundation/binary_stream.h"
#include "graphics/device.h"
#include "graphics/device_texture.h"
#include "graphics/display_modes.h"
#include "graphics/draw_state.h"
#include "graphics/effect_helpers.h"
#include "graphics/primitives.h"
#include "graphics/pvw_effect.h"
#include "graphics/standard_effects.h"
#include "graphics/texture_manager.h"
#include "recording_effect_backend.h"
#include "recording_gl.h"
#include "temp_vfs.h"

namespace {

using namespace QGraphics;
using gfxtest::GLCall;

struct ProgramCall {
    std::string name;
    int usage = 0, index = 0;
    unsigned size = 0, stride = 0;
    int type = 0, normalized = 0;
    const void* pointer = nullptr;
};
std::vector<ProgramCall> gProgramCalls;

// Binds one whole-texture sub-texture for every hash, as a loaded bank would.
class FakeTextureManager : public Rendering::TextureManager {
public:
    std::shared_ptr<JobInterface> LoadTextureDefs(const char*, unsigned*, eAllocationType, bool, bool) override
    {
        return nullptr;
    }
    bool ApplyTexture(unsigned bank, unsigned sub) override
    {
        mApplied.emplace_back(bank, sub);
        QGraphics::SetTexture(&mTexture, 0, 0, 1, 1, 1, 0, Vect2{32, 16});
        return true;
    }
    HWTexture mTexture{7, 32, 16};
    std::vector<std::pair<unsigned, unsigned>> mApplied;
};

class DrawStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mVfs.Ok());
        gfxtest::gRec = gfxtest::Recording{};
        mVfs.Write("shaders/test.fxc", gfxtest::WriteEffect(gfxtest::TestEffectDescription()));
        Rendering::EffectManager::s_instance = &mEffects;
        ResetDrawState();
        ResetEffectHelpers();
        m_ShaderProgramCalls = ShaderProgramCalls{
            [](MOJOSHADER_glProgram*) { gProgramCalls.push_back({"bind"}); },
            [](int usage, int index, unsigned size, int type, int normalized, unsigned stride, const void* p) {
                gProgramCalls.push_back({"attribute", usage, index, size, stride, type, normalized, p});
            },
            [] { gProgramCalls.push_back({"ready"}); }};
        gProgramCalls.clear();
        mGL.RecordDrawing();
        m_texUnitCount = 4;
        m_TextureState = mUnits;
        m_ResolutionWidth = 1280;
        m_ResolutionHeight = 720;
        // One test effect in every variant of the default table.
        mEffect = std::make_unique<QGHelper::PVWEffect>("shaders/test.fxc");
        mEffect->OnCreateDevice();
        for (auto& row : m_DefaultEffect)
            for (auto& e : row) e = mEffect.get();
        for (int i = 0; i < 6; ++i) {
            BatchRecord* r = i == 0   ? &m_BatchPC
                             : i == 1 ? &m_BatchPCU
                             : i == 2 ? &m_BatchPCUAdv
                             : i == 3 ? &m_BatchActor
                             : i == 4 ? &m_BatchParticleErode
                                      : &m_DeferedActor;
            glGenBuffersARB(1, &r->buffer);
        }
        Rendering::TextureManager::s_instance = &mTextures;
    }
    void TearDown() override
    {
        Rendering::TextureManager::s_instance = nullptr;
        for (auto& row : m_DefaultEffect)
            for (auto& e : row) e = nullptr;
        mEffect->OnDestroyDevice();
        mEffects.Unload(mEffect->GetKey());
        mEffect.reset();
        Rendering::EffectManager::s_instance = nullptr;
        m_TextureState = nullptr;
        m_texUnitCount = 0;
        ResetDrawState();
        ResetEffectHelpers();
        m_ResolutionWidth = m_ResolutionHeight = 0;
    }
    std::vector<GLCall> Draws() const { return mGL.Calls("glDrawArrays"); }

    gfxtest::TempVfs mVfs;
    Rendering::EffectManager mEffects{&gfxtest::kRecordingBackend};
    gfxtest::RecordingGL mGL;
    TextureUnitState mUnits[4];
    std::unique_ptr<QGHelper::PVWEffect> mEffect;
    FakeTextureManager mTextures;
};

const ColourHDR kWhite{1, 1, 1, 1};

TEST_F(DrawStateTest, TwoQuadsWithOneEffectTechniqueAndTextureAreOneDrawPerPass)
{
    Submit_TexturedQuadAA(Vect2{0, 0}, Vect2{10, 20}, kWhite, 1, 2);
    Submit_TexturedQuadAA(Vect2{5, 5}, Vect2{15, 25}, kWhite, 1, 2);
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(m_BatchPrimitiveCount, 4);
    Submit_Batch();
    // The test effect's technique 0 has two passes.
    EXPECT_EQ(Draws(), (std::vector<GLCall>{{"glDrawArrays", {GL_TRIANGLES, 0, 12}},
                                            {"glDrawArrays", {GL_TRIANGLES, 0, 12}}}));
    EXPECT_EQ(m_BatchPrimitiveCount, 0);
    // Each pass bound the program, set the seven PCUAdv attributes and made it ready.
    ASSERT_EQ(gProgramCalls.size(), 2u * 9);
    EXPECT_EQ(gProgramCalls[0].name, "bind");
    EXPECT_EQ(gProgramCalls[8].name, "ready");
    const unsigned offsets[7] = {0, 12, 28, 44, 56, 72, 88};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(gProgramCalls[1 + i].stride, 104u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(gProgramCalls[1 + i].pointer), offsets[i]);
    }
    Submit_Batch();  // nothing pending
    EXPECT_EQ(Draws().size(), 2u);

    // A different texture draws the pending quad first.
    Submit_TexturedQuadAA(Vect2{0, 0}, Vect2{1, 1}, kWhite, 1, 2);
    HWTexture other(9, 4, 4);
    QGraphics::SetTexture(&other, 0, 0, 1, 1, 1, 0, Vect2{4, 4});
    EXPECT_EQ(Draws().size(), 4u);
    EXPECT_EQ(Draws().back(), (GLCall{"glDrawArrays", {GL_TRIANGLES, 12, 6}}));
}

TEST_F(DrawStateTest, ALockPassingTheCapacityDrawsAndRestartsTheBuffer)
{
    SetEffect(EffectDefault, 0, PCUAdv);
    void* p = nullptr;
    for (int i = 0; i < 5000; ++i) {  // exactly 30000 vertices
        LockBatchBuffer(PCUAdv, &p, 2);
        UnlockBatchBuffer(PCUAdv);
    }
    EXPECT_TRUE(Draws().empty());
    auto maps = mGL.Calls("glMapBufferRange");
    ASSERT_EQ(maps.size(), 5000u);
    EXPECT_EQ(maps[0].args[3], 34);  // appending: write, unsynchronised
    EXPECT_EQ(maps[4999].args[1], 4999 * 6 * 104);
    mGL.mCalls.clear();

    LockBatchBuffer(PCUAdv, &p, 2);
    UnlockBatchBuffer(PCUAdv);
    EXPECT_EQ(Draws(), (std::vector<GLCall>{{"glDrawArrays", {GL_TRIANGLES, 0, 30000}},
                                            {"glDrawArrays", {GL_TRIANGLES, 0, 30000}}}));
    maps = mGL.Calls("glMapBufferRange");
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].args[1], 0);        // offset 0 again
    EXPECT_EQ(maps[0].args[2], 6 * 104);  // one quad
    EXPECT_EQ(maps[0].args[3], 42);       // and the old contents discarded
    EXPECT_EQ(m_BatchPCUAdv.used, 6);
    EXPECT_EQ(m_BatchPrimitiveCount, 2);
    EXPECT_EQ(m_BatchPCUAdv.lockPointer, nullptr);

    // Types without a batch only count.
    EXPECT_EQ(LockBatchBuffer(PosUV, &p, 2), nullptr);
    EXPECT_EQ(m_BatchPrimitiveCount, 4);
}

TEST_F(DrawStateTest, BlendModesPerTable)
{
    struct Case {
        BlendMode mode;
        std::vector<GLCall> calls;
    };
    const std::vector<Case> cases = {
        {BlendAlpha,
         {{"glEnable", {GL_BLEND}},
          {"glEnable", {GL_ALPHA_TEST}},
          {"glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
          {"glAlphaFunc", {GL_NOTEQUAL}}}},
        {BlendAlpha, {}},  // unchanged: nothing at all
        {BlendAdditive,
         {{"glEnable", {GL_BLEND}},
          {"glEnable", {GL_ALPHA_TEST}},
          {"glBlendFunc", {GL_SRC_ALPHA, GL_ONE}},
          {"glAlphaFunc", {GL_NOTEQUAL}}}},
        {BlendNone, {{"glDisable", {GL_BLEND}}, {"glDisable", {GL_ALPHA_TEST}}}},
    };
    for (const Case& c : cases) {
        mGL.mCalls.clear();
        SetBlendMode(c.mode);
        EXPECT_EQ(mGL.mCalls, c.calls) << c.mode;
        EXPECT_EQ(GetBlendMode(), c.mode);
    }
    // Mode 3: the pending batch is drawn and the mode recorded, GL untouched.
    Submit_TexturedQuadAA(Vect2{0, 0}, Vect2{1, 1}, kWhite, 1, 2);
    mGL.mCalls.clear();
    SetBlendMode(BlendMode(3));
    EXPECT_EQ(mGL.Calls("glDrawArrays").size(), 2u);
    EXPECT_EQ(mGL.mCalls.size(), 2u);
    EXPECT_EQ(GetBlendMode(), BlendMode(3));
}

TEST_F(DrawStateTest, DepthAlphaViewportClearAndNotices)
{
    SetCurrentDepth(0, 4);
    EXPECT_EQ(GetCurrentDepth(), 0.75f);
    SetCurrentDepth(3, 4);
    EXPECT_EQ(GetCurrentDepth(), 0.0f);

    SetAlphaTest(true, Greater, 300);
    EXPECT_EQ(mGL.Calls("glAlphaFunc").back(), (GLCall{"glAlphaFunc", {GL_GREATER}}));
    EXPECT_FLOAT_EQ(mGL.mLastAlphaRef, 44.0f / 255.0f);

    struct ViewportCase {
        Vect2 origin, size;
        std::vector<long long> expected;
    } viewports[] = {
        {{0, 0}, {1, 1}, {0, 0, 1280, 720}},
        {{0, 0.5f}, {1, 0.5f}, {0, 0, 1280, 360}},  // the lower half
        {{0, 0}, {1, 0.5f}, {0, 360, 1280, 360}},   // the upper half
        {{0.5f, 0}, {0.5f, 1}, {640, 0, 640, 720}},
    };
    for (const auto& v : viewports) {
        SetViewport(v.origin, v.size, 0, 1);
        EXPECT_EQ(mGL.Calls("glViewport").back().args, v.expected);
    }

    ClearColour(0x80FF0000u);
    EXPECT_EQ(mGL.mLastClear[0], 1.0f);
    EXPECT_EQ(mGL.mLastClear[1], 0.0f);
    EXPECT_EQ(mGL.mLastClear[2], 0.0f);
    EXPECT_FLOAT_EQ(mGL.mLastClear[3], 128.0f / 255.0f);
    EXPECT_EQ(mGL.Calls("glClear").back(), (GLCall{"glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}}));

    Submit_TexturedQuadAA(Vect2{0, 0}, Vect2{1, 1}, kWhite, 1, 2);
    Submit_Information(SubmitInfoFlush, 2);
    Submit_Information(SubmitInformation(1), 1);
    EXPECT_TRUE(Draws().empty());
    Submit_Information(SubmitInfoFlush, 1);
    EXPECT_EQ(Draws().size(), 2u);
}

TEST_F(DrawStateTest, TexturedQuadAAVertices)
{
    SetCurrentDepth(0.25f);
    Submit_TexturedQuadAA(Vect2{0, 0}, Vect2{10, 20}, ColourHDR{0.5f, 0.25f, 1, 1}, 11, 22);
    EXPECT_EQ(mTextures.mApplied, (std::vector<std::pair<unsigned, unsigned>>{{11, 22}}));
    const VertexPCUAdv* v = mGL.Vertices<VertexPCUAdv>(m_BatchPCUAdv.buffer);
    const float expected[6][4] = {{0, 0, 0, 1}, {0, 20, 0, 0}, {10, 0, 1, 1},
                                  {0, 20, 0, 0}, {10, 0, 1, 1}, {10, 20, 1, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].pos[0], expected[i][0]) << i;
        EXPECT_EQ(v[i].pos[1], expected[i][1]) << i;
        EXPECT_EQ(v[i].pos[2], 0.25f) << i;
        EXPECT_EQ(v[i].uv[0], expected[i][2]) << i;
        EXPECT_EQ(v[i].uv[1], expected[i][3]) << i;
        EXPECT_EQ(v[i].uv[2], 0.0f) << i;
        EXPECT_EQ(std::vector<float>(v[i].blur, v[i].blur + 4), (std::vector<float>{0, 1, 0, 0})) << i;
        EXPECT_EQ(std::vector<float>(v[i].attr0, v[i].attr0 + 4), (std::vector<float>{0.5f, 0.25f, 1, 1})) << i;
        EXPECT_EQ(std::vector<float>(v[i].attr1, v[i].attr1 + 4), (std::vector<float>(4, 0.0f))) << i;
        EXPECT_EQ(std::vector<float>(v[i].hsl, v[i].hsl + 4), (std::vector<float>{0, 1, 1, 1})) << i;
        EXPECT_EQ(std::vector<float>(v[i].tint, v[i].tint + 4), (std::vector<float>{1, 1, 1, 1})) << i;
    }
}

TEST_F(DrawStateTest, QuadsWriteTheCurrentDepthAndModifiers)
{
    SetCurrentDepth(0.5f);
    SetHSLModifiers(0.1f, 0.2f, 0.3f, 0.4f);
    SetTintModifiers(Vect4{0.9f, 0.8f, 0.7f, 0.6f});
    const Vect3 corners[4] = {{0, 0, 5}, {1, 0, 6}, {1, 1, 7}, {0, 1, 8}};
    const Vect2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Submit_Quad(EffectDefault, 0, corners, uvs, Colour(0x11223344u), 0.5f, 2.0f, 3.0f);
    const VertexPCU* v = mGL.Vertices<VertexPCU>(m_BatchPCU.buffer);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].pos[2], 0.5f) << i;
        EXPECT_EQ(v[i].colour, 0x11223344u);
        // No texture applied: the UV state is the initial empty rectangle.
        EXPECT_EQ(std::vector<float>(v[i].blur, v[i].blur + 4), (std::vector<float>{0.5f, 2.0f, 3.0f, 0})) << i;
        EXPECT_EQ(std::vector<float>(v[i].hsl, v[i].hsl + 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f})) << i;
        EXPECT_EQ(std::vector<float>(v[i].tint, v[i].tint + 4), (std::vector<float>{0.9f, 0.8f, 0.7f, 0.6f})) << i;
    }
    EXPECT_EQ(v[0].pos[0], 0.0f);  // c0
    EXPECT_EQ(v[1].pos[1], 1.0f);  // c3
    EXPECT_EQ(v[5].pos[0], 1.0f);  // c2
    EXPECT_EQ(v[5].pos[1], 1.0f);
}

TEST_F(DrawStateTest, LinesDrawInBlocksOfTwoHundredVertices)
{
    struct Case {
        int lines;
        std::vector<long long> blocks;
    } cases[] = {{150, {200, 100}}, {100, {200}}, {0, {}}, {201, {200, 200, 2}}};
    for (const Case& c : cases) {
        mGL.mCalls.clear();
        SetEffect(EffectDefault, 0, PCUAdv);
        PoolAllocatingVector<sLine> lines(size_t(c.lines), sLine{Vect2{0, 0}, Vect2{1, 1}, Colour::RED});
        Submit_Lines(lines);
        std::vector<long long> blocks;
        for (const GLCall& d : Draws()) {
            EXPECT_EQ(d.args[0], GL_LINES);
            blocks.push_back(d.args[2]);
        }
        EXPECT_EQ(blocks, c.blocks) << c.lines;
        // The technique and vertex type of the batch come back.
        EXPECT_EQ(CurrentVertexType, PCUAdv);
        EXPECT_EQ(mEffect->GetEffect()->GetCurrentTechnique(), 0u);
    }
    PoolAllocatingVector<sTriangle> tris(250, sTriangle{{0, 0}, {1, 0}, {0, 1}, Colour::BLUE});
    mGL.mCalls.clear();
    Submit_Triangles(tris);
    std::vector<long long> blocks;
    for (const GLCall& d : Draws()) blocks.push_back(d.args[2]);
    EXPECT_EQ(blocks, (std::vector<long long>{300, 300, 150}));
}

TEST(PrimitiveRecords, LinesAndTrianglesRoundTrip)
{
    const sLine line{Vect2{1.5f, -2}, Vect2{3, 4.25f}, Colour(0x80FF4020u)};
    const sTriangle tri{Vect2{1, 2}, Vect2{3, 4}, Vect2{5, 6}, Colour(0x01020304u)};
    BinaryWriter w;
    line.Write(w);
    tri.Write(w);
    ASSERT_EQ(w.GetDataSize(), 20u + 28u);
    // The colour is stored alpha, red, green, blue.
    EXPECT_EQ(std::vector<uint8_t>(w.GetData() + 16, w.GetData() + 20), (std::vector<uint8_t>{0x80, 0xFF, 0x40, 0x20}));
    const std::vector<char> bytes(w.GetData(), w.GetData() + w.GetDataSize());
    BinaryReaderChecked r(bytes);
    sLine l2;
    sTriangle t2;
    l2.Read(r);
    t2.Read(r);
    EXPECT_FALSE(r.mFailed);
    EXPECT_EQ(l2.b.y, 4.25f);
    EXPECT_EQ(l2.colour, line.colour);
    EXPECT_EQ(t2.c.x, 5.0f);
    EXPECT_EQ(t2.colour, tri.colour);
}

TEST_F(DrawStateTest, OverlayCoversEverythingButTheRectangle)
{
    QGHelper::RenderOverlay(200, 1000, 125, 595, 0.5f, 1, 2);
    ASSERT_EQ(m_BatchPCUAdv.used, 24);
    const VertexPCUAdv* v = mGL.Vertices<VertexPCUAdv>(m_BatchPCUAdv.buffer);
    // Each quad's c0 (min corner) and c2 (max corner), and its UV at c2.
    const float bands[4][4] = {{0, 0, 200, 720}, {1000, 0, 1280, 720}, {200, 0, 1000, 125}, {200, 595, 1000, 720}};
    for (int q = 0; q < 4; ++q) {
        const VertexPCUAdv* quad = v + 6 * q;
        EXPECT_EQ(quad[0].pos[0], bands[q][0]) << q;
        EXPECT_EQ(quad[0].pos[1], bands[q][1]) << q;
        EXPECT_EQ(quad[5].pos[0], bands[q][2]) << q;
        EXPECT_EQ(quad[5].pos[1], bands[q][3]) << q;
        EXPECT_FLOAT_EQ(quad[5].uv[0], bands[q][2] / 1280) << q;
        EXPECT_FLOAT_EQ(quad[5].uv[1], bands[q][3] / 720) << q;
        EXPECT_EQ(quad[0].attr0[3], 0.5f) << q;
    }
}

TEST_F(DrawStateTest, SplatCoversItsSubTextureAroundItsPosition)
{
    Submit_TexturedSplat(Vect2{100, 50}, Vect2{1, 1}, 0, 1, 2);
    const VertexPCUAdv* v = mGL.Vertices<VertexPCUAdv>(m_BatchPCUAdv.buffer);
    // The fake sub-texture is 32 x 16 texels.
    EXPECT_FLOAT_EQ(v[0].pos[0], 84);
    EXPECT_FLOAT_EQ(v[0].pos[1], 42);
    EXPECT_FLOAT_EQ(v[5].pos[0], 116);
    EXPECT_FLOAT_EQ(v[5].pos[1], 58);
}

class RectSubTexture : public Rendering::SubTexture {
public:
    void Apply() const override { QGraphics::SetTexture(nullptr, 0.5f, 0.25f, 0.5f, 0.5f, 2, 1, Vect2{8, 8}); }
};

TEST_F(DrawStateTest, ClockwiseQuadTakesItsCornersFromTheBottomLeft)
{
    Submit_TexturedQuadCW(Vect2{0, 0}, Vect2{0, 10}, Vect2{10, 10}, Vect2{10, 0},
                          std::make_shared<RectSubTexture>());
    const VertexPCUAdv* v = mGL.Vertices<VertexPCUAdv>(m_BatchPCUAdv.buffer);
    // Vertices p0, p1, p3, p1, p3, p2; the bottom gets the larger v.
    const float expected[6][4] = {{0, 0, 0.5f, 0.75f}, {0, 10, 0.5f, 0.25f}, {10, 0, 1, 0.75f},
                                  {0, 10, 0.5f, 0.25f}, {10, 0, 1, 0.75f},   {10, 10, 1, 0.25f}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].pos[0], expected[i][0]) << i;
        EXPECT_EQ(v[i].pos[1], expected[i][1]) << i;
        EXPECT_EQ(v[i].uv[0], expected[i][2]) << i;
        EXPECT_EQ(v[i].uv[1], expected[i][3]) << i;
        EXPECT_EQ(v[i].attr0[0], 1.0f) << i;
        EXPECT_EQ(v[i].blur[1], 2.0f) << i;  // the sub-texture's HDR multiplier
        EXPECT_EQ(v[i].blur[2], 1.0f) << i;
    }
}

TEST_F(DrawStateTest, TexQuadFormsCarryTheirCornerDataAndErosion)
{
    sTexQuad q{};
    for (int c = 0; c < 4; ++c) {
        q.corner[c].position = Vect3{float(c), float(10 * c), 99};
        q.corner[c].uv = Vect2{1, 1};
        q.corner[c].attr0 = Vect4{float(c), 0, 0, 1};
        q.corner[c].attr1 = Vect4{0, float(c), 0, 1};
    }
    q.blur = 0.5f;
    q.hdrMultiplier = 3;
    q.hdrAdd = 4;
    q.erosion[0] = 7;
    q.erosion[1] = 8;
    SetHDRParams(2, 1);
    m_vtxUVScale = Vect2{0.5f, 0.5f};
    m_vtxUVTranslate = Vect2{0.25f, 0};
    SetCurrentDepth(0.125f);
    Submit_ParticleErosionQuad(EffectDefault, 0, q);
    EXPECT_EQ(m_BatchVertexType, ParticleErode);
    const VertexParticleErode* v = mGL.Vertices<VertexParticleErode>(m_BatchParticleErode.buffer);
    const int order[6] = {0, 3, 1, 3, 1, 2};
    for (int i = 0; i < 6; ++i) {
        const VertexPCUAdv& b = v[i].base;
        EXPECT_EQ(b.pos[0], float(order[i])) << i;
        EXPECT_EQ(b.pos[2], 0.125f) << i;
        EXPECT_EQ(b.attr0[0], float(order[i])) << i;
        EXPECT_EQ(b.attr1[1], float(order[i])) << i;
        EXPECT_EQ(b.uv[0], 0.75f) << i;
        EXPECT_EQ(b.uv[1], 0.5f) << i;
        EXPECT_EQ(std::vector<float>(b.blur, b.blur + 4), (std::vector<float>{0.5f, 6, 5, 0})) << i;
        EXPECT_EQ(std::vector<float>(v[i].erosion, v[i].erosion + 4), (std::vector<float>{7, 8, 0, 0})) << i;
    }
}

}  // namespace

// Level vertex-buffer files and their two passes, and the frame's deferred
// actor quads, on the recording GL table.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effect_fixtures.h"
#include "graphics/deferred_actors.h"
#include "graphics/device.h"
#include "graphics/device_texture.h"
#include "graphics/draw_state.h"
#include "graphics/effect_helpers.h"
#include "graphics/level_vertex_buffers.h"
#include "graphics/pvw_effect.h"
#include "graphics/standard_effects.h"
#include "graphics/texture_manager.h"
#include "log_capture.h"
#include "recording_effect_backend.h"
#include "recording_gl.h"
#include "temp_vfs.h"

namespace {

using namespace QGraphics;
using gfxtest::GLCall;

std::vector<unsigned char> Fixture(const char* name)
{
    std::ifstream in(std::string(DRASK_FIXTURES_DIR) + "/vertex_buffers/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<GLuint> gDeleted;
std::map<GLuint, std::vector<unsigned char>> gUploaded;

class TilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mVfs.Ok());
        gfxtest::gRec = gfxtest::Recording{};
        mVfs.Write("shaders/test.fxc", gfxtest::WriteEffect(gfxtest::TestEffectDescription()));
        Rendering::EffectManager::s_instance = &mEffects;
        ResetDrawState();
        ResetEffectHelpers();
        ResetDeferedActors();
        m_ShaderProgramCalls =
            ShaderProgramCalls{[](MOJOSHADER_glProgram*) {}, [](int, int, unsigned, int, int, unsigned, const void*) {},
                               [] {}};
        mGL.RecordDrawing();
        gDeleted.clear();
        gUploaded.clear();
        pglfn_glDeleteBuffersARB = [](GLsizei n, const GLuint* names) {
            for (GLsizei i = 0; i < n; ++i) gDeleted.push_back(names[i]);
        };
        pglfn_glBufferDataARB = [](GLenum, GLsizeiptrARB size, const void* data, GLenum) {
            auto& store = gfxtest::RecordingGL::sCurrent->mStorage[gfxtest::RecordingGL::sCurrent->mBound];
            store.assign(size_t(size), 0);
            if (data) store.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
            if (data) gUploaded[gfxtest::RecordingGL::sCurrent->mBound] = store;
        };
        pglfn_glBindTexture = [](GLenum, GLuint name) { gfxtest::RecordingGL::sCurrent->Add("glBindTexture", {name}); };
        m_texUnitCount = 4;
        m_TextureState = mUnits;
        m_ResolutionWidth = 1280;
        m_ResolutionHeight = 720;
        mEffect = std::make_unique<QGHelper::PVWEffect>("shaders/test.fxc");
        mEffect->OnCreateDevice();
        for (auto* table : {&m_DefaultEffect, &m_ActorEffect})
            for (auto& row : *table)
                for (auto& e : row) e = mEffect.get();
        glGenBuffersARB(1, &m_DeferedActor.buffer);
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, m_DeferedActor.buffer);
        glBufferDataARB(GL_ARRAY_BUFFER_ARB, 30000 * 72, nullptr, GL_STREAM_DRAW_ARB);
    }
    void TearDown() override
    {
        m_VBs.clear();
        for (auto* table : {&m_DefaultEffect, &m_ActorEffect})
            for (auto& row : *table)
                for (auto& e : row) e = nullptr;
        mEffect->OnDestroyDevice();
        mEffects.Unload(mEffect->GetKey());
        mEffect.reset();
        Rendering::EffectManager::s_instance = nullptr;
        m_TextureState = nullptr;
        m_texUnitCount = 0;
        ResetDeferedActors();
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
};

// Entries as (id, tile bytes, depth bytes), whatever their buffers.
std::vector<std::tuple<uint32_t, std::vector<unsigned char>, std::vector<unsigned char>>> Contents()
{
    std::vector<std::tuple<uint32_t, std::vector<unsigned char>, std::vector<unsigned char>>> out;
    for (const auto& [id, vb] : m_VBs) out.emplace_back(id, vb.tileVertices, vb.depthVertices);
    return out;
}

TEST_F(TilesTest, FilesWithAndWithoutTheTagLoadTheSameEntries)
{
    LoadVBs(Fixture("untagged.vb"));
    const auto untagged = Contents();
    m_VBs.clear();
    LoadVBs(Fixture("tagged.vb"));
    EXPECT_EQ(Contents(), untagged);
    ASSERT_EQ(m_VBs.size(), 3u);
    const VBInfo* a = GetVBInfo(11);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->tileVertexCount, 3);
    EXPECT_EQ(a->depthVertexCount, 6);
    // The buffers hold the file's bytes: vertex 0 of tile 11 is (1, 1, 0, 0).
    EXPECT_EQ(gUploaded[a->tileBuffer], a->tileVertices);
    const float* v = reinterpret_cast<const float*>(a->tileVertices.data());
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[4], 2.0f);  // vertex 1: x = seed + 1
    // D = 0: no depth buffer.
    EXPECT_NE(GetVBInfo(22)->tileBuffer, 0u);
    EXPECT_EQ(GetVBInfo(22)->depthBuffer, 0u);
    EXPECT_EQ(GetVBInfo(99), nullptr);
    // "VBS" with a non-zero fourth byte is no tag.
    m_VBs.clear();
    LoadVBs(Fixture("fake_tag.vb"));
    EXPECT_TRUE(m_VBs.empty());
}

TEST_F(TilesTest, ARepeatedIdReplacesItsBuffers)
{
    LoadVBs(Fixture("repeated.vb"));
    ASSERT_EQ(m_VBs.size(), 1u);
    const VBInfo& vb = m_VBs.at(11);
    EXPECT_EQ(vb.tileVertexCount, 6);
    EXPECT_EQ(vb.depthBuffer, 0u);
    // The first entry's two buffers were deleted.
    EXPECT_EQ(gDeleted.size(), 2u);
    EXPECT_EQ(std::count(gDeleted.begin(), gDeleted.end(), vb.tileBuffer), 0);
}

TEST_F(TilesTest, DamagedFilesKeepTheCompleteEntriesAndSayWhy)
{
    const std::pair<const char*, size_t> cases[] = {{"cut_short.vb", 2}, {"negative.vb", 1}};
    for (auto [name, kept] : cases) {
        SCOPED_TRACE(name);
        gfxtest::LogCapture log(db::LOAD_ID);
        m_VBs.clear();
        LoadVBs(Fixture(name));
        EXPECT_EQ(m_VBs.size(), kept);
        EXPECT_EQ(log.Count("Vertex buffer entry"), 1);
    }
    gfxtest::LogCapture log(db::LOAD_ID);
    m_VBs.clear();
    LoadVBs(std::vector<unsigned char>{1, 0});
    EXPECT_TRUE(m_VBs.empty());
    EXPECT_EQ(log.Count("too short"), 1);
}

TEST_F(TilesTest, DeviceDestroyAndCreateRebuildTheBuffersFromTheKeptBytes)
{
    LoadVBs(Fixture("tagged.vb"));
    const auto before = Contents();
    DeleteLevelBuffers();
    for (const auto& [id, vb] : m_VBs) EXPECT_EQ(vb.tileBuffer + vb.depthBuffer, 0u) << id;
    EXPECT_EQ(gDeleted.size(), 5u);  // 3 tile, 2 depth
    gUploaded.clear();
    UploadLevelBuffers();
    EXPECT_EQ(Contents(), before);
    EXPECT_EQ(gUploaded.size(), 5u);
    for (const auto& [id, vb] : m_VBs) {
        EXPECT_EQ(gUploaded[vb.tileBuffer], vb.tileVertices) << id;
        if (vb.depthBuffer) {
            EXPECT_EQ(gUploaded[vb.depthBuffer], vb.depthVertices) << id;
        }
    }
}

TEST_F(TilesTest, FadedLayersSkipTheDepthPassOnly)
{
    LoadVBs(Fixture("tagged.vb"));
    struct Case {
        float alpha;
        size_t depthDraws;
    };
    for (Case c : {Case{1.0f, 2}, Case{0.5f, 0}}) {
        SCOPED_TRACE(c.alpha);
        SetTintModifiers(Vect4{1, 1, 1, c.alpha});
        mGL.mCalls.clear();
        ZLevelTile_Begin();
        ZLevelTile_SetInfo();
        for (unsigned id : {11u, 22u, 33u, 99u}) ZLevelTile_Submit(id);
        ZLevelTIle_End();
        EXPECT_EQ(Draws().size(), c.depthDraws);
        if (c.depthDraws) {
            EXPECT_EQ(Draws()[0], (GLCall{"glDrawArrays", {GL_TRIANGLES, 0, 6}}));
        }
        mGL.mCalls.clear();
        TexturedLevelTile_Begin(false);
        TexturedLevelTile_SetInfo();
        for (unsigned id : {11u, 22u, 33u, 99u}) TexturedLevelTile_Submit("tile.dds", id, 0, 0, 0);
        TexturedLevelTile_End();
        EXPECT_EQ(Draws(), (std::vector<GLCall>{{"glDrawArrays", {GL_TRIANGLES, 0, 3}},
                                                {"glDrawArrays", {GL_TRIANGLES, 0, 6}},
                                                {"glDrawArrays", {GL_TRIANGLES, 0, 3}}}));
    }
}

// A sprite of its own device texture covering a rectangle.
std::shared_ptr<Rendering::SubTexture> Sprite(std::shared_ptr<Rendering::Texture> texture)
{
    auto sub = std::make_shared<Rendering::SubTexture>();
    sub->mTexture = std::move(texture);
    sub->mU = 0.25f;
    sub->mV = 0.5f;
    sub->mW = 0.5f;
    sub->mH = 0.25f;
    return sub;
}

std::shared_ptr<Rendering::Texture> TileTexture(uint32_t name)
{
    auto t = std::make_shared<Rendering::Texture>("sprite.dds", ALLOC_TYPE_MAX);
    t->SetHWTexture(new HWTexture(name, 8, 8));
    return t;
}

const MAdd kColour{Vect4{1, 1, 1, 1}, Vect4{0, 0, 0, 0}};

void Quad(float key, const std::shared_ptr<Rendering::SubTexture>& sprite)
{
    Submit_DeferedActorQuad(Vect2{0, 0}, Vect2{0, 1}, Vect2{1, 1}, Vect2{1, 0}, key, kColour, sprite, 1, 0);
}

TEST_F(TilesTest, QuadsDrawLargerKeyFirstKeepingSubmissionOrder)
{
    auto sprite = Sprite(TileTexture(7));
    m_DeferedActor.used = 0;
    Begin_DeferedActors();
    Begin_DeferedActor(nullptr);
    for (float key : {5.0f, 7.0f, 5.0f}) Quad(key, sprite);
    End_DeferedActor();
    End_DeferedActors();
    EXPECT_EQ(Draws(), (std::vector<GLCall>{{"glDrawArrays", {GL_TRIANGLES, 6, 6}},
                                            {"glDrawArrays", {GL_TRIANGLES, 0, 6}},
                                            {"glDrawArrays", {GL_TRIANGLES, 12, 6}}}));
}

TEST_F(TilesTest, AlternatingSpriteTexturesSplitTheActorsMaterial)
{
    auto a = Sprite(TileTexture(7)), b = Sprite(TileTexture(8));
    Begin_DeferedActors();
    Begin_DeferedActor(nullptr);
    Quad(1, a);
    Quad(1, b);
    Quad(1, a);
    EXPECT_EQ(da_material_idx, 2);
    const DA_Material* m = da_material_info;
    EXPECT_EQ(m[0].texture1->GetGLName(), 7u);
    EXPECT_EQ(m[1].texture1->GetGLName(), 8u);
    EXPECT_EQ(m[2].texture1->GetGLName(), 7u);
    for (int i = 1; i < 3; ++i) EXPECT_TRUE(std::equal(m[i].words, m[i].words + 32, m[0].words)) << i;
    // A null description: multiply-add (1, 1, 0, 0), multiplier 0.
    EXPECT_EQ(std::vector<float>(m[0].words + 24, m[0].words + 32), (std::vector<float>{1, 1, 0, 0, 0, 0, 0, 0}));
    End_DeferedActor();
    End_DeferedActors();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m[i].texture1, nullptr);
}

TEST_F(TilesTest, StencilTaggedQuadsCarryOneInTheLastCoordinate)
{
    auto sprite = Sprite(TileTexture(7));
    m_DeferedActor.used = 0;
    Begin_DeferedActors();
    Begin_DeferedActor(nullptr);
    Quad(1, sprite);
    BeginStencilTag();
    Quad(1, sprite);
    EndStencilTag();
    Quad(1, sprite);
    const VertexActor* v = mGL.Vertices<VertexActor>(m_DeferedActor.buffer);
    for (int q = 0; q < 3; ++q)
        for (int i = 0; i < 6; ++i) EXPECT_EQ(v[6 * q + i].t3[3], q == 1 ? 1.0f : 0.0f) << q << "," << i;
    // Corners p0, p1, p2, p0, p2, p3 with the sprite rectangle.
    EXPECT_EQ(v[0].t2[0], 0.25f);
    EXPECT_EQ(v[0].t2[1], 0.75f);
    EXPECT_EQ(v[2].t2[0], 0.75f);
    EXPECT_EQ(v[2].t2[1], 0.5f);
    EXPECT_EQ(v[5].pos[0], 1.0f);
    EXPECT_EQ(v[5].pos[1], 0.0f);
    End_DeferedActor();
    End_DeferedActors();
}

TEST_F(TilesTest, OverfullFramesDropWithOneLineNeverOverwrite)
{
    gfxtest::LogCapture log(db::GAME_ID);
    auto sprite = Sprite(TileTexture(7));
    m_DeferedActor.used = 0;
    Begin_DeferedActors();
    Begin_DeferedActor(nullptr);
    for (int i = 0; i < 1005; ++i) Quad(float(i), sprite);
    EXPECT_EQ(da_quad_count, kMaxDeferedQuads);
    EXPECT_EQ(m_DeferedActor.used, 6000);
    EXPECT_EQ(log.Count("Deferred actors"), 1);
    End_DeferedActor();
    End_DeferedActors();
    EXPECT_EQ(Draws().size(), size_t(kMaxDeferedQuads));

    // 100 materials: the 101st actor's quads are dropped.
    Begin_DeferedActors();
    for (int i = 0; i < 101; ++i) {
        Begin_DeferedActor(nullptr);
        Quad(1, sprite);
        End_DeferedActor();
    }
    EXPECT_LE(da_material_idx, kMaxDeferedMaterials - 1);
    End_DeferedActors();
}

TEST_F(TilesTest, DisplacementsSwitchedOffDropTheQueueAndItsSprites)
{
    auto sprite = Sprite(TileTexture(7));
    Queue_DisplacementQuadCW(Vect3{}, Vect3{}, Vect3{}, Vect3{}, 1, 2, sprite);
    EXPECT_EQ(sprite.use_count(), 2);
    DisplacementsEnable(false);
    ProcessDisplacements();
    EXPECT_TRUE(m_DisplacementBatch.empty());
    EXPECT_EQ(sprite.use_count(), 1);
    EXPECT_TRUE(Draws().empty());
}

}  // namespace

// The animation node (one frame of an animation from the effect's bank) and
// the mesh node (a mesh, two colours and deformers; draws nothing).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "fx/fx_anim_node.h"
#include "fx/fx_mesh_node.h"
#include "fx/fx_particles_node.h"
#include "fx_test_support.h"
#include "graphics/deformer.h"
#include "graphics/mesh.h"
#include "support/log_capture.h"

namespace {

using FX::FXAnimNode;
using FX::FXMeshNode;

// An animation library whose named files fail to load.
struct Animations : fxtest::FakeAnimations {
    std::set<std::string> failing;
    bool LoadAnimDefs(const char* bank, const char* path, bool reload, int& handle) override
    {
        const bool ok = fxtest::FakeAnimations::LoadAnimDefs(bank, path, reload, handle);
        if (!failing.count(path)) return ok;
        handle = kNoHandle;
        return false;
    }
};

struct AnimFixture {
    Animations library;
    FX::FXObjectData data{"sparks", &library};
    fxtest::FakeAnimation animation;
    AnimFixture() { library.bankAnimations[{data.GetAnimBankHash(), Util::HashI("burst")}] = &animation; }

    std::unique_ptr<FXAnimNode> Load(const drfx::Anim& a, drfx::Trailer trailer = {2, 0, 1},
                                     bool* failedReader = nullptr)
    {
        return fxtest::LoadNode<FXAnimNode>(
            data, [&](drfx::Writer& w) { drfx::AnimNode(w, fxtest::GlowHeader(), a, trailer); }, failedReader);
    }
};

drfx::Anim Burst()
{
    drfx::Anim a;
    a.file = "fx/burst";
    a.name = "burst";
    return a;
}

TEST(FXAnimNodeTest, DrawsTheFrameOfItsPhase)
{
    struct Case {
        const char* what;
        drfx::Trailer trailer;
        float t;
        unsigned frames;
        int frame;  // -1: nothing drawn
    };
    const Case cases[] = {
        {"8 frames at normalised time 2.3", {2, 0, 1}, 2.3f, 8, 2},
        {"the phase, not the time, picks the frame", {2, 0, 2}, 4.6f, 8, 2},
        {"a single pass at its middle", {0, 0, 1}, 0.5f, 8, 4},
        {"a single pass at its very end starts over", {0, 0, 1}, 1.0f, 8, 0},
        {"just before the end the last frame", {2, 0, 1}, 0.99f, 8, 7},
        {"after a single pass nothing", {0, 0, 1}, 1.5f, 8, -1},
        {"before its start nothing", {2, 1, 1}, 0.5f, 8, -1},
        {"forever has no phase", {1, 0, 1}, 0.5f, 8, -1},
        {"while children live: never alive", {3, 0, 1}, 0.5f, 8, -1},
        {"an animation without frames", {2, 0, 1}, 0.5f, 0, -1},
    };
    for (const Case& c : cases) {
        AnimFixture f;
        f.animation.frames = c.frames;
        auto node = f.Load(Burst(), c.trailer);
        ASSERT_NE(node, nullptr) << c.what;
        fxtest::Scene scene;
        FX::RenderContext ctx = scene.Context();
        node->RenderNode(ctx, c.t);
        if (c.frame < 0) {
            EXPECT_TRUE(f.animation.draws.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(f.animation.draws.size(), 1u) << c.what;
        EXPECT_EQ(f.animation.draws[0].mFrame, unsigned(c.frame)) << c.what;
    }
}

TEST(FXAnimNodeTest, PlacementColourAndBank)
{
    AnimFixture f;
    f.library.fileXform = Mat3x2(1, 0, 7, 0, 1, -3);  // the file's own offset
    drfx::Anim a = Burst();
    a.scaleX = {{0, 2}};
    a.scaleY = {{0, 3}};
    drfx::RenderHeader h = fxtest::GlowHeader();
    h.colour = drfx::VectorProperty::Constant(Vect3(0.25f, 0.5f, 1));
    h.alpha = drfx::FloatProperty::Constant(0.75f);
    h.hdrMultiply = drfx::FloatProperty::Constant(4);
    auto node = fxtest::LoadNode<FXAnimNode>(
        f.data, [&](drfx::Writer& w) { drfx::AnimNode(w, h, a, {2, 0, 1}); });
    ASSERT_NE(node, nullptr);
    fxtest::Scene scene;
    scene.spawn.m_xform(0, 3) = 100;
    scene.spawn.m_xform(1, 3) = 200;
    FX::RenderContext ctx = scene.Context();
    node->Render(ctx, 0.5f);
    ASSERT_EQ(f.animation.draws.size(), 1u);
    const FX::FXAnimDraw& d = f.animation.draws[0];
    // Effect placement x (scale x, -scale y) x file transform.
    EXPECT_EQ(d.mPlacement(0, 0), 2.0f);
    EXPECT_EQ(d.mPlacement(1, 1), -3.0f);
    EXPECT_EQ(d.mPlacement(0, 3), 100.0f + 2 * 7);
    EXPECT_EQ(d.mPlacement(1, 3), 200.0f + 3 * 3);
    EXPECT_EQ(d.mSourceBank, f.data.GetAnimBankHash());
    EXPECT_EQ(d.mColour.mul, Vect4(0.25f, 0.5f, 1, 0.75f));
    EXPECT_EQ(d.mColour.add, Vect4(0, 0, 0, 0));
    // The HDR values of the header are not passed on.
    EXPECT_EQ(d.mHDRMultiply, 1.0f);
    EXPECT_EQ(d.mHDRAdd, 0.0f);
    EXPECT_EQ(d.mDepth, -1.0f);
    // Nothing of the node goes to the batch itself.
    EXPECT_TRUE(scene.graphics.calls.empty());
}

TEST(FXAnimNodeTest, LoadsItsFilesAndReleasesThemOnDestruction)
{
    AnimFixture f;
    drfx::Anim a = Burst();
    a.extraFiles = {"fx/extra1", "fx/extra2"};
    auto node = fxtest::LoadNode<FXAnimNode>(
        f.data, [&](drfx::Writer& w) { drfx::AnimNode(w, fxtest::GlowHeader(), a, {2, 0, 1}); });
    ASSERT_NE(node, nullptr);
    const std::vector<std::string> loads = {"sparks Animations/fx/burst.canim 0", "sparks Animations/fx/extra1.canim 0",
                                            "sparks Animations/fx/extra2.canim 0"};
    EXPECT_EQ(f.library.loads, loads);
    EXPECT_EQ(node->mHandle, 1);
    EXPECT_EQ(node->mExtraHandles, (std::vector<int>{2, 3}));
    node.reset();
    EXPECT_EQ(f.library.unloads, (std::vector<int>{2, 3, 1}));
}

TEST(FXAnimNodeTest, LoadFailures)
{
    struct Case {
        const char* what;
        drfx::Anim anim;
        std::string failing;
        size_t loads;  // files asked for before the failure
        const char* line;
    };
    auto withExtras = [](std::vector<std::string> extras) {
        drfx::Anim a = Burst();
        a.extraFiles = std::move(extras);
        return a;
    };
    drfx::Anim unsafe = Burst();
    unsafe.file = "../secret";
    drfx::Anim lying = Burst();
    lying.overrideCount = true;
    lying.countOverride = 1 << 30;
    drfx::Anim longName = Burst();
    longName.name = std::string(256, 'n');
    const Case cases[] = {
        {"the main file", Burst(), "Animations/fx/burst.canim", 1, "Could not load fx canim file: Animations/fx/burst.canim"},
        // The names after the failing one are not even read.
        {"an extra file", withExtras({"a", "b", "c"}), "Animations/b.canim", 3, "Could not load fx canim file: Animations/b.canim"},
        {"a name leaving the folder", unsafe, "", 0, "Could not load fx canim file: Animations/../secret.canim"},
        {"more extra names than bytes", lying, "", 1, "do not fit"},
        {"a short string longer than 255 bytes", longName, "", 0, "longer than 255"},
    };
    for (const Case& c : cases) {
        test_support::LogCapture game(db::GAME_ID);
        test_support::LogCapture load(db::LOAD_ID);
        AnimFixture f;
        if (!c.failing.empty()) f.library.failing.insert(c.failing);
        EXPECT_EQ(f.Load(c.anim), nullptr) << c.what;
        EXPECT_EQ(f.library.loads.size(), c.loads) << c.what;
        EXPECT_TRUE(game.Contains(c.line) || load.Contains(c.line)) << c.what;
    }
}

TEST(FXAnimNodeTest, NamesOfExactly255BytesAndNoFileLoad)
{
    {
        // A negative extra count names no files.
        AnimFixture f;
        drfx::Anim negative = Burst();
        negative.overrideCount = true;
        negative.countOverride = -1;
        auto node = f.Load(negative);
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->mExtraHandles.empty());
    }
    AnimFixture f;
    drfx::Anim a = Burst();
    a.name = std::string(255, 'n');
    auto node = f.Load(a);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->mAnimNameHash, Util::HashI(a.name.c_str()));
    // Without a file name nothing is loaded and the node still draws from the bank.
    AnimFixture g;
    drfx::Anim noFile = Burst();
    noFile.file.clear();
    auto bare = g.Load(noFile);
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(g.library.loads.empty());
    EXPECT_EQ(bare->mHandle, -1);
    fxtest::Scene scene;
    FX::RenderContext ctx = scene.Context();
    bare->Render(ctx, 0.5f);
    EXPECT_EQ(g.animation.draws.size(), 1u);
}

TEST(FXAnimNodeTest, AMissingAnimationIsReportedOnlyWhenDebugging)
{
    for (bool debug : {false, true}) {
        test_support::LogCapture log(db::GAME_ID);
        AnimFixture f;
        drfx::Anim a = Burst();
        a.name = "absent";
        auto node = f.Load(a);
        ASSERT_NE(node, nullptr);
        fxtest::Scene scene;
        FX::RenderContext ctx(scene.batch, scene.spawn, scene.dynamic, Vect3(), 1.0f, debug);
        node->Render(ctx, 0.5f);
        EXPECT_EQ(log.Contains("FXAnimNode::Render -- anim 0x0 with name PRODUCTION has 0 frames"), debug);
    }
}

// --- mesh ------------------------------------------------------------------

// The process's mesh cache and deformer kinds for one test.
struct MeshFixture {
    Rendering::MeshManager meshes;
    DeformerFactory deformers;
    FX::FXObjectData data{"sparks"};
    MeshFixture()
    {
        Rendering::MeshManager::s_instance = &meshes;
        DeformerFactory::s_instance = &deformers;
    }
    ~MeshFixture()
    {
        Rendering::MeshManager::s_instance = nullptr;
        DeformerFactory::s_instance = nullptr;
    }
    std::unique_ptr<FXMeshNode> Load(const drfx::Mesh& m, bool* failedReader = nullptr)
    {
        return fxtest::LoadNode<FXMeshNode>(
            data, [&](drfx::Writer& w) { drfx::MeshNode(w, fxtest::GlowHeader(), m, {2, 0, 1}); }, failedReader);
    }
};

drfx::MeshDeformer Pinch(const char* type, float value)
{
    drfx::DeformerBlock block;
    block.name = "Amount";
    block.floatCount = 18;
    block.games = {{{{{0.0f, value}, {1.0f, 2 * value}}}, {value + 1}}};
    return drfx::MeshDeformer{type, {block}};
}

TEST(FXMeshNodeTest, ReadsItsMeshColoursAndDeformersAndDrawsNothing)
{
    MeshFixture f;
    drfx::Mesh m;
    m.name = "swirl";
    m.colourA = 0x80FF0000u;
    m.colourB = 0xFF00FF00u;
    m.deformers = {Pinch("Pinch", 3), Pinch("TWIST", 5)};
    bool failedReader = true;
    auto node = f.Load(m, &failedReader);
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(failedReader);
    const FX::FXMeshData& mesh = node->mMesh;
    EXPECT_EQ(mesh.mMeshId, Util::HashI("meshes/swirl"));
    EXPECT_NE(f.meshes.Find(mesh.mMeshId), nullptr);
    // The file's second colour first.
    EXPECT_EQ(mesh.mColours[0], Vect4(0, 1, 0, 1));
    EXPECT_EQ(mesh.mColours[1], Vect4(1, 0, 0, 128.0f / 255.0f));
    ASSERT_EQ(mesh.mDeformers.size(), 2u);
    const float values[] = {3, 5};
    for (size_t i = 0; i < 2; ++i) {
        const auto& parameters = mesh.mDeformers[i]->GetParameters();
        ASSERT_EQ(parameters.size(), 1u);
        EXPECT_EQ(parameters[0].floatCount, 18u);
        const std::vector<float> at = mesh.mDeformers[i]->BuildParameterValues(0, 0.5f);
        EXPECT_EQ(at[16], 1.5f * values[i]);
        EXPECT_EQ(at[17], values[i] + 1);
    }
    fxtest::Scene scene;
    FX::RenderContext ctx = scene.Context();
    node->RenderNode(ctx, 0.5f);
    EXPECT_TRUE(scene.graphics.calls.empty());
    // Destroying the node lets go of its mesh.
    node.reset();
    EXPECT_EQ(f.meshes.Find(Util::HashI("meshes/swirl")), nullptr);
}

TEST(FXMeshNodeTest, LoadFailures)
{
    struct Case {
        const char* what;
        drfx::Mesh mesh;
        const char* line;
    };
    drfx::Mesh unknown;
    unknown.name = "swirl";
    unknown.deformers = {Pinch("bend", 1)};
    drfx::Mesh lying;
    lying.name = "swirl";
    lying.overrideCount = true;
    lying.countOverride = 0x7FFFFFFFu;
    drfx::Mesh unsafe;
    unsafe.name = "../../etc/passwd";
    drfx::Mesh damaged;
    damaged.name = "swirl";
    damaged.deformers = {Pinch("pinch", 1)};
    damaged.deformers[0].blocks[0].floatCount = Deformer::kMaxFloatCount + 1;
    const Case cases[] = {
        {"a deformer kind nobody knows", unknown, "unknown deformer type 'bend'"},
        {"more deformers than bytes", lying, "do not fit"},
        {"a mesh name leaving the folder", unsafe, "refused mesh name"},
        {"a damaged deformer record", damaged, "is damaged"},
    };
    for (const Case& c : cases) {
        test_support::LogCapture log(db::LOAD_ID);
        MeshFixture f;
        EXPECT_EQ(f.Load(c.mesh), nullptr) << c.what;
        EXPECT_TRUE(log.Contains(c.line)) << c.what;
    }
    // Every cut of a whole record fails.
    MeshFixture f;
    drfx::Mesh whole;
    whole.name = "swirl";
    whole.deformers = {Pinch("pinch", 1)};
    drfx::Writer w;
    drfx::MeshNode(w, fxtest::GlowHeader(), whole, {2, 0, 1});
    const drfx::Bytes bytes = w.Take();
    for (size_t cut = 4; cut < bytes.size(); ++cut) {
        const drfx::Bytes part(bytes.begin(), bytes.begin() + long(cut));
        BinaryReaderChecked in(part);
        in.ReadBytes(4);
        FXMeshNode node;
        EXPECT_FALSE(node.LoadNode(f.data, in, 3, false)) << "cut at " << cut;
    }
}

}  // namespace

// --- damaged records of all three nodes -------------------------------------

namespace {

// Deterministic byte and value damage to a valid record: each variant must
// either fail to load or load and draw without fault (the sanitizers watch).
template <class N>
void LoadAndDrawDamaged(const drfx::Bytes& whole, const FX::FXObjectData& data, uint32_t seed, int variants)
{
    cDeterministicRand rand(seed);
    const float specials[] = {NAN, INFINITY, -INFINITY, 3e38f, -3e38f, 1e-40f, 0.0f, -1.0f};
    int loaded = 0;
    for (int v = 0; v < variants; ++v) {
        drfx::Bytes bytes = whole;
        const int edits = 1 + int(rand.Next() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = 4 + rand.Next() % (bytes.size() - 4);
            if (rand.Next() % 2 && at + 4 <= bytes.size()) {
                const float f = specials[rand.Next() % 8];
                std::memcpy(&bytes[at], &f, 4);
            } else {
                bytes[at] = char(rand.Next());
            }
        }
        BinaryReaderChecked in(bytes);
        in.ReadBytes(4);
        N node;
        if (!node.LoadNode(data, in, 3, false)) continue;
        ++loaded;
        fxtest::Scene scene;
        scene.spawn.m_rand.SetSeed(rand.Next());
        FX::RenderContext ctx(scene.batch, scene.spawn, scene.dynamic, Vect3(), 1.0f, true);
        for (float t : {0.0f, 0.5f, 3.75f, 1e30f, NAN}) {
            node.RenderNode(ctx, t);
            node.DebugRender(ctx, t);
        }
        scene.batch.Resolve();
    }
    EXPECT_GT(loaded, 0) << "no variant loaded: the damage is too coarse to reach drawing";
}

}  // namespace

TEST(FXNodeDamageTest, DamagedParticleAnimationAndMeshRecordsNeverFault)
{
    test_support::LogCapture game(db::GAME_ID);
    test_support::LogCapture load(db::LOAD_ID);
    {
        drfx::Particles p;
        p.emissionTimes = {0.0f, 0.1f, 0.3f, 0.7f};
        p.emitter.shape = 3;
        p.emitter.direction = 3;
        p.emitter.cone = 0.5f;
        p.emitter.radius = drfx::FloatProperty::Keyed({{0, 1}, {1, 20}});
        p.speed = drfx::FloatProperty::Lerp(10, 40);
        p.drag = 2;
        p.alignToMotion = true;
        p.stretch = 0.1f;
        p.maxLife = 2;
        drfx::Writer w;
        drfx::ParticlesNode(w, fxtest::GlowHeader(), p, {2, 0, 1});
        FX::FXObjectData data("sparks");
        LoadAndDrawDamaged<FX::FXParticlesNode>(w.Take(), data, 101, 600);
    }
    {
        AnimFixture f;
        drfx::Anim a = Burst();
        a.scaleX = {{0, 1}, {1, 2}};
        a.extraFiles = {"fx/extra"};
        drfx::Writer w;
        drfx::AnimNode(w, fxtest::GlowHeader(), a, {2, 0, 1});
        LoadAndDrawDamaged<FXAnimNode>(w.Take(), f.data, 202, 600);
    }
    {
        MeshFixture f;
        drfx::Mesh m;
        m.name = "swirl";
        m.deformers = {Pinch("pinch", 2)};
        drfx::Writer w;
        drfx::MeshNode(w, fxtest::GlowHeader(), m, {2, 0, 1});
        LoadAndDrawDamaged<FXMeshNode>(w.Take(), f.data, 303, 600);
    }
}

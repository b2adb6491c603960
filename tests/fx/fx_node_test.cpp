// The node base (life and normalised time), the render context's transform,
// the render header and the three kinds of FX texture.
#include "fx/fx_node.h"

#include <gtest/gtest.h>

#include "fx/fx_shape_nodes.h"
#include "fx_test_support.h"
#include "support/log_capture.h"

namespace {

using fxtest::Scene;

// A node with only the base's rules.
struct PlainNode : FX::FXNode {
    bool Load(const FX::FXObjectData&, BinaryReader&, int, bool) override { return true; }
    void Render(FX::RenderContext&, float) const override {}
};

TEST(FXNodeTest, LifeModesAndNormalisedTime)
{
    struct Case {
        int32_t mode;
        float start, duration, t;
        bool alive;
        bool hasTime;
        float n;  // checked when written
        bool written;
    };
    const Case cases[] = {
        {0, 1, 2, 3.0f, true, true, 1.0f, true},
        {0, 1, 2, 3.01f, false, false, 1.005f, true},  // written although past the end
        {0, 1, 2, 2.0f, true, true, 0.5f, true},
        {0, 1, 2, 0.5f, true, false, 0, false},  // before start
        {2, 0, 2, 5.0f, true, true, 2.5f, true},
        {1, 0, 2, 1.0f, true, false, 0, false},
        {3, 0, 2, 5.0f, false, true, 2.5f, true},
        {7, 0, 2, 1.0f, false, false, 0, false},
        {2, 0, 0, 1.0f, true, false, 0, false},  // no duration
        {0, 0, -1, 0.0f, false, false, 0, false},
    };
    FX::FXDynamicParams dynamic;
    for (const Case& c : cases) {
        PlainNode node;
        node.mLifeMode = c.mode;
        node.mStart = c.start;
        node.mDuration = c.duration;
        float n = -77.0f;
        EXPECT_EQ(node.IsAlive(dynamic, c.t), c.alive) << c.mode << " at " << c.t;
        EXPECT_EQ(node.CalculateNormalizedTime(c.t, n), c.hasTime) << c.mode << " at " << c.t;
        EXPECT_FLOAT_EQ(n, c.written ? c.n : -77.0f) << c.mode << " at " << c.t;
    }
    EXPECT_FLOAT_EQ(FX::Phase(2.5f), 0.5f);
}

// Moves its children by (10, 0, 0) and doubles them along x; records the times asked.
struct ShiftTransformer : FX::FXTransformerNode {
    mutable std::vector<float> asked;
    bool Load(const FX::FXObjectData&, BinaryReader&, int, bool) override { return true; }
    void Render(FX::RenderContext&, float) const override {}
    void Transform(Mat4& m, float t) const override
    {
        asked.push_back(t);
        Mat4 local;
        local(0, 0) = 2.0f;
        local(0, 3) = 10.0f;
        m *= local;
    }
};

Mat4 Product(const Mat4& a, const Mat4& b)
{
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a(i, k) * b(k, j);
            r(i, j) = sum;
        }
    return r;
}

TEST(RenderContextTest, TransformIsScaleTimesSpawnAtThePathTimesTransformers)
{
    Scene scene;
    scene.spawn.m_xform(0, 1) = -1.0f;  // a shear that the path keeps
    scene.spawn.m_xform(0, 3) = 500.0f;
    scene.dynamic.m_path = {{Vect2(0, 0), 1.0f}, {Vect2(100, 40), 2.0f}};
    FX::RenderContext ctx = scene.Context(Vect3(3, 4, 5), 0.5f);
    ShiftTransformer outer, inner;
    ctx.PushTransformer(outer);
    ctx.PushTransformer(inner);

    const Mat4 got = ctx.GetTransform(1.5f);
    Mat4 s;
    s(0, 0) = s(1, 1) = s(2, 2) = 0.5f;
    s(0, 3) = 3;
    s(1, 3) = 4;
    s(2, 3) = 5;
    Mat4 x = scene.spawn.m_xform;
    x(0, 3) = 50;
    x(1, 3) = 20;
    x(2, 3) = 0;
    Mat4 local;
    local(0, 0) = 2.0f;
    local(0, 3) = 10.0f;
    const Mat4 want = Product(Product(s, x), Product(local, local));
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(got.m[i], want.m[i]) << i;
    EXPECT_EQ(outer.asked, std::vector<float>{1.5f});
    EXPECT_EQ(inner.asked, std::vector<float>{1.5f});

    // Before the path starts the spawn transform stands.
    ctx.PopTransformer();
    ctx.PopTransformer();
    const Mat4 early = ctx.GetTransform(0.5f);
    EXPECT_FLOAT_EQ(early(0, 3), 3 + 0.5f * 500);
}

// --- textures --------------------------------------------------------------

const Vect3 kCorners[4] = {Vect3(0, 0, 0), Vect3(1, 0, 0), Vect3(1, 1, 0), Vect3(0, 1, 0)};
const Colour kWhite[4] = {Colour::WHITE, Colour::WHITE, Colour::WHITE, Colour::WHITE};

TEST(FXTextureTest, StaticTextureResolvesOnItsFirstQuadAndDrawsFromTheNext)
{
    FX::FXObjectData data("sparks");
    Scene scene;
    drfx::Writer w;
    w.String("Glow");  // names fold case
    const drfx::Bytes bytes = w.Take();
    BinaryReaderChecked in(bytes);
    FX::FXStaticTexture texture;
    ASSERT_TRUE(texture.Load(data, in, 3, false));
    EXPECT_EQ(texture.GetBankHash(), fxtest::GlowBank());

    texture.Quad(scene.batch, 0.5f, kCorners[0], kCorners[1], kCorners[2], kCorners[3], kWhite, 1, 2, 3, 4, 0);
    EXPECT_EQ(scene.graphics.Count("GetSubTexture"), 1);
    EXPECT_EQ(scene.graphics.quads.size(), 0u);
    texture.Quad(scene.batch, 0.5f, kCorners[0], kCorners[1], kCorners[2], kCorners[3], kWhite, 1, 2, 3, 4, 0);
    ASSERT_EQ(scene.graphics.quads.size(), 1u);
    EXPECT_EQ(scene.graphics.Count("GetSubTexture"), 1);  // kept
    EXPECT_EQ(scene.graphics.quads[0].corner[0].attr0, Vect4(1, 1, 1, 1));
    EXPECT_EQ(scene.graphics.quads[0].corner[0].attr1, Vect4(0, 0, 0, 0));
    EXPECT_EQ(scene.graphics.quads[0].hdrMultiplier, 3.0f);
    EXPECT_EQ(texture.GetTexturePtr(), scene.graphics.glow);

    // The corner-array quad draws at once, with whatever is resolved (here nothing).
    FX::FXStaticTexture fresh;
    BinaryReaderChecked again(bytes);
    fresh.Load(data, again, 3, false);
    fresh.Quad(scene.batch, 0.5f, kCorners, Colour::WHITE, 1, 2, 3, 4, 0, 3, 5);
    EXPECT_EQ(scene.graphics.Count("Submit_QuadColour 3 5"), 1);
}

TEST(FXTextureTest, TheFactoryMatchesTypeNamesExactly)
{
    struct Case {
        const char* name;
        int type;  // -1: none
    };
    for (const Case& c : {Case{"Static Texture", 0}, Case{"Animated Texture", 1}, Case{"Erosion Texture", 2},
                          Case{"Static texture", -1}, Case{"", -1}, Case{"Static Texture ", -1}}) {
        auto t = FX::FXTextureFactory::Create(c.name);
        EXPECT_EQ(t ? t->Type() : -1, c.type) << c.name;
    }
}

TEST(FXRenderHeaderTest, AnUnknownTextureTypeOrALyingCountFailsTheNode)
{
    FX::FXObjectData data("sparks");
    drfx::RenderHeader misnamed = fxtest::GlowHeader();
    misnamed.textures.push_back(drfx::Texture::Static("glow"));
    misnamed.textures[1].type = "Static texture";
    test_support::LogCapture load(db::LOAD_ID);
    auto node = fxtest::LoadNode<FX::FXBillboardNode>(
        data, [&](drfx::Writer& w) { w.BillboardNode(misnamed, drfx::Billboard{}, drfx::Trailer{}); });
    EXPECT_EQ(node, nullptr);
    EXPECT_TRUE(load.Contains("Static texture"));

    drfx::RenderHeader lying = fxtest::GlowHeader();
    lying.overrideCount = true;
    lying.countOverride = 0x40000000;
    bool failed = false;
    node = fxtest::LoadNode<FX::FXBillboardNode>(
        data, [&](drfx::Writer& w) { w.BillboardNode(lying, drfx::Billboard{}, drfx::Trailer{}); }, &failed);
    EXPECT_EQ(node, nullptr);
    EXPECT_TRUE(failed);

    // The effect file names pick the effect; unknown names are the default.
    struct Case {
        const char* file;
        unsigned effect;
    };
    for (const Case& c : {Case{"default.fxc", 0}, Case{"Erosion.fxc", 2}, Case{"ParticleAlphaErode.fxc", 3},
                          Case{"erosion.fxc", 0}, Case{"other.fxc", 0}}) {
        drfx::RenderHeader h = fxtest::GlowHeader();
        h.effectFile = c.file;
        auto n = fxtest::LoadNode<FX::FXBillboardNode>(
            data, [&](drfx::Writer& w) { w.BillboardNode(h, drfx::Billboard{}, drfx::Trailer{}); });
        ASSERT_NE(n, nullptr) << c.file;
        EXPECT_EQ(n->mEffectType, c.effect) << c.file;
    }
}

TEST(FXRenderHeaderTest, ErosionFlushesTheBatchAndSetsTheAmount)
{
    FX::FXObjectData data("sparks");
    drfx::RenderHeader h;
    h.effectFile = "Erosion.fxc";
    h.textures = {drfx::Texture::Static("glow"), drfx::Texture::Erosion("glow", {{0, 0}, {1, 1}})};
    drfx::Trailer loop{2, 0, 4};
    auto node = fxtest::LoadNode<FX::FXBillboardNode>(
        data, [&](drfx::Writer& w) { w.BillboardNode(h, drfx::Billboard{}, loop); });
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->mErosionTexture, nullptr);
    EXPECT_EQ(node->mTextures.size(), 2u);

    Scene scene;
    FX::RenderContext ctx = scene.Context();
    node->Render(ctx, 5.0f);  // phase 0.25
    const auto calls = scene.graphics.calls;
    auto flush = std::find(calls.begin(), calls.end(), "Submit_Batch");
    ASSERT_NE(flush, calls.end());
    ASSERT_NE(flush + 1, calls.end());
    EXPECT_EQ(*(flush + 1), "SetEffectParameter 2 AlphaErode 0.25");

    // Without an erosion texture nothing is flushed.
    Scene plain;
    auto still = fxtest::LoadNode<FX::FXBillboardNode>(
        data, [&](drfx::Writer& w) { w.BillboardNode(fxtest::GlowHeader(), drfx::Billboard{}, loop); });
    FX::RenderContext plainCtx = plain.Context();
    still->Render(plainCtx, 5.0f);
    EXPECT_EQ(plain.graphics.Count("Submit_Batch"), 0);
    EXPECT_EQ(plain.graphics.Count("SetEffectParameter"), 0);
}

TEST(FXTextureTest, AnimatedTextureDrawsTheFrameOfItsPhase)
{
    fxtest::FakeAnimations animations;
    fxtest::FakeAnimation walk;
    const uint32_t file = Util::HashI("Animations/fx/flame.canim");
    animations.animations[{file, Util::HashI("burn")}] = &walk;
    animations.fileXform = Mat3x2(1, 0, 5, 0, 1, 6);
    FX::FXObjectData data("sparks", &animations);

    auto load = [&](const char* fileName, const char* anim, int32_t repeat) {
        drfx::Writer w;
        w.String(fileName);
        w.String(anim);
        w.Int(repeat);
        const drfx::Bytes bytes = w.Take();
        BinaryReaderChecked in(bytes);
        auto t = std::make_unique<FX::FXAnimRefTexture>();
        const bool ok = t->Load(data, in, 3, true);
        return ok ? std::move(t) : nullptr;
    };
    {
        auto texture = load("fx/flame", "burn", 2);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(animations.loads, std::vector<std::string>{"sparks Animations/fx/flame.canim 1"});
        Scene scene;
        const Colour half(0.5f, 1.0f, 1.0f, 1.0f);
        const Colour colours[4] = {half, half, half, half};
        texture->Quad(scene.batch, 0.3f, kCorners[0], kCorners[1], kCorners[2], kCorners[3], colours, 0, 0, 2, 0.5f, 0);
        ASSERT_EQ(walk.draws.size(), 1u);
        EXPECT_EQ(walk.draws[0].mFrame, 4u);  // trunc(2 x 0.3 x 8)
        EXPECT_EQ(walk.draws[0].mSourceBank, data.GetAnimBankHash());
        EXPECT_FLOAT_EQ(walk.draws[0].mColour.mul.x, 127.0f / 255.0f);
        EXPECT_EQ(walk.draws[0].mHDRMultiply, 2.0f);
        EXPECT_EQ(walk.draws[0].mHDRAdd, 0.5f);
        // Unit quad centred on (0.5, 0.5), flipped in y, after the file transform.
        const Mat4& m = walk.draws[0].mPlacement;
        EXPECT_FLOAT_EQ(m(0, 0), 1.0f);
        EXPECT_FLOAT_EQ(m(1, 1), 1.0f);  // corner0 - corner3 is (0, -1), flipped
        EXPECT_FLOAT_EQ(m(0, 3), 0.5f + 5.0f);
        EXPECT_FLOAT_EQ(m(1, 3), 0.5f + 6.0f);
        // Later phases wrap round the frames.
        texture->Quad(scene.batch, 0.99f, kCorners, Colour::WHITE, 0, 0, 1, 0, 0, 0, 0);
        EXPECT_EQ(walk.draws.back().mFrame, 15u % 8u);
    }
    EXPECT_EQ(animations.unloads, std::vector<int>{1});

    // No animation name: the file's first sprite animation with frames.
    animations.firstSprite[file] = Util::HashI("burn");
    auto firstOfFile = load("fx/flame", "", 1);
    Scene scene;
    firstOfFile->Quad(scene.batch, 0.5f, kCorners, Colour::WHITE, 0, 0, 1, 0, 0, 0, 0);
    EXPECT_EQ(walk.draws.back().mFrame, 4u);
}

TEST(FXTextureTest, AnimationFileNamesThatLeaveTheFolderAreRefused)
{
    fxtest::FakeAnimations animations;
    FX::FXObjectData data("sparks", &animations);
    test_support::LogCapture log(db::LOAD_ID);
    for (const char* name : {"../secret", "fx/../../x", "/etc/passwd", "\\share\\x", "a..b"}) {
        drfx::Writer w;
        w.String(name);
        w.String("burn");
        w.Int(1);
        const drfx::Bytes bytes = w.Take();
        BinaryReaderChecked in(bytes);
        FX::FXAnimRefTexture texture;
        EXPECT_FALSE(texture.Load(data, in, 3, false)) << name;
        EXPECT_TRUE(log.Contains(name)) << name;
    }
    EXPECT_TRUE(animations.loads.empty());
    for (const char* name : {"fx/flame", "flame", ""}) EXPECT_TRUE(FX::IsSafeAnimationName(name)) << name;
}

}  // namespace

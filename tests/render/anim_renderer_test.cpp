// The animation renderer's calls on the graphics port: corner order,
// colour, depth, group filter and HDR propagation down a reference tree, on
// the deferred actor path and on the effect render batch.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "animation/animation_manager.h"
#include "animation/working_set.h"
#include "foundation/hash.h"
#include "fx/render_batch.h"
#include "graphics/texture_manager.h"
#include "render/anim_renderer.h"
#include "support/handmade_anims.h"
#include "support/recording_graphics.h"

namespace {

using Animation::AnimParameters;
using Animation::cAnimationManager;
using Animation::cRefAnim;
using Animation::cRefAnimFrame;
using Animation::cSpriteAnim;
using Animation::cWorkingSet;
using test_support::HandmadeFile;
using Util::HashI;

const int8_t kNeutralPercents[4] = {100, 100, 100, 100};

// Three parts cut from one image of the texture bank "parts"; the image
// itself is never loaded (no job system runs).
const char kPartsXml[] =
    "<TextureInfo><Image filename=\"textures/parts/parts.dds\" w=\"64\" h=\"64\"/><Bank name=\"parts\">"
    "<Texture name=\"red\" file=\"textures/parts/parts.dds\" x=\"0\" y=\"0\" w=\"16\" h=\"16\"/>"
    "<Texture name=\"green\" file=\"textures/parts/parts.dds\" x=\"16\" y=\"0\" w=\"16\" h=\"16\"/>"
    "<Texture name=\"blue\" file=\"textures/parts/parts.dds\" x=\"32\" y=\"0\" w=\"16\" h=\"16\"/>"
    "</Bank></TextureInfo>";

class AnimRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Rendering::TextureManager::s_instance = &mTextures;
        mTextures.LoadTextureDefs("textures/parts/parts.xml", kPartsXml, unsigned(sizeof kPartsXml - 1), nullptr,
                                  eAllocationType(8), false, true);
        for (const char* part : {"red", "green", "blue"}) {
            std::shared_ptr<Rendering::SubTexture> sub;
            ASSERT_TRUE(mTextures.GetSubTexture(HashI("parts"), HashI(part), sub)) << part;
            mParts.push_back(sub);
        }
        cAnimationManager::s_instance = &mManager;
        Viz::cAnimRenderer::InstallDrawHooks(mManager, &mGraphics);
        mSet.SetSourceBank(HashI("hero"));
    }
    void TearDown() override
    {
        cAnimationManager::s_instance = nullptr;
        Rendering::TextureManager::s_instance = nullptr;
    }

    // A sprite animation of one frame showing a part.
    cSpriteAnim& Part(HandmadeFile& file, const char* name, const char* element, const Mat3x2& transform = Mat3x2(),
                      bool hidden = false)
    {
        cSpriteAnim& anim = file.Sprite(name);
        HandmadeFile::Frame(anim, "parts", element, hidden, transform);
        return anim;
    }
    const Animation::cAnimation& Anim(const char* name)
    {
        const Animation::cAnimation* anim = mManager.GetAnimFromBank(HashI("hero"), HashI(name));
        EXPECT_NE(anim, nullptr) << name;
        return *anim;
    }
    // The part each deferred quad showed, in submission order.
    std::vector<std::string> DrawnParts() const
    {
        std::vector<std::string> out;
        for (const auto& q : mGraphics.actorQuads) {
            const char* names[] = {"red", "green", "blue"};
            std::string name = "?";
            for (int i = 0; i < 3; ++i)
                if (q.sprite == mParts[size_t(i)]) name = names[i];
            out.push_back(name);
        }
        return out;
    }

    Rendering::TextureManager mTextures;
    std::vector<std::shared_ptr<Rendering::SubTexture>> mParts;
    test_support::RecordingGraphics mGraphics;
    cAnimationManager mManager;
    cWorkingSet mSet{&mManager};
    AnimParameters mParams;
};

TEST_F(AnimRendererTest, SpriteQuadCornersColourAndDepth)
{
    HandmadeFile file(mManager, "anims/hero.canim", "hero");
    Part(file, "arm", "red", Mat3x2(10, 0, 100, 0, 20, 200));
    file.Publish();
    mParams.mDeferredTransform = Mat3x2(1, 0, 5, 0, -1, 0);  // animation space is y-down
    mParams.mDepth = 4.0f;
    mParams.mHDRMultiply = 1.0f;
    mParams.mHDRAdd = 0.25f;
    mSet.SetColour(HashI("arm"), Colour(1.0f, 0.0f, 0.0f, 128.0f / 255.0f));
    Anim("arm").RenderAtFrame(0, mSet, mParams);

    ASSERT_EQ(mGraphics.calls.size(), 2u);
    EXPECT_EQ(mGraphics.calls[0], "SetBlendMode 1");
    EXPECT_EQ(mGraphics.calls[1], "Submit_DeferedActorQuad (100,-190) (100,-210) (110,-210) (110,-190) 4");
    const auto& q = mGraphics.actorQuads.at(0);
    EXPECT_EQ(q.sprite, mParts[0]);
    EXPECT_EQ(q.hdrMultiplier, 1.0f);  // drawn directly: the parameters' HDR stands
    EXPECT_EQ(q.hdrAdd, 0.25f);
    // A working-set colour of (255, 0, 0, 128) scales the multiply by bytes / 255.
    EXPECT_FLOAT_EQ(q.colour.mul.x, 1.0f);
    EXPECT_FLOAT_EQ(q.colour.mul.y, 0.0f);
    EXPECT_FLOAT_EQ(q.colour.mul.z, 0.0f);
    EXPECT_NEAR(q.colour.mul.w, 0.502f, 1e-3f);
    EXPECT_EQ(q.colour.add.x, 0.0f);
}

// What draws nothing on either path.
TEST_F(AnimRendererTest, HiddenMissingAndEmptyDrawNothing)
{
    HandmadeFile file(mManager, "anims/hero.canim", "hero");
    Part(file, "hidden", "red", Mat3x2(), true);
    Part(file, "missing", "purple");
    file.Sprite("empty");
    cRefAnim& noRefs = file.Ref("norefs");
    HandmadeFile::Frame(noRefs);
    cRefAnim& unresolved = file.Ref("unresolved");
    file.Reference(HandmadeFile::Frame(unresolved), "nobody");
    file.Publish();

    struct Case {
        const char* name;
        int blendModes;  // the deferred sprite path sets its blend mode first, whatever follows
    };
    const Case cases[] = {{"hidden", 1}, {"missing", 1}, {"empty", 1}, {"norefs", 0}, {"unresolved", 0}};
    for (const Case& c : cases) {
        mGraphics.calls.clear();
        FX::RenderBatch batch(0, &mGraphics);
        Anim(c.name).RenderAtFrame(0, mSet, mParams);
        Anim(c.name).RenderAtFrameFX(batch, 0, mSet, mParams);
        EXPECT_EQ(mGraphics.Count("SetBlendMode 1"), c.blendModes) << c.name;
        EXPECT_EQ(mGraphics.Count("Submit_DeferedActorQuad"), 0) << c.name;
        EXPECT_EQ(mGraphics.Count("Submit_Quad"), 0) << c.name;
    }
}

TEST_F(AnimRendererTest, ReferencesDrawLastToFirstAtTheirFrames)
{
    HandmadeFile file(mManager, "anims/hero.canim", "hero");
    Part(file, "arm", "red");
    cSpriteAnim& leg = Part(file, "leg", "green");
    HandmadeFile::Frame(leg, "parts", "blue");  // frame 1 of leg
    cRefAnim& body = file.Ref("body");
    cRefAnimFrame& frame = HandmadeFile::Frame(body);
    file.Reference(frame, "arm");
    file.Reference(frame, "leg", 0, 1);
    file.Reference(frame, "leg", 0, 2);  // frame 2 of two: frame 0
    file.Publish();

    Anim("body").RenderAtFrame(0, mSet, mParams);
    EXPECT_EQ(DrawnParts(), (std::vector<std::string>{"green", "blue", "red"}));
    // Frame indices beyond the count wrap.
    mGraphics.actorQuads.clear();
    Anim("body").RenderAtFrame(1, mSet, mParams);
    EXPECT_EQ(DrawnParts(), (std::vector<std::string>{"green", "blue", "red"}));
}

// The reference's colour applies first, the parent's after it; the working
// set's colour scales the sprite's multiply.
TEST_F(AnimRendererTest, ColourConcatenatesDownTheTree)
{
    struct Case {
        const char* what;
        int8_t percents[4];
        int8_t amounts[4];
        Animation::MAdd parent;
        Animation::MAdd expected;
    };
    const Animation::MAdd neutral{Vect4(1, 1, 1, 1), Vect4(0, 0, 0, 0)};
    const Case cases[] = {
        {"half red, full red add", {50, 100, 100, 100}, {127, 0, 0, 0}, neutral,
         {Vect4(0.5f, 1, 1, 1), Vect4(1, 0, 0, 0)}},
        {"neutral bytes", {100, 100, 100, 100}, {0, 0, 0, 0}, neutral, neutral},
        {"negative bytes subtract", {-100, 0, 100, 100}, {0, -127, 0, 0}, neutral,
         {Vect4(-1, 0, 1, 1), Vect4(0, -1, 0, 0)}},
        {"parent scales the reference's add", {50, 100, 100, 100}, {127, 0, 0, 0},
         {Vect4(0.5f, 2, 1, 1), Vect4(0.25f, 0.5f, 0, 0)}, {Vect4(0.25f, 2, 1, 1), Vect4(0.75f, 0.5f, 0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cAnimationManager manager;
        cAnimationManager::s_instance = &manager;
        Viz::cAnimRenderer::InstallDrawHooks(manager, &mGraphics);
        cWorkingSet set(&manager);
        set.SetSourceBank(HashI("hero"));
        HandmadeFile file(manager, "anims/hero.canim", "hero");
        Part(file, "arm", "red");
        cRefAnim& body = file.Ref("body");
        file.Reference(HandmadeFile::Frame(body), "arm", 0, 0, Mat3x2(), 0, c.percents, c.amounts);
        file.Publish();
        mGraphics.actorQuads.clear();
        mGraphics.quads.clear();
        AnimParameters params;
        params.mColour = c.parent;
        manager.GetAnimFromBank(HashI("hero"), HashI("body"))->RenderAtFrame(0, set, params);
        FX::RenderBatch batch(0, &mGraphics);
        manager.GetAnimFromBank(HashI("hero"), HashI("body"))->RenderAtFrameFX(batch, 0, set, params);
        ASSERT_EQ(mGraphics.actorQuads.size(), 1u);
        ASSERT_EQ(mGraphics.quads.size(), 1u);
        const Animation::MAdd& deferred = mGraphics.actorQuads[0].colour;
        const auto& fx = mGraphics.quads[0].corner[0];
        const float expectedMul[4] = {c.expected.mul.x, c.expected.mul.y, c.expected.mul.z, c.expected.mul.w};
        const float expectedAdd[4] = {c.expected.add.x, c.expected.add.y, c.expected.add.z, c.expected.add.w};
        const float gotMul[4] = {deferred.mul.x, deferred.mul.y, deferred.mul.z, deferred.mul.w};
        const float gotAdd[4] = {deferred.add.x, deferred.add.y, deferred.add.z, deferred.add.w};
        const float fxMul[4] = {fx.attr0.x, fx.attr0.y, fx.attr0.z, fx.attr0.w};
        const float fxAdd[4] = {fx.attr1.x, fx.attr1.y, fx.attr1.z, fx.attr1.w};
        for (int i = 0; i < 4; ++i) {
            // The deferred path also multiplies by the (white) working-set colour: 255 / 255.
            EXPECT_NEAR(gotMul[i], expectedMul[i], 1e-5f) << "mul " << i;
            EXPECT_NEAR(gotAdd[i], expectedAdd[i], 1e-5f) << "add " << i;
            EXPECT_NEAR(fxMul[i], expectedMul[i], 1e-5f) << "fx mul " << i;
            EXPECT_NEAR(fxAdd[i], expectedAdd[i], 1e-5f) << "fx add " << i;
        }
    }
    cAnimationManager::s_instance = &mManager;
}

// body -> (depth 3) torso -> (depth 7) arm: a negative depth is taken from the
// first level that supplies one, for the whole subtree.
TEST_F(AnimRendererTest, DepthComesFromTheFirstReferenceLevel)
{
    HandmadeFile file(mManager, "anims/hero.canim", "hero");
    Part(file, "arm", "red");
    cRefAnim& torso = file.Ref("torso");
    file.Reference(HandmadeFile::Frame(torso), "arm", 0, 0, Mat3x2(), 7);
    cRefAnim& body = file.Ref("body");
    file.Reference(HandmadeFile::Frame(body), "torso", 0, 0, Mat3x2(), 3);
    file.Publish();

    struct Case {
        const char* root;
        float depth;
        float expected;
    };
    const Case cases[] = {{"body", -1.0f, 3.0f}, {"body", 2.0f, 2.0f}, {"torso", -1.0f, 7.0f}, {"arm", -1.0f, -1.0f}};
    for (const Case& c : cases) {
        mGraphics.actorQuads.clear();
        mParams.mDepth = c.depth;
        Anim(c.root).RenderAtFrame(0, mSet, mParams);
        ASSERT_EQ(mGraphics.actorQuads.size(), 1u) << c.root;
        EXPECT_EQ(mGraphics.actorQuads[0].sortKey, c.expected) << c.root << " at " << c.depth;
    }
}

// body: arm (group 5), leg (group 6), torso (group 5) -> hand (group 9).
TEST_F(AnimRendererTest, GroupFilterAppliesAtTheTopOnly)
{
    HandmadeFile file(mManager, "anims/hero.canim", "hero");
    Part(file, "arm", "red");
    Part(file, "leg", "green");
    Part(file, "hand", "blue");
    cRefAnim& torso = file.Ref("torso");
    file.Reference(HandmadeFile::Frame(torso), "hand", 9);
    cRefAnim& body = file.Ref("body");
    cRefAnimFrame& frame = HandmadeFile::Frame(body);
    file.Reference(frame, "arm", 5);
    file.Reference(frame, "leg", 6);
    file.Reference(frame, "torso", 5);
    file.Publish();

    struct Case {
        uint32_t filter;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        {0, {"blue", "green", "red"}}, {5, {"blue", "red"}}, {6, {"green"}}, {9, {}},
    };
    for (const Case& c : cases) {
        mGraphics.actorQuads.clear();
        mParams.mGroupFilter = c.filter;
        Anim("body").RenderAtFrame(0, mSet, mParams);
        EXPECT_EQ(DrawnParts(), c.drawn) << "filter " << c.filter;
    }
}

TEST_F(AnimRendererTest, HDRComesFromTheWorkingSetThroughReferences)
{
    HandmadeFile file(mManager, "anims/hero.canim", "hero");
    Part(file, "arm", "red");
    Part(file, "leg", "green");
    cRefAnim& body = file.Ref("body");
    cRefAnimFrame& frame = HandmadeFile::Frame(body);
    file.Reference(frame, "arm");
    file.Reference(frame, "leg");
    file.Publish();
    mSet.SetHDRSetting(HashI("leg"), 2.0f, 0.5f);
    mParams.mHDRMultiply = 1.5f;
    mParams.mHDRAdd = 0.25f;
    Anim("body").RenderAtFrame(0, mSet, mParams);
    ASSERT_EQ(DrawnParts(), (std::vector<std::string>{"green", "red"}));
    EXPECT_EQ(mGraphics.actorQuads[0].hdrMultiplier, 3.0f);
    EXPECT_EQ(mGraphics.actorQuads[0].hdrAdd, 0.75f);
    // No setting: multiply 0.
    EXPECT_EQ(mGraphics.actorQuads[1].hdrMultiplier, 0.0f);
    EXPECT_EQ(mGraphics.actorQuads[1].hdrAdd, 0.25f);
}

TEST_F(AnimRendererTest, TransformsComposeParentFirst)
{
    HandmadeFile file(mManager, "anims/hero.canim", "hero");
    Part(file, "arm", "red", Mat3x2(2, 0, 0, 0, 2, 0));
    cRefAnim& body = file.Ref("body");
    file.Reference(HandmadeFile::Frame(body), "arm", 0, 0, Mat3x2(1, 0, 10, 0, 1, 20));
    file.Publish();
    mParams.mDeferredTransform = Mat3x2(3, 0, 0, 0, 3, 0);
    mParams.mBatchTransform.m[3] = 1000.0f;  // the deferred path ignores it
    Anim("body").RenderAtFrame(0, mSet, mParams);
    // 3 * ((10, 20) + 2 * (-0.5, -0.5)) = (27, 57); the reference supplies depth 0
    EXPECT_EQ(mGraphics.Only("Submit_DeferedActorQuad"),
              (std::vector<std::string>{"Submit_DeferedActorQuad (27,57) (27,63) (33,63) (33,57) 0"}));
}

// The batch path: corners 2, 3, 4, 1, the parameters' colour at each corner,
// the floats 0, 0, HDR multiply, HDR add; the working set's tints do not apply.
TEST_F(AnimRendererTest, BatchQuadCornersStartAtTheSecond)
{
    HandmadeFile file(mManager, "anims/hero.canim", "hero");
    Part(file, "arm", "red", Mat3x2(10, 0, 0, 0, 20, 0));
    cRefAnim& body = file.Ref("body");
    file.Reference(HandmadeFile::Frame(body), "arm", 0, 0, Mat3x2(1, 0, 100, 0, 1, 200), 0, kNeutralPercents);
    file.Publish();
    mSet.SetColour(HashI("arm"), Colour::BLACK);
    mSet.SetHDRSetting(HashI("arm"), 5.0f, 5.0f);
    mParams.mBatchTransform.m[11] = 3.0f;  // z of the translation
    mParams.mHDRMultiply = 1.5f;
    mParams.mHDRAdd = 0.5f;
    mParams.mGroupFilter = 77;  // no group filter on this path
    mParams.mColour.add = Vect4(0.1f, 0.2f, 0.3f, 0.4f);
    FX::RenderBatch batch(0, &mGraphics);
    Anim("body").RenderAtFrameFX(batch, 0, mSet, mParams);
    ASSERT_EQ(mGraphics.quads.size(), 1u);
    const QGraphics::sTexQuad& q = mGraphics.quads[0];
    // P1 = (-5,-10), P2 = (-5,10), P3 = (5,10), P4 = (5,-10), moved by (100, 200, 3).
    const float expected[4][3] = {{95, 210, 3}, {105, 210, 3}, {105, 190, 3}, {95, 190, 3}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q.corner[i].position.x, expected[i][0]) << i;
        EXPECT_EQ(q.corner[i].position.y, expected[i][1]) << i;
        EXPECT_EQ(q.corner[i].position.z, expected[i][2]) << i;
        EXPECT_EQ(q.corner[i].attr0.x, 1.0f) << i;
        EXPECT_FLOAT_EQ(q.corner[i].attr1.w, 0.4f) << i;
    }
    EXPECT_EQ(q.blur, 0.0f);
    EXPECT_EQ(q.hdrMultiplier, 1.5f);
    EXPECT_EQ(q.hdrAdd, 0.5f);
    EXPECT_EQ(mGraphics.Count("Submit_Quad 0 0"), 1);
    EXPECT_EQ(mGraphics.Count("SetEffect 0 0"), 1);
}

// A negative frame index (a time before the start) draws nothing.
TEST_F(AnimRendererTest, NegativeTimesDrawNothing)
{
    HandmadeFile file(mManager, "anims/hero.canim", "hero");
    cSpriteAnim& arm = Part(file, "arm", "red");
    HandmadeFile::Frame(arm, "parts", "green");
    file.Publish();
    struct Case {
        float time;
        int quads;
    };
    const Case cases[] = {{-0.05f, 0}, {-0.33f, 0}, {0.0f, 1}, {0.15f, 1}};
    for (const Case& c : cases) {
        mGraphics.actorQuads.clear();
        mGraphics.quads.clear();
        FX::RenderBatch batch(0, &mGraphics);
        Anim("arm").RenderAtTime(c.time, Animation::ePlayMode_Loop, mSet, mParams);
        Anim("arm").RenderAtTimeFX(batch, c.time, Animation::ePlayMode_Once, mSet, mParams);
        EXPECT_EQ(int(mGraphics.actorQuads.size()), c.quads) << c.time;
        EXPECT_EQ(int(mGraphics.quads.size()), c.quads) << c.time;
    }
}

}  // namespace

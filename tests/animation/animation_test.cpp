// The animation model: the frame a time shows in each play mode, symbol and
// depth queries, named positions, reference colours and collision triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "animation/anim_test_support.h"
#include "animation/animation.h"
#include "animation/animation_manager.h"
#include "animation/frame_for_time_reference.h"
#include "animation/working_set.h"
#include "foundation/hash.h"

using namespace Animation;

namespace {

std::unique_ptr<cSpriteAnim> MakeSprite(const char* name, float rate, int frames, Mat3x2 transform = Mat3x2())
{
    auto anim = std::make_unique<cSpriteAnim>(name, rate);
    for (int i = 0; i < frames; ++i)
        anim->AddFrame(std::make_unique<cSpriteAnimFrame>(transform, "tex", "el", false));
    return anim;
}

bool Near(const Mat3x2& m, const Mat3x2& e)
{
    const float a[6] = {m.a, m.b, m.tx, m.c, m.d, m.ty}, b[6] = {e.a, e.b, e.tx, e.c, e.d, e.ty};
    for (int i = 0; i < 6; ++i)
        if (std::fabs(a[i] - b[i]) > 1e-5f) return false;
    return true;
}

TEST(FrameForTime, FourFramesAtTenPerSecond)
{
    auto anim = MakeSprite("run", 10.0f, 4);
    struct Case {
        ePlayMode mode;
        float time;
        int32_t frame;
    };
    const Case cases[] = {
        {ePlayMode_Once, 0.05f, 0}, {ePlayMode_Once, 0.25f, 2},      {ePlayMode_Once, 0.39f, 3},
        {ePlayMode_Once, 2.0f, 3},  {ePlayMode_OnceHold, 0.25f, 2}, {ePlayMode_OnceHold, 0.4f, 3},
        {ePlayMode_Loop, 0.25f, 2}, {ePlayMode_Loop, 0.55f, 1},      {ePlayMode_Loop, 1.25f, 0},
        {ePlayMode(3), 0.25f, 0},   {ePlayMode(-1), 0.35f, 0},       {ePlayMode(3), -5.0f, 0},
        {ePlayMode_Once, -0.05f, -1}, {ePlayMode_Loop, -0.15f, -2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(anim->GetFrameIndexForTime(c.time, c.mode), c.frame) << "mode " << c.mode << " time " << c.time;
}

TEST(FrameForTime, MatchesTheIndependentReference)
{
    for (const frame_reference::Case& c : frame_reference::kCases) {
        auto anim = MakeSprite("a", c.rate, int(c.frames));
        EXPECT_EQ(anim->GetFrameIndexForTime(c.time, ePlayMode(c.mode)), c.expected)
            << c.frames << " frames at " << c.rate << " fps, mode " << c.mode << ", time " << c.time;
    }
}

TEST(FrameForTime, NoFramesIsMinusOneAndNonFiniteTimesAreDefined)
{
    auto empty = MakeSprite("empty", 10.0f, 0);
    EXPECT_EQ(empty->GetFrameIndexForTime(0.5f, ePlayMode_Loop), -1);

    auto anim = MakeSprite("run", 10.0f, 4);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // NaN and out-of-range values convert to frame 0 in every mode; +inf holds the last frame when played once.
    EXPECT_EQ(anim->GetFrameIndexForTime(nan, ePlayMode_Once), 0);
    EXPECT_EQ(anim->GetFrameIndexForTime(inf, ePlayMode_Once), 3);
    EXPECT_EQ(anim->GetFrameIndexForTime(-inf, ePlayMode_Once), 0);
    for (float t : {nan, inf, -inf}) EXPECT_EQ(anim->GetFrameIndexForTime(t, ePlayMode_Loop), 0);
    // A rate of 0: the duration is infinite and every finite time shows frame 0.
    auto still = MakeSprite("still", 0.0f, 4);
    for (float t : {0.0f, 3.5f, 1e30f}) {
        EXPECT_EQ(still->GetFrameIndexForTime(t, ePlayMode_Once), 0);
        EXPECT_EQ(still->GetFrameIndexForTime(t, ePlayMode_Loop), 0);
    }
}

TEST(SpriteAnim, ReportsOnlyItsOwnNameAndTheBaseTransform)
{
    auto anim = MakeSprite("arm", 10.0f, 2, Mat3x2(2, 0, 5, 0, 2, 7));
    cWorkingSet set(nullptr);
    const Mat3x2 base(1, 0, 10, 0, 1, 20);
    Mat3x2 out(9, 9, 9, 9, 9, 9);
    EXPECT_TRUE(anim->SymbolExistsAtFrame(Util::HashI("ARM"), 7));
    EXPECT_FALSE(anim->SymbolExistsAtFrame(Util::HashI("leg"), 0));
    EXPECT_TRUE(anim->GetSymbolTransform(Util::HashI("arm"), base, 0.15f, ePlayMode_Once, out, 0, set));
    EXPECT_TRUE(Near(out, base));  // the frame's own transform is not applied
    uint32_t depth = 99;
    EXPECT_FALSE(anim->GetSymbolDepthAtTime(Util::HashI("arm"), 0.0f, ePlayMode_Once, depth));
    EXPECT_EQ(depth, 99u);

    Vect2 position(-1, -1);
    EXPECT_TRUE(anim->GetNamedPosition(Util::HashI("arm"), position, base, 0.0f, ePlayMode_Loop, 0, set));
    EXPECT_EQ(position.x, 10.0f);
    EXPECT_EQ(position.y, 20.0f);
}

TEST(TimeQueries, ReportNothingWithoutFramesOrBeforeTheStart)
{
    auto empty = MakeSprite("empty", 10.0f, 0);
    auto anim = MakeSprite("run", 10.0f, 4);
    cWorkingSet set(nullptr);
    const uint32_t symbol = Util::HashI("run");
    for (ePlayMode mode : {ePlayMode_Once, ePlayMode_OnceHold, ePlayMode_Loop}) {
        Mat3x2 out;
        Vect2 position(3, 4);
        CollisionTriangles triangles;
        EXPECT_FALSE(anim->SymbolExistsAtTime(symbol, mode, -0.5f));
        EXPECT_FALSE(anim->GetSymbolTransform(symbol, Mat3x2(), -0.5f, mode, out, 0, set));
        EXPECT_FALSE(anim->GetNamedPosition(symbol, position, Mat3x2(), -0.5f, mode, 0, set));
        anim->CollectCollision(Mat3x2(), -0.5f, mode, triangles, {symbol}, set);
        EXPECT_TRUE(triangles.empty());
        EXPECT_EQ(position.x, 3.0f);

        EXPECT_FALSE(empty->SymbolExistsAtTime(Util::HashI("empty"), mode, 0.1f));
        EXPECT_FALSE(empty->GetSymbolTransform(Util::HashI("empty"), Mat3x2(), 0.1f, mode, out, 0, set));
    }
}

TEST(ReferenceColour, BytesBecomeMultiplyAndAdd)
{
    struct Case {
        int8_t percents[4];
        int8_t amounts[4];
        float mul[4];
        float add[4];
    };
    const Case cases[] = {
        {{100, 100, 100, 100}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}},
        {{50, 0, -100, 100}, {0, 0, 0, 0}, {0.5f, 0, -1, 1}, {0, 0, 0, 0}},
        {{50, 100, 100, 100}, {127, 0, 0, 0}, {0.5f, 1, 1, 1}, {1, 0, 0, 0}},
        {{100, 100, 100, 100}, {-127, 64, -128, 1}, {1, 1, 1, 1}, {-1, 64 / 127.0f, -128 / 127.0f, 1 / 127.0f}},
    };
    for (const Case& c : cases) {
        sAnimRefereceWithColourInfo ref;
        ref.SetColourPercents(c.percents);
        ref.SetColourAmounts(c.amounts);
        const MAdd m = ref.GetColourMAdd();
        const float mul[4] = {m.mul.x, m.mul.y, m.mul.z, m.mul.w}, add[4] = {m.add.x, m.add.y, m.add.z, m.add.w};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(mul[i], c.mul[i], 1e-6f);
            EXPECT_NEAR(add[i], c.add[i], 1e-6f);
        }
    }
    const MAdd plain = sAnimReference().GetColourMAdd();
    EXPECT_EQ(plain.mul.x, 1.0f);
    EXPECT_EQ(plain.add.w, 0.0f);
}

TEST(ReferenceSetup, FrameAndDepthKeepSixteenBits)
{
    sAnimReference ref;
    ref.Setup(7, 8, 0x12345, Mat3x2(), 0x10003);
    EXPECT_EQ(ref.GetHash(), 7u);
    EXPECT_EQ(ref.mGroup, 8u);
    EXPECT_EQ(ref.mFrame, 0x2345);
    EXPECT_EQ(ref.mDepth, 3);
}

// Reference animations come from files so that they resolve through a bank.
class RefAnimTest : public ::testing::Test {
protected:
    void Load(const animwriter::AnimFile& file)
    {
        mManager.Source().Put("anims/body.canim", file);
        ASSERT_TRUE(mManager->LoadAnimDefs("body", "anims/body.canim", false, nullptr, eAllocationType(8)));
        mSet.SetSourceBank(Util::HashI("body"));
    }
    const cAnimation* Anim(const char* name) { return mManager->GetAnimFromBank(Util::HashI("body"), Util::HashI(name)); }

    anim_test::InstalledManager mManager;
    cWorkingSet mSet;
};

TEST_F(RefAnimTest, QueriesSearchOnlyTheFramesOwnReferences)
{
    animwriter::AnimFile file;
    file.sprites.push_back(anim_test::Sprite("hand", 10.0f, 1));
    animwriter::RefAnim arm;
    arm.name = "arm";
    arm.rate = 10.0f;
    arm.frames.resize(1);
    arm.frames[0].references = {anim_test::Ref("hand", 0, 4), anim_test::Ref("hand", 0, 9)};
    arm.frames[0].references[0].transform = anim_test::Translate(1, 2);
    arm.frames[0].references[1].transform = anim_test::Translate(30, 40);
    animwriter::RefAnim body;
    body.name = "body";
    body.rate = 10.0f;
    body.frames.resize(1);
    body.frames[0].references = {anim_test::Ref("arm", 0, 2)};
    body.frames[0].references[0].transform = anim_test::Translate(100, 0);
    file.refs = {arm, body};
    Load(file);

    const cAnimation* armAnim = Anim("arm");
    const cAnimation* bodyAnim = Anim("body");
    ASSERT_TRUE(armAnim && bodyAnim);
    const uint32_t hand = Util::HashI("hand");
    const Mat3x2 base(1, 0, 5, 0, 1, 6);
    Mat3x2 out;
    // The first reference gives the transform; the last the depth.
    ASSERT_TRUE(armAnim->GetSymbolTransform(hand, base, 0.0f, ePlayMode_Once, out, 0, mSet));
    EXPECT_TRUE(Near(out, Mat3x2(1, 0, 6, 0, 1, 8)));
    uint32_t depth = 0;
    ASSERT_TRUE(armAnim->GetSymbolDepthAtTime(hand, 0.0f, ePlayMode_Once, depth));
    EXPECT_EQ(depth, 9u);
    EXPECT_TRUE(armAnim->SymbolExistsAtTime(Util::HashI("arm"), ePlayMode_Once, 0.0f));
    EXPECT_TRUE(armAnim->GetSymbolTransform(Util::HashI("arm"), base, 0.0f, ePlayMode_Once, out, 0, mSet));
    EXPECT_TRUE(Near(out, base));
    // Referenced animations are not entered.
    EXPECT_FALSE(bodyAnim->SymbolExistsAtTime(hand, ePlayMode_Once, 0.0f));
    EXPECT_FALSE(bodyAnim->GetSymbolTransform(hand, base, 0.0f, ePlayMode_Once, out, 0, mSet));
    Vect2 position;
    ASSERT_TRUE(bodyAnim->GetNamedPosition(Util::HashI("arm"), position, base, 0.0f, ePlayMode_Once, 0, mSet));
    EXPECT_EQ(position.x, 105.0f);
    EXPECT_EQ(position.y, 6.0f);
}

TEST_F(RefAnimTest, CollisionComesFromListedSpritesThroughTheTree)
{
    animwriter::AnimFile file;
    animwriter::SpriteAnim box = anim_test::Sprite("box", 10.0f, 1);
    box.frames[0].transform.a = 2.0f;  // 2 wide, 1 high
    file.sprites = {box, anim_test::Sprite("ghost", 10.0f, 1)};
    animwriter::RefAnim hero;
    hero.name = "hero";
    hero.rate = 10.0f;
    hero.frames.resize(1);
    hero.frames[0].references = {anim_test::Ref("box"), anim_test::Ref("ghost"), anim_test::Ref("missing")};
    hero.frames[0].references[0].transform = anim_test::Translate(10, 0);
    file.refs = {hero};
    Load(file);

    const cAnimation* heroAnim = Anim("hero");
    ASSERT_TRUE(heroAnim);
    CollisionSymbols symbols = {Util::HashI("box")};
    CollisionTriangles triangles;
    heroAnim->CollectCollision(Mat3x2(1, 0, 0, 0, 1, 100), 0.0f, ePlayMode_Once, triangles, symbols, mSet);
    ASSERT_EQ(triangles.size(), 2u);
    const Vect2 expected[2][3] = {{{9, 99.5f}, {11, 99.5f}, {11, 100.5f}}, {{9, 99.5f}, {11, 100.5f}, {9, 100.5f}}};
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(triangles[t].mFlags, 0u);
        for (int p = 0; p < 3; ++p) {
            EXPECT_FLOAT_EQ(triangles[t].mPoints[p].x, expected[t][p].x) << t << "," << p;
            EXPECT_FLOAT_EQ(triangles[t].mPoints[p].y, expected[t][p].y) << t << "," << p;
        }
    }
    triangles.clear();
    heroAnim->CollectCollision(Mat3x2(), 0.0f, ePlayMode_Once, triangles, {}, mSet);
    EXPECT_TRUE(triangles.empty());
}

// Two animations that show each other: walks through them must end.
TEST_F(RefAnimTest, ReferenceCyclesEnd)
{
    animwriter::AnimFile file;
    file.sprites = {anim_test::Sprite("leaf", 10.0f, 1)};
    animwriter::RefAnim a, b;
    a.name = "a";
    b.name = "b";
    a.frames.resize(1);
    b.frames.resize(1);
    a.frames[0].references = {anim_test::Ref("b"), anim_test::Ref("leaf")};
    b.frames[0].references = {anim_test::Ref("a")};
    file.refs = {a, b};
    Load(file);

    int sprites = 0;
    mManager->mDrawHooks.mSprite = [&](const cSpriteAnim&, unsigned, const cWorkingSet&, const AnimParameters&) {
        ++sprites;
    };
    mManager->mDrawHooks.mRef = [](const cRefAnim& anim, unsigned frame, const cWorkingSet& set,
                                   const AnimParameters& params) {
        for (const sAnimReference* r : anim.GetFrame(frame)->GetReferences())
            if (const cAnimation* child = set.GetAnimation(r->mSymbol)) child->RenderAtFrame(r->mFrame, set, params);
    };
    Anim("a")->RenderAtTime(0.0f, ePlayMode_Once, mSet, AnimParameters());
    EXPECT_GT(sprites, 10);

    CollisionTriangles triangles;
    Anim("a")->CollectCollision(Mat3x2(), 0.0f, ePlayMode_Once, triangles, {Util::HashI("leaf")}, mSet);
    EXPECT_GT(triangles.size(), 10u);
}

TEST_F(RefAnimTest, DrawingGoesThroughTheHooksAndNotBeforeTheStart)
{
    animwriter::AnimFile file;
    file.sprites = {anim_test::Sprite("leaf", 10.0f, 3)};
    animwriter::RefAnim tree;
    tree.name = "tree";
    tree.rate = 10.0f;
    tree.frames.resize(2);
    file.refs = {tree};
    Load(file);

    std::vector<unsigned> spriteFrames, refFrames;
    mManager->mDrawHooks.mSprite = [&](const cSpriteAnim& anim, unsigned frame, const cWorkingSet&,
                                       const AnimParameters&) {
        EXPECT_EQ(anim.GetNameHash(), Util::HashI("leaf"));
        spriteFrames.push_back(frame);
    };
    mManager->mDrawHooks.mRef = [&](const cRefAnim&, unsigned frame, const cWorkingSet&, const AnimParameters&) {
        refFrames.push_back(frame);
    };
    Anim("leaf")->RenderAtTime(0.25f, ePlayMode_Once, mSet, AnimParameters());
    Anim("leaf")->RenderAtTime(-0.25f, ePlayMode_Once, mSet, AnimParameters());  // before the start: nothing
    Anim("tree")->RenderAtTime(0.15f, ePlayMode_Loop, mSet, AnimParameters());
    Anim("tree")->RenderAtTime(-0.15f, ePlayMode_Loop, mSet, AnimParameters());
    EXPECT_EQ(spriteFrames, std::vector<unsigned>({2}));
    EXPECT_EQ(refFrames, std::vector<unsigned>({1}));
}

}  // namespace
